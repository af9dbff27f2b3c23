// The small kit the screens share: the application's screen indices, the host through which a
// screen opens the next one, and the button and viewport checks of every screen's update.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "vekbutton.h"
#include "vekmath.h"

class MenuScreen;
class vekRegionMap;
struct vekDeviceSettings;
struct vekViewport;

// The colours of the layout bitmaps' frames.
extern const vekColour kLayoutWhite;       // the 3D viewports
extern const vekColour kLayoutMagenta;     // the control panel's buttons
extern const vekColour kLayoutYellow;      // play, stop, scrub slider and the digits
extern const vekColour kLayoutSilver;      // the zoom slider
extern const vekColour kLayoutGrey;        // buttons
extern const vekColour kLayoutGreen;       // option buttons
extern const vekColour kLayoutCyan;        // paging arrows and the second row of buttons
extern const vekColour kLayoutLightYellow; // icons and pictures
extern const vekColour kLayoutRed;         // badges and props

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

// A button of a screen's layout: its image folder and its frame, rectangle rect of the colour.
struct KitButton
{
    vekButton* button;
    const char* folder;
    int rect;
    const vekColour* colour = &kLayoutGrey;
};
// Places the buttons in their frames of the layout map, without margin or offset.
void PlaceButtons(vekRegionMap& map, std::initializer_list<KitButton> buttons);
// Draws the buttons (with draw) and takes their clicks; a screen calls it once a frame. The
// buttons are a screen's own list or given in braces.
template <typename Buttons>
void UpdateButtons(const Buttons& buttons, bool draw = true)
{
    for (vekButton* b : buttons)
        b->Update(draw);
}
template <typename Buttons>
void ReleaseButtons(const Buttons& buttons)
{
    for (vekButton* b : buttons)
        b->Release();
}
inline void UpdateButtons(std::initializer_list<vekButton*> buttons, bool draw = true)
{
    UpdateButtons<std::initializer_list<vekButton*>>(buttons, draw);
}
inline void ReleaseButtons(std::initializer_list<vekButton*> buttons)
{
    ReleaseButtons<std::initializer_list<vekButton*>>(buttons);
}

// A click on the button (read and cleared).
bool TakeClick(vekButton& b);
// The mouse button went down on the button (read and cleared).
bool TakePress(vekButton& b);
// The engine's viewport record of that index; null without an engine or out of range.
vekViewport* ViewportRecord(int index);
