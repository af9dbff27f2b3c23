#include "controlpanel.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "ivek.h"
#include "ivekscene2.h"
#include "screenkit.h"
#include "vekcamera.h"
#include "vekframe.h"
#include "videoproject.h"

namespace {

struct ButtonName
{
    const char* folder;
    const char* tooltip;
};
constexpr ButtonName kModeNames[ControlPanel::kModeButtonCount] = {
    {"ctrlpos", "Move Screen"}, {"ctrlrot", "Rotate"}, {"ctrlscl", "Zoom"}, {"ctrlreset", "Reset Position"}};
constexpr const char* kArrowNames[ControlPanel::kArrowCount] = {"up", "left", "right", "down"};
// The arrows' rectangles follow the four mode buttons' rectangles.
constexpr int kFirstArrowRect = 4;

constexpr int kNoArrow = -1;
constexpr float kArrowMoveScale = 1000.0f;
// How often a change of the camera is halved to keep its limits before it is refused.
constexpr int kChangeHalvings = 4;
// Positions are floats: limits broken by this share of the scene's size are rounding.
constexpr float kRounding = 1e-5f;
// At most this many repeats of a held arrow in one (slow) frame.
constexpr int kMaxRepeatsPerFrame = 4;

float FrameTime() { return g_vekEngine ? g_vekEngine->m_timer.m_frameStep : 0.0f; }

// Steps a hold of t seconds has made.
int Repeats(float t)
{
    if (!(t >= ControlPanel::kRepeatDelay))
        return 0;
    return 1 + static_cast<int>((t - ControlPanel::kRepeatDelay) / ControlPanel::kRepeatInterval);
}

// Finite with an orthonormal rotation: a view that shows something.
bool UsableView(const vekMatrix& m)
{
    for (float e : m.m)
        if (!std::isfinite(e))
            return false;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) {
            const float dot =
                m.m[4 * r] * m.m[4 * c] + m.m[4 * r + 1] * m.m[4 * c + 1] + m.m[4 * r + 2] * m.m[4 * c + 2];
            if (std::fabs(dot - (r == c ? 1.0f : 0.0f)) > 1e-2f)
                return false;
        }
    return true;
}

// The view the camera shows now: pre x view x post.
vekMatrix CurrentView(const vekCamera& camera)
{
    vekMatrix view = camera.m_view;
    if (camera.m_preView)
        vekMatrixMultiply(&view, &camera.m_preView->second, &view);
    if (camera.m_postView)
        vekMatrixMultiply(&view, &view, &camera.m_postView->second);
    return view;
}

// b - a.
vekVec3 Between(const vekVec3& a, const vekVec3& b) { return vekVec3(b.x - a.x, b.y - a.y, b.z - a.z); }
vekVec3 Sum(const vekVec3& a, const vekVec3& b) { return vekVec3(a.x + b.x, a.y + b.y, a.z + b.z); }
vekVec3 Scaled(const vekVec3& v, float s) { return vekVec3(v.x * s, v.y * s, v.z * s); }
float Length(const vekVec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
float Distance(const vekVec3& a, const vekVec3& b) { return Length(Between(a, b)); }

vekMatrix Translation(const vekVec3& v)
{
    vekMatrix t;
    vekMatrixTranslation(&t, v.x, v.y, v.z);
    return t;
}

// Whether the point, in front of the camera, shows strictly inside the viewport.
bool ShowsInside(const vekCamera& camera, const vekViewport& vp, const vekVec3& world)
{
    const vekMatrix& m = camera.m_viewProjection;
    const float w = world.x * m.m[3] + world.y * m.m[7] + world.z * m.m[11] + m.m[15];
    if (!(w > 0.0f))
        return false;
    const vekVec3 clip((world.x * m.m[0] + world.y * m.m[4] + world.z * m.m[8] + m.m[12]) / w,
                       (world.x * m.m[1] + world.y * m.m[5] + world.z * m.m[9] + m.m[13]) / w, 0.0f);
    vekVec3 p;
    vekVec3TransformCoord(&p, &clip, &camera.m_screen);
    return p.x > static_cast<float>(vp.x) && p.x < static_cast<float>(vp.x + vp.width) &&
           p.y > static_cast<float>(vp.y) && p.y < static_cast<float>(vp.y + vp.height);
}

} // namespace

ControlPanel::ControlPanel() = default;

