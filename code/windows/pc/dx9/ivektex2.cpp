/*
 * Fills Direct3D 9 textures from engine images. CreateDeviceTexture picks the device size through
 * vekDeviceTextureSize and a format from an explicit description, the bump format, the display
 * format or a search of alpha formats, then creates a managed or render-target texture. Upload
 * walks the texture's levels, locking each and passing it to CopyLevel, which either copies an
 * image level of the same size byte for byte or converts image level 0 pixel by pixel, or to
 * CopyBumpLevel for bump formats; both add to m_videoBytes. With averaged levels a LevelChannels
 * object carries each level's 8-bit channels so the next level is made by halving it. LoadCube
 * fills a cube texture from six DDS faces and ReadBack copies level 0 back into an image.
 */
#include "ivektex2.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ivek.h"
#include "vekbytes.h"
#include "vekerror.h"
#include "vekimageload.h"
#include "vekreport.h"

using namespace d3d9;

namespace {

const char* const kSource = "ivektex2";

// Smallest power of two not below n, capped at 2^30 so the shift cannot overflow; 300 gives 512
// and any n up to 1 gives 1.
int32_t NextPowerOfTwo(int32_t n)
{
    int32_t p = 1;
    while (p < n && p < (1 << 30))
        p <<= 1;
    return p;
}

struct Channels
{
    // Each channel is 0 to 255 but held in 32 bits so that weighted sums and packing shifts do not
    // overflow.
    uint32_t a, r, g, b;
};

// A pixel of image level 0 as 8-bit channels (16-bit A1R5G5B5 widened, 24-bit opaque).
Channels ImagePixel(const uint8_t* p, uint32_t bits)
{
    // The 5-bit channels are shifted up by 3, so a full 31 reads as 248, not 255.
    if (bits == 16) {
        const uint32_t w = vekLe16(p);
        return {(w & 0x8000u) ? 255u : 0u, ((w >> 10) & 31u) << 3, ((w >> 5) & 31u) << 3, (w & 31u) << 3};
    }
    // Image bytes are in blue, green, red order, with alpha as the fourth byte for 32-bit pixels.
    if (bits == 24)
        return {255u, p[2], p[1], p[0]};
    return {p[3], p[2], p[1], p[0]};
}

// One image pixel a level pixel reads along an axis, with its share of the level pixel.
struct Tap
{
    int32_t index;
    float weight;
};

// The image pixels each level pixel reads along one axis: the nearest one, or, when averaged
// and the level is smaller than the image, every pixel it covers by the part it covers.
std::vector<std::vector<Tap>> AxisTaps(int32_t levelSize, int32_t imageSize, bool averaged)
{
    std::vector<std::vector<Tap>> taps(static_cast<size_t>(levelSize));
    // For a 5-pixel image on a 2-pixel level the scale is 2.5: level pixel 0 covers image pixels 0
    // and 1 with weight 0.4 each and pixel 2 with 0.2, summing to 1.
    const double scale = static_cast<double>(imageSize) / static_cast<double>(levelSize);
    for (int32_t pos = 0; pos < levelSize; ++pos) {
        std::vector<Tap>& t = taps[static_cast<size_t>(pos)];
        // Nearest sampling truncates pos times image over level; the min keeps float rounding from
        // reaching past the last image pixel, and a 3-pixel image on a 4-pixel level maps pixel 3
        // to 2.
        if (!averaged || levelSize >= imageSize) {
            const int32_t nearest = static_cast<int32_t>(static_cast<float>(pos) * static_cast<float>(imageSize) /
                                                         static_cast<float>(levelSize));
            t.push_back({std::min(imageSize - 1, nearest), 1.0f});
            continue;
        }
        const double start = pos * scale, end = (pos + 1) * scale;
        // Starts at the pixel holding start and stops before end; the covered test drops any zero
        // share that rounding leaves at a boundary.
        for (int32_t i = static_cast<int32_t>(start); i < imageSize && i < end; ++i) {
            const double covered = std::min(end, i + 1.0) - std::max(start, static_cast<double>(i));
            if (covered > 0.0)
                t.push_back({i, static_cast<float>(covered / scale)});
        }
    }
    return taps;
}

// The weighted mean of the image pixels under a level pixel. With alpha the colours count by
// their alpha, so that transparent pixels lend the edge no colour.
Channels AveragePixel(const uint8_t* source, uint32_t pitch, uint32_t bits, const std::vector<Tap>& rows,
                      const std::vector<Tap>& columns, bool alphaWeighted)
{
    // colourWeight is the sum of the weights used for colour: about 1 unweighted, but with alpha
    // weighting it is 0 when every pixel under the level pixel is transparent.
    float a = 0.0f, r = 0.0f, g = 0.0f, b = 0.0f, colourWeight = 0.0f;
    for (const Tap& row : rows)
        for (const Tap& column : columns) {
            const Channels c =
                ImagePixel(source + size_t(pitch) * size_t(row.index) + size_t(column.index) * (bits / 8), bits);
            const float w = row.weight * column.weight;
            // With alpha weighting, half opaque red and half transparent black gives alpha 128 and
            // a red of 255, since the transparent pixel adds weight 0 to the colours.
            const float cw = alphaWeighted ? w * static_cast<float>(c.a) : w;
            a += w * static_cast<float>(c.a);
            r += cw * static_cast<float>(c.r);
            g += cw * static_cast<float>(c.g);
            b += cw * static_cast<float>(c.b);
            colourWeight += cw;
        }
    // Adding 0.5 rounds to the nearest; the clamp keeps float error inside 0 to 255.
    auto channel = [](float v) { return static_cast<uint32_t>(std::clamp(v + 0.5f, 0.0f, 255.0f)); };
    // Written as a negated test so a NaN weight also takes this branch; such a pixel keeps its
    // alpha with black colour.
    if (!(colourWeight > 0.0f))
        return {channel(a), 0, 0, 0};
    return {channel(a), channel(r / colourWeight), channel(g / colourWeight), channel(b / colourWeight)};
}

uint32_t RangeChannel(uint32_t c, float low, float high)
{
    // Maps 0 to 255 onto low to high: with low 0.2 and high 0.6, 255 gives 0.6 and then 153;
    // results above 1 clamp to 255 and any at or below 0 give 0.
    float v = low + (high - low) * static_cast<float>(c) / 255.0f;
    if (v > 1.0f)
        v = 1.0f;
    if (!(v > 0.0f))
        return 0;
    return static_cast<uint32_t>(v * 255.0f);
}

// Keeps the top count bits: 200 into 5 bits gives 25; a count of 0 shifts every 8-bit value to 0.
uint32_t Narrow(uint32_t c, uint32_t count) { return count >= 8 ? c : c >> (8 - count); }

void WriteValue(uint8_t* p, uint32_t bits, uint32_t v)
{
    if (bits == 16) {
        vekStoreLe16(p, v);
    } else if (bits == 24) {
        // A 24-bit pixel is stored as its low 16 bits little-endian plus the third byte.
        vekStoreLe16(p, v);
        p[2] = static_cast<uint8_t>(v >> 16);
    } else {
        vekStoreLe32(p, v);
    }
}

// A pixel's 8-bit channels as a level keeps them for the level below it.
struct Texel
{
    uint8_t a, r, g, b;
};

Texel ToTexel(const Channels& c)
{
    return {static_cast<uint8_t>(c.a), static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.g), static_cast<uint8_t>(c.b)};
}

