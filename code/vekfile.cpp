/*
 * Holds one loaded scene: a reference-counted root frame tree plus animation clips, camera
 * records, lights, a world bounding box and auxiliary points. The file's reference count is
 * mirrored on its root frame: AddRef, Release, SetRoot and LetGo keep the frame holding one
 * reference per file reference. Mesh work such as skin binding, classification and texture loading
 * goes through hook pointers that stay null until installed, and each use checks for null. Clone
 * makes a new file that shares or deep-copies the tree and remaps auxiliary points onto it by
 * name.
 */
#include "vekfile.h"
#include "vekerror.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "vekreport.h"

namespace {

const char* const kSource = "vekfile";
// Node flags that Pose puts on the root in place of VEK_NODE_OWN_CLOCK; PoseAtTime and
// CollectMarkedFrames pass the first, PoseAtStart the second.
constexpr uint32_t kPoseFlag = 0x400000;
constexpr uint32_t kPoseStartFlag = 0x800000;

// Auxiliary points are frames named with the "_x_" prefix; a name shorter than three characters
// never matches.
bool IsMarkedName(const std::string& name) { return name.compare(0, 3, "_x_") == 0; }

// The value of a linear or spline position key.
vekVec3 PositionOf(const vekKey* key)
{
    // The spline flag picks which key layout holds the value.
    return key->spline ? static_cast<const vekPositionKeyTCB*>(key)->value
                       : static_cast<const vekPositionKey*>(key)->value;
}

// A null root visits nothing and yields 0.
int32_t ForEachMeshOf(vekFrame* root, vekMeshCallback callback, void* context)
{
    return root ? root->ForEachMesh(callback, context, true, true) : 0;
}

} // namespace

// Static storage starts these hook pointers as null; each caller checks before calling.
vekFile::MeshHooks vekFile::s_meshHooks;
vekFile::LoaderHooks vekFile::s_loaderHooks;

// A frame owned by a file and moved under another frame is let go by the file.
struct vekFileHookInstaller
{
    // Runs during static initialisation, so the frame code can hand a reparented root back to its
    // file through LetGo.
    vekFileHookInstaller() { vekFrame::s_releaseFromFile = &vekFile::LetGo; }
};
static const vekFileHookInstaller s_installer;

// Clone allocates through this; Release frees such files with vekDeleteArray.
vekFile* vekNewFileArray(int32_t n) { return vekNewArray<vekFile>(n); }

// ---- Auxiliary points -----------------------------------------------------------------------

void vekMarkedFrame::InitFromFrame(vekFrame* frame)
{
    fullName = frame->m_name;
    // The name loses the prefix: "_x_hand" becomes "hand", and a bare "_x_" gives an empty name.
    name = fullName.size() > 3 ? fullName.substr(3) : std::string();
    parent = frame->m_parent;
    size = 0.0f;
    if (vekFrameMesh* mesh = frame->GetMesh(0)) {
        const void* first = nullptr;
        int32_t count = 0, stride = 0;
        // The size is the distance of the first vertex position from the frame origin: a first
        // vertex at (3, 4, 0) gives 5.
        if (mesh->Positions(&first, &count, &stride) && first && count > 0) {
            float p[3];
            std::memcpy(p, first, sizeof p);
            size = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        }
    }
    // Both matrices are taken as posed when the points are collected.
    local = frame->m_local;
    world = frame->m_world;
}

void vekMarkedFrame::CopyTo(vekMarkedFrame* destination, vekFile* file) const
{
    destination->name = name;
    destination->fullName = fullName;
    destination->size = size;
    destination->local = local;
    destination->world = world;
    // The parent is looked up by name in the destination file, so a clone's points follow the
    // clone's own frames; it is null when there is no file or the name is missing.
    destination->parent = parent && file ? file->FindFrame(parent->GetName()) : nullptr;
}

// ---- Life -----------------------------------------------------------------------------------

vekFile::vekFile() = default;

vekFile::~vekFile()
{
    ReportLiveReferences(kSource, 68);
    // A shared root outlives this file: it must not point back at it.
    if (m_root && m_root->m_owner == this)
        m_root->m_owner = nullptr;
    m_cameras.clear();
    m_lights.clear();
    delete[] m_clips;
    delete[] m_marked;
    m_box.Invalidate();
    // Lets the loader drop any record it keeps of this file.
    if (s_loaderHooks.forget)
        s_loaderHooks.forget(this);
}

