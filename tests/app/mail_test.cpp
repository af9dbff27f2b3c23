/*
 * Tests SendFileByMail, which starts xdg-email through the RecordingPrograms fixture. The tests
 * check the arguments it passes, its return codes for a missing mail program or a missing file,
 * and that mapi::OpenSessionCount is back to 0 after each call. TakeMailProgram hands over a
 * win32::ProgramWatch, and EndOf reports whether the launched program succeeded or failed. Each
 * test registers its program with AddProgram, AddFailingProgram or AddLingeringProgram before
 * calling SendFileByMail. TearDown turns send-documents support off again, because one test turns
 * it on.
 */
#include "mail.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <map>

#include <fstream>
#include <string>
#include <vector>

#include "mapi/mapi.h"
#include "platform/recording_programs.h"

namespace {

class MailTest : public RecordingPrograms
{
protected:
    void TearDown() override
    {
        // Reset before the base TearDown because ClientWithSendDocumentsGetsOnlyTheFile turns it
        // on; left on, a later test would expect only "--attach".
        mapi::SetSendDocumentsSupported(false);
        RecordingPrograms::TearDown();
    }
    std::string MakeVideo(const std::string& name)
    {
        const std::string path = m_folder + "/" + name;
        std::ofstream(path) << "video";
        return path;
    }
};

TEST_F(MailTest, NewMessageCarriesGreetingTextAndTheFile)
{
    AddProgram("xdg-email");
    // Spaces, a double quote and an apostrophe in the name check that the path reaches xdg-email
    // as one unchanged argument.
    const std::string video = MakeVideo("my video \"best\" it's.avi");
    EXPECT_EQ(SendFileByMail(video.c_str()), 0);
    // Without send-documents support, the subject and greeting body come before the attachment.
    const std::vector<std::string> expected = {"--subject", "Greetings", "--body", "Hello!\n", "--attach", video};
    EXPECT_EQ(WaitForArguments("xdg-email"), expected);
    EXPECT_EQ(mapi::OpenSessionCount(), 0);
}

TEST_F(MailTest, WithoutAMailProgramTheLibraryDoesNotLoad)
{
    const std::string video = MakeVideo("a.avi");
    // No xdg-email is registered, so the call returns -1 and opens no session.
    EXPECT_EQ(SendFileByMail(video.c_str()), -1);
    EXPECT_EQ(mapi::OpenSessionCount(), 0);
}

TEST_F(MailTest, MissingFileIsRefusedAndTheSessionClosed)
{
    AddProgram("xdg-email");
    const std::string missing = m_folder + "/scenoria001.avi";
    // A file that does not exist and an empty path both give MAPI_E_ATTACHMENT_NOT_FOUND, and both
    // close the session.
    EXPECT_EQ(SendFileByMail(missing.c_str()), static_cast<int>(mapi::MAPI_E_ATTACHMENT_NOT_FOUND));
    EXPECT_EQ(mapi::OpenSessionCount(), 0);
    EXPECT_EQ(SendFileByMail(""), static_cast<int>(mapi::MAPI_E_ATTACHMENT_NOT_FOUND));
    EXPECT_EQ(mapi::OpenSessionCount(), 0);
}

TEST_F(MailTest, TheMailProgramIsWatchedToItsEnd)
{
    const std::string video = MakeVideo("a.avi");
    AddProgram("xdg-email");
    ASSERT_EQ(SendFileByMail(video.c_str()), 0);
    win32::ProgramWatch watch = TakeMailProgram();
    EXPECT_EQ(EndOf(watch), win32::ProgramWatch::kSucceeded);
    // The watch is handed over once; a second TakeMailProgram returns an idle watch.
    EXPECT_TRUE(TakeMailProgram().Idle()) << "taken once";

    // As xdg-email ends when the desktop has no mail program.
    AddFailingProgram("xdg-email");
    // The call returns 0 because the program started; its failure shows only through the watch.
    ASSERT_EQ(SendFileByMail(video.c_str()), 0) << "it starts";
    watch = TakeMailProgram();
    EXPECT_EQ(EndOf(watch), win32::ProgramWatch::kFailed);
    EXPECT_EQ(mapi::OpenSessionCount(), 0);
}

// Neither the mail program nor the process that waits for it holds what this program has open
// (here a file without close-on-exec and one with it): the waiting one keeps only its status
// pipe besides the standard descriptors.
TEST_F(MailTest, TheMailProgramAndItsWatcherHoldNothingOfTheProgramsFiles)
{
    const std::string video = MakeVideo("a.avi");
    // This descriptor lacks O_CLOEXEC, so exec alone would not keep it from the child; the next
    // one has the flag.
    const int inherited = open(video.c_str(), O_RDONLY);
    const int closedOnExec = open(video.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(inherited, 0);
    ASSERT_GE(closedOnExec, 0);
    AddLingeringProgram("xdg-email");
    ASSERT_EQ(SendFileByMail(video.c_str()), 0);
    win32::ProgramWatch watch = TakeMailProgram();
    const Lingering mail = WaitForLingering("xdg-email");
    close(inherited);
    close(closedOnExec);
    ASSERT_NE(mail.pid, 0) << "the stand-in did not run";

    const std::map<int, std::string> program = DescriptorsOf(mail.pid);
    std::map<int, std::string> watcher = DescriptorsOf(mail.parent);
    // Signalled only after both descriptor snapshots are taken, so the watch at the end sees a
    // program ended by a signal.
    kill(mail.pid, SIGTERM);

    EXPECT_EQ(program.size(), 3u) << "the mail program holds more than 0 to 2";
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        EXPECT_EQ(program.count(fd), 1u) << fd;
        // The standard descriptors are erased from the watcher's map, so the one entry left must
        // be its status pipe.
        EXPECT_EQ(watcher.erase(fd), 1u) << fd;
    }
    ASSERT_EQ(watcher.size(), 1u) << "the watcher holds more than its status pipe";
    // rfind with position 0 returns 0 only when the description starts with "pipe:".
    EXPECT_EQ(watcher.begin()->second.rfind("pipe:", 0), 0u) << watcher.begin()->second;
    EXPECT_EQ(EndOf(watch), win32::ProgramWatch::kFailed) << "ended by a signal";
}

TEST_F(MailTest, ClientWithSendDocumentsGetsOnlyTheFile)
{
    AddProgram("xdg-email");
    mapi::SetSendDocumentsSupported(true);
    const std::string video = MakeVideo("clip one.3gp");
    EXPECT_EQ(SendFileByMail(video.c_str()), 0);
    // With send-documents support, xdg-email receives only the attachment.
    EXPECT_EQ(WaitForArguments("xdg-email"), (std::vector<std::string>{"--attach", video}));
    EXPECT_EQ(mapi::OpenSessionCount(), 0);
}

} // namespace
