// The band's song: synthesised here and encoded as MP3.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "songbytes.h"

namespace contentgen {

constexpr int kSongRate = 44100;
constexpr double kSongBpm = 120.0;
constexpr int kSongBars = 36; // four beats each: 72 seconds
constexpr double kSongSeconds = kSongBars * 4 * 60.0 / kSongBpm;

// Sections of the song in bars (start bar, bar count), in order.
struct SongSection
{
    const char* name;
    int firstBar, bars;
};
inline constexpr SongSection kSongSections[] = {
    {"intro", 0, 4}, {"verse", 4, 8}, {"chorus", 12, 8}, {"break", 20, 4}, {"chorus", 24, 8}, {"outro", 32, 4},
};

// Interleaved stereo float samples (-1..1) of the whole song.
std::vector<float> SynthesizeSong();
// Encodes interleaved stereo samples as a constant 128 kb/s MP3 through the LAME encoder.
bool EncodeMp3(const std::vector<float>& stereo, const std::string& path);

} // namespace contentgen
