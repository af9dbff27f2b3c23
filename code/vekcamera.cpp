/*
 * Computes a camera's view, projection and screen matrices on each Update from parameters that fix
 * it, orbit it around a target or attach it to frames or a model. PlaceRing writes this frame's
 * eye, target and up into the slot of a ring that Update advances. Update then builds the look-at
 * view, wraps it in the optional pre- and post-view transforms and lets the eye guard hold the eye
 * back. Every camera links itself into a static list, so ForgetFrame and ForgetModel can switch
 * any camera using a frame or model to a fixed view.
 */
#include "vekcamera.h"

#include <algorithm>
#include <cmath>

#include "vekframe.h"
#include "windows/pc/ivek.h"

// Shared by all cameras: the time the tracks are evaluated at, the callback giving a placed
// model's matrix, the eye guard, and the head of the live list.
float vekCamera::s_animationTime = 0.0f;
vekCamera::ModelMatrix vekCamera::s_modelMatrix = nullptr;
const vekEyeGuard* vekCamera::s_eyeGuard = nullptr;
vekCamera* vekCamera::s_firstLive = nullptr;

// ---- Float tracks -------------------------------------------------------------------------

bool vekFloatTrack::Find(float time, const float** value, float* fraction)
{
    *value = nullptr;
    if (fraction)
        *fraction = 0.0f;
    const int32_t n = Count();
    int32_t i = m_cursor;
    // The last cursor is only a starting hint, dropped when out of range or past the time, so
    // going back rescans from key 0. AddKey appends without sorting, so keys must be added in
    // rising time order.
    if (i < 0 || i >= n || m_times[static_cast<size_t>(i)] > time)
        i = 0;
    while (i < n && m_times[static_cast<size_t>(i)] < time)
        ++i;
    if (i < n) {
        if (i == 0) {
            m_cursor = 0;
            *value = &m_values[0];
            return true;
        }
        m_cursor = i - 1;
        *value = &m_values[static_cast<size_t>(i - 1)];
        const float span = m_times[static_cast<size_t>(i)] - m_times[static_cast<size_t>(i - 1)];
        if (fraction && span != 0.0f)
            *fraction = 1.0f - (m_times[static_cast<size_t>(i)] - time) / span;
        return true;
    }
    if (n == 0)
        return false;
    m_cursor = n - 1;
    *value = &m_values[static_cast<size_t>(n - 1)];
    return true;
}

bool vekFloatTrack::Evaluate(float time, float* value)
{
    const float* key = nullptr;
    float f = 0.0f;
    if (!Find(time, &key, &f))
        return false;
    *value = f == 0.0f ? key[0] : (1.0f - f) * key[0] + f * key[1];
    return true;
}

void vekFloatTrack::Clear()
{
    m_times.clear();
    m_values.clear();
    m_cursor = 0;
}

void vekFloatTrack::AddKey(float time, float value)
{
    m_times.push_back(time);
    m_values.push_back(value);
}

// ---- Parameters ---------------------------------------------------------------------------

void vekCameraParams::Reset()
{
    eye = vekVec3(0.0f, 0.0f, 10.0f);
    target = vekVec3();
    eyeFrame = nullptr;
    targetFrame = nullptr;
    eyeOffset = vekVec3();
    targetOffset = vekVec3();
    offsetsInFrameSpace = 1;
    useFrameOrientation = 0;
    zoom = 1.0f;
    yaw = 0.0f;
    roll = 0.0f;
    pitch = 0.0f;
    perspective = 1;
    spare = 0;
    word = 0;
    mode = VEK_CAMERA_FIXED;
    placedModel = nullptr;
    ClearTracks();
}

void vekCameraParams::ClearTracks()
{
    lensTrack.Clear();
    fieldOfViewTrack.Clear();
}

// ---- Camera -------------------------------------------------------------------------------

namespace {

vekVec3 Sub(const vekVec3& a, const vekVec3& b) { return vekVec3(a.x - b.x, a.y - b.y, a.z - b.z); }
vekVec3 Add(const vekVec3& a, const vekVec3& b) { return vekVec3(a.x + b.x, a.y + b.y, a.z + b.z); }

// The code below takes row 3 of a world matrix as its position, row 2 as its forward direction and
// row 1 as its up.
vekVec3 Row(const vekMatrix& m, int r) { return vekVec3(m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2]); }

