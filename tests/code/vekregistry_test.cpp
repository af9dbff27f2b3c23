/*
 * Checks the tracked-object registry and the show and toggle functions of the two statistics
 * panels. The registry is five global vekResourceList objects, one per kind 0 to 4, reached
 * through TrackedObjectList. RegisterTrackedObject appends a record to its kind's list, and
 * UnregisterTrackedObject removes the first record for an object. The lists are shared by every
 * test, so counts are compared with their value before the test, and each test removes what it
 * adds. PanelTest resets both panel records and the refresh counter around each test.
 */
#include "vekregistry.h"

#include <gtest/gtest.h>

namespace {

TEST(Registry, EachKindHasItsList)
{
    vekResourceList* lists[] = {&g_otherRegistry, &g_fileRegistry, &g_frameRegistry, &g_meshRegistry,
                                &g_textureRegistry};
    // The kind is the index into the five lists, and each list stores its own kind. Anything
    // outside 0 to 4 gives null.
    for (int32_t kind = 0; kind < 5; ++kind) {
        EXPECT_EQ(TrackedObjectList(kind), lists[kind]);
        EXPECT_EQ(lists[kind]->m_kind, kind);
    }
    EXPECT_EQ(TrackedObjectList(5), nullptr);
    EXPECT_EQ(TrackedObjectList(-1), nullptr);
}

TEST(Registry, RegisterAppendsARecordToTheKindsList)
{
    int object = 0;
    int before = g_meshRegistry.Count();
    // A mesh record puts its whole size in ram and none in vram.
    EXPECT_TRUE(RegisterTrackedObject(&object, VEK_KIND_MESH, 640));
    ASSERT_EQ(g_meshRegistry.Count(), before + 1);
    vekResourceRecord* r = g_meshRegistry.Tail();
    EXPECT_EQ(r->object, &object);
    EXPECT_EQ(r->size, 640);
    EXPECT_EQ(r->ram, 640);
    EXPECT_EQ(r->vram, 0);
    EXPECT_TRUE(UnregisterTrackedObject(&object, VEK_KIND_MESH));
    EXPECT_EQ(g_meshRegistry.Count(), before);
}

TEST(Registry, UnknownKinds)
{
    int object = 0;
    int counts[5];
    for (int32_t k = 0; k < 5; ++k)
        counts[k] = TrackedObjectList(k)->Count();
    // Kinds 7 and -1 have no list, so registering is refused.
    EXPECT_FALSE(RegisterTrackedObject(&object, 7, 16));
    EXPECT_FALSE(RegisterTrackedObject(&object, -1, 16));
    EXPECT_TRUE(UnregisterTrackedObject(&object, 7));
    // No list count changes for unknown kinds.
    for (int32_t k = 0; k < 5; ++k)
        EXPECT_EQ(TrackedObjectList(k)->Count(), counts[k]) << k;
}

TEST(Registry, UnregisterRemovesTheFirstRecordOfTheObjectOnly)
{
    int a = 0, b = 0;
    int before = g_otherRegistry.Count();
    RegisterTrackedObject(&a, VEK_KIND_OTHER, 1);
    RegisterTrackedObject(&b, VEK_KIND_OTHER, 2);
    // a is registered twice, with sizes 1 and 3. Removing a takes the size-1 record, leaving b and
    // then a's size-3 record, in that order.
    RegisterTrackedObject(&a, VEK_KIND_OTHER, 3);

    // b's record sits in the OTHER list, so unregistering it under the FILE kind finds nothing.
    EXPECT_FALSE(UnregisterTrackedObject(&b, VEK_KIND_FILE)); // wrong list
    EXPECT_TRUE(UnregisterTrackedObject(&a, VEK_KIND_OTHER));
    ASSERT_EQ(g_otherRegistry.Count(), before + 2);
    EXPECT_EQ(g_otherRegistry.GetAt(before)->object, &b);
    EXPECT_EQ(g_otherRegistry.GetAt(before + 1)->size, 3);

    EXPECT_TRUE(UnregisterTrackedObject(&a, VEK_KIND_OTHER));
    EXPECT_TRUE(UnregisterTrackedObject(&b, VEK_KIND_OTHER));
    // Both records of a are gone, so a third removal finds nothing.
    EXPECT_FALSE(UnregisterTrackedObject(&a, VEK_KIND_OTHER));
    EXPECT_EQ(g_otherRegistry.Count(), before);
}

class PanelTest : public ::testing::Test
{
protected:
    // Reset on both sides, because these panel records are globals that other tests also change.
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        g_vekMemoryPanel = vekPanelRecord();
        g_vekFpsPanel = vekPanelRecord();
        g_vekStatsRefreshCounter = 0;
    }
};

TEST_F(PanelTest, ShowingAnUnsizedPanelGivesItsDefaultPlace)
{
    const struct
    {
        const char* name;
        void (*show)(bool);
        vekPanelRecord* panel;
        int32_t width, height;
    } panels[] = {
        {"memory", SetMemoryPanelVisible, &g_vekMemoryPanel, 280, 280},
        {"fps", SetFpsPanelVisible, &g_vekFpsPanel, 140, 100},
    };
    // Hiding leaves an unsized panel at width 0. Showing it gives it 50, 50, the panel's default
    // size, and colour 0x88888888.
    for (const auto& p : panels) {
        SCOPED_TRACE(p.name);
        p.show(false);
        EXPECT_EQ(p.panel->visible, 0);
        EXPECT_EQ(p.panel->width, 0);

        p.show(true);
        EXPECT_EQ(p.panel->visible, 1);
        EXPECT_EQ(p.panel->x, 50);
        EXPECT_EQ(p.panel->y, 50);
        EXPECT_EQ(p.panel->width, p.width);
        EXPECT_EQ(p.panel->height, p.height);
        EXPECT_EQ(p.panel->colour, 0x88888888u);

        // A sized panel keeps its place; one with zero height is reset.
        *p.panel = vekPanelRecord{10, 20, 30, 40, 0, 0x11223344u, 0};
        p.show(true);
        EXPECT_EQ(p.panel->x, 10);
        EXPECT_EQ(p.panel->colour, 0x11223344u);
        p.panel->height = 0;
        p.show(true);
        EXPECT_EQ(p.panel->width, p.width);
        EXPECT_EQ(p.panel->height, p.height);
    }
}

TEST_F(PanelTest, ToggleMemoryPanelAlsoDueARefresh)
{
    g_vekStatsRefreshCounter = 17;
    // Showing the memory panel also sets the counter to 0, so the next statistics update refreshes
    // at once.
    ToggleMemoryPanel();
    EXPECT_EQ(g_vekMemoryPanel.visible, 1);
    EXPECT_EQ(g_vekStatsRefreshCounter, 0);
    ToggleMemoryPanel();
    EXPECT_EQ(g_vekMemoryPanel.visible, 0);
}

TEST_F(PanelTest, ToggleFpsPanelLeavesTheRefreshCounter)
{
    g_vekStatsRefreshCounter = 17;
    // The FPS toggle changes only its own panel; the memory panel and the counter keep their
    // values.
    ToggleFpsPanel();
    EXPECT_EQ(g_vekFpsPanel.visible, 1);
    EXPECT_EQ(g_vekMemoryPanel.visible, 0);
    EXPECT_EQ(g_vekStatsRefreshCounter, 17);
    ToggleFpsPanel();
    EXPECT_EQ(g_vekFpsPanel.visible, 0);
}

} // namespace
