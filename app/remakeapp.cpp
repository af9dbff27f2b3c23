#include "remakeapp.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "contentfolder.h"
#include "d3d9/d3d9.h"
#include "exportfile.h"
#include "framepacer.h"
#include "ivek.h"

#include "ivekadapter2.h"
#include "screens.h"
#include "slottransaction.h"
#include "userfolders.h"
#include "vekcamera.h"
#include "vekinput.h"
#include "vekregistry.h"
#include "vekscene.h"

RemakeApp* g_app = nullptr;
uint8_t g_newUi = 0;
const uint8_t g_lockableBackBufferDefault = 1;

namespace {

// The program's icon resource, shown as the window's small icon.
constexpr int kSmallIconId = 196;
// Presents in a row showing the picture before them, after which the main loop rests.
constexpr int kStillFramesToRest = 2;
// The program's exit status when it finds no content to start with.
constexpr int kNoContentStatus = 1;

} // namespace

RemakeApp::RemakeApp()
{
    g_app = this;
    g_screenHost = this;
    g_project = &m_project;
    m_project.SetMusicPlayer(&m_music);
    m_project.SetListener(this);
}

RemakeApp::~RemakeApp()
{
    g_app = nullptr;
    g_screenHost = nullptr;
    g_project = nullptr;
    if (vekCamera::s_eyeGuard == &m_project.EyeGuard())
        vekCamera::s_eyeGuard = nullptr;
    // The screens go with the application (the process ends right after).
    for (MenuScreen*& screen : m_screens) {
        delete screen;
        screen = nullptr;
    }
}

bool RemakeApp::ConfigureDevice(vekDeviceSettings& settings, uint8_t lockableBackBuffer)
{
    vekRenderOptions& o = m_engine.m_options;
    o.mixedVertexProcessing = 1;
    o.hwTransformAndLighting = 0;
    o.cpuSkinning = 1;
    o.depthBits = 24;
    o.multiSampleType = 1;
    o.discardTextureImages = 0;
    o.normaliseNormals = 0;
    o.twoSidedMeshes = 1;
    m_engine.m_requestedStencilBits = 0;
    m_engine.m_lockableBackBuffer = lockableBackBuffer;
    // The main loop rests while the picture stays the same.
    m_engine.m_stillDetection = 1;
    m_engine.m_fullScreen = 0;

    settings.adapter = -1;
    settings.device = -1;
    settings.mode = -4;
    settings.preferredSizeIndex = 5;
    settings.minColourBits = 24;
    settings.preferredColourBits = 32;

    g_vekNearClipMin = 2.5f;
    g_vekFarClipMin = 100000.0f;
    g_vekMorphFirstTargetOnly = false;
    return true;
}

MenuScreen* RemakeApp::Open(int index, int origin)
{
    MenuScreen* screen = Screen(index);
    if (screen)
        screen->SetOrigin(origin);
    return screen;
}

void RemakeApp::CreateScreens(int n)
{
    m_screens[SCREEN_MAIN_MENU] = new MainMenu(n);
    m_screens[SCREEN_PLAY_VIDEO] = new PlayVideo(n);
    m_screens[SCREEN_OPTIONS] = new ScreenOptions(n);
    m_screens[SCREEN_LOAD_SAVED] = new LoadSavedVideo(n);
    m_screens[SCREEN_EDIT_VIDEO] = new EditVideo(n);
    m_screens[SCREEN_SAVE_VIDEO] = new SaveVideo(n);
    m_screens[SCREEN_REMAKE_VIDEO] = new RemakeVideo(n);
    m_screens[SCREEN_PROPS] = new PropsSelection(n);
    m_screens[SCREEN_LIGHTING] = new LightingSelection(n);
    m_screens[SCREEN_EXPORT] = new ExportVideo(n);
    m_screens[SCREEN_CHARACTERS] = new CharacterSelection(n);
    m_screens[SCREEN_PERSONA] = new ChoosePersona(n);
}

bool RemakeApp::Init(win32::HINSTANCE instance)
{
    vekDeviceSettings settings;
    settings.instance = instance;
    settings.showDialog = 0;
    if (!ConfigureDevice(settings, g_lockableBackBufferDefault))
        return false;
    CreateScreens(32);
    OpenRegistryKey("Config");
    settings.instance = instance;
    settings.window = nullptr;
    if (!Create(settings))
        return false;
    m_engine.m_timer.Reset(30.0f, 0, false);
    m_engine.m_timer.SetRingLength(20);
    m_engine.SetTextureFolder("art/textures", true);
    m_engine.SetModelFolder("art/vek", true);
    AddState(0, m_screens[SCREEN_MAIN_MENU]);
    // Edited cameras keep to the stage's side of its scenery wherever they are drawn.
    vekCamera::s_eyeGuard = &m_project.EyeGuard();
    // A save the previous run did not finish is finished or undone before any slot is read;
    // one that cannot be finished yet is told on the first screen, and so is a slot folder
    // that cannot be used (nothing in it is touched then).
    m_project.RecoverSlotsAtStart();
    // An export that a killed or crashed run left half written goes; one that another running
    // copy of the program still writes stays, and so does one that cannot be tested (logged).
    const StaleExports stale = RemoveStaleExports(UserFolderPath(USER_FOLDER_VIDEOS));
    for (const std::string& name : stale.removed)
        vekReportText(("Removed " + name + ", an export an earlier run did not finish").c_str(), 0);
    for (const std::string& line : stale.left)
        vekReportText(line.c_str(), 0);
    return true;
}

