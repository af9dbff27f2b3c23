// Drop-shadow settings and projection, and the segment test, without a device.
#include <gtest/gtest.h>

#include <cmath>

#include "ivek.h"
#include "veklight.h"
#include "vekshadow.h"

namespace {

// Walks every entry of m and fails on the first NaN or infinity, which is how a degenerate light
// shows up in the projection tests below.
bool FiniteMatrix(const vekMatrix& m)
{
    for (float v : m.m)
        if (!std::isfinite(v))
            return false;
    return true;
}

// The plane passes through the origin with normal +y. In "crosses" y runs from 1 to -1, so the
// plane is met halfway and x is 1 + 0.5 * 2 = 2. Meeting exactly at t, or at s within 0.001 of the
// segment (0.0005 of 1.0005), must count as a miss, while starting 0.01 above (about 0.0099 of
// 1.01) must still count as a hit.
TEST(SegmentPlaneTest, MeetsThePlaneStrictlyInsideTheSegment)
{
    const vekVec3 q(0, 0, 0), up(0, 1, 0);
    struct Case
    {
        const char* what;
        vekVec3 s, t;
        bool meets;
        float x; // of the meeting point
    } cases[] = {
        {"crosses", {1, 1, 0}, {3, -1, 0}, true, 2.0f},
        {"ends on the plane", {0, 1, 0}, {0, 0, 0}, false, 0},
        {"starts within 0.001 of it", {0, 0.0005f, 0}, {0, -1, 0}, false, 0},
        {"starts just past 0.001 of its length", {0, 0.01f, 0}, {0, -1, 0}, true, 0},
        {"parallel", {0, 1, 0}, {5, 1, 0}, false, 0},
        {"stops short", {0, 3, 0}, {0, 1, 0}, false, 0},
        {"points away", {0, 1, 0}, {0, 2, 0}, false, 0},
        {"no length", {0, 1, 0}, {0, 1, 0}, false, 0},
        {"along z only", {0, 1, 0}, {0, 1, 4}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // h starts at (9, 9, 9) so that a miss can be checked to leave the output untouched; only
        // x is compared.
        vekVec3 h(9, 9, 9);
        EXPECT_EQ(vekSegmentPlaneIntersect(&c.s, &c.t, &q, &up, &h), c.meets);
        if (c.meets) {
            EXPECT_NEAR(h.x, c.x, 1e-5f);
            EXPECT_NEAR(h.y, 0.0f, 1e-5f);
        } else {
            EXPECT_EQ(h.x, 9.0f);
        }
    }
}

TEST(DropShadowTest, TextureSizesArePowersOfTwoWithinTheDeviceLimit)
{
    ivekEngine engine;
    // Both device limits are 2048, the size the expected results are clamped to.
    engine.m_maxTextureWidth = engine.m_maxTextureHeight = 2048;
    vekDropShadow shadow;
    // Each pair is a request and the size SetTextureSize must return: the next power of two at or
    // above it, at most 2048, and 1 for zero or negative requests.
    const int32_t cases[][2] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {64, 64}, {100, 128}, {5000, 2048}, {-7, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(shadow.SetTextureSize(c[0]), c[1]) << c[0];
    // The last request (-7) must leave m_textureSize at the returned 1, so the stored size is the
    // clamped one.
    EXPECT_EQ(shadow.m_textureSize, 1);
}

TEST(DropShadowTest, TheDefaultLightIsNudgedOffTheVerticalAndTheProjectionStaysFinite)
{
    ivekEngine engine;
    vekEntity entity;
    vekDropShadow shadow;
    shadow.m_entity = &entity;
    // The engine's default light is passed in; a light looking straight down would make the view's
    // up vector parallel to its direction.
    shadow.ComputeProjection(engine.m_lightManager.m_default);
    EXPECT_TRUE(FiniteMatrix(shadow.m_lightView));
    EXPECT_TRUE(FiniteMatrix(shadow.m_lightProjection));
    EXPECT_TRUE(FiniteMatrix(shadow.m_quadWorld));
    // The view looks down along (0, -1, 0.01) normalised: its third column.
    const float z = 0.01f / std::sqrt(1.0f + 0.0001f);
    // (0, -1, 0.01) has length sqrt(1.0001), so the y entry is about -0.99995 and the z entry
    // about 0.0099995.
    EXPECT_NEAR(shadow.m_lightView.m[6], -1.0f / std::sqrt(1.0f + 0.0001f), 1e-6f);
    EXPECT_NEAR(shadow.m_lightView.m[10], z, 1e-6f);
    // The quad lies on the ground under the model, its rows an orthonormal basis.
    EXPECT_NEAR(shadow.m_quadWorld.m[13], 0.0f, 1e-3f);
    EXPECT_NEAR(shadow.m_quadWorld.m[5], 1.0f, 1e-6f);
    EXPECT_NEAR(shadow.m_quadWorld.m[0], 1.0f, 1e-6f);
    // Detaches the stack entity from the shadow before the locals are destroyed.
    shadow.m_entity = nullptr;
}

TEST(DropShadowTest, LightsInsideOrAtTheModelAndOddKindsGiveFiniteMatrices)
{
    ivekEngine engine;
    vekEntity entity;
    vekDropShadow shadow;
    shadow.m_entity = &entity;
    // Each case is a light with no usable direction towards the model or one parallel to a likely
    // up axis: a point light at the model's centre, a spot and a directional light lying along an
    // axis, a zero direction, and a type value 7 that matches no named kind.
    struct Case
    {
        const char* what;
        int32_t type;
        vekVec3 position, direction;
    } cases[] = {
        {"point light at the centre", VEK_LIGHT_POINT, {0, 0, 0}, {}},
        {"spot light straight above", VEK_LIGHT_SPOT, {0, 5, 0}, {0, -1, 0}},
        {"directional without a direction", VEK_LIGHT_DIRECTIONAL, {}, {0, 0, 0}},
        {"horizontal directional", VEK_LIGHT_DIRECTIONAL, {}, {1, 0, 0}},
        {"unknown kind", 7, {1, 2, 3}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vekLightDesc light;
        light.type = c.type;
        light.position = c.position;
        light.direction = c.direction;
        // The same shadow is reused, so each case overwrites the three matrices checked after it.
        shadow.ComputeProjection(light);
        EXPECT_TRUE(FiniteMatrix(shadow.m_lightView));
        EXPECT_TRUE(FiniteMatrix(shadow.m_lightProjection));
        EXPECT_TRUE(FiniteMatrix(shadow.m_quadWorld));
    }
    shadow.m_entity = nullptr;
}

TEST(DropShadowTest, EveryModelGetsADropShadowOnceTheEngineExists)
{
    ivekEngine engine;
    vekEntity entity;
    // Without a device the target texture cannot be made: the shadow is kept but draws nothing.
    EXPECT_FALSE(entity.CreateDropShadow(64, 1.0f, nullptr, nullptr));
    // Without a device CreateDropShadow returns false, yet the entity must still hold a
    // vekDropShadow.
    ASSERT_NE(dynamic_cast<vekDropShadow*>(entity.m_dropShadow), nullptr);
    EXPECT_TRUE(entity.m_dropShadow->Render(nullptr, 0.04f));
    // Render with a null device must still return true, and g_vekShadowPass must stay 0.
    EXPECT_EQ(g_vekShadowPass, 0);
    entity.RemoveDropShadow();
}

} // namespace
