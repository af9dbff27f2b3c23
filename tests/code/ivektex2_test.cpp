#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "code/fake_direct3d.h"
#include "code/image_files.h"
#include "ivek.h"
#include "ivektex2.h"
#include "vekimageload.h"
#include "vektex.h"
#include "win32/win32.h"

namespace {

using namespace d3d9;
using files::Bytes;

TEST(DeviceTextureSize, CapsAndMaximum)
{
    struct Case
    {
        int32_t w, h;
        DWORD caps;
        int32_t maxW, maxH, outW, outH;
    } cases[] = {
        {300, 200, 0, 4096, 4096, 300, 200},
        {300, 200, D3DPTEXTURECAPS_POW2, 4096, 4096, 512, 256},
        {300, 200, D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY, 4096, 4096, 512, 512},
        {300, 200, D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY, 256, 256, 256, 256},
        {1, 0, D3DPTEXTURECAPS_POW2, 0, 0, 1, 1},
        {5000, 3, 0, 2048, 2048, 2048, 3},
    };
    for (const Case& c : cases) {
        int32_t w = 0, h = 0;
        vekDeviceTextureSize(c.w, c.h, c.caps, c.maxW, c.maxH, &w, &h);
        EXPECT_EQ(w, c.outW) << c.w << "x" << c.h << " caps " << c.caps;
        EXPECT_EQ(h, c.outH) << c.w << "x" << c.h << " caps " << c.caps;
    }
}

// An engine with a real device on a small window.
class TextureDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        win32::ResetForTests();
        win32::WNDCLASSA wc;
        wc.lpfnWndProc = [](win32::HWND w, win32::UINT m, win32::WPARAM wp, win32::LPARAM lp) {
            return win32::DefWindowProcA(w, m, wp, lp);
        };
        wc.lpszClassName = "texture_test";
        ASSERT_TRUE(win32::RegisterClassA(wc));
        window_ = win32::CreateWindowA("texture_test", "t", win32::WS_OVERLAPPED | win32::WS_CAPTION, 0, 0, 640, 480,
                                       nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        engine_ = std::make_unique<ivekEngine>();
        g_vekReporter = &reporter_;
        vekDeviceSettings settings;
        settings.showDialog = 0;
        settings.mode = -1;
        settings.minColourBits = 24;
        settings.preferredColourBits = 32;
        engine_->m_window = window_;
        ASSERT_TRUE(engine_->Init(settings));
        ASSERT_TRUE(engine_->ResetDevice());
        ASSERT_NE(g_vekDevice, nullptr);
        ASSERT_EQ(engine_->m_currentMode->format, D3DFMT_X8R8G8B8);
        engine_->SetTextureFolder(dir_.Path().c_str(), false);
        engine_->m_textureManager.Reset();
        g_vekDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    }
    void TearDown() override
    {
        engine_.reset();
        g_vekReporter = nullptr;
        win32::ResetForTests();
    }

