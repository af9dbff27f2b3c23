/*
 * Fixed-function state tests: each one sets render or texture-stage state, draws pre-transformed
 * vertices of type V and reads Pixel as 0xRRGGBB. SetUp clears the target to blue, depth to 1.0
 * and stencil to 0, and sets the FVF that V's layout matches, so every draw in the tests below
 * relies on it. The state that a test changes stays set until that test ends.
 */
#include <gtest/gtest.h>

#include "d3d9/d3d9.h"
#include "device_fixture.h"

namespace {

using namespace d3d9;

// Must match D3DFVF_XYZRHW | D3DFVF_DIFFUSE: four position floats, then a packed ARGB colour.
struct V
{
    float x, y, z, rhw;
    uint32_t colour;
};

class StateTest : public DeviceFixture
{
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF0000FF, 1.0f, 0);
        dev_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    }
    // A quad over the whole target at depth z.
    void FullQuad(uint32_t colour, float z = 0.5f)
    {
        // Corners at -0.5 and 15.5 put the quad's edges on pixel edges, so exactly pixels 0 to 15
        // in each direction are covered.
        V q[4] = {{-0.5f, -0.5f, z, 1, colour},
                  {15.5f, -0.5f, z, 1, colour},
                  {-0.5f, 15.5f, z, 1, colour},
                  {15.5f, 15.5f, z, 1, colour}};
        ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(V)), D3D_OK);
    }
};

TEST_F(StateTest, DefaultCullingRemovesCounterClockwiseTrianglesOnScreen)
{
    // With y running down, (0,0) (8,0) (0,8) turns clockwise on screen.
    V cw[3] = {{-0.5f, -0.5f, 0, 1, 0xFFFF0000}, {7.5f, -0.5f, 0, 1, 0xFFFF0000}, {-0.5f, 7.5f, 0, 1, 0xFFFF0000}};
    // Swapping the last two corners reverses the winding while covering the same pixels.
    V ccw[3] = {cw[0], cw[2], cw[1]};
    struct Case
    {
        DWORD cull;
        bool cwShown, ccwShown;
    } cases[] = {{D3DCULL_CCW, true, false}, {D3DCULL_CW, false, true}, {D3DCULL_NONE, true, true}};
    for (const Case& c : cases) {
        dev_->SetRenderState(D3DRS_CULLMODE, c.cull);
        // The target is cleared to black before each draw, so a non-zero pixel (1,1), which lies
        // inside the triangle, means that triangle was drawn.
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, cw, sizeof(V));
        EXPECT_EQ(Pixel(1, 1) != 0, c.cwShown) << c.cull;
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, ccw, sizeof(V));
        EXPECT_EQ(Pixel(1, 1) != 0, c.ccwShown) << c.cull;
    }
}

TEST_F(StateTest, AlphaBlendingAndAlphaTest)
{
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    FullQuad(0x80FF0000);
    // A source alpha of 0x80 is about 0.502, so red becomes 255 × 0.502 ≈ 128 and the blue
    // background 255 × 0.498 ≈ 127; the tolerance of 2 allows for rounding.
    const uint32_t p = Pixel(3, 3);
    EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 128, 2);
    EXPECT_NEAR(static_cast<int>(p & 0xFF), 127, 2);

    // Additive.
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    FullQuad(0xFF00FF00);
    // Blue background plus green source, both weighted ONE, gives 0x00FFFF.
    EXPECT_EQ(Pixel(3, 3), 0x00FFFFu);
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);

    // Alpha below the reference fails the GREATER test.
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    dev_->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    dev_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    dev_->SetRenderState(D3DRS_ALPHAREF, 0x80);
    // Blending is off and alpha test is on: 0x40 fails against 0x80 and leaves black, while 0xC0
    // passes and writes white.
    FullQuad(0x40FFFFFF);
    EXPECT_EQ(Pixel(3, 3), 0u);
    FullQuad(0xC0FFFFFF);
    EXPECT_EQ(Pixel(3, 3), 0xFFFFFFu);
}

TEST_F(StateTest, StencilIncrementWrapsWhereSaturationDoesNot)
{
    struct Case
    {
        DWORD op;
        bool wrapped;
    } cases[] = {{D3DSTENCILOP_INCR, true}, {D3DSTENCILOP_INCRSAT, false}};
    for (const Case& c : cases) {
        // Stencil is cleared to 255, so one increment either wraps to 0 (INCR) or stays at 255
        // (INCRSAT); depth is cleared to 1.0 so the 0.5 quad passes the depth test.
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_STENCIL | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 255);
        dev_->SetRenderState(D3DRS_STENCILENABLE, 1);
        dev_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
        dev_->SetRenderState(D3DRS_STENCILPASS, c.op);
        // Colour writes are off for the first pass, so it changes only the stencil.
        dev_->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
        FullQuad(0xFFFFFFFF);
        dev_->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
        dev_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
        dev_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
        dev_->SetRenderState(D3DRS_STENCILREF, 0);
        // The red quad shows only where the stencil now equals 0, that is, only after a wrap.
        FullQuad(0xFFFF0000);
        EXPECT_EQ(Pixel(5, 5), c.wrapped ? 0xFF0000u : 0u) << c.op;
        dev_->SetRenderState(D3DRS_STENCILENABLE, 0);
    }
}

