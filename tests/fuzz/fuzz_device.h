// One hidden window, a device on it and an engine whose device it is, for harnesses that draw:
// made once for the whole run and released when the fuzzer exits.
#pragma once

#include <cstdlib>

#include "d3d9/d3d9.h"
#include "ivek.h"
#include "win32/win32.h"

namespace fuzz {

inline ivekEngine*& Engine()
{
    static ivekEngine* engine = nullptr;
    return engine;
}

inline void StopDevice()
{
    delete Engine();
    Engine() = nullptr;
    if (g_vekDevice) {
        g_vekDevice->Release();
        g_vekDevice = nullptr;
    }
}

// False when no device could be made (the engine is then not made either).
inline bool StartDevice(const char* className)
{
    win32::WNDCLASSA wc;
    wc.lpfnWndProc = [](win32::HWND w, win32::UINT m, win32::WPARAM wp, win32::LPARAM lp) {
        return win32::DefWindowProcA(w, m, wp, lp);
    };
    wc.lpszClassName = className;
    if (!win32::RegisterClassA(wc))
        return false;
    win32::HWND window =
        win32::CreateWindowA(className, "fuzz", win32::WS_POPUP, 0, 0, 16, 16, nullptr, nullptr, nullptr);
    d3d9::Direct3D* d3d = window ? d3d9::Direct3DCreate9(d3d9::D3D_SDK_VERSION) : nullptr;
    if (!d3d)
        return false;
    d3d9::D3DPRESENT_PARAMETERS pp;
    pp.BackBufferWidth = 16;
    pp.BackBufferHeight = 16;
    pp.BackBufferFormat = d3d9::D3DFMT_X8R8G8B8;
    pp.hDeviceWindow = window;
    pp.EnableAutoDepthStencil = true;
    pp.AutoDepthStencilFormat = d3d9::D3DFMT_D24S8;
    d3d9::Device* device = nullptr;
    if (d3d->CreateDevice(0, d3d9::D3DDEVTYPE_HAL, window, d3d9::D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device) !=
        d3d9::D3D_OK) {
        d3d->Release();
        return false;
    }
    Engine() = new ivekEngine;
    Engine()->m_d3d = d3d;
    Engine()->m_textureManager.Reset();
    Engine()->m_textureManager.m_reportErrors = false;
    g_vekDevice = device;
    return true;
}

} // namespace fuzz