    // Draws the texture 1:1 with its top-left texel on pixel (x0, y0).
    void Draw(vekTexture* texture, int x0, int y0)
    {
        auto* t = static_cast<ivekTexture2*>(texture);
        const float l = x0 - 0.5f, top = y0 - 0.5f;
        const float r = l + static_cast<float>(t->m_deviceWidth), b = top + static_cast<float>(t->m_deviceHeight);
        struct V
        {
            float x, y, z, rhw, u, v;
        } quad[4] = {{l, top, 0.5f, 1, 0, 0}, {r, top, 0.5f, 1, 1, 0}, {l, b, 0.5f, 1, 0, 1}, {r, b, 0.5f, 1, 1, 1}};
        ASSERT_NE(t->DeviceTexture(), nullptr);
        ASSERT_EQ(g_vekDevice->SetTexture(0, t->DeviceTexture()), D3D_OK);
        ASSERT_EQ(g_vekDevice->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1), D3D_OK);
        ASSERT_EQ(g_vekDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), D3D_OK);
    }

    uint32_t Pixel(int x, int y)
    {
        uint32_t p = 0;
        EXPECT_EQ(g_vekDevice->ReadBackBuffer(x, y, 1, 1, &p), D3D_OK);
        return p & 0xFFFFFF;
    }

    // A texture with a 32-bit image of the given pixels, its device texture built.
    ivekTexture2* FromPixels(int w, int h, std::vector<uint32_t> pixels, uint32_t flags, bool alpha)
    {
        auto* image = new vekImage;
        image->Create(w, h, 32, 1.0f, false);
        std::memcpy(image->m_pixels, pixels.data(), pixels.size() * 4);
        image->m_hasAlpha = alpha ? 1 : 0;
        ivekTexture2* t = vekNewTextureArray();
        t->SetSourceImage(image, 0, flags);
        EXPECT_TRUE(t->Recreate(true));
        return t;
    }

    // Level 0 of a texture as it sits in the device texture.
    std::vector<uint32_t> Level(ivekTexture2* t, int level = 0)
    {
        int32_t pitch = 0;
        uint8_t* bits = t->LockLevel(level, &pitch);
        std::vector<uint32_t> out;
        if (!bits)
            return out;
        D3DSURFACE_DESC desc;
        t->m_texture->GetLevelDesc(static_cast<UINT>(level), &desc);
        for (UINT y = 0; y < desc.Height; y++)
            for (UINT x = 0; x < desc.Width; x++) {
                uint32_t v;
                std::memcpy(&v, bits + pitch * y + x * 4, 4);
                out.push_back(v);
            }
        t->UnlockLevel(level);
        return out;
    }

    files::ScratchFolder dir_;
    fake::Reporter reporter_;
    win32::HWND window_ = nullptr;
    std::unique_ptr<ivekEngine> engine_;
};

// Pixels of an 8 x 4 picture, top row first, as 0xRRGGBB.
uint32_t Picture(int x, int y)
{
    return (static_cast<uint32_t>(x * 32 + 16) << 16) | (static_cast<uint32_t>(y * 64 + 8) << 8) |
           static_cast<uint32_t>(255 - x * 20 - y * 8);
}

TEST_F(TextureDeviceTest, ImageFilesDrawAsTheirPixels)
{
    // A 24-bit BMP (rows bottom-up, padded) and a 32-bit TGA (rows bottom-up, with alpha).
    Bytes bmp = files::BmpHeader(8, 4, 24);
    Bytes tga = files::TgaHeader(8, 4, 32, 2, 0x08);
    for (int row = 3; row >= 0; row--)
        for (int x = 0; x < 8; x++) {
            const uint32_t c = Picture(x, row);
            files::Append(bmp, {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16)});
            files::Append(tga, {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16),
                                static_cast<uint8_t>(x == 0 ? 128 : 255)});
        }
    dir_.Write("picture.bmp", bmp);
    dir_.Write("picture.tga", tga);

    // An 8 x 8 DXT1 file: four blocks, each colour 0 on its left half and colour 1 on its right.
    const uint16_t colours[4][2] = {{0xF800, 0x001F}, {0x07E0, 0x0000}, {0xFFFF, 0xF800}, {0x001F, 0x07E0}};
    files::DdsLayout layout;
    layout.width = layout.height = 8;
    Bytes dds = files::DdsHeader(layout);
    for (const auto& block : colours)
        files::Append(dds,
                      {static_cast<uint8_t>(block[0]), static_cast<uint8_t>(block[0] >> 8),
                       static_cast<uint8_t>(block[1]), static_cast<uint8_t>(block[1] >> 8), 0x50, 0x50, 0x50, 0x50});
    dir_.Write("blocks.dds", dds);
    auto rgb = [](uint16_t c) -> uint32_t {
        return (c & 0xF800 ? 0xFF0000u : 0) | (c & 0x07E0 ? 0x00FF00u : 0) | (c & 0x001F ? 0x0000FFu : 0);
    };

    vekTextureManager& manager = engine_->m_textureManager;
    vekTexture* fromBmp = manager.Load("picture.bmp", 0, 0, true, false);
    vekTexture* fromTga = manager.Load("picture.tga", 0, 0, true, false);
    vekTexture* fromDds = manager.Load("blocks.bmp", 0, 0, true, false); // the DDS beside it
    ASSERT_NE(fromBmp, nullptr);
    ASSERT_NE(fromTga, nullptr);
    ASSERT_NE(fromDds, nullptr);
    EXPECT_EQ(static_cast<ivekTexture2*>(fromBmp)->m_format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(static_cast<ivekTexture2*>(fromTga)->m_format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(static_cast<ivekTexture2*>(fromDds)->m_format, D3DFMT_DXT1);
    // The system copies go once the device textures are built.
    EXPECT_EQ(fromBmp->m_image, nullptr);

    Draw(fromBmp, 0, 0);
    Draw(fromTga, 10, 0);
    Draw(fromDds, 20, 0);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 8; x++) {
            EXPECT_EQ(Pixel(x, y), Picture(x, y)) << "BMP " << x << "," << y;
            EXPECT_EQ(Pixel(10 + x, y), Picture(x, y)) << "TGA " << x << "," << y;
        }
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            const int block = (y / 4) * 2 + x / 4;
            EXPECT_EQ(Pixel(20 + x, y), rgb(colours[block][(x % 4) < 2 ? 0 : 1])) << "DDS " << x << "," << y;
        }
    EXPECT_EQ(Pixel(8, 0), 0u);
    EXPECT_EQ(Pixel(20, 8), 0u);

    fromBmp->Release(true);
    fromTga->Release(true);
    fromDds->Release(true);
}

