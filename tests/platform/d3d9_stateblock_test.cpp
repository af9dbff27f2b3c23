// State blocks: each group of state changed after a capture comes back on apply; the pixel and
// vertex blocks hold only their groups.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "device_fixture.h"

namespace {

using namespace d3d9;

// Creates one texture, vertex buffer, index buffer and declaration so that tests have real objects
// to bind and then see unbound again.
class StateBlockTest : public DeviceFixture
{
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(dev_->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture_, nullptr), D3D_OK);
        // The sizes (64 and 12 bytes) only need to make valid buffers; no test reads their
        // contents.
        ASSERT_EQ(dev_->CreateVertexBuffer(64, 0, D3DFVF_XYZ, D3DPOOL_MANAGED, &vertices_), D3D_OK);
        ASSERT_EQ(dev_->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices_), D3D_OK);
        // A single float3 position element, ended by D3DDECL_END.
        const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
        ASSERT_EQ(dev_->CreateVertexDeclaration(elements, &declaration_), D3D_OK);
    }
    void TearDown() override
    {
        // Each pointer is released only if non-null, which covers a SetUp that stopped early and a
        // test that nulled texture_ after releasing it itself.
        for (Unknown* u : std::initializer_list<Unknown*>{texture_, vertices_, indices_, declaration_})
            if (u)
                u->Release();
        DeviceFixture::TearDown();
    }

    // GetTexture hands back an added reference, which is dropped at once, so the returned pointer
    // serves only for comparison and must not be used to reach the object.
    BaseTexture* TextureAt(DWORD stage)
    {
        BaseTexture* t = nullptr;
        dev_->GetTexture(stage, &t);
        if (t)
            t->Release();
        return t;
    }

    Texture* texture_ = nullptr;
    VertexBuffer* vertices_ = nullptr;
    IndexBuffer* indices_ = nullptr;
    VertexDeclaration* declaration_ = nullptr;
};

// One group of state: a change away from the captured state, and whether the state is the
// captured one.
struct Group
{
    // Shown by SCOPED_TRACE when a group fails.
    const char* name;
    std::function<void(Device*)> change;
    // True while the device holds the value captured in the block.
    std::function<bool(Device*)> restored;
};

DWORD RenderState(Device* d, D3DRENDERSTATETYPE s)
{
    // Stays 0 if the Get fails, since its result is not checked.
    DWORD v = 0;
    d->GetRenderState(s, &v);
    return v;
}

TEST_F(StateBlockTest, AnAllStateBlockRestoresEveryGroup)
{
    D3DLIGHT9 light;
    light.Diffuse = {0.25f, 0.5f, 0.75f, 1.0f};
    // Light 3 is set and enabled before the block is created, so the captured state holds it with
    // Diffuse.g of 0.5, which the lights group checks for.
    ASSERT_EQ(dev_->SetLight(3, &light), D3D_OK);
    ASSERT_EQ(dev_->LightEnable(3, true), D3D_OK);
    // Identity except for a (5,6,7) translation in the last row, so it differs from the default
    // view transform.
    const D3DMATRIX moved{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {5, 6, 7, 1}}};
    const D3DMATRIX identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    D3DMATERIAL9 red;
    red.Diffuse = {1, 0, 0, 1};

    const Group groups[] = {
        {"render states", [](Device* d) { d->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS); },
         [](Device* d) { return RenderState(d, D3DRS_ZFUNC) == D3DCMP_LESSEQUAL; }},
        {"texture stage states", [](Device* d) { d->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_ADD); },
         [](Device* d) {
             DWORD v = 0;
             d->GetTextureStageState(2, D3DTSS_COLOROP, &v);
             return v == D3DTOP_DISABLE;
         }},
        {"sampler states", [](Device* d) { d->SetSamplerState(1, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR); },
         [](Device* d) {
             DWORD v = 0;
             d->GetSamplerState(1, D3DSAMP_MAGFILTER, &v);
             return v == D3DTEXF_POINT;
         }},
        {"transforms", [&](Device* d) { d->SetTransform(D3DTS_VIEW, &moved); },
         [&](Device* d) {
             D3DMATRIX m{};
             d->GetTransform(D3DTS_VIEW, &m);
             return std::memcmp(&m, &identity, sizeof m) == 0;
         }},
        {"lights",
         [](Device* d) {
             D3DLIGHT9 other;
             other.Diffuse = {1, 1, 1, 1};
             d->SetLight(3, &other);
             d->LightEnable(3, false);
         },
         [&](Device* d) {
             D3DLIGHT9 l;
             bool on = false;
             return d->GetLight(3, &l) == D3D_OK && l.Diffuse.g == 0.5f && d->GetLightEnable(3, &on) == D3D_OK && on;
         }},
        {"material", [&](Device* d) { d->SetMaterial(&red); },
         [](Device* d) {
             D3DMATERIAL9 m;
             d->GetMaterial(&m);
             return m.Diffuse.r == 0.0f;
         }},
        {"viewport",
         [](Device* d) {
             D3DVIEWPORT9 v;
             v.X = 2;
             v.Width = v.Height = 4;
             d->SetViewport(&v);
         },
         [](Device* d) {
             D3DVIEWPORT9 v;
             d->GetViewport(&v);
             // The default viewport is 16 by 16 at X 0.
             return v.X == 0 && v.Width == 16 && v.Height == 16;
         }},
        {"textures", [&](Device* d) { d->SetTexture(5, texture_); }, [&](Device*) { return TextureAt(5) == nullptr; }},
        {"stream and indices",
         [&](Device* d) {
             d->SetStreamSource(0, vertices_, 0, 12);
             d->SetIndices(indices_);
         },
         [](Device* d) {
             VertexBuffer* v = nullptr;
             IndexBuffer* i = nullptr;
             // Preset to non-zero values so that the check sees whether GetStreamSource wrote a
             // stride of 0.
             UINT offset = 1, stride = 1;
             d->GetStreamSource(0, &v, &offset, &stride);
             d->GetIndices(&i);
             const bool none = !v && !i && stride == 0;
             if (v)
                 v->Release();
             if (i)
                 i->Release();
             return none;
         }},
        {"vertex format", [&](Device* d) { d->SetVertexDeclaration(declaration_); },
         [](Device* d) {
             VertexDeclaration* v = nullptr;
             // Preset to 1 so that GetFVF must actually report 0 for the check to pass.
             DWORD fvf = 1;
             d->GetVertexDeclaration(&v);
             d->GetFVF(&fvf);
             if (v)
                 v->Release();
             return !v && fvf == 0;
         }},
    };
    StateBlock* block = nullptr;
    ASSERT_EQ(dev_->CreateStateBlock(D3DSBT_ALL, &block), D3D_OK);
    for (const Group& g : groups) {
        SCOPED_TRACE(g.name);
        // First confirms that the device starts at the captured value; otherwise a change and an
        // Apply would prove nothing.
        ASSERT_TRUE(g.restored(dev_));
        g.change(dev_);
        EXPECT_FALSE(g.restored(dev_));
        // The same block is applied in every round, which also undoes any group an earlier round
        // left changed.
        EXPECT_EQ(block->Apply(), D3D_OK);
        EXPECT_TRUE(g.restored(dev_));
    }
    block->Release();
}

