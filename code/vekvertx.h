// Vertex formats (sets of element flags), the engine's interleaved vertex layout and the
// reference-counted vertex array that keeps its vertices in system memory. The Direct3D side
// (device buffers, locking, device-layout accessors) lives in ivekvertx2.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vekbase.h"
#include "vekmath.h"

namespace d3d9 {
class VertexBuffer;
}

// Format flags; a format is any combination.
enum : uint32_t {
    VEK_VF_POSITION = 0x1,   // x, y, z
    VEK_VF_NORMAL = 0x2,     // 3 floats
    VEK_VF_TANGENT = 0x4,    // 3 floats
    VEK_VF_BINORMAL = 0x8,   // 3 floats
    VEK_VF_SCREENPOS = 0x10, // x, y, z, rhw (pre-transformed)
    VEK_VF_COLOR = 0x20,     // D3DCOLOR
    VEK_VF_SPECULAR = 0x40,  // D3DCOLOR
    VEK_VF_COLORF = 0x80,    // r, g, b, a floats
    VEK_VF_TEXTURE1 = 0x100, // one set of u, v
    VEK_VF_TEXTURE2 = 0x200,
    VEK_VF_TEXTURE3 = 0x400,
    VEK_VF_TEXTURE4 = 0x800,
    VEK_VF_TEXTURE_3D = 0x1000, // u, v, w
    VEK_VF_WEIGHT1 = 0x2000,    // blend weights (floats)
    VEK_VF_WEIGHT2 = 0x4000,
    VEK_VF_WEIGHT3 = 0x8000,
    VEK_VF_WEIGHT4 = 0x10000,
    VEK_VF_WEIGHTINDEX = 0x20000, // four bone index bytes

    VEK_VF_TEXTURES = 0xF00,
    VEK_VF_WEIGHTS = 0x1E000,
};

// Element slots of a vertex, in the order of the layout's element pointers.
enum vekVertexElement : int32_t {
    VEK_VE_POSITION,
    VEK_VE_NORMAL,
    VEK_VE_TANGENT,
    VEK_VE_BINORMAL,
    VEK_VE_SCREENPOS,
    VEK_VE_RHW,
    VEK_VE_COLOR,
    VEK_VE_COLORF,
    VEK_VE_SPECULAR,
    VEK_VE_WEIGHT0, // to VEK_VE_WEIGHT0 + 3
    VEK_VE_BONEINDEX = VEK_VE_WEIGHT0 + 4,
    VEK_VE_TEXTURE0, // to VEK_VE_TEXTURE0 + 3
    VEK_VE_TEXTURE_3D = VEK_VE_TEXTURE0 + 4,
    VEK_VE_COUNT,
};

// Sum of the sizes of the format's elements.
int32_t vekVertexFormatStride(uint32_t format);
// 1 to 4 by the first weight flag found from weight1 up, else 0; the same for texture sets.
int32_t vekVertexFormatWeightCount(uint32_t format);
int32_t vekVertexFormatTextureSetCount(uint32_t format);
// The format without weight flags and, for n from 1 to 4, with the flag of n weights.
uint32_t vekVertexFormatWithWeightCount(uint32_t format, int32_t n);
// Byte offset of every element slot in a vertex of the format (-1 when absent), in the layout
// order: position, screen position (rhw 12 bytes on), weights, bone indices, normal, tangent,
// binormal, colour, specular, colour float, texture sets, 3D texture coordinate.
void vekVertexFormatOffsets(uint32_t format, int32_t offsets[VEK_VE_COUNT]);

// Names of the elements as effect descriptions write them.
struct vekVertexElementName
{
    const char* name;
    uint32_t flag;
};
inline constexpr int vekVertexElementNameCount = 18;
extern const vekVertexElementName g_vekVertexElementNames[vekVertexElementNameCount];
// Flag of an element name (exact spelling); 0 for an unknown name.
uint32_t vekVertexElementFlag(const char* name);

// Per vertex of the authored model, the indices of the array vertices made from it.
class vekBoneTable
{
public:
    vekBoneTable() = default;
    ~vekBoneTable();
    vekBoneTable(const vekBoneTable&) = delete;
    vekBoneTable& operator=(const vekBoneTable&) = delete;

    int32_t Count() const { return m_entries.Count(); }
    // Null outside the table.
    vekArray<int32_t>* Entry(int32_t i) const { return i >= 0 && i < Count() ? m_entries[i] : nullptr; }
    // Appends an empty entry (growth step 5) and returns it.
    vekArray<int32_t>* AddEntry();
    vekBoneTable* Clone() const;

    vekArray<vekArray<int32_t>*> m_entries{5};
};

