// The renderer's lists and sorts and the meshes' classification and queueing, without a device:
// vertex arrays in plain memory stand for device buffers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "code/fake_direct3d.h"
#include "ivek.h"
#include "ivekmater.h"
#include "ivektex2.h"
#include "ivekvertx2.h"
#include "vekcamera.h"
#include "vekframe.h"
#include "vekmesh.h"
#include "vekregistry.h"
#include "vekrend.h"
#include "vekskinning.h"

namespace {

// Fixture with a fresh engine per test and a reporter that collects messages. Meshes made through
// Mesh are released in TearDown, and the mesh registry's count is checked against its count at
// SetUp.
class RendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine_ = std::make_unique<ivekEngine>();
        // Messages from the code under test go to reporter_, so tests can count its lines or look
        // one up with Has.
        g_vekReporter = &reporter_;
        meshes_ = g_meshRegistry.Count();
    }
    // Owned meshes are released while the engine still exists. The shadow-pass globals are cleared
    // because the queueing test points g_vekCurrentShadow at a local target.
    void TearDown() override
    {
        for (vekMesh* m : owned_)
            m->Release(true);
        owned_.clear();
        g_vekShadowPass = 0;
        g_vekCurrentShadow = nullptr;
        engine_.reset();
        g_vekReporter = nullptr;
        // A mesh made with vekNewMesh but neither kept in owned_ nor released shows up here as a
        // difference.
        EXPECT_EQ(g_meshRegistry.Count(), meshes_) << "meshes left alive";
    }

    vekRenderer& R() { return engine_->m_renderer; }

    // A mesh of the class, released at the end of the test.
    vekMesh* Mesh(int32_t renderClass, int32_t technique = VEK_TECH_UNTEXTURED)
    {
        ivekMesh* m = vekNewMesh();
        m->m_renderClass = renderClass;
        m->m_technique = technique;
        owned_.push_back(m);
        return m;
    }

    // A mesh with one triangle in plain memory, so that it classifies without a device.
    vekMesh* QueueableMesh(vekMaterial* material)
    {
        vekMesh* m = Mesh(0);
        auto* a = new ivekVertexBuffer2;
        // The vertex array lives in ordinary memory instead of a device buffer, which lets the
        // mesh classify without a device; it holds three position-only vertices, one triangle.
        a->m_plainMemory = 1;
        a->Create(VEK_VF_POSITION, 3);
        m->SetVertexBuffer(a);
        if (material)
            m->SetMaterial(material, false);
        return m;
    }

    static std::vector<vekMesh*> Items(const vekRenderList& list)
    {
        // Copies only the first m_count entries, so comparisons ignore spare capacity.
        return std::vector<vekMesh*>(list.m_items, list.m_items + list.m_count);
    }

    fake::Reporter reporter_;
    std::unique_ptr<ivekEngine> engine_;
    std::vector<vekMesh*> owned_;
    int meshes_ = 0;
};

TEST_F(RendererTest, MeshesGoToTheListOfTheirClass)
{
    // Classes 0 through 9 cover both ends of the listed range: only 1..VEK_CLASS_COUNT are listed
    // and mark the mesh queued, the rest leave m_queued at 0.
    for (int32_t c = 0; c <= 9; ++c) {
        vekMesh* m = Mesh(c);
        m->m_queued = 0;
        R().AddMesh(m);
        const bool listed = c >= 1 && c <= VEK_CLASS_COUNT;
        EXPECT_EQ(m->m_queued, listed ? 1 : 0) << c;
        if (listed) {
            EXPECT_EQ(Items(R().List(c)), std::vector<vekMesh*>{m}) << c;
        }
    }
    // Queued twice, listed twice.
    vekMesh* twice = Mesh(VEK_CLASS_OPAQUE);
    // AddMesh does not drop duplicates: the loop already put one VEK_CLASS_OPAQUE mesh in that
    // list, so two adds of the same mesh make 3.
    R().AddMesh(twice);
    R().AddMesh(twice);
    EXPECT_EQ(R().List(VEK_CLASS_OPAQUE).m_count, 3);
}

