// The byte mapping of scrambled songs (".snd"): each byte inverted, by itself. The generator
// scrambles with it and the music player restores with it.
#pragma once

#include <cstdint>

inline uint8_t ScrambleSongByte(uint8_t b) { return static_cast<uint8_t>(~b); }
inline uint8_t RestoreSongByte(uint8_t b) { return static_cast<uint8_t>(~b); }
