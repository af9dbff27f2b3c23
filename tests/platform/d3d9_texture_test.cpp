/*
 * Exercises the d3d9 texture layer against a real device from DeviceFixture. It covers format
 * pitch arithmetic, uncompressed and block-compressed layouts drawn and read back pixel by pixel,
 * mip levels and lock rules, render-target readback, sampler defaults and filtering per stage, and
 * object lifetime when textures or the device are released. Most tests fill a texture through
 * LockRect and UnlockRect, draw it with DrawTexture over the top-left pixels, then compare Pixel
 * results, which drop alpha. SetUp clears to opaque black first, so any pixel a draw misses reads
 * as 0.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "d3d9/d3d9.h"
#include "device_fixture.h"

namespace {

using namespace d3d9;

// Block formats count whole 4 x 4 blocks of 8 bytes (DXT1) or 16 bytes (DXT3, DXT5), rounded up. A
// 5 x 5 DXT1 level is 2 blocks across, so 16 bytes per block row, with 2 block rows. An 8 x 9 DXT5
// level gives 2 x 16 = 32 bytes and ceil(9 / 4) = 3 rows, and even 1 x 1 takes a full block.
// Uncompressed pitch is width times texel size with no padding, and an unknown format yields 0 for
// both.
TEST(TextureFormats, PitchAndRowsOfALevel)
{
    struct Case
    {
        D3DFORMAT format;
        UINT width, height, pitch, rows;
    } cases[] = {
        {D3DFMT_A8R8G8B8, 3, 2, 12, 2},   {D3DFMT_R8G8B8, 3, 2, 9, 2}, {D3DFMT_R5G6B5, 5, 1, 10, 1},
        {D3DFMT_A8, 7, 3, 7, 3},          {D3DFMT_DXT1, 1, 1, 8, 1},   {D3DFMT_DXT1, 5, 5, 16, 2},
        {D3DFMT_DXT1, 256, 256, 512, 64}, {D3DFMT_DXT3, 2, 2, 16, 1},  {D3DFMT_DXT5, 8, 9, 32, 3},
        {D3DFMT_UNKNOWN, 4, 4, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatPitch(c.format, c.width), c.pitch) << c.format << " " << c.width;
        EXPECT_EQ(FormatRows(c.format, c.height), c.rows) << c.format << " " << c.height;
    }
}

class TextureTest : public DeviceFixture
{
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        // Opaque black reads back as 0 once Pixel masks alpha, and depth goes to the far value
        // 1.0, behind the quads' z of 0.5.
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    }

    // Draws the texture over pixels 0..w-1 by 0..h-1 with pre-transformed vertices.
    void DrawTexture(BaseTexture* texture, float w, float h)
    {
        // Corners sit half a pixel up and left, the D3D9 pixel-centre convention, so texel centres
        // land on pixel centres. With u and v running 0 to 1, a w-texel-wide texture drawn w
        // pixels wide maps one texel per pixel.
        struct V
        {
            float x, y, z, rhw, u, v;
        } quad[4] = {{-0.5f, -0.5f, 0.5f, 1, 0, 0},
                     {w - 0.5f, -0.5f, 0.5f, 1, 1, 0},
                     {-0.5f, h - 0.5f, 0.5f, 1, 0, 1},
                     {w - 0.5f, h - 0.5f, 0.5f, 1, 1, 1}};
        // An ASSERT failing here returns from DrawTexture only; the calling test carries on, and
        // its pixel checks then report failures too.
        ASSERT_EQ(dev_->SetTexture(0, texture), D3D_OK);
        ASSERT_EQ(dev_->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1), D3D_OK);
        ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), D3D_OK);
    }
};

using Writer = std::function<void(uint8_t* p, uint32_t r, uint32_t g, uint32_t b)>;

// Stores the 16-bit texel low byte first, little-endian.
void Put16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Writers keep the top bits of each 8-bit channel, e.g. red 0xFF in R5G6B5 is (0xFF >> 3) << 11 =
// 0xF800. Only 0x00 and 0xFF channels are written, so the expected back-buffer colours are exact,
// and formats with alpha set it opaque.
TEST_F(TextureTest, UncompressedLayoutsDrawAsWritten)
{
    struct Case
    {
        D3DFORMAT format;
        int bytes;
        Writer write;
    } cases[] = {
        {D3DFMT_A8R8G8B8, 4,
         [](uint8_t* p, uint32_t r, uint32_t g, uint32_t b) { p[0] = b, p[1] = g, p[2] = r, p[3] = 0xFF; }},
        {D3DFMT_X8R8G8B8, 4,
         [](uint8_t* p, uint32_t r, uint32_t g, uint32_t b) { p[0] = b, p[1] = g, p[2] = r, p[3] = 0; }},
        {D3DFMT_R8G8B8, 3, [](uint8_t* p, uint32_t r, uint32_t g, uint32_t b) { p[0] = b, p[1] = g, p[2] = r; }},
        {D3DFMT_R5G6B5, 2,
         [](uint8_t* p, uint32_t r, uint32_t g, uint32_t b) {
             Put16(p, ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
         }},
        {D3DFMT_X1R5G5B5, 2,
         [](uint8_t* p, uint32_t r, uint32_t g, uint32_t b) {
             Put16(p, ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
         }},
        {D3DFMT_A1R5G5B5, 2,
         [](uint8_t* p, uint32_t r, uint32_t g, uint32_t b) {
             Put16(p, 0x8000 | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
         }},
        {D3DFMT_A4R4G4B4, 2,
         [](uint8_t* p, uint32_t r, uint32_t g, uint32_t b) {
             Put16(p, 0xF000 | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4));
         }},
    };
    // Red, green, blue and white texels, one row each of a 3 x 4 texture, third column black.
    const uint32_t colours[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    for (const Case& c : cases) {
        Texture* t = nullptr;
        ASSERT_EQ(dev_->CreateTexture(3, 4, 1, 0, c.format, D3DPOOL_MANAGED, &t, nullptr), D3D_OK) << c.format;
        D3DLOCKED_RECT lr;
        ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
        // The pitch must be tight, width times texel size, e.g. 9 for the 3-column R8G8B8 texture.
        // The writes below still step rows by lr.Pitch.
        EXPECT_EQ(lr.Pitch, 3 * c.bytes) << c.format;
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 3; x++) {
                const uint32_t col = x < 2 ? colours[y] : 0;
                // Each texel starts at row * Pitch + column * texel size, and the colour is split
                // into 0..255 channels for the writer.
                c.write(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * c.bytes, col >> 16, (col >> 8) & 0xFF,
                        col & 0xFF);
            }
        ASSERT_EQ(t->UnlockRect(0), D3D_OK);
        DrawTexture(t, 3, 4);
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 3; x++)
                EXPECT_EQ(Pixel(x, y), x < 2 ? colours[y] : 0u) << "format " << c.format << " at " << x << "," << y;
        t->Release();
    }
}

TEST_F(TextureTest, CompressedBlocksDrawAsWritten)
{
    // One 4 x 4 block: colour 0 red, colour 1 blue; the left half index 0, the right half 1.
    const uint8_t colourBlock[8] = {0x00, 0xF8, 0x1F, 0x00, 0x50, 0x50, 0x50, 0x50};
    const uint8_t dxt3Alpha[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const uint8_t dxt5Alpha[8] = {0xFF, 0x00, 0, 0, 0, 0, 0, 0};
    struct Case
    {
        D3DFORMAT format;
        const uint8_t* alpha;
    } cases[] = {{D3DFMT_DXT1, nullptr},
                 {D3DFMT_DXT2, dxt3Alpha},
                 {D3DFMT_DXT3, dxt3Alpha},
                 {D3DFMT_DXT4, dxt5Alpha},
                 {D3DFMT_DXT5, dxt5Alpha}};
    for (const Case& c : cases) {
        Texture* t = nullptr;
        // Levels 0 asks for the full chain: 4 x 4, 2 x 2 and 1 x 1, hence 3 levels. DXT1 has only
        // the 8-byte colour block, while the other formats add an 8-byte alpha block, making a
        // block row 16 bytes.
        ASSERT_EQ(dev_->CreateTexture(4, 4, 0, 0, c.format, D3DPOOL_MANAGED, &t, nullptr), D3D_OK) << c.format;
        EXPECT_EQ(t->GetLevelCount(), 3u);
        D3DLOCKED_RECT lr;
        ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
        EXPECT_EQ(lr.Pitch, c.alpha ? 16 : 8);
        auto* p = static_cast<uint8_t*>(lr.pBits);
        // The alpha block comes first in each 16-byte block, so the colour block is written 8
        // bytes in.
        if (c.alpha) {
            std::memcpy(p, c.alpha, 8);
            p += 8;
        }
        std::memcpy(p, colourBlock, 8);
        ASSERT_EQ(t->UnlockRect(0), D3D_OK);
        // The 1 x 1 level still takes a whole block.
        ASSERT_EQ(t->LockRect(2, &lr, nullptr, 0), D3D_OK);
        EXPECT_EQ(lr.Pitch, c.alpha ? 16 : 8);
        ASSERT_EQ(t->UnlockRect(2), D3D_OK);
        // The sampler default MIPFILTER is none, as the sampler test checks, so only level 0 is
        // sampled and the unwritten smaller levels never show.
        DrawTexture(t, 4, 4);
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 4; x++)
                EXPECT_EQ(Pixel(x, y), x < 2 ? 0xFF0000u : 0x0000FFu) << "format " << c.format << " " << x << "," << y;
        t->Release();
    }
}

// An 8 x 4 chain is 8 x 4, 4 x 2, 2 x 1 and 1 x 1: four levels, the last 1 x 1, which makes index
// 4 out of range for GetLevelDesc and LockRect.
TEST_F(TextureTest, LevelsAndLockRules)
{
    Texture* t = nullptr;
    ASSERT_EQ(dev_->CreateTexture(8, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    ASSERT_EQ(t->GetLevelCount(), 4u);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(t->GetLevelDesc(3, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 1u);
    EXPECT_EQ(desc.Height, 1u);
    EXPECT_EQ(t->GetLevelDesc(4, &desc), D3DERR_INVALIDCALL);
    D3DLOCKED_RECT lr, again;
    // A level that is not locked cannot be unlocked, and a locked level cannot be locked again
    // until it is unlocked.
    EXPECT_EQ(t->UnlockRect(1), D3DERR_INVALIDCALL);
    ASSERT_EQ(t->LockRect(1, &lr, nullptr, 0), D3D_OK);
    EXPECT_EQ(t->LockRect(1, &again, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(t->UnlockRect(1), D3D_OK);
    // Level 1 is 4 x 2 with 16-byte rows. inside starts at column 1 of row 1, so its pointer lies
    // 1 * 16 + 1 * 4 = 20 bytes past the whole-level lock. outside reaches column 5, beyond the
    // level's width of 4.
    const RECT inside{1, 1, 3, 2}, outside{0, 0, 5, 1};
    ASSERT_EQ(t->LockRect(1, &again, &inside, 0), D3D_OK);
    // The comparison relies on the level's memory staying at one address across the two locks.
    EXPECT_EQ(static_cast<uint8_t*>(again.pBits) - static_cast<uint8_t*>(lr.pBits), 16 + 4);
    t->UnlockRect(1);
    EXPECT_EQ(t->LockRect(1, &again, &outside, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(t->LockRect(4, &again, nullptr, 0), D3DERR_INVALIDCALL);
    t->Release();

    Texture* none = nullptr;
    // All three creates fail: an unsupported format, a zero width, and a render target in the
    // managed pool. The out pointer stays null throughout.
    EXPECT_EQ(dev_->CreateTexture(4, 4, 1, 0, D3DFMT_V8U8, D3DPOOL_MANAGED, &none, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev_->CreateTexture(0, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &none, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev_->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &none, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(none, nullptr);
}

TEST_F(TextureTest, RenderTargetsReadBackWhatTheyHold)
{
    Texture* t = nullptr;
    // A render target is accepted in D3DPOOL_DEFAULT, where the managed pool was refused above,
    // and the test expects a non-zero Framebuffer() for it.
    ASSERT_EQ(dev_->CreateTexture(4, 2, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t, nullptr),
              D3D_OK);
    EXPECT_NE(t->Framebuffer(), 0u);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // 4 x 2 texels are 8 uint32 values, 32 bytes. Texel i becomes 0xFF000000 | 0x111111 * i, so
    // texel 7 is 0xFF777777.
    for (int i = 0; i < 8; i++)
        static_cast<uint32_t*>(lr.pBits)[i] = 0xFF000000u | (0x111111u * i);
    ASSERT_EQ(t->UnlockRect(0), D3D_OK);
    // The next lock reads the texture's pixels back from the device.
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, D3DLOCK_DISCARD), D3D_OK);
    std::memset(lr.pBits, 0, 32);
    ASSERT_EQ(t->UnlockRect(0), D3D_OK);
    // Reading zeros after the discard lock shows its writes replaced the pattern written before.
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<uint32_t*>(lr.pBits)[0], 0u);
    t->UnlockRect(0);

    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (int i = 0; i < 8; i++)
        static_cast<uint32_t*>(lr.pBits)[i] = 0xFF000000u | (0x111111u * i);
    t->UnlockRect(0);
    // The pattern is copied out through a separate read-only lock, so the check compares what that
    // lock returns, not the memory just written.
    std::vector<uint32_t> copy(8, 0);
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::memcpy(copy.data(), lr.pBits, 32);
    t->UnlockRect(0);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(copy[i], 0xFF000000u | (0x111111u * i)) << i;

    Surface* level = nullptr;
    ASSERT_EQ(t->GetSurfaceLevel(0, &level), D3D_OK);
    EXPECT_EQ(level->Container(), t);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(level->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Width, 4u);
    EXPECT_EQ(desc.Usage, D3DUSAGE_RENDERTARGET);
    t->Release(); // the surface keeps the texture alive
    // The level surface still reaches texel 7 after the texture's own reference is gone.
    ASSERT_EQ(level->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<uint32_t*>(lr.pBits)[7], 0xFF777777u);
    level->UnlockRect();
    level->Release();
}

TEST_F(TextureTest, PointFilteringUntilASamplerStateSaysOtherwise)
{
    struct Default
    {
        D3DSAMPLERSTATETYPE type;
        DWORD value;
    } defaults[] = {{D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP},
                    {D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP},
                    {D3DSAMP_MAGFILTER, D3DTEXF_POINT},
                    {D3DSAMP_MINFILTER, D3DTEXF_POINT},
                    {D3DSAMP_MIPFILTER, D3DTEXF_NONE},
                    {D3DSAMP_MIPMAPLODBIAS, 0},
                    {D3DSAMP_MAXANISOTROPY, 1}};
    // Stage 3 is never set in this test, so it must report defaults. v starts at 99, so a call
    // that writes nothing fails the check.
    for (const Default& d : defaults) {
        DWORD v = 99;
        ASSERT_EQ(dev_->GetSamplerState(3, d.type, &v), D3D_OK);
        EXPECT_EQ(v, d.value) << d.type;
    }

    Texture* t = BlackWhiteTexture();
    ASSERT_NE(t, nullptr);
    // Point filtering stretches the 2-texel texture over 8 pixels, 4 pixels per texel: black on
    // 0..3, white on 4..7.
    DrawTexture(t, 8, 1);
    for (int x = 0; x < 8; x++)
        EXPECT_EQ(Pixel(x, 0), x < 4 ? 0u : 0xFFFFFFu) << x;

    // With linear and clamp, pixel 3's centre maps to u = 3.5 / 8 = 0.4375, or texel position
    // 0.4375 * 2 - 0.5 = 0.375, about 37% white. Pixels 0 and 7 fall at -0.375 and 1.375, which
    // clamp to a single texel; under the default wrap they would blend with the opposite texel.
    ASSERT_EQ(dev_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR), D3D_OK);
    ASSERT_EQ(dev_->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP), D3D_OK);
    DrawTexture(t, 8, 1);
    EXPECT_EQ(Pixel(0, 0), 0u);
    EXPECT_EQ(Pixel(7, 0), 0xFFFFFFu);
    const uint32_t middle = Pixel(3, 0) & 0xFF;
    EXPECT_GT(middle, 0x20u);
    EXPECT_LT(middle, 0xE0u);
    // Valid stages are 0..kSamplerCount-1, so the first index past them is refused.
    EXPECT_EQ(dev_->SetSamplerState(kSamplerCount, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR), D3DERR_INVALIDCALL);
    t->Release();
}

TEST_F(TextureTest, SamplerStatesFollowTheStageFromTextureToTexture)
{
    // Two black-and-white textures: a linear filter blends the middle of an 8-pixel stretch,
    // a point filter leaves a hard edge. The filter is the stage's, whichever texture is bound.
    Texture* textures[2] = {BlackWhiteTexture(), BlackWhiteTexture()};
    ASSERT_NE(textures[0], nullptr);
    ASSERT_NE(textures[1], nullptr);
    ASSERT_EQ(dev_->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP), D3D_OK);
    struct Step
    {
        int texture;
        DWORD setFilter; // 0: leave the stage's filter as it is
        bool blended;
    } steps[] = {
        {0, D3DTEXF_LINEAR, true}, {1, D3DTEXF_POINT, false}, {0, 0, false}, {0, D3DTEXF_LINEAR, true}, {1, 0, true},
        {1, D3DTEXF_POINT, false},
    };
    // Step {0, 0, false} draws texture 0, last drawn linear, yet stage 0 now holds the point
    // filter set with texture 1, so the edge stays hard. {1, 0, true} is the mirror case.
    for (const Step& s : steps) {
        // The trace shows the step's index in failure messages.
        SCOPED_TRACE(&s - steps);
        ASSERT_EQ(dev_->SetTexture(0, textures[s.texture]), D3D_OK);
        if (s.setFilter) {
            ASSERT_EQ(dev_->SetSamplerState(0, D3DSAMP_MAGFILTER, s.setFilter), D3D_OK);
        }
        DrawTexture(textures[s.texture], 8, 1);
        const uint32_t middle = Pixel(3, 0) & 0xFF;
        EXPECT_EQ(middle > 0x20u && middle < 0xE0u, s.blended) << std::hex << middle;
    }
    for (Texture* t : textures)
        t->Release();
}

// A 1 x 1 X8R8G8B8 texture of one colour (0xRRGGBB).
Texture* SolidTexture(Device* dev, uint32_t colour)
{
    Texture* t = nullptr;
    // Returns null when creation fails. If the lock fails, the texel is left unwritten but the
    // texture is still returned.
    if (dev->CreateTexture(1, 1, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &t, nullptr) != D3D_OK)
        return nullptr;
    D3DLOCKED_RECT lr;
    if (t->LockRect(0, &lr, nullptr, 0) == D3D_OK) {
        *static_cast<uint32_t*>(lr.pBits) = colour;
        t->UnlockRect(0);
    }
    return t;
}

TEST_F(TextureTest, EachDrawSamplesItsOwnStagesWhateverCameBefore)
{
    // Stage 0 either shows its texture or is off (the vertex colour shows); draws in space and
    // pre-transformed draws alternate.
    Texture* textures[3] = {SolidTexture(dev_, 0xFFFFFF), SolidTexture(dev_, 0x00FF00), SolidTexture(dev_, 0x0000FF)};
    for (Texture* t : textures)
        ASSERT_NE(t, nullptr);
    // With lighting off, space draws keep their diffuse vertex colour. That colour shows whenever
    // COLOROP is disabled: red, from 0xFFFF0000.
    ASSERT_EQ(dev_->SetRenderState(D3DRS_LIGHTING, 0), D3D_OK);
    ASSERT_EQ(dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE), D3D_OK);
    // Texture -1 unbinds stage 0 and disables it; otherwise SELECTARG1 with ARG1 set to texture
    // shows the texel. The screen quad spans the whole 16 x 16 back buffer and the space quad the
    // clip square, so Pixel(8, 8) is covered either way.
    auto draw = [&](bool screen, int texture, uint32_t colour) {
        ASSERT_EQ(dev_->SetTexture(0, texture >= 0 ? textures[texture] : nullptr), D3D_OK);
        ASSERT_EQ(dev_->SetTextureStageState(0, D3DTSS_COLOROP, texture >= 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE),
                  D3D_OK);
        if (screen) {
            struct V
            {
                float x, y, z, rhw;
                uint32_t colour;
                float u, v;
            } quad[4] = {{-0.5f, -0.5f, 0.5f, 1, colour, 0, 0},
                         {15.5f, -0.5f, 0.5f, 1, colour, 1, 0},
                         {-0.5f, 15.5f, 0.5f, 1, colour, 0, 1},
                         {15.5f, 15.5f, 0.5f, 1, colour, 1, 1}};
            ASSERT_EQ(dev_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1), D3D_OK);
            ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), D3D_OK);
        } else {
            // Identity transforms: the quad covers the clip square.
            struct V
            {
                float x, y, z;
                uint32_t colour;
                float u, v;
            } quad[4] = {{-1, 1, 0.5f, colour, 0, 0},
                         {1, 1, 0.5f, colour, 1, 0},
                         {-1, -1, 0.5f, colour, 0, 1},
                         {1, -1, 0.5f, colour, 1, 1}};
            ASSERT_EQ(dev_->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1), D3D_OK);
            ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), D3D_OK);
        }
    };
    struct Step
    {
        bool screen;
        int texture; // -1: the stage is off
        uint32_t expected;
    } steps[] = {
        // A screen draw with the stage off between textured draws, then one without texture.
        {false, 0, 0xFFFFFF},
        {true, -1, 0xFF0000},
        {false, -1, 0xFF0000},
        // A textured screen draw between untextured ones, then a textured draw in space.
        {true, 0, 0xFFFFFF},
        {false, 1, 0x00FF00},
        {true, 2, 0x0000FF},
        {false, 1, 0x00FF00},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(&s - steps);
        draw(s.screen, s.texture, 0xFFFF0000);
        EXPECT_EQ(Pixel(8, 8), s.expected);
    }

    for (Texture* t : textures)
        t->Release();
}

TEST_F(TextureTest, ReleasedTexturesUnbindAndOutliveTheirDevice)
{
    Texture* t = nullptr;
    ASSERT_EQ(dev_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    ASSERT_EQ(dev_->SetTexture(2, t), D3D_OK);
    BaseTexture* bound = nullptr;
    ASSERT_EQ(dev_->GetTexture(2, &bound), D3D_OK);
    EXPECT_EQ(bound, t);
    bound->Release();
    // With the GetTexture reference also released, dropping the last reference leaves stage 2
    // empty, so the stage does not keep the texture.
    t->Release();
    EXPECT_EQ(dev_->StageTexture(2), nullptr);

    CubeTexture* cube = nullptr;
    // A 4-edge DXT1 cube with a full chain has edges of 4, 2 and 1, hence 3 levels. The 1 x 1
    // level is still one 8-byte block, so its pitch is 8.
    ASSERT_EQ(dev_->CreateCubeTexture(4, 0, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
    EXPECT_EQ(cube->GetType(), D3DRTYPE_CUBETEXTURE);
    EXPECT_EQ(cube->GetLevelCount(), 3u);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACE_NEGATIVE_Z, 2, &lr, nullptr, 0), D3D_OK);
    EXPECT_EQ(lr.Pitch, 8);
    ASSERT_EQ(cube->UnlockRect(D3DCUBEMAP_FACE_NEGATIVE_Z, 2), D3D_OK);
    // Bound to stage 0 while the device goes away, the cube has to outlive it.
    EXPECT_EQ(dev_->SetTexture(0, cube), D3D_OK);

    // The device goes first: the texture keeps working as an object but no longer locks.
    dev_->Release();
    // Nulling dev_ keeps TearDown from releasing the device a second time.
    dev_ = nullptr;
    EXPECT_EQ(cube->OwnerDevice(), nullptr);
    EXPECT_EQ(cube->GLName(), 0u);
    EXPECT_EQ(cube->LockRect(D3DCUBEMAP_FACE_POSITIVE_X, 0, &lr, nullptr, 0), D3DERR_INVALIDCALL);
    cube->Release();
}

TEST_F(TextureTest, BackBufferLocksWriteBackUnlessReadOnly)
{
    Surface* back = nullptr;
    ASSERT_EQ(dev_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    // The rect covers pixels 2..3 by 3..4. The pitch of 8 is two 4-byte pixels, the rect's width
    // rather than the 16-pixel buffer's, so index 0 is (2, 3) and index 3 is (3, 4).
    const RECT r{2, 3, 4, 5};
    D3DLOCKED_RECT lr;
    ASSERT_EQ(back->LockRect(&lr, &r, 0), D3D_OK);
    EXPECT_EQ(lr.Pitch, 8);
    static_cast<uint32_t*>(lr.pBits)[0] = 0xFFFF0000;
    static_cast<uint32_t*>(lr.pBits)[3] = 0xFF00FF00;
    ASSERT_EQ(back->UnlockRect(), D3D_OK);
    EXPECT_EQ(Pixel(2, 3), 0xFF0000u);
    EXPECT_EQ(Pixel(3, 4), 0x00FF00u);
    // Index 1, pixel (3, 3), keeps the clear colour, and (1, 3) lies outside the rect.
    EXPECT_EQ(Pixel(3, 3), 0u);
    EXPECT_EQ(Pixel(1, 3), 0u);

    // The same rect locked read-only: writing (3, 3) through it must not reach the back buffer.
    ASSERT_EQ(back->LockRect(&lr, &r, D3DLOCK_READONLY), D3D_OK);
    static_cast<uint32_t*>(lr.pBits)[1] = 0xFFFFFFFF;
    ASSERT_EQ(back->UnlockRect(), D3D_OK);
    EXPECT_EQ(Pixel(3, 3), 0u);
    back->Release();
}

} // namespace
