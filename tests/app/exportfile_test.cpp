// An export's file: written under a temporary name that its writer holds, given a video's name
// only once whole, never in place of another file, and removed at start-up when its writer died.
#include "exportfile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/collected_reports.h"
#include "app/export_checks.h"
#include "app/file_text.h"
#include "filesteps.h"
#include "videoexporter.h"

namespace {

namespace fs = std::filesystem;
using namespace exportcheck;

const std::string kSong = std::string(SCENORIA_CONTENT_DIR) + "/sounds/music02.mp3";
constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFps = 24;
constexpr int kBitRate = 448000;
constexpr int kSwapBgrToRgb = 5;
constexpr int kChildSeconds = 10;
constexpr int kPollTimes = 1000;
constexpr useconds_t kPollMicroseconds = 20000;

class ExportFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = "/tmp/scenoria-videos-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::set<std::string> Names() const
    {
        std::set<std::string> names;
        for (const auto& f : fs::directory_iterator(folder_))
            names.insert(f.path().filename().string());
        return names;
    }
    // Exports frames grey pictures of a second-long video through the file's descriptor; the
    // result of Finish.
    static int ExportInto(const ExportFile& file, int frames)
    {
        if (VideoExporter::Start(kSong.c_str(), file.WritingPath().c_str(), kWidth, kHeight, kBitRate, kFps, 1, kWidth,
                                 kHeight, 0, 0, 0, kSwapBgrToRgb, file.Descriptor()) != 0)
            return -1;
        const std::vector<uint8_t> picture(kWidth * kHeight * 3, 128);
        for (int n = 0; n < frames; n++)
            if (VideoExporter::WriteFrame(picture.data()) != 0)
                break;
        return VideoExporter::Finish();
    }

    fs::path folder_;
};

TEST(ExportFileNames, OnlyTheProgramsOwnTemporaryNamesCount)
{
    for (const char* name : {"scenoria001.avi.part", "scenoria099.3gp.part"})
        EXPECT_TRUE(IsExportWritingName(name)) << name;
    for (const char* name :
         {"scenoria001.avi", "scenoria01.avi.part", "scenoria001.mp4.part", "scenoria001.avi.part.txt",
          "my scenoria001.avi.part", "scenoriaabc.avi.part", "notes.part", ""})
        EXPECT_FALSE(IsExportWritingName(name)) << name;
}

