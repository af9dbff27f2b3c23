// The application's twelve screens.
#pragma once

#include "menuscreen.h"

#define SCENORIA_SCREEN(Class, LayoutName) \
    class Class : public MenuScreen {      \
    public:                                \
        explicit Class(int sceneCount) : MenuScreen(sceneCount, LayoutName) {} \
    };

SCENORIA_SCREEN(MainMenu, "MainMenu")
SCENORIA_SCREEN(PlayVideo, "playvideo")
SCENORIA_SCREEN(ScreenOptions, "screenoptions")
SCENORIA_SCREEN(LoadSavedVideo, "loadsavedvideo")
SCENORIA_SCREEN(EditVideo, "dl_EditVideo")
SCENORIA_SCREEN(SaveVideo, "savevideo")
SCENORIA_SCREEN(RemakeVideo, "remakevideo")
SCENORIA_SCREEN(PropsSelection, "PropsSelection")
SCENORIA_SCREEN(LightingSelection, "LightingSelection")
SCENORIA_SCREEN(ExportVideo, "ExportVideo")
SCENORIA_SCREEN(CharacterSelection, "dl_CharacterSelection")
SCENORIA_SCREEN(ChoosePersona, "dl_ChoosePersona")

#undef SCENORIA_SCREEN
