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
// A move meets a limit to within this many halvings of its stretch.
constexpr int kMeetHalvings = 10;
// A move slides on along at most this many stretches.
constexpr int kStretches = 6;
// At most this many planes of surfaces bound a move.
constexpr size_t kMaxPlanes = 12;
// A surface within this many tolerances of the clearance is touched.
constexpr float kTouchTolerances = 2.0f;
// A stretch shorter than this share of the tolerance is none: the camera is at rest.
constexpr float kRestShare = 0.1f;
// A surface's plane lies this share of the tolerance beyond the clearance, so that rounding keeps it.
constexpr float kPlaneHair = 0.25f;
// A point past the limits by this share of the tolerance is within them (rounding).
constexpr float kNearestSlack = 1e-3f;
// Planes whose normals' dot falls short of 1 by less than this are the same.
constexpr float kSameNormal = 1e-5f;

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

// Doubles for the nearest point within the limits: its candidates solve small systems.
struct Dv
{
    double x, y, z;
};
Dv ToDouble(const vekVec3& v) { return {v.x, v.y, v.z}; }
vekVec3 ToFloat(const Dv& v)
{
    return vekVec3(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
}
Dv operator+(const Dv& a, const Dv& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Dv operator-(const Dv& a, const Dv& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Dv operator*(const Dv& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(const Dv& a, const Dv& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Dv Cross(const Dv& a, const Dv& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Norm(const Dv& a) { return std::sqrt(Dot(a, a)); }
// Planes whose normals are nearer parallel than this meet nowhere useful.
constexpr double kParallel = 1e-9;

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
        MoveWithinLimits(camera, EyeMoveOfShift(camera, sideways * step, upwards * step));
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
        MoveWithinLimits(camera, EyeMoveOfShift(camera, right, up));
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

vekVec3 ControlPanel::EyeMoveOfShift(vekCamera* camera, float right, float up) const
{
    // Shifting the view by (right, up) in its own axes moves the eye the opposite way.
    camera->Update(m_selectedViewport);
    const vekMatrix view = CurrentView(*camera);
    const vekVec3 across(view.m[0], view.m[4], view.m[8]), upwards(view.m[1], view.m[5], view.m[9]);
    return Scaled(Sum(Scaled(across, right), Scaled(upwards, up)), -1.0f);
}

void ControlPanel::ChangeWithinLimits(vekCamera* camera, const std::function<void(float share)>& change)
{
    const vekMatrixPair saved = *camera->GetPreViewTransform(true);
    const float savedZoom = camera->m_params.zoom;
    const std::vector<vekVec3> members = BandMemberPositions();
    const LimitState before = Measure(camera, members);
    std::vector<LimitPlane> holds;
    if (before.held)
        SurfacePlanes(before, kTouchTolerances * before.tolerance, &holds);
    float share = 1.0f;
    for (int halvings = 0; halvings <= kChangeHalvings; halvings++, share *= 0.5f) {
        change(share);
        if (!Broken(before, Measure(camera, members), before.shown, holds))
            return;
        *camera->GetPreViewTransform(true) = saved;
        camera->m_params.zoom = savedZoom;
    }
    camera->Update(m_selectedViewport);
}

void ControlPanel::MoveWithinLimits(vekCamera* camera, const vekVec3& wanted)
{
    const float length = Length(wanted);
    if (!(length > 0.0f) || !std::isfinite(length))
        return;
    const std::vector<vekVec3> members = BandMemberPositions();
    const LimitState before = Measure(camera, members);
    // A stretch meets a limit within gap of where it lies; a surface that near the clearance is
    // touched.
    const float gap = length / static_cast<float>(1 << kMeetHalvings);
    const float margin = 2.0f * gap + kTouchTolerances * before.tolerance;
    // The surfaces that hold the eye (the song left it past them): no further past, all the move long.
    std::vector<LimitPlane> holds;
    if (before.held)
        SurfacePlanes(before, margin, &holds);
    // The limits the stretches keep: the reach's ball, the planes of the surfaces touched on the
    // way (the holds among them), and above the band's feet (or no lower than the eye is).
    const float radius = std::max(before.reach, Distance(before.own, before.edited));
    std::vector<LimitPlane> planes;
    if (!before.held && std::isfinite(before.feet))
        planes.push_back({vekVec3(0.0f, 1.0f, 0.0f), std::min(before.feet + before.tolerance, before.edited.y)});

    LimitState at = before;
    float share = 1.0f; // of wanted, still to make
    for (int stretch = 0; stretch < kStretches; stretch++) {
        // No nearer to a touched surface than the eye is now.
        std::vector<LimitPlane> touched;
        if (stretch == 0 && before.held)
            touched = holds;
        else
            SurfacePlanes(at, margin, &touched);
        const size_t known = planes.size();
        for (const LimitPlane& plane : touched)
            AddPlane({plane.normal, std::min(plane.offset, vekVec3Dot(&plane.normal, &at.edited))}, margin, &planes);
        if (stretch > 0 && planes.size() == known)
            break; // what stopped the last stretch has no side to slide along
        const vekVec3 goal = NearestWithin(Sum(at.edited, Scaled(wanted, share)), before.own, radius, planes, at.edited,
                                           kNearestSlack * before.tolerance);
        const vekVec3 way = Between(at.edited, goal);
        if (!(Length(way) > kRestShare * before.tolerance) || !(vekVec3Dot(&way, &wanted) > 0.0f))
            break;
        // The whole way when it keeps the limits, else as far as it does: the view of the
        // farthest place tried that keeps them.
        vekMatrixPair kept = *camera->GetPreViewTransform(true);
        float made = 0.0f, missed = 1.0f;
        unsigned met = 0;
        for (int i = 0; i <= kMeetHalvings; i++) {
            const float t = i == 0 ? 1.0f : 0.5f * (made + missed);
            PlaceEditedEye(camera, Sum(at.edited, Scaled(way, t)));
            const unsigned broken = Broken(before, Measure(camera, members), at.shown, holds);
            if (!broken) {
                made = t;
                kept = *camera->GetPreViewTransform(true);
                if (i == 0)
                    break;
            } else {
                missed = t;
                met = broken;
            }
        }
        *camera->GetPreViewTransform(true) = kept;
        at = Measure(camera, members);
        if (made >= 1.0f || !(met & kLimitStageSide))
            break;
        share *= 1.0f - made;
    }
}

ControlPanel::LimitState ControlPanel::Measure(vekCamera* camera, const std::vector<vekVec3>& members) const
{
    camera->Update(m_selectedViewport);
    LimitState s;
    s.edited = camera->m_editedEye;
    s.shown = camera->m_eye;
    const vekVec3 origin(0.0f, 0.0f, 0.0f);
    vekMatrixInverseTransformPoint(&s.own, &camera->m_view, &origin);
    s.clearance = camera->m_clearance;
    s.reach = kReach * Distance(m_pivot, s.own);
    const vekVec3 moved = Between(s.own, s.edited);
    s.reachExcess = (m_mode == kModeRotate ? moved.y : Length(moved)) - s.reach;
    s.heldTolerance = kHeldTolerance * std::max(s.clearance, 1.0f);
    s.tolerance = s.heldTolerance + kRounding * (Length(s.own) + s.reach);
    s.held = Distance(s.edited, s.shown) > s.heldTolerance;
    s.feet = -std::numeric_limits<float>::infinity();
    if (!members.empty()) {
        s.feet = std::numeric_limits<float>::infinity();
        for (const vekVec3& feet : members)
            s.feet = std::min(s.feet, feet.y);
    }
    s.feetExcess = s.feet - s.shown.y;
    s.memberInSight = BandMemberInSight(camera, members);
    return s;
}

unsigned ControlPanel::Broken(const LimitState& before, const LimitState& after, const vekVec3& from,
                              const std::vector<LimitPlane>& holds) const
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
            // Not held back, and come there without crossing a surface, keeping the clearance and
            // a hair (or, nearer, no nearer), so that rounding does not bring the guard in.
            const float kept = after.clearance + kPlaneHair * tolerance;
            const bool crossed =
                after.held || Distance(guard->HoldEye(from, after.shown, kept), after.shown) > after.heldTolerance;
            if (crossed)
                broken |= kLimitStageSide;
        } else {
            // No further past the surfaces that held it or that are near where it is shown now.
            std::vector<LimitPlane> near = holds;
            SurfacePlanes(after, kTouchTolerances * tolerance, &near);
            for (const LimitPlane& plane : near) {
                const float pastBefore = plane.offset - vekVec3Dot(&plane.normal, &before.edited);
                const float pastAfter = plane.offset - vekVec3Dot(&plane.normal, &after.edited);
                if (further(pastBefore, pastAfter))
                    broken |= kLimitStageSide;
            }
        }
    }
    if (further(before.feetExcess, after.feetExcess))
        broken |= kLimitFeet;
    if (before.memberInSight && !after.memberInSight)
        broken |= kLimitBandInSight;
    return broken;
}

void ControlPanel::SurfacePlanes(const LimitState& at, float margin, std::vector<LimitPlane>* planes) const
{
    const vekEyeGuard* guard = vekCamera::s_eyeGuard;
    if (!guard)
        return;
    // Held, the surfaces between the edited eye and the shown one count too, each on the shown
    // eye's side (the stage's).
    std::vector<vekSurfacePoint> near;
    const float hold = at.held ? Distance(at.edited, at.shown) : 0.0f;
    guard->SurfacesNear(at.held ? at.edited : at.shown, at.clearance + margin + hold, &near);
    for (const vekSurfacePoint& s : near) {
        const vekVec3 away = Between(s.point, at.shown);
        const float distance = Length(away);
        if (!(distance > 0.0f))
            continue;
        // The face's own plane where the eye is in front of it as far as it is from the face (a
        // flat floor of many triangles is one plane), and for a held eye; else the plane across
        // the way to the point nearest the eye (an edge or a corner that stands out).
        vekVec3 normal = s.normal;
        float height = vekVec3Dot(&normal, &away);
        if (height < 0.0f) {
            normal = Scaled(normal, -1.0f);
            height = -height;
        }
        const float kept = std::min(at.clearance, distance);
        if (!at.held && !(height >= kept - margin)) {
            normal = Scaled(away, 1.0f / distance);
            height = distance;
        }
        const float offset = vekVec3Dot(&normal, &s.point) + std::min(at.clearance, height) + kPlaneHair * at.tolerance;
        AddPlane({normal, offset}, margin, planes);
    }
}

void ControlPanel::AddPlane(const LimitPlane& plane, float margin, std::vector<LimitPlane>* planes)
{
    for (LimitPlane& known : *planes)
        if (vekVec3Dot(&known.normal, &plane.normal) > 1.0f - kSameNormal &&
            std::fabs(known.offset - plane.offset) <= margin) {
            known.offset = std::max(known.offset, plane.offset);
            return;
        }
    if (planes->size() < kMaxPlanes)
        planes->push_back(plane);
}

vekVec3 ControlPanel::NearestWithin(const vekVec3& point, const vekVec3& centre, float radius,
                                    const std::vector<LimitPlane>& planes, const vekVec3& fallback, float tolerance)
{
    const Dv x = ToDouble(point), o = ToDouble(centre);
    const double r = radius, slack = tolerance;
    const size_t count = planes.size();
    std::vector<Dv> n(count);
    std::vector<double> b(count);
    for (size_t i = 0; i < count; i++) {
        n[i] = ToDouble(planes[i].normal);
        n[i] = n[i] * (1.0 / Norm(n[i]));
        b[i] = planes[i].offset;
    }
    auto inside = [&](const Dv& p) {
        if (Norm(p - o) > r + slack)
            return false;
        for (size_t i = 0; i < count; i++)
            if (Dot(n[i], p) < b[i] - slack)
                return false;
        return true;
    };
    Dv best = ToDouble(fallback);
    double bestDistance = Dot(best - x, best - x);
    auto consider = [&](const Dv& p) {
        const double distance = Dot(p - x, p - x);
        if (distance < bestDistance && inside(p)) {
            best = p;
            bestDistance = distance;
        }
    };
    // Where a line p + t u meets the sphere.
    auto onSphere = [&](const Dv& p, const Dv& u) {
        const Dv foot = p + u * Dot(u, o - p);
        const double h = r * r - Dot(foot - o, foot - o);
        if (h >= 0.0) {
            consider(foot + u * std::sqrt(h));
            consider(foot - u * std::sqrt(h));
        }
    };
    consider(x);
    if (Norm(x - o) > 0.0)
        consider(o + (x - o) * (r / Norm(x - o)));
    for (size_t i = 0; i < count; i++) {
        const Dv onPlane = x - n[i] * (Dot(n[i], x) - b[i]);
        consider(onPlane);
        // The circle the plane cuts from the sphere.
        const double rise = Dot(n[i], o) - b[i];
        const Dv middle = o - n[i] * rise;
        const Dv out = onPlane - middle;
        if (r * r >= rise * rise && Norm(out) > 0.0)
            consider(middle + out * (std::sqrt(r * r - rise * rise) / Norm(out)));
        for (size_t j = i + 1; j < count; j++) {
            // The line where the two planes meet.
            const double c = Dot(n[i], n[j]);
            const double det = 1.0 - c * c;
            if (det < kParallel)
                continue;
            const Dv p = n[i] * ((b[i] - c * b[j]) / det) + n[j] * ((b[j] - c * b[i]) / det);
            Dv u = Cross(n[i], n[j]);
            u = u * (1.0 / Norm(u));
            consider(p + u * Dot(u, x - p));
            onSphere(p, u);
            for (size_t k = j + 1; k < count; k++) {
                // The point where the three meet.
                const Dv jk = Cross(n[j], n[k]), ki = Cross(n[k], n[i]), ij = Cross(n[i], n[j]);
                const double volume = Dot(n[i], jk);
                if (std::fabs(volume) < kParallel)
                    continue;
                consider((jk * b[i] + ki * b[j] + ij * b[k]) * (1.0 / volume));
            }
        }
    }
    return ToFloat(best);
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
