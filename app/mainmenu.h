// The first screen and the hub of the program: play the remake, remake it, load a saved
// version, change the screen options, or quit with ESC.
#pragma once

#include <cstdint>

#include "menuscreen.h"

class MainMenu : public MenuScreen
{
public:
    enum ButtonIndex : int { kPlayVideo = 0, kRemakeVideo = 1, kLoadVersion = 2, kScreenOptions = 3, kButtonCount = 4 };
    // Milliseconds after which the idle clock takes the current time again.
    static constexpr uint32_t kIdlePeriod = 10000;

    explicit MainMenu(int sceneCount);

    void Back() override;
    bool BuildLayout() override { return BuildMenuLayout(); }
    bool CreateButtons() override;

    bool Frame() override;
    bool OnEnter() override;
    void OnLeave() override;
    void Update() override;

    vekButton m_buttons[kButtonCount];
    uint32_t m_idleClock = 0;
};
