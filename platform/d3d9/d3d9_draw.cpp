// Flexible vertex formats and the draw calls, over OpenGL client arrays.
#include <SDL2/SDL.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "d3d9/d3d9.h"

namespace d3d9 {

FvfLayout DecodeFvf(DWORD fvf) {
    FvfLayout l;
    int offset = 0;
    switch (fvf & D3DFVF_POSITION_MASK) {
        case D3DFVF_XYZ: l.positionCount = 3; break;
        case D3DFVF_XYZRHW: l.positionCount = 4; break;
        case D3DFVF_XYZB1: l.positionCount = 3; l.blendWeights = 1; break;
        case D3DFVF_XYZB2: l.positionCount = 3; l.blendWeights = 2; break;
        case D3DFVF_XYZB3: l.positionCount = 3; l.blendWeights = 3; break;
        case D3DFVF_XYZB4: l.positionCount = 3; l.blendWeights = 4; break;
        case D3DFVF_XYZB5: l.positionCount = 3; l.blendWeights = 5; break;
        default: return l;  // no position: not drawable
    }
    l.position = 0;
    offset = (l.positionCount + l.blendWeights) * 4;
    if (fvf & D3DFVF_NORMAL) {
        l.normal = offset;
        offset += 12;
    }
    if (fvf & D3DFVF_PSIZE) {
        l.pointSize = offset;
        offset += 4;
    }
    if (fvf & D3DFVF_DIFFUSE) {
        l.diffuse = offset;
        offset += 4;
    }
    if (fvf & D3DFVF_SPECULAR) {
        l.specular = offset;
        offset += 4;
    }
    l.texCount = static_cast<int>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    if (l.texCount > 8) return l;
    for (int i = 0; i < l.texCount; i++) {
        static const int kSizes[4] = {2, 3, 4, 1};
        l.texSize[i] = kSizes[(fvf >> (16 + 2 * i)) & 3];
        l.texOffset[i] = offset;
        offset += l.texSize[i] * 4;
    }
    l.stride = offset;
    l.valid = true;
    return l;
}

UINT VertexCountOf(D3DPRIMITIVETYPE type, UINT n) {
    switch (type) {
        case D3DPT_POINTLIST: return n;
        case D3DPT_LINELIST: return n * 2;
        case D3DPT_LINESTRIP: return n ? n + 1 : 0;
        case D3DPT_TRIANGLELIST: return n * 3;
        case D3DPT_TRIANGLESTRIP:
        case D3DPT_TRIANGLEFAN: return n ? n + 2 : 0;
    }
    return 0;
}

namespace {

GLenum GlMode(D3DPRIMITIVETYPE type) {
    switch (type) {
        case D3DPT_POINTLIST: return GL_POINTS;
        case D3DPT_LINELIST: return GL_LINES;
        case D3DPT_LINESTRIP: return GL_LINE_STRIP;
        case D3DPT_TRIANGLELIST: return GL_TRIANGLES;
        case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
        case D3DPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    }
    return GL_POINTS;
}

PFNGLSECONDARYCOLORPOINTERPROC SecondaryColorPointer() {
    static auto fn =
        reinterpret_cast<PFNGLSECONDARYCOLORPOINTERPROC>(SDL_GL_GetProcAddress("glSecondaryColorPointer"));
    return fn;
}

}  // namespace

HRESULT Device::SetFVF(DWORD fvf) {
    fvf_ = fvf;
    declaration_.Reset(nullptr);
    return D3D_OK;
}

HRESULT Device::GetFVF(DWORD* fvf) {
    if (!fvf) return D3DERR_INVALIDCALL;
    *fvf = fvf_;
    return D3D_OK;
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primCount, const void* vertices, UINT stride) {
    const UINT count = VertexCountOf(type, primCount);
    if (!vertices || count == 0) return D3DERR_INVALIDCALL;
    return DrawArrays(type, primCount, vertices, stride, count, nullptr, D3DFMT_UNKNOWN, 0);
}

HRESULT Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount, UINT primCount,
                                       const void* indices, D3DFORMAT indexFormat, const void* vertices,
                                       UINT stride) {
    const UINT count = VertexCountOf(type, primCount);
    if (!vertices || !indices || count == 0 || vertexCount == 0) return D3DERR_INVALIDCALL;
    if (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32) return D3DERR_INVALIDCALL;
    // Every index must name a vertex of the block handed in.
    for (UINT i = 0; i < count; i++) {
        UINT index = indexFormat == D3DFMT_INDEX16 ? static_cast<const uint16_t*>(indices)[i]
                                                   : static_cast<const uint32_t*>(indices)[i];
        if (index < minIndex || index >= minIndex + vertexCount) return D3DERR_INVALIDCALL;
    }
    return DrawArrays(type, primCount, vertices, stride, minIndex + vertexCount, indices, indexFormat, count);
}

