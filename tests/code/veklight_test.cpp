/*
 * Tests light descriptors, the light types and the light manager. Descriptors take one reference
 * on their bulb texture per copy or assignment and drop it when destroyed. The texture can be
 * reloaded by name through a replaceable static hook. The manager numbers the lights it adds,
 * looks them up by index, keeps the ambient color and resets its default light.
 */
#include <gtest/gtest.h>

#include <cfloat>

#include "veklight.h"

namespace {

// Release only lowers the count and never deletes, so an object on the stack can show how many
// references remain.
struct Counted : vekRefObject
{
    int32_t Release(bool) override { return --m_refCount; }
};

TEST(LightDesc, DefaultsAndCopiesShareTheBulbTexture)
{
    vekLightDesc d;
    EXPECT_EQ(d.type, VEK_LIGHT_POINT);
    EXPECT_EQ(d.diffuse.r, 1.0f);
    EXPECT_EQ(d.diffuse.a, 0.0f);
    EXPECT_EQ(d.ambient.a, 1.0f);
    EXPECT_FLOAT_EQ(d.range, 1.8446743e19f);
    EXPECT_EQ(d.attenuation0, 1.0f);
    EXPECT_FLOAT_EQ(d.theta, 0.7853982f);
    EXPECT_EQ(d.active, 1);

    Counted texture;
    d.name = "lamp";
    // A plain assignment takes no reference: the count stays at 1, which the descriptor now owns.
    d.bulbTexture = &texture; // the descriptor's reference
    {
        // The copy and the assigned descriptor each take a reference (2, then 3), and leaving the
        // block drops both, back to 1.
        vekLightDesc copy(d);
        EXPECT_EQ(texture.m_refCount, 2);
        EXPECT_EQ(copy.name, "lamp");
        vekLightDesc assigned;
        assigned = copy;
        EXPECT_EQ(texture.m_refCount, 3);
    }
    EXPECT_EQ(texture.m_refCount, 1);

    // The bulb texture is fetched by name, and kept unless reloaded.
    static Counted loaded;
    loaded.m_refCount = 1;
    vekLightDesc::s_loadTexture = [](const char*) -> vekRefObject* { return &loaded; };
    d.bulbTextureName = "bulb.tga";
    // Without a forced reload the texture already held is kept.
    d.LoadBulbTexture(false);
    EXPECT_EQ(d.bulbTexture, &texture);
    // A forced reload fetches through the hook and releases the old texture, whose count falls to
    // 0.
    d.LoadBulbTexture(true);
    EXPECT_EQ(d.bulbTexture, &loaded);
    EXPECT_EQ(texture.m_refCount, 0);
    // Clears the hook so that later loads do not return this test's object.
    vekLightDesc::s_loadTexture = nullptr;
    d.SetBulbTexture(nullptr);
    EXPECT_EQ(loaded.m_refCount, 0);
}

TEST(Lights, ConstructorsFillTheirDescriptors)
{
    // Diffuse color first (g is 0.25), then position, direction and the two cone angles.
    vekSpotLight spot(0.5f, 0.25f, 1, 1, vekVec3(1, 2, 3), vekVec3(0, -1, 0), 0.3f, 0.6f);
    EXPECT_EQ(spot.m_desc.type, VEK_LIGHT_SPOT);
    EXPECT_EQ(spot.m_desc.diffuse.g, 0.25f);
    EXPECT_EQ(spot.m_desc.position.z, 3.0f);
    EXPECT_EQ(spot.m_desc.direction.y, -1.0f);
    EXPECT_EQ(spot.m_desc.theta, 0.3f);
    EXPECT_EQ(spot.m_desc.phi, 0.6f);
    // A new light has index -1 and is not enabled.
    EXPECT_EQ(spot.m_index, -1);
    EXPECT_EQ(spot.m_enabled, 0);
    vekDirectionalLight sun(1, 1, 1, 1, vekVec3(0, 0, 1));
    EXPECT_EQ(sun.m_desc.type, VEK_LIGHT_DIRECTIONAL);
    vekPointLight bulb(1, 0, 0, 1, vekVec3(4, 5, 6));
    EXPECT_EQ(bulb.m_desc.type, VEK_LIGHT_POINT);
    EXPECT_EQ(bulb.m_desc.position.x, 4.0f);

    // Never added: disabling only clears the flag; an inactive light is not applied.
    bulb.m_enabled = 1;
    EXPECT_TRUE(bulb.Disable());
    EXPECT_EQ(bulb.m_enabled, 0);
    bulb.m_desc.active = 0;
    EXPECT_FALSE(bulb.Apply());
    EXPECT_EQ(bulb.m_enabled, 0);
}

TEST(LightManager, IndexesRangesAndReset)
{
    vekLightManager manager;
    EXPECT_EQ(manager.Ambient(), 0xE0E0E0E0u);
    vekPointLight* first = new vekPointLight(1, 1, 1, 1, vekVec3());
    vekSpotLight* second = new vekSpotLight(1, 1, 1, 1, vekVec3(), vekVec3(0, 0, 1), 0.5f, 1.0f);
    second->m_desc.range = 10.0f;
    // AddLight returns the new number of lights; the second light, added with true, gets index 1
    // and is enabled.
    EXPECT_EQ(manager.AddLight(first, false), 1);
    EXPECT_EQ(manager.AddLight(second, true), 2);
    EXPECT_EQ(second->m_index, 1);
    // The range set to 10 reads FLT_MAX after adding.
    EXPECT_EQ(second->m_desc.range, FLT_MAX);
    EXPECT_EQ(second->m_enabled, 1);
    EXPECT_EQ(manager.GetLight(1), second);
    // Indices outside 0 to count - 1, either side, give null.
    EXPECT_EQ(manager.GetLight(5), nullptr);
    EXPECT_EQ(manager.GetLight(-1), nullptr);
    EXPECT_TRUE(manager.SetAmbient(0xFF102030, false));
    EXPECT_EQ(manager.Ambient(), 0xFF102030u);

    manager.m_default.type = VEK_LIGHT_POINT;
    // Reset empties the manager and turns the default light back into a directional light pointing
    // along -y.
    EXPECT_TRUE(manager.Reset());
    EXPECT_EQ(manager.LightCount(), 0);
    EXPECT_EQ(manager.m_default.type, VEK_LIGHT_DIRECTIONAL);
    EXPECT_EQ(manager.m_default.direction.y, -1.0f);
    EXPECT_EQ(manager.m_default.direction.x, 0.0f);
}

} // namespace
