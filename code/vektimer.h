// The frame timer: the engine's frame step is the mean of the last frame intervals.
#pragma once

#include <cstdint>

class vekTimerBase
{
public:
    virtual ~vekTimerBase() = default;
    // Milliseconds of a clock that increases with real time.
    virtual uint32_t GetTime() = 0;
};

class vekTimer : public vekTimerBase
{
public:
    static constexpr int RingCapacity = 120;

    uint32_t GetTime() override;

    // Restarts the averaging at time (or the clock's time); returns that time.
    uint32_t Reset(float rate, uint32_t time, bool useGivenTime);
    // Measures the interval up to time (or the clock's time) and returns the new frame step;
    // while frozen it returns the frame step unchanged.
    float Update(uint32_t time, bool useGivenTime);

    // Averaging window in frames, kept within 1..RingCapacity; change it right after Reset.
    void SetRingLength(int length);
    int RingLength() const { return m_ringLength; }

    float m_frameStep = 0.0f; // seconds; written directly while frozen
    int m_updateCount = 0;
    float m_ring[RingCapacity] = {};

private:
    int m_ringLength = RingCapacity;

public:
    float m_ringSum = 0.0f;
    int m_ringPos = 0;
    float m_meanInterval = 0.0f; // seconds
    float m_rate = 0.0f;         // frames a second, 1 / mean interval
    float m_meanRate = 0.0f;     // mean of 1 / interval since the reset
    float m_cap = 1.0f;          // longest interval counted, seconds
    uint32_t m_lastTime = 0;
    uint32_t m_currentTime = 0;
    uint8_t m_frozen = 0;
};
