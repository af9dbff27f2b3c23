// The engine object: the Direct3D 9 layer extended with the engine's managers, its start-up,
// device re-creation, display size table and model and texture folders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ivekadapter2.h"
#include "vekbase.h"
#include "vekeffect.h"
#include "vekerror.h"
#include "vekinput.h"
#include "veklight.h"
#include "vekload.h"
#include "vekrend.h"
#include "vektexmng.h"
#include "vektimer.h"
#include "vekviewport.h"
#include "win32/win32.h"

class vekCamera;
class vekNamedGroup;

// Display size table: indexes 0 to 16 are fixed sizes, 17 the settings' custom size, 18 none.
struct vekDisplaySize
{
    int32_t width;
    int32_t height;
};
inline constexpr int vekDisplaySizeCount = 17;
inline constexpr int vekSizeIndexCustom = 17;
inline constexpr int vekSizeIndexNone = 18;
extern const vekDisplaySize g_vekDisplaySizes[vekDisplaySizeCount];

// Table index of a size; 17 for the settings' custom size, 18 for any other.
int vekDisplaySizeIndex(int width, int height, const vekDeviceSettings& settings);
// Size of a table index or of 17 (the custom size); false for other indexes.
bool vekDisplaySizeOf(int index, const vekDeviceSettings& settings, int* width, int* height);

// folder + "/" + file, or the file alone when the folder is empty or the file is absolute
// (two characters or more, starting with '/', '.' or '\', or ':' as second or third
// character). A null file gives "".
std::string JoinPath(const char* folder, const char* file);

// The hooks between the engine's parts (scene drawing and kit, meshes, texture lists, drop
// shadows), installed in one place when an engine is made.
void vekInstallEngineHooks();

class vekEngineBase : public ivekAdapter2
{
public:
    vekEngineBase();
    ~vekEngineBase() override;

    virtual bool Init(const vekDeviceSettings& settings) = 0;
    virtual bool Release() = 0;
    virtual bool ResetDevice() = 0;
    // The root folder becomes the current directory, with '/' separators.
    virtual void SetRootFromCurrentDirectory();

    int ModeIndexOf(int width, int height) const;
    bool ModeSizeOf(int index, int* width, int* height) const;
    // First mode of the preferred size and colour bits (full screen allowed) or of the
    // desktop's format; on failure the index of the last mode of the preferred size.
    bool PickAdapterMode(const vekDeviceRecord& device, int* mode);
    // First hardware device with a mode that PickAdapterMode accepts.
    bool PickDeviceAndMode(const vekAdapterRecord& adapter, int* device, int* mode);
    // Re-creates the device and rebuilds the registered device resources.
    bool RestoreDevice();

    void SetModelFolder(const char* path, bool relative);
    void SetTextureFolder(const char* path, bool relative);
    std::string RootPath(const char* file) const;
    std::string ModelPath(const char* file) const;
    std::string TexturePath(const char* file) const;

    vekCamera* m_currentCamera = nullptr;
    vekViewport* m_currentViewport = nullptr;

    // Managers, constructed in this order and destroyed in the reverse order.
    // (loader)
    vekLoader m_loader;

    // (light manager)
    vekLightManager m_lightManager;

    // (renderer)
    ivekRenderer m_renderer;

    // (texture manager)
    vekTextureManager m_textureManager;

    vekNamedGroup m_namedGroup;
    vekTimer m_timer;
    ivekErrorReporter9 m_reporter;
    vekDirectInput m_input;
    vekEffectList m_effects;

    vekDeviceResources m_resources;
    std::string m_rootFolder;
    std::string m_modelFolder;
    std::string m_textureFolder;
};

class ivekEngine : public vekEngineBase
{
public:
    ivekEngine() = default;

    // Takes the settings, creates Direct3D, enumerates and chooses adapter, device and mode.
    // The device itself is created by ResetDevice.
    bool Init(const vekDeviceSettings& settings) override;
    // Frees the adapter tables and releases the device.
    bool Release() override;
    // Releases the device and creates it again for the chosen adapter, device and mode.
    bool ResetDevice() override;
};

// The engine (null when none exists).
extern vekEngineBase* g_vekEngine;
// Lower limits of every camera's near and far clip distances.
extern float g_vekNearClipMin;
extern float g_vekFarClipMin;
// Only the first target of each morph is built and deformed.
extern bool g_vekMorphFirstTargetOnly;

// The application's window, null without an application; the application defines it.
win32::HWND vekAppWindow();
