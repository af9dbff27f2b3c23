// The random sequence, particle lives and the emitter's settings, without a device.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "ivek.h"
#include "vekcamera.h"
#include "vekparticle.h"

namespace {

// Every particle test runs with a frame step of 0.1 s; in the cases below, a life decay of 10 uses
// up a full life of 1 in one update.
class ParticleTest : public ::testing::Test
{
protected:
    void SetUp() override { engine_.m_timer.m_frameStep = 0.1f; }

    ivekEngine engine_;
};

// Reseeding with the same value must replay the same 1000 values, and each value lies between 0
// and VEK_RANDOM_MAX inclusive.
TEST(RandomTest, SameSeedSameSequenceWithinFifteenBits)
{
    vekSeedRandom(1);
    // The runtime sequence from seed 1.
    const int32_t expected[] = {41, 18467, 6334, 26500, 19169};
    for (int32_t v : expected)
        EXPECT_EQ(vekRandom(), v);

    vekSeedRandom(12345);
    std::vector<int32_t> first;
    for (int i = 0; i < 1000; ++i) {
        first.push_back(vekRandom());
        ASSERT_GE(first.back(), 0);
        ASSERT_LE(first.back(), VEK_RANDOM_MAX);
    }
    vekSeedRandom(12345);
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(vekRandom(), first[static_cast<size_t>(i)]);
}

TEST_F(ParticleTest, ANewParticleTakesItsStartVelocityAndFullLife)
{
    vekParticleParams p;
    p.startVelocity = vekVec3(1, 2, 3);
    vekParticle particle(p);
    EXPECT_EQ(particle.m_life, 1.0f);
    EXPECT_EQ(particle.m_velocity.y, 2.0f);
    EXPECT_EQ(particle.m_colour.a, 1.0f);
    EXPECT_EQ(particle.m_size, 0.0f);
}

// With decay set, each update takes decay times the 0.1 s frame step off the life, so 5 leaves
// 0.5, while 10 or 20 end it and the life is held at 0 rather than going below. Without decay, a
// fall of 0.25 below the start keeps the particle alive and a fall of 0.32 marks it dead.
TEST_F(ParticleTest, LivesFollowDecayGravityAndTheFallLimit)
{
    struct Case
    {
        const char* what;
        float decay, gravity, velocityY;
        float time; // of the one update
        bool dead;
    } cases[] = {
        {"no decay, no gravity, rising: never dies", 0.0f, 0.0f, 1.0f, 1000.0f, false},
        {"no decay, falling 0.25: alive", 0.0f, -0.5f, 0.0f, 1.0f, false},
        {"no decay, falling 0.32: dead", 0.0f, -0.64f, 0.0f, 1.0f, true},
        {"decay 5 over a 0.1 s step: dead", 5.0f, 0.0f, 1.0f, 0.0f, false},
        {"decay 10 over a 0.1 s step: dead", 10.0f, 0.0f, 1.0f, 0.0f, true},
        {"decay 20 goes to 0, not below", 20.0f, 0.0f, 1.0f, 0.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vekParticleParams p;
        p.lifeDecay = c.decay;
        p.gravity = c.gravity;
        p.startVelocity = vekVec3(0, c.velocityY, 0);
        vekParticle particle(p);
        EXPECT_EQ(particle.Update(c.time), c.dead);
        EXPECT_GE(particle.m_life, 0.0f);
    }
}

// With decay 5 the first update leaves life 0.5, so the size is halfway from 4 to 1, giving 2.5,
// and green is halfway from 1 to 0.25, giving 0.625. The second update at 4.0 is t = 1 after birth
// at 3.0: x = 1 + 1, y = 10 + 2 - 0.5 * 2, velocity y = 2 - 2 = 0, and life 0 shows the death size
// and colour.
TEST_F(ParticleTest, ADeadParticleShowsItsDeathValuesAndItsPathIsBallistic)
{
    vekParticleParams p;
    p.birthSize = 4.0f;
    p.deathSize = 1.0f;
    p.birthColour = vekColour(1, 1, 1, 1);
    p.deathColour = vekColour(0.5f, 0.25f, 0, 0);
    p.lifeDecay = 5.0f; // half of the life a 0.1 s step
    p.gravity = -2.0f;
    p.startPosition = vekVec3(1, 10, 0);
    p.startVelocity = vekVec3(1, 2, 0);
    p.birthTime = 3.0f;
    vekParticle particle(p);

    EXPECT_FALSE(particle.Update(3.0f));
    EXPECT_FLOAT_EQ(particle.m_size, 2.5f);
    EXPECT_FLOAT_EQ(particle.m_colour.g, 0.625f);
    EXPECT_EQ(particle.m_previous.y, 10.0f); // t = 0: the previous position is the start

    EXPECT_TRUE(particle.Update(4.0f));
    EXPECT_FLOAT_EQ(particle.m_position.x, 2.0f);
    EXPECT_FLOAT_EQ(particle.m_position.y, 10.0f + 2.0f - 1.0f);
    EXPECT_FLOAT_EQ(particle.m_velocity.y, 0.0f);
    EXPECT_EQ(particle.m_size, 1.0f);
    EXPECT_EQ(particle.m_colour.r, 0.5f);
    EXPECT_EQ(particle.m_colour.a, 0.0f);
}

// With no spread the start velocity is the speed along +y, (0, 3, 0); the start position is the
// world matrix's translation, and the birth time is the system's current time.
TEST_F(ParticleTest, EmittingWithoutSpreadGoesStraightUpAtTheSpeedFromTheWorldPosition)
{
    vekParticleSystem system;
    system.m_speed = 3.0f;
    vekMatrixTranslation(&system.m_world, 5, 6, 7);
    system.m_currentTime = 2.0f;
    ASSERT_TRUE(system.Emit());
    ASSERT_EQ(system.m_live.Count(), 1);
    const vekParticle* p = system.m_live.Head();
    EXPECT_NEAR(p->m_params.startVelocity.x, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(p->m_params.startVelocity.y, 3.0f);
    EXPECT_EQ(p->m_params.birthTime, 2.0f);
    EXPECT_EQ(p->m_position.x, 5.0f);
    EXPECT_EQ(p->m_position.y, 6.0f);
}

TEST_F(ParticleTest, DeadParticlesAreRecycledFromTheFreeList)
{
    vekParticleSystem system;
    system.m_settings = {2, 10.0f, 0.2f}; // two at most, ten a second, 0.2 s each
    std::set<const vekParticle*> seen;
    int emitted = 0;
    float time = 0.0f;
    for (int i = 0; i < 30; ++i) {
        system.Step(time += 0.1f);
        EXPECT_LE(system.m_live.Count(), 2);
        for (vekParticle* p = system.m_live.Head(); p; p = vekParticleList::Next(p)) {
            seen.insert(p);
            // A particle born in this step has a birth time exactly equal to the step's time, so
            // each one is counted only once.
            emitted += p->m_params.birthTime == time ? 1 : 0;
        }
    }
    EXPECT_NEAR(emitted, 30, 1); // ten a second, give or take the rounding of the steps
    // At most two live and at most two addresses seen over 30 emissions means dead particles are
    // reused from the free list instead of new ones being made.
    EXPECT_LE(seen.size(), 2u);
}

TEST_F(ParticleTest, EmittersWithoutCountRateOrLifetimeEmitNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each case sets one of count, rate or lifetime to zero, a negative value or NaN.
    const vekEmitterSettings cases[] = {
        {0, 10.0f, 1.0f},  {-5, 10.0f, 1.0f},  {10, 0.0f, 1.0f}, {10, -3.0f, 1.0f},
        {10, 10.0f, 0.0f}, {10, 10.0f, -1.0f}, {10, nan, 1.0f},  {10, 10.0f, nan},
    };
    vekCamera camera;
    // A camera is current while these systems step and render, and it is cleared afterwards so
    // later tests start without one.
    engine_.m_currentCamera = &camera;
    for (const vekEmitterSettings& s : cases) {
        vekParticleSystem system;
        system.m_settings = s;
        EXPECT_FALSE(system.CanEmit());
        for (float t = 0.1f; t < 2.0f; t += 0.1f)
            system.Step(t);
        EXPECT_EQ(system.m_live.Count(), 0);
        // Even with a zero, negative or NaN lifetime, the template's decay must stay a finite
        // number.
        EXPECT_TRUE(std::isfinite(system.m_template.lifeDecay));
        // Rendering an empty system succeeds and creates no mesh.
        EXPECT_TRUE(system.Render());
        EXPECT_EQ(system.m_mesh, nullptr);
    }
    engine_.m_currentCamera = nullptr;
}

// A disabled billboard updates without a camera; once enabled, Update fails because the fixture's
// engine has no current camera. Release turns it off again.
TEST_F(ParticleTest, BillboardNeedsACameraOnlyWhenEnabled)
{
    vekBillboard b;
    EXPECT_TRUE(b.Update());
    b.m_enabled = 1;
    EXPECT_FALSE(b.Update());
    b.Release();
    EXPECT_EQ(b.m_enabled, 0);
}

// With the eye straight above, the view direction runs along the vertical axis, and every value of
// the billboard matrix must still be finite.
TEST_F(ParticleTest, BillboardSeenFromStraightAboveStaysFinite)
{
    vekCamera camera;
    camera.m_eye = vekVec3(0, 10, 0);
    engine_.m_currentCamera = &camera;
    vekBillboard b;
    b.m_enabled = 1;
    b.m_width = b.m_height = 1.0f;
    EXPECT_TRUE(b.Update());
    for (float v : b.m_matrix.m)
        EXPECT_TRUE(std::isfinite(v));
    engine_.m_currentCamera = nullptr;
}

TEST_F(ParticleTest, ClearLeavesTheParentAndEmptiesBothLists)
{
    // Clear(true) must detach the system from its parent and leave no particle on either the live
    // list or the free list; the parent and the system are then released separately.
    vekFrame* parent = vekNewFrameArray(1);
    auto* system = new vekParticleSystem;
    ASSERT_TRUE(parent->AddChild(system));
    system->m_settings = {4, 20.0f, 0.1f};
    for (float t = 0.1f; t < 1.0f; t += 0.1f)
        system->Step(t);
    system->Clear(true);
    EXPECT_EQ(system->m_parent, nullptr);
    EXPECT_EQ(parent->m_firstChild, nullptr);
    EXPECT_EQ(system->m_live.Count() + system->m_free.Count(), 0);
    parent->Release(true);
    system->Release(true);
}

} // namespace
