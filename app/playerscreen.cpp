/*
 * Drives the stage-against-song screens. Each Frame pass first brings the project time up to date:
 * from the music player's position when the song clock is on, otherwise by the frame step in
 * viewport 0's pass. It then advances the stage, works out the window's times and, when following
 * the camera timeline, points the selected viewport at the keyed camera. In viewport 0's pass with
 * the controls active, it redraws the digit rows from one strip and camera marks, turns scrub
 * drags into seeks inside the zoom window, and moves the thumb to the song position. Preview
 * viewports render the stage, and Update refreshes the edit layout's camera previews in rotation.
 */
#include "playerscreen.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ivek.h"
#include "musicplayer.h"
#include "screenkit.h"
#include "timeline.h"
#include "vekcamera.h"
#include "vekoverlaytext.h"
#include "videoproject.h"

namespace {

constexpr const char* kDigitStrip = "misc/nums.bmp";
// The cell's middle half across, three quarters down.
constexpr float kCellInset = 0.25f;
constexpr float kStripTop = 0.125f;
constexpr float kStripBottom = 0.875f;
// 12345 hundredths is 2 minutes, 345 left over, so 3 seconds and 45 hundredths.
constexpr int kHundredthsPerMinute = 6000;
constexpr int kHundredthsPerSecond = 100;
// Both sliders are placed with this as their range.
constexpr int kSliderRange = 100000;
constexpr float kScrubThumb = 0.8f;
constexpr float kZoomThumb = 0.9f;
// Turns the millisecond timer difference into seconds in WindTarget.
constexpr float kMillisecond = 0.001f;
// A drag to the scrub slider's end seeks just short of the window's end.
constexpr float kScrubMaxFraction = 0.9975f;
// The first six cells show "mm:ss:" with its trailing separator; the hundredths cells are drawn
// only when m_hundredthsShown is set.
constexpr int kShortDigits = 6;
constexpr const char* kScrubTrack = "icons/misc/time_pattern.bmp";
constexpr const char* kScrubThumbPicture = "icons/misc/time_scrub.bmp";
constexpr const char* kZoomTrack = "icons/misc/pattern_slider_down.bmp";
constexpr const char* kZoomThumbPicture = "icons/misc/cursor_slider2.bmp";
// What shows instead of the pictures that do not load.
constexpr const char* kDigitsInstead = "The time shows without its digits";
constexpr const char* kScrubTrackInstead = "The time slider shows its track as a frame";
constexpr const char* kScrubThumbInstead = "The time slider shows its thumb as a frame";
constexpr const char* kZoomTrackInstead = "The zoom slider shows its track as a frame";
constexpr const char* kZoomThumbInstead = "The zoom slider shows its thumb as a frame";
// A time shown in the font instead of its digits: white, as tall as a digit.
const vekColour kTimeTextColour(1.0f, 1.0f, 1.0f, 1.0f);

// True only when the project's music player has a current slot whose playing flag is set.
bool SongPlaying()
{
    MusicPlayer* music = ProjectMusic();
    return music && music->Current() && music->Current()->playing;
}

} // namespace

// Static, so every player screen shares one countdown and one preview index.
float PlayerScreen::s_previewCountdown = 0.0f;
int PlayerScreen::s_previewIndex = 0;

PlayerScreen::PlayerScreen(int sceneCount, const char* name) : MenuScreen(sceneCount, name) {}

void PlayerScreen::SetDigit(int row, int position, int value)
{
    // Positions outside the 3 x 8 grid are ignored.
    if (row < 0 || row >= kDigitRows || position < 0 || position >= kDigitsPerRow)
        return;
    value = std::clamp(value, 0, kSeparator);
    const float cell = 1.0f / static_cast<float>(kDigitCells);
    // The u range is the middle half of the cell: for value 3 it runs from 3.25/11 to 3.75/11,
    // about 0.295 to 0.341.
    m_digits[row][position].SetTexCoords((static_cast<float>(value) + kCellInset) * cell, kStripTop,
                                         (static_cast<float>(value) + 1.0f - kCellInset) * cell, kStripBottom);
}

