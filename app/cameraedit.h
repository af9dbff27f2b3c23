// A camera edit: the snapshot of one stage-set camera (its parameter block and its eye frame's
// animation) kept to be put back, and the camera's pose read back as key poses. Written into
// the "camedit" slot file as a text block.
#pragma once

#include <cstdint>
#include <cstdio>

#include "timeline.h"
#include "vekcamera.h"
#include "vekmath.h"

class vekAnimSet;
class vekEntity;
class vekFrame;

class CameraEdit
{
public:
    static constexpr int kKeyCount = 5;
    // End time of a whole song, in timeline units.
    static constexpr float kWholeSong = kSongTimeUnits;
    // End time of a camera without an eye frame.
    static constexpr float kFixedEndTime = 100000.0f;

    CameraEdit();
    ~CameraEdit();
    CameraEdit(const CameraEdit&) = delete;
    CameraEdit& operator=(const CameraEdit&) = delete;

    // Every key and lens field back to its start value; the next snapshot replaces the old
    // one. The saved block, the saved animation and the owner stay.
    void Reset();
    // Reset, and the snapshot dropped: the frames it names go with the set's location.
    void DropSnapshot();
    // Takes the snapshot (once until the next Reset) and reads the camera's key poses.
    void InitFromCamera(vekCamera* camera);
    // Puts the snapshot back unless keep is set.
    void ApplyToCamera(vekCamera* camera, bool keep);
    void ApplyKeysToCamera(vekCamera* camera);
    // Gives the camera its target frame (eye frame name + ".Target" under the owner's root).
    void BindTarget(vekCamera* camera);

    // Cuts the frame's animation to one key of each kind and reads up to n key poses from it.
    static void ReadFrameAnimation(vekFrame* frame, int n, vekMatrix* poses, uint8_t* used, float* times,
                                   float* endTime, uint8_t* pingPong);

    // The text block of the slot file; false when a write fails.
    bool Write(std::FILE* file) const;
    static bool WriteMatrix(const vekMatrix& matrix, std::FILE* file);

    vekMatrix m_keyPoses[kKeyCount];
    vekMatrix m_targetPose;
    vekVec3 m_vectorA; // written second to last
    vekVec3 m_vectorB; // written after the target pose
    uint8_t m_keyUsed[kKeyCount] = {};
    float m_keyTimes[kKeyCount] = {};
    int m_keyCount = 1;
    float m_endTime = kWholeSong;
    float m_lens = 0.5235988f;
    float m_fieldOfView = 0.5235988f;
    uint8_t m_pingPong = 0;
    int m_frameState = -1; // 0 after a snapshot of a camera without an eye frame
    uint8_t m_usesTargetFrame = 1;
    uint8_t m_spareByte = 0;
    int m_spareInt = 0;
    uint8_t m_useFrameOrientation = 0;
    vekCameraParams m_savedParams;
    vekAnimSet* m_savedAnimation = nullptr; // owned copy
    uint8_t m_saved = 0;
    uint8_t m_edited = 0;
    vekEntity* m_owner = nullptr; // the stage set; not owned
};
