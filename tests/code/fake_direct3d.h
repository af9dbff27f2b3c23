// A Direct3D object describing adapters chosen by the test, and a reporter that keeps the
// lines it would send to the debugger.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "d3d9/d3d9.h"
#include "vekerror.h"
#include "vekreport.h"

namespace fake {

using namespace d3d9;

// Each field is read at call time by the fake Direct3D below. A test can therefore change an
// adapter after the object exists, and the next call sees the change.
struct Adapter
{
    std::string description = "Fake adapter";
    // GetAdapterDisplayMode reports this format. CheckDeviceType also accepts it when
    // displayFormats is empty.
    D3DFORMAT desktop = D3DFMT_X8R8G8B8;
    // Modes() keeps only the entries whose Format matches the query, in list order.
    // GetAdapterModeCount and EnumAdapterModes see just that filtered list.
    std::vector<D3DDISPLAYMODE> modes; // of every format
    // Any device type missing from this list gives D3DERR_NOTAVAILABLE from CheckDeviceType,
    // CheckDeviceFormat, CheckDepthStencilMatch and GetDeviceCaps.
    std::vector<D3DDEVTYPE> types = {D3DDEVTYPE_HAL};
    // Display formats the device types accept; empty: the desktop's and every mode's format.
    std::vector<D3DFORMAT> displayFormats;
    // Answers CheckDepthStencilMatch and any CheckDeviceFormat call with D3DUSAGE_DEPTHSTENCIL.
    // The adapter and render-target formats are ignored.
    std::vector<D3DFORMAT> depthFormats = {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D24S8};
    // Checked for every usage without the depth-stencil bit. It is empty by default, so each such
    // check fails until the test fills it.
    std::vector<D3DFORMAT> textureFormats;
    // GetDeviceCaps copies this and then overwrites DeviceType with the type that was asked for.
    D3DCAPS9 caps = StandInCaps(0, D3DDEVTYPE_HAL);
};

// One record per CreateDevice call. The parameters are copied by value, or default-constructed
// when the pointer is null.
struct CreateCall
{
    UINT adapter;
    D3DDEVTYPE type;
    DWORD behaviour;
    D3DPRESENT_PARAMETERS params;
};

struct Machine
{
    std::vector<Adapter> adapters;
    // Result of each CreateDevice call in turn; the last one repeats. No device is ever made.
    std::vector<HRESULT> createResults = {D3DERR_NOTAVAILABLE};
    // Appended in call order. The size before each append picks that call's entry in
    // createResults.
    std::vector<CreateCall> createCalls;
    bool multiSampling = false; // every multisample type is accepted
    // Incremented by Factory and never decremented, so it counts objects made, not objects alive.
    int objectsCreated = 0;
};

inline Machine g_machine;

// The fields are in Width, Height, RefreshRate, Format order, so Mode(800, 600, f) gives 800x600
// at 60 Hz.
inline D3DDISPLAYMODE Mode(UINT w, UINT h, D3DFORMAT format, UINT rate = 60) { return {w, h, rate, format}; }

template <typename T>
bool Contains(const std::vector<T>& v, T x)
{
    return std::find(v.begin(), v.end(), x) != v.end();
}

class Direct3D final : public d3d9::Direct3D
{
public:
    UINT GetAdapterCount() override { return static_cast<UINT>(g_machine.adapters.size()); }

