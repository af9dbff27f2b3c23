#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "code/kit_fixture.h"
#include "controlpanel.h"
#include "menuscreen.h"
#include "sightblockers.h"
#include "vekcamera.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kDegree = kPi / 180.0f;

// A screen whose band members stand where the test puts them, among the test's scenery.
class BandScreen : public MenuScreen
{
public:
    BandScreen() : MenuScreen(4, "layout") {}
    std::vector<vekVec3> BandMemberPositions() const override { return members; }
    bool InSight(const vekVec3& eye, const vekVec3& point) const override { return !scenery.Blocks(eye, point); }
    std::vector<vekVec3> members;
    SightBlockers scenery;
};

struct Pixel
{
    float x, y;
};

// The selected viewport 1 at (100, 50), 400 x 300, showing a camera that looks down on the
// stage from (0, 400, -800) at (0, 100, 0), which shows at the viewport's centre (300, 200).
class ControlPanelCameraTest : public kit::KitTest
{
protected:
    static constexpr int kLeft = 100, kTop = 50, kWidth = 400, kHeight = 300;

    void SetUp() override
    {
        KitTest::SetUp();
        vekViewport v;
        v.x = kLeft;
        v.y = kTop;
        v.width = kWidth;
        v.height = kHeight;
        v.active = 1;
        engine_->m_viewports.Set(1, v, true);
        screen_.m_selectedViewport = 1;
        screen_.Create(&screen_, kLayoutMagenta);
        camera_ = screen_.ObjectAt(0);
        ASSERT_NE(camera_, nullptr);
        camera_->m_params.eye = vekVec3(0.0f, 400.0f, -800.0f);
        camera_->m_params.target = kTarget;
        camera_->Update(1);
        engine_->m_timer.m_frameStep = 0.05f;
        PointerAt(620, 470); // outside the viewport
    }

    void PointerAt(int x, int y)
    {
        Mouse().x = x;
        Mouse().y = y;
    }
    // One frame: the panel's input, then the camera update that drawing the viewport makes.
    void Frame()
    {
        screen_.Tick();
        camera_->Update(1);
    }
    // A frame in which the held pointer moved by (dx, dy) inside the viewport.
    void Drag(int dx, int dy)
    {
        PointerAt(300, 200);
        Mouse().leftHeld = 1;
        Mouse().dx = dx;
        Mouse().dy = dy;
        Frame();
        Mouse().leftHeld = 0;
        Mouse().dx = Mouse().dy = 0;
    }
    void SelectMode(int button)
    {
        screen_.m_modeButtons[button].m_clicked = 1;
        Frame();
    }
    void ClickArrow(int arrow)
    {
        screen_.m_arrows[arrow].m_clicked = 1;
        Frame();
    }

    // Holds the arrow down for that many frames, then lets it go.
    void HoldArrow(int arrow, int frames)
    {
        vekButton& button = screen_.m_arrows[arrow];
        for (int i = 0; i < frames; i++) {
            button.m_pressedNow = 1;
            Frame();
        }
        button.m_pressedNow = 0;
        ClickArrow(arrow);
    }
    // Whether the point shows strictly inside the viewport.
    bool InView(const vekVec3& world) const
    {
        const Pixel p = PixelOf(world);
        return p.x > kLeft && p.x < kLeft + kWidth && p.y > kTop && p.y < kTop + kHeight;
    }

    Pixel PixelOf(const vekVec3& world) const
    {
        vekMatrix toPixels;
        vekMatrixMultiply(&toPixels, &camera_->m_viewProjection, &camera_->m_screen);
        vekVec3 p;
        vekVec3TransformCoord(&p, &world, &toPixels);
        return {p.x, p.y};
    }
    // The direction the camera looks in, in the world.
    vekVec3 Forward() const
    {
        const vekMatrix& m = camera_->m_composedView;
        return vekVec3(m.m[2], m.m[6], m.m[10]);
    }
    float Elevation() const { return std::asin(Forward().y); }
    float Heading() const { return std::atan2(Forward().x, Forward().z); }
    // Finite, with an orthonormal rotation: a view that can show something.
    ::testing::AssertionResult UsableView() const
    {
        const vekMatrix& m = camera_->m_composedView;
        for (float e : m.m)
            if (!std::isfinite(e))
                return ::testing::AssertionFailure() << "not finite";
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++) {
                const float dot =
                    m.m[4 * r] * m.m[4 * c] + m.m[4 * r + 1] * m.m[4 * c + 1] + m.m[4 * r + 2] * m.m[4 * c + 2];
                if (std::fabs(dot - (r == c ? 1.0f : 0.0f)) > 1e-3f)
                    return ::testing::AssertionFailure() << "rows " << r << ", " << c << " give " << dot;
            }
        return ::testing::AssertionSuccess();
    }
    bool Unmoved() const
    {
        const vekMatrix& a = camera_->m_composedView;
        const vekMatrix& b = camera_->m_view;
        for (int i = 0; i < 16; i++)
            if (std::fabs(a.m[i] - b.m[i]) > 1e-3f)
                return false;
        return true;
    }

    const vekVec3 kTarget{0.0f, 100.0f, 0.0f};
    BandScreen screen_;
    vekCamera* camera_ = nullptr;
};

float Wrap(float a)
{
    while (a > kPi)
        a -= 2.0f * kPi;
    while (a < -kPi)
        a += 2.0f * kPi;
    return a;
}

TEST_F(ControlPanelCameraTest, EachArrowStepsTheCameraWhileThePointerIsOverTheArrowsNotTheStage)
{
    using CP = ControlPanel;
    struct Case
    {
        int mode;
        int arrow;
        float dx, dy;           // move: the target's shift in pixels (sign only)
        float heading, elevate; // rotate: degrees (heading by size only)
        float zoom;
    };
    const Case cases[] = {
        {CP::kPosition, CP::kLeft, -1, 0, 0, 0, 1.0f}, {CP::kPosition, CP::kRight, 1, 0, 0, 0, 1.0f},
        {CP::kPosition, CP::kUp, 0, -1, 0, 0, 1.0f},   {CP::kPosition, CP::kDown, 0, 1, 0, 0, 1.0f},
        {CP::kRotation, CP::kLeft, 0, 0, 9, 0, 1.0f},  {CP::kRotation, CP::kRight, 0, 0, -9, 0, 1.0f},
        {CP::kRotation, CP::kUp, 0, 0, 0, 9, 1.0f},    {CP::kRotation, CP::kDown, 0, 0, 0, -9, 1.0f},
        {CP::kScale, CP::kUp, 0, 0, 0, 0, 1.0003f},    {CP::kScale, CP::kDown, 0, 0, 0, 0, 0.9997f},
        {CP::kScale, CP::kLeft, 0, 0, 0, 0, 1.0f},     {CP::kScale, CP::kRight, 0, 0, 0, 0, 1.0f},
    };
    screen_.members = {kTarget};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", arrow " << c.arrow);
        SelectMode(CP::kReset);
        SelectMode(c.mode);
        const Pixel before = PixelOf(kTarget);
        const float heading = Heading(), elevation = Elevation();
        ClickArrow(c.arrow);
        ASSERT_TRUE(UsableView());
        const Pixel after = PixelOf(kTarget);
        EXPECT_NEAR(camera_->m_params.zoom, c.zoom, 1e-6f);
        if (c.mode == CP::kPosition) {
            EXPECT_GT((after.x - before.x) * c.dx + (after.y - before.y) * c.dy, 5.0f);
            EXPECT_NEAR((after.x - before.x) * c.dy + (after.y - before.y) * c.dx, 0.0f, 0.5f);
        } else if (c.mode == CP::kRotation) {
            // Turns about the target, which stays where it shows.
            EXPECT_NEAR(after.x, before.x, 0.5f);
            EXPECT_NEAR(after.y, before.y, 0.5f);
            EXPECT_NEAR(std::fabs(Wrap(Heading() - heading)), std::fabs(c.heading) * kDegree, 1e-3f);
            EXPECT_NEAR(Elevation() - elevation, c.elevate * kDegree, 1e-3f);
        } else if (c.zoom == 1.0f) {
            EXPECT_TRUE(Unmoved());
        }
    }
    // Left and right turn opposite ways.
    SelectMode(CP::kReset);
    SelectMode(CP::kRotation);
    const float heading = Heading();
    ClickArrow(CP::kLeft);
    const float left = Wrap(Heading() - heading);
    ClickArrow(CP::kRight);
    ClickArrow(CP::kRight);
    EXPECT_NEAR(Wrap(Heading() - heading), -left, 1e-3f);
}

