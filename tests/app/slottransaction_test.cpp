// Slot saves all or nothing: the commit record's reader, the recovery of an interrupted save,
// and a save stopped part way: killed at points spread over its steps, failing or throwing at each
// of its file operations, or meeting another copy of the program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/collected_reports.h"
#include "app/file_text.h"
#include "app/loaded_remake.h"
#include "app/slot_folder_checks.h"
#include "loadsavedvideo.h"
#include "savedslots.h"
#include "savevideo.h"
#include "slotfile.h"
#include "slottransaction.h"
#include "videoproject.h"

namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

// The files of a slot in a folder by name, with their text.
Files SlotFiles(const fs::path& folder, int slot)
{
    Files files;
    for (const auto& f : fs::directory_iterator(folder))
        if (f.is_regular_file() && IsSlotFileName(f.path().filename().string(), slot))
            files[f.path().filename().string()] = ReadText(f.path());
    return files;
}

// Names of new files, backup copies, commit and pending records of any slot, sorted.
std::vector<std::string> Strays(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& f : fs::directory_iterator(folder)) {
        const std::string ext = f.path().extension().string();
        if (ext == ".tmp" || ext == ".bak" || ext == ".commit" || ext == ".pending")
            names.push_back(f.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SlotCommitRecord, ReadsItsOwnTextAndRefusesDamageWithAReason)
{
    const std::vector<std::string> names = {"scenesel_Vantrel_3.txt", "light_castle3.txt", "misc3.txt"};
    std::vector<std::string> read;
    std::string reason;
    ASSERT_TRUE(ParseCommitRecord(CommitRecordText(names), 3, &read, &reason)) << reason;
    EXPECT_EQ(read, names);
    // With the files of an older version that the commit removes.
    const std::vector<std::string> older = {"light_attic3.txt", "prop_attic3.txt"};
    std::vector<std::string> removed;
    ASSERT_TRUE(ParseCommitRecord(CommitRecordText(names, older), 3, &read, &reason, &removed)) << reason;
    EXPECT_EQ(read, names);
    EXPECT_EQ(removed, older);
    // The largest record read: as many of the longest names as a section holds, in both sections.
    // A stage whose name ends in a digit is the slot's as any other.
    std::vector<std::string> longest, longestOlder;
    for (int i = 0; i < kMaxRecordFiles; i++) {
        const std::string head = "actor_stage2" + std::to_string(i) + "_";
        const size_t fill = static_cast<size_t>(kMaxSlotFileNameLength) - head.size() - 5;
        longest.push_back(head + std::string(fill, 'n') + "3.txt");
        longestOlder.push_back(head + std::string(fill, 'o') + "3.txt");
    }
    ASSERT_TRUE(ParseCommitRecord(CommitRecordText(longest, longestOlder), 3, &read, &reason, &removed)) << reason;
    EXPECT_EQ(read, longest);
    EXPECT_EQ(removed, longestOlder);

    const std::string head = "scenoria slot commit 1\n";
    struct Case
    {
        std::string text;
        const char* reason;
    };
    const Case cases[] = {
        {"", "is of another format"},
        {"scenoria slot commit 2\n1\nmisc3.txt\nend\n", "is of another format"},
        {head + "0\nend\n", "has a file count out of range"},
        {head + "999\nmisc3.txt\nend\n", "has a file count out of range"},
        {head + "-1\nend\n", "has no file count"},
        {head + "2\nmisc3.txt\nend\n", "names a file that is not the slot's: end"},
        {head + "2\nmisc3.txt\n", "ends before its last file"},
        {head + "1\nmisc3.txt\n", "has no end"},
        {head + "1\nmisc3.txt\nend", "has no end"},
        {head + "1\nmisc3.txt\nend\nmore", "has text after its end"},
        {head + "1\n../outside3.txt\nend\n", "names a file outside the slot folder: ../outside3.txt"},
        {head + "1\n/etc/passwd3.txt\nend\n", "names a file outside the slot folder: /etc/passwd3.txt"},
        {head + "1\nmi\tsc3.txt\nend\n", "has a name with a control character"},
        {head + "1\n..\nend\n", "names a file that is not the slot's: .."},
        {head + "1\nmisc4.txt\nend\n", "names a file that is not the slot's: misc4.txt"},
        {head + "1\n3.txt\nend\n", "names a file that is not the slot's: 3.txt"},
        {head + "1\nmisc3.txt.tmp\nend\n", "names a file that is not the slot's: misc3.txt.tmp"},
        {head + "1\n" + std::string(kMaxSlotFileNameLength - 4, 'a') + "3.txt\nend\n", "has a name too long"},
        {head + "1\nmisc3.txt\nend\n" + std::string(kMaxRecordBytes, ' '), "is too large"},
        {head + "1\nmisc3.txt\nremove 0\nend\n", "has a removal count out of range"},
        {head + "1\nmisc3.txt\nremove x\nend\n", "has a removal count out of range"},
        {head + "1\nmisc3.txt\nremove 2\nlight_attic3.txt\nend\n", "names a file that is not the slot's: end"},
        {head + "1\nmisc3.txt\nremove 1\n../misc3.txt\nend\n", "names a file outside the slot folder: ../misc3.txt"},
        {head + "1\nmisc3.txt\nremove 1\nmisc3.txt\nend\n", "both writes and removes misc3.txt"},
        {head + "1\nmisc3.txt\nremove 1\nlight_attic3.txt\n", "has no end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 80));
        reason.clear();
        EXPECT_FALSE(ParseCommitRecord(c.text, 3, &read, &reason));
        EXPECT_EQ(reason, c.reason);
    }
}

class SlotRecoveryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = "/tmp/scenoria-recovery-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        folder_ = root_ / "music02";
        fs::create_directories(folder_);
    }
    void TearDown() override
    {
        filesteps::ClearRefused();
        fs::remove_all(root_);
    }

    fs::path root_, folder_;
};

TEST_F(SlotRecoveryTest, ARecordFinishesItsRenamesAndStraysWithoutOneGo)
{
    // Slot 3 was killed after its record: one file is in place, one still beside its target.
    WriteText(folder_ / "light_castle3.txt", "new light");
    WriteText(folder_ / "misc3.txt", "old misc");
    WriteText(folder_ / "misc3.txt.tmp", "new misc");
    WriteText(folder_ / CommitRecordName(3), CommitRecordText({"light_castle3.txt", "misc3.txt"}));
    // Slot 4 was killed before its record, its pending record naming its new files; backup
    // copies that an older program left are not this program's to remove.
    WriteText(folder_ / "misc4.txt", "old misc 4");
    WriteText(folder_ / PendingRecordName(4), CommitRecordText({"misc4.txt", "light_jail4.txt"}));
    WriteText(folder_ / "misc4.txt.tmp", "new misc 4");
    WriteText(folder_ / "misc4.txt.bak", "copy");
    WriteText(folder_ / "light_jail4.txt.bak.tmp", "half a copy");
    WriteText(folder_ / "slot4.commit.tmp", "scenoria slot");
    // Slot 5 too; a folder where a new file would go is no file of ours.
    WriteText(folder_ / PendingRecordName(5), CommitRecordText({"misc5.txt", "prop_jail5.txt"}));
    WriteText(folder_ / "misc5.txt.tmp", "new misc 5");
    fs::create_directories(folder_ / "prop_jail5.txt.tmp" / "x");

    std::string reason;
    EXPECT_EQ(RecoverSlot(folder_.string(), 3, &reason), SlotRecovery::kWhole) << reason;
    EXPECT_EQ(SlotFiles(folder_, 3), (Files{{"light_castle3.txt", "new light"}, {"misc3.txt", "new misc"}}));
    EXPECT_FALSE(fs::exists(folder_ / CommitRecordName(3)));
    EXPECT_TRUE(fs::exists(folder_ / "misc4.txt.tmp")) << "only the slot's own strays go";

    EXPECT_EQ(RecoverSlot(folder_.string(), 4, &reason), SlotRecovery::kWhole) << reason;
    EXPECT_EQ(SlotFiles(folder_, 4), (Files{{"misc4.txt", "old misc 4"}}));

    RecoverSlotFolder(folder_.string());
    EXPECT_EQ(SlotFiles(folder_, 5), Files{});
    EXPECT_EQ(Strays(folder_),
              (std::vector<std::string>{"light_jail4.txt.bak.tmp", "misc4.txt.bak", "prop_jail5.txt.tmp"}));
}

// Writes the slot's files through one transaction: the first written of the set's names, each
// with the text "new <name>", and the extra names; whether it committed, and its fault.
std::pair<bool, std::string> SaveFiles(const fs::path& folder, int slot, const SlotFileSet& files, size_t written,
                                       const std::vector<std::string>& extra = {})
{
    SlotTransaction t(folder.string(), slot);
    if (!t.Begin(files))
        return {false, "not begun: " + t.Fault()};
    std::vector<std::string> names(files.names.begin(), files.names.begin() + static_cast<long>(written));
    names.insert(names.end(), extra.begin(), extra.end());
    for (const std::string& name : names) {
        SlotFileWriter w((folder / name).string());
        if (!w.Open("wt") || !w.Write("new " + name) || !w.Commit())
            return {false, "not written"};
    }
    const bool committed = t.Commit();
    return {committed, t.Fault()};
}

// The names of the version that the slot's saved set records.
std::vector<std::string> SavedSet(const fs::path& folder, int slot)
{
    std::vector<std::string> names;
    std::string reason;
    EXPECT_TRUE(ParseCommitRecord(ReadText(folder / SavedSetName(slot)), slot, &names, &reason)) << reason;
    return names;
}

