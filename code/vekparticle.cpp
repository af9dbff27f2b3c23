/*
 * Implements the engine's random sequence, the billboard, particle motion and the particle
 * system's emit, step and draw cycle. Step moves every live particle along a closed-form path from
 * its birth time, moves the dead ones to the free list, then emits from an accumulated credit.
 * Emit reuses a free particle before allocating one and shapes its velocity from two random
 * angles. Render rebuilds one world-space quad per live particle on each call and queues it
 * through a mesh that is created on first use. Both the billboard and the quads read the engine's
 * current camera, and particle lives shrink by the engine's frame step.
 */
#include "vekparticle.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ivek.h"
#include "ivekmater.h"
#include "ivekvertx2.h"
#include "vekcamera.h"
#include "vekimage.h"
#include "vekindex.h"
#include "vekmesh.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// The state of the engine's random sequence.
uint32_t s_randomState = 1;

const vekCamera* CurrentCamera() { return g_vekEngine ? g_vekEngine->m_currentCamera : nullptr; }

float FrameStep() { return g_vekEngine ? g_vekEngine->m_timer.m_frameStep : 0.0f; }

vekVec3 Add(const vekVec3& a, const vekVec3& b) { return vekVec3(a.x + b.x, a.y + b.y, a.z + b.z); }
vekVec3 Scaled(const vekVec3& v, float s) { return vekVec3(v.x * s, v.y * s, v.z * s); }

float Blend(float birth, float death, float life) { return (birth - death) * life + death; }

// The vertex of a particle quad.
struct QuadVertex
{
    float x, y, z;
    uint32_t colour;
    float u, v;
};
constexpr uint32_t kQuadFormat = VEK_VF_POSITION | VEK_VF_COLOR | VEK_VF_TEXTURE1;
static_assert(sizeof(QuadVertex) == 24);

} // namespace

void vekSeedRandom(uint32_t seed) { s_randomState = seed; }

int32_t vekRandom()
{
    // Each call advances the state; bits 16 to 30 form the result, so it stays within 0 to
    // VEK_RANDOM_MAX (32767).
    s_randomState = s_randomState * 214013u + 2531011u;
    return static_cast<int32_t>((s_randomState >> 16) & 0x7FFFu);
}

// ---- Billboard -----------------------------------------------------------------------------------

bool vekBillboard::Update()
{
    if (!m_enabled)
        return true;
    const vekCamera* camera = CurrentCamera();
    if (!camera)
        return false;

    // The diagonal gets the width and the height with zero depth, so the mesh lies flat in its
    // plane before it is turned.
    vekMatrix scale;
    scale.m[0] = m_width;
    scale.m[5] = m_height;
    scale.m[10] = 0.0f;

    vekVec3 direction(m_position.x - camera->m_eye.x, m_position.y - camera->m_eye.y, m_position.z - camera->m_eye.z);
    vekVec3Normalize(&direction);
    const vekVec3 up(0.0f, 1.0f, 0.0f);
    vekMatrix rotation;
    vekMatrixFromBasis(&rotation, &direction, &up);
    vekMatrix inverse;
    // Undoing the camera's extra view transforms keeps the quad facing the eye; the inverse
    // pre-view goes after the rotation and the inverse post-view goes before it.
    if (camera->m_preView) {
        vekMatrixInverse(&inverse, &camera->m_preView->second);
        vekMatrixMultiply(&rotation, &rotation, &inverse);
    }
    if (camera->m_postView) {
        vekMatrixInverse(&inverse, &camera->m_postView->second);
        vekMatrixMultiply(&rotation, &inverse, &rotation);
    }

    vekMatrix placement;
    vekMatrixTranslation(&placement, m_position.x, m_position.y, m_position.z);
    vekMatrixMultiply(&placement, &rotation, &placement);
    vekMatrixMultiply(&m_matrix, &scale, &placement);
    if (m_mesh)
        m_mesh->EnqueueWithMatrix(&m_matrix, 0, false);
    return true;
}

void vekBillboard::Release()
{
    if (m_mesh)
        m_mesh->Release(true);
    m_mesh = nullptr;
    m_enabled = 0;
}

void vekBillboard::SetMesh(vekMesh* mesh)
{
    // The old mesh is released only when a different one replaces it.
    if (m_mesh && m_mesh != mesh)
        m_mesh->Release(true);
    m_mesh = mesh;
}

// ---- Particle ------------------------------------------------------------------------------------

vekParticle::vekParticle(const vekParticleParams& params) : m_velocity(params.startVelocity), m_params(params) {}

void vekParticle::Reborn(const vekParticleParams& params)
{
    m_params = params;
    m_velocity = params.startVelocity;
    m_life = 1.0f;
}

