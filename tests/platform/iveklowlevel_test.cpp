// The low-level draws: states, transforms, primitive counts, the two sources of vertices and
// indices, the binding caches, lines and failures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine_device_fixture.h"
#include "iveklowlevel.h"
#include "ivekvertx2.h"
#include "vekindex.h"
#include "vekvertx.h"

namespace {

using namespace d3d9;

// Laid out to match kScreenFormat, a screen position with its rhw followed by a packed colour;
// Vertices hands a vector of these to Create as the raw source data for that format.
struct ScreenVertex
{
    float x, y, z, rhw;
    D3DCOLOR colour;
};
// Used as both the source and the device format in Vertices, so no conversion between layouts
// takes place.
constexpr uint32_t kScreenFormat = VEK_VF_SCREENPOS | VEK_VF_COLOR;

// An effect that only records the world matrices it is given.
class RecordingEffect : public vekEffect
{
public:
    // Records the index and the pointer, not a copy of the matrix, so the world-matrix test can
    // tell the caller's matrix from the engine's identity matrix by address alone.
    void SetMatrixElement(int32_t index, const vekMatrix* matrix) override
    {
        indices.push_back(index);
        matrices.push_back(matrix);
    }
    std::vector<int32_t> indices;
    std::vector<const vekMatrix*> matrices;
};

// Builds the engine's vertex and index objects from plain vectors and owns them for the length of
// a test, so each draw call can be tried on a device buffer or on memory alone.
class LowLevelTest : public EngineDeviceFixture
{
protected:
    // The objects are released before the base fixture tears down the device. The current effect
    // is cleared because a test may point it at a RecordingEffect on its own stack. The draw
    // caches are forgotten because they keep pointers to the objects just released, as the binding
    // test shows.
    void TearDown() override
    {
        for (vekVertexArray* a : arrays_)
            a->Release(true);
        for (vekIndexBuffer* b : indices_)
            b->Release(true);
        engine_->m_effects.m_current = nullptr;
        ForgetDrawCaches();
        EngineDeviceFixture::TearDown();
    }

    // ResetDeviceSettings runs before any device buffer exists. With onDevice false the array
    // keeps only its memory copy, so draws of it take the in-memory path; either way the array is
    // queued for release in TearDown.
    vekVertexArray* Vertices(const std::vector<ScreenVertex>& v, bool onDevice)
    {
        auto* a = new ivekVertexBuffer2;
        a->Create(kScreenFormat, static_cast<int32_t>(v.size()), v.data(), kScreenFormat,
                  static_cast<int32_t>(v.size()));
        a->ResetDeviceSettings();
        if (onDevice) {
            EXPECT_TRUE(a->CreateDeviceBuffer() && a->Upload());
        }
        arrays_.push_back(a);
        return a;
    }

    // Same split as Vertices: onDevice false keeps the indices in memory only, and the buffer is
    // released in TearDown.
    vekIndexBuffer* Indices(const std::vector<uint32_t>& values, bool onDevice)
    {
        auto* b = new ivekIndexBuffer;
        b->SetIndices(static_cast<int32_t>(values.size()), values.data());
        if (onDevice) {
            EXPECT_TRUE(b->CreateDeviceBuffer() && b->Upload());
        }
        indices_.push_back(b);
        return b;
    }

    // Two quads side by side: vertices 0 to 3 the left half red, 4 to 7 the right half green.
    static std::vector<ScreenVertex> TwoQuads()
    {
        std::vector<ScreenVertex> v;
        for (int q = 0; q < 2; ++q) {
            // The half-pixel shift puts the pre-transformed edges on pixel boundaries: quad 0
            // spans -0.5 to 15.5 and covers columns 0 to 15, quad 1 spans 15.5 to 31.5 and covers
            // columns 16 to 31. Vertices go top-left, top-right, bottom-left, bottom-right, so {0,
            // 1, 2, 2, 1, 3} makes one quad.
            const float x0 = q * 16.0f - 0.5f, x1 = x0 + 16.0f;
            const D3DCOLOR c = q == 0 ? 0xFFFF0000 : 0xFF00FF00;
            v.insert(v.end(), {{x0, -0.5f, 0, 1, c}, {x1, -0.5f, 0, 1, c}, {x0, 31.5f, 0, 1, c}, {x1, 31.5f, 0, 1, c}});
        }
        return v;
    }

