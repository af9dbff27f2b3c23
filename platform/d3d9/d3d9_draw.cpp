// Flexible vertex formats and the draw calls, over OpenGL client arrays.
#include <SDL2/SDL.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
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
    const FvfLayout l = DecodeFvf(fvf_);
    if (!l.valid || stride < static_cast<UINT>(l.stride)) return D3DERR_INVALIDCALL;
    MakeCurrent();
    const auto* base = static_cast<const uint8_t*>(vertices);
    const bool pretransformed = l.positionCount == 4;
    PrepareLighting(l, pretransformed);

    std::vector<float> clip;
    if (pretransformed) {
        // Screen pixels to clip coordinates of the current viewport. Direct3D 9 puts pixel
        // centres at integer coordinates, OpenGL at half-integers: shift by half a pixel. The
        // clip w is 1/rhw, so texturing stays perspective-correct.
        const float vx = static_cast<float>(viewport_.X), vy = static_cast<float>(viewport_.Y);
        const float vw = static_cast<float>(viewport_.Width), vh = static_cast<float>(viewport_.Height);
        const float zRange = viewport_.MaxZ - viewport_.MinZ;
        clip.resize(static_cast<size_t>(vertexCount) * 4);
        for (UINT i = 0; i < vertexCount; i++) {
            float p[4];
            memcpy(p, base + static_cast<size_t>(i) * stride, sizeof p);
            const float w = p[3] != 0.0f ? 1.0f / p[3] : 1.0f;
            const float nx = ((p[0] + 0.5f - vx) / vw) * 2.0f - 1.0f;
            const float ny = 1.0f - ((p[1] + 0.5f - vy) / vh) * 2.0f;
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
        glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(stride), base + l.diffuse);
    } else {
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    }
    if (l.specular >= 0) {
        glEnableClientState(GL_SECONDARY_COLOR_ARRAY);
        SecondaryColorPointer()(GL_BGRA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(stride), base + l.specular);
    }
    // Each stage reads the coordinate set its stage state names.
    bool unitHasCoords[kTextureStageCount] = {};
    for (DWORD u = 0; u < kTextureStageCount; u++) {
        const DWORD set = TexCoordSetOfStage(u);
        if (set >= static_cast<DWORD>(l.texCount)) continue;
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

}  // namespace d3d9
