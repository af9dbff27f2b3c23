// The effect description reader over arbitrary bytes, on a real device so that a description
// goes on to its source, its textures and the vertex declaration. The description and the
// source it can name live in a folder of the working directory, removed at exit.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "d3d9/d3d9.h"
#include "fuzz/fuzz_seeds.h"
#include "ivek.h"
#include "ivekeffect.h"
#include "sanitizer_suppressions.h"
#include "win32/win32.h"

// The display libraries keep what they allocate when the device starts.
SCENORIA_LEAK_SUPPRESSIONS

namespace {

std::string g_folder;
std::string g_path;
ivekEngine* g_engine = nullptr;

const char kSource[] = "technique Default\npass\nvertex\nuniform mat4 w[2];\nuniform mat4 vp;\n"
                       "void main() { gl_Position = vekClip(vp * w[0] * gl_Vertex); }\n"
                       "fragment\nuniform vec4 tint;\nvoid main() { gl_FragColor = tint; }\nend\n";

void WriteFile(const std::string& path, const void* data, size_t size)
{
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size > 0)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

void Finish()
{
    if (g_engine) {
        delete g_engine;
        g_engine = nullptr;
    }
    if (g_vekDevice) {
        g_vekDevice->Release();
        g_vekDevice = nullptr;
    }
    std::error_code ec;
    std::filesystem::remove_all(g_folder, ec);
}

// A hidden window, a device on it and an engine whose device it is.
void StartDevice()
{
    win32::WNDCLASSA wc;
    wc.lpfnWndProc = [](win32::HWND w, win32::UINT m, win32::WPARAM wp, win32::LPARAM lp) {
        return win32::DefWindowProcA(w, m, wp, lp);
    };
    wc.lpszClassName = "fuzz_effect";
    if (!win32::RegisterClassA(wc))
        return;
    win32::HWND window =
        win32::CreateWindowA("fuzz_effect", "fuzz", win32::WS_POPUP, 0, 0, 16, 16, nullptr, nullptr, nullptr);
    d3d9::Direct3D* d3d = window ? d3d9::Direct3DCreate9(d3d9::D3D_SDK_VERSION) : nullptr;
    if (!d3d)
        return;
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
        return;
    }
    g_engine = new ivekEngine;
    g_engine->m_d3d = d3d;
    g_engine->m_textureManager.Reset();
    g_engine->m_textureManager.m_reportErrors = false;
    g_vekDevice = device;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_folder = std::filesystem::current_path().string() + "/fuzz_effect_" + std::to_string(getpid());
    std::filesystem::create_directories(g_folder + "/sub");
    g_path = g_folder + "/sub/effect.txt";
    WriteFile(g_folder + "/sub/colour.fx", kSource, sizeof kSource - 1);
    WriteFile(g_folder + "/colour.fx", kSource, sizeof kSource - 1);
    std::atexit(Finish);
    StartDevice();
    const std::string text = "colour.fx\r\nformat position normal texture1\nworld w 2\nviewproj vp\n"
                             "constant float4 tint 1 0.5 0 1\ntexture_inmesh t bump\n"
                             "spotlight_infinite s d h\nlightdir l\ntexture x ../colour.fx\n";
    fuzz::WriteSeeds("effect", {fuzz::Seed(text.begin(), text.end())});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WriteFile(g_path, data, size);
    ivekEffect effect;
    if (g_vekDevice) {
        if (effect.Load(g_path.c_str())) {
            effect.ApplyParameters();
            effect.Begin();
            effect.End();
        }
    } else {
        effect.ParseDescription(g_path.c_str());
    }
    for (int32_t i = 0; i < effect.BindingCount(); ++i)
        (void)effect.BindingAt(i)->name.size();
    return 0;
}