TEST_F(TextureDeviceTest, FormatChoice)
{
    ivekTexture2* opaque = FromPixels(2, 2, {1, 2, 3, 4}, 0, false);
    EXPECT_EQ(opaque->m_format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(opaque->m_bits, 32u);
    ivekTexture2* alpha = FromPixels(2, 2, {1, 2, 3, 4}, 0, true);
    EXPECT_EQ(alpha->m_format, D3DFMT_A8R8G8B8);

    // A 16-bit display takes the 16-bit alpha formats first.
    vekModeRecord narrow = *engine_->m_currentMode;
    narrow.format = D3DFMT_R5G6B5;
    narrow.colourBits = 16;
    vekModeRecord* saved = engine_->m_currentMode;
    engine_->m_currentMode = &narrow;
    ivekTexture2* a16 = FromPixels(2, 2, {0xFF00FF00, 0, 0, 0}, 0, true);
    EXPECT_EQ(a16->m_format, D3DFMT_A1R5G5B5);
    EXPECT_EQ(a16->m_bits, 16u);
    int32_t pitch = 0;
    const uint8_t* bits = a16->LockLevel(0, &pitch);
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(bits[0] | (bits[1] << 8), 0x83E0); // green, alpha set
    a16->UnlockLevel(0);

    // Without any accepted alpha format: code 53 and the display's format.
    fake::Install install;
    d3d9::Direct3D* real = engine_->m_d3d;
    engine_->m_d3d = fake::Factory(D3D_SDK_VERSION);
    ivekTexture2* fallback = FromPixels(2, 2, {1, 2, 3, 4}, 0, true);
    EXPECT_TRUE(reporter_.Has("Cannot create a texture with alpha in this mode<ivektex2,443>"));
    EXPECT_EQ(fallback->m_format, D3DFMT_R5G6B5);
    engine_->m_d3d->Release();
    engine_->m_d3d = real;
    engine_->m_currentMode = saved;

    for (ivekTexture2* t : {opaque, alpha, a16, fallback})
        t->Release(true);
}

TEST_F(TextureDeviceTest, UploadRules)
{
    // Colour key white: the full colour loses its alpha, every other colour gets it.
    ivekTexture2* keyed = FromPixels(2, 1, {0xFFFFFFFF, 0x00123456}, VEK_TEX_KEY_WHITE, true);
    EXPECT_EQ(Level(keyed), (std::vector<uint32_t>{0x00FFFFFF, 0xFF123456}));
    ivekTexture2* black = FromPixels(2, 1, {0xFF000000, 0x00123456}, VEK_TEX_KEY_BLACK, true);
    EXPECT_EQ(Level(black), (std::vector<uint32_t>{0x00000000, 0xFF123456}));

    // Flip: image row 0 goes to the bottom row (of a format without alpha).
    ivekTexture2* flipped = FromPixels(1, 2, {0xFF0000AA, 0xFF0000BB}, VEK_TEX_FLIP, false);
    EXPECT_EQ(Level(flipped), (std::vector<uint32_t>{0x000000BB, 0x000000AA}));

    // Lower levels sample every second pixel of every second row of level 0.
    std::vector<uint32_t> pixels(64);
    for (int i = 0; i < 64; i++)
        pixels[i] = 0xFF000000u | static_cast<uint32_t>(i);
    ivekTexture2* mipped = FromPixels(8, 8, pixels, 0, true);
    ASSERT_EQ(mipped->m_texture->GetLevelCount(), 4u);
    const std::vector<uint32_t> level1 = Level(mipped, 1);
    ASSERT_EQ(level1.size(), 16u);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            EXPECT_EQ(level1[y * 4 + x], 0xFF000000u | static_cast<uint32_t>(2 * y * 8 + 2 * x)) << x << "," << y;
    EXPECT_EQ(Level(mipped, 3), (std::vector<uint32_t>{0xFF000000u}));

    // A colour range scales every channel.
    auto* image = new vekImage;
    image->Create(1, 1, 32, 1.0f, false);
    const uint32_t white = 0xFFFFFFFF;
    std::memcpy(image->m_pixels, &white, 4);
    image->m_hasAlpha = 1;
    ivekTexture2* ranged = vekNewTextureArray();
    ranged->m_colourHigh = vekColour(0.5f, 1.0f, 0.0f, 1.0f);
    ranged->SetImage(image);
    ASSERT_TRUE(ranged->Recreate(true));
    EXPECT_EQ(Level(ranged), (std::vector<uint32_t>{0xFF7FFF00}));

    // Read back through the image.
    vekImage back;
    ASSERT_TRUE(keyed->ReadBack(&back));
    uint32_t first = 0;
    std::memcpy(&first, back.m_pixels, 4);
    EXPECT_EQ(first, 0x00FFFFFFu);
    EXPECT_EQ(keyed->VideoMemoryBytes(), 4u * (2 + 1)); // both levels

    for (ivekTexture2* t : {keyed, black, flipped, mipped, ranged})
        t->Release(true);
}

TEST_F(TextureDeviceTest, AveragedLevelsCountEveryPixel)
{
    struct Case
    {
        const char* name;
        int w, h;
        std::vector<uint32_t> pixels;
        bool alpha;
        std::vector<uint32_t> level1;
        std::vector<uint32_t> level2; // not checked when empty
    } cases[] = {
        // A line one pixel wide on an odd column keeps half its light one level down.
        {"odd column", 4, 2, {0, 0xFFFFFF, 0, 0, 0, 0xFFFFFF, 0, 0}, false, {0x808080, 0}, {}},
        // Five pixels into two: the last takes the fifth in; level 2 is the mean of level 1.
        {"uneven", 5, 1, {0, 50, 100, 150, 200}, false, {25, 150}, {88}},
        // Five rows into two: the last takes three rows, and three columns make one.
        {"odd rows", 3, 5, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 60, 90, 120}, false, {0, 30}, {15}},
        // A transparent pixel lends the mean its alpha but no colour.
        {"alpha", 2, 1, {0xFFFF0000, 0x0000FF00}, true, {0x80FF0000}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ivekTexture2* t = FromPixels(c.w, c.h, c.pixels, VEK_TEX_AVERAGED_LEVELS, c.alpha);
        ASSERT_GE(t->m_texture->GetLevelCount(), 2u);
        // The picture's own size keeps its pixels.
        std::vector<uint32_t> level0 = c.pixels;
        if (!c.alpha)
            for (uint32_t& p : level0)
                p &= 0xFFFFFF;
        EXPECT_EQ(Level(t, 0), level0);
        EXPECT_EQ(Level(t, 1), c.level1);
        if (!c.level2.empty()) {
            EXPECT_EQ(Level(t, 2), c.level2);
        }
        t->Release(true);
    }
}

TEST_F(TextureDeviceTest, AveragedLevelsTakeTheRangeAndTheFlipOnce)
{
    // A column of full red over rising blue, flipped, its red halved by the colour range.
    ivekTexture2* t =
        FromPixels(1, 4, {0xFF0000, 0xFF0040, 0xFF0080, 0xFF00C0}, VEK_TEX_AVERAGED_LEVELS | VEK_TEX_FLIP, false);
    t->m_colourHigh = vekColour(0.5f, 1.0f, 1.0f, 1.0f);
    ASSERT_TRUE(t->Recreate(true));
    EXPECT_EQ(Level(t, 0), (std::vector<uint32_t>{0x7F00C0, 0x7F0080, 0x7F0040, 0x7F0000}));
    EXPECT_EQ(Level(t, 1), (std::vector<uint32_t>{0x7F00A0, 0x7F0020}));
    EXPECT_EQ(Level(t, 2), (std::vector<uint32_t>{0x7F0060}));
    t->Release(true);
}

TEST_F(TextureDeviceTest, AFirstLevelSmallerThanThePictureFeedsTheNext)
{
    // The device's widest texture halves the picture: level 0 averages pixel pairs (halves round
    // up), and level 1 is the mean of level 0 as written, not of the picture (2 / 6 rounds to 0).
    engine_->m_maxTextureWidth = 3;
    ivekTexture2* t = FromPixels(6, 1, {0, 1, 0, 1, 0, 0}, VEK_TEX_AVERAGED_LEVELS, false);
    EXPECT_EQ(Level(t, 0), (std::vector<uint32_t>{1, 1, 0}));
    EXPECT_EQ(Level(t, 1), (std::vector<uint32_t>{1}));
    t->Release(true);
}

TEST_F(TextureDeviceTest, AveragedLevelsGoOnPastALevelThatCannotBeLocked)
{
    // Level 1 is held locked, so the upload skips it; level 2 is still the mean of level 1 as it
    // would have been, not of the picture.
    auto* image = new vekImage;
    image->Create(8, 1, 32, 1.0f, false);
    const uint32_t pixels[8] = {0, 0, 0, 0, 80, 80, 80, 80};
    std::memcpy(image->m_pixels, pixels, sizeof pixels);
    ivekTexture2* t = vekNewTextureArray();
    t->SetSourceImage(image, 0, VEK_TEX_AVERAGED_LEVELS);
    ASSERT_TRUE(t->CreateDeviceTexture(8, 1, VEK_TEX_AVERAGED_LEVELS, 0, false, nullptr));
    ASSERT_EQ(t->m_texture->GetLevelCount(), 4u);
    D3DLOCKED_RECT held;
    ASSERT_EQ(t->m_texture->LockRect(1, &held, nullptr, 0), D3D_OK);
    EXPECT_TRUE(t->Upload(image, VEK_TEX_AVERAGED_LEVELS));
    ASSERT_EQ(t->m_texture->UnlockRect(1), D3D_OK);
    EXPECT_EQ(Level(t, 0), (std::vector<uint32_t>(pixels, pixels + 8)));
    EXPECT_EQ(Level(t, 1), (std::vector<uint32_t>{0, 0, 0, 0})); // never written
    EXPECT_EQ(Level(t, 2), (std::vector<uint32_t>{0, 80}));
    EXPECT_EQ(Level(t, 3), (std::vector<uint32_t>{40}));
    EXPECT_EQ(t->VideoMemoryBytes(), 4u * (8 + 2 + 1));
    t->Release(true);
}

TEST_F(TextureDeviceTest, DeviceTexturesComeBackAfterARestore)
{
    Bytes tga = files::TgaHeader(1, 1, 24);
    files::Append(tga, {0x10, 0x20, 0x30});
    dir_.Write("one.tga", tga);
    vekTexture* t = engine_->m_textureManager.Load("one.tga", 0, 0, true, false);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->HasDeviceTexture());
    EXPECT_EQ(t->m_image, nullptr);

    engine_->m_textureManager.ReleaseAll();
    EXPECT_FALSE(t->HasDeviceTexture());
    EXPECT_TRUE(engine_->m_resources.RestoreAll()); // reloads the file: the image was dropped
    ASSERT_TRUE(t->HasDeviceTexture());
    EXPECT_EQ(Level(static_cast<ivekTexture2*>(t))[0] & 0xFFFFFF, 0x302010u);

    // A render target keeps one level and its own framebuffer.
    ivekTexture2* target = vekNewTextureArray();
    ASSERT_TRUE(target->CreateDeviceTexture(64, 64, VEK_TEX_RENDER_TARGET, 0, false, nullptr));
    EXPECT_EQ(target->m_texture->GetLevelCount(), 1u);
    EXPECT_NE(target->m_texture->Framebuffer(), 0u);
    target->Release(true);
    t->Release(true);
}