TEST_F(RendererTest, RemovingTakesEveryOccurrenceFromEveryList)
{
    vekMesh* a = Mesh(VEK_CLASS_OPAQUE);
    vekMesh* b = Mesh(VEK_CLASS_OPAQUE);
    R().AddMesh(a);
    R().AddMesh(b);
    R().AddMesh(a);
    // Changing the class sends the next AddMesh to the alpha list, so a is in opaque twice, alpha
    // once and, added directly, shadow volume once.
    a->m_renderClass = VEK_CLASS_ALPHA;
    R().AddMesh(a);
    R().List(VEK_CLASS_SHADOW_VOLUME).Add(a);
    R().List(VEK_CLASS_SHADOW_VOLUME).Add(b);

    // One Remove takes every occurrence from every list and reports true; b stays, and a second
    // Remove finds nothing and reports false.
    EXPECT_TRUE(R().Remove(a));
    EXPECT_EQ(Items(R().List(VEK_CLASS_OPAQUE)), std::vector<vekMesh*>{b});
    EXPECT_EQ(R().List(VEK_CLASS_ALPHA).m_count, 0);
    EXPECT_EQ(Items(R().List(VEK_CLASS_SHADOW_VOLUME)), std::vector<vekMesh*>{b});
    EXPECT_FALSE(R().Remove(a));
    EXPECT_EQ(R().List(VEK_CLASS_OPAQUE).m_count, 1);
}

TEST_F(RendererTest, ADestroyedMeshLeavesTheLists)
{
    // Made outside Mesh so it is not in owned_: the test releases it itself, and TearDown must not
    // release it again.
    ivekMesh* gone = vekNewMesh();
    gone->m_renderClass = VEK_CLASS_ADDITIVE;
    vekMesh* kept = Mesh(VEK_CLASS_ADDITIVE);
    R().AddMesh(gone);
    R().AddMesh(kept);
    R().List(VEK_CLASS_SHADOW_VOLUME).Add(gone);
    gone->Release(true);
    EXPECT_EQ(Items(R().List(VEK_CLASS_ADDITIVE)), std::vector<vekMesh*>{kept});
    EXPECT_EQ(R().List(VEK_CLASS_SHADOW_VOLUME).m_count, 0);
}

TEST_F(RendererTest, ListsGrowBy500AndFreeingKeepsTheShadowVolumes)
{
    vekMesh* m = Mesh(VEK_CLASS_ON_TOP);
    // 500 adds fill the first block exactly; the 501st grows the capacity by another 500, to 1000.
    for (int i = 0; i < 500; ++i)
        R().AddMesh(m);
    EXPECT_EQ(R().List(VEK_CLASS_ON_TOP).m_capacity, 500);
    R().AddMesh(m);
    EXPECT_EQ(R().List(VEK_CLASS_ON_TOP).m_capacity, 1000);
    EXPECT_EQ(R().List(VEK_CLASS_ON_TOP).m_count, 501);

    R().List(VEK_CLASS_SHADOW_VOLUME).Add(m);
    R().m_lines2D.Add(vekLine2D(0, 0, 1, 1, 1, 1, 1, 1));
    vekCamera camera;
    // Reset stores the camera and frees the class lists and the 2D lines down to capacity 0, but
    // the shadow-volume list keeps its one entry.
    EXPECT_TRUE(R().Reset(&camera));
    EXPECT_EQ(R().m_camera, &camera);
    EXPECT_EQ(R().List(VEK_CLASS_ON_TOP).m_capacity, 0);
    EXPECT_EQ(R().m_lines2D.m_capacity, 0);
    EXPECT_EQ(R().List(VEK_CLASS_SHADOW_VOLUME).m_count, 1);
}

