// Scene files end to end: a document written as binary and as ASCII .vek by the writer tool,
// loaded, built and posed, gives the document's frames, meshes, materials, skins, morphs,
// clips, cameras and lights in both formats alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "code/fake_direct3d.h"
#include "code/image_files.h"
#include "ivek.h"
#include "vekfile.h"
#include "vekframe.h"
#include "vekindex.h"
#include "vekload.h"
#include "vekmater.h"
#include "vekmesh.h"
#include "vekmorph.h"
#include "vekskinning.h"
#include "vekvertx.h"
#include "vekwriter.h"

namespace {

using vekdoc::Document;

// ---- The document ---------------------------------------------------------------------------

vekdoc::Quat AxisAngle(float x, float y, float z, float angle)
{
    // A unit quaternion (x, y, z, w) from a unit axis and an angle: the axis is scaled by
    // sin(angle/2), and w is cos(angle/2). Angle 0 gives (0, 0, 0, 1).
    const float s = std::sin(angle / 2.0f);
    return {x * s, y * s, z * s, std::cos(angle / 2.0f)};
}

// Each vertex's texture coordinates are derived from its position, so a wrong corner shows up in
// the uv checks too. V(2, 1, 1) gets uv0 (1, 0.25), uv1 (-1, 0.125) and normal (0, 0, 1).
vekdoc::Vertex V(float x, float y, float z)
{
    vekdoc::Vertex v;
    v.position = {x, y, z};
    v.normal = {0.0f, 0.0f, 1.0f};
    v.uv[0][0] = x * 0.5f;
    v.uv[0][1] = y * 0.25f;
    v.uv[1][0] = 1.0f - x;
    v.uv[1][1] = 0.125f;
    return v;
}

// Frames: root (animated), body (two materials, skin, morph, bone table), Bone01 (a bone of
// the skin), ribbon (a strip with vertex colours), plain (no materials), spline (spline keys).
Document Scene()
{
    Document d;
    vekdoc::Material wood;
    wood.name = "wood";
    wood.diffuse = {0.8f, 0.6f, 0.4f, 1.0f};
    wood.ambient = {0.1f, 0.2f, 0.3f, 1.0f};
    wood.specular = {0.3f, 0.3f, 0.3f, 1.0f};
    wood.emissive = {0.0f, 0.05f, 0.0f, 0.0f};
    wood.power = 12.5f;
    wood.textures[0] = "wood.bmp";
    // Slot 2 is set while slot 1 is left empty, so the slots must keep their places.
    wood.textures[2] = "sky.bmp";
    d.materials.push_back(wood);
    vekdoc::Material glass;
    glass.name = "glass";
    glass.diffuse = {0.2f, 0.4f, 1.0f, 0.5f};
    glass.opacity = 0.5f;
    glass.shader = "glass_fx";
    d.materials.push_back(glass);

    vekdoc::Frame root;
    root.name = "root";
    root.position = {1.0f, 2.0f, 3.0f};
    root.rotation = AxisAngle(0.0f, 1.0f, 0.0f, 0.5f);
    // Two tracks on the root. Track 0 is keyed at 0 and 10, the times the pose checks use. Track 1
    // is keyed at 0 and 5.
    root.tracks.resize(2);
    root.tracks[0].position = {{0.0f, {1.0f, 2.0f, 3.0f}, {}}, {10.0f, {4.0f, -2.0f, 0.5f}, {}}};
    root.tracks[0].rotation = {{0.0f, AxisAngle(0.0f, 1.0f, 0.0f, 0.5f), {}},
                               {10.0f, AxisAngle(0.0f, 1.0f, 0.0f, 1.5f), {}}};
    root.tracks[1].position = {{0.0f, {0.0f, 0.0f, 0.0f}, {}}, {5.0f, {0.0f, 9.0f, 0.0f}, {}}};
    d.frames.push_back(root);

    vekdoc::Frame body;
    body.name = "body";
    // `parent` indexes `d.frames`. 0 is root.
    body.parent = 0;
    body.position = {0.0f, 1.0f, 0.0f};
    body.rotation = AxisAngle(1.0f, 0.0f, 0.0f, -0.3f);
    body.scale = {2.0f, 1.0f, 0.5f};
    vekdoc::Mesh mesh;
    mesh.format = vekdoc::kPosition | vekdoc::kNormal | vekdoc::kTexture1;
    mesh.vertices = {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(2, 0, 0), V(3, 0, 0), V(2, 1, 1)};
    // Nine indices make three triangles. The groups are {material, triangles}: wood takes the
    // first triangle and glass the next two.
    mesh.indices = {0, 1, 2, 3, 4, 5, 5, 4, 3};
    mesh.groups = {{0, 1}, {1, 2}};
    mesh.boneTable = {{0, 3}, {1}, {2, 5}, {4}};
    vekdoc::Skin skin;
    // The skin's bones are frames 0 and 2, root and Bone01. Each vertex's influences name them as
    // bone 0 and bone 1, and each vertex's weights add up to 1.
    skin.bones = {0, 2};
    skin.vertices = {{{0, 1.0f}}, {{0, 0.5f}, {1, 0.5f}}, {{1, 1.0f}}, {{0, 0.25f}, {1, 0.75f}}, {{1, 1.0f}},
                     {{0, 1.0f}}};
    // Both bone frames are then expected to carry a bone flag. At time 0 they are placed by their
    // local matrix alone (see ExpectedWorld).
    skin.markBoneFrames = true;
    mesh.skin = skin;
    body.mesh = mesh;
    vekdoc::Morph morph;
    // Target 0 has four offsets and no normals. Target 1 has four offsets with a normal each.
    morph.targets.push_back({{{0.0f, 0.0f, 1.0f}, {0.0f, 0.5f, 0.0f}, {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}}, {}});
    morph.targets.push_back({{{0.5f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 2.0f}, {0.0f, 0.0f, 0.0f}},
                             {{0, 0, 1}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}}});
    // Three keys at times 0, 1 and 2. Each weight pairs a target index with its weight, and the
    // key at time 1 drives both targets.
    morph.keys = {{0.0f, {{0, 0.0f}}}, {1.0f, {{0, 1.0f}, {1, 0.25f}}}, {2.0f, {{1, 1.0f}}}};
    body.morph = morph;
    d.frames.push_back(body);

