// A scene drawing a frame tree through the renderer into several viewports, each through its
// own camera.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine_fixture.h"
#include "ivekmater.h"
#include "ivekscene2.h"
#include "ivekvertx2.h"
#include "vekcamera.h"
#include "vekframe.h"
#include "vekindex.h"
#include "vekmesh.h"
#include "vekrend.h"

namespace {

using namespace d3d9;

// A screen whose content is a frame holding a red square of side 2 at the origin; the pixels
// at the probes are kept before each present.
class FrameScene : public ivekScene2
{
public:
    explicit FrameScene(vekFrame* root) : ivekScene2(3), root_(root)
    {
        vekCameraParams toward;
        toward.eye = vekVec3(0, 0, -5);
        AddObject(toward, 1);
        vekCameraParams away;
        away.eye = vekVec3(0, 0, -5);
        away.target = vekVec3(0, 0, -10);
        AddObject(away, 2);
        vekCameraParams aside;
        aside.eye = vekVec3(-1.5f, 0, -5); // sees the square right of its middle
        aside.target = vekVec3(-1.5f, 0, 0);
        AddObject(aside, 0);
        m_ready = 1;
    }
    bool Frame() override
    {
        if (vekCamera* camera = g_vekEngine->m_currentCamera)
            camera->Update(m_drawingViewport);
        return root_->Update(&g_vekIdentityMatrix);
    }
    bool Present() override
    {
        seen.clear();
        for (const auto& [x, y] : probes)
            seen.push_back(EngineFixture::Pixel(x, y));
        return true;
    }

    vekFrame* root_;
    std::vector<std::pair<int, int>> probes;
    std::vector<uint32_t> seen;
};

class RendererViewportTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        if (HasFatalFailure())
            return;
        for (vekViewport& v : engine_->m_viewports.m_viewports)
            v.active = 0;
        struct V
        {
            float x, y, z;
            D3DCOLOR c;
        } square[4] = {{-1, 1, 0, 0xFFFF0000}, {1, 1, 0, 0xFFFF0000}, {-1, -1, 0, 0xFFFF0000}, {1, -1, 0, 0xFFFF0000}};
        const uint32_t format = VEK_VF_POSITION | VEK_VF_COLOR;
        auto* a = new ivekVertexBuffer2;
        a->Create(format, 4, square, format, 4);
        auto* b = new ivekIndexBuffer;
        const uint32_t indices[6] = {0, 1, 2, 2, 1, 3};
        b->SetIndices(6, indices);
        ivekMesh* mesh = vekNewMesh();
        mesh->SetVertexBuffer(a);
        mesh->SetIndexBuffer(b);
        mesh->SetMaterial(new ivekMaterial, false);
        root_ = vekNewFrameArray(1);
        root_->AddMesh(mesh);
    }

    void TearDown() override
    {
        if (root_)
            root_->Release(true);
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

    vekFrame* root_ = nullptr;
};

TEST_F(RendererViewportTest, EachViewportDrawsTheTreeThroughItsOwnCamera)
{
    FrameScene scene(root_);
    Place(1, 0, 0, 1, 0xFF00FF00);   // looks at the square
    Place(2, 300, 0, 2, 0xFF0000FF); // looks away
    Place(3, 0, 220, 0, 0xFFFFFF00); // looks at it from the left
    scene.probes = {{100, 100}, {2, 2}, {400, 100}, {250, 100}, {100, 320}, {160, 320}, {60, 320}};
    ASSERT_TRUE(scene.Render());
    const std::vector<uint32_t> expected = {
        0xFF0000, // the square in the middle of viewport 1
        0x00FF00, // viewport 1's clear colour around it
        0x0000FF, // viewport 2 sees nothing but its clear colour
        0x000000, // between the viewports the back buffer was cleared black first
        0xFFFF00, // viewport 3's middle lies left of the square
        0xFF0000, // right of its middle: the square
        0xFFFF00, // left of its middle: the clear colour
    };
    EXPECT_EQ(scene.seen, expected);
    for (int32_t list = 1; list <= VEK_CLASS_COUNT; ++list)
        EXPECT_EQ(engine_->m_renderer.List(list).m_count, 0) << list;
    EXPECT_TRUE(reporter_.lines.empty()) << reporter_.lines.front();

    // A second frame draws the same again from the lists' kept arrays.
    ASSERT_TRUE(scene.Render());
    EXPECT_EQ(scene.seen, expected);
}

} // namespace
