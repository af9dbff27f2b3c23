/*
 * Carries every draw from vertex and index objects to the device through Bind, which rebinds
 * stream 0, the indices and the vertex format or effect declaration only when they differ from the
 * cached objects or the device generation has changed. With an effect current, Bind applies its
 * parameters and begins it. EndDraw then counts the primitives and ends it, and a failed draw ends
 * it before reporting. ProcessVertices transforms vertices on the CPU, the line helpers draw from
 * memory and drop the stream cache, and SetViewProjection keeps the device transforms and the
 * engine's global matrices in step.
 */
#include "iveklowlevel.h"

#include <cstring>

#include "ivek.h"
#include "ivekeffect.h"
#include "vekindex.h"
#include "vekreport.h"
#include "vekvertx.h"

using namespace d3d9;

const vekVertexArray* g_vekStreamCache = nullptr;
const vekIndexBuffer* g_vekIndexCache = nullptr;

namespace {

const char* const kSource = "iveklowlevel";

// What else the caches hold: the device they were bound on and whether the stream went
// through an effect's declaration.
uint64_t g_cacheGeneration = 0;
// A switch between effect and no effect must rebind even the same vertex object, because one path
// sets a declaration and the other an FVF.
bool g_streamThroughEffect = false;

// Lines prefer the engine's device and fall back to g_vekDevice; every other draw uses g_vekDevice
// alone.
Device* LineDevice() { return g_vekEngine && g_vekEngine->m_device ? g_vekEngine->m_device : g_vekDevice; }

vekEffect* CurrentEffect() { return g_vekEngine ? g_vekEngine->m_effects.m_current : nullptr; }

// Always false, so failure paths can return Report(...) directly.
bool Report(HRESULT hr, int line)
{
    vekReportError(hr, VEK_LEVEL_HRESULT | VEK_LEVEL_BOX, kSource, line);
    return false;
}

void CountPrimitives(int32_t n)
{
    if (g_vekEngine)
        g_vekEngine->m_renderer.m_stats.primitives += n;
}

// Each channel is scaled by 255, truncated and masked to a byte, then packed as ARGB: r 1, g 0.5,
// b 0, a 1 give 0xFFFF7F00. An input of 1.5 gives 382, which masks to 126.
D3DCOLOR LineColour(float r, float g, float b, float a)
{
    auto channel = [](float v) { return static_cast<D3DCOLOR>(static_cast<int32_t>(v * 255.0f)) & 0xFF; };
    return channel(a) << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
}

// Where the vertices of a draw come from.
struct VertexSource
{
    VertexBuffer* buffer = nullptr;  // a device buffer bound as stream 0, or
    const uint8_t* memory = nullptr; // vertices in memory
    DWORD code = 0;
    UINT stride = 0;
    int32_t count = 0;
};

// Precedence: device buffer, then device memory block, both described by the device code, stride
// and count; otherwise the system copy with its own format converted by ToFVF. The argument must
// not be null, and the callers check this.
VertexSource SourceOf(const vekVertexArray* a)
{
    VertexSource s;
    if (a->m_deviceBuffer) {
        s.buffer = a->m_deviceBuffer;
    } else if (a->m_deviceBlock) {
        s.memory = a->m_deviceBlock;
    } else {
        // The system copy, in its own format.
        s.memory = a->m_data;
        s.code = a->ToFVF(a->m_format);
        s.stride = static_cast<UINT>(a->m_stride);
        s.count = a->m_count;
        return s;
    }
    s.code = a->m_deviceCode;
    s.stride = static_cast<UINT>(a->m_deviceStride);
    s.count = a->m_deviceCount;
    return s;
}

// Stream and indices for a draw (the caches spare repeated bindings); with an effect its
// parameters are applied and it is begun.
bool Bind(vekVertexArray* vertices, const VertexSource& source, vekIndexBuffer* indices, bool deviceIndices)
{
    // A changed device generation clears both caches first, so a pointer cached on an earlier
    // device never skips a binding.
    if (g_cacheGeneration != g_vekDevice->Generation())
        ForgetDrawCaches();
    // Memory indices are passed to the UP draw call instead, so they leave the device indices and
    // their cache untouched.
    if (indices && deviceIndices && indices != g_vekIndexCache) {
        const HRESULT hr = g_vekDevice->SetIndices(indices->m_buffer);
        if (FAILED(hr))
            return Report(hr, __LINE__);
        g_vekIndexCache = indices;
    }
    vekEffect* effect = CurrentEffect();
    const bool sameStream = vertices == g_vekStreamCache && g_streamThroughEffect == (effect != nullptr);
    if (effect) {
        if (!sameStream) {
            // Only an ivekEffect with a built declaration sets one here.
            if (auto* device = dynamic_cast<ivekEffect*>(effect); device && device->m_declaration)
                g_vekDevice->SetVertexDeclaration(device->m_declaration);
            if (source.buffer) {
                const HRESULT hr = g_vekDevice->SetStreamSource(0, source.buffer, 0, source.stride);
                if (FAILED(hr))
                    return Report(hr, __LINE__);
            }
            g_vekStreamCache = vertices;
            g_streamThroughEffect = true;
        }
        // Parameters and Begin run on every draw, even with the stream cached. A false return
        // stops before Begin, so no End is owed.
        if (!effect->ApplyParameters())
            return false;
        effect->Begin();
        return true;
    }
    if (!sameStream) {
        // No vertex shader: the flexible vertex format replaces any declaration.
        HRESULT hr = g_vekDevice->SetFVF(source.code);
        if (FAILED(hr))
            return Report(hr, __LINE__);
        if (source.buffer) {
            hr = g_vekDevice->SetStreamSource(0, source.buffer, 0, source.stride);
            if (FAILED(hr))
                return Report(hr, __LINE__);
        }
        g_vekStreamCache = vertices;
        g_streamThroughEffect = false;
    }
    return true;
}

// Runs only after a successful draw; its End pairs with the Begin in Bind.
void EndDraw(int32_t primitives)
{
    CountPrimitives(primitives);
    if (vekEffect* effect = CurrentEffect())
        effect->End();
}

} // namespace

