#include "characterselection.h"

#include <algorithm>

#include "catalogue.h"
#include "sceneselect.h"
#include "screenkit.h"
#include "stageset.h"
#include "videoproject.h"

int g_characterRows[CharacterSelection::kRows] = {-1, -1, -1, -1};

namespace {

constexpr const char* kRowActors[CharacterSelection::kRows] = {"korim_castle", "tuvo_castle", "pell_castle",
                                                               "brel_castle"};
constexpr const char* kNoSkin = "-";

} // namespace

CharacterSelection::CharacterSelection(int sceneCount) : RowPickerScreen(sceneCount, "dl_CharacterSelection")
{
    m_backgroundPath = "art/textures/menus/d_CharacterSelection.bmp";
}

int CharacterSelection::RowOfActor(const std::string& actor, int* running, const bool used[kRows])
{
    return RowOf(actor, kRowActors, running, used);
}

CatalogueEntry* CharacterSelection::RowEntry(int r) const
{
    if (!m_actors || r < 0 || r >= kRows)
        return nullptr;
    return m_actors->EntryAt(g_characterRows[r]);
}

bool CharacterSelection::OnEnter()
{
    m_editedScene = g_selectedScene;
    const int restore = g_project ? g_project->CurrentScene() : 0;
    if (g_project)
        g_project->SetCurrentScene(m_editedScene);
    ClearRows();
    std::fill(std::begin(g_characterRows), std::end(g_characterRows), -1);
    m_actors = g_project ? &g_project->Actors() : nullptr;
    const bool fixed =
        std::find(std::begin(kFixedScenes), std::end(kFixedScenes), m_editedScene) != std::end(kFixedScenes);
    if (g_project && !fixed) {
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
            entry->selectedItem = entry->reserved = FindCatalogueItem(entry, name.c_str());
            if (entry->items.size() < 2)
                continue;
            const int r = RowOfActor(slot.name, &running, used);
            if (r < 0)
                continue;
            used[r] = true;
            g_characterRows[r] = e;
            // A catalogue entry longer than the row is cut to the row.
            const int shown = std::min(static_cast<int>(entry->items.size()), kColumns);
            for (int c = 0; c < shown; c++)
                m_gridNames[r][c] = entry->items[static_cast<size_t>(c)].name;
            if (entry->selectedItem >= 0 && entry->selectedItem < kColumns)
                m_grid[r][entry->selectedItem].m_selected = 1;
            m_entries.push_back(e);
        }
    }
    m_backgroundPath = m_entries.empty() ? "art/textures/menus/d_CharacterSelection_nooptions.bmp"
                                         : "art/textures/menus/d_CharacterSelection.bmp";
    if (g_project)
        g_project->SetCurrentScene(restore);
    return MenuScreen::OnEnter();
}

void CharacterSelection::DrawRows()
{
    if (m_entries.empty())
        return;
    for (int r = 0; r < kRows; r++)
        for (int c = 0; c < kColumns; c++) {
            if (!m_grid[r][c].m_selected || m_gridNames[r][c].empty())
                continue;
            // The row's rectangle shows the chosen member; a picture is loaded once per choice.
            const int s = r * kColumns + c;
            if (m_spriteNames[s] != m_gridNames[r][c]) {
                m_itemSprites[s].Destroy();
                const std::string picture = "icons/misc/" + m_gridNames[r][c] + ".bmp";
                m_regionMap.PlaceSprite(&m_itemSprites[s], picture.c_str(), kLayoutLightYellow, kRowRect[r], 0, 0, 0);
                m_spriteNames[s] = m_gridNames[r][c];
            }
            m_itemSprites[s].Draw(false);
        }
}

void CharacterSelection::OnLeave()
{
    RowPickerScreen::OnLeave();
    for (int s = 0; s < kRows * kColumns; s++) {
        m_itemSprites[s].Destroy();
        m_spriteNames[s].clear();
    }
}

void CharacterSelection::PickCell(int r, int c)
{
    CatalogueEntry* entry = RowEntry(r);
    if (m_entries.empty() || !entry || c < 0 || c >= kColumns || m_gridNames[r][c].empty())
        return;
    for (vekButton& b : m_grid[r])
        b.m_selected = 0;
    m_grid[r][c].m_selected = 1;
    const int previous = entry->reserved;
    entry->reserved = c;
    const std::string& picked = m_gridNames[r][c];
    const std::string given = previous >= 0 && previous < kColumns ? m_gridNames[r][previous] : std::string();
    // The row that held the picked member takes the one this row gave up.
    for (int r2 = 0; r2 < kRows; r2++) {
        if (r2 == r)
            continue;
        bool held = false;
        for (int c2 = 0; c2 < kColumns; c2++)
            if (m_grid[r2][c2].m_selected && m_gridNames[r2][c2] == picked) {
                m_grid[r2][c2].m_selected = 0;
                held = true;
            }
        if (!held || given.empty())
            continue;
        for (int c2 = 0; c2 < kColumns; c2++) {
            if (m_gridNames[r2][c2] != given)
                continue;
            m_grid[r2][c2].m_selected = 1;
            if (CatalogueEntry* other = RowEntry(r2))
                other->reserved = c2;
            break;
        }
    }
}

