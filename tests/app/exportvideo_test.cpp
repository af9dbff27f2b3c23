// The export screen inside the running application with the default remake: exports made by
// the screen's own code checked with ffprobe, cancel, refusals and failures, the folder window
// and mail.
#include "exportvideo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "app/collected_reports.h"
#include "app/export_checks.h"
#include "app/file_text.h"
#include "app/printed_texts.h"
#include "app/remake_app_run.h"
#include "app/screen_walk.h"
#include "app/slot_folder_checks.h"
#include "exportfile.h"
#include "globals.h"
#include "ivekadapter2.h"
#include "mainmenu.h"
#include "musicplayer.h"
#include "platform/recording_programs.h"
#include "remakeapp.h"
#include "screens.h"
#include "timeline.h"
#include "vekerror.h"
#include "vekinput.h"
#include "videoproject.h"
#include "win32/win32.h"

namespace {

namespace fs = std::filesystem;
using namespace exportcheck;

const fs::path kContent = SCENORIA_CONTENT_DIR;
const fs::path kFixtures = SCENORIA_FIXTURE_DIR;
constexpr int kF10Key = VEK_KEY_F10;
constexpr int kEscapeKey = VEK_KEY_ESCAPE;
// Turns of the main loop an export of a few seconds needs at most.
constexpr int kMaxTurns = 4000;

// The application started in the content folder with a fresh HOME that holds the default
// remake's slot files, on the export screen.
class ExportScreenRun : public RemakeAppRun
{
public:
    void Start(const fs::path& content = kContent)
    {
        StartApp("/tmp/scenoria-exportscreen-XXXXXX", content);
        if (testing::Test::HasFatalFailure())
            return;
        Screen().m_origin = ExportVideo::kFromPlayScreen;
        m_app->Screen(SCREEN_MAIN_MENU)->LeaveTo(SCREEN_EXPORT);
        for (int i = 0; i < 5 && m_app->CurrentState() != &Screen(); i++)
            Turn();
        ASSERT_EQ(m_app->CurrentState(), &Screen());
        Turn();
    }

    void Stop()
    {
        StopApp();
        // The program's export globals as they are before any export.
        g_exportPath.clear();
        g_exportStatus[0] = '\0';
    }

    ExportVideo& Screen() { return *static_cast<ExportVideo*>(m_app->Screen(SCREEN_EXPORT)); }
    fs::path Videos() const { return Home() / "Documents" / "My Videos"; }
    float SongSeconds() { return m_app->Music().FractionToSeconds(1.0f); }

    // The interval from..to seconds set through the start and end point modes.
    void SetInterval(float from, float to)
    {
        ExportVideo& s = Screen();
        Click(s.m_startPoint);
        Turn([&] { s.SeekSongToFraction(from / SongSeconds()); });
        Click(s.m_endPoint);
        Turn([&] { s.SeekSongToFraction(to / SongSeconds()); });
        Click(s.m_startPoint);
    }

    // Clicks export and runs the loop until the export ends; the turns it took. eachTurn is given
    // the number of the turn about to be run, from 0.
    int Export(const std::function<void(int)>& eachTurn = {})
    {
        ExportVideo& s = Screen();
        Click(s.m_export);
        int turns = 0;
        while (s.m_exporting && turns < kMaxTurns) {
            if (eachTurn)
                eachTurn(turns);
            if (!Turn())
                break;
            turns++;
        }
        return turns;
    }
};

class ExportScreenTest : public testing::Test
{
protected:
    void SetUp() override { m_run.Start(); }
    void TearDown() override { m_run.Stop(); }
    ExportVideo& Screen() { return m_run.Screen(); }
    ExportScreenRun m_run;
};

// ---- Exports of the default remake ------------------------------------------------------------

struct FormatCase
{
    const char* extension;
    bool mpeg4;
    int width, height;
    const char* videoCodec;
    const char* audioCodec;
    const char* sampleRate;
    const char* channels;
    double minCorrelation; // AMR-NB keeps little of a waveform that is not speech
};

class ExportScreenFormats : public ExportScreenTest, public testing::WithParamInterface<FormatCase>
{};

TEST_P(ExportScreenFormats, TenSecondsOfTheDefaultRemake)
{
    const FormatCase& f = GetParam();
    ExportVideo& s = Screen();
    ASSERT_GT(m_run.SongSeconds(), 30.0f);
    m_run.Click(f.mpeg4 ? s.m_mpeg4 : s.m_3gp);
    EXPECT_EQ(s.m_mpeg4Chosen, f.mpeg4 ? 1 : 0);
    EXPECT_EQ(s.m_3gpChosen, f.mpeg4 ? 0 : 1);
    constexpr float kFrom = 12.0f, kTo = 22.0f;
    m_run.SetInterval(kFrom, kTo);
    EXPECT_NEAR(m_run.m_app->Music().FractionToSeconds(s.m_startPointTime), kFrom, 0.05);
    EXPECT_NEAR(m_run.m_app->Music().FractionToSeconds(s.m_endPointTime), kTo, 0.05);

    const int turns = m_run.Export();
    EXPECT_FALSE(s.m_exporting);
    EXPECT_NEAR(turns, 240, 3) << "one turn of the loop is one video frame";
    EXPECT_TRUE(s.Notice().empty()) << s.Notice();
    EXPECT_NE(s.m_exportedTime, 0u) << "the exported badge shows";
    const std::string out = (m_run.Videos() / (std::string("scenoria001.") + f.extension)).string();
    EXPECT_EQ(g_exportPath, out);
    ASSERT_TRUE(Exists(out));

    auto video = Probe(out, "v:0");
    EXPECT_EQ(video["codec_name"], f.videoCodec);
    EXPECT_EQ(video["width"], std::to_string(f.width));
    EXPECT_EQ(video["height"], std::to_string(f.height));
    EXPECT_EQ(video["r_frame_rate"], "24/1");
    EXPECT_EQ(video["nb_read_frames"], "240") << "every frame of the interval is in the video";
    // The export ends at the end point, inside the (int)d + 1 seconds the exporter was given.
    const double duration = atof(video["duration"].c_str());
    EXPECT_NEAR(duration, kTo - kFrom, 0.25);
    EXPECT_LE(duration, 11.0);
    auto audio = Probe(out, "a:0");
    EXPECT_EQ(audio["codec_name"], f.audioCodec);
    EXPECT_EQ(audio["sample_rate"], f.sampleRate);
    EXPECT_EQ(audio["channels"], f.channels);
    EXPECT_EQ(RunCommand("ffmpeg -v error -i '" + out + "' -frames:v 24 -f null - 2>&1"), "");

    // The caption: bright strokes with their dark shadow in the bottom middle of a frame, and
    // not elsewhere along the bottom.
    const std::string raw =
        RunCommand("ffmpeg -v error -ss 5 -i '" + out + "' -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
    ASSERT_EQ(raw.size(), static_cast<size_t>(f.width * f.height * 3));
    auto brightIn = [&](int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) {
                const auto* p = reinterpret_cast<const uint8_t*>(&raw[(y * f.width + x) * 3]);
                if (p[0] > 200 && p[1] > 200 && p[2] > 200)
                    n++;
            }
        return n;
    };
    const int band = f.height * 22 / 240, half = f.width * 30 / 320;
    const int middle = brightIn(f.width / 2 - half, f.width / 2 + half, f.height - band, f.height);
    const int left = brightIn(0, 2 * half, f.height - band, f.height);
    EXPECT_GT(middle, f.mpeg4 ? 40 : 8) << "the caption is in the picture";
    EXPECT_GT(middle, 2 * left + 4);

    // The sound is the song from the start point.
    if (!f.mpeg4)
        return;
    constexpr int kRate = 8000;
    const std::vector<int16_t> exported = DecodeAudio(out, kRate);
    const std::vector<int16_t> song = DecodeAudio((kContent / "sounds" / "music02.mp3").string(), kRate);
    long lag = 0;
    const double correlation =
        BestCorrelation(exported, 2 * kRate, 2 * kRate, song, static_cast<long>((kFrom + 2) * kRate), kRate / 4, &lag);
    EXPECT_GT(correlation, f.minCorrelation);
    EXPECT_NEAR(lag / static_cast<double>(kRate), kFrom + 2, 0.15);
}

// The mean colour of each block of a grid of columns x rows over a picture of 3 or 4 bytes a
// pixel whose channels are given as red, green and blue offsets.
struct PictureView
{
    const uint8_t* bytes;
    int width, height, pixelBytes;
    int red, green, blue;
};
std::vector<double> BlockMeans(const PictureView& p, int columns, int rows)
{
    std::vector<double> means;
    for (int by = 0; by < rows; by++)
        for (int bx = 0; bx < columns; bx++) {
            const int x0 = bx * p.width / columns, x1 = (bx + 1) * p.width / columns;
            const int y0 = by * p.height / rows, y1 = (by + 1) * p.height / rows;
            double sum[3] = {0, 0, 0};
            for (int y = y0; y < y1; y++)
                for (int x = x0; x < x1; x++) {
                    const uint8_t* q = p.bytes + (static_cast<size_t>(y) * p.width + x) * p.pixelBytes;
                    sum[0] += q[p.red];
                    sum[1] += q[p.green];
                    sum[2] += q[p.blue];
                }
            for (double v : sum)
                means.push_back(v / ((x1 - x0) * (y1 - y0)));
        }
    return means;
}

double MeanDifference(const std::vector<double>& a, const std::vector<double>& b)
{
    double d = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); i++)
        d += std::abs(a[i] - b[i]);
    return a.empty() ? 0.0 : d / static_cast<double>(a.size());
}

