// The play screen: the remake's song with the stage following the scene and camera timelines.
// Its own transport (rewind, stop, play, fast forward), a full-screen mode, a way on to the
// export screen and a back button to the screen that opened it. The player screen's time
// display, scrub slider and transport are off here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "playerscreen.h"

class PlayVideo : public PlayerScreen
{
public:
    // The screen that opened this one, where it returns.
    enum Origin : int { kFromLoadScreen = 0, kFromMainMenu = 1, kFromSaveScreen = 2 };
    // Grey rectangles of the layout.
    enum GreyRect : int { kRewindRect = 0, kStopRect = 1, kPlayRect = 2, kFastForwardRect = 3, kFullScreenRect = 4 };
    static constexpr int kDefaultBackRect = 5;
    // Rectangles of the light cyan colour.
    enum CyanRect : int { kBadgeRect = 0, kSmallExportRect = 1 };
    // The press-ESC hint shows this long after entering full screen or the last mouse move.
    static constexpr uint32_t kHintMilliseconds = 5000;

    explicit PlayVideo(int sceneCount);

    void Back() override;
    bool BuildLayout() override;
    bool CreateButtons() override;

    bool Frame() override;
    bool OnEnter() override;
    void OnLeave() override;
    void Update() override;

    void EnterFullScreen();
    void LeaveFullScreen();
    void ReturnByOrigin();
    void SetOrigin(int origin) override { m_origin = origin; }

    vekButton m_back;
    vekButton m_fullScreenButton;
    vekButton m_fastForward;
    vekButton m_rewind;
    vekButton m_smallExport;
    vekSprite m_slotBadge;
    vekSprite m_escHint;
    uint8_t m_fullScreen = 0;
    uint8_t m_playing = 0;
    uint8_t m_fullScreenEnabled = 1;
    int m_backRect = kDefaultBackRect;
    // Timestamps of the wind (0 = not winding).
    uint32_t m_windNow = 0;
    uint32_t m_windPrevious = 0;
    float m_windSpeed = kWindSpeed;
    int m_lastMouseX = 0;
    int m_lastMouseY = 0;
    int m_origin = kFromLoadScreen;
    uint32_t m_lastActivity = 0;
    float m_songLength = 0.0f; // seconds

protected:
    // The stage shown and the song that plays.
    ShownContent Shows() const override;

private:
    // Song and stage from the start, playing.
    void PlayFromStart();
    // Winds the song by the time since the last frame, forwards (+1) or backwards (-1).
    void Wind(float song, int direction);
};
