// Assembles scene documents for the stages and the band: frames with rest transforms and key
// tracks, materials, meshes, cameras on frames, lights and clips.
#pragma once

#include <string>
#include <vector>

#include "geometry.h"
#include "textures3d.h"
#include "vekdoc.h"

namespace contentgen {

// Animation frames per second of every clip written here.
constexpr float kClipRate = 30.0f;

struct MaterialSpec
{
    std::string name;
    std::string texture; // file name in the model's texture folder; empty for none
    Rgb diffuse{1, 1, 1};
    float ambient = 0.8f; // ambient reflectance as a share of the diffuse colour
    Rgb emissive{0, 0, 0};
    float specular = 0.0f;
    float power = 0.0f;
    float opacity = 1.0f;
};

class SceneDoc
{
public:
    vekdoc::Document doc;
    // Multiplies the ambient reflectance of every material added afterwards: balances the
    // tint of the ambient light a location is shown under.
    Rgb ambientTint{1, 1, 1};

    // A frame below parent (-1 only for the first frame, the root) with a rest transform.
    int AddFrame(const std::string& name, int parent, const M4& local = M4{});
    int AddFrame(const std::string& name, int parent, const V3& position, float yaw = 0.0f);
    int Find(const std::string& name) const;
    // The rest world matrix (rest transforms only).
    M4 World(int frame) const;

    int AddMaterial(const MaterialSpec& spec);
    // A material by name, made on first use.
    int Material(const std::string& name, const std::string& texture, Rgb diffuse = {1, 1, 1}, float ambient = 0.8f,
                 Rgb emissive = {0, 0, 0});
    // Self-lit material (flames, glass, sky): shows its texture at full strength.
    int Glow(const std::string& name, const std::string& texture, Rgb colour = {1, 1, 1}, float opacity = 1.0f);

    // Attaches the builder's mesh to the frame; nothing for an empty builder.
    void SetMesh(int frame, const MeshBuilder& mesh, const std::vector<int>* bones = nullptr);
    // A new frame holding the builder's mesh.
    int AddMeshFrame(const std::string& name, int parent, const MeshBuilder& mesh, const M4& local = M4{});

    // Keys on track `track` of a frame.
    vekdoc::Track& Track(int frame, int track);

    // A camera on an eye frame that moves round a closed path (the first point is repeated at
    // the end) between start and end, looking at a fixed target frame "<name>.Target".
    int AddCamera(const std::string& name, const std::vector<V3>& path, const V3& target, float fieldOfView,
                  float start, float end);
    void AddLight(const std::string& name, int type, const V3& position, const V3& direction, Rgb colour, float range);
    void AddClip(float start, float end, uint32_t flags);

private:
    std::vector<M4> rest_;
};

// Yaw (about y) that turns a model facing -z at `from` towards `to`.
float FaceYaw(const V3& from, const V3& to);

// The forward direction (-z turned by the frame) of a rest world matrix.
V3 Forward(const M4& world);

} // namespace contentgen
