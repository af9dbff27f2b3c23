#include "mail.h"

#include <gtest/gtest.h>
#include <unistd.h>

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
    const std::string video = MakeVideo("my video \"best\" it's.avi");
    EXPECT_EQ(SendFileByMail(video.c_str()), 0);
    const std::vector<std::string> expected = {"--subject", "Greetings", "--body", "Hello!\n", "--attach", video};
    EXPECT_EQ(WaitForArguments("xdg-email"), expected);
    EXPECT_EQ(mapi::OpenSessionCount(), 0);
}

TEST_F(MailTest, WithoutAMailProgramTheLibraryDoesNotLoad)
{
    const std::string video = MakeVideo("a.avi");
    EXPECT_EQ(SendFileByMail(video.c_str()), -1);
    EXPECT_EQ(mapi::OpenSessionCount(), 0);
}

TEST_F(MailTest, MissingFileIsRefusedAndTheSessionClosed)
{
    AddProgram("xdg-email");
    const std::string missing = m_folder + "/scenoria001.avi";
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
    EXPECT_TRUE(TakeMailProgram().Idle()) << "taken once";

    // As xdg-email ends when the desktop has no mail program.
    AddFailingProgram("xdg-email");
    ASSERT_EQ(SendFileByMail(video.c_str()), 0) << "it starts";
    watch = TakeMailProgram();
    EXPECT_EQ(EndOf(watch), win32::ProgramWatch::kFailed);
    EXPECT_EQ(mapi::OpenSessionCount(), 0);
}

TEST_F(MailTest, ClientWithSendDocumentsGetsOnlyTheFile)
{
    AddProgram("xdg-email");
    mapi::SetSendDocumentsSupported(true);
    const std::string video = MakeVideo("clip one.3gp");
    EXPECT_EQ(SendFileByMail(video.c_str()), 0);
    EXPECT_EQ(WaitForArguments("xdg-email"), (std::vector<std::string>{"--attach", video}));
    EXPECT_EQ(mapi::OpenSessionCount(), 0);
}

} // namespace
