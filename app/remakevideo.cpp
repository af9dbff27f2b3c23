/*
 * Shows one tab per scene, each offering location variants of that scene's stage set from the
 * locations catalogue, along with scene icons, an outline round the chosen tab, and buttons on to
 * the edit, characters, persona and lighting screens. OnEnter ties each loaded set to its location
 * entry index for index, and trims tabs and options before the base screen lays out. CreateButtons
 * marks each set's applied option. A pick reserves an option, and ApplySelection then selects the
 * first changed or newly chosen scene straight away, so the stage follows the choice.
 */
#include "remakevideo.h"

#include <algorithm>

#include "ivek.h"
#include "screenkit.h"
#include "videoproject.h"

namespace {

constexpr const char* kTabFolders[SceneSelectScreen::kItems] = {"y_scene1", "y_scene2", "y_scene3", "y_scene4",
                                                                "y_scene5"};
constexpr const char* kIcons[RemakeVideo::kIconRows] = {"icons/misc/d_castle.bmp", "icons/misc/d_graveyard.bmp",
                                                        "icons/misc/d_hallway.bmp", "icons/misc/d_jail.bmp",
                                                        "icons/misc/d_kitchen.bmp"};
constexpr const char* kGreyIcons[RemakeVideo::kIconRows] = {"icons/misc/d_castleg.bmp", "icons/misc/d_graveyardg.bmp",
                                                            "icons/misc/d_hallwayg.bmp", "icons/misc/d_jailg.bmp",
                                                            "icons/misc/d_kitcheng.bmp"};
constexpr const char* kIconInstead = "A scene's icon shows as a frame";
constexpr const char* kGreyIconInstead = "A scene's greyed icon shows as a frame";
const vekColour kOutlineColour(0.5f, 1.0f, 0.5f, 1.0f);
// The outline lies this far outside the icon's rectangle.
constexpr int kOutlineBefore = 3;
constexpr int kOutlineAfter = 2;

} // namespace

RemakeVideo::RemakeVideo(int sceneCount) : SceneSelectScreen(sceneCount, "remakevideo")
{
    m_backgroundPath = "art/textures/menus/remakevideo.bmp";
    m_visibleItems = kItems;
    m_groupFollowsScene = 0;
    for (int k = 0; k < kIconRows; k++) {
        // Only column 0 of each icon row is named here; unnamed icons are skipped when pictures
        // load.
        m_iconNames[k][0] = kIcons[k];
        m_greyIconNames[k][0] = kGreyIcons[k];
    }
}

CatalogueEntry* RemakeVideo::LocationEntry(int s) const
{
    if (!m_locations || s < 0 || s >= static_cast<int>(m_locationEntries.size()))
        return nullptr;
    return m_locations->EntryAt(m_locationEntries[static_cast<size_t>(s)]);
}

bool RemakeVideo::CreateButtons()
{
    SceneSelectScreen::CreateButtons();
    PlaceButtons(m_regionMap, {{&m_stageLayout, "d_stagelayout", kStageLayoutRect},
                               {&m_lighting, "y_lighting", kLightingRect},
                               {&m_skins, "d_skins", kSkinsRect},
                               {&m_back, "y_back", kBackRect},
                               {&m_accept, "y_next", kNextRect}});
    // The tab shown is the scene the project shows.
    m_selectedTab = SelectedScene();
    LatchItem(PlacedItem(m_selectedTab));
    // The option of each set's applied location item.
    for (int s = 0; s < static_cast<int>(m_locationEntries.size()); s++) {
        const CatalogueEntry* entry = LocationEntry(s);
        const int k = PlacedItem(s);
        // Sets with no catalogue entry or no placed tab have nothing to mark.
        if (!entry || k < 0)
            continue;
        for (int n = 0; n < m_optionCount[k]; n++)
            m_options[k * kOptions + n].m_selected = m_optionSource[k * kOptions + n] == entry->selectedItem ? 1 : 0;
    }
    return true;
}

