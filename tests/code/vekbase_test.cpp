/*
 * Tests vekbase's reference-counted object, the typed arrays that vekNewArray builds and registers
 * under a kind-based registry, the growable vekArray, and name lookup in table readers and named
 * groups. Registry tests compare counts before and after a call, so they do not depend on what
 * other tests have registered. Tracked logs the ids of the elements it constructs and destroys,
 * which lets the tests check element order.
 */
#include "vekbase.h"
#include "vekregistry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(RefObject, FreshObjectHoldsOneReference)
{
    vekRefObject o;
    EXPECT_EQ(o.m_refCount, 1);
    EXPECT_EQ(o.m_reportRefs, 1);
    EXPECT_EQ(o.m_arrayElement, 0);
    EXPECT_EQ(o.m_deviceResource, 0);
    // AddRef adds its argument and returns the new count: 1 + 3 = 4, then 4 - 2 = 2.
    EXPECT_EQ(o.AddRef(3), 4);
    EXPECT_EQ(o.AddRef(-2), 2);
}

TEST(RefObject, BaseReleaseNeverDestroys)
{
    for (bool destroy : {true, false}) {
        vekRefObject o;
        // The base Release only decrements and returns the count; it never deletes, which lets it
        // run on a stack object.
        EXPECT_EQ(o.Release(destroy), 0);
        EXPECT_EQ(o.m_refCount, 0);
        EXPECT_FALSE(o.ReportLiveReferences("test", 1));
    }
}

TEST(RefObject, CopyStartsAsAFreshObject)
{
    vekRefObject o;
    o.AddRef(4);
    o.m_arrayElement = 1;
    vekRefObject copy(o);
    // A copy takes neither the reference count nor the array flag of its source.
    EXPECT_EQ(copy.m_refCount, 1);
    EXPECT_EQ(copy.m_arrayElement, 0);
}

// Test element that records construction and destruction order and frees its
// array through the first element, as scene classes do.
std::vector<int> g_built;
std::vector<int> g_torn;

struct Tracked : vekRefObject
{
    // Ids are assigned in construction order because each one is the log's size before the push.
    Tracked() : id(static_cast<int>(g_built.size())) { g_built.push_back(id); }
    ~Tracked() override { g_torn.push_back(id); }

    int32_t Release(bool destroy) override
    {
        int32_t left = --m_refCount;
        // Only an array element releasing its last reference with destroy set frees the block, and
        // it frees the whole array through this element.
        if (left == 0 && destroy && m_arrayElement)
            vekDeleteArray(this);
        return left;
    }

    int id;
    double payload = 0.0;
};

struct alignas(32) WideTracked : vekRefObject
{
    float lanes[8] = {};
};

} // namespace

// This maps Tracked to the frame kind, so its arrays register in g_frameRegistry; WideTracked has
// no mapping and lands in g_otherRegistry.
template <>
struct vekObjectKindOf<Tracked>
{
    static constexpr vekObjectKind value = VEK_KIND_FRAME;
};

namespace {

class TypedArrayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_built.clear();
        g_torn.clear();
    }
};

TEST_F(TypedArrayTest, BelowOneGivesNullAndRegistersNothing)
{
    int before = g_frameRegistry.Count();
    EXPECT_EQ(vekNewArray<Tracked>(0), nullptr);
    // A count of zero or below gives null before anything is built.
    EXPECT_EQ(vekNewArray<Tracked>(-3), nullptr);
    EXPECT_EQ(g_frameRegistry.Count(), before);
    EXPECT_TRUE(g_built.empty());
}

