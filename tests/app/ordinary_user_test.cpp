/*
 * Checks that removing leftover copies deletes exactly the ones whose process has ended. The test
 * forks and reaps a child to get a pid that is known to be finished, then lays out one copy folder
 * per case, each with a file inside. It runs the removal once and checks each folder against its
 * expected outcome.
 */
#include "app/ordinary_user.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// Copies left by processes that ended go; those of processes still running stay, whichever
// process looks.
TEST(OrdinaryUserCopiesTest, OnlyCopiesOfEndedProcessesAreRemoved)
{
    std::string scratch = "/tmp/scenoria-copies-XXXXXX";
    ASSERT_NE(mkdtemp(scratch.data()), nullptr);
    const fs::path base = scratch;
    // The child exits at once and the parent reaps it, so its pid names a finished process.
    const pid_t ended = fork();
    ASSERT_GE(ended, 0);
    if (ended == 0)
        _exit(0);
    ASSERT_EQ(waitpid(ended, nullptr, 0), ended);

    const std::string prefix = ordinary_user::kCopyPrefix;
    // A copy's name joins the prefix, the pid, the process start time and a suffix, with dots
    // between them.
    const auto copyOf = [&](pid_t pid, const std::string& start) {
        return prefix + std::to_string(pid) + "." + start + ".a1b2c3";
    };
    struct Case
    {
        std::string name;
        bool stays;
    };
    // A live pid stays only when its start time matches. The current pid with start time "1"
    // counts as a pid that another process has reused since, and a name with another prefix is
    // never touched.
    const std::vector<Case> cases = {
        {copyOf(getpid(), ordinary_user::StartTime(getpid())), true},
        {copyOf(getppid(), ordinary_user::StartTime(getppid())), true},
        {copyOf(ended, "1"), false},
        // The pid taken by another process since.
        {copyOf(getpid(), "1"), false},
        {"scenoria-other.1.1.a1b2c3", true},
    };
    for (const Case& c : cases) {
        fs::create_directories(base / c.name / "content");
        std::ofstream(base / c.name / "content" / "file") << "x";
    }
    ordinary_user::RemoveCopiesOfEndedProcesses(base);
    for (const Case& c : cases)
        EXPECT_EQ(fs::exists(base / c.name), c.stays) << c.name;
    fs::remove_all(base);
}
