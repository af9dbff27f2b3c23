/*
 * Describes vertex layouts as bit sets of elements and derives each layout's stride and element
 * offsets from them. A vertex array holds its vertices interleaved in one system block, m_data,
 * with one pointer per element into vertex 0. Relayout rebuilds those pointers after any change of
 * block or format, and an element of vertex v lies at its pointer plus v times the stride. Copies
 * between arrays go element by element when layouts differ, and the bone table's lists of vertex
 * indices follow vertices through copies and reorders. Upload and ProjectTexture write into the
 * locked device buffers through the device accessors.
 */
#include "vekvertx.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <vector>

#include "vekreport.h"

namespace {

const char* const kSource = "vekvertx";

struct FlagSize
{
    uint32_t flag;
    int32_t size;
};

// Bytes each format flag adds to a vertex; the stride sums them, so position, normal and one
// texture set give 12 + 12 + 8 = 32. TEXTURE2 to TEXTURE4 count 8 bytes per set.
constexpr FlagSize kFlagSizes[] = {
    {VEK_VF_POSITION, 12},   {VEK_VF_NORMAL, 12},     {VEK_VF_TANGENT, 12},  {VEK_VF_BINORMAL, 12},
    {VEK_VF_SCREENPOS, 16},  {VEK_VF_COLOR, 4},       {VEK_VF_SPECULAR, 4},  {VEK_VF_COLORF, 16},
    {VEK_VF_TEXTURE1, 8},    {VEK_VF_TEXTURE2, 16},   {VEK_VF_TEXTURE3, 24}, {VEK_VF_TEXTURE4, 32},
    {VEK_VF_TEXTURE_3D, 12}, {VEK_VF_WEIGHT1, 4},     {VEK_VF_WEIGHT2, 8},   {VEK_VF_WEIGHT3, 12},
    {VEK_VF_WEIGHT4, 16},    {VEK_VF_WEIGHTINDEX, 4},
};

// Bytes of one element slot.
constexpr int32_t kSlotSize[VEK_VE_COUNT] = {
    12, 12, 12, 12, // position, normal, tangent, binormal
    12, 4,          // screen position x, y, z; rhw
    4,  16, 4,      // colour, colour float, specular
    4,  4,  4,  4,  // weights
    4,              // bone index bytes
    8,  8,  8,  8,  // texture sets
    12,             // 3D texture coordinate
};

// A bone index outside 0..255 does not fit a byte and is stored as 0.
uint8_t BoneByte(int32_t bone) { return bone >= 0 && bone <= 255 ? static_cast<uint8_t>(bone) : 0; }

// Elements are read and written by memcpy, so no float access needs the vertex bytes to be
// aligned.
void ReadVec3(const uint8_t* p, vekVec3* v) { std::memcpy(v, p, sizeof *v); }

void WriteVec3(uint8_t* p, const vekVec3& v) { std::memcpy(p, &v, sizeof v); }

} // namespace

// Fills the view-projection and screen matrices of the current camera; TransformRanges gives false
// while it is unset or returns false.
vekCameraMatricesFunc g_vekCurrentCameraMatrices = nullptr;

// Element names as vekVertexElementFlag finds them: exact, case-sensitive comparison, with 0 for
// an unknown or null name.
const vekVertexElementName g_vekVertexElementNames[vekVertexElementNameCount] = {
    {"position", VEK_VF_POSITION},     {"normal", VEK_VF_NORMAL},       {"tangent", VEK_VF_TANGENT},
    {"binormal", VEK_VF_BINORMAL},     {"screenpos", VEK_VF_SCREENPOS}, {"color", VEK_VF_COLOR},
    {"colorf", VEK_VF_COLORF},         {"specular", VEK_VF_SPECULAR},   {"texture1", VEK_VF_TEXTURE1},
    {"texture2", VEK_VF_TEXTURE2},     {"texture3", VEK_VF_TEXTURE3},   {"texture4", VEK_VF_TEXTURE4},
    {"texture_3d", VEK_VF_TEXTURE_3D}, {"weight1", VEK_VF_WEIGHT1},     {"weight2", VEK_VF_WEIGHT2},
    {"weight3", VEK_VF_WEIGHT3},       {"weight4", VEK_VF_WEIGHT4},     {"weightindex", VEK_VF_WEIGHTINDEX},
};

