// Frames: the nodes of every scene hierarchy. A frame is a named, reference-
// counted, animated transform with a parent, a first child and a next sibling,
// lists of attached meshes and a bounding box. A frame's count is shared down
// its tree.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vekanim.h"
#include "vekbase.h"
#include "vekbbox.h"
#include "vekmath.h"
#include "vekpath.h"

class vekFrame;
class vekFile;
class vekFrameMeshList;
class vekVertexArray;
class vekIndexBuffer;

// What frames, boxes, skins and morphs need of a mesh; the mesh class derives from it.
class vekFrameMesh : public vekRefObject
{
public:
    // The mesh list that holds the mesh, or null.
    virtual vekFrameMeshList* Group() const = 0;
    virtual void SetFrame(vekFrame* frame) = 0;
    // Queues the mesh for drawing with its frame's flags; false when it cannot be drawn.
    virtual bool Enqueue(uint32_t flags) = 0;
    // Positions of the vertex array: the first one, the count and the stride in
    // bytes. False without a vertex array.
    virtual bool Positions(const void** first, int32_t* count, int32_t* stride) const = 0;
    // Whether the mesh's skin uses the frame as a bone.
    virtual bool SkinUses(const vekFrame* frame) const = 0;
    virtual void RemoveSkin() = 0;
    // Whether the two meshes have the same (or equal) material.
    virtual bool SameMaterial(const vekFrameMesh* other) const = 0;
    // Appends the other mesh's geometry to this one.
    virtual bool Merge(vekFrameMesh* other) = 0;
    // The frame, vertex array and index array of the mesh; null when it has none.
    virtual vekFrame* Frame() const { return nullptr; }
    virtual vekVertexArray* VertexArray() const { return nullptr; }
    virtual vekIndexBuffer* IndexArray() const { return nullptr; }
    // The skin's bone sets or vertex order changed.
    virtual void SkinChanged() {}

    // Set once a failed queueing has been reported.
    uint8_t m_queueFailureReported = 0;
};

// What frames need of a mesh list; the mesh list class derives from it.
class vekFrameMeshList : public vekRefObject
{
public:
    virtual int32_t Type() const { return 0; }
    virtual vekFrameMesh* FirstMesh() const = 0;
    virtual vekFrameMesh* NextMesh(const vekFrameMesh* mesh) const = 0;
    // Appends the mesh, raises it to the list's count and gives it the list and its frame.
    virtual void AddMesh(vekFrameMesh* mesh) = 0;
    virtual bool RemoveMesh(vekFrameMesh* mesh, bool destroy) = 0;
    virtual void SetFrame(vekFrame* frame, bool propagate) = 0;
    // Marks every mesh for refresh.
    virtual void MarkDirty() = 0;
    virtual vekFrameMeshList* Clone(vekFrame* frame, uint32_t flags) const = 0;
    // Stamps the list with the timer's time when its frame queues it.
    virtual void Stamp(uint32_t time) = 0;

    int32_t MeshCount() const;
    vekFrameMesh* MeshAt(int32_t index) const;
    bool Contains(const vekFrameMesh* mesh) const;

    vekListLink<vekFrameMeshList> m_link;
};

// The frame's mesh lists: a list removed with destroy set is released once.
class vekFrameMeshLists : public vekList<vekFrameMeshList>
{
public:
    ~vekFrameMeshLists() override { Clear(); }
    void DeleteElement(vekFrameMeshList* list, bool destroy) override;
};

// Optional per-frame objects updated with the frame (shadows, deformation).
class vekFrameAttachment
{
public:
    virtual ~vekFrameAttachment() = default;
    virtual bool Update(vekFrame* frame) = 0;
};

// Node flags of frames.
enum : uint32_t {
    VEK_FRAME_OWN_CLOCK = 0x1,
    VEK_FRAME_HIDDEN = 0x2,
    VEK_FRAME_HIDDEN_SUBTREE = 0x4,
    VEK_FRAME_DISPLAY_BITS = 0x2078,
    VEK_FRAME_SHADOW_UPDATE = 0x80,
    VEK_FRAME_NO_STEP = 0x80600,
    VEK_FRAME_FROZEN = 0x800,
    VEK_FRAME_FROZEN_SUBTREE = 0x1000,
    VEK_FRAME_DEPTH_HIDE = 0x4000,
    VEK_FRAME_MIRROR_X = 0x10000,
    VEK_FRAME_INHERITED = 0x20000,
    VEK_FRAME_HIDDEN_BY_PARENT = 0x40000,
    VEK_FRAME_FROZEN_BY_PARENT = 0x100000,
    VEK_FRAME_POSE = 0x400000,
    VEK_FRAME_POSE_START = 0x800000,
    VEK_FRAME_NOT_DRAWN = 0x60006,
};

using vekFrameCallback = int32_t (*)(vekFrame* frame, void* context);
using vekMeshCallback = int32_t (*)(vekFrameMesh* mesh, void* context);
// One index array per bone set.
using vekBoneIndexTable = std::vector<std::vector<int32_t>>;