// A frame decoded from an export against the stage that the window draws, with no export
// running, at the same song time: the viewport read back from the back buffer and both pictures
// compared in blocks, which forgives the scaling to the video's size and the codec. The bottom
// row of blocks, where the caption is, is left out.
TEST_P(ExportScreenFormats, AFrameShowsTheStageAtItsSongTime)
{
    const FormatCase& f = GetParam();
    ExportVideo& s = Screen();
    m_run.Click(f.mpeg4 ? s.m_mpeg4 : s.m_3gp);
    m_run.SetInterval(12.0f, 15.0f);
    const float start = m_run.m_app->Music().FractionToSeconds(s.m_startPointTime);
    m_run.Export();
    ASSERT_TRUE(s.Notice().empty()) << s.Notice();
    const std::string out = (m_run.Videos() / (std::string("scenoria001.") + f.extension)).string();
    ASSERT_TRUE(Exists(out));

    constexpr int kFrame = 30;
    const std::string raw = RunCommand("ffmpeg -v error -i '" + out + "' -vf 'select=eq(n\\," + std::to_string(kFrame) +
                                       ")' -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
    ASSERT_EQ(raw.size(), static_cast<size_t>(f.width * f.height * 3));

    // Video frame n is the picture of the (n + 2)th frame drawn, one frame step on each.
    const float seconds = start + static_cast<float>(kFrame + 2) / 24.0f;
    s.PrepareCapture(ExportVideo::kDefaultCaptureSize);
    auto drawnAt = [&](float t) {
        m_run.Turn([&] { s.SeekSongToFraction(t / m_run.SongSeconds()); });
        m_run.Turn();
        m_run.Turn();
        const vekViewport v = g_vekEngine->m_viewports.m_viewports[s.m_selectedViewport];
        std::vector<uint32_t> pixels(static_cast<size_t>(v.width) * v.height);
        EXPECT_EQ(g_vekDevice->ReadBackBuffer(v.x, v.y, v.width, v.height, pixels.data()), d3d9::D3D_OK);
        return BlockMeans({reinterpret_cast<const uint8_t*>(pixels.data()), v.width, v.height * 11 / 12, 4, 2, 1, 0},
                          16, 11);
    };
    const std::vector<double> exported =
        BlockMeans({reinterpret_cast<const uint8_t*>(raw.data()), f.width, f.height * 11 / 12, 3, 0, 1, 2}, 16, 11);
    const std::vector<double> same = drawnAt(seconds);
    const std::vector<double> later = drawnAt(seconds + 2.0f);
    const double sameDifference = MeanDifference(exported, same);
    const double laterDifference = MeanDifference(exported, later);
    EXPECT_LT(sameDifference, 8.0);
    // The stage two seconds on looks otherwise: the comparison sees what the picture shows.
    EXPECT_GT(laterDifference, 3.0 * sameDifference);
}

INSTANTIATE_TEST_SUITE_P(ExportScreen, ExportScreenFormats,
                         testing::Values(FormatCase{"avi", true, 320, 240, "mpeg4", "mp3", "44100", "2", 0.9},
                                         FormatCase{"3gp", false, 128, 96, "h263", "amr_nb", "8000", "1", 0.0}),
                         [](const testing::TestParamInfo<FormatCase>& info) { return info.param.extension; });

// ---- A scrambled song -------------------------------------------------------------------------

// The content pack with its song scrambled (".snd" in place of the ".mp3"), in a scratch folder
// of links.
class ScrambledSongExport : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string name = "/tmp/scenoria-sndcontent-XXXXXX";
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        m_content = name;
        for (const auto& entry : fs::directory_iterator(kContent))
            if (entry.path().filename() != "sounds")
                fs::create_symlink(entry.path(), m_content / entry.path().filename());
        fs::create_directory(m_content / "sounds");
        fs::copy_file(kFixtures / "music02.snd", m_content / "sounds" / "music02.snd");
        m_run.Start(m_content);
    }
    void TearDown() override
    {
        m_run.Stop();
        std::error_code ec;
        fs::remove_all(m_content, ec);
    }
    fs::path m_content;
    ExportScreenRun m_run;
};

TEST_F(ScrambledSongExport, ExportsWithItsSound)
{
    ASSERT_STREQ(g_songPath, "sounds/music02.snd");
    ExportVideo& s = m_run.Screen();
    constexpr float kFrom = 4.0f, kTo = 7.0f;
    m_run.SetInterval(kFrom, kTo);
    m_run.Export();
    EXPECT_TRUE(s.Notice().empty()) << s.Notice();
    EXPECT_NE(s.m_exportedTime, 0u);
    const std::string out = (m_run.Videos() / "scenoria001.avi").string();
    ASSERT_TRUE(Exists(out));
    EXPECT_EQ(Probe(out, "a:0")["codec_name"], "mp3");

    // The sound is the song from the start point.
    constexpr int kRate = 8000;
    const std::vector<int16_t> exported = DecodeAudio(out, kRate);
    const std::vector<int16_t> song = DecodeAudio((kContent / "sounds" / "music02.mp3").string(), kRate);
    long lag = 0;
    const double correlation =
        BestCorrelation(exported, kRate, kRate, song, static_cast<long>((kFrom + 1) * kRate), kRate / 4, &lag);
    EXPECT_GT(correlation, 0.9);
    EXPECT_NEAR(lag / static_cast<double>(kRate), kFrom + 1, 0.15);
}

// ---- Interval ---------------------------------------------------------------------------------

TEST_F(ExportScreenTest, TheIntervalIsAtMost45Seconds)
{
    ExportVideo& s = Screen();
    MusicPlayer& music = m_run.m_app->Music();
    ASSERT_GT(m_run.SongSeconds(), 60.0f);
    // On entry: the first 45 seconds.
    EXPECT_FLOAT_EQ(s.m_startPointTime, 0.0f);
    EXPECT_NEAR(music.FractionToSeconds(s.m_endPointTime), 45.0, 0.01);
    EXPECT_TRUE(s.m_startPointMode);

    // Dragging the end point on keeps 45 seconds by moving the start point.
    m_run.Click(s.m_endPoint);
    m_run.Turn([&] {
        g_vekEngine->m_input.m_mouse.leftHeld = 1;
        s.SeekSongToFraction(55.0f / m_run.SongSeconds());
    });
    EXPECT_NEAR(music.FractionToSeconds(s.m_endPointTime), 55.0, 0.05);
    EXPECT_NEAR(music.FractionToSeconds(s.m_startPointTime), 10.0, 0.05);

    // Without the button held the end point gives way instead.
    m_run.Click(s.m_startPoint);
    m_run.Turn([&] {
        g_vekEngine->m_input.m_mouse.leftHeld = 0;
        s.SeekSongToFraction(2.0f / m_run.SongSeconds());
    });
    EXPECT_NEAR(music.FractionToSeconds(s.m_startPointTime), 2.0, 0.05);
    EXPECT_NEAR(music.FractionToSeconds(s.m_endPointTime), 47.0, 0.05);
}

// ---- Intervals of a frame or two, and shorter --------------------------------------------------

struct ShortIntervalCase
{
    const char* name;
    float seconds;
    int frames;
};

class ExportScreenShortIntervals : public ExportScreenTest, public testing::WithParamInterface<ShortIntervalCase>
{};

TEST_P(ExportScreenShortIntervals, TheVideoHasTheIntervalsFrames)
{
    const ShortIntervalCase& c = GetParam();
    ExportVideo& s = Screen();
    m_run.SetInterval(12.0f, 12.0f + c.seconds);
    m_run.Export();
    EXPECT_FALSE(s.m_exporting);
    EXPECT_TRUE(s.Notice().empty()) << s.Notice();
    EXPECT_NE(s.m_exportedTime, 0u);
    const std::string out = (m_run.Videos() / "scenoria001.avi").string();
    ASSERT_TRUE(Exists(out));
    EXPECT_EQ(Probe(out, "v:0")["nb_read_frames"], std::to_string(c.frames));
    EXPECT_EQ(RunCommand("ffmpeg -v error -i '" + out + "' -f null - 2>&1"), "");
}

// The points stand on whole milliseconds: 42 ms is a frame of 41.7 ms.
INSTANTIATE_TEST_SUITE_P(ExportScreen, ExportScreenShortIntervals,
                         testing::Values(ShortIntervalCase{"OneFrame", 0.042f, 1},
                                         ShortIntervalCase{"TwoFrames", 0.084f, 2}),
                         [](const testing::TestParamInfo<ShortIntervalCase>& info) { return info.param.name; });

struct TooShortCase
{
    const char* name;
    void (*set)(ExportScreenRun& run);
};

void StartDraggedOntoTheEnd(ExportScreenRun& run)
{
    ExportVideo& s = run.Screen();
    run.SetInterval(5.0f, 8.0f);
    // In start point mode the end point follows a start point moved past it.
    run.Turn([&] { s.SeekSongToFraction(20.0f / run.SongSeconds()); });
    EXPECT_EQ(s.m_startPointTime, s.m_endPointTime);
}
void HalfAFrame(ExportScreenRun& run) { run.SetInterval(12.0f, 12.02f); }

class ExportScreenTooShort : public ExportScreenTest, public testing::WithParamInterface<TooShortCase>
{};

TEST_P(ExportScreenTooShort, IsRefusedWithANoticeAndNoFile)
{
    ExportVideo& s = Screen();
    GetParam().set(m_run);
    EXPECT_EQ(m_run.Export(), 0);
    EXPECT_FALSE(s.m_exporting);
    EXPECT_NE(s.Notice().find("at least one video frame"), std::string::npos) << s.Notice();
    EXPECT_EQ(s.m_exportedTime, 0u) << "no exported badge";
    EXPECT_TRUE(s.m_controlsActive);
    EXPECT_TRUE(!fs::exists(m_run.Videos()) || fs::is_empty(m_run.Videos()));
    EXPECT_TRUE(g_exportPath.empty());
    EXPECT_TRUE(m_run.Turn());
}

