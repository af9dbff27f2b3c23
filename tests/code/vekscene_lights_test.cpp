/*
 * Checks a scene's camera slots. The constructor makes the given number of cameras and the last
 * one made becomes the engine's current camera. AddObject grows the slots up to the given index,
 * or appends on -1, and makes the new camera current. Entering and leaving clear the engine's
 * lights, and leaving also drops the current camera.
 */
#include <gtest/gtest.h>

#include "ivek.h"
#include "ivekscene2.h"
#include "vekcamera.h"

namespace {

TEST(SceneCameras, AddedOnDemandAndForgottenWhenLeaving)
{
    ivekEngine engine;
    ivekScene2 scene(2);
    ASSERT_EQ(scene.ObjectCount(), 2);
    EXPECT_EQ(engine.m_currentCamera, scene.ObjectAt(1)); // the last one made is active

    vekCameraParams p;
    p.eye = vekVec3(0, 3, 0);
    // Index 5 with two cameras grows the slots to 6; the new camera keeps the given eye.
    vekCamera* fifth = scene.AddObject(p, 5);
    ASSERT_EQ(scene.ObjectCount(), 6);
    EXPECT_EQ(fifth, scene.ObjectAt(5));
    EXPECT_EQ(engine.m_currentCamera, fifth);
    EXPECT_EQ(fifth->m_params.eye.y, 3.0f);
    EXPECT_EQ(fifth->m_window, 1); // no smoothing
    EXPECT_NE(scene.AddObject(p, -1), nullptr);
    EXPECT_EQ(scene.ObjectCount(), 7);
    // 7 equals the count after the append, so it is out of range like -1.
    EXPECT_EQ(scene.ObjectAt(7), nullptr);
    EXPECT_EQ(scene.ObjectAt(-1), nullptr);

    // Entering resets the engine's lights; leaving removes them and the current camera.
    engine.m_lightManager.AddLight(new vekPointLight(1, 1, 1, 1, vekVec3()), false);
    engine.m_lightManager.m_default.type = VEK_LIGHT_POINT;
    scene.Enter();
    EXPECT_EQ(engine.m_lightManager.LightCount(), 0);
    EXPECT_EQ(engine.m_lightManager.m_default.type, VEK_LIGHT_DIRECTIONAL);
    engine.m_lightManager.AddLight(new vekPointLight(1, 1, 1, 1, vekVec3()), false);
    scene.Leave();
    EXPECT_EQ(engine.m_lightManager.LightCount(), 0);
    EXPECT_EQ(engine.m_currentCamera, nullptr);
}

} // namespace
