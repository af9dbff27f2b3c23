// Saves through the save screen over a slot that holds an earlier version. A save made while the
// band's or the stages' catalogue, a stage or a band member did not load: the remake cannot be
// written whole, so the save is refused, the slot keeps its previous version byte for byte (or
// stays empty), the save screen names the file, and the slot loads back whole once the content
// is. A save beside what the program did not write into the slot folder: that stays as it is, the
// slot is the new version whole, and it loads.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "app/file_text.h"
#include "app/remake_app_run.h"
#include "app/slot_folder_checks.h"
#include "savedslots.h"
#include "savevideo.h"
#include "screens.h"
#include "slottransaction.h"
#include "videoproject.h"

namespace {

namespace fs = std::filesystem;

constexpr int kEarlierSlot = 1; // holds an earlier version
constexpr int kEmptySlot = 3;

// The application with an earlier version in slot 1, saved through the save screen.
class SaveScreenRun : public RemakeAppRun
{
protected:
    MenuScreen* Current() const { return static_cast<MenuScreen*>(m_app->CurrentState()); }

    // The earlier version: the default remake's files with every stage's other lighting.
    void WriteEarlierVersion()
    {
        for (const auto& f : fs::directory_iterator(m_scratch.Slots())) {
            std::string name = f.path().filename().string();
            const size_t zero = name.rfind("0.txt");
            if (zero == std::string::npos || zero + 5 != name.size())
                continue;
            std::string text = ReadText(f.path());
            if (name.rfind("light_", 0) == 0) {
                const std::string location = name.substr(6, zero - 6);
                const bool first = text.back() == '0';
                text.back() = first ? '1' : '0';
                earlierLighting_[location] = first ? 1 : 0;
            }
            name.replace(zero, 1, std::to_string(kEarlierSlot));
            WriteText(m_scratch.Slots() / name, text);
            earlierFiles_.push_back(name);
        }
        ASSERT_FALSE(earlierLighting_.empty());
    }

    // Saves into slot through the save screen's button; what the screen says.
    std::string SaveThroughTheScreen(int slot)
    {
        auto* save = static_cast<SaveVideo*>(m_app->Screen(SCREEN_SAVE_VIDEO));
        EXPECT_TRUE(Turn([&] { Current()->LeaveTo(SCREEN_SAVE_VIDEO); }));
        EXPECT_TRUE(TurnUntil([&] { return m_app->CurrentState() == save; }));
        EXPECT_TRUE(Turn());
        vekButton& button = g_project->SlotStatus(slot) == VideoProject::SlotState::kSaved
                                ? save->m_saveButtons[slot - 1]
                                : save->m_emptyButtons[slot - 1];
        EXPECT_TRUE(Click(button));
        EXPECT_TRUE(TurnUntil([&] { return !save->m_message.empty() || save->m_savedTime != 0; }));
        return save->m_message;
    }

    std::map<std::string, int> earlierLighting_; // by stage
    std::vector<std::string> earlierFiles_;
};

// When the file goes missing.
enum class Missing {
    kFromStartUp,    // before the program starts
    kAfterAGoodLoad, // once the default remake has loaded whole, before it is loaded again
};

struct MissingContent
{
    const char* name;
    const char* file; // in the content pack
    Missing when;
    const char* head; // how the save screen begins the reason
};

void PrintTo(const MissingContent& c, std::ostream* os) { *os << c.name; }

class SaveWhole : public testing::TestWithParam<MissingContent>, public SaveScreenRun
{
protected:
    void SetUp() override
    {
        content_ = LinkedContentPack("/tmp/scenoria-savewhole-XXXXXX");
        ASSERT_FALSE(content_.empty());
        if (GetParam().when == Missing::kFromStartUp)
            Break();
        StartApp("/tmp/scenoria-savewhole-home-XXXXXX", content_);
        if (HasFatalFailure())
            return;
        WriteEarlierVersion();
        if (GetParam().when == Missing::kAfterAGoodLoad) {
            ASSERT_EQ(g_project->LoadNotice(), "");
            Break();
            ASSERT_TRUE(Turn([&] { EXPECT_TRUE(Current()->SwitchModule(kDefaultRemakeSlot)); }));
        }
    }
    void TearDown() override
    {
        StopApp();
        std::error_code ec;
        fs::remove_all(content_.parent_path(), ec);
    }

    void Break()
    {
        const fs::path file = content_ / GetParam().file;
        target_ = fs::read_symlink(file);
        fs::remove(file);
    }
    void Mend() { fs::create_symlink(target_, content_ / GetParam().file); }

