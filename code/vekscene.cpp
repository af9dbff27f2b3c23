#include "vekscene.h"

#include "ivek.h"
#include "vekcamera.h"
#include "vekviewport.h"

char g_vekFrameRateText[64] = {};

vekScene::vekScene(int cameraCount) : m_cameraCount(cameraCount > 0 ? cameraCount : 1) {
    AddObject(vekCameraParams(), m_cameraCount - 1);
}

vekScene::~vekScene() {
    ForgetCurrentCamera();
    for (vekCamera* camera : m_cameras) {
        camera->Reset();
        delete camera;
    }
}

vekCamera* vekScene::AddObject(const vekCameraParams& params, int index) {
    if (index == -1) index = ObjectCount();
    if (index < 0) return nullptr;
    while (ObjectCount() <= index) {
        m_cameraOrder.push_back(ObjectCount());
        m_cameras.push_back(new vekCamera);
    }
    vekCamera* camera = ObjectAt(index);
    if (!camera) return nullptr;
    camera->Activate(&params);
    camera->m_window = 1;
    camera->m_ringIndex = 0;
    camera->m_ringCount = 0;
    return camera;
}

vekCamera* vekScene::ObjectAt(int position) const {
    if (position < 0 || position >= static_cast<int>(m_cameraOrder.size())) return nullptr;
    const int index = m_cameraOrder[static_cast<size_t>(position)];
    return index >= 0 && index < ObjectCount() ? m_cameras[static_cast<size_t>(index)] : nullptr;
}

void vekScene::ForgetCurrentCamera() {
    if (!g_vekEngine) return;
    for (vekCamera* camera : m_cameras)
        if (g_vekEngine->m_currentCamera == camera) g_vekEngine->m_currentCamera = nullptr;
}

bool vekScene::RenderViewport(const vekViewport&) { return true; }

bool vekScene::Present() {
    if (g_vekEngine) g_vekEngine->Present();
    return true;
}

bool vekScene::Enter() {
    m_leave = 0;
    for (size_t i = 0; i < m_cameraOrder.size(); i++) m_cameraOrder[i] = static_cast<int>(i);
    if (g_vekEngine) g_vekEngine->m_lightManager.Reset();
    bool ok = OnEnter();
    m_entered = true;
    return ok;
}

void vekScene::Leave() {
    // Pausing twice (shutdown after a window close) must not leave the screen twice.
    if (!m_entered) return;
    m_entered = false;
    ForgetCurrentCamera();
    m_leave = 1;
    OnLeave();
    if (g_vekEngine) {
        g_vekEngine->m_lightManager.Clear();
        g_vekEngine->m_timer.Reset(30.0f, 0, false);
    }
}

bool vekScene::Render() {
    if (!m_ready) return true;
    if (!g_vekEngine) return false;
    if (!BeginScene()) return false;
    vekViewportSet& set = g_vekEngine->m_viewports;
    vekTimer& timer = g_vekEngine->m_timer;
    const float savedStep = timer.m_frameStep;

    auto fail = [&]() {
        EndScene();
        timer.m_frameStep = savedStep;
        return false;
    };

    bool anyOther = false;
    for (int i = 1; i < vekViewportSet::kViewportCount; i++) anyOther |= set.m_viewports[i].active != 0;
    if (anyOther) {
        vekViewport whole;
        whole.x = 0;
        whole.y = 0;
        whole.width = g_vekEngine->m_backBufferWidth;
        whole.height = g_vekEngine->m_backBufferHeight;
        whole.cameraIndex = 0;
        whole.clearColour = 0;
        if (!SetViewport(whole)) return fail();
    }
    set.Sort();

    bool timeArmed = false;
    for (int k = 0; k < vekViewportSet::kViewportCount; k++) {
        const int v = set.m_drawOrder[k];
        vekViewport& r = set.m_viewports[v];
        m_drawingViewport = v;
        if (timeArmed) timer.m_frameStep = r.advancesTime ? savedStep : 0.0f;
        if (r.drawOnce) {
            r.drawOnce = 0;
            if (!r.active) continue;
            r.active = 0;
        } else if (!r.active) {
            continue;
        }
        if (r.width <= 0 || r.height <= 0) continue;
        g_vekEngine->m_currentCamera = ObjectAt(r.cameraIndex);
        g_vekEngine->m_currentViewport = &r;
        if (!r.noContent) {
            bool ok = m_contentCallback ? m_contentCallback() : Frame();
            if (!ok) return fail();
        }
        g_vekEngine->m_lightManager.Update();
        if (!SetViewport(r)) return fail();
        if (!RenderViewport(r)) return fail();
        if (r.advancesTime) timeArmed = true;
    }

    RenderOverlays(true);
    if (!EndScene()) {
        timer.m_frameStep = savedStep;
        return false;
    }
    timer.m_frameStep = savedStep;
    FrameRateText();
    return Present();
}

bool vekScene::RenderOverlays(bool insideFrame) {
    if (!g_vekEngine) return false;
    if (!insideFrame && !BeginScene()) return false;
    vekViewportSet& set = g_vekEngine->m_viewports;
    for (int i = 0; i < vekViewportSet::kOverlayCount; i++) {
        vekViewport& r = set.m_overlays[i];
        if (!r.active) continue;
        if (!SetViewport(r)) {
            EndScene();
            return false;
        }
        if (i >= 3 && set.m_overlayCallbacks[i]) set.m_overlayCallbacks[i](&r);
    }
    if (insideFrame) return true;
    if (!EndScene()) return false;
    return Present();
}