// Stores the current generation so that Bind does not clear again until the device's generation
// changes.
void ForgetDrawCaches()
{
    g_vekStreamCache = nullptr;
    g_vekIndexCache = nullptr;
    g_cacheGeneration = g_vekDevice ? g_vekDevice->Generation() : 0;
}

void SetAmbient(D3DCOLOR colour)
{
    if (g_vekDevice)
        g_vekDevice->SetRenderState(D3DRS_AMBIENT, colour);
}

void SetSoftwareVertexProcessing(bool)
{
    // The stand-in device processes vertices in software always; the bindings still start over.
    ForgetDrawCaches();
}

void SetIndexedVertexBlend(bool on)
{
    if (g_vekDevice)
        g_vekDevice->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, on ? 1 : 0);
}

void SetVertexBlend(int weights)
{
    // DISABLE, 1WEIGHTS, 2WEIGHTS, 3WEIGHTS.
    const DWORD value = weights <= 1 ? 0 : weights == 2 ? 1 : weights == 3 ? 2 : 3;
    if (g_vekDevice)
        g_vekDevice->SetRenderState(D3DRS_VERTEXBLEND, value);
}

// While an effect is current, the matrix goes only to the effect and the device's world transform
// is left as it was.
void SetWorldMatrix(int index, const vekMatrix* matrix)
{
    if (!matrix)
        matrix = &g_vekIdentityMatrix;
    if (vekEffect* effect = CurrentEffect()) {
        effect->SetMatrixElement(index, matrix);
        return;
    }
    if (!g_vekDevice)
        return;
    D3DMATRIX m;
    std::memcpy(&m, matrix->m, sizeof m);
    g_vekDevice->SetTransform(D3DTS_WORLDMATRIX(index), &m);
}