// The root gains the same n, keeping its count level with the file's.
int32_t vekFile::AddRef(int32_t n)
{
    m_refCount += n;
    if (m_root)
        m_root->AddRef(n);
    return m_refCount;
}

// The root is released once per file release; when that takes its count to zero the pointer is
// cleared. The file itself is freed only when its count reaches zero and destroy is set, in the
// way it was allocated. Returns the count after the decrement.
int32_t vekFile::Release(bool destroy)
{
    const int32_t count = --m_refCount;
    if (m_root && m_root->Release(true) == 0)
        m_root = nullptr;
    if (count == 0 && destroy) {
        if (m_arrayElement)
            vekDeleteArray(this);
        else
            delete this;
    }
    return count;
}

void vekFile::LetGo(vekFile* file, vekFrame* frame)
{
    // Only the file's current root is let go; any other frame is ignored.
    if (!file || !frame || file->m_root != frame)
        return;
    frame->m_owner = nullptr;
    file->m_root = nullptr;
    // The frame gives up one reference per file reference and stops as soon as it is destroyed: a
    // file holding 3 references releases the frame up to 3 times.
    for (int32_t i = 0; i < file->m_refCount; ++i) {
        if (frame->Release(true) == 0)
            break;
    }
}

// ---- Tree -----------------------------------------------------------------------------------

void vekFile::SetRoot(vekFrame* frame)
{
    if (frame == m_root)
        return;
    // Together with the reference the caller passes in, the new frame then holds one reference per
    // file reference.
    if (frame)
        frame->AddRef(m_refCount - 1);
    if (vekFrame* old = m_root) {
        old->m_owner = nullptr;
        m_root = nullptr;
        // The old root loses the same share and stops once it is destroyed; its owner link is
        // cleared first so it no longer points at this file.
        for (int32_t i = 0; i < m_refCount; ++i) {
            if (old->Release(true) == 0)
                break;
        }
    }
    m_root = frame;
    if (!frame)
        return;
    frame->m_owner = this;
    if (s_meshHooks.bindSkin) {
        // Every mesh under the new root is bound with the topmost frame of the tree as context.
        vekFrame* top = frame->GetRoot();
        ForEachMeshOf(
            frame,
            [](vekFrameMesh* mesh, void* context) -> int32_t {
                s_meshHooks.bindSkin(mesh, static_cast<vekFrame*>(context));
                return 0;
            },
            top);
    }
}

vekFrame* vekFile::FindFrame(const char* name) const { return m_root ? m_root->FindByName(name) : nullptr; }

int32_t vekFile::ForEachFrame(vekFrameCallback callback, void* argument) const
{
    return m_root && callback ? m_root->ForEachFrame(callback, argument, true, true) : 0;
}

void vekFile::ReclassifyMeshes()
{
    if (!s_meshHooks.classify)
        return;
    ForEachMeshOf(
        m_root,
        [](vekFrameMesh* mesh, void*) -> int32_t {
            s_meshHooks.classify(mesh);
            return 0;
        },
        nullptr);
}

// Returns true in every case, hook or not.
bool vekFile::LoadTextures()
{
    if (s_meshHooks.loadTextures)
        ForEachMeshOf(
            m_root,
            [](vekFrameMesh* mesh, void*) -> int32_t {
                s_meshHooks.loadTextures(mesh);
                return 0;
            },
            nullptr);
    return true;
}

bool vekFile::UnloadTextures()
{
    if (s_meshHooks.unloadTextures)
        ForEachMeshOf(
            m_root,
            [](vekFrameMesh* mesh, void*) -> int32_t {
                s_meshHooks.unloadTextures(mesh);
                return 0;
            },
            nullptr);
    return true;
}

void vekFile::ClearAnimation()
{
    if (m_root)
        m_root->ClearAnimation();
}

// ---- Clips ----------------------------------------------------------------------------------

