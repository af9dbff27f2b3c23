// Pictures drawn from meshes' device buffers with their materials' stage set-ups, straight
// through the device's draw calls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine_device_fixture.h"
#include "ivekmater.h"
#include "ivekvertx2.h"
#include "vekframe.h"
#include "vekindex.h"
#include "vekmesh.h"
#include "vekmorph.h"
#include "vekskinning.h"

namespace {

using namespace d3d9;

// A pre-transformed vertex with a colour and two texture sets.
struct ScreenVertex
{
    // Nine 4-byte members make a 36-byte vertex, the size the reset test multiplies by its four
    // vertices.
    float x, y, z, rhw;
    uint32_t colour;
    float u0, v0, u1, v1;
};
constexpr uint32_t kScreenFormat = VEK_VF_SCREENPOS | VEK_VF_COLOR | VEK_VF_TEXTURE2;

// A vertex in clip space (identity transforms) with a colour.
struct FlatVertex
{
    float x, y, z;
    uint32_t colour;
};
constexpr uint32_t kFlatFormat = VEK_VF_POSITION | VEK_VF_COLOR;

// Hands Create the same format and count twice, builds the index buffer from the 32-bit indices,
// and returns the mesh with no material; callers attach one and either push the mesh onto meshes_
// or give it to a frame.
template <class V>
ivekMesh* NewMesh(uint32_t format, const std::vector<V>& vertices, const std::vector<uint32_t>& indices)
{
    auto* a = new ivekVertexBuffer2;
    a->Create(format, static_cast<int32_t>(vertices.size()), vertices.data(), format,
              static_cast<int32_t>(vertices.size()));
    auto* b = new ivekIndexBuffer;
    b->SetIndices(static_cast<int32_t>(indices.size()), indices.data());
    ivekMesh* m = vekNewMesh();
    m->SetVertexBuffer(a);
    m->SetIndexBuffer(b);
    return m;
}

class MeshDrawTest : public EngineDeviceFixture
{
protected:
    MeshDrawTest() : EngineDeviceFixture(64, 64) {}

    // Meshes are released before the fixture tears down, so the engine and device they release
    // into still exist.
    void TearDown() override
    {
        for (vekMesh* m : meshes_)
            m->Release(true);
        meshes_.clear();
        EngineDeviceFixture::TearDown();
    }

    // A mesh of one quad covering the back buffer, vertex colour `colour`, with the material.
    vekMesh* Quad(uint32_t colour, vekMaterial* material)
    {
        // With a 64-pixel buffer w and h are 63.5. Following Direct3D 9's pixel-centre rule, the
        // quad spans -0.5 to 63.5 and so covers exactly pixels 0 to 63 on each axis, with texture
        // coordinates running from 0 to 1.
        const float w = static_cast<float>(width_) - 0.5f, h = static_cast<float>(height_) - 0.5f;
        ivekMesh* m = NewMesh<ScreenVertex>(kScreenFormat,
                                            {{-0.5f, -0.5f, 0.5f, 1, colour, 0, 0, 0, 0},
                                             {w, -0.5f, 0.5f, 1, colour, 1, 0, 1, 0},
                                             {-0.5f, h, 0.5f, 1, colour, 0, 1, 0, 1},
                                             {w, h, 0.5f, 1, colour, 1, 1, 1, 1}},
                                            {0, 1, 2, 2, 1, 3});
        // The quad is pushed onto meshes_, so TearDown releases it; callers must not release it
        // themselves unless they clear meshes_ first.
        m->SetMaterial(material, false);
        meshes_.push_back(m);
        return m;
    }

