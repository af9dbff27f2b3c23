// Meshes: one drawable piece of geometry (a vertex array, an index array, one material,
// optionally a skin and an effect) hung on a frame through the frame's mesh lists; the
// operations that change it (part binding, weld, append, tangent frames, device buffers,
// copies) and the mesh list that frames hold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "d3d9/d3d9.h"
#include "ivekadapter2.h"
#include "vekbase.h"
#include "vekframe.h"
#include "veklist.h"
#include "vekmath.h"

class vekMaterial;
class vekVertexArray;
class vekIndexBuffer;
class vekSkin;
class vekBoneSet;
class vekRenderTarget;
class vekMesh;
class vekMeshGroup;
class vekEffect;

// Paths under which the description of an effect named by a material is looked for: the model
// folder, then the texture folder. None for a name that would leave them (absolute, with a drive
// or a ".." part) or without an engine.
std::vector<std::string> vekEffectDescriptionPaths(const char* name);
// The name a description path was found under: the path without the art folder it lies in.
std::string vekEffectNameOfPath(const std::string& path);

// Flags of mesh copies.
enum : uint32_t {
    VEK_MESH_CLONE_ARRAYS = 0x8,    // the vertex and index arrays are copied, not shared
    VEK_MESH_CLONE_MATERIAL = 0x20, // the material is copied with its textures, not shared
};

// Draw modes.
enum : int32_t {
    VEK_DRAW_NORMAL = 1,
    VEK_DRAW_POINTS = 2,
    VEK_DRAW_WIREFRAME = 3,
    VEK_DRAW_STRIPS = 5,
};

// Installs how frames, files, effects and the device resources reach meshes (engine start).
void vekInstallMeshHooks();

class vekMesh : public vekFrameMesh
{
public:
    vekMesh();
    ~vekMesh() override;
    vekMesh(const vekMesh&) = delete;
    vekMesh& operator=(const vekMesh&) = delete;

    // ---- References: parts hold as many references as the mesh has -------------------------

    int32_t AddRef(int32_t n) override;
    // One reference of the material and of both arrays (forgotten when they go), then one of
    // the mesh; at 0 with destroy set the mesh (or its one-element array) goes.
    int32_t Release(bool destroy) override;
    virtual vekMesh* Clone(uint32_t flags, vekFrame* frame) = 0;
    virtual vekMesh* Grab() = 0;
    virtual bool GetFlag() const { return false; }
    virtual void SetFlag(bool) {}
    // Classification, queueing and drawing.
    virtual bool Draw();
    virtual bool Classify();
    bool Enqueue(uint32_t flags) override;
    // Queues with the given world matrix (null: the frame's), copied into ownMatrix when asked.
    bool EnqueueWithMatrix(const vekMatrix* matrix, uint32_t flags, bool copyMatrix);
    // As Enqueue, but drawn at once through the renderer's single-mesh path.
    bool DrawImmediate(uint32_t flags);
    // Skins stream 0 (positions, normals 12 bytes on) into the skinned stream 1, or into stream
    // 0 itself in place; with inverse the matrices are applied inversely.
    bool SkinVertices(bool withNormals, bool inPlace, bool inverse);
    // What the processor blend reads: the mesh frame's world matrix, then each bone's skin matrix.
    void CurrentSkinPose(std::vector<vekMatrix>* pose) const;

    // ---- What frames, boxes, skins and morphs reach ----------------------------------------

    vekFrameMeshList* Group() const override;
    void SetFrame(vekFrame* frame) override;
    bool Positions(const void** first, int32_t* count, int32_t* stride) const override;
    bool SkinUses(const vekFrame* frame) const override;
    void RemoveSkin() override;
    bool SameMaterial(const vekFrameMesh* other) const override;
    bool Merge(vekFrameMesh* other) override;
    vekFrame* Frame() const override { return m_frame; }
    vekVertexArray* VertexArray() const override { return m_vertexBuffer; }
    vekIndexBuffer* IndexArray() const override { return m_indexBuffer; }
    void SkinChanged() override { m_dirty = 1; }

    // ---- Parts -------------------------------------------------------------------------------

    // Each takes over the one reference handed over; the same part again changes nothing.
    bool SetVertexBuffer(vekVertexArray* array);
    bool SetIndexBuffer(vekIndexBuffer* array);
    // Unless forced the same material changes nothing. A named material brings the effect of
    // that name; an unnamed one drops the effect.
    bool SetMaterial(vekMaterial* material, bool force);
    // Null drops the effect: the vertex array returns to its previous format.
    void BindEffect(vekEffect* effect);
    // The mesh owns the skin; the old one is destroyed.
    void SetSkin(vekSkin* skin, bool bind);
    // Fits the vertex array's weights and bone indices to the skin.
    void BindSkinToVertexBuffer();
    // The engine's current effect becomes this mesh's (none without one), told its mesh.
    void MakeEffectCurrent();
    bool LoadTextures();
    bool UnloadTextures();
    int32_t VideoMemoryBytes() const;
    int32_t SystemMemoryBytes() const;

