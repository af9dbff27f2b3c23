/*
 * Frame tree nodes: reference counting that spreads over a frame's mesh lists and children, tree
 * edits, name searches and callbacks, mesh list editing, animation setup over a subtree, copying
 * and the per-frame update. Every AddRef or Release on a frame is repeated on each of its mesh
 * lists and children, so AddChild and RemoveChild add or drop the parent's count on the moved
 * child. Animation setup walks a subtree but stops at frames that run their own clock. Update
 * walks siblings in a loop and recurses into children; it derives inherited flags, time, and
 * local, world and skin matrices before queuing meshes. The two static hooks are installed from
 * outside, and while unset their steps are skipped.
 */
#include "vekframe.h"

#include <cstdio>
#include <cstring>

#include "vekcamera.h"
#include "vekreport.h"
#include "windows/pc/ivek.h"

// Called when a parentless frame owned by a file is put under another frame; null skips the call.
vekFrame::FileReleaser vekFrame::s_releaseFromFile = nullptr;
// Makes the mesh lists that SelectMeshList appends; while it is null, no list can be created.
vekFrame::MeshListFactory vekFrame::s_createMeshList = nullptr;

// ---- Mesh lists ---------------------------------------------------------------------------

int32_t vekFrameMeshList::MeshCount() const
{
    // Counted by walking the list, so each call is linear in the number of meshes.
    int32_t n = 0;
    for (vekFrameMesh* m = FirstMesh(); m; m = NextMesh(m))
        ++n;
    return n;
}

vekFrameMesh* vekFrameMeshList::MeshAt(int32_t index) const
{
    // Negative indices and indices past the end give null.
    if (index < 0)
        return nullptr;
    vekFrameMesh* m = FirstMesh();
    for (int32_t i = 0; m && i < index; ++i)
        m = NextMesh(m);
    return m;
}

bool vekFrameMeshList::Contains(const vekFrameMesh* mesh) const
{
    for (vekFrameMesh* m = FirstMesh(); m; m = NextMesh(m)) {
        if (m == mesh)
            return true;
    }
    return false;
}

// A list is released, with destroy set, only when destroy is asked for; otherwise nothing is
// released here.
void vekFrameMeshLists::DeleteElement(vekFrameMeshList* list, bool destroy)
{
    if (list && destroy)
        list->Release(true);
}

vekFrame* vekNewFrameArray(int32_t n) { return vekNewArray<vekFrame>(n); }

// ---- Life ---------------------------------------------------------------------------------

vekFrame::vekFrame() { m_box.m_owner = this; }

vekFrame::~vekFrame()
{
    ReportLiveReferences("vekframe", 53);
    // Cameras are told this frame is going before its parts are freed.
    vekCamera::ForgetFrame(this);
    delete m_planeShadow;
    delete m_shadowVolume;
    // Destroyed while still referenced: the first child goes with the remaining references.
    for (int32_t i = 0; m_firstChild && i < m_refCount; ++i) {
        if (m_firstChild->Release(true) == 0)
            m_firstChild = nullptr;
    }
    // Children still attached keep no pointer back to the freed frame.
    for (vekFrame* c = m_firstChild; c; c = c->m_next)
        c->m_parent = nullptr;
    delete m_deformation;
    m_meshLists.Clear();
}

// The same n goes to every mesh list and every child, recursively, so a whole subtree's counts
// rise together; the return is this frame's new count.
int32_t vekFrame::AddRef(int32_t n)
{
    vekAnimNode::AddRef(n);
    for (vekFrameMeshList* l = m_meshLists.Head(); l; l = vekFrameMeshLists::Next(l))
        l->AddRef(n);
    for (vekFrame* c = m_firstChild; c; c = c->m_next)
        c->AddRef(n);
    return m_refCount;
}

int32_t vekFrame::Release(bool destroy)
{
    // Releasing a frame already at zero does nothing.
    if (m_refCount == 0)
        return 0;
    const int32_t count = ReleaseNode();
    // At zero the frame keeps no current list.
    if (count == 0)
        m_currentMeshList = nullptr;

    vekFrameMeshList* l = m_meshLists.Head();
    while (l) {
        vekFrameMeshList* next = vekFrameMeshLists::Next(l);
        // Lists of type 1 leave the frame on every release: they are destroyed when destroy is set
        // and otherwise released once.
        if (l->Type() == 1) {
            m_meshLists.Remove(l, destroy);
            if (!destroy)
                l->Release(false);
        } else {
            // Other lists lose their frame link when the frame's count reaches zero.
            if (count == 0)
                l->SetFrame(nullptr, false);
            // A list about to go leaves the frame's list first.
            if (destroy && l->m_refCount == 1)
                m_meshLists.Remove(l, false);
            l->Release(destroy);
        }
        l = next;
    }

    // Every child is released once, always with destroy set, whatever was asked of this frame. The
    // first-child link is cleared if the first child reaches zero.
    if (vekFrame* child = m_firstChild) {
        vekFrame* sibling = child->m_next;
        if (child->Release(true) == 0)
            m_firstChild = nullptr;
        while (sibling) {
            vekFrame* next = sibling->m_next;
            sibling->Release(true);
            sibling = next;
        }
    }

    // Frames made through the array allocator are freed through it; others with delete.
    if (count == 0 && destroy) {
        if (m_arrayElement)
            vekDeleteArray(this);
        else
            delete this;
    }
    return count;
}

