// A large filtered quad drawn again just as before comes from the picture its filtering gave:
// the pixels must be those of drawing it anew, and any change must show.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "d3d9/d3d9.h"
#include "device_fixture.h"

namespace {

using namespace d3d9;

// The quad (10 to 290 across, 7 to 293 down) fills most of this 300-pixel-square target, and its
// 37 texels are spread over about 280 pixels, about 7.6 pixels per texel, so the magnification
// filter decides almost every pixel.
constexpr int kSize = 300;
constexpr UINT kTexels = 37;

// Reference draws a frame with the quad cache off and Frame draws one with it on, so comparing the
// two shows whether a cached picture gives exactly the pixels of a fresh draw.
class QuadCacheTest : public DeviceFixture
{
protected:
    QuadCacheTest() : DeviceFixture(kSize, kSize) {}

    void SetUp() override
    {
        DeviceFixture::SetUp();
        // One mip level only, so the single LockRect on level 0 in Fill writes the whole texture.
        ASSERT_EQ(dev_->CreateTexture(kTexels, kTexels, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture_, nullptr),
                  D3D_OK);
        // Fill locks texture_, so it has to come after CreateTexture has set it.
        Fill(1);
        // The stage as sprites use it: texture times vertex colour, the vertex's alpha.
        dev_->SetRenderState(D3DRS_LIGHTING, 0);
        dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        dev_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        dev_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        dev_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        dev_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    }

    void TearDown() override
    {
        // texture_ stays null if SetUp stopped before CreateTexture succeeded.
        if (texture_)
            texture_->Release();
        DeviceFixture::TearDown();
    }

    // Texels of a pattern that differs from seed to seed and from texel to texel.
    void Fill(uint32_t seed)
    {
        D3DLOCKED_RECT lr;
        ASSERT_EQ(texture_->LockRect(0, &lr, nullptr, 0), D3D_OK);
        // Scaling the seed gives each seed a different starting state, so Fill(2) changes every
        // texel that Fill(1) wrote.
        uint32_t state = seed * 2654435761u;
        for (UINT y = 0; y < kTexels; y++)
            for (UINT x = 0; x < kTexels; x++) {
                state = state * 1664525u + 1013904223u;
                // Pitch is in bytes, so dividing it by 4 gives the row stride in 32-bit texels;
                // the top 24 bits of the state become RGB, and alpha is always opaque.
                static_cast<uint32_t*>(lr.pBits)[y * (lr.Pitch / 4) + x] = 0xFF000000u | (state >> 8);
            }
        texture_->UnlockRect(0);
    }

    struct Quad
    {
        // The default edges give a 280 by 286 pixel quad with white vertex colour, so with
        // MODULATE the texels show unchanged.
        float left = 10.0f, top = 7.0f, right = 290.0f, bottom = 293.0f;
        uint32_t colour = 0xFFFFFFFF;
    };

    // One frame: clear, the quad, and the back buffer read back.
    std::vector<uint32_t> Frame(const Quad& q)
    {
        // The layout has to match the FVF set below: position with rhw, a diffuse colour, then one
        // u,v pair. The strip order bottom-left, top-left, bottom-right, top-right makes two
        // triangles that cover the whole texture from u,v 0 to 1.
        struct V
        {
            float x, y, z, rhw;
            uint32_t colour;
            float u, v;
        } vertices[4] = {{q.left, q.bottom, 0, 1, q.colour, 0, 1},
                         {q.left, q.top, 0, 1, q.colour, 0, 0},
                         {q.right, q.bottom, 0, 1, q.colour, 1, 1},
                         {q.right, q.top, 0, 1, q.colour, 1, 0}};
        EXPECT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF204060, 1.0f, 0), D3D_OK);
        EXPECT_EQ(dev_->SetTexture(0, texture_), D3D_OK);
        EXPECT_EQ(dev_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1), D3D_OK);
        EXPECT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, vertices, sizeof(V)), D3D_OK);
        std::vector<uint32_t> pixels(static_cast<size_t>(kSize) * kSize);
        EXPECT_EQ(dev_->ReadBackBuffer(0, 0, kSize, kSize, pixels.data()), D3D_OK);
        // Alpha is cleared so that only RGB is compared.
        for (uint32_t& p : pixels)
            p &= 0x00FFFFFF;
        return pixels;
    }

    // The frame drawn anew, without kept pictures.
    std::vector<uint32_t> Reference(const Quad& q)
    {
        // The cache is switched back on afterwards, so later Frame calls run with it enabled.
        dev_->SetQuadCacheEnabled(false);
        std::vector<uint32_t> pixels = Frame(q);
        dev_->SetQuadCacheEnabled(true);
        return pixels;
    }

    // Compares only up to the shorter length; here both vectors always hold kSize*kSize pixels.
    static size_t Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
    {
        size_t n = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); i++)
            n += a[i] != b[i];
        return n;
    }

    Texture* texture_ = nullptr;
};

