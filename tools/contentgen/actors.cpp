// The band. Each member is one skinned figure on a 16-bone skeleton rooted at "Bone_base",
// with "body" as the chest bone that instruments hang on. The bind pose (track 0 at time 0,
// clip 0) stands relaxed with the arms hanging; track 1 (clip 1) is a 16-beat performance
// posed with two-bone IK against the instrument and keyed every quarter beat.
#include "actors.h"

#include <cmath>
#include <cstdio>
#include <tuple>

#include "band.h"
#include "bandart.h"
#include "contentgen.h"
#include "geometry.h"
#include "imagewrite.h"
#include "scenebuild.h"
#include "vekwriter.h"

namespace contentgen {

namespace {

constexpr float kPi = 3.14159265358979f;

using namespace bandart;

// ---------------------------------------------------------------------------
// Skeleton

enum Bone {
    // The order is load-bearing. Every parent comes before its children, and each limb lists root,
    // middle and end bones consecutively. Code elsewhere reaches the middle and end bones as root
    // + 1 and root + 2.
    bBase,
    bBody,
    bNeck,
    bHead,
    bArmL,
    bForeL,
    bHandL,
    bArmR,
    bForeR,
    bHandR,
    bThighL,
    bShinL,
    bFootL,
    bThighR,
    bShinR,
    bFootR,
    // Number of bones (16); it sizes every per-bone array in this file.
    bBoneCount
};

// Frame names, indexed by Bone. BuildActor creates one frame per entry in this order.
const char* const kBoneNames[bBoneCount] = {
    "Bone_base",   "body",         "Bone_neck",      "Bone_head",   "Bone_arm_L",   "Bone_forearm_L",
    "Bone_hand_L", "Bone_arm_R",   "Bone_forearm_R", "Bone_hand_R", "Bone_thigh_L", "Bone_shin_L",
    "Bone_foot_L", "Bone_thigh_R", "Bone_shin_R",    "Bone_foot_R",
};

// Only Bone_base has no parent (-1). Every other entry is a lower index than its own, so Solve and
// BuildActor's frames array can fill bones in index order.
const int kParent[bBoneCount] = {-1,    bBase,  bBody, bNeck,   bBody,  bArmL, bForeL,  bBody,
                                 bArmR, bForeR, bBase, bThighL, bShinL, bBase, bThighR, bShinR};

struct Skeleton
{
    V3 bind[bBoneCount]; // joint positions in model space, bind pose
    float height = 1.0f, width = 1.0f;

