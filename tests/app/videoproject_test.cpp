// The video project: song naming and position, the per-frame scene choice in its four modes,
// the stage time, the lighting presets and the remake's own slot files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/collected_reports.h"
#include "app/file_text.h"
#include "mci/mci.h"
#include "musicplayer.h"
#include "platform/engine_fixture.h"
#include "remakeapp.h"
#include "vekerror.h"
#include "veklight.h"
#include "vekreport.h"
#include "videoproject.h"

namespace {

namespace fs = std::filesystem;

// A project over the engine of EngineFixture, in a working folder of its own with an empty
// HOME; the song is a 120-second MP3 whose MCI device is faked.
class VideoProjectTest : public EngineFixture
{
protected:
    // Setup runs in a fixed order. The engine comes first, and setup stops if that failed. Next
    // come the scratch folders, then HOME and the working directory, which the project's relative
    // paths depend on. The faked MCI device must be in place before any song is opened.
    void SetUp() override
    {
        EngineFixture::SetUp();
        if (HasFatalFailure())
            return;
        // mkdtemp overwrites the XXXXXX in place, so the template must be a writable array rather
        // than a string literal.
        char tmpl[] = "/tmp/scenoria-project-XXXXXX";
        root_ = mkdtemp(tmpl);
        home_ = root_ / "home";
        work_ = root_ / "work";
        fs::create_directories(home_);
        // The song files are looked up under sounds/ relative to the working directory, so this
        // folder has to exist before AddSong writes into it.
        fs::create_directories(work_ / "sounds");
        const char* h = getenv("HOME");
        savedHome_ = h ? h : "";
        // SaveSlot and ClearSlot work under $HOME, so pointing HOME at the scratch folder keeps
        // slot files out of the real home and lets SlotsFolder find them.
        setenv("HOME", home_.c_str(), 1);
        saved_cwd_ = fs::current_path();
        // Paths such as sounds/music02.mp3 and modules/Vantrel/actors.txt are relative, so they
        // resolve inside work_.
        fs::current_path(work_);
        // Every command is recorded and answered with success. A length query gets 120000 ms, and
        // a position query gets positionMs_. For example, positionMs_ = 30000 gives a song
        // position of 30000 / 120000 = 0.25.
        mci::SetInterceptor([this](const std::string& command, std::string& reply, mci::MCIERROR& result) {
            commands_.push_back(command);
            result = 0;
            if (command.find(" length") != std::string::npos)
                reply = "120000";
            if (command.find(" position") != std::string::npos)
                reply = std::to_string(positionMs_);
            return true;
        });
        project_ = std::make_unique<VideoProject>();
        g_project = project_.get();
        project_->SetMusicPlayer(&music_);
        // The module name appears in the slot file names (scenesel_Vantrel_3.txt) and in the
        // module folder modules/Vantrel.
        project_->SetModuleName("Vantrel");
    }

    void TearDown() override
    {
        if (project_)
            music_.CloseAll();
        g_project = nullptr;
        project_.reset();
        // The interceptor is removed so that later tests talk to no faked device.
        mci::SetInterceptor(nullptr);
        if (!saved_cwd_.empty())
            fs::current_path(saved_cwd_);
        setenv("HOME", savedHome_.c_str(), 1);
        std::error_code ec;
        if (!root_.empty()) {
            // AFailedSaveReportsAndLeavesTheOldSlot takes the write bits off this folder, so they
            // are given back before remove_all, or its files could not be deleted. The error code
            // swallows failures, including the case where the folder was never made.
            fs::permissions(SlotsFolder(), fs::perms::owner_all, fs::perm_options::add, ec);
            fs::remove_all(root_, ec);
        }
        EngineFixture::TearDown();
    }

    // This is the folder where slot files land under the faked HOME.
    fs::path SlotsFolder() const { return home_ / "Documents" / "Scenoria" / "My Mods" / "music02"; }

    // The file holds only the word song, which is enough because the MCI device is faked and never
    // decodes it.
    void AddSong(const char* name = "music02.mp3") { WriteText(work_ / "sounds" / name, "song"); }