// What a level does to its 8-bit channels as it writes them: the colour range, the narrowing to
// the format's bits, the colour key and the flip.
struct LevelWriter
{
    vekPixelFormat format;
    uint32_t bits;
    vekColour low, high;
    // ranged, keyed, flipped and key are worked out once per level by CopyLevel.
    bool ranged, keyed, flipped;
    uint32_t key;

    template <class PixelAt>
    void Write(uint8_t* dst, int32_t pitch, int32_t width, int32_t height, const PixelAt& pixelAt) const
    {
        const vekPixelFormat& f = format;
        for (int32_t y = 0; y < height; ++y) {
            // With the flip, image row y lands in level row height minus 1 minus y.
            uint8_t* row = dst + static_cast<size_t>(pitch) * (flipped ? height - 1 - y : y);
            for (int32_t x = 0; x < width; ++x) {
                Channels c = pixelAt(x, y);
                if (ranged) {
                    c.a = RangeChannel(c.a, low.a, high.a);
                    c.r = RangeChannel(c.r, low.r, high.r);
                    c.g = RangeChannel(c.g, low.g, high.g);
                    c.b = RangeChannel(c.b, low.b, high.b);
                }
                // Each narrowed channel is shifted to its place and added; for A1R5G5B5, an alpha
                // of 255 narrows to 1 and lands on bit 15.
                uint32_t v = (Narrow(c.a, f.alphaBits) << f.alphaShift) + (Narrow(c.r, f.redBits) << f.redShift) +
                             (Narrow(c.g, f.greenBits) << f.greenShift) + (Narrow(c.b, f.blueBits) << f.blueShift);
                // Without an alpha channel only the colour bits are kept.
                if (f.alphaMask == 0)
                    v &= f.rgbMask;
                // With a key, a pixel whose colour bits equal the key gets alpha bits 0 and every
                // other pixel gets all alpha bits set, whatever alpha it had.
                if (keyed)
                    v = (v & f.rgbMask) == key ? (v & f.rgbMask) : ((v & f.rgbMask) | f.alphaMask);
                WriteValue(row + size_t(x) * (bits / 8), bits, v);
            }
        }
    }
};

