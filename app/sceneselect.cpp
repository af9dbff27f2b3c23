/*
 * Runs the screens that choose one item and one option per scene from name tables. CreateButtons
 * reads the table group of Group(), skips empty names, and packs the rest into consecutive
 * buttons. m_itemSource and m_optionSource map each packed button back to its table index. Frame
 * draws the visible window of items and, for the latched item only, its window of options.
 * PageItems and PageOptions shift these windows by moving the buttons' sprites into the layout's
 * frames. PickItem consumes the clicks, latches the picked item or option and reports its table
 * indices to the derived screen.
 */
#include "sceneselect.h"

#include <algorithm>

#include "ivek.h"
#include "videoproject.h"

float g_selectedSceneTime = 0.0f;

int SelectedScene() { return g_project ? g_project->CurrentScene() : 0; }

namespace {

constexpr const char* kArrowFolders[SceneSelectScreen::kArrowCount] = {"y_left", "y_right", "y_left", "y_right"};

} // namespace

SceneSelectScreen::SceneSelectScreen(int sceneCount, const char* name) : PlayerScreen(sceneCount, name) {}

bool SceneSelectScreen::BuildLayout()
{
    if (!PlayerScreen::BuildLayout())
        return false;
    return LoadLayout(m_name.c_str());
}

bool SceneSelectScreen::CreateButtons()
{
    // All counts and paging windows are reset on every build, so a group change starts from the
    // first item and option.
    PlayerScreen::CreateButtons();
    m_itemCount = 0;
    m_firstItem = m_endItem = m_endOption = 0;
    std::fill(std::begin(m_optionCount), std::end(m_optionCount), 0);
    std::fill(std::begin(m_firstOption), std::end(m_firstOption), 0);
    const int group = Group();
    // Buttons past the visible count share the last frame until paging moves them. With
    // m_visibleItems 3, packed item 4 starts in frame 2.
    const int lastItemRect = std::max(0, m_visibleItems - 1);
    const int lastOptionRect = std::max(0, m_visibleOptions - 1);
    for (int i = 0; i < kItems; i++) {
        if (m_itemNames[group][i].empty())
            continue;
        // Empty names leave no gap. Names at table indices 0 and 2 become buttons 0 and 1, with
        // m_itemSource {0, 2}.
        const int k = m_itemCount++;
        m_itemSource[k] = i;
        PlaceButtons(m_regionMap,
                     {{&m_items[k], m_itemNames[group][i].c_str(), std::min(k, lastItemRect), &m_itemColour}});
        for (int j = 0; j < kOptions; j++) {
            if (m_optionNames[group][i][j].empty())
                continue;
            // Options live in one flat array: item k's n-th packed option is at k * kOptions + n.
            const int n = m_optionCount[k]++;
            m_optionSource[k * kOptions + n] = j;
            PlaceButtons(m_regionMap, {{&m_options[k * kOptions + n], m_optionNames[group][i][j].c_str(),
                                        std::min(n, lastOptionRect), &m_optionColour}});
        }
    }
    // The item row and the option row share the left and right arrow folders, in cyan frames 0 to
    // 3.
    for (int a = 0; a < kArrowCount; a++)
        PlaceButtons(m_regionMap, {{&m_arrows[a], kArrowFolders[a], a, &kLayoutCyan}});
    return true;
}

bool SceneSelectScreen::OnEnter()
{
    // The group is chosen from the selected scene only when m_groupFollowsScene is set, and before
    // the base OnEnter runs.
    m_group = m_groupFollowsScene ? SelectedScene() : 0;
    m_endItem = m_endOption = 0;
    if (!PlayerScreen::OnEnter())
        return false;
    // The player controls and the play/stop button are switched off on these screens.
    m_controlsActive = 0;
    m_showPlayStop = 0;
    // The scene stays the chosen one: no scene keys, no scene timeline.
    if (g_project)
        g_project->SetPlayFlags(m_recordByKeysPreset != 0, m_playFromTimelinePreset != 0);
    return true;
}

void SceneSelectScreen::OnLeave()
{
    PlayerScreen::OnLeave();
    for (vekButton& b : m_items)
        b.Release();
    for (vekButton& b : m_options)
        b.Release();
    ReleaseButtons({&m_accept, &m_back});
    for (vekButton& b : m_arrows)
        b.Release();
}

void SceneSelectScreen::DrawButton(vekButton& b) const
{
    if (m_drawingViewport == 0)
        b.Update(true);
}

bool SceneSelectScreen::Frame()
{
    if (!PlayerScreen::Frame())
        return false;
    // The end is kept within the packed count, so a short row draws fewer than m_visibleItems
    // buttons.
    m_endItem = std::min(m_firstItem + m_visibleItems, m_itemCount);
    for (int k = std::max(0, m_firstItem); k < m_endItem; k++) {
        DrawButton(m_items[k]);
        // Options and option arrows are drawn only for a latched item.
        if (!m_items[k].m_selected)
            continue;
        m_endOption = std::min(m_firstOption[k] + m_visibleOptions, m_optionCount[k]);
        for (int n = std::max(0, m_firstOption[k]); n < m_endOption; n++)
            DrawButton(m_options[k * kOptions + n]);
        // An arrow appears only when its row can page that way.
        if (m_firstOption[k] > 0)
            DrawButton(m_arrows[kOptionLeft]);
        if (m_endOption < m_optionCount[k])
            DrawButton(m_arrows[kOptionRight]);
    }
    if (m_firstItem > 0)
        DrawButton(m_arrows[kItemLeft]);
    if (m_endItem < m_itemCount)
        DrawButton(m_arrows[kItemRight]);
    return true;
}