void vekFile::AddAnimClips(const vekAnimClip* clips, int32_t n)
{
    if (!clips || n < 1)
        return;
    // The array is rebuilt one size larger for each added clip; each added clip's trackIndex
    // becomes its position: 2 clips plus 3 new ones get 2, 3 and 4.
    vekAnimClip* grown = new vekAnimClip[static_cast<size_t>(m_clipCount) + static_cast<size_t>(n)];
    std::copy(m_clips, m_clips + m_clipCount, grown);
    for (int32_t i = 0; i < n; ++i) {
        grown[m_clipCount + i] = clips[i];
        grown[m_clipCount + i].trackIndex = m_clipCount + i;
    }
    delete[] m_clips;
    m_clips = grown;
    m_clipCount += n;
}

vekAnimClip* vekFile::GetAnimClip(int32_t i) const { return i >= 0 && i < m_clipCount ? &m_clips[i] : nullptr; }

bool vekFile::PlayAnimClip(int32_t i, float blendDuration, vekFrame* frame)
{
    // A null frame means the root; with neither a frame nor a valid clip index nothing plays and
    // false is returned.
    if (!frame)
        frame = m_root;
    const vekAnimClip* clip = GetAnimClip(i);
    if (!frame || !clip)
        return false;
    frame->PlayAnimation(*clip, blendDuration);
    frame->SelectBlendTrack(*clip, blendDuration);
    m_currentClip = m_previousClip = i;
    return true;
}

bool vekFile::PlayAnimClipWithFlags(int32_t i, uint32_t flags, float blendDuration, vekFrame* frame)
{
    if (!frame)
        frame = m_root;
    const vekAnimClip* clip = GetAnimClip(i);
    if (!frame || !clip)
        return false;
    frame->PlayAnimationWithFlags(*clip, flags, blendDuration);
    frame->SelectBlendTrack(*clip, blendDuration);
    m_currentClip = m_previousClip = i;
    return true;
}

// ---- Poses ----------------------------------------------------------------------------------

void vekFile::Pose(float time, uint32_t nodeFlag, bool rebuildBindMatrices)
{
    vekFrame* root = m_root;
    if (!root)
        return;
    // Playback and node flags are saved so the pose leaves the tree's clip state as it found it.
    const uint32_t playback = root->m_clip.flags;
    const uint32_t node = root->m_flags;
    root->m_clip.flags |= VEK_PLAY_PAUSED;
    root->m_flags = (root->m_flags & ~VEK_NODE_OWN_CLOCK) | nodeFlag;
    root->m_time = time;
    root->m_changed = 1;
    // Bind matrices are cleared before the update so each world matrix is computed without them;
    // afterwards each bind becomes the inverse of that world, making this pose the bind pose.
    if (rebuildBindMatrices)
        ForEachFrame(
            [](vekFrame* f, void*) -> int32_t {
                f->m_bind.Identity();
                return 0;
            },
            nullptr);
    root->Update(&g_vekIdentityMatrix);
    if (rebuildBindMatrices)
        ForEachFrame(
            [](vekFrame* f, void*) -> int32_t {
                vekMatrixInverse(&f->m_bind, &f->m_world);
                return 0;
            },
            nullptr);
    root->m_clip.flags = playback;
    root->m_flags = node;
}

void vekFile::PoseAtTime(float time, bool rebuildBindMatrices) { Pose(time, kPoseFlag, rebuildBindMatrices); }

void vekFile::PoseAtStart()
{
    if (m_root)
        Pose(m_root->m_clip.start, kPoseStartFlag, false);
}

// ---- Box and offsets ------------------------------------------------------------------------

