// Billboards and particle systems drawn on a real device and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine_device_fixture.h"
#include "iveklowlevel.h"
#include "ivekmater.h"
#include "ivekvertx2.h"
#include "vekcamera.h"
#include "vekindex.h"
#include "vekmesh.h"
#include "vekparticle.h"

namespace {

using namespace d3d9;

constexpr int kSize = 64;

class ParticleDrawTest : public EngineDeviceFixture
{
protected:
    ParticleDrawTest() : EngineDeviceFixture(kSize, kSize) {}

    void SetUp() override
    {
        EngineDeviceFixture::SetUp();
        if (HasFatalFailure())
            return;
        vekViewport whole;
        whole.width = whole.height = kSize;
        whole.active = 1;
        engine_->m_viewports.Set(0, whole, true);
        engine_->m_timer.m_frameStep = 1.0f / 30.0f;
    }

    void TearDown() override
    {
        engine_->m_currentCamera = nullptr;
        ForgetDrawCaches();
        EngineDeviceFixture::TearDown();
    }

    // The camera at eye looking at target becomes the engine's and the device's.
    void Look(const vekVec3& eye, const vekVec3& target)
    {
        vekCameraParams p;
        p.eye = eye;
        p.target = target;
        camera_.Activate(&p);
        SetViewProjection(camera_.m_composedView, camera_.m_projection);
        engine_->m_renderer.Reset(&camera_);
    }

    void Clear() { dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0); }

    std::vector<uint32_t> Picture()
    {
        std::vector<uint32_t> p;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                p.push_back(Pixel(x, y));
        return p;
    }

    vekCamera camera_;
};

// A red quad of side 1 in the xy plane, drawn only from its front.
ivekMesh* RedSquare()
{
    struct Vertex
    {
        float x, y, z;
        D3DCOLOR colour;
    };
    const Vertex v[4] = {{-0.5f, 0.5f, 0, 0xFFFF0000},
                         {0.5f, 0.5f, 0, 0xFFFF0000},
                         {-0.5f, -0.5f, 0, 0xFFFF0000},
                         {0.5f, -0.5f, 0, 0xFFFF0000}};
    const uint32_t format = VEK_VF_POSITION | VEK_VF_COLOR;
    auto* a = new ivekVertexBuffer2;
    a->Create(format, 4, v, format, 4);
    auto* b = new ivekIndexBuffer;
    const uint32_t indices[6] = {0, 1, 2, 2, 1, 3};
    b->SetIndices(6, indices);
    ivekMesh* m = vekNewMesh();
    m->SetVertexBuffer(a);
    m->SetIndexBuffer(b);
    m->SetMaterial(new ivekMaterial, false);
    return m;
}

TEST_F(ParticleDrawTest, BillboardsFaceTheCameraFromEveryDirection)
{
    vekBillboard board;
    board.SetMesh(RedSquare());
    board.m_enabled = 1;
    board.m_width = board.m_height = 2.0f;
    // Each eye 10 units away: the square of side 2 spans about 24 pixels.
    const vekVec3 eyes[] = {{0, 0, -10}, {10, 0, 0}, {0, 6, 8}, {-6, 0, 8}};
    for (const vekVec3& eye : eyes) {
        SCOPED_TRACE(testing::Message() << eye.x << "," << eye.y << "," << eye.z);
        Look(eye, vekVec3());
        Clear();
        ASSERT_TRUE(board.Update());
        ASSERT_TRUE(engine_->m_renderer.RenderFrame());
        for (int d : {0, 9, -9}) {
            EXPECT_EQ(Pixel(32 + d, 32), 0xFF0000u) << d;
            EXPECT_EQ(Pixel(32, 32 + d), 0xFF0000u) << d;
        }
        for (int d : {15, -16}) {
            EXPECT_EQ(Pixel(32 + d, 32), 0u) << d;
            EXPECT_EQ(Pixel(32, 32 + d), 0u) << d;
        }
    }
}

