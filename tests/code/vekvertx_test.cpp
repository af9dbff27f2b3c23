/*
 * Tests vertex arrays. A format bit mask gives the engine stride, a Direct3D FVF code with its own
 * stride, and weight and texture-set counts. The cases cover the interleaved element offsets,
 * resizing, creating from another layout, attached data, format changes, copying, reordering with
 * the bone table kept in step, cloning, skin weights, and transforms to world and screen space.
 * The device-buffer tests set m_plainMemory, then call ResetDeviceSettings and CreateDeviceBuffer,
 * so Lock, the Device accessors, Upload and texture projection run without a device. Numbered
 * positions let Order follow each vertex through moves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "ivekvertx2.h"
#include "vekvertx.h"

namespace {

using namespace d3d9;

struct Release
{
    // Arrays are reference counted, so Array gives them back with Release(true) instead of
    // deleting them.
    void operator()(vekVertexArray* a) const { a->Release(true); }
};
using Array = std::unique_ptr<ivekVertexBuffer2, Release>;

Array Make(uint32_t format, int32_t n)
{
    Array a(new ivekVertexBuffer2);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning
    // void.
    EXPECT_TRUE(a->Create(format, n));
    return a;
}

vekVec3 Vec(const uint8_t* p)
{
    vekVec3 v;
    // memcpy reads the element bytes without relying on their alignment or type.
    std::memcpy(&v, p, sizeof v);
    return v;
}

void SetVec(uint8_t* p, float x, float y, float z)
{
    const vekVec3 v(x, y, z);
    std::memcpy(p, &v, sizeof v);
}

float Float(const uint8_t* p)
{
    float f;
    std::memcpy(&f, p, sizeof f);
    return f;
}

// Positions whose x is the vertex number, to follow vertices around.
Array Numbered(uint32_t format, int32_t n)
{
    Array a = Make(format, n);
    for (int32_t i = 0; i < n; i++)
        SetVec(a->ElementAt(i, VEK_VE_POSITION), static_cast<float>(i), 0, 0);
    return a;
}

std::vector<int32_t> Order(const vekVertexArray& a)
{
    std::vector<int32_t> out;
    for (int32_t i = 0; i < a.m_count; i++)
        out.push_back(static_cast<int32_t>(Vec(a.ElementAt(i, VEK_VE_POSITION)).x));
    return out;
}

vekBoneTable* Table(const std::vector<std::vector<int32_t>>& entries)
{
    auto* t = new vekBoneTable;
    for (const auto& e : entries) {
        // Each entry lists vertex indices, which the reorder and copy tests expect to follow the
        // vertices they name.
        vekArray<int32_t>* entry = t->AddEntry();
        for (int32_t v : e)
            entry->Add(v);
    }
    return t;
}

std::vector<std::vector<int32_t>> Entries(const vekBoneTable* t)
{
    std::vector<std::vector<int32_t>> out;
    // A null table reads as no entries.
    for (int32_t i = 0; t && i < t->Count(); i++) {
        out.emplace_back();
        for (int32_t k = 0; k < t->Entry(i)->Count(); k++)
            out.back().push_back((*t->Entry(i))[k]);
    }
    return out;
}

constexpr uint32_t P = VEK_VF_POSITION, N = VEK_VF_NORMAL;

TEST(VertexFormat, StridesCodesAndCounts)
{
    struct Case
    {
        uint32_t format;
        // Engine bytes for every bit set, all counted: position, weight-3, normal, colour and one
        // set give 12 + 12 + 12 + 4 + 8 = 48, and all 18 bits (0x3FFFF) give 224.
        int32_t stride;
        // n weights become n − 1 betas, and bone indices take one more beta as UBYTE4, so weight-3
        // with indices is XYZB3. One weight alone leaves plain XYZ, and position with screen
        // position and no weights takes XYZRHW.
        uint32_t code;
        // The bytes the code describes: position, weight-3, normal, colour and one set make XYZB2,
        // so 12 + 8, then 12 + 4 + 8, for 44. Tangent, binormal, colour float and the 3D
        // coordinate have no place.
        int32_t codeStride;
        // Only the first weight bit and the first texture bit found count, which is why all 18
        // bits give 1 and 1.
        int32_t weights;
        int32_t sets;
    } cases[] = {
        {P | N | VEK_VF_TEXTURE1, 32, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, 32, 0, 1},
        {VEK_VF_SCREENPOS | VEK_VF_COLOR, 20, D3DFVF_XYZRHW | D3DFVF_DIFFUSE, 20, 0, 0},
        {P | VEK_VF_SCREENPOS, 28, D3DFVF_XYZRHW, 16, 0, 0},
        // n weights give n - 1 betas; bone indices take one more.
        {P | VEK_VF_WEIGHT1, 16, D3DFVF_XYZ, 12, 1, 0},
        {P | VEK_VF_WEIGHT1 | VEK_VF_WEIGHTINDEX, 20, D3DFVF_XYZB1 | D3DFVF_LASTBETA_UBYTE4, 16, 1, 0},
        {P | VEK_VF_WEIGHT3 | N | VEK_VF_COLOR | VEK_VF_TEXTURE1, 48,
         D3DFVF_XYZB2 | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1, 44, 3, 1},
        {P | VEK_VF_WEIGHT3 | VEK_VF_WEIGHTINDEX, 28, D3DFVF_XYZB3 | D3DFVF_LASTBETA_UBYTE4, 24, 3, 0},
        {P | VEK_VF_WEIGHT4 | VEK_VF_WEIGHTINDEX | N, 44, D3DFVF_XYZB4 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL, 40, 4,
         0},
        {P | VEK_VF_WEIGHTINDEX, 16, D3DFVF_XYZ, 12, 0, 0},
        // Elements without a code keep their bytes in the engine stride only.
        {P | N | VEK_VF_TANGENT | VEK_VF_BINORMAL | VEK_VF_COLORF | VEK_VF_TEXTURE_3D, 76, D3DFVF_XYZ | D3DFVF_NORMAL,
         24, 0, 0},
        {P | VEK_VF_COLOR | VEK_VF_SPECULAR | VEK_VF_TEXTURE4, 52,
         D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX4, 52, 0, 4},
        // The first weight and texture flags found count.
        {P | VEK_VF_WEIGHT2 | VEK_VF_WEIGHT4 | VEK_VF_TEXTURE1 | VEK_VF_TEXTURE3, 68, D3DFVF_XYZB1 | D3DFVF_TEX1, 24, 2,
         1},
        {0x3FFFF, 224,
         D3DFVF_XYZB1 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1, 44, 1,
         1},
        {0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(vekVertexFormatStride(c.format), c.stride);
        EXPECT_EQ(ivekVertexBuffer::FormatToFVF(c.format), c.code);
        EXPECT_EQ(ivekVertexBuffer::CodeStride(c.code), c.codeStride);
        EXPECT_EQ(vekVertexFormatWeightCount(c.format), c.weights);
        EXPECT_EQ(vekVertexFormatTextureSetCount(c.format), c.sets);
        // The device agrees on the bytes of a vertex.
        const FvfLayout l = DecodeFvf(c.code);
        // Where the d3d9 DecodeFvf accepts the code, its stride must agree with CodeStride.
        if (l.valid) {
            EXPECT_EQ(l.stride, c.codeStride);
        }
        // In declaration mode the code is the format and the stride the engine's.
        Array declared(new ivekVertexBuffer2);
        // With m_declarationMode set, ToFVF passes the format through and FVFStride gives the
        // engine stride, so even 0 maps to 0 and 0.
        declared->m_declarationMode = 1;
        EXPECT_EQ(declared->ToFVF(c.format), c.format);
        EXPECT_EQ(declared->FVFStride(c.format), c.stride);
    }
}

TEST(VertexFormat, InterleavedLayout)
{
    const uint32_t format = P | VEK_VF_SCREENPOS | VEK_VF_WEIGHT2 | VEK_VF_WEIGHTINDEX | N | VEK_VF_TANGENT |
                            VEK_VF_BINORMAL | VEK_VF_COLOR | VEK_VF_SPECULAR | VEK_VF_COLORF | VEK_VF_TEXTURE2 |
                            VEK_VF_TEXTURE_3D;
    // The array is indexed by element slot, but memory order differs: position, screen position
    // and rhw, weights, bone indices, normal, tangent, binormal, colour, specular, colour float,
    // texture sets, and last the 3D coordinate, whose 12 bytes at 116 end the 128-byte stride.
    const int32_t expected[VEK_VE_COUNT] = {
        0,   40,  52, 64, // position, normal, tangent, binormal
        12,  24,          // screen position, rhw
        76,  84,  80,     // colour, colour float, specular
        28,  32,  -1, -1, // weights
        36,               // bone indices
        100, 108, -1, -1, // texture sets
        116,              // 3D coordinate
    };
    Array a = Make(format, 2);
    ASSERT_EQ(a->m_stride, 128);
    for (int slot = 0; slot < VEK_VE_COUNT; slot++) {
        // Vertex 1's elements must sit one stride, 128 bytes, past vertex 0's; weight slots 2 and
        // 3 and sets 2 and 3 are not in the format and give null.
        uint8_t* e = a->ElementAt(1, static_cast<vekVertexElement>(slot));
        if (expected[slot] < 0)
            EXPECT_EQ(e, nullptr) << slot;
        else
            EXPECT_EQ(e, a->m_data + 128 + expected[slot]) << slot;
    }
    EXPECT_EQ(a->NormalAt(1), a->m_data + 128 + 40);
}

TEST(VertexFormat, ElementNamesAndDeclarationRows)
{
    const char* names[] = {"position",   "normal",   "tangent",  "binormal", "screenpos", "color",
                           "colorf",     "specular", "texture1", "texture2", "texture3",  "texture4",
                           "texture_3d", "weight1",  "weight2",  "weight3",  "weight4",   "weightindex"};
    // Flag values are not in name order: colorf is 0x80 and specular 0x40.
    const uint32_t flags[] = {0x1,   0x2,   0x4,   0x8,    0x10,   0x20,   0x80,   0x40,    0x100,
                              0x200, 0x400, 0x800, 0x1000, 0x2000, 0x4000, 0x8000, 0x10000, 0x20000};
    for (int i = 0; i < vekVertexElementNameCount; i++) {
        EXPECT_STREQ(g_vekVertexElementNames[i].name, names[i]);
        EXPECT_EQ(g_vekVertexElementNames[i].flag, flags[i]);
        EXPECT_EQ(vekVertexElementFlag(names[i]), flags[i]);
    }
    // Lookup by name is case-sensitive: Position gives 0, as does null.
    EXPECT_EQ(vekVertexElementFlag("Position"), 0u);
    EXPECT_EQ(vekVertexElementFlag(nullptr), 0u);

    // The count column is the number of texture sets (2 for 0x200), so count × size equals the
    // flag's engine bytes, e.g. 2 × 8 = 16. Screen position is one FLOAT4 that holds both position
    // and rhw.
    const vekVertexDeclRow rows[] = {
        {0x1, 1, D3DDECLTYPE_FLOAT3, 12, D3DDECLUSAGE_POSITION},
        {0x10, 1, D3DDECLTYPE_FLOAT4, 16, D3DDECLUSAGE_POSITIONT},
        {0x2000, 1, D3DDECLTYPE_FLOAT1, 4, D3DDECLUSAGE_BLENDWEIGHT},
        {0x4000, 1, D3DDECLTYPE_FLOAT2, 8, D3DDECLUSAGE_BLENDWEIGHT},
        {0x8000, 1, D3DDECLTYPE_FLOAT3, 12, D3DDECLUSAGE_BLENDWEIGHT},
        {0x10000, 1, D3DDECLTYPE_FLOAT4, 16, D3DDECLUSAGE_BLENDWEIGHT},
        {0x20000, 1, D3DDECLTYPE_UBYTE4, 4, D3DDECLUSAGE_BLENDINDICES},
        {0x2, 1, D3DDECLTYPE_FLOAT3, 12, D3DDECLUSAGE_NORMAL},
        {0x4, 1, D3DDECLTYPE_FLOAT3, 12, D3DDECLUSAGE_TANGENT},
        {0x8, 1, D3DDECLTYPE_FLOAT3, 12, D3DDECLUSAGE_BINORMAL},
        {0x20, 1, D3DDECLTYPE_D3DCOLOR, 4, D3DDECLUSAGE_COLOR},
        {0x80, 1, D3DDECLTYPE_FLOAT4, 16, D3DDECLUSAGE_COLOR},
        {0x40, 1, D3DDECLTYPE_D3DCOLOR, 4, D3DDECLUSAGE_COLOR},
        {0x100, 1, D3DDECLTYPE_FLOAT2, 8, D3DDECLUSAGE_TEXCOORD},
        {0x200, 2, D3DDECLTYPE_FLOAT2, 8, D3DDECLUSAGE_TEXCOORD},
        {0x400, 3, D3DDECLTYPE_FLOAT2, 8, D3DDECLUSAGE_TEXCOORD},
        {0x800, 4, D3DDECLTYPE_FLOAT2, 8, D3DDECLUSAGE_TEXCOORD},
        {0x1000, 1, D3DDECLTYPE_FLOAT3, 12, D3DDECLUSAGE_TEXCOORD},
        {0, 0, 0, 0, 0},
    };
    for (int i = 0; i < vekVertexDeclRowCount; i++) {
        const vekVertexDeclRow& r = g_vekVertexDeclRows[i];
        EXPECT_EQ(r.flag, rows[i].flag) << i;
        EXPECT_EQ(r.count, rows[i].count) << i;
        EXPECT_EQ(r.type, rows[i].type) << i;
        EXPECT_EQ(r.size, rows[i].size) << i;
        EXPECT_EQ(r.usage, rows[i].usage) << i;
        // Every row's bytes are its flag's engine bytes.
        EXPECT_EQ(r.count * r.size, vekVertexFormatStride(r.flag)) << i;
    }
}

TEST(VertexFormat, WithWeightCount)
{
    // n from 1 to 4 replaces all weight bits with that one count and keeps the index bit; 0, 5 and
    // −1 leave no weight bit.
    struct Case
    {
        uint32_t format;
        int32_t n;
        uint32_t expected;
    } cases[] = {
        {P | VEK_VF_WEIGHT3, 1, P | VEK_VF_WEIGHT1},
        {P | VEK_VF_WEIGHT3 | VEK_VF_WEIGHTINDEX, 4, P | VEK_VF_WEIGHT4 | VEK_VF_WEIGHTINDEX},
        {P | VEK_VF_WEIGHT1 | VEK_VF_WEIGHT2, 2, P | VEK_VF_WEIGHT2},
        {P | VEK_VF_WEIGHT2, 0, P},
        {P | VEK_VF_WEIGHT2, 5, P},
        {N, -1, N},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vekVertexFormatWithWeightCount(c.format, c.n), c.expected) << c.format << " " << c.n;
        // A zero-vertex array is enough: its WithWeightCount must agree with the free function on
        // its own format.
        Array a = Make(c.format, 0);
        EXPECT_EQ(a->WithWeightCount(c.n), c.expected);
    }
}

TEST(VertexArray, ResizeCreateAndAttach)
{
    Array a = Numbered(P | N, 3);
    SetVec(a->NormalAt(2), 0, 0, 1);
    // Growing keeps vertices 0 to 2 with their normals and zero-fills the two new ones; shrinking
    // keeps the first two.
    ASSERT_TRUE(a->Resize(5));
    EXPECT_EQ(Order(*a), (std::vector<int32_t>{0, 1, 2, 0, 0}));
    EXPECT_EQ(Vec(a->NormalAt(2)).z, 1.0f);
    EXPECT_EQ(Vec(a->NormalAt(4)).z, 0.0f);
    ASSERT_TRUE(a->Resize(2));
    EXPECT_EQ(Order(*a), (std::vector<int32_t>{0, 1}));

    // A source of another format gives each vertex its first min(strides) bytes.
    const float source[3][6] = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}, {13, 14, 15, 16, 17, 18}};
    Array b(new ivekVertexBuffer2);
    // Four P vertices come from two P | N source vertices. Each takes the first 12 of its 24
    // source bytes, so vertex 1's x is 7, and vertices 2 and 3, with no source, stay zero.
    ASSERT_TRUE(b->Create(P, 4, source, P | N, 2));
    EXPECT_EQ(b->m_count, 4);
    EXPECT_EQ(Vec(b->ElementAt(1, VEK_VE_POSITION)).x, 7.0f);
    EXPECT_EQ(Vec(b->ElementAt(2, VEK_VE_POSITION)).x, 0.0f);
    // Without a source format the source is read in the array's own layout: vertex 2's normal is
    // source[2][3..5], so z is 18.
    ASSERT_TRUE(b->Create(P | N, 3, source));
    EXPECT_EQ(Vec(b->NormalAt(2)).z, 18.0f);

    // Attached data is used in place and, without ownership, never freed by the array.
    std::vector<float> outside(18, 0.0f);
    b->AttachData(outside.data(), true, false);
    // Vertex 0's normal is floats 3 to 5 of the vector, so writing z as 6 shows in outside[5].
    SetVec(b->NormalAt(0), 4, 5, 6);
    EXPECT_EQ(outside[5], 6.0f);
    // With no data attached, the element accessors give null.
    b->AttachData(nullptr, true, false);
    EXPECT_EQ(b->NormalAt(0), nullptr);
}

TEST(VertexArray, ChangeFormatKeepsSharedElements)
{
    Array a = Numbered(P | N | VEK_VF_TEXTURE1 | VEK_VF_WEIGHTINDEX, 2);
    SetVec(a->NormalAt(1), 0, 1, 0);
    const float uv[2] = {0.25f, 0.75f};
    std::memcpy(a->ElementAt(1, VEK_VE_TEXTURE0), uv, sizeof uv);
    const uint8_t bones[4] = {3, 7, 0, 0};
    std::memcpy(a->ElementAt(1, VEK_VE_BONEINDEX), bones, 4);

    // Elements in both formats (position, the first texture set and bone indices) keep their
    // bytes. The new second set and weights start at zero, and the normal is dropped.
    ASSERT_TRUE(a->ChangeFormat(P | VEK_VF_COLOR | VEK_VF_TEXTURE2 | VEK_VF_WEIGHT2 | VEK_VF_WEIGHTINDEX));
    EXPECT_EQ(a->m_previousFormat, P | N | VEK_VF_TEXTURE1 | VEK_VF_WEIGHTINDEX);
    EXPECT_EQ(Order(*a), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(a->NormalAt(1), nullptr);
    EXPECT_EQ(std::memcmp(a->ElementAt(1, VEK_VE_TEXTURE0), uv, sizeof uv), 0);
    EXPECT_EQ(std::memcmp(a->ElementAt(1, VEK_VE_BONEINDEX), bones, 4), 0);
    EXPECT_EQ(Float(a->ElementAt(1, static_cast<vekVertexElement>(VEK_VE_TEXTURE0 + 1))), 0.0f);
    EXPECT_EQ(Float(a->ElementAt(1, VEK_VE_WEIGHT0)), 0.0f);

    // RestoreFormat returns to m_previousFormat by the same rule, so the normal comes back zero
    // while the bone indices survive both changes.
    ASSERT_TRUE(a->RestoreFormat());
    EXPECT_EQ(a->m_format, P | N | VEK_VF_TEXTURE1 | VEK_VF_WEIGHTINDEX);
    EXPECT_EQ(Vec(a->NormalAt(1)).y, 0.0f); // the normal did not survive the round trip
    EXPECT_EQ(std::memcmp(a->ElementAt(1, VEK_VE_BONEINDEX), bones, 4), 0);
    // A zero format is refused; asking for the current one succeeds.
    EXPECT_FALSE(a->ChangeFormat(0));
    EXPECT_TRUE(a->ChangeFormat(a->m_format));

    // Copying between arrays cuts the count to what both hold.
    Array b = Make(P | VEK_VF_WEIGHTINDEX, 1);
    // Five vertices asked from a's vertex 1 into b, which holds one, copy one (x 1, with its bone
    // bytes); starting at a's vertex 2, past its end, copies none.
    EXPECT_EQ(vekVertexArray::CopyVertices(b.get(), a.get(), 5, 1, 0), 1);
    EXPECT_EQ(Vec(b->ElementAt(0, VEK_VE_POSITION)).x, 1.0f);
    EXPECT_EQ(std::memcmp(b->ElementAt(0, VEK_VE_BONEINDEX), bones, 4), 0);
    EXPECT_EQ(vekVertexArray::CopyVertices(b.get(), a.get(), 1, 2, 0), 0);
}

TEST(VertexArray, ReorderMovesVerticesAndTheirBoneTableEntries)
{
    struct Case
    {
        // order[i] names the vertex for place first + i, as an offset from first when relative is
        // set. Results match placing each vertex in turn by swapping it with whatever holds that
        // place: {5} at 1 swaps vertices 1 and 5, and a count of 9 from 3 is cut to three places.
        std::vector<int32_t> order;
        int32_t first, count;
        bool relative;
        std::vector<int32_t> result;
    } cases[] = {
        {{2, 0, 1}, 0, 3, false, {2, 0, 1, 3, 4, 5}},       {{5, 2, 0, 1, 3, 4}, 0, -1, false, {5, 2, 0, 1, 3, 4}},
        {{1, 0}, 2, 2, true, {0, 1, 3, 2, 4, 5}},           {{5}, 1, 1, false, {0, 5, 2, 3, 4, 1}},
        {{9, 1, -4}, 0, 3, false, {0, 1, 2, 3, 4, 5}},      // entries naming no vertex are skipped
        {{4, 3, 2, 1, 0}, 3, 9, false, {0, 1, 5, 4, 3, 2}}, // the count is cut at the end
    };
    for (const Case& c : cases) {
        Array a = Numbered(P, 6);
        a->m_boneTable = Table({{0}, {1, 4}, {5, 2}, {3}});
        ASSERT_TRUE(a->ReorderVertices(c.order.data(), c.first, c.count, c.relative));
        EXPECT_EQ(Order(*a), c.result);
        // Every entry still names the vertices it named.
        std::vector<int32_t> where(6);
        for (int32_t p = 0; p < 6; p++)
            where[static_cast<size_t>(c.result[static_cast<size_t>(p)])] = p;
        auto entries = Entries(a->m_boneTable);
        const std::vector<std::vector<int32_t>> before = {{0}, {1, 4}, {5, 2}, {3}};
        for (size_t e = 0; e < before.size(); e++)
            for (size_t i = 0; i < before[e].size(); i++)
                EXPECT_EQ(entries[e][i], where[static_cast<size_t>(before[e][i])]);
    }
    Array a = Numbered(P, 2);
    a->SwapVertices(0, 1);
    // An index past the end is expected to leave the array as it was.
    a->SwapVertices(0, 7);
    EXPECT_EQ(Order(*a), (std::vector<int32_t>{1, 0}));
}

TEST(VertexArray, CopyToWithRemapAndBones)
{
    struct Case
    {
        int32_t first, count;
        // With a remap, remap[v] is source vertex v's destination, and entries out of range or
        // past the remap's end are skipped; without one, copied vertices go to 0 onward. In the
        // third case vertex 1 goes to 3 and vertex 2 to 0.
        std::vector<int32_t> remap;
        std::vector<int32_t> destination;            // x of each destination vertex, -1 untouched
        std::vector<std::vector<int32_t>> boneTable; // the destination's
    } cases[] = {
        {1, -1, {}, {1, 2, 3, -1}, {{0, 1}, {2}}},
        {1, 2, {}, {1, 2, -1, -1}, {{0, 1}}},
        {1, 2, {9, 3, 0, 9}, {2, -1, -1, 1}, {{3, 0}}},
        {0, -1, {7, 2, -1}, {-1, -1, 1, -1}, {{2}}}, // out-of-range and missing entries skipped
    };
    // The source's bone table is carried over with only the copied vertices, under their
    // destination places, and entries left empty are dropped: in the first case {0} goes and {1,
    // 2} becomes {0, 1}.
    for (const Case& c : cases) {
        Array from = Numbered(P | N, 4);
        from->m_boneTable = Table({{0}, {1, 2}, {3}});
        Array to = Make(P | N, 4);
        for (int32_t i = 0; i < 4; i++)
            SetVec(to->ElementAt(i, VEK_VE_POSITION), -1, 0, 0);
        ASSERT_TRUE(from->CopyTo(to.get(), true, c.first, c.count, c.remap.empty() ? nullptr : c.remap.data(),
                                 static_cast<int32_t>(c.remap.size())));
        EXPECT_EQ(Order(*to), c.destination);
        EXPECT_EQ(Entries(to->m_boneTable), c.boneTable);
    }
}

TEST(VertexArray, CloneCopiesDataSettingsAndBoneTable)
{
    Array a = Numbered(P | VEK_VF_COLOR, 3);
    a->m_boneTable = Table({{0, 2}, {1}});
    // Each setting is set so the clone can be checked to carry it.
    a->m_writeOnly = a->m_declarationMode = a->m_wantSource = a->m_plainMemory = 1;
    a->m_texGenMode = 1;
    a->ResetDeviceSettings();
    a->m_sourceFormat = P;
    // Gives the source a plain-memory device buffer, which the clone is expected neither to share
    // nor copy: the clone starts with none.
    ASSERT_TRUE(a->CreateDeviceBuffer());
    Array b(static_cast<ivekVertexBuffer2*>(a->Clone()));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Order(*b), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_NE(b->m_data, a->m_data);
    EXPECT_EQ(Entries(b->m_boneTable), Entries(a->m_boneTable));
    EXPECT_NE(b->m_boneTable, a->m_boneTable);
    EXPECT_EQ(b->m_deviceCount, 3);
    EXPECT_EQ(b->m_deviceFormat, P | VEK_VF_COLOR);
    EXPECT_EQ(b->m_sourceFormat, P);
    EXPECT_TRUE(b->m_writeOnly && b->m_declarationMode && b->m_wantSource && b->m_plainMemory);
    EXPECT_EQ(b->m_texGenMode, 1);
    EXPECT_FALSE(b->m_hasDeviceBuffer);
    EXPECT_EQ(b->m_deviceBlock, nullptr);
    // The clone starts with one reference: after Grab, Release(true) leaves 1, and the deleter
    // gives back the last.
    EXPECT_EQ(b->Grab(), b.get());
    EXPECT_EQ(b->Release(true), 1);
}

TEST(VertexArray, FillSkinWeights)
{
    struct Case
    {
        uint32_t format;
        int32_t influences;
        std::vector<float> weights;
        std::vector<int32_t> bones;
        std::vector<float> expectedWeights;
        std::vector<uint8_t> expectedBytes;
    } cases[] = {
        {P | VEK_VF_WEIGHT3 | VEK_VF_WEIGHTINDEX,
         4,
         {0.4f, 0.3f, 0.2f, 0.1f},
         {3, 7, -1, 9},
         {0.4f, 0.3f, 0.2f},
         {3, 7, 0, 0}},
        {P | VEK_VF_WEIGHT3 | VEK_VF_WEIGHTINDEX, 2, {0.6f, 0.4f}, {5, 300}, {0.6f, 0.4f, 0.0f}, {5, 0, 0, 0}},
        {P | VEK_VF_WEIGHTINDEX, 2, {0.6f, 0.4f}, {5, 6}, {}, {5, 6, 0, 0}},
        {P | VEK_VF_WEIGHT2, 1, {1.0f}, {2}, {1.0f, 0.0f}, {}},
    };
    for (const Case& c : cases) {
        Array a = Make(c.format, 3);
        // Every byte starts as 0xEE, so each slot the fill writes shows, even when written with
        // zero, and vertex 0, which is not listed, keeps 0xEE.
        std::memset(a->m_data, 0xEE, static_cast<size_t>(3 * a->m_stride));
        // Vertex 2 twice and one vertex the array does not have.
        const int32_t vertices[] = {2, 9};
        std::vector<float> w = c.weights;
        std::vector<int32_t> b = c.bones;
        w.insert(w.end(), c.weights.begin(), c.weights.end());
        b.insert(b.end(), c.bones.begin(), c.bones.end());
        ASSERT_TRUE(a->FillSkinWeights(vertices, 2, c.influences, w.data(), b.data()));
        // First case: four influences meet three weight slots, so 0.1 has no place and the index
        // bytes read 3, 7, 0, 0, with the −1 and the 9 both 0. Second case: 300 does not fit a
        // byte and reads 0, and the unused third weight is 0.
        for (size_t k = 0; k < c.expectedWeights.size(); k++)
            EXPECT_EQ(Float(a->ElementAt(2, static_cast<vekVertexElement>(VEK_VE_WEIGHT0 + k))), c.expectedWeights[k]);
        if (!c.expectedBytes.empty()) {
            EXPECT_EQ(std::memcmp(a->ElementAt(2, VEK_VE_BONEINDEX), c.expectedBytes.data(), 4), 0);
        }
        EXPECT_EQ(a->ElementAt(0, VEK_VE_POSITION)[0], 0xEE); // others untouched
    }
}

// A camera over a 100 x 50 viewport at the origin: view-projection as set by the test.
vekMatrix g_testViewProjection;
bool TestCamera(vekMatrix* viewProjection, vekMatrix* screen)
{
    *viewProjection = g_testViewProjection;
    // The screen matrix takes clip x −1..1 to 0..100 and y −1..1 to 50..0, so y grows downward:
    // clip (1, 1) lands at (100, 0) and the origin at (50, 25).
    screen->Identity();
    screen->m[0] = 50.0f;
    screen->m[5] = -25.0f;
    screen->m[12] = 50.0f;
    screen->m[13] = 25.0f;
    return true;
}

struct CameraHook
{
    // Installs the camera callback for a scope and clears it on exit, so later tests start without
    // one.
    explicit CameraHook(vekCameraMatricesFunc f) { g_vekCurrentCameraMatrices = f; }
    ~CameraHook() { g_vekCurrentCameraMatrices = nullptr; }
};

TEST(VertexArray, TransformRangesWorldAndProjected)
{
    Array from = Make(P | N, 3);
    SetVec(from->ElementAt(0, VEK_VE_POSITION), 1, 2, 3);
    SetVec(from->ElementAt(1, VEK_VE_POSITION), 1, 1, 1);
    SetVec(from->ElementAt(2, VEK_VE_POSITION), 0, -1, 0);
    for (int i = 0; i < 3; i++)
        SetVec(from->NormalAt(i), 0, 1, 0);
    Array to = Make(VEK_VF_SCREENPOS | N, 3);
    vekMatrix move, scale;
    vekMatrixTranslation(&move, 10, 0, 0);
    vekMatrixScaling(&scale, 2, 3, 4);
    const vekMatrix* matrices[] = {&move, &scale};
    // Vertex 0 takes move and vertices 1 and 2 take scale; −1 ends the list.
    const int32_t counts[] = {1, 2, -1};

    // No camera callback is installed yet, and the call is expected to fail.
    EXPECT_FALSE(from->TransformRanges(to.get(), matrices, 0, counts, true, false)); // no camera
    CameraHook hook(TestCamera);
    g_testViewProjection.Identity();
    ASSERT_TRUE(from->TransformRanges(to.get(), matrices, 0, counts, true, false));
    // (1, 2, 3) is moved 10 in x; (1, 1, 1) and (0, −1, 0) are scaled by 2, 3, 4.
    const float world[3][3] = {{11, 2, 3}, {2, 3, 4}, {0, -3, 0}};
    for (int i = 0; i < 3; i++) {
        const vekVec3 p = Vec(to->ElementAt(i, VEK_VE_SCREENPOS));
        EXPECT_EQ(p.x, world[i][0]);
        EXPECT_EQ(p.y, world[i][1]);
        EXPECT_EQ(p.z, world[i][2]);
    }
    // Normals take the matrix without its translation and are not renormalised, so the scaled one
    // has y 3.
    EXPECT_EQ(Vec(to->NormalAt(0)).y, 1.0f); // no translation for normals
    EXPECT_EQ(Vec(to->NormalAt(1)).y, 3.0f);

    // Projected: clamped to the clip volume, divided by w, through the screen matrix.
    struct Case
    {
        int32_t vertex;
        float w; // element 15 of the view-projection
        vekVec3 screen;
        float rhw;
    } cases[] = {
        {1, 1.0f, {100, 0, 1}, 1.0f}, // (1, 1, 1): the corner of the volume
        {1, 2.0f, {75, 12.5f, 0.5f}, 0.5f}, {1, 4.0f, {62.5f, 18.75f, 0.25f}, 0.25f},
        {1, 0.5f, {100, 0, 1}, 2.0f}, // clamped to the corner
        {2, 0.5f, {50, 50, 0}, 2.0f}, // y clamped to -w
    };
    const vekMatrix* none[] = {nullptr, nullptr};
    // Clip coordinates are (x, y, z, w) with w from m[15]. Each is clamped to −w..w and divided by
    // w, rhw is 1 / w, and the screen matrix places x and y. For w 2: (1, 1, 1) / 2 = 0.5, x = 50
    // · 0.5 + 50 = 75, y = −25 · 0.5 + 25 = 12.5.
    for (const Case& c : cases) {
        g_testViewProjection.Identity();
        g_testViewProjection.m[15] = c.w;
        // One range of one vertex from c.vertex, with no world matrix.
        const int32_t one[] = {1, -1};
        ASSERT_TRUE(from->TransformRanges(to.get(), none, c.vertex, one, false, true));
        const vekVec3 p = Vec(to->ElementAt(c.vertex, VEK_VE_SCREENPOS));
        EXPECT_FLOAT_EQ(p.x, c.screen.x) << c.vertex << " " << c.w;
        EXPECT_FLOAT_EQ(p.y, c.screen.y) << c.vertex << " " << c.w;
        EXPECT_FLOAT_EQ(p.z, c.screen.z) << c.vertex << " " << c.w;
        EXPECT_FLOAT_EQ(Float(to->ElementAt(c.vertex, VEK_VE_RHW)), c.rhw);
    }
    // A point in the eye plane (w 0) lands in the middle with rhw 0, never NaN.
    g_testViewProjection.Identity();
    g_testViewProjection.m[15] = 0.0f;
    const int32_t last[] = {1, -1};
    ASSERT_TRUE(from->TransformRanges(to.get(), none, 2, last, false, true));
    const vekVec3 mid = Vec(to->ElementAt(2, VEK_VE_SCREENPOS));
    EXPECT_EQ(mid.x, 50.0f);
    EXPECT_EQ(mid.y, 25.0f);
    EXPECT_EQ(Float(to->ElementAt(2, VEK_VE_RHW)), 0.0f);

    // A range past either array fails.
    const int32_t tooMany[] = {4, -1};
    EXPECT_FALSE(from->TransformRanges(to.get(), none, 0, tooMany, false, false));
    Array small = Make(VEK_VF_SCREENPOS, 2);
    // Three vertices cannot go into a two-vertex destination.
    EXPECT_FALSE(from->TransformRanges(small.get(), matrices, 0, counts, false, false));
}

// Arrays with plain-memory buffers stand for device buffers without a device.
Array WithBuffer(uint32_t format, int32_t n, bool declarationMode)
{
    // The flags are set before ResetDeviceSettings, which is called before CreateDeviceBuffer.
    Array a = Make(format, n);
    a->m_plainMemory = 1;
    a->m_declarationMode = declarationMode ? 1 : 0;
    a->ResetDeviceSettings();
    EXPECT_TRUE(a->CreateDeviceBuffer());
    return a;
}

TEST(DeviceLayout, AccessorsFindOnlyElementsTheBufferHolds)
{
    const uint32_t kBlended =
        P | VEK_VF_WEIGHT3 | VEK_VF_WEIGHTINDEX | N | VEK_VF_COLOR | VEK_VF_SPECULAR | VEK_VF_TEXTURE2 | VEK_VF_TANGENT;
    // Spare has no place in these layouts; every case that probes it expects null.
    enum Accessor { Pos, Nrm, Tan, Bin, Spare, Scr, Rhw, Dif, Spc, ColF, Wgt, Bone, Tex, Tex3 };
    struct Probe
    {
        Accessor accessor;
        int32_t n;
        // The offset within the vertex of element n, e.g. bone byte 3 at 20 + 3 = 23 in the
        // blended code.
        int32_t offset; // -1: none
    };
    struct Case
    {
        const char* what;
        uint32_t format;
        bool declared;
        // Code mode stores two of the three weights and puts the index bytes in the last beta,
        // with no tangent: 12 + 8 + 4 + 12 + 4 + 4 + 16 = 60. Declared, the engine layout stays
        // whole: 12 + 12 + 4 + 12 + 12 + 4 + 4 + 16 = 76.
        int32_t stride, weights, sets;
        std::vector<Probe> probes;
    } cases[] = {
        {"blended code", kBlended, false, 60, 2, 2, {{Pos, 0, 0},   {Wgt, 0, 12},  {Wgt, 1, 16},  {Wgt, 2, -1},
                                                     {Wgt, -1, -1}, {Bone, 0, 20}, {Bone, 3, 23}, {Bone, 4, -1},
                                                     {Nrm, 0, 24},  {Dif, 0, 36},  {Spc, 0, 40},  {Tex, 0, 44},
                                                     {Tex, 1, 52},  {Tex, 2, -1},  {Tan, 0, -1},  {Bin, 0, -1},
                                                     {ColF, 0, -1}, {Scr, 0, -1},  {Rhw, 0, -1},  {Tex3, 0, -1},
                                                     {Spare, 0, -1}}},
        {"same format declared",
         kBlended,
         true,
         76,
         3,
         2,
         {{Pos, 0, 0},
          {Wgt, 2, 20},
          {Wgt, 3, -1},
          {Bone, 1, 25},
          {Nrm, 0, 28},
          {Tan, 0, 40},
          {Bin, 0, -1},
          {Dif, 0, 52},
          {Spc, 0, 56},
          {Tex, 1, 68},
          {Tex, 2, -1},
          {Spare, 0, -1}}},
        {"four sets declared",
         VEK_VF_SCREENPOS | VEK_VF_COLORF | VEK_VF_BINORMAL | VEK_VF_TEXTURE4 | VEK_VF_TEXTURE_3D,
         true,
         88,
         0,
         4,
         {{Scr, 0, 0},
          {Rhw, 0, 12},
          {Pos, 0, -1},
          {Bin, 0, 16},
          {ColF, 0, 28},
          {Tex, 3, 68},
          {Tex, 4, -1},
          {Tex3, 0, 76},
          {Wgt, 0, -1}}},
        {"screen code",
         VEK_VF_SCREENPOS | VEK_VF_COLOR | VEK_VF_TEXTURE1,
         false,
         28,
         0,
         1,
         {{Scr, 0, 0}, {Rhw, 0, 12}, {Pos, 0, -1}, {Dif, 0, 16}, {Tex, 0, 20}, {Tex, 1, -1}, {Bone, 0, -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Array a = WithBuffer(c.format, 3, c.declared);
        int32_t stride = 0;
        // Lock(0) on an array with only a device buffer gives that buffer and its stride.
        uint8_t* buffer = a->Lock(0, &stride);
        ASSERT_EQ(buffer, a->m_deviceBlock);
        EXPECT_EQ(stride, c.stride);
        EXPECT_EQ(a->DeviceWeightCount(buffer), c.weights);
        EXPECT_EQ(a->DeviceTextureSetCount(buffer), c.sets);
        for (const Probe& p : c.probes) {
            auto get = [&](int32_t v) -> uint8_t* {
                switch (p.accessor) {
                case Pos:
                    return a->DevicePosition(buffer, v);
                case Nrm:
                    return a->DeviceNormal(buffer, v);
                case Tan:
                    return a->DeviceTangent(buffer, v);
                case Bin:
                    return a->DeviceBinormal(buffer, v);
                case Spare:
                    return a->DeviceSpare(buffer, v);
                case Scr:
                    return a->DeviceScreenPosition(buffer, v);
                case Rhw:
                    return a->DeviceRhw(buffer, v);
                case Dif:
                    return a->DeviceDiffuse(buffer, v);
                case Spc:
                    return a->DeviceSpecular(buffer, v);
                case ColF:
                    return a->DeviceColourF(buffer, v);
                case Wgt:
                    return a->DeviceWeight(buffer, v, p.n);
                case Bone:
                    return a->DeviceBoneIndex(buffer, v, p.n);
                case Tex:
                    return a->DeviceTexture(buffer, v, p.n);
                case Tex3:
                    return a->DeviceTexture3D(buffer, v);
                }
                return nullptr;
            };
            // Vertex 2 of 3 is at 2 × stride + offset; vertex 3, one past the end, must give null
            // from every accessor.
            const uint8_t* expected = p.offset < 0 ? nullptr : buffer + 2 * c.stride + p.offset;
            EXPECT_EQ(get(2), expected) << "accessor " << p.accessor << " n " << p.n;
            EXPECT_EQ(get(3), nullptr) << "past the last vertex";
        }
        // Only the lock pointers are buffers.
        EXPECT_EQ(a->DevicePosition(a->m_data, 0), nullptr);
        EXPECT_EQ(a->DeviceWeightCount(a->m_data), 0);
        a->Unlock(0);
        EXPECT_EQ(a->m_deviceLock, nullptr);
    }
}

TEST(DeviceLayout, LockWithoutBuffersGivesTheSystemCopy)
{
    Array a = Make(P | N, 2);
    int32_t stride = 0;
    EXPECT_EQ(a->Lock(0, &stride), a->m_data);
    EXPECT_EQ(stride, 24);
    // Without device buffers, 0 and 1 both give the system copy at the engine stride, and any
    // other index gives null.
    EXPECT_EQ(a->Lock(1, &stride), a->m_data);
    EXPECT_EQ(a->Lock(2, &stride), nullptr);
    EXPECT_EQ(a->Lock(-1, &stride), nullptr);
    // With a source buffer, 0 is the source and 1 the device buffer.
    Array b = WithBuffer(P | N, 2, false);
    b->m_wantSource = 1;
    b->m_sourceFormat = P;
    // Created again now that m_wantSource and m_sourceFormat are set, adding a source block in P's
    // 12-byte layout beside the 24-byte device block.
    ASSERT_TRUE(b->CreateDeviceBuffer());
    EXPECT_EQ(b->Lock(0, &stride), b->m_sourceBlock);
    EXPECT_EQ(stride, 12);
    EXPECT_EQ(b->Lock(1, &stride), b->m_deviceBlock);
    EXPECT_EQ(stride, 24);
}

TEST(DeviceLayout, UploadConvertsToTheDeviceLayout)
{
    const uint32_t format =
        P | VEK_VF_WEIGHT3 | VEK_VF_WEIGHTINDEX | N | VEK_VF_TANGENT | VEK_VF_COLOR | VEK_VF_TEXTURE2;
    for (bool declared : {false, true}) {
        SCOPED_TRACE(declared);
        Array a = Make(format, 3);
        for (int32_t v = 0; v < 3; v++) {
            SetVec(a->ElementAt(v, VEK_VE_POSITION), 1.0f + v, 2, 3);
            const float w[3] = {0.5f, 0.3f, 0.2f};
            std::memcpy(a->ElementAt(v, VEK_VE_WEIGHT0), w, sizeof w);
            const uint8_t bones[4] = {4, 5, 6, 0};
            std::memcpy(a->ElementAt(v, VEK_VE_BONEINDEX), bones, 4);
            SetVec(a->NormalAt(v), 0, 0, -1);
            SetVec(a->ElementAt(v, VEK_VE_TANGENT), 1, 0, 0);
            const uint32_t colour = 0xFF102030;
            std::memcpy(a->ElementAt(v, VEK_VE_COLOR), &colour, 4);
            const float uv[4] = {0.1f, 0.2f, 0.3f, 0.4f};
            std::memcpy(a->ElementAt(v, VEK_VE_TEXTURE0), uv, sizeof uv);
        }
        a->m_plainMemory = 1;
        a->m_declarationMode = declared ? 1 : 0;
        a->ResetDeviceSettings();
        a->m_deviceCount = 2; // the buffer is smaller than the array: nothing is written past it
        ASSERT_TRUE(a->CreateDeviceBuffer());
        ASSERT_TRUE(a->Upload());
        uint8_t* b = a->m_deviceBlock;
        if (declared) {
            // Declaration mode keeps the engine layout byte for byte.
            EXPECT_EQ(std::memcmp(b, a->m_data, static_cast<size_t>(2 * a->m_stride)), 0);
            continue;
        }
        // XYZB3 | LASTBETA_UBYTE4 | NORMAL | DIFFUSE | TEX2: two stored weights, then the indices;
        // the tangent has no place in the code.
        const int32_t s = 56;
        // XYZB3 with indices, normal, colour and two sets: 12 + 8 + 4 + 12 + 4 + 16 = 56.
        ASSERT_EQ(a->m_deviceStride, s);
        // Vertex 1 is read at b + s, so the stride is checked too: its x is 1 + 1 = 2.
        EXPECT_EQ(Vec(b + s).x, 2.0f);
        EXPECT_EQ(Float(b + s + 12), 0.5f);
        EXPECT_EQ(Float(b + s + 16), 0.3f);
        EXPECT_EQ(b[s + 20], 4);
        EXPECT_EQ(b[s + 21], 5);
        EXPECT_EQ(b[s + 22], 6);
        EXPECT_EQ(Vec(b + s + 24).z, -1.0f);
        uint32_t colour = 0;
        std::memcpy(&colour, b + s + 36, 4);
        EXPECT_EQ(colour, 0xFF102030u);
        // The two sets follow the colour: 0.1, set 0's u, sits at 40, and 0.4, set 1's v, at 40 +
        // 12 = 52.
        EXPECT_EQ(Float(b + s + 40), 0.1f);
        EXPECT_EQ(Float(b + s + 52), 0.4f);
    }
}

TEST(DeviceLayout, ProjectedTextureCoordinates)
{
    Array a = Make(P | VEK_VF_TEXTURE2, 3);
    SetVec(a->ElementAt(1, VEK_VE_POSITION), 1, 0, 0);
    SetVec(a->ElementAt(2, VEK_VE_POSITION), 0, 1, 0);
    for (int32_t v = 0; v < 3; v++) {
        const float uv[4] = {7, 7, 7, 7};
        std::memcpy(a->ElementAt(v, VEK_VE_TEXTURE0), uv, sizeof uv);
    }
    vekMatrix m;
    vekMatrixScaling(&m, 2, 2, 2);
    m.m[12] = 100.0f; // the fourth row is not used
    // Without a device buffer nothing happens.
    EXPECT_TRUE(a->ProjectTexture(&m, 1));
    a->m_plainMemory = 1;
    a->ResetDeviceSettings();
    ASSERT_TRUE(a->CreateDeviceBuffer());
    ASSERT_TRUE(a->Upload());
    // Set 2 is past the format's two sets, so the projection is refused.
    EXPECT_FALSE(a->ProjectTexture(&m, 2));
    a->m_texGenMode = 1;
    ASSERT_TRUE(a->ApplyTexGen(&m)); // into the last set
    const uint8_t* b = a->m_deviceBlock;
    // Each position is scaled by 2 and mapped as u = 0.5 + 0.5·x, v = 0.5 − 0.5·y: vertex 1 at (2,
    // 0) gives (1.5, 0.5), and vertex 2 at (0, 2) gives (0.5, −0.5).
    const float expected[3][2] = {{0.5f, 0.5f}, {1.5f, 0.5f}, {0.5f, -0.5f}};
    for (int32_t v = 0; v < 3; v++) {
        // The device vertices are 28 bytes: set 0 at 12, and set 1's u and v at 20 and 24.
        EXPECT_EQ(Float(b + v * 28 + 12), 7.0f); // set 0 untouched
        EXPECT_EQ(Float(b + v * 28 + 20), expected[v][0]);
        EXPECT_EQ(Float(b + v * 28 + 24), expected[v][1]);
    }

    // Once the system copy is gone the device positions serve.
    a->m_keepSystemCopy = 1;
    // While m_keepSystemCopy is set, the copy is not discarded.
    EXPECT_FALSE(a->DiscardSystemCopy());
    a->m_keepSystemCopy = 0;
    ASSERT_TRUE(a->DiscardSystemCopy());
    EXPECT_EQ(a->m_data, nullptr);
    // The vertex count outlives the discarded data.
    EXPECT_EQ(a->m_count, 3);
    EXPECT_TRUE(a->Upload());
    vekMatrix identity;
    // Positions now come from the device buffer: vertex 1 (1, 0, 0) gives u = 0.5 + 0.5 = 1, and
    // vertex 2 (0, 1, 0) gives v = 0.5 − 0.5 = 0.
    ASSERT_TRUE(a->ProjectTexture(&identity, 1));
    EXPECT_EQ(Float(b + 28 + 20), 1.0f);
    EXPECT_EQ(Float(b + 56 + 24), 0.0f);
}

} // namespace