// v x Ry(yaw) x Rx(pitch) x Rz(roll); a factor of angle 0 is left out.
vekVec3 Orbit(const vekVec3& v, float yaw, float pitch, float roll)
{
    vekMatrix r;
    if (yaw != 0.0f) {
        vekMatrix ry;
        ry.m[0] = std::cos(yaw);
        ry.m[2] = -std::sin(yaw);
        ry.m[8] = std::sin(yaw);
        ry.m[10] = std::cos(yaw);
        vekMatrixMultiply(&r, &r, &ry);
    }
    if (pitch != 0.0f) {
        vekMatrix rx;
        rx.m[5] = std::cos(pitch);
        rx.m[6] = std::sin(pitch);
        rx.m[9] = -std::sin(pitch);
        rx.m[10] = std::cos(pitch);
        vekMatrixMultiply(&r, &r, &rx);
    }
    if (roll != 0.0f) {
        vekMatrix rz;
        rz.m[0] = std::cos(roll);
        rz.m[1] = std::sin(roll);
        rz.m[4] = -std::sin(roll);
        rz.m[5] = std::cos(roll);
        vekMatrixMultiply(&r, &r, &rz);
    }
    vekVec3 out;
    vekVec3TransformCoord(&out, &v, &r);
    return out;
}

vekVec3 Transform(const vekMatrix& m, const vekVec3& p)
{
    vekVec3 out;
    vekVec3TransformCoord(&out, &p, &m);
    return out;
}

} // namespace

vekCamera::vekCamera()
{
    // A new camera becomes the head of the live list; the destructor unlinks it from its
    // neighbours or from the head.
    m_nextLive = s_firstLive;
    if (s_firstLive)
        s_firstLive->m_prevLive = this;
    s_firstLive = this;
}

vekCamera::~vekCamera()
{
    ReleaseViewTransforms();
    if (m_prevLive)
        m_prevLive->m_nextLive = m_nextLive;
    else
        s_firstLive = m_nextLive;
    if (m_nextLive)
        m_nextLive->m_prevLive = m_prevLive;
}

void vekCamera::ForgetFrame(const vekFrame* frame)
{
    if (!frame)
        return;
    // Every live camera whose eye or target frame is this one loses its frame and model links and
    // keeps a fixed view.
    for (vekCamera* c = s_firstLive; c; c = c->m_nextLive)
        if (c->m_params.eyeFrame == frame || c->m_params.targetFrame == frame)
            c->KeepFixedView();
}

void vekCamera::ForgetModel(const vekEntity* model)
{
    if (!model)
        return;
    for (vekCamera* c = s_firstLive; c; c = c->m_nextLive)
        if (c->m_params.placedModel == model)
            c->KeepFixedView();
}

void vekCamera::KeepFixedView()
{
    // A camera on frames placed its eye and target from them last: the fixed view keeps them.
    vekCameraParams& p = m_params;
    p.eyeFrame = nullptr;
    p.targetFrame = nullptr;
    p.placedModel = nullptr;
    p.mode = VEK_CAMERA_FIXED;
}

vekVec3 vekCameraUpFromDirection(const vekVec3& direction)
{
    vekVec3 d = direction;
    vekVec3Normalize(&d);
    // A straight up or down direction has no horizontal part to build on, so -z is the up.
    if (d.x == 0.0f && d.z == 0.0f)
        return vekVec3(0.0f, 0.0f, -1.0f);
    // Perpendicular to d and leaning toward +y: d = (1, 0, 0) gives (0, 1, 0), and d = (1, 1, 0)
    // normalises up to about (-0.71, 0.71, 0).
    vekVec3 up(-d.x * d.y, d.x * d.x + d.z * d.z, -d.y * d.z);
    vekVec3Normalize(&up);
    return up;
}