// A save writes the slot's whole file set or nothing: one file of the set not written, or a file
// written into the folder that the set does not hold, refuses the commit, naming it, with the slot
// as it was; a whole set puts the new version in place and takes away the files of the older
// version's saved set that the new set does not hold, and nothing else: a user's files stay
// whatever their names, and so do another slot's.
TEST_F(SlotRecoveryTest, ACommitWritesTheSlotsWholeFileSetOrNothing)
{
    const SlotFileSet files = {{"scenesel_Vantrel_3.txt", "misc3.txt", "light_castle3.txt"}, nullptr};
    const Files users = {{"notes3.txt", "the user's"},
                         {"misc_notes3.txt", "the user's misc"},
                         {"light_castle_backup3.txt", "old light"}};
    Files before = {{"scenesel_Vantrel_3.txt", "old scenes"},
                    {"light_castle3.txt", "old light"},
                    {"light_attic3.txt", "old attic"}};
    before.insert(users.begin(), users.end());
    for (const auto& [name, text] : before)
        WriteText(folder_ / name, text);
    // The older version as its save recorded it.
    WriteText(folder_ / SavedSetName(3),
              CommitRecordText({"scenesel_Vantrel_3.txt", "light_castle3.txt", "light_attic3.txt"}));
    WriteText(folder_ / "light_attic4.txt", "another slot's");

    EXPECT_EQ(SaveFiles(folder_, 3, files, files.names.size() - 1),
              std::make_pair(false, std::string("light_castle3.txt was not written")));
    EXPECT_EQ(SlotFiles(folder_, 3), before);
    EXPECT_TRUE(Strays(folder_).empty());
    EXPECT_EQ(SaveFiles(folder_, 3, files, files.names.size(), {"light_attic3.txt"}),
              std::make_pair(false, std::string("light_attic3.txt is not one of the slot's files")));
    EXPECT_EQ(SlotFiles(folder_, 3), before);
    EXPECT_TRUE(Strays(folder_).empty());

    EXPECT_EQ(SaveFiles(folder_, 3, files, files.names.size()), std::make_pair(true, std::string()));
    Files after = users;
    for (const std::string& name : files.names)
        after[name] = "new " + name;
    EXPECT_EQ(SlotFiles(folder_, 3), after);
    EXPECT_EQ(SavedSet(folder_, 3), files.names);
    EXPECT_EQ(ReadText(folder_ / "light_attic4.txt"), "another slot's");
    EXPECT_TRUE(Strays(folder_).empty());
}

// Every name of the set joins the save and its record, or the save is refused before anything is
// written, naming the file: a name the record could not hold, one of another slot, and a place of
// the set that holds a folder. A stage whose name ends in a digit is the slot's like any other.
TEST_F(SlotRecoveryTest, ASetIsRefusedBeforeAnythingIsWrittenUnlessEveryNameJoins)
{
    fs::create_directories(folder_ / "light_castle3.txt" / "in-the-way");
    WriteText(folder_ / "misc3.txt", "old misc");
    const Files before = FolderFingerprint(folder_);
    std::vector<std::string> tooMany;
    for (int i = 0; i <= kMaxRecordFiles; i++)
        tooMany.push_back("actor_stage" + std::to_string(i) + "3.txt");
    const std::string tooLong = std::string(kMaxSlotFileNameLength - 4, 'a') + "3.txt";
    const struct
    {
        std::vector<std::string> names;
        std::string fault;
    } rows[] = {
        {{"misc3.txt", "actor_sub/castle3.txt"}, "actor_sub/castle3.txt: the name leads out of the slot folder"},
        {{"misc3.txt", tooLong}, tooLong + ": the name is too long for a file of the slot folder"},
        {{"misc3.txt", "actor_a\tb3.txt"}, "actor_a\tb3.txt: the name holds a control character"},
        {{"misc3.txt", "misc4.txt"}, "misc4.txt: the name is not one of the slot's"},
        {tooMany, "the slot cannot hold 257 files"},
        {{"misc3.txt", "light_castle3.txt"}, "light_castle3.txt: is a folder, not a file"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fault);
        SlotTransaction t(folder_.string(), 3);
        EXPECT_FALSE(t.Begin({row.names, nullptr}));
        EXPECT_EQ(t.Outcome(), SlotSaveOutcome::kUnchanged);
        EXPECT_EQ(t.Fault(), row.fault);
        EXPECT_EQ(SlotTransaction::Joining((folder_ / "misc3.txt").string()), nullptr);
        EXPECT_EQ(FolderFingerprint(folder_), before);
    }

    const SlotFileSet digits = {{"misc3.txt", "actor_stage213.txt", "light_stage213.txt"}, nullptr};
    EXPECT_EQ(SaveFiles(folder_, 3, digits, digits.names.size()), std::make_pair(true, std::string()));
    EXPECT_EQ(ReadText(folder_ / "actor_stage213.txt"), "new actor_stage213.txt");
    EXPECT_EQ(SavedSet(folder_, 3), digits.names);
    EXPECT_TRUE(Strays(folder_).empty());
}

// A save writes each file first as "<name>.tmp": the longest name it takes leaves room for that
// in the folder's longest file name (255). A name one to four characters longer, which the folder
// would hold but not its new file, is refused before anything is written, naming it; a record that
// names one (an earlier program's) is still read.
TEST_F(SlotRecoveryTest, ANameIsCheckedWithTheNewFileTheSaveWritesFirst)
{
    constexpr size_t kFolderLongestName = 255;
    WriteText(folder_ / "misc3.txt", "old misc");
    const Files before = FolderFingerprint(folder_);
    // "actor_" + filler + "3.txt", length characters in all.
    const auto named = [](size_t length) { return "actor_" + std::string(length - 11, 'n') + "3.txt"; };
    const size_t refused[] = {kFolderLongestName - 3, kFolderLongestName - 2, kFolderLongestName - 1,
                              kFolderLongestName};
    for (const size_t length : refused) {
        SCOPED_TRACE(length);
        const std::string name = named(length);
        SlotTransaction t(folder_.string(), 3);
        EXPECT_FALSE(t.Begin({{"misc3.txt", name}, nullptr}));
        EXPECT_EQ(t.Outcome(), SlotSaveOutcome::kUnchanged);
        EXPECT_EQ(t.Fault(), name + ": the name with the save's \".tmp\" is too long for a file of the slot folder");
        EXPECT_EQ(FolderFingerprint(folder_), before);
        std::vector<std::string> read;
        std::string reason;
        EXPECT_TRUE(ParseCommitRecord(CommitRecordText({name}), 3, &read, &reason)) << reason;
    }

    const SlotFileSet longest = {{"misc3.txt", named(kFolderLongestName - 4)}, nullptr};
    EXPECT_EQ(SaveFiles(folder_, 3, longest, longest.names.size()), std::make_pair(true, std::string()));
    EXPECT_EQ(ReadText(folder_ / longest.names[1]), "new " + longest.names[1]);
    EXPECT_EQ(SavedSet(folder_, 3), longest.names);
    EXPECT_TRUE(Strays(folder_).empty());
}

// Nothing in the folder blocks the slot: a folder where the older version had a file, and a
// user's folder named like a slot file, are left, told once, and the save is finished; a recovery
// that meets one among its removals finishes the rest, and the slot is whole. Only a regular file
// is removed.
TEST_F(SlotRecoveryTest, AFolderAmongTheOlderFilesIsLeftToldOnceAndNeverBlocksTheSlot)
{
    const SlotFileSet files = {{"misc3.txt", "light_castle3.txt"}, nullptr};
    WriteText(folder_ / SavedSetName(3), CommitRecordText({"misc3.txt", "prop_old3.txt", "light_attic3.txt"}));
    fs::create_directories(folder_ / "prop_old3.txt" / "kept");
    fs::create_directories(folder_ / "prop_mine3.txt");
    WriteText(folder_ / "light_attic3.txt", "old attic");
    CollectedReports reports;
    const auto toldOfTheFolder = [&] {
        int n = 0;
        for (const std::string& line : reports.Texts())
            n += line.find("prop_old3.txt: is a folder, not a file; it is left where it is") != std::string::npos;
        return n;
    };
    for (int save = 0; save < 2; save++) {
        SCOPED_TRACE("save " + std::to_string(save + 1));
        EXPECT_EQ(SaveFiles(folder_, 3, files, files.names.size()), std::make_pair(true, std::string()));
        EXPECT_TRUE(fs::is_directory(folder_ / "prop_old3.txt" / "kept"));
        EXPECT_TRUE(fs::is_directory(folder_ / "prop_mine3.txt"));
        EXPECT_FALSE(fs::exists(folder_ / "light_attic3.txt"));
        EXPECT_FALSE(fs::exists(folder_ / CommitRecordName(3)));
        EXPECT_EQ(SavedSet(folder_, 3), files.names);
        EXPECT_EQ(toldOfTheFolder(), 1);
    }

    // A save stopped after its record, whose removals meet a folder put where a file was.
    WriteText(folder_ / "light_attic3.txt", "old attic");
    fs::remove(folder_ / "prop_mine3.txt");
    WriteText(folder_ / "misc3.txt.tmp", "newer misc");
    WriteText(folder_ / CommitRecordName(3),
              CommitRecordText({"misc3.txt"}, {"light_attic3.txt", "prop_old3.txt", "prop_gone3.txt"}));
    std::string reason;
    EXPECT_EQ(RecoverSlot(folder_.string(), 3, &reason), SlotRecovery::kWhole) << reason;
    EXPECT_EQ(ReadText(folder_ / "misc3.txt"), "newer misc");
    EXPECT_FALSE(fs::exists(folder_ / "light_attic3.txt"));
    EXPECT_TRUE(fs::is_directory(folder_ / "prop_old3.txt" / "kept"));
    EXPECT_FALSE(fs::exists(folder_ / CommitRecordName(3)));
    EXPECT_EQ(SavedSet(folder_, 3), std::vector<std::string>{"misc3.txt"});
    EXPECT_EQ(toldOfTheFolder(), 2);
}

