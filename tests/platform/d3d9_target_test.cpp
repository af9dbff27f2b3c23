// Render targets: a texture level as the target of drawing, its viewport, its row order and the
// faces culled in it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "d3d9/d3d9.h"
#include "device_fixture.h"

namespace {

using namespace d3d9;

class TargetTest : public DeviceFixture
{
protected:
    TargetTest() : DeviceFixture(32, 32) {}

    void SetUp() override
    {
        DeviceFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(
            dev_->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture_, nullptr),
            D3D_OK);
        ASSERT_EQ(texture_->GetSurfaceLevel(0, &level_), D3D_OK);
        ASSERT_EQ(dev_->GetRenderTarget(0, &backBuffer_), D3D_OK);
        dev_->SetRenderState(D3DRS_LIGHTING, 0);
        dev_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    }

    void TearDown() override
    {
        if (backBuffer_)
            backBuffer_->Release();
        if (level_)
            level_->Release();
        if (texture_)
            texture_->Release();
        DeviceFixture::TearDown();
    }

    // The target texture's pixel as 0xRRGGBB, read back from the device.
    uint32_t TexturePixel(int x, int y)
    {
        D3DLOCKED_RECT locked;
        EXPECT_EQ(texture_->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        uint32_t p = 0;
        if (locked.pBits)
            p = static_cast<const uint32_t*>(locked.pBits)[y * (locked.Pitch / 4) + x];
        texture_->UnlockRect(0);
        return p & 0x00FFFFFF;
    }

    // A pre-transformed quad over pixels [x0, x1) x [y0, y1) of the current target.
    void Fill(float x0, float y0, float x1, float y1, D3DCOLOR colour)
    {
        struct V
        {
            float x, y, z, rhw;
            D3DCOLOR c;
        } quad[4] = {{x0 - 0.5f, y0 - 0.5f, 0, 1, colour},
                     {x1 - 0.5f, y0 - 0.5f, 0, 1, colour},
                     {x0 - 0.5f, y1 - 0.5f, 0, 1, colour},
                     {x1 - 0.5f, y1 - 0.5f, 0, 1, colour}};
        dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        ASSERT_EQ(dev_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE), D3D_OK);
        ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), D3D_OK);
    }

    Texture* texture_ = nullptr;
    Surface* level_ = nullptr;
    Surface* backBuffer_ = nullptr;
};

TEST_F(TargetTest, TargetTakesTheWholeViewportAndGivesItBack)
{
    ASSERT_EQ(dev_->SetRenderTarget(0, level_), D3D_OK);
    D3DVIEWPORT9 vp;
    dev_->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 16u);
    EXPECT_EQ(vp.Height, 16u);
    Surface* current = nullptr;
    ASSERT_EQ(dev_->GetRenderTarget(0, &current), D3D_OK);
    EXPECT_EQ(current, level_);
    current->Release();

    ASSERT_EQ(dev_->SetRenderTarget(0, backBuffer_), D3D_OK);
    dev_->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 32u);
    EXPECT_EQ(vp.Height, 32u);

    // Only level 0 of a render-target texture, and only target 0.
    Texture* plain = nullptr;
    ASSERT_EQ(dev_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &plain, nullptr), D3D_OK);
    Surface* plainLevel = nullptr;
    plain->GetSurfaceLevel(0, &plainLevel);
    EXPECT_EQ(dev_->SetRenderTarget(0, plainLevel), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev_->SetRenderTarget(1, level_), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev_->SetRenderTarget(0, nullptr), D3DERR_INVALIDCALL);
    plainLevel->Release();
    plain->Release();
}

TEST_F(TargetTest, PictureTopRowIsTheTexturesFirstRow)
{
    ASSERT_EQ(dev_->SetRenderTarget(0, level_), D3D_OK);
    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);
    Fill(0, 0, 16, 4, 0xFFFF0000);   // the top rows red
    Fill(12, 0, 16, 16, 0xFF00FF00); // the right columns green
    ASSERT_EQ(dev_->SetRenderTarget(0, backBuffer_), D3D_OK);

    EXPECT_EQ(TexturePixel(2, 1), 0xFF0000u);
    EXPECT_EQ(TexturePixel(2, 14), 0x0000FFu);
    EXPECT_EQ(TexturePixel(14, 14), 0x00FF00u);

    // Sampled like a loaded texture: v = 0 is the top row.
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    struct V
    {
        float x, y, z, rhw, u, v;
    } quad[4] = {
        {-0.5f, -0.5f, 0, 1, 0, 0}, {31.5f, -0.5f, 0, 1, 1, 0}, {-0.5f, 31.5f, 0, 1, 0, 1}, {31.5f, 31.5f, 0, 1, 1, 1}};
    ASSERT_EQ(dev_->SetTexture(0, texture_), D3D_OK);
    ASSERT_EQ(dev_->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1), D3D_OK);
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), D3D_OK);
    dev_->SetTexture(0, nullptr);
    EXPECT_EQ(Pixel(4, 2), 0xFF0000u);
    EXPECT_EQ(Pixel(4, 29), 0x0000FFu);
    EXPECT_EQ(Pixel(29, 29), 0x00FF00u);
}

