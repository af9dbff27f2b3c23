#include "framepacer.h"

#include <thread>

FramePacer::FramePacer(int refreshHz)
    : m_period(std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) /
               (refreshHz > 0 ? refreshHz : kDefaultRefreshHz))
{}

FramePacer::Clock::duration FramePacer::Due(Clock::time_point now)
{
    if (!m_started || now >= m_next) {
        m_started = true;
        m_next = now + m_period;
        return Clock::duration::zero();
    }
    const Clock::duration wait = m_next - now;
    m_next += m_period;
    return wait;
}

void FramePacer::Wait()
{
    const Clock::duration wait = Due(Clock::now());
    if (wait > Clock::duration::zero())
        std::this_thread::sleep_for(wait);
}