    // ---- Geometry ----------------------------------------------------------------------------

    // Merges vertices of equal position and texture coordinates, averaging their normals.
    bool WeldVertices();
    // Appends the other mesh's vertices, indices and skin; false when it has no vertices.
    bool AppendMesh(vekMesh* other);
    // Tangents and binormals from the triangles' texture coordinates (set 0), normalised.
    bool ComputeTangentFrames();
    // Device buffers of both arrays made again and filled; false when one cannot be made.
    bool RebuildDeviceBuffers();
    // The target shares (or copies, by the flags) this mesh's parts.
    void CopyTo(vekMesh* target, uint32_t flags);

    // ---- Data --------------------------------------------------------------------------------

    vekListLink<vekMesh> m_link;
    vekMeshGroup* m_group = nullptr;
    vekFrame* m_frame = nullptr;
    vekSkin* m_skin = nullptr; // owned
    // The pose the device vertices were last blended to on the processor, in the frame of that
    // serial (0: none): the mesh frame's world matrix, then every bone's skin matrix in set order.
    // Other viewports of the same frame that find the same pose draw those vertices as they are.
    std::vector<vekMatrix> m_skinnedPose;
    uint64_t m_skinnedFrame = 0;
    // The pose of the draw under way, compared with m_skinnedPose; kept from draw to draw.
    std::vector<vekMatrix> m_drawPose;
    uint8_t m_queued = 0;
    // Per bone set (one entry without a skin): world matrix, bone set, vertex and triangle count.
    vekArray<const vekMatrix*> m_drawMatrices{5};
    vekArray<vekBoneSet*> m_drawSets{5};
    vekArray<int32_t> m_drawVertexCounts{5};
    vekArray<int32_t> m_drawTriangleCounts{5};
    vekMatrix m_drawMatrix;
    vekMatrix m_ownMatrix;
    vekIndexBuffer* m_indexBuffer = nullptr;
    vekVertexArray* m_vertexBuffer = nullptr;
    vekMaterial* m_material = nullptr;
    int32_t m_renderClass = 0;
    int32_t m_drawMode = 0;
    int32_t m_cullMode = 0; // 0 counter-clockwise, 1 clockwise, 2 none
    int32_t m_technique = 10;
    uint8_t m_dirty = 1;
    int32_t m_weightCount = 0;
    uint8_t m_stripQuad = 0;
    uint8_t m_onTop = 0;
    uint8_t m_shadowTexture = 0;
    vekEffect* m_effect = nullptr; // owned by the engine's effect list
    vekRenderTarget* m_shadowTarget = nullptr;
    vekRenderOptions m_renderOptions;
    int32_t m_sortKey = 10;

protected:
    // Frees the mesh once its count reached 0.
    virtual void Destroy() { delete this; }

private:
    // The draw tables for a world matrix (null: the frame's, else the identity).
    void BuildDrawTables(const vekMatrix* matrix);
    // The draw matrix and texture generation, then into the renderer's lists or drawn at once.
    bool Queue(bool immediate);
};

// The Direct3D 9 mesh: the kind every reader and kit creates.
class ivekMesh : public vekMesh
{
public:
    ivekMesh() = default;

    vekMesh* Clone(uint32_t flags, vekFrame* frame) override;
    vekMesh* Grab() override;
    bool GetFlag() const override { return m_flag != 0; }
    void SetFlag(bool on) override { m_flag = on ? 1 : 0; }

    uint8_t m_flag = 0;

protected:
    void Destroy() override;
};

template <>
struct vekObjectKindOf<ivekMesh>
{
    static constexpr vekObjectKind value = VEK_KIND_MESH;
};

// A new mesh as a one-element typed array, registered as a mesh.
ivekMesh* vekNewMesh();

// A frame's mesh list.
class vekMeshGroup : public vekFrameMeshList
{
public:
    vekMeshGroup() = default;
    ~vekMeshGroup() override;

    int32_t AddRef(int32_t n) override;
    // One reference of every mesh (a mesh at its last reference leaves and goes); at 0 the
    // remaining meshes lose their frame, and with destroy the list goes.
    int32_t Release(bool destroy) override;

    vekFrameMesh* FirstMesh() const override { return m_meshes.Head(); }
    vekFrameMesh* NextMesh(const vekFrameMesh* mesh) const override;
    void AddMesh(vekFrameMesh* mesh) override;
    bool RemoveMesh(vekFrameMesh* mesh, bool destroy) override;
    void SetFrame(vekFrame* frame, bool propagate) override;
    void MarkDirty() override;
    vekFrameMeshList* Clone(vekFrame* frame, uint32_t flags) const override;
    void Stamp(uint32_t time) override { m_stamp = time; }

    // The mesh list of meshes; removing a mesh never destroys it.
    class Meshes : public vekList<vekMesh>
    {
    public:
        ~Meshes() override { Clear(); }
        void DeleteElement(vekMesh*, bool) override {}
    };

    Meshes m_meshes;
    vekFrame* m_frame = nullptr;
    uint32_t m_stamp = 0;
};
