/*
 * Snapshots a stage-set camera so it can be put back: the first InitFromCamera after a Reset keeps
 * its parameter block and a clone of its eye frame's animation, then reads the camera's pose into
 * key poses and a target pose. ReadFrameAnimation trims the live frame's tracks to one key of each
 * kind, so the clone is the only full copy. ApplyKeysToCamera hands a fresh clone back to the eye
 * frame and reactivates the saved block. BindTarget finds or makes the target frame under the
 * owner's root, and Write dumps every field as text lines.
 */
#include "cameraedit.h"

#include <algorithm>
#include <string>

#include "vekanim.h"
#include "vekentity.h"
#include "vekframe.h"

namespace {

constexpr const char* kTargetSuffix = ".Target";

// Cuts a key list back to its first key.
template <class T>
void KeepFirstKey(vekKeyList<T>& list)
{
    // Erases keys 1 to Count()-1; a list of zero or one key is left as it is.
    if (list.Count() > 1)
        list.EraseKeys(list.At(1), list.Count() - 1);
}

// Time and value of a key; false without one.
template <class Key, class Value>
bool CopyKey(const Key* k, float* time, Value* value)
{
    if (!k)
        return false;
    *time = k->time;
    *value = k->value;
    return true;
}

// Key i of whichever list a track fills for one channel (rotation or position), linear first.
template <class Linear, class Tcb, class Value>
bool ChannelKey(const vekKeyList<Linear>& linear, const vekKeyList<Tcb>& tcb, int i, float* time, Value* value)
{
    // The linear list wins as soon as it holds any key; a null key from At(i) makes the result
    // false through CopyKey.
    return linear.Count() > 0 ? CopyKey(linear.At(i), time, value) : CopyKey(tcb.At(i), time, value);
}

// How many keys that list holds.
template <class Linear, class Tcb>
int ChannelKeyCount(const vekKeyList<Linear>& linear, const vekKeyList<Tcb>& tcb)
{
    return linear.Count() > 0 ? linear.Count() : tcb.Count();
}

} // namespace

CameraEdit::CameraEdit() { Reset(); }

CameraEdit::~CameraEdit()
{
    // The clone belongs to this edit, so it is released here.
    if (m_savedAnimation)
        m_savedAnimation->Release(true);
    m_savedAnimation = nullptr;
}

void CameraEdit::Reset()
{
    for (vekMatrix& m : m_keyPoses)
        m.Identity();
    m_targetPose.Identity();
    m_vectorA = vekVec3();
    m_vectorB = vekVec3();
    for (int i = 0; i < kKeyCount; i++) {
        // Only key 0 starts out used, matching m_keyCount of 1.
        m_keyUsed[i] = i == 0 ? 1 : 0;
        m_keyTimes[i] = 0.0f;
    }
    m_keyCount = 1;
    m_endTime = kWholeSong;
    const vekCameraParams defaults;
    m_lens = defaults.lens;
    m_fieldOfView = defaults.fieldOfView;
    m_pingPong = 0;
    m_frameState = -1;
    m_usesTargetFrame = 1;
    m_spareByte = 0;
    m_spareInt = 0;
    m_useFrameOrientation = 0;
    m_saved = 0;
}

void CameraEdit::DropSnapshot()
{
    Reset();
    m_savedParams = vekCameraParams();
    if (m_savedAnimation)
        m_savedAnimation->Release(true);
    m_savedAnimation = nullptr;
}