// The older version's files go only while it is as a save left it: with its choice file missing
// or damaged, or its saved set damaged, none goes; one the system refuses to read refuses the save
// before anything is written, with the reason.
TEST_F(SlotRecoveryTest, AnOlderVersionThatIsNotAsSavedLosesNoFile)
{
    const struct
    {
        const char* name;
        OlderVersion older;
        const char* savedSet; // nullptr: the older version's own
        bool saved;
    } rows[] = {
        {"as saved", OlderVersion::kAsSaved, nullptr, true},
        {"its choice file missing or damaged", OlderVersion::kChanged, nullptr, true},
        {"its saved set damaged", OlderVersion::kAsSaved, "scenoria slot commit 1\n1\nmisc3.txt\n", true},
        {"its choice file unreadable", OlderVersion::kUnreadable, nullptr, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        WriteText(folder_ / "misc3.txt", "old misc");
        WriteText(folder_ / "light_attic3.txt", "old attic");
        WriteText(folder_ / SavedSetName(3),
                  row.savedSet ? row.savedSet : CommitRecordText({"misc3.txt", "light_attic3.txt"}));
        const SlotFileSet files = {{"misc3.txt"}, [&row](const std::string&, std::string* reason) {
                                       *reason = "locationssel3.txt: Permission denied";
                                       return row.older;
                                   }};
        const std::pair<bool, std::string> result = SaveFiles(folder_, 3, files, 1);
        EXPECT_EQ(result.first, row.saved) << result.second;
        EXPECT_EQ(ReadText(folder_ / "misc3.txt"), row.saved ? "new misc3.txt" : "old misc");
        EXPECT_EQ(fs::exists(folder_ / "light_attic3.txt"),
                  !(row.saved && row.older == OlderVersion::kAsSaved && !row.savedSet));
        if (!row.saved) {
            EXPECT_EQ(result.second, "not begun: locationssel3.txt: Permission denied");
        }
        EXPECT_TRUE(Strays(folder_).empty());
    }
}

// The largest saved set a save records is read back whole: the next save removes each of its
// files that it does not write, also when it is stopped after its record and a recovery finishes
// it.
TEST_F(SlotRecoveryTest, TheLargestRecordASaveWritesIsReadBackWhole)
{
    std::vector<std::string> older;
    for (int i = 0; i < kMaxRecordFiles; i++) {
        const std::string head = "prop_stage" + std::to_string(i) + "_";
        older.push_back(head + std::string(static_cast<size_t>(kMaxSlotFileNameLength) - head.size() - 5, 'o') +
                        "3.txt");
        WriteText(folder_ / older.back(), "old");
    }
    WriteText(folder_ / SavedSetName(3), CommitRecordText(older));
    ASSERT_GT(fs::file_size(folder_ / SavedSetName(3)), 64u * 1024u);
    std::sort(older.begin(), older.end());
    const SlotFileSet files = {{"misc3.txt", "light_castle3.txt"}, nullptr};
    // Stopped after its record: its second rename fails.
    filesteps::Refuse(FileStep::kRename, "light_castle3.txt", EIO);
    const std::pair<bool, std::string> stopped = SaveFiles(folder_, 3, files, files.names.size());
    filesteps::ClearRefused();
    EXPECT_EQ(stopped, std::make_pair(false, std::string("light_castle3.txt: Input/output error")));
    std::vector<std::string> names, removed;
    std::string reason;
    ASSERT_TRUE(ParseCommitRecord(ReadText(folder_ / CommitRecordName(3)), 3, &names, &reason, &removed)) << reason;
    EXPECT_EQ(removed, older);

    EXPECT_EQ(RecoverSlot(folder_.string(), 3, &reason), SlotRecovery::kWhole) << reason;
    EXPECT_EQ(SlotFiles(folder_, 3),
              (Files{{"misc3.txt", "new misc3.txt"}, {"light_castle3.txt", "new light_castle3.txt"}}));
    EXPECT_EQ(SavedSet(folder_, 3), files.names);
    EXPECT_TRUE(Strays(folder_).empty());
}

// A record that removes older files finishes the removals at the next recovery; until a removal
// can be made the record stays.
TEST_F(SlotRecoveryTest, ARecordsRemovalsAreFinishedByTheRecovery)
{
    WriteText(folder_ / "misc3.txt", "new misc");
    WriteText(folder_ / "light_attic3.txt", "old attic");
    WriteText(folder_ / CommitRecordName(3), CommitRecordText({"misc3.txt"}, {"light_attic3.txt", "prop_attic3.txt"}));
    std::string reason;
    filesteps::Refuse(FileStep::kUnlink, "light_attic3.txt", EROFS);
    EXPECT_EQ(RecoverSlot(folder_.string(), 3, &reason), SlotRecovery::kUnfinished);
    EXPECT_EQ(reason, "light_attic3.txt: Read-only file system");
    EXPECT_TRUE(fs::exists(folder_ / CommitRecordName(3)));
    filesteps::ClearRefused();
    EXPECT_EQ(RecoverSlot(folder_.string(), 3, &reason), SlotRecovery::kWhole) << reason;
    EXPECT_EQ(SlotFiles(folder_, 3), (Files{{"misc3.txt", "new misc"}}));
    EXPECT_TRUE(Strays(folder_).empty());
}

TEST_F(SlotRecoveryTest, ADamagedRecordIsDroppedAndTouchesNothingOutsideTheFolder)
{
    const std::string head = "scenoria slot commit 1\n";
    WriteText(root_ / "outside3.txt.tmp", "not ours");
    WriteText(folder_ / "misc3.txt", "old misc");
    WriteText(folder_ / PendingRecordName(3), CommitRecordText({"misc3.txt"}));
    WriteText(folder_ / "misc3.txt.tmp", "new misc");
    WriteText(folder_ / CommitRecordName(3), head + "2\nmisc3.txt\n../outside3.txt\nend\n");
    std::string reason;
    EXPECT_EQ(RecoverSlot(folder_.string(), 3, &reason), SlotRecovery::kRecordDropped);
    EXPECT_EQ(reason, "names a file outside the slot folder: ../outside3.txt");
    EXPECT_FALSE(fs::exists(root_ / "outside3.txt"));
    EXPECT_EQ(ReadText(root_ / "outside3.txt.tmp"), "not ours");
    EXPECT_EQ(SlotFiles(folder_, 3), (Files{{"misc3.txt", "old misc"}}));
    EXPECT_TRUE(Strays(folder_).empty());
}

// A record the system refuses to look up, open or read, or one that is not a file, says nothing
// of its text: the save waits with its new files, every one of them kept, at start-up too, and
// nothing waits on it, until the record can be read.
TEST_F(SlotRecoveryTest, ARecordTheSystemRefusesIsKeptWithItsNewFilesUntilItCanBeRead)
{
    using Access = FileStep;
    enum class Record { kRefused, kDanglingLink, kPipe, kFolder };
    const struct
    {
        const char* what;
        Record record;
        Access access;
        int error;
        SlotRecovery result;
        std::string fault;
    } cases[] = {
        {"look-up refused", Record::kRefused, Access::kLook, EACCES, SlotRecovery::kUnknown,
         "slot3.commit: Permission denied"},
        {"open refused", Record::kRefused, Access::kOpen, EACCES, SlotRecovery::kUnreadable,
         "slot3.commit: Permission denied"},
        {"read error", Record::kRefused, Access::kRead, EIO, SlotRecovery::kUnreadable,
         "slot3.commit: Input/output error"},
        {"a dangling link", Record::kDanglingLink, Access::kLook, 0, SlotRecovery::kUnreadable,
         "slot3.commit: is not a file"},
        {"a pipe", Record::kPipe, Access::kLook, 0, SlotRecovery::kUnreadable, "slot3.commit: is not a file"},
        {"a folder", Record::kFolder, Access::kLook, 0, SlotRecovery::kUnreadable,
         "slot3.commit: is a folder, not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        // Killed after its record and one rename; slot 4 has a stray of its own.
        WriteText(folder_ / "light_castle3.txt", "new light");
        WriteText(folder_ / "misc3.txt", "old misc");
        WriteText(folder_ / "misc3.txt.tmp", "new misc");
        WriteText(folder_ / "slot3.commit.tmp", "half a record");
        const fs::path record = folder_ / CommitRecordName(3);
        switch (c.record) {
        case Record::kRefused:
            WriteText(record, CommitRecordText({"light_castle3.txt", "misc3.txt"}));
            filesteps::Refuse(c.access, CommitRecordName(3), c.error);
            break;
        case Record::kDanglingLink:
            fs::create_symlink(root_ / "nowhere", record);
            break;
        case Record::kPipe:
            ASSERT_EQ(mkfifo(record.c_str(), 0600), 0) << std::strerror(errno);
            break;
        case Record::kFolder:
            fs::create_directories(record / "in-the-way");
            break;
        }
        WriteText(folder_ / PendingRecordName(4), CommitRecordText({"misc4.txt"}));
        WriteText(folder_ / "misc4.txt.tmp", "new misc 4");
        const Files files = SlotFiles(folder_, 3);
        const std::string& fault = c.fault;
        std::string reason;
        EXPECT_EQ(RecoverSlot(folder_.string(), 3, &reason), c.result);
        EXPECT_EQ(reason, fault);
        const std::vector<UnfinishedSlot> unfinished = RecoverSlotFolder(folder_.string());
        ASSERT_EQ(unfinished.size(), 1u);
        EXPECT_EQ(unfinished[0].slot, 3);
        EXPECT_EQ(unfinished[0].fault, fault);
        EXPECT_EQ(unfinished[0].recovery, c.result);
        EXPECT_EQ(SlotFiles(folder_, 3), files);
        EXPECT_EQ(Strays(folder_), (std::vector<std::string>{"misc3.txt.tmp", "slot3.commit", "slot3.commit.tmp"}))
            << "only the other slot's stray goes";

        filesteps::ClearRefused();
        fs::remove_all(record);
        WriteText(record, CommitRecordText({"light_castle3.txt", "misc3.txt"}));
        EXPECT_EQ(RecoverSlot(folder_.string(), 3, &reason), SlotRecovery::kWhole) << reason;
        EXPECT_EQ(SlotFiles(folder_, 3), (Files{{"light_castle3.txt", "new light"}, {"misc3.txt", "new misc"}}));
        EXPECT_TRUE(Strays(folder_).empty());
    }
}

// The renames of a finished save stay named by its record until the folder holding them has
// been flushed: a recovery whose flush fails keeps the record, and the slot unfinished with that
// reason so that no save begins beside it; the next one removes it.
TEST_F(SlotRecoveryTest, ARecordStaysWhileTheFolderCannotBeFlushed)
{
    WriteText(folder_ / "misc3.txt", "old misc");
    WriteText(folder_ / "misc3.txt.tmp", "new misc");
    WriteText(folder_ / CommitRecordName(3), CommitRecordText({"misc3.txt"}));
    filesteps::Refuse(FileStep::kFlush, folder_.filename().string(), EIO);
    std::string reason;
    EXPECT_EQ(RecoverSlot(folder_.string(), 3, &reason), SlotRecovery::kUnfinished);
    EXPECT_EQ(reason, "music02: Input/output error");
    EXPECT_EQ(SlotFiles(folder_, 3), (Files{{"misc3.txt", "new misc"}}));
    EXPECT_TRUE(fs::exists(folder_ / CommitRecordName(3)));
    SlotTransaction save(folder_.string(), 3);
    EXPECT_FALSE(save.Begin());
    EXPECT_EQ(save.Outcome(), SlotSaveOutcome::kEarlierUnfinished);
    filesteps::ClearRefused();
    EXPECT_EQ(RecoverSlot(folder_.string(), 3, &reason), SlotRecovery::kWhole) << reason;
    EXPECT_TRUE(Strays(folder_).empty());
}

// A save stopped after its record (two files in place, two waiting), then one recovery in which
// file operation N fails, for every N, then a recovery with no fault: the slot is wholly the new
// version with no stray, on the road of a load and on that of start-up; where the record removes
// files of the older version, none of them is left beside the new one, and a user's files stay. A
// listing that fails, at the start or part way, removes nothing.
TEST_F(SlotRecoveryTest, AFileOperationFailingAtAnyPointOfARecoveryNeverMixesTheSlot)
{
    const Files newFiles = {{"actor_castle3.txt", "new actor"},
                            {"light_castle3.txt", "new light"},
                            {"misc3.txt", "new misc"},
                            {"scenesel_Vantrel_3.txt", "new scenes"}};
    const Files users = {{"misc_notes3.txt", "the user's"}, {"light_castle_backup3.txt", "old light"}};
    const std::vector<std::string> older = {"light_attic3.txt", "prop_attic3.txt"};
    bool withOlder = false;
    const auto stoppedSave = [&] {
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        WriteText(folder_ / "actor_castle3.txt", "new actor");
        WriteText(folder_ / "light_castle3.txt", "new light");
        WriteText(folder_ / "misc3.txt", "old misc");
        WriteText(folder_ / "misc3.txt.tmp", "new misc");
        WriteText(folder_ / "scenesel_Vantrel_3.txt", "old scenes");
        WriteText(folder_ / "scenesel_Vantrel_3.txt.tmp", "new scenes");
        std::vector<std::string> names;
        for (const auto& [name, text] : newFiles)
            names.push_back(name);
        WriteText(folder_ / PendingRecordName(3), CommitRecordText(names));
        WriteText(folder_ / CommitRecordName(3),
                  CommitRecordText(names, withOlder ? older : std::vector<std::string>{}));
        for (const std::string& name : withOlder ? older : std::vector<std::string>{})
            WriteText(folder_ / name, "old");
        for (const auto& [name, text] : users)
            WriteText(folder_ / name, text);
        // Another slot's save that never reached its record.
        WriteText(folder_ / "misc4.txt", "old misc 4");
        WriteText(folder_ / PendingRecordName(4), CommitRecordText({"misc4.txt"}));
        WriteText(folder_ / "misc4.txt.tmp", "new misc 4");
    };
    // Every file of the new version is in place or waits beside its target with its record.
    const auto recoverable = [&] {
        for (const auto& [name, text] : newFiles)
            if (ReadText(folder_ / name) != text &&
                !(fs::exists(folder_ / (name + ".tmp")) && fs::exists(folder_ / CommitRecordName(3))))
                return false;
        return true;
    };
    const struct
    {
        const char* road;
        bool startUp;
    } roads[] = {{"a load", false}, {"start-up", true}};
    Files whole = newFiles;
    whole.insert(users.begin(), users.end());
    for (const auto& [r, olderFiles] :
         {std::pair{roads[0], false}, {roads[1], false}, {roads[0], true}, {roads[1], true}}) {
        SCOPED_TRACE(olderFiles ? "older files to remove" : "no older file");
        withOlder = olderFiles;
        long failures = 0;
        for (long n = 0;; n++) {
            SCOPED_TRACE(std::string(r.road) + ", operation " + std::to_string(n) + " failing");
            stoppedSave();
            filesteps::FailOperation(n, EIO);
            std::string reason;
            if (r.startUp)
                RecoverSlotFolder(folder_.string(), &reason);
            else
                RecoverSlot(folder_.string(), 3, &reason);
            const bool failed = filesteps::Operations() > n;
            filesteps::FailOperation(-1, 0);
            if (!failed)
                break;
            failures++;
            EXPECT_TRUE(recoverable());
            EXPECT_TRUE(fs::exists(folder_ / "misc4.txt")) << "an old file is never removed";
            for (const auto& [name, text] : users)
                EXPECT_EQ(ReadText(folder_ / name), text);

            // The next start, with no fault.
            std::string listing;
            EXPECT_TRUE(RecoverSlotFolder(folder_.string(), &listing).empty()) << listing;
            EXPECT_EQ(SlotFiles(folder_, 3), whole);
            EXPECT_EQ(SlotFiles(folder_, 4), (Files{{"misc4.txt", "old misc 4"}}));
            EXPECT_EQ(Strays(folder_), std::vector<std::string>{});
        }
        EXPECT_GT(failures, 20) << "every look-up, read, listing, rename, flush and unlink is counted";
    }

    // A listing refused for want of descriptors: start-up says so and touches nothing.
    stoppedSave();
    filesteps::Refuse(FileStep::kList, "music02", EMFILE);
    std::string listing;
    EXPECT_TRUE(RecoverSlotFolder(folder_.string(), &listing).empty());
    EXPECT_EQ(listing, folder_.string() + ": Too many open files");
    EXPECT_EQ(Strays(folder_), (std::vector<std::string>{"misc3.txt.tmp", "misc4.txt.tmp", "scenesel_Vantrel_3.txt.tmp",
                                                         "slot3.commit", "slot3.pending", "slot4.pending"}));
    filesteps::ClearRefused();
}

// A first start: the folder was never made. It holds no save, which is no fault and nothing to log.
TEST_F(SlotRecoveryTest, AFolderNeverMadeHoldsNoSaveAndNothingIsTold)
{
    CollectedReports reports;
    const std::string missing = (root_ / "never made").string();
    std::string listing, reason;
    EXPECT_TRUE(RecoverSlotFolder(missing, &listing).empty());
    EXPECT_EQ(listing, "");
    EXPECT_EQ(RecoverSlot(missing, 3, &reason), SlotRecovery::kWhole);
    EXPECT_EQ(reason, "");
    EXPECT_EQ(reports.Texts(), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(missing)) << "recovery makes no folder";
}

// ---- A save stopped part way ----------------------------------------------------------------

class SlotSaveKill : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_ = new LoadedRemake;
        // Flushes to a memory file system cost nothing: a save is run again for each of its steps,
        // or for many of them.
        const bool shm = access("/dev/shm", W_OK) == 0;
        s_ready = s_->Start(shm ? "/dev/shm/scenoria-kill-XXXXXX" : "/tmp/scenoria-kill-XXXXXX");
    }
    static void TearDownTestSuite()
    {
        s_->Stop();
        delete s_;
        s_ = nullptr;
    }
    // Each test starts from the default remake as it loads, whatever the one before changed.
    void SetUp() override
    {
        ASSERT_TRUE(s_ready) << "the default remake did not load";
        ASSERT_TRUE(s_->project->SwitchModule(kDefaultRemakeSlot)) << s_->project->LoadNotice();
    }

    // Saves slot 3 in a child process that kills itself before step stop (-1: never). The
    // child's wait status; steps gets the steps of a save that ran to its end.
    static int SaveInChild(long stop, long* steps)
    {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0)
            return -1;
        const pid_t child = fork();
        if (child == 0) {
            close(pipeEnds[0]);
            filesteps::StopAt(stop);
            const bool saved = SaveSlotWhole(*s_->project, kSlot);
            const long count = filesteps::Changes();
            const bool told = write(pipeEnds[1], &count, sizeof count) == sizeof count;
            _exit(saved && told ? 0 : 1);
        }
        close(pipeEnds[1]);
        long count = 0;
        if (read(pipeEnds[0], &count, sizeof count) == sizeof count && steps)
            *steps = count;
        close(pipeEnds[0]);
        int status = -1;
        if (child > 0)
            waitpid(child, &status, 0);
        return status;
    }

    // The new version differs in every file whose format can hold a change, so that a slot
    // mixing the two shows; each change is one the content holds, so that it loads back as saved.
    static void ChangeEveryFile(VideoProject& project)
    {
        project.SceneTimeline().Insert(450000, 2);
        project.Locations().EntryAt(0)->selectedItem = 1;
        for (int i = 0; i < project.LoadedSetCount(); i++) {
            StageSet& set = *project.SetAt(i);
            set.m_lightingChoice = 1 - set.m_lightingChoice;
            std::swap(set.m_cameraOrder[0], set.m_cameraOrder[1]);
            set.m_cameraTimeline.Insert(300000 + i, 1);
            // The band members swap costumes.
            std::vector<ActorSlot>& markers = set.m_attachMarkers;
            if (markers.size() > 1)
                std::swap(markers[0].skin, markers[1].skin);
        }
    }

    // The slot's files, and its saved set's text when it has one.
    struct Version
    {
        Files files;
        std::string savedSet;
    };
    static Version SlotVersion()
    {
        const fs::path savedSet = s_->Slots() / SavedSetName(kSlot);
        return {SlotFiles(s_->Slots(), kSlot), fs::exists(savedSet) ? ReadText(savedSet) : std::string()};
    }
    static void PutBack(const Files& files)
    {
        for (const auto& [name, text] : SlotFiles(s_->Slots(), kSlot))
            if (!files.count(name))
                fs::remove(s_->Slots() / name);
        for (const auto& [name, text] : files)
            WriteText(s_->Slots() / name, text);
    }
    static void PutBack(const Version& version)
    {
        PutBack(version.files);
        if (version.savedSet.empty())
            fs::remove(s_->Slots() / SavedSetName(kSlot));
        else
            WriteText(s_->Slots() / SavedSetName(kSlot), version.savedSet);
    }

    // What the slot folder holds beside the version a save replaces.
    enum class Past {
        kNone,       // nothing
        kOlderFiles, // files of a stage the remake no longer has, which the version's saved set names,
                     // and a user's files named like slot files
        kLookAlikes  // a user's files named like a save's new files and like backup copies
    };
    static constexpr const char* kOlderFiles[] = {"actor_attic3.txt", "light_attic3.txt", "prop_attic3.txt"};
    static Files UsersFiles()
    {
        return {{"misc_notes3.txt", "the user's"}, {"light_castle_backup3.txt", "1.200000\n0"}};
    }
    static Files LookAlikes()
    {
        return {{"notes3.txt.tmp", "the user's"},
                {"misc_notes3.txt.tmp", "the user's too"},
                {"notes.txt.bak", "a user's copy"},
                {"light_castle3.txt.bak", "1.200000\n0"}};
    }
    static void GivePast(Past past)
    {
        if (past == Past::kNone)
            return;
        if (past == Past::kLookAlikes) {
            for (const auto& [name, text] : LookAlikes())
                WriteText(s_->Slots() / name, text);
            return;
        }
        std::vector<std::string> names;
        std::string reason;
        ASSERT_TRUE(ParseCommitRecord(ReadText(s_->Slots() / SavedSetName(kSlot)), kSlot, &names, &reason)) << reason;
        for (const char* name : kOlderFiles) {
            WriteText(s_->Slots() / name, "old attic");
            names.push_back(name);
        }
        WriteText(s_->Slots() / SavedSetName(kSlot), CommitRecordText(names));
        for (const auto& [name, text] : UsersFiles())
            WriteText(s_->Slots() / name, text);
    }
    // The new version holds no file of the older one's but its own, and every user file.
    static void ExpectNoOlderFileAndTheUsersFiles(const Files& now, Past past)
    {
        if (past == Past::kLookAlikes) {
            for (const auto& [name, text] : LookAlikes()) {
                const fs::path path = s_->Slots() / name;
                EXPECT_EQ(fs::is_regular_file(path) ? ReadText(path) : "(gone)", text) << name;
            }
            return;
        }
        if (past == Past::kNone)
            return;
        for (const char* name : kOlderFiles)
            EXPECT_EQ(now.count(name), 0u) << name;
        for (const auto& [name, text] : UsersFiles())
            EXPECT_EQ(now.count(name) ? now.at(name) : "(gone)", text) << name;
    }

    // The strays a start leaves: only the user's look-alikes.
    static std::vector<std::string> StraysLeft(Past past)
    {
        std::vector<std::string> names;
        if (past == Past::kLookAlikes)
            for (const auto& [name, text] : LookAlikes())
                names.push_back(name);
        return names;
    }
    static const char* PastName(Past past)
    {
        switch (past) {
        case Past::kNone:
            return "no older file";
        case Past::kOlderFiles:
            return "older files to remove";
        case Past::kLookAlikes:
            return "a user's files named like new files and backup copies";
        }
        return "";
    }

    static constexpr int kSlot = 3;
    // The steps a save is killed before, spread evenly from its first to its last: each kill
    // costs a fork of this large process.
    static constexpr long kKillPoints = 60;
    static LoadedRemake* s_;
    static bool s_ready;
};