vekCamera* ControlPanel::SelectedCamera() const
{
    if (!m_scene || !g_vekEngine)
        return nullptr;
    if (m_selectedViewport < 0 || m_selectedViewport >= vekViewportSet::kViewportCount)
        return nullptr;
    return m_scene->ObjectAt(g_vekEngine->m_viewports.m_viewports[m_selectedViewport].cameraIndex);
}

bool ControlPanel::Create(ivekScene2* scene, const vekColour& key)
{
    m_scene = scene;
    if (!scene)
        return false;
    vekRegionMap& map = scene->m_regionMap;
    int rect = 0;
    for (int i = 0; i < kModeButtonCount; i++) {
        if (!m_enabled[i])
            continue;
        map.PlaceButton(&m_modeButtons[i], kModeNames[i].folder, nullptr, key, rect++, 0, 0, 0);
        m_modeButtons[i].SetTooltip(kModeNames[i].tooltip);
    }
    for (int i = 0; i < kArrowCount; i++)
        map.PlaceButton(&m_arrows[i], kArrowNames[i], nullptr, key, kFirstArrowRect + i, 0, 0, 0);
    return true;
}

bool ControlPanel::Update()
{
    for (int i = 0; i < kModeButtonCount; i++)
        if (m_enabled[i])
            m_modeButtons[i].Update(true);
    if (m_leftRightShown) {
        m_arrows[kLeft].Update(true);
        m_arrows[kRight].Update(true);
    }
    if (m_upDownShown) {
        m_arrows[kUp].Update(true);
        m_arrows[kDown].Update(true);
    }
    return true;
}

void ControlPanel::Release()
{
    for (vekButton& b : m_modeButtons)
        b.Release();
    for (vekButton& b : m_arrows)
        b.Release();
}

void ControlPanel::SelectMode(Mode mode)
{
    m_mode = mode;
    m_modeButtons[kPosition].m_selected = mode == kModeMove ? 1 : 0;
    m_modeButtons[kRotation].m_selected = mode == kModeRotate ? 1 : 0;
    m_modeButtons[kScale].m_selected = mode == kModeZoom ? 1 : 0;
    m_leftRightShown = mode == kModeMove || mode == kModeRotate ? 1 : 0;
    m_upDownShown = mode != kModeNone ? 1 : 0;
}

void ControlPanel::SelectZoomMode() { SelectMode(kModeZoom); }

void ControlPanel::ClearMode()
{
    SelectMode(kModeNone);
    m_heldArrow = -1;
    m_heldTime = 0.0f;
    m_heldRepeated = false;
}

void ControlPanel::Tick() { HandleInput(); }

void ControlPanel::OrbitCamera(float angle, const vekMatrix* extra)
{
    vekCamera* camera = SelectedCamera();
    if (!camera)
        return;
    const vekMatrix current = CurrentView(*camera);
    vekVec3 pivot;
    vekVec3TransformCoord(&pivot, &m_pivot, &current);

    // The turn about the vertical through the pivot, in the world.
    vekMatrix spin;
    const float c = std::cos(angle), s = std::sin(angle);
    spin.m[0] = c;
    spin.m[2] = -s;
    spin.m[8] = s;
    spin.m[10] = c;
    const vekVec3 toOrigin(-m_pivot.x, -m_pivot.y, -m_pivot.z);
    vekMatrix view = Translation(toOrigin);
    vekMatrixMultiplyInPlace(&view, &spin);
    const vekMatrix back = Translation(m_pivot);
    vekMatrixMultiplyInPlace(&view, &back);
    vekMatrixMultiplyInPlace(&view, &current);
    // Then extra about the pivot, in view space.
    const vekMatrix toPivot = Translation(vekVec3(-pivot.x, -pivot.y, -pivot.z));
    vekMatrixMultiplyInPlace(&view, &toPivot);
    if (extra)
        vekMatrixMultiplyInPlace(&view, extra);
    const vekMatrix fromPivot = Translation(pivot);
    vekMatrixMultiplyInPlace(&view, &fromPivot);

    // pre x own view x post = the new view.
    vekMatrix own = camera->m_view;
    if (camera->m_postView)
        vekMatrixMultiply(&own, &own, &camera->m_postView->second);
    vekMatrix inverseOwn;
    vekMatrixInverse(&inverseOwn, &own);
    vekMatrix pre;
    vekMatrixMultiply(&pre, &view, &inverseOwn);
    if (!UsableView(view) || !UsableView(pre))
        return;
    if (vekMatrixPair* pair = camera->GetPreViewTransform(true))
        pair->second = pre;
}

