// Reader of animated cursor files (.ani: a RIFF "ACON" whose "fram" list holds one cursor
// picture per frame). Only 32-bit pictures with alpha are taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace win32 {

struct CursorFrame
{
    int width = 0;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
    std::vector<uint32_t> argb; // top row first
};

struct AnimatedCursorData
{
    std::vector<CursorFrame> frames;
    // Display order (indexes into frames) and each step's length in sixtieths of a second.
    std::vector<uint32_t> sequence;
    std::vector<uint32_t> rates;
};

// False with a reason when the bytes are not a cursor this reader takes.
bool ParseAnimatedCursor(const uint8_t* data, size_t size, AnimatedCursorData* out, std::string* reason);

} // namespace win32
