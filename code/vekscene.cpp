/*
 * Runs one application screen: its cameras, background, viewport captures and the per-frame
 * drawing of the engine's viewports and overlays. Cameras are owned in m_cameras and reached
 * through m_cameraOrder, a table from draw-order position to camera index that Enter resets to
 * identity and SetDrawOrder rewrites. Render walks the viewports in the set's sorted draw order
 * and lets the content queue its meshes through Frame or the content callback. The renderer then
 * draws them through s_hooks, and after all viewports the overlays are drawn and the frame
 * presented. Enter comes before rendering, and Leave undoes it only once.
 */
#include "vekscene.h"

#include "ivek.h"
#include "vekcamera.h"
#include "vekfile.h"
#include "vekviewport.h"

char g_vekFrameRateText[64] = {};
vekScene::Hooks vekScene::s_hooks;

// ---- Life -----------------------------------------------------------------------------------

vekScene::vekScene(int cameraCount) { AddObject(vekCameraParams(), (cameraCount > 0 ? cameraCount : 1) - 1); }

vekScene::~vekScene()
{
    // The engine's current camera is cleared first, since the cameras it may point at are deleted
    // just below.
    ForgetCurrentCamera();
    for (vekCamera* camera : m_cameras) {
        camera->Reset();
        delete camera;
    }
    m_cameras.clear();
    m_cameraOrder.clear();
    if (s_hooks.releaseBackground)
        s_hooks.releaseBackground(this);
    if (s_hooks.releaseCursor)
        s_hooks.releaseCursor(this);
    if (s_hooks.clearFont)
        s_hooks.clearFont(this);
}

// ---- Cameras --------------------------------------------------------------------------------

vekCamera* vekScene::AddObject(const vekCameraParams& params, int index)
{
    // A draw-order position past the end grows both tables. With 2 cameras and index 4, cameras 2,
    // 3 and 4 are made and an order of two entries gains 2, 3 and 4, so a new position first maps
    // to the camera of the same index.
    if (index == -1)
        index = ObjectCount();
    // Any other negative index gets no camera.
    if (index < 0)
        return nullptr;
    if (index >= ObjectCount()) {
        while (ObjectCount() <= index)
            m_cameras.push_back(new vekCamera);
        while (static_cast<int>(m_cameraOrder.size()) <= index)
            m_cameraOrder.push_back(static_cast<int>(m_cameraOrder.size()));
    }
    // The index is a draw-order position, so after SetDrawOrder it can name a different camera
    // than m_cameras[index].
    vekCamera* camera = ObjectAt(index);
    if (!camera)
        return nullptr;
    camera->Activate(&params);
    // No smoothing: a ring of one position.
    camera->m_window = 1;
    camera->m_ringIndex = 0;
    camera->m_ringCount = 0;
    return camera;
}

vekCamera* vekScene::AddFrame(vekFrame* eye, vekFrame* target, int index)
{
    vekCameraParams params;
    params.eyeFrame = eye;
    params.targetFrame = target;
    params.mode = VEK_CAMERA_FRAMES;
    return AddObject(params, index);
}

int vekScene::AddFileCameras(vekFile* file, int first, int end)
{
    // Nothing is set, and first comes back unchanged, for a missing file, a file without cameras
    // or an end below 1.
    if (end < 1 || !file || file->CameraParamsCount() == 0)
        return first;
    int index = first;
    // The position advances only when AddObject succeeds, so a failed entry's position goes to the
    // file's next camera; with first 2, end 4 and three file cameras, positions 2 and 3 are set
    // and 4 is returned.
    for (int i = 0; i < file->CameraParamsCount() && index < end; i++) {
        if (AddObject(*file->GetCameraParams(i), index))
            index++;
    }
    return index;
}

vekCamera* vekScene::ObjectAt(int position) const
{
    // Checked twice: the position against the order table and the index it holds against the
    // cameras, since SetDrawOrder stores indexes unchecked.
    if (position < 0 || position >= static_cast<int>(m_cameraOrder.size()))
        return nullptr;
    const int index = m_cameraOrder[static_cast<size_t>(position)];
    return index >= 0 && index < ObjectCount() ? m_cameras[static_cast<size_t>(index)] : nullptr;
}

void vekScene::SetDrawOrder(const int* indexes, int n)
{
    if (!indexes || n <= 0)
        return;
    // The table only grows: entries from n on keep their values.
    if (n > static_cast<int>(m_cameraOrder.size()))
        m_cameraOrder.resize(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; i++)
        m_cameraOrder[static_cast<size_t>(i)] = indexes[i];
}

void vekScene::ForgetCurrentCamera()
{
    if (!g_vekEngine)
        return;
    for (vekCamera* camera : m_cameras)
        if (g_vekEngine->m_currentCamera == camera)
            g_vekEngine->m_currentCamera = nullptr;
}

// ---- Background and captures ----------------------------------------------------------------

