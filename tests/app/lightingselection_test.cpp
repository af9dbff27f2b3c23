// The lighting screen inside the running application with the default remake: on entry the song
// stands, paused, at the selected scene's time, and the stage shows that time.
#include "lightingselection.h"

#include <gtest/gtest.h>

#include "app/remake_app_run.h"
#include "musicplayer.h"
#include "remakeapp.h"
#include "sceneselect.h"
#include "screens.h"
#include "videoproject.h"

namespace {

constexpr int kMaxTurns = 10;
// Far enough into the song that a song left at its start shows.
constexpr float kSceneSeconds = 20.0f;
// The player's position comes back through its millisecond clock.
constexpr float kSecondsTolerance = 0.05f;

class LightingScreenTest : public testing::Test, public RemakeAppRun
{
protected:
    void SetUp() override
    {
        StartApp("/tmp/scenoria-lighting-XXXXXX");
        if (HasFatalFailure())
            return;
        savedTime_ = g_selectedSceneTime;
    }

    void TearDown() override
    {
        StopApp();
        g_selectedSceneTime = savedTime_;
    }

    LightingSelection& Screen() { return *static_cast<LightingSelection*>(m_app->Screen(SCREEN_LIGHTING)); }

    bool Enter()
    {
        m_app->Screen(SCREEN_MAIN_MENU)->LeaveTo(SCREEN_LIGHTING);
        for (int i = 0; i < kMaxTurns && m_app->CurrentState() != &Screen(); i++)
            Turn();
        return m_app->CurrentState() == &Screen();
    }

    float savedTime_ = 0.0f;
};

// The paused song is moved to the scene's time: the frames after entry keep the project's time
// there instead of taking the song's old position back.
TEST_F(LightingScreenTest, EntryMovesThePausedSongToTheScenesTime)
{
    g_project->SelectScene(1);
    g_selectedSceneTime = kSceneSeconds;
    ASSERT_TRUE(Enter());
    for (int i = 0; i < 3; i++)
        ASSERT_TRUE(Turn());
    const MusicSlot* song = m_app->Music().Current();
    ASSERT_NE(song, nullptr);
    ASSERT_GT(song->length, kSceneSeconds);
    EXPECT_FALSE(song->playing);
    EXPECT_NEAR(g_project->SongTime(), kSceneSeconds, kSecondsTolerance);
    EXPECT_NEAR(PlayerScreen::SongPosition(), kSceneSeconds / song->length, kSecondsTolerance / song->length);
}

} // namespace