    // Draws the mesh's device buffers as an indexed triangle list; which: the buffer drawn.
    void DrawBuffers(vekMesh* m, int32_t which = 1)
    {
        // which 0 picks the source buffer and its stride when the array has one. Any other value,
        // or a missing source buffer, uses the device buffer. The vertex format is m_deviceCode in
        // both cases.
        vekVertexArray* a = m->m_vertexBuffer;
        VertexBuffer* buffer = which == 0 && a->m_sourceBuffer ? a->m_sourceBuffer : a->m_deviceBuffer;
        const int32_t stride = which == 0 && a->m_sourceBuffer ? a->m_sourceStride : a->m_deviceStride;
        ASSERT_NE(buffer, nullptr);
        ASSERT_NE(m->m_indexBuffer->m_buffer, nullptr);
        ASSERT_EQ(dev_->SetFVF(a->m_deviceCode), D3D_OK);
        ASSERT_EQ(dev_->SetStreamSource(0, buffer, 0, static_cast<UINT>(stride)), D3D_OK);
        ASSERT_EQ(dev_->SetIndices(m->m_indexBuffer->m_buffer), D3D_OK);
        // The triangle count is the index count over three; for a quad, 6 / 3 gives 2 triangles
        // over 4 vertices.
        ASSERT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(a->m_count), 0,
                                             static_cast<UINT>(m->m_indexBuffer->m_count / 3)),
                  D3D_OK);
    }

    // Compares blue, green and red only (shifts 0, 8 and 16), each within the tolerance, and
    // ignores the alpha byte. So 0xFF404040 is near 0x404040, and 0x434343 is too, but 0x444040 is
    // not.
    static bool Near(uint32_t a, uint32_t b, int tolerance = 3)
    {
        for (int shift = 0; shift < 24; shift += 8) {
            const int x = static_cast<int>((a >> shift) & 0xFF), y = static_cast<int>((b >> shift) & 0xFF);
            if (std::abs(x - y) > tolerance)
                return false;
        }
        return true;
    }

    std::vector<vekMesh*> meshes_;
};

TEST_F(MeshDrawTest, TexturedQuadModulates)
{
    MakeTexture("grey", 1, 1, {0xFF808080});
    MakeTexture("warm", 1, 1, {0xFFFF8040});
    // With normal modulation on, texture and diffuse multiply: 0x80 x 0x80 gives 0x40, and FF8040
    // x 0x80 gives 804020. With it off, the product doubles and saturates: FF8040 x 0xFF gives FF,
    // 0x100 clamped to FF, and 0x80, so FFFF80.
    struct Case
    {
        const char* texture;
        uint32_t diffuse;
        bool normalModulate;
        uint32_t expected;
    } cases[] = {
        {"grey", 0xFF808080, true, 0x404040},  {"grey", 0xFF808080, false, 0x808080},
        {"warm", 0xFF808080, true, 0x804020},  {"warm", 0xFF808080, false, 0xFF8040},
        {"warm", 0xFFFFFFFF, false, 0xFFFF80}, // twice as bright saturates
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texture);
        SCOPED_TRACE(c.normalModulate);
        auto* material = new ivekMaterial;
        ASSERT_TRUE(material->LoadTextureSlot(VEK_SLOT_BASE, c.texture, 0, 0, true));
        vekMesh* quad = Quad(c.diffuse, material);
        // A material with only the base slot filled must choose the base-only technique, which
        // ApplyTechnique0 then sets up.
        ASSERT_EQ(material->m_technique, VEK_TECH_BASE);
        ASSERT_TRUE(quad->RebuildDeviceBuffers());
        // The switch lives on the engine's texture manager, so it outlasts each case and has to be
        // set every time.
        if (c.normalModulate)
            engine_->m_textureManager.EnableNormalModulate();
        else
            engine_->m_textureManager.DisableNormalModulate();
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        ASSERT_TRUE(material->ApplyTechnique0(vekAllPasses));
        DrawBuffers(quad);
        // Checking the centre and a pixel near the lower-left corner confirms that the whole quad
        // drew, not just its middle.
        EXPECT_TRUE(Near(Pixel(32, 32), c.expected)) << std::hex << Pixel(32, 32) << " for " << c.expected;
        EXPECT_TRUE(Near(Pixel(2, 61), c.expected)) << std::hex << Pixel(2, 61);
    }
    // Leaves normal modulation on after the loop, because the last case turned it off on shared
    // engine state.
    engine_->m_textureManager.EnableNormalModulate();
}