    vekdoc::Frame bone;
    bone.name = "Bone01";
    bone.parent = 0;
    bone.position = {0.0f, 0.0f, -2.0f};
    bone.tracks.resize(1);
    // Bone01's y scale goes from 1 at time 0 to 3 at time 10.
    bone.tracks[0].scale = {{0.0f, {1.0f, 1.0f, 1.0f}, {}}, {10.0f, {1.0f, 3.0f, 1.0f}, {}}};
    d.frames.push_back(bone);

    vekdoc::Frame ribbon;
    ribbon.name = "ribbon";
    // The ribbon hangs under body, so its world matrix goes through body and root.
    ribbon.parent = 1;
    ribbon.position = {0.0f, 0.0f, 5.0f};
    vekdoc::Mesh strip;
    strip.format = vekdoc::kPosition | vekdoc::kColour;
    strip.vertices = {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(1, 1, 0)};
    strip.vertices[0].colour = 0xFF0000FF;
    strip.vertices[1].colour = 0x80FF0000;
    strip.vertices[2].colour = 0x0000FF00;
    strip.vertices[3].colour = 0xFFFFFFFF;
    strip.indices = {0, 1, 2, 3};
    strip.strip = true;
    // A strip with one group. CheckAgainstDocument counts all of a one-group mesh's indices as
    // that group's corners.
    strip.groups = {{0, 0}};
    ribbon.mesh = strip;
    d.frames.push_back(ribbon);

    vekdoc::Frame plain;
    plain.name = "plain";
    // `plain` hangs under Bone01. Its mesh has no groups, so it must get the default material, and
    // it carries two texture sets.
    plain.parent = 2;
    plain.position = {-1.0f, 0.0f, 0.0f};
    vekdoc::Mesh bare;
    bare.format = vekdoc::kPosition | vekdoc::kNormal | vekdoc::kTexture2;
    bare.vertices = {V(0, 0, 0), V(0, 2, 0), V(2, 0, 0)};
    bare.indices = {0, 1, 2};
    plain.mesh = bare;
    d.frames.push_back(plain);

    vekdoc::Frame spline;
    spline.name = "spline";
    spline.parent = 0;
    // The position keys at 0 and 10 carry a tension/continuity/ease value, and the middle key
    // keeps the default. The pose checks use only times 0 and 10.
    spline.splinePosition = true;
    spline.splineRotation = true;
    spline.tracks.resize(1);
    vekdoc::Tcb tcb;
    tcb.tension = 0.5f;
    tcb.continuity = -0.25f;
    tcb.easeTo = 0.75f;
    spline.tracks[0].position = {
        {0.0f, {0.0f, 0.0f, 0.0f}, tcb}, {5.0f, {1.0f, 1.0f, 0.0f}, {}}, {10.0f, {3.0f, 0.0f, 1.0f}, tcb}};
    spline.tracks[0].rotation = {{0.0f, {}, {}}, {10.0f, AxisAngle(0.0f, 0.0f, 1.0f, 2.0f), tcb}};
    d.frames.push_back(spline);