    HRESULT GetAdapterIdentifier(UINT a, DWORD, D3DADAPTER_IDENTIFIER9* id) override
    {
        if (!Valid(a) || !id)
            return D3DERR_INVALIDCALL;
        *id = D3DADAPTER_IDENTIFIER9();
        // snprintf cuts an over-long description to fit the fixed buffer and zero-terminates it.
        // The identifier was zeroed first, so every other field is zero.
        snprintf(id->Description, sizeof id->Description, "%s", g_machine.adapters[a].description.c_str());
        return D3D_OK;
    }
    HRESULT GetAdapterDisplayMode(UINT a, D3DDISPLAYMODE* mode) override
    {
        if (!Valid(a) || !mode)
            return D3DERR_INVALIDCALL;
        *mode = Mode(1920, 1200, g_machine.adapters[a].desktop);
        return D3D_OK;
    }
    UINT GetAdapterModeCount(UINT a, D3DFORMAT format) override { return static_cast<UINT>(Modes(a, format).size()); }
    HRESULT EnumAdapterModes(UINT a, D3DFORMAT format, UINT index, D3DDISPLAYMODE* mode) override
    {
        // The index counts only modes of the requested format. With modes {640x480 X8R8G8B8,
        // 800x600 R5G6B5, 1024x768 X8R8G8B8} and X8R8G8B8, index 1 gives 1024x768. An invalid
        // adapter yields an empty list and D3DERR_INVALIDCALL.
        auto modes = Modes(a, format);
        if (index >= modes.size() || !mode)
            return D3DERR_INVALIDCALL;
        *mode = modes[index];
        return D3D_OK;
    }
    HRESULT CheckDeviceType(UINT a, D3DDEVTYPE type, D3DFORMAT display, D3DFORMAT back, bool) override
    {
        // The back-buffer format must equal the display format exactly. The windowed flag is
        // ignored.
        if (!Valid(a) || !Contains(g_machine.adapters[a].types, type) || display != back)
            return D3DERR_NOTAVAILABLE;
        const Adapter& ad = g_machine.adapters[a];
        // A non-empty explicit list replaces the desktop-and-modes rule entirely.
        if (!ad.displayFormats.empty())
            return Contains(ad.displayFormats, display) ? D3D_OK : D3DERR_NOTAVAILABLE;
        if (display == ad.desktop)
            return D3D_OK;
        for (const auto& m : ad.modes)
            if (m.Format == display)
                return D3D_OK;
        return D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDeviceFormat(UINT a, D3DDEVTYPE type, D3DFORMAT, DWORD usage, D3DRESOURCETYPE,
                              D3DFORMAT check) override
    {
        if (!Valid(a) || !Contains(g_machine.adapters[a].types, type))
            return D3DERR_NOTAVAILABLE;
        // The adapter format and resource type play no part; only the depth-stencil usage bit
        // chooses the list.
        const auto& list =
            (usage & D3DUSAGE_DEPTHSTENCIL) ? g_machine.adapters[a].depthFormats : g_machine.adapters[a].textureFormats;
        return Contains(list, check) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDepthStencilMatch(UINT a, D3DDEVTYPE type, D3DFORMAT, D3DFORMAT, D3DFORMAT ds) override
    {
        if (!Valid(a) || !Contains(g_machine.adapters[a].types, type))
            return D3DERR_NOTAVAILABLE;
        return Contains(g_machine.adapters[a].depthFormats, ds) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDeviceMultiSampleType(UINT, D3DDEVTYPE, D3DFORMAT, bool, D3DMULTISAMPLE_TYPE ms, DWORD*) override
    {
        // The adapter, device type and format are ignored, and the quality-levels pointer is never
        // written.
        return (ms == D3DMULTISAMPLE_NONE || g_machine.multiSampling) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT GetDeviceCaps(UINT a, D3DDEVTYPE type, D3DCAPS9* caps) override
    {
        if (!Valid(a) || !caps || !Contains(g_machine.adapters[a].types, type))
            return D3DERR_NOTAVAILABLE;
        *caps = g_machine.adapters[a].caps;
        caps->DeviceType = type;
        return D3D_OK;
    }
    HRESULT CreateDevice(UINT a, D3DDEVTYPE type, win32::HWND, DWORD behaviour, D3DPRESENT_PARAMETERS* params,
                         Device** out) override
    {
        // n is taken before the append, so the first call uses createResults[0]. With {X, Y},
        // calls 0, 1 and 2 return X, Y, Y. An empty list gives D3DERR_NOTAVAILABLE.
        const size_t n = g_machine.createCalls.size();
        g_machine.createCalls.push_back({a, type, behaviour, params ? *params : D3DPRESENT_PARAMETERS()});
        if (out)
            *out = nullptr;
        const auto& results = g_machine.createResults;
        HRESULT hr = results.empty() ? D3DERR_NOTAVAILABLE : results[std::min(n, results.size() - 1)];
        // Never report success without a device.
        return SUCCEEDED(hr) ? D3DERR_NOTAVAILABLE : hr;
    }

private:
    static bool Valid(UINT a) { return a < g_machine.adapters.size(); }
    static std::vector<D3DDISPLAYMODE> Modes(UINT a, D3DFORMAT format)
    {
        std::vector<D3DDISPLAYMODE> out;
        if (Valid(a))
            for (const auto& m : g_machine.adapters[a].modes)
                if (m.Format == format)
                    out.push_back(m);
        return out;
    }
};

// The adapter argument is ignored. Each call allocates a new object that the caller owns.
inline d3d9::Direct3D* Factory(UINT)
{
    g_machine.objectsCreated++;
    return new Direct3D;
}

// Installs the fake for the life of the object, starting from an empty machine.
struct Install
{
    Install()
    {
        // Resetting before installing keeps one test's adapters, results and recorded calls out of
        // the next test.
        g_machine = Machine();
        SetDirect3DFactory(Factory);
    }
    // Only the factory is removed; g_machine keeps its state until the next Install.
    ~Install() { SetDirect3DFactory(nullptr); }
};

// Keeps every report line; never shows message boxes.
class Reporter : public ivekErrorReporter9
{
public:
    Reporter() { SetMessageBoxes(false); }
    void LogToDebugger(const char* text) override { lines.push_back(text); }
    // Matches on leading text. An empty prefix is true as soon as any line exists.
    bool Has(const std::string& prefix) const
    {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.compare(0, prefix.size(), prefix) == 0; });
    }
    std::vector<std::string> lines;
};

} // namespace fake
