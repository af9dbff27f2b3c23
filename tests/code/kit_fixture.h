// What the interface kit's tests share: an engine without a device whose texture and layout
// folders are a scratch folder, pictures drawn in memory and written as 24-bit BMP or TGA files,
// and mouse events handed to the engine's input as the window procedure hands them over.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "code/fake_direct3d.h"
#include "code/image_files.h"
#include "ivek.h"

namespace kit {

// An RGB picture, top row first.
struct Picture
{
    Picture(int w, int h, uint32_t fill = 0) : width(w), height(h), pixels(static_cast<size_t>(w * h), fill) {}

    uint32_t& At(int x, int y) { return pixels[static_cast<size_t>(y * width + x)]; }
    void Set(int x, int y, uint32_t c)
    {
        if (x >= 0 && y >= 0 && x < width && y < height)
            At(x, y) = c;
    }
    void Fill(int x0, int y0, int x1, int y1, uint32_t c)
    {
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++)
                Set(x, y, c);
    }
    // A one-pixel frame with corners (x0, y0) and (x1, y1).
    void Frame(int x0, int y0, int x1, int y1, uint32_t c)
    {
        for (int x = x0; x <= x1; x++) {
            Set(x, y0, c);
            Set(x, y1, c);
        }
        for (int y = y0; y <= y1; y++) {
            Set(x0, y, c);
            Set(x1, y, c);
        }
    }

    files::Bytes Bmp() const
    {
        const int pitch = (width * 3 + 3) & ~3;
        files::Bytes b = files::BmpHeader(width, height, 24);
        files::Put32(b, 2, static_cast<uint32_t>(54 + pitch * height));
        for (int y = height - 1; y >= 0; y--) {
            for (int x = 0; x < width; x++) {
                const uint32_t c = pixels[static_cast<size_t>(y * width + x)];
                files::Append(b,
                              {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16)});
            }
            for (int p = width * 3; p < pitch; p++)
                b.push_back(0);
        }
        return b;
    }
    files::Bytes Tga() const
    {
        files::Bytes b = files::TgaHeader(width, height, 24);
        for (int y = height - 1; y >= 0; y--)
            for (int x = 0; x < width; x++) {
                const uint32_t c = pixels[static_cast<size_t>(y * width + x)];
                files::Append(b,
                              {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16)});
            }
        return b;
    }

    int width, height;
    std::vector<uint32_t> pixels;
};

// An engine without a device: back buffer 640 x 480, viewport 0 covering it.
class KitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine_ = std::make_unique<ivekEngine>();
        g_vekReporter = &reporter_;
        engine_->m_backBufferWidth = 640;
        engine_->m_backBufferHeight = 480;
        engine_->SetTextureFolder(dir_.Path().c_str(), false);
        engine_->m_textureManager.Reset();
        vekViewport whole;
        whole.width = 640;
        whole.height = 480;
        whole.active = 1;
        engine_->m_viewports.Set(0, whole, true);
        engine_->m_input.vekInput::Init();
    }
    void TearDown() override
    {
        engine_->m_input.vekInput::Shutdown();
        engine_.reset();
        g_vekReporter = nullptr;
    }

    vekMouseState& Mouse() { return engine_->m_input.m_mouse; }
    // One frame of input: the window messages of the frame, then the input update.
    void MoveTo(int x, int y) { engine_->m_input.MouseMove(x, y); }
    void Press() { engine_->m_input.LeftButtonDown(); }
    void Release() { engine_->m_input.LeftButtonUp(); }
    void EndFrame() { engine_->m_input.vekInput::Update(); }

    files::ScratchFolder dir_;
    fake::Reporter reporter_;
    std::unique_ptr<ivekEngine> engine_;
};

} // namespace kit
