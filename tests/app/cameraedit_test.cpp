// Camera edits: snapshots of cameras with and without eye frames, the key poses read back, and
// the snapshot put back.
#include <gtest/gtest.h>

#include "cameraedit.h"
#include "vekanim.h"
#include "vekcamera.h"
#include "vekframe.h"

namespace {

// A frame whose first track holds n rotation and n position keys at times 10, 20, ...
vekFrame* AnimatedFrame(int n)
{
    vekFrame* frame = vekNewFrameArray(1);
    frame->SetName("Cam1");
    auto* set = new vekAnimSet;
    vekAnimTrack* track = set->AddTrack(nullptr);
    for (int i = 0; i < n; i++) {
        const float t = 10.0f * static_cast<float>(i + 1);
        track->AddRotationKey(t, vekQuaternion(0.0f, 0.70710678f, 0.0f, 0.70710678f), true);
        track->AddPositionKey(t, vekVec3(1.0f + static_cast<float>(i), 2.0f, 3.0f), true);
    }
    frame->SetAnimationSet(set);
    return frame;
}

TEST(CameraEdit, ACameraWithoutEyeFrameGivesKeyZeroAtItsEyeLookingAtItsTarget)
{
    vekCamera camera;
    camera.m_params.eye = vekVec3(0.0f, 0.0f, -10.0f);
    camera.m_params.target = vekVec3(0.0f, 0.0f, 5.0f);
    camera.m_params.lens = 0.4f;
    CameraEdit edit;
    edit.InitFromCamera(&camera);
    EXPECT_EQ(edit.m_saved, 1);
    EXPECT_EQ(edit.m_savedAnimation, nullptr);
    EXPECT_EQ(edit.m_keyUsed[0], 1);
    const float* m = edit.m_keyPoses[0].m;
    EXPECT_FLOAT_EQ(m[0], 1.0f);  // row 0: up x direction
    EXPECT_FLOAT_EQ(m[5], 1.0f);  // row 1: up
    EXPECT_FLOAT_EQ(m[10], 1.0f); // row 2: towards the target
    EXPECT_FLOAT_EQ(m[12], 0.0f);
    EXPECT_FLOAT_EQ(m[14], -10.0f);
    EXPECT_EQ(edit.m_endTime, 100000.0f);
    EXPECT_EQ(edit.m_frameState, 0);
    EXPECT_EQ(edit.m_usesTargetFrame, 0);
    EXPECT_EQ(edit.m_useFrameOrientation, 1);
    EXPECT_EQ(camera.m_params.useFrameOrientation, 1);
    EXPECT_FLOAT_EQ(edit.m_lens, 0.4f);

    // Eye and target together: zero rows instead of NaN.
    camera.m_params.target = camera.m_params.eye;
    edit.InitFromCamera(&camera);
    EXPECT_EQ(edit.m_keyPoses[0].m[10], 0.0f);
    EXPECT_FLOAT_EQ(edit.m_keyPoses[0].m[14], -10.0f);
}

TEST(CameraEdit, AnEyeFrameWithoutAnimationGetsAnEmptyTrackAndTheWholeSong)
{
    vekFrame* eye = vekNewFrameArray(1);
    vekCamera camera;
    camera.m_params.eyeFrame = eye;
    CameraEdit edit;
    edit.InitFromCamera(&camera);
    ASSERT_NE(eye->m_set, nullptr);
    EXPECT_NE(eye->m_set->GetTrack(0), nullptr);
    EXPECT_EQ(edit.m_savedAnimation, nullptr);
    EXPECT_EQ(edit.m_endTime, 1000000.0f);
    EXPECT_EQ(edit.m_keyUsed[0], 0);
    // No owning set: no target frame.
    EXPECT_EQ(camera.m_params.targetFrame, nullptr);
    EXPECT_EQ(edit.m_useFrameOrientation, 0);
    eye->Release(true);
}

TEST(CameraEdit, TheSnapshotKeepsTheWholeAnimationWhileTheKeysHoldTheFirstPose)
{
    vekFrame* eye = AnimatedFrame(3);
    vekCamera camera;
    camera.m_params.eyeFrame = eye;
    camera.m_params.fieldOfView = 0.9f;
    CameraEdit edit;
    edit.InitFromCamera(&camera);
    const vekAnimTrack* track = eye->m_set->GetTrack(0);
    EXPECT_EQ(track->m_rotationKeys.Count(), 1);
    EXPECT_EQ(track->m_positionKeys.Count(), 1);
    ASSERT_NE(edit.m_savedAnimation, nullptr);
    EXPECT_EQ(edit.m_savedAnimation->GetTrack(0)->m_positionKeys.Count(), 3);
    EXPECT_EQ(edit.m_keyUsed[0], 1);
    for (int k = 1; k < 5; k++)
        EXPECT_EQ(edit.m_keyUsed[k], 0);
    EXPECT_EQ(edit.m_keyTimes[0], 10.0f);
    EXPECT_EQ(edit.m_endTime, 10.0f);
    const float* m = edit.m_keyPoses[0].m;
    EXPECT_NEAR(m[2], 1.0f, 1e-6f); // a quarter turn about y
    EXPECT_NEAR(m[0], 0.0f, 1e-6f);
    EXPECT_EQ(m[12], 1.0f);
    EXPECT_EQ(m[13], 2.0f);
    EXPECT_EQ(m[14], 3.0f);

    // Kept: nothing moves. Applied: the whole animation and the first parameters are back.
    camera.m_params.fieldOfView = 0.2f;
    edit.ApplyToCamera(&camera, true);
    EXPECT_EQ(eye->m_set->GetTrack(0)->m_positionKeys.Count(), 1);
    edit.ApplyToCamera(&camera, false);
    EXPECT_EQ(eye->m_set->GetTrack(0)->m_positionKeys.Count(), 3);
    EXPECT_EQ(eye->m_set->GetTrack(0)->m_rotationKeys.Count(), 3);
    EXPECT_FLOAT_EQ(camera.m_params.fieldOfView, 0.9f);

    // A second snapshot without a reset keeps the first one; after a reset it is taken anew.
    camera.m_params.fieldOfView = 0.3f;
    edit.InitFromCamera(&camera);
    EXPECT_FLOAT_EQ(edit.m_savedParams.fieldOfView, 0.9f);
    edit.Reset();
    EXPECT_EQ(edit.m_saved, 0);
    EXPECT_NE(edit.m_savedAnimation, nullptr);
    edit.ApplyKeysToCamera(&camera); // nothing saved: nothing happens
    EXPECT_EQ(eye->m_set->GetTrack(0)->m_positionKeys.Count(), 1);
    edit.InitFromCamera(&camera);
    EXPECT_FLOAT_EQ(edit.m_savedParams.fieldOfView, 0.3f);
    EXPECT_EQ(edit.m_savedAnimation->GetTrack(0)->m_positionKeys.Count(), 1);
    eye->Release(true);
}

TEST(CameraEdit, MatricesAreWrittenRowByRowWithSixDecimals)
{
    vekMatrix m;
    m.m[1] = 0.5f;
    m.m[12] = -1234.5f;
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(CameraEdit::WriteMatrix(m, f));
    std::rewind(f);
    char text[256] = {};
    const size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    EXPECT_EQ(std::string(text, n), "1.000000 0.500000 0.000000 0.000000\n0.000000 1.000000 0.000000 0.000000\n"
                                    "0.000000 0.000000 1.000000 0.000000\n-1234.500000 0.000000 0.000000 1.000000\n");
}

} // namespace
