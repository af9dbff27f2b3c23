// A module's catalogue cut short, loaded by the project: the band's notice names each entry the cut
// cost, the entry it falls in as cut short where a part of it loads, and no entry that loads whole;
// every sentence that names the catalogue whole names the line where it ends.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "app/file_text.h"
#include "musicplayer.h"
#include "platform/engine_fixture.h"
#include "savedslots.h"
#include "videoproject.h"

namespace {

namespace fs = std::filesystem;

// The band's catalogue as the content pack holds it: the title, then one entry a stage layout
// (its own member first, the three others, its tag, "."), six lines each: entry 2 is lines 8 to 13.
constexpr const char* kBand = "Actors\n"
                              "korim_castle &d_korim\ntuvo_castle &d_tuvo\npell_castle &d_pell\nbrel_castle &d_brel\n"
                              "#front\n.\n"
                              "tuvo_castle &d_tuvo\nkorim_castle &d_korim\npell_castle &d_pell\nbrel_castle &d_brel\n"
                              "#left\n.\n"
                              "pell_castle &d_pell\nkorim_castle &d_korim\ntuvo_castle &d_tuvo\nbrel_castle &d_brel\n"
                              "#right\n.\n"
                              "brel_castle &d_brel\nkorim_castle &d_korim\ntuvo_castle &d_tuvo\npell_castle &d_pell\n"
                              "#back\n.\n";
// The stages' catalogue of the content pack.
constexpr const char* kStages = "Locations\ncastle &d_castle\ngraveyard &d_graveyard\nhallway &d_hallway\n"
                                "jail &d_jail\nkitchen &d_kitchen\n#scenes\n.\n";

constexpr const char* kBandFile = "modules/Vantrel/actors.txt";
constexpr const char* kStagesFile = "modules/Vantrel/locations.txt";
constexpr const char* kPropsFile = "modules/Vantrel/props.txt";

// The first lines of the text whole, then so many characters of the next.
std::string CutAfter(const std::string& text, int lines, int characters)
{
    size_t at = 0;
    for (int i = 0; i < lines; i++)
        at = text.find('\n', at) + 1;
    return text.substr(0, at + static_cast<size_t>(characters));
}

// A module folder holding only catalogues, its catalogues loaded by a project (no stage loads
// unless the stages' catalogue names one) with a scratch HOME for its slots.
class CatalogueLoad : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        if (HasFatalFailure())
            return;
        char pattern[] = "/tmp/scenoria-catalogues-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "home");
        fs::create_directories(root_ / "work");
        const char* home = getenv("HOME");
        savedHome_ = home ? home : "";
        setenv("HOME", (root_ / "home").c_str(), 1);
        savedCwd_ = fs::current_path();
        fs::current_path(root_ / "work");
        engine_->SetRootFromCurrentDirectory();
        WriteText(kPropsFile, "Props\n");
        project_ = std::make_unique<VideoProject>();
        g_project = project_.get();
        project_->SetMusicPlayer(&music_);
        project_->SetSlot(kNewRemakeSlot);
    }

    void TearDown() override
    {
        if (project_)
            project_->Unload();
        g_project = nullptr;
        project_.reset();
        if (!savedCwd_.empty())
            fs::current_path(savedCwd_);
        setenv("HOME", savedHome_.c_str(), 1);
        std::error_code ec;
        if (!root_.empty())
            fs::remove_all(root_, ec);
        EngineFixture::TearDown();
    }

    // The text with "@" standing for the file as the content folder holds it.
    static std::string At(std::string text, const char* file)
    {
        if (const size_t at = text.find('@'); at != std::string::npos)
            text.replace(at, 1, (fs::current_path() / file).string());
        return text;
    }

    fs::path root_;
    fs::path savedCwd_;
    std::string savedHome_;
    MusicPlayer music_;
    std::unique_ptr<VideoProject> project_;
};

// Where the band's catalogue is cut, and what the band's notice says of it ("@": the file).
struct BandCut
{
    const char* name;
    int lines;      // the lines kept whole
    int characters; // of the next line
    const char* told;
};

void PrintTo(const BandCut& c, std::ostream* os) { *os << c.name; }

constexpr const char* kEntry2Lost = "Entries 2 to 4 of the band's catalogue were left out: @, line 8: the file ends "
                                    "before the entry's \".\".";
