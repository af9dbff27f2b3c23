// Flexible vertex formats and the draw calls, over OpenGL buffer objects: the device's vertex
// and index buffers each have one, and vertices and indices in user memory go through a stream
// buffer that is filled front to back and orphaned when full.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "d3d9/d3d9.h"

namespace d3d9 {

FvfLayout DecodeFvf(DWORD fvf)
{
    FvfLayout l;
    // Byte offset of the next attribute. Each attribute is packed right after the previous one in
    // the fixed order position, normal, point size, diffuse, specular, texture sets.
    int offset = 0;
    switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ:
        l.positionCount = 3;
        break;
    case D3DFVF_XYZRHW:
        l.positionCount = 4;
        break;
    case D3DFVF_XYZB1:
        l.positionCount = 3;
        l.blendWeights = 1;
        break;
    case D3DFVF_XYZB2:
        l.positionCount = 3;
        l.blendWeights = 2;
        break;
    case D3DFVF_XYZB3:
        l.positionCount = 3;
        l.blendWeights = 3;
        break;
    case D3DFVF_XYZB4:
        l.positionCount = 3;
        l.blendWeights = 4;
        break;
    case D3DFVF_XYZB5:
        l.positionCount = 3;
        l.blendWeights = 5;
        break;
    default:
        return l; // no position: not drawable
    }
    l.position = 0;
    // Position and blend weights are 4-byte floats, so XYZB2 puts the next attribute at (3 + 2) *
    // 4 = 20.
    offset = (l.positionCount + l.blendWeights) * 4;
    // A normal is three floats, 12 bytes.
    if (fvf & D3DFVF_NORMAL) {
        l.normal = offset;
        offset += 12;
    }
    if (fvf & D3DFVF_PSIZE) {
        l.pointSize = offset;
        offset += 4;
    }
    // Diffuse and specular are one packed 4-byte colour each.
    if (fvf & D3DFVF_DIFFUSE) {
        l.diffuse = offset;
        offset += 4;
    }
    if (fvf & D3DFVF_SPECULAR) {
        l.specular = offset;
        offset += 4;
    }
    // The texture set count comes from its own bit field of the FVF.
    l.texCount = static_cast<int>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    // The layout is left with valid false, so every draw that reads it returns D3DERR_INVALIDCALL.
    if (l.texCount > 8)
        return l;
    for (int i = 0; i < l.texCount; i++) {
        static const int kSizes[4] = {2, 3, 4, 1};
        // The format of set i sits in two bits starting at bit 16 + 2i. Code 0 gives 2 floats, 1
        // gives 3, 2 gives 4 and 3 gives 1. For example, set 1 reads bits 18 and 19.
        l.texSize[i] = kSizes[(fvf >> (16 + 2 * i)) & 3];
        l.texOffset[i] = offset;
        offset += l.texSize[i] * 4;
    }
    // For XYZ | DIFFUSE | TEX1 with a 2-float set, the stride is 12 + 4 + 8 = 24 bytes.
    l.stride = offset;
    l.valid = true;
    return l;
}

// The number of vertices primCount primitives consume. Two strip or fan triangles need 2 + 2 = 4
// vertices. Zero primitives or an unknown type give 0, which every draw entry rejects.
UINT VertexCountOf(D3DPRIMITIVETYPE type, UINT n)
{
    switch (type) {
    case D3DPT_POINTLIST:
        return n;
    case D3DPT_LINELIST:
        return n * 2;
    case D3DPT_LINESTRIP:
        return n ? n + 1 : 0;
    case D3DPT_TRIANGLELIST:
        return n * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        return n ? n + 2 : 0;
    }
    return 0;
}

namespace {

// Unknown types fall back to GL_POINTS. They never get here, because VertexCountOf returns 0 for
// them first.
GLenum GlMode(D3DPRIMITIVETYPE type)
{
    switch (type) {
    case D3DPT_POINTLIST:
        return GL_POINTS;
    case D3DPT_LINELIST:
        return GL_LINES;
    case D3DPT_LINESTRIP:
        return GL_LINE_STRIP;
    case D3DPT_TRIANGLELIST:
        return GL_TRIANGLES;
    case D3DPT_TRIANGLESTRIP:
        return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN:
        return GL_TRIANGLE_FAN;
    }
    return GL_POINTS;
}

PFNGLSECONDARYCOLORPOINTERPROC SecondaryColorPointer()
{
    // The lookup runs once, on the first call, and the function-local static keeps the result for
    // later specular draws.
    static auto fn = reinterpret_cast<PFNGLSECONDARYCOLORPOINTERPROC>(SDL_GL_GetProcAddress("glSecondaryColorPointer"));
    return fn;
}

// Writing into a part of the stream buffer that no queued draw reads, without waiting for
// them; null where the driver lacks it (writes then go through glBufferSubData).
PFNGLMAPBUFFERRANGEPROC MapBufferRange()
{
    // Both the extension check and the lookup run once, on the first call.
    static auto fn = SDL_GL_ExtensionSupported("GL_ARB_map_buffer_range")
                         ? reinterpret_cast<PFNGLMAPBUFFERRANGEPROC>(SDL_GL_GetProcAddress("glMapBufferRange"))
                         : nullptr;
    return fn;
}

// Client arrays a draw enables.
constexpr uint32_t kArrayVertex = 1u << 0;
constexpr uint32_t kArrayNormal = 1u << 1;
constexpr uint32_t kArrayColour = 1u << 2;
constexpr uint32_t kArraySpecular = 1u << 3;
constexpr uint32_t kArrayTexCoord0 = 1u << 4; // and on, a bit per texture unit

// On its first orphaning the stream buffer gets at least 4 << 20 bytes, and it never shrinks.
constexpr size_t kStreamMinimum = 4u << 20;
// Each Stream call starts writing at a multiple of 64 bytes.
constexpr size_t kStreamAlignment = 64;

// With a buffer bound, GL's pointer calls take a byte offset in pointer form; At makes that
// conversion.
const void* At(size_t offset) { return reinterpret_cast<const void*>(offset); }

} // namespace

