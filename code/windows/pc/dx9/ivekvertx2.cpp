/*
 * Translates engine vertex formats into Direct3D flexible vertex format codes and strides, finds
 * the byte offset of each element in a vertex of a locked buffer, and creates, locks and frees the
 * vertex buffers. In declaration mode the engine format is used as the code, and the
 * vekVertexFormat helpers give offsets and strides. Otherwise offsets come from the code's layout:
 * position and betas, then normal, diffuse, specular and two-float texture sets. Every accessor
 * takes the pointer Lock returned, which BufferOf maps back to that buffer's code and stride, and
 * checks the vertex against the device count. Until CreateDeviceBuffer succeeds, Lock hands out
 * the system data instead.
 */
#include "ivekvertx2.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "ivekadapter2.h"
#include "vekerror.h"
#include "vekreport.h"

using namespace d3d9;

namespace {

const char* const kSource = "ivekvertx2";

// Betas in the position part of a code: 1 to 5 for the XYZB codes, and 0 for plain XYZ, XYZRHW or
// no position.
int32_t BetaCount(uint32_t code)
{
    switch (code & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZB1:
        return 1;
    case D3DFVF_XYZB2:
        return 2;
    case D3DFVF_XYZB3:
        return 3;
    case D3DFVF_XYZB4:
        return 4;
    case D3DFVF_XYZB5:
        return 5;
    default:
        return 0;
    }
}

// Bytes before the normal: 12 for XYZ, 16 for XYZRHW (x, y, z, rhw) and 0 without a position. The
// blended codes take 12 plus 4 per beta, so XYZB3 gives 24.
int32_t PositionBytes(uint32_t code)
{
    switch (code & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ:
        return 12;
    case D3DFVF_XYZRHW:
        return 16;
    case 0:
        return 0;
    default:
        return 12 + 4 * BetaCount(code);
    }
}

// The UBYTE4 flag counts only when a beta exists to hold the index bytes, and it always takes the
// last beta.
bool HasIndexBeta(uint32_t code) { return (code & D3DFVF_LASTBETA_UBYTE4) && BetaCount(code) > 0; }

// Weights stored in a vertex of the code: the betas but the one holding bone indices.
int32_t StoredWeights(uint32_t code) { return BetaCount(code) - (HasIndexBeta(code) ? 1 : 0); }

// Count of texture sets held in the code's TEXCOUNT field.
int32_t CodeTextureSets(uint32_t code)
{
    return static_cast<int32_t>((code & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
}

// Where the texture sets of the code begin.
int32_t CodeTextureBase(uint32_t code)
{
    // Example: XYZB2 with normal and diffuse starts its texture sets at 20 + 12 + 4 = 36.
    return PositionBytes(code) + ((code & D3DFVF_NORMAL) ? 12 : 0) + ((code & D3DFVF_DIFFUSE) ? 4 : 0) +
           ((code & D3DFVF_SPECULAR) ? 4 : 0);
}

} // namespace

// A row's size is the bytes of its type (FLOAT3 12, D3DCOLOR 4), and the row of zeroes ends the
// table.
const vekVertexDeclRow g_vekVertexDeclRows[vekVertexDeclRowCount] = {
    {VEK_VF_POSITION, 1, D3DDECLTYPE_FLOAT3, 12, D3DDECLUSAGE_POSITION},
    {VEK_VF_SCREENPOS, 1, D3DDECLTYPE_FLOAT4, 16, D3DDECLUSAGE_POSITIONT},
    {VEK_VF_WEIGHT1, 1, D3DDECLTYPE_FLOAT1, 4, D3DDECLUSAGE_BLENDWEIGHT},
    {VEK_VF_WEIGHT2, 1, D3DDECLTYPE_FLOAT2, 8, D3DDECLUSAGE_BLENDWEIGHT},
    {VEK_VF_WEIGHT3, 1, D3DDECLTYPE_FLOAT3, 12, D3DDECLUSAGE_BLENDWEIGHT},
    {VEK_VF_WEIGHT4, 1, D3DDECLTYPE_FLOAT4, 16, D3DDECLUSAGE_BLENDWEIGHT},
    {VEK_VF_WEIGHTINDEX, 1, D3DDECLTYPE_UBYTE4, 4, D3DDECLUSAGE_BLENDINDICES},
    {VEK_VF_NORMAL, 1, D3DDECLTYPE_FLOAT3, 12, D3DDECLUSAGE_NORMAL},
    {VEK_VF_TANGENT, 1, D3DDECLTYPE_FLOAT3, 12, D3DDECLUSAGE_TANGENT},
    {VEK_VF_BINORMAL, 1, D3DDECLTYPE_FLOAT3, 12, D3DDECLUSAGE_BINORMAL},
    {VEK_VF_COLOR, 1, D3DDECLTYPE_D3DCOLOR, 4, D3DDECLUSAGE_COLOR},
    {VEK_VF_COLORF, 1, D3DDECLTYPE_FLOAT4, 16, D3DDECLUSAGE_COLOR},
    {VEK_VF_SPECULAR, 1, D3DDECLTYPE_D3DCOLOR, 4, D3DDECLUSAGE_COLOR},
    {VEK_VF_TEXTURE1, 1, D3DDECLTYPE_FLOAT2, 8, D3DDECLUSAGE_TEXCOORD},
    {VEK_VF_TEXTURE2, 2, D3DDECLTYPE_FLOAT2, 8, D3DDECLUSAGE_TEXCOORD},
    {VEK_VF_TEXTURE3, 3, D3DDECLTYPE_FLOAT2, 8, D3DDECLUSAGE_TEXCOORD},
    {VEK_VF_TEXTURE4, 4, D3DDECLTYPE_FLOAT2, 8, D3DDECLUSAGE_TEXCOORD},
    {VEK_VF_TEXTURE_3D, 1, D3DDECLTYPE_FLOAT3, 12, D3DDECLUSAGE_TEXCOORD},
    {0, 0, 0, 0, 0},
};

// ---- Codes and strides ---------------------------------------------------------------------

uint32_t ivekVertexBuffer::FormatToFVF(uint32_t format)
{
    uint32_t code = 0;
    const int32_t weights = vekVertexFormatWeightCount(format);
    // Bone indices are written only when the format has weights; a weight-index flag alone adds
    // nothing.
    const bool indices = weights > 0 && (format & VEK_VF_WEIGHTINDEX);
    if (weights > 0) {
        // The device derives the last weight; the bone indices take one more beta.
        const int32_t betas = weights - 1 + (indices ? 1 : 0);
        // The XYZB codes step by 2 from XYZB1, so betas 1 to 5 map to XYZB1 to XYZB5. Example: 3
        // weights with indices give 3 - 1 + 1 = 3 betas and XYZB3, while one weight without
        // indices gives 0 betas and plain XYZ.
        code = betas == 0 ? D3DFVF_XYZ : D3DFVF_XYZB1 + 2 * static_cast<uint32_t>(betas - 1);
    } else if (format & VEK_VF_SCREENPOS) {
        code = D3DFVF_XYZRHW;
    } else if (format & VEK_VF_POSITION) {
        code = D3DFVF_XYZ;
    }
    if (indices)
        code |= D3DFVF_LASTBETA_UBYTE4;
    if (format & VEK_VF_NORMAL)
        code |= D3DFVF_NORMAL;
    if (format & VEK_VF_COLOR)
        code |= D3DFVF_DIFFUSE;
    if (format & VEK_VF_SPECULAR)
        code |= D3DFVF_SPECULAR;
    // Each set counted here is taken as two floats by CodeStride and CodeOffsets.
    code |= static_cast<uint32_t>(vekVertexFormatTextureSetCount(format)) << D3DFVF_TEXCOUNT_SHIFT;
    return code;
}

// Each texture set is two floats, 8 bytes. Example: XYZ, normal and one set give 12 + 12 + 8 = 32.
int32_t ivekVertexBuffer::CodeStride(uint32_t code) { return CodeTextureBase(code) + 8 * CodeTextureSets(code); }

uint32_t ivekVertexBuffer::ToFVF(uint32_t format) const { return m_declarationMode ? format : FormatToFVF(format); }

int32_t ivekVertexBuffer::FVFStride(uint32_t code) const
{
    // A code of 0 asks for the stride of the device buffer's own code.
    if (code == 0)
        code = m_deviceCode;
    return m_declarationMode ? vekVertexFormatStride(code) : CodeStride(code);
}

// ---- Accessors -----------------------------------------------------------------------------

bool ivekVertexBuffer::BufferOf(const uint8_t* buffer, uint32_t* code, int32_t* stride) const
{
    // Only the exact pointers Lock handed out are known. A pointer inside a buffer, or one from a
    // buffer since unlocked, gives false.
    if (!buffer)
        return false;
    if (buffer == m_deviceLock) {
        *code = m_deviceCode;
        *stride = m_deviceStride;
        return true;
    }
    if (buffer == m_sourceLock) {
        *code = m_sourceCode;
        *stride = m_sourceStride;
        return true;
    }
    return false;
}

void ivekVertexBuffer::CodeOffsets(uint32_t code, int32_t o[VEK_VE_COUNT]) const
{
    // In declaration mode the code is the engine format, so the engine's own offsets apply.
    if (m_declarationMode) {
        vekVertexFormatOffsets(code, o);
        return;
    }
    std::fill(o, o + VEK_VE_COUNT, -1);
    const uint32_t position = code & D3DFVF_POSITION_MASK;
    // XYZRHW holds screen x, y, z and then rhw, so the rhw sits 12 bytes in.
    if (position == D3DFVF_XYZRHW) {
        o[VEK_VE_SCREENPOS] = 0;
        o[VEK_VE_RHW] = 12;
    } else if (position != 0) {
        o[VEK_VE_POSITION] = 0;
    }
    // Stored weights follow the 12 position bytes, and only four get their own slot. Example:
    // XYZB3 with UBYTE4 stores 2 weights at 12 and 16 and the index bytes at 20.
    for (int32_t k = 0; k < std::min(StoredWeights(code), 4); k++)
        o[VEK_VE_WEIGHT0 + k] = 12 + 4 * k;
    if (HasIndexBeta(code))
        o[VEK_VE_BONEINDEX] = 12 + 4 * (BetaCount(code) - 1);
    // Normal, diffuse and specular follow the position part in that order, each only when its flag
    // is set.
    int32_t at = PositionBytes(code);
    if (code & D3DFVF_NORMAL) {
        o[VEK_VE_NORMAL] = at;
        at += 12;
    }
    if (code & D3DFVF_DIFFUSE) {
        o[VEK_VE_COLOR] = at;
        at += 4;
    }
    if (code & D3DFVF_SPECULAR) {
        o[VEK_VE_SPECULAR] = at;
        at += 4;
    }
    // Only four texture sets get slots; DeviceTexture reaches any later set by adding 8 per set
    // from set 0.
    for (int32_t k = 0; k < std::min(CodeTextureSets(code), 4); k++)
        o[VEK_VE_TEXTURE0 + k] = at + 8 * k;
}

uint8_t* ivekVertexBuffer::Element(uint8_t* buffer, int32_t vertex, int32_t slot, int32_t extra) const
{
    uint32_t code = 0;
    int32_t stride = 0;
    // Both buffers are sized by m_deviceCount in CreateOne, so the same bound serves the source
    // buffer.
    if (!BufferOf(buffer, &code, &stride) || vertex < 0 || vertex >= m_deviceCount)
        return nullptr;
    int32_t offsets[VEK_VE_COUNT];
    CodeOffsets(code, offsets);
    if (offsets[slot] < 0)
        return nullptr;
    // Example: stride 32, vertex 3 and the normal at 12 give buffer + 96 + 12 = 108. extra steps
    // inside an element, as for bone index bytes or sets past the fourth.
    return buffer + static_cast<ptrdiff_t>(vertex) * stride + offsets[slot] + extra;
}

uint8_t* ivekVertexBuffer::DevicePosition(uint8_t* buffer, int32_t vertex) const
{
    return Element(buffer, vertex, VEK_VE_POSITION);
}

uint8_t* ivekVertexBuffer::DeviceNormal(uint8_t* buffer, int32_t vertex) const
{
    return Element(buffer, vertex, VEK_VE_NORMAL);
}

uint8_t* ivekVertexBuffer::DeviceTangent(uint8_t* buffer, int32_t vertex) const
{
    return Element(buffer, vertex, VEK_VE_TANGENT);
}

uint8_t* ivekVertexBuffer::DeviceBinormal(uint8_t* buffer, int32_t vertex) const
{
    return Element(buffer, vertex, VEK_VE_BINORMAL);
}

// These layouts have no spare element, so this is always null.
uint8_t* ivekVertexBuffer::DeviceSpare(uint8_t*, int32_t) const { return nullptr; }

uint8_t* ivekVertexBuffer::DeviceScreenPosition(uint8_t* buffer, int32_t vertex) const
{
    return Element(buffer, vertex, VEK_VE_SCREENPOS);
}

uint8_t* ivekVertexBuffer::DeviceRhw(uint8_t* buffer, int32_t vertex) const
{
    return Element(buffer, vertex, VEK_VE_RHW);
}

uint8_t* ivekVertexBuffer::DeviceDiffuse(uint8_t* buffer, int32_t vertex) const
{
    return Element(buffer, vertex, VEK_VE_COLOR);
}

uint8_t* ivekVertexBuffer::DeviceSpecular(uint8_t* buffer, int32_t vertex) const
{
    return Element(buffer, vertex, VEK_VE_SPECULAR);
}

uint8_t* ivekVertexBuffer::DeviceColourF(uint8_t* buffer, int32_t vertex) const
{
    return Element(buffer, vertex, VEK_VE_COLORF);
}

uint8_t* ivekVertexBuffer::DeviceWeight(uint8_t* buffer, int32_t vertex, int32_t n) const
{
    // Checked against the buffer's stored count, which in the code layout is one less than the
    // engine weights.
    if (n < 0 || n >= DeviceWeightCount(buffer))
        return nullptr;
    if (m_declarationMode)
        return Element(buffer, vertex, VEK_VE_WEIGHT0 + n);
    // Past the fourth weight slot (five betas) the offset follows the same rule.
    return n < 4 ? Element(buffer, vertex, VEK_VE_WEIGHT0 + n) : Element(buffer, vertex, VEK_VE_WEIGHT0, 4 * n);
}

uint8_t* ivekVertexBuffer::DeviceBoneIndex(uint8_t* buffer, int32_t vertex, int32_t n) const
{
    // The bone indices are four bytes packed in one UBYTE4 beta.
    if (n < 0 || n > 3)
        return nullptr;
    return Element(buffer, vertex, VEK_VE_BONEINDEX, n);
}

uint8_t* ivekVertexBuffer::DeviceTexture(uint8_t* buffer, int32_t vertex, int32_t n) const
{
    if (n < 0 || n >= DeviceTextureSetCount(buffer))
        return nullptr;
    // Set n sits 8n bytes after set 0; sets past the fourth reach that offset through extra.
    return n < 4 ? Element(buffer, vertex, VEK_VE_TEXTURE0 + n) : Element(buffer, vertex, VEK_VE_TEXTURE0, 8 * n);
}

uint8_t* ivekVertexBuffer::DeviceTexture3D(uint8_t* buffer, int32_t vertex) const
{
    return Element(buffer, vertex, VEK_VE_TEXTURE_3D);
}

int32_t ivekVertexBuffer::DeviceWeightCount(uint8_t* buffer) const
{
    uint32_t code = 0;
    int32_t stride = 0;
    if (!BufferOf(buffer, &code, &stride))
        return 0;
    // In the code layout this counts the stored betas without the index beta, not the engine's
    // weights.
    return m_declarationMode ? vekVertexFormatWeightCount(code) : StoredWeights(code);
}

int32_t ivekVertexBuffer::DeviceTextureSetCount(uint8_t* buffer) const
{
    uint32_t code = 0;
    int32_t stride = 0;
    if (!BufferOf(buffer, &code, &stride))
        return 0;
    return m_declarationMode ? vekVertexFormatTextureSetCount(code) : CodeTextureSets(code);
}

// ---- Device buffers ------------------------------------------------------------------------

ivekVertexBuffer2::~ivekVertexBuffer2() { ivekVertexBuffer2::ReleaseDeviceBuffer(); }

vekVertexArray* ivekVertexBuffer2::Clone() const
{
    auto* clone = new ivekVertexBuffer2;
    // A failed copy destroys the clone through Release(true) instead of returning it half filled.
    if (!CopyInto(clone)) {
        clone->Release(true);
        return nullptr;
    }
    return clone;
}

bool ivekVertexBuffer2::CreateOne(uint32_t format, uint32_t* code, int32_t* stride, VertexBuffer** buffer,
                                  uint8_t** block)
{
    *code = ToFVF(format);
    // The stride of this code itself: a code of 0 has no bytes (FVFStride would read it as the
    // device code).
    *stride = m_declarationMode ? vekVertexFormatStride(*code) : CodeStride(*code);
    // Computed in 64 bits, so a count times stride past 32 bits is caught instead of wrapping; a
    // negative count counts as 0.
    const uint64_t length = static_cast<uint64_t>(std::max(m_deviceCount, 0)) * static_cast<uint64_t>(*stride);
    HRESULT hr = D3D_OK;
    // No vertices, or a zero stride from a format with no elements, make an invalid call.
    if (length == 0 || length > UINT32_MAX) {
        hr = D3DERR_INVALIDCALL;
    } else if (m_plainMemory) {
        *block = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(length), 1));
        hr = *block ? D3D_OK : E_OUTOFMEMORY;
    } else {
        DWORD usage = m_writeOnly ? D3DUSAGE_WRITEONLY : 0;
        // Software processing replaces the write-only usage instead of joining it; dynamic is
        // added to either.
        if (m_softwareProcessing)
            usage = D3DUSAGE_SOFTWAREPROCESSING;
        if (m_dynamic)
            usage |= D3DUSAGE_DYNAMIC;
        // The FVF argument is 0 in declaration mode, because the code is then an engine format.
        hr = g_vekDevice->CreateVertexBuffer(static_cast<UINT>(length), usage, m_declarationMode ? 0 : *code,
                                             D3DPOOL_MANAGED, buffer);
    }
    if (FAILED(hr))
        return vekReportError(hr, VEK_LEVEL_HRESULT | VEK_LEVEL_BOX, kSource, __LINE__);
    return true;
}

