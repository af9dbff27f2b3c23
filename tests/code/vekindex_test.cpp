/*
 * Tests the index buffer: copying indices with padding and truncation, resizing, turning triangle
 * lists into line lists, remapping indices through a table, cloning and copying, and falling back
 * to the system copy when no device exists. Every test builds its buffer with Make and reads index
 * arrays back through Values, so each comparison is done between plain vectors. Each buffer is
 * owned by a unique_ptr that frees it through Release(true).
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ivekadapter2.h"
#include "vekindex.h"

namespace {

// Deleter that ends ownership through the buffer's own Release(true) rather than delete, so the
// unique_ptr follows the buffer's reference counting.
struct Release
{
    void operator()(vekIndexBuffer* b) const { b->Release(true); }
};
using Indices = std::unique_ptr<ivekIndexBuffer, Release>;

// Builds a buffer holding values; EXPECT_TRUE lets the test go on even when the two-argument
// SetIndices fails, and the later checks then report the difference.
Indices Make(const std::vector<uint32_t>& values)
{
    Indices b(new ivekIndexBuffer);
    EXPECT_TRUE(b->SetIndices(static_cast<int32_t>(values.size()), values.data()));
    return b;
}

// A null array gives an empty vector whatever n says, so a buffer without indices compares equal
// to {}.
std::vector<uint32_t> Values(const uint32_t* p, int32_t n)
{
    return p ? std::vector<uint32_t>(p, p + n) : std::vector<uint32_t>();
}

TEST(IndexBuffer, SetIndicesCopiesWhatTheSourceHolds)
{
    const uint32_t source[] = {9, 8, 7};
    struct Case
    {
        // New index count of the buffer.
        int32_t n;
        const uint32_t* source;
        // Number of entries to take from source; the third case shows that zero takes n entries.
        int32_t count;
        std::vector<uint32_t> expected;
    } cases[] = {
        {4, source, 3, {9, 8, 7, 0}}, {2, source, 3, {9, 8}}, {3, source, 0, {9, 8, 7}},
        {2, nullptr, 0, {0, 0}},      {0, source, 3, {}},
    };
    // Each case starts from a five-entry buffer so that stale contents would show: in the first
    // case position 3 must be 0, not the old 4.
    for (const Case& c : cases) {
        Indices b = Make({1, 2, 3, 4, 5});
        ASSERT_TRUE(b->SetIndices(c.n, c.source, c.count));
        EXPECT_EQ(b->m_count, c.n);
        EXPECT_EQ(Values(b->m_indices, b->m_count), c.expected);
    }
    // Resize keeps the leading entries: growing 3 to 5 appends zeros, and shrinking to 1 keeps
    // only the first.
    Indices b = Make({1, 2, 3});
    ASSERT_TRUE(b->Resize(5));
    EXPECT_EQ(Values(b->m_indices, b->m_count), (std::vector<uint32_t>{1, 2, 3, 0, 0}));
    ASSERT_TRUE(b->Resize(1));
    EXPECT_EQ(Values(b->m_indices, b->m_count), (std::vector<uint32_t>{1}));
}

// Each whole triangle (a, b, c) yields the edges a-b, b-c and c-a, which is six indices. A
// trailing partial triangle is dropped, so {4, 5, 6, 7} gives three edges and {4, 5} gives none.
TEST(IndexBuffer, LineListsFromWholeTriangles)
{
    struct Case
    {
        std::vector<uint32_t> triangles;
        std::vector<uint32_t> lines;
    } cases[] = {
        {{0, 1, 2, 2, 1, 3}, {0, 1, 1, 2, 2, 0, 2, 1, 1, 3, 3, 2}},
        {{4, 5, 6, 7}, {4, 5, 5, 6, 6, 4}},
        {{4, 5}, {}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        Indices b = Make(c.triangles);
        b->BuildLineList();
        // m_lineCount counts indices, not edges: two triangles give 12.
        EXPECT_EQ(b->m_lineCount, static_cast<int32_t>(c.lines.size()));
        EXPECT_EQ(Values(b->m_lines, b->m_lineCount), c.lines);
    }
}

// Index i becomes table[i] only while i is inside the table and the entry is not -1. In the third
// case 0 stays 0 because table[0] is -1, and 5 maps to table[5] = 11.
TEST(IndexBuffer, RemapThroughATable)
{
    struct Case
    {
        std::vector<int32_t> table;
        std::vector<uint32_t> expected;
    } cases[] = {
        {{}, {0, 1, 2, 5}},
        {{2, 0, 1}, {2, 0, 1, 5}}, // 5 lies outside the table
        {{-1, 7, 8, 9, 10, 11}, {0, 7, 8, 11}},
    };
    for (const Case& c : cases) {
        Indices b = Make({0, 1, 2, 5});
        b->RemapIndices(c.table.data(), static_cast<int32_t>(c.table.size()));
        EXPECT_EQ(Values(b->m_indices, b->m_count), c.expected);
    }
}

TEST(IndexBuffer, CloneCopiesIndicesLinesAndKind)
{
    Indices b = Make({0, 1, 2});
    b->m_kind = 1;
    b->BuildLineList();
    // A device count is set to show that the clone still has no device buffer of its own.
    b->m_deviceCount = 3;
    Indices c(static_cast<ivekIndexBuffer*>(b->Clone()));
    EXPECT_EQ(Values(c->m_indices, c->m_count), (std::vector<uint32_t>{0, 1, 2}));
    // The clone owns a separate array holding the same values.
    EXPECT_NE(c->m_indices, b->m_indices);
    EXPECT_EQ(Values(c->m_lines, c->m_lineCount), (std::vector<uint32_t>{0, 1, 1, 2, 2, 0}));
    EXPECT_EQ(c->m_kind, 1);
    EXPECT_FALSE(c->m_hasDeviceBuffer);

    // Without lines the copy has none; the kind travels even without indices.
    Indices empty(new ivekIndexBuffer);
    empty->m_kind = 1;
    Indices d = Make({4, 5, 6});
    // Copying from a buffer without indices leaves the target's three indices in place but still
    // carries the kind over and leaves the target without lines.
    empty->CopyTo(d.get());
    EXPECT_EQ(d->m_kind, 1);
    EXPECT_EQ(d->m_count, 3);
    EXPECT_EQ(d->m_lines, nullptr);
    // Grab returns the object and raises the count to 2; Release then reports 1 left, which the
    // unique_ptr's own release ends.
    EXPECT_EQ(d->Grab(), d.get());
    EXPECT_EQ(d->Release(true), 1);
}

TEST(IndexBuffer, WithoutADeviceTheSystemIndicesServe)
{
    // Relies on no device existing in this process; every later expectation depends on it.
    ASSERT_EQ(g_vekDevice, nullptr);
    Indices b = Make({0, 70000, 2});
    EXPECT_FALSE(b->CreateDeviceBuffer());
    EXPECT_FALSE(b->m_hasDeviceBuffer);
    // With no device buffer, Lock hands out the system index array itself.
    EXPECT_EQ(b->Lock(), b->m_indices);
    b->Unlock();
    EXPECT_TRUE(b->Upload());
    EXPECT_EQ(Values(b->m_indices, b->m_count), (std::vector<uint32_t>{0, 70000, 2}));
    // 70000 exceeds the largest 16-bit index, 65535.
    EXPECT_FALSE(b->FitsSixteenBits());
    b->SetData(nullptr, true);
    EXPECT_EQ(b->m_count, 3); // the count stays with the device copy
    b->FreeData();
    EXPECT_EQ(b->m_count, 0);
}

} // namespace