// The pixels above that a level pixel takes along one axis: two, the last of an odd size three,
// one where the level keeps the size of the one above.
struct Span
{
    int32_t first, count;
};

Span SpanAbove(int32_t pos, int32_t size, int32_t aboveSize)
{
    // A step of 2 when halving, 1 when the axis keeps its size; the last pixel takes every pixel
    // left, so a 5-wide level above a 2-wide one gives pixel 0 columns 0 and 1 and pixel 1 columns
    // 2 to 4.
    const int32_t step = aboveSize > size ? 2 : 1;
    const int32_t first = pos * step;
    return {first, pos == size - 1 ? aboveSize - first : step};
}

// Rounded to the nearest, halves up.
uint32_t RoundedMean(uint32_t sum, uint32_t weight) { return (sum + weight / 2) / weight; }

// Image level 0 read as a level's channels.
struct ImageChannels
{
    const uint8_t* pixels;
    uint32_t pitch, bits;
    int32_t width, height;

    Channels At(int32_t x, int32_t y) const
    {
        return ImagePixel(pixels + size_t(pitch) * size_t(y) + size_t(x) * (bits / 8), bits);
    }
};

} // namespace

// The 8-bit channels of the last averaged level written, the source of the next one; without
// texels that level has the image's own size and pixels.
struct ivekTexture2::LevelChannels
{
    // A width of 0 means no level has been recorded yet, so the first level never halves from the
    // chain.
    int32_t width = 0, height = 0;
    std::vector<Texel> texels;

    Channels At(int32_t x, int32_t y) const
    {
        const Texel& t = texels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
        return {t.a, t.r, t.g, t.b};
    }

    // This level, of the given size, from the one above it (this one, in place, or the image):
    // each pixel the mean of the 2 x 2 pixels above it, an odd size's last row or column joining
    // the last pixel. Alpha is a plain mean; with alphaWeighted the colours count by their alpha,
    // as when sampling the image. In place each pixel is written at or before the first one it
    // reads, so no pixel is overwritten before the pixels below read it.
    template <class Above>
    void Halve(const Above& above, int32_t levelWidth, int32_t levelHeight, bool alphaWeighted)
    {
        // The size above is read before the loop, and width and height change only at the end, so
        // when above is this object its At keeps indexing rows by the larger level's width while
        // the smaller one is written over it.
        const int32_t aboveWidth = above.width, aboveHeight = above.height;
        const size_t size = static_cast<size_t>(levelWidth) * static_cast<size_t>(levelHeight);
        // The vector only grows; in place the level is smaller, so no resize happens and the
        // storage being read stays where it is.
        if (texels.size() < size)
            texels.resize(size);
        Texel* out = texels.data();
        for (int32_t y = 0; y < levelHeight; ++y) {
            const Span rows = SpanAbove(y, levelHeight, aboveHeight);
            for (int32_t x = 0; x < levelWidth; ++x) {
                const Span columns = SpanAbove(x, levelWidth, aboveWidth);
                uint32_t a = 0, r = 0, g = 0, b = 0;
                for (int32_t j = rows.first; j < rows.first + rows.count; ++j)
                    for (int32_t i = columns.first; i < columns.first + columns.count; ++i) {
                        const Channels c = above.At(i, j);
                        // With alpha weighting each pixel's colour counts by its alpha; at most 9
                        // pixels times 255 times 255 keeps the sums well inside 32 bits.
                        const uint32_t w = alphaWeighted ? c.a : 1u;
                        a += c.a;
                        r += w * c.r;
                        g += w * c.g;
                        b += w * c.b;
                    }
                // Four pixels in the usual case, six on an odd last row or column, nine at an odd
                // corner, two or three where one axis keeps its size.
                const uint32_t count = static_cast<uint32_t>(rows.count * columns.count);
                const uint32_t colourWeight = alphaWeighted ? a : count;
                Channels mean{RoundedMean(a, count), 0, 0, 0};
                if (colourWeight != 0)
                    mean = {mean.a, RoundedMean(r, colourWeight), RoundedMean(g, colourWeight),
                            RoundedMean(b, colourWeight)};
                *out++ = ToTexel(mean);
            }
        }
        width = levelWidth;
        height = levelHeight;
    }
};

