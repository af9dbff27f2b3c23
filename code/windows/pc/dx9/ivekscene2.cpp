/*
 * Sets up Direct3D 9 state for each pass of a scene: the device viewport with an optional engine
 * clear and the camera's view and projection, the begin and end of the device scene, the
 * frame-rate text, and a stencil mask over rectangles that later viewports cover. MaskCoveredRects
 * saves each stencil render state it changes into one shared array, and UnmaskCoveredRects
 * restores from that array and zeroes the rectangles' stencil, so an unmask with the same
 * viewports belongs after each mask that returned true. BeginScene also reapplies the ambient
 * light and chooses w- or z-buffering for the scene.
 */
#include "ivekscene2.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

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
    // vekMatrix's storage is copied raw into the device matrix, so the assert stops the build if
    // the two sizes ever differ.
    static_assert(sizeof m == sizeof view.m);
    memcpy(&m, view.m, sizeof m);
    g_vekDevice->SetTransform(d3d9::D3DTS_VIEW, &m);
    memcpy(&m, projection.m, sizeof m);
    g_vekDevice->SetTransform(d3d9::D3DTS_PROJECTION, &m);
    g_vekViewMatrix = view;
    // The inverse view and the view times projection product are kept beside the plain matrices so
    // readers need not recompute them per draw.
    vekMatrixInverse(&g_vekInvViewMatrix, &view);
    g_vekProjMatrix = projection;
    vekMatrixMultiply(&g_vekViewProjMatrix, &view, &projection);
}

// The value written into covered rectangles; the mask's NOTEQUAL test fails exactly where the
// stencil holds it.
constexpr d3d9::DWORD kCoveredStencil = 1;

// Right and bottom edges are the left and top plus the size: a viewport at x 10, width 100 gives
// x1 10, x2 110.
std::vector<d3d9::D3DRECT> RectsOf(const std::vector<const vekViewport*>& viewports)
{
    std::vector<d3d9::D3DRECT> rects;
    for (const vekViewport* v : viewports)
        rects.push_back({v->x, v->y, v->x + v->width, v->y + v->height});
    return rects;
}

// The stencil states the mask sets, each with its value while the mask is on.
constexpr std::pair<d3d9::D3DRENDERSTATETYPE, d3d9::DWORD> kMaskStates[] = {
    {d3d9::D3DRS_STENCILENABLE, 1},
    {d3d9::D3DRS_STENCILFUNC, d3d9::D3DCMP_NOTEQUAL},
    {d3d9::D3DRS_STENCILREF, kCoveredStencil},
    {d3d9::D3DRS_STENCILMASK, 0xFFFFFFFF},
    {d3d9::D3DRS_STENCILWRITEMASK, 0},
    {d3d9::D3DRS_STENCILFAIL, d3d9::D3DSTENCILOP_KEEP},
    {d3d9::D3DRS_STENCILZFAIL, d3d9::D3DSTENCILOP_KEEP},
    {d3d9::D3DRS_STENCILPASS, d3d9::D3DSTENCILOP_KEEP},
};
// One saved value per kMaskStates entry, in the same order; a second mask before an unmask would
// overwrite the originals with the mask's own values.
d3d9::DWORD g_savedMaskStates[std::size(kMaskStates)] = {};

} // namespace

// Whatever a viewport draws inside a rectangle that a later viewport clears is never seen; the
// rasteriser skips the texturing of pixels that fail the stencil test, so a full-screen
// background under the stage view costs only what shows of it.
bool ivekScene2::MaskCoveredRects(const std::vector<const vekViewport*>& viewports)
{
    // Returning false here or on a failed clear leaves every render state untouched.
    if (!g_vekDevice || viewports.empty())
        return false;
    // The whole current viewport to 0 first: the engine's clears leave the stencil alone.
    if (d3d9::FAILED(g_vekDevice->Clear(0, nullptr, d3d9::D3DCLEAR_STENCIL, 0, 1.0f, 0)))
        return false;
    const std::vector<d3d9::D3DRECT> rects = RectsOf(viewports);
    // Only the listed rectangles get kCoveredStencil; the rest of the viewport keeps the 0 from
    // the clear above.
    if (d3d9::FAILED(g_vekDevice->Clear(static_cast<d3d9::DWORD>(rects.size()), rects.data(), d3d9::D3DCLEAR_STENCIL, 0,
                                        1.0f, kCoveredStencil)))
        return false;
    for (size_t i = 0; i < std::size(kMaskStates); i++) {
        // Each state is read before it is set, so the saved value is the one in force before the
        // mask.
        g_vekDevice->GetRenderState(kMaskStates[i].first, &g_savedMaskStates[i]);
        g_vekDevice->SetRenderState(kMaskStates[i].first, kMaskStates[i].second);
    }
    return true;
}

void ivekScene2::UnmaskCoveredRects(const std::vector<const vekViewport*>& viewports)
{
    if (!g_vekDevice)
        return;
    // Restored in the same order and from the same slots that the mask saved.
    for (size_t i = 0; i < std::size(kMaskStates); i++)
        g_vekDevice->SetRenderState(kMaskStates[i].first, g_savedMaskStates[i]);
    const std::vector<d3d9::D3DRECT> rects = RectsOf(viewports);
    // Returns the rectangles to 0, matching the rest of the target; the result of this clear is
    // not checked.
    g_vekDevice->Clear(static_cast<d3d9::DWORD>(rects.size()), rects.data(), d3d9::D3DCLEAR_STENCIL, 0, 1.0f, 0);
}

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
    // The signed record is checked here because the casts above would turn a negative value into a
    // huge DWORD; the short-circuit means the device is only called with a valid record.
    if (r.x < 0 || r.y < 0 || r.width <= 0 || r.height <= 0 || d3d9::FAILED(g_vekDevice->SetViewport(&vp))) {
        vekReportText("Error: Couldn't set current viewport to device", 2);
        return false;
    }
    // The engine clear runs after the device viewport is set.
    if (!r.noClear && g_vekEngine)
        g_vekEngine->Clear(r.clearColour, false);
    // A camera index that ObjectAt does not resolve leaves the previous view and projection in
    // force.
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
    // The tenths digit is truncated, not rounded: a rate of 59.87 prints as 59.8.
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
    // W-buffering needs both the user option and the device capability; otherwise plain
    // z-buffering is enabled.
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