    fs::path content_, target_;
};

TEST_P(SaveWhole, ASaveIsRefusedTheSlotStaysAsItWasAndLoadsBackWhole)
{
    const MissingContent& c = GetParam();
    const std::map<std::string, std::string> before = FolderFingerprint(m_scratch.Slots());
    const std::string path = (content_ / c.file).string();
    for (const auto& [slot, kept] : {std::pair<int, const char*>{kEarlierSlot, "the slot keeps its previous version"},
                                     {kEmptySlot, "the slot stays empty"}}) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        const std::string said = SaveThroughTheScreen(slot);
        EXPECT_NE(said.find(kept), std::string::npos) << said;
        EXPECT_NE(said.find(std::string(c.head) + ", so the remake cannot be saved:\n" + path + ": "),
                  std::string::npos)
            << said;
        EXPECT_EQ(FolderFingerprint(m_scratch.Slots()), before);
        EXPECT_TRUE(Turn([&] { Current()->LeaveTo(SCREEN_MAIN_MENU); }));
    }

    // With the content whole again the slot is the earlier version, whole.
    Mend();
    ASSERT_TRUE(Turn([&] { EXPECT_TRUE(Current()->SwitchModule(kEarlierSlot)); }));
    EXPECT_EQ(g_project->LoadNotice(), "");
    ASSERT_EQ(g_project->LoadedSetCount(), static_cast<int>(earlierLighting_.size()));
    for (int i = 0; i < g_project->LoadedSetCount(); i++) {
        const StageSet& set = *g_project->SetAt(i);
        EXPECT_EQ(set.m_lightingChoice, earlierLighting_[set.LocationName()]) << set.LocationName();
    }
    EXPECT_EQ(g_project->SlotStatus(kEmptySlot), VideoProject::SlotState::kEmpty);
}

INSTANTIATE_TEST_SUITE_P(Content, SaveWhole,
                         testing::Values(MissingContent{"StagesCatalogueFromStartUp", "modules/Vantrel/locations.txt",
                                                        Missing::kFromStartUp, "The stages' catalogue did not load"},
                                         MissingContent{"StagesCatalogueAfterAGoodLoad",
                                                        "modules/Vantrel/locations.txt", Missing::kAfterAGoodLoad,
                                                        "The stages' catalogue did not load"},
                                         MissingContent{"BandsCatalogueFromStartUp", "modules/Vantrel/actors.txt",
                                                        Missing::kFromStartUp, "The band's catalogue did not load"},
                                         MissingContent{"BandsCatalogueAfterAGoodLoad", "modules/Vantrel/actors.txt",
                                                        Missing::kAfterAGoodLoad, "The band's catalogue did not load"},
                                         MissingContent{"StageGeometryFromStartUp", "locations/castle/geom.vek",
                                                        Missing::kFromStartUp, "The castle stage did not load"},
                                         MissingContent{"StageGeometryAfterAGoodLoad", "locations/castle/geom.vek",
                                                        Missing::kAfterAGoodLoad, "The castle stage did not load"},
                                         MissingContent{"BandMemberFromStartUp", "actors/korim_castle/geom_main.vek",
                                                        Missing::kFromStartUp, "Korim did not load"},
                                         MissingContent{"BandMemberAfterAGoodLoad", "actors/korim_castle/geom_main.vek",
                                                        Missing::kAfterAGoodLoad, "Korim did not load"}),
                         [](const testing::TestParamInfo<MissingContent>& info) { return info.param.name; });

// What lies in the slot folder beside slot 1's earlier version.
enum class Beside {
    kUsersFiles,      // a user's files named like slot files, and a plain one
    kLookAlikes,      // a user's files named like a save's new files and like backup copies
    kAFolder,         // a folder named like a slot file, where the earlier version had a file
    kNoChoiceFile,    // nothing, but the earlier version lost its locations' choice file
    kADigitStage,     // nothing; the stages' catalogue names a stage whose name ends in a digit
    kLargestSavedSet, // the earlier version's saved set names as many of the longest names as it can
    kASubfolderStage, // nothing; the stages' catalogue names a stage in a subfolder, whose slot files
                      // the slot folder cannot hold: the save is refused up front
};

struct Neighbour
{
    const char* name;
    Beside beside;
};

void PrintTo(const Neighbour& n, std::ostream* os) { *os << n.name; }

// The earlier version was saved when the content had a stage more: the files of that stage,
// which its saved set names with its other files, go with the next save.
const char* const kAtticFiles[] = {"actor_attic1.txt", "camsel_attic1.txt", "camedit_attic1.txt", "light_attic1.txt",
                                   "prop_attic1.txt"};
constexpr const char* kDigitStage = "stage21";
constexpr const char* kSubfolderStage = "sub/castle";

