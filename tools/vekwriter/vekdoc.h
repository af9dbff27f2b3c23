// In-memory scene document written as a binary or ASCII .vek file by vekwriter.h.
//
// Plain data: objects refer to each other by their index in the document's vectors, and the
// writer derives every name the file needs from the cleaned names given here. Conventions are
// the engine's: points are row vectors, matrices are row-major with the translation in row 3,
// quaternions are x, y, z, w and turn into matrices by the engine's quaternion-to-matrix formula,
// animation times count animation frames.
#ifndef VEKDOC_H
#define VEKDOC_H

#include <cfloat>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vekdoc {

struct Vec3
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct Quat
{
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
};

struct Colour
{
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
};

// Spline parameters of a key, in file order.
struct Tcb
{
    float tension = 0.0f, bias = 0.0f, continuity = 0.0f, easeFrom = 0.0f, easeTo = 0.0f;
};

// A position or scale key. The parameters are written only for spline channels.
struct VecKey
{
    float time = 0.0f;
    Vec3 value;
    Tcb tcb;
};

struct QuatKey
{
    float time = 0.0f;
    Quat value;
    Tcb tcb;
};

// The keys that one frame plays in one clip: track k is played by clip k. Times must rise
// strictly and must not be -1 or -2 (the files use those two as markers). A channel without
// keys holds the frame's rest value at time 0 in the file, so that every track poses the frame.
struct Track
{
    std::vector<VecKey> position;
    std::vector<QuatKey> rotation;
    std::vector<VecKey> scale;
};

// Vertex format flags that the files carry. A mesh has the position, optionally normals and a
// colour, and at most one of the texture-set flags.
enum : std::uint32_t {
    kPosition = 0x1,
    kNormal = 0x2,
    kColour = 0x20,
    kTexture1 = 0x100,
    kTexture2 = 0x200,
    kTexture3 = 0x400,
};

struct Vertex
{
    Vec3 position;
    Vec3 normal;
    std::uint32_t colour = 0xFFFFFFFF; // A8R8G8B8
    float uv[3][2] = {};               // texture sets, as many as the format has
};

// A blend influence; bone is an index into Skin::bones.
struct Influence
{
    int bone = 0;
    float weight = 0.0f;
};

struct Skin
{
    std::vector<int> bones;                       // frame indices
    std::vector<std::vector<Influence>> vertices; // one entry per mesh vertex
    bool markBoneFrames = false;                  // the skin marks its bones as bone frames
};

// One material of a mesh. With several groups, group i draws the next `triangles` triangles of
// the index list, and its vertices must follow those of the group before it: every index of a
// group is at least the group's base, and the base of the next group is the base plus the
// largest index of the group, less the base, plus one. With one group the writer takes the
// triangle count from the index list.
struct Group
{
    int material = 0; // index into Document::materials
    std::uint32_t triangles = 0;
};

struct Mesh
{
    std::uint32_t format = kPosition | kNormal | kTexture1;
    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> indices; // a triangle list, or one strip when strip is set
    bool strip = false;                 // one group at most
    std::vector<Group> groups;          // none: the engine gives the mesh its default material
    // Per vertex of the authored model, the vertices of this mesh made from it. Morphs address
    // vertices through it; empty when the mesh has none.
    std::vector<std::vector<std::uint32_t>> boneTable;
    std::optional<Skin> skin;
};

// One morph shape: an offset per entry of the mesh's bone table.
struct MorphTarget
{
    std::vector<Vec3> offsets;
    std::vector<Vec3> normals; // empty, or one per offset
};

struct MorphWeight
{
    int target = 0; // index into Morph::targets
    float weight = 0.0f;
};

struct MorphKey
{
    float time = 0.0f; // times rise strictly
    std::vector<MorphWeight> weights;
};

struct Morph
{
    std::vector<MorphTarget> targets;
    std::vector<MorphKey> keys;
};

struct Frame
{
    std::string name;
    int parent = -1; // index of an earlier frame; -1 only for the first frame, the root

    // Rest pose: local matrix = scale x rotation, with the position in row 3.
    Vec3 position;
    Quat rotation;
    Vec3 scale{1.0f, 1.0f, 1.0f};

    // Channels written as spline keys instead of linear keys, in every track.
    bool splinePosition = false;
    bool splineRotation = false;
    bool splineScale = false;
    std::vector<Track> tracks;

    std::optional<Mesh> mesh;
    std::optional<Morph> morph; // needs a mesh with a bone table

    // Sets position, rotation and scale from an affine matrix whose upper 3 x 3 block is a
    // rotation with a scale per row (a negative determinant becomes a negative x scale). False,
    // and the frame unchanged, for shears, zero scales and a fourth column other than
    // (0, 0, 0, 1). Scales within 1e-5 of 1 become exactly 1.
    bool SetLocalMatrix(const float m[16]);
    void LocalMatrix(float out[16]) const;
};

struct Material
{
    std::string name;
    Colour diffuse{0.5f, 0.5f, 0.5f, 1.0f};
    Colour ambient{0.5f, 0.5f, 0.5f, 1.0f};
    Colour specular{0.0f, 0.0f, 0.0f, 0.0f};
    Colour emissive{0.0f, 0.0f, 0.0f, 0.0f};
    float power = 0.0f;
    float opacity = 1.0f;
    std::string textures[3]; // base, bump, environment; empty for none
    std::string shader;      // the material's own name in the engine; empty for none
};

struct FloatKey
{
    float time = 0.0f; // times rise
    float value = 0.0f;
};

struct Camera
{
    std::string name;
    // Kind 0 places the camera at fixed positions, kind 1 on frames.
    int kind = 0;
    Vec3 eye{0.0f, 0.0f, 10.0f};
    Vec3 target;
    int eyeFrame = -1; // frame indices, -1 for none
    int targetFrame = -1;
    float nearPlane = 1.0f;
    float farPlane = 100000.0f;
    float lens = 0.5235988f;
    float fieldOfView = 0.5235988f;
    std::vector<FloatKey> lensTrack;
    std::vector<FloatKey> fieldOfViewTrack;
};

struct Light
{
    std::string name;
    int type = 0; // 0 point, 1 spot, 2 directional
    Vec3 position;
    Vec3 direction;
    float diffuse[3] = {1.0f, 1.0f, 1.0f};
    float range = 1.8446743e19f;
    float falloff = 1.0f;
    float attenuation[3] = {1.0f, 0.0f, 0.0f};
    float theta = 0.7853982f;
    float phi = 0.7853982f;
    bool active = true;
    bool extra[2] = {false, false};
    std::string bulbTexture; // empty for none
};

// Clip i plays track i of every frame. A clip with start 0 and an end other than 0 loads with
// start 1.
struct Clip
{
    std::uint32_t flags = 0;
    float start = 0.0f;
    float end = 0.0f;
    float rate = 30.0f;
    float timeCap = FLT_MAX;
};

struct Document
{
    std::vector<Material> materials;
    std::vector<Frame> frames; // frames[0] is the root; parents come before their children
    std::vector<Camera> cameras;
    std::vector<Light> lights;
    std::vector<Clip> clips;
};

// The quaternion q with ToMatrix(q) = the rotation in the upper 3 x 3 block of m (rows of unit
// length, determinant 1), w not negative.
Quat RotationFromMatrix(const float m[16]);
// The engine's quaternion-to-matrix formula; the fourth row and column are those of the
// identity.
void RotationToMatrix(const Quat& q, float out[16]);

} // namespace vekdoc

#endif // VEKDOC_H