HRESULT Device::SetFVF(DWORD fvf)
{
    fvf_ = fvf;
    // Dropping the declaration makes CurrentLayout decode fvf_ from now on. SetVertexDeclaration
    // does the reverse and clears fvf_.
    declaration_.Reset(nullptr);
    return D3D_OK;
}

HRESULT Device::GetFVF(DWORD* fvf)
{
    if (!fvf)
        return D3DERR_INVALIDCALL;
    *fvf = fvf_;
    return D3D_OK;
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primCount, const void* vertices, UINT stride)
{
    // The vertices start at 0 in the caller's memory. DrawArrays copies them into the stream
    // buffer unless they are pre-transformed.
    const UINT count = VertexCountOf(type, primCount);
    if (!vertices || count == 0)
        return D3DERR_INVALIDCALL;
    DrawVertices v;
    v.memory = static_cast<const uint8_t*>(vertices);
    return DrawArrays(type, primCount, v, stride, count, DrawIndices());
}

HRESULT Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount, UINT primCount,
                                       const void* indices, D3DFORMAT indexFormat, const void* vertices, UINT stride)
{
    const UINT count = VertexCountOf(type, primCount);
    if (!vertices || !indices || count == 0 || vertexCount == 0)
        return D3DERR_INVALIDCALL;
    // Only 16-bit and 32-bit index formats are read further down; any other format is rejected
    // before the index scan.
    if (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32)
        return D3DERR_INVALIDCALL;
    // Every index must name a vertex of the block handed in.
    for (UINT i = 0; i < count; i++) {
        // Each index is read at the width that indexFormat names.
        UINT index = indexFormat == D3DFMT_INDEX16 ? static_cast<const uint16_t*>(indices)[i]
                                                   : static_cast<const uint32_t*>(indices)[i];
        // With minIndex 10 and vertexCount 4, only indices 10 to 13 pass.
        if (index < minIndex || index >= minIndex + vertexCount)
            return D3DERR_INVALIDCALL;
    }
    DrawVertices v;
    v.memory = static_cast<const uint8_t*>(vertices);
    // first tells Stream to copy from vertex minIndex on and skip the unused vertices before it.
    v.first = minIndex;
    DrawIndices ix;
    ix.memory = indices;
    ix.format = indexFormat;
    ix.count = count;
    // The count is one past the highest vertex an index may name, so DrawArrays covers vertices
    // minIndex to minIndex + vertexCount - 1.
    return DrawArrays(type, primCount, v, stride, minIndex + vertexCount, ix);
}

void Device::BindArrayBuffer(unsigned name)
{
    // boundArray_ mirrors GL's binding so that redundant binds are skipped. Any code that binds or
    // deletes array buffers outside this method must update it, as ~DeviceBuffer does.
    if (boundArray_ == name)
        return;
    glBindBuffer(GL_ARRAY_BUFFER, name);
    boundArray_ = name;
}

void Device::BindElementBuffer(unsigned name)
{
    if (boundElements_ == name)
        return;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, name);
    boundElements_ = name;
}

void Device::EnableArrays(uint32_t mask)
{
    // XOR leaves only the arrays whose state differs from enabledArrays_; the others are not
    // touched.
    const uint32_t changed = mask ^ enabledArrays_;
    if (!changed)
        return;
    auto set = [&](uint32_t bit, GLenum array) {
        if (!(changed & bit))
            return;
        if (mask & bit)
            glEnableClientState(array);
        else
            glDisableClientState(array);
    };
    set(kArrayVertex, GL_VERTEX_ARRAY);
    set(kArrayNormal, GL_NORMAL_ARRAY);
    set(kArrayColour, GL_COLOR_ARRAY);
    set(kArraySpecular, GL_SECONDARY_COLOR_ARRAY);
    for (DWORD u = 0; u < kTextureStageCount; u++) {
        const uint32_t bit = kArrayTexCoord0 << u;
        if (!(changed & bit))
            continue;
        // Texture coordinate array state belongs to the client-active unit, so that unit has to be
        // selected first.
        glClientActiveTexture(GL_TEXTURE0 + u);
        if (mask & bit)
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        else
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    // Unit 0 is left client-active, which DrawArrays expects when it sets the next pointers.
    glClientActiveTexture(GL_TEXTURE0);
    enabledArrays_ = mask;
}

size_t Device::Stream(const void* bytes, size_t size, size_t lead, size_t reserve)
{
    // Room is checked for the reserve bytes as well, but they are not written here; they keep a
    // second Stream call straight after this one from orphaning.
    const size_t needed = lead + size + reserve;
    // Rounds up to the alignment: with streamUsed_ at 100, writing starts at 128.
    size_t at = (streamUsed_ + kStreamAlignment - 1) / kStreamAlignment * kStreamAlignment;
    if (!streamBuffer_)
        glGenBuffers(1, &streamBuffer_);
    BindArrayBuffer(streamBuffer_);
    PFNGLMAPBUFFERRANGEPROC map = MapBufferRange();
    if (at + needed > streamSize_) {
        // Orphaned: draws queued on the old storage keep it; writing starts at the front again.
        streamSize_ = std::max(streamSize_, std::max(needed, kStreamMinimum));
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(streamSize_), nullptr, GL_STREAM_DRAW);
        at = 0;
    }
    // The map skips synchronisation because the range from at + lead on has not been written since
    // the last orphaning, so no queued draw reads it.
    void* target = map ? map(GL_ARRAY_BUFFER, static_cast<GLintptr>(at + lead), static_cast<GLsizeiptr>(size),
                             GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT)
                       : nullptr;
    // A null map, whether from a missing extension or a failed map, falls back to glBufferSubData
    // on the same range.
    if (target) {
        memcpy(target, bytes, size);
        glUnmapBuffer(GL_ARRAY_BUFFER);
    } else {
        glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(at + lead), static_cast<GLsizeiptr>(size), bytes);
    }
    // Returns at, the offset where vertex 0 would lie. Attribute offsets and index values
    // therefore need no change, even though only bytes from at + lead on were written.
    streamUsed_ = at + lead + size;
    return at;
}