bool vekParticle::Update(float time)
{
    const vekParticleParams& p = m_params;
    // A NaN life also fails the test and becomes 0.
    m_life -= FrameStep() * p.lifeDecay;
    if (!(m_life > 0.0f))
        m_life = 0.0f;
    m_previous = m_position;

    // Blend gives the birth value at life 1 and the death value at 0; for birthSize 2, deathSize
    // 0.5 and life 0.4 the size is 1.5 * 0.4 + 0.5 = 1.1.
    m_size = Blend(p.birthSize, p.deathSize, m_life);
    m_colour.r = Blend(p.birthColour.r, p.deathColour.r, m_life);
    m_colour.g = Blend(p.birthColour.g, p.deathColour.g, m_life);
    m_colour.b = Blend(p.birthColour.b, p.deathColour.b, m_life);
    m_colour.a = Blend(p.birthColour.a, p.deathColour.a, m_life);

    // The position is computed from the time since birth rather than integrated, so uneven frame
    // steps do not make it drift.
    const float t = time - p.birthTime;
    m_position = Add(p.startPosition, Scaled(p.startVelocity, t));
    // At birth the previous position is set to the new one, so it keeps nothing from the
    // particle's earlier life.
    if (t == 0.0f)
        m_previous = m_position;
    m_position.y += 0.5f * p.gravity * t * t;
    m_velocity.y = p.startVelocity.y + p.gravity * t;

    // With no vertical start velocity and gravity -9.81, the drop at t = 0.25 is 0.5 * 9.81 *
    // 0.0625 ≈ 0.307, past kFallLimit, so the particle dies there.
    if (m_position.y < p.startPosition.y - kFallLimit)
        m_life = 0.0f;
    return m_life == 0.0f;
}

// ---- Particle system -----------------------------------------------------------------------------

vekParticleSystem::vekParticleSystem() = default;

vekParticleSystem::~vekParticleSystem()
{
    Clear(true);
    m_reportRefs = 0;
    if (m_mesh)
        m_mesh->Release(true);
    m_mesh = nullptr;
}

bool vekParticleSystem::Emit()
{
    // a is the angle around the vertical and b is the tilt from it, each a random fraction of its
    // spread times pi; with a cone spread of 0, b is 0 and the direction is straight up.
    const float a = static_cast<float>(vekRandom()) * (1.0f / VEK_RANDOM_MAX) * m_axisSpread * kPi;
    const float b = static_cast<float>(vekRandom()) * (1.0f / VEK_RANDOM_MAX) * m_coneSpread * kPi;
    vekParticleParams& t = m_template;
    t.startPosition = vekVec3();
    t.startVelocity = vekVec3(std::cos(a) * std::sin(b) * m_coneRadius, 0.5f, std::sin(a) * std::sin(b) * m_coneRadius);
    vekVec3Normalize(&t.startVelocity);
    t.startVelocity = Scaled(t.startVelocity, m_speed);
    t.birthTime = m_currentTime;

    // The start is the frame origin taken through the world matrix; the velocity goes through
    // vekProjectPoint with the same matrix.
    vekVec3 position = t.startPosition;
    vekVec3TransformCoord(&t.startPosition, &position, &m_world);
    vekVec3 velocity = t.startVelocity;
    vekProjectPoint(&m_world, &velocity, &t.startVelocity);

    vekParticle* particle = m_free.Head();
    if (particle) {
        m_free.Remove(particle, false);
        particle->Reborn(t);
    } else {
        particle = new vekParticle(t);
    }
    m_live.Append(particle);
    // This first update at the birth time sets position, size and colour before any draw, and it
    // already takes one frame step of life.
    particle->Update(m_currentTime);
    return true;
}

void vekParticleSystem::Clear(bool releaseMaterial)
{
    m_live.Clear();
    m_free.Clear();
    m_emitCredit = 0.0f;
    // Only the device buffers are released; the mesh itself is kept for the next Render.
    if (m_mesh) {
        if (vekVertexArray* a = m_mesh->m_vertexBuffer)
            a->ReleaseDeviceBuffer();
        if (vekIndexBuffer* b = m_mesh->m_indexBuffer)
            b->ReleaseDeviceBuffer();
    }
    if (m_parent)
        SetParent(nullptr, true);
    if (releaseMaterial && m_material) {
        m_material->Release(true);
        m_material = nullptr;
    }
}

void vekParticleSystem::SetMaterial(vekMaterial* material)
{
    if (m_material && m_material != material)
        m_material->Release(true);
    m_material = material;
    // The mesh gets its own reference from Grab, separate from the one this system holds.
    if (m_mesh)
        m_mesh->SetMaterial(material ? material->Grab() : nullptr, true);
}

