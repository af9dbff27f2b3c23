/*
 * Drives vekSlider through Create, SetPosition, Value and its per-frame Update, using a
 * kit::KitTest fixture that supplies two small pictures and a scripted mouse. Each test builds a
 * slider and then feeds it frames. In each frame the mouse moves, may press or release, the input
 * frame ends and Update runs, in that order. The assertions read the slider's sprites, thumb
 * rectangle and dragging and changed flags directly, so the expected numbers encode its geometry.
 * For a 100..299 by 200..219 slider with thumb factor 2, the thumb is 38 wide, its centre travels
 * 119..280, and the value is 100000 times the offset from 119, divided by 161.
 */
#include <gtest/gtest.h>

#include "code/kit_fixture.h"
#include "vekmesh.h"
#include "vekslider.h"

namespace {

// Each test gets a fresh directory holding track.bmp and thumb.bmp, the names Make passes to
// Create, so a Create through Make finds both files.
class SliderTest : public kit::KitTest
{
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        // One 4 by 4 grey picture serves as both bitmaps; the tests check geometry and input, not
        // pixels.
        kit::Picture p(4, 4, 0x808080);
        dir_.Write("track.bmp", p.Bmp());
        dir_.Write("thumb.bmp", p.Bmp());
    }
    // Wraps Create with the values most tests share: thumb factor 2, range 0 to 100000, no ends,
    // viewport 0 and a null argument after the two picture names.
    bool Make(vekSlider& s, int left, int right, int top, int bottom, float thumb = 2.0f, int minimum = 0,
              int maximum = 100000, bool ends = false, int viewport = 0)
    {
        return s.Create(left, right, top, bottom, viewport, "track.bmp", "thumb.bmp", nullptr, thumb, minimum, maximum,
                        ends);
    }
    // One frame: the mouse's messages, the input update, the slider's update.
    void Frame(vekSlider& s, int x, int y, bool down = false, bool up = false)
    {
        MoveTo(x, y);
        if (down)
            Press();
        if (up)
            Release();
        EndFrame();
        s.Update();
    }
    // Centre by integer division: a thumb from 231 to 269 has centre 231 + 38 / 2 = 250.
    static int ThumbCentreX(const vekSlider& s)
    {
        const vekRect& r = s.m_sprites[vekSlider::kThumb].m_rect;
        return r.left + (r.right - r.left) / 2;
    }
};

TEST_F(SliderTest, ShapeFollowsTheRectangle)
{
    // Each row gives a rectangle and thumb factor with the expected orientation and thumb size;
    // the 49 by 49 row shows that a square rectangle counts as vertical.
    struct Case
    {
        int left, right, top, bottom;
        float thumb;
        bool horizontal;
        int thumbW, thumbH; // right - left, bottom - top
    } cases[] = {
        {100, 299, 200, 219, 2.0f, true, 38, 18},
        {100, 119, 200, 399, 2.0f, false, 18, 38},
        {0, 49, 0, 49, 0.5f, false, 48, 23},
        {0, 99, 0, 9, 1.0f, true, 8, 8},
    };
    for (const Case& c : cases) {
        vekSlider s;
        ASSERT_TRUE(Make(s, c.left, c.right, c.top, c.bottom, c.thumb));
        EXPECT_EQ(s.m_horizontal, c.horizontal) << c.right;
        const vekRect& t = s.m_sprites[vekSlider::kThumb].m_rect;
        // Whatever the orientation, a new thumb sits one pixel in from the rectangle's top-left
        // corner, matching the value 0 checked below.
        EXPECT_EQ(t.left, c.left + 1);
        EXPECT_EQ(t.top, c.top + 1);
        EXPECT_EQ(t.right - t.left, c.thumbW) << c.right;
        EXPECT_EQ(t.bottom - t.top, c.thumbH) << c.right;
        // The thumb's sort key is one above the track's.
        EXPECT_EQ(s.m_sprites[vekSlider::kTrack].m_mesh->m_sortKey, 11);
        EXPECT_EQ(s.m_sprites[vekSlider::kThumb].m_mesh->m_sortKey, 12);
        EXPECT_TRUE(s.m_shown);
        EXPECT_EQ(s.Value(), 0);
    }
    vekSlider bad;
    // A track picture that does not load makes Create return false; the next test shows what the
    // slider still does afterwards.
    EXPECT_FALSE(bad.Create(0, 99, 0, 9, 0, "missing.bmp", "thumb.bmp", nullptr, 1.0f, 0, 10, false));
}