HRESULT Device::DrawArrays(D3DPRIMITIVETYPE type, UINT primCount, DrawVertices vertices, UINT stride, UINT vertexCount,
                           DrawIndices indices)
{
    // vertexCount is the number of vertices, counted from vertex 0, that the draw may read.
    // Pre-transformed vertices are converted on the processor and drawn from memory, and the rest
    // are drawn from a GL buffer. Fixed-function state changes made here are undone at the end.
    const FvfLayout l = CurrentLayout();
    // A stride shorter than one layout vertex would make attributes overlap the next vertex.
    if (!l.valid || stride < static_cast<UINT>(l.stride))
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    if (stillDetection_)
        MixDrawIntoFrame(type, primCount, vertices, stride, vertexCount, indices);
    // A 4-float position comes only from XYZRHW or POSITIONT.
    const bool pretransformed = l.positionCount == 4;
    PrepareLighting(l, pretransformed);
    const uint8_t* base = vertices.memory;

    std::vector<float> clip;
    if (pretransformed) {
        // Screen pixels to clip coordinates of the current viewport. Direct3D 9 puts pixel
        // centres at integer coordinates, OpenGL at half-integers: shift by half a pixel. The
        // clip w is 1/rhw, so texturing stays perspective-correct. A further sliver of a pixel
        // up and left makes a centre on an edge follow Direct3D's top-left rule, which the
        // flip to OpenGL's bottom-up rows would otherwise turn into a bottom-left one.
        constexpr float kTopLeft = 1.0f / 64.0f;
        // With X 0 and Width 640, pixel x 0 gives nx = ((0 + 0.5 - 1/64) / 640) * 2 - 1, which is
        // about -0.99849.
        const float vx = static_cast<float>(viewport_.X), vy = static_cast<float>(viewport_.Y);
        const float vw = static_cast<float>(viewport_.Width), vh = static_cast<float>(viewport_.Height);
        const float zRange = viewport_.MaxZ - viewport_.MinZ;
        clip.resize(static_cast<size_t>(vertexCount) * 4);
        for (UINT i = 0; i < vertexCount; i++) {
            float p[4];
            memcpy(p, base + static_cast<size_t>(i) * stride + l.position, sizeof p);
            // An rhw of zero is treated as w = 1 rather than dividing by zero.
            const float w = p[3] != 0.0f ? 1.0f / p[3] : 1.0f;
            const float nx = ((p[0] + 0.5f - kTopLeft - vx) / vw) * 2.0f - 1.0f;
            const float ny = 1.0f - ((p[1] + 0.5f - kTopLeft - vy) / vh) * 2.0f;
            // When MinZ equals MaxZ, z is taken as already in the 0 to 1 range.
            const float z01 = zRange != 0.0f ? (p[2] - viewport_.MinZ) / zRange : p[2];
            const float nz = z01 * 2.0f - 1.0f;
            // GL divides clip coordinates by w, so multiplying here brings back nx, ny and nz
            // after that division.
            clip[i * 4 + 0] = nx * w;
            clip[i * 4 + 1] = ny * w;
            clip[i * 4 + 2] = nz * w;
            clip[i * 4 + 3] = w;
        }
        // Lighting, fog, enables and the matrix mode are restored by glPopAttrib at the end, and
        // the identity matrices let the clip coordinates pass through unchanged.
        glPushAttrib(GL_ENABLE_BIT | GL_TRANSFORM_BIT);
        glDisable(GL_LIGHTING);
        glDisable(GL_FOG);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        // The converted positions come from memory; so does the rest of the vertex.
        vertices.buffer = 0;
        // With no buffer bound, the pointer calls below take client addresses.
        BindArrayBuffer(0);
        // Stride 0 means tightly packed groups of four floats.
        glVertexPointer(4, GL_FLOAT, 0, clip.data());
    } else {
        if (!vertices.buffer) {
            // Whole vertices from the first one read, behind room for those before it: the
            // offset is that of vertex 0.
            const size_t lead = static_cast<size_t>(vertices.first) * stride;
            // The copy stops at the end of the last vertex's attributes, not at its full stride.
            // With vertexCount 14, first 10, stride 32 and layout stride 24, size is 3 * 32 + 24 =
            // 120.
            const size_t size =
                static_cast<size_t>(vertexCount - vertices.first - 1) * stride + static_cast<size_t>(l.stride);
            // Indices streamed after the vertices must not orphan them.
            const size_t reserve =
                indices.format && !indices.buffer
                    ? kStreamAlignment + static_cast<size_t>(indices.count) * (indices.format == D3DFMT_INDEX16 ? 2 : 4)
                    : 0;
            vertices.offset = Stream(base + lead, size, lead, reserve);
            vertices.buffer = streamBuffer_;
        }
        BindArrayBuffer(vertices.buffer);
        // From here on, attributes are offsets into the bound buffer.
        base = nullptr;
        // Untransformed positions are read as three floats.
        glVertexPointer(3, GL_FLOAT, static_cast<GLsizei>(stride), At(vertices.offset + l.position));
    }
    // Attribute a of the vertex: an address in memory or an offset in the bound buffer.
    auto attribute = [&](int a) -> const void* {
        // For a diffuse attribute at 12 with offset 128, the result is At(140) from a buffer, or
        // base + 12 from memory.
        return base ? static_cast<const void*>(base + a) : At(vertices.offset + static_cast<size_t>(a));
    };
    uint32_t arrays = kArrayVertex;
    if (l.normal >= 0) {
        arrays |= kArrayNormal;
        glNormalPointer(GL_FLOAT, static_cast<GLsizei>(stride), attribute(l.normal));
    } else if (!currentNormalZero_) {
        glNormal3f(0.0f, 0.0f, 0.0f);
        currentNormalZero_ = true;
    }
    if (l.diffuse >= 0) {
        arrays |= kArrayColour;
        // A float4 colour is read as four floats. Otherwise the packed colour is read as bytes in
        // GL_BGRA order.
        if (l.diffuseFloat4)
            glColorPointer(4, GL_FLOAT, static_cast<GLsizei>(stride), attribute(l.diffuse));
        else
            glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(stride), attribute(l.diffuse));
    } else if (!currentColourWhite_) {
        // Without diffuse, vertices are drawn opaque white.
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        currentColourWhite_ = true;
    }
    if (l.specular >= 0) {
        arrays |= kArraySpecular;
        // Secondary colour takes three components, so a float4 specular's fourth component is not
        // read.
        if (l.specularFloat4)
            SecondaryColorPointer()(3, GL_FLOAT, static_cast<GLsizei>(stride), attribute(l.specular));
        else
            SecondaryColorPointer()(GL_BGRA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(stride), attribute(l.specular));
    }
    // Each stage reads the coordinate set its stage state names.
    for (DWORD u = 0; u < kTextureStageCount; u++) {
        // A stage can read any set of the layout, not only the set with its own number.
        const DWORD set = TexCoordSetOfStage(u);
        // A set beyond the layout's count, or one with size 0, gets no array, and that stage's
        // coordinate array is left disabled.
        if (set >= static_cast<DWORD>(l.texCount) || l.texSize[set] == 0)
            continue;
        glClientActiveTexture(GL_TEXTURE0 + u);
        glTexCoordPointer(l.texSize[set], GL_FLOAT, static_cast<GLsizei>(stride), attribute(l.texOffset[set]));
        arrays |= kArrayTexCoord0 << u;
    }
    glClientActiveTexture(GL_TEXTURE0);
    // Arrays are switched on only after all their pointers are set, and any array this draw does
    // not use is switched off.
    EnableArrays(arrays);
    // A draw from an array leaves the current value of that attribute undefined.
    if (arrays & kArrayNormal)
        currentNormalZero_ = false;
    if (arrays & kArrayColour)
        currentColourWhite_ = false;
    // The attribute stack gives the units their enables back after a pre-transformed draw.
    unsigned enabledBefore[kTextureStageCount] = {};
    // glPopAttrib gives GL its texture enables back, but not unitShadow_. Saving the shadow here
    // lets it be restored to match GL afterwards.
    if (pretransformed)
        for (DWORD u = 0; u < kTextureStageCount; u++)
            enabledBefore[u] = unitShadow_[u].enabled;
    // Fixed-function texture stages are applied only when no program is active.
    if (!programActive_)
        ApplyTextureStages();

    if (indices.format) {
        const GLenum indexType = indices.format == D3DFMT_INDEX16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
        if (pretransformed) {
            // Pre-transformed draws read the caller's indices straight from memory, with no
            // element buffer bound.
            BindElementBuffer(0);
            glDrawElements(GlMode(type), static_cast<GLsizei>(indices.count), indexType, indices.memory);
        } else {
            if (!indices.buffer) {
                const size_t size = static_cast<size_t>(indices.count) * (indices.format == D3DFMT_INDEX16 ? 2 : 4);
                // The vertices reserved room for these indices, so this call does not orphan the
                // buffer holding them.
                indices.offset = Stream(indices.memory, size, 0, 0);
                indices.buffer = streamBuffer_;
            }
            BindElementBuffer(indices.buffer);
            glDrawElements(GlMode(type), static_cast<GLsizei>(indices.count), indexType, At(indices.offset));
        }
    } else {
        QuadKey key;
        // CachedQuadKey and DrawCachedQuad are tried only for non-indexed pre-transformed draws.
        // If either returns false, the plain glDrawArrays is issued.
        if (!pretransformed || !CachedQuadKey(type, vertexCount, l, base, stride, &key) ||
            !DrawCachedQuad(key, clip.data(), vertexCount))
            glDrawArrays(GlMode(type), 0, static_cast<GLsizei>(vertexCount));
    }

    if (pretransformed) {
        // Pops in reverse order of the pushes above.
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        glPopAttrib();
        for (DWORD u = 0; u < kTextureStageCount; u++)
            unitShadow_[u].enabled = enabledBefore[u];
    }
    // The primitive count grows even when the GL error check below fails.
    primitivesDrawn_ += primCount;
    return glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_INVALIDCALL;
}

