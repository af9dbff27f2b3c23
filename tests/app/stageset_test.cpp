// Stage sets on the generated content: markers, actors on them, ground, time, viewports,
// cameras and lights; and the set's slot files: formats, round trips, damaged files and saves
// that cannot be written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/file_text.h"
#include "band.h"
#include "ivek.h"
#include "ivekscene2.h"
#include "ivektex2.h"
#include "platform/engine_fixture.h"
#include "sightblockers.h"
#include "stages.h"
#include "stageset.h"
#include "userfolders.h"
#include "vekanim.h"
#include "vekentity.h"
#include "vekfile.h"
#include "vekframe.h"
#include "veklight.h"
#include "vekscene.h"
#include "videoproject.h"

namespace {

namespace fs = std::filesystem;

// Both folders come from build definitions: kContent holds the generated content the engine loads
// (scenes, actors, textures, modules), and kFixtures holds the default remake's slot files that
// InstallSlotFiles copies into the scratch slot.
const fs::path kContent = SCENORIA_CONTENT_DIR;
const fs::path kFixtures = SCENORIA_FIXTURE_DIR;

// Compares all sixteen elements exactly, with no tolerance, so it only holds where a matrix was
// copied rather than recomputed; the viewport test also uses it against an all-zero matrix to tell
// whether an actor's world matrix was written at all.
bool SameMatrix(const vekMatrix& a, const vekMatrix& b)
{
    for (int i = 0; i < 16; i++)
        if (a.m[i] != b.m[i])
            return false;
    return true;
}

// A temporary HOME (so the slot folder is a scratch one) and a project for the set to ask.
class SlotHome
{
public:
    SlotHome()
    {
        // mkdtemp replaces the six X's in place, so the pattern must be a writable array and not a
        // literal; HOME then points at the new folder, so GetUserFolder resolves the slot folder
        // inside it.
        char pattern[] = "/tmp/scenoria-stageset-XXXXXX";
        home_ = mkdtemp(pattern);
        const char* h = std::getenv("HOME");
        savedHome_ = h ? h : "";
        setenv("HOME", home_.c_str(), 1);
        // The project sets the engine's drop-shadow step; other tests expect the engine's own.
        savedShadowStep_ = g_dropShadowStep;
        project_ = new VideoProject;
        // Slot 3 makes every slot file name end in 3, for example light_kitchen3.txt; g_project is
        // pointed at this project so code that reads the global sees it too.
        project_->SetSlot(3);
        g_project = project_;
        // The music folder is made up front because the file tests read and write there, and the
        // save tests change its permissions.
        fs::create_directories(MusicFolder());
    }
    ~SlotHome()
    {
        // The global is cleared before the project is deleted so it never points at freed memory;
        // remove_all takes an error_code so a failure to clean up cannot throw out of a
        // destructor.
        g_project = nullptr;
        delete project_;
        g_dropShadowStep = savedShadowStep_;
        setenv("HOME", savedHome_.c_str(), 1);
        std::error_code ec;
        fs::remove_all(home_, ec);
    }
    // Copies are refused: two copies would both delete the same project and remove the same
    // folder.
    SlotHome(const SlotHome&) = delete;
    SlotHome& operator=(const SlotHome&) = delete;

    // Every slot file of a set lives here, named kind, location and slot number, as the file tests
    // below check.
    fs::path MusicFolder() const { return fs::path(GetUserFolder(USER_FOLDER_MODS)) / "music02"; }
    VideoProject& Project() { return *project_; }

private:
    std::string home_;
    std::string savedHome_;
    VideoProject* project_ = nullptr;
    float savedShadowStep_ = 0.0f;
};

// ---- Without an engine ------------------------------------------------------------------------

TEST(StageSetMarkers, PrefixesAreMatchedWithoutCaseAndNeedTheirUnderscore)
{
    StageSet set;
    struct Case
    {
        const char* frame;
        size_t attach, smoke, fire, text;
        const char* name; // name of the last attach marker
    };
    // The frames are fed in order to one set, so each row's counts are totals so far. Upper-case
    // _I_ATTACH_ matches; _i_attach and _i_attachX lack the underscore after the prefix and add
    // nothing; attach_i_ does not start with a prefix. The name kept is the text after the prefix.
    const Case cases[] = {
        {"_I_ATTACH_tuvo_castle", 1, 0, 0, 0, "tuvo_castle"},
        {"_i_attach", 1, 0, 0, 0, "tuvo_castle"},
        {"_i_attachX", 1, 0, 0, 0, "tuvo_castle"},
        {"_i_attach_korim_castle", 2, 0, 0, 0, "korim_castle"},
        {"_i_Smoke_1", 2, 1, 0, 0, "korim_castle"},
        {"_i_fire_a", 2, 1, 1, 0, "korim_castle"},
        {"_i_TEXT_", 2, 1, 1, 1, "korim_castle"},
        {"attach_i_", 2, 1, 1, 1, "korim_castle"},
    };
    std::vector<vekFrame*> frames;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        vekFrame* f = vekNewFrameArray(1);
        f->SetName(c.frame);
        frames.push_back(f);
        // CollectMarker returns 0 for every frame, whether or not it was a marker.
        EXPECT_EQ(StageSet::CollectMarker(f, &set), 0);
        ASSERT_EQ(set.m_attachMarkers.size(), c.attach);
        EXPECT_EQ(set.m_smokeMarkers.size(), c.smoke);
        EXPECT_EQ(set.m_fireMarkers.size(), c.fire);
        EXPECT_EQ(set.m_textMarkers.size(), c.text);
        EXPECT_EQ(set.m_attachMarkers.back().name, c.name);
        // Only the first and fourth frames are attach markers, so the last one collected is
        // frames[0] while only one exists and frames[3] from the fourth case on.
        EXPECT_EQ(set.m_attachMarkers.back().marker, frames[c.attach == 1 ? 0 : 3]);
    }
    // Names are looked up exactly: the prefix matched without case, but KORIM_castle finds no
    // slot.
    EXPECT_EQ(set.FindActorSlot("korim_castle"), &set.m_attachMarkers[1]);
    EXPECT_EQ(set.FindActorSlot("KORIM_castle"), nullptr);
    // The markers are dropped before the frames are released, so no marker is left pointing at a
    // released frame when the set goes.
    set.m_attachMarkers.clear();
    for (vekFrame* f : frames)
        f->Release(true);
}

TEST(StageSetBasics, ResetValuesAndOutOfRangeQueries)
{
    StageSet set;
    // The camera timeline and every camera edit start bound to their own set.
    EXPECT_EQ(set.m_cameraTimeline.m_owner, &set);
    EXPECT_EQ(set.m_entryAmbient, 0xa0a0a0a0u);
    EXPECT_EQ(set.m_lights[0].enabled, 1);
    EXPECT_EQ(set.m_lights[0].type, 2);
    // The expected z is 0.8 divided by the length of a vector with components of size 0.2, 0.3 and
    // 0.8, about 0.912, so light 0's direction is stored normalised.
    EXPECT_NEAR(set.m_lights[0].direction.z, 0.8f / std::sqrt(0.04f + 0.09f + 0.64f), 1e-6f);
    EXPECT_EQ(set.m_lights[1].enabled, 0);
    // Light 1 is off by default; its y component, -1/√2, is checked to six places.
    EXPECT_NEAR(set.m_lights[1].direction.y, -0.70710678f, 1e-6f);
    for (int i = 0; i < StageSet::kCameraCount; i++) {
        EXPECT_EQ(set.m_cameraOrder[i], i);
        EXPECT_EQ(set.m_cameraEdits[i].m_owner, &set);
    }
    EXPECT_EQ(set.ActorCount(), 0);
    EXPECT_EQ(set.ActorRoot(-1), nullptr);
    EXPECT_EQ(set.ActorRoot(0), nullptr);
    EXPECT_EQ(set.AnimationLength(), 0.0f);
    // With no model there is no clip length, and SetStartTime hands back the 4.0 it was given;
    // with a location loaded, a start of 0 returns the clip's length, as the song time test shows.
    EXPECT_EQ(set.SetStartTime(4.0f), 4.0f);
    // None of these calls may fail on an empty set with no model, actor or marker to act on, and
    // UpdateForViewport still reports success.
    set.SetTime(3.0f); // no model, no actors
    set.UpdateActors();
    EXPECT_TRUE(set.UpdateForViewport(2, true));
    EXPECT_FALSE(set.SetActorSkin(0, "korim_castle")); // no markers
}

