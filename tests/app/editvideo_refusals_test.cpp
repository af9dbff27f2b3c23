// Play and Rec in the editor without the song or the current scene's stage do nothing and say why,
// with the file and the reason; the words go once what they tell no longer holds. The program runs
// in a copy of the content pack with one file damaged.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "app/printed_texts.h"
#include "app/screen_walk.h"
#include "editvideo.h"
#include "screens.h"
#include "timeline.h"
#include "vekinput.h"
#include "videoproject.h"

namespace {

constexpr const char* kSong = "sounds/music02.mp3";
constexpr const char* kStagesCatalogue = "modules/Vantrel/locations.txt";
constexpr const char* kHallwayGeometry = "locations/hallway/geom.vek";

// The hallway's scene and the key that chooses it.
constexpr int kHallwayScene = 2;
constexpr int kCastleScene = 0;
constexpr int kNoKey = -1;
constexpr vekKeyIndex kHallwayKey = VEK_KEY_F3;

// The words of the refusals: a heading, then the loss, "@" standing for the content folder.
constexpr const char* kPlayNeedsStage = "Playing needs a stage; nothing plays:\n";
constexpr const char* kRecNeedsStage = "Recording needs a stage; nothing is recorded:\n";
constexpr const char* kNeedsSong = "Recording and playing need the song:\n";
constexpr const char* kHallwayLost =
    "The hallway stage did not load; the other stages play: @/locations/hallway/geom.vek: ";
constexpr const char* kStagesLost = "Entries 1 to 5 of the stages' catalogue were left out: "
                                    "@/modules/Vantrel/locations.txt, line 2: the file ends before the entry's \".\".";
constexpr const char* kSongLost =
    "The song does not play: @/sounds/music02.wav, .mp3 or .snd: No such file or directory.";

// The program in a copy of the content pack whose files can be damaged, in the editor.
template <class Base>
class DamagedEditor : public ScreenWalk<Base>
{
protected:
    using ScreenWalk<Base>::m_app;

    // Starts the program with the default remake loaded; setUp is done before the editor is entered.
    template <class SetUp>
    void StartInEditor(SetUp setUp)
    {
        this->Start();
        if (testing::Test::HasFatalFailure())
            return;
        setUp();
        ASSERT_TRUE(this->Turn([&] { m_app->Screen(SCREEN_MAIN_MENU)->LeaveTo(SCREEN_EDIT_VIDEO); }));
        ASSERT_TRUE(this->TurnUntil([&] { return m_app->CurrentState() == &Editor(); }));
    }