TEST_F(StateBlockTest, CaptureTakesTheStateAgainAndTheBlockHoldsItsObjects)
{
    StateBlock* block = nullptr;
    ASSERT_EQ(dev_->CreateStateBlock(D3DSBT_ALL, &block), D3D_OK);
    dev_->SetTexture(0, texture_);
    dev_->SetRenderState(D3DRS_ZFUNC, D3DCMP_GREATER);
    // Capture records the state as it is now (texture 0 bound, ZFUNC GREATER), replacing what the
    // block took at creation.
    ASSERT_EQ(block->Capture(), D3D_OK);
    dev_->SetTexture(0, nullptr);
    dev_->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    // The block keeps the texture alive after its owner lets go of it.
    texture_->Release();
    BaseTexture* held = texture_;
    // Nulled so that TearDown does not release the fixture's reference a second time.
    texture_ = nullptr;
    block->Apply();
    // Apply binds the object the block still references, even though the fixture no longer holds
    // it.
    EXPECT_EQ(TextureAt(0), held);
    EXPECT_EQ(RenderState(dev_, D3DRS_ZFUNC), static_cast<DWORD>(D3DCMP_GREATER));
    // Unbinding before the block is released leaves the block holding the last reference to the
    // texture.
    dev_->SetTexture(0, nullptr);
    block->Release();
}

TEST_F(StateBlockTest, PixelAndVertexBlocksHoldOnlyTheirGroups)
{
    const D3DMATRIX moved{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {5, 6, 7, 1}}};
    StateBlock* pixel = nullptr;
    StateBlock* vertex = nullptr;
    ASSERT_EQ(dev_->CreateStateBlock(D3DSBT_PIXELSTATE, &pixel), D3D_OK);
    ASSERT_EQ(dev_->CreateStateBlock(D3DSBT_VERTEXSTATE, &vertex), D3D_OK);
    StateBlock* none = nullptr;
    // 9 is not a block type, so creation fails and the out pointer stays null.
    EXPECT_EQ(dev_->CreateStateBlock(static_cast<D3DSTATEBLOCKTYPE>(9), &none), D3DERR_INVALIDCALL);
    EXPECT_EQ(none, nullptr);

    // Changes one pixel-side state, one vertex-side state and a transform, so each block can be
    // seen restoring only its own part.
    auto change = [&] {
        dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_ADD);
        dev_->SetVertexDeclaration(declaration_);
        dev_->SetTransform(D3DTS_WORLD, &moved);
    };
    change();
    pixel->Apply();
    DWORD op = 0;
    dev_->GetTextureStageState(0, D3DTSS_COLOROP, &op);
    // The pixel block brings back the default MODULATE but leaves the declaration set.
    EXPECT_EQ(op, static_cast<DWORD>(D3DTOP_MODULATE));
    VertexDeclaration* declaration = nullptr;
    dev_->GetVertexDeclaration(&declaration);
    EXPECT_EQ(declaration, declaration_);
    if (declaration)
        declaration->Release();

    change();
    vertex->Apply();
    dev_->GetTextureStageState(0, D3DTSS_COLOROP, &op);
    EXPECT_EQ(op, static_cast<DWORD>(D3DTOP_ADD));
    dev_->GetVertexDeclaration(&declaration);
    // The vertex block brings back the null declaration but leaves the stage operation at ADD.
    EXPECT_EQ(declaration, nullptr);
    D3DMATRIX world{};
    dev_->GetTransform(D3DTS_WORLD, &world);
    EXPECT_EQ(world.m[3][0], 5.0f); // transforms belong to the all-state block only
    pixel->Release();
    vertex->Release();
}

} // namespace
