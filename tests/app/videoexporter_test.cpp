/*
 * Exercises VideoExporter's static calls end to end. Start takes the song, the output path, the
 * source and output sizes, the bit rate, frame rate, duration in seconds, an audio offset in ms,
 * the interval's start in ms and a channel order. WriteFrame hands in one capture image, and
 * Finish closes the export and returns 0 or -1. Test pictures are drawn top-down in RGB and turned
 * into bottom-up BGR captures, and the results are read back with the exportcheck helpers and
 * ffmpeg to check codecs, sizes, frame counts, colours, box positions and sound. Failures must
 * reach the error reporter once, from the calling thread, through CollectReport, and ScalePicture
 * is also tested alone.
 */
#include "videoexporter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "app/export_checks.h"
#include "vekerror.h"
#include "vekreport.h"

namespace {

using namespace exportcheck;

const std::string kSong = std::string(SCENORIA_CONTENT_DIR) + "/sounds/music02.mp3";

constexpr int kSourceWidth = 640;
constexpr int kSourceHeight = 480;
constexpr int kFps = 24;
// Order 5 reverses each byte triple (10, 20, 30 becomes 30, 20, 10 below), turning the capture's
// blue, green, red back into red, green, blue.
constexpr int kSwapBgrToRgb = 5;

// Parallel lists: report i came from thread i, so a test can tell which thread reported.
std::vector<std::string> g_reports;
std::vector<std::thread::id> g_reportThreads;
void CollectReport(const char* text)
{
    g_reports.push_back(text);
    g_reportThreads.push_back(std::this_thread::get_id());
}

// Frequency of a tone from its rising zero crossings over [from, to) seconds.
double ToneFrequency(const std::vector<int16_t>& s, int rate, double from, double to)
{
    // Counts rising zero crossings between samples from * rate and to * rate, with the end clipped
    // to the sound's length. It then divides the whole cycles between the first and last crossing
    // by the samples they span. At 16000 Hz a 500 Hz tone crosses every 32 samples, so 11
    // crossings span 320 samples and give 10 * 16000 / 320 = 500. Fewer than two crossings give 0.
    const size_t a = static_cast<size_t>(from * rate), b = std::min(s.size(), static_cast<size_t>(to * rate));
    size_t first = 0, last = 0;
    int crossings = 0;
    for (size_t i = a + 1; i < b; i++) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            if (crossings == 0)
                first = i;
            last = i;
            crossings++;
        }
    }
    return crossings > 1 ? (crossings - 1) * static_cast<double>(rate) / static_cast<double>(last - first) : 0.0;
}

// The picture meant to be seen in frame n, top-down RGB: four coloured quadrants, a moving
// white box with dark lettering strokes.
std::vector<uint8_t> Picture(int n)
{
    std::vector<uint8_t> p(kSourceWidth * kSourceHeight * 3);
    // The box is 160 by 60 pixels at y 180 and moves 6 pixels a frame, wrapping at 480 so it never
    // runs past the right edge: frame 85 puts it at 510 mod 480 = 30.
    const int boxX = (n * 6) % (kSourceWidth - 160), boxY = 180;
    for (int y = 0; y < kSourceHeight; y++)
        for (int x = 0; x < kSourceWidth; x++) {
            uint8_t* q = &p[(y * kSourceWidth + x) * 3];
            const bool right = x >= kSourceWidth / 2, bottom = y >= kSourceHeight / 2;
            // Red top left, green top right, blue bottom left, yellow bottom right. None has all
            // three bytes above 200, which lets BoxX find only the white box.
            const uint8_t quadrant[4][3] = {{220, 30, 30}, {30, 200, 40}, {30, 40, 220}, {230, 220, 40}};
            const uint8_t* c = quadrant[(bottom ? 2 : 0) + (right ? 1 : 0)];
            q[0] = c[0];
            q[1] = c[1];
            q[2] = c[2];
            if (x >= boxX && x < boxX + 160 && y >= boxY && y < boxY + 60) {
                // Dark strokes cover rows 16 to 44 of the box and the first 6 of every 20 columns.
                const bool stroke = (y - boxY) > 15 && (y - boxY) < 45 && ((x - boxX) % 20) < 6;
                q[0] = q[1] = q[2] = stroke ? 20 : 245;
            }
        }
    return p;
}