uint32_t vekVertexElementFlag(const char* name)
{
    if (!name)
        return 0;
    for (const vekVertexElementName& e : g_vekVertexElementNames)
        if (std::strcmp(e.name, name) == 0)
            return e.flag;
    return 0;
}

int32_t vekVertexFormatStride(uint32_t format)
{
    int32_t stride = 0;
    for (const FlagSize& f : kFlagSizes)
        if (format & f.flag)
            stride += f.size;
    return stride;
}

// The first weight flag tested that is set decides the count; the flags are read as exclusive, one
// count each, as vekVertexFormatWithWeightCount writes them.
int32_t vekVertexFormatWeightCount(uint32_t format)
{
    if (format & VEK_VF_WEIGHT1)
        return 1;
    if (format & VEK_VF_WEIGHT2)
        return 2;
    if (format & VEK_VF_WEIGHT3)
        return 3;
    if (format & VEK_VF_WEIGHT4)
        return 4;
    return 0;
}

// Same for texture sets: the first flag tested that is set gives the count.
int32_t vekVertexFormatTextureSetCount(uint32_t format)
{
    if (format & VEK_VF_TEXTURE1)
        return 1;
    if (format & VEK_VF_TEXTURE2)
        return 2;
    if (format & VEK_VF_TEXTURE3)
        return 3;
    if (format & VEK_VF_TEXTURE4)
        return 4;
    return 0;
}

// Clears every weight flag, then sets the flag n places above VEK_VF_WEIGHT1, so n = 3 gives
// VEK_VF_WEIGHT1 << 2; an n outside 1..4 leaves the format without weights.
uint32_t vekVertexFormatWithWeightCount(uint32_t format, int32_t n)
{
    format &= ~static_cast<uint32_t>(VEK_VF_WEIGHTS);
    if (n >= 1 && n <= 4)
        format |= VEK_VF_WEIGHT1 << (n - 1);
    return format;
}

// Lays elements out in a fixed order that sets the byte layout of every array: position, screen
// position with rhw 12 bytes in, weights, bone index, normal, tangent, binormal, colour, specular,
// float colour, texture sets, then 3D texture coordinate. Elements the format lacks stay -1.
// Position, normal and one texture set give offsets 0, 12 and 24, and the total matches the stride
// of 32.
void vekVertexFormatOffsets(uint32_t f, int32_t o[VEK_VE_COUNT])
{
    std::fill(o, o + VEK_VE_COUNT, -1);
    int32_t at = 0;
    auto place = [&](uint32_t flag, int slot, int32_t size) {
        if (f & flag) {
            o[slot] = at;
            at += size;
        }
    };
    place(VEK_VF_POSITION, VEK_VE_POSITION, 12);
    if (f & VEK_VF_SCREENPOS) {
        o[VEK_VE_SCREENPOS] = at;
        o[VEK_VE_RHW] = at + 12;
        at += 16;
    }
    for (int32_t k = 0; k < vekVertexFormatWeightCount(f); k++, at += 4)
        o[VEK_VE_WEIGHT0 + k] = at;
    place(VEK_VF_WEIGHTINDEX, VEK_VE_BONEINDEX, 4);
    place(VEK_VF_NORMAL, VEK_VE_NORMAL, 12);
    place(VEK_VF_TANGENT, VEK_VE_TANGENT, 12);
    place(VEK_VF_BINORMAL, VEK_VE_BINORMAL, 12);
    place(VEK_VF_COLOR, VEK_VE_COLOR, 4);
    place(VEK_VF_SPECULAR, VEK_VE_SPECULAR, 4);
    place(VEK_VF_COLORF, VEK_VE_COLORF, 16);
    for (int32_t k = 0; k < vekVertexFormatTextureSetCount(f); k++, at += 8)
        o[VEK_VE_TEXTURE0 + k] = at;
    place(VEK_VF_TEXTURE_3D, VEK_VE_TEXTURE_3D, 12);
}

// ---- Bone table ----------------------------------------------------------------------------

vekBoneTable::~vekBoneTable()
{
    for (int32_t i = 0; i < Count(); i++)
        delete m_entries[i];
}

// A new empty entry, owned by the table and deleted with it.
vekArray<int32_t>* vekBoneTable::AddEntry()
{
    auto* entry = new vekArray<int32_t>(5);
    m_entries.Add(entry);
    return entry;
}

