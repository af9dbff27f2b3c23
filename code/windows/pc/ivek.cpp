/*
 * Holds the engine globals and the base engine: the table of display sizes and its lookups, and
 * the joining of file names to the root, model and texture folders. It also chooses a device and
 * mode from enumerated adapter records and implements the Direct3D 9 engine's Init, Release and
 * ResetDevice. The base constructor registers the engine and its reporter in globals, and the
 * destructor clears them only while they still point at it. Init creates the Direct3D object,
 * enumerates, and clamps the chosen adapter, device and mode. ResetDevice then builds the device
 * from those choices: full screen for a mode index of 0 or more, windowed through the shared
 * window mode otherwise.
 */
#include "ivek.h"
#include "vekerror.h"

#include <algorithm>
#include <cstring>

#include "ivekconfig.h"

#include "vekfont.h"
#include "vekmater.h"
#include "vekmesh.h"
#include "vekrend.h"
#include "vekreport.h"
#include "vekshadow.h"
#include "veksprite.h"

// Set by the vekEngineBase constructor and cleared by its destructor; the free functions below
// fall back to defaults when it is null.
vekEngineBase* g_vekEngine = nullptr;
float g_vekNearClipMin = 0.0f;
float g_vekFarClipMin = 0.0f;
bool g_vekMorphFirstTargetOnly = true;

namespace {
const char* const kSource = "ivek";
} // namespace

// Default for when no application is linked in.
__attribute__((weak)) win32::HWND vekAppWindow() { return nullptr; }

bool vekEngineIsFullScreen() { return g_vekEngine && g_vekEngine->m_fullScreen; }

float vekEngineFrameStep() { return g_vekEngine ? g_vekEngine->m_timer.m_frameStep : 0.0f; }

// ---- Display sizes and paths ---------------------------------------------------------------

const vekDisplaySize g_vekDisplaySizes[vekDisplaySizeCount] = {
    {320, 240},   {512, 384},   {640, 480},   {800, 600},   {1024, 640},  {1024, 768},
    {1280, 800},  {1280, 960},  {1440, 900},  {1600, 1050}, {1600, 1024}, {1600, 1200},
    {1920, 1200}, {1920, 1440}, {2048, 1280}, {2048, 1536}, {2560, 1600},
};

int vekDisplaySizeIndex(int width, int height, const vekDeviceSettings& settings)
{
    // The table is searched first, so custom settings equal to a table size still give the table
    // index; a size found nowhere gives vekSizeIndexNone.
    for (int i = 0; i < vekDisplaySizeCount; i++)
        if (g_vekDisplaySizes[i].width == width && g_vekDisplaySizes[i].height == height)
            return i;
    if (width == settings.width && height == settings.height)
        return vekSizeIndexCustom;
    return vekSizeIndexNone;
}

bool vekDisplaySizeOf(int index, const vekDeviceSettings& settings, int* width, int* height)
{
    int w, h;
    if (index >= 0 && index < vekDisplaySizeCount) {
        w = g_vekDisplaySizes[index].width;
        h = g_vekDisplaySizes[index].height;
    } else if (index == vekSizeIndexCustom) {
        w = settings.width;
        h = settings.height;
    } else {
        return false;
    }
    // Null outputs are allowed, and on false neither output is touched.
    if (width)
        *width = w;
    if (height)
        *height = h;
    return true;
}

std::string JoinPath(const char* folder, const char* file)
{
    // A null file gives an empty string, not the folder.
    if (!file)
        return std::string();
    const size_t length = std::strlen(file);
    // A path counts as absolute when it starts with '/', '\\' or '.', or has a drive colon as its
    // second or third character; a one-character name is always joined. Example: folder "C:/game"
    // with "tex/a.dds" gives "C:/game/tex/a.dds", while "./a.dds" comes back as given.
    const bool absolute = length >= 2 && (file[0] == '/' || file[0] == '.' || file[0] == '\\' || file[1] == ':' ||
                                          (length >= 3 && file[2] == ':'));
    if (!folder || !*folder || absolute)
        return std::string(file);
    return std::string(folder) + "/" + file;
}

// ---- Engine base ---------------------------------------------------------------------------

void vekInstallEngineHooks()
{
    vekInstallRendererHooks();
    // After the renderer's: the kit's overlays add the progress overlay to the panels.
    vekInstallSceneKit();
    vekInstallMeshHooks();
    vekInstallTextureListHooks();
    vekInstallDropShadows();
}

