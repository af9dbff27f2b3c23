// The renderer: the meshes queued for one viewport, kept in eight render lists by render class
// and drawn in a fixed order of passes, each pass with its own device states; then the frame's
// queued 3D lines, 2D lines and texts.
#pragma once

#include <cstdint>

#include "d3d9/d3d9.h"
#include "ivekmater.h"
#include "vekmath.h"
#include "vekoverlaytext.h"
#include "vekpath.h"

class vekCamera;
class vekMaterial;
class vekMesh;
class vekTexture;
struct vekViewport;

// Render classes, the renderer's lists.
enum : int32_t {
    VEK_CLASS_OPAQUE = 1,
    VEK_CLASS_ADDITIVE = 2,
    VEK_CLASS_TARGET = 3, // render to texture (drop shadows)
    VEK_CLASS_MODULATE = 4,
    VEK_CLASS_SHADOW_VOLUME = 5,
    VEK_CLASS_ON_TOP = 6,
    VEK_CLASS_ALPHA = 7,
    VEK_CLASS_ALPHA_SECOND = 8,
    VEK_CLASS_COUNT = 8,
};

// A render-to-texture record as the target pass reads it: the drop shadow is one.
class vekRenderTarget
{
public:
    virtual ~vekRenderTarget() = default;
    virtual const vekMatrix* TargetView() const = 0;
    virtual const vekMatrix* TargetProjection() const = 0;
    // A Direct3D 9 texture made as a render target.
    virtual vekTexture* TargetTexture() const = 0;
    // Drawn with technique 0 when set.
    virtual vekMaterial* TargetMaterial() const = 0;
};

// Set while a drop shadow draws its model into its texture; every mesh queued meanwhile goes to
// the render-to-texture list with that shadow as its target.
extern uint8_t g_vekShadowPass;
extern vekRenderTarget* g_vekCurrentShadow;

// One render list: meshes (not owned) and the sorts it asks for.
class vekRenderList
{
public:
    static constexpr int32_t kGrowBy = 500;

    vekRenderList() = default;
    ~vekRenderList() { Free(); }
    vekRenderList(const vekRenderList&) = delete;
    vekRenderList& operator=(const vekRenderList&) = delete;

    void Add(vekMesh* mesh);
    // Removes every occurrence, the order of the rest kept; how many went.
    int32_t RemoveAll(const vekMesh* mesh);
    // Frees the item array: count and capacity 0.
    void Free();

    int32_t m_count = 0;
    int32_t m_capacity = 0;
    vekMesh** m_items = nullptr;
    uint8_t m_groupByState = 1;
    uint8_t m_sortByDistance = 0;
    uint8_t m_sortByKey = 1;
};

// Counted while a frame draws; cleared by BeginFrame.
struct vekRenderStats
{
    int32_t primitives = 0;
    // Skinned meshes blended on the processor.
    int32_t cpuSkins = 0;
};

// Installs the scene's frame drawing through the engine's renderer (engine start).
void vekInstallRendererHooks();

class vekRenderer
{
public:
    vekRenderer();
    virtual ~vekRenderer();
    vekRenderer(const vekRenderer&) = delete;
    vekRenderer& operator=(const vekRenderer&) = delete;

    // ---- Render to texture -------------------------------------------------------------------

    // Saves the current target; in the flat target pass the picture is unlit, flat and without
    // ambient light.
    virtual void BeginTargetPass() = 0;
    // Back to the saved target (and the current scene's viewport after a flat pass).
    virtual void EndTargetPass() = 0;
    // Level 0 of the texture becomes the target, the viewport covers it and its colour is
    // cleared.
    virtual void SetTarget(vekTexture* texture, d3d9::D3DCOLOR clearColour) = 0;
    // The record's texture cleared to 0x00FFFFFF, seen through its view and projection.
    virtual void SelectTarget(const vekRenderTarget* record) = 0;

    // ---- Lists -------------------------------------------------------------------------------

