/*
 * Creates, uses and releases the Direct3D 9 device from adapter, device and mode records, and
 * keeps the lists of objects rebuilt after a new device. CreateDevice sizes the window when
 * windowed, fills the present parameters, tries refresh rates in turn, falls back to the adapter's
 * reference device, then publishes the device in g_vekDevice and fills m_caps through FillCaps.
 * Clear, Present and the state-block pair work only while a device exists. DropDevice releases the
 * state block, back buffer and device; ReleaseDevice resets the device first and also releases the
 * Direct3D object and the current records. vekDeviceResources hands its registered textures and
 * meshes to installed restorer callbacks in RestoreAll.
 */
#include "ivekadapter2.h"

#include <algorithm>
#include <iterator>

#include "vekerror.h"
#include "vekreport.h"

using namespace d3d9;

// CreateDevice points this at the new device; DropDevice nulls it only while it still names this
// object's device.
d3d9::Device* g_vekDevice = nullptr;
// FreeAdapterTables keeps m_currentMode when it points here, because this record is not in any
// mode list it frees.
vekModeRecord g_vekWindowMode;

namespace {
const char* const kSource = "ivekadapter2";
// Added to the window height when windowed; CreateDevice then reads the real client size back into
// the mode.
constexpr int kCaptionHeight = 24;
} // namespace

// Every field whose default is nonzero is zeroed here; the rest already default to 0. m_caps
// starts from this, so a capability FillCaps never sets reads as unsupported.
vekRenderOptions vekRenderOptions::Cleared()
{
    vekRenderOptions r;
    r.hwVertexProcessing = r.pureDevice = r.hwTransformAndLighting = 0;
    r.depthBits = 0;
    r.discardTextureImages = 0;
    r.bumpMapping = r.mipMapping = 0;
    r.magAnisotropic = r.magLinear = r.magPoint = 0;
    r.minAnisotropic = r.minLinear = r.minPoint = 0;
    r.mipLinear = r.mipPoint = 0;
    return r;
}

// ---- Device resources ----------------------------------------------------------------------

vekDeviceResources::TextureRestorer vekDeviceResources::s_restoreTexture = nullptr;
// Each hook is null until installed, and RestoreAll skips a null hook.
vekDeviceResources::MeshRestorer vekDeviceResources::s_restoreMesh = nullptr;
vekDeviceResources::LightRestorer vekDeviceResources::s_restoreLights = nullptr;
vekDeviceResources::EffectRestorer vekDeviceResources::s_restoreEffects = nullptr;

// Linear search over the pointer list; the object is not dereferenced.
bool vekDeviceResources::IsRegistered(const vekTexture* texture) const
{
    return std::find(m_textures.begin(), m_textures.end(), texture) != m_textures.end();
}

bool vekDeviceResources::IsRegistered(const vekMesh* mesh) const
{
    return std::find(m_meshes.begin(), m_meshes.end(), mesh) != m_meshes.end();
}

bool vekDeviceResources::AddTexture(vekTexture* texture)
{
    if (!texture || IsRegistered(texture))
        return false;
    // The duplicate check above keeps each texture listed at most once.
    m_textures.push_back(texture);
    return true;
}

bool vekDeviceResources::AddMesh(vekMesh* mesh)
{
    if (!mesh)
        return false;
    // Skipping the push keeps each mesh listed once, so RestoreAll rebuilds it once.
    if (!IsRegistered(mesh))
        m_meshes.push_back(mesh);
    return true;
}

bool vekDeviceResources::RemoveTexture(vekTexture* texture)
{
    if (!texture || !IsRegistered(texture))
        return false;
    // std::erase removes every matching entry; the registration check above is what lets this
    // return false.
    std::erase(m_textures, texture);
    return true;
}

bool vekDeviceResources::RemoveMesh(vekMesh* mesh)
{
    if (!mesh || !IsRegistered(mesh))
        return false;
    std::erase(m_meshes, mesh);
    return true;
}

bool vekDeviceResources::RestoreAll()
{
    // By index: a rebuild may register further objects.
    for (size_t i = 0; i < m_textures.size(); i++)
        if (s_restoreTexture)
            s_restoreTexture(m_textures[i]);
    // Meshes are restored only after every texture, including textures registered during the
    // texture pass.
    for (size_t i = 0; i < m_meshes.size(); i++)
        if (s_restoreMesh)
            s_restoreMesh(m_meshes[i]);
    if (s_restoreLights)
        s_restoreLights();
    if (s_restoreEffects)
        s_restoreEffects();
    return true;
}

