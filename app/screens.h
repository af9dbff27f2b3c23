// The application's twelve screens.
#pragma once

#include "exportvideo.h"
#include "characterselection.h"
#include "choosepersona.h"
#include "editvideo.h"
#include "lightingselection.h"
#include "loadsavedvideo.h"
#include "mainmenu.h"
#include "menuscreen.h"
#include "propsselection.h"
#include "playvideo.h"
#include "remakeapp.h"
#include "remakevideo.h"
#include "savevideo.h"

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

SCENORIA_SCREEN(ScreenOptions, "screenoptions", "art/textures/menus/screenoptions.bmp")

#undef SCENORIA_SCREEN