class SlotNeighbours : public testing::TestWithParam<Neighbour>, public SaveScreenRun
{
protected:
    void SetUp() override
    {
        content_ = LinkedContentPack("/tmp/scenoria-neighbours-XXXXXX");
        ASSERT_FALSE(content_.empty());
        const Beside beside = GetParam().beside;
        if (beside == Beside::kADigitStage || beside == Beside::kASubfolderStage) {
            // The castle stage under another name.
            const std::string stage = beside == Beside::kADigitStage ? kDigitStage : kSubfolderStage;
            const fs::path catalogue = content_ / "modules/Vantrel/locations.txt";
            std::string text = ReadText(catalogue);
            const size_t castle = text.find("\ncastle ");
            ASSERT_NE(castle, std::string::npos);
            text.replace(castle + 1, 6, stage);
            fs::remove(catalogue);
            WriteText(catalogue, text);
            for (const char* folder : {"locations", "art/textures"}) {
                fs::create_directories((content_ / folder / stage).parent_path());
                fs::create_directory_symlink(content_ / folder / "castle", content_ / folder / stage);
            }
        }
        StartApp("/tmp/scenoria-neighbours-home-XXXXXX", content_);
        if (HasFatalFailure())
            return;
        WriteEarlierVersion();
        if (HasFatalFailure())
            return;
        const fs::path slots = m_scratch.Slots();
        std::vector<std::string> saved = earlierFiles_;
        for (const char* name : kAtticFiles) {
            WriteText(slots / name, "the attic's");
            saved.push_back(name);
            older_.push_back(name);
        }
        switch (GetParam().beside) {
        case Beside::kUsersFiles:
            kept_ = {{"misc_notes1.txt", "the user's notes"},
                     {"light_castle_backup1.txt", ReadText(slots / "light_castle1.txt")},
                     {"notes1.txt", "the user's"}};
            break;
        case Beside::kLookAlikes:
            kept_ = {{"notes.txt.bak", "the user's copy"},
                     {"notes1.txt.tmp", "the user's draft"},
                     {"misc_notes1.txt.tmp", "the user's other draft"}};
            break;
        case Beside::kAFolder:
            fs::create_directories(slots / "prop_old1.txt");
            kept_ = {{"prop_old1.txt/mine.txt", "the user's"}};
            saved.push_back("prop_old1.txt");
            break;
        case Beside::kNoChoiceFile:
            fs::remove(slots / "locationssel1.txt");
            for (const char* name : kAtticFiles)
                kept_[name] = "the attic's";
            older_.clear();
            break;
        case Beside::kASubfolderStage:
            break;
        case Beside::kADigitStage:
            // The earlier version's castle files are of a stage the catalogue no longer names.
            for (const std::string& name : earlierFiles_)
                if (name.find("_castle1.txt") != std::string::npos)
                    older_.push_back(name);
            break;
        case Beside::kLargestSavedSet:
            saved.clear();
            older_.clear();
            for (int i = 0; static_cast<int>(saved.size()) < kMaxRecordFiles; i++) {
                const std::string head = "prop_stage" + std::to_string(i) + "_";
                saved.push_back(head + std::string(kMaxSlotFileNameLength - head.size() - 5, 'o') + "1.txt");
                WriteText(slots / saved.back(), "old");
                older_.push_back(saved.back());
            }
            break;
        }
        for (const auto& [name, text] : kept_)
            WriteText(slots / name, text);
        WriteText(slots / SavedSetName(kEarlierSlot), CommitRecordText(saved));
    }
    void TearDown() override
    {
        StopApp();
        std::error_code ec;
        fs::remove_all(content_.parent_path(), ec);
    }

    fs::path content_;
    std::map<std::string, std::string> kept_; // what is not the program's, with its text
    std::vector<std::string> older_;          // the earlier version's files that the save removes
};