class vekFrame : public vekAnimNode
{
public:
    vekFrame();
    ~vekFrame() override;

    int32_t AddRef(int32_t n) override;
    int32_t Release(bool destroy) override;

    // Tree queries.
    vekFrame* GetParent() const { return m_parent; }
    vekFrame* GetRoot();
    vekFrame* GetChild(int32_t n) const;
    const char* GetName() const { return m_name.c_str(); }
    void SetName(const char* name) { m_name = name ? name : ""; }
    vekFrame* LastSibling();
    bool IsAncestorOf(const vekFrame* frame) const;

    // Tree changes.
    bool AddChild(vekFrame* child);
    bool RemoveChild(vekFrame* child, bool moveGrandchildren);
    bool SetParent(vekFrame* parent, bool safe);
    bool InsertAsSibling(vekFrame* frame, bool safe);

    // Searches and walks.
    vekFrame* FindByName(const char* name);
    vekFrame* FindBone();
    bool IsBone() const;
    int32_t ForEachFrame(vekFrameCallback callback, void* context, bool siblings, bool children);
    int32_t ForEachMesh(vekMeshCallback callback, void* context, bool siblings, bool children);
    void TransformPoint(const vekVec3* in, vekVec3* out) const;
    void TransformPointInPlace(vekVec3* point) const;

    // Meshes.
    bool SelectMeshList(int32_t index, bool create);
    vekFrameMesh* GetMesh(int32_t n) const;
    bool AddMesh(vekFrameMesh* mesh);
    bool RemoveMesh(vekFrameMesh* mesh, bool destroy);
    bool RemoveMeshAt(int32_t index, bool destroy);
    bool RemoveMeshList(vekFrameMeshList* list, bool destroy);
    bool MergeMeshes();

    // Animation of the subtree.
    void PlayAnimation(const vekAnimClip& clip, float blendInDuration);
    void PlayAnimationWithFlags(const vekAnimClip& clip, uint32_t flags, float blendInDuration);
    void SelectTrack(int32_t index, bool subtree, bool siblings, bool force);
    void SelectBlendTrack(const vekAnimClip& clip, float weight);
    void SetTrackBlendWeight(float weight);
    void SetBlendInDuration(float duration);
    void SetTimeInSubtree(float time);
    void ClearCurrentTrack(bool subtree, bool siblings, bool force);
    void ClearAnimation();

    void SetFlags(uint32_t flags);
    void SetHidden(bool visible, bool subtree);
    void SetFrozen(bool running, bool subtree);

    vekMatrixPair* GetPostTransform();
    vekMatrixPair* GetPreTransform();
    void RemapBoneIndices(const int32_t* map, int32_t base, int32_t count, bool addBase);
    int32_t AnimationSize() const;

    vekFrame* Clone(vekFrame* newParent, uint32_t flags, bool withSiblings, bool withChildren);
    // Frames "Camera<n>" and "Camera<n>.Target" posed at the two positions.
    vekFrame* CreateCameraRig(const vekVec3& eye, const vekVec3& target, int32_t index);

    // Once a frame: steps the animation, composes the world matrices of this
    // frame, its subtree and its following siblings and queues their meshes.
    bool Update(const vekMatrix* parentMatrix);

    // Lets a file hand over a frame it owns; installed by the loaded-file code.
    using FileReleaser = void (*)(vekFile* file, vekFrame* frame);
    static FileReleaser s_releaseFromFile;
    // Builds an empty mesh list; installed by the mesh code.
    using MeshListFactory = vekFrameMeshList* (*)();
    static MeshListFactory s_createMeshList;

    uint8_t m_skipTransforms = 0;
    vekVec3 m_fileVector;
    vekMatrix m_bind;
    vekMatrix m_skin;
    vekMatrix m_world;
    vekMatrix m_local;
    std::string m_name;
    vekFrameAttachment* m_planeShadow = nullptr;  // owned
    vekFrameAttachment* m_shadowVolume = nullptr; // owned
    int32_t m_meshListIndex = 0;
    vekFrameMeshList* m_currentMeshList = nullptr;
    vekFrameMeshLists m_meshLists;
    vekFile* m_owner = nullptr;
    vekFrame* m_parent = nullptr;
    vekFrame* m_firstChild = nullptr;
    vekFrame* m_next = nullptr;
    vekBoundingBox m_box;
    uint8_t m_meshesChanged = 0;
    vekAdjacencyTable m_adjacency;
    vekFrameValueTable m_values;
    uint8_t m_trackSelected = 0;
    std::unique_ptr<vekBoneIndexTable> m_boneIndices;
    vekFrameAttachment* m_deformation = nullptr; // owned
    // 0x2 was set by a hiding parent rather than asked for.
    uint8_t m_hiddenByInheritance = 0;

private:
    void UpdateNode(const vekMatrix* parentMatrix);
    void QueueMeshes();
};

template <>
struct vekObjectKindOf<vekFrame>
{
    static constexpr vekObjectKind value = VEK_KIND_FRAME;
};

// n frames in one typed array, registered as frames.
vekFrame* vekNewFrameArray(int32_t n);