// A picture that does not load leaves the slider made, that sprite standing in: a press on the
// track still moves the thumb there.
TEST_F(SliderTest, WithoutAPictureTheSliderIsMadeAndAnswers)
{
    struct Case
    {
        const char* track;
        const char* thumb;
        vekSlider::Sprite standsIn;
    } cases[] = {
        {"missing.bmp", "thumb.bmp", vekSlider::kTrack},
        {"track.bmp", "missing.bmp", vekSlider::kThumb},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.standsIn == vekSlider::kTrack ? "track" : "thumb");
        vekSlider s;
        // Create reports the failed picture with false, yet the slider is expected to be shown and
        // to answer input like a fully made one.
        EXPECT_FALSE(s.Create(100, 299, 200, 219, 0, c.track, c.thumb, nullptr, 2.0f, 0, 100000, false));
        EXPECT_TRUE(s.m_shown);
        EXPECT_TRUE(s.m_sprites[c.standsIn].m_standIn);
        // The path kept for the missing picture is the full path under the fixture directory, not
        // the bare name passed in.
        EXPECT_EQ(s.m_sprites[c.standsIn].m_missingPicture.path, dir_.Path() + "/missing.bmp");
        Frame(s, 250, 210, true);
        EXPECT_TRUE(s.m_dragging);
        EXPECT_EQ(ThumbCentreX(s), 250);
        // Same mapping as with both pictures: 100000 * 131 / 161 in integer arithmetic gives
        // 81366.
        EXPECT_EQ(s.Value(), 100000 * (250 - 119) / 161);
        // Releasing before the next case keeps the button from being down as the next case starts.
        Frame(s, 250, 210, false, true);
    }
}

TEST_F(SliderTest, SetPositionClampsAndPlacesTheThumbAlongTheTrack)
{
    vekSlider s;
    ASSERT_TRUE(Make(s, 100, 299, 200, 219));
    // Fractions outside 0..1 clamp to the ends, so the thumb's left edge runs from 100 at 0 to 261
    // at 1; at 0.5 it sits at 181, centre 200.
    struct Case
    {
        double fraction;
        int value, left, right;
    } cases[] = {
        {1.5, 100000, 261, 299}, {1.0, 100000, 261, 299}, {0.0, 0, 100, 138},
        {-2.0, 0, 100, 138},     {0.5, 50000, 181, 219},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(s.SetPosition(c.fraction), c.value) << c.fraction;
        EXPECT_EQ(s.m_sprites[vekSlider::kThumb].m_rect.left, c.left) << c.fraction;
        EXPECT_EQ(s.m_sprites[vekSlider::kThumb].m_rect.right, c.right) << c.fraction;
        EXPECT_EQ(s.m_sprites[vekSlider::kThumb].m_rect.top, 201) << c.fraction;
        // GetFraction reads back value over range, not the requested fraction, so the clamped 1.5
        // and -2.0 read as 1 and 0.
        EXPECT_DOUBLE_EQ(s.GetFraction(), c.value / 100000.0);
    }
}

TEST_F(SliderTest, DraggingMovesTheThumbWithTheMouseInsideTheTrack)
{
    vekSlider s;
    ASSERT_TRUE(Make(s, 100, 299, 200, 219));
    // A press on the track, away from the thumb, jumps the thumb to the mouse.
    Frame(s, 250, 210, true);
    EXPECT_TRUE(s.m_dragging);
    EXPECT_TRUE(s.m_changed);
    EXPECT_EQ(ThumbCentreX(s), 250);
    // With a 38-wide thumb on 100..299, the centre can range over 119..280, 161 pixels, mapped
    // linearly onto 0..100000.
    EXPECT_EQ(s.Value(), 100000 * (250 - 119) / 161);
    // Each step moves the held mouse with no button change; an x beyond the track clamps the
    // centre to 280 or 119 and the value to the range's ends.
    struct Step
    {
        int x, y;
        int centre, value;
    } steps[] = {
        {200, 400, 200, 100000 * (200 - 119) / 161}, // off the track but still held: it follows
        {600, 210, 280, 100000},                     // kept inside the track
        {0, 210, 119, 0},
    };
    for (const Step& st : steps) {
        Frame(s, st.x, st.y);
        EXPECT_EQ(ThumbCentreX(s), st.centre) << st.x;
        EXPECT_EQ(s.Value(), st.value) << st.x;
        EXPECT_TRUE(s.m_changed);
    }
    // The release ends the drag and clears m_changed within the same Update.
    Frame(s, 150, 210, false, true);
    EXPECT_FALSE(s.m_dragging);
    EXPECT_FALSE(s.m_changed);
    // A press beside the slider starts nothing.
    Frame(s, 150, 250, true);
    EXPECT_FALSE(s.m_dragging);
    Frame(s, 150, 250, false, true);
}

