// The Direct3D 9 side of vertex arrays: flexible vertex format codes of engine formats, the
// vertex declaration rows of the elements, device buffers in the managed pool, locking and the
// accessors that find an element of a vertex in a locked device buffer.
//
// Blended vertices: n engine weights give n - 1 betas (the device derives the last weight);
// with bone indices one more beta holds the four index bytes (LASTBETA_UBYTE4), so codes,
// strides and the upload agree with the device's reading.
#pragma once

#include <cstdint>

#include "d3d9/d3d9.h"
#include "vekvertx.h"

// One row of the vertex declaration table: element count, type, bytes of one element, usage.
struct vekVertexDeclRow
{
    uint32_t flag;
    int32_t count;
    uint8_t type;
    int32_t size;
    uint8_t usage;
};
// One row per flag, in declaration order, then a row of zeroes.
inline constexpr int vekVertexDeclRowCount = 19;
extern const vekVertexDeclRow g_vekVertexDeclRows[vekVertexDeclRowCount];

// Device codes, strides and accessors.
class ivekVertexBuffer : public vekVertexArray
{
public:
    // Flexible vertex format code of an engine format (the format itself in declaration mode).
    uint32_t ToFVF(uint32_t format) const override;
    // Engine stride in declaration mode; else the bytes of a vertex of the code.
    int32_t FVFStride(uint32_t code) const override;

    // The code of an engine format and the bytes of a code, whatever the mode.
    static uint32_t FormatToFVF(uint32_t format);
    static int32_t CodeStride(uint32_t code);

    uint8_t* DevicePosition(uint8_t* buffer, int32_t vertex) const override;
    uint8_t* DeviceNormal(uint8_t* buffer, int32_t vertex) const override;
    uint8_t* DeviceTangent(uint8_t* buffer, int32_t vertex) const override;
    uint8_t* DeviceBinormal(uint8_t* buffer, int32_t vertex) const override;
    uint8_t* DeviceSpare(uint8_t* buffer, int32_t vertex) const override;
    uint8_t* DeviceScreenPosition(uint8_t* buffer, int32_t vertex) const override;
    uint8_t* DeviceRhw(uint8_t* buffer, int32_t vertex) const override;
    uint8_t* DeviceDiffuse(uint8_t* buffer, int32_t vertex) const override;
    uint8_t* DeviceSpecular(uint8_t* buffer, int32_t vertex) const override;
    uint8_t* DeviceColourF(uint8_t* buffer, int32_t vertex) const override;
    // n from 0, below the buffer's weight count.
    uint8_t* DeviceWeight(uint8_t* buffer, int32_t vertex, int32_t n) const override;
    // Byte n (0 to 3) of the bone indices.
    uint8_t* DeviceBoneIndex(uint8_t* buffer, int32_t vertex, int32_t n) const override;
    // Set n from 0, below the buffer's texture-set count.
    uint8_t* DeviceTexture(uint8_t* buffer, int32_t vertex, int32_t n) const override;
    uint8_t* DeviceTexture3D(uint8_t* buffer, int32_t vertex) const override;
    // Weights the buffer stores for each vertex; texture sets it holds.
    int32_t DeviceWeightCount(uint8_t* buffer) const override;
    int32_t DeviceTextureSetCount(uint8_t* buffer) const override;

private:
    // The code and stride of the locked buffer `buffer`; false for any other pointer.
    bool BufferOf(const uint8_t* buffer, uint32_t* code, int32_t* stride) const;
    // Offsets of every slot in a vertex of a device code (-1 when absent).
    void CodeOffsets(uint32_t code, int32_t offsets[VEK_VE_COUNT]) const;
    uint8_t* Element(uint8_t* buffer, int32_t vertex, int32_t slot, int32_t extra = 0) const;
};

// Every vertex array the engine creates: adds the device buffers.
class ivekVertexBuffer2 : public ivekVertexBuffer
{
public:
    ivekVertexBuffer2() = default;
    ~ivekVertexBuffer2() override;

    vekVertexArray* Clone() const override;
    // Buffers of device count vertices in the managed pool (blocks in plain-memory mode); a
    // second one for the source format when wanted. False without a device; a failure is
    // reported and leaves no buffer.
    bool CreateDeviceBuffer() override;
    void ReleaseDeviceBuffer() override;
    // which 0 or 1 (else null): with a source buffer 0 is the source and 1 the device buffer;
    // without, both give the device buffer. Locks the whole buffer once; a second Lock returns
    // the same memory. Without that buffer: the system data and its stride.
    uint8_t* Lock(int32_t which, int32_t* stride) override;
    void Unlock(int32_t which) override;

private:
    bool CreateOne(uint32_t format, uint32_t* code, int32_t* stride, d3d9::VertexBuffer** buffer, uint8_t** block);
};