void vekCamera::PlaceRing(int32_t i)
{
    vekCameraParams& p = m_params;
    const vekMatrix* model = nullptr;
    if (p.placedModel)
        model = s_modelMatrix ? s_modelMatrix(p.placedModel) : &g_vekIdentityMatrix;
    const vekMatrix* frame = p.targetFrame ? &p.targetFrame->m_world : nullptr;
    const vekMatrix* placement = model ? model : frame;

    auto upFromRing = [&]() { m_upRing[i] = vekCameraUpFromDirection(Sub(m_targetRing[i], m_eyeRing[i])); };

    switch (p.mode) {
    // The eye offset is orbited in the placement's space, then carried into the world with the
    // target offset. The up is the difference of two transformed points, so the translation
    // cancels. Without a placement the slot keeps its old values.
    case VEK_CAMERA_ATTACHED:
        if (placement) {
            const vekVec3 orbited = Orbit(p.eyeOffset, p.yaw, p.pitch, p.roll);
            m_eyeRing[i] = Transform(*placement, orbited);
            m_targetRing[i] = Transform(*placement, p.targetOffset);
            m_upRing[i] = Sub(Transform(*placement, vekVec3(0.0f, 1.0f, 0.0f)), Transform(*placement, vekVec3()));
        }
        break;
    case VEK_CAMERA_ORBIT_TARGET:
        // The eye orbits the untransformed target offset while the target is placed; without a
        // placement the slot's target is left as it was.
        m_eyeRing[i] = Add(p.targetOffset, Orbit(Sub(p.eye, p.targetOffset), p.yaw, p.pitch, p.roll));
        if (placement)
            m_targetRing[i] = Transform(*placement, p.targetOffset);
        upFromRing();
        break;
    case VEK_CAMERA_FRAMES:
        // Positions are written back into the parameters, so a later fixed view keeps the last
        // ones the frames gave. Offsets either go through the frame's matrix or are added to its
        // position.
        if (vekFrame* e = p.eyeFrame) {
            if (p.offsetsInFrameSpace)
                p.eye = Transform(e->m_world, p.eyeOffset);
            else
                p.eye = Add(Row(e->m_world, 3), p.eyeOffset);
        }
        if (vekFrame* f = p.targetFrame) {
            if (p.offsetsInFrameSpace)
                p.target = Transform(f->m_world, p.targetOffset);
            else
                p.target = Add(Row(f->m_world, 3), p.targetOffset);
        } else if (p.eyeFrame && p.useFrameOrientation) {
            p.target = Add(p.eye, Row(p.eyeFrame->m_world, 2));
        }
        [[fallthrough]];
    case VEK_CAMERA_FIXED:
    default:
        m_targetRing[i] = p.target;
        m_eyeRing[i] = Add(p.target, Orbit(Sub(p.eye, p.target), p.yaw, p.pitch, p.roll));
        upFromRing();
        break;
    }

    // Zoom 0 and 1 are skipped; zoom 2 moves an eye 10 units from the target to 5 units.
    if (p.zoom != 1.0f && p.zoom != 0.0f) {
        const vekVec3 toEye = Sub(m_targetRing[i], m_eyeRing[i]);
        m_eyeRing[i] = Sub(m_targetRing[i], vekVec3(toEye.x / p.zoom, toEye.y / p.zoom, toEye.z / p.zoom));
    }
}

