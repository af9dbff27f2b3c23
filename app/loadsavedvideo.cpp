#include "loadsavedvideo.h"

#include "exportvideo.h"
#include "playerscreen.h"
#include "playvideo.h"
#include "savedslots.h"
#include "screenkit.h"
#include "slottransaction.h"
#include "vekreport.h"
#include "videoproject.h"

namespace {

// The message goes below the screen's captions, which take this share of the white frame's
// height under the frame.
constexpr int kMessageGapPercent = 43;

} // namespace

LoadSavedVideo::LoadSavedVideo(int sceneCount) : MenuScreen(sceneCount, "loadsavedvideo")
{
    m_backgroundPath = "art/textures/menus/LoadVideo.bmp";
}

bool LoadSavedVideo::CreateButtons()
{
    ReleaseButtons();
    if (g_project)
        EnsureSlotModuleName(*g_project);
    for (int k = 0; k < kSavedSlotCount; k++) {
        // Only the slots there when the buttons are made get buttons.
        if (!g_project || !g_project->SlotExists(k + 1))
            continue;
        const std::string name = "y_loadsaved" + std::to_string(k + 1);
        PlaceButtons(m_regionMap,
                     {{&m_loadButtons[k], name.c_str(), k}, {&m_exportButtons[k], "y_smallexport", k, &kLayoutYellow}});
    }
    PlaceButtons(m_regionMap,
                 {{&m_defaultButton, "y_loaddefault", kDefaultRect}, {&m_backButton, "y_back", kBackRect}});
    return true;
}

void LoadSavedVideo::ReleaseButtons()
{
    for (int k = 0; k < kSlotButtons; k++)
        ::ReleaseButtons({&m_loadButtons[k], &m_exportButtons[k]});
    ::ReleaseButtons({&m_defaultButton, &m_backButton});
}

bool LoadSavedVideo::OnEnter()
{
    m_message.clear();
    if (!MenuScreen::OnEnter())
        return false;
    m_message = g_project ? g_project->SlotScreenNotice() : std::string();
    return true;
}

void LoadSavedVideo::OnLeave()
{
    MenuScreen::OnLeave();
    ReleaseButtons();
    m_message.clear();
}

void LoadSavedVideo::Back() { LeaveTo(SCREEN_MAIN_MENU); }

bool LoadSavedVideo::Frame()
{
    if (!MenuScreen::Frame())
        return false;
    if (m_drawingViewport != 0)
        return true;
    for (int k = 0; k < kSavedSlotCount; k++) {
        m_loadButtons[k].Update(true);
        m_exportButtons[k].Update(true);
    }
    m_defaultButton.Update(true);
    m_backButton.Update(true);
    if (!m_message.empty()) {
        const vekRect* frame = m_regionMap.FindRect(kLayoutWhite, 0);
        const int x = frame ? frame->left : 0;
        const int y = frame ? frame->bottom + (frame->bottom - frame->top + 1) * kMessageGapPercent / 100 : 0;
        QueueScreenMessage(m_message, x, y);
    }
    return true;
}

bool LoadSavedVideo::Load(int slot)
{
    m_message.clear();
    if (!g_project)
        return false;
    std::string reason;
    // The check and the load read one version of the slot: another copy's save comes wholly
    // before or after them.
    const SlotFolderLock hold(g_project->SlotFolder());
    if (!hold.Taken())
        reason = kSlotFolderBusy;
    // A slot that would load half a remake is refused before the remake in memory goes.
    if (!reason.empty() || (slot != kDefaultRemakeSlot && !CheckSlotFiles(*g_project, slot, &reason))) {
        m_message = "Slot " + std::to_string(slot) + " cannot be loaded:\n" + reason + ".";
        vekReportText(("Slot " + std::to_string(slot) + " cannot be loaded: " + reason).c_str(), 0);
        return false;
    }
    if (!SwitchModule(slot)) {
        // The project's notice says why; it is shown here, once.
        m_message = g_project->LoadNotice().empty() ? "Slot " + std::to_string(slot) + " did not load."
                                                    : g_project->LoadNotice();
        g_project->ClearLoadNotice();
        return false;
    }
    return true;
}

void LoadSavedVideo::Update()
{
    for (int k = 0; k < kSavedSlotCount; k++) {
        const int slot = k + 1;
        if (TakeClick(m_loadButtons[k])) {
            if (Load(slot))
                Open(SCREEN_PLAY_VIDEO, PlayVideo::kFromLoadScreen);
            return;
        }
        if (TakeClick(m_exportButtons[k])) {
            if (Load(slot))
                Open(SCREEN_EXPORT, ExportVideo::kFromLoadScreen);
            return;
        }
    }
    if (TakeClick(m_defaultButton)) {
        if (Load(kDefaultRemakeSlot))
            LeaveTo(SCREEN_MAIN_MENU);
    } else if (TakeClick(m_backButton)) {
        LeaveTo(SCREEN_MAIN_MENU);
    } else {
        MenuScreen::Update();
    }
}