TEST_F(TypedArrayTest, ElementsAreBuiltFlaggedAndRegisteredUnderTheirKind)
{
    int before = g_frameRegistry.Count();
    Tracked* a = vekNewArray<Tracked>(3);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(g_built, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(vekArrayLength(a), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(a[i].id, i);
        EXPECT_EQ(a[i].m_arrayElement, 1);
        EXPECT_EQ(a[i].m_refCount, 1);
    }
    ASSERT_EQ(g_frameRegistry.Count(), before + 1);
    vekResourceRecord* r = g_frameRegistry.Tail();
    EXPECT_EQ(r->object, a);
    // The record charges the whole block to RAM and none to video memory.
    EXPECT_EQ(r->size, static_cast<int32_t>(3 * sizeof(Tracked)));
    EXPECT_EQ(r->ram, r->size);
    EXPECT_EQ(r->vram, 0);

    // Releasing the first element's last reference frees the whole block.
    EXPECT_EQ(a->Release(true), 0);
    // Destruction runs in index order, and freeing the block also removes its record.
    EXPECT_EQ(g_torn, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(g_frameRegistry.Count(), before);
}

TEST_F(TypedArrayTest, OverAlignedElementsAreAligned)
{
    int before = g_otherRegistry.Count();
    WideTracked* w = vekNewArray<WideTracked>(2);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(w) % 32, 0u);
    // The second element is also aligned to 32, so the element stride keeps the alignment.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(w + 1) % 32, 0u);
    EXPECT_EQ(vekArrayLength(w), 2);
    EXPECT_EQ(g_otherRegistry.Count(), before + 1);
    vekDeleteArray(w);
    EXPECT_EQ(g_otherRegistry.Count(), before);
}

TEST(Array, GrowsByItsStepAndKeepsValues)
{
    vekArray<int32_t> a;
    // capacity after adding element number n (1-based)
    const struct
    {
        int n;
        int32_t capacity;
    } steps[] = {{1, 5}, {5, 5}, {6, 10}, {10, 10}, {11, 15}};
    EXPECT_EQ(a.m_capacity, 0);
    EXPECT_EQ(a.m_data, nullptr);
    int added = 0;
    for (const auto& s : steps) {
        while (added < s.n)
            a.Add(added++ * 10);
        EXPECT_EQ(a.m_capacity, s.capacity) << s.n;
    }
    ASSERT_EQ(a.Count(), 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(a[i], i * 10);
}

TEST(Array, ZeroGrowthStepStillGrows)
{
    vekArray<float> a(0);
    a.Add(1.5f);
    a.Add(2.5f);
    EXPECT_EQ(a.Count(), 2);
    EXPECT_EQ(a[1], 2.5f);
}

TEST(Array, ReserveGrowsAndSetsCountUnlessKept)
{
    vekArray<int32_t> a;
    a.Add(7);
    EXPECT_EQ(a.m_capacity, 5);
    // With the keep flag, Reserve grows to exactly the requested capacity and leaves the count
    // alone.
    a.Reserve(12, true);
    EXPECT_EQ(a.m_capacity, 12);
    EXPECT_EQ(a.Count(), 1);
    EXPECT_EQ(a[0], 7);
    a.Reserve(4, false); // no smaller block, count set
    EXPECT_EQ(a.m_capacity, 12);
    EXPECT_EQ(a.Count(), 4);
    a.Reserve(20, false);
    EXPECT_EQ(a.m_capacity, 20);
    EXPECT_EQ(a.Count(), 20);
    EXPECT_EQ(a[0], 7);
    // A negative count empties the array, and the next Add writes to index 0.
    a.Reserve(-1, false);
    EXPECT_EQ(a.Count(), 0);
    a.Add(8);
    EXPECT_EQ(a[0], 8);
}

TEST(TableReader, FindComparesLengthAndFoldsOnlyAsciiLetters)
{
    vekTableReader t("pack");
    t.AddEntry("wall.bmp", "W", 1);
    t.AddEntry("wall[1].bmp", "1", 1);
    t.AddEntry("WALL.BMP", "second", 6);
    const struct
    {
        const char* query;
        bool whole;
        const char* found; // data of the expected entry, null for none
    } cases[] = {
        {"Art\\Tex\\WALL.BMP", false, "W"}, {"Art\\Tex\\WALL.BMP", true, nullptr},
        {"art/tex/Wall.Bmp", false, "W"},   {"WALL.BMP", true, "W"}, // first match wins
        {"wall.bm", true, nullptr},                                  // shorter
        {"xwall.bmp", true, nullptr},                                // longer
        {"wall{1}.bmp", true, nullptr},                              // braces are not brackets
        {"WALL[1].BMP", true, "1"},         {nullptr, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query ? c.query : "(null)");
        const vekTableEntry* e = t.Find(c.query, c.whole);
        if (!c.found) {
            EXPECT_EQ(e, nullptr);
        } else {
            ASSERT_NE(e, nullptr);
            EXPECT_STREQ(static_cast<const char*>(e->data), c.found);
        }
    }
}

TEST(NamedGroup, EachTableTriesWholeNameThenFileName)
{
    vekNamedGroup group;
    EXPECT_EQ(group.FindEntry("art/wall.bmp"), nullptr);

    auto* first = new vekTableReader("first");
    first->AddEntry("wall.bmp", "first", 5);
    auto* second = new vekTableReader("second");
    second->AddEntry("art/wall.bmp", "second", 6);
    // The tables are searched in the order they were appended.
    group.m_tables.Append(first);
    group.m_tables.Append(second);

    const vekTableEntry* e = group.FindEntry("art/wall.bmp");
    ASSERT_NE(e, nullptr);
    // The first table matches by file name before the second table's exact path is tried.
    EXPECT_STREQ(static_cast<const char*>(e->data), "first");
    EXPECT_EQ(group.FindEntry("art/door.bmp"), nullptr);

    group.m_tables.Remove(first, true);
    e = group.FindEntry("ART/WALL.BMP");
    ASSERT_NE(e, nullptr);
    // The whole-name match also ignores case.
    EXPECT_STREQ(static_cast<const char*>(e->data), "second");
}

} // namespace
