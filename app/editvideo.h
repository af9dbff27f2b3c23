// The recorder: the song plays while the user switches scenes (scene buttons, F1 to F5) and
// cameras (the five previews); each switch becomes a key of the project's scene timeline or
// of the current stage set's camera timeline, at the song's position in millionths.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "playerscreen.h"

class EditVideo : public PlayerScreen
{
public:
    static constexpr int kSceneButtons = 5;
    // Grey rectangles of the layout after the five scene buttons; erase all takes cyan 0.
    enum GreyRect : int {
        kRewindRect = 5,
        kPlayButtonRect = 6,
        kRecRect = 7,
        kStopButtonRect = 8,
        kFastForwardRect = 9,
        kBackRect = 10,
        kSaveRect = 11,
    };
    static constexpr int kEraseAllRect = 0; // of cyan

    explicit EditVideo(int sceneCount);
    ~EditVideo() override;

    // Menu side.
    void Back() override;
    bool BuildLayout() override;
    bool CreateButtons() override;

    // Scene side.
    bool Frame() override;
    bool OnEnter() override;
    void OnLeave() override;
    void Update() override;
    bool RenderViewport(const vekViewport& record) override;

    bool Recording() const { return m_recButton.m_selected != 0; }
    void SetRecording(bool on) { m_recButton.m_selected = on ? 1 : 0; }

    vekButton m_backButton;
    vekButton m_saveButton;
    vekButton m_recButton;
    vekButton m_playButton;
    vekButton m_stopButton;
    vekButton m_sceneButtons[kSceneButtons];
    vekButton m_fastForwardButton;
    vekButton m_rewindButton;
    vekButton m_eraseAllButton;
    uint32_t m_windNow = 0; // timeGetTime milliseconds; 0 = not winding
    uint32_t m_windPrevious = 0;
    float m_windSpeed = kWindSpeed;
    uint8_t m_overwrite = 0;
    int m_lastCamera = 0;
    int m_previousKeyValue = -1;
    float m_songLength = 0.0f;

protected:
    // The stage shown, the song that records and plays and the choice of every scene.
    ShownContent Shows() const override;

private:
    // The presses that need the song and the current scene's stage.
    enum class Press { kPlay, kRec };
    // A scene button or F-key used: a scene without a stage set says why, by the lost scenes'
    // notice while a refusal is told.
    void TellSceneUsed(int scene);
    // Why the press does nothing (no song, or no stage in the current scene), in the words the
    // screen tells it in; empty when it works.
    std::string PressFault(Press press);
    // Whether the press does nothing; then the screen says why until that no longer holds.
    bool Refuse(Press press);
    // A refusal is told while it holds, in the words for the scene shown now, and no longer once
    // the press would work (the song or the scene's stage is there).
    void RenewRefusal();
    // Play pressed at song position t: from the song's start when the song rests at its end.
    void PressPlay(float t);
    // The song that recording and playing need, while it does not play; empty while it does.
    std::string SongNotice() const;
    // One wind step while the button is held; false when nothing is held.
    void Wind(float t, bool forward);
    void EraseAll();
    void StopRecording();
    // The song playing from its start (Play at the song's end).
    void PlayFromStart();
    void ReleaseButtons();
    // The press whose refusal the use notice tells; none while it tells something else.
    std::optional<Press> m_refused;
    // The buttons beside the scene buttons, drawn and released together.
    std::array<vekButton*, 8> TransportButtons()
    {
        return {&m_backButton, &m_saveButton,        &m_recButton,    &m_playButton,
                &m_stopButton, &m_fastForwardButton, &m_rewindButton, &m_eraseAllButton};
    }
};
