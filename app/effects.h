// The project's particle effects: the effect list it updates and draws every frame, the
// particle effect (an engine particle system with an enabled switch), and the three particle
// parameter records read from ".par" files when a module loads.
#pragma once

#include <cstdint>

#include "veklist.h"
#include "vekparticle.h"

class ParticleEffect;

// Elements leave a list through their count.
struct ParticleEffectTraits
{
    static vekListLink<ParticleEffect>& Link(ParticleEffect* e);
    static void Destroy(ParticleEffect* e);
};

class ParticleEffect : public vekParticleSystem
{
public:
    ParticleEffect() = default;
    ~ParticleEffect() override = default;

    // One frame: the system steps by the engine's frame step.
    virtual void Update();
    // Queues the live particles; false when queueing fails.
    virtual bool Render();

    uint8_t m_enabled = 1;
    vekListLink<ParticleEffect> m_link;
};

using ParticleEffectList = vekList<ParticleEffect, ParticleEffectTraits>;

class EffectList : public ParticleEffectList
{
public:
    EffectList() = default;
    ~EffectList() override;

    // Every element gives back its particles and material, then leaves the list and goes.
    virtual void Clear();
    // Steps every enabled element.
    virtual void Update();
    // Queues every enabled element; true.
    virtual bool Render();
};

// The parameter record of one particle effect: 20 four-byte fields, as a ".par" file stores
// them.
struct ParticleParams
{
    static constexpr int kFieldCount = 20;
    static constexpr uint32_t kRecordSize = 80;

    ParticleParams();

    // Field i (0 to 19) as a float or as an int; the record's own type decides which is meant.
    float& Float(int i);
    int32_t& Int(int i);

    int32_t count;
    float rate;
    float size;
    float life;
    int32_t batch;
    float birthColour[4];
    float deathColour[4];
    float spread;
    float gravity;
    float fade;
    float speedMin;
    float speedMax;
    int32_t frames;
    int32_t flags;
};
static_assert(sizeof(ParticleParams) == ParticleParams::kRecordSize);

// Names read with the records; longer names are cut.
inline constexpr int kParticleNameSize = 64;

extern ParticleParams g_smokeParams;
extern ParticleParams g_fire1Params;
extern ParticleParams g_fire2Params;
extern char g_smokeName[kParticleNameSize];
extern char g_fire1Name[kParticleNameSize];
extern char g_fire2Name[kParticleNameSize];

// Reads a ".par" file into the record and the name (a buffer of nameSize bytes, always
// terminated). A file that does not open, whose size field is not 80 or that ends inside the
// record changes nothing; fields 1, 2, 3 and 14 are stored divided by 20.
bool LoadParticleFile(const char* path, ParticleParams* record, char* name, int nameSize);
// "smoke.par" from the working folder.
void LoadSmokeParams();
// "fire1.par", adjusted for the first fire whether or not it was read, then "fire2.par".
void LoadFireParams();
