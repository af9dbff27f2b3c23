// An engine with a real device on a 640 x 480 window, for tests that draw through the engine
// and read pixels back.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "code/fake_direct3d.h"
#include "code/image_files.h"
#include "ivek.h"
#include "win32/win32.h"

class EngineFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        win32::ResetForTests();
        win32::WNDCLASSA wc;
        // A captureless lambda converts to the plain function pointer the window class stores.
        wc.lpfnWndProc = [](win32::HWND w, win32::UINT m, win32::WPARAM wp, win32::LPARAM lp) {
            return win32::DefWindowProcA(w, m, wp, lp);
        };
        wc.lpszClassName = "engine_fixture";
        ASSERT_TRUE(win32::RegisterClassA(wc));
        window_ = win32::CreateWindowA("engine_fixture", "t", win32::WS_OVERLAPPED | win32::WS_CAPTION, 0, 0, 640, 480,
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
        // Pixel reads through the global device, so ResetDevice must have set it.
        ASSERT_NE(g_vekDevice, nullptr);
        engine_->SetTextureFolder(dir_.Path().c_str(), false);
    }

    void TearDown() override
    {
        // The engine is destroyed before the win32 state it was created on is reset.
        engine_.reset();
        g_vekReporter = nullptr;
        win32::ResetForTests();
        // The global view and projection matrices outlive the engine, so they go back to identity
        // for the next test.
        for (vekMatrix* m : {&g_vekViewMatrix, &g_vekInvViewMatrix, &g_vekProjMatrix, &g_vekViewProjMatrix})
            m->Identity();
    }

public:
    // The back-buffer pixel at (x, y) as 0xRRGGBB.
    static uint32_t Pixel(int x, int y)
    {
        uint32_t p = 0;
        EXPECT_EQ(g_vekDevice->ReadBackBuffer(x, y, 1, 1, &p), d3d9::D3D_OK);
        // ReadBackBuffer fills one 32-bit pixel; the mask drops the top (alpha) byte, leaving
        // 0xRRGGBB.
        return p & 0x00FFFFFF;
    }

protected:
    // Scratch folder, given to the engine as its texture folder and used by derived tests for
    // their files.
    files::ScratchFolder dir_;
    fake::Reporter reporter_;
    win32::HWND window_ = nullptr;
    std::unique_ptr<ivekEngine> engine_;
};
