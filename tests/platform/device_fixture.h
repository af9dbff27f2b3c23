// A real device on a small hidden window, for tests that draw and read pixels back.
#pragma once

#include <gtest/gtest.h>

#include "d3d9/d3d9.h"
#include "win32/win32.h"

class DeviceFixture : public ::testing::Test
{
protected:
    // 16 x 16 by default; the sizes set both the window and the back buffer.
    explicit DeviceFixture(int width = 16, int height = 16) : width_(width), height_(height) {}

    void SetUp() override
    {
        // The win32 layer is reset here and again in TearDown, so each test registers
        // "device_fixture" and creates its window from a reset state.
        win32::ResetForTests();
        win32::WNDCLASSA wc;
        wc.lpfnWndProc = [](win32::HWND w, win32::UINT m, win32::WPARAM wp, win32::LPARAM lp) {
            return win32::DefWindowProcA(w, m, wp, lp);
        };
        wc.lpszClassName = "device_fixture";
        ASSERT_TRUE(win32::RegisterClassA(wc));
        window_ = win32::CreateWindowA("device_fixture", "t", win32::WS_POPUP, 0, 0, width_, height_, nullptr, nullptr,
                                       nullptr);
        ASSERT_NE(window_, nullptr);
        d3d_ = d3d9::Direct3DCreate9(d3d9::D3D_SDK_VERSION);
        ASSERT_NE(d3d_, nullptr);
        d3d9::D3DPRESENT_PARAMETERS pp;
        pp.BackBufferWidth = static_cast<d3d9::UINT>(width_);
        pp.BackBufferHeight = static_cast<d3d9::UINT>(height_);
        // Pixel reads this X8R8G8B8 back buffer.
        pp.BackBufferFormat = d3d9::D3DFMT_X8R8G8B8;
        pp.hDeviceWindow = window_;
        pp.EnableAutoDepthStencil = true;
        pp.AutoDepthStencilFormat = d3d9::D3DFMT_D24S8;
        pp.PresentationInterval = d3d9::D3DPRESENT_INTERVAL_IMMEDIATE;
        ASSERT_EQ(
            d3d_->CreateDevice(0, d3d9::D3DDEVTYPE_HAL, window_, d3d9::D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &dev_),
            d3d9::D3D_OK);
    }

    void TearDown() override
    {
        // dev_ may already be null if a test released the device itself. The device goes before
        // the Direct3D object that made it.
        if (dev_)
            dev_->Release();
        if (d3d_)
            d3d_->Release();
        dev_ = nullptr;
        d3d_ = nullptr;
        win32::ResetForTests();
    }

    // The back-buffer pixel at (x, y) as 0xRRGGBB.
    uint32_t Pixel(int x, int y)
    {
        uint32_t p = 0;
        // A failed read is reported and leaves 0. Masking off alpha lets expectations be written
        // as 0xRRGGBB.
        EXPECT_EQ(dev_->ReadBackBuffer(x, y, 1, 1, &p), d3d9::D3D_OK);
        return p & 0x00FFFFFF;
    }

    // A 2 x 1 X8R8G8B8 texture: black on its left texel, white on its right one. Null (and the
    // test failed) when it cannot be made.
    d3d9::Texture* BlackWhiteTexture()
    {
        d3d9::Texture* t = nullptr;
        if (dev_->CreateTexture(2, 1, 1, 0, d3d9::D3DFMT_X8R8G8B8, d3d9::D3DPOOL_MANAGED, &t, nullptr) !=
            d3d9::D3D_OK) {
            ADD_FAILURE() << "no texture";
            return nullptr;
        }
        d3d9::D3DLOCKED_RECT lr;
        EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), d3d9::D3D_OK);
        static_cast<uint32_t*>(lr.pBits)[0] = 0x000000;
        static_cast<uint32_t*>(lr.pBits)[1] = 0xFFFFFF;
        t->UnlockRect(0);
        return t;
    }

    int width_, height_;
    // window_, d3d_ and dev_ stay null until SetUp sets them, so TearDown still works after an
    // early ASSERT.
    win32::HWND window_ = nullptr;
    d3d9::Direct3D* d3d_ = nullptr;
    d3d9::Device* dev_ = nullptr;
};
