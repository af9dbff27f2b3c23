// The costumes: each band member's skin among up to three variants (the zombie and devil
// personas among them) for the stage of the selected scene.
#pragma once

#include <string>
#include <vector>

#include "rowpicker.h"

class Catalogue;
struct CatalogueEntry;
struct CatalogueItem;

// Per row, the actors catalogue entry offered there (-1 = none); shared by the program.
extern int g_personaRows[kBandMembers];

class ChoosePersona : public RowPickerScreen<kBandMembers, 3>
{
public:
    explicit ChoosePersona(int sceneCount);

    bool OnEnter() override;

    void Apply() override;
    void Revert() override;

    // The row of a band member by its costume art name; an unknown one takes the first free
    // row from a running count. -1 when no row is free.
    static int RowOfPersona(const std::string& art, int* running, const bool used[kRows]);
    void PickCell(int r, int c) override;
    // The item shown in row r (the applied item of its entry); null when the row is empty.
    CatalogueItem* RowItem(int r) const;

    // The variant chosen on the screen per row; the item's current variant is the applied one.
    int m_chosenVariant[kRows] = {};

protected:
    // A marker's item offers its skin variants when it has more than one; the applied one is
    // latched.
    bool OfferRow(const ActorSlot& slot, const std::string& skin, CatalogueEntry& entry, RowOffer* offer) override;
    void RowTaken(int r, const RowOffer& offer) override;
    bool RowOffers(int r) const override { return RowItem(r) != nullptr; }
};
