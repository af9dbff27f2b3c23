// What keeps an export, a recording or a slot's load from going on is told as the content file
// that is damaged, with the reader's or the system's reason; the song and a layout picture that
// do not read are logged once.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>

#include "app/file_text.h"
#include "app/printed_texts.h"
#include "app/screen_walk.h"
#include "app/slot_folder_checks.h"
#include "editvideo.h"
#include "exportvideo.h"
#include "globals.h"
#include "loadsavedvideo.h"
#include "screenkit.h"
#include "screens.h"
#include "videoproject.h"

namespace {

namespace fs = std::filesystem;

// The song and the stages' catalogue, as paths inside the content folder, for Break to damage.
constexpr const char* kSong = "sounds/music02.mp3";
constexpr const char* kStagesCatalogue = "modules/Vantrel/locations.txt";
// The stages' catalogue cut at its second line: its first entry ends before its ".".
constexpr const char* kStagesLost =
    "Entries 1 to 5 of the stages' catalogue were left out: @/modules/Vantrel/locations.txt, line 2: the file ends "
    "before the entry's \".\".";

// The program started in a copy of the content pack whose files can be damaged, its log kept in a
// file of the scratch folder.
class DamagedRun : public ScreenWalk<>
{
protected:
    void SetUp() override
    {
        ScreenWalk::SetUp();
        // KeepLog runs only once the base setup has gone through without a fatal failure.
        ASSERT_FALSE(HasFatalFailure());
        KeepLog();
    }
    void TearDown() override
    {
        ScreenWalk::TearDown();
        // The export path and status are globals, so they are cleared to let the next test start
        // with no export in them.
        g_exportPath.clear();
        g_exportStatus[0] = '\0';
    }
};

// ---- The export says what stops it ---------------------------------------------------------------

struct StoppedCase
{
    const char* name;
    const char* file;
    Damage damage;
    const char* told; // "@" the content folder
};

// Lets gtest print a case by its name rather than by its bytes.
void PrintTo(const StoppedCase& c, std::ostream* os) { *os << c.name; }

const StoppedCase kExportStops[] = {
    {"SongMoved", kSong, Damage::kMoved,
     "Exporting needs the song: @/sounds/music02.wav, .mp3 or .snd: No such file or directory; nothing was "
     "exported."},
    {"SongCutShort", kSong, Damage::kCutToATenth,
     "Exporting needs the song: @/sounds/music02.mp3: the file ends early"},
    {"StagesCatalogueCut", kStagesCatalogue, Damage::kFirstTwoLines,
     "Exporting needs a stage; nothing was exported:\n"},
};

class ExportStopped : public DamagedRun, public testing::WithParamInterface<StoppedCase>
{};

TEST_P(ExportStopped, NamesTheFileAndMakesNone)
{
    const StoppedCase& c = GetParam();
    // The file is broken before Start, so the program starts on the damaged content. The notice
    // must contain the told text with its "@" made into the content folder. It must say nothing of
    // an end point, start no export, and leave the videos folder absent or empty.
    Break(c.file, c.damage);
    Start();
    ASSERT_FALSE(HasFatalFailure());
    auto& screen = ScreenOf<ExportVideo>(SCREEN_EXPORT);
    screen.m_origin = ExportVideo::kFromPlayScreen;
    ASSERT_TRUE(GoTo(SCREEN_EXPORT));
    ASSERT_TRUE(Click(screen.m_export));
    Frames();

    const std::string& notice = screen.Notice();
    EXPECT_NE(notice.find(InContent(c.told)), std::string::npos) << notice;
    // Compares pointers, which works because the cases use this very constant. The catalogue's
    // lost-entries text must appear as well.
    if (c.file == kStagesCatalogue) {
        EXPECT_NE(notice.find(InContent(kStagesLost)), std::string::npos) << notice;
    }
    EXPECT_EQ(notice.find("end point"), std::string::npos) << notice;
    EXPECT_FALSE(screen.m_exporting);
    EXPECT_TRUE(g_exportPath.empty());
    const fs::path videos = Home() / "Documents" / "My Videos";
    EXPECT_TRUE(!fs::exists(videos) || fs::is_empty(videos));
}

// The case names become the test names.
INSTANTIATE_TEST_SUITE_P(TrueCauses, ExportStopped, testing::ValuesIn(kExportStops),
                         [](const testing::TestParamInfo<StoppedCase>& info) { return info.param.name; });

// ---- Rec says why it records nothing --------------------------------------------------------------

const StoppedCase kRecordingStops[] = {
    {"SongMoved", kSong, Damage::kMoved,
     "Recording and playing need the song:\nThe song does not play: @/sounds/music02.wav, .mp3 or .snd: No such file "
     "or directory."},
    {"StagesCatalogueCut", kStagesCatalogue, Damage::kFirstTwoLines, "Recording needs a stage; nothing is recorded:\n"},
};

class RecordingStopped : public DamagedRun, public testing::WithParamInterface<StoppedCase>
{};

TEST_P(RecordingStopped, RecStaysDarkAndTheEditorSaysWhy)
{
    const StoppedCase& c = GetParam();
    // Rec must stay off after the click, and the frames shown must carry the told text; for the
    // catalogue, the lost-entries text follows it.
    Break(c.file, c.damage);
    Start();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(GoTo(SCREEN_EDIT_VIDEO));
    auto& editor = ScreenOf<EditVideo>(SCREEN_EDIT_VIDEO);
    ASSERT_TRUE(Click(editor.m_recButton));
    const std::string shown = Frames();
    EXPECT_FALSE(editor.Recording());
    std::string told = InContent(c.told);
    if (c.file == kStagesCatalogue)
        told += InContent(kStagesLost);
    EXPECT_NE(Letters(shown).find(Letters(told)), std::string::npos) << told << "\nshown: " << shown;
}

INSTANTIATE_TEST_SUITE_P(TrueCauses, RecordingStopped, testing::ValuesIn(kRecordingStops),
                         [](const testing::TestParamInfo<StoppedCase>& info) { return info.param.name; });

// ---- A slot the damaged content keeps from loading ------------------------------------------------

TEST_F(DamagedRun, ASlotTheStagesCatalogueKeepsFromLoadingIsNamedAndKeptAsItWas)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    // Slot 1 is saved while the content is whole, and only then is the catalogue cut. The failed
    // load must give the message word for word and leave every file of the slots folder as its
    // fingerprint showed before.
    ASSERT_TRUE(g_project->SaveSlot(1));
    Break(kStagesCatalogue, Damage::kFirstTwoLines);
    ASSERT_TRUE(GoTo(SCREEN_LOAD_SAVED, true));
    const std::map<std::string, std::string> before = FolderFingerprint(m_scratch.Slots());
    auto& screen = ScreenOf<LoadSavedVideo>(SCREEN_LOAD_SAVED);
    EXPECT_FALSE(screen.Load(1));
    const std::string told = InContent(
        "Slot 1 cannot be loaded:\nthe stages' catalogue did not load whole: @/modules/Vantrel/locations.txt, line 2: "
        "the file ends before the entry's \".\"; the slot is kept as it was.");
    EXPECT_EQ(screen.m_message, told);
    EXPECT_EQ(FolderFingerprint(m_scratch.Slots()), before);
}