// ---- Adapter -------------------------------------------------------------------------------

ivekAdapter2::~ivekAdapter2()
{
    // Mode lists go first, then the device and Direct3D object; the qualified call binds to this
    // class's ReleaseDevice without virtual dispatch.
    FreeAdapterTables();
    ivekAdapter2::ReleaseDevice();
}

bool ivekAdapter2::Present()
{
    // The Present result is not inspected, so this returns true with or without a device.
    if (m_device)
        m_device->Present(nullptr, nullptr, nullptr, nullptr);
    return true;
}

bool ivekAdapter2::Clear(D3DCOLOR colour, bool fullViewport)
{
    // Without a device there is nothing to clear, and that counts as success.
    if (!m_device)
        return true;
    // Resets the viewport to the whole back buffer with depth 0 to 1; a negative stored size
    // becomes 0. Example: 800 by 600 gives the viewport 0, 0, 800, 600.
    if (fullViewport) {
        D3DVIEWPORT9 vp{0,
                        0,
                        static_cast<DWORD>(std::max(m_backBufferWidth, 0)),
                        static_cast<DWORD>(std::max(m_backBufferHeight, 0)),
                        0.0f,
                        1.0f};
        m_device->SetViewport(&vp);
    }
    DWORD flags = D3DCLEAR_TARGET;
    // Depth and stencil are cleared only when the device has them; depth goes to 1.0 and stencil
    // to 0.
    if (m_autoDepthStencil)
        flags |= D3DCLEAR_ZBUFFER;
    if (m_stencilBits > 0)
        flags |= D3DCLEAR_STENCIL;
    const HRESULT hr = m_device->Clear(0, nullptr, flags, colour, 1.0f, 0);
    // The reporter's return value becomes this method's result.
    if (FAILED(hr))
        return vekReportError(hr, VEK_LEVEL_HRESULT | VEK_LEVEL_BOX, kSource, 390);
    return true;
}

bool ivekAdapter2::CaptureStates()
{
    // The previous block is released first, so at most one block is held.
    if (m_stateBlock) {
        m_stateBlock->Release();
        m_stateBlock = nullptr;
    }
    // On any failure m_stateBlock stays null, and RestoreStates then does nothing.
    if (!m_device || FAILED(m_device->CreateStateBlock(D3DSBT_ALL, &m_stateBlock)) || !m_stateBlock) {
        m_stateBlock = nullptr;
        return false;
    }
    // Capture records the current device state; RestoreStates applies it back.
    m_stateBlock->Capture();
    return true;
}

bool ivekAdapter2::RestoreStates()
{
    if (m_stateBlock)
        m_stateBlock->Apply();
    return true;
}

void ivekAdapter2::DropDevice()
{
    // The state block belongs to the device and goes with it.
    if (m_stateBlock) {
        m_stateBlock->Release();
        m_stateBlock = nullptr;
    }
    if (m_backBuffer) {
        m_backBuffer->Release();
        m_backBuffer = nullptr;
    }
    if (m_device) {
        m_device->EvictManagedResources();
        // Leaves g_vekDevice alone if it already names another device.
        if (g_vekDevice == m_device)
            g_vekDevice = nullptr;
        m_device->Release();
        m_device = nullptr;
    }
}

bool ivekAdapter2::ReleaseDevice()
{
    // The device is reset with the last present parameters before DropDevice releases it; the
    // result is not checked.
    if (m_device)
        m_device->Reset(&m_presentParams);
    DropDevice();
    if (m_d3d) {
        m_d3d->Release();
        m_d3d = nullptr;
    }
    // These pointed into m_adapters, a caller's records or g_vekWindowMode and must not outlive
    // the device.
    m_currentAdapter = nullptr;
    m_currentDevice = nullptr;
    m_currentMode = nullptr;
    return true;
}

void ivekAdapter2::FreeAdapterTables()
{
    // Swapping with an empty vector frees the capacity as well as the entries; names and
    // identifiers stay.
    for (vekAdapterRecord& adapter : m_adapters)
        for (vekDeviceRecord& device : adapter.devices)
            std::vector<vekModeRecord>().swap(device.modes);
    // The current mode lived in a freed list unless it is the window mode.
    if (m_currentMode != &g_vekWindowMode)
        m_currentMode = nullptr;
    m_adapterCount = 0;
}

