// Pictures drawn through the renderer's passes: the render classes blended in their order, a
// render-to-texture pass, the stencil pass of shadow volumes and meshes skinned on the processor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine_device_fixture.h"
#include "iveklowlevel.h"
#include "ivekmater.h"
#include "ivektex2.h"
#include "ivekvertx2.h"
#include "vekcamera.h"
#include "vekframe.h"
#include "vekindex.h"
#include "vekmesh.h"
#include "vekrend.h"
#include "vekskinning.h"

namespace {

using namespace d3d9;

// A pre-transformed vertex with a colour and texture coordinates.
struct ScreenVertex
{
    // Pixel coordinates with rhw 1, so these positions bypass the transforms; the quads below
    // start at -0.5 so their edges fall between pixels and each pixel centre samples the single
    // texel.
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
};
// The flags name ScreenVertex's fields in their order: a pre-transformed position with rhw, a
// colour and one pair of texture coordinates.
constexpr uint32_t kScreenFormat = VEK_VF_SCREENPOS | VEK_VF_COLOR | VEK_VF_TEXTURE1;

// A vertex in clip space (the transforms stay the identity) with a colour.
struct ClipVertex
{
    float x, y, z;
    D3DCOLOR colour;
};
constexpr uint32_t kClipFormat = VEK_VF_POSITION | VEK_VF_COLOR;

// Builds a mesh over the given vertices, laid out as format, and a triangle list of indices, with
// the material attached; the tests pass each mesh to Keep so that TearDown releases it.
template <class V>
ivekMesh* NewMesh(uint32_t format, const std::vector<V>& vertices, const std::vector<uint32_t>& indices,
                  vekMaterial* material)
{
    auto* a = new ivekVertexBuffer2;
    a->Create(format, static_cast<int32_t>(vertices.size()), vertices.data(), format,
              static_cast<int32_t>(vertices.size()));
    auto* b = new ivekIndexBuffer;
    b->SetIndices(static_cast<int32_t>(indices.size()), indices.data());
    ivekMesh* m = vekNewMesh();
    m->SetVertexBuffer(a);
    m->SetIndexBuffer(b);
    m->SetMaterial(material, false);
    return m;
}

// A clip-space rectangle, its corners clockwise on screen: the face Direct3D draws by default.
std::vector<ClipVertex> ClipRect(float x0, float y0, float x1, float y1, float z, D3DCOLOR colour)
{
    // With y pointing up in clip space, the corners run top-left, top-right, bottom-left,
    // bottom-right; for ClipRect(-1, -1, 1, 1, ...) the first triangle goes (-1, 1), (1, 1), (-1,
    // -1), which is clockwise on screen.
    return {{x0, y1, z, colour}, {x1, y1, z, colour}, {x0, y0, z, colour}, {x1, y0, z, colour}};
}
// Two triangles, 0-1-2 and 2-1-3, that share the diagonal from vertex 1 to vertex 2 and keep the
// same winding.
const std::vector<uint32_t> kRectIndices = {0, 1, 2, 2, 1, 3};

// Compares only the low three bytes, one channel at a time, and ignores alpha; the default
// tolerance of 3 absorbs rounding in blending, so 0x7F7F7F is near 0x808080.
bool Near(uint32_t a, uint32_t b, int tolerance = 3)
{
    for (int shift = 0; shift < 24; shift += 8) {
        const int x = static_cast<int>((a >> shift) & 0xFF), y = static_cast<int>((b >> shift) & 0xFF);
        if (std::abs(x - y) > tolerance)
            return false;
    }
    return true;
}

// A render-to-texture record with identity view and projection.
class Target : public vekRenderTarget
{
public:
    // The renderer reads its view, projection, target texture and material through these
    // overrides; the fields are public so each test fills in its own records.
    const vekMatrix* TargetView() const override { return &view; }
    const vekMatrix* TargetProjection() const override { return &projection; }
    vekTexture* TargetTexture() const override { return texture; }
    vekMaterial* TargetMaterial() const override { return material; }

