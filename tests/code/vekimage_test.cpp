/*
 * Tests vekImage, whose Create lays out a mip chain level after level in one m_pixels buffer and
 * records each level's width, height, pitch and byte size in parallel arrays. The tests read those
 * public arrays and raw bytes directly, so they pin down the memory layout as well as the results
 * of pixel access, the whole-image colour operations, FlipVertical, Clone and CopyFromRaw.
 * Block-compressed images are made with a factor of 0.25 and the bit count of one 4×4 block, and
 * per-pixel calls refuse them. The last tests convert D3DFORMAT values to vekPixelFormat
 * descriptions and back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "vekimage.h"

namespace {

using namespace d3d9;

// One expected mip level: width, height, pitch in bytes per row (per row of blocks for compressed
// images) and the level's total byte size.
struct Level
{
    int32_t w, h;
    uint32_t pitch, size;
};

// Arguments for one Create call and the levels it must produce; maxLevels caps the chain length.
struct CreateCase
{
    const char* name;
    int32_t w, h;
    uint32_t bits;
    float factor;
    bool mips;
    int32_t maxLevels;
    std::vector<Level> levels;
};

TEST(ImageCreate, LevelSizesAndPitches)
{
    // Worked examples: 5×3 halves with truncation to 2×1 and then 1×1, a side already at 1 stays
    // at 1, and 24-bit rows take 3 bytes per pixel with no rounding up to four. Compressed sizes
    // are scaled by the factor and rounded up to whole blocks, so 5×5 at 0.25 is 2×2 blocks of 16
    // bytes, pitch 32 and size 64, and a 1×1 DXT1 level still costs one 8-byte block.
    const CreateCase cases[] = {
        {"5x3 chain stops at 1x1", 5, 3, 32, 1.0f, true, 16, {{5, 3, 20, 60}, {2, 1, 8, 8}, {1, 1, 4, 4}}},
        {"1x8 halves the height", 1, 8, 32, 1.0f, true, 16, {{1, 8, 4, 32}, {1, 4, 4, 16}, {1, 2, 4, 8}, {1, 1, 4, 4}}},
        {"24-bit rows are not padded", 3, 2, 24, 1.0f, false, 16, {{3, 2, 9, 18}}},
        {"16-bit", 3, 3, 16, 1.0f, false, 16, {{3, 3, 6, 18}}},
        {"DXT1 256x256", 256, 256, 64, 0.25f, false, 16, {{256, 256, 512, 32768}}},
        {"DXT1 small levels take whole blocks", 4, 4, 64, 0.25f, true, 16, {{4, 4, 8, 8}, {2, 2, 8, 8}, {1, 1, 8, 8}}},
        {"DXT5 5x5 rounds up to 2x2 blocks", 5, 5, 128, 0.25f, false, 16, {{5, 5, 32, 64}}},
        {"DXT3 8x2", 8, 2, 128, 0.25f, false, 16, {{8, 2, 32, 32}}},
        {"the chain is bounded", 8, 8, 32, 1.0f, true, 2, {{8, 8, 32, 256}, {4, 4, 16, 64}}},
    };
    for (const CreateCase& c : cases) {
        vekImage image;
        ASSERT_TRUE(image.Create(c.w, c.h, c.bits, c.factor, c.mips, c.maxLevels)) << c.name;
        ASSERT_EQ(image.m_levelCount, static_cast<int32_t>(c.levels.size())) << c.name;
        uint32_t total = 0;
        for (size_t i = 0; i < c.levels.size(); ++i) {
            EXPECT_EQ(image.m_widths[i], c.levels[i].w) << c.name << " level " << i;
            EXPECT_EQ(image.m_heights[i], c.levels[i].h) << c.name << " level " << i;
            EXPECT_EQ(image.m_pitches[i], c.levels[i].pitch) << c.name << " level " << i;
            EXPECT_EQ(image.m_levelSizes[i], c.levels[i].size) << c.name << " level " << i;
            // Levels sit back to back, so level i begins at m_pixels plus the sizes of all earlier
            // levels; for 5×3 the second level starts at byte 60 and the third at 68.
            EXPECT_EQ(image.GetLevelData(static_cast<int32_t>(i)), image.m_pixels + total) << c.name;
            total += c.levels[i].size;
        }
        EXPECT_EQ(image.GetTotalSize(), total) << c.name;
        // One past the last level yields nullptr rather than a pointer past the buffer.
        EXPECT_EQ(image.GetLevelData(image.m_levelCount), nullptr);
    }
}

// 100000×100000 at 4 bytes is 4×10^10 bytes, beyond what a uint32_t size can hold. After the
// refusals the image still has no buffer and no levels.
TEST(ImageCreate, RefusesSizesItCannotHold)
{
    vekImage image;
    EXPECT_FALSE(image.Create(0, 4, 32, 1.0f, false));
    EXPECT_FALSE(image.Create(4, -1, 32, 1.0f, false));
    EXPECT_FALSE(image.Create(100000, 100000, 32, 1.0f, false));
    EXPECT_EQ(image.m_pixels, nullptr);
    EXPECT_EQ(image.m_levelCount, 0);
}

// A 4×3 chain has levels 4×3, 2×1 and 1×1, so x 2 on level 1 and any access on level 3 fail.
// SetPixel is given the colour the preceding GetPixel produced, so each coordinate is tried by
// both calls.
TEST(ImagePixels, BoundsAndDepths)
{
    vekImage image;
    ASSERT_TRUE(image.Create(4, 3, 32, 1.0f, true));
    vekColour c;
    struct Case
    {
        int32_t x, y, level;
        bool ok;
    } cases[] = {{0, 0, 0, true},  {3, 2, 0, true}, {4, 0, 0, false}, {0, -1, 0, false},
                 {0, 3, 0, false}, {1, 0, 1, true}, {2, 0, 1, false}, {0, 0, 3, false}};
    for (const Case& k : cases) {
        EXPECT_EQ(image.GetPixel(k.x, k.y, &c, k.level), k.ok) << k.x << "," << k.y << " level " << k.level;
        EXPECT_EQ(image.SetPixel(k.x, k.y, c, k.level), k.ok) << k.x << "," << k.y << " level " << k.level;
    }
    // The 4×4 DXT1 image has a valid level 0, yet both per-pixel calls refuse it.
    vekImage dxt;
    ASSERT_TRUE(dxt.Create(4, 4, 64, 0.25f, false));
    EXPECT_FALSE(dxt.GetPixel(0, 0, &c, 0));
    EXPECT_FALSE(dxt.SetPixel(0, 0, c, 0));
}

TEST(ImagePixels, LayoutsOfTheThreeDepths)
{
    // At 24 bits pixel 1 occupies bytes 3 to 5 in blue, green, red order, so red lands on byte 5;
    // reading back reports alpha 1 although no alpha is stored.
    vekImage i24;
    ASSERT_TRUE(i24.Create(2, 1, 24, 1.0f, false));
    ASSERT_TRUE(i24.SetPixel(1, 0, vekColour(1, 0, 0, 1), 0));
    EXPECT_EQ(i24.m_pixels[3], 0);
    EXPECT_EQ(i24.m_pixels[4], 0);
    EXPECT_EQ(i24.m_pixels[5], 255);
    vekColour c;
    ASSERT_TRUE(i24.GetPixel(1, 0, &c, 0));
    EXPECT_FLOAT_EQ(c.r, 1.0f);
    EXPECT_FLOAT_EQ(c.g, 0.0f);
    EXPECT_FLOAT_EQ(c.a, 1.0f);

    vekImage i16;
    ASSERT_TRUE(i16.Create(1, 1, 16, 1.0f, false));
    uint16_t word;
    i16.SetPixel(0, 0, vekColour(1, 1, 1, 1), 0);
    std::memcpy(&word, i16.m_pixels, 2);
    EXPECT_EQ(word, 0xFFFF);
    // 0x3C00 has 0 in the top bit and 15 in bits 10 to 14: 0.5 × 31 = 15.5 ends as 15. Reading
    // back widens 15 by a 3-bit shift to 120.
    i16.SetPixel(0, 0, vekColour(0.5f, 0, 0, 0), 0);
    std::memcpy(&word, i16.m_pixels, 2);
    EXPECT_EQ(word, 0x3C00);
    ASSERT_TRUE(i16.GetPixel(0, 0, &c, 0));
    EXPECT_FLOAT_EQ(c.r, 120.0f / 255.0f);
    EXPECT_FLOAT_EQ(c.a, 0.0f);

    vekImage i32;
    ASSERT_TRUE(i32.Create(1, 1, 32, 1.0f, false));
    // 0.2 × 255 = 51 (0x33) and 0.4 × 255 = 102 (0x66); blue 2.0 becomes 0xFF and alpha -1 becomes
    // 0, giving 0x003366FF with alpha in the top byte.
    i32.SetPixel(0, 0, vekColour(0.2f, 0.4f, 2.0f, -1.0f), 0); // out of range clamps
    uint32_t dword;
    std::memcpy(&dword, i32.m_pixels, 4);
    EXPECT_EQ(dword, 0x003366FFu);
}

// Reads the 32-bit pixel at (x, y) of level 0, stepping rows by the level's pitch.
uint32_t Pixel32(const vekImage& image, int x, int y)
{
    uint32_t v;
    std::memcpy(&v, image.m_pixels + image.m_pitches[0] * y + x * 4, 4);
    return v;
}

// Writes the values one after another from the start of the buffer, ignoring pitch, so a long list
// runs on through later rows and later mip levels.
void Fill32(vekImage& image, std::initializer_list<uint32_t> values)
{
    int i = 0;
    for (uint32_t v : values) {
        std::memcpy(image.m_pixels + 4 * i, &v, 4);
        ++i;
    }
}

TEST(ImageColours, WholeImageOperations)
{
    vekImage image;
    ASSERT_TRUE(image.Create(3, 1, 32, 1.0f, false));

    Fill32(image, {0x00204080, 0x00000000, 0xFF112233});
    // Alpha becomes the largest colour channel in these cases: 0x20, 0x40, 0x80 gives 0x80 and
    // 0x11, 0x22, 0x33 gives 0x33 even over an existing 0xFF, while black gets 0. The call also
    // marks the image as having alpha.
    EXPECT_TRUE(image.AlphaFromBrightness());
    EXPECT_EQ(Pixel32(image, 0, 0), 0x80204080u);
    EXPECT_EQ(Pixel32(image, 1, 0), 0x00000000u);
    EXPECT_EQ(Pixel32(image, 2, 0), 0x33112233u);
    EXPECT_EQ(image.m_hasAlpha, 1);

    Fill32(image, {0xFF64C8FF, 0x80FF0000, 0x01020304});
    // Colour channels scale and alpha is kept: 0x64, 0xC8, 0xFF times 0.6 give 0x3C, 0x78, 0x99.
    // The second call scales the third pixel, already scaled once, by -1.
    EXPECT_TRUE(image.ScaleColours(0.6f));
    EXPECT_EQ(Pixel32(image, 0, 0), 0xFF3C7899u);
    EXPECT_EQ(Pixel32(image, 1, 0), 0x80990000u);
    EXPECT_TRUE(image.ScaleColours(-1.0f)); // a negative result counts as above 255
    EXPECT_EQ(Pixel32(image, 2, 0), 0x01FFFFFFu);

    Fill32(image, {0xFF000000, 0x12345678, 0x80FFFFFF});
    // Only the colour bytes flip: 0x34, 0x56, 0x78 become 0xCB, 0xA9, 0x87 while alpha 0x12 stays.
    EXPECT_TRUE(image.Invert());
    EXPECT_EQ(Pixel32(image, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel32(image, 1, 0), 0x12CBA987u);
    EXPECT_EQ(Pixel32(image, 2, 0), 0x80000000u);

    // Alpha takes part in the comparison.
    Fill32(image, {0xFFFF0000, 0x80FF0000, 0xFFFF0000});
    EXPECT_TRUE(image.ReplaceColour(vekColour(1, 0, 0, 1), vekColour(0, 0, 1, 1)));
    EXPECT_EQ(Pixel32(image, 0, 0), 0xFF0000FFu);
    EXPECT_EQ(Pixel32(image, 1, 0), 0x80FF0000u);
    EXPECT_EQ(Pixel32(image, 2, 0), 0xFF0000FFu);

    vekImage i24;
    ASSERT_TRUE(i24.Create(1, 1, 24, 1.0f, false));
    // 24-bit images have no alpha byte, and these three operations return false for them, leaving
    // m_hasAlpha at 0.
    EXPECT_FALSE(i24.AlphaFromBrightness());
    EXPECT_FALSE(i24.Invert());
    EXPECT_FALSE(i24.ScaleColours(0.5f));
    EXPECT_EQ(i24.m_hasAlpha, 0);

    vekImage i16;
    ASSERT_TRUE(i16.Create(2, 1, 16, 1.0f, false));
    const uint16_t words[2] = {0x0001, 0x0000};
    std::memcpy(i16.m_pixels, words, 4);
    // The 16-bit word's top bit is alpha: a non-black colour sets it (0x0001 becomes 0x8001) and
    // black leaves it clear. Invert flips the low 15 bits and keeps that bit, so 0x8001 gives
    // 0xFFFE and 0x0000 gives 0x7FFF.
    EXPECT_TRUE(i16.AlphaFromBrightness());
    uint16_t out[2];
    std::memcpy(out, i16.m_pixels, 4);
    EXPECT_EQ(out[0], 0x8001);
    EXPECT_EQ(out[1], 0x0000);
    EXPECT_TRUE(i16.Invert());
    std::memcpy(out, i16.m_pixels, 4);
    EXPECT_EQ(out[0], 0xFFFE);
    EXPECT_EQ(out[1], 0x7FFF);
}

TEST(ImageFlip, SwapsRowsOfEveryLevel)
{
    vekImage image;
    // A 1×3 chain has two levels, 1×3 and 1×1, so the four values fill both.
    ASSERT_TRUE(image.Create(1, 3, 32, 1.0f, true));
    ASSERT_EQ(image.m_levelCount, 2);
    Fill32(image, {1, 2, 3, 4}); // level 0 rows 1, 2, 3; level 1 row 4
    // Level 0's rows are reversed; level 1 has one row, so its value 4 is untouched.
    image.FlipVertical();
    EXPECT_EQ(Pixel32(image, 0, 0), 3u);
    EXPECT_EQ(Pixel32(image, 0, 1), 2u);
    EXPECT_EQ(Pixel32(image, 0, 2), 1u);

    // Rows of blocks are left alone (and nothing is read past the level).
    vekImage dxt;
    // The 8×8 DXT1 level is two rows of blocks; FlipVertical must leave its first byte as it was.
    ASSERT_TRUE(dxt.Create(8, 8, 64, 0.25f, false));
    dxt.m_pixels[0] = 7;
    dxt.FlipVertical();
    EXPECT_EQ(dxt.m_pixels[0], 7);
}

TEST(ImageClone, CopiesLevelsRowByRow)
{
    // An attached source with a wider pitch than its pixels need.
    std::vector<uint32_t> wide = {0x11, 0x12, 0xEE, 0xEE, 0x21, 0x22, 0xEE, 0xEE};
    vekImage attached;
    // Attach takes width, height, bits, pitch and the pixel pointer; a 16-byte pitch holds four
    // dwords per row where two are used, and the 0xEE padding must not reach the clone, whose
    // pitch is the packed 8.
    attached.Attach(2, 2, 32, 16, wide.data());
    vekImage* clone = attached.Clone();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->m_pitches[0], 8u);
    EXPECT_EQ(clone->m_levelCount, 1);
    EXPECT_EQ(Pixel32(*clone, 0, 0), 0x11u);
    EXPECT_EQ(Pixel32(*clone, 1, 0), 0x12u);
    EXPECT_EQ(Pixel32(*clone, 0, 1), 0x21u);
    EXPECT_EQ(Pixel32(*clone, 1, 1), 0x22u);
    delete clone;

    vekImage chain;
    // A 4×4 DXT5 chain has three levels of one 16-byte block each, 48 bytes in all; the clone must
    // keep the level count, the format fields and every byte.
    ASSERT_TRUE(chain.Create(4, 4, 128, 0.25f, true));
    chain.m_hasAlpha = 1;
    chain.m_hasFormat = 1;
    chain.m_format.compression = 5;
    for (uint32_t i = 0; i < chain.GetTotalSize(); ++i)
        chain.m_pixels[i] = static_cast<uint8_t>(i);
    clone = chain.Clone();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->m_levelCount, 3);
    EXPECT_EQ(clone->m_hasFormat, 1);
    EXPECT_EQ(clone->m_format.compression, 5u);
    ASSERT_EQ(clone->GetTotalSize(), chain.GetTotalSize());
    EXPECT_EQ(std::memcmp(clone->m_pixels, chain.m_pixels, chain.GetTotalSize()), 0);
    delete clone;
}

TEST(PixelFormats, DescriptionsBothWays)
{
    struct Case
    {
        D3DFORMAT format;
        uint32_t alphaShift, redShift, alphaBits, greenBits;
        D3DFORMAT back; // D3DFMT_UNKNOWN: no format
        uint32_t bits;
    } cases[] = {
        {D3DFMT_A8R8G8B8, 24, 16, 8, 8, D3DFMT_A8R8G8B8, 32},
        {D3DFMT_X8R8G8B8, 0, 16, 0, 8, D3DFMT_X8R8G8B8, 32}, // the padding byte counts
        {D3DFMT_R8G8B8, 0, 16, 0, 8, D3DFMT_R8G8B8, 24},
        {D3DFMT_R5G6B5, 0, 11, 0, 6, D3DFMT_R5G6B5, 16},
        {D3DFMT_A1R5G5B5, 15, 10, 1, 5, D3DFMT_A1R5G5B5, 16},
        {D3DFMT_A4R4G4B4, 12, 8, 4, 4, D3DFMT_A4R4G4B4, 16},
        {D3DFMT_A8, 0, 0, 8, 0, D3DFMT_A8, 8},
        {D3DFMT_R3G3B2, 0, 5, 0, 3, D3DFMT_UNKNOWN, 0},
        {D3DFMT_L8, 0, 0, 0, 0, D3DFMT_UNKNOWN, 0},
    };
    for (const Case& c : cases) {
        // vekDescribeFormat gives shifts and bit counts for a D3DFORMAT, and
        // vekFormatOfDescription maps a description back to a format and bits per pixel. Where it
        // cannot, it returns false and back and bits must still read D3DFMT_UNKNOWN and 0.
        const vekPixelFormat f = vekDescribeFormat(c.format);
        EXPECT_EQ(f.alphaShift, c.alphaShift) << c.format;
        EXPECT_EQ(f.redShift, c.redShift) << c.format;
        EXPECT_EQ(f.alphaBits, c.alphaBits) << c.format;
        EXPECT_EQ(f.greenBits, c.greenBits) << c.format;
        D3DFORMAT back = D3DFMT_UNKNOWN;
        uint32_t bits = 0;
        EXPECT_EQ(vekFormatOfDescription(f, &back, &bits), c.back != D3DFMT_UNKNOWN) << c.format;
        EXPECT_EQ(back, c.back) << c.format;
        EXPECT_EQ(bits, c.bits) << c.format;
    }
    vekPixelFormat dxt;
    // A description with only compression 3 set maps to DXT3.
    dxt.compression = 3;
    D3DFORMAT back = D3DFMT_UNKNOWN;
    uint32_t bits = 0;
    ASSERT_TRUE(vekFormatOfDescription(dxt, &back, &bits));
    EXPECT_EQ(back, D3DFMT_DXT3);
    EXPECT_EQ(bits, 16u);
    // Bump formats fill the luminance fields: L6V5U5 puts 6 bits of luminance at bit 10.
    const vekPixelFormat bump = vekDescribeFormat(D3DFMT_L6V5U5);
    EXPECT_EQ(bump.lShift, 10u);
    EXPECT_EQ(bump.lBits, 6u);
}

TEST(ImageRaw, ChannelsWidenAndMissingAlphaReadsZero)
{
    const uint16_t source[2] = {0xF800, 0x07E0}; // R5G6B5 red, green
    vekImage image;
    // CopyFromRaw takes source, pitch in bytes, width, height, bits and the source's description,
    // and builds a 32-bit image. Red 0x1F shifts up to 0xF8 and green 0x3F to 0xFC; R5G6B5 has no
    // alpha bits, so the alpha byte is 0.
    ASSERT_TRUE(image.CopyFromRaw(source, 4, 2, 1, 16, vekDescribeFormat(D3DFMT_R5G6B5)));
    EXPECT_EQ(image.m_bitsPerPixel, 32u);
    EXPECT_EQ(Pixel32(image, 0, 0), 0x00F80000u);
    EXPECT_EQ(Pixel32(image, 1, 0), 0x0000FC00u);

    // An existing image keeps its size and samples by nearest pixel.
    const uint32_t big[4] = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004};
    vekImage small;
    ASSERT_TRUE(small.Create(2, 1, 32, 1.0f, false));
    // Destination x 1 takes source x 1 × 4 / 2 = 2, the third value.
    ASSERT_TRUE(small.CopyFromRaw(big, 16, 4, 1, 32, vekDescribeFormat(D3DFMT_A8R8G8B8)));
    EXPECT_EQ(Pixel32(small, 0, 0), 0xFF000001u);
    EXPECT_EQ(Pixel32(small, 1, 0), 0xFF000003u);
}

} // namespace
