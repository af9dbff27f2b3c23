// The hub of remaking: the five scene tabs with their location icons, the stage of the chosen
// scene, and the ways to the stage layout, the costumes, the lighting and the editor.
#pragma once

#include <string>
#include <vector>

#include "sceneselect.h"

class Catalogue;
struct CatalogueEntry;

class RemakeVideo : public SceneSelectScreen
{
public:
    static constexpr int kIconRows = 5;
    static constexpr int kIconsPerRow = 5;
    // Grey rectangles of the layout.
    enum GreyRect : int { kSkinsRect = 5, kStageLayoutRect = 6, kLightingRect = 7, kBackRect = 12, kNextRect = 13 };
    // The scene's time on the lighting screen lies this far into its set.
    static constexpr float kSceneTimeOffset = 0.1f;

    explicit RemakeVideo(int sceneCount);

    void Back() override;
    bool CreateButtons() override;
    bool OnEnter() override;
    void OnLeave() override;
    bool Frame() override;
    // The stage shown, the band's choices and the choice of every scene.
    ShownContent Shows() const override;
    void Update() override;
    bool RenderViewport(const vekViewport& record) override;
    void Apply() override { ApplySelection(); }

    // The frame around the selected tab's location icon.
    void DrawOutline();
    // Switches the project to the scene of a changed choice or tab, or, when nothing changed,
    // takes the selected scene's time.
    void ApplySelection();
    // A pick of the tab of a scene without a stage set: says why, and the scene shown stays;
    // false for a scene that has one.
    bool TellLostScene(int scene);
    // The locations catalogue entry of stage set s; null when none.
    CatalogueEntry* LocationEntry(int s) const;

    Catalogue* m_locations = nullptr;
    std::vector<int> m_locationEntries;
    int m_selectedTab = 0;
    int m_selectedOption = -1;
    vekSprite m_icons[kIconRows][kIconsPerRow];
    vekSprite m_greyIcons[kIconRows][kIconsPerRow];
    std::string m_iconNames[kIconRows][kIconsPerRow];
    std::string m_greyIconNames[kIconRows][kIconsPerRow];
    vekButton m_stageLayout;
    vekButton m_skins;
    vekButton m_lighting;
};