TEST_F(MeshDrawTest, TwoStageSetUps)
{
    MakeTexture("base", 1, 1, {0xFFFF8040});
    MakeTexture("fourth", 1, 1, {0xFF80FF80});
    MakeTexture("low", 1, 1, {0xFF402010});
    MakeTexture("env", 1, 1, {0xFF204080});
    // Base times fourth: FF8040 x 80FF80 per channel gives 80, 80 and 20, an undoubled modulate.
    // Base plus environment: 402010 + 204080 gives 606090.
    struct Case
    {
        const char* what;
        const char* base;
        int32_t slot;
        const char* second;
        int32_t technique;
        uint32_t expected;
    } cases[] = {
        {"base times fourth", "base", VEK_SLOT_FOURTH, "fourth", VEK_TECH_BASE_FOURTH, 0x808020},
        {"base plus environment", "low", VEK_SLOT_ENVIRONMENT, "env", VEK_TECH_BASE_ENVIRONMENT, 0x606090},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* material = new ivekMaterial;
        ASSERT_TRUE(material->LoadTextureSlot(VEK_SLOT_BASE, c.base, 0, 0, true));
        ASSERT_TRUE(material->LoadTextureSlot(c.slot, c.second, 0, 0, true));
        ASSERT_EQ(material->m_technique, c.technique);
        // A dark vertex colour: the first stage selects the texture alone.
        vekMesh* quad = Quad(0xFF101010, material);
        ASSERT_TRUE(quad->RebuildDeviceBuffers());
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        // Each two-slot technique has its own apply call: ApplyTechnique3 for base-with-fourth and
        // ApplyTechnique2 for base-with-environment.
        const bool applied = c.technique == VEK_TECH_BASE_FOURTH ? material->ApplyTechnique3(vekAllPasses)
                                                                 : material->ApplyTechnique2(vekAllPasses);
        ASSERT_TRUE(applied);
        DrawBuffers(quad);
        EXPECT_TRUE(Near(Pixel(32, 32), c.expected)) << std::hex << Pixel(32, 32) << " for " << c.expected;
    }
}

TEST_F(MeshDrawTest, BuffersComeBackAfterADeviceReset)
{
    MakeTexture("grey", 1, 1, {0xFF808080});
    auto* material = new ivekMaterial;
    ASSERT_TRUE(material->LoadTextureSlot(VEK_SLOT_BASE, "grey", 0, 0, true));
    vekMesh* quad = Quad(0xFFFFFFFF, material);
    ASSERT_TRUE(engine_->m_resources.IsRegistered(quad));
    ASSERT_TRUE(quad->RebuildDeviceBuffers());
    // Four 36-byte vertices plus six 2-byte indices make 156 bytes. The device index buffer
    // therefore holds 16-bit indices, although NewMesh was given 32-bit ones.
    const int32_t bytes = 4 * 36 + 6 * 2;
    EXPECT_EQ(quad->VideoMemoryBytes(), bytes);
    // Dropping both device buffers by hand brings video memory to zero. RestoreAll must then
    // rebuild them through the mesh's registration with the engine's resources.
    quad->m_vertexBuffer->ReleaseDeviceBuffer();
    quad->m_indexBuffer->ReleaseDeviceBuffer();
    EXPECT_EQ(quad->VideoMemoryBytes(), 0);
    ASSERT_TRUE(engine_->m_resources.RestoreAll());
    EXPECT_EQ(quad->VideoMemoryBytes(), bytes);
    ASSERT_TRUE(material->ApplyTechnique0(vekAllPasses));
    DrawBuffers(quad);
    // A white vertex colour times the grey texture gives 0x808080 only with normal modulation on;
    // doubled, it would read 0xFFFFFF.
    EXPECT_TRUE(Near(Pixel(10, 10), 0x808080)) << std::hex << Pixel(10, 10);

    // The quad is taken off meshes_ before it is released here, so TearDown does not release it a
    // second time.
    meshes_.clear();
    quad->Release(true);
    EXPECT_FALSE(engine_->m_resources.IsRegistered(quad));
}