TEST_F(ParticleDrawTest, ABillboardKeepsItsScreenShapeWhenTheCameraTurnsAfterTheView)
{
    vekBillboard board;
    board.SetMesh(RedSquare());
    board.m_enabled = 1;
    board.m_width = 4.0f; // wide and low
    board.m_height = 1.0f;
    vekCameraParams p;
    p.eye = vekVec3(0, 0, -10);
    camera_.Activate(&p);
    // A quarter turn about the view axis after the view would stand a plain quad upright.
    vekMatrixPair* post = camera_.GetPostViewTransform(true);
    post->second.m[0] = 0;
    post->second.m[1] = 1;
    post->second.m[4] = -1;
    post->second.m[5] = 0;
    camera_.Update(0);
    SetViewProjection(camera_.m_composedView, camera_.m_projection);
    engine_->m_renderer.Reset(&camera_);
    Clear();
    ASSERT_TRUE(board.Update());
    ASSERT_TRUE(engine_->m_renderer.RenderFrame());
    EXPECT_EQ(Pixel(32 - 18, 32), 0xFF0000u);
    EXPECT_EQ(Pixel(32, 32 - 18), 0u);
}

// A rising fountain of white particles that fade to black over their life.
class Fountain
{
public:
    Fountain()
    {
        system_.m_settings = {60, 30.0f, 1.0f};
        system_.m_speed = 2.0f;
        system_.m_axisSpread = 2.0f;
        system_.m_coneSpread = 0.1f;
        system_.m_coneRadius = 1.0f;
        vekParticleParams& t = system_.m_template;
        t.birthSize = t.deathSize = 0.3f;
        t.birthColour = vekColour(1, 1, 1, 1);
        t.deathColour = vekColour(0, 0, 0, 1);
    }

    // Steps to the frame (30 a second) and queues the quads.
    bool StepTo(int frame)
    {
        for (; frame_ < frame; ++frame_)
            system_.Step(static_cast<float>(frame_ + 1) / 30.0f);
        return system_.Render();
    }

    vekParticleSystem system_;
    int frame_ = 0;
};

int Brightness(uint32_t p) { return static_cast<int>(std::max({(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF})); }

TEST_F(ParticleDrawTest, FountainParticlesAppearRiseAndFadeTheSameFromTheSameSeed)
{
    Look(vekVec3(0, 0, -10), vekVec3());
    auto film = [&](uint32_t seed) {
        vekSeedRandom(seed);
        Fountain f;
        std::vector<std::vector<uint32_t>> pictures;
        for (int frame : {10, 20, 40}) {
            Clear();
            EXPECT_TRUE(f.StepTo(frame));
            EXPECT_TRUE(engine_->m_renderer.RenderFrame());
            pictures.push_back(Picture());
        }
        return pictures;
    };
    const auto first = film(7);
    EXPECT_EQ(film(7), first);
    EXPECT_NE(film(8), first);

    // The highest lit row climbs from frame to frame until the oldest particles die.
    auto topRow = [](const std::vector<uint32_t>& p) {
        for (int i = 0; i < kSize * kSize; ++i)
            if (Brightness(p[static_cast<size_t>(i)]) > 0x10)
                return i / kSize;
        return kSize;
    };
    const int top10 = topRow(first[0]), top20 = topRow(first[1]);
    EXPECT_LT(top10, kSize) << "nothing appeared";
    EXPECT_LT(top20, top10);
    // The emitter sits at the middle of the picture: nothing below it.
    for (int y = 36; y < kSize; ++y)
        EXPECT_LT(Brightness(first[2][static_cast<size_t>(y * kSize + 32)]), 0x10) << y;

    // After a second the column is full: young particles at the bottom are bright, the old ones
    // at the top have faded.
    auto brightestInRows = [](const std::vector<uint32_t>& p, int y0, int y1) {
        int best = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = 0; x < kSize; ++x)
                best = std::max(best, Brightness(p[static_cast<size_t>(y * kSize + x)]));
        return best;
    };
    const int topOfColumn = topRow(first[2]);
    ASSERT_LT(topOfColumn, 28);
    EXPECT_GT(brightestInRows(first[2], 29, 33), 0xC0);
    EXPECT_LT(brightestInRows(first[2], topOfColumn, topOfColumn + 2), 0x60);
}

} // namespace
