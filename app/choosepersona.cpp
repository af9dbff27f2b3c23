#include "choosepersona.h"

#include "catalogue.h"
#include "screenkit.h"
#include "stageset.h"
#include "vekcontentfaults.h"
#include "videoproject.h"

int g_personaRows[ChoosePersona::kRows] = {-1, -1, -1, -1};

namespace {

constexpr const char* kRowPersonas[ChoosePersona::kRows] = {"d_pell", "d_korim", "d_tuvo", "d_brel"};
// Texture sets are numbered from 1: variant v is set v + 1.
constexpr int kFirstTextureSet = 1;

} // namespace

ChoosePersona::ChoosePersona(int sceneCount) : RowPickerScreen(sceneCount, "dl_ChoosePersona")
{
    m_backgroundPath = "art/textures/menus/d_ChoosePersona.bmp";
}

int ChoosePersona::RowOfPersona(const std::string& art, int* running, const bool used[kRows])
{
    return RowOf(art, kRowPersonas, running, used);
}

CatalogueItem* ChoosePersona::RowItem(int r) const
{
    CatalogueEntry* entry = EntryOfRow(g_personaRows, r);
    if (!entry || entry->selectedItem < 0 || entry->selectedItem >= static_cast<int>(entry->items.size()))
        return nullptr;
    return &entry->items[static_cast<size_t>(entry->selectedItem)];
}

bool ChoosePersona::OnEnter()
{
    OfferRows(g_personaRows, &RowOfPersona, true);
    return MenuScreen::OnEnter();
}

bool ChoosePersona::OfferRow(const ActorSlot&, const std::string& skin, CatalogueEntry& entry, RowOffer* offer)
{
    const int index = FindCatalogueItem(&entry, skin.c_str());
    if (index < 0)
        return false;
    entry.selectedItem = index;
    const CatalogueItem& item = entry.items[static_cast<size_t>(index)];
    if (item.variants.size() < 2)
        return false;
    offer->rowName = item.ampName.empty() ? item.name : item.ampName;
    offer->cells = item.variants;
    offer->latched = item.currentVariant;
    return true;
}

// The row starts on the variant applied.
void ChoosePersona::RowTaken(int r, const RowOffer& offer) { m_chosenVariant[r] = offer.latched; }

void ChoosePersona::PickCell(int r, int c)
{
    if (m_entries.empty() || !RowItem(r) || c < 0 || c >= kColumns || m_gridNames[r][c].empty())
        return;
    LatchCell(r, c);
    m_chosenVariant[r] = c;
}

void ChoosePersona::Apply()
{
    if (!g_project)
        return;
    StageSet* set = g_project->CurrentSet();
    const size_t told = set->LoadFaults().size();
    // The project tells the costume's files that do not load in plain words.
    const vekContentFaults::Quiet quiet(vekContentFaultList());
    for (int r = 0; r < kRows; r++) {
        CatalogueItem* item = RowItem(r);
        if (!item || m_chosenVariant[r] == item->currentVariant)
            continue;
        // The member wears it in every entry that offers it, on every stage.
        if (set->SetActorTextureSet(item->name.c_str(), m_chosenVariant[r] + kFirstTextureSet))
            m_actors->SetMemberVariant(item->name.c_str(), m_chosenVariant[r]);
    }
    // A costume whose textures did not load is told on the screen the user goes back to.
    g_project->NoticeSetFaults(*set, told);
}

void ChoosePersona::Revert()
{
    for (int r = 0; r < kRows; r++) {
        const CatalogueItem* item = RowItem(r);
        if (!item)
            continue;
        m_chosenVariant[r] = item->currentVariant;
        LatchCell(r, item->currentVariant);
    }
}
