// The base of the screens that show the stage against the song: play and stop buttons, a time
// display of up to three rows of digits drawn from one digit strip, a scrub slider over a
// zoomable window of the song, an optional zoom slider and marks of the recorded camera
// switches on the scrub slider.
#pragma once

#include <cstdint>
#include <string>

#include "menuscreen.h"
#include "vekslider.h"

class Timeline;

class PlayerScreen : public MenuScreen
{
public:
    static constexpr int kDigitRows = 3;
    static constexpr int kDigitsPerRow = 8;
    // Cells of the digit strip: 0 to 9, then the separator.
    static constexpr int kDigitCells = 11;
    static constexpr int kSeparator = 10;
    // Times are shown up to one hour, in hundredths of a second.
    static constexpr int kMaxHundredths = 360000;
    static constexpr float kMinZoom = 1.0f;
    static constexpr float kMaxZoom = 10.0f;
    // Yellow rectangles of the layout.
    enum YellowRect : int { kPlayRect = 0, kStopRect = 1, kScrubRect = 2, kFirstDigitRect = 3 };
    enum DigitRow : int { kRowTime = 0, kRowWindowStart = 1, kRowWindowEnd = 2 };
    // The edit layout: viewport 0, the main viewport and five camera previews from viewport 2.
    static constexpr int kPreviewLayoutViewports = 7;
    static constexpr int kFirstPreview = 2;
    static constexpr int kPreviewCount = 5;
    static constexpr float kPreviewPeriod = 4.0f;
    // Fast forward and rewind go at this many times the song's speed, by the wall clock.
    static constexpr float kWindSpeed = 4.0f;
    // A camera timeline value that shows no camera: the selected viewport shows nothing.
    static constexpr int kNoCamera = -1;
    // Marks on the scrub slider reach this far above and below its track.
    static constexpr int kMarkOverhang = 6;

    PlayerScreen(int sceneCount, const char* name);

    // Menu side.
    bool BuildLayout() override;
    bool CreateButtons() override;
    // Scene side.
    bool Frame() override;
    bool OnEnter() override;
    void OnLeave() override;
    void Update() override;

    // The song position, a fraction 0..1.
    static float SongPosition();
    // Paused: the project time goes there; playing: the song seeks there.
    static void SeekSongToFraction(float fraction);
    // Row 0 the project time, rows 1 and 2 the window with the zoom controls, then the marks.
    void UpdateDisplay();

    // The digit sprite's picture: cell value (0 to 10) of the strip.
    void SetDigit(int row, int position, int value);
    // mm:ss:cc of a time in hundredths, at most one hour.
    void SetTimeDigits(int row, int hundredths);
    // The first digits (6 or 8) of the time as its digit row shows it: "mm:ss:cc".
    static std::string TimeText(int hundredths, int digits);
    // The time in the font at the top left of the rectangle (viewport 0), as tall as it.
    void PrintTime(const vekRect& at, int hundredths, int digits);
    // Places the 3 x 8 digit sprites in their yellow rectangles, all rows at 0.
    void CreateDigits();
    // The window of the song the scrub slider covers, around the song position (a fraction).
    void UpdateTimeWindow(float songPosition);
    // The marks of each timeline's keys inside the window on the scrub slider's track.
    void DrawCameraMarks();
    // With the edit layout's five camera previews: all re-rendered after a camera timeline
    // change, else one in turn every fourth frame.
    void RefreshCameraPreviews();

    // The position after winding from t by the wall-clock milliseconds from previous to now,
    // forward or backward at kWindSpeed times the song's speed, kept inside 0..1; t itself when
    // the song has no length.
    static float WindTarget(float t, uint32_t previous, uint32_t now, float songLength, bool forward);
    // One frame of a held wind button on a screen's wind timestamps (0 = not winding): the first
    // frame only takes the clock; later ones give in *target where the song winds to from t by
    // the time since the frame before. False when there is nothing to seek: the first frame, or
    // t already at the end the wind goes towards.
    static bool WindStep(uint32_t* windNow, uint32_t* windPrevious, uint32_t now, float t, float songLength,
                         bool forward, float* target);
    // Follows a camera timeline at song position t: a key of kNoCamera blanks the selected
    // viewport; another value shows it again and becomes the current camera and the viewport's
    // camera, except a value equal to heldValue, for which heldCamera is shown. The index of the
    // key at t, -1 when there is none (or no timeline).
    int FollowCameraTimeline(const Timeline* cameras, float t, int heldValue = kNoCamera, int heldCamera = kNoCamera);

    // x of a key (song fraction x 1,000,000) on a track from left to right showing the window
    // start..end; false when the key lies outside the window.
    static bool CameraMarkX(int keyTime, float start, float end, int trackLeft, int trackRight, int* x);

    vekButton m_play;
    vekButton m_stop;
    uint8_t m_showPlayStop = 1;
    uint8_t m_recordByKeysPreset = 0;
    uint8_t m_playFromTimelinePreset = 0;
    vekSprite m_digits[kDigitRows][kDigitsPerRow];
    vekSlider m_scrub;
    vekSlider m_zoomSlider;
    float m_windowStartTime = 0.0f; // hundredths
    float m_windowEndTime = 0.0f;
    float m_zoom = kMinZoom;
    float m_windowStart = 0.0f; // song fractions
    float m_windowEnd = 1.0f;
    uint8_t m_controlsActive = 1;
    uint8_t m_zoomControls = 0;
    uint8_t m_transportShown = 0;
    uint8_t m_cameraMarks = 1;
    uint8_t m_hundredthsShown = 0;

    // Shared by all player screens.
    static float s_previewCountdown;
    static int s_previewIndex;
};