vekEngineBase::vekEngineBase()
{
    g_vekEngine = this;
    g_vekReporter = &m_reporter;
    vekEngineBase::SetRootFromCurrentDirectory();
    vekInstallEngineHooks();
}

vekEngineBase::~vekEngineBase()
{
    vekReleaseDefaultFontTextures();
    // Cleared only while they still name this engine, so a newer engine's registration survives.
    if (g_vekReporter == &m_reporter)
        g_vekReporter = nullptr;
    if (g_vekEngine == this)
        g_vekEngine = nullptr;
}

void vekEngineBase::SetRootFromCurrentDirectory()
{
    char buffer[260] = {};
    const win32::DWORD length = win32::GetCurrentDirectoryA(sizeof buffer, buffer);
    // GetCurrentDirectoryA returns 0 on failure and the needed size when the buffer is too small;
    // both leave the root empty rather than truncated.
    if (length == 0 || length >= sizeof buffer)
        buffer[0] = '\0';
    m_rootFolder = buffer;
    // Backslashes become '/' to match the separator JoinPath inserts.
    std::replace(m_rootFolder.begin(), m_rootFolder.end(), '\\', '/');
}

int vekEngineBase::ModeIndexOf(int width, int height) const { return vekDisplaySizeIndex(width, height, m_settings); }

bool vekEngineBase::ModeSizeOf(int index, int* width, int* height) const
{
    return vekDisplaySizeOf(index, m_settings, width, height);
}

bool vekEngineBase::PickAdapterMode(const vekDeviceRecord& device, int* mode)
{
    // The fallback is the last mode whose size matches the preferred size index, or 0 when none
    // does.
    int fallback = 0;
    for (int i = 0; i < device.ModeCount(); i++) {
        const vekModeRecord& m = device.modes[i];
        const bool sizeMatches = ModeIndexOf(m.width, m.height) == m_settings.preferredSizeIndex;
        if (sizeMatches)
            fallback = i;
        // Full screen needs both the preferred size and the preferred colour depth; windowed takes
        // the first mode with a desktop format.
        const bool accepted = m_settings.allowFullScreen ? sizeMatches && m.colourBits == m_settings.preferredColourBits
                                                         : m.desktopFormat != 0;
        if (accepted) {
            if (mode)
                *mode = i;
            // m_settings.mode changes only when a mode is accepted.
            m_settings.mode = i;
            return true;
        }
    }
    if (mode)
        *mode = fallback;
    return false;
}

bool vekEngineBase::PickDeviceAndMode(const vekAdapterRecord& adapter, int* device, int* mode)
{
    int lastDevice = 0;
    int lastMode = 0;
    bool found = false;
    const int count = std::clamp(adapter.deviceCount, 0, vekAdapterRecord::kMaxDevices);
    // Only hardware devices are tried, stopping at the first with an accepted mode. On failure the
    // outputs name the last hardware device tried and its fallback mode, or 0 and 0 if there was
    // none.
    for (int d = 0; d < count && !found; d++) {
        if (!adapter.devices[d].hardware)
            continue;
        lastDevice = d;
        found = PickAdapterMode(adapter.devices[d], &lastMode);
    }
    if (found)
        m_settings.device = lastDevice;
    if (device)
        *device = lastDevice;
    if (mode)
        *mode = lastMode;
    return found;
}

bool vekEngineBase::RestoreDevice()
{
    if (!ResetDevice())
        return false;
    // Resources are restored only once the device itself is back.
    return m_resources.RestoreAll();
}

void vekEngineBase::SetModelFolder(const char* path, bool relative)
{
    // A null path leaves the folder empty, so ModelPath then returns file names as given.
    m_modelFolder.clear();
    if (path)
        m_modelFolder = relative ? RootPath(path) : std::string(path);
}

void vekEngineBase::SetTextureFolder(const char* path, bool relative)
{
    m_textureFolder.clear();
    if (path)
        m_textureFolder = relative ? RootPath(path) : std::string(path);
}

std::string vekEngineBase::RootPath(const char* file) const { return JoinPath(m_rootFolder.c_str(), file); }

std::string vekEngineBase::ModelPath(const char* file) const { return JoinPath(m_modelFolder.c_str(), file); }

std::string vekEngineBase::TexturePath(const char* file) const { return JoinPath(m_textureFolder.c_str(), file); }

