// One frame drawn through several viewports on a real device: a skin is blended on the processor
// once however many viewports draw it in the same pose, and what a viewport draws under a later
// viewport that clears its rectangle is masked off without changing the picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_fixture.h"
#include "ivekscene2.h"
#include "vekcamera.h"
#include "vekfile.h"
#include "vekframe.h"
#include "vekload.h"
#include "vekoverlaytext.h"
#include "veksprite.h"
#include "vekviewport.h"
#include "vekwriter.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

vekdoc::Vertex V(float x, float y, float z)
{
    vekdoc::Vertex v;
    v.position = {x, y, z};
    v.normal = {0.0f, 0.0f, -1.0f};
    return v;
}

// A root with a bone that stretches over ten frames, and a quad blended between them.
vekdoc::Document SkinnedQuad()
{
    vekdoc::Document d;
    d.materials.emplace_back();
    d.materials[0].name = "plain";
    vekdoc::Frame root;
    root.name = "root";
    d.frames.push_back(root);

    vekdoc::Frame body;
    body.name = "body";
    body.parent = 0;
    vekdoc::Mesh mesh;
    mesh.format = vekdoc::kPosition | vekdoc::kNormal;
    mesh.vertices = {V(-1, -1, 0), V(-1, 1, 0), V(1, -1, 0), V(1, 1, 0)};
    mesh.indices = {0, 1, 2, 2, 1, 3};
    mesh.groups = {{0, 2}};
    vekdoc::Skin skin;
    skin.bones = {0, 2};
    skin.vertices = {{{0, 1.0f}}, {{0, 0.5f}, {1, 0.5f}}, {{1, 1.0f}}, {{1, 1.0f}}};
    mesh.skin = skin;
    body.mesh = mesh;
    d.frames.push_back(body);

    vekdoc::Frame bone;
    bone.name = "bone";
    bone.parent = 0;
    bone.tracks.resize(1);
    bone.tracks[0].scale = {{0.0f, {1.0f, 1.0f, 1.0f}, {}}, {10.0f, {1.0f, 3.0f, 1.0f}, {}}};
    d.frames.push_back(bone);
    return d;
}

// Draws the file (hung apart in each viewport when asked) and a diagonal line in viewport 0;
// records the covered rectangles each mask was asked for and keeps the presented picture.
class PassScene : public ivekScene2
{
public:
    PassScene() : ivekScene2(1) { m_ready = 1; }

    bool Frame() override
    {
        if (vekCamera* camera = g_vekEngine->m_currentCamera)
            camera->Update(m_drawingViewport);
        if (m_drawingViewport == 0)
            vekQueueLine2D(0, 0, kWidth - 1, kHeight - 1, 1.0f, 1.0f, 0.0f, 1.0f);
        if (!file)
            return true;
        // Apart: each viewport hangs the file somewhere else.
        vekMatrix place;
        if (poseEachViewport)
            place.m[12] = 0.25f * static_cast<float>(m_drawingViewport);
        return file->GetRoot()->Update(&place);
    }
    bool MaskCoveredRects(const std::vector<const vekViewport*>& rects) override
    {
        std::string text;
        for (const vekViewport* v : rects)
            text += std::to_string(v->x) + "," + std::to_string(v->y) + " " + std::to_string(v->width) + "x" +
                    std::to_string(v->height) + ";";
        masks.push_back(std::to_string(m_drawingViewport) + ":" + text);
        return useMask && ivekScene2::MaskCoveredRects(rects);
    }
    bool Present() override
    {
        pixels.assign(static_cast<size_t>(kWidth) * kHeight, 0);
        return g_vekDevice->ReadBackBuffer(0, 0, kWidth, kHeight, pixels.data()) == d3d9::D3D_OK;
    }

    vekFile* file = nullptr;
    bool poseEachViewport = false;
    bool useMask = true;
    std::vector<std::string> masks;
    std::vector<uint32_t> pixels;
};