TEST_F(SliderTest, ReleasingOutsideTheViewportKeepsTheDragUntilTheMouseComesBack)
{
    vekViewport v;
    v.width = 400;
    v.height = 300;
    v.active = 1;
    // Viewport 2 is 400 wide, so x = 500 lies outside it while the slider at 100..299 lies inside.
    engine_->m_viewports.Set(2, v, true);
    vekSlider s;
    ASSERT_TRUE(Make(s, 100, 299, 200, 219, 2.0f, 0, 100000, false, 2));
    Frame(s, 150, 210, true);
    ASSERT_TRUE(s.m_dragging);
    // A release outside the viewport does not end the drag, and the slider still reports a change
    // on that frame.
    Frame(s, 500, 210, false, true);
    EXPECT_TRUE(s.m_dragging);
    EXPECT_TRUE(s.m_changed);
    Frame(s, 500, 210);
    EXPECT_TRUE(s.m_dragging);
    // Once the mouse is back inside the viewport with the button up, the drag ends.
    Frame(s, 150, 210);
    EXPECT_FALSE(s.m_dragging);
}

TEST_F(SliderTest, AThumbThatFillsItsTrackGivesTheMinimum)
{
    struct Case
    {
        // At height 19 with factor 2 the thumb is 38 long, so a track to 38 leaves no travel and
        // one to 30 leaves less; the value then comes out at the minimum, 5.
        int right;
        float thumb;
    } cases[] = {{38, 2.0f}, {30, 2.0f}}; // travel 0 and below
    for (const Case& c : cases) {
        vekSlider s;
        ASSERT_TRUE(Make(s, 0, c.right, 0, 19, c.thumb, 5, 50));
        Frame(s, 10, 10, true);
        ASSERT_TRUE(s.m_dragging);
        EXPECT_EQ(s.Value(), 5) << c.right;
        Frame(s, 10, 10, false, true);
    }
}

TEST_F(SliderTest, EndsStepByOneHundredth)
{
    vekSlider s;
    ASSERT_TRUE(Make(s, 100, 299, 200, 219, 1.0f, 0, 100000, true));
    // With ends, 20 pixels at each end of 100..299 go to the end sprites, leaving the track at
    // 120..279 and the high end starting at 280.
    EXPECT_EQ(s.m_sprites[vekSlider::kTrack].m_rect.left, 120);
    EXPECT_EQ(s.m_sprites[vekSlider::kTrack].m_rect.right, 279);
    EXPECT_EQ(s.m_sprites[vekSlider::kHighEnd].m_rect.left, 280);
    // Each press on an end moves the value by 1000, one hundredth of 0..100000; a press at the
    // minimum still sets m_changed though the value stays 0.
    struct Step
    {
        int x;
        int value;
        bool changed;
    } steps[] = {
        {290, 1000, true},                    // the high end
        {290, 2000, true}, {105, 1000, true}, // the low end
        {105, 0, true},    {105, 0, true},    // not below the minimum
    };
    for (const Step& st : steps) {
        Frame(s, st.x, 210, true);
        EXPECT_EQ(s.Value(), st.value) << st.x;
        EXPECT_EQ(s.m_changed, st.changed) << st.x;
        // Each press is released so that the next step's press is a new one.
        Frame(s, st.x, 210, false, true);
        EXPECT_FALSE(s.m_changed);
    }
}

} // namespace
