// Pictures in memory and the image files the engine reads: BMP, TGA and DXT1 DDS.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace contentgen {

// A picture of A8R8G8B8 pixels, top row first.
struct Image
{
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb;

    Image() = default;
    Image(int w, int h, uint32_t fill = 0xFF000000) : width(w), height(h), argb(static_cast<size_t>(w) * h, fill) {}
    uint32_t& At(int x, int y) { return argb[static_cast<size_t>(y) * width + x]; }
    uint32_t At(int x, int y) const { return argb[static_cast<size_t>(y) * width + x]; }
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

// Creates the folders of a file's path.
bool MakeParentFolders(const std::string& path);
bool WriteFile(const std::string& path, const void* data, size_t size);

// Uncompressed, bottom-up BMP: 24 bits (alpha dropped) or 32 bits (alpha kept).
bool WriteBmp(const std::string& path, const Image& image, int bits = 24);
// Uncompressed true-colour TGA (type 2), top-left origin: 24 or 32 bits.
bool WriteTga(const std::string& path, const Image& image, int bits = 32);
// DDS with DXT1 blocks (opaque four-colour blocks), with a full mip chain when mips is set.
// Width and height must be powers of two.
bool WriteDdsDxt1(const std::string& path, const Image& image, bool mips = true);

// The encoded bytes, for tests and for embedding.
std::vector<uint8_t> EncodeBmp(const Image& image, int bits = 24);
std::vector<uint8_t> EncodeTga(const Image& image, int bits = 32);
std::vector<uint8_t> EncodeDdsDxt1(const Image& image, bool mips = true);
// One 4x4 block (pixels top row first) as 8 bytes of DXT1.
void EncodeDxt1Block(const uint32_t pixels[16], uint8_t out[8]);
// Half-size image by 2x2 box filtering (sizes at least 1).
Image HalfSize(const Image& image);

} // namespace contentgen
