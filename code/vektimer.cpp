/*
 * Times frames with the system millisecond clock: Update caps each interval at m_cap and keeps the
 * last m_ringLength intervals in a ring, whose mean becomes the frame step and whose inverse
 * becomes m_rate.
 */
#include "vektimer.h"

#include <algorithm>

#include "win32/win32.h"

uint32_t vekTimer::GetTime() { return win32::timeGetTime(); }

uint32_t vekTimer::Reset(float rate, uint32_t time, bool useGivenTime)
{
    const uint32_t t = useGivenTime ? time : GetTime();
    m_updateCount = 0;
    m_ringPos = 0;
    m_meanInterval = 0.0f;
    m_ringSum = 0.0f;
    m_frameStep = 0.0f;
    m_rate = rate;
    m_lastTime = t;
    m_currentTime = t;
    return t;
}

void vekTimer::SetRingLength(int length)
{
    m_ringLength = std::clamp(length, 1, RingCapacity);
    if (m_ringPos >= m_ringLength)
        m_ringPos = 0;
}

float vekTimer::Update(uint32_t time, bool useGivenTime)
{
    if (m_frozen)
        return m_frameStep;

    m_currentTime = useGivenTime ? time : GetTime();
    // Unsigned difference: a wrap of the millisecond counter still gives the small interval.
    float d = static_cast<float>((m_currentTime - m_lastTime) * 0.001);
    m_lastTime = m_currentTime;
    if (d > m_cap)
        d = m_cap;

    // While the ring fills, the sum grows and the mean divides by n; after that the oldest
    // interval leaves as the new one enters. With length 4 and intervals 0.01, 0.02, 0.03 and 0.04
    // the mean is 0.025 (rate 40); a fifth interval of 0.05 replaces 0.01, giving 0.035.
    const int n = ++m_updateCount;
    const int length = m_ringLength;
    if (n <= length) {
        m_ringSum += d;
    } else {
        m_ringSum -= m_ring[m_ringPos];
        m_ringSum += d;
    }
    m_ring[m_ringPos] = d;
    if (++m_ringPos >= length)
        m_ringPos = 0;

    m_meanInterval = m_ringSum / static_cast<float>(std::min(n, length));
    if (m_meanInterval != 0.0f)
        m_rate = static_cast<float>(1.0 / m_meanInterval);
    if (d != 0.0f)
        m_meanRate = static_cast<float>(((n - 1) * m_meanRate + 1.0 / d) / n);

    m_frameStep = m_meanInterval;
    return m_frameStep;
}
