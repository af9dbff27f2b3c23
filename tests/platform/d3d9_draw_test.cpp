/*
 * Tests how primitives are drawn. Pretransformed quads must land on exactly the expected pixels
 * whatever the viewport, indexed draws must check their indices, and DecodeFvf and VertexCountOf
 * must give the right vertex layouts and vertex counts. DrawTest clears the target to black and
 * depth to 1 before each test, so any pixel a draw misses reads 0.
 */
#include <gtest/gtest.h>

#include "d3d9/d3d9.h"
#include "device_fixture.h"

namespace {

using namespace d3d9;

class DrawTest : public DeviceFixture
{
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        // Runs after the base SetUp has created the device, so every test starts with a black
        // target and the far depth of 1.0.
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    }
};

// Matches D3DFVF_XYZRHW | D3DFVF_DIFFUSE: four floats then a 32-bit colour, 20 bytes in all.
// sizeof(ScreenVertex) is passed as the stride.
struct ScreenVertex
{
    float x, y, z, rhw;
    uint32_t colour;
};

TEST_F(DrawTest, PretransformedQuadCoversExactlyItsPixels)
{
    // Edges at -0.5 and 3.5 bound pixels 0..3 when integer coordinates are pixel centres.
    const float a = 0.5f, b = 4.5f; // pixels 1..4 horizontally and vertically
    // The order top-left, top-right, bottom-left, bottom-right lets a two-triangle strip cover the
    // square. A strip needs 4 vertices for 2 primitives.
    ScreenVertex quad[4] = {{a, a, 0.5f, 1.0f, 0xFFFF0000},
                            {b, a, 0.5f, 1.0f, 0xFFFF0000},
                            {a, b, 0.5f, 1.0f, 0xFFFF0000},
                            {b, b, 0.5f, 1.0f, 0xFFFF0000}};
    ASSERT_EQ(dev_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE), D3D_OK);
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ScreenVertex)), D3D_OK);
    // A 7 by 7 scan checks the 4 by 4 block at 1..4 and the untouched border around it: row and
    // column 0 and rows and columns 5..6.
    for (int y = 0; y < 7; y++)
        for (int x = 0; x < 7; x++) {
            const bool inside = x >= 1 && x <= 4 && y >= 1 && y <= 4;
            EXPECT_EQ(Pixel(x, y), inside ? 0xFF0000u : 0u) << x << "," << y;
        }
    // Counts triangles, not vertices: the strip gives 2.
    EXPECT_EQ(dev_->PrimitivesDrawn(), 2u);
}

TEST_F(DrawTest, PretransformedCoordinatesAreScreenPixelsWhateverTheViewport)
{
    // The viewport starts at (8,8), and the quad's edges at 7.5 and 9.5 cover pixels 8 and 9.
    // Those pixels must turn green, which shows pretransformed x and y are used as screen pixels
    // and are not moved by the viewport origin.
    D3DVIEWPORT9 vp{8, 8, 8, 8, 0.0f, 1.0f};
    dev_->SetViewport(&vp);
    ScreenVertex quad[4] = {{7.5f, 7.5f, 0, 1, 0xFF00FF00},
                            {9.5f, 7.5f, 0, 1, 0xFF00FF00},
                            {7.5f, 9.5f, 0, 1, 0xFF00FF00},
                            {9.5f, 9.5f, 0, 1, 0xFF00FF00}};
    dev_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ScreenVertex)), D3D_OK);
    EXPECT_EQ(Pixel(8, 8), 0x00FF00u);
    EXPECT_EQ(Pixel(9, 9), 0x00FF00u);
    EXPECT_EQ(Pixel(10, 10), 0u);
}

TEST_F(DrawTest, IndexedDrawChecksItsIndices)
{
    // The corners (0,0), (4,0) and (0,4) enclose the centre of pixel (1,1).
    ScreenVertex v[3] = {{0, 0, 0, 1, 0xFFFFFFFF}, {4, 0, 0, 1, 0xFFFFFFFF}, {0, 4, 0, 1, 0xFFFFFFFF}};
    const uint16_t good[3] = {0, 1, 2};
    // Index 3 points past the three vertices declared with MinIndex 0 and NumVertices 3, so the
    // draw is refused.
    const uint16_t bad[3] = {0, 1, 3};
    dev_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    EXPECT_EQ(dev_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, good, D3DFMT_INDEX16, v, sizeof v[0]), D3D_OK);
    EXPECT_EQ(dev_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, bad, D3DFMT_INDEX16, v, sizeof v[0]),
              D3DERR_INVALIDCALL);
    // The white at (1,1) comes from the accepted draw with the good indices.
    EXPECT_EQ(Pixel(1, 1), 0xFFFFFFu);
}

TEST(FvfLayout, OffsetsAndStrides)
{
    // Each case gives the expected stride and the byte offset of each part, with -1 where the FVF
    // has no such part.
    struct Case
    {
        DWORD fvf;
        int stride, normal, diffuse, specular, tex0, tex1;
    } cases[] = {
        {D3DFVF_XYZ, 12, -1, -1, -1, -1, -1},
        {D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, 32, 12, -1, -1, 24, -1},
        {D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, 28, -1, 16, -1, 20, -1},
        {D3DFVF_XYZB2 | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2, 56, 20, 32, 36, 40, 48},
        {D3DFVF_XYZ | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE3(0) | D3DFVF_TEXCOORDSIZE1(1), 28, -1, -1, -1, 12, 24},
    };
    // Worked numbers: XYZB2 gives 3 position floats plus 2 blend weights, 20 bytes, so the normal
    // sits at 20, diffuse at 32, specular at 36, tex0 at 40 and tex1 at 48, for a stride of 56.
    // TEXCOORDSIZE3(0) makes tex0 three floats, 12..23, and TEXCOORDSIZE1(1) puts a single float
    // at 24, for a stride of 28.
    for (const Case& c : cases) {
        FvfLayout l = DecodeFvf(c.fvf);
        ASSERT_TRUE(l.valid) << std::hex << c.fvf;
        EXPECT_EQ(l.stride, c.stride) << std::hex << c.fvf;
        EXPECT_EQ(l.normal, c.normal);
        EXPECT_EQ(l.diffuse, c.diffuse);
        EXPECT_EQ(l.specular, c.specular);
        EXPECT_EQ(l.texCount > 0 ? l.texOffset[0] : -1, c.tex0);
        EXPECT_EQ(l.texCount > 1 ? l.texOffset[1] : -1, c.tex1);
    }
    // A normal without any position is rejected.
    EXPECT_FALSE(DecodeFvf(D3DFVF_NORMAL).valid);
    // A strip needs n+2 vertices, so 2 triangles take 4. A line list needs 2n, so 3 lines take 6.
    EXPECT_EQ(VertexCountOf(D3DPT_TRIANGLESTRIP, 2), 4u);
    EXPECT_EQ(VertexCountOf(D3DPT_LINELIST, 3), 6u);
}

} // namespace
