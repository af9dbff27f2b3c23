/*
 * Checks three image encoders against hand-worked byte offsets. BMP output stores rows bottom-up
 * with 4-byte row padding, TGA output stores rows top-down with alpha kept, and DXT1 is tested
 * both on a single block and on a DDS file with a full mip chain.
 */
#include <gtest/gtest.h>

#include "imagewrite.h"

namespace {

using namespace contentgen;

TEST(ImageWrite, BmpRowsRunBottomUpAndArePadded)
{
    Image img(3, 2);
    img.At(0, 0) = 0xFF112233; // top left
    img.At(2, 1) = 0xFFAABBCC; // bottom right
    const auto b = EncodeBmp(img, 24);
    // Worked example: 3 pixels of 3 bytes make 9 bytes, rounded up to 12. With the 54-byte header,
    // the file is 78 bytes.
    const size_t row = 12; // 3 pixels x 3 bytes, padded to 4
    ASSERT_EQ(b.size(), 54 + 2 * row);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[28], 24);
    // The first stored row is the bottom one.
    EXPECT_EQ(b[54 + 6], 0xCC);
    // The bottom-right pixel starts 6 bytes into the bottom row and is stored blue, green, red, so
    // red 0xAA sits at offset +8.
    EXPECT_EQ(b[54 + 8], 0xAA);
    // The top row comes second, and the blue of its first pixel comes first.
    EXPECT_EQ(b[54 + row + 0], 0x33);
    EXPECT_EQ(b[54 + row + 2], 0x11);
}

TEST(ImageWrite, TgaIsTopDownWithAlpha)
{
    Image img(2, 2);
    img.At(0, 0) = 0x80102030;
    const auto b = EncodeTga(img, 32);
    ASSERT_EQ(b.size(), 18u + 16u);
    EXPECT_EQ(b[2], 2);
    EXPECT_EQ(b[16], 32);
    EXPECT_EQ(b[17] & 0x20, 0x20);
    EXPECT_EQ(b[18], 0x30);
    EXPECT_EQ(b[21], 0x80);
}

TEST(ImageWrite, Dxt1KeepsSolidColoursAndCountsMipBlocks)
{
    uint32_t px[16];
    for (auto& p : px)
        p = 0xFFFF0000;
    uint8_t block[8];
    EncodeDxt1Block(px, block);
    // Pure red packs into RGB565 as 0xF800, with all five red bits set.
    EXPECT_EQ(block[0] | block[1] << 8, 0xF800);
    Image img(8, 4, 0xFF00FF00);
    const auto b = EncodeDdsDxt1(img, true);
    // 8x4: 2 blocks; 4x2: 1; 2x1: 1; 1x1: 1.
    EXPECT_EQ(b.size(), 128u + 5 * 8);
    // Four mip levels, which are the four sizes counted above.
    EXPECT_EQ(b[28], 4); // mip count
    EXPECT_EQ(std::string(b.begin() + 84, b.begin() + 88), "DXT1");
}

} // namespace