void CameraEdit::InitFromCamera(vekCamera* camera)
{
    if (!camera)
        return;
    vekCameraParams& params = camera->m_params;
    // The snapshot is taken once per Reset, so later calls do not overwrite the camera's state
    // from before the first read.
    if (!m_saved) {
        m_savedParams = params;
        if (m_savedAnimation)
            m_savedAnimation->Release(true);
        // A clone is kept because ReadFrameAnimation below cuts the frame's own keys.
        m_savedAnimation = params.eyeFrame && params.eyeFrame->m_set ? params.eyeFrame->m_set->Clone() : nullptr;
        m_saved = 1;
    }
    m_lens = params.lens;
    m_fieldOfView = params.fieldOfView;
    m_useFrameOrientation = params.useFrameOrientation;

    // Without an eye frame, one key pose is built from the eye looking at the target with Y up,
    // the eye position going into the translation slots 12 to 14.
    if (!params.eyeFrame) {
        // Clears keys 1 up to the smaller of m_keyCount and kKeyCount.
        for (int i = 1; i < m_keyCount && i < kKeyCount; i++)
            m_keyUsed[i] = 0;
        m_keyUsed[0] = 1;
        vekVec3 direction;
        vekVec3Subtract(&direction, &params.target, &params.eye);
        vekVec3Normalize(&direction);
        const vekVec3 up(0.0f, 1.0f, 0.0f);
        vekMatrix& pose = m_keyPoses[0];
        vekMatrixFromBasis(&pose, &direction, &up);
        pose.m[12] = params.eye.x;
        pose.m[13] = params.eye.y;
        pose.m[14] = params.eye.z;
        m_frameState = 0;
        // BindTarget below reads this flag, so it must run after this branch: here it makes the
        // camera use frame orientation.
        m_usesTargetFrame = 0;
        m_pingPong = 0;
        m_endTime = kFixedEndTime;
    } else {
        ReadFrameAnimation(params.eyeFrame, m_keyCount, m_keyPoses, m_keyUsed, m_keyTimes, &m_endTime, &m_pingPong);
    }
    BindTarget(camera);
    if (params.targetFrame) {
        uint8_t used = 0;
        float time = 0.0f;
        float end = 0.0f;
        uint8_t pingPong = 0;
        // Only the pose is wanted; the other outputs land in locals. The target frame's keys are
        // cut too.
        ReadFrameAnimation(params.targetFrame, 1, &m_targetPose, &used, &time, &end, &pingPong);
    }
}

void CameraEdit::ApplyToCamera(vekCamera* camera, bool keep)
{
    // With keep set nothing changes on the camera.
    if (!keep)
        ApplyKeysToCamera(camera);
    // Edited keys would become camera animation here; nothing marks an edit as edited.
}

void CameraEdit::ApplyKeysToCamera(vekCamera* camera)
{
    // Nothing is put back before a snapshot exists.
    if (!camera || !m_saved)
        return;
    if (m_savedAnimation && m_savedParams.eyeFrame)
        m_savedParams.eyeFrame->SetAnimationSet(m_savedAnimation->Clone());
    camera->Activate(&m_savedParams);
}

void CameraEdit::BindTarget(vekCamera* camera)
{
    if (!camera)
        return;
    vekCameraParams& params = camera->m_params;
    if (!m_usesTargetFrame) {
        m_useFrameOrientation = 1;
        params.useFrameOrientation = 1;
        return;
    }
    m_useFrameOrientation = 0;
    params.useFrameOrientation = 0;
    // With no eye frame there is no name to derive a target from.
    if (!params.eyeFrame) {
        params.targetFrame = nullptr;
        return;
    }
    // The target lives under the root of the set this edit belongs to.
    vekFrame* root = m_owner ? m_owner->GetRootFrame() : nullptr;
    // An eye frame named "Cam01" gives "Cam01.Target".
    const std::string name = std::string(params.eyeFrame->GetName()) + kTargetSuffix;
    vekFrame* target = root ? root->FindByName(name.c_str()) : nullptr;
    // A frame is made only when a root exists; without an owner or root the target becomes null.
    if (!target && root) {
        target = vekNewFrameArray(1);
        target->SetName(name.c_str());
        root->AddChild(target);
    }
    params.targetFrame = target;
}