std::vector<vekVec3> ControlPanel::BandMemberPositions() const
{
    std::vector<vekVec3> positions;
    StageSet* set = g_project ? g_project->CurrentSet() : nullptr;
    const int actors = set ? set->ActorCount() : 0;
    for (int i = 0; i < actors; i++)
        if (const vekFrame* root = set->ActorRoot(i))
            positions.emplace_back(root->m_world.m[12], root->m_world.m[13], root->m_world.m[14]);
    return positions;
}

bool ControlPanel::InSight(const vekVec3& eye, const vekVec3& point) const
{
    StageSet* set = g_project ? g_project->CurrentSet() : nullptr;
    return !set || !set->SightBlocked(eye, point);
}

bool ControlPanel::ArrowShown(int arrow) const
{
    return (arrow == kLeft || arrow == kRight) ? m_leftRightShown != 0 : m_upDownShown != 0;
}

int ControlPanel::ArrowSteps(int* arrow)
{
    int held = kNoArrow;
    for (int i = 0; i < kArrowCount && held == kNoArrow; i++)
        if (ArrowShown(i) && m_arrows[i].m_pressedNow)
            held = i;
    int steps = 0;
    if (held != m_heldArrow) {
        // A new press starts its hold; the end of a hold is seen at its click, below.
        m_heldArrow = held;
        m_heldTime = 0.0f;
        if (held != kNoArrow)
            m_heldRepeated = false;
    } else if (held != kNoArrow) {
        const float before = m_heldTime;
        m_heldTime += FrameTime();
        steps = std::min(Repeats(m_heldTime) - Repeats(before), kMaxRepeatsPerFrame);
        if (steps > 0) {
            *arrow = held;
            m_heldRepeated = true;
        }
    }
    int clicked = kNoArrow;
    for (int i = 0; i < kArrowCount; i++)
        if (TakeClick(m_arrows[i]) && clicked == kNoArrow)
            clicked = i;
    if (clicked != kNoArrow) {
        if (!m_heldRepeated && steps == 0) {
            *arrow = clicked;
            steps = 1;
        }
        m_heldRepeated = false;
    }
    return steps;
}

const vekViewport& ControlPanel::SelectedViewport() const
{
    return g_vekEngine->m_viewports.m_viewports[m_selectedViewport];
}

void ControlPanel::HandleInput()
{
    vekCamera* camera = SelectedCamera();
    if (!camera || !g_vekEngine)
        return;

    int arrow = kNoArrow;
    int steps = 0;
    if (TakeClick(m_modeButtons[kPosition])) {
        SelectMode(kModeMove);
    } else if (TakeClick(m_modeButtons[kRotation])) {
        SelectMode(kModeRotate);
    } else if (TakeClick(m_modeButtons[kScale])) {
        SelectZoomMode();
    } else if (TakeClick(m_modeButtons[kReset])) {
        ClearMode();
        camera->ReleaseViewTransforms();
        camera->m_params.zoom = 1.0f;
    } else {
        steps = ArrowSteps(&arrow);
    }

    // The arrows act wherever the pointer is (it is over them); drags only over the stage.
    if (steps > 0) {
        m_pivot = camera->m_target;
        for (int i = 0; i < steps; i++)
            StepCamera(camera, arrow);
        return;
    }
    const vekViewport& vp = SelectedViewport();
    const vekMouseState& mouse = g_vekEngine->m_input.m_mouse;
    const int x = mouse.x - vp.x, y = mouse.y - vp.y;
    if (x < 0 || y < 0 || x >= vp.width || y >= vp.height)
        return;
    m_pivot = camera->m_target;
    camera->GetPreViewTransform(true);
    if (mouse.leftHeld && (mouse.dx != 0 || mouse.dy != 0))
        DragCamera(camera, mouse.dx, mouse.dy);
}

