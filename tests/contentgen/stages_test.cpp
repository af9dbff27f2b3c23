// The generated stage locations, checked as documents: the frames, markers, cameras, clip and
// textures the stage set needs, the preview framing of the one-member-per-shot locations, and
// surfaces facing the way their normals say.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "actors.h"
#include "contentgen.h"
#include "geometry.h"
#include "scenebuild.h"
#include "stages.h"
#include "vekwriter.h"

namespace {

using namespace contentgen;

// Frames in depth-first order (a frame, then its children in file order), as the stage set
// visits them when it collects its markers.
std::vector<int> DepthFirst(const vekdoc::Document& d)
{
    // Children are listed under their parent's index in ascending index order, which is the file
    // order. The loop starts at 1 because frame 0 is the root and has no parent to join.
    std::vector<std::vector<int>> children(d.frames.size());
    for (size_t i = 1; i < d.frames.size(); i++)
        children[d.frames[i].parent].push_back(static_cast<int>(i));
    std::vector<int> order;
    // A std::function lets the lambda call itself. It records a frame before its children, so a
    // parent always comes before everything below it.
    std::function<void(int)> visit = [&](int f) {
        order.push_back(f);
        for (int c : children[f])
            visit(c);
    };
    // Only frames reachable from frame 0 through parent links appear in the order.
    visit(0);
    return order;
}

// Rest pose only: LocalMatrix is used and tracks are ignored. The loop walks from the frame up to
// the root, so the product is the frame's own local matrix times its parent's, and so on, ending
// with the root's.
M4 RestWorld(const vekdoc::Document& d, int frame)
{
    M4 world;
    for (int f = frame; f >= 0; f = d.frames[f].parent) {
        M4 local;
        d.frames[f].LocalMatrix(local.m);
        world = world * local;
    }
    return world;
}

// The first frame with the exact name wins. -1 means no frame has it.
int FindFrame(const vekdoc::Document& d, const std::string& name)
{
    for (size_t i = 0; i < d.frames.size(); i++)
        if (d.frames[i].name == name)
            return static_cast<int>(i);
    return -1;
}

// Each char goes through unsigned char before std::tolower so negative char values stay in its
// defined range. An empty prefix always matches.
bool StartsWithNoCase(const std::string& s, const std::string& prefix)
{
    if (s.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); i++)
        if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// Every point a camera's eye passes through: its rest position and its track-0 keys.
std::vector<V3> EyePoints(const vekdoc::Document& d, const vekdoc::Camera& c)
{
    // Track-0 position keys are local to the parent, so they are carried to world space by the
    // parent's rest matrix. A root frame (parent -1) uses the default M4 instead. Rotation and
    // scale keys do not move the eye here.
    const vekdoc::Frame& f = d.frames[c.eyeFrame];
    std::vector<V3> pts = {RestWorld(d, c.eyeFrame).Origin()};
    const M4 parent = f.parent >= 0 ? RestWorld(d, f.parent) : M4{};
    if (!f.tracks.empty())
        for (const auto& k : f.tracks[0].position)
            pts.push_back(parent.Point(FromVec(k.value)));
    return pts;
}

// One location to build and check, and whether its cameras each frame a single band member.
struct StageCase
{
    const char* name;
    bool oneMemberPerCamera; // the viewport of camera i shows only member i
};

// gtest uses this to print the parameter as its name in failure messages.
void PrintTo(const StageCase& c, std::ostream* os) { *os << c.name; }

class StageTest : public ::testing::TestWithParam<StageCase>
{
protected:
    // Each test builds its own StageData, so one test cannot see changes another test makes.
    void SetUp() override { stage = BuildStage(GetParam().name); }
    StageData stage;
};

// CheckDocument returns an empty string when it has nothing to object to.
TEST_P(StageTest, WriterAcceptsTheDocument)
{
    ASSERT_EQ(stage.name, GetParam().name);
    EXPECT_EQ(vekdoc::CheckDocument(stage.doc), "");
}

TEST_P(StageTest, GroundHoldsTheSetAndMarkersNameTheBandInOrder)
{
    const vekdoc::Document& d = stage.doc;
    ASSERT_FALSE(d.frames.empty());
    EXPECT_EQ(d.frames[0].parent, -1);
    // The ground must sit directly under the root.
    const int ground = FindFrame(d, "_i_Ground");
    ASSERT_GE(ground, 0);
    EXPECT_EQ(d.frames[ground].parent, 0);
    EXPECT_FALSE(d.frames[ground].mesh) << "the ground frame itself is hidden";
    int meshesUnderGround = 0;
    std::vector<std::string> markers;
    for (int f : DepthFirst(d)) {
        const std::string& name = d.frames[f].name;
        // rfind(prefix, 0) == 0 is a prefix test, so only names that begin with "Bone" or "_x_"
        // fail.
        EXPECT_FALSE(name.rfind("Bone", 0) == 0) << name << " would lose its meshes";
        EXPECT_FALSE(name.rfind("_x_", 0) == 0) << name;
        // Markers are gathered in depth-first order, the same order MarkersFaceTheirCameras relies
        // on.
        if (StartsWithNoCase(name, "_i_attach_"))
            markers.push_back(name);
        // The walk starts at f itself. Since the ground frame has no mesh, only meshes strictly
        // below it are counted, and the break counts each frame once.
        for (int p = f; p >= 0; p = d.frames[p].parent)
            if (p == ground && d.frames[f].mesh) {
                meshesUnderGround++;
                break;
            }
    }
    EXPECT_GE(meshesUnderGround, 3);
    ASSERT_EQ(markers.size(), 4u);
    // The markers must follow BandFolders in the same order, e.g. the third marker is "_i_attach_"
    // plus the third folder name.
    for (size_t i = 0; i < 4; i++)
        EXPECT_EQ(markers[i], "_i_attach_" + BandFolders()[i]);
}

TEST_P(StageTest, CamerasLookFromFramesAtTargetsTheEditsCanFind)
{
    const vekdoc::Document& d = stage.doc;
    // There are four cameras at least, and at most five.
    ASSERT_GE(d.cameras.size(), 4u);
    ASSERT_LE(d.cameras.size(), 5u) << "the fixed camera takes the fifth place";
    for (const vekdoc::Camera& c : d.cameras) {
        // The check stops at the first camera whose kind is not 1, because the eye and target
        // indices read next are only checked for such cameras.
        ASSERT_EQ(c.kind, 1) << c.name;
        ASSERT_GE(c.eyeFrame, 0);
        ASSERT_GE(c.targetFrame, 0);
        const std::string eye = d.frames[c.eyeFrame].name;
        EXPECT_NE(eye, "Camera") << "removed from the camera list in most scenes";
        EXPECT_NE(eye, "UserCamera");
        // For an eye frame named "Cam1" the target must be named "Cam1.Target".
        EXPECT_EQ(d.frames[c.targetFrame].name, eye + ".Target");
        // Camera edits keep only the first key of a target frame's animation.
        for (const auto& t : d.frames[c.targetFrame].tracks)
            EXPECT_LE(t.position.size(), 1u);
        // Every field of view must lie strictly between 0.2 and 1.2.
        EXPECT_GT(c.fieldOfView, 0.2f);
        EXPECT_LT(c.fieldOfView, 1.2f);
    }
}

TEST_P(StageTest, MarkersFaceTheirCameras)
{
    const vekdoc::Document& d = stage.doc;
    std::vector<int> markers;
    for (int f : DepthFirst(d))
        if (StartsWithNoCase(d.frames[f].name, "_i_attach_"))
            markers.push_back(f);
    ASSERT_EQ(markers.size(), 4u);
    for (size_t i = 0; i < 4; i++) {
        const M4 m = RestWorld(d, markers[i]);
        // The marker's world position and its Forward direction come from its rest pose.
        const V3 at = m.Origin(), forward = Forward(m);
        // In the one-member locations camera i frames member i; elsewhere the first camera
        // shows the whole band from the front.
        const vekdoc::Camera& c = d.cameras[GetParam().oneMemberPerCamera ? i : 0];
        for (const V3& eye : EyePoints(d, c)) {
            const V3 to = eye - at;
            // The height is dropped, so only the horizontal heading counts. A dot product above
            // 0.5 puts every eye point within 60 degrees of the marker's forward, from the rest
            // position through every key.
            EXPECT_GT(Dot(forward, Normalize(V3{to.x, 0, to.z})), 0.5f)
                << d.frames[markers[i]].name << " from " << c.name;
        }
        if (GetParam().oneMemberPerCamera) {
            // The target stays within 40 units of the marker horizontally and 60 to 190 units
            // above it. On the 800 = 8 m scale of the note below, that is roughly a member's body.
            const V3 target = RestWorld(d, c.targetFrame).Origin() - at;
            EXPECT_LT(std::hypot(target.x, target.z), 40.0f) << c.name << " aims at member " << i;
            EXPECT_GT(target.y, 60.0f);
            EXPECT_LT(target.y, 190.0f);
        }
    }
    // The fixed camera stands 8 m before the first marker and 4 m up: it must be inside the set,
    // under its ceiling.
    const V3 fixedEye = RestWorld(d, markers[0]).Point({0, 400, -800});
    // The three slots hold x and z ranges plus the highest y. The sky meshes are left out, matched
    // by a case-sensitive "sky" anywhere in the frame name.
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (size_t f = 0; f < d.frames.size(); f++)
        if (d.frames[f].mesh && d.frames[f].name.find("sky") == std::string::npos)
            for (const auto& v : d.frames[f].mesh->vertices) {
                const V3 p = RestWorld(d, static_cast<int>(f)).Point(FromVec(v.position));
                lo[0] = std::min(lo[0], p.x), hi[0] = std::max(hi[0], p.x);
                lo[1] = std::min(lo[1], p.z), hi[1] = std::max(hi[1], p.z);
                hi[2] = std::max(hi[2], p.y);
            }
    EXPECT_GT(fixedEye.x, lo[0]);
    EXPECT_LT(fixedEye.x, hi[0]);
    EXPECT_GT(fixedEye.z, lo[1]);
    EXPECT_LT(fixedEye.z, hi[1]);
    // The eye must be at least 20 units below the highest non-sky vertex.
    EXPECT_LT(fixedEye.y, hi[2] - 20);
}

TEST_P(StageTest, TheClipLoopsAndEveryKeyedChannelClosesItsLoop)
{
    const vekdoc::Document& d = stage.doc;
    ASSERT_GE(d.clips.size(), 1u);
    const vekdoc::Clip& clip = d.clips[0];
    // The clip's flag with value 2 must be set.
    EXPECT_TRUE(clip.flags & 2);
    EXPECT_EQ(clip.start, kStageClipStart);
    EXPECT_EQ(clip.end, kStageClipEnd);
    int animated = 0;
    // Components may differ by less than 0.001.
    auto same = [](const vekdoc::Vec3& a, const vekdoc::Vec3& b) {
        return std::fabs(a.x - b.x) < 1e-3f && std::fabs(a.y - b.y) < 1e-3f && std::fabs(a.z - b.z) < 1e-3f;
    };
    for (const vekdoc::Frame& f : d.frames) {
        if (f.tracks.empty())
            continue;
        const vekdoc::Track& t = f.tracks[0];
        // A channel with fewer than two keys is treated as static and skipped. Otherwise it must
        // start at the clip start, end at the clip end and return to its first value.
        auto closes = [&](const auto& keys, auto equal) {
            if (keys.size() < 2)
                return;
            // Channels are counted, not frames, so one frame keyed in position and rotation adds
            // two.
            animated++;
            EXPECT_EQ(keys.front().time, clip.start) << f.name;
            EXPECT_EQ(keys.back().time, clip.end) << f.name;
            EXPECT_TRUE(equal(keys.front().value, keys.back().value)) << f.name;
        };
        closes(t.position, same);
        closes(t.scale, same);
        // |q1·q2| ≈ 1 counts q and -q as the same rotation, since both describe one orientation.
        closes(t.rotation, [](const vekdoc::Quat& a, const vekdoc::Quat& b) {
            return std::fabs(std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w) - 1) < 1e-4f;
        });
    }
    EXPECT_GE(animated, 5) << "cameras and set pieces move";
}