    // A project with five empty scenes and a song whose clock is the project time.
    void FiveScenesAt(float seconds)
    {
        // The set count of 5 makes scenes 0 to 4 valid. After SetSongClock(0), the position comes
        // from SetSongTime instead of MCI. For example, 60 s of the 120 s song is position 0.5.
        AddSong();
        project_->SetLoadedSetCount(5);
        project_->OpenSong();
        project_->SetSongClock(0);
        project_->SetSongTime(seconds);
    }

    // Scenes 0 to 4 map to key slots 15 to 19. The pressed flag stays set until ReleaseKeys clears
    // it, so every press must be followed by a release before the next case.
    void Press(int scene) { engine_->m_input.m_keys[15 + scene].pressed = 1; }
    void ReleaseKeys()
    {
        for (int i = 0; i < 5; i++)
            engine_->m_input.m_keys[15 + i].pressed = 0;
    }

    // The whole scene timeline is copied into (time, value) pairs, so a case can compare it in one
    // EXPECT_EQ.
    std::vector<std::pair<int, int>> SceneKeys() const
    {
        std::vector<std::pair<int, int>> keys;
        const Timeline& t = project_->SceneTimeline();
        for (int i = 0; i < t.Count(); i++)
            keys.push_back({t.Key(i).time, t.Key(i).value});
        return keys;
    }