bool vekScene::SetBackground(const char* path, int viewport)
{
    // The old background goes in every case, so an empty path or a failed load leaves none loaded.
    if (s_hooks.releaseBackground)
        s_hooks.releaseBackground(this);
    if (!path || !*path)
        return true;
    if (!s_hooks.loadBackground || !s_hooks.loadBackground(this, path, viewport))
        return false;
    // Viewport and flag are set only after a load succeeds.
    m_backgroundViewport = viewport;
    m_backgroundSet = 1;
    return true;
}

bool vekScene::CaptureViewport(int index)
{
    if (index < 0 || index >= vekViewportSet::kViewportCount)
        return false;
    vekImage& image = m_captures[index];
    // Freed before the checks, so a failed capture leaves an empty image rather than the previous
    // one.
    image.Free();
    if (!g_vekEngine || !g_vekEngine->m_backBuffer)
        return false;
    const vekViewport& r = g_vekEngine->m_viewports.m_viewports[index];
    // The rectangle ends one pixel short of x + width: x 10 and width 100 give left 10 and right
    // 109.
    const win32::RECT rect{r.x, r.y, r.x + r.width - 1, r.y + r.height - 1};
    return image.CreateFromSurface(g_vekEngine->m_backBuffer, &rect);
}

// ---- Slots ----------------------------------------------------------------------------------

bool vekScene::RenderViewport(const vekViewport&) { return s_hooks.renderFrame ? s_hooks.renderFrame() : true; }

bool vekScene::Present()
{
    if (g_vekEngine)
        g_vekEngine->Present();
    return true;
}

// ---- Enter and leave ------------------------------------------------------------------------

bool vekScene::Enter()
{
    m_leave = 0;
    // Entering resets the camera draw order to identity, so position i names camera i again.
    for (size_t i = 0; i < m_cameraOrder.size(); i++)
        m_cameraOrder[i] = static_cast<int>(i);
    if (g_vekEngine)
        g_vekEngine->m_lightManager.Reset();
    if (s_hooks.loadFont)
        s_hooks.loadFont(this);
    const bool ok = OnEnter();
    // After OnEnter, so the renderer takes the camera at position 0 as OnEnter left it, including
    // cameras it added.
    if (s_hooks.resetRenderer)
        s_hooks.resetRenderer(ObjectAt(0));
    // Set even when OnEnter fails, so Leave still runs its teardown.
    m_entered = true;
    return ok;
}

void vekScene::Leave()
{
    // Pausing twice (shutdown after a window close) must not leave the screen twice.
    if (!m_entered)
        return;
    m_entered = false;
    ForgetCurrentCamera();
    // m_leave is raised before OnLeave, so the screen's own code sees it set.
    m_leave = 1;
    OnLeave();
    m_drawSet.Clear();
    if (s_hooks.clearFont)
        s_hooks.clearFont(this);
    if (!g_vekEngine)
        return;
    g_vekEngine->m_lightManager.Clear();
    if (s_hooks.releaseBackground)
        s_hooks.releaseBackground(this);
    m_backgroundSet = 0;
    m_backgroundViewport = 0;
    if (s_hooks.releaseCursor)
        s_hooks.releaseCursor(this);
    m_cursorEnabled = 0;
    for (vekImage& image : m_captures)
        image.Free();
    if (s_hooks.freeRenderLists)
        s_hooks.freeRenderLists();
    g_vekEngine->m_timer.Reset(30.0f, 0, false);
}

// ---- Frame ----------------------------------------------------------------------------------

namespace {

// The viewports after draw-order position k that will clear their rectangle this frame.
void ClearedLater(const vekViewportSet& set, int k, std::vector<const vekViewport*>* out)
{
    out->clear();
    for (int j = k + 1; j < vekViewportSet::kViewportCount; j++) {
        const vekViewport& r = set.m_viewports[set.m_drawOrder[j]];
        // Only active, clearing viewports with a positive size and a non-negative origin count as
        // covering.
        if (r.active && !r.noClear && r.width > 0 && r.height > 0 && r.x >= 0 && r.y >= 0)
            out->push_back(&r);
    }
}

} // namespace