void vekDeviceTextureSize(int32_t width, int32_t height, DWORD textureCaps, int32_t maxWidth, int32_t maxHeight,
                          int32_t* outWidth, int32_t* outHeight)
{
    // Sizes below 1 become 1; for 300 by 100 with POW2, SQUAREONLY and a 256 limit the steps give
    // 512 by 128, then 512 by 512, then 256 by 256.
    int32_t w = std::max(width, 1), h = std::max(height, 1);
    if (textureCaps & D3DPTEXTURECAPS_POW2) {
        w = NextPowerOfTwo(w);
        h = NextPowerOfTwo(h);
    }
    if (textureCaps & D3DPTEXTURECAPS_SQUAREONLY)
        w = h = std::max(w, h);
    if (maxWidth > 0)
        w = std::min(w, maxWidth);
    if (maxHeight > 0)
        h = std::min(h, maxHeight);
    *outWidth = w;
    *outHeight = h;
}

ivekTexture2* vekNewTextureArray() { return vekNewArray<ivekTexture2>(1); }

// The qualified call names this class's release directly, as virtual calls from a destructor do
// not reach derived classes.
ivekTexture2::~ivekTexture2() { ivekTexture2::ReleaseDeviceTexture(); }

int32_t ivekTexture2::Release(bool destroy)
{
    // The object is freed only when the count reaches zero and destroy is set; array elements go
    // back through vekDeleteArray, the counterpart of vekNewArray.
    const int32_t count = --m_refCount;
    if (count == 0 && destroy) {
        if (m_arrayElement)
            vekDeleteArray(this);
        else
            delete this;
    }
    return count;
}

void ivekTexture2::ReleaseDeviceTexture()
{
    // Both pointers are nulled after release, so a second call does nothing.
    if (m_texture) {
        m_texture->Release();
        m_texture = nullptr;
    }
    if (m_cubeTexture) {
        m_cubeTexture->Release();
        m_cubeTexture = nullptr;
    }
}

vekTexture* ivekTexture2::Grab()
{
    AddRef(1);
    return this;
}

vekPixelFormat ivekTexture2::DescriptionFromFormat(const D3DFORMAT* format)
{
    // A null format describes the texture's own m_format.
    return vekDescribeFormat(format ? *format : m_format);
}

bool ivekTexture2::FormatFromDescription(const vekPixelFormat& description, D3DFORMAT* format, uint32_t* bits)
{
    return vekFormatOfDescription(description, format ? format : &m_format, bits ? bits : &m_bits);
}

uint32_t ivekTexture2::VideoMemoryBytes() { return HasDeviceTexture() ? m_videoBytes : 0; }

BaseTexture* ivekTexture2::DeviceTexture() const
{
    if (m_texture)
        return m_texture;
    return m_cubeTexture;
}

