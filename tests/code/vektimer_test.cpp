/*
 * Tests vekTimer, which turns the time between updates into a frame step averaged over a ring of
 * recent steps. Reset sets a starting rate and time, and each Update adds a step. The cases cover
 * the one-second cap, counter wraparound, frozen mode, the ring's length limits and the clock read
 * when no time is passed.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "vektimer.h"

namespace {

// Overrides GetTime so calls passing false as their last argument read now instead of a real
// clock.
class ClockTimer : public vekTimer
{
public:
    uint32_t GetTime() override { return now; }
    uint32_t now = 0;
};

TEST(vekTimer, ConstructedIdle)
{
    vekTimer timer;
    EXPECT_EQ(timer.m_frameStep, 0.0f);
    EXPECT_EQ(timer.RingLength(), 120);
    EXPECT_EQ(timer.m_cap, 1.0f);
    EXPECT_EQ(timer.m_rate, 0.0f);
    EXPECT_EQ(timer.m_frozen, 0);
}

TEST(vekTimer, UpdateRightAfterResetKeepsRate)
{
    vekTimer timer;
    timer.Update(0, true);
    timer.Update(50, true);
    const float meanRate = timer.m_meanRate;
    EXPECT_EQ(timer.Reset(30.0f, 1000, true), 1000u);
    // An Update at the reset time gives a step of 0, leaves the rate at the reset's 30 and the
    // mean rate as before, and counts once.
    EXPECT_EQ(timer.Update(1000, true), 0.0f);
    EXPECT_EQ(timer.m_rate, 30.0f);
    EXPECT_EQ(timer.m_meanRate, meanRate);
    EXPECT_EQ(timer.m_updateCount, 1);
}

TEST(vekTimer, LongPauseCountsAsOneSecond)
{
    vekTimer timer;
    timer.Reset(30.0f, 0, true);
    // The 5000 ms gap is capped at m_cap, one second, giving a rate of 1.
    EXPECT_FLOAT_EQ(timer.Update(5000, true), 1.0f);
    EXPECT_FLOAT_EQ(timer.m_rate, 1.0f);
}

TEST(vekTimer, MeanOverTheWindow)
{
    vekTimer timer;
    timer.Reset(30.0f, 0, true);
    timer.SetRingLength(20);
    uint32_t t = 0;
    for (int i = 0; i < 25; ++i)
        EXPECT_NEAR(timer.Update(t += 50, true), 0.05f, 1e-6f);
    // One 0.1 s step replaces a 0.05 s step in the 20-slot ring: (19 × 0.05 + 0.10) / 20 = 0.0525
    // s, a rate near 19.05. After 26 updates the write position is 26 mod 20 = 6.
    EXPECT_NEAR(timer.Update(t += 100, true), (19 * 0.05f + 0.10f) / 20, 1e-6f);
    EXPECT_NEAR(timer.m_rate, 1.0f / 0.0525f, 1e-3f);
    EXPECT_EQ(timer.m_ringPos, 26 % 20);
}

TEST(vekTimer, MeanBeforeTheWindowFills)
{
    vekTimer timer;
    timer.Reset(30.0f, 0, true);
    timer.Update(40, true);
    // The two steps so far, 0.04 and 0.10 s, average to 0.07 s; the unfilled slots of the ring do
    // not count.
    EXPECT_NEAR(timer.Update(140, true), 0.07f, 1e-6f);
    // Running mean rate: mean of 25 and 10 frames a second.
    EXPECT_NEAR(timer.m_meanRate, 17.5f, 1e-4f);
}

TEST(vekTimer, FrozenReturnsTheWrittenStep)
{
    vekTimer timer;
    timer.Reset(30.0f, 0, true);
    timer.Update(20, true);
    timer.m_frozen = 1;
    timer.m_frameStep = 1.0f / 24.0f;
    // While frozen, every Update returns m_frameStep whatever time is given, and leaves the time
    // and the update count as they were.
    for (uint32_t t : {0u, 5000u, 7u, 0xFFFFFFFFu})
        EXPECT_EQ(timer.Update(t, true), 1.0f / 24.0f);
    EXPECT_EQ(timer.m_currentTime, 20u);
    EXPECT_EQ(timer.m_updateCount, 1);
}

TEST(vekTimer, CounterWrapGivesTheSmallInterval)
{
    vekTimer timer;
    timer.Reset(30.0f, 0xFFFFFFFFu - 5u, true);
    // From 0xFFFFFFFA to 10 the unsigned difference wraps to 16 ms.
    EXPECT_NEAR(timer.Update(10, true), 0.016f, 1e-6f);
}

TEST(vekTimer, ClockUsedWhenNoTimeGiven)
{
    ClockTimer timer;
    timer.now = 500;
    EXPECT_EQ(timer.Reset(30.0f, 123, false), 500u);
    timer.now = 600;
    // 9999 is ignored: GetTime gives 600, which is 100 ms after the 500 that Reset read.
    EXPECT_NEAR(timer.Update(9999, false), 0.1f, 1e-6f);
    EXPECT_EQ(timer.m_currentTime, 600u);
}

TEST(vekTimer, RingLengthKeptInRange)
{
    vekTimer timer;
    timer.Reset(30.0f, 0, true);
    for (int length : {0, -4, 500}) {
        timer.SetRingLength(length);
        EXPECT_GE(timer.RingLength(), 1);
        EXPECT_LE(timer.RingLength(), vekTimer::RingCapacity);
    }
    timer.SetRingLength(0);
    uint32_t t = 0;
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(timer.Update(t += 30, true), 0.03f, 1e-6f);

    // Shrinking the window mid-run keeps the write position inside it.
    timer.Reset(30.0f, 0, true);
    timer.SetRingLength(120);
    t = 0;
    for (int i = 0; i < 50; ++i)
        timer.Update(t += 10, true);
    // Shrinking to 20 after 50 writes must bring m_ringPos inside the ring before the next Update
    // writes.
    timer.SetRingLength(20);
    EXPECT_LT(timer.m_ringPos, 20);
    timer.Update(t += 10, true);
}

} // namespace
