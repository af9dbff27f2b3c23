/*
 * Tests vekEntity, which holds a vekFile and places its frame tree in the world. SetFile or Load
 * attaches a file, Update poses the tree under m_transform.second and derives the ground
 * orientation, and a drop shadow is made through the vekEntityShadow::s_create hook. The
 * EntityTest fixture installs a FakeShadow factory that counts its calls in the global g_shadows
 * log. On teardown it resets the hooks and checks that every file and frame made during the test
 * has left the registries. Two further suites check matrix helpers and the initial and cleared
 * state of draw records.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "code/fake_mesh.h"
#include "vekcamera.h"
#include "vekentity.h"
#include "vekfile.h"
#include "vekregistry.h"

namespace {

using fake::NewFrame;

// A drop shadow that records what the model asks of it.
struct ShadowLog
{
    // SetUp assigns a fresh ShadowLog, so each test sees only its own calls.
    int inits = 0, renders = 0, clears = 0, destroyed = 0;
    float lift = 0.0f;
    int32_t textureSize = 0;
};
// Global because the factory is a lambda that captures nothing and so cannot reach the fixture.
ShadowLog g_shadows;

class FakeShadow : public vekEntityShadow
{
public:
    // Counting destruction lets a test tell a deleted shadow apart from one that was only cleared.
    ~FakeShadow() override { g_shadows.destroyed++; }
    bool Init(vekEntity*, int32_t textureSize, float, const vekVec3*, const vekVec3*) override
    {
        g_shadows.inits++;
        // Kept so a test can check the size passed through CreateDropShadow.
        g_shadows.textureSize = textureSize;
        return true;
    }
    bool Render(const vekLightDesc*, float lift) override
    {
        g_shadows.renders++;
        // Records the height the entity asks for; the loading test expects g_dropShadowStep.
        g_shadows.lift = lift;
        return true;
    }
    void Clear() override { g_shadows.clears++; }
};

// A file of a root and one child with an auxiliary point under the child.
vekFile* NewModel()
{
    vekFrame* root = NewFrame("root");
    vekFrame* arm = NewFrame("arm", vekVec3(0, 2, 0));
    root->AddChild(arm);
    // The _x_ prefix marks this frame for CollectMarkedFrames. It sits at (0,1,0) under arm, which
    // is at (0,2,0), so its world y is 3 in the update test.
    arm->AddChild(NewFrame("_x_tip", vekVec3(0, 1, 0)));
    vekFile* file = vekNewFileArray(1);
    file->SetRoot(root);
    file->SetName("model");
    vekAnimClip clip;
    // RewindAnimation is expected to put the root's time back to this start of 3.
    clip.start = 3.0f;
    file->AddAnimClips(&clip, 1);
    // Called after SetRoot because it searches the attached tree for the marked frames.
    file->CollectMarkedFrames();
    return file;
}

class EntityTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // TearDown compares the registries against these counts to catch leaked files or frames.
        files_ = g_fileRegistry.Count();
        frames_ = g_frameRegistry.Count();
        g_shadows = ShadowLog();
        vekEntityShadow::s_create = [] { return static_cast<vekEntityShadow*>(new FakeShadow); };
    }
    void TearDown() override
    {
        vekEntityShadow::s_create = nullptr;
        // Restores the default loader hooks so the load and forget lambdas of the loading test do
        // not reach later tests.
        vekFile::s_loaderHooks = vekFile::LoaderHooks();
        EXPECT_EQ(g_fileRegistry.Count(), files_) << "files left alive";
        EXPECT_EQ(g_frameRegistry.Count(), frames_) << "frames left alive";
    }
    fake::MeshListFactory lists_;
    int files_ = 0, frames_ = 0;
};

TEST_F(EntityTest, UpdatePlacesTheTreeUnderTheWorldMatrix)
{
    vekEntity e;
    EXPECT_TRUE(e.Update()); // nothing loaded: nothing to do
    EXPECT_EQ(e.m_dynamics.fields[vekEntityDynamics::kGravityField], -9.81f);

    e.SetFile(NewModel());
    EXPECT_EQ(e.m_ready, 1);
    EXPECT_EQ(e.m_placement.m_owner, &e);
    // Only the world translation is set. x moves by 10, so arm's world origin becomes (10,2,0) and
    // the marked point's becomes (10,3,0).
    vekMatrixTranslation(&e.m_transform.second, 10, 0, 0);
    ASSERT_TRUE(e.Update());
    const vekFrame* arm = e.FindFrame("arm");
    ASSERT_NE(arm, nullptr);
    EXPECT_EQ(arm->m_world.m[12], 10.0f);
    EXPECT_EQ(arm->m_world.m[13], 2.0f);
    // The auxiliary point follows its parent.
    ASSERT_EQ(e.GetFile()->MarkedFrameCount(), 1);
    EXPECT_EQ(e.GetFile()->MarkedFrameAt(0)->world.m[12], 10.0f);
    EXPECT_EQ(e.GetFile()->MarkedFrameAt(0)->world.m[13], 3.0f);

    vekVec3 p(1, 1, 1), q;
    // (1,1,1) moved by 10 on x gives x = 11, and the in-place form must give the same.
    e.TransformPoint(&p, &q);
    EXPECT_EQ(q.x, 11.0f);
    e.TransformPointInPlace(&p);
    EXPECT_EQ(p.x, 11.0f);
    // Cameras placed in a model's space use its world matrix.
    ASSERT_NE(vekCamera::s_modelMatrix, nullptr);
    // The camera's model-matrix hook must map an entity to its own m_transform.second.
    EXPECT_EQ(vekCamera::s_modelMatrix(&e), &e.m_transform.second);
}

// One world yaw, ground normal and rotation switch, together with the expected second and third
// rows of m_placement.m_orientation.
struct OrientationCase
{
    const char* name;
    bool keepOwnRotation;
    float yaw;          // of the world matrix, about y
    vekVec3 normal;     // of the ground
    vekVec3 row1, row2; // expected orientation rows
};

TEST_F(EntityTest, TheOrientationFollowsTheGroundOrTheModel)
{
    const float h = std::sqrt(0.5f);
    // Tilted case: the normal (0,1,1) normalises to (0,h,h) with h = sqrt(0.5), and the forward
    // row (0,0,1), made perpendicular to it, becomes (0,-h,h). With kKeepOwnRotation the normal is
    // ignored, and a quarter turn keeps up (0,1,0) and forward (1,0,0).
    const OrientationCase cases[] = {
        // On flat ground the model faces along its own third row.
        {"flat ground, no turn", false, 0.0f, vekVec3(0, 1, 0), vekVec3(0, 1, 0), vekVec3(0, 0, 1)},
        {"flat ground, quarter turn", false, 1.5707964f, vekVec3(0, 1, 0), vekVec3(0, 1, 0), vekVec3(1, 0, 0)},
        {"tilted ground", false, 0.0f, vekVec3(0, 1, 1), vekVec3(0, h, h), vekVec3(0, -h, h)},
        {"own rotation on tilted ground", true, 1.5707964f, vekVec3(0, 1, 1), vekVec3(0, 1, 0), vekVec3(1, 0, 0)},
    };
    for (const OrientationCase& c : cases) {
        SCOPED_TRACE(c.name);
        vekEntity e;
        e.SetFile(NewModel());
        vekMatrix& w = e.m_transform.second;
        // A rotation about y built from the yaw. m[8..10] is the third row, so a quarter turn puts
        // (1,0,0) there.
        w.m[0] = std::cos(c.yaw);
        w.m[2] = -std::sin(c.yaw);
        w.m[8] = std::sin(c.yaw);
        w.m[10] = std::cos(c.yaw);
        // A translation that the orientation must not pick up, checked through o[12] below.
        w.m[12] = 7.0f;
        e.m_placement.m_normal = c.normal;
        e.m_placement.m_switches[vekDrawRecord::kKeepOwnRotation] = c.keepOwnRotation ? 1 : 0;
        ASSERT_TRUE(e.Update());
        const float* o = e.m_placement.m_orientation.m;
        EXPECT_NEAR(o[4], c.row1.x, 1e-5f);
        EXPECT_NEAR(o[5], c.row1.y, 1e-5f);
        EXPECT_NEAR(o[6], c.row1.z, 1e-5f);
        EXPECT_NEAR(o[8], c.row2.x, 1e-5f);
        EXPECT_NEAR(o[9], c.row2.y, 1e-5f);
        EXPECT_NEAR(o[10], c.row2.z, 1e-5f);
        EXPECT_EQ(o[12], 0.0f); // never the model's position
    }
}

TEST_F(EntityTest, LoadingUnloadingAndTheDropShadow)
{
    vekEntity e;
    // Without a loader nothing loads.
    EXPECT_FALSE(e.Load("model.vek", 1));
    EXPECT_EQ(e.m_ready, 0);

    // Static so that the hook lambdas, which capture nothing, can record into them.
    static std::vector<std::string> asked;
    static std::vector<vekFile*> forgotten;
    asked.clear();
    forgotten.clear();
    vekFile::s_loaderHooks.load = [](const char* path, uint32_t) -> vekFile* {
        asked.push_back(path);
        // Only model.vek loads. Any other path returns null, which gives the failing load checked
        // below.
        return std::string(path) == "model.vek" ? NewModel() : nullptr;
    };
    vekFile::s_loaderHooks.forget = [](vekFile* f) { forgotten.push_back(f); };

    ASSERT_TRUE(e.Load("model.vek", 1));
    EXPECT_EQ(e.m_ready, 1);
    EXPECT_NE(e.GetRootFrame(), nullptr);
    ASSERT_TRUE(e.CreateDropShadow(128, 0.0f, nullptr, nullptr));
    EXPECT_EQ(g_shadows.textureSize, 128);
    e.Update();
    EXPECT_EQ(g_shadows.renders, 1);
    // One Update renders the shadow once, at the lift g_dropShadowStep.
    EXPECT_EQ(g_shadows.lift, g_dropShadowStep);

    // Another file held by someone else survives the model's release.
    vekFile* kept = e.GetFile();
    // The extra reference keeps the file alive after the entity lets go, so SetFile(nullptr) must
    // neither free nor forget it.
    kept->AddRef(1);
    e.SetFile(nullptr); // keeps ready and the shadow
    EXPECT_EQ(e.m_ready, 1);
    EXPECT_NE(e.m_dropShadow, nullptr);
    EXPECT_TRUE(forgotten.empty());
    EXPECT_EQ(kept->m_refCount, 1);
    // Re-attaching gives the failing load below an old file, shadow and list to tear down.
    e.SetFile(kept);

    // A path that does not load leaves nothing: the old file, its shadow and its list go.
    e.m_placement.m_list.Append(new vekDrawListItem);
    EXPECT_FALSE(e.Load("missing.vek", 1));
    EXPECT_EQ(e.GetFile(), nullptr);
    EXPECT_EQ(e.m_dropShadow, nullptr);
    EXPECT_EQ(g_shadows.clears, 1);
    EXPECT_EQ(g_shadows.destroyed, 1);
    EXPECT_EQ(e.m_placement.m_list.Count(), 0);
    ASSERT_EQ(forgotten.size(), 2u); // by the file itself and by the model
    EXPECT_EQ(forgotten[0], kept);
    EXPECT_EQ(asked, (std::vector<std::string>{"model.vek", "missing.vek"}));
    // With nothing loaded, Update again reports success.
    EXPECT_TRUE(e.Update());
}

TEST_F(EntityTest, AnimationRequestsReachTheRootFrame)
{
    // An entity without a file must accept pause and rewind and refuse to play.
    vekEntity empty;
    empty.PauseAnimation();
    empty.RewindAnimation();
    EXPECT_FALSE(empty.PlayAnimClip(0, 0.0f, nullptr));
    EXPECT_EQ(empty.GetRootFrame(), nullptr);

    vekEntity e;
    e.SetFile(NewModel());
    vekFrame* root = e.GetRootFrame();
    ASSERT_TRUE(e.PlayAnimClipWithFlags(0, VEK_PLAY_LOOP, 0.0f, nullptr));
    EXPECT_EQ(root->m_clip.flags, static_cast<uint32_t>(VEK_PLAY_LOOP));
    e.PauseAnimation();
    // Pausing ORs VEK_PLAY_PAUSED into the root clip's flags, and resuming removes just that bit
    // and keeps VEK_PLAY_LOOP.
    EXPECT_EQ(root->m_clip.flags, static_cast<uint32_t>(VEK_PLAY_LOOP | VEK_PLAY_PAUSED));
    e.ResumeAnimation();
    EXPECT_EQ(root->m_clip.flags, static_cast<uint32_t>(VEK_PLAY_LOOP));
    root->m_time = 9.0f;
    e.RewindAnimation();
    // Rewind moves the root back to NewModel's clip start of 3 and raises a restart request.
    EXPECT_EQ(root->m_time, 3.0f);
    EXPECT_EQ(root->m_restartRequest, 1);
    // NewModel has one clip, so index 1 is out of range.
    EXPECT_FALSE(e.PlayAnimClip(1, 0.0f, nullptr));
}

TEST(EntityMath, TransposeInPlaceAndInverseRotation)
{
    vekMatrix m;
    for (int i = 0; i < 16; i++)
        m.m[i] = static_cast<float>(i);
    // Source and destination are the same matrix, so the transpose must cope with aliasing: m[1]
    // takes the old m[4], which is 4, and m[11] takes the old m[14], which is 14.
    vekMatrixTransposeFrom(&m, &m);
    EXPECT_EQ(m.m[1], 4.0f);
    EXPECT_EQ(m.m[4], 1.0f);
    EXPECT_EQ(m.m[11], 14.0f);

    // A quarter turn about y with a translation: the translation plays no part.
    vekMatrix r;
    r.m[0] = 0.0f;
    r.m[2] = -1.0f;
    r.m[8] = 1.0f;
    r.m[10] = 0.0f;
    r.m[12] = 50.0f;
    vekVec3 v(1, 2, 3), turned;
    vekProjectPoint(&r, &v, &turned);
    vekVec3InverseRotate(&r, &turned);
    EXPECT_NEAR(turned.x, 1.0f, 1e-6f);
    EXPECT_NEAR(turned.y, 2.0f, 1e-6f);
    EXPECT_NEAR(turned.z, 3.0f, 1e-6f);
    g_vekMatrixScratch.Identity(); // the engine's scratch matrix as other tests expect it
}

TEST(DrawRecords, InitialValuesAndClearing)
{
    vekDrawRecord r;
    EXPECT_EQ(r.m_normal.y, 1.0f);
    EXPECT_EQ(r.m_distance, 10.0f);
    EXPECT_FALSE(r.KeepsOwnRotation());
    r.m_list.Append(new vekDrawListItem);
    vekEntity owner;
    // SetOwner also empties the record's list, dropping the item appended above.
    EXPECT_TRUE(r.SetOwner(&owner));
    EXPECT_EQ(r.m_owner, &owner);
    EXPECT_EQ(r.m_list.Count(), 0);

    vekDrawSet s;
    EXPECT_EQ(s.m_first, -1);
    EXPECT_EQ(s.m_scale, 1.0f);
    EXPECT_EQ(s.m_distance, FLT_MAX);
    ASSERT_TRUE(s.m_vertices.Create(VEK_VF_POSITION, 4));
    const uint32_t indices[3] = {0, 1, 2};
    ASSERT_TRUE(s.m_indices.SetIndices(3, indices));
    ASSERT_TRUE(s.m_sub.indices.SetIndices(3, indices));
    s.m_sub.list.Append(new vekDrawListItem);
    // Values away from the defaults, so that Clear has something to reset.
    s.m_first = s.m_second = 4;
    s.m_counter = 2;
    s.Clear();
    EXPECT_EQ(s.m_vertices.m_count, 0);
    EXPECT_EQ(s.m_indices.m_count, 0);
    EXPECT_EQ(s.m_sub.indices.m_count, 0);
    EXPECT_EQ(s.m_sub.list.Count(), 0);
    EXPECT_EQ(s.m_first, -1);
    EXPECT_EQ(s.m_second, -1);
    EXPECT_EQ(s.m_counter, 0);
}

} // namespace
