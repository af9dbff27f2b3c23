/*
 * Builds the animated busy cursor in memory and returns its bytes. BusyCursor draws eight 32 x 32
 * frames of a ring of fading dots, and CursorFile wraps each one as a standalone .cur image. The
 * frames are gathered into a "LIST" of "fram" icons behind an "anih" header, all inside a RIFF
 * "ACON" container. Every multi-byte field is written little-endian by the vekPutLe helpers.
 */
#include "cursor.h"

#include <cmath>

#include "paint.h"
#include "vekbytes.h"

namespace contentgen {

namespace {

// Copies exactly four characters and no terminator.
void PutTag(std::vector<uint8_t>& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }

// One 32 x 32 cursor picture (.cur): 32-bit colour with alpha and an all-clear AND mask.
std::vector<uint8_t> CursorFile(const Image& img, int hotX, int hotY)
{
    std::vector<uint8_t> b;
    const uint32_t pixels = 32 * 32 * 4, mask = 32 * 4;
    // Icon directory header: reserved 0, type 2, one image.
    vekPutLe16(b, 0);
    vekPutLe16(b, 2); // cursor
    vekPutLe16(b, 1);
    // Width 32, height 32, no palette, reserved byte.
    b.push_back(32);
    b.push_back(32);
    b.push_back(0);
    b.push_back(0);
    // In a cursor directory entry, the hotspot takes the place of the planes and bit-count fields.
    vekPutLe16(b, static_cast<uint32_t>(hotX));
    vekPutLe16(b, static_cast<uint32_t>(hotY));
    // Image bytes: 40-byte header + 4096 colour bytes + 128 mask bytes = 4264.
    vekPutLe32(b, 40 + pixels + mask);
    // The image starts at 22: the 6-byte directory header plus one 16-byte entry.
    vekPutLe32(b, 22);
    vekPutLe32(b, 40);
    vekPutLe32(b, 32);
    vekPutLe32(b, 64); // colour and mask heights together
    // One plane, 32 bits per pixel, no compression, then the size of the pixel and mask data.
    vekPutLe16(b, 1);
    vekPutLe16(b, 32);
    vekPutLe32(b, 0);
    vekPutLe32(b, pixels + mask);
    for (int i = 0; i < 4; i++)
        vekPutLe32(b, 0);
    // DIB rows are stored bottom-up, so the top row y = 0 is written last.
    for (int y = 31; y >= 0; y--)
        for (int x = 0; x < 32; x++)
            vekPutLe32(b, img.At(x, y));
    // The mask has 1 bit per pixel: 32 bits, or 4 bytes, per row for 32 rows.
    b.insert(b.end(), mask, 0);
    return b;
}

} // namespace

std::vector<uint8_t> BusyCursor()
{
    constexpr int kFrames = 8;
    std::vector<std::vector<uint8_t>> frames;
    for (int f = 0; f < kFrames; f++) {
        Image img(32, 32, 0x00000000);
        // Eight dots on a ring; the lit one goes round.
        for (int d = 0; d < kFrames; d++) {
            // The dots are 45 degrees apart. Dot 0 sits at the top (16, 6), and x grows with sin,
            // so they run clockwise.
            const float a = static_cast<float>(d) * 2.0f * 3.14159265f / kFrames;
            // The age is 0 for the lit dot and counts how many steps ago each other dot was lit.
            // For f = 2: dot 1 has age 1 (level 0.875), and dot 3 has age 7 (level 0.125).
            const int age = (f - d + kFrames) % kFrames;
            const float cx = 16 + 10 * std::sin(a), cy = 16 - 10 * std::cos(a);
            const float level = 1.0f - static_cast<float>(age) / kFrames;
            for (int y = 0; y < 32; y++)
                for (int x = 0; x < 32; x++) {
                    const float dx = static_cast<float>(x) + 0.5f - cx, dy = static_cast<float>(y) + 0.5f - cy;
                    // Pixel centres sit at +0.5. The coverage is full within 2.5 of the dot centre
                    // and falls to 0 at 3.5, which gives a soft edge. Neighbouring dots are 2 * 10
                    // * sin(22.5 degrees), about 7.65, apart, so their 3.5-radius discs never
                    // overlap and plain overwriting is enough.
                    const float cover = std::fmin(1.0f, std::fmax(0.0f, 3.5f - std::sqrt(dx * dx + dy * dy)));
                    if (cover <= 0)
                        continue;
                    const uint32_t alpha = static_cast<uint32_t>(cover * 255.0f);
                    // Mixes from the dim colour toward the bright one by the level, so only the
                    // lit dot is full bright.
                    const Rgb c = Mix(Hex(0x4A5480), Hex(0xFFB347), level);
                    img.At(x, y) = alpha << 24 | (Pack(c) & 0xFFFFFF);
                }
        }
        frames.push_back(CursorFile(img, 16, 16));
    }
    std::vector<uint8_t> list;
    PutTag(list, "fram");
    // Each "icon" chunk is a tag, a size and the data, padded to an even length as RIFF requires.
    // The pad byte is not counted in the size.
    for (const auto& f : frames) {
        PutTag(list, "icon");
        vekPutLe32(list, static_cast<uint32_t>(f.size()));
        list.insert(list.end(), f.begin(), f.end());
        if (f.size() & 1)
            list.push_back(0);
    }
    std::vector<uint8_t> body;
    PutTag(body, "ACON");
    PutTag(body, "anih");
    // The "anih" chunk size, then the header's own size field. Both are 36: nine 4-byte fields.
    vekPutLe32(body, 36);
    vekPutLe32(body, 36);
    // Frame count and step count are both 8, so each frame is shown once per cycle, in order.
    vekPutLe32(body, kFrames);
    vekPutLe32(body, kFrames);
    for (int i = 0; i < 4; i++)
        vekPutLe32(body, 0); // size and depth come from the frames
    vekPutLe32(body, 6);     // sixtieths of a second per frame
    vekPutLe32(body, 1);     // frames are cursor files
    PutTag(body, "LIST");
    // The LIST size counts "fram" and every padded icon chunk.
    vekPutLe32(body, static_cast<uint32_t>(list.size()));
    body.insert(body.end(), list.begin(), list.end());
    std::vector<uint8_t> out;
    PutTag(out, "RIFF");
    // The RIFF size counts the body, including "ACON", but not the "RIFF" tag or this size field.
    vekPutLe32(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

} // namespace contentgen