void vekCamera::Update(int32_t viewportIndex)
{
    vekCameraParams& p = m_params;
    float value = 0.0f;
    if (p.lensTrack.Evaluate(s_animationTime, &value))
        p.lens = value;
    if (p.fieldOfViewTrack.Evaluate(s_animationTime, &value))
        p.fieldOfView = value;

    // An out-of-range window falls back to 10 slots, and the index is brought back into the window
    // before use.
    if (m_window < 1 || m_window > kRingSize)
        m_window = 10;
    if (m_ringIndex < 0 || m_ringIndex >= m_window)
        m_ringIndex = 0;
    const int32_t i = m_ringIndex;
    PlaceRing(i);
    if (m_ringCount < m_window)
        ++m_ringCount;

    m_target = m_targetRing[i];
    m_eye = Sub(m_target, Sub(m_target, m_eyeRing[i]));
    m_up = m_upRing[i];
    vekVec3Normalize(&m_up);
    m_ringIndex = (i + 1) % m_window;

    // The eye of the camera's own placement: the zoom is an edit too.
    vekVec3 own = m_eye;
    if (p.mode == VEK_CAMERA_FRAMES && p.eyeFrame && p.useFrameOrientation) {
        const vekMatrix& w = p.eyeFrame->m_world;
        m_eye = Row(w, 3);
        m_target = Add(m_eye, Row(w, 2));
        m_up = Row(w, 1);
        own = m_eye;
    } else if (p.zoom != 1.0f && p.zoom != 0.0f) {
        const vekVec3 toEye = Sub(m_target, m_eye);
        // Multiplying by the zoom undoes PlaceRing's division, so own is the eye before zoom: 5
        // units out at zoom 2 gives 10. The guard below runs only when own and m_eye differ.
        own = Sub(m_target, vekVec3(toEye.x * p.zoom, toEye.y * p.zoom, toEye.z * p.zoom));
    }

    vekMatrixLookAt(&m_view, &m_eye, &m_target, &m_up);
    m_composedView = m_view;
    // The pre-view matrix multiplies in before the view and the post-view matrix after it, with
    // the eye passed through vekMatrixInverseTransformPoint of each in the same order.
    if (m_preView) {
        vekMatrixMultiply(&m_composedView, &m_preView->second, &m_composedView);
        vekMatrixInverseTransformPoint(&m_eye, &m_preView->second, &m_eye);
    }
    if (m_postView) {
        vekMatrixMultiply(&m_composedView, &m_composedView, &m_postView->second);
        vekMatrixInverseTransformPoint(&m_eye, &m_postView->second, &m_eye);
    }

    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    // An index outside the viewport set leaves x, y, width and height at zero.
    if (g_vekEngine && viewportIndex >= 0 && viewportIndex < vekViewportSet::kViewportCount) {
        const vekViewport& r = g_vekEngine->m_viewports.m_viewports[viewportIndex];
        x = static_cast<float>(r.x);
        y = static_cast<float>(r.y);
        width = static_cast<float>(r.width);
        height = static_cast<float>(r.height);
    }
    // An empty viewport has no shape: square pixels keep the matrix finite.
    const float aspect = (width > 0.0f && height > 0.0f) ? width / height : 1.0f;
    const float nearPlane = std::max(p.nearPlane, g_vekNearClipMin);
    const float farPlane = std::max(p.farPlane, g_vekFarClipMin);

    // The near plane's corners lie this far from the eye; a surface kept farther is never cut.
    const float halfHeight = p.perspective ? std::tan(p.fieldOfView * 0.5f) : 0.0f;
    // For near 1, a field of view of pi/2 and aspect 1, halfHeight is 1 and corner is root 3,
    // about 1.73; orthographic gives near itself. A non-finite result gives no clearance.
    const float corner = nearPlane * std::sqrt(1.0f + halfHeight * halfHeight * (1.0f + aspect * aspect));
    m_clearance = std::isfinite(corner) ? kClearanceMargin * corner : 0.0f;
    m_editedEye = m_eye;
    if (s_eyeGuard && (own.x != m_eye.x || own.y != m_eye.y || own.z != m_eye.z)) {
        const vekVec3 held = s_eyeGuard->HoldEye(own, m_eye, m_clearance);
        if (held.x != m_eye.x || held.y != m_eye.y || held.z != m_eye.z) {
            // The same view from the held eye: the world shifts by what the eye was held back.
            vekMatrix shift;
            // Prepending the shift by eye minus held eye keeps the composed view's picture while
            // m_eye becomes the held eye.
            vekMatrixTranslation(&shift, m_eye.x - held.x, m_eye.y - held.y, m_eye.z - held.z);
            vekMatrixMultiply(&m_composedView, &shift, &m_composedView);
            m_eye = held;
        }
    }
    if (p.perspective) {
        vekMatrixPerspective(&m_projection, nearPlane, farPlane, p.fieldOfView, aspect);
    } else {
        m_projection = vekMatrix();
        m_projection.m[0] = p.zoom;
        m_projection.m[5] = p.zoom * aspect;
        m_projection.m[10] = p.zoom * 0.0001f;
    }
    vekMatrixMultiply(&m_viewProjection, &m_composedView, &m_projection);
    // Row 1 of the composed view, so the up includes the pre- and post-view transforms.
    m_up = vekVec3(m_composedView.m[4], m_composedView.m[5], m_composedView.m[6]);

    vekMatrix s, t;
    // Maps -1..1 onto the viewport with y flipped: for 640 by 480 at 0, 0, (-1, 1) goes to (0, 0)
    // and (1, -1) to (640, 480).
    s.m[0] = width / 2.0f;
    s.m[5] = -height / 2.0f;
    s.m[10] = 1.0f;
    vekMatrixTranslation(&t, x + width / 2.0f, y + height / 2.0f, 0.0f);
    vekMatrixMultiply(&m_screen, &s, &t);
}

bool vekCamera::Activate(const vekCameraParams* params)
{
    // Starts the ring empty and drops any pre- and post-view transforms; the first Update uses
    // viewport 0.
    m_ringIndex = 0;
    m_ringCount = 0;
    ReleaseViewTransforms();
    if (params)
        m_params.Assign(*params);
    if (g_vekEngine)
        g_vekEngine->m_currentCamera = this;
    Update(0);
    return true;
}

void vekCamera::Reset()
{
    m_ringIndex = 0;
    m_ringCount = 0;
    ReleaseViewTransforms();
    m_params.ClearTracks();
}

vekMatrixPair* vekCamera::GetPreViewTransform(bool create)
{
    // Created on the first request with create set and owned by the camera until
    // ReleaseViewTransforms, which the destructor, Activate and Reset call.
    if (!m_preView && create)
        m_preView = new vekMatrixPair;
    return m_preView;
}

vekMatrixPair* vekCamera::GetPostViewTransform(bool create)
{
    if (!m_postView && create)
        m_postView = new vekMatrixPair;
    return m_postView;
}

void vekCamera::ReleaseViewTransforms()
{
    delete m_preView;
    m_preView = nullptr;
    delete m_postView;
    m_postView = nullptr;
}