// The stride of the system copy and one pointer per element into its first vertex.
class vekVertexLayout : public vekRefObject
{
public:
    // Element slot of vertex i: the element pointer plus i strides; null when absent.
    uint8_t* ElementAt(int32_t i, vekVertexElement slot) const
    {
        uint8_t* e = m_element[slot];
        return e ? e + static_cast<ptrdiff_t>(i) * m_stride : nullptr;
    }
    uint8_t* NormalAt(int32_t i) const { return ElementAt(i, VEK_VE_NORMAL); }

    int32_t m_stride = 0;
    uint8_t* m_element[VEK_VE_COUNT] = {};
};

// Vertices of one format in the engine's interleaved layout. System blocks are allocated with
// std::calloc and released with std::free; a block handed to AttachData with ownership must
// come from the same allocator.
class vekVertexArray : public vekVertexLayout
{
public:
    vekVertexArray() = default;
    ~vekVertexArray() override;
    vekVertexArray(const vekVertexArray&) = delete;
    vekVertexArray& operator=(const vekVertexArray&) = delete;

    // ---- Reference counting and the device side -------------------------------------------

    // At 0 with destroy set the array is deleted.
    int32_t Release(bool destroy) override;
    virtual vekVertexArray* Grab();
    virtual vekVertexArray* Clone() const = 0;
    // Device code of a format and the stride of a device code (0: the device code).
    virtual uint32_t ToFVF(uint32_t format) const = 0;
    virtual int32_t FVFStride(uint32_t code) const = 0;
    virtual bool CreateDeviceBuffer() = 0;
    // Converts the system copy into every device buffer; the vertices past the smaller of the
    // two counts are left alone.
    virtual bool Upload();
    virtual void ReleaseDeviceBuffer() = 0;
    // Buffer 0 or 1 (see ivekVertexBuffer2::Lock); the system data when there is no such buffer.
    virtual uint8_t* Lock(int32_t which, int32_t* stride) = 0;
    virtual void Unlock(int32_t which) = 0;
    // Writes texture set `set` of the device buffer from the positions projected by m.
    virtual bool ProjectTexture(const vekMatrix* m, int32_t set);
    // Reserved second generation mode: does nothing.
    virtual bool ProjectTextureReserved(const vekMatrix* m);
    // Transforms consecutive ranges of positions into the destination's screen positions (see
    // the source).
    virtual bool TransformRanges(vekVertexArray* destination, const vekMatrix* const* matrices, int32_t first,
                                 const int32_t* counts, bool transformNormals, bool project);

    // Accessors into a locked device buffer: `buffer` must be one of the two lock pointers.
    // Null when the element is not in that buffer.
    virtual uint8_t* DevicePosition(uint8_t* buffer, int32_t vertex) const = 0;
    virtual uint8_t* DeviceNormal(uint8_t* buffer, int32_t vertex) const = 0;
    virtual uint8_t* DeviceTangent(uint8_t* buffer, int32_t vertex) const = 0;
    virtual uint8_t* DeviceBinormal(uint8_t* buffer, int32_t vertex) const = 0;
    virtual uint8_t* DeviceSpare(uint8_t* buffer, int32_t vertex) const = 0;
    virtual uint8_t* DeviceScreenPosition(uint8_t* buffer, int32_t vertex) const = 0;
    virtual uint8_t* DeviceRhw(uint8_t* buffer, int32_t vertex) const = 0;
    virtual uint8_t* DeviceDiffuse(uint8_t* buffer, int32_t vertex) const = 0;
    virtual uint8_t* DeviceSpecular(uint8_t* buffer, int32_t vertex) const = 0;
    virtual uint8_t* DeviceColourF(uint8_t* buffer, int32_t vertex) const = 0;
    virtual uint8_t* DeviceWeight(uint8_t* buffer, int32_t vertex, int32_t n) const = 0;
    virtual uint8_t* DeviceBoneIndex(uint8_t* buffer, int32_t vertex, int32_t n) const = 0;
    virtual uint8_t* DeviceTexture(uint8_t* buffer, int32_t vertex, int32_t n) const = 0;
    virtual uint8_t* DeviceTexture3D(uint8_t* buffer, int32_t vertex) const = 0;
    virtual int32_t DeviceWeightCount(uint8_t* buffer) const = 0;
    virtual int32_t DeviceTextureSetCount(uint8_t* buffer) const = 0;

    // ---- Format and data -------------------------------------------------------------------

