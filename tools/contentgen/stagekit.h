// Pieces shared by the stage builders: the frames every location has, animation loops and
// recurring set pieces.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "geometry.h"
#include "scenebuild.h"
#include "stages.h"
#include "textures3d.h"

namespace contentgen::stagekit {

constexpr float kPi = 3.14159265358979f;

inline float Deg(float degrees) { return degrees * kPi / 180.0f; }

// Small deterministic generator for placing things.
class Rand
{
public:
    explicit Rand(uint32_t seed) : s_(seed * 2654435761u + 1) {}
    float Next(); // [0, 1)
    float Range(float lo, float hi) { return lo + (hi - lo) * Next(); }

private:
    uint32_t s_;
};

// Where a band member stands and the point it faces.
struct Slot
{
    V3 position;
    V3 lookAt;
};

// The root frame (named after the location) and the ground frame "_i_Ground"; returns the
// ground frame. Also adds the looping clip.
int BeginStage(SceneDoc& s, const std::string& name);
// The attach markers of the band, in BandFolders() order, below the ground frame.
void AddMarkers(SceneDoc& s, int ground, const Slot slots[4]);

// Looping rotation of a frame: sin waves of the given amplitudes (radians about x, y and z)
// completing `cycles` periods per clip, keyed every 15 frames.
void SwingKeys(SceneDoc& s, int frame, const V3& amplitude, int cycles, float phase);
// Looping sideways travel of a frame: rest position + offset * sin.
void DriftKeys(SceneDoc& s, int frame, const V3& offset, int cycles, float phase);
// Rising puff (steam, smoke): moves by rise and grows over each cycle, then starts again.
void RiseKeys(SceneDoc& s, int frame, const V3& rise, int cycles, float phase);
// Irregular scale flicker around 1.
void FlickerKeys(SceneDoc& s, int frame, uint32_t seed, float amount);

// Crossed upright quads (two-sided) of the given size, base centre at pos.
void CrossedQuads(MeshBuilder& mb, const V3& pos, float width, float height);
// A flame frame below parent at pos: crossed quads with the flame material, flickering.
int AddFlame(SceneDoc& s, int parent, const std::string& name, const V3& pos, float height, int material,
             uint32_t seed);

// Outline of an arched opening in the xy plane: straight sides from baseY up to springY,
// then a half circle of radius halfWidth. Counter-clockwise.
std::vector<std::pair<float, float>> ArchOutline(float cx, float halfWidth, float baseY, float springY, int segments);
// The stone band round the half circle of an arch, between z0 and z1.
void ArchRing(MeshBuilder& mb, float cx, float springY, float rIn, float rOut, float z0, float z1, int segments,
              float texel);
// A column: square plinth, round shaft, flared capital and square abacus.
void Column(MeshBuilder& mb, int stoneMat, int shaftMat, const V3& base, float height, float radius);
// Downward-facing grid at height y.
void CeilingGrid(MeshBuilder& mb, float x0, float z0, float x1, float z1, float y, int nx, int nz, float texel);
// The profile run the other way: a lathe of both faces a thin shell both ways.
std::vector<std::pair<float, float>> Reversed(std::vector<std::pair<float, float>> profile);
// Cylinder between two points.
void Rod(MeshBuilder& mb, const V3& a, const V3& b, float radius, int segments, bool caps = true);
// A picture frame of four bars round a rectangle in the plane x = const (facing +x or -x)
// or z = const; `normal` picks the wall side.
void FrameBars(MeshBuilder& mb, const V3& centre, float width, float height, float bar, float depth, const V3& normal);

TextureFile Tex(const std::string& name, TextureFile::Kind kind, const Canvas& c);

StageData BuildCastle();
StageData BuildGraveyard();
StageData BuildHallway();
StageData BuildJail();
StageData BuildKitchen();

} // namespace contentgen::stagekit
