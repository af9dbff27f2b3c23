#pragma once

// Readers of BMP, TGA and DDS image files into vekImage. Every size read from a file is
// checked against the bytes the file holds; a bad file gives null, never a read or write
// outside the source or the image.

#include <cstdint>

#include "vekimage.h"
#include "vekreader.h"

// Largest width or height an image file may state.
inline constexpr int32_t vekMaxImageSide = 8192;

// The common part of the image readers: open, read whole, decode into a new image.
class vekImageFileReader : public vekFileReader
{
public:
    // A null name reads the source opened before.
    vekImage* LoadFile(const char* name);
    // Decodes the source into a new image; null when it does not decode.
    vekImage* Load();
    virtual bool Decode(vekImage* image) = 0;

protected:
    // Called after every decode, successful or not.
    virtual void AfterDecode() {}
};

// Windows bitmaps with the 40-byte information header: 8-bit (raw or RLE8), 24- and 32-bit.
class vekBmpReader : public vekImageFileReader
{
public:
    vekBmpReader() = default;
    ~vekBmpReader() override;

    // Needs a name.
    vekImage* LoadFile(const char* name);
    bool Decode(vekImage* image) override;

    // 256 entries of blue, green, red, 0; null when the file has none.
    uint8_t* m_palette = nullptr;

private:
    void FreePalette();
    void AfterDecode() override { FreePalette(); }
};

// Truevision TGA: uncompressed (type 2) and run-length (type 10) true colour, 24 or 32 bits.
class vekTgaReader : public vekImageFileReader
{
public:
    vekImage* LoadMemory(const void* data, int32_t size);
    bool Decode(vekImage* image) override;
};

// DirectDraw Surface: DXT1 to DXT5 or channel-mask layouts, with their mip chains.
class vekDdsReader : public vekImageFileReader
{
public:
    bool Decode(vekImage* image) override;
    // The six faces of a cube map file (+X, -X, +Y, -Y, +Z, -Z), each a square image with its
    // levels and format; false (and no images) for any other file.
    bool LoadCubeFile(const char* name, vekImage* faces[6]);

private:
    struct Header;
    bool ReadHeader(Header* header);
    bool CreateFromHeader(const Header& header, vekImage* image);
};
