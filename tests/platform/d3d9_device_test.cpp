/*
 * Tests a Direct3D 9 style device built by DeviceFixture on a 64 by 48 back buffer. The tests
 * cover clears limited by the viewport and by rectangles, viewport checks, the memory layout of a
 * locked back buffer, BeginScene/EndScene pairing, and the adapter, mode and format queries of the
 * Direct3D object. Fixture tests read results through Pixel, which compares as 0xRRGGBB: a clear
 * with 0xFF102030 reads back as 0x102030, with the alpha byte gone.
 */
#include <gtest/gtest.h>

#include <vector>

#include "d3d9/d3d9.h"
#include "device_fixture.h"

namespace {

using namespace d3d9;

class DeviceTest : public DeviceFixture
{
protected:
    // These sizes matter later: GetDesc must report 64 by 48, and the SetViewport refusal depends
    // on the width of 64.
    DeviceTest() : DeviceFixture(64, 48) {}
};

TEST_F(DeviceTest, ClearFillsTheViewportOnly)
{
    // With the default viewport covering the whole buffer, this first clear paints every pixel
    // 0x102030. That is the colour each pixel outside the later viewport must keep.
    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF102030, 1.0f, 0),
              D3D_OK);
    // X=8, Y=4, Width=16, Height=10 covers columns 8..23 and rows 4..13. The checks below probe
    // both inside corners and the first pixel past each edge.
    D3DVIEWPORT9 vp{8, 4, 16, 10, 0.0f, 1.0f};
    ASSERT_EQ(dev_->SetViewport(&vp), D3D_OK);
    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
    // Inside the viewport (top-left origin, y down), and just outside each edge.
    EXPECT_EQ(Pixel(8, 4), 0xFF0000u);
    EXPECT_EQ(Pixel(23, 13), 0xFF0000u);
    EXPECT_EQ(Pixel(7, 4), 0x102030u);
    EXPECT_EQ(Pixel(8, 3), 0x102030u);
    EXPECT_EQ(Pixel(24, 13), 0x102030u);
    EXPECT_EQ(Pixel(23, 14), 0x102030u);
}

TEST_F(DeviceTest, ClearRectanglesAreClippedToTheViewport)
{
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    D3DVIEWPORT9 vp{0, 0, 10, 10, 0.0f, 1.0f};
    dev_->SetViewport(&vp);
    // The rectangle 5..40 meets the viewport 0..9 in pixels 5..9. So (9,9) turns green, (10,10)
    // lies past the viewport and (4,4) lies left of the rectangle.
    D3DRECT r{5, 5, 40, 40};
    ASSERT_EQ(dev_->Clear(1, &r, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
    EXPECT_EQ(Pixel(9, 9), 0x00FF00u);
    EXPECT_EQ(Pixel(10, 10), 0x000000u);
    EXPECT_EQ(Pixel(4, 4), 0x000000u);
}

TEST_F(DeviceTest, ViewportOutsideTheBackBufferIsRefused)
{
    // X 60 plus width 10 reaches 70, past the 64 pixel width, so SetViewport must refuse it.
    D3DVIEWPORT9 vp{60, 0, 10, 10, 0.0f, 1.0f};
    EXPECT_EQ(dev_->SetViewport(&vp), D3DERR_INVALIDCALL);
}

TEST_F(DeviceTest, BackBufferSurfaceLocksTopRowFirst)
{
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    // A one-row viewport whitens only row 0 and leaves row 1 blue, so reading the locked bytes
    // shows which row comes first in memory.
    D3DVIEWPORT9 vp{0, 0, 64, 1, 0.0f, 1.0f};
    dev_->SetViewport(&vp);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
    Surface* s = nullptr;
    ASSERT_EQ(dev_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &s), D3D_OK);
    D3DSURFACE_DESC desc;
    s->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 64u);
    EXPECT_EQ(desc.Height, 48u);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(s->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    // 64 pixels times 4 bytes gives 256 bytes per row, so the pitch has no padding.
    EXPECT_EQ(lr.Pitch, 64 * 4);
    auto* bytes = static_cast<uint8_t*>(lr.pBits);
    EXPECT_EQ(bytes[0], 0xFF);            // row 0 white
    EXPECT_EQ(bytes[lr.Pitch + 0], 0xFF); // row 1: blue byte first (B, G, R, X)
    EXPECT_EQ(bytes[lr.Pitch + 2], 0x00);
    s->UnlockRect();
    // The surface returned by GetBackBuffer is released here once the lock is undone.
    s->Release();
}

TEST_F(DeviceTest, SceneBracketsAndPresent)
{
    // EndScene with no open scene is refused, as is a second BeginScene inside an open one.
    // Present is accepted after a closed pair.
    EXPECT_EQ(dev_->EndScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev_->BeginScene(), D3D_OK);
    EXPECT_EQ(dev_->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev_->EndScene(), D3D_OK);
    EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST(Direct3DObject, ReportsTheDesktopAndItsModes)
{
    // Uses the Direct3D object on its own, without the fixture's device.
    Direct3D* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    ASSERT_GE(d3d->GetAdapterCount(), 1u);
    D3DDISPLAYMODE desk;
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &desk), D3D_OK);
    EXPECT_EQ(desk.Format, D3DFMT_X8R8G8B8);
    UINT n = d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8);
    ASSERT_GE(n, 1u);
    bool sawDesktop = false;
    // Every listed mode must be no wider than the desktop, and at least one must match its width
    // and height.
    for (UINT i = 0; i < n; i++) {
        D3DDISPLAYMODE m;
        ASSERT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, i, &m), D3D_OK);
        EXPECT_LE(m.Width, desk.Width);
        sawDesktop |= m.Width == desk.Width && m.Height == desk.Height;
    }
    EXPECT_TRUE(sawDesktop);
    // Only X8R8G8B8 modes are listed, so R5G6B5 has none. D24X8 is accepted as a depth-stencil
    // format, while D15S1 for depth-stencil and V8U8 for textures are refused.
    EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_R5G6B5), 0u);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                     D3DFMT_D24X8),
              D3D_OK);
    EXPECT_NE(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                     D3DFMT_D15S1),
              D3D_OK);
    EXPECT_NE(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_V8U8), D3D_OK);
    d3d->Release();
}

} // namespace