LoadedRemake* SlotSaveKill::s_ = nullptr;
bool SlotSaveKill::s_ready = false;

// A save killed before each of kKillPoints steps spread over it, then the next start: the slot is
// wholly the old version or wholly the new one. Where the version a save replaces has files of a
// stage the remake no longer has beside a user's files, a save killed after its record leaves none
// of those files beside the new version, and every user file. A save killed once some of its new
// files are written leaves the old version, none of its new files, and a user's files whose names
// look like new files or backup copies.
TEST_F(SlotSaveKill, AKilledSaveLeavesTheOldOrTheNewSlotWholeAndNoStrays)
{
    ASSERT_TRUE(s_ready) << "the default remake did not load";
    VideoProject& project = *s_->project;
    const fs::path slots = s_->Slots();
    for (const Past past : {Past::kNone, Past::kOlderFiles, Past::kLookAlikes}) {
        SCOPED_TRACE(PastName(past));
        ASSERT_TRUE(SaveSlotWhole(project, kSlot));
        GivePast(past);
        const Version before = SlotVersion();
        ASSERT_EQ(before.files.size(), 3u + 5u * 5u + (past == Past::kOlderFiles ? 3u + 2u : 0u));

        ChangeEveryFile(project);
        long steps = 0;
        const int whole = SaveInChild(-1, &steps);
        ASSERT_TRUE(WIFEXITED(whole) && WEXITSTATUS(whole) == 0) << whole;
        const Files after = SlotFiles(slots, kSlot);
        ASSERT_EQ(after.size(), 3u + 5u * 5u + (past == Past::kOlderFiles ? 2u : 0u));
        ExpectNoOlderFileAndTheUsersFiles(after, past);
        int changed = 0;
        for (const auto& [name, text] : after)
            changed += before.files.at(name) != text;
        EXPECT_GE(changed, 1 + 1 + 5 * 4) << "scenesel, locationssel and four files per location";
        ASSERT_GE(steps, kKillPoints);

        // The kill points, spread evenly from the first step to the last.
        int oldSeen = 0, newSeen = 0, newFilesLeft = 0;
        for (long point = 0; point < kKillPoints; point++) {
            const long k = point * (steps - 1) / (kKillPoints - 1);
            SCOPED_TRACE("killed before step " + std::to_string(k) + " of " + std::to_string(steps));
            PutBack(before);
            const int status = SaveInChild(k, nullptr);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
            // New files written, no record: the old version stays, and they go.
            bool written = false;
            for (const auto& [name, text] : after)
                written = written || fs::exists(slots / (name + ".tmp"));
            const bool uncommitted = written && !fs::exists(slots / CommitRecordName(kSlot));
            newFilesLeft += uncommitted;
            // The next start.
            RecoverSlotFolder(slots.string());
            const Files now = SlotFiles(slots, kSlot);
            EXPECT_TRUE(now == before.files || now == after);
            if (uncommitted) {
                EXPECT_TRUE(now == before.files);
            }
            oldSeen += now == before.files;
            newSeen += now == after;
            EXPECT_EQ(Strays(slots), StraysLeft(past));
            if (past == Past::kLookAlikes) {
                ExpectNoOlderFileAndTheUsersFiles(now, past);
            }
            std::string reason;
            EXPECT_TRUE(CheckSlotFiles(project, kSlot, &reason)) << reason;
        }
        EXPECT_GT(oldSeen, 0);
        EXPECT_GT(newSeen, 0);
        EXPECT_GT(newFilesLeft, 0) << "a kill between the first new file and the record";
        // The next row starts without this row's user files.
        for (const auto& [name, text] : LookAlikes())
            fs::remove(slots / name);
        for (const auto& [name, text] : UsersFiles())
            fs::remove(slots / name);
        // The next row starts from the default remake again.
        ASSERT_TRUE(project.SwitchModule(kDefaultRemakeSlot)) << project.LoadNotice();
    }

    // The slot as the last kill left it (the new version) loads.
    project.SetSlot(kSlot);
    project.Unload();
    ASSERT_TRUE(project.LoadModule());
    EXPECT_EQ(project.LoadedSetCount(), 5);
    EXPECT_EQ(project.SceneTimeline().Key(project.SceneTimeline().IndexAt(450000)).value, 2);
}

