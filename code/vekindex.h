// Index objects: a mesh's triangle indices as 32-bit values in system memory, an optional line
// list built from them for wireframe drawing, and a Direct3D index buffer in the managed pool
// with 16- or 32-bit indices.
#pragma once

#include <cstdint>

#include "vekbase.h"

namespace d3d9 {
class IndexBuffer;
}

// Index arrays are allocated with new[] and released with delete[]; SetData takes such a block.
class vekIndexBuffer : public vekRefObject
{
public:
    vekIndexBuffer() = default;
    ~vekIndexBuffer() override;
    vekIndexBuffer(const vekIndexBuffer&) = delete;
    vekIndexBuffer& operator=(const vekIndexBuffer&) = delete;

    int32_t Release(bool destroy) override = 0;
    virtual vekIndexBuffer* Grab() = 0;
    virtual vekIndexBuffer* Clone() const = 0;
    virtual bool CreateDeviceBuffer() = 0;
    // Copies the indices into the device buffer, never past its end and never narrowing an
    // index that does not fit 16 bits (the buffer is made again with 32-bit indices first).
    virtual bool Upload();
    virtual void ReleaseDeviceBuffer() = 0;
    // The device buffer's memory, or the system indices when there is no device buffer.
    virtual void* Lock() = 0;
    virtual void Unlock() = 0;

    // n indices in place of the old ones, the first min(count, n) copied from the source (n when
    // count is 0). False when allocation fails (the object is then empty).
    bool SetIndices(int32_t n, const uint32_t* source = nullptr, int32_t count = 0);
    // n indices, the first min(n, count) kept and the rest 0. False when allocation fails.
    bool Resize(int32_t n);
    // Replaces the index array; the count is unchanged.
    void SetData(uint32_t* indices, bool freeOld);
    // Frees the indices and the line list.
    void FreeData();
    // Lines a-b, b-c, c-a of every whole triangle.
    void BuildLineList();
    // The destination gets a copy of the indices, its own line list when this object has one,
    // and the index kind word.
    void CopyTo(vekIndexBuffer* destination) const;
    // Every index i becomes table[i]; indices outside the table, and negative entries, leave the
    // index unchanged. An empty table changes nothing.
    void RemapIndices(const int32_t* table, int32_t tableCount);
    // Whether every index fits 16 bits.
    bool FitsSixteenBits() const;

    int32_t m_count = 0;
    uint32_t* m_indices = nullptr;
    int32_t m_lineCount = 0;
    uint32_t* m_lines = nullptr;
    int32_t m_kind = 0; // 1 for indices read as WORDS chunks
    int32_t m_deviceCount = 0;
    uint8_t m_writeOnly = 0;
    uint8_t m_dynamic = 0;
    uint8_t m_softwareProcessing = 0;
    uint8_t m_hasDeviceBuffer = 0;
    int32_t m_indexSize = 2;
    d3d9::IndexBuffer* m_buffer = nullptr;
};

// The Direct3D 9 index object; the only kind the engine creates.
class ivekIndexBuffer : public vekIndexBuffer
{
public:
    ivekIndexBuffer() = default;
    ~ivekIndexBuffer() override;

    int32_t Release(bool destroy) override;
    vekIndexBuffer* Grab() override;
    vekIndexBuffer* Clone() const override;
    // A buffer for the device count of indices (raised to the index count when below it); 32-bit
    // when that count exceeds 65535 or an index does not fit 16 bits. False without a device; a
    // failure is reported and leaves no buffer.
    bool CreateDeviceBuffer() override;
    void ReleaseDeviceBuffer() override;
    void* Lock() override;
    void Unlock() override;
};
