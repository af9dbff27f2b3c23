#include "editvideo.h"

#include <string>
#include <vector>

#include "ivek.h"
#include "screenkit.h"
#include "stageset.h"
#include "timeline.h"
#include "videoproject.h"

namespace {

constexpr const char* kBackground = "art/textures/menus/d_EditVideo.bmp";
constexpr int kNoValue = -1;
// The outline of the last camera's preview: red while recording, else white.
const vekColour kOutlineRecording(1.0f, 0.25f, 0.25f, 1.0f);
const vekColour kOutlineIdle(1.0f, 1.0f, 1.0f, 1.0f);

} // namespace

EditVideo::EditVideo(int sceneCount) : PlayerScreen(sceneCount, "dl_EditVideo")
{
    m_extraCameraRegions = kPreviewCount;
    m_backgroundPath = kBackground;
    m_recordByKeysPreset = 1;
    m_playFromTimelinePreset = 1;
}

EditVideo::~EditVideo() = default;

// ---- Layout ---------------------------------------------------------------------------------

bool EditVideo::BuildLayout()
{
    const bool loaded = PlayerScreen::BuildLayout();
    // The highlight buttons go over the previews in viewport 0.
    m_perViewportHighlights = 0;
    if (LoadLayout(m_name.c_str())) {
        CreateButtons();
        CreateDecorations();
        return true;
    }
    return loaded;
}

bool EditVideo::CreateButtons()
{
    ReleaseButtons();
    MenuScreen::CreateButtons();
    const bool scenes = m_recordByKeysPreset != 0;
    if (scenes) {
        for (int k = 0; k < kSceneButtons; k++) {
            const std::string name = "y_scene" + std::to_string(k + 1);
            PlaceButtons(m_regionMap, {{&m_sceneButtons[k], name.c_str(), k}});
        }
        m_sceneButtons[0].m_selected = 1;
    }
    PlaceButtons(m_regionMap, {{&m_eraseAllButton, "y_eraseall", kEraseAllRect, &kLayoutCyan},
                               {&m_rewindButton, "y_rewind", kRewindRect},
                               {&m_playButton, "y_play", kPlayButtonRect},
                               {&m_recButton, "y_rec", kRecRect},
                               {&m_stopButton, "y_stop", kStopButtonRect},
                               {&m_fastForwardButton, "y_fastforward", kFastForwardRect},
                               {&m_backButton, "y_back", kBackRect},
                               {&m_saveButton, "y_save", kSaveRect}});
    return true;
}

void EditVideo::ReleaseButtons()
{
    ::ReleaseButtons(TransportButtons());
    for (vekButton& b : m_sceneButtons)
        b.Release();
}

// ---- Lifecycle ------------------------------------------------------------------------------

void EditVideo::Back()
{
    LeaveTo(SCREEN_REMAKE_VIDEO);
    if (g_project)
        g_project->CloseSong();
}

bool EditVideo::OnEnter()
{
    for (uint8_t& enabled : m_enabled)
        enabled = 1;
    if (!PlayerScreen::OnEnter())
        return false;
    m_refused.reset();
    if (g_project)
        g_project->SetPlayFlags(m_recordByKeysPreset != 0, m_playFromTimelinePreset != 0);
    m_windNow = m_windPrevious = 0;
    m_previousKeyValue = kNoValue;
    m_lastCamera = 0;
    m_transportShown = 1;
    m_controlsActive = 1;
    m_zoomControls = 0;
    m_drawHighlights = 1;
    m_showLogo = 0;
    if (g_project)
        g_project->OpenSong();
    m_reopenSong = 0;
    m_overwrite = 0;
    if (vekViewport* selected = ViewportRecord(m_selectedViewport))
        selected->cameraIndex = 0;
    Update();
    UpdateFirstCamera();
    if (g_project)
        g_project->ApplyLighting();
    m_songLength = ProjectSongSeconds(1.0f);
    return true;
}

void EditVideo::OnLeave()
{
    PlayerScreen::OnLeave();
    ReleaseButtons();
}

// ---- Drawing --------------------------------------------------------------------------------

