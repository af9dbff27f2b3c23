/*
 * Lets the player choose, for each skinned actor slot of the current stage set, a variant of its
 * prop from the props catalogue. OnEnter gathers those slots' catalogue entries into m_entries and
 * trims the option names to what each entry offers, all before the base screen lays out.
 * CreateButtons then marks each entry's applied option. A pick only changes an entry's reserved
 * option: Apply writes reserved options to the stage set and makes them the selected ones, and
 * Revert sets them back to the selected ones.
 */
#include "propsselection.h"

#include <algorithm>

#include "catalogue.h"
#include "screenkit.h"
#include "stageset.h"
#include "videoproject.h"

namespace {

constexpr const char* kOptionFolders[4] = {"y_bronze", "y_flames", "y_blue", "y_silver"};
constexpr const char* kNoOptionsPicture = "art/textures/icons/misc/y_nooptions.bmp";
constexpr const char* kNoOptionsInstead = "The no-props sign shows as a frame";
constexpr int kFirstTextureSet = 1;

} // namespace

PropsSelection::PropsSelection(int sceneCount) : SceneSelectScreen(sceneCount, "PropsSelection")
{
    m_backgroundPath = "art/textures/menus/PropsSelection.bmp";
    m_visibleItems = 4;
    m_visibleOptions = 4;
    m_drawEmpty = 0;
    FillNames();
}

// Only item 0 of each group gets a name, and every group starts with the same four option folders,
// which OnEnter then trims for each entry.
void PropsSelection::FillNames()
{
    for (int g = 0; g < kGroups; g++) {
        m_itemNames[g][0] = "y_car";
        for (int o = 0; o < 4; o++)
            m_optionNames[g][0][o] = kOptionFolders[o];
    }
}

CatalogueEntry* PropsSelection::ListedEntry(int i) const
{
    if (!m_props || i < 0 || i >= static_cast<int>(m_entries.size()))
        return nullptr;
    return m_props->EntryAt(m_entries[static_cast<size_t>(i)]);
}

bool PropsSelection::CreateButtons()
{
    SceneSelectScreen::CreateButtons();
    PlaceButtons(m_regionMap, {{&m_back, "y_back", kBackRect}, {&m_accept, "y_accept", kAcceptRect}});
    // Item 0 is latched whenever there is any item; -1 latches none.
    LatchItem(m_itemCount > 0 ? 0 : -1);
    const int listed = std::min(static_cast<int>(m_entries.size()), kItems);
    for (int i = 0; i < listed; i++) {
        const CatalogueEntry* entry = ListedEntry(i);
        const int k = PlacedItem(i);
        // Entries with fewer than two items offer no options, and entries with no placed item have
        // no option buttons to mark.
        if (!entry || entry->items.size() < 2 || k < 0)
            continue;
        for (int n = 0; n < m_optionCount[k]; n++)
            m_options[k * kOptions + n].m_selected = m_optionSource[k * kOptions + n] == entry->selectedItem ? 1 : 0;
    }
    return true;
}

bool PropsSelection::OnEnter()
{
    m_group = SelectedScene();
    m_props = g_project ? &g_project->Props() : nullptr;
    m_entries.clear();
    FillNames();
    const int group = Group();
    if (g_project && m_props) {
        for (const ActorSlot& slot : g_project->CurrentSet()->AttachMarkers()) {
            if (slot.SkinOrName() == ActorSlot::kNoSkin)
                continue;
            const int e = m_props->FindEntry(slot.name.c_str(), false);
            const CatalogueEntry* entry = m_props->EntryAt(e);
            if (!entry)
                continue;
            const int i = static_cast<int>(m_entries.size());
            m_entries.push_back(e);
            // Entries past kItems are still recorded, so Apply and Revert reach them, but their
            // option names are not trimmed.
            if (i >= kItems)
                continue;
            const int count = static_cast<int>(entry->items.size());
            // With one item or none, every option name is cleared; with three items, option names
            // from index 3 on are cleared.
            for (int o = count > 1 ? count : 0; o < kOptions; o++)
                m_optionNames[group][i][o].clear();
        }
    }
    if (!SceneSelectScreen::OnEnter())
        return false;
    int options = 0;
    for (int k = 0; k < std::min(m_itemCount, kItems); k++)
        options += m_optionCount[k];
    // When no listed item offers any option, the no-props sign is placed on red rectangle 0
    // instead.
    if (options == 0) {
        LoadPictures([this] { m_regionMap.PlaceSprite(&m_noOptions, kNoOptionsPicture, kLayoutRed, 0, 0, 0, 0); });
        NoticeMissingPicture(m_noOptions, kNoOptionsInstead);
    }
    return true;
}

void PropsSelection::OnLeave()
{
    SceneSelectScreen::OnLeave();
    m_noOptions.Destroy();
}

bool PropsSelection::Frame()
{
    if (!SceneSelectScreen::Frame())
        return false;
    DrawButton(m_back);
    DrawButton(m_accept);
    // The sign is drawn only while viewport 0 is being drawn.
    if (m_drawingViewport == 0)
        m_noOptions.Draw(false);
    return true;
}

void PropsSelection::Apply()
{
    if (!g_project)
        return;
    StageSet* set = g_project->CurrentSet();
    for (int i = 0; i < static_cast<int>(m_entries.size()); i++) {
        CatalogueEntry* entry = ListedEntry(i);
        // Only entries whose reserved option differs from the applied one are written to the set.
        if (!entry || entry->items.empty() || entry->reserved == entry->selectedItem)
            continue;
        // Texture sets are numbered from kFirstTextureSet, so reserved option 2 becomes texture
        // set 3; the actor is named by the entry's first item.
        set->SetActorTextureSet(entry->items[0].name.c_str(), entry->reserved + kFirstTextureSet);
        entry->selectedItem = entry->reserved;
    }
}

void PropsSelection::Revert()
{
    for (int i = 0; i < static_cast<int>(m_entries.size()); i++)
        if (CatalogueEntry* entry = ListedEntry(i))
            entry->reserved = entry->selectedItem;
}

void PropsSelection::Back()
{
    Revert();
    LeaveTo(SCREEN_REMAKE_VIDEO);
}

void PropsSelection::Update()
{
    if (LeaveWithoutLayout())
        return;
    int item = -1, option = -1;
    // A pick only reserves the option; the stage set changes only on accept.
    if (PickItem(&item, &option) && option >= 0)
        if (CatalogueEntry* entry = ListedEntry(item))
            entry->reserved = option;
    if (TakeClick(m_accept)) {
        Apply();
        LeaveTo(SCREEN_REMAKE_VIDEO);
    } else if (TakeClick(m_back)) {
        Back();
    }
}