// The picture as the capture image holds it: bottom-up rows of blue, green, red bytes.
std::vector<uint8_t> Capture(const std::vector<uint8_t>& picture)
{
    std::vector<uint8_t> c(picture.size());
    for (int y = 0; y < kSourceHeight; y++)
        for (int x = 0; x < kSourceWidth; x++) {
            const uint8_t* from = &picture[(y * kSourceWidth + x) * 3];
            // Row y goes to row height - 1 - y and the bytes of each pixel are reversed, so the
            // exporter has to undo both.
            uint8_t* to = &c[((kSourceHeight - 1 - y) * kSourceWidth + x) * 3];
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
        }
    return c;
}

// A 16-bit PCM WAV of two tones (first half, second half), the same in every channel.
void WriteTwoToneWav(const std::string& path, int rate, int channels, double seconds, double tone1, double tone2)
{
    // For example, 22050 Hz mono for 4 s is 88200 frames and 176400 data bytes.
    const uint32_t frames = static_cast<uint32_t>(rate * seconds);
    const uint32_t dataSize = frames * channels * 2;
    std::ofstream f(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF", 4);
    // The RIFF size counts the 36 header bytes after it, plus the data.
    u32(36 + dataSize);
    f.write("WAVEfmt ", 8);
    // A 16-byte fmt chunk for PCM (format 1), then a byte rate of rate * channels * 2 and a block
    // size of channels * 2 for 16-bit samples.
    u32(16);
    u16(1);
    u16(static_cast<uint16_t>(channels));
    u32(static_cast<uint32_t>(rate));
    u32(static_cast<uint32_t>(rate * channels * 2));
    u16(static_cast<uint16_t>(channels * 2));
    u16(16);
    f.write("data", 4);
    u32(dataSize);
    double phase = 0.0;
    for (uint32_t i = 0; i < frames; i++) {
        const double tone = i < frames / 2 ? tone1 : tone2;
        // The phase carries on across the tone change at frames / 2, so the wave has no jump
        // there.
        phase += 2.0 * M_PI * tone / rate;
        const int16_t v = static_cast<int16_t>(12000.0 * std::sin(phase));
        for (int c = 0; c < channels; c++)
            u16(static_cast<uint16_t>(v));
    }
}

class VideoExporterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/scenoria-export-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
        // Turns message boxes off so a failure cannot stall the run, and sends reports to
        // CollectReport.
        m_reporter.SetMessageBoxes(false);
        m_reporter.SetCallback(&CollectReport);
        // The global reporter points into the fixture, and TearDown clears it again.
        g_vekReporter = &m_reporter;
        g_reports.clear();
        g_reportThreads.clear();
    }
    void TearDown() override
    {
        // Ends any export that a failed assertion left open, so the next test starts with none
        // open.
        VideoExporter::Finish();
        g_vekReporter = nullptr;
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    // Hands frames in as the export screen does, then finishes. The result of Finish.
    int Export(int frames)
    {
        // The loop stops at the first WriteFrame that fails; either way, Finish's result is
        // returned.
        for (int n = 0; n < frames; n++) {
            const std::vector<uint8_t> capture = Capture(Picture(n));
            if (VideoExporter::WriteFrame(capture.data()) != 0)
                break;
        }
        return VideoExporter::Finish();
    }

    std::string m_folder;
    ivekErrorReporter9 m_reporter;
};

// ---- Both formats from the content song ----------------------------------------------------

struct FormatCase
{
    const char* extension;
    int bitRate;
    int width, height;
    const char* videoCodec;
    const char* audioCodec;
    const char* sampleRate;
    const char* channels;
    double minCorrelation; // AMR-NB at 4.75 kbit/s keeps little of a waveform that is not speech
};

class ExportFormats : public VideoExporterTest, public testing::WithParamInterface<FormatCase>
{};

