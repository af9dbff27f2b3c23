/*
 * Runs the main menu: four buttons placed on the region map, with pictures from the folders in
 * kButtonFolders. Entering resets the idle clock and sets the project's play flags; leaving
 * releases the buttons. Frame updates them only in viewport 0. Update turns the first click, in
 * button order, into a handover to another screen, and otherwise runs the base update.
 */
#include "mainmenu.h"

#include "playvideo.h"
#include "screenkit.h"
#include "videoproject.h"

namespace {

constexpr const char* kButtonFolders[MainMenu::kButtonCount] = {"y_playvideo", "y_remakevideo", "y_loadversion",
                                                                "y_screenoptions"};

} // namespace

MainMenu::MainMenu(int sceneCount) : MenuScreen(sceneCount, "MainMenu")
{
    m_backgroundPath = "art/textures/menus/d_MainMenu.bmp";
}

bool MainMenu::CreateButtons()
{
    for (int i = 0; i < kButtonCount; i++)
        PlaceButtons(m_regionMap, {{&m_buttons[i], kButtonFolders[i], i}});
    return true;
}

bool MainMenu::OnEnter()
{
    if (!MenuScreen::OnEnter())
        return false;
    m_idleClock = 0;
    if (g_project)
        g_project->SetPlayFlags(true, true);
    return true;
}

void MainMenu::OnLeave()
{
    MenuScreen::OnLeave();
    for (vekButton& b : m_buttons)
        b.Release();
}

bool MainMenu::Frame()
{
    if (!MenuScreen::Frame())
        return false;
    // The buttons belong to viewport 0: drawn (and their clicks read) once a frame, there.
    if (m_drawingViewport == 0)
        for (vekButton& b : m_buttons)
            b.Update(true);
    return true;
}

void MainMenu::Back() { LeaveTo(nullptr); }

void MainMenu::Update()
{
    const uint32_t now = Now();
    // A zero clock marks the first frame since OnEnter; after that the clock is only taken again.
    // For example, entered at 5000 ms, at 15001 ms it becomes 15001 and clicks still count.
    if (m_idleClock == 0 || now - m_idleClock > kIdlePeriod) {
        const bool firstFrame = m_idleClock == 0;
        m_idleClock = now;
        // The first frame after entering ignores all input.
        if (firstFrame) {
            for (vekButton& b : m_buttons)
                b.m_clicked = 0;
            return;
        }
    }
    // A remake that cannot be loaded keeps the menu, whose notice says why.
    if (TakeClick(m_buttons[kPlayVideo])) {
        // Play and remake go on with no project or an animated set; otherwise they go on only once
        // the slot's module loads.
        if (!g_project || g_project->HasAnimatedSet() || SwitchModule(kDefaultRemakeSlot))
            Open(SCREEN_PLAY_VIDEO, PlayVideo::kFromMainMenu);
    } else if (TakeClick(m_buttons[kRemakeVideo])) {
        if (!g_project || g_project->HasAnimatedSet() || SwitchModule(kNewRemakeSlot))
            LeaveTo(SCREEN_REMAKE_VIDEO);
    } else if (TakeClick(m_buttons[kLoadVersion])) {
        LeaveTo(SCREEN_LOAD_SAVED);
    } else if (TakeClick(m_buttons[kScreenOptions])) {
        LeaveTo(SCREEN_OPTIONS);
    } else {
        MenuScreen::Update();
    }
}