    vekdoc::Camera fixed;
    fixed.name = "wide";
    fixed.eye = {0.0f, 5.0f, -20.0f};
    fixed.target = {0.0f, 1.0f, 0.0f};
    fixed.nearPlane = 0.5f;
    fixed.farPlane = 500.0f;
    fixed.lens = 0.75f;
    fixed.fieldOfView = 0.9f;
    // The fixed camera keeps its static lens and field of view besides two lens keys and one
    // field-of-view key.
    fixed.lensTrack = {{0.0f, 0.75f}, {30.0f, 0.25f}};
    fixed.fieldOfViewTrack = {{5.0f, 1.0f}};
    d.cameras.push_back(fixed);
    // Frame names with digits: the lens numbers must not be read from them.
    vekdoc::Camera follow;
    follow.name = "follow";
    follow.kind = 1;
    // Frame 4 is "plain" and frame 2 is "Bone01".
    follow.eyeFrame = 4;
    follow.targetFrame = 2;
    follow.nearPlane = 2.0f;
    follow.farPlane = 3000.0f;
    d.cameras.push_back(follow);

    vekdoc::Light spot;
    spot.name = "spot";
    spot.type = 1;
    spot.position = {0.0f, 10.0f, 0.0f};
    spot.direction = {0.0f, -1.0f, 0.0f};
    spot.diffuse[1] = 0.5f;
    spot.range = 100.0f;
    spot.falloff = 2.0f;
    spot.attenuation[1] = 0.125f;
    spot.theta = 0.5f;
    spot.phi = 1.0f;
    spot.extra[1] = true;
    spot.bulbTexture = "bulb.tga";
    d.lights.push_back(spot);
    vekdoc::Light lamp;
    lamp.name = "lamp";
    // `lamp` keeps every default except `active`, which is false.
    lamp.active = false;
    d.lights.push_back(lamp);

    vekdoc::Clip still;
    still.flags = 0x80000000u;
    d.clips.push_back(still);
    vekdoc::Clip walk;
    // `walk` leaves `start` unset. The clip check expects a start of 1 when start is 0 and end is
    // not.
    walk.end = 10.0f;
    walk.rate = 15.0f;
    walk.timeCap = 100.0f;
    d.clips.push_back(walk);
    return d;
}

// ---- Expectations from the document ---------------------------------------------------------

void Multiply(const float a[16], const float b[16], float out[16])
{
    // Row-major 4×4 product a·b. The sum goes into a temporary first, so `out` may be the same
    // array as `a` or `b`, as ExpectedWorld passes it.
    float r[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k)
                s += a[4 * i + k] * b[4 * k + j];
            r[4 * i + j] = s;
        }
    std::memcpy(out, r, sizeof r);
}

template <class Key, class Value>
Value At(const std::vector<Key>& keys, float t, const Value& rest)
{
    // Exact time match only: the first key at time `t` wins. With no key at `t`, the frame's
    // static value `rest` is returned, so `t` must be a key time of every keyed channel.
    for (const Key& k : keys)
        if (k.time == t)
            return k.value;
    return rest;
}

bool MarkedBone(const Document& d, int i)
{
    // True when frame `i` is a bone of any skin that marks its bone frames. In Scene() that is
    // root and Bone01.
    for (const vekdoc::Frame& f : d.frames)
        if (f.mesh && f.mesh->skin && f.mesh->skin->markBoneFrames &&
            std::count(f.mesh->skin->bones.begin(), f.mesh->skin->bones.end(), i) > 0)
            return true;
    return false;
}

// World matrix of frame i posed at time t on track 0 (t a key time of every keyed channel). A
// marked bone frame at time 0 is placed by its local matrix alone.
void ExpectedWorld(const Document& d, int i, float t, float out[16])
{
    // A copy, so the keyed values replace only this copy's position, rotation and scale.
    vekdoc::Frame f = d.frames[i];
    if (!f.tracks.empty()) {
        const vekdoc::Track& k = f.tracks[0];
        f.position = At(k.position, t, f.position);
        f.rotation = At(k.rotation, t, f.rotation);
        f.scale = At(k.scale, t, f.scale);
    }
    f.LocalMatrix(out);
    // World = local · parent world, built by recursing up to the root. At time 0 a marked bone
    // skips its parent, so Bone01 at 0 is its local matrix alone, while `plain` under it still
    // multiplies in Bone01's result.
    if (f.parent >= 0 && !(t == 0.0f && MarkedBone(d, i))) {
        float parent[16];
        ExpectedWorld(d, f.parent, t, parent);
        Multiply(out, parent, out);
    }
}

