/*
 * Keeps triangle indices as 32-bit values in memory, with an optional line list of each triangle's
 * three edges, and copies them into a Direct3D 9 index buffer of 16- or 32-bit entries. The
 * vekIndexBuffer methods edit the memory copy. Upload locks the device buffer through Lock and
 * Unlock, and first rebuilds a 16-bit buffer with 4-byte entries when an index will not fit in 16
 * bits. Without a device buffer, Lock hands back the memory copy itself. Release counts references
 * down and deletes the object only when asked to.
 */
#include "vekindex.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "d3d9/d3d9.h"
#include "ivekadapter2.h"
#include "vekerror.h"
#include "vekreport.h"

using namespace d3d9;

namespace {

const char* const kSource = "vekindex";
constexpr int kCouldNotInitIndexObject = 26;

} // namespace

// ---- Engine side ---------------------------------------------------------------------------

vekIndexBuffer::~vekIndexBuffer()
{
    ReportLiveReferences(kSource, __LINE__);
    FreeData();
}

// Replaces the indices with n zeroed entries, then copies the first count of source, or all n when
// count is 0 or less, never more than n. If n is 0 or less the buffer is left empty and the call
// succeeds; if allocation fails it is left empty and the call returns false. The line list is left
// as it was.
bool vekIndexBuffer::SetIndices(int32_t n, const uint32_t* source, int32_t count)
{
    delete[] m_indices;
    m_indices = nullptr;
    m_count = 0;
    if (n <= 0)
        return true;
    m_indices = new (std::nothrow) uint32_t[static_cast<size_t>(n)]();
    if (!m_indices)
        return false;
    m_count = n;
    if (source) {
        const int32_t copies = count <= 0 ? n : std::min(count, n);
        std::memcpy(m_indices, source, sizeof(uint32_t) * static_cast<size_t>(copies));
    }
    return true;
}

// Keeps the first min(n, old count) indices and zeroes the rest: going from 6 to 9 keeps 6 and
// adds 3 zeros. If allocation fails, the old indices and count stay.
bool vekIndexBuffer::Resize(int32_t n)
{
    uint32_t* block = nullptr;
    if (n > 0) {
        block = new (std::nothrow) uint32_t[static_cast<size_t>(n)]();
        if (!block)
            return false;
        if (m_indices)
            std::memcpy(block, m_indices, sizeof(uint32_t) * static_cast<size_t>(std::min(n, m_count)));
    }
    delete[] m_indices;
    m_indices = block;
    m_count = std::max(n, 0);
    return true;
}

// m_count and the line list are left as they were, so they describe the new block only if the
// caller makes them match.
void vekIndexBuffer::SetData(uint32_t* indices, bool freeOld)
{
    if (freeOld)
        delete[] m_indices;
    m_indices = indices;
}

void vekIndexBuffer::FreeData()
{
    delete[] m_indices;
    delete[] m_lines;
    m_indices = m_lines = nullptr;
    m_count = m_lineCount = 0;
}

void vekIndexBuffer::BuildLineList()
{
    delete[] m_lines;
    m_lines = nullptr;
    m_lineCount = 0;
    // Only whole triangles count: 10 indices give 3 triangles and 18 line indices, and the tenth
    // index is ignored. If allocation fails, the buffer ends with no line list.
    const int32_t triangles = m_indices ? m_count / 3 : 0;
    if (triangles <= 0)
        return;
    m_lines = new (std::nothrow) uint32_t[static_cast<size_t>(triangles) * 6];
    if (!m_lines)
        return;
    m_lineCount = triangles * 6;
    for (int32_t t = 0; t < triangles; t++) {
        const uint32_t* c = m_indices + static_cast<size_t>(t) * 3;
        uint32_t* l = m_lines + static_cast<size_t>(t) * 6;
        l[0] = c[0], l[1] = c[1];
        l[2] = c[1], l[3] = c[2];
        l[4] = c[2], l[5] = c[0];
    }
}

void vekIndexBuffer::CopyTo(vekIndexBuffer* destination) const
{
    // SetIndices frees its old block before copying, so copying into itself would read freed
    // memory. A source without indices leaves the destination's indices in place.
    if (!destination || destination == this)
        return;
    if (m_indices)
        destination->SetIndices(m_count, m_indices, m_count);
    if (m_lines)
        destination->BuildLineList();
    destination->m_kind = m_kind;
}

void vekIndexBuffer::RemapIndices(const int32_t* table, int32_t tableCount)
{
    if (!table || tableCount <= 0 || !m_indices)
        return;
    for (int32_t i = 0; i < m_count; i++) {
        const uint32_t index = m_indices[i];
        // Indices past the table's end, or whose entry is negative, stay unchanged.
        if (index < static_cast<uint32_t>(tableCount) && table[index] >= 0)
            m_indices[i] = static_cast<uint32_t>(table[index]);
    }
}