// ---- Tree ---------------------------------------------------------------------------------

vekFrame* vekFrame::GetRoot()
{
    vekFrame* f = this;
    while (f->m_parent)
        f = f->m_parent;
    return f;
}

vekFrame* vekFrame::GetChild(int32_t n) const
{
    if (n < 0)
        return nullptr;
    vekFrame* c = m_firstChild;
    for (int32_t i = 0; c && i < n; ++i)
        c = c->m_next;
    return c;
}

vekFrame* vekFrame::LastSibling()
{
    // A root is its own last sibling; otherwise this is the last of the parent's children.
    if (!m_parent)
        return this;
    vekFrame* c = m_parent->m_firstChild;
    while (c && c->m_next)
        c = c->m_next;
    return c;
}

bool vekFrame::IsAncestorOf(const vekFrame* frame) const
{
    // The walk starts at the frame's parent, so no frame is its own ancestor, and a null frame has
    // none.
    for (const vekFrame* f = frame ? frame->m_parent : nullptr; f; f = f->m_parent) {
        if (f == this)
            return true;
    }
    return false;
}

bool vekFrame::AddChild(vekFrame* child)
{
    // Refusing an ancestor of this frame keeps the tree free of cycles.
    if (!child || child == this || child->IsAncestorOf(this))
        return false;
    // Brings a fresh child of count 1 up to the parent's count. A child of count 2 moved from a
    // parent of count 2 to one of count 3 goes to 4, then 5 with the extra reference, and
    // RemoveChild's two releases leave it at 3.
    child->AddRef(m_refCount - 1);
    if (child->m_parent) {
        child->AddRef(1);
        if (!child->m_parent->RemoveChild(child, false))
            return false;
    } else if (child->m_owner) {
        // The extra reference is taken before the hook lets the owning file give up the frame.
        child->AddRef(1);
        if (s_releaseFromFile)
            s_releaseFromFile(child->m_owner, child);
    }
    // New children are appended after the last existing child.
    child->m_next = nullptr;
    if (m_firstChild) {
        vekFrame* lastChild = m_firstChild;
        while (lastChild->m_next)
            lastChild = lastChild->m_next;
        lastChild->m_next = child;
    } else {
        m_firstChild = child;
    }
    child->m_parent = this;
    return true;
}

namespace {

void CollectSubtree(vekFrame* frame, std::vector<vekFrame*>& out)
{
    // The frame and every frame below it, depth first.
    out.push_back(frame);
    for (vekFrame* c = frame->m_firstChild; c; c = c->m_next)
        CollectSubtree(c, out);
}

// Every mesh in every list of the frame and its descendants loses its skin if that skin uses any
// of the given bones.
void DropSkinsUsing(vekFrame* frame, const std::vector<vekFrame*>& bones)
{
    for (vekFrameMeshList* l = frame->m_meshLists.Head(); l; l = vekFrameMeshLists::Next(l)) {
        for (vekFrameMesh* m = l->FirstMesh(); m; m = l->NextMesh(m)) {
            for (vekFrame* bone : bones) {
                if (m->SkinUses(bone)) {
                    m->RemoveSkin();
                    break;
                }
            }
        }
    }
    for (vekFrame* c = frame->m_firstChild; c; c = c->m_next)
        DropSkinsUsing(c, bones);
}

} // namespace

bool vekFrame::RemoveChild(vekFrame* child, bool moveGrandchildren)
{
    if (!child || child->m_parent != this)
        return false;
    vekFrame* prev = nullptr;
    vekFrame* c = m_firstChild;
    while (c && c != child) {
        prev = c;
        c = c->m_next;
    }
    if (!c)
        return false;
    // Grandchildren are appended to this frame's children one by one. Each AddChild takes the
    // child's first child out through RemoveChild, and the loop stops early if a move fails.
    if (moveGrandchildren) {
        while (vekFrame* grandchild = child->m_firstChild) {
            if (!AddChild(grandchild))
                break;
        }
        // Moving may have reordered nothing before the child, but find it again.
        prev = nullptr;
        for (c = m_firstChild; c != child; c = c->m_next)
            prev = c;
    }
    std::vector<vekFrame*> subtree;
    CollectSubtree(child, subtree);
    // Skins anywhere in the tree that use a frame of the detached subtree are removed before it is
    // unlinked.
    DropSkinsUsing(GetRoot(), subtree);

    if (prev)
        prev->m_next = child->m_next;
    else
        m_firstChild = child->m_next;
    child->m_parent = nullptr;
    child->m_next = nullptr;
    // The child drops one reference per reference of this parent and stops once it is freed. A
    // child at count 2 under a parent at count 2 is destroyed, so callers that keep the child add
    // a reference first.
    for (int32_t i = 0; i < m_refCount; ++i) {
        if (child->Release(true) == 0)
            break;
    }
    return true;
}