    vekMatrix view, projection;
    vekTexture* texture = nullptr;
    vekMaterial* material = nullptr;
};

class RendererDrawTest : public EngineDeviceFixture
{
protected:
    RendererDrawTest() : EngineDeviceFixture(64, 64) {}

    // The renderer is reset with camera_, which is also made the engine's current camera, before
    // any mesh is queued; a fatal failure in the base SetUp leaves engine_ untouched.
    void SetUp() override
    {
        EngineDeviceFixture::SetUp();
        if (HasFatalFailure())
            return;
        engine_->m_currentCamera = &camera_;
        engine_->m_renderer.Reset(&camera_);
    }

    // The shadow-pass globals are cleared here as well, so a test that stops midway cannot leave
    // Enqueue routing meshes into the target class for later tests.
    void TearDown() override
    {
        for (vekMesh* m : meshes_)
            m->Release(true);
        meshes_.clear();
        g_vekShadowPass = 0;
        g_vekCurrentShadow = nullptr;
        ForgetDrawCaches();
        EngineDeviceFixture::TearDown();
    }

    vekMesh* Keep(vekMesh* m)
    {
        meshes_.push_back(m);
        return m;
    }

    // The colour of the back buffer at (x, y), and of a texture's level 0.
    static uint32_t TexturePixel(vekTexture* t, int x, int y)
    {
        // Locks level 0 read-only and indexes by Pitch / 4, because rows can be wider than the
        // texture and each pixel is 32 bits; alpha is masked off, as in Pixel.
        Texture* texture = static_cast<ivekTexture2*>(t)->m_texture;
        D3DLOCKED_RECT locked;
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        const uint32_t p = static_cast<const uint32_t*>(locked.pBits)[y * (locked.Pitch / 4) + x];
        texture->UnlockRect(0);
        return p & 0x00FFFFFF;
    }

    // A square render-target texture whose device texture must be created, or the test fails; it
    // is pushed to textures_.
    vekTexture* RenderTarget(int size)
    {
        ivekTexture2* t = vekNewTextureArray();
        EXPECT_TRUE(t->CreateDeviceTexture(size, size, VEK_TEX_RENDER_TARGET, 0, false, nullptr));
        textures_.push_back(t);
        return t;
    }

