/*
 * Exercises morphs: choosing a key for a time, gathering and sorting key weights, compacting
 * channel offsets into per-target kept vertices, and blending weighted offsets into the targets'
 * device buffers. Targets are vertex arrays whose bone table maps each authored vertex to its
 * buffer vertices. A channel holds one offset per authored vertex across all targets in order, and
 * Prepare drops the ones that barely move. Apply rewrites each target's device positions from the
 * rest positions plus the weighted offsets. The frame tests have the frame collect its meshes'
 * arrays as targets on Update. Keep restores the engine-wide morph settings that tests change.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "code/fake_skinned_mesh.h"
#include "ivek.h"
#include "ivekvertx2.h"
#include "vekframe.h"
#include "vekmorph.h"

// Exact comparison and printing of points for the expectations (internal to this file).
static bool operator==(const vekVec3& a, const vekVec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
// gtest uses this to print vekVec3 values in failure messages, in place of raw bytes.
static void PrintTo(const vekVec3& v, std::ostream* os) { *os << "(" << v.x << ", " << v.y << ", " << v.z << ")"; }

namespace {

constexpr uint32_t kFormat = VEK_VF_POSITION | VEK_VF_NORMAL;
// A time that is not a number must still pick key 0.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

vekVec3 ReadVec(const uint8_t* p)
{
    vekVec3 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void WriteVec(uint8_t* p, const vekVec3& v) { std::memcpy(p, &v, sizeof v); }

using Points = std::vector<vekVec3>;

// An array of the points (normals (0, 0, 1)); with a bone table of the given entries.
vekVertexArray* NewArray(const Points& points, const std::vector<std::vector<int32_t>>& table = {})
{
    auto* a = new ivekVertexBuffer2;
    // Each array has positions and normals only, so offsets arrays can carry normals for the
    // compaction test.
    a->Create(kFormat, static_cast<int32_t>(points.size()));
    for (size_t i = 0; i < points.size(); ++i) {
        WriteVec(a->ElementAt(static_cast<int32_t>(i), VEK_VE_POSITION), points[i]);
        WriteVec(a->NormalAt(static_cast<int32_t>(i)), vekVec3(0, 0, 1));
    }
    // Without table entries the array has no bone table.
    if (!table.empty()) {
        a->m_boneTable = new vekBoneTable;
        for (const std::vector<int32_t>& e : table) {
            vekArray<int32_t>* entry = a->m_boneTable->AddEntry();
            for (int32_t v : e)
                entry->Add(v);
        }
    }
    return a;
}

// Gives the array a device buffer in plain memory, filled from the system copy.
void GiveBuffer(vekVertexArray* a)
{
    // Set before ResetDeviceSettings and CreateDeviceBuffer so both see the plain-memory choice.
    // Upload then copies the system positions into the buffer.
    a->m_plainMemory = 1;
    a->ResetDeviceSettings();
    ASSERT_TRUE(a->CreateDeviceBuffer());
    ASSERT_TRUE(a->Upload());
}

// Reads m_deviceCount positions from locked buffer 0 through DevicePosition, which steps through
// the device layout. The buffer is unlocked before returning.
Points DevicePoints(vekVertexArray* a)
{
    int32_t stride = 0;
    uint8_t* buffer = a->Lock(0, &stride);
    Points out;
    for (int32_t i = 0; i < a->m_deviceCount; ++i)
        out.push_back(ReadVec(a->DevicePosition(buffer, i)));
    a->Unlock(0);
    return out;
}

// The system copy, which Apply must leave as the rest shape.
Points SystemPoints(const vekVertexArray* a)
{
    Points out;
    for (int32_t i = 0; i < a->m_count; ++i)
        out.push_back(ReadVec(a->ElementAt(i, VEK_VE_POSITION)));
    return out;
}

std::vector<int32_t> Ints(const vekArray<int32_t>& a) { return std::vector<int32_t>(a.m_data, a.m_data + a.Count()); }

// Keeps an engine-wide morph setting for one test.
template <class T>
class Keep
{
public:
    // Saves the value when built and writes it back when destroyed, so it is restored even when an
    // assertion leaves the test early.
    explicit Keep(T& value) : m_ref(value), m_saved(value) {}
    ~Keep() { m_ref = m_saved; }

private:
    T& m_ref;
    T m_saved;
};

// ---- Keys ---------------------------------------------------------------------------------

TEST(MorphKeys, KeyChoice)
{
    struct Case
    {
        std::vector<float> keys;
        float time;
        int32_t expected;
    };
    const Case cases[] = {
        // One key per whole frame: direct indexing with the time clamped to the keys.
        {{0, 1, 2, 3}, 2.7f, 2},
        {{0, 1, 2, 3}, -1.0f, 0},
        {{0, 1, 2, 3}, 9.0f, 3},
        {{0, 1, 2, 3}, kNaN, 0},
        {{10, 11, 12}, 11.99f, 1},
        {{5}, 100.0f, 0},
        // Otherwise the last key at or before the whole part of the time.
        {{0, 5, 10}, 7.9f, 1},
        {{0, 5, 10}, 4.9f, 0},
        {{0, 5, 10}, 10.5f, 2},
        {{0, 5, 10}, -3.0f, 0},
        {{0, 5, 10}, kNaN, 0},
        {{0, 2.5f, 10}, 2.9f, 0},
        {{0, 3e38f}, 5.0f, 0},
        {{-3e38f, 3e38f}, 1e30f, 0},
        {{}, 1.0f, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.keys.size() << " keys, time " << c.time);
        vekMorph morph;
        for (float t : c.keys)
            morph.AddKey(t, 0, 1.0f);
        // Example: keys {10, 11, 12} at time 11.99 give index 1, the whole frame 11 minus the
        // first key. Keys {0, 2.5, 10} at 2.9 take the whole part 2, and the last key at or before
        // it is 0. With no keys the result is -1.
        EXPECT_EQ(morph.ChooseKey(c.time), c.expected);
    }
}

TEST(MorphKeys, AddKeyGathersPairsByExactTime)
{
    // Pairs with an exactly equal time share a key. Their channels follow in the order added and
    // the active count grows with each pair.
    vekMorph morph;
    morph.AddKey(1.0f, 0, 0.5f);
    morph.AddKey(2.0f, 1, 0.25f);
    morph.AddKey(1.0f, 2, 0.75f);
    morph.AddKey(1.0001f, 3, 1.0f);
    ASSERT_EQ(morph.m_keys.Count(), 3);
    EXPECT_EQ(morph.m_keys[0]->m_time, 1.0f);
    EXPECT_EQ(Ints(morph.m_keys[0]->m_channels), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(morph.m_keys[0]->m_activeCount, 2);
    EXPECT_EQ(morph.m_keys[1]->m_time, 2.0f);
    // 1.0001 gets its own key. Keys stay in insertion order, so it comes after 2.0.
    EXPECT_EQ(morph.m_keys[2]->m_time, 1.0001f);
}

TEST(MorphKeys, SortedWeightsAndActiveCounts)
{
    struct Case
    {
        std::vector<float> weights; // of channels 0, 1, 2, ...
        float threshold;
        std::vector<float> sorted;
        std::vector<int32_t> channels;
        int32_t active;
    };
    const Case cases[] = {
        {{0.2f, 0.7f, 0.0f}, 0.0f, {0.7f, 0.2f, 0.0f}, {1, 0, 2}, 2},
        {{0.0f, 0.0f}, 0.0f, {0.0f, 0.0f}, {0, 1}, 0},
        {{0.1f, 0.3f, 0.3f, 0.9f}, 0.0f, {0.9f, 0.3f, 0.3f, 0.1f}, {3, 2, 1, 0}, 4},
        {{0.1f, 0.3f, 0.3f, 0.9f}, 0.3f, {0.9f, 0.3f, 0.3f, 0.1f}, {3, 2, 1, 0}, 1},
        {{-0.5f, 0.5f}, 0.0f, {0.5f, -0.5f}, {1, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "threshold " << c.threshold << ", active " << c.active);
        Keep<float> keep(g_vekMorphWeightThreshold);
        g_vekMorphWeightThreshold = c.threshold;
        vekMorph morph;
        for (size_t i = 0; i < c.weights.size(); ++i)
            morph.AddKey(0.0f, static_cast<int32_t>(i), c.weights[i]);
        morph.SortKeyWeights();
        const vekMorphKey& key = *morph.m_keys[0];
        EXPECT_EQ(std::vector<float>(key.m_weights.m_data, key.m_weights.m_data + key.m_weights.Count()), c.sorted);
        EXPECT_EQ(Ints(key.m_channels), c.channels);
        EXPECT_EQ(key.m_activeCount, c.active);
        EXPECT_EQ(morph.m_weightsSorted, 1);
    }
}

// ---- Compaction ---------------------------------------------------------------------------

TEST(MorphChannels, CompactionKeepsOffsetsThatMoveAVertex)
{
    // Saved once for the whole test; each case sets its own value below.
    Keep<bool> keepFlag(g_vekMorphFirstTargetOnly);
    struct Case
    {
        bool firstOnly;
        std::vector<int32_t> kept, firstKept, keptCount;
        Points offsets;
        uint32_t keptRise, droppedRise;
    };
    const Case cases[] = {
        {false, {0, 0, 1}, {0, 1}, {1, 2}, {{0.01f, 0, 0}, {0, 0.5f, 0}, {1, 0, 0}}, 3, 2},
        {true, {0}, {0, 0}, {1, 0}, {{0.01f, 0, 0}}, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstOnly);
        g_vekMorphFirstTargetOnly = c.firstOnly;
        vekMorph morph;
        // Three authored vertices in the first target, two in the second.
        vekVertexArray* first = NewArray({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0}, {1}, {2}});
        vekVertexArray* second = NewArray({{0, 0, 0}, {1, 0, 0}}, {{0}, {1}});
        morph.AddTarget(first);
        morph.AddTarget(second);
        first->Release(true);
        second->Release(true);
        // Five offsets, one per authored vertex: three for the first target, then two for the
        // second.
        vekVertexArray* offsets = NewArray({{0.01f, 0, 0}, {0.0099f, 0, 0}, {0, 0, 0}, {0, 0.5f, 0}, {1, 0, 0}});
        for (int32_t i = 0; i < 5; ++i)
            WriteVec(offsets->NormalAt(i), vekVec3(static_cast<float>(i), 0, 0));
        morph.AddChannel(offsets);
        // The channel takes its own reference, so the test can drop its one right away.
        EXPECT_EQ(offsets->m_refCount, 2);
        offsets->Release(true);

        const uint32_t kept = g_vekMorphKeptOffsets, dropped = g_vekMorphDroppedOffsets;
        morph.Prepare();
        EXPECT_EQ(morph.m_prepared, 1);
        const vekMorphChannel& channel = *morph.m_channels[0];
        EXPECT_EQ(Ints(channel.m_keptVertices), c.kept);
        EXPECT_EQ(Ints(channel.m_firstKept), c.firstKept);
        EXPECT_EQ(Ints(channel.m_keptCount), c.keptCount);
        EXPECT_EQ(SystemPoints(channel.m_offsets), c.offsets);
        if (c.offsets.size() == 3) {
            // Normals travel with their offsets.
            EXPECT_EQ(ReadVec(channel.m_offsets->NormalAt(1)).x, 3.0f);
            EXPECT_EQ(ReadVec(channel.m_offsets->NormalAt(2)).x, 4.0f);
        }
        // Engine-wide counters, compared as differences because earlier tests may have raised
        // them.
        EXPECT_EQ(g_vekMorphKeptOffsets - kept, c.keptRise);
        EXPECT_EQ(g_vekMorphDroppedOffsets - dropped, c.droppedRise);
    }
}

TEST(MorphChannels, WithoutTargetsTheOffsetsEmpty)
{
    vekMorph morph;
    vekVertexArray* offsets = NewArray({{1, 0, 0}, {0, 1, 0}});
    morph.AddChannel(offsets);
    offsets->Release(true);
    morph.Prepare();
    // With no targets there are no authored vertices to map the offsets to, so every offset is
    // dropped.
    EXPECT_EQ(morph.m_channels[0]->m_offsets->m_count, 0);
    EXPECT_EQ(morph.m_channels[0]->m_keptVertices.Count(), 0);
}

// ---- Applying -----------------------------------------------------------------------------

// One target of four buffer vertices from three authored vertices (buffer vertices 1 and 2 share
// authored vertex 1) and one channel that moves vertex 0 by (0, 2, 0) and vertex 1 by (0, 0, 4).
class MorphApply : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The bone table sends authored vertex 0 to buffer vertex 0, vertex 1 to buffer vertices 1
        // and 2, and vertex 2 to buffer vertex 3.
        target = NewArray(rest, {{0}, {1, 2}, {3}});
        GiveBuffer(target);
        morph.AddTarget(target);
        // The third offset is zero, so Prepare drops it and buffer vertex 3 always stays at its
        // rest position.
        vekVertexArray* offsets = NewArray({{0, 2, 0}, {0, 0, 4}, {0, 0, 0}});
        morph.AddChannel(offsets);
        offsets->Release(true);
    }
    // The morph is a member and is destroyed after this, releasing its own reference to the
    // target.
    void TearDown() override { target->Release(true); }

    const Points rest{{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {5, 5, 5}};
    vekVertexArray* target = nullptr;
    vekMorph morph;
};

TEST_F(MorphApply, KeysBlendTheShapeIntoTheBuffer)
{
    morph.AddKey(0, 0, 0.5f);
    morph.AddKey(1, 0, 1.0f);
    morph.AddKey(2, 0, 0.0f);
    morph.Prepare();
    struct Case
    {
        float time;
        Points expected;
    };
    const Case cases[] = {
        {0.0f, {{0, 1, 0}, {1, 0, 2}, {1, 0, 2}, {5, 5, 5}}}, // halfway between the two shapes
        {1.4f, {{0, 2, 0}, {1, 0, 4}, {1, 0, 4}, {5, 5, 5}}},
        {2.0f, {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {5, 5, 5}}}, // all weights 0: rest
        {0.5f, {{0, 1, 0}, {1, 0, 2}, {1, 0, 2}, {5, 5, 5}}}, // no build-up from earlier keys
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        ASSERT_TRUE(morph.Apply(c.time));
        EXPECT_EQ(DevicePoints(target), c.expected);
        EXPECT_EQ(SystemPoints(target), rest);
    }
    // Normals are not touched.
    int32_t stride = 0;
    uint8_t* buffer = target->Lock(0, &stride);
    // The offsets arrays also have normals (0,0,1), yet the device normal stays (0,0,1) rather
    // than (0,0,2).
    EXPECT_EQ(ReadVec(target->DeviceNormal(buffer, 1)), vekVec3(0, 0, 1));
    target->Unlock(0);
}

TEST_F(MorphApply, ChannelLimitKeepsTheStrongestChannels)
{
    Keep<int32_t> keep(g_vekMorphChannelLimit);
    vekVertexArray* second = NewArray({{3, 0, 0}, {0, 0, 0}, {0, 0, 0}});
    morph.AddChannel(second);
    second->Release(true);
    // Both pairs fall on time 0 and share one key: channel 1 at 0.25 moves vertex 0 by (0.75,0,0)
    // and channel 0 at 0.5 by (0,1,0).
    morph.AddKey(0, 1, 0.25f);
    morph.AddKey(0, 0, 0.5f);
    morph.Prepare();
    for (int32_t limit : {2, 1, 0}) {
        SCOPED_TRACE(limit);
        g_vekMorphChannelLimit = limit;
        ASSERT_TRUE(morph.Apply(0));
        // A limit of 2 applies both channels. A limit of 1 keeps only the heavier channel 0. A
        // limit of 0 leaves vertex 0 at rest.
        const vekVec3 expected = limit == 2 ? vekVec3(0.75f, 1, 0) : limit == 1 ? vekVec3(0, 1, 0) : vekVec3(0, 0, 0);
        EXPECT_EQ(DevicePoints(target)[0], expected);
    }
}

TEST_F(MorphApply, WithoutKeysNothingIsTouched)
{
    morph.Prepare();
    int32_t stride = 0;
    uint8_t* buffer = target->Lock(0, &stride);
    WriteVec(target->DevicePosition(buffer, 0), vekVec3(7, 7, 7));
    target->Unlock(0);
    // Without keys Apply fails, and the hand-written device position stays in place.
    EXPECT_FALSE(morph.Apply(0));
    EXPECT_EQ(DevicePoints(target)[0], vekVec3(7, 7, 7));
}

TEST(MorphTargets, AnArrayWithoutDeviceBufferKeepsItsRestPositions)
{
    vekMorph morph;
    const Points rest{{0, 0, 0}, {1, 0, 0}};
    vekVertexArray* target = NewArray(rest, {{0}, {1}});
    morph.AddTarget(target);
    vekVertexArray* offsets = NewArray({{0, 2, 0}, {0, 0, 4}});
    morph.AddChannel(offsets);
    offsets->Release(true);
    morph.AddKey(0, 0, 1.0f);
    morph.Prepare();
    EXPECT_TRUE(morph.Apply(0));
    EXPECT_EQ(SystemPoints(target), rest);
    // AddTarget took a reference that the morph still holds, and the test releases its own.
    EXPECT_EQ(target->m_refCount, 2);
    target->Release(true);
}

// A compressed morph arrives with its kept arrays filled and both flags set; every index in them
// is checked before use.
TEST(MorphTargets, ReadIndicesOutsideTheirArraysAreSkipped)
{
    vekMorph morph;
    // The entry {77, 1} names a buffer vertex past the three that exist.
    vekVertexArray* first = NewArray({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0}, {1}, {77, 1}});
    vekVertexArray* second = NewArray({{0, 0, 0}, {1, 0, 0}}, {{0}, {1}});
    GiveBuffer(first);
    GiveBuffer(second);
    morph.AddTarget(first);
    morph.AddTarget(second);

    vekVertexArray* offsets = NewArray({{0, 1, 0}, {0, 2, 0}, {0, 3, 0}, {0, 4, 0}, {0, 5, 0}, {0, 6, 0}});
    morph.AddChannel(offsets);
    offsets->Release(true);
    vekMorphChannel& channel = *morph.m_channels[0];
    // Target 0: vertex 0, vertex 99, vertex -3, then a run past the kept entries. Target 1: kept
    // vertex 4 counts the three vertices of target 0 and so is its vertex 1.
    for (int32_t v : {0, 99, -3, 4})
        channel.m_keptVertices.Add(v);
    // Target 0's run starts at kept entry 0 with three entries. Target 1's run starts at entry 3
    // and claims 40, but only one entry remains.
    for (int32_t f : {0, 3})
        channel.m_firstKept.Add(f);
    for (int32_t n : {3, 40})
        channel.m_keptCount.Add(n);
    morph.AddKey(0, 0, 1.0f);
    // Channels 9 and -1 do not exist, so only channel 0 contributes.
    morph.AddKey(0, 9, 1.0f);
    morph.AddKey(0, -1, 1.0f);
    // Both flags are set before Prepare, so the hand-filled kept arrays are used as they stand.
    morph.m_weightsSorted = morph.m_prepared = 1;
    morph.Prepare();

    Keep<bool> keep(g_vekMorphFirstTargetOnly);
    g_vekMorphFirstTargetOnly = false;
    ASSERT_TRUE(morph.Apply(0));
    // Of target 0's run only vertex 0 is in range and gets offset 0, (0,1,0). The entries 99 and
    // -3 are skipped.
    EXPECT_EQ(DevicePoints(first), (Points{{0, 1, 0}, {1, 0, 0}, {2, 0, 0}}));
    // Kept entry 3 holds vertex 4, which is vertex 1 of target 1, and adds offset 3, (0,4,0).
    EXPECT_EQ(DevicePoints(second), (Points{{0, 0, 0}, {1, 4, 0}}));
    first->Release(true);
    second->Release(true);
}

// ---- With frames --------------------------------------------------------------------------

class MorphFrame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Frames in these tests build fake skinned mesh lists, so fake meshes with plain vertex
        // arrays can be added. TearDown puts the factory back to null.
        vekFrame::s_createMeshList = [] { return static_cast<vekFrameMeshList*>(new fake::SkinnedMeshList); };
        frame = vekNewFrameArray(1);
        frame->SetName("Face");
        for (int i = 0; i < 2; ++i) {
            auto* mesh = new fake::SkinnedMesh;
            // Each mesh has two authored vertices, so the morph's four offsets cover both meshes
            // in order.
            mesh->vertices = NewArray({{0, 0, 0}, {1, 0, 0}}, {{0}, {1}});
            GiveBuffer(mesh->vertices);
            frame->AddMesh(mesh);
            meshes.push_back(mesh);
        }
        morph = NewMorph();
        // The frame takes the morph, and the frame's release in TearDown has to end it with
        // everything else.
        frame->SetMorph(morph);
    }

    // One channel with offsets for both meshes' vertices; one key of weight 0.5.
    static vekMorph* NewMorph()
    {
        auto* m = new vekMorph;
        // Offsets 0 and 1 move mesh 0's vertices along y; offsets 2 and 3 move mesh 1's along z.
        vekVertexArray* offsets = NewArray({{0, 2, 0}, {0, 4, 0}, {0, 0, 2}, {0, 0, 4}});
        m->AddChannel(offsets);
        offsets->Release(true);
        m->AddKey(0, 0, 0.5f);
        return m;
    }
    void TearDown() override
    {
        EXPECT_EQ(frame->Release(true), 0);
        vekFrame::s_createMeshList = nullptr;
    }

    vekFrame* frame = nullptr;
    std::vector<fake::SkinnedMesh*> meshes;
    vekMorph* morph = nullptr;
};

TEST_F(MorphFrame, UpdateCollectsTheMeshesAndDeformsThem)
{
    Keep<bool> keep(g_vekMorphFirstTargetOnly);
    for (bool firstOnly : {true, false}) {
        SCOPED_TRACE(firstOnly);
        g_vekMorphFirstTargetOnly = firstOnly;
        morph = NewMorph();
        // Setting a new morph replaces the one from SetUp or from the last pass. The changed flag
        // makes Update collect the meshes' arrays as targets again.
        frame->SetMorph(morph);
        frame->m_meshesChanged = 1;
        ASSERT_TRUE(frame->Update(nullptr));
        ASSERT_EQ(morph->TargetCount(), 2);
        EXPECT_EQ(morph->m_targets[0], meshes[0]->vertices);
        EXPECT_EQ(morph->m_targets[1], meshes[1]->vertices);
        EXPECT_EQ(DevicePoints(meshes[0]->vertices), (Points{{0, 1, 0}, {1, 2, 0}}));
        // First-only leaves mesh 1 at rest. Otherwise it gets half of (0,0,2) and (0,0,4).
        const Points second = firstOnly ? Points{{0, 0, 0}, {1, 0, 0}} : Points{{0, 0, 1}, {1, 0, 2}};
        EXPECT_EQ(DevicePoints(meshes[1]->vertices), second);
    }
}

TEST_F(MorphFrame, ACopiedFrameMorphsItsOwnMeshes)
{
    Keep<bool> keep(g_vekMorphFirstTargetOnly);
    g_vekMorphFirstTargetOnly = false;
    ASSERT_TRUE(frame->Update(nullptr));

    // The copy's morph arrives already prepared with its own offsets array. Its kept vertices are
    // two per mesh, numbered locally: 0,1,0,1.
    vekFrame* copy = frame->Clone(nullptr, 0, false, false);
    auto* copyMorph = dynamic_cast<vekMorph*>(copy->m_morph);
    ASSERT_NE(copyMorph, nullptr);
    EXPECT_EQ(copyMorph->m_prepared, 1);
    EXPECT_EQ(copyMorph->m_keys.Count(), 1);
    EXPECT_EQ(copyMorph->m_keys[0]->m_activeCount, 1);
    EXPECT_NE(copyMorph->m_channels[0]->m_offsets, morph->m_channels[0]->m_offsets);
    EXPECT_EQ(Ints(copyMorph->m_channels[0]->m_keptVertices), (std::vector<int32_t>{0, 1, 0, 1}));

    std::vector<vekVertexArray*> copied;
    // Walks the copy's mesh list through NextMesh until it returns null, giving each copied array
    // a device buffer before Update.
    for (vekFrameMesh* m = copy->GetMesh(0); m; m = copy->m_currentMeshList->NextMesh(m)) {
        GiveBuffer(m->VertexArray());
        copied.push_back(m->VertexArray());
    }
    ASSERT_EQ(copied.size(), 2u);
    EXPECT_EQ(copy->m_meshesChanged, 1);
    // The copy starts with its meshes marked changed, so Update takes the copied arrays, not the
    // original's, as targets.
    ASSERT_TRUE(copy->Update(nullptr));
    EXPECT_EQ(copyMorph->m_targets[0], copied[0]);
    EXPECT_EQ(DevicePoints(copied[0]), (Points{{0, 1, 0}, {1, 2, 0}}));
    EXPECT_EQ(DevicePoints(copied[1]), (Points{{0, 0, 1}, {1, 0, 2}}));
    EXPECT_EQ(copy->Release(true), 0);
}

} // namespace