// ---- Vertex declarations ------------------------------------------------------------------

int DeclTypeSize(uint8_t type)
{
    // Sizes are in bytes. Unknown types give 0, which both CreateVertexDeclaration and
    // DecodeDeclaration treat as invalid.
    switch (type) {
    case D3DDECLTYPE_FLOAT1:
        return 4;
    case D3DDECLTYPE_FLOAT2:
        return 8;
    case D3DDECLTYPE_FLOAT3:
        return 12;
    case D3DDECLTYPE_FLOAT4:
        return 16;
    case D3DDECLTYPE_D3DCOLOR:
    case D3DDECLTYPE_UBYTE4:
    case D3DDECLTYPE_SHORT2:
    case D3DDECLTYPE_UBYTE4N:
    case D3DDECLTYPE_SHORT2N:
    case D3DDECLTYPE_USHORT2N:
    case D3DDECLTYPE_UDEC3:
    case D3DDECLTYPE_DEC3N:
    case D3DDECLTYPE_FLOAT16_2:
        return 4;
    case D3DDECLTYPE_SHORT4:
    case D3DDECLTYPE_SHORT4N:
    case D3DDECLTYPE_USHORT4N:
    case D3DDECLTYPE_FLOAT16_4:
        return 8;
    }
    return 0;
}

