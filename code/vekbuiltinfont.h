// The engine's built-in font picture: a 256 x 256, 24-bit TGA in the program's data.
#pragma once

#include <cstddef>
#include <cstdint>

extern const uint8_t g_vekBuiltinFontPicture[];
extern const size_t g_vekBuiltinFontPictureSize;
