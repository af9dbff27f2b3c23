// Save slots as a whole: a failed save leaves the previous slot as it was, a damaged or partial
// slot is refused before the remake in memory goes, and the save and load screens act on both.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/file_text.h"
#include "app/loaded_remake.h"
#include "loadsavedvideo.h"
#include "savedslots.h"
#include "savevideo.h"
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
        for (const auto& f : fs::directory_iterator(s_->Slots()))
            if (f.path().filename().string().find("0.txt") == std::string::npos)
                fs::remove_all(f.path());
    }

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
    EXPECT_NE(report.find("light_castle3.txt"), std::string::npos) << report;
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
        {"a saved slot", 3, true, "The save failed:\nthe slot keeps its previous version."},
        {"an empty slot", 4, false, "The save failed:\nthe slot stays empty."},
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
    } cases[] = {
        {"a folder in the file's place", &SceneFileIsAFolder, nullptr, ENOTEMPTY, true},
        {"a read-only slots folder", &SlotsFolderReadOnly, &SlotsFolderWritable, EACCES, false},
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
        EXPECT_EQ(screen.m_message, std::string("The slot could not be cleared:\n") + std::strerror(c.error) + ".");
        EXPECT_TRUE(project_->SlotExists(2)) << "the slot stays shown as it is";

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