TEST_P(SlotNeighbours, ASaveOverASlotKeepsWhatTheProgramDidNotWriteAndTheSlotLoadsWhole)
{
    const fs::path slots = m_scratch.Slots();
    if (GetParam().beside == Beside::kASubfolderStage) {
        // Refused before anything is written, with the file and why on the save screen.
        const std::map<std::string, std::string> before = FolderFingerprint(slots);
        const std::string said = SaveThroughTheScreen(kEarlierSlot);
        EXPECT_NE(said.find("the slot keeps its previous version"), std::string::npos) << said;
        EXPECT_NE(said.find("actor_sub/castle1.txt: the name leads out of the slot folder"), std::string::npos) << said;
        EXPECT_EQ(FolderFingerprint(slots), before);
        return;
    }
    // A folder in the slot folder must not keep the next save out either.
    const int saves = GetParam().beside == Beside::kAFolder ? 2 : 1;
    for (int save = 1; save <= saves; save++) {
        SCOPED_TRACE("save " + std::to_string(save));
        EXPECT_EQ(SaveThroughTheScreen(kEarlierSlot), "");
        for (const auto& [name, text] : kept_) {
            EXPECT_TRUE(fs::is_regular_file(slots / name)) << name;
            if (fs::is_regular_file(slots / name)) {
                EXPECT_EQ(ReadText(slots / name), text) << name;
            }
        }
        for (const std::string& name : older_)
            EXPECT_FALSE(fs::exists(slots / name)) << name;
        for (const auto& f : fs::directory_iterator(slots)) {
            const std::string ext = f.path().extension().string();
            EXPECT_TRUE((ext != ".tmp" && ext != ".commit" && ext != ".pending") ||
                        kept_.count(f.path().filename().string()))
                << f.path();
        }
        ASSERT_TRUE(Turn([&] { Current()->LeaveTo(SCREEN_MAIN_MENU); }));
    }
    // What start-up's recovery removes is the program's own too.
    RecoverSlotFolder(slots.string());
    for (const auto& [name, text] : kept_) {
        EXPECT_TRUE(fs::is_regular_file(slots / name)) << name;
        if (fs::is_regular_file(slots / name)) {
            EXPECT_EQ(ReadText(slots / name), text) << name;
        }
    }

    // Slot 1 is the new version, whole: the remake's own lighting, no fault.
    ASSERT_TRUE(Turn([&] { EXPECT_TRUE(Current()->SwitchModule(kEarlierSlot)); }));
    EXPECT_EQ(g_project->LoadNotice(), "");
    std::string reason;
    EXPECT_TRUE(CheckSlotFiles(*g_project, kEarlierSlot, &reason)) << reason;
    ASSERT_EQ(g_project->LoadedSetCount(), static_cast<int>(earlierLighting_.size()));
    for (int i = 0; i < g_project->LoadedSetCount(); i++) {
        const StageSet& set = *g_project->SetAt(i);
        const std::string earlier = set.LocationName() == kDigitStage ? "castle" : set.LocationName();
        EXPECT_EQ(set.m_lightingChoice, 1 - earlierLighting_[earlier]) << set.LocationName();
    }
    if (GetParam().beside == Beside::kADigitStage) {
        EXPECT_EQ(g_project->SetAt(0)->LocationName(), kDigitStage);
        EXPECT_TRUE(fs::exists(slots / (std::string("light_") + kDigitStage + "1.txt")));
    }
}

INSTANTIATE_TEST_SUITE_P(SlotFolder, SlotNeighbours,
                         testing::Values(Neighbour{"UsersFilesNamedLikeSlotFiles", Beside::kUsersFiles},
                                         Neighbour{"UsersFilesNamedLikeNewFilesAndCopies", Beside::kLookAlikes},
                                         Neighbour{"AFolderNamedLikeASlotFile", Beside::kAFolder},
                                         Neighbour{"TheEarlierVersionsChoiceFileMissing", Beside::kNoChoiceFile},
                                         Neighbour{"AStageWhoseNameEndsInADigit", Beside::kADigitStage},
                                         Neighbour{"TheLargestSavedSet", Beside::kLargestSavedSet},
                                         Neighbour{"AStageInASubfolder", Beside::kASubfolderStage}),
                         [](const testing::TestParamInfo<Neighbour>& info) { return info.param.name; });

// A user's folder named like the scene file of a slot never saved: the slot holds no version, so
// neither list shows one there; a save into it is refused before anything is written, says that
// the slot stays empty, names the folder, and leaves it as it was.
class FolderAtTheSceneFile : public testing::Test, public SaveScreenRun
{
protected:
    void SetUp() override { StartApp("/tmp/scenoria-scenefolder-home-XXXXXX"); }
    void TearDown() override { StopApp(); }
};

TEST_F(FolderAtTheSceneFile, ASaveIntoTheSlotSaysItStaysEmptyAndLeavesTheFolder)
{
    const fs::path slots = m_scratch.Slots();
    const std::string sceneFile = "scenesel_Vantrel_" + std::to_string(kEmptySlot) + ".txt";
    WriteText(slots / sceneFile / "mine.txt", "the user's");
    const std::map<std::string, std::string> before = FolderFingerprint(slots);
    EXPECT_EQ(g_project->SlotStatus(kEmptySlot), VideoProject::SlotState::kEmpty);

    EXPECT_EQ(SaveThroughTheScreen(kEmptySlot),
              "The save failed:\nthe slot stays empty.\n" + sceneFile + ": is a folder, not a file.");
    EXPECT_EQ(FolderFingerprint(slots), before);
    EXPECT_EQ(g_project->SlotStatus(kEmptySlot), VideoProject::SlotState::kEmpty);
}

} // namespace
