/*
 * Draws each frame from per-class lists of meshes: meshes queued by AddMesh are sorted, drawn
 * class by class under that class's blend, depth and stencil state, and followed by the queued 3D
 * lines, 2D lines and text. The scene reaches the renderer only through the hooks installed by
 * vekInstallRendererHooks. RenderList walks a list with the shared cursor state m_cursor, m_left,
 * m_currentMesh and m_runMaterial; RunTechnique consumes runs of meshes with one technique, and
 * DrawWithTechnique sets the material stages and issues the passes. Render-to-texture meshes are
 * drawn first, between BeginTargetPass and EndTargetPass, which save and restore the device
 * target, viewport and camera transforms.
 */
#include "vekrend.h"

#include <cstring>
#include <utility>
#include <vector>

#include "ivek.h"
#include "iveklowlevel.h"
#include "ivektex2.h"
#include "ivekvertx2.h"
#include "vekapp.h"
#include "vekcamera.h"
#include "vekmesh.h"
#include "vekregistry.h"
#include "vekreport.h"
#include "vekscene.h"
#include "vekviewport.h"

using namespace d3d9;

uint8_t g_vekShadowPass = 0;
vekRenderTarget* g_vekCurrentShadow = nullptr;
// Left null, queued text entries are discarded by DrawQueues without being printed.
bool (*vekRenderer::s_printText)(const vekOverlayText& entry) = nullptr;

namespace {

const char* const kSource = "vekrend";
constexpr int kUnknownTechnique = 48;

// Without a device each render-state call is dropped, so the helpers below do nothing before a
// device exists.
void State(D3DRENDERSTATETYPE state, DWORD value)
{
    if (g_vekDevice)
        g_vekDevice->SetRenderState(state, value);
}

void Blend(D3DBLEND source, D3DBLEND destination)
{
    State(D3DRS_SRCBLEND, source);
    State(D3DRS_DESTBLEND, destination);
}

DWORD EngineAmbient() { return g_vekEngine ? g_vekEngine->m_lightManager.Ambient() : 0; }

// The part of the render options that a material's stage set-up reads.
bool SameMaterialState(const vekRenderOptions& a, const vekRenderOptions& b)
{
    return a.bumpMapping == b.bumpMapping && a.multiTexture == b.multiTexture && a.mipMapping == b.mipMapping &&
           a.magLevel5 == b.magLevel5 && a.magLevel4 == b.magLevel4 && a.magAnisotropic == b.magAnisotropic &&
           a.magLinear == b.magLinear && a.magPoint == b.magPoint && a.minAnisotropic == b.minAnisotropic &&
           a.minLinear == b.minLinear && a.minPoint == b.minPoint && a.mipLinear == b.mipLinear &&
           a.mipPoint == b.mipPoint && a.lodBias == b.lodBias && a.clampAddressing == b.clampAddressing;
}

// The world matrix a mesh is drawn with, or null.
const vekMatrix* WorldOf(const vekMesh* mesh)
{
    // The first draw matrix serves both as the world transform and, through its translation
    // m[12..14], as the position for distance sorting.
    return mesh->m_drawMatrices.Count() > 0 ? mesh->m_drawMatrices[0] : nullptr;
}

// Texture set that a technique's environment stage reads (-1: none).
int32_t ProjectionSet(int32_t technique)
{
    // For example technique 7 projects into set 1 and technique 9 into set 2; techniques 0, 3, 5,
    // 8 and untextured project nothing.
    switch (technique) {
    case 1:
        return 0;
    case 2:
    case 6:
    case 7:
        return 1;
    case 4:
    case 9:
        return 2;
    default:
        return -1;
    }
}

} // namespace