TEST_F(RendererTest, SortsByKeyThenGroupsEqualMaterialStates)
{
    auto* first = new ivekMaterial;
    auto* second = new ivekMaterial;
    vekMesh* a = Mesh(VEK_CLASS_OPAQUE);
    vekMesh* b = Mesh(VEK_CLASS_OPAQUE);
    vekMesh* c = Mesh(VEK_CLASS_OPAQUE);
    vekMesh* d = Mesh(VEK_CLASS_OPAQUE);
    vekMesh* e = Mesh(VEK_CLASS_OPAQUE);
    a->SetMaterial(first, false);
    b->SetMaterial(second, false);
    // first goes to a, c and d; each hand-over after a is preceded by one AddRef.
    first->AddRef(1);
    c->SetMaterial(first, false);
    first->AddRef(1);
    d->SetMaterial(first, false);
    // Same material as c but another render option, so d stays in a group of its own.
    d->m_renderOptions.clampAddressing = 1; // another material state
    e->m_sortKey = 5;                       // no material, and first by its key
    for (vekMesh* m : {a, b, c, d, e})
        R().AddMesh(m);

    // The key sort swaps e to the front (a goes to e's place); then a joins c, the first of
    // its material and state, and only c applies the material.
    R().SortList(R().List(VEK_CLASS_OPAQUE));
    EXPECT_EQ(Items(R().List(VEK_CLASS_OPAQUE)), (std::vector<vekMesh*>{e, b, c, a, d}));
    // m_queued marks the meshes that apply their material state: c for the group it shares with a,
    // and b and d on their own.
    EXPECT_EQ(c->m_queued, 1);
    EXPECT_EQ(a->m_queued, 0);
    EXPECT_EQ(b->m_queued, 1);
    EXPECT_EQ(d->m_queued, 1);
}

TEST_F(RendererTest, DistanceSortPutsTheFarthestFirst)
{
    vekCamera camera;
    camera.m_eye = vekVec3(0, 0, -10);
    R().m_camera = &camera;
    vekMatrix places[3];
    vekMatrixTranslation(&places[0], 0, 0, 0);   // 100
    vekMatrixTranslation(&places[1], 0, 0, 20);  // 900
    vekMatrixTranslation(&places[2], 3, 4, -10); // 25
    vekRenderList& list = R().List(VEK_CLASS_ALPHA);
    // Grouping off and distance sorting on, so only each mesh's matrix and the camera eye decide
    // the order.
    list.m_groupByState = 0;
    list.m_sortByDistance = 1;
    std::vector<vekMesh*> meshes;
    for (const vekMatrix& place : places) {
        vekMesh* m = Mesh(VEK_CLASS_ALPHA);
        m->m_drawMatrices.Add(&place);
        R().AddMesh(m);
        meshes.push_back(m);
    }
    R().SortList(list);
    // The eye is at z -10, so (0,0,20) is 30 away and (0,0,0) is 10 away. Farthest first therefore
    // gives meshes[1], then meshes[0], then meshes[2], which lies at distance 5.
    EXPECT_EQ(Items(list), (std::vector<vekMesh*>{meshes[1], meshes[0], meshes[2]}));
}

TEST_F(RendererTest, UnknownTechniquesStopTheList)
{
    // Technique 11 is one RenderMesh does not know. It reports the unknown stage and returns
    // false; a null mesh is passed over with true.
    vekMesh* m = Mesh(VEK_CLASS_OPAQUE, 11);
    EXPECT_FALSE(R().RenderMesh(m));
    EXPECT_TRUE(reporter_.Has("Unknown texture stage type"));
    EXPECT_TRUE(R().RenderMesh(nullptr));

    R().AddMesh(Mesh(VEK_CLASS_OPAQUE));
    R().AddMesh(m);
    // The failing mesh stops RenderList with false, and the list keeps both entries instead of
    // being emptied.
    EXPECT_FALSE(R().RenderList(R().List(VEK_CLASS_OPAQUE)));
    EXPECT_EQ(R().List(VEK_CLASS_OPAQUE).m_count, 2);
}

// ---- Classification and queueing ----------------------------------------------------------------