    // Returns a reference, so a test can zero the renderer's counter before a draw and read it
    // afterwards.
    int32_t& Primitives() { return engine_->m_renderer.m_stats.primitives; }

    std::vector<vekVertexArray*> arrays_;
    std::vector<vekIndexBuffer*> indices_;
};

TEST_F(LowLevelTest, SwitchesSetTheirRenderStates)
{
    // SetVertexBlend(n) is expected to write n - 1, with 0 and 1 both giving 0 and anything from 4
    // up giving 3 (7 gives 3). Wireframe and point mode share D3DRS_FILLMODE, and turning either
    // off goes back to solid.
    struct Case
    {
        void (*set)();
        D3DRENDERSTATETYPE state;
        DWORD value;
    } cases[] = {
        {[] { SetVertexBlend(0); }, D3DRS_VERTEXBLEND, 0},
        {[] { SetVertexBlend(1); }, D3DRS_VERTEXBLEND, 0},
        {[] { SetVertexBlend(2); }, D3DRS_VERTEXBLEND, 1},
        {[] { SetVertexBlend(3); }, D3DRS_VERTEXBLEND, 2},
        {[] { SetVertexBlend(4); }, D3DRS_VERTEXBLEND, 3},
        {[] { SetVertexBlend(7); }, D3DRS_VERTEXBLEND, 3},
        {[] { SetWireframe(true); }, D3DRS_FILLMODE, D3DFILL_WIREFRAME},
        {[] { SetWireframe(false); }, D3DRS_FILLMODE, D3DFILL_SOLID},
        {[] { SetPointMode(true); }, D3DRS_FILLMODE, D3DFILL_POINT},
        {[] { SetPointMode(false); }, D3DRS_FILLMODE, D3DFILL_SOLID},
        {[] { SetIndexedVertexBlend(true); }, D3DRS_INDEXEDVERTEXBLENDENABLE, 1},
        {[] { SetAmbient(0x00123456); }, D3DRS_AMBIENT, 0x00123456},
    };
    for (const Case& c : cases) {
        // Seeding 0xDEAD first means a setter that leaves the state alone cannot pass just by
        // matching the device's default.
        dev_->SetRenderState(c.state, 0xDEAD);
        c.set();
        DWORD value = 0;
        dev_->GetRenderState(c.state, &value);
        EXPECT_EQ(value, c.value) << c.state;
    }
}

TEST_F(LowLevelTest, WorldMatricesGoToTheDeviceOrToTheCurrentEffect)
{
    vekMatrix moved;
    vekMatrixTranslation(&moved, 1, 2, 3);
    D3DMATRIX m;
    SetWorldMatrix(0, &moved);
    dev_->GetTransform(D3DTS_WORLD, &m);
    // vekMatrixTranslation puts the offset in the fourth row, so m[3][1] holds the y of (1, 2, 3).
    EXPECT_EQ(m.m[3][1], 2.0f);
    SetWorldMatrix(0, nullptr);
    dev_->GetTransform(D3DTS_WORLD, &m);
    EXPECT_EQ(std::memcmp(&m, g_vekIdentityMatrix.m, sizeof m), 0);

    // Once an effect is current, SetWorldMatrix goes to it with the index unchanged and the device
    // transform is left alone. A null matrix arrives there as the address of g_vekIdentityMatrix.
    RecordingEffect effect;
    engine_->m_effects.m_current = &effect;
    SetWorldMatrix(2, &moved);
    SetWorldMatrix(0, nullptr);
    dev_->GetTransform(D3DTS_WORLD, &m);
    EXPECT_EQ(std::memcmp(&m, g_vekIdentityMatrix.m, sizeof m), 0); // untouched
    EXPECT_EQ(effect.indices, (std::vector<int32_t>{2, 0}));
    EXPECT_EQ(effect.matrices, (std::vector<const vekMatrix*>{&moved, &g_vekIdentityMatrix}));
}

TEST_F(LowLevelTest, DrawsCountTheirPrimitives)
{
    std::vector<ScreenVertex> seven(7, ScreenVertex{0, 0, 0, 1, 0xFFFFFFFF});
    struct Case
    {
        const char* what;
        bool indexed; // DrawIndexed, else DrawArray
        bool strip;
        std::vector<uint32_t> indices; // empty: none
        int count;                     // DrawIndexed's count
        // The expected counts follow the usual rules: a strip gives count minus 2 (5 indices give
        // 3, 7 vertices give 5, 2 indices give 0), and a list gives a third, rounded down (7
        // vertices give 2, 6 indices give 2). DrawIndexed's count for a list is already the number
        // of triangles, as in the second row.
        int32_t primitives;
    } cases[] = {
        {"indexed strip of 5 indices", true, true, {0, 1, 2, 3, 4}, 5, 3},
        {"indexed list of 2 triangles", true, false, {0, 1, 2, 2, 1, 3}, 2, 2},
        {"list of 7 vertices", false, false, {}, 0, 2},
        {"strip of 7 vertices", false, true, {}, 0, 5},
        {"list of 6 indices", false, false, {0, 1, 2, 3, 4, 5}, 0, 2},
        {"strip of 2 vertices", false, true, {0, 1}, 0, 0},
    };
    for (bool onDevice : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (onDevice ? " on the device" : " in memory"));
            vekVertexArray* a = Vertices(seven, onDevice);
            vekIndexBuffer* b = c.indices.empty() ? nullptr : Indices(c.indices, onDevice);
            // Zeroed for each case because the counter accumulates over every draw.
            Primitives() = 0;
            EXPECT_TRUE(c.indexed ? DrawIndexed(a, 0, 7, b, 0, c.count, c.strip) : DrawArray(a, b, c.strip));
            EXPECT_EQ(Primitives(), c.primitives);
        }
    // The streamed front() is only evaluated when the expectation fails, that is, when lines is
    // not empty.
    EXPECT_TRUE(reporter_.lines.empty()) << reporter_.lines.front();
}