// The scene draws through the engine's renderer, and its first two overlays are the
// statistics panels.
void vekInstallRendererHooks()
{
    vekScene::Hooks& h = vekScene::s_hooks;
    h.beginFrame = [] {
        if (g_vekEngine)
            g_vekEngine->m_renderer.BeginFrame();
    };
    // The camera and viewport are copied from the engine each frame; without an engine the frame
    // counts as drawn.
    h.renderFrame = [] {
        if (!g_vekEngine)
            return true;
        vekRenderer& r = g_vekEngine->m_renderer;
        r.m_camera = g_vekEngine->m_currentCamera;
        r.m_viewport = g_vekEngine->m_currentViewport;
        return r.RenderFrame();
    };
    h.resetRenderer = [](vekCamera* camera) {
        if (g_vekEngine)
            g_vekEngine->m_renderer.Reset(camera);
    };
    h.freeRenderLists = [] {
        if (g_vekEngine)
            g_vekEngine->m_renderer.FreeLists();
    };
    // Only overlays 0 and 1 draw anything: the memory and FPS panels.
    h.drawOverlay = [](int overlay) {
        if (overlay == 0)
            DrawMemoryStatistics();
        else if (overlay == 1)
            DrawFpsPanel();
    };
}

// ---- Lists ------------------------------------------------------------------------------------

void vekRenderList::Add(vekMesh* mesh)
{
    // Capacity grows by a fixed kGrowBy step; the first Add on an empty list allocates, since
    // count and capacity are both zero.
    if (m_count == m_capacity) {
        auto** grown = new vekMesh*[static_cast<size_t>(m_capacity) + kGrowBy];
        if (m_count > 0)
            std::memcpy(grown, m_items, sizeof(vekMesh*) * static_cast<size_t>(m_count));
        delete[] m_items;
        m_items = grown;
        m_capacity += kGrowBy;
    }
    m_items[m_count++] = mesh;
}

int32_t vekRenderList::RemoveAll(const vekMesh* mesh)
{
    // Order-keeping compaction that drops every occurrence: [A, B, A, C] without A becomes [B, C]
    // and returns 2.
    int32_t kept = 0;
    for (int32_t i = 0; i < m_count; ++i)
        if (m_items[i] != mesh)
            m_items[kept++] = m_items[i];
    const int32_t removed = m_count - kept;
    m_count = kept;
    return removed;
}

void vekRenderList::Free()
{
    delete[] m_items;
    m_items = nullptr;
    m_count = m_capacity = 0;
}

vekRenderer::vekRenderer() = default;

vekRenderer::~vekRenderer()
{
    if (m_savedTarget)
        m_savedTarget->Release();
    if (m_defaultMaterial)
        m_defaultMaterial->Release(true);
}

void vekRenderer::AddMesh(vekMesh* mesh)
{
    // Render classes run from 1 to VEK_CLASS_COUNT; any other class, or null, is ignored. m_queued
    // marks the mesh as applying its own material, which grouping may clear again.
    if (!mesh || mesh->m_renderClass < 1 || mesh->m_renderClass > VEK_CLASS_COUNT)
        return;
    List(mesh->m_renderClass).Add(mesh);
    mesh->m_queued = 1;
}

bool vekRenderer::Remove(const vekMesh* mesh)
{
    // Every list, the shadow volumes' too, and every occurrence: a destroyed mesh must never be
    // drawn.
    int32_t removed = 0;
    for (vekRenderList& list : m_lists)
        removed += list.RemoveAll(mesh);
    // A list being drawn loses the mesh from its run as well.
    if (m_currentMesh == mesh)
        m_currentMesh = nullptr;
    return removed > 0;
}

bool vekRenderer::Reset(vekCamera* camera)
{
    FreeLists();
    m_camera = camera;
    return true;
}

void vekRenderer::FreeLists()
{
    // The shadow-volume list keeps its storage here; every other class, both line queues and the
    // text queue are freed.
    for (int32_t c = 1; c <= VEK_CLASS_COUNT; ++c)
        if (c != VEK_CLASS_SHADOW_VOLUME)
            List(c).Free();
    delete[] m_lines2D.m_items;
    m_lines2D.m_items = nullptr;
    m_lines2D.m_count = m_lines2D.m_capacity = 0;
    delete[] m_lines3D.m_items;
    m_lines3D.m_items = nullptr;
    m_lines3D.m_count = m_lines3D.m_capacity = 0;
    delete[] m_texts.m_entries;
    m_texts.m_entries = nullptr;
    m_texts.m_count = m_texts.m_capacity = 0;
}