TEST_P(ExportFormats, TenSecondIntervalOfTheSong)
{
    const FormatCase& f = GetParam();
    const std::string out = m_folder + "/scenoria001." + f.extension;
    constexpr int kIntervalStartMs = 10000;
    constexpr int kDuration = 11; // (int)d + 1 for a 10 s interval
    ASSERT_EQ(VideoExporter::Start(kSong.c_str(), out.c_str(), kSourceWidth, kSourceHeight, f.bitRate, kFps, kDuration,
                                   f.width, f.height, 0, 0, kIntervalStartMs, kSwapBgrToRgb),
              0)
        << VideoExporter::LastError();
    // More frames than the duration holds: the rest write nothing.
    ASSERT_EQ(Export(kFps * kDuration + 12), 0) << VideoExporter::LastError();
    EXPECT_TRUE(g_reports.empty());

    auto video = Probe(out, "v:0");
    EXPECT_EQ(video["codec_name"], f.videoCodec);
    EXPECT_EQ(video["width"], std::to_string(f.width));
    EXPECT_EQ(video["height"], std::to_string(f.height));
    EXPECT_EQ(video["r_frame_rate"], "24/1");
    // 24 * 11 = 264 frames, even though 276 pictures were handed in.
    EXPECT_EQ(video["nb_read_frames"], std::to_string(kFps * kDuration));
    EXPECT_NEAR(atof(video["duration"].c_str()), kDuration, 0.1);
    auto audio = Probe(out, "a:0");
    EXPECT_EQ(audio["codec_name"], f.audioCodec);
    EXPECT_EQ(audio["sample_rate"], f.sampleRate);
    EXPECT_EQ(audio["channels"], f.channels);

    // The first second decodes cleanly.
    EXPECT_EQ(RunCommand("ffmpeg -v error -i '" + out + "' -frames:v 24 -f null - 2>&1"), "");

    // The first picture: scaled, upright and in its own colours.
    const std::string raw = RunCommand("ffmpeg -v error -i '" + out + "' -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
    ASSERT_EQ(raw.size(), static_cast<size_t>(f.width * f.height * 3));
    const std::vector<uint8_t> picture = Picture(0);
    double difference = 0.0;
    for (int y = 0; y < f.height; y++)
        for (int x = 0; x < f.width; x++)
            for (int c = 0; c < 3; c++) {
                // Each output pixel is compared with the source pixel it scales from. A mean
                // difference under 12 per byte leaves room for the codecs' loss.
                const int sx = x * kSourceWidth / f.width, sy = y * kSourceHeight / f.height;
                difference += std::abs(static_cast<int>(static_cast<uint8_t>(raw[(y * f.width + x) * 3 + c])) -
                                       picture[(sy * kSourceWidth + sx) * 3 + c]);
            }
    EXPECT_LT(difference / raw.size(), 12.0);
    auto at = [&](int x, int y, int c) { return static_cast<uint8_t>(raw[(y * f.width + x) * 3 + c]); };
    // Points an eighth in from the left edge, near the top and near the bottom, lie outside the
    // box, so they tell an upright RGB picture from a flipped or channel-swapped one.
    EXPECT_GT(at(f.width / 8, f.height / 8, 0), 180); // red at the top left
    EXPECT_LT(at(f.width / 8, f.height / 8, 2), 80);
    EXPECT_GT(at(f.width / 8, f.height * 7 / 8, 2), 180); // blue at the bottom left
    EXPECT_LT(at(f.width / 8, f.height * 7 / 8, 0), 80);

    // The sound is the song from the interval's start.
    constexpr int kRate = 8000;
    const std::vector<int16_t> exported = DecodeAudio(out, kRate);
    const std::vector<int16_t> song = DecodeAudio(kSong, kRate);
    // Both sounds are decoded to 8000 Hz, and the exported sound must last 11 s within 0.15 s.
    EXPECT_NEAR(exported.size() / static_cast<double>(kRate), kDuration, 0.15);
    long lag = 0;
    // Two seconds of export from 2 s on must match the song near 12 s, since the interval starts
    // 10000 ms in; the lag found must be 12 s within 0.1 s.
    const double correlation =
        BestCorrelation(exported, 2 * kRate, 2 * kRate, song, 12 * kRate, kRate * 15 / 100, &lag);
    EXPECT_GT(correlation, f.minCorrelation);
    EXPECT_NEAR(lag / static_cast<double>(kRate), 12.0, 0.1);
}

INSTANTIATE_TEST_SUITE_P(VideoExporter, ExportFormats,
                         testing::Values(FormatCase{"avi", 448000, 320, 240, "mpeg4", "mp3", "44100", "2", 0.9},
                                         FormatCase{"3gp", 64000, 128, 96, "h263", "amr_nb", "8000", "1", 0.35}),
                         [](const testing::TestParamInfo<FormatCase>& info) { return info.param.extension; });

// ---- WAV songs keep their pitch and speed ---------------------------------------------------

struct WavCase
{
    const char* name;
    int rate;
    int channels;
    const char* extension;
    int width, height;
};

class ExportWav : public VideoExporterTest, public testing::WithParamInterface<WavCase>
{};

TEST_P(ExportWav, TonesKeepTheirPitchAndPlace)
{
    const WavCase& w = GetParam();
    const std::string song = m_folder + "/music02.wav";
    // Four seconds of song, at 500 Hz until 2 s and 1500 Hz after, of which the export takes 3 s.
    WriteTwoToneWav(song, w.rate, w.channels, 4.0, 500.0, 1500.0);
    const std::string out = m_folder + "/tones." + w.extension;
    ASSERT_EQ(VideoExporter::Start(song.c_str(), out.c_str(), kSourceWidth, kSourceHeight, 64000, kFps, 3, w.width,
                                   w.height, 0, 0, 0, kSwapBgrToRgb),
              0)
        << VideoExporter::LastError();
    ASSERT_EQ(Export(3 * kFps), 0) << VideoExporter::LastError();

    constexpr int kRate = 16000;
    const std::vector<int16_t> sound = DecodeAudio(out, kRate);
    // The decoded length must be the 3 s asked for, not the song's 4 s.
    EXPECT_NEAR(sound.size() / static_cast<double>(kRate), 3.0, 0.1);
    // The tone changes at 2 s of the song; the exporter drops the song's first packet.
    EXPECT_NEAR(ToneFrequency(sound, kRate, 0.3, 1.5), 500.0, 10.0);
    EXPECT_NEAR(ToneFrequency(sound, kRate, 2.2, 2.9), 1500.0, 30.0);
}

INSTANTIATE_TEST_SUITE_P(VideoExporter, ExportWav,
                         testing::Values(WavCase{"Mono22kToAvi", 22050, 1, "avi", 320, 240},
                                         WavCase{"Stereo48kTo3gp", 48000, 2, "3gp", 128, 96}),
                         [](const testing::TestParamInfo<WavCase>& info) { return info.param.name; });

TEST_F(VideoExporterTest, AudioOffsetStartsTheSongLater)
{
    const std::string song = m_folder + "/music02.wav";
    WriteTwoToneWav(song, 22050, 1, 4.0, 500.0, 1500.0);
    const std::string out = m_folder + "/late.avi";
    // The tenth argument, 1000, is the audio offset in ms.
    ASSERT_EQ(VideoExporter::Start(song.c_str(), out.c_str(), kSourceWidth, kSourceHeight, 448000, kFps, 3, 320, 240,
                                   1000, 0, 0, kSwapBgrToRgb),
              0);
    ASSERT_EQ(Export(3 * kFps), 0);
    constexpr int kRate = 16000;
    const std::vector<int16_t> sound = DecodeAudio(out, kRate);
    ASSERT_GT(sound.size(), static_cast<size_t>(2.9 * kRate));
    double energy = 0.0;
    // Samples 800 to 14399, from 0.05 s to 0.9 s, must be near silent: their root mean square over
    // kRate * 17 / 20 = 13600 samples must stay under 50, against the tones' peak of 12000.
    for (size_t i = kRate / 20; i < kRate * 9 / 10; i++)
        energy += static_cast<double>(sound[i]) * sound[i];
    EXPECT_LT(std::sqrt(energy / (kRate * 17 / 20)), 50.0);
    // The song's first tone (2 s long) follows the silent second.
    EXPECT_NEAR(ToneFrequency(sound, kRate, 1.3, 2.8), 500.0, 10.0);
}

// ---- The AMR-NB encoder's rate --------------------------------------------------------------

std::vector<std::string> g_codecMessages;
void CollectCodecMessage(void*, int level, const char* format, va_list args)
{
    // libavutil numbers its levels from most severe upward, so anything above AV_LOG_WARNING is
    // information or debugging and is dropped.
    if (level > AV_LOG_WARNING)
        return;
    char text[1024];
    // vsnprintf cuts longer messages to 1023 characters.
    vsnprintf(text, sizeof text, format, args);
    g_codecMessages.push_back(text);
}

TEST_F(VideoExporterTest, TheAmrNbEncoderHasTheRateAskedFor)
{
    const std::string out = m_folder + "/scenoria001.3gp";
    g_codecMessages.clear();
    av_log_set_callback(&CollectCodecMessage);
    const int started = VideoExporter::Start(kSong.c_str(), out.c_str(), kSourceWidth, kSourceHeight, 64000, kFps, 1,
                                             128, 96, 0, 0, 0, kSwapBgrToRgb);
    const int finished = Export(kFps);
    // The hook covers Start and the export, and the default callback is put back before any ASSERT
    // can end the test early.
    av_log_set_callback(&av_log_default_callback);
    ASSERT_EQ(started, 0) << VideoExporter::LastError();
    EXPECT_EQ(finished, 0) << VideoExporter::LastError();
    // No warning or error from the libraries may say something is not supported.
    for (const std::string& m : g_codecMessages)
        EXPECT_EQ(m.find("not supported"), std::string::npos) << m;
    EXPECT_EQ(Probe(out, "a:0")["codec_name"], "amr_nb");
}

// ---- Pictures handed in ahead of the encoder -----------------------------------------------

// Where the white box of Picture(n) stands in a decoded top-down RGB frame of width x height:
// the mean x of its bright pixels, or -1 when none.
double BoxX(const std::string& frame, int width, int height)
{
    double sum = 0.0;
    int count = 0;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            const uint8_t* p = reinterpret_cast<const uint8_t*>(&frame[(static_cast<size_t>(y) * width + x) * 3]);
            // Requiring all three bytes above 200 catches the white box between its strokes, but
            // neither the quadrants nor the dark strokes.
            if (p[0] > 200 && p[1] > 200 && p[2] > 200) {
                sum += x;
                count++;
            }
        }
    return count > 0 ? sum / count : -1.0;
}

