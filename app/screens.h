// The application's twelve screens.
#pragma once

#include "mainmenu.h"
#include "menuscreen.h"
#include "remakeapp.h"
#include "screenoptions.h"

// A screen still to be built: shows its background and layout and returns to the main menu
// with ESC, so that no transition leaves the user without a way back.
class PlaceholderScreen : public MenuScreen {
public:
    PlaceholderScreen(int sceneCount, const char* name, const char* background) : MenuScreen(sceneCount, name) {
        m_backgroundPath = background;
    }
    void Back() override { LeaveTo(SCREEN_MAIN_MENU); }
    bool BuildLayout() override { return BuildMenuLayout(); }
};

#define SCENORIA_SCREEN(Class, LayoutName, Background)                                                  \
    class Class : public PlaceholderScreen {                                                          \
    public:                                                                                           \
        explicit Class(int sceneCount) : PlaceholderScreen(sceneCount, LayoutName, Background) {}    \
    };

class PlayVideo : public PlaceholderScreen {
public:
    // The screen that opened this one, where it returns.
    enum Origin : int { kFromLoadScreen = 0, kFromMainMenu = 1, kFromSaveScreen = 2 };
    explicit PlayVideo(int sceneCount)
        : PlaceholderScreen(sceneCount, "playvideo", "art/textures/menus/PlayVideo.bmp") {}
    int m_origin = kFromLoadScreen;
};

SCENORIA_SCREEN(LoadSavedVideo, "loadsavedvideo", "art/textures/menus/LoadVideo.bmp")
SCENORIA_SCREEN(EditVideo, "dl_EditVideo", "art/textures/menus/d_EditVideo.bmp")
SCENORIA_SCREEN(SaveVideo, "savevideo", "art/textures/menus/savevideo.bmp")
SCENORIA_SCREEN(RemakeVideo, "remakevideo", "art/textures/menus/remakevideo.bmp")
SCENORIA_SCREEN(PropsSelection, "PropsSelection", "art/textures/menus/PropsSelection.bmp")
SCENORIA_SCREEN(LightingSelection, "LightingSelection", "art/textures/menus/LightingSelection.bmp")
SCENORIA_SCREEN(ExportVideo, "ExportVideo", "art/textures/menus/ExportVideo.bmp")
SCENORIA_SCREEN(CharacterSelection, "dl_CharacterSelection", "art/textures/menus/d_CharacterSelection.bmp")
SCENORIA_SCREEN(ChoosePersona, "dl_ChoosePersona", "art/textures/menus/d_ChoosePersona.bmp")

#undef SCENORIA_SCREEN