bool ivekVertexBuffer2::CreateDeviceBuffer()
{
    if (!m_plainMemory && !g_vekDevice)
        return false;
    // Old buffers are dropped first, so a repeated call does not leak them.
    ReleaseDeviceBuffer();
    if (!CreateOne(m_deviceFormat, &m_deviceCode, &m_deviceStride, &m_deviceBuffer, &m_deviceBlock) ||
        (m_wantSource && !CreateOne(m_sourceFormat, &m_sourceCode, &m_sourceStride, &m_sourceBuffer, &m_sourceBlock))) {
        // A failure on the second buffer also frees the first, so no buffer is left half created.
        ReleaseDeviceBuffer();
        return false;
    }
    m_hasDeviceBuffer = 1;
    return true;
}

void ivekVertexBuffer2::ReleaseDeviceBuffer()
{
    auto drop = [](VertexBuffer*& buffer, const uint8_t* lock) {
        if (!buffer)
            return;
        // A locked buffer is unlocked before its reference is dropped.
        if (lock)
            buffer->Unlock();
        buffer->Release();
        buffer = nullptr;
    };
    drop(m_deviceBuffer, m_deviceLock);
    drop(m_sourceBuffer, m_sourceLock);
    std::free(m_deviceBlock);
    std::free(m_sourceBlock);
    m_deviceBlock = m_sourceBlock = nullptr;
    // Clearing the lock pointers makes BufferOf reject any pointer handed out before.
    m_deviceLock = m_sourceLock = nullptr;
    m_hasDeviceBuffer = 0;
}

