#include "choosepersona.h"

#include <algorithm>

#include "catalogue.h"
#include "sceneselect.h"
#include "screenkit.h"
#include "stageset.h"
#include "videoproject.h"

int g_personaRows[ChoosePersona::kRows] = {-1, -1, -1, -1};

namespace {

constexpr const char* kRowPersonas[ChoosePersona::kRows] = {"d_pell", "d_korim", "d_tuvo", "d_brel"};
constexpr const char* kNoSkin = "-";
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
    if (!m_actors || r < 0 || r >= kRows)
        return nullptr;
    CatalogueEntry* entry = m_actors->EntryAt(g_personaRows[r]);
    if (!entry || entry->selectedItem < 0 || entry->selectedItem >= static_cast<int>(entry->items.size()))
        return nullptr;
    return &entry->items[static_cast<size_t>(entry->selectedItem)];
}

bool ChoosePersona::OnEnter()
{
    m_editedScene = g_selectedScene;
    const int restore = g_project ? g_project->CurrentScene() : 0;
    if (g_project)
        g_project->SetCurrentScene(m_editedScene);
    ClearRows();
    std::fill(std::begin(g_personaRows), std::end(g_personaRows), -1);
    m_actors = g_project ? &g_project->Actors() : nullptr;
    if (g_project) {
        bool used[kRows] = {};
        int running = 0;
        for (const ActorSlot& slot : g_project->CurrentSet()->AttachMarkers()) {
            const std::string& name = slot.SkinOrName();
            if (name == kNoSkin)
                continue;
            const int e = m_actors->FindEntry(name.c_str(), true);
            CatalogueEntry* entry = m_actors->EntryAt(e);
            if (!entry)
                continue;
            const int index = FindCatalogueItem(entry, name.c_str());
            if (index < 0)
                continue;
            entry->selectedItem = index;
            CatalogueItem& item = entry->items[static_cast<size_t>(index)];
            if (item.variants.size() < 2)
                continue;
            const int r = RowOfPersona(item.ampName.empty() ? item.name : item.ampName, &running, used);
            if (r < 0)
                continue;
            used[r] = true;
            g_personaRows[r] = e;
            m_chosenVariant[r] = item.currentVariant;
            // More variants than the row holds are cut to the row.
            const int shown = std::min(static_cast<int>(item.variants.size()), kColumns);
            for (int c = 0; c < shown; c++)
                m_gridNames[r][c] = item.variants[static_cast<size_t>(c)];
            if (item.currentVariant >= 0 && item.currentVariant < shown)
                m_grid[r][item.currentVariant].m_selected = 1;
            m_entries.push_back(e);
        }
    }
    if (g_project)
        g_project->SetCurrentScene(restore);
    return MenuScreen::OnEnter();
}

void ChoosePersona::PickCell(int r, int c)
{
    if (m_entries.empty() || !RowItem(r) || c < 0 || c >= kColumns || m_gridNames[r][c].empty())
        return;
    for (vekButton& b : m_grid[r])
        b.m_selected = 0;
    m_grid[r][c].m_selected = 1;
    m_chosenVariant[r] = c;
}

void ChoosePersona::Apply()
{
    if (!g_project)
        return;
    g_project->SetCurrentScene(m_editedScene);
    StageSet* set = g_project->CurrentSet();
    for (int r = 0; r < kRows; r++) {
        CatalogueItem* item = RowItem(r);
        if (!item || m_chosenVariant[r] == item->currentVariant)
            continue;
        if (set->SetActorTextureSet(item->name.c_str(), m_chosenVariant[r] + kFirstTextureSet))
            item->currentVariant = m_chosenVariant[r];
    }
}

void ChoosePersona::Revert()
{
    for (int r = 0; r < kRows; r++) {
        const CatalogueItem* item = RowItem(r);
        if (!item)
            continue;
        m_chosenVariant[r] = item->currentVariant;
        for (int c = 0; c < kColumns; c++)
            m_grid[r][c].m_selected = c == item->currentVariant ? 1 : 0;
    }
}
