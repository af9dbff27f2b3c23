/*
 * Builds a scene document one piece at a time: frames with rest transforms, materials deduplicated
 * by name, meshes, key tracks, cameras, lights and clips. Each AddFrame call appends to both
 * doc.frames and rest_, so a frame's index is also its index into rest_, and World uses that to
 * compose rest matrices up the parent chain. Materials are shared by name, so a second request
 * under an existing name returns the first one unchanged. Cameras are two root-level frames, an
 * eye and a target, with the eye optionally keyed along a closed spline path.
 */
#include "scenebuild.h"

#include <cmath>

namespace contentgen {

int SceneDoc::AddFrame(const std::string& name, int parent, const M4& local)
{
    vekdoc::Frame f;
    f.name = name;
    f.parent = parent;
    // When SetLocalMatrix does not accept the matrix (it returns false), only the matrix's
    // translation is kept, as the frame's position.
    if (!f.SetLocalMatrix(local.m))
        f.position = ToVec(local.Origin());
    doc.frames.push_back(f);
    // rest_ grows in step with doc.frames; World indexes it by frame number.
    rest_.push_back(local);
    return static_cast<int>(doc.frames.size() - 1);
}

int SceneDoc::AddFrame(const std::string& name, int parent, const V3& position, float yaw)
{
    // Rotation first, then translation, in the same left-to-right order World uses when it
    // composes child before parent.
    return AddFrame(name, parent, M4::RotY(yaw) * M4::Translation(position));
}

int SceneDoc::Find(const std::string& name) const
{
    // A linear search by name: the first frame with that name wins, and -1 means none.
    for (size_t i = 0; i < doc.frames.size(); i++)
        if (doc.frames[i].name == name)
            return static_cast<int>(i);
    return -1;
}

M4 SceneDoc::World(int frame) const
{
    M4 m;
    // The product is rest[frame] * rest[parent] * … * rest[root], so the walk stops at the root's
    // parent of -1. The matrices are rest transforms only, with no animation keys applied.
    for (int f = frame; f >= 0; f = doc.frames[f].parent)
        m = m * rest_[f];
    return m;
}

int SceneDoc::AddMaterial(const MaterialSpec& s)
{
    // A name already present returns the existing index and ignores every other field of the spec,
    // including the current ambientTint.
    for (size_t i = 0; i < doc.materials.size(); i++)
        if (doc.materials[i].name == s.name)
            return static_cast<int>(i);
    vekdoc::Material m;
    m.name = s.name;
    m.diffuse = {s.diffuse.r, s.diffuse.g, s.diffuse.b, s.opacity};
    // Ambient is diffuse × ambient share × tint, fixed when the material is created. For example,
    // diffuse 0.5, ambient 0.8 and tint 1 give 0.4.
    m.ambient = {s.diffuse.r * s.ambient * ambientTint.r, s.diffuse.g * s.ambient * ambientTint.g,
                 s.diffuse.b * s.ambient * ambientTint.b, 1.0f};
    m.emissive = {s.emissive.r, s.emissive.g, s.emissive.b, 0.0f};
    m.specular = {s.specular, s.specular, s.specular, 0.0f};
    m.power = s.power;
    m.opacity = s.opacity;
    m.textures[0] = s.texture;
    doc.materials.push_back(m);
    return static_cast<int>(doc.materials.size() - 1);
}

int SceneDoc::Material(const std::string& name, const std::string& texture, Rgb diffuse, float ambient, Rgb emissive)
{
    MaterialSpec s;
    s.name = name;
    s.texture = texture;
    s.diffuse = diffuse;
    s.ambient = ambient;
    s.emissive = emissive;
    return AddMaterial(s);
}

int SceneDoc::Glow(const std::string& name, const std::string& texture, Rgb colour, float opacity)
{
    MaterialSpec s;
    s.name = name;
    s.texture = texture;
    // Black diffuse and zero ambient leave only the emissive colour, so lighting does not change
    // how the material looks.
    s.diffuse = {0, 0, 0};
    s.ambient = 0;
    s.emissive = colour;
    s.opacity = opacity;
    return AddMaterial(s);
}

void SceneDoc::SetMesh(int frame, const MeshBuilder& mesh, const std::vector<int>* bones)
{
    // An empty builder leaves any mesh already on the frame in place.
    if (mesh.Empty())
        return;
    doc.frames[frame].mesh = mesh.Build(bones);
}

int SceneDoc::AddMeshFrame(const std::string& name, int parent, const MeshBuilder& mesh, const M4& local)
{
    const int f = AddFrame(name, parent, local);
    SetMesh(f, mesh);
    return f;
}

vekdoc::Track& SceneDoc::Track(int frame, int track)
{
    auto& tracks = doc.frames[frame].tracks;
    // Grows the track list with default tracks up to the requested index, so asking for track 2 on
    // a frame with none creates tracks 0–2.
    if (static_cast<int>(tracks.size()) <= track)
        tracks.resize(track + 1);
    return tracks[track];
}

int SceneDoc::AddCamera(const std::string& name, const std::vector<V3>& path, const V3& target, float fov, float start,
                        float end)
{
    // Both the eye and the target hang directly under frame 0, so their positions are world
    // positions.
    const int eye = AddFrame(name, 0, M4::Translation(path.front()));
    const int aim = AddFrame(name + ".Target", 0, M4::Translation(target));
    if (path.size() > 1) {
        doc.frames[eye].splinePosition = true;
        vekdoc::Track& t = Track(eye, 0);
        const size_t n = path.size();
        // The loop writes n+1 keys, and the last one wraps to path[0] to close the loop. For
        // example, three points with start 0 and end 6 give keys at 0, 2, 4 and 6 holding p0, p1,
        // p2 and p0.
        for (size_t i = 0; i <= n; i++) {
            vekdoc::VecKey k;
            k.time = start + (end - start) * static_cast<float>(i) / n;
            k.value = ToVec(path[i % n]);
            t.position.push_back(k);
        }
    }
    vekdoc::Camera c;
    c.name = name;
    c.kind = 1;
    c.eyeFrame = eye;
    c.targetFrame = aim;
    c.nearPlane = 10.0f;
    c.farPlane = 20000.0f;
    c.lens = fov;
    c.fieldOfView = fov;
    doc.cameras.push_back(c);
    return static_cast<int>(doc.cameras.size() - 1);
}

void SceneDoc::AddLight(const std::string& name, int type, const V3& position, const V3& direction, Rgb colour,
                        float range)
{
    vekdoc::Light l;
    l.name = name;
    l.type = type;
    l.position = ToVec(position);
    // The direction is normalised here, so callers may pass any non-zero length.
    l.direction = ToVec(Normalize(direction));
    l.diffuse[0] = colour.r;
    l.diffuse[1] = colour.g;
    l.diffuse[2] = colour.b;
    l.range = range;
    // Only type 0 lights get attenuation values. Other types keep the defaults of vekdoc::Light.
    if (type == 0) {
        l.attenuation[0] = 1.0f;
        l.attenuation[1] = 0.002f;
    }
    doc.lights.push_back(l);
}

void SceneDoc::AddClip(float start, float end, uint32_t flags)
{
    vekdoc::Clip c;
    c.start = start;
    c.end = end;
    c.flags = flags;
    c.rate = kClipRate;
    doc.clips.push_back(c);
}

float FaceYaw(const V3& from, const V3& to)
{
    const V3 d = to - from;
    // atan2(-dx, -dz) gives 0 when the target lies straight along -z. A target along +x, d = (1,
    // 0, 0), gives -π/2.
    return std::atan2(-d.x, -d.z);
}

V3 Forward(const M4& world) { return Normalize(world.Direction({0, 0, -1})); }

} // namespace contentgen
