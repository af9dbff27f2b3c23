#pragma once

// A texture: a CPU image and the device texture built from it, found by name through the
// engine's folders, ".tsc" redirect files and the BMP, TGA and DDS readers.

#include <cstdint>
#include <string>

#include "d3d9/d3d9.h"
#include "vekbase.h"
#include "vekimage.h"
#include "vekmath.h"

// Load flags.
enum : uint32_t {
    VEK_TEX_KEY_WHITE = 0x1,
    VEK_TEX_KEY_BLACK = 0x2,
    VEK_TEX_FLIP = 0x10,
    VEK_TEX_BUMP = 0x20,
    VEK_TEX_RENDER_TARGET = 0x100,
    VEK_TEX_NO_REUSE = 0x200,
    VEK_TEX_CUBE = 0x800,
    // Each level below the first averages 2 x 2 pixels of the one above it (no pixel is
    // skipped), for pictures drawn smaller than their bitmaps.
    VEK_TEX_AVERAGED_LEVELS = 0x1000,
};

class vekTexture : public vekRefObject
{
public:
    // Redirect files name further redirect files at most this deep.
    static constexpr int kMaxRedirectDepth = 8;
    // Longest file name a redirect file may give.
    static constexpr int kMaxRedirectName = 259;

    vekTexture();
    ~vekTexture() override;

    int32_t Release(bool destroy) override;
    virtual void ReleaseDeviceTexture() {}
    virtual vekTexture* Grab() = 0;
    // Description of a format; null: the texture's own.
    virtual vekPixelFormat DescriptionFromFormat(const d3d9::D3DFORMAT* format) = 0;
    // Format and bits of a description; null outputs: the texture's own format and bits.
    virtual bool FormatFromDescription(const vekPixelFormat& description, d3d9::D3DFORMAT* format, uint32_t* bits) = 0;
    virtual uint32_t VideoMemoryBytes() = 0;
    virtual bool LoadCube() { return false; }
    virtual uint8_t* LockLevel(int32_t level, int32_t* pitch) = 0;
    virtual void UnlockLevel(int32_t level) = 0;
    virtual bool Upload(vekImage* image, uint32_t flags) = 0;
    virtual bool CreateDeviceTexture(int32_t width, int32_t height, uint32_t flags, uint32_t loadParam, bool alpha,
                                     const vekPixelFormat* description) = 0;
    virtual bool HasDeviceTexture() const = 0;

    // Searches the name as given, under the texture folder (whole and file part), under the
    // root folder and as the file part alone; the first that loads names the texture. When none
    // loads, m_triedPath and m_triedFault tell the file the name stands for among those tried.
    bool Load(const char* name, uint32_t loadParam, uint32_t flags);
    bool LoadImageFile(const char* path);
    bool Recreate(bool keepImage);
    bool SetSourceImage(vekImage* image, uint32_t loadParam, uint32_t flags);
    void SetImage(vekImage* image);
    void SetName(const char* name);
    void Unload();
    bool HasAlpha();
    uint32_t SystemMemoryBytes() const;

    std::string m_name;
    uint8_t m_isCube = 0;
    vekImage* m_image = nullptr;
    uint32_t m_loadParam = 0;
    uint8_t m_hasAlpha = 0;
    uint8_t m_isBump = 0;
    uint32_t m_flags = 0;
    vekColour m_colourLow{0.0f, 0.0f, 0.0f, 1.0f};
    vekColour m_colourHigh{1.0f, 1.0f, 1.0f, 1.0f};
    int32_t m_deviceWidth = 0;
    int32_t m_deviceHeight = 0;
    uint32_t m_videoBytes = 0;
    uint32_t m_bits = 0;
    // After a Load that found nothing to load: the first file tried that is there (or that the
    // system refuses for another reason than "no such file"), else the name under the texture
    // folder (under the root folder when the name starts with the texture folder); and why it
    // did not load (the system's reason when it does not open, else the image readers').
    std::string m_triedPath;
    std::string m_triedFault;

    // A file a load tried and why it did not load.
    struct Tried
    {
        std::string path;
        std::string fault;
        bool missing = false; // no such file
    };
    // The file the image was read from when that file ends before the image's pixels (the
    // image shows in part); empty when the image is whole. Black: it ends before the first pixel.
    std::string m_cutShortFile;
    bool m_cutToBlack = false;

private:
    bool LoadImageFileAt(const char* path, int depth, Tried* tried);
};

template <>
struct vekObjectKindOf<vekTexture>
{
    static constexpr vekObjectKind value = VEK_KIND_TEXTURE;
};
