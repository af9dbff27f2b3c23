// The application: start-up of the engine with the program's device choices, the twelve
// screens, the main loop's per-frame keys and the shutdown.
#pragma once

#include <cstdint>

#include "musicplayer.h"
#include "namedslots.h"
#include "screenkit.h"
#include "vekapp.h"
#include "videoproject.h"

class MenuScreen;

class RemakeApp : public vekApp, public ScreenHost, public ProjectListener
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

    bool ConfigureDevice(vekDeviceSettings& settings, uint8_t lockableBackBuffer) override;
    void CreateScreens(int cameraCount);
    MenuScreen* Screen(int index) const override
    {
        return index >= 0 && index < SCREEN_COUNT ? m_screens[index] : nullptr;
    }
    MenuScreen* Open(int index, int origin) override;
    MusicPlayer& Music() { return m_music; }
    VideoProject& Project() { return m_project; }
    // The current screen wants its frames as fast as they can come.
    bool Unpaced() const;
    // The display's refresh rate; 0 when it does not say.
    int RefreshRate() const;

    // The project's news goes to the current screen.
    vekScene* ShownScene() override;
    void SceneSelected() override;
    void AnimationsResumed() override;
    void AnimationsPaused() override;
    void AnimationsRewound() override;
    void AnimationTimeSet(float frameTime) override;
    void Busy(bool busy) override;

private:
    MenuScreen* CurrentScreen() const;

    MenuScreen* m_screens[SCREEN_COUNT] = {};
    MusicPlayer m_music;
    NamedSlotTable m_namedSlots;
    VideoProject m_project;
};

extern RemakeApp* g_app;

// The program's entry: enters the content folder, builds the application, runs the main loop,
// shuts down. Returns 0; non-zero when no content is found (said on stderr and in a message box).
int RemakeMain(win32::HINSTANCE instance);
