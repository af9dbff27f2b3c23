// In-memory DirectX .x document, written in the text or the binary encoding by xwriter.h.
//
// Plain data: frames refer to their parent by index (earlier frames only), meshes to the
// document's materials by index. Matrices are row-major with the translation in row 3, as the
// files store them.
#ifndef XDOC_H
#define XDOC_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace xdoc {

struct Vec3
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct Matrix
{
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// A material object: face colour r, g, b, a; power; specular and emissive r, g, b; an optional
// texture file name.
struct Material
{
    std::string name;
    float face[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float power = 0.0f;
    float specular[3] = {0.0f, 0.0f, 0.0f};
    float emissive[3] = {0.0f, 0.0f, 0.0f};
    std::string texture;
};

// A mesh's material: written inline, or as a reference "{ name }" to the top-level material of
// that name (which the writer then writes before the frames).
struct MaterialUse
{
    int material = 0;
    bool reference = false;
};

struct SkinWeights
{
    std::string bone; // a frame's name
    std::vector<std::uint32_t> vertices;
    std::vector<float> weights;
    Matrix offset;
};

struct Mesh
{
    std::string name;
    std::vector<Vec3> positions;
    std::vector<std::vector<std::uint32_t>> faces;
    std::vector<Vec3> normals;             // none, or one per vertex
    std::vector<std::array<float, 2>> uvs; // none, or one per vertex
    // A material list is written when the mesh has materials: one index per face.
    std::vector<MaterialUse> materials;
    std::vector<std::uint32_t> faceMaterials;
    std::vector<SkinWeights> skins; // with an XSkinMeshHeader before them
};

struct Frame
{
    std::string name;
    int parent = -1;
    Matrix matrix;
    std::vector<Mesh> meshes;
};

// One key: its time (in file ticks) and its values.
struct Key
{
    std::uint32_t time = 0;
    std::vector<float> values;
};

// Key type 4 holds 16 values (a matrix); 0 rotations (4), 1 scales (3), 2 positions (3).
struct AnimationKey
{
    std::uint32_t type = 4;
    std::vector<Key> keys;
};

struct Animation
{
    std::string target; // a frame's name
    std::vector<AnimationKey> keys;
};

struct AnimationSet
{
    std::string name;
    std::vector<Animation> animations;
};

struct Document
{
    std::vector<Material> materials;
    std::vector<Frame> frames;
    std::vector<AnimationSet> animationSets;
    // Template declarations, a Header object, an unknown object with nested objects in every
    // frame and mesh, and (in text) comments: what readers pass over.
    bool extras = false;
};

} // namespace xdoc

#endif // XDOC_H
