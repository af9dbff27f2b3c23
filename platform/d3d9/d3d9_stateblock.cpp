// State blocks: a copy of the device's state taken by Capture and put back by Apply, through
// the device's own Get and Set calls. Apply sets only what differs from the device's current
// state, so that applying an unchanged block costs no OpenGL calls.
#include <cstring>

#include "d3d9/d3d9.h"

namespace d3d9 {

namespace {

// Only the world, view and projection matrices are saved and restored; Capture and Apply both walk
// this list, so its order fixes the slots of Saved::transforms.
constexpr D3DTRANSFORMSTATETYPE kTransforms[] = {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION};
constexpr int kTransformCount = sizeof kTransforms / sizeof kTransforms[0];

// Compares the raw bytes, so a -0.0 element differs from 0.0 and two NaNs with equal bits match; a
// false difference only costs one SetTransform.
bool SameMatrix(const D3DMATRIX& a, const D3DMATRIX& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

} // namespace

// Holds the copied state, heap-allocated through saved_ and filled only by Capture; each group is
// meaningful only for the block types that capture it.
struct StateBlock::Saved
{
    bool captured = false;
    DWORD renderStates[kRenderStateCount] = {};
    DWORD stageStates[kTextureStageCount][kTextureStageStateCount] = {};
    // Filled from D3DSAMP_ADDRESSU upward, so entry 0 of each sampler row is never written and
    // stays zero.
    DWORD samplerStates[kSamplerCount][kSamplerStateCount] = {};
    D3DMATRIX transforms[kTransformCount] = {};
    D3DLIGHT9 lights[kMaxLights] = {};
    // lightSet records that GetLight succeeded for the index; lightOn is true only when the light
    // was set and also reported enabled.
    bool lightSet[kMaxLights] = {};
    bool lightOn[kMaxLights] = {};
    D3DMATERIAL9 material{};
    D3DVIEWPORT9 viewport{};
    HeldRef<BaseTexture> textures[kSamplerCount];
    HeldRef<VertexBuffer> stream;
    UINT streamOffset = 0;
    UINT streamStride = 0;
    HeldRef<IndexBuffer> indices;
    HeldRef<VertexDeclaration> declaration;
    // Used by Apply only when no declaration was held at capture time.
    DWORD fvf = 0;
};

StateBlock::StateBlock(Device* device, D3DSTATEBLOCKTYPE type)
    : device_(device), type_(type), saved_(std::make_unique<Saved>())
{}

StateBlock::~StateBlock() = default;

HRESULT StateBlock::Capture()
{
    Saved& s = *saved_;
    Device& d = *device_;
    // PIXELSTATE takes render, stage and sampler states; VERTEXSTATE takes render states, lights
    // and the declaration or FVF; only ALL adds transforms, material, viewport, textures, stream 0
    // and indices.
    const bool all = type_ == D3DSBT_ALL;
    const bool pixel = all || type_ == D3DSBT_PIXELSTATE;
    const bool vertex = all || type_ == D3DSBT_VERTEXSTATE;
    // Every index below kRenderStateCount is requested, and a failed Get leaves the zero that
    // Saved starts with.
    for (uint32_t i = 0; i < kRenderStateCount; ++i)
        d.GetRenderState(static_cast<D3DRENDERSTATETYPE>(i), &s.renderStates[i]);
    if (pixel) {
        for (DWORD stage = 0; stage < kTextureStageCount; ++stage)
            for (uint32_t t = 0; t < kTextureStageStateCount; ++t)
                d.GetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(t), &s.stageStates[stage][t]);
        for (DWORD sampler = 0; sampler < kSamplerCount; ++sampler)
            for (uint32_t t = D3DSAMP_ADDRESSU; t <= D3DSAMP_MAXANISOTROPY; ++t)
                d.GetSamplerState(sampler, static_cast<D3DSAMPLERSTATETYPE>(t), &s.samplerStates[sampler][t]);
    }
    if (vertex) {
        for (DWORD i = 0; i < kMaxLights; ++i) {
            s.lightSet[i] = SUCCEEDED(d.GetLight(i, &s.lights[i]));
            bool on = false;
            s.lightOn[i] = s.lightSet[i] && SUCCEEDED(d.GetLightEnable(i, &on)) && on;
        }
        VertexDeclaration* declaration = nullptr;
        d.GetVertexDeclaration(&declaration);
        // The Release after Reset gives back the reference a Direct3D-style Get hands its caller,
        // so the block holds the object only through the HeldRef.
        s.declaration.Reset(declaration);
        if (declaration)
            declaration->Release();
        d.GetFVF(&s.fvf);
    }
    if (all) {
        for (int i = 0; i < kTransformCount; ++i)
            d.GetTransform(kTransforms[i], &s.transforms[i]);
        d.GetMaterial(&s.material);
        d.GetViewport(&s.viewport);
        for (DWORD stage = 0; stage < kSamplerCount; ++stage) {
            BaseTexture* texture = nullptr;
            d.GetTexture(stage, &texture);
            s.textures[stage].Reset(texture);
            if (texture)
                texture->Release();
        }
        VertexBuffer* stream = nullptr;
        d.GetStreamSource(0, &stream, &s.streamOffset, &s.streamStride);
        s.stream.Reset(stream);
        if (stream)
            stream->Release();
        IndexBuffer* indices = nullptr;
        d.GetIndices(&indices);
        s.indices.Reset(indices);
        if (indices)
            indices->Release();
    }
    // Set last, so Apply stays a no-op until one full capture has run.
    s.captured = true;
    return D3D_OK;
}

HRESULT StateBlock::Apply()
{
    const Saved& s = *saved_;
    // An uncaptured block restores nothing rather than pushing zeroed state onto the device.
    if (!s.captured)
        return D3D_OK;
    Device& d = *device_;
    const bool all = type_ == D3DSBT_ALL;
    const bool pixel = all || type_ == D3DSBT_PIXELSTATE;
    const bool vertex = all || type_ == D3DSBT_VERTEXSTATE;
    for (uint32_t i = 0; i < kRenderStateCount; ++i) {
        const auto state = static_cast<D3DRENDERSTATETYPE>(i);
        DWORD now = 0;
        // A state whose Get fails is skipped, so indices with no valid render state are never set;
        // a match skips the Set, e.g. a saved 1 against a current 1.
        if (SUCCEEDED(d.GetRenderState(state, &now)) && now != s.renderStates[i])
            d.SetRenderState(state, s.renderStates[i]);
    }
    if (pixel) {
        for (DWORD stage = 0; stage < kTextureStageCount; ++stage)
            for (uint32_t t = 0; t < kTextureStageStateCount; ++t) {
                const auto type = static_cast<D3DTEXTURESTAGESTATETYPE>(t);
                DWORD now = 0;
                if (SUCCEEDED(d.GetTextureStageState(stage, type, &now)) && now != s.stageStates[stage][t])
                    d.SetTextureStageState(stage, type, s.stageStates[stage][t]);
            }
        for (DWORD sampler = 0; sampler < kSamplerCount; ++sampler)
            for (uint32_t t = D3DSAMP_ADDRESSU; t <= D3DSAMP_MAXANISOTROPY; ++t) {
                const auto type = static_cast<D3DSAMPLERSTATETYPE>(t);
                DWORD now = 0;
                if (SUCCEEDED(d.GetSamplerState(sampler, type, &now)) && now != s.samplerStates[sampler][t])
                    d.SetSamplerState(sampler, type, s.samplerStates[sampler][t]);
            }
    }
    if (vertex) {
        // Lights that were never set stay as they are: the device has no way to forget one.
        for (DWORD i = 0; i < kMaxLights; ++i) {
            if (!s.lightSet[i])
                continue;
            // Lights, material, viewport, textures, stream and indices are set without comparing
            // to the device.
            d.SetLight(i, &s.lights[i]);
            d.LightEnable(i, s.lightOn[i]);
        }
        // A held declaration takes precedence; otherwise the saved FVF, possibly 0, is restored.
        if (s.declaration.Get())
            d.SetVertexDeclaration(s.declaration.Get());
        else
            d.SetFVF(s.fvf);
    }
    if (all) {
        for (int i = 0; i < kTransformCount; ++i) {
            D3DMATRIX now{};
            // When GetTransform fails the saved matrix is set anyway, since the current one cannot
            // be compared.
            if (FAILED(d.GetTransform(kTransforms[i], &now)) || !SameMatrix(now, s.transforms[i]))
                d.SetTransform(kTransforms[i], &s.transforms[i]);
        }
        d.SetMaterial(&s.material);
        d.SetViewport(&s.viewport);
        for (DWORD stage = 0; stage < kSamplerCount; ++stage)
            d.SetTexture(stage, s.textures[stage].Get());
        d.SetStreamSource(0, s.stream.Get(), s.streamOffset, s.streamStride);
        d.SetIndices(s.indices.Get());
    }
    return D3D_OK;
}

HRESULT Device::CreateStateBlock(D3DSTATEBLOCKTYPE type, StateBlock** out)
{
    // A null out pointer is rejected before anything is written; for a bad type, *out is left
    // null.
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (type != D3DSBT_ALL && type != D3DSBT_PIXELSTATE && type != D3DSBT_VERTEXSTATE)
        return D3DERR_INVALIDCALL;
    // A new block holds the state of its creation, as Direct3D's does.
    auto* block = new StateBlock(this, type);
    // Capture's result is not checked; it always returns D3D_OK.
    block->Capture();
    *out = block;
    return D3D_OK;
}

} // namespace d3d9