bool vekFrame::SetParent(vekFrame* parent, bool safe)
{
    // The unsafe form sets the parent link only; no child list or count changes.
    if (!safe) {
        m_parent = parent;
        return true;
    }
    // A frame cannot become its own parent or a child of one of its descendants.
    if (parent && (parent == this || IsAncestorOf(parent)))
        return false;
    if (m_parent) {
        // The extra reference keeps the frame alive through RemoveChild: a frame of count 2 under
        // a parent of count 2 rises to 3 and is left at 1 once detached.
        AddRef(1);
        m_parent->RemoveChild(this, false);
        m_parent = nullptr;
    }
    if (parent)
        return parent->AddChild(this);
    return true;
}

bool vekFrame::InsertAsSibling(vekFrame* frame, bool safe)
{
    // The unsafe form only overwrites this frame's next link. The safe form appends frame at the
    // end of the parent's children, not directly after this one.
    if (!safe) {
        m_next = frame;
        return true;
    }
    if (!frame || !m_parent || frame->IsAncestorOf(this))
        return false;
    return m_parent->AddChild(frame);
}

// ---- Searches -----------------------------------------------------------------------------

vekFrame* vekFrame::FindByName(const char* name)
{
    if (!name)
        return nullptr;
    // This frame, its subtree, then its following siblings with theirs.
    std::vector<vekFrame*> pending{this};
    // Explicit stack: the next sibling is pushed before the first child, so a frame's children are
    // searched before its following siblings.
    while (!pending.empty()) {
        vekFrame* f = pending.back();
        pending.pop_back();
        if (f->m_name == name)
            return f;
        if (f->m_next)
            pending.push_back(f->m_next);
        if (f->m_firstChild)
            pending.push_back(f->m_firstChild);
    }
    return nullptr;
}

// A prefix test: any name beginning with the four characters Bone counts.
bool vekFrame::IsBone() const { return m_name.size() >= 4 && m_name.compare(0, 4, "Bone") == 0; }

vekFrame* vekFrame::FindBone()
{
    vekFrame* found = nullptr;
    // Walks up to the root keeping the last match, so the result is the outermost Bone frame on
    // the path, or null if there is none.
    for (vekFrame* f = this; f; f = f->m_parent) {
        if (f->IsBone())
            found = f;
    }
    return found;
}

int32_t vekFrame::ForEachFrame(vekFrameCallback callback, void* context, bool siblings, bool children)
{
    for (vekFrame* f = this; f;) {
        // The next sibling is read before the callback, so the callback may unlink or move the
        // frame.
        vekFrame* next = f->m_next;
        const int32_t r = callback(f, context);
        // A return of 0 continues, and -1 skips this frame's children but goes on with its
        // siblings; any other value stops the walk and is returned.
        if (r != 0 && r != -1)
            return r;
        if (r != -1 && children && f->m_firstChild) {
            const int32_t inner = f->m_firstChild->ForEachFrame(callback, context, true, true);
            if (inner != 0)
                return inner;
        }
        if (!siblings)
            break;
        f = next;
    }
    return 0;
}

int32_t vekFrame::ForEachMesh(vekMeshCallback callback, void* context, bool siblings, bool children)
{
    // Only each frame's current mesh list is visited; a nonzero callback return stops everything
    // and is returned.
    for (vekFrame* f = this; f; f = siblings ? f->m_next : nullptr) {
        if (vekFrameMeshList* l = f->m_currentMeshList) {
            for (vekFrameMesh* m = l->FirstMesh(); m;) {
                // Next is read before the callback, so the callback may remove the mesh it was
                // given.
                vekFrameMesh* next = l->NextMesh(m);
                if (const int32_t r = callback(m, context))
                    return r;
                m = next;
            }
        }
        if (children && f->m_firstChild) {
            if (const int32_t r = f->m_firstChild->ForEachMesh(callback, context, true, true))
                return r;
        }
    }
    return 0;
}

// Uses the world matrix from the last update.
void vekFrame::TransformPoint(const vekVec3* in, vekVec3* out) const { vekVec3TransformCoord(out, in, &m_world); }

void vekFrame::TransformPointInPlace(vekVec3* point) const { vekVec3TransformCoord(point, point, &m_world); }

// ---- Meshes -------------------------------------------------------------------------------