// ---- Loading --------------------------------------------------------------------------------

std::vector<vekMesh*> MeshesOf(const vekFrame* frame)
{
    std::vector<vekMesh*> meshes;
    for (int i = 0; vekFrameMesh* m = frame->GetMesh(i); ++i)
        meshes.push_back(dynamic_cast<vekMesh*>(m));
    return meshes;
}

// Exact float equality. Both formats must reproduce the document's values bit for bit.
bool SameVec(const float* a, const vekdoc::Vec3& b) { return a[0] == b.x && a[1] == b.y && a[2] == b.z; }

class SceneFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_vekReporter = &reporter_;
        // Models and textures resolve against the scratch folder the documents are saved into.
        engine_.SetModelFolder(dir_.Path().c_str(), false);
        engine_.SetTextureFolder(dir_.Path().c_str(), false);
        // As the application runs: skins are blended on the processor, not fitted to a device.
        engine_.m_options.cpuSkinning = 1;
    }
    void TearDown() override
    {
        if (HasFailure())
            for (const std::string& l : reporter_.lines)
                std::printf("report: %s\n", l.c_str());
        g_vekReporter = nullptr;
    }

    // The document written in one format and loaded.
    // The meshes are left as built (not fitted to a device) unless the flags say otherwise.
    vekFile* Load(const Document& d, bool ascii, const std::string& name, uint32_t flags = vekLoader::kKeepClasses)
    {
        std::string error;
        // Only EXPECT on the write, so a failed write is reported and the load still runs. The
        // caller's null check then stops the test.
        const bool written =
            ascii ? vekdoc::SaveAscii(d, dir_ / name, &error) : vekdoc::SaveBinary(d, dir_ / name, &error);
        EXPECT_TRUE(written) << error;
        // Loads from the file just written on disk.
        return engine_.m_loader.LoadFile((dir_ / name).c_str(), flags);
    }

    // Everything the document says, checked on the loaded file.
    void CheckAgainstDocument(const Document& d, vekFile* file);

    fake::Reporter reporter_;
    files::ScratchFolder dir_;
    ivekEngine engine_;
};

void CheckMaterial(const vekdoc::Material* expected, const vekMaterial* m)
{
    ASSERT_NE(m, nullptr);
    // No expected material means the mesh had no groups. The built-in material has diffuse 0.5,
    // ambient 0.5, specular 1 and no name.
    if (!expected) {
        // The default material of a mesh without materials.
        EXPECT_EQ(m->m_diffuse.r, 0.5f);
        EXPECT_EQ(m->m_ambient.g, 0.5f);
        EXPECT_EQ(m->m_specular.b, 1.0f);
        EXPECT_EQ(m->GetName(), nullptr);
        return;
    }
    const std::pair<const vekColour*, const vekdoc::Colour*> colours[] = {{&m->m_diffuse, &expected->diffuse},
                                                                          {&m->m_ambient, &expected->ambient},
                                                                          {&m->m_specular, &expected->specular},
                                                                          {&m->m_emissive, &expected->emissive}};
    for (const auto& [got, want] : colours) {
        EXPECT_EQ(got->r, want->r);
        EXPECT_EQ(got->g, want->g);
        EXPECT_EQ(got->b, want->b);
        EXPECT_EQ(got->a, want->a);
    }
    EXPECT_EQ(m->m_power, expected->power);
    EXPECT_EQ(m->m_opacity, expected->opacity);
    for (int s = 0; s < 3; ++s)
        EXPECT_EQ(m->m_textureNames[s], expected->textures[s]) << expected->name << " slot " << s;
    // The material's name is compared with the document's shader name, with a null name read as
    // empty.
    EXPECT_EQ(std::string(m->GetName() ? m->GetName() : ""), expected->shader);
}

