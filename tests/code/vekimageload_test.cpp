/*
 * Tests the BMP, TGA and DDS readers on files composed byte by byte with the files helpers, loaded
 * from memory or from a scratch folder. A decode yields either a heap vekImage, which the tests
 * own through unique_ptr, or null with a vekImageFault and fault text read back from the reader.
 * BMP and TGA pixels are checked as 32-bit values in image order, top row first, while DDS level
 * data is copied from the file with the format description filled in. The last test loads what the
 * content generator's encoders write.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "code/fake_direct3d.h"
#include "code/image_files.h"
#include "vekimageload.h"
#include "vekreport.h"

namespace {

using files::Append;
using files::Bytes;

// Reads a 32-bit pixel from any level, starting at that level's data and stepping rows by its
// pitch.
uint32_t Px(const vekImage& image, int x, int y, int level = 0)
{
    uint32_t v;
    std::memcpy(&v, image.GetLevelData(level) + image.m_pitches[level] * y + x * 4, 4);
    return v;
}

// BMP is opened on the bytes first and decoded in a second call; a failed open returns null before
// Load runs.
std::unique_ptr<vekImage> LoadBmp(const Bytes& b)
{
    vekBmpReader r;
    if (!r.OpenMemory(b.data(), static_cast<int32_t>(b.size())))
        return nullptr;
    return std::unique_ptr<vekImage>(r.Load());
}

std::unique_ptr<vekImage> LoadTga(const Bytes& b)
{
    vekTgaReader r;
    // TGA opens and decodes in one LoadMemory call.
    return std::unique_ptr<vekImage>(r.LoadMemory(b.data(), static_cast<int32_t>(b.size())));
}

std::unique_ptr<vekImage> LoadDds(const Bytes& b)
{
    vekDdsReader r;
    if (!r.OpenMemory(b.data(), static_cast<int32_t>(b.size())))
        return nullptr;
    return std::unique_ptr<vekImage>(r.Load());
}

// A file a reader must refuse, and why.
struct RefusalCase
{
    const char* name;
    Bytes bytes;
    vekImageFault fault;
};

// Each case fails with its reason; an empty source is left unopened and fails in the decode.
template <class Reader>
void ExpectRefusals(const std::vector<RefusalCase>& cases)
{
    for (const RefusalCase& c : cases) {
        Reader r;
        // The open result is ignored so every case is judged by what Load and Fault report; a
        // fresh reader per case keeps one case's fault from showing in the next.
        r.OpenMemory(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
        std::unique_ptr<vekImage> image(r.Load());
        EXPECT_EQ(image, nullptr) << c.name;
        EXPECT_EQ(r.Fault(), c.fault) << c.name << ": " << r.FaultText();
        EXPECT_STRNE(r.FaultText(), "") << c.name;
    }
}

// Pixels expected in image order (top row first), as 32-bit values.
struct Expect
{
    int w, h;
    std::vector<uint32_t> pixels;
    // Defaults to 0, so a case that leaves it out requires an image without alpha.
    uint8_t hasAlpha = 0;
};

struct FileCase
{
    const char* name;
    Bytes bytes;
    bool loads;
    Expect expect;
};

void Check(const FileCase& c, const std::unique_ptr<vekImage>& image)
{
    // Success must match loads; for an expected failure nothing more is checked.
    ASSERT_EQ(image != nullptr, c.loads) << c.name;
    if (!image)
        return;
    ASSERT_EQ(image->m_widths[0], c.expect.w) << c.name;
    ASSERT_EQ(image->m_heights[0], c.expect.h) << c.name;
    // Every decoded image must be 32 bits per pixel whatever the file's depth.
    EXPECT_EQ(image->m_bitsPerPixel, 32u) << c.name;
    EXPECT_EQ(image->m_hasAlpha, c.expect.hasAlpha) << c.name;
    for (int y = 0; y < c.expect.h; ++y)
        for (int x = 0; x < c.expect.w; ++x)
            EXPECT_EQ(Px(*image, x, y), c.expect.pixels[y * c.expect.w + x]) << c.name << " at " << x << "," << y;
}

// ---- BMP ------------------------------------------------------------------------------------

Bytes Bmp24x2x2()
{
    // Each 2-pixel row is 6 bytes, padded to 8, a multiple of four. The first file row, blue then
    // green, becomes the bottom row and the second, red then white, the top, so the image reads
    // red, white, blue, green.
    Bytes b = files::BmpHeader(2, 2, 24);
    // File rows bottom-up, 6 bytes + 2 pad each: blue, green, red.
    Append(b, {0xFF, 0, 0, 0, 0xFF, 0, 0xAA, 0xAA});
    Append(b, {0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xBB, 0xBB});
    return b;
}

// An 8-bit file whose palette maps index i to (blue i, green 2i, red 3i).
Bytes Bmp8(int32_t width, int32_t height, uint32_t compression, uint32_t coloursUsed, int entries,
           std::initializer_list<uint8_t> pixels, int32_t offset = -1)
{
    // BmpHeader takes width, height, bits, compression, colours used, palette entries written and
    // an optional pixel offset. Each entry is blue, green, red and a fourth byte 0x77 that must
    // not appear as alpha.
    Bytes b = files::BmpHeader(width, height, 8, compression, coloursUsed, entries, offset);
    for (int i = 0; i < entries; ++i)
        Append(b, {static_cast<uint8_t>(i), static_cast<uint8_t>(2 * i), static_cast<uint8_t>(3 * i), 0x77});
    b.insert(b.end(), pixels);
    return b;
}

// Expected value of palette entry i with each channel cut to 8 bits and alpha 0: entry 200 has red
// 600 & 0xFF = 88, green 144 and blue 200.
uint32_t Pal(uint32_t i) { return ((3 * i & 0xFF) << 16) | ((2 * i & 0xFF) << 8) | (i & 0xFF); }

TEST(BmpReader, Table)
{
    // The header points the pixels at byte 64, ten bytes past the 54 bytes of headers, and the
    // 0xEE gap must be skipped.
    Bytes offsetGap = files::BmpHeader(1, 1, 24, 0, 0, 0, 64);
    offsetGap.resize(64, 0xEE);
    Append(offsetGap, {1, 2, 3, 0});

    Bytes bits32 = files::BmpHeader(2, 1, 32);
    // 32-bit bytes are copied as they stand, so 1, 2, 3, 4 reads as 0x04030201 with alpha 4, while
    // the case still expects m_hasAlpha 0.
    Append(bits32, {1, 2, 3, 4, 5, 6, 7, 8});

    Bytes topDown = files::BmpHeader(1, -2, 24);
    Append(topDown, {1, 1, 1, 0, 2, 2, 2, 0});

    // The header claims 100000 colours and 300 entries are written; the pixel offset at byte 10 is
    // rewritten to 54 + 1200, so the reader must find indices 7 and 255 after all 300 entries even
    // though it keeps only 256.
    Bytes manyColours = Bmp8(2, 1, 0, 100000, 300, {7, 255, 0, 0});
    const uint32_t manyOffset = 54 + 4 * 300;
    files::Put32(manyColours, 10, manyOffset);

    // In RLE8 a pair n, v repeats index v n times, 00 00 ends a row, 00 01 ends the bitmap, and 00
    // n for n of 3 or more copies n indices padded to an even count. Rows start at the bottom, so
    // in the 4×2 case the run fills the bottom row and the untouched top row stays 0. Runs that
    // overflow a row are cut there, and the delta escape 00 02 stops decoding with later pixels
    // left 0.
    const FileCase cases[] = {
        {"2x2 24-bit rows with padding, first file row at the bottom",
         Bmp24x2x2(),
         true,
         {2, 2, {0x00FF0000, 0x00FFFFFF, 0x000000FF, 0x0000FF00}}},
        {"8-bit with 0 colours used reads 256 entries",
         Bmp8(3, 1, 0, 0, 256, {1, 200, 255, 0}),
         true,
         {3, 1, {Pal(1), Pal(200), Pal(255)}}},
        {"RLE8 03 05 00 00 00 01",
         Bmp8(4, 2, 1, 16, 16, {0x03, 0x05, 0x00, 0x00, 0x00, 0x01}),
         true,
         {4, 2, {0, 0, 0, 0, Pal(5), Pal(5), Pal(5), 0}}},
        {"RLE8 absolute run with its pad byte",
         Bmp8(4, 1, 1, 16, 16, {0x00, 0x03, 0x01, 0x02, 0x03, 0x00, 0x01, 0x04, 0x00, 0x01}),
         true,
         {4, 1, {Pal(1), Pal(2), Pal(3), Pal(4)}}},
        {"RLE8 runs past the row end are cut there",
         Bmp8(2, 2, 1, 16, 16, {0x05, 0x01, 0x00, 0x00, 0x00, 0x04, 0x02, 0x02, 0x02, 0x02, 0x00, 0x01}),
         true,
         {2, 2, {Pal(2), Pal(2), Pal(1), Pal(1)}}},
        {"RLE8 delta ends the bitmap",
         Bmp8(2, 1, 1, 16, 16, {0x01, 0x03, 0x00, 0x02, 0x01, 0x01, 0x01, 0x04}),
         true,
         {2, 1, {Pal(3), 0}}},
        {"32-bit copies the bytes, alpha included", bits32, true, {2, 1, {0x04030201, 0x08070605}}},
        {"pixels at the stated offset", offsetGap, true, {1, 1, {0x00030201}}},
        {"more than 256 colours keeps 256 and reads the pixels after them",
         manyColours,
         true,
         {2, 1, {Pal(7), Pal(255)}}},
        {"top-down rows", topDown, true, {1, 2, {0x00010101, 0x00020202}}},
        {"4-bit fails after its palette", files::BmpHeader(2, 2, 4, 0, 0, 16), false, {}},
        {"16-bit fails", files::BmpHeader(1, 1, 16), false, {}},
    };
    for (const FileCase& c : cases)
        Check(c, LoadBmp(c.bytes));
}

TEST(BmpReader, EightBitImagesHaveNoAlpha)
{
    // The palette's fourth byte 0x77 must not reach the pixel's alpha byte, which stays 0.
    auto image = LoadBmp(Bmp8(1, 1, 0, 1, 1, {0, 0, 0, 0}));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetLevelData(0)[3], 0);
    EXPECT_EQ(image->m_hasAlpha, 0);
}

TEST(BmpReader, MalformedFilesFail)
{
    using F = vekImageFault;
    // Each damage touches one thing: the type byte, the information header size at byte 14 set to
    // 12, three bytes cut from the last row, and headers cut to 53 of their 54 bytes.
    Bytes badType = Bmp24x2x2();
    badType[0] = 'X';
    Bytes badHeader = Bmp24x2x2();
    files::Put32(badHeader, 14, 12);
    Bytes truncatedRows = Bmp24x2x2();
    truncatedRows.resize(truncatedRows.size() - 3);
    Bytes shortHeader = files::BmpHeader(1, 1, 24);
    shortHeader.resize(53);
    // Short input without "BM" counts as another format, while "BM" followed by too few bytes is
    // truncated. Widths of 0, negative or 0x7FFFFFFF, height INT32_MIN and height 2^20 are bad
    // sizes. Top-down RLE8 is a bad header, and the last case declares 2^30 colours but ends after
    // two palette entries.
    ExpectRefusals<vekBmpReader>({
        {"empty", Bytes{}, F::kNotThisFormat},
        {"53 zero bytes", Bytes(53, 0), F::kNotThisFormat},
        {"type other than BM", badType, F::kNotThisFormat},
        {"BM alone", Bytes{'B', 'M'}, F::kTruncated},
        {"headers a byte short", shortHeader, F::kTruncated},
        {"12-byte information header", badHeader, F::kUnsupported},
        {"4-bit", files::BmpHeader(2, 2, 4, 0, 0, 16), F::kUnsupported},
        {"16-bit", files::BmpHeader(1, 1, 16), F::kUnsupported},
        {"rows 3 bytes short", truncatedRows, F::kTruncated},
        {"huge width", files::BmpHeader(0x7FFFFFFF, 1, 24), F::kBadSize},
        {"zero width", files::BmpHeader(0, 1, 24), F::kBadSize},
        {"negative width", files::BmpHeader(-4, 1, 24), F::kBadSize},
        {"lowest height", files::BmpHeader(1, INT32_MIN, 24), F::kBadSize},
        {"too tall", files::BmpHeader(1, 1 << 20, 24), F::kBadSize},
        {"RLE8 top-down", Bmp8(1, -1, 1, 1, 1, {0, 1}), F::kBadHeader},
        {"RLE8 without its end", Bmp8(4, 2, 1, 16, 16, {0x03, 0x05}), F::kTruncated},
        {"RLE8 absolute run past the end", Bmp8(4, 1, 1, 16, 16, {0x00, 0x40, 0x01}), F::kTruncated},
        {"palette of 2^30 colours and no pixels", Bmp8(4, 4, 0, 1u << 30, 2, {}), F::kTruncated},
    });
}

TEST(BmpReader, OnlyADamagedFileIsLoggedAndOnce)
{
    fake::Reporter reporter;
    // The reporter is global; it is cleared at the end so no later test logs into this local fake
    // after it is destroyed.
    g_vekReporter = &reporter;
    files::ScratchFolder dir;
    Bytes cut = Bmp24x2x2();
    cut.resize(cut.size() - 3);
    const std::string path = dir.Write("cut.bmp", cut);
    const std::string other = dir.Write("other.bmp", Bytes(64, 0));
    vekBmpReader r;
    // A file cut inside its rows is logged once, as "BMP", the path and the reason.
    EXPECT_EQ(r.LoadFile(path.c_str()), nullptr);
    EXPECT_EQ(reporter.lines, std::vector<std::string>{"BMP " + path + ": pixel rows cut short"});
    // Another format's file, an unsupported depth and a missing file are left to the caller,
    // which tries the next format.
    const std::string deep = dir.Write("deep.bmp", files::BmpHeader(1, 1, 16));
    const struct
    {
        std::string path;
        vekImageFault fault;
    } quiet[] = {
        {other, vekImageFault::kNotThisFormat},
        {deep, vekImageFault::kUnsupported},
        {dir / "missing.bmp", vekImageFault::kCannotOpen},
    };
    // None of these adds a line, so the count stays at one.
    for (const auto& q : quiet) {
        EXPECT_EQ(r.LoadFile(q.path.c_str()), nullptr) << q.path;
        EXPECT_EQ(r.Fault(), q.fault) << q.path;
    }
    EXPECT_EQ(reporter.lines.size(), 1u);
    g_vekReporter = nullptr;
}

TEST(BmpReader, LoadFileFromDisk)
{
    files::ScratchFolder dir;
    // The file is written as Pic.BMP and asked for as pic.bmp, and the load must succeed;
    // afterwards the reader holds neither file nor buffer.
    const std::string path = dir.Write("Pic.BMP", Bmp24x2x2());
    vekBmpReader r;
    // Null, empty and missing names return null.
    EXPECT_EQ(r.LoadFile(nullptr), nullptr);
    EXPECT_EQ(r.LoadFile(""), nullptr);
    EXPECT_EQ(r.LoadFile((dir / "missing.bmp").c_str()), nullptr);
    std::unique_ptr<vekImage> image(r.LoadFile((dir / "pic.bmp").c_str()));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(Px(*image, 0, 0), 0x00FF0000u);
    EXPECT_EQ(r.m_file, nullptr);
    EXPECT_EQ(r.m_buffer, nullptr);
}

// ---- TGA ------------------------------------------------------------------------------------

Bytes Tga(int w, int h, uint8_t depth, uint8_t type, uint8_t descriptor, std::initializer_list<uint8_t> data,
          uint8_t idLength = 0)
{
    // TgaHeader takes width, height, depth, image type, descriptor and ID length; the ID bytes,
    // all 0xEE, sit between header and pixels.
    Bytes b = files::TgaHeader(w, h, depth, type, descriptor, idLength);
    for (int i = 0; i < idLength; ++i)
        b.push_back(0xEE);
    b.insert(b.end(), data);
    return b;
}

// Type 2 is uncompressed and type 10 run-length. 24-bit files give alpha 0xFF and m_hasAlpha 0,
// while a 32-bit file with an alpha of 128 sets it. Descriptor bit 0x20 puts the first file row at
// the top, so 0x28 does and 0x08 and 0x10 do not. A packet byte with the top bit set repeats one
// pixel (low seven bits + 1) times, 0x83 giving 4; without it that many raw pixels follow, and
// packets carry on across row ends.
TEST(TgaReader, Table)
{
    // Pixels are blue, green, red (, alpha) in the file.
    const FileCase cases[] = {
        {"24-bit type 2 is opaque", Tga(2, 1, 24, 2, 0, {1, 2, 3, 4, 5, 6}), true, {2, 1, {0xFF030201, 0xFF060504}, 0}},
        {"32-bit with one alpha below 255",
         Tga(2, 1, 32, 2, 0, {1, 2, 3, 255, 4, 5, 6, 128}),
         true,
         {2, 1, {0xFF030201, 0x80060504}, 1}},
        {"descriptor 0x28: first file row at the top",
         Tga(1, 2, 24, 2, 0x28, {1, 1, 1, 2, 2, 2}),
         true,
         {1, 2, {0xFF010101, 0xFF020202}}},
        {"descriptor 0x08: first file row at the bottom",
         Tga(1, 2, 24, 2, 0x08, {1, 1, 1, 2, 2, 2}),
         true,
         {1, 2, {0xFF020202, 0xFF010101}}},
        {"descriptor 0x10 alone: at the bottom",
         Tga(1, 2, 24, 2, 0x10, {1, 1, 1, 2, 2, 2}),
         true,
         {1, 2, {0xFF020202, 0xFF010101}}},
        {"run packet 0x83 writes its pixel 4 times",
         Tga(4, 1, 24, 10, 0x20, {0x83, 9, 8, 7}),
         true,
         {4, 1, {0xFF070809, 0xFF070809, 0xFF070809, 0xFF070809}}},
        {"raw packet then run packet",
         Tga(3, 1, 32, 10, 0x20, {0x00, 1, 2, 3, 4, 0x81, 5, 6, 7, 255}),
         true,
         {3, 1, {0x04030201, 0xFF070605, 0xFF070605}, 1}},
        {"packets go on into the next row",
         Tga(2, 2, 24, 10, 0x20, {0x82, 1, 1, 1, 0x00, 2, 2, 2}),
         true,
         {2, 2, {0xFF010101, 0xFF010101, 0xFF010101, 0xFF020202}}},
        {"the ID field is skipped", Tga(1, 1, 24, 2, 0, {3, 2, 1}, 5), true, {1, 1, {0xFF010203}}},
    };
    for (const FileCase& c : cases)
        Check(c, LoadTga(c.bytes));
}

TEST(TgaReader, MalformedFilesFail)
{
    using F = vekImageFault;
    // Byte 1 is the colour-map type, set to 1; byte 0 is the ID length, set to 200, far past the
    // file's end.
    Bytes colourMapped = Tga(1, 1, 24, 2, 0, {1, 2, 3});
    colourMapped[1] = 1;
    Bytes idPastEnd = Tga(1, 1, 24, 2, 0, {1, 2, 3});
    idPastEnd[0] = 200;
    // Unlike BMP, empty and 17-byte inputs count as truncated, one byte short of the 18-byte TGA
    // header. Types 1 and 3 and depths 8 and 16 are unsupported, and 65535 × 65535 × 4 bytes
    // exceeds 2^32, so that size is refused.
    ExpectRefusals<vekTgaReader>({
        {"empty", Bytes{}, F::kTruncated},
        {"17 bytes", Bytes(17, 0), F::kTruncated},
        {"a bitmap's first bytes", files::BmpHeader(1, 1, 24), F::kNotThisFormat},
        {"colour map", colourMapped, F::kUnsupported},
        {"type 1", Tga(1, 1, 24, 1, 0, {1}), F::kUnsupported},
        {"type 3", Tga(1, 1, 24, 3, 0, {1, 2, 3}), F::kUnsupported},
        {"16-bit", Tga(1, 1, 16, 2, 0, {1, 2}), F::kUnsupported},
        {"8-bit", Tga(1, 1, 8, 2, 0, {1}), F::kUnsupported},
        {"a pixel short", Tga(2, 2, 24, 2, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9}), F::kTruncated},
        {"run without its pixel", Tga(4, 1, 24, 10, 0, {0x83}), F::kTruncated},
        {"packets end early", Tga(4, 1, 24, 10, 0, {0x81, 1, 2, 3}), F::kTruncated},
        {"zero width", Tga(0, 1, 24, 2, 0, {}), F::kBadSize},
        {"ID field past the end", idPastEnd, F::kTruncated},
        {"too large to hold", Tga(0xFFFF, 0xFFFF, 32, 10, 0, {0xFF, 1, 2, 3, 4}), F::kBadSize},
    });
    vekTgaReader r;
    // No data at all counts as failing to open rather than as truncation.
    EXPECT_EQ(r.LoadMemory(nullptr, 0), nullptr);
    EXPECT_EQ(r.Fault(), F::kCannotOpen);
}

TEST(TgaReader, LoadFileAndReuse)
{
    files::ScratchFolder dir;
    const std::string path = dir.Write("a.tga", Tga(1, 1, 24, 2, 0, {3, 2, 1}));
    vekTgaReader r;
    std::unique_ptr<vekImage> image(r.LoadFile(path.c_str()));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(Px(*image, 0, 0), 0xFF010203u);
    // A failed decode leaves the source open; a null name reads it again.
    const std::string bad = dir.Write("b.tga", Tga(1, 1, 16, 2, 0, {1, 2}));
    EXPECT_EQ(r.LoadFile(bad.c_str()), nullptr);
    // The kept source is still the 16-bit file, so decoding it again fails the same way.
    EXPECT_EQ(r.LoadFile(nullptr), nullptr);
}

// ---- DDS ------------------------------------------------------------------------------------

Bytes Dds(const files::DdsLayout& layout, size_t pixelBytes, uint8_t fill = 0x5A)
{
    // DdsHeader writes the magic and header from the layout; pixelBytes of fill follow.
    Bytes b = files::DdsHeader(layout);
    b.resize(b.size() + pixelBytes, fill);
    return b;
}

// DXT1 blocks are 64 bits and DXT2 to DXT5 128, and those four are marked as having alpha. A
// throwaway image built with the same chain gives the exact byte count of 9 levels from 256 down
// to 1, and the fill at the last byte of level 8 shows the data was copied to the chain's end.
TEST(DdsReader, CompressedFiles)
{
    struct Case
    {
        const char* code;
        uint32_t kind;
        uint8_t hasAlpha;
        uint32_t bits;
    } cases[] = {
        {"DXT1", 1, 0, 64}, {"DXT2", 2, 1, 128}, {"DXT3", 3, 1, 128}, {"DXT4", 4, 1, 128}, {"DXT5", 5, 1, 128}};
    for (const Case& c : cases) {
        files::DdsLayout layout;
        layout.width = layout.height = 256;
        layout.mipCount = 9;
        layout.fourCC = c.code;
        vekImage sizing;
        ASSERT_TRUE(sizing.Create(256, 256, c.bits, 0.25f, true, 9));
        auto image = LoadDds(Dds(layout, sizing.GetTotalSize()));
        ASSERT_NE(image, nullptr) << c.code;
        EXPECT_EQ(image->m_format.compression, c.kind) << c.code;
        EXPECT_EQ(image->m_hasAlpha, c.hasAlpha) << c.code;
        EXPECT_EQ(image->m_hasFormat, 1) << c.code;
        EXPECT_EQ(image->m_bitsPerPixel, c.bits) << c.code;
        EXPECT_EQ(image->m_levelCount, 9) << c.code;
        EXPECT_EQ(image->m_widths[8], 1) << c.code;
        EXPECT_EQ(image->GetLevelData(8)[image->m_levelSizes[8] - 1], 0x5A) << c.code;
    }
}

TEST(DdsReader, ChannelMasksAndLevels)
{
    files::DdsLayout layout;
    // A null fourCC gives an uncompressed layout; with the defaults it decodes as 8 bits each of
    // alpha, red, green and blue, with rgbMask the three colour masks together.
    layout.fourCC = nullptr;
    layout.width = 8;
    layout.height = 8;
    auto image = LoadDds(Dds(layout, 8 * 8 * 4));
    ASSERT_NE(image, nullptr);
    const vekPixelFormat& f = image->m_format;
    EXPECT_EQ(f.redShift, 16u);
    EXPECT_EQ(f.greenShift, 8u);
    EXPECT_EQ(f.blueShift, 0u);
    EXPECT_EQ(f.alphaShift, 24u);
    EXPECT_EQ(f.redBits + f.greenBits + f.blueBits + f.alphaBits, 32u);
    EXPECT_EQ(f.rgbMask, 0xFFFFFFu);
    EXPECT_EQ(image->m_hasAlpha, 1);
    EXPECT_EQ(image->m_levelCount, 1);

    struct LevelCase
    {
        uint32_t mipCount;
        int32_t levels;
    } levels[] = {{0, 1}, {1, 1}, {3, 3}, {4, 4}, {100, 4}};
    // The layout carries over between iterations. 565 masks with no alpha mask give 16-bit pixels
    // without alpha. An 8×8 chain has at most 4 levels (8, 4, 2, 1), so a mip count of 100 is cut
    // to 4 and 0 still means one level; 200 bytes covers 128 + 32 + 8 + 2.
    for (const LevelCase& c : levels) {
        layout.mipCount = c.mipCount;
        layout.masks[3] = 0;
        layout.rgbBits = 16;
        layout.masks[0] = 0xF800;
        layout.masks[1] = 0x7E0;
        layout.masks[2] = 0x1F;
        image = LoadDds(Dds(layout, 200));
        ASSERT_NE(image, nullptr) << c.mipCount;
        EXPECT_EQ(image->m_levelCount, c.levels) << c.mipCount;
        EXPECT_EQ(image->m_hasAlpha, 0);
        EXPECT_EQ(image->m_format.greenBits, 6u);
    }
}

TEST(DdsReader, ShortFileKeepsTheRestEmpty)
{
    files::DdsLayout layout;
    // Only 10 of the 32 bytes are present, yet the load succeeds: the 10 bytes are copied and the
    // rest of the level is zero, unlike BMP and TGA where short pixel data is refused.
    layout.width = layout.height = 8; // 4 blocks of 8 bytes
    auto image = LoadDds(Dds(layout, 10));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->m_pixels[9], 0x5A);
    EXPECT_EQ(image->m_pixels[10], 0);
    EXPECT_EQ(image->m_pixels[31], 0);
}

TEST(DdsReader, MalformedFilesFail)
{
    using F = vekImageFault;
    // Builds a default layout with one change and 64 bytes of pixels, so each case fails on that
    // change alone.
    auto with = [](auto change) {
        files::DdsLayout layout;
        change(layout);
        return Dds(layout, 64);
    };
    Bytes shortHeader = files::DdsHeader(files::DdsLayout());
    shortHeader.resize(127);
    // The header with its magic is 128 bytes, so 127 bytes of a real header are truncated, and a
    // description size of 128 rather than 124 is a bad header. Pixel sizes of 7 or 0 bits are
    // unsupported.
    ExpectRefusals<vekDdsReader>({
        {"empty", Bytes{}, F::kNotThisFormat},
        {"127 zero bytes", Bytes(127, 0), F::kNotThisFormat},
        {"magic DDX", with([](files::DdsLayout& s) { s.magic = files::FourCC("DDX "); }), F::kNotThisFormat},
        {"header a byte short", shortHeader, F::kTruncated},
        {"128-byte description", with([](files::DdsLayout& s) { s.headerSize = 128; }), F::kBadHeader},
        {"ATI2", with([](files::DdsLayout& s) { s.fourCC = "ATI2"; }), F::kUnsupported},
        {"zero width", with([](files::DdsLayout& s) { s.width = 0; }), F::kBadSize},
        {"height 2^31", with([](files::DdsLayout& s) { s.height = 0x80000000u; }), F::kBadSize},
        {"width 100000", with([](files::DdsLayout& s) { s.width = 100000; }), F::kBadSize},
        {"7-bit pixels", with([](files::DdsLayout& s) {
             s.fourCC = nullptr;
             s.rgbBits = 7;
         }),
         F::kUnsupported},
        {"0-bit pixels", with([](files::DdsLayout& s) {
             s.fourCC = nullptr;
             s.rgbBits = 0;
         }),
         F::kUnsupported},
    });
}

TEST(DdsReader, CubeFiles)
{
    files::ScratchFolder dir;
    files::DdsLayout layout;
    layout.width = layout.height = 4;
    layout.mipCount = 3;
    // 0x200 marks a cube map and 0xFC00 sets all six face flags. Data is stored face by face, each
    // face's 4×4, 2×2 and 1×1 levels one 8-byte DXT1 block each, and a block's first byte encodes
    // its face and level.
    layout.caps2 = 0x200 | 0xFC00;
    Bytes cube = files::DdsHeader(layout);
    for (int face = 0; face < 6; ++face)
        for (int level = 0; level < 3; ++level) {
            const Bytes block = files::Dxt1Block(static_cast<uint16_t>(face * 16 + level));
            cube.insert(cube.end(), block.begin(), block.end());
        }
    const std::string path = dir.Write("sky.dds", cube);

    vekDdsReader r;
    vekImage* faces[6];
    // LoadCubeFile fills the six pointers with images the caller must delete.
    ASSERT_TRUE(r.LoadCubeFile(path.c_str(), faces));
    for (int face = 0; face < 6; ++face) {
        ASSERT_NE(faces[face], nullptr);
        EXPECT_EQ(faces[face]->m_levelCount, 3);
        EXPECT_EQ(faces[face]->m_format.compression, 1u);
        for (int level = 0; level < 3; ++level)
            EXPECT_EQ(faces[face]->GetLevelData(level)[0], face * 16 + level) << face << "/" << level;
        delete faces[face];
    }

    // With two faces flagged the load fails as unsupported, and faces[0] is set to null.
    layout.caps2 = 0x200 | 0x0C00; // two faces only
    const std::string partial = dir.Write("partial.dds", Dds(layout, 6 * 3 * 8));
    EXPECT_FALSE(r.LoadCubeFile(partial.c_str(), faces));
    EXPECT_EQ(faces[0], nullptr);
    EXPECT_EQ(r.Fault(), vekImageFault::kUnsupported);
    layout.caps2 = 0x200 | 0xFC00;
    // A cube needs all 6 × 3 × 8 bytes; one byte short fails, unlike the flat file that accepted
    // short data.
    const std::string truncated = dir.Write("truncated.dds", Dds(layout, 6 * 3 * 8 - 1));
    EXPECT_FALSE(r.LoadCubeFile(truncated.c_str(), faces));
    EXPECT_EQ(r.Fault(), vekImageFault::kTruncated);
    // Without the cube flag the file is refused as unsupported.
    layout.caps2 = 0;
    const std::string flat = dir.Write("flat.dds", Dds(layout, 6 * 3 * 8));
    EXPECT_FALSE(r.LoadCubeFile(flat.c_str(), faces));
    EXPECT_EQ(r.Fault(), vekImageFault::kUnsupported);
    layout.caps2 = 0x200 | 0xFC00;
    // Faces must be square, so 8×4 is a bad header.
    layout.width = 8;
    const std::string oblong = dir.Write("oblong.dds", Dds(layout, 6 * 3 * 16));
    EXPECT_FALSE(r.LoadCubeFile(oblong.c_str(), faces));
    EXPECT_EQ(r.Fault(), vekImageFault::kBadHeader);
    EXPECT_FALSE(r.LoadCubeFile((dir / "missing.dds").c_str(), faces));
    EXPECT_EQ(r.Fault(), vekImageFault::kCannotOpen);
}

} // namespace

// ---- Files of the content generator --------------------------------------------------------

#include "imagewrite.h"

namespace {

TEST(ImageReaders, ReadWhatTheContentGeneratorWrites)
{
    // Column 0 has alpha 0x80, the rest 0xFF; red steps 0x20 per column, green 0x40 per row and
    // blue is 7, so (3, 2) is 0xFF608007.
    contentgen::Image picture(8, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            picture.At(x, y) =
                (x == 0 ? 0x80000000u : 0xFF000000u) | static_cast<uint32_t>(x * 0x200000 + y * 0x4000 + 7);
    auto rgb = [&](int x, int y) { return picture.At(x, y) & 0xFFFFFF; };

    for (int bits : {24, 32}) {
        // A 24-bit BMP drops alpha and reads back with alpha 0, while the 32-bit one keeps it.
        auto image = LoadBmp(contentgen::EncodeBmp(picture, bits));
        ASSERT_NE(image, nullptr) << bits;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x)
                EXPECT_EQ(Px(*image, x, y), bits == 32 ? picture.At(x, y) : rgb(x, y)) << "BMP " << bits;
        // A 24-bit TGA reads back with alpha 0xFF; the 32-bit one keeps the 0x80 column and so has
        // alpha.
        image = LoadTga(contentgen::EncodeTga(picture, bits));
        ASSERT_NE(image, nullptr) << bits;
        EXPECT_EQ(image->m_hasAlpha, bits == 32 ? 1 : 0);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x)
                EXPECT_EQ(Px(*image, x, y), bits == 32 ? picture.At(x, y) : (0xFF000000u | rgb(x, y)))
                    << "TGA " << bits;
    }

    // DXT1 with its mip chain: 8 x 4 gives 4 levels of 2 x 1 blocks and less.
    auto image = LoadDds(contentgen::EncodeDdsDxt1(picture, true));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->m_format.compression, 1u);
    EXPECT_EQ(image->m_levelCount, 4);
    // Level 0 is 2 blocks of 8 bytes, and the 4×2, 2×1 and 1×1 levels take one block each.
    EXPECT_EQ(image->GetTotalSize(), 16u + 8u + 8u + 8u);
}

} // namespace