    vekCamera camera_;
    std::vector<vekMesh*> meshes_;
};

TEST_F(RendererDrawTest, ClassesBlendInThePassOrder)
{
    enum Kind { kOpaque, kAdditive, kModulate, kAlpha, kAlphaSecond, kOnTop };
    struct Quad
    {
        Kind kind;
        D3DCOLOR colour; // the vertex colour, or the texture's pixel for the textured kinds
        float z;
        // Queuing the same mesh several times draws it that many times in one frame, which the
        // "added twice" case relies on.
        int times = 1; // how often it is queued
    };
    struct Case
    {
        const char* what;
        std::vector<Quad> quads;
        uint32_t expected;
    } cases[] = {
        {"additive adds", {{kOpaque, 0xFF404040, 0.5f}, {kAdditive, 0xFF202020, 0.4f}}, 0x606060},
        {"queued twice, added twice", {{kOpaque, 0xFF404040, 0.5f}, {kAdditive, 0xFF202020, 0.4f, 2}}, 0x808080},
        {"modulate before additive",
         {{kAdditive, 0xFF202020, 0.4f}, {kModulate, 0xFF808080, 0.4f}, {kOpaque, 0xFF404040, 0.5f}},
         0x404040},
        {"alpha drawn twice", {{kOpaque, 0xFF000000, 0.5f}, {kAlpha, 0x80FF0000, 0.4f}}, 0xBF0000},
        {"alpha before additive",
         {{kAdditive, 0xFF004000, 0.3f}, {kAlpha, 0x80FF0000, 0.4f}, {kOpaque, 0xFF000000, 0.5f}},
         0xBF4000},
        {"second alpha after additive",
         {{kAlphaSecond, 0x80FF0000, 0.3f}, {kAdditive, 0xFF404040, 0.4f}, {kOpaque, 0xFF000000, 0.5f}},
         0xD01010},
        {"on top ignores depth", {{kOpaque, 0xFF0000FF, 0.2f}, {kOnTop, 0xFF00FF00, 0.9f}}, 0x00FF00},
        {"alpha over on top", {{kAlpha, 0x80FF0000, 0.85f}, {kOnTop, 0xFF0000FF, 0.9f}}, 0xBF003F},
    };
    // Counts across every case so that each texture gets a name of its own; the material finds its
    // texture by that name.
    int textureNumber = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        for (const Quad& q : c.quads) {
            // The kinds differ only in what the material and mesh get: modulate and both alpha
            // kinds get a texture, additive, modulate and alpha-second get opacity one half, and
            // on-top gets the mesh flag.
            const bool textured = q.kind == kModulate || q.kind == kAlpha || q.kind == kAlphaSecond;
            auto* material = new ivekMaterial;
            if (textured) {
                const std::string name = "t" + std::to_string(textureNumber++);
                vekTexture* t = MakeTexture(name.c_str(), 1, 1, {q.colour}, q.kind != kModulate);
                if (q.kind == kModulate)
                    t->m_flags |= 0x400;
                ASSERT_TRUE(material->LoadTextureSlot(VEK_SLOT_BASE, name.c_str(), 0, 0, true));
            }
            if (q.kind == kAdditive || q.kind == kModulate || q.kind == kAlphaSecond)
                material->SetOpacity(0.5f);
            // The textured kinds keep their colour under test in the texture, so their vertices
            // are white.
            const D3DCOLOR vertex = textured ? 0xFFFFFFFF : q.colour;
            // Together with the -0.5 starts, this covers the 64 by 64 back buffer exactly.
            const float w = 63.5f, h = 63.5f;
            vekMesh* m = Keep(NewMesh<ScreenVertex>(kScreenFormat,
                                                    {{-0.5f, -0.5f, q.z, 1, vertex, 0, 0},
                                                     {w, -0.5f, q.z, 1, vertex, 1, 0},
                                                     {-0.5f, h, q.z, 1, vertex, 0, 1},
                                                     {w, h, q.z, 1, vertex, 1, 1}},
                                                    kRectIndices, material));
            m->m_onTop = q.kind == kOnTop ? 1 : 0;
            for (int i = 0; i < q.times; ++i)
                ASSERT_TRUE(m->Enqueue(0));
        }
        // After each frame every class list must be empty again, or the next case would draw the
        // previous case's meshes as well.
        ASSERT_TRUE(engine_->m_renderer.RenderFrame());
        EXPECT_TRUE(Near(Pixel(32, 32), c.expected)) << std::hex << Pixel(32, 32) << " for " << c.expected;
        for (int32_t list = 1; list <= VEK_CLASS_COUNT; ++list)
            EXPECT_EQ(engine_->m_renderer.List(list).m_count, 0) << list;
    }
}