void ControlPanel::StepCamera(vekCamera* camera, int arrow)
{
    const float sideways = arrow == kLeft ? -1.0f : arrow == kRight ? 1.0f : 0.0f;
    const float upwards = arrow == kUp ? 1.0f : arrow == kDown ? -1.0f : 0.0f;
    switch (m_mode) {
    case kModeMove: {
        const float step = kArrowMoveScale * m_moveStep;
        ChangeWithinLimits(camera, [&](float share) {
            const vekMatrix shift = Translation(vekVec3(sideways * step * share, upwards * step * share, 0.0f));
            OrbitCamera(0.0f, &shift);
        });
        break;
    }
    case kModeRotate:
        ChangeWithinLimits(camera, [&](float share) {
            TurnCamera(camera, -sideways * m_rotateStep * share, upwards * m_rotateStep * share);
        });
        break;
    case kModeZoom:
        ChangeWithinLimits(camera, [&](float share) { ZoomCamera(camera, upwards * m_zoomStep * share); });
        break;
    default:
        break;
    }
}

void ControlPanel::DragCamera(vekCamera* camera, int dx, int dy)
{
    const vekViewport& vp = SelectedViewport();
    const float width = static_cast<float>(std::max(vp.width, 1));
    const float height = static_cast<float>(std::max(vp.height, 1));
    switch (m_mode) {
    case kModeMove: {
        // The stage under the pointer follows it: view units per pixel at the pivot's depth.
        const vekMatrix current = CurrentView(*camera);
        vekVec3 pivot;
        vekVec3TransformCoord(&pivot, &m_pivot, &current);
        const vekCameraParams& p = camera->m_params;
        float unitsPerPixel = 0.0f;
        if (p.perspective) {
            const float depth = std::max(pivot.z, std::max(p.nearPlane, 1.0f));
            unitsPerPixel = 2.0f * depth * std::tan(p.fieldOfView * 0.5f) / height;
        } else if (p.zoom > 0.0f) {
            unitsPerPixel = 2.0f / (p.zoom * width);
        }
        if (!(unitsPerPixel > 0.0f) || !std::isfinite(unitsPerPixel))
            return;
        const float right = static_cast<float>(dx) * unitsPerPixel, up = -static_cast<float>(dy) * unitsPerPixel;
        ChangeWithinLimits(camera, [&](float share) {
            const vekMatrix shift = Translation(vekVec3(right * share, up * share, 0.0f));
            OrbitCamera(0.0f, &shift);
        });
        break;
    }
    case kModeRotate: {
        const float yaw = -static_cast<float>(dx) * kTurnPerViewport / width;
        const float pitch = -static_cast<float>(dy) * kTurnPerViewport / height;
        ChangeWithinLimits(camera, [&](float share) { TurnCamera(camera, yaw * share, pitch * share); });
        break;
    }
    case kModeZoom: {
        const float change = static_cast<float>(dy) * kZoomPerViewport / height;
        ChangeWithinLimits(camera, [&](float share) { ZoomCamera(camera, change * share); });
        break;
    }
    default:
        break;
    }
}

void ControlPanel::ChangeWithinLimits(vekCamera* camera, const std::function<void(float share)>& change)
{
    const vekMatrixPair saved = *camera->GetPreViewTransform(true);
    const float savedZoom = camera->m_params.zoom;
    auto restore = [&](const vekMatrixPair& pre, float zoom) {
        *camera->GetPreViewTransform(true) = pre;
        camera->m_params.zoom = zoom;
        camera->Update(m_selectedViewport);
    };
    // Where the whole change takes the edited eye.
    camera->Update(m_selectedViewport);
    const vekVec3 start = camera->m_editedEye;
    change(1.0f);
    camera->Update(m_selectedViewport);
    const vekVec3 whole = Between(start, camera->m_editedEye);
    restore(saved, savedZoom);
    const float near = std::max(Length(whole), camera->m_clearance);

    const LimitState before = Measure(camera, near);
    unsigned stopped = 0;
    float made = 0.0f;
    float share = 1.0f;
    for (int halvings = 0; halvings <= kChangeHalvings; halvings++, share *= 0.5f) {
        change(share);
        const unsigned broken = Broken(before, Measure(camera, near), before.shown);
        if (!broken) {
            made = share;
            break;
        }
        stopped |= broken;
        restore(saved, savedZoom);
    }
    // Only a move slides, and only along the limits that have a side to slide along.
    if (m_mode != kModeMove || made >= 1.0f || !(stopped & (kLimitReach | kLimitStageSide | kLimitFeet))) {
        camera->Update(m_selectedViewport);
        return;
    }
    // The rest of a move goes on along the limits that stopped it.
    const vekMatrixPair kept = *camera->GetPreViewTransform(true);
    const LimitState at = Measure(camera, near, true);
    const vekVec3 rest = Slide(Scaled(whole, 1.0f - made), stopped, at);
    if (!(Length(rest) > at.tolerance)) {
        camera->Update(m_selectedViewport);
        return;
    }
    share = 1.0f;
    for (int halvings = 0; halvings <= kChangeHalvings; halvings++, share *= 0.5f) {
        PlaceEditedEye(camera, BackOntoLimits(Sum(at.edited, Scaled(rest, share)), before, at));
        if (!Broken(before, Measure(camera, near), at.shown))
            break;
        restore(kept, savedZoom);
    }
    camera->Update(m_selectedViewport);
}

