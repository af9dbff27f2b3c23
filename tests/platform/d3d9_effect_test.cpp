/*
 * Tests the effect loader. An effect is a text file of technique, pass, state, vertex, fragment
 * and end lines, with GLSL source between them. It is written to the test temp directory and
 * loaded with Effect::CreateFromFile. Each test follows the order SetTechnique, then set
 * parameters, then Begin, which reports the pass count, then BeginPass, which applies the pass's
 * states, then draw, EndPass and End. After End the render states are back as they were. The tests
 * also check that a later fixed-function draw samples its own texture, that a second effect from
 * the same path loads after the file is gone, and that broken sources fail with a readable reason.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "d3d9/d3d9_effect.h"
#include "device_fixture.h"

namespace {

using namespace d3d9;

// The temporary ofstream is flushed and closed at the end of its full expression, so the file is
// complete before its path is returned.
std::string WriteFile(const std::string& name, const std::string& text)
{
    const std::string path = ::testing::TempDir() + name;
    std::ofstream(path) << text;
    return path;
}

// The pass sets CULLMODE to 1, the value of D3DCULL_NONE, so the test can watch the state change
// during the pass and come back after End. colour and worldViewProj are the uniforms the test sets
// by name.
const char* const kColourEffect = R"(# a flat colour
technique Default
pass
state CULLMODE 1
vertex
uniform mat4 worldViewProj;
void main() { gl_Position = vekClip(worldViewProj * gl_Vertex); }
fragment
uniform vec4 colour;
void main() { gl_FragColor = colour; }
end
)";

// Position only, matching D3DFVF_XYZ, so the stride is 12 bytes.
struct V
{
    float x, y, z;
};

class EffectTest : public DeviceFixture
{};

TEST_F(EffectTest, AQuadTakesItsColourFromAFloat4Parameter)
{
    const std::string path = WriteFile("colour.fx", kColourEffect);
    Effect* e = nullptr;
    std::string errors;
    ASSERT_EQ(Effect::CreateFromFile(dev_, path.c_str(), &e, &errors), D3D_OK) << errors;
    ASSERT_TRUE(e->HasParameter("colour"));
    ASSERT_EQ(e->SetTechnique("Default"), D3D_OK);
    // A Direct3D scale matrix (row vectors): x halved.
    const float m[16] = {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Green 0.5 times 255 is 127.5, which rounds to 0x80, so the quad should read 0xFF8000.
    const float colour[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    e->SetMatrix("worldViewProj", m);
    e->SetVector("colour", colour);
    // Setting a parameter the effect does not declare is refused and does not fail silently.
    EXPECT_EQ(e->SetFloat("missing", 1.0f), D3DERR_INVALIDCALL);

    dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    // The quad spans clip space -1..1 in x and y. With x halved it covers only the middle half of
    // the width.
    V quad[4] = {{-1, 1, 0.5f}, {1, 1, 0.5f}, {-1, -1, 0.5f}, {1, -1, 0.5f}};
    dev_->SetFVF(D3DFVF_XYZ);
    UINT passes = 0;
    ASSERT_EQ(e->Begin(&passes, 0), D3D_OK);
    EXPECT_EQ(passes, 1u);
    ASSERT_EQ(e->BeginPass(0), D3D_OK);
    DWORD cull = 0;
    // Inside the pass, the pass's state CULLMODE 1 must be the device state.
    dev_->GetRenderState(D3DRS_CULLMODE, &cull);
    EXPECT_EQ(cull, static_cast<DWORD>(D3DCULL_NONE));
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), D3D_OK);
    e->EndPass();
    e->End();
    dev_->GetRenderState(D3DRS_CULLMODE, &cull);
    EXPECT_EQ(cull, static_cast<DWORD>(D3DCULL_CCW)); // the pass's states are undone

    // The matrix halves x: the middle is covered, the edges are not.
    EXPECT_EQ(Pixel(8, 8), 0xFF8000u);
    // Pixels 1 and 14 lie outside the middle half that the halved quad covers, so they stay black.
    EXPECT_EQ(Pixel(1, 8), 0u);
    EXPECT_EQ(Pixel(14, 8), 0u);
    e->Release();
}

TEST_F(EffectTest, AFixedFunctionDrawAfterAnEffectSamplesItsOwnTexture)
{
    // The effect samples its texture on unit 0, where the stage's texture was bound before.
    const std::string path = WriteFile("picture.fx", R"(# a texture as it is
technique Default
pass
vertex
void main() { gl_Position = vekClip(gl_Vertex); gl_TexCoord[0] = gl_MultiTexCoord0; }
fragment
uniform sampler2D picture;
void main() { gl_FragColor = texture2D(picture, gl_TexCoord[0].xy); }
end
)");
    Effect* e = nullptr;
    std::string errors;
    ASSERT_EQ(Effect::CreateFromFile(dev_, path.c_str(), &e, &errors), D3D_OK) << errors;
    ASSERT_EQ(e->SetTechnique("Default"), D3D_OK);
    // Two 1 by 1 textures: green for the fixed-function stage and blue for the effect, so each
    // pixel shows which one was sampled.
    Texture* textures[2] = {};
    const uint32_t colours[2] = {0x00FF00, 0x0000FF};
    for (int i = 0; i < 2; i++) {
        ASSERT_EQ(dev_->CreateTexture(1, 1, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &textures[i], nullptr), D3D_OK);
        D3DLOCKED_RECT lr;
        ASSERT_EQ(textures[i]->LockRect(0, &lr, nullptr, 0), D3D_OK);
        *static_cast<uint32_t*>(lr.pBits) = colours[i];
        textures[i]->UnlockRect(0);
    }
    struct TV
    {
        float x, y, z, u, v;
    } quad[4] = {{-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0}, {-1, -1, 0.5f, 0, 1}, {1, -1, 0.5f, 1, 1}};
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    // With the depth test off, each draw of the same quad overwrites the last, whatever its depth.
    dev_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    dev_->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
    dev_->SetRenderState(D3DRS_LIGHTING, 0);
    dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    // fixedDraw binds textures[0] again before each draw. An ASSERT failing inside the lambda
    // returns from the lambda only, and the test goes on.
    auto fixedDraw = [&] {
        ASSERT_EQ(dev_->SetTexture(0, textures[0]), D3D_OK);
        ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TV)), D3D_OK);
    };
    fixedDraw();
    EXPECT_EQ(Pixel(8, 8), colours[0]);

    // The effect gets the GL target and name of the blue texture, which it samples on unit 0.
    e->SetTextureObject("picture", textures[1]->GLTarget(), textures[1]->GLName());
    UINT passes = 0;
    ASSERT_EQ(e->Begin(&passes, 0), D3D_OK);
    ASSERT_EQ(e->BeginPass(0), D3D_OK);
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TV)), D3D_OK);
    e->EndPass();
    e->End();
    EXPECT_EQ(Pixel(8, 8), colours[1]);

    fixedDraw();
    // Green again means the fixed-function draw samples the stage's texture, not the one the
    // effect left on unit 0.
    EXPECT_EQ(Pixel(8, 8), colours[0]);
    for (Texture* t : textures)
        t->Release();
    e->Release();
}

TEST_F(EffectTest, EffectsOfOneFileShareTheirPrograms)
{
    const std::string path = WriteFile("shared.fx", kColourEffect);
    Effect *a = nullptr, *b = nullptr;
    ASSERT_EQ(Effect::CreateFromFile(dev_, path.c_str(), &a), D3D_OK);
    // Once compiled, the file is not read again.
    std::remove(path.c_str());
    // This succeeds although the file was removed, so the second effect must reuse what the first
    // compiled from this path.
    ASSERT_EQ(Effect::CreateFromFile(dev_, path.c_str(), &b), D3D_OK);
    a->Release();
    b->Release();
}

TEST_F(EffectTest, BrokenSourcesFailWithAReason)
{
    // expect is a substring that the error text must contain for that broken source.
    struct Case
    {
        const char* name;
        const char* text;
        const char* expect;
    } cases[] = {
        {"nopass.fx", "technique Default\nstate CULLMODE 1\n", "state outside a pass"},
        {"badstate.fx", "technique Default\npass\nstate NOSUCH 1\n", "unknown render state"},
        {"glsl.fx",
         "technique Default\npass\nvertex\nvoid main() { gl_Position = nope; }\nfragment\nvoid main() {}\nend\n",
         "vertex"},
        {"noend.fx", "technique Default\npass\nvertex\nvoid main() {}\n", "without end"},
    };
    for (const Case& c : cases) {
        const std::string path = WriteFile(c.name, c.text);
        Effect* e = nullptr;
        std::string errors;
        // On failure the output effect stays null and errors holds the reason.
        EXPECT_NE(Effect::CreateFromFile(dev_, path.c_str(), &e, &errors), D3D_OK) << c.name;
        EXPECT_EQ(e, nullptr);
        EXPECT_NE(errors.find(c.expect), std::string::npos) << c.name << ": " << errors;
    }
    Effect* e = nullptr;
    // A file that does not exist gives D3DERR_NOTFOUND. This overload takes no error string.
    EXPECT_EQ(Effect::CreateFromFile(dev_, "/nonexistent/x.fx", &e), D3DERR_NOTFOUND);
}

} // namespace