// The mesh's triangles against the document's: every corner the same vertex data (the skin
// may have reordered the vertices, so vertices are compared through the indices).
void CheckGeometry(const vekdoc::Mesh& want, size_t first, size_t count, const vekMesh* mesh)
{
    const vekVertexArray* va = mesh->m_vertexBuffer;
    const vekIndexBuffer* ib = mesh->m_indexBuffer;
    ASSERT_NE(va, nullptr);
    ASSERT_NE(ib, nullptr);
    // The mesh's index count must equal the corners of its group: three per triangle, or all
    // indices for a one-group mesh.
    ASSERT_EQ(static_cast<size_t>(ib->m_count), count);
    for (size_t k = 0; k < count; ++k) {
        const uint32_t got = ib->m_indices[k];
        ASSERT_LT(got, static_cast<uint32_t>(va->m_count));
        // `first` is where this group's corners start in the document's index list. Corner k of
        // the mesh is compared with corner first + k there.
        const vekdoc::Vertex& v = want.vertices[want.indices[first + k]];
        const auto* p = reinterpret_cast<const float*>(va->ElementAt(static_cast<int32_t>(got), VEK_VE_POSITION));
        EXPECT_TRUE(SameVec(p, v.position)) << "corner " << k;
        if (want.format & vekdoc::kNormal) {
            EXPECT_TRUE(SameVec(reinterpret_cast<const float*>(va->NormalAt(static_cast<int32_t>(got))), v.normal));
        }
        if (want.format & vekdoc::kColour) {
            uint32_t colour;
            std::memcpy(&colour, va->ElementAt(static_cast<int32_t>(got), VEK_VE_COLOR), 4);
            EXPECT_EQ(colour, v.colour);
        }
        // Loops only over the texture sets the loaded vertex array has. V() fills both of the
        // document's sets.
        for (int s = 0; s < va->TextureSetCount(); ++s) {
            const auto* uv = reinterpret_cast<const float*>(
                va->ElementAt(static_cast<int32_t>(got), static_cast<vekVertexElement>(VEK_VE_TEXTURE0 + s)));
            EXPECT_EQ(uv[0], v.uv[s][0]);
            EXPECT_EQ(uv[1], v.uv[s][1]);
        }
    }
}

// Every vertex of the mesh carries the document's bones and weights for the vertex at its
// position.
void CheckSkin(const Document& d, const vekdoc::Mesh& want, const vekMesh* mesh)
{
    const vekSkin* skin = mesh->m_skin;
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->m_markBoneFrames, want.skin->markBoneFrames ? 1 : 0);
    const vekVertexArray* va = mesh->m_vertexBuffer;
    // Counts how many bone sets list each vertex of this mesh. Each must be listed exactly once.
    std::vector<int> covered(static_cast<size_t>(va->m_count), 0);
    for (int32_t s = 0; s < skin->SetCount(); ++s) {
        const vekBoneSet* set = skin->Set(s);
        for (int32_t j = 0; j < set->VertexCount(); ++j) {
            const int32_t vertex = set->m_vertices[j];
            ASSERT_GE(vertex, 0);
            ASSERT_LT(vertex, va->m_count);
            ++covered[static_cast<size_t>(vertex)];
            const auto* p = reinterpret_cast<const float*>(va->ElementAt(vertex, VEK_VE_POSITION));
            // The document's vertex is found by position. The body mesh's six positions all
            // differ, so at most one matches.
            int source = -1;
            for (size_t v = 0; v < want.vertices.size(); ++v)
                if (SameVec(p, want.vertices[v].position))
                    source = static_cast<int>(v);
            ASSERT_GE(source, 0);
            std::vector<std::pair<std::string, float>> expected, got;
            for (const vekdoc::Influence& i : want.skin->vertices[static_cast<size_t>(source)])
                expected.emplace_back(d.frames[want.skin->bones[i.bone]].name, i.weight);
            // Each vertex has `m_influences` slots. Slots with a negative bone reference or zero
            // weight are skipped, so a vertex with one weight of 1 matches its single expected
            // pair.
            for (int32_t e = 0; e < set->m_influences; ++e) {
                const int32_t ref = set->m_boneRefs[j * set->m_influences + e];
                const float w = set->m_weights[j * set->m_influences + e];
                if (ref >= 0 && w != 0.0f)
                    got.emplace_back(set->m_bones[ref]->GetName(), w);
            }
            // Both lists are sorted, so the order of influences is not tested.
            std::sort(expected.begin(), expected.end());
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, expected) << "vertex " << vertex;
        }
    }
    for (int c : covered)
        EXPECT_EQ(c, 1);
}

