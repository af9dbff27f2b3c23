// The band: a skinned figure per member with an instrument, and three costumes per member.
#pragma once

#include <string>
#include <vector>

#include "song.h"
#include "textures3d.h"
#include "vekdoc.h"

namespace contentgen {

// Tempo the performance loop is timed to: the song's, which starts on a downbeat.
constexpr float kBandBeatsPerMinute = static_cast<float>(kSongBpm);
// The performance loop (clip 1) in beats, and its first and last animation frame.
constexpr int kPerformanceBeats = 16;
constexpr float kPerformanceStart = 1.0f;
constexpr float kPerformanceEnd = kPerformanceStart + kPerformanceBeats * 60.0f / kBandBeatsPerMinute * 30.0f;

struct ActorData
{
    std::string folder; // actor folder, e.g. korim_castle
    bool ascii = false; // written as ASCII .vek, else binary
    vekdoc::Document doc;
    // Texture folders set1, set2 and set3 (normal, zombie, devil): the same file names.
    std::vector<TextureFile> sets[3];
};

// Empty folder name for an actor that does not exist.
ActorData BuildActor(const std::string& folder);

// Writes "actors/<folder>/geom_main.vek" and "art/textures/actors/<folder>/set1..set3" below root.
bool WriteActor(const std::string& root, const ActorData& actor);

} // namespace contentgen