bool ivekTexture2::CreateDeviceTexture(int32_t width, int32_t height, uint32_t flags, uint32_t, bool alpha,
                                       const vekPixelFormat* description)
{
    // The old device texture goes first, so any failure below leaves none.
    ReleaseDeviceTexture();
    if (!g_vekDevice || !g_vekEngine)
        return false;
    D3DCAPS9 caps;
    HRESULT hr = g_vekDevice->GetDeviceCaps(&caps);
    if (FAILED(hr))
        return vekReportError(hr, VEK_LEVEL_HRESULT | VEK_LEVEL_BOX, kSource, 351);

    // A positive engine limit takes the place of the device's own maximum.
    const int32_t maxW = g_vekEngine->m_maxTextureWidth > 0 ? g_vekEngine->m_maxTextureWidth
                                                            : static_cast<int32_t>(caps.MaxTextureWidth);
    const int32_t maxH = g_vekEngine->m_maxTextureHeight > 0 ? g_vekEngine->m_maxTextureHeight
                                                             : static_cast<int32_t>(caps.MaxTextureHeight);
    int32_t w = 0, h = 0;
    vekDeviceTextureSize(width, height, caps.TextureCaps, maxW, maxH, &w, &h);
    // The device size is recorded before creation; ReadBack copies level 0 at this size.
    m_deviceWidth = w;
    m_deviceHeight = h;

    const vekModeRecord* mode = g_vekEngine->m_currentMode;
    const D3DFORMAT displayFormat = mode ? mode->format : D3DFMT_X8R8G8B8;
    const uint32_t displayBits = mode ? static_cast<uint32_t>(mode->colourBits) : 32;
    // An image with its own format brings its own levels; others get the whole chain.
    const bool mips = g_vekEngine->m_caps.mipMapping && g_vekEngine->m_options.mipMapping;
    // A level count of 0 asks Direct3D for the whole chain down to 1 by 1.
    UINT levels = mips ? 0 : 1;
    if (mips && description && m_image && m_image->m_hasFormat)
        levels = static_cast<UINT>(std::max(m_image->m_levelCount, 1));

    // The format comes from the explicit description, else the mode's bump format, else the
    // display format when no alpha is needed, else the alpha search below.
    if (description) {
        if (!FormatFromDescription(*description, &m_format, &m_bits))
            return false;
    } else if ((flags & VEK_TEX_BUMP) && g_vekEngine->m_caps.bumpMapping && g_vekEngine->m_options.bumpMapping &&
               mode) {
        m_format = mode->bumpFormat;
        m_bits = 0;
    } else if (!alpha) {
        m_format = displayFormat;
        m_bits = displayBits;
    } else {
        // Displays with 8 or more bits per channel try the 32-bit alpha format first, 16-bit
        // displays try the 16-bit ones first, and any other display format has no candidates.
        static const D3DFORMAT kWide[] = {D3DFMT_A8R8G8B8, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_A8R3G3B2};
        static const D3DFORMAT kNarrow[] = {D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_A8R3G3B2, D3DFMT_A8R8G8B8};
        const D3DFORMAT* candidates = nullptr;
        switch (displayFormat) {
        case D3DFMT_R8G8B8:
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
        case D3DFMT_A2R10G10B10:
            candidates = kWide;
            break;
        case D3DFMT_R5G6B5:
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
            candidates = kNarrow;
            break;
        default:
            break;
        }
        const UINT adapter = g_vekEngine->m_currentAdapter ? g_vekEngine->m_currentAdapter->ordinal : 0;
        const D3DDEVTYPE type = g_vekEngine->m_currentDevice ? g_vekEngine->m_currentDevice->type : D3DDEVTYPE_HAL;
        // The first candidate the device accepts becomes the format; the managed texture is
        // created here and the function returns without reaching the render-target branch.
        for (int i = 0; candidates && g_vekEngine->m_d3d && i < 4; ++i) {
            if (FAILED(g_vekEngine->m_d3d->CheckDeviceFormat(adapter, type, displayFormat, 0, D3DRTYPE_TEXTURE,
                                                             candidates[i])))
                continue;
            m_format = candidates[i];
            m_bits = candidates[i] == D3DFMT_A8R8G8B8 ? 32 : 16;
            hr = g_vekDevice->CreateTexture(static_cast<UINT>(w), static_cast<UINT>(h), levels, 0, m_format,
                                            D3DPOOL_MANAGED, &m_texture, nullptr);
            if (FAILED(hr)) {
                m_texture = nullptr;
                return vekReportError(hr, VEK_LEVEL_HRESULT | VEK_LEVEL_BOX, kSource, 439);
            }
            return true;
        }
        // When no candidate is accepted, the error is reported and creation goes on below with the
        // display format.
        vekReportError(VEK_ERR_NO_ALPHA_TEXTURE, VEK_LEVEL_BOX, kSource, 443);
        m_format = displayFormat;
        m_bits = displayBits;
    }

    // A render target gets a single level in the default pool, after its format is checked for
    // render-target use.
    if (flags & VEK_TEX_RENDER_TARGET) {
        if (!g_vekEngine->m_d3d ||
            FAILED(hr = g_vekEngine->m_d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, m_format, D3DUSAGE_RENDERTARGET,
                                                              D3DRTYPE_TEXTURE, m_format)))
            return vekReportError(g_vekEngine->m_d3d ? hr : D3DERR_NOTAVAILABLE, VEK_LEVEL_HRESULT | VEK_LEVEL_BOX,
                                  kSource, 463);
        hr = g_vekDevice->CreateTexture(static_cast<UINT>(w), static_cast<UINT>(h), 1, D3DUSAGE_RENDERTARGET, m_format,
                                        D3DPOOL_DEFAULT, &m_texture, nullptr);
    } else {
        hr = g_vekDevice->CreateTexture(static_cast<UINT>(w), static_cast<UINT>(h), levels, 0, m_format,
                                        D3DPOOL_MANAGED, &m_texture, nullptr);
    }
    // The pointer is nulled so HasDeviceTexture and DeviceTexture see no texture after a failed
    // creation.
    if (FAILED(hr)) {
        m_texture = nullptr;
        return vekReportError(hr, VEK_LEVEL_HRESULT | VEK_LEVEL_BOX, kSource, 471);
    }
    return true;
}

uint8_t* ivekTexture2::LockLevel(int32_t level, int32_t* pitch)
{
    // Cube textures and negative levels cannot be locked here; a failed lock also yields null.
    if (!m_texture || m_isCube || level < 0)
        return nullptr;
    D3DLOCKED_RECT locked;
    if (FAILED(m_texture->LockRect(static_cast<UINT>(level), &locked, nullptr, 0)))
        return nullptr;
    if (pitch)
        *pitch = locked.Pitch;
    return static_cast<uint8_t*>(locked.pBits);
}

