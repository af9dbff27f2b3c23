#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/recording_programs.h"
#include "win32/win32.h"

namespace {

using SpawnTest = RecordingPrograms;

TEST_F(SpawnTest, ArgumentsArriveUnchangedWithoutAShell)
{
    AddProgram("recorder");
    const std::vector<std::string> argv = {"recorder", "two words", "it's \"quoted\"", "$HOME;`id`|*", ""};
    ASSERT_TRUE(win32::SpawnProgram(argv));
    const std::vector<std::string> expected(argv.begin() + 1, argv.end());
    EXPECT_EQ(WaitForArguments("recorder"), expected);
}

TEST_F(SpawnTest, ReturnsBeforeTheProgramEndsAndLeavesNoZombie)
{
    AddProgram("slow", true);
    ASSERT_TRUE(win32::SpawnProgram({"slow", "a"}));
    // The program waits for "go", which only exists once SpawnProgram has returned.
    EXPECT_NE(access(RecordPath("slow").c_str(), F_OK), 0);
    std::ofstream(m_folder + "/go").put('1');
    EXPECT_EQ(WaitForArguments("slow"), std::vector<std::string>{"a"});
    for (int i = 0; i < 5; i++)
        ASSERT_TRUE(win32::SpawnProgram({"slow", "again"}));
    EXPECT_EQ(ZombieChildren(), 0);
}

TEST_F(SpawnTest, MissingOrUnusableProgramsAreNotStarted)
{
    EXPECT_FALSE(win32::SpawnProgram({}));
    EXPECT_FALSE(win32::SpawnProgram({"no-such-program"}));
    const std::string notExecutable = m_folder + "/plain";
    std::ofstream(notExecutable) << "#!/bin/sh\n";
    EXPECT_FALSE(win32::SpawnProgram({"plain"}));
    EXPECT_FALSE(win32::SpawnProgram({notExecutable}));
    EXPECT_TRUE(win32::FindProgramOnPath("plain").empty());
}

TEST_F(SpawnTest, FolderWindowOpensTheFolderWithXdgOpen)
{
    AddProgram("xdg-open");
    const std::string folder = m_folder + "/My Videos/it's \"here\"";
    ASSERT_TRUE(win32::SpawnExplorer(folder.c_str()));
    EXPECT_EQ(WaitForArguments("xdg-open"), std::vector<std::string>{folder});
}

// A program started without a watch gets only the standard descriptors of this program's,
// close-on-exec or not.
TEST_F(SpawnTest, AnUnwatchedProgramStartsWithTheStandardDescriptorsOnly)
{
    const int inherited = open("/dev/null", O_RDONLY);
    ASSERT_GE(inherited, 0);
    AddLingeringProgram("xdg-open");
    const bool started = win32::SpawnExplorer(m_folder.c_str());
    close(inherited);
    ASSERT_TRUE(started);
    const Lingering folder = WaitForLingering("xdg-open");
    ASSERT_NE(folder.pid, 0) << "the stand-in did not run";
    const std::map<int, std::string> held = DescriptorsOf(folder.pid);
    kill(folder.pid, SIGTERM);
    EXPECT_EQ(held.size(), 3u);
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        EXPECT_EQ(held.count(fd), 1u) << fd;
}

// Starts programs closing their descriptors from a given way on for as long as it lives.
class ForcedClosing
{
public:
    explicit ForcedClosing(win32::DescriptorClosing first) : m_replaced(win32::ForceDescriptorClosing(first)) {}
    ~ForcedClosing() { win32::ForceDescriptorClosing(m_replaced); }
    ForcedClosing(const ForcedClosing&) = delete;
    ForcedClosing& operator=(const ForcedClosing&) = delete;

private:
    win32::DescriptorClosing m_replaced;
};

// Descriptors of this program's that are inherited (not close-on-exec), closed when it ends.
class InheritedDescriptors
{
public:
    ~InheritedDescriptors()
    {
        for (int fd : m_fds)
            close(fd);
    }
    bool Add(int fd)
    {
        if (fd >= 0)
            m_fds.push_back(fd);
        return fd >= 0;
    }
    int First() const { return m_fds.front(); }

private:
    std::vector<int> m_fds;
};

// Lowers the soft open-file limit for as long as it lives.
class LoweredFileLimit
{
public:
    explicit LoweredFileLimit(rlim_t soft)
    {
        if (getrlimit(RLIMIT_NOFILE, &m_saved) != 0)
            return;
        struct rlimit lowered = m_saved;
        lowered.rlim_cur = soft;
        m_lowered = setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~LoweredFileLimit()
    {
        if (m_lowered)
            setrlimit(RLIMIT_NOFILE, &m_saved);
    }
    LoweredFileLimit(const LoweredFileLimit&) = delete;
    LoweredFileLimit& operator=(const LoweredFileLimit&) = delete;
    bool Lowered() const { return m_lowered; }

private:
    struct rlimit m_saved = {};
    bool m_lowered = false;
};

std::vector<int> Numbers(const std::map<int, std::string>& held)
{
    std::vector<int> numbers;
    for (const auto& [fd, target] : held)
        numbers.push_back(fd);
    return numbers;
}

// Every way of closing, forced, leaves the program the standard descriptors only, with inherited
// ones open below and far above the pipes the start and the end are told through, and keeps
// those pipes open until they are written.
TEST_F(SpawnTest, EveryWayOfClosingLeavesOnlyTheStandardAndTheKeptDescriptors)
{
    constexpr int kLowCount = 3;
    // A high run, longer than one read of /proc/self/fd lists.
    constexpr int kHighFirst = 600;
    constexpr int kHighLast = 1000;
    InheritedDescriptors inherited;
    for (int i = 0; i < kLowCount; i++)
        ASSERT_TRUE(inherited.Add(open("/dev/null", O_RDONLY)));
    struct rlimit limit;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    const bool highRun = limit.rlim_cur > kHighLast;
    if (highRun) {
        for (int fd = kHighFirst; fd <= kHighLast; fd++)
            ASSERT_TRUE(inherited.Add(dup2(inherited.First(), fd)));
    } else {
        std::cout << "open-file limit " << limit.rlim_cur << ": no descriptors from " << kHighFirst << " on\n";
    }
    AddLingeringProgram("xdg-open");
    // Not a program: it is found, but cannot be run, which only the report pipe tells.
    const std::string unusable = m_folder + "/unusable";
    std::ofstream(unusable) << "not a program\n";
    ASSERT_EQ(chmod(unusable.c_str(), 0755), 0);

    for (const win32::DescriptorClosing way :
         {win32::DescriptorClosing::kCloseRange, win32::DescriptorClosing::kListing,
          win32::DescriptorClosing::kEveryNumber}) {
        SCOPED_TRACE(static_cast<int>(way));
        const ForcedClosing forced(way);
        // The listing starts the program under an open-file limit below the high run, which only
        // the listing reaches: the number-by-number fallback stops at the limit.
        std::optional<LoweredFileLimit> lowered;
        if (way == win32::DescriptorClosing::kListing && highRun) {
            lowered.emplace(kHighFirst);
            ASSERT_TRUE(lowered->Lowered());
        }
        std::filesystem::remove(m_folder + "/xdg-open.pids");
        win32::ProgramWatch watch;
        ASSERT_TRUE(win32::SpawnExplorer(m_folder.c_str(), &watch));
        const Lingering folder = WaitForLingering("xdg-open");
        ASSERT_NE(folder.pid, 0) << "the stand-in did not run";
        const std::map<int, std::string> held = DescriptorsOf(folder.pid);
        // The waiting process closes its own while the program starts: once done it keeps the
        // status pipe and nothing else of this program's; waited for at most about 20 s.
        constexpr int kPolls = 1000;
        constexpr useconds_t kPollMicroseconds = 20000;
        std::map<int, std::string> waiting;
        for (int i = 0; i < kPolls; i++, usleep(kPollMicroseconds)) {
            waiting = DescriptorsOf(folder.parent);
            std::erase_if(waiting, [](const auto& entry) { return entry.first <= STDERR_FILENO; });
            if (waiting.size() <= 1)
                break;
        }
        kill(folder.pid, SIGTERM);
        EXPECT_EQ(EndOf(watch), win32::ProgramWatch::kFailed);

        std::string heldText;
        for (const auto& [fd, target] : held)
            heldText += " " + std::to_string(fd) + " " + target;
        EXPECT_EQ(Numbers(held), (std::vector<int>{STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})) << heldText;
        ASSERT_EQ(waiting.size(), 1u);
        EXPECT_EQ(waiting.begin()->second.rfind("pipe:", 0), 0u) << waiting.begin()->second;

        EXPECT_FALSE(win32::SpawnProgram({"unusable"})) << "the failed start is told through the kept report pipe";
    }
    EXPECT_EQ(ZombieChildren(), 0);
}

TEST_F(SpawnTest, FolderWindowFailsWithoutXdgOpen) { EXPECT_FALSE(win32::SpawnExplorer("/tmp")); }

TEST_F(SpawnTest, AWatchTellsHowTheProgramEndedOnce)
{
    struct Case
    {
        const char* body;
        win32::ProgramWatch::State end;
    };
    for (const Case c : {Case{"exit 0\n", win32::ProgramWatch::kSucceeded},
                         Case{"echo 'no method available' >&2\nexit 3\n", win32::ProgramWatch::kFailed},
                         Case{"kill -TERM $$\n", win32::ProgramWatch::kFailed}}) {
        SCOPED_TRACE(c.body);
        AddScript("ends", c.body);
        win32::ProgramWatch watch;
        ASSERT_TRUE(win32::SpawnProgram({"ends"}, &watch));
        EXPECT_EQ(EndOf(watch), c.end);
        EXPECT_EQ(watch.Poll(), win32::ProgramWatch::kIdle);
        EXPECT_TRUE(watch.Idle());
    }
    EXPECT_EQ(ZombieChildren(), 0);
}

TEST_F(SpawnTest, AWatchDoesNotWaitForTheProgram)
{
    AddProgram("slow", true);
    win32::ProgramWatch watch;
    ASSERT_TRUE(win32::SpawnProgram({"slow", "a"}, &watch));
    // The program ends only once "go" exists.
    EXPECT_EQ(watch.Poll(), win32::ProgramWatch::kRunning);
    EXPECT_EQ(watch.Poll(), win32::ProgramWatch::kRunning);
    std::ofstream(m_folder + "/go").put('1');
    EXPECT_EQ(EndOf(watch), win32::ProgramWatch::kSucceeded);
    // A program that cannot start leaves nothing to watch.
    EXPECT_FALSE(win32::SpawnProgram({"no-such-program"}, &watch));
    EXPECT_TRUE(watch.Idle());
    EXPECT_FALSE(win32::SpawnExplorer("/tmp", &watch)) << "no xdg-open";
    EXPECT_TRUE(watch.Idle());
    EXPECT_EQ(ZombieChildren(), 0);
}

TEST_F(SpawnTest, OnlyKnownAvailableLibrariesLoad)
{
    EXPECT_EQ(win32::LoadLibraryA("MAPI32.DLL"), nullptr); // no mail program on PATH
    AddProgram("xdg-email");
    win32::HMODULE mapi = win32::LoadLibraryA("mapi32.dll");
    ASSERT_NE(mapi, nullptr);
    EXPECT_NE(win32::GetProcAddress(mapi, "MAPISendMail"), nullptr);
    EXPECT_EQ(win32::GetProcAddress(mapi, "MAPIReadMail"), nullptr);
    EXPECT_TRUE(win32::FreeLibrary(mapi));
    EXPECT_EQ(win32::LoadLibraryA("OTHER.DLL"), nullptr);
}

} // namespace