TEST_F(ControlPanelCameraTest, AHeldArrowRepeatsItsStepAndItsReleaseAddsNoMore)
{
    screen_.members = {kTarget};
    SelectMode(ControlPanel::kScale);
    engine_->m_timer.m_frameStep = 0.125f;
    vekButton& up = screen_.m_arrows[ControlPanel::kUp];
    // One second held: repeats at 0.5, 0.625, 0.75, 0.875 and 1.0 s.
    for (int frame = 0; frame <= 8; frame++) {
        up.m_pressedNow = 1;
        Frame();
    }
    EXPECT_NEAR(camera_->m_params.zoom, 1.0f + 5 * 0.0003f, 1e-6f);
    up.m_pressedNow = 0;
    ClickArrow(ControlPanel::kUp);
    EXPECT_NEAR(camera_->m_params.zoom, 1.0f + 5 * 0.0003f, 1e-6f);
    // A short press steps once, at its release.
    up.m_pressedNow = 1;
    Frame();
    EXPECT_NEAR(camera_->m_params.zoom, 1.0f + 5 * 0.0003f, 1e-6f);
    up.m_pressedNow = 0;
    ClickArrow(ControlPanel::kUp);
    EXPECT_NEAR(camera_->m_params.zoom, 1.0f + 6 * 0.0003f, 1e-6f);
}

TEST_F(ControlPanelCameraTest, ADragAcrossTheWholeViewportTurnsHalfATurnWhateverTheFrameTime)
{
    screen_.members = {kTarget};
    for (float frameTime : {0.01f, 0.05f, 1.0f}) {
        SCOPED_TRACE(frameTime);
        engine_->m_timer.m_frameStep = frameTime;
        SelectMode(ControlPanel::kReset);
        SelectMode(ControlPanel::kRotation);
        const float heading = Heading();
        // In steps, as the pointer moves over several frames.
        for (int i = 0; i < 4; i++)
            Drag(kWidth / 4, 0);
        EXPECT_NEAR(std::fabs(Wrap(Heading() - heading)), kPi, 1e-2f);
        ASSERT_TRUE(UsableView());
        // A small drag turns a little.
        const float before = Heading();
        Drag(4, 0);
        EXPECT_NEAR(std::fabs(Wrap(Heading() - before)), 4.0f / kWidth * kPi, 1e-3f);
    }
}

TEST_F(ControlPanelCameraTest, WildRotationDragsKeepAUsableViewOnTheTargetShortOfStraightUpOrDown)
{
    // Looking down 60 degrees from 854 away: the eye may rise 213 more, enough to look down
    // as far as the limit.
    camera_->m_params.eye = vekVec3(0.0f, 100.0f + 854.0f * 0.8660254f, -427.0f);
    camera_->Update(1);
    const float highest = camera_->m_eye.y + 0.25f * 854.0f + 1.0f;
    screen_.members = {kTarget};
    SelectMode(ControlPanel::kRotation);
    const Pixel centre = PixelOf(kTarget);
    struct Case
    {
        int dx, dy;
        float frameTime;
    };
    const float limit = std::sin(80.0f * kDegree) + 1e-4f;
    std::vector<Case> drags = {{0, -10000, 0.05f},      {0, 10000, 0.05f},          {200, 0, 0.5f}, {-3, 7, 0.016f},
                               {100000, 100000, 10.0f}, {-100000, -100000, 0.001f}, {0, 1, 100.0f}, {1, -1, 0.05f}};
    for (int i = 0; i < 60; i++)
        drags.push_back({(i * 7919) % 601 - 300, (i * 104729) % 401 - 200, 0.02f * (i % 9 + 1)});
    bool reachedDown = false;
    for (const Case& d : drags) {
        SCOPED_TRACE(testing::Message() << d.dx << ", " << d.dy << " at " << d.frameTime);
        engine_->m_timer.m_frameStep = d.frameTime;
        Drag(d.dx, d.dy);
        ASSERT_TRUE(UsableView());
        EXPECT_LE(std::fabs(Forward().y), limit);
        reachedDown = reachedDown || Forward().y < -limit + 1e-3f;
        const Pixel p = PixelOf(kTarget);
        EXPECT_NEAR(p.x, centre.x, 0.5f);
        EXPECT_NEAR(p.y, centre.y, 0.5f);
        EXPECT_GT(camera_->m_eye.y, kTarget.y) << "the band is seen from above its feet";
        EXPECT_LT(camera_->m_eye.y, highest) << "the eye rises no higher than its reach";
    }
    EXPECT_TRUE(reachedDown) << "a long drag down turns as far as the limit";
}

TEST_F(ControlPanelCameraTest, AMoveDragFollowsThePointerWhileABandMemberStaysInView)
{
    // The second member shows at x = 150, half way to the viewport's left edge.
    const float left = PixelOf(vekVec3(-100.0f, 100.0f, 0.0f)).x;
    const vekVec3 second(-100.0f * (300.0f - 150.0f) / (300.0f - left), 100.0f, 0.0f);
    ASSERT_NEAR(PixelOf(second).x, 150.0f, 0.5f);
    // A point straight behind the camera: it would project onto the centre through its mirror.
    const vekVec3 behind(0.0f, 700.0f, -1600.0f);
    struct Case
    {
        int dx, dy;
        std::vector<vekVec3> members;
        float share; // of the drag made
    };
    // 100 pixels move the eye by 152 units; it may move at most a quarter of its 854 from the
    // target (213 units, 140 pixels): a longer drag comes up to that reach and stops there. A view
    // without a member in sight moves freely.
    const float reachPixels = ControlPanel::kReach * kHeight / (2.0f * std::tan(camera_->m_params.fieldOfView / 2));
    ASSERT_NEAR(reachPixels, 140.0f, 0.1f);
    const Case cases[] = {
        {2, 0, {kTarget}, 1.0f},
        {30, 0, {kTarget}, 1.0f},
        {0, -120, {kTarget}, 1.0f},
        {-100, 80, {kTarget}, 1.0f},
        {135, 0, {kTarget}, 1.0f},
        {-145, 0, {kTarget}, reachPixels / 145},
        {210, 0, {kTarget}, reachPixels / 210},
        {0, -160, {kTarget}, reachPixels / 160},
        {300, 0, {kTarget}, reachPixels / 300},
        {120, 0, {second}, 1.0f},
        {30, 0, {behind}, 1.0f},
        {30, 0, {}, 1.0f},
    };
    for (float frameTime : {0.016f, 0.3f}) {
        engine_->m_timer.m_frameStep = frameTime;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << c.dx << ", " << c.dy << " with " << c.members.size() << " members at " << frameTime);
            screen_.members = c.members;
            SelectMode(ControlPanel::kReset);
            SelectMode(ControlPanel::kPosition);
            const Pixel before = PixelOf(kTarget);
            Drag(c.dx, c.dy);
            ASSERT_TRUE(UsableView());
            const Pixel after = PixelOf(kTarget);
            EXPECT_NEAR(after.x - before.x, static_cast<float>(c.dx) * c.share, 1.0f);
            EXPECT_NEAR(after.y - before.y, static_cast<float>(c.dy) * c.share, 1.0f);
        }
    }
}

TEST_F(ControlPanelCameraTest, ADragThatWouldTakeTheEyeBelowTheBandsFeetKeepsItAboveThem)
{
    // A level view of the target, 100 above the floor where the band stands.
    camera_->m_params.eye = vekVec3(0.0f, 100.0f, -800.0f);
    camera_->Update(1);
    const vekVec3 feet(0.0f, 0.0f, 0.0f);
    screen_.members = {feet};
    struct Case
    {
        int mode;
        int dy;
        float lower; // how much lower the eye ends
    };
    // Dragging up lowers the eye: moving by 40 pixels 57 units, by 80 pixels 114 (it then comes
    // down to the feet, 100 lower); turning by 10 pixels 6 degrees about the target (84 units
    // lower), by 20 pixels 12 degrees (166 lower: then the largest halving, half of it).
    const Case cases[] = {{ControlPanel::kPosition, -40, 57.2f},
                          {ControlPanel::kPosition, -80, 99.5f},
                          {ControlPanel::kRotation, -10, 84.0f},
                          {ControlPanel::kRotation, -20, 84.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.dy);
        SelectMode(ControlPanel::kReset);
        SelectMode(c.mode);
        const Pixel before = PixelOf(feet);
        const float eyeHeight = camera_->m_eye.y;
        Drag(0, c.dy);
        ASSERT_TRUE(UsableView());
        EXPECT_NEAR(eyeHeight - camera_->m_eye.y, c.lower, 2.0f);
        EXPECT_GT(PixelOf(feet).y, static_cast<float>(kTop)) << "the feet stay in view: " << before.y;
        EXPECT_GT(camera_->m_eye.y, feet.y);
    }
}

