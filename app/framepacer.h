// Keeps the main loop from drawing faster than the display refreshes: after each frame it sleeps
// out what is left of the refresh period instead of spinning.
#pragma once

#include <chrono>

class FramePacer
{
public:
    using Clock = std::chrono::steady_clock;
    // The rate when the display does not say its own.
    static constexpr int kDefaultRefreshHz = 60;

    // refreshHz of 0 or less: the display's rate is unknown.
    explicit FramePacer(int refreshHz);

    // How long to wait at `now` before the next frame. A frame that ran late waits nothing and the
    // schedule starts again from it, so slow frames never bring a burst of fast ones.
    Clock::duration Due(Clock::time_point now);
    // Sleeps until the next frame is due.
    void Wait();
    // The next frame starts a new schedule (after frames that ran as fast as they could).
    void Restart() { m_started = false; }

    Clock::duration Period() const { return m_period; }

private:
    Clock::duration m_period;
    Clock::time_point m_next{};
    bool m_started = false;
};