bool vekIndexBuffer::FitsSixteenBits() const
{
    if (!m_indices)
        return true;
    return std::all_of(m_indices, m_indices + m_count, [](uint32_t i) { return i <= 0xFFFF; });
}

bool vekIndexBuffer::Upload()
{
    // CreateDeviceBuffer sees a value over 0xFFFF and picks 4-byte entries.
    if (m_buffer && m_buffer->IndexSize() == 2 && !FitsSixteenBits() && !CreateDeviceBuffer())
        return false;
    void* memory = Lock();
    // With no device buffer there is nothing to copy.
    if (memory == m_indices) {
        Unlock();
        return true;
    }
    if (!memory)
        return false;
    bool whole = true;
    if (m_indices && m_buffer) {
        // Copies no more than the device buffer holds. A buffer that is too short is still filled,
        // and then the error is reported.
        const int32_t room = static_cast<int32_t>(std::min<UINT>(m_buffer->IndexCount(), INT32_MAX));
        const int32_t n = std::min(m_count, room);
        if (m_buffer->IndexSize() == 4) {
            std::memcpy(memory, m_indices, sizeof(uint32_t) * static_cast<size_t>(n));
        } else {
            auto* out = static_cast<uint16_t*>(memory);
            for (int32_t i = 0; i < n; i++)
                out[i] = static_cast<uint16_t>(m_indices[i]);
        }
        whole = n == m_count;
    }
    Unlock();
    if (!whole)
        return vekReportError(kCouldNotInitIndexObject, VEK_LEVEL_BOX, kSource, __LINE__);
    return true;
}

// ---- Direct3D 9 side -----------------------------------------------------------------------

ivekIndexBuffer::~ivekIndexBuffer() { ivekIndexBuffer::ReleaseDeviceBuffer(); }

int32_t ivekIndexBuffer::Release(bool destroy)
{
    // The count drops even when destroy is false; the object is deleted only at zero and with
    // destroy.
    const int32_t count = --m_refCount;
    if (count == 0 && destroy)
        delete this;
    return count;
}

vekIndexBuffer* ivekIndexBuffer::Grab()
{
    AddRef(1);
    return this;
}

vekIndexBuffer* ivekIndexBuffer::Clone() const
{
    auto* clone = new ivekIndexBuffer;
    CopyTo(clone);
    return clone;
}

bool ivekIndexBuffer::CreateDeviceBuffer()
{
    if (!g_vekDevice)
        return false;
    ReleaseDeviceBuffer();
    // The upload copies every index: the buffer holds at least as many.
    m_deviceCount = std::max(m_deviceCount, m_count);
    // More than 65535 entries, or any value over 0xFFFF, forces 4-byte entries; otherwise the
    // index size stays as it was.
    if (m_deviceCount > 65535 || !FitsSixteenBits())
        m_indexSize = 4;
    DWORD usage = m_writeOnly ? D3DUSAGE_WRITEONLY : 0;
    // Software processing replaces the write-only flag instead of adding to it.
    if (m_softwareProcessing)
        usage = D3DUSAGE_SOFTWAREPROCESSING;
    if (m_dynamic)
        usage |= D3DUSAGE_DYNAMIC;
    const uint64_t length = static_cast<uint64_t>(m_indexSize) * static_cast<uint64_t>(std::max(m_deviceCount, 0));
    HRESULT hr = D3DERR_INVALIDCALL;
    // A zero length, or one too large for UINT, fails as an invalid call without reaching the
    // device.
    if (length > 0 && length <= UINT32_MAX)
        hr = g_vekDevice->CreateIndexBuffer(static_cast<UINT>(length), usage,
                                            m_indexSize == 2 ? D3DFMT_INDEX16 : D3DFMT_INDEX32, D3DPOOL_MANAGED,
                                            &m_buffer);
    if (FAILED(hr)) {
        m_buffer = nullptr;
        return vekReportError(hr, VEK_LEVEL_HRESULT | VEK_LEVEL_BOX, kSource, __LINE__);
    }
    m_hasDeviceBuffer = 1;
    return true;
}

void ivekIndexBuffer::ReleaseDeviceBuffer()
{
    if (m_buffer)
        m_buffer->Release();
    m_buffer = nullptr;
    m_hasDeviceBuffer = 0;
}

void* ivekIndexBuffer::Lock()
{
    if (!m_buffer)
        return m_indices;
    void* memory = nullptr;
    // Offset and size 0 lock the whole buffer.
    const HRESULT hr = m_buffer->Lock(0, 0, &memory, 0);
    if (FAILED(hr)) {
        vekReportError(hr, VEK_LEVEL_HRESULT | VEK_LEVEL_BOX, kSource, __LINE__);
        return nullptr;
    }
    return memory;
}

void ivekIndexBuffer::Unlock()
{
    if (m_buffer)
        m_buffer->Unlock();
}