TEST_F(ControlPanelCameraTest, ZoomDragsStayWithinALimitedRange)
{
    screen_.members = {kTarget};
    SelectMode(ControlPanel::kScale);
    const float distance = std::sqrt(300.0f * 300.0f + 800.0f * 800.0f);
    for (int dy : {40, 100000, -100000, 7, -3, 100000}) {
        SCOPED_TRACE(dy);
        Drag(0, dy);
        ASSERT_TRUE(UsableView());
        EXPECT_GE(camera_->m_params.zoom, 0.5f);
        EXPECT_LE(camera_->m_params.zoom, 4.0f);
        const vekVec3 toEye(camera_->m_eye.x - kTarget.x, camera_->m_eye.y - kTarget.y, camera_->m_eye.z - kTarget.z);
        const float d = std::sqrt(toEye.x * toEye.x + toEye.y * toEye.y + toEye.z * toEye.z);
        EXPECT_NEAR(d, distance / camera_->m_params.zoom, 1.0f);
        // The eye keeps within a quarter of its distance of its own place.
        EXPECT_LE(std::fabs(d - distance), 0.25f * distance + 1.0f);
    }
}

TEST_F(ControlPanelCameraTest, ArrowsHeldPastTheLimitsStopWhereTheDragsWould)
{
    using CP = ControlPanel;
    // A member that shows 170 pixels left of the centre: zooming in by 1.18 takes it out.
    const float left = PixelOf(vekVec3(-100.0f, 100.0f, 0.0f)).x;
    const vekVec3 aside(-100.0f * 170.0f / (300.0f - left), 100.0f, 0.0f);
    ASSERT_NEAR(PixelOf(aside).x, 130.0f, 0.5f);
    const vekVec3 ownEye = camera_->m_eye;
    const float reach = CP::kReach * 854.4f + 1.0f;
    const float limit = std::sin(CP::kPitchLimit) + 1e-4f;
    struct Case
    {
        int mode;
        int arrow;
        vekVec3 member;
    };
    // 100 units a step from 854 away: two steps; the eye sinks below the member's feet after
    // three turns up and rises past its reach after two turns down; 0.0003 a step zooms past
    // the member at about 590 steps, and past the whole range at 1111.
    const Case cases[] = {
        {CP::kPosition, CP::kLeft, kTarget}, {CP::kPosition, CP::kRight, kTarget}, {CP::kPosition, CP::kUp, kTarget},
        {CP::kPosition, CP::kDown, kTarget}, {CP::kRotation, CP::kUp, kTarget},    {CP::kRotation, CP::kDown, kTarget},
        {CP::kScale, CP::kUp, aside},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", arrow " << c.arrow);
        screen_.members = {c.member};
        SelectMode(CP::kReset);
        SelectMode(c.mode);
        // Four steps a frame: 1200 steps.
        engine_->m_timer.m_frameStep = 0.5f;
        HoldArrow(c.arrow, 300);
        engine_->m_timer.m_frameStep = 0.05f;
        ASSERT_TRUE(UsableView());
        EXPECT_FALSE(Unmoved() && camera_->m_params.zoom == 1.0f) << "the arrow stepped until the limit";
        EXPECT_TRUE(InView(c.member));
        EXPECT_GT(camera_->m_eye.y, c.member.y) << "the band is seen from above its feet";
        EXPECT_LE(std::fabs(Forward().y), limit);
        EXPECT_LE(camera_->m_params.zoom, CP::kMaxZoom);
        const vekVec3 moved(camera_->m_eye.x - ownEye.x, camera_->m_eye.y - ownEye.y, camera_->m_eye.z - ownEye.z);
        if (c.mode == CP::kPosition) {
            EXPECT_LE(std::sqrt(moved.x * moved.x + moved.y * moved.y + moved.z * moved.z), reach);
        } else if (c.mode == CP::kRotation) {
            EXPECT_LE(moved.y, reach);
        }
    }
}

TEST_F(ControlPanelCameraTest, ATurnThatWouldPutSceneryBetweenTheEyeAndEveryMemberStopsShortOfIt)
{
    // Turning about the target swings the eye round a circle of 800 at its height. A panel
    // stands half way from the eye to the member's feet, chest and head after a turn of 30
    // degrees either way; it hides the member from turns of about 22 to 38 degrees.
    const vekVec3 chest(kTarget.x, kTarget.y + ControlPanel::kChestHeight, kTarget.z);
    const vekVec3 head(kTarget.x, kTarget.y + ControlPanel::kHeadHeight, kTarget.z);
    auto eyeAfter = [&](float degrees) {
        const float a = degrees * kDegree;
        return vekVec3(800.0f * std::sin(a), 400.0f, -800.0f * std::cos(a));
    };
    for (float side : {-1.0f, 1.0f}) {
        const float a = 30.0f * side * kDegree;
        const vekVec3 centre(400.0f * std::sin(a), 312.0f, -400.0f * std::cos(a));
        const vekVec3 along(60.0f * std::cos(a), 0.0f, 60.0f * std::sin(a));
        const vekVec3 corners[4] = {
            {centre.x - along.x, centre.y - 100.0f, centre.z - along.z},
            {centre.x + along.x, centre.y - 100.0f, centre.z + along.z},
            {centre.x + along.x, centre.y + 100.0f, centre.z + along.z},
            {centre.x - along.x, centre.y + 100.0f, centre.z - along.z},
        };
        const uint32_t quad[6] = {0, 1, 2, 0, 2, 3};
        screen_.scenery.AddTriangles(corners, 4, sizeof(vekVec3), quad, 6, vekMatrix());
    }
    // Another member, further behind the target, whom the panels do not hide.
    const vekVec3 behind(0.0f, 100.0f, 500.0f);
    const vekVec3 behindChest(behind.x, behind.y + ControlPanel::kChestHeight, behind.z);
    for (float degrees : {-30.0f, 30.0f}) {
        ASSERT_TRUE(screen_.scenery.Blocks(eyeAfter(degrees), kTarget));
        ASSERT_TRUE(screen_.scenery.Blocks(eyeAfter(degrees), chest));
        ASSERT_TRUE(screen_.scenery.Blocks(eyeAfter(degrees), head));
        ASSERT_FALSE(screen_.scenery.Blocks(eyeAfter(degrees), behindChest));
    }
    ASSERT_FALSE(screen_.scenery.Blocks(eyeAfter(0.0f), chest));
    ASSERT_TRUE(InView(behind));

    struct Case
    {
        int dx;         // a drag across: kWidth / 6 pixels turn 30 degrees
        bool behindToo; // the member behind the target is on stage as well
        float turn;     // the turn made, in degrees
    };
    // A drag into the panel's shadow makes half of itself, short of it.
    const Case cases[] = {
        {67, false, 15.075f}, {-67, false, 15.075f}, {11, false, 4.95f}, {100, false, 45.0f}, {67, true, 30.15f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << (c.behindToo ? " with the member behind" : ""));
        screen_.members = {kTarget};
        if (c.behindToo)
            screen_.members.push_back(behind);
        SelectMode(ControlPanel::kReset);
        SelectMode(ControlPanel::kRotation);
        const float heading = Heading();
        Drag(c.dx, 0);
        ASSERT_TRUE(UsableView());
        EXPECT_NEAR(std::fabs(Wrap(Heading() - heading)), c.turn * kDegree, 1e-2f);
    }

    // The arrow turns 9 degrees a step: held, it turns 18, then halvings of a step (4.5 and 2.25
    // hidden, then 2.25 and 1.125) up to 21.375, short of the panel.
    for (int arrow : {ControlPanel::kLeft, ControlPanel::kRight}) {
        SCOPED_TRACE(testing::Message() << "arrow " << arrow);
        screen_.members = {kTarget};
        SelectMode(ControlPanel::kReset);
        SelectMode(ControlPanel::kRotation);
        const float heading = Heading();
        engine_->m_timer.m_frameStep = 0.5f;
        HoldArrow(arrow, 20);
        engine_->m_timer.m_frameStep = 0.05f;
        EXPECT_NEAR(std::fabs(Wrap(Heading() - heading)), 21.375f * kDegree, 1e-3f);
        EXPECT_FALSE(screen_.scenery.Blocks(camera_->m_eye, chest));
    }
}