TEST_F(TextureDeviceTest, CubeTexturesFromCubeFiles)
{
    files::DdsLayout layout;
    layout.width = layout.height = 4;
    layout.caps2 = 0x200 | 0xFC00;
    Bytes cube = files::DdsHeader(layout);
    for (uint16_t face = 0; face < 6; face++) {
        const Bytes block = files::Dxt1Block(static_cast<uint16_t>(0x1000 + face));
        cube.insert(cube.end(), block.begin(), block.end());
    }
    dir_.Write("sky.dds", cube);
    ivekTexture2* t = vekNewTextureArray();
    ASSERT_TRUE(t->Load("sky.dds", 0, VEK_TEX_CUBE));
    ASSERT_TRUE(t->Recreate(false));
    ASSERT_NE(t->m_cubeTexture, nullptr);
    EXPECT_EQ(t->DeviceTexture(), t->m_cubeTexture);
    EXPECT_EQ(t->m_format, D3DFMT_DXT1);
    for (int face = 0; face < 6; face++) {
        D3DLOCKED_RECT lr;
        ASSERT_EQ(t->m_cubeTexture->LockRect(static_cast<D3DCUBEMAP_FACES>(face), 0, &lr, nullptr, D3DLOCK_READONLY),
                  D3D_OK);
        EXPECT_EQ(static_cast<uint8_t*>(lr.pBits)[0], face);
        t->m_cubeTexture->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), 0);
    }
    EXPECT_EQ(t->LockLevel(0, nullptr), nullptr);

    // A plain DDS is no cube.
    files::DdsLayout flat;
    Bytes plain = files::DdsHeader(flat);
    plain.resize(plain.size() + 8);
    dir_.Write("flat.dds", plain);
    ivekTexture2* notCube = vekNewTextureArray();
    ASSERT_TRUE(notCube->Load("flat.dds", 0, VEK_TEX_CUBE));
    EXPECT_FALSE(notCube->Recreate(false));
    notCube->Release(true);
    t->Release(true);
}

