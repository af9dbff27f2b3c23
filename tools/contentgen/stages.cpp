/*
 * Builds the stage locations and writes each one as a scene document plus its texture files below
 * an output root. GenerateStages walks StageNames, gets each location's StageData from BuildStage
 * and passes it to WriteStage, stopping at the first failed write. The stagekit helpers are shared
 * by the per-location builders. BeginStage sets up the root, clip and ground frames, and
 * AddMarkers places the band markers under the ground. The *Keys functions append looping keys
 * over the kStageClipStart..kStageClipEnd clip, and the mesh helpers add geometry through a
 * MeshBuilder.
 */
#include "stages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "band.h"
#include "contentgen.h"
#include "imagewrite.h"
#include "stagekit.h"
#include "vekwriter.h"

namespace contentgen {

const std::vector<std::string>& StageNames()
{
    // Built once on first call from kLocations, so the order of that table is the scene order.
    static const std::vector<std::string> names(std::begin(kLocations), std::end(kLocations));
    return names;
}

const std::vector<std::string>& BandFolders()
{
    // One entry per kBand member, in kBand order. AddMarkers reads entries 0 to 3, so kBand needs
    // at least four members.
    static const std::vector<std::string> folders = [] {
        std::vector<std::string> f;
        for (const BandMember& m : kBand)
            f.push_back(m.actor);
        return f;
    }();
    return folders;
}

StageData BuildStage(const std::string& name)
{
    // Names are matched exactly. Any other name falls through to a default StageData whose name is
    // empty.
    if (name == "castle")
        return stagekit::BuildCastle();
    if (name == "graveyard")
        return stagekit::BuildGraveyard();
    if (name == "hallway")
        return stagekit::BuildHallway();
    if (name == "jail")
        return stagekit::BuildJail();
    if (name == "kitchen")
        return stagekit::BuildKitchen();
    return {};
}

// Geometry is written first, then every texture. The first failure reports to stderr and returns
// false, and files already written stay on disk.
bool WriteStage(const std::string& root, const StageData& stage)
{
    const std::string path = root + "/locations/" + stage.name + "/geom.vek";
    if (!MakeParentFolders(path))
        return false;
    std::string error;
    // The per-stage ascii flag picks the .vek encoding; both savers fill error on failure.
    const bool ok =
        stage.ascii ? vekdoc::SaveAscii(stage.doc, path, &error) : vekdoc::SaveBinary(stage.doc, path, &error);
    if (!ok) {
        fprintf(stderr, "contentgen: %s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    const std::string folder = root + "/art/textures/" + stage.name;
    for (const TextureFile& t : stage.textures)
        if (!WriteTexture(folder, t)) {
            fprintf(stderr, "contentgen: cannot write %s/%s\n", folder.c_str(), t.name.c_str());
            return false;
        }
    return true;
}

bool GenerateStages(const Context& ctx)
{
    // Each stage is built only just before it is written, so a failed write leaves the remaining
    // locations unbuilt.
    for (const std::string& name : StageNames())
        if (!WriteStage(ctx.root, BuildStage(name)))
            return false;
    return true;
}

namespace stagekit {

// Xorshift step with shifts 13, 17 and 5; a state of zero stays zero and then always yields 0. The
// bits above the low eight are scaled by 1/16777216 (2^24), which gives a value in [0, 1) for a
// 32-bit state.
float Rand::Next()
{
    s_ ^= s_ << 13;
    s_ ^= s_ >> 17;
    s_ ^= s_ << 5;
    return (s_ >> 8) * (1.0f / 16777216.0f);
}

// The root frame has parent -1. The ground is parented to index 0, which is the root only when the
// document was empty before this call. The returned ground index is what AddMarkers expects.
int BeginStage(SceneDoc& s, const std::string& name)
{
    s.AddFrame(name, -1);
    s.AddClip(kStageClipStart, kStageClipEnd, 2);
    return s.AddFrame("_i_Ground", 0);
}

void AddMarkers(SceneDoc& s, int ground, const Slot slots[4])
{
    // Only the ground's origin is subtracted. Each marker therefore lands at its slot's world
    // position when the ground's world transform has no rotation or scale.
    const V3 groundOrigin = s.World(ground).Origin();
    for (int i = 0; i < 4; i++) {
        const V3 p = slots[i].position - groundOrigin;
        s.AddFrame("_i_attach_" + BandFolders()[i], ground, p, FaceYaw(slots[i].position, slots[i].lookAt));
    }
}

namespace {

// Frames between rotation keys; DriftKeys uses twice this. The 720-frame clip from 1 to 721 gets
// 49 swing keys and 25 drift keys.
constexpr float kKeyStep = 15.0f;

} // namespace

void SwingKeys(SceneDoc& s, int frame, const V3& amp, int cycles, float phase)
{
    vekdoc::Track& t = s.Track(frame, 0);
    const M4 rest = FromQuat(s.doc.frames[frame].rotation);
    // The 0.01 slack makes sure the key at kStageClipEnd is emitted.
    for (float time = kStageClipStart; time <= kStageClipEnd + 0.01f; time += kKeyStep) {
        // The normalised time runs from 0 at the clip start to 1 at its end, so for a whole number
        // of cycles the last key equals the first and the loop has no jump. For example, with
        // cycles 2 at frame 181, the argument is 2π·2·180/720 + phase = π + phase.
        const float w =
            std::sin(2 * kPi * cycles * (time - kStageClipStart) / (kStageClipEnd - kStageClipStart) + phase);
        vekdoc::QuatKey k;
        k.time = time;
        // The swing rotation built from amp·w is combined with the frame's rest rotation, so w = 0
        // gives back the rest pose.
        k.value = ToQuat((M4::RotZ(amp.z * w) * M4::RotX(amp.x * w) * M4::RotY(amp.y * w)) * rest);
        t.rotation.push_back(k);
    }
}

void DriftKeys(SceneDoc& s, int frame, const V3& offset, int cycles, float phase)
{
    vekdoc::Track& t = s.Track(frame, 0);
    const V3 rest = FromVec(s.doc.frames[frame].position);
    // The frame's splinePosition flag is set before the sparser position keys are added.
    s.doc.frames[frame].splinePosition = true;
    for (float time = kStageClipStart; time <= kStageClipEnd + 0.01f; time += kKeyStep * 2) {
        const float w =
            std::sin(2 * kPi * cycles * (time - kStageClipStart) / (kStageClipEnd - kStageClipStart) + phase);
        vekdoc::VecKey k;
        k.time = time;
        // The frame oscillates about its rest position by ±offset.
        k.value = ToVec(rest + offset * w);
        t.position.push_back(k);
    }
}

void RiseKeys(SceneDoc& s, int frame, const V3& rise, int cycles, float phase)
{
    vekdoc::Track& t = s.Track(frame, 0);
    const V3 rest = FromVec(s.doc.frames[frame].position);
    // cycles must be positive, since it divides the clip length.
    const float period = (kStageClipEnd - kStageClipStart) / cycles;
    // The phase is turned into a cycle fraction in [0, 1): phase π gives p0 = 0.5.
    float p0 = phase / (2 * kPi);
    p0 -= std::floor(p0);
    // A sawtooth in the cycle fraction: linear rises, each wrap between two keys a frame apart.
    std::vector<std::pair<float, float>> keys = {{kStageClipStart, p0}};
    for (int c = 1; c <= cycles; c++) {
        // Worked example with cycles 2, phase π, period 360: wraps fall at 181 and 541. Keys go
        // (1, 0.5), (180, 1−1/360), (181, 0), (540, 1−1/360), (541, 0), (721, 0.5), a rise of
        // 1/360 per frame throughout.
        const float wrap = kStageClipStart + (c - p0) * period;
        // Both tests keep key times strictly increasing. A wrap at or after the clip end is left
        // to the closing key, which repeats p0 so the loop joins.
        if (wrap - 1.0f > keys.back().first)
            keys.push_back({wrap - 1.0f, 1.0f - 1.0f / period});
        if (wrap < kStageClipEnd && wrap > keys.back().first)
            keys.push_back({wrap, 0.0f});
    }
    if (keys.back().first < kStageClipEnd)
        keys.push_back({kStageClipEnd, p0});
    for (const auto& k : keys) {
        vekdoc::VecKey p;
        p.time = k.first;
        p.value = ToVec(rest + rise * k.second);
        t.position.push_back(p);
        vekdoc::VecKey sc;
        sc.time = k.first;
        // Scale grows with the rise, from 0.5 at a wrap to just under 1.7 before the next one.
        const float g = 0.5f + 1.2f * k.second;
        sc.value = {g, g, g};
        t.scale.push_back(sc);
    }
}

void FlickerKeys(SceneDoc& s, int frame, uint32_t seed, float amount)
{
    vekdoc::Track& t = s.Track(frame, 0);
    // The same seed always produces the same flicker, since the generator is local.
    Rand r(seed);
    vekdoc::Vec3 first{};
    // Keys fall every 5 frames (1, 6, … 721), 145 in all. Y scale varies by amount and the X and Z
    // scale by half of it.
    for (float time = kStageClipStart; time <= kStageClipEnd + 0.01f; time += 5.0f) {
        vekdoc::VecKey k;
        k.time = time;
        if (time == kStageClipStart) {
            const float y = 1 + amount * r.Range(-1, 1), xz = 1 + amount * 0.5f * r.Range(-1, 1);
            first = {xz, y, xz};
            k.value = first;
        } else if (time + 5.0f > kStageClipEnd + 0.01f) {
            k.time = kStageClipEnd;
            k.value = first;
        } else {
            const float y = 1 + amount * r.Range(-1, 1), xz = 1 + amount * 0.5f * r.Range(-1, 1);
            k.value = {xz, y, xz};
        }
        t.scale.push_back(k);
    }
}

void CrossedQuads(MeshBuilder& mb, const V3& p, float w, float h)
{
    // v runs from 1 at the base to 0 at the top.
    const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    const float hw = w / 2;
    // The two two-sided quads are vertical, one in the XY plane and one in the ZY plane. They
    // cross on the vertical line through p, and both rise from p.y to p.y + h.
    mb.TwoSidedQuad({p.x - hw, p.y, p.z}, {p.x + hw, p.y, p.z}, {p.x + hw, p.y + h, p.z}, {p.x - hw, p.y + h, p.z}, uv);
    mb.TwoSidedQuad({p.x, p.y, p.z - hw}, {p.x, p.y, p.z + hw}, {p.x, p.y + h, p.z + hw}, {p.x, p.y + h, p.z - hw}, uv);
}

int AddFlame(SceneDoc& s, int parent, const std::string& name, const V3& pos, float height, int material, uint32_t seed)
{
    MeshBuilder mb;
    mb.SetMaterial(material);
    // The quads stand on the frame origin, so the flame scales up from its base. Its width is 0.55
    // of its height.
    CrossedQuads(mb, {0, 0, 0}, height * 0.55f, height);
    const int f = s.AddMeshFrame(name, parent, mb, M4::Translation(pos));
    FlickerKeys(s, f, seed, 0.18f);
    return f;
}

// The points are the two base corners, then segments + 1 points on a semicircle of radius hw about
// (cx, springY), from angle 0 on the right to π on the left. Read in order, they trace a closed
// round-topped opening.
std::vector<std::pair<float, float>> ArchOutline(float cx, float hw, float baseY, float springY, int segments)
{
    std::vector<std::pair<float, float>> pts;
    pts.push_back({cx - hw, baseY});
    pts.push_back({cx + hw, baseY});
    for (int i = 0; i <= segments; i++) {
        const float a = kPi * i / segments;
        pts.push_back({cx + hw * std::cos(a), springY + hw * std::sin(a)});
    }
    return pts;
}

void ArchRing(MeshBuilder& mb, float cx, float springY, float rIn, float rOut, float z0, float z1, int segments,
              float texel)
{
    // Each segment emits three quads: the front face at z0 (normal −z), the outer face and the
    // inner face. The inner face's normal is the negated mid-angle radial.
    for (int i = 0; i < segments; i++) {
        const float a0 = kPi * i / segments, a1 = kPi * (i + 1) / segments;
        auto at = [&](float r, float a, float z) { return V3{cx + r * std::cos(a), springY + r * std::sin(a), z}; };
        // u follows arc length along the outer radius in texel units, and the inner faces reuse
        // it.
        const float u0 = rOut * a0 / texel, u1 = rOut * a1 / texel;
        const float w = (rOut - rIn) / texel;
        // front face (z0), outer and inner faces.
        const float f[4][2] = {{u0, 0}, {u1, 0}, {u1, w}, {u0, w}};
        mb.FlatQuad(at(rOut, a0, z0), at(rOut, a1, z0), at(rIn, a1, z0), at(rIn, a0, z0), {0, 0, -1}, f);
        const float d = (z1 - z0) / texel;
        const float o[4][2] = {{u0, 0}, {u1, 0}, {u1, d}, {u0, d}};
        const V3 mid{std::cos((a0 + a1) / 2), std::sin((a0 + a1) / 2), 0};
        mb.FlatQuad(at(rOut, a0, z0), at(rOut, a1, z0), at(rOut, a1, z1), at(rOut, a0, z1), mid, o);
        mb.FlatQuad(at(rIn, a0, z0), at(rIn, a1, z0), at(rIn, a1, z1), at(rIn, a0, z1), -mid, o);
    }
}

void Column(MeshBuilder& mb, int stoneMat, int shaftMat, const V3& b, float height, float r)
{
    // The caller's current material is saved here and restored at the end.
    const int saved = mb.Material();
    mb.SetMaterial(stoneMat);
    MeshBuilder::BoxUv uv;
    uv.texel = 120;
    // The plinth is 2.9r wide and 0.9r tall, from the base point up. The capital is 3.1r wide and
    // fills the top 0.45r of height.
    mb.Box({b.x - r * 1.45f, b.y, b.z - r * 1.45f}, {b.x + r * 1.45f, b.y + r * 0.9f, b.z + r * 1.45f}, uv, true);
    mb.Box({b.x - r * 1.55f, b.y + height - r * 0.45f, b.z - r * 1.55f},
           {b.x + r * 1.55f, b.y + height, b.z + r * 1.55f}, uv);
    mb.SetMaterial(shaftMat);
    MeshBuilder::LatheUv lu;
    lu.uRepeat = 2;
    lu.vScale = 200;
    // The lathe profile pairs are local (radius, height) offsets from b. They run from 1.25r at
    // the plinth top, narrow to 0.9r near the top, and flare to 1.4r under the capital.
    mb.Push(M4::Translation(b));
    mb.Lathe({{r * 1.25f, r * 0.9f},
              {r * 1.2f, r * 1.15f},
              {r * 1.0f, r * 1.35f},
              {r * 0.98f, height * 0.5f},
              {r * 0.9f, height - r * 1.6f},
              {r * 1.05f, height - r * 1.2f},
              {r * 1.4f, height - r * 0.45f}},
             16, lu, 0.5f);
    mb.Pop();
    mb.SetMaterial(saved);
}

void CeilingGrid(MeshBuilder& mb, float x0, float z0, float x1, float z1, float y, int nx, int nz, float texel)
{
    // Rotating π about X negates y and z. The grid is therefore built over −z1..−z0 so that it
    // lands on z0..z1, with its faces turned over.
    mb.Push(M4::RotX(kPi) * M4::Translation({0, y, 0}));
    mb.Grid(x0, -z1, x1, -z0, 0, nx, nz, texel);
    mb.Pop();
}

std::vector<std::pair<float, float>> Reversed(std::vector<std::pair<float, float>> profile)
{
    // The profile is taken by value, so the caller's copy is left unreversed.
    std::reverse(profile.begin(), profile.end());
    return profile;
}

void Rod(MeshBuilder& mb, const V3& a, const V3& b, float radius, int segments, bool caps)
{
    // The cylinder spans 0 to 1 along its axis in local space; the Segment transform places that
    // span between a and b.
    mb.Push(M4::Segment(a, b));
    mb.Cylinder(radius, radius, 0, 1, segments, caps);
    mb.Pop();
}

void FrameBars(MeshBuilder& mb, const V3& c, float w, float h, float bar, float depth, const V3& n)
{
    // Local frame: right along the wall, up, out of the wall.
    const V3 out = Normalize(n);
    // n must have a horizontal part, or the cross product gives a zero right axis. For n = (0, 0,
    // 1), right comes out as (−1, 0, 0).
    const V3 right = Cross(V3{0, 1, 0}, -out);
    const M4 m = M4::Basis(right, {0, 1, 0}, out, c);
    mb.Push(m);
    MeshBuilder::BoxUv uv;
    uv.texel = 40;
    const float hw = w / 2, hh = h / 2;
    // The top and bottom bars run the full width, corners included. The side bars fill only the
    // height between them, so the bars do not overlap.
    mb.Box({-hw - bar, hh, 0}, {hw + bar, hh + bar, depth}, uv);
    mb.Box({-hw - bar, -hh - bar, 0}, {hw + bar, -hh, depth}, uv);
    mb.Box({-hw - bar, -hh, 0}, {-hw, hh, depth}, uv);
    mb.Box({hw, -hh, 0}, {hw + bar, hh, depth}, uv);
    mb.Pop();
}

// Packs a canvas into a named texture entry; the kind later selects the file format in
// WriteTexture.
TextureFile Tex(const std::string& name, TextureFile::Kind kind, const Canvas& c)
{
    TextureFile t;
    t.name = name;
    t.kind = kind;
    t.image = c.ToImage();
    return t;
}

} // namespace stagekit

} // namespace contentgen