void ivekTexture2::UnlockLevel(int32_t level)
{
    if (m_texture && level >= 0)
        m_texture->UnlockRect(static_cast<UINT>(level));
}

bool ivekTexture2::Upload(vekImage* image, uint32_t flags)
{
    // Without an image the upload fails.
    if (!HasDeviceTexture())
        return false;
    if (!g_vekEngine || m_isCube || !m_texture)
        return true;
    if (!image)
        return false;
    // The byte count is rebuilt from zero, each level adding its own size.
    m_videoBytes = 0;
    LevelChannels levelAbove;
    // Averaged levels are the only case that carries channels from one level to the next.
    LevelChannels* chain = (flags & VEK_TEX_AVERAGED_LEVELS) ? &levelAbove : nullptr;
    const UINT levels = m_texture->GetLevelCount();
    for (UINT level = 0; level < levels; ++level) {
        D3DSURFACE_DESC desc;
        // A level whose description cannot be read is skipped and gets no data.
        if (FAILED(m_texture->GetLevelDesc(level, &desc)))
            continue;
        int32_t pitch = 0;
        uint8_t* bits = LockLevel(static_cast<int32_t>(level), &pitch);
        const int32_t w = static_cast<int32_t>(desc.Width), h = static_cast<int32_t>(desc.Height);
        // Images with their own format are copied as they are, bump formats get height
        // differences, and all others are converted from image level 0.
        if (image->m_hasFormat) {
            if (bits)
                CopyLevel(bits, pitch, w, h, image, flags, nullptr);
        } else if ((flags & VEK_TEX_BUMP) && (DescriptionFromFormat(nullptr).uMask != 0)) {
            if (bits)
                CopyBumpLevel(bits, pitch, w, h, image);
        } else if (bits || chain) {
            // A level that cannot be locked is still made in the chain for the levels below it.
            CopyLevel(bits, pitch, w, h, image, flags, chain);
        }
        // Only a level that was locked is unlocked.
        if (bits)
            UnlockLevel(static_cast<int32_t>(level));
    }
    return true;
}

