/*
 * A placed model that holds at most one loaded file (released through the loader hooks), a
 * placement record and an optional drop shadow. Update derives the placement orientation from the
 * world matrix, updates the file's frame tree and marked frames, then renders the shadow.
 * Animation requests go to the file or its root frame and fail or do nothing without a file.
 * Destruction unloads and makes cameras forget the model, and a static installer gives cameras the
 * model world matrix.
 */
#include "vekentity.h"

#include "vekcamera.h"
#include "vekfile.h"
#include "vekframe.h"

float g_dropShadowStep = 0.04f;
vekEntityShadow* (*vekEntityShadow::s_create)() = nullptr;

namespace {

// Cameras placed in a model's space read its world matrix.
struct ModelMatrixInstaller
{
    ModelMatrixInstaller()
    {
        // A null model reads as the identity matrix.
        vekCamera::s_modelMatrix = [](const vekEntity* model) -> const vekMatrix* {
            return model ? &model->World() : &g_vekIdentityMatrix;
        };
    }
};
// Constructed at static initialisation, so the hook is in place before main runs.
const ModelMatrixInstaller s_installer;

} // namespace

vekMatrix* vekMatrixTransposeFrom(vekMatrix* destination, const vekMatrix* source)
{
    // The source is copied to scratch first, so destination may equal source, as in the in-place
    // call below.
    g_vekMatrixScratch = *source;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            destination->m[4 * r + c] = g_vekMatrixScratch.m[4 * c + r];
    return destination;
}

vekVec3* vekVec3InverseRotate(const vekMatrix* matrix, vekVec3* vector)
{
    vekMatrix m = *matrix;
    // Translation is zeroed so only the 3x3 part turns the vector; when that part is a pure
    // rotation, its transpose is its inverse.
    m.m[12] = m.m[13] = m.m[14] = 0.0f;
    vekMatrixTransposeFrom(&m, &m);
    return vekProjectPoint(&m, vector, vector);
}

// ---- Life -----------------------------------------------------------------------------------

vekEntity::vekEntity() { m_dynamics.Init(); }

vekEntity::~vekEntity()
{
    vekEntity::Unload();
    // Cameras placed in this model's space let go of the pointer before the object goes.
    vekCamera::ForgetModel(this);
}

void vekEntity::ForgetAttachment()
{
    // Frames keep no root-motion blocks: clearing it is dropping the flag.
    if (m_attachment)
        m_attachment->m_rootMotion = 0;
    m_attachment = nullptr;
}

void vekEntity::TakeFile()
{
    // SetOwner also empties the placement list.
    m_placement.SetOwner(this);
    ForgetAttachment();
    m_ready = 1;
}

bool vekEntity::Load(const char* path, uint32_t loaderFlags)
{
    // Unloading first means a failed load leaves the entity without a file.
    Unload();
    vekFile* file = vekFile::s_loaderHooks.load ? vekFile::s_loaderHooks.load(path, loaderFlags) : nullptr;
    if (!file)
        return false;
    m_file = file;
    TakeFile();
    return true;
}

void vekEntity::Unload()
{
    BeforeUnload();
    ForgetAttachment();
    SetFile(nullptr);
    RemoveDropShadow();
    m_placement.ClearList();
}

void vekEntity::SetFile(vekFile* file)
{
    if (vekFile* old = m_file) {
        m_file = nullptr;
        // Release(true) drops one reference; only when none remain is the forget hook told of the
        // file.
        if (old->Release(true) == 0 && vekFile::s_loaderHooks.forget)
            vekFile::s_loaderHooks.forget(old);
    }
    m_file = file;
    // A null file leaves the entity empty without marking it ready.
    if (file)
        TakeFile();
}

bool vekEntity::CreateDropShadow(int32_t textureSize, float shadowSize, const vekVec3* centre,
                                 const vekVec3* groundPoint)
{
    // Any old shadow is removed first; without a factory the call fails with no shadow.
    RemoveDropShadow();
    m_dropShadow = vekEntityShadow::s_create ? vekEntityShadow::s_create() : nullptr;
    if (!m_dropShadow)
        return false;
    return m_dropShadow->Init(this, textureSize, shadowSize, centre, groundPoint);
}

