// Adapter enumeration: display modes by format, device types, behaviour flags and
// depth-stencil formats, collected into the adapter tables.
#include <algorithm>
#include <cstring>

#include "ivek.h"
#include "ivekadapter2.h"
#include "vekerror.h"
#include "vekreport.h"

using namespace d3d9;

namespace {

// Name given as the source when errors from adapter enumeration are reported.
const char* const kSource = "ivekenum";
// Caps on collected modes and distinct formats; formats starts at one entry (the desktop format),
// so at most 49 further formats come from the mode lists.
constexpr size_t kMaxModes = 100;
constexpr size_t kMaxFormats = 50;

// Display formats whose modes are collected, in this order.
const D3DFORMAT kDisplayFormats[] = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_A2R10G10B10,
                                     D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_R5G6B5};

// A device type paired with the name copied into the device record.
struct DeviceType
{
    D3DDEVTYPE type;
    const char* name;
};
// Order of preference: the first type that CheckDeviceType accepts for a format is used, so HAL
// wins over software and software over reference.
const DeviceType kDeviceTypes[] = {{D3DDEVTYPE_HAL, "HAL"}, {D3DDEVTYPE_SW, "SOFTWARE"}, {D3DDEVTYPE_REF, "REFERENCE"}};

// Per-format result shared by both stencil passes: passed is true once a depth-stencil format is
// found, and the other fields are filled by ChooseDepthStencil.
struct FormatChoice
{
    D3DFORMAT format = D3DFMT_UNKNOWN;
    bool passed = false;
    D3DFORMAT depthStencil = D3DFMT_UNKNOWN;
    int depthBits = 0;
    int stencilBits = 0;
};

} // namespace

// Bits per pixel for colour, depth and bump formats; any unlisted format gives 0, so its modes
// survive the colour-bit filter only when minColourBits is 0 or less.
int ivekAdapter2::FormatBits(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_R8G8B8:
        return 24;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_X8L8V8U8:
    case D3DFMT_Q8W8V8U8:
    case D3DFMT_V16U16:
    case D3DFMT_D32:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
        return 32;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_A8L8:
    case D3DFMT_V8U8:
    case D3DFMT_L6V5U5:
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D15S1:
    case D3DFMT_D16:
        return 16;
    case D3DFMT_R3G3B2:
    case D3DFMT_A8:
    case D3DFMT_A8P8:
    case D3DFMT_P8:
    case D3DFMT_L8:
    case D3DFMT_A4L4:
        return 8;
    default:
        return 0;
    }
}

// Orders by width, then height, both ascending, then colour bits descending; format is not
// compared, so 640x480 modes of equal bits tie and keep their collection order, e.g. 640x480x32,
// 640x480x16, 800x600x32.
int ivekAdapter2::CompareModes(const vekModeRecord& a, const vekModeRecord& b)
{
    if (a.width != b.width)
        return a.width < b.width ? -1 : 1;
    if (a.height != b.height)
        return a.height < b.height ? -1 : 1;
    if (a.colourBits != b.colourBits)
        return a.colourBits > b.colourBits ? -1 : 1;
    return 0;
}

// Tries depth-stencil formats from least depth up under the requested stencil; a candidate must
// pass both the depth-stencil usage check and the match against the format used as adapter and
// render-target format. Each output pointer may be null. When none fits, m_wantedDepthBits is
// lowered and kept lowered for later formats and adapters. Example: wanted 32 with stencil 8 finds
// nothing at 32 (D32 needs stencil 0), drops to 24 and then takes D24S8 if accepted, giving 24 and
// 8.
bool ivekAdapter2::ChooseDepthStencil(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, D3DFORMAT* depthStencil,
                                      int* depthBits, int* stencilBits)
{
    // False whenever there is no Direct3D object, so with none every format fails.
    auto accepts = [&](D3DFORMAT candidate) {
        return m_d3d &&
               SUCCEEDED(m_d3d->CheckDeviceFormat(adapter, type, format, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                                  candidate)) &&
               SUCCEEDED(m_d3d->CheckDepthStencilMatch(adapter, type, format, format, candidate));
    };
    auto choose = [&](D3DFORMAT candidate, int depth, int stencil) {
        if (depthStencil)
            *depthStencil = candidate;
        if (depthBits)
            *depthBits = depth;
        if (stencilBits)
            *stencilBits = stencil;
        return true;
    };

    // Stencil stays fixed here; only depth is relaxed, and dropping the stencil is left to the
    // caller.
    const int s = m_requestedStencilBits;
    for (;;) {
        const int d = m_wantedDepthBits;
        if (d <= 16 && s == 0 && accepts(D3DFMT_D16))
            return choose(D3DFMT_D16, 16, 0);
        if (d <= 15 && s <= 1 && accepts(D3DFMT_D15S1))
            return choose(D3DFMT_D15S1, 15, 1);
        if (d <= 24) {
            if (s == 0 && accepts(D3DFMT_D24X8))
                return choose(D3DFMT_D24X8, 24, 0);
            if (s <= 8 && accepts(D3DFMT_D24S8))
                return choose(D3DFMT_D24S8, 24, 8);
            if (s <= 4 && accepts(D3DFMT_D24X4S4))
                return choose(D3DFMT_D24X4S4, 24, 4);
        }
        if (d <= 32 && s == 0 && accepts(D3DFMT_D32))
            return choose(D3DFMT_D32, 32, 0);
        // Nothing fits: want less depth from now on.
        if (d == 32)
            m_wantedDepthBits = 24;
        else if (d == 24)
            m_wantedDepthBits = 16;
        else if (d == 16)
            m_wantedDepthBits = 15;
        else
            return false;
    }
}