ControlPanel::LimitState ControlPanel::Measure(vekCamera* camera, float near, bool slideFrom) const
{
    camera->Update(m_selectedViewport);
    LimitState s;
    s.edited = camera->m_editedEye;
    s.shown = camera->m_eye;
    const vekVec3 origin(0.0f, 0.0f, 0.0f);
    vekMatrixInverseTransformPoint(&s.own, &camera->m_view, &origin);
    s.target = camera->m_target;
    s.clearance = camera->m_clearance;
    s.reach = kReach * Distance(m_pivot, s.own);
    const vekVec3 moved = Between(s.own, s.edited);
    s.reachExcess = (m_mode == kModeRotate ? moved.y : Length(moved)) - s.reach;
    s.heldTolerance = kHeldTolerance * std::max(s.clearance, 1.0f);
    s.tolerance = s.heldTolerance + kRounding * (Length(s.own) + s.reach);
    s.held = Distance(s.edited, s.shown) > s.heldTolerance;
    const vekEyeGuard* guard = vekCamera::s_eyeGuard;
    if (guard && (s.held || slideFrom)) {
        s.touching = guard->NearestSurface(s.shown, s.clearance + near, &s.surface);
        const vekVec3 away = Between(s.surface, s.shown);
        s.touching = s.touching && Length(away) > 0.0f;
        if (s.touching)
            s.away = Scaled(away, 1.0f / Length(away));
        if (s.held && s.touching) {
            const vekVec3 edited = Between(s.surface, s.edited);
            s.depth = s.clearance - vekVec3Dot(&s.away, &edited);
        }
    }
    const std::vector<vekVec3> members = BandMemberPositions();
    s.feetExcess = members.empty() ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    for (const vekVec3& feet : members)
        s.feetExcess = std::min(s.feetExcess, feet.y - s.shown.y);
    s.memberInSight = BandMemberInSight(camera, members);
    return s;
}

unsigned ControlPanel::Broken(const LimitState& before, const LimitState& after, const vekVec3& from) const
{
    unsigned broken = 0;
    const float tolerance = before.tolerance;
    auto further = [&](float excessBefore, float excessAfter) {
        return excessAfter > std::max(excessBefore, 0.0f) + tolerance;
    };
    if ((m_mode == kModeMove || m_mode == kModeRotate) && further(before.reachExcess, after.reachExcess))
        broken |= kLimitReach;
    if (const vekEyeGuard* guard = vekCamera::s_eyeGuard) {
        if (!before.held) {
            // Not held back, and come there without crossing a surface, keeping the clearance.
            const bool crossed =
                after.held || Distance(guard->HoldEye(from, after.shown, after.target, after.clearance), after.shown) >
                                  after.heldTolerance;
            if (crossed)
                broken |= kLimitStageSide;
        } else if (after.held && after.depth > before.depth + tolerance) {
            broken |= kLimitStageSide;
        }
    }
    if (further(before.feetExcess, after.feetExcess))
        broken |= kLimitFeet;
    if (before.memberInSight && !after.memberInSight)
        broken |= kLimitBandInSight;
    return broken;
}

vekVec3 ControlPanel::Slide(vekVec3 rest, unsigned broken, const LimitState& at) const
{
    // Twice: taking out the part into one limit can lead into another.
    for (int pass = 0; pass < 2; pass++) {
        const vekVec3 out = Between(at.own, at.edited);
        if ((broken & kLimitReach) && Length(out) > 0.0f) {
            const vekVec3 u = Scaled(out, 1.0f / Length(out));
            const float outwards = vekVec3Dot(&rest, &u);
            if (outwards > 0.0f)
                rest = Sum(rest, Scaled(u, -outwards));
        }
        if ((broken & kLimitStageSide) && at.touching) {
            const float into = vekVec3Dot(&rest, &at.away);
            if (into < 0.0f)
                rest = Sum(rest, Scaled(at.away, -into));
        }
        if (broken & kLimitFeet)
            rest.y = std::max(rest.y, 0.0f);
    }
    return rest;
}