// A deep copy: every entry's vertex indices go into an entry of the new table, in the same order.
vekBoneTable* vekBoneTable::Clone() const
{
    auto* copy = new vekBoneTable;
    for (int32_t i = 0; i < Count(); i++) {
        vekArray<int32_t>* entry = copy->AddEntry();
        for (int32_t k = 0; k < m_entries[i]->Count(); k++)
            entry->Add((*m_entries[i])[k]);
    }
    return copy;
}

// ---- Vertex array --------------------------------------------------------------------------

vekVertexArray::~vekVertexArray()
{
    // Reports references still held at destruction, then frees the bone table and the vertex block
    // if the array owns it.
    ReportLiveReferences(kSource, __LINE__);
    FreeBoneTable();
    FreeData();
}

// Deletes only when the count reaches zero and destroy is set; Release(false) at zero leaves the
// object to the caller.
int32_t vekVertexArray::Release(bool destroy)
{
    const int32_t count = --m_refCount;
    if (count == 0 && destroy)
        delete this;
    return count;
}

vekVertexArray* vekVertexArray::Grab()
{
    AddRef(1);
    return this;
}

// Frees only a block the array owns, then marks ownership again so the next block it allocates is
// freed in turn. Element pointers are not touched, so callers Relayout afterwards.
void vekVertexArray::FreeData()
{
    if (m_ownsData)
        std::free(m_data);
    m_data = nullptr;
    m_ownsData = 1;
}

// Records the old format in m_previousFormat. Without relayout the element pointers still follow
// the old layout until a Relayout.
void vekVertexArray::SetFormat(uint32_t format, bool relayout)
{
    m_previousFormat = m_format;
    m_format = format;
    m_stride = vekVertexFormatStride(format);
    if (relayout)
        Relayout();
}

// Each pointer addresses its element in vertex 0; it is null when there is no block or the format
// has no such element.
void vekVertexArray::Relayout()
{
    int32_t offsets[VEK_VE_COUNT];
    vekVertexFormatOffsets(m_format, offsets);
    for (int slot = 0; slot < VEK_VE_COUNT; slot++)
        m_element[slot] = m_data && offsets[slot] >= 0 ? m_data + offsets[slot] : nullptr;
}

// The old block goes first, so its vertices are lost. New vertices are zeroed, and a zero stride
// still gets one byte so the block pointer is not null. On n <= 0 or a failed allocation the array
// is left empty with null pointers.
uint8_t* vekVertexArray::Allocate(int32_t n)
{
    FreeData();
    m_count = 0;
    if (n > 0) {
        const size_t bytes = static_cast<size_t>(n) * static_cast<size_t>(m_stride);
        m_data = static_cast<uint8_t*>(std::calloc(bytes ? bytes : 1, 1));
        if (m_data)
            m_count = n;
    }
    Relayout();
    return m_data;
}

// Keeps the first min(n, count) vertices and zero-fills the rest; a failed allocation returns
// false with the old block untouched. Growing 4 vertices to 6 copies 4 strides and leaves 2
// zeroed.
bool vekVertexArray::Resize(int32_t n)
{
    if (n <= 0) {
        Free();
        return true;
    }
    const size_t stride = static_cast<size_t>(m_stride);
    const size_t bytes = static_cast<size_t>(n) * stride;
    auto* block = static_cast<uint8_t*>(std::calloc(bytes ? bytes : 1, 1));
    if (!block)
        return false;
    if (m_data)
        std::memcpy(block, m_data, static_cast<size_t>(std::min(n, m_count)) * stride);
    FreeData();
    m_data = block;
    m_count = n;
    Relayout();
    return true;
}

void vekVertexArray::Free()
{
    FreeData();
    m_count = 0;
    Relayout();
}

// Each copied vertex gets the leading min(source stride, stride) bytes of its source vertex, a raw
// prefix rather than element by element. sourceFormat 0 means the source uses this stride;
// sourceCount 0 or at least n copies n vertices, so n = 10 with sourceCount = 4 copies 4 and
// leaves 6 zeroed. Returns false only when n > 0 and allocation fails.
bool vekVertexArray::Create(uint32_t format, int32_t n, const void* source, uint32_t sourceFormat, int32_t sourceCount)
{
    FreeData();
    m_count = 0;
    SetFormat(format, false);
    if (!Allocate(n) && n > 0)
        return false;
    if (source && m_data) {
        const int32_t sourceStride = sourceFormat ? vekVertexFormatStride(sourceFormat) : m_stride;
        const int32_t copies = sourceCount == 0 || sourceCount >= n ? n : sourceCount;
        const size_t bytes = static_cast<size_t>(std::min(sourceStride, m_stride));
        const auto* from = static_cast<const uint8_t*>(source);
        for (int32_t i = 0; i < copies; i++)
            std::memcpy(m_data + static_cast<size_t>(i) * m_stride, from + static_cast<size_t>(i) * sourceStride,
                        bytes);
    }
    Relayout();
    return true;
}

