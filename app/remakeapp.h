// The application: start-up of the engine with the program's device choices, the twelve
// screens, the main loop's per-frame keys and the shutdown.
#pragma once

#include <cstdint>

#include "musicplayer.h"
#include "namedslots.h"
#include "vekapp.h"
#include "videoproject.h"

class MenuScreen;

enum ScreenIndex {
    SCREEN_MAIN_MENU = 0,
    SCREEN_PLAY_VIDEO = 1,
    SCREEN_OPTIONS = 2,
    SCREEN_LOAD_SAVED = 3,
    SCREEN_EDIT_VIDEO = 4,
    SCREEN_SAVE_VIDEO = 5,
    SCREEN_REMAKE_VIDEO = 6,
    SCREEN_PROPS = 7,
    SCREEN_LIGHTING = 8,
    SCREEN_EXPORT = 9,
    SCREEN_CHARACTERS = 10,
    SCREEN_PERSONA = 11,
    SCREEN_COUNT = 12,
};

class RemakeApp : public vekApp
{
public:
    RemakeApp();
    ~RemakeApp() override;

    void Shutdown() override;
    bool Resume() override;
    void Pause() override;
    bool Frame() override;
    bool Render() override;
    bool ResetDevice() override;
    virtual bool Init(win32::HINSTANCE instance);

    bool ConfigureDevice(vekDeviceSettings& settings, uint8_t lockableBackBuffer);
    void CreateScreens(int cameraCount);
    MenuScreen* Screen(int index) const { return index >= 0 && index < SCREEN_COUNT ? m_screens[index] : nullptr; }
    MusicPlayer& Music() { return m_music; }
    VideoProject& Project() { return m_project; }
    // The current screen wants its frames as fast as they can come.
    bool Unpaced() const;
    // The display's refresh rate; 0 when it does not say.
    int RefreshRate() const;

private:
    MenuScreen* m_screens[SCREEN_COUNT] = {};
    MusicPlayer m_music;
    NamedSlotTable m_namedSlots;
    VideoProject m_project;
};

extern RemakeApp* g_app;
extern uint8_t g_newUi;
extern const uint8_t g_lockableBackBufferDefault;

// The program's entry: builds the application, runs the main loop, shuts down. Returns 0.
int RemakeMain(win32::HINSTANCE instance);
