// Props of the selected scene's stage: per actor slot, a variant of its prop from the props
// catalogue. Built with the other screens; no transition leads to it.
#pragma once

#include <vector>

#include "sceneselect.h"

class Catalogue;
struct CatalogueEntry;

class PropsSelection : public SceneSelectScreen
{
public:
    // Grey rectangles. The layout puts the back button on the item's rectangle: a click there
    // reaches both (the item is always latched, so it picks nothing and back leaves).
    static constexpr int kBackRect = 0;
    static constexpr int kAcceptRect = 1;

    explicit PropsSelection(int sceneCount);

    void Back() override;
    bool CreateButtons() override;
    bool OnEnter() override;
    void OnLeave() override;
    bool Frame() override;
    void Update() override;
    void Apply() override;
    void Revert() override;

    // Listed entry i; null when none.
    CatalogueEntry* ListedEntry(int i) const;
    // Fills the item and option tables as constructed.
    void FillNames();

    Catalogue* m_props = nullptr;
    std::vector<int> m_entries;
    vekSprite m_noOptions;
};
