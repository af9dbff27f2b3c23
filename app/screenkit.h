// The small kit the screens share: the application's screen indices, the host through which a
// screen opens the next one, and the button and viewport checks of every screen's update.
#pragma once

#include <cstdint>

class MenuScreen;
class vekButton;
struct vekDeviceSettings;
struct vekViewport;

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

// The application as the screens see it (the application installs itself in g_screenHost).
class ScreenHost
{
public:
    virtual ~ScreenHost() = default;
    // The screen of that index; null when there is none.
    virtual MenuScreen* Screen(int index) const = 0;
    // The screen of that index, told the origin it is opened from; null when there is none.
    virtual MenuScreen* Open(int index, int origin) = 0;
    // The program's device choices into the engine and the settings.
    virtual bool ConfigureDevice(vekDeviceSettings& settings, uint8_t lockableBackBuffer) = 0;
};

extern ScreenHost* g_screenHost;
// Whether the screens take their buttons and layouts from the new interface's folders.
extern uint8_t g_newUi;
// Whether the back buffer is made lockable (the export reads it back).
extern const uint8_t g_lockableBackBufferDefault;

// A click on the button (read and cleared).
bool TakeClick(vekButton& b);
// The mouse button went down on the button (read and cleared).
bool TakePress(vekButton& b);
// The engine's viewport record of that index; null without an engine or out of range.
vekViewport* ViewportRecord(int index);
