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

class PlayVideo : public PlaceholderScreen {
public:
    // The screen that opened this one, where it returns.
    enum Origin : int { kFromLoadScreen = 0, kFromMainMenu = 1, kFromSaveScreen = 2 };
    explicit PlayVideo(int sceneCount)
        : PlaceholderScreen(sceneCount, "playvideo", "art/textures/menus/PlayVideo.bmp") {}
    int m_origin = kFromLoadScreen;

    // The way on to the export screen.
    vekButton m_smallExport;
    bool CreateButtons() override {
        PlaceholderScreen::CreateButtons();
        m_regionMap.PlaceButton(&m_smallExport, "y_smallexport", nullptr, vekColour(0.5f, 1.0f, 1.0f, 1.0f), 1, 0, 0, 0);
        return true;
    }
    bool Frame() override {
        if (!PlaceholderScreen::Frame()) return false;
        if (m_drawingViewport == 0) m_smallExport.Update(true);
        return true;
    }
    void OnLeave() override {
        PlaceholderScreen::OnLeave();
        m_smallExport.Release();
    }
    void Update() override {
        if (m_smallExport.m_clicked) {
            m_smallExport.m_clicked = 0;
            auto* exporter = static_cast<ExportVideo*>(g_app ? g_app->Screen(SCREEN_EXPORT) : nullptr);
            if (exporter) exporter->m_origin = ExportVideo::kFromPlayScreen;
            LeaveTo(exporter);
            return;
        }
        PlaceholderScreen::Update();
    }
};

SCENORIA_SCREEN(ScreenOptions, "screenoptions", "art/textures/menus/screenoptions.bmp")

#undef SCENORIA_SCREEN