// A save in which file operation N fails, for every N, then the next start with no fault: the
// slot is wholly what the save said became of it, with no stray. Either only operation N fails
// (with EIO), or the disk goes read-only there: operation N fails with EIO and every later change
// with EROFS, as a file system that remounts itself read-only on an error does.
TEST_F(SlotSaveKill, AFileOperationFailingAtAnyPointOfASaveNeverMixesTheSlot)
{
    ASSERT_TRUE(s_ready) << "the default remake did not load";
    VideoProject& project = *s_->project;
    const fs::path slots = s_->Slots();
    struct Mode
    {
        const char* name;
        int laterError; // 0: only operation N fails
    };
    const Mode modes[] = {{"one operation fails", 0}, {"the disk goes read-only", EROFS}};
    const std::string ioError = std::strerror(EIO);
    const std::string readOnly = std::strerror(EROFS);
    for (const Past past : {Past::kNone, Past::kOlderFiles}) {
        SCOPED_TRACE(past == Past::kNone ? "no older file" : "older files to remove");
        ASSERT_TRUE(SaveSlotWhole(project, kSlot));
        GivePast(past);
        const Version before = SlotVersion();
        ChangeEveryFile(project);
        ASSERT_TRUE(SaveSlotWhole(project, kSlot));
        const Files after = SlotFiles(slots, kSlot);
        ASSERT_NE(before.files, after);
        ExpectNoOlderFileAndTheUsersFiles(after, past);

        for (const Mode& mode : modes) {
            SCOPED_TRACE(mode.name);
            int failedSaves = 0, unfinishedSaves = 0;
            for (long n = 0;; n++) {
                SCOPED_TRACE("operation " + std::to_string(n) + " failing");
                PutBack(before);
                filesteps::FailFrom(n, EIO, mode.laterError);
                const bool saved = SaveSlotWhole(project, kSlot);
                const bool failed = filesteps::Operations() > n;
                filesteps::FailOperation(-1, 0);
                const SlotSaveResult result = project.LastSave();
                if (!failed) {
                    EXPECT_TRUE(saved) << result.fault;
                    break;
                }
                if (!saved) {
                    failedSaves++;
                    unfinishedSaves += result.outcome == SlotSaveOutcome::kUnfinished;
                    EXPECT_TRUE(result.fault.find(ioError) != std::string::npos ||
                                (mode.laterError != 0 && result.fault.find(readOnly) != std::string::npos))
                        << result.fault;
                }
                // The next start, on the repaired disk.
                std::string listing;
                EXPECT_TRUE(RecoverSlotFolder(slots.string(), &listing).empty()) << listing;
                // What the save said became of the slot is what the slot is.
                const bool isNew = saved || result.outcome == SlotSaveOutcome::kUnfinished;
                EXPECT_TRUE(SlotFiles(slots, kSlot) == (isNew ? after : before.files))
                    << (isNew ? "new" : "old") << ": " << result.fault;
                EXPECT_EQ(Strays(slots), std::vector<std::string>{});
            }
            EXPECT_GT(failedSaves, 100) << "every create, write, flush, close, look-up and rename is counted";
            EXPECT_GT(unfinishedSaves, 20) << "every rename after the record";
        }
        // The next row, and the next test, start without this row's user files.
        for (const auto& [name, text] : UsersFiles())
            fs::remove(slots / name);
        // The next row starts from the default remake again.
        ASSERT_TRUE(project.SwitchModule(kDefaultRemakeSlot)) << project.LoadNotice();
    }
}