void CheckMorph(const vekdoc::Morph& want, const vekFrame* frame)
{
    const auto* morph = dynamic_cast<const vekMorph*>(frame->m_morph);
    ASSERT_NE(morph, nullptr);
    // One channel per morph target, in the document's order.
    ASSERT_EQ(morph->m_channels.Count(), static_cast<int32_t>(want.targets.size()));
    for (size_t c = 0; c < want.targets.size(); ++c) {
        const vekVertexArray* offsets = morph->m_channels[static_cast<int32_t>(c)]->m_offsets;
        ASSERT_NE(offsets, nullptr);
        ASSERT_EQ(offsets->m_count, static_cast<int32_t>(want.targets[c].offsets.size()));
        for (size_t v = 0; v < want.targets[c].offsets.size(); ++v) {
            EXPECT_TRUE(
                SameVec(reinterpret_cast<const float*>(offsets->ElementAt(static_cast<int32_t>(v), VEK_VE_POSITION)),
                        want.targets[c].offsets[v]));
            // Normals are checked only for targets that have them. Target 0 of Scene() has none.
            if (!want.targets[c].normals.empty()) {
                EXPECT_TRUE(SameVec(reinterpret_cast<const float*>(offsets->NormalAt(static_cast<int32_t>(v))),
                                    want.targets[c].normals[v]));
            }
        }
    }
    ASSERT_EQ(morph->m_keys.Count(), static_cast<int32_t>(want.keys.size()));
    for (size_t k = 0; k < want.keys.size(); ++k) {
        const vekMorphKey& key = *morph->m_keys[static_cast<int32_t>(k)];
        EXPECT_EQ(key.m_time, want.keys[k].time);
        // Each key lists only the targets it drives: one, two and one channel in Scene().
        ASSERT_EQ(key.m_channels.Count(), static_cast<int32_t>(want.keys[k].weights.size()));
        for (size_t w = 0; w < want.keys[k].weights.size(); ++w) {
            EXPECT_EQ(key.m_channels[static_cast<int32_t>(w)], want.keys[k].weights[w].target);
            EXPECT_EQ(key.m_weights[static_cast<int32_t>(w)], want.keys[k].weights[w].weight);
        }
    }
}