TEST_F(ControlPanelCameraTest, AMoveComesUpToItsLimitATurnTakesItsLargestHalvingAndTheNextStepsStopAtTheLimit)
{
    using CP = ControlPanel;
    constexpr int kDrag = -1;
    // Walls either side of the eye, 40 from it, from the floor to above the eye and from behind
    // it to the band: a whole step left or right (100) or turn (9 degrees, 125 across) takes the
    // eye through one, and the band is then out of sight.
    constexpr float kWallX = 40.0f;
    auto putWalls = [&] {
        for (float x : {-kWallX, kWallX}) {
            const vekVec3 wall[4] = {{x, 0.0f, -1000.0f}, {x, 0.0f, 0.0f}, {x, 800.0f, 0.0f}, {x, 800.0f, -1000.0f}};
            const uint32_t quad[6] = {0, 1, 2, 0, 2, 3};
            screen_.scenery.AddTriangles(wall, 4, sizeof(vekVec3), quad, 6, vekMatrix());
        }
    };
    const vekVec3 ownEye = camera_->m_params.eye;
    // A level close-up from 300 of a member's chest, without the walls: a whole move step (100) is
    // beyond the reach (a quarter of 300).
    const vekVec3 nearEye(0.0f, 150.0f, -300.0f), nearTarget(0.0f, 150.0f, 0.0f), feet(0.0f, 0.0f, 0.0f);
    const float turnAcross = 800.0f * 9.0f * kDegree; // a turn's sweep of the eye, nearly
    struct Case
    {
        const char* what;
        bool close;
        int mode;
        int arrow;    // kDrag: a move drag of 60 pixels to the right (91 units)
        float first;  // how far the first step takes the eye from its own place
        float limit;  // where the eye stops: the wall, or the reach
        float finest; // how near it comes: a move to a thousandth of itself, a turn to a sixteenth
    };
    // A move comes up to the wall (the band is lost behind it) or the reach; a turn takes the
    // largest halving of itself that keeps the band in sight.
    const Case cases[] = {
        {"move left towards a wall", false, CP::kPosition, CP::kLeft, kWallX, kWallX, 0.25f},
        {"move right towards a wall", false, CP::kPosition, CP::kRight, kWallX, kWallX, 0.25f},
        {"turn left towards a wall", false, CP::kRotation, CP::kLeft, 31.4f, kWallX, turnAcross / 16},
        {"turn right towards a wall", false, CP::kRotation, CP::kRight, 31.4f, kWallX, turnAcross / 16},
        {"move drag towards a wall", false, CP::kPosition, kDrag, kWallX, kWallX, 0.25f},
        {"near close-up, move right", true, CP::kPosition, CP::kRight, 75.0f, 75.0f, 0.25f},
        {"near close-up, move up", true, CP::kPosition, CP::kUp, 75.0f, 75.0f, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        camera_->m_params.eye = c.close ? nearEye : ownEye;
        camera_->m_params.target = c.close ? nearTarget : kTarget;
        const vekVec3 member = c.close ? feet : kTarget;
        const vekVec3 chest(member.x, member.y + CP::kChestHeight, member.z);
        screen_.members = {member};
        screen_.scenery.Clear();
        if (!c.close)
            putWalls();
        SelectMode(CP::kReset);
        SelectMode(c.mode);
        const vekVec3 start = camera_->m_eye;
        auto moved = [&] {
            const vekVec3 d(camera_->m_eye.x - start.x, camera_->m_eye.y - start.y, camera_->m_eye.z - start.z);
            return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        };
        auto step = [&] {
            if (c.arrow == kDrag)
                Drag(60, 0);
            else
                ClickArrow(c.arrow);
            ASSERT_TRUE(UsableView());
            EXPECT_TRUE(InView(chest));
            EXPECT_FALSE(screen_.scenery.Blocks(camera_->m_eye, chest)) << "the band stays in sight";
        };
        step();
        EXPECT_NEAR(moved(), c.first, 0.5f) << "up to the limit, or the largest halving that keeps it";
        for (int i = 0; i < 8; i++)
            step();
        const vekVec3 stopped = camera_->m_eye;
        step();
        step();
        EXPECT_NEAR(camera_->m_eye.x, stopped.x, 1e-3f) << "the next steps stop at the limit";
        EXPECT_NEAR(camera_->m_eye.y, stopped.y, 1e-3f);
        EXPECT_NEAR(camera_->m_eye.z, stopped.z, 1e-3f);
        const float reached = c.close ? moved() : std::fabs(camera_->m_eye.x);
        EXPECT_LE(reached, c.limit + 1e-2f);
        EXPECT_GT(reached, c.limit - c.finest) << "up to the limit";
    }
}

TEST_F(ControlPanelCameraTest, AChangeIsHeldBackOnlyWhenTheViewBeforeHadABandMemberInSightAndTheViewAfterNone)
{
    using CP = ControlPanel;
    constexpr int kDrag = -1;
    // Members 170 pixels (inside) and 240 pixels (outside) left of the centre.
    const float left = PixelOf(vekVec3(-100.0f, 100.0f, 0.0f)).x;
    const vekVec3 aside(-100.0f * 170.0f / (300.0f - left), 100.0f, 0.0f);
    const vekVec3 outside(-100.0f * 240.0f / (300.0f - left), 100.0f, 0.0f);
    ASSERT_NEAR(PixelOf(aside).x, 130.0f, 0.5f);
    ASSERT_NEAR(PixelOf(outside).x, 60.0f, 0.5f);
    // A member whose feet, chest or head, the one nearest the centre, shows a pixel inside the
    // left edge: a sixteenth of a drag left or of a zoom in takes it out.
    auto nearest = [&](float x) {
        float shown = -1e9f;
        for (float height : {CP::kFeetHeight, CP::kChestHeight, CP::kHeadHeight})
            shown = std::max(shown, PixelOf(vekVec3(x, 100.0f + height, 0.0f)).x);
        return shown;
    };
    float outer = -1000.0f, inner = 0.0f;
    for (int i = 0; i < 40; i++) {
        const float x = (outer + inner) / 2;
        if (nearest(x) < kLeft + 1.0f)
            outer = x;
        else
            inner = x;
    }
    const vekVec3 atEdge(inner, 100.0f, 0.0f);
    ASSERT_NEAR(nearest(atEdge.x), kLeft + 1.0f, 0.01f);
    const vekVec3 ownEye = camera_->m_params.eye;
    // A level close-up of a member's chest from 500 away: its feet are far below the bottom edge.
    const vekVec3 closeEye(0.0f, 150.0f, -500.0f), closeTarget(0.0f, 150.0f, 0.0f);
    // Nearer still: a whole move step (100) is beyond the reach (a quarter of 300).
    const vekVec3 nearEye(0.0f, 150.0f, -300.0f);
    const vekVec3 feet(0.0f, 0.0f, 0.0f);
    // A wall half way between the eye and the target, wider and taller than the member.
    const vekVec3 wall[4] = {
        {-300.0f, 0.0f, -400.0f}, {300.0f, 0.0f, -400.0f}, {300.0f, 600.0f, -400.0f}, {-300.0f, 600.0f, -400.0f}};
    const uint32_t quad[6] = {0, 1, 2, 0, 2, 3};
    struct Case
    {
        const char* what;
        int closeUp; // 0: the usual view; 1: a close-up from 500; 2: from 300
        int mode;
        int arrow; // kDrag: a drag by (dx, dy)
        int dx, dy;
        std::vector<vekVec3> members;
        bool walled; // the wall stands between the eye and the target
        bool moves;
    };
    const Case cases[] = {
        {"close-up, move drag", true, CP::kPosition, kDrag, 40, 20, {feet}, false, true},
        {"close-up, turn drag", true, CP::kRotation, kDrag, 40, 20, {feet}, false, true},
        {"close-up, zoom drag", true, CP::kScale, kDrag, 0, 30, {feet}, false, true},
        {"close-up, move arrow", true, CP::kPosition, CP::kRight, 0, 0, {feet}, false, true},
        {"close-up, turn arrow", true, CP::kRotation, CP::kDown, 0, 0, {feet}, false, true},
        {"close-up, zoom arrow", true, CP::kScale, CP::kUp, 0, 0, {feet}, false, true},
        {"near close-up, move arrow", 2, CP::kPosition, CP::kRight, 0, 0, {feet}, false, true},
        {"near close-up, move arrow up", 2, CP::kPosition, CP::kUp, 0, 0, {feet}, false, true},
        {"none in view, move drag towards it", false, CP::kPosition, kDrag, 80, 0, {outside}, false, true},
        {"none in view, move drag away", false, CP::kPosition, kDrag, -40, 0, {outside}, false, true},
        {"none in view, turn arrow", false, CP::kRotation, CP::kLeft, 0, 0, {outside}, false, true},
        {"none in sight behind the wall, move drag", false, CP::kPosition, kDrag, 30, 0, {kTarget}, true, true},
        {"the last member kept by half a move drag", false, CP::kPosition, kDrag, -40, 0, {aside}, false, true},
        {"the last member kept by half a zoom drag", false, CP::kScale, kDrag, 0, 75, {aside}, false, true},
        {"the last member at the edge: a move drag comes up to where it would lose it",
         false,
         CP::kPosition,
         kDrag,
         -40,
         0,
         {atEdge},
         false,
         true},
        {"the last member lost by any share of a zoom drag", false, CP::kScale, kDrag, 0, 75, {atEdge}, false, false},
        {"one of two members lost", false, CP::kPosition, kDrag, -40, 0, {aside, kTarget}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        camera_->m_params.eye = c.closeUp == 2 ? nearEye : c.closeUp ? closeEye : ownEye;
        camera_->m_params.target = c.closeUp ? closeTarget : kTarget;
        screen_.members = c.members;
        screen_.scenery.Clear();
        if (c.walled)
            screen_.scenery.AddTriangles(wall, 4, sizeof(vekVec3), quad, 6, vekMatrix());
        SelectMode(CP::kReset);
        SelectMode(c.mode);
        if (c.closeUp) {
            ASSERT_GT(PixelOf(feet).y, static_cast<float>(kTop + kHeight)) << "the feet show below the view";
            ASSERT_TRUE(InView(vekVec3(feet.x, feet.y + CP::kChestHeight, feet.z)));
        }
        if (c.arrow == kDrag)
            Drag(c.dx, c.dy);
        else
            ClickArrow(c.arrow);
        ASSERT_TRUE(UsableView());
        EXPECT_EQ(!(Unmoved() && camera_->m_params.zoom == 1.0f), c.moves);
    }
    // Out of view, the view moves until the member comes into view, and then keeps it there.
    camera_->m_params.eye = ownEye;
    camera_->m_params.target = kTarget;
    screen_.members = {outside};
    screen_.scenery.Clear();
    SelectMode(CP::kReset);
    SelectMode(CP::kPosition);
    Drag(80, 0);
    EXPECT_TRUE(InView(outside));
    const Pixel shown = PixelOf(outside);
    Drag(-60, 0);
    EXPECT_GT(PixelOf(outside).x, shown.x - 60.0f) << "the drag that would lose it again is cut short";
    EXPECT_NEAR(nearest(outside.x), kLeft, 0.5f) << "where the member is about to leave the view";
    EXPECT_TRUE(InView(outside));
}

} // namespace

// The camera's eye held by the test's scenery while the test runs.
class GuardedCameraTest : public ControlPanelCameraTest
{
protected:
    void SetUp() override
    {
        ControlPanelCameraTest::SetUp();
        vekCamera::s_eyeGuard = &screen_.scenery;
        camera_->m_params.nearPlane = 10.0f;
        camera_->Update(1);
    }
    void TearDown() override
    {
        vekCamera::s_eyeGuard = nullptr;
        ControlPanelCameraTest::TearDown();
    }
    // A quad of the scenery from its four corners, in order round it.
    void AddQuad(const vekVec3 (&corners)[4])
    {
        const uint32_t quad[6] = {0, 1, 2, 0, 2, 3};
        screen_.scenery.AddTriangles(corners, 4, sizeof(vekVec3), quad, 6, vekMatrix());
    }
    // The scenery of the quads, a band member standing at the origin, and the camera at its own
    // eye and target, reset, in move mode.
    void MoveCameraAmong(const std::vector<std::array<vekVec3, 4>>& quads, const vekVec3& eye, const vekVec3& target)
    {
        screen_.scenery.Clear();
        for (const auto& q : quads)
            AddQuad({q[0], q[1], q[2], q[3]});
        screen_.members = {vekVec3(0.0f, 0.0f, 0.0f)};
        camera_->m_params.eye = eye;
        camera_->m_params.target = target;
        SelectMode(ControlPanel::kReset);
        SelectMode(ControlPanel::kPosition);
    }
    // Holds the arrow down for that many steps, one a frame once it repeats, with each after every
    // step; then lets it go.
    void HoldSteps(int arrow, int steps, const std::function<void(int step)>& each)
    {
        vekButton& button = screen_.m_arrows[arrow];
        engine_->m_timer.m_frameStep = ControlPanel::kRepeatInterval;
        // The press, then the frames of the delay before the first repeat.
        const int delay = static_cast<int>(ControlPanel::kRepeatDelay / ControlPanel::kRepeatInterval);
        for (int i = 0; i < delay; i++) {
            button.m_pressedNow = 1;
            Frame();
        }
        for (int i = 0; i < steps; i++) {
            button.m_pressedNow = 1;
            Frame();
            each(i);
        }
        button.m_pressedNow = 0;
        ClickArrow(arrow);
        engine_->m_timer.m_frameStep = 0.05f;
    }
    // How an arrow's step of move mode would move the eye, were nothing in the way: the stage
    // moves the arrow's way.
    vekVec3 WantedMove(int arrow) const
    {
        const vekMatrix& view = camera_->m_composedView;
        const vekVec3 across(view.m[0], view.m[4], view.m[8]), up(view.m[1], view.m[5], view.m[9]);
        const float step = 100.0f;
        const float sideways = arrow == ControlPanel::kLeft ? step : arrow == ControlPanel::kRight ? -step : 0.0f;
        const float upwards = arrow == ControlPanel::kDown ? step : arrow == ControlPanel::kUp ? -step : 0.0f;
        return vekVec3(across.x * sideways + up.x * upwards, across.y * sideways + up.y * upwards,
                       across.z * sideways + up.z * upwards);
    }
    // Whether a corner of the near plane's rectangle lies on the far side of the plane
    // n . p + d = 0 (n of unit length): the near plane would cut that surface away.
    bool NearPlaneCuts(const vekVec3& n, float d) const
    {
        const vekMatrix& view = camera_->m_composedView;
        const vekVec3 right(view.m[0], view.m[4], view.m[8]), up(view.m[1], view.m[5], view.m[9]),
            forward(view.m[2], view.m[6], view.m[10]);
        const float nearPlane = camera_->m_params.nearPlane;
        const float h = nearPlane * std::tan(camera_->m_params.fieldOfView * 0.5f);
        const float w = h * static_cast<float>(kWidth) / static_cast<float>(kHeight);
        for (float sx : {-1.0f, 1.0f})
            for (float sy : {-1.0f, 1.0f}) {
                const vekVec3& e = camera_->m_eye;
                const vekVec3 c(e.x + forward.x * nearPlane + right.x * w * sx + up.x * h * sy,
                                e.y + forward.y * nearPlane + right.y * w * sx + up.y * h * sy,
                                e.z + forward.z * nearPlane + right.z * w * sx + up.z * h * sy);
                if (n.x * c.x + n.y * c.y + n.z * c.z + d < 0.0f)
                    return true;
            }
        return false;
    }
};

TEST_F(GuardedCameraTest, AStepTowardsTheGroundAFloorOrAWallComesUpToItWithItsClearanceAndStops)
{
    using CP = ControlPanel;
    const float clearance = camera_->m_clearance;
    ASSERT_GT(clearance, 10.0f) << "wider than the near plane's distance";
    ASSERT_LT(clearance, 20.0f);
    const vekVec3 feet(0.0f, 0.0f, 0.0f);
    struct Case
    {
        const char* what;
        vekVec3 eye, target;
        int arrow; // the arrow that takes the eye there: the stage moves the arrow's way
        int back;
        // The surface the eye comes up to: n . p + d = 0, the stage on its positive side.
        vekVec3 n;
        float d;
        std::vector<std::array<vekVec3, 4>> quads;
        float along; // the step's part along the surface (0: straight into it)
    };
    // Ground that rises from the band's clearing (y = 0 up to z = -400) to 300 at z = -1000:
    // 200 under the eye, which stays high above the band's feet all the way down to it.
    const float slope = 1.0f / std::sqrt(1.25f);
    const std::array<vekVec3, 4> clearing = {{{-900, 0, -400}, {-900, 0, 400}, {900, 0, 400}, {900, 0, -400}}};
    const std::array<vekVec3, 4> hill = {{{-900, 300, -1000}, {-900, 0, -400}, {900, 0, -400}, {900, 300, -1000}}};
    // A flat floor under a low, level view.
    const std::array<vekVec3, 4> floor = {{{-900, 0, -1200}, {-900, 0, 400}, {900, 0, 400}, {900, 0, -1200}}};
    // A wall 60 to the left of the eye with a doorway between z = -550 and -450, through which
    // the band shows from behind the wall.
    const std::array<vekVec3, 4> wallBack = {{{-60, 0, -1000}, {-60, 800, -1000}, {-60, 800, -550}, {-60, 0, -550}}};
    const std::array<vekVec3, 4> wallFront = {{{-60, 0, -450}, {-60, 800, -450}, {-60, 800, 0}, {-60, 0, 0}}};
    const Case cases[] = {
        {"down towards rising ground",
         {0, 400, -800},
         kTarget,
         CP::kUp,
         CP::kDown,
         {0, slope, 0.5f * slope},
         200 * slope,
         {clearing, hill},
         10.46f},
        {"down towards a flat floor", {0, 60, -800}, {0, 60, 0}, CP::kUp, CP::kDown, {0, 1, 0}, 0, {floor}, 0.0f},
        {"left towards a wall with a doorway",
         {0, 400, -800},
         kTarget,
         CP::kRight,
         CP::kLeft,
         {1, 0, 0},
         60,
         {wallBack, wallFront},
         0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MoveCameraAmong(c.quads, c.eye, c.target);
        const vekVec3 chest(feet.x, feet.y + CP::kChestHeight, feet.z);
        auto height = [&] {
            const vekVec3& e = camera_->m_eye;
            return c.n.x * e.x + c.n.y * e.y + c.n.z * e.z + c.d;
        };
        int touched = -1; // the step that came up to the surface
        for (int i = 0; i < 12; i++) {
            const vekVec3 from = camera_->m_eye;
            const vekVec3 wanted = WantedMove(c.arrow);
            ClickArrow(c.arrow);
            ASSERT_TRUE(UsableView());
            ASSERT_GE(height(), clearance - 1e-2f) << "step " << i << ": the eye keeps its clearance";
            EXPECT_FALSE(NearPlaneCuts(c.n, c.d)) << "step " << i;
            EXPECT_FALSE(screen_.scenery.Blocks(camera_->m_eye, chest)) << "the band stays in sight";
            const vekVec3 d(camera_->m_eye.x - from.x, camera_->m_eye.y - from.y, camera_->m_eye.z - from.z);
            EXPECT_GE(vekVec3Dot(&d, &wanted), -1e-2f) << "step " << i << " goes against the arrow";
            if (touched >= 0 && i == touched + 1) {
                // The next step: straight into the surface it stops there, else it slides along.
                if (c.along == 0.0f) {
                    EXPECT_LT(std::sqrt(vekVec3Dot(&d, &d)), 1e-3f) << "the next step stops there";
                } else {
                    EXPECT_GT(std::sqrt(vekVec3Dot(&d, &d)), 0.5f * c.along) << "the next step slides along it";
                }
            }
            if (touched < 0 && height() <= clearance + 0.5f)
                touched = i;
        }
        EXPECT_GE(touched, 0) << "up to the surface";
        EXPECT_LT(touched, 11);
        EXPECT_NEAR(camera_->m_editedEye.y, camera_->m_eye.y, 1e-3f) << "the steps themselves stopped: nothing is held";
        // And the way back is free.
        ClickArrow(c.back);
        EXPECT_GT(height(), clearance + 50.0f) << "a step away from the surface is made whole";
    }
}

TEST_F(GuardedCameraTest, AnEditedEyeThatTheCamerasOwnPathLaterTakesUnderTheGroundIsHeldAboveIt)
{
    using CP = ControlPanel;
    const float clearance = camera_->m_clearance;
    AddQuad({{-900, 0, -1200}, {-900, 0, 400}, {900, 0, 400}, {900, 0, -1200}});
    screen_.members = {vekVec3(0.0f, 0.0f, 0.0f)};
    // A low, level view, moved down as far as the floor lets it.
    camera_->m_params.eye = vekVec3(0.0f, 80.0f, -800.0f);
    camera_->m_params.target = vekVec3(0.0f, 80.0f, 0.0f);
    SelectMode(CP::kReset);
    SelectMode(CP::kPosition);
    for (int i = 0; i < 6; i++)
        ClickArrow(CP::kUp);
    const float edit = camera_->m_eye.y - 80.0f;
    ASSERT_LT(edit, -40.0f);
    ASSERT_GE(camera_->m_eye.y, clearance - 1e-2f);

    struct Case
    {
        float ownHeight; // where the camera's own path has taken its eye later in the song
        bool held;
    };
    const Case cases[] = {{120.0f, false}, {60.0f, true}, {30.0f, true}, {5.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "own eye at " << c.ownHeight);
        camera_->m_params.eye.y = c.ownHeight;
        camera_->m_params.target.y = c.ownHeight;
        camera_->Update(1);
        ASSERT_TRUE(UsableView());
        EXPECT_NEAR(camera_->m_editedEye.y, c.ownHeight + edit, 1e-2f) << "the edit itself is kept";
        const float keep = std::min(clearance, c.ownHeight);
        EXPECT_GE(camera_->m_eye.y, keep - 1e-2f) << "held above the floor";
        if (c.held) {
            EXPECT_LE(camera_->m_eye.y, keep + 1e-2f) << "held just its clearance above";
        } else {
            EXPECT_NEAR(camera_->m_eye.y, camera_->m_editedEye.y, 1e-3f);
        }
        // The view is the edited view, from the held eye.
        vekVec3 eyeInView;
        vekVec3TransformCoord(&eyeInView, &camera_->m_eye, &camera_->m_composedView);
        EXPECT_NEAR(eyeInView.x, 0.0f, 1e-2f);
        EXPECT_NEAR(eyeInView.y, 0.0f, 1e-2f);
        EXPECT_NEAR(eyeInView.z, 0.0f, 1e-2f);
        EXPECT_NEAR(Elevation(), 0.0f, 1e-3f) << "looking the same way";
    }
}

TEST_F(GuardedCameraTest, AtALimitOrPastItAfterASeekAStepAlongItMovesAndAStepIntoItDoesNot)
{
    using CP = ControlPanel;
    const float clearance = camera_->m_clearance;
    const vekVec3 feet(0.0f, 0.0f, 0.0f);
    const std::array<vekVec3, 4> floor = {{{-900, 0, -1200}, {-900, 0, 400}, {900, 0, 400}, {900, 0, -1200}}};
    const std::array<vekVec3, 4> wall = {{{-60, 0, -1000}, {-60, 800, -1000}, {-60, 800, 0}, {-60, 0, 0}}};
    const vekVec3 high(0, 400, -800), level(0, 60, -800), levelTarget(0, 60, 0);
    struct Case
    {
        const char* what;
        vekVec3 eye, target;
        std::vector<std::array<vekVec3, 4>> quads;
        int into, along; // the arrow that leads straight into the limit, one that leads along it
        // How far the camera is past the limit (negative: short of it).
        std::function<float()> past;
        // The song moves the camera's own place on: its eye and target by shift, its target
        // nearer its eye by this share.
        vekVec3 shift;
        float nearer;
    };
    auto reachPast = [&] {
        const vekVec3& own = camera_->m_params.eye;
        const vekVec3& target = camera_->m_params.target;
        const vekVec3 moved(camera_->m_editedEye.x - own.x, camera_->m_editedEye.y - own.y,
                            camera_->m_editedEye.z - own.z);
        const vekVec3 toTarget(target.x - own.x, target.y - own.y, target.z - own.z);
        return std::sqrt(vekVec3Dot(&moved, &moved)) - CP::kReach * std::sqrt(vekVec3Dot(&toTarget, &toTarget));
    };
    const Case cases[] = {
        {"the reach", high, kTarget, {}, CP::kLeft, CP::kDown, reachPast, {0, 0, 0}, 0.1f},
        {"the floor's clearance",
         level,
         levelTarget,
         {floor},
         CP::kUp,
         CP::kLeft,
         [&] { return clearance - camera_->m_editedEye.y; },
         {0, -10, 0},
         0.0f},
        {"a wall",
         high,
         kTarget,
         {wall},
         CP::kRight,
         CP::kDown,
         [&] { return clearance - (camera_->m_editedEye.x + 60.0f); },
         {-10, 0, 0},
         0.0f},
        {"the band member's feet",
         level,
         levelTarget,
         {},
         CP::kUp,
         CP::kLeft,
         [&] { return feet.y - camera_->m_eye.y; },
         {0, -10, 0},
         0.0f},
    };
    for (const Case& c : cases) {
        for (bool afterSeek : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << (afterSeek ? ", a little past it after a seek" : ", at it"));
            MoveCameraAmong(c.quads, c.eye, c.target);
            for (int i = 0; i < 12; i++)
                ClickArrow(c.into);
            ASSERT_LE(c.past(), 0.05f);
            ASSERT_GT(c.past(), -100.0f / 16) << "up to the limit, within a sixteenth of a step";
            if (afterSeek) {
                vekVec3& eye = camera_->m_params.eye;
                vekVec3& target = camera_->m_params.target;
                eye = vekVec3(eye.x + c.shift.x, eye.y + c.shift.y, eye.z + c.shift.z);
                target = vekVec3(target.x + c.shift.x - (target.x - eye.x) * c.nearer,
                                 target.y + c.shift.y - (target.y - eye.y) * c.nearer,
                                 target.z + c.shift.z - (target.z - eye.z) * c.nearer);
                camera_->Update(1);
                ASSERT_GT(c.past(), 3.0f);
            }
            const float pastBefore = std::max(c.past(), 0.0f);
            const vekVec3 start = camera_->m_eye;
            auto movedBy = [&] {
                const vekVec3 d(camera_->m_eye.x - start.x, camera_->m_eye.y - start.y, camera_->m_eye.z - start.z);
                return std::sqrt(vekVec3Dot(&d, &d));
            };
            ClickArrow(c.into);
            ASSERT_TRUE(UsableView());
            EXPECT_LT(movedBy(), 1e-2f) << "a step straight into the limit does nothing";
            EXPECT_LE(c.past(), pastBefore + 0.05f);
            // Two steps: the third would meet the reach.
            for (int i = 0; i < 2; i++) {
                SCOPED_TRACE(testing::Message() << "step " << i << " along the limit");
                const vekVec3 from = camera_->m_eye;
                ClickArrow(c.along);
                ASSERT_TRUE(UsableView());
                const vekVec3 d(camera_->m_eye.x - from.x, camera_->m_eye.y - from.y, camera_->m_eye.z - from.z);
                EXPECT_GT(std::sqrt(vekVec3Dot(&d, &d)), 50.0f) << "moves most of a step";
                EXPECT_LE(c.past(), pastBefore + 0.05f) << "and keeps the limit, or goes no further past it";
                EXPECT_GE(camera_->m_eye.y, std::min(clearance, start.y) - 1e-2f);
                EXPECT_FALSE(screen_.scenery.Blocks(camera_->m_eye, vekVec3(0.0f, ControlPanel::kChestHeight, 0.0f)));
            }
        }
    }
}

TEST_F(GuardedCameraTest, AnEyeTheStageHoldsBackGathersNoEditBeyondItsReach)
{
    using CP = ControlPanel;
    MoveCameraAmong({{{{-900, 0, -1200}, {-900, 0, 400}, {900, 0, 400}, {900, 0, -1200}}}}, vekVec3(0, 60, -800),
                    vekVec3(0, 60, 0));
    for (int i = 0; i < 6; i++)
        ClickArrow(CP::kUp);
    // The song takes the own eye lower: the floor holds the edited eye back.
    camera_->m_params.eye.y = camera_->m_params.target.y = 40.0f;
    camera_->Update(1);
    ASSERT_GT(camera_->m_eye.y - camera_->m_editedEye.y, 5.0f);
    const vekVec3& own = camera_->m_params.eye;
    const float reach = CP::kReach * 800.0f;
    for (int i = 0; i < 12; i++)
        ClickArrow(CP::kLeft);
    const vekVec3 moved(camera_->m_editedEye.x - own.x, camera_->m_editedEye.y - own.y, camera_->m_editedEye.z - own.z);
    EXPECT_GT(std::fabs(moved.x), reach - 100.0f / 16) << "the edited eye went up to its reach";
    EXPECT_LE(std::sqrt(vekVec3Dot(&moved, &moved)), reach + 0.05f) << "and no further";
    EXPECT_GE(camera_->m_eye.y, camera_->m_clearance - 1e-2f);
}

TEST_F(GuardedCameraTest, AMoveArrowHeldAtALimitMovesOnSteadilyOrComesToRestNeverBackAndForth)
{
    using CP = ControlPanel;
    const float clearance = camera_->m_clearance;
    using Quads = std::vector<std::array<vekVec3, 4>>;
    const std::array<vekVec3, 4> floor = {{{-900, 0, -1200}, {-900, 0, 400}, {900, 0, 400}, {900, 0, -1200}}};
    // A wall at 45 degrees beside a level eye at (0, 100, -800), at its clearance.
    const float r2 = std::sqrt(0.5f);
    const vekVec3 levelEye(0, 100, -800);
    const vekVec3 foot(levelEye.x - (clearance + 0.05f) * r2, 0, levelEye.z - (clearance + 0.05f) * r2);
    auto onWall = [&](float s, float y) { return vekVec3(foot.x - s * r2, y, foot.z + s * r2); };
    const std::array<vekVec3, 4> slanted = {{onWall(-600, 0), onWall(-600, 800), onWall(600, 800), onWall(600, 0)}};
    // Ground that rises from the clearing (y = 0 up to z = -400) to 300 at z = -1000.
    const std::array<vekVec3, 4> clearing = {{{-900, 0, -400}, {-900, 0, 400}, {900, 0, 400}, {900, 0, -400}}};
    const std::array<vekVec3, 4> hill = {{{-900, 300, -1000}, {-900, 0, -400}, {900, 0, -400}, {900, 300, -1000}}};
    // A wall 5 beyond the clearance to the left of an eye brought down to the floor.
    const float wallX = -(clearance + 5.0f);
    const std::array<vekVec3, 4> wall = {{{wallX, 0, -1200}, {wallX, 800, -1200}, {wallX, 800, 400}, {wallX, 0, 400}}};
    constexpr int kNone = -1;
    struct Case
    {
        const char* what;
        vekVec3 eye, target;
        Quads quads;
        int lower; // held first until the eye rests on the floor (kNone: not)
        int arrow;
        int steps;
        float along;    // the step's part along the limits the eye meets first
        int alongSteps; // the steps that make at least half of it, before it meets the next
        bool rests;     // the eye ends at rest, else it moves on
    };
    // The level eye's step across (100) runs at 45 degrees to the wall: 70.7 along it, until the
    // reach (200) after two steps, then round the circle where the reach meets the wall to the
    // end of it. The pitched eye comes down to the floor and then slides 14.8 a step away from
    // the band, up to the reach. On the rising ground a step runs 6 degrees off straight into
    // it: 10.5 along it. In the corner the step runs at 30 degrees to the wall: it comes up to
    // the wall and goes on along the crease, 50 a step.
    const Case cases[] = {
        {"a wall at 45 degrees, near the reach",
         levelEye,
         {0, 100, 0},
         {slanted},
         kNone,
         CP::kRight,
         40,
         70.7f,
         2,
         true},
        {"a pitched eye at the floor", {0, 120, -800}, {0, 0, 0}, {floor}, kNone, CP::kUp, 20, 14.8f, 6, true},
        {"rising ground, a few degrees off straight in",
         {0, 400, -800},
         kTarget,
         {clearing, hill},
         kNone,
         CP::kUp,
         20,
         10.46f,
         3,
         true},
        {"a floor and a wall, the floor nearer",
         {0, 60, -800},
         {1000, 60, 932},
         {floor, wall},
         CP::kUp,
         CP::kRight,
         6,
         50.0f,
         6,
         false},
    };
    constexpr float kMoved = 1e-2f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MoveCameraAmong(c.quads, c.eye, c.target);
        if (c.lower != kNone) {
            HoldSteps(c.lower, 3, [](int) {});
            ASSERT_NEAR(camera_->m_eye.y, clearance, 0.5f) << "down on the floor";
        }
        const vekVec3 own = camera_->m_params.eye;
        const vekVec3 toTarget(c.target.x - own.x, c.target.y - own.y, c.target.z - own.z);
        const float reach = CP::kReach * std::sqrt(vekVec3Dot(&toTarget, &toTarget));
        const vekVec3 wanted = WantedMove(c.arrow);
        const float length = std::sqrt(vekVec3Dot(&wanted, &wanted));
        std::vector<vekVec3> left = {camera_->m_eye}; // the places the eye has been, in order
        float lastMove = 0.0f;
        int stillSteps = 0;
        HoldSteps(c.arrow, c.steps, [&](int step) {
            SCOPED_TRACE(testing::Message() << "step " << step);
            ASSERT_TRUE(UsableView());
            const vekVec3& eye = camera_->m_eye;
            const vekVec3 d(eye.x - left.back().x, eye.y - left.back().y, eye.z - left.back().z);
            lastMove = std::sqrt(vekVec3Dot(&d, &d));
            EXPECT_GE(vekVec3Dot(&d, &wanted) / length, -kMoved) << "never against the arrow";
            if (step < c.alongSteps) {
                EXPECT_GE(lastMove, 0.5f * c.along) << "at least half of the step's part along the limits";
            }
            EXPECT_GE(screen_.scenery.Clearance(eye, clearance), clearance * (1.0f - 1e-3f)) << "keeps the clearance";
            const vekVec3 moved(camera_->m_editedEye.x - own.x, camera_->m_editedEye.y - own.y,
                                camera_->m_editedEye.z - own.z);
            EXPECT_LE(std::sqrt(vekVec3Dot(&moved, &moved)), reach + 0.05f) << "keeps within reach";
            if (lastMove <= kMoved) {
                stillSteps++;
                return;
            }
            stillSteps = 0;
            for (const vekVec3& p : left) {
                const vekVec3 back(eye.x - p.x, eye.y - p.y, eye.z - p.z);
                EXPECT_GT(std::sqrt(vekVec3Dot(&back, &back)), kMoved) << "back at a place it had left";
            }
            left.push_back(eye);
        });
        if (c.rests) {
            EXPECT_GE(stillSteps, 3) << "comes to rest and stays";
        } else {
            EXPECT_GE(lastMove, 0.5f * c.along) << "moves on steadily";
        }
    }
}

