/*
 * Implements the engine's mesh: a reference-counted bundle of a vertex array, an index buffer and
 * a material, plus an optionally owned skin and a bound effect, along with the per-frame lists
 * that group meshes. Setters only mark a mesh dirty. The next Enqueue, EnqueueWithMatrix or
 * DrawImmediate then runs Classify, which picks a render class and draw mode, uploads device
 * buffers and builds the per-draw tables. Queue composes the draw matrix and hands the mesh to the
 * renderer, which later calls Draw to issue Direct3D 9 calls, skinning on the CPU or by indexed
 * vertex blending. Geometry edits (welding, appending, tangent frames) work on the system copy.
 * vekInstallMeshHooks wires all of this into frames, device resets, effects and file loading.
 */
#include "vekmesh.h"
#include "vekerror.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "ivek.h"
#include "ivekeffect.h"
#include "iveklowlevel.h"
#include "vekcamera.h"
#include "vekfile.h"
#include "vekindex.h"
#include "vekmater.h"
#include "vekpath.h"
#include "vekrend.h"
#include "vekskinning.h"
#include "vektex.h"
#include "vekvertx.h"

namespace {

// Module tag passed with a position number to vekReportError and ReportLiveReferences.
const char* const kSource = "vekmesh";

// Heap-allocates an empty group; installed as the factory frames use for their mesh lists.
vekMeshGroup* NewMeshGroup() { return new vekMeshGroup; }

// Device-reset hook: rebuilds the mesh's device buffers from its system copies, and ignores null.
void RestoreMesh(vekMesh* mesh)
{
    if (mesh)
        mesh->RebuildDeviceBuffers();
}

// A texture of the material of the mesh an effect draws.
vekTexture* MeshTexture(const vekFrameMesh* mesh, int32_t slot)
{
    // Frame meshes of another kind give a null cast here, so their effects see no texture.
    const auto* m = dynamic_cast<const vekMesh*>(mesh);
    // Slots outside 0..VEK_SLOT_COUNT-1 and meshes without a material also yield null rather than
    // reading the array.
    if (!m || !m->m_material || slot < 0 || slot >= VEK_SLOT_COUNT)
        return nullptr;
    return m->m_material->m_textures[slot];
}

// Null for frame meshes that are not vekMesh, so every file hook below skips them silently.
vekMesh* AsMesh(vekFrameMesh* mesh) { return dynamic_cast<vekMesh*>(mesh); }

// What the mesh reads of a Direct3D effect: its vertex format, its declaration's presence and
// its palette (world matrices set at once).
const ivekEffect* DeviceEffect(const vekEffect* effect) { return dynamic_cast<const ivekEffect*>(effect); }

// Releases a part as many times as the mesh has references, stopping when it goes.
template <class Part>
void ReleasePart(Part* part, int32_t times)
{
    // The break matters: once Release returns 0 the part is gone, so further calls would touch
    // freed memory. Example: with times 3 and a part holding 2 references, it releases twice and
    // stops.
    for (int32_t i = 0; part && i < times; ++i)
        if (part->Release(true) == 0)
            break;
}

// Replaces a part by another handed over with one reference, raised to the mesh's count.
template <class Part>
void ReplacePart(Part*& slot, Part* part, int32_t count)
{
    // The slot is updated before the old part is released, so the mesh never points at a part that
    // release has destroyed. Example: a mesh at count 3 gets a part with 1 reference, which
    // AddRef(2) raises to 3; the old part is released 3 times.
    Part* old = slot;
    slot = part;
    ReleasePart(old, count);
    if (part && count > 1)
        part->AddRef(count - 1);
}

// memcpy reads a vector from any byte offset inside a vertex, with no alignment or aliasing
// constraints.
vekVec3 ReadVec3(const uint8_t* p)
{
    vekVec3 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void WriteVec3(uint8_t* p, const vekVec3& v) { std::memcpy(p, &v, sizeof v); }

// True only when all three components are neither infinite nor NaN.
bool Finite(const vekVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Exact float bit patterns of a position, so equal keys mean bitwise-equal coordinates (after the
// -0 rewrite in KeyOf).
struct PositionKey
{
    uint32_t x, y, z;
    bool operator==(const PositionKey&) const = default;
};

struct PositionKeyHash
{
    size_t operator()(const PositionKey& k) const
    {
        // Mixes the three coordinates by multiplying each by a large odd constant and XOR-ing the
        // results.
        return (size_t{k.x} * 73856093u) ^ (size_t{k.y} * 19349663u) ^ (size_t{k.z} * 83492791u);
    }
};

PositionKey KeyOf(const vekVec3& p)
{
    auto bits = [](float f) {
        // The comparison is also true for -0.0, and assigning +0.0 gives both zeros the same bits,
        // so they share a key.
        if (f == 0.0f)
            f = 0.0f;
        uint32_t b;
        std::memcpy(&b, &f, sizeof b);
        return b;
    };
    return {bits(p.x), bits(p.y), bits(p.z)};
}

// Compares the first two floats of every texture set of vertices i and j for exact equality; with
// no sets it returns true.
bool SameTextureCoordinates(const vekVertexArray* a, int32_t i, int32_t j)
{
    const int32_t sets = a->TextureSetCount();
    for (int32_t s = 0; s < sets; ++s) {
        const auto slot = static_cast<vekVertexElement>(VEK_VE_TEXTURE0 + s);
        float u[2], v[2];
        std::memcpy(u, a->ElementAt(i, slot), sizeof u);
        std::memcpy(v, a->ElementAt(j, slot), sizeof v);
        if (u[0] != v[0] || u[1] != v[1])
            return false;
    }
    return true;
}

} // namespace

// Frames build mesh lists of this kind, meshes come back after a device reset, effects read
// their meshes' textures and loaded files reach their meshes.
void vekInstallMeshHooks()
{
    // Every new frame mesh list becomes a vekMeshGroup, seen by frames through its base type.
    vekFrame::s_createMeshList = [] { return static_cast<vekFrameMeshList*>(NewMeshGroup()); };
    vekDeviceResources::s_restoreMesh = RestoreMesh;
    vekEffect::s_meshHooks.texture = MeshTexture;
    vekFile::MeshHooks& file = vekFile::s_meshHooks;
    // Each file hook acts only on vekMesh instances and does nothing for other frame meshes.
    file.classify = [](vekFrameMesh* mesh) {
        if (vekMesh* m = AsMesh(mesh))
            m->Classify();
    };
    file.loadTextures = [](vekFrameMesh* mesh) {
        if (vekMesh* m = AsMesh(mesh))
            m->LoadTextures();
    };
    file.unloadTextures = [](vekFrameMesh* mesh) {
        if (vekMesh* m = AsMesh(mesh))
            m->UnloadTextures();
    };
    // Bones are bound under frame top only when the mesh has a skin.
    file.bindSkin = [](vekFrameMesh* mesh, vekFrame* top) {
        if (vekMesh* m = AsMesh(mesh); m && m->m_skin)
            m->m_skin->BindFrames(top, m);
    };
}

// Candidate effect-description paths: the name joined to the model folder, then to the texture
// folder. Null names, a missing engine and names that fail vekIsContainedName give an empty list.
std::vector<std::string> vekEffectDescriptionPaths(const char* name)
{
    std::vector<std::string> paths;
    if (!name || !g_vekEngine || !vekIsContainedName(name))
        return paths;
    for (const std::string* folder : {&g_vekEngine->m_modelFolder, &g_vekEngine->m_textureFolder}) {
        // An empty folder gives no candidate.
        if (folder->empty())
            continue;
        std::string path = JoinPath(folder->c_str(), name);
        // When both folders are the same, the path is kept once. Example: both "data" with name
        // "x" gives one entry.
        if (std::find(paths.begin(), paths.end(), path) == paths.end())
            paths.push_back(std::move(path));
    }
    return paths;
}

// Undoes the join above by stripping the first folder prefix (folder plus "/") that the path
// starts with; a path under neither folder comes back unchanged.
std::string vekEffectNameOfPath(const std::string& path)
{
    if (g_vekEngine)
        for (const std::string* folder : {&g_vekEngine->m_modelFolder, &g_vekEngine->m_textureFolder}) {
            const std::string prefix = *folder + "/";
            // Empty folders are skipped so a leading "/" is never stripped. The path must be
            // strictly longer than the prefix, so a bare "models/" does not become empty;
            // "models/a.fx" becomes "a.fx".
            if (!folder->empty() && path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0)
                return path.substr(prefix.size());
        }
    return path;
}

// ---- Life and references ----------------------------------------------------------------------

vekMesh::vekMesh()
{
    // Without an engine the mesh keeps its default options and is not registered as a device
    // resource.
    if (g_vekEngine) {
        m_renderOptions = g_vekEngine->m_options;
        // Cull mode 2 is drawn with D3DCULL_NONE, so both faces show.
        if (g_vekEngine->m_options.twoSidedMeshes)
            m_cullMode = 2;
        // Recorded so the destructor unregisters only a mesh that registration accepted.
        if (g_vekEngine->m_resources.AddMesh(this))
            m_deviceResource = 1;
    }
}

vekMesh::~vekMesh()
{
    // The skin is owned outright rather than reference counted, so it is deleted here. The parts
    // only lose their device copies; the parts themselves are not released here.
    delete m_skin;
    m_skin = nullptr;
    if (m_vertexBuffer)
        m_vertexBuffer->ReleaseDeviceBuffer();
    if (m_indexBuffer)
        m_indexBuffer->ReleaseDeviceBuffer();
    if (m_group) {
        // When the group is the frame's current mesh list, removal goes through the frame;
        // otherwise it goes straight to the group. Either way the group keeps no pointer to this
        // mesh.
        if (m_frame && m_frame->m_currentMeshList == m_group)
            m_frame->RemoveMesh(this, false);
        else
            m_group->RemoveMesh(this, false);
    }
    if (g_vekEngine)
        g_vekEngine->m_renderer.Remove(this);
    ReportLiveReferences(kSource, 110);
    if (m_deviceResource && g_vekEngine)
        g_vekEngine->m_resources.RemoveMesh(this);
}

// Each part gets the same n, so every part's count includes the mesh's references. That matches
// Release, which releases each part once per mesh release.
int32_t vekMesh::AddRef(int32_t n)
{
    if (m_material)
        m_material->AddRef(n);
    if (m_indexBuffer)
        m_indexBuffer->AddRef(n);
    if (m_vertexBuffer)
        m_vertexBuffer->AddRef(n);
    return vekRefObject::AddRef(n);
}

int32_t vekMesh::Release(bool destroy)
{
    // A part whose count reaches zero is forgotten, so later releases and draws do not touch it.
    if (m_material && m_material->Release(true) == 0)
        m_material = nullptr;
    if (m_indexBuffer && m_indexBuffer->Release(true) == 0)
        m_indexBuffer = nullptr;
    if (m_vertexBuffer && m_vertexBuffer->Release(true) == 0)
        m_vertexBuffer = nullptr;
    // At zero the mesh is destroyed only when destroy is set; with destroy false it stays alive at
    // count 0 and the caller decides.
    const int32_t count = --m_refCount;
    if (count == 0 && destroy)
        Destroy();
    return count;
}

// ---- Classification, queueing and drawing -----------------------------------------------------

namespace {

// Frame flags that keep a mesh out of the lists, and those that draw it as points (the first
// two) or as a wireframe.
constexpr uint32_t kHiddenFrameBits = 0x2 | 0x4 | 0x20000 | 0x40000;
constexpr uint32_t kPointBits = 0x8 | 0x10;
// Flag 0x20 alone gives a wireframe; 0x8 or 0x10 gives points. Both flags imply the outline branch
// of Classify.
constexpr uint32_t kOutlineBits = 0x8 | 0x10 | 0x20;
// Load flag of the textures the modulate class darkens with.
constexpr uint32_t kShadowTextureFlag = 0x400;

// Both helpers give null without an engine; callers then draw nothing and still report success.
vekRenderer* Renderer() { return g_vekEngine ? &g_vekEngine->m_renderer : nullptr; }
const vekCamera* CurrentCamera() { return g_vekEngine ? g_vekEngine->m_currentCamera : nullptr; }

// Vertices the device copy (else the system copy) holds.
int32_t DrawnVertexCount(const vekVertexArray* a) { return a->m_hasDeviceBuffer ? a->m_deviceCount : a->m_count; }

// Moves one vertex rigidly: the position at byte 0 and, when asked, the normal at byte 12. Both
// are read before anything is written, so in and out may be the same vertex. inverse maps back by
// the inverse of m.
void TransformRigid(const vekMatrix& m, bool inverse, bool withNormals, const uint8_t* in, uint8_t* out)
{
    vekVec3 p = ReadVec3(in), q;
    if (inverse)
        vekMatrixInverseTransformPoint(&q, &m, &p);
    else
        vekVec3TransformCoord(&q, &p, &m);
    if (withNormals) {
        vekVec3 n = ReadVec3(in + 12), r;
        if (inverse) {
            // The transposed rotation, without translation.
            r = vekVec3(n.x * m.m[0] + n.y * m.m[1] + n.z * m.m[2], n.x * m.m[4] + n.y * m.m[5] + n.z * m.m[6],
                        n.x * m.m[8] + n.y * m.m[9] + n.z * m.m[10]);
        } else {
            vekProjectPoint(&m, &n, &r);
        }
        WriteVec3(out + 12, r);
    }
    WriteVec3(out, q);
}

} // namespace

// Chooses how the mesh is drawn, then uploads it. Frame outline flags override the material.
// Otherwise opacity and the base texture pick the class. Example: opacity 0.5 with a base texture
// lacking alpha but carrying kShadowTextureFlag gives VEK_CLASS_MODULATE; opacity 1 with no alpha
// gives OPAQUE, or ON_TOP when m_onTop is set.
bool vekMesh::Classify()
{
    const uint32_t frameFlags = m_frame ? m_frame->m_flags : 0;
    if (frameFlags & kOutlineBits) {
        m_renderClass = VEK_CLASS_OPAQUE;
        m_drawMode = (frameFlags & kPointBits) ? VEK_DRAW_POINTS : VEK_DRAW_WIREFRAME;
    } else if (!m_material) {
        // A mesh without a material keeps its previous class and mode and is still uploaded, with
        // the untextured technique.
        vekReportError(VEK_ERR_MESH_WITHOUT_MATERIAL, VEK_LEVEL_BOX, kSource, 993);
    } else {
        const vekTexture* base = m_material->m_textures[VEK_SLOT_BASE];
        m_shadowTexture = base && (base->m_flags & kShadowTextureFlag) ? 1 : 0;
        m_material->ChooseTechnique();
        const bool alphaTexture = m_material->BaseTextureHasAlpha();
        // Not a number counts as below 1.
        if (!(m_material->m_opacity >= 1.0f))
            m_renderClass = alphaTexture      ? VEK_CLASS_ALPHA_SECOND
                            : m_shadowTexture ? VEK_CLASS_MODULATE
                                              : VEK_CLASS_ADDITIVE;
        else if (alphaTexture)
            m_renderClass = VEK_CLASS_ALPHA;
        else
            m_renderClass = m_onTop ? VEK_CLASS_ON_TOP : VEK_CLASS_OPAQUE;
        m_drawMode = m_stripQuad ? VEK_DRAW_STRIPS : VEK_DRAW_NORMAL;
    }
    m_technique = m_material ? m_material->m_technique : VEK_TECH_UNTEXTURED;
    m_queued = 1;
    // On failure m_dirty stays set, so the next enqueue classifies and uploads again.
    if (!RebuildDeviceBuffers())
        return false;
    // Once uploaded, the system copies can be dropped. Functions that need m_data, such as
    // WeldVertices and RebuildDeviceBuffers, then have nothing to work on.
    if (g_vekEngine && g_vekEngine->m_options.discardMeshCopies) {
        if (m_vertexBuffer)
            m_vertexBuffer->DiscardSystemCopy();
        if (vekIndexBuffer* b = m_indexBuffer; b && b->m_buffer) {
            // The device buffer keeps serving the same number of indices.
            const int32_t count = b->m_count;
            b->FreeData();
            b->m_count = count;
        }
    }
    // The tables use the frame world by default; EnqueueWithMatrix rebuilds them with its own
    // matrix after classifying.
    BuildDrawTables(nullptr);
    m_dirty = 0;
    return true;
}

// Fills four parallel tables with one entry per draw: world matrix, bone set, vertex count and
// triangle count. Counts are reset instead of freed, so the storage is reused each call. An
// unskinned mesh gets one entry with a null set and -1 triangles when it has no index buffer.
void vekMesh::BuildDrawTables(const vekMatrix* matrix)
{
    m_drawMatrices.m_count = 0;
    m_drawSets.m_count = 0;
    m_drawVertexCounts.m_count = 0;
    m_drawTriangleCounts.m_count = 0;
    if (!m_skin) {
        m_drawMatrices.Add(matrix ? matrix : m_frame ? &m_frame->m_world : &g_vekIdentityMatrix);
        m_drawSets.Add(nullptr);
        m_drawVertexCounts.Add(m_vertexBuffer ? m_vertexBuffer->m_count : 0);
        m_drawTriangleCounts.Add(m_indexBuffer ? m_indexBuffer->m_count / 3 : -1);
        return;
    }
    for (int32_t i = 0; i < m_skin->SetCount(); ++i) {
        vekBoneSet* set = m_skin->Set(i);
        const vekFrame* bone = set->BoneCount() > 0 ? set->m_bones[0] : nullptr;
        // A skinned draw uses the world of the set's first bone; a set without bones gets a null
        // matrix, which Queue replaces by identity.
        m_drawMatrices.Add(bone ? &bone->m_world : nullptr);
        m_drawSets.Add(set);
        m_drawVertexCounts.Add(set->VertexCount());
        m_drawTriangleCounts.Add(set->m_triangleCount);
    }
}

bool vekMesh::Enqueue(uint32_t flags)
{
    // Hidden frames and meshes without vertices count as success: there is nothing to queue.
    if ((flags & kHiddenFrameBits) || !m_vertexBuffer)
        return true;
    if (m_dirty) {
        // An empty dirty mesh is skipped without classifying and stays dirty until it has
        // vertices.
        if (m_vertexBuffer->m_count <= 0)
            return true;
        if (!Classify())
            return false;
    }
    return Queue(false);
}

bool vekMesh::EnqueueWithMatrix(const vekMatrix* matrix, uint32_t flags, bool copyMatrix)
{
    // Unlike Enqueue, this path classifies even an empty vertex array.
    if ((flags & kHiddenFrameBits) || !m_vertexBuffer)
        return true;
    if (m_dirty && !Classify())
        return false;
    // With copyMatrix the matrix is kept in m_ownMatrix, so the caller's matrix may go away before
    // drawing; otherwise the caller's pointer must outlive the draw.
    if (matrix && copyMatrix) {
        m_ownMatrix = *matrix;
        matrix = &m_ownMatrix;
    }
    BuildDrawTables(matrix);
    return Queue(false);
}

// Same checks as Enqueue, but the mesh is rendered now instead of being added to the renderer's
// lists.
bool vekMesh::DrawImmediate(uint32_t flags)
{
    if ((flags & kHiddenFrameBits) || !m_vertexBuffer)
        return true;
    if (m_dirty) {
        if (m_vertexBuffer->m_count <= 0)
            return true;
        if (!Classify())
            return false;
    }
    return Queue(true);
}

bool vekMesh::Queue(bool immediate)
{
    // For a skinned mesh the first entry is the first bone's world; null or missing entries fall
    // back to identity.
    const vekMatrix* world = m_drawMatrices.Count() > 0 && m_drawMatrices[0] ? m_drawMatrices[0] : &g_vekIdentityMatrix;
    m_drawMatrix = *world;
    // The frame's scale is divided out of the world matrix before the camera view is applied. It
    // is skipped when any axis is 0, to avoid dividing by zero. Example: scale (2,2,2) multiplies
    // by a scaling of 0.5 on each axis.
    if (m_frame && m_frame->m_scale.x != 0.0f && m_frame->m_scale.y != 0.0f && m_frame->m_scale.z != 0.0f) {
        vekMatrix unscale;
        vekMatrixScaling(&unscale, 1.0f / m_frame->m_scale.x, 1.0f / m_frame->m_scale.y, 1.0f / m_frame->m_scale.z);
        vekMatrixMultiplyInPlace(&m_drawMatrix, &unscale);
    }
    if (const vekCamera* camera = CurrentCamera())
        vekMatrixMultiplyInPlace(&m_drawMatrix, &camera->m_composedView);
    vekRenderer* renderer = Renderer();
    // Texture generation is updated from the final matrix even when no renderer exists.
    m_vertexBuffer->ApplyTexGen(&m_drawMatrix);
    if (!renderer)
        return true;
    if (immediate) {
        m_queued = 1;
        return renderer->RenderMesh(this);
    }
    // In a shadow pass the mesh is filed under VEK_CLASS_TARGET with the current shadow. Its own
    // class is restored right after, so the normal pass still sees it.
    if (g_vekShadowPass) {
        const int32_t own = m_renderClass;
        m_renderClass = VEK_CLASS_TARGET;
        m_shadowTarget = g_vekCurrentShadow;
        renderer->AddMesh(this);
        m_renderClass = own;
    } else {
        renderer->AddMesh(this);
    }
    return true;
}

// Called by the renderer with the device ready. It sets the cull and lighting states, skins if
// needed, issues the draw calls and puts the cull mode back to CCW.
bool vekMesh::Draw()
{
    vekVertexArray* a = m_vertexBuffer;
    if (!a || DrawnVertexCount(a) <= 0)
        return true;
    // Runs before the renderer, camera and device checks, so the caches are forgotten even when
    // nothing is drawn.
    ForgetDrawCaches();
    vekRenderer* renderer = Renderer();
    if (!renderer || !CurrentCamera() || !g_vekDevice)
        return true;
    // Cull mode 0 maps to CCW, 1 to CW and any other value to NONE. The state is touched only when
    // the renderer does not keep its own.
    const bool ownCull = !renderer->KeepsCullMode();
    if (ownCull) {
        const d3d9::D3DCULL cull = m_cullMode == 0   ? d3d9::D3DCULL_CCW
                                   : m_cullMode == 1 ? d3d9::D3DCULL_CW
                                                     : d3d9::D3DCULL_NONE;
        g_vekDevice->SetRenderState(d3d9::D3DRS_CULLMODE, cull);
    }
    // Vertices without normals are always drawn unlit; with normals, lighting is turned on unless
    // the renderer keeps it.
    if (!(a->m_format & VEK_VF_NORMAL))
        g_vekDevice->SetRenderState(d3d9::D3DRS_LIGHTING, 0);
    else if (!renderer->KeepsLighting())
        g_vekDevice->SetRenderState(d3d9::D3DRS_LIGHTING, 1);

    if (m_skin) {
        // CPU skinning needs both the option and the device capability; otherwise the bone sets
        // are drawn with vertex blending.
        const bool cpu = g_vekEngine->m_options.cpuSkinning && g_vekEngine->m_caps.cpuSkinning;
        if (cpu) {
            const uint64_t frame = renderer->m_frameSerial;
            CurrentSkinPose(&m_drawPose);
            // Bitwise: the same matrices blend the same vertices.
            const bool samePose =
                m_drawPose.size() == m_skinnedPose.size() &&
                std::memcmp(m_drawPose.data(), m_skinnedPose.data(), m_drawPose.size() * sizeof(vekMatrix)) == 0;
            // Skinning is redone on the first serial (0), on a new frame, on a changed pose, or
            // when another mesh last skinned this shared array. Same frame, same pose and same
            // skinner skip the work.
            if (frame == 0 || frame != m_skinnedFrame || !samePose || a->m_skinnedBy != this) {
                SkinVertices(true, false, false);
                a->m_skinnedBy = this;
                renderer->m_stats.cpuSkins++;
                m_skinnedFrame = frame;
                // The swap keeps this pose for the next comparison; m_drawPose is overwritten by
                // CurrentSkinPose next time.
                m_skinnedPose.swap(m_drawPose);
            }
            // The skinned vertices are in world space.
            SetWorldMatrix(0, nullptr);
        } else {
            if (!m_effect)
                SetSoftwareVertexProcessing(true);
            if (GetFlag())
                SetIndexedVertexBlend(true);
            int32_t firstVertex = 0, firstTriangle = 0;
            // Each bone set is a separate indexed draw over its own run of vertices and triangles.
            // Offsets accumulate set by set, and negative triangle counts add nothing. The loop
            // stops at the first null set.
            for (int32_t i = 0; i < m_drawSets.Count(); ++i) {
                const vekBoneSet* set = m_drawSets[i];
                if (!set)
                    break;
                // Blending never uses more weights than the vertex format has (m_weightCount).
                SetVertexBlend(std::min(set->m_influences, m_weightCount));
                for (int32_t b = 0; b < set->BoneCount(); ++b)
                    SetWorldMatrix(b, set->m_bones[b] ? &set->m_bones[b]->m_skin : nullptr);
                if (m_indexBuffer && m_drawTriangleCounts[i] > 0)
                    DrawIndexed(a, firstVertex, m_drawVertexCounts[i], m_indexBuffer, firstTriangle,
                                m_drawTriangleCounts[i], false);
                firstVertex += m_drawVertexCounts[i];
                firstTriangle += std::max(m_drawTriangleCounts[i], 0);
            }
            SetVertexBlend(0);
            SetIndexedVertexBlend(false);
            // With an effect the blend loop is the whole draw, so the draw-mode switch is skipped;
            // only the cull mode is put back.
            if (m_effect) {
                if (ownCull)
                    g_vekDevice->SetRenderState(d3d9::D3DRS_CULLMODE, d3d9::D3DCULL_CCW);
                return true;
            }
            SetSoftwareVertexProcessing(false);
        }
    }

    switch (m_drawMode) {
    case VEK_DRAW_POINTS:
        SetPointMode(true);
        DrawArray(a, m_indexBuffer, false);
        SetPointMode(false);
        break;
    case VEK_DRAW_WIREFRAME:
        SetWireframe(true);
        DrawArray(a, m_indexBuffer, false);
        SetWireframe(false);
        break;
    case VEK_DRAW_STRIPS:
        DrawArray(a, m_indexBuffer, true);
        break;
    default:
        DrawArray(a, m_indexBuffer, false);
        break;
    }
    if (ownCull)
        g_vekDevice->SetRenderState(d3d9::D3DRS_CULLMODE, d3d9::D3DCULL_CCW);
    return true;
}

// Snapshot used to detect pose changes: the frame world, then each bone's skin matrix in set
// order, with identity for missing frames or bones.
void vekMesh::CurrentSkinPose(std::vector<vekMatrix>* pose) const
{
    pose->clear();
    pose->push_back(m_frame ? m_frame->m_world : g_vekIdentityMatrix);
    for (int32_t s = 0; m_skin && s < m_skin->SetCount(); ++s) {
        const vekBoneSet* set = m_skin->Set(s);
        for (int32_t b = 0; b < set->BoneCount(); ++b)
            pose->push_back(set->m_bones[b] ? set->m_bones[b]->m_skin : g_vekIdentityMatrix);
    }
}

// Writes skinned (or, with inverse, unskinned) vertices from the source stream into the
// destination stream, or over the source when inPlace. Returns false when a buffer cannot be
// locked or there are no vertices.
bool vekMesh::SkinVertices(bool withNormals, bool inPlace, bool inverse)
{
    // Whatever this call writes, the device vertices no longer hold a remembered pose.
    m_skinnedFrame = 0;
    vekVertexArray* a = m_vertexBuffer;
    if (a)
        a->m_skinnedBy = nullptr;
    if (!a)
        return false;
    // Normals follow their positions only in formats without blend weights or screen positions.
    withNormals =
        withNormals && (a->m_format & VEK_VF_NORMAL) && a->WeightCount() == 0 && !(a->m_format & VEK_VF_SCREENPOS);
    int32_t count = DrawnVertexCount(a);
    int32_t sourceStride = 0, destinationStride = 0;
    // Without a rest-pose buffer of its own the device buffer is stream 0 as well as the
    // destination: the rest pose is then read from the system copy, never from last frame's
    // skinned vertices.
    const bool fromSystem =
        !inPlace && !a->m_sourceBuffer && !a->m_sourceBlock && a->m_data && (a->m_deviceBuffer || a->m_deviceBlock);
    // The system copy never needs locking; stream 0 is locked only when it is the source.
    uint8_t* source = fromSystem ? a->m_data : a->Lock(0, &sourceStride);
    if (fromSystem) {
        sourceStride = a->m_stride;
        // The system copy may hold fewer vertices than the device buffer, so only as many as both
        // have are processed.
        count = std::min(count, a->m_count);
    }
    uint8_t* destination = inPlace ? source : a->Lock(1, &destinationStride);
    if (inPlace)
        destinationStride = sourceStride;
    bool ok = source && destination && count > 0;
    if (ok) {
        const vekMatrix& world = m_frame ? m_frame->m_world : g_vekIdentityMatrix;
        // Vertices outside every bone set follow the frame, like those without weights.
        std::vector<uint8_t> inSet(static_cast<size_t>(count), m_skin ? 0 : 1);
        if (m_skin)
            for (int32_t s = 0; s < m_skin->SetCount(); ++s)
                for (int32_t k = 0; k < m_skin->Set(s)->VertexCount(); ++k)
                    if (const int32_t v = m_skin->Set(s)->m_vertices[k]; v >= 0 && v < count)
                        inSet[static_cast<size_t>(v)] = 1;
        for (int32_t v = 0; v < count; ++v)
            if (!m_skin || !inSet[static_cast<size_t>(v)])
                TransformRigid(world, inverse, withNormals, source + static_cast<ptrdiff_t>(v) * sourceStride,
                               destination + static_cast<ptrdiff_t>(v) * destinationStride);
        // The rigid pass covers only vertices outside every set; set vertices are left to the
        // skin's Deform.
        if (m_skin)
            ok = m_skin->Deform(source, sourceStride, destination, destinationStride, count, withNormals, inverse);
    }
    // Unlocks mirror the locks above: stream 1 unless in place, stream 0 unless reading the system
    // copy.
    if (!inPlace)
        a->Unlock(1);
    if (!fromSystem)
        a->Unlock(0);
    return ok;
}

// ---- What frames reach ------------------------------------------------------------------------

vekFrameMeshList* vekMesh::Group() const { return m_group; }

// Marked dirty so the next enqueue rebuilds the draw tables against the new frame world.
void vekMesh::SetFrame(vekFrame* frame)
{
    m_frame = frame;
    m_dirty = 1;
}

// Exposes the system copy's positions; false when there are no vertices or no position element.
bool vekMesh::Positions(const void** first, int32_t* count, int32_t* stride) const
{
    const vekVertexArray* a = m_vertexBuffer;
    if (!a || a->m_count <= 0 || !a->m_element[VEK_VE_POSITION])
        return false;
    *first = a->m_element[VEK_VE_POSITION];
    *count = a->m_count;
    *stride = a->m_stride;
    return true;
}

bool vekMesh::SkinUses(const vekFrame* frame) const { return m_skin && m_skin->UsesBone(frame); }

void vekMesh::RemoveSkin() { SetSkin(nullptr, false); }

bool vekMesh::SameMaterial(const vekFrameMesh* other) const
{
    const auto* mesh = dynamic_cast<const vekMesh*>(other);
    if (!mesh)
        return false;
    // Equal pointers (including both null) match; otherwise the materials are compared by Equals.
    return m_material == mesh->m_material || (m_material && m_material->Equals(mesh->m_material));
}

// Frame meshes of another kind cast to null, which AppendMesh rejects.
bool vekMesh::Merge(vekFrameMesh* other) { return AppendMesh(dynamic_cast<vekMesh*>(other)); }

// ---- Parts ------------------------------------------------------------------------------------

bool vekMesh::SetVertexBuffer(vekVertexArray* array)
{
    // Passing the current part changes nothing, neither counts nor the dirty flag.
    if (array != m_vertexBuffer) {
        ReplacePart(m_vertexBuffer, array, m_refCount);
        m_dirty = 1;
    }
    return true;
}

bool vekMesh::SetIndexBuffer(vekIndexBuffer* array)
{
    if (array != m_indexBuffer) {
        ReplacePart(m_indexBuffer, array, m_refCount);
        m_dirty = 1;
    }
    return true;
}

bool vekMesh::SetMaterial(vekMaterial* material, bool force)
{
    // force rebinds the effect even for the current material, as CopyTo does after renaming it.
    if (!force && material == m_material)
        return true;
    if (material != m_material)
        ReplacePart(m_material, material, m_refCount);
    const char* name = m_material ? m_material->GetName() : nullptr;
    vekEffect* effect = nullptr;
    if (name && g_vekEngine) {
        // Candidates are tried in order and the first effect created wins. A material without a
        // name, or with no match, binds null, which puts back the vertex format.
        for (const std::string& path : vekEffectDescriptionPaths(name)) {
            effect = g_vekEngine->m_effects.CreateEffect(path.c_str());
            if (effect)
                break;
        }
    }
    BindEffect(effect);
    m_dirty = 1;
    return true;
}

// Binds or unbinds an effect and adapts the vertex array to it. Binding sets declaration mode,
// switches to the effect's vertex format when it is non-zero and different, and recomputes tangent
// frames when the format gains or loses tangent or binormal.
void vekMesh::BindEffect(vekEffect* effect)
{
    m_dirty = 1;
    vekVertexArray* a = m_vertexBuffer;
    if (!effect) {
        // Unbinding restores the array's own format only if an effect had been bound.
        if (m_effect && a) {
            a->m_declarationMode = 0;
            a->RestoreFormat();
        }
        m_effect = nullptr;
        return;
    }
    m_effect = effect;
    const ivekEffect* device = DeviceEffect(effect);
    // Bone sets are merged to fit the number of world matrices the effect takes at once.
    if (m_skin && device)
        m_skin->MergeSets(device->m_worldCount);
    if (!a || !device)
        return;
    const uint32_t before = a->m_format;
    a->m_declarationMode = 1;
    if (device->m_format != before && device->m_format != 0)
        a->ChangeFormat(device->m_format);
    const uint32_t frames = VEK_VF_TANGENT | VEK_VF_BINORMAL;
    if ((before & frames) != (a->m_format & frames))
        ComputeTangentFrames();
    if (m_skin) {
        // Influences are capped at the format's weight count, at least 1, before the weights are
        // written again.
        m_skin->LimitInfluences(std::max(a->WeightCount(), 1), true);
        BindSkinToVertexBuffer();
    }
}

void vekMesh::SetSkin(vekSkin* skin, bool bind)
{
    // Setting the current skin again must return early, or the delete below would free the skin
    // being set.
    if (skin == m_skin)
        return;
    delete m_skin;
    m_skin = skin;
    if (skin)
        skin->m_mesh = this;
    m_dirty = 1;
    if (bind && m_vertexBuffer)
        BindSkinToVertexBuffer();
}

// Gives the vertex format as many blend weights as the largest bone set has bones, then writes
// each set's weights and bone references into the vertices.
void vekMesh::BindSkinToVertexBuffer()
{
    vekVertexArray* a = m_vertexBuffer;
    if (!m_skin || !a)
        return;
    int32_t weights = 0;
    for (int32_t i = 0; i < m_skin->SetCount(); ++i)
        weights = std::max(weights, m_skin->Set(i)->BoneCount());
    const bool cpu = !g_vekEngine || g_vekEngine->m_options.cpuSkinning;
    // CPU skinning, or no engine, keeps no weights in the vertex format.
    if (cpu) {
        weights = 0;
    } else if (weights > g_vekEngine->m_caps.maxVertexBlendMatrices) {
        weights = std::max(g_vekEngine->m_caps.maxVertexBlendMatrices, 0);
        m_skin->LimitInfluences(std::max(weights, 1), true);
    }
    a->ChangeFormat(a->WithWeightCount(weights));
    for (int32_t i = 0; i < m_skin->SetCount(); ++i) {
        const vekBoneSet* set = m_skin->Set(i);
        // Sets whose weight or bone-reference arrays are too short for their vertices and
        // influences are skipped rather than read past their end.
        if (set->m_weights.Count() < set->VertexCount() * set->m_influences ||
            set->m_boneRefs.Count() < set->m_weights.Count())
            continue;
        a->FillSkinWeights(set->m_vertices.m_data, set->VertexCount(), set->m_influences, set->m_weights.m_data,
                           set->m_boneRefs.m_data);
    }
    m_dirty = 1;
}

// Makes this mesh's effect the engine's current one (null included) and points that effect back at
// this mesh.
void vekMesh::MakeEffectCurrent()
{
    if (!g_vekEngine)
        return;
    g_vekEngine->m_effects.m_current = m_effect;
    if (m_effect)
        m_effect->m_mesh = this;
}

// A mesh without a material counts as success for loading and unloading.
bool vekMesh::LoadTextures() { return m_material ? m_material->LoadTextures() : true; }

bool vekMesh::UnloadTextures() { return m_material ? m_material->ReleaseTextures() : true; }

// Device bytes: the device vertex count times the device stride, plus the same count times the
// source stride when a rest-pose buffer exists, plus the index buffer's size. Summed in 64 bits
// and clamped to INT32_MAX.
int32_t vekMesh::VideoMemoryBytes() const
{
    int64_t bytes = 0;
    if (const vekVertexArray* a = m_vertexBuffer) {
        if (a->m_deviceBuffer || a->m_deviceBlock)
            bytes += int64_t{a->m_deviceCount} * a->m_deviceStride;
        if (a->m_sourceBuffer || a->m_sourceBlock)
            bytes += int64_t{a->m_deviceCount} * a->m_sourceStride;
    }
    if (m_indexBuffer && m_indexBuffer->m_buffer)
        bytes += m_indexBuffer->m_buffer->Size();
    return static_cast<int32_t>(std::min<int64_t>(bytes, INT32_MAX));
}

int32_t vekMesh::SystemMemoryBytes() const
{
    // System bytes start at 4; each index and each line entry adds 4 bytes; also clamped to
    // INT32_MAX.
    int64_t bytes = 4;
    if (const vekVertexArray* a = m_vertexBuffer; a && a->m_data)
        bytes += int64_t{a->m_count} * a->m_stride;
    if (const vekIndexBuffer* b = m_indexBuffer) {
        if (b->m_indices)
            bytes += 4 * int64_t{b->m_count};
        if (b->m_lines)
            bytes += 4 * int64_t{b->m_lineCount};
    }
    return static_cast<int32_t>(std::min<int64_t>(bytes, INT32_MAX));
}

// ---- Geometry ---------------------------------------------------------------------------------

bool vekMesh::WeldVertices()
{
    vekVertexArray* a = m_vertexBuffer;
    if (m_skin || !a || !a->m_data || a->m_count <= 0 || !a->m_element[VEK_VE_POSITION])
        return true;
    const int32_t n = a->m_count;
    // Vertices by the bits of their position (-0 read as 0), in index order.
    std::unordered_map<PositionKey, std::vector<int32_t>, PositionKeyHash> atPosition;
    for (int32_t i = 0; i < n; ++i)
        atPosition[KeyOf(ReadVec3(a->ElementAt(i, VEK_VE_POSITION)))].push_back(i);

    std::vector<int32_t> newIndex(static_cast<size_t>(n), -1);
    std::vector<int32_t> kept; // the vertex that starts each new index
    const bool normals = a->m_element[VEK_VE_NORMAL] != nullptr;
    // The first unassigned vertex of each group gets the next number. Example: vertices 0, 3 and 5
    // match, so all take number 0 and vertex 0's normal becomes (n0+n3+n5)/3, not renormalized.
    for (int32_t i = 0; i < n; ++i) {
        if (newIndex[i] >= 0)
            continue;
        const int32_t number = static_cast<int32_t>(kept.size());
        newIndex[i] = number;
        kept.push_back(i);
        const vekVec3 p = ReadVec3(a->ElementAt(i, VEK_VE_POSITION));
        vekVec3 normal = normals ? ReadVec3(a->NormalAt(i)) : vekVec3();
        int32_t merged = 1;
        for (int32_t j : atPosition[KeyOf(p)]) {
            // Earlier or already assigned vertices are skipped, so each vertex joins exactly one
            // group.
            if (j <= i || newIndex[j] >= 0)
                continue;
            const vekVec3 q = ReadVec3(a->ElementAt(j, VEK_VE_POSITION));
            if (!vekVectorNearlyEqual(&p, &q, 0.0f) || !SameTextureCoordinates(a, i, j))
                continue;
            newIndex[j] = number;
            if (normals) {
                const vekVec3 m = ReadVec3(a->NormalAt(j));
                vekVec3Add(&normal, &normal, &m);
            }
            ++merged;
        }
        if (normals) {
            vekVec3Scale(&normal, &normal, 1.0f / static_cast<float>(merged));
            WriteVec3(a->NormalAt(i), normal);
        }
    }
    // No merges means the data is kept; the averaged normals are then each vertex's own.
    const int32_t count = static_cast<int32_t>(kept.size());
    if (count == n)
        return true;

    const size_t stride = static_cast<size_t>(a->m_stride);
    // The new block holds only the kept vertices, in their original order, copied byte for byte.
    auto* block = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(count), stride));
    if (!block)
        return false;
    for (int32_t k = 0; k < count; ++k)
        std::memcpy(block + static_cast<size_t>(k) * stride, a->m_data + static_cast<size_t>(kept[k]) * stride, stride);
    a->m_count = count;
    a->AttachData(block, true, true);
    // Authored vertices follow their merged vertices.
    if (vekBoneTable* table = a->m_boneTable) {
        for (int32_t e = 0; e < table->Count(); ++e) {
            vekArray<int32_t>* entry = table->Entry(e);
            int32_t out = 0;
            // Each entry is rewritten in place: old numbers become new ones, numbers outside
            // 0..n-1 are dropped and repeats from merging keep their first place.
            for (int32_t k = 0; entry && k < entry->Count(); ++k) {
                const int32_t v = (*entry)[k];
                if (v < 0 || v >= n)
                    continue;
                const int32_t w = newIndex[v];
                bool seen = false;
                for (int32_t m = 0; m < out; ++m)
                    seen |= (*entry)[m] == w;
                if (!seen)
                    (*entry)[out++] = w;
            }
            if (entry)
                entry->m_count = out;
        }
    }
    if (m_indexBuffer)
        m_indexBuffer->RemapIndices(newIndex.data(), n);
    if (m_frame)
        m_frame->m_box.Invalidate();
    m_dirty = 1;
    return true;
}

// Appends another mesh's vertices, indices and bone sets after this mesh's own. Indices and set
// vertices are shifted by this mesh's old vertex count. Example: with 10 vertices here, appended
// index 2 becomes 12. Without vertices of its own, the mesh takes a clone of the other's.
bool vekMesh::AppendMesh(vekMesh* other)
{
    if (!other || other == this || !other->m_vertexBuffer)
        return false;
    vekVertexArray* theirs = other->m_vertexBuffer;
    const int32_t oldCount = m_vertexBuffer ? m_vertexBuffer->m_count : 0;

    if (m_vertexBuffer) {
        if (!m_vertexBuffer->Resize(oldCount + theirs->m_count))
            return false;
        vekVertexArray::CopyVertices(m_vertexBuffer, theirs, theirs->m_count, 0, oldCount);
    } else if (vekVertexArray* copy = theirs->Clone()) {
        SetVertexBuffer(copy);
    } else {
        return false;
    }

    // Indices are appended only when the other mesh has a system index copy.
    if (const vekIndexBuffer* indices = other->m_indexBuffer; indices && indices->m_indices) {
        const uint32_t offset = static_cast<uint32_t>(oldCount);
        if (m_indexBuffer) {
            const int32_t first = m_indexBuffer->m_count;
            if (!m_indexBuffer->Resize(first + indices->m_count))
                return false;
            for (int32_t k = 0; k < indices->m_count; ++k)
                m_indexBuffer->m_indices[first + k] = indices->m_indices[k] + offset;
        } else if (vekIndexBuffer* copy = indices->Clone()) {
            // The copied indices name the appended vertices, behind this mesh's own.
            for (int32_t k = 0; k < copy->m_count && copy->m_indices; ++k)
                copy->m_indices[k] += offset;
            SetIndexBuffer(copy);
        }
    }

    if (other->m_skin && other->m_skin->SetCount() > 0) {
        vekArray<vekBoneSet*> sets{5};
        for (int32_t i = 0; i < other->m_skin->SetCount(); ++i) {
            // Cloned sets are shifted so they name the appended vertices, then VerticesRewritten
            // is told of the change.
            vekBoneSet* set = other->m_skin->Set(i)->Clone();
            for (int32_t k = 0; k < set->m_vertices.Count(); ++k)
                set->m_vertices[k] += oldCount;
            set->VerticesRewritten();
            sets.Add(set);
        }
        if (m_skin) {
            for (int32_t i = 0; i < sets.Count(); ++i)
                m_skin->m_sets.Add(sets[i]);
        } else {
            SetSkin(new vekSkin(this, sets.m_data, sets.Count()), false);
        }
    }

    m_dirty = 1;
    if (m_frame)
        m_frame->m_box.Invalidate();
    return true;
}

// Rebuilds per-vertex tangents and binormals from positions and the first texture set. Returns
// true when there is nothing to do (no arrays, no system data, no texture set or neither element)
// and false only without positions.
bool vekMesh::ComputeTangentFrames()
{
    vekVertexArray* a = m_vertexBuffer;
    vekIndexBuffer* b = m_indexBuffer;
    if (!a || !b || !a->m_data || a->TextureSetCount() < 1 ||
        (!a->m_element[VEK_VE_TANGENT] && !a->m_element[VEK_VE_BINORMAL]))
        return true;
    if (!a->m_element[VEK_VE_POSITION])
        return false;
    const int32_t n = a->m_count;
    // Without system indices there are no triangles; every vertex is still normalized below.
    const int32_t triangles = b->m_indices ? b->m_count / 3 : 0;
    auto valid = [n](uint32_t i) { return i < static_cast<uint32_t>(n); };
    auto add = [a](int32_t v, vekVertexElement slot, const vekVec3& d) {
        if (uint8_t* p = a->ElementAt(v, slot)) {
            vekVec3 sum = ReadVec3(p);
            vekVec3Add(&sum, &sum, &d);
            WriteVec3(p, sum);
        }
    };

    // Only vertices referenced by a valid index are cleared; unreferenced ones keep their old
    // frame, normalized below.
    for (int32_t t = 0; t < triangles; ++t)
        for (int32_t k = 0; k < 3; ++k) {
            const uint32_t v = b->m_indices[3 * t + k];
            if (!valid(v))
                continue;
            for (vekVertexElement slot : {VEK_VE_TANGENT, VEK_VE_BINORMAL})
                if (uint8_t* p = a->ElementAt(static_cast<int32_t>(v), slot))
                    WriteVec3(p, vekVec3());
        }

    for (int32_t t = 0; t < triangles; ++t) {
        const uint32_t* tri = b->m_indices + 3 * t;
        if (!valid(tri[0]) || !valid(tri[1]) || !valid(tri[2]))
            continue;
        const int32_t i0 = static_cast<int32_t>(tri[0]), i1 = static_cast<int32_t>(tri[1]),
                      i2 = static_cast<int32_t>(tri[2]);
        const vekVec3 p0 = ReadVec3(a->ElementAt(i0, VEK_VE_POSITION));
        const vekVec3 p1 = ReadVec3(a->ElementAt(i1, VEK_VE_POSITION));
        const vekVec3 p2 = ReadVec3(a->ElementAt(i2, VEK_VE_POSITION));
        float uv0[2], uv1[2], uv2[2];
        std::memcpy(uv0, a->ElementAt(i0, VEK_VE_TEXTURE0), sizeof uv0);
        std::memcpy(uv1, a->ElementAt(i1, VEK_VE_TEXTURE0), sizeof uv1);
        std::memcpy(uv2, a->ElementAt(i2, VEK_VE_TEXTURE0), sizeof uv2);
        // Standard per-triangle solve. Example: edges e1=(1,0,0) with uv delta (1,0) and
        // e2=(0,1,0) with (0,1) give area 1, tangent (1,0,0) and binormal (0,1,0).
        const float du1 = uv1[0] - uv0[0], dv1 = uv1[1] - uv0[1];
        const float du2 = uv2[0] - uv0[0], dv2 = uv2[1] - uv0[1];
        const float area = dv2 * du1 - du2 * dv1;
        // A triangle without texture-coordinate area has no tangent frame to give.
        if (area == 0.0f || !std::isfinite(area))
            continue;
        const float r = 1.0f / area;
        vekVec3 e1, e2, a1, a2;
        vekVec3Subtract(&e1, &p1, &p0);
        vekVec3Subtract(&e2, &p2, &p0);
        vekVec3 tangent, binormal;
        vekVec3Scale(&a1, &e1, dv2);
        vekVec3Scale(&a2, &e2, dv1);
        vekVec3Subtract(&tangent, &a1, &a2);
        vekVec3Scale(&tangent, &tangent, r);
        vekVec3Scale(&a1, &e2, du1);
        vekVec3Scale(&a2, &e1, du2);
        vekVec3Subtract(&binormal, &a1, &a2);
        vekVec3Scale(&binormal, &binormal, r);
        // Non-finite results are dropped so one bad triangle cannot poison the shared vertices'
        // sums.
        if (!Finite(tangent) || !Finite(binormal))
            continue;
        for (int32_t v : {i0, i1, i2}) {
            add(v, VEK_VE_TANGENT, tangent);
            add(v, VEK_VE_BINORMAL, binormal);
        }
    }

    // Sums are normalized per vertex; non-finite sums are replaced by the zero vector first.
    for (int32_t v = 0; v < n; ++v)
        for (vekVertexElement slot : {VEK_VE_TANGENT, VEK_VE_BINORMAL})
            if (uint8_t* p = a->ElementAt(v, slot)) {
                vekVec3 d = ReadVec3(p);
                if (!Finite(d))
                    d = vekVec3();
                vekVec3Normalize(&d);
                WriteVec3(p, d);
            }
    return true;
}

// Re-creates device buffers from the system copies; without system vertex data it returns true and
// leaves the device buffers alone. Old buffers are released first, so nothing is left holding the
// previous upload.
bool vekMesh::RebuildDeviceBuffers()
{
    vekVertexArray* a = m_vertexBuffer;
    if (!a || a->m_count <= 0 || !a->m_data)
        return true;
    a->ReleaseDeviceBuffer();
    if (m_indexBuffer)
        m_indexBuffer->ReleaseDeviceBuffer();

    a->ResetDeviceSettings();
    // Skinned meshes record the format's weight count for Draw's blending.
    if (m_skin) {
        m_weightCount = a->WeightCount();
        if (!m_effect) {
            // The rest pose stays in the source buffer; the skinned vertices go to the other.
            a->m_wantSource = 1;
            a->m_sourceFormat = a->m_format;
            const bool cpu = g_vekEngine && g_vekEngine->m_options.cpuSkinning && g_vekEngine->m_caps.cpuSkinning;
            // The rest-pose source buffer is wanted only for CPU skinning; otherwise the device
            // buffer alone is enough.
            if (!cpu)
                a->m_wantSource = 0;
        }
    }

    if (!a->CreateDeviceBuffer() || !a->Upload())
        return false;
    // An empty index buffer gets no device buffer.
    if (vekIndexBuffer* b = m_indexBuffer; b && b->m_count > 0) {
        if (!b->CreateDeviceBuffer() || !b->Upload())
            return false;
    }
    return true;
}

// Copies this mesh's state into target, sharing or cloning the material and arrays as flags say,
// and cloning the skin.
void vekMesh::CopyTo(vekMesh* target, uint32_t flags)
{
    if (!target || target == this)
        return;
    target->m_renderOptions = m_renderOptions;
    target->m_sortKey = m_sortKey;
    target->m_weightCount = m_weightCount;
    if (m_material)
        target->SetMaterial((flags & VEK_MESH_CLONE_MATERIAL) ? m_material->Clone(true) : m_material->Grab(), false);
    if (const ivekEffect* device = DeviceEffect(m_effect); device && target->m_material)
        target->m_material->SetName(vekEffectNameOfPath(device->m_descriptionPath).c_str());
    if (m_indexBuffer)
        target->SetIndexBuffer((flags & VEK_MESH_CLONE_ARRAYS) ? m_indexBuffer->Clone() : m_indexBuffer->Grab());
    if (m_vertexBuffer)
        target->SetVertexBuffer((flags & VEK_MESH_CLONE_ARRAYS) ? m_vertexBuffer->Clone() : m_vertexBuffer->Grab());
    if (m_skin)
        target->SetSkin(m_skin->Clone(target), false);
    // The effect is bound again now that the target has vertices and a skin; the first SetMaterial
    // ran before they existed, when BindEffect could not adapt the format.
    target->SetMaterial(target->m_material, true);
}

// ---- The Direct3D 9 mesh ----------------------------------------------------------------------

ivekMesh* vekNewMesh() { return vekNewArray<ivekMesh>(1); }

vekMesh* ivekMesh::Clone(uint32_t flags, vekFrame* frame)
{
    // The frame is set before copying, so the copy's draw tables use it once classified.
    ivekMesh* copy = vekNewMesh();
    if (frame)
        copy->SetFrame(frame);
    CopyTo(copy, flags);
    return copy;
}

vekMesh* ivekMesh::Grab()
{
    // AddRef also raises every part, so the shared mesh keeps its parts alive.
    AddRef(1);
    return this;
}

void ivekMesh::Destroy()
{
    // Meshes flagged as array elements go back through vekDeleteArray, others through delete.
    if (m_arrayElement)
        vekDeleteArray(this);
    else
        delete this;
}

// ---- Mesh lists -------------------------------------------------------------------------------

vekMeshGroup::~vekMeshGroup()
{
    // Clears the frame's pointer to this list and unlinks every mesh without releasing it. Each
    // mesh loses its group and frame, so none points at the freed list.
    if (m_frame && m_frame->m_currentMeshList == this)
        m_frame->m_currentMeshList = nullptr;
    while (vekMesh* m = m_meshes.Head()) {
        m_meshes.Remove(m, false);
        m->m_group = nullptr;
        m->m_frame = nullptr;
    }
    ReportLiveReferences(kSource, 2263);
}

int32_t vekMeshGroup::AddRef(int32_t n)
{
    // Each mesh gets the same n, so a mesh's count includes the group's references; AddMesh keeps
    // new members in step.
    for (vekMesh* m = m_meshes.Head(); m; m = Meshes::Next(m))
        m->AddRef(n);
    return vekRefObject::AddRef(n);
}

int32_t vekMeshGroup::Release(bool destroy)
{
    // Each mesh is released once. One about to reach zero is unlinked first, so its destructor
    // does not call back into this list while it is being walked. next is read before the release,
    // since the release may destroy m.
    for (vekMesh* m = m_meshes.Head(); m;) {
        vekMesh* next = Meshes::Next(m);
        if (m->m_refCount == 1) {
            m_meshes.Remove(m, false);
            m->m_group = nullptr;
            m->Release(true);
        } else {
            m->Release(true);
        }
        m = next;
    }
    const int32_t count = --m_refCount;
    // At zero, surviving meshes lose the frame and are marked dirty before the list may be
    // deleted.
    if (count == 0) {
        for (vekMesh* m = m_meshes.Head(); m; m = Meshes::Next(m)) {
            m->m_frame = nullptr;
            m->m_dirty = 1;
        }
        if (destroy)
            delete this;
    }
    return count;
}

vekFrameMesh* vekMeshGroup::NextMesh(const vekFrameMesh* mesh) const
{
    const auto* m = dynamic_cast<const vekMesh*>(mesh);
    // Null for meshes of another kind.
    return m ? Meshes::Next(const_cast<vekMesh*>(m)) : nullptr;
}

void vekMeshGroup::AddMesh(vekFrameMesh* mesh)
{
    auto* m = dynamic_cast<vekMesh*>(mesh);
    if (!m || m->m_group == this)
        return;
    // A mesh belongs to one group at a time; adding moves it, and re-adding to the same group does
    // nothing.
    if (m->m_group)
        m->m_group->RemoveMesh(m, false);
    m_meshes.Append(m);
    // The mesh arrives with one reference and is raised to the group's count. Example: group count
    // 3, so AddRef(2).
    if (m_refCount > 1)
        m->AddRef(m_refCount - 1);
    m->m_group = this;
    m->SetFrame(m_frame);
}

bool vekMeshGroup::RemoveMesh(vekFrameMesh* mesh, bool destroy)
{
    auto* m = dynamic_cast<vekMesh*>(mesh);
    if (!m || m->m_group != this)
        return false;
    m_meshes.Remove(m, false);
    m->m_group = nullptr;
    // With destroy, the group's reference is given up; otherwise the caller keeps responsibility
    // for the mesh.
    if (destroy)
        m->Release(true);
    return true;
}

void vekMeshGroup::SetFrame(vekFrame* frame, bool propagate)
{
    m_frame = frame;
    // Propagating also marks each mesh dirty through its SetFrame.
    if (propagate)
        for (vekMesh* m = m_meshes.Head(); m; m = Meshes::Next(m))
            m->SetFrame(frame);
}

// Every mesh classifies again on its next enqueue.
void vekMeshGroup::MarkDirty()
{
    for (vekMesh* m = m_meshes.Head(); m; m = Meshes::Next(m))
        m->m_dirty = 1;
}

vekFrameMeshList* vekMeshGroup::Clone(vekFrame* frame, uint32_t flags) const
{
    auto* copy = new vekMeshGroup;
    // With a null frame the copy keeps this list's frame. Each cloned mesh also ends on that
    // frame, because AddMesh sets it.
    copy->m_frame = frame ? frame : m_frame;
    for (vekMesh* m = m_meshes.Head(); m; m = Meshes::Next(m))
        copy->AddMesh(m->Clone(flags, frame));
    return copy;
}
