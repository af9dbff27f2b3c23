/*
 * Tests the engine's index and vertex buffer objects against a real device while collecting what
 * the engine reports. Each test fills an ivekIndexBuffer or ivekVertexBuffer2 in memory, then
 * calls CreateDeviceBuffer followed by Upload, and checks the device buffer's description, its
 * contents read back one index at a time, and the report lines with their source tag. The fixture
 * points g_vekDevice and g_vekReporter at its own device and reporter for the test and clears them
 * afterwards. Two tests bind the uploaded buffers by hand and draw them, checking the pixels that
 * result.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "code/fake_direct3d.h"
#include "device_fixture.h"
#include "ivekadapter2.h"
#include "ivekvertx2.h"
#include "vekindex.h"

namespace {

using namespace d3d9;

// The deleter for unique_ptr: these objects are ended through Release(true) rather than delete.
struct ReleaseObject
{
    void operator()(vekRefObject* o) const { o->Release(true); }
};
using Vertices = std::unique_ptr<ivekVertexBuffer2, ReleaseObject>;
using Indices = std::unique_ptr<ivekIndexBuffer, ReleaseObject>;

// The engine's device is a real one; reports are kept.
class EngineBufferTest : public DeviceFixture
{
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        // The engine's buffer code finds the device and the reporter through these globals, so
        // they must be set before any CreateDeviceBuffer call.
        g_vekDevice = dev_;
        g_vekReporter = &reporter_;
        // A black target and a cleared depth buffer let the drawing tests expect 0 wherever
        // nothing was drawn.
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    }
    void TearDown() override
    {
        // Cleared before the base fixture tears down, so no global is left naming a device that no
        // longer exists.
        g_vekDevice = nullptr;
        g_vekReporter = nullptr;
        DeviceFixture::TearDown();
    }
    // Matches a line that contains the text and also the source tag in its "<source," form, for
    // example "<vekindex,".
    bool Reported(const char* what, const char* source) const
    {
        for (const std::string& l : reporter_.lines)
            if (l.find(what) != std::string::npos && l.find(std::string("<") + source + ",") != std::string::npos)
                return true;
        return false;
    }
    // m_deviceCount is set after SetIndices, so the device buffer's size can differ from the
    // number of indices held. This is how the tests reach the 16-bit or 32-bit choice and an
    // upload that overflows.
    static Indices MakeIndices(const std::vector<uint32_t>& values, int32_t deviceCount)
    {
        Indices b(new ivekIndexBuffer);
        EXPECT_TRUE(b->SetIndices(static_cast<int32_t>(values.size()), values.data()));
        b->m_deviceCount = deviceCount;
        return b;
    }
    // The indices the device buffer holds.
    static std::vector<uint32_t> DeviceIndices(IndexBuffer* buffer, size_t n)
    {
        std::vector<uint32_t> out;
        for (UINT i = 0; i < n; i++)
            out.push_back(buffer->IndexAt(i));
        return out;
    }
    fake::Reporter reporter_;
};

TEST_F(EngineBufferTest, IndexSizeFollowsTheCountAndTheValues)
{
    // The table expects 16-bit indices while the count is at most 65535 and every value fits, and
    // 32-bit from a count of 65536 or from any value above 65535. The size is count × index size
    // (70000 × 4); a device count of 0 sizes the buffer for the indices held (3 × 2 = 6). Every
    // buffer is in the managed pool.
    struct Case
    {
        int32_t deviceCount;
        std::vector<uint32_t> values;
        D3DFORMAT format;
        UINT bytes;
    } cases[] = {
        {3, {0, 1, 2}, D3DFMT_INDEX16, 6},
        {65535, {0, 1, 65535}, D3DFMT_INDEX16, 2 * 65535},
        {65536, {0, 1, 2}, D3DFMT_INDEX32, 4 * 65536},
        {70000, {0, 1, 2}, D3DFMT_INDEX32, 4 * 70000},
        {3, {0, 70000, 2}, D3DFMT_INDEX32, 12}, // never cut to 16 bits
        {0, {4, 5, 6}, D3DFMT_INDEX16, 6},      // the buffer holds every index
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deviceCount);
        Indices b = MakeIndices(c.values, c.deviceCount);
        ASSERT_TRUE(b->CreateDeviceBuffer());
        ASSERT_TRUE(b->Upload());
        ASSERT_NE(b->m_buffer, nullptr);
        EXPECT_TRUE(b->m_hasDeviceBuffer);
        D3DINDEXBUFFER_DESC desc;
        b->m_buffer->GetDesc(&desc);
        EXPECT_EQ(desc.Format, c.format);
        EXPECT_EQ(desc.Size, c.bytes);
        EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
        EXPECT_EQ(b->m_indexSize, c.format == D3DFMT_INDEX16 ? 2 : 4);
        EXPECT_EQ(DeviceIndices(b->m_buffer, c.values.size()), c.values);
    }
}

TEST_F(EngineBufferTest, UploadKeepsIndicesWholeAndInsideTheBuffer)
{
    // An index that outgrows a 16-bit buffer makes it 32-bit.
    Indices b = MakeIndices({0, 1, 2}, 3);
    ASSERT_TRUE(b->CreateDeviceBuffer());
    // Created for three small values, so the buffer starts out 16-bit.
    ASSERT_EQ(b->m_indexSize, 2);
    b->m_indices[1] = 70000;
    // Upload notices that 70000 does not fit in 16 bits and moves the object and the device buffer
    // to 4-byte indices, keeping the value whole.
    ASSERT_TRUE(b->Upload());
    EXPECT_EQ(b->m_indexSize, 4);
    EXPECT_EQ(b->m_buffer->IndexSize(), 4u);
    EXPECT_EQ(DeviceIndices(b->m_buffer, 3), (std::vector<uint32_t>{0, 70000, 2}));

    // More indices than the buffer holds: what fits is copied, the rest reported.
    const uint32_t six[] = {5, 4, 3, 2, 1, 0};
    ASSERT_TRUE(b->SetIndices(6, six));
    // The buffer still holds three indices, so Upload returns false after copying the first three,
    // 5, 4 and 3, and reports "Could not init index object" from vekindex.
    EXPECT_FALSE(b->Upload());
    EXPECT_EQ(DeviceIndices(b->m_buffer, 3), (std::vector<uint32_t>{5, 4, 3}));
    EXPECT_TRUE(Reported("Could not init index object", "vekindex"));
    // Made again, the buffer takes them all.
    ASSERT_TRUE(b->CreateDeviceBuffer());
    EXPECT_TRUE(b->Upload());
    EXPECT_EQ(DeviceIndices(b->m_buffer, 6), (std::vector<uint32_t>{5, 4, 3, 2, 1, 0}));
}

TEST_F(EngineBufferTest, FailedDeviceBuffersAreReportedAndLeaveNone)
{
    Indices empty(new ivekIndexBuffer);
    // An index buffer with no indices cannot get a device buffer: it gets a false return, a null
    // buffer and a D3DERR_INVALIDCALL report.
    EXPECT_FALSE(empty->CreateDeviceBuffer());
    EXPECT_FALSE(empty->m_hasDeviceBuffer);
    EXPECT_EQ(empty->m_buffer, nullptr);
    EXPECT_TRUE(Reported("D3DERR_INVALIDCALL", "vekindex"));

    Vertices v(new ivekVertexBuffer2);
    // With the device count left at 0 the vertex buffer is refused the same way, and the report
    // carries the ivekvertx2 tag.
    v->Create(VEK_VF_POSITION, 4); // device count left at 0
    EXPECT_FALSE(v->CreateDeviceBuffer());
    EXPECT_FALSE(v->m_hasDeviceBuffer);
    EXPECT_EQ(v->m_deviceBuffer, nullptr);
    EXPECT_TRUE(Reported("D3DERR_INVALIDCALL", "ivekvertx2"));

    // Dynamic buffers are refused in the managed pool.
    v->ResetDeviceSettings();
    v->m_dynamic = 1;
    reporter_.lines.clear();
    EXPECT_FALSE(v->CreateDeviceBuffer());
    EXPECT_TRUE(Reported("D3DERR_INVALIDCALL", "ivekvertx2"));
    v->m_dynamic = 0;
    ASSERT_TRUE(v->CreateDeviceBuffer());

    // A source buffer that fails (a format without bytes) takes the device buffer with it.
    v->m_wantSource = 1;
    v->m_sourceFormat = 0;
    reporter_.lines.clear();
    EXPECT_FALSE(v->CreateDeviceBuffer());
    EXPECT_FALSE(v->m_hasDeviceBuffer);
    EXPECT_EQ(v->m_deviceBuffer, nullptr);
    EXPECT_EQ(v->m_sourceBuffer, nullptr);
    EXPECT_TRUE(Reported("D3DERR_INVALIDCALL", "ivekvertx2"));

    // No device: false without a report.
    g_vekDevice = nullptr;
    reporter_.lines.clear();
    v->m_sourceFormat = VEK_VF_POSITION;
    EXPECT_FALSE(v->CreateDeviceBuffer());
    Indices b = MakeIndices({0, 1, 2}, 3);
    EXPECT_FALSE(b->CreateDeviceBuffer());
    EXPECT_TRUE(reporter_.lines.empty());
}

// Four floats and a 32-bit colour, 20 bytes each, which is the stride behind the expected size of
// 4 × 20.
struct ScreenColour
{
    float x, y, z, rhw;
    uint32_t colour;
};

TEST_F(EngineBufferTest, UploadedArraysDrawThroughTheDevice)
{
    // Direct3D 9 puts pixel centres at integer coordinates, so edges at 1.5 and 5.5 cover pixels 2
    // through 5. The four reads check both corners inside and a pixel just outside each corner.
    const ScreenColour corners[4] = {{1.5f, 1.5f, 0.5f, 1, 0xFFFF00FF},
                                     {5.5f, 1.5f, 0.5f, 1, 0xFFFF00FF},
                                     {1.5f, 5.5f, 0.5f, 1, 0xFFFF00FF},
                                     {5.5f, 5.5f, 0.5f, 1, 0xFFFF00FF}};
    Vertices v(new ivekVertexBuffer2);
    ASSERT_TRUE(v->Create(VEK_VF_SCREENPOS | VEK_VF_COLOR, 4, corners));
    // m_writeOnly is expected to appear as D3DUSAGE_WRITEONLY in the buffer's usage.
    v->m_writeOnly = 1;
    v->ResetDeviceSettings();
    ASSERT_TRUE(v->CreateDeviceBuffer());
    ASSERT_TRUE(v->Upload());
    D3DVERTEXBUFFER_DESC desc;
    v->m_deviceBuffer->GetDesc(&desc);
    EXPECT_EQ(desc.FVF, D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    EXPECT_EQ(desc.Size, 4u * 20u);
    EXPECT_EQ(desc.Usage, D3DUSAGE_WRITEONLY);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);

    Indices ib = MakeIndices({0, 1, 2, 2, 1, 3}, 6);
    ASSERT_TRUE(ib->CreateDeviceBuffer());
    ASSERT_TRUE(ib->Upload());

    // Bound by hand, with m_deviceCode used as the FVF, so the draw checks the uploaded bytes and
    // not the engine's draw path.
    ASSERT_EQ(dev_->SetFVF(v->m_deviceCode), D3D_OK);
    ASSERT_EQ(dev_->SetStreamSource(0, v->m_deviceBuffer, 0, static_cast<UINT>(v->m_deviceStride)), D3D_OK);
    ASSERT_EQ(dev_->SetIndices(ib->m_buffer), D3D_OK);
    ASSERT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    EXPECT_EQ(Pixel(2, 2), 0xFF00FFu);
    EXPECT_EQ(Pixel(5, 5), 0xFF00FFu);
    EXPECT_EQ(Pixel(6, 6), 0u);
    EXPECT_EQ(Pixel(1, 1), 0u);
}

TEST_F(EngineBufferTest, DeclarationModeDrawsThroughTheDeclarationRows)
{
    // Eight floats, 32 bytes, which is the stride the buffer must report; the colour is cyan, 0
    // for red and 1 for green, blue and alpha.
    struct ScreenColourF
    {
        float x, y, z, rhw;
        float r, g, b, a;
    } corners[4] = {{1.5f, 1.5f, 0.5f, 1, 0, 1, 1, 1},
                    {4.5f, 1.5f, 0.5f, 1, 0, 1, 1, 1},
                    {1.5f, 4.5f, 0.5f, 1, 0, 1, 1, 1},
                    {4.5f, 4.5f, 0.5f, 1, 0, 1, 1, 1}};
    const uint32_t format = VEK_VF_SCREENPOS | VEK_VF_COLORF;
    Vertices v(new ivekVertexBuffer2);
    ASSERT_TRUE(v->Create(format, 4, corners));
    v->m_declarationMode = 1;
    v->ResetDeviceSettings();
    ASSERT_TRUE(v->CreateDeviceBuffer());
    ASSERT_TRUE(v->Upload());
    // In declaration mode the device code is the engine format itself, and the buffer is made with
    // FVF 0, since the layout comes from a declaration instead.
    EXPECT_EQ(v->m_deviceCode, format);
    EXPECT_EQ(v->m_deviceStride, 32);
    D3DVERTEXBUFFER_DESC desc;
    v->m_deviceBuffer->GetDesc(&desc);
    EXPECT_EQ(desc.FVF, 0u);

    // One element per row of the format, at the engine layout's offsets.
    int32_t offsets[VEK_VE_COUNT];
    vekVertexFormatOffsets(format, offsets);
    std::vector<D3DVERTEXELEMENT9> elements;
    for (const vekVertexDeclRow& row : g_vekVertexDeclRows) {
        if (!(row.flag & format))
            continue;
        // Only the SCREENPOS and COLORF rows pass the flag filter, so this choice of slot covers
        // every row that reaches it.
        const int slot = row.flag == VEK_VF_SCREENPOS ? VEK_VE_SCREENPOS : VEK_VE_COLORF;
        elements.push_back({0, static_cast<uint16_t>(offsets[slot]), row.type, D3DDECLMETHOD_DEFAULT, row.usage, 0});
    }
    elements.push_back(D3DDECL_END());
    VertexDeclaration* decl = nullptr;
    ASSERT_EQ(dev_->CreateVertexDeclaration(elements.data(), &decl), D3D_OK);
    dev_->SetVertexDeclaration(decl);
    dev_->SetStreamSource(0, v->m_deviceBuffer, 0, static_cast<UINT>(v->m_deviceStride));
    // A strip over top-left, top-right, bottom-left and bottom-right fills the square. Edges at
    // 1.5 and 4.5 cover pixels 2 to 4, so pixel 5 stays black.
    ASSERT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    EXPECT_EQ(Pixel(2, 2), 0x00FFFFu);
    EXPECT_EQ(Pixel(4, 4), 0x00FFFFu);
    EXPECT_EQ(Pixel(5, 5), 0u);
    decl->Release();
}

} // namespace