HRESULT Device::DrawArrays(D3DPRIMITIVETYPE type, UINT primCount, const void* vertices, UINT stride,
                           UINT vertexCount, const void* indices, D3DFORMAT indexFormat, UINT indexCount) {
    const FvfLayout l = CurrentLayout();
    if (!l.valid || stride < static_cast<UINT>(l.stride)) return D3DERR_INVALIDCALL;
    MakeCurrent();
    const auto* base = static_cast<const uint8_t*>(vertices);
    const bool pretransformed = l.positionCount == 4;
    PrepareLighting(l, pretransformed);

    std::vector<float> clip;
    if (pretransformed) {
        // Screen pixels to clip coordinates of the current viewport. Direct3D 9 puts pixel
        // centres at integer coordinates, OpenGL at half-integers: shift by half a pixel. The
        // clip w is 1/rhw, so texturing stays perspective-correct. A further sliver of a pixel
        // up and left makes a centre on an edge follow Direct3D's top-left rule, which the
        // flip to OpenGL's bottom-up rows would otherwise turn into a bottom-left one.
        constexpr float kTopLeft = 1.0f / 64.0f;
        const float vx = static_cast<float>(viewport_.X), vy = static_cast<float>(viewport_.Y);
        const float vw = static_cast<float>(viewport_.Width), vh = static_cast<float>(viewport_.Height);
        const float zRange = viewport_.MaxZ - viewport_.MinZ;
        clip.resize(static_cast<size_t>(vertexCount) * 4);
        for (UINT i = 0; i < vertexCount; i++) {
            float p[4];
            memcpy(p, base + static_cast<size_t>(i) * stride + l.position, sizeof p);
            const float w = p[3] != 0.0f ? 1.0f / p[3] : 1.0f;
            const float nx = ((p[0] + 0.5f - kTopLeft - vx) / vw) * 2.0f - 1.0f;
            const float ny = 1.0f - ((p[1] + 0.5f - kTopLeft - vy) / vh) * 2.0f;
            const float z01 = zRange != 0.0f ? (p[2] - viewport_.MinZ) / zRange : p[2];
            const float nz = z01 * 2.0f - 1.0f;
            clip[i * 4 + 0] = nx * w;
            clip[i * 4 + 1] = ny * w;
            clip[i * 4 + 2] = nz * w;
            clip[i * 4 + 3] = w;
        }
        glPushAttrib(GL_ENABLE_BIT | GL_TRANSFORM_BIT);
        glDisable(GL_LIGHTING);
        glDisable(GL_FOG);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(4, GL_FLOAT, 0, clip.data());
    } else {
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, static_cast<GLsizei>(stride), base + l.position);
    }
    if (l.normal >= 0) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, static_cast<GLsizei>(stride), base + l.normal);
    } else {
        glNormal3f(0.0f, 0.0f, 0.0f);
    }
    if (l.diffuse >= 0) {
        glEnableClientState(GL_COLOR_ARRAY);
        if (l.diffuseFloat4)
            glColorPointer(4, GL_FLOAT, static_cast<GLsizei>(stride), base + l.diffuse);
        else
            glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(stride), base + l.diffuse);
    } else {
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    }
    if (l.specular >= 0) {
        glEnableClientState(GL_SECONDARY_COLOR_ARRAY);
        if (l.specularFloat4)
            SecondaryColorPointer()(3, GL_FLOAT, static_cast<GLsizei>(stride), base + l.specular);
        else
            SecondaryColorPointer()(GL_BGRA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(stride), base + l.specular);
    }
    // Each stage reads the coordinate set its stage state names.
    bool unitHasCoords[kTextureStageCount] = {};
    for (DWORD u = 0; u < kTextureStageCount; u++) {
        const DWORD set = TexCoordSetOfStage(u);
        if (set >= static_cast<DWORD>(l.texCount) || l.texSize[set] == 0) continue;
        glClientActiveTexture(GL_TEXTURE0 + u);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(l.texSize[set], GL_FLOAT, static_cast<GLsizei>(stride), base + l.texOffset[set]);
        unitHasCoords[u] = true;
    }
    if (!programActive_) ApplyTextureStages();

    if (indices) {
        glDrawElements(GlMode(type), static_cast<GLsizei>(indexCount),
                       indexFormat == D3DFMT_INDEX16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT, indices);
    } else {
        glDrawArrays(GlMode(type), 0, static_cast<GLsizei>(vertexCount));
    }

    for (DWORD u = 0; u < kTextureStageCount; u++) {
        if (!unitHasCoords[u]) continue;
        glClientActiveTexture(GL_TEXTURE0 + u);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    glClientActiveTexture(GL_TEXTURE0);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_SECONDARY_COLOR_ARRAY);
    if (pretransformed) {
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        glPopAttrib();
    }
    primitivesDrawn_ += primCount;
    return glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_INVALIDCALL;
}