void SceneFileTest::CheckAgainstDocument(const Document& d, vekFile* file)
{
    ASSERT_NE(file, nullptr);
    ASSERT_NE(file->GetRoot(), nullptr);
    EXPECT_EQ(std::string(file->GetRoot()->GetName()), d.frames[0].name);

    // Tree and poses at two key times of clip 0's track.
    for (float t : {0.0f, 10.0f}) {
        // Clip 0 is restarted at time 0 before each pose.
        file->PlayAnimClip(0, 0.0f, nullptr);
        file->PoseAtTime(t, false);
        for (size_t i = 0; i < d.frames.size(); ++i) {
            const vekdoc::Frame& f = d.frames[i];
            const vekFrame* frame = file->FindFrame(f.name.c_str());
            ASSERT_NE(frame, nullptr) << f.name;
            if (f.parent >= 0) {
                ASSERT_NE(frame->GetParent(), nullptr);
                EXPECT_EQ(std::string(frame->GetParent()->GetName()), d.frames[f.parent].name);
            }
            float want[16];
            ExpectedWorld(d, static_cast<int>(i), t, want);
            for (int e = 0; e < 16; ++e)
                EXPECT_NEAR(frame->m_world.m[e], want[e], 1e-4f) << f.name << " at " << t << " element " << e;
        }
    }

    // Meshes, materials, skins, bone tables and morphs.
    for (const vekdoc::Frame& f : d.frames) {
        const vekFrame* frame = file->FindFrame(f.name.c_str());
        ASSERT_NE(frame, nullptr);
        const std::vector<vekMesh*> meshes = MeshesOf(frame);
        if (!f.mesh) {
            EXPECT_TRUE(meshes.empty()) << f.name;
            continue;
        }
        const vekdoc::Mesh& want = *f.mesh;
        // A mesh without groups still yields one mesh.
        const size_t groups = std::max<size_t>(1, want.groups.size());
        ASSERT_EQ(meshes.size(), groups) << f.name;
        size_t first = 0;
        for (size_t g = 0; g < groups; ++g) {
            // Body: groups of 1 and 2 triangles give 3 and 6 corners, starting at corners 0 and 3.
            const size_t count = groups == 1 ? want.indices.size() : 3 * want.groups[g].triangles;
            EXPECT_EQ(meshes[g]->m_stripQuad, want.strip ? 1 : 0);
            CheckGeometry(want, first, count, meshes[g]);
            first += count;
            // Each group's mesh uses the group's material index into `d.materials`. Without
            // groups, the default is expected.
            CheckMaterial(want.groups.empty() ? nullptr : &d.materials[want.groups[g].material], meshes[g]->m_material);
            // Each group's mesh carries its own skin over its own vertex buffer.
            if (want.skin)
                CheckSkin(d, want, meshes[g]);
            else
                EXPECT_EQ(meshes[g]->m_skin, nullptr);
        }
        if (want.boneTable.empty()) {
            EXPECT_EQ(frame->m_boneIndices, nullptr);
        } else {
            ASSERT_NE(frame->m_boneIndices, nullptr);
            ASSERT_EQ(frame->m_boneIndices->size(), want.boneTable.size());
            for (size_t e = 0; e < want.boneTable.size(); ++e)
                EXPECT_EQ((*frame->m_boneIndices)[e],
                          std::vector<int32_t>(want.boneTable[e].begin(), want.boneTable[e].end()));
        }
        if (f.morph)
            CheckMorph(*f.morph, frame);
        else
            EXPECT_EQ(frame->m_morph, nullptr);
        if (want.skin && want.skin->markBoneFrames) {
            for (int b : want.skin->bones)
                EXPECT_EQ(file->FindFrame(d.frames[b].name.c_str())->m_boneFlag, 1);
        }
    }

    // Clips, with the start-time rule.
    ASSERT_EQ(file->AnimClipCount(), static_cast<int32_t>(d.clips.size()));
    for (size_t i = 0; i < d.clips.size(); ++i) {
        const vekAnimClip* c = file->GetAnimClip(static_cast<int32_t>(i));
        const vekdoc::Clip& want = d.clips[i];
        EXPECT_EQ(c->trackIndex, static_cast<int32_t>(i));
        EXPECT_EQ(c->flags, want.flags);
        // The start rule: a clip whose start is 0 and whose end is not loads with start 1.
        // Otherwise start is kept.
        EXPECT_EQ(c->start, want.start == 0.0f && want.end != 0.0f ? 1.0f : want.start);
        EXPECT_EQ(c->end, want.end);
        EXPECT_EQ(c->rate, want.rate);
        EXPECT_EQ(c->timeCap, want.timeCap);
        EXPECT_EQ(c->direction, 1);
    }

    // Cameras.
    ASSERT_EQ(file->CameraParamsCount(), static_cast<int32_t>(d.cameras.size()));
    for (size_t i = 0; i < d.cameras.size(); ++i) {
        const vekCameraParams* c = file->GetCameraParams(static_cast<int32_t>(i));
        const vekdoc::Camera& want = d.cameras[i];
        // Kind 0 cameras hold fixed eye and target points. Others follow an eye frame and a target
        // frame.
        if (want.kind == 0) {
            EXPECT_EQ(c->mode, VEK_CAMERA_FIXED);
            EXPECT_TRUE(SameVec(&c->eye.x, want.eye));
            EXPECT_TRUE(SameVec(&c->target.x, want.target));
        } else {
            EXPECT_EQ(c->mode, VEK_CAMERA_FRAMES);
            EXPECT_EQ(c->eyeFrame, file->FindFrame(d.frames[want.eyeFrame].name.c_str()));
            EXPECT_EQ(c->targetFrame, file->FindFrame(d.frames[want.targetFrame].name.c_str()));
            EXPECT_EQ(c->useFrameOrientation, 0);
        }
        EXPECT_EQ(c->nearPlane, want.nearPlane);
        EXPECT_EQ(c->farPlane, want.farPlane);
        EXPECT_EQ(c->lens, want.lens);
        EXPECT_EQ(c->fieldOfView, want.fieldOfView);
        // Lens and field-of-view tracks are compared key by key, time and value.
        const std::pair<const vekFloatTrack*, const std::vector<vekdoc::FloatKey>*> tracks[] = {
            {&c->lensTrack, &want.lensTrack}, {&c->fieldOfViewTrack, &want.fieldOfViewTrack}};
        for (const auto& [got, keys] : tracks) {
            ASSERT_EQ(got->Count(), static_cast<int32_t>(keys->size()));
            for (size_t k = 0; k < keys->size(); ++k) {
                EXPECT_EQ(got->m_times[k], (*keys)[k].time);
                EXPECT_EQ(got->m_values[k], (*keys)[k].value);
            }
        }
    }

    // Lights.
    ASSERT_EQ(file->m_lights.size(), d.lights.size());
    for (size_t i = 0; i < d.lights.size(); ++i) {
        const vekLightDesc& l = file->m_lights[i];
        const vekdoc::Light& want = d.lights[i];
        EXPECT_EQ(l.name, want.name);
        EXPECT_EQ(l.type, want.type);
        EXPECT_TRUE(SameVec(&l.position.x, want.position));
        EXPECT_TRUE(SameVec(&l.direction.x, want.direction));
        EXPECT_EQ(l.diffuse.r, want.diffuse[0]);
        EXPECT_EQ(l.diffuse.g, want.diffuse[1]);
        EXPECT_EQ(l.diffuse.b, want.diffuse[2]);
        // Specular red is expected to be 1 whatever the document says.
        EXPECT_EQ(l.specular.r, 1.0f);
        EXPECT_EQ(l.range, want.range);
        EXPECT_EQ(l.falloff, want.falloff);
        EXPECT_EQ(l.attenuation0, want.attenuation[0]);
        EXPECT_EQ(l.attenuation1, want.attenuation[1]);
        EXPECT_EQ(l.attenuation2, want.attenuation[2]);
        EXPECT_EQ(l.theta, want.theta);
        EXPECT_EQ(l.phi, want.phi);
        EXPECT_EQ(l.active, want.active ? 1 : 0);
        EXPECT_EQ(l.flags[0], want.extra[0] ? 1 : 0);
        EXPECT_EQ(l.flags[1], want.extra[1] ? 1 : 0);
        EXPECT_EQ(l.bulbTextureName, want.bulbTexture);
    }
}

