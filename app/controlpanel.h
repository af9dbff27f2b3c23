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
    // An eye held back by less than this share of its clearance counts as not held back, and a
    // limit broken by less than it (or by rounding) counts as kept.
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
    // The limits a change of the camera keeps, as bits.
    enum Limit : unsigned {
        kLimitReach = 1u,      // the edited eye keeps within reach of its own place
        kLimitStageSide = 2u,  // the eye keeps to the stage's side of its scenery
        kLimitFeet = 4u,       // the eye keeps above the lowest band member's feet
        kLimitBandInSight = 8u // a view with a band member in sight keeps one
    };
    // What the limits say of the camera as it stands.
    struct LimitState
    {
        vekVec3 edited;           // the eye the edits give
        vekVec3 shown;            // the eye shown: the edited one, or where the guard holds it
        vekVec3 own;              // the eye of the camera's own view
        float clearance = 0.0f;   // how far the eye keeps from surfaces
        float reach = 0.0f;       // how far the edited eye may move from the own eye
        float reachExcess = 0.0f; // how far the edited eye is past its reach (negative: within)
        bool held = false;        // the guard holds the eye short of the edited one
        float feet = 0.0f;        // the height of the lowest member's feet (none: -infinity)
        float feetExcess = 0.0f;  // how far the eye is below it
        bool memberInSight = false;
        float tolerance = 0.0f;     // a limit broken by less than this counts as kept
        float heldTolerance = 0.0f; // an eye held back by less than this counts as not held
    };
    // A limit of the edited eye as a half-space: normal . eye >= offset (normal of unit length).
    struct LimitPlane
    {
        vekVec3 normal;
        float offset = 0.0f;
    };
    // The state of the camera with the band's members there, updated for the viewport.
    LimitState Measure(vekCamera* camera, const std::vector<vekVec3>& members) const;
    // The limits that the state after breaks when the state before is where the change started
    // and from is the shown eye it went from (all kept: 0). A limit the camera was already past
    // is broken only when the change takes it further past; for an eye the guard holds, how far
    // past a surface is measured against the planes of the surfaces near the shown eye, before
    // and after alike (holds: those near it before).
    unsigned Broken(const LimitState& before, const LimitState& after, const vekVec3& from,
                    const std::vector<LimitPlane>& holds) const;
    // The planes of the surfaces within margin of the clearance round the shown eye of the state
    // (the clearance from each, or for an eye nearer than that, its distance), for the edited
    // eye. Added to planes unless one there is the same.
    void SurfacePlanes(const LimitState& at, float margin, std::vector<LimitPlane>* planes) const;
    // Adds the plane unless one of planes is the same within margin (that one then keeps the
    // stricter offset).
    static void AddPlane(const LimitPlane& plane, float margin, std::vector<LimitPlane>* planes);
    // The point nearest to point within the ball (centre, radius) and the planes' half-spaces, to
    // within tolerance; inside, the nearest point of each of their boundaries and of the meeting
    // of two or three is tried. fallback, inside them all, when none is.
    static vekVec3 NearestWithin(const vekVec3& point, const vekVec3& centre, float radius,
                                 const std::vector<LimitPlane>& planes, const vekVec3& fallback, float tolerance);
    // How the edited eye moves when the view shifts by (right, up) in its own axes.
    vekVec3 EyeMoveOfShift(vekCamera* camera, float right, float up) const;
    // Moves the camera's edited eye to eye by moving its view (the camera is updated).
    void PlaceEditedEye(vekCamera* camera, const vekVec3& eye);

    // The arrow to act on this frame and how many steps: a click steps once unless its hold
    // already repeated.
    int ArrowSteps(int* arrow);
    bool ArrowShown(int arrow) const;
    // A step of an arrow or a drag, kept within the limits (MoveWithinLimits, ChangeWithinLimits).
    void StepCamera(vekCamera* camera, int arrow);
    void DragCamera(vekCamera* camera, int dx, int dy);
    void TurnCamera(vekCamera* camera, float yaw, float pitch);
    void ZoomCamera(vekCamera* camera, float change);
    // Makes change (given the share of it to make, 1 the whole) and keeps it when the view keeps
    // its limits: turning keeps the edited eye from rising higher than its reach above its own
    // place, the eye keeps to the stage's side of its scenery and above the band's feet, and a
    // view that had a band member in sight keeps one (a view without one moves freely until one
    // comes into sight). A camera already past a limit (the song moved its own place on) may make
    // any change that takes it no further past. Otherwise the largest halving of the change, down
    // to a sixteenth, that keeps them is made; when none does, the camera stays as it was. The
    // camera is updated for the viewport.
    void ChangeWithinLimits(vekCamera* camera, const std::function<void(float share)>& change);
    // Moves the edited eye by wanted, as one collide-and-slide within the limits of
    // ChangeWithinLimits and the reach (the edited eye keeps within reach of its own place). Each
    // stretch heads for the point nearest the rest of the move that keeps the limits the eye is
    // on (the reach's sphere, the planes of the surfaces it touches, the feet's height): along a
    // limit, along the crease of two, nowhere at three. It goes as far as the limits let it and
    // stops where it meets another, which the next stretch then keeps as well. The move never
    // heads against wanted, so a held arrow moves the camera on steadily or brings it to rest.
    void MoveWithinLimits(vekCamera* camera, const vekVec3& wanted);
    // Whether the feet, chest or head of one of the members (where their feet stand), seen from
    // above its feet, shows strictly inside the selected viewport and in sight of the eye (the
    // camera as last updated for the viewport).
    bool BandMemberInSight(vekCamera* camera, const std::vector<vekVec3>& members) const;
    const vekViewport& SelectedViewport() const;
};
