/*
 * Tests vekFile, which owns a frame tree together with its animation clips, marked auxiliary
 * frames, camera parameters and world-space bounding box. LoadedFile repeats the loader's
 * finishing order: attach the root, ensure one clip, pose paused at time 0, compute the box, pull
 * out the _x_ frames, reclassify meshes and clear the animation. The fixture routes reports to a
 * fake reporter and counts mesh classifications through s_meshHooks. On teardown it checks that
 * the file and frame registries are back to their starting counts and that no fake meshes or mesh
 * lists remain, so every test must release what it builds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "code/fake_direct3d.h"
#include "code/fake_mesh.h"
#include "vekfile.h"
#include "vekregistry.h"

namespace {

using fake::NewFrame;

bool Reported(const fake::Reporter& r, const std::string& where)
{
    // True if any reported line contains the given text; used to look for a <source,line>
    // position.
    for (const std::string& l : r.lines)
        if (l.find(where) != std::string::npos)
            return true;
    return false;
}

// A file finished the way the loader finishes one.
vekFile* LoadedFile(const char* name, vekFrame* root)
{
    vekFile* file = vekNewFileArray(1);
    file->SetRoot(root);
    file->SetName(name);
    // A clip is added only when the file has none, so the PlayAnimClip(0) below always finds one.
    if (file->AnimClipCount() == 0) {
        vekAnimClip clip;
        file->AddAnimClips(&clip, 1);
    }
    file->PlayAnimClip(0, 0.0f, root);
    root->m_clip.flags |= VEK_PLAY_PAUSED;
    // Posing first gives the frames the world matrices that the box computation reads, as the box
    // test also relies on.
    file->PoseAtTime(0.0f, true);
    file->ComputeBoundingBox(root, true);
    file->CollectMarkedFrames();
    file->ReclassifyMeshes();
    file->ClearAnimation();
    return file;
}

// Watches the registry, the fake meshes and the reports for one test.
class FileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        files_ = g_fileRegistry.Count();
        frames_ = g_frameRegistry.Count();
        g_vekReporter = &reporter_;
        // Counts each classification on the fake mesh, so the clone test can see that copies were
        // reclassified.
        vekFile::s_meshHooks.classify = [](vekFrameMesh* m) { static_cast<fake::Mesh*>(m)->classified++; };
    }
    void TearDown() override
    {
        vekFile::s_meshHooks.classify = nullptr;
        g_vekReporter = nullptr;
        EXPECT_EQ(g_fileRegistry.Count(), files_) << "files left alive";
        EXPECT_EQ(g_frameRegistry.Count(), frames_) << "frames left alive";
        EXPECT_EQ(fake::g_meshesAlive, 0);
        EXPECT_EQ(fake::g_meshListsAlive, 0);
    }
    fake::MeshListFactory lists_;
    fake::Reporter reporter_;
    int files_ = 0, frames_ = 0;
};

struct BoxCase
{
    const char* name;
    bool withBox;
    vekMatrix local; // of the frame with the box, under an identity root
    float min[3], max[3];
};

vekMatrix RotationY(float angle)
{
    vekMatrix m;
    m.m[0] = std::cos(angle);
    m.m[2] = -std::sin(angle);
    m.m[8] = std::sin(angle);
    m.m[10] = std::cos(angle);
    return m;
}

vekMatrix Translation(float x, float y, float z)
{
    vekMatrix m;
    vekMatrixTranslation(&m, x, y, z);
    return m;
}

TEST_F(FileTest, TheBoxCoversEveryCornerOfEveryFrameBoxInWorldSpace)
{
    const float r2 = std::sqrt(2.0f);
    // A unit box at ±1 moved by 5 on x spans 4..6. A quarter turn maps the cube onto itself. An
    // eighth turn puts each corner (±1, y, ±1) on the x or z axis at distance √2, while y stays at
    // ±1.
    const BoxCase cases[] = {
        {"no box at all", false, vekMatrix(), {0, 0, 0}, {0, 0, 0}},
        {"translated", true, Translation(5, 0, 0), {4, -1, -1}, {6, 1, 1}},
        {"rotated a quarter turn", true, RotationY(1.5707964f), {-1, -1, -1}, {1, 1, 1}},
        // The extreme corners land on the z axis; the others span x.
        {"rotated an eighth turn", true, RotationY(0.7853982f), {-r2, -1, -r2}, {r2, 1, r2}},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        vekFrame* root = NewFrame("root");
        vekFrame* child = NewFrame("child");
        root->AddChild(child);
        child->m_local = c.local;
        if (c.withBox) {
            child->m_box.m_valid = 1;
            child->m_box.m_minX = child->m_box.m_minY = child->m_box.m_minZ = -1.0f;
            child->m_box.m_maxX = child->m_box.m_maxY = child->m_box.m_maxZ = 1.0f;
        }
        vekFile* file = vekNewFileArray(1);
        file->SetRoot(root);
        file->PoseAtTime(0.0f, false);
        // ComputeBoundingBox returns true when no frame has a box, leaving m_box invalid and at
        // zero.
        EXPECT_EQ(file->ComputeBoundingBox(nullptr, true), !c.withBox);
        EXPECT_EQ(file->m_box.m_valid, c.withBox ? 1 : 0);
        const vekBoundingBox& b = file->m_box;
        EXPECT_NEAR(b.m_minX, c.min[0], 1e-5f);
        EXPECT_NEAR(b.m_minY, c.min[1], 1e-5f);
        EXPECT_NEAR(b.m_minZ, c.min[2], 1e-5f);
        EXPECT_NEAR(b.m_maxX, c.max[0], 1e-5f);
        EXPECT_NEAR(b.m_maxY, c.max[1], 1e-5f);
        EXPECT_NEAR(b.m_maxZ, c.max[2], 1e-5f);
        // Release(true) frees the file and its tree, keeping the registry counts level for
        // TearDown.
        file->Release(true);
    }

    // Two boxes: the first replaces, the second extends; the corners and centre follow.
    vekFrame* root = NewFrame("root");
    vekFrame* far = NewFrame("far", vekVec3(10, 0, 0));
    root->AddChild(far);
    for (vekFrame* f : {root, far}) {
        f->m_box.m_valid = 1;
        // The minima stay at their defaults, so the root's box is 0..1 and far's, moved by 10, is
        // 10..11. Together they span 0..11 on x, with centre 5.5.
        f->m_box.m_maxX = f->m_box.m_maxY = f->m_box.m_maxZ = 1.0f;
    }
    vekFile* file = vekNewFileArray(1);
    file->SetRoot(root);
    file->PoseAtTime(0.0f, false);
    EXPECT_FALSE(file->ComputeBoundingBox(nullptr, true));
    EXPECT_EQ(file->m_box.m_maxX, 11.0f);
    EXPECT_EQ(file->m_box.m_centre.x, 5.5f);
    EXPECT_EQ(file->m_box.m_corners[7].x, 11.0f);
    file->Release(true);
}

TEST_F(FileTest, ClonesShareOrCopyTheTreeAndEveryObjectIsFreedOnce)
{
    vekFrame* root = NewFrame("root", {}, {vekVec3(1, 0, 0)});
    vekFrame* arm = NewFrame("arm", vekVec3(0, 1, 0), {vekVec3(0, 2, 0), vekVec3(0, 3, 0)});
    vekFrame* hand = NewFrame("hand", vekVec3(0, 1, 0));
    root->AddChild(arm);
    arm->AddChild(hand);
    vekAnimSet* set = new vekAnimSet;
    set->AddTrack(nullptr)->AddPositionKey(0.0f, vekVec3(0, 1, 0), true);
    arm->SetAnimationSet(set);
    vekFile* a = LoadedFile("a", root);
    vekCameraParams camera;
    camera.eye = vekVec3(1, 2, 3);
    a->AddCameraParams(camera);
    // Taken after the original tree exists, so the deep clone's three new frames can be counted.
    const int frames = g_frameRegistry.Count();
    EXPECT_EQ(fake::g_meshesAlive, 2);

    // A shared tree gains a reference per clone; the names count up.
    vekFile* shared = a->Clone(0);
    // With kCloneTree the three frames and both meshes are copied, so the registry grows by 3 and
    // the live meshes double. Without it the clone shares the root.
    vekFile* deep = a->Clone(vekFile::kCloneTree | 0x10);
    EXPECT_STREQ(shared->GetName(), "a_2");
    EXPECT_STREQ(deep->GetName(), "a_3");
    EXPECT_EQ(shared->GetRoot(), root);
    // The shared clone's reference reaches every frame of the tree, hand included.
    EXPECT_EQ(root->m_refCount, 2);
    EXPECT_EQ(hand->m_refCount, 2);
    EXPECT_NE(deep->GetRoot(), root);
    EXPECT_EQ(g_frameRegistry.Count(), frames + 3);
    EXPECT_EQ(fake::g_meshesAlive, 4);
    EXPECT_EQ(deep->GetRoot()->m_refCount, 1);
    EXPECT_NE(deep->FindFrame("hand"), nullptr);
    EXPECT_EQ(deep->GetCameraParams(0)->eye.z, 3.0f);
    EXPECT_EQ(deep->AnimClipCount(), 1);
    // The copied box belongs to the copy's root, not to the original's.
    EXPECT_EQ(deep->m_box.m_owner, deep->GetRoot());
    // The copies' meshes were classified again.
    for (const fake::Mesh* m : static_cast<fake::MeshList*>(deep->GetRoot()->m_firstChild->m_currentMeshList)->meshes)
        EXPECT_EQ(m->classified, 1);

    // Holders add references to the file and its tree alike.
    a->AddRef(2);
    // AddRef(2) on the file also adds 2 to its root, so 2 + 2 = 4.
    EXPECT_EQ(root->m_refCount, 4);
    // Release returns the file's remaining count, and the two added references come off one at a
    // time.
    EXPECT_EQ(a->Release(true), 2);
    EXPECT_EQ(a->Release(true), 1);

    // The shared clone gives back only its reference; the deep one frees its own tree.
    EXPECT_EQ(shared->Release(true), 0);
    EXPECT_EQ(root->m_refCount, 1);
    EXPECT_EQ(root->m_owner, nullptr); // the dead clone is no owner any more
    EXPECT_EQ(deep->Release(true), 0);
    // Freeing the deep clone removes its 3 frames and 2 meshes, restoring the counts from before
    // cloning.
    EXPECT_EQ(g_frameRegistry.Count(), frames);
    EXPECT_EQ(fake::g_meshesAlive, 2);
    EXPECT_STREQ(root->GetName(), "root");
    EXPECT_EQ(a->Release(true), 0);
}

TEST_F(FileTest, AFrameMovedUnderAnotherTreeLeavesItsFile)
{
    vekFile* file = LoadedFile("f", NewFrame("root"));
    vekFrame* root = file->GetRoot();
    file->AddRef(1);
    vekFrame* holder = NewFrame("holder");
    // Adding the file's root under another frame detaches it: the file loses its root, the root
    // loses its owner, and the root's count is brought into line with its new parent's.
    ASSERT_TRUE(holder->AddChild(root));
    EXPECT_EQ(file->GetRoot(), nullptr);
    EXPECT_EQ(root->m_owner, nullptr);
    EXPECT_EQ(root->m_refCount, holder->m_refCount);
    // The two releases match the file's own reference and the AddRef(1) above.
    file->Release(true);
    file->Release(true);
    holder->Release(true);

    // A new root takes the file's count; the old one gives back every reference of the file.
    vekFile* f = LoadedFile("g", NewFrame("first"));
    f->AddRef(2);
    vekFrame* first = f->GetRoot();
    first->AddRef(1); // kept alive to look at
    vekFrame* second = NewFrame("second");
    // f's count is 1 + 2 = 3, so second receives 3 and first loses 3, keeping only the reference
    // the test added.
    f->SetRoot(second);
    EXPECT_EQ(second->m_refCount, 3);
    EXPECT_EQ(second->m_owner, f);
    EXPECT_EQ(first->m_refCount, 1);
    EXPECT_EQ(first->m_owner, nullptr);
    first->Release(true);
    // Three releases take the file's count from 3 to 0, freeing it and second.
    for (int i = 0; i < 3; i++)
        f->Release(true);
}

TEST_F(FileTest, AuxiliaryPointsLeaveTheTree)
{
    vekFrame* root = NewFrame("root");
    vekFrame* body = NewFrame("body", vekVec3(0, 2, 0));
    // The bare _x_ frame has an empty short name. Its expected size of 5 matches the length of its
    // one point, (3,4,0).
    vekFrame* bare = NewFrame("_x_", vekVec3(1, 0, 0), {vekVec3(3, 4, 0)});
    vekFrame* hand = NewFrame("_x_hand", vekVec3(0, 1, 0));
    vekFrame* finger = NewFrame("_x_finger", vekVec3(0, 0, 1));
    root->AddChild(body);
    body->AddChild(bare);
    body->AddChild(hand);
    hand->AddChild(finger);
    vekFile* file = LoadedFile("f", root);

    // The finger is taken; its parent had a child when counted and stays, childless now.
    ASSERT_EQ(file->MarkedFrameCount(), 2);
    const vekMarkedFrame* first = file->MarkedFrameAt(0);
    const vekMarkedFrame* second = file->MarkedFrameAt(1);
    // The finger's record comes first, then the bare _x_ one, and each short name drops the _x_
    // prefix.
    EXPECT_EQ(first->fullName, "_x_finger");
    EXPECT_EQ(first->name, "finger");
    EXPECT_EQ(first->parent, hand);
    EXPECT_EQ(second->fullName, "_x_");
    EXPECT_EQ(second->name, "");
    EXPECT_EQ(second->size, 5.0f);
    EXPECT_EQ(second->local.m[12], 1.0f);
    EXPECT_TRUE(Reported(reporter_, "<vekfile,1138>"));
    EXPECT_EQ(file->FindFrame("_x_"), nullptr);
    EXPECT_EQ(file->FindFrame("_x_finger"), nullptr);
    EXPECT_EQ(file->FindFrame("_x_hand"), hand);
    EXPECT_EQ(hand->m_firstChild, nullptr);

    // The records follow their parents.
    vekMatrixTranslation(&body->m_local, 0, 5, 0);
    // The tree is updated before the records. With body moved to y = 5 and bare at x = 1 under it,
    // the record's world position is (1,5,0).
    root->Update(&g_vekIdentityMatrix);
    file->UpdateMarkedFrames();
    EXPECT_EQ(second->world.m[12], 1.0f);
    EXPECT_EQ(second->world.m[13], 5.0f);

    // A clone's records name the clone's frames.
    vekFile* copy = file->Clone(vekFile::kCloneTree);
    ASSERT_EQ(copy->MarkedFrameCount(), 2);
    EXPECT_EQ(copy->MarkedFrameAt(0)->parent, copy->FindFrame("_x_hand"));
    EXPECT_NE(copy->MarkedFrameAt(0)->parent, hand);
    copy->Release(true);
    file->Release(true);

    // A root cannot be an auxiliary point.
    vekFile* lone = LoadedFile("g", NewFrame("_x_top"));
    EXPECT_EQ(lone->MarkedFrameCount(), 0);
    EXPECT_TRUE(Reported(reporter_, "<vekfile,1132>"));
    lone->Release(true);
}

TEST_F(FileTest, ClipsPosesAndTrackOffsets)
{
    vekFrame* root = NewFrame("root");
    vekFrame* limb = NewFrame("limb");
    vekFrame* still = NewFrame("still");
    root->AddChild(limb);
    root->AddChild(still);
    vekAnimSet* set = new vekAnimSet;
    // limb's track 0 runs from (4,6,8) at time 0 to (14,6,8) at time 10, and track 1 stays at
    // (1,2,3). still's keys start at 0.5, so it has none at time 0.
    set->AddTrack(nullptr)->AddPositionKey(0.0f, vekVec3(4, 6, 8), true);
    set->AddTrack(nullptr)->AddPositionKey(0.0f, vekVec3(1, 2, 3), true);
    set->GetTrack(0)->AddPositionKey(10.0f, vekVec3(14, 6, 8), true);
    limb->SetAnimationSet(set);
    vekAnimSet* late = new vekAnimSet;
    late->AddTrack(nullptr)->AddPositionKey(0.5f, vekVec3(4, 6, 8), true);
    late->AddTrack(nullptr)->AddPositionKey(0.5f, vekVec3(1, 2, 3), true);
    still->SetAnimationSet(late);
    still->m_offset = vekVec3(9, 9, 9);

    vekFile* file = vekNewFileArray(1);
    file->SetRoot(root);
    vekAnimClip clips[2];
    // trackIndex is overwritten with each clip's position, so the 7s become 0, 1 and 2.
    clips[0].trackIndex = 7;
    clips[1].trackIndex = 7;
    clips[1].end = 10.0f;
    file->AddAnimClips(clips, 1);
    file->AddAnimClips(clips, 2);
    ASSERT_EQ(file->AnimClipCount(), 3);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(file->GetAnimClip(i)->trackIndex, i);
    EXPECT_EQ(file->GetAnimClip(3), nullptr);
    EXPECT_EQ(file->GetAnimClip(-1), nullptr);
    EXPECT_FALSE(file->PlayAnimClip(3, 0.0f, nullptr));

    // Posing at a time evaluates the tree there and the bind matrices undo that pose.
    ASSERT_TRUE(file->PlayAnimClip(0, 0.0f, nullptr));
    EXPECT_EQ(file->m_currentClip, 0);
    const uint32_t flags = root->m_flags;
    file->PoseAtTime(5.0f, true);
    // At time 5 track 0 is halfway from 4 to 14, giving x = 9, and the bind matrix inverts that to
    // -9.
    EXPECT_EQ(limb->m_world.m[12], 9.0f);
    EXPECT_EQ(limb->m_bind.m[12], -9.0f);
    // Posing leaves the root's flags as they were and the clip unpaused.
    EXPECT_EQ(root->m_flags, flags);
    EXPECT_EQ(root->m_clip.flags & VEK_PLAY_PAUSED, 0u);

    // Offsets: track 0's key at 0 minus track 1's times the scale; frames without keys at 0 keep
    // theirs, but every frame with a set takes the scale and the byte.
    file->m_offsetScale = 2.0f;
    file->m_offsetFlag = 1;
    // For limb: (4,6,8) minus 2 × (1,2,3) = (2,2,2). still keeps its (9,9,9) but takes scale 2 and
    // flag 1, and root, which has no set, keeps scale 1.
    file->ComputeTrackOffsets();
    EXPECT_EQ(limb->m_offset.x, 2.0f);
    EXPECT_EQ(limb->m_offset.y, 2.0f);
    EXPECT_EQ(limb->m_offset.z, 2.0f);
    EXPECT_EQ(still->m_offset.x, 9.0f);
    EXPECT_EQ(still->m_offsetScale, 2.0f);
    EXPECT_EQ(still->m_offsetFlag, 1);
    EXPECT_EQ(root->m_offsetScale, 1.0f);

    file->Release(true);
}

} // namespace