TEST_F(SceneFileTest, BothFormatsGiveTheDocument)
{
    const Document d = Scene();
    // The two formats are saved under different names, so both files stay loaded side by side.
    vekFile* binary = Load(d, false, "scene.vek");
    vekFile* ascii = Load(d, true, "scene_text.vek");
    ASSERT_NE(binary, nullptr);
    ASSERT_NE(ascii, nullptr);
    {
        SCOPED_TRACE("binary");
        CheckAgainstDocument(d, binary);
    }
    {
        SCOPED_TRACE("ascii");
        CheckAgainstDocument(d, ascii);
    }

    // The same numbers to the bit: same poses and vertex data.
    for (float t : {0.0f, 2.5f, 7.0f}) {
        for (vekFile* f : {binary, ascii}) {
            f->PlayAnimClip(0, 0.0f, nullptr);
            f->PoseAtTime(t, false);
        }
        for (const vekdoc::Frame& f : d.frames) {
            const vekFrame* a = binary->FindFrame(f.name.c_str());
            const vekFrame* b = ascii->FindFrame(f.name.c_str());
            // memcmp compares the matrices to the bit, which a near-equality check would not.
            EXPECT_EQ(std::memcmp(a->m_world.m, b->m_world.m, sizeof a->m_world.m), 0) << f.name << " at " << t;
            const std::vector<vekMesh*> ma = MeshesOf(a), mb = MeshesOf(b);
            ASSERT_EQ(ma.size(), mb.size());
            for (size_t m = 0; m < ma.size(); ++m) {
                const vekVertexArray* va = ma[m]->m_vertexBuffer;
                const vekVertexArray* vb = mb[m]->m_vertexBuffer;
                ASSERT_EQ(va->m_count, vb->m_count);
                ASSERT_EQ(va->m_format, vb->m_format);
                // The whole vertex data is compared: `m_count` times `m_stride` bytes.
                EXPECT_EQ(std::memcmp(va->m_data, vb->m_data, static_cast<size_t>(va->m_count * va->m_stride)), 0);
            }
        }
    }
    binary->Release(true);
    ascii->Release(true);
}

TEST_F(SceneFileTest, BoneFramesLoseTheirMeshesUnlessKept)
{
    Document d = Scene();
    // Bone01 is a skin bone of body, and now has a mesh of its own.
    d.frames[2].mesh = d.frames[4].mesh; // Bone01
    // Frame 4 is renamed "bone02" and keeps its mesh under both flag sets.
    d.frames[4].name = "bone02";         // lower case keeps its mesh
    for (bool ascii : {false, true}) {
        // The same document is saved again before each load. With flags 1, Bone01 is expected to
        // lose its mesh, and with flags 2 | 0x100 to keep it.
        vekFile* dropped = Load(d, ascii, ascii ? "b.vek" : "a.vek", 1);
        vekFile* kept = Load(d, ascii, ascii ? "b.vek" : "a.vek", 2 | 0x100);
        ASSERT_NE(dropped, nullptr);
        ASSERT_NE(kept, nullptr);
        EXPECT_TRUE(MeshesOf(dropped->FindFrame("Bone01")).empty());
        EXPECT_EQ(MeshesOf(dropped->FindFrame("bone02")).size(), 1u);
        EXPECT_EQ(MeshesOf(kept->FindFrame("Bone01")).size(), 1u);
        dropped->Release(true);
        kept->Release(true);
    }
}

} // namespace