    fs::path root_, home_, work_, saved_cwd_;
    std::string savedHome_;
    std::vector<std::string> commands_;
    // This value is returned to position queries and stays 0 until a test sets it.
    int positionMs_ = 0;
    MusicPlayer music_;
    std::unique_ptr<VideoProject> project_;
};

// The name number is the index plus one, zero-padded to two digits, so 1 gives music02. Formats
// are preferred wav, then mp3, then snd, and snd is named even when no file exists. An index of
// 150 is clamped to 99, which gives music100.
TEST_F(VideoProjectTest, SongFileNameTakesTheFirstFormatPresentAndClampsTheIndex)
{
    EXPECT_EQ(project_->SongFileName(1), 1);
    EXPECT_STREQ(g_songPath, "sounds/music02.snd") << "the scrambled song is named even when missing";
    AddSong("music02.mp3");
    project_->SongFileName(1);
    EXPECT_STREQ(g_songPath, "sounds/music02.mp3");
    AddSong("music02.wav");
    project_->SongFileName(1);
    EXPECT_STREQ(g_songPath, "sounds/music02.wav");
    EXPECT_EQ(project_->SongFileName(150), 99);
    EXPECT_STREQ(g_songPath, "sounds/music100.snd");
}

// With no song file, no MCI command is ever sent and no player becomes current.
TEST_F(VideoProjectTest, AMissingSongMakesEverySongOperationDoNothing)
{
    project_->OpenSong();
    project_->PlaySong();
    project_->PauseSong();
    project_->CloseSong();
    EXPECT_TRUE(commands_.empty());
    EXPECT_EQ(music_.Current(), nullptr);
    EXPECT_EQ(project_->SongPosition(), 0.0f);
}

// Reports are collected only while the CollectedReports object lives, so the inner block ends
// before the checks. Two opens and a play must produce just one report.
TEST_F(VideoProjectTest, AMissingSongIsReportedOnceAndTheRemakeGoesOn)
{
    std::vector<std::string> songReports;
    {
        CollectedReports reports;
        project_->OpenSong();
        project_->OpenSong();
        project_->PlaySong();
        songReports = reports.Texts();
    }
    ASSERT_EQ(songReports.size(), 1u);
    EXPECT_NE(songReports[0].find("The song does not play: "), std::string::npos) << songReports[0];
    EXPECT_NE(songReports[0].find("sounds/music02.wav, .mp3 or .snd: No such file or directory"), std::string::npos)
        << songReports[0];
    EXPECT_TRUE(commands_.empty());
}

// Until SetSongClock(0), the position is the MCI position divided by the length (30000 / 120000 =
// 0.25). After it, the set time is used, so 30 s gives 0.25 and 200 s is clamped to 1.0.
TEST_F(VideoProjectTest, SongPositionFollowsTheClockItIsGiven)
{
    AddSong();
    EXPECT_EQ(project_->SongPosition(), 0.0f) << "no song is current yet";
    project_->OpenSong();
    positionMs_ = 30000;
    EXPECT_FLOAT_EQ(project_->SongPosition(), 0.25f);
    project_->SetSongClock(0);
    struct Case
    {
        float time, position;
    } cases[] = {{30.0f, 0.25f}, {0.0f, 0.0f}, {120.0f, 1.0f}, {200.0f, 1.0f}};
    for (const Case& c : cases) {
        project_->SetSongTime(c.time);
        EXPECT_FLOAT_EQ(project_->SongPosition(), c.position) << c.time;
    }
}

// This interceptor replaces the fixture's and reports a length of 0. The position must then be a
// plain 0, not a non-finite result of dividing by that length.
TEST_F(VideoProjectTest, SongPositionWithoutALengthIsZero)
{
    AddSong();
    mci::SetInterceptor([](const std::string& command, std::string& reply, mci::MCIERROR& result) {
        result = 0;
        if (command.find(" length") != std::string::npos)
            reply = "0";
        return true;
    });
    project_->OpenSong();
    project_->SetSongClock(0);
    project_->SetSongTime(30.0f);
    const float position = project_->SongPosition();
    EXPECT_TRUE(std::isfinite(position));
    EXPECT_EQ(position, 0.0f);
}

// The scene choice by (record by keys, play from timeline), at the song's middle.
constexpr int kNow = -100; // a key at the song position of the frame

TEST_F(VideoProjectTest, SceneChoiceInItsFourModes)
{
    struct Case
    {
        const char* what;
        uint8_t recordByKeys, playFromTimeline;
        std::vector<std::pair<int, int>> keys;  // the scene timeline before
        std::vector<int> pressed;               // F-keys as scene numbers 0..4
        int scene;                              // chosen
        std::vector<std::pair<int, int>> after; // the scene timeline after
    };
    // At 60 s the frame's time is 500000. A key at 499000 is close enough to be replaced rather
    // than kept. Scene 9 is beyond the five sets, so playback keeps scene 0, but a pressed key
    // still adds its cut. When scenes 0 and 3 are both pressed, 3 is chosen.
    const Case cases[] = {
        {"playback follows the timeline", 0, 1, {{0, 0}, {400000, 3}}, {}, 3, {{0, 0}, {400000, 3}}},
        {"playback ignores the keys", 0, 1, {{0, 0}}, {2}, 0, {{0, 0}}},
        {"recording writes a pressed key", 1, 1, {{0, 0}}, {2}, 2, {{0, 0}, {kNow, 2}}},
        {"recording merges a key just before", 1, 1, {{0, 0}, {499000, 1}}, {4}, 4, {{0, 0}, {kNow, 4}}},
        {"recording without a key plays the timeline", 1, 1, {{0, 0}, {400000, 1}}, {}, 1, {{0, 0}, {400000, 1}}},
        {"the later key wins", 1, 0, {{0, 0}}, {0, 3}, 3, {{0, 0}}},
        {"keys without the timeline write nothing", 1, 0, {}, {4}, 4, {}},
        {"nothing chosen keeps the scene", 0, 0, {{0, 2}}, {1}, 0, {{0, 2}}},
        {"an empty timeline takes the current scene", 0, 1, {}, {}, 0, {{kNow, 0}}},
        {"a scene no set has keeps the current one", 0, 1, {{0, 0}, {400000, 9}}, {}, 0, {{0, 0}, {400000, 9}}},
        {"a key overrides a scene no set has", 1, 1, {{0, 0}, {400000, 9}}, {1}, 1, {{0, 0}, {400000, 9}, {kNow, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh project, so the current scene and the timeline start from their
        // defaults and g_project points at the new one.
        project_ = std::make_unique<VideoProject>();
        g_project = project_.get();
        project_->SetMusicPlayer(&music_);
        FiveScenesAt(60.0f);
        project_->SetPlayFlags(c.recordByKeys, c.playFromTimeline);
        for (const auto& [time, value] : c.keys)
            project_->SceneTimeline().Insert(time, value);
        // A new timeline is not empty, since the save test shows its default key at 0 holding
        // scene 0. Clear removes even that key, giving the cases that start from an empty
        // timeline.
        if (c.keys.empty())
            project_->SceneTimeline().Clear();
        for (int scene : c.pressed)
            Press(scene);
        // The frame time is taken before SceneAtTime and stands for kNow. For example, 0.5 ×
        // 1000000 = 500000.
        const int now = static_cast<int>(project_->SongPosition() * 1000000.0f);
        project_->SceneAtTime();
        ReleaseKeys();
        EXPECT_EQ(project_->CurrentScene(), c.scene);
        std::vector<std::pair<int, int>> after = c.after;
        for (auto& key : after)
            if (key.first == kNow)
                key.first = now;
        EXPECT_EQ(SceneKeys(), after);
    }
}

// The whole-program tests read the song's time each frame takes its choices at from the file
// SCENORIA_SONG_CLOCK names: the time a key's cut is recorded at, replaced as the song moves on.
TEST_F(VideoProjectTest, EachFramePublishesTheSongTimeItRecordsCutsAt)
{
    const fs::path clock = root_ / "songclock";
    AddSong();
    project_->SetLoadedSetCount(5);
    project_->OpenSong();
    project_->SetPlayFlags(true, true);
    positionMs_ = 30000;
    project_->SceneAtTime();
    // With SCENORIA_SONG_CLOCK unset, SceneAtTime must write no clock file.
    EXPECT_FALSE(fs::exists(clock)) << "published without being asked";

    // Unset again however the test ends, so that no later test publishes.
    struct SongClockSet
    {
        explicit SongClockSet(const fs::path& file) { setenv("SCENORIA_SONG_CLOCK", file.c_str(), 1); }
        ~SongClockSet() { unsetenv("SCENORIA_SONG_CLOCK"); }
        SongClockSet(const SongClockSet&) = delete;
        SongClockSet& operator=(const SongClockSet&) = delete;
    } const clockSet(clock);
    const struct
    {
        int ms, scene;
    } presses[] = {{45000, 2}, {45731, 3}, {20000, 4}};
    for (const auto& press : presses) {
        SCOPED_TRACE(press.ms);
        positionMs_ = press.ms;
        Press(press.scene);
        project_->SceneAtTime();
        ReleaseKeys();
        const int published = std::stoi(ReadText(clock));
        // The published time is the position's fraction of kTimelineEndTime, with a tolerance of 1
        // for rounding. For example, 45731 / 120000 of the end time.
        EXPECT_NEAR(published, press.ms / 120000.0 * kTimelineEndTime, 1);
        const Timeline& scenes = project_->SceneTimeline();
        // The recorded cut must sit at exactly the published time and hold the pressed scene.
        const int k = scenes.IndexAt(published);
        ASSERT_NE(k, -1);
        EXPECT_EQ(scenes.Key(k).time, published);
        EXPECT_EQ(scenes.Key(k).value, press.scene);
    }
}

TEST_F(VideoProjectTest, KeysOfScenesBeyondTheLoadedSetsAreIgnored)
{
    FiveScenesAt(60.0f);
    // The set count is lowered after FiveScenesAt, so only scenes 0 to 2 are now valid. Pressing 4
    // leaves scene 0, and pressing 2 takes effect.
    project_->SetLoadedSetCount(3);
    project_->SetPlayFlags(true, false);
    Press(4);
    project_->SceneAtTime();
    ReleaseKeys();
    EXPECT_EQ(project_->CurrentScene(), 0);
    Press(2);
    project_->SceneAtTime();
    ReleaseKeys();
    EXPECT_EQ(project_->CurrentScene(), 2);
}

// The scenes an interval shows while playing from the scene timeline, with five loaded sets.
TEST_F(VideoProjectTest, ScenesBetweenTwoSongFractions)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, int>> keys; // the scene timeline
        int current;
        float from, to;
        std::vector<int> scenes;
    };
    // The from and to values are song fractions, and key times are millionths, so 0.5 matches
    // 500000. A cut exactly at the end is included, but one at 500001 is not. A repeated scene is
    // listed once, scene 9 is skipped, and a start with no valid key falls back to the current
    // scene.
    const Case cases[] = {
        {"the scene at the start alone", {{0, 0}, {400000, 3}}, 2, 0.1f, 0.3f, {0}},
        {"a cut inside the interval", {{0, 0}, {400000, 3}}, 2, 0.3f, 0.5f, {0, 3}},
        {"a cut at the end point", {{0, 0}, {500000, 3}}, 2, 0.3f, 0.5f, {0, 3}},
        {"a cut past the end point", {{0, 0}, {500001, 3}}, 2, 0.3f, 0.5f, {0}},
        {"a scene shown twice, once", {{0, 0}, {200000, 1}, {300000, 0}, {400000, 2}}, 3, 0.1f, 0.5f, {0, 1, 2}},
        {"no key at the start: the current scene", {{200000, 1}}, 4, 0.1f, 0.3f, {4, 1}},
        {"a scene no set has keeps the one before", {{0, 0}, {200000, 9}, {300000, 2}}, 3, 0.1f, 0.4f, {0, 2}},
        {"a start on a scene no set has: the current", {{0, 0}, {200000, 9}, {300000, 2}}, 3, 0.25f, 0.4f, {3, 2}},
    };
    // The set count is set once, outside the loop. Each case clears and refills the timeline and
    // sets its own current scene.
    project_->SetLoadedSetCount(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        project_->SceneTimeline().Clear();
        for (const auto& [time, value] : c.keys)
            project_->SceneTimeline().Insert(time, value);
        project_->SetCurrentScene(c.current);
        EXPECT_EQ(project_->ScenesBetween(c.from, c.to), c.scenes);
    }
}

TEST_F(VideoProjectTest, SelectingASceneMarksTheScreenAndLightsTheSet)
{
    project_->SetLoadedSetCount(5);
    // With no screen current, SelectScene returns nullptr but still changes the current scene.
    EXPECT_EQ(project_->SelectScene(2), nullptr) << "no screen is current";
    EXPECT_EQ(project_->CurrentScene(), 2);
    EXPECT_EQ(project_->CurrentSet(), project_->SetAt(2));
    // An index of -1 and an unused set such as 7 both fall back to the current set's camera
    // timeline.
    EXPECT_EQ(project_->CameraTimelineOf(-1), &project_->SetAt(2)->m_cameraTimeline);
    EXPECT_EQ(project_->CameraTimelineOf(4), &project_->SetAt(4)->m_cameraTimeline);
    EXPECT_EQ(project_->CameraTimelineOf(7), &project_->SetAt(2)->m_cameraTimeline) << "set 7 is not in use";
    // Selecting the scene also lit the set, leaving two lights in the engine's light manager.
    EXPECT_EQ(engine_->m_lightManager.LightCount(), 2);
}

// The lighting presets by scene and choice: ambients and the first two lights.
TEST_F(VideoProjectTest, LightingPresets)
{
    struct Light
    {
        int type;
        vekVec3 vector;
        uint32_t argb;
    };
    struct Case
    {
        int scene, choice;
        uint32_t entryAmbient, lightAmbient;
        Light lights[2];
    };
    // Scene 7 gets the same presets as scene 3. Scene 4 with choice 1 is the only case whose entry
    // and light ambients differ.
    const Case cases[] = {
        {0, 0, 0xff70a5ff, 0xff70a5ff, {{0, {0, -0.4f, 0.6f}, 0xffffb880}, {2, {1, 0.3f, -0.5f}, 0xffffb880}}},
        {0, 1, 0x88888888, 0x88888888, {{2, {0, -0.4f, 0.6f}, 0xffddbb88}, {2, {1, 0.3f, -0.5f}, 0xffddbb88}}},
        {1, 0, 0xffd76699, 0xffd76699, {{2, {0.2f, -0.3f, 0.8f}, 0xffffeedd}, {2, {1, 0, 0.5f}, 0xffffffff}}},
        {1, 3, 0x88888888, 0x88888888, {{2, {-0.6f, -0.3f, 0.6f}, 0xffffeedd}, {2, {0.4f, -0.7f, -0.5f}, 0xffffeedd}}},
        {2, 0, 0xffbac695, 0xffbac695, {{2, {0, 0, 1}, 0xffffffff}, {2, {1, 0, -0.5f}, 0xcccccccc}}},
        {2, 1, 0xff666666, 0xff666666, {{2, {0, -0.6f, 0.3f}, 0xffffffff}, {2, {-1, 0, 0.5f}, 0xffffcc00}}},
        {3, 0, 0xff6080b0, 0xff6080b0, {{2, {0.4f, 0, 0.5f}, 0xffffeedd}, {2, {0.3f, -0.7f, -0.4f}, 0xffffeedd}}},
        {3, 1, 0xaaddaaaa, 0xaaddaaaa, {{0, {0, -0.4f, 0.6f}, 0xffffb880}, {2, {1, 0.3f, -0.5f}, 0xffffb880}}},
        {4, 0, 0xff806033, 0xff806033, {{2, {0, -0.2f, -0.8f}, 0xdddddddd}, {2, {0.3f, -0.9f, 0.2f}, 0xffffffff}}},
        {4, 1, 0xffaa7755, 0x99999999, {{2, {-0.5f, -0.2f, 0.8f}, 0xffffffff}, {2, {0.3f, -0.9f, 0.2f}, 0xffffffff}}},
        {7, 0, 0xff6080b0, 0xff6080b0, {{2, {0.4f, 0, 0.5f}, 0xffffeedd}, {2, {0.3f, -0.7f, -0.4f}, 0xffffeedd}}},
        {7, 1, 0xaaddaaaa, 0xaaddaaaa, {{0, {0, -0.4f, 0.6f}, 0xffffb880}, {2, {1, 0.3f, -0.5f}, 0xffffb880}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scene " << c.scene << " choice " << c.choice);
        project_->SetCurrentScene(c.scene);
        StageSet* set = project_->CurrentSet();
        set->m_lightingChoice = c.choice;
        project_->ApplyLighting();
        EXPECT_EQ(set->m_entryAmbient, c.entryAmbient);
        EXPECT_EQ(set->m_lightAmbient, c.lightAmbient);
        for (int i = 0; i < 2; i++) {
            const StageLight& l = set->m_lights[i];
            const Light& want = c.lights[i];
            EXPECT_EQ(l.type, want.type) << i;
            EXPECT_EQ(l.enabled, 1) << i;
            // Only a light of STAGE_LIGHT_DIRECTIONAL type is checked by its direction; the other
            // type is checked by its position.
            const vekVec3& got = want.type == STAGE_LIGHT_DIRECTIONAL ? l.direction : l.position;
            EXPECT_FLOAT_EQ(got.x, want.vector.x) << i;
            EXPECT_FLOAT_EQ(got.y, want.vector.y) << i;
            EXPECT_FLOAT_EQ(got.z, want.vector.z) << i;
            // The ARGB value is unpacked into red, green, blue and alpha floats. For example,
            // 0xffffb880 gives 1.0, 184/255, 128/255 and 1.0.
            EXPECT_FLOAT_EQ(l.colour[0], ((want.argb >> 16) & 0xff) / 255.0f) << i;
            EXPECT_FLOAT_EQ(l.colour[1], ((want.argb >> 8) & 0xff) / 255.0f) << i;
            EXPECT_FLOAT_EQ(l.colour[2], (want.argb & 0xff) / 255.0f) << i;
            EXPECT_FLOAT_EQ(l.colour[3], (want.argb >> 24) / 255.0f) << i;
        }
    }
}

TEST_F(VideoProjectTest, SavingASlotWritesTheRemakesOwnFiles)
{
    // Reset keeps the default key at 0 holding scene 0, so the saved file reads count 2, then 0 0,
    // then 250000 3.
    project_->SceneTimeline().Reset();
    project_->SceneTimeline().Insert(250000, 3);
    ASSERT_TRUE(project_->SaveSlot(3));
    EXPECT_EQ(project_->Slot(), 3);
    EXPECT_EQ(ReadText(SlotsFolder() / "scenesel_Vantrel_3.txt"), "2\n0 0\n250000 3\n");
    EXPECT_EQ(ReadText(SlotsFolder() / "locationssel3.txt"), "0\n");
    EXPECT_TRUE(fs::exists(SlotsFolder() / "misc3.txt"));
    EXPECT_TRUE(project_->SlotExists(3));
    EXPECT_FALSE(project_->SlotExists(4));
    // Saving slot 3 makes it the current slot, and asking SlotExists about other slots does not
    // change it.
    EXPECT_EQ(project_->Slot(), 3);
}

TEST_F(VideoProjectTest, ClearingASlotRemovesOnlyItsSceneTimeline)
{
    std::string reason;
    // A failed clear returns false and puts the file name and the strerror text in the reason.
    EXPECT_FALSE(project_->ClearSlot(5, &reason)) << "nothing to remove";
    EXPECT_EQ(reason, "scenesel_Vantrel_5.txt: " + std::string(std::strerror(ENOENT)));
    project_->SceneTimeline().Reset();
    ASSERT_TRUE(project_->SaveSlot(5));
    project_->SetSlot(2);
    // Clearing slot 5 while slot 2 is current leaves the current slot alone. Only the scene
    // timeline file is removed, and locationssel5.txt stays.
    EXPECT_TRUE(project_->ClearSlot(5));
    EXPECT_EQ(project_->Slot(), 2);
    EXPECT_FALSE(project_->SlotExists(5));
    EXPECT_TRUE(fs::exists(SlotsFolder() / "locationssel5.txt"));
    // -1 (a new remake) counts as slot 1.
    ASSERT_TRUE(project_->SaveSlot(1));
    EXPECT_TRUE(project_->SlotExists(-1));
    EXPECT_TRUE(project_->ClearSlot(-1));
    EXPECT_FALSE(project_->SlotExists(1));
}

TEST_F(VideoProjectTest, AFailedSaveReportsAndLeavesTheOldSlot)
{
    project_->SceneTimeline().Reset();
    project_->SceneTimeline().Insert(100000, 1);
    ASSERT_TRUE(project_->SaveSlot(4));
    const std::string before = ReadText(SlotsFolder() / "scenesel_Vantrel_4.txt");
    project_->SceneTimeline().Insert(200000, 2);
    // A folder where the file is written first (fails as root too).
    fs::create_directories(SlotsFolder() / "scenesel_Vantrel_4.txt.tmp");
    EXPECT_FALSE(project_->SaveSlot(4));
    EXPECT_EQ(ReadText(SlotsFolder() / "scenesel_Vantrel_4.txt"), before);
    fs::remove_all(SlotsFolder() / "scenesel_Vantrel_4.txt.tmp");
    if (geteuid() == 0)
        return; // root writes into read-only folders
    // The folder is made read-only for the second failure. TearDown gives the owner bits back so
    // the folder can be removed.
    fs::permissions(SlotsFolder(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_FALSE(project_->SaveSlot(4));
    EXPECT_EQ(ReadText(SlotsFolder() / "scenesel_Vantrel_4.txt"), before);
}

// A catalogue emptied after the load holds nothing the remake needs: a save is refused, not let
// through as one of a project that never loaded a module.
TEST_F(VideoProjectTest, ACatalogueEmptiedAfterTheLoadRefusesTheSave)
{
    std::string band = "Actors\n";
    for (int e = 0; e < kBandMembers; e++)
        band += "korim_castle &d_korim\n.\n";
    WriteText(work_ / "modules" / "Vantrel" / "actors.txt", band);
    WriteText(work_ / "modules" / "Vantrel" / "locations.txt", "Locations\nc1\nc2\nc3\nc4\nc5\n.\n");
    // The same check runs once with the band's catalogue cleared and once with the stages'
    // catalogue cleared. Each pass reloads the module first, so the catalogue cleared in the pass
    // before is filled again.
    for (const auto& [which, said] : {std::pair<Catalogue& (VideoProject::*)(), const char*>{
                                          &VideoProject::Actors, "The band's catalogue is not loaded"},
                                      {&VideoProject::Locations, "The stages' catalogue is not loaded"}}) {
        SCOPED_TRACE(said);
        ASSERT_TRUE(project_->LoadModule());
        ((*project_).*which)().Clear();
        EXPECT_FALSE(project_->SaveSlot(3));
        // The refusal carries the named fault, and misc3.txt never appears, so no partial slot is
        // written.
        EXPECT_EQ(project_->LastSave().fault, std::string(said) + ", so the remake cannot be saved");
        EXPECT_FALSE(fs::exists(SlotsFolder() / "misc3.txt"));
    }
}

TEST_F(VideoProjectTest, LocationSelectionsAreRangeChecked)
{
    // The first entry has two items, nowhere and elsewhere, and the second has one, somewhere. The
    // first number in the file is a count. Out-of-range selections (7, -3), a negative count or
    // text that does not parse all leave 0. A count of 9 with one value still sets the first entry
    // to 1.
    WriteText(work_ / "modules" / "Vantrel" / "locations.txt", "Locations\nnowhere elsewhere\n.\nsomewhere\n.\n");
    project_->SetSlot(6);
    struct Case
    {
        const char* file;
        int first, second;
    } cases[] = {
        {"2\n1\n0\n", 1, 0}, {"2\n7\n-3\n", 0, 0}, {"9\n1\n", 1, 0}, {"-4\n1\n", 0, 0}, {"x\n", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        WriteText(SlotsFolder() / "locationssel6.txt", c.file);
        project_->SetLoadedSetCount(0);
        ASSERT_TRUE(project_->LoadModule());
        ASSERT_EQ(project_->Locations().Count(), 2);
        EXPECT_EQ(project_->Locations().EntryAt(0)->selectedItem, c.first);
        EXPECT_EQ(project_->Locations().EntryAt(1)->selectedItem, c.second);
    }
}

TEST_F(VideoProjectTest, PersonaItemsGetTheirThreeVariants)
{
    WriteText(work_ / "modules" / "Vantrel" / "actors.txt",
              "Actors\npell_castle &d_pell other &d_other\n.\nkorim_castle &d_korim\n.\n");
    ASSERT_TRUE(project_->LoadModule());
    ASSERT_EQ(project_->Actors().Count(), 2);
    const CatalogueEntry* first = project_->Actors().EntryAt(0);
    // The pell_castle item gets its d_ name plus zombie and devil variants. The other item in the
    // same entry gets no variants.
    EXPECT_EQ(first->items[0].variants, (std::vector<std::string>{"d_pell", "d_pellzombie", "d_pelldevil"}));
    EXPECT_TRUE(first->items[1].variants.empty());
    EXPECT_EQ(project_->Actors().EntryAt(1)->items[0].variants.size(), 3u);
    // The module has no locations.txt, so no stage set is loaded.
    EXPECT_EQ(project_->LoadedSetCount(), 0) << "no locations catalogue, no stage set";
}

TEST_F(VideoProjectTest, UiFolders)
{
    std::string folders[3];
    // g_newUi picks the folders. The new UI leaves the second folder empty, and the old UI adds
    // OldUI/ to the other two.
    g_newUi = 1;
    VideoProject::SetUiFolders(folders);
    EXPECT_EQ(folders[0], "art/textures/buttons/");
    EXPECT_EQ(folders[1], "");
    EXPECT_EQ(folders[2], "art/layout/");
    g_newUi = 0;
    VideoProject::SetUiFolders(folders);
    EXPECT_EQ(folders[0], "art/textures/buttons/OldUI/");
    EXPECT_EQ(folders[2], "art/layout/OldUI/");
}

} // namespace