INSTANTIATE_TEST_SUITE_P(ExportScreen, ExportScreenTooShort,
                         testing::Values(TooShortCase{"StartDraggedOntoTheEnd", &StartDraggedOntoTheEnd},
                                         TooShortCase{"HalfAFrame", &HalfAFrame}),
                         [](const testing::TestParamInfo<TooShortCase>& info) { return info.param.name; });

// ---- Pictures that stop coming or are lost ------------------------------------------------------

struct MissingPicturesCase
{
    const char* name;
    // The turn of the export from which no picture can be taken (the capture's targets are
    // gone and the back buffer cannot be read); -1 never.
    int stopAt;
    // Reads of the capture's targets, counted from 1, that fail; 0 none.
    int lostReads[2];
};

class ExportScreenMissingPictures : public ExportScreenTest, public testing::WithParamInterface<MissingPicturesCase>
{};

TEST_P(ExportScreenMissingPictures, TheExportFailsAtTheEndPointAndLeavesNoFile)
{
    const MissingPicturesCase& c = GetParam();
    ExportVideo& s = Screen();
    int reads = 0;
    int turn = -1, lostTurn = -1;
    s.m_capture.SetReader([&](d3d9::Surface* target, uint8_t* pixels) {
        reads++;
        const bool lost = reads == c.lostReads[0] || reads == c.lostReads[1];
        if (lost && lostTurn < 0)
            lostTurn = turn;
        return !lost && ExportCapture::ReadFromDevice(target, pixels);
    });
    m_run.SetInterval(5.0f, 8.0f);
    const int turns = m_run.Export([&](int t) {
        turn = t;
        if (turn != c.stopAt)
            return;
        s.m_capture.End();
        g_vekEngine->m_lockableBackBuffer = 0;
    });
    const int frames = s.m_intervalFrames;
    ASSERT_EQ(frames, 72);
    EXPECT_FALSE(s.m_exporting);
    // Half a second past the end point at most, not at the song's end.
    EXPECT_LE(turns, frames + 12);
    if (c.lostReads[0] != 0) {
        // A lost picture ends the export in the update of the frame that read it back.
        ASSERT_GE(lostTurn, 0);
        EXPECT_EQ(turns, lostTurn + 1);
    }
    EXPECT_NE(s.Notice().find("could not be exported"), std::string::npos) << s.Notice();
    EXPECT_NE(s.Notice().find(" of its 72 pictures"), std::string::npos) << s.Notice();
    EXPECT_EQ(s.m_exportedTime, 0u) << "no exported badge";
    EXPECT_TRUE(s.m_controlsActive);
    EXPECT_TRUE(!fs::exists(m_run.Videos()) || fs::is_empty(m_run.Videos()));
    EXPECT_NEAR(m_run.m_app->Music().FractionToSeconds(s.m_startPointTime), 5.0, 0.05);

    // With its pictures coming again the next export is whole.
    g_vekEngine->m_lockableBackBuffer = 1;
    s.m_capture.SetReader({});
    m_run.Export();
    EXPECT_TRUE(s.Notice().empty()) << s.Notice();
    EXPECT_NE(s.m_exportedTime, 0u);
    const std::string out = (m_run.Videos() / "scenoria001.avi").string();
    ASSERT_TRUE(Exists(out));
    EXPECT_EQ(Probe(out, "v:0")["nb_read_frames"], "72");
}

INSTANTIATE_TEST_SUITE_P(ExportScreen, ExportScreenMissingPictures,
                         testing::Values(MissingPicturesCase{"NoPictures", 0, {0, 0}},
                                         MissingPicturesCase{"StopHalfway", 36, {0, 0}},
                                         MissingPicturesCase{"TwoLostInTheReadBack", -1, {10, 11}}),
                         [](const testing::TestParamInfo<MissingPicturesCase>& info) { return info.param.name; });

TEST_F(ExportScreenTest, ACaptureTargetRefusedMidExportGivesAWholeVideoFromTheBackBuffer)
{
    ExportVideo& s = Screen();
    m_run.SetInterval(5.0f, 8.0f);
    // The turns an export takes with every picture drawn into the capture's targets.
    const int wholeTurns = m_run.Export();
    ASSERT_NE(s.m_exportedTime, 0u) << s.Notice();
    ASSERT_EQ(s.m_picturesWritten, 72);

    // The device refuses the capture's target at the 30th turn: that picture and the rest come
    // from the back buffer.
    constexpr int kRefusedTurn = 30;
    int turn = -1, refusals = 0;
    s.m_capture.SetTargetSwitch([&](d3d9::Surface* target) {
        if (turn == kRefusedTurn) {
            refusals++;
            return false;
        }
        return ExportCapture::SwitchOnDevice(target);
    });
    s.m_exportedTime = 0;
    const int turns = m_run.Export([&](int t) { turn = t; });
    s.m_capture.SetTargetSwitch({});
    EXPECT_EQ(refusals, 1);
    EXPECT_FALSE(s.m_exporting);
    EXPECT_TRUE(s.Notice().empty()) << s.Notice();
    EXPECT_NE(s.m_exportedTime, 0u);
    // Each frame's picture once: as many pictures and turns as with the targets throughout.
    EXPECT_EQ(s.m_picturesTaken, 72);
    EXPECT_EQ(s.m_picturesWritten, 72);
    EXPECT_EQ(turns, wholeTurns);
    const std::string out = (m_run.Videos() / "scenoria002.avi").string();
    ASSERT_TRUE(Exists(out));
    EXPECT_EQ(Probe(out, "v:0")["nb_read_frames"], "72");
}

// ---- Geometry: the progress text, the interval marks, presses on the time slider ---------------

TEST_F(ExportScreenTest, TheProgressTextStandsWholeInsideTheFrame)
{
    ExportVideo& s = Screen();
    const vekViewport layout = g_vekEngine->m_viewports.m_viewports[s.m_selectedViewport];
    vekViewport narrow = layout;
    narrow.width = 240;
    for (const vekViewport& v : {layout, narrow})
        for (const char* text : {"Saving: scenoria001.avi (20.8%)", "Saving: scenoria099.3gp (100.0%)"}) {
            SCOPED_TRACE(std::string(text) + " in a viewport " + std::to_string(v.width) + " wide");
            const ExportVideo::TextPlace place = s.ProgressTextPlace(v, text);
            ASSERT_GT(place.width, 0);
            // The frame's lines are the viewport's outermost pixels.
            const int left = v.x + place.x, right = left + place.width - 1;
            const int top = v.y + place.y, bottom = top + place.size - 1;
            EXPECT_GT(left, v.x);
            EXPECT_LT(right, v.x + v.width - 1);
            EXPECT_GT(top, v.y);
            EXPECT_LT(bottom, v.y + v.height - 1);
        }
}

// Over a white picture (a bright sky) the white progress text shows by its black shadow one
// pixel down and right.
TEST_F(ExportScreenTest, TheProgressTextIsReadableOnAWhitePicture)
{
    ExportVideo& s = Screen();
    m_run.SetInterval(5.0f, 8.0f);
    m_run.Click(s.m_export);
    ASSERT_TRUE(s.m_exporting);
    // The next frame draws the window too, its exported viewport plain white.
    vekViewport& v = g_vekEngine->m_viewports.m_viewports[s.m_selectedViewport];
    v.noContent = 1;
    v.clearColour = 0xFFFFFFFF;
    ASSERT_TRUE(m_run.m_app->Render());

    const ExportVideo::TextPlace place = s.ProgressTextPlace(v, "Saving: scenoria001.avi (100.0%)");
    const int w = place.width + 4, h = place.size + 4;
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
    ASSERT_EQ(g_vekDevice->ReadBackBuffer(v.x + place.x, v.y + place.y, w, h, pixels.data()), d3d9::D3D_OK);
    // Whether each of red, green and blue is at least least (or below most).
    auto channels = [&](int x, int y, auto test) {
        const uint32_t p = pixels[static_cast<size_t>(y) * w + x];
        return test(static_cast<int>((p >> 16) & 0xFF)) && test(static_cast<int>((p >> 8) & 0xFF)) &&
               test(static_cast<int>(p & 0xFF));
    };
    auto channelsAtLeast = [&](int x, int y, int least) { return channels(x, y, [&](int c) { return c >= least; }); };
    auto dark = [&](int x, int y) { return channels(x, y, [](int c) { return c < 64; }); };
    int darkPixels = 0, underText = 0;
    for (int y = 1; y < h; y++)
        for (int x = 1; x < w; x++)
            if (dark(x, y)) {
                darkPixels++;
                if (channelsAtLeast(x - 1, y - 1, 160))
                    underText++;
            }
    EXPECT_GT(darkPixels, 30) << "the text has no shadow";
    EXPECT_GT(underText, darkPixels * 8 / 10) << "the shadow is not the text moved one pixel down and right";
    m_run.Click(s.m_back);
}

int ThumbCentre(const vekSlider& slider)
{
    const vekRect& r = slider.m_sprites[vekSlider::kThumb].m_rect;
    return r.left + (r.right - r.left) / 2;
}

TEST_F(ExportScreenTest, TheMarksStandWhereTheThumbShowsTheirTime)
{
    ExportVideo& s = Screen();
    struct Window
    {
        float start, end;
    };
    for (const Window w : {Window{0.0f, 1.0f}, Window{0.2f, 0.7f}}) {
        s.m_windowStart = w.start;
        s.m_windowEnd = w.end;
        for (const float f : {0.0f, 0.01f, 0.1f, 0.25f, 0.5f, 0.625f, 0.9f, 0.99f, 1.0f}) {
            const float t = w.start + (w.end - w.start) * f;
            SCOPED_TRACE("time " + std::to_string(t) + " in " + std::to_string(w.start) + ".." + std::to_string(w.end));
            // As the player screen sets the thumb for the song position t.
            s.m_scrub.SetPosition((t - s.m_windowStart) / (s.m_windowEnd - s.m_windowStart));
            const std::optional<int> x = s.MarkX(t);
            ASSERT_TRUE(x.has_value());
            EXPECT_EQ(*x, ThumbCentre(s.m_scrub));
        }
        EXPECT_FALSE(s.MarkX(w.start - 0.01f).has_value());
    }
}