// ---- Two copies of the program on one slot folder ------------------------------------------

// Every file of a folder by name, with its text.
Files AllFiles(const fs::path& folder)
{
    Files files;
    for (const auto& f : fs::directory_iterator(folder))
        if (f.is_regular_file())
            files[f.path().filename().string()] = ReadText(f.path());
    return files;
}

// Another copy of the program (a child process) that saves a slot. Saving now, it stops just
// before its change number pause (counted as the file-step seam counts changes; -1: never) until
// told to go on. Saving on call, it waits to be told, runs prepare (the copy's own changes), and
// saves without waiting for the lock; untold, it ends without saving.
class OtherCopy
{
public:
    // A save under way.
    OtherCopy(VideoProject& project, int slot, long pause) : OtherCopy(project, slot, pause, false, nullptr) {}
    // A save on call.
    OtherCopy(VideoProject& project, int slot, const std::function<void()>& prepare)
        : OtherCopy(project, slot, -1, true, prepare)
    {}
    ~OtherCopy() { Finish(); }
    OtherCopy(const OtherCopy&) = delete;
    OtherCopy& operator=(const OtherCopy&) = delete;

    // Whether the save under way stopped at its change (false: it had fewer and finished).
    bool Paused() const { return m_paused; }
    // Lets the save on call run; what it said became of its save.
    SlotSaveOutcome SaveNow()
    {
        m_told = true;
        if (!Go() || !ReadOutcome())
            ADD_FAILURE() << "the other copy did not tell what became of its save";
        return m_outcome;
    }
    // Lets the save go on to its end; what it said became of the slot.
    SlotSaveOutcome Finish()
    {
        if (m_child <= 0)
            return m_outcome;
        const bool saves = !m_onCall || m_told;
        if (m_paused && !Go())
            ADD_FAILURE() << "the other copy cannot be told to go on";
        close(m_down);
        if (saves && !m_outcomeRead && !ReadOutcome())
            ADD_FAILURE() << "the other copy ended without telling what became of its save";
        int status = -1;
        waitpid(m_child, &status, 0);
        if (saves) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        close(m_up);
        m_child = -1;
        return m_outcome;
    }

private:
    static constexpr char kPaused = 'p';
    static constexpr char kDone = 'd';
    static constexpr char kGo = 'g';

    OtherCopy(VideoProject& project, int slot, long pause, bool onCall, const std::function<void()>& prepare)
        : m_onCall(onCall)
    {
        int up[2], down[2];
        if (pipe(up) != 0 || pipe(down) != 0)
            return;
        m_child = fork();
        if (m_child == 0) {
            close(up[0]);
            close(down[1]);
            char go = 0;
            if (onCall) {
                if (read(down[0], &go, 1) != 1)
                    _exit(2);
                prepare();
                slotlock::SetWait(0);
            }
            filesteps::PauseAt(pause, [&] {
                const char paused = kPaused;
                if (write(up[1], &paused, 1) != 1 || read(down[0], &go, 1) != 1)
                    _exit(2);
            });
            SaveSlotWhole(project, slot);
            const char done = kDone;
            const SlotSaveOutcome outcome = project.LastSave().outcome;
            const bool told = write(up[1], &done, 1) == 1 && write(up[1], &outcome, sizeof outcome) == sizeof outcome;
            _exit(told ? 0 : 1);
        }
        close(up[1]);
        close(down[0]);
        m_up = up[0];
        m_down = down[1];
        if (m_child <= 0 || onCall)
            return;
        char first = 0;
        if (read(m_up, &first, 1) == 1) {
            m_paused = first == kPaused;
            m_doneRead = first == kDone;
        }
    }
    bool Go()
    {
        const char go = kGo;
        return m_child > 0 && write(m_down, &go, 1) == 1;
    }
    bool ReadOutcome()
    {
        char done = m_doneRead ? kDone : 0;
        if (!m_doneRead && read(m_up, &done, 1) != 1)
            return false;
        m_doneRead = true;
        m_outcomeRead = done == kDone && read(m_up, &m_outcome, sizeof m_outcome) == sizeof m_outcome;
        return m_outcomeRead;
    }

    const bool m_onCall;
    pid_t m_child = -1;
    int m_up = -1, m_down = -1;
    bool m_paused = false, m_doneRead = false, m_outcomeRead = false, m_told = false;
    SlotSaveOutcome m_outcome = SlotSaveOutcome::kUnchanged;
};

// Another copy saves slot 3 and is stopped before each of its changes in turn while this copy
// starts up, loads the slot or saves it: this copy changes nothing and says so (start-up leaves
// the folder alone, the load and the save are refused as busy), and the other copy's save ends
// whole and saved.
TEST_F(SlotSaveKill, ACopyStartingLoadingOrSavingBesideAnotherCopysSaveChangesNothingAndSaysSo)
{
    ASSERT_TRUE(s_ready) << "the default remake did not load";
    VideoProject& project = *s_->project;
    const fs::path slots = s_->Slots();
    const std::string folder = slots.string();
    ASSERT_TRUE(project.SaveSlot(kSlot));
    const Files before = SlotFiles(slots, kSlot);
    ChangeEveryFile(project);
    ASSERT_TRUE(project.SaveSlot(kSlot));
    const Files after = SlotFiles(slots, kSlot);
    ASSERT_NE(before, after);
    // Refused at once: each turn would otherwise wait for the other copy.
    slotlock::SetWait(0);

    struct Action
    {
        const char* name;
        std::function<void()> run;
    };
    const Action actions[] = {
        {"start-up",
         [&] {
             std::string listing;
             EXPECT_TRUE(RecoverSlotFolder(folder, &listing).empty());
             EXPECT_EQ(listing, "");
         }},
        {"load",
         [&] {
             std::string reason;
             EXPECT_EQ(RecoverSlot(folder, kSlot, &reason), SlotRecovery::kBusy);
             EXPECT_EQ(reason, kSlotFolderBusy);
             EXPECT_FALSE(RecoverSlotForUse(folder, kSlot, &reason));
             EXPECT_NE(reason.find(kSlotFolderBusy), std::string::npos) << reason;
         }},
        {"save",
         [&] {
             EXPECT_FALSE(SaveSlotWhole(project, kSlot));
             EXPECT_EQ(project.LastSave().outcome, SlotSaveOutcome::kBusy);
         }},
        // The load screen's load and play's default remake; the remake in memory stays loaded.
        {"loads",
         [&] {
             LoadSavedVideo screen(8);
             EXPECT_FALSE(screen.Load(kSlot));
             EXPECT_EQ(screen.m_message, "Slot 3 cannot be loaded:\n" + std::string(kSlotFolderBusy) + ".");
             EXPECT_FALSE(project.SwitchModule(kDefaultRemakeSlot));
             EXPECT_EQ(project.LoadNotice(),
                       "The default remake cannot be loaded:\n" + std::string(kSlotFolderBusy) + ".");
             project.ClearLoadNotice();
             EXPECT_EQ(project.Slot(), kSlot);
             EXPECT_EQ(project.SceneTimeline().Key(project.SceneTimeline().IndexAt(450000)).value, 2);
             EXPECT_NE(project.SetAt(4)->GetRootFrame(), nullptr);
         }},
    };
    for (const Action& action : actions) {
        SCOPED_TRACE(action.name);
        long n = 0;
        for (;; n++) {
            SCOPED_TRACE("the other copy stopped before its change " + std::to_string(n));
            PutBack(before);
            OtherCopy other(project, kSlot, n);
            if (!other.Paused()) {
                EXPECT_EQ(other.Finish(), SlotSaveOutcome::kSaved);
                break;
            }
            const Files during = AllFiles(slots);
            action.run();
            EXPECT_TRUE(AllFiles(slots) == during) << "this copy changed the folder";
            EXPECT_EQ(other.Finish(), SlotSaveOutcome::kSaved);
            // The next start.
            EXPECT_TRUE(RecoverSlotFolder(folder).empty());
            EXPECT_TRUE(SlotFiles(slots, kSlot) == after);
            EXPECT_EQ(Strays(slots), std::vector<std::string>{});
        }
        EXPECT_GT(n, 100) << "every change of a save";
    }
    slotlock::SetWait(slotlock::kWaitMilliseconds);
}