    EditVideo& Editor() { return this->template ScreenOf<EditVideo>(SCREEN_EDIT_VIDEO); }
    bool SongPlaying()
    {
        const MusicSlot* song = m_app->Music().Current();
        return song && song->playing;
    }
    // Draws a few frames; the texts printed in the last one, their letters only.
    std::string Frames() { return Letters(this->LastOfFrames()); }
    // The letters of the words, "@" standing for the content folder.
    std::string Told(const std::string& words) const { return Letters(this->InContent(words)); }
};

// ---- Play without the song or a stage -------------------------------------------------------

struct PlayCase
{
    const char* name;
    const char* file;
    Damage damage;
    int key;             // pressed in the editor before Play; kNoKey for none
    bool timeBar;        // the play button beside the time slider, else the transport's
    const char* heading; // of the words told
    const char* loss;
};

void PrintTo(const PlayCase& c, std::ostream* os) { *os << c.name; }

const PlayCase kPlays[] = {
    {"HallwayCut", kHallwayGeometry, Damage::kCutToTwoFifths, kHallwayKey, false, kPlayNeedsStage, kHallwayLost},
    {"HallwayCutTimeBarPlay", kHallwayGeometry, Damage::kCutToTwoFifths, kHallwayKey, true, kPlayNeedsStage,
     kHallwayLost},
    {"StagesCatalogueCut", kStagesCatalogue, Damage::kFirstTwoLines, kNoKey, false, kPlayNeedsStage, kStagesLost},
    {"SongMoved", kSong, Damage::kMoved, kNoKey, false, kNeedsSong, kSongLost},
};

class EditorPlayRefused : public DamagedEditor<testing::TestWithParam<PlayCase>>
{};

TEST_P(EditorPlayRefused, NothingMovesAndTheEditorSaysWhy)
{
    const PlayCase& c = GetParam();
    Break(c.file, c.damage);
    StartInEditor([] {});
    ASSERT_FALSE(HasFatalFailure());
    EditVideo& editor = Editor();
    if (c.key != kNoKey) {
        ASSERT_TRUE(Key(c.key));
        Frames();
        ASSERT_EQ(g_project->CurrentScene(), kHallwayScene);
    }
    ASSERT_TRUE(Click(c.timeBar ? editor.m_play : editor.m_playButton));
    const std::string shown = Frames();
    const std::string told = Letters(c.heading) + Told(c.loss);
    EXPECT_NE(shown.find(told), std::string::npos) << told << "\nshown: " << shown;
    EXPECT_FALSE(g_project->AnimationsRunning()) << "the stage's animations run";
    EXPECT_FALSE(SongPlaying());
    EXPECT_EQ(g_project->SongTime(), 0.0f) << "the clock moved";
}

INSTANTIATE_TEST_SUITE_P(EditVideo, EditorPlayRefused, testing::ValuesIn(kPlays),
                         [](const testing::TestParamInfo<PlayCase>& info) { return info.param.name; });

// ---- A refusal that no longer holds goes ----------------------------------------------------

struct RefusalCase
{
    const char* name;
    bool rec; // Rec pressed, else Play
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

const RefusalCase kRefusals[] = {{"Rec", true}, {"Play", false}};

// The scene timeline's cut from the hallway to the castle, and where the song is sought past it.
constexpr int kCastleCut = kTimelineEndTime / 2;
constexpr float kPastTheCut = 0.75f;

class EditorRefusalGoes : public DamagedEditor<testing::TestWithParam<RefusalCase>>
{};

// The hallway's scene without its stage at the song's start, the castle's from the middle: a
// press refused at the start is told until the scene shown has its stage, and stays untold
// through a Play that works.
TEST_P(EditorRefusalGoes, OnceTheSceneShownHasItsStageAndThroughAPlayThatWorks)
{
    const RefusalCase& c = GetParam();
    Break(kHallwayGeometry, Damage::kCutToTwoFifths);
    StartInEditor([] {
        Timeline& scenes = g_project->SceneTimeline();
        scenes.Reset();
        scenes.Insert(0, kHallwayScene);
        scenes.Insert(kCastleCut, kCastleScene);
    });
    ASSERT_FALSE(HasFatalFailure());
    EditVideo& editor = Editor();
    Frames();
    ASSERT_EQ(g_project->CurrentScene(), kHallwayScene);
    ASSERT_TRUE(Click(c.rec ? editor.m_recButton : editor.m_playButton));
    const std::string heading = Letters(c.rec ? kRecNeedsStage : kPlayNeedsStage);
    std::string shown = Frames();
    ASSERT_NE(shown.find(heading + Told(kHallwayLost)), std::string::npos) << "shown: " << shown;

    ASSERT_TRUE(Turn([&] { PlayerScreen::SeekSongToFraction(kPastTheCut); }));
    ASSERT_TRUE(TurnUntil([&] { return g_project->CurrentScene() == kCastleScene; }));
    shown = Frames();
    EXPECT_EQ(shown.find(heading), std::string::npos) << "told after the cut to the castle: " << shown;

    ASSERT_TRUE(Click(editor.m_playButton));
    EXPECT_TRUE(SongPlaying());
    const float from = PlayerScreen::SongPosition();
    EXPECT_TRUE(TurnUntil([&] { return PlayerScreen::SongPosition() > from; })) << "the song did not move on";
    shown = Frames();
    EXPECT_EQ(shown.find(heading), std::string::npos) << "told after a Play that works: " << shown;
}

INSTANTIATE_TEST_SUITE_P(EditVideo, EditorRefusalGoes, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

} // namespace