void PlayerScreen::SetTimeDigits(int row, int hundredths)
{
    // Clamped to one hour, so 360000 and above read 60:00:00; 7512 gives 1 minute, 1512 left, so
    // 15 seconds and 12 hundredths, shown as 01:15:12.
    const int t = std::clamp(hundredths, 0, kMaxHundredths);
    const int minutes = t / kHundredthsPerMinute;
    const int seconds = t % kHundredthsPerMinute / kHundredthsPerSecond;
    const int cents = t % kHundredthsPerSecond;
    // Positions 2 and 5 show the separator cell.
    const int shown[kDigitsPerRow] = {minutes / 10, minutes % 10, kSeparator, seconds / 10,
                                      seconds % 10, kSeparator,   cents / 10, cents % 10};
    for (int i = 0; i < kDigitsPerRow; i++)
        SetDigit(row, i, shown[i]);
}

std::string PlayerScreen::TimeText(int hundredths, int digits)
{
    // Uses the same clamp and split as SetTimeDigits so the font text matches the digit row.
    const int t = std::clamp(hundredths, 0, kMaxHundredths);
    // n / 10 % 10 keeps exactly two characters per field.
    const auto twoDigits = [](int n) {
        return std::string(1, static_cast<char>('0' + n / 10 % 10)) + static_cast<char>('0' + n % 10);
    };
    const std::string text = twoDigits(t / kHundredthsPerMinute) + ":" +
                             twoDigits(t % kHundredthsPerMinute / kHundredthsPerSecond) + ":" +
                             twoDigits(t % kHundredthsPerSecond);
    // 7512 with 6 digits gives "01:15:"; digits is clamped to 0..8.
    return text.substr(0, static_cast<size_t>(std::clamp(digits, 0, kDigitsPerRow)));
}

void PlayerScreen::PrintTime(const vekRect& at, int hundredths, int digits)
{
    int vx = 0, vy = 0;
    // The rectangle is in window coordinates; subtracting the current viewport's origin places the
    // text there inside that viewport.
    vekCurrentViewportOrigin(&vx, &vy);
    const int size = at.bottom - at.top;
    const vekColour& c = kTimeTextColour;
    vekOverlayText entry;
    // The rectangle's height is passed as both text sizes.
    entry.Init(at.left - vx, at.top - vy, TimeText(hundredths, digits).c_str(), c.r, c.g, c.b, c.a, size, size, 0);
    vekQueueText(entry);
}

void PlayerScreen::CreateDigits()
{
    for (int row = 0; row < kDigitRows; row++) {
        for (int i = 0; i < kDigitsPerRow; i++)
            m_regionMap.PlaceSprite(&m_digits[row][i], kDigitStrip, kLayoutYellow,
                                    kFirstDigitRect + row * kDigitsPerRow + i, 0, 0, 0);
        SetTimeDigits(row, 0);
    }
    // Zoom 1 puts the thumb at (10 - 1) / 9 = 1 and zoom 10 at 0, the inverse of the mapping in
    // Update; m_zoom must be set before this runs.
    m_zoomSlider.SetPosition((kMaxZoom - m_zoom) / (kMaxZoom - kMinZoom));
}

void PlayerScreen::UpdateTimeWindow(float songPosition)
{
    // At zoom 1 the window is left as it stands; OnEnter sets it to 0..1.
    if (m_zoom == 1.0f)
        return;
    const float width = 1.0f / m_zoom;
    float start = std::max(0.0f, songPosition - width / 2.0f);
    const float end = std::min(1.0f, start + width);
    // Centring then pushing back inside 0..1: zoom 4 at position 0.9 gives width 0.25, start
    // 0.775, end min(1, 1.025) = 1, then start 0.75.
    start = std::max(0.0f, end - width);
    m_windowStart = start;
    m_windowEnd = end;
}

bool PlayerScreen::CameraMarkX(int keyTime, float start, float end, int trackLeft, int trackRight, int* x)
{
    // The key is shifted by one and scaled by kSongTimeScale into the window's fraction units.
    const float t = static_cast<float>(keyTime + 1) * kSongTimeScale;
    // An empty or inverted window gives no mark, so the division below never meets zero width.
    if (t < start || t > end || end <= start)
        return false;
    *x = trackLeft + static_cast<int>((t - start) / (end - start) * static_cast<float>(trackRight - trackLeft + 1));
    return true;
}

void PlayerScreen::DrawCameraMarks()
{
    if (!m_cameraMarks)
        return;
    const vekRect& track = m_scrub.m_sprites[vekSlider::kTrack].m_rect;
    // Walks camera timelines by set index from 0 until none is loaded at that index, or there is
    // no project.
    for (int set = 0; const Timeline* timeline = g_project ? g_project->LoadedCameraTimeline(set) : nullptr; set++) {
        vekColour colour;
        CameraMarkColour(&colour);
        for (int k = 0; k < timeline->Count(); k++) {
            int x = 0;
            if (!CameraMarkX(timeline->Key(k).time, m_windowStart, m_windowEnd, track.left, track.right, &x))
                continue;
            // A vertical line across the track, reaching kMarkOverhang pixels above and below it.
            vekQueueLine2D(x, track.top - kMarkOverhang, x, track.bottom + kMarkOverhang, colour.r, colour.g, colour.b,
                           colour.a);
        }
    }
}

