// The stage layout: the four band members placed on the spots of the selected scene's stage.
// Each member's row offers the items of the member's actors catalogue entry; a choice is unique
// across the rows, so picking in one row swaps with the row that held it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "rowpicker.h"

class Catalogue;
struct CatalogueEntry;

// Per row, the actors catalogue entry offered there (-1 = none); shared by the program.
extern int g_characterRows[kBandMembers];

// A row a member, a column a member it may take the place of.
class CharacterSelection : public RowPickerScreen<kBandMembers, kBandMembers>
{
public:
    // Scenes whose stage offers no layout choice.
    static constexpr int kFixedScenes[2] = {2, 4};

    explicit CharacterSelection(int sceneCount);

    bool OnEnter() override;
    void OnLeave() override;

    void Apply() override;
    void Revert() override;

    // The row of a band member by its actor name; an unknown actor takes the first free row
    // from a running count. -1 when no row is free.
    static int RowOfActor(const std::string& actor, int* running, const bool used[kRows]);
    // A pick of cell (r, c): latches it, swaps with the row that held that item.
    void PickCell(int r, int c) override;
    CatalogueEntry* RowEntry(int r) const;

    // Who stands where after the exchanges: for each marker, the marker whose actor it takes.
    // Each pair is (applied marker, chosen marker); pairs that would give a marker two actors
    // or an actor two markers are dropped, and the chains left open are closed so that every
    // actor keeps exactly one place.
    static std::vector<int> ExchangeSources(int markerCount, const std::vector<std::pair<int, int>>& moves);

    vekSprite m_itemSprites[kRows * kColumns];
    std::string m_spriteNames[kRows * kColumns]; // the picture each item sprite holds
    static constexpr int kRowRect[kRows] = {3, 1, 2, 0};

private:
    // Whether the edited scene's stage offers no layout choice.
    static bool FixedScene();

protected:
    // A scene without a stage layout offers none whatever the content lacks: the stage shown alone.
    ShownContent Shows() const override;
    // The chosen member's picture in each row's rectangle.
    void DrawRows() override;
    // A marker's entry offers its items when it has more than one; the applied one is latched.
    bool OfferRow(const ActorSlot& slot, const std::string& skin, CatalogueEntry& entry, RowOffer* offer) override;
    bool RowOffers(int r) const override { return RowEntry(r) != nullptr; }
};