bool vekFrame::SelectMeshList(int32_t index, bool create)
{
    // The index may equal the list count to append a new list, when create is set and the factory
    // exists. With two lists, index 2 creates a third and index 3 fails.
    if (index < 0)
        return false;
    const int32_t n = m_meshLists.Count();
    if (index >= n) {
        if (!create || index != n || !s_createMeshList)
            return false;
        vekFrameMeshList* list = s_createMeshList();
        if (!list)
            return false;
        list->SetFrame(this, false);
        // The new list is brought to the frame's count, so it is released in step with the frame.
        list->AddRef(m_refCount - 1);
        m_meshLists.Append(list);
    }
    m_meshListIndex = index;
    m_currentMeshList = m_meshLists.GetAt(index);
    return true;
}

vekFrameMesh* vekFrame::GetMesh(int32_t n) const { return m_currentMeshList ? m_currentMeshList->MeshAt(n) : nullptr; }

bool vekFrame::AddMesh(vekFrameMesh* mesh)
{
    // A mesh already in the current list is refused; a frame without a current list gets list 0,
    // created if needed.
    if (!mesh || (m_currentMeshList && m_currentMeshList->Contains(mesh)))
        return false;
    if (!m_currentMeshList && !SelectMeshList(0, true))
        return false;
    // The mesh leaves its previous list without being destroyed.
    if (vekFrameMeshList* old = mesh->Group())
        old->RemoveMesh(mesh, false);
    m_currentMeshList->AddMesh(mesh);
    mesh->SetFrame(this);
    // Tells UpdateNode to rebuild the morph before applying it.
    m_meshesChanged = 1;
    return true;
}

bool vekFrame::RemoveMesh(vekFrameMesh* mesh, bool destroy)
{
    // Only the current list is searched; emptying it removes and destroys the list.
    vekFrameMeshList* list = m_currentMeshList;
    if (!mesh || !list || !list->Contains(mesh))
        return false;
    list->RemoveMesh(mesh, destroy);
    if (!list->FirstMesh())
        RemoveMeshList(list, true);
    return true;
}

bool vekFrame::RemoveMeshAt(int32_t index, bool destroy) { return RemoveMesh(GetMesh(index), destroy); }

bool vekFrame::RemoveMeshList(vekFrameMeshList* list, bool destroy)
{
    bool attached = false;
    // Membership is checked by walking this frame's lists, so a list of another frame is refused.
    for (vekFrameMeshList* l = m_meshLists.Head(); l; l = vekFrameMeshLists::Next(l))
        attached |= l == list;
    if (!list || !attached)
        return false;
    // The current list falls back to the previous one, which is null when the first list goes.
    if (list == m_currentMeshList)
        m_currentMeshList = vekFrameMeshLists::Prev(list);
    m_meshLists.Remove(list, destroy);
    return true;
}

bool vekFrame::MergeMeshes()
{
    vekFrameMeshList* list = m_currentMeshList;
    if (!list)
        return true;
    // Each later mesh with the same material as an earlier one is merged into it and destroyed. A
    // failed merge returns false and keeps the merges already made.
    for (vekFrameMesh* m = list->FirstMesh(); m; m = list->NextMesh(m)) {
        for (vekFrameMesh* other = list->NextMesh(m); other;) {
            vekFrameMesh* next = list->NextMesh(other);
            if (m->SameMaterial(other)) {
                if (!m->Merge(other))
                    return false;
                list->RemoveMesh(other, true);
            }
            other = next;
        }
    }
    return true;
}

// ---- Animation on the subtree -------------------------------------------------------------

void vekFrame::PlayAnimation(const vekAnimClip& clip, float blendInDuration)
{
    m_clip = clip;
    // Time restarts at the clip's start unless a keep-time or pose flag is set; blendStart records
    // whichever time is used.
    if (!(clip.flags & (VEK_PLAY_KEEP_TIME | VEK_PLAY_POSE | VEK_PLAY_POSE_START)))
        m_time = clip.start;
    m_clip.blendStart = m_time;
    // Children without their own clock take this time.
    if (m_firstChild)
        m_firstChild->SetTimeInSubtree(m_time);
    m_restartRequest = 1;
    m_looped = 0;
    m_bounced = 0;
    m_reverseRequest = 0;
    // SetBlendInDuration reaches this frame's following siblings as well as the subtree.
    SetBlendInDuration(blendInDuration);
    // From now on this frame runs its own clock; forcing the track selection lets it pass the
    // own-clock test.
    m_flags |= VEK_FRAME_OWN_CLOCK;
    m_trackSelected = 1;
    SelectTrack(clip.trackIndex, true, false, true);
}

void vekFrame::PlayAnimationWithFlags(const vekAnimClip& clip, uint32_t flags, float blendInDuration)
{
    // A copy, so the caller's clip keeps its flags.
    vekAnimClip copy = clip;
    copy.flags = flags;
    PlayAnimation(copy, blendInDuration);
}

