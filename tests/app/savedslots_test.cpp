// Save slots as a whole: a failed save leaves the previous slot as it was, a damaged or partial
// slot is refused before the remake in memory goes, and the save and load screens act on both.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "app/file_text.h"
#include "app/loaded_remake.h"
#include "app/ordinary_user.h"
#include "app/slot_folder_checks.h"
#include "loadsavedvideo.h"
#include "savedslots.h"
#include "savevideo.h"
#include "slotfile.h"
#include "videoproject.h"

namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

class SavedSlotsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_ = new LoadedRemake;
        s_ready = s_->Start();
    }
    static void TearDownTestSuite()
    {
        s_->Stop();
        delete s_;
        s_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_ready) << "the default remake did not load";
        project_ = s_->project.get();
        project_->SetSlot(0);
        KeepOnlySlot0();
    }
    void TearDown() override { filesteps::ClearRefused(); }

    // The files of a slot by name, with their text.
    Files SlotFiles(int slot) const
    {
        Files files;
        const std::string suffix = std::to_string(slot) + ".txt";
        for (const auto& f : fs::directory_iterator(s_->Slots())) {
            const std::string name = f.path().filename().string();
            if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
                !isdigit(static_cast<unsigned char>(name[name.size() - suffix.size() - 1])))
                files[name] = ReadText(f.path());
        }
        return files;
    }
    // Removes every file but those of slot 0, as each test starts.
    static void KeepOnlySlot0()
    {
        for (const auto& f : fs::directory_iterator(s_->Slots()))
            if (f.path().filename().string().find("0.txt") == std::string::npos)
                fs::remove_all(f.path());
    }
    std::vector<std::string> Leftovers() const
    {
        std::vector<std::string> names;
        for (const auto& f : fs::directory_iterator(s_->Slots())) {
            const std::string ext = f.path().extension().string();
            if (ext == ".bak" || ext == ".tmp" || ext == ".commit")
                names.push_back(f.path().filename().string());
        }
        return names;
    }

    static LoadedRemake* s_;
    static bool s_ready;
    VideoProject* project_ = nullptr;
};

LoadedRemake* SavedSlotsTest::s_ = nullptr;
bool SavedSlotsTest::s_ready = false;

