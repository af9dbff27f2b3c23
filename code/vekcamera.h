// Cameras: lens and placement parameters turned into eye, target and up and
// the view, projection, screen and view-projection matrices.
#pragma once

#include <cstdint>
#include <vector>

#include "vekmath.h"

class vekFrame;
class vekEntity;

// A point of a surface near a place, and the surface's normal (unit length, either side).
struct vekSurfacePoint
{
    vekVec3 point;
    vekVec3 normal;
};

// Keeps an edited camera's eye on the scene's side of its surfaces. Given the eye the camera's
// own placement gives (which the scene was made for) and the eye its edits give, returns the eye
// to show: the edited one, or one on the way there that keeps the clearance.
class vekEyeGuard
{
public:
    virtual ~vekEyeGuard() = default;
    virtual vekVec3 HoldEye(const vekVec3& own, const vekVec3& edited, float clearance) const = 0;
    // The nearest point of each surface nearer to point than limit, with its normal.
    virtual void SurfacesNear(const vekVec3& point, float limit, std::vector<vekSurfacePoint>* near) const = 0;
};

// Animated float: values at ascending key times.
class vekFloatTrack
{
public:
    virtual ~vekFloatTrack() = default;

    // Linear value at time; false without keys.
    virtual bool Evaluate(float time, float* value);
    // The key at or before time (the first key before the first time, the
    // last after the last) and the fraction towards the next key.
    bool Find(float time, const float** value, float* fraction);
    void Clear();
    void AddKey(float time, float value);
    int32_t Count() const { return static_cast<int32_t>(m_times.size()); }

    std::vector<float> m_times;
    int32_t m_cursor = 0;
    std::vector<float> m_values;
};

// Camera modes.
enum : int32_t {
    VEK_CAMERA_ATTACHED = 0, // rig attached to a frame or placed model
    VEK_CAMERA_ORBIT_TARGET = 1,
    VEK_CAMERA_FIXED = 2,
    VEK_CAMERA_FRAMES = 3,
};

struct vekCameraParams
{
    vekCameraParams() { Reset(); }

    // Every member but near, far, lens value and field of view.
    void Reset();
    void Assign(const vekCameraParams& other) { *this = other; }
    void ClearTracks();

    vekVec3 eye;
    vekVec3 target;
    vekFrame* eyeFrame = nullptr;    // not owned
    vekFrame* targetFrame = nullptr; // not owned
    vekVec3 eyeOffset;
    vekVec3 targetOffset;
    uint8_t offsetsInFrameSpace = 1;
    uint8_t useFrameOrientation = 0;
    float zoom = 1.0f;
    float yaw = 0.0f;
    float roll = 0.0f;
    float pitch = 0.0f;
    uint8_t perspective = 1;
    uint8_t spare = 0;
    int32_t word = 0;
    float nearPlane = 1.0f;
    float farPlane = 100000.0f;
    float lens = 0.5235988f;        // animated by the first track
    float fieldOfView = 0.5235988f; // vertical; animated by the second track
    vekFloatTrack lensTrack;
    vekFloatTrack fieldOfViewTrack;
    int32_t mode = VEK_CAMERA_FIXED;
    vekEntity* placedModel = nullptr; // not owned
};

class vekCamera
{
public:
    static constexpr int kRingSize = 50;

    vekCamera();
    ~vekCamera();
    vekCamera(const vekCamera&) = delete;
    vekCamera& operator=(const vekCamera&) = delete;

    // Takes the parameters (when given), becomes the engine's current camera and updates for viewport 0.
    bool Activate(const vekCameraParams* params);
    // Vectors and matrices for the viewport of that index.
    void Update(int32_t viewportIndex);
    void Reset();
    vekMatrixPair* GetPreViewTransform(bool create);
    vekMatrixPair* GetPostViewTransform(bool create);
    void ReleaseViewTransforms();

    // Every camera bound to the frame, or placed in the model's space, lets go of it and shows
    // its fixed view (a camera on frames: the eye and target they gave it last). Called as the
    // frame or the model goes.
    static void ForgetFrame(const vekFrame* frame);
    static void ForgetModel(const vekEntity* model);

    // Time at which cameras evaluate their lens tracks; the application sets it.
    static float s_animationTime;
    // World matrix of a placed model; installed by the placed-model code.
    using ModelMatrix = const vekMatrix* (*)(const vekEntity* model);
    static ModelMatrix s_modelMatrix;
    // Holds edited eyes on the stage's side; none: edits are shown as they are. Not owned.
    static const vekEyeGuard* s_eyeGuard;
    // The clearance an eye keeps from surfaces, as a multiple of the distance from the eye to the
    // near plane's corners: nothing in front of the near plane is cut away.
    static constexpr float kClearanceMargin = 1.25f;

    int32_t m_ringIndex = 0;
    int32_t m_ringCount = 0;
    int32_t m_window = 10;
    vekVec3 m_eyeRing[kRingSize];
    vekVec3 m_targetRing[kRingSize];
    vekVec3 m_upRing[kRingSize];
    vekVec3 m_eye; // the eye shown
    // The eye the edits (pre- and post-view transforms, zoom) give, before the guard held it.
    vekVec3 m_editedEye;
    // How far the eye keeps from the scene's surfaces, for the last viewport updated.
    float m_clearance = 0.0f;
    vekVec3 m_target;
    vekVec3 m_up;
    vekMatrix m_view;
    vekMatrix m_composedView;
    vekMatrix m_projection;
    vekMatrix m_screen;
    vekMatrix m_viewProjection;
    vekMatrixPair* m_preView = nullptr;  // owned
    vekMatrixPair* m_postView = nullptr; // owned
    vekCameraParams m_params;

private:
    void PlaceRing(int32_t i);
    // Lets go of frames and model: a fixed camera.
    void KeepFixedView();

    // The cameras that exist, linked for ForgetFrame and ForgetModel. Main thread only: cameras
    // are made, destroyed and told of forgotten frames and models there, and the list has no lock.
    vekCamera* m_prevLive = nullptr;
    vekCamera* m_nextLive = nullptr;
    static vekCamera* s_firstLive;
};

// Up vector for a view direction: (0, 0, -1) straight up or down.
vekVec3 vekCameraUpFromDirection(const vekVec3& direction);