float PlayerScreen::WindTarget(float t, uint32_t previous, uint32_t now, float songLength, bool forward)
{
    // No song, or a length that is no number: the position stays.
    if (!(songLength > 0.0f) || !std::isfinite(songLength))
        return t;
    // Unsigned difference: right across the millisecond counter's wrap.
    const uint32_t elapsed = now - previous;
    // A step is the fraction of the song covered at four times speed: 500 ms on a 120 s song gives
    // 0.5 / 120 * 4, about 0.0167.
    const float step = static_cast<float>(elapsed) * kMillisecond / songLength * kWindSpeed;
    const float target = forward ? t + step : t - step;
    if (target > 1.0f)
        return 1.0f;
    if (target < 0.0f)
        return 0.0f;
    return target;
}

bool PlayerScreen::WindStep(uint32_t* windNow, uint32_t* windPrevious, uint32_t now, float t, float songLength,
                            bool forward, float* target)
{
    // A zero *windNow means no wind is under way, so this frame only records the clock.
    if (*windNow == 0) {
        *windNow = *windPrevious = now;
        return false;
    }
    const uint32_t previous = *windPrevious;
    *windNow = *windPrevious = now;
    // Forward at 1 or backward at 0 has nothing left to seek.
    if (forward ? t >= 1.0f : t <= 0.0f)
        return false;
    *target = WindTarget(t, previous, now, songLength, forward);
    return true;
}

int PlayerScreen::FollowCameraTimeline(const Timeline* cameras, float t, int heldValue, int heldCamera)
{
    // With no timeline k is -1, and the test below stops before Count is reached through the null
    // pointer.
    const int k = cameras ? cameras->IndexAt(KeyTime(t)) : -1;
    // Without a key at t the viewport and current camera are left untouched.
    if (k < 0 || k >= cameras->Count())
        return -1;
    const int value = cameras->Key(k).value;
    vekViewport* selected = ViewportRecord(m_selectedViewport);
    if (value == kNoCamera) {
        if (selected)
            selected->noContent = 1;
        return k;
    }
    // A value equal to heldValue shows heldCamera instead; with both defaults of -1 this never
    // applies, since -1 was handled above.
    m_currentCamera = value == heldValue ? heldCamera : value;
    if (selected) {
        selected->noContent = 0;
        selected->cameraIndex = m_currentCamera;
    }
    return k;
}

void PlayerScreen::RefreshCameraPreviews()
{
    // Runs only in the seven-viewport edit layout.
    if (m_viewportCount != kPreviewLayoutViewports || !g_vekEngine)
        return;
    auto request = [](int preview) {
        // Preview 0..4 is viewport 2..6; capture is requested and the captured image is not shown
        // until it is taken.
        vekViewport& r = g_vekEngine->m_viewports.m_viewports[kFirstPreview + preview];
        r.active = 1;
        r.showCaptured = 0;
        r.captureRequest = 1;
    };
    // The flag Frame reads to follow the camera timeline; after a change it makes all five
    // previews capture at once, and is cleared here.
    if (m_followCameraTimeline) {
        m_followCameraTimeline = 0;
        for (int i = 0; i < kPreviewCount; i++)
            request(i);
        return;
    }
    if (s_previewCountdown <= 0.0f) {
        s_previewIndex = (s_previewIndex + 1) % kPreviewCount;
        request(s_previewIndex);
        s_previewCountdown = kPreviewPeriod;
    }
    // The countdown starts at 0, so the first call captures preview 1 and sets 4; it then drops by
    // one a call, so one preview is captured every four calls and each one every twenty.
    s_previewCountdown -= 1.0f;
}

// ---- Scene side -----------------------------------------------------------------------------

bool PlayerScreen::BuildLayout()
{
    DeactivateViewports();
    // Viewports are deactivated before the load; on failure the screen shows without a layout and
    // no buttons are made.
    if (!LoadLayout(m_name.c_str())) {
        ShowWithoutLayout();
        return false;
    }
    if (g_vekEngine)
        g_vekEngine->m_viewports.m_viewports[0].noClear = 1;
    // CreateButtons is virtual, so a derived screen's own override places its buttons here.
    CreateButtons();
    CreateDecorations();
    return true;
}

