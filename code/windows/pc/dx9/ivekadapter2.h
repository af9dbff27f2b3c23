// The engine's Direct3D 9 layer: adapter, device-type and mode tables, depth-stencil choice,
// device creation, clear and present, and the lists of resources rebuilt after a new device.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "d3d9/d3d9.h"
#include "vekviewport.h"
#include "win32/win32.h"

class vekTexture;
class vekMesh;

// Start settings of the device; the application fills it, the configuration dialog changes it.
struct vekDeviceSettings
{
    win32::HINSTANCE instance = nullptr;
    win32::HWND window = nullptr; // null: the engine creates its own window
    uint8_t showDialog = 1;
    int32_t adapter = 0;
    int32_t device = 0;
    // 0 or more: index into the device's modes, full screen. Negative: a window of the large
    // (-4), medium (-3) or small (any other) window size.
    int32_t mode = -1;
    int32_t minSizeIndex = 2;
    int32_t maxSizeIndex = 15;
    int32_t preferredSizeIndex = 3;
    int32_t smallWindowSize = 2;
    int32_t mediumWindowSize = 3;
    int32_t largeWindowSize = 5;
    int32_t minColourBits = 16;
    int32_t maxColourBits = 32;
    int32_t preferredColourBits = 16;
    int32_t width = 640; // the custom size (size index 17)
    int32_t height = 480;
    uint8_t allowWindowed = 1;
    uint8_t allowFullScreen = 1;
    uint8_t immediatePresentation = 1;
    uint8_t windowed = 1;
};

// Requested render options; the device capabilities use the same record, filled at device
// creation with what the device supports.
struct vekRenderOptions
{
    uint8_t hwVertexProcessing = 1; // hardware vertex processing allowed
    uint8_t pureDevice = 1;         // pure device allowed
    uint8_t mixedVertexProcessing = 0;
    uint8_t hwTransformAndLighting = 1;
    uint8_t cpuSkinning = 0;
    uint8_t wBuffer = 0;
    int32_t depthBits = 15;      // wanted depth buffer bits
    int32_t multiSampleType = 0; // 0 to 16
    float lodBias = 0.0f;        // mip-map level-of-detail bias
    uint8_t discardTextureImages = 1;
    uint8_t discardMeshCopies = 0;
    uint8_t normaliseNormals = 0;
    uint8_t twoSidedMeshes = 0;

    // Texture stage preferences (options) or device support (capabilities).
    uint8_t bumpMapping = 1;
    uint8_t multiTexture = 0;
    uint8_t mipMapping = 1;
    uint8_t magLevel5 = 0;
    uint8_t magLevel4 = 0;
    uint8_t magAnisotropic = 1;
    uint8_t magLinear = 1;
    uint8_t magPoint = 1;
    uint8_t minAnisotropic = 1;
    uint8_t minLinear = 1;
    uint8_t minPoint = 1;
    uint8_t mipLinear = 1;
    uint8_t mipPoint = 1;
    uint8_t clampAddressing = 0;

    // Capabilities only.
    uint8_t hwRasterization = 0;
    uint8_t directionalLights = 0;
    uint8_t wFog = 0;
    uint8_t tableFog = 0;
    uint8_t vertexFog = 0;
    int32_t maxVertexBlendMatrices = 0;

    // A record with every flag and number cleared.
    static vekRenderOptions Cleared();
};

struct vekModeRecord
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t colourBits = 0;
    int32_t stencilBits = 0;
    d3d9::D3DFORMAT format = d3d9::D3DFMT_UNKNOWN;
    d3d9::D3DFORMAT bumpFormat = d3d9::D3DFMT_UNKNOWN; // filled at device creation
    d3d9::D3DFORMAT depthStencilFormat = d3d9::D3DFMT_UNKNOWN;
    uint8_t desktopFormat = 0; // the mode has the adapter's desktop format
};

struct vekDeviceRecord
{
    std::string name; // "HAL", "REFERENCE" or "SOFTWARE"
    d3d9::D3DCAPS9 caps;
    d3d9::D3DDEVTYPE type = d3d9::D3DDEVTYPE_HAL;
    std::vector<vekModeRecord> modes;
    d3d9::DWORD behaviour = 0; // behaviour flags for device creation
    uint8_t hardware = 0;
    uint8_t windowed = 0; // can run in a window

    int ModeCount() const { return static_cast<int>(modes.size()); }
};

struct vekAdapterRecord
{
    static constexpr int kMaxDevices = 8;
    static constexpr size_t kMaxNameLength = 63;

    d3d9::UINT ordinal = 0;
    std::string name;
    d3d9::D3DADAPTER_IDENTIFIER9 identifier;
    d3d9::D3DDISPLAYMODE desktopMode;
    int32_t deviceCount = 0;
    vekDeviceRecord devices[kMaxDevices];
};

// The abstract display: present, clear and state capture.
class vekDisplay
{
public:
    virtual ~vekDisplay() = default;
    virtual bool Present() = 0;
    virtual bool Clear(d3d9::D3DCOLOR colour, bool fullViewport) = 0;
    virtual bool CaptureStates() { return true; }
    virtual bool RestoreStates() { return true; }
};

// The display state shared by the engine's parts.
class vekDisplaySettings : public vekDisplay
{
public:
    static constexpr int kMaxAdapters = 5;