FvfLayout DecodeDeclaration(const D3DVERTEXELEMENT9* elements)
{
    FvfLayout l;
    l.position = -1;
    if (!elements)
        return l;
    // Cleared when an element has a type the fixed-function pointers cannot read. The loop still
    // records every field, but the layout ends up invalid.
    bool placed = true;
    for (int i = 0; i < MAXD3DDECLLENGTH && elements[i].Stream != 0xFF; i++) {
        const D3DVERTEXELEMENT9& e = elements[i];
        const int size = DeclTypeSize(e.Type);
        // An element on another stream or of an unknown type discards everything, leaving a
        // default layout.
        if (e.Stream != 0 || size == 0)
            return FvfLayout();
        // The stride is the furthest end of any element. FLOAT3 at 0 and D3DCOLOR at 12 give 16.
        l.stride = std::max(l.stride, e.Offset + size);
        const bool float3 = e.Type == D3DDECLTYPE_FLOAT3, float4 = e.Type == D3DDECLTYPE_FLOAT4;
        switch (e.Usage) {
        case D3DDECLUSAGE_POSITION:
        case D3DDECLUSAGE_POSITIONT:
            // Only usage index 0 is placed; other indices of a usage are ignored.
            if (e.UsageIndex != 0)
                break;
            // A second position, or a type other than FLOAT3 for POSITION or FLOAT4 for POSITIONT,
            // makes the layout invalid.
            if (l.position >= 0 || !(e.Usage == D3DDECLUSAGE_POSITION ? float3 : float4))
                placed = false;
            l.position = e.Offset;
            l.positionCount = e.Usage == D3DDECLUSAGE_POSITION ? 3 : 4;
            break;
        case D3DDECLUSAGE_NORMAL:
            if (e.UsageIndex != 0)
                break;
            if (!float3)
                placed = false;
            l.normal = e.Offset;
            break;
        case D3DDECLUSAGE_COLOR:
            if (e.UsageIndex > 1)
                break;
            // Colour index 0 is diffuse and index 1 is specular, each a packed colour or four
            // floats.
            if (e.Type != D3DDECLTYPE_D3DCOLOR && !float4)
                placed = false;
            (e.UsageIndex == 0 ? l.diffuse : l.specular) = e.Offset;
            (e.UsageIndex == 0 ? l.diffuseFloat4 : l.specularFloat4) = float4;
            break;
        case D3DDECLUSAGE_TEXCOORD:
            if (e.UsageIndex >= 8)
                break;
            // Types above FLOAT4 are not floats that glTexCoordPointer reads.
            if (e.Type > D3DDECLTYPE_FLOAT4)
                placed = false;
            l.texOffset[e.UsageIndex] = e.Offset;
            // FLOAT1 to FLOAT4 are types 0 to 3, so Type + 1 is the float count.
            l.texSize[e.UsageIndex] = e.Type + 1;
            // The count runs one past the highest set placed, so TEXCOORD 2 alone gives a count of
            // 3.
            l.texCount = std::max(l.texCount, e.UsageIndex + 1);
            break;
        default:
            // Blend weights and indices, tangents and the like: not read by fixed-function draws.
            break;
        }
    }
    l.valid = placed && l.position >= 0;
    return l;
}

HRESULT VertexDeclaration::GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count)
{
    if (!count)
        return D3DERR_INVALIDCALL;
    // With elements null, only the count is returned. count_ includes the end marker.
    if (elements)
        memcpy(elements, elements_, sizeof(D3DVERTEXELEMENT9) * count_);
    *count = count_;
    return D3D_OK;
}