// m_count is left as it was, and the old block stays with its holder when freeOld is false.
// takeOwnership decides whether a later FreeData frees this block.
void vekVertexArray::AttachData(void* data, bool freeOld, bool takeOwnership)
{
    if (freeOld)
        FreeData();
    m_data = static_cast<uint8_t*>(data);
    m_ownsData = takeOwnership ? 1 : 0;
    Relayout();
}

// Keeps the old contents in a clone, installs a zeroed block at the new stride and copies element
// by element from the clone, so shared elements carry over, new ones start at zero and dropped
// ones are lost. Any failure before the old block is freed returns false with the array unchanged;
// format 0 is refused.
bool vekVertexArray::ChangeFormat(uint32_t format)
{
    if (format == m_format)
        return true;
    if (format == 0)
        return false;
    vekVertexArray* old = nullptr;
    if (m_data) {
        old = Clone();
        if (!old)
            return false;
    }
    const size_t bytes = static_cast<size_t>(std::max(m_count, 0)) * static_cast<size_t>(vekVertexFormatStride(format));
    uint8_t* block = m_count > 0 ? static_cast<uint8_t*>(std::calloc(bytes ? bytes : 1, 1)) : nullptr;
    if (m_count > 0 && !block) {
        if (old)
            old->Release(true);
        return false;
    }
    FreeData();
    m_data = block;
    SetFormat(format, true);
    if (old) {
        CopyVertices(this, old, m_count, 0, 0);
        old->Release(true);
    }
    return true;
}

// Copies count vertices from sourceFirst to destinationFirst, clamped to what both arrays hold,
// for each element present in both, at each array's own stride; other destination bytes stay. A
// source with two weights copied into one with three fills the first two. Returns the vertices
// copied, or 0 on bad input.
int32_t vekVertexArray::CopyVertices(vekVertexArray* destination, const vekVertexArray* source, int32_t count,
                                     int32_t sourceFirst, int32_t destinationFirst)
{
    if (!destination || !source || !destination->m_data || !source->m_data || sourceFirst < 0 || destinationFirst < 0)
        return 0;
    count = std::min({count, source->m_count - sourceFirst, destination->m_count - destinationFirst});
    if (count <= 0)
        return 0;
    for (int slot = 0; slot < VEK_VE_COUNT; slot++) {
        const uint8_t* from = source->m_element[slot];
        uint8_t* to = destination->m_element[slot];
        if (!from || !to)
            continue;
        from += static_cast<ptrdiff_t>(sourceFirst) * source->m_stride;
        to += static_cast<ptrdiff_t>(destinationFirst) * destination->m_stride;
        for (int32_t i = 0; i < count; i++)
            std::memcpy(to + static_cast<ptrdiff_t>(i) * destination->m_stride,
                        from + static_cast<ptrdiff_t>(i) * source->m_stride, static_cast<size_t>(kSlotSize[slot]));
    }
    return count;
}

// Swaps whole vertices; the bone table is left alone, and ReorderVertices corrects it afterwards.
void vekVertexArray::SwapVertices(int32_t i, int32_t j)
{
    if (i == j || !m_data || i < 0 || j < 0 || i >= m_count || j >= m_count)
        return;
    uint8_t* a = m_data + static_cast<size_t>(i) * m_stride;
    uint8_t* b = m_data + static_cast<size_t>(j) * m_stride;
    std::swap_ranges(a, a + m_stride, b);
}

