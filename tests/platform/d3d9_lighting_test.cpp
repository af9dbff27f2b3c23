/*
 * Tests fixed-function lighting and transform state on the device. The tests cover directional,
 * point and spot lights with attenuation, range and cones, lights switched between draws, material
 * and vertex colour sources, and how lit colour combines with specular, fog and a second texture
 * stage. They also check the light, material and transform state the device keeps, the depth range
 * the projection accepts, and how the engine's light manager maps its light descriptors onto
 * device lights. Most tests draw the triangle built by Triangle and check three sampled pixels
 * with ExpectShade, allowing up to 2 off in each channel.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "d3d9/d3d9.h"
#include "device_fixture.h"
#include "veklight.h"
#include "windows/pc/ivek.h"

namespace {

using namespace d3d9;

// Used to turn degrees into radians and to build the spot cone angles.
constexpr float kPi = 3.14159265f;

// Matches D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE, 28 bytes. PlainVertex below drops the
// colour for XYZ | NORMAL, 24 bytes.
struct LitVertex
{
    float x, y, z;
    float nx, ny, nz;
    uint32_t colour;
};

struct PlainVertex
{
    float x, y, z;
    float nx, ny, nz;
};

// D3DMATRIX is stored row by row and used with row vectors, so a point maps as v times M.
const D3DMATRIX kIdentity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
// Quarter turns about x: (x, y, z) to (x, -z, y) and back.
const D3DMATRIX kTurnX{{{1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}, {0, 0, 0, 1}}};
// kTurnBackX maps (x, y, z) to (x, z, -y) and is the inverse of kTurnX. As world matrix followed
// by view, the pair cancels, so the triangle reaches the screen where it would with identity,
// while its world-space position and normal are turned.
const D3DMATRIX kTurnBackX{{{1, 0, 0, 0}, {0, 0, -1, 0}, {0, 1, 0, 0}, {0, 0, 0, 1}}};

// An equilateral triangle of circumradius 10 around the middle of the screen at depth 0.5,
// facing the camera: every vertex lies at the same distance and angle from a light on the axis,
// so per-vertex lighting shades it evenly.
template <class V>
void Triangle(V v[3])
{
    // The angles put the vertices at (0, 10), (8.66, -5) and (-8.66, -5).
    const float angles[3] = {90.0f, 330.0f, 210.0f}; // clockwise on screen
    for (int i = 0; i < 3; i++) {
        const float a = angles[i] * kPi / 180.0f;
        v[i].x = 10.0f * std::cos(a);
        v[i].y = 10.0f * std::sin(a);
        // Every vertex sits at depth 0.5 with normal (0, 0, -1), facing a camera that looks along
        // +z.
        v[i].z = 0.5f;
        v[i].nx = 0.0f;
        v[i].ny = 0.0f;
        v[i].nz = -1.0f;
    }
}

class LightingTest : public DeviceFixture
{
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        // With culling off, the triangle's winding cannot hide it.
        dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    }

    // Every sampled pixel is the colour within 2 in each channel.
    void ExpectShade(float r, float g, float b, const char* what)
    {
        // Expected channels are rounded to 0..255 steps. For example a factor of 0.8 on red
        // 200/255 gives 160.
        const int expected[3] = {static_cast<int>(std::lround(r * 255.0f)), static_cast<int>(std::lround(g * 255.0f)),
                                 static_cast<int>(std::lround(b * 255.0f))};
        for (auto [x, y] : {std::pair{8, 8}, {2, 3}, {13, 13}}) {
            const uint32_t p = Pixel(x, y);
            // Pixel packs red in bits 16..23, green in 8..15 and blue in 0..7.
            const int got[3] = {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
                                static_cast<int>(p & 0xFF)};
            // Expected values are clamped to 255 because lit sums can pass 1. In the material test
            // red comes to about 1.02, which the target stores as 255.
            for (int c = 0; c < 3; c++)
                EXPECT_LE(std::abs(got[c] - std::min(expected[c], 255)), 2)
                    << what << " at " << x << "," << y << " channel " << c << ": " << std::hex << p;
        }
    }
};

// position and direction follow D3DLIGHT9. range, the attenuations and the cone angles are copied
// into the light as they stand.
struct LightCase
{
    const char* name;
    D3DLIGHTTYPE type;
    D3DVECTOR position, direction;
    float range, attenuation0, attenuation1, theta, phi;
    bool turnedCamera; // the camera turned one way and the triangle the other
    float factor;      // of the vertex colour times the light's colour
};

TEST_F(LightingTest, LitTriangleShowsTheLightsShade)
{
    // Point lights 10 in front of the triangle's plane: distance to each vertex sqrt(200),
    // N.L = 1/sqrt(2), attenuation 1 / (0.5 + 0.05 d).
    const float d = std::sqrt(200.0f);
    // The light at z -9.5 is 10 from the plane at 0.5 and 10 off-axis from each vertex, so d is
    // about 14.14. N.L is 10/d, about 0.707, and attenuation is 1/(0.5 + 0.707), about 0.828,
    // giving a product of about 0.586.
    const float point = (10.0f / d) / (0.5f + 0.05f * d);
    // Each vertex is 45 degrees off the spot axis. Theta pi/3 and phi 2pi/3 give half-angles of 30
    // and 60 degrees. With a Falloff of 1 the factor is (cos 45 - cos 60)/(cos 30 - cos 60) =
    // 0.207/0.366, about 0.566.
    const float penumbra = (std::cos(kPi / 4) - std::cos(kPi / 3)) / (std::cos(kPi / 6) - std::cos(kPi / 3));
    const D3DVECTOR front{0, 0, -9.5f}, axis{0, 0, 1}, none{0, 0, 0};
    // Directional: -N.dir = 0.8. Out of range: range 14 is less than d, about 14.14, so the light
    // gives 0. Inner cone: a half-angle of 50 is more than 45, so full light. Outside the cone: a
    // half-angle of 40 is less than 45, so 0. The turned cases move the light by the same turn as
    // the triangle, (x, y, z) to (x, z, -y), so the expected shade is unchanged.
    const LightCase cases[] = {
        {"directional", D3DLIGHT_DIRECTIONAL, none, {0, 0.6f, 0.8f}, 0, 1, 0, 0, 0, false, 0.8f},
        {"directional, turned camera", D3DLIGHT_DIRECTIONAL, none, {0, 0.8f, -0.6f}, 0, 1, 0, 0, 0, true, 0.8f},
        {"point", D3DLIGHT_POINT, front, none, 100, 0.5f, 0.05f, 0, 0, false, point},
        {"point, turned camera", D3DLIGHT_POINT, {0, -9.5f, 0}, none, 100, 0.5f, 0.05f, 0, 0, true, point},
        {"point out of range", D3DLIGHT_POINT, front, none, 14, 0.5f, 0.05f, 0, 0, false, 0},
        {"spot, inside the inner cone", D3DLIGHT_SPOT, front, axis, 100, 0.5f, 0.05f, kPi * 100 / 180, kPi * 2 / 3,
         false, point},
        {"spot, in the penumbra", D3DLIGHT_SPOT, front, axis, 100, 0.5f, 0.05f, kPi / 3, kPi * 2 / 3, false,
         point * penumbra},
        {"spot, vertices outside the cone", D3DLIGHT_SPOT, front, axis, 100, 0.5f, 0.05f, kPi / 6, kPi * 80 / 180,
         false, 0},
    };
    LitVertex v[3];
    Triangle(v);
    for (LitVertex& x : v)
        x.colour = 0xFFC864FA; // (200, 100, 250)
    ASSERT_EQ(dev_->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE), D3D_OK);
    for (const LightCase& c : cases) {
        D3DLIGHT9 light;
        light.Type = c.type;
        // The light's blue is 0.5, which is why the expected blue below carries an extra 0.5.
        light.Diffuse = {1.0f, 1.0f, 0.5f, 1.0f};
        light.Position = c.position;
        light.Direction = c.direction;
        light.Range = c.range;
        light.Attenuation0 = c.attenuation0;
        light.Attenuation1 = c.attenuation1;
        light.Theta = c.theta;
        light.Phi = c.phi;
        light.Falloff = 1.0f;
        // Slot 3 is reused for every case, so each SetLight replaces the light the previous case
        // drew with.
        ASSERT_EQ(dev_->SetLight(3, &light), D3D_OK);
        ASSERT_EQ(dev_->LightEnable(3, true), D3D_OK);
        // The turned cases set world to kTurnBackX and view to kTurnX, and the straight cases set
        // both to identity, so no case inherits the previous case's transforms.
        dev_->SetTransform(D3DTS_WORLD, c.turnedCamera ? &kTurnBackX : &kIdentity);
        dev_->SetTransform(D3DTS_VIEW, c.turnedCamera ? &kTurnX : &kIdentity);
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof v[0]), D3D_OK);
        // Directional example: red 200 times 0.8 gives 160, green 80, and blue 250 times 0.5 times
        // 0.8 gives 100.
        ExpectShade(200 / 255.0f * c.factor, 100 / 255.0f * c.factor, 250 / 255.0f * 0.5f * c.factor, c.name);
    }
}

TEST_F(LightingTest, LightsSwitchedBetweenDrawsShowInTheNextDraw)
{
    LitVertex v[3];
    Triangle(v);
    for (LitVertex& x : v)
        x.colour = 0xFFFFFFFF;
    ASSERT_EQ(dev_->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE), D3D_OK);
    D3DLIGHT9 red, green;
    red.Diffuse = {1.0f, 0.0f, 0.0f, 1.0f};
    green.Diffuse = {0.0f, 1.0f, 0.0f, 1.0f};
    ASSERT_EQ(dev_->SetLight(0, &red), D3D_OK);
    // Green sits in slot 6, the seventh light, so lights beyond the first must also reach the
    // draw.
    ASSERT_EQ(dev_->SetLight(6, &green), D3D_OK);
    struct Step
    {
        const char* what;
        bool lighting, redOn, greenOn;
        float r, g, b;
    } steps[] = {
        {"red", true, true, false, 1, 0, 0},
        {"red and the seventh light green", true, true, true, 1, 1, 0},
        {"green alone", true, false, true, 0, 1, 0},
        {"lighting off", false, false, true, 1, 1, 1},
        {"lighting on again", true, false, true, 0, 1, 0},
        {"none", true, false, false, 0, 0, 0},
        {"red again", true, true, false, 1, 0, 0},
    };
    // Each step sets lighting and both enables before it clears and draws, so the picture depends
    // only on the current step. With lighting off the white vertex colour passes through
    // unchanged.
    for (const Step& s : steps) {
        dev_->SetRenderState(D3DRS_LIGHTING, s.lighting ? 1 : 0);
        dev_->LightEnable(0, s.redOn);
        dev_->LightEnable(6, s.greenOn);
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof v[0]), D3D_OK);
        ExpectShade(s.r, s.g, s.b, s.what);
    }
}

TEST_F(LightingTest, MaterialAmbientAndColourSources)
{
    D3DLIGHT9 light;
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Direction = {0, 0.6f, 0.8f}; // N.L = 0.8
    light.Diffuse = {1, 1, 1, 1};
    light.Ambient = {0.1f, 0.1f, 0.1f, 1};
    dev_->SetLight(0, &light);
    dev_->LightEnable(0, true);
    D3DMATERIAL9 m;
    m.Diffuse = {1.0f, 0.5f, 0.25f, 1.0f};
    m.Ambient = {0.2f, 0.2f, 0.2f, 1.0f};
    m.Emissive = {0.1f, 0.0f, 0.0f, 1.0f};
    ASSERT_EQ(dev_->SetMaterial(&m), D3D_OK);
    // 0x80 is 128/255, about 0.502. The ambient term is material ambient 0.2 times (0.502 plus the
    // light's 0.1), about 0.120.
    dev_->SetRenderState(D3DRS_AMBIENT, 0xFF808080);
    const float ambient = 0.2f * (128 / 255.0f + 0.1f);

    // Without vertex colours the material gives the diffuse colour.
    PlainVertex plain[3];
    Triangle(plain);
    dev_->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, plain, sizeof plain[0]), D3D_OK);
    // Red is emissive 0.1 plus 0.120 plus 0.8, which is 1.02 and clamps to 255. Green is 0.120
    // plus 0.8 times 0.5, which is 0.520, or 133. Blue is 0.120 plus 0.2, which is 0.320, or 82.
    ExpectShade(0.1f + ambient + 0.8f, ambient + 0.4f, ambient + 0.2f, "material");

    // With them, the vertex colour, unless the source says material.
    LitVertex coloured[3];
    Triangle(coloured);
    for (LitVertex& x : coloured)
        x.colour = 0xFF4080C0;
    dev_->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE);
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, coloured, sizeof coloured[0]);
    // The vertex colour replaces only the material's diffuse. Emissive and ambient still come from
    // the material. Red becomes 0.1 plus 0.120 plus 0.8 times 0.251, which is 0.421.
    ExpectShade(0.1f + ambient + 0.8f * 0x40 / 255.0f, ambient + 0.8f * 0x80 / 255.0f, ambient + 0.8f * 0xC0 / 255.0f,
                "vertex colour");
    // D3DMCS_MATERIAL makes diffuse come from the material even though the vertices carry a
    // colour, giving the same shade as the plain vertices.
    dev_->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, coloured, sizeof coloured[0]);
    ExpectShade(0.1f + ambient + 0.8f, ambient + 0.4f, ambient + 0.2f, "material source");

    // Unlit, the vertex colour as it is.
    dev_->SetRenderState(D3DRS_LIGHTING, 0);
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, coloured, sizeof coloured[0]);
    ExpectShade(0x40 / 255.0f, 0x80 / 255.0f, 0xC0 / 255.0f, "unlit");
}

TEST_F(LightingTest, LitDrawsHandOnWhatTheLaterStagesRead)
{
    // A light along the view axis: N.L = 1 and, seen from afar, N.H = 1. Red diffuse, green
    // specular on a white material; a blue fog halfway; a second texture stage reading the
    // second coordinate set from a texture black on its left half and white on its right.
    D3DLIGHT9 light;
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Direction = {0, 0, 1};
    // N.L is 1, so diffuse gives red 0.5. Specular gives green 0.5 because N.H is 1, whatever the
    // power of 8.
    light.Diffuse = {0.5f, 0, 0, 1};
    light.Specular = {0, 0.5f, 0, 1};
    ASSERT_EQ(dev_->SetLight(0, &light), D3D_OK);
    ASSERT_EQ(dev_->LightEnable(0, true), D3D_OK);
    D3DMATERIAL9 m{};
    m.Diffuse = {1, 1, 1, 1};
    m.Specular = {1, 1, 1, 1};
    m.Power = 8.0f;
    ASSERT_EQ(dev_->SetMaterial(&m), D3D_OK);
    // With no local viewer the view direction is fixed along the axis, so the half vector lines up
    // with the normal and N.H is 1 at every vertex.
    dev_->SetRenderState(D3DRS_LOCALVIEWER, 0);
    const float fogStart = 0.0f, fogEnd = 1.0f; // the triangle lies at depth 0.5
    DWORD bits;
    // Render states are DWORDs, so the float fog bounds go in as their bit patterns, copied with
    // memcpy.
    std::memcpy(&bits, &fogStart, sizeof bits);
    dev_->SetRenderState(D3DRS_FOGSTART, bits);
    std::memcpy(&bits, &fogEnd, sizeof bits);
    dev_->SetRenderState(D3DRS_FOGEND, bits);
    dev_->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    dev_->SetRenderState(D3DRS_FOGCOLOR, 0xFF0000FF);

    // Per the comment above, black on the left half and white on the right, so u1 0.25 reads black
    // and 0.75 reads white.
    Texture* halves = BlackWhiteTexture();
    ASSERT_NE(halves, nullptr);

    struct Vertex
    {
        float x, y, z, nx, ny, nz;
        uint32_t colour;
        float u0, v0, u1, v1;
    };
    // Linear fog at depth 0.5 between 0 and 1 keeps half the colour and adds half the fog blue.
    // Red 0.5 becomes 0.25 and blue becomes 0.5. "all at once": diffuse plus specular gives (0.5,
    // 0.5, 0), white modulation keeps it, and fog halves it and adds blue, giving (0.25, 0.25,
    // 0.5).
    struct Case
    {
        const char* name;
        bool specular, fog, secondStage;
        float u1; // where the second set reads the texture
        float r, g, b;
    } cases[] = {
        {"diffuse alone", false, false, false, 0.0f, 0.5f, 0.0f, 0.0f},
        {"specular added", true, false, false, 0.0f, 0.5f, 0.5f, 0.0f},
        {"fogged", false, true, false, 0.0f, 0.25f, 0.0f, 0.5f},
        {"second set on white", false, false, true, 0.75f, 0.5f, 0.0f, 0.0f},
        {"second set on black", false, false, true, 0.25f, 0.0f, 0.0f, 0.0f},
        {"all at once", true, true, true, 0.75f, 0.25f, 0.25f, 0.5f},
        {"diffuse alone again", false, false, false, 0.0f, 0.5f, 0.0f, 0.0f},
    };
    ASSERT_EQ(dev_->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX2), D3D_OK);
    for (const Case& c : cases) {
        Vertex v[3];
        Triangle(v);
        for (Vertex& x : v) {
            x.colour = 0xFFFFFFFF;
            x.u0 = x.v0 = 0.25f; // the first stage has no texture: this set is never read
            x.u1 = c.u1;
            x.v1 = 0.5f;
        }
        dev_->SetRenderState(D3DRS_SPECULARENABLE, c.specular ? 1 : 0);
        dev_->SetRenderState(D3DRS_FOGENABLE, c.fog ? 1 : 0);
        dev_->SetTexture(1, c.secondStage ? halves : nullptr);
        // MODULATE multiplies stage 1's texture with the colour from stage 0. DISABLE ends the
        // stage chain at stage 1, so stage 0's output reaches the target unchanged.
        dev_->SetTextureStageState(1, D3DTSS_COLOROP, c.secondStage ? D3DTOP_MODULATE : D3DTOP_DISABLE);
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof v[0]), D3D_OK);
        ExpectShade(c.r, c.g, c.b, c.name);
    }
    // The texture is unbound from stage 1 before its last reference is released.
    dev_->SetTexture(1, nullptr);
    halves->Release();
}

TEST_F(LightingTest, LightsMaterialAndTransformsAreKept)
{
    D3DLIGHT9 light;
    // A slot that was never set has nothing to read back, so GetLight is refused.
    EXPECT_EQ(dev_->GetLight(0, &light), D3DERR_INVALIDCALL); // never set
    light.Type = D3DLIGHT_POINT;
    light.Range = 5.0f;
    light.Attenuation1 = 0.25f;
    // kMaxLights is one past the last slot that SetLight and LightEnable accept.
    EXPECT_EQ(dev_->SetLight(kMaxLights, &light), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev_->LightEnable(kMaxLights, true), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev_->SetLight(7, nullptr), D3DERR_INVALIDCALL);
    light.Range = -1.0f;
    // A negative range is refused. The same light with range 5 is accepted below.
    EXPECT_EQ(dev_->SetLight(7, &light), D3DERR_INVALIDCALL);
    light.Range = 5.0f;
    ASSERT_EQ(dev_->SetLight(7, &light), D3D_OK);
    D3DLIGHT9 back;
    ASSERT_EQ(dev_->GetLight(7, &back), D3D_OK);
    EXPECT_EQ(back.Type, D3DLIGHT_POINT);
    EXPECT_EQ(back.Attenuation1, 0.25f);
    bool on = true;
    ASSERT_EQ(dev_->GetLightEnable(7, &on), D3D_OK);
    // SetLight stores the light but leaves the slot disabled.
    EXPECT_FALSE(on);

    // Enabling a light never set gives Direct3D's default one: white, directional along z.
    ASSERT_EQ(dev_->LightEnable(2, true), D3D_OK);
    ASSERT_EQ(dev_->GetLight(2, &back), D3D_OK);
    EXPECT_EQ(back.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_EQ(back.Diffuse.r, 1.0f);
    EXPECT_EQ(back.Direction.z, 1.0f);

    D3DMATERIAL9 m;
    ASSERT_EQ(dev_->GetMaterial(&m), D3D_OK);
    // The default material has zero diffuse.
    EXPECT_EQ(m.Diffuse.r, 0.0f);
    D3DMATRIX t;
    ASSERT_EQ(dev_->GetTransform(D3DTS_PROJECTION, &t), D3D_OK);
    // The default projection has 1 at m[2][2].
    EXPECT_EQ(t.m[2][2], 1.0f);
    ASSERT_EQ(dev_->SetTransform(D3DTS_VIEW, &kTurnX), D3D_OK);
    ASSERT_EQ(dev_->GetTransform(D3DTS_VIEW, &t), D3D_OK);
    // kTurnX has -1 at row 2, column 1, and reads back as stored.
    EXPECT_EQ(t.m[2][1], -1.0f);
    // The device refuses transform type 17.
    EXPECT_EQ(dev_->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(17), &t), D3DERR_INVALIDCALL);
}

TEST_F(LightingTest, ProjectionTakesDirect3DsDepthRange)
{
    // Depth 0 and 1 lie on the near and far planes: both are drawn, beyond them nothing.
    dev_->SetRenderState(D3DRS_LIGHTING, 0);
    dev_->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE);
    struct Case
    {
        float z;
        bool drawn;
    };
    // The probes sit just inside each end of the 0..1 depth range and just beyond each end.
    for (const Case& c : {Case{0.001f, true}, Case{0.999f, true}, Case{-0.01f, false}, Case{1.01f, false}}) {
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        LitVertex v[3];
        Triangle(v);
        for (LitVertex& x : v) {
            x.z = c.z;
            x.colour = 0xFFFFFFFF;
        }
        dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof v[0]);
        EXPECT_EQ(Pixel(8, 8), c.drawn ? 0xFFFFFFu : 0u) << c.z;
    }
}

TEST_F(LightingTest, LightDescriptorsAreApplied)
{
    // The engine's lights reach a device through the global g_vekDevice, so it points at the
    // fixture device for this test and gets its old value back at the end.
    Device* saved = g_vekDevice;
    g_vekDevice = dev_;
    struct Case
    {
        int32_t type;
        D3DLIGHTTYPE expected;
    };
    // The raw type 3, which has no named constant here, is expected to come out as a directional
    // light.
    const Case cases[] = {{VEK_LIGHT_POINT, D3DLIGHT_POINT},
                          {VEK_LIGHT_SPOT, D3DLIGHT_SPOT},
                          {VEK_LIGHT_DIRECTIONAL, D3DLIGHT_DIRECTIONAL},
                          {3, D3DLIGHT_DIRECTIONAL}};
    {
        // The engine lives in an inner scope, so it is destroyed while g_vekDevice still points at
        // the fixture device.
        ivekEngine engine;
        vekLightManager& manager = engine.m_lightManager;
        for (const Case& c : cases) {
            // The checks below read back values from this constructor, such as Diffuse.g 0.25,
            // Position z 3 and Attenuation0 1, and from the descriptor fields set after it.
            vekPointLight* light = new vekPointLight(0.5f, 0.25f, 1.0f, 1.0f, vekVec3(1, 2, 3));
            light->m_desc.type = c.type;
            light->m_desc.direction = vekVec3(0, -1, 0);
            light->m_desc.specular = vekColour(0.1f, 0.2f, 0.3f, 0.4f);
            light->m_desc.attenuation2 = 0.125f;
            light->m_desc.theta = 0.25f;
            light->m_desc.phi = 0.5f;
            // After AddLight with true, the device slot m_index holds the converted light and is
            // enabled. Range comes out as FLT_MAX.
            manager.AddLight(light, true);
            D3DLIGHT9 l;
            ASSERT_EQ(dev_->GetLight(static_cast<DWORD>(light->m_index), &l), D3D_OK);
            EXPECT_EQ(l.Type, c.expected) << c.type;
            EXPECT_EQ(l.Diffuse.g, 0.25f);
            EXPECT_EQ(l.Specular.b, 0.3f);
            EXPECT_EQ(l.Ambient.a, 1.0f);
            EXPECT_EQ(l.Position.z, 3.0f);
            EXPECT_EQ(l.Direction.y, -1.0f);
            EXPECT_EQ(l.Range, FLT_MAX);
            EXPECT_EQ(l.Falloff, 1.0f);
            EXPECT_EQ(l.Attenuation0, 1.0f);
            EXPECT_EQ(l.Attenuation2, 0.125f);
            EXPECT_EQ(l.Theta, 0.25f);
            EXPECT_EQ(l.Phi, 0.5f);
            bool on = false;
            dev_->GetLightEnable(static_cast<DWORD>(light->m_index), &on);
            EXPECT_TRUE(on);
        }
        // An inactive descriptor leaves the device light as it was.
        vekLight* first = manager.GetLight(0);
        // With the descriptor inactive, SetRange returns false and the device light keeps a range
        // of FLT_MAX.
        first->m_desc.active = 0;
        EXPECT_FALSE(first->SetRange(3.0f));
        D3DLIGHT9 l;
        dev_->GetLight(0, &l);
        EXPECT_EQ(l.Range, FLT_MAX);

        // SetAmbient with true writes the colour into D3DRS_AMBIENT unchanged.
        EXPECT_TRUE(manager.SetAmbient(0xFF336699, true));
        DWORD ambient = 0;
        dev_->GetRenderState(D3DRS_AMBIENT, &ambient);
        EXPECT_EQ(ambient, 0xFF336699u);

        // Lights switched off go dark on the device.
        manager.Clear();
        bool on = true;
        dev_->GetLightEnable(1, &on);
        EXPECT_FALSE(on);
    }
    g_vekDevice = saved;
}

} // namespace