HRESULT Device::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, VertexDeclaration** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (!elements)
        return D3DERR_INVALIDCALL;
    int n = 0;
    // Declarations are limited to stream 0, known types and usages up to SAMPLE, and each usage
    // and index pair may appear only once.
    for (; elements[n].Stream != 0xFF; n++) {
        // An array with no end marker within MAXD3DDECLLENGTH is rejected.
        if (n == MAXD3DDECLLENGTH)
            return D3DERR_INVALIDCALL;
        const D3DVERTEXELEMENT9& e = elements[n];
        if (e.Stream != 0 || DeclTypeSize(e.Type) == 0 || e.Usage > D3DDECLUSAGE_SAMPLE)
            return D3DERR_INVALIDCALL;
        for (int j = 0; j < n; j++)
            if (elements[j].Usage == e.Usage && elements[j].UsageIndex == e.UsageIndex)
                return D3DERR_INVALIDCALL;
    }
    auto* d = new VertexDeclaration;
    // The end marker is copied too, which is why n + 1 entries are taken.
    memcpy(d->elements_, elements, sizeof(D3DVERTEXELEMENT9) * static_cast<size_t>(n + 1));
    d->count_ = static_cast<UINT>(n + 1);
    // The layout is decoded once here, and CurrentLayout reads it for each draw.
    d->layout_ = DecodeDeclaration(d->elements_);
    *out = d;
    return D3D_OK;
}

HRESULT Device::SetVertexDeclaration(VertexDeclaration* declaration)
{
    declaration_.Reset(declaration);
    // Setting null keeps fvf_, so the next draw decodes whatever FVF was set last.
    if (declaration)
        fvf_ = 0;
    return D3D_OK;
}

HRESULT Device::GetVertexDeclaration(VertexDeclaration** declaration)
{
    if (!declaration)
        return D3DERR_INVALIDCALL;
    *declaration = declaration_.Get();
    // The caller receives its own reference.
    if (*declaration)
        (*declaration)->AddRef();
    return D3D_OK;
}

FvfLayout Device::CurrentLayout() const { return declaration_.Get() ? declaration_.Get()->Layout() : DecodeFvf(fvf_); }

// ---- Vertex and index buffers -------------------------------------------------------------

namespace {

// Primitives one draw may ask for, as the caps report; keeps vertex counts far from overflow.
constexpr UINT kMaxPrimitives = 0xFFFFF;

bool ValidPool(D3DPOOL pool, DWORD usage)
{
    // Managed buffers cannot be dynamic.
    if (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED && pool != D3DPOOL_SYSTEMMEM)
        return false;
    return !(pool == D3DPOOL_MANAGED && (usage & D3DUSAGE_DYNAMIC));
}

// The range a lock hands out: size 0 runs to the end.
bool LockRange(UINT total, UINT offset, UINT size, UINT* length)
{
    // With total 100 and offset 40, size 0 gives length 60. Size 70 fails, because 110 > 100, and
    // the 64-bit sum cannot wrap.
    if (offset > total)
        return false;
    *length = size == 0 ? total - offset : size;
    return static_cast<uint64_t>(offset) + *length <= total;
}

} // namespace

DeviceBuffer::~DeviceBuffer()
{
    // A buffer with no device is not in any buffers_ set and has no GL name.
    if (!device_)
        return;
    device_->MakeCurrent();
    if (glName_) {
        // Cleared so that a later buffer reusing this GL name is really bound, not skipped by the
        // cache.
        if (device_->boundArray_ == glName_)
            device_->boundArray_ = 0;
        if (device_->boundElements_ == glName_)
            device_->boundElements_ = 0;
        glDeleteBuffers(1, &glName_);
    }
    device_->buffers_.erase(this);
}

HRESULT DeviceBuffer::LockBytes(UINT total, UINT offset, UINT size, void** data, DWORD flags)
{
    UINT length = 0;
    if (!data)
        return D3DERR_INVALIDCALL;
    *data = nullptr;
    if (!LockRange(total, offset, size, &length))
        return D3DERR_INVALIDCALL;
    *data = bytes_.get() + offset;
    // Locks nest; Locked() is true until every lock has been unlocked.
    locks_++;
    if (!(flags & D3DLOCK_READONLY) && length > 0) {
        // Equal bounds mean nothing is dirty. Otherwise the range only grows: dirty 16 to 48 plus
        // a lock of 100 to 120 gives 16 to 120, which includes the untouched gap.
        if (dirtyEnd_ == dirtyBegin_) {
            dirtyBegin_ = offset;
            dirtyEnd_ = offset + length;
        } else {
            dirtyBegin_ = std::min(dirtyBegin_, offset);
            dirtyEnd_ = std::max(dirtyEnd_, offset + length);
        }
    }
    return D3D_OK;
}

HRESULT DeviceBuffer::UnlockBytes()
{
    // An unlock without a matching lock is rejected.
    if (locks_ == 0)
        return D3DERR_INVALIDCALL;
    locks_--;
    return D3D_OK;
}

unsigned Device::SyncBuffer(DeviceBuffer* b, unsigned target)
{
    // A buffer of another device gives name 0, which makes DrawArrays stream the data from memory
    // instead.
    if (b->device_ != this)
        return 0;
    if (!b->glName_) {
        glGenBuffers(1, &b->glName_);
        // A fresh name has no storage yet, so the first upload takes the whole buffer.
        b->allocated_ = false;
    }
    if (target == GL_ARRAY_BUFFER)
        BindArrayBuffer(b->glName_);
    else
        BindElementBuffer(b->glName_);
    if (!b->allocated_ || b->dirtyEnd_ > b->dirtyBegin_) {
        // The whole buffer is sent when it has no storage yet, or when the dirty range covers all
        // of it.
        const bool whole = !b->allocated_ || (b->dirtyBegin_ == 0 && b->dirtyEnd_ >= b->size_);
        if (whole) {
            // New storage for the whole buffer: draws still queued on the old one keep it.
            glBufferData(target, static_cast<GLsizeiptr>(b->size_), b->bytes_.get(),
                         b->dynamic_ ? GL_STREAM_DRAW : GL_STATIC_DRAW);
            b->allocated_ = true;
        } else {
            // Only the dirty range is sent into the existing storage.
            glBufferSubData(target, static_cast<GLintptr>(b->dirtyBegin_),
                            static_cast<GLsizeiptr>(b->dirtyEnd_ - b->dirtyBegin_), b->bytes_.get() + b->dirtyBegin_);
        }
        // The dirty range is empty again until the next writable lock.
        b->dirtyBegin_ = b->dirtyEnd_ = 0;
        b->uploads_++;
    }
    return b->glName_;
}

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    *desc = desc_;
    return D3D_OK;
}