void ivekTexture2::CopyLevel(uint8_t* bits, int32_t pitch, int32_t levelWidth, int32_t levelHeight,
                             const vekImage* image, uint32_t flags, LevelChannels* chain)
{
    if (image->m_hasFormat) {
        // The image level of the same size, row by row in case the pitches differ.
        for (int32_t i = 0; i < image->m_levelCount; ++i) {
            // A device level is matched to an image level by exact size; with no match the level
            // keeps whatever it held.
            if (image->m_widths[i] != levelWidth || image->m_heights[i] != levelHeight)
                continue;
            const uint8_t* src = image->GetLevelData(i);
            const int32_t rows = image->LevelRows(i);
            // Each row copies the smaller of the two pitches.
            const uint32_t rowBytes = std::min<uint32_t>(image->m_pitches[i], static_cast<uint32_t>(pitch));
            for (int32_t y = 0; src && y < rows; ++y)
                std::memcpy(bits + static_cast<size_t>(pitch) * y, src + size_t(image->m_pitches[i]) * y, rowBytes);
            m_videoBytes += image->m_levelSizes[i];
            return;
        }
        return;
    }

    const uint32_t imageBits = image->m_bitsPerPixel;
    const uint8_t* source = image->GetLevelData(0);
    // Only 16-, 24- and 32-bit images and 2-, 3- or 4-byte device formats are converted; anything
    // else leaves the level as it was.
    if (!source || (imageBits != 16 && imageBits != 24 && imageBits != 32))
        return;
    const vekPixelFormat f = DescriptionFromFormat(nullptr);
    const uint32_t destBytes = m_bits / 8;
    if (destBytes != 2 && destBytes != 3 && destBytes != 4)
        return;
    const int32_t imageWidth = image->m_widths[0], imageHeight = image->m_heights[0];
    // The identity range is low colour 0 with low alpha 1 and high all 1; any other value turns
    // ranging on, and then a low and high alpha of 1 maps every alpha to 255.
    const bool ranged = m_colourLow.r != 0.0f || m_colourLow.g != 0.0f || m_colourLow.b != 0.0f ||
                        m_colourLow.a != 1.0f || m_colourHigh.r != 1.0f || m_colourHigh.g != 1.0f ||
                        m_colourHigh.b != 1.0f || m_colourHigh.a != 1.0f;
    // Keying needs an alpha channel; the white key is all colour bits set, the black key is 0, and
    // with both flags white wins.
    const bool keyed = f.alphaMask != 0 && (flags & (VEK_TEX_KEY_WHITE | VEK_TEX_KEY_BLACK));
    const uint32_t key = (flags & VEK_TEX_KEY_WHITE) ? f.rgbMask : 0;
    const LevelWriter writer{f, m_bits, m_colourLow, m_colourHigh, ranged, keyed, (flags & VEK_TEX_FLIP) != 0, key};
    const bool alphaWeighted = f.alphaMask != 0;

    // The chain holds a level at least this size: empty texels mean that level was the image
    // itself, so the halving reads the image; otherwise it halves the kept level in place.
    if (chain && chain->width >= levelWidth && chain->height >= levelHeight) {
        if (chain->texels.empty())
            chain->Halve(ImageChannels{source, image->m_pitches[0], imageBits, imageWidth, imageHeight}, levelWidth,
                         levelHeight, alphaWeighted);
        else
            chain->Halve(*chain, levelWidth, levelHeight, alphaWeighted);
        if (bits)
            writer.Write(bits, pitch, levelWidth, levelHeight,
                         [chain](int32_t x, int32_t y) { return chain->At(x, y); });
    } else {
        const bool averaged = (flags & VEK_TEX_AVERAGED_LEVELS) != 0;
        const std::vector<std::vector<Tap>> rowTaps = AxisTaps(levelHeight, imageHeight, averaged);
        const std::vector<std::vector<Tap>> columnTaps = AxisTaps(levelWidth, imageWidth, averaged);
        // A single tap reads its image pixel directly, skipping the weighted mean.
        const auto sampled = [&](int32_t x, int32_t y) {
            const std::vector<Tap>& rows = rowTaps[static_cast<size_t>(y)];
            const std::vector<Tap>& columns = columnTaps[static_cast<size_t>(x)];
            return rows.size() == 1 && columns.size() == 1
                       ? ImagePixel(source + size_t(image->m_pitches[0]) * size_t(rows[0].index) +
                                        size_t(columns[0].index) * (imageBits / 8),
                                    imageBits)
                       : AveragePixel(source, image->m_pitches[0], imageBits, rows, columns, alphaWeighted);
        };
        // When the first level's size differs from the image, its sampled channels are kept, and
        // the level is written from the kept copy so the level below halves exactly what this one
        // shows.
        if (chain && (levelWidth != imageWidth || levelHeight != imageHeight)) {
            // A first level of another size than the image's, kept for the ones below it.
            chain->width = levelWidth;
            chain->height = levelHeight;
            chain->texels.resize(static_cast<size_t>(levelWidth) * static_cast<size_t>(levelHeight));
            Texel* kept = chain->texels.data();
            for (int32_t y = 0; y < levelHeight; ++y)
                for (int32_t x = 0; x < levelWidth; ++x)
                    *kept++ = ToTexel(sampled(x, y));
            if (bits)
                writer.Write(bits, pitch, levelWidth, levelHeight,
                             [chain](int32_t x, int32_t y) { return chain->At(x, y); });
        } else {
            if (bits)
                writer.Write(bits, pitch, levelWidth, levelHeight, sampled);
            // A level of the image's size records its size with no texels, so the next level
            // halves from the image itself.
            if (chain) {
                // The level below reads the image itself.
                chain->width = levelWidth;
                chain->height = levelHeight;
                chain->texels.clear();
            }
        }
    }
    // The level is counted at the image's bytes per pixel.
    if (bits)
        m_videoBytes += (imageBits / 8) * static_cast<uint32_t>(levelWidth) * static_cast<uint32_t>(levelHeight);
}