TEST_F(TextureDeviceTest, ImagesCaptureTheBackBufferAndCopyBack)
{
    g_vekDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204060, 1.0f, 0);
    Surface* back = engine_->m_backBuffer;
    ASSERT_NE(back, nullptr);
    vekImage whole;
    ASSERT_TRUE(whole.CreateFromSurface(back, nullptr));
    EXPECT_EQ(whole.m_widths[0], 640);
    EXPECT_EQ(whole.m_heights[0], 480);
    uint32_t p;
    std::memcpy(&p, whole.m_pixels, 4);
    EXPECT_EQ(p, 0x00204060u); // the display format has no alpha: it reads 0

    // A rectangle (right and bottom inclusive) trimmed to multiples of 4.
    const win32::RECT r{10, 20, 19, 26};
    vekImage part;
    ASSERT_TRUE(part.CreateFromSurface(back, &r));
    EXPECT_EQ(part.m_widths[0], 8);
    EXPECT_EQ(part.m_heights[0], 4);

    vekImage square;
    ASSERT_TRUE(square.Create(2, 2, 32, 1.0f, false));
    const uint32_t colours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    std::memcpy(square.m_pixels, colours, 16);
    ASSERT_TRUE(square.CopyToSurface(back, 5, 7));
    EXPECT_EQ(Pixel(5, 7), 0xFF0000u);
    EXPECT_EQ(Pixel(6, 7), 0x00FF00u);
    EXPECT_EQ(Pixel(5, 8), 0x0000FFu);
    EXPECT_EQ(Pixel(6, 8), 0xFFFFFFu);
    EXPECT_EQ(Pixel(7, 7), 0x204060u);
    EXPECT_FALSE(square.CopyToSurface(back, 639, 0));
}

} // namespace