TEST_F(ExportScreenTest, APressOnTheTimeSliderSetsTheTimeTheThumbShows)
{
    ExportVideo& s = Screen();
    vekInput& input = g_vekEngine->m_input;
    const vekRect track = s.m_scrub.m_sprites[vekSlider::kTrack].m_rect;
    const vekRect thumb = s.m_scrub.m_sprites[vekSlider::kThumb].m_rect;
    const int half = (thumb.right - thumb.left + 1) / 2;
    const int y = track.top + (track.bottom - track.top) / 2;
    for (const int along : {1, 4, 10, 15, 40, 200, 400}) {
        const int x = track.left + along;
        SCOPED_TRACE("a press " + std::to_string(along) + " pixels into the bar");
        m_run.Turn([&] {
            input.MouseMove(x, y);
            input.LeftButtonDown();
        });
        m_run.Turn();
        m_run.Turn([&] { input.LeftButtonUp(); });
        m_run.Turn();
        // The thumb went where it was pressed, as far as it can go.
        EXPECT_NEAR(ThumbCentre(s.m_scrub), std::max(x, track.left + half), 1);
        // The start point took the time the thumb shows, and its mark stands under the thumb.
        EXPECT_FLOAT_EQ(s.m_startPointTime, s.SongPosition());
        const std::optional<int> mark = s.MarkX(s.m_startPointTime);
        ASSERT_TRUE(mark.has_value());
        EXPECT_EQ(*mark, ThumbCentre(s.m_scrub));
    }
}

// ---- Cancel, refusals and failures ------------------------------------------------------------

TEST_F(ExportScreenTest, ACancelledExportLeavesNoFileAndTheScreenStays)
{
    ExportVideo& s = Screen();
    m_run.SetInterval(5.0f, 15.0f);
    struct Cancel
    {
        const char* how;
        bool escape;
    };
    for (const Cancel c : {Cancel{"y_back", false}, Cancel{"ESC", true}}) {
        SCOPED_TRACE(c.how);
        m_run.Click(s.m_export);
        ASSERT_TRUE(s.m_exporting);
        for (int i = 0; i < 20; i++)
            m_run.Turn();
        const std::string writing = s.m_file.WritingPath();
        ASSERT_TRUE(Exists(writing)) << "the file is being written";
        EXPECT_FALSE(Exists(s.m_file.FinalPath())) << "a video takes its name only once it is whole";
        s.m_notice.clear();
        if (c.escape)
            m_run.Key(kEscapeKey);
        else
            m_run.Click(s.m_back);
        EXPECT_FALSE(s.m_exporting);
        EXPECT_FALSE(Exists(writing));
        EXPECT_TRUE(g_exportPath.empty()) << "no video was exported whole";
        EXPECT_FALSE(s.m_leave) << "cancelling does not leave the screen";
        EXPECT_EQ(s.m_exportedTime, 0u);
        EXPECT_NEAR(m_run.m_app->Music().FractionToSeconds(s.m_startPointTime), 5.0, 0.05);
        EXPECT_TRUE(fs::is_empty(m_run.Videos()));
        EXPECT_EQ(s.Notice(), "The export was cancelled; no file was kept.");
        m_run.Turn();
    }
    // Back without an export returns to the screen that opened this one.
    m_run.Click(s.m_back);
    EXPECT_EQ(m_run.m_app->CurrentState(), m_run.m_app->Screen(SCREEN_PLAY_VIDEO));
}

// text with each "<videos>" the videos folder's path.
std::string InVideos(std::string text, const fs::path& videos)
{
    for (size_t at = text.find("<videos>"); at != std::string::npos; at = text.find("<videos>", at))
        text.replace(at, std::strlen("<videos>"), videos.string());
    return text;
}

struct RefusalCase
{
    const char* name;
    // Makes the videos folder unusable (or full); the files that must stay as they are.
    void (*prepare)(const fs::path& videos);
    const char* notice;
};

void VideosIsAFile(const fs::path& videos)
{
    fs::remove_all(videos);
    std::ofstream(videos.string()) << "not a folder";
}
void VideosCannotBeWritten(const fs::path& videos)
{
    // Not even root can make a file there.
    fs::remove_all(videos);
    fs::create_directory_symlink("/proc/self", videos);
}
void AllNamesTaken(const fs::path& videos)
{
    for (int n = 1; n <= ExportVideo::kLastFileNumber; n++) {
        char name[32];
        snprintf(name, sizeof name, "scenoria%03d.avi", n);
        std::ofstream(videos / name) << "video " << n;
    }
}

class ExportScreenRefusals : public ExportScreenTest, public testing::WithParamInterface<RefusalCase>
{};

TEST_P(ExportScreenRefusals, NothingIsWrittenAndTheUserIsTold)
{
    const RefusalCase& c = GetParam();
    ExportVideo& s = Screen();
    m_run.SetInterval(1.0f, 3.0f);
    fs::create_directories(m_run.Videos());
    c.prepare(m_run.Videos());
    std::vector<std::pair<fs::path, std::string>> before;
    if (fs::is_directory(m_run.Videos()) && !fs::is_symlink(m_run.Videos()))
        for (const auto& f : fs::directory_iterator(m_run.Videos())) {
            std::ifstream in(f.path());
            before.emplace_back(f.path(), std::string(std::istreambuf_iterator<char>(in), {}));
        }

    m_run.Export();
    EXPECT_FALSE(s.m_exporting);
    EXPECT_NE(s.Notice().find(InVideos(c.notice, m_run.Videos())), std::string::npos) << s.Notice();
    EXPECT_EQ(s.m_exportedTime, 0u);
    EXPECT_TRUE(s.m_controlsActive) << "the user keeps working";
    EXPECT_FALSE(fs::exists(m_run.Home() / "Documents" / "My Videos" / "scenoria001.3gp"));
    for (const auto& [path, text] : before) {
        std::ifstream in(path);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text) << path;
    }
    if (fs::is_directory(m_run.Videos()) && !fs::is_symlink(m_run.Videos())) {
        EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(m_run.Videos()), fs::directory_iterator())),
                  before.size());
    }
    // The program goes on: the screen still draws and answers.
    EXPECT_TRUE(m_run.Turn());
    EXPECT_EQ(m_run.m_app->CurrentState(), &s);
}