TEST_F(RendererTest, ClassesFollowTheFrameAndTheMaterial)
{
    // A NaN opacity is expected to classify like 0.5, as additive, while an opacity of 2 stays
    // opaque.
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    // Each row gives the frame flags, the material's opacity and texture kind, the mesh's on-top
    // and strip flags, and the class and draw mode Classify must pick.
    struct Case
    {
        const char* what;
        uint32_t frameFlags;
        float opacity;
        bool alphaTexture;
        bool shadowTexture;
        bool onTop;
        bool stripQuad;
        int32_t renderClass;
        int32_t drawMode;
    } cases[] = {
        {"opaque", 0, 1.0f, false, false, false, false, VEK_CLASS_OPAQUE, VEK_DRAW_NORMAL},
        {"opaque strips", 0, 1.0f, false, false, false, true, VEK_CLASS_OPAQUE, VEK_DRAW_STRIPS},
        {"on top", 0, 1.0f, false, false, true, false, VEK_CLASS_ON_TOP, VEK_DRAW_NORMAL},
        {"alpha texture", 0, 1.0f, true, false, true, false, VEK_CLASS_ALPHA, VEK_DRAW_NORMAL},
        {"see-through, alpha texture", 0, 0.5f, true, false, false, false, VEK_CLASS_ALPHA_SECOND, VEK_DRAW_NORMAL},
        {"see-through", 0, 0.5f, false, false, false, false, VEK_CLASS_ADDITIVE, VEK_DRAW_NORMAL},
        {"see-through shadow texture", 0, 0.5f, false, true, false, false, VEK_CLASS_MODULATE, VEK_DRAW_NORMAL},
        {"opacity not a number", 0, kNaN, false, false, false, false, VEK_CLASS_ADDITIVE, VEK_DRAW_NORMAL},
        {"opacity above 1", 0, 2.0f, false, false, false, false, VEK_CLASS_OPAQUE, VEK_DRAW_NORMAL},
        {"frame 0x10: points", 0x10, 0.5f, true, false, false, false, VEK_CLASS_OPAQUE, VEK_DRAW_POINTS},
        {"frame 0x8: points", 0x8, 1.0f, false, false, false, false, VEK_CLASS_OPAQUE, VEK_DRAW_POINTS},
        {"frame 0x20: wireframe", 0x20, 1.0f, false, false, true, false, VEK_CLASS_OPAQUE, VEK_DRAW_WIREFRAME},
    };
    // One frame serves every row; its flags are rewritten after each mesh is attached.
    vekFrame* frame = vekNewFrameArray(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* material = new ivekMaterial;
        material->SetOpacity(c.opacity);
        if (c.alphaTexture || c.shadowTexture) {
            ivekTexture2* t = vekNewTextureArray();
            t->m_hasAlpha = c.alphaTexture ? 1 : 0;
            // The shadow-texture rows set this flag; the alpha rows set m_hasAlpha instead.
            t->m_flags = c.shadowTexture ? 0x400 : 0;
            material->SetTexture(t);
        }
        vekMesh* m = QueueableMesh(material);
        m->SetFrame(frame);
        frame->m_flags = c.frameFlags;
        m->m_onTop = c.onTop ? 1 : 0;
        m->m_stripQuad = c.stripQuad ? 1 : 0;
        // Cleared so the check below shows that Classify itself queued the mesh.
        m->m_queued = 0;
        ASSERT_TRUE(m->Classify());
        EXPECT_EQ(m->m_renderClass, c.renderClass);
        EXPECT_EQ(m->m_drawMode, c.drawMode);
        EXPECT_EQ(m->m_technique, material->m_technique);
        EXPECT_EQ(m->m_queued, 1);
        EXPECT_EQ(m->m_dirty, 0);
        // Detached so that no mesh still refers to the frame when it is released after the loop.
        m->SetFrame(nullptr);
    }
    frame->m_flags = 0;
    frame->Release(true);
}

TEST_F(RendererTest, AMeshWithoutMaterialIsReportedAndKeepsItsClass)
{
    vekMesh* m = QueueableMesh(nullptr);
    // Set beforehand to show that, without a material, Classify keeps the existing class and the
    // untextured technique.
    m->m_renderClass = VEK_CLASS_ADDITIVE;
    ASSERT_TRUE(m->Classify());
    EXPECT_EQ(m->m_renderClass, VEK_CLASS_ADDITIVE);
    EXPECT_EQ(m->m_technique, VEK_TECH_UNTEXTURED);
    ASSERT_EQ(reporter_.lines.size(), 1u);
    EXPECT_TRUE(reporter_.Has("A mesh is without material. This may crash the application"));
}