bool RemakeVideo::OnEnter()
{
    m_group = SelectedScene();
    m_locations = g_project ? &g_project->Locations() : nullptr;
    m_locationEntries.clear();
    // The clamp keeps a negative count, or one above what the screen holds, within 0 to
    // kStageSetCount.
    const int setCount = g_project ? std::clamp(g_project->LoadedSetCount(), 0, kStageSetCount) : 0;
    for (int s = 0; s < setCount && m_locations; s++) {
        const StageSet* set = g_project->SetAt(s);
        const int e = m_locations->FindEntry(set->LocationName().c_str(), false);
        // The index is pushed even when no entry is found, so m_locationEntries[s] always belongs
        // to set s and LocationEntry(s) may return null for it.
        m_locationEntries.push_back(e);
        CatalogueEntry* entry = m_locations->EntryAt(e);
        if (!entry)
            continue;
        // Both the applied and the reserved option start as the item that matches the set's
        // current location name.
        entry->selectedItem = entry->reserved = FindCatalogueItem(entry, set->LocationName().c_str());
        // Sets past kItems get no tab, so their option names are left alone.
        if (s >= kItems)
            continue;
        const int keep = std::min(static_cast<int>(entry->items.size()), kOptions);
        // A location with a single item offers no option.
        for (int j = keep > 1 ? keep : 0; j < kOptions; j++)
            m_optionNames[0][s][j].clear();
    }
    // One tab per loaded scene, and one per scene whose stage the content lost, which says so.
    for (int s = 0; s < kItems; s++)
        m_itemNames[0][s] =
            s < setCount || (g_project && !g_project->LostScenesFault(s, s).empty()) ? kTabFolders[s] : "";
    if (!SceneSelectScreen::OnEnter())
        return false;
    // The names were written into group 0, so after the base screen's entry the rest of the screen
    // works on group 0.
    m_group = 0;
    LoadPictures([this] {
        for (int k = 0; k < kIconRows; k++)
            for (int j = 0; j < kIconsPerRow; j++) {
                if (m_iconNames[k][j].empty())
                    continue;
                // Rows beyond the visible items share the last visible rectangle, and a row's
                // coloured and grey icons sit on the same rectangle.
                const int rect = std::min(k, m_visibleItems - 1);
                m_regionMap.PlaceSprite(&m_icons[k][j], m_iconNames[k][j].c_str(), kLayoutLightYellow, rect, 0, 0, 0);
                m_regionMap.PlaceSprite(&m_greyIcons[k][j], m_greyIconNames[k][j].c_str(), kLayoutLightYellow, rect, 0,
                                        0, 0);
            }
    });
    for (int k = 0; k < kIconRows; k++)
        for (int j = 0; j < kIconsPerRow; j++) {
            NoticeMissingPicture(m_icons[k][j], kIconInstead);
            NoticeMissingPicture(m_greyIcons[k][j], kGreyIconInstead);
        }
    return true;
}

void RemakeVideo::OnLeave()
{
    SceneSelectScreen::OnLeave();
    for (int k = 0; k < kIconRows; k++)
        for (int j = 0; j < kIconsPerRow; j++) {
            m_icons[k][j].Destroy();
            m_greyIcons[k][j].Destroy();
        }
    ReleaseButtons({&m_stageLayout, &m_skins, &m_lighting});
}

bool RemakeVideo::Frame()
{
    if (!SceneSelectScreen::Frame())
        return false;
    // Buttons, icons and the outline are drawn only while viewport 0 is being drawn.
    if (m_drawingViewport != 0)
        return true;
    UpdateButtons({&m_back, &m_accept, &m_stageLayout, &m_lighting, &m_skins});
    // With an option chosen on a valid tab, that tab's row shows across its columns, with the
    // chosen option in colour and the rest grey. Otherwise column 0 of every visible row shows, in
    // colour only for the selected tab.
    if (m_selectedOption >= 0 && m_selectedTab >= 0 && m_selectedTab < kIconRows) {
        for (int j = 0; j < kIconsPerRow; j++)
            (j == m_selectedOption ? m_icons : m_greyIcons)[m_selectedTab][j].Draw(false);
    } else {
        for (int k = 0; k < std::min(m_visibleItems, kIconRows); k++)
            (k == m_selectedTab ? m_icons : m_greyIcons)[k][0].Draw(false);
    }
    DrawOutline();
    return true;
}

bool RemakeVideo::RenderViewport(const vekViewport& record) { return RenderViewportForward(record); }