bool PlayerScreen::CreateButtons()
{
    // Base buttons first, then play and stop in their yellow rectangles; the zoom slider is placed
    // only when zoom controls are on.
    MenuScreen::CreateButtons();
    PlaceButtons(m_regionMap,
                 {{&m_play, "play", kPlayRect, &kLayoutYellow}, {&m_stop, "stop", kStopRect, &kLayoutYellow}});
    if (m_zoomControls)
        LoadPictures([this] {
            m_regionMap.PlaceSlimSlider(&m_zoomSlider, kZoomTrack, kZoomThumbPicture, "", kZoomThumb, 0, kSliderRange,
                                        kLayoutSilver, 0, 0, 0, false);
        });
    return true;
}

float PlayerScreen::SongPosition() { return g_project ? g_project->SongPosition() : 0.0f; }

void PlayerScreen::SeekSongToFraction(float fraction)
{
    MusicPlayer* music = ProjectMusic();
    // Does nothing without a project or a music player.
    if (!g_project || !music)
        return;
    // The song follows a seek while paused too, so that its clock tells the new position.
    if (!SongPlaying())
        g_project->SetSongTime(ProjectSongSeconds(fraction));
    // The slot seeks whether or not it plays; while playing, Frame takes the new time from the
    // player's position when the song clock is on.
    music->SeekCurrent(fraction);
}

bool PlayerScreen::OnEnter()
{
    // The transport controls stay hidden until something sets this flag again.
    m_transportShown = 0;
    if (g_project)
        g_project->SetSongTime(0.0f);
    // Time and window times are reset before the base OnEnter runs.
    m_windowStartTime = m_windowEndTime = 0.0f;
    if (!MenuScreen::OnEnter())
        return false;
    m_drawHighlights = 0;
    // Zoom and window are reset before the pictures load, because CreateDigits places the zoom
    // thumb from m_zoom.
    m_zoom = kMinZoom;
    m_windowStart = 0.0f;
    m_windowEnd = 1.0f;
    LoadPictures([this] {
        m_regionMap.PlaceSlider(&m_scrub, kScrubTrack, kScrubThumbPicture, "", kScrubThumb, 0, kSliderRange,
                                kLayoutYellow, kScrubRect, 0, 0, false);
        CreateDigits();
    });
    if (g_project) {
        g_project->Pause();
        // The stage is paused and brought to time 0.
        g_project->AdvanceStage(0.0f);
    }
    if (g_project)
        g_project->SetPlayFlags(m_recordByKeysPreset != 0, m_playFromTimelinePreset != 0);
    // At the minimum zoom this returns at once, so the window stays 0..1.
    UpdateTimeWindow(SongPosition());
    return true;
}

void PlayerScreen::OnLeave()
{
    MenuScreen::OnLeave();
    ReleaseButtons({&m_play, &m_stop});
    // All 24 digit sprites are destroyed.
    for (auto& row : m_digits)
        for (vekSprite& s : row)
            s.Destroy();
    m_scrub.Release();
    m_zoomSlider.Release();
}

void PlayerScreen::Update()
{
    MenuScreen::Update();
    // Runs every update, before the controls check below.
    RefreshCameraPreviews();
    if (!m_controlsActive || !m_transportShown)
        return;
    if (TakeClick(m_play) && g_project)
        g_project->Play(0.0f);
    if (TakeClick(m_stop) && g_project)
        g_project->Pause();
    if (m_zoomControls && (m_zoomSlider.m_dragging || m_zoomSlider.m_changed)) {
        // Slider fraction 0.5 gives 10 - 9 * 0.5 = 5.5; the window then recentres on the song
        // position.
        m_zoom = kMaxZoom - (kMaxZoom - kMinZoom) * static_cast<float>(m_zoomSlider.GetFraction());
        UpdateTimeWindow(SongPosition());
    }
}

void PlayerScreen::UpdateDisplay()
{
    if (!g_project)
        return;
    // Row 0 turns seconds into hundredths (75.12 s gives 7512); rows 1 and 2 are already in
    // hundredths from Frame.
    const int times[kDigitRows] = {static_cast<int>(g_project->SongTime() * 100.0f),
                                   static_cast<int>(m_windowStartTime), static_cast<int>(m_windowEndTime)};
    // Without zoom controls only the time row shows.
    const int rows = m_zoomControls ? kDigitRows : 1;
    const int shown = m_hundredthsShown ? kDigitsPerRow : kShortDigits;
    for (int row = 0; row < rows; row++) {
        SetTimeDigits(row, times[row]);
        // Without its digits a row shows its time in the font, where the digits go.
        if (m_digits[row][0].m_standIn) {
            NoticeMissingPicture(m_digits[row][0], kDigitsInstead);
            PrintTime(m_digits[row][0].m_rect, times[row], shown);
            continue;
        }
        for (int i = 0; i < shown; i++)
            m_digits[row][i].Draw(false);
    }
    DrawCameraMarks();
}