void CharacterSelection::Revert()
{
    for (int r = 0; r < kRows; r++) {
        CatalogueEntry* entry = RowEntry(r);
        if (!entry)
            continue;
        entry->reserved = entry->selectedItem;
        for (int c = 0; c < kColumns; c++)
            m_grid[r][c].m_selected = c == entry->selectedItem ? 1 : 0;
    }
}

std::vector<int> CharacterSelection::ExchangeSources(int markerCount, const std::vector<std::pair<int, int>>& moves)
{
    const int n = std::max(markerCount, 0);
    std::vector<int> source(static_cast<size_t>(n));
    for (int k = 0; k < n; k++)
        source[static_cast<size_t>(k)] = k;
    std::vector<char> taking(static_cast<size_t>(n), 0), given(static_cast<size_t>(n), 0);
    for (const auto& [to, from] : moves) {
        if (to < 0 || to >= n || from < 0 || from >= n || to == from)
            continue;
        if (taking[static_cast<size_t>(to)] || given[static_cast<size_t>(from)])
            continue;
        source[static_cast<size_t>(to)] = from;
        taking[static_cast<size_t>(to)] = given[static_cast<size_t>(from)] = 1;
    }
    // A marker whose actor went elsewhere but which took none takes an actor that nobody took.
    std::vector<int> open, left;
    for (int k = 0; k < n; k++) {
        if (given[static_cast<size_t>(k)] && !taking[static_cast<size_t>(k)])
            open.push_back(k);
        if (taking[static_cast<size_t>(k)] && !given[static_cast<size_t>(k)])
            left.push_back(k);
    }
    for (size_t i = 0; i < open.size() && i < left.size(); i++)
        source[static_cast<size_t>(open[i])] = left[i];
    return source;
}

void CharacterSelection::Apply()
{
    if (!g_project || !m_actors)
        return;
    g_project->SetCurrentScene(m_editedScene);
    StageSet* set = g_project->CurrentSet();
    const int markers = static_cast<int>(set->m_attachMarkers.size());
    // Copies first: the rows that swapped trade their models and places.
    std::vector<std::string> skins;
    for (const ActorSlot& slot : set->m_attachMarkers)
        skins.push_back(slot.SkinOrName());
    auto firstMarker = [&](const std::string& name) {
        for (int k = 0; k < markers; k++)
            if (skins[static_cast<size_t>(k)] == name)
                return k;
        return -1;
    };
    std::vector<std::pair<int, int>> moves;
    for (int r = 0; r < kRows; r++) {
        CatalogueEntry* entry = RowEntry(r);
        if (!entry || entry->reserved == entry->selectedItem)
            continue;
        const int items = static_cast<int>(entry->items.size());
        if (entry->selectedItem < 0 || entry->selectedItem >= items || entry->reserved < 0 || entry->reserved >= items)
            continue;
        const int i = firstMarker(entry->items[static_cast<size_t>(entry->selectedItem)].name);
        const int j = firstMarker(entry->items[static_cast<size_t>(entry->reserved)].name);
        if (i < 0 || j < 0)
            continue;
        moves.emplace_back(i, j);
        entry->selectedItem = entry->reserved;
    }
    if (moves.empty())
        return;
    const std::vector<int> source = ExchangeSources(markers, moves);
    // The actor vectors are indexed by marker; a marker without an actor holds null.
    if (static_cast<int>(set->m_actorModels.size()) < markers) {
        set->m_actorModels.resize(static_cast<size_t>(markers), nullptr);
        set->m_actorRoots.resize(static_cast<size_t>(markers), nullptr);
        set->m_actorAttach.resize(static_cast<size_t>(markers), nullptr);
        set->m_actorFlags.resize(static_cast<size_t>(markers), 0);
    }
    const std::vector<vekEntity*> models = set->m_actorModels;
    const std::vector<vekFrame*> roots = set->m_actorRoots;
    const std::vector<vekFrame*> attach = set->m_actorAttach;
    for (int k = 0; k < markers; k++) {
        const size_t from = static_cast<size_t>(source[static_cast<size_t>(k)]);
        set->m_actorModels[static_cast<size_t>(k)] = models[from];
        set->m_actorRoots[static_cast<size_t>(k)] = roots[from];
        set->m_actorAttach[static_cast<size_t>(k)] = attach[from];
        set->m_attachMarkers[static_cast<size_t>(k)].skin = skins[from];
    }
    set->UpdateActors();
    set->SetupCameras(false);
    set->ApplyCameraEdits(this);
}
