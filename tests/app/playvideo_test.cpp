// The play screen inside the running application with the default remake: its buttons in this
// layout's own frames, the transport and the song clock, the song's end, full screen and the way
// back by origin.
#include "playvideo.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/remake_app_run.h"
#include "globals.h"
#include "musicplayer.h"
#include "remakeapp.h"
#include "screens.h"
#include "videoproject.h"
#include "win32/win32.h"

namespace {

namespace fs = std::filesystem;

const fs::path kContent = SCENORIA_CONTENT_DIR;
const fs::path kFixtures = SCENORIA_FIXTURE_DIR;
constexpr int kEscapeKey = 0;
constexpr int kMaxTurns = 10;
const vekColour kGrey(0.5f, 0.5f, 0.5f, 1.0f);
const vekColour kCyan(0.5f, 1.0f, 1.0f, 1.0f);

// The application started in the content folder with a fresh HOME that holds the default
// remake's slot files, on the play screen opened from the main menu.
class PlayScreenTest : public testing::Test, public RemakeAppRun
{
protected:
    void SetUp() override
    {
        StartApp("/tmp/scenoria-playscreen-XXXXXX");
        if (HasFatalFailure())
            return;
        Screen().m_origin = PlayVideo::kFromMainMenu;
        m_app->Screen(SCREEN_MAIN_MENU)->LeaveTo(SCREEN_PLAY_VIDEO);
        ASSERT_TRUE(TurnUntil(&Screen()));
        Turn();
    }

    void TearDown() override { StopApp(); }

    PlayVideo& Screen() { return *static_cast<PlayVideo*>(m_app->Screen(SCREEN_PLAY_VIDEO)); }
    MusicSlot* Song() { return m_app->Music().Current(); }
    bool SongPlaying() { return Song() && Song()->playing; }

    bool TurnUntil(const MenuScreen* screen)
    {
        for (int i = 0; i < kMaxTurns && m_app->CurrentState() != screen; i++)
            Turn();
        return m_app->CurrentState() == screen;
    }
};

// Each button in its own frame of this layout; the player screen's play and stop are this
// screen's transport buttons, and nothing sits over the press-ESC hint.
TEST_F(PlayScreenTest, ButtonsInTheirOwnFrames)
{
    PlayVideo& s = Screen();
    struct Case
    {
        vekButton* button;
        const vekColour* colour;
        int index;
    };
    const Case cases[] = {{&s.m_rewind, &kGrey, 0},
                          {&s.m_stop, &kGrey, 1},
                          {&s.m_play, &kGrey, 2},
                          {&s.m_fastForward, &kGrey, 3},
                          {&s.m_fullScreenButton, &kGrey, 4},
                          {&s.m_back, &kGrey, 5},
                          {&s.m_smallExport, &kCyan, 1}};
    const vekRect* hint = s.m_regionMap.FindRect(kLayoutYellow, 0);
    ASSERT_NE(hint, nullptr);
    for (const Case& c : cases) {
        const vekRect* r = s.m_regionMap.FindRect(*c.colour, c.index);
        ASSERT_NE(r, nullptr) << c.index;
        ASSERT_NE(c.button->m_states[vekButton::kNormal].m_mesh, nullptr) << c.button->m_name;
        const vekRect& b = c.button->m_states[vekButton::kNormal].m_rect;
        EXPECT_EQ(b.left, r->left) << c.button->m_name;
        EXPECT_EQ(b.top, r->top) << c.button->m_name;
        EXPECT_FALSE(b.left < hint->right && hint->left < b.right && b.top < hint->bottom && hint->top < b.bottom)
            << c.button->m_name << " lies over the hint";
    }
    // No highlight buttons, no badge for the default remake.
    for (const vekButton& h : s.m_highlights)
        EXPECT_EQ(h.m_loaded, 0);
    EXPECT_EQ(s.m_slotBadge.m_mesh, nullptr);
    EXPECT_EQ(s.m_controlsActive, 0);
}

// Play starts the song from the start; the project time is the song's position, paused or
// playing, and stop holds it there.
TEST_F(PlayScreenTest, TransportDrivesTheSongClock)
{
    PlayVideo& s = Screen();
    EXPECT_FALSE(SongPlaying());
    Turn();
    Turn();
    EXPECT_EQ(g_project->SongTime(), 0.0f) << "paused on the song clock the time stands";
    Click(s.m_play);
    EXPECT_TRUE(SongPlaying());
    EXPECT_EQ(s.m_playing, 1);
    Click(s.m_stop);
    EXPECT_FALSE(SongPlaying());
    EXPECT_EQ(s.m_playing, 0);
    Turn();
    const float held = g_project->SongTime();
    Turn();
    Turn();
    EXPECT_EQ(g_project->SongTime(), held);
}

// At the song's end the song goes back to the start, paused, and full screen is left.
TEST_F(PlayScreenTest, SongEndRewindsPaused)
{
    PlayVideo& s = Screen();
    Click(s.m_fullScreenButton);
    ASSERT_EQ(s.m_fullScreen, 1);
    EXPECT_TRUE(SongPlaying());
    Turn([&] { s.SeekSongToFraction(1.0f); });
    Turn();
    EXPECT_EQ(s.m_fullScreen, 0);
    EXPECT_EQ(s.m_playing, 0);
    EXPECT_FALSE(SongPlaying());
    EXPECT_LT(s.SongPosition(), 0.01f);
    const vekRect* picture = s.m_regionMap.FindRect(kLayoutWhite, 0);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(g_vekEngine->m_viewports.m_viewports[s.m_selectedViewport].x, picture->left);
}

// ESC in full screen returns to the windowed picture and stays; ESC then leaves by origin.
TEST_F(PlayScreenTest, EscapeLeavesFullScreenFirst)
{
    PlayVideo& s = Screen();
    Click(s.m_fullScreenButton);
    const vekViewport& v = g_vekEngine->m_viewports.m_viewports[s.m_selectedViewport];
    EXPECT_EQ(v.x, 0);
    EXPECT_EQ(v.width, g_vekEngine->m_backBufferWidth - 1);
    Key(kEscapeKey);
    EXPECT_EQ(s.m_fullScreen, 0);
    const vekRect* picture = s.m_regionMap.FindRect(kLayoutWhite, 0);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(v.x, picture->left);
    EXPECT_EQ(v.width, picture->right - picture->left + 1);
    Turn();
    EXPECT_EQ(m_app->CurrentState(), &s);
    Key(kEscapeKey);
    EXPECT_TRUE(TurnUntil(m_app->Screen(SCREEN_MAIN_MENU)));
}

TEST_F(PlayScreenTest, BackReturnsByOrigin)
{
    struct Case
    {
        int origin;
        int screen;
    };
    for (const Case& c :
         {Case{PlayVideo::kFromLoadScreen, SCREEN_LOAD_SAVED}, Case{PlayVideo::kFromMainMenu, SCREEN_MAIN_MENU},
          Case{PlayVideo::kFromSaveScreen, SCREEN_SAVE_VIDEO}}) {
        PlayVideo& s = Screen();
        s.m_origin = c.origin;
        Click(s.m_back);
        EXPECT_TRUE(TurnUntil(m_app->Screen(c.screen))) << c.origin;
        m_app->Screen(c.screen)->LeaveTo(SCREEN_PLAY_VIDEO);
        ASSERT_TRUE(TurnUntil(&s));
        Turn();
    }
}

} // namespace