void SceneSelectScreen::MoveButton(vekButton& b, const vekColour& colour, int rect)
{
    const vekRect* r = m_regionMap.FindRect(colour, rect);
    if (!r)
        return;
    // Every state sprite of the button moves, so each of its looks follows the button into the new
    // frame. A missing frame leaves the button where it was.
    for (vekSprite& s : b.m_states)
        s.MoveRect(*r, false);
}

bool SceneSelectScreen::PageItems(int step)
{
    const int first = m_firstItem + step;
    // With 5 items and 3 visible, steps of +1 take the first item to 1 and then 2. A third step
    // would end at 6, past 5, and is refused. A row that fits in its frames never pages.
    if (m_itemCount <= m_visibleItems || first < 0 || first + m_visibleItems > m_itemCount)
        return false;
    m_firstItem = first;
    m_endItem = first + m_visibleItems;
    // Only the buttons in the new window are moved. Those outside it are not drawn by Frame.
    for (int k = m_firstItem; k < m_endItem; k++)
        MoveButton(m_items[k], m_itemColour, k - m_firstItem);
    return true;
}

bool SceneSelectScreen::PageOptions(int step)
{
    const int k = LatchedItem();
    // Only the latched item's option row pages, and each item keeps its own m_firstOption.
    if (k < 0 || m_optionCount[k] <= m_visibleOptions)
        return false;
    const int first = m_firstOption[k] + step;
    if (first < 0 || first + m_visibleOptions > m_optionCount[k])
        return false;
    m_firstOption[k] = first;
    m_endOption = first + m_visibleOptions;
    for (int n = first; n < m_endOption; n++)
        MoveButton(m_options[k * kOptions + n], m_optionColour, n - first);
    return true;
}

int SceneSelectScreen::PlacedItem(int source) const
{
    // Both scans are linear over the packed buttons. LatchedItem returns the first selected one,
    // which LatchItem keeps unique.
    for (int k = 0; k < std::min(m_itemCount, kItems); k++)
        if (m_itemSource[k] == source)
            return k;
    return -1;
}

int SceneSelectScreen::LatchedItem() const
{
    for (int k = 0; k < std::min(m_itemCount, kItems); k++)
        if (m_items[k].m_selected)
            return k;
    return -1;
}

void SceneSelectScreen::LatchItem(int placed)
{
    // Passing -1 or any index outside the range unlatches every item.
    for (int k = 0; k < kItems; k++)
        m_items[k].m_selected = k == placed ? 1 : 0;
}

bool SceneSelectScreen::PickItem(int* item, int* option)
{
    *item = -1;
    *option = -1;
    // Paging arrows answer first and pick nothing.
    for (int a = 0; a < kArrowCount; a++) {
        if (!TakeClick(m_arrows[a]))
            continue;
        // The left arrows step -1 and the right arrows +1. Only the first clicked arrow is taken
        // in a call.
        const int step = a == kItemLeft || a == kOptionLeft ? -1 : 1;
        if (a == kItemLeft || a == kItemRight)
            PageItems(step);
        else
            PageOptions(step);
        return false;
    }
    const int end = std::min(m_endItem, std::min(m_itemCount, kItems));
    for (int k = std::max(0, m_firstItem); k < end; k++) {
        const bool clicked = TakeClick(m_items[k]);
        // A newly latched item reports the option it already had selected, or -1 when none.
        if (clicked && !m_items[k].m_selected) {
            LatchItem(k);
            *item = m_itemSource[k];
            for (int n = 0; n < m_optionCount[k]; n++)
                if (m_options[k * kOptions + n].m_selected) {
                    *option = m_optionSource[k * kOptions + n];
                    break;
                }
            return true;
        }
        // Clicking the item already latched changes nothing. Its options are then read as for any
        // latched item.
        if (!clicked && !m_items[k].m_selected)
            continue;
        const int optionEnd = std::min(m_firstOption[k] + m_visibleOptions, m_optionCount[k]);
        for (int n = std::max(0, m_firstOption[k]); n < optionEnd; n++) {
            vekButton& b = m_options[k * kOptions + n];
            // Re-clicking the selected option is no new pick.
            if (!TakeClick(b) || b.m_selected)
                continue;
            // The picked option becomes its item's only selected option.
            for (int m = 0; m < kOptions; m++)
                m_options[k * kOptions + m].m_selected = m == n ? 1 : 0;
            *item = m_itemSource[k];
            *option = m_optionSource[k * kOptions + n];
            return true;
        }
    }
    return false;
}
