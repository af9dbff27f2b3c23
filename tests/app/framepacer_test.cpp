#include "framepacer.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Clock = FramePacer::Clock;

TEST(FramePacer, UnknownRatesPaceAtTheDefault)
{
    const auto sixtieth = std::chrono::duration_cast<Clock::duration>(1s) / 60;
    EXPECT_EQ(FramePacer(0).Period(), sixtieth);
    EXPECT_EQ(FramePacer(-5).Period(), sixtieth);
    EXPECT_EQ(FramePacer(75).Period(), std::chrono::duration_cast<Clock::duration>(1s) / 75);
}

TEST(FramePacer, EachFrameWaitsOutWhatIsLeftOfItsPeriod)
{
    // A 100 Hz display: frames are due every 10 ms from the first.
    struct Step
    {
        std::chrono::milliseconds at; // when the frame ends
        std::chrono::milliseconds wait;
        const char* what;
    };
    const Step steps[] = {
        {0ms, 0ms, "the first frame starts the schedule"},
        {4ms, 6ms, "a quick frame waits for its turn"},
        {10ms, 10ms, "the next is due a whole period later"},
        {29ms, 1ms, "a slower one waits only the rest"},
        {45ms, 0ms, "a late frame waits nothing"},
        {50ms, 5ms, "and the schedule starts again from it"},
        {60ms, 5ms, "no burst of fast frames to catch up"},
    };
    FramePacer pacer(100);
    const Clock::time_point start{};
    for (const Step& s : steps)
        EXPECT_EQ(pacer.Due(start + s.at), Clock::duration(s.wait)) << s.what;
}

TEST(FramePacer, ARestartBeginsANewScheduleAfterUnpacedFrames)
{
    FramePacer pacer(100);
    const Clock::time_point start{};
    EXPECT_EQ(pacer.Due(start), Clock::duration::zero());
    EXPECT_EQ(pacer.Due(start + 2ms), Clock::duration(8ms));
    // Frames as fast as they can come (an export), then paced again.
    pacer.Restart();
    EXPECT_EQ(pacer.Due(start + 500ms), Clock::duration::zero());
    EXPECT_EQ(pacer.Due(start + 503ms), Clock::duration(7ms));
}

TEST(FramePacer, RestingFramesComeAtTheRestingRateUntilTheRestEnds)
{
    FramePacer pacer(100);
    const Clock::time_point start{};
    EXPECT_EQ(pacer.Due(start), Clock::duration::zero());
    pacer.SetResting(true);
    EXPECT_EQ(pacer.Period(), std::chrono::duration_cast<Clock::duration>(1s) / FramePacer::kRestingHz);
    // The frame due at 10 ms sets the next a resting period later.
    EXPECT_EQ(pacer.Due(start + 10ms), Clock::duration::zero());
    EXPECT_EQ(pacer.Due(start + 20ms), Clock::duration(40ms));
    // Once the picture moves again, the next frame comes at once and then at the display's rate.
    pacer.SetResting(false);
    EXPECT_EQ(pacer.Due(start + 25ms), Clock::duration::zero());
    EXPECT_EQ(pacer.Due(start + 27ms), Clock::duration(8ms));
}

TEST(FramePacer, InputCutsTheWaitShortAndTheNextFrameComesAtOnce)
{
    FramePacer pacer(60);
    pacer.SetResting(true);
    ASSERT_EQ(pacer.Due(Clock::now()), Clock::duration::zero());
    Clock::duration asked{};
    pacer.Wait([&](Clock::duration wait) {
        asked = wait;
        return true; // input came at once
    });
    EXPECT_GT(asked, Clock::duration::zero());
    EXPECT_LE(asked, pacer.Period());
    EXPECT_EQ(pacer.Due(Clock::now()), Clock::duration::zero());
}

TEST(FramePacer, RestingIsNeverFasterThanTheDisplay)
{
    // A display slower than the resting rate keeps its own period while resting.
    FramePacer pacer(10);
    pacer.SetResting(true);
    EXPECT_EQ(pacer.Period(), std::chrono::duration_cast<Clock::duration>(1s) / 10);
}
