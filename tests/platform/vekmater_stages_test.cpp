/*
 * Checks how a material sets up the device's texture stages and samplers for each technique, using
 * the fixture's device, four slot textures and a sentinel. Each check first fills the device with
 * marker values: the sentinel texture, coordinate set 7 and a bias of 12345. It then applies a
 * technique and reads the device back, so any value the technique never writes shows up as the
 * marker. A technique takes either vekAllPasses, which sets every stage at once, or a pass number,
 * which sets one stage for that pass. Engine options and capabilities are changed between
 * applications and restored afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "engine_device_fixture.h"
#include "ivekmater.h"
#include "vekmater.h"

namespace {

using namespace d3d9;

// Stage states hold floats as their bit pattern, so the expected float is copied byte for byte
// into a DWORD to compare with what the device returns; memcpy avoids reading a float through a
// DWORD pointer.
DWORD Bits(float f)
{
    DWORD v;
    std::memcpy(&v, &f, sizeof v);
    return v;
}

// A material whose four slots hold four different textures, on the fixture's device.
class StageTest : public EngineDeviceFixture
{
protected:
    void SetUp() override
    {
        EngineDeviceFixture::SetUp();
        // A fatal failure in the fixture's own setup stops here, before any texture or material is
        // made.
        if (HasFatalFailure())
            return;
        // Slot s gets a 1 x 1 texture that differs only in its low byte (slot 2 holds 0xFF000002)
        // and is loaded by name into the slot of the same number; the white sentinel stays outside
        // the material, so Bound can recognise a stage the technique left alone.
        const char* names[4] = {"s0", "s1", "s2", "s3"};
        material_ = new ivekMaterial;
        for (int s = 0; s < 4; ++s) {
            slots_[s] = MakeTexture(names[s], 1, 1, {0xFF000000u | static_cast<uint32_t>(s)});
            ASSERT_TRUE(material_->LoadTextureSlot(s, names[s], 0, 0, true));
        }
        sentinel_ = MakeTexture("sentinel", 1, 1, {0xFFFFFFFF});
    }
    void TearDown() override
    {
        // material_ is still null when SetUp stopped early.
        if (material_)
            material_->Release(true);
        EngineDeviceFixture::TearDown();
    }
    // Reads one stage state back; on a failed read the failure is reported and 0 is returned.
    DWORD Stage(DWORD stage, D3DTEXTURESTAGESTATETYPE type)
    {
        DWORD v = 0;
        EXPECT_EQ(dev_->GetTextureStageState(stage, type, &v), D3D_OK);
        return v;
    }
    DWORD Sampler(DWORD stage, D3DSAMPLERSTATETYPE type)
    {
        DWORD v = 0;
        EXPECT_EQ(dev_->GetSamplerState(stage, type, &v), D3D_OK);
        return v;
    }
    // The slot whose texture a stage binds: 0 to 3, 4 for the sentinel, -1 for none.
    int Bound(DWORD stage)
    {
        BaseTexture* t = dev_->StageTexture(stage);
        for (int s = 0; s < 4; ++s)
            if (t == DeviceTextureOf(slots_[s]))
                return s;
        // 99 marks a texture that belongs neither to a slot nor to the sentinel.
        return t == DeviceTextureOf(sentinel_) ? 4 : (t ? 99 : -1);
    }

    ivekMaterial* material_ = nullptr;
    vekTexture* slots_[4] = {};
    vekTexture* sentinel_ = nullptr;
};

// Short names for the colour operations, so each row of the table fits on a line.
constexpr DWORD DIS = D3DTOP_DISABLE, SEL = D3DTOP_SELECTARG1, MOD = D3DTOP_MODULATE, ADD = D3DTOP_ADD,
                BMP = D3DTOP_BUMPENVMAP;

TEST_F(StageTest, TechniquesSetStagesAndBindSlots)
{
    using Apply = bool (vekMaterial::*)(int32_t);
    // One row gives the technique and pass to apply, then for each stage the expected colour
    // operation, coordinate set and bound slot; sets lists only the enabled stages, and its
    // zero-filled rest is never read.
    struct Case
    {
        const char* what;
        Apply apply;
        int32_t pass;
        DWORD ops[4];
        DWORD sets[4]; // texture-coordinate set of each enabled stage
        int bound[4];  // 4: left as it was
    } cases[] = {
        {"0", &vekMaterial::ApplyTechnique0, vekAllPasses, {MOD, DIS, DIS, DIS}, {0}, {0, 4, 4, 4}},
        {"1", &vekMaterial::ApplyTechnique1, vekAllPasses, {MOD, DIS, DIS, DIS}, {0}, {2, 4, 4, 4}},
        {"2", &vekMaterial::ApplyTechnique2, vekAllPasses, {SEL, ADD, DIS, DIS}, {0, 1}, {0, 2, 4, 4}},
        {"3", &vekMaterial::ApplyTechnique3, vekAllPasses, {SEL, MOD, DIS, DIS}, {0, 1}, {0, 3, 4, 4}},
        {"4", &vekMaterial::ApplyTechnique4, vekAllPasses, {SEL, ADD, MOD, DIS}, {0, 2, 1}, {0, 2, 3, 4}},
        {"5", &vekMaterial::ApplyTechnique5, vekAllPasses, {SEL, BMP, DIS, DIS}, {0, 0}, {0, 1, 4, 4}},
        {"6", &vekMaterial::ApplyTechnique6, vekAllPasses, {SEL, BMP, ADD, DIS}, {0, 0, 1}, {0, 1, 2, 4}},
        // The passes of the one-stage forms, in the order a draw runs them.
        {"7/0", &vekMaterial::ApplyTechnique2, 0, {SEL, DIS, DIS, DIS}, {0}, {0, 4, 4, 4}},
        {"7/1", &vekMaterial::ApplyTechnique2, 1, {ADD, DIS, DIS, DIS}, {1}, {2, 4, 4, 4}},
        {"8/0", &vekMaterial::ApplyTechnique3, 0, {SEL, DIS, DIS, DIS}, {0}, {0, 4, 4, 4}},
        {"8/1", &vekMaterial::ApplyTechnique3, 1, {ADD, DIS, DIS, DIS}, {1}, {3, 4, 4, 4}},
        {"9/0", &vekMaterial::ApplyTechnique4, 0, {SEL, DIS, DIS, DIS}, {0}, {0, 4, 4, 4}},
        {"9/1", &vekMaterial::ApplyTechnique4, 1, {ADD, DIS, DIS, DIS}, {1}, {3, 4, 4, 4}},
        {"9/2", &vekMaterial::ApplyTechnique4, 2, {ADD, DIS, DIS, DIS}, {2}, {2, 4, 4, 4}},
    };
    // For example, technique 2 over all passes selects slot 0 on stage 0 with set 0 and adds slot
    // 2 on stage 1 with set 1; its pass 1 on its own puts that same add, slot 2 and set 1 on stage
    // 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every stage is reset to the sentinel and to coordinate set 7, which no row expects, so a
        // stage the technique does not bind reads 4 and a set it does not write fails the check.
        for (DWORD s = 0; s < 4; ++s) {
            dev_->SetTexture(s, DeviceTextureOf(sentinel_));
            dev_->SetTextureStageState(s, D3DTSS_TEXCOORDINDEX, 7);
        }
        vekMaterial* m = material_;
        const bool applied = (m->*c.apply)(c.pass);
        ASSERT_TRUE(applied);
        for (DWORD s = 0; s < 4; ++s) {
            EXPECT_EQ(Stage(s, D3DTSS_COLOROP), c.ops[s]) << "stage " << s;
            EXPECT_EQ(Bound(s), c.bound[s]) << "stage " << s;
            if (c.ops[s] == DIS)
                continue;
            EXPECT_EQ(Stage(s, D3DTSS_COLORARG1), D3DTA_TEXTURE);
            EXPECT_EQ(Stage(s, D3DTSS_COLORARG2), D3DTA_CURRENT);
            EXPECT_EQ(Stage(s, D3DTSS_ALPHAOP), DIS);
            EXPECT_EQ(Stage(s, D3DTSS_TEXCOORDINDEX), c.sets[s]) << "stage " << s;
        }
    }

    // The bump stage's matrix, scale and offset.
    ASSERT_TRUE(material_->ApplyTechnique5(vekAllPasses));
    // With a bump stage, the matrix is half the identity, the luminance scale is 1 and the offset
    // is 0, each compared as float bits.
    const DWORD b = vekMaterial::kBumpStage;
    EXPECT_EQ(Stage(b, D3DTSS_BUMPENVMAT00), Bits(0.5f));
    EXPECT_EQ(Stage(b, D3DTSS_BUMPENVMAT01), Bits(0.0f));
    EXPECT_EQ(Stage(b, D3DTSS_BUMPENVMAT10), Bits(0.0f));
    EXPECT_EQ(Stage(b, D3DTSS_BUMPENVMAT11), Bits(0.5f));
    EXPECT_EQ(Stage(b, D3DTSS_BUMPENVLSCALE), Bits(1.0f));
    EXPECT_EQ(Stage(b, D3DTSS_BUMPENVLOFFSET), Bits(0.0f));

    // Untextured: every stage off; technique 0 without a base texture binds nothing.
    ASSERT_TRUE(material_->ApplyUntextured());
    for (DWORD s = 0; s < 4; ++s)
        EXPECT_EQ(Stage(s, D3DTSS_COLOROP), DIS);
    // Emptying slot 0 removes the base texture; technique 0 then leaves stage 0 with no texture at
    // all, not the slot 0 texture technique 5 bound before.
    material_->LoadTextureSlot(0, nullptr, 0, 0, true);
    ASSERT_TRUE(material_->ApplyTechnique0(vekAllPasses));
    EXPECT_EQ(Bound(0), -1);
}

TEST_F(StageTest, UnknownPassesAndRefusedMaterials)
{
    // Distinct diffuse and power values let the device material show whether this material was
    // applied.
    material_->SetDiffuse(0.25f, 0.5f, 0.75f);
    material_->SetPower(9.0f);
    const std::function<bool(int32_t)> techniques[] = {[&](int32_t p) { return material_->ApplyTechnique0(p); },
                                                       [&](int32_t p) { return material_->ApplyTechnique1(p); },
                                                       [&](int32_t p) { return material_->ApplyTechnique2(p); },
                                                       [&](int32_t p) { return material_->ApplyTechnique3(p); },
                                                       [&](int32_t p) { return material_->ApplyTechnique4(p); },
                                                       [&](int32_t p) { return material_->ApplyTechnique5(p); },
                                                       [&](int32_t p) { return material_->ApplyTechnique6(p); }};
    // The first pass number each technique lacks: techniques 0, 1, 5 and 6 have pass 0 only,
    // techniques 2 and 3 have two passes, and technique 4 has three.
    const int32_t firstUnknown[] = {1, 1, 2, 2, 3, 1, 1};
    for (int t = 0; t < 7; ++t) {
        SCOPED_TRACE(t);
        // The device material is overwritten before each call, so the values read back can only
        // come from this technique.
        D3DMATERIAL9 cleared;
        dev_->SetMaterial(&cleared);
        EXPECT_FALSE(techniques[t](firstUnknown[t]));
        D3DMATERIAL9 m;
        dev_->GetMaterial(&m);
        EXPECT_FLOAT_EQ(m.Diffuse.b, 0.75f); // the material was set before the pass was refused
        EXPECT_FLOAT_EQ(m.Power, 9.0f);
        // The ambient green reads 0.5, the diffuse green, so the applied ambient follows the
        // diffuse colour.
        EXPECT_FLOAT_EQ(m.Ambient.g, 0.5f);
        // The negative pass number -2 is refused as well.
        EXPECT_FALSE(techniques[t](-2));
    }
    g_vekDevice = nullptr; // no device: nothing applies
    for (int t = 0; t < 7; ++t)
        EXPECT_FALSE(techniques[t](vekAllPasses));
    EXPECT_FALSE(material_->ApplyUntextured());
    // Restored before the test ends so TearDown releases the material with a device in place; only
    // EXPECTs come in between, so nothing returns early past this line.
    g_vekDevice = dev_;
}

TEST_F(StageTest, ModulateStrengthAndBaseAlpha)
{
    // With normal modulation off, modulating stages double their product: technique 0's stage 0
    // and technique 3's stage 1 use MODULATE2X, while technique 2's additive stage 1 stays ADD.
    engine_->m_textureManager.DisableNormalModulate();
    ASSERT_TRUE(material_->ApplyTechnique0(vekAllPasses));
    EXPECT_EQ(Stage(0, D3DTSS_COLOROP), D3DTOP_MODULATE2X);
    ASSERT_TRUE(material_->ApplyTechnique2(vekAllPasses));
    EXPECT_EQ(Stage(1, D3DTSS_COLOROP), ADD);
    ASSERT_TRUE(material_->ApplyTechnique3(vekAllPasses));
    EXPECT_EQ(Stage(1, D3DTSS_COLOROP), D3DTOP_MODULATE2X);
    // Turned back on so the alpha checks below run with normal modulation.
    engine_->m_textureManager.EnableNormalModulate();

    // An alpha base texture selects the texture's alpha on every stage set.
    vekTexture* alpha = MakeTexture("alpha", 1, 1, {0x80FFFFFF}, true);
    material_->SetTexture(alpha->Grab());
    ASSERT_TRUE(material_->ApplyTechnique2(vekAllPasses));
    for (DWORD s = 0; s < 2; ++s) {
        EXPECT_EQ(Stage(s, D3DTSS_ALPHAOP), SEL);
        EXPECT_EQ(Stage(s, D3DTSS_ALPHAARG1), D3DTA_TEXTURE);
    }
}

TEST_F(StageTest, SamplerFiltersFromOptionsAndCaps)
{
    // One row holds a change to the wanted options and to the device's capabilities, the filters
    // and addressing expected on both of technique 2's stages, and whether the mip bias is
    // written.
    struct Case
    {
        const char* what;
        std::function<void(vekRenderOptions& options, vekRenderOptions& caps)> change;
        DWORD mag, min, mip, address;
        bool bias;
    } cases[] = {
        {"defaults", [](auto&, auto&) {}, D3DTEXF_ANISOTROPIC, D3DTEXF_ANISOTROPIC, D3DTEXF_LINEAR, D3DTADDRESS_WRAP,
         true},
        {"no mips wanted", [](auto& o, auto&) { o.mipMapping = 0; }, D3DTEXF_ANISOTROPIC, D3DTEXF_ANISOTROPIC,
         D3DTEXF_NONE, D3DTADDRESS_WRAP, false},
        {"no mip bias on the device", [](auto&, auto& c) { c.mipMapping = 0; }, D3DTEXF_ANISOTROPIC,
         D3DTEXF_ANISOTROPIC, D3DTEXF_NONE, D3DTADDRESS_WRAP, false},
        {"linear wanted", [](auto& o, auto&) { o.magAnisotropic = o.minAnisotropic = o.mipLinear = 0; }, D3DTEXF_LINEAR,
         D3DTEXF_LINEAR, D3DTEXF_POINT, D3DTADDRESS_WRAP, true},
        {"point device", [](auto&, auto& c) { c.magAnisotropic = c.magLinear = c.minAnisotropic = c.minLinear = 0; },
         D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_LINEAR, D3DTADDRESS_WRAP, true},
        {"nothing in common",
         [](auto& o, auto& c) {
             // The options now want only what the device cannot do, so every filter falls to NONE
             // and no bias is written.
             o.magPoint = o.minPoint = o.mipLinear = o.mipPoint = 0;
             c.magAnisotropic = c.magLinear = c.minAnisotropic = c.minLinear = 0;
         },
         D3DTEXF_NONE, D3DTEXF_NONE, D3DTEXF_NONE, D3DTADDRESS_WRAP, false},
        {"highest magnification",
         [](auto& o, auto& c) {
             o.magLevel4 = c.magLevel4 = 1;
             o.magLevel5 = 1;
         },
         D3DTEXF_ANISOTROPIC, D3DTEXF_ANISOTROPIC, D3DTEXF_LINEAR, D3DTADDRESS_WRAP, true},
        {"clamped", [](auto& o, auto&) { o.clampAddressing = 1; }, D3DTEXF_ANISOTROPIC, D3DTEXF_ANISOTROPIC,
         D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, true},
    };
    // Each row starts from these saved copies, so one row's changes never carry into the next.
    const vekRenderOptions options = engine_->m_options, caps = engine_->m_caps;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine_->m_options = options;
        engine_->m_caps = caps;
        // The -0.5 bias is expected on the samplers whenever a mip filter is chosen, point as well
        // as linear.
        engine_->m_options.lodBias = -0.5f;
        c.change(engine_->m_options, engine_->m_caps);
        int32_t mag, min, mip;
        // Only the mip index is used: the test expects a nonzero index exactly when the bias is
        // written.
        material_->FilterIndices(&mag, &min, &mip);
        (void)mag;
        (void)min;
        // 12345 marks each sampler's bias, so a bias that is never written reads back as the
        // marker.
        for (DWORD s = 0; s < 2; ++s)
            dev_->SetSamplerState(s, D3DSAMP_MIPMAPLODBIAS, 12345);
        ASSERT_TRUE(material_->ApplyTechnique2(vekAllPasses));
        for (DWORD s = 0; s < 2; ++s) {
            EXPECT_EQ(Sampler(s, D3DSAMP_MAGFILTER), c.mag);
            EXPECT_EQ(Sampler(s, D3DSAMP_MINFILTER), c.min);
            EXPECT_EQ(Sampler(s, D3DSAMP_MIPFILTER), c.mip);
            EXPECT_EQ(Sampler(s, D3DSAMP_ADDRESSU), c.address);
            EXPECT_EQ(Sampler(s, D3DSAMP_ADDRESSV), c.address);
            EXPECT_EQ(Sampler(s, D3DSAMP_MIPMAPLODBIAS), c.bias ? Bits(-0.5f) : 12345u);
        }
        EXPECT_EQ(mip != 0, c.bias);
    }

    // A material's own record replaces the engine's options, not the device's capabilities.
    engine_->m_options = options;
    engine_->m_caps = caps;
    // The material's own record turns anisotropy and mips off and asks for clamping, while the
    // device keeps its capabilities, so the filters fall to linear with no mip filter.
    vekRenderOptions own = options;
    own.magAnisotropic = own.minAnisotropic = 0;
    own.mipMapping = 0;
    own.clampAddressing = 1;
    material_->m_filterOptions = &own;
    ASSERT_TRUE(material_->ApplyTechnique0(vekAllPasses));
    EXPECT_EQ(Sampler(0, D3DSAMP_MAGFILTER), D3DTEXF_LINEAR);
    EXPECT_EQ(Sampler(0, D3DSAMP_MINFILTER), D3DTEXF_LINEAR);
    EXPECT_EQ(Sampler(0, D3DSAMP_MIPFILTER), D3DTEXF_NONE);
    EXPECT_EQ(Sampler(0, D3DSAMP_ADDRESSU), D3DTADDRESS_CLAMP);
    // Cleared while own still exists, so the material does not keep pointing at this local after
    // the test ends.
    material_->m_filterOptions = nullptr;
}

} // namespace
