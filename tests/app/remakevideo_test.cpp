// The remake screen inside the running application with the default remake: whatever scene the
// editor cut to, the tab highlighted on coming back, the stage shown and the stage that the
// stage layout and the costumes change are the same scene.
#include "remakevideo.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/remake_app_run.h"
#include "characterselection.h"
#include "choosepersona.h"
#include "editvideo.h"
#include "remakeapp.h"
#include "screens.h"
#include "videoproject.h"

namespace {

// A scene key this far into the song: the song's position lies before it.
constexpr int kLateKeyTime = 900000;

class RemakeScreenTest : public testing::Test, public RemakeAppRun
{
protected:
    void SetUp() override
    {
        StartApp("/tmp/scenoria-remake-XXXXXX");
        if (HasFatalFailure())
            return;
        m_app->Screen(SCREEN_MAIN_MENU)->LeaveTo(SCREEN_REMAKE_VIDEO);
        ASSERT_TRUE(Reach(SCREEN_REMAKE_VIDEO));
    }

    void TearDown() override { StopApp(); }

    RemakeVideo& Hub() { return *static_cast<RemakeVideo*>(m_app->Screen(SCREEN_REMAKE_VIDEO)); }
    EditVideo& Editor() { return *static_cast<EditVideo*>(m_app->Screen(SCREEN_EDIT_VIDEO)); }
    CharacterSelection& Layout() { return *static_cast<CharacterSelection*>(m_app->Screen(SCREEN_CHARACTERS)); }
    ChoosePersona& Costumes() { return *static_cast<ChoosePersona*>(m_app->Screen(SCREEN_PERSONA)); }