void vekFrame::SelectTrack(int32_t index, bool subtree, bool siblings, bool force)
{
    // force lets only the first frame pass the own-clock test; later siblings and subtree frames
    // that run their own clock are skipped along with their subtrees. A missing track index falls
    // back to track 0.
    for (vekFrame* f = this; f; f = siblings ? f->m_next : nullptr) {
        if (force || !(f->m_flags & VEK_FRAME_OWN_CLOCK)) {
            f->m_trackSelected = 1;
            if (f->m_set) {
                if (vekAnimTrack* t = f->m_set->GetTrack(index)) {
                    f->m_trackIndex = index;
                    f->m_track = t;
                } else {
                    f->m_trackIndex = 0;
                    f->m_track = f->m_set->GetTrack(0);
                }
            }
            if (subtree && f->m_firstChild)
                f->m_firstChild->SelectTrack(index, true, true, false);
        }
        force = false;
    }
}

namespace {

void SetBlendTrackInSubtree(vekFrame* frame, int32_t index, bool isTop)
{
    // The top frame is taken without its siblings. Below it, clocked frames and their subtrees are
    // skipped, and a frame without a set gets no blend track.
    for (vekFrame* f = frame; f; f = isTop ? nullptr : f->m_next) {
        if (!isTop && (f->m_flags & VEK_FRAME_OWN_CLOCK))
            continue;
        f->m_blendTrackIndex = index;
        f->m_blendTrack = f->m_set ? f->m_set->GetTrack(index) : nullptr;
        if (f->m_firstChild)
            SetBlendTrackInSubtree(f->m_firstChild, index, false);
    }
}

} // namespace

void vekFrame::SelectBlendTrack(const vekAnimClip& clip, float weight)
{
    SetBlendTrackInSubtree(this, clip.trackIndex, true);
    SetTrackBlendWeight(weight);
}

void vekFrame::SetTrackBlendWeight(float weight)
{
    // Unlike track selection, the weight reaches every frame below, clocked or not, and this
    // frame's following siblings too.
    for (vekFrame* f = this; f; f = f->m_next) {
        f->m_trackBlendWeight = weight;
        if (f->m_firstChild)
            f->m_firstChild->SetTrackBlendWeight(weight);
    }
}

void vekFrame::SetBlendInDuration(float duration)
{
    for (vekFrame* f = this; f; f = f->m_next) {
        f->m_blendInDuration = duration;
        // Blend-in is active for a nonzero duration, and its weight restarts at 1.
        f->m_blendInActive = duration != 0.0f ? 1 : 0;
        f->m_blendInWeight = 1.0f;
        if (f->m_firstChild)
            f->m_firstChild->SetBlendInDuration(duration);
    }
}

void vekFrame::SetTimeInSubtree(float time)
{
    // A clocked frame keeps its own time and passes it on to the siblings after it, but not to its
    // children. For siblings A, B and C, with B clocked at 2 and 5 given, A gets 5, B stays at 2
    // and C gets 2.
    for (vekFrame* f = this; f; f = f->m_next) {
        if (!(f->m_flags & VEK_FRAME_OWN_CLOCK)) {
            f->m_time = time;
            if (f->m_firstChild)
                f->m_firstChild->SetTimeInSubtree(time);
        } else {
            time = f->m_time;
        }
    }
}

void vekFrame::ClearCurrentTrack(bool subtree, bool siblings, bool force)
{
    for (vekFrame* f = this; f; f = siblings ? f->m_next : nullptr) {
        // Same skipping rule as SelectTrack: the test is forced for the first frame only.
        if (force || !(f->m_flags & VEK_FRAME_OWN_CLOCK)) {
            f->m_track = nullptr;
            if (subtree && f->m_firstChild)
                f->m_firstChild->ClearCurrentTrack(true, true, false);
        }
        force = false;
    }
}

void vekFrame::ClearAnimation()
{
    // Clears the first five flag bits of this frame only; the subtree loses its current tracks,
    // except below clocked frames.
    m_flags &= ~0x1Fu;
    m_track = nullptr;
    if (m_firstChild)
        m_firstChild->ClearCurrentTrack(true, true, false);
}

void vekFrame::SetFlags(uint32_t flags)
{
    // Replaces every flag; display bits mark the current list dirty.
    m_flags = flags;
    m_hiddenByInheritance = 0;
    if ((flags & VEK_FRAME_DISPLAY_BITS) && m_currentMeshList)
        m_currentMeshList->MarkDirty();
}

void vekFrame::SetHidden(bool visible, bool subtree)
{
    // A visible of false hides the frame alone or its whole subtree. The inherited hidden bits are
    // cleared too and are set again from the parent on the next update.
    m_flags &= ~(VEK_FRAME_HIDDEN_BY_PARENT | VEK_FRAME_HIDDEN | VEK_FRAME_HIDDEN_SUBTREE);
    m_hiddenByInheritance = 0;
    if (!visible)
        m_flags |= subtree ? VEK_FRAME_HIDDEN_SUBTREE : VEK_FRAME_HIDDEN;
}

