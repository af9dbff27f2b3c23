#include "ivekscene2.h"

#include <cstdio>
#include <cstring>

#include "d3d9/d3d9.h"
#include "ivek.h"
#include "ivekadapter2.h"
#include "vekcamera.h"
#include "vekreport.h"
#include "vekviewport.h"

namespace {

// The device's view and projection, and the engine's copies that effects read.
void SetViewProjection(const vekMatrix& view, const vekMatrix& projection)
{
    d3d9::D3DMATRIX m;
    static_assert(sizeof m == sizeof view.m);
    memcpy(&m, view.m, sizeof m);
    g_vekDevice->SetTransform(d3d9::D3DTS_VIEW, &m);
    memcpy(&m, projection.m, sizeof m);
    g_vekDevice->SetTransform(d3d9::D3DTS_PROJECTION, &m);
    g_vekViewMatrix = view;
    vekMatrixInverse(&g_vekInvViewMatrix, &view);
    g_vekProjMatrix = projection;
    vekMatrixMultiply(&g_vekViewProjMatrix, &view, &projection);
}

} // namespace

bool ivekScene2::SetViewport(const vekViewport& r)
{
    if (!g_vekDevice)
        return false;
    d3d9::D3DVIEWPORT9 vp;
    vp.X = static_cast<d3d9::DWORD>(r.x);
    vp.Y = static_cast<d3d9::DWORD>(r.y);
    vp.Width = static_cast<d3d9::DWORD>(r.width);
    vp.Height = static_cast<d3d9::DWORD>(r.height);
    vp.MinZ = 0.0f;
    vp.MaxZ = 1.0f;
    if (r.x < 0 || r.y < 0 || r.width <= 0 || r.height <= 0 || d3d9::FAILED(g_vekDevice->SetViewport(&vp))) {
        vekReportText("Error: Couldn't set current viewport to device", 2);
        return false;
    }
    if (!r.noClear && g_vekEngine)
        g_vekEngine->Clear(r.clearColour, false);
    if (const vekCamera* camera = ObjectAt(r.cameraIndex))
        SetViewProjection(camera->m_composedView, camera->m_projection);
    return true;
}

void ivekScene2::FrameRateText()
{
    if (!m_showFrameRate || !g_vekEngine)
        return;
    const vekTimer& t = g_vekEngine->m_timer;
    const float r = t.m_rate, a = t.m_meanRate;
    snprintf(g_vekFrameRateText, sizeof g_vekFrameRateText, "Frames/sec:%d.%d(a=%d.%d)", static_cast<int>(r),
             static_cast<int>(r * 10.0f) % 10, static_cast<int>(a), static_cast<int>(a * 10.0f) % 10);
}

bool ivekScene2::BeginScene()
{
    if (!g_vekDevice)
        return false;
    d3d9::HRESULT hr = g_vekDevice->BeginScene();
    if (d3d9::FAILED(hr)) {
        vekReportError(hr, 3, "ivekscene2", 89);
        return false;
    }
    if (g_vekEngine)
        g_vekEngine->m_lightManager.SetAmbient(g_vekEngine->m_lightManager.Ambient(), true);
    const bool useW = g_vekEngine && g_vekEngine->m_options.wBuffer && g_vekEngine->m_caps.wBuffer;
    hr = g_vekDevice->SetRenderState(d3d9::D3DRS_ZENABLE, useW ? d3d9::D3DZB_USEW : d3d9::D3DZB_TRUE);
    if (d3d9::FAILED(hr)) {
        vekReportError(hr, 3, "ivekscene2", 93);
        return false;
    }
    return true;
}

bool ivekScene2::EndScene()
{
    if (!g_vekDevice)
        return false;
    d3d9::HRESULT hr = g_vekDevice->EndScene();
    if (d3d9::FAILED(hr)) {
        vekReportError(hr, 3, "ivekscene2", 101);
        return false;
    }
    return true;
}
