// Camera-facing meshes and particles: the billboard (a quad turned toward the current camera),
// the particle (a point on a ballistic path whose size and colour follow its life) and the
// particle system, a frame that emits particles in a cone and draws the live ones as quads.
// Everything here runs on the main thread.
#pragma once

#include <cstdint>

#include "vekframe.h"
#include "veklist.h"
#include "vekmath.h"

class vekMaterial;
class vekMesh;

// ---- Random numbers ----------------------------------------------------------------------------

// The engine's pseudo-random generator: values 0 to VEK_RANDOM_MAX from a linear congruential
// sequence, the same numbers from the same seed on every platform.
inline constexpr int32_t VEK_RANDOM_MAX = 32767;
void vekSeedRandom(uint32_t seed);
int32_t vekRandom();

// ---- Billboard ---------------------------------------------------------------------------------

class vekBillboard
{
public:
    vekBillboard() = default;
    ~vekBillboard() { Release(); }
    vekBillboard(const vekBillboard&) = delete;
    vekBillboard& operator=(const vekBillboard&) = delete;

    // Turns the mesh toward the current camera and queues it; true (nothing done) while
    // disabled, false without a current camera.
    bool Update();
    // Gives the mesh back and disables the billboard.
    void Release();
    // Takes over the caller's reference on the mesh (null: none).
    void SetMesh(vekMesh* mesh);

    uint8_t m_enabled = 0;
    vekVec3 m_position;
    float m_width = 0.0f;
    float m_height = 0.0f;
    vekMatrix m_matrix;        // the last computed placement
    vekMesh* m_mesh = nullptr; // one reference held
};

// ---- Particles ---------------------------------------------------------------------------------

// One particle from birth to death.
struct vekParticleParams
{
    vekVec3 startPosition;
    vekVec3 startVelocity;
    float birthSize = 0.0f;
    float deathSize = 0.0f;
    float birthTime = 0.0f;
    vekColour birthColour{0.0f, 0.0f, 0.0f, 1.0f};
    vekColour deathColour{0.0f, 0.0f, 0.0f, 1.0f};
    float lifeDecay = 0.0f; // life lost a second
    float gravity = 0.0f;   // vertical acceleration
    float spare = 0.0f;
};
static_assert(sizeof(vekParticleParams) == 20 * sizeof(float));

class vekParticle
{
public:
    // Dies this far below its start height.
    static constexpr float kFallLimit = 0.3f;

    explicit vekParticle(const vekParticleParams& params);

    // Takes the parameters for a new life: velocity from them and life 1.
    void Reborn(const vekParticleParams& params);
    // One step at the time (seconds) with the engine's frame step; true once dead.
    bool Update(float time);

    uint32_t m_words[2] = {0, 0};
    vekVec3 m_position;
    vekVec3 m_previous;
    vekVec3 m_velocity;
    float m_size = 0.0f;
    vekColour m_colour{0.0f, 0.0f, 0.0f, 1.0f};
    float m_life = 1.0f;
    vekParticleParams m_params;
    vekListLink<vekParticle> m_link;
};

using vekParticleList = vekList<vekParticle>;

// What the system's owner asks of the emitter. A count, rate or lifetime of 0 or below (or not
// a number) emits nothing.
struct vekEmitterSettings
{
    int32_t maxParticles = 0; // live at once
    float rate = 0.0f;        // particles a second
    float lifetime = 0.0f;    // seconds; a particle's life decay is its inverse
};

class vekParticleSystem : public vekFrame
{
public:
    vekParticleSystem();
    ~vekParticleSystem() override;

    // Emits one particle from the template in a random direction of the cone; true.
    virtual bool Emit();

    // Empties both lists, releases the drawing buffers' device resources, leaves the parent
    // frame and, when asked, gives back the material.
    void Clear(bool releaseMaterial);
    // Takes over the caller's reference on the material the quads are drawn with.
    void SetMaterial(vekMaterial* material);

    // ---- The owner's stepping and drawing ----------------------------------------------------

    // Moves the current time to time, emits what the settings make due since the last step,
    // updates every live particle and retires the dead ones to the free list.
    void Step(float time);
    // Builds a camera-facing quad for every live particle and queues them; true when nothing
    // is to be drawn, false without a current camera or when queueing fails.
    bool Render();
    // Whether the settings allow any particle at all.
    bool CanEmit() const;

    float m_currentTime = 0.0f;
    vekParticleParams m_template;
    float m_speed = 1.0f;
    float m_coneRadius = 1.0f;
    float m_axisSpread = 0.0f; // fractions of pi
    float m_coneSpread = 0.0f;
    vekParticleList m_live;
    vekParticleList m_free;
    vekEmitterSettings m_settings;
    float m_emitCredit = 0.0f; // particles due but not yet emitted
    // The quads: a mesh holding its vertex array (position, colour, texture set) and indices.
    vekMesh* m_mesh = nullptr;         // one reference held
    vekMaterial* m_material = nullptr; // one reference held
};
