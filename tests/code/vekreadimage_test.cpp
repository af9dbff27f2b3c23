/*
 * Checks how vekReadImage and vekReadCubeImage choose a reader for a file or a memory buffer, and
 * what they report. Small BMP, TGA and DDS byte images are built with the files:: helpers and
 * written into a fresh scratch folder. Each ReadCase row pairs the files to write with the name to
 * read and a mask of accepted formats. Each row then checks the format picked, the width of the
 * first level, and the fault and its text when nothing was read. The cube map cases also run a
 * lone vekDdsReader on the same file and expect the same answer and reason.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "code/image_files.h"
#include "vekimageload.h"

namespace {

using files::Bytes;

// Mask with every reader accepted, used wherever a case does not narrow the formats.
constexpr uint32_t kAllFormats = VEK_IMAGE_BMP | VEK_IMAGE_TGA | VEK_IMAGE_DDS;

// A 24-bit bitmap of width x 1 pixels.
Bytes Bmp(int32_t width)
{
    Bytes b = files::BmpHeader(width, 1, 24);
    // Each pixel row is padded up to a multiple of 4 bytes and filled with 0x40: width 3 gives 9
    // bytes, and (9 + 3) / 4 * 4 = 12.
    b.resize(b.size() + static_cast<size_t>((width * 3 + 3) / 4 * 4), 0x40);
    return b;
}

// An uncompressed 24-bit TGA of width x 1 pixels.
Bytes Tga(int width)
{
    const Bytes header = files::TgaHeader(width, 1, 24);
    // The buffer is sized for the header plus 3 bytes per pixel, all set to 0x80, and the header
    // is then copied over its front. Width 2 gives the header plus 6 pixel bytes.
    Bytes b(header.size() + static_cast<size_t>(width) * 3, 0x80);
    std::copy(header.begin(), header.end(), b.begin());
    return b;
}

// A DXT1 DDS of one 4 x 4 block.
Bytes Dds()
{
    Bytes b = files::DdsHeader(files::DdsLayout{});
    const Bytes block = files::Dxt1Block(0xF800);
    // The block's bytes follow straight after the header as the only pixel data.
    b.insert(b.end(), block.begin(), block.end());
    return b;
}

// A bitmap whose rows end early.
Bytes CutBmp()
{
    // Bmp(4) has one row of exactly 12 pixel bytes. Dropping 4 leaves 8, and the cases expect
    // kTruncated for that.
    Bytes b = Bmp(4);
    b.resize(b.size() - 4);
    return b;
}

// A file name and the bytes WriteFiles puts under it.
struct File
{
    const char* name;
    Bytes bytes;
};

// One table row. If picked is VEK_IMAGE_NONE the read must fail: no image is returned, width is
// not checked, and fault gives the reason. Otherwise fault is kNone.
struct ReadCase
{
    const char* what;
    std::vector<File> files; // written into a scratch folder
    const char* read;        // the name passed in
    uint32_t formats;
    vekImageFormat picked;
    int32_t width;       // of the image read
    vekImageFault fault; // when nothing was read
};

// Writes the case's files into the folder; returns the path of the name to read.
std::string WriteFiles(const files::ScratchFolder& folder, const ReadCase& c)
{
    // Every file is written even when none has the name to read, so cases can test the file beside
    // the asked-for name.
    for (const File& f : c.files)
        folder.Write(f.name, f.bytes);
    // The joined path is returned whether or not a file exists there; the "no file" rows depend on
    // that to get kCannotOpen.
    return folder / c.read;
}

TEST(ReadImageTest, TheFileBytesPickTheReaderInTheFixedOrder)
{
    using F = vekImageFault;
    // The expected order: a bitmap or TGA under the asked name wins over a .dds with the same stem
    // beside it. That .dds is read only when the named file is missing or damaged. The bytes, not
    // the extension, decide the reader. With DDS left out of the mask the file beside is not
    // looked for, giving kCannotOpen. Bytes of a format outside the mask give kNotThisFormat.
    const std::vector<ReadCase> cases = {
        {"bitmap", {{"a.bmp", Bmp(3)}}, "a.bmp", kAllFormats, VEK_IMAGE_BMP, 3, F::kNone},
        {"TGA", {{"a.tga", Tga(2)}}, "a.tga", kAllFormats, VEK_IMAGE_TGA, 2, F::kNone},
        {"the bytes decide, not the name", {{"a.tga", Bmp(3)}}, "a.tga", kAllFormats, VEK_IMAGE_BMP, 3, F::kNone},
        {"DDS under its own name", {{"a.dds", Dds()}}, "a.dds", kAllFormats, VEK_IMAGE_DDS, 4, F::kNone},
        {"DDS beside a missing picture", {{"a.dds", Dds()}}, "a.bmp", kAllFormats, VEK_IMAGE_DDS, 4, F::kNone},
        {"bitmap before the DDS beside it",
         {{"a.bmp", Bmp(3)}, {"a.dds", Dds()}},
         "a.bmp",
         kAllFormats,
         VEK_IMAGE_BMP,
         3,
         F::kNone},
        {"TGA before the DDS beside it",
         {{"a.tga", Tga(2)}, {"a.dds", Dds()}},
         "a.tga",
         kAllFormats,
         VEK_IMAGE_TGA,
         2,
         F::kNone},
        {"DDS beside a damaged picture",
         {{"a.bmp", CutBmp()}, {"a.dds", Dds()}},
         "a.bmp",
         kAllFormats,
         VEK_IMAGE_DDS,
         4,
         F::kNone},
        {"no file", {}, "a.bmp", kAllFormats, VEK_IMAGE_NONE, 0, F::kCannotOpen},
        {"damaged bitmap: its own reason",
         {{"a.bmp", CutBmp()}},
         "a.bmp",
         kAllFormats,
         VEK_IMAGE_NONE,
         0,
         F::kTruncated},
        {"bitmap only: a TGA is another format",
         {{"a.tga", Tga(2)}},
         "a.tga",
         VEK_IMAGE_BMP,
         VEK_IMAGE_NONE,
         0,
         F::kNotThisFormat},
        {"bitmap and TGA only: no DDS beside",
         {{"a.dds", Dds()}},
         "a.bmp",
         VEK_IMAGE_BMP | VEK_IMAGE_TGA,
         VEK_IMAGE_NONE,
         0,
         F::kCannotOpen},
        {"a DDS is another format to the others",
         {{"a.dds", Dds()}},
         "a.dds",
         VEK_IMAGE_BMP | VEK_IMAGE_TGA,
         VEK_IMAGE_NONE,
         0,
         F::kNotThisFormat},
        {"TGA only: a bitmap is another format",
         {{"a.bmp", Bmp(3)}},
         "a.bmp",
         VEK_IMAGE_TGA,
         VEK_IMAGE_NONE,
         0,
         F::kNotThisFormat},
        {"no name beside without an extension",
         {{"a.dds", Dds()}},
         "a",
         VEK_IMAGE_DDS,
         VEK_IMAGE_NONE,
         0,
         F::kNotThisFormat},
    };
    // A new ScratchFolder for each row, so files written for one case are never seen by the next.
    for (const ReadCase& c : cases) {
        files::ScratchFolder folder;
        const std::string path = WriteFiles(folder, c);
        vekImageReadResult result;
        // The unique_ptr owns the returned image, so it is freed even when a later expectation
        // fails.
        std::unique_ptr<vekImage> image(vekReadImage(vekImageSource::File(path.c_str()), c.formats, &result));
        EXPECT_EQ(result.format, c.picked) << c.what;
        // faultText is streamed with the message so a failing row shows the reader's own reason.
        EXPECT_EQ(result.fault, c.fault) << c.what << ": " << result.faultText;
        if (c.picked == VEK_IMAGE_NONE) {
            EXPECT_EQ(image, nullptr) << c.what;
            // A failed read must always carry a non-empty reason text.
            EXPECT_STRNE(result.faultText, "") << c.what;
        } else {
            // ASSERT rather than EXPECT so m_widths is never read through a null image; a failure
            // ends the whole test.
            ASSERT_NE(image, nullptr) << c.what;
            EXPECT_EQ(image->m_widths[0], c.width) << c.what;
        }
    }
}

TEST(ReadImageTest, BytesInMemoryAreReadAsAFileWouldBe)
{
    // The buffers are built once before the table, so the pointers stored in each row stay valid
    // for the loop.
    const Bytes tga = Tga(2), bmp = Bmp(3), dds = Dds(), cut = CutBmp();
    struct MemoryCase
    {
        const char* what;
        const Bytes* bytes;
        uint32_t formats;
        vekImageFormat picked;
        vekImageFault fault;
    };
    const MemoryCase cases[] = {
        {"TGA", &tga, VEK_IMAGE_TGA, VEK_IMAGE_TGA, vekImageFault::kNone},
        {"bitmap", &bmp, kAllFormats, VEK_IMAGE_BMP, vekImageFault::kNone},
        {"DDS", &dds, kAllFormats, VEK_IMAGE_DDS, vekImageFault::kNone},
        {"damaged bitmap", &cut, kAllFormats, VEK_IMAGE_NONE, vekImageFault::kTruncated},
        {"bitmap to TGA only", &bmp, VEK_IMAGE_TGA, VEK_IMAGE_NONE, vekImageFault::kNotThisFormat},
    };
    for (const MemoryCase& c : cases) {
        vekImageReadResult result;
        // The byte count is cast to the int32_t size that vekImageSource::Memory takes.
        const auto size = static_cast<int32_t>(c.bytes->size());
        std::unique_ptr<vekImage> image(
            vekReadImage(vekImageSource::Memory(c.bytes->data(), size), c.formats, &result));
        EXPECT_EQ(result.format, c.picked) << c.what;
        EXPECT_EQ(result.fault, c.fault) << c.what << ": " << result.faultText;
        // An image comes back exactly when a format was picked.
        EXPECT_EQ(image != nullptr, c.picked != VEK_IMAGE_NONE) << c.what;
    }

    vekImageReadResult result;
    // An empty source with a null pointer gets kCannotOpen and a null image, the same as a missing
    // file.
    EXPECT_EQ(vekReadImage(vekImageSource::Memory(nullptr, 0), kAllFormats, &result), nullptr);
    EXPECT_EQ(result.fault, vekImageFault::kCannotOpen);
}

// Cube map flags of a DDS header: a cube map, and all six faces in it.
constexpr uint32_t kCubeMap = 0x200;
constexpr uint32_t kAllFaces = 0xFC00;
// A face mask with fewer than the full six faces; the cases expect such a cube map to fail as
// kUnsupported.
constexpr uint32_t kTwoFaces = 0x0C00;

// A DXT1 cube map of width x 4 faces with the caps given; face i's first block starts with byte i.
// cut bytes come off its end.
Bytes Cube(uint32_t caps2, uint32_t width = 4, size_t cut = 0)
{
    // Only the width and caps2 are set. Width 8 with the default height makes the faces oblong,
    // which the cases expect to fail as kBadHeader.
    files::DdsLayout layout;
    layout.width = width;
    layout.caps2 = caps2;
    Bytes b = files::DdsHeader(layout);
    for (uint16_t face = 0; face < 6; ++face) {
        const Bytes block = files::Dxt1Block(face);
        b.insert(b.end(), block.begin(), block.end());
    }
    // The cut bytes come off the last face; cutting 1 byte is expected to give kTruncated.
    b.resize(b.size() - cut);
    return b;
}

TEST(ReadImageTest, CubeMapsReadThroughTheEntryAsTheDdsReaderReadsThem)
{
    using F = vekImageFault;
    // Cube maps are read only under the exact name given: asking for sky.bmp when only sky.dds
    // exists gives kCannotOpen. A flat DDS is kUnsupported, and bitmaps, TGAs, or a mask without
    // DDS give kNotThisFormat.
    const std::vector<ReadCase> cases = {
        {"cube map", {{"sky.dds", Cube(kCubeMap | kAllFaces)}}, "sky.dds", kAllFormats, VEK_IMAGE_DDS, 4, F::kNone},
        {"DDS only", {{"sky.dds", Cube(kCubeMap | kAllFaces)}}, "sky.dds", VEK_IMAGE_DDS, VEK_IMAGE_DDS, 4, F::kNone},
        {"the bytes decide, not the name",
         {{"sky.bmp", Cube(kCubeMap | kAllFaces)}},
         "sky.bmp",
         kAllFormats,
         VEK_IMAGE_DDS,
         4,
         F::kNone},
        {"read under its own name only",
         {{"sky.dds", Cube(kCubeMap | kAllFaces)}},
         "sky.bmp",
         kAllFormats,
         VEK_IMAGE_NONE,
         0,
         F::kCannotOpen},
        {"two faces",
         {{"sky.dds", Cube(kCubeMap | kTwoFaces)}},
         "sky.dds",
         kAllFormats,
         VEK_IMAGE_NONE,
         0,
         F::kUnsupported},
        {"a flat DDS", {{"a.dds", Dds()}}, "a.dds", kAllFormats, VEK_IMAGE_NONE, 0, F::kUnsupported},
        {"oblong faces",
         {{"sky.dds", Cube(kCubeMap | kAllFaces, 8)}},
         "sky.dds",
         kAllFormats,
         VEK_IMAGE_NONE,
         0,
         F::kBadHeader},
        {"faces cut short",
         {{"sky.dds", Cube(kCubeMap | kAllFaces, 4, 1)}},
         "sky.dds",
         kAllFormats,
         VEK_IMAGE_NONE,
         0,
         F::kTruncated},
        {"no file", {}, "sky.dds", kAllFormats, VEK_IMAGE_NONE, 0, F::kCannotOpen},
        {"a bitmap is no cube map", {{"a.bmp", Bmp(3)}}, "a.bmp", kAllFormats, VEK_IMAGE_NONE, 0, F::kNotThisFormat},
        {"a TGA is no cube map", {{"a.tga", Tga(2)}}, "a.tga", kAllFormats, VEK_IMAGE_NONE, 0, F::kNotThisFormat},
        {"no accepted format holds cube maps",
         {{"sky.dds", Cube(kCubeMap | kAllFaces)}},
         "sky.dds",
         VEK_IMAGE_BMP | VEK_IMAGE_TGA,
         VEK_IMAGE_NONE,
         0,
         F::kNotThisFormat},
    };
    for (const ReadCase& c : cases) {
        files::ScratchFolder folder;
        const std::string path = WriteFiles(folder, c);
        vekImage* faces[6];
        vekImageReadResult result;
        const bool read = vekReadCubeImage(path.c_str(), c.formats, faces, &result);
        // Ownership is taken straight after the call so every face is freed on any later ASSERT;
        // null slots are harmless in a unique_ptr.
        std::vector<std::unique_ptr<vekImage>> owned(faces, faces + 6);
        EXPECT_EQ(read, c.picked != VEK_IMAGE_NONE) << c.what;
        EXPECT_EQ(result.format, c.picked) << c.what;
        EXPECT_EQ(result.fault, c.fault) << c.what << ": " << result.faultText;
        for (int face = 0; face < 6; ++face) {
            if (!read) {
                EXPECT_EQ(faces[face], nullptr) << c.what;
                continue;
            }
            ASSERT_NE(faces[face], nullptr) << c.what;
            EXPECT_EQ(faces[face]->m_widths[0], c.width) << c.what;
            EXPECT_EQ(faces[face]->GetLevelData(0)[0], face) << c.what;
        }
        // Without DDS in the mask the DDS reader never runs, so there is no lone answer to compare
        // with.
        if (!(c.formats & VEK_IMAGE_DDS))
            continue;
        // The DDS reader alone gives the same answer and the same reason.
        vekDdsReader alone;
        vekImage* own[6];
        // Same path, same output shape; the entry point must give this reader's verdict, fault and
        // text unchanged.
        const bool aloneRead = alone.LoadCubeFile(path.c_str(), own);
        std::vector<std::unique_ptr<vekImage>> ownOwned(own, own + 6);
        EXPECT_EQ(aloneRead, read) << c.what;
        EXPECT_EQ(alone.Fault(), result.fault) << c.what;
        EXPECT_STREQ(alone.FaultText(), result.faultText) << c.what;
    }
}

// A DDS whose pixels end early reads what is there and says so, with the file it read (the one
// beside the name asked for too); the rest of its pixels stay as the image was made.
TEST(ReadImageTest, ADdsCutShortReadsInPartAndSaysSo)
{
    // A non-zero fill, so bytes read from the file can be told apart from the zero bytes after the
    // cut.
    constexpr uint8_t kFill = 0x5A;
    struct Case
    {
        const char* what;
        const char* fourCC; // null: A8R8G8B8
        // DXT1 at 8 x 8 is 2 x 2 blocks of 8 bytes, giving 32 bytes. A8R8G8B8 is 8 * 8 * 4 = 256
        // bytes.
        size_t wholeBytes;  // of an 8 x 8 image
        size_t keptBytes;
        // Name passed to the reader; "a.bmp" is missing, so the a.dds beside it is read.
        const char* read;
    } cases[] = {
        {"DXT1 whole", "DXT1", 4 * 8, 4 * 8, "a.dds"},
        {"DXT1 half", "DXT1", 4 * 8, 2 * 8, "a.dds"},
        {"DXT1 half beside a missing picture", "DXT1", 4 * 8, 2 * 8, "a.bmp"},
        {"A8R8G8B8 half", nullptr, 8 * 8 * 4, 8 * 8 * 2, "a.dds"},
        {"A8R8G8B8 one byte short", nullptr, 8 * 8 * 4, 8 * 8 * 4 - 1, "a.dds"},
    };
    for (const Case& c : cases) {
        files::DdsLayout layout;
        layout.width = layout.height = 8;
        layout.fourCC = c.fourCC;
        Bytes bytes = files::DdsHeader(layout);
        // Only keptBytes of pixel data follow the header; for example, DXT1 half keeps 16 of 32.
        bytes.resize(bytes.size() + c.keptBytes, kFill);
        files::ScratchFolder folder;
        const std::string file = folder.Write("a.dds", bytes);

        vekImageReadResult result;
        std::unique_ptr<vekImage> image(
            vekReadImage(vekImageSource::File((folder / c.read).c_str()), kAllFormats, &result));
        ASSERT_NE(image, nullptr) << c.what;
        EXPECT_EQ(result.format, VEK_IMAGE_DDS) << c.what;
        EXPECT_EQ(result.file, file) << c.what;
        // cutShort is set only when bytes are missing; the whole DXT1 case must leave it false.
        EXPECT_EQ(result.cutShort, c.keptBytes < c.wholeBytes) << c.what;
        // The image keeps its full size whatever was read; ASSERT guards the m_pixels indexing
        // below.
        ASSERT_EQ(image->GetTotalSize(), c.wholeBytes) << c.what;
        EXPECT_EQ(image->m_pixels[c.keptBytes - 1], kFill) << c.what;
        if (c.keptBytes < c.wholeBytes) {
            // The first missing byte and the last byte stay zero. For A8R8G8B8 one byte short,
            // kept is 255, so index 254 holds kFill and index 255 is zero.
            EXPECT_EQ(image->m_pixels[c.keptBytes], 0) << c.what;
            EXPECT_EQ(image->m_pixels[c.wholeBytes - 1], 0) << c.what;
        }
    }
}

} // namespace