void vekFrame::SetFrozen(bool running, bool subtree)
{
    m_flags &= ~(VEK_FRAME_FROZEN_BY_PARENT | VEK_FRAME_FROZEN | VEK_FRAME_FROZEN_SUBTREE);
    if (!running)
        m_flags |= subtree ? VEK_FRAME_FROZEN_SUBTREE : VEK_FRAME_FROZEN;
}

vekMatrixPair* vekFrame::GetPostTransform()
{
    // Created on first request and kept; UpdateNode applies its second matrix.
    if (!m_postTransform)
        m_postTransform = new vekMatrixPair;
    return m_postTransform;
}

vekMatrixPair* vekFrame::GetPreTransform()
{
    if (!m_preTransform)
        m_preTransform = new vekMatrixPair;
    return m_preTransform;
}

void vekFrame::RemapBoneIndices(const int32_t* map, int32_t base, int32_t count, bool addBase)
{
    // Entries inside [base, base+count) are replaced through map, and a count of 0 or less leaves
    // no upper bound. With base 10, count 5 and map[0] 3, entry 10 becomes 3, or 13 with addBase,
    // while 15 stays unchanged.
    if (!m_boneIndices || !map)
        return;
    for (std::vector<int32_t>& indices : *m_boneIndices) {
        for (int32_t& e : indices) {
            if (e < base || (count > 0 && e >= base + count))
                continue;
            e = map[e - base] + (addBase ? base : 0);
        }
    }
}

// Four plus the size the set reports, or 4 without a set.
int32_t vekFrame::AnimationSize() const { return 4 + (m_set ? m_set->MemorySize() : 0); }

// ---- Copies -------------------------------------------------------------------------------

vekFrame* vekFrame::Clone(vekFrame* newParent, uint32_t flags, bool withSiblings, bool withChildren)
{
    // The copy joins newParent through the safe SetParent, so its count follows the parent's; its
    // box owner is reset to the copy.
    vekFrame* copy = vekNewFrameArray(1);
    copy->m_name = m_name;
    copy->m_flags = m_flags;
    copy->m_box.Copy(m_box);
    copy->m_box.m_owner = copy;
    copy->SetParent(newParent, true);

    for (vekFrameMeshList* l = m_meshLists.Head(); l; l = vekFrameMeshLists::Next(l)) {
        if (vekFrameMeshList* listCopy = l->Clone(copy, flags)) {
            // Each cloned list is brought to the copy's count.
            listCopy->AddRef(copy->m_refCount - 1);
            copy->m_meshLists.Append(listCopy);
        }
    }
    // Selects the same list index without creating one.
    copy->SelectMeshList(m_meshListIndex, false);

    CopyAnimationTo(copy);
    // The copied morph deforms the copy's own meshes.
    if (copy->m_morph)
        copy->m_meshesChanged = 1;
    copy->m_fileVector = m_fileVector;
    copy->m_bind = m_bind;
    copy->m_skin = m_skin;
    copy->m_world = m_world;
    copy->m_local = m_local;

    if (m_set) {
        // With flag 0x10 the set is cloned and the track and blend track are reselected on the
        // clone; otherwise the set is shared and gains a reference.
        if (flags & 0x10) {
            copy->SetAnimationSet(m_set->Clone());
            copy->m_trackSelected = 1;
            copy->SelectTrack(m_trackIndex, false, false, true);
            copy->m_blendTrackIndex = m_blendTrackIndex;
            copy->m_blendTrack = copy->m_set->GetTrack(m_blendTrackIndex);
        } else {
            m_set->AddRef(1);
            copy->SetAnimationSet(m_set);
        }
    }

    copy->m_adjacency.CopyFrom(m_adjacency);
    copy->m_values = m_values;
    if (m_boneIndices)
        copy->m_boneIndices = std::make_unique<vekBoneIndexTable>(*m_boneIndices);

    // Children are cloned under the copy along with their siblings. The original's following
    // siblings are cloned under newParent, each without siblings, since this loop walks the chain.
    // Only the copy of this frame is returned.
    if (withChildren && m_firstChild)
        m_firstChild->Clone(copy, flags, true, true);
    if (withSiblings) {
        for (vekFrame* s = m_next; s; s = s->m_next)
            s->Clone(newParent, flags, false, true);
    }
    return copy;
}

namespace {

// Gives the frame a new set with one track holding one position key at time 0.
void PoseRigFrame(vekFrame* frame, const vekVec3& position)
{
    vekAnimSet* set = new vekAnimSet;
    vekAnimTrack* track = set->AddTrack(nullptr);
    track->AddPositionKey(0.0f, position, false);
    frame->SetAnimationSet(set);
    frame->m_trackSelected = 1;
    frame->m_trackIndex = 0;
    frame->m_track = set->GetTrack(0);
    frame->SelectTrack(0, true, false, true);
}

} // namespace

