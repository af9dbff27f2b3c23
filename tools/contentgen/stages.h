// The five stage locations: their scene documents and texture folders.
#pragma once

#include <string>
#include <vector>

#include "textures3d.h"
#include "vekdoc.h"

namespace contentgen {

// Location names in scene order.
const std::vector<std::string>& StageNames();
// Actor folders of the band in marker order: every stage has the markers
// "_i_attach_<folder>" in this order, standing at the members' spots (front, left, right,
// back as the audience sees them).
const std::vector<std::string>& BandFolders();

// First and last animation frame of every stage's looping clip.
constexpr float kStageClipStart = 1.0f;
constexpr float kStageClipEnd = 721.0f;

struct StageData
{
    std::string name;
    bool ascii = false; // written as ASCII .vek, else binary
    vekdoc::Document doc;
    std::vector<TextureFile> textures; // the folder art/textures/<name>
};

// An empty name for a location that does not exist.
StageData BuildStage(const std::string& name);

// Writes "locations/<name>/geom.vek" and "art/textures/<name>/..." below root.
bool WriteStage(const std::string& root, const StageData& stage);

} // namespace contentgen