// A slot's files with the slot number of their names changed to another's.
Files AsSlot(const Files& files, int from, int to)
{
    Files renamed;
    const std::string tail = std::to_string(from) + ".txt";
    for (const auto& [name, text] : files)
        renamed[name.substr(0, name.size() - tail.size()) + std::to_string(to) + ".txt"] = text;
    return renamed;
}

// Another copy saves a different remake into the slot while this copy loads it through the load
// screen, at points spread over the load from its check to its last read: the remake loaded is
// wholly the slot's version or wholly the other copy's, never a mix. The load holds the folder
// throughout, so the other copy's save is refused and the slot stays as it was.
TEST_F(SlotSaveKill, AnotherCopysSaveMeetingALoadAtAnyPointLeavesTheLoadedRemakeWhole)
{
    ASSERT_TRUE(s_ready) << "the default remake did not load";
    VideoProject& project = *s_->project;
    const fs::path slots = s_->Slots();
    constexpr int kCopySlot = 5; // where this copy saves what it loaded, to compare it
    ASSERT_TRUE(project.SaveSlot(kSlot));
    const Files slotVersion = SlotFiles(slots, kSlot);

    // The file operations of one whole load, and the first of them once the folder is locked.
    filesteps::PauseAtOperation(-1, nullptr);
    long locked = -1;
    filesteps::Watch([&](FileStep step, const std::string&) {
        if (step == FileStep::kLock && locked < 0)
            locked = filesteps::Operations() + 1;
    });
    {
        LoadSavedVideo screen(8);
        ASSERT_TRUE(screen.Load(kSlot)) << screen.m_message;
    }
    filesteps::Watch(nullptr);
    const long operations = filesteps::Operations();
    ASSERT_GE(locked, 0);
    ASSERT_GT(operations - locked, 3 * 28) << "the slot's files are checked and read";
    ASSERT_TRUE(project.SaveSlot(kCopySlot));
    ASSERT_EQ(AsSlot(SlotFiles(slots, kCopySlot), kCopySlot, kSlot), slotVersion)
        << "a loaded remake saves as it was loaded";
    // What a load of the other copy's remake saves: a load of either version is told from a mix.
    ChangeEveryFile(project);
    ASSERT_TRUE(project.SaveSlot(kCopySlot));
    for (const int slot : {kCopySlot, kSlot}) {
        LoadSavedVideo screen(8);
        ASSERT_TRUE(screen.Load(slot)) << screen.m_message;
        if (slot == kCopySlot) {
            ASSERT_TRUE(project.SaveSlot(kCopySlot));
        }
    }
    const Files theirsLoaded = AsSlot(SlotFiles(slots, kCopySlot), kCopySlot, kSlot);
    ASSERT_NE(theirsLoaded, slotVersion);

    constexpr long kPoints = 6;
    for (long point = 1; point <= kPoints; point++) {
        const long at = locked + point * (operations - 1 - locked) / (kPoints + 1);
        SCOPED_TRACE("the other copy saved at operation " + std::to_string(at) + " of " + std::to_string(operations));
        PutBack(slotVersion);
        // The other copy's remake differs in every file.
        OtherCopy other(project, kSlot, [&] { ChangeEveryFile(project); });
        SlotSaveOutcome theirs = SlotSaveOutcome::kUnchanged;
        bool met = false;
        filesteps::PauseAtOperation(at, [&] {
            met = true;
            theirs = other.SaveNow();
        });
        LoadSavedVideo screen(8);
        const bool loaded = screen.Load(kSlot);
        filesteps::PauseAtOperation(-1, nullptr);
        ASSERT_TRUE(met);
        EXPECT_TRUE(loaded) << screen.m_message;
        EXPECT_EQ(theirs, SlotSaveOutcome::kBusy) << "the other copy saved while this copy loaded";

        ASSERT_TRUE(project.SaveSlot(kCopySlot));
        const Files loadedVersion = AsSlot(SlotFiles(slots, kCopySlot), kCopySlot, kSlot);
        const Files slotNow = SlotFiles(slots, kSlot);
        EXPECT_TRUE(loadedVersion == slotVersion || loadedVersion == theirsLoaded) << "the loaded remake is a mix";
        EXPECT_TRUE(slotNow == slotVersion);
    }
    for (const auto& [name, text] : SlotFiles(slots, kCopySlot))
        fs::remove(slots / name);

    // A folder the file system cannot lock is loaded from without a lock, and that is told.
    CollectedReports reports;
    filesteps::Refuse(FileStep::kLock, slots.filename().string(), ENOLCK);
    {
        LoadSavedVideo screen(8);
        EXPECT_TRUE(screen.Load(kSlot)) << screen.m_message;
    }
    filesteps::ClearRefused();
    const std::vector<std::string>& texts = reports.Texts();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
        return t.find("cannot be locked (No locks available); it is used without a lock") != std::string::npos;
    }));
}

// The system call thread tid of this process is blocked in, as /proc tells it; -1 while it
// runs or when it cannot be read.
long BlockedInCall(pid_t tid)
{
    const std::string text = ReadText("/proc/self/task/" + std::to_string(tid) + "/syscall");
    char* end = nullptr;
    const long call = std::strtol(text.c_str(), &end, 10);
    return end == text.c_str() ? -1 : call;
}

// Waits until thread tid sleeps between its tries of a lock another copy holds (a slot folder's
// lock is retried after a short sleep; nothing else of a save or clear sleeps); false when quit
// can be read first, or after a minute.
bool WaitUntilItWaitsForTheLock(pid_t tid, int quit)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd fds[] = {{quit, POLLIN, 0}};
        if (poll(fds, 1, 1) < 0 && errno != EINTR)
            return false;
        if (fds[0].revents != 0)
            return false;
        const long call = BlockedInCall(tid);
        if (call == SYS_clock_nanosleep || call == SYS_nanosleep)
            return true;
    }
    return false;
}

// Runs act, this copy's save or clear, on this thread, and lets the other copy's paused save go on
// only once this thread waits for the lock that save holds; whether it waited.
template <class Act>
bool WaitedForTheLock(OtherCopy& other, Act act)
{
    int quit[2];
    if (pipe(quit) != 0)
        return false;
    const pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
    bool waited = false;
    std::thread tell([&] {
        waited = WaitUntilItWaitsForTheLock(self, quit[0]);
        other.Finish();
    });
    act();
    const char done = 1;
    EXPECT_EQ(write(quit[1], &done, 1), 1);
    tell.join();
    for (const int fd : {quit[0], quit[1]})
        close(fd);
    return waited;
}

// A save that finds the folder held waits for the other copy to end its save, then saves; a
// folder the file system cannot lock is told and saved into without a lock.
TEST_F(SlotSaveKill, ASaveWaitsForAnotherCopysSaveAndGoesOnWhereNoLockCanBeHad)
{
    ASSERT_TRUE(s_ready) << "the default remake did not load";
    VideoProject& project = *s_->project;
    const fs::path slots = s_->Slots();
    ChangeEveryFile(project);
    ASSERT_TRUE(project.SaveSlot(kSlot));
    const Files before = SlotFiles(slots, kSlot);
    // The other copy's version; this copy's own differs from it.
    project.SceneTimeline().Insert(700000, 4);
    ASSERT_TRUE(project.SaveSlot(kSlot));
    const Files theirs = SlotFiles(slots, kSlot);
    ASSERT_NE(theirs, before);
    PutBack(before);

    slotlock::SetWait(60 * 1000);
    {
        OtherCopy other(project, kSlot, 0);
        ASSERT_TRUE(other.Paused());
        project.SceneTimeline().Insert(750000, 4);
        // What this copy's first change finds: the other copy's save, whole.
        Files atFirstChange;
        std::vector<std::string> straysAtFirstChange;
        filesteps::PauseAt(0, [&] {
            atFirstChange = SlotFiles(slots, kSlot);
            straysAtFirstChange = Strays(slots);
        });
        // The other copy goes on only once this copy's save sleeps between its tries of the lock:
        // it met the lock held and waits for it.
        EXPECT_TRUE(WaitedForTheLock(other, [&] {
            EXPECT_TRUE(SaveSlotWhole(project, kSlot)) << project.LastSave().fault;
        })) << "this copy's save did not wait for the lock the other copy held";
        filesteps::PauseAt(-1, {});
        EXPECT_TRUE(atFirstChange == theirs) << "this copy's save changed the slot before the other copy's ended";
        EXPECT_EQ(straysAtFirstChange, std::vector<std::string>{});
    }
    slotlock::SetWait(slotlock::kWaitMilliseconds);
    const Files mine = SlotFiles(slots, kSlot);
    EXPECT_TRUE(mine != theirs) << "this copy's save did not go after the other copy's";
    EXPECT_NE(mine.at("scenesel_Vantrel_3.txt").find("750000 4"), std::string::npos);
    EXPECT_EQ(Strays(slots), std::vector<std::string>{});

    CollectedReports reports;
    filesteps::Refuse(FileStep::kLock, slots.filename().string(), ENOLCK);
    project.SceneTimeline().Insert(800000, 1);
    EXPECT_TRUE(SaveSlotWhole(project, kSlot)) << project.LastSave().fault;
    filesteps::ClearRefused();
    EXPECT_NE(SlotFiles(slots, kSlot).at("scenesel_Vantrel_3.txt").find("800000 1"), std::string::npos);
    const std::vector<std::string>& texts = reports.Texts();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
        return t.find("cannot be locked (No locks available); it is used without a lock") != std::string::npos;
    }));
}