// weights and bones hold influences values per listed vertex, entry j starting at j * influences.
// Weights beyond the format's count are dropped and missing ones are zero. The index bytes take as
// many bones as weights written, or up to 4 when the format has no weights. With two weights and
// three influences, two weights and two bone bytes are written and the last two bytes are 0. A
// listed vertex out of range is skipped but still uses its slot of values.
bool vekVertexArray::FillSkinWeights(const int32_t* vertices, int32_t vertexCount, int32_t influences,
                                     const float* weights, const int32_t* bones)
{
    if (!m_data || !vertices || vertexCount < 0 || influences < 0 || (influences > 0 && (!weights || !bones)))
        return false;
    const int32_t weightCount = WeightCount();
    const int32_t written = std::min(influences, weightCount);
    const int32_t indexBytes = weightCount > 0 ? written : std::min(influences, 4);
    for (int32_t j = 0; j < vertexCount; j++) {
        const int32_t v = vertices[j];
        if (v < 0 || v >= m_count)
            continue;
        const size_t first = static_cast<size_t>(j) * static_cast<size_t>(influences);
        for (int32_t k = 0; k < weightCount; k++) {
            const float w = k < written ? weights[first + static_cast<size_t>(k)] : 0.0f;
            std::memcpy(ElementAt(v, static_cast<vekVertexElement>(VEK_VE_WEIGHT0 + k)), &w, sizeof w);
        }
        if (uint8_t* index = ElementAt(v, VEK_VE_BONEINDEX))
            for (int32_t b = 0; b < 4; b++)
                index[b] = b < indexBytes ? BoneByte(bones[first + static_cast<size_t>(b)]) : 0;
    }
    return true;
}

void vekVertexArray::FreeBoneTable()
{
    delete m_boneTable;
    m_boneTable = nullptr;
}

vekBoneTable* vekVertexArray::CloneBoneTable() const { return m_boneTable ? m_boneTable->Clone() : nullptr; }

// count < 0 or past the end takes every vertex from first. Without remap, vertex first + k goes to
// k with count also clamped to the destination; equal formats copy one block, others copy each
// vertex's leading min(stride) bytes raw. With remap, remap[first + k] gives the target, and
// entries past remapCount or outside the destination are skipped.
bool vekVertexArray::CopyTo(vekVertexArray* destination, bool withBones, int32_t first, int32_t count,
                            const int32_t* remap, int32_t remapCount) const
{
    if (!destination || destination == this || first < 0 || first > m_count)
        return false;
    const int32_t available = m_count - first;
    if (count < 0 || count > available)
        count = available;
    if (!remap)
        count = std::min(count, destination->m_count);
    // Where vertex first + k goes; -1 when nowhere.
    auto target = [&](int32_t k) -> int32_t {
        if (!remap)
            return k;
        const int32_t from = first + k;
        const int32_t to = from < remapCount ? remap[from] : -1;
        return to >= 0 && to < destination->m_count ? to : -1;
    };
    if (m_data && destination->m_data && count > 0) {
        if (!remap && destination->m_format == m_format) {
            std::memcpy(destination->m_data, m_data + static_cast<size_t>(first) * m_stride,
                        static_cast<size_t>(count) * m_stride);
        } else {
            const size_t bytes = static_cast<size_t>(std::min(m_stride, destination->m_stride));
            for (int32_t k = 0; k < count; k++) {
                const int32_t to = target(k);
                if (to >= 0)
                    std::memcpy(destination->m_data + static_cast<size_t>(to) * destination->m_stride,
                                m_data + static_cast<size_t>(first + k) * m_stride, bytes);
            }
        }
    }
    // withBones rebuilds the destination's table from the copied vertices only, translated to
    // their targets; an entry with none left is dropped, so entry numbers can shift. With first =
    // 10, count = 5 and no remap, {3, 11, 14} becomes {1, 4}. A source without a table removes the
    // destination's.
    if (withBones) {
        vekBoneTable* table = nullptr;
        if (m_boneTable) {
            table = new vekBoneTable;
            for (int32_t e = 0; e < m_boneTable->Count(); e++) {
                const vekArray<int32_t>& entry = *m_boneTable->Entry(e);
                vekArray<int32_t>* kept = nullptr;
                for (int32_t i = 0; i < entry.Count(); i++) {
                    const int32_t v = entry[i];
                    if (v < first || v >= first + count)
                        continue;
                    const int32_t to = target(v - first);
                    if (to < 0)
                        continue;
                    if (!kept)
                        kept = table->AddEntry();
                    kept->Add(to);
                }
            }
        }
        destination->FreeBoneTable();
        destination->m_boneTable = table;
    }
    return true;
}

