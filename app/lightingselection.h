// The lighting of the selected scene's stage: one of two presets, shown on the stage at the
// scene's time in the song.
#pragma once

#include "sceneselect.h"

class LightingSelection : public SceneSelectScreen
{
public:
    static constexpr int kChoices = 2;
    // Grey rectangles after the two choices.
    static constexpr int kBackRect = kChoices;
    static constexpr int kAcceptRect = kChoices + 1;

    explicit LightingSelection(int sceneCount);

    void Back() override;
    bool CreateButtons() override;
    bool OnEnter() override;
    bool Frame() override;
    void Update() override;

    // The song's fraction at a time in seconds; 0 for a song without length.
    static float SongFraction(float seconds, float length);

    int m_choice = 0;
    int m_choiceOnEntry = 0;
};
