// The video exporter's encoding thread under the thread sanitizer: pictures handed in from one
// reused buffer, an export finished midway, a write failure midway and a new export started over
// an open one. Built as a program of its own with the exporter alone; the engine's reporter is
// replaced by a recorder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/export_checks.h"
#include "vekreport.h"
#include "videoexporter.h"

namespace {

std::vector<std::string> g_reports;
std::vector<std::thread::id> g_reportThreads;

} // namespace

void vekReportText(const char* text, int)
{
    g_reports.push_back(text);
    g_reportThreads.push_back(std::this_thread::get_id());
}

namespace {

using exportcheck::Probe;

const std::string kSong = std::string(SCENORIA_CONTENT_DIR) + "/sounds/music02.mp3";
constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFps = 24;
constexpr int kBgr = 5;

class ExporterThread : public testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/scenoria-export-tsan-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
        g_reports.clear();
        g_reportThreads.clear();
    }
    void TearDown() override
    {
        VideoExporter::Finish();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    int Start(const std::string& out, int seconds)
    {
        return VideoExporter::Start(kSong.c_str(), out.c_str(), kWidth, kHeight, 448000, kFps, seconds, kWidth, kHeight,
                                    0, 0, 0, kBgr);
    }

    // Hands in frames from one buffer, changed after each hand-in; the number taken before the
    // first refusal.
    int HandIn(int frames)
    {
        std::vector<uint8_t> picture(static_cast<size_t>(kWidth) * kHeight * 3);
        for (int n = 0; n < frames; n++) {
            std::fill(picture.begin(), picture.end(), static_cast<uint8_t>(n * 5));
            if (VideoExporter::WriteFrame(picture.data()) != 0)
                return n;
        }
        return frames;
    }

    std::string m_folder;
};

TEST_F(ExporterThread, AWholeExport)
{
    const std::string out = m_folder + "/whole.avi";
    ASSERT_EQ(Start(out, 2), 0);
    EXPECT_EQ(HandIn(2 * kFps + 10), 2 * kFps + 10);
    EXPECT_EQ(VideoExporter::Finish(), 0);
    EXPECT_EQ(Probe(out, "v:0")["nb_read_frames"], std::to_string(2 * kFps));
    EXPECT_TRUE(g_reports.empty());
}

TEST_F(ExporterThread, FinishedMidway)
{
    const std::string out = m_folder + "/midway.avi";
    ASSERT_EQ(Start(out, 3), 0);
    EXPECT_EQ(HandIn(17), 17);
    EXPECT_EQ(VideoExporter::Finish(), 0);
    EXPECT_FALSE(VideoExporter::IsOpen());
    EXPECT_EQ(Probe(out, "v:0")["nb_read_frames"], "17");
}

TEST_F(ExporterThread, AWriteFailureMidwayIsReportedOnceOnTheCallingThread)
{
    const std::string out = m_folder + "/full.avi";
    ASSERT_EQ(symlink("/dev/full", out.c_str()), 0);
    ASSERT_EQ(Start(out, 10), 0);
    const int taken = HandIn(10 * kFps);
    EXPECT_GT(taken, 0);
    EXPECT_LT(taken, 10 * kFps);
    EXPECT_EQ(VideoExporter::WriteFrame(nullptr), -1);
    EXPECT_EQ(VideoExporter::Finish(), -1);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0], VideoExporter::LastError());
    EXPECT_EQ(g_reportThreads[0], std::this_thread::get_id());
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(out)));
}

TEST_F(ExporterThread, AStartOverAnOpenExportFinishesIt)
{
    const std::string first = m_folder + "/first.avi", second = m_folder + "/second.avi";
    ASSERT_EQ(Start(first, 2), 0);
    EXPECT_EQ(HandIn(9), 9);
    ASSERT_EQ(Start(second, 1), 0);
    EXPECT_EQ(HandIn(kFps), kFps);
    EXPECT_EQ(VideoExporter::Finish(), 0);
    EXPECT_EQ(Probe(first, "v:0")["nb_read_frames"], "9");
    EXPECT_EQ(Probe(second, "v:0")["nb_read_frames"], std::to_string(kFps));
}

} // namespace