// Software vertex processing unless the device has hardware transform and lighting and a vertex
// shader version of at least 1.0 in the low word. Pure hardware needs the options and the
// pure-device cap; plain hardware needs directional-light support; anything else, including
// options that ask for mixed processing, gives mixed. MULTITHREADED is added in every case.
DWORD ivekAdapter2::BehaviourFlags(const D3DCAPS9& caps) const
{
    DWORD flags = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    const bool transformAndLighting = (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0;
    const bool vertexShaders = (caps.VertexShaderVersion & 0xFFFF) >= 0x0100;
    if (transformAndLighting && vertexShaders) {
        const vekRenderOptions& o = m_options;
        const bool hardware = o.hwVertexProcessing && o.hwTransformAndLighting && !o.mixedVertexProcessing;
        if (o.pureDevice && hardware && (caps.DevCaps & D3DDEVCAPS_PUREDEVICE))
            flags = D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE;
        else if (hardware && (caps.VertexProcessingCaps & D3DVTXPCAPS_DIRECTIONALLIGHTS))
            flags = D3DCREATE_HARDWARE_VERTEXPROCESSING;
        else
            flags = D3DCREATE_MIXED_VERTEXPROCESSING;
    }
    return flags | D3DCREATE_MULTITHREADED;
}

// Fills one adapter record: identifier, desktop mode, and a name cut to the smaller of the
// description field and kMaxNameLength. Collects the modes, chooses a device type and
// depth-stencil per format, then lists in device 0 the modes whose format passed. The results of
// the identifier and display-mode queries are not checked; the fields are zeroed first.
void ivekAdapter2::EnumerateAdapter(UINT ordinal, vekAdapterRecord& record)
{
    record.ordinal = ordinal;
    record.identifier = D3DADAPTER_IDENTIFIER9();
    m_d3d->GetAdapterIdentifier(ordinal, 0, &record.identifier);
    record.desktopMode = D3DDISPLAYMODE();
    m_d3d->GetAdapterDisplayMode(ordinal, &record.desktopMode);
    record.deviceCount = 0;
    const char* description = record.identifier.Description;
    record.name.assign(description, strnlen(description, std::min(sizeof record.identifier.Description,
                                                                  vekAdapterRecord::kMaxNameLength)));
    const D3DFORMAT desktop = record.desktopMode.Format;

    // Collect the modes in range, one per size and format whatever the refresh rate.
    std::vector<FormatChoice> formats(1);
    // The desktop format is always a candidate, even with no mode of its own, because the windowed
    // flag depends on it.
    formats[0].format = desktop;
    std::vector<vekModeRecord> modes;
    modes.reserve(kMaxModes);
    const vekDeviceSettings& s = m_settings;
    for (D3DFORMAT displayFormat : kDisplayFormats) {
        const UINT count = m_d3d->GetAdapterModeCount(ordinal, displayFormat);
        for (UINT i = 0; i < count; i++) {
            // Leaves only this display format's loop; each later format then breaks on its first
            // mode.
            if (formats.size() >= kMaxFormats || modes.size() >= kMaxModes)
                break;
            D3DDISPLAYMODE dm;
            if (FAILED(m_d3d->EnumAdapterModes(ordinal, displayFormat, i, &dm)))
                continue;
            const int width = static_cast<int>(dm.Width);
            const int height = static_cast<int>(dm.Height);
            const int sizeIndex = vekDisplaySizeIndex(width, height, s);
            if (sizeIndex == vekSizeIndexNone || sizeIndex < s.minSizeIndex || sizeIndex > s.maxSizeIndex)
                continue;
            const int bits = FormatBits(dm.Format);
            if (bits < s.minColourBits || bits > s.maxColourBits)
                continue;
            // Refresh rate is not part of the key, so the first mode seen for a size and format
            // stands for all its rates.
            const bool known = std::any_of(modes.begin(), modes.end(), [&](const vekModeRecord& m) {
                return m.width == width && m.height == height && m.format == dm.Format;
            });
            if (known)
                continue;
            vekModeRecord mode;
            mode.width = width;
            mode.height = height;
            mode.colourBits = bits;
            mode.format = dm.Format;
            modes.push_back(mode);
            const bool newFormat = std::none_of(formats.begin(), formats.end(),
                                                [&](const FormatChoice& f) { return f.format == dm.Format; });
            if (newFormat) {
                formats.emplace_back();
                formats.back().format = dm.Format;
            }
        }
    }
    // Stable, so modes that compare equal keep the kDisplayFormats order.
    std::stable_sort(modes.begin(), modes.end(),
                     [](const vekModeRecord& a, const vekModeRecord& b) { return CompareModes(a, b) < 0; });

    // One device record per adapter: the first device type that each format accepts.
    vekDeviceRecord& device = record.devices[0];
    device = vekDeviceRecord();
    device.modes.reserve(formats.size() * modes.size());

    // Saved for restoring at the end, since both the second pass and the inner retry overwrite
    // m_requestedStencilBits.
    const int requestedStencil = m_requestedStencilBits;
    for (int pass = 0; pass < 2; pass++) {
        if (pass == 1) {
            // Formats that failed with the requested stencil get another chance without stencil.
            if (requestedStencil == 0)
                break;
            m_requestedStencilBits = 0;
        }
        for (FormatChoice& f : formats) {
            if (pass == 1 && f.passed)
                continue;
            const DeviceType* found = nullptr;
            // Checked as a full-screen device with the format as both display and back-buffer
            // format.
            for (const DeviceType& t : kDeviceTypes) {
                if (SUCCEEDED(m_d3d->CheckDeviceType(ordinal, t.type, f.format, f.format, false))) {
                    found = &t;
                    break;
                }
            }
            if (!found) {
                f.passed = false;
                continue;
            }
            // Each format with a device type overwrites these fields, so the record ends up with
            // the type, caps and flags of the last such format.
            device.type = found->type;
            device.name = found->name;
            device.hardware = found->type == D3DDEVTYPE_HAL ? 1 : 0;
            device.caps = D3DCAPS9();
            m_d3d->GetDeviceCaps(ordinal, found->type, &device.caps);
            device.behaviour = BehaviourFlags(device.caps);

            // First with the requested stencil, then, on failure, once with stencil 0, restoring
            // the member afterwards.
            f.passed =
                ChooseDepthStencil(ordinal, found->type, f.format, &f.depthStencil, &f.depthBits, &f.stencilBits);
            if (!f.passed) {
                const int stencil = m_requestedStencilBits;
                m_requestedStencilBits = 0;
                f.passed =
                    ChooseDepthStencil(ordinal, found->type, f.format, &f.depthStencil, &f.depthBits, &f.stencilBits);
                m_requestedStencilBits = stencil;
            }
        }
    }

    // Each mode is matched against the formats in turn; since formats holds each format once, a
    // mode is added at most once, in sorted order.
    for (const vekModeRecord& m : modes) {
        for (const FormatChoice& f : formats) {
            if (!f.passed || f.format != m.format)
                continue;
            vekModeRecord mode = m;
            mode.stencilBits = f.stencilBits;
            mode.depthStencilFormat = f.depthStencil;
            mode.desktopFormat = f.format == desktop ? 1 : 0;
            device.modes.push_back(mode);
        }
    }
    // Windowed use is possible only when the desktop format found both a device type and a
    // depth-stencil.
    device.windowed = formats[0].passed ? 1 : 0;
    m_requestedStencilBits = requestedStencil;

    if (!device.modes.empty())
        record.deviceCount = 1;
}

// Clears the tables and resets the wanted depth from the options, which undoes any lowering left
// by an earlier run. Adapters are walked up to kMaxAdapters, and without a Direct3D object there
// are none. With no usable adapter the result of vekReportError is returned.
bool ivekAdapter2::Enumerate()
{
    FreeAdapterTables();
    m_wantedDepthBits = m_options.depthBits;
    m_autoDepthStencil = 1;
    m_adapterCount = 0;

    const UINT adapters = m_d3d ? m_d3d->GetAdapterCount() : 0;
    for (UINT ordinal = 0; ordinal < adapters && m_adapterCount < kMaxAdapters; ordinal++) {
        // A slot is kept only when its adapter yields a device; otherwise the next adapter
        // overwrites it.
        vekAdapterRecord& record = m_adapters[m_adapterCount];
        EnumerateAdapter(ordinal, record);
        if (record.deviceCount > 0)
            m_adapterCount++;
    }

    if (m_adapterCount == 0)
        return vekReportError(VEK_ERR_NO_DEVICE, VEK_LEVEL_BOX | VEK_LEVEL_CRITICAL, kSource, 480);
    return true;
}
