/*
 * Exercises the d3d9 device's vertex and index buffers, its vertex declarations and the checks
 * made before a draw, reading results back through DeviceFixture's Pixel. BufferTest draws
 * pre-transformed ScreenVertex squares so that each square lands on known pixels. BufferObjectTest
 * switches to untransformed ClipVertex data with lighting and culling off, to watch how often
 * buffers are uploaded and whether rewritten or locked data is drawn. Each test holds at most one
 * vb_ and one ib_, which TearDown releases, so a test that releases its own reference sets the
 * member to null.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "d3d9/d3d9.h"
#include "device_fixture.h"

namespace {

using namespace d3d9;

// Matches D3DFVF_XYZRHW | D3DFVF_DIFFUSE: four floats then a packed colour, 20 bytes per vertex.
struct ScreenVertex
{
    float x, y, z, rhw;
    uint32_t colour;
};

// Four corners of the square of pixels [x0, x1] x [y0, y1] as a strip (or as corners 0..3 for
// the indices 0, 1, 2, 2, 1, 3).
void Square(ScreenVertex* v, float x0, float y0, float x1, float y1, uint32_t colour)
{
    // The corners reach half a pixel past the outer pixels so that every pixel from x0 to x1 and
    // from y0 to y1 is covered: Square(v, 1, 1, 2, 2, c) spans 0.5 to 2.5 and fills pixels 1 and
    // 2.
    v[0] = {x0 - 0.5f, y0 - 0.5f, 0.5f, 1.0f, colour};
    v[1] = {x1 + 0.5f, y0 - 0.5f, 0.5f, 1.0f, colour};
    v[2] = {x0 - 0.5f, y1 + 0.5f, 0.5f, 1.0f, colour};
    v[3] = {x1 + 0.5f, y1 + 0.5f, 0.5f, 1.0f, colour};
}

class BufferTest : public DeviceFixture
{
protected:
    // Clears to opaque black so that untouched pixels read 0, since the expected values hold only
    // red, green and blue.
    void SetUp() override
    {
        DeviceFixture::SetUp();
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        dev_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    }
    void TearDown() override
    {
        // Buffers are released only if a test left them set; tests that release one themselves
        // null the member.
        if (vb_)
            vb_->Release();
        if (ib_)
            ib_->Release();
        DeviceFixture::TearDown();
    }
    // A vertex buffer holding the vertices, bound as stream 0.
    void MakeVertices(const std::vector<ScreenVertex>& vertices)
    {
        // An ASSERT failure here returns only from the helper, so the test keeps running and fails
        // on what follows.
        const UINT bytes = static_cast<UINT>(vertices.size() * sizeof(ScreenVertex));
        ASSERT_EQ(
            dev_->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, D3DFVF_XYZRHW | D3DFVF_DIFFUSE, D3DPOOL_MANAGED, &vb_),
            D3D_OK);
        void* data = nullptr;
        // Offset 0 and size 0 lock the whole buffer.
        ASSERT_EQ(vb_->Lock(0, 0, &data, 0), D3D_OK);
        std::memcpy(data, vertices.data(), bytes);
        ASSERT_EQ(vb_->Unlock(), D3D_OK);
        ASSERT_EQ(dev_->SetStreamSource(0, vb_, 0, sizeof(ScreenVertex)), D3D_OK);
    }
    // Index must be uint16_t for D3DFMT_INDEX16 and uint32_t for D3DFMT_INDEX32, since the byte
    // count comes from its size.
    template <class Index>
    void MakeIndices(const std::vector<Index>& indices, D3DFORMAT format)
    {
        const UINT bytes = static_cast<UINT>(indices.size() * sizeof(Index));
        ASSERT_EQ(dev_->CreateIndexBuffer(bytes, D3DUSAGE_WRITEONLY, format, D3DPOOL_MANAGED, &ib_), D3D_OK);
        void* data = nullptr;
        ASSERT_EQ(ib_->Lock(0, 0, &data, 0), D3D_OK);
        std::memcpy(data, indices.data(), bytes);
        ASSERT_EQ(ib_->Unlock(), D3D_OK);
        ASSERT_EQ(dev_->SetIndices(ib_), D3D_OK);
    }
    VertexBuffer* vb_ = nullptr;
    IndexBuffer* ib_ = nullptr;
};

TEST_F(BufferTest, CreationFollowsDirect3DsRules)
{
    // Refused: a dynamic buffer in the managed pool, a vertex buffer in the scratch pool, zero
    // length, and 8 bytes under an XYZ format whose vertices take 12.
    struct Case
    {
        UINT length;
        DWORD usage;
        DWORD fvf;
        D3DPOOL pool;
        HRESULT expected;
    } cases[] = {
        {64, D3DUSAGE_WRITEONLY, D3DFVF_XYZ, D3DPOOL_MANAGED, D3D_OK},
        {64, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DFVF_XYZ, D3DPOOL_DEFAULT, D3D_OK},
        {64, D3DUSAGE_DYNAMIC, D3DFVF_XYZ, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
        {64, 0, 0, D3DPOOL_SYSTEMMEM, D3D_OK},
        {64, 0, 0, D3DPOOL_SCRATCH, D3DERR_INVALIDCALL},
        {0, 0, 0, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
        {8, 0, D3DFVF_XYZ, D3DPOOL_MANAGED, D3DERR_INVALIDCALL}, // less than one vertex
    };
    for (const Case& c : cases) {
        VertexBuffer* b = nullptr;
        EXPECT_EQ(dev_->CreateVertexBuffer(c.length, c.usage, c.fvf, c.pool, &b), c.expected)
            << c.length << " " << c.pool;
        // A failed creation leaves b null, so only buffers that were created have their
        // descriptions checked.
        if (!b)
            continue;
        D3DVERTEXBUFFER_DESC d;
        ASSERT_EQ(b->GetDesc(&d), D3D_OK);
        EXPECT_EQ(d.Format, D3DFMT_VERTEXDATA);
        EXPECT_EQ(d.Type, D3DRTYPE_VERTEXBUFFER);
        EXPECT_EQ(d.Size, c.length);
        EXPECT_EQ(d.Usage, c.usage);
        EXPECT_EQ(d.Pool, c.pool);
        EXPECT_EQ(d.FVF, c.fvf);
        b->Release();
    }
    // The count is the length over the index size: 12 / 2 = 6 and 12 / 4 = 3, while 2 bytes hold
    // no 32-bit index.
    struct IndexCase
    {
        UINT length;
        D3DFORMAT format;
        HRESULT expected;
        UINT count;
    } indexCases[] = {
        {12, D3DFMT_INDEX16, D3D_OK, 6},
        {12, D3DFMT_INDEX32, D3D_OK, 3},
        {2, D3DFMT_INDEX32, D3DERR_INVALIDCALL, 0},
        {12, D3DFMT_A8R8G8B8, D3DERR_INVALIDCALL, 0},
    };
    for (const IndexCase& c : indexCases) {
        IndexBuffer* b = nullptr;
        EXPECT_EQ(dev_->CreateIndexBuffer(c.length, 0, c.format, D3DPOOL_MANAGED, &b), c.expected) << c.format;
        if (!b)
            continue;
        D3DINDEXBUFFER_DESC d;
        ASSERT_EQ(b->GetDesc(&d), D3D_OK);
        EXPECT_EQ(d.Format, c.format);
        EXPECT_EQ(d.Type, D3DRTYPE_INDEXBUFFER);
        EXPECT_EQ(b->IndexCount(), c.count);
        b->Release();
    }
}

TEST_F(BufferTest, LocksHandOutTheRangeAskedFor)
{
    ASSERT_EQ(dev_->CreateVertexBuffer(100, 0, 0, D3DPOOL_MANAGED, &vb_), D3D_OK);
    // This whole-buffer pointer is the base that every later lock's pointer is compared with.
    void* whole = nullptr;
    ASSERT_EQ(vb_->Lock(0, 0, &whole, 0), D3D_OK);
    ASSERT_EQ(vb_->Unlock(), D3D_OK);
    struct Case
    {
        UINT offset, size;
        bool ok;
    } cases[] = {{0, 100, true}, {40, 0, true}, {40, 60, true}, {100, 0, true}, {40, 61, false}, {101, 0, false}};
    for (const Case& c : cases) {
        void* data = nullptr;
        const HRESULT hr = vb_->Lock(c.offset, c.size, &data, D3DLOCK_NOOVERWRITE);
        EXPECT_EQ(hr == D3D_OK, c.ok) << c.offset << "+" << c.size;
        if (hr != D3D_OK)
            continue;
        EXPECT_EQ(static_cast<uint8_t*>(data), static_cast<uint8_t*>(whole) + c.offset);
        EXPECT_EQ(vb_->Unlock(), D3D_OK);
    }
    // Every lock has already been matched, so one more unlock has nothing to undo and is refused.
    EXPECT_EQ(vb_->Unlock(), D3DERR_INVALIDCALL);
}

TEST_F(BufferTest, DrawsFromAVertexBuffer)
{
    // Vertices 0 to 3 make a red square on pixels 1 to 2, and vertices 4 to 7 a green square on
    // pixels 5 to 6.
    std::vector<ScreenVertex> v(8);
    Square(&v[0], 1, 1, 2, 2, 0xFFFF0000);
    Square(&v[4], 5, 5, 6, 6, 0xFF00FF00);
    MakeVertices(v);
    // Starting at vertex 4 draws only the green square, so pixel (1, 1) stays black.
    ASSERT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 4, 2), D3D_OK);
    EXPECT_EQ(Pixel(1, 1), 0u);
    EXPECT_EQ(Pixel(5, 5), 0x00FF00u);
    EXPECT_EQ(Pixel(6, 6), 0x00FF00u);
    EXPECT_EQ(Pixel(7, 7), 0u);
    // A stream offset of four vertices starts the same draw there.
    ASSERT_EQ(dev_->SetStreamSource(0, vb_, 4 * sizeof(ScreenVertex), sizeof(ScreenVertex)), D3D_OK);
    // With the 80-byte offset, start 4 would read vertices 8 to 11 of an eight-vertex buffer.
    EXPECT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 4, 2), D3DERR_INVALIDCALL);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    EXPECT_EQ(Pixel(5, 5), 0x00FF00u);
    EXPECT_EQ(Pixel(1, 1), 0u);
}

TEST_F(BufferTest, DrawsFromIndicesOfBothSizesWithABaseVertex)
{
    // Red on pixels 1 to 2 from vertices 0 to 3, and blue on pixels 9 to 12 from vertices 4 to 7.
    std::vector<ScreenVertex> v(8);
    Square(&v[0], 1, 1, 2, 2, 0xFFFF0000);
    Square(&v[4], 9, 9, 12, 12, 0xFF0000FF);
    MakeVertices(v);
    for (D3DFORMAT format : {D3DFMT_INDEX16, D3DFMT_INDEX32}) {
        SCOPED_TRACE(format);
        if (ib_)
            ib_->Release();
        ib_ = nullptr;
        // The leading 7 is never read, because the draw below starts at index 1.
        if (format == D3DFMT_INDEX16)
            MakeIndices<uint16_t>({7, 0, 1, 2, 2, 1, 3}, format);
        else
            MakeIndices<uint32_t>({7, 0, 1, 2, 2, 1, 3}, format);
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        // Indices from the second on, each plus the base vertex 4: the blue square.
        ASSERT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4, 0, 4, 1, 2), D3D_OK);
        EXPECT_EQ(Pixel(9, 9), 0x0000FFu);
        EXPECT_EQ(Pixel(12, 12), 0x0000FFu);
        EXPECT_EQ(Pixel(13, 13), 0u);
        EXPECT_EQ(Pixel(1, 1), 0u);
    }
}

TEST_F(BufferTest, DrawsThatWouldReadOutsideTheirBuffersAreRefused)
{
    std::vector<ScreenVertex> v(4);
    Square(&v[0], 1, 1, 4, 4, 0xFFFFFFFF);
    MakeVertices(v);
    // The seventh index, 4, names none of the four vertices.
    MakeIndices<uint16_t>({0, 1, 2, 2, 1, 3, 4}, D3DFMT_INDEX16);
    // The drawn-primitive count taken here shows afterwards that no refused draw drew anything.
    const uint64_t before = dev_->PrimitivesDrawn();
    // Traces: a strip from vertex 1 with two triangles needs vertices 1 to 4; two list triangles
    // need six vertices; start 4 reads the indices 2, 1, 4; start 3 with two triangles reads
    // indices 3 to 8 of seven; base 1 turns index 3 into vertex 4; base -1 turns index 0 into -1;
    // and minIndex 1 excludes the index 0 that the draw uses.
    struct Case
    {
        const char* what;
        bool indexed;
        D3DPRIMITIVETYPE type;
        int32_t base;
        UINT minIndex, numVertices, start, prims;
    } cases[] = {
        {"strip past the last vertex", false, D3DPT_TRIANGLESTRIP, 0, 0, 0, 1, 2},
        {"list of six vertices from four", false, D3DPT_TRIANGLELIST, 0, 0, 0, 0, 2},
        {"start past the end", false, D3DPT_POINTLIST, 0, 0, 0, 4, 1},
        {"no primitives", false, D3DPT_TRIANGLELIST, 0, 0, 0, 0, 0},
        {"huge primitive count", false, D3DPT_TRIANGLELIST, 0, 0, 0, 0, 0x7FFFFFFF},
        {"index 4 names no vertex", true, D3DPT_TRIANGLELIST, 0, 0, 5, 4, 1},
        {"indices past the index buffer", true, D3DPT_TRIANGLELIST, 0, 0, 4, 3, 2},
        {"base vertex past the end", true, D3DPT_TRIANGLELIST, 1, 0, 4, 0, 2},
        {"negative base vertex", true, D3DPT_TRIANGLELIST, -1, 0, 4, 0, 2},
        {"index outside the named range", true, D3DPT_TRIANGLELIST, 0, 1, 3, 0, 2},
    };
    for (const Case& c : cases) {
        const HRESULT hr = c.indexed
                               ? dev_->DrawIndexedPrimitive(c.type, c.base, c.minIndex, c.numVertices, c.start, c.prims)
                               : dev_->DrawPrimitive(c.type, c.start, c.prims);
        EXPECT_EQ(hr, D3DERR_INVALIDCALL) << c.what;
    }
    // A locked buffer is not drawn from either.
    void* data = nullptr;
    // Even a read-only lock blocks the draw until it is undone.
    ASSERT_EQ(vb_->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3DERR_INVALIDCALL);
    ASSERT_EQ(vb_->Unlock(), D3D_OK);
    // The counter and pixel (2, 2) show that nothing above reached the target.
    EXPECT_EQ(dev_->PrimitivesDrawn(), before);
    EXPECT_EQ(Pixel(2, 2), 0u);
    // Without a stream or indices nothing is drawn.
    dev_->SetIndices(nullptr);
    EXPECT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3DERR_INVALIDCALL);
    dev_->SetStreamSource(0, nullptr, 0, 0);
    EXPECT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3DERR_INVALIDCALL);
    // The same buffers drawn within their bounds work.
    dev_->SetStreamSource(0, vb_, 0, sizeof(ScreenVertex));
    dev_->SetIndices(ib_);
    // Rebound, the white square on pixels 1 to 4 draws, so (2, 2) turns white.
    EXPECT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    EXPECT_EQ(Pixel(2, 2), 0xFFFFFFu);
}

// Untransformed vertices go through the buffer objects: with identity transforms and no
// lighting, x and y are the viewport's -1..1.
struct ClipVertex
{
    // Matches D3DFVF_XYZ | D3DFVF_DIFFUSE: three floats and a colour, 16 bytes per vertex.
    float x, y, z;
    uint32_t colour;
};

// The rectangle [x0, x1] x [y0, y1] of clip space as a strip.
void ClipSquare(ClipVertex* v, float x0, float y0, float x1, float y1, uint32_t colour)
{
    // The first two corners lie on y1 and the last two on y0, so a strip of two triangles covers
    // the whole rectangle.
    v[0] = {x0, y1, 0.5f, colour};
    v[1] = {x1, y1, 0.5f, colour};
    v[2] = {x0, y0, 0.5f, colour};
    v[3] = {x1, y0, 0.5f, colour};
}

class BufferObjectTest : public BufferTest
{
protected:
    // Turning lighting off lets the vertex colour through unchanged, and turning culling off draws
    // the triangles whatever their winding.
    void SetUp() override
    {
        BufferTest::SetUp();
        dev_->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        dev_->SetRenderState(D3DRS_LIGHTING, 0);
        dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    }
    // Locks and fills the vertices from index first onwards; the flags decide how the lock treats
    // data that is already in use.
    void Write(UINT first, const std::vector<ClipVertex>& v, DWORD flags)
    {
        void* data = nullptr;
        const UINT bytes = static_cast<UINT>(v.size() * sizeof(ClipVertex));
        ASSERT_EQ(vb_->Lock(first * sizeof(ClipVertex), bytes, &data, flags), D3D_OK);
        std::memcpy(data, v.data(), bytes);
        ASSERT_EQ(vb_->Unlock(), D3D_OK);
    }
    // Presents and clears, so each frame starts black and the tests can tell one frame from the
    // next.
    void NextFrame()
    {
        dev_->Present(nullptr, nullptr, nullptr, nullptr);
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    }
};

TEST_F(BufferObjectTest, AStaticBufferIsUploadedOnceAndDrawnEveryFrame)
{
    ASSERT_EQ(dev_->CreateVertexBuffer(4 * sizeof(ClipVertex), D3DUSAGE_WRITEONLY, D3DFVF_XYZ | D3DFVF_DIFFUSE,
                                       D3DPOOL_MANAGED, &vb_),
              D3D_OK);
    std::vector<ClipVertex> v(4);
    ClipSquare(v.data(), -1, -1, 1, 1, 0xFFFF0000);
    // Filled once, with flags 0, before any draw.
    Write(0, v, 0);
    ASSERT_EQ(dev_->SetStreamSource(0, vb_, 0, sizeof(ClipVertex)), D3D_OK);
    MakeIndices<uint16_t>({0, 1, 2, 2, 1, 3}, D3DFMT_INDEX16);
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        NextFrame();
        ASSERT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
        EXPECT_EQ(Pixel(3, 3), 0xFF0000u);
        ASSERT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
        EXPECT_EQ(Pixel(12, 12), 0xFF0000u);
    }
    // Three frames of indexed and strip draws from the same buffers sent each buffer only once.
    EXPECT_EQ(vb_->Uploads(), 1u);
    EXPECT_EQ(ib_->Uploads(), 1u);
    // Read-only locks change nothing that needs sending again.
    void* data = nullptr;
    ASSERT_EQ(vb_->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    ASSERT_EQ(vb_->Unlock(), D3D_OK);
    ASSERT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    EXPECT_EQ(vb_->Uploads(), 1u);
}

TEST_F(BufferObjectTest, ADynamicBufferShowsWhatWasWrittenInTheNextFrame)
{
    // A dynamic, write-only buffer in the default pool, holding the two halves of the viewport
    // with four vertices each.
    ASSERT_EQ(dev_->CreateVertexBuffer(8 * sizeof(ClipVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                       D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_DEFAULT, &vb_),
              D3D_OK);
    ASSERT_EQ(dev_->SetStreamSource(0, vb_, 0, sizeof(ClipVertex)), D3D_OK);
    std::vector<ClipVertex> v(8);
    ClipSquare(&v[0], -1, -1, 0, 1, 0xFFFF0000); // left half
    ClipSquare(&v[4], 0, -1, 1, 1, 0xFFFF0000);  // right half
    const uint32_t colours[] = {0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
    Write(0, v, D3DLOCK_DISCARD);
    NextFrame();
    ASSERT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    ASSERT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 4, 2), D3D_OK);
    EXPECT_EQ(Pixel(3, 8), 0xFF0000u);
    EXPECT_EQ(Pixel(12, 8), 0xFF0000u);
    // Three colours in turn, each checking that the frame shows the latest writes.
    for (uint32_t colour : colours) {
        SCOPED_TRACE(colour);
        // The whole buffer rewritten, then only the right half without overwriting the left.
        for (ClipVertex& c : v)
            c.colour = colour;
        Write(0, v, D3DLOCK_DISCARD);
        NextFrame();
        ASSERT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
        EXPECT_EQ(Pixel(3, 8), colour & 0xFFFFFF);
        // These are vertices 4 to 7, so Write(4, ...) locks only their bytes, 64 to 127, with
        // D3DLOCK_NOOVERWRITE.
        const std::vector<ClipVertex> right(v.begin() + 4, v.end());
        std::vector<ClipVertex> white = right;
        for (ClipVertex& c : white)
            c.colour = 0xFFFFFFFF;
        Write(4, white, D3DLOCK_NOOVERWRITE);
        ASSERT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 4, 2), D3D_OK);
        EXPECT_EQ(Pixel(12, 8), 0xFFFFFFu);
        // The left half still shows the colour written with the discard.
        EXPECT_EQ(Pixel(3, 8), colour & 0xFFFFFF);
    }
}

TEST_F(BufferObjectTest, IndicesChangedUnderALockAreCheckedAgain)
{
    std::vector<ClipVertex> v(4);
    ClipSquare(v.data(), -1, -1, 1, 1, 0xFF00FF00);
    ASSERT_EQ(dev_->CreateVertexBuffer(4 * sizeof(ClipVertex), 0, D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_MANAGED, &vb_),
              D3D_OK);
    Write(0, v, 0);
    ASSERT_EQ(dev_->SetStreamSource(0, vb_, 0, sizeof(ClipVertex)), D3D_OK);
    MakeIndices<uint32_t>({0, 1, 2, 2, 1, 3}, D3DFMT_INDEX32);
    ASSERT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    // Starting at index 3 draws the second triangle alone.
    ASSERT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 3, 1), D3D_OK);
    void* data = nullptr;
    // Byte offset 16 is index 4, inside the second triangle 2, 1, 3, which becomes 2, 4, 3 with 4
    // past the four vertices.
    ASSERT_EQ(ib_->Lock(4 * sizeof(uint32_t), sizeof(uint32_t), &data, 0), D3D_OK);
    const uint32_t outside = 4;
    std::memcpy(data, &outside, sizeof outside);
    ASSERT_EQ(ib_->Unlock(), D3D_OK);
    EXPECT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 3, 1), D3DERR_INVALIDCALL);
    // The first triangle, indices 0, 1, 2, does not use the changed index and still draws.
    EXPECT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 1), D3D_OK);
    EXPECT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 5, 3, 1), D3DERR_INVALIDCALL); // past the vertices
}

TEST_F(BufferObjectTest, VerticesInUserMemoryDrawThroughTheStreamBuffer)
{
    // Two squares in a long block of vertices, which fills the stream buffer in a few hundred
    // draws, so that it starts again several times.
    std::vector<ClipVertex> v(4096, ClipVertex{0, 0, 0.5f, 0});
    ClipSquare(&v[0], -1, -1, 0, 1, 0xFFFF0000);
    ClipSquare(&v[4], 0, -1, 1, 1, 0xFF0000FF);
    // 4092 vertices, so the indexed draw's range 4 to 4095 reaches the end of the block.
    const UINT rest = static_cast<UINT>(v.size()) - 4;
    for (int draw = 0; draw < 400; ++draw) {
        // The strip reads vertices 0 to 3 (red, left half), and the indexed list reads vertices 4
        // to 7 through its indices (blue, right half).
        ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v.data(), sizeof(ClipVertex)), D3D_OK);
        const uint16_t indices[] = {4, 5, 6, 6, 5, 7};
        ASSERT_EQ(dev_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 4, rest, 2, indices, D3DFMT_INDEX16, v.data(),
                                               sizeof(ClipVertex)),
                  D3D_OK);
    }
    // After 400 rounds both halves still hold their own colours.
    EXPECT_EQ(Pixel(3, 8), 0xFF0000u);
    EXPECT_EQ(Pixel(12, 8), 0x0000FFu);
}

TEST_F(BufferTest, TheDeviceHoldsWhatIsBound)
{
    // 80 bytes with format 0, and the offsets below are checked against this size.
    ASSERT_EQ(dev_->CreateVertexBuffer(80, 0, 0, D3DPOOL_MANAGED, &vb_), D3D_OK);
    ASSERT_EQ(dev_->SetStreamSource(0, vb_, 20, 20), D3D_OK);
    // Stream 1 is refused, and an offset of 81 lies past the 80 bytes.
    EXPECT_EQ(dev_->SetStreamSource(1, vb_, 0, 20), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev_->SetStreamSource(0, vb_, 81, 20), D3DERR_INVALIDCALL);
    vb_->Release(); // the device's reference keeps it
    vb_ = nullptr;
    VertexBuffer* bound = nullptr;
    UINT offset = 0, stride = 0;
    // GetStreamSource hands back the bound buffer with a reference of its own, which is released
    // below.
    ASSERT_EQ(dev_->GetStreamSource(0, &bound, &offset, &stride), D3D_OK);
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(bound->Size(), 80u);
    EXPECT_EQ(offset, 20u);
    EXPECT_EQ(stride, 20u);
    bound->Release();
    // Unbinding drops the device's reference.
    dev_->SetStreamSource(0, nullptr, 0, 0);
}

// Colour as four floats before a pre-transformed position: a layout no flexible format has.
struct DeclaredVertex
{
    // 32 bytes, with the colour at offset 0 and the position at offset 16, as the declaration
    // below places them.
    float r, g, b, a;
    float x, y, z, rhw;
};

TEST_F(BufferTest, DeclarationsPlaceTheirElements)
{
    const D3DVERTEXELEMENT9 layout[] = {
        {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        {0, 16, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITIONT, 0},
        D3DDECL_END(),
    };
    VertexDeclaration* decl = nullptr;
    ASSERT_EQ(dev_->CreateVertexDeclaration(layout, &decl), D3D_OK);
    D3DVERTEXELEMENT9 back[4];
    UINT count = 0;
    ASSERT_EQ(decl->GetDeclaration(back, &count), D3D_OK);
    // Three counts the two elements and the end marker.
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(back[1].Offset, 16);
    ASSERT_EQ(dev_->SetVertexDeclaration(decl), D3D_OK);
    // Started at 1 so that reading 0 back shows the declaration cleared the flexible format.
    DWORD fvf = 1;
    dev_->GetFVF(&fvf);
    EXPECT_EQ(fvf, 0u);

    // Green, with corners at 0.5 and 3.5, so pixels 1 to 3 are covered and pixel 4 is not.
    DeclaredVertex quad[4] = {{0, 1, 0, 1, 0.5f, 0.5f, 0.5f, 1},
                              {0, 1, 0, 1, 3.5f, 0.5f, 0.5f, 1},
                              {0, 1, 0, 1, 0.5f, 3.5f, 0.5f, 1},
                              {0, 1, 0, 1, 3.5f, 3.5f, 0.5f, 1}};
    ASSERT_EQ(dev_->CreateVertexBuffer(sizeof quad, 0, 0, D3DPOOL_MANAGED, &vb_), D3D_OK);
    void* data = nullptr;
    vb_->Lock(0, 0, &data, 0);
    std::memcpy(data, quad, sizeof quad);
    vb_->Unlock();
    dev_->SetStreamSource(0, vb_, 0, sizeof(DeclaredVertex));
    ASSERT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    EXPECT_EQ(Pixel(1, 1), 0x00FF00u);
    EXPECT_EQ(Pixel(3, 3), 0x00FF00u);
    EXPECT_EQ(Pixel(4, 4), 0u);
    // A stride shorter than the declaration's elements is refused.
    dev_->SetStreamSource(0, vb_, 0, 16);
    EXPECT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3DERR_INVALIDCALL);

    // A flexible format replaces the declaration.
    dev_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    // Started at decl so that null shows the getter wrote it.
    VertexDeclaration* current = decl;
    dev_->GetVertexDeclaration(&current);
    EXPECT_EQ(current, nullptr);
    decl->Release();
}

TEST_F(BufferTest, MalformedDeclarationsAreRefused)
{
    const D3DVERTEXELEMENT9 end = D3DDECL_END();
    // A valid position element reused by the cases below.
    const D3DVERTEXELEMENT9 position = {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0};
    // Each case breaks one rule: an element on stream 1, an unused type, position twice with the
    // same usage index, usage 14, and MAXD3DDECLLENGTH + 1 elements with no end marker.
    struct Case
    {
        const char* what;
        std::vector<D3DVERTEXELEMENT9> elements;
    } cases[] = {
        {"second stream", {{1, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, end}},
        {"unused type", {{0, 0, D3DDECLTYPE_UNUSED, 0, D3DDECLUSAGE_POSITION, 0}, end}},
        {"same usage twice", {position, {0, 12, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_POSITION, 0}, end}},
        {"unknown usage", {{0, 0, D3DDECLTYPE_FLOAT3, 0, 14, 0}, end}},
        {"no end", std::vector<D3DVERTEXELEMENT9>(MAXD3DDECLLENGTH + 1, position)},
    };
    // Taken by reference so that the last case's usage indices can be changed in place.
    for (Case& c : cases) {
        // Distinct usage indices so that only the length is wrong in the last case.
        if (c.elements.size() > MAXD3DDECLLENGTH)
            for (size_t i = 0; i < c.elements.size(); i++)
                c.elements[i].UsageIndex = static_cast<uint8_t>(i);
        VertexDeclaration* decl = nullptr;
        EXPECT_EQ(dev_->CreateVertexDeclaration(c.elements.data(), &decl), D3DERR_INVALIDCALL) << c.what;
        EXPECT_EQ(decl, nullptr);
    }
    // Null elements and a null result pointer are refused too.
    EXPECT_EQ(dev_->CreateVertexDeclaration(nullptr, nullptr), D3DERR_INVALIDCALL);
}

} // namespace