// ---- Vertex declarations ------------------------------------------------------------------

int DeclTypeSize(uint8_t type) {
    switch (type) {
        case D3DDECLTYPE_FLOAT1: return 4;
        case D3DDECLTYPE_FLOAT2: return 8;
        case D3DDECLTYPE_FLOAT3: return 12;
        case D3DDECLTYPE_FLOAT4: return 16;
        case D3DDECLTYPE_D3DCOLOR:
        case D3DDECLTYPE_UBYTE4:
        case D3DDECLTYPE_SHORT2:
        case D3DDECLTYPE_UBYTE4N:
        case D3DDECLTYPE_SHORT2N:
        case D3DDECLTYPE_USHORT2N:
        case D3DDECLTYPE_UDEC3:
        case D3DDECLTYPE_DEC3N:
        case D3DDECLTYPE_FLOAT16_2: return 4;
        case D3DDECLTYPE_SHORT4:
        case D3DDECLTYPE_SHORT4N:
        case D3DDECLTYPE_USHORT4N:
        case D3DDECLTYPE_FLOAT16_4: return 8;
    }
    return 0;
}

FvfLayout DecodeDeclaration(const D3DVERTEXELEMENT9* elements) {
    FvfLayout l;
    l.position = -1;
    if (!elements) return l;
    bool placed = true;
    for (int i = 0; i < MAXD3DDECLLENGTH && elements[i].Stream != 0xFF; i++) {
        const D3DVERTEXELEMENT9& e = elements[i];
        const int size = DeclTypeSize(e.Type);
        if (e.Stream != 0 || size == 0) return FvfLayout();
        l.stride = std::max(l.stride, e.Offset + size);
        const bool float3 = e.Type == D3DDECLTYPE_FLOAT3, float4 = e.Type == D3DDECLTYPE_FLOAT4;
        switch (e.Usage) {
            case D3DDECLUSAGE_POSITION:
            case D3DDECLUSAGE_POSITIONT:
                if (e.UsageIndex != 0) break;
                if (l.position >= 0 || !(e.Usage == D3DDECLUSAGE_POSITION ? float3 : float4)) placed = false;
                l.position = e.Offset;
                l.positionCount = e.Usage == D3DDECLUSAGE_POSITION ? 3 : 4;
                break;
            case D3DDECLUSAGE_NORMAL:
                if (e.UsageIndex != 0) break;
                if (!float3) placed = false;
                l.normal = e.Offset;
                break;
            case D3DDECLUSAGE_COLOR:
                if (e.UsageIndex > 1) break;
                if (e.Type != D3DDECLTYPE_D3DCOLOR && !float4) placed = false;
                (e.UsageIndex == 0 ? l.diffuse : l.specular) = e.Offset;
                (e.UsageIndex == 0 ? l.diffuseFloat4 : l.specularFloat4) = float4;
                break;
            case D3DDECLUSAGE_TEXCOORD:
                if (e.UsageIndex >= 8) break;
                if (e.Type > D3DDECLTYPE_FLOAT4) placed = false;
                l.texOffset[e.UsageIndex] = e.Offset;
                l.texSize[e.UsageIndex] = e.Type + 1;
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

HRESULT VertexDeclaration::GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) {
    if (!count) return D3DERR_INVALIDCALL;
    if (elements) memcpy(elements, elements_, sizeof(D3DVERTEXELEMENT9) * count_);
    *count = count_;
    return D3D_OK;
}

HRESULT Device::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, VertexDeclaration** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (!elements) return D3DERR_INVALIDCALL;
    int n = 0;
    for (; elements[n].Stream != 0xFF; n++) {
        if (n == MAXD3DDECLLENGTH) return D3DERR_INVALIDCALL;
        const D3DVERTEXELEMENT9& e = elements[n];
        if (e.Stream != 0 || DeclTypeSize(e.Type) == 0 || e.Usage > D3DDECLUSAGE_SAMPLE) return D3DERR_INVALIDCALL;
        for (int j = 0; j < n; j++)
            if (elements[j].Usage == e.Usage && elements[j].UsageIndex == e.UsageIndex) return D3DERR_INVALIDCALL;
    }
    auto* d = new VertexDeclaration;
    memcpy(d->elements_, elements, sizeof(D3DVERTEXELEMENT9) * static_cast<size_t>(n + 1));
    d->count_ = static_cast<UINT>(n + 1);
    d->layout_ = DecodeDeclaration(d->elements_);
    *out = d;
    return D3D_OK;
}

HRESULT Device::SetVertexDeclaration(VertexDeclaration* declaration) {
    declaration_.Reset(declaration);
    if (declaration) fvf_ = 0;
    return D3D_OK;
}

HRESULT Device::GetVertexDeclaration(VertexDeclaration** declaration) {
    if (!declaration) return D3DERR_INVALIDCALL;
    *declaration = declaration_.Get();
    if (*declaration) (*declaration)->AddRef();
    return D3D_OK;
}

FvfLayout Device::CurrentLayout() const {
    return declaration_.Get() ? declaration_.Get()->Layout() : DecodeFvf(fvf_);
}

// ---- Vertex and index buffers -------------------------------------------------------------

namespace {

// Primitives one draw may ask for, as the caps report; keeps vertex counts far from overflow.
constexpr UINT kMaxPrimitives = 0xFFFFF;

bool ValidPool(D3DPOOL pool, DWORD usage) {
    if (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED && pool != D3DPOOL_SYSTEMMEM) return false;
    return !(pool == D3DPOOL_MANAGED && (usage & D3DUSAGE_DYNAMIC));
}

// The range a lock hands out: size 0 runs to the end.
bool LockRange(UINT total, UINT offset, UINT size, UINT* length) {
    if (offset > total) return false;
    *length = size == 0 ? total - offset : size;
    return static_cast<uint64_t>(offset) + *length <= total;
}

}  // namespace

HRESULT VertexBuffer::Lock(UINT offset, UINT size, void** data, DWORD) {
    UINT length = 0;
    if (!data) return D3DERR_INVALIDCALL;
    *data = nullptr;
    if (!LockRange(desc_.Size, offset, size, &length)) return D3DERR_INVALIDCALL;
    *data = bytes_.get() + offset;
    locks_++;
    return D3D_OK;
}

HRESULT VertexBuffer::Unlock() {
    if (locks_ == 0) return D3DERR_INVALIDCALL;
    locks_--;
    return D3D_OK;
}

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = desc_;
    return D3D_OK;
}

