#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "engine_fixture.h"
#include "ivekscene2.h"
#include "vekcamera.h"

namespace {

using namespace d3d9;

// The colour of the quad that the content draws at the origin.
D3DCOLOR g_quadColour = 0xFFFF0000;

// A screen whose content is a quad of side 2 at the origin, seen through the viewport's camera;
// the pixels at the probes are kept before each present.
class QuadScene : public ivekScene2
{
public:
    QuadScene() : ivekScene2(3)
    {
        vekCameraParams toward;
        toward.eye = vekVec3(0, 0, -5);
        toward.target = vekVec3(0, 0, 0);
        AddObject(toward, 1);
        vekCameraParams away;
        away.eye = vekVec3(0, 0, -5);
        away.target = vekVec3(0, 0, -10);
        AddObject(away, 2);
        m_ready = 1;
    }
    bool Frame() override
    {
        drawn.push_back(m_drawingViewport);
        if (vekCamera* camera = g_vekEngine->m_currentCamera)
            camera->Update(m_drawingViewport);
        return true;
    }
    bool Present() override
    {
        seen.clear();
        for (const auto& [x, y] : probes)
            seen.push_back(EngineFixture::Pixel(x, y));
        return true;
    }
    std::vector<int> drawn;
    std::vector<std::pair<int, int>> probes;
    std::vector<uint32_t> seen;
};

class SceneDeviceTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        g_quadColour = 0xFFFF0000;
        vekScene::s_hooks.renderFrame = [] {
            struct V
            {
                float x, y, z;
                D3DCOLOR c;
            };
            const V quad[4] = {
                {-1, 1, 0, g_quadColour}, {1, 1, 0, g_quadColour}, {-1, -1, 0, g_quadColour}, {1, -1, 0, g_quadColour}};
            g_vekDevice->SetRenderState(D3DRS_LIGHTING, 0);
            g_vekDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
            g_vekDevice->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
            return SUCCEEDED(g_vekDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)));
        };
        for (vekViewport& v : engine_->m_viewports.m_viewports)
            v.active = 0;
    }
    void TearDown() override
    {
        vekScene::s_hooks = vekScene::Hooks();
        EngineFixture::TearDown();
    }
    void Place(int index, int x, int y, int camera, D3DCOLOR clear)
    {
        vekViewport v;
        v.x = x;
        v.y = y;
        v.width = v.height = 200;
        v.cameraIndex = camera;
        v.clearColour = clear;
        v.active = 1;
        engine_->m_viewports.Set(index, v, true);
    }
    vekViewport& V(int i) { return engine_->m_viewports.m_viewports[i]; }
};

TEST_F(SceneDeviceTest, ViewportsClearTheirOwnRectanglesAndSeeThroughTheirOwnCameras)
{
    QuadScene scene;
    Place(1, 0, 0, 1, 0xFF00FF00);   // looks at the quad
    Place(2, 300, 0, 2, 0xFF0000FF); // looks away
    scene.probes = {{100, 100}, {2, 2}, {400, 100}, {250, 100}, {600, 300}, {100, 250}};
    ASSERT_TRUE(scene.Render());
    const std::vector<uint32_t> expected = {
        0xFF0000, // the quad in the middle of viewport 1
        0x00FF00, // viewport 1's clear colour around it
        0x0000FF, // viewport 2 sees nothing but its clear colour
        0x000000, // between the viewports: the whole back buffer was cleared black first
        0x000000, 0x000000,
    };
    EXPECT_EQ(scene.seen, expected);
}

TEST_F(SceneDeviceTest, OnceDrawnAndCapturedViewports)
{
    QuadScene scene;
    Place(1, 0, 0, 1, 0xFF00FF00);
    Place(3, 0, 220, 1, 0xFFFFFF00);
    V(3).drawOnce = 1;
    Place(4, 300, 220, 1, 0xFF00FFFF);
    V(4).captureRequest = 1;
    scene.probes = {{100, 100}, {100, 320}, {400, 320}, {302, 222}};

    ASSERT_TRUE(scene.Render());
    EXPECT_EQ(scene.drawn, (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(scene.seen, (std::vector<uint32_t>{0xFF0000, 0xFF0000, 0xFF0000, 0x00FFFF}));
    EXPECT_EQ(V(3).active, 0);
    EXPECT_EQ(V(4).active, 0);
    EXPECT_EQ(V(4).showCaptured, 1);
    const vekImage& capture = scene.CaptureImage(4);
    EXPECT_EQ(capture.m_widths[0], 200);
    EXPECT_EQ(capture.m_heights[0], 200);

    // The content turns white: viewport 1 shows it, viewport 3 is gone, viewport 4 keeps
    // showing the captured red quad without drawing.
    g_quadColour = 0xFFFFFFFF;
    scene.drawn.clear();
    ASSERT_TRUE(scene.Render());
    EXPECT_EQ(scene.drawn, (std::vector<int>{1}));
    EXPECT_EQ(scene.seen, (std::vector<uint32_t>{0xFFFFFF, 0x000000, 0xFF0000, 0x00FFFF}));
}

} // namespace