TEST_F(VideoExporterTest, FramesComeOutInTheOrderHandedInFromOneReusedBuffer)
{
    // As the export screen does: one capture buffer, overwritten by the next picture as soon as
    // WriteFrame returns.
    const std::string out = m_folder + "/scenoria001.avi";
    constexpr int kFrames = 2 * kFps;
    ASSERT_EQ(VideoExporter::Start(kSong.c_str(), out.c_str(), kSourceWidth, kSourceHeight, 448000, kFps, 2, 320, 240,
                                   0, 0, 0, kSwapBgrToRgb),
              0);
    // Made beforehand, so that the pictures come faster than they are encoded.
    std::vector<std::vector<uint8_t>> pictures;
    for (int n = 0; n < kFrames; n++)
        pictures.push_back(Capture(Picture(n)));
    std::vector<uint8_t> capture(pictures[0].size());
    for (const std::vector<uint8_t>& picture : pictures) {
        capture = picture;
        ASSERT_EQ(VideoExporter::WriteFrame(capture.data()), 0);
        // Zeroing the buffer as soon as WriteFrame returns means a frame read from it later would
        // show no box, and BoxX would then give -1.
        std::fill(capture.begin(), capture.end(), 0);
    }
    ASSERT_EQ(VideoExporter::Finish(), 0) << VideoExporter::LastError();

    constexpr int kWidth = 320, kHeight = 240;
    const std::string raw =
        RunCommand("ffmpeg -v error -i '" + out + "' -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -");
    const size_t frameBytes = static_cast<size_t>(kWidth) * kHeight * 3;
    ASSERT_EQ(raw.size(), frameBytes * kFrames);
    for (int n = 0; n < kFrames; n++) {
        SCOPED_TRACE(n);
        // The box moves 6 source pixels (3 video pixels) a frame.
        const double expected = ((n * 6) % (kSourceWidth - 160) + 80) * kWidth / static_cast<double>(kSourceWidth);
        EXPECT_NEAR(BoxX(raw.substr(frameBytes * n, frameBytes), kWidth, kHeight), expected, 1.5);
    }
}

