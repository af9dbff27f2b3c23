// The recorder of the edit screen, driven frame by frame: clicks and held buttons set on the
// screen's buttons, F-keys on the engine's key records, the song's position from a faked MCI
// device and the wall clock from the test; and the editor inside the running application, whose
// song plays on its own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/loaded_remake.h"
#include "app/remake_app_run.h"
#include "editvideo.h"
#include "musicplayer.h"
#include "videoproject.h"

namespace {

using Keys = std::vector<std::pair<int, int>>;

constexpr int kSongMs = LoadedRemake::kSongMs;
constexpr int kKeyF1Record = 15;

// The recorder with the test's clock.
class TestEditor : public EditVideo
{
public:
    TestEditor() : EditVideo(8) {}
    uint32_t Now() override { return clock; }
    uint32_t clock = 1000;
};

// The default remake, loaded once for the suite; each test starts from empty timelines, scene 0
// and a new screen.
class EditVideoTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_ = new LoadedRemake;
        s_ready = s_->Start();
    }
    static void TearDownTestSuite()
    {
        s_->Stop();
        delete s_;
        s_ = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_ready) << "the default remake did not load";
        project_ = s_->project.get();
        engine_ = s_->engine.get();
        for (int i = 0; i < kStageSetCount; i++)
            project_->SetAt(i)->m_cameraTimeline.Reset();
        project_->SceneTimeline().Reset();
        project_->SetPlayFlags(true, true);
        project_->SelectScene(0);
        project_->Stop();
        project_->OpenSong();
        ASSERT_NE(s_->music.Current(), nullptr);
        s_->positionMs = 0;
        // The edit layout: the main viewport and five previews.
        for (vekViewport& v : engine_->m_viewports.m_viewports)
            v.active = 0;
        for (int v = 1; v < PlayerScreen::kPreviewLayoutViewports; v++) {
            vekViewport r;
            r.x = 10 + 100 * v;
            r.y = 300;
            r.width = 80;
            r.height = 60;
            engine_->m_viewports.Set(v, r, true);
        }
        screen_ = std::make_unique<TestEditor>();
        screen_->m_viewportCount = PlayerScreen::kPreviewLayoutViewports;
        screen_->m_selectedViewport = 1;
        screen_->m_songLength = kSongMs / 1000.0f;
    }

    static LoadedRemake* s_;
    static bool s_ready;

    // One frame at a song position in milliseconds.
    void FrameAt(int ms)
    {
        s_->positionMs = ms;
        screen_->Update();
        for (int k = 0; k < 5; k++)
            engine_->m_input.m_keys[kKeyF1Record + k].pressed = 0;
    }
    void Click(vekButton& b, int ms)
    {
        b.m_clicked = 1;
        FrameAt(ms);
    }
    void PressPreview(int camera, int ms)
    {
        screen_->m_highlights[camera].m_armed = 1;
        FrameAt(ms);
    }
    void PressF(int scene, int ms)
    {
        engine_->m_input.m_keys[kKeyF1Record + scene].pressed = 1;
        FrameAt(ms);
    }
    // The key time of a position as the song reports it: seconds over the length in seconds.
    static int T(int ms)
    {
        const float seconds = static_cast<float>(ms) * 0.001f, length = static_cast<float>(kSongMs) * 0.001f;
        return static_cast<int>(seconds / length * 1000000.0f);
    }

    static Keys KeysOf(const Timeline& t)
    {
        Keys keys;
        for (int i = 0; i < t.Count(); i++)
            keys.push_back({t.Key(i).time, t.Key(i).value});
        return keys;
    }
    Keys Cameras() { return KeysOf(project_->SetAt(project_->CurrentScene())->m_cameraTimeline); }
    Keys Scenes() { return KeysOf(project_->SceneTimeline()); }
    const vekViewport& Main() const { return engine_->m_viewports.m_viewports[1]; }

    VideoProject* project_ = nullptr;
    ivekEngine* engine_ = nullptr;
    std::unique_ptr<TestEditor> screen_;
};

LoadedRemake* EditVideoTest::s_ = nullptr;
bool EditVideoTest::s_ready = false;

TEST_F(EditVideoTest, RecordsCameraAndSceneCutsAtTheirSongTimes)
{
    Click(screen_->m_recButton, 0);
    EXPECT_TRUE(screen_->Recording());
    PressF(1, 3000);
    PressPreview(2, 5000);
    PressF(3, 7000);
    Click(screen_->m_stopButton, 8000);
    EXPECT_FALSE(screen_->Recording());
    EXPECT_EQ(Scenes(), (Keys{{0, 0}, {T(3000), 1}, {T(7000), 3}}));
    EXPECT_EQ(project_->CurrentScene(), 3);
    // The preview was pressed while scene 1's set was current: its camera timeline has the cut.
    EXPECT_EQ(KeysOf(project_->SetAt(1)->m_cameraTimeline), (Keys{{0, 0}, {T(5000), 2}}));
    EXPECT_EQ(screen_->m_lastCamera, 2);
    // After stop, a preview press only chooses the camera.
    PressPreview(4, 9000);
    EXPECT_EQ(KeysOf(project_->SetAt(1)->m_cameraTimeline), (Keys{{0, 0}, {T(5000), 2}}));
    EXPECT_EQ(screen_->m_lastCamera, 4);
}

