// Shadows: the drop shadow of a placed model (its silhouette drawn from the light into a
// texture laid on the ground under it), and the frame attachments that lay a flat shadow mesh
// on a ground plane, extrude a stencil shadow volume from a mesh's silhouette, or rewrite a
// mesh's vertices over time.
#pragma once

#include <cstdint>
#include <vector>

#include "vekbase.h"
#include "vekentity.h"
#include "vekframe.h"
#include "vekmath.h"
#include "vekrend.h"

class vekMaterial;
class vekMesh;
class vekTexture;
struct vekLightDesc;

// Where the segment from s to t meets the plane through q with normal n, strictly past 0.001 of
// its length and before its end; false (result untouched) otherwise.
bool vekSegmentPlaneIntersect(const vekVec3* s, const vekVec3* t, const vekVec3* q, const vekVec3* n, vekVec3* result);

class vekDropShadow : public vekRefObject, public vekEntityShadow, public vekRenderTarget
{
public:
    static constexpr int32_t kDefaultTextureSize = 64;
    // Name of the silhouette material and of its texture in the texture manager.
    static constexpr const char* kSilhouetteName = "_basic_buffergradient_";

    vekDropShadow() = default;
    ~vekDropShadow() override;
    vekDropShadow(const vekDropShadow&) = delete;
    vekDropShadow& operator=(const vekDropShadow&) = delete;

    // ---- What the placed model asks ---------------------------------------------------------

    // Target texture, silhouette material and ground quad for the model; false when the target
    // texture cannot be made (the shadow then draws nothing).
    bool Init(vekEntity* entity, int32_t textureSize, float shadowSize, const vekVec3* centre,
              const vekVec3* groundPoint) override;
    // Queues the model's silhouette into the texture and the quad on the ground; false only
    // when the model's frames fail to update.
    bool Render(const vekLightDesc* light, float lift) override;
    void Clear() override;

    int32_t AddRef(int32_t n) override;
    int32_t Release(bool destroy) override;

    // ---- Settings ------------------------------------------------------------------------------

    // The power of two at or above n, within the device's texture size; stored and returned.
    int32_t SetTextureSize(int32_t n);
    // 0: the largest extent of the model file's box.
    void SetSize(float size);
    // Null: the centre of the model file's box.
    void SetCentre(const vekVec3* centre);
    // Null: under the box centre at height 0.
    void SetGroundPoint(const vekVec3* point);
    // The light's view and projection toward the model, and the quad's place on the ground.
    void ComputeProjection(const vekLightDesc& light);
    // The shared silhouette material (a reference for the caller), made the first time.
    static vekMaterial* CreateGradientMaterial();

    // ---- What the render-to-texture pass reads ------------------------------------------------

    const vekMatrix* TargetView() const override { return &m_lightView; }
    const vekMatrix* TargetProjection() const override { return &m_lightProjection; }
    vekTexture* TargetTexture() const override { return m_texture; }
    vekMaterial* TargetMaterial() const override { return m_material; }

    vekMatrix m_first;
    vekMatrix m_quadWorld;
    vekMatrix m_lightView;
    vekMatrix m_lightProjection;
    vekMatrix m_last;
    vekEntity* m_entity = nullptr;
    vekTexture* m_texture = nullptr;   // held by the quad's material
    vekMaterial* m_material = nullptr; // one reference held
    vekMesh* m_quad = nullptr;         // one reference held
    vekFrame* m_follow = nullptr;      // null: the model's root frame
    vekMesh* m_spareMesh = nullptr;
    vekVec3 m_centre;
    vekVec3 m_groundPoint;
    float m_size = 0.0f;
    int32_t m_textureSize = kDefaultTextureSize;

private:
    bool BuildQuad();
};

// Installs the drop shadow as the shadow every placed model asks for.
void vekInstallDropShadows();

// ---- Frame attachments -----------------------------------------------------------------------------

// The ground a plane shadow lies on.
struct vekGroundPlane
{
    float height = 0.0f;
    vekMatrix matrix;
};

// A flat shadow mesh kept on the ground under its frame.
class vekPlaneShadow : public vekFrameAttachment
{
public:
    // Takes over the caller's reference on the mesh; the plane is not owned.
    vekPlaneShadow(vekMesh* mesh, const vekGroundPlane* plane);
    ~vekPlaneShadow() override { Release(); }

    // For a frame with the shadow update flag: the mesh at the frame's x and z, 0.01 above the
    // plane, turned by the plane's matrix, queued with the frame's flags.
    bool Update(vekFrame* frame) override;
    void Release();

    vekFrame* m_frame = nullptr;
    vekMesh* m_mesh = nullptr;
    vekMatrix m_world;
    const vekGroundPlane* m_plane = nullptr;
};

// The stencil shadow volume of a mesh: its silhouette seen from the light, extruded away from
// it, drawn in the renderer's shadow-volume pass.
class vekShadowVolume : public vekRefObject, public vekFrameAttachment
{
public:
    // How far the silhouette is pushed away from the light.
    static constexpr float kExtrusion = 100.0f;

    struct Face
    {
        int32_t points[3];
        vekVec3 normal;
        uint8_t lit = 0;
    };
    struct Edge
    {
        int32_t points[2];
        int32_t faces[2]; // -1: none
    };

    vekShadowVolume() = default;
    ~vekShadowVolume() override;
    vekShadowVolume(const vekShadowVolume&) = delete;
    vekShadowVolume& operator=(const vekShadowVolume&) = delete;

    // Points and triangles of the source (in the frame's space), faces and edges from them;
    // false for no points or no whole triangle, or an index out of range.
    bool SetSource(const std::vector<vekVec3>& points, const std::vector<uint32_t>& triangles);
    // Builds the volume for the light (null: the engine's default light) and queues it.
    bool UpdateForLight(const vekLightDesc* light);
    bool Update(vekFrame* frame) override;
    // The quads of the silhouette for a light shining along the direction; false without
    // points, faces or edges.
    bool Build(const vekVec3& lightDirection);

    int32_t AddRef(int32_t n) override;

    vekFrame* m_frame = nullptr;
    std::vector<vekVec3> m_points;
    std::vector<Face> m_faces;
    std::vector<Edge> m_edges;
    vekMesh* m_mesh = nullptr; // the volume: its arrays are rewritten by Build
    int32_t m_builtVertices = 0;
    int32_t m_builtIndices = 0;
};

// Time-driven rewriting of the vertices of the meshes a frame drives: every sub-record moves
// its vertices to its points through its matrices.
class vekFrameDeform : public vekFrameAttachment
{
public:
    struct SubRecord
    {
        std::vector<vekVec3> points;     // rest positions of the vertices
        std::vector<vekVec3> normals;    // rest normals, one per point
        std::vector<vekMatrix> matrices; // one per key; the update picks by time
        std::vector<int32_t> vertices;   // vertex of the mesh each point writes
        int32_t mesh = 0;                // index into m_meshes
    };

    ~vekFrameDeform() override { Clear(); }

    // Only within 0 to the duration: the driven meshes' normals are cleared, then every
    // sub-record writes its vertices' positions and normals.
    bool UpdateAt(float time);
    bool Update(vekFrame* frame) override;
    // Frees everything and gives the meshes back.
    void Clear();
    // Takes over the caller's reference on the mesh.
    void AddMesh(vekMesh* mesh) { m_meshes.push_back(mesh); }

    std::vector<SubRecord> m_records;
    std::vector<vekMesh*> m_meshes; // one reference each
    float m_duration = 0.0f;
};