bool EditVideo::Frame()
{
    if (!PlayerScreen::Frame())
        return false;
    // The screen's buttons belong to viewport 0: drawn (and their clicks read) once a frame.
    if (m_drawingViewport != 0)
        return true;
    const int scene = g_project ? g_project->CurrentScene() : 0;
    for (int k = 0; k < kSceneButtons; k++)
        m_sceneButtons[k].m_selected = k == scene ? 1 : 0;
    for (vekButton& b : m_sceneButtons)
        b.Update(true);
    UpdateButtons(TransportButtons());
    // The camera panel lies in viewport 0 beside the stage; drawn while the stage viewport is
    // drawn it would fall outside that viewport. Updating it twice in a frame reads the same
    // input twice and changes nothing.
    ControlPanel::Update();
    return true;
}

bool EditVideo::RenderViewport(const vekViewport& record)
{
    // The outline goes into viewport 0's line batch, drawn with it in back-buffer pixels.
    if (m_drawingViewport == 0) {
        if (const vekViewport* preview = ViewportRecord(kFirstPreview + m_lastCamera);
            preview && m_viewportCount == kPreviewLayoutViewports) {
            const vekColour& c = Recording() ? kOutlineRecording : kOutlineIdle;
            const int left = preview->x - 1, top = preview->y - 1;
            const int right = preview->x + preview->width, bottom = preview->y + preview->height;
            vekQueueLine2D(left, top, right, top, c.r, c.g, c.b, c.a);
            vekQueueLine2D(right, top, right, bottom, c.r, c.g, c.b, c.a);
            vekQueueLine2D(right, bottom, left, bottom, c.r, c.g, c.b, c.a);
            vekQueueLine2D(left, bottom, left, top, c.r, c.g, c.b, c.a);
        }
    }
    return PlayerScreen::RenderViewport(record);
}

// ---- The recorder ---------------------------------------------------------------------------

void EditVideo::StopRecording()
{
    SetRecording(false);
    m_overwrite = 0;
}

void EditVideo::EraseAll()
{
    if (!g_project)
        return;
    for (int i = 0; i < kStageSetCount; i++)
        g_project->SetAt(i)->m_cameraTimeline.Reset();
    g_project->SceneTimeline().Reset();
    StopRecording();
    g_project->Pause();
    SeekSongToFraction(0.0f);
}

void EditVideo::PlayFromStart()
{
    SeekSongToFraction(0.0f);
    g_project->Play(0.0f);
}

void EditVideo::Wind(float t, bool forward)
{
    StopRecording();
    float target = t;
    if (WindStep(&m_windNow, &m_windPrevious, Now(), t, m_songLength, forward, &target))
        SeekSongToFraction(target);
}

ShownContent EditVideo::Shows() const
{
    ShownContent shown = MenuScreen::Shows();
    shown.songNeed = "Recording and playing need the song";
    shown.sceneChoices = true;
    return shown;
}

std::string EditVideo::PressFault(Press press)
{
    if (const std::string song = SongNotice(); !song.empty())
        return song;
    if (const std::string stage = g_project->CurrentStageFault(); !stage.empty())
        return (press == Press::kRec ? "Recording needs a stage; nothing is recorded:\n"
                                     : "Playing needs a stage; nothing plays:\n") +
               stage;
    return {};
}

bool EditVideo::Refuse(Press press)
{
    const std::string why = PressFault(press);
    if (why.empty())
        return false;
    m_missingUseNotice = why;
    m_refused = press;
    return true;
}

void EditVideo::RenewRefusal()
{
    if (!m_refused)
        return;
    m_missingUseNotice = PressFault(*m_refused);
    if (m_missingUseNotice.empty())
        m_refused.reset();
}

void EditVideo::PressPlay(float t)
{
    if (Refuse(Press::kPlay))
        return;
    if (t >= 1.0f)
        PlayFromStart();
    else
        g_project->Play(0.0f);
}

std::string EditVideo::SongNotice() const
{
    const std::string song = g_project ? g_project->ContentFault(VideoProject::ContentNeed::kSong) : std::string();
    return song.empty() ? song : "Recording and playing need the song:\n" + song;
}