TEST_F(RendererTest, QueueingObeysTheHiddenBitsAndTheShadowPass)
{
    // A minimal render target whose accessors all return null; only its address is compared.
    struct Target : vekRenderTarget
    {
        const vekMatrix* TargetView() const override { return nullptr; }
        const vekMatrix* TargetProjection() const override { return nullptr; }
        vekTexture* TargetTexture() const override { return nullptr; }
        vekMaterial* TargetMaterial() const override { return nullptr; }
    } shadow;
    // Each row gives the flags passed to Enqueue, whether a shadow pass is on, and the one list
    // expected to hold the mesh.
    struct Case
    {
        uint32_t flags;
        bool shadowPass;
        int32_t list; // 0: none
    } cases[] = {
        {0, false, VEK_CLASS_OPAQUE}, {0x2, false, 0},     {0x4, false, 0},
        {0x20000, false, 0},          {0x40000, false, 0}, {0x80, false, VEK_CLASS_OPAQUE},
        {0, true, VEK_CLASS_TARGET},  {0x2, true, 0},
    };
    // Flags 0x2, 0x4, 0x20000 and 0x40000 keep the mesh out of every list, while 0x80 does not. In
    // a shadow pass an unflagged mesh goes to the target list, but 0x2 still keeps it out.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags << " shadow " << c.shadowPass);
        vekMesh* m = QueueableMesh(new ivekMaterial);
        g_vekShadowPass = c.shadowPass ? 1 : 0;
        g_vekCurrentShadow = c.shadowPass ? &shadow : nullptr;
        // Enqueue reports true even when the flags keep the mesh from every list.
        ASSERT_TRUE(m->Enqueue(c.flags));
        for (int32_t list = 1; list <= VEK_CLASS_COUNT; ++list)
            EXPECT_EQ(R().List(list).m_count, list == c.list ? 1 : 0) << list;
        // The mesh keeps its own class through a shadow pass.
        if (c.list) {
            EXPECT_EQ(m->m_renderClass, VEK_CLASS_OPAQUE);
        }
        if (c.list == VEK_CLASS_TARGET) {
            // The mesh records the shadow target that was current when it was queued.
            EXPECT_EQ(m->m_shadowTarget, &shadow);
        }
        // Empties the lists so the next row's counts start at zero.
        R().FreeLists();
    }
}

TEST_F(RendererTest, EnqueueWithMatrixDrawsWithTheGivenOrCopiedMatrix)
{
    vekMesh* m = QueueableMesh(new ivekMaterial);
    vekMatrix place;
    vekMatrixTranslation(&place, 1, 2, 3);
    // With false the caller's pointer itself is kept, so place must outlive the draw. With true
    // the matrix is copied into m_ownMatrix and the draw matrix points there.
    ASSERT_TRUE(m->EnqueueWithMatrix(&place, 0, false));
    ASSERT_EQ(m->m_drawMatrices.Count(), 1);
    EXPECT_EQ(m->m_drawMatrices[0], &place);
    ASSERT_TRUE(m->EnqueueWithMatrix(&place, 0, true));
    EXPECT_EQ(m->m_drawMatrices[0], &m->m_ownMatrix);
    // Translation (1,2,3) sits in m[12..14], so m[13] holds the y of 2 and m[14] the z of 3.
    EXPECT_EQ(m->m_ownMatrix.m[13], 2.0f);
    // Without a camera the draw matrix is the world matrix.
    EXPECT_EQ(m->m_drawMatrix.m[14], 3.0f);
    EXPECT_EQ(R().List(VEK_CLASS_OPAQUE).m_count, 2);
}

// ---- Skinning on the processor ------------------------------------------------------------------

