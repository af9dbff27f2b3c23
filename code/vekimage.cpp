/*
 * Describes pixel formats by channel masks, maps them to and from Direct3D 9 formats, and edits
 * and converts vekImage pixels. A vekImage keeps all mip levels back to back in one buffer, with
 * per-level width, height, pitch and size arrays. Create computes that layout and allocates it,
 * Attach wraps caller memory that Free then leaves alone, and GetLevelData finds a level by
 * summing the sizes before it. Per-pixel work goes through ReadPixel and WritePixel, which handle
 * only 16-, 24- and 32-bit little-endian pixels and treat 16 bits as A1R5G5B5 in 8-bit channel
 * form. CopyToSurface repacks the top level into a locked surface's masks, while CreateFromSurface
 * and CopyFromRaw both go through CopyPixels, which resamples any masked source into the image.
 */
#include "vekimage.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "vekbytes.h"

using namespace d3d9;

namespace {

// An 8-bit channel of a float colour component: x 255, truncated, kept within 0..255.
uint32_t Channel8(float c)
{
    const float v = c * 255.0f;
    // Negative values and NaN fail the > 0 test and give 0. A value of 1.0 gives exactly 255, and
    // 0.5 gives 127.5, which is truncated to 127.
    if (!(v > 0.0f))
        return 0;
    return v >= 255.0f ? 255u : static_cast<uint32_t>(v);
}

// Inverse of Channel8 up to truncation: 255 maps to 1.0 and 127 to about 0.498.
float ChannelFloat(uint32_t c) { return static_cast<float>(c) * (1.0f / 255.0f); }

// Channels as 8-bit values held in 32-bit fields, so they can be shifted into a packed word
// without casts.
struct Argb
{
    uint32_t a, r, g, b;
};

// Unpacks A1R5G5B5: the top bit becomes alpha 0 or 255, and each 5-bit field is shifted left by 3,
// so 31 becomes 248 rather than 255.
Argb Read16(uint16_t w)
{
    return {(w & 0x8000u) ? 255u : 0u, ((w >> 10) & 31u) << 3, ((w >> 5) & 31u) << 3, (w & 31u) << 3};
}

// Packs to A1R5G5B5. Any non-zero alpha sets the top bit, and each channel keeps only its top 5
// bits, so red 200 (binary 11001000) keeps 25.
uint16_t Write16(const Argb& c)
{
    return static_cast<uint16_t>((c.a ? 0x8000u : 0u) | ((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3));
}

// A pixel of 16, 24 or 32 bits as 8-bit channels.
Argb ReadPixel(const uint8_t* p, uint32_t bits)
{
    // Bytes are little-endian B, G, R and then A; 24-bit pixels have no alpha and read as opaque.
    // Any bit count other than 16 or 24 is read as 32-bit, so callers check PlainBits first.
    switch (bits) {
    case 16:
        return Read16(vekLe16(p));
    case 24:
        return {255u, p[2], p[1], p[0]};
    default: {
        const uint32_t v = vekLe32(p);
        return {v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF};
    }
    }
}

void WritePixel(uint8_t* p, uint32_t bits, const Argb& c)
{
    // A 24-bit write drops alpha, and a 16-bit write keeps only whether alpha is non-zero.
    switch (bits) {
    case 16:
        vekStoreLe16(p, Write16(c));
        break;
    case 24:
        p[0] = static_cast<uint8_t>(c.b);
        p[1] = static_cast<uint8_t>(c.g);
        p[2] = static_cast<uint8_t>(c.r);
        break;
    default:
        vekStoreLe32(p, (c.a << 24) | (c.r << 16) | (c.g << 8) | c.b);
        break;
    }
}

// The only layouts ReadPixel and WritePixel handle; the per-pixel methods refuse or skip anything
// else, including compressed images.
bool PlainBits(uint32_t bits) { return bits == 16 || bits == 24 || bits == 32; }

// A channel value of `count` bits brought to `target` bits.
uint32_t Rescale(uint32_t value, uint32_t count, uint32_t target)
{
    // Widening shifts left and narrowing shifts right, with no copying of high bits into the new
    // low bits, so 5-bit 31 taken to 8 bits gives 248. A difference of 32 or more gives 0 instead
    // of a shift the language leaves undefined.
    if (count == target)
        return value;
    if (count < target)
        return target - count >= 32 ? 0 : value << (target - count);
    return count - target >= 32 ? 0 : value >> (count - target);
}

// The channel of a raw pixel widened (or narrowed) to 8 bits; 0 for a missing channel.
uint32_t Extract8(uint32_t pixel, uint32_t mask, uint32_t shift, uint32_t count)
{
    // A format without this channel (mask 0) reads as 0, so a source with no alpha field yields
    // alpha 0.
    if (!mask || count == 0)
        return 0;
    return Rescale((pixel & mask) >> shift, count, 8) & 0xFF;
}

uint32_t LoadRaw(const uint8_t* p, int32_t bytes)
{
    // Assembles the given number of bytes as a little-endian value; CopyPixels only passes 1 to 4.
    uint32_t v = 0;
    for (int32_t i = 0; i < bytes; ++i)
        v |= static_cast<uint32_t>(p[i]) << (8 * i);
    return v;
}

} // namespace

// ---- Pixel formats ---------------------------------------------------------------------------

uint32_t vekMaskShift(uint32_t mask)
{
    // Position of the lowest set bit, so 0xFF00 gives 8. An empty mask gives 0 rather than looping
    // forever.
    if (!mask)
        return 0;
    uint32_t shift = 0;
    while (!(mask & 1u)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

uint32_t vekMaskBits(uint32_t mask)
{
    if (!mask)
        return 0;
    // Counts the run of set bits that starts at the lowest one: 0x7E0 shifts down to 0x3F and
    // counts 6. Bits above a gap in the mask are not counted.
    mask >>= vekMaskShift(mask);
    uint32_t count = 0;
    while (mask & 1u) {
        mask >>= 1;
        ++count;
    }
    return count;
}

vekPixelFormat vekPixelFormatFromMasks(uint32_t alpha, uint32_t red, uint32_t green, uint32_t blue, uint32_t u,
                                       uint32_t v, uint32_t l)
{
    // Each channel gets a mask, a shift and a width, so a raw pixel's channel is (pixel & mask) >>
    // shift and is that many bits wide. pixelBits and compression are left as vekPixelFormat
    // constructs them.
    vekPixelFormat f;
    f.alphaMask = alpha;
    f.redMask = red;
    f.greenMask = green;
    f.blueMask = blue;
    f.rgbMask = red | green | blue;
    f.uMask = u;
    f.vMask = v;
    f.lMask = l;
    f.alphaShift = vekMaskShift(alpha);
    f.redShift = vekMaskShift(red);
    f.greenShift = vekMaskShift(green);
    f.blueShift = vekMaskShift(blue);
    f.uShift = vekMaskShift(u);
    f.vShift = vekMaskShift(v);
    f.lShift = vekMaskShift(l);
    f.alphaBits = vekMaskBits(alpha);
    f.redBits = vekMaskBits(red);
    f.greenBits = vekMaskBits(green);
    f.blueBits = vekMaskBits(blue);
    f.uBits = vekMaskBits(u);
    f.vBits = vekMaskBits(v);
    f.lBits = vekMaskBits(l);
    return f;
}

namespace {

// Only the three 8-bit-per-channel formats get pixelBits, because R8G8B8 and X8R8G8B8 have
// identical masks and differ only in pixel size.
vekPixelFormat WithPixelBits(vekPixelFormat f, uint32_t bits)
{
    f.pixelBits = bits;
    return f;
}

} // namespace

vekPixelFormat vekDescribeFormat(D3DFORMAT format)
{
    // Any format not listed here, the DXT ones included, gives a default-constructed description.
    switch (format) {
    case D3DFMT_R8G8B8:
        return WithPixelBits(vekPixelFormatFromMasks(0, 0xFF0000, 0xFF00, 0xFF), 24);
    case D3DFMT_A8R8G8B8:
        return WithPixelBits(vekPixelFormatFromMasks(0xFF000000u, 0xFF0000, 0xFF00, 0xFF), 32);
    case D3DFMT_X8R8G8B8:
        return WithPixelBits(vekPixelFormatFromMasks(0, 0xFF0000, 0xFF00, 0xFF), 32);
    case D3DFMT_R5G6B5:
        return vekPixelFormatFromMasks(0, 0xF800, 0x7E0, 0x1F);
    case D3DFMT_X1R5G5B5:
        return vekPixelFormatFromMasks(0, 0x7C00, 0x3E0, 0x1F);
    case D3DFMT_A1R5G5B5:
        return vekPixelFormatFromMasks(0x8000, 0x7C00, 0x3E0, 0x1F);
    case D3DFMT_A4R4G4B4:
        return vekPixelFormatFromMasks(0xF000, 0xF00, 0xF0, 0xF);
    case D3DFMT_R3G3B2:
        return vekPixelFormatFromMasks(0, 0xE0, 0x1C, 0x3);
    case D3DFMT_A8:
        return vekPixelFormatFromMasks(0xFF, 0, 0, 0);
    case D3DFMT_A8R3G3B2:
        return vekPixelFormatFromMasks(0xFF00, 0xE0, 0x1C, 0x3);
    case D3DFMT_X4R4G4B4:
        return vekPixelFormatFromMasks(0, 0xF00, 0xF0, 0xF);
    case D3DFMT_V8U8:
        return vekPixelFormatFromMasks(0, 0, 0, 0, 0xFF, 0xFF00);
    case D3DFMT_L6V5U5:
        return vekPixelFormatFromMasks(0, 0, 0, 0, 0x1F, 0x3E0, 0xFC00);
    case D3DFMT_X8L8V8U8:
        return vekPixelFormatFromMasks(0, 0, 0, 0, 0xFF, 0xFF00, 0xFF0000);
    default:
        return vekPixelFormat();
    }
}

// Reverse of vekDescribeFormat for the formats listed here. A compression code of 1 to 5 picks
// DXT1 to DXT5 directly and reports 16 bits. Otherwise the alpha and colour masks are matched
// against kOrder, and the first match wins.
bool vekFormatOfDescription(const vekPixelFormat& d, D3DFORMAT* format, uint32_t* bits)
{
    static const D3DFORMAT kCompressed[] = {D3DFMT_DXT1, D3DFMT_DXT2, D3DFMT_DXT3, D3DFMT_DXT4, D3DFMT_DXT5};
    if (d.compression >= 1 && d.compression <= 5) {
        if (format)
            *format = kCompressed[d.compression - 1];
        if (bits)
            *bits = 16;
        return true;
    }
    // Only the alpha, red, green and blue masks are compared; u, v and l masks are not, so the
    // bump formats are never returned.
    static const D3DFORMAT kOrder[] = {D3DFMT_A8,       D3DFMT_R5G6B5,   D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5,
                                       D3DFMT_A4R4G4B4, D3DFMT_A8R3G3B2, D3DFMT_X4R4G4B4};
    D3DFORMAT found = D3DFMT_UNKNOWN;
    for (D3DFORMAT candidate : kOrder) {
        const vekPixelFormat c = vekDescribeFormat(candidate);
        if (c.alphaMask == d.alphaMask && c.redMask == d.redMask && c.greenMask == d.greenMask &&
            c.blueMask == d.blueMask) {
            found = candidate;
            break;
        }
    }
    uint32_t padding = 0;
    // These 8-bit masks are shared by three formats, so pixelBits and alpha decide. No alpha at 32
    // bits gives X8R8G8B8 with 8 padding bits, no alpha otherwise gives R8G8B8, and a full
    // top-byte alpha gives A8R8G8B8. Any other alpha mask fails.
    if (found == D3DFMT_UNKNOWN && d.redMask == 0xFF0000 && d.greenMask == 0xFF00 && d.blueMask == 0xFF) {
        if (d.alphaMask == 0 && d.pixelBits == 32) {
            found = D3DFMT_X8R8G8B8;
            padding = 8;
        } else if (d.alphaMask == 0) {
            found = D3DFMT_R8G8B8;
        } else if (d.alphaMask == 0xFF000000u) {
            found = D3DFMT_A8R8G8B8;
        }
    }
    if (found == D3DFMT_UNKNOWN)
        return false;
    if (format)
        *format = found;
    if (bits)
        *bits = d.alphaBits + d.redBits + d.greenBits + d.blueBits + padding;
    return true;
}

uint32_t vekColourToARGB(const vekColour& c)
{
    // Opaque white (all components 1.0) gives 0xFFFFFFFF; components outside 0..1 saturate through
    // Channel8.
    return (Channel8(c.a) << 24) | (Channel8(c.r) << 16) | (Channel8(c.g) << 8) | Channel8(c.b);
}

uint16_t vekColourToARGB1555(const vekColour& c)
{
    // Alpha is a single bit here, so any alpha of at least 1/255 makes the pixel opaque.
    return Write16({Channel8(c.a), Channel8(c.r), Channel8(c.g), Channel8(c.b)});
}

// ---- Image -----------------------------------------------------------------------------------

uint8_t* vekImage::GetLevelData(int32_t level) const
{
    // Levels sit back to back, so a level's offset is the sum of the sizes before it. Level 2 of a
    // 64x64 32-bit image starts at 16384 + 4096 = 20480.
    if (level < 0 || level >= m_levelCount || !m_pixels)
        return nullptr;
    size_t offset = 0;
    for (int32_t i = 0; i < level; ++i)
        offset += m_levelSizes[i];
    return m_pixels + offset;
}

uint32_t vekImage::GetTotalSize() const
{
    uint32_t total = 0;
    // The loop is also bounded by kMaxLevels, so a bad level count cannot read past the size
    // arrays.
    for (int32_t i = 0; i < m_levelCount && i < kMaxLevels; ++i)
        total += m_levelSizes[i];
    return total;
}

int32_t vekImage::LevelRows(int32_t level) const
{
    if (level < 0 || level >= kMaxLevels)
        return 0;
    // Compressed data is stored in 4x4 blocks, so a compressed level has one row per four pixel
    // rows, and at least one: height 10 gives 3 and height 2 gives 1.
    return IsCompressed() ? std::max(1, (m_heights[level] + 3) / 4) : m_heights[level];
}

// Wraps caller memory as a one-level image without copying it. m_notOwned stops Free from deleting
// the memory, so the caller must keep it alive while it is attached. The last argument is ignored.
void vekImage::Attach(int32_t width, int32_t height, uint32_t bits, uint32_t pitch, void* data, int32_t)
{
    Free();
    m_widths[0] = width;
    m_heights[0] = height;
    m_bitsPerPixel = bits;
    m_pitches[0] = pitch;
    m_levelSizes[0] = static_cast<uint32_t>(height) * pitch;
    m_pixels = static_cast<uint8_t*>(data);
    m_levelCount = 1;
    m_notOwned = 1;
    m_sizeFactor = 1.0f;
}

bool vekImage::Create(int32_t width, int32_t height, uint32_t bits, float sizeFactor, bool withMips, int32_t maxLevels)
{
    Free();
    m_levelCount = 0;
    // Rejects empty sizes, bit counts of 0 or above 128, and factors outside (0, 1]. The test is
    // written as !(sizeFactor > 0) so that a NaN factor fails too.
    if (width < 1 || height < 1 || bits == 0 || bits > 128 || !(sizeFactor > 0.0f) || sizeFactor > 1.0f)
        return false;
    m_bitsPerPixel = bits;
    m_sizeFactor = sizeFactor;
    const bool blocks = IsCompressed();
    // Fills the arrays for one level and returns its unclamped size. The caller's total can
    // therefore still detect an oversize chain even though each stored value is capped at
    // kMaxBytes.
    auto layout = [&](int32_t level, int32_t w, int32_t h) -> int64_t {
        int64_t pitch, size;
        if (blocks) {
            // Pitch is the block count across times bits / 8. With width 10 and bits 64, that is 3
            // blocks of 8 bytes, so the pitch is 24; height 10 gives 3 block rows, so the size is
            // 72.
            pitch = int64_t(std::max(1, (w + 3) / 4)) * (bits / 8);
            size = pitch * std::max(1, (h + 3) / 4);
        } else {
            // Pitch is width times bytes per pixel, scaled by sizeFactor and truncated. With a
            // factor of 1, 100 pixels at 24 bits give a pitch of 300.
            pitch = static_cast<int64_t>(static_cast<double>(int64_t(w) * bits / 8) * sizeFactor);
            size = static_cast<int64_t>(static_cast<double>(pitch) * h * sizeFactor);
        }
        m_widths[level] = w;
        m_heights[level] = h;
        m_pitches[level] = static_cast<uint32_t>(std::min<int64_t>(pitch, kMaxBytes));
        m_levelSizes[level] = static_cast<uint32_t>(std::min<int64_t>(size, kMaxBytes));
        return size;
    };

    int64_t total = layout(0, width, height);
    int32_t count = 1;
    const int32_t limit = std::clamp(maxLevels, 1, kMaxLevels);
    int32_t w = width, h = height;
    // Width halves first, and height halves with it only while it is at least 2; once width
    // reaches 1, only height keeps halving. An 8x2 image yields 4x1, 2x1 and 1x1, then stops.
    while (withMips && count < limit) {
        if (w > 1) {
            w /= 2;
            if (h >= 2)
                h /= 2;
        } else {
            if (h < 2)
                break;
            h /= 2;
        }
        total += layout(count, w, h);
        ++count;
    }
    // The whole chain must fit in kMaxBytes. The arrays were already filled, so Free clears them
    // before the failure is reported.
    if (total > kMaxBytes) {
        Free();
        return false;
    }
    // The buffer is value-initialised, so a new image starts with every byte zero.
    m_pixels = new (std::nothrow) uint8_t[static_cast<size_t>(total)]();
    if (!m_pixels) {
        Free();
        return false;
    }
    // m_levelCount is set only on success; after a failure it stays 0, which the per-pixel methods
    // treat as an empty image.
    m_notOwned = 0;
    m_levelCount = count;
    return true;
}

void vekImage::Free()
{
    // Attached memory is left to its owner. m_levelCount is not reset here, but GetLevelData
    // returns null afterwards because m_pixels is null.
    if (!m_notOwned)
        delete[] m_pixels;
    m_pixels = nullptr;
    m_notOwned = 0;
    for (int32_t i = 0; i < kMaxLevels; ++i) {
        m_widths[i] = m_heights[i] = 0;
        m_levelSizes[i] = m_pitches[i] = 0;
    }
}

bool vekImage::GetPixel(int32_t x, int32_t y, vekColour* colour, int32_t level) const
{
    // Fails for an out-of-range level or coordinate, an unsupported depth or a null output.
    // Channels come back as floats in 0..1, so a 16-bit red of 31 reads as 248/255.
    if (level < 0 || level >= m_levelCount || x < 0 || y < 0 || x >= m_widths[level] || y >= m_heights[level] ||
        !PlainBits(m_bitsPerPixel) || !colour)
        return false;
    const uint8_t* data = GetLevelData(level);
    if (!data)
        return false;
    const Argb c = ReadPixel(data + size_t(m_pitches[level]) * y + size_t(x) * (m_bitsPerPixel / 8), m_bitsPerPixel);
    *colour = vekColour(ChannelFloat(c.r), ChannelFloat(c.g), ChannelFloat(c.b), ChannelFloat(c.a));
    return true;
}

bool vekImage::SetPixel(int32_t x, int32_t y, const vekColour& colour, int32_t level)
{
    if (level < 0 || level >= m_levelCount || x < 0 || y < 0 || x >= m_widths[level] || y >= m_heights[level] ||
        !PlainBits(m_bitsPerPixel))
        return false;
    uint8_t* data = GetLevelData(level);
    if (!data)
        return false;
    // Components saturate to 0..255 before packing, so a value written to and read back from a
    // 16-bit pixel loses the low 3 bits of each channel.
    WritePixel(data + size_t(m_pitches[level]) * y + size_t(x) * (m_bitsPerPixel / 8), m_bitsPerPixel,
               {Channel8(colour.a), Channel8(colour.r), Channel8(colour.g), Channel8(colour.b)});
    return true;
}

namespace {

// Calls f(pixel address) for every pixel of every level of a plain image.
template <class F>
void ForEachPixel(vekImage& image, F f)
{
    // Steps through rows by each level's pitch, so bytes of row padding are never passed to f;
    // levels without data are skipped.
    if (!PlainBits(image.m_bitsPerPixel))
        return;
    const uint32_t bytes = image.m_bitsPerPixel / 8;
    for (int32_t level = 0; level < image.m_levelCount; ++level) {
        uint8_t* data = image.GetLevelData(level);
        if (!data)
            continue;
        for (int32_t y = 0; y < image.m_heights[level]; ++y) {
            uint8_t* row = data + size_t(image.m_pitches[level]) * y;
            for (int32_t x = 0; x < image.m_widths[level]; ++x)
                f(row + size_t(x) * bytes);
        }
    }
}

} // namespace

bool vekImage::ReplaceColour(const vekColour& from, const vekColour& to)
{
    // Matches exact packed values in the image's own depth, so both colours are first packed the
    // same way the pixels are; 24-bit pixels compare their B, G, R bytes. Other depths change
    // nothing but still return true.
    switch (m_bitsPerPixel) {
    case 32: {
        const uint32_t a = vekColourToARGB(from), b = vekColourToARGB(to);
        ForEachPixel(*this, [&](uint8_t* p) {
            if (vekLe32(p) == a)
                vekStoreLe32(p, b);
        });
        break;
    }
    case 16: {
        const uint16_t a = vekColourToARGB1555(from), b = vekColourToARGB1555(to);
        ForEachPixel(*this, [&](uint8_t* p) {
            if (vekLe16(p) == a)
                vekStoreLe16(p, b);
        });
        break;
    }
    case 24: {
        const uint8_t a[3] = {static_cast<uint8_t>(Channel8(from.b)), static_cast<uint8_t>(Channel8(from.g)),
                              static_cast<uint8_t>(Channel8(from.r))};
        const uint8_t b[3] = {static_cast<uint8_t>(Channel8(to.b)), static_cast<uint8_t>(Channel8(to.g)),
                              static_cast<uint8_t>(Channel8(to.r))};
        ForEachPixel(*this, [&](uint8_t* p) {
            if (std::memcmp(p, a, 3) == 0)
                std::memcpy(p, b, 3);
        });
        break;
    }
    default:
        break;
    }
    return true;
}

bool vekImage::AlphaFromBrightness()
{
    // An empty image passes at any depth and is only marked as having alpha; a non-empty one must
    // be 16 or 32 bits. In 32 bits, alpha becomes the brightest of B, G and R, so (10, 200, 50)
    // gets 200.
    if (m_levelCount > 0 && m_bitsPerPixel != 16 && m_bitsPerPixel != 32)
        return false;
    if (m_bitsPerPixel == 32) {
        ForEachPixel(*this, [](uint8_t* p) { p[3] = std::max({p[0], p[1], p[2]}); });
    } else if (m_bitsPerPixel == 16) {
        // With a single alpha bit, any non-black pixel becomes opaque and pure black becomes
        // transparent.
        ForEachPixel(*this, [](uint8_t* p) {
            const uint16_t w = vekLe16(p);
            vekStoreLe16(p, static_cast<uint16_t>((w & 0x7FFF) ? (w | 0x8000) : (w & 0x7FFF)));
        });
    }
    m_hasAlpha = 1;
    return true;
}

bool vekImage::Invert()
{
    if (m_bitsPerPixel == 32) {
        // Alpha in byte 3 is left unchanged.
        ForEachPixel(*this, [](uint8_t* p) {
            p[0] = static_cast<uint8_t>(255 - p[0]);
            p[1] = static_cast<uint8_t>(255 - p[1]);
            p[2] = static_cast<uint8_t>(255 - p[2]);
        });
        return true;
    }
    if (m_bitsPerPixel == 16) {
        ForEachPixel(*this, [](uint8_t* p) {
            const uint16_t w = vekLe16(p);
            // Keeps the alpha bit and flips the 15 colour bits, so 0x7C00 (pure red, transparent)
            // becomes 0x03FF.
            vekStoreLe16(p, static_cast<uint16_t>((w & 0x8000) | (~w & 0x7FFF)));
        });
        return true;
    }
    // Other depths fail unless the image is empty.
    return m_levelCount == 0;
}

bool vekImage::ScaleColours(float factor)
{
    // Truncates toward zero: 100 times 1.5 gives 150, and 200 times 1.5 gives 255.
    auto scale = [factor](uint32_t c) -> uint32_t {
        const float v = static_cast<float>(c) * factor;
        // Above 255, and below 0 (compared unsigned), gives 255.
        if (!(v >= 0.0f) || v >= 256.0f)
            return 255;
        return std::min<uint32_t>(static_cast<uint32_t>(v), 255);
    };
    if (m_bitsPerPixel == 32) {
        ForEachPixel(*this, [&](uint8_t* p) {
            for (int i = 0; i < 3; ++i)
                p[i] = static_cast<uint8_t>(scale(p[i]));
        });
        return true;
    }
    if (m_bitsPerPixel == 16) {
        ForEachPixel(*this, [&](uint8_t* p) {
            // Each channel goes to 8-bit form and back, so a factor of 1.0 leaves it unchanged.
            // The pixel's original alpha bit is put back afterwards.
            Argb c = Read16(vekLe16(p));
            c.r = scale(c.r);
            c.g = scale(c.g);
            c.b = scale(c.b);
            vekStoreLe16(p, static_cast<uint16_t>((vekLe16(p) & 0x8000) | (Write16(c) & 0x7FFF)));
        });
        return true;
    }
    return m_levelCount == 0;
}

void vekImage::FlipVertical()
{
    // Rows of DXT blocks cannot be swapped as pixel rows.
    if (IsCompressed())
        return;
    for (int32_t level = 0; level < m_levelCount; ++level) {
        const uint32_t pitch = m_pitches[level];
        uint8_t* data = GetLevelData(level);
        if (pitch == 0 || !data)
            continue;
        // The row count is bounded by what the level's size holds, so the swap never runs past the
        // buffer. With an odd count, the middle row stays where it is.
        const int32_t rows = std::min<int64_t>(m_heights[level], m_levelSizes[level] / pitch);
        uint8_t* line = new uint8_t[pitch];
        for (int32_t y = 0; y < rows / 2; ++y) {
            uint8_t* a = data + size_t(pitch) * y;
            uint8_t* b = data + size_t(pitch) * (rows - 1 - y);
            std::memcpy(line, a, pitch);
            std::memcpy(a, b, pitch);
            std::memcpy(b, line, pitch);
        }
        delete[] line;
    }
}

// An empty image succeeds without touching the surface. Otherwise the top level must fit inside
// the surface at (x, y), and only 16- and 32-bit surfaces are written.
bool vekImage::CopyToSurface(Surface* surface, int32_t x, int32_t y)
{
    const int32_t width = m_widths[0], height = m_heights[0];
    if (width == 0 || height == 0 || m_levelCount == 0)
        return true;
    if (!surface || !m_pixels || !PlainBits(m_bitsPerPixel) || x < 0 || y < 0)
        return false;
    D3DSURFACE_DESC desc;
    if (FAILED(surface->GetDesc(&desc)))
        return false;
    if (int64_t(x) + width > desc.Width || int64_t(y) + height > desc.Height)
        return false;
    const vekPixelFormat f = vekDescribeFormat(desc.Format);
    const int surfaceBits = FormatBitsPerPixel(desc.Format);
    if (surfaceBits != 16 && surfaceBits != 32)
        return false;
    const win32::RECT rect{x, y, x + width, y + height};
    D3DLOCKED_RECT locked;
    if (FAILED(surface->LockRect(&locked, &rect, D3DLOCK_NOSYSLOCK)))
        return false;
    // Channels as 8-bit values for a 32-bit surface; for a 16-bit surface narrowed by the
    // A1R5G5B5 rule first. Then brought to the surface's channel sizes and places.
    const bool narrow = surfaceBits == 16;
    // For example, red 200 from a 32-bit image going to an R5G6B5 surface is narrowed to 25 and
    // stays 25 in the 5-bit red field. Green 200 is also narrowed to 25, then widened to 50 for
    // the 6-bit green field.
    const uint32_t count = narrow ? 5 : 8, alphaCount = narrow ? 1 : 8;
    const uint32_t bytes = m_bitsPerPixel / 8;
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t* src = m_pixels + size_t(m_pitches[0]) * row;
        auto* dst = static_cast<uint8_t*>(locked.pBits) + size_t(locked.Pitch) * row;
        for (int32_t col = 0; col < width; ++col) {
            const Argb c = ReadPixel(src + size_t(col) * bytes, m_bitsPerPixel);
            const uint32_t a = narrow ? (c.a ? 1u : 0u) : c.a;
            const uint32_t r = narrow ? c.r >> 3 : c.r, g = narrow ? c.g >> 3 : c.g, b = narrow ? c.b >> 3 : c.b;
            uint32_t v = 0;
            // Surfaces without an alpha field get no alpha bits.
            if (f.alphaMask)
                v |= (Rescale(a, alphaCount, f.alphaBits) << f.alphaShift) & f.alphaMask;
            v |= (Rescale(r, count, f.redBits) << f.redShift) & f.redMask;
            v |= (Rescale(g, count, f.greenBits) << f.greenShift) & f.greenMask;
            v |= (Rescale(b, count, f.blueBits) << f.blueShift) & f.blueMask;
            if (narrow)
                vekStoreLe16(dst + size_t(col) * 2, static_cast<uint16_t>(v));
            else
                vekStoreLe32(dst + size_t(col) * 4, v);
        }
    }
    surface->UnlockRect();
    return true;
}

// Nearest-neighbour resample into the top level. An image with no pixels yet is first created at
// 32 bits and the source size; an existing image keeps its size and the source is stretched or
// shrunk to fit. Destination row y reads source row y * height / imageHeight, clamped, so an image
// 100 rows high filled from 50 source rows reads each source row twice.
bool vekImage::CopyPixels(const uint8_t* source, int32_t sourcePitch, int32_t width, int32_t height, int32_t bits,
                          const vekPixelFormat& f)
{
    if (!source || width < 1 || height < 1 || bits < 8 || bits > 32 || bits % 8 != 0)
        return false;
    if (!m_pixels && !Create(width, height, 32, 1.0f, false))
        return false;
    if (m_bitsPerPixel != 16 && m_bitsPerPixel != 24 && m_bitsPerPixel != 32)
        return false;
    const int32_t sourceBytes = bits / 8;
    const int32_t imageWidth = m_widths[0], imageHeight = m_heights[0];
    const uint32_t bytes = m_bitsPerPixel / 8;
    for (int32_t y = 0; y < imageHeight; ++y) {
        const int32_t sy =
            std::min(height - 1, static_cast<int32_t>(static_cast<float>(y) * static_cast<float>(height) /
                                                      static_cast<float>(imageHeight)));
        const uint8_t* srcRow = source + static_cast<ptrdiff_t>(sourcePitch) * sy;
        uint8_t* dst = m_pixels + size_t(m_pitches[0]) * y;
        for (int32_t x = 0; x < imageWidth; ++x) {
            const int32_t sx =
                std::min(width - 1, static_cast<int32_t>(static_cast<float>(x) * static_cast<float>(width) /
                                                         static_cast<float>(imageWidth)));
            // Each channel is extracted with the source format's mask and widened to 8 bits;
            // channels the format lacks come out as 0.
            const uint32_t p = LoadRaw(srcRow + size_t(sx) * sourceBytes, sourceBytes);
            const Argb c{
                Extract8(p, f.alphaMask, f.alphaShift, f.alphaBits), Extract8(p, f.redMask, f.redShift, f.redBits),
                Extract8(p, f.greenMask, f.greenShift, f.greenBits), Extract8(p, f.blueMask, f.blueShift, f.blueBits)};
            WritePixel(dst + size_t(x) * bytes, m_bitsPerPixel, c);
        }
    }
    return true;
}

bool vekImage::CreateFromSurface(Surface* surface, const win32::RECT* rect)
{
    if (!surface)
        return false;
    D3DSURFACE_DESC desc;
    if (FAILED(surface->GetDesc(&desc)))
        return false;
    int32_t left = 0, top = 0, width = static_cast<int32_t>(desc.Width), height = static_cast<int32_t>(desc.Height);
    if (rect) {
        left = rect->left;
        top = rect->top;
        width = rect->right - rect->left + 1;
        height = rect->bottom - rect->top + 1;
    }
    // Width and height are cut down to multiples of 4 and must be at least 4, so a 130x98 surface
    // is read as 128x96.
    width -= width % 4;
    height -= height % 4;
    if (width < 4 || height < 4)
        return false;
    const int bits = FormatBitsPerPixel(desc.Format);
    if (bits != 16 && bits != 32)
        return false;
    const win32::RECT lockRect{left, top, left + width, top + height};
    D3DLOCKED_RECT locked;
    if (FAILED(surface->LockRect(&locked, &lockRect, D3DLOCK_READONLY)))
        return false;
    // Because this goes through CopyPixels, an image that already has pixels is resampled to its
    // own size rather than replaced.
    const bool ok = CopyPixels(static_cast<const uint8_t*>(locked.pBits), locked.Pitch, width, height, bits,
                               vekDescribeFormat(desc.Format));
    surface->UnlockRect();
    return ok;
}

bool vekImage::CopyFromRaw(const void* source, int32_t sourcePitch, int32_t width, int32_t height, int32_t bits,
                           const vekPixelFormat& format)
{
    return CopyPixels(static_cast<const uint8_t*>(source), sourcePitch, width, height, bits, format);
}

// An empty source gives an empty clone that carries only the alpha and format fields. Otherwise
// the clone gets a fresh owned buffer with the same size, depth, factor and level count, so
// cloning an attached image gives an independent copy. Returns null if that allocation fails.
vekImage* vekImage::Clone() const
{
    auto* clone = new vekImage;
    clone->m_hasAlpha = m_hasAlpha;
    clone->m_format = m_format;
    clone->m_hasFormat = m_hasFormat;
    if (m_levelCount < 1 || !m_pixels)
        return clone;
    // Passing the level count as the limit rebuilds the same chain, because Create halves the
    // sizes the same way each time.
    if (!clone->Create(m_widths[0], m_heights[0], m_bitsPerPixel, m_sizeFactor, m_levelCount >= 2, m_levelCount)) {
        delete clone;
        return nullptr;
    }
    // Row by row: an attached source may have a wider pitch than the clone's layout.
    for (int32_t level = 0; level < clone->m_levelCount && level < m_levelCount; ++level) {
        const uint8_t* src = GetLevelData(level);
        uint8_t* dst = clone->GetLevelData(level);
        const uint32_t rowBytes = std::min(m_pitches[level], clone->m_pitches[level]);
        const int32_t rows = std::min(LevelRows(level), clone->LevelRows(level));
        for (int32_t y = 0; y < rows; ++y) {
            // Stops before copying any row that would reach past the source level's size.
            if (size_t(y) * m_pitches[level] + rowBytes > m_levelSizes[level])
                break;
            std::memcpy(dst + size_t(clone->m_pitches[level]) * y, src + size_t(m_pitches[level]) * y, rowBytes);
        }
    }
    return clone;
}
