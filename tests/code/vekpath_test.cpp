/*
 * Checks the path and container helpers through tables of inputs and expected results. The string
 * helpers return new[] strings or null, and each one that also has a std::string form is checked
 * in both forms, where an empty string stands for failure. The container checks cover line batches
 * that grow in blocks of 100, a dynamics record reset to gravity alone, and tables whose copies
 * point into themselves. The contained-name checks cover which relative names stay below their
 * folder and the reason given for each refusal.
 */
#include "vekpath.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Owns a helper's new[] result; "(null)" stands for a null result.
std::string Take(char* s)
{
    // Wrapping the result in unique_ptr<char[]> frees it with delete[] even when the comparison
    // fails.
    std::unique_ptr<char[]> owned(s);
    return s ? std::string(s) : std::string("(null)");
}

// A replacement needs a dot in the file part with one to three characters after it, and a new
// extension of at most three characters; the last dot is the one replaced, so a.b.cd becomes
// a.b.x.
TEST(Path, ReplaceExtension)
{
    const struct
    {
        const char* path;
        const char* ext;
        const char* expected;
    } cases[] = {
        {"art/tex/wall.tga", "dds", "art/tex/wall.dds"},
        {"scene.vek", "x", "scene.x"},
        {"scene.x", "vek", "scene.vek"},
        {"a.b.cd", "x", "a.b.x"},
        {"scene", "x", "(null)"},
        {"scene.vek", "abcd", "(null)"},
        {"scene.jpeg", "x", "(null)"},
        {"scene.", "x", "(null)"},
        {"a", "x", "(null)"},
        {"", "x", "(null)"},
        {"a.b/c", "x", "(null)"}, // the dot belongs to the folder
        {nullptr, "x", "(null)"},
        {"scene.vek", nullptr, "(null)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path ? c.path : "null") + " " + (c.ext ? c.ext : "null"));
        EXPECT_EQ(Take(ReplaceExtension(c.path, c.ext)), c.expected);
        if (c.path && c.ext) {
            // The std::string form returns an empty string where the char* form returns null.
            std::string s = ReplaceExtensionString(c.path, c.ext);
            EXPECT_EQ(s.empty() ? "(null)" : s, c.expected);
        }
    }
}

// Slashes, backslashes and a drive colon all end the folder part, as c:wall.bmp giving 2 and a/b\c
// giving 4 show; a null path gives 0.
TEST(Path, FileNameOffset)
{
    const struct
    {
        const char* path;
        int32_t offset;
    } cases[] = {
        {"c:wall.bmp", 2}, {"../a.bmp", 3}, {"dir/", 0}, {"", 0},     {"wall.bmp", 0},
        {"a\\b\\c.x", 4},  {"a/b\\c", 4},   {"./x", 2},  {"a..b", 2}, {nullptr, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileNameOffset(c.path), c.offset) << (c.path ? c.path : "null");
}

// The title is the file name without its last extension, and dots in folder names are ignored. A
// name that is only an extension keeps it when it has no folder but gives null after one.
TEST(Path, FileTitle)
{
    const struct
    {
        const char* path;
        const char* title;
    } cases[] = {
        {"art/tex/wall.bmp", "wall"},
        {"art\\tex\\wall", "wall"},
        {"a.b.c", "a.b"},
        {".bmp", ".bmp"},
        {"dir/.bmp", "(null)"},
        {"art.v2/readme", "readme"},
        {"art.v2\\read.me", "read"},
        {"dir/", "dir/"}, // a trailing separator gives no file part
        {"", "(null)"},
        {nullptr, "(null)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path ? c.path : "null");
        EXPECT_EQ(Take(FileTitle(c.path)), c.title);
        if (c.path) {
            std::string s = FileTitleString(c.path);
            EXPECT_EQ(s.empty() ? "(null)" : s, c.title);
        }
    }
}

// Both line batches start with no storage, hold 100 items at capacity 100 and move to 200 on the
// 101st. Each item carries its index in g, so the copy across the growth can be checked.
template <class Queue, class Item>
void CheckQueueGrowth(Item (*make)(int))
{
    Queue q;
    EXPECT_EQ(q.m_capacity, 0);
    for (int i = 0; i < 100; ++i)
        q.Add(make(i));
    EXPECT_EQ(q.m_capacity, 100);
    q.Add(make(100));
    EXPECT_EQ(q.m_count, 101);
    EXPECT_EQ(q.m_capacity, 200);
    for (int i = 0; i <= 100; ++i)
        EXPECT_EQ(q.m_items[i].g, static_cast<float>(i)) << i;
    // Unused slots of the grown block are default items.
    EXPECT_EQ(q.m_items[150].r, 0.0f);
    EXPECT_EQ(q.m_items[150].a, 1.0f);
}

TEST(LineQueue, GrowsBy100AndKeepsItems)
{
    CheckQueueGrowth<vekLineBatch, vekLine2D>(
        [](int i) { return vekLine2D(i, i + 1, i + 2, i + 3, 0.5f, static_cast<float>(i), 0.0f, 0.25f); });
    // The last four arguments fill r, g, b and a, so g again holds the index.
    CheckQueueGrowth<vekLine3DBatch, vekLine3D>([](int i) {
        float f = static_cast<float>(i);
        return vekLine3D(f, f, f, f, f, f, 0.5f, f, 0.0f, 0.25f);
    });
}

TEST(LineQueue, FullConstructorKeepsOrder)
{
    vekLine2D l(1, 2, 3, 4, 0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_EQ(l.x1, 1);
    EXPECT_EQ(l.y1, 2);
    EXPECT_EQ(l.x2, 3);
    EXPECT_EQ(l.y2, 4);
    EXPECT_EQ(l.b, 0.3f);
    EXPECT_EQ(l.a, 0.4f);
}

// Init resets every one of the 18 fields to 0 except field 6, which gets -9.81.
TEST(EntityDynamics, InitLeavesOnlyGravity)
{
    vekEntityDynamics d;
    d.fields.fill(3.0f);
    d.Init();
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ(d.fields[i], i == 6 ? -9.81f : 0.0f) << i;
}

// Copying maps each pointer into the source's items to the item at the same index in the copy. A
// pointer to an item outside the table becomes null and a null stays null, while plain data and
// the lists are copied as they are.
TEST(AdjacencyTable, CopyRebasesItemPointersOntoTheCopy)
{
    vekAdjacencyTable t;
    t.items.resize(3);
    t.items[0].data = {1, 2, 3, 4, 5, 6};
    t.items[0].pairs = {{7, 8}, {9, 10}};
    t.items[0].linked = &t.items[2];
    t.items[1].neighbours = {&t.items[0], &t.items[2], nullptr};
    vekAdjacencyItem stranger;
    t.items[2].linked = &stranger; // not an item of the table
    t.lists = {{{11, 12, 13}}};
    t.word = 99;

    vekAdjacencyTable c(t);
    ASSERT_EQ(c.items.size(), 3u);
    EXPECT_EQ(c.items[0].linked, &c.items[2]);
    EXPECT_EQ(c.items[1].neighbours[0], &c.items[0]);
    EXPECT_EQ(c.items[1].neighbours[1], &c.items[2]);
    EXPECT_EQ(c.items[1].neighbours[2], nullptr);
    EXPECT_EQ(c.items[2].linked, nullptr);
    EXPECT_EQ(c.items[0].data, t.items[0].data);
    EXPECT_EQ(c.items[0].pairs[1].second, 10);
    EXPECT_EQ(c.lists[0].values, (std::vector<int32_t>{11, 12, 13}));
    EXPECT_EQ(c.word, 99);
    // The source still points into itself.
    EXPECT_EQ(t.items[0].linked, &t.items[2]);

    // Assignment rebases the pointers the same way the copy constructor does.
    vekAdjacencyTable assigned;
    assigned = c;
    EXPECT_EQ(assigned.items[0].linked, &assigned.items[2]);

    c.Clear();
    EXPECT_TRUE(c.items.empty());
    EXPECT_TRUE(c.lists.empty());
}

// A new item starts with value -1 and word 0. The copy owns its own values, so changing or
// clearing it leaves the source alone.
TEST(FrameValueTable, ItemsStartAtMinusOneAndCopyDeeply)
{
    vekFrameValueTable t;
    t.items.resize(2);
    EXPECT_EQ(t.items[1].value, -1.0f);
    EXPECT_EQ(t.items[1].word, 0);
    t.values = {4, 5};
    vekFrameValueTable c = t;
    c.values[0] = 40;
    EXPECT_EQ(t.values[0], 4);
    c.Clear();
    EXPECT_TRUE(c.items.empty());
    EXPECT_TRUE(c.values.empty());
    EXPECT_EQ(t.items.size(), 2u);
}

} // namespace

// Only relative names that stay below their folder pass. Empty names, a leading slash or
// backslash, a drive colon and any part that is exactly .. are refused, while a part that merely
// begins with .., such as ..x, is accepted.
TEST(ContainedName, RelativeNamesBelowTheirFolderOnly)
{
    struct Case
    {
        const char* name;
        bool contained;
    } cases[] = {{"wall.bmp", true},  {"sub/wall.bmp", true},   {"sub\\wall.bmp", true}, {"..x/a.bmp", true},
                 {"", false},         {"/etc/passwd", false},   {"\\x.bmp", false},      {"c:x.bmp", false},
                 {"../a.bmp", false}, {"a/../../b.bmp", false}, {"a\\..\\b", false},     {"..", false}};
    for (const Case& c : cases)
        EXPECT_EQ(vekIsContainedName(c.name), c.contained) << c.name;
}

// The fault variant takes its length limit as an argument, here 30, and returns the reason text or
// null. The full std::string length counts, so a zero byte inside the name is caught instead of
// ending the name early.
TEST(ContainedName, EachRefusalHasItsReason)
{
    const std::string longest(30, 'a');
    struct Case
    {
        std::string name;
        const char* fault; // null: contained
    } cases[] = {
        {"pell", nullptr},
        {longest, nullptr},
        {longest + "a", "is too long"},
        {"", "is empty"},
        {"../../../../../elsewhere", "climbs out of its folder"},
        {"pell/..", "climbs out of its folder"},
        {"..\\..\\elsewhere", "climbs out of its folder"},
        {"/tmp/elsewhere", "is an absolute path"},
        {"\\elsewhere", "is an absolute path"},
        {"c:elsewhere", "names a drive"},
        {std::string("pell\0/../x", 10), "holds a zero byte"},
    };
    for (const Case& c : cases) {
        const char* fault = vekContainedNameFault(c.name, longest.size());
        EXPECT_STREQ(fault, c.fault) << c.name;
        // Length is the variant's own limit.
        const bool contained = !c.fault || std::string(c.fault) == "is too long";
        // Only the too-long case differs: vekIsContainedName accepts the 31-character name, so its
        // own limit is above 30.
        EXPECT_EQ(vekIsContainedName(c.name), contained) << c.name;
    }
}