void vekEntity::RemoveDropShadow()
{
    if (!m_dropShadow)
        return;
    m_dropShadow->Clear();
    delete m_dropShadow;
    m_dropShadow = nullptr;
}

// ---- Per frame ------------------------------------------------------------------------------

void vekEntity::UpdateAttachment()
{
    // Root motion is applied only to a ready, loaded model whose attachment frame has the flag
    // set.
    if (!m_file || !m_ready || !m_attachment || !m_attachment->m_rootMotion)
        return;
    // Frames accumulate no root motion: the motion read is zero.
    const vekVec3 motion;
    vekVec3 p;
    // The zero motion goes through the attachment matrix and then the world matrix, and the result
    // becomes the world translation.
    vekProjectPoint(&m_attachmentMatrix, &motion, &p);
    vekVec3TransformCoord(&p, &p, &m_transform.second);
    m_transform.second.m[12] = p.x;
    m_transform.second.m[13] = p.y;
    m_transform.second.m[14] = p.z;
}

bool vekEntity::Update()
{
    if (!m_file)
        return true;
    const vekMatrix& world = m_transform.second;
    if (m_placement.KeepsOwnRotation()) {
        // Keep-own-rotation copies the world matrix and drops its translation.
        m_placement.m_orientation = world;
        m_placement.m_orientation.m[12] = m_placement.m_orientation.m[13] = m_placement.m_orientation.m[14] = 0.0f;
    } else {
        const vekVec3& up = m_placement.m_normal;
        // The side vector is the world z axis turned flat on the ground. For an identity world,
        // side is (1,0,0) and crossing it with up (0,1,0) gives direction (0,0,1).
        const vekVec3 side(world.m[10], 0.0f, -world.m[8]);
        vekVec3 direction;
        vekVec3Cross(&direction, &side, &up);
        vekVec3Normalize(&direction);
        vekMatrixFromBasis(&m_placement.m_orientation, &direction, &up);
    }
    if (vekFrame* root = m_file->GetRoot()) {
        // A failed root update stops before the marked frames and the shadow are updated.
        if (!root->Update(&world))
            return false;
    }
    m_file->UpdateMarkedFrames();
    if (m_dropShadow)
        m_dropShadow->Render(nullptr, g_dropShadowStep);
    return true;
}

// ---- Forwarded requests ---------------------------------------------------------------------

vekFrame* vekEntity::GetRootFrame() const { return m_file ? m_file->GetRoot() : nullptr; }

vekFrame* vekEntity::FindFrame(const char* name) const { return m_file ? m_file->FindFrame(name) : nullptr; }

bool vekEntity::PlayAnimClip(int32_t i, float blendDuration, vekFrame* frame)
{
    // False without a file.
    return m_file && m_file->PlayAnimClip(i, blendDuration, frame);
}

bool vekEntity::PlayAnimClipWithFlags(int32_t i, uint32_t flags, float blendDuration, vekFrame* frame)
{
    return m_file && m_file->PlayAnimClipWithFlags(i, flags, blendDuration, frame);
}

void vekEntity::ResetPose()
{
    if (m_file)
        m_file->PoseAtStart();
}

void vekEntity::RewindAnimation()
{
    if (vekFrame* root = GetRootFrame()) {
        // Sets time to the clip start and flags a restart for the frame's next update.
        root->m_time = root->m_clip.start;
        root->m_restartRequest = 1;
    }
}

void vekEntity::PauseAnimation()
{
    if (vekFrame* root = GetRootFrame())
        root->m_clip.flags |= VEK_PLAY_PAUSED;
}

void vekEntity::ResumeAnimation()
{
    if (vekFrame* root = GetRootFrame())
        root->m_clip.flags &= ~VEK_PLAY_PAUSED;
}

void vekEntity::TransformPoint(const vekVec3* in, vekVec3* out) const
{
    vekVec3TransformCoord(out, in, &m_transform.second);
}

void vekEntity::TransformPointInPlace(vekVec3* point) const
{
    vekVec3TransformCoord(point, point, &m_transform.second);
}