TEST_F(EditVideoTest, PreviewShownFollowsTheTimelineWhilePlayingAndTheUserWhenIdle)
{
    project_->CurrentSet()->m_cameraTimeline.Insert(T(10000), 3);
    FrameAt(11000);
    EXPECT_EQ(screen_->m_currentCamera, 3);
    EXPECT_EQ(Main().cameraIndex, 3);
    // Not recording: the user's choice holds until the timeline changes value.
    PressPreview(1, 12000);
    EXPECT_EQ(screen_->m_currentCamera, 1);
    EXPECT_EQ(Main().cameraIndex, 1);
    FrameAt(13000);
    EXPECT_EQ(Main().cameraIndex, 1);
}

TEST_F(EditVideoTest, CameraValueMinusOneBlanksTheMainViewport)
{
    project_->CurrentSet()->m_cameraTimeline.Insert(T(2000), -1);
    FrameAt(3000);
    EXPECT_TRUE(Main().noContent);
    project_->CurrentSet()->m_cameraTimeline.Insert(T(4000), 2);
    FrameAt(5000);
    EXPECT_FALSE(Main().noContent);
    EXPECT_EQ(Main().cameraIndex, 2);
}

struct OverwriteCase
{
    const char* what;
    int recAtMs;
    Keys expected;
};

TEST_F(EditVideoTest, RecordingBeforeTheLastKeyRewritesTheFollowingKeys)
{
    const OverwriteCase cases[] = {
        {"before the keys", 36000, {{0, 0}, {T(36000), 4}}},
        {"after the last key", 108000, {{0, 0}, {T(60000), 1}, {T(96000), 2}, {T(108000), 4}}},
    };
    for (const OverwriteCase& c : cases) {
        SCOPED_TRACE(c.what);
        CameraTimeline& cameras = project_->CurrentSet()->m_cameraTimeline;
        cameras.Reset();
        cameras.Insert(T(60000), 1);
        cameras.Insert(T(96000), 2);
        screen_->SetRecording(false);
        screen_->m_overwrite = 0;
        screen_->m_previousKeyValue = -1;
        FrameAt(c.recAtMs - 2000);
        PressPreview(4, c.recAtMs - 1000);
        Click(screen_->m_recButton, c.recAtMs);
        for (int ms = c.recAtMs + 1000; ms <= 118000; ms += 1000)
            FrameAt(ms);
        EXPECT_EQ(Cameras(), c.expected);
    }
}

TEST_F(EditVideoTest, SceneButtonWritesAKeyOnlyWhenTheSceneDiffers)
{
    Click(screen_->m_sceneButtons[0], 6000);
    EXPECT_EQ(Scenes(), (Keys{{0, 0}})) << "scene 0 is already on the timeline there";
    Click(screen_->m_sceneButtons[2], 6000);
    EXPECT_EQ(Scenes(), (Keys{{0, 0}, {T(6000), 2}}));
    EXPECT_EQ(project_->CurrentScene(), 2);
    Click(screen_->m_sceneButtons[2], 9000);
    EXPECT_EQ(Scenes(), (Keys{{0, 0}, {T(6000), 2}}));
    // Scene buttons write keys without recording; a scene no set has is ignored.
    project_->SetLoadedSetCount(3);
    Click(screen_->m_sceneButtons[4], 10000);
    EXPECT_EQ(project_->CurrentScene(), 2);
    EXPECT_EQ(Scenes(), (Keys{{0, 0}, {T(6000), 2}}));
    project_->SetLoadedSetCount(5);
}

TEST_F(EditVideoTest, EraseAllLeavesOneKeyZeroEverywhereAndStopsRecording)
{
    Click(screen_->m_recButton, 1000);
    PressPreview(3, 2000);
    PressF(2, 3000);
    PressPreview(1, 4000);
    Click(screen_->m_eraseAllButton, 5000);
    EXPECT_FALSE(screen_->Recording());
    EXPECT_EQ(screen_->m_overwrite, 0);
    EXPECT_EQ(Scenes(), (Keys{{0, 0}}));
    for (int i = 0; i < kStageSetCount; i++)
        EXPECT_EQ(KeysOf(project_->SetAt(i)->m_cameraTimeline), (Keys{{0, 0}})) << i;
    EXPECT_EQ(s_->positionMs, 0) << "back to the song's start";
}

struct WindCase
{
    const char* what;
    bool forward;
    int startMs;
    uint32_t heldMs; // wall clock between the two frames
    float songSeconds;
    int expectedMs;
};