TEST_F(LowLevelTest, ARangeDrawsTheSameFromTheDeviceAndFromMemory)
{
    const std::vector<uint32_t> both = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7};
    for (bool onDevice : {true, false}) {
        SCOPED_TRACE(onDevice);
        vekVertexArray* a = Vertices(TwoQuads(), onDevice);
        vekIndexBuffer* b = Indices(both, onDevice);
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        // The second quad: vertices 4 to 7, triangles 2 and 3; the indices name the whole object.
        ASSERT_TRUE(DrawIndexed(a, 4, 4, b, 2, 2, false));
        // Left half still black: nothing from the first quad was drawn.
        EXPECT_EQ(Pixel(8, 16), 0x000000u);
        EXPECT_EQ(Pixel(24, 16), 0x00FF00u);
        ASSERT_TRUE(DrawArray(a, b, false));
        // Only the left pixel is checked after the whole-array draw, since the right half is
        // already green from the range draw.
        EXPECT_EQ(Pixel(8, 16), 0xFF0000u);
    }
}

TEST_F(LowLevelTest, TheSameObjectsAreBoundOnce)
{
    vekVertexArray* a = Vertices(TwoQuads(), true);
    vekIndexBuffer* b = Indices({0, 1, 2, 2, 1, 3}, true);
    // The draw records what it bound: the stream cache holds the array and the index cache holds
    // the index buffer.
    ASSERT_TRUE(DrawArray(a, b, false));
    EXPECT_EQ(g_vekStreamCache, a);
    EXPECT_EQ(g_vekIndexCache, b);

    // Behind the caches' back another stream is bound: the next draw of the same objects does
    // not bind them again, until the caches are forgotten.
    vekVertexArray* other = Vertices(TwoQuads(), true);
    dev_->SetStreamSource(0, other->m_deviceBuffer, 0, static_cast<UINT>(other->m_deviceStride));
    // The draw still succeeds; it only skips the binding, because the cache already names this
    // array.
    ASSERT_TRUE(DrawArray(a, b, false));
    auto bound = [this] {
        VertexBuffer* stream = nullptr;
        UINT offset = 0, stride = 0;
        // GetStreamSource hands back a counted reference, as in Direct3D 9, so it is released
        // before the pointer is compared.
        dev_->GetStreamSource(0, &stream, &offset, &stride);
        if (stream)
            stream->Release();
        return stream;
    };
    EXPECT_EQ(bound(), other->m_deviceBuffer);
    ForgetDrawCaches();
    ASSERT_TRUE(DrawArray(a, b, false));
    EXPECT_EQ(bound(), a->m_deviceBuffer);
}