bool ivekAdapter2::CreateDevice(vekAdapterRecord* adapter, vekDeviceRecord* device, vekModeRecord* mode,
                                bool fullScreen)
{
    // Null records fail before any state changes.
    if (!adapter || !device || !mode)
        return false;
    // The Direct3D object is made once and kept across devices until ReleaseDevice.
    if (!m_d3d)
        m_d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!m_d3d)
        return false;
    m_fullScreen = fullScreen ? 1 : 0;

    // The window is centred at the mode size plus the caption height, then the mode record is
    // overwritten with the client size. Example: a 1920 by 1080 screen and an 800 by 600 mode
    // place the window at 560, 240 with size 800 by 624.
    if (!fullScreen) {
        const int screenWidth = win32::GetSystemMetrics(win32::SM_CXSCREEN);
        const int screenHeight = win32::GetSystemMetrics(win32::SM_CYSCREEN);
        win32::SetWindowPos(m_window, win32::HWND_TOP, (screenWidth - mode->width) / 2,
                            (screenHeight - mode->height) / 2, mode->width, mode->height + kCaptionHeight,
                            win32::SWP_SHOWWINDOW);
        win32::RECT client;
        if (win32::GetClientRect(m_window, &client)) {
            mode->width = client.right - client.left;
            mode->height = client.bottom - client.top;
        }
    }
    m_backBufferWidth = mode->width;
    m_backBufferHeight = mode->height;
    m_viewports.SetCursorVisible(true);

    D3DMULTISAMPLE_TYPE multiSample = D3DMULTISAMPLE_NONE;
    const int requested = m_options.multiSampleType;
    // Only 2 to 16 are taken as a multisample type; a lockable back buffer or a type the adapter
    // rejects for this format and window state falls back to none.
    if (requested > 1 && requested <= 16) {
        multiSample = static_cast<D3DMULTISAMPLE_TYPE>(requested);
        if (m_lockableBackBuffer ||
            FAILED(m_d3d->CheckDeviceMultiSampleType(adapter->ordinal, device->type, mode->format, !fullScreen,
                                                     multiSample, nullptr)))
            multiSample = D3DMULTISAMPLE_NONE;
    }

    // Cleared first so nothing from a previous device's parameters carries over.
    m_presentParams = D3DPRESENT_PARAMETERS();
    m_presentParams.BackBufferWidth = static_cast<UINT>(std::max(mode->width, 0));
    m_presentParams.BackBufferHeight = static_cast<UINT>(std::max(mode->height, 0));
    m_presentParams.BackBufferFormat = mode->format;
    m_presentParams.BackBufferCount = 1;
    m_presentParams.MultiSampleType = multiSample;
    m_presentParams.MultiSampleQuality = 0;
    m_presentParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
    m_presentParams.hDeviceWindow = m_window;
    m_presentParams.Windowed = !fullScreen;
    m_presentParams.EnableAutoDepthStencil = m_autoDepthStencil != 0;
    m_presentParams.AutoDepthStencilFormat = mode->depthStencilFormat;
    m_presentParams.Flags = m_lockableBackBuffer ? D3DPRESENTFLAG_LOCKABLE_BACKBUFFER : 0;
    m_presentParams.PresentationInterval =
        m_settings.immediatePresentation ? D3DPRESENT_INTERVAL_IMMEDIATE : D3DPRESENT_INTERVAL_DEFAULT;

    // Too few stencil bits only raises a message box; creation goes on with the mode's stencil
    // bits.
    m_stencilBits = mode->stencilBits;
    if (m_stencilBits < m_requestedStencilBits)
        vekReportError(VEK_ERR_NO_STENCIL, VEK_LEVEL_BOX, kSource, 144);

    // Full screen asks for 85 Hz, then 75 Hz, then the adapter's default; a window has no rate.
    static const UINT kFullScreenRates[] = {85, 75, 0, 0};
    static const UINT kWindowRates[] = {0};
    const UINT* rates = fullScreen ? kFullScreenRates : kWindowRates;
    const size_t rateCount = fullScreen ? std::size(kFullScreenRates) : std::size(kWindowRates);
    Device* created = nullptr;
    HRESULT hr = D3DERR_NOTAVAILABLE;
    for (size_t i = 0; i < rateCount; i++) {
        m_presentParams.FullScreen_RefreshRateInHz = rates[i];
        created = nullptr;
        hr = m_d3d->CreateDevice(adapter->ordinal, device->type, m_window, device->behaviour, &m_presentParams,
                                 &created);
        // A success or any error other than these two ends the loop; these two move on to the next
        // rate. A window makes one attempt with rate 0.
        if (hr != D3DERR_INVALIDCALL && hr != D3DERR_NOTAVAILABLE)
            break;
    }

    // Both errors are reported, then the first reference-type device in the adapter's list,
    // counted 0 to 8, is created with its own behaviour flags and the same present parameters;
    // with no such device creation fails.
    if (FAILED(hr) || !created) {
        vekReportError(hr, VEK_LEVEL_HRESULT | VEK_LEVEL_BOX, kSource, 170);
        vekReportError(VEK_ERR_REFERENCE_RASTERIZER, VEK_LEVEL_BOX, kSource, 171);
        const vekDeviceRecord* reference = nullptr;
        const int count = std::clamp(adapter->deviceCount, 0, vekAdapterRecord::kMaxDevices);
        for (int i = 0; i < count && !reference; i++)
            if (adapter->devices[i].type == D3DDEVTYPE_REF)
                reference = &adapter->devices[i];
        if (!reference)
            return false;
        created = nullptr;
        hr = m_d3d->CreateDevice(adapter->ordinal, D3DDEVTYPE_REF, m_window, reference->behaviour, &m_presentParams,
                                 &created);
        if (FAILED(hr) || !created)
            return vekReportError(hr, VEK_LEVEL_HRESULT | VEK_LEVEL_BOX, kSource, 184);
    }

    // The device is published before its caps are read, so a caps failure below must drop it
    // again.
    m_device = created;
    g_vekDevice = created;
    m_device->SetStillDetection(m_stillDetection != 0);
    // m_backBuffer holds the back buffer surface until DropDevice releases it; the result is not
    // checked.
    m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &m_backBuffer);
    Clear(0, true);

    D3DCAPS9 caps;
    hr = m_device->GetDeviceCaps(&caps);
    // The current records stay as they were, since they are set only after this point.
    if (FAILED(hr)) {
        vekReportError(hr, VEK_LEVEL_HRESULT | VEK_LEVEL_BOX, kSource, 199);
        DropDevice();
        return false;
    }
    // FillCaps can write mode.bumpFormat into the caller's record.
    FillCaps(caps, *adapter, *device, *mode);

    // The current records point at the caller's records, which must live as long as the device.
    m_currentAdapter = adapter;
    m_currentDevice = device;
    m_currentMode = mode;
    Clear(0, true);
    return true;
}