bool PlayerScreen::Frame()
{
    // The viewport being drawn is taken once, since Frame runs for each viewport pass.
    const int drawing = m_drawingViewport;
    if (g_project && g_vekEngine) {
        MusicPlayer* music = ProjectMusic();
        // On the song clock the player's position is the time, paused or playing; off it the
        // time runs by the frame step.
        float seconds = 0.0f, fraction = 0.0f;
        if (g_project->SongClock()) {
            if (music && music->CurrentPosition(&seconds, &fraction))
                g_project->SetSongTime(seconds);
        } else if (drawing == 0) {
            g_project->SetSongTime(g_project->SongTime() + g_vekEngine->m_timer.m_frameStep);
        }
        g_project->AdvanceStage(g_project->SongTime());
        if (music) {
            // FractionToSeconds times 100 gives the hundredths shown on rows 1 and 2.
            m_windowStartTime = music->FractionToSeconds(m_windowStart) * 100.0f;
            m_windowEndTime = music->FractionToSeconds(m_windowEnd) * 100.0f;
        }
    }
    if (m_followCameraTimeline) {
        if (const Timeline* timeline =
                g_project ? g_project->LoadedCameraTimeline(g_project->CurrentScene()) : nullptr) {
            const int k = timeline->IndexAt(KeyTime(SongPosition()));
            // A key of -1 is skipped here, so the previous camera stays in the selected viewport.
            if (k >= 0 && k < timeline->Count() && timeline->Key(k).value != -1) {
                m_currentCamera = timeline->Key(k).value;
                if (g_vekEngine)
                    g_vekEngine->m_viewports.m_viewports[m_selectedViewport].cameraIndex = m_currentCamera;
            }
        }
        // The camera of the viewport being drawn is updated for the selected viewport.
        if (g_vekEngine)
            if (vekCamera* camera = ObjectAt(g_vekEngine->m_viewports.m_viewports[drawing].cameraIndex))
                camera->Update(m_selectedViewport);
    }
    if (!MenuScreen::Frame())
        return false;
    // Display, scrub and transport run only in viewport 0's pass with the controls active.
    if (drawing == 0 && m_controlsActive) {
        UpdateDisplay();
        NoticeMissingPicture(m_scrub.m_sprites[vekSlider::kTrack], kScrubTrackInstead);
        NoticeMissingPicture(m_scrub.m_sprites[vekSlider::kThumb], kScrubThumbInstead);
        m_scrub.Update();
        if (m_transportShown) {
            if (m_scrub.m_dragging || m_scrub.m_changed) {
                // The slider fraction maps into the window: window 0.25..0.5 with the slider at
                // 0.5 gives 0.375; at the end it is capped to 0.25 + 0.25 * 0.9975, about 0.4994.
                // The seek then pauses the project.
                SeekSongToFraction(m_windowStart +
                                   (m_windowEnd - m_windowStart) *
                                       std::min(static_cast<float>(m_scrub.GetFraction()), kScrubMaxFraction));
                if (g_project)
                    g_project->Pause();
            }
            if (m_showPlayStop) {
                m_play.Update(true);
                m_stop.Update(true);
            }
            if (m_zoomControls) {
                NoticeMissingPicture(m_zoomSlider.m_sprites[vekSlider::kTrack], kZoomTrackInstead);
                NoticeMissingPicture(m_zoomSlider.m_sprites[vekSlider::kThumb], kZoomThumbInstead);
                m_zoomSlider.Update();
            }
        }
        const float position = SongPosition();
        // When the position leaves the window the window recentres, except at zoom 1.
        if (position < m_windowStart || position > m_windowEnd)
            UpdateTimeWindow(position);
        if (m_windowEnd > m_windowStart)
            m_scrub.SetPosition((position - m_windowStart) / (m_windowEnd - m_windowStart));
    }
    // Camera preview viewports render the stage, with the flag set when there are exactly four
    // viewports.
    if (drawing >= kFirstPreview)
        if (g_project)
            g_project->RenderStage(drawing, m_viewportCount == 4);
    return true;
}