TEST_F(RendererDrawTest, TargetPassDrawsIntoEachRecordsTexture)
{
    // Both records share one material, which the test releases itself after the frame.
    Target top, whole;
    top.texture = RenderTarget(16);
    whole.texture = RenderTarget(16);
    auto* silhouette = new ivekMaterial;
    top.material = whole.material = silhouette;
    vekMesh* upper =
        Keep(NewMesh<ClipVertex>(kClipFormat, ClipRect(-1, 0, 1, 1, 0.5f, 0xFFFF0000), kRectIndices, new ivekMaterial));
    vekMesh* all = Keep(
        NewMesh<ClipVertex>(kClipFormat, ClipRect(-1, -1, 1, 1, 0.5f, 0xFF00FF00), kRectIndices, new ivekMaterial));
    // While the shadow pass is on, Enqueue files each mesh in the target class under the current
    // record, so each mesh goes to a different record's texture.
    g_vekShadowPass = 1;
    g_vekCurrentShadow = &top;
    ASSERT_TRUE(upper->Enqueue(0));
    g_vekCurrentShadow = &whole;
    ASSERT_TRUE(all->Enqueue(0));
    g_vekShadowPass = 0;
    EXPECT_EQ(engine_->m_renderer.List(VEK_CLASS_TARGET).m_count, 2);

    // An inset viewport is set before the frame, so the checks afterwards can show that the pass
    // put it back.
    D3DVIEWPORT9 viewport{8, 8, 48, 48, 0.0f, 1.0f};
    dev_->SetViewport(&viewport);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
    ASSERT_TRUE(engine_->m_renderer.RenderFrame());
    silhouette->Release(true);

    // Each texture holds its own mesh, the picture's top row first, on the record's clear colour.
    EXPECT_EQ(TexturePixel(top.texture, 8, 2), 0xFF0000u);
    // The upper mesh covers clip y from 0 to 1; in the 16-pixel texture that is rows 0 to 7, so
    // row 2 is red and row 13 keeps the clear colour.
    EXPECT_EQ(TexturePixel(top.texture, 8, 13), 0xFFFFFFu);
    EXPECT_EQ(TexturePixel(whole.texture, 8, 13), 0x00FF00u);
    // The back buffer is left as it was, with its viewport.
    EXPECT_EQ(Pixel(32, 32), 0x0000FFu);
    D3DVIEWPORT9 after;
    dev_->GetViewport(&after);
    EXPECT_EQ(after.X, 8u);
    EXPECT_EQ(after.Width, 48u);
    Surface* target = nullptr;
    ASSERT_EQ(dev_->GetRenderTarget(0, &target), D3D_OK);
    // A surface with no container is the back buffer, so render target 0 no longer points into a
    // texture.
    EXPECT_EQ(target->Container(), nullptr);
    target->Release();
}

TEST_F(RendererDrawTest, ShadowVolumesDarkenOnlyWhatLiesInside)
{
    vekMesh* floor = Keep(
        NewMesh<ClipVertex>(kClipFormat, ClipRect(-1, -1, 1, 1, 0.5f, 0xFFFFFFFF), kRectIndices, new ivekMaterial));
    // Volumes of a front face (clockwise) and a back face (counter-clockwise on screen): one
    // reaching through the floor, one wholly in front of it.
    auto volume = [](float x0, float x1, float nearZ, float farZ) {
        std::vector<ClipVertex> v = ClipRect(x0, -0.5f, x1, 0.5f, nearZ, 0xFFFFFFFF);
        const std::vector<ClipVertex> back = ClipRect(x0, -0.5f, x1, 0.5f, farZ, 0xFFFFFFFF);
        v.insert(v.end(), back.begin(), back.end());
        return v;
    };
    // The second face reverses its order, 4-6-5 and 6-7-5, so it is counter-clockwise on screen.
    const std::vector<uint32_t> faces = {0, 1, 2, 2, 1, 3, 4, 6, 5, 6, 7, 5};
    vekMesh* through =
        Keep(NewMesh<ClipVertex>(kClipFormat, volume(-0.8f, -0.2f, 0.3f, 0.7f), faces, new ivekMaterial));
    vekMesh* before = Keep(NewMesh<ClipVertex>(kClipFormat, volume(0.2f, 0.8f, 0.1f, 0.3f), faces, new ivekMaterial));
    ASSERT_TRUE(floor->Enqueue(0));
    for (vekMesh* v : {through, before}) {
        // Classify runs first; the class is then overwritten, so that AddMesh files the mesh in
        // the shadow-volume list and not in the class Classify chose.
        ASSERT_TRUE(v->Classify());
        v->m_renderClass = VEK_CLASS_SHADOW_VOLUME;
        engine_->m_renderer.AddMesh(v);
    }
    // The stencil is cleared to 0 as well, because the volumes count in it.
    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000, 1.0f, 0),
              D3D_OK);
    ASSERT_TRUE(engine_->m_renderer.RenderFrame());

    struct Probe
    {
        int x;
        uint32_t expected;
    } probes[] = {{16, 0x808080}, {32, 0xFFFFFF}, {48, 0xFFFFFF}, {4, 0xFFFFFF}};
    for (const Probe& p : probes)
        EXPECT_TRUE(Near(Pixel(p.x, 32), p.expected)) << p.x << ": " << std::hex << Pixel(p.x, 32);
    EXPECT_EQ(Pixel(16, 4), 0xFFFFFFu); // above the volume
    // The volume list is drawn and emptied; the stencil test is off again.
    EXPECT_EQ(engine_->m_renderer.List(VEK_CLASS_SHADOW_VOLUME).m_count, 0);
    // Starts at 1 so that a GetRenderState call that writes nothing cannot pass as "off".
    DWORD stencil = 1;
    dev_->GetRenderState(D3DRS_STENCILENABLE, &stencil);
    EXPECT_EQ(stencil, 0u);
}

