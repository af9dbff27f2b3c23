// A placed model: one loaded scene file under a world transform, with its placement record
// and an optional drop shadow. Stage models and stage sets derive from it.
#pragma once

#include <cstdint>

#include "vekdrawset.h"
#include "vekmath.h"
#include "vekpath.h"

class vekEntity;
class vekFile;
class vekFrame;
struct vekLightDesc;

// What a placed model needs of its drop shadow; the drop-shadow class derives from it and
// installs its factory. Without a factory no model gets a shadow.
class vekEntityShadow
{
public:
    virtual ~vekEntityShadow() = default;
    // Shadow size 0 and null points take their values from the model's file box.
    virtual bool Init(vekEntity* entity, int32_t textureSize, float shadowSize, const vekVec3* centre,
                      const vekVec3* groundPoint) = 0;
    // Draws the shadow for the light (null: none), raised by lift above the ground.
    virtual bool Render(const vekLightDesc* light, float lift) = 0;
    virtual void Clear() = 0;

    static vekEntityShadow* (*s_create)();
};

class vekEntity
{
public:
    vekEntity();
    virtual ~vekEntity();
    vekEntity(const vekEntity&) = delete;
    vekEntity& operator=(const vekEntity&) = delete;

    // Unloads, then takes the file the loader gives for the path; false when none.
    virtual bool Load(const char* path, uint32_t loaderFlags);
    // Gives the file back, removes the drop shadow and empties the placement record's list.
    virtual void Unload();
    virtual bool Prepare() { return true; }
    // Called at the start of Unload.
    virtual void BeforeUnload() {}
    // Moves the world matrix by the attachment frame's accumulated root motion.
    virtual void UpdateAttachment();
    // The frame update of the file's tree under the world matrix; false when it fails.
    virtual bool Update();

    // Releases the current file and takes over the caller's reference on the new one (null:
    // none).
    void SetFile(vekFile* file);
    vekFile* GetFile() const { return m_file; }
    bool CreateDropShadow(int32_t textureSize, float shadowSize, const vekVec3* centre, const vekVec3* groundPoint);
    void RemoveDropShadow();

    vekFrame* GetRootFrame() const;
    vekFrame* FindFrame(const char* name) const;
    bool PlayAnimClip(int32_t i, float blendDuration, vekFrame* frame);
    bool PlayAnimClipWithFlags(int32_t i, uint32_t flags, float blendDuration, vekFrame* frame);
    void ResetPose();
    void RewindAnimation();
    void PauseAnimation();
    void ResumeAnimation();
    // The point times the world matrix (with translation).
    void TransformPoint(const vekVec3* in, vekVec3* out) const;
    void TransformPointInPlace(vekVec3* point) const;

    const vekMatrix& World() const { return m_transform.second; }

    vekMatrixPair m_transform;               // second: the world matrix, parent of the file's root
    vekFile* m_file = nullptr;               // one reference held
    vekEntityShadow* m_dropShadow = nullptr; // owned
    vekEntityDynamics m_dynamics;
    vekFrame* m_attachment = nullptr;
    vekMatrix m_attachmentMatrix;
    uint8_t m_ready = 0;
    vekDrawRecord m_placement;

private:
    // What Load and SetFile do once the entity holds a file.
    void TakeFile();
    void ForgetAttachment();
};

// Lift of drop shadows above the ground.
extern float g_dropShadowStep;

// destination = transpose of source; the two may be the same matrix.
vekMatrix* vekMatrixTransposeFrom(vekMatrix* destination, const vekMatrix* source);
// The vector rotated back by the matrix's rotation (the transpose of its upper 3 x 3 part).
vekVec3* vekVec3InverseRotate(const vekMatrix* matrix, vekVec3* vector);