// ---- Engine --------------------------------------------------------------------------------

bool ivekEngine::Init(const vekDeviceSettings& settings)
{
    m_settings = settings;
    // The root is read again, since the current directory may have changed after construction.
    SetRootFromCurrentDirectory();
    m_fullScreen = settings.windowed ? 0 : 1;
    if (win32::HWND window = vekAppWindow())
        m_window = window;

    // Drops the tables and device of any earlier Init before enumerating again.
    Release();
    m_d3d = d3d9::Direct3DCreate9(d3d9::D3D_SDK_VERSION);
    if (!m_d3d)
        return vekReportError(VEK_ERR_NO_DIRECTX9, VEK_LEVEL_BOX | VEK_LEVEL_CRITICAL, kSource, __LINE__);
    if (!Enumerate())
        return false;

    m_chosenAdapter = m_settings.adapter;
    // An adapter out of range falls back to 0 without a report.
    if (m_chosenAdapter < 0 || m_chosenAdapter >= m_adapterCount)
        m_chosenAdapter = 0;
    const vekAdapterRecord& adapter = m_adapters[m_chosenAdapter];
    const int deviceCount = std::clamp(adapter.deviceCount, 0, vekAdapterRecord::kMaxDevices);
    m_chosenDevice = m_settings.device;
    if (m_chosenDevice < 0 || m_chosenDevice >= deviceCount) {
        // A negative device asks for the default one; only a device that is not there is a fault.
        if (m_chosenDevice >= 0)
            vekReportError(VEK_ERR_DEFAULT_DEVICE, VEK_LEVEL_BOX, kSource, __LINE__);
        // Falls back to the adapter's last device, or 0 when it has none.
        m_chosenDevice = std::max(deviceCount - 1, 0);
        m_settings.device = m_chosenDevice;
    }
    const vekDeviceRecord& device = adapter.devices[m_chosenDevice];
    m_chosenMode = m_settings.mode;
    // Only too large a mode is clamped. A negative one passes through and ResetDevice reads it as
    // a window size; with no modes it becomes -1.
    if (m_chosenMode >= device.ModeCount())
        m_chosenMode = device.ModeCount() - 1;

    if (!m_settings.showDialog)
        return true;
    return ShowConfigDialog(m_settings.instance);
}

bool ivekEngine::Release()
{
    FreeAdapterTables();
    ReleaseDevice();
    return true;
}

bool ivekEngine::ResetDevice()
{
    ReleaseDevice();
    m_renderer.Reset(m_renderer.m_camera);

    // The chosen indexes must name table entries; anything else leaves no device.
    if (m_chosenAdapter < 0 || m_chosenAdapter >= std::min(m_adapterCount, kMaxAdapters))
        return false;
    vekAdapterRecord& adapter = m_adapters[m_chosenAdapter];
    if (m_chosenDevice < 0 || m_chosenDevice >= std::min(adapter.deviceCount, vekAdapterRecord::kMaxDevices))
        return false;
    vekDeviceRecord& device = adapter.devices[m_chosenDevice];

    vekModeRecord* mode = nullptr;
    bool fullScreen = false;
    if (m_chosenMode >= 0) {
        if (m_chosenMode >= device.ModeCount())
            return false;
        mode = &device.modes[m_chosenMode];
        fullScreen = true;
    } else {
        int sizeIndex = m_settings.smallWindowSize;
        // -4 picks the large window size, -3 the medium, and any other negative the small one.
        if (m_chosenMode == -4)
            sizeIndex = m_settings.largeWindowSize;
        else if (m_chosenMode == -3)
            sizeIndex = m_settings.mediumWindowSize;
        // If the size index names no size, the window mode keeps its previous width and height.
        ModeSizeOf(sizeIndex, &g_vekWindowMode.width, &g_vekWindowMode.height);
        FindDefaultMode(&g_vekWindowMode);
        mode = &g_vekWindowMode;
    }

    if (!CreateDevice(&adapter, &device, mode, fullScreen)) {
        ReleaseDevice();
        return false;
    }

    // Viewport 0 covers the whole size of the chosen mode.
    m_viewports.Set(0, vekWholeViewport(mode->width, mode->height), true);
    // The renderer is reset again now that the device and viewport exist.
    m_renderer.Reset(m_renderer.m_camera);
    return true;
}