// Releases the destination's device buffer and copies the device settings, then gives it a fresh
// owned copy of the block and a clone of the bone table. If that allocation fails the destination
// keeps the format but has no vertices, and false returns.
bool vekVertexArray::CopyInto(vekVertexArray* destination) const
{
    if (!destination || destination == this)
        return false;
    destination->ReleaseDeviceBuffer();
    destination->m_deviceCount = m_deviceCount;
    destination->m_deviceFormat = m_deviceFormat;
    destination->m_sourceFormat = m_sourceFormat;
    destination->m_writeOnly = m_writeOnly;
    destination->m_dynamic = m_dynamic;
    destination->m_softwareProcessing = m_softwareProcessing;
    destination->m_declarationMode = m_declarationMode;
    destination->m_wantSource = m_wantSource;
    destination->m_deviceStride = m_deviceStride;
    destination->m_sourceStride = m_sourceStride;
    destination->m_deviceCode = m_deviceCode;
    destination->m_sourceCode = m_sourceCode;
    destination->m_keepSystemCopy = m_keepSystemCopy;
    destination->m_plainMemory = m_plainMemory;
    destination->m_texGenMode = m_texGenMode;

    destination->FreeData();
    destination->m_format = m_format;
    destination->m_previousFormat = m_previousFormat;
    destination->m_stride = m_stride;
    destination->m_count = m_count;
    bool copied = true;
    if (m_data && m_count > 0) {
        const size_t bytes = static_cast<size_t>(m_count) * static_cast<size_t>(m_stride);
        destination->m_data = static_cast<uint8_t*>(std::calloc(bytes ? bytes : 1, 1));
        if (destination->m_data)
            std::memcpy(destination->m_data, m_data, bytes);
        else
            destination->m_count = 0, copied = false;
    }
    destination->Relayout();
    destination->FreeBoneTable();
    destination->m_boneTable = CloneBoneTable();
    return copied;
}

// Position first + k receives original vertex order[k], plus first when relative. at and where
// track where each original vertex has moved, so order keeps naming original indices after earlier
// swaps. Over [A, B, C] with order {2, 0, 1}: C swaps to 0 giving [C, B, A], A swaps to 1 giving
// [C, A, B], and B is already at 2. Out-of-range entries are skipped, and a repeated index moves
// that vertex again. Bone indices are then renamed through where.
bool vekVertexArray::ReorderVertices(const int32_t* order, int32_t first, int32_t count, bool relative)
{
    if (!order || first < 0 || first > m_count)
        return false;
    const int32_t available = m_count - first;
    if (count < 0 || count > available)
        count = available;
    // at[p]: the original vertex now at position p; where[v]: the position of original vertex v.
    std::vector<int32_t> at(static_cast<size_t>(m_count)), where(static_cast<size_t>(m_count));
    std::iota(at.begin(), at.end(), 0);
    std::iota(where.begin(), where.end(), 0);
    for (int32_t k = 0; k < count; k++) {
        const int64_t wanted = static_cast<int64_t>(order[k]) + (relative ? first : 0);
        if (wanted < 0 || wanted >= m_count)
            continue;
        const auto v = static_cast<int32_t>(wanted);
        const int32_t from = where[static_cast<size_t>(v)];
        const int32_t to = first + k;
        if (from == to)
            continue;
        SwapVertices(from, to);
        const int32_t displaced = at[static_cast<size_t>(to)];
        at[static_cast<size_t>(to)] = v;
        at[static_cast<size_t>(from)] = displaced;
        where[static_cast<size_t>(v)] = to;
        where[static_cast<size_t>(displaced)] = from;
    }
    if (m_boneTable)
        for (int32_t e = 0; e < m_boneTable->Count(); e++) {
            vekArray<int32_t>& entry = *m_boneTable->Entry(e);
            for (int32_t i = 0; i < entry.Count(); i++)
                if (entry[i] >= 0 && entry[i] < m_count)
                    entry[i] = where[static_cast<size_t>(entry[i])];
        }
    return true;
}

// Acts only when a device buffer exists and the copy need not be kept; it frees the block if owned
// and nulls the element pointers, while m_count stays.
bool vekVertexArray::DiscardSystemCopy()
{
    if (!m_hasDeviceBuffer || m_keepSystemCopy || !m_data)
        return false;
    AttachData(nullptr, true);
    return true;
}

// Mode 1 projects into the last texture set and mode 2 goes to ProjectTextureReserved, which does
// nothing; other modes, and formats with no texture sets, give true.
bool vekVertexArray::ApplyTexGen(const vekMatrix* m)
{
    switch (m_texGenMode) {
    case 1: {
        const int32_t sets = TextureSetCount();
        return sets >= 1 ? ProjectTexture(m, sets - 1) : true;
    }
    case 2:
        return ProjectTextureReserved(m);
    default:
        return true;
    }
}

