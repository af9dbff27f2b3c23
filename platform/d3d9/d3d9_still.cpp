// Still pictures: whether a frame shows what the frame before showed. Every clear and draw of a
// frame is mixed into a hash with the states, transforms, lights, textures and vertices it
// draws with; only a frame whose hash equals the last one's is read back and compared pixel for
// pixel, so frames that change cost no read-back and the answer never rests on the hash alone.
#include <GL/gl.h>

#include <cstring>

#include "d3d9/d3d9.h"

namespace d3d9 {

namespace {

constexpr uint64_t kHashSeed = 0x243F6A8885A308D3ull;
constexpr uint64_t kHashMultiplier = 0x9E3779B97F4A7C15ull;

uint64_t Mix(uint64_t hash, uint64_t word)
{
    hash ^= word;
    hash *= kHashMultiplier;
    return (hash << 29) | (hash >> 35);
}

uint64_t MixBytes(uint64_t hash, const void* bytes, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (; size >= sizeof(uint64_t); size -= sizeof(uint64_t), p += sizeof(uint64_t)) {
        uint64_t word;
        std::memcpy(&word, p, sizeof word);
        hash = Mix(hash, word);
    }
    uint64_t tail = size;
    for (size_t i = 0; i < size; i++)
        tail = (tail << 8) | p[i];
    return Mix(hash, tail);
}

} // namespace

void Device::SetStillDetection(bool on)
{
    if (on == stillDetection_)
        return;
    stillDetection_ = on;
    frameHash_ = kHashSeed;
    frameHashable_ = true;
    lastFrameHashable_ = false;
    stillPictureValid_ = false;
    stillFrames_ = 0;
    if (!on)
        for (std::vector<uint32_t>& p : stillPictures_)
            p = {};
}

void Device::MixIntoFrame(const void* bytes, size_t size) { frameHash_ = MixBytes(frameHash_, bytes, size); }

void Device::MixDrawIntoFrame(D3DPRIMITIVETYPE type, UINT primCount, const DrawVertices& vertices, UINT stride,
                              UINT vertexCount, const DrawIndices& indices)
{
    // A program's constants are not followed here.
    if (programActive_ || !vertices.memory) {
        frameHashable_ = false;
        return;
    }
    const uint64_t call[] = {static_cast<uint64_t>(type),
                             primCount,
                             stride,
                             vertexCount,
                             vertices.first,
                             fvf_,
                             reinterpret_cast<uintptr_t>(declaration_.Get()),
                             reinterpret_cast<uintptr_t>(target_.Get()),
                             static_cast<uint64_t>(indices.format),
                             indices.count};
    MixIntoFrame(call, sizeof call);
    MixIntoFrame(vertices.memory + static_cast<size_t>(vertices.first) * stride,
                 static_cast<size_t>(vertexCount - vertices.first) * stride);
    if (indices.format && indices.memory)
        MixIntoFrame(indices.memory, static_cast<size_t>(indices.count) * (indices.format == D3DFMT_INDEX16 ? 2 : 4));
    MixIntoFrame(renderStates_, sizeof renderStates_);
    MixIntoFrame(stageStates_, sizeof stageStates_);
    MixIntoFrame(samplers_, sizeof samplers_);
    for (const BaseTexture* t : stageTextures_) {
        const uint64_t texture[] = {reinterpret_cast<uintptr_t>(t), t ? t->contentSerial_ : 0};
        MixIntoFrame(texture, sizeof texture);
        // What was drawn into a target is not followed by its serial.
        if (t && (t->usage_ & D3DUSAGE_RENDERTARGET))
            frameHashable_ = false;
    }
    MixIntoFrame(&world_, sizeof world_);
    MixIntoFrame(&view_, sizeof view_);
    MixIntoFrame(&projection_, sizeof projection_);
    MixIntoFrame(&viewport_, sizeof viewport_);
    MixIntoFrame(&material_, sizeof material_);
    for (DWORD i = 0; i < kMaxLights; i++) {
        MixIntoFrame(&lightOn_[i], sizeof lightOn_[i]);
        if (lightOn_[i])
            MixIntoFrame(&lights_[i], sizeof lights_[i]);
    }
}

void Device::CheckStill()
{
    const bool sameCalls = frameHashable_ && lastFrameHashable_ && frameHash_ == lastFrameHash_;
    lastFrameHash_ = frameHash_;
    lastFrameHashable_ = frameHashable_;
    frameHash_ = kHashSeed;
    frameHashable_ = true;
    if (!sameCalls || target_.Get()) {
        stillFrames_ = 0;
        stillPictureValid_ = false;
        return;
    }
    const int next = 1 - stillLatest_;
    std::vector<uint32_t>& picture = stillPictures_[next];
    const GLsizei w = static_cast<GLsizei>(params_.BackBufferWidth), h = static_cast<GLsizei>(params_.BackBufferHeight);
    picture.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    glReadBuffer(BackReadBuffer());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, picture.data());
    const bool read = glGetError() == GL_NO_ERROR;
    const bool same = read && stillPictureValid_ && picture == stillPictures_[stillLatest_];
    stillFrames_ = same ? stillFrames_ + 1 : 0;
    stillLatest_ = next;
    stillPictureValid_ = read;
}

} // namespace d3d9