TEST_F(TargetTest, ClearsAndViewportsKeepDirect3DsRows)
{
    ASSERT_EQ(dev_->SetRenderTarget(0, level_), D3D_OK);
    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
    // The lower-left quarter cleared red, the upper-right quarter filled green through its own
    // viewport.
    D3DVIEWPORT9 lowerLeft{0, 8, 8, 8, 0.0f, 1.0f}, upperRight{8, 0, 8, 8, 0.0f, 1.0f};
    ASSERT_EQ(dev_->SetViewport(&lowerLeft), D3D_OK);
    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
    ASSERT_EQ(dev_->SetViewport(&upperRight), D3D_OK);
    Fill(8, 0, 16, 8, 0xFF00FF00);
    ASSERT_EQ(dev_->SetRenderTarget(0, backBuffer_), D3D_OK);

    EXPECT_EQ(TexturePixel(3, 12), 0xFF0000u);
    EXPECT_EQ(TexturePixel(12, 3), 0x00FF00u);
    EXPECT_EQ(TexturePixel(3, 3), 0x000000u);
    EXPECT_EQ(TexturePixel(12, 12), 0x000000u);
}

TEST_F(TargetTest, TheSameFacesAreCulledOnTheBackBufferAndInATexture)
{
    // A triangle in clip space, its corners clockwise or counter-clockwise on screen.
    struct V
    {
        float x, y, z;
        D3DCOLOR c;
    };
    const V clockwise[3] = {
        {-0.8f, -0.8f, 0.5f, 0xFFFFFFFF}, {-0.8f, 0.8f, 0.5f, 0xFFFFFFFF}, {0.8f, 0.8f, 0.5f, 0xFFFFFFFF}};
    const V counterClockwise[3] = {clockwise[0], clockwise[2], clockwise[1]};
    struct Case
    {
        bool texture;
        bool clockwiseCorners;
        D3DCULL cull;
        bool drawn;
    } cases[] = {
        {false, true, D3DCULL_CCW, true}, {false, false, D3DCULL_CCW, false}, {false, true, D3DCULL_CW, false},
        {false, false, D3DCULL_CW, true}, {true, true, D3DCULL_CCW, true},    {true, false, D3DCULL_CCW, false},
        {true, true, D3DCULL_CW, false},  {true, false, D3DCULL_CW, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "texture " << c.texture << " clockwise " << c.clockwiseCorners << " cull "
                                        << c.cull);
        ASSERT_EQ(dev_->SetRenderTarget(0, c.texture ? level_ : backBuffer_), D3D_OK);
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        dev_->SetRenderState(D3DRS_CULLMODE, c.cull);
        dev_->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        ASSERT_EQ(
            dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, c.clockwiseCorners ? clockwise : counterClockwise, sizeof(V)),
            D3D_OK);
        ASSERT_EQ(dev_->SetRenderTarget(0, backBuffer_), D3D_OK);
        // The triangle covers the upper-left half of the picture.
        const uint32_t p = c.texture ? TexturePixel(4, 6) : Pixel(8, 12);
        EXPECT_EQ(p, c.drawn ? 0xFFFFFFu : 0x000000u);
        if (c.texture && c.drawn) {
            EXPECT_EQ(TexturePixel(12, 10), 0x000000u); // and not the lower-right half
        }
    }
}

} // namespace