TEST_F(GuardedCameraTest, InAFloorAndWallCornerAfterASeekAStepGoesNoDeeperIntoTheWallAndOneAwayFromTheFloorMoves)
{
    using CP = ControlPanel;
    const float clearance = camera_->m_clearance;
    const std::array<vekVec3, 4> floor = {{{-900, 0, -1200}, {-900, 0, 400}, {900, 0, 400}, {900, 0, -1200}}};
    const float wallX = -(clearance + 5.0f);
    const std::array<vekVec3, 4> wall = {{{wallX, 0, -1200}, {wallX, 800, -1200}, {wallX, 800, 400}, {wallX, 0, 400}}};
    // How the song moves the camera's own place on (its eye and target), from the corner.
    const vekVec3 shifts[] = {{0, -10, 0}, {0, -5, 0},   {0, -20, 0}, {2, -10, 0}, {-2, -10, 0},
                              {0, -10, 5}, {0, -10, -5}, {3, -15, 3}, {-3, -8, -3}};
    for (const vekVec3& shift : shifts) {
        SCOPED_TRACE(testing::Message() << "shifted by " << shift.x << ", " << shift.y << ", " << shift.z);
        // Down to the floor, then across into the corner (the step runs at 30 degrees to the wall).
        MoveCameraAmong({floor, wall}, vekVec3(0, 60, -800), vekVec3(1000, 60, 932));
        HoldSteps(CP::kUp, 3, [](int) {});
        HoldSteps(CP::kRight, 2, [](int) {});
        ASSERT_NEAR(camera_->m_eye.y, clearance, 0.5f);
        ASSERT_NEAR(camera_->m_eye.x - wallX, clearance, 0.5f);
        vekVec3& eye = camera_->m_params.eye;
        vekVec3& target = camera_->m_params.target;
        eye = vekVec3(eye.x + shift.x, eye.y + shift.y, eye.z + shift.z);
        target = vekVec3(target.x + shift.x, target.y + shift.y, target.z + shift.z);
        camera_->Update(1);
        const vekVec3 held(camera_->m_eye.x - camera_->m_editedEye.x, camera_->m_eye.y - camera_->m_editedEye.y,
                           camera_->m_eye.z - camera_->m_editedEye.z);
        ASSERT_GT(std::sqrt(vekVec3Dot(&held, &held)), 1.0f) << "the floor holds the eye";
        // How far the edit lies past the wall's clearance.
        auto intoWall = [&] { return clearance - (camera_->m_editedEye.x - wallX); };
        const float pastBefore = std::max(intoWall(), 0.0f);
        for (int i = 0; i < 3; i++) {
            ClickArrow(CP::kRight);
            ASSERT_TRUE(UsableView());
            EXPECT_LE(intoWall(), pastBefore + 0.05f) << "no deeper into the wall";
            EXPECT_GE(screen_.scenery.Clearance(camera_->m_eye, clearance), clearance * (1.0f - 1e-3f));
        }
        // The edit rises by the whole step; the eye shown, held short of the wall's clearance where
        // the edit is a little past it, by much of it.
        const float height = camera_->m_eye.y, editHeight = camera_->m_editedEye.y;
        ClickArrow(CP::kDown);
        EXPECT_NEAR(camera_->m_editedEye.y - editHeight, 100.0f, 0.5f) << "a step away from the floor is made";
        EXPECT_GT(camera_->m_eye.y - height, 25.0f) << "and moves the view";
    }
}

