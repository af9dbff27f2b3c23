/*
 * Exercises the mesh code against an engine that has no device: welding, appending, reference
 * counting of parts, effect-description paths, tangent frames, frame mesh groups, cloning and
 * skins. The helpers build vertex arrays from position, normal and texture records. They also
 * build index buffers and meshes, and they read positions and indices back for comparison. The
 * fixture installs a fake reporter, turns on processor skinning and records the mesh registry
 * count. Teardown can then check that every test released each mesh it made and that nothing was
 * reported. Tests create meshes with NewMesh or vekNewMesh and end them with Release(true).
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "code/fake_direct3d.h"
#include "ivek.h"
#include "ivekmater.h"
#include "ivekvertx2.h"
#include "vekframe.h"
#include "vekindex.h"
#include "vekmesh.h"
#include "vekregistry.h"
#include "vekskinning.h"

namespace {

// Position, normal and one texture set. This matches the Vertex record below, so each vertex takes
// 8 floats (32 bytes).
constexpr uint32_t kPNT = VEK_VF_POSITION | VEK_VF_NORMAL | VEK_VF_TEXTURE1;

// Input record only. NewVertices copies each part on its own, so a format without an element just
// leaves that part out.
struct Vertex
{
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};

// memcpy reads the element bytes without assuming the buffer is aligned for vekVec3.
vekVec3 Read(const uint8_t* p)
{
    vekVec3 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Kept void because a fatal gtest assertion can only return from a void function. A null element
// pointer ends this helper, and the calling test goes on.
void Write(uint8_t* p, const void* data, size_t n)
{
    ASSERT_NE(p, nullptr);
    std::memcpy(p, data, n);
}

// Sizes the array from the records and then fills only the elements the format has. ElementAt
// gives null for an absent element, so a position-and-colour format skips normals and texture
// coordinates.
ivekVertexBuffer2* NewVertices(uint32_t format, const std::vector<Vertex>& vertices)
{
    auto* a = new ivekVertexBuffer2;
    a->Create(format, static_cast<int32_t>(vertices.size()));
    // Loops over the count the array reports, which Create set from vertices.size().
    for (int32_t i = 0; i < a->m_count; ++i) {
        const Vertex& s = vertices[static_cast<size_t>(i)];
        if (uint8_t* p = a->ElementAt(i, VEK_VE_POSITION))
            std::memcpy(p, &s.x, 12);
        if (uint8_t* p = a->ElementAt(i, VEK_VE_NORMAL))
            std::memcpy(p, &s.nx, 12);
        if (uint8_t* p = a->ElementAt(i, VEK_VE_TEXTURE0))
            std::memcpy(p, &s.u, 8);
    }
    return a;
}

ivekIndexBuffer* NewIndices(const std::vector<uint32_t>& values)
{
    auto* b = new ivekIndexBuffer;
    b->SetIndices(static_cast<int32_t>(values.size()), values.data());
    return b;
}

// An empty index list leaves the mesh unindexed, so Indices() returns an empty vector for it.
ivekMesh* NewMesh(uint32_t format, const std::vector<Vertex>& vertices, const std::vector<uint32_t>& indices)
{
    ivekMesh* m = vekNewMesh();
    m->SetVertexBuffer(NewVertices(format, vertices));
    if (!indices.empty())
        m->SetIndexBuffer(NewIndices(indices));
    return m;
}

// Copies m_count 32-bit indices. A mesh without an index buffer gives an empty vector.
std::vector<uint32_t> Indices(const vekMesh* m)
{
    const vekIndexBuffer* b = m->m_indexBuffer;
    return b ? std::vector<uint32_t>(b->m_indices, b->m_indices + b->m_count) : std::vector<uint32_t>();
}

// Flattens to x, y, z per vertex, so two vertices give six floats in order.
std::vector<float> Positions(const vekMesh* m)
{
    std::vector<float> out;
    for (int32_t i = 0; i < m->m_vertexBuffer->m_count; ++i) {
        const vekVec3 p = Read(m->m_vertexBuffer->ElementAt(i, VEK_VE_POSITION));
        out.insert(out.end(), {p.x, p.y, p.z});
    }
    return out;
}

// An engine without a device, so that meshes copy its options and register for restores.
class MeshTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fresh engine per test, so folder and option changes do not leak between tests.
        engine_ = std::make_unique<ivekEngine>();
        g_vekReporter = &reporter_;
        // With processor skinning on, SkinsFollowTheMesh expects the blend-weight element to be
        // dropped from a skinned mesh's format.
        engine_->m_options.cpuSkinning = 1;
        // Baseline for the leak check in TearDown, since other tests may leave registered meshes.
        meshes_ = g_meshRegistry.Count();
    }
    void TearDown() override
    {
        // The engine goes first, so anything it still holds is released before the registry is
        // counted.
        engine_.reset();
        g_vekReporter = nullptr;
        EXPECT_EQ(g_meshRegistry.Count(), meshes_) << "meshes left alive";
        // gtest only evaluates the streamed message when the check fails, so front() is never
        // called on an empty list.
        EXPECT_TRUE(reporter_.lines.empty()) << reporter_.lines.front();
    }

    fake::Reporter reporter_;
    std::unique_ptr<ivekEngine> engine_;
    int meshes_ = 0;
};

TEST_F(MeshTest, WeldMergesEqualVerticesOnly)
{
    struct Case
    {
        const char* what;
        std::vector<Vertex> vertices;
        std::vector<uint32_t> indices;
        std::vector<float> positions;
        std::vector<uint32_t> welded;
        // Welding keeps one vertex per equal position and texture pair and averages the normals of
        // the merged vertices.
        std::vector<float> normalsY; // y of each kept normal
    } cases[] = {
        {"two triangles on six vertices",
         {{0, 0, 0, 0, 1, 0, 0, 0},
          {1, 0, 0, 0, 1, 0, 1, 0},
          {0, 1, 0, 0, 1, 0, 0, 1},
          {1, 0, 0, 0, 0, 0, 1, 0},
          {1, 1, 0, 0, 1, 0, 1, 1},
          {0, 1, 0, 0, 0, 0, 0, 1}},
         {0, 1, 2, 3, 4, 5},
         {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0},
         {0, 1, 2, 1, 3, 2},
         {1.0f, 0.5f, 0.5f, 1.0f}},
        {"equal positions, other texture coordinates",
         {{0, 0, 0, 0, 1, 0, 0, 0}, {0, 0, 0, 0, 1, 0, 0.5f, 0}, {1, 0, 0, 0, 1, 0, 1, 0}},
         {0, 1, 2},
         {0, 0, 0, 0, 0, 0, 1, 0, 0},
         {0, 1, 2},
         {1.0f, 1.0f, 1.0f}},
        {"three at one place",
         {{2, 2, 2, 0, 1, 0, 0, 0}, {2, 2, 2, 0, 0, 0, 0, 0}, {3, 2, 2, 0, 1, 0, 0, 0}, {2, 2, 2, 0, 0, 0, 0, 0}},
         {0, 1, 2, 2, 3, 0},
         {2, 2, 2, 3, 2, 2},
         {0, 0, 1, 1, 0, 0},
         {1.0f / 3.0f, 1.0f}},
    };
    // Case one: vertices 1 and 3 share position (1,0,0) and texture (1,0), with normal y 1 and 0.
    // They merge into vertex 1 with y 0.5, and 2 and 5 merge in the same way. Four vertices remain
    // and the indices become 0,1,2,1,3,2. Case three: three vertices at (2,2,2) with normal y 1, 0
    // and 0 average to 1/3.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ivekMesh* m = NewMesh(kPNT, c.vertices, c.indices);
        ASSERT_TRUE(m->WeldVertices());
        EXPECT_EQ(Positions(m), c.positions);
        EXPECT_EQ(Indices(m), c.welded);
        ASSERT_EQ(m->m_vertexBuffer->m_count, static_cast<int32_t>(c.normalsY.size()));
        for (size_t i = 0; i < c.normalsY.size(); ++i)
            EXPECT_FLOAT_EQ(Read(m->m_vertexBuffer->NormalAt(static_cast<int32_t>(i))).y, c.normalsY[i]);
        // Release(true) on a mesh with a single reference destroys it, which the registry check in
        // TearDown relies on.
        m->Release(true);
    }

    // Authored vertices follow their merged vertices.
    ivekMesh* m = NewMesh(kPNT, cases[0].vertices, cases[0].indices);
    // Each bone table entry lists the buffer vertices of one authored vertex: entry 0 holds {1, 3}
    // and entry 1 holds {5}.
    vekBoneTable* table = new vekBoneTable;
    table->AddEntry()->Add(1);
    table->Entry(0)->Add(3);
    table->AddEntry()->Add(5);
    m->m_vertexBuffer->m_boneTable = table;
    // Vertex 3 merges into vertex 1 and vertex 5 into vertex 2. Entry 0 therefore shrinks to {1}
    // without a duplicate, and entry 1 becomes {2}.
    ASSERT_TRUE(m->WeldVertices());
    EXPECT_EQ(table->Entry(0)->Count(), 1);
    EXPECT_EQ((*table->Entry(0))[0], 1);
    EXPECT_EQ((*table->Entry(1))[0], 2);
    m->Release(true);
}

TEST_F(MeshTest, AppendRenumbersTheOtherMesh)
{
    // The ten vertices lie along y = 0 with normal (0,1,0). The four lie along y = 5 with normal
    // (0,0,1), so appended vertices can be told apart by y and by normal z.
    std::vector<Vertex> ten(10), four(4);
    for (int i = 0; i < 10; ++i)
        ten[static_cast<size_t>(i)] = {static_cast<float>(i), 0, 0, 0, 1, 0, 0, 0};
    for (int i = 0; i < 4; ++i)
        four[static_cast<size_t>(i)] = {static_cast<float>(i), 5, 0, 0, 0, 1, 0.5f, 0.5f};
    struct Case
    {
        const char* what;
        bool ownVertices, ownIndices;
        uint32_t otherFormat;
        int32_t vertices;
        std::vector<uint32_t> indices;
    } cases[] = {
        {"both indexed", true, true, kPNT, 14, {0, 1, 2, 2, 1, 3, 10, 11, 12, 12, 11, 13}},
        {"other format", true, true, VEK_VF_POSITION | VEK_VF_COLOR, 14, {0, 1, 2, 2, 1, 3, 10, 11, 12, 12, 11, 13}},
        {"no indices here", true, false, kPNT, 14, {10, 11, 12, 12, 11, 13}},
        {"empty mesh", false, false, kPNT, 4, {0, 1, 2, 2, 1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ivekMesh* m = vekNewMesh();
        if (c.ownVertices)
            m->SetVertexBuffer(NewVertices(kPNT, ten));
        if (c.ownIndices)
            m->SetIndexBuffer(NewIndices({0, 1, 2, 2, 1, 3}));
        ivekMesh* other = NewMesh(c.otherFormat, four, {0, 1, 2, 2, 1, 3});
        ASSERT_TRUE(m->AppendMesh(other));
        EXPECT_EQ(m->m_vertexBuffer->m_count, c.vertices);
        EXPECT_EQ(Indices(m), c.indices);
        EXPECT_NE(m->m_vertexBuffer, other->m_vertexBuffer);
        const int32_t last = c.vertices - 1;
        EXPECT_FLOAT_EQ(Read(m->m_vertexBuffer->ElementAt(last, VEK_VE_POSITION)).y, 5.0f);
        EXPECT_FLOAT_EQ(Read(m->m_vertexBuffer->NormalAt(last)).z, c.otherFormat == kPNT ? 1.0f : 0.0f);
        // The receiving mesh's format wins in every case. The empty mesh ends up with kPNT because
        // that is the other's format.
        EXPECT_EQ(m->m_vertexBuffer->m_format, kPNT);
        other->Release(true);
        m->Release(true);
    }

    ivekMesh* m = vekNewMesh();
    ivekMesh* empty = vekNewMesh();
    // Appending a mesh without vertices, or a null mesh, fails.
    EXPECT_FALSE(m->AppendMesh(empty));
    EXPECT_FALSE(m->AppendMesh(nullptr));
    empty->Release(true);
    m->Release(true);
}

TEST_F(MeshTest, PartsFollowTheMeshCount)
{
    ivekMesh* m = vekNewMesh();
    // Setting a part adds as many references to it as the mesh holds, and the mesh's AddRef and
    // Release pass through to its parts.
    m->AddRef(2); // count 3
    auto* a = new ivekVertexBuffer2;
    a->AddRef(1); // the test keeps one
    m->m_dirty = 0;
    m->SetVertexBuffer(a);
    // One reference from the test plus three from the mesh.
    EXPECT_EQ(a->m_refCount, 4);
    EXPECT_TRUE(m->m_dirty);
    m->SetVertexBuffer(a); // the same array: nothing changes
    EXPECT_EQ(a->m_refCount, 4);

    auto* b = new ivekIndexBuffer;
    m->SetIndexBuffer(b);
    auto* mat = new ivekMaterial;
    mat->AddRef(1);
    m->SetMaterial(mat, false);
    EXPECT_EQ(mat->m_refCount, 4);
    m->AddRef(1);
    // The index buffer went from 3 to 4 with the mesh's AddRef. It drops back with the Release
    // below.
    EXPECT_EQ(b->m_refCount, 4);
    EXPECT_EQ(m->Release(true), 3);
    EXPECT_EQ(b->m_refCount, 3);
    EXPECT_EQ(mat->m_refCount, 4);

    auto* replacement = new ivekVertexBuffer2;
    m->SetVertexBuffer(replacement);
    // Replacing the array hands back all three of the mesh's references to the old one, and the
    // new one receives three.
    EXPECT_EQ(a->m_refCount, 1); // released three times
    EXPECT_EQ(replacement->m_refCount, 3);
    a->Release(true);

    // The mesh reaches zero on the third release and releases its parts as it goes. The material
    // keeps only the test's own reference.
    for (int i = 0; i < 3; ++i)
        m->Release(true); // the last one takes the mesh and every part with it
    EXPECT_EQ(mat->m_refCount, 1);
    mat->Release(true);
}

TEST_F(MeshTest, EffectDescriptionsStayInTheArtFolders)
{
    // Relative names resolve under the model folder first, then the texture folder.
    engine_->SetModelFolder("art/vek", false);
    engine_->SetTextureFolder("art/textures", false);
    using Paths = std::vector<std::string>;
    struct Case
    {
        const char* name;
        Paths paths;
    } cases[] = {
        {"shiny.fxd", {"art/vek/shiny.fxd", "art/textures/shiny.fxd"}},
        {"fx/shiny.fxd", {"art/vek/fx/shiny.fxd", "art/textures/fx/shiny.fxd"}},
        {"../secret.fxd", {}},
        {"fx/../../secret.fxd", {}},
        {"a/..\\..\\b", {}},
        {"/etc/passwd", {}},
        {"\\server\\x", {}},
        {"c:\\x.fxd", {}},
        {"", {}},
        {nullptr, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vekEffectDescriptionPaths(c.name), c.paths) << (c.name ? c.name : "(null)");
    // The inverse strips whichever art folder prefixes the path. A path under neither folder comes
    // back unchanged.
    EXPECT_EQ(vekEffectNameOfPath("art/textures/fx/shiny.fxd"), "fx/shiny.fxd");
    EXPECT_EQ(vekEffectNameOfPath("art/vek/shiny.fxd"), "shiny.fxd");
    EXPECT_EQ(vekEffectNameOfPath("elsewhere/shiny.fxd"), "elsewhere/shiny.fxd");

    engine_->SetModelFolder(nullptr, false);
    // Without a model folder only the texture folder is tried. Without an engine nothing resolves.
    EXPECT_EQ(vekEffectDescriptionPaths("shiny.fxd"), Paths{"art/textures/shiny.fxd"});
    engine_.reset();
    EXPECT_EQ(vekEffectDescriptionPaths("shiny.fxd"), Paths{});
}

TEST_F(MeshTest, TangentFramesStayFinite)
{
    // The format carries tangent and binormal elements for ComputeTangentFrames to fill.
    constexpr uint32_t kFormat = kPNT | VEK_VF_TANGENT | VEK_VF_BINORMAL;
    struct Case
    {
        const char* what;
        std::vector<Vertex> vertices;
        std::vector<uint32_t> indices;
        std::vector<vekVec3> tangents, binormals;
    } cases[] = {
        {"one mapped triangle",
         {{0, 0, 0, 0, 0, 1, 0, 0}, {2, 0, 0, 0, 0, 1, 1, 0}, {0, 3, 0, 0, 0, 1, 0, 1}},
         {0, 1, 2},
         {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}},
         {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}}},
        {"no texture-coordinate area",
         {{0, 0, 0, 0, 0, 1, 0.5f, 0.5f}, {1, 0, 0, 0, 0, 1, 0.5f, 0.5f}, {0, 1, 0, 0, 0, 1, 0.5f, 0.5f}},
         {0, 1, 2},
         {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
         {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
        {"a degenerate neighbour and an index out of range",
         {{0, 0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 0, 1, 1, 0}, {0, 1, 0, 0, 0, 1, 0, 1}, {5, 5, 0, 0, 0, 1, 0, 0}},
         {0, 1, 2, 0, 3, 3, 2, 1, 99},
         {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 0, 0}},
         {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ivekMesh* m = NewMesh(kFormat, c.vertices, c.indices);
        vekVertexArray* a = m->m_vertexBuffer;
        for (int32_t i = 0; i < a->m_count; ++i) {
            // Junk written first shows that every tangent is overwritten, including ones that no
            // valid triangle touches.
            const vekVec3 junk(7, 7, 7);
            Write(a->ElementAt(i, VEK_VE_TANGENT), &junk, sizeof junk);
        }
        ASSERT_TRUE(m->ComputeTangentFrames());
        for (size_t i = 0; i < c.tangents.size(); ++i) {
            const vekVec3 t = Read(a->ElementAt(static_cast<int32_t>(i), VEK_VE_TANGENT));
            const vekVec3 b = Read(a->ElementAt(static_cast<int32_t>(i), VEK_VE_BINORMAL));
            EXPECT_FLOAT_EQ(t.x, c.tangents[i].x) << i;
            EXPECT_FLOAT_EQ(t.y, c.tangents[i].y) << i;
            EXPECT_FLOAT_EQ(t.z, c.tangents[i].z) << i;
            EXPECT_FLOAT_EQ(b.x, c.binormals[i].x) << i;
            EXPECT_FLOAT_EQ(b.y, c.binormals[i].y) << i;
            EXPECT_FLOAT_EQ(b.z, c.binormals[i].z) << i;
        }
        m->Release(true);
    }

    // Nothing to do without texture coordinates or tangent elements; no positions fails.
    ivekMesh* plain = NewMesh(VEK_VF_POSITION | VEK_VF_NORMAL, {{0, 0, 0, 0, 0, 1, 0, 0}}, {0, 0, 0});
    EXPECT_TRUE(plain->ComputeTangentFrames());
    plain->Release(true);
    ivekMesh* flat = NewMesh(VEK_VF_TANGENT | VEK_VF_TEXTURE1, {{0, 0, 0, 0, 0, 1, 0, 0}}, {0, 0, 0});
    // A mesh with tangent and texture elements but no positions makes ComputeTangentFrames fail.
    EXPECT_FALSE(flat->ComputeTangentFrames());
    flat->Release(true);
}

TEST_F(MeshTest, FramesHoldMeshGroups)
{
    // The registry counts mesh groups as well as meshes, so the frame's group must be gone by the
    // end too.
    const int32_t groups0 = g_meshRegistry.Count();
    vekFrame* frame = vekNewFrameArray(1);
    ivekMesh* a = NewMesh(kPNT, {{0, 0, 0, 0, 0, 1, 0, 0}}, {});
    ivekMesh* b = NewMesh(kPNT, {{1, 0, 0, 0, 0, 1, 0, 0}}, {});
    vekVertexArray* shared = a->m_vertexBuffer;
    ASSERT_TRUE(frame->AddMesh(a));
    ASSERT_TRUE(frame->AddMesh(b));
    // Adding meshes gives the frame a vekMeshGroup as its current list. Each mesh then points back
    // to that group and to the frame.
    auto* group = dynamic_cast<vekMeshGroup*>(frame->m_currentMeshList);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(a->Group(), group);
    EXPECT_EQ(a->m_frame, frame);
    EXPECT_EQ(frame->GetMesh(1), b);

    // The frame's references pass to its meshes and their arrays: 1 + 2 = 3 on mesh a and on its
    // array.
    frame->AddRef(2);
    EXPECT_EQ(a->m_refCount, 3);
    EXPECT_EQ(shared->m_refCount, 3);
    a->m_dirty = 0;
    // Changing the frame's flags marks its meshes dirty.
    frame->SetFlags(0x8);
    EXPECT_TRUE(a->m_dirty);

    // A clone shares the arrays and keeps its own meshes.
    vekFrame* copy = frame->Clone(nullptr, 0, false, true);
    vekMesh* copied = static_cast<vekMesh*>(copy->GetMesh(0));
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, a);
    EXPECT_EQ(copied->m_vertexBuffer, shared);
    EXPECT_EQ(copied->m_frame, copy);
    EXPECT_EQ(copy->Release(true), 0);

    // A mesh removed without destroying leaves the list; a mesh destroyed on its own leaves too.
    ASSERT_TRUE(frame->RemoveMesh(b, false));
    EXPECT_EQ(b->Group(), nullptr);
    for (int i = 0; i < 3; ++i)
        b->Release(true);
    EXPECT_EQ(frame->GetMesh(0), a);
    for (int i = 0; i < 2; ++i)
        EXPECT_GT(frame->Release(true), 0);
    EXPECT_EQ(a->m_refCount, 1);
    // The frame's last release also takes the group and mesh a, which has a single reference by
    // now.
    EXPECT_EQ(frame->Release(true), 0); // the list and its last mesh go with the frame
    EXPECT_EQ(g_meshRegistry.Count(), groups0);
}

TEST_F(MeshTest, GroupsDropFramesAtTheirLastReference)
{
    // A group made on its own, not by a frame, so its release and delete can be tested apart from
    // a frame's.
    auto* group = new vekMeshGroup;
    vekFrame* frame = vekNewFrameArray(1);
    group->SetFrame(frame, false);
    ivekMesh* kept = NewMesh(kPNT, {{0, 0, 0, 0, 0, 1, 0, 0}}, {});
    ivekMesh* gone = NewMesh(kPNT, {{0, 0, 0, 0, 0, 1, 0, 0}}, {});
    group->AddMesh(kept);
    group->AddMesh(gone);
    EXPECT_EQ(kept->m_frame, frame);
    // The extra reference keeps this mesh alive when the group gives up its own. The other mesh
    // has no other holder and is destroyed.
    kept->AddRef(1); // someone else holds it too
    kept->m_dirty = 0;
    // Release(false) at the last reference detaches the group's frame from its remaining meshes
    // and marks them dirty, but leaves the group object to the test.
    EXPECT_EQ(group->Release(false), 0);
    EXPECT_EQ(group->MeshCount(), 1);
    EXPECT_EQ(kept->m_frame, nullptr);
    EXPECT_TRUE(kept->m_dirty);
    // Deleting the group removes its link to the mesh, so the mesh's final release returns 0 on
    // its own.
    delete group; // detaches what is left
    EXPECT_EQ(kept->Group(), nullptr);
    EXPECT_EQ(kept->Release(true), 0);
    frame->Release(true);
}

TEST_F(MeshTest, CopiesShareOrCopyParts)
{
    ivekMesh* m = NewMesh(kPNT, {{0, 0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 0, 1, 1, 0}}, {0, 1, 1});
    auto* mat = new ivekMaterial;
    m->SetMaterial(mat, false);
    m->m_sortKey = 3;
    m->m_weightCount = 2;
    struct Case
    {
        uint32_t flags;
        bool sameMaterial, sameArrays;
    } cases[] = {{0, true, true}, {VEK_MESH_CLONE_ARRAYS, true, false}, {VEK_MESH_CLONE_MATERIAL, false, true}};
    vekFrame* frame = vekNewFrameArray(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        vekMesh* copy = m->Clone(c.flags, frame);
        EXPECT_EQ(copy->m_frame, frame);
        EXPECT_EQ(copy->m_sortKey, 3);
        EXPECT_EQ(copy->m_weightCount, 2);
        EXPECT_EQ(copy->m_material == mat, c.sameMaterial);
        EXPECT_EQ(copy->m_vertexBuffer == m->m_vertexBuffer, c.sameArrays);
        EXPECT_EQ(copy->m_indexBuffer == m->m_indexBuffer, c.sameArrays);
        EXPECT_EQ(Positions(copy), Positions(m));
        EXPECT_EQ(Indices(copy), Indices(m));
        copy->Release(true);
    }
    // After the copies are released the original's material and array are back to one reference
    // each. Sharing clones release what they took.
    EXPECT_EQ(mat->m_refCount, 1);
    EXPECT_EQ(m->m_vertexBuffer->m_refCount, 1);
    frame->Release(true);

    // 2 * 32 covers two 32-byte kPNT vertices and 3 * 4 covers three 32-bit indices. Without a
    // device nothing is in video memory and the rebuild fails.
    EXPECT_EQ(m->SystemMemoryBytes(), 4 + 2 * 32 + 3 * 4);
    EXPECT_EQ(m->VideoMemoryBytes(), 0);
    EXPECT_TRUE(m->RebuildDeviceBuffers() == false); // no device
    m->Release(true);
}

TEST_F(MeshTest, SkinsFollowTheMesh)
{
    vekFrame* root = vekNewFrameArray(1);
    root->SetName("root");
    vekFrame* bone = vekNewFrameArray(1);
    bone->SetName("bone");
    root->AddChild(bone);
    constexpr uint32_t kSkinned = kPNT | VEK_VF_WEIGHT2 | VEK_VF_WEIGHTINDEX;
    ivekMesh* m = NewMesh(kSkinned, {{0, 0, 0, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 0, 1, 0, 0}}, {0, 1, 1});
    // The root frame takes the mesh and is its only holder. The root's final release at the end
    // destroys it.
    root->AddMesh(m);
    auto* set = new vekBoneSet;
    set->m_bones.Add(bone);
    // One influence per vertex: both vertices follow the bone with weight 1.
    set->m_influences = 1;
    for (int32_t v : {0, 1}) {
        set->m_vertices.Add(v);
        set->m_perVertex.Add(0);
        set->m_weights.Add(1.0f);
        set->m_boneRefs.Add(0);
    }
    vekBoneSet* sets[] = {set};
    m->SetSkin(new vekSkin(m, sets, 1), true);
    EXPECT_TRUE(m->SkinUses(bone));
    EXPECT_FALSE(m->SkinUses(root));
    // Processor skinning (set in SetUp) drops the weight element and keeps the weight indices.
    EXPECT_EQ(m->m_vertexBuffer->m_format, kPNT | VEK_VF_WEIGHTINDEX); // skinned on the processor
    // The two vertices are identical, yet the count stays 2 because welding leaves a skinned mesh
    // alone and still reports success.
    EXPECT_TRUE(m->WeldVertices());                                    // a skinned mesh is not welded
    EXPECT_EQ(m->m_vertexBuffer->m_count, 2);

    // Appending a skinned mesh moves its sets behind this mesh's vertices.
    ivekMesh* other = NewMesh(kPNT, {{2, 0, 0, 0, 0, 1, 0, 0}}, {0, 0, 0});
    auto* otherSet = new vekBoneSet;
    otherSet->m_bones.Add(bone);
    otherSet->m_influences = 1;
    otherSet->m_vertices.Add(0);
    otherSet->m_perVertex.Add(0);
    otherSet->m_weights.Add(1.0f);
    otherSet->m_boneRefs.Add(0);
    vekBoneSet* otherSets[] = {otherSet};
    other->SetSkin(new vekSkin(other, otherSets, 1), false);
    ASSERT_TRUE(m->AppendMesh(other));
    ASSERT_EQ(m->m_skin->SetCount(), 2);
    // The appended set's vertex 0 is shifted past m's two vertices to 2. The other mesh's own set
    // keeps 0.
    EXPECT_EQ(m->m_skin->Set(1)->m_vertices[0], 2);
    EXPECT_EQ(other->m_skin->Set(0)->m_vertices[0], 0);
    other->Release(true);

    vekMesh* copy = m->Clone(0, nullptr);
    ASSERT_NE(copy->m_skin, nullptr);
    EXPECT_NE(copy->m_skin, m->m_skin);
    // A clone gets its own skin, bound to the clone rather than to the original mesh.
    EXPECT_EQ(copy->m_skin->m_mesh, copy);
    copy->Release(true);

    // Removing the bone removes the skin that used it. The root's release then takes the mesh.
    root->RemoveChild(bone, false); // the skin that used the bone goes, and the bone with it
    EXPECT_EQ(m->m_skin, nullptr);
    EXPECT_EQ(root->Release(true), 0);
}

TEST_F(MeshTest, SkinRenumbersTheMeshVertices)
{
    struct Case
    {
        std::vector<std::vector<int32_t>> sets;
        std::vector<float> x; // x of each vertex afterwards (vertex i starts at x = i)
        std::vector<uint32_t> indices;
    } cases[] = {
        {{{5, 2}}, {5, 2, 0, 1, 3, 4}, {2, 3, 1, 4, 5, 0}},
        {{{3}, {1, 3}}, {3, 1, 0, 2, 4, 5}, {2, 1, 3, 0, 4, 5}},
        {{}, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sets.size());
        std::vector<Vertex> six;
        for (int i = 0; i < 6; ++i)
            six.push_back({static_cast<float>(i), 0, 0, 0, 0, 1, 0, 0});
        ivekMesh* m = NewMesh(kPNT, six, {0, 1, 2, 3, 4, 5});
        std::vector<vekBoneSet*> sets;
        for (const std::vector<int32_t>& vertices : c.sets) {
            auto* set = new vekBoneSet;
            set->m_influences = 1;
            for (int32_t v : vertices) {
                set->m_vertices.Add(v);
                set->m_perVertex.Add(0);
                set->m_weights.Add(1.0f);
                // A bone reference of -1 names no bone. Renumbering only looks at the vertex
                // lists.
                set->m_boneRefs.Add(-1);
            }
            sets.push_back(set);
        }
        m->SetSkin(new vekSkin(m, sets.data(), static_cast<int32_t>(sets.size())), false);
        m->m_dirty = 0;
        // The mesh is marked dirty even when no set exists and the order is unchanged.
        ASSERT_TRUE(m->m_skin->RenumberVertices());
        EXPECT_TRUE(m->m_dirty);
        std::vector<float> x;
        for (int32_t i = 0; i < 6; ++i)
            x.push_back(Read(m->m_vertexBuffer->ElementAt(i, VEK_VE_POSITION)).x);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(Indices(m), c.indices);
        m->Release(true);
    }
}

} // namespace
