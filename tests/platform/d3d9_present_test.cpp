// The back buffer in a window resized from outside is drawn whole at its own size (the walk
// window_resize.sh checks what the window shows).
#include <SDL2/SDL.h>

#include "platform/device_fixture.h"

namespace {

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00;

class PresentInResizedWindow : public DeviceFixture
{
protected:
    static constexpr int kWidth = 40, kHeight = 30;
    PresentInResizedWindow() : DeviceFixture(kWidth, kHeight) {}

    // Resizes the window as a window manager would; the device follows from its next present.
    void ResizeFromOutside(int width, int height)
    {
        SDL_SetWindowSize(win32::SdlWindowOf(window_), width, height);
        ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), d3d9::D3D_OK);
    }

    void ClearRect(int x1, int y1, int x2, int y2, uint32_t colour)
    {
        const d3d9::D3DRECT r{x1, y1, x2, y2};
        ASSERT_EQ(dev_->Clear(1, &r, d3d9::D3DCLEAR_TARGET, 0xFF000000 | colour, 1.0f, 0), d3d9::D3D_OK);
    }

    // Left half red, right half blue, a green corner at the bottom right and a red one at the top
    // left of the blue half.
    void DrawPicture()
    {
        ASSERT_EQ(dev_->BeginScene(), d3d9::D3D_OK);
        ClearRect(0, 0, kWidth / 2, kHeight, kRed);
        ClearRect(kWidth / 2, 0, kWidth, kHeight, kBlue);
        ClearRect(kWidth / 2, 0, kWidth / 2 + 6, 6, kRed);
        ClearRect(kWidth - 3, kHeight - 3, kWidth, kHeight, kGreen);
        ASSERT_EQ(dev_->EndScene(), d3d9::D3D_OK);
    }
};

struct WindowSize
{
    const char* what;
    int width, height;
};

const WindowSize kSizes[] = {
    {"wider and shorter", 60, 20}, {"narrower", 20, 30}, {"taller", 40, 60}, {"larger", 80, 60}, {"its own", 40, 30},
};

TEST_F(PresentInResizedWindow, TheWholePictureIsDrawnAtItsOwnSize)
{
    for (const WindowSize& s : kSizes) {
        ResizeFromOutside(s.width, s.height);
        DrawPicture();
        EXPECT_EQ(Pixel(0, 0), kRed) << s.what;
        EXPECT_EQ(Pixel(kWidth / 2, 0), kRed) << s.what;
        EXPECT_EQ(Pixel(kWidth / 2 + 8, 8), kBlue) << s.what;
        EXPECT_EQ(Pixel(kWidth - 1, kHeight - 1), kGreen) << s.what;
        EXPECT_EQ(dev_->BackBufferOffscreen(), s.width != kWidth || s.height != kHeight) << s.what;
        ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), d3d9::D3D_OK);
    }
}

} // namespace