// Writes into the device buffer locked as 1; without a device buffer nothing happens and the
// result is true. u = (x' + 1) / 2 and v = (1 - y') / 2, where x' and y' are the position through
// the matrix's 3 x 3 part without translation; x' = -1 gives u = 0, and y' = 1 gives v = 0.
bool vekVertexArray::ProjectTexture(const vekMatrix* m, int32_t set)
{
    if (!m_hasDeviceBuffer)
        return true;
    if (!m || set < 0 || set >= TextureSetCount())
        return false;
    int32_t stride = 0;
    uint8_t* buffer = Lock(1, &stride);
    if (!buffer)
        return false;
    const float* e = m->m;
    for (int32_t v = 0; v < m_deviceCount; v++) {
        // The system copy's position when it still exists, else the device buffer's.
        const uint8_t* position = v < m_count ? ElementAt(v, VEK_VE_POSITION) : nullptr;
        if (!position)
            position = DevicePosition(buffer, v);
        uint8_t* uv = DeviceTexture(buffer, v, set);
        if (!position || !uv)
            continue;
        vekVec3 p;
        ReadVec3(position, &p);
        const float out[2] = {(p.x * e[0] + p.y * e[4] + p.z * e[8] + 1.0f) * 0.5f,
                              (1.0f - (p.x * e[1] + p.y * e[5] + p.z * e[9])) * 0.5f};
        std::memcpy(uv, out, sizeof out);
    }
    Unlock(1);
    return true;
}

bool vekVertexArray::ProjectTextureReserved(const vekMatrix*) { return true; }

// Ranges start at `first`: range k has counts[k] vertices (the list ends with -1) and uses
// matrices[k] (null: identity). Without project a position times the matrix becomes the
// destination's screen position; with project the matrix is multiplied by the current camera's
// view-projection, x and y are clamped to [-w, w] and z to [0, w], divided by w and taken through
// the camera's screen matrix, and rhw is 1 / w (0 for w = 0). Normals go through the matrix
// without its translation. A range past either array, or no current camera, gives false.
bool vekVertexArray::TransformRanges(vekVertexArray* destination, const vekMatrix* const* matrices, int32_t first,
                                     const int32_t* counts, bool transformNormals, bool project)
{
    if (!destination || !matrices || !counts || first < 0)
        return false;
    vekMatrix viewProjection, screen;
    if (!g_vekCurrentCameraMatrices || !g_vekCurrentCameraMatrices(&viewProjection, &screen))
        return false;
    if (!m_element[VEK_VE_POSITION] || !destination->m_element[VEK_VE_SCREENPOS])
        return false;
    // Held in 64 bits so the end of a range is checked without overflow.
    int64_t at = first;
    for (int32_t k = 0; counts[k] != -1; k++) {
        const int32_t n = counts[k];
        // Each range is checked before it is written, so ranges before a bad one are already
        // transformed when false returns.
        if (n < 0 || at + n > m_count || at + n > destination->m_count)
            return false;
        const vekMatrix& world = matrices[k] ? *matrices[k] : g_vekIdentityMatrix;
        vekMatrix combined;
        // combined is only filled and read when projecting.
        if (project)
            vekMatrixMultiply(&combined, &world, &viewProjection);
        const float* w = world.m;
        const float* c = combined.m;
        for (auto v = static_cast<int32_t>(at); v < at + n; v++) {
            vekVec3 p, out;
            ReadVec3(ElementAt(v, VEK_VE_POSITION), &p);
            uint8_t* target = destination->ElementAt(v, VEK_VE_SCREENPOS);
            if (!project) {
                vekVec3TransformCoord(&out, &p, &world);
            } else {
                float x = p.x * c[0] + p.y * c[4] + p.z * c[8] + c[12];
                float y = p.x * c[1] + p.y * c[5] + p.z * c[9] + c[13];
                float z = p.x * c[2] + p.y * c[6] + p.z * c[10] + c[14];
                const float h = p.x * c[3] + p.y * c[7] + p.z * c[11] + c[15];
                // The bounds are ordered by min and max, so a negative w still gives a valid clamp
                // range.
                const float lo = std::min(-h, h), hi = std::max(-h, h);
                x = std::clamp(x, lo, hi);
                y = std::clamp(y, lo, hi);
                z = std::clamp(z, std::min(0.0f, h), std::max(0.0f, h));
                const float rhw = h != 0.0f ? 1.0f / h : 0.0f;
                const vekVec3 ndc(x * rhw, y * rhw, z * rhw);
                vekVec3TransformCoord(&out, &ndc, &screen);
                if (uint8_t* r = destination->ElementAt(v, VEK_VE_RHW))
                    std::memcpy(r, &rhw, sizeof rhw);
            }
            WriteVec3(target, out);
            uint8_t* fromNormal = ElementAt(v, VEK_VE_NORMAL);
            uint8_t* toNormal = destination->ElementAt(v, VEK_VE_NORMAL);
            if (transformNormals && fromNormal && toNormal) {
                vekVec3 nIn;
                ReadVec3(fromNormal, &nIn);
                // Normals are not renormalised, so a scaling matrix scales them too.
                const vekVec3 nOut(nIn.x * w[0] + nIn.y * w[4] + nIn.z * w[8],
                                   nIn.x * w[1] + nIn.y * w[5] + nIn.z * w[9],
                                   nIn.x * w[2] + nIn.y * w[6] + nIn.z * w[10]);
                WriteVec3(toNormal, nOut);
            }
        }
        at += n;
    }
    return true;
}