// Of entry 2, the members before the cut load: its layout row offers them (from two on), and its
// own member keeps the costume row.
constexpr const char* kEntry2CutAtLine9 = "Entry 2 of the band's catalogue was cut short and entries 3 to 4 were left "
                                          "out: @, line 9: the file ends before the entry's \".\".";
constexpr const char* kEntry2CutAtLine10 = "Entry 2 of the band's catalogue was cut short and entries 3 to 4 were left "
                                           "out: @, line 10: the file ends before the entry's \".\".";
constexpr const char* kEntry2CutAtLine11 = "Entry 2 of the band's catalogue was cut short and entries 3 to 4 were left "
                                           "out: @, line 11: the file ends before the entry's \".\".";

// The item a line names is dropped at the end of the file (it may be cut): a cut after a whole line
// costs that line's member.
const BandCut kBandCuts[] = {
    {"InsideTheEntrysFirstLine", 7, 5, kEntry2Lost},
    {"AfterTheEntrysFirstLine", 8, 0, kEntry2Lost},
    {"InsideItsSecondLine", 8, 5, kEntry2CutAtLine9},
    {"AfterItsSecondLine", 9, 0, kEntry2CutAtLine9},
    {"InsideItsThirdLine", 9, 5, kEntry2CutAtLine10},
    {"AfterItsThirdLine", 10, 0, kEntry2CutAtLine10},
    {"InsideItsFourthLine", 10, 5, kEntry2CutAtLine11},
    {"AfterItsFourthLine", 11, 0, kEntry2CutAtLine11},
    {"InsideItsTag", 11, 3, kEntry2CutAtLine11},
    {"AfterItsTag", 12, 0, kEntry2CutAtLine11},
    {"InsideTheNextEntry", 14, 5,
     "Entry 3 of the band's catalogue was cut short and entry 4 was left out: @, line 15: the file ends before the "
     "entry's \".\"."},
    {"InsideTheLastEntry", 20, 5,
     "Entry 4 of the band's catalogue was cut short: @, line 21: the file ends before the entry's \".\"."},
};

class BandCatalogueCut : public CatalogueLoad, public testing::WithParamInterface<BandCut>
{};

TEST_P(BandCatalogueCut, TheNoticeNamesEveryEntryLostAndNoKeptOne)
{
    const BandCut& c = GetParam();
    WriteText(kStagesFile, "Locations\n");
    WriteText(kBandFile, CutAfter(kBand, c.lines, c.characters));
    ASSERT_TRUE(project_->LoadModule());
    EXPECT_EQ(project_->ContentFault(VideoProject::ContentNeed::kBand), At(c.told, kBandFile));
}

INSTANTIATE_TEST_SUITE_P(CatalogueCut, BandCatalogueCut, testing::ValuesIn(kBandCuts),
                         [](const testing::TestParamInfo<BandCut>& info) { return info.param.name; });

// The stages' catalogue with an item that cannot name a stage (line 2) and cut inside line 3: the
// notice names both lines, the entries lost where it ends; the refused save and the refused slot
// name that same line.
TEST_F(CatalogueLoad, EverySentenceOfTheWholeCatalogueNamesTheLineWhereItEnds)
{
    WriteText(kBandFile, kBand);
    WriteText(kStagesFile, "Locations\n/castle &d_castle\ngrave");
    ASSERT_TRUE(project_->LoadModule());
    ASSERT_EQ(project_->LoadedSetCount(), 0);
    const std::string end = At("@, line 3: the file ends before the entry's \".\"", kStagesFile);
    const std::string notice = project_->ContentFault(VideoProject::ContentNeed::kStage, 0);
    EXPECT_NE(
        notice.find(At("A line of the stages' catalogue was left out; the rest loads:\n@, line 2: ", kStagesFile)),
        std::string::npos)
        << notice;
    EXPECT_NE(notice.find("Entries 1 to 5 of the stages' catalogue were left out: " + end + "."), std::string::npos)
        << notice;

    std::string reason;
    EXPECT_FALSE(CheckSlotFiles(*project_, kFirstSavedSlot, &reason));
    EXPECT_EQ(reason, "the stages' catalogue did not load whole: " + end + "; the slot is kept as it was");
    EXPECT_FALSE(project_->SaveSlot(kFirstSavedSlot));
    EXPECT_EQ(project_->LastSave().fault,
              "The stages' catalogue did not load whole, so the remake cannot be saved:\n" + end);
}

} // namespace