// A red top row, a green bottom row and a blue pixel on the right of the second row, read as
// packed blue-green-red rows in both orders from the back buffer and from a texture target, and
// the back buffer still read the same way while a texture is the target.
TEST_F(TargetTest, RowsAreReadAsBgrInTheOrderAskedFor)
{
    struct Target
    {
        const char* name;
        Surface* surface;
        int size;
    };
    for (const Target t : {Target{"back buffer", backBuffer_, 32}, Target{"texture", level_, 16}}) {
        SCOPED_TRACE(t.name);
        ASSERT_EQ(dev_->SetRenderTarget(0, t.surface), D3D_OK);
        ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
        const float s = static_cast<float>(t.size);
        Fill(0, 0, s, 1, 0xFFFF0000);
        Fill(0, s - 1, s, s, 0xFF00FF00);
        Fill(s - 1, 1, s, 2, 0xFF0000FF);
        // Rows 1 to 3 of the four right columns: the blue pixel ends the first of them.
        const int x = t.size - 4, y = 1, w = 4, h = 3;
        std::vector<uint8_t> top(w * h * 3), bottom(w * h * 3);
        ASSERT_EQ(dev_->ReadTargetBgr(x, y, w, h, Device::RowOrder::kTopFirst, top.data()), D3D_OK);
        ASSERT_EQ(dev_->ReadTargetBgr(x, y, w, h, Device::RowOrder::kBottomFirst, bottom.data()), D3D_OK);
        const uint8_t blue[3] = {255, 0, 0}, black[3] = {0, 0, 0};
        // Top first: row 0 is the target's row 1 with the blue pixel at its right end.
        EXPECT_EQ(memcmp(&top[3 * 3], blue, 3), 0);
        EXPECT_EQ(memcmp(&top[0], black, 3), 0);
        // Bottom first: the same row is the last one.
        EXPECT_EQ(memcmp(&bottom[(2 * w + 3) * 3], blue, 3), 0);
        for (int r = 0; r < h; r++)
            EXPECT_EQ(memcmp(&top[r * w * 3], &bottom[(h - 1 - r) * w * 3], w * 3), 0) << "row " << r;
        EXPECT_EQ(dev_->ReadTargetBgr(x, y, w, t.size, Device::RowOrder::kTopFirst, top.data()), D3DERR_INVALIDCALL);
    }
    // The back buffer's red top row while the texture is still the target.
    uint32_t p = 0;
    ASSERT_EQ(dev_->ReadBackBuffer(5, 0, 1, 1, &p), D3D_OK);
    EXPECT_EQ(p & 0xFFFFFF, 0xFF0000u);
    ASSERT_EQ(dev_->ReadBackBuffer(5, 31, 1, 1, &p), D3D_OK);
    EXPECT_EQ(p & 0xFFFFFF, 0x00FF00u);
    ASSERT_EQ(dev_->SetRenderTarget(0, backBuffer_), D3D_OK);
}

// A texture target read while another is current gives the rows it gave while it was current,
// in both orders, and the current target's draws are left as they are; the current target
// itself is refused.
TEST_F(TargetTest, ATargetThatIsNotCurrentIsReadWhole)
{
    ASSERT_EQ(dev_->SetRenderTarget(0, level_), D3D_OK);
    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
    Fill(0, 0, 16, 1, 0xFFFF0000);
    Fill(15, 1, 16, 2, 0xFF0000FF);
    Fill(0, 15, 16, 16, 0xFF00FF00);
    constexpr int kBytes = 16 * 16 * 3;
    std::vector<uint8_t> current[2] = {std::vector<uint8_t>(kBytes), std::vector<uint8_t>(kBytes)};
    const Device::RowOrder orders[2] = {Device::RowOrder::kTopFirst, Device::RowOrder::kBottomFirst};
    std::vector<uint8_t> unused(kBytes);
    EXPECT_EQ(dev_->ReadSurfaceBgr(level_, orders[0], unused.data()), D3DERR_INVALIDCALL);
    for (int i = 0; i < 2; i++)
        ASSERT_EQ(dev_->ReadTargetBgr(0, 0, 16, 16, orders[i], current[i].data()), D3D_OK);

    ASSERT_EQ(dev_->SetRenderTarget(0, backBuffer_), D3D_OK);
    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
    Fill(0, 0, 32, 32, 0xFFFFFFFF);
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(i == 0 ? "top first" : "bottom first");
        std::vector<uint8_t> apart(kBytes);
        ASSERT_EQ(dev_->ReadSurfaceBgr(level_, orders[i], apart.data()), D3D_OK);
        EXPECT_EQ(apart, current[i]);
    }
    const uint8_t red[3] = {0, 0, 255};
    EXPECT_EQ(memcmp(&current[0][0], red, 3), 0);
    EXPECT_EQ(memcmp(&current[1][15 * 16 * 3], red, 3), 0);
    uint32_t p = 0;
    ASSERT_EQ(dev_->ReadBackBuffer(20, 20, 1, 1, &p), D3D_OK);
    EXPECT_EQ(p & 0xFFFFFF, 0xFFFFFFu);
}