HRESULT IndexBuffer::Lock(UINT offset, UINT size, void** data, DWORD) {
    UINT length = 0;
    if (!data) return D3DERR_INVALIDCALL;
    *data = nullptr;
    if (!LockRange(desc_.Size, offset, size, &length)) return D3DERR_INVALIDCALL;
    *data = bytes_.get() + offset;
    locks_++;
    return D3D_OK;
}

HRESULT IndexBuffer::Unlock() {
    if (locks_ == 0) return D3DERR_INVALIDCALL;
    locks_--;
    return D3D_OK;
}

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = desc_;
    return D3D_OK;
}

UINT IndexBuffer::IndexAt(UINT i) const {
    if (desc_.Format == D3DFMT_INDEX32) {
        uint32_t v;
        memcpy(&v, bytes_.get() + static_cast<size_t>(i) * 4, 4);
        return v;
    }
    uint16_t v;
    memcpy(&v, bytes_.get() + static_cast<size_t>(i) * 2, 2);
    return v;
}

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, VertexBuffer** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (length == 0 || !ValidPool(pool, usage)) return D3DERR_INVALIDCALL;
    if (fvf != 0) {
        const FvfLayout l = DecodeFvf(fvf);
        if (l.valid && length < static_cast<UINT>(l.stride)) return D3DERR_INVALIDCALL;
    }
    auto bytes = std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[length]());
    if (!bytes) return E_OUTOFMEMORY;
    auto* b = new VertexBuffer;
    b->bytes_ = std::move(bytes);
    b->desc_.Usage = usage;
    b->desc_.Pool = pool;
    b->desc_.Size = length;
    b->desc_.FVF = fvf;
    *out = b;
    return D3D_OK;
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IndexBuffer** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) return D3DERR_INVALIDCALL;
    const UINT indexSize = format == D3DFMT_INDEX32 ? 4 : 2;
    if (length < indexSize || !ValidPool(pool, usage)) return D3DERR_INVALIDCALL;
    auto bytes = std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[length]());
    if (!bytes) return E_OUTOFMEMORY;
    auto* b = new IndexBuffer;
    b->bytes_ = std::move(bytes);
    b->desc_.Format = format;
    b->desc_.Usage = usage;
    b->desc_.Pool = pool;
    b->desc_.Size = length;
    *out = b;
    return D3D_OK;
}