// Effect descriptions under the texture folder (one art folder) and one beside it, outside.
TEST_F(MeshDrawTest, NamedMaterialsBringTheirEffects)
{
    // Written to three places: under the texture folder, in its fx subfolder, and beside the
    // texture folder.
    const std::string source = "technique Default\npass\nvertex\nuniform mat4 worlds[3];\n"
                               "void main() { gl_Position = vekClip(worlds[0] * gl_Vertex); }\n"
                               "fragment\nvoid main() { gl_FragColor = vec4(1.0); }\nend\n";
    // The description names the effect, lists a format that adds tangent and binormal, and adds a
    // "world worlds 3" line. The copy under fx leaves out the world line.
    const std::string description = "glow.fx\nformat position normal tangent binormal texture1\nworld worlds 3\n";
    dir_.Write("tex/glow.fx", source);
    dir_.Write("tex/fx/glow.fx", source);
    dir_.Write("tex/fx/glow.txt", "glow.fx\nformat position normal tangent binormal texture1\n");
    dir_.Write("tex/glow.txt", description);
    dir_.Write("glow.fx", source);
    dir_.Write("outside.txt", description);
    // The model folder is never written to. Only the texture folder holds effect descriptions
    // here.
    engine_->SetTextureFolder((dir_ / "tex").c_str(), false);
    engine_->SetModelFolder((dir_ / "vek").c_str(), false);

    constexpr uint32_t kFormat = VEK_VF_POSITION | VEK_VF_NORMAL | VEK_VF_TEXTURE1;
    struct V
    {
        float x, y, z, nx, ny, nz, u, v;
    };
    ivekMesh* m =
        NewMesh<V>(kFormat, {{0, 0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 0, 1, 1, 0}, {0, 1, 0, 0, 0, 1, 0, 1}}, {0, 1, 2});
    meshes_.push_back(m);
    auto* material = new ivekMaterial;
    MakeTexture("bumpy", 1, 1, {0xFF123456});
    ASSERT_TRUE(material->LoadTextureSlot(VEK_SLOT_BUMP, "bumpy", 0, 0, true));
    // The bare name resolves to tex/glow.txt. Binding the material must load the effect from it
    // and grow the vertex format.
    material->SetName("glow.txt");
    ASSERT_TRUE(m->SetMaterial(material, false));
    ASSERT_NE(m->m_effect, nullptr);
    EXPECT_EQ(engine_->m_effects.Count(), 1);
    vekVertexArray* a = m->m_vertexBuffer;
    EXPECT_EQ(a->m_format, kFormat | VEK_VF_TANGENT | VEK_VF_BINORMAL);
    EXPECT_TRUE(a->m_declarationMode);
    vekVec3 t;
    // Vertex 1 lies at x 1 with u 1, so u grows along +x and the generated tangent is expected to
    // point along x.
    std::memcpy(&t, a->ElementAt(1, VEK_VE_TANGENT), sizeof t);
    EXPECT_FLOAT_EQ(t.x, 1.0f); // tangent frames made for the new elements

    m->MakeEffectCurrent();
    EXPECT_EQ(engine_->m_effects.m_current, m->m_effect);
    EXPECT_EQ(m->m_effect->m_mesh, m);
    // The texture hook hands the effect the material's texture for a slot it holds, and nullptr
    // for slot 7, which the material never filled.
    ASSERT_NE(vekEffect::s_meshHooks.texture, nullptr);
    EXPECT_EQ(vekEffect::s_meshHooks.texture(m, VEK_SLOT_BUMP), material->m_textures[VEK_SLOT_BUMP]);
    EXPECT_EQ(vekEffect::s_meshHooks.texture(m, 7), nullptr);

    // Rebinding the same material with false makes no new effect, while true makes a new one; the
    // count goes from 1 to 2.
    m->SetMaterial(material, false); // the same material: no new effect
    EXPECT_EQ(engine_->m_effects.Count(), 1);
    m->SetMaterial(material, true);
    EXPECT_EQ(engine_->m_effects.Count(), 2);

    // A copy names its material after the effect and makes an effect of its own.
    vekMesh* copy = m->Clone(VEK_MESH_CLONE_MATERIAL, nullptr);
    meshes_.push_back(copy);
    ASSERT_NE(copy->m_effect, nullptr);
    EXPECT_NE(copy->m_effect, m->m_effect);
    EXPECT_STREQ(copy->m_material->GetName(), "glow.txt");
    EXPECT_EQ(engine_->m_effects.Count(), 3);

    // A name in a folder below loads; a name leaving the art folders never does, though the
    // file is there.
    material->SetName("fx/glow.txt");
    // The count rises by one more as the effect from the fx subfolder loads.
    m->SetMaterial(material, true);
    EXPECT_NE(m->m_effect, nullptr);
    EXPECT_EQ(engine_->m_effects.Count(), 4);
    // Rebinding with this name leaves the mesh with no effect and the count unchanged. It restores
    // the vertex format and declaration mode to what they were before the first effect, and leaves
    // nothing current.
    material->SetName("../outside.txt");
    m->SetMaterial(material, true);
    EXPECT_EQ(m->m_effect, nullptr);
    EXPECT_EQ(engine_->m_effects.Count(), 4);
    EXPECT_EQ(a->m_format, kFormat); // back to the format before the effect
    EXPECT_FALSE(a->m_declarationMode);
    m->MakeEffectCurrent();
    EXPECT_EQ(engine_->m_effects.m_current, nullptr);
}

