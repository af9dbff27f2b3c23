/*
 * Tests vekViewportSet by reading its public members directly: the constructed defaults, the draw
 * order that Sort builds from each viewport's order key, the index range check in Set, the single
 * display-count change made by cursor visibility, and Reset. Reset is tested alone and inside an
 * ivekEngine, where it also fits viewport 0 to the back buffer.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "ivek.h"
#include "vekviewport.h"
#include "win32/win32.h"

namespace {

// Copies the first n entries of m_drawOrder so they can be compared with an expected vector; n
// must not exceed kViewportCount.
std::vector<int> DrawOrder(const vekViewportSet& set, int n)
{
    return std::vector<int>(set.m_drawOrder, set.m_drawOrder + n);
}

TEST(ViewportSet, ConstructionDefaults)
{
    vekViewportSet set;
    EXPECT_EQ(set.m_cursorVisible, 1);
    EXPECT_EQ(set.m_active, 0);
    for (int i = 0; i < vekViewportSet::kViewportCount; i++) {
        EXPECT_EQ(set.m_viewports[i].cameraIndex, i);
        EXPECT_EQ(set.m_viewports[i].order, 10);
        EXPECT_EQ(set.m_viewports[i].active, 0);
        EXPECT_EQ(set.m_drawOrder[i], i);
    }
    for (const vekViewport& o : set.m_overlays) {
        EXPECT_EQ(o.active, 0);
        EXPECT_EQ(o.order, 10);
    }
    for (vekOverlayCallback c : set.m_overlayCallbacks)
        EXPECT_EQ(c, nullptr);
}

struct SortCase
{
    const char* name;
    std::vector<std::pair<int, int>> orders; // (index, order); the others keep 10
    std::vector<int> expected;               // first draw order positions
};

TEST(ViewportSet, SortIsAnExchangeSortOnTheOrderKeys)
{
    // In the third case, index 2 (order 5) moves to the front and index 0 takes its slot, so the
    // equal keys end as 1 then 0; the sort is not stable.
    const SortCase cases[] = {
        {"defaults keep index order", {}, {0, 1, 2, 3, 4, 5}},
        {"lower order first", {{0, 20}, {1, 5}}, {1, 2, 3}},
        {"equal orders are not kept in index order", {{0, 10}, {1, 10}, {2, 5}}, {2, 1, 0, 3}},
        {"last index with the lowest order", {{23, -1}}, {23, 1, 2}},
        {"several", {{5, 3}, {7, 1}, {9, 2}}, {7, 9, 5}},
    };
    for (const SortCase& c : cases) {
        SCOPED_TRACE(c.name);
        vekViewportSet set;
        for (const auto& [index, order] : c.orders)
            set.m_viewports[index].order = order;
        set.Sort();
        EXPECT_EQ(DrawOrder(set, static_cast<int>(c.expected.size())), c.expected);
        // Every viewport appears once.
        std::vector<int> seen(vekViewportSet::kViewportCount, 0);
        // at() throws if an entry lies outside 0 to kViewportCount - 1, so this also checks the
        // range.
        for (int v : set.m_drawOrder)
            seen.at(v)++;
        EXPECT_EQ(seen, std::vector<int>(vekViewportSet::kViewportCount, 1));
    }
}

TEST(ViewportSet, SetCopiesOnlyIndexesInRange)
{
    vekViewportSet set;
    vekViewport r;
    r.x = 4;
    r.y = 5;
    r.width = 30;
    r.height = 20;
    r.clearColour = 0xFF00FF00;
    r.active = 1;
    r.order = 3;
    // Indexes 24 and above and negative ones fail and leave every viewport inactive; 23 is the
    // last that succeeds.
    for (int bad : {24, 25, -1, -24, 1000})
        EXPECT_FALSE(set.Set(bad, r, true)) << bad;
    for (const vekViewport& v : set.m_viewports)
        EXPECT_EQ(v.active, 0);

    EXPECT_TRUE(set.Set(23, r, false));
    EXPECT_EQ(set.m_viewports[23].width, 30);
    EXPECT_EQ(set.m_viewports[23].clearColour, 0xFF00FF00u);
    // cameraIndex becomes 0 rather than the constructed 23, so Set copies it from r as well.
    EXPECT_EQ(set.m_viewports[23].cameraIndex, 0);
    EXPECT_EQ(set.m_viewports[23].order, 3);
}

TEST(ViewportSet, CursorVisibilityChangesTheDisplayCountOnce)
{
    vekViewportSet set;
    const int start = win32::CursorDisplayCount();
    // Showing an already visible cursor leaves the count unchanged, and hiding twice lowers it
    // only once, because m_cursorVisible records the current state.
    set.SetCursorVisible(true);
    EXPECT_EQ(win32::CursorDisplayCount(), start);
    set.SetCursorVisible(false);
    set.SetCursorVisible(false);
    EXPECT_EQ(win32::CursorDisplayCount(), start - 1);
    EXPECT_EQ(set.m_cursorVisible, 0);
    set.SetCursorVisible(true);
    EXPECT_EQ(win32::CursorDisplayCount(), start);
}

TEST(ViewportSet, ResetDeactivatesAndWithAnEngineCoversTheBackBuffer)
{
    vekViewportSet set;
    for (int i = 0; i < vekViewportSet::kViewportCount; i++) {
        set.m_viewports[i].active = 1;
        set.m_viewports[i].drawOnce = 1;
        set.m_viewports[i].noClear = 1;
        set.m_viewports[i].width = 7;
    }
    set.m_viewports[2].order = 1;
    // Clears active and drawOnce but keeps noClear and width, then re-sorts, so viewport 2 with
    // order 1 leads.
    set.Reset();
    for (const vekViewport& v : set.m_viewports) {
        EXPECT_EQ(v.active, 0);
        EXPECT_EQ(v.drawOnce, 0);
        EXPECT_EQ(v.noClear, 1);
        EXPECT_EQ(v.width, 7);
    }
    EXPECT_EQ(set.m_drawOrder[0], 2);

    ivekEngine engine;
    engine.m_backBufferWidth = 320;
    engine.m_backBufferHeight = 200;
    engine.m_viewports.m_viewports[0].noClear = 1;
    engine.m_viewports.m_viewports[0].cameraIndex = 6;
    engine.m_viewports.m_viewports[0].x = 9;
    // Inside an engine, viewport 0 becomes an active 320 by 200 view of camera 0 at the origin,
    // with clearing on, while the others stay inactive.
    engine.m_viewports.Reset();
    const vekViewport& v0 = engine.m_viewports.m_viewports[0];
    EXPECT_EQ(v0.x, 0);
    EXPECT_EQ(v0.width, 320);
    EXPECT_EQ(v0.height, 200);
    EXPECT_EQ(v0.cameraIndex, 0);
    EXPECT_EQ(v0.active, 1);
    EXPECT_EQ(v0.noClear, 0);
    EXPECT_EQ(v0.order, 10);
    EXPECT_EQ(engine.m_viewports.m_viewports[1].active, 0);
}

} // namespace
