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
    // How often part is in text.
    static size_t Times(const std::string& text, const std::string& part)
    {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
            n++;
        return n;
    }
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
    // The lost scenes' notice beside it does not tell the loss again.
    EXPECT_EQ(Times(shown, Told(c.loss)), 1u) << "shown: " << shown;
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

// ---- A refusal that still holds stays --------------------------------------------------------

constexpr const char* kJailGeometry = "locations/jail/geom.vek";
constexpr int kJailScene = 3;
constexpr vekKeyIndex kJailKey = VEK_KEY_F4;
constexpr const char* kJailLost = "The jail stage did not load; the other stages play: @/locations/jail/geom.vek: ";
// The kitchen's entry of the stages' catalogue cut short: its scene has no stage set.
constexpr const char* kKitchenLost = "Scene 5 has no stage:\nEntry 5 of the stages' catalogue was left out: "
                                     "@/modules/Vantrel/locations.txt, line 6: the file ends before the entry's \".\".";

// How the editor cuts from the hallway's scene to the jail's.
enum class Cut {
    kTimeline,    // the song sought past the scene timeline's cut
    kSceneKey,    // the jail's F-key
    kSceneButton, // the jail's scene button
};

struct HoldCase
{
    const char* name;
    Cut cut;
    bool rec; // Rec pressed, else Play
};

void PrintTo(const HoldCase& c, std::ostream* os) { *os << c.name; }

const HoldCase kHolds[] = {
    {"TimelinePlay", Cut::kTimeline, false},
    {"SceneKeyPlay", Cut::kSceneKey, false},
    {"SceneButtonPlay", Cut::kSceneButton, false},
    {"SceneButtonRec", Cut::kSceneButton, true},
};

class EditorRefusalStays : public DamagedEditor<testing::TestWithParam<HoldCase>>
{
protected:
    void CutToTheJail(Cut cut)
    {
        switch (cut) {
        case Cut::kTimeline:
            ASSERT_TRUE(Turn([&] { PlayerScreen::SeekSongToFraction(kPastTheCut); }));
            break;
        case Cut::kSceneKey:
            ASSERT_TRUE(Key(kJailKey));
            break;
        case Cut::kSceneButton:
            ASSERT_TRUE(Click(Editor().m_sceneButtons[kJailScene]));
            break;
        }
        ASSERT_TRUE(TurnUntil([&] { return g_project->CurrentScene() == kJailScene; }));
    }
};

// The hallway's and the jail's stages cut short and the kitchen left out of the stages'
// catalogue: a press refused in the hallway is told beside the lost kitchen, and after a cut to
// the jail, where it is still refused, it stays told in the jail's words.
TEST_P(EditorRefusalStays, AfterACutToAnotherSceneWithoutAStageInItsWordsBesideTheLostScenes)
{
    const HoldCase& c = GetParam();
    Break(kHallwayGeometry, Damage::kCutToTwoFifths);
    Break(kJailGeometry, Damage::kCutToTwoFifths);
    const std::string catalogue = Original(kStagesCatalogue);
    Replace(kStagesCatalogue, catalogue.substr(0, catalogue.find("kitchen") + 3));
    StartInEditor([] {
        Timeline& scenes = g_project->SceneTimeline();
        scenes.Reset();
        scenes.Insert(0, kHallwayScene);
        scenes.Insert(kCastleCut, kJailScene);
    });
    ASSERT_FALSE(HasFatalFailure());
    EditVideo& editor = Editor();
    Frames();
    ASSERT_EQ(g_project->CurrentScene(), kHallwayScene);
    vekButton& press = c.rec ? editor.m_recButton : editor.m_playButton;
    ASSERT_TRUE(Click(press));
    const std::string heading = Letters(c.rec ? kRecNeedsStage : kPlayNeedsStage);
    std::string shown = Frames();
    EXPECT_NE(shown.find(heading + Told(kHallwayLost)), std::string::npos) << "shown: " << shown;
    EXPECT_NE(shown.find(Told(kKitchenLost)), std::string::npos) << "the lost scene beside the refusal: " << shown;

    CutToTheJail(c.cut);
    ASSERT_FALSE(HasFatalFailure());
    shown = Frames();
    EXPECT_NE(shown.find(heading + Told(kJailLost)), std::string::npos) << "after the cut to the jail: " << shown;
    EXPECT_EQ(shown.find(heading + Told(kHallwayLost)), std::string::npos) << "the hallway's words stay: " << shown;
    EXPECT_NE(shown.find(Told(kKitchenLost)), std::string::npos) << "the lost scene beside the refusal: " << shown;

    // Pressed again in the jail: still refused, and still told.
    ASSERT_TRUE(Click(press));
    shown = Frames();
    EXPECT_NE(shown.find(heading + Told(kJailLost)), std::string::npos) << "pressed in the jail: " << shown;
    EXPECT_FALSE(SongPlaying());
    EXPECT_FALSE(g_project->AnimationsRunning()) << "the stage's animations run";
}

INSTANTIATE_TEST_SUITE_P(EditVideo, EditorRefusalStays, testing::ValuesIn(kHolds),
                         [](const testing::TestParamInfo<HoldCase>& info) { return info.param.name; });

} // namespace