TEST_F(GuardedCameraTest, AnEditIsHeldByTheSceneryItsOwnEyeStandsInFrontOfWhateverHidesItsTarget)
{
    const float clearance = camera_->m_clearance;
    // A floor, and a rod 4 thick standing at z = -400.
    const std::array<vekVec3, 4> floor = {{{-900, 0, -1200}, {-900, 0, 400}, {900, 0, 400}, {900, 0, -1200}}};
    const std::array<vekVec3, 4> rodSides[4] = {
        {{{-2, 0, -398}, {-2, 400, -398}, {2, 400, -398}, {2, 0, -398}}},
        {{{2, 0, -398}, {2, 400, -398}, {2, 400, -402}, {2, 0, -402}}},
        {{{2, 0, -402}, {2, 400, -402}, {-2, 400, -402}, {-2, 0, -402}}},
        {{{-2, 0, -402}, {-2, 400, -402}, {-2, 400, -398}, {-2, 0, -398}}},
    };
    enum Result { kShownAsItIs, kHeldBeforeTheRod, kHeldAboveTheFloor };
    struct Case
    {
        const char* what;
        vekVec3 eye, target; // the camera's own
        vekVec3 edit;        // how the edit moves the eye
        Result result;
    };
    const Case cases[] = {
        {"thin scenery between the own eye and its target, the edit past it",
         {0, 150, -200},
         {0, 150, -600},
         {0, 0, -300},
         kHeldBeforeTheRod},
        {"a target a little under the floor, the edit under it",
         {0, 100, -300},
         {0, -5, 0},
         {0, -130, 0},
         kHeldAboveTheFloor},
        {"an own eye under the ground, the edit above it", {0, -30, -300}, {0, -30, 0}, {0, 130, 0}, kShownAsItIs},
        {"an own eye under the ground, the edit under it too",
         {0, -30, -300},
         {0, -30, 0},
         {100, -10, 0},
         kShownAsItIs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MoveCameraAmong({floor, rodSides[0], rodSides[1], rodSides[2], rodSides[3]}, c.eye, c.target);
        // The edit moves the world the other way, before the camera's own view.
        vekMatrixTranslation(&camera_->GetPreViewTransform(true)->second, -c.edit.x, -c.edit.y, -c.edit.z);
        camera_->Update(1);
        const vekVec3& shown = camera_->m_eye;
        const vekVec3& edited = camera_->m_editedEye;
        EXPECT_NEAR(edited.x, c.eye.x + c.edit.x, 1e-2f);
        EXPECT_NEAR(edited.y, c.eye.y + c.edit.y, 1e-2f);
        EXPECT_NEAR(edited.z, c.eye.z + c.edit.z, 1e-2f);
        switch (c.result) {
        case kShownAsItIs:
            EXPECT_NEAR(shown.x, edited.x, 1e-3f);
            EXPECT_NEAR(shown.y, edited.y, 1e-3f);
            EXPECT_NEAR(shown.z, edited.z, 1e-3f);
            break;
        case kHeldBeforeTheRod:
            EXPECT_GE(shown.z, -398.0f + clearance * (1.0f - 1e-3f));
            EXPECT_FALSE(screen_.scenery.Blocks(c.eye, shown));
            break;
        case kHeldAboveTheFloor:
            EXPECT_GE(shown.y, clearance * (1.0f - 1e-3f));
            EXPECT_FALSE(screen_.scenery.Blocks(c.eye, shown));
            break;
        }
    }
}
