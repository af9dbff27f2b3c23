/*
 * Checks the file reader against files in a scratch folder, program resources registered through
 * the win32 layer, caller memory and named table entries. Opening picks the source and, for a
 * scene or DirectX type, reports through an out flag whether the header marks binary data. Reads
 * then go through a refillable buffer, with raw reads, skips, little-endian values and text lines
 * built on top of it. Resetting drops the buffer while memory passed in by the caller is left as
 * it was.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "code/fake_direct3d.h"
#include "code/image_files.h"
#include "ivek.h"
#include "vekreader.h"
#include "win32/win32.h"

namespace {

using files::Bytes;

// A null name, an empty name, a missing file and a zero-length file all fail and leave no file
// open; memory needs both data and a size above 0.
TEST(FileReaderOpen, NamesThatDoNotOpen)
{
    files::ScratchFolder dir;
    dir.Write("empty.bin", Bytes{});
    vekFileReader r;
    EXPECT_FALSE(r.OpenTyped(nullptr, 0, nullptr));
    EXPECT_FALSE(r.OpenTyped("", 0, nullptr));
    EXPECT_FALSE(r.OpenTyped((dir / "missing.bin").c_str(), 0, nullptr));
    EXPECT_FALSE(r.OpenTyped((dir / "empty.bin").c_str(), 0, nullptr));
    EXPECT_EQ(r.m_file, nullptr);
    const char data[1] = {'x'};
    EXPECT_FALSE(r.OpenMemory(data, 0));
    EXPECT_FALSE(r.OpenMemory(nullptr, 4));
}

// Resource names match regardless of case, and in these cases only the BITMAP and TEXTURE
// resources of at least one byte open. Read asks for 100 bytes but gets the 10 that are there.
TEST(FileReaderOpen, ProgramResourcesOfBothTypes)
{
    static const char bitmap[] = "BMresource";
    static const char texture[] = "texture bytes";
    static const char other[] = "other";
    win32::RegisterResource("reader_bitmap_only", "BITMAP", bitmap, sizeof bitmap - 1);
    win32::RegisterResource("reader_texture", "TEXTURE", texture, sizeof texture - 1);
    win32::RegisterResource("reader_other_type", "ICON", other, sizeof other - 1);
    win32::RegisterResource("reader_empty", "TEXTURE", texture, 0);

    vekFileReader r;
    ASSERT_TRUE(r.OpenTyped("READER_BITMAP_ONLY", 0, nullptr));
    char out[32] = {};
    EXPECT_EQ(r.Read(out, 100), 10);
    EXPECT_STREQ(out, "BMresource");
    EXPECT_TRUE(r.AtEnd());
    // The reader keeps its own copy of the bytes.
    EXPECT_NE(r.CurrentPointer() - 10, reinterpret_cast<const uint8_t*>(bitmap));

    ASSERT_TRUE(r.OpenTyped("reader_texture", 0, nullptr));
    EXPECT_EQ(r.m_size, 13);
    EXPECT_FALSE(r.OpenTyped("reader_other_type", 0, nullptr));
    EXPECT_FALSE(r.OpenTyped("reader_empty", 0, nullptr));
}

struct FormatCase
{
    std::string bytes;
    int32_t type;
    bool binary;
};

// The out flag starts as the opposite of the expected answer, so each case proves the flag is
// written. For DirectX the format word after the header is matched regardless of case, and the
// 11-byte header is too short; type 0 and type 7 report text for these bytes.
TEST(FileReaderOpen, FormatTestOnMemoryAndDisk)
{
    const FormatCase cases[] = {
        {"// ascii scene", vekFileReader::kTypeScene, false},
        {"VEK binary", vekFileReader::kTypeScene, true},
        {"xof 0302bin 0032", vekFileReader::kTypeDirectX, true},
        {"xof 0302BiN 0032", vekFileReader::kTypeDirectX, true},
        {"xof 0302txt 0032", vekFileReader::kTypeDirectX, false},
        {"xof 0302bin", vekFileReader::kTypeDirectX, false}, // 11 bytes: too short
        {"xof 0302bi", vekFileReader::kTypeDirectX, false},
        {"VEK binary", 0, false},
        {"VEK binary", 7, false},
    };
    files::ScratchFolder dir;
    for (const FormatCase& c : cases) {
        const std::string path = dir.Write("f.bin", c.bytes);
        vekFileReader disk;
        bool binary = !c.binary;
        ASSERT_TRUE(disk.OpenTyped(path.c_str(), c.type, &binary)) << c.bytes;
        EXPECT_EQ(binary, c.binary) << "disk: " << c.bytes << " type " << c.type;

        // A table entry is a source of exactly its size.
        ivekEngine engine;
        vekTableReader* table = new vekTableReader("t");
        table->AddEntry("entry.x", c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
        // The entry is found by the name after the folder, so folder/entry.x opens entry.x, and
        // the reader points straight at the entry's bytes instead of copying them.
        engine.m_namedGroup.m_tables.Append(table);
        vekFileReader entry;
        binary = !c.binary;
        ASSERT_TRUE(entry.OpenTyped("folder/entry.x", c.type, &binary)) << c.bytes;
        EXPECT_EQ(binary, c.binary) << "entry: " << c.bytes << " type " << c.type;
        EXPECT_EQ(entry.m_borrowed, 1);
        EXPECT_EQ(entry.CurrentPointer(), reinterpret_cast<const uint8_t*>(c.bytes.data()));
        // Reset(true) on a borrowed source clears the buffer pointer.
        entry.Reset(true);
        EXPECT_EQ(entry.m_buffer, nullptr);
    }
}

// A null destination skips bytes. A read past the end returns only what was left, 3 of 8, and
// leaves the rest of the output as it was.
TEST(FileReaderRead, CountsSkipsAndStopsAtTheEnd)
{
    const char data[] = "0123456789";
    vekFileReader r;
    ASSERT_TRUE(r.OpenMemory(data, 10));
    char out[8] = {};
    EXPECT_EQ(r.Read(nullptr, 3), 3);
    EXPECT_EQ(r.m_position, 3);
    EXPECT_EQ(r.Read(out, 4), 4);
    EXPECT_EQ(std::string(out, 4), "3456");
    std::memset(out, '-', sizeof out);
    EXPECT_EQ(r.Read(out, 8), 3);
    EXPECT_EQ(std::string(out, 4), "789-");
    EXPECT_TRUE(r.AtEnd());
    EXPECT_EQ(r.Read(out, 1), 0);
    // Memory stays the caller's.
    r.Reset(true);
    EXPECT_EQ(r.m_buffer, nullptr);
    EXPECT_STREQ(data, "0123456789");
}

// With a 7-byte buffer, a read of 30, a skip of 13 and a final request of 100 all cross refills;
// the last request returns the 57 bytes left of the 100.
TEST(FileReaderRead, DiskReadsAcrossSmallBuffers)
{
    files::ScratchFolder dir;
    std::string content;
    for (int i = 0; i < 100; ++i)
        content += static_cast<char>('A' + i % 26);
    const std::string path = dir.Write("long.bin", content);
    vekFileReader r;
    ASSERT_TRUE(r.OpenTyped(path.c_str(), 0, nullptr));
    r.SetBufferSize(7);
    std::string got(100, '\0');
    EXPECT_EQ(r.Read(got.data(), 30), 30);
    EXPECT_EQ(r.Read(nullptr, 13), 13);
    EXPECT_EQ(r.Read(got.data() + 43, 100), 57);
    EXPECT_EQ(got.substr(0, 30), content.substr(0, 30));
    EXPECT_EQ(got.substr(43), content.substr(43));
    EXPECT_TRUE(r.AtEnd());

    // Re-opening starts again from the new file's first byte.
    const std::string other = dir.Write("other.bin", std::string("xyz"));
    ASSERT_TRUE(r.OpenTyped(other.c_str(), 0, nullptr));
    char three[3];
    EXPECT_EQ(r.Read(three, 3), 3);
    EXPECT_EQ(std::string(three, 3), "xyz");
}

// A 3-byte buffer forces refills in the middle of values. A value that cannot be read whole
// returns false and leaves its output unchanged, yet its three trailing bytes are used up, so the
// reader is then at its end.
TEST(FileReaderRead, LittleEndianValuesAcrossBufferRefills)
{
    files::ScratchFolder dir;
    // 0x8001, 0xFFFE8001, -2.0f, -0x1.40000FFFE8001p+1, then three bytes of a cut value.
    const Bytes bytes = {0x01, 0x80, 0x01, 0x80, 0xFE, 0xFF, 0x00, 0x00, 0x00, 0xC0, 0x01,
                         0x80, 0xFE, 0xFF, 0x00, 0x00, 0x04, 0xC0, 0x11, 0x22, 0x33};
    const std::string path = dir.Write("values.bin", bytes);
    vekFileReader r;
    ASSERT_TRUE(r.OpenTyped(path.c_str(), 0, nullptr));
    r.SetBufferSize(3); // every value but the first straddles a refill
    uint16_t u16 = 0;
    uint32_t u32 = 0;
    float f = 0;
    double d = 0;
    EXPECT_TRUE(r.ReadU16(&u16));
    EXPECT_EQ(u16, 0x8001u);
    EXPECT_TRUE(r.ReadU32(&u32));
    EXPECT_EQ(u32, 0xFFFE8001u);
    EXPECT_TRUE(r.ReadFloat(&f));
    EXPECT_EQ(f, -2.0f);
    EXPECT_TRUE(r.ReadDouble(&d));
    EXPECT_EQ(d, -0x1.40000FFFE8001p+1);
    EXPECT_FALSE(r.ReadU32(&u32));
    EXPECT_EQ(u32, 0xFFFE8001u);
    EXPECT_TRUE(r.AtEnd());
    EXPECT_FALSE(r.ReadU16(&u16));
}

struct LineCase
{
    const char* name;
    std::string input;
    std::vector<std::string> lines;
};

// Tabs come out as spaces and CR LF is removed, and a blank line between text lines is dropped.
// Byte 128 ends a line like a newline, and a final line without a terminator is still returned.
// Each 0 byte ends a line, so two in a row yield an empty line.
TEST(FileReaderLines, Table)
{
    const LineCase cases[] = {
        {"tab, CR LF and a blank line", "a\tb\r\n\r\nc\r\n", {"a b", "c"}},
        {"byte 128 ends a line",
         std::string("ab\x80"
                     "cd\n"),
         {"ab", "cd"}},
        {"no terminator at the end", "one\ntwo", {"one", "two"}},
        {"a 0 byte ends the line and stays for an empty line", std::string("a\0\0b", 4), {"a", "", "b"}},
        {"only terminators", "\r\n\r\n", {""}},
    };
    for (const LineCase& c : cases) {
        vekFileReader r;
        ASSERT_TRUE(r.OpenMemory(c.input.data(), static_cast<int32_t>(c.input.size()))) << c.name;
        std::vector<std::string> got;
        char line[vekFileReader::kLineSize];
        while (r.ReadLine(line))
            got.push_back(line);
        EXPECT_EQ(got, c.lines) << c.name;
    }
}

// A line of 5000 characters is cut to kLineSize - 1 characters plus its terminator and a warning
// is reported. The rest of that line is skipped, so the next read starts at next. The # padding
// past kLineSize shows that nothing is written beyond the buffer.
TEST(FileReaderLines, LongLineIsCutWithAWarning)
{
    fake::Reporter reporter;
    // The fake reporter collects the warning, and the global is cleared at the end so later tests
    // do not use it.
    g_vekReporter = &reporter;
    files::ScratchFolder dir;
    const std::string text = std::string(5000, 'x') + "\nnext\n";
    const std::string path = dir.Write("long.txt", text);
    vekFileReader r;
    ASSERT_TRUE(r.OpenTyped(path.c_str(), 0, nullptr));
    std::vector<char> line(vekFileReader::kLineSize + 16, '#');
    ASSERT_TRUE(r.ReadLine(line.data()));
    EXPECT_EQ(std::strlen(line.data()), size_t(vekFileReader::kLineSize - 1));
    EXPECT_EQ(line[vekFileReader::kLineSize], '#'); // nothing written past the buffer
    EXPECT_TRUE(reporter.Has("Buffer Overload while reading !!!"));
    ASSERT_TRUE(r.ReadLine(line.data()));
    EXPECT_STREQ(line.data(), "next");
    EXPECT_FALSE(r.ReadLine(line.data()));
    g_vekReporter = nullptr;
}

// Backslashes in a content path act as separators and names are matched on disk regardless of
// case; a path with no match comes back unchanged.
TEST(FileReaderPaths, BackslashesAndCaseBlindNames)
{
    files::ScratchFolder dir;
    dir.Write("Art/Textures/Stone.TGA", std::string("stone"));
    const std::string asked = dir.Path() + "\\art\\TEXTURES\\stone.tga";
    EXPECT_EQ(win32::ResolveContentPath(asked.c_str()), dir / "Art/Textures/Stone.TGA");
    EXPECT_EQ(win32::ResolveContentPath((dir / "art/none.tga").c_str()), dir / "art/none.tga");
    vekFileReader r;
    EXPECT_TRUE(r.OpenTyped(asked.c_str(), 0, nullptr));
    EXPECT_EQ(r.m_size, 5);
}

} // namespace