TEST(StageSetActors, ReorderMovesEachActorWholeOrRefusesAndChangesNothing)
{
    // Actors a, b and c on markers 0 to 2; marker 3 has none. Marker 1's actor has no skin.
    struct Case
    {
        const char* what;
        std::vector<int> source;
        bool moved;
        const char* actors; // per actor slot, '-' for none
        std::vector<std::string> skins;
    };
    const std::vector<std::string> kept = {"korim_zombie", "", "pell_castle", ""};
    // Each source lists, for each of the four markers in turn, the old marker whose actor moves
    // there: {1, 0, 2, 3} gives marker 0 actor b and marker 1 actor a. A skin moves with its
    // actor, and an empty skin becomes the name of the marker it came from, so in the cycle {2, 0,
    // 1, 3} marker 2 gets tuvo_castle from marker 1. A source that is not a permutation of 0 to 3
    // is refused.
    const Case cases[] = {
        {"nothing moves", {0, 1, 2, 3}, true, "abc-", {"korim_zombie", "tuvo_castle", "pell_castle", "brel_castle"}},
        {"a swap", {1, 0, 2, 3}, true, "bac-", {"tuvo_castle", "korim_zombie", "pell_castle", "brel_castle"}},
        {"onto the marker without an actor",
         {3, 1, 2, 0},
         true,
         "-bca",
         {"brel_castle", "tuvo_castle", "pell_castle", "korim_zombie"}},
        {"a cycle of three", {2, 0, 1, 3}, true, "cab-", {"pell_castle", "korim_zombie", "tuvo_castle", "brel_castle"}},
        {"a marker out of range", {0, 1, 2, 4}, false, "abc", kept},
        {"a negative marker", {-1, 1, 2, 3}, false, "abc", kept},
        {"one actor on two markers", {0, 0, 2, 3}, false, "abc", kept},
        {"too few markers", {1, 0}, false, "abc", kept},
        {"too many markers", {0, 1, 2, 3, 4}, false, "abc", kept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StageSet set;
        const char* names[] = {"korim_castle", "tuvo_castle", "pell_castle", "brel_castle"};
        for (size_t k = 0; k < 4; k++) {
            ActorSlot slot;
            slot.name = names[k];
            slot.skin = kept[k];
            set.m_attachMarkers.push_back(slot);
        }
        std::vector<vekFrame*> frames;
        for (int k = 0; k < 3; k++) {
            set.m_actorModels.push_back(new vekEntity); // owned by the set
            frames.push_back(vekNewFrameArray(1));
            frames.push_back(vekNewFrameArray(1));
            // Actor k's root and attach frames are frames[2k] and frames[2k+1], the layout the
            // checks below index by.
            set.m_actorRoots.push_back(frames[frames.size() - 2]);
            set.m_actorAttach.push_back(frames.back());
            set.m_actorFlags.push_back(0);
        }
        // The model pointers are copied before the reorder so the checks can compare identities
        // after it.
        const std::vector<vekEntity*> models = set.m_actorModels;

        EXPECT_EQ(set.ReorderActors(c.source), c.moved);
        // A successful reorder spreads the actors over all four markers, with nulls on the empty
        // one; a refusal leaves the three actors and the kept skins as they were.
        const size_t count = std::strlen(c.actors);
        ASSERT_EQ(set.m_actorModels.size(), count);
        ASSERT_EQ(set.m_actorRoots.size(), count);
        ASSERT_EQ(set.m_actorAttach.size(), count);
        ASSERT_EQ(set.m_actorFlags.size(), count);
        for (size_t k = 0; k < count; k++) {
            SCOPED_TRACE(k);
            if (c.actors[k] == '-') {
                EXPECT_EQ(set.m_actorModels[k], nullptr);
                EXPECT_EQ(set.m_actorRoots[k], nullptr);
                EXPECT_EQ(set.m_actorAttach[k], nullptr);
                continue;
            }
            // Model, root and attach frame move together.
            const size_t actor = static_cast<size_t>(c.actors[k] - 'a');
            EXPECT_EQ(set.m_actorModels[k], models[actor]);
            EXPECT_EQ(set.m_actorRoots[k], frames[2 * actor]);
            EXPECT_EQ(set.m_actorAttach[k], frames[2 * actor + 1]);
        }
        for (size_t k = 0; k < 4; k++)
            EXPECT_EQ(set.m_attachMarkers[k].skin, c.skins[k]) << k;
        // The set deletes each model once when it goes.
        for (vekFrame* f : frames)
            f->Release(true);
    }
}

TEST(SightBlockers, ASegmentIsBlockedOnlyByATriangleItCrossesBetweenItsEnds)
{
    // A wall 200 wide and 100 high in the plane z = 0, placed 50 along x by its world matrix; the
    // third triangle names a corner that is not there.
    const vekVec3 corners[4] = {{-100, 0, 0}, {100, 0, 0}, {100, 100, 0}, {-100, 100, 0}};
    // Index 7 names a corner past the four given, so that triangle is dropped and two remain, as
    // the count below checks.
    const uint32_t indices[9] = {0, 1, 2, 0, 2, 3, 0, 1, 7};
    vekMatrix world;
    // After the move of 50 along x the wall spans x from -50 to 150, so x = -80 misses it though
    // the untransformed corners would cover it.
    vekMatrixTranslation(&world, 50.0f, 0.0f, 0.0f);
    SightBlockers wall;
    wall.AddTriangles(corners, 4, sizeof(vekVec3), indices, 9, world);
    EXPECT_EQ(wall.TriangleCount(), 2);
    struct Case
    {
        const char* what;
        vekVec3 from, to;
        bool blocked;
    };
    // The slanting segment crosses z = 0 at its midpoint, (50, 50, 0), inside the wall. The point
    // (-40, 10) lies above the diagonal from (-50, 0) to (150, 100), where y would be 5, so it is
    // in the second triangle. A segment that starts on the plane, or lies in it, is not blocked.
    const Case cases[] = {
        {"straight through", {50, 50, -100}, {50, 50, 100}, true},
        {"slanting through the other way", {140, 90, 100}, {-40, 10, -100}, true},
        {"through its other triangle", {-40, 10, -100}, {-40, 10, 100}, true},
        {"where it stood before its matrix", {-80, 50, -100}, {-80, 50, 100}, false},
        {"over it", {50, 101, -100}, {50, 101, 100}, false},
        {"ending before it", {50, 50, -100}, {50, 50, -1}, false},
        {"from a point on it", {50, 50, 0}, {50, 50, 100}, false},
        {"along its plane", {-100, 50, 0}, {200, 50, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(wall.Blocks(c.from, c.to), c.blocked);
        // Each case is checked both ways, so blocking does not depend on the segment's direction.
        EXPECT_EQ(wall.Blocks(c.to, c.from), c.blocked);
    }
    wall.Clear();
    // After Clear nothing is left to block even the straight-through case.
    EXPECT_FALSE(wall.Blocks(cases[0].from, cases[0].to));
}

TEST(SightBlockers, AHeldEyeKeepsItsClearanceOnTheWayFromTheOwnEyeAndNeverEndsUnderTheGround)
{
    // Ground at y = 0, a wall 100 high across z = 0 from x = -50 to 50 and a rod 4 thick
    // standing at z = -400.
    constexpr float kClearance = 14.0f;
    const vekVec3 ground[4] = {{-1000, 0, -1000}, {-1000, 0, 1000}, {1000, 0, 1000}, {1000, 0, -1000}};
    const vekVec3 wall[4] = {{-50, 0, 0}, {-50, 100, 0}, {50, 100, 0}, {50, 0, 0}};
    // No area: three points on a line across the way at y = 300, and three at one point.
    const vekVec3 line[3] = {{-100, 300, 0}, {0, 300, 0}, {100, 300, 0}};
    const vekVec3 point[3] = {{0, 300, 0}, {0, 300, 0}, {0, 300, 0}};
    const vekVec3 rod[8] = {{-2, 0, -402},   {2, 0, -402},   {2, 0, -398},   {-2, 0, -398},
                            {-2, 400, -402}, {2, 400, -402}, {2, 400, -398}, {-2, 400, -398}};
    // The rod's four sides, two triangles each and no top or bottom: 24 indices, 8 triangles.
    const uint32_t rodSides[24] = {0, 1, 5, 0, 5, 4, 1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};
    const uint32_t quad[6] = {0, 1, 2, 0, 2, 3};
    const uint32_t triangle[3] = {0, 1, 2};
    SightBlockers scenery;
    scenery.AddTriangles(ground, 4, sizeof(vekVec3), quad, 6, vekMatrix());
    scenery.AddTriangles(wall, 4, sizeof(vekVec3), quad, 6, vekMatrix());
    scenery.AddTriangles(line, 3, sizeof(vekVec3), triangle, 3, vekMatrix());
    scenery.AddTriangles(point, 3, sizeof(vekVec3), triangle, 3, vekMatrix());
    scenery.AddTriangles(rod, 8, sizeof(vekVec3), rodSides, 24, vekMatrix());
    // Ground 2, wall 2 and rod 8 make 12; the line and the point add nothing though each was given
    // a triangle.
    EXPECT_EQ(scenery.TriangleCount(), 12) << "triangles without area hold nothing";
    enum Result { kEdited, kHeldAbove };
    struct Case
    {
        const char* what;
        vekVec3 own, edited;
        Result result;
        float keep; // kHeldAbove: the height above the ground the eye keeps at least
    };
    // An edit is kept when its end is not blocked from the own eye and stays 14 from every
    // surface; passing within 7 of the wall's top edge on the way does not count. When the own eye
    // is already nearer the ground than 14, the edit is kept if it gets no nearer and otherwise
    // held at least as high as the own eye, 5. Ending behind the wall, past the rod or under the
    // ground holds it short on the way with the full clearance.
    const Case cases[] = {
        {"a way of no length", {0, 200, -200}, {0, 200, -200}, kEdited, 0},
        {"a way of no length within the clearance", {0, 5, -200}, {0, 5, -200}, kEdited, 0},
        {"a way over the wall's top edge, within its clearance on the way", {0, 107, -200}, {0, 107, 200}, kEdited, 0},
        {"a way across the triangles without area", {0, 300, -200}, {0, 300, 200}, kEdited, 0},
        {"an own eye nearer the ground than the clearance, along it", {0, 5, -300}, {300, 5, -300}, kEdited, 0},
        {"an own eye nearer the ground than the clearance, nearer still", {0, 5, -300}, {0, 2, -200}, kHeldAbove, 5},
        {"an own eye nearer the ground than the clearance, through it", {0, 5, -300}, {0, -50, -200}, kHeldAbove, 5},
        {"an edit under the ground", {0, 100, -300}, {0, -50, -300}, kHeldAbove, kClearance},
        {"an edit behind the wall", {0, 50, -300}, {0, 50, 30}, kHeldAbove, kClearance},
        {"an edit past the rod", {0, 150, -300}, {0, 150, -500}, kHeldAbove, kClearance},
        // The own eye sees the ground's underside, not the stage: nothing holds the edit under it.
        {"an own eye under the ground, the edit above it", {0, -30, -300}, {0, 100, -300}, kEdited, 0},
        {"an own eye under the ground, the edit under it too", {0, -30, -300}, {100, -40, -300}, kEdited, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // HoldEye returns either the edited point unchanged or a point pulled back toward the own
        // eye; the two branches check which.
        const vekVec3 held = scenery.HoldEye(c.own, c.edited, kClearance);
        switch (c.result) {
        case kEdited:
            EXPECT_EQ(held.x, c.edited.x);
            EXPECT_EQ(held.y, c.edited.y);
            EXPECT_EQ(held.z, c.edited.z);
            break;
        case kHeldAbove: {
            // The 1e-3 relative slack allows for float error in the point found.
            EXPECT_GE(held.y, c.keep * (1.0f - 1e-3f)) << "above the ground by what the eye keeps";
            EXPECT_GE(scenery.Clearance(held, kClearance), c.keep * (1.0f - 1e-3f));
            EXPECT_FALSE(scenery.Blocks(c.own, held)) << "on the own eye's side";
            // On the way, short of the edit.
            const vekVec3 way(c.edited.x - c.own.x, c.edited.y - c.own.y, c.edited.z - c.own.z);
            const vekVec3 gone(held.x - c.own.x, held.y - c.own.y, held.z - c.own.z);
            // along is the held point's projection on the way as a fraction of it, 0 at the own
            // eye and 1 at the edit, so the held point must lie before the edit.
            const float along = vekVec3Dot(&gone, &way) / vekVec3Dot(&way, &way);
            EXPECT_GE(along, 0.0f);
            EXPECT_LT(along, 1.0f);
            vekVec3 off;
            vekVec3Cross(&off, &gone, &way);
            // The cross product's length divided by the way's length is the held point's distance
            // from the line of the way; near zero means it was pulled straight back, not sideways.
            EXPECT_NEAR(std::sqrt(vekVec3Dot(&off, &off) / vekVec3Dot(&way, &way)), 0.0f, 1e-2f);
            break;
        }
        }
    }
    // The surfaces near a point: the ground below it, with its normal; none beyond the limit.
    std::vector<vekSurfacePoint> near;
    // The point 10 above the ground is within 14 of it, so the ground alone is found, at (300, 0,
    // -300); at 20 above it is out of reach, and 5 under the line at y = 300 finds nothing because
    // that triangle was dropped.
    scenery.SurfacesNear(vekVec3(300, 10, -300), kClearance, &near);
    ASSERT_EQ(near.size(), 1u);
    EXPECT_NEAR(near[0].point.x, 300.0f, 1e-3f);
    EXPECT_NEAR(near[0].point.y, 0.0f, 1e-3f);
    EXPECT_NEAR(near[0].point.z, -300.0f, 1e-3f);
    // Only the normal's size along y is checked, not which way it faces.
    EXPECT_NEAR(std::fabs(near[0].normal.y), 1.0f, 1e-6f);
    scenery.SurfacesNear(vekVec3(300, 20, -300), kClearance, &near);
    EXPECT_TRUE(near.empty());
    scenery.SurfacesNear(vekVec3(0, 295, 200), kClearance, &near);
    EXPECT_TRUE(near.empty()) << "the line holds nothing";
    // A corner of two surfaces: each of them, nearest point and normal.
    scenery.SurfacesNear(vekVec3(20, 10, -10), kClearance, &near);
    // At (20, 10, -10) the point is 10 above the ground and 10 in front of the wall, both within
    // 14, so each surface is reported with the nearest point straight below or straight ahead.
    ASSERT_EQ(near.size(), 2u);
    for (const vekSurfacePoint& s : near) {
        const bool isGround = std::fabs(s.normal.y) > 0.999f;
        EXPECT_TRUE(isGround || std::fabs(s.normal.z) > 0.999f);
        EXPECT_NEAR(s.point.x, 20.0f, 1e-3f);
        EXPECT_NEAR(s.point.y, isGround ? 0.0f : 10.0f, 1e-3f);
        EXPECT_NEAR(s.point.z, isGround ? -10.0f : 0.0f, 1e-3f);
    }
}

TEST(ShdTextureHook, DarkensAndInvertsOnlyTexturesWhoseFileNameStartsWithShd)
{
    struct Case
    {
        const char* name;
        bool shaded;
    };
    // Only the file name after the last slash or backslash is tested, and its first three letters
    // are matched without case; shd at the end of the name or as a folder name does not count.
    const Case cases[] = {
        {"art/textures/kitchen/Shdfloor.bmp", true},  {"art\\textures\\SHDwall.bmp", true}, {"shd.bmp", true},
        {"art/textures/kitchen/floorshd.bmp", false}, {"art/shd/floor.bmp", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ivekTexture2* t = vekNewTextureArray();
        t->m_name = c.name;
        auto* image = new vekImage;
        image->Create(1, 1, 32, 1.0f, false);
        // Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, as the shifts below read
        // them.
        reinterpret_cast<uint32_t*>(image->m_pixels)[0] = 0xFF6432C8; // r 100, g 50, b 200
        t->SetImage(image);
        ShdTextureHook(t);
        const uint32_t p = reinterpret_cast<uint32_t*>(t->m_image->m_pixels)[0];
        if (c.shaded) {
            // A shaded texture is darkened to 60 percent and then inverted: red 100 becomes 60 and
            // then 255 - 60 = 195, green 50 gives 225 and blue 200 gives 135, each within 1 for
            // rounding; the hook also sets the 0x400 bit of m_flags.
            EXPECT_NEAR(static_cast<int>(p >> 16 & 0xFF), 255 - 60, 1);
            EXPECT_NEAR(static_cast<int>(p >> 8 & 0xFF), 255 - 30, 1);
            EXPECT_NEAR(static_cast<int>(p & 0xFF), 255 - 120, 1);
            EXPECT_EQ(t->m_flags & 0x400u, 0x400u);
        } else {
            // Any other name leaves the pixel, alpha included, and the flag untouched.
            EXPECT_EQ(p, 0xFF6432C8u);
            EXPECT_EQ(t->m_flags & 0x400u, 0u);
        }
        t->Release(true);
    }
}

// ---- Slot files without an engine --------------------------------------------------------------

class StageSetFiles : public ::testing::Test
{
protected:
    // Each test starts from a set on the kitchen location with four attach markers and no skins,
    // bound to SlotHome's project on slot 3; no engine or model is loaded.
    void SetUp() override
    {
        set_.SetProject(&home_.Project());
        set_.m_locationName = "kitchen";
        for (const char* name : {"korim_castle", "tuvo_castle", "pell_castle", "brel_castle"}) {
            ActorSlot slot;
            slot.name = name;
            set_.m_attachMarkers.push_back(slot);
        }
    }

    // home_ is declared first so it is destroyed last: the set goes before its project is deleted
    // and the slot folder removed.
    SlotHome home_;
    StageSet set_;
};

TEST_F(StageSetFiles, NamesFollowKindLocationAndSlotInTheMusicFolder)
{
    const std::string folder = home_.MusicFolder().string();
    // The name is kind, location and the project's slot: light, kitchen and 3, and with slot -1
    // the minus sign goes into the name.
    EXPECT_EQ(set_.FilePath("light"), folder + "/light_kitchen3.txt");
    EXPECT_TRUE(fs::is_directory(folder));
    home_.Project().SetSlot(-1);
    EXPECT_EQ(set_.FilePath("camedit"), folder + "/camedit_kitchen-1.txt");
    // A name that does not fit the 128-character buffer gives no path.
    set_.m_locationName = std::string(130, 'k');
    // FilePath answers with an empty string, and a save built on it fails rather than writing
    // anywhere.
    EXPECT_EQ(set_.FilePath("actor"), "");
    EXPECT_FALSE(set_.SaveLighting());
}

TEST_F(StageSetFiles, ActorLightPropAndCameraEditFilesHaveTheExactFormats)
{
    // Only marker 1 has a skin; the actor file below writes every other marker's name as its skin.
    set_.m_attachMarkers[1].skin = "tuvo_zombie";
    set_.m_lightingChoice = 1;
    const int order[] = {4, 3, 2, 1, 0};
    std::copy(order, order + 5, set_.m_cameraOrder);
    ASSERT_TRUE(set_.SaveActors());
    ASSERT_TRUE(set_.SaveProps());
    ASSERT_TRUE(set_.SaveCameraEdits());
    ASSERT_TRUE(set_.SaveLighting());
    const fs::path dir = home_.MusicFolder();
    // The actor file is the marker count and then one "name skin" line per marker, in marker
    // order.
    EXPECT_EQ(ReadText(dir / "actor_kitchen3.txt"),
              "4\nkorim_castle korim_castle\ntuvo_castle tuvo_zombie\npell_castle pell_castle\n"
              "brel_castle brel_castle\n");
    EXPECT_TRUE(fs::exists(dir / "camsel_kitchen3.txt"));
    // The light file is the version 1.200000 on its own line and then the choice, with no newline
    // after it; the prop file is empty when there are no props.
    EXPECT_EQ(ReadText(dir / "light_kitchen3.txt"), "1.200000\n1");
    EXPECT_TRUE(fs::exists(dir / "prop_kitchen3.txt"));
    EXPECT_EQ(fs::file_size(dir / "prop_kitchen3.txt"), 0u);

    std::string block;
    // With nothing edited, each of the five camera edits writes the same block: six identity
    // matrices in fixed six-place form, then the fields below.
    const char* identity = "1.000000 0.000000 0.000000 0.000000\n0.000000 1.000000 0.000000 0.000000\n"
                           "0.000000 0.000000 1.000000 0.000000\n0.000000 0.000000 0.000000 1.000000\n";
    for (int i = 0; i < 6; i++)
        block += identity;
    block += "0.000000 0.000000 0.000000\n"
             "1 0.000000\n0 0.000000\n0 0.000000\n0 0.000000\n0 0.000000\n"
             "1\n1000000.000000\n0.523599\n0.523599\n"
             "0\n-1\n1\n0\n0\n"
             "0.000000 0.000000 0.000000\n0\n0\n";
    // The camera edit file opens with its version, the camera order as set with a space after each
    // number, and the count of edits, 5.
    std::string expected = "1.710000\n4 3 2 1 0 \n5\n";
    for (int i = 0; i < 5; i++)
        expected += block;
    EXPECT_EQ(ReadText(dir / "camedit_kitchen3.txt"), expected);
    // Saves write a .tmp file beside the target first; none may remain after a successful save.
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

TEST_F(StageSetFiles, LightFileVersionAndChoice)
{
    const fs::path file = home_.MusicFolder() / "light_kitchen3.txt";
    struct Case
    {
        const char* text;
        bool result;
        int choice;
    };
    // A choice is taken only under version 1.2, read as a number so 1.2 and 1.200000 match; 1.3
    // and an unreadable version load nothing and still succeed, as does an empty file. Under the
    // right version a missing or unreadable choice fails and leaves 7, and 5 is taken as it
    // stands.
    const Case cases[] = {
        {"1.200000\n1", true, 1}, {"1.3\n1", true, 7},      {"1.2\n5", true, 5},       {"", true, 7},
        {"x 1", true, 7},         {"1.200000\n", false, 7}, {"1.200000\nq", false, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        set_.m_lightingChoice = 7;
        WriteText(file, c.text);
        EXPECT_EQ(set_.LoadLighting(), c.result);
        EXPECT_EQ(set_.m_lightingChoice, c.choice);
    }
    // A missing light file is no failure and keeps the choice.
    fs::remove(file);
    set_.m_lightingChoice = 7;
    EXPECT_TRUE(set_.LoadLighting());
    EXPECT_EQ(set_.m_lightingChoice, 7);
}

TEST_F(StageSetFiles, AFailedWriteKeepsTheOldFileAndReportsFailure)
{
    ASSERT_TRUE(set_.SaveLighting());
    const fs::path dir = home_.MusicFolder();
    const std::string before = ReadText(dir / "light_kitchen3.txt");
    set_.m_lightingChoice = 2;
    // The temporary file cannot be made: a folder stands in its place.
    fs::create_directory(dir / "light_kitchen3.txt.tmp");
    // The save fails when the temporary file cannot be made, and the target keeps its old text.
    EXPECT_FALSE(set_.SaveLighting());
    EXPECT_EQ(ReadText(dir / "light_kitchen3.txt"), before);
    fs::remove(dir / "light_kitchen3.txt.tmp");
    // The target cannot be replaced: it is a non-empty folder.
    fs::create_directories(dir / "prop_kitchen3.txt" / "x");
    EXPECT_FALSE(set_.SaveProps());
    // When replacing the target fails, the temporary file is removed again.
    EXPECT_FALSE(fs::exists(dir / "prop_kitchen3.txt.tmp"));
    // The earlier failures leave nothing behind: the next save writes choice 2.
    EXPECT_TRUE(set_.SaveLighting());
    EXPECT_EQ(ReadText(dir / "light_kitchen3.txt"), "1.200000\n2");
}

TEST_F(StageSetFiles, ASaveIntoAReadOnlyFolderFailsAndKeepsTheOldFiles)
{
    // The super-user can write into a read-only folder, so the saves would not fail there.
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the super-user";
    ASSERT_TRUE(set_.SaveActors());
    ASSERT_TRUE(set_.SaveCameraEdits());
    ASSERT_TRUE(set_.SaveLighting());
    const fs::path dir = home_.MusicFolder();
    const std::string actors = ReadText(dir / "actor_kitchen3.txt");
    const std::string edits = ReadText(dir / "camedit_kitchen3.txt");
    set_.m_attachMarkers[0].skin = "other";
    set_.m_cameraOrder[0] = 1;
    set_.m_cameraOrder[1] = 0;
    set_.m_lightingChoice = 1;
    // With read and search but no write, files in the folder can be read but none can be made or
    // replaced.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(set_.SaveActors());
    EXPECT_FALSE(set_.SaveCameraEdits());
    EXPECT_FALSE(set_.SaveLighting());
    // Write permission is restored before the reads and before SlotHome removes the folder.
    fs::permissions(dir, fs::perms::owner_all);
    EXPECT_EQ(ReadText(dir / "actor_kitchen3.txt"), actors);
    EXPECT_EQ(ReadText(dir / "camedit_kitchen3.txt"), edits);
    // The light file keeps choice 0, the set's default, not the 1 set above.
    EXPECT_EQ(ReadText(dir / "light_kitchen3.txt"), "1.200000\n0");
}

// ---- With the engine and the generated content --------------------------------------------------

class StageSetContent : public EngineFixture
{
protected:
    void SetUp() override
    {
        // If the engine fixture failed fatally, the rest of the setup is skipped.
        EngineFixture::SetUp();
        if (HasFatalFailure())
            return;
        // Scenes, actors and textures are found under the generated content folder.
        engine_->m_rootFolder = kContent.string();
        engine_->SetModelFolder(kContent.c_str(), false);
        home_ = std::make_unique<SlotHome>();
        // SetTime writes the camera's shared animation time, so it is saved here and put back in
        // TearDown for the tests that follow.
        savedAnimationTime_ = vekCamera::s_animationTime;
    }
    void TearDown() override
    {
        vekCamera::s_animationTime = savedAnimationTime_;
        // The sets are destroyed first, while their project and the engine still exist;
        // LoadLocation installs ShdTextureHook on the texture manager, so the callback is cleared
        // before the engine is torn down.
        sets_.clear();
        home_.reset();
        if (engine_)
            engine_->m_textureManager.m_newTextureCallback = nullptr;
        EngineFixture::TearDown();
    }

    StageSet& NewSet()
    {
        // Each set is held by a unique_ptr, so the reference returned stays valid as sets_ grows;
        // every set asks the scratch project, on slot 3.
        sets_.push_back(std::make_unique<StageSet>());
        sets_.back()->SetProject(&home_->Project());
        return *sets_.back();
    }

    // Copies the default remake's files of a location into the scratch slot 3.
    void InstallSlotFiles(const std::string& location)
    {
        // The five slot file kinds are copied from slot 0 names to slot 3 names; overwriting lets
        // the location loop install over earlier copies.
        for (const char* kind : {"actor", "camsel", "camedit", "light", "prop"})
            fs::copy_file(kFixtures / "mymods" / "music02" / (std::string(kind) + "_" + location + "0.txt"),
                          home_->MusicFolder() / (std::string(kind) + "_" + location + "3.txt"),
                          fs::copy_options::overwrite_existing);
    }

    void ExpectActorsOnMarkers(const StageSet& set)
    {
        // An actor that did not load has no root and is skipped. Each other root carries its
        // marker's world matrix as post transform, compared exactly, and the identity as pre
        // transform.
        for (int i = 0; i < set.ActorCount(); i++) {
            SCOPED_TRACE(i);
            vekFrame* root = set.ActorRoot(i);
            if (!root)
                continue;
            ASSERT_NE(root->m_postTransform, nullptr);
            EXPECT_TRUE(SameMatrix(root->m_postTransform->second, set.m_attachMarkers[i].marker->m_world));
            ASSERT_NE(root->m_preTransform, nullptr);
            EXPECT_TRUE(SameMatrix(root->m_preTransform->second, vekMatrix()));
        }
    }

    std::unique_ptr<SlotHome> home_;
    std::vector<std::unique_ptr<StageSet>> sets_;
    float savedAnimationTime_ = 0.0f;
};

TEST_F(StageSetContent, EveryLocationLoadsWithTheBandOnItsMarkersAndTheGroundHidden)
{
    // Every location gets the default remake's slot files, so each marker's skin is its own name
    // and all four actors load.
    for (const std::string& location : contentgen::StageNames()) {
        SCOPED_TRACE(location);
        InstallSlotFiles(location);
        StageSet& set = NewSet();
        ASSERT_TRUE(set.LoadLocation(location.c_str()));
        EXPECT_EQ(set.LocationName(), location);
        ASSERT_EQ(set.m_attachMarkers.size(), 4u);
        ASSERT_EQ(set.ActorCount(), 4);
        for (int i = 0; i < 4; i++) {
            const std::string folder = contentgen::kBand[i].actor;
            EXPECT_NE(set.FindActorSlot(folder.c_str()), nullptr) << folder;
            EXPECT_EQ(set.m_attachMarkers[i].skin, set.m_attachMarkers[i].name);
            EXPECT_NE(set.ActorModel(i), nullptr);
        }
        ExpectActorsOnMarkers(set);
        vekFrame* ground = set.GroundFrame();
        ASSERT_NE(ground, nullptr);
        EXPECT_STREQ(ground->GetName(), "_i_Ground");
        // The ground frame itself is hidden, but not its subtree, and its first child stays
        // visible.
        EXPECT_TRUE(ground->m_flags & VEK_FRAME_HIDDEN);
        EXPECT_FALSE(ground->m_flags & VEK_FRAME_HIDDEN_SUBTREE);
        ASSERT_NE(ground->m_firstChild, nullptr);
        EXPECT_FALSE(ground->m_firstChild->m_flags & (VEK_FRAME_HIDDEN | VEK_FRAME_HIDDEN_SUBTREE));
        // Markers go into the set being loaded, not the project's current one.
        EXPECT_TRUE(home_->Project().CurrentSet()->m_attachMarkers.empty());
        // The fixed camera is made at the first marker.
        EXPECT_NE(set.FindFrame("_mmFixedCamera_"), nullptr);
        EXPECT_NE(set.FindFrame("_mmFixedCamera_.Target"), nullptr);
    }
}

TEST_F(StageSetContent, TheLocationsSceneryBlocksTheSightAndTheBandDoesNot)
{
    StageSet& set = NewSet();
    ASSERT_TRUE(set.LoadLocation("castle"));
    // Through the first band member from in front of it to behind it, at its chest.
    vekFrame* member = set.ActorRoot(0);
    ASSERT_NE(member, nullptr);
    // The feet are the translation row of the member's world matrix; the segment runs 125 above
    // them, from 220 on one side to 140 on the other, through the member's body.
    const vekVec3 feet(member->m_world.m[12], member->m_world.m[13], member->m_world.m[14]);
    const vekVec3 before(feet.x, feet.y + 125.0f, feet.z - 220.0f), after(feet.x, feet.y + 125.0f, feet.z + 140.0f);
    struct Case
    {
        const char* what;
        vekVec3 from, to;
        bool castle, jail;
    };
    // The hidden ground frame still blocks sight; the band members never do.
    const Case cases[] = {
        {"through the back wall", {0, 200, 800}, {0, 200, 1000}, true, false},
        {"through a column", {540, 200, -600}, {540, 200, -400}, true, true},
        {"through the floor, under the hidden ground frame", {300, 100, -600}, {300, -100, -600}, true, true},
        {"across the open hall", {0, 300, -600}, {0, 300, -200}, false, false},
        {"through a band member", before, after, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(set.SightBlocked(c.from, c.to), c.castle);
    }
    // Another location brings its own scenery; without one nothing is in the way.
    ASSERT_TRUE(set.LoadLocation("jail"));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "jail: " << c.what);
        EXPECT_EQ(set.SightBlocked(c.from, c.to), c.jail);
    }
    set.ReleaseContents();
    // After ReleaseContents the set has no scenery, and the case blocked in the castle is open.
    EXPECT_FALSE(set.SightBlocked(cases[0].from, cases[0].to));
}

TEST_F(StageSetContent, LoadingTheSameLocationAgainLoadsNothing)
{
    StageSet& set = NewSet();
    ASSERT_TRUE(set.LoadLocation("kitchen"));
    vekFile* file = set.GetFile();
    // The reference count and the actor model are taken before the second load to show it took no
    // new reference and made no new model.
    const int32_t refs = file->m_refCount;
    vekEntity* actor = set.ActorModel(0);
    ASSERT_TRUE(set.LoadLocation("kitchen"));
    EXPECT_EQ(set.GetFile(), file);
    EXPECT_EQ(file->m_refCount, refs);
    EXPECT_EQ(set.ActorModel(0), actor);
}

TEST_F(StageSetContent, TwoSetsOnOneLocationEachKeepTheirReference)
{
    StageSet& a = NewSet();
    StageSet& b = NewSet();
    ASSERT_TRUE(a.LoadLocation("jail"));
    ASSERT_TRUE(b.LoadLocation("jail"));
    // Both sets hold the one loaded file; releasing one leaves the other's reference and frames
    // until it too is released.
    ASSERT_EQ(a.GetFile(), b.GetFile());
    a.ReleaseContents();
    ASSERT_NE(b.GetFile(), nullptr);
    EXPECT_GE(b.GetFile()->m_refCount, 1);
    EXPECT_NE(b.FindFrame("_i_Ground"), nullptr);
    b.ReleaseContents();
    EXPECT_EQ(b.GetFile(), nullptr);
}

TEST_F(StageSetContent, ALocationWithoutItsOwnTextureFolderUsesTheOneWithoutDigits)
{
    StageSet& set = NewSet();
    // The texture folder and hook are set even though the scene file is missing, with the digits
    // dropped from jail3 to find art/textures/jail.
    EXPECT_FALSE(set.LoadLocation("jail3")); // no such scene file; the name stays
    EXPECT_EQ(set.LocationName(), "jail3");
    EXPECT_EQ(engine_->m_textureFolder, (kContent / "art/textures/jail").string());
    EXPECT_EQ(engine_->m_textureManager.m_newTextureCallback, &ShdTextureHook);
}

TEST_F(StageSetContent, AnActorThatFailsToLoadLeavesTheOthersOnTheirOwnMarkers)
{
    // Marker 0's skin names an actor that is not in the content.
    WriteText(home_->MusicFolder() / "actor_castle3.txt",
              "4\nkorim_castle missing_actor\ntuvo_castle tuvo_castle\npell_castle pell_castle\n"
              "brel_castle brel_castle\n");
    StageSet& set = NewSet();
    ASSERT_TRUE(set.LoadLocation("castle"));
    ASSERT_EQ(set.ActorCount(), 4);
    EXPECT_EQ(set.ActorModel(0), nullptr);
    EXPECT_EQ(set.ActorRoot(0), nullptr);
    // A failed actor is marked with skin "-", and its slot stays in the lists with no model or
    // root.
    EXPECT_EQ(set.m_attachMarkers[0].skin, "-");
    for (int i = 1; i < 4; i++) {
        EXPECT_NE(set.ActorRoot(i), nullptr) << i;
        EXPECT_EQ(set.m_attachMarkers[i].skin, set.m_attachMarkers[i].name);
    }
    ExpectActorsOnMarkers(set);
    // Marker 5 does not exist: nothing loads.
    EXPECT_FALSE(set.SetActorSkin(5, "korim_castle"));
    EXPECT_EQ(set.ActorCount(), 4);
    // Every user of the actors copes with the gap.
    set.PlayAnimations(0.0f);
    set.SetTime(3.0f);
    set.PauseAnimations();
    set.StopAnimations();
    set.UpdateAttachment();
    // Activate still succeeds with a gap in the actors.
    EXPECT_TRUE(set.Activate(2, true));
    set.SetupCameras(false);
}

// A skin that climbs from the content's actors folder to a scratch folder holding an actor.
class ElsewhereActor
{
public:
    ElsewhereActor()
    {
        // The copy of the first band actor's geometry makes a load from here possible, so only the
        // refusal can keep it from loading.
        char pattern[] = "/tmp/scenoria-elsewhere-XXXXXX";
        folder_ = mkdtemp(pattern);
        const std::string actor = contentgen::kBand[0].actor;
        fs::copy_file(kContent / "actors" / actor / "geom_main.vek", folder_ / "geom_main.vek");
        // One "../" per part of the actors folder's path after its root climbs to the root; for
        // actors at /a/b/actors that gives "../../../", and the scratch folder's path without its
        // leading slash follows.
        for (const auto& part : fs::canonical(kContent / "actors").relative_path()) {
            (void)part;
            skin_ += "../";
        }
        skin_ += folder_.relative_path().string();
    }
    ~ElsewhereActor()
    {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    ElsewhereActor(const ElsewhereActor&) = delete;
    ElsewhereActor& operator=(const ElsewhereActor&) = delete;

    const std::string& Skin() const { return skin_; }
    // Whether the engine loaded a file from the scratch folder.
    static bool Loaded(vekEngineBase& engine)
    {
        // Walks the loader's loaded files by index until it returns none, looking for the scratch
        // folder's name in each file's name.
        for (int32_t i = 0; vekFile* file = engine.m_loader.GetLoadedFile(i); i++)
            if (std::string(file->GetName()).find("scenoria-elsewhere-") != std::string::npos)
                return true;
        return false;
    }

private:
    fs::path folder_;
    std::string skin_;
};

TEST_F(StageSetContent, ASkinLeadingOutsideTheContentRefusesTheActorFileAndLoadsNothingFromThere)
{
    ElsewhereActor elsewhere;
    // The skin must fit the 127 characters a name may have, so it is refused for where it leads,
    // not for its length.
    ASSERT_LE(elsewhere.Skin().size(), 127u);
    WriteText(home_->MusicFolder() / "actor_castle3.txt",
              "4\nkorim_castle " + elsewhere.Skin() +
                  "\ntuvo_castle tuvo_castle\npell_castle pell_castle\nbrel_castle brel_castle\n");
    StageSet& set = NewSet();
    ASSERT_TRUE(set.LoadLocation("castle"));
    // Nothing under the scratch folder was loaded.
    EXPECT_FALSE(ElsewhereActor::Loaded(*engine_));
    // The refused file changes nothing: every actor stands under its own name.
    ASSERT_EQ(set.ActorCount(), 4);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(set.m_attachMarkers[i].skin, set.m_attachMarkers[i].name) << i;
        EXPECT_NE(set.ActorModel(i), nullptr) << i;
    }
    // Loading the actor file again reports the refusal.
    EXPECT_FALSE(set.LoadActors());

    // The screens' ways in refuse the name too.
    EXPECT_FALSE(set.SetActorSkin(0, elsewhere.Skin().c_str()));
    // A refused skin leaves the marker with "-".
    EXPECT_EQ(set.m_attachMarkers[0].skin, "-");
    EXPECT_FALSE(set.SetActorTextureSet(elsewhere.Skin().c_str(), 1));
    EXPECT_FALSE(set.LoadActorModel(elsewhere.Skin().c_str(), "Bone_base", "body", 0));
    EXPECT_FALSE(ElsewhereActor::Loaded(*engine_));
    StageSet& other = NewSet();
    // A location name that climbs out of the content through the actors folder loads no file.
    EXPECT_FALSE(other.LoadLocation(("../actors/" + elsewhere.Skin()).c_str()));
    EXPECT_EQ(other.GetFile(), nullptr);
    EXPECT_FALSE(ElsewhereActor::Loaded(*engine_));
}

TEST_F(StageSetContent, ActorSkinsCarryTheirTextureSetDigit)
{
    WriteText(home_->MusicFolder() / "actor_castle3.txt",
              "4\nkorim_castle korim_castle(2)\ntuvo_castle tuvo_castle(12)\npell_castle pell_castle(x)\n"
              "brel_castle brel_castle(9)\n");
    StageSet& set = NewSet();
    ASSERT_TRUE(set.LoadLocation("castle"));
    struct Expect
    {
        const char* skin;
        int textureSet;
    };
    // A skin may end in one digit in brackets, taken as its texture set: (2) and (9) load, while
    // (12) and (x) fail the actor, which gets "-" and set 0.
    const Expect expect[] = {{"korim_castle", 2}, {"-", 0}, {"-", 0}, {"brel_castle", 9}};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(set.m_attachMarkers[i].skin, expect[i].skin) << i;
        EXPECT_EQ(set.m_attachMarkers[i].textureSet, expect[i].textureSet) << i;
    }
}

TEST_F(StageSetContent, TheMiscFileSetsCostumesOnlyInSceneZeroAndOnlyFromItsFirstFourLines)
{
    VideoProject& project = home_->Project();
    ASSERT_TRUE(project.Actors().Load((kContent / "modules" / "Vantrel").c_str(), "actors"));
    for (const char* actor : {"korim_castle", "tuvo_castle", "pell_castle", "brel_castle"}) {
        CatalogueEntry* entry = project.Actors().EntryAt(project.Actors().FindEntry(actor, true));
        ASSERT_NE(entry, nullptr) << actor;
        // Each band actor's catalogue item is given three variants, so 0 to 2 are the only
        // variants the misc file can pick.
        entry->items[static_cast<size_t>(FindCatalogueItem(entry, actor))].variants = {"plain", "zombie", "devil"};
    }
    auto variantOf = [&](const char* actor) {
        CatalogueEntry* entry = project.Actors().EntryAt(project.Actors().FindEntry(actor, true));
        return entry->items[static_cast<size_t>(FindCatalogueItem(entry, actor))].currentVariant;
    };
    const fs::path misc = home_->MusicFolder() / "misc3.txt";
    struct Case
    {
        int scene;
        const char* text;
        bool result;
        int korim, tuvo, pell, brel;
    };
    // In the first case tuvo 5 is past the three variants and ignored, and the fifth and sixth
    // lines would have changed korim and tuvo. In the third, the unreadable tuvo line fails the
    // load after pell was set and before brel. In scene 2 nothing is applied.
    const Case cases[] = {
        // Six lines: the fifth and sixth are not read; a variant the item lacks is ignored.
        {0, "korim_castle 2\ntuvo_castle 5\npell_castle 1\nbrel_castle 2\nkorim_castle 0\ntuvo_castle 1\n", true, 2, 0,
         1, 2},
        {0, "nobody 1\ntuvo_castle -1\n", true, 0, 0, 0, 0},
        {0, "pell_castle 1\ntuvo_castle x\nbrel_castle 2\n", false, 0, 0, 1, 0},
        {0, "", true, 0, 0, 0, 0},
        {2, "korim_castle 2\n", true, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Every variant goes back to 0 before each case, so a value other than 0 was set by that
        // case's file.
        for (const char* actor : {"korim_castle", "tuvo_castle", "pell_castle", "brel_castle"}) {
            CatalogueEntry* entry = project.Actors().EntryAt(project.Actors().FindEntry(actor, true));
            entry->items[static_cast<size_t>(FindCatalogueItem(entry, actor))].currentVariant = 0;
        }
        WriteText(misc, c.text);
        project.SetCurrentScene(c.scene);
        StageSet& set = NewSet();
        ASSERT_TRUE(set.LoadLocation("castle"));
        EXPECT_EQ(set.LoadActors(), c.result);
        EXPECT_EQ(variantOf("korim_castle"), c.korim);
        EXPECT_EQ(variantOf("tuvo_castle"), c.tuvo);
        EXPECT_EQ(variantOf("pell_castle"), c.pell);
        EXPECT_EQ(variantOf("brel_castle"), c.brel);
        set.ReleaseContents();
    }
    project.SetCurrentScene(0);
}

TEST_F(StageSetContent, TextureSetsThatTheActorHasAreLoadedOthersAreIgnored)
{
    StageSet& set = NewSet();
    ASSERT_TRUE(set.LoadLocation("castle"));
    // Set 3 exists for korim_castle and its folder becomes the engine's texture folder; set 7 and
    // an unknown actor fail.
    EXPECT_TRUE(set.SetActorTextureSet("korim_castle", 3));
    EXPECT_EQ(engine_->m_textureFolder, (kContent / "art/textures/actors/korim_castle/set3").string());
    EXPECT_FALSE(set.SetActorTextureSet("korim_castle", 7));
    EXPECT_FALSE(set.SetActorTextureSet("nobody", 1));
}

TEST_F(StageSetContent, SongTimeMovesTheLocationClipAndActorsExceptTheOwnTimeClip)
{
    StageSet& set = NewSet();
    ASSERT_TRUE(set.LoadLocation("graveyard"));
    set.PlayAnimations(0.0f);
    vekFrame* root = set.GetRootFrame();
    const float rate = root->m_clip.rate;
    const float start = root->m_clip.start;
    ASSERT_GT(rate, 0.0f);
    // The length is the clip's span in seconds at its rate, and a start of 0 returns that length.
    EXPECT_NEAR(set.AnimationLength(), (root->m_clip.end - start) / rate, 1e-4f);
    EXPECT_NEAR(set.SetStartTime(0.0f), set.AnimationLength(), 1e-4f);

    // With start 0, 2.5 seconds of song gives 2.0 seconds of clip, and with start 1.0, 4.5 seconds
    // gives 3.0: the clip runs half a second plus the start behind the song. At 0.3 seconds the
    // clip is held at its first frame but marked changed.
    set.SetTime(0.3f);
    EXPECT_EQ(root->m_time, start);
    EXPECT_EQ(root->m_changed, 1);
    set.SetTime(2.5f);
    EXPECT_FLOAT_EQ(root->m_time, 2.0f * rate + start);
    // The camera's shared animation time follows the root's.
    EXPECT_FLOAT_EQ(vekCamera::s_animationTime, root->m_time);

    set.SetStartTime(1.0f);
    vekEntity* own = set.ActorModel(2);
    // Actor 2's file is put on clip 3 and its root on a time no song time gives; SetTime leaves
    // that actor alone while moving the location and actor 0.
    own->GetFile()->m_currentClip = 3;
    own->GetRootFrame()->m_time = 123.0f;
    set.SetTime(4.5f);
    EXPECT_FLOAT_EQ(root->m_time, 3.0f * rate + start);
    EXPECT_EQ(own->GetRootFrame()->m_time, 123.0f);
    vekFrame* actor = set.ActorRoot(0);
    EXPECT_FLOAT_EQ(actor->m_time, 3.0f * actor->m_clip.rate + actor->m_clip.start);
}

TEST_F(StageSetContent, HallwayAndKitchenUpdateOneActorPerViewport)
{
    struct Case
    {
        const char* location;
        int viewport;
        bool flag;
        std::vector<bool> updated;
    };
    // In the hallway and the kitchen only the actor for the viewport's camera is updated, so
    // viewport 3's camera 1 updates actor 1 and viewport 5's camera 3 updates actor 3; in the
    // castle all four are.
    const Case cases[] = {
        {"hallway", 3, true, {false, true, false, false}},  {"hallway", 5, true, {false, false, false, true}},
        {"hallway", 8, true, {true, false, false, false}}, // matches none of 2 to 5: actor 0
        {"hallway", 9, true, {false, false, true, false}}, // same object as viewport 4
        {"hallway", 3, false, {false, true, false, false}}, {"kitchen", 2, true, {true, false, false, false}},
        {"castle", 3, true, {true, true, true, true}},
    };
    vekViewport* viewports = engine_->m_viewports.m_viewports;
    // Viewports 2 to 5 show cameras 0 to 3; viewport 8 shows camera 7 and viewport 9 camera 2, the
    // same as viewport 4.
    for (int v = 2; v <= 5; v++)
        viewports[v].cameraIndex = v - 2;
    viewports[8].cameraIndex = 7;
    viewports[9].cameraIndex = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.location) + " " + std::to_string(c.viewport));
        StageSet& set = NewSet();
        ASSERT_TRUE(set.LoadLocation(c.location));
        vekMatrix zero;
        for (float& e : zero.m)
            e = 0.0f;
        // Every actor's world matrix is zeroed, so one that is not zero afterwards was updated for
        // this viewport.
        for (int i = 0; i < set.ActorCount(); i++)
            set.ActorRoot(i)->m_world = zero;
        // The default light is put on point first so the checks show UpdateForViewport set it to
        // directional with y -0.7.
        engine_->m_lightManager.m_default.type = VEK_LIGHT_POINT;
        ASSERT_TRUE(set.UpdateForViewport(c.viewport, c.flag));
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(!SameMatrix(set.ActorRoot(i)->m_world, zero), c.updated[i]) << "actor " << i;
        EXPECT_EQ(engine_->m_lightManager.m_default.type, VEK_LIGHT_DIRECTIONAL);
        EXPECT_FLOAT_EQ(engine_->m_lightManager.m_default.direction.y, -0.7f);
    }
}

TEST_F(StageSetContent, TheSceneDecidesWhichCameraNameIsRemoved)
{
    struct Case
    {
        int scene;
        bool cameraRemoved, userCameraRemoved;
    };
    // Scenes 0, 2 and 4 remove the camera named Camera, scene 3 removes UserCamera, and scene 5
    // removes neither; at most one goes.
    const Case cases[] = {{0, true, false}, {2, true, false}, {3, false, true}, {4, true, false}, {5, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        StageSet& set = NewSet();
        ASSERT_TRUE(set.LoadLocation("jail"));
        vekFile* file = set.GetFile();
        ASSERT_GE(file->CameraParamsCount(), 2);
        // The first two cameras are renamed so both names are present whatever the jail file
        // holds.
        file->GetCameraParams(0)->eyeFrame->SetName("Camera");
        file->GetCameraParams(1)->eyeFrame->SetName("UserCamera");
        const int before = file->CameraParamsCount();
        home_->Project().SetCurrentScene(c.scene);
        ivekScene2 screen(32);
        set.BindCameras(&screen);
        auto has = [&](const char* name) {
            for (int i = 0; i < file->CameraParamsCount(); i++)
                if (std::string(file->GetCameraParams(i)->eyeFrame->GetName()) == name)
                    return true;
            return false;
        };
        EXPECT_EQ(has("Camera"), !c.cameraRemoved);
        EXPECT_EQ(has("UserCamera"), !c.userCameraRemoved);
        EXPECT_EQ(file->CameraParamsCount(), before - (c.cameraRemoved || c.userCameraRemoved ? 1 : 0));
        // The fixed camera follows the location's cameras.
        vekCamera* fixed = screen.ObjectAt(file->CameraParamsCount());
        ASSERT_NE(fixed, nullptr);
        EXPECT_STREQ(fixed->m_params.eyeFrame->GetName(), "_mmFixedCamera_");
        EXPECT_STREQ(fixed->m_params.targetFrame->GetName(), "_mmFixedCamera_.Target");
        set.ReleaseContents();
        // The renames and removal were made in the loaded file, which sets on one location share;
        // unloading it makes the next case load the jail afresh.
        engine_->m_loader.UnloadAll();
        home_->Project().SetCurrentScene(0);
    }
}

TEST_F(StageSetContent, CameraEditsKeepTheFullAnimationAndHoldTheFirstKey)
{
    StageSet& set = NewSet();
    ASSERT_TRUE(set.LoadLocation("castle"));
    vekCameraParams* first = set.GetFile()->GetCameraParams(0);
    vekFrame* eye = first->eyeFrame;
    ASSERT_NE(eye, nullptr);
    ASSERT_NE(eye->m_set, nullptr);
    const vekAnimTrack* track = eye->m_set->GetTrack(0);
    ASSERT_NE(track, nullptr);
    // The location's camera path: more than one key, all kept.
    EXPECT_GT(track->m_positionKeysTCB.Count() + track->m_positionKeys.Count(), 2);
    const CameraEdit& edit = set.m_cameraEdits[0];
    // The first edit holds a snapshot of the first location camera and uses only its first key,
    // whose time and x and z position it copies into key 0's pose.
    EXPECT_EQ(edit.m_saved, 1);
    EXPECT_EQ(edit.m_savedParams.eyeFrame, eye);
    EXPECT_EQ(edit.m_keyUsed[0], 1);
    for (int k = 1; k < 5; k++)
        EXPECT_EQ(edit.m_keyUsed[k], 0);
    // The first key comes from the TCB keys if the track has any, otherwise from the linear ones.
    const vekKey* key = track->m_positionKeysTCB.Count() > 0
                            ? static_cast<const vekKey*>(track->m_positionKeysTCB.At(0))
                            : track->m_positionKeys.At(0);
    ASSERT_NE(key, nullptr);
    const vekVec3 value = track->m_positionKeysTCB.Count() > 0 ? track->m_positionKeysTCB.At(0)->value
                                                               : track->m_positionKeys.At(0)->value;
    EXPECT_EQ(edit.m_keyTimes[0], key->time);
    EXPECT_EQ(edit.m_keyPoses[0].m[12], value.x);
    EXPECT_EQ(edit.m_keyPoses[0].m[14], value.z);
    // The target was found in the location, not made again.
    EXPECT_EQ(edit.m_usesTargetFrame, 1);
    EXPECT_EQ(edit.m_useFrameOrientation, 0);
}

TEST_F(StageSetContent, ATargetFrameIsMadeUnderTheSetRootWhenMissing)
{
    StageSet& set = NewSet();
    ASSERT_TRUE(set.LoadLocation("kitchen"));
    // CreateCameraFrames makes an eye frame Cam1 and a target Cam1.Target; removing the target
    // leaves an eye without one.
    vekFrame* eye = set.CreateCameraFrames("Cam1", vekVec3(0, 100, -300), vekVec3(0, 0, 0));
    ASSERT_NE(eye, nullptr);
    set.GetRootFrame()->RemoveChild(set.FindFrame("Cam1.Target"), false);
    ASSERT_EQ(set.FindFrame("Cam1.Target"), nullptr);
    vekCamera camera;
    camera.m_params.eyeFrame = eye;
    CameraEdit& edit = set.m_cameraEdits[4];
    // Edit 4 is reset so InitFromCamera starts from nothing.
    edit.Reset();
    edit.InitFromCamera(&camera);
    vekFrame* target = set.FindFrame("Cam1.Target");
    ASSERT_NE(target, nullptr);
    // The remade target hangs under the set's root frame and is bound to the camera.
    EXPECT_EQ(target->GetParent(), set.GetRootFrame());
    EXPECT_EQ(camera.m_params.targetFrame, target);
}

TEST_F(StageSetContent, DisabledLightsAddNoEngineLightAndDirectionalOnesNoRange)
{
    StageSet& set = NewSet();
    // Light 0 keeps its defaults, enabled with type 2; light 1 is off; lights 2 and 3 are on with
    // types 1 and 0 and a range each.
    set.m_lights[1].enabled = 0;
    set.m_lights[2].enabled = 1;
    set.m_lights[2].type = 1;
    set.m_lights[2].range = 500.0f;
    set.m_lights[3].enabled = 1;
    set.m_lights[3].type = 0;
    set.m_lights[3].range = 300.0f;
    set.m_lightAmbient = 0xff102030;
    ASSERT_TRUE(set.CreateLights());
    vekLightManager& lights = engine_->m_lightManager;
    // Three enabled lights make three engine lights; the disabled one has no handle, and handles
    // keep the set's light numbering.
    EXPECT_EQ(lights.LightCount(), 3);
    EXPECT_EQ(lights.Ambient(), 0xff102030u);
    EXPECT_EQ(set.m_lightHandles[1], nullptr);
    ASSERT_NE(set.m_lightHandles[0], nullptr);
    // Type 2 becomes a directional light and type 1 a spot; the directional light's range is
    // neither the 300 given to light 3 nor 1600.
    EXPECT_EQ(set.m_lightHandles[0]->m_desc.type, VEK_LIGHT_DIRECTIONAL);
    EXPECT_NE(set.m_lightHandles[0]->m_desc.range, 300.0f);
    EXPECT_NE(set.m_lightHandles[0]->m_desc.range, 1600.0f);
    EXPECT_EQ(set.m_lightHandles[2]->m_desc.range, 500.0f);
    EXPECT_EQ(set.m_lightHandles[3]->m_desc.range, 300.0f);
    EXPECT_EQ(set.m_lightHandles[2]->m_desc.type, VEK_LIGHT_SPOT);
}

TEST_F(StageSetContent, SavedFilesLoadAndSaveAgainByteForByte)
{
    StageSet& first = NewSet();
    ASSERT_TRUE(first.LoadLocation("kitchen"));
    first.m_attachMarkers[2].skin = "tuvo_castle";
    const int order[] = {2, 0, 1, 4, 3};
    std::copy(order, order + 5, first.m_cameraOrder);
    first.m_lightingChoice = 1;
    // The cameras are set up and two entries put on the camera timeline, so its count can be
    // compared after reloading.
    first.SetupCameras(true);
    const char* kinds[] = {"actor", "camsel", "camedit", "light", "prop"};
    first.m_cameraTimeline.Insert(250000, 2);
    first.m_cameraTimeline.Insert(500000, 4);
    ASSERT_TRUE(first.SaveActors());
    ASSERT_TRUE(first.SaveProps());
    ASSERT_TRUE(first.SaveCameraEdits());
    ASSERT_TRUE(first.SaveLighting());
    std::vector<std::string> saved;
    for (const char* kind : kinds)
        saved.push_back(ReadText(first.FilePath(kind)));
    // Releasing the first set leaves only the files to carry its state to the second.
    first.ReleaseContents();

    StageSet& second = NewSet();
    ASSERT_TRUE(second.LoadLocation("kitchen"));
    EXPECT_EQ(second.m_attachMarkers[2].skin, "tuvo_castle");
    EXPECT_EQ(second.m_cameraOrder[0], 2);
    EXPECT_EQ(second.m_lightingChoice, 1);
    EXPECT_EQ(second.m_cameraTimeline.Count(), first.m_cameraTimeline.Count());
    // The files are removed so the second set's saves write new files from what it loaded, and
    // these must match the first set's bytes.
    for (const char* kind : kinds)
        fs::remove(second.FilePath(kind));
    ASSERT_TRUE(second.SaveActors());
    ASSERT_TRUE(second.SaveProps());
    ASSERT_TRUE(second.SaveCameraEdits());
    ASSERT_TRUE(second.SaveLighting());
    for (size_t k = 0; k < std::size(kinds); k++)
        EXPECT_EQ(ReadText(second.FilePath(kinds[k])), saved[k]) << kinds[k];
}

TEST_F(StageSetContent, EveryCutOfTheActorFileFailsCleanlyOrLoadsWhatItHolds)
{
    const std::string text = "4\nkorim_castle korim_castle\ntuvo_castle tuvo_castle(2)\npell_castle pell_castle\n"
                             "brel_castle brel_castle\n";
    StageSet& set = NewSet();
    ASSERT_TRUE(set.LoadLocation("castle"));
    const fs::path file = home_->MusicFolder() / "actor_castle3.txt";
    // Every prefix of the file is tried, from empty to one character short of the whole text.
    for (size_t cut = 0; cut < text.size(); cut++) {
        SCOPED_TRACE(cut);
        for (ActorSlot& slot : set.m_attachMarkers) {
            slot.skin = slot.name;
            slot.textureSet = 0;
        }
        const std::string part = text.substr(0, cut);
        WriteText(file, part);
        std::istringstream words(part);
        // The file holds nine words when whole: the count and four name and skin pairs. A cut
        // inside the ninth word still gives nine words and counts as whole.
        size_t count = 0;
        for (std::string w; words >> w;)
            count++;
        const bool whole = count >= 9;
        EXPECT_EQ(set.LoadActors(), whole);
        // A file cut short changes no marker: the read is all or nothing.
        if (!whole) {
            for (const ActorSlot& slot : set.m_attachMarkers) {
                EXPECT_EQ(slot.skin, slot.name);
                EXPECT_EQ(slot.textureSet, 0);
            }
        }
        // The actor count stays 4 whatever the file held.
        EXPECT_EQ(set.ActorCount(), 4);
    }
    // A count beyond the markers, a negative count and an over-long word are damage.
    const std::string damaged[] = {"5\n" + text.substr(2), "-1\n", "99999999999\n",
                                   "1\nkorim_castle " + std::string(200, 'k') + "\n"};
    // Each damaged file fails the load; the first is the whole file with only its count raised to
    // 5, one more than the markers.
    for (const std::string& bad : damaged) {
        WriteText(file, bad);
        EXPECT_FALSE(set.LoadActors());
    }
}

TEST_F(StageSetContent, CameraEditFilesOfAnotherVersionOrDamagedStillSetUpTheCameras)
{
    struct Case
    {
        const char* text;
        bool result;
        std::vector<int> order;
    };
    // Under version 1.71 a permutation of 0 to 4 is applied even without the count line; an order
    // that repeats, leaves the range or goes negative is set back to 0 to 4 and the load still
    // succeeds. A truncated order, another version, an empty file or a bare 1.7 fail.
    const Case cases[] = {
        {"1.710000\n4 3 2 1 0 \n5\n", true, {4, 3, 2, 1, 0}},
        {"1.710000\n1 0 3 2 4", true, {1, 0, 3, 2, 4}},
        {"1.710000\n0 0 1 2 3 \n5\n", true, {0, 1, 2, 3, 4}}, // not a permutation
        {"1.710000\n0 1 2 3 5 \n5\n", true, {0, 1, 2, 3, 4}},
        {"1.710000\n-1 1 2 3 4 \n5\n", true, {0, 1, 2, 3, 4}},
        {"1.710000\n4 3 2", false, {0, 1, 2, 3, 4}},           // truncated
        {"1.700000\n4 3 2 1 0 \n5\n", false, {0, 1, 2, 3, 4}}, // another version
        {"", false, {0, 1, 2, 3, 4}},
        {"1.7", false, {0, 1, 2, 3, 4}},
    };
    StageSet& set = NewSet();
    ASSERT_TRUE(set.LoadLocation("jail"));
    const fs::path file = home_->MusicFolder() / "camedit_jail3.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The order and edits are reset first, so what is seen after the load comes from it.
        for (int i = 0; i < 5; i++)
            set.m_cameraOrder[i] = i;
        for (CameraEdit& edit : set.m_cameraEdits)
            edit.Reset();
        WriteText(file, c.text);
        EXPECT_EQ(set.LoadCameraEdits(), c.result);
        for (int i = 0; i < 5; i++)
            EXPECT_EQ(set.m_cameraOrder[i], c.order[static_cast<size_t>(i)]);
        // The cameras were set up: every edit holds a snapshot of a bound camera.
        for (const CameraEdit& edit : set.m_cameraEdits)
            EXPECT_EQ(edit.m_saved, 1);
        // The set records as many location cameras as the loaded file has.
        EXPECT_EQ(set.m_locationCameraCount, set.GetFile()->CameraParamsCount());
    }
}

} // namespace
