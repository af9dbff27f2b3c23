/*
 * Tests for vekFrame: tree edits and their cycle checks, reference counts that spread down a
 * subtree, name and bone searches, camera rigs, mesh lists, merging and queuing of meshes, world
 * matrices, animation tracks, hiding, freezing, cloning and bounding boxes. FakeMesh records what
 * frames ask of a mesh. FrameTest installs a factory through vekFrame::s_createMeshList so that
 * each list a frame creates is a FakeMeshList, and removes it afterwards. FrameTest also compares
 * the g_frameRegistry count before and after each test, so every test must release its roots down
 * to zero.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "code/fake_direct3d.h"
#include "fake_mesh_list.h"
#include "ivek.h"
#include "vekframe.h"
#include "vekregistry.h"

namespace {

// ---- Meshes for frames --------------------------------------------------------------------

class FakeMeshList;

// A mesh that records what frames do to it: how often and with which flags it is queued, which
// frame owns it, which frame its skin uses, and how many meshes were merged into it.
class FakeMesh : public vekFrameMesh
{
public:
    // With failQueue set, every Enqueue still counts the call but reports failure.
    explicit FakeMesh(bool failQueue = false) : fail(failQueue) {}
    vekFrameMeshList* Group() const override;
    void SetFrame(vekFrame* f) override { frame = f; }
    bool Enqueue(uint32_t flags) override
    {
        ++queued;
        lastFlags = flags;
        return !fail;
    }
    // Exposes vertices as positions with the stride of one vekVec3; an empty mesh reports none,
    // which lets the box test check that such a mesh is skipped.
    bool Positions(const void** first, int32_t* count, int32_t* stride) const override
    {
        if (vertices.empty())
            return false;
        *first = vertices.data();
        *count = static_cast<int32_t>(vertices.size());
        *stride = sizeof(vekVec3);
        return true;
    }
    bool SkinUses(const vekFrame* f) const override { return bone == f; }
    void RemoveSkin() override { bone = nullptr; }
    bool SameMaterial(const vekFrameMesh* other) const override
    {
        // Materials are compared as plain ints, and other is cast to FakeMesh, so only FakeMesh
        // instances may be compared.
        return material == static_cast<const FakeMesh*>(other)->material;
    }
    bool Merge(vekFrameMesh* other) override
    {
        // merged counts every mesh absorbed, including those the other mesh had already absorbed:
        // merging in a mesh whose merged is 1 adds 2.
        merged += 1 + static_cast<FakeMesh*>(other)->merged;
        return true;
    }
    int32_t Release(bool destroy) override
    {
        // The count drops first; the mesh deletes itself only at zero and only when destroy is
        // set, and it returns the new count either way.
        const int32_t count = --m_refCount;
        if (count == 0 && destroy)
            delete this;
        return count;
    }

    vekFrameMeshList* group = nullptr;
    vekFrame* frame = nullptr;
    bool fail;
    int queued = 0;
    uint32_t lastFlags = 0;
    std::vector<vekVec3> vertices;
    const vekFrame* bone = nullptr;
    int material = 0;
    int merged = 0;
};

class FakeMeshList : public fake::MeshListOf<FakeMesh>
{
public:
    void MarkDirty() override { ++dirtyMarks; }
    // A clone is an empty list bound to the new frame f; the clone test checks that binding.
    vekFrameMeshList* Clone(vekFrame* f, uint32_t) const override
    {
        FakeMeshList* copy = new FakeMeshList;
        copy->frame = f;
        return copy;
    }
    void Stamp(uint32_t) override { ++stamps; }

    int dirtyMarks = 0;
    int stamps = 0;
};

vekFrameMeshList* FakeMesh::Group() const { return group; }

vekFrame* NewFrame(const char* name)
{
    // Each frame made here is counted by g_frameRegistry and so by FrameTest's leak check.
    vekFrame* f = vekNewFrameArray(1);
    f->SetName(name);
    return f;
}

int FrameCount() { return g_frameRegistry.Count(); }

// Installs the fake mesh lists for one test.
class FrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        frames = FrameCount();
        // Frames call this factory for each new mesh list, which is why tests may cast their lists
        // to FakeMeshList.
        vekFrame::s_createMeshList = [] { return static_cast<vekFrameMeshList*>(new FakeMeshList); };
    }
    void TearDown() override
    {
        vekFrame::s_createMeshList = nullptr;
        // Any frame that was not released leaves the count above the SetUp value and fails the
        // test.
        EXPECT_EQ(FrameCount(), frames) << "frames left alive";
    }
    int frames = 0;
};

std::vector<std::string> ChildNames(const vekFrame* f)
{
    std::vector<std::string> names;
    // Children are a singly linked list from m_firstChild through m_next; the expectations show it
    // keeps the order in which children were added.
    for (const vekFrame* c = f->m_firstChild; c; c = c->m_next)
        names.push_back(c->GetName());
    return names;
}

// A tolerance of 1e-4 absorbs rounding from matrix products.
void ExpectPoint(const vekVec3& p, float x, float y, float z)
{
    EXPECT_NEAR(p.x, x, 1e-4f);
    EXPECT_NEAR(p.y, y, 1e-4f);
    EXPECT_NEAR(p.z, z, 1e-4f);
}

// ---- Tree ---------------------------------------------------------------------------------

TEST_F(FrameTest, TreeChangesRefuseCycles)
{
    vekFrame* root = NewFrame("root");
    vekFrame* a = NewFrame("a");
    vekFrame* b = NewFrame("b");
    ASSERT_TRUE(root->AddChild(a));
    ASSERT_TRUE(a->AddChild(b));
    // A frame cannot become its own child, and an ancestor cannot be placed below one of its
    // descendants, whether by AddChild, SetParent or InsertAsSibling.
    EXPECT_FALSE(root->AddChild(root));
    EXPECT_FALSE(b->AddChild(root));
    EXPECT_FALSE(b->AddChild(a));
    EXPECT_FALSE(a->SetParent(b, true));
    EXPECT_FALSE(b->InsertAsSibling(a, true));
    EXPECT_FALSE(root->InsertAsSibling(b, true)); // no parent
    EXPECT_EQ(b->GetRoot(), root);
    EXPECT_EQ(root->GetChild(0), a);
    EXPECT_EQ(root->GetChild(1), nullptr);
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"a"}));
    EXPECT_EQ(ChildNames(a), (std::vector<std::string>{"b"}));
    // Releasing the root with destroy frees the whole tree, which TearDown's frame count confirms.
    EXPECT_EQ(root->Release(true), 0);
}

TEST_F(FrameTest, CountsAreSharedDownTheTreeAndFollowAMovedChild)
{
    vekFrame* root = NewFrame("root");
    vekFrame* child = NewFrame("child");
    vekFrame* grandchild = NewFrame("grandchild");
    vekAnimSet* set = new vekAnimSet;
    set->AddTrack(nullptr);
    grandchild->SetAnimationSet(set);
    // The root is raised to 3 before the children join. Each attached frame, together with the
    // set, its track and the current mesh list, then takes the same count.
    root->AddRef(2);
    ASSERT_TRUE(root->AddChild(child));
    ASSERT_TRUE(child->AddChild(grandchild));
    ASSERT_TRUE(grandchild->SelectMeshList(0, true));
    struct Expect
    {
        const char* when;
        int32_t root, child, grandchild, set, track, list;
    };
    auto check = [&](const Expect& e) {
        SCOPED_TRACE(e.when);
        EXPECT_EQ(root->m_refCount, e.root);
        EXPECT_EQ(child->m_refCount, e.child);
        EXPECT_EQ(grandchild->m_refCount, e.grandchild);
        EXPECT_EQ(set->m_refCount, e.set);
        EXPECT_EQ(set->GetTrack(0)->m_refCount, e.track);
        EXPECT_EQ(grandchild->m_currentMeshList->m_refCount, e.list);
    };
    check({"attached", 3, 3, 3, 3, 3, 3});
    root->AddRef(1);
    check({"raised", 4, 4, 4, 4, 4, 4});

    vekFrame* other = NewFrame("other");
    ASSERT_TRUE(other->AddChild(child));
    // Moving the child under a frame whose count is 1 brings the child's whole subtree down to 1,
    // while the root keeps 4.
    check({"moved", 4, 1, 1, 1, 1, 1});
    EXPECT_EQ(child->GetParent(), other);
    EXPECT_EQ(root->m_firstChild, nullptr);

    // Re-parenting keeps the frame alive; removing drops the subtree.
    const int before = FrameCount();
    ASSERT_TRUE(child->SetParent(root, true));
    check({"back", 4, 4, 4, 4, 4, 4});
    EXPECT_EQ(other->m_firstChild, nullptr);
    // With false, the children are not kept, so removing frees both child and grandchild and two
    // frames leave the registry.
    ASSERT_TRUE(root->RemoveChild(child, false));
    EXPECT_EQ(FrameCount(), before - 2);
    EXPECT_EQ(other->Release(true), 0);
    // The root's count of 4 needs four releases, which return 3, 2, 1 and 0.
    for (int i = 3; i >= 0; --i)
        EXPECT_EQ(root->Release(true), i);
}

TEST_F(FrameTest, RemovingAChildCanKeepItsChildrenAndDropsSkinsOnIt)
{
    vekFrame* root = NewFrame("root");
    vekFrame* a = NewFrame("a");
    vekFrame* b = NewFrame("b");
    vekFrame* b1 = NewFrame("b1");
    vekFrame* b2 = NewFrame("b2");
    root->AddChild(a);
    root->AddChild(b);
    b->AddChild(b1);
    b->AddChild(b2);
    FakeMesh* skinned = new FakeMesh;
    skinned->bone = b;
    FakeMesh* other = new FakeMesh;
    other->bone = a;
    ASSERT_TRUE(a->AddMesh(skinned));
    ASSERT_TRUE(a->AddMesh(other));
    // With true, removing b moves b1 and b2 up to root after a. It also clears the bone of
    // skinned, which used b, while other keeps its bone a.
    ASSERT_TRUE(root->RemoveChild(b, true));
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"a", "b1", "b2"}));
    EXPECT_EQ(b1->GetParent(), root);
    EXPECT_EQ(skinned->bone, nullptr);
    EXPECT_EQ(other->bone, a);
    // A null frame and a frame that is not a direct child are both refused.
    EXPECT_FALSE(root->RemoveChild(b2->m_firstChild, false));
    EXPECT_FALSE(a->RemoveChild(b1, false));
    EXPECT_EQ(root->Release(true), 0);
}

TEST_F(FrameTest, SearchesByName)
{
    vekFrame* root = NewFrame("Hips");
    vekFrame* bone1 = NewFrame("Bone01");
    vekFrame* bone3 = NewFrame("Bone03");
    vekFrame* side = NewFrame("Side");
    vekFrame* leaf = NewFrame("Leaf");
    root->AddChild(bone1);
    bone1->AddChild(bone3);
    root->AddChild(side);
    side->AddChild(leaf);
    // From Bone03, FindBone gives its parent Bone01 rather than itself; from the root, which has
    // nothing above it, it gives nothing.
    EXPECT_EQ(bone3->FindBone(), bone1);
    EXPECT_EQ(root->FindBone(), nullptr);
    // These cases fit a case-sensitive Bone prefix: Bon is too short and bone1 is lower case.
    for (auto [name, isBone] : {std::pair{"Bone", true}, {"Bon", false}, {"bone1", false}, {"Bone03", true}}) {
        leaf->SetName(name);
        EXPECT_EQ(leaf->IsBone(), isBone) << name;
    }
    leaf->SetName("Leaf");
    // From a frame: its subtree and its following siblings with theirs.
    EXPECT_EQ(bone1->FindByName("Leaf"), leaf);
    // From Side the search cannot reach Bone03, which lies under an earlier sibling.
    EXPECT_EQ(side->FindByName("Bone03"), nullptr);
    // Names compare case-sensitively, and a null name finds nothing.
    EXPECT_EQ(root->FindByName("leaf"), nullptr);
    EXPECT_EQ(root->FindByName(nullptr), nullptr);
    EXPECT_EQ(bone3->LastSibling(), bone3);
    // LastSibling follows m_next to the end: Bone03 has no siblings, and Bone01's last sibling is
    // Side.
    EXPECT_EQ(bone1->LastSibling(), side);

    std::vector<std::string> walked;
    // A callback that returns -1 makes ForEachFrame skip that frame's children, and 0 continues
    // the walk.
    auto collect = [](vekFrame* f, void* context) -> int32_t {
        static_cast<std::vector<std::string>*>(context)->push_back(f->GetName());
        return f->IsBone() ? -1 : 0; // skip below bones
    };
    EXPECT_EQ(root->ForEachFrame(collect, &walked, true, true), 0);
    // Bone03 is missing because Bone01 is a bone, so its children were skipped.
    EXPECT_EQ(walked, (std::vector<std::string>{"Hips", "Bone01", "Side", "Leaf"}));
    auto stop = [](vekFrame* f, void*) -> int32_t { return std::string(f->GetName()) == "Side" ? 7 : 0; };
    // Any other non-zero return stops the walk and becomes the result.
    EXPECT_EQ(root->ForEachFrame(stop, nullptr, true, true), 7);
    EXPECT_EQ(root->Release(true), 0);
}

TEST_F(FrameTest, CameraRigTakesTheFirstFreeNumber)
{
    vekFrame* root = NewFrame("root");
    root->AddChild(NewFrame("Camera1"));
    root->AddChild(NewFrame("Camera2.Target"));
    // With index -1 the rig takes the first number not used by any CameraN or CameraN.Target name;
    // 1 and 2 are taken, so it gets 3. The camera becomes a child of the frame the call was made
    // on.
    vekFrame* camera = root->GetChild(0)->CreateCameraRig(vekVec3(1, 2, 3), vekVec3(4, 5, 6), -1);
    ASSERT_NE(camera, nullptr);
    EXPECT_STREQ(camera->GetName(), "Camera3");
    vekFrame* target = root->FindByName("Camera3.Target");
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(camera->GetParent(), root->GetChild(0));
    // Update fills the world matrices, which hold the translation in m[12], m[13] and m[14].
    root->Update(nullptr);
    ExpectPoint(vekVec3(camera->m_world.m[12], camera->m_world.m[13], camera->m_world.m[14]), 1, 2, 3);
    ExpectPoint(vekVec3(target->m_world.m[12], target->m_world.m[13], target->m_world.m[14]), 4, 5, 6);
    // A given index reuses the frames of its number.
    EXPECT_EQ(root->CreateCameraRig(vekVec3(7, 7, 7), vekVec3(), 0), root->GetChild(0));
    // The reused camera's first position key now holds the new position.
    EXPECT_EQ(root->GetChild(0)->m_set->GetTrack(0)->m_positionKeys.First()->value.x, 7.0f);
    EXPECT_EQ(root->Release(true), 0);
}

// ---- Meshes -------------------------------------------------------------------------------

TEST_F(FrameTest, MeshListsAndMeshes)
{
    vekFrame* f = NewFrame("f");
    // Lists can only be created in order: -1 is refused, and 1 is refused before 0 exists. Once 0,
    // 1 and 2 exist, 4 is refused.
    EXPECT_FALSE(f->SelectMeshList(-1, true));
    EXPECT_FALSE(f->SelectMeshList(1, true));
    ASSERT_TRUE(f->SelectMeshList(0, true));
    ASSERT_TRUE(f->SelectMeshList(1, true));
    EXPECT_TRUE(f->SelectMeshList(2, true));
    EXPECT_FALSE(f->SelectMeshList(4, true));
    EXPECT_EQ(f->m_meshLists.Count(), 3);

    FakeMesh* m1 = new FakeMesh;
    FakeMesh* m2 = new FakeMesh;
    ASSERT_TRUE(f->AddMesh(m1));
    // A mesh already in the list and a null mesh are both refused; each mesh that is added learns
    // its frame through SetFrame.
    EXPECT_FALSE(f->AddMesh(m1));
    EXPECT_FALSE(f->AddMesh(nullptr));
    ASSERT_TRUE(f->AddMesh(m2));
    EXPECT_EQ(m1->frame, f);
    EXPECT_EQ(f->m_meshesChanged, 1);
    EXPECT_EQ(f->GetMesh(1), m2);
    EXPECT_EQ(f->GetMesh(2), nullptr);

    // A mesh moves from its old list.
    ASSERT_TRUE(f->SelectMeshList(0, false));
    // Adding m2 to list 0 takes it out of list 2, leaving m1 alone there.
    ASSERT_TRUE(f->AddMesh(m2));
    EXPECT_EQ(f->GetMesh(0), m2);
    ASSERT_TRUE(f->SelectMeshList(2, false));
    EXPECT_EQ(f->GetMesh(0), m1);
    EXPECT_EQ(f->GetMesh(1), nullptr);

    // The last mesh out takes its list along; the current list becomes the one before it.
    vekFrameMeshList* middle = f->m_meshLists.GetAt(1);
    // m1 was the only mesh of list 2, so list 2 is removed and list 1 becomes current.
    ASSERT_TRUE(f->RemoveMesh(m1, true));
    EXPECT_EQ(f->m_meshLists.Count(), 2);
    EXPECT_EQ(f->m_currentMeshList, middle);
    EXPECT_FALSE(f->RemoveMesh(m2, true)); // not in the current list

    f->SetFlags(0x8);
    // Setting flags to 0x8 leads to exactly one MarkDirty call on the current list.
    EXPECT_EQ(static_cast<FakeMeshList*>(middle)->dirtyMarks, 1);
    EXPECT_EQ(f->Release(true), 0);
}

TEST_F(FrameTest, MergingMeshesOfOneMaterial)
{
    vekFrame* f = NewFrame("f");
    // Material 1 is at positions 0, 2 and 3 and material 2 at 1 and 4. Two meshes remain: the
    // first carries 2 merged and the second 1.
    const int materials[] = {1, 2, 1, 1, 2};
    for (int material : materials) {
        FakeMesh* m = new FakeMesh;
        m->material = material;
        f->AddMesh(m);
    }
    ASSERT_TRUE(f->MergeMeshes());
    ASSERT_EQ(f->m_currentMeshList->MeshCount(), 2);
    EXPECT_EQ(static_cast<FakeMesh*>(f->GetMesh(0))->merged, 2);
    EXPECT_EQ(static_cast<FakeMesh*>(f->GetMesh(1))->merged, 1);
    EXPECT_EQ(f->Release(true), 0);
}

TEST_F(FrameTest, AMeshThatCannotBeQueuedIsReportedOnceAndSkipped)
{
    // The reporter collects every report until the saved reporter is restored at the end.
    fake::Reporter reporter;
    vekErrorReporter* saved = g_vekReporter;
    g_vekReporter = &reporter;

    vekFrame* root = NewFrame("root");
    vekFrame* broken = NewFrame("broken");
    vekFrame* child = NewFrame("child");
    vekFrame* sibling = NewFrame("sibling");
    root->AddChild(broken);
    broken->AddChild(child);
    root->AddChild(sibling);
    FakeMesh* bad = new FakeMesh(true);
    FakeMesh* good = new FakeMesh;
    FakeMesh* childMesh = new FakeMesh;
    FakeMesh* siblingMesh = new FakeMesh;
    // bad fails to queue, good shares its frame, and the child and sibling meshes lie below and
    // beside it, so the test shows that one failure blocks none of the others.
    broken->AddMesh(bad);
    broken->AddMesh(good);
    child->AddMesh(childMesh);
    sibling->AddMesh(siblingMesh);
    vekMatrixTranslation(&sibling->m_local, 0, 7, 0);

    // Each of the three updates tries the bad mesh again, but it is reported only once.
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_TRUE(root->Update(nullptr));
    EXPECT_EQ(bad->queued, 3);
    EXPECT_EQ(good->queued, 3);
    EXPECT_EQ(childMesh->queued, 3);
    EXPECT_EQ(siblingMesh->queued, 3);
    // The sibling's world still gets its translation, so the walk went on past the broken frame.
    EXPECT_EQ(sibling->m_world.m[13], 7.0f);
    int reports = 0;
    for (const std::string& line : reporter.lines)
        reports += line.find("broken") != std::string::npos;
    EXPECT_EQ(reports, 1);

    g_vekReporter = saved;
    EXPECT_EQ(root->Release(true), 0);
}

// ---- Update -------------------------------------------------------------------------------

TEST_F(FrameTest, WorldIsPreTimesLocalTimesParentTimesPost)
{
    vekFrame* parent = NewFrame("parent");
    vekFrame* f = NewFrame("f");
    parent->AddChild(f);
    vekMatrixTranslation(&parent->m_local, 10, 0, 0);
    vekMatrixScaling(&f->m_local, 2, 3, 1);
    vekMatrix quarterTurn; // about z: x to y
    quarterTurn.m[0] = 0;
    quarterTurn.m[1] = 1;
    quarterTurn.m[4] = -1;
    quarterTurn.m[5] = 0;
    // The second member of each pair is the matrix applied before local and after the parent, as
    // the worked point below shows.
    f->GetPreTransform()->second = quarterTurn;
    f->GetPostTransform()->second = quarterTurn;
    parent->Update(nullptr);

    vekVec3 p;
    const vekVec3 x(1, 0, 0);
    f->TransformPoint(&x, &p);
    // Pre turns x to y, local scales it to 3y, the parent moves it to (10, 3), post turns it.
    ExpectPoint(p, -3, 10, 0);

    // A frame told to skip its time also skips pre and post, once.
    f->m_flags |= 0x200;
    parent->Update(nullptr);
    // With pre and post skipped, x is scaled to 2 and moved 10, giving (12, 0, 0).
    f->TransformPoint(&x, &p);
    ExpectPoint(p, 12, 0, 0);
    EXPECT_EQ(f->m_skipTransforms, 0);
    EXPECT_EQ(parent->Release(true), 0);
}

TEST_F(FrameTest, AnimationDrivesTheLocalMatrix)
{
    vekFrame* root = NewFrame("root");
    vekFrame* f = NewFrame("f");
    vekFrame* still = NewFrame("still");
    root->AddChild(f);
    root->AddChild(still);
    vekMatrixTranslation(&still->m_local, 0, 0, 4);

    vekAnimSet* set = new vekAnimSet;
    vekAnimTrack* track = set->AddTrack(nullptr);
    // At time 3 the position is a tenth of the way from the key at 0 to the key at 30, which is
    // (3, 6, 0).
    track->AddPositionKey(0, vekVec3(0, 0, 0), true);
    track->AddPositionKey(30, vekVec3(30, 60, 0), true);
    const vekScaleKey scale = [] {
        vekScaleKey k;
        k.value = vekVec3(2, 2, 2);
        return k;
    }();
    // A single scale key gives scale 2 at time 3 as well.
    track->m_scaleKeys.AppendKeys(&scale, 1);
    root->SetAnimationSet(set);
    f->SetAnimationSet(set); // a second frame shares it
    // The count reaches 2 only through this explicit AddRef; the two SetAnimationSet calls left it
    // at 1.
    set->AddRef(1);
    EXPECT_EQ(set->m_refCount, 2);

    vekAnimClip clip;
    clip.end = 30.0f;
    root->PlayAnimation(clip, 0.0f);
    EXPECT_EQ(root->m_track, track);
    EXPECT_EQ(f->m_track, track); // the subtree plays it too
    EXPECT_EQ(root->m_flags & 1u, 1u);

    fake::Reporter reporter;
    ivekEngine engine;
    g_vekReporter = &reporter;
    engine.m_timer.m_frameStep = 0.1f; // three animation frames
    root->Update(nullptr);
    EXPECT_FLOAT_EQ(root->m_time, 3.0f);
    EXPECT_FLOAT_EQ(f->m_time, 3.0f);
    // Scale 2, then the position: the root at (3, 6, 0), the child 2 x its own (3, 6, 0) further.
    ExpectPoint(vekVec3(root->m_world.m[12], root->m_world.m[13], root->m_world.m[14]), 3, 6, 0);
    // f's local is scale 2 followed by a move of (3, 6, 0). The root's scale doubles that move to
    // (6, 12, 0) and the root adds its own (3, 6, 0), giving (9, 18, 0); the two scales multiply
    // to 4.
    ExpectPoint(vekVec3(f->m_world.m[12], f->m_world.m[13], f->m_world.m[14]), 9, 18, 0);
    EXPECT_FLOAT_EQ(f->m_world.m[0], 4.0f);
    // Without a track the local matrix stays and the world follows the parent.
    ExpectPoint(vekVec3(still->m_world.m[12], still->m_world.m[13], still->m_world.m[14]), 3, 6, 8);

    // Offsets of a second track.
    f->m_offset = vekVec3(0, 0, 5);
    f->m_offsetScale = 2.0f;
    f->m_offsetFlag = 1;
    root->Update(nullptr);
    EXPECT_FLOAT_EQ(f->m_local.m[12], 12.0f);
    EXPECT_FLOAT_EQ(f->m_local.m[14], 5.0f);

    // Mirrored in x.
    f->m_offsetFlag = 0;
    f->m_flags |= 0x10000;
    root->Update(nullptr);
    EXPECT_FLOAT_EQ(f->m_local.m[0], -2.0f);
    EXPECT_FLOAT_EQ(f->m_local.m[12], -9.0f);
    // The reporter is a local, so it is unhooked before it goes out of scope.
    g_vekReporter = nullptr;
    EXPECT_EQ(root->Release(true), 0);
}

TEST_F(FrameTest, TracksAreChosenForTheSubtreeExceptOwnClocks)
{
    vekFrame* root = NewFrame("root");
    vekFrame* child = NewFrame("child");
    vekFrame* clocked = NewFrame("clocked");
    vekFrame* below = NewFrame("below");
    root->AddChild(child);
    root->AddChild(clocked);
    clocked->AddChild(below);
    auto newSet = [](int tracks) {
        vekAnimSet* set = new vekAnimSet;
        for (int i = 0; i < tracks; ++i)
            set->AddTrack(nullptr);
        return set;
    };
    for (vekFrame* f : {root, child, clocked, below})
        f->SetAnimationSet(newSet(3));
    // A frame with its own clock keeps its time, and PlayAnimation passes over it and everything
    // below it.
    clocked->m_flags |= VEK_FRAME_OWN_CLOCK;
    clocked->m_time = 40.0f;

    vekAnimClip clip;
    clip.trackIndex = 2;
    clip.start = 5.0f;
    root->PlayAnimation(clip, 0.0f);
    // Each frame the clip reaches takes the clip's start as its time.
    EXPECT_EQ(root->m_time, 5.0f);
    EXPECT_EQ(child->m_time, 5.0f);
    EXPECT_EQ(clocked->m_time, 40.0f);
    EXPECT_EQ(below->m_time, 0.0f);
    EXPECT_EQ(root->m_trackIndex, 2);
    EXPECT_EQ(child->m_track, child->m_set->GetTrack(2));
    EXPECT_EQ(clocked->m_track, nullptr);
    EXPECT_EQ(below->m_track, nullptr);
    EXPECT_EQ(root->m_restartRequest, 1);

    root->SelectBlendTrack(clip, 0.25f);
    EXPECT_EQ(root->m_blendTrack, root->m_set->GetTrack(2));
    EXPECT_EQ(child->m_blendTrack, child->m_set->GetTrack(2));
    EXPECT_EQ(clocked->m_blendTrack, nullptr);
    EXPECT_EQ(below->m_trackBlendWeight, 0.25f); // the weight reaches every frame

    // A new set without the track falls back to track 0.
    child->SetAnimationSet(newSet(1));
    // Index 2 does not exist in a one-track set, so index 0 is used and the blend track is
    // cleared.
    EXPECT_EQ(child->m_trackIndex, 0);
    EXPECT_EQ(child->m_track, child->m_set->GetTrack(0));
    EXPECT_EQ(child->m_blendTrack, nullptr);

    // Keeping the time.
    clip.flags = VEK_PLAY_KEEP_TIME;
    clip.start = 0.0f;
    root->m_time = 8.0f;
    // With VEK_PLAY_KEEP_TIME the current 8 stays instead of the clip's start of 0 and becomes the
    // blend start. The blend-in duration of 4 also reaches below, under the own-clock frame.
    root->PlayAnimation(clip, 4.0f);
    EXPECT_EQ(root->m_time, 8.0f);
    EXPECT_EQ(root->m_clip.blendStart, 8.0f);
    EXPECT_EQ(root->m_blendInActive, 1);
    EXPECT_EQ(below->m_blendInDuration, 4.0f);

    // ClearAnimation clears the low five flag bits and the tracks across the subtree.
    root->ClearAnimation();
    EXPECT_EQ(root->m_flags & 0x1Fu, 0u);
    EXPECT_EQ(root->m_track, nullptr);
    EXPECT_EQ(child->m_track, nullptr);
    EXPECT_EQ(root->AnimationSize(), 4 + 4 + 3 * 4);
    EXPECT_EQ(root->Release(true), 0);
}

TEST_F(FrameTest, HidingAndShowingASubtree)
{
    vekFrame* root = NewFrame("root");
    vekFrame* child = NewFrame("child");
    vekFrame* grandchild = NewFrame("grandchild");
    vekFrame* hiddenItself = NewFrame("hiddenItself");
    root->AddChild(child);
    child->AddChild(grandchild);
    child->AddChild(hiddenItself);
    // hiddenItself is hidden on its own before its parent's subtree is hidden.
    hiddenItself->SetHidden(false, false);

    child->SetHidden(false, true);
    root->Update(nullptr);
    // Under the mask 0x60006, the frame asked to hide carries 0x4, while each frame below it
    // carries 0x40002.
    EXPECT_EQ(child->m_flags & 0x60006u, 0x4u);
    EXPECT_EQ(grandchild->m_flags & 0x60006u, 0x40002u);
    EXPECT_EQ(hiddenItself->m_flags & 0x60006u, 0x40002u);

    child->SetHidden(true, true);
    root->Update(nullptr);
    EXPECT_EQ(child->m_flags & 0x60006u, 0u);
    EXPECT_EQ(grandchild->m_flags & 0x60006u, 0u);
    EXPECT_EQ(hiddenItself->m_flags & 0x60006u, 0x2u); // its own hiding stays
    EXPECT_EQ(root->Release(true), 0);
}

TEST_F(FrameTest, AFrozenSubtreeKeepsItsTimeAndMatricesButIsDrawn)
{
    vekFrame* root = NewFrame("root");
    vekFrame* child = NewFrame("child");
    root->AddChild(child);
    FakeMesh* mesh = new FakeMesh;
    child->AddMesh(mesh);
    vekMatrixTranslation(&root->m_local, 1, 0, 0);
    root->Update(nullptr);
    // While the root is frozen, setting its flag bit 1, setting its time to 5 and moving its local
    // to 9 change neither its time nor the child's world. The child's mesh is still queued on both
    // updates.
    root->SetFrozen(false, true);
    root->m_flags |= 1;
    root->m_time = 5.0f;
    vekMatrixTranslation(&root->m_local, 9, 0, 0);
    root->Update(nullptr);
    EXPECT_EQ(root->m_time, 5.0f);
    EXPECT_EQ(child->m_world.m[12], 1.0f);
    EXPECT_EQ(child->m_flags & 0x100000u, 0x100000u);
    EXPECT_EQ(mesh->queued, 2);

    root->SetFrozen(true, true);
    root->m_flags &= ~1u;
    root->Update(nullptr);
    // Once unfrozen, the next update uses the moved local, the child's world follows to 9 and the
    // child loses bit 0x100000.
    EXPECT_EQ(child->m_world.m[12], 9.0f);
    EXPECT_EQ(child->m_flags & 0x100000u, 0u);
    EXPECT_EQ(root->Release(true), 0);
}

TEST_F(FrameTest, ClonesShareOrCopyTheirSet)
{
    vekFrame* root = NewFrame("root");
    vekFrame* child = NewFrame("child");
    root->AddChild(child);
    root->SelectMeshList(0, true);
    vekAnimSet* set = new vekAnimSet;
    set->AddTrack(nullptr);
    set->AddTrack(nullptr);
    root->SetAnimationSet(set);
    root->SelectTrack(1, false, false, true);
    root->m_box.m_maxX = 3.0f;

    // The shared clone refers to the same set, raising its count to 2. It gets a copy of the box
    // owned by itself, copies of the children, and a list cloned through FakeMeshList::Clone and
    // bound to it.
    vekFrame* shared = root->Clone(nullptr, 0, false, true);
    EXPECT_EQ(shared->m_set, set);
    EXPECT_EQ(set->m_refCount, 2);
    EXPECT_EQ(shared->m_box.m_owner, shared);
    EXPECT_EQ(shared->m_box.m_maxX, 3.0f);
    EXPECT_EQ(ChildNames(shared), (std::vector<std::string>{"child"}));
    EXPECT_EQ(shared->m_meshLists.Count(), 1);
    EXPECT_EQ(static_cast<FakeMeshList*>(shared->m_currentMeshList)->frame, shared);

    // This clone has a set of its own with track 1 still selected, and no children.
    vekFrame* deep = root->Clone(nullptr, 0x10, false, false);
    ASSERT_NE(deep->m_set, nullptr);
    EXPECT_NE(deep->m_set, set);
    EXPECT_EQ(deep->m_track, deep->m_set->GetTrack(1));
    EXPECT_EQ(deep->m_trackIndex, 1);
    EXPECT_EQ(deep->m_firstChild, nullptr);

    EXPECT_EQ(shared->Release(true), 0);
    // Releasing the shared clone gives back its reference to the set.
    EXPECT_EQ(set->m_refCount, 1);
    EXPECT_EQ(deep->Release(true), 0);
    EXPECT_EQ(root->Release(true), 0);
}

TEST_F(FrameTest, BoxFromTheMeshesOfAFrame)
{
    vekFrame* f = NewFrame("f");
    FakeMesh* a = new FakeMesh;
    a->vertices = {vekVec3(0, 0, 0), vekVec3(2, 4, 6)};
    FakeMesh* empty = new FakeMesh;
    FakeMesh* b = new FakeMesh;
    b->vertices = {vekVec3(-1, 1, 1)};
    f->AddMesh(a);
    f->AddMesh(empty);
    f->AddMesh(b);
    vekBoundingBox box;
    // The empty mesh gives no positions and is skipped. The other two span x from -1 to 2, y from
    // 0 to 4 and z from 0 to 6, so the centre is (0.5, 2, 3).
    box.FromFrame(f);
    EXPECT_EQ(box.m_valid, 1);
    EXPECT_EQ(box.m_owner, f);
    EXPECT_EQ(box.m_cornerCount, 1);
    ExpectPoint(box.m_corners[0], -1, 0, 6);
    ExpectPoint(box.m_corners[7], 2, 4, 0);
    ExpectPoint(box.m_centre, 0.5f, 2, 3);
    EXPECT_FLOAT_EQ(box.m_radius, 3.0f);
    EXPECT_EQ(f->Release(true), 0);
}

} // namespace
