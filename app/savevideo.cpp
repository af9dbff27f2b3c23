/*
 * Shows the save screen, whose slot buttons save the current project into a slot, clear a slot, or
 * lead on to export, playback, the editor or the main menu. CreateButtons places one save, empty
 * and clear button per slot, the four navigation buttons and the saved badge in the layout's
 * frames. Frame draws a slot's save and clear buttons when the slot exists and its empty button
 * when it does not. Update reads those clicks and calls Save or Clear, which set either the badge
 * time or m_message. Frame then shows the badge or the message.
 */
#include "savevideo.h"

#include "exportvideo.h"
#include "loadsavedvideo.h"
#include "playerscreen.h"
#include "playvideo.h"
#include "savedslots.h"
#include "screenkit.h"
#include "videoproject.h"

namespace {

constexpr const char* kBadgePicture = "icons/misc/y_saved.bmp";
constexpr const char* kBadgeInstead = "The saved badge shows as a frame";
constexpr const char* kSaveFailed = "The save failed:\nthe slot keeps its previous version.";
constexpr const char* kSaveIntoEmptyFailed = "The save failed:\nthe slot stays empty.";
constexpr const char* kSaveIntoUnreadableFailed = "The save failed:\nnothing in the slot was changed.";
constexpr const char* kSaveUnfinished = "The save could not be finished:\n";
constexpr const char* kSaveUndecided = "The save could not be finished or undone:\n";
constexpr const char* kUndecidedSaveTail =
    "The next start finishes it if its record is there; otherwise the slot keeps its previous version.";
constexpr const char* kEarlierSaveUnfinished = "The save failed: the slot's last save could not be finished:\n";
constexpr const char* kEarlierSaveUnchecked = "The save failed: the slot's last save cannot be checked:\n";
constexpr const char* kNothingChanged = "Nothing in the slot was changed.";
constexpr const char* kSaveBusy = "Another copy of the program is saving into this folder; nothing was changed.";
constexpr const char* kClearFailed = "The slot could not be cleared";

// What the screen says of a save that failed, by what the slot held before it.
std::string SaveFailure(const SlotSaveResult& save, VideoProject::SlotState before)
{
    switch (save.outcome) {
    case SlotSaveOutcome::kUnfinished:
        return kSaveUnfinished + save.fault + ".\n" + kUnfinishedSaveTail;
    case SlotSaveOutcome::kUndecided:
        return kSaveUndecided + save.fault + ".\n" + kUndecidedSaveTail;
    case SlotSaveOutcome::kEarlierUnfinished:
        return kEarlierSaveUnfinished + save.fault + ".\n" + kUnfinishedSaveTail;
    case SlotSaveOutcome::kEarlierUnreadable:
        return kEarlierSaveUnfinished + save.fault + ".\n" + kUnreadableRecordTail;
    case SlotSaveOutcome::kEarlierUnknown:
        return kEarlierSaveUnchecked + save.fault + ".\n" + kNothingChanged;
    case SlotSaveOutcome::kBusy:
        return kSaveBusy;
    case SlotSaveOutcome::kSaved:
    case SlotSaveOutcome::kUnchanged:
        break;
    }
    // Any state other than kSaved or kEmpty takes the unreadable-slot wording.
    const std::string text = before == VideoProject::SlotState::kSaved   ? kSaveFailed
                             : before == VideoProject::SlotState::kEmpty ? kSaveIntoEmptyFailed
                                                                         : kSaveIntoUnreadableFailed;
    // The fault, when there is one, goes on its own line. For example, a slot that was kEmpty with
    // the fault "disk full" reads "The save failed:\nthe slot stays empty.\ndisk full.".
    return save.fault.empty() ? text : text + "\n" + save.fault + ".";
}

} // namespace

SaveVideo::SaveVideo(int sceneCount) : MenuScreen(sceneCount, "savevideo")
{
    m_backgroundPath = "art/textures/menus/savevideo.bmp";
}

bool SaveVideo::SlotExists(int slot) { return g_project && g_project->SlotExists(slot); }

bool SaveVideo::CreateButtons()
{
    // Releasing first lets a rebuilt layout place every button afresh.
    ReleaseButtons();
    for (int k = 0; k < kSavedSlotCount; k++) {
        // The save buttons have one folder per slot, named from 1 ("y_save1" for k 0). The empty
        // and clear buttons share a single folder each, told apart only by their frame k.
        const std::string name = "y_save" + std::to_string(k + 1);
        // The save and empty buttons use the default grey frames, and the clear buttons use the
        // yellow ones.
        PlaceButtons(m_regionMap, {{&m_saveButtons[k], name.c_str(), k},
                                   {&m_emptyButtons[k], "y_empty", k},
                                   {&m_clearButtons[k], "y_clear", k, &kLayoutYellow}});
    }
    PlaceButtons(m_regionMap, {{&m_exportButton, "y_exportmyvideo", kExportRect},
                               {&m_playButton, "y_playmyvideo", kPlayRect},
                               {&m_backButton, "y_back", kBackRect},
                               {&m_mainMenuButton, "y_backtomainmenu", kMainMenuRect}});
    // The badge takes the first red frame. Frame later also anchors the message at the badge's
    // top-left corner.
    LoadPictures([this] { m_regionMap.PlaceSprite(&m_savedBadge, kBadgePicture, kLayoutRed, 0, 0, 0, 0); });
    NoticeMissingPicture(m_savedBadge, kBadgeInstead);
    return true;
}