// ---- Sorting ----------------------------------------------------------------------------------

void vekRenderer::SortList(vekRenderList& list)
{
    vekMesh** items = list.m_items;
    const int32_t n = list.m_count;
    // Up to three passes run in this order, each only if the list asks for it: by key, by
    // distance, then grouping by material state.
    if (!items || n < 2)
        return;
    // Key sort: ascending m_sortKey by exchange, quadratic and not stable.
    if (list.m_sortByKey)
        for (int32_t i = 0; i < n; ++i)
            for (int32_t j = i + 1; j < n; ++j)
                if (items[j]->m_sortKey < items[i]->m_sortKey)
                    std::swap(items[i], items[j]);
    if (list.m_sortByDistance) {
        // Distances are squared, from the camera's eye or from the origin without a camera; a mesh
        // with no draw matrix counts as distance 0 and so goes last.
        const vekVec3 eye = m_camera ? m_camera->m_eye : vekVec3();
        std::vector<float> distance(static_cast<size_t>(n), 0.0f);
        for (int32_t i = 0; i < n; ++i)
            if (const vekMatrix* w = WorldOf(items[i])) {
                const float dx = w->m[12] - eye.x, dy = w->m[13] - eye.y, dz = w->m[14] - eye.z;
                distance[static_cast<size_t>(i)] = dx * dx + dy * dy + dz * dz;
            }
        // Farthest first; because of >= even equal distances swap, e.g. [1, 4, 9] becomes [9, 4,
        // 1].
        for (int32_t i = 0; i < n; ++i)
            for (int32_t j = i + 1; j < n; ++j)
                if (distance[static_cast<size_t>(j)] >= distance[static_cast<size_t>(i)]) {
                    std::swap(items[i], items[j]);
                    std::swap(distance[static_cast<size_t>(i)], distance[static_cast<size_t>(j)]);
                }
    }
    // Each mesh with a material pulls every later mesh sharing that material and its material
    // state up behind it and clears their m_queued, so DrawWithTechnique applies the material only
    // for the first of the group; this can move meshes out of distance order.
    if (list.m_groupByState)
        for (int32_t i = 0; i < n; ++i) {
            const vekMesh* leader = items[i];
            if (!leader->m_material)
                continue;
            int32_t last = i;
            for (int32_t j = i + 1; j < n; ++j) {
                vekMesh* other = items[j];
                if (other->m_material != leader->m_material ||
                    !SameMaterialState(other->m_renderOptions, leader->m_renderOptions))
                    continue;
                other->m_queued = 0;
                std::swap(items[++last], items[j]);
            }
        }
}

// ---- Drawing ----------------------------------------------------------------------------------

bool vekRenderer::RenderList(vekRenderList& list)
{
    // An empty list succeeds at once. After a full draw the count is set to zero, so each list is
    // used up once per frame unless the caller restores the count.
    if (list.m_count == 0 || !list.m_items)
        return true;
    SortList(list);
    m_cursor = list.m_items;
    m_left = list.m_count;
    // Cleared so a mesh never inherits a material applied while drawing the previous list.
    m_runMaterial = nullptr;
    while (m_left > 0) {
        m_currentMesh = *m_cursor;
        // Each call draws the run of consecutive meshes sharing the current mesh's technique and
        // advances the cursor past it; an unknown technique stops the list with false.
        if (!RunTechnique())
            return false;
    }
    list.m_count = 0;
    return true;
}

bool vekRenderer::RenderMesh(vekMesh* mesh)
{
    if (!mesh)
        return true;
    // A mesh drawn at once may come while a list is drawn: its run is put back afterwards.
    vekMesh** cursor = m_cursor;
    vekMesh* current = m_currentMesh;
    const int32_t left = m_left;
    vekMaterial* material = m_runMaterial;
    // A one-element local array becomes the cursor, so RunTechnique draws exactly this mesh.
    vekMesh* one[1] = {mesh};
    m_cursor = one;
    m_left = 1;
    m_currentMesh = mesh;
    // With no run material, the mesh gets a material only if its m_queued is set.
    m_runMaterial = nullptr;
    const bool ok = RunTechnique();
    m_cursor = cursor;
    m_currentMesh = current;
    m_left = left;
    m_runMaterial = material;
    return ok;
}