HRESULT IndexBuffer::Lock(UINT offset, UINT size, void** data, DWORD flags)
{
    const HRESULT hr = LockBytes(desc_.Size, offset, size, data, flags);
    // A writable lock may change indices, so every cached bound is dropped.
    if (SUCCEEDED(hr) && !(flags & D3DLOCK_READONLY))
        runCount_ = nextRun_ = 0;
    return hr;
}

HRESULT IndexBuffer::Unlock()
{
    const HRESULT hr = UnlockBytes();
    // The bounds of the whole buffer, which most draws read.
    if (SUCCEEDED(hr) && !Locked() && runCount_ == 0) {
        UINT lowest, highest;
        Bounds(0, IndexCount(), &lowest, &highest);
    }
    return hr;
}

void IndexBuffer::Bounds(UINT start, UINT count, UINT* lowest, UINT* highest)
{
    // Cached runs match only on the exact same start and count.
    for (int r = 0; r < runCount_; r++) {
        if (runs_[r].start == start && runs_[r].count == count) {
            *lowest = runs_[r].lowest;
            *highest = runs_[r].highest;
            return;
        }
    }
    UINT lo = UINT32_MAX, hi = 0;
    // Scans the run for its lowest and highest index. A count of zero would give UINT32_MAX and 0.
    for (UINT i = start; i < start + count; i++) {
        const UINT v = IndexAt(i);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // The new run takes the next slot in turn, overwriting the oldest once all kRunBounds slots
    // are filled.
    runs_[nextRun_] = RunBounds{start, count, lo, hi};
    nextRun_ = (nextRun_ + 1) % kRunBounds;
    runCount_ = std::min(runCount_ + 1, kRunBounds);
    *lowest = lo;
    *highest = hi;
}

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    *desc = desc_;
    return D3D_OK;
}

UINT IndexBuffer::IndexAt(UINT i) const
{
    // i counts indices, not bytes, and memcpy reads them at any alignment.
    if (desc_.Format == D3DFMT_INDEX32) {
        uint32_t v;
        memcpy(&v, Bytes() + static_cast<size_t>(i) * 4, 4);
        return v;
    }
    uint16_t v;
    memcpy(&v, Bytes() + static_cast<size_t>(i) * 2, 2);
    return v;
}

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, VertexBuffer** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    // A zero length, or a pool and usage that ValidPool rejects, gives D3DERR_INVALIDCALL.
    if (length == 0 || !ValidPool(pool, usage))
        return D3DERR_INVALIDCALL;
    if (fvf != 0) {
        const FvfLayout l = DecodeFvf(fvf);
        // A buffer declared with a drawable FVF must hold at least one vertex.
        if (l.valid && length < static_cast<UINT>(l.stride))
            return D3DERR_INVALIDCALL;
    }
    // The processor copy starts zero-filled, and a failed allocation gives E_OUTOFMEMORY instead
    // of throwing.
    auto bytes = std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[length]());
    if (!bytes)
        return E_OUTOFMEMORY;
    auto* b = new VertexBuffer;
    b->bytes_ = std::move(bytes);
    b->size_ = length;
    b->dynamic_ = (usage & D3DUSAGE_DYNAMIC) != 0;
    b->device_ = this;
    // Registered so that ~DeviceBuffer can remove it.
    buffers_.insert(b);
    b->desc_.Usage = usage;
    b->desc_.Pool = pool;
    b->desc_.Size = length;
    b->desc_.FVF = fvf;
    *out = b;
    return D3D_OK;
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IndexBuffer** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32)
        return D3DERR_INVALIDCALL;
    const UINT indexSize = format == D3DFMT_INDEX32 ? 4 : 2;
    // The buffer must hold at least one index.
    if (length < indexSize || !ValidPool(pool, usage))
        return D3DERR_INVALIDCALL;
    auto bytes = std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[length]());
    if (!bytes)
        return E_OUTOFMEMORY;
    auto* b = new IndexBuffer;
    b->bytes_ = std::move(bytes);
    b->size_ = length;
    b->dynamic_ = (usage & D3DUSAGE_DYNAMIC) != 0;
    b->device_ = this;
    buffers_.insert(b);
    b->desc_.Format = format;
    b->desc_.Usage = usage;
    b->desc_.Pool = pool;
    b->desc_.Size = length;
    *out = b;
    return D3D_OK;
}

HRESULT Device::SetStreamSource(UINT stream, VertexBuffer* buffer, UINT offset, UINT stride)
{
    if (stream != 0)
        return D3DERR_INVALIDCALL;
    // An offset equal to Size is accepted, but it leaves no vertices, which the draws then reject.
    if (buffer && offset > buffer->Size())
        return D3DERR_INVALIDCALL;
    stream_.Reset(buffer);
    // Unbinding zeroes the offset and stride too.
    streamOffset_ = buffer ? offset : 0;
    streamStride_ = buffer ? stride : 0;
    return D3D_OK;
}

