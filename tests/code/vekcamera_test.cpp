/*
 * Tests vekCamera against an ivekEngine whose viewport 0 and clip-minimum globals are set by the
 * fixture and restored after each test. Activate stores the parameters, makes the camera current
 * and derives eye, target, view, projection, screen and view-projection matrices. Update
 * recomputes placement from frames, offsets or ring slots. Other tests cover vekFloatTrack
 * evaluation, the up vector chosen for a direction, bounding-box depth-range tests, and how frames
 * or models that go unbind their cameras.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ivek.h"
#include "vekbbox.h"
#include "vekcamera.h"
#include "vekentity.h"
#include "vekframe.h"

namespace {

constexpr float kPi = 3.14159265f;

void ExpectVec(const vekVec3& v, float x, float y, float z, float tolerance = 1e-4f)
{
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

vekVec3 Transform(const vekMatrix& m, float x, float y, float z)
{
    const vekVec3 p(x, y, z);
    vekVec3 out;
    vekVec3TransformCoord(&out, &p, &m);
    return out;
}

// An engine with viewport 0 at (10, 20), 200 by 100, and the application's clip limits.
class CameraTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The clip minimums and s_animationTime are globals shared by every camera, so they are
        // saved and restored to keep tests independent.
        savedNear = g_vekNearClipMin;
        savedFar = g_vekFarClipMin;
        g_vekNearClipMin = 2.5f;
        g_vekFarClipMin = 100000.0f;
        vekViewport& v = engine.m_viewports.m_viewports[0];
        v.x = 10;
        v.y = 20;
        v.width = 200;
        v.height = 100;
        vekCamera::s_animationTime = 0.0f;
    }
    void TearDown() override
    {
        g_vekNearClipMin = savedNear;
        g_vekFarClipMin = savedFar;
        vekCamera::s_animationTime = 0.0f;
    }

    ivekEngine engine;
    vekCamera camera;
    float savedNear = 0.0f;
    float savedFar = 0.0f;
};

TEST(FloatTrack, InterpolatesAndHoldsItsEnds)
{
    vekFloatTrack track;
    float v = -1.0f;
    // An empty track has nothing to evaluate and returns false.
    EXPECT_FALSE(track.Evaluate(0.0f, &v));
    track.AddKey(0.0f, 0.0f);
    track.AddKey(10.0f, 100.0f);
    track.AddKey(20.0f, 100.0f);
    // Time and value pairs: 5 lies halfway between the keys 0 → 0 and 10 → 100, giving 50; -1 and
    // 30 hold the first and last values.
    const float cases[][2] = {{5, 50}, {-1, 0}, {20, 100}, {30, 100}, {10, 100}, {2.5f, 25}, {0, 0}};
    for (const auto& c : cases) {
        ASSERT_TRUE(track.Evaluate(c[0], &v));
        EXPECT_FLOAT_EQ(v, c[1]) << c[0];
    }
}

TEST_F(CameraTest, FixedCameraWithZoomAndOrbit)
{
    vekCameraParams p;
    p.zoom = 2.0f;
    ASSERT_TRUE(camera.Activate(&p));
    EXPECT_EQ(engine.m_currentCamera, &camera);
    // The eye distance is 10 divided by zoom: zoom 2 puts it 5 along z, zoom 1 with yaw π/2 puts
    // it 10 along x.
    ExpectVec(camera.m_eye, 0, 0, 5);
    ExpectVec(camera.m_target, 0, 0, 0);

    vekMatrix view;
    const vekVec3 up(0, 1, 0);
    vekMatrixLookAt(&view, &camera.m_eye, &camera.m_target, &up);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(camera.m_view.m[i], view.m[i], 1e-5f) << i;

    p.zoom = 1.0f;
    p.yaw = kPi / 2;
    camera.Activate(&p);
    ExpectVec(camera.m_eye, 10, 0, 0);
    p.yaw = 0.0f;
    p.pitch = kPi / 2;
    camera.Activate(&p);
    // A pitch of π/2 swings the eye to -y; the looser tolerance allows for the float value of π.
    ExpectVec(camera.m_eye, 0, -10, 0, 1e-3f);
}

TEST_F(CameraTest, ProjectionsAndScreenMatrix)
{
    vekCameraParams p;
    p.nearPlane = 1.0f;
    p.farPlane = 1000.0f;
    camera.Activate(&p);
    // The engine's limits are larger than the parameters: near 2.5, far 100000.
    const float q = 100000.0f / (100000.0f - 2.5f);
    // The cotangent of π/12, half of the vertical field of view the test expects by default.
    const float h = 1.0f / std::tan(kPi / 12);
    EXPECT_NEAR(camera.m_projection.m[10], q, 1e-6f);
    EXPECT_NEAR(camera.m_projection.m[14], -q * 2.5f, 1e-5f);
    EXPECT_NEAR(camera.m_projection.m[5], h, 1e-4f);
    // Divided by the aspect ratio, 200 / 100 = 2.
    EXPECT_NEAR(camera.m_projection.m[0], h / 2, 1e-4f); // 200 by 100

    // The screen matrix maps (-1, 1) to the viewport's corner (10, 20), and (1, -1) to (10 + 200,
    // 20 + 100).
    ExpectVec(Transform(camera.m_screen, -1, 1, 0), 10, 20, 0);
    ExpectVec(Transform(camera.m_screen, 1, -1, 0), 210, 120, 0);

    vekMatrix expected;
    vekMatrixMultiply(&expected, &camera.m_composedView, &camera.m_projection);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(camera.m_viewProjection.m[i], expected.m[i]) << i;

    p.perspective = 0;
    p.zoom = 2.0f;
    camera.Activate(&p);
    // Orthographic with zoom 2 and aspect 2: x scales by 2 and y by 4.
    EXPECT_FLOAT_EQ(camera.m_projection.m[0], 2.0f);
    EXPECT_FLOAT_EQ(camera.m_projection.m[5], 4.0f);
    EXPECT_FLOAT_EQ(camera.m_projection.m[10], 0.0002f);
}

TEST_F(CameraTest, AnEmptyViewportGivesAFiniteProjection)
{
    for (int perspective : {1, 0}) {
        // A height of 0 gives a zero-height viewport; both perspective and orthographic matrices
        // must still be finite.
        engine.m_viewports.m_viewports[0].height = 0;
        vekCameraParams p;
        p.perspective = static_cast<uint8_t>(perspective);
        camera.Activate(&p);
        for (int i = 0; i < 16; ++i) {
            EXPECT_TRUE(std::isfinite(camera.m_projection.m[i])) << perspective << " " << i;
            EXPECT_TRUE(std::isfinite(camera.m_viewProjection.m[i])) << perspective << " " << i;
        }
    }
}

TEST_F(CameraTest, LensTracksFollowTheAnimationTime)
{
    vekCameraParams p;
    p.fieldOfViewTrack.AddKey(0.0f, 0.5f);
    p.fieldOfViewTrack.AddKey(10.0f, 1.0f);
    p.lensTrack.AddKey(0.0f, 2.0f);
    // At time 5 the field of view lies halfway between 0.5 and 1.0, so 0.75; the single lens key
    // holds 2.0, and m[5] = 1 / tan(0.75 / 2).
    vekCamera::s_animationTime = 5.0f;
    camera.Activate(&p);
    EXPECT_FLOAT_EQ(camera.m_params.fieldOfView, 0.75f);
    EXPECT_FLOAT_EQ(camera.m_params.lens, 2.0f);
    EXPECT_NEAR(camera.m_projection.m[5], 1.0f / std::tan(0.375f), 1e-4f);
}

TEST(CameraUp, FromDirection)
{
    // Straight down or straight up both give up (0, 0, -1); a direction along z gives (0, 1, 0);
    // (1, -1, 0) gives (1, 1, 0) normalised, that is √0.5 in x and y.
    ExpectVec(vekCameraUpFromDirection(vekVec3(0, -1, 0)), 0, 0, -1);
    ExpectVec(vekCameraUpFromDirection(vekVec3(0, 3, 0)), 0, 0, -1);
    ExpectVec(vekCameraUpFromDirection(vekVec3(0, 0, 2)), 0, 1, 0);
    const float s = std::sqrt(0.5f);
    ExpectVec(vekCameraUpFromDirection(vekVec3(1, -1, 0)), s, s, 0);
}

TEST_F(CameraTest, PlacementModes)
{
    vekFrame* root = vekNewFrameArray(1);
    vekFrame* eyeFrame = vekNewFrameArray(1);
    vekFrame* targetFrame = vekNewFrameArray(1);
    root->AddChild(eyeFrame);
    root->AddChild(targetFrame);
    vekMatrixTranslation(&eyeFrame->m_local, 1, 2, 3);
    vekMatrixTranslation(&targetFrame->m_local, 0, 0, 10);
    // Updating the root computes world matrices: the eye frame sits at (1, 2, 3) and the target
    // frame at (0, 0, 10).
    root->Update(nullptr);

    // Attached to nothing: the rings keep what they held.
    camera.m_eyeRing[0] = vekVec3(9, 9, 9);
    camera.m_targetRing[0] = vekVec3(9, 9, 12);
    camera.m_params.mode = VEK_CAMERA_ATTACHED;
    // Attached to nothing, Update takes eye and target from ring slot 0 as they were set.
    camera.Update(0);
    ExpectVec(camera.m_eye, 9, 9, 9);
    ExpectVec(camera.m_target, 9, 9, 12);

    struct Case
    {
        const char* name;
        int32_t mode;
        bool eye, target, orientation;
        vekVec3 eyeOffset, targetOffset, eyePosition;
        vekVec3 expectEye, expectTarget;
    };
    // Rig: target (0, 0, 10) + (0, 1, 0) and eye (0, 0, 10) + (0, 0, -5). Orbit: target (0, 0, 10)
    // + (1, 0, 0) with the eye at p.eye. Frames: eye (1, 2, 3) + (0, 0, 1). Facing z: the target
    // is one unit along the eye frame's z.
    const Case cases[] = {
        {"rig on the target frame",
         VEK_CAMERA_ATTACHED,
         false,
         true,
         false,
         {0, 0, -5},
         {0, 1, 0},
         {},
         {0, 0, 5},
         {0, 1, 10}},
        {"orbit around the offset",
         VEK_CAMERA_ORBIT_TARGET,
         false,
         true,
         false,
         {},
         {1, 0, 0},
         {1, 0, -10},
         {1, 0, -10},
         {1, 0, 10}},
        {"frames", VEK_CAMERA_FRAMES, true, true, false, {0, 0, 1}, {}, {}, {1, 2, 4}, {0, 0, 10}},
        {"eye frame facing its z", VEK_CAMERA_FRAMES, true, false, true, {}, {}, {}, {1, 2, 3}, {1, 2, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vekCameraParams p;
        p.mode = c.mode;
        p.eyeFrame = c.eye ? eyeFrame : nullptr;
        p.targetFrame = c.target ? targetFrame : nullptr;
        p.useFrameOrientation = c.orientation ? 1 : 0;
        p.eyeOffset = c.eyeOffset;
        p.targetOffset = c.targetOffset;
        p.eye = c.eyePosition;
        camera.Activate(&p);
        ExpectVec(camera.m_eye, c.expectEye.x, c.expectEye.y, c.expectEye.z);
        ExpectVec(camera.m_target, c.expectTarget.x, c.expectTarget.y, c.expectTarget.z);
    }
    // Release(true) also releases the two children, so the count reaching 0 shows nothing else
    // holds them.
    EXPECT_EQ(root->Release(true), 0);
}

// A frame or a model that goes leaves no camera bound to it: each camera bound to it shows its
// fixed view (a camera on frames: where they placed it last), the others stay as they were.
TEST_F(CameraTest, AFrameOrModelThatGoesLeavesItsCamerasOnTheirFixedView)
{
    vekFrame* root = vekNewFrameArray(1);
    vekFrame* eyeFrame = vekNewFrameArray(1);
    vekFrame* targetFrame = vekNewFrameArray(1);
    root->AddChild(eyeFrame);
    root->AddChild(targetFrame);
    vekMatrixTranslation(&eyeFrame->m_local, 1, 2, 3);
    vekMatrixTranslation(&targetFrame->m_local, 0, 0, 10);
    root->Update(nullptr);

    vekCameraParams onFrames;
    onFrames.mode = VEK_CAMERA_FRAMES;
    onFrames.eyeFrame = eyeFrame;
    onFrames.targetFrame = targetFrame;
    // camera sits on both frames under root, onTarget is rigged on the target frame, inModel is
    // placed in a model, and elsewhere uses a frame outside root.
    camera.Activate(&onFrames);
    vekCamera onTarget;
    vekCameraParams rig;
    rig.mode = VEK_CAMERA_ATTACHED;
    rig.targetFrame = targetFrame;
    rig.eye = vekVec3(5, 5, 5);
    rig.target = vekVec3(5, 5, 6);
    onTarget.Activate(&rig);
    auto model = std::make_unique<vekEntity>();
    vekCamera inModel;
    vekCameraParams placed;
    placed.mode = VEK_CAMERA_ATTACHED;
    placed.placedModel = model.get();
    inModel.Activate(&placed);
    vekCamera elsewhere;
    vekCameraParams other = onFrames;
    vekFrame* otherFrame = vekNewFrameArray(1);
    other.eyeFrame = other.targetFrame = otherFrame;
    elsewhere.Activate(&other);

    // Releasing root and its children unbinds both cameras bound to them and switches them to the
    // fixed mode.
    EXPECT_EQ(root->Release(true), 0);
    for (vekCamera* c : {&camera, &onTarget}) {
        EXPECT_EQ(c->m_params.eyeFrame, nullptr);
        EXPECT_EQ(c->m_params.targetFrame, nullptr);
        EXPECT_EQ(c->m_params.mode, VEK_CAMERA_FIXED);
    }
    camera.Update(0);
    // The camera on frames keeps the last placement the frames gave it; onTarget falls back to its
    // own eye and target.
    ExpectVec(camera.m_eye, 1, 2, 3);
    ExpectVec(camera.m_target, 0, 0, 10);
    onTarget.Update(0);
    ExpectVec(onTarget.m_eye, 5, 5, 5);
    ExpectVec(onTarget.m_target, 5, 5, 6);
    EXPECT_EQ(inModel.m_params.placedModel, model.get());
    EXPECT_EQ(elsewhere.m_params.eyeFrame, otherFrame);

    // Destroying the entity unbinds inModel the same way, while elsewhere is still bound to
    // otherFrame until that frame is released.
    model.reset();
    EXPECT_EQ(inModel.m_params.placedModel, nullptr);
    EXPECT_EQ(inModel.m_params.mode, VEK_CAMERA_FIXED);
    EXPECT_EQ(elsewhere.m_params.mode, VEK_CAMERA_FRAMES);
    EXPECT_EQ(otherFrame->Release(true), 0);
    EXPECT_EQ(elsewhere.m_params.eyeFrame, nullptr);
}

TEST_F(CameraTest, BoxesInTheDepthRange)
{
    vekBoundingBox box;
    box.m_minX = box.m_minY = -1.0f;
    box.m_maxX = box.m_maxY = 1.0f;
    // With no current camera, no box counts as in range.
    engine.m_currentCamera = nullptr;
    box.m_minZ = -1.0f;
    box.m_maxZ = 1.0f;
    box.BuildCorners();
    EXPECT_FALSE(box.IsInDepthRange());

    vekCameraParams p;
    p.eye = vekVec3(0, 0, -10);
    camera.Activate(&p);
    struct Case
    {
        float minZ, maxZ, nearPlane, farPlane;
        bool inRange;
    };
    // Distances from the eye at z = -10: -9.6 to -9.5 lies 0.4 to 0.5 ahead, before near 1; 200 to
    // 300 lies 210 to 310 ahead, past far 100; -9.5 to 0 spans 0.5 to 10, across near 1 and far 5.
    const Case cases[] = {
        {-1, 1, 1, 100000, true},      // around the target
        {-9.6f, -9.5f, 1, 100, false}, // before the near plane
        {-9.5f, 0, 1, 5, true},        // across both planes
        {200, 300, 1, 100, false},     // beyond the far plane
    };
    for (const Case& c : cases) {
        box.m_minZ = c.minZ;
        box.m_maxZ = c.maxZ;
        box.BuildCorners();
        // The planes are changed directly in m_params without calling Activate again, and the next
        // IsInDepthRange call uses them.
        camera.m_params.nearPlane = c.nearPlane;
        camera.m_params.farPlane = c.farPlane;
        EXPECT_EQ(box.IsInDepthRange(), c.inRange) << c.minZ << ".." << c.maxZ;
    }

    // The owner's world matrix moves the box first.
    vekFrame* f = vekNewFrameArray(1);
    // The owner's world translation moves the box to 249..251, 259 to 261 from the eye: past far
    // 100, but within far 1000.
    vekMatrixTranslation(&f->m_world, 0, 0, 250);
    box.m_owner = f;
    box.m_minZ = -1.0f;
    box.m_maxZ = 1.0f;
    box.BuildCorners();
    EXPECT_FALSE(box.IsInDepthRange());
    camera.m_params.farPlane = 1000.0f;
    EXPECT_TRUE(box.IsInDepthRange());
    EXPECT_EQ(f->Release(true), 0);
}

} // namespace