void SaveVideo::ReleaseButtons()
{
    for (int k = 0; k < kSlotButtons; k++)
        ::ReleaseButtons({&m_saveButtons[k], &m_emptyButtons[k], &m_clearButtons[k]});
    ::ReleaseButtons(NavigationButtons());
    m_savedBadge.Destroy();
}

bool SaveVideo::OnEnter()
{
    if (!MenuScreen::OnEnter())
        return false;
    // Each visit starts with no badge showing, and with any notice the project holds for this
    // screen as the message.
    m_savedTime = 0;
    m_message = g_project ? g_project->SlotScreenNotice() : std::string();
    return true;
}

void SaveVideo::OnLeave()
{
    MenuScreen::OnLeave();
    ReleaseButtons();
    // The message is dropped on leaving, so it never carries over to the next visit.
    m_message.clear();
}

void SaveVideo::Back() { LeaveTo(SCREEN_EDIT_VIDEO); }

bool SaveVideo::Frame()
{
    if (!MenuScreen::Frame())
        return false;
    // The buttons belong to viewport 0: drawn (and their clicks read) once a frame, there.
    if (m_drawingViewport != 0)
        return true;
    // Each slot shows either its save and clear pair or its empty button, never both.
    for (int k = 0; k < kSavedSlotCount; k++) {
        if (SlotExists(k + 1)) {
            m_saveButtons[k].Update(true);
            m_clearButtons[k].Update(true);
        } else {
            m_emptyButtons[k].Update(true);
        }
    }
    UpdateButtons(NavigationButtons());
    // The badge shows for kBadgeTime milliseconds after the last successful save.
    if (m_savedTime != 0 && Now() - m_savedTime < kBadgeTime)
        m_savedBadge.Draw(false);
    if (!m_message.empty()) {
        const vekRect& r = m_savedBadge.m_rect;
        QueueScreenMessage(m_message, r.left, r.top);
    }
    return true;
}

bool SaveVideo::Save(int slot)
{
    m_savedTime = 0;
    m_message.clear();
    // The slot's state is read before the save because the save can change it, and the failure
    // text describes the slot as it was.
    const VideoProject::SlotState before = g_project ? g_project->SlotStatus(slot) : VideoProject::SlotState::kEmpty;
    if (!g_project || !SaveSlotWhole(*g_project, slot)) {
        // Without a project, a default-constructed result is described against an empty slot.
        m_message = SaveFailure(g_project ? g_project->LastSave() : SlotSaveResult(), before);
        return false;
    }
    // 0 means no save: a clock reading of 0 shows the badge from 1.
    const uint32_t now = Now();
    m_savedTime = now != 0 ? now : 1;
    return true;
}

bool SaveVideo::Clear(int slot)
{
    m_message.clear();
    std::string reason;
    if (g_project && g_project->ClearSlot(slot, &reason))
        return true;
    // With a reason "access denied" the message reads "The slot could not be cleared:\naccess
    // denied."; without a reason it reads "The slot could not be cleared.".
    m_message = reason.empty() ? std::string(kClearFailed) + "." : std::string(kClearFailed) + ":\n" + reason + ".";
    return false;
}

void SaveVideo::Update()
{
    for (int k = 0; k < kSavedSlotCount; k++) {
        const int slot = k + 1;
        const bool exists = SlotExists(slot);
        // A save button's click counts only while its slot exists, matching what Frame draws.
        const bool saveClicked = exists && TakeClick(m_saveButtons[k]);
        // An existing slot's save button and a missing slot's empty button both save into that
        // slot.
        if (saveClicked || TakeClick(m_emptyButtons[k])) {
            Save(slot);
            // At most one slot action happens per Update. Clicks not yet taken stay set for the
            // next one.
            return;
        }
        if (TakeClick(m_clearButtons[k])) {
            Clear(slot);
            return;
        }
    }
    if (TakeClick(m_exportButton)) {
        Open(SCREEN_EXPORT, ExportVideo::kFromSaveScreen);
    } else if (TakeClick(m_playButton)) {
        Open(SCREEN_PLAY_VIDEO, PlayVideo::kFromSaveScreen);
    } else if (TakeClick(m_backButton)) {
        LeaveTo(SCREEN_EDIT_VIDEO);
    } else if (TakeClick(m_mainMenuButton)) {
        LeaveTo(SCREEN_MAIN_MENU);
    } else {
        MenuScreen::Update();
    }
}
