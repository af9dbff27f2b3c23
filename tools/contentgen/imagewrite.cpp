/*
 * Turns in-memory images into BMP, TGA and DXT1-compressed DDS byte buffers and writes them to
 * disk. Every encoder reads pixels through Image::At as 32-bit values with blue in the low byte,
 * then green, red and alpha in the top byte. Each Write function calls its Encode function and
 * hands the buffer to WriteFile, which first creates any missing parent folders. For DDS, HalfSize
 * optionally builds a mip chain, and each level is cut into 4 x 4 blocks that EncodeDxt1Block
 * compresses to 8 bytes each.
 */
#include "imagewrite.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "vekbytes.h"

namespace contentgen {

namespace {

// Rounds each 8-bit channel to the nearest 5- or 6-bit step; for example red 128 gives (3968 +
// 127) / 255 = 16, and 255 gives 31.
uint16_t To565(int r, int g, int b)
{
    return static_cast<uint16_t>(((r * 31 + 127) / 255) << 11 | ((g * 63 + 127) / 255) << 5 | ((b * 31 + 127) / 255));
}

void From565(uint16_t c, int* r, int* g, int* b)
{
    // Expands back to 8 bits by copying the top bits into the low bits, so 31 becomes 255 and 0
    // stays 0.
    const int r5 = (c >> 11) & 31, g6 = (c >> 5) & 63, b5 = c & 31;
    *r = (r5 << 3) | (r5 >> 2);
    *g = (g6 << 2) | (g6 >> 4);
    *b = (b5 << 3) | (b5 >> 2);
}

} // namespace

bool MakeParentFolders(const std::string& path)
{
    // The search starts at index 1 so that a leading '/' of an absolute path never produces an
    // empty folder name. Each prefix ending before a slash is created in turn, and the last
    // component, the file name, is not. EEXIST is accepted so that folders that already exist
    // pass.
    for (size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1)) {
        const std::string dir = path.substr(0, pos);
        if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

bool WriteFile(const std::string& path, const void* data, size_t size)
{
    if (!MakeParentFolders(path))
        return false;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    // The file is closed even when the write came up short, and a failing fclose also makes the
    // result false.
    const bool ok = fwrite(data, 1, size, f) == size;
    return fclose(f) == 0 && ok;
}

std::vector<uint8_t> EncodeBmp(const Image& img, int bits)
{
    // Any bit depth other than 32 is written as 24-bit. Rows are padded to a multiple of 4 bytes;
    // for example width 5 at 3 bytes is 15 bytes, rounded up to 16.
    const int bpp = bits == 32 ? 4 : 3;
    const int rowBytes = (img.width * bpp + 3) & ~3;
    const uint32_t dataSize = static_cast<uint32_t>(rowBytes) * static_cast<uint32_t>(img.height);
    std::vector<uint8_t> b;
    b.reserve(54 + dataSize);
    b.push_back('B');
    b.push_back('M');
    // Total file size: the 54 bytes are the 14-byte file header plus the 40-byte info header,
    // which is also the pixel data offset written two fields later.
    vekPutLe32(b, 54 + dataSize);
    vekPutLe32(b, 0);
    vekPutLe32(b, 54);
    vekPutLe32(b, 40);
    vekPutLe32(b, static_cast<uint32_t>(img.width));
    vekPutLe32(b, static_cast<uint32_t>(img.height)); // positive: bottom-up
    vekPutLe16(b, 1);
    vekPutLe16(b, static_cast<uint32_t>(bpp * 8));
    vekPutLe32(b, 0); // uncompressed
    vekPutLe32(b, dataSize);
    // Horizontal and vertical resolution of 2835 pixels per metre.
    vekPutLe32(b, 2835);
    vekPutLe32(b, 2835);
    vekPutLe32(b, 0);
    vekPutLe32(b, 0);
    // Because the height is written as positive, the first row stored is the bottom image row.
    for (int y = img.height - 1; y >= 0; y--) {
        const size_t start = b.size();
        for (int x = 0; x < img.width; x++) {
            const uint32_t p = img.At(x, y);
            b.push_back(static_cast<uint8_t>(p));
            b.push_back(static_cast<uint8_t>(p >> 8));
            b.push_back(static_cast<uint8_t>(p >> 16));
            if (bpp == 4)
                b.push_back(static_cast<uint8_t>(p >> 24));
        }
        while (b.size() - start < static_cast<size_t>(rowBytes))
            b.push_back(0);
    }
    return b;
}

std::vector<uint8_t> EncodeTga(const Image& img, int bits)
{
    // Any bit depth other than 24 is written as 32-bit. Rows are not padded.
    const int bpp = bits == 24 ? 3 : 4;
    std::vector<uint8_t> b;
    b.reserve(18 + static_cast<size_t>(img.width) * img.height * bpp);
    b.push_back(0); // no id
    b.push_back(0); // no colour map
    b.push_back(2); // uncompressed true colour
    for (int i = 0; i < 5; i++)
        b.push_back(0);
    vekPutLe16(b, 0);
    vekPutLe16(b, 0);
    vekPutLe16(b, static_cast<uint32_t>(img.width));
    vekPutLe16(b, static_cast<uint32_t>(img.height));
    b.push_back(static_cast<uint8_t>(bpp * 8));
    b.push_back(static_cast<uint8_t>(0x20 | (bpp == 4 ? 8 : 0))); // top-left origin, alpha bits
    // The header declares a top-left origin, so rows go out top first.
    for (int y = 0; y < img.height; y++)
        for (int x = 0; x < img.width; x++) {
            const uint32_t p = img.At(x, y);
            b.push_back(static_cast<uint8_t>(p));
            b.push_back(static_cast<uint8_t>(p >> 8));
            b.push_back(static_cast<uint8_t>(p >> 16));
            if (bpp == 4)
                b.push_back(static_cast<uint8_t>(p >> 24));
        }
    return b;
}

void EncodeDxt1Block(const uint32_t px[16], uint8_t out[8])
{
    // End points: the extremes along the block's bounding box diagonal.
    int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
    for (int i = 0; i < 16; i++) {
        const int c[3] = {static_cast<int>((px[i] >> 16) & 0xFF), static_cast<int>((px[i] >> 8) & 0xFF),
                          static_cast<int>(px[i] & 0xFF)};
        for (int k = 0; k < 3; k++) {
            lo[k] = std::min(lo[k], c[k]);
            hi[k] = std::max(hi[k], c[k]);
        }
    }
    // Keeping c0 >= c1 selects DXT1's four-colour mode. When both end points round to the same 565
    // value, the indices stay 0 and every pixel uses c0.
    uint16_t c0 = To565(hi[0], hi[1], hi[2]), c1 = To565(lo[0], lo[1], lo[2]);
    if (c0 < c1)
        std::swap(c0, c1);
    uint32_t indices = 0;
    if (c0 != c1) {
        int pal[4][3];
        From565(c0, &pal[0][0], &pal[0][1], &pal[0][2]);
        From565(c1, &pal[1][0], &pal[1][1], &pal[1][2]);
        for (int k = 0; k < 3; k++) {
            // The two in-between palette entries lie at one third and two thirds of the way from
            // c0 to c1.
            pal[2][k] = (2 * pal[0][k] + pal[1][k]) / 3;
            pal[3][k] = (pal[0][k] + 2 * pal[1][k]) / 3;
        }
        for (int i = 0; i < 16; i++) {
            const int c[3] = {static_cast<int>((px[i] >> 16) & 0xFF), static_cast<int>((px[i] >> 8) & 0xFF),
                              static_cast<int>(px[i] & 0xFF)};
            int best = 0, bestDist = 1 << 30;
            for (int j = 0; j < 4; j++) {
                int d = 0;
                for (int k = 0; k < 3; k++)
                    d += (c[k] - pal[j][k]) * (c[k] - pal[j][k]);
                if (d < bestDist) {
                    bestDist = d;
                    best = j;
                }
            }
            // Pixel i, in row-major order within the block, takes bits 2i and 2i + 1.
            indices |= static_cast<uint32_t>(best) << (2 * i);
        }
    }
    out[0] = static_cast<uint8_t>(c0);
    out[1] = static_cast<uint8_t>(c0 >> 8);
    out[2] = static_cast<uint8_t>(c1);
    out[3] = static_cast<uint8_t>(c1 >> 8);
    for (int i = 0; i < 4; i++)
        out[4 + i] = static_cast<uint8_t>(indices >> (8 * i));
}

Image HalfSize(const Image& img)
{
    // Each output pixel is the rounded average of a 2 x 2 source square, computed per byte as (sum
    // + 2) / 4. The clamping only takes effect for a dimension of 1: a 1 x 4 image becomes 1 x 2,
    // with each sample read twice. For an odd width the last column is dropped.
    Image out(std::max(1, img.width / 2), std::max(1, img.height / 2));
    for (int y = 0; y < out.height; y++)
        for (int x = 0; x < out.width; x++) {
            uint32_t sum[4] = {};
            int n = 0;
            for (int dy = 0; dy < 2; dy++)
                for (int dx = 0; dx < 2; dx++) {
                    const int sx = std::min(img.width - 1, x * 2 + dx), sy = std::min(img.height - 1, y * 2 + dy);
                    const uint32_t p = img.At(sx, sy);
                    for (int k = 0; k < 4; k++)
                        sum[k] += (p >> (8 * k)) & 0xFF;
                    n++;
                }
            uint32_t p = 0;
            for (int k = 0; k < 4; k++)
                p |= ((sum[k] + n / 2) / n) << (8 * k);
            out.At(x, y) = p;
        }
    return out;
}

std::vector<uint8_t> EncodeDdsDxt1(const Image& image, bool mips)
{
    std::vector<Image> levels{image};
    // Halving continues until the level is 1 x 1; for example 256 x 64 yields 9 levels.
    if (mips)
        while (levels.back().width > 1 || levels.back().height > 1)
            levels.push_back(HalfSize(levels.back()));
    std::vector<uint8_t> b{'D', 'D', 'S', ' '};
    // Block counts round up; for example 10 x 6 gives 3 x 2 blocks, so the linear size of the top
    // level is 48 bytes.
    const uint32_t blocksX = static_cast<uint32_t>(std::max(1, (image.width + 3) / 4));
    const uint32_t blocksY = static_cast<uint32_t>(std::max(1, (image.height + 3) / 4));
    vekPutLe32(b, 124);
    vekPutLe32(b,
               0x1 | 0x2 | 0x4 | 0x1000 | 0x80000 | (mips ? 0x20000u : 0u)); // caps, height, width, format, linear size
    vekPutLe32(b, static_cast<uint32_t>(image.height));
    vekPutLe32(b, static_cast<uint32_t>(image.width));
    vekPutLe32(b, blocksX * blocksY * 8);
    vekPutLe32(b, 0);
    // The mip count is 1 when mips is false.
    vekPutLe32(b, static_cast<uint32_t>(levels.size()));
    for (int i = 0; i < 11; i++)
        vekPutLe32(b, 0);
    vekPutLe32(b, 32);  // pixel format size
    vekPutLe32(b, 0x4); // FourCC
    b.insert(b.end(), {'D', 'X', 'T', '1'});
    for (int i = 0; i < 5; i++)
        vekPutLe32(b, 0);
    vekPutLe32(b, 0x1000 | (mips ? 0x400008u : 0u)); // texture (complex, mip map)
    for (int i = 0; i < 4; i++)
        vekPutLe32(b, 0);
    for (const Image& level : levels) {
        for (int by = 0; by < std::max(1, (level.height + 3) / 4); by++)
            for (int bx = 0; bx < std::max(1, (level.width + 3) / 4); bx++) {
                uint32_t px[16];
                for (int i = 0; i < 16; i++) {
                    // Edge blocks of images whose size is not a multiple of 4 are filled by
                    // repeating the last column and row.
                    const int x = std::min(level.width - 1, bx * 4 + i % 4);
                    const int y = std::min(level.height - 1, by * 4 + i / 4);
                    px[i] = level.At(x, y);
                }
                uint8_t block[8];
                EncodeDxt1Block(px, block);
                b.insert(b.end(), block, block + 8);
            }
    }
    return b;
}

bool WriteBmp(const std::string& path, const Image& image, int bits)
{
    const auto b = EncodeBmp(image, bits);
    return WriteFile(path, b.data(), b.size());
}

bool WriteTga(const std::string& path, const Image& image, int bits)
{
    const auto b = EncodeTga(image, bits);
    return WriteFile(path, b.data(), b.size());
}

bool WriteDdsDxt1(const std::string& path, const Image& image, bool mips)
{
    const auto b = EncodeDdsDxt1(image, mips);
    return WriteFile(path, b.data(), b.size());
}

} // namespace contentgen