TEST_F(QuadCacheTest, AQuadDrawnAgainComesFromItsPictureWithTheSamePixels)
{
    struct Case
    {
        const char* what;
        D3DTEXTUREFILTERTYPE filter;
        Quad quad;
    } cases[] = {
        {"bilinear, magnified", D3DTEXF_LINEAR, {}},
        {"bilinear, off the pixel grid", D3DTEXF_LINEAR, {3.3f, 1.7f, 287.6f, 299.2f}},
        {"point", D3DTEXF_POINT, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dev_->SetSamplerState(0, D3DSAMP_MAGFILTER, c.filter);
        const std::vector<uint32_t> expected = Reference(c.quad);
        // Hits are read after Reference, so the uncached reference frame does not count toward the
        // two expected hits.
        const uint64_t hits = dev_->QuadCacheHits();
        for (int frame = 0; frame < 3; frame++)
            EXPECT_EQ(Differing(Frame(c.quad), expected), 0u) << "frame " << frame;
        // The second frame makes the picture, the third draws from it.
        EXPECT_EQ(dev_->QuadCacheHits(), hits + 2);
    }
}

TEST_F(QuadCacheTest, AChangedQuadIsDrawnAnew)
{
    enum Change { kTexels, kMoved, kFilter, kStageOperation, kTinted };
    struct Case
    {
        const char* what;
        Change change;
    } cases[] = {
        {"new texels", kTexels},     {"moved", kMoved},
        {"another filter", kFilter}, {"another stage operation", kStageOperation},
        {"tinted", kTinted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts again from seed 1, a linear filter and MODULATE, because the case
        // before may have changed any one of them.
        Fill(1);
        dev_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        Quad q;
        const std::vector<uint32_t> before = Reference(q);
        const uint64_t hits = dev_->QuadCacheHits();
        for (int frame = 0; frame < 3; frame++)
            Frame(q);
        // Without a hit here, a changed quad being drawn anew would prove nothing about the cache.
        ASSERT_GT(dev_->QuadCacheHits(), hits);
        switch (c.change) {
        case kTexels:
            Fill(2);
            break;
        case kMoved:
            q.left += 1.0f;
            break;
        case kFilter:
            // Starting state for every case is the white quad modulated with a linear MAGFILTER;
            // each branch then changes one thing.
            dev_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
            break;
        case kStageOperation:
            // SELECTARG2 passes only the diffuse colour, so the quad turns plain white and the
            // texels drop out.
            dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
            break;
        case kTinted:
            // With MODULATE this tint scales each texel channel, for example halving red.
            q.colour = 0xFF80FF40;
            break;
        }
        const std::vector<uint32_t> expected = Reference(q);
        // A change that left the pixels as they were would let a stale cached picture pass, so the
        // change must visibly differ from before.
        ASSERT_GT(Differing(expected, before), 0u);
        for (int frame = 0; frame < 3; frame++)
            EXPECT_EQ(Differing(Frame(q), expected), 0u) << "frame " << frame;
    }
}

} // namespace
