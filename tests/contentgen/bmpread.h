// A small BMP reader for the content checks: 24 and 32 bits, and 8-bit palettes raw or RLE8.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace bmpread {

// Reads whole BMP files into memory and decodes them into a Picture of 0xRRGGBB values stored top
// row first. Decode takes only the 40-byte info header and sizes from 1 to 8192 on a side. It
// accepts 24- and 32-bit uncompressed pixels and 8-bit palettes, raw or RLE8. Any other input
// returns false with a reason in why. Rows come from the file bottom up and are flipped as they
// are stored, so At(x, 0) is on the top row. Load chains ReadAll and Decode, treating an
// unreadable file and an empty one alike.
struct Picture
{
    int width = 0, height = 0, bits = 0, compression = 0;
    std::vector<uint32_t> rgb; // 0xRRGGBB, top row first
    uint32_t At(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
};

inline std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::vector<uint8_t> data;
    FILE* f = fopen(path.c_str(), "rb");
    // A file that cannot be opened returns an empty vector, the same as an empty file.
    if (!f)
        return data;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        data.insert(data.end(), buf, buf + n);
    fclose(f);
    return data;
}

// Returns false with a reason for anything it does not take.
inline bool Decode(const std::vector<uint8_t>& d, Picture* p, std::string* why)
{
    // Little-endian readers. Offset 18 holds the width, 22 the height, 28 the bit depth, 30 the
    // compression and 46 the palette count. No bounds check is made here; the size test below
    // covers all offsets up to 54.
    auto u16 = [&](size_t o) { return static_cast<uint32_t>(d[o] | d[o + 1] << 8); };
    auto u32 = [&](size_t o) { return u16(o) | u16(o + 2) << 16; };
    if (d.size() < 54 || d[0] != 'B' || d[1] != 'M' || u32(14) != 40) {
        *why = "not a BMP with a 40-byte header";
        return false;
    }
    p->width = static_cast<int>(u32(18));
    p->height = static_cast<int>(u32(22));
    p->bits = static_cast<int>(u16(28));
    p->compression = static_cast<int>(u32(30));
    // A negative height read through the cast also fails here, so only bottom-up files are taken.
    if (p->width <= 0 || p->height <= 0 || p->width > 8192 || p->height > 8192) {
        *why = "bad size";
        return false;
    }
    p->rgb.assign(static_cast<size_t>(p->width) * p->height, 0);
    size_t pos = 54;
    std::vector<uint32_t> palette;
    if (p->bits == 8) {
        // A zero count means a full 256-entry palette. Each entry takes four bytes in blue, green,
        // red order, and the fourth byte is dropped.
        uint32_t n = u32(46);
        if (n == 0)
            n = 256;
        if (n > 256 || pos + 4 * n > d.size()) {
            *why = "bad palette";
            return false;
        }
        for (uint32_t i = 0; i < n; i++)
            palette.push_back(d[pos + 4 * i] | d[pos + 4 * i + 1] << 8 | d[pos + 4 * i + 2] << 16);
        pos += 4 * n;
    }
    const int w = p->width, h = p->height;
    // File row 0 is the bottom of the picture, so it lands on the last row of rgb.
    auto set = [&](int x, int row, uint32_t v) { p->rgb[static_cast<size_t>(h - 1 - row) * w + x] = v; };
    if (p->bits == 24 || p->bits == 32 || (p->bits == 8 && p->compression == 0)) {
        if (p->compression != 0) {
            *why = "compressed true colour";
            return false;
        }
        const size_t bpp = static_cast<size_t>(p->bits / 8);
        // Rows are padded to a multiple of 4 bytes: a width of 5 at 24 bits is 15 bytes, padded to
        // 16. 32-bit rows are already multiples of 4.
        const size_t stride = p->bits == 32 ? w * 4 : ((w * bpp + 3) & ~size_t{3});
        if (pos + stride * h > d.size()) {
            *why = "pixels cut short";
            return false;
        }
        for (int row = 0; row < h; row++)
            for (int x = 0; x < w; x++) {
                const size_t o = pos + stride * row + bpp * x;
                if (bpp == 1) {
                    // An 8-bit index past a short palette is refused before it could read beyond
                    // the palette vector.
                    if (d[o] >= palette.size()) {
                        *why = "index beyond the palette";
                        return false;
                    }
                    set(x, row, palette[d[o]]);
                } else {
                    set(x, row, d[o] | d[o + 1] << 8 | d[o + 2] << 16);
                }
            }
        return true;
    }
    if (p->bits != 8 || p->compression != 1) {
        *why = "unsupported depth or compression";
        return false;
    }
    int x = 0, row = 0;
    // RLE8 reads byte pairs. A positive count repeats one palette index, 0 0 ends a row, 0 1 ends
    // the picture, 0 2 (a position move) is refused, and 0 n copies n literal indices.
    while (pos + 1 < d.size()) {
        const uint8_t a = d[pos], b = d[pos + 1];
        pos += 2;
        if (a > 0) {
            if (b >= palette.size() || row >= h || x + a > w) {
                *why = "run outside the picture";
                return false;
            }
            for (int i = 0; i < a; i++)
                set(x++, row, palette[b]);
        } else if (b == 0) {
            // A row must be completely filled before its end mark, so no pixel is left at the
            // initial zero.
            if (x != w) {
                *why = "short row";
                return false;
            }
            x = 0;
            row++;
        } else if (b == 1) {
            // The end mark is taken only right after the last row's pixels, with no row-end before
            // it. A two-row picture therefore needs one 0 0, then 0 1.
            if (row != h - 1 || x != w) {
                *why = "picture ends early";
                return false;
            }
            return true;
        } else if (b == 2) {
            *why = "position delta";
            return false;
        } else {
            if (pos + b > d.size() || row >= h || x + b > w) {
                *why = "literal outside the picture";
                return false;
            }
            for (int i = 0; i < b; i++) {
                if (d[pos + i] >= palette.size()) {
                    *why = "index beyond the palette";
                    return false;
                }
                set(x++, row, palette[d[pos + i]]);
            }
            // Literal runs are padded to an even byte count, so 3 indices take 4 bytes.
            pos += b + (b & 1);
        }
    }
    *why = "no end of picture";
    // Running out of data before an end-of-picture mark fails.
    return false;
}

inline bool Load(const std::string& path, Picture* p, std::string* why)
{
    const auto d = ReadAll(path);
    if (d.empty()) {
        *why = "cannot read " + path;
        return false;
    }
    return Decode(d, p, why);
}

} // namespace bmpread