TEST_F(StateTest, DepthTestKeepsTheNearerSurfaceAndWriteMaskIsHonoured)
{
    // With the default LESSEQUAL, the green quad at 0.2 stays in front of the red one at 0.8.
    FullQuad(0xFF00FF00, 0.2f);
    FullQuad(0xFFFF0000, 0.8f);
    EXPECT_EQ(Pixel(2, 2), 0x00FF00u);
    dev_->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    dev_->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    // ALWAYS draws red over green, but with depth writes off the buffer keeps 0.2.
    FullQuad(0xFFFF0000, 0.8f);
    EXPECT_EQ(Pixel(2, 2), 0xFF0000u);
    dev_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    FullQuad(0xFFFFFFFF, 0.5f); // the depth buffer still holds 0.2
    // 0.5 is not less than or equal to 0.2, so the white quad is rejected.
    EXPECT_EQ(Pixel(2, 2), 0xFF0000u);
}

TEST_F(StateTest, FlatShadingTakesTheFirstVertexColour)
{
    dev_->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    V t[3] = {{-0.5f, -0.5f, 0, 1, 0xFFFF0000}, {15.5f, -0.5f, 0, 1, 0xFF00FF00}, {-0.5f, 15.5f, 0, 1, 0xFF0000FF}};
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, t, sizeof(V));
    EXPECT_EQ(Pixel(1, 1), 0xFF0000u);
    // Pixel (12,1) lies next to the green corner, yet with flat shading it still takes the first
    // vertex's red.
    EXPECT_EQ(Pixel(12, 1), 0xFF0000u);
}

TEST_F(StateTest, TextureStagesSelectTheirArguments)
{
    // Stage 0 selects the texture factor.
    dev_->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF00FF00);
    dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    FullQuad(0xFFFF0000);
    EXPECT_EQ(Pixel(4, 4), 0x00FF00u);
    // The complement of the diffuse colour.
    dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE | D3DTA_COMPLEMENT);
    FullQuad(0xFFFF0000);
    // The complement of red 0xFF0000 is 0x00FFFF.
    EXPECT_EQ(Pixel(4, 4), 0x00FFFFu);
    // A second stage adds the texture factor to what the first made.
    dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    dev_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    dev_->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
    dev_->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    FullQuad(0xFFFF0000);
    // Stage 0 passes red through and stage 1 adds the green factor: 0xFF0000 + 0x00FF00 =
    // 0xFFFF00.
    EXPECT_EQ(Pixel(4, 4), 0xFFFF00u);
    // A disabled first stage ends the cascade: the diffuse colour passes through.
    dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
    FullQuad(0xFF0000FF);
    EXPECT_EQ(Pixel(4, 4), 0x0000FFu);
    DWORD v = 0;
    EXPECT_EQ(dev_->GetTextureStageState(1, D3DTSS_COLOROP, &v), D3D_OK);
    // Stage 1 still reports ADD although the disabled stage 0 keeps it out of the draw.
    EXPECT_EQ(v, static_cast<DWORD>(D3DTOP_ADD));
    // Stages are numbered 0 to 7, so stage 8 is refused.
    EXPECT_EQ(dev_->SetTextureStageState(8, D3DTSS_COLOROP, D3DTOP_ADD), D3DERR_INVALIDCALL);
}

TEST_F(StateTest, DefaultsAreDirect3Ds)
{
    struct Case
    {
        D3DRENDERSTATETYPE state;
        DWORD value;
    } cases[] = {{D3DRS_ZENABLE, D3DZB_TRUE},     {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},    {D3DRS_CULLMODE, D3DCULL_CCW},
                 {D3DRS_COLORVERTEX, 1},          {D3DRS_SPECULARENABLE, 0},          {D3DRS_LIGHTING, 1},
                 {D3DRS_SRCBLEND, D3DBLEND_ONE},  {D3DRS_DESTBLEND, D3DBLEND_ZERO},   {D3DRS_COLORWRITEENABLE, 0xF},
                 {D3DRS_STENCILMASK, 0xFFFFFFFF}, {D3DRS_SHADEMODE, D3DSHADE_GOURAUD}};
    for (const Case& c : cases) {
        // The preset value makes a Get that writes nothing fail the comparison.
        DWORD v = 0xDEAD;
        ASSERT_EQ(dev_->GetRenderState(c.state, &v), D3D_OK);
        EXPECT_EQ(v, c.value) << c.state;
    }
    DWORD op = 0;
    dev_->GetTextureStageState(0, D3DTSS_COLOROP, &op);
    EXPECT_EQ(op, static_cast<DWORD>(D3DTOP_MODULATE));
    dev_->GetTextureStageState(1, D3DTSS_COLOROP, &op);
    EXPECT_EQ(op, static_cast<DWORD>(D3DTOP_DISABLE));
}

} // namespace
