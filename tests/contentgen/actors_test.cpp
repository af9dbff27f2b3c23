// The generated band members, checked as documents: skeleton and skin, the rest and
// performance clips, the three costumes, and hands that stay on the instrument while the
// performance is posed with the engine's own quaternion formula.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "actors.h"
#include "geometry.h"
#include "stages.h"
#include "vekwriter.h"

namespace {

using namespace contentgen;

// Builds each band member's document with BuildActor and checks it as the scene format would read
// it. FindFrame returns a frame's index by name, or -1 when no frame has that name. Below walks
// parent links, and Pose gives every frame a world matrix at one key of track 1. The parameterised
// suite runs the same five checks on the four members. Each case names the frame holding the
// instrument, which wrists must stay on it and how far they may stray. The skin test replays
// linear blend skinning from those matrices, so every check rests on Pose.
int FindFrame(const vekdoc::Document& d, const std::string& name)
{
    for (size_t i = 0; i < d.frames.size(); i++)
        if (d.frames[i].name == name)
            return static_cast<int>(i);
    return -1;
}

// True when ancestor appears anywhere on the parent chain above frame. The frame itself does not
// count, so callers that also accept the frame test equality separately, as the skin and
// instrument checks do.
bool Below(const vekdoc::Document& d, int frame, int ancestor)
{
    // The walk stops at the first negative parent, which marks a root.
    for (int f = d.frames[frame].parent; f >= 0; f = d.frames[f].parent)
        if (f == ancestor)
            return true;
    return false;
}

// World matrices with every frame posed at key k of track 1 (rest where a frame has no keys
// there), or at rest with k = -1.
std::vector<M4> Pose(const vekdoc::Document& d, int k)
{
    std::vector<M4> world(d.frames.size());
    for (size_t i = 0; i < d.frames.size(); i++) {
        // A copy, so overriding channels from a key leaves the document untouched.
        vekdoc::Frame f = d.frames[i];
        // Only track 1 is read. A frame with one track, or with an empty channel, keeps its rest
        // value for that channel. Each non-empty channel is indexed directly by k, so it needs
        // more than k keys.
        if (k >= 0 && f.tracks.size() > 1) {
            const vekdoc::Track& t = f.tracks[1];
            if (!t.rotation.empty())
                f.rotation = t.rotation[k].value;
            if (!t.position.empty())
                f.position = t.position[k].value;
            if (!t.scale.empty())
                f.scale = t.scale[k].value;
        }
        M4 local;
        f.LocalMatrix(local.m);
        // The local matrix is multiplied on the left of the parent's world matrix. The parent's
        // entry must already be filled, which needs every parent to come before its children in
        // the frame list.
        world[i] = f.parent < 0 ? local : local * world[f.parent];
    }
    return world;
}

// On each axis the max picks the gap below lo, the gap above hi, or zero when inside. For example,
// p.x = 15 against a box from 0 to 10 gives dx = 5, and a point inside the box gives 0.
float DistanceToBox(const V3& p, const V3& lo, const V3& hi)
{
    const float dx = std::max({lo.x - p.x, 0.0f, p.x - hi.x});
    const float dy = std::max({lo.y - p.y, 0.0f, p.y - hi.y});
    const float dz = std::max({lo.z - p.z, 0.0f, p.z - hi.z});
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// One band member's test parameters, shared by every test of the suite.
struct ActorCase
{
    const char* folder;
    const char* instrument; // frame holding the instrument
    // Which wrists must stay within reach of the instrument's box at every posed key.
    bool leftHandOn, rightHandOn;
    float reach; // how far a wrist may be from the instrument's box
};

// Makes gtest name the case by its folder in failure messages.
void PrintTo(const ActorCase& c, std::ostream* os) { *os << c.folder; }

class ActorTest : public ::testing::TestWithParam<ActorCase>
{
protected:
    // Each test builds its own actor fresh from the parameter's folder, so no test sees another's
    // changes.
    void SetUp() override { actor = BuildActor(GetParam().folder); }
    ActorData actor;
};

TEST_P(ActorTest, WriterAcceptsTheDocument)
{
    ASSERT_EQ(actor.folder, GetParam().folder);
    // The writer's check reports problems as text, and the test demands none.
    EXPECT_EQ(vekdoc::CheckDocument(actor.doc), "");
}

TEST_P(ActorTest, SkinnedFigureHangsOnTheSkeleton)
{
    const vekdoc::Document& d = actor.doc;
    // Bone_base is the skeleton's top bone, and body is the skinned figure.
    const int base = FindFrame(d, "Bone_base"), body = FindFrame(d, "body");
    ASSERT_GE(base, 0);
    ASSERT_GE(body, 0);
    EXPECT_TRUE(Below(d, body, base));
    int skins = 0;
    for (const vekdoc::Frame& f : d.frames) {
        if (f.mesh) {
            // rfind with position 0 matches only a prefix, so the result is 0 exactly when the
            // name starts with Bone.
            EXPECT_NE(f.name.rfind("Bone", 0), 0u) << f.name << " would lose its mesh";
        }
        if (!f.mesh || !f.mesh->skin)
            continue;
        skins++;
        const vekdoc::Skin& skin = *f.mesh->skin;
        // Existing message states the reason: marked bone frames would not follow their parents in
        // the bind pose.
        EXPECT_FALSE(skin.markBoneFrames) << "marked bone frames ignore their parents at time 0";
        for (int b : skin.bones)
            EXPECT_TRUE(b == base || Below(d, b, base)) << d.frames[b].name;
        // One influence list per mesh vertex is required. The ASSERT stops before the loop could
        // index past the shorter array.
        ASSERT_EQ(skin.vertices.size(), f.mesh->vertices.size());
        for (const auto& influences : skin.vertices) {
            ASSERT_FALSE(influences.empty());
            float sum = 0;
            for (const auto& i : influences)
                sum += i.weight;
            // Each vertex's weights must sum to 1 within 1e-4, so skinned positions stay an
            // average of bone positions.
            EXPECT_NEAR(sum, 1.0f, 1e-4f);
        }
    }
    // Exactly one skinned mesh; the hands test later picks its frame by scanning for a skin.
    EXPECT_EQ(skins, 1);
    EXPECT_GE(FindFrame(d, GetParam().instrument), 0);
}

TEST_P(ActorTest, RestClipHoldsTheBindPoseAndThePerformanceLoopsOnTheBeat)
{
    const vekdoc::Document& d = actor.doc;
    // Clip 0 is the rest clip and clip 1 the performance; no other clips may exist.
    ASSERT_EQ(d.clips.size(), 2u);
    EXPECT_LT(d.clips[0].start, d.clips[0].end);
    const vekdoc::Clip& play = d.clips[1];
    // The performance clip must carry flag bit 2.
    EXPECT_TRUE(play.flags & 2);
    // Frames divided by rate give seconds, which must equal kPerformanceBeats beats at
    // kBandBeatsPerMinute. For example, 8 beats at 120 per minute would be 4 seconds.
    const float seconds = (play.end - play.start) / play.rate;
    EXPECT_FLOAT_EQ(seconds, kPerformanceBeats * 60.0f / kBandBeatsPerMinute);
    // The stage clock wraps with the location's clip: whole performance loops keep the beat.
    const float stageSeconds = (kStageClipEnd - kStageClipStart) / 30.0f;
    // The stage clip is timed at 30 frames per second. fmod is zero only when it holds a whole
    // number of performance loops, such as 16 seconds over 4-second loops. EXPECT_FLOAT_EQ against
    // 0 leaves almost no tolerance, so the lengths must divide exactly.
    EXPECT_FLOAT_EQ(std::fmod(stageSeconds, seconds), 0.0f);
    for (const vekdoc::Frame& f : d.frames) {
        if (f.tracks.empty())
            continue;
        // Track 0 keeps the rest values: the bind pose is track 0 at time 0.
        EXPECT_TRUE(f.tracks[0].position.empty() && f.tracks[0].rotation.empty() && f.tracks[0].scale.empty())
            << f.name;
        if (f.tracks.size() < 2)
            continue;
        const auto& rot = f.tracks[1].rotation;
        if (rot.size() < 2)
            continue;
        // A loop closes only if the first and last rotation keys sit on the clip's bounds.
        EXPECT_EQ(rot.front().time, play.start) << f.name;
        EXPECT_EQ(rot.back().time, play.end) << f.name;
        const auto& a = rot.front().value;
        const auto& b = rot.back().value;
        // The absolute dot product of two unit quaternions is 1 for the same rotation, whether or
        // not their signs agree, so q and -q both pass.
        EXPECT_NEAR(std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w), 1.0f, 1e-5f) << f.name;
    }
    EXPECT_TRUE(d.frames[0].tracks.empty()) << "the stage set owns the root's placement";
    const int base = FindFrame(d, "Bone_base");
    ASSERT_GE(d.frames[base].tracks.size(), 2u);
    // More than 16 position keys on Bone_base's performance track, so the whole figure moves and
    // does not only turn.
    EXPECT_GT(d.frames[base].tracks[1].position.size(), 16u);
}

TEST_P(ActorTest, HandsStayOnTheInstrumentAndTheSkinHoldsTogether)
{
    const vekdoc::Document& d = actor.doc;
    const int base = FindFrame(d, "Bone_base");
    // Bone_base's key count is the count every rotated frame must share, because Pose indexes
    // every channel with the same k.
    const size_t keys = d.frames[base].tracks[1].rotation.size();
    ASSERT_GT(keys, 16u);
    for (const vekdoc::Frame& f : d.frames)
        if (f.tracks.size() > 1 && !f.tracks[1].rotation.empty()) {
            ASSERT_EQ(f.tracks[1].rotation.size(), keys) << f.name;
        }
    const int instrument = FindFrame(d, GetParam().instrument);
    const int hands[2] = {FindFrame(d, "Bone_hand_L"), FindFrame(d, "Bone_hand_R")};
    const bool required[2] = {GetParam().leftHandOn, GetParam().rightHandOn};
    // The last skinned frame wins; the skeleton test already demands exactly one.
    int skinFrame = -1;
    for (size_t i = 0; i < d.frames.size(); i++)
        if (d.frames[i].mesh && d.frames[i].mesh->skin)
            skinFrame = static_cast<int>(i);
    ASSERT_GE(skinFrame, 0);
    const vekdoc::Mesh& skinMesh = *d.frames[skinFrame].mesh;
    // Rest world matrices; their inverses carry bind-space vertices into each bone's space.
    const std::vector<M4> rest = Pose(d, -1);
    // Only keys 0, 3, 6 and so on are posed.
    for (size_t k = 0; k < keys; k += 3) {
        const std::vector<M4> w = Pose(d, static_cast<int>(k));
        // Sentinel corners, so the first vertex sets both. An instrument without vertices would
        // leave lo above hi, making every distance enormous and failing the hand check.
        V3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
        for (int f = 0; f < static_cast<int>(d.frames.size()); f++) {
            // Only meshes on the instrument frame or below it build its box.
            if (!d.frames[f].mesh || (f != instrument && !Below(d, f, instrument)))
                continue;
            for (const auto& v : d.frames[f].mesh->vertices) {
                // The box is built in world space at this key, the same space as the wrist
                // origins.
                const V3 p = w[f].Point(FromVec(v.position));
                lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
                hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
            }
        }
        for (int h = 0; h < 2; h++) {
            if (!required[h])
                continue;
            // The wrist bone's world origin must lie within reach of the box. A point inside the
            // box counts as distance 0.
            EXPECT_LT(DistanceToBox(w[hands[h]].Origin(), lo, hi), GetParam().reach)
                << (h ? "right" : "left") << " hand at key " << k;
        }
        // Skinned vertices follow their bones: nothing flies off the figure.
        for (size_t v = 0; v < skinMesh.vertices.size(); v += 7) {
            V3 p{};
            for (const auto& inf : skinMesh.skin->vertices[v]) {
                const int bone = skinMesh.skin->bones[inf.bone];
                // Linear blend skinning: each influence maps the bind-space vertex through its
                // bone's inverse rest matrix times its posed matrix, then adds the result by
                // weight. skin.bones turns the influence's local bone slot into a frame index.
                p += (rest[bone].Inverse() * w[bone]).Point(FromVec(skinMesh.vertices[v].position)) * inf.weight;
            }
            // The posed vertex must stay within 120 units of the vertical axis and between 5 below
            // and 240 above the ground plane.
            EXPECT_LT(std::hypot(p.x, p.z), 120.0f);
            EXPECT_GT(p.y, -5.0f);
            EXPECT_LT(p.y, 240.0f);
        }
    }
}

// The three costume sets must list the same file names in the same order. The materials' base
// textures must use exactly those names. Every pair of sets must differ visibly, image by image.
TEST_P(ActorTest, ThreeCostumesShareFileNamesAndLookDifferent)
{
    std::vector<std::string> names[3];
    for (int s = 0; s < 3; s++)
        for (const TextureFile& t : actor.sets[s])
            names[s].push_back(t.name);
    ASSERT_FALSE(names[0].empty());
    EXPECT_EQ(names[0], names[1]);
    EXPECT_EQ(names[0], names[2]);
    std::set<std::string> used;
    for (const vekdoc::Material& m : actor.doc.materials)
        if (!m.textures[0].empty())
            used.insert(m.textures[0]);
    EXPECT_EQ(used, std::set<std::string>(names[0].begin(), names[0].end()));
    for (size_t i = 0; i < names[0].size(); i++)
        for (int a = 0; a < 3; a++)
            for (int b = a + 1; b < 3; b++) {
                const Image& x = actor.sets[a][i].image;
                const Image& y = actor.sets[b][i].image;
                // The sets are compared pixel for pixel, so matching sizes are required before the
                // loop indexes both.
                ASSERT_EQ(x.width, y.width);
                ASSERT_EQ(x.height, y.height);
                double diff = 0;
                // Sums the absolute differences of the three low bytes of each ARGB pixel,
                // skipping alpha. Dividing by pixels times three gives the mean per channel: 1000
                // pixels with a total of 15000 score 5.
                for (size_t p = 0; p < x.argb.size(); p++)
                    for (int c = 0; c < 24; c += 8)
                        diff += std::abs(static_cast<int>((x.argb[p] >> c) & 0xFF) -
                                         static_cast<int>((y.argb[p] >> c) & 0xFF));
                // The figure's atlas changes nearly everywhere; the instrument atlas only in the
                // parts that the instrument uses.
                const bool figure = names[0][i].find("_body") != std::string::npos;
                // A body atlas must average more than 12 levels apart per channel; any other atlas
                // more than 3.
                EXPECT_GT(diff / (x.argb.size() * 3.0), figure ? 12.0 : 3.0)
                    << names[0][i] << " set" << a + 1 << " vs set" << b + 1;
            }
}

// Four members. The drum kit gets a reach of 30 against 12 for the rest, and only korim's right
// hand must stay on the mic stand. The name generator uses the folder, so cases read as
// korim_castle and so on.
INSTANTIATE_TEST_SUITE_P(Band, ActorTest,
                         ::testing::Values(ActorCase{"korim_castle", "micstand", false, true, 12},
                                           ActorCase{"tuvo_castle", "guitar", true, true, 12},
                                           ActorCase{"pell_castle", "bass", true, true, 12},
                                           ActorCase{"brel_castle", "drumkit", true, true, 30}),
                         [](const auto& info) { return std::string(info.param.folder); });

// Every folder from BandFolders must build an actor reporting that same folder, and together the
// actors must use both values of ascii. An unknown folder yields an actor whose folder is empty.
TEST(Band, FoldersMatchTheMarkersAndBothFormatsAreUsed)
{
    std::set<bool> ascii;
    for (const std::string& folder : BandFolders()) {
        const ActorData a = BuildActor(folder);
        EXPECT_EQ(a.folder, folder);
        ascii.insert(a.ascii);
    }
    EXPECT_EQ(ascii.size(), 2u);
    EXPECT_EQ(BuildActor("nobody").folder, "");
}

} // namespace
