// Saves the remake into one of the seven save slots of the song, clears a slot, or goes on to
// export or play the remake.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "menuscreen.h"

class SaveVideo : public MenuScreen
{
public:
    static constexpr int kSlotButtons = 8;
    // Milliseconds the saved badge shows after a save.
    static constexpr uint32_t kBadgeTime = 4000;
    enum GreyRect : int { kExportRect = 7, kPlayRect = 8, kBackRect = 9, kMainMenuRect = 10 };

    explicit SaveVideo(int sceneCount);

    void Back() override;
    bool BuildLayout() override { return BuildMenuLayout(); }
    bool CreateButtons() override;

    bool Frame() override;
    bool OnEnter() override;
    void OnLeave() override;
    void Update() override;

    // Saves the remake into slot (1 to 7): the badge's time on success, else the message.
    bool Save(int slot);
    // Clears slot (1 to 7), its scene timeline file removed; else the message, with the reason.
    bool Clear(int slot);
    // Whether a slot exists; the program asks the project.
    virtual bool SlotExists(int slot);

    vekButton m_saveButtons[kSlotButtons];
    vekButton m_emptyButtons[kSlotButtons];
    vekButton m_clearButtons[kSlotButtons];
    vekButton m_exportButton;
    vekButton m_playButton;
    vekButton m_backButton;
    vekButton m_mainMenuButton;
    vekSprite m_savedBadge;
    uint32_t m_savedTime = 0; // 0: no save since entering
    // The last failed save or clear, shown until the next save or clear or leaving; empty when
    // none.
    std::string m_message;

private:
    void ReleaseButtons();
    // The buttons below the slots, drawn and released together.
    std::array<vekButton*, 4> NavigationButtons()
    {
        return {&m_exportButton, &m_playButton, &m_backButton, &m_mainMenuButton};
    }
};