TEST_F(RendererTest, SkinnedVerticesBlendTheirBonesOrFollowTheFrame)
{
    // The mesh's frame sits at z 100 in world space; the two bones' skin matrices move by 10 along
    // x and along y.
    vekFrame* frames = vekNewFrameArray(3);
    vekFrame& meshFrame = frames[0];
    vekFrame& right = frames[1];
    vekFrame& up = frames[2];
    vekMatrixTranslation(&meshFrame.m_world, 0, 0, 100);
    vekMatrixTranslation(&right.m_skin, 10, 0, 0);
    vekMatrixTranslation(&up.m_skin, 0, 10, 0);

    // First row traced: (1,0,0) goes to (11,0,0) by right and (1,10,0) by up. Then 0.5·(11,0,0) +
    // 0.3·(1,10,0) = (5.8,3,0), divided by 0.8 gives (7.25,3.75,0), and the normal (0,1,0) sums to
    // length 0.8. Rows with weights summing to 0 or with an unbound bone follow the frame instead:
    // (1,0,100).
    struct Case
    {
        const char* what;
        float weights[2];
        int32_t bones[2]; // -1: none; 2: a bone that was unbound
        vekVec3 expected;
        float normalLength; // the normals' sum is not divided
    } cases[] = {
        {"weights 0.5 and 0.3 divided by 0.8", {0.5f, 0.3f}, {0, 1}, vekVec3(7.25f, 3.75f, 0), 0.8f},
        {"one whole weight", {1.0f, 0.0f}, {0, -1}, vekVec3(11, 0, 0), 1.0f},
        {"weights adding up to 0", {0.0f, 0.0f}, {0, 1}, vekVec3(1, 0, 100), 1.0f},
        {"weights cancelling out", {1.0f, -1.0f}, {0, 1}, vekVec3(1, 0, 100), 1.0f},
        {"bone unbound", {1.0f, 0.0f}, {2, -1}, vekVec3(1, 0, 100), 1.0f},
    };
    const int32_t n = static_cast<int32_t>(std::size(cases));
    vekMesh* m = Mesh(VEK_CLASS_OPAQUE);
    auto* a = new ivekVertexBuffer2;
    // One vertex more than the rows; it lies in no bone set and must also follow the frame.
    a->Create(VEK_VF_POSITION | VEK_VF_NORMAL, n + 1); // the last vertex in no bone set
    for (int32_t i = 0; i <= n; ++i) {
        // Six floats: position (1,0,0) and then normal (0,1,0), copied on the assumption that the
        // normal follows the position in each vertex.
        const float p[6] = {1, 0, 0, 0, 1, 0};
        std::memcpy(a->ElementAt(i, VEK_VE_POSITION), p, sizeof p);
    }
    m->SetVertexBuffer(a);
    m->SetFrame(&meshFrame);
    auto* set = new vekBoneSet;
    set->m_bones.Add(&right);
    set->m_bones.Add(&up);
    // The third bone is null, so bone reference 2 in the last row points at an unbound bone.
    set->m_bones.Add(nullptr);
    // Two weights and two bone references per vertex, stored one vertex after another, with -1 for
    // an unused slot.
    set->m_influences = 2;
    for (int32_t i = 0; i < n; ++i) {
        set->m_vertices.Add(i);
        for (int k = 0; k < 2; ++k) {
            set->m_weights.Add(cases[i].weights[k]);
            set->m_boneRefs.Add(cases[i].bones[k]);
        }
    }
    m->SetSkin(new vekSkin(m, &set, 1), false);

    ASSERT_TRUE(m->SkinVertices(true, false, false));
    for (int32_t i = 0; i <= n; ++i) {
        SCOPED_TRACE(i < n ? cases[i].what : "in no bone set");
        const vekVec3 expected = i < n ? cases[i].expected : vekVec3(1, 0, 100);
        float p[6];
        std::memcpy(p, a->ElementAt(i, VEK_VE_POSITION), sizeof p);
        for (float v : p)
            EXPECT_TRUE(std::isfinite(v));
        EXPECT_NEAR(p[0], expected.x, 1e-5f);
        EXPECT_NEAR(p[1], expected.y, 1e-5f);
        EXPECT_NEAR(p[2], expected.z, 1e-5f);
        EXPECT_NEAR(std::hypot(p[3], p[4], p[5]), i < n ? cases[i].normalLength : 1.0f, 1e-5f);
    }
    m->SetSkin(nullptr, false);
    m->SetFrame(nullptr);
    frames->Release(true);
}

} // namespace