void ivekTexture2::CopyBumpLevel(uint8_t* bits, int32_t pitch, int32_t levelWidth, int32_t levelHeight,
                                 const vekImage* image)
{
    // Heights are the blue bytes of the 32-bit image, read at the level's size.
    const uint8_t* source = image->GetLevelData(0);
    // Heights are read only from 32-bit images.
    if (!source || image->m_bitsPerPixel != 32)
        return;
    // A level larger than the image fills only its top-left part at the image's size.
    const int32_t w = std::min(levelWidth, image->m_widths[0]);
    const int32_t h = std::min(levelHeight, image->m_heights[0]);
    const vekPixelFormat f = DescriptionFromFormat(nullptr);
    auto height = [&](int32_t x, int32_t y) {
        // Neighbours wrap at the edges: x of -1 reads column w minus 1.
        x = (x + w) % w;
        y = (y + h) % h;
        return static_cast<int32_t>(static_cast<int8_t>(source[size_t(image->m_pitches[0]) * y + size_t(x) * 4]));
    };
    // Formats of up to 16 bits pack the masked du, dv and luminance into a word; wider ones take
    // one byte each with a zero fourth byte.
    const bool word = f.uBits + f.vBits + f.lBits <= 16;
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* dst = bits + static_cast<size_t>(pitch) * y;
        for (int32_t x = 0; x < w; ++x) {
            // du is the left height minus the right, shifted down to fit uBits: with 5 bits the
            // difference is shifted right by 3.
            const int32_t du = (height(x - 1, y) - height(x + 1, y)) >> (8 - static_cast<int32_t>(f.uBits));
            const int32_t dv = (height(x, y - 1) - height(x, y + 1)) >> (8 - static_cast<int32_t>(f.vBits));
            // Luminance is 63 where the height exceeds 1 and 127 elsewhere, narrowed to at most 8
            // bits of lBits.
            const int32_t lum = (height(x, y) > 1 ? 63 : 127) >> (8 - static_cast<int32_t>(std::min(f.lBits, 8u)));
            if (word) {
                const uint32_t v = ((static_cast<uint32_t>(du) & (f.uMask >> f.uShift)) << f.uShift) +
                                   ((static_cast<uint32_t>(dv) & (f.vMask >> f.vShift)) << f.vShift) +
                                   ((static_cast<uint32_t>(lum) & (f.lMask >> f.lShift)) << f.lShift);
                vekStoreLe16(dst + x * 2, v);
            } else {
                dst[x * 4 + 0] = static_cast<uint8_t>(du);
                dst[x * 4 + 1] = static_cast<uint8_t>(dv);
                dst[x * 4 + 2] = static_cast<uint8_t>(lum);
                dst[x * 4 + 3] = 0;
            }
        }
    }
    // Counted at the image's 4 bytes per pixel.
    m_videoBytes +=
        (image->m_bitsPerPixel / 8) * static_cast<uint32_t>(levelWidth) * static_cast<uint32_t>(levelHeight);
}

bool ivekTexture2::ReadBack(vekImage* image)
{
    if (!m_texture)
        return false;
    // Cube textures, a missing engine or a missing image report success without copying.
    if (m_isCube || !g_vekEngine || !image)
        return true;
    int32_t pitch = 0;
    uint8_t* bits = LockLevel(0, &pitch);
    if (!bits)
        return false;
    // Copies at the device size and format recorded when the texture was created.
    const bool ok = image->CopyFromRaw(bits, pitch, m_deviceWidth, m_deviceHeight, static_cast<int32_t>(m_bits),
                                       DescriptionFromFormat(nullptr));
    UnlockLevel(0);
    return ok;
}

bool ivekTexture2::LoadCube()
{
    if (m_name.empty() || !g_vekDevice)
        return false;
    ReleaseDeviceTexture();
    vekImage* faces[6] = {};
    if (!vekReadCubeImage(m_name.c_str(), VEK_IMAGE_DDS, faces))
        return false;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    uint32_t bits = 0;
    bool ok = vekFormatOfDescription(faces[0]->m_format, &format, &bits);
    if (ok) {
        // The cube's edge and level count come from face 0.
        ok = SUCCEEDED(g_vekDevice->CreateCubeTexture(static_cast<UINT>(faces[0]->m_widths[0]),
                                                      static_cast<UINT>(faces[0]->m_levelCount), 0, format,
                                                      D3DPOOL_MANAGED, &m_cubeTexture, nullptr));
    }
    m_videoBytes = 0;
    // A level that fails to lock is skipped and not counted.
    for (int face = 0; ok && face < 6; ++face) {
        const vekImage* image = faces[face];
        for (int32_t level = 0; level < image->m_levelCount; ++level) {
            D3DLOCKED_RECT locked;
            if (FAILED(m_cubeTexture->LockRect(static_cast<D3DCUBEMAP_FACES>(face), static_cast<UINT>(level), &locked,
                                               nullptr, 0)))
                continue;
            const uint8_t* src = image->GetLevelData(level);
            const uint32_t rowBytes = std::min<uint32_t>(image->m_pitches[level], static_cast<uint32_t>(locked.Pitch));
            for (int32_t y = 0; y < image->LevelRows(level); ++y)
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(locked.Pitch) * y,
                            src + size_t(image->m_pitches[level]) * y, rowBytes);
            m_cubeTexture->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), static_cast<UINT>(level));
            m_videoBytes += image->m_levelSizes[level];
        }
    }
    // Format, bits and size are stored only once the whole cube has been made.
    if (ok) {
        m_format = format;
        m_bits = bits;
        m_deviceWidth = m_deviceHeight = faces[0]->m_widths[0];
    }
    // The six face images are freed whether or not creation succeeded.
    for (vekImage* face : faces)
        delete face;
    return ok;
}
