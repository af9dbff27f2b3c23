// Each screen's notice is the list of content faults for what the screen shows: a view whose stage
// did not load, choices whose catalogue was cut, named on every screen that shows them, for as
// long as they are missing, and each file once in the log.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>

#include "app/file_text.h"
#include "app/printed_texts.h"
#include "app/screen_walk.h"
#include "characterselection.h"
#include "editvideo.h"
#include "remakevideo.h"
#include "screens.h"
#include "vekinput.h"
#include "videoproject.h"

namespace {

namespace fs = std::filesystem;

// How a file of the pack is damaged.
enum class Cut {
    kToFraction, // its first part kept
    kToLines,    // its first lines kept
    kInLine,     // cut in the middle of a line: its first lines, and half the next
};

struct Loss
{
    const char* file; // in the content pack
    Cut cut;
    double fraction;  // kToFraction: the share kept
    int lines;        // kToLines, kInLine: the whole lines kept
    const char* told; // the words a screen names it in, "@" for the content folder
};

// The jail's geometry cut short: the scenes of the jail have no stage.
const Loss kJailCut = {"locations/jail/geom.vek", Cut::kToFraction, 0.4, 0,
                       "The jail stage did not load; the other stages play: @/locations/jail/geom.vek: "};
// The stages' catalogue with its title and first stage line: no scene has a stage.
const Loss kStagesCut = {"modules/Vantrel/locations.txt", Cut::kToLines, 0, 2,
                         "Entries 1 to 5 of the stages' catalogue were left out: @/modules/Vantrel/locations.txt, "
                         "line 2: the file ends before the entry's \".\"."};
// The band's catalogue cut inside its third line: of its first entry one member is left.
const Loss kBandCut = {"modules/Vantrel/actors.txt", Cut::kInLine, 0, 2,
                       "Entry 1 of the band's catalogue was cut short and entries 2 to 4 were left out: "
                       "@/modules/Vantrel/actors.txt, line 3: the file ends before the entry's \".\"."};

// The jail's scene, and the key that chooses it.
constexpr int kJailScene = 3;
constexpr vekKeyIndex kJailKey = VEK_KEY_F4;

// How the screen comes to show what was lost.
enum class Use {
    kEnter,       // entering the screen, the jail's scene chosen before
    kSceneButton, // the editor's button of the jail's scene; at the next entry, entering, the
                  // scene recorded at the song's start
    kSceneKey,    // the same with the editor's F-key of the jail's scene
    kAfterAccept, // back on the screen after a stage layout was accepted
};

struct Row
{
    const char* name;
    const Loss* loss;
    int screen;
    Use use;
};

const Row kRows[] = {
    {"JailOnEditorButton", &kJailCut, SCREEN_EDIT_VIDEO, Use::kSceneButton},
    {"JailOnEditorKey", &kJailCut, SCREEN_EDIT_VIDEO, Use::kSceneKey},
    {"JailOnLighting", &kJailCut, SCREEN_LIGHTING, Use::kEnter},
    {"JailOnCostumes", &kJailCut, SCREEN_PERSONA, Use::kEnter},
    {"JailOnStageLayout", &kJailCut, SCREEN_CHARACTERS, Use::kEnter},
    {"StagesOnEditor", &kStagesCut, SCREEN_EDIT_VIDEO, Use::kEnter},
    {"StagesOnLighting", &kStagesCut, SCREEN_LIGHTING, Use::kEnter},
    {"StagesOnPlay", &kStagesCut, SCREEN_PLAY_VIDEO, Use::kEnter},
    {"StagesOnExport", &kStagesCut, SCREEN_EXPORT, Use::kEnter},
    {"StagesOnCostumes", &kStagesCut, SCREEN_PERSONA, Use::kEnter},
    {"StagesOnStageLayout", &kStagesCut, SCREEN_CHARACTERS, Use::kEnter},
    {"BandOnCostumes", &kBandCut, SCREEN_PERSONA, Use::kEnter},
    {"BandOnStageLayout", &kBandCut, SCREEN_CHARACTERS, Use::kEnter},
    {"BandOnRemakeAfterAccept", &kBandCut, SCREEN_REMAKE_VIDEO, Use::kAfterAccept},
};

void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

// The program started in a copy of the content pack with one file damaged, its log in a file.
class ContentNotices : public ScreenWalk<testing::TestWithParam<Row>>
{
protected:
    void SetUp() override
    {
        ScreenWalk::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        KeepLog();
    }