    // Turns until the screen is current and has drawn a frame.
    bool Reach(int screen)
    {
        return TurnUntil([&] { return m_app->CurrentState() == m_app->Screen(screen); }) && Turn();
    }
    // The scene of the hub's highlighted tab; -1 when none is.
    int HighlightedTab()
    {
        const int k = Hub().LatchedItem();
        return k < 0 ? -1 : Hub().m_itemSource[k];
    }
    // On the stage layout, the first row offered takes the member of another row offered.
    bool PickSwap()
    {
        CharacterSelection& s = Layout();
        constexpr int kRows = CharacterSelection::kRows, kColumns = CharacterSelection::kColumns;
        for (int r = 0; r < kRows; r++)
            for (int other = 0; other < kRows; other++)
                for (int held = 0; held < kColumns && other != r && s.RowEntry(r) && s.RowEntry(other); held++) {
                    if (!s.m_grid[other][held].m_selected)
                        continue;
                    for (int c = 0; c < kColumns; c++)
                        if (s.m_gridNames[r][c] == s.m_gridNames[other][held])
                            return Click(s.m_grid[r][c]);
                }
        return false;
    }
    // From the hub into the editor, where the scene is cut to by its key or its button.
    void CutInEditor(int scene, bool byKey, bool recording)
    {
        ASSERT_TRUE(Click(Hub().m_accept));
        ASSERT_TRUE(Reach(SCREEN_EDIT_VIDEO));
        if (recording) {
            ASSERT_TRUE(Click(Editor().m_recButton));
        }
        ASSERT_TRUE(byKey ? Key(VEK_KEY_F1 + scene) : Click(Editor().m_sceneButtons[scene]));
        ASSERT_TRUE(Turn());
        ASSERT_EQ(g_project->CurrentScene(), scene) << "the editor did not cut";
        if (recording) {
            ASSERT_TRUE(Click(Editor().m_stopButton));
        }
        ASSERT_TRUE(Click(Editor().m_backButton));
        ASSERT_TRUE(Reach(SCREEN_REMAKE_VIDEO));
    }
};

// Back from the editor highlights the scene shown; the stage layout offers the rows of that stage
// (none on the fixed scenes 3 and 5), its accept changes that stage's members and leaves it shown;
// the costumes' accept leaves it shown too.
TEST_F(RemakeScreenTest, AfterACutInTheEditorTheHubAndItsScreensKeepToTheSceneShown)
{
    struct Case
    {
        const char* what;
        int scene;
        bool byKey, recording;
    };
    const Case cases[] = {
        {"F5", 4, true, false},
        {"the scene 2 button while recording", 1, false, true},
        {"the scene 5 button while recording", 4, false, true},
        {"F4 while recording", 3, true, true},
        {"F3", 2, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The recording starts on scene 1, whatever the last case left.
        g_project->SceneTimeline().Reset();
        CutInEditor(c.scene, c.byKey, c.recording);
        if (HasFatalFailure())
            return;
        EXPECT_EQ(g_project->CurrentScene(), c.scene) << "Back changed the scene shown";
        EXPECT_EQ(HighlightedTab(), c.scene) << "the highlighted tab is not the stage shown";
        EXPECT_EQ(Hub().m_selectedTab, c.scene) << "the icon outline is not on the stage shown";

        const std::vector<vekEntity*> shownBefore = g_project->SetAt(c.scene)->m_actorModels;
        std::vector<std::vector<vekEntity*>> others;
        for (int s = 0; s < g_project->LoadedSetCount(); s++)
            others.push_back(g_project->SetAt(s)->m_actorModels);
        ASSERT_TRUE(Click(Hub().m_stageLayout));
        ASSERT_TRUE(Reach(SCREEN_CHARACTERS));
        const bool fixed = c.scene == 2 || c.scene == 4;
        EXPECT_EQ(Layout().m_entries.empty(), fixed) << "the stage layout offers another stage's rows";
        if (!fixed) {
            ASSERT_TRUE(PickSwap()) << "no two members to swap";
        }
        ASSERT_TRUE(Click(fixed ? Layout().m_back : Layout().m_accept));
        ASSERT_TRUE(Reach(SCREEN_REMAKE_VIDEO));
        EXPECT_EQ(g_project->CurrentScene(), c.scene) << "the stage layout changed the scene shown";
        EXPECT_EQ(HighlightedTab(), c.scene);
        for (int s = 0; s < g_project->LoadedSetCount(); s++) {
            const bool moved = g_project->SetAt(s)->m_actorModels != others[static_cast<size_t>(s)];
            EXPECT_EQ(moved, s == c.scene && !fixed) << "scene " << s + 1 << "'s members";
        }
        if (!fixed) {
            EXPECT_NE(g_project->SetAt(c.scene)->m_actorModels, shownBefore);
        }

        ASSERT_TRUE(Click(Hub().m_skins));
        ASSERT_TRUE(Reach(SCREEN_PERSONA));
        ASSERT_FALSE(Costumes().m_entries.empty());
        ASSERT_TRUE(Click(Costumes().m_grid[0][1]));
        ASSERT_TRUE(Click(Costumes().m_accept));
        ASSERT_TRUE(Reach(SCREEN_REMAKE_VIDEO));
        EXPECT_EQ(g_project->CurrentScene(), c.scene) << "the costumes changed the scene shown";
        EXPECT_EQ(HighlightedTab(), c.scene);
    }
}

// A tab picked on the hub is the scene the editor opens on where the recording holds no scene
// yet at the song's position.
TEST_F(RemakeScreenTest, NextOpensTheEditorOnThePickedTabWhereTheRecordingHasNoScene)
{
    CutInEditor(4, true, false);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(Click(Hub().m_items[Hub().PlacedItem(0)]));
    EXPECT_EQ(g_project->CurrentScene(), 0) << "the tab did not select its scene";
    EXPECT_EQ(HighlightedTab(), 0);
    ASSERT_LT(PlayerScreen::SongPosition() * kSongTimeUnits, kLateKeyTime);
    g_project->SceneTimeline().Clear();
    g_project->SceneTimeline().Insert(kLateKeyTime, 4);
    ASSERT_TRUE(Click(Hub().m_accept));
    ASSERT_TRUE(Reach(SCREEN_EDIT_VIDEO));
    EXPECT_EQ(g_project->CurrentScene(), 0) << "the editor did not open on the picked tab";
}

} // namespace