// ---- The song's reason, and the log once ----------------------------------------------------------

TEST_F(DamagedRun, ASongCutShortIsToldInTheReadersWordsAndLoggedOnce)
{
    Break(kSong, Damage::kCutToATenth);
    Start();
    ASSERT_FALSE(HasFatalFailure());
    // The expected text stops at ": " because the reader's own reason follows it.
    const std::string told =
        InContent("Recording and playing need the song:\nThe song does not play: @/sounds/music02.mp3: the file ends "
                  "early: ");
    const std::optional<std::string> shown = GoTo(SCREEN_EDIT_VIDEO);
    ASSERT_TRUE(shown);
    EXPECT_NE(Letters(*shown).find(Letters(told)), std::string::npos) << told << "\nshown: " << *shown;
    // The later visits to play, the menu and the editor must not log the song again: Logged must
    // give 1 for music02.mp3.
    ASSERT_TRUE(GoTo(SCREEN_PLAY_VIDEO));
    ASSERT_TRUE(GoTo(SCREEN_MAIN_MENU, true));
    ASSERT_TRUE(GoTo(SCREEN_EDIT_VIDEO));
    EXPECT_EQ(Logged("music02.mp3"), 1u) << ReadText(log_);
}

TEST_F(DamagedRun, ALayoutPictureCutShortIsLoggedOnce)
{
    Break("art/layout/MainMenu.bmp", Damage::kCutToHalf);
    Start();
    ASSERT_FALSE(HasFatalFailure());
    // Three rounds from Options back to the main menu, yet the cut picture must be logged only
    // once.
    for (int entry = 0; entry < 3; entry++) {
        ASSERT_TRUE(GoTo(SCREEN_OPTIONS));
        ASSERT_TRUE(GoTo(SCREEN_MAIN_MENU, entry == 1));
    }
    EXPECT_EQ(Logged("layout/MainMenu.bmp"), 1u) << ReadText(log_);
}

} // namespace