vekFrame* vekFrame::CreateCameraRig(const vekVec3& eye, const vekVec3& target, int32_t index)
{
    // Names are searched from the root, but new frames become children of this frame.
    vekFrame* root = GetRoot();
    char cameraName[32];
    char targetName[40];
    int32_t number = index + 1;
    // Index -1 takes the first number from 1 to 1000 for which neither name exists anywhere in the
    // tree, and null when all are taken; otherwise index 0 gives Camera1.
    if (index == -1) {
        number = 0;
        for (int32_t n = 1; n <= 1000; ++n) {
            snprintf(cameraName, sizeof cameraName, "Camera%d", n);
            snprintf(targetName, sizeof targetName, "Camera%d.Target", n);
            if (!root->FindByName(cameraName) && !root->FindByName(targetName)) {
                number = n;
                break;
            }
        }
        if (number == 0)
            return nullptr;
    }
    snprintf(cameraName, sizeof cameraName, "Camera%d", number);
    snprintf(targetName, sizeof targetName, "Camera%d.Target", number);

    // Existing frames of those names are reused and posed again.
    vekFrame* camera = root->FindByName(cameraName);
    if (!camera) {
        camera = vekNewFrameArray(1);
        camera->SetName(cameraName);
        AddChild(camera);
    }
    vekFrame* targetFrame = root->FindByName(targetName);
    if (!targetFrame) {
        targetFrame = vekNewFrameArray(1);
        targetFrame->SetName(targetName);
        AddChild(targetFrame);
    }
    // Each frame gets a new set whose single key holds its position.
    PoseRigFrame(camera, eye);
    PoseRigFrame(targetFrame, target);
    return camera;
}

// ---- Update -------------------------------------------------------------------------------

bool vekFrame::Update(const vekMatrix* parentMatrix)
{
    // Siblings share the parent matrix; walking them in a loop keeps wide
    // trees off the stack.
    for (vekFrame* f = this; f; f = f->m_next)
        f->UpdateNode(parentMatrix);
    return true;
}