bool vekFile::ComputeBoundingBox(vekFrame* frame, bool first)
{
    // A null frame means the root; with no frame at all, first comes back unchanged.
    if (!frame)
        frame = m_root;
    if (!frame)
        return first;
    struct Walk
    {
        vekFile* file;
        bool first;
    } walk{this, first};
    frame->ForEachFrame(
        [](vekFrame* f, void* context) -> int32_t {
            auto* w = static_cast<Walk*>(context);
            const vekBoundingBox& own = f->m_box;
            if (!own.m_valid)
                return 0;
            // Every corner in world space: a rotated frame is covered whole.
            float lo[3] = {}, hi[3] = {};
            // Bits of c pick min or max per axis: c = 5 is (maxX, minY, maxZ). A unit cube turned
            // 45 degrees about Y spans about -0.707 to 0.707 in X.
            for (int c = 0; c < 8; ++c) {
                const vekVec3 corner((c & 1) ? own.m_maxX : own.m_minX, (c & 2) ? own.m_maxY : own.m_minY,
                                     (c & 4) ? own.m_maxZ : own.m_minZ);
                vekVec3 p;
                vekVec3TransformCoord(&p, &corner, &f->m_world);
                const float v[3] = {p.x, p.y, p.z};
                for (int a = 0; a < 3; ++a) {
                    lo[a] = c == 0 ? v[a] : std::min(lo[a], v[a]);
                    hi[a] = c == 0 ? v[a] : std::max(hi[a], v[a]);
                }
            }
            vekBoundingBox& box = w->file->m_box;
            // The first valid frame replaces the file box; later frames widen it.
            if (w->first) {
                box.m_minX = lo[0], box.m_maxX = hi[0];
                box.m_minY = lo[1], box.m_maxY = hi[1];
                box.m_minZ = lo[2], box.m_maxZ = hi[2];
                box.m_valid = 1;
                w->first = false;
            } else {
                vekBoundingBox next;
                next.m_minX = lo[0], next.m_maxX = hi[0];
                next.m_minY = lo[1], next.m_maxY = hi[1];
                next.m_minZ = lo[2], next.m_maxZ = hi[2];
                box.ExtendByBox(next);
            }
            box.BuildCorners();
            return 0;
        },
        &walk, true, true);
    // Still true when no frame had a valid box, so a caller can pass the result back as first.
    return walk.first;
}

void vekFile::ComputeTrackOffsets()
{
    ForEachFrame(
        [](vekFrame* f, void* context) -> int32_t {
            const vekFile* file = static_cast<const vekFile*>(context);
            // Frames without an animation set are skipped and keep their offsets.
            if (!f->m_set)
                return 0;
            const vekAnimTrack* t0 = f->m_set->GetTrack(0);
            const vekAnimTrack* t1 = f->m_set->GetTrack(1);
            const vekKey* k0 = t0 ? t0->FindPositionKey(0.0f, 0) : nullptr;
            const vekKey* k1 = t1 ? t1->FindPositionKey(0.0f, 0) : nullptr;
            // The offset is the track-0 position at time 0 minus the track-1 position scaled: a =
            // (10, 0, 0), b = (4, 0, 0), scale 2 gives (2, 0, 0).
            if (k0 && k1) {
                const vekVec3 a = PositionOf(k0), b = PositionOf(k1);
                const float s = file->m_offsetScale;
                f->m_offset = vekVec3(a.x - b.x * s, a.y - b.y * s, a.z - b.z * s);
            }
            // Scale and flag are copied to every frame with a set, even when one of the keys is
            // missing.
            f->m_offsetScale = file->m_offsetScale;
            f->m_offsetFlag = file->m_offsetFlag;
            return 0;
        },
        this);
}

// ---- Camera records and lights --------------------------------------------------------------

vekCameraParams* vekFile::GetCameraParams(int32_t i)
{
    // An index out of range gives null, and RemoveCameraParams ignores it.
    return i >= 0 && i < CameraParamsCount() ? &m_cameras[static_cast<size_t>(i)] : nullptr;
}

void vekFile::AddCameraParams(const vekCameraParams& record) { m_cameras.push_back(record); }

void vekFile::RemoveCameraParams(int32_t i)
{
    if (i >= 0 && i < CameraParamsCount())
        m_cameras.erase(m_cameras.begin() + i);
}

void vekFile::AddLight(const vekLightDesc& descriptor, bool loadBulb)
{
    m_lights.push_back(descriptor);
    // The bulb texture is loaded on the stored copy, not on the caller's descriptor.
    if (loadBulb)
        m_lights.back().LoadBulbTexture(false);
}

// ---- Auxiliary points -----------------------------------------------------------------------

