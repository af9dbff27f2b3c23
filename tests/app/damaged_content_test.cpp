// A content file that is moved aside or cut short, met at start-up or at a load after a good
// one: the screen the user lands on names the file, the rest of the remake loads and plays, and
// nothing in the saves is touched.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "app/file_text.h"
#include "app/printed_texts.h"
#include "app/screen_walk.h"
#include "app/slot_folder_checks.h"
#include "choosepersona.h"
#include "ivek.h"
#include "playvideo.h"
#include "screenkit.h"
#include "screens.h"
#include "vekfont.h"
#include "vekinput.h"
#include "vekoverlaytext.h"
#include "vekrend.h"
#include "veksprite.h"
#include "vekviewport.h"
#include "videoproject.h"

namespace {

namespace fs = std::filesystem;

enum class Met { kAtStart, kAfterGoodLoad };

// A content file a screen needs, and what the notice says of it: "@" stands for the content
// folder; the moved file is named with the system's reason.
struct DamagedFile
{
    const char* name;
    const char* file;  // in the content pack
    const char* moved; // the notice's words up to the system's reason
    const char* cut;   // the notice's words up to the reason (or the line) of a file cut short
    bool allStages;    // the five stages load all the same
    // A costume's file: met at start-up in the default remake's costume choices (misc0.txt),
    // after a good load when the costume is chosen on the costumes screen.
    const char* misc;
};

// The costumes screen's row of the file's band member, and the costume's column.
constexpr int kKorimRow = 1;
constexpr int kZombieColumn = 1;

const DamagedFile kFiles[] = {
    {"BandMember", "actors/korim_castle/geom_main.vek", "Korim does not show: @/actors/korim_castle/geom_main.vek",
     "Korim does not show: @/actors/korim_castle/geom_main.vek", true, nullptr},
    {"BandTexture", "art/textures/actors/korim_castle/set1/korim_body.bmp",
     "Korim shows without a texture: @/art/textures/actors/korim_castle/set1/korim_body.bmp",
     "Korim shows without a texture: @/art/textures/actors/korim_castle/set1/korim_body.bmp", true, nullptr},
    {"Costume", "art/textures/actors/korim_castle/set2/korim_gear.tga",
     "Korim shows without a texture: @/art/textures/actors/korim_castle/set2/korim_gear.tga",
     "Korim shows without a texture: @/art/textures/actors/korim_castle/set2/korim_gear.tga", true,
     "korim_castle 1\ntuvo_castle 0\npell_castle 0\nbrel_castle 0\n"},
    {"BandCatalogue", "modules/Vantrel/actors.txt",
     "The band's catalogue did not load; the band cannot be changed: @/modules/Vantrel/actors.txt",
     "Entry 2 of the band's catalogue was cut short and entries 3 to 4 were left out: @/modules/Vantrel/actors.txt, "
     "line 11: the file ends before the entry's \".\".",
     true, nullptr},
    {"StageCatalogue", "modules/Vantrel/locations.txt",
     "The stages' catalogue did not load; no stage shows: @/modules/Vantrel/locations.txt",
     "Entries 3 to 5 of the stages' catalogue were left out: @/modules/Vantrel/locations.txt, line 4: the file ends "
     "before the entry's \".\".",
     false, nullptr},
    {"Song", "sounds/music02.mp3", "The song does not play: @/sounds/music02.wav, .mp3 or .snd",
     "The song does not play: @/sounds/music02.mp3", true, nullptr},
    {"Background", "art/textures/menus/d_MainMenu.bmp",
     "This screen shows without its background: @/art/textures/menus/d_MainMenu.bmp",
     "This screen shows without its background: @/art/textures/menus/d_MainMenu.bmp", true, nullptr},
    {"StageDds", "art/textures/castle/floor.dds",
     "The castle stage shows without a texture: @/art/textures/castle/floor.dds",
     "The castle stage shows a texture in part: @/art/textures/castle/floor.dds: the file is cut short", true, nullptr},
    {"Layout", "art/layout/MainMenu.bmp",
     "This screen shows without its buttons; ESC leaves it: @/art/layout/MainMenu.bmp",
     "This screen shows without its buttons; ESC leaves it: @/art/layout/MainMenu.bmp", true, nullptr},
};

using Case = std::tuple<DamagedFile, Damage, Met>;

void PrintTo(const DamagedFile& f, std::ostream* os) { *os << f.file; }
void PrintTo(Met m, std::ostream* os) { *os << (m == Met::kAtStart ? "at start-up" : "after a good load"); }

class DamagedContent : public ScreenWalk<testing::TestWithParam<Case>>
{};

TEST_P(DamagedContent, TheScreenNamesTheFileAndTheRestPlays)
{
    const auto& [f, damage, met] = GetParam();
    const std::string expected =
        InContent(damage == Damage::kMoved ? std::string(f.moved) + ": No such file or directory" : f.cut);

    std::string shown;
    std::map<std::string, std::string> saves;
    if (met == Met::kAtStart) {
        Break(f.file, damage);
        Start();
        ASSERT_FALSE(HasFatalFailure());
        if (f.misc) {
            WriteText(m_scratch.Slots() / "misc0.txt", f.misc);
            ASSERT_TRUE(Current()->SwitchModule(kDefaultRemakeSlot));
        }
        saves = FolderFingerprint(m_scratch.Slots());
        shown = Frames();
    } else {
        // Start-up's load is the good one.
        Start();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(g_project->LoadNotice(), "") << "the whole content loads silently";
        ASSERT_TRUE(GoTo(SCREEN_PLAY_VIDEO));
        ASSERT_TRUE(GoTo(SCREEN_OPTIONS));
        saves = FolderFingerprint(m_scratch.Slots());
        Break(f.file, damage);
        if (f.misc) {
            ASSERT_TRUE(GoTo(SCREEN_REMAKE_VIDEO));
            ASSERT_TRUE(GoTo(SCREEN_PERSONA));
            auto* costumes = static_cast<ChoosePersona*>(m_app->Screen(SCREEN_PERSONA));
            ASSERT_TRUE(Turn([&] {
                costumes->PickCell(kKorimRow, kZombieColumn);
                costumes->Apply();
                costumes->LeaveTo(SCREEN_REMAKE_VIDEO);
            }));
            ASSERT_TRUE(TurnUntil([&] { return m_app->CurrentState() == m_app->Screen(SCREEN_REMAKE_VIDEO); }));
            shown = Frames();
        } else {
            const std::optional<std::string> there = GoTo(SCREEN_MAIN_MENU, true);
            ASSERT_TRUE(there);
            shown = *there;
        }
    }
    EXPECT_NE(Letters(shown).find(Letters(expected)), std::string::npos) << expected << "\nshown: " << shown;

    // The rest loads and plays.
    if (f.allStages) {
        EXPECT_EQ(g_project->LoadedSetCount(), 5);
        for (int i = 0; i < g_project->LoadedSetCount(); i++)
            EXPECT_NE(g_project->SetAt(i)->GetFile(), nullptr) << i;
    }
    ASSERT_TRUE(GoTo(SCREEN_PLAY_VIDEO));
    auto* play = static_cast<PlayVideo*>(m_app->Screen(SCREEN_PLAY_VIDEO));
    ASSERT_TRUE(Click(play->m_play));
    Frames();
    EXPECT_EQ(FolderFingerprint(m_scratch.Slots()), saves) << "nothing in the saves is touched";
}

// Every band member's textures moved aside: one notice names the first few and counts the rest;
// each file is named once, though every stage loads the band.
class ManyDamagedFiles : public DamagedContent
{};

TEST_F(ManyDamagedFiles, FitInOneNotice)
{
    std::vector<std::string> files;
    for (const char* member : {"korim", "tuvo", "pell", "brel"})
        for (const char* texture : {"_body.bmp", "_gear.tga"})
            files.push_back(std::string("art/textures/actors/") + member + "_castle/set1/" + member + texture);
    for (const std::string& file : files)
        fs::remove(content_ / file);
    Start();
    ASSERT_FALSE(HasFatalFailure());
    const std::string shown = Frames();
    const std::string& notice = g_project->LoadNotice();
    size_t named = 0;
    for (const std::string& file : files) {
        const size_t at = notice.find(file);
        named += at != std::string::npos;
        if (at != std::string::npos) {
            EXPECT_EQ(notice.find(file, at + 1), std::string::npos) << "named once: " << file;
        }
    }
    EXPECT_EQ(named, 4u) << notice;
    EXPECT_NE(notice.find("\n... and 4 more"), std::string::npos) << notice;
    EXPECT_NE(Letters(shown).find("...and4more"), std::string::npos) << shown;
    EXPECT_EQ(g_project->LoadedSetCount(), 5);
}

// The program's log, kept in a file of the scratch folder while the test runs.
class DamagedContentLog : public DamagedContent
{
protected:
    void SetUp() override
    {
        DamagedContent::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        KeepLog();
    }
    std::string Path(const char* file) const { return (content_ / file).string(); }
};

// A menu's background that does not load is logged once, however often the screen is entered
// and whatever loads come between.
class BackgroundLog : public DamagedContentLog
{
protected:
    void ExpectLoggedOnceOverSeveralEntries(Damage damage)
    {
        const char* const kBackground = "art/textures/menus/d_MainMenu.bmp";
        Break(kBackground, damage);
        Start();
        ASSERT_FALSE(HasFatalFailure());
        for (int entry = 0; entry < 3; entry++) {
            ASSERT_TRUE(GoTo(SCREEN_OPTIONS));
            ASSERT_TRUE(GoTo(SCREEN_MAIN_MENU, entry == 1));
        }
        EXPECT_EQ(Logged(Path(kBackground)), 1u) << ReadText(log_);
    }
};

TEST_F(BackgroundLog, MovedIsLoggedOnce) { ExpectLoggedOnceOverSeveralEntries(Damage::kMoved); }

TEST_F(BackgroundLog, CutShortIsLoggedOnce) { ExpectLoggedOnceOverSeveralEntries(Damage::kCutToHalf); }

// A band member's texture that is not there, and a stage's DDS texture cut short (it shows in
// part), are each tried once in a load, though the costume set chosen for the band member loads
// its textures again; each load's notice names them, and the log once, in the notice's words.
TEST_F(DamagedContentLog, ATextureThatFailsIsTriedOncePerLoad)
{
    struct Texture
    {
        const char* file;
        Damage damage;
        const char* told; // the notice's words, up to the file
        const char* reason;
    } const textures[] = {
        {"art/textures/actors/korim_castle/set1/korim_body.bmp", Damage::kMoved,
         "Korim shows without a texture: ", "No such file or directory"},
        {"art/textures/castle/floor.dds", Damage::kCutToHalf, "The castle stage shows a texture in part:\n",
         "the file is cut short"},
    };
    for (const Texture& t : textures)
        Break(t.file, t.damage);
    Start();
    ASSERT_FALSE(HasFatalFailure());
    WriteText(m_scratch.Slots() / "misc0.txt", "korim_castle 0\n");
    for (int load = 1; load <= 2; load++) {
        ASSERT_TRUE(Current()->SwitchModule(kDefaultRemakeSlot));
        for (const Texture& t : textures) {
            EXPECT_EQ(Logged(Path(t.file)), 1u) << "load " << load << ": " << t.file << "\n" << ReadText(log_);
            EXPECT_EQ(Logged(t.told + Path(t.file) + ": " + t.reason), 1u) << ReadText(log_);
            const std::string named = Path(t.file) + ": " + t.reason;
            EXPECT_NE(Letters(g_project->LoadNotice()).find(Letters(named)), std::string::npos)
                << g_project->LoadNotice();
        }
    }
}

// A costume's texture that does not load, chosen after a good load: the line the screen shows is
// logged, once, though the costume is chosen again.
TEST_F(DamagedContentLog, ACostumesTextureLineIsLoggedOnce)
{
    const char* const kTexture = "art/textures/actors/korim_castle/set2/korim_gear.tga";
    Start();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(GoTo(SCREEN_PLAY_VIDEO, true));
    ASSERT_TRUE(GoTo(SCREEN_OPTIONS));
    Break(kTexture, Damage::kMoved);
    ASSERT_TRUE(GoTo(SCREEN_REMAKE_VIDEO));
    ASSERT_TRUE(GoTo(SCREEN_PERSONA));
    auto* costumes = static_cast<ChoosePersona*>(m_app->Screen(SCREEN_PERSONA));
    for (const int column : {kZombieColumn, 0, kZombieColumn}) {
        ASSERT_TRUE(Turn([&] {
            costumes->PickCell(kKorimRow, column);
            costumes->Apply();
        }));
    }
    const std::string line = "Korim shows without a texture: " + Path(kTexture) + ": No such file or directory";
    EXPECT_EQ(Logged(line), 1u) << ReadText(log_);
    EXPECT_NE(Letters(g_project->LoadNotice()).find(Letters(line)), std::string::npos) << g_project->LoadNotice();
}

// ---- What the content lacks, told where it is needed -------------------------------------------

// How the user meets what the content lacks on the screen that needs it.
enum class Use {
    kEnter,       // entering the screen
    kTab,         // the remake screen's tab of the scene
    kSceneButton, // the editor's button of the scene
    kSceneKey     // the scene's F-key in the editor
};

struct MissingCase
{
    const char* name;
    const char* file; // in the content pack
    Damage damage;
    int screen;
    Use use;
    const char* told; // the screen's words; "@" stands for the content folder
};

void PrintTo(const MissingCase& c, std::ostream* os) { *os << c.name; }

// The scene whose stage the stages' catalogue cut in half loses (with scenes 3 and 5), and its key.
constexpr int kLostScene = 3;
constexpr vekKeyIndex kLostSceneKey = VEK_KEY_F4;

constexpr const char* kBandLost = "The band's catalogue did not load; the band cannot be changed: "
                                  "@/modules/Vantrel/actors.txt: No such file or directory.";
constexpr const char* kCastleLost = "The castle stage did not load; the other stages play: "
                                    "@/locations/castle/geom.vek: Too many levels of symbolic links.";
constexpr const char* kSceneLost = "Scene 4 has no stage: Entries 3 to 5 of the stages' catalogue were left out: "
                                   "@/modules/Vantrel/locations.txt, line 4: the file ends before the entry's \".\".";

constexpr const char* kStagesLost = "Scenes 1 to 5 have no stage: The stages' catalogue did not load; no stage "
                                    "shows: @/modules/Vantrel/locations.txt: No such file or directory.";

const MissingCase kMissing[] = {
    {"StagesOnRemake", "modules/Vantrel/locations.txt", Damage::kMoved, SCREEN_REMAKE_VIDEO, Use::kEnter, kStagesLost},
    {"BandOnCostumes", "modules/Vantrel/actors.txt", Damage::kMoved, SCREEN_PERSONA, Use::kEnter, kBandLost},
    {"BandOnStageLayout", "modules/Vantrel/actors.txt", Damage::kMoved, SCREEN_CHARACTERS, Use::kEnter, kBandLost},
    {"StageOnCostumes", "locations/castle/geom.vek", Damage::kLinkedToSelf, SCREEN_PERSONA, Use::kEnter, kCastleLost},
    {"StageOnStageLayout", "locations/castle/geom.vek", Damage::kLinkedToSelf, SCREEN_CHARACTERS, Use::kEnter,
     kCastleLost},
    {"LostStageTab", "modules/Vantrel/locations.txt", Damage::kCutToHalf, SCREEN_REMAKE_VIDEO, Use::kTab, kSceneLost},
    {"LostStageButton", "modules/Vantrel/locations.txt", Damage::kCutToHalf, SCREEN_EDIT_VIDEO, Use::kSceneButton,
     kSceneLost},
    {"LostStageKey", "modules/Vantrel/locations.txt", Damage::kCutToHalf, SCREEN_EDIT_VIDEO, Use::kSceneKey,
     kSceneLost},
    {"SongOnEditor", "sounds/music02.mp3", Damage::kMoved, SCREEN_EDIT_VIDEO, Use::kEnter,
     "Recording and playing need the song: The song does not play: @/sounds/music02.wav, .mp3 or .snd: No such file "
     "or directory."},
    {"SongOnPlayScreen", "sounds/music02.mp3", Damage::kMoved, SCREEN_PLAY_VIDEO, Use::kEnter,
     "Playing needs the song: The song does not play: @/sounds/music02.wav, .mp3 or .snd: No such file or "
     "directory."},
};

// A red text printed, where it stands in the window, and the viewport it is printed in.
struct PlacedText
{
    std::string text;
    vekRect box;
    vekRect viewport;
};
std::vector<PlacedText>* g_placed = nullptr;

bool CollectPlaced(const vekOverlayText& e)
{
    const vekViewport* v = g_vekEngine ? g_vekEngine->m_currentViewport : nullptr;
    const vekFont* font = vekCurrentSceneFont();
    if (g_placed && v && font && e.red > e.green) {
        vekRect box;
        box.left = v->x + e.x;
        box.top = v->y + e.y;
        box.right = box.left + font->TextWidth(e.text, e.width);
        box.bottom = box.top + e.width;
        vekRect viewport;
        viewport.left = v->x;
        viewport.top = v->y;
        viewport.right = v->x + v->width;
        viewport.bottom = v->y + v->height;
        g_placed->push_back({e.text, box, viewport});
    }
    return true;
}

bool Overlap(const vekRect& a, const vekRect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

class MissingContent : public ScreenWalk<testing::TestWithParam<MissingCase>>
{
protected:
    // Draws a frame; the red texts printed in it, with their places.
    std::vector<PlacedText> PlacedFrame()
    {
        std::vector<PlacedText> placed;
        bool (*const saved)(const vekOverlayText&) = vekRenderer::s_printText;
        vekRenderer::s_printText = &CollectPlaced;
        g_placed = &placed;
        EXPECT_TRUE(Turn());
        g_placed = nullptr;
        vekRenderer::s_printText = saved;
        return placed;
    }
    // The rectangles of the screen's buttons, arrows, sliders and pictures.
    std::vector<vekRect> ButtonRects(MenuScreen& screen)
    {
        std::vector<vekRect> rects;
        for (const vekColour* colour : {&kLayoutGrey, &kLayoutCyan, &kLayoutGreen, &kLayoutYellow, &kLayoutMagenta,
                                        &kLayoutLightYellow, &kLayoutRed, &kLayoutSilver})
            for (int n = 0; const vekRect* r = screen.m_regionMap.FindRect(*colour, n); n++)
                rects.push_back(*r);
        return rects;
    }
    void UseOn(int screen, Use use)
    {
        switch (use) {
        case Use::kEnter:
            break;
        case Use::kTab: {
            auto& remake = static_cast<RemakeVideo&>(*m_app->Screen(screen));
            const int placed = remake.PlacedItem(kLostScene);
            ASSERT_GE(placed, 0) << "the lost scene's tab is there";
            ASSERT_TRUE(Click(remake.m_items[placed]));
            break;
        }
        case Use::kSceneButton:
            ASSERT_TRUE(Click(static_cast<EditVideo&>(*m_app->Screen(screen)).m_sceneButtons[kLostScene]));
            break;
        case Use::kSceneKey:
            ASSERT_TRUE(Key(kLostSceneKey));
            break;
        }
    }
};

// The small window, the tightest room for the notices.
constexpr int kSmallWidth = 640;
constexpr int kSmallHeight = 480;

bool Inside(const vekRect& a, const vekRect& b)
{
    return a.left >= b.left && a.top >= b.top && a.right <= b.right && a.bottom <= b.bottom;
}

// The screen that needs what the content lacks says why at every entry and every frame, inside
// the small window and covering no button; the scene of a lost stage says so when used, and the
// scene shown stays.
TEST_P(MissingContent, TheScreenThatNeedsItSaysWhyForAsLongAsItLacksIt)
{
    const MissingCase& c = GetParam();
    const std::string told = InContent(c.told);
    Break(c.file, c.damage);
    Start();
    ASSERT_FALSE(HasFatalFailure());
    Frames();
    ASSERT_TRUE(GoTo(SCREEN_OPTIONS));
    auto& options = static_cast<ScreenOptions&>(*m_app->Screen(SCREEN_OPTIONS));
    ASSERT_TRUE(options.ApplyChoice(
        ScreenOptions::Choose(*g_vekEngine, g_vekEngine->m_fullScreen != 0, false, ScreenOptions::kSizeSmall)));
    vekRect window;
    window.right = g_vekEngine->m_backBufferWidth;
    window.bottom = g_vekEngine->m_backBufferHeight;
    ASSERT_EQ(window.right, kSmallWidth);
    ASSERT_EQ(window.bottom, kSmallHeight);
    for (int entry = 0; entry < 2; entry++) {
        SCOPED_TRACE(entry);
        ASSERT_TRUE(GoTo(SCREEN_MAIN_MENU));
        ASSERT_TRUE(GoTo(c.screen));
        ASSERT_EQ(m_app->CurrentState(), m_app->Screen(c.screen));
        if (c.use != Use::kEnter) {
            EXPECT_EQ(Letters(Frames()).find(Letters(told)), std::string::npos) << "said when used";
        }
        UseOn(c.screen, c.use);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(g_project->CurrentScene(), 0) << "the scene shown stays";
        Frames();
        // Still said a few frames on, in a frame of its own.
        const std::vector<PlacedText> placed = PlacedFrame();
        std::string shown;
        for (const PlacedText& t : placed)
            shown += t.text;
        EXPECT_NE(Letters(shown).find(Letters(told)), std::string::npos) << told << "\nshown: " << shown;
        const std::vector<vekRect> buttons = ButtonRects(*Current());
        ASSERT_FALSE(buttons.empty());
        for (const PlacedText& t : placed) {
            EXPECT_TRUE(Inside(t.box, window)) << t.text;
            EXPECT_TRUE(Inside(t.box, t.viewport)) << t.text;
            for (const vekRect& b : buttons)
                EXPECT_FALSE(Overlap(t.box, b)) << t.text << " covers a button at " << b.left << ", " << b.top;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Needs, MissingContent, testing::ValuesIn(kMissing),
                         [](const testing::TestParamInfo<MissingCase>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(Files, DamagedContent,
                         testing::Combine(testing::ValuesIn(kFiles),
                                          testing::Values(Damage::kMoved, Damage::kCutToHalf),
                                          testing::Values(Met::kAtStart, Met::kAfterGoodLoad)),
                         [](const testing::TestParamInfo<Case>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Damage::kMoved ? "Moved" : "CutShort") +
                                    (std::get<2>(info.param) == Met::kAtStart ? "AtStart" : "AfterGoodLoad");
                         });

} // namespace