TEST_P(StageTest, TexturesAreAllPresentAndAllUsed)
{
    std::set<std::string> files, used;
    for (const TextureFile& t : stage.textures) {
        // insert returns false in .second for a name already seen, which flags a duplicate.
        EXPECT_TRUE(files.insert(t.name).second) << t.name;
        EXPECT_GT(t.image.width, 0);
        if (t.kind == TextureFile::Dds) {
            // w & (w - 1) clears the lowest set bit, so it is zero only for powers of two. For
            // example 64 & 63 = 0, but 48 & 47 = 32.
            EXPECT_EQ(t.image.width & (t.image.width - 1), 0);
            EXPECT_EQ(t.image.height & (t.image.height - 1), 0);
        }
        // The name must not begin with "shd".
        EXPECT_EQ(t.name.rfind("shd", 0), std::string::npos) << "shd textures are darkened and inverted";
    }
    for (const vekdoc::Material& m : stage.doc.materials)
        if (!m.textures[0].empty()) {
            used.insert(m.textures[0]);
            EXPECT_TRUE(files.count(m.textures[0])) << m.name << " uses " << m.textures[0];
        }
    // Equal sets also mean no texture file is left unused.
    EXPECT_EQ(files, used);
}

TEST_P(StageTest, TrianglesFaceAlongTheirNormals)
{
    size_t triangles = 0;
    for (const vekdoc::Frame& f : stage.doc.frames) {
        if (!f.mesh)
            continue;
        const vekdoc::Mesh& m = *f.mesh;
        // Every normal must have unit length within 0.001.
        for (const auto& v : m.vertices)
            EXPECT_NEAR(Length(FromVec(v.normal)), 1.0f, 1e-3f) << f.name;
        // The i + 2 bound skips a trailing group of fewer than three indices.
        for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
            const auto& a = m.vertices[m.indices[i]];
            const auto& b = m.vertices[m.indices[i + 1]];
            const auto& c = m.vertices[m.indices[i + 2]];
            // (b - a) × (c - a) points out of the side from which a, b, c run counter-clockwise in
            // a right-handed frame.
            const V3 face = Cross(FromVec(b.position) - FromVec(a.position), FromVec(c.position) - FromVec(a.position));
            const V3 n = FromVec(a.normal) + FromVec(b.normal) + FromVec(c.normal);
            // The face direction must not oppose the summed vertex normals. ASSERT ends the test
            // at the first triangle that does.
            ASSERT_GE(Dot(face, n), 0.0f) << f.name << " triangle " << i / 3;
            triangles++;
        }
    }
    EXPECT_GT(triangles, 1000u);
}