    // The current format becomes the previous one; the data is not converted.
    void SetFormat(uint32_t format, bool relayout);
    // Element pointers from the format and the system data (all null without data).
    void Relayout();
    // n zero-filled vertices in place of the old data; null when n is 0 or allocation fails
    // (the count is then 0).
    uint8_t* Allocate(int32_t n);
    // n vertices, the first min(n, count) kept, the rest zero. False when allocation fails.
    bool Resize(int32_t n);
    void Free();
    // Format, then n zero-filled vertices; with a source, min(sourceCount, n) of its vertices
    // (n when sourceCount is 0), each the first min(source stride, stride) bytes.
    bool Create(uint32_t format, int32_t n, const void* source = nullptr, uint32_t sourceFormat = 0,
                int32_t sourceCount = 0);
    // External data described by the current count and format.
    void AttachData(void* data, bool freeOld, bool takeOwnership = true);
    // Converts the data to another format, keeping the elements both formats hold.
    bool ChangeFormat(uint32_t format);
    bool RestoreFormat() { return ChangeFormat(m_previousFormat); }
    // For every element both arrays hold, count vertices from source[sourceFirst] on to
    // destination[destinationFirst] on; the count is cut to what both arrays hold. Returns the
    // number of vertices copied.
    static int32_t CopyVertices(vekVertexArray* destination, const vekVertexArray* source, int32_t count,
                                int32_t sourceFirst, int32_t destinationFirst);
    void SwapVertices(int32_t i, int32_t j);
    int32_t WeightCount() const { return vekVertexFormatWeightCount(m_format); }
    int32_t TextureSetCount() const { return vekVertexFormatTextureSetCount(m_format); }
    uint32_t WithWeightCount(int32_t n) const { return vekVertexFormatWithWeightCount(m_format, n); }
    // One influence set of a skin: for each listed vertex, `influences` weights and bone indices
    // (bone -1 written as 0), capped at the format's weight count; missing weights and index
    // bytes are 0. Vertices outside the array are skipped.
    bool FillSkinWeights(const int32_t* vertices, int32_t vertexCount, int32_t influences, const float* weights,
                         const int32_t* bones);
    void FreeBoneTable();
    vekBoneTable* CloneBoneTable() const;
    // Copies count vertices from first on (-1: as many as both arrays allow) into the destination,
    // vertex k to remap[first + k] when a remap is given (out-of-range entries skipped), else to
    // k. With bones the destination's bone table becomes the entries in the range, translated.
    bool CopyTo(vekVertexArray* destination, bool withBones, int32_t first, int32_t count,
                const int32_t* remap = nullptr, int32_t remapCount = 0) const;
    // The destination takes the creation settings (no buffers), format, count, data and a
    // clone of the bone table.
    bool CopyInto(vekVertexArray* destination) const;
    // Vertex order[k] (plus first when relative) goes to position first + k, for k below count
    // (-1: to the end); bone table entries follow their vertices. Entries outside the range are
    // skipped.
    bool ReorderVertices(const int32_t* order, int32_t first, int32_t count, bool relative);
    // Texture generation by the mode: 1 projects into the last texture set.
    bool ApplyTexGen(const vekMatrix* m);
    // Drops the system copy of an array that has a device buffer and no keep-system-copy flag;
    // the device buffer alone serves from then on. Whether the copy was dropped.
    bool DiscardSystemCopy();
    // Device count and format from the array's own.
    void ResetDeviceSettings()
    {
        m_deviceCount = m_count;
        m_deviceFormat = m_format;
    }

    // ---- Data ------------------------------------------------------------------------------

    int32_t m_count = 0;
    uint8_t* m_data = nullptr;
    uint8_t m_ownsData = 1;
    uint32_t m_format = 0;
    uint32_t m_previousFormat = 0;

    // Direct3D side.
    int32_t m_deviceCount = 0;
    uint32_t m_deviceFormat = 0;
    uint32_t m_sourceFormat = 0;
    uint8_t m_writeOnly = 0;
    uint8_t m_dynamic = 0;
    uint8_t m_softwareProcessing = 0;
    uint8_t m_declarationMode = 0; // device codes are engine formats, described by declarations
    uint8_t m_wantSource = 0;      // a second (source) buffer
    int32_t m_deviceStride = 0;
    int32_t m_sourceStride = 0;
    uint32_t m_deviceCode = 0;
    uint32_t m_sourceCode = 0;
    uint8_t m_hasDeviceBuffer = 0;
    uint8_t m_keepSystemCopy = 0;
    d3d9::VertexBuffer* m_deviceBuffer = nullptr;
    d3d9::VertexBuffer* m_sourceBuffer = nullptr;
    uint8_t* m_deviceLock = nullptr;
    uint8_t* m_sourceLock = nullptr;
    uint8_t m_plainMemory = 0; // the buffers are the blocks below
    uint8_t* m_deviceBlock = nullptr;
    uint8_t* m_sourceBlock = nullptr;
    // The mesh whose processor skinning wrote the device vertices last (meshes may share arrays).
    const void* m_skinnedBy = nullptr;

    int32_t m_texGenMode = 0; // 0 none, 1 projection, 2 reserved
    vekBoneTable* m_boneTable = nullptr;
    vekArray<int32_t> m_auxiliary{5};

private:
    void FreeData();
};

// The current camera's view-projection and screen matrices, for projected transforms; false
// without a current camera. The camera code installs it; unset means no camera.
using vekCameraMatricesFunc = bool (*)(vekMatrix* viewProjection, vekMatrix* screen);
extern vekCameraMatricesFunc g_vekCurrentCameraMatrices;