INSTANTIATE_TEST_SUITE_P(
    ExportScreen, ExportScreenRefusals,
    testing::Values(RefusalCase{"VideosFolderIsAFile", &VideosIsAFile,
                                "My Videos cannot be made: a file is in its place; nothing was exported."},
                    RefusalCase{"VideosFolderUnwritable", &VideosCannotBeWritten,
                                "The video could not be exported: <videos>/scenoria001.avi.part could not be made (No "
                                "such file or directory)."},
                    RefusalCase{"AllNamesTaken", &AllNamesTaken, "scenoria001 to scenoria099 are taken"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// ---- A videos folder that lacks file steps (network and user-space file systems) ---------------

// How many of this process's descriptors are open on the file at path.
int DescriptorsOn(const fs::path& path)
{
    struct stat file;
    if (stat(path.c_str(), &file) != 0)
        return 0;
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        struct stat st;
        if (stat(entry.path().c_str(), &st) == 0 && st.st_dev == file.st_dev && st.st_ino == file.st_ino)
            count++;
    }
    return count;
}

std::set<std::string> FolderNameSet(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

std::vector<std::string> Sorted(std::vector<std::string> lines)
{
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Every video name of the folder, as a folder that is full meanwhile has them.
void TakeEveryName(const fs::path& videos)
{
    for (int n = kFirstExportNumber; n <= kLastExportNumber; n++)
        WriteText(videos / ExportFileName(n, "avi"), "another video");
}
std::set<std::string> EveryName(std::set<std::string> others)
{
    for (int n = kFirstExportNumber; n <= kLastExportNumber; n++)
        others.insert(ExportFileName(n, "avi"));
    return others;
}

using Step = FileStep;
struct StepRefusal
{
    Step step;
    std::string name; // "*": any file
    int error;
};

struct FileStepCase
{
    std::string name;
    std::vector<StepRefusal> refused; // for the export and the start-up after it
    std::set<std::string> afterExport;
    // The file that holds the whole video after the export; empty: none.
    std::string video;
    bool readOnly; // the video kept under its temporary name, read-only
    // The screen's notice ("<videos>" the folder; empty: the video was exported) and the lines the
    // export logged about its file.
    std::string notice;
    std::vector<std::string> exportLog;
    std::set<std::string> afterStartUp;
    std::vector<std::string> startUpLog; // the lines about what it left
    // Run once the export has begun; none when null.
    void (*meanwhile)(const fs::path& videos) = nullptr;
    // Whether the video is written under its temporary name (false: no export begins).
    bool begins = true;
};

const std::string kPart = "scenoria001.avi.part";
const std::string kVideo = "scenoria001.avi";
// What an export that a killed run left behind.
const std::string kLeftover = "scenoria007.avi.part";
const std::string kUnnamedNotice = "The video is whole but could not be named (scenoria001.avi: Permission denied). It "
                                   "is kept as scenoria001.avi.part in <videos>; take .part off its name to play it.";
const std::string kKeptWholeLine =
    "Left scenoria001.avi.part: a whole video that could not be named; take .part off its name to play it";
// The steps a file system without a rename that never replaces, nor hard links, lacks.
const std::vector<StepRefusal> kNoNamingSteps = {{Step::kRenameNoReplace, "*", EINVAL}, {Step::kLink, "*", EPERM}};
void RefuseLookingAtTheVideo(const fs::path&) { filesteps::Refuse(Step::kLook, kVideo, EIO); }
void RemoveTheTemporaryFile(const fs::path& videos) { fs::remove(videos / kPart); }
std::vector<StepRefusal> NoNamingStepsAnd(std::vector<StepRefusal> more)
{
    more.insert(more.begin(), kNoNamingSteps.begin(), kNoNamingSteps.end());
    return more;
}

std::vector<FileStepCase> FileStepCases()
{
    const std::string untested = "Left " + kLeftover + ": whether an export still writes it cannot be told (";
    return {
        // Another copy's start-up holds the new file to remove it, and a running copy writes the
        // other: the export takes the next number, the start-up leaves both without a word.
        {"LockWouldBlock",
         {{Step::kLock, kPart, EWOULDBLOCK}, {Step::kLock, kLeftover, EWOULDBLOCK}},
         {kPart, "scenoria002.avi", kLeftover},
         "scenoria002.avi",
         false,
         "",
         {},
         {kPart, "scenoria002.avi", kLeftover},
         {}},
        // No lock daemon, or a lock that needs another descriptor: the export goes on without it;
        // the start-up cannot tell whether the leftover is being written, and leaves it.
        {"LockNotAvailable",
         {{Step::kLock, "*", ENOLCK}},
         {kVideo, kLeftover},
         kVideo,
         false,
         "",
         {"<videos>/" + kPart + ": the export goes on without a lock (No locks available)"},
         {kVideo, kLeftover},
         {untested + "No locks available)"}},
        {"LockRefusedForTheDescriptor",
         {{Step::kLock, "*", EBADF}},
         {kVideo, kLeftover},
         kVideo,
         false,
         "",
         {"<videos>/" + kPart + ": the export goes on without a lock (Bad file descriptor)"},
         {kVideo, kLeftover},
         {untested + "Bad file descriptor)"}},
        // Each naming way the file system lacks passes on to the next.
        {"NoRenameThatNeverReplaces",
         {{Step::kRenameNoReplace, "*", EINVAL}},
         {kVideo, kLeftover},
         kVideo,
         false,
         "",
         {},
         {kVideo},
         {}},
        {"NoHardLinksNotImplemented",
         {{Step::kRenameNoReplace, "*", EINVAL}, {Step::kLink, "*", ENOSYS}},
         {kVideo, kLeftover},
         kVideo,
         false,
         "",
         {},
         {kVideo},
         {}},
        {"NoHardLinksNotSupported",
         {{Step::kRenameNoReplace, "*", EINVAL}, {Step::kLink, "*", EOPNOTSUPP}},
         {kVideo, kLeftover},
         kVideo,
         false,
         "",
         {},
         {kVideo},
         {}},
        {"NoHardLinksNotPermitted", kNoNamingSteps, {kVideo, kLeftover}, kVideo, false, "", {}, {kVideo}, {}},
        // Named by a hard link whose temporary name cannot be removed: the log names both whole, and
        // a start-up removes that name once it can.
        {"LinkedButTheTemporaryNameStays",
         {{Step::kRenameNoReplace, "*", EINVAL}, {Step::kUnlink, kPart, EIO}},
         {kVideo, kPart, kLeftover},
         kVideo,
         false,
         "",
         {"<videos>/" + kPart + " could not be removed (Input/output error): the video is named <videos>/" + kVideo +
          " and the other name stays"},
         {kVideo, kPart},
         {"Left " + kPart + ": an export an earlier run did not finish that cannot be removed (Input/output error)"}},
        // The close gives the last writes' failure: nothing is named, the file goes.
        {"CloseFails",
         {{Step::kClose, kPart, EIO}},
         {kLeftover},
         "",
         false,
         "The video could not be exported: <videos>/scenoria001.avi.part could not be closed (Input/output error); no "
         "file was kept.",
         {},
         {},
         {}},
        // No way can name it: the whole video stays, read-only, and start-up leaves it.
        {"NoWayNamesIt",
         NoNamingStepsAnd({{Step::kRename, "*", EACCES}}),
         {kPart, kLeftover},
         kPart,
         true,
         kUnnamedNotice,
         {},
         {kPart},
         {kKeptWholeLine}},
        // A name that cannot be looked at is not free: no export begins on it, and a whole video
        // that only the naming cannot look at stays.
        {"NameCannotBeLookedAtFirst",
         {{Step::kLook, kVideo, EIO}},
         {kLeftover},
         "",
         false,
         "The videos folder <videos> cannot be searched for scenoria001.avi (Input/output error); nothing was "
         "exported.",
         {},
         {},
         {},
         nullptr,
         false},
        {"NameCannotBeLookedAtOnceWritten",
         kNoNamingSteps,
         {kPart, kLeftover},
         kPart,
         true,
         "The video is whole but could not be named (scenoria001.avi: Input/output error). It is kept as "
         "scenoria001.avi.part in <videos>; take .part off its name to play it.",
         {},
         {kPart},
         {kKeptWholeLine},
         &RefuseLookingAtTheVideo},
        // A rename that never replaces, refused as a sandbox or a user-space file system refuses
        // what it lacks: the next way names the video.
        {"RenameThatNeverReplacesNotPermitted",
         {{Step::kRenameNoReplace, "*", EPERM}},
         {kVideo, kLeftover},
         kVideo,
         false,
         "",
         {},
         {kVideo},
         {}},
        {"RenameThatNeverReplacesNotSupported",
         {{Step::kRenameNoReplace, "*", EOPNOTSUPP}},
         {kVideo, kLeftover},
         kVideo,
         false,
         "",
         {},
         {kVideo},
         {}},
        // The temporary file removed while it was written: nothing is said to be kept.
        {"TemporaryFileRemovedMeanwhile",
         {},
         {kLeftover},
         "",
         false,
         "The video could not be exported: <videos>/scenoria001.avi.part was removed before it could be named "
         "(scenoria001.avi: No such file or directory); no file was kept.",
         {},
         {},
         {},
         &RemoveTheTemporaryFile},
        {"EveryNameTakenMeanwhile",
         {},
         EveryName({kPart, kLeftover}),
         kPart,
         true,
         "The video is whole but could not be named (all video names from scenoria001 to scenoria099 are taken). "
         "It is kept as scenoria001.avi.part in <videos>; take .part off its name to play it.",
         {},
         EveryName({kPart}),
         {kKeptWholeLine},
         &TakeEveryName},
        // Not even made read-only: the user is told that the next start may remove it, as it does.
        {"NoWayNamesItNorMarksIt",
         NoNamingStepsAnd({{Step::kRename, "*", EACCES}, {Step::kMark, "*", EPERM}}),
         {kPart, kLeftover},
         kPart,
         false,
         "The video is whole but could not be named (scenoria001.avi: Permission denied). It is kept as "
         "scenoria001.avi.part in <videos> for now: the program's next start may remove it, so take .part off its "
         "name before then.",
         {"<videos>/" + kPart + " could not be made read-only (Operation not permitted): the next start may remove it"},
         {},
         {}},
    };
}

// Each row: the export on a file system that refuses some of its file steps, then a start-up on
// it, then a start-up once it refuses none.
TEST_F(ExportScreenTest, AFolderThatLacksFileStepsEndsInAWholeVideoOrSaysWhatBecameOfIt)
{
    ExportVideo& s = Screen();
    constexpr int kFrames = 12;
    m_run.SetInterval(12.0f, 12.5f);
    const fs::path videos = m_run.Videos();
    CollectedReports reports;
    for (const FileStepCase& c : FileStepCases()) {
        SCOPED_TRACE(c.name);
        fs::remove_all(videos);
        WriteText(videos / kLeftover, "half a video");
        for (const StepRefusal& r : c.refused)
            filesteps::Refuse(r.step, r.name, r.error);
        reports.Clear();
        g_exportPath.clear();
        s.m_exportedTime = 0;

        std::set<int> descriptors; // counted on the file while it is written
        m_run.Export([&](int turn) {
            if (turn == 0 && c.meanwhile)
                c.meanwhile(videos);
            if (s.m_exporting && Exists(s.m_file.WritingPath()))
                descriptors.insert(DescriptorsOn(s.m_file.WritingPath()));
        });
        EXPECT_FALSE(s.m_exporting);
        // (A file removed meanwhile has no name to count its descriptors by.)
        if (c.meanwhile != &RemoveTheTemporaryFile) {
            EXPECT_EQ(descriptors, c.begins ? std::set<int>{1} : std::set<int>{})
                << "the file is written through the descriptor that locks it";
        }
        EXPECT_EQ(FolderNameSet(videos), c.afterExport);
        EXPECT_EQ(s.Notice(), InVideos(c.notice, videos));
        std::vector<std::string> fileLog, exportLog;
        for (const std::string& line : reports.Texts())
            if (line.find(".part") != std::string::npos)
                fileLog.push_back(line);
        for (const std::string& line : c.exportLog)
            exportLog.push_back(InVideos(line, videos));
        EXPECT_EQ(fileLog, exportLog);
        const bool named = c.notice.empty();
        EXPECT_EQ(s.m_exportedTime != 0, named);
        EXPECT_EQ(g_exportPath, named ? (videos / c.video).string() : "") << "what F10 mails";
        if (!c.video.empty()) {
            EXPECT_EQ(Probe((videos / c.video).string(), "v:0")["nb_read_frames"], std::to_string(kFrames));
            EXPECT_EQ((fs::status(videos / c.video).permissions() & fs::perms::owner_write) == fs::perms::none,
                      c.readOnly);
        }

        const StaleExports startUp = RemoveStaleExports(videos.string());
        EXPECT_EQ(FolderNameSet(videos), c.afterStartUp);
        EXPECT_EQ(Sorted(startUp.left), Sorted(c.startUpLog));

        // Once no step is refused, a start-up removes every temporary file but a whole video kept
        // read-only.
        filesteps::ClearRefused();
        std::set<std::string> last;
        for (const std::string& name : c.afterStartUp)
            if (!IsExportWritingName(name) || (name == c.video && c.readOnly))
                last.insert(name);
        RemoveStaleExports(videos.string());
        EXPECT_EQ(FolderNameSet(videos), last);
    }
}

// ---- Content that did not load whole ------------------------------------------------------------

constexpr const char* kGraveyardStage = "locations/graveyard/geom.vek";
constexpr const char* kKorimGeometry = "actors/korim_castle/geom_main.vek";
constexpr const char* kCastleFloor = "art/textures/castle/floor.dds";
// The default remake's scenes: the castle from the song's start, then the graveyard (scene 2).
constexpr int kCastleScene = 0;
constexpr int kGraveyardScene = 1;
constexpr int kKitchenScene = 4;

// The export screen over a copy of the content pack (links to the build's files) in which one
// file is cut to 40 % of its size.
class CutContentExport : public testing::Test
{
protected:
    void Start(const char* cut)
    {
        m_content = RemakeAppRun::LinkedContentPack("/tmp/scenoria-exportcut-XXXXXX");
        ASSERT_FALSE(m_content.empty());
        if (cut)
            BreakContent(m_content, cut, Damage::kCutToTwoFifths);
        m_run.Start(m_content);
    }
    void TearDown() override
    {
        m_run.Stop();
        std::error_code ec;
        if (!m_content.empty())
            fs::remove_all(m_content.parent_path(), ec);
    }
    // The song second at which the default remake's scene timeline cuts to scene for the first time.
    float FirstCutTo(int scene)
    {
        const Timeline& cuts = g_project->SceneTimeline();
        for (int k = 0; k < cuts.Count(); k++)
            if (cuts.Key(k).value == scene)
                return static_cast<float>(cuts.Key(k).time) * kSongTimeScale * m_run.SongSeconds();
        ADD_FAILURE() << "no cut to scene " << scene;
        return 0.0f;
    }
    bool VideosEmpty() const { return !fs::exists(m_run.Videos()) || fs::is_empty(m_run.Videos()); }
    fs::path m_content;
    ExportScreenRun m_run;
};

struct LostStageCase
{
    const char* name;
    // The interval in seconds from the cut to the graveyard.
    float from, to;
    bool refused;
};

void PrintTo(const LostStageCase& c, std::ostream* os) { *os << c.name; }

class ExportOverALostStage : public CutContentExport, public testing::WithParamInterface<LostStageCase>
{};

// The interval starts on the castle, whose stage loaded: only a scene cut to inside it shows the
// graveyard, whose stage did not.
TEST_P(ExportOverALostStage, IsRefusedWhenTheIntervalShowsItsScene)
{
    const LostStageCase& c = GetParam();
    Start(kGraveyardStage);
    ASSERT_FALSE(HasFatalFailure());
    ExportVideo& s = m_run.Screen();
    const float cut = FirstCutTo(kGraveyardScene);
    ASSERT_GT(cut, 4.0f);
    m_run.SetInterval(cut + c.from, cut + c.to);
    m_run.Turn();
    ASSERT_EQ(g_project->CurrentScene(), kCastleScene);
    m_run.Export();
    EXPECT_FALSE(s.m_exporting);
    if (c.refused) {
        const std::string notice = s.Notice();
        EXPECT_EQ(notice.rfind("Exporting needs a stage; nothing was exported:\nScene 2: The graveyard stage did not "
                               "load",
                               0),
                  0u)
            << notice;
        EXPECT_NE(notice.find((m_content / kGraveyardStage).string() + ": count beyond the data"), std::string::npos)
            << notice;
        EXPECT_EQ(s.m_exportedTime, 0u) << "no exported badge";
        EXPECT_TRUE(g_exportPath.empty());
        EXPECT_TRUE(VideosEmpty()) << "neither a video nor its .part";
        return;
    }
    EXPECT_TRUE(s.Notice().empty()) << s.Notice();
    EXPECT_NE(s.m_exportedTime, 0u);
    const std::string out = (m_run.Videos() / "scenoria001.avi").string();
    ASSERT_TRUE(Exists(out));
    EXPECT_EQ(Probe(out, "v:0")["nb_read_frames"], std::to_string(ExportVideo::IntervalFrames(c.to - c.from, 24)));
}

INSTANTIATE_TEST_SUITE_P(ExportScreen, ExportOverALostStage,
                         testing::Values(LostStageCase{"CutToInsideTheInterval", -3.0f, 1.0f, true},
                                         LostStageCase{"IntervalBeforeTheCut", -4.0f, -1.0f, false}),
                         [](const testing::TestParamInfo<LostStageCase>& info) { return info.param.name; });

// A texture that stands in on a scene the interval cuts to is named over the view before Export,
// though the preview shows another scene.
TEST_F(CutContentExport, ALesserLossOfASceneOfTheIntervalIsNamedBeforeExport)
{
    Start(kCastleFloor);
    ASSERT_FALSE(HasFatalFailure());
    // From the kitchen into the castle's second turn.
    const Timeline& cuts = g_project->SceneTimeline();
    float castleAgain = 0.0f;
    for (int k = 1; k < cuts.Count() && castleAgain == 0.0f; k++)
        if (cuts.Key(k).value == kCastleScene && cuts.Key(k - 1).value == kKitchenScene)
            castleAgain = static_cast<float>(cuts.Key(k).time) * kSongTimeScale * m_run.SongSeconds();
    ASSERT_GT(castleAgain, 0.0f);
    m_run.SetInterval(castleAgain - 3.0f, castleAgain + 1.0f);
    // The load's notice, which names all that the load missed, told on an earlier screen.
    g_project->ClearLoadNotice();
    m_run.Turn();
    ASSERT_EQ(g_project->CurrentScene(), kKitchenScene);
    std::vector<std::string> printed;
    {
        const PrintedTextsCollected collected(&printed);
        m_run.Turn();
    }
    std::string shown;
    for (const std::string& line : printed)
        shown += line;
    const std::string told = "The castle stage shows a texture in part: " + (m_content / kCastleFloor).string();
    EXPECT_NE(Letters(shown).find(Letters(told)), std::string::npos) << shown;
}

// The texts queued in a frame, the export screen's white notices too, collected in place of drawn.
std::vector<std::string>* g_queued = nullptr;
bool CollectQueued(const vekOverlayText& entry)
{
    if (g_queued)
        g_queued->push_back(entry.text);
    return true;
}

// One turn of the main loop; the letters of the texts its frame queued.
std::string TurnLetters(ExportScreenRun& run)
{
    std::vector<std::string> texts;
    bool (*const saved)(const vekOverlayText&) = vekRenderer::s_printText;
    vekRenderer::s_printText = &CollectQueued;
    g_queued = &texts;
    EXPECT_TRUE(run.Turn());
    g_queued = nullptr;
    vekRenderer::s_printText = saved;
    std::string shown;
    for (const std::string& text : texts)
        shown += text;
    return Letters(shown);
}

// The refusal of an export over the lost graveyard stays, past the time other notices show, while
// the interval shows the graveyard, and is gone at the first frame after the interval avoids it.
TEST_F(CutContentExport, TheStageRefusalLastsAsLongAsTheIntervalShowsTheScene)
{
    Start(kGraveyardStage);
    ASSERT_FALSE(HasFatalFailure());
    ExportVideo& s = m_run.Screen();
    const float cut = FirstCutTo(kGraveyardScene);
    ASSERT_GT(cut, 4.0f);
    const std::string refusal = "Exporting needs a stage; nothing was exported:\nScene 2: The graveyard stage";
    const auto moveEndPoint = [&](float seconds) {
        m_run.Click(s.m_endPoint);
        m_run.Turn([&] { s.SeekSongToFraction(seconds / m_run.SongSeconds()); });
    };

    m_run.SetInterval(cut - 3.0f, cut + 1.0f);
    m_run.Click(s.m_export);
    ASSERT_FALSE(s.m_exporting);
    ASSERT_EQ(s.Notice().rfind(refusal, 0), 0u) << s.Notice();
    // As if the time other notices show had passed; the end point moves on within the graveyard.
    s.m_noticeTime -= ExportVideo::kNoticeMilliseconds;
    moveEndPoint(cut + 2.0f);
    std::string shown = TurnLetters(m_run);
    EXPECT_NE(shown.find(Letters(refusal)), std::string::npos) << shown;
    EXPECT_EQ(s.Notice().rfind(refusal, 0), 0u) << s.Notice();

    // Refused again, the end point moved before the cut to the graveyard.
    m_run.Click(s.m_export);
    ASSERT_EQ(s.Notice().rfind(refusal, 0), 0u) << s.Notice();
    moveEndPoint(cut - 1.0f);
    shown = TurnLetters(m_run);
    EXPECT_EQ(shown.find(Letters("Exporting needs a stage")), std::string::npos) << shown;
    EXPECT_TRUE(s.Notice().empty()) << s.Notice();
    // The interval exports.
    m_run.Export();
    EXPECT_TRUE(s.Notice().empty()) << s.Notice();
    EXPECT_TRUE(Exists((m_run.Videos() / "scenoria001.avi").string()));
}

// Pixels of a notice's text: the notices' red (1, 0.25, 0.25), strong red with green and blue each a
// quarter of it, beside the black of its shadow or panel. The stage's reds (a carpet, a window) lie
// beside no such black: its darkest parts are lit.
int NoticeTextPixels(const PictureView& p)
{
    const auto at = [&](int x, int y) { return p.bytes + (static_cast<size_t>(y) * p.width + x) * p.pixelBytes; };
    const auto black = [&](int x, int y) {
        const uint8_t* q = at(x, y);
        return std::max({q[p.red], q[p.green], q[p.blue]}) <= 8;
    };
    int n = 0;
    for (int y = 1; y + 1 < p.height; y++)
        for (int x = 1; x + 1 < p.width; x++) {
            const uint8_t* q = at(x, y);
            const int r = q[p.red], g = q[p.green], b = q[p.blue];
            if (r < 160 || std::abs(g - r / 4) > 16 || std::abs(b - r / 4) > 16)
                continue;
            bool besideBlack = false;
            for (int dy = -1; dy <= 1; dy++)
                for (int dx = -1; dx <= 1; dx++)
                    besideBlack = besideBlack || black(x + dx, y + dy);
            if (besideBlack)
                n++;
        }
    return n;
}

// The selected viewport of the window as last drawn.
std::vector<uint32_t> WindowView(const ExportVideo& s)
{
    const vekViewport v = g_vekEngine->m_viewports.m_viewports[s.m_selectedViewport];
    std::vector<uint32_t> window(static_cast<size_t>(v.width) * v.height);
    EXPECT_EQ(g_vekDevice->ReadBackBuffer(v.x, v.y, v.width, v.height, window.data()), d3d9::D3D_OK);
    return window;
}

// The pixels of notice text in the selected viewport of the window as last drawn.
int WindowNoticePixels(const ExportVideo& s)
{
    const vekViewport v = g_vekEngine->m_viewports.m_viewports[s.m_selectedViewport];
    const std::vector<uint32_t> window = WindowView(s);
    return NoticeTextPixels({reinterpret_cast<const uint8_t*>(window.data()), v.width, v.height, 4, 2, 1, 0});
}

struct PictureCase
{
    const char* name;
    const char* cut;     // the content file cut short; none
    bool useNotice;      // a notice is set over the view while the export runs
    bool fromBackBuffer; // the device refuses the capture's target: the pictures come from the back buffer
};

void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

class ExportedPictures : public CutContentExport, public testing::WithParamInterface<PictureCase>
{};

// The screen tells its notice over the exported view; the pictures handed to the exporter carry
// none of it.
TEST_P(ExportedPictures, CarryNoneOfTheScreensWords)
{
    const PictureCase& c = GetParam();
    Start(c.cut);
    ASSERT_FALSE(HasFatalFailure());
    ExportVideo& s = m_run.Screen();
    std::vector<int> noticePixels; // of each picture
    s.m_capture.SetReader([&](d3d9::Surface* target, uint8_t* pixels) {
        const bool read = ExportCapture::ReadFromDevice(target, pixels);
        if (read)
            noticePixels.push_back(NoticeTextPixels({pixels, s.m_capture.Width(), s.m_capture.Height(), 3, 2, 1, 0}));
        return read;
    });
    if (c.fromBackBuffer)
        s.m_capture.SetTargetSwitch([](d3d9::Surface*) { return false; });
    m_run.SetInterval(2.0f, 4.0f);
    int taken = 0;
    const auto pictureTaken = [&] {
        // A picture from the back buffer is in the capture image once taken.
        if (!c.fromBackBuffer || s.m_picturesTaken == taken)
            return;
        taken = s.m_picturesTaken;
        noticePixels.push_back(NoticeTextPixels(
            {g_captureImage.GetLevelData(0), g_captureImage.m_widths[0], g_captureImage.m_heights[0], 3, 2, 1, 0}));
    };
    // The window, drawn at the export's first frame and then now and then (at every frame from
    // the back buffer), keeps the notice throughout.
    int leastWindowNotice = -1;
    m_run.Export([&](int turn) {
        pictureTaken();
        if (turn > 0) {
            const int n = WindowNoticePixels(s);
            leastWindowNotice = leastWindowNotice < 0 ? n : std::min(leastWindowNotice, n);
        }
        if (c.useNotice)
            s.m_missingUseNotice = "A notice over the view while the export runs";
    });
    pictureTaken();
    s.m_capture.SetReader({});
    s.m_capture.SetTargetSwitch({});
    ASSERT_FALSE(s.m_exporting);
    EXPECT_TRUE(s.Notice().empty()) << s.Notice();
    const std::string out = (m_run.Videos() / "scenoria001.avi").string();
    ASSERT_TRUE(Exists(out));
    EXPECT_EQ(Probe(out, "v:0")["nb_read_frames"], "48");

    ASSERT_GE(noticePixels.size(), 48u);
    EXPECT_EQ(*std::max_element(noticePixels.begin(), noticePixels.end()), 0) << "a picture carries a notice";
    // The window shows the notice over the same view, where the same look finds it, while the
    // export ran and after.
    EXPECT_GT(leastWindowNotice, 200) << "the window lost its notice while exporting";
    m_run.Turn();
    EXPECT_GT(WindowNoticePixels(s), 200);
}

INSTANTIATE_TEST_SUITE_P(ExportScreen, ExportedPictures,
                         testing::Values(PictureCase{"BandMemberCut", kKorimGeometry, false, false},
                                         PictureCase{"NoticeSetWhileExporting", nullptr, true, false},
                                         PictureCase{"BandMemberCutFromTheBackBuffer", kKorimGeometry, false, true},
                                         PictureCase{"NoticeSetWhileExportingFromTheBackBuffer", nullptr, true, true}),
                         [](const testing::TestParamInfo<PictureCase>& info) { return info.param.name; });

// The export's window with a band member's geometry cut, its pictures drawn into the capture's
// targets or (true) taken from the back buffer.
class ExportWindow : public CutContentExport, public testing::WithParamInterface<bool>
{};

// While exporting, the window's notice over the view and the progress text stand apart: none of
// the notice's pixels lies where the progress text is printed, and the progress text shows whole.
TEST_P(ExportWindow, TheProgressTextLeavesTheNoticeClear)
{
    Start(kKorimGeometry);
    ASSERT_FALSE(HasFatalFailure());
    ExportVideo& s = m_run.Screen();
    if (GetParam())
        s.m_capture.SetTargetSwitch([](d3d9::Surface*) { return false; });
    // Lines enough to reach past the progress text, wherever the notice starts.
    s.m_missingUseNotice = "A notice over the view\nwith a second line\nand a third";
    m_run.SetInterval(2.0f, 4.0f);
    m_run.Click(s.m_export);
    ASSERT_TRUE(s.m_exporting);
    // The first frame draws the window; from the back buffer the next ones draw it whole.
    for (int frame = 0; frame < 3; frame++)
        ASSERT_TRUE(m_run.m_app->Render());
    const vekViewport v = g_vekEngine->m_viewports.m_viewports[s.m_selectedViewport];
    const std::vector<uint32_t> window = WindowView(s);
    const auto* bytes = reinterpret_cast<const uint8_t*>(window.data());
    EXPECT_GT(NoticeTextPixels({bytes, v.width, v.height, 4, 2, 1, 0}), 200) << "the window shows no notice";

    // The box of the widest progress text, its shadow and a pixel around.
    const std::string widest = std::string(g_exportStatus) + " (100.0%)";
    const ExportVideo::TextPlace place = s.ProgressTextPlace(v, widest.c_str());
    const int left = place.x - 2, top = place.y - 2;
    const int w = place.width + 5, h = place.size + 5;
    ASSERT_GE(left, 0);
    ASSERT_LE(left + w, v.width);
    std::vector<uint32_t> box(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            box[static_cast<size_t>(y) * w + x] = window[static_cast<size_t>(top + y) * v.width + left + x];
    EXPECT_EQ(NoticeTextPixels({reinterpret_cast<const uint8_t*>(box.data()), w, h, 4, 2, 1, 0}), 0)
        << "the notice lies under the progress text";
    // The progress text: white pixels with their black shadow one pixel down and right.
    const auto channels = [&](int x, int y, auto test) {
        const uint32_t p = box[static_cast<size_t>(y) * w + x];
        return test(static_cast<int>((p >> 16) & 0xFF)) && test(static_cast<int>((p >> 8) & 0xFF)) &&
               test(static_cast<int>(p & 0xFF));
    };
    int shadowed = 0;
    for (int y = 0; y + 1 < h; y++)
        for (int x = 0; x + 1 < w; x++)
            if (channels(x, y, [](int ch) { return ch >= 224; }) &&
                channels(x + 1, y + 1, [](int ch) { return ch < 64; }))
                shadowed++;
    EXPECT_GT(shadowed, 30) << "the progress text does not show";
    m_run.Click(s.m_back);
    EXPECT_FALSE(s.m_exporting);
}

INSTANTIATE_TEST_SUITE_P(ExportScreen, ExportWindow, testing::Bool(), [](const testing::TestParamInfo<bool>& info) {
    return std::string(info.param ? "FromTheBackBuffer" : "FromTheCapture");
});

// ---- Folder window and mail -------------------------------------------------------------------

class ExportScreenPrograms : public RecordingPrograms
{
protected:
    void SetUp() override
    {
        RecordingPrograms::SetUp();
        m_run.Start();
    }
    void TearDown() override
    {
        m_run.Stop();
        RecordingPrograms::TearDown();
    }
    ExportScreenRun m_run;
};

TEST_F(ExportScreenPrograms, TheFolderButtonOpensTheVideosFolder)
{
    AddProgram("xdg-open");
    m_run.Click(m_run.Screen().m_myVideos);
    const std::vector<std::string> args = WaitForArguments("xdg-open");
    EXPECT_EQ(args, std::vector<std::string>{m_run.Videos().string()});
    EXPECT_TRUE(m_run.Screen().Notice().empty());
}

TEST_F(ExportScreenPrograms, F10MailsOnlyAnExistingExportedVideo)
{
    AddProgram("xdg-email");
    ExportVideo& s = m_run.Screen();
    // Nothing exported yet.
    g_exportPath.clear();
    m_run.Key(kF10Key);
    EXPECT_NE(s.Notice().find("no exported video"), std::string::npos) << s.Notice();
    // A video that has since gone.
    g_exportPath = (m_run.Videos() / "scenoria001.avi").string();
    m_run.Key(kF10Key);
    EXPECT_NE(s.Notice().find("no exported video"), std::string::npos) << s.Notice();
    EXPECT_FALSE(Exists(RecordPath("xdg-email")));
    // A video that cannot be looked up is not "none": the screen says why, and where it is.
    fs::create_directories(m_run.Videos());
    std::ofstream(g_exportPath) << "video";
    filesteps::Refuse(FileStep::kLook, "scenoria001.avi", EACCES);
    m_run.Key(kF10Key);
    filesteps::ClearRefused();
    EXPECT_EQ(s.Notice(), "The last video cannot be mailed: scenoria001.avi: Permission denied (in " +
                              m_run.Videos().string() + ").");
    EXPECT_FALSE(Exists(RecordPath("xdg-email")));

    // An exported video, its name with spaces and quotes.
    g_exportPath = (m_run.Videos() / "it's a \"take\".avi").string();
    std::ofstream(g_exportPath) << "video";
    s.ShowNotice("");
    m_run.Key(kF10Key);
    const std::vector<std::string> args = WaitForArguments("xdg-email");
    ASSERT_FALSE(args.empty());
    EXPECT_EQ(args.back(), g_exportPath);
    EXPECT_EQ(args[args.size() - 2], "--attach");
    EXPECT_TRUE(s.Notice().empty()) << s.Notice();
}

// F10 mails the last video exported whole: none while an export is being written, and the one
// before after a later export is cancelled.
TEST_F(ExportScreenPrograms, F10MailsTheLastVideoExportedWhole)
{
    AddProgram("xdg-email");
    // Each run of the mail program is counted.
    const std::string runs = m_folder + "/xdg-email.runs";
    std::ofstream(m_folder + "/xdg-email", std::ios::app) << "echo run >> '" << runs << "'\n";
    ExportVideo& s = m_run.Screen();
    m_run.SetInterval(5.0f, 6.0f);
    m_run.Click(s.m_export);
    ASSERT_TRUE(s.m_exporting);
    m_run.Turn();
    const std::string video = s.m_file.FinalPath();
    ASSERT_TRUE(Exists(s.m_file.WritingPath())) << "the file is being written";
    EXPECT_FALSE(Exists(video));

    m_run.Key(kF10Key);
    EXPECT_TRUE(s.m_exporting);
    EXPECT_NE(s.Notice().find("still being exported"), std::string::npos) << s.Notice();

    int turns = 0;
    while (s.m_exporting && turns < kMaxTurns && m_run.Turn())
        turns++;
    ASSERT_FALSE(s.m_exporting);
    ASSERT_NE(s.m_exportedTime, 0u);
    EXPECT_EQ(fs::path(video).filename(), "scenoria001.avi");
    EXPECT_TRUE(Exists(video));
    EXPECT_EQ(g_exportPath, video);
    EXPECT_TRUE(s.Notice().empty()) << "the end takes down the notice it makes untrue: " << s.Notice();
    m_run.Key(kF10Key);
    std::vector<std::string> args = WaitForArguments("xdg-email");
    ASSERT_FALSE(args.empty());
    EXPECT_EQ(args.back(), video);
    ASSERT_TRUE(m_run.TurnUntil([&] { return s.m_mailProgram.Idle(); }));
    std::ifstream in(runs);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "run\n") << "the mail program ran once";

    // A later export, cancelled: F10 still mails the last whole video.
    fs::remove(RecordPath("xdg-email"));
    m_run.Click(s.m_export);
    ASSERT_TRUE(s.m_exporting);
    m_run.Turn();
    EXPECT_EQ(fs::path(s.m_file.FinalPath()).filename(), "scenoria002.avi");
    m_run.Key(kEscapeKey);
    ASSERT_FALSE(s.m_exporting);
    EXPECT_EQ(s.Notice(), "The export was cancelled; no file was kept.");
    m_run.Key(kF10Key);
    args = WaitForArguments("xdg-email");
    ASSERT_FALSE(args.empty());
    EXPECT_EQ(args.back(), video);
}

// As an ordinary user, a videos folder that may not be searched, one on its way that may not be,
// and a file in its place: the export and the folder button name the folder to fix with its
// path and the system's reason, the export says nothing was exported, and nothing is written.
TEST_F(ExportScreenPrograms, AVideosFolderThatRefusesIsNamedByTheExportAndTheFolderButton)
{
    AddProgram("xdg-open");
    ExportVideo& s = m_run.Screen();
    m_run.SetInterval(1.0f, 3.0f);
    const std::string documents = (m_run.Home() / "Documents").string();
    const std::string videos = m_run.Videos().string();
    const std::string unreachable =
        videos + " cannot be reached: " + documents + " cannot be searched (Permission denied)";
    const std::string madeOver = "The folder " + videos + " cannot be made: a file is in its place";
    const struct
    {
        const char* what;
        std::string folder; // the one that refuses
        RefusedParent::Kind kind;
        std::string exportNotice;
        std::string buttonNotice;
    } cases[] = {
        {"the videos folder may not be searched", videos, RefusedParent::Kind::kUnsearchable,
         "The videos folder " + videos + " cannot be searched (Permission denied); nothing was exported.",
         "The videos folder " + videos + " cannot be searched (Permission denied)."},
        {"the documents folder may not be searched", documents, RefusedParent::Kind::kUnsearchable,
         "The videos folder " + unreachable + "; nothing was exported.", "The videos folder " + unreachable + "."},
        {"a file in the videos folder's place", videos, RefusedParent::Kind::kFile,
         madeOver + "; nothing was exported.", madeOver + "."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(m_run.Videos());
        WriteText(m_run.Videos() / "scenoria001.avi", "an earlier video");
        {
            RefusedParent refused(c.folder, c.kind);
            m_run.Export();
            EXPECT_EQ(s.Notice(), c.exportNotice);
            EXPECT_FALSE(s.m_exporting);
            m_run.Click(s.m_myVideos);
            EXPECT_EQ(s.Notice(), c.buttonNotice);
        }
        EXPECT_EQ(FolderNameSet(m_run.Videos()), std::set<std::string>{"scenoria001.avi"});
        EXPECT_EQ(ReadText(m_run.Videos() / "scenoria001.avi"), "an earlier video");
        EXPECT_EQ(s.m_exportedTime, 0u);
        EXPECT_TRUE(g_exportPath.empty());
        EXPECT_FALSE(Exists(RecordPath("xdg-open"))) << "no folder window was asked for";
    }
}

TEST_F(ExportScreenPrograms, WithoutAMailProgramTheUserIsTold)
{
    fs::create_directories(m_run.Videos());
    g_exportPath = (m_run.Videos() / "scenoria001.avi").string();
    std::ofstream(g_exportPath) << "video";
    m_run.Key(kF10Key);
    EXPECT_NE(m_run.Screen().Notice().find("No mail program"), std::string::npos) << m_run.Screen().Notice();
    EXPECT_TRUE(m_run.Turn());
}

} // namespace

namespace {

// The folder window and mail: a program that starts and then fails is reported on the screen;
// one that succeeds leaves no notice.
struct ProgramCase
{
    const char* name;
    const char* program;
    bool mail;
    const char* notice;
};

class ExportScreenProgramEnds : public ExportScreenPrograms, public testing::WithParamInterface<ProgramCase>
{
protected:
    // Presses the folder button, or F10 with an exported video.
    void Request()
    {
        ExportVideo& s = m_run.Screen();
        if (!GetParam().mail) {
            m_run.Click(s.m_myVideos);
            return;
        }
        fs::create_directories(m_run.Videos());
        g_exportPath = (m_run.Videos() / "scenoria001.avi").string();
        std::ofstream(g_exportPath) << "video";
        m_run.Key(kF10Key);
    }
    win32::ProgramWatch& Watch()
    {
        ExportVideo& s = m_run.Screen();
        return GetParam().mail ? s.m_mailProgram : s.m_folderProgram;
    }
};

TEST_P(ExportScreenProgramEnds, AFailedProgramIsToldOnTheScreen)
{
    AddFailingProgram(GetParam().program);
    ExportVideo& s = m_run.Screen();
    Request();
    std::string notice = GetParam().notice;
    if (const size_t at = notice.find("<videos>"); at != std::string::npos)
        notice.replace(at, std::strlen("<videos>"), m_run.Videos().string());
    EXPECT_TRUE(m_run.TurnUntil([&] { return s.Notice() == notice; })) << s.Notice();
    EXPECT_EQ(m_run.m_app->CurrentState(), &s);
}

TEST_P(ExportScreenProgramEnds, ASucceedingProgramLeavesNoNotice)
{
    AddProgram(GetParam().program);
    ExportVideo& s = m_run.Screen();
    Request();
    EXPECT_FALSE(WaitForArguments(GetParam().program).empty());
    ASSERT_TRUE(m_run.TurnUntil([&] { return Watch().Idle(); }));
    EXPECT_TRUE(s.Notice().empty()) << s.Notice();
}

INSTANTIATE_TEST_SUITE_P(
    ExportScreen, ExportScreenProgramEnds,
    testing::Values(ProgramCase{"FolderWindow", "xdg-open", false, "No program could open the videos folder <videos>."},
                    ProgramCase{"Mail", "xdg-email", true, "No mail program could take the video."}),
    [](const testing::TestParamInfo<ProgramCase>& info) { return info.param.name; });

} // namespace