// The generator names each instance after its location, e.g.
// Locations/StageTest.WriterAcceptsTheDocument/castle. Only hallway and kitchen set
// oneMemberPerCamera.
INSTANTIATE_TEST_SUITE_P(Locations, StageTest,
                         ::testing::Values(StageCase{"castle", false}, StageCase{"graveyard", false},
                                           StageCase{"hallway", true}, StageCase{"jail", false},
                                           StageCase{"kitchen", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Stages, SceneOrderAndFileFormats)
{
    EXPECT_EQ(StageNames(), (std::vector<std::string>{"castle", "graveyard", "hallway", "jail", "kitchen"}));
    // A set of bools holds both values only if some stages are ASCII and others binary.
    std::set<bool> ascii;
    std::set<int> kinds;
    for (const std::string& name : StageNames()) {
        const StageData s = BuildStage(name);
        ascii.insert(s.ascii);
        for (const TextureFile& t : s.textures)
            kinds.insert(t.kind);
    }
    EXPECT_EQ(ascii.size(), 2u) << "some stages ASCII, some binary";
    EXPECT_EQ(kinds.size(), 3u) << "BMP, TGA and DXT1 DDS";
    // An unknown name yields a StageData with an empty name.
    EXPECT_EQ(BuildStage("attic").name, "");
}

// ---------------------------------------------------------------------------
// The written pack

std::string TempFolder()
{
    // mkdtemp replaces the X's in place and returns null on failure, which becomes an empty
    // string.
    char pattern[] = "/tmp/contentgen_XXXXXX";
    const char* dir = mkdtemp(pattern);
    return dir ? dir : "";
}

// Every file below root by its path relative to root.
std::map<std::string, std::string> ReadTree(const std::string& root)
{
    // Keys are "/" plus the path relative to root, so they match the absolute-looking paths
    // checked below.
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        if (!e.is_regular_file())
            continue;
        std::ifstream in(e.path(), std::ios::binary);
        files["/" + std::filesystem::relative(e.path(), root).string()] =
            std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

TEST(StagePack, WritesTheSameBytesEveryTimeWhereTheProgramLooks)
{
    // Two separate folders let two runs of generation be compared.
    const std::string a = TempFolder(), b = TempFolder();
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    Context ca{a, a + "/fixtures"}, cb{b, b + "/fixtures"};
    ASSERT_TRUE(GenerateStages(ca));
    ASSERT_TRUE(GenerateActors(ca));
    ASSERT_TRUE(GenerateStages(cb));
    ASSERT_TRUE(GenerateActors(cb));
    const auto first = ReadTree(a), second = ReadTree(b);
    ASSERT_FALSE(first.empty());
    // Map equality compares both the set of paths and every file's bytes.
    EXPECT_TRUE(first == second) << "generation is deterministic";
    size_t total = 0;
    for (const auto& [path, bytes] : first)
        total += bytes.size();
    EXPECT_LT(total, 8u * 1024 * 1024) << "the pack stays small";
    for (const std::string& name : StageNames()) {
        const std::string vek = "/locations/" + name + "/geom.vek";
        ASSERT_TRUE(first.count(vek)) << vek;
        const StageData s = BuildStage(name);
        // An empty file reads as '\0' here, which counts as binary.
        EXPECT_EQ(first.at(vek)[0] == '/', s.ascii) << "ASCII files start with a comment line";
        for (const TextureFile& t : s.textures)
            EXPECT_TRUE(first.count("/art/textures/" + name + "/" + t.name)) << t.name;
    }
    for (const std::string& folder : BandFolders()) {
        EXPECT_TRUE(first.count("/actors/" + folder + "/geom_main.vek")) << folder;
        for (int set = 1; set <= 3; set++) {
            int files = 0;
            // This is a prefix match, so files in folders below setN count too.
            for (const auto& [path, bytes] : first)
                if (path.rfind("/art/textures/actors/" + folder + "/set" + std::to_string(set) + "/", 0) == 0)
                    files++;
            EXPECT_EQ(files, 2) << folder << " set" << set;
        }
    }
    std::filesystem::remove_all(a);
    std::filesystem::remove_all(b);
}

} // namespace