// Identity transforms, no lighting, no culling, no depth: clip-space vertices land as given.
class FlatDrawTest : public MeshDrawTest
{
protected:
    void SetUp() override
    {
        MeshDrawTest::SetUp();
        // Stops on a fatal failure in the base SetUp, so the device is never touched if it was not
        // made.
        if (HasFatalFailure())
            return;
        dev_->SetRenderState(D3DRS_LIGHTING, 0);
        dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        dev_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        // The fixture keeps one material and releases it in TearDown. Meshes take their own
        // reference through Grab.
        material_ = new ivekMaterial;
    }
    void TearDown() override
    {
        if (material_)
            material_->Release(true);
        MeshDrawTest::TearDown();
    }
    // Pixel of a clip-space point.
    uint32_t At(float x, float y)
    {
        // Maps clip space to pixels on the 64-pixel buffer: x 0 goes to column 32, and y 0.7 goes
        // to row (1 - 0.7) x 0.5 x 64 = 9.6, truncated to 9.
        const int px = static_cast<int>((x + 1.0f) * 0.5f * static_cast<float>(width_));
        const int py = static_cast<int>((1.0f - y) * 0.5f * static_cast<float>(height_));
        return Pixel(px, py);
    }
    ivekMaterial* material_ = nullptr;
};

// A bar from y -0.8 to 0.8 on the frame's mesh: its lower vertices on a still bone, its upper
// ones on a bone that moves; the bar bends at y 0.
TEST_F(FlatDrawTest, SkinBendsWithItsBone)
{
    vekFrame* root = vekNewFrameArray(1);
    vekFrame* still = vekNewFrameArray(1);
    vekFrame* moving = vekNewFrameArray(1);
    root->AddChild(still);
    root->AddChild(moving);
    constexpr uint32_t kRed = 0xFFFF0000;
    ivekMesh* bar = NewMesh<FlatVertex>(kFlatFormat,
                                        {{-0.2f, -0.8f, 0.5f, kRed},
                                         {0.2f, -0.8f, 0.5f, kRed},
                                         {-0.2f, 0.0f, 0.5f, kRed},
                                         {0.2f, 0.0f, 0.5f, kRed},
                                         {-0.2f, 0.8f, 0.5f, kRed},
                                         {0.2f, 0.8f, 0.5f, kRed}},
                                        {0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5});
    // The bar belongs to the root frame and is not put on meshes_. Releasing the root at the end
    // must bring its count to 0.
    root->AddMesh(bar);
    bar->SetMaterial(material_->Grab(), false);
    auto* set = new vekBoneSet;
    set->m_bones.Add(still);
    set->m_bones.Add(moving);
    set->m_influences = 2;
    // Each vertex gets two weight and bone-ref pairs, because m_influences is 2, and a ref of -1
    // marks an unused slot. Vertices 0 to 3 (y -0.8 and 0) weigh 1 on the still bone; vertices 4
    // and 5 (y 0.8) weigh 1 on the moving bone.
    for (int32_t v = 0; v < 6; ++v) {
        set->m_vertices.Add(v);
        set->m_perVertex.Add(0);
        const bool upper = v >= 4;
        set->m_weights.Add(upper ? 0.0f : 1.0f);
        set->m_boneRefs.Add(upper ? -1 : 0);
        set->m_weights.Add(upper ? 1.0f : 0.0f);
        set->m_boneRefs.Add(upper ? 1 : -1);
    }
    vekBoneSet* sets[] = {set};
    bar->SetSkin(new vekSkin(bar, sets, 1), true);
    ASSERT_TRUE(bar->RebuildDeviceBuffers());
    vekVertexArray* a = bar->m_vertexBuffer;
    ASSERT_NE(a->m_sourceBuffer, nullptr); // the rest pose beside the skinned vertices

    struct Case
    {
        // At y 0.7 the upper vertices' shift is scaled by 0.7 / 0.8. With shift 0.6 the bar spans
        // about 0.325 to 0.725, so x 0.6 is lit and x 0 is not.
        float shift; // of the moving bone along x
        bool centreTop, shiftedTop;
    } cases[] = {{0.0f, true, false}, {0.6f, false, true}, {-0.6f, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shift);
        vekMatrixTranslation(&moving->m_skin, c.shift, 0.0f, 0.0f);
        int32_t sourceStride = 0, deviceStride = 0;
        // Buffer 0 is the source (rest pose), read by Deform, and buffer 1 is the device buffer it
        // writes. They are unlocked in reverse order, and DrawBuffers then draws buffer 1 by its
        // default.
        uint8_t* source = a->Lock(0, &sourceStride);
        uint8_t* skinned = a->Lock(1, &deviceStride);
        ASSERT_TRUE(bar->m_skin->Deform(source, sourceStride, skinned, deviceStride, a->m_deviceCount, false, false));
        a->Unlock(1);
        a->Unlock(0);
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        ASSERT_TRUE(material_->ApplyUntextured());
        DrawBuffers(bar);
        // At (0, -0.6) is pixel (32, 51), inside the lower half, which keeps its place. x 0.6 lies
        // outside the bar's 0.4 width.
        EXPECT_EQ(At(0.0f, -0.6f), 0xFF0000u); // the still half stays
        EXPECT_EQ(At(0.6f, -0.6f), 0u);
        EXPECT_EQ(At(0.0f, 0.7f), c.centreTop ? 0xFF0000u : 0u);
        EXPECT_EQ(At(0.6f, 0.7f), c.shiftedTop ? 0xFF0000u : 0u);
        EXPECT_EQ(At(-0.6f, 0.7f), c.shift < 0 ? 0xFF0000u : 0u);
        // Halfway up the upper half the bar is sheared halfway across.
        EXPECT_EQ(At(c.shift * 0.5f, 0.4f), 0xFF0000u);
    }
    EXPECT_EQ(root->Release(true), 0);
}