void RemakeVideo::DrawOutline()
{
    const vekRect* r = m_regionMap.FindRect(kLayoutLightYellow, m_selectedTab);
    if (!r)
        return;
    // A rectangle from (10,20) to (50,60) gives an outline from (7,17) to (52,62).
    const int l = r->left - kOutlineBefore, t = r->top - kOutlineBefore;
    const int rt = r->right + kOutlineAfter, b = r->bottom + kOutlineAfter;
    const vekColour& c = kOutlineColour;
    // The four lines go round clockwise from the top-left corner.
    vekQueueLine2D(l, t, rt, t, c.r, c.g, c.b, c.a);
    vekQueueLine2D(rt, t, rt, b, c.r, c.g, c.b, c.a);
    vekQueueLine2D(rt, b, l, b, c.r, c.g, c.b, c.a);
    vekQueueLine2D(l, b, l, t, c.r, c.g, c.b, c.a);
}

void RemakeVideo::ApplySelection()
{
    if (!g_project)
        return;
    // The tab is the item source of the latched item, or -1 when none is latched.
    const int tab = LatchedItem() >= 0 ? m_itemSource[LatchedItem()] : -1;
    const int sets = static_cast<int>(m_locationEntries.size());
    for (int s = 0; s < sets; s++) {
        CatalogueEntry* entry = LocationEntry(s);
        const bool changed = entry && entry->reserved != entry->selectedItem;
        // A set is applied when its reserved location changed, or when it is the latched tab and
        // not yet the selected scene.
        if (!changed && !(tab == s && s != SelectedScene()))
            continue;
        g_project->SelectScene(s);
        if (entry)
            entry->selectedItem = entry->reserved;
        // Only the first such set is selected on each call.
        break;
    }
    // The selected scene's time: its set's start, just inside.
    if (const StageSet* set = g_project->SetAt(SelectedScene()))
        g_selectedSceneTime = set->m_startTime + kSceneTimeOffset;
}

ShownContent RemakeVideo::Shows() const
{
    ShownContent shown = MenuScreen::Shows();
    // The stage shows the band and scene choices on top of what MenuScreen shows.
    shown.bandChoices = true;
    shown.sceneChoices = true;
    return shown;
}

bool RemakeVideo::TellLostScene(int scene)
{
    // With no project, or with a scene still in use, there is no lost scene and the pick goes on.
    if (!g_project || g_project->IsSceneInUse(scene))
        return false;
    m_missingUseNotice = g_project->LostScenesFault(scene, scene);
    // The tab of the scene shown stays the latched one.
    LatchItem(PlacedItem(m_selectedTab));
    return true;
}

void RemakeVideo::Update()
{
    if (LeaveWithoutLayout())
        return;
    int tab = -1, option = -1;
    if (PickItem(&tab, &option)) {
        // A pick on a lost scene only shows the notice; nothing is reserved or applied.
        if (TellLostScene(tab))
            return;
        m_missingUseNotice.clear();
        CatalogueEntry* entry = LocationEntry(tab);
        // A tab picked without an option keeps its reserved location.
        if (entry && option >= 0)
            entry->reserved = option;
        m_selectedTab = tab;
        m_selectedOption = option;
        ApplySelection();
        return;
    }
    // Grey icons act as tab buttons only while no option is chosen, which is when Frame draws
    // column 0 of each row.
    if (m_selectedOption < 0) {
        for (int a = 0; a < std::min(m_visibleItems, kIconRows); a++) {
            vekSprite& grey = m_greyIcons[a][0];
            if (!grey.m_pressedOver)
                continue;
            // The press flag is cleared here so one click is handled only once.
            grey.m_pressedOver = 0;
            const int placed = PlacedItem(a);
            if (placed < 0)
                continue;
            if (TellLostScene(a))
                return;
            m_missingUseNotice.clear();
            LatchItem(placed);
            m_selectedTab = a;
            ApplySelection();
            return;
        }
    }
    // Only one button is handled per update, in this order; accept leaves without reverting, so
    // the selection made here stays.
    if (TakeClick(m_accept)) {
        LeaveTo(SCREEN_EDIT_VIDEO);
    } else if (TakeClick(m_back)) {
        Back();
    } else if (TakeClick(m_stageLayout)) {
        LeaveTo(SCREEN_CHARACTERS);
    } else if (TakeClick(m_skins)) {
        LeaveTo(SCREEN_PERSONA);
    } else if (TakeClick(m_lighting)) {
        LeaveTo(SCREEN_LIGHTING);
    }
}

void RemakeVideo::Back()
{
    Revert();
    LeaveTo(SCREEN_MAIN_MENU);
}