class ViewportPasses : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        if (HasFatalFailure())
            return;
        engine_->m_options.cpuSkinning = 1;
        for (vekViewport& v : engine_->m_viewports.m_viewports)
            v.active = 0;
        vekCameraParams p;
        p.eye = vekVec3(0, 0, -5);
        scene_.AddObject(p, 0);
    }
    void TearDown() override
    {
        if (scene_.file)
            scene_.file->Release(true);
        engine_->m_loader.UnloadAll();
        EngineFixture::TearDown();
    }

    // Viewport index at (x, y), w x h, drawn in the given order.
    void Place(int index, int x, int y, int w, int h, int order, bool clears = true)
    {
        vekViewport v;
        v.x = x;
        v.y = y;
        v.width = w;
        v.height = h;
        v.order = order;
        v.active = 1;
        v.noClear = clears ? 0 : 1;
        v.clearColour = 0xFF000000u | static_cast<uint32_t>(0x203040 * (index + 1));
        engine_->m_viewports.Set(index, v, true);
    }

    PassScene scene_;
};

TEST_F(ViewportPasses, ASkinIsBlendedOnceAFrameHoweverManyViewportsShowItsPose)
{
    std::string error;
    const std::string path = dir_.Path() + "/skinned.vek";
    ASSERT_TRUE(vekdoc::SaveBinary(SkinnedQuad(), path, &error)) << error;
    scene_.file = engine_->m_loader.LoadFile(path.c_str(), 0);
    ASSERT_NE(scene_.file, nullptr);
    ASSERT_NE(scene_.file->FindFrame("body"), nullptr);

    struct Case
    {
        int viewports;
        bool poseEachViewport;
        int skinsAFrame;
    };
    // Viewports that show another moment blend their own pose.
    const Case cases[] = {{1, false, 1}, {3, false, 1}, {6, false, 1}, {3, true, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.viewports) + (c.poseEachViewport ? " posed apart" : " one pose"));
        for (vekViewport& v : engine_->m_viewports.m_viewports)
            v.active = 0;
        for (int i = 0; i < c.viewports; i++)
            Place(i, 10 + 100 * i, 10, 90, 90, i + 1);
        engine_->m_viewports.m_viewports[0].advancesTime = 1;
        scene_.poseEachViewport = c.poseEachViewport;
        for (int frame = 0; frame < 2; frame++) {
            if (!c.poseEachViewport)
                scene_.file->PoseAtTime(2.0f + static_cast<float>(frame), false);
            ASSERT_TRUE(scene_.Render());
            EXPECT_EQ(engine_->m_renderer.m_stats.cpuSkins, c.skinsAFrame) << "frame " << frame;
        }
    }
}

TEST_F(ViewportPasses, DrawsUnderALaterClearedViewportAreMaskedAndThePictureStaysTheSame)
{
    Place(0, 0, 0, kWidth, kHeight, 1);
    Place(1, 100, 50, 200, 120, 2);
    Place(2, 400, 300, 100, 100, 3, false);
    Place(3, 20, 400, 60, 40, 4);
    engine_->m_viewports.m_viewports[3].active = 0;

    ASSERT_TRUE(scene_.Render());
    // Viewport 0 is kept out of the one later viewport that clears; the others have none after
    // them that clears.
    EXPECT_EQ(scene_.masks, std::vector<std::string>{"0:100,50 200x120;"});
    const std::vector<uint32_t> masked = scene_.pixels;

    scene_.useMask = false;
    ASSERT_TRUE(scene_.Render());
    ASSERT_EQ(scene_.pixels.size(), masked.size());
    EXPECT_TRUE(scene_.pixels == masked) << "the mask changed the picture";
    // The line shows outside the cleared viewport, not inside it.
    int inside = 0, outside = 0;
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++)
            if ((masked[static_cast<size_t>(y) * kWidth + x] & 0xFFFF00u) == 0xFFFF00u)
                (x >= 100 && x < 300 && y >= 50 && y < 170 ? inside : outside)++;
    EXPECT_EQ(inside, 0);
    EXPECT_GT(outside, 100);

    // A third frame with the mask again: the stencil left behind does not hide anything.
    scene_.useMask = true;
    ASSERT_TRUE(scene_.Render());
    EXPECT_TRUE(scene_.pixels == masked);
}

} // namespace