// A triangle whose apex a morph channel moves by (0.8, 0, 0); the key at time 0 weights it 0.5.
TEST_F(FlatDrawTest, MorphHalfwayBetweenTwoShapes)
{
    constexpr uint32_t kGreen = 0xFF00FF00;
    ivekMesh* tri = NewMesh<FlatVertex>(
        kFlatFormat, {{-0.6f, -0.6f, 0.5f, kGreen}, {0.2f, -0.6f, 0.5f, kGreen}, {-0.6f, 0.6f, 0.5f, kGreen}},
        {0, 1, 2});
    meshes_.push_back(tri);
    tri->SetMaterial(material_->Grab(), false);
    vekVertexArray* a = tri->m_vertexBuffer;
    // The bone table gets one entry per vertex, each holding that vertex's index.
    a->m_boneTable = new vekBoneTable;
    for (int32_t v = 0; v < 3; ++v)
        a->m_boneTable->AddEntry()->Add(v);
    ASSERT_TRUE(tri->RebuildDeviceBuffers());

    auto* offsets = new ivekVertexBuffer2;
    offsets->Create(VEK_VF_POSITION | VEK_VF_NORMAL, 3);
    const vekVec3 apex(0.8f, 0.0f, 0.0f);
    // Only vertex 2, the apex, gets a position offset: 0.8 along x.
    std::memcpy(offsets->ElementAt(2, VEK_VE_POSITION), &apex, sizeof apex);
    vekMorph morph;
    morph.AddTarget(a);
    morph.AddChannel(offsets);
    offsets->Release(true); // the channel holds its own reference
    // The keys weight channel 0 by 0.5 at time 0 and by 1 at time 1. The apex x therefore goes to
    // -0.6 + 0.4 = -0.2, then to -0.6 + 0.8 = 0.2.
    morph.AddKey(0.0f, 0, 0.5f);
    morph.AddKey(1.0f, 0, 1.0f);
    morph.Prepare();

    struct Case
    {
        float time;
        float apexX;
    } cases[] = {{0.0f, -0.2f}, {1.0f, 0.2f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        ASSERT_TRUE(morph.Apply(c.time));
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        ASSERT_TRUE(material_->ApplyUntextured());
        DrawBuffers(tri);
        // At y 0.3 the triangle spans 0.2 around this centre.
        const float centre = -0.05f + 0.75f * c.apexX;
        EXPECT_EQ(At(centre, 0.3f), 0x00FF00u);
        EXPECT_EQ(At(centre - 0.2f, 0.3f), 0u);
        EXPECT_EQ(At(centre + 0.2f, 0.3f), 0u);
        EXPECT_EQ(At(-0.5f, -0.5f), 0x00FF00u); // the base does not move
    }
    // The targets are cleared while the mesh still exists. The mesh itself is released by
    // TearDown.
    morph.ClearTargets();
}

} // namespace
