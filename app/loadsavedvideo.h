// Loads one of the seven saved slots of the song and plays or exports it, or loads the default
// remake. A slot whose files are missing or damaged is refused before anything is unloaded.
#pragma once

#include <string>

#include "menuscreen.h"

class LoadSavedVideo : public MenuScreen
{
public:
    static constexpr int kSlotButtons = 8;
    enum GreyRect : int { kDefaultRect = 7, kBackRect = 8 };

    explicit LoadSavedVideo(int sceneCount);

    void Back() override;
    bool BuildLayout() override { return BuildMenuLayout(); }
    bool CreateButtons() override;

    bool Frame() override;
    bool OnEnter() override;
    void OnLeave() override;
    void Update() override;

    // Checks the slot's files, then switches the module to it; false (the remake in memory and
    // the screen kept, the message set) when the slot is refused or does not load.
    bool Load(int slot);

    vekButton m_loadButtons[kSlotButtons];
    vekButton m_exportButtons[kSlotButtons];
    vekButton m_defaultButton;
    vekButton m_backButton;
    // Why the last load was refused, shown until the next load or leaving; empty when none.
    std::string m_message;

private:
    void ReleaseButtons();
};