void CameraEdit::ReadFrameAnimation(vekFrame* frame, int n, vekMatrix* poses, uint8_t* used, float* times,
                                    float* endTime, uint8_t* pingPong)
{
    if (!frame)
        return;
    // A frame with no set gets a new one holding one track, so track 0 can be read.
    if (!frame->m_set) {
        auto* set = new vekAnimSet;
        set->AddTrack(nullptr);
        frame->SetAnimationSet(set);
    }
    vekAnimTrack* track = frame->m_set->GetTrack(0);
    if (!track)
        track = frame->m_set->AddTrack(nullptr);
    if (!track)
        return;
    // The frame keeps one key of each kind; the snapshot holds the whole animation.
    KeepFirstKey(track->m_rotationKeys);
    KeepFirstKey(track->m_rotationKeysTCB);
    KeepFirstKey(track->m_positionKeys);
    KeepFirstKey(track->m_positionKeysTCB);
    track->m_rotationDirty = 1;
    track->m_positionDirty = 1;

    *pingPong = 0;
    // The count is capped at 1, so with n of 5 and one key only pose 0 is read and used[1] to
    // used[4] end 0.
    const int rotations = std::min(std::min(ChannelKeyCount(track->m_rotationKeys, track->m_rotationKeysTCB), 1), n);
    const int positions = std::min(std::min(ChannelKeyCount(track->m_positionKeys, track->m_positionKeysTCB), 1), n);
    float end = 0.0f;
    for (int i = 0; i < n; i++) {
        used[i] = 0;
        float time = 0.0f;
        vekQuaternion rotation;
        if (i < rotations && ChannelKey(track->m_rotationKeys, track->m_rotationKeysTCB, i, &time, &rotation)) {
            // Rotation fills the whole matrix first; the position then overwrites only the
            // translation, and its time replaces the rotation's.
            rotation.ToMatrix(&poses[i]);
            times[i] = time;
            used[i] = 1;
            end = std::max(end, time);
        }
        vekVec3 position;
        if (i < positions && ChannelKey(track->m_positionKeys, track->m_positionKeysTCB, i, &time, &position)) {
            poses[i].m[12] = position.x;
            poses[i].m[13] = position.y;
            poses[i].m[14] = position.z;
            times[i] = time;
            used[i] = 1;
            end = std::max(end, time);
        }
    }
    *endTime = end == 0.0f ? kWholeSong : end;
}

bool CameraEdit::WriteMatrix(const vekMatrix& matrix, std::FILE* file)
{
    for (int row = 0; row < 4; row++) {
        // Each output line is four consecutive floats of m.
        const float* r = &matrix.m[4 * row];
        if (std::fprintf(file, "%.6f %.6f %.6f %.6f\n", r[0], r[1], r[2], r[3]) < 0)
            return false;
    }
    return true;
}

bool CameraEdit::Write(std::FILE* file) const
{
    if (!file)
        return false;
    bool ok = true;
    for (const vekMatrix& pose : m_keyPoses)
        ok = WriteMatrix(pose, file) && ok;
    ok = WriteMatrix(m_targetPose, file) && ok;
    ok = std::fprintf(file, "%.6f %.6f %.6f\n", m_vectorB.x, m_vectorB.y, m_vectorB.z) >= 0 && ok;
    for (int i = 0; i < kKeyCount; i++)
        ok = std::fprintf(file, "%d %f\n", m_keyUsed[i] ? 1 : 0, m_keyTimes[i]) >= 0 && ok;
    ok = std::fprintf(file, "%d\n", m_keyCount) >= 0 && ok;
    ok = std::fprintf(file, "%.6f\n%.6f\n%.6f\n", m_endTime, m_lens, m_fieldOfView) >= 0 && ok;
    // Byte flags are written as 0 or 1.
    ok = std::fprintf(file, "%d\n%d\n%d\n%d\n%d\n", m_pingPong ? 1 : 0, m_frameState, m_usesTargetFrame ? 1 : 0,
                      m_spareByte ? 1 : 0, m_spareInt) >= 0 &&
         ok;
    ok = std::fprintf(file, "%.6f %.6f %.6f\n", m_vectorA.x, m_vectorA.y, m_vectorA.z) >= 0 && ok;
    ok = std::fprintf(file, "%d\n%d\n", m_useFrameOrientation ? 1 : 0, m_edited ? 1 : 0) >= 0 && ok;
    return ok;
}
