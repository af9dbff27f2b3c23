// The base of the screens that choose something per scene: a row of item buttons (tabs) and,
// for the latched item, a row of option buttons, each row with paging arrows. The names are
// button folders held in five groups of tables that the derived screens fill.
#pragma once

#include <cstdint>
#include <string>

#include "playerscreen.h"

// The scene the scene screens show and change: the project's current scene (0 without one).
// Whatever selects a scene (a tab, the editor's cuts, playback, a load) moves it for all of them.
int SelectedScene();
// The selected scene's time in the song (seconds), taken when a tab is picked.
extern float g_selectedSceneTime;

class SceneSelectScreen : public PlayerScreen
{
public:
    static constexpr int kGroups = 5;
    static constexpr int kItems = 5;
    static constexpr int kOptions = 5;
    enum Arrow : int { kItemLeft = 0, kItemRight = 1, kOptionLeft = 2, kOptionRight = 3, kArrowCount = 4 };

    SceneSelectScreen(int sceneCount, const char* name);

    bool BuildLayout() override;
    bool CreateButtons() override;
    bool OnEnter() override;
    void OnLeave() override;
    bool Frame() override;
    bool RenderViewport(const vekViewport& record) override { return RenderViewportForward(record); }
    bool RenderViewportForward(const vekViewport& record) { return PlayerScreen::RenderViewport(record); }

    // Reads the arrows (paging) and the visible item and option buttons; true with the source
    // item and option (-1 when none) of a new pick.
    virtual bool PickItem(int* item, int* option);
    virtual void Apply() {}
    virtual void Revert() {}

    // Pages the item row or the latched item's option row by one; false when it cannot move.
    bool PageItems(int step);
    bool PageOptions(int step);
    // The placed item (button index) whose source index is i; -1 when none.
    int PlacedItem(int source) const;
    // The only latched placed item; -1 when none.
    int LatchedItem() const;
    void LatchItem(int placed);
    // A group index inside the tables (another value reads group 0).
    int Group() const { return m_group >= 0 && m_group < kGroups ? m_group : 0; }

    std::string m_itemNames[kGroups][kItems];
    std::string m_optionNames[kGroups][kItems][kOptions];
    vekButton m_items[kItems];
    vekButton m_options[kItems * kOptions];
    int m_itemSource[kItems] = {};
    int m_optionSource[kItems * kOptions] = {};
    vekButton m_accept;
    vekButton m_back;
    vekButton m_arrows[kArrowCount];
    int m_group = 0;
    int m_itemCount = 0;
    int m_optionCount[kItems] = {};
    int m_firstItem = 0;
    int m_endItem = 0;
    int m_endOption = 0;
    int m_firstOption[kItems] = {};
    int m_visibleItems = 6;
    int m_visibleOptions = 6;
    vekColour m_itemColour = kLayoutGrey;
    vekColour m_optionColour = kLayoutGreen;
    uint8_t m_groupFollowsScene = 1;
    uint8_t m_drawEmpty = 1;

protected:
    // Draws (and reads the click of) a button of viewport 0 while that viewport is drawn.
    void DrawButton(vekButton& b) const;
    void MoveButton(vekButton& b, const vekColour& colour, int rect);
};