// An export killed half way, as a crash would leave it: no file under a video's name, and the
// next start removes what it left, but not a file a running writer holds nor anything else.
TEST_F(ExportFileTest, AKilledExportLeavesNoVideoAndTheNextStartRemovesWhatItLeft)
{
    WriteText(folder_ / "scenoria001.avi", "an earlier video");
    const std::vector<std::string> others = {"scenoria001.avi.part.txt", "notes.part", "scenoria005.mp4.part"};
    for (const std::string& name : others)
        WriteText(folder_ / name, "not ours");
    // Another running copy of the program, writing its export.
    ExportFile running;
    std::string fault;
    ASSERT_EQ(running.Reserve(folder_.string(), "avi", &fault), ExportFile::Reserved::kHeld) << fault;
    EXPECT_EQ(fs::path(running.WritingPath()).filename(), "scenoria002.avi.part");
    EXPECT_EQ(fs::path(running.FinalPath()).filename(), "scenoria002.avi");

    // A child exports and is killed once it has written part of its video.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        ExportFile file;
        std::string why;
        if (file.Reserve(folder_.string(), "avi", &why) != ExportFile::Reserved::kHeld ||
            VideoExporter::Start(kSong.c_str(), file.WritingPath().c_str(), kWidth, kHeight, kBitRate, kFps,
                                 kChildSeconds, kWidth, kHeight, 0, 0, 0, kSwapBgrToRgb, file.Descriptor()) != 0)
            _exit(1);
        // Noisy frames go in until some of the video has reached the file (the writer buffers).
        std::vector<uint8_t> picture(kWidth * kHeight * 3);
        const auto written = [&] { return fs::file_size(file.WritingPath()) > 0; };
        for (int n = 0; n < kFps * kChildSeconds && !written(); n++) {
            for (uint8_t& b : picture)
                b = static_cast<uint8_t>(rand());
            VideoExporter::WriteFrame(picture.data());
        }
        for (int i = 0; i < kPollTimes && !written(); i++)
            usleep(kPollMicroseconds);
        const char told = 1;
        if (write(ready[1], &told, 1) != 1)
            _exit(1);
        for (;;)
            pause();
    }
    close(ready[1]);
    char told = 0;
    const bool wrote = read(ready[0], &told, 1) == 1;
    close(ready[0]);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(wrote) << "the child did not start its export";
    ASSERT_TRUE(WIFSIGNALED(status));

    const std::set<std::string> killed = Names();
    EXPECT_EQ(killed.count("scenoria003.avi"), 0u) << "no video under a finished name";
    ASSERT_EQ(killed.count("scenoria003.avi.part"), 1u);
    EXPECT_GT(fs::file_size(folder_ / "scenoria003.avi.part"), 0u);

    // The next start.
    const StaleExports stale = RemoveStaleExports(folder_.string());
    EXPECT_EQ(stale.removed, std::vector<std::string>{"scenoria003.avi.part"});
    EXPECT_TRUE(stale.left.empty()) << stale.left.front();
    std::set<std::string> left(others.begin(), others.end());
    left.insert({"scenoria001.avi", "scenoria002.avi.part"});
    EXPECT_EQ(Names(), left);
    EXPECT_EQ(ReadText(folder_ / "scenoria001.avi"), "an earlier video");
    EXPECT_TRUE(running.Held());
}

