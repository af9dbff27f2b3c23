/*
 * Paces frames on a schedule of due times one period apart; Wait sleeps toward the next through
 * the caller's input wait, and input restarts the schedule.
 */
#include "framepacer.h"

#include <algorithm>

FramePacer::FramePacer(int refreshHz)
    : m_period(std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) /
               (refreshHz > 0 ? refreshHz : kDefaultRefreshHz)),
      m_restingPeriod(std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / kRestingHz)
{
    // A display below 20 Hz (10 Hz: 100 ms) keeps its own, longer period while resting.
    m_restingPeriod = std::max(m_restingPeriod, m_period);
}

FramePacer::Clock::duration FramePacer::Due(Clock::time_point now)
{
    if (!m_started || now >= m_next) {
        m_started = true;
        m_next = now + Period();
        return Clock::duration::zero();
    }
    // Counting from the due time, not from now, keeps frames on one grid: at 60 Hz, due at 100 ms
    // and now 90, it waits 10 and the next is due at 116.7.
    const Clock::duration wait = m_next - now;
    m_next += Period();
    return wait;
}

void FramePacer::Wait(const std::function<bool(Clock::duration)>& waitForInput)
{
    const Clock::duration wait = Due(Clock::now());
    if (wait > Clock::duration::zero() && waitForInput(wait))
        Restart();
}

void FramePacer::SetResting(bool resting)
{
    // Back from rest, the next frame comes at once.
    if (m_resting && !resting)
        Restart();
    m_resting = resting;
}
