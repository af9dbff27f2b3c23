/*
 * Tests the mci command-string layer: parsing of open commands, error codes for commands outside
 * the supported set, truncation of replies, the interceptor hook, decoding of generated and
 * damaged audio files, and seeking and playing with or without a sound device. Test WAV files are
 * built in memory by Wav::Bytes and written into a temporary folder that MciTest creates in SetUp
 * and deletes in TearDown. Fixture tests reach the library through Send, which wraps
 * mciSendStringA with a 64-byte reply buffer. TearDown clears the interceptor and closes all
 * devices, so no alias or open file outlives a test.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "mci/mci.h"

namespace {

namespace fs = std::filesystem;

// An mp3 from the content folder, used only as source bytes for the truncated-mp3 cases.
const std::string kSong = std::string(SCENORIA_CONTENT_DIR) + "/sounds/music02.mp3";

// Writes the low 16 bits of x little-endian, low byte first, as RIFF requires: 0x1234 becomes
// 0x34, 0x12.
void Put16(std::vector<uint8_t>& v, uint32_t x)
{
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
// Little-endian 32-bit write as two halves, low half first: 0x0A0B0C0D becomes 0D 0C 0B 0A.
void Put32(std::vector<uint8_t>& v, uint32_t x)
{
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}

// A WAV file of a quiet tone.
struct Wav
{
    uint16_t tag = 1;
    uint16_t channels = 2;
    uint32_t rate = 44100;
    uint16_t bits = 16;
    double seconds = 1.0;

    // Builds the samples first so the header can carry their size. For the defaults: blockAlign =
    // 2 * 16 / 8 = 4, frames = 44100, the data is 176400 bytes and the whole file 44 bytes longer.
    std::vector<uint8_t> Bytes() const
    {
        // Bytes per frame; with channels = 0 it is zero and no samples are written, giving a
        // header with an empty data chunk.
        const uint32_t blockAlign = channels * bits / 8;
        // Truncated toward zero; for example 0.5 s at 48000 Hz gives 24000 frames.
        const uint32_t frames = uint32_t(seconds * rate);
        std::vector<uint8_t> data;
        for (uint32_t i = 0; i < frames; i++) {
            // A sine at a quarter of full scale, stepping 0.05 radians per frame, with the same
            // value on every channel.
            const double s = 0.25 * std::sin(i * 0.05);
            for (int c = 0; c < channels; c++) {
                // 8-bit samples are unsigned around 128, 16-bit are signed, and any other width is
                // written as a 4-byte float.
                if (bits == 8)
                    data.push_back(uint8_t(128 + s * 127));
                else if (bits == 16)
                    Put16(data, uint16_t(int16_t(s * 32767)));
                else {
                    float f = float(s);
                    uint32_t u;
                    // memcpy moves the float's bit pattern into an integer without breaking
                    // aliasing rules.
                    std::memcpy(&u, &f, 4);
                    Put32(data, u);
                }
            }
        }
        std::vector<uint8_t> v = {'R', 'I', 'F', 'F'};
        // The RIFF size counts everything after its own 8 bytes: "WAVE" (4) + fmt chunk (24) +
        // data chunk header (8) = 36, plus the samples.
        Put32(v, uint32_t(36 + data.size()));
        v.insert(v.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
        // Length of the fmt chunk body that follows: six fields totalling 16 bytes.
        Put32(v, 16);
        Put16(v, tag);
        Put16(v, channels);
        Put32(v, rate);
        Put32(v, rate * blockAlign);
        Put16(v, uint16_t(blockAlign));
        Put16(v, bits);
        v.insert(v.end(), {'d', 'a', 't', 'a'});
        Put32(v, uint32_t(data.size()));
        v.insert(v.end(), data.begin(), data.end());
        return v;
    }
};

// Returns an empty vector when the file cannot be opened; callers check the size themselves.
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::vector<uint8_t> data;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return data;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        data.insert(data.end(), buf, buf + n);
    fclose(f);
    return data;
}

// ASSERT_* here returns from this helper only, not from the calling test. An empty vector still
// leaves a zero-length file, because "wb" creates and truncates it.
void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    if (!bytes.empty()) {
        ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    }
    fclose(f);
}

// The zero-filled buffer makes the reply empty when the library writes nothing; replies longer
// than 63 characters are cut.
mci::MCIERROR Send(const std::string& command, std::string* reply = nullptr)
{
    char text[64] = {};
    const mci::MCIERROR result = mci::mciSendStringA(command.c_str(), text, sizeof text, nullptr);
    if (reply)
        *reply = text;
    return result;
}

class MciTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Overwrite flag 0 keeps a driver already chosen in the environment; otherwise the dummy
        // driver lets songs play without audio hardware.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        // mkdtemp replaces the XXXXXX in place, so the template must be a writable array.
        char tmpl[] = "/tmp/scenoria-mci-XXXXXX";
        dir_ = mkdtemp(tmpl);
    }
    void TearDown() override
    {
        // Devices are closed before the folder is removed so no open song still refers to its
        // files.
        mci::SetInterceptor(nullptr);
        mci::CloseAllDevices();
        fs::remove_all(dir_);
    }
    std::string File(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = dir_ + "/" + name;
        WriteAll(path, bytes);
        return path;
    }
    std::string dir_;
};

// ---- Command parsing -----------------------------------------------------------------------

struct OpenCase
{
    // The expected verdict; path and alias are checked only when it is true.
    const char* command;
    bool ok;
    const char* path;
    const char* alias;
};

// The path runs from the first quote to the quote before the last " alias ", so embedded quotes
// survive: "a\" alias b\" alias m3 wait" yields path a" alias b and alias m3. Only a trailing
// "wait" may follow the alias, the keyword is case-insensitive while the alias keeps its case, and
// the closing quote must be followed by exactly one space.
TEST(MciParse, OpenCommandTakesThePathUpToTheLastAlias)
{
    const OpenCase cases[] = {
        {"open \"sounds/music02.mp3\" alias mymusic0 wait", true, "sounds/music02.mp3", "mymusic0"},
        {"open \"a b.mp3\" alias m1", true, "a b.mp3", "m1"},
        {"OPEN \"x.wav\" alias M wait", true, "x.wav", "M"},
        {"open  \"x.wav\" alias m  wait ", true, "x.wav", "m"},
        {"open \"x.wav\"  alias m", false, nullptr, nullptr},
        {"open \"we\"ird.mp3\" alias m2 wait", true, "we\"ird.mp3", "m2"},
        {"open \"a\" alias b\" alias m3 wait", true, "a\" alias b", "m3"},
        {"open \"/tmp/x\" alias mymusic7", true, "/tmp/x", "mymusic7"},
        {"open x.mp3 alias m", false, nullptr, nullptr},
        {"open \"\" alias m", false, nullptr, nullptr},
        {"open \"a.mp3\" alias", false, nullptr, nullptr},
        {"open \"a.mp3\" alias ", false, nullptr, nullptr},
        {"open \"a.mp3\" alias m wait now", false, nullptr, nullptr},
        {"open \"a.mp3\" alias m notify", false, nullptr, nullptr},
        {"open \"a.mp3\" alias m\"", false, nullptr, nullptr},
        {"open \"a.mp3\"alias m", false, nullptr, nullptr},
        {"open \"a.mp3\" type mpegvideo", false, nullptr, nullptr},
        {"open x\"a.mp3\" alias m", false, nullptr, nullptr},
        {"opened \"a.mp3\" alias m", false, nullptr, nullptr},
        {"open", false, nullptr, nullptr},
        {"", false, nullptr, nullptr},
    };
    // ASSERT stops at the first wrong verdict, since comparing path and alias after it would be
    // meaningless.
    for (const OpenCase& c : cases) {
        mci::OpenCommand open;
        ASSERT_EQ(mci::ParseOpenCommand(c.command, &open), c.ok) << c.command;
        if (!c.ok)
            continue;
        EXPECT_EQ(open.path, c.path) << c.command;
        EXPECT_EQ(open.alias, c.alias) << c.command;
    }
}

struct CommandCase
{
    const char* command;
    mci::MCIERROR result;
};

// Every case runs against one open device; the status checks afterwards show none of them moved or
// closed it.
TEST_F(MciTest, CommandsOutsideTheSetFailAndDoNothing)
{
    const std::string wav = File("tone.wav", Wav{}.Bytes());
    ASSERT_EQ(Send("open \"" + wav + "\" alias song wait"), 0u);
    // Differs from the first open only in the alias's case, so a duplicate error here means
    // aliases match case-insensitively.
    const std::string again = "open \"" + wav + "\" alias SONG wait";
    const CommandCase cases[] = {
        {"", mci::MCIERR_UNRECOGNIZED_COMMAND},
        {"   ", mci::MCIERR_UNRECOGNIZED_COMMAND},
        {"delete song", mci::MCIERR_UNRECOGNIZED_COMMAND},
        {"record song", mci::MCIERR_UNRECOGNIZED_COMMAND},
        {"play", mci::MCIERR_MISSING_PARAMETER},
        {"play other", mci::MCIERR_INVALID_DEVICE_NAME},
        {"play song from 0", mci::MCIERR_UNRECOGNIZED_KEYWORD},
        {"close song now", mci::MCIERR_UNRECOGNIZED_KEYWORD},
        {"set song time format frames", mci::MCIERR_BAD_TIME_FORMAT},
        {"set song audio all off", mci::MCIERR_UNRECOGNIZED_KEYWORD},
        {"set song time format", mci::MCIERR_MISSING_PARAMETER},
        {"status song", mci::MCIERR_MISSING_PARAMETER},
        {"status song volume", mci::MCIERR_UNRECOGNIZED_KEYWORD},
        {"status song length position", mci::MCIERR_UNRECOGNIZED_KEYWORD},
        {"seek song", mci::MCIERR_MISSING_PARAMETER},
        {"seek song to", mci::MCIERR_MISSING_PARAMETER},
        {"seek song to start", mci::MCIERR_OUTOFRANGE},
        {"seek song to 12x", mci::MCIERR_OUTOFRANGE},
        {"seek song to 99999999999999999999", mci::MCIERR_OUTOFRANGE},
        {"seek song from 10", mci::MCIERR_UNRECOGNIZED_KEYWORD},
        {"open tone.wav", mci::MCIERR_MISSING_PARAMETER},
        {again.c_str(), mci::MCIERR_DUPLICATE_ALIAS},
    };
    for (const CommandCase& c : cases)
        EXPECT_EQ(Send(c.command), c.result) << "\"" << c.command << "\"";
    // Nothing moved or closed.
    std::string reply;
    ASSERT_EQ(Send("status song position", &reply), 0u);
    EXPECT_EQ(reply, "0");
    ASSERT_EQ(Send("status Song length wait", &reply), 0u);
    // 1000 ms is the length of the default one-second Wav.
    EXPECT_EQ(reply, "1000");
    EXPECT_EQ(Send("set song time format milliseconds"), 0u);
    EXPECT_EQ(Send("close song wait"), 0u);
    // The first close removed the alias, so a second finds no device.
    EXPECT_EQ(Send("close song wait"), mci::MCIERR_INVALID_DEVICE_NAME);
}

// A 3-byte buffer takes "1000" as "10" plus its terminator; the 'x' fill proves the terminator is
// written.
TEST_F(MciTest, ReplyIsCutToTheBufferAndTerminated)
{
    const std::string wav = File("tone.wav", Wav{}.Bytes());
    ASSERT_EQ(Send("open \"" + wav + "\" alias song wait"), 0u);
    char reply[3] = {'x', 'x', 'x'};
    ASSERT_EQ(mci::mciSendStringA("status song length", reply, sizeof reply, nullptr), 0u);
    EXPECT_STREQ(reply, "10");
    // A null reply buffer with size 0 is accepted and the command still succeeds.
    EXPECT_EQ(mci::mciSendStringA("status song length", nullptr, 0, nullptr), 0u);
    // A null command fails and still clears the reply buffer.
    EXPECT_EQ(mci::mciSendStringA(nullptr, reply, sizeof reply, nullptr), mci::MCIERR_UNRECOGNIZED_COMMAND);
    EXPECT_STREQ(reply, "");
}

TEST_F(MciTest, InterceptorAnswersInsteadOfTheDevice)
{
    std::vector<std::string> seen;
    // The hook sees each command first; returning true makes its reply and result the answer,
    // while false lets the command run normally. rfind(..., 0) == 0 is a prefix test.
    mci::SetInterceptor([&](const std::string& command, std::string& reply, mci::MCIERROR& result) {
        seen.push_back(command);
        if (command.rfind("status", 0) != 0)
            return false;
        reply = "4321";
        result = 0;
        return true;
    });
    std::string reply;
    EXPECT_EQ(Send("status nothing length", &reply), 0u);
    EXPECT_EQ(reply, "4321");
    // Not taken: executed, and there is no such device.
    EXPECT_EQ(Send("play nothing"), mci::MCIERR_INVALID_DEVICE_NAME);
    // Both commands are recorded, including the one the hook declined.
    EXPECT_EQ(seen, (std::vector<std::string>{"status nothing length", "play nothing"}));
    mci::SetInterceptor(nullptr);
    // With the hook gone the status command reaches the devices and finds no "nothing".
    EXPECT_EQ(Send("status nothing length"), mci::MCIERR_INVALID_DEVICE_NAME);
}

// ---- Decoding ------------------------------------------------------------------------------

struct FormatCase
{
    const char* name;
    Wav wav;
    int lengthMs;
};

TEST_F(MciTest, WavFormatsFfmpegDecodesAreConvertedToTheDeviceFormat)
{
    // Wav fields in order: tag, channels, rate, bits, seconds; the expected length is seconds *
    // 1000.
    const FormatCase cases[] = {
        {"stereo16.wav", Wav{1, 2, 44100, 16, 1.0}, 1000}, {"mono8.wav", Wav{1, 1, 22050, 8, 1.0}, 1000},
        {"three16.wav", Wav{1, 3, 48000, 16, 0.5}, 500},   {"float32.wav", Wav{3, 2, 32000, 32, 2.0}, 2000},
        {"UPPER.WAV", Wav{1, 2, 8000, 16, 0.25}, 250},
    };
    int n = 0;
    for (const FormatCase& c : cases) {
        const std::string path = File(c.name, c.wav.Bytes());
        // Each case needs its own alias because earlier ones stay open until TearDown.
        const std::string alias = "w" + std::to_string(n++);
        ASSERT_EQ(Send("open \"" + path + "\" alias " + alias + " wait"), 0u) << c.name;
        std::string reply;
        ASSERT_EQ(Send("status " + alias + " length", &reply), 0u);
        // A 2 ms tolerance allows for rounding of the length.
        EXPECT_NEAR(atoi(reply.c_str()), c.lengthMs, 2) << c.name;
    }
}

struct BadCase
{
    const char* name;
    std::vector<uint8_t> bytes;
    // False means the file is not written and the path names a file that does not exist.
    bool create;
    mci::MCIERROR result;
    // A substring expected in LastFault; "" matches any message because find("") returns 0.
    const char* reason;
};

TEST_F(MciTest, BadSongsFailToOpenWithAReason)
{
    const std::vector<uint8_t> mp3 = ReadAll(kSong);
    // A large enough source makes the head and half cuts real partial files.
    ASSERT_GT(mp3.size(), 100000u);
    const std::string text = "This is not a song.\nJust some words in a file.\n";
    Wav bogus;
    // Only the format tag differs from the default tone; the expected reason mentions the decoder.
    bogus.tag = 0x5A5A;
    Wav noChannels;
    noChannels.channels = 0;
    // Ten frames at a rate whose conversion filter alone would take gigabytes.
    const Wav gigahertz{1, 2, 1000000000, 16, 1e-8};
    const BadCase cases[] = {
        {"missing.mp3", {}, false, mci::MCIERR_FILE_NOT_FOUND, "No such file"},
        {"empty.mp3", {}, true, mci::MCIERR_INVALID_FILE, "empty"},
        {"words.mp3", std::vector<uint8_t>(text.begin(), text.end()), true, mci::MCIERR_INVALID_FILE, ""},
        {"head.mp3", std::vector<uint8_t>(mp3.begin(), mp3.begin() + 300), true, mci::MCIERR_INVALID_FILE, ""},
        {"half.mp3", std::vector<uint8_t>(mp3.begin(), mp3.begin() + mp3.size() / 2), true, mci::MCIERR_INVALID_FILE,
         "ends early"},
        {"bogus.wav", bogus.Bytes(), true, mci::MCIERR_INVALID_FILE, "decoder"},
        {"nochannels.wav", noChannels.Bytes(), true, mci::MCIERR_INVALID_FILE, ""},
        {"gigahertz.wav", gigahertz.Bytes(), true, mci::MCIERR_INVALID_FILE, "of 1000000000 Hz audio"},
    };
    for (const BadCase& c : cases) {
        const std::string path = c.create ? File(c.name, c.bytes) : dir_ + "/" + c.name;
        // stderr is captured to prove the failing path is not written there.
        testing::internal::CaptureStderr();
        const mci::MCIERROR result = Send("open \"" + path + "\" alias bad wait");
        const std::string report = testing::internal::GetCapturedStderr();
        const std::string why = mci::LastFault();
        EXPECT_EQ(result, c.result) << c.name << ": " << why;
        // The reason goes to the caller, which tells it with the file it asked for: not logged here.
        EXPECT_FALSE(why.empty()) << c.name;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
        // The path must not appear in anything written to stderr during the open.
        EXPECT_EQ(report.find(path), std::string::npos) << c.name << ": " << report;
        // Nothing is left under the alias.
        EXPECT_EQ(Send("status bad length"), mci::MCIERR_INVALID_DEVICE_NAME) << c.name;
    }
    // A good song still opens under the same alias.
    EXPECT_EQ(Send("open \"" + File("good.wav", Wav{}.Bytes()) + "\" alias bad wait"), 0u);
}

TEST_F(MciTest, PathsAreFilesOnly)
{
    // A colon does not name a protocol; a folder is not a song.
    const std::string odd = File("a:b.wav", Wav{}.Bytes());
    // The colon stays part of the file name, so the song opens normally.
    EXPECT_EQ(Send("open \"" + odd + "\" alias odd wait"), 0u);
    // Output from these failing opens is captured and discarded only to keep the test log quiet.
    testing::internal::CaptureStderr();
    EXPECT_EQ(Send("open \"" + dir_ + "\" alias folder wait"), mci::MCIERR_INVALID_FILE);
    // The URL is looked up as a file path and is not found.
    EXPECT_EQ(Send("open \"http://localhost:1/a.mp3\" alias net wait"), mci::MCIERR_FILE_NOT_FOUND);
    testing::internal::GetCapturedStderr();
}

// ---- Playing -------------------------------------------------------------------------------

TEST_F(MciTest, SeekStopsAndPlayResumesFromThere)
{
    // Three seconds, so the length is 3000 ms.
    const std::string wav = File("tone.wav", Wav{1, 2, 44100, 16, 3.0}.Bytes());
    ASSERT_EQ(Send("open \"" + wav + "\" alias s wait"), 0u);
    std::string reply;
    ASSERT_EQ(Send("seek s to 1500 wait"), 0u);
    ASSERT_EQ(Send("status s position", &reply), 0u);
    EXPECT_EQ(reply, "1500");
    // Out of range seeks land on the ends.
    ASSERT_EQ(Send("seek s to 99999"), 0u);
    ASSERT_EQ(Send("status s position", &reply), 0u);
    EXPECT_EQ(reply, "3000");
    ASSERT_EQ(Send("seek s to -5"), 0u);
    ASSERT_EQ(Send("status s position", &reply), 0u);
    EXPECT_EQ(reply, "0");
    // Played to its end with "wait", the song stops there.
    ASSERT_EQ(Send("seek s to 2900"), 0u);
    // "wait" returns only after the last 100 ms have played.
    ASSERT_EQ(Send("play s wait"), 0u);
    ASSERT_EQ(Send("status s position", &reply), 0u);
    EXPECT_EQ(reply, "3000");
    // A seek while playing stops the song where it was put.
    ASSERT_EQ(Send("seek s to 0"), 0u);
    // Without "wait" play returns at once, so the seek arrives mid-play.
    ASSERT_EQ(Send("play s"), 0u);
    ASSERT_EQ(Send("seek s to 1000"), 0u);
    ASSERT_EQ(Send("status s position", &reply), 0u);
    EXPECT_EQ(reply, "1000");
    // After 100 ms the position is still 1000, so the seek stopped playback rather than moving it.
    usleep(100 * 1000);
    ASSERT_EQ(Send("status s position", &reply), 0u);
    EXPECT_EQ(reply, "1000");
}

TEST_F(MciTest, WithoutASoundDeviceSongsPlaySilentlyAndSaySoOnce)
{
    // A driver that does not exist: no device at all.
    mci::CloseAllDevices();
    const char* had = getenv("SDL_AUDIODRIVER");
    // A copy is kept because setenv may invalidate the pointer returned by getenv.
    const std::string saved = had ? had : "";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    mci::ResetForTests();
    const std::string wav = File("tone.wav", Wav{}.Bytes());
    testing::internal::CaptureStderr();
    // Three opens with closes between them; the missing-device notice must appear in the captured
    // output exactly once.
    EXPECT_EQ(Send("open \"" + wav + "\" alias a wait"), 0u);
    EXPECT_EQ(Send("open \"" + wav + "\" alias b wait"), 0u);
    EXPECT_EQ(Send("close a"), 0u);
    EXPECT_EQ(Send("close b"), 0u);
    EXPECT_EQ(Send("open \"" + wav + "\" alias c wait"), 0u);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(mci::PlaysSilently());
    const std::string line = "No sound device";
    const size_t first = err.find(line);
    EXPECT_NE(first, std::string::npos) << err;
    // Searching again from just past the first match finds any second notice.
    EXPECT_EQ(err.find(line, first + 1), std::string::npos) << err;
    // The clock runs the song: played to its end it stops there.
    EXPECT_EQ(Send("seek c to 900"), 0u);
    // Without sound, playback time comes from a clock; from 900 ms the one-second song ends at
    // 1000.
    EXPECT_EQ(Send("play c wait"), 0u);
    std::string reply;
    EXPECT_EQ(Send("status c position", &reply), 0u);
    EXPECT_EQ(reply, "1000");

    // The driver setting is restored and the state reset again so later tests start with the
    // original driver.
    mci::CloseAllDevices();
    if (had)
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
    mci::ResetForTests();
}

} // namespace
