// The engine's screen state: one per application screen. The application base keeps the
// current one, updates it once a frame and has it draw the engine's 24 viewports in their draw
// order and then the 8 overlay viewports.
#pragma once

#include <cstdint>
#include <vector>

#include "vekdrawset.h"
#include "vekfont.h"
#include "vekimage.h"
#include "vekregion.h"
#include "veksprite.h"
#include "vekviewport.h"

class vekCamera;
class vekFile;
class vekFrame;
struct vekCameraParams;

class vekScene
{
public:
    // What a scene asks of the renderer, the 2D kit (font and sprites) and the statistics and
    // progress overlays; each installs its entries. An unset entry does nothing and succeeds,
    // except loadBackground: without it no background loads.
    struct Hooks
    {
        // Renderer: clears the frame statistics; draws what was queued for the current
        // viewport; forgets its lists and takes the camera; frees its lists.
        void (*beginFrame)() = nullptr;
        bool (*renderFrame)() = nullptr;
        void (*resetRenderer)(vekCamera* camera) = nullptr;
        void (*freeRenderLists)() = nullptr;
        // The scene's font: the default font on entering, cleared when leaving.
        void (*loadFont)(vekScene* scene) = nullptr;
        void (*clearFont)(vekScene* scene) = nullptr;
        // The background sprite: the image loaded and placed at 0, 0 with the back buffer's size
        // on the viewport (false when it does not load); drawn; its texture released. The
        // cursor sprite's texture released.
        bool (*loadBackground)(vekScene* scene, const char* path, int viewport) = nullptr;
        void (*drawBackground)(vekScene* scene) = nullptr;
        void (*releaseBackground)(vekScene* scene) = nullptr;
        void (*releaseCursor)(vekScene* scene) = nullptr;
        // Overlays 0 (memory statistics), 1 (frame rate) and 2 (progress).
        void (*drawOverlay)(int overlay) = nullptr;
    };
    static Hooks s_hooks;

    explicit vekScene(int cameraCount);
    virtual ~vekScene();
    vekScene(const vekScene&) = delete;
    vekScene& operator=(const vekScene&) = delete;

    // Per-viewport content of the screen.
    virtual bool Frame() = 0;
    virtual bool OnEnter() = 0;
    virtual void OnLeave() = 0;
    virtual bool SetViewport(const vekViewport& record) = 0;
    virtual void FrameRateText() = 0;
    virtual bool BeginScene() = 0;
    virtual bool EndScene() = 0;
    virtual bool Unused8() { return true; }
    virtual void Unused9() {}
    virtual void Update() = 0;
    // The renderer draws what the content queued.
    virtual bool RenderViewport(const vekViewport& record);
    // Keeps the current viewport's draws out of the given rectangles (viewports drawn after it
    // that clear them, so nothing drawn there is seen); false when no mask could be set.
    virtual bool MaskCoveredRects(const std::vector<const vekViewport*>&) { return false; }
    // Takes the mask away again.
    virtual void UnmaskCoveredRects(const std::vector<const vekViewport*>&) {}
    virtual bool Present();

    bool Enter();
    void Leave();
    // One frame: the viewports in draw order, then the overlays, then present. True without
    // drawing while the scene is not ready; false when a step fails.
    bool Render();
    bool RenderOverlays(bool insideFrame);

    // Gives the camera at draw-order position index (-1: a new last one; missing cameras are
    // made) the parameters and makes it the engine's current camera.
    vekCamera* AddObject(const vekCameraParams& params, int index);
    // A camera attached to an eye and a target frame.
    vekCamera* AddFrame(vekFrame* eye, vekFrame* target, int index);
    // The file's cameras from index first on, below end; returns the index after the last set.
    int AddFileCameras(vekFile* file, int first, int end);
    int ObjectCount() const { return static_cast<int>(m_cameras.size()); }
    // The camera at a draw-order position, null outside.
    vekCamera* ObjectAt(int position) const;
    // The first n entries of the camera draw order (lengthened with zeroes when needed).
    void SetDrawOrder(const int* indexes, int n);
    // The engine forgets its current camera when it is one of this scene's.
    void ForgetCurrentCamera();

    // The background image shown in a viewport; an empty path only drops the old one.
    bool SetBackground(const char* path, int viewport);
    // The viewport's back-buffer rectangle into its capture image; false outside 0 to 23.
    bool CaptureViewport(int index);
    const vekImage& CaptureImage(int index) const { return m_captures[index]; }

    // Links of the application's state list; the next link is also the screen that a leaving
    // screen hands over to.
    vekScene* m_prev = nullptr;
    vekScene* m_next = nullptr;

    vekFont m_font;
    vekRegionMap m_regionMap;
    vekSprite m_background;
    uint8_t m_backgroundSet = 0;
    int m_backgroundViewport = 0;
    vekSprite m_cursor;
    uint8_t m_cursorEnabled = 0;
    int m_cursorHotspot[2] = {0, 0};
    vekImage m_captures[vekViewportSet::kViewportCount];
    bool (*m_contentCallback)() = nullptr;
    int m_drawingViewport = 0;
    uint8_t m_ready = 0;
    std::vector<vekCamera*> m_cameras; // owned
    std::vector<int> m_cameraOrder;
    uint8_t m_showFrameRate = 0;
    vekDrawSet m_drawSet;
    uint8_t m_leave = 0;
    uint8_t m_releaseOnLeave = 0;
    uint8_t m_spare = 0;

private:
    // Set between Enter and Leave, so that a scene is never left twice.
    bool m_entered = false;
    // The viewports cleared after the one drawing; kept from viewport to viewport.
    std::vector<const vekViewport*> m_clearedLater;
};

extern char g_vekFrameRateText[64];