void vekFile::CollectMarkedFrames()
{
    if (!m_root)
        return;
    // Clip 0, when any exists, is played and posed at time 0 so the recorded matrices come from
    // that pose.
    if (m_clipCount > 0)
        PlayAnimClip(0, 0.0f, m_root);
    Pose(0.0f, kPoseFlag, false);

    // Counting pass: only leaves with a parent qualify.
    std::vector<vekFrame*> counted;
    ForEachFrame(
        [](vekFrame* f, void* context) -> int32_t {
            if (!IsMarkedName(f->m_name))
                return 0;
            // Frames without a parent or with children are reported (level 2, box bit) and left in
            // the tree.
            if (!f->m_parent)
                vekReportError(VEK_ERR_AUX_POINT_PARENT, 2, kSource, 1132);
            else if (f->m_firstChild)
                vekReportError(VEK_ERR_AUX_POINT_CHILD, 2, kSource, 1138);
            else
                static_cast<std::vector<vekFrame*>*>(context)->push_back(f);
            return 0;
        },
        &counted);
    if (counted.empty())
        return;

    // Second pass: children first, then the following siblings, then the frame itself. Only
    // the frames counted above are taken, so a frame that loses its last child on the way stays.
    std::vector<vekFrame*> order;
    // The whole order is built before any frame is removed, so detaching frames cannot disturb the
    // walk.
    std::vector<vekFrame*> stack{m_root};
    while (!stack.empty()) {
        vekFrame* f = stack.back();
        stack.pop_back();
        order.push_back(f);
        if (f->m_firstChild)
            stack.push_back(f->m_firstChild);
        if (f->m_next)
            stack.push_back(f->m_next);
    }
    std::reverse(order.begin(), order.end());

    // Any earlier points are discarded; the array is sized by the count from the first pass.
    delete[] m_marked;
    m_markedCount = 0;
    m_marked = new vekMarkedFrame[counted.size()];
    for (vekFrame* f : order) {
        if (std::find(counted.begin(), counted.end(), f) == counted.end())
            continue;
        m_marked[m_markedCount++].InitFromFrame(f);
        // Each point is recorded before it is detached from its parent.
        f->m_parent->RemoveChild(f, false);
    }
}

void vekFile::UpdateMarkedFrames()
{
    for (int32_t i = 0; i < m_markedCount; ++i) {
        vekMarkedFrame& m = m_marked[i];
        // Detached points are recomputed here from their parent's current world matrix; a point
        // with no parent keeps its old world.
        if (m.parent)
            vekMatrixMultiply(&m.world, &m.local, &m.parent->m_world);
    }
}

// ---- Cloning --------------------------------------------------------------------------------

vekFile* vekFile::Clone(uint32_t flags)
{
    vekFile* copy = vekNewFileArray(1);
    copy->m_offsetScale = m_offsetScale;
    copy->m_offsetFlag = m_offsetFlag;
    // The counter makes names distinct: the second clone of "ship" is named "ship_2".
    ++m_cloneCounter;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "_%d", m_cloneCounter);
    copy->m_name = m_name + suffix;
    copy->m_cameras = m_cameras;
    copy->m_lights = m_lights;
    if (m_clipCount > 0) {
        copy->m_clips = new vekAnimClip[static_cast<size_t>(m_clipCount)];
        std::copy(m_clips, m_clips + m_clipCount, copy->m_clips);
        copy->m_clipCount = m_clipCount;
    }

    vekFrame* root = nullptr;
    if (m_root) {
        // With kCloneTree the tree is copied; otherwise both files share the same root and it
        // gains one reference before SetRoot takes it.
        if (flags & kCloneTree) {
            root = m_root->Clone(nullptr, flags, true, true);
        } else {
            root = m_root;
            root->AddRef(1);
        }
    }
    copy->SetRoot(root);

    copy->m_box.Copy(m_box);
    // The copied box is attached to the new file's root, shared or cloned.
    copy->m_box.m_owner = root;

    if (m_markedCount > 0) {
        copy->m_marked = new vekMarkedFrame[static_cast<size_t>(m_markedCount)];
        copy->m_markedCount = m_markedCount;
        for (int32_t i = 0; i < m_markedCount; ++i)
            m_marked[i].CopyTo(&copy->m_marked[i], copy);
    }
    // Meshes are reclassified even when the tree is shared with the source.
    copy->ReclassifyMeshes();
    return copy;
}
