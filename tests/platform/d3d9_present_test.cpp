// The back buffer in a window resized from outside: drawn whole at its own size, and presented
// scaled to fit the window with its shape kept, centred between black bars.
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>

#include <vector>

#include "platform/device_fixture.h"

namespace {

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00, kBlack = 0x000000;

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

    // What the window shows after a present: its front buffer, top row first, as 0xRRGGBB.
    std::vector<uint32_t> WindowPicture(int width, int height)
    {
        GLint previous = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
        auto bind = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(SDL_GL_GetProcAddress("glBindFramebuffer"));
        bind(GL_FRAMEBUFFER, 0);
        glReadBuffer(GL_FRONT);
        std::vector<uint32_t> rows(static_cast<size_t>(width) * height);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
        bind(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
        std::vector<uint32_t> top(rows.size());
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                top[static_cast<size_t>(y) * width + x] =
                    rows[static_cast<size_t>(height - 1 - y) * width + x] & 0xFFFFFF;
        return top;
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

TEST_F(PresentInResizedWindow, PresentFitsThePictureBetweenBlackBars)
{
    win32::ShowWindow(window_, win32::SW_SHOW);
    for (const WindowSize& s : kSizes) {
        ResizeFromOutside(s.width, s.height);
        DrawPicture();
        ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), d3d9::D3D_OK);
        const win32::RECT fit = win32::FitRect(kWidth, kHeight, s.width, s.height);
        const std::vector<uint32_t> shown = WindowPicture(s.width, s.height);
        auto at = [&](int x, int y) { return shown[static_cast<size_t>(y) * s.width + x]; };
        const int midY = (fit.top + fit.bottom) / 2, midX = (fit.left + fit.right) / 2;
        // Inside the picture, a few pixels away from its edges and the halves' border.
        EXPECT_EQ(at(fit.left + 1, midY), kRed) << s.what;
        EXPECT_EQ(at(fit.right - 2, midY), kBlue) << s.what;
        EXPECT_EQ(at(fit.right - 1, fit.bottom - 1), kGreen) << s.what;
        EXPECT_EQ(at(midX + 1, fit.top), kRed) << s.what;
        // The bars.
        if (fit.left > 0) {
            EXPECT_EQ(at(0, midY), kBlack) << s.what;
            EXPECT_EQ(at(s.width - 1, midY), kBlack) << s.what;
        }
        if (fit.top > 0) {
            EXPECT_EQ(at(midX, 0), kBlack) << s.what;
            EXPECT_EQ(at(midX, s.height - 1), kBlack) << s.what;
        }
    }
}

} // namespace