void ivekAdapter2::FillCaps(const D3DCAPS9& caps, const vekAdapterRecord& adapter, const vekDeviceRecord& device,
                            vekModeRecord& mode)
{
    vekRenderOptions& c = m_caps;
    auto has = [](DWORD bits, DWORD flag) -> uint8_t { return (bits & flag) ? 1 : 0; };

    c.hwRasterization = has(caps.DevCaps, D3DDEVCAPS_HWRASTERIZATION);
    c.directionalLights = has(caps.VertexProcessingCaps, D3DVTXPCAPS_DIRECTIONALLIGHTS);
    // Pure and mixed come from the behaviour flags chosen for the device record, not from the
    // caps.
    c.pureDevice = has(device.behaviour, D3DCREATE_PUREDEVICE);
    c.mixedVertexProcessing = has(device.behaviour, D3DCREATE_MIXED_VERTEXPROCESSING);
    // Stays 1 unless mixed vertex processing is on without both directional lights and at least 3
    // blend matrices. Example: mixed, directional lights, 2 matrices gives 0.
    c.hwTransformAndLighting =
        (!c.mixedVertexProcessing || (c.directionalLights && caps.MaxVertexBlendMatrices >= 3)) ? 1 : 0;
    c.cpuSkinning = 1;

    c.wFog = has(caps.RasterCaps, D3DPRASTERCAPS_WFOG);
    c.tableFog = has(caps.RasterCaps, D3DPRASTERCAPS_FOGTABLE);
    c.vertexFog = has(caps.RasterCaps, D3DPRASTERCAPS_FOGVERTEX);
    c.wBuffer = has(caps.RasterCaps, D3DPRASTERCAPS_WBUFFER);
    c.mipMapping = has(caps.RasterCaps, D3DPRASTERCAPS_MIPMAPLODBIAS);

    c.magAnisotropic = has(caps.TextureFilterCaps, D3DPTFILTERCAPS_MAGFANISOTROPIC);
    c.magLinear = has(caps.TextureFilterCaps, D3DPTFILTERCAPS_MAGFLINEAR);
    c.magPoint = has(caps.TextureFilterCaps, D3DPTFILTERCAPS_MAGFPOINT);
    c.minAnisotropic = has(caps.TextureFilterCaps, D3DPTFILTERCAPS_MINFANISOTROPIC);
    c.minLinear = has(caps.TextureFilterCaps, D3DPTFILTERCAPS_MINFLINEAR);
    c.minPoint = has(caps.TextureFilterCaps, D3DPTFILTERCAPS_MINFPOINT);
    c.mipLinear = has(caps.TextureFilterCaps, D3DPTFILTERCAPS_MIPFLINEAR);
    c.mipPoint = has(caps.TextureFilterCaps, D3DPTFILTERCAPS_MIPFPOINT);

    c.bumpMapping = 0;
    // Bump mapping needs a bit of 0x16 in the low byte of TextureOpCaps and then a bump format the
    // device accepts as a texture on the mode's format, tried in list order; the first one found
    // goes into mode.bumpFormat. With none, bumpMapping stays 0 and mode.bumpFormat is unchanged.
    if ((caps.TextureOpCaps & 0xFF) & 0x16) {
        static const D3DFORMAT kBumpFormats[] = {D3DFMT_V8U8, D3DFMT_L6V5U5, D3DFMT_X8L8V8U8};
        for (D3DFORMAT format : kBumpFormats) {
            if (SUCCEEDED(
                    m_d3d->CheckDeviceFormat(adapter.ordinal, device.type, mode.format, 0, D3DRTYPE_TEXTURE, format))) {
                mode.bumpFormat = format;
                c.bumpMapping = 1;
                break;
            }
        }
    }

    // Two or more simultaneous textures count as multi-texture support.
    c.multiTexture = caps.MaxSimultaneousTextures >= 2 ? 1 : 0;
    m_maxTextureWidth = static_cast<int32_t>(caps.MaxTextureWidth);
    m_maxTextureHeight = static_cast<int32_t>(caps.MaxTextureHeight);
    m_maxAnisotropy = static_cast<int32_t>(caps.MaxAnisotropy);
    c.maxVertexBlendMatrices = static_cast<int32_t>(caps.MaxVertexBlendMatrices);
}