    // Root bone: its absolute bind position. Every other bone: the vector from its parent's joint.
    // With h = 1, body gives (0, 108, 0) - (0, 96, 0) = (0, 12, 0).
    V3 Offset(int b) const { return kParent[b] < 0 ? bind[b] : bind[b] - bind[kParent[b]]; }
};

// Coordinates are given for a unit figure. x is scaled by width and y by height, while z stays
// unscaled. The left side sits at +x and the right side is its mirror at -x.
Skeleton MakeSkeleton(float h, float w)
{
    Skeleton s;
    s.height = h;
    s.width = w;
    auto P = [&](float x, float y, float z) { return V3{x * w, y * h, z}; };
    s.bind[bBase] = P(0, 96, 0);
    s.bind[bBody] = P(0, 108, 0);
    s.bind[bNeck] = P(0, 146, 0);
    s.bind[bHead] = P(0, 154, 0);
    // Writes each three-bone chain through a + 1 and a + 2, which depends on the consecutive enum
    // order.
    for (int side = 0; side < 2; side++) {
        const float sx = side == 0 ? 1.0f : -1.0f;
        const int a = side == 0 ? bArmL : bArmR;
        s.bind[a] = P(18.5f * sx, 143, 0);
        s.bind[a + 1] = P(21.5f * sx, 115, 0);
        s.bind[a + 2] = P(24.0f * sx, 90, 0);
        const int t = side == 0 ? bThighL : bThighR;
        s.bind[t] = P(9.5f * sx, 92, 0);
        s.bind[t + 1] = P(10.0f * sx, 51, 0);
        s.bind[t + 2] = P(10.5f * sx, 9, 0);
    }
    return s;
}

// A pose: the local rotation of every bone and the position of Bone_base.
struct Pose
{
    // Each rotation is local, that is, relative to the parent's world rotation. Only the root's
    // position is free; every other joint follows from the bind offsets.
    M4 rot[bBoneCount];
    V3 base;
};

struct World
{
    M4 rot[bBoneCount]; // world rotations
    V3 pos[bBoneCount]; // joint positions
    // Puts the joint position into elements 12 to 14 of the world rotation, giving the
    // bone-to-model matrix that AimStick uses with Point.
    M4 Matrix(int b) const
    {
        M4 m = rot[b];
        m.m[12] = pos[b].x;
        m.m[13] = pos[b].y;
        m.m[14] = pos[b].z;
        return m;
    }
};

// Forward kinematics in index order, so each parent is finished before its child. A bone's world
// rotation is its local rotation combined with the parent's world rotation. Its joint position is
// the bind offset turned by the parent's world rotation, not its own. A bone's rotation therefore
// moves only its children's joints, never its own.
World Solve(const Skeleton& sk, const Pose& p)
{
    World w;
    for (int b = 0; b < bBoneCount; b++) {
        const int parent = kParent[b];
        if (parent < 0) {
            w.rot[b] = p.rot[b];
            w.pos[b] = p.base;
        } else {
            w.rot[b] = p.rot[b] * w.rot[parent];
            w.pos[b] = w.rot[parent].Direction(sk.Offset(b)) + w.pos[parent];
        }
    }
    return w;
}

// Copies the upper-left 3x3 block transposed. For a pure rotation this is the inverse. The callers
// use it to undo a parent or reference frame.
M4 Transpose3(const M4& m)
{
    M4 r;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            r.m[4 * i + j] = m.m[4 * j + i];
    return r;
}

// Rotation taking the frame (d0, m0) to (d, m); m0 and m are made perpendicular to d0 and d.
M4 Align(const V3& d0, const V3& m0, const V3& d, const V3& m)
{
    // Gram-Schmidt on each pair gives an orthonormal frame: the direction, the helper made
    // perpendicular to it, and their cross product. Each helper must not be parallel to its
    // direction.
    const V3 a0 = Normalize(d0), b0 = Normalize(m0 - a0 * Dot(m0, a0)), c0 = Cross(a0, b0);
    const V3 a1 = Normalize(d), b1 = Normalize(m - a1 * Dot(m, a1)), c1 = Cross(a1, b1);
    // The transposed first basis carries a vector into frame-0 coordinates, and the second basis
    // carries those coordinates out along frame 1. Together they turn d0 onto d and the
    // perpendicular part of m0 towards m.
    return Transpose3(M4::Basis(a0, b0, c0, {})) * M4::Basis(a1, b1, c1, {});
}

// Two-bone IK: bends the chain root -> mid -> end so that the end joint reaches target, the
// middle joint pointing towards pole. Writes the local rotations of root and mid.
void ReachIk(const Skeleton& sk, Pose& p, int root, const V3& target, const V3& pole, const V3& bindPole)
{
    // Reads the pose as it stands. The root's parent rotation must already be set before the call,
    // so callers pose the base, body and neck first.
    const int mid = root + 1, end = root + 2;
    const World w = Solve(sk, p);
    const V3 a = w.pos[root];
    // Segment lengths come from the bind pose. For the left arm at width 1: upper arm sqrt(3^2 +
    // 28^2) ≈ 28.16, forearm sqrt(2.5^2 + 25^2) ≈ 25.12.
    const float l1 = Length(sk.bind[mid] - sk.bind[root]), l2 = Length(sk.bind[end] - sk.bind[mid]);
    V3 to = target - a;
    float d = Length(to);
    // Clamping keeps the triangle solvable and stops the chain from going fully straight. For the
    // arm above, the reach is kept between 3.54 and 52.98. A target farther away is approached
    // along the same direction, and the wrist stops short.
    const float lo = std::fabs(l1 - l2) + 0.5f, hi = l1 + l2 - 0.3f;
    d = std::min(std::max(d, lo), hi);
    // Only the distance is clamped. The wrist stays on the line from the root joint towards the
    // target.
    const V3 u = Normalize(to);
    // Law of cosines: the angle at the root between the reach direction and the upper bone.
    const float cosA = (l1 * l1 + d * d - l2 * l2) / (2 * l1 * d);
    const float sinA = std::sqrt(std::max(0.0f, 1 - cosA * cosA));
    // The pole is projected onto the plane perpendicular to the reach direction, so the elbow
    // bends towards it. A pole parallel to the reach would leave no bend direction.
    const V3 pp = Normalize(pole - u * Dot(pole, u));
    const V3 elbow = a + u * (l1 * cosA) + pp * (l1 * sinA);
    const V3 wrist = a + u * d;
    // Each segment is rotated from its bind direction, with bindPole as the helper axis, onto its
    // solved direction with the projected pole. Both segments share the same bend plane.
    const M4 upper = Align(sk.bind[mid] - sk.bind[root], bindPole, elbow - a, pp);
    const M4 lower = Align(sk.bind[end] - sk.bind[mid], bindPole, wrist - elbow, pp);
    // Turns the world rotation into a local one by undoing the parent's world rotation (the body
    // for arms, the base for legs).
    p.rot[root] = upper * Transpose3(w.rot[kParent[root]]);
    // The middle bone's parent is the root, whose world rotation is now upper. Undoing upper
    // leaves the forearm's or shin's local rotation.
    p.rot[mid] = lower * Transpose3(upper);
}

// Angles in radians, combined in the same multiplication order that Solve uses for local
// rotations.
M4 Euler(float x, float y, float z) { return M4::RotZ(z) * M4::RotX(x) * M4::RotY(y); }

// ---------------------------------------------------------------------------
// Members

enum class Instrument { Guitar, Bass, Drums, Microphone };

struct Member
{
    const char* folder;
    const char* prefix;
    Instrument instrument;
    Hair hair;
    float height, width;
    bool ascii;
    Palette palette;
};

// Looks and instruments of the band in marker order; the roles follow band.h.
const Member kMembers[] = {
    {"korim_castle",
     "korim",
     Instrument::Microphone,
     Hair::Slick,
     1.06f,
     0.96f,
     true,
     {0xd8a07c, 0x101010, 0x4a3a8a, 0x141414, 0xf4f4f4, 0x161616, 0x101010, 0xb01020, 0x5a1a6a, Top::Coat}},
    {"tuvo_castle",
     "tuvo",
     Instrument::Guitar,
     Hair::Long,
     1.0f,
     1.0f,
     true,
     {0xe0ac86, 0x3a2418, 0x2f5a8a, 0x181818, 0xf0f0f0, 0x2a3e66, 0xe8e8e8, 0xb0202a, 0x181818, Top::Jacket}},
    {"pell_castle",
     "pell",
     Instrument::Bass,
     Hair::Beanie,
     1.03f,
     1.12f,
     false,
     {0xc68c62, 0x5a3a22, 0x3a6a3a, 0xa02828, 0x2a2a2a, 0x4a4a48, 0x6a4a2a, 0x2e5a3a, 0x3a3a3a, Top::Flannel}},
    {"brel_castle",
     "brel",
     Instrument::Drums,
     Hair::Mohawk,
     0.96f,
     1.08f,
     false,
     {0xf0c09a, 0x20c040, 0x6a4a2a, 0x161616, 0xe8e8e8, 0x4a5a32, 0x141414, 0xe8c020, 0x161616, Top::Tank}},
};
// Keeps this table the same length as kBand. BuildActor also seeds each body texture with the
// member's index plus one.
static_assert(sizeof kMembers / sizeof kMembers[0] == sizeof kBand / sizeof kBand[0]);

// Linear search by folder. It returns nullptr for an unknown folder, and BuildActor then gives
// back an empty ActorData.
const Member* FindMember(const std::string& folder)
{
    for (const Member& m : kMembers)
        if (folder == m.folder)
            return &m;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Figure mesh

using Ring = MeshBuilder::Ring;

std::vector<Weight> W1(int b) { return {{b, 1.0f}}; }
// The two weights always sum to 1. W2(root, 0.9f, parent) gives root 0.9 and parent 0.1.
std::vector<Weight> W2(int a, float wa, int b) { return {{a, wa}, {b, 1.0f - wa}}; }

// Six rings run along the chain, with V going from 0 at the root to 1 at the end. Influence shifts
// from the parent to the root, then through the middle joint to the end bone.
void Limb(MeshBuilder& mb, const Skeleton& sk, int root, const float radii[6], const Rect& rect, float cap)
{
    // Rings from inside the torso through the joints; influences blend across each joint.
    const int mid = root + 1, end = root + 2;
    const V3 a = sk.bind[root], b = sk.bind[mid], c = sk.bind[end];
    const int parent = kParent[root];
    std::vector<Ring> rings;
    auto add = [&](const V3& p, float r, std::vector<Weight> w, float v) {
        Ring ring;
        ring.centre = p;
        ring.rx = r * sk.width;
        // The comparison is 0 for arms and 1 for legs. Arm rings are therefore 0.95 times the
        // radius deep and leg rings 1.05 times. Width scales only rx.
        ring.rz = r * (0.95f + 0.1f * (root >= bThighL));
        ring.weights = std::move(w);
        ring.v = v;
        rings.push_back(ring);
    };
    // The first ring sits 12% back before the root joint and 2 units towards the midline (-2 on
    // the left's +x side, +2 on the right). This buries the open end inside the torso.
    add(Lerp(a, b, -0.12f) + V3{a.x > 0 ? -2.0f : 2.0f, 0, 0}, radii[0], W2(parent, 0.5f, root), 0.0f);
    add(Lerp(a, b, 0.15f), radii[1], W2(root, 0.9f, parent), 0.1f);
    add(Lerp(a, b, 0.6f), radii[2], W1(root), 0.3f);
    add(b, radii[3], W2(root, 0.5f, mid), 0.5f);
    add(Lerp(b, c, 0.4f), radii[4], W1(mid), 0.72f);
    add(Lerp(b, c, 0.97f), radii[5], W2(mid, 0.75f, end), 1.0f);
    const float r[4] = {rect.u0, rect.v0, rect.u1, rect.v1};
    // A cap is closed only when cap is positive: arms pass 1, legs 0.
    mb.Tube(rings, 10, r, false, cap > 0);
}

// Hair cap over the head: a shell whose lower edge runs from `front` (polar angle at the
// forehead) to `back` (at the nape).
void Cap(MeshBuilder& mb, const V3& c, const V3& radii, float front, float back, const Rect& rect)
{
    // Builds a (rings + 1) x (seg + 1) grid, 7 x 17 = 119 vertices. Column 0 and column seg land
    // on the same angle, so the texture seam gets its own vertices.
    const int seg = 16, rings = 6;
    std::vector<uint32_t> idx;
    for (int i = 0; i <= rings; i++)
        for (int j = 0; j <= seg; j++) {
            const float u = static_cast<float>(j) / seg;
            const float phi = u * 2 * kPi;
            // With phi = pi (u = 0.5), facing = 1 and the lower edge reaches front. With phi = 0
            // it reaches back. Squaring keeps the back depth across most of the sides.
            const float facing = 0.5f - 0.5f * std::cos(phi); // 1 at the front (u = 0.5)
            const float limit = back + (front - back) * facing * facing;
            const float polar = limit * i / rings;
            // Polar 0 is the crown. At phi = pi, z = -sin(polar), so the front of the cap faces
            // -z, where the nose is placed.
            const V3 d{-std::sin(phi) * std::sin(polar), std::cos(polar), std::cos(phi) * std::sin(polar)};
            const V3 p{c.x + d.x * radii.x, c.y + d.y * radii.y, c.z + d.z * radii.z};
            // Dividing by the radii gives the gradient of the ellipsoid surface, the correct
            // normal for a stretched sphere.
            idx.push_back(mb.Vertex(p, Normalize({d.x / radii.x, d.y / radii.y, d.z / radii.z}),
                                    rect.u0 + (rect.u1 - rect.u0) * u,
                                    rect.v0 + (rect.v1 - rect.v0) * static_cast<float>(i) / rings));
        }
    for (int i = 0; i < rings; i++)
        for (int j = 0; j < seg; j++) {
            const int w = seg + 1;
            // The row stride is seg + 1 (17) because of the duplicated seam column.
            mb.Quad(idx[i * w + j], idx[i * w + j + 1], idx[(i + 1) * w + j + 1], idx[(i + 1) * w + j]);
        }
}

void Spike(MeshBuilder& mb, const V3& base, const V3& tip, float radius, const Rect& rect)
{
    // The profile tapers from the full radius at height 0 to a point at height 1, built under the
    // transform from base to tip. The V range is flipped so the texture runs the other way along
    // the spike.
    mb.Push(M4::Segment(base, tip));
    LatheUv uv;
    uv.rect[0] = rect.u0;
    uv.rect[1] = rect.v1;
    uv.rect[2] = rect.u1;
    uv.rect[3] = rect.v0;
    mb.Lathe({{radius, 0}, {radius * 0.75f, 0.45f}, {radius * 0.35f, 0.8f}, {0, 1}}, 6, uv);
    mb.Pop();
}

// Every part goes into one builder. Parts built from rings carry their own weights, while
// SetWeights applies to all later geometry until it is called again. The order of the SetWeights
// calls below therefore decides which bones move each part.
MeshBuilder Figure(const Member& m, const Skeleton& sk, int material)
{
    MeshBuilder mb;
    mb.SetMaterial(material);
    const float h = sk.height, w = sk.width;
    const bool coat = m.palette.style == Top::Coat;

    // Torso from the crotch up to the neck.
    {
        struct T
        {
            float y, rx, rz, z;
            std::vector<Weight> wt;
        };
        // Rows are in unit heights, scaled by h. V runs from 0 at the neck row (149) to 1 at the
        // crotch (86). For example, y = 117 gives (149 - 117) / 63 ≈ 0.51.
        const std::vector<T> rows = {
            {86, 14.5f, 10.0f, 0.5f, W1(bBase)},
            {91, 16.5f, 11.0f, 0.5f, W1(bBase)},
            {99, 15.8f, 10.2f, 0.2f, W2(bBase, 0.75f, bBody)},
            {107, 15.0f, 9.6f, 0.0f, W2(bBase, 0.4f, bBody)},
            {117, 15.8f, 10.0f, -0.4f, W1(bBody)},
            {129, 17.5f, 11.0f, -0.8f, W1(bBody)},
            {139, 18.2f, 10.6f, -0.4f, W1(bBody)},
            {145, 15.5f, 9.0f, 0.0f, W2(bBody, 0.85f, bNeck)},
            {149, 7.0f, 6.0f, 0.3f, W2(bNeck, 0.6f, bBody)},
        };
        std::vector<Ring> rings;
        for (const T& t : rows) {
            Ring r;
            r.centre = {0, t.y * h, t.z};
            r.rx = t.rx * w;
            // Depth follows width only weakly. At width 1.12 the ring is 1.012 times deeper, not
            // 1.12.
            r.rz = t.rz * (0.9f + 0.1f * w);
            r.weights = t.wt;
            r.v = (149 - t.y) / (149 - 86);
            rings.push_back(r);
        }
        const float rect[4] = {kTorso.u0, kTorso.v0, kTorso.u1, kTorso.v1};
        mb.Tube(rings, 16, rect, true, true);
    }
    // Neck.
    {
        std::vector<Ring> rings;
        // The neck spans 143 to 160 scaled heights, overlapping the torso's top row (149) and the
        // head.
        const float ys[3] = {143, 152, 160};
        const std::vector<Weight> ws[3] = {W1(bNeck), W2(bNeck, 0.6f, bHead), W1(bHead)};
        for (int i = 0; i < 3; i++) {
            Ring r;
            r.centre = {0, ys[i] * h, 0.5f};
            r.rx = r.rz = 5.6f * (0.9f + 0.1f * w);
            r.weights = ws[i];
            r.v = 0.2f + 0.3f * i;
            rings.push_back(r);
        }
        const float rect[4] = {kSkin.u0, kSkin.v0, kSkin.u1, kSkin.v1};
        mb.Tube(rings, 10, rect, false, false);
    }
    // Head, nose and ears.
    const V3 hc{0, 166 * h, -0.5f};
    const V3 hr{10.5f, 12.5f, 11.5f};
    // Stays in force for the head, nose, ears and most hair. The long-hair branch changes it and
    // then restores it.
    mb.SetWeights(W1(bHead));
    {
        const float rect[4] = {kHead.u0, kHead.v0, kHead.u1, kHead.v1};
        mb.Ellipsoid(hc, hr, 20, 14, rect);
        const float skin[4] = {kSkin.u0, kSkin.v0, kSkin.u1, kSkin.v1};
        mb.Ellipsoid(hc + V3{0, -2.8f, -11.0f}, {1.7f, 2.6f, 2.0f}, 8, 6, skin);
        mb.Ellipsoid(hc + V3{10.2f, 0, 0.5f}, {1.3f, 3.2f, 2.2f}, 8, 6, skin);
        mb.Ellipsoid(hc + V3{-10.2f, 0, 0.5f}, {1.3f, 3.2f, 2.2f}, 8, 6, skin);
    }
    // Hair.
    {
        const Rect& hair = kHair;
        switch (m.hair) {
        case Hair::Long: {
            // The cap is slightly larger than the head and reaches lower at the back (1.95) than
            // at the forehead (1.05).
            Cap(mb, hc + V3{0, 0.8f, 0.3f}, hr + V3{1.0f, 0.9f, 1.0f}, 1.05f, 1.95f, hair);
            LatheUv uv;
            uv.rect[0] = hair.u0;
            uv.rect[1] = hair.v0;
            uv.rect[2] = hair.u1;
            uv.rect[3] = hair.v1;
            // The long strands bend with the neck as well as the head. Restoring head-only weights
            // afterwards keeps the forehead spikes below rigid on the head.
            mb.SetWeights(W2(bHead, 0.6f, bNeck));
            mb.Push(M4::Translation({0, 0, 1.0f}));
            mb.Lathe({{13.5f, 134 * h}, {12.8f, 150 * h}, {12.2f, 163 * h}}, 10, uv, 1.0f, 0.15f, kPi - 0.3f);
            mb.Pop();
            mb.SetWeights(W1(bHead));
            break;
        }
        case Hair::Beanie: {
            Cap(mb, hc + V3{0, 1.2f, 0.2f}, hr + V3{1.4f, 1.6f, 1.4f}, 1.15f, 1.6f, kHat);
            std::vector<std::pair<float, float>> brim;
            // Nine points (i = 0 to 8) trace a circle of radius 1.6 in the lathe's radius-height
            // plane. The last point repeats the first, closing the brim's round cross-section.
            for (int i = 0; i <= 8; i++) {
                const float a = 2 * kPi * i / 8;
                brim.push_back({12.2f + 1.6f * std::cos(a), 171.5f * h + 1.6f * std::sin(a)});
            }
            LatheUv uv;
            uv.rect[0] = kHat.u0;
            uv.rect[1] = kHat.v0 + (kHat.v1 - kHat.v0) * 0.8f;
            uv.rect[2] = kHat.u1;
            uv.rect[3] = kHat.v1;
            // Stretches the brim 8% in z so it follows the head's longer front-to-back radius.
            mb.Push(M4::Scale({1.0f, 1.0f, 1.08f}) * M4::Translation({0, 0, -0.3f}));
            mb.Lathe(brim, 20, uv, 2.0f);
            mb.Pop();
            // Beard.
            const float beard[4] = {hair.u0, hair.v0, hair.u1, hair.v1};
            mb.Ellipsoid(hc + V3{0, -8.5f, -6.5f}, {8.0f, 5.0f, 5.5f}, 12, 8, beard);
            break;
        }
        case Hair::Mohawk: {
            Cap(mb, hc + V3{0, 0.3f, 0.2f}, hr + V3{0.35f, 0.35f, 0.35f}, 1.0f, 1.75f, kStubble);
            for (int i = 0; i < 7; i++) {
                // Seven spikes sweep from -0.85 to 1.05 rad over the crown. Lengths follow 7.5 +
                // 2.5 sin(pi i / 6): 7.5 at both ends and 10 at the middle spike (i = 3).
                const float a = -0.85f + 1.9f * i / 6; // polar angle along the midline
                const V3 base = hc + V3{0, std::cos(a) * hr.y, -std::sin(a) * hr.z};
                const V3 dir = Normalize(V3{0, std::cos(a), -std::sin(a)} + V3{0, 0.2f, 0.25f});
                // Each spike starts 2 units below the surface along its own direction, so its base
                // is buried in the cap.
                Spike(mb, base - dir * 2, base + dir * (7.5f + 2.5f * std::sin(kPi * i / 6)), 2.6f, hair);
            }
            break;
        }
        case Hair::Slick: {
            Cap(mb, hc + V3{0, 0.9f, 0.5f}, hr + V3{0.9f, 1.0f, 0.9f}, 1.0f, 1.75f, hair);
            const float quiff[4] = {hair.u0, hair.v0, hair.u1, hair.v1};
            mb.Ellipsoid(hc + V3{0, 10.5f, -6.5f}, {8.5f, 3.8f, 6.0f}, 12, 8, quiff);
            break;
        }
        }
        // Two points at the top of the forehead: tufts, hat points or horns, by costume.
        for (float sx : {-1.0f, 1.0f}) {
            const V3 base = hc + V3{4.4f * sx, 9.6f, -6.5f};
            Spike(mb, base, base + V3{2.2f * sx, 5.6f, -1.8f}, 1.8f, kHorn);
        }
    }
    // Arms and hands.
    for (int side = 0; side < 2; side++) {
        const int root = side == 0 ? bArmL : bArmR;
        const float sx = side == 0 ? 1.0f : -1.0f;
        const float arm[6] = {6.2f, 5.8f, 5.0f, 4.3f, 4.1f, 3.3f};
        Limb(mb, sk, root, arm, kArm, 1);
        // Shoulder ball.
        mb.SetWeights(W2(root, 0.55f, bBody));
        // A strip only 0.01 high at the top of the arm rectangle, so the shoulder ball takes
        // nearly one colour from it.
        const float top[4] = {kArm.u0, kArm.v0, kArm.u1, kArm.v0 + 0.01f};
        mb.Ellipsoid(sk.bind[root] + V3{-1.0f * sx, -1.0f, 0}, {6.8f * w, 6.5f, 6.5f}, 10, 6, top);
        // Hand with thumb.
        mb.SetWeights(W1(root + 2));
        const float skin[4] = {kSkin.u0, kSkin.v0, kSkin.u1, kSkin.v1};
        const V3 wr = sk.bind[root + 2];
        mb.Ellipsoid(wr + V3{0.6f * sx, -7.0f, -0.3f}, {2.4f, 7.2f, 4.3f}, 10, 6, skin);
        mb.Ellipsoid(wr + V3{-0.6f * sx, -4.5f, -4.2f}, {1.5f, 3.6f, 1.5f}, 6, 4, skin);
    }
    // Legs and shoes.
    for (int side = 0; side < 2; side++) {
        const int root = side == 0 ? bThighL : bThighR;
        const float leg[6] = {8.8f, 8.4f, 7.2f, 5.7f, 5.3f, 4.3f};
        // Legs pass cap 0, leaving the tube ends open. The shoe box and toe ellipsoid cover the
        // bottom.
        Limb(mb, sk, root, leg, kLeg, 0);
        mb.SetWeights(W1(root + 2));
        const V3 a = sk.bind[root + 2];
        BoxUv uv;
        uv.texel = 0;
        uv.rect[0] = kShoe.u0;
        uv.rect[1] = kShoe.v0;
        uv.rect[2] = kShoe.u1;
        uv.rect[3] = kShoe.v1;
        // The box reaches further towards -z (-11) than +z (6), and the toe ellipsoid sits at -13.
        // The feet point forward, towards -z.
        mb.Box(a + V3{-4.3f, -9.0f, -11.0f}, a + V3{4.3f, 1.5f, 6.0f}, uv);
        const float shoe[4] = {kShoe.u0, kShoe.v0, kShoe.u1, kShoe.v1};
        mb.Ellipsoid(a + V3{0, -5.0f, -13.0f}, {4.3f, 4.0f, 5.5f}, 10, 6, shoe);
    }
    // Coat tails.
    if (coat) {
        std::vector<Ring> rings;
        const float ys[4] = {104, 88, 72, 56};
        const float rx[4] = {16.5f, 18.0f, 19.5f, 21.0f}, rz[4] = {10.8f, 12.5f, 13.8f, 15.0f};
        // Weight spreads from the base onto both thighs down the tails. Each set sums to 1, for
        // example 0.4 + 0.3 + 0.3, so the hem follows the legs more than the waist does.
        const std::vector<Weight> ws[4] = {W1(bBase),
                                           {{bBase, 0.7f}, {bThighL, 0.15f}, {bThighR, 0.15f}},
                                           {{bBase, 0.5f}, {bThighL, 0.25f}, {bThighR, 0.25f}},
                                           {{bBase, 0.4f}, {bThighL, 0.3f}, {bThighR, 0.3f}}};
        for (int i = 0; i < 4; i++) {
            Ring r;
            r.centre = {0, ys[i] * h, 0.8f};
            r.rx = rx[i] * w;
            r.rz = rz[i];
            r.weights = ws[i];
            r.v = i / 3.0f;
            rings.push_back(r);
        }
        const float rect[4] = {kCoat.u0, kCoat.v0, kCoat.u1, kCoat.v1};
        mb.Tube(rings, 16, rect, false, false);
    }
    // Clears the current weights so nothing further added to the returned builder picks up the
    // shoe weights.
    mb.SetWeights({});
    return mb;
}

// ---------------------------------------------------------------------------
// Instruments

// Outline of a double-cutaway body, x along the neck, in centimetres: a closed Catmull-Rom
// curve through hand-placed points.
std::vector<std::pair<float, float>> GuitarOutline(float scale)
{
    static const float kPoints[][2] = {
        {-20, 0},    {-18.5f, 8.5f}, {-12, 13.5f}, {-4, 12.5f}, {2.5f, 9.5f}, {9, 11.5f},
        {16, 14.5f}, {14.5f, 8},     {11, 4.5f},   {11, -4.5f}, {15, -9},     {16.5f, -14},
        {9.5f, -13}, {2.5f, -10.5f}, {-4, -14},    {-13, -15},  {-18.5f, -9},
    };
    // 17 control points, each span sampled at t = 0, 1/3 and 2/3, giving 51 outline points. The
    // indices wrap modulo n, which closes the curve. Since q = p1 at t = 0, the curve passes
    // through every control point.
    const int n = sizeof kPoints / sizeof kPoints[0];
    std::vector<std::pair<float, float>> pts;
    for (int i = 0; i < n; i++) {
        const float* p0 = kPoints[(i + n - 1) % n];
        const float* p1 = kPoints[i];
        const float* p2 = kPoints[(i + 1) % n];
        const float* p3 = kPoints[(i + 2) % n];
        for (int k = 0; k < 3; k++) {
            const float t = k / 3.0f, t2 = t * t, t3 = t2 * t;
            float q[2];
            for (int c = 0; c < 2; c++)
                q[c] = 0.5f * (2 * p1[c] + (-p0[c] + p2[c]) * t + (2 * p0[c] - 5 * p1[c] + 4 * p2[c] - p3[c]) * t2 +
                               (-p0[c] + 3 * p1[c] - 3 * p2[c] + p3[c]) * t3);
            pts.push_back({q[0] * scale, q[1] * scale});
        }
    }
    return pts;
}

struct GuitarSpec
{
    // neckLength is added directly along x. scale multiplies the body outline and the neck's
    // start.
    float neckLength;
    int strings;
    float scale;
};

// Body centred at the origin, strings facing -z, the neck along +x.
MeshBuilder GuitarMesh(const GuitarSpec& g, int material)
{
    MeshBuilder mb;
    mb.SetMaterial(material);
    // Body: sides from the rim strip, faces from the finish picture.
    {
        auto outline = GuitarOutline(g.scale);
        const float side[4] = {kBodyBack.u0, kBodyBack.v0, kBodyBack.u1, kBodyBack.v1};
        // The body is 5 thick, from z -2.5 to 2.5. The front panel at -2.5 faces -z (the string
        // side), the back panel at 2.5 faces +z.
        mb.Extrude(outline, -2.5f, 2.5f, 60, 0.6f, false, side);
        const float front[4] = {kBodyFront.u0, kBodyFront.v0, kBodyFront.u1, kBodyFront.v1};
        mb.Panel(outline, -2.5f, -1, front);
        const float back[4] = {kBodyBack.u0, kBodyBack.v0, kBodyBack.u1, kBodyBack.v1};
        mb.Panel(outline, 2.5f, 1, back);
    }
    // The neck box starts 6 before neck0 so it overlaps the body. neck0 is 14 for the guitar and
    // 15.68 for the bass (scale 1.12).
    const float neck0 = 14 * g.scale, neck1 = neck0 + g.neckLength;
    BoxUv uv;
    uv.texel = 0;
    // Sets the shared uv's rectangle and returns a copy of it. Each Box call gets the rectangle
    // chosen in that call.
    auto rect = [&](const Rect& r) {
        uv.rect[0] = r.u0;
        uv.rect[1] = r.v0;
        uv.rect[2] = r.u1;
        uv.rect[3] = r.v1;
        return uv;
    };
    mb.Box({neck0 - 6, -2.6f, -3.6f}, {neck1, 2.6f, 0.5f}, rect(kNeck));
    // Headstock tilted back.
    mb.Push(M4::RotY(-0.2f) * M4::Translation({neck1, 0, -2.0f}));
    mb.Box({0, -4.0f, -1.0f}, {17, 4.0f, 1.0f}, rect(kHeadstock));
    // One peg pair per two strings: 3 pairs for six strings, 2 for four.
    for (int i = 0; i < g.strings / 2; i++)
        for (float sy : {-1.0f, 1.0f}) {
            mb.Push(M4::Translation({4.0f + i * 4.2f, sy * 5.2f, 0}) * M4::RotX(kPi / 2));
            mb.Cylinder(0.7f, 0.7f, -1.5f, 1.5f, 6, true, LatheUv{1, 0, {kMetal.u0, kMetal.v0, kMetal.u1, kMetal.v1}});
            mb.Pop();
        }
    mb.Pop();
    // Pickups, bridge and knobs.
    mb.Box({-3, -4.5f, -3.3f}, {0, 4.5f, -2.4f}, rect(kPickup));
    mb.Box({5, -4.5f, -3.3f}, {8, 4.5f, -2.4f}, rect(kPickup));
    mb.Box({-11, -4.2f, -3.1f}, {-8.5f, 4.2f, -2.4f}, rect(kMetal));
    for (int i = 0; i < 3; i++) {
        mb.Push(M4::Translation({-13.0f + i * 3.5f, -9.0f - i * 1.2f, -2.5f}) * M4::RotX(kPi / 2));
        mb.Cylinder(1.2f, 1.0f, 0, 1.4f, 8, true, LatheUv{1, 0, {kMetal.u0, kMetal.v0, kMetal.u1, kMetal.v1}});
        mb.Pop();
    }
    // Strings from the bridge to the nut.
    for (int i = 0; i < g.strings; i++) {
        // Strings are spaced evenly from y -3 to 3, which needs at least two strings. Six strings
        // are 1.2 apart. Each runs from x -10, just past the bridge at -11 to -8.5, to the neck's
        // end.
        const float y = -3.0f + 6.0f * i / (g.strings - 1);
        mb.Box({-10, y - 0.12f, -3.9f}, {neck1, y + 0.12f, -3.65f}, rect(kMetal));
    }
    return mb;
}

struct KitLayout
{
    V3 kick, snare, hihat, tom1, tom2, floorTom, crash, ride;
};

// Drum positions in the kit frame, with -z in front of the seated drummer (base at (0, 58, 12)).
// PerformancePose aims sticks at these same points.
const KitLayout kKit = {
    {0, 30, -78},   {15, 60, -38},  {40, 88, -34},   {11, 80, -66},
    {-13, 80, -66}, {-40, 52, -30}, {-26, 124, -76}, {-52, 104, -50},
};

// Where a drumstick's tip lies in its hand's space.
const V3 kStickGrip{0, -7.0f, -0.5f};
// Roughly unit length (0.8667^2 + 0.4988^2 ≈ 1.000). The stick mesh in BuildActor and the aim in
// AimStick both use it, so the modelled stick is the one that gets pointed.
const V3 kStickDir{0, -0.8667f, 0.4988f};
// How far the stick extends past the grip. It also extends 10 behind the grip.
constexpr float kStickReach = 32.0f;

// Drum with its axis along y (skins up and down) at the origin.
void Drum(MeshBuilder& mb, float r, float depth)
{
    // The shell runs from -depth/2 to depth/2 along y. Each end gets a 16-point head panel,
    // rotated into the xz plane and facing outward (normal -s), plus a hoop 2 high and 0.6 wider
    // than the shell.
    LatheUv shell{1, 0, {kShell.u0, kShell.v0, kShell.u1, kShell.v1}};
    mb.Cylinder(r, r, -depth / 2, depth / 2, 16, false, shell);
    const float skin[4] = {kDrumHead.u0, kDrumHead.v0, kDrumHead.u1, kDrumHead.v1};
    for (float s : {-1.0f, 1.0f}) {
        std::vector<std::pair<float, float>> circle;
        for (int i = 0; i < 16; i++)
            circle.push_back({r * std::cos(2 * kPi * i / 16), r * std::sin(2 * kPi * i / 16)});
        mb.Push(M4::RotX(-kPi / 2) * M4::Translation({0, s * depth / 2, 0}));
        mb.Panel(circle, 0, -s, skin);
        mb.Pop();
        LatheUv hoop{1, 0, {kMetal.u0, kMetal.v0, kMetal.u1, kMetal.v1}};
        mb.Push(M4::Translation({0, s * depth / 2, 0}));
        mb.Cylinder(r + 0.6f, r + 0.6f, -1.0f, 1.0f, 16, false, hoop);
        mb.Pop();
    }
}

void Stand(MeshBuilder& mb, const V3& top, float legSpread)
{
    // The pole rises from 18 above the floor point under the top. Three legs run from 20 above it
    // to the floor, 120 degrees apart (offset 0.5 rad), each reaching legSpread out.
    const V3 foot{top.x, 0, top.z};
    LatheUv metal{1, 0, {kMetal.u0, kMetal.v0, kMetal.u1, kMetal.v1}};
    mb.Push(M4::Segment(foot + V3{0, 18, 0}, top));
    mb.Cylinder(0.9f, 0.9f, 0, 1, 6, false, metal);
    mb.Pop();
    for (int i = 0; i < 3; i++) {
        const float a = 2 * kPi * i / 3 + 0.5f;
        mb.Push(M4::Segment(foot + V3{0, 20, 0}, foot + V3{std::cos(a) * legSpread, 0, std::sin(a) * legSpread}));
        mb.Cylinder(0.7f, 0.7f, 0, 1, 5, false, metal);
        mb.Pop();
    }
}

MeshBuilder Cymbal(float r, int material)
{
    MeshBuilder mb;
    mb.SetMaterial(material);
    LatheUv uv{1, 0, {kCymbal.u0, kCymbal.v0, kCymbal.u1, kCymbal.v1}};
    // The bell rises to 1.6 at the centre and the edge droops to -1.2. The second lathe lists the
    // underside from edge to centre, the reverse order, so its faces point the other way.
    mb.Lathe({{0, 1.6f}, {2.5f, 1.4f}, {3.0f, 0.6f}, {r, -1.2f}}, 20, uv, 0.4f);
    mb.Lathe({{r, -1.4f}, {3.0f, 0.4f}, {2.5f, 1.2f}, {0, 1.4f}}, 20, uv, 0.4f);
    return mb;
}

// ---------------------------------------------------------------------------
// Performance

float Pulse(float beat)
{ // 1 on the beat, 0 half a beat later
    // cos^2(pi f) gives 1 on the beat, 0.5 a quarter beat later and 0 at the half beat.
    const float f = beat - std::floor(beat);
    const float c = std::cos(kPi * f);
    return c * c;
}

// Puts the wrist behind and above a drum or cymbal and turns the hand so that the stick points
// at it: striking when down, raised when up.
void AimStick(const Skeleton& sk, Pose& p, int root, const V3& hit, bool up, const V3& pole)
{
    // Aims the wrist using the horizontal direction from the hit point back to the shoulder. The
    // wrist goes 21 back and 19 (down) or 30 (up) above the hit.
    const World w0 = Solve(sk, p);
    V3 back = w0.pos[root] - hit;
    back.y = 0;
    back = Normalize(back);
    ReachIk(sk, p, root, hit + back * 21 + V3{0, up ? 30.0f : 19.0f, 0}, pole, {0, 0, 1});
    // The hand's own rotation is reset first. The grip point and the stick's current direction
    // then come only from the forearm's pose.
    p.rot[root + 2] = M4{};
    const World w = Solve(sk, p);
    const M4 fore = w.rot[root + 1];
    const V3 grip = w.Matrix(root + 2).Point(kStickGrip);
    const V3 current = fore.Direction(kStickDir);
    // The tip aims 2 below the hit point on a strike and 24 above it when raised.
    const V3 wanted = Normalize(hit + V3{0, up ? 24.0f : -2.0f, 0} - grip);
    V3 axis = Cross(current, wanted);
    // If the stick already points along the target the cross product vanishes. An axis
    // perpendicular to x is used instead.
    if (Length(axis) < 1e-4f)
        axis = Cross(current, {1, 0, 0});
    // Align with the same helper axis gives a turn about that axis taking current onto wanted in
    // world space. Wrapping it in fore and its inverse expresses that turn in the forearm's frame,
    // which is the hand's local rotation.
    p.rot[root + 2] = fore * Align(current, axis, wanted, axis) * Transpose3(fore);
}

void PlantFeet(const Skeleton& sk, Pose& p, const V3& left, const V3& right, const V3& kneeDir)
{
    // The knees take kneeDir as their pole, and -z is the bind pose's bend direction.
    ReachIk(sk, p, bThighL, left, kneeDir, {0, 0, -1});
    ReachIk(sk, p, bThighR, right, kneeDir, {0, 0, -1});
}

// The whole pose at a beat of the loop. guitarLocal places a guitar or bass on the body bone;
// the cymbal sways come back through the two pointers.
Pose PerformancePose(const Member& m, const Skeleton& sk, const M4& guitarLocal, float beat, M4* cymbalCrash = nullptr,
                     M4* cymbalRide = nullptr)
{
    Pose p;
    p.base = sk.bind[bBase];
    // A 16-beat loop has four bars, 0 to 3. For example, beat 14.5 is in bar 3.
    const float bar = std::floor(beat / 4);
    const float pulse = Pulse(beat);
    // The left foot steps 4 outward. The right foot steps 4 outward and 3 forward (-z).
    const V3 footL = sk.bind[bFootL] + V3{4, 0, 0}, footR = sk.bind[bFootR] + V3{-4, 0, -3};

    switch (m.instrument) {
    case Instrument::Guitar:
    case Instrument::Bass: {
        const bool bass = m.instrument == Instrument::Bass;
        // The bass player bounces every two beats, the guitarist on every beat.
        const float bounce = bass ? Pulse(beat / 2) : pulse;
        p.base = p.base + V3{bass ? 2.5f * std::sin(2 * kPi * beat / 8) : 0.0f, -3.0f * bounce, 0};
        // Guitar only, for the last two beats of the loop (14 to 16).
        const bool solo = !bass && bar == 3 && beat >= 14;
        p.rot[bBase] = Euler(0, 0.12f * std::sin(2 * kPi * beat / 8), 0);
        p.rot[bBody] = Euler(solo ? 0.16f : 0.03f, 0.05f * std::sin(2 * kPi * beat / 4), 0);
        const float nod = (bar == 3 && !bass ? 0.35f : 0.16f) * bounce;
        p.rot[bNeck] = Euler(-nod * 0.5f, 0.1f * std::sin(2 * kPi * beat / 8), 0);
        p.rot[bHead] = Euler(-nod * 0.6f + (solo ? 0.2f : 0.0f), 0, 0);
        PlantFeet(sk, p, footL, footR, {0.1f, 0.2f, -1});
        // Hands on the instrument, in its frame.
        const World w = Solve(sk, p);
        // Instrument frame in model space. It uses the same guitarLocal that BuildActor gives the
        // instrument's mesh frame, so the hands land on the modelled neck.
        const M4 inst = guitarLocal * w.Matrix(bBody);
        const float chords[4] = {0.25f, 0.55f, 0.4f, 0.7f};
        const float step = bass ? std::floor(beat / 2) : std::floor(beat);
        // The chord changes every beat for guitar and every two beats for bass, cycling four
        // positions. Guitar at beat 1: pos 0.55, fret x = 14 + 6 + 44 * 0.7 * 0.55 ≈ 36.9.
        const float pos = chords[static_cast<int>(step) % 4] * (bass ? 0.9f : 1.0f);
        const float neck0 = bass ? 16.0f : 14.0f, neckLen = bass ? 58.0f : 44.0f;
        const V3 fret = inst.Point({neck0 + 6 + neckLen * 0.7f * pos, -8.0f, -1.5f});
        // The guitar strums +5.5 for the first half of each beat and -5.5 for the second. The bass
        // hand moves in a sine twice per beat.
        const float strum = bass ? 2.0f * std::sin(2 * kPi * beat * 2) : (std::fmod(beat * 2, 2.0f) < 1 ? 5.5f : -5.5f);
        const V3 pick = inst.Point({bass ? 2.0f : -3.0f, 9.0f + strum, -10.0f});
        ReachIk(sk, p, bArmL, fret, inst.Direction({-0.2f, -1, 0.6f}), {0, 0, 1});
        ReachIk(sk, p, bArmR, pick, {-0.7f, -0.5f, 0.6f}, {0, 0, 1});
        p.rot[bHandL] = Euler(0.3f, 0, 0.5f);
        p.rot[bHandR] = Euler(-0.3f, 0, -0.2f);
        break;
    }
    case Instrument::Drums: {
        // Seated on the stool.
        p.base = {0, 58, 12};
        p.rot[bBody] = Euler(-0.14f, 0.06f * std::sin(2 * kPi * beat / 4), 0);
        p.rot[bNeck] = Euler(-0.1f * pulse, 0, 0);
        p.rot[bHead] = Euler(-0.14f * pulse, 0, 0);
        // Kicks fall within 0.3 beat after each even beat and after beat 3.5 of every four. For
        // example, beat 7.6: fmod(8.1, 4) = 0.1, so it kicks.
        const float kick = (std::fmod(beat, 2.0f) < 0.3f || std::fmod(beat + 0.5f, 4.0f) < 0.3f) ? 1.0f : 0.0f;
        // Left foot on the hi-hat pedal, right foot (-x) on the kick.
        PlantFeet(sk, p, V3{22, 10, -40}, V3{-13, 10 - 3 * kick, -44 - 2 * kick}, {0, 0.35f, -1});
        // Right hand on the ride with crashes on the one of bars 1 and 3 and a tom fill at the
        // end; left hand on the hi-hat with the snare on the backbeat.
        const int q = static_cast<int>(std::lround(beat * 4)) % 4;
        const bool up = q % 2 == 1;
        V3 right, left;
        if (beat >= 14) {
            const V3 toms[4] = {kKit.tom1, kKit.tom2, kKit.floorTom, kKit.floorTom};
            // From beat 14 the target changes every half beat: tom1, tom2, then the floor tom
            // twice. For example, beat 15.25 gives index 2, the floor tom.
            right = toms[static_cast<int>((beat - 14) * 2) % 4] + V3{0, 8, 0};
        } else {
            const bool crash = beat < 0.5f || (beat >= 8 && beat < 8.5f);
            right = crash ? kKit.crash + V3{8, 0, 10} : kKit.ride + V3{12, 2, 12};
        }
        const float inBar = std::fmod(beat, 2.0f);
        // The first half of every second beat (1, 3, 5, ...) is the backbeat.
        const bool snare = inBar >= 1.0f && inBar < 1.5f;
        left = snare ? kKit.snare + V3{-2, 8, 4} : kKit.hihat + V3{-8, 2, 6};
        AimStick(sk, p, bArmR, right, up, {-0.7f, -0.6f, 0.4f});
        AimStick(sk, p, bArmL, left, up, {0.7f, -0.6f, 0.4f});
        if (cymbalCrash) {
            // The sway restarts with the crashes at beats 0 and 8 and dies away as a damped
            // wobble. The x tilt starts at 0 and the z tilt at 0.05.
            const float since = std::fmod(beat, 8.0f);
            *cymbalCrash = Euler(0.12f * std::exp(-since * 0.8f) * std::sin(since * 5), 0,
                                 0.05f * std::exp(-since) * std::cos(since * 5));
        }
        if (cymbalRide)
            *cymbalRide = Euler(0.03f * pulse, 0, 0);
        break;
    }
    case Instrument::Microphone: {
        p.base = p.base + V3{3.0f * std::sin(2 * kPi * beat / 4), -2.5f * pulse, 0};
        p.rot[bBase] = Euler(0, 0.08f * std::sin(2 * kPi * beat / 8), 0.03f * std::sin(2 * kPi * beat / 4));
        // Bars 1 and 3 (the second and fourth) change the stance. Bar 1 raises the fist and bar 3
        // points.
        const bool belt = bar == 1 || bar == 3;
        p.rot[bBody] = Euler(belt ? 0.06f : -0.1f, 0, -0.04f * std::sin(2 * kPi * beat / 4));
        p.rot[bNeck] = Euler(-0.08f * pulse, 0, 0);
        p.rot[bHead] = Euler(belt ? 0.12f : -0.1f * pulse, 0, 0.06f * std::sin(2 * kPi * beat / 2));
        PlantFeet(sk, p, footL + V3{2, 0, 0}, footR + V3{-2, 0, 4}, {0.1f, 0.2f, -1});
        // The right hand goes to the microphone, near the boom end (0, 152h, -27) that BuildActor
        // builds.
        ReachIk(sk, p, bArmR, {-2.5f, 146 * sk.height, -26}, {-0.8f, -0.6f, 0.2f}, {0, 0, 1});
        V3 left;
        if (bar == 1)
            left = {30, (188 + 8 * pulse) * sk.height, -18}; // fist up
        else if (bar == 3)
            left = {34, 150 * sk.height, -52}; // pointing at the crowd
        else
            left = {9, 140 * sk.height, -22 - 3 * pulse}; // hand by the mic
        ReachIk(sk, p, bArmL, left, {0.7f, -0.7f, 0.3f}, {0, 0, 1});
        p.rot[bHandL] = bar == 1 ? Euler(-0.2f, 0, 0) : Euler(0.2f, 0, 0.3f);
        p.rot[bHandR] = Euler(0.6f, 0, -0.6f);
        break;
    }
    }
    return p;
}

// ---------------------------------------------------------------------------

} // namespace

ActorData BuildActor(const std::string& folder)
{
    ActorData out;
    const Member* mp = FindMember(folder);
    // An unknown folder gives a default ActorData with an empty folder name.
    if (!mp)
        return out;
    const Member& m = *mp;
    out.folder = m.folder;
    out.ascii = m.ascii;
    const Skeleton sk = MakeSkeleton(m.height, m.width);
    const std::string prefix = m.prefix;

    SceneDoc s;
    s.AddFrame(m.folder, -1);
    int frames[bBoneCount];
    // Bone_base hangs under the root frame (index 0). Each other bone hangs under its parent's
    // frame, which exists already because parents come first. Every bone frame is translated by
    // its bind offset.
    for (int b = 0; b < bBoneCount; b++)
        frames[b] = s.AddFrame(kBoneNames[b], kParent[b] < 0 ? 0 : frames[kParent[b]], M4::Translation(sk.Offset(b)));
    // Clip 0 is the rest pose at the start of the timeline; clip 1 covers the performance range
    // keyed below.
    s.AddClip(0, 30, 2);
    s.AddClip(kPerformanceStart, kPerformanceEnd, 2);

    const std::string bodyTex = prefix + "_body.bmp", gearTex = prefix + "_gear.tga";
    const int mBody = s.Material(prefix + "_skin", bodyTex, {1, 1, 1}, 0.85f);
    MaterialSpec gs;
    gs.name = prefix + "_gear";
    gs.texture = gearTex;
    gs.ambient = 0.8f;
    gs.specular = 0.6f;
    gs.power = 24;
    const int mGear = s.AddMaterial(gs);

    // Maps bone index to frame index, so the Bone values in the mesh weights resolve to the frames
    // just created.
    std::vector<int> bones(frames, frames + bBoneCount);
    MeshBuilder figure = Figure(m, sk, mBody);
    const int figureFrame = s.AddFrame(prefix + "_figure", 0);
    s.SetMesh(figureFrame, figure, &bones);

    // Instrument.
    M4 guitarLocal;
    // Stay -1 unless drums are built. The key loop uses this to decide whether to key the cymbals.
    int crash = -1, ride = -1;
    switch (m.instrument) {
    case Instrument::Guitar:
    case Instrument::Bass: {
        const bool bass = m.instrument == Instrument::Bass;
        GuitarSpec g{bass ? 58.0f : 44.0f, bass ? 4 : 6, bass ? 1.12f : 1.0f};
        // Places the instrument 16.5 in front of the chest, slanted about z: 0.42 rad for guitar,
        // 0.5 for bass.
        guitarLocal = M4::RotZ(bass ? 0.5f : 0.42f) * M4::Translation({-3, -9, -16.5f});
        s.AddMeshFrame(bass ? "bass" : "guitar", frames[bBody], GuitarMesh(g, mGear), guitarLocal);
        break;
    }
    case Instrument::Drums: {
        MeshBuilder kit;
        kit.SetMaterial(mGear);
        // The kick drum is turned so its axis lies horizontal, facing the drummer. The other drums
        // stay upright with a small tilt each.
        kit.Push(M4::RotX(kPi / 2) * M4::Translation(kKit.kick));
        Drum(kit, 27, 36);
        kit.Pop();
        for (const auto& [pos, r, depth, tilt] :
             {std::tuple{kKit.snare, 17.0f, 14.0f, 0.12f}, std::tuple{kKit.tom1, 11.0f, 16.0f, 0.35f},
              std::tuple{kKit.tom2, 12.0f, 17.0f, 0.35f}, std::tuple{kKit.floorTom, 19.0f, 36.0f, 0.05f}}) {
            kit.Push(M4::RotX(tilt) * M4::Translation(pos));
            Drum(kit, r, depth);
            kit.Pop();
        }
        // Stand tops sit below the drum centres. The snare is lowered 8, just past half its 14
        // depth, and the floor tom 18, half its 36 depth, so each pole ends at the shell.
        Stand(kit, kKit.snare - V3{0, 8, 0}, 18);
        Stand(kit, kKit.floorTom - V3{0, 18, 0}, 14);
        Stand(kit, kKit.hihat, 20);
        Stand(kit, kKit.crash - V3{0, 2, 0}, 24);
        Stand(kit, kKit.ride - V3{0, 2, 0}, 24);
        // Stool.
        LatheUv seat{1, 0, {kSeat.u0, kSeat.v0, kSeat.u1, kSeat.v1}};
        kit.Push(M4::Translation({0, 0, 14}));
        kit.Lathe({{0, 44}, {17, 44}, {18, 47}, {17, 52}, {0, 53}}, 16, seat);
        kit.Pop();
        Stand(kit, {0, 44, 14}, 22);
        // Fixed parts of the kit share one mesh on the root frame. Only the hi-hat, crash and ride
        // get their own frames.
        const int kitFrame = s.AddMeshFrame("drumkit", 0, kit);
        // Cymbals on their own frames so that they can sway.
        s.AddMeshFrame("hihat", kitFrame, Cymbal(17, mGear), M4::Translation(kKit.hihat));
        // The crash and ride frame indices are kept for their sway keys. The hi-hat gets none and
        // stays still.
        crash = s.AddMeshFrame("crash", kitFrame, Cymbal(22, mGear), M4::RotX(0.25f) * M4::Translation(kKit.crash));
        ride = s.AddMeshFrame("ride", kitFrame, Cymbal(25, mGear), M4::RotX(0.2f) * M4::Translation(kKit.ride));
        // Sticks in the hands.
        for (int b : {bHandL, bHandR}) {
            MeshBuilder stick;
            stick.SetMaterial(mGear);
            // Built in the hand bone's frame, from 10 behind the grip to 32 past it along
            // kStickDir.
            stick.Push(M4::Segment(kStickGrip - kStickDir * 10, kStickGrip + kStickDir * kStickReach));
            stick.Cylinder(0.75f, 0.5f, 0, 1, 6, true, LatheUv{1, 0, {kStick.u0, kStick.v0, kStick.u1, kStick.v1}});
            stick.Pop();
            s.AddMeshFrame(b == bHandL ? "stick_L" : "stick_R", frames[b], stick);
        }
        break;
    }
    case Instrument::Microphone: {
        MeshBuilder mic;
        mic.SetMaterial(mGear);
        LatheUv metal{1, 0, {kMetal.u0, kMetal.v0, kMetal.u1, kMetal.v1}};
        mic.Push(M4::Translation({0, 0, -40}));
        mic.Lathe({{0, 0}, {16, 0}, {16, 2.5f}, {3, 4}, {0, 4.5f}}, 18, metal);
        mic.Pop();
        // Pole height follows the singer's height. The boom then runs from the pole top towards
        // the face.
        const float top = 138 * m.height;
        mic.Push(M4::Segment({0, 3, -40}, {0, top, -40}));
        mic.Cylinder(1.3f, 1.1f, 0, 1, 8, false, metal);
        mic.Pop();
        // Boom towards the singer with the microphone on its end.
        const V3 boomEnd{0, 152 * m.height, -27};
        mic.Push(M4::Segment({0, top, -40}, boomEnd));
        mic.Cylinder(0.9f, 0.9f, 0, 1, 8, true, metal);
        mic.Pop();
        mic.Push(M4::Segment(boomEnd + V3{0, -3, -4}, boomEnd + V3{0, 4, 10}));
        mic.Lathe({{0.8f, 0}, {1.5f, 0.2f}, {1.8f, 0.62f}}, 10,
                  LatheUv{1, 0, {kMicBody.u0, kMicBody.v0, kMicBody.u1, kMicBody.v1}});
        mic.Pop();
        const float grille[4] = {kGrille.u0, kGrille.v0, kGrille.u1, kGrille.v1};
        mic.Ellipsoid(boomEnd + V3{0, 4, 11}, {2.6f, 2.6f, 2.6f}, 12, 8, grille);
        s.AddMeshFrame("micstand", 0, mic);
        break;
    }
    }

    // Performance keys on track 1, every quarter beat; track 0 keeps the rest pose.
    const float framesPerBeat = 60.0f / kBandBeatsPerMinute * kClipRate;
    // k runs one past the last quarter beat. The modulo wraps the last key's beat back to 0, so
    // the final key repeats the first pose and the loop closes. Sixteen beats give 65 keys.
    for (int k = 0; k <= kPerformanceBeats * 4; k++) {
        const float beat = (k % (kPerformanceBeats * 4)) / 4.0f;
        const float time = kPerformanceStart + k * framesPerBeat / 4;
        M4 crashRot, rideRot;
        const Pose p = PerformancePose(m, sk, guitarLocal, beat, &crashRot, &rideRot);
        for (int b = 0; b < bBoneCount; b++) {
            // Every bone gets rotation keys on track 1. Only Bone_base gets position keys, since
            // the other joints keep fixed bind offsets.
            vekdoc::Track& t = s.Track(frames[b], 1);
            vekdoc::QuatKey q;
            q.time = time;
            q.value = ToQuat(p.rot[b]);
            t.rotation.push_back(q);
            if (b == bBase) {
                vekdoc::VecKey v;
                v.time = time;
                v.value = ToVec(p.base);
                t.position.push_back(v);
            }
        }
        if (crash >= 0) {
            vekdoc::QuatKey q;
            q.time = time;
            // The key replaces the frame's rotation, so the sway is combined with the same rest
            // tilt the frame was created with (0.25 for the crash, 0.2 for the ride).
            q.value = ToQuat(crashRot * M4::RotX(0.25f));
            s.Track(crash, 1).rotation.push_back(q);
            q.value = ToQuat(rideRot * M4::RotX(0.2f));
            s.Track(ride, 1).rotation.push_back(q);
        }
    }

    for (int set = 0; set < 3; set++) {
        out.sets[set].push_back(
            PaintBody(bodyTex, m.palette, m.hair, static_cast<Costume>(set), static_cast<uint32_t>(&m - kMembers) + 1));
        out.sets[set].push_back(PaintGear(gearTex, static_cast<int>(m.instrument), static_cast<Costume>(set)));
    }
    out.doc = std::move(s.doc);
    return out;
}

bool WriteActor(const std::string& root, const ActorData& a)
{
    const std::string path = root + "/actors/" + a.folder + "/geom_main.vek";
    if (!MakeParentFolders(path))
        return false;
    std::string error;
    // The ascii flag picks the format; errors are reported to stderr and stop the write.
    const bool ok = a.ascii ? vekdoc::SaveAscii(a.doc, path, &error) : vekdoc::SaveBinary(a.doc, path, &error);
    if (!ok) {
        fprintf(stderr, "contentgen: %s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    for (int set = 0; set < 3; set++) {
        // Set folders are numbered 1 to 3. The first texture that fails to write stops the rest.
        const std::string folder = root + "/art/textures/actors/" + a.folder + "/set" + std::to_string(set + 1);
        for (const TextureFile& t : a.sets[set])
            if (!WriteTexture(folder, t)) {
                fprintf(stderr, "contentgen: cannot write %s/%s\n", folder.c_str(), t.name.c_str());
                return false;
            }
    }
    return true;
}

bool GenerateActors(const Context& ctx)
{
    // Members are built and written in table order; the first failure stops all later members.
    for (const Member& m : kMembers)
        if (!WriteActor(ctx.root, BuildActor(m.folder)))
            return false;
    return true;
}

} // namespace contentgen
