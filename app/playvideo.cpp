/*
 * Plays a finished video against its song, with rewind, stop, play, fast forward, an optional full
 * screen, small export and back buttons. It turns off the base screen's display, scrub and zoom
 * controls, and each Update follows the scene's camera timeline. Clicks are handled one per
 * update, and a held wind button seeks by the wall clock. Reaching the song's end leaves full
 * screen and parks the song at the start, paused. Full screen stretches the selected viewport over
 * the back buffer and shows the ESC hint for a while after the mouse last moved.
 */
#include "playvideo.h"

#include <cstdio>

#include "exportvideo.h"
#include "ivek.h"
#include "screenkit.h"
#include "videoproject.h"

namespace {

constexpr int kHintRect = 0;
constexpr int kPictureRect = 0; // the white rectangle of the picture
constexpr int kFirstCamera = 0;
// Both the full-screen and windowed records use this order.
constexpr int kFullScreenOrder = 10;
constexpr const char* kHintPicture = "icons/misc/y_pressESC.bmp";
// The slot number fills the pattern: slot 2 gives "buttons/y_save2/2.bmp".
constexpr const char* kBadgePattern = "buttons/y_save%d/2.bmp";
constexpr const char* kHintInstead = "The ESC hint shows as a frame";
constexpr const char* kBadgeInstead = "The saved slot's badge shows as a frame";

} // namespace

PlayVideo::PlayVideo(int sceneCount) : PlayerScreen(sceneCount, "playvideo")
{
    m_backgroundPath = "art/textures/menus/PlayVideo.bmp";
    // Neither extra camera regions nor camera marks are used on this screen.
    m_extraCameraRegions = 0;
    m_cameraMarks = 0;
}

// ---- Layout ---------------------------------------------------------------------------------

bool PlayVideo::BuildLayout()
{
    // The base's BuildLayout already calls this class's CreateButtons through the override.
    if (!PlayerScreen::BuildLayout())
        return false;
    return LoadLayout(m_name.c_str());
}

// Only this screen's own buttons: the player screen's play and stop go into this layout's
// transport rectangles, and no highlight buttons are made.
bool PlayVideo::CreateButtons()
{
    // The base's m_play and m_stop go into this layout's transport rectangles.
    PlaceButtons(m_regionMap, {{&m_rewind, "y_rewind", kRewindRect},
                               {&m_stop, "y_stop", kStopRect},
                               {&m_play, "y_play", kPlayRect},
                               {&m_fastForward, "y_fastforward", kFastForwardRect}});
    if (m_fullScreenEnabled)
        PlaceButtons(m_regionMap, {{&m_fullScreenButton, "y_fullscreen", kFullScreenRect}});
    PlaceButtons(m_regionMap,
                 {{&m_smallExport, "y_smallexport", kSmallExportRect, &kLayoutCyan}, {&m_back, "y_back", m_backRect}});
    LoadPictures([this] {
        const int slot = g_project ? g_project->Slot() : 0;
        // The badge shows only for a saved slot in kFirstSavedSlot..kLastSavedSlot.
        if (slot >= kFirstSavedSlot && slot <= kLastSavedSlot) {
            char badge[64];
            snprintf(badge, sizeof badge, kBadgePattern, slot);
            m_regionMap.PlaceSprite(&m_slotBadge, badge, kLayoutCyan, kBadgeRect, 0, 0, 0);
        }
        m_regionMap.PlaceSprite(&m_escHint, kHintPicture, kLayoutYellow, kHintRect, 0, 0, 0);
    });
    NoticeMissingPicture(m_slotBadge, kBadgeInstead);
    NoticeMissingPicture(m_escHint, kHintInstead);
    return true;
}

// ---- Entering and leaving -------------------------------------------------------------------

bool PlayVideo::OnEnter()
{
    // The base runs first; the settings after it turn off the base's play and stop drawing,
    // display, scrub and zoom, so its Frame skips them.
    if (!PlayerScreen::OnEnter())
        return false;
    m_windNow = m_windPrevious = 0;
    m_fullScreen = 0;
    m_playing = 0;
    if (g_project)
        g_project->OpenSong();
    m_reopenSong = 1;
    m_showPlayStop = 0;
    m_controlsActive = 0;
    m_zoomControls = 0;
    m_transportShown = 0;
    if (vekViewport* selected = ViewportRecord(m_selectedViewport))
        selected->cameraIndex = kFirstCamera;
    // Run once here so the selected viewport takes the timeline's camera at time 0 before the
    // first frame.
    Update();
    UpdateFirstCamera();
    if (g_project) {
        g_project->ApplyLighting();
        g_project->SetPlayFlags(g_project->RecordByKeys(), true);
    }
    // A fraction of 1 gives the song's full length in seconds, used for winding.
    m_songLength = ProjectSongSeconds(1.0f);
    m_lastActivity = Now();
    return true;
}

void PlayVideo::OnLeave()
{
    PlayerScreen::OnLeave();
    ReleaseButtons({&m_back, &m_fullScreenButton, &m_fastForward, &m_rewind, &m_smallExport});
    m_slotBadge.Destroy();
    m_escHint.Destroy();
}

void PlayVideo::Back()
{
    // In full screen Back only leaves full screen; otherwise it leaves the screen and closes the
    // song.
    if (m_fullScreen) {
        LeaveFullScreen();
        m_fullScreen = 0;
        return;
    }
    ReturnByOrigin();
    if (g_project)
        g_project->CloseSong();
}

void PlayVideo::ReturnByOrigin()
{
    switch (m_origin) {
    case kFromLoadScreen:
        LeaveTo(SCREEN_LOAD_SAVED);
        break;
    case kFromMainMenu:
        LeaveTo(SCREEN_MAIN_MENU);
        break;
    default:
        // Any other origin goes back to the save video screen.
        LeaveTo(SCREEN_SAVE_VIDEO);
        break;
    }
}