// Walks the adapters (0 to 5) and their windowed devices (0 to 8), copying each desktop-format
// mode's bits and formats into mode with the adapter's desktop format. The first mode whose
// depth-stencil format is one of the four listed wins at once; otherwise the last desktop-format
// mode of the first device that has one is kept. Width and height are never written.
bool ivekAdapter2::FindDefaultMode(vekModeRecord* mode)
{
    if (!mode)
        return false;
    // colourBits 0 marks that nothing has been copied yet; both the device check below and the
    // false result rely on it.
    mode->colourBits = 0;
    const int adapters = std::clamp(m_adapterCount, 0, kMaxAdapters);
    for (int a = 0; a < adapters; a++) {
        const vekAdapterRecord& adapter = m_adapters[a];
        const int devices = std::clamp(adapter.deviceCount, 0, vekAdapterRecord::kMaxDevices);
        for (int d = 0; d < devices; d++) {
            const vekDeviceRecord& device = adapter.devices[d];
            if (!device.windowed)
                continue;
            for (const vekModeRecord& m : device.modes) {
                if (!m.desktopFormat)
                    continue;
                mode->colourBits = m.colourBits;
                mode->stencilBits = m.stencilBits;
                mode->bumpFormat = m.bumpFormat;
                mode->depthStencilFormat = m.depthStencilFormat;
                mode->format = adapter.desktopMode.Format;
                switch (m.depthStencilFormat) {
                case D3DFMT_D32:
                case D3DFMT_D24S8:
                case D3DFMT_D24X8:
                case D3DFMT_D32F_LOCKABLE:
                    return true;
                default:
                    break;
                }
            }
            // No preferred depth format on this device: keep its last desktop-format mode rather
            // than trying further devices.
            if (mode->colourBits != 0)
                return true;
        }
    }
    // Reached only when no windowed device has a desktop-format mode; colourBits is then 0.
    return false;
}
