/*
 * Loads effects from a description file, whose first line names the shader source beside it and
 * whose further lines declare the vertex format, the world matrix array and parameter bindings,
 * then checks the parsed bindings, the vertex declarations and the pixels a full-viewport quad
 * draws. Source builds a one-pass shader with a fragment colour the test picks; Write stores a
 * description and source pair in the scratch folder; Create passes a description path to the
 * engine's effect manager; DrawQuad clears, binds the declaration, applies parameters and draws,
 * and Pixel reads the result.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "code/fake_mesh.h"
#include "engine_fixture.h"
#include "ivekeffect.h"
#include "ivekvertx2.h"
#include "vekvertx.h"

namespace {

using namespace d3d9;

// An effect source whose fragment colour the test chooses; vertices come through a world
// array and a view-projection matrix.
std::string Source(const std::string& uniforms, const std::string& colour)
{
    // Only worlds[0] and vp reach the position, so other world elements never move the quad; the
    // fragment shader returns the given expression unchanged.
    return "technique Default\n"
           "pass\n"
           "state CULLMODE 1\n"
           "vertex\n"
           "uniform mat4 worlds[2];\n"
           "uniform mat4 vp;\n"
           "void main() { gl_Position = vekClip(vp * worlds[0] * gl_Vertex); }\n"
           "fragment\n" +
           uniforms + "\nvoid main() { gl_FragColor = " + colour + "; }\nend\n";
}

class EffectEngineTest : public EngineFixture
{
protected:
    // Lights the tests add are cleared while the engine still exists, before the base TearDown
    // destroys it.
    void TearDown() override
    {
        engine_->m_lightManager.Clear();
        EngineFixture::TearDown();
    }

    // A description next to its source, both in the scratch folder; returns the description.
    std::string Write(const std::string& name, const std::string& description, const std::string& source)
    {
        dir_.Write(name + ".fx", source);
        // The description's first line is the bare source name, which the effect resolves beside
        // the description.
        return dir_.Write(name + ".txt", name + ".fx\n" + description);
    }

    // Clears the back buffer and draws a quad over the whole viewport through the effect, with
    // world matrix 0 set first when one is given.
    void DrawQuad(ivekEffect* e, const vekMatrix* world = &g_vekIdentityMatrix)
    {
        ASSERT_NE(e, nullptr);
        // With a null world, element 0 keeps whatever was set on it before.
        if (world)
            e->SetMatrixElement(0, world);
        // Clearing to black makes any pixel the quad misses read 0x000000.
        g_vekDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        // Corners at x, y = ±1 and depth 0.5 span the clip square, so with identity world and
        // view-projection the two-triangle strip fills the viewport.
        const float quad[4][3] = {{-1, 1, 0.5f}, {1, 1, 0.5f}, {-1, -1, 0.5f}, {1, -1, 0.5f}};
        ASSERT_NE(e->m_declaration, nullptr);
        g_vekDevice->SetVertexDeclaration(e->m_declaration);
        ASSERT_TRUE(e->ApplyParameters());
        e->Begin();
        EXPECT_EQ(e->m_passes, 1u);
        EXPECT_EQ(g_vekDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof quad[0]), D3D_OK);
        e->End();
    }

    ivekEffect* Create(const std::string& description)
    {
        return static_cast<ivekEffect*>(engine_->m_effects.CreateEffect(description.c_str()));
    }
};

TEST_F(EffectEngineTest, DescriptionLinesBecomeBindings)
{
    // A 5000-character argument still yields a binding named long with argument 0, as an unknown
    // texture kind does.
    const std::string longLine = "texture_inmesh long " + std::string(5000, 'x');
    const std::string path = Write("table",
                                   "format position normal texture1 bogus\n"
                                   "world worlds 0\n"
                                   "view v\n"
                                   "viewdir\n"
                                   "constant float4 tint 1 0.5 0 1\n"
                                   "constant float f 2.5\n"
                                   "constant double d 1 2 3 4\n"
                                   "texture_inmesh bumpy bump\n"
                                   "texture_inmesh_cube env environment\n"
                                   "texture_inmesh other nonsense\n"
                                   "spotlight_infinite spot dir half\n"
                                   "no_such_keyword a b c\n" +
                                       longLine +
                                       "\r\n"
                                       "Time t\n"
                                       "time t\n",
                                   Source("uniform vec4 tint;", "tint"));
    ivekEffect e;
    ASSERT_TRUE(e.ParseDescription(path.c_str()));
    // The source exists only beside the description.
    EXPECT_EQ(e.m_sourcePath, dir_ / "table.fx");
    // The unknown format word bogus adds nothing.
    EXPECT_EQ(e.m_format, VEK_VF_POSITION | VEK_VF_NORMAL | VEK_VF_TEXTURE1);
    EXPECT_EQ(e.m_worldName, "worlds");
    // A count of 0 on the world line yields a world count of 1.
    EXPECT_EQ(e.m_worldCount, 1);

    struct Expected
    {
        int32_t code;
        const char* name;
        const char* second;
        int32_t argument;
        float values[4];
    };
    // Only recognised lines become bindings, in file order: format and world fill fields instead,
    // while viewdir, the double constant, the unknown keyword and one of the two time lines add
    // none. For texture_inmesh, bump gives argument 1, environment 2 and any other word 0; the
    // spotlight keeps its second name and, below, its third.
    const Expected expected[] = {
        {VEK_EB_VIEW, "v", "", 0, {0, 0, 0, 0}},
        {VEK_EB_FLOAT4, "tint", "", 0, {1, 0.5f, 0, 1}},
        {VEK_EB_FLOAT, "f", "", 0, {2.5f, 0, 0, 0}},
        {VEK_EB_TEXTURE_INMESH, "bumpy", "", 1, {0, 0, 0, 0}},
        {VEK_EB_TEXTURE_INMESH_CUBE, "env", "", 2, {0, 0, 0, 0}},
        {VEK_EB_TEXTURE_INMESH, "other", "", 0, {0, 0, 0, 0}},
        {VEK_EB_SPOTLIGHT_INFINITE, "spot", "dir", 0, {0, 0, 0, 0}},
        {VEK_EB_TEXTURE_INMESH, "long", "", 0, {0, 0, 0, 0}},
        {VEK_EB_TIME, "t", "", 0, {0, 0, 0, 0}},
    };
    ASSERT_EQ(e.BindingCount(), static_cast<int32_t>(std::size(expected)));
    for (int32_t i = 0; i < e.BindingCount(); i++) {
        SCOPED_TRACE(i);
        const vekEffectBinding& b = *e.BindingAt(i);
        EXPECT_EQ(b.code, expected[i].code);
        EXPECT_EQ(b.name, expected[i].name);
        EXPECT_EQ(b.secondName, expected[i].second);
        EXPECT_EQ(b.argument, expected[i].argument);
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(b.values[k], expected[i].values[k]);
    }
    EXPECT_EQ(e.BindingAt(6)->thirdName, "half");
}

TEST_F(EffectEngineTest, DeclarationsFollowTheVertexLayout)
{
    struct Element
    {
        uint16_t offset;
        uint8_t type, usage, index;
    };
    struct Case
    {
        const char* format;
        std::vector<Element> elements;
        std::vector<std::pair<int, int>> layout; // element slot and its offset in a vertex
    };
    // Offsets are running sums of element sizes: in the second case position takes 12, two
    // D3DCOLORs of 4 sit at 12 and 16, the FLOAT4 colour of 16 at 20, so texture sets start at 36
    // and 44 and the three-coordinate set at 52.
    const Case cases[] = {
        {"position normal texture1",
         {{0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
          {12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0},
          {24, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0}},
         {{VEK_VE_NORMAL, 12}, {VEK_VE_TEXTURE0, 24}}},
        // Specular lies before the float colour in a vertex; every colour and set has its index.
        {"position color specular colorf texture2 texture_3d",
         {{0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
          {12, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0},
          {16, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1},
          {20, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_COLOR, 2},
          {36, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0},
          {44, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 1},
          {52, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TEXCOORD, 2}},
         {{VEK_VE_SPECULAR, 16}, {VEK_VE_COLORF, 20}, {VEK_VE_TEXTURE0 + 1, 44}, {VEK_VE_TEXTURE_3D, 52}}},
        {"position weight3 weightindex colorf",
         {{0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
          {12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_BLENDWEIGHT, 0},
          {24, D3DDECLTYPE_UBYTE4, D3DDECLUSAGE_BLENDINDICES, 0},
          {28, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_COLOR, 0}},
         {{VEK_VE_BONEINDEX, 24}, {VEK_VE_COLORF, 28}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const std::string path = Write("decl", std::string("format ") + c.format + "\n", Source("", "vec4(1.0)"));
        ivekEffect e;
        ASSERT_TRUE(e.ParseDescription(path.c_str()));
        // The declaration comes from m_format, which ParseDescription filled from the format line.
        e.BuildDeclaration();
        ASSERT_NE(e.m_declaration, nullptr);
        D3DVERTEXELEMENT9 got[MAXD3DDECLLENGTH + 1];
        UINT n = 0;
        ASSERT_EQ(e.m_declaration->GetDeclaration(got, &n), D3D_OK);
        ASSERT_EQ(n, c.elements.size() + 1);
        for (size_t i = 0; i < c.elements.size(); i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].Stream, 0);
            EXPECT_EQ(got[i].Offset, c.elements[i].offset);
            EXPECT_EQ(got[i].Type, c.elements[i].type);
            EXPECT_EQ(got[i].Usage, c.elements[i].usage);
            EXPECT_EQ(got[i].UsageIndex, c.elements[i].index);
        }
        EXPECT_EQ(got[n - 1].Stream, 0xFF);
        // The offsets agree with where the engine's vertex layout puts the elements.
        int32_t layout[VEK_VE_COUNT];
        // vekVertexFormatOffsets gives an offset per vertex element slot; comparing it with the
        // declaration keeps the two layouts in step.
        vekVertexFormatOffsets(e.m_format, layout);
        for (const auto& [slot, offset] : c.layout)
            EXPECT_EQ(layout[slot], offset) << "slot " << slot;
    }
}

TEST_F(EffectEngineTest, AQuadTakesItsColourFromAFloat4ParameterAndMovesWithItsWorldMatrix)
{
    const std::string path = Write("colour",
                                   "format position\n"
                                   "world worlds 2\n"
                                   "viewproj vp\n"
                                   "constant float4 tint 1 0.5 0 1\n",
                                   Source("uniform vec4 tint;", "tint"));
    const int before = engine_->m_effects.Count();
    ivekEffect* e = Create(path);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(engine_->m_effects.Count(), before + 1);
    // Every request makes a new effect.
    ivekEffect* again = Create(path);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, e);

    vekMatrix half;
    vekMatrixScaling(&half, 0.5f, 1.0f, 1.0f);
    vekMatrix shifted;
    vekMatrixTranslation(&shifted, 5.0f, 0.0f, 0.0f);
    e->SetMatrixElement(2, &shifted); // beyond the world count: nothing
    // Scaling x by 0.5 narrows the quad to the middle half, from w/4 to 3w/4, so w/10 and w - w/10
    // stay black while the centre gets tint 1, 0.5, 0: 0xFF8000, as 0.5 × 255 rounds to 0x80.
    DrawQuad(e, &half);
    const int w = engine_->m_backBufferWidth, h = engine_->m_backBufferHeight;
    EXPECT_EQ(Pixel(w / 2, h / 2), 0xFF8000u);
    EXPECT_EQ(Pixel(w / 10, h / 2), 0x000000u);
    EXPECT_EQ(Pixel(w - w / 10, h / 2), 0x000000u);
    EXPECT_EQ(e->m_world.m[0], 0.5f);

    // World element 1 is the second array element; the shader reads element 0 only.
    e->SetMatrixElement(1, &shifted);
    e->SetMatrixElement(0, nullptr); // the identity
    // No world is passed, so element 0 stays the identity and the quad again covers the whole
    // width, w/10 included.
    DrawQuad(e, nullptr);
    EXPECT_EQ(Pixel(w / 10, h / 2), 0xFF8000u);
}

TEST_F(EffectEngineTest, ArrayElementsAreParametersOfTheirOwn)
{
    dir_.Write("elements.fx", Source("uniform vec4 tint;", "tint"));
    Effect* effect = nullptr;
    ASSERT_EQ(Effect::CreateFromFile(g_vekDevice, (dir_ / "elements.fx").c_str(), &effect), D3D_OK);
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const struct
    {
        const char* name;
        HRESULT result;
    } cases[] = {
        // The program reads element 0 only: the compiler keeps no further element.
        {"worlds", D3D_OK},
        {"worlds[0]", D3D_OK},
        {"worlds[1]", D3DERR_INVALIDCALL},
        {"worlds[-1]", D3DERR_INVALIDCALL},
        {"worlds[x]", D3DERR_INVALIDCALL},
        {"worlds[0", D3DERR_INVALIDCALL},
        {"worlds[0]x", D3DERR_INVALIDCALL},
        {"[0]", D3DERR_INVALIDCALL},
        {"vp[0]", D3D_OK},
        {"tint[0]", D3D_OK},
        {"missing[0]", D3DERR_INVALIDCALL},
    };
    // Malformed or negative indices and unknown names are refused; index 0 on a non-array
    // parameter such as vp or tint is accepted.
    for (const auto& c : cases)
        EXPECT_EQ(effect->SetMatrix(c.name, m), c.result) << c.name;
    effect->Release();
}

TEST_F(EffectEngineTest, LightsAreTakenInTurnAndMissingOnesSkipped)
{
    engine_->m_lightManager.SetAmbient(0xFF0000FF, false);
    // With one light, a takes its direction (1, 0, 0) and b gets nothing, so with amb.b from the
    // blue ambient the colour is red 1, green 0, blue 1: 0xFF00FF.
    engine_->m_lightManager.AddLight(new vekDirectionalLight(1, 1, 1, 1, vekVec3(1, 0, 0)), false);
    const std::string uniforms = "uniform vec3 a; uniform vec3 b; uniform vec4 amb;";
    const std::string description = "format position\nworld worlds 1\nviewproj vp\n"
                                    "lightdir a\nlightdir b\nambient amb\n";
    ivekEffect* one = Create(Write("one", description, Source(uniforms, "vec4(a.x, b.y, amb.b, 1.0)")));
    DrawQuad(one);
    const int w = engine_->m_backBufferWidth, h = engine_->m_backBufferHeight;
    EXPECT_EQ(Pixel(w / 2, h / 2), 0xFF00FFu);

    // The second light (0, 1, 0) goes to b, so b.y becomes 1 and the pixel white.
    engine_->m_lightManager.AddLight(new vekDirectionalLight(1, 1, 1, 1, vekVec3(0, 1, 0)), false);
    ivekEffect* two = Create(Write("two", description, Source(uniforms, "vec4(a.x, b.y, amb.b, 1.0)")));
    DrawQuad(two);
    EXPECT_EQ(Pixel(w / 2, h / 2), 0xFFFFFFu);
}

TEST_F(EffectEngineTest, SpotlightsShineFromTheLightTowardsTheMeshBone)
{
    fake::MeshListFactory lists;
    engine_->m_lightManager.AddLight(new vekPointLight(1, 0.5f, 0, 1, vekVec3(0, 0, -4)), false);
    // Colour: the light's red, then the direction and the half vector mapped to 0..1.
    const std::string colour = "vec4(s.r, d.y * 0.5 + 0.5, (d.z + h.z) * 0.5 + 0.5, 1.0)";
    ivekEffect* e = Create(Write("spot", "format position\nworld worlds 1\nviewproj vp\nspotlight_infinite s d h\n",
                                 Source("uniform vec4 s; uniform vec4 d; uniform vec4 h;", colour)));
    ASSERT_NE(e, nullptr);
    const int x = engine_->m_backBufferWidth / 2, y = engine_->m_backBufferHeight / 2;
    // Without a mesh the light points at the origin: d (0, 0, 1), h (0, 0, -1).
    DrawQuad(e);
    // Red FF from the light's s.r; d.y 0 and d.z + h.z = 1 - 1 = 0 both map to 0.5, read as 0x80.
    EXPECT_EQ(Pixel(x, y), 0xFF8080u);

    // With a mesh below a bone the light points at the bone: d (0, 1, 0), h (0, -1/sqrt 2, -1/sqrt 2).
    vekFrame* bone = fake::NewFrame("Bone01", vekVec3(0, 4, -4));
    vekFrame* hand = fake::NewFrame("hand", vekVec3(0, 0, 0), {vekVec3(0, 0, 0)});
    bone->AddChild(hand);
    // Updating from the identity places the bone, and the hand below it, in world space before the
    // draw reads the bone's position.
    bone->Update(&g_vekIdentityMatrix);
    e->m_mesh = hand->GetMesh(0);
    DrawQuad(e);
    // d.y 1 maps to FF; (0 - 0.7071) × 0.5 + 0.5 ≈ 0.146, times 255 ≈ 37, which is 0x25.
    EXPECT_EQ(Pixel(x, y), 0xFFFF25u);
    // The mesh pointer is cleared before the frames are released, so the effect keeps no pointer
    // into them.
    e->m_mesh = nullptr;
    bone->Release(true);
}

TEST_F(EffectEngineTest, ATextureBindingSamplesItsFile)
{
    // A 2 x 2, 24-bit picture whose rows hold two pixels of blue 255, green 128, red 0, so its
    // centre samples as 0x0080FF.
    files::Bytes bmp = files::BmpHeader(2, 2, 24);
    for (int i = 0; i < 2; i++)
        files::Append(bmp, {255, 128, 0, 255, 128, 0, 0, 0}); // B, G, R per pixel, rows padded
    dir_.Write("picture.bmp", bmp);
    ivekEffect* e = Create(Write("textured", "format position\nworld worlds 1\nviewproj vp\ntexture tex picture.bmp\n",
                                 Source("uniform sampler2D tex;", "texture2D(tex, vec2(0.5, 0.5))")));
    ASSERT_NE(e, nullptr);
    // Binding 0 is the viewproj line; the texture line is binding 1 and has loaded its file.
    ASSERT_NE(e->BindingAt(1)->texture, nullptr);
    DrawQuad(e);
    EXPECT_EQ(Pixel(engine_->m_backBufferWidth / 2, engine_->m_backBufferHeight / 2), 0x0080FFu);
}

TEST_F(EffectEngineTest, EffectsThatDoNotLoadAreNotKept)
{
    const int before = engine_->m_effects.Count();
    // Three failures: no description file, a source whose pass names an unknown state, and a
    // description naming a source that does not exist; none stays in the manager.
    EXPECT_EQ(Create(dir_ / "missing.txt"), nullptr);
    EXPECT_EQ(Create(Write("broken", "format position\n", "technique Default\npass\nstate NOSUCH 1\n")), nullptr);
    EXPECT_EQ(Create(dir_.Write("nosource.txt", "nowhere.fx\nformat position\n")), nullptr);
    EXPECT_EQ(engine_->m_effects.Count(), before);
}

TEST_F(EffectEngineTest, SourcesAndTexturesStayInsideTheContentFolders)
{
    const std::string source = Source("uniform vec4 tint;", "tint");
    dir_.Write("inside/picture.bmp", files::BmpHeader(1, 1, 24));
    dir_.Write("outside.fx", source);
    const std::string outsideFx = dir_ / "outside.fx";
    struct Case
    {
        const char* what;
        std::string description;
    };
    // Each refused source still lets the description parse but leaves m_sourcePath empty, and
    // creating the effect fails.
    const Case refused[] = {
        {"absolute source", outsideFx + "\nformat position\n"},
        {"source above the folder", "../outside.fx\nformat position\n"},
        {"endless source", "/dev/zero\nformat position\n"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        const std::string path = dir_.Write("inside/effect.txt", c.description);
        EXPECT_EQ(Create(path), nullptr);
        ivekEffect e;
        ASSERT_TRUE(e.ParseDescription(path.c_str()));
        EXPECT_EQ(e.m_sourcePath, "");
    }

    dir_.Write("inside/ok.fx", source);
    // Texture paths are refused the same way, even ../inside/picture.bmp which leads back into the
    // folder, as is a cube texture of /dev/zero; only the constant remains, as binding 0.
    const std::string path = dir_.Write("inside/effect.txt", "ok.fx\nformat position\n"
                                                             "texture a " +
                                                                 (dir_ / "inside/picture.bmp") +
                                                                 "\n"
                                                                 "texture b ../inside/picture.bmp\n"
                                                                 "texture_cube c /dev/zero\n"
                                                                 "constant float4 tint 1 1 1 1\n");
    ivekEffect e;
    ASSERT_TRUE(e.ParseDescription(path.c_str()));
    EXPECT_EQ(e.m_sourcePath, dir_ / "inside/ok.fx");
    ASSERT_EQ(e.BindingCount(), 1);
    EXPECT_EQ(e.BindingAt(0)->code, VEK_EB_FLOAT4);
}

TEST_F(EffectEngineTest, EndlessFilesAreReadOnlyUpToTheirLimits)
{
    // A description that never ends is read up to its limit; its first line is no name.
    ivekEffect e;
    // Parsing still succeeds, but yields no source name and no bindings.
    ASSERT_TRUE(e.ParseDescription("/dev/zero"));
    EXPECT_EQ(e.m_sourcePath, "");
    EXPECT_EQ(e.BindingCount(), 0);

    // A source that never ends, or is larger than the limit, does not compile.
    Effect* effect = nullptr;
    std::string errors;
    EXPECT_EQ(Effect::CreateFromFile(g_vekDevice, "/dev/zero", &effect, &errors), D3DERR_INVALIDCALL);
    EXPECT_EQ(effect, nullptr);
    EXPECT_NE(errors.find("larger than"), std::string::npos) << errors;
    // A valid source followed by a comment of kMaxSourceBytes characters is over the limit through
    // the comment alone.
    const std::string big = dir_.Write("big.fx", Source("uniform vec4 tint;", "tint") + "//" +
                                                     std::string(Effect::kMaxSourceBytes, 'x') + "\n");
    EXPECT_EQ(Effect::CreateFromFile(g_vekDevice, big.c_str(), &effect, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(effect, nullptr);
}

TEST_F(EffectEngineTest, EffectsAreMadeAgainOnANewDevice)
{
    const std::string path = Write("restored",
                                   "format position\nworld worlds 1\nviewproj vp\n"
                                   "constant float4 tint 0 1 0 1\n",
                                   Source("uniform vec4 tint;", "tint"));
    ivekEffect* e = Create(path);
    ASSERT_NE(e, nullptr);
    // The generation number shows whether RestoreDevice made a new device.
    const uint64_t generation = g_vekDevice->Generation();
    ASSERT_TRUE(engine_->RestoreDevice());
    ASSERT_NE(g_vekDevice, nullptr);
    EXPECT_NE(g_vekDevice->Generation(), generation);
    // The restored effect has remade its compiled effect and declaration, and draws its green
    // again.
    ASSERT_NE(e->m_effect, nullptr);
    ASSERT_NE(e->m_declaration, nullptr);
    DrawQuad(e);
    EXPECT_EQ(Pixel(engine_->m_backBufferWidth / 2, engine_->m_backBufferHeight / 2), 0x00FF00u);

    // An effect made on the new device next to the restored one: both draw.
    ivekEffect* fresh = Create(Write("fresh",
                                     "format position\nworld worlds 1\nviewproj vp\n"
                                     "constant float4 tint 0 0 1 1\n",
                                     Source("uniform vec4 tint;", "tint")));
    // An effect created after the restore and the restored one draw in turn, each with its own
    // colour.
    DrawQuad(fresh);
    EXPECT_EQ(Pixel(engine_->m_backBufferWidth / 2, engine_->m_backBufferHeight / 2), 0x0000FFu);
    DrawQuad(e);
    EXPECT_EQ(Pixel(engine_->m_backBufferWidth / 2, engine_->m_backBufferHeight / 2), 0x00FF00u);
}

} // namespace