bool RemakeApp::Resume()
{
    m_music.Restart();
    // Scene files are read through a 1 MiB buffer.
    m_engine.m_loader.Reset(true);
    m_engine.m_loader.m_bufferSize = 1024 * 1024;
    return vekApp::Resume();
}

void RemakeApp::Pause()
{
    // Every song stops and closes; the project re-opens its song when it needs it.
    m_music.Reset();
    vekApp::Pause();
}

void RemakeApp::Shutdown()
{
    Pause();
    // The stage sets give their models back while the engine that tracks them still exists.
    m_project.Unload();
    vekApp::Shutdown();
}

bool RemakeApp::Render()
{
    MenuScreen* current = static_cast<MenuScreen*>(CurrentState());
    return IsActive() && current ? current->RenderFrame() : vekApp::Render();
}

MenuScreen* RemakeApp::CurrentScreen() const { return dynamic_cast<MenuScreen*>(CurrentState()); }

vekScene* RemakeApp::ShownScene() { return CurrentScreen(); }

void RemakeApp::SceneSelected()
{
    if (MenuScreen* screen = CurrentScreen())
        screen->m_sceneChanged = 1;
}

void RemakeApp::AnimationsResumed()
{
    if (MenuScreen* screen = CurrentScreen())
        screen->ResumeRegionAnimations();
}

void RemakeApp::AnimationsPaused()
{
    if (MenuScreen* screen = CurrentScreen())
        screen->PauseRegionAnimations();
}

void RemakeApp::AnimationsRewound()
{
    if (MenuScreen* screen = CurrentScreen())
        screen->RewindRegionAnimations();
}

void RemakeApp::AnimationTimeSet(float frameTime)
{
    if (MenuScreen* screen = CurrentScreen())
        screen->SetRegionAnimationTime(frameTime);
}

void RemakeApp::Busy(bool busy) { SetBusyCursor(busy); }

bool RemakeApp::Unpaced() const
{
    const MenuScreen* current = static_cast<const MenuScreen*>(CurrentState());
    return current && current->Unpaced();
}

int RemakeApp::RefreshRate() const
{
    d3d9::D3DDISPLAYMODE mode{};
    if (!m_engine.m_d3d || m_engine.m_d3d->GetAdapterDisplayMode(0, &mode) != d3d9::D3D_OK)
        return 0;
    return static_cast<int>(mode.RefreshRate);
}

bool RemakeApp::ResetDevice()
{
    vekApp::ResetDevice();
    if (MenuScreen* current = static_cast<MenuScreen*>(CurrentState()))
        current->BuildLayout();
    return true;
}

bool RemakeApp::Frame()
{
    if (!vekApp::Frame()) {
        m_project.Unload();
        return false;
    }
    vekKeyRecord* keys = m_engine.m_input.m_keys;
    if (keys[VEK_KEY_DOWN].held) {
        if (keys[VEK_KEY_F7].pressed)
            ToggleMemoryPanel();
        if (keys[VEK_KEY_F8].pressed)
            ToggleFpsPanel();
    }
    if (keys[VEK_KEY_F2].pressed) {
        float& bias = m_engine.m_options.lodBias;
        bias = bias == -1.0f ? 0.0f : -1.0f;
    }
    return true;
}

int RemakeMain(win32::HINSTANCE instance)
{
    std::string noContent;
    if (!EnterContentFolder(&noContent)) {
        fprintf(stderr, "%s\n", noContent.c_str());
        win32::MessageBoxA(nullptr, noContent.c_str(), "Scenoria", win32::MB_OK | win32::MB_ICONERROR);
        return kNoContentStatus;
    }
    g_newUi = 1;
    RemakeApp app;
    if (app.Init(instance)) {
        win32::SetWindowTextA(app.m_engine.m_window, "Scenoria");
        if (win32::HICON icon = win32::LoadIconA(instance, kSmallIconId))
            win32::SendMessageA(app.m_engine.m_window, win32::WM_SETICON, win32::ICON_SMALL,
                                reinterpret_cast<win32::LPARAM>(icon));
        app.Resume();
        FramePacer pacer(app.RefreshRate());
        const auto waitForInput = [](FramePacer::Clock::duration wait) {
            return win32::WaitForInput(
                static_cast<uint32_t>(std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
        };
        while (app.Render()) {
            if (!app.Frame())
                break;
            pacer.SetResting(g_vekDevice && g_vekDevice->StillFrames() >= kStillFramesToRest);
            if (app.Unpaced())
                pacer.Restart();
            else
                pacer.Wait(waitForInput);
        }
        app.Shutdown();
    }
    return 0;
}