TEST_F(VideoExporterTest, FinishingMidwayWritesEveryPictureHandedIn)
{
    // A cancel finishes the export at once: the pictures still waiting are written first.
    const std::string out = m_folder + "/scenoria001.3gp";
    ASSERT_EQ(VideoExporter::Start(kSong.c_str(), out.c_str(), kSourceWidth, kSourceHeight, 64000, kFps, 3, 128, 96, 0,
                                   0, 0, kSwapBgrToRgb),
              0);
    // kFps + 5 = 29 pictures go into a 3 s export that has room for 72, and all 29 must be in the
    // file with the exporter closed.
    ASSERT_EQ(Export(kFps + 5), 0) << VideoExporter::LastError();
    EXPECT_FALSE(VideoExporter::IsOpen());
    EXPECT_EQ(Probe(out, "v:0")["nb_read_frames"], std::to_string(kFps + 5));
    EXPECT_TRUE(g_reports.empty());
}

// ---- Failures -------------------------------------------------------------------------------

TEST_F(VideoExporterTest, FailuresAreReportedAndLeaveNoFile)
{
    const std::string corrupt = m_folder + "/corrupt.mp3";
    {
        std::ofstream f(corrupt, std::ios::binary);
        for (int i = 0; i < 20000; i++)
            f.put(static_cast<char>((i * 7919) % 251));
    }
    const std::string full = m_folder + "/full.avi";
    // Writes through this link to /dev/full fail with "No space left on device".
    ASSERT_EQ(symlink("/dev/full", full.c_str()), 0);
    // A full disk under the caller's descriptor: the file stays the caller's.
    const std::string fullHeld = m_folder + "/full-held.avi";
    ASSERT_EQ(symlink("/dev/full", fullHeld.c_str()), 0);
    // The caller opens this file and hands the descriptor to Start, and it must still be open
    // after the failure.
    const int held = open(fullHeld.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);

    struct Case
    {
        const char* what;
        std::string song;
        std::string out;
        std::string says; // the end of the failure's text, the system's reason; empty: not checked
        // The default has Start open the path itself; other values are a descriptor the caller
        // holds.
        int outputFile = VideoExporter::kOpenOutputPath;
    } cases[] = {
        {"missing folder", kSong, m_folder + "/gone/scenoria001.avi",
         "could not open " + m_folder + "/gone/scenoria001.avi: No such file or directory"},
        {"corrupt song", corrupt, m_folder + "/scenoria002.avi", ""},
        {"missing song", m_folder + "/none.mp3", m_folder + "/scenoria003.avi", ""},
        {"full disk", kSong, full, "Could not write " + full + ": No space left on device"},
        {"full disk, the caller's descriptor", kSong, fullHeld,
         "Could not write " + fullHeld + ": No space left on device", held},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_reports.clear();
        g_reportThreads.clear();
        int result = VideoExporter::Start(c.song.c_str(), c.out.c_str(), kSourceWidth, kSourceHeight, 448000, kFps, 3,
                                          320, 240, 0, 0, 0, kSwapBgrToRgb, c.outputFile);
        // A failure found at Start ends the case there; any other must come out of WriteFrame or
        // Finish, and either way the result is -1.
        if (result == 0)
            result = Export(3 * kFps);
        EXPECT_EQ(result, -1);
        EXPECT_FALSE(VideoExporter::LastError().empty());
        if (!c.says.empty()) {
            EXPECT_EQ(VideoExporter::LastError(), c.says);
        }
        ASSERT_FALSE(g_reports.empty());
        EXPECT_EQ(g_reports.back(), VideoExporter::LastError());
        // Once, from the thread that called.
        EXPECT_EQ(g_reports.size(), 1u);
        EXPECT_EQ(g_reportThreads.back(), std::this_thread::get_id());
        // After a failure the exporter is closed: WriteFrame refuses with -1, and Finish has
        // nothing left to do.
        EXPECT_FALSE(VideoExporter::IsOpen());
        EXPECT_EQ(VideoExporter::WriteFrame(nullptr), -1);
        EXPECT_EQ(VideoExporter::Finish(), 0);
        const bool callers = c.outputFile != VideoExporter::kOpenOutputPath;
        // The output must be gone unless it belongs to the caller, whose file stays.
        EXPECT_EQ(Exists(c.out), callers);
        if (callers) {
            EXPECT_NE(fcntl(c.outputFile, F_GETFD), -1) << "the caller's descriptor stays open";
        }
    }
    close(held);

    // The next export works.
    const std::string out = m_folder + "/scenoria004.avi";
    ASSERT_EQ(VideoExporter::Start(kSong.c_str(), out.c_str(), kSourceWidth, kSourceHeight, 448000, kFps, 1, 320, 240,
                                   0, 0, 0, kSwapBgrToRgb),
              0);
    // A successful Start clears the text of the last failure.
    EXPECT_TRUE(VideoExporter::LastError().empty());
    EXPECT_EQ(Export(kFps), 0);
    EXPECT_EQ(Probe(out, "v:0")["nb_read_frames"], "24");
}

