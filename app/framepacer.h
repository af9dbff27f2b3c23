// Keeps the main loop from drawing faster than the display refreshes: after each frame it sleeps
// out what is left of the refresh period instead of spinning. While the picture stands still
// the frames come at the resting rate, and input cuts the wait short.
#pragma once

#include <chrono>
#include <functional>

class FramePacer
{
public:
    using Clock = std::chrono::steady_clock;
    // The rate when the display does not say its own.
    static constexpr int kDefaultRefreshHz = 60;
    // The rate while the picture stands still.
    static constexpr int kRestingHz = 20;

    // refreshHz of 0 or less: the display's rate is unknown.
    explicit FramePacer(int refreshHz);

    // How long to wait at `now` before the next frame. A frame that ran late waits nothing and the
    // schedule starts again from it, so slow frames never bring a burst of fast ones.
    Clock::duration Due(Clock::time_point now);
    // Sleeps until the next frame is due, through waitForInput (which waits at most the time
    // given and tells whether input came first); after input the next frame starts at once and a
    // new schedule with it.
    void Wait(const std::function<bool(Clock::duration)>& waitForInput);
    // The next frame starts a new schedule (after frames that ran as fast as they could).
    void Restart() { m_started = false; }
    // Frames at the resting rate while resting, else at the display's.
    void SetResting(bool resting);

    Clock::duration Period() const { return m_resting ? m_restingPeriod : m_period; }

private:
    Clock::duration m_period;
    Clock::duration m_restingPeriod;
    Clock::time_point m_next{};
    bool m_started = false;
    bool m_resting = false;
};