void vekFrame::UpdateNode(const vekMatrix* parentMatrix)
{
    // Inherited flags are cleared and derived anew from the parent on every update.
    vekFrame* p = m_parent;
    if (p) {
        const bool wasHiddenByParent = (m_flags & VEK_FRAME_HIDDEN_BY_PARENT) != 0;
        m_flags &= ~(VEK_FRAME_INHERITED | VEK_FRAME_HIDDEN_BY_PARENT | 0x80000u | VEK_FRAME_FROZEN_BY_PARENT);
        if (p->m_flags & VEK_FRAME_INHERITED)
            m_flags |= VEK_FRAME_INHERITED;
        // A frame not hidden by its own flag records that the hiding came from its parent, so it
        // can show again when the parent does.
        if (p->m_flags & (VEK_FRAME_HIDDEN_BY_PARENT | VEK_FRAME_HIDDEN_SUBTREE)) {
            if (!(m_flags & VEK_FRAME_HIDDEN))
                m_hiddenByInheritance = 1;
            m_flags |= VEK_FRAME_HIDDEN_BY_PARENT | VEK_FRAME_HIDDEN;
        } else if (wasHiddenByParent && m_hiddenByInheritance) {
            // The parent shows its subtree again: drop what the hiding added.
            m_flags &= ~VEK_FRAME_HIDDEN;
            m_hiddenByInheritance = 0;
        }
        // Pose flags pass down and are cleared at the end of each frame's update, so they last for
        // one pass through the subtree.
        if (p->m_flags & VEK_FRAME_POSE)
            m_flags |= VEK_FRAME_POSE;
        if (p->m_flags & VEK_FRAME_POSE_START)
            m_flags |= VEK_FRAME_POSE_START;
        if (p->m_flags & (VEK_FRAME_FROZEN_BY_PARENT | VEK_FRAME_FROZEN_SUBTREE))
            m_flags |= VEK_FRAME_FROZEN_BY_PARENT;
    }

    // A frozen frame keeps its time and matrices; depth hiding, queuing, deformation, children and
    // shadows still run.
    const bool frozen = (m_flags & (VEK_FRAME_FROZEN_BY_PARENT | VEK_FRAME_FROZEN | VEK_FRAME_FROZEN_SUBTREE)) != 0;
    const bool posing = (m_flags & (VEK_FRAME_POSE | VEK_FRAME_POSE_START)) != 0;
    if (!frozen) {
        // No-step frames report no change and skip the pre- and post-transforms once.
        if (m_flags & VEK_FRAME_NO_STEP) {
            m_changed = 0;
            m_skipTransforms = 1;
        } else if (m_flags & VEK_FRAME_OWN_CLOCK) {
            AdvanceTime();
        } else if (p) {
            // Without its own clock, a frame copies its parent's time and blend state.
            m_time = p->m_time;
            m_changed = p->m_changed;
            m_blendInWeight = p->m_blendInWeight;
            m_trackBlendWeight = p->m_trackBlendWeight;
            m_looped = p->m_looped;
            m_bounced = p->m_bounced;
            m_reverseRequest = p->m_reverseRequest;
        }

        // The morph is rebuilt only after its meshes changed, and it is not applied while posing.
        if (m_morph && !posing) {
            if (m_meshesChanged) {
                m_morph->Rebuild(this);
                m_meshesChanged = 0;
            }
            m_morph->Apply(m_time);
        }

        if (m_track) {
            EvalPosition(m_time);
            EvalRotation(m_time);
            EvalScale(m_time);
            vekMatrix scale, rotation;
            vekMatrixScaling(&scale, m_scale.x, m_scale.y, m_scale.z);
            m_rotation.ToMatrix(&rotation);
            // Local is the scale followed by the rotation, with the position as translation.
            vekMatrixMultiply(&m_local, &scale, &rotation);
            m_local.m[12] = m_position.x;
            m_local.m[13] = m_position.y;
            m_local.m[14] = m_position.z;
            // Offsets apply on any track other than 0, or when the offset flag is set: position
            // (1,0,0), offset scale 2 and offset (0,1,0) give (2,1,0).
            if (m_trackIndex != 0 || m_offsetFlag) {
                if (m_offsetScale != 1.0f) {
                    m_local.m[12] *= m_offsetScale;
                    m_local.m[13] *= m_offsetScale;
                    m_local.m[14] *= m_offsetScale;
                }
                m_local.m[12] += m_offset.x;
                m_local.m[13] += m_offset.y;
                m_local.m[14] += m_offset.z;
            }
        }

        if (m_flags & VEK_FRAME_MIRROR_X) {
            vekMatrix mirror;
            mirror.m[0] = -1.0f;
            vekMatrixMultiply(&m_local, &m_local, &mirror);
        }

        // A bone frame at time 0 ignores its parent, so its world matrix equals its local one.
        if (parentMatrix && !(m_boneFlag && m_time == 0.0f))
            vekMatrixMultiply(&m_world, &m_local, parentMatrix);
        else
            m_world = m_local;

        if (m_skipTransforms) {
            m_skipTransforms = 0;
        } else {
            // The pre-transform multiplies on the left and the post-transform on the right.
            if (m_preTransform)
                vekMatrixMultiply(&m_world, &m_preTransform->second, &m_world);
            if (m_postTransform)
                vekMatrixMultiply(&m_world, &m_world, &m_postTransform->second);
        }
        // The skin matrix combines the bind matrix with the new world.
        vekMatrixMultiply(&m_skin, &m_bind, &m_world);
    }

    // Depth-hide frames are shown only when they have at least one mesh and a box in depth range.
    if (m_flags & VEK_FRAME_DEPTH_HIDE) {
        if (m_currentMeshList && m_currentMeshList->FirstMesh() && m_box.IsInDepthRange())
            m_flags &= ~VEK_FRAME_HIDDEN;
        else
            m_flags |= VEK_FRAME_HIDDEN;
    }

    if (m_currentMeshList && !posing)
        QueueMeshes();

    if (m_deformation)
        m_deformation->Update(this);

    // Children update after this frame's world is final and take it as their parent matrix.
    if (m_firstChild)
        m_firstChild->Update(&m_world);

    // Shadows update after the children, and a shadow volume takes precedence over a plane shadow.
    if (m_flags & VEK_FRAME_SHADOW_UPDATE) {
        if (m_shadowVolume)
            m_shadowVolume->Update(this);
        else if (m_planeShadow)
            m_planeShadow->Update(this);
    }

    m_flags &= ~(VEK_FRAME_POSE | VEK_FRAME_POSE_START);
    m_trackSelected = 0;
    m_changed = 0;
}

void vekFrame::QueueMeshes()
{
    vekFrameMeshList* list = m_currentMeshList;
    // The list is stamped with the timer's current time, or 0 without an engine.
    list->Stamp(g_vekEngine ? g_vekEngine->m_timer.m_currentTime : 0);
    for (vekFrameMesh* m = list->FirstMesh(); m;) {
        vekFrameMesh* next = list->NextMesh(m);
        // A mesh that cannot be queued is skipped (and reported once); the
        // rest of the tree is still drawn.
        if (!m->Enqueue(m_flags) && !m->m_queueFailureReported) {
            m->m_queueFailureReported = 1;
            char text[128];
            // The name is cut to 60 characters to fit the buffer.
            snprintf(text, sizeof text, "Error: a mesh of frame \"%.60s\" could not be queued", m_name.c_str());
            vekReportText(text, 2);
        }
        m = next;
    }
}
