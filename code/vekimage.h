#pragma once

// The engine's picture in system memory: up to 16 levels of 16-, 24- or 32-bit pixels, or of
// DXT blocks, in one block of memory.

#include <cstdint>

#include "d3d9/d3d9.h"
#include "vekmath.h"

// Channel description of a pixel layout and its compression.
struct vekPixelFormat
{
    uint32_t alphaShift = 0, redShift = 0, greenShift = 0, blueShift = 0;
    uint32_t uShift = 0, vShift = 0, lShift = 0;
    uint32_t alphaBits = 0, redBits = 0, greenBits = 0, blueBits = 0;
    uint32_t uBits = 0, vBits = 0, lBits = 0;
    uint32_t alphaMask = 0, redMask = 0, greenMask = 0, blueMask = 0;
    uint32_t rgbMask = 0; // red | green | blue
    uint32_t uMask = 0, vMask = 0, lMask = 0;
    uint32_t compression = 0; // 0 none, 1 to 5 for DXT1 to DXT5
    // Bits a pixel takes in the bytes described, where the masks alone do not say (8-bit
    // channels without alpha: 24 or 32); 0 when not known.
    uint32_t pixelBits = 0;
};

// Zero bits below a mask, and its consecutive one bits from there; 0 and 0 for mask 0.
uint32_t vekMaskShift(uint32_t mask);
uint32_t vekMaskBits(uint32_t mask);
// A description from channel masks (shifts, counts and the colour mask filled in).
vekPixelFormat vekPixelFormatFromMasks(uint32_t alpha, uint32_t red, uint32_t green, uint32_t blue, uint32_t u = 0,
                                       uint32_t v = 0, uint32_t l = 0);
// The description of a Direct3D format; all zero for formats without one.
vekPixelFormat vekDescribeFormat(d3d9::D3DFORMAT format);
// The Direct3D format of a description and its bits per pixel; false when none matches. 8-bit
// channels without alpha are X8R8G8B8 when the pixels take 32 bits, else R8G8B8.
bool vekFormatOfDescription(const vekPixelFormat& description, d3d9::D3DFORMAT* format, uint32_t* bits);

// Packed A8R8G8B8 and A1R5G5B5 values of an RGBA colour (channels x 255, truncated).
uint32_t vekColourToARGB(const vekColour& colour);
uint16_t vekColourToARGB1555(const vekColour& colour);

class vekImage
{
public:
    static constexpr int32_t kMaxLevels = 16;
    // Largest pixel block Create allocates.
    static constexpr int64_t kMaxBytes = int64_t(1) << 30;

    vekImage() = default;
    ~vekImage() { Free(); }
    vekImage(const vekImage&) = delete;
    vekImage& operator=(const vekImage&) = delete;

    uint8_t* GetLevelData(int32_t level) const;
    uint32_t GetTotalSize() const;
    // A one-level image over caller memory, which the image never frees.
    void Attach(int32_t width, int32_t height, uint32_t bits, uint32_t pitch, void* data, int32_t unused = 0);
    // A new block for width x height at bits per pixel. sizeFactor 0.25 with 64 or 128 bits is a
    // DXT layout: rows of 4 x 4 blocks of 8 or 16 bytes, at least one block. With mips the chain
    // goes down to 1 x 1, at most maxLevels levels. False for sizes below 1 or too large.
    bool Create(int32_t width, int32_t height, uint32_t bits, float sizeFactor, bool withMips,
                int32_t maxLevels = kMaxLevels);
    void Free();

    bool GetPixel(int32_t x, int32_t y, vekColour* colour, int32_t level) const;
    bool SetPixel(int32_t x, int32_t y, const vekColour& colour, int32_t level);
    bool ReplaceColour(const vekColour& from, const vekColour& to);
    bool AlphaFromBrightness();
    bool Invert();
    bool ScaleColours(float factor);
    void FlipVertical();

    // Level 0 into the surface at (x, y), converted to the surface's format.
    bool CopyToSurface(d3d9::Surface* surface, int32_t x, int32_t y);
    // The rectangle (right and bottom inclusive; null: the whole surface) of a surface,
    // trimmed to multiples of 4; into a new 32-bit image, or sampled into the existing one.
    bool CreateFromSurface(d3d9::Surface* surface, const win32::RECT* rect);
    // Raw pixels of 8 to 32 bits in the given layout, as CreateFromSurface does.
    bool CopyFromRaw(const void* source, int32_t sourcePitch, int32_t width, int32_t height, int32_t bits,
                     const vekPixelFormat& format);
    vekImage* Clone() const;

    // DXT layout (rows of blocks).
    bool IsCompressed() const { return m_sizeFactor < 1.0f && (m_bitsPerPixel == 64 || m_bitsPerPixel == 128); }
    // Rows of pitch bytes in a level: its height, or its rows of blocks.
    int32_t LevelRows(int32_t level) const;

    int32_t m_levelCount = 0;
    int32_t m_widths[kMaxLevels] = {};
    int32_t m_heights[kMaxLevels] = {};
    uint32_t m_bitsPerPixel = 0;
    uint8_t m_hasAlpha = 0;
    vekPixelFormat m_format;
    uint8_t m_hasFormat = 0;
    uint8_t* m_pixels = nullptr;
    uint32_t m_levelSizes[kMaxLevels] = {};
    uint32_t m_pitches[kMaxLevels] = {};
    uint8_t m_notOwned = 0;
    float m_sizeFactor = 1.0f;

private:
    // The sampled copy of a rectangle of pixels (CreateFromSurface, CopyFromRaw).
    bool CopyPixels(const uint8_t* source, int32_t sourcePitch, int32_t width, int32_t height, int32_t bits,
                    const vekPixelFormat& format);
};