    // Appends the mesh to the list of its render class (others are ignored) and marks it to
    // apply its material. A mesh queued twice is drawn twice.
    void AddMesh(vekMesh* mesh);
    // Takes every occurrence of the mesh out of every list; false when no list held it.
    bool Remove(const vekMesh* mesh);
    void BeginFrame()
    {
        m_stats = vekRenderStats();
        ++m_frameSerial;
    }
    // Frees the lists and takes the camera.
    bool Reset(vekCamera* camera);
    // Frees the item arrays of every list but the shadow volumes' and of the three queues.
    void FreeLists();
    vekRenderList& List(int32_t renderClass) { return m_lists[renderClass - 1]; }

    // ---- Drawing -----------------------------------------------------------------------------

    // The passes, then the queued lines and texts; false when a list fails to draw.
    bool RenderFrame();
    // Draws the list and empties it; false for an unknown technique (the list keeps its meshes).
    bool RenderList(vekRenderList& list);
    // Draws one mesh at once through the runner of its technique; true for null.
    bool RenderMesh(vekMesh* mesh);
    void SortList(vekRenderList& list);

    // What the mesh draw leaves to the pass: the shadow volumes' cull mode, the target pass's
    // lighting.
    bool KeepsCullMode() const { return m_shadowVolumePass != 0; }
    bool KeepsLighting() const { return m_targetPass != 0; }

    // Prints a queued text with the current scene's font; the font code installs it.
    static bool (*s_printText)(const vekOverlayText& entry);

    vekRenderList m_lists[VEK_CLASS_COUNT];
    vekLineBatch m_lines2D;
    vekLine3DBatch m_lines3D;
    vekOverlayTextList m_texts;
    // The run being drawn.
    vekMesh** m_cursor = nullptr;
    vekMesh* m_currentMesh = nullptr;
    int32_t m_left = 0;
    vekCamera* m_camera = nullptr;
    const vekViewport* m_viewport = nullptr; // null: the back buffer
    uint8_t m_shadowVolumePass = 0;
    uint8_t m_targetPass = 0;
    uint8_t m_flatTargetPass = 0;
    vekRenderStats m_stats;
    // Counts the frames begun; 0 outside any.
    uint64_t m_frameSerial = 0;
    // What BeginTargetPass saves: the target, and the viewport and transforms drawn with.
    d3d9::Surface* m_savedTarget = nullptr;
    d3d9::D3DVIEWPORT9 m_savedViewport;
    vekMatrix m_savedView;
    vekMatrix m_savedProjection;
    // The default material on the device and the texture stages reset: what follows is drawn
    // untextured in its vertex colours.
    void ApplyDefaultMaterial();

protected:
    // Draws the run of meshes that share the current mesh's technique and advances past it;
    // false for an unknown technique.
    bool RunTechnique();
    // The runner's work for one mesh: effect, material, world matrix, projected environment
    // coordinates, the technique's set-up and the draws.
    void DrawWithTechnique(vekMesh* mesh, int32_t technique);
    void TargetListPass(vekRenderList& list);
    // The stencil count of the volumes and the darkening quad; *ok false when a list failed.
    void ShadowVolumePass(vekRenderList& list, bool* ok);
    // Lines and texts, then the device back to its defaults.
    void DrawQueues();
    // Width and height of the current viewport record, else of the back buffer.
    void ViewportSize(float* width, float* height) const;

    ivekMaterial* m_defaultMaterial = nullptr;
    // The material that the run's set-ups apply; kept by meshes grouped behind another.
    vekMaterial* m_runMaterial = nullptr;
};

// The Direct3D 9 renderer of the engine object.
class ivekRenderer : public vekRenderer
{
public:
    ivekRenderer() = default;
    ~ivekRenderer() override;

    void BeginTargetPass() override;
    void EndTargetPass() override;
    void SetTarget(vekTexture* texture, d3d9::D3DCOLOR clearColour) override;
    void SelectTarget(const vekRenderTarget* record) override;
};