// Whatever the umask, the temporary file is writable by its owner: a crash's half-written file is
// then never taken by start-up for a whole video kept read-only, and is removed.
TEST_F(ExportFileTest, ATemporaryFileIsBornWritableWhateverTheUmask)
{
    const mode_t previous = umask(0222);
    ExportFile file;
    std::string fault;
    const ExportFile::Reserved reserved = file.Reserve(folder_.string(), "avi", &fault);
    umask(previous);
    ASSERT_EQ(reserved, ExportFile::Reserved::kHeld) << fault;
    struct stat st;
    ASSERT_EQ(stat(file.WritingPath().c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IWUSR, 0u);
    EXPECT_EQ(st.st_mode & (S_IWGRP | S_IWOTH), 0u) << "the umask still holds for the others";

    // The writer dies: the next start removes its file.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        umask(0222);
        ExportFile dying;
        std::string why;
        if (dying.Reserve(folder_.string(), "avi", &why) != ExportFile::Reserved::kHeld)
            _exit(1);
        kill(getpid(), SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    const StaleExports stale = RemoveStaleExports(folder_.string());
    EXPECT_EQ(stale.removed, std::vector<std::string>{"scenoria002.avi.part"});
    EXPECT_TRUE(stale.left.empty());
}

// Start-up's clean-up: a videos folder never made holds no export and is no fault; anything else
// that cannot be listed is told with the system's reason and nothing is removed.
TEST_F(ExportFileTest, AVideosFolderNeverMadeIsNoFaultButOneThatCannotBeListedIsTold)
{
    WriteText(folder_ / "in the way", "a file");
    const struct
    {
        const char* name;
        fs::path folder;
        std::vector<std::string> left;
    } cases[] = {
        {"never made", folder_ / "My Videos", {}},
        {"a file in its place",
         folder_ / "in the way",
         {(folder_ / "in the way").string() + ": cannot be listed (Not a directory); no unfinished export is removed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const StaleExports stale = RemoveStaleExports(c.folder.string());
        EXPECT_EQ(stale.removed, std::vector<std::string>{});
        EXPECT_EQ(stale.left, c.left);
    }
    EXPECT_EQ(Names(), std::set<std::string>{"in the way"});
}

// A temporary export that another copy's start-up removes just before this one's removal is not
// told as removed by this start-up, nor as left.
TEST_F(ExportFileTest, AStaleExportGoneMeanwhileIsNotToldAsRemoved)
{
    WriteText(folder_ / "scenoria001.avi.part", "half a video");
    bool removedMeanwhile = false;
    filesteps::PauseAt(0, [&] { removedMeanwhile = fs::remove(folder_ / "scenoria001.avi.part"); });
    const StaleExports stale = RemoveStaleExports(folder_.string());
    filesteps::PauseAt(-1, nullptr);
    ASSERT_TRUE(removedMeanwhile) << "the removal was not reached";
    EXPECT_EQ(stale.removed, std::vector<std::string>{});
    EXPECT_EQ(stale.left, std::vector<std::string>{});
    EXPECT_EQ(Names(), std::set<std::string>{});
}

// A temporary file that cannot be removed is logged with its whole path; the next start removes it.
TEST_F(ExportFileTest, ATemporaryFileThatCannotBeRemovedIsLoggedWithItsPath)
{
    ExportFile file;
    std::string fault;
    ASSERT_EQ(file.Reserve(folder_.string(), "avi", &fault), ExportFile::Reserved::kHeld) << fault;
    CollectedReports reports;
    filesteps::Refuse(FileStep::kUnlink, "scenoria001.avi.part", EIO);
    file.Discard();
    filesteps::ClearRefused();
    EXPECT_EQ(reports.Texts(),
              std::vector<std::string>{(folder_ / "scenoria001.avi.part").string() +
                                       " could not be removed (Input/output error): the next start removes it"});
    EXPECT_EQ(RemoveStaleExports(folder_.string()).removed, std::vector<std::string>{"scenoria001.avi.part"});
}

// A whole export takes its name once it is written, reads as a video, and never replaces a file
// that took its name meanwhile.
TEST_F(ExportFileTest, AWholeExportTakesTheFirstFreeNameAndReplacesNothing)
{
    for (const char* taken : {"scenoria001.avi", "scenoria002.avi"}) {
        SCOPED_TRACE(taken);
        ExportFile file;
        std::string fault;
        ASSERT_EQ(file.Reserve(folder_.string(), "avi", &fault), ExportFile::Reserved::kHeld) << fault;
        const std::string reserved = file.FinalPath();
        EXPECT_EQ(fs::path(reserved).filename(), taken);
        ASSERT_EQ(ExportInto(file, kFps), 0) << VideoExporter::LastError();
        EXPECT_FALSE(Exists(reserved)) << "whole only once kept";
        if (std::string(taken) == "scenoria002.avi")
            WriteText(reserved, "a file put there meanwhile");
        ASSERT_EQ(file.Keep(&fault), ExportFile::Kept::kNamed) << fault;
        EXPECT_FALSE(file.Held());
        EXPECT_FALSE(Exists(file.WritingPath()));
        EXPECT_EQ(Probe(file.FinalPath(), "v:0")["nb_read_frames"], "24");
        EXPECT_EQ(Probe(file.FinalPath(), "v:0")["codec_name"], "mpeg4");
    }
    EXPECT_EQ(ReadText(folder_ / "scenoria002.avi"), "a file put there meanwhile");
    EXPECT_EQ(Names(), (std::set<std::string>{"scenoria001.avi", "scenoria002.avi", "scenoria003.avi"}));

    // A cancelled one leaves nothing.
    ExportFile cancelled;
    std::string fault;
    ASSERT_EQ(cancelled.Reserve(folder_.string(), "3gp", &fault), ExportFile::Reserved::kHeld) << fault;
    EXPECT_EQ(fs::path(cancelled.FinalPath()).filename(), "scenoria001.3gp");
    cancelled.Discard();
    EXPECT_EQ(Names().size(), 3u);
}

} // namespace