TEST_F(SavedSlotsTest, DefaultSlotAndASavedSlotReadBack)
{
    std::string reason;
    EXPECT_TRUE(CheckSlotFiles(*project_, 0, &reason)) << reason;
    project_->SceneTimeline().Insert(400000, 2);
    ASSERT_TRUE(SaveSlotWhole(*project_, 3));
    EXPECT_EQ(project_->Slot(), 3);
    EXPECT_TRUE(CheckSlotFiles(*project_, 3, &reason)) << reason;
    const Files files = SlotFiles(3);
    EXPECT_EQ(files.size(), 3u + 5u * 5u) << "scenesel, locationssel, misc and five files per location";
    EXPECT_NE(files.at("scenesel_Vantrel_3.txt").find("400000 2"), std::string::npos);
    EXPECT_EQ(files.at("prop_kitchen3.txt"), "");
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(SavedSlotsTest, FailedSaveKeepsThePreviousSlotWhole)
{
    ASSERT_TRUE(SaveSlotWhole(*project_, 3));
    const Files before = SlotFiles(3);
    project_->SceneTimeline().Insert(700000, 4);
    project_->SetSlot(1);
    // The light file of the third location cannot be written.
    fs::create_directories(s_->Slots() / "light_castle3.txt.tmp" / "in-the-way");
    EXPECT_FALSE(SaveSlotWhole(*project_, 3));
    EXPECT_EQ(SlotFiles(3), before);
    EXPECT_EQ(project_->Slot(), 1) << "the project's slot is not the failed one";
    fs::remove_all(s_->Slots() / "light_castle3.txt.tmp");
    EXPECT_TRUE(Leftovers().empty());

    // A new slot that fails leaves no slot behind.
    fs::create_directories(s_->Slots() / "light_castle5.txt.tmp" / "in-the-way");
    EXPECT_FALSE(SaveSlotWhole(*project_, 5));
    EXPECT_FALSE(project_->SlotExists(5));
    EXPECT_TRUE(SlotFiles(5).empty());
    fs::remove_all(s_->Slots() / "light_castle5.txt.tmp");
}

TEST_F(SavedSlotsTest, ASlotFileThatIsAFolderFailsTheSaveNamingThatFile)
{
    ASSERT_TRUE(SaveSlotWhole(*project_, 3));
    Files before = SlotFiles(3);
    const fs::path folder = s_->Slots() / "light_castle3.txt";
    fs::remove(folder);
    before.erase("light_castle3.txt");
    fs::create_directories(folder / "in-the-way");
    project_->SceneTimeline().Insert(650000, 3);
    s_->reporter.lines.clear();
    EXPECT_FALSE(SaveSlotWhole(*project_, 3));
    std::string report;
    for (const std::string& line : s_->reporter.lines)
        report += line + "\n";
    EXPECT_NE(report.find("light_castle3.txt: is a folder, not a file"), std::string::npos) << report;
    EXPECT_EQ(report.find("scenesel_Vantrel_3.txt"), std::string::npos) << report;
    fs::remove_all(folder);
    EXPECT_EQ(SlotFiles(3), before);
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(SavedSlotsTest, EveryMissingCutOrScrambledFileRefusesTheSlot)
{
    ASSERT_TRUE(SaveSlotWhole(*project_, 3));
    const Files good = SlotFiles(3);
    std::mt19937 random(16);
    for (const auto& [name, text] : good) {
        const fs::path path = s_->Slots() / name;
        std::string garbage(64 + random() % 64, '\0');
        for (char& c : garbage)
            c = static_cast<char>(random());
        struct Damage
        {
            const char* what;
            bool missing;
            std::string text;
        };
        std::vector<Damage> damages = {{"missing", true, ""}, {"random bytes", false, garbage}};
        // An empty file (the prop file) has nothing to cut. The misc file has no count: cut at
        // a line's end it is a shorter file of the same format, so the cut falls inside a line.
        if (!text.empty())
            damages.push_back({"cut short", false, text.substr(0, text.size() * 2 / 5)});
        for (const Damage& d : damages) {
            SCOPED_TRACE(name + " " + d.what);
            if (d.missing)
                fs::remove(path);
            else
                WriteText(path, d.text);
            std::string reason;
            const bool accepted = CheckSlotFiles(*project_, 3, &reason);
            // The prop file's text is never read: only its absence counts.
            if (name.rfind("prop_", 0) == 0 && !d.missing) {
                EXPECT_TRUE(accepted) << reason;
            } else {
                EXPECT_FALSE(accepted);
                EXPECT_NE(reason.find(name), std::string::npos) << reason;
            }
            WriteText(path, text);
        }
    }
    std::string reason;
    EXPECT_TRUE(CheckSlotFiles(*project_, 3, &reason)) << reason;

    // A folder in a read file's place is named as a folder.
    const fs::path misc = s_->Slots() / "misc3.txt";
    fs::remove(misc);
    fs::create_directories(misc / "in-the-way");
    EXPECT_FALSE(CheckSlotFiles(*project_, 3, &reason));
    EXPECT_EQ(reason, "misc3.txt: is a folder, not a file");
    fs::remove_all(misc);
    WriteText(misc, good.at("misc3.txt"));
    EXPECT_TRUE(CheckSlotFiles(*project_, 3, &reason)) << reason;
}

struct FileCase
{
    const char* text;
    bool good;
};

TEST(SlotFileTexts, TimelinesNeedTheirCountOfOrderedKeysInRange)
{
    const FileCase scenes[] = {
        {"1\n0 0\n", true},         {"2\n0 0\n500000 4\n", true}, {"", false},    {"2\n0 0\n", false},
        {"1\n0 5\n", false},        {"2\n500 1\n0 0\n", false},   {"0\n", false}, {"1\n1000001 0\n", false},
        {"99999999\n0 0\n", false}, {"1\n0 -1\n", false},
    };
    for (const FileCase& c : scenes) {
        std::string reason;
        EXPECT_EQ(CheckTimelineText(c.text, false, &reason), c.good) << c.text;
    }
    std::string reason;
    EXPECT_TRUE(CheckTimelineText("2\n0 0\n5 -1\n0.00", true, &reason)) << "a camera may show nothing";
}

TEST(SlotFileTexts, OtherFilesNeedTheirWholeFormat)
{
    struct Case
    {
        bool (*check)(const std::string&, std::string*);
        const char* text;
        bool good;
    };
    const std::string longName(128, 'a');
    const std::string tooLong = "1\n" + longName + " x\n";
    const Case cases[] = {
        {CheckLocationsText, "2\n0\n1\n", true},
        {CheckLocationsText, "2\n0\n", false},
        {CheckLocationsText, "x", false},
        {CheckMiscText, "", true},
        {CheckMiscText, "pell 1\nbrel 0\n", true},
        {CheckMiscText, "pell\n", false},
        {CheckActorText, "1\na b\n", true},
        {CheckActorText, "2\na b\n", false},
        {CheckActorText, tooLong.c_str(), false},
        {CheckLightText, "1.200000\n1", true},
        {CheckLightText, "1.200000\n", false},
        {CheckLightText, "1.300000\n1", false},
        {CheckCameraEditText, "1.710000\n0 1 2 3 4\n5\n", false},
    };
    for (const Case& c : cases) {
        std::string reason;
        EXPECT_EQ(c.check(c.text, &reason), c.good) << c.text;
    }
}

TEST(SlotFileTexts, AnActorSkinLeadingOutsideTheContentRefusesTheFileWithItsReason)
{
    struct Case
    {
        std::string skin;
        const char* reason; // null: accepted
    } cases[] = {
        {"pell_castle", nullptr},
        {"pell_castle(2)", nullptr},
        {"../../../../../elsewhere", "climbs out of its folder"},
        {"..", "climbs out of its folder"},
        {"..(2)", "climbs out of its folder"},
        {"pell/../../elsewhere", "climbs out of its folder"},
        {"..\\..\\elsewhere", "climbs out of its folder"},
        {"/tmp/elsewhere", "is an absolute path"},
        {"\\elsewhere", "is an absolute path"},
        {"c:elsewhere", "names a drive"},
        {std::string("pell\0/../../x", 13), "holds a zero byte"},
        {std::string(128, 'a'), "has a name too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skin);
        std::string reason;
        const bool accepted = CheckActorText("1\npell_castle " + c.skin + "\n", &reason);
        EXPECT_EQ(accepted, c.reason == nullptr) << reason;
        if (c.reason) {
            EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        }
    }
}

// The load screen with the default remake in memory.
TEST_F(SavedSlotsTest, LoadScreenRefusesADamagedSlotAndKeepsTheRemake)
{
    ASSERT_TRUE(SaveSlotWhole(*project_, 3));
    project_->SetSlot(0);
    WriteText(s_->Slots() / "camedit_jail3.txt", "1.710000\n0 1");
    const int keys = project_->SceneTimeline().Count();
    LoadSavedVideo screen(8);
    EXPECT_FALSE(screen.Load(3));
    EXPECT_NE(screen.m_message.find("camedit_jail3.txt"), std::string::npos) << screen.m_message;
    EXPECT_FALSE(screen.m_leave) << "the screen stays";
    EXPECT_EQ(project_->Slot(), 0);
    EXPECT_EQ(project_->LoadedSetCount(), 5);
    EXPECT_EQ(project_->SceneTimeline().Count(), keys);
    ASSERT_NE(project_->SetAt(3)->GetRootFrame(), nullptr) << "the stages stay loaded";
}

TEST_F(SavedSlotsTest, LoadScreenRefusesASlotWhoseActorSkinLeadsOutsideTheContent)
{
    ASSERT_TRUE(SaveSlotWhole(*project_, 3));
    project_->SetSlot(0);
    WriteText(s_->Slots() / "actor_castle3.txt",
              "4\nkorim_castle ../../../../../elsewhere\ntuvo_castle tuvo_castle\npell_castle pell_castle\n"
              "brel_castle brel_castle\n");
    LoadSavedVideo screen(8);
    EXPECT_FALSE(screen.Load(3));
    EXPECT_NE(screen.m_message.find("actor_castle3.txt"), std::string::npos) << screen.m_message;
    EXPECT_NE(screen.m_message.find("climbs out of its folder"), std::string::npos) << screen.m_message;
    EXPECT_EQ(project_->Slot(), 0);
}

// What a load of the default remake meets: each damaged file once, nothing for a whole slot or
// for a slot that is not there at all.
TEST_F(SavedSlotsTest, EachDamagedFileOfTheDefaultRemakeIsOneFault)
{
    EXPECT_EQ(SlotFileFaults(*project_, 0), std::vector<std::string>{});
    const Files whole = SlotFiles(0);
    ASSERT_EQ(whole.size(), 3u + 5u * 5u);
    std::mt19937 random(30);
    int cases = 0;
    for (const auto& [name, text] : whole) {
        const fs::path path = s_->Slots() / name;
        std::string garbage(64 + random() % 64, '\0');
        for (char& c : garbage)
            c = static_cast<char>(random());
        std::vector<std::pair<const char*, std::string>> damages = {{"missing", ""}, {"random bytes", garbage}};
        if (!text.empty())
            damages.push_back({"cut short", text.substr(0, text.size() * 2 / 5)});
        if (name.rfind("light_", 0) == 0)
            damages.push_back({"another version", "1.300000\n1"});
        if (name.rfind("actor_", 0) == 0)
            damages.push_back({"a skin outside the content", "1\nkorim_castle ../../../../../elsewhere\n"});
        for (const auto& [what, damaged] : damages) {
            SCOPED_TRACE(name + " " + what);
            if (std::string(what) == "missing")
                fs::remove(path);
            else
                WriteText(path, damaged);
            const std::vector<std::string> faults = SlotFileFaults(*project_, 0);
            // The prop file's text is never read: only its absence counts.
            if (name.rfind("prop_", 0) == 0 && std::string(what) != "missing") {
                EXPECT_TRUE(faults.empty());
            } else {
                ASSERT_EQ(faults.size(), 1u);
                EXPECT_EQ(faults[0].rfind(name + " ", 0), 0u) << faults[0];
                cases++;
            }
            WriteText(path, text);
        }
    }
    EXPECT_GE(cases, 63);

    // No file of slot 0 at all: a first run.
    for (const auto& [name, text] : whole)
        fs::remove(s_->Slots() / name);
    EXPECT_EQ(SlotFileFaults(*project_, 0), std::vector<std::string>{});
    for (const auto& [name, text] : whole)
        WriteText(s_->Slots() / name, text);
}

// The save screen with a clock of its own.
class TestSaveScreen : public SaveVideo
{
public:
    TestSaveScreen() : SaveVideo(8) {}
    uint32_t Now() override { return clock; }
    uint32_t clock = 0;
};

TEST_F(SavedSlotsTest, SaveScreenShowsTheBadgeOnlyAfterASave)
{
    TestSaveScreen screen;
    screen.m_emptyButtons[1].m_clicked = 1;
    screen.Update();
    EXPECT_TRUE(project_->SlotExists(2));
    EXPECT_NE(screen.m_savedTime, 0u) << "a clock reading of 0 still shows the badge";
    EXPECT_TRUE(screen.m_message.empty());

    fs::create_directories(s_->Slots() / "actor_kitchen2.txt.tmp" / "in-the-way");
    screen.clock = 5000;
    screen.m_saveButtons[1].m_clicked = 1;
    screen.Update();
    EXPECT_EQ(screen.m_savedTime, 0u) << "no badge after a failed save";
    EXPECT_FALSE(screen.m_message.empty());
    fs::remove_all(s_->Slots() / "actor_kitchen2.txt.tmp");

    screen.m_clearButtons[1].m_clicked = 1;
    screen.Update();
    EXPECT_FALSE(project_->SlotExists(2));
}

TEST_F(SavedSlotsTest, AFailedSaveSaysWhatTheSlotHolds)
{
    struct Case
    {
        const char* name;
        int slot;
        bool savedBefore;
        const char* message;
    } cases[] = {
        {"a saved slot", 3, true,
         "The save failed:\nthe slot keeps its previous version.\nactor_kitchen3.txt.tmp: Is a directory."},
        {"an empty slot", 4, false, "The save failed:\nthe slot stays empty.\nactor_kitchen4.txt.tmp: Is a directory."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSaveScreen screen;
        const int k = c.slot - 1;
        if (c.savedBefore) {
            screen.m_emptyButtons[k].m_clicked = 1;
            screen.Update();
            ASSERT_TRUE(project_->SlotExists(c.slot));
        }
        const fs::path inTheWay = s_->Slots() / ("actor_kitchen" + std::to_string(c.slot) + ".txt.tmp");
        fs::create_directories(inTheWay / "in-the-way");
        (c.savedBefore ? screen.m_saveButtons[k] : screen.m_emptyButtons[k]).m_clicked = 1;
        screen.Update();
        fs::remove_all(inTheWay);
        EXPECT_EQ(screen.m_message, c.message);
        EXPECT_EQ(project_->SlotExists(c.slot), c.savedBefore);
    }
}

// Ways the removal of a saved slot's scene timeline file fails.
void SceneFileIsAFolder(const fs::path& sceneFile)
{
    fs::remove(sceneFile);
    fs::create_directories(sceneFile / "in-the-way");
}
void SlotsFolderReadOnly(const fs::path& sceneFile)
{
    fs::permissions(sceneFile.parent_path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}
void SlotsFolderWritable(const fs::path& sceneFile)
{
    fs::permissions(sceneFile.parent_path(), fs::perms::owner_write, fs::perm_options::add);
}

TEST_F(SavedSlotsTest, AClearThatFailsIsToldAndTheSlotStays)
{
    struct Case
    {
        const char* name;
        void (*prepare)(const fs::path& sceneFile);
        void (*undo)(const fs::path& sceneFile);
        int error;
        bool failsAsRoot;
        bool savedAfter; // a folder in the scene file's place holds no save: the slot shows empty
    } cases[] = {
        {"a folder in the file's place", &SceneFileIsAFolder, nullptr, EISDIR, true, false},
        {"a read-only slots folder", &SlotsFolderReadOnly, &SlotsFolderWritable, EACCES, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.failsAsRoot && geteuid() == 0)
            continue; // root writes into read-only folders
        TestSaveScreen screen;
        screen.m_emptyButtons[1].m_clicked = 1;
        screen.Update();
        ASSERT_TRUE(project_->SlotExists(2));
        const fs::path sceneFile = s_->Slots() / (project_->SceneFileName() + "2.txt");
        const std::string sceneText = ReadText(sceneFile);
        const Files others = [&] {
            Files files = SlotFiles(2);
            files.erase(sceneFile.filename().string());
            return files;
        }();
        ASSERT_FALSE(others.empty());

        c.prepare(sceneFile);
        screen.m_clearButtons[1].m_clicked = 1;
        screen.Update();
        if (c.undo)
            c.undo(sceneFile);
        EXPECT_EQ(screen.m_message, "The slot could not be cleared:\n" + sceneFile.filename().string() + ": " +
                                        std::strerror(c.error) + ".");
        EXPECT_EQ(project_->SlotExists(2), c.savedAfter) << "the slot stays shown as it is";

        // Cleared once the file can go: the message goes, the slot's other files stay.
        if (fs::is_directory(sceneFile)) {
            fs::remove_all(sceneFile);
            WriteText(sceneFile, sceneText);
        }
        screen.m_clearButtons[1].m_clicked = 1;
        screen.Update();
        EXPECT_TRUE(screen.m_message.empty()) << screen.m_message;
        EXPECT_FALSE(project_->SlotExists(2));
        Files left = SlotFiles(2);
        EXPECT_EQ(left, others);
    }
}

} // namespace

namespace {

TEST_F(SavedSlotsTest, ASaveIntoAFolderThatRefusesWritesSaysWhy)
{
    const fs::path slots = s_->Slots();
    const std::string first = "actor_" + project_->SetAt(0)->LocationName() + "4.txt.tmp";
    // Root writes into read-only folders; an immutable folder refuses it too, where the file
    // system has the flag.
    std::unique_ptr<ImmutableFile> immutable;
    std::string why;
    if (geteuid() == 0) {
        immutable = std::make_unique<ImmutableFile>(slots);
        if (!immutable->Set())
            GTEST_SKIP() << "the file system cannot make the slot folder refuse writes";
        why = std::strerror(EPERM);
    } else {
        fs::permissions(slots, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        why = std::strerror(EACCES);
    }
    TestSaveScreen screen;
    screen.m_emptyButtons[3].m_clicked = 1;
    screen.Update();
    if (immutable)
        immutable->Release();
    fs::permissions(slots, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(screen.m_message, "The save failed:\nthe slot stays empty.\n" + first + ": " + why + ".");
    EXPECT_FALSE(project_->SlotExists(4));
    EXPECT_TRUE(SlotFiles(4).empty());
    EXPECT_TRUE(Leftovers().empty());
}

// A save whose commit record is written but one of whose renames fails: the screen says so,
// the slot is refused by every load and save until the rename can be made, and then loads as
// the new version, whole.
TEST_F(SavedSlotsTest, ASaveStoppedAfterItsRecordIsToldTrulyRefusedUntilFinishedAndNeverLoadsAsAMix)
{
    const fs::path slots = s_->Slots();
    const std::string last = project_->SetAt(4)->LocationName();
    const std::string first = project_->SetAt(0)->LocationName();
    const std::string third = project_->SetAt(2)->LocationName();
    enum class Cause { kSeam, kImmutableFile };
    struct Case
    {
        const char* what;
        int slot;
        bool savedBefore;
        std::string refused; // the file whose rename fails
        Cause cause;
        long at; // its place among the record's 28 names (five per location, then three)
    } cases[] = {
        {"the first rename", 3, true, "actor_" + first + "3.txt", Cause::kSeam, 0},
        {"a rename in the middle", 3, true, "light_" + third + "3.txt", Cause::kSeam, 14},
        {"the last rename", 3, true, "misc3.txt", Cause::kSeam, 27},
        {"the scene file of an empty slot", 4, false, project_->SceneFileName() + "4.txt", Cause::kSeam, 26},
        {"a file the file system keeps", 3, true, "camedit_" + last + "3.txt", Cause::kImmutableFile, 23},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeepOnlySlot0();
        const int k = c.slot - 1;
        const std::string slotName = std::to_string(c.slot);
        const fs::path record = slots / CommitRecordName(c.slot);
        round++;

        // The version the slot had, then a remake that differs from it in most files.
        Files before;
        if (c.savedBefore) {
            ASSERT_TRUE(SaveSlotWhole(*project_, c.slot));
            before = SlotFiles(c.slot);
        }
        project_->SceneTimeline().Insert(300000 + round * 1000, round % 5);
        for (int i = 0; i < project_->LoadedSetCount(); i++) {
            StageSet& set = *project_->SetAt(i);
            set.m_lightingChoice = 1 - set.m_lightingChoice;
            std::swap(set.m_cameraOrder[0], set.m_cameraOrder[1]);
            set.m_cameraTimeline.Insert(200000 + round * 1000 + i, 1);
        }
        // The new version as a save that works writes it, under the slot's names.
        ASSERT_TRUE(SaveSlotWhole(*project_, 6));
        Files expected;
        for (const auto& [name, text] : SlotFiles(6))
            expected[name.substr(0, name.size() - 5) + slotName + ".txt"] = text;

        std::unique_ptr<ImmutableFile> immutable;
        if (c.cause == Cause::kSeam) {
            filesteps::Refuse(FileStep::kRename, c.refused, EPERM);
        } else {
            immutable = std::make_unique<ImmutableFile>(slots / c.refused);
            if (!immutable->Set()) {
                std::cout << "[ SKIPPED  ] " << c.what << ": the file system cannot keep a file from replacement\n";
                continue;
            }
        }
        const std::string fault = c.refused + ": " + std::strerror(EPERM);

        // The save says what is true: not finished, and finished later.
        TestSaveScreen save;
        save.clock = 1000;
        (c.savedBefore ? save.m_saveButtons[k] : save.m_emptyButtons[k]).m_clicked = 1;
        save.Update();
        EXPECT_EQ(save.m_message, "The save could not be finished:\n" + fault +
                                      ".\nIt will be finished the next time the slot is opened.");
        EXPECT_EQ(save.m_savedTime, 0u) << "no badge";
        std::vector<std::string> names;
        std::string why;
        ASSERT_TRUE(ParseCommitRecord(ReadText(record), c.slot, &names, &why)) << why;
        EXPECT_EQ(names.size(), 28u);
        const long at = std::find(names.begin(), names.end(), c.refused) - names.begin();
        EXPECT_EQ(at, c.at);
        const Files half = SlotFiles(c.slot);
        if (c.savedBefore && at > 0) {
            EXPECT_NE(half, before) << "some files are new already";
        }
        EXPECT_TRUE(project_->SlotExists(c.slot)) << "the slot list shows it";

        // Every way in refuses it with its reason and reads none of its files; it stays as it is.
        const std::string refusal = "its last save could not be finished:\n" + fault;
        const int keys = project_->SceneTimeline().Count();
        OpenWatch watch(slots);
        ASSERT_TRUE(watch.Ready());
        LoadSavedVideo load(8);
        EXPECT_FALSE(load.Load(c.slot));
        EXPECT_EQ(load.m_message, "Slot " + slotName + " cannot be loaded:\n" + refusal + ".");
        EXPECT_EQ(watch.SlotFilesOpened(c.slot), std::vector<std::string>{});
        EXPECT_FALSE(project_->SwitchModule(c.slot));
        EXPECT_EQ(project_->LoadNotice(), "Saved remake " + slotName + " cannot be loaded:\n" + refusal + ".");
        project_->ClearLoadNotice();
        EXPECT_EQ(watch.SlotFilesOpened(c.slot), std::vector<std::string>{});
        EXPECT_EQ(project_->SceneTimeline().Count(), keys) << "the remake in memory stays";
        EXPECT_EQ(project_->LoadedSetCount(), 5);

        // A save over it is refused with the same reason and writes nothing.
        const std::vector<std::string> pending = Leftovers();
        StageSet& changed = *project_->SetAt(0);
        changed.m_lightingChoice = 1 - changed.m_lightingChoice;
        save.m_saveButtons[k].m_clicked = 1;
        save.Update();
        EXPECT_EQ(save.m_message, "The save failed: the slot's last save could not be finished:\n" + fault +
                                      ".\nIt will be finished the next time the slot is opened.");
        save.m_clearButtons[k].m_clicked = 1;
        save.Update();
        EXPECT_EQ(save.m_message, "The slot could not be cleared:\n" + refusal + ".");
        EXPECT_EQ(SlotFiles(c.slot), half);
        EXPECT_TRUE(fs::exists(record));
        EXPECT_EQ(Leftovers(), pending);
        EXPECT_TRUE(fs::exists(slots / (c.refused + ".tmp")));
        changed.m_lightingChoice = 1 - changed.m_lightingChoice;

        // Once the file can be replaced, the next load finishes the save and loads it whole.
        filesteps::ClearRefused();
        if (immutable)
            immutable->Release();
        ASSERT_TRUE(load.Load(c.slot)) << load.m_message;
        EXPECT_EQ(SlotFiles(c.slot), expected);
        EXPECT_EQ(Leftovers(), std::vector<std::string>{});
        EXPECT_EQ(project_->Slot(), c.slot);
        EXPECT_EQ(project_->SceneTimeline().Key(project_->SceneTimeline().IndexAt(300000 + round * 1000)).value,
                  round % 5);
    }
}

} // namespace

namespace {

// Makes the system refuse one kind of access to a file of the slot folder ("*": to any): with the
// file's mode where the test runs as an ordinary user and the access is an open, through the
// test hook otherwise (root opens any file). Undone when it goes.
class RefusedAccess
{
public:
    RefusedAccess(const fs::path& folder, const std::string& name, FileStep access, int error)
    {
        // A file's mode where the user meets it; "*" (every look-up in the folder) only through the
        // seam: a folder that cannot be searched is one that refuses as a whole.
        if (access == FileStep::kOpen && error == EACCES && geteuid() != 0 && name != "*") {
            m_path = folder / name;
            m_mode = fs::status(m_path).permissions();
            fs::permissions(m_path, fs::perms::none);
        } else {
            filesteps::Refuse(access, name, error);
            if (name == "*")
                filesteps::Refuse(FileStep::kLook, name, error);
        }
    }
    ~RefusedAccess() { Lift(); }
    RefusedAccess(const RefusedAccess&) = delete;
    RefusedAccess& operator=(const RefusedAccess&) = delete;

    void Lift()
    {
        filesteps::ClearRefused();
        if (!m_path.empty())
            fs::permissions(m_path, m_mode);
        m_path.clear();
    }

private:
    fs::path m_path;
    fs::perms m_mode = fs::perms::none;
};

// A save stopped after its commit record, whose record the system then refuses to read: the
// save waits with its new files, every way in refuses the slot with the record's name and the
// system's reason and reads none of its files, and once the record can be read the next load
// finishes the save whole.
TEST_F(SavedSlotsTest, ACommitRecordTheSystemRefusesToReadKeepsTheSaveAndRefusesTheSlot)
{
    constexpr int kSlot = 3;
    const fs::path slots = s_->Slots();
    const fs::path record = slots / CommitRecordName(kSlot);
    const std::string first = project_->SetAt(0)->LocationName();
    const std::string third = project_->SetAt(2)->LocationName();
    const struct
    {
        const char* what;
        FileStep access;
        int error;
        std::string stoppedAt; // the rename that stopped the save
        bool someRenamed;
    } cases[] = {
        {"open refused, no rename done", FileStep::kOpen, EACCES, "actor_" + first + "3.txt", false},
        {"open refused, some renames done", FileStep::kOpen, EACCES, "light_" + third + "3.txt", true},
        {"read error, no rename done", FileStep::kRead, EIO, "actor_" + first + "3.txt", false},
        {"read error, some renames done", FileStep::kRead, EIO, "light_" + third + "3.txt", true},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KeepOnlySlot0();
        round++;
        ASSERT_TRUE(SaveSlotWhole(*project_, kSlot));
        const Files before = SlotFiles(kSlot);
        project_->SceneTimeline().Insert(310000 + round * 1000, round % 5);
        for (int i = 0; i < project_->LoadedSetCount(); i++) {
            StageSet& set = *project_->SetAt(i);
            set.m_lightingChoice = 1 - set.m_lightingChoice;
            set.m_cameraTimeline.Insert(210000 + round * 1000 + i, 1);
        }
        // The new version, as a save that works writes it under the slot's names.
        ASSERT_TRUE(SaveSlotWhole(*project_, 6));
        Files expected;
        for (const auto& [name, text] : SlotFiles(6))
            expected[name.substr(0, name.size() - 5) + "3.txt"] = text;

        // The save stops after its record; then the system refuses the record.
        filesteps::Refuse(FileStep::kRename, c.stoppedAt, EPERM);
        EXPECT_FALSE(SaveSlotWhole(*project_, kSlot));
        filesteps::ClearRefused();
        const Files half = SlotFiles(kSlot);
        EXPECT_EQ(half != before, c.someRenamed);
        const std::vector<std::string> pending = Leftovers();
        ASSERT_GT(pending.size(), 1u) << "the record and the new files";
        RefusedAccess refused(slots, CommitRecordName(kSlot), c.access, c.error);
        const std::string fault = CommitRecordName(kSlot) + ": " + std::strerror(c.error);
        const std::string refusal = "its last save could not be finished:\n" + fault;

        std::string reason;
        EXPECT_EQ(RecoverSlot(slots.string(), kSlot, &reason), SlotRecovery::kUnreadable);
        EXPECT_EQ(reason, fault);
        const std::vector<UnfinishedSlot> startUp = RecoverSlotFolder(slots.string());
        ASSERT_EQ(startUp.size(), 1u);
        EXPECT_EQ(startUp[0].fault, fault);

        // Every way in refuses it and reads none of its files.
        const int keys = project_->SceneTimeline().Count();
        OpenWatch watch(slots);
        ASSERT_TRUE(watch.Ready());
        LoadSavedVideo load(8);
        EXPECT_FALSE(load.Load(kSlot));
        EXPECT_EQ(load.m_message, "Slot 3 cannot be loaded:\n" + refusal + ".");
        EXPECT_FALSE(project_->SwitchModule(kSlot));
        EXPECT_EQ(project_->LoadNotice(), "Saved remake 3 cannot be loaded:\n" + refusal + ".");
        project_->ClearLoadNotice();
        EXPECT_EQ(watch.SlotFilesOpened(kSlot), std::vector<std::string>{});
        EXPECT_EQ(project_->SceneTimeline().Count(), keys) << "the remake in memory stays";
        TestSaveScreen save;
        save.m_saveButtons[kSlot - 1].m_clicked = 1;
        save.Update();
        EXPECT_EQ(save.m_message, "The save failed: the slot's last save could not be finished:\n" + fault +
                                      ".\nIt will be finished once its record can be read.");
        save.m_clearButtons[kSlot - 1].m_clicked = 1;
        save.Update();
        EXPECT_EQ(save.m_message, "The slot could not be cleared:\n" + refusal + ".");
        EXPECT_TRUE(project_->SlotExists(kSlot));
        // Nothing of it went.
        EXPECT_EQ(SlotFiles(kSlot), half);
        EXPECT_EQ(Leftovers(), pending);

        // Once the record can be read, the next load finishes the save whole.
        refused.Lift();
        ASSERT_TRUE(load.Load(kSlot)) << load.m_message;
        EXPECT_EQ(SlotFiles(kSlot), expected);
        EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    }
}

// What the system refuses to read is told with its reason: a slot file that is there is never
// "missing", and a slot that may hold a save is never "empty", also when what refuses is a
// folder above the slot folder, which is then named.
TEST_F(SavedSlotsTest, WhatTheSystemRefusesToReadIsNeverCalledMissingOrEmpty)
{
    constexpr int kSlot = 1;
    const fs::path slots = s_->Slots();
    const fs::path programFolder = slots.parent_path().parent_path();
    const std::string actorFile = "actor_" + project_->SetAt(0)->LocationName() + "1.txt";
    const std::string sceneFile = project_->SceneFileName() + "1.txt";
    const auto refusedSlot = [&](int error) {
        const std::string why = std::strerror(error);
        return std::make_tuple(VideoProject::SlotState::kUnreadable, sceneFile + ": " + why,
                               "its last save cannot be checked:\nslot1.commit: " + why,
                               "The save failed: the slot's last save cannot be checked:\nslot1.commit: " + why +
                                   ".\nNothing in the slot was changed.");
    };
    const auto refusedFolder = [](const fs::path& folder) {
        const std::string fault =
            kSlotFolderRefusedHead + folder.string() + " cannot be searched (" + std::strerror(EACCES) + ")";
        return std::make_tuple(VideoProject::SlotState::kUnreadable, fault, fault,
                               "The save failed:\nnothing in the slot was changed.\n" + fault + ".");
    };
    using Parent = RefusedParent::Kind;
    const struct
    {
        const char* what;
        std::string refused; // "*": the slot folder; empty: a folder above it
        Parent parent;
        std::tuple<VideoProject::SlotState, std::string, std::string, std::string> told;
    } cases[] = {
        // state, its reason, the load's reason, the save's message (empty: the save works)
        {"a slot file that cannot be opened",
         actorFile,
         Parent::kNone,
         {VideoProject::SlotState::kSaved, "", actorFile + ": " + std::strerror(EACCES), ""}},
        {"a slot folder whose files cannot be looked up", "*", Parent::kNone, refusedSlot(EACCES)},
        {"a folder above it that cannot be searched", "", Parent::kUnsearchable, refusedFolder(programFolder)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto& [state, stateReason, loadReason, saveMessage] = c.told;
        KeepOnlySlot0();
        ASSERT_TRUE(SaveSlotWhole(*project_, kSlot));
        const Files saved = SlotFiles(kSlot);
        std::optional<RefusedAccess> refusedFile;
        if (!c.refused.empty())
            refusedFile.emplace(slots, c.refused, FileStep::kOpen, EACCES);
        RefusedParent refusedParent(programFolder, c.parent);

        std::string reason;
        EXPECT_EQ(project_->SlotStatus(kSlot, &reason), state);
        EXPECT_EQ(reason, stateReason);
        EXPECT_TRUE(project_->SlotExists(kSlot)) << "the slot lists show it";
        LoadSavedVideo load(8);
        EXPECT_FALSE(load.Load(kSlot));
        EXPECT_EQ(load.m_message, "Slot 1 cannot be loaded:\n" + loadReason + ".");
        TestSaveScreen save;
        save.m_saveButtons[kSlot - 1].m_clicked = 1;
        save.Update();
        EXPECT_EQ(save.m_message, saveMessage);
        EXPECT_EQ(save.m_message.find("empty"), std::string::npos);
        if (c.parent != Parent::kNone) {
            save.m_clearButtons[kSlot - 1].m_clicked = 1;
            save.Update();
            EXPECT_EQ(save.m_message, "The slot could not be cleared:\n" + loadReason + ".");
        }

        if (refusedFile)
            refusedFile->Lift();
        refusedParent.Lift();
        EXPECT_TRUE(fs::is_directory(programFolder)) << "no folder was made in its place";
        if (!saveMessage.empty()) {
            EXPECT_EQ(SlotFiles(kSlot), saved);
        }
        EXPECT_TRUE(Leftovers().empty());
        ASSERT_TRUE(load.Load(kSlot)) << load.m_message;
    }
}

// The paths of the file steps taken while it lives, but the look-ups of the folders on the way.
class StepsBesideTheWalk
{
public:
    StepsBesideTheWalk()
    {
        filesteps::Watch([this](FileStep step, const std::string& path) {
            if (step != FileStep::kFolder)
                m_paths.push_back(path);
        });
    }
    ~StepsBesideTheWalk() { filesteps::Watch(nullptr); }
    StepsBesideTheWalk(const StepsBesideTheWalk&) = delete;
    StepsBesideTheWalk& operator=(const StepsBesideTheWalk&) = delete;
    const std::vector<std::string>& Paths() const { return m_paths; }

private:
    std::vector<std::string> m_paths;
};

// A folder on the way to the slot folder, or the slot folder itself, that an ordinary user may not
// search, or a file where one should be: the default remake is the built-in one and a new remake opens, neither reading
// a slot file; the notice names the folder to fix, once; load, save and clear are refused with
// it; nothing changes.
TEST_F(SavedSlotsTest, AFolderOnTheWayThatIsRefusedOrAFileStopsOnlyLoadSaveAndClear)
{
    constexpr int kSlot = 1;
    const fs::path slots = s_->Slots();
    const fs::path documents = slots.parent_path().parent_path().parent_path();
    using Parent = RefusedParent::Kind;
    const auto unsearchable = [](const fs::path& folder) {
        return kSlotFolderRefusedHead + folder.string() + " cannot be searched (" + std::strerror(EACCES) + ")";
    };
    const auto fileInPlace = [](const fs::path& folder) {
        return "The folder " + folder.string() + " cannot be made: a file is in its place";
    };
    const struct
    {
        const char* what;
        fs::path folder;
        Parent kind;
        std::string fault;
    } cases[] = {
        {"the documents folder cannot be searched", documents, Parent::kUnsearchable, unsearchable(documents)},
        {"My Mods cannot be searched", slots.parent_path(), Parent::kUnsearchable, unsearchable(slots.parent_path())},
        {"the slot folder cannot be searched", slots, Parent::kUnsearchable, unsearchable(slots)},
        {"the documents folder is a file", documents, Parent::kFile, fileInPlace(documents)},
        {"the program's folder is a file", documents / "Scenoria", Parent::kFile, fileInPlace(documents / "Scenoria")},
        {"the slot folder is a file", slots, Parent::kFile, fileInPlace(slots)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool refused = c.kind == Parent::kUnsearchable;
        KeepOnlySlot0();
        ASSERT_TRUE(SaveSlotWhole(*project_, kSlot));
        project_->SetSlot(0);
        const Files before = FolderFingerprint(documents);
        OpenWatch watch(slots);
        ASSERT_TRUE(watch.Ready());
        RefusedParent broken(c.folder, c.kind);

        std::string fault;
        EXPECT_EQ(project_->SlotFolder(&fault), "");
        EXPECT_EQ(fault, c.fault);
        std::string path;
        EXPECT_EQ(project_->SlotFilePath(path, "misc"), "") << "no slot file has a path elsewhere";
        s_->reporter.lines.clear();
        std::optional<StepsBesideTheWalk> steps(std::in_place);
        ASSERT_TRUE(project_->SwitchModule(0));
        EXPECT_EQ(project_->LoadedSetCount(), 5);
        EXPECT_EQ(project_->LoadNotice(), "Remakes cannot be loaded or saved:\n" + c.fault + "." +
                                              (refused ? "\nNothing in it was changed." : ""));
        ASSERT_TRUE(project_->SwitchModule(-1));
        EXPECT_EQ(project_->LoadNotice(), "") << "told once";
        EXPECT_EQ(project_->Slot(), -1);
        EXPECT_EQ(steps->Paths(), std::vector<std::string>{}) << "no slot was looked up, only the folders on the way";
        steps.reset();
        for (int slot : {0, 1, -1})
            EXPECT_EQ(watch.SlotFilesOpened(slot), std::vector<std::string>{}) << slot;

        EXPECT_EQ(project_->SlotScreenNotice(),
                  std::string(refused ? kSlotsUnknownHead : kSlotsBlockedHead) + c.fault + ".");
        EXPECT_EQ(project_->SlotExists(kSlot), refused) << "a refused folder may hide a save; a file holds none";
        LoadSavedVideo load(8);
        EXPECT_FALSE(load.Load(kSlot));
        EXPECT_EQ(load.m_message, "Slot 1 cannot be loaded:\n" + c.fault + ".");
        EXPECT_FALSE(project_->SwitchModule(kSlot));
        EXPECT_EQ(project_->LoadNotice(), "Saved remake 1 cannot be loaded:\n" + c.fault + ".");
        TestSaveScreen save;
        (refused ? save.m_saveButtons[kSlot - 1] : save.m_emptyButtons[kSlot - 1]).m_clicked = 1;
        save.Update();
        EXPECT_EQ(save.m_message, std::string("The save failed:\n") +
                                      (refused ? "nothing in the slot was changed." : "the slot stays empty.") + "\n" +
                                      c.fault + ".");
        EXPECT_EQ(project_->Slot(), -1) << "the failed save leaves the remake's slot";
        save.m_clearButtons[kSlot - 1].m_clicked = 1;
        save.Update();
        EXPECT_EQ(save.m_message, "The slot could not be cleared:\n" + c.fault + ".");
        if (c.kind == Parent::kFile) {
            EXPECT_EQ(ReadText(c.folder), "not a folder");
        }

        broken.Lift();
        EXPECT_EQ(FolderFingerprint(documents), before) << "nothing was changed";
        ASSERT_TRUE(project_->SwitchModule(0));
        EXPECT_EQ(project_->LoadNotice(), "");
        ASSERT_TRUE(load.Load(kSlot)) << load.m_message;
    }
    project_->SetSlot(0);
}

// The save screen asks every slot each frame: each ask is the slot's own look-ups (its scene
// file, and its record when there is none), and a slot folder that is not there is not made. The
// walks through the folders on the way are file steps too: a walk per frame would be counted.
TEST_F(SavedSlotsTest, TheSaveScreensFrameLooksUpOnlyTheSlotsFilesAndMakesNoFolder)
{
    ASSERT_TRUE(SaveSlotWhole(*project_, 1));
    project_->SetSlot(0);
    filesteps::FailOperation(-1, 0);
    EXPECT_EQ(project_->SlotStatus(1), VideoProject::SlotState::kSaved);
    EXPECT_EQ(filesteps::Operations(), 1);
    filesteps::FailOperation(-1, 0);
    EXPECT_EQ(project_->SlotStatus(2), VideoProject::SlotState::kEmpty);
    EXPECT_EQ(filesteps::Operations(), 2);

    const fs::path slots = s_->Slots();
    const fs::path away = slots.string() + ".away";
    fs::rename(slots, away);
    TestSaveScreen save;
    filesteps::FailOperation(-1, 0);
    save.Update();
    EXPECT_EQ(filesteps::Operations(), 2 * kSavedSlotCount);
    EXPECT_FALSE(fs::exists(slots)) << "a frame made the slot folder";
    fs::rename(away, slots);
}

// The slot folder refuses in the middle of a save: the save's files are written only where the
// save looked the folder up, so they fail there with the system's reason; none is tried anywhere
// else (an empty path, a file in the working folder), and once the folder is back the slot is as
// it was.
TEST_F(SavedSlotsTest, ASaveWritesOnlyIntoTheFolderItLookedUp)
{
    constexpr int kSlot = 2;
    const fs::path slots = s_->Slots();
    ASSERT_TRUE(SaveSlotWhole(*project_, kSlot));
    const Files before = SlotFiles(kSlot);
    project_->SceneTimeline().Insert(420000, 1);
    std::optional<RefusedParent> refused;
    // A writer without a path would make "<path>.tmp" in the working folder: any such try fails.
    filesteps::Refuse(FileStep::kCreate, ".tmp", ENOSPC);
    // Within the second stage set's files, My Mods may no longer be searched.
    filesteps::PauseAt(20, [&] { refused.emplace(slots.parent_path(), RefusedParent::Kind::kUnsearchable); });
    s_->reporter.lines.clear();
    EXPECT_FALSE(SaveSlotWhole(*project_, kSlot));
    filesteps::PauseAt(-1, nullptr);
    ASSERT_TRUE(refused.has_value()) << "the save was not stopped";
    refused.reset();
    filesteps::ClearRefused();
    EXPECT_EQ(project_->LastSave().outcome, SlotSaveOutcome::kUnchanged);
    EXPECT_NE(project_->LastSave().fault.find(std::strerror(EACCES)), std::string::npos) << project_->LastSave().fault;
    for (const std::string& line : s_->reporter.lines)
        EXPECT_EQ(line.find(std::strerror(ENOSPC)), std::string::npos) << "a file outside the slot folder: " << line;
    // The next start removes what the refused folder kept.
    EXPECT_TRUE(RecoverSlotFolder(slots.string()).empty());
    EXPECT_EQ(SlotFiles(kSlot), before);
    EXPECT_TRUE(Leftovers().empty());

    // A writer given no path writes nothing.
    SlotFileWriter writer("");
    filesteps::FailOperation(-1, 0);
    EXPECT_FALSE(writer.Open("wt"));
    EXPECT_EQ(filesteps::Operations(), 0) << "no file was tried";
    project_->SetSlot(0);
}

} // namespace

namespace {

// A set asked for a stage name the content cannot hold holds no stage of that name: the load's
// fault is told, and a save is refused with the slot untouched until the set holds its stage.
TEST_F(SavedSlotsTest, ASaveIsRefusedWhileASetDoesNotHoldTheStageItsRemakeNames)
{
    ASSERT_TRUE(SaveSlotWhole(*project_, 3));
    const Files saved = SlotFiles(3);
    StageSet& set = *project_->SetAt(2);
    const std::string held = set.LocationName();
    const std::string named = "../elsewhere";

    EXPECT_FALSE(set.LoadLocation(named.c_str()));
    EXPECT_EQ(set.GetFile(), nullptr);
    ASSERT_FALSE(set.LoadFaults().empty());
    EXPECT_EQ(set.LoadFaults().back().kind, StageFileFault::kLocation);
    EXPECT_FALSE(SaveSlotWhole(*project_, 3));
    EXPECT_EQ(project_->LastSave().outcome, SlotSaveOutcome::kUnchanged);
    EXPECT_EQ(project_->LastSave().fault.rfind("The " + named +
                                                   " stage did not load, so the remake cannot be saved:\n" +
                                                   set.LoadFaults().back().path + ": ",
                                               0),
              0u)
        << project_->LastSave().fault;
    EXPECT_EQ(SlotFiles(3), saved);

    ASSERT_TRUE(set.LoadLocation(held.c_str()));
    EXPECT_TRUE(SaveSlotWhole(*project_, 3)) << project_->LastSave().fault;
}

} // namespace