TEST_F(VideoExporterTest, FinishWhenIdleOrTwiceDoesNothing)
{
    // Finish with nothing open returns 0. A second Finish after a real one leaves the file's size
    // unchanged, and WriteFrame afterwards returns -1.
    EXPECT_EQ(VideoExporter::Finish(), 0);
    const std::string out = m_folder + "/scenoria001.avi";
    ASSERT_EQ(VideoExporter::Start(kSong.c_str(), out.c_str(), kSourceWidth, kSourceHeight, 448000, kFps, 1, 320, 240,
                                   0, 0, 0, kSwapBgrToRgb),
              0);
    EXPECT_EQ(VideoExporter::Finish(), 0);
    const auto size = std::filesystem::file_size(out);
    EXPECT_EQ(VideoExporter::Finish(), 0);
    EXPECT_EQ(std::filesystem::file_size(out), size);
    EXPECT_EQ(VideoExporter::WriteFrame(nullptr), -1);
}

// ---- The pixel copy -------------------------------------------------------------------------

TEST(VideoExporterPicture, ChannelOrdersPlaceTheSourceBytes)
{
    // One pixel with bytes 10, 20, 30.
    const uint8_t source[3] = {10, 20, 30};
    // Orders 0 to 5 each place the three source bytes differently, and order 2 copies them as they
    // are. Orders 6 and -1 lie outside that range and give order 0's placement.
    const struct
    {
        int order;
        uint8_t expected[3];
    } cases[] = {
        {0, {10, 30, 20}}, {1, {20, 30, 10}}, {2, {10, 20, 30}}, {3, {30, 10, 20}},
        {4, {20, 10, 30}}, {5, {30, 20, 10}}, {6, {10, 30, 20}}, {-1, {10, 30, 20}},
    };
    for (const auto& c : cases) {
        uint8_t out[3] = {};
        VideoExporter::ScalePicture(source, 1, 1, out, 1, 1, c.order);
        EXPECT_EQ(std::vector<uint8_t>(out, out + 3), std::vector<uint8_t>(c.expected, c.expected + 3))
            << "order " << c.order;
    }
}