void EditVideo::TellSceneUsed(int scene)
{
    // A refusal stays told while it holds; the lost scenes are told beside it.
    if (m_refused)
        return;
    if (g_project->IsSceneInUse(scene))
        m_missingUseNotice.clear();
    else
        m_missingUseNotice = g_project->LostScenesFault(scene, scene);
}

void EditVideo::Update()
{
    // The time bar's play button, taken from the base, which would play without the song or a
    // stage.
    const bool timeBarPlay = m_controlsActive && m_transportShown && TakeClick(m_play);
    PlayerScreen::Update();
    if (!g_project)
        return;
    // The project cuts to the scene of an F-key; one without a stage set says so here.
    for (int k = 0; k < kSceneButtons; k++)
        if (g_project->SceneKeyPressed(k))
            TellSceneUsed(k);
    RenewRefusal();
    const float t = SongPosition();
    if (timeBarPlay && !Refuse(Press::kPlay))
        g_project->Play(0.0f);
    const int T = KeyTime(t);
    CameraTimeline& cameras = g_project->CurrentSet()->m_cameraTimeline;

    // At the song's end the recording ends and the song rests there; Play starts it again.
    if (t >= 1.0f && (Recording() || g_project->AnimationsRunning())) {
        StopRecording();
        g_project->Pause();
    }
    if (TakeClick(m_saveButton)) {
        LeaveTo(SCREEN_SAVE_VIDEO);
        return;
    }
    if (TakeClick(m_backButton)) {
        LeaveTo(SCREEN_REMAKE_VIDEO);
        return;
    }
    if (TakeClick(m_eraseAllButton)) {
        EraseAll();
        return;
    }
    if (m_fastForwardButton.m_pressedNow) {
        Wind(t, true);
        return;
    }
    if (m_rewindButton.m_pressedNow) {
        Wind(t, false);
        return;
    }
    if (TakeClick(m_playButton)) {
        PressPlay(t);
        return;
    }
    if (TakeClick(m_recButton)) {
        // Without the song the clock stands still, and without a stage the song stops at once:
        // nothing would be recorded.
        if (Refuse(Press::kRec)) {
            SetRecording(false);
            return;
        }
        const int last = cameras.Count() > 0 ? cameras.Key(cameras.Count() - 1).time : 0;
        m_overwrite = T < last ? 1 : 0;
        SetRecording(true);
        cameras.Insert(T, m_lastCamera);
        g_project->Play(0.0f);
        return;
    }
    const bool scrubbing = m_scrub.m_dragging || m_scrub.m_changed;
    if (TakeClick(m_stopButton) || scrubbing) {
        StopRecording();
        g_project->Pause();
        return;
    }
    for (int k = 0; k < kSceneButtons; k++) {
        if (!TakeClick(m_sceneButtons[k]))
            continue;
        // A scene no loaded stage set has is not offered: it says why.
        TellSceneUsed(k);
        if (!g_project->IsSceneInUse(k))
            return;
        const int key = g_project->SceneTimeline().IndexAt(T);
        const int onTimeline = key == -1 ? kNoValue : g_project->SceneTimeline().Key(key).value;
        if (k != onTimeline)
            g_project->SceneTimeline().InsertMerging(T, k);
        if (k != g_project->CurrentScene())
            g_project->SelectScene(k);
        RenewRefusal();
        return;
    }

    // Rewrites the keys the playback passes while overwriting.
    if (m_overwrite && m_currentCamera != kNoValue)
        cameras.SetValueFrom(T, m_currentCamera);
    if (m_currentCamera >= 0)
        m_lastCamera = m_currentCamera;

    const int highlights = std::min(m_viewportCount - kFirstPreview, kHighlightCount);
    for (int i = 0; i < highlights; i++) {
        if (!TakePress(m_highlights[i]))
            continue;
        if (Recording())
            cameras.Insert(T, i);
        m_lastCamera = i;
        break;
    }

    // While recording the timeline's camera shows; otherwise the user's choice holds until the
    // timeline's value changes.
    const int heldValue = Recording() ? kNoCamera : m_previousKeyValue;
    if (const int key = FollowCameraTimeline(&cameras, t, heldValue, m_lastCamera); key != -1)
        m_previousKeyValue = cameras.Key(key).value;
    m_windNow = m_windPrevious = 0;
}
