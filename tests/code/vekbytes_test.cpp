/*
 * Tests the little-endian helpers: vekLe16, vekLe32, vekLeDouble and vekLeFloat read from a byte
 * pointer, and vekStoreLe16 and vekStoreLe32 write in place. The bytes have high bits set, so any
 * sign extension would show in the results.
 */
#include "vekbytes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(VekBytes, ReadsLittleEndianValuesWithTheirHighBitsSet)
{
    struct Case
    {
        std::vector<uint8_t> bytes;
        uint16_t le16;
        uint32_t le32;
        double asDouble;
    };
    const Case cases[] = {
        {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F}, 0x0000, 0x00000000u, 1.0},
        {{0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xB9, 0x3F}, 0x999A, 0x9999999Au, 0.1},
        {{0x01, 0x80, 0xFE, 0xFF, 0x00, 0x00, 0x04, 0xC0}, 0x8001, 0xFFFE8001u, -0x1.40000FFFE8001p+1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vekLe16(c.bytes.data()), c.le16);
        EXPECT_EQ(vekLe32(c.bytes.data()), c.le32);
        EXPECT_EQ(vekLeDouble(c.bytes.data()), c.asDouble);
    }
    const uint8_t minusTwo[] = {0x00, 0x00, 0x00, 0xC0};
    EXPECT_EQ(vekLeFloat(minusTwo), -2.0f);
}

TEST(VekBytes, StoresWriteTheirBytesInPlaceAndNoMore)
{
    uint8_t b[6] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    // Only 0x01 and 0x80 land at b[1] and b[2]; the 0xAA guards on both sides must stay.
    vekStoreLe16(b + 1, 0xFFFF8001u); // only the low 16 bits
    EXPECT_EQ(std::vector<uint8_t>(b, b + 6), (std::vector<uint8_t>{0xAA, 0x01, 0x80, 0xAA, 0xAA, 0xAA}));
    vekStoreLe32(b + 1, 0x8102FE7Fu);
    EXPECT_EQ(std::vector<uint8_t>(b, b + 6), (std::vector<uint8_t>{0xAA, 0x7F, 0xFE, 0x02, 0x81, 0xAA}));
    // Reading back the stored bytes gives the same value.
    EXPECT_EQ(vekLe32(b + 1), 0x8102FE7Fu);
}

} // namespace