// Whether another copy of the program could take the slot folder's lock now (a descriptor of
// its own, as another process has).
bool FolderLockFree(const fs::path& folder)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return free;
}

// An exception thrown at any change of a save (a failing allocation, say): the lock and its
// descriptor are let go, and the slot is wholly the old version or, once the record is in place,
// wholly the new one after the next start, never a mix of the two.
TEST_F(SlotSaveKill, AnExceptionAtAnyChangeOfASaveLetsTheLockGoAndNeverMixesTheSlot)
{
    ASSERT_TRUE(s_ready) << "the default remake did not load";
    VideoProject& project = *s_->project;
    const fs::path slots = s_->Slots();
    ASSERT_TRUE(project.SaveSlot(kSlot));
    const Files before = SlotFiles(slots, kSlot);
    ChangeEveryFile(project);
    ASSERT_TRUE(project.SaveSlot(kSlot));
    const Files after = SlotFiles(slots, kSlot);
    ASSERT_NE(before, after);
    // A stray the save's own recovery removes, named by a killed save's pending record: its first
    // change is in Begin.
    const fs::path stray = slots / "misc3.txt.tmp";

    int oldSeen = 0, newSeen = 0;
    long n = 0;
    for (;; n++) {
        SCOPED_TRACE("thrown at change " + std::to_string(n));
        PutBack(before);
        WriteText(slots / PendingRecordName(kSlot), CommitRecordText({"misc3.txt"}));
        WriteText(stray, "left by a killed save");
        bool thrown = false;
        filesteps::PauseAt(n, [&] {
            thrown = true;
            throw std::runtime_error("out of memory");
        });
        try {
            SaveSlotWhole(project, kSlot);
        } catch (const std::runtime_error&) {
            EXPECT_TRUE(thrown);
        }
        filesteps::PauseAt(-1, nullptr);
        if (!thrown)
            break;
        EXPECT_TRUE(FolderLockFree(slots)) << "the lock was kept";
        // The next start.
        EXPECT_TRUE(RecoverSlotFolder(slots.string()).empty());
        const Files now = SlotFiles(slots, kSlot);
        EXPECT_TRUE(now == before || now == after) << "a mix";
        oldSeen += now == before;
        newSeen += now == after;
        EXPECT_EQ(Strays(slots), std::vector<std::string>{});
    }
    EXPECT_GT(n, 100) << "every change of a save";
    EXPECT_GT(oldSeen, 0);
    EXPECT_GT(newSeen, 0);
}

// The commit record's rename is made but cannot be flushed, and the record can then be neither
// removed nor looked up: whether it is in place cannot be told, so nothing is removed, and the
// save says that it could not be finished or undone and what the next start does; that start
// finishes it, the record being there.
TEST_F(SlotSaveKill, ASaveWhoseRecordCanBeNeitherRemovedNorLookedUpPromisesOnlyWhatIsKnown)
{
    ASSERT_TRUE(s_ready) << "the default remake did not load";
    VideoProject& project = *s_->project;
    const fs::path slots = s_->Slots();
    ASSERT_TRUE(project.SaveSlot(kSlot));
    const Files before = SlotFiles(slots, kSlot);
    ChangeEveryFile(project);
    const std::string record = CommitRecordName(kSlot);
    const auto refuseFlushAndRemoval = [&] {
        filesteps::Refuse(FileStep::kFlush, slots.filename().string(), EIO);
        filesteps::Refuse(FileStep::kUnlink, record, EROFS);
    };
    // The removal of the record is the save's last change.
    refuseFlushAndRemoval();
    filesteps::StopAt(-1);
    EXPECT_FALSE(SaveSlotWhole(project, kSlot));
    const long removal = filesteps::Changes() - 1;
    filesteps::ClearRefused();
    EXPECT_EQ(project.LastSave().outcome, SlotSaveOutcome::kUnfinished) << "the record was found in place";
    EXPECT_TRUE(RecoverSlotFolder(slots.string()).empty());

    PutBack(before);
    refuseFlushAndRemoval();
    filesteps::PauseAt(removal, [&] { filesteps::Refuse(FileStep::kLook, record, EIO); });
    SaveVideo screen(8);
    EXPECT_FALSE(screen.Save(kSlot));
    filesteps::ClearRefused();
    filesteps::PauseAt(-1, nullptr);
    EXPECT_EQ(project.LastSave().outcome, SlotSaveOutcome::kUndecided);
    EXPECT_EQ(screen.m_message, "The save could not be finished or undone:\n" + record +
                                    " could not be removed (Read-only file system), nor looked up (Input/output "
                                    "error).\nThe next start finishes it if its record is there; otherwise the "
                                    "slot keeps its previous version.");
    EXPECT_TRUE(fs::exists(slots / record));
    EXPECT_FALSE(Strays(slots).empty()) << "the waiting files stay with the record";
    const Files waiting = SlotFiles(slots, kSlot);
    EXPECT_EQ(waiting, before) << "nothing is in place yet";
    EXPECT_TRUE(RecoverSlotFolder(slots.string()).empty());
    EXPECT_NE(SlotFiles(slots, kSlot), before) << "the next start finished the save";
    EXPECT_EQ(Strays(slots), std::vector<std::string>{});
}

// A clear is a slot operation like the others: its removal goes through the file steps, so it
// fails with the file and the reason, and a process stopped just before it changes nothing.
TEST_F(SlotSaveKill, AClearsRemovalFailsAndStopsThroughTheFileSteps)
{
    ASSERT_TRUE(s_ready) << "the default remake did not load";
    VideoProject& project = *s_->project;
    const fs::path slots = s_->Slots();
    ASSERT_TRUE(project.SaveSlot(kSlot));
    const Files saved = SlotFiles(slots, kSlot);
    const std::string sceneFile = project.SceneFileName() + std::to_string(kSlot) + ".txt";

    filesteps::Refuse(FileStep::kUnlink, sceneFile, EIO);
    std::string reason;
    EXPECT_FALSE(project.ClearSlot(kSlot, &reason));
    filesteps::ClearRefused();
    EXPECT_EQ(reason, sceneFile + ": Input/output error");
    EXPECT_EQ(SlotFiles(slots, kSlot), saved);

    const pid_t child = fork();
    if (child == 0) {
        filesteps::StopAt(0);
        project.ClearSlot(kSlot);
        _exit(0);
    }
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the clear's removal is a change: " << status;
    EXPECT_EQ(SlotFiles(slots, kSlot), saved);

    EXPECT_TRUE(project.ClearSlot(kSlot, &reason)) << reason;
    EXPECT_FALSE(fs::exists(slots / sceneFile));
    EXPECT_FALSE(project.SlotExists(kSlot));
}

// A clear and another copy's save are one after the other: the clear holds the folder from its
// recovery through its removal (a save of the other copy meanwhile is refused as busy), waits for
// a save of the other copy under way, and is refused as a save is when that save does not end.
TEST_F(SlotSaveKill, AClearBesideAnotherCopysSaveWaitsForItOrIsRefused)
{
    ASSERT_TRUE(s_ready) << "the default remake did not load";
    VideoProject& project = *s_->project;
    const fs::path slots = s_->Slots();
    const fs::path sceneFile = slots / (project.SceneFileName() + std::to_string(kSlot) + ".txt");
    ASSERT_TRUE(project.SaveSlot(kSlot));

    SlotSaveOutcome theirs = SlotSaveOutcome::kSaved;
    bool asked = false;
    std::string reason;
    {
        OtherCopy other(project, kSlot, [] {});
        // Just before the clear's removal, the other copy saves.
        filesteps::PauseAt(0, [&] {
            asked = true;
            theirs = other.SaveNow();
        });
        EXPECT_TRUE(project.ClearSlot(kSlot, &reason)) << reason;
        filesteps::PauseAt(-1, nullptr);
    }
    EXPECT_TRUE(asked) << "the removal is a file step";
    EXPECT_EQ(theirs, SlotSaveOutcome::kBusy) << "the other copy's save came between the recovery and the removal";
    EXPECT_FALSE(fs::exists(sceneFile));

    // The other copy's save under way: a clear that may not wait is refused as busy, changing
    // nothing; one that waits comes after it, removing what it saved.
    ASSERT_TRUE(project.SaveSlot(kSlot));
    const Files saved = SlotFiles(slots, kSlot);
    slotlock::SetWait(0);
    {
        OtherCopy other(project, kSlot, 0);
        ASSERT_TRUE(other.Paused());
        const Files during = AllFiles(slots);
        EXPECT_FALSE(project.ClearSlot(kSlot, &reason));
        EXPECT_EQ(reason, kSlotFolderBusy);
        EXPECT_EQ(AllFiles(slots), during);
        EXPECT_EQ(other.Finish(), SlotSaveOutcome::kSaved);
    }
    EXPECT_EQ(SlotFiles(slots, kSlot), saved);
    slotlock::SetWait(60 * 1000);
    {
        OtherCopy other(project, kSlot, 0);
        ASSERT_TRUE(other.Paused());
        // The other copy goes on only once the clear waits for the lock it holds.
        EXPECT_TRUE(WaitedForTheLock(other, [&] { EXPECT_TRUE(project.ClearSlot(kSlot, &reason)) << reason; }))
            << "the clear did not wait for the lock the other copy held";
    }
    slotlock::SetWait(slotlock::kWaitMilliseconds);
    EXPECT_FALSE(fs::exists(sceneFile)) << "the clear came before the other copy's save ended";
    EXPECT_EQ(Strays(slots), std::vector<std::string>{});
}

} // namespace