vekVec3 ControlPanel::BackOntoLimits(vekVec3 eye, const LimitState& before, const LimitState& at) const
{
    const float hair = 0.5f * at.tolerance;
    const vekEyeGuard* guard = vekCamera::s_eyeGuard;
    for (int pass = 0; pass < 2; pass++) {
        // Onto the reach (or the sphere the eye was on when it was already past it).
        const float allowed = before.reach + std::max(before.reachExcess, 0.0f) - hair;
        const vekVec3 out = Between(at.own, eye);
        if (Length(out) > allowed && allowed > 0.0f)
            eye = Sum(at.own, Scaled(out, allowed / Length(out)));
        if (guard && !at.held) {
            // Out to the clearance from the nearest surface.
            vekVec3 surface;
            if (guard->NearestSurface(eye, at.clearance, &surface)) {
                const vekVec3 away = Between(surface, eye);
                if (Length(away) > 0.0f)
                    eye = Sum(surface, Scaled(away, (at.clearance + hair) / Length(away)));
            }
        } else if (guard && at.touching) {
            // No deeper past the surface that holds the eye.
            const vekVec3 fromSurface = Between(at.surface, eye);
            const float deeper = at.clearance - vekVec3Dot(&at.away, &fromSurface) - at.depth;
            if (deeper > 0.0f)
                eye = Sum(eye, Scaled(at.away, deeper + hair));
        }
        // No lower below the band's feet.
        if (!at.held && std::isfinite(at.feetExcess))
            eye.y = std::max(eye.y, std::min(at.shown.y, at.shown.y + at.feetExcess));
    }
    return eye;
}

void ControlPanel::PlaceEditedEye(vekCamera* camera, const vekVec3& eye)
{
    camera->Update(m_selectedViewport);
    // The world moves by the opposite of the eye's move, in the view's axes.
    const vekMatrix current = CurrentView(*camera);
    const vekVec3 by = Between(eye, camera->m_editedEye);
    const vekVec3 shift(by.x * current.m[0] + by.y * current.m[4] + by.z * current.m[8],
                        by.x * current.m[1] + by.y * current.m[5] + by.z * current.m[9],
                        by.x * current.m[2] + by.y * current.m[6] + by.z * current.m[10]);
    const vekMatrix move = Translation(shift);
    OrbitCamera(0.0f, &move);
    camera->Update(m_selectedViewport);
}

void ControlPanel::TurnCamera(vekCamera* camera, float yaw, float pitch)
{
    if (!camera->m_params.perspective)
        return;
    // Pitch raises the view's elevation by its angle: keep that short of straight up or down
    // (a view already steeper than the limit may only turn back towards it).
    const vekMatrix current = CurrentView(*camera);
    const float elevation = std::atan2(current.m[6], current.m[5]);
    const float lowest = std::min(-kPitchLimit, elevation), highest = std::max(kPitchLimit, elevation);
    pitch = std::clamp(elevation + pitch, lowest, highest) - elevation;
    vekMatrixPair rotation;
    rotation.BuildRotationMatrices(0.0f, pitch, 0.0f, 0, false);
    OrbitCamera(std::remainder(yaw, 2.0f * kTurnPerViewport), &rotation.second);
}

void ControlPanel::ZoomCamera(vekCamera* camera, float change)
{
    if (change == 0.0f || !std::isfinite(change))
        return;
    camera->m_params.zoom = std::clamp(camera->m_params.zoom + change, kMinZoom, kMaxZoom);
}

bool ControlPanel::BandMemberInSight(vekCamera* camera, const std::vector<vekVec3>& members) const
{
    const vekViewport& vp = SelectedViewport();
    for (const vekVec3& feet : members) {
        // Seen from below its feet a member is under the floor.
        if (!(camera->m_eye.y > feet.y))
            continue;
        for (float height : {kFeetHeight, kChestHeight, kHeadHeight}) {
            const vekVec3 point(feet.x, feet.y + height, feet.z);
            if (ShowsInside(*camera, vp, point) && InSight(camera->m_eye, point))
                return true;
        }
    }
    return false;
}