HRESULT Device::GetStreamSource(UINT stream, VertexBuffer** buffer, UINT* offset, UINT* stride)
{
    if (stream != 0 || !buffer || !offset || !stride)
        return D3DERR_INVALIDCALL;
    *buffer = stream_.Get();
    if (*buffer)
        (*buffer)->AddRef();
    *offset = streamOffset_;
    *stride = streamStride_;
    return D3D_OK;
}

HRESULT Device::SetIndices(IndexBuffer* indices)
{
    indices_.Reset(indices);
    return D3D_OK;
}

HRESULT Device::GetIndices(IndexBuffer** indices)
{
    if (!indices)
        return D3DERR_INVALIDCALL;
    *indices = indices_.Get();
    if (*indices)
        (*indices)->AddRef();
    return D3D_OK;
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primCount)
{
    VertexBuffer* vb = stream_.Get();
    const UINT count = VertexCountOf(type, primCount);
    // A stride of 0 would divide by zero below, and locked buffers cannot be drawn.
    if (!vb || vb->Locked() || count == 0 || streamStride_ == 0)
        return D3DERR_INVALIDCALL;
    // Whole vertices only, from the stream offset on.
    const uint64_t available = (vb->Size() - streamOffset_) / streamStride_;
    if (primCount > kMaxPrimitives || static_cast<uint64_t>(startVertex) + count > available)
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    // The first drawn vertex becomes vertex 0 of the draw, used both as the memory address and as
    // the buffer offset.
    const size_t first = streamOffset_ + static_cast<size_t>(startVertex) * streamStride_;
    DrawVertices v;
    v.memory = vb->Bytes() + first;
    v.buffer = SyncBuffer(vb, GL_ARRAY_BUFFER);
    v.offset = first;
    return DrawArrays(type, primCount, v, streamStride_, count, DrawIndices());
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t baseVertexIndex, UINT minIndex, UINT numVertices,
                                     UINT startIndex, UINT primCount)
{
    VertexBuffer* vb = stream_.Get();
    IndexBuffer* ib = indices_.Get();
    const UINT count = VertexCountOf(type, primCount);
    if (!vb || !ib || vb->Locked() || ib->Locked() || count == 0 || numVertices == 0 || streamStride_ == 0)
        return D3DERR_INVALIDCALL;
    // The run of indices must lie inside the index buffer.
    if (primCount > kMaxPrimitives || static_cast<uint64_t>(startIndex) + count > ib->IndexCount())
        return D3DERR_INVALIDCALL;
    const int64_t available = (vb->Size() - streamOffset_) / streamStride_;
    // Every index within the range the caller named and, moved by the base, within the buffer:
    // the lowest and the highest index of the run tell.
    UINT lowest = 0, highest = 0;
    ib->Bounds(startIndex, count, &lowest, &highest);
    // With minIndex 0 and numVertices 4, a highest index of 4 is rejected.
    if (lowest < minIndex || highest >= static_cast<uint64_t>(minIndex) + numVertices)
        return D3DERR_INVALIDCALL;
    // With base -2, index 1 would name vertex -1, so the draw is rejected.
    if (static_cast<int64_t>(lowest) + baseVertexIndex < 0 ||
        static_cast<int64_t>(highest) + baseVertexIndex >= available)
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    // Byte offset of the vertex that index 0 names once the base is added; it is negative when the
    // base reaches before the stream offset.
    const int64_t vertex0 = static_cast<int64_t>(streamOffset_) + static_cast<int64_t>(baseVertexIndex) * streamStride_;
    const bool pretransformed = CurrentLayout().positionCount == 4;
    if (pretransformed || vertex0 < 0) {
        // Indices relative to the stream's first vertex, in memory: the positions are converted
        // on the processor, or vertex 0 would lie before the buffer's start.
        std::vector<uint32_t> vertices(count);
        for (UINT i = 0; i < count; i++)
            vertices[i] = static_cast<uint32_t>(static_cast<int64_t>(ib->IndexAt(startIndex + i)) + baseVertexIndex);
        const uint32_t last = static_cast<uint32_t>(static_cast<int64_t>(highest) + baseVertexIndex);
        DrawVertices v;
        v.memory = vb->Bytes() + streamOffset_;
        v.first = static_cast<UINT>(static_cast<int64_t>(lowest) + baseVertexIndex);
        DrawIndices ix;
        ix.memory = vertices.data();
        ix.format = D3DFMT_INDEX32;
        ix.count = count;
        // The vertex count is one past the highest rebased vertex.
        return DrawArrays(type, primCount, v, streamStride_, last + 1, ix);
    }
    DrawVertices v;
    v.memory = vb->Bytes() + vertex0;
    v.buffer = SyncBuffer(vb, GL_ARRAY_BUFFER);
    v.offset = static_cast<size_t>(vertex0);
    // first is used only if the vertices fall back to streaming from memory, so that only vertices
    // from the lowest index on are copied.
    v.first = static_cast<UINT>(static_cast<int64_t>(lowest));
    DrawIndices ix;
    ix.memory = ib->Bytes() + static_cast<size_t>(startIndex) * ib->IndexSize();
    // Indices are drawn from the index buffer at startIndex's byte offset.
    ix.buffer = SyncBuffer(ib, GL_ELEMENT_ARRAY_BUFFER);
    ix.offset = static_cast<size_t>(startIndex) * ib->IndexSize();
    ix.format = ib->desc_.Format;
    ix.count = count;
    // Vertex 0 is vertex0, so highest + 1 vertices may be read.
    return DrawArrays(type, primCount, v, streamStride_, highest + 1, ix);
}

} // namespace d3d9