HRESULT Device::SetStreamSource(UINT stream, VertexBuffer* buffer, UINT offset, UINT stride) {
    if (stream != 0) return D3DERR_INVALIDCALL;
    if (buffer && offset > buffer->Size()) return D3DERR_INVALIDCALL;
    stream_.Reset(buffer);
    streamOffset_ = buffer ? offset : 0;
    streamStride_ = buffer ? stride : 0;
    return D3D_OK;
}

HRESULT Device::GetStreamSource(UINT stream, VertexBuffer** buffer, UINT* offset, UINT* stride) {
    if (stream != 0 || !buffer || !offset || !stride) return D3DERR_INVALIDCALL;
    *buffer = stream_.Get();
    if (*buffer) (*buffer)->AddRef();
    *offset = streamOffset_;
    *stride = streamStride_;
    return D3D_OK;
}

HRESULT Device::SetIndices(IndexBuffer* indices) {
    indices_.Reset(indices);
    return D3D_OK;
}

HRESULT Device::GetIndices(IndexBuffer** indices) {
    if (!indices) return D3DERR_INVALIDCALL;
    *indices = indices_.Get();
    if (*indices) (*indices)->AddRef();
    return D3D_OK;
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primCount) {
    VertexBuffer* vb = stream_.Get();
    const UINT count = VertexCountOf(type, primCount);
    if (!vb || vb->Locked() || count == 0 || streamStride_ == 0) return D3DERR_INVALIDCALL;
    // Whole vertices only, from the stream offset on.
    const uint64_t available = (vb->Size() - streamOffset_) / streamStride_;
    if (primCount > kMaxPrimitives || static_cast<uint64_t>(startVertex) + count > available)
        return D3DERR_INVALIDCALL;
    const uint8_t* first = vb->Bytes() + streamOffset_ + static_cast<size_t>(startVertex) * streamStride_;
    return DrawArrays(type, primCount, first, streamStride_, count, nullptr, D3DFMT_UNKNOWN, 0);
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t baseVertexIndex, UINT minIndex,
                                     UINT numVertices, UINT startIndex, UINT primCount) {
    VertexBuffer* vb = stream_.Get();
    IndexBuffer* ib = indices_.Get();
    const UINT count = VertexCountOf(type, primCount);
    if (!vb || !ib || vb->Locked() || ib->Locked() || count == 0 || numVertices == 0 || streamStride_ == 0)
        return D3DERR_INVALIDCALL;
    if (primCount > kMaxPrimitives || static_cast<uint64_t>(startIndex) + count > ib->IndexCount())
        return D3DERR_INVALIDCALL;
    const int64_t available = (vb->Size() - streamOffset_) / streamStride_;
    // Indices relative to the stream's first vertex, each checked against the range the caller
    // named and against the buffer.
    std::vector<uint32_t> vertices(count);
    uint32_t highest = 0;
    for (UINT i = 0; i < count; i++) {
        const uint64_t value = ib->IndexAt(startIndex + i);
        if (value < minIndex || value >= static_cast<uint64_t>(minIndex) + numVertices) return D3DERR_INVALIDCALL;
        const int64_t vertex = static_cast<int64_t>(value) + baseVertexIndex;
        if (vertex < 0 || vertex >= available) return D3DERR_INVALIDCALL;
        vertices[i] = static_cast<uint32_t>(vertex);
        highest = std::max(highest, vertices[i]);
    }
    return DrawArrays(type, primCount, vb->Bytes() + streamOffset_, streamStride_, highest + 1, vertices.data(),
                      D3DFMT_INDEX32, count);
}

}  // namespace d3d9
