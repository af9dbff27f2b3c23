// On-screen camera controls of a screen: move, orbit and zoom the camera shown in the screen's
// selected viewport. Placed in the magenta rectangles of the screen's layout.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "vekbutton.h"
#include "vekmath.h"

class ivekScene2;
class vekCamera;
struct vekViewport;

class ControlPanel
{
public:
    enum Mode : int { kModeNone = 0, kModeMove = 1, kModeRotate = 2, kModeZoom = 3 };
    // The mode buttons, then the arrows.
    enum ButtonIndex : int {
        kPosition = 0,
        kRotation = 1,
        kScale = 2,
        kReset = 3,
        kModeButtonCount = 4,
        kUp = 0,
        kLeft = 1,
        kRight = 2,
        kDown = 3,
        kArrowCount = 4,
    };

    ControlPanel();
    virtual ~ControlPanel() = default;
    ControlPanel(const ControlPanel&) = delete;
    ControlPanel& operator=(const ControlPanel&) = delete;

    // Places the enabled mode buttons and the four arrows in the rectangles of the colour key.
    bool Create(ivekScene2* scene, const vekColour& key);
    // Draws the enabled mode buttons and the shown arrows.
    bool Update();
    void Release();
    // The mode with only its button selected and the arrows it uses shown: left and right for
    // moving and turning, up and down for every mode but none.
    void SelectMode(Mode mode);
    void SelectZoomMode();
    void ClearMode();
    // The per-frame entry: camera input.
    void Tick();
    void HandleInput();
    // Turns the selected camera's view by angle about the vertical through the pivot and by
    // extra (in view space) about the pivot, through the camera's pre-view transform. A result
    // that is no usable view leaves the camera as it was.
    void OrbitCamera(float angle, const vekMatrix* extra);

    // The camera bound to the selected viewport, null without one.
    vekCamera* SelectedCamera() const;
    // World positions of the band members on stage (the actors' root frames, at their feet).
    virtual std::vector<vekVec3> BandMemberPositions() const;
    // Whether the eye sees the point: no scenery of the current stage set stands between them.
    virtual bool InSight(const vekVec3& eye, const vekVec3& point) const;

    // A drag across the whole viewport turns the camera half a turn.
    static constexpr float kTurnPerViewport = 3.14159265f;
    // The view stops 10 degrees short of straight up or down.
    static constexpr float kPitchLimit = 1.3962634f;
    // Move drags keep the eye within this share of its own distance to the pivot from its own
    // place, and turns keep it from rising higher above it: the picture is reframed, the camera
    // does not wander into the set's walls or out through its roof.
    static constexpr float kReach = 0.25f;
    // A drag over the viewport's height changes the zoom by this much, within the range. The
    // zoom brings the eye towards the target or takes it back (to 1 / zoom of its distance): the
    // range keeps that within the same reach, so the eye does not pass into a wall or a member.
    static constexpr float kZoomPerViewport = 1.0f;
    static constexpr float kMinZoom = 1.0f / (1.0f + kReach);
    static constexpr float kMaxZoom = 1.0f / (1.0f - kReach);
    // A band member is in sight when its feet, its chest or its head, this high above its feet,
    // shows in the viewport and the eye sees it.
    static constexpr float kFeetHeight = 0.0f;
    static constexpr float kChestHeight = 125.0f;
    static constexpr float kHeadHeight = 160.0f;
    // An eye held back by less than this share of its clearance counts as not held back.
    static constexpr float kHeldTolerance = 1e-3f;
    // A held arrow repeats its step after the delay, then once each interval (seconds).
    static constexpr float kRepeatDelay = 0.5f;
    static constexpr float kRepeatInterval = 0.125f;

    ivekScene2* m_scene = nullptr;
    int m_selectedViewport = 0;
    int m_mode = kModeNone;
    vekVec3 m_pivot;
    vekButton m_modeButtons[kModeButtonCount];
    vekButton m_arrows[kArrowCount];
    uint8_t m_enabled[kModeButtonCount] = {};
    uint8_t m_leftRightShown = 0;
    uint8_t m_upDownShown = 0;
    float m_zoomStep = 0.0003f;
    float m_moveStep = 0.1f;
    float m_rotateStep = 0.15707964f;
    // The arrow held down, for how long, and whether its hold has stepped already.
    int m_heldArrow = -1;
    float m_heldTime = 0.0f;
    bool m_heldRepeated = false;

private:
    // The arrow to act on this frame and how many steps: a click steps once unless its hold
    // already repeated.
    int ArrowSteps(int* arrow);
    bool ArrowShown(int arrow) const;
    // A step of an arrow or a drag, kept within the limits (ChangeWithinLimits).
    void StepCamera(vekCamera* camera, int arrow);
    void DragCamera(vekCamera* camera, int dx, int dy);
    void TurnCamera(vekCamera* camera, float yaw, float pitch);
    void ZoomCamera(vekCamera* camera, float change);
    // Makes change (given the share of it to make, 1 the whole) and keeps it when the view keeps
    // its limits: moving keeps the eye within reach of its own place, turning keeps it from
    // rising higher, the eye keeps to the stage's side of its scenery (OnStageSide), and a view
    // that had a band member in sight keeps one (a view without one
    // moves freely until one comes into sight). Otherwise the largest halving of the change, down
    // to a sixteenth, that keeps them is made, so that the camera comes up to a wall or a limit
    // and stops there; when none does, the camera stays as it was. The camera is updated for the
    // viewport.
    void ChangeWithinLimits(vekCamera* camera, const std::function<void(float share)>& change);
    // Whether the eye keeps to the stage's side of its scenery (vekCamera::s_eyeGuard) after a
    // change: the eye is not held back and came there without crossing a surface, or, when it
    // was held back before, it is held back less (the camera is updated).
    bool OnStageSide(vekCamera* camera, const vekVec3& eyeBefore, float heldBefore) const;
    // Whether the feet, chest or head of a band member seen from above its feet shows strictly
    // inside the selected viewport and in sight of the eye (the camera is updated for the
    // viewport).
    bool BandMemberInSight(vekCamera* camera) const;
    // Whether the eye stays within the reach of its own place, or only rises no higher than the
    // reach above it (the camera is updated).
    bool WithinReach(vekCamera* camera, bool riseOnly) const;
    const vekViewport& SelectedViewport() const;
};
