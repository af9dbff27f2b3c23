/*
 * Tests the skinning code without a device: per-vertex weight fixing, influence limiting and
 * padding, packing bone sets into palettes, building sets from a skin block, renumbering vertices,
 * deforming vertices on the CPU and cloning a skin onto a copied skeleton. The SkinTest fixture
 * installs a fake reporter as g_vekReporter, builds the skeleton Hips with children Body, A, B, C
 * and D, and hangs an eight-vertex fake mesh on Body. MakeSet fills vekBoneSet fields directly, so
 * each test can start from a known palette without going through Build. Error paths are checked
 * through the reporter's recorded lines, and TearDown expects releasing the root to return 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "code/fake_direct3d.h"
#include "code/fake_skinned_mesh.h"
#include "vekframe.h"
#include "vekskinning.h"

namespace {

// Every failure of Build and AttachVertices below is expected to report this same text, whatever
// the cause, followed by a "<vekskinning," tag.
const char* const kMissingBone = "A bone reference was not found when attaching a vertex to a skinning object";
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Allocates one frame through vekNewFrameArray and hangs it under parent when one is given; a
// frame made without a parent, like Stray, has to be released by the test itself.
vekFrame* NewFrame(const char* name, vekFrame* parent)
{
    vekFrame* f = vekNewFrameArray(1);
    f->SetName(name);
    if (parent)
        parent->AddChild(f);
    return f;
}

// A null palette slot shows as "(none)", so slots cleared by BindFrames can still be compared.
std::vector<std::string> BoneNames(const vekBoneSet* set)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < set->BoneCount(); ++i)
        names.push_back(set->m_bones[i] ? set->m_bones[i]->GetName() : "(none)");
    return names;
}

// Copies exactly Count() elements from m_data, so entries past a lowered m_count are not seen.
template <class T>
std::vector<T> Values(const vekArray<T>& a)
{
    return std::vector<T>(a.m_data, a.m_data + a.Count());
}

// Appends the values in order, which keeps the flat per-vertex layout the caller wrote.
template <class T>
void Fill(vekArray<T>& a, const std::vector<T>& values)
{
    for (T v : values)
        a.Add(v);
}

// Equal, NaN matching NaN.
bool SameFloats(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i]))))
            return false;
    }
    return true;
}

// The size check is an ASSERT so that a length mismatch stops the test before indexing;
// EXPECT_FLOAT_EQ allows the rounding in results such as 0.4f / 0.7f.
void ExpectFloats(const std::vector<float>& actual, const std::vector<float>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_FLOAT_EQ(actual[i], expected[i]) << "entry " << i;
}

// memcpy reads the vector from a raw vertex byte pointer without assuming its alignment.
vekVec3 ReadVec(const uint8_t* p)
{
    vekVec3 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void ExpectVec(const vekVec3& v, float x, float y, float z)
{
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
}

// A skeleton Hips > {Body, A, B, C, D} and a mesh of eight vertices hung on Body.
class SkinTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The reporter is installed first so that messages from any later step, including SetUp
        // itself, are recorded.
        g_vekReporter = &reporter;
        root = NewFrame("Hips", nullptr);
        body = NewFrame("Body", root);
        for (const char* name : {"A", "B", "C", "D"})
            NewFrame(name, root);
        mesh = new fake::SkinnedMesh;
        mesh->frame = body;
        // Eight vertices with positions and normals, and six indices (two triangles), which is
        // where the triangle counts of 2 checked below come from.
        mesh->MakeVertices(VEK_VF_POSITION | VEK_VF_NORMAL, 8);
        mesh->MakeIndices({0, 1, 2, 3, 4, 5});
    }
    void TearDown() override
    {
        // The mesh points at body through frame, so it is released before the frame hierarchy.
        mesh->Release(true);
        // A result of 0 means releasing the root with its children left nothing of the hierarchy
        // held.
        EXPECT_EQ(root->Release(true), 0);
        g_vekReporter = nullptr;
    }

    // Searches only under root, so a frame hung elsewhere, like Stray, is not found.
    vekFrame* Bone(const char* name) { return root->FindByName(name); }

    // A set of the named bones whose vertices each have `influences` entries.
    vekBoneSet* MakeSet(const std::vector<const char*>& bones, int32_t influences, const std::vector<int32_t>& vertices,
                        const std::vector<int32_t>& refs, const std::vector<float>& weights)
    {
        // The bones become the palette in the given order and refs index into it. refs and weights
        // are flat and vertex after vertex, `influences` entries each: with influences 2, vertices
        // {0, 1} and refs {0, 1, 1, 0}, vertex 0 uses A then B and vertex 1 uses B then A.
        auto* set = new vekBoneSet;
        for (const char* b : bones)
            set->m_bones.Add(Bone(b));
        set->m_influences = influences;
        for (int32_t v : vertices) {
            set->m_vertices.Add(v);
            // m_perVertex gets one zero per vertex, kept the same length as m_vertices.
            set->m_perVertex.Add(0);
        }
        Fill(set->m_boneRefs, refs);
        Fill(set->m_weights, weights);
        return set;
    }

    bool Reported(int line) const
    {
        // Matches the missing-bone text, the "<vekskinning," tag and the given number exactly as
        // the reporter records them.
        return reporter.Has(std::string(kMissingBone) + "<vekskinning," + std::to_string(line) + ">");
    }

    fake::Reporter reporter;
    vekFrame* root = nullptr;
    vekFrame* body = nullptr;
    fake::SkinnedMesh* mesh = nullptr;
};

// ---- Weights ------------------------------------------------------------------------------

TEST_F(SkinTest, NormalizeWeightsAcceptsFixesOrRefuses)
{
    struct Case
    {
        const char* what;
        std::vector<float> weights;
        bool ok;
        std::vector<float> expected;
    };
    // 0.49995 + 0.5 = 0.99995 lies within tolerance and is left alone; sums of 0.5 and 2 are
    // scaled by 2 and 0.5. Sums of zero, NaN or infinity (3e38 + 3e38 overflows float) are
    // refused, and the weights are left as given.
    const Case cases[] = {
        {"sum within tolerance", {0.49995f, 0.5f}, true, {0.49995f, 0.5f}},
        {"sum 0.5 doubled", {0.25f, 0.25f}, true, {0.5f, 0.5f}},
        {"sum 2 halved", {1.5f, 0.5f}, true, {0.75f, 0.25f}},
        {"sum 0", {0.0f, 0.0f}, false, {0.0f, 0.0f}},
        {"weights cancelling to 0", {1.0f, -1.0f}, false, {1.0f, -1.0f}},
        {"sum not a number", {kNaN, 0.5f}, false, {kNaN, 0.5f}},
        {"sum overflowing", {3e38f, 3e38f}, false, {3e38f, 3e38f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vekSkin skin(mesh);
        vekBoneSet* set = MakeSet({"A", "B"}, 2, {0}, {0, 1}, c.weights);
        skin.m_sets.Add(set);
        EXPECT_EQ(skin.NormalizeWeights(true), c.ok);
        EXPECT_TRUE(SameFloats(Values(set->m_weights), c.expected));
        // Normalising must never bring in a NaN that was not already in the input.
        for (float w : Values(set->m_weights))
            EXPECT_FALSE(std::isnan(w) && !std::isnan(c.weights[0]));
    }

    // Without fixing the first bad vertex fails at once; with fixing an unfixable vertex does not
    // stop the others.
    vekSkin skin(mesh);
    vekBoneSet* set = MakeSet({"A", "B"}, 2, {0, 1}, {0, 1, 0, 1}, {0.0f, 0.0f, 0.25f, 0.25f});
    skin.m_sets.Add(set);
    EXPECT_FALSE(skin.NormalizeWeights(false));
    EXPECT_EQ(Values(set->m_weights), (std::vector<float>{0.0f, 0.0f, 0.25f, 0.25f}));
    // With fixing on, vertex 0 still fails, but vertex 1's sum of 0.5 is scaled so each weight
    // becomes 0.5.
    EXPECT_FALSE(skin.NormalizeWeights(true));
    EXPECT_EQ(Values(set->m_weights), (std::vector<float>{0.0f, 0.0f, 0.5f, 0.5f}));
}

TEST_F(SkinTest, LimitInfluencesKeepsTheStrongestRescaled)
{
    struct Case
    {
        const char* what;
        std::vector<float> weights; // of bones A, B, C
        int32_t maximum;
        std::vector<std::string> bones;
        std::vector<float> expected;
    };
    // Keeping 0.5 and 0.3 of three gives 0.5 / 0.8 = 0.625 and 0.3 / 0.8 = 0.375. On ties the
    // later bone wins (C over A). An all-zero vertex keeps C then B and is not rescaled, and a
    // maximum of 0 keeps only the heaviest bone, at weight 1.
    const Case cases[] = {
        {"two of three", {0.5f, 0.3f, 0.2f}, 2, {"A", "B"}, {0.625f, 0.375f}},
        {"of equal weights the later", {0.3f, 0.4f, 0.3f}, 2, {"B", "C"}, {0.4f / 0.7f, 0.3f / 0.7f}},
        {"all zero stays zero", {0.0f, 0.0f, 0.0f}, 2, {"C", "B"}, {0.0f, 0.0f}},
        {"maximum 0 counts as 1", {0.2f, 0.5f, 0.3f}, 0, {"B"}, {1.0f}},
        {"within the maximum unchanged", {0.2f, 0.3f, 0.5f}, 3, {"A", "B", "C"}, {0.2f, 0.3f, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vekSkin skin(mesh);
        skin.m_sets.Add(MakeSet({"A", "B", "C"}, 3, {4}, {0, 1, 2}, c.weights));
        ASSERT_TRUE(skin.LimitInfluences(c.maximum, true));
        ASSERT_EQ(skin.SetCount(), 1);
        const vekBoneSet* set = skin.Set(0);
        EXPECT_EQ(BoneNames(set), c.bones);
        EXPECT_EQ(Values(set->m_vertices), (std::vector<int32_t>{4}));
        ExpectFloats(Values(set->m_weights), c.expected);
        // m_influences must shrink to the number of bones kept.
        EXPECT_EQ(set->m_influences, static_cast<int32_t>(c.bones.size()));
    }
}

TEST_F(SkinTest, LimitInfluencesPutsKeptSetsFirstAndSharesRebuiltOnes)
{
    for (bool tryExisting : {true, false}) {
        SCOPED_TRACE(tryExisting);
        vekSkin skin(mesh);
        // Set one gives vertices 0 and 1 three influences each; set two gives vertex 2 only D.
        // Limiting to 2 keeps A and B for both vertices (0.5/0.3 and 0.6/0.3).
        skin.m_sets.Add(MakeSet({"A", "B", "C"}, 3, {0, 1}, {0, 1, 2, 0, 1, 2}, {0.5f, 0.3f, 0.2f, 0.6f, 0.3f, 0.1f}));
        skin.m_sets.Add(MakeSet({"D"}, 1, {2}, {0}, {1.0f}));
        const int changes = mesh->skinChanges;
        ASSERT_TRUE(skin.LimitInfluences(2, tryExisting));
        // skinChanges must grow, so limiting must tell the mesh that its skin changed.
        EXPECT_GT(mesh->skinChanges, changes);
        // The untouched D set comes first. With tryExisting, vertex 1 joins the A, B set rebuilt
        // for vertex 0, giving two sets; without it, each rebuilt vertex gets a set of its own,
        // giving three.
        ASSERT_EQ(skin.SetCount(), tryExisting ? 2 : 3);
        EXPECT_EQ(BoneNames(skin.Set(0)), (std::vector<std::string>{"D"}));
        EXPECT_EQ(BoneNames(skin.Set(1)), (std::vector<std::string>{"A", "B"}));
        const std::vector<int32_t> shared = tryExisting ? std::vector<int32_t>{0, 1} : std::vector<int32_t>{0};
        EXPECT_EQ(Values(skin.Set(1)->m_vertices), shared);
    }
}

TEST_F(SkinTest, LimitInfluencesLeavesTheSkinWhenABoneIsGone)
{
    // B's frame is not under the mesh's skeleton, so the rebuilt palette cannot find it.
    vekFrame* stray = NewFrame("Stray", nullptr);
    vekSkin skin(mesh);
    vekBoneSet* set = MakeSet({"A", "B", "C"}, 3, {0}, {0, 1, 2}, {0.5f, 0.3f, 0.2f});
    // Slot 1 is replaced by a frame outside the mesh's skeleton, so looking up the limited palette
    // by name fails.
    set->m_bones[1] = stray;
    skin.m_sets.Add(set);
    // On failure the skin must stay exactly as it was: the same set pointer, three influences and
    // the original weights.
    EXPECT_FALSE(skin.LimitInfluences(2, true));
    EXPECT_TRUE(Reported(626));
    ASSERT_EQ(skin.SetCount(), 1);
    EXPECT_EQ(skin.Set(0), set);
    EXPECT_EQ(set->m_influences, 3);
    EXPECT_EQ(Values(set->m_weights), (std::vector<float>{0.5f, 0.3f, 0.2f}));
    EXPECT_EQ(stray->Release(true), 0);
}

TEST_F(SkinTest, PadInfluencesFillsWithEmptyEntries)
{
    vekSkin skin(mesh);
    vekBoneSet* none = MakeSet({}, 0, {3}, {}, {});
    vekBoneSet* two = MakeSet({"A", "B"}, 2, {0, 1}, {0, 1, 1, 0}, {0.6f, 0.4f, 0.7f, 0.3f});
    skin.m_sets.Add(none);
    skin.m_sets.Add(two);
    // With 0 requested, only the set with no influences changes: it gains one empty entry (ref -1,
    // weight 0) per vertex, and the set with 2 influences keeps them.
    skin.PadInfluences(0);
    EXPECT_EQ(none->m_influences, 1);
    EXPECT_EQ(Values(none->m_weights), (std::vector<float>{0.0f}));
    EXPECT_EQ(Values(none->m_boneRefs), (std::vector<int32_t>{-1}));
    EXPECT_EQ(two->m_influences, 2);
    skin.PadInfluences(3);
    // Padding to 3 adds the empty entry after each vertex's own entries, not at the end of the
    // arrays.
    EXPECT_EQ(Values(two->m_weights), (std::vector<float>{0.6f, 0.4f, 0.0f, 0.7f, 0.3f, 0.0f}));
    EXPECT_EQ(Values(two->m_boneRefs), (std::vector<int32_t>{0, 1, -1, 1, 0, -1}));
    EXPECT_EQ(skin.MaxInfluences(), 3);
}

// ---- Palettes -----------------------------------------------------------------------------

TEST_F(SkinTest, TryMergeJoinsByBoneNameWithinThePalette)
{
    for (int32_t palette : {3, 2}) {
        SCOPED_TRACE(palette);
        // into holds vertex 6 on C alone (ref 1); other holds vertex 7 on A and B. Joining by name
        // gives B, C, A, three bones, which fits a palette of 3 but not one of 2.
        vekBoneSet* into = MakeSet({"B", "C"}, 1, {6}, {1}, {1.0f});
        vekBoneSet* other = MakeSet({"A", "B"}, 2, {7}, {0, 1}, {0.6f, 0.4f});
        into->m_triangleCount = 2;
        other->m_triangleCount = 3;
        const bool merged = into->TryMerge(other, palette);
        EXPECT_EQ(merged, palette == 3);
        if (merged) {
            EXPECT_EQ(BoneNames(into), (std::vector<std::string>{"B", "C", "A"}));
            EXPECT_EQ(into->m_influences, 2);
            EXPECT_EQ(Values(into->m_vertices), (std::vector<int32_t>{6, 7}));
            // Vertex 6 is padded to two entries with ref -1, and vertex 7's refs are remapped into
            // into's palette: A becomes 2 and B becomes 0.
            EXPECT_EQ(Values(into->m_boneRefs), (std::vector<int32_t>{1, -1, 2, 0}));
            EXPECT_EQ(Values(into->m_weights), (std::vector<float>{1.0f, 0.0f, 0.6f, 0.4f}));
            // Triangle counts add up: 2 + 3.
            EXPECT_EQ(into->m_triangleCount, 5);
        } else {
            EXPECT_EQ(BoneNames(into), (std::vector<std::string>{"B", "C"}));
            EXPECT_EQ(Values(into->m_vertices), (std::vector<int32_t>{6}));
            EXPECT_EQ(into->m_influences, 1);
        }
        // The test deletes both sets itself, whether or not the merge succeeded.
        delete into;
        delete other;
    }
}

TEST_F(SkinTest, MergeSetsPacksFirstFit)
{
    struct Case
    {
        int32_t palette;
        std::vector<std::vector<std::string>> sets;
    };
    // First fit over A, B, {A, C}, D. With palette 2, A and B make {A, B}; {A, C} would need three
    // bones there, so it opens a new set; D fits neither. With palette 3, {A, C} joins to make {A,
    // B, C} and D stays apart; with palette 4 everything joins.
    const Case cases[] = {
        {2, {{"A", "B"}, {"A", "C"}, {"D"}}},
        {3, {{"A", "B", "C"}, {"D"}}},
        {4, {{"A", "B", "C", "D"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.palette);
        vekSkin skin(mesh);
        skin.m_sets.Add(MakeSet({"A"}, 1, {0}, {0}, {1.0f}));
        skin.m_sets.Add(MakeSet({"B"}, 1, {1}, {0}, {1.0f}));
        skin.m_sets.Add(MakeSet({"A", "C"}, 2, {2}, {0, 1}, {0.5f, 0.5f}));
        skin.m_sets.Add(MakeSet({"D"}, 1, {3}, {0}, {1.0f}));
        skin.MergeSets(c.palette);
        std::vector<std::vector<std::string>> sets;
        for (int32_t i = 0; i < skin.SetCount(); ++i)
            sets.push_back(BoneNames(skin.Set(i)));
        EXPECT_EQ(sets, c.sets);
        int32_t vertices = 0;
        for (int32_t i = 0; i < skin.SetCount(); ++i)
            vertices += skin.Set(i)->VertexCount();
        // The vertex total across sets must stay 4, so merging never drops or duplicates a vertex.
        EXPECT_EQ(vertices, 4);
        if (skin.SetCount() == 1) {
            EXPECT_EQ(skin.Set(0)->m_triangleCount, 2); // six indices
        }
    }
}

// ---- Building -----------------------------------------------------------------------------

TEST_F(SkinTest, BuildMakesOneSetPerBoneCombination)
{
    vekSkinBlock block;
    for (const char* name : {"A", "B", "C"})
        block.AddBoneName(name);
    const int32_t ab[] = {0, 1}, ba[] = {1, 0}, c[] = {2};
    const float half[] = {0.5f, 0.5f}, most[] = {0.3f, 0.7f}, one[] = {1.0f};
    // Block vertex 3 lists B before A; it must still land in the A, B set, with refs 1, 0 in the
    // order it gave them.
    block.AddVertex(2, ab, half);
    block.AddVertex(2, ab, most);
    block.AddVertex(1, c, one);
    block.AddVertex(2, ba, most);
    // Block vertex i becomes mesh vertex map[i], so the A, B set holds 7, 6 and 4 and the C set
    // holds 5.
    const int32_t map[] = {7, 6, 5, 4};

    // The skin starts without a mesh; Build is expected to set m_mesh from its last argument.
    vekSkin skin(nullptr);
    // With this flag set, every bone a set uses must get m_boneFlag 1, while the unused D stays 0.
    skin.m_markBoneFrames = 1;
    ASSERT_TRUE(skin.Build(block.BoneNames(), block.BoneNameCount(), block, map, 4, mesh));
    EXPECT_EQ(skin.m_mesh, mesh);
    ASSERT_EQ(skin.SetCount(), 2);
    EXPECT_EQ(BoneNames(skin.Set(0)), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(Values(skin.Set(0)->m_vertices), (std::vector<int32_t>{7, 6, 4}));
    EXPECT_EQ(Values(skin.Set(0)->m_boneRefs), (std::vector<int32_t>{0, 1, 0, 1, 1, 0}));
    EXPECT_EQ(BoneNames(skin.Set(1)), (std::vector<std::string>{"C"}));
    EXPECT_EQ(Values(skin.Set(1)->m_vertices), (std::vector<int32_t>{5}));
    EXPECT_EQ(skin.MaxInfluences(), 2);
    for (const char* name : {"A", "B", "C"})
        EXPECT_EQ(Bone(name)->m_boneFlag, 1) << name;
    EXPECT_EQ(Bone("D")->m_boneFlag, 0);
    EXPECT_TRUE(skin.UsesBone(Bone("C")));
    EXPECT_FALSE(skin.UsesBone(Bone("D")));
    EXPECT_TRUE(reporter.lines.empty());
}

TEST_F(SkinTest, BuildFormattedBlockMakesOnePaddedPalette)
{
    vekSkinBlock block;
    // A formatted block must give a single set whose palette is the full name list, with every
    // vertex padded to the block's largest influence count.
    block.m_formatted = 1;
    block.AddBoneName("A");
    block.AddBoneName("B");
    const int32_t b[] = {1}, ab[] = {0, 1};
    const float one[] = {1.0f}, half[] = {0.5f, 0.5f};
    block.AddVertex(1, b, one);
    block.AddVertex(2, ab, half);
    vekSkin skin(mesh);
    // No map is given, so block vertices keep their own numbers 0 and 1.
    ASSERT_TRUE(skin.Build(block.BoneNames(), block.BoneNameCount(), block, nullptr, 0, mesh));
    ASSERT_EQ(skin.SetCount(), 1);
    const vekBoneSet* set = skin.Set(0);
    EXPECT_EQ(BoneNames(set), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(set->m_influences, 2);
    EXPECT_EQ(Values(set->m_vertices), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(Values(set->m_boneRefs), (std::vector<int32_t>{1, -1, 0, 1}));
    EXPECT_EQ(Values(set->m_weights), (std::vector<float>{1.0f, 0.0f, 0.5f, 0.5f}));
    EXPECT_EQ(set->m_triangleCount, 2);
    // m_markBoneFrames is not set here, so bone frames stay unmarked.
    EXPECT_EQ(Bone("A")->m_boneFlag, 0);
}

TEST_F(SkinTest, BuildRefusesReferencesOutsideTheBlockTheNamesOrTheMesh)
{
    struct Case
    {
        const char* what;
        bool formatted;
        std::vector<const char*> names;
        std::vector<int32_t> bones; // one vertex with these influences, weight 1 / count each
        std::vector<int32_t> map;   // empty: no map
        bool detached;              // the mesh hangs on no frame
        int cutIndices;             // bone indices removed from the end of the block
        int line;                   // 0: a line of the index checks
    };
    const Case cases[] = {
        {"name not in the skeleton", false, {"A", "Nope"}, {1}, {}, false, 0, 626},
        {"bone index past the names", false, {"A"}, {5}, {}, false, 0, 626},
        {"negative bone index", false, {"A"}, {-7}, {}, false, 0, 626},
        {"mesh without frame", false, {"A"}, {0}, {}, true, 0, 606},
        {"vertex past the mesh", false, {"A"}, {0}, {8}, false, 0, 0},
        {"negative vertex", false, {"A"}, {0}, {-1}, false, 0, 0},
        {"block longer than its map", false, {"A"}, {0}, {0, 1}, false, 0, 0},
        {"influences past the block's data", false, {"A"}, {0, 0}, {}, false, 1, 0},
        {"formatted name not in the skeleton", true, {"A", "Nope"}, {0}, {}, false, 0, 681},
        {"formatted mesh without frame", true, {"A"}, {0}, {}, true, 0, 667},
        {"formatted bone index past the palette", true, {"A"}, {3}, {}, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reporter.lines.clear();
        vekSkinBlock block;
        block.m_formatted = c.formatted ? 1 : 0;
        for (const char* n : c.names)
            block.AddBoneName(n);
        // The single vertex gets an equal weight of 1 / count for each listed bone.
        std::vector<float> weights(c.bones.size(), 1.0f / static_cast<float>(c.bones.size()));
        block.AddVertex(static_cast<int32_t>(c.bones.size()), c.bones.data(), weights.data());
        // Lowering m_count leaves the vertex claiming more influences than the block's bone-index
        // data holds.
        block.m_boneIndices.m_count -= c.cutIndices;
        // A block whose map names fewer vertices than it holds.
        if (c.map.size() == 2)
            block.AddVertex(static_cast<int32_t>(c.bones.size()), c.bones.data(), weights.data());
        // The block holds two vertices but the map names only the first, so the second has no mesh
        // vertex.
        const std::vector<int32_t> map = c.map.size() == 2 ? std::vector<int32_t>{0} : c.map;
        mesh->frame = c.detached ? nullptr : body;

        vekSkin skin(mesh);
        EXPECT_FALSE(skin.Build(block.BoneNames(), block.BoneNameCount(), block, map.empty() ? nullptr : map.data(),
                                static_cast<int32_t>(map.size()), mesh));
        EXPECT_TRUE(reporter.Has(std::string(kMissingBone) + "<vekskinning,"));
        // A zero number only checks the common prefix of the message.
        if (c.line) {
            EXPECT_TRUE(Reported(c.line));
        }
        // Only in the short-map case may a vertex survive (the first one); otherwise the failed
        // vertex must not be left in any set.
        for (int32_t s = 0; s < skin.SetCount(); ++s)
            EXPECT_EQ(skin.Set(s)->VertexCount(), c.map.size() == 2 ? 1 : 0) << "the failed vertex was kept";
    }
    // Restores the mesh's frame so later steps see the fixture's skeleton.
    mesh->frame = body;
}

TEST_F(SkinTest, AttachWithoutMeshIsReported)
{
    vekSkin skin(nullptr);
    const char* names[] = {"A"};
    const int32_t bones[] = {0};
    const float weights[] = {1.0f};
    // Without a mesh, AttachVertices must report, return false and create no set.
    EXPECT_FALSE(skin.AttachVertices(0, names, 1, bones, weights, 1, true));
    EXPECT_TRUE(Reported(600));
    EXPECT_EQ(skin.SetCount(), 0);
}

// ---- Vertex order -------------------------------------------------------------------------

TEST_F(SkinTest, RenumberVerticesPutsSetVerticesFirst)
{
    mesh->vertices->Release(true);
    // Six position-only vertices replace the fixture's eight; the expected x values below are the
    // old vertex numbers.
    mesh->MakeVertices(VEK_VF_POSITION, 6);
    mesh->indices->SetIndices(9, std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 5, 2, 0}.data());
    // Body's bone-index table must be renumbered together with the sets and the index buffer.
    body->m_boneIndices = std::make_unique<vekBoneIndexTable>(vekBoneIndexTable{{5}, {2, 3}});
    vekSkin skin(mesh);
    skin.m_sets.Add(MakeSet({"A"}, 1, {5}, {0}, {1.0f}));
    skin.m_sets.Add(MakeSet({"B"}, 1, {2, 5}, {0, 0}, {1.0f, 1.0f}));

    ASSERT_TRUE(skin.RenumberVertices());
    // Old to new: 5 > 0, 2 > 1, then 0, 1, 3, 4 > 2, 3, 4, 5.
    EXPECT_EQ(Values(skin.Set(0)->m_vertices), (std::vector<int32_t>{0}));
    EXPECT_EQ(Values(skin.Set(1)->m_vertices), (std::vector<int32_t>{1, 0}));
    std::vector<float> order;
    for (int32_t i = 0; i < 6; ++i)
        order.push_back(ReadVec(mesh->vertices->ElementAt(i, VEK_VE_POSITION)).x);
    EXPECT_EQ(order, (std::vector<float>{5, 2, 0, 1, 3, 4}));
    // Each old index is mapped: {0, 1, 2, 3, 4, 5, 5, 2, 0} becomes {2, 3, 1, 4, 5, 0, 0, 1, 2}.
    EXPECT_EQ(std::vector<uint32_t>(mesh->indices->m_indices, mesh->indices->m_indices + 9),
              (std::vector<uint32_t>{2, 3, 1, 4, 5, 0, 0, 1, 2}));
    EXPECT_EQ(*body->m_boneIndices, (vekBoneIndexTable{{0}, {1, 4}}));
    // The frame's and the mesh's change counters must each go up by exactly one.
    EXPECT_EQ(body->m_meshesChanged, 1);
    EXPECT_EQ(mesh->skinChanges, 1);
}

// ---- Deformation --------------------------------------------------------------------------

// Bone B bends 90 degrees about z around the joint at (1, 0, 0); A stays; Body is raised by 5 in z.
TEST_F(SkinTest, DeformBendsVerticesWithTheirBone)
{
    vekFrame* a = Bone("A");
    vekFrame* b = Bone("B");
    // The bind matrix moves the joint at (1, 0, 0) to the origin, and the local matrix turns 90
    // degrees about z and moves back by 1 in x. So (2, 0, 0) goes to (1, 0, 0), then (0, 1, 0),
    // then (1, 1, 0).
    vekMatrixTranslation(&b->m_bind, -1.0f, 0.0f, 0.0f);
    b->m_local = vekMatrix();
    b->m_local.m[0] = 0.0f;
    b->m_local.m[1] = 1.0f;
    b->m_local.m[4] = -1.0f;
    b->m_local.m[5] = 0.0f;
    b->m_local.m[12] = 1.0f;
    vekMatrixTranslation(&body->m_local, 0.0f, 0.0f, 5.0f);
    root->Update(nullptr);
    (void)a;

    struct Vertex
    {
        vekVec3 position, normal;
    };
    const Vertex source[] = {
        {{0, 0, 0}, {0, 0, 1}}, {{1, 0, 0}, {0, 0, 1}}, {{2, 0, 0}, {1, 0, 0}}, {{2, 0, 0}, {0, 0, 1}},
        {{2, 0, 0}, {0, 0, 1}}, {{3, 0, 0}, {1, 0, 0}}, {{4, 4, 4}, {0, 0, 1}},
    };
    Vertex out[7];
    for (Vertex& v : out)
        v = {{9, 9, 9}, {9, 9, 9}};

    vekSkin skin(mesh);
    // Vertex 0 on A, 1 half and half, 2 on B, 3 half and half, 4 weighs 0.8 in all, 5 weighs nothing.
    skin.m_sets.Add(MakeSet({"A", "B"}, 2, {0, 1, 2, 3, 4, 5}, {0, -1, 0, 1, 1, -1, 0, 1, 0, 1, 0, 1},
                            {1.0f, 0.0f, 0.5f, 0.5f, 1.0f, 0.0f, 0.5f, 0.5f, 0.5f, 0.3f, 0.0f, 0.0f}));
    // Vertex 4 weighs 0.5 on A and 0.3 on B: 0.5 * (2, 0, 0) + 0.3 * (1, 1, 0) = (1.3, 0.3, 0),
    // and dividing by the sum 0.8 gives (1.625, 0.375, 0). Its normal is not divided and comes out
    // as (0, 0, 0.8). Vertex 5 weighs nothing and only gets Body's raise of 5 in z, while vertex 6
    // is in no set and keeps its 9s.
    ASSERT_TRUE(skin.Deform(reinterpret_cast<const uint8_t*>(source), sizeof(Vertex), reinterpret_cast<uint8_t*>(out),
                            sizeof(Vertex), 7, true, false));

    struct Expected
    {
        vekVec3 position, normal;
    };
    const Expected expected[] = {
        {{0, 0, 0}, {0, 0, 1}},
        {{1, 0, 0}, {0, 0, 1}},
        {{1, 1, 0}, {0, 1, 0}},
        {{1.5f, 0.5f, 0}, {0, 0, 1}},
        {{1.625f, 0.375f, 0}, {0, 0, 0.8f}},
        {{3, 0, 5}, {1, 0, 0}},
        {{9, 9, 9}, {9, 9, 9}},
    };
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        ExpectVec(out[i].position, expected[i].position.x, expected[i].position.y, expected[i].position.z);
        ExpectVec(out[i].normal, expected[i].normal.x, expected[i].normal.y, expected[i].normal.z);
    }

    // Applied inversely, the bent vertex goes back to its rest place.
    Vertex back[7] = {};
    // The same skin with the last argument true takes bent vertex 2 back from (1, 1, 0) to (2, 0,
    // 0), and its normal from (0, 1, 0) to (1, 0, 0).
    ASSERT_TRUE(skin.Deform(reinterpret_cast<const uint8_t*>(out), sizeof(Vertex), reinterpret_cast<uint8_t*>(back),
                            sizeof(Vertex), 7, true, true));
    ExpectVec(back[2].position, 2, 0, 0);
    ExpectVec(back[2].normal, 1, 0, 0);

    // Vertices past the given count are not touched.
    Vertex few[2];
    for (Vertex& v : few)
        v = {{9, 9, 9}, {9, 9, 9}};
    // With the sixth argument false, positions are still written but normals are not, so
    // few[1].normal keeps its 9s.
    ASSERT_TRUE(skin.Deform(reinterpret_cast<const uint8_t*>(source), sizeof(Vertex), reinterpret_cast<uint8_t*>(few),
                            sizeof(Vertex), 2, false, false));
    ExpectVec(few[1].position, 1, 0, 0);
    ExpectVec(few[1].normal, 9, 9, 9);
}

// ---- Copies -------------------------------------------------------------------------------

TEST_F(SkinTest, CloneFollowsTheMeshIntoACopiedSkeleton)
{
    vekSkin skin(mesh);
    skin.m_markBoneFrames = 1;
    skin.m_sets.Add(MakeSet({"A", "B"}, 2, {0, 1}, {0, 1, 1, 0}, {0.6f, 0.4f, 0.7f, 0.3f}));
    skin.Set(0)->m_triangleCount = 4;

    // Copies the whole skeleton, so the copy's frames have the same names as the originals.
    vekFrame* copyRoot = root->Clone(nullptr, 0, false, true);
    auto* other = new fake::SkinnedMesh;
    other->frame = copyRoot->FindByName("Body");
    other->MakeVertices(VEK_VF_POSITION, 8);

    // Cloning onto other must resolve each bone by name inside other's skeleton; the original skin
    // keeps pointing at the original frames.
    vekSkin* copy = skin.Clone(other);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_mesh, other);
    EXPECT_EQ(copy->m_markBoneFrames, 1);
    ASSERT_EQ(copy->SetCount(), 1);
    EXPECT_EQ(copy->Set(0)->m_bones[0], copyRoot->FindByName("A"));
    EXPECT_EQ(copy->Set(0)->m_bones[1], copyRoot->FindByName("B"));
    EXPECT_FALSE(copy->UsesBone(Bone("A")));
    EXPECT_EQ(Values(copy->Set(0)->m_weights), Values(skin.Set(0)->m_weights));
    EXPECT_EQ(copy->Set(0)->m_triangleCount, 4);
    EXPECT_EQ(skin.Set(0)->m_bones[0], Bone("A"));

    // After BindFrames with a null first argument the copy's bone slots must be null and it must
    // use no frame at all.
    copy->BindFrames(nullptr, other);
    EXPECT_EQ(copy->Set(0)->m_bones[0], nullptr);
    EXPECT_FALSE(copy->UsesBone(copyRoot->FindByName("A")));
    delete copy;

    // A mesh of another vertex count takes no copy.
    other->vertices->Resize(7);
    // Clone must refuse a mesh whose vertex count (7) differs from the skin's mesh (8).
    EXPECT_EQ(skin.Clone(other), nullptr);

    other->Release(true);
    EXPECT_EQ(copyRoot->Release(true), 0);
}

// ---- Bone sets ------------------------------------------------------------------------------

// AddVertex against a linear scan of m_vertices, through adds, repeats, entries appended
// directly (as merges do) and entries rewritten in place (as renumbering does).
TEST(BoneSetTest, AddVertexSkipsExactlyTheVerticesAlreadyInTheSet)
{
    vekBoneSet set;
    set.m_influences = 1;
    std::vector<int32_t> model;
    // Each add gives vertex v a weight equal to v, and the model lists v only if it was not
    // already there, so the weights show which calls were really stored.
    auto add = [&](int32_t v) {
        const int32_t ref = 0;
        const float weight = static_cast<float>(v);
        set.AddVertex(v, &ref, &weight, 1);
        bool present = false;
        for (int32_t m : model)
            present = present || m == v;
        if (!present)
            model.push_back(v);
    };
    for (int32_t v : {5, 3, 5, -1, 3, 7, -1, 0})
        add(v);
    EXPECT_EQ(Values(set.m_vertices), model);
    // Of 5, 3, 5, -1, 3, 7, -1, 0 only the first occurrences are kept: 5, 3, -1, 7, 0.
    EXPECT_EQ(Values(set.m_weights), (std::vector<float>{5, 3, -1, 7, 0}));

    // Appended behind the set's back, then added again: still found.
    set.m_vertices.Add(42);
    model.push_back(42);
    add(42);
    add(43);
    EXPECT_EQ(Values(set.m_vertices), model);

    // Rewritten in place: the old numbers are free, the new ones taken.
    for (int32_t i = 0; i < set.m_vertices.Count(); ++i)
        set.m_vertices[i] += 100;
    for (int32_t& m : model)
        m += 100;
    // After every entry is raised by 100, VerticesRewritten must make 5 and 43 new again, while
    // 105, 143 and 99 already exist.
    set.VerticesRewritten();
    for (int32_t v : {5, 105, 143, 43, 99})
        add(v);
    EXPECT_EQ(Values(set.m_vertices), model);

    // Cut short and refilled: the lookup forgets what went.
    set.m_vertices.m_count = 2;
    model.resize(2);
    for (int32_t v : {105, 107, 103, 107})
        add(v);
    EXPECT_EQ(Values(set.m_vertices), model);
}

} // namespace