bool vekRenderer::RunTechnique()
{
    const int32_t technique = m_currentMesh->m_technique;
    // Techniques outside 0 to VEK_TECH_UNTEXTURED are reported as critical and fail the whole
    // frame through RenderList and RenderFrame.
    if (technique < 0 || technique > VEK_TECH_UNTEXTURED) {
        vekReportError(kUnknownTechnique, VEK_LEVEL_BOX | VEK_LEVEL_CRITICAL, kSource, __LINE__);
        return false;
    }
    while (m_left > 0 && *m_cursor && (*m_cursor)->m_technique == technique) {
        vekMesh* mesh = *m_cursor;
        m_currentMesh = mesh;
        DrawWithTechnique(mesh, technique);
        ++m_cursor;
        --m_left;
    }
    return true;
}

void vekRenderer::DrawWithTechnique(vekMesh* mesh, int32_t technique)
{
    mesh->MakeEffectCurrent();
    // Only a mesh still marked queued sets the run material and calls the single-pass Apply; a
    // grouped follower reuses the leader's material and the stage state it left on the device.
    const bool apply = mesh->m_queued != 0;
    if (apply)
        m_runMaterial = mesh->m_material;
    vekMaterial* m = m_runMaterial;
    // The mesh's material state is handed to the material while it sets the stages up.
    const vekRenderOptions* savedOptions = m ? m->m_filterOptions : nullptr;
    if (m)
        m->m_filterOptions = &mesh->m_renderOptions;
    if (const vekMatrix* world = WorldOf(mesh))
        SetWorldMatrix(0, world);
    // Environment textures are projected from the mesh's draw matrix into the set their stage
    // reads.
    if (const int32_t set = ProjectionSet(technique);
        set >= 0 && m && m->m_textures[VEK_SLOT_ENVIRONMENT] && mesh->m_vertexBuffer)
        mesh->m_vertexBuffer->ProjectTexture(&mesh->m_drawMatrix, set);

    // The second pass of the multi-pass forms multiplies what the first drew.
    auto multiplyPass = [] {
        State(D3DRS_ALPHABLENDENABLE, 1);
        Blend(D3DBLEND_ZERO, D3DBLEND_SRCCOLOR);
    };
    auto endPasses = [] {
        Blend(D3DBLEND_ONE, D3DBLEND_ZERO);
        State(D3DRS_ALPHABLENDENABLE, 0);
    };
    switch (technique) {
    // Technique 0 leaves the stages alone when the mesh has an effect.
    case 0:
        if (apply && m && !mesh->m_effect)
            m->ApplyTechnique0(vekAllPasses);
        mesh->Draw();
        break;
    case 1:
        if (apply && m)
            m->ApplyTechnique1(vekAllPasses);
        mesh->Draw();
        break;
    case 2:
        if (apply && m)
            m->ApplyTechnique2(vekAllPasses);
        mesh->Draw();
        break;
    case 3:
        if (apply && m)
            m->ApplyTechnique3(vekAllPasses);
        mesh->Draw();
        break;
    case 4:
        if (apply && m)
            m->ApplyTechnique4(vekAllPasses);
        mesh->Draw();
        break;
    case 5:
        if (apply && m)
            m->ApplyTechnique5(vekAllPasses);
        mesh->Draw();
        break;
    case 6:
        if (apply && m)
            m->ApplyTechnique6(vekAllPasses);
        mesh->Draw();
        break;
    // The multi-pass techniques apply each pass even for grouped followers, since every pass
    // rewrites the stages: 7 and 9 multiply a later pass over the first, 8 draws its second pass
    // with the blend state unchanged.
    case 7:
        if (m)
            m->ApplyTechnique2(0);
        mesh->Draw();
        if (m)
            m->ApplyTechnique2(1);
        multiplyPass();
        mesh->Draw();
        endPasses();
        break;
    case 8:
        if (m)
            m->ApplyTechnique3(0);
        mesh->Draw();
        if (m)
            m->ApplyTechnique3(1);
        mesh->Draw();
        break;
    case 9:
        if (m)
            m->ApplyTechnique4(0);
        mesh->Draw();
        if (m)
            m->ApplyTechnique4(1);
        multiplyPass();
        mesh->Draw();
        if (m)
            m->ApplyTechnique4(2);
        mesh->Draw();
        endPasses();
        break;
    // Covers VEK_TECH_UNTEXTURED and any other in-range technique not listed above.
    default:
        if (apply && m)
            m->ApplyUntextured();
        mesh->Draw();
        break;
    }
    if (m)
        m->m_filterOptions = savedOptions;
}