void SetWireframe(bool on)
{
    if (g_vekDevice)
        g_vekDevice->SetRenderState(D3DRS_FILLMODE, on ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
}

void SetPointMode(bool on)
{
    if (g_vekDevice)
        g_vekDevice->SetRenderState(D3DRS_FILLMODE, on ? D3DFILL_POINT : D3DFILL_SOLID);
}

// Device indices are used only together with a device vertex buffer; any mixed case takes the
// memory path and needs both memory indices and memory vertices.
bool DrawIndexed(vekVertexArray* vertices, int firstVertex, int vertexCount, vekIndexBuffer* indices,
                 int firstPrimitive, int count, bool strip)
{
    if (!g_vekDevice || !vertices || !indices)
        return Report(D3DERR_INVALIDCALL, __LINE__);
    const VertexSource source = SourceOf(vertices);
    // Device indices serve device vertices; vertices in memory take the indices in memory.
    const bool onDevice = source.buffer && indices->m_buffer;
    const D3DPRIMITIVETYPE type = strip ? D3DPT_TRIANGLESTRIP : D3DPT_TRIANGLELIST;
    // A list range of firstPrimitive 10 and count 4 starts at index 30 and reads indices 30 to 41,
    // so m_count must be at least 42. A strip with firstPrimitive 5 and count 6 draws 4 triangles
    // from indices 5 to 10.
    const int32_t firstIndex = strip ? firstPrimitive : 3 * firstPrimitive;
    const int32_t primitives = strip ? count - 2 : count;
    // Strips of two indices or fewer and empty lists return true without binding anything.
    if (primitives <= 0)
        return true;
    // Ranges are checked only on the memory path; the device path passes the counts as given.
    if (!onDevice && (!indices->m_indices || !source.memory || firstIndex < 0 ||
                      firstIndex + (strip ? count : 3 * count) > indices->m_count))
        return Report(D3DERR_INVALIDCALL, __LINE__);
    if (!Bind(vertices, source, indices, onDevice))
        return false;
    HRESULT hr;
    if (onDevice) {
        hr = g_vekDevice->DrawIndexedPrimitive(type, 0, static_cast<UINT>(firstVertex), static_cast<UINT>(vertexCount),
                                               static_cast<UINT>(firstIndex), static_cast<UINT>(primitives));
    } else {
        // The indices address the whole object, as on the device: the vertices are handed over
        // from the object's first one.
        hr = g_vekDevice->DrawIndexedPrimitiveUP(type, static_cast<UINT>(firstVertex), static_cast<UINT>(vertexCount),
                                                 static_cast<UINT>(primitives), indices->m_indices + firstIndex,
                                                 D3DFMT_INDEX32, source.memory, source.stride);
    }
    // Bind has already begun the effect, so it is ended before the failure is reported.
    if (FAILED(hr)) {
        if (vekEffect* effect = CurrentEffect())
            effect->End();
        return Report(hr, __LINE__);
    }
    EndDraw(primitives);
    return true;
}

bool DrawArray(vekVertexArray* vertices, vekIndexBuffer* indices, bool strip)
{
    if (!g_vekDevice || !vertices)
        return Report(D3DERR_INVALIDCALL, __LINE__);
    const VertexSource source = SourceOf(vertices);
    // On the device only when the vertices are in a device buffer and any index object has a
    // device buffer too.
    const bool onDevice = source.buffer && (!indices || indices->m_buffer);
    const int32_t elements = indices ? indices->m_count : source.count;
    // A remainder is dropped for lists: 10 elements give 3 triangles as a list and 8 as a strip.
    const int32_t primitives = strip ? elements - 2 : elements / 3;
    if (primitives <= 0)
        return true;
    if (!onDevice && (!source.memory || (indices && !indices->m_indices)))
        return Report(D3DERR_INVALIDCALL, __LINE__);
    if (!Bind(vertices, source, indices, onDevice))
        return false;
    const D3DPRIMITIVETYPE type = strip ? D3DPT_TRIANGLESTRIP : D3DPT_TRIANGLELIST;
    const UINT n = static_cast<UINT>(primitives);
    HRESULT hr;
    if (onDevice) {
        // The indexed device draw spans all source.count vertices from index 0.
        hr = indices ? g_vekDevice->DrawIndexedPrimitive(type, 0, 0, static_cast<UINT>(source.count), 0, n)
                     : g_vekDevice->DrawPrimitive(type, 0, n);
    } else {
        hr = indices
                 ? g_vekDevice->DrawIndexedPrimitiveUP(type, 0, static_cast<UINT>(source.count), n, indices->m_indices,
                                                       D3DFMT_INDEX32, source.memory, source.stride)
                 : g_vekDevice->DrawPrimitiveUP(type, n, source.memory, source.stride);
    }
    if (FAILED(hr)) {
        if (vekEffect* effect = CurrentEffect())
            effect->End();
        return Report(hr, __LINE__);
    }
    EndDraw(primitives);
    return true;
}

// The FVF and source stream are set before the range is validated, so they change even when the
// call then fails. The caches are forgotten because stream 0 no longer holds a cached object.
bool ProcessVertices(vekVertexArray* vertices, int first, int count)
{
    if (!g_vekDevice || !vertices)
        return Report(D3DERR_INVALIDCALL, __LINE__);
    HRESULT hr = g_vekDevice->SetFVF(vertices->m_sourceCode);
    if (FAILED(hr))
        return Report(hr, __LINE__);
    hr = g_vekDevice->SetStreamSource(0, vertices->m_sourceBuffer, 0, static_cast<UINT>(vertices->m_sourceStride));
    if (FAILED(hr))
        return Report(hr, __LINE__);
    ForgetDrawCaches();
    if (!vertices->m_sourceBuffer || !vertices->m_deviceBuffer || first < 0 || count < 0 ||
        first + count > vertices->m_deviceCount)
        return Report(D3DERR_INVALIDCALL, __LINE__);

    // The device's vertex processing, done here: world 0, view and projection, then the
    // viewport, into the pre-transformed positions of the device buffer.
    D3DMATRIX world, view, projection;
    D3DVIEWPORT9 vp;
    // Device transforms are read, so a world matrix given only to a current effect is not seen
    // here.
    g_vekDevice->GetTransform(D3DTS_WORLD, &world);
    g_vekDevice->GetTransform(D3DTS_VIEW, &view);
    g_vekDevice->GetTransform(D3DTS_PROJECTION, &projection);
    g_vekDevice->GetViewport(&vp);
    vekMatrix w, v, p, all;
    std::memcpy(w.m, &world, sizeof w.m);
    std::memcpy(v.m, &view, sizeof v.m);
    std::memcpy(p.m, &projection, sizeof p.m);
    // all is world times view times projection; each position is treated as a row vector with w 1,
    // and column c of all gives out[c].
    vekMatrixMultiply(&all, &w, &v);
    vekMatrixMultiply(&all, &all, &p);

    uint8_t* from = vertices->Lock(0, nullptr);
    uint8_t* to = vertices->Lock(1, nullptr);
    // Both positions of the first vertex must resolve before any vertex is written.
    bool ok = from && to && vertices->DeviceScreenPosition(to, first) && vertices->DevicePosition(from, first);
    for (int i = first; ok && i < first + count; ++i) {
        float in[3], out[4];
        std::memcpy(in, vertices->DevicePosition(from, i), sizeof in);
        for (int c = 0; c < 4; ++c)
            out[c] = in[0] * all.m[c] + in[1] * all.m[4 + c] + in[2] * all.m[8 + c] + all.m[12 + c];
        // Example with a viewport at 0,0 of 640x480 and out (1, -1, 1, 2): rhw 0.5 gives x 480, y
        // 360, and z halfway between MinZ and MaxZ. A w of 0 gives rhw 0, which puts the vertex at
        // the viewport centre.
        const float rhw = out[3] != 0.0f ? 1.0f / out[3] : 0.0f;
        const float screen[4] = {vp.X + (out[0] * rhw + 1.0f) * 0.5f * vp.Width,
                                 vp.Y + (1.0f - out[1] * rhw) * 0.5f * vp.Height,
                                 vp.MinZ + out[2] * rhw * (vp.MaxZ - vp.MinZ), rhw};
        std::memcpy(vertices->DeviceScreenPosition(to, i), screen, sizeof screen);
        // Diffuse colour and each texture set are copied only when both layouts hold them; the
        // sets are counted from the device layout.
        if (uint8_t* d = vertices->DeviceDiffuse(to, i))
            if (const uint8_t* s = vertices->DeviceDiffuse(from, i))
                std::memcpy(d, s, 4);
        for (int set = 0; set < vertices->DeviceTextureSetCount(to); ++set)
            if (uint8_t* d = vertices->DeviceTexture(to, i, set))
                if (const uint8_t* s = vertices->DeviceTexture(from, i, set))
                    std::memcpy(d, s, 8);
    }
    vertices->Unlock(1);
    vertices->Unlock(0);
    // Both locks are released before a failure is reported.
    return ok ? true : Report(D3DERR_INVALIDCALL, __LINE__);
}

// Without a device the line is skipped and true is returned. The vertices are pre-transformed with
// z 0 and rhw 1. The stream cache is cleared because the FVF and stream 0 were replaced; the
// draw's result is not checked.
bool DrawLine2D(int x1, int y1, int x2, int y2, float r, float g, float b, float a)
{
    Device* device = LineDevice();
    if (!device)
        return true;
    struct Vertex
    {
        float x, y, z, rhw;
        D3DCOLOR colour;
    };
    const D3DCOLOR c = LineColour(r, g, b, a);
    const Vertex line[2] = {{static_cast<float>(x1), static_cast<float>(y1), 0.0f, 1.0f, c},
                            {static_cast<float>(x2), static_cast<float>(y2), 0.0f, 1.0f, c}};
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    device->DrawPrimitiveUP(D3DPT_LINELIST, 1, line, sizeof line[0]);
    g_vekStreamCache = nullptr;
    return true;
}

// Positions are transformed by whatever world, view and projection the device holds.
bool DrawLine3D(const vekVec3& from, const vekVec3& to, float r, float g, float b, float a)
{
    Device* device = LineDevice();
    if (!device)
        return true;
    struct Vertex
    {
        float x, y, z;
        D3DCOLOR colour;
    };
    const D3DCOLOR c = LineColour(r, g, b, a);
    const Vertex line[2] = {{from.x, from.y, from.z, c}, {to.x, to.y, to.z, c}};
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    device->DrawPrimitiveUP(D3DPT_LINELIST, 1, line, sizeof line[0]);
    g_vekStreamCache = nullptr;
    return true;
}

// The global matrices are updated even without a device; the view-projection is the view times the
// projection, and the inverse view is recomputed from the view.
void SetViewProjection(const vekMatrix& view, const vekMatrix& projection)
{
    if (g_vekDevice) {
        D3DMATRIX m;
        std::memcpy(&m, view.m, sizeof m);
        g_vekDevice->SetTransform(D3DTS_VIEW, &m);
        std::memcpy(&m, projection.m, sizeof m);
        g_vekDevice->SetTransform(D3DTS_PROJECTION, &m);
    }
    g_vekViewMatrix = view;
    vekMatrixInverse(&g_vekInvViewMatrix, &view);
    g_vekProjMatrix = projection;
    vekMatrixMultiply(&g_vekViewProjMatrix, &view, &projection);
}