TEST_F(EditVideoTest, WindingGoesAtFourTimesTheSongSpeedByTheWallClock)
{
    const WindCase cases[] = {
        {"forward", true, 60000, 500, 120.0f, 62000},
        {"backward", false, 60000, 500, 120.0f, 58000},
        {"stops at the end", true, 119000, 2000, 120.0f, kSongMs},
        {"stops at the start", false, 1000, 2000, 120.0f, 0},
        {"no song length", true, 60000, 500, 0.0f, 60000},
    };
    for (const WindCase& c : cases) {
        SCOPED_TRACE(c.what);
        screen_->m_songLength = c.songSeconds;
        vekButton& held = c.forward ? screen_->m_fastForwardButton : screen_->m_rewindButton;
        Click(screen_->m_recButton, c.startMs);
        held.m_pressedNow = 1;
        FrameAt(c.startMs); // the first frame only takes the time
        EXPECT_EQ(s_->positionMs, c.startMs);
        EXPECT_FALSE(screen_->Recording()) << "winding ends recording";
        screen_->clock += c.heldMs;
        FrameAt(s_->positionMs);
        EXPECT_NEAR(s_->positionMs, c.expectedMs, 2);
        held.m_pressedNow = 0;
        FrameAt(s_->positionMs);
        EXPECT_EQ(screen_->m_windNow, 0u);
    }
}

TEST(EditVideoWind, TargetKeepsInsideTheSongAndSurvivesTheClockWrap)
{
    EXPECT_FLOAT_EQ(EditVideo::WindTarget(0.5f, 0xFFFFFF00u, 0x100u, 512.0f, true), 0.5f + 0.512f / 512.0f * 4.0f);
    EXPECT_FLOAT_EQ(EditVideo::WindTarget(0.25f, 0, 1000, 0.0f, true), 0.25f);
    EXPECT_FLOAT_EQ(EditVideo::WindTarget(0.25f, 0, 1000, NAN, false), 0.25f);
    EXPECT_FLOAT_EQ(EditVideo::WindTarget(0.25f, 0, 1000, -3.0f, false), 0.25f);
    EXPECT_FLOAT_EQ(EditVideo::WindTarget(0.99f, 0, 100000, 1.0f, true), 1.0f);
}

// The editor inside the running application with the default remake; its song plays through
// the sound device (or silently by the clock), so its position moves on by itself.
class EditScreenTest : public testing::Test, public RemakeAppRun
{
protected:
    void SetUp() override
    {
        StartApp("/tmp/scenoria-editscreen-XXXXXX");
        if (HasFatalFailure())
            return;
        m_app->Screen(SCREEN_MAIN_MENU)->LeaveTo(SCREEN_EDIT_VIDEO);
        ASSERT_TRUE(TurnUntil([&] { return m_app->CurrentState() == &Screen(); }));
        Turn();
    }

    void TearDown() override { StopApp(); }

    EditVideo& Screen() { return *static_cast<EditVideo*>(m_app->Screen(SCREEN_EDIT_VIDEO)); }
    bool SongPlaying()
    {
        const MusicSlot* song = m_app->Music().Current();
        return song && song->playing;
    }
};

// Recording that reaches the song's end ends there, the song resting at its end; Play, even
// after Stop, then starts the song again from its start.
TEST_F(EditScreenTest, RecordingEndsAtTheSongsEndAndPlayThenStartsAgain)
{
    EditVideo& s = Screen();
    ASSERT_TRUE(m_app->Music().Current() && m_app->Music().Current()->length > 0.0f) << "no song";
    constexpr float kNearTheEnd = 0.995f;
    constexpr float kNearTheStart = 0.05f;
    // A camera key after the recording's start, so that it overwrites.
    CameraTimeline& cameras = g_project->CurrentSet()->m_cameraTimeline;
    cameras.Reset();
    cameras.Insert(999000, 1);
    Turn([&] { s.SeekSongToFraction(kNearTheEnd); });
    Click(s.m_recButton);
    ASSERT_TRUE(s.Recording());
    ASSERT_EQ(s.m_overwrite, 1);
    ASSERT_TRUE(TurnUntil([&] { return s.SongPosition() >= 1.0f; })) << "the song did not reach its end";
    Turn();
    EXPECT_FALSE(s.Recording()) << "REC stays lit at the song's end";
    EXPECT_EQ(s.m_overwrite, 0);
    EXPECT_FALSE(SongPlaying());
    EXPECT_FALSE(g_project->AnimationsRunning());
    Turn();
    EXPECT_EQ(s.SongPosition(), 1.0f) << "the song does not rest at its end";

    Click(s.m_stopButton);
    Click(s.m_playButton);
    const float started = s.SongPosition();
    EXPECT_LT(started, kNearTheStart) << "Play did not go back to the song's start";
    EXPECT_TRUE(SongPlaying());
    EXPECT_TRUE(TurnUntil([&] { return s.SongPosition() > started; })) << "the song did not move on";
    EXPECT_FALSE(s.Recording());
}

} // namespace