uint8_t* ivekVertexBuffer2::Lock(int32_t which, int32_t* stride)
{
    if (which != 0 && which != 1)
        return nullptr;
    // Without a source buffer, both values of which fall through to the device buffer.
    const bool source = m_wantSource && which == 0;
    VertexBuffer* buffer = source ? m_sourceBuffer : m_deviceBuffer;
    uint8_t* block = source ? m_sourceBlock : m_deviceBlock;
    uint8_t*& lock = source ? m_sourceLock : m_deviceLock;
    // With nothing created yet, callers work on the system copy in m_data with its own stride.
    if (!buffer && !block) {
        if (stride)
            *stride = m_stride;
        return m_data;
    }
    if (!lock) {
        if (block) {
            // A plain block needs no device lock; recording it lets BufferOf recognise the
            // pointer.
            lock = block;
        } else {
            void* memory = nullptr;
            // Offset and size 0 lock the whole buffer. The pointer is kept until Unlock, so
            // repeated locks share it.
            const HRESULT hr = buffer->Lock(0, 0, &memory, 0);
            if (FAILED(hr)) {
                vekReportError(hr, VEK_LEVEL_HRESULT | VEK_LEVEL_BOX, kSource, __LINE__);
                return nullptr;
            }
            lock = static_cast<uint8_t*>(memory);
        }
    }
    if (stride)
        *stride = source ? m_sourceStride : m_deviceStride;
    return lock;
}

void ivekVertexBuffer2::Unlock(int32_t which)
{
    if (which != 0 && which != 1)
        return;
    const bool source = m_wantSource && which == 0;
    VertexBuffer* buffer = source ? m_sourceBuffer : m_deviceBuffer;
    uint8_t*& lock = source ? m_sourceLock : m_deviceLock;
    // A plain block has no buffer to unlock, so only the recorded pointer is cleared.
    if (lock && buffer)
        buffer->Unlock();
    lock = nullptr;
}
