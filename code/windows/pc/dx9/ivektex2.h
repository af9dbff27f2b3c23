#pragma once

// The Direct3D 9 texture: device format choice, creation and upload of every level.

#include "d3d9/d3d9.h"
#include "vektex.h"

class ivekTexture2 : public vekTexture
{
public:
    ivekTexture2() = default;
    ~ivekTexture2() override;

    int32_t Release(bool destroy) override;
    void ReleaseDeviceTexture() override;
    vekTexture* Grab() override;
    vekPixelFormat DescriptionFromFormat(const d3d9::D3DFORMAT* format) override;
    bool FormatFromDescription(const vekPixelFormat& description, d3d9::D3DFORMAT* format, uint32_t* bits) override;
    uint32_t VideoMemoryBytes() override;
    bool LoadCube() override;
    uint8_t* LockLevel(int32_t level, int32_t* pitch) override;
    void UnlockLevel(int32_t level) override;
    bool Upload(vekImage* image, uint32_t flags) override;
    bool CreateDeviceTexture(int32_t width, int32_t height, uint32_t flags, uint32_t loadParam, bool alpha,
                             const vekPixelFormat* description) override;
    bool HasDeviceTexture() const override { return m_texture || m_cubeTexture; }
    // Level 0 of the device texture into an image (CopyFromRaw).
    virtual bool ReadBack(vekImage* image);

    // The device texture to bind: the 2D or the cube texture, or null.
    d3d9::BaseTexture* DeviceTexture() const;

    d3d9::Texture* m_texture = nullptr;
    d3d9::D3DFORMAT m_format = d3d9::D3DFMT_UNKNOWN;
    d3d9::CubeTexture* m_cubeTexture = nullptr;

private:
    struct LevelChannels;

    // One level from the image; with a chain (averaged levels) each level after the first is
    // made from the chain's level above it, and the chain then holds this level's channels.
    // Without bits (a level that cannot be locked) only the chain is made.
    void CopyLevel(uint8_t* bits, int32_t pitch, int32_t levelWidth, int32_t levelHeight, const vekImage* image,
                   uint32_t flags, LevelChannels* chain);
    void CopyBumpLevel(uint8_t* bits, int32_t pitch, int32_t levelWidth, int32_t levelHeight, const vekImage* image);
};

template <>
struct vekObjectKindOf<ivekTexture2>
{
    static constexpr vekObjectKind value = VEK_KIND_TEXTURE;
};

// The size of a device texture for an image: each side the next power of two and both sides
// the larger one as the texture caps demand, then clamped to the maximum (when above 0).
void vekDeviceTextureSize(int32_t width, int32_t height, d3d9::DWORD textureCaps, int32_t maxWidth, int32_t maxHeight,
                          int32_t* outWidth, int32_t* outHeight);

// A new texture as a one-element typed array (released through Release).
ivekTexture2* vekNewTextureArray();