bool vekScene::Render()
{
    // Animated textures advance even while the scene is not ready.
    if (g_vekEngine)
        g_vekEngine->m_textureManager.UpdateAnimated();
    if (!m_ready)
        return true;
    if (!g_vekEngine || !BeginScene())
        return false;
    if (s_hooks.beginFrame)
        s_hooks.beginFrame();
    vekViewportSet& set = g_vekEngine->m_viewports;
    vekTimer& timer = g_vekEngine->m_timer;
    // The frame step is changed per viewport below and restored on every return after BeginScene,
    // on failure through fail.
    const float savedStep = timer.m_frameStep;

    auto fail = [&]() {
        EndScene();
        timer.m_frameStep = savedStep;
        return false;
    };

    bool anyOther = false;
    for (int i = 1; i < vekViewportSet::kViewportCount; i++)
        anyOther |= set.m_viewports[i].active != 0;
    // With any viewport besides 0 active, a record over the whole back buffer, camera position 0
    // and colour 0 is set before the sort and the loop.
    if (anyOther) {
        vekViewport whole;
        whole.width = g_vekEngine->m_backBufferWidth;
        whole.height = g_vekEngine->m_backBufferHeight;
        whole.cameraIndex = 0;
        whole.clearColour = 0;
        if (!SetViewport(whole))
            return fail();
    }
    set.Sort();

    // Once a time-advancing viewport has drawn, later ones get the saved step only if they advance
    // time and 0 otherwise: with order A (advances), B (does not), C (advances), A and C draw with
    // the saved step and B with 0.
    bool timeArmed = false;
    for (int k = 0; k < vekViewportSet::kViewportCount; k++) {
        const int v = set.m_drawOrder[k];
        vekViewport& r = set.m_viewports[v];
        m_drawingViewport = v;
        if (timeArmed)
            timer.m_frameStep = r.advancesTime ? savedStep : 0.0f;
        // A draw-once viewport clears its flag, is drawn this frame if active and is then
        // deactivated.
        if (r.drawOnce) {
            r.drawOnce = 0;
            if (!r.active)
                continue;
            r.active = 0;
        } else if (!r.active) {
            if (r.showCaptured)
                m_captures[v].CopyToSurface(g_vekEngine->m_backBuffer, r.x, r.y);
            continue;
        }

        // A viewport without area skips drawing but can still take a capture below.
        if (r.width > 0 && r.height > 0) {
            // cameraIndex is a draw-order position resolved through ObjectAt, so out of range
            // gives a null camera.
            g_vekEngine->m_currentCamera = ObjectAt(r.cameraIndex);
            g_vekEngine->m_currentViewport = &r;
            if (m_backgroundSet && v == m_backgroundViewport && s_hooks.drawBackground)
                s_hooks.drawBackground(this);
            if (r.showCaptured)
                m_captures[v].CopyToSurface(g_vekEngine->m_backBuffer, r.x, r.y);
            // Content comes from the callback when one is set, else from Frame; noContent skips
            // both, but the renderer still draws.
            if (!r.noContent && !(m_contentCallback ? m_contentCallback() : Frame()))
                return fail();
            g_vekEngine->m_lightManager.Update();
            if (!SetViewport(r))
                return fail();
            ClearedLater(set, k, &m_clearedLater);
            const std::vector<const vekViewport*>& covered = m_clearedLater;
            // Masked only when a later viewport will clear part of this one, and unmasked only
            // when the mask was set.
            const bool masked = !covered.empty() && MaskCoveredRects(covered);
            const bool drawn = RenderViewport(r);
            // Unmasked before the draw result is checked, so a failed draw does not leave the mask
            // in place.
            if (masked)
                UnmaskCoveredRects(covered);
            if (!drawn)
                return fail();
            if (r.advancesTime)
                timeArmed = true;
        }

        // A capture freezes the viewport: it is deactivated, and from the next frame on only its
        // captured image is copied to the back buffer.
        if (r.captureRequest) {
            CaptureViewport(v);
            r.captureRequest = 0;
            r.active = 0;
            r.showCaptured = 1;
        }
    }

    // Overlays draw inside the same scene; their result is not checked here.
    RenderOverlays(true);
    const bool ended = EndScene();
    timer.m_frameStep = savedStep;
    if (!ended)
        return false;
    // The frame-rate text updates and the frame presents only after a successful EndScene.
    FrameRateText();
    return Present();
}

bool vekScene::RenderOverlays(bool insideFrame)
{
    if (!g_vekEngine)
        return false;
    // Outside a frame the overlays begin, end and present their own scene; inside one, Render does
    // that.
    if (!insideFrame && !BeginScene())
        return false;
    vekViewportSet& set = g_vekEngine->m_viewports;
    for (int i = 0; i < vekViewportSet::kOverlayCount; i++) {
        vekViewport& r = set.m_overlays[i];
        if (!r.active)
            continue;
        g_vekEngine->m_currentViewport = &r;
        // A failed viewport ends the scene here even when called inside a frame.
        if (!SetViewport(r)) {
            EndScene();
            return false;
        }
        // Overlays 0 to 2 are drawn by the drawOverlay hook, the rest by their callbacks, if any.
        if (i < 3) {
            if (s_hooks.drawOverlay)
                s_hooks.drawOverlay(i);
        } else if (set.m_overlayCallbacks[i]) {
            set.m_overlayCallbacks[i](&r);
        }
        // The renderer then draws whatever the overlay queued, in that overlay's viewport.
        if (s_hooks.renderFrame)
            s_hooks.renderFrame();
    }
    if (insideFrame)
        return true;
    if (!EndScene())
        return false;
    return Present();
}