// ---- Full screen ----------------------------------------------------------------------------

void PlayVideo::EnterFullScreen()
{
    vekViewport* selected = ViewportRecord(m_selectedViewport);
    if (!selected)
        return;
    // A copy of the selected record, stretched over the whole back buffer with clear colour 0, is
    // set back into place.
    vekViewport record = *selected;
    record.x = record.y = 0;
    record.width = g_vekEngine->m_backBufferWidth - 1;
    record.height = g_vekEngine->m_backBufferHeight - 1;
    record.clearColour = 0;
    record.active = 1;
    record.order = kFullScreenOrder;
    g_vekEngine->m_viewports.Set(m_selectedViewport, record, true);
}

void PlayVideo::LeaveFullScreen()
{
    vekViewport* selected = ViewportRecord(m_selectedViewport);
    // Returning to the window needs the layout's white picture rectangle; without it nothing
    // changes.
    const vekRect* r = m_regionMap.FindRect(kLayoutWhite, kPictureRect);
    if (!selected || !r)
        return;
    vekViewport record = *selected;
    record.x = r->left;
    record.y = r->top;
    record.width = r->right - r->left + 1;
    record.height = r->bottom - r->top;
    record.active = 1;
    record.order = kFullScreenOrder;
    g_vekEngine->m_viewports.Set(m_selectedViewport, record, true);
}

// ---- Per frame ------------------------------------------------------------------------------

bool PlayVideo::Frame()
{
    if (!PlayerScreen::Frame())
        return false;
    // In full screen the picture's viewport covers the whole window after viewport 0: the hint
    // goes into the picture's pass, over the stage.
    if (m_fullScreen) {
        // The hint shows only in the picture's pass, within kHintMilliseconds of the last mouse
        // move or of entering full screen.
        if (m_drawingViewport == m_selectedViewport && Now() - m_lastActivity < kHintMilliseconds)
            m_escHint.Draw(false);
        return true;
    }
    // The windowed controls and badge draw only in viewport 0's pass.
    if (m_drawingViewport != 0)
        return true;
    if (m_fullScreenEnabled)
        m_fullScreenButton.Update(true);
    UpdateButtons({&m_back, &m_play, &m_stop, &m_rewind, &m_fastForward, &m_smallExport});
    m_slotBadge.Draw(false);
    return true;
}

ShownContent PlayVideo::Shows() const
{
    ShownContent shown = MenuScreen::Shows();
    shown.songNeed = "Playing needs the song";
    return shown;
}

void PlayVideo::PlayFromStart()
{
    if (!g_project)
        return;
    // Stops, starts the song and plays from the start; used when play is clicked at either end,
    // when full screen starts idle and at the song's end.
    g_project->Stop();
    g_project->PlaySong();
    g_project->Play(0.0f);
}

void PlayVideo::Wind(float song, int direction)
{
    float target = song;
    // Without a song length there is nothing to wind.
    if (WindStep(&m_windNow, &m_windPrevious, Now(), song, m_songLength, direction > 0, &target) && m_songLength > 0.0f)
        SeekSongToFraction(target);
}

void PlayVideo::Update()
{
    PlayerScreen::Update();
    // Nothing more once the screen is leaving.
    if (m_leave)
        return;
    const float t = SongPosition();

    // The camera the timeline gives; a key of -1 shows nothing.
    FollowCameraTimeline(g_project ? g_project->LoadedCameraTimeline(g_project->CurrentScene()) : nullptr, t);

    // At the song's end: back to the start, paused.
    if (t >= 1.0f) {
        if (m_fullScreen) {
            LeaveFullScreen();
            m_fullScreen = 0;
        }
        // The wind stamps are cleared; PlayFromStart followed by Pause leaves the song at the
        // start without playing.
        m_windNow = m_windPrevious = 0;
        PlayFromStart();
        if (g_project)
            g_project->Pause();
        m_playing = 0;
        return;
    }

    if (TakeClick(m_smallExport)) {
        Open(SCREEN_EXPORT, ExportVideo::kFromPlayScreen);
    } else if (TakeClick(m_play)) {
        // Play at the very start restarts the song through PlayFromStart; anywhere else it
        // resumes.
        if (t <= 0.0f || t >= 1.0f)
            PlayFromStart();
        else if (g_project)
            g_project->Play(0.0f);
        m_playing = 1;
    } else if (TakeClick(m_stop)) {
        if (g_project)
            g_project->Pause();
        m_playing = 0;
    } else if (m_fullScreenEnabled && TakeClick(m_fullScreenButton)) {
        EnterFullScreen();
        m_fullScreen = 1;
        m_lastActivity = Now();
        // Entering full screen starts playback when nothing was playing.
        if (!m_playing) {
            PlayFromStart();
            m_playing = 1;
        }
    } else if (m_fastForward.m_pressedNow) {
        Wind(t, 1);
    } else if (m_rewind.m_pressedNow) {
        Wind(t, -1);
    } else if (TakeClick(m_back)) {
        ReturnByOrigin();
    } else {
        int x = 0, y = 0;
        vekMousePosition(&x, &y);
        // A mouse move restarts the hint's timer.
        if (x != m_lastMouseX || y != m_lastMouseY) {
            m_lastActivity = Now();
            m_lastMouseX = x;
            m_lastMouseY = y;
        }
        // A seek stops the song: playback goes on from where the wind ended.
        if (m_windNow != 0 && m_playing && g_project)
            g_project->Play(0.0f);
        // Clearing the stamps ends the wind, so the next held frame starts a fresh one.
        m_windNow = m_windPrevious = 0;
    }
}
