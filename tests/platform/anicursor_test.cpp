/*
 * Checks win32::ParseAnimatedCursor against a generated busy cursor and against damaged copies of
 * it. The whole file must give eight 32 by 32 frames with hot spot (16, 16), rate 6 and the plain
 * order 0 to 7. Cut or patched copies must fail and leave a reason. Copies are damaged by finding
 * a chunk's tag with Find and overwriting a little-endian field with Put32.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cursor.h"
#include "win32/anicursor.h"

namespace {

using win32::AnimatedCursorData;
using win32::ParseAnimatedCursor;

std::vector<uint8_t> BusyCursorFile() { return contentgen::BusyCursor(); }

// Writes v little-endian into b[at] to b[at + 3], which must already exist.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// Offset of the first chunk with that tag, or 0.
size_t Find(const std::vector<uint8_t>& b, const char* tag)
{
    // A plain byte scan, so the tag may also match inside other data; offset 0 doubles as not
    // found, so a tag at the very start cannot be told apart from no tag.
    for (size_t i = 0; i + 4 <= b.size(); i++)
        if (std::memcmp(&b[i], tag, 4) == 0)
            return i;
    return 0;
}

TEST(AnimatedCursor, ReadsEveryFrameWithItsHotSpotAndRate)
{
    const std::vector<uint8_t> file = BusyCursorFile();
    AnimatedCursorData data;
    std::string reason;
    ASSERT_TRUE(ParseAnimatedCursor(file.data(), file.size(), &data, &reason)) << reason;
    ASSERT_EQ(data.frames.size(), 8u);
    ASSERT_EQ(data.sequence.size(), 8u);
    for (size_t i = 0; i < data.frames.size(); i++) {
        EXPECT_EQ(data.frames[i].width, 32);
        EXPECT_EQ(data.frames[i].height, 32);
        EXPECT_EQ(data.frames[i].hotX, 16);
        EXPECT_EQ(data.frames[i].hotY, 16);
        EXPECT_EQ(data.sequence[i], i);
        EXPECT_EQ(data.rates[i], 6u);
    }
    // Top row first: the lit dot of frame 0 is above the centre, where the ring starts.
    const win32::CursorFrame& f = data.frames[0];
    // Index 6 * 32 + 16 = 208 is row 6, column 16, and the top byte is alpha.
    EXPECT_GT(f.argb[static_cast<size_t>(6 * 32 + 16)] >> 24, 0u);
    EXPECT_EQ(f.argb[static_cast<size_t>(16 * 32 + 16)] >> 24, 0u);
}

TEST(AnimatedCursor, RefusesDamagedFilesWithAReason)
{
    const std::vector<uint8_t> good = BusyCursorFile();
    std::vector<std::vector<uint8_t>> bad;
    // Truncations to 0, 11 and 60 bytes and to half the file.
    for (size_t cut : {size_t{0}, size_t{11}, size_t{60}, good.size() / 2})
        bad.emplace_back(good.begin(), good.begin() + static_cast<long>(cut));
    {
        // The first frame's picture offset points past its frame.
        std::vector<uint8_t> b = good;
        const size_t icon = Find(b, "icon");
        ASSERT_NE(icon, 0u);
        // icon + 8 skips the chunk's tag and length, the next 6 skip the icon header, and 12 more
        // reach the first entry's image offset.
        Put32(b, icon + 8 + 6 + 12, 0x7FFFFFF0u);
        bad.push_back(b);
    }
    {
        // A chunk longer than the file.
        std::vector<uint8_t> b = good;
        // The 32-bit length just after the LIST tag.
        Put32(b, Find(b, "LIST") + 4, 0xFFFFFFF0u);
        bad.push_back(b);
    }
    {
        // An 8-bit picture.
        std::vector<uint8_t> b = good;
        const size_t icon = Find(b, "icon");
        b[icon + 8 + 22 + 14] = 8;
        bad.push_back(b);
    }
    for (size_t i = 0; i < bad.size(); i++) {
        AnimatedCursorData data;
        std::string reason;
        EXPECT_FALSE(ParseAnimatedCursor(bad[i].data(), bad[i].size(), &data, &reason)) << "case " << i;
        EXPECT_FALSE(reason.empty()) << "case " << i;
    }
}

TEST(AnimatedCursor, ASequenceNamingAMissingFrameIsRefused)
{
    std::vector<uint8_t> b = BusyCursorFile();
    // A seq chunk of length 8 holding the steps 0 and 9, while the file has only frames 0 to 7.
    const uint8_t seq[] = {'s', 'e', 'q', ' ', 8, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0};
    b.insert(b.end(), std::begin(seq), std::end(seq));
    // The file length at offset 4 counts everything after the first 8 bytes, so it must grow with
    // the appended chunk.
    Put32(b, 4, static_cast<uint32_t>(b.size() - 8));
    Put32(b, Find(b, "anih") + 8 + 8, 2); // two steps
    AnimatedCursorData data;
    std::string reason;
    EXPECT_FALSE(ParseAnimatedCursor(b.data(), b.size(), &data, &reason));
    EXPECT_NE(reason.find("sequence"), std::string::npos) << reason;
}

} // namespace
