// Animated cursor files (.ani) over arbitrary bytes: what reads has frames of the taken sizes
// and a display order that names only frames it has.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_seeds.h"
#include "win32/anicursor.h"

namespace {

// Little-endian: the low byte is written first.
void U16(fuzz::Seed& b, uint32_t v)
{
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}

// The low 16 bits are written first, keeping the whole value little-endian.
void U32(fuzz::Seed& b, uint32_t v)
{
    U16(b, v & 0xFFFF);
    U16(b, v >> 16);
}

// Exactly four chars are written, with no terminator.
void Tag(fuzz::Seed& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }

// A .cur file of one width x height picture, 32 bits a pixel.
fuzz::Seed Cursor(uint32_t width, uint32_t height)
{
    // CUR directory: reserved 0, type 2 for cursor, one image.
    fuzz::Seed b;
    U16(b, 0);
    U16(b, 2);
    U16(b, 1);
    // Cursor(2, 3) gives 24 pixel bytes and a 64-byte image, after a 22-byte header (6 + 16),
    // which the offset below points past.
    const uint32_t pixels = width * height * 4, length = 40 + pixels;
    // Width and height fit the directory's single bytes only up to 255.
    b.push_back(static_cast<unsigned char>(width));
    b.push_back(static_cast<unsigned char>(height));
    U16(b, 0);
    U16(b, 1); // hot spot
    U16(b, 1);
    U32(b, length);
    U32(b, 22);
    U32(b, 40);
    U32(b, width);
    // The bitmap height is doubled as in icon images, though only colour pixels follow and no mask
    // rows.
    U32(b, height * 2);
    U16(b, 1);
    U16(b, 32);
    for (int i = 0; i < 6; i++)
        U32(b, 0);
    for (uint32_t i = 0; i < pixels; i++)
        b.push_back(static_cast<unsigned char>(i * 37));
    return b;
}

// A RIFF chunk: tag, unpadded body size, body, then one zero byte when the size is odd.
void Chunk(fuzz::Seed& b, const char* tag, const fuzz::Seed& body)
{
    Tag(b, tag);
    U32(b, static_cast<uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() & 1)
        b.push_back(0);
}

fuzz::Seed Ani(uint32_t frames, bool withSequence)
{
    fuzz::Seed header;
    // The anih header is 36 bytes long. It holds the frame count and a step count one higher when
    // a sequence follows.
    U32(header, 36);
    U32(header, frames);
    U32(header, withSequence ? frames + 1 : frames);
    for (int i = 0; i < 4; i++)
        U32(header, 0);
    // Display rate 6, then the flag value 1, or 3 when the sequence flag 2 is added.
    U32(header, 6);
    U32(header, withSequence ? 3 : 1);
    fuzz::Seed list;
    Tag(list, "fram");
    for (uint32_t i = 0; i < frames; i++)
        Chunk(list, "icon", Cursor(2 + i, 3));
    fuzz::Seed body;
    Tag(body, "ACON");
    Chunk(body, "anih", header);
    if (withSequence) {
        fuzz::Seed rates, sequence;
        // There are frames + 1 steps. For three frames the rates are 4, 5, 6, 7 and the sequence
        // is 0, 2, 1, 0.
        for (uint32_t i = 0; i <= frames; i++) {
            U32(rates, 4 + i);
            U32(sequence, (i * 2) % frames);
        }
        Chunk(body, "rate", rates);
        Chunk(body, "seq ", sequence);
    }
    Chunk(body, "LIST", list);
    fuzz::Seed b;
    // The outer RIFF chunk wraps the "ACON" form.
    Chunk(b, "RIFF", body);
    return b;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The seeds are one frame without a sequence, and three frames (widths 2, 3, 4) with rates and
    // a sequence.
    fuzz::WriteSeeds("anicursor", {Ani(1, false), Ani(3, true)});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    win32::AnimatedCursorData cursor;
    std::string reason;
    // A rejected input must say why. An empty reason traps.
    if (!win32::ParseAnimatedCursor(data, size, &cursor, &reason)) {
        if (reason.empty())
            __builtin_trap();
        return 0;
    }
    // A parsed cursor needs frames and a sequence, with one rate for each step.
    if (cursor.frames.empty() || cursor.sequence.empty() || cursor.sequence.size() != cursor.rates.size())
        __builtin_trap();
    // Each frame is 1 to 256 pixels on each side, holds one ARGB value per pixel and has its hot
    // spot inside.
    for (const win32::CursorFrame& frame : cursor.frames)
        if (frame.width <= 0 || frame.height <= 0 || frame.width > 256 || frame.height > 256 ||
            frame.argb.size() != static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height) ||
            frame.hotX >= frame.width || frame.hotY >= frame.height)
            __builtin_trap();
    // Every step must name an existing frame.
    for (uint32_t index : cursor.sequence)
        if (index >= cursor.frames.size())
            __builtin_trap();
    return 0;
}