    virtual bool Enumerate() = 0;
    virtual bool CreateDevice(vekAdapterRecord* adapter, vekDeviceRecord* device, vekModeRecord* mode,
                              bool fullScreen) = 0;
    virtual bool ReleaseDevice() = 0;
    virtual bool FindDefaultMode(vekModeRecord* mode) = 0;

    vekViewportSet m_viewports;
    win32::HWND m_window = nullptr;
    vekRenderOptions m_caps = vekRenderOptions::Cleared();
    vekRenderOptions m_options;
    uint8_t m_fullScreen = 0;
    int32_t m_backBufferWidth = 0; // client size in a window, mode size in full screen
    int32_t m_backBufferHeight = 0;
    int32_t m_maxTextureWidth = 0;
    int32_t m_maxTextureHeight = 0;
    int32_t m_stencilBits = 0; // of the device's depth-stencil format
    int32_t m_requestedStencilBits = 0;
    int32_t m_maxAnisotropy = 0;
    uint8_t m_lockableBackBuffer = 0;
    // Every device made tells still pictures (d3d9::Device::SetStillDetection).
    uint8_t m_stillDetection = 0;
    // The engine's copy of the settings block.
    vekDeviceSettings m_settings;
    int32_t m_adapterCount = 0;
    int32_t m_chosenAdapter = 0;
    int32_t m_chosenDevice = 0;
    int32_t m_chosenMode = 0;
    vekAdapterRecord m_adapters[kMaxAdapters];
    vekAdapterRecord* m_currentAdapter = nullptr;
    vekDeviceRecord* m_currentDevice = nullptr;
    vekModeRecord* m_currentMode = nullptr;
};

// Textures and meshes whose device copies are rebuilt after the device is re-created.
class vekDeviceResources
{
public:
    // Rebuilders of the device copies, installed by the texture, mesh and light code.
    using TextureRestorer = void (*)(vekTexture* texture);
    using MeshRestorer = void (*)(vekMesh* mesh);
    using LightRestorer = void (*)();
    using EffectRestorer = void (*)();
    static TextureRestorer s_restoreTexture;
    static MeshRestorer s_restoreMesh;
    static LightRestorer s_restoreLights;
    static EffectRestorer s_restoreEffects;

    // False for null or an already registered texture.
    bool AddTexture(vekTexture* texture);
    // False for null; an already registered mesh is left as it is (true).
    bool AddMesh(vekMesh* mesh);
    // False for null or an unregistered object; otherwise every entry for it goes.
    bool RemoveTexture(vekTexture* texture);
    bool RemoveMesh(vekMesh* mesh);
    bool IsRegistered(const vekTexture* texture) const;
    bool IsRegistered(const vekMesh* mesh) const;
    // Textures in order, then meshes in order, then the lights, then the effects.
    bool RestoreAll();

    std::vector<vekTexture*> m_textures;
    std::vector<vekMesh*> m_meshes;
};

class ivekAdapter2 : public vekDisplaySettings
{
public:
    ivekAdapter2() = default;
    ~ivekAdapter2() override;
    ivekAdapter2(const ivekAdapter2&) = delete;
    ivekAdapter2& operator=(const ivekAdapter2&) = delete;

    bool Present() override;
    bool Clear(d3d9::D3DCOLOR colour, bool fullViewport) override;
    bool CaptureStates() override;
    bool RestoreStates() override;
    bool Enumerate() override;
    bool CreateDevice(vekAdapterRecord* adapter, vekDeviceRecord* device, vekModeRecord* mode,
                      bool fullScreen) override;
    bool ReleaseDevice() override;
    bool FindDefaultMode(vekModeRecord* mode) override;

    // Frees every device's mode list; the adapter count becomes 0.
    void FreeAdapterTables();
    // Picks the depth-stencil format for a display format from the wanted depth bits (lowered
    // for good when nothing fits) and the requested stencil bits.
    bool ChooseDepthStencil(d3d9::UINT adapter, d3d9::D3DDEVTYPE type, d3d9::D3DFORMAT format,
                            d3d9::D3DFORMAT* depthStencil, int* depthBits, int* stencilBits);
    static int FormatBits(d3d9::D3DFORMAT format);
    // Width ascending, then height ascending, then colour bits descending.
    static int CompareModes(const vekModeRecord& a, const vekModeRecord& b);

    d3d9::Direct3D* m_d3d = nullptr;
    d3d9::D3DPRESENT_PARAMETERS m_presentParams;
    d3d9::Device* m_device = nullptr;
    d3d9::Surface* m_backBuffer = nullptr;
    d3d9::StateBlock* m_stateBlock = nullptr;
    uint8_t m_autoDepthStencil = 1;
    int32_t m_wantedDepthBits = 0;
    int32_t m_bonePaletteSize = 4;

private:
    void EnumerateAdapter(d3d9::UINT ordinal, vekAdapterRecord& record);
    d3d9::DWORD BehaviourFlags(const d3d9::D3DCAPS9& caps) const;
    void FillCaps(const d3d9::D3DCAPS9& caps, const vekAdapterRecord& adapter, const vekDeviceRecord& device,
                  vekModeRecord& mode);
    void DropDevice();
};

// The device of the engine (null without one).
extern d3d9::Device* g_vekDevice;
// The mode record of windowed devices: the window size and the desktop's formats.
extern vekModeRecord g_vekWindowMode;