bool vekRenderer::RenderFrame()
{
    // Without a device the queues are emptied so they do not grow from frame to frame, and the
    // frame still succeeds.
    if (!g_vekDevice) {
        for (vekRenderList& list : m_lists)
            list.m_count = 0;
        m_lines2D.m_count = m_lines3D.m_count = 0;
        m_texts.Clear();
        return true;
    }
    State(D3DRS_ZWRITEENABLE, 1);
    State(D3DRS_NORMALIZENORMALS, g_vekEngine && g_vekEngine->m_options.normaliseNormals ? 1 : 0);
    // m_flatTargetPass is 1 only while the render targets are drawn.
    m_shadowVolumePass = 0;
    m_targetPass = 0;
    m_flatTargetPass = 1;

    if (vekRenderList& targets = List(VEK_CLASS_TARGET); targets.m_count > 0) {
        m_targetPass = 1;
        BeginTargetPass();
        TargetListPass(targets);
        EndTargetPass();
        m_targetPass = 0;
    }
    m_flatTargetPass = 0;

    // The class order is fixed: targets, opaque, modulate, on-top, alpha, additive, second alpha,
    // shadow volumes, then the line and text queues.
    if (!RenderList(List(VEK_CLASS_OPAQUE)))
        return false;
    // Alpha blending stays enabled from here until every blended class has drawn.
    State(D3DRS_ALPHABLENDENABLE, 1);

    if (vekRenderList& list = List(VEK_CLASS_MODULATE); list.m_count > 0) {
        Blend(D3DBLEND_ZERO, D3DBLEND_SRCCOLOR);
        // Modulated meshes multiply the frame by their colour, drawn under white ambient; the
        // engine's ambient is restored after.
        SetAmbient(0x00FFFFFF);
        if (!RenderList(list))
            return false;
        SetAmbient(EngineAmbient());
    }
    if (g_vekEngine)
        g_vekEngine->m_textureManager.EnableNormalModulate();

    if (vekRenderList& list = List(VEK_CLASS_ON_TOP); list.m_count > 0) {
        Blend(D3DBLEND_ONE, D3DBLEND_ZERO);
        // On-top meshes ignore depth, replacing what is behind them; the depth test goes back to
        // LESSEQUAL afterwards.
        State(D3DRS_ZFUNC, D3DCMP_ALWAYS);
        if (!RenderList(list))
            return false;
        State(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    }

    // Alpha: once without depth writes, then again with them.
    auto alphaPasses = [this](vekRenderList& list) {
        if (list.m_count == 0)
            return true;
        Blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
        State(D3DRS_ALPHATESTENABLE, 1);
        State(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
        State(D3DRS_ALPHAREF, 0);
        State(D3DRS_ZWRITEENABLE, 0);
        // RenderList zeroes the count, so it is saved and restored to draw the same list a second
        // time, now writing depth; the alpha test set above discards pixels whose alpha is zero.
        const int32_t count = list.m_count;
        if (!RenderList(list))
            return false;
        State(D3DRS_ZWRITEENABLE, 1);
        list.m_count = count;
        if (!RenderList(list))
            return false;
        State(D3DRS_ALPHATESTENABLE, 0);
        return true;
    };
    if (!alphaPasses(List(VEK_CLASS_ALPHA)))
        return false;

    if (vekRenderList& list = List(VEK_CLASS_ADDITIVE); list.m_count > 0) {
        Blend(D3DBLEND_ONE, D3DBLEND_ONE);
        if (!RenderList(list))
            return false;
    }
    if (!alphaPasses(List(VEK_CLASS_ALPHA_SECOND)))
        return false;

    Blend(D3DBLEND_ONE, D3DBLEND_ZERO);
    State(D3DRS_ALPHABLENDENABLE, 0);

    if (vekRenderList& list = List(VEK_CLASS_SHADOW_VOLUME); list.m_count > 0) {
        bool ok = true;
        // A failing RenderList inside the shadow pass is reported through ok.
        ShadowVolumePass(list, &ok);
        if (!ok)
            return false;
    }
    DrawQueues();
    return true;
}

void vekRenderer::TargetListPass(vekRenderList& list)
{
    SortList(list);
    // The silhouettes are drawn by the fixed function, whatever effect drew last.
    if (g_vekEngine)
        g_vekEngine->m_effects.m_current = nullptr;
    const vekRenderTarget* selected = nullptr;
    for (int32_t i = 0; i < list.m_count; ++i) {
        vekMesh* mesh = list.m_items[i];
        const vekRenderTarget* record = mesh->m_shadowTarget;
        // A target is selected, and so cleared, only when it differs from the previous mesh's; a
        // target met again after another one is cleared anew. A mesh without a target draws into
        // whatever target is current, with no material.
        if ((i == 0 || record != selected) && record)
            SelectTarget(record);
        selected = record;
        if (const vekMatrix* world = WorldOf(mesh))
            SetWorldMatrix(0, world);
        if (vekMaterial* material = record ? record->TargetMaterial() : nullptr)
            material->ApplyTechnique0(vekAllPasses);
        mesh->Draw();
    }
    list.m_count = 0;
}

void vekRenderer::ViewportSize(float* width, float* height) const
{
    // Falls back from the renderer's viewport to the engine's back-buffer size and then to the
    // device's; without any of them both are 0.
    if (m_viewport) {
        *width = static_cast<float>(m_viewport->width);
        *height = static_cast<float>(m_viewport->height);
    } else if (g_vekEngine && g_vekEngine->m_backBufferWidth > 0) {
        *width = static_cast<float>(g_vekEngine->m_backBufferWidth);
        *height = static_cast<float>(g_vekEngine->m_backBufferHeight);
    } else {
        *width = g_vekDevice ? static_cast<float>(g_vekDevice->BackBufferWidth()) : 0.0f;
        *height = g_vekDevice ? static_cast<float>(g_vekDevice->BackBufferHeight()) : 0.0f;
    }
}

void vekRenderer::ShadowVolumePass(vekRenderList& list, bool* ok)
{
    m_shadowVolumePass = 1;
    SetWorldMatrix(0, nullptr);
    // The device is used directly here; RenderFrame reaches this pass only with a device.
    g_vekDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
    State(D3DRS_FOGENABLE, 0);
    State(D3DRS_ALPHABLENDENABLE, 1);
    State(D3DRS_STENCILENABLE, 1);
    State(D3DRS_STENCILWRITEMASK, 0xFFFFFFFF);
    // Blend ZERO, ONE keeps the colour buffer as it is while the volumes only update the stencil.
    Blend(D3DBLEND_ZERO, D3DBLEND_ONE);
    State(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    State(D3DRS_ZWRITEENABLE, 0);
    State(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);

    // Back faces count up, front faces down.
    State(D3DRS_STENCILREF, 1);
    State(D3DRS_STENCILMASK, 0xFFFFFFFF);
    State(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    State(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    State(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    State(D3DRS_STENCILPASS, D3DSTENCILOP_INCR);
    State(D3DRS_CULLMODE, D3DCULL_CW);
    // The same list draws twice, once per culling direction, so its count is saved across the
    // first RenderList.
    const int32_t count = list.m_count;
    if (!RenderList(list)) {
        *ok = false;
        m_shadowVolumePass = 0;
        return;
    }
    State(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    State(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    State(D3DRS_STENCILPASS, D3DSTENCILOP_DECR);
    State(D3DRS_CULLMODE, D3DCULL_CCW);
    list.m_count = count;
    if (!RenderList(list)) {
        *ok = false;
        m_shadowVolumePass = 0;
        return;
    }

    // The darkening quad over the pixels whose count is not zero.
    State(D3DRS_ZWRITEENABLE, 1);
    State(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    State(D3DRS_CULLMODE, D3DCULL_CCW);
    Blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    State(D3DRS_ZENABLE, D3DZB_FALSE);
    State(D3DRS_STENCILREF, 1);
    State(D3DRS_STENCILMASK, 0xFFFFFFFF);
    State(D3DRS_STENCILFUNC, D3DCMP_LESSEQUAL);
    State(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    State(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    State(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    SetWorldMatrix(0, nullptr);
    if (g_vekEngine)
        g_vekEngine->m_effects.m_current = nullptr;
    float width = 0.0f, height = 0.0f;
    ViewportSize(&width, &height);
    struct QuadVertex
    {
        float x, y, z, rhw;
        D3DCOLOR colour;
    };
    // Pre-transformed screen-space vertices (rhw 1) covering the whole viewport in black at alpha
    // 0x7F.
    const QuadVertex quad[4] = {{0.0f, 0.0f, 0.0f, 1.0f, 0x7F000000},
                                {width, 0.0f, 0.0f, 1.0f, 0x7F000000},
                                {0.0f, height, 0.0f, 1.0f, 0x7F000000},
                                {width, height, 0.0f, 1.0f, 0x7F000000}};
    // The quad's vertex buffer is built for this pass only; if the stream cache still names it,
    // the caches are forgotten before it is released.
    auto* vertices = new ivekVertexBuffer2;
    vertices->Create(VEK_VF_SCREENPOS | VEK_VF_COLOR, 4, quad, VEK_VF_SCREENPOS | VEK_VF_COLOR, 4);
    DrawArray(vertices, nullptr, true);
    if (g_vekStreamCache == vertices)
        ForgetDrawCaches();
    vertices->Release(true);

    State(D3DRS_ALPHABLENDENABLE, 0);
    // Depth comes back as W-buffering only when both the option and the device's caps allow it.
    const bool useW = g_vekEngine && g_vekEngine->m_options.wBuffer && g_vekEngine->m_caps.wBuffer;
    State(D3DRS_ZENABLE, useW ? D3DZB_USEW : D3DZB_TRUE);
    State(D3DRS_STENCILENABLE, 0);
    g_vekDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    m_shadowVolumePass = 0;
}

void vekRenderer::ApplyDefaultMaterial()
{
    // Created on first use and released by the destructor.
    if (!m_defaultMaterial)
        m_defaultMaterial = new ivekMaterial;
    m_defaultMaterial->ApplyToDevice();
    m_defaultMaterial->ResetTextureStages();
}

void vekRenderer::DrawQueues()
{
    // Lighting is off for the queues and back on at the end; 3D lines are depth-tested, while 2D
    // lines and text draw with ZFUNC ALWAYS over everything.
    State(D3DRS_LIGHTING, 0);
    // Lines are drawn by the fixed function.
    if (g_vekEngine)
        g_vekEngine->m_effects.m_current = nullptr;
    ApplyDefaultMaterial();
    SetWorldMatrix(0, nullptr);
    for (int32_t i = 0; i < m_lines3D.m_count; ++i) {
        const vekLine3D& l = m_lines3D.m_items[i];
        DrawLine3D(vekVec3(l.x1, l.y1, l.z1), vekVec3(l.x2, l.y2, l.z2), l.r, l.g, l.b, l.a);
    }
    State(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    for (int32_t i = 0; i < m_lines2D.m_count; ++i) {
        const vekLine2D& l = m_lines2D.m_items[i];
        DrawLine2D(l.x1, l.y1, l.x2, l.y2, l.r, l.g, l.b, l.a);
    }
    if (s_printText)
        for (int32_t i = 0; i < m_texts.m_count; ++i)
            s_printText(m_texts.m_entries[i]);
    State(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    // The queues are emptied each frame while their storage is kept for the next; FreeLists frees
    // it.
    m_lines3D.m_count = 0;
    m_lines2D.m_count = 0;
    m_texts.Clear();
    ApplyDefaultMaterial();
    ForgetDrawCaches();
    State(D3DRS_LIGHTING, 1);
}

// ---- Render to texture ------------------------------------------------------------------------

ivekRenderer::~ivekRenderer() = default;

void ivekRenderer::BeginTargetPass()
{
    if (!g_vekDevice)
        return;
    // Any reference left from an earlier pass is released before GetRenderTarget adds a new one.
    if (m_savedTarget)
        m_savedTarget->Release();
    m_savedTarget = nullptr;
    g_vekDevice->GetRenderTarget(0, &m_savedTarget);
    g_vekDevice->GetViewport(&m_savedViewport);
    m_savedView = g_vekViewMatrix;
    m_savedProjection = g_vekProjMatrix;
    // Flat passes draw unlit and flat-shaded with zero ambient; EndTargetPass undoes this.
    if (m_flatTargetPass) {
        SetAmbient(0);
        State(D3DRS_SHADEMODE, D3DSHADE_FLAT);
        State(D3DRS_LIGHTING, 0);
    }
}

void ivekRenderer::EndTargetPass()
{
    if (!g_vekDevice)
        return;
    if (m_flatTargetPass) {
        State(D3DRS_LIGHTING, 1);
        SetAmbient(EngineAmbient());
        State(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    }
    // The original target is restored and the reference taken in BeginTargetPass dropped.
    if (m_savedTarget) {
        g_vekDevice->SetRenderTarget(0, m_savedTarget);
        m_savedTarget->Release();
        m_savedTarget = nullptr;
    }
    // The viewport and the camera's transforms as they were before the targets.
    g_vekDevice->SetViewport(&m_savedViewport);
    SetViewProjection(m_savedView, m_savedProjection);
    // After a flat pass the current scene also reapplies the engine's current viewport.
    if (m_flatTargetPass && g_vekApp && g_vekEngine && g_vekEngine->m_currentViewport)
        if (vekScene* scene = g_vekApp->CurrentState())
            scene->SetViewport(*g_vekEngine->m_currentViewport);
}

void ivekRenderer::SetTarget(vekTexture* texture, D3DCOLOR clearColour)
{
    auto* t = static_cast<ivekTexture2*>(texture);
    if (!g_vekDevice || !t || !t->m_texture)
        return;
    Surface* level = nullptr;
    if (FAILED(t->m_texture->GetSurfaceLevel(0, &level)))
        return;
    g_vekDevice->SetRenderTarget(0, level);
    // The surface reference from GetSurfaceLevel is released once the device has it set as the
    // target.
    level->Release();
    D3DSURFACE_DESC desc;
    t->m_texture->GetLevelDesc(0, &desc);
    // The viewport covers the whole top level of the texture with the full 0 to 1 depth range.
    const D3DVIEWPORT9 whole{0, 0, desc.Width, desc.Height, 0.0f, 1.0f};
    g_vekDevice->SetViewport(&whole);
    // The target has a depth buffer of its own, which starts over with the picture.
    if (FAILED(g_vekDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clearColour, 1.0f, 0)))
        g_vekDevice->Clear(0, nullptr, D3DCLEAR_TARGET, clearColour, 1.0f, 0);
}

void ivekRenderer::SelectTarget(const vekRenderTarget* record)
{
    if (!record)
        return;
    // Targets are cleared to 0x00FFFFFF; the view and projection change only when the record
    // supplies both.
    SetTarget(record->TargetTexture(), 0x00FFFFFF);
    if (record->TargetView() && record->TargetProjection())
        SetViewProjection(*record->TargetView(), *record->TargetProjection());
}