bool vekParticleSystem::CanEmit() const
{
    const vekEmitterSettings& s = m_settings;
    // isfinite is needed for infinity, which passes the > 0 tests; an infinite lifetime would give
    // a life decay of 0.
    return s.maxParticles > 0 && s.rate > 0.0f && s.lifetime > 0.0f && std::isfinite(s.rate) &&
           std::isfinite(s.lifetime);
}

void vekParticleSystem::Step(float time)
{
    // A time earlier than the current one counts as no elapsed time, so nothing is emitted for it.
    const float elapsed = time > m_currentTime ? time - m_currentTime : 0.0f;
    m_currentTime = time;
    for (vekParticle* p = m_live.Head(); p;) {
        // Next is read before Remove unlinks the particle.
        vekParticle* next = vekParticleList::Next(p);
        if (p->Update(time)) {
            m_live.Remove(p, false);
            m_free.Append(p);
        }
        p = next;
    }
    // Particles are updated before emitting, so new ones get only the update that Emit gives them
    // in this step.
    if (!CanEmit())
        return;
    m_template.lifeDecay = 1.0f / m_settings.lifetime;
    // What cannot be emitted now (the system is full) is not saved up.
    m_emitCredit = std::min(m_emitCredit + m_settings.rate * elapsed, static_cast<float>(m_settings.maxParticles));
    // At 30 a second and 0.1 s elapsed, the credit gains 3 and three particles are emitted, unless
    // the live count reaches maxParticles first.
    while (m_emitCredit >= 1.0f && m_live.Count() < m_settings.maxParticles) {
        Emit();
        m_emitCredit -= 1.0f;
    }
    // Once the system is full, at most one particle stays due, so a freed slot is filled at once
    // without a burst; a credit of 4.5 becomes 1.
    if (m_live.Count() >= m_settings.maxParticles)
        m_emitCredit = std::min(m_emitCredit, 1.0f);
}

bool vekParticleSystem::Render()
{
    const int32_t count = m_live.Count();
    if (count == 0)
        return true;
    const vekCamera* camera = CurrentCamera();
    if (!camera)
        return false;
    // The camera's right and up axes in the world: the view matrix's first two columns.
    const vekMatrix& view = camera->m_composedView;
    const vekVec3 right(view.m[0], view.m[4], view.m[8]);
    const vekVec3 up(view.m[1], view.m[5], view.m[9]);

    std::vector<QuadVertex> vertices;
    std::vector<uint32_t> indices;
    vertices.reserve(static_cast<size_t>(count) * 4);
    indices.reserve(static_cast<size_t>(count) * 6);
    for (vekParticle* p = m_live.Head(); p; p = vekParticleList::Next(p)) {
        // Each corner is the centre plus or minus half the size along the camera's right and up
        // axes.
        const float h = p->m_size * 0.5f;
        const uint32_t colour = vekColourToARGB(p->m_colour);
        const vekVec3 r = Scaled(right, h), u = Scaled(up, h);
        const uint32_t first = static_cast<uint32_t>(vertices.size());
        auto corner = [&](float sx, float sy, float tu, float tv) {
            const vekVec3 c = Add(p->m_position, Add(Scaled(r, sx), Scaled(u, sy)));
            vertices.push_back({c.x, c.y, c.z, colour, tu, tv});
        };
        corner(-1.0f, 1.0f, 0.0f, 0.0f);
        corner(1.0f, 1.0f, 1.0f, 0.0f);
        corner(-1.0f, -1.0f, 0.0f, 1.0f);
        corner(1.0f, -1.0f, 1.0f, 1.0f);
        // The triangles 0-1-2 and 2-1-3 cover the quad, whose corners run top-left, top-right,
        // bottom-left, bottom-right.
        for (uint32_t i : {0u, 1u, 2u, 2u, 1u, 3u})
            indices.push_back(first + i);
    }

    // The mesh is created on the first draw, with a new material when none was set.
    if (!m_mesh) {
        m_mesh = vekNewMesh();
        m_mesh->SetVertexBuffer(new ivekVertexBuffer2);
        m_mesh->SetIndexBuffer(new ivekIndexBuffer);
        if (!m_material)
            m_material = new ivekMaterial;
        m_mesh->SetMaterial(m_material->Grab(), true);
        m_mesh->m_cullMode = 2;
    }
    const int32_t n = static_cast<int32_t>(vertices.size());
    // The vertex buffer is refilled from the whole quad list on every call.
    if (!m_mesh->m_vertexBuffer->Create(kQuadFormat, n, vertices.data(), kQuadFormat, n))
        return false;
    if (!m_mesh->m_indexBuffer->SetIndices(static_cast<int32_t>(indices.size()), indices.data()))
        return false;
    m_mesh->m_dirty = 1;
    // The quads are already in world space, so they are queued with the identity matrix.
    return m_mesh->EnqueueWithMatrix(&g_vekIdentityMatrix, 0, false);
}