TEST_F(RendererDrawTest, SkinnedMeshFollowsItsBoneFromTheRestPoseEveryFrame)
{
    // With a rest-pose buffer beside the drawn one, and with the drawn buffer alone (the rest
    // pose then comes from the system copy).
    for (bool restBuffer : {true, false}) {
        SCOPED_TRACE(restBuffer);
        vekFrame* bone = vekNewFrameArray(1);
        vekMesh* m = Keep(
            NewMesh<ClipVertex>(kClipFormat, ClipRect(-1, -1, 0, 1, 0.5f, 0xFFFF0000), kRectIndices, new ivekMaterial));
        auto* set = new vekBoneSet;
        set->m_bones.Add(bone);
        set->m_influences = 1;
        // Each of the four vertices follows bone 0 alone, with weight 1.
        for (int32_t v = 0; v < 4; ++v) {
            set->m_vertices.Add(v);
            set->m_weights.Add(1.0f);
            set->m_boneRefs.Add(0);
        }
        m->SetSkin(new vekSkin(m, &set, 1), true);
        ASSERT_TRUE(m->Classify());
        vekVertexArray* a = m->m_vertexBuffer;
        EXPECT_NE(a->m_sourceBuffer, nullptr);
        // Without the rest-pose buffer, the drawn buffer is rebuilt and uploaded on its own, which
        // leaves the system copy as the only rest pose.
        if (!restBuffer) {
            a->ReleaseDeviceBuffer();
            a->m_wantSource = 0;
            ASSERT_TRUE(a->CreateDeviceBuffer() && a->Upload());
        }

        struct Frame
        {
            float shift;        // of the bone, in clip space
            int redFrom, redTo; // the pixel columns covered
        } frames[] = {{0.5f, 16, 47}, {1.0f, 32, 63}, {0.0f, 0, 31}};
        for (const Frame& f : frames) {
            SCOPED_TRACE(f.shift);
            vekMatrixTranslation(&bone->m_skin, f.shift, 0, 0);
            dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
            ASSERT_TRUE(m->Enqueue(0));
            ASSERT_TRUE(engine_->m_renderer.RenderFrame());
            // Two probes just inside and two just outside each edge; probes that fall off the
            // 64-pixel screen are skipped.
            for (int x : {f.redFrom - 2, f.redFrom + 1, f.redTo - 1, f.redTo + 2}) {
                if (x < 0 || x > 63)
                    continue;
                const bool inside = x >= f.redFrom && x <= f.redTo;
                EXPECT_EQ(Pixel(x, 32), inside ? 0xFF0000u : 0x000000u) << x;
            }
        }
        // The skin is taken off before the bone is released, because the bone set refers to the
        // bone.
        m->SetSkin(nullptr, false);
        bone->Release(true);
    }
}

} // namespace