TEST(VideoExporterPicture, NearestPixelsWithTheRowsFlipped)
{
    // A 4 x 4 source, bottom-up; the byte triple of pixel (column c, buffer row b) is
    // (16 b + c, 0, 0).
    std::vector<uint8_t> source(4 * 4 * 3, 0);
    for (int b = 0; b < 4; b++)
        for (int c = 0; c < 4; c++)
            source[(b * 4 + c) * 3] = static_cast<uint8_t>(16 * b + c);
    uint8_t out[2 * 2 * 3];
    // Order 2 keeps the bytes in place, so the first byte, 16 b + c, tells which source pixel each
    // output pixel took. Output row y comes from buffer row 3 - 2y, so output row 1 takes buffer
    // row 1.
    VideoExporter::ScalePicture(source.data(), 4, 4, out, 2, 2, 2);
    // Output row 0 is the source's last buffer row, taking columns 0 and 2.
    EXPECT_EQ(out[0], 16 * 3 + 0);
    EXPECT_EQ(out[3], 16 * 3 + 2);
    EXPECT_EQ(out[6], 16 * 1 + 0);
    EXPECT_EQ(out[9], 16 * 1 + 2);
    // Enlarging repeats pixels: 2 x 1 to 4 x 2.
    const uint8_t small[2 * 3] = {1, 0, 0, 2, 0, 0};
    uint8_t big[4 * 2 * 3];
    VideoExporter::ScalePicture(small, 2, 1, big, 4, 2, 2);
    // The first byte of each of the eight output pixels reads 1, 1, 2, 2 on both rows.
    const uint8_t firsts[8] = {big[0], big[3], big[6], big[9], big[12], big[15], big[18], big[21]};
    EXPECT_EQ(std::vector<uint8_t>(firsts, firsts + 8), (std::vector<uint8_t>{1, 1, 2, 2, 1, 1, 2, 2}));
}

} // namespace