// Fills buffer 0, and buffer 1 too when m_wantSource is set. A locked buffer that is the system
// block itself needs no copy. Otherwise each element is copied through the device accessors for
// the vertices both counts cover, and copy skips an element when either side's pointer is null. A
// failed lock returns false, possibly after buffer 0 was filled.
bool vekVertexArray::Upload()
{
    const int32_t buffers = m_wantSource ? 2 : 1;
    for (int32_t which = 0; which < buffers; which++) {
        if (!m_data)
            continue;
        int32_t stride = 0;
        uint8_t* buffer = Lock(which, &stride);
        if (!buffer)
            return false;
        if (buffer == m_data) {
            Unlock(which);
            continue;
        }
        // Weights and texture sets stop at the smaller count of the two layouts.
        const int32_t weights = std::min(WeightCount(), DeviceWeightCount(buffer));
        const int32_t sets = std::min(TextureSetCount(), DeviceTextureSetCount(buffer));
        auto copy = [](uint8_t* to, const uint8_t* from, size_t bytes) {
            if (to && from)
                std::memcpy(to, from, bytes);
        };
        const int32_t n = std::min(m_count, m_deviceCount);
        for (int32_t v = 0; v < n; v++) {
            copy(DevicePosition(buffer, v), ElementAt(v, VEK_VE_POSITION), 12);
            copy(DeviceScreenPosition(buffer, v), ElementAt(v, VEK_VE_SCREENPOS), 12);
            copy(DeviceRhw(buffer, v), ElementAt(v, VEK_VE_RHW), 4);
            for (int32_t k = 0; k < weights; k++)
                copy(DeviceWeight(buffer, v, k), ElementAt(v, static_cast<vekVertexElement>(VEK_VE_WEIGHT0 + k)), 4);
            if (const uint8_t* index = ElementAt(v, VEK_VE_BONEINDEX))
                for (int32_t b = 0; b < 4; b++)
                    copy(DeviceBoneIndex(buffer, v, b), index + b, 1);
            copy(DeviceNormal(buffer, v), ElementAt(v, VEK_VE_NORMAL), 12);
            copy(DeviceTangent(buffer, v), ElementAt(v, VEK_VE_TANGENT), 12);
            copy(DeviceBinormal(buffer, v), ElementAt(v, VEK_VE_BINORMAL), 12);
            copy(DeviceDiffuse(buffer, v), ElementAt(v, VEK_VE_COLOR), 4);
            copy(DeviceSpecular(buffer, v), ElementAt(v, VEK_VE_SPECULAR), 4);
            copy(DeviceColourF(buffer, v), ElementAt(v, VEK_VE_COLORF), 16);
            for (int32_t k = 0; k < sets; k++)
                copy(DeviceTexture(buffer, v, k), ElementAt(v, static_cast<vekVertexElement>(VEK_VE_TEXTURE0 + k)), 8);
            copy(DeviceTexture3D(buffer, v), ElementAt(v, VEK_VE_TEXTURE_3D), 12);
        }
        Unlock(which);
    }
    return true;
}