TEST_F(LowLevelTest, LinesTakeTheirColourTruncated)
{
    // Lighting is turned off so the pixels show the line colour as given, and depth is cleared
    // because DrawLine3D draws at z = 0.5.
    dev_->SetRenderState(D3DRS_LIGHTING, 0);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    EXPECT_TRUE(DrawLine2D(0, 5, 31, 5, 1.0f, 0.5f, 0.0f, 1.0f));
    // The floats are truncated, not rounded: 0.5 × 255 = 127.5 becomes 0x7F. The line fills row 5
    // only, as the row below shows.
    EXPECT_EQ(Pixel(10, 5), 0xFF7F00u);
    EXPECT_EQ(Pixel(10, 6), 0x000000u);
    // In world space through identity transforms: a horizontal line just above the middle.
    EXPECT_TRUE(DrawLine3D(vekVec3(-1, 0.03f, 0.5f), vekVec3(1, 0.03f, 0.5f), 0.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_EQ(Pixel(20, 15), 0x0000FFu);
}

TEST_F(LowLevelTest, FailuresAreReportedAndStopTheDraw)
{
    vekVertexArray* a = Vertices(TwoQuads(), true);
    Primitives() = 0;
    // A null index buffer makes DrawIndexed fail and report D3DERR_INVALIDCALL from the
    // iveklowlevel source.
    EXPECT_FALSE(DrawIndexed(a, 0, 4, nullptr, 0, 2, false));
    EXPECT_TRUE(reporter_.Has("D3DERR_INVALIDCALL<iveklowlevel,"));
    // Indices beyond the ones held in memory.
    vekVertexArray* memory = Vertices(TwoQuads(), false);
    vekIndexBuffer* three = Indices({0, 1, 2}, false);
    // Two triangles need six indices but only three are held, so the draw fails. The counter
    // staying at 0 shows nothing was drawn before the failure was found.
    EXPECT_FALSE(DrawIndexed(memory, 0, 4, three, 0, 2, false));
    EXPECT_EQ(Primitives(), 0);
}

TEST_F(LowLevelTest, ViewAndProjectionSetTheEngineMatrices)
{
    vekMatrix view, projection;
    vekMatrixTranslation(&view, 0, 0, 5);
    vekMatrixScaling(&projection, 2, 2, 1);
    SetViewProjection(view, projection);
    D3DMATRIX m;
    // The view goes to the device's D3DTS_VIEW as well as the engine's globals. In the flat m[16]
    // layout, element 14 is the z translation, and the inverse negates it.
    dev_->GetTransform(D3DTS_VIEW, &m);
    EXPECT_EQ(m.m[3][2], 5.0f);
    EXPECT_EQ(g_vekViewMatrix.m[14], 5.0f);
    EXPECT_EQ(g_vekInvViewMatrix.m[14], -5.0f);
    EXPECT_EQ(g_vekProjMatrix.m[0], 2.0f);
    // The combined matrix is view then projection: the x scale of 2 comes from the projection and
    // the z offset of 5 survives its z scale of 1.
    EXPECT_EQ(g_vekViewProjMatrix.m[0], 2.0f);
    EXPECT_EQ(g_vekViewProjMatrix.m[14], 5.0f);
    vekMatrix identity;
    // Default-constructed matrices are passed back so the view and projection globals no longer
    // hold this test's translation and scale.
    SetViewProjection(identity, identity);
}

} // namespace