    // Puts the file's loss in its place.
    void Lose(const Loss& loss)
    {
        const std::string bytes = Original(loss.file);
        size_t kept = 0;
        if (loss.cut == Cut::kToFraction) {
            kept = static_cast<size_t>(static_cast<double>(bytes.size()) * loss.fraction);
        } else {
            for (int line = 0; line < loss.lines && kept < bytes.size(); line++)
                kept = bytes.find('\n', kept) + 1;
            if (loss.cut == Cut::kInLine)
                kept += (bytes.find('\n', kept) - kept) / 2;
        }
        Replace(loss.file, bytes.substr(0, kept));
    }

    // The lines of the log that name the file, but the loader's "File Loading" of each load.
    size_t LinesNaming(const fs::path& file) const
    {
        std::istringstream log(ReadText(log_));
        size_t count = 0;
        for (std::string line; std::getline(log, line);)
            count += line.find(file.string()) != std::string::npos && line.find("File Loading") == std::string::npos;
        return count;
    }
};

// The screen names the lost file, with what goes on, for as long as it shows what lacks it: at
// its entry or when the scene is used, frames on, and at the next entry; each file once in the
// log.
TEST_P(ContentNotices, TheScreenNamesWhatItsViewsAndChoicesLack)
{
    const Row& row = GetParam();
    Lose(*row.loss);
    Start();
    ASSERT_FALSE(HasFatalFailure());
    const std::string told = Letters(InContent(row.loss->told));
    // The first screen tells the whole load; the screens after tell what they show.
    Frames();
    ASSERT_TRUE(GoTo(SCREEN_OPTIONS));
    for (int entry = 0; entry < 2; entry++) {
        SCOPED_TRACE(entry);
        switch (row.use) {
        case Use::kEnter: {
            // The jail's tab on the remake screen, where it has one.
            ASSERT_TRUE(GoTo(SCREEN_REMAKE_VIDEO));
            auto& remake = static_cast<RemakeVideo&>(*Current());
            if (const int placed = remake.PlacedItem(kJailScene); placed >= 0 && g_project->IsSceneInUse(kJailScene)) {
                ASSERT_TRUE(Click(remake.m_items[placed]));
                ASSERT_EQ(g_project->CurrentScene(), kJailScene);
            }
            ASSERT_TRUE(GoTo(row.screen));
            break;
        }
        case Use::kSceneButton:
        case Use::kSceneKey:
            ASSERT_TRUE(GoTo(row.screen));
            if (entry > 0)
                break;
            ASSERT_EQ(g_project->CurrentScene(), 0);
            EXPECT_EQ(Letters(LastOfFrames()).find(told), std::string::npos) << "the scene shown has its stage";
            if (row.use == Use::kSceneButton)
                ASSERT_TRUE(Click(static_cast<EditVideo&>(*Current()).m_sceneButtons[kJailScene]));
            else
                ASSERT_TRUE(Key(kJailKey));
            break;
        case Use::kAfterAccept: {
            ASSERT_TRUE(GoTo(SCREEN_CHARACTERS));
            auto& layout = static_cast<CharacterSelection&>(*Current());
            ASSERT_TRUE(Click(layout.m_accept));
            ASSERT_TRUE(TurnUntil([&] { return m_app->CurrentState() == m_app->Screen(row.screen); }));
            break;
        }
        }
        ASSERT_EQ(m_app->CurrentState(), m_app->Screen(row.screen));
        if (row.loss == &kJailCut) {
            ASSERT_EQ(g_project->CurrentScene(), kJailScene);
        }
        const std::string shown = LastOfFrames();
        EXPECT_NE(Letters(shown).find(told), std::string::npos) << InContent(row.loss->told) << "\nshown: " << shown;
        ASSERT_TRUE(GoTo(SCREEN_OPTIONS));
    }
    EXPECT_EQ(LinesNaming(content_ / row.loss->file), 1u) << ReadText(log_);
}

INSTANTIATE_TEST_SUITE_P(ScreensAndLosses, ContentNotices, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) { return info.param.name; });

} // namespace
