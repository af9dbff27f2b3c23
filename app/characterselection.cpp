/*
 * Runs the screen that lets the user rearrange which band member stands on which stage marker.
 * Each row's catalogue entry keeps selectedItem as the applied item and reserved as the item the
 * screen now holds. PickCell moves reserved and swaps it with the row that held the picked item,
 * and Revert copies selectedItem back. Apply turns each changed row into a pair of markers,
 * ExchangeSources resolves the pairs into a full reordering, and the stage set is reordered and
 * its cameras set up again.
 */
#include "characterselection.h"

#include <algorithm>

#include "catalogue.h"
#include "sceneselect.h"
#include "screenkit.h"
#include "stageset.h"
#include "videoproject.h"

// Entry index per row, -1 for none, read back through EntryOfRow by RowEntry.
int g_characterRows[CharacterSelection::kRows] = {-1, -1, -1, -1};

namespace {

// Actor names in row order, given to RowOf so that a known actor lands on its own row.
constexpr const char* kRowActors[CharacterSelection::kRows] = {"korim_castle", "tuvo_castle", "pell_castle",
                                                               "brel_castle"};

// What shows instead of a row's chosen item without its picture.
constexpr const char* kChoiceInstead = "A member's chosen item shows as a frame";

} // namespace

CharacterSelection::CharacterSelection(int sceneCount) : RowPickerScreen(sceneCount, "dl_CharacterSelection")
{
    m_backgroundPath = "art/textures/menus/d_CharacterSelection.bmp";
}

int CharacterSelection::RowOfActor(const std::string& actor, int* running, const bool used[kRows])
{
    return RowOf(actor, kRowActors, running, used);
}

CatalogueEntry* CharacterSelection::RowEntry(int r) const { return EntryOfRow(g_characterRows, r); }

// Scene 4 is listed in kFixedScenes and gives true; scene 3 is not and gives false.
bool CharacterSelection::FixedScene()
{
    return std::find(std::begin(kFixedScenes), std::end(kFixedScenes), SelectedScene()) != std::end(kFixedScenes);
}

bool CharacterSelection::OnEnter()
{
    const bool fixed = FixedScene();
    OfferRows(g_characterRows, &RowOfActor, !fixed);
    // The picture that says the scene has no stage layout shows only where that is why nothing
    // is offered, not where the content lacks the band or the stage.
    const int scene = g_project ? g_project->CurrentScene() : 0;
    const bool missing = !fixed && g_project &&
                         (!g_project->ContentFault(VideoProject::ContentNeed::kBand).empty() ||
                          !g_project->IsSceneInUse(scene) || !g_project->SetAt(scene)->GetFile());
    // The no-options picture needs both an empty m_entries after OfferRows and nothing missing
    // from the content.
    m_backgroundPath = m_entries.empty() && !missing ? "art/textures/menus/d_CharacterSelection_nooptions.bmp"
                                                     : "art/textures/menus/d_CharacterSelection.bmp";
    return MenuScreen::OnEnter();
}

ShownContent CharacterSelection::Shows() const { return FixedScene() ? MenuScreen::Shows() : RowPickerScreen::Shows(); }

bool CharacterSelection::OfferRow(const ActorSlot& slot, const std::string& skin, CatalogueEntry& entry,
                                  RowOffer* offer)
{
    // Both the applied and the held item start on the skin's item, before the size check, so an
    // entry with one item still records it.
    entry.selectedItem = entry.reserved = FindCatalogueItem(&entry, skin.c_str());
    if (entry.items.size() < 2)
        return false;
    offer->rowName = slot.name;
    for (const CatalogueItem& item : entry.items)
        offer->cells.push_back(item.name);
    offer->latched = entry.selectedItem;
    return true;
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
                LoadPictures([&] {
                    m_regionMap.PlaceSprite(&m_itemSprites[s], picture.c_str(), kLayoutLightYellow, kRowRect[r], 0, 0,
                                            0);
                });
                m_spriteNames[s] = m_gridNames[r][c];
            }
            NoticeMissingPicture(m_itemSprites[s], kChoiceInstead);
            m_itemSprites[s].Draw(false);
        }
}

void CharacterSelection::OnLeave()
{
    RowPickerScreen::OnLeave();
    // Clearing the names along with the sprites makes the next DrawRows load every picture again.
    for (int s = 0; s < kRows * kColumns; s++) {
        m_itemSprites[s].Destroy();
        m_spriteNames[s].clear();
    }
}

void CharacterSelection::PickCell(int r, int c)
{
    CatalogueEntry* entry = RowEntry(r);
    // These checks keep reserved set only to a column that names an item.
    if (m_entries.empty() || !entry || c < 0 || c >= kColumns || m_gridNames[r][c].empty())
        return;
    LatchCell(r, c);
    const int previous = entry->reserved;
    entry->reserved = c;
    const std::string& picked = m_gridNames[r][c];
    // given is empty when the row held no valid column; the other row then only loses the picked
    // item.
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
        // Example: row 0 held A and picks B; row 2, which held B, drops it, selects its own cell
        // named A, and its entry's reserved moves to that column.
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
        // With reserved back on the applied item, Apply finds no changed row.
        entry->reserved = entry->selectedItem;
        LatchCell(r, entry->selectedItem);
    }
}

std::vector<int> CharacterSelection::ExchangeSources(int markerCount, const std::vector<std::pair<int, int>>& moves)
{
    // Starts from the identity, where every marker keeps its own actor; a negative count gives an
    // empty result.
    const int n = std::max(markerCount, 0);
    std::vector<int> source(static_cast<size_t>(n));
    for (int k = 0; k < n; k++)
        source[static_cast<size_t>(k)] = k;
    std::vector<char> taking(static_cast<size_t>(n), 0), given(static_cast<size_t>(n), 0);
    for (const auto& [to, from] : moves) {
        if (to < 0 || to >= n || from < 0 || from >= n || to == from)
            continue;
        // The first pair wins: a marker already taking, or an actor already given, drops any later
        // pair.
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
    // Example: n = 4 with the single move (0, 1) gives 1,1,2,3; marker 1 is open and marker 0 is
    // left, so source[1] becomes 0 and the result 1,0,2,3 is a swap.
    for (size_t i = 0; i < open.size() && i < left.size(); i++)
        source[static_cast<size_t>(open[i])] = left[i];
    return source;
}

void CharacterSelection::Apply()
{
    if (!g_project || !m_actors)
        return;
    StageSet* set = g_project->CurrentSet();
    const std::vector<ActorSlot>& markers = set->AttachMarkers();
    // The markers are found as they stand before any move: the rows that swapped trade places.
    auto firstMarker = [&](const std::string& name) {
        for (size_t k = 0; k < markers.size(); k++)
            if (markers[k].SkinOrName() == name)
                return static_cast<int>(k);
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
        // A row whose items name no marker stays unapplied, with its selectedItem unchanged.
        if (i < 0 || j < 0)
            continue;
        moves.emplace_back(i, j);
        entry->selectedItem = entry->reserved;
    }
    if (moves.empty())
        return;
    set->ReorderActors(ExchangeSources(static_cast<int>(markers.size()), moves));
    set->UpdateActors();
    set->SetupCameras(false);
    set->ApplyCameraEdits(this);
}
