/*
 * Exercises the song player against a scripted MCI layer and then against the real one with a real
 * content song. MusicTest gives each test its own HOME under /tmp, so the restored temporary song
 * lands at a known path, and it puts the environment back afterwards. FakeMciTest installs an
 * interceptor that records every command string and answers "length" and "position" status queries
 * with replies and result codes set by each test. The fake tests check exact command sequences,
 * slot state, position arithmetic, path limits and the handling of the temporary file. The last
 * two tests compare the real playback with ffprobe's duration.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "mci/mci.h"
#include "musicplayer.h"
#include "remakeapp.h"
#include "songbytes.h"
#include "win32/win32.h"

namespace {

namespace fs = std::filesystem;

const std::string kSong = std::string(SCENORIA_CONTENT_DIR) + "/sounds/music02.mp3";
// The scrambled fixture must restore to exactly the bytes of kSong; ContentSongPlaysPausesAndSeeks
// checks this.
const std::string kScrambledSong = std::string(SCENORIA_FIXTURE_DIR) + "/music02.snd";

// A file that cannot be opened gives an empty vector, so a missing file compares equal to an empty
// one.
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

// A fatal assertion here returns from this helper only; the calling test goes on but is marked
// failed.
void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    // With no bytes nothing is written, but the file is still created empty by the fopen above.
    if (!bytes.empty()) {
        ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    }
    fclose(f);
}

// ffprobe's duration of a file in seconds; 0 when it cannot tell.
double ProbeSeconds(const std::string& path)
{
    // Only the duration value is printed, so the first output line is the number itself.
    const std::string cmd =
        "ffprobe -v error -show_entries format=duration -of default=noprint_wrappers=1:nokey=1 '" + path + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return 0.0;
    char line[128] = {};
    const bool read = fgets(line, sizeof line, p) != nullptr;
    pclose(p);
    // atof yields 0 for text it cannot parse, which gives the "0 when it cannot tell" result.
    return read ? atof(line) : 0.0;
}

// A user profile of its own for each test: the temporary song goes under it.
class MusicTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Overwrite flag 0 keeps a driver the runner already chose; SDL's dummy driver lets audio
        // open without a sound device.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        win32::ResetForTests();
        char tmpl[] = "/tmp/scenoria-music-XXXXXX";
        // mkdtemp fills in the XXXXXX of tmpl, which is copied into home_ before tmpl goes out of
        // scope.
        home_ = mkdtemp(tmpl);
        // Both the value and whether the variable existed are kept, so TearDown can tell an unset
        // variable from an empty one.
        Save("HOME", &savedHome_, &hadHome_);
        Save("XDG_DATA_HOME", &savedData_, &hadData_);
        setenv("HOME", home_.c_str(), 1);
        // With XDG_DATA_HOME unset, the expected temporary path below lies under HOME's
        // .local/share.
        unsetenv("XDG_DATA_HOME");
        // The path where the player is expected to restore scrambled songs; tests compare slot
        // paths and file state against it.
        temporary_ = home_ + "/.local/share/Ostrova/Scenoria/tmp.mp3";
    }
    void TearDown() override
    {
        // The interceptor is removed and devices closed before HOME is restored and the folder
        // deleted.
        mci::SetInterceptor(nullptr);
        mci::CloseAllDevices();
        Restore("HOME", savedHome_, hadHome_);
        Restore("XDG_DATA_HOME", savedData_, hadData_);
        fs::remove_all(home_);
        win32::ResetForTests();
    }
    static void Save(const char* name, std::string* value, bool* had)
    {
        const char* v = getenv(name);
        *had = v != nullptr;
        *value = v ? v : "";
    }
    static void Restore(const char* name, const std::string& value, bool had)
    {
        if (had)
            setenv(name, value.c_str(), 1);
        else
            unsetenv(name);
    }
    // Files are made inside home_, so TearDown's remove_all deletes them too.
    std::string File(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = home_ + "/" + name;
        WriteAll(path, bytes);
        return path;
    }

    std::string home_;
    std::string temporary_;
    std::string savedHome_, savedData_;
    bool hadHome_ = false, hadData_ = false;
};

// MCI as a script: commands are recorded; "status" replies and the results are set per test.
class FakeMciTest : public MusicTest
{
protected:
    // The base SetUp runs first so the new HOME is in place before any command is intercepted.
    void SetUp() override
    {
        MusicTest::SetUp();
        mci::SetInterceptor([this](const std::string& command, std::string& reply, mci::MCIERROR& result) {
            commands_.push_back(command);
            // Every command succeeds unless one of the rules below sets a result.
            result = 0;
            if (command.find(" length") != std::string::npos)
                reply = lengthReply_;
            if (command.find(" position") != std::string::npos) {
                reply = positionReply_;
                result = positionResult_;
            }
            // rfind at position 0 is a prefix test, so only commands that start with "open " take
            // openResult_.
            if (command.rfind("open ", 0) == 0)
                result = openResult_;
            // This rule comes after the open rule but acts on different commands, since an open
            // command contains no " length".
            if (command.find(" length") != std::string::npos)
                result = lengthResult_;
            return true;
        });
    }
    std::vector<std::string> commands_;
    std::string lengthReply_ = "120000";
    std::string positionReply_ = "0";
    mci::MCIERROR openResult_ = 0, lengthResult_ = 0, positionResult_ = 0;
};

TEST_F(FakeMciTest, PlayPauseAndCloseSendTheirCommands)
{
    MusicPlayer player;
    ASSERT_TRUE(player.Restart());
    ASSERT_TRUE(player.Play("sounds/music02.mp3", 1));
    MusicSlot* slot = player.Current();
    ASSERT_EQ(slot, player.SlotAt(0));
    EXPECT_EQ(slot->openedPath, "sounds/music02.mp3");
    EXPECT_EQ(slot->flag, 1);
    // The length reply is in milliseconds: 120000 ms / 1000 gives 120.0 seconds.
    EXPECT_FLOAT_EQ(slot->length, 120.0f);
    EXPECT_EQ(slot->playing, 1);
    player.PauseByName("sounds/music02.mp3");
    EXPECT_EQ(slot->paused, 1);
    // Playing again finds the open slot.
    ASSERT_TRUE(player.Play("sounds/music02.mp3", 1));
    player.CloseByName("sounds/music02.mp3");
    EXPECT_EQ(player.Current(), nullptr);
    EXPECT_EQ(slot->free, 1);
    // Slot 0 uses alias mymusic0. An open is followed by setting millisecond time and querying the
    // length. Pause, stop and close wait but play does not. The second Play reuses the open slot,
    // so no second open appears.
    EXPECT_EQ(commands_, (std::vector<std::string>{
                             "open \"sounds/music02.mp3\" alias mymusic0 wait",
                             "set mymusic0 time format milliseconds",
                             "status mymusic0 length",
                             "play mymusic0",
                             "pause mymusic0 wait",
                             "play mymusic0",
                             "stop mymusic0 wait",
                             "close mymusic0 wait",
                         }));
}

// Replies are the raw strings the interceptor returns. ok is CurrentPosition's expected result,
// and seconds and fraction are its expected outputs.
struct PositionCase
{
    const char* lengthReply;
    const char* positionReply;
    mci::MCIERROR positionResult;
    bool ok;
    float seconds;
    float fraction;
};

TEST_F(FakeMciTest, PositionRepliesGiveSecondsAndFraction)
{
    // Seconds are the position in ms / 1000, and fraction is position / length capped at 1, so
    // 150000/120000 = 1.25 gives 1.0. An error result, an empty reply, a non-numeric reply or an
    // infinite reply fails with both outputs 0. A length of zero, NaN or a negative length gives
    // fraction 0 while the seconds are still reported.
    const PositionCase cases[] = {
        {"120000", "30000", 0, true, 30.0f, 0.25f},
        {"120000", "0", 0, true, 0.0f, 0.0f},
        {"120000", "120000", 0, true, 120.0f, 1.0f},
        {"120000", "150000", 0, true, 150.0f, 1.0f},
        {"120000", "30000", mci::MCIERR_HARDWARE, false, 0.0f, 0.0f},
        {"120000", "", 0, false, 0.0f, 0.0f},
        {"120000", "later", 0, false, 0.0f, 0.0f},
        {"120000", "inf", 0, false, 0.0f, 0.0f},
        // A song without a length has no fraction.
        {"0", "5000", 0, true, 5.0f, 0.0f},
        {"0", "0", 0, true, 0.0f, 0.0f},
        {"nan", "5000", 0, true, 5.0f, 0.0f},
        {"-3000", "5000", 0, true, 5.0f, 0.0f},
    };
    for (const PositionCase& c : cases) {
        // A fresh player for each case makes every Select open slot 0 and read this case's length
        // reply.
        MusicPlayer player;
        lengthReply_ = c.lengthReply;
        positionReply_ = c.positionReply;
        positionResult_ = c.positionResult;
        ASSERT_TRUE(player.Select("song.mp3", 1)) << c.lengthReply;
        float seconds = -1.0f, fraction = -1.0f;
        EXPECT_EQ(player.CurrentPosition(&seconds, &fraction), c.ok) << c.lengthReply << " " << c.positionReply;
        EXPECT_FLOAT_EQ(seconds, c.seconds) << c.lengthReply << " " << c.positionReply;
        EXPECT_FLOAT_EQ(fraction, c.fraction) << c.lengthReply << " " << c.positionReply;
        // FractionToSeconds must stay a number even when the length reply was "nan".
        EXPECT_FALSE(std::isnan(player.FractionToSeconds(1.0f)));
    }
}

TEST_F(FakeMciTest, NoCurrentSongHasNoPositionOrLength)
{
    MusicPlayer player;
    float seconds = -1.0f, fraction = -1.0f;
    // With no current song, both outputs are set to 0 even though the call fails; they started at
    // -1.
    EXPECT_FALSE(player.CurrentPosition(&seconds, &fraction));
    EXPECT_EQ(seconds, 0.0f);
    EXPECT_EQ(fraction, 0.0f);
    EXPECT_EQ(player.FractionToSeconds(1.0f), 0.0f);
    player.SeekCurrent(0.5f);
    // A seek with no current song sends no command at all.
    EXPECT_TRUE(commands_.empty());
    ASSERT_TRUE(player.Select("song.mp3", 1));
    EXPECT_FLOAT_EQ(player.FractionToSeconds(1.0f), 120.0f);
    // After Select the length is 120 s, and fractions scale linearly: 0.25 × 120 gives 30.
    EXPECT_FLOAT_EQ(player.FractionToSeconds(0.25f), 30.0f);
}

TEST_F(FakeMciTest, SeekSendsMillisecondsAndStops)
{
    MusicPlayer player;
    ASSERT_TRUE(player.Play("song.mp3", 1));
    commands_.clear();
    player.SeekCurrent(0.5f);
    // 0.5 × 120000 ms gives 60000. The seek leaves the slot stopped and marked as paused.
    EXPECT_EQ(commands_, std::vector<std::string>{"seek mymusic0 to 60000"});
    EXPECT_EQ(player.Current()->playing, 0);
    EXPECT_EQ(player.Current()->paused, 1);
    // Fractions that are not numbers land on the start.
    commands_.clear();
    player.SeekCurrent(NAN);
    player.SeekCurrent(-1.0f);
    // NaN and negative fractions are both clamped to position 0.
    EXPECT_EQ(commands_, (std::vector<std::string>{"seek mymusic0 to 0", "seek mymusic0 to 0"}));
}

TEST_F(FakeMciTest, FailedLengthQueryFailsTheOpenAndFreesTheAlias)
{
    MusicPlayer player;
    lengthResult_ = mci::MCIERR_HARDWARE;
    // A failing length query closes the alias it just opened and leaves slot 0 free.
    EXPECT_FALSE(player.Select("song.mp3", 1));
    EXPECT_EQ(player.Current(), nullptr);
    EXPECT_EQ(player.SlotAt(0)->free, 1);
    EXPECT_EQ(commands_.back(), "close mymusic0 wait");
    lengthResult_ = 0;
    // A length reply that does not parse also fails the open and closes the alias.
    lengthReply_ = "unknown";
    commands_.clear();
    EXPECT_FALSE(player.Select("song.mp3", 1));
    EXPECT_EQ(commands_.back(), "close mymusic0 wait");
    // The open's own failure closes nothing.
    openResult_ = mci::MCIERR_FILE_NOT_FOUND;
    commands_.clear();
    EXPECT_FALSE(player.Select("song.mp3", 1));
    // Only the open command itself is sent; no close follows it.
    EXPECT_EQ(commands_.size(), 1u);
}

TEST_F(FakeMciTest, NinthSongCannotBeOpened)
{
    MusicPlayer player;
    // Each new name takes the next free slot, and slot i gets alias i.
    for (int i = 0; i < kMusicSlotCount; i++) {
        const std::string name = "song" + std::to_string(i) + ".MP3";
        ASSERT_TRUE(player.Select(name.c_str(), 1)) << name;
        EXPECT_EQ(player.Current(), player.SlotAt(i));
        EXPECT_EQ(player.Current()->alias, i);
    }
    EXPECT_EQ(commands_[0], "open \"song0.MP3\" alias mymusic0 wait");
    // Every successful open sends three commands (open, set, status), so song7's open is at index
    // 7 × 3 = 21.
    EXPECT_EQ(commands_[7 * 3], "open \"song7.MP3\" alias mymusic7 wait");
    // With all slots in use, a new name fails to open.
    EXPECT_FALSE(player.Select("song8.mp3", 1));
    // The eight stay selectable.
    EXPECT_TRUE(player.Select("song3.MP3", 1));
    EXPECT_EQ(player.Current(), player.SlotAt(3));
    // Reset closes every slot; the last command sent is alias 7's close.
    player.Reset();
    EXPECT_EQ(player.Current(), nullptr);
    for (int i = 0; i < kMusicSlotCount; i++)
        EXPECT_EQ(player.SlotAt(i)->free, 1);
    EXPECT_EQ(commands_.back(), "close mymusic7 wait");
}

TEST_F(FakeMciTest, ScrambledSongIsRestoredIntoAPrivateTemporaryFile)
{
    // The bytes include the edge values 0x00, 0x7F, 0x80 and 0xFF, so the scramble and restore are
    // checked on them.
    const std::vector<uint8_t> plain = {'I', 'D', '3', 0x00, 0x7F, 0x80, 0xFF, 0x12};
    std::vector<uint8_t> scrambled;
    for (uint8_t b : plain)
        scrambled.push_back(ScrambleSongByte(b));
    const std::string snd = File("music07.snd", scrambled);
    const std::string mp3 = File("music08.mp3", plain);

    MusicPlayer player;
    ASSERT_TRUE(player.Select(snd.c_str(), 1));
    MusicSlot* restoredSlot = player.Current();
    EXPECT_EQ(restoredSlot->name, snd);
    EXPECT_EQ(restoredSlot->openedPath, temporary_);
    EXPECT_EQ(commands_[0], "open \"" + temporary_ + "\" alias mymusic0 wait");
    EXPECT_EQ(ReadAll(temporary_), plain);
    EXPECT_EQ(ReadAll(snd), scrambled);
    struct stat st;
    ASSERT_EQ(stat(temporary_.c_str(), &st), 0);
    // The restored file must be readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Closing any slot deletes the temporary song, even one that is not using it.
    ASSERT_TRUE(player.Play(mp3.c_str(), 1));
    EXPECT_EQ(player.Current()->openedPath, mp3);
    player.CloseByName(mp3.c_str());
    EXPECT_FALSE(fs::exists(temporary_));
    EXPECT_EQ(restoredSlot->open, 1);

    // An existing temporary file is made private too.
    WriteAll(temporary_, {1, 2, 3});
    chmod(temporary_.c_str(), 0666);
    player.CloseAll();
    ASSERT_TRUE(player.Select(snd.c_str(), 1));
    ASSERT_EQ(stat(temporary_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadAll(temporary_), plain);
}

TEST_F(FakeMciTest, PathsTheCommandCannotCarryFailTheOpen)
{
    const std::string longName(300, 'a');
    // Each path is refused before any command is sent. The causes are a quote, a control
    // character, or a length beyond what a command can hold. The empty command template is 27
    // characters (sizeof 28), so 229 b's plus ".mp3" makes a 260-character command.
    const std::string cases[] = {
        "say \"hi\".mp3",  "line\nbreak.mp3",
        "tab\there.wav",   std::string("bell\a.mp3"),
        longName + ".mp3", std::string(256 - sizeof("open \"\" alias mymusic0 wait") + 1, 'b') + ".mp3",
    };
    for (const std::string& name : cases) {
        MusicPlayer player;
        commands_.clear();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(player.Select(name.c_str(), 1)) << name;
        const std::string report = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(commands_.empty()) << name << ": " << commands_[0];
        // Refusal is reported on stderr, and the slot stays free.
        EXPECT_NE(report.find("Cannot open the song"), std::string::npos) << report;
        EXPECT_EQ(player.SlotAt(0)->free, 1);
    }
    // The longest path that fits is sent whole.
    MusicPlayer player;
    // 255 − 27 − 4 = 224 c's, plus ".mp3", makes a command of exactly 255 characters, the longest
    // one accepted.
    const std::string fits(255 - (sizeof("open \"\" alias mymusic0 wait") - 1) - 4, 'c');
    ASSERT_TRUE(player.Select((fits + ".mp3").c_str(), 1));
    EXPECT_EQ(commands_[0], "open \"" + fits + ".mp3\" alias mymusic0 wait");
    EXPECT_EQ(commands_[0].size(), 255u);
}

TEST_F(FakeMciTest, TemporarySongThatCannotBeWrittenFailsTheOpenAndGoes)
{
    // 64 KiB of data, far beyond the 4096-byte limit set below, so restoring it must fail partway.
    std::vector<uint8_t> scrambled(64 * 1024, 0x5A);
    const std::string snd = File("big.snd", scrambled);
    MusicPlayer player;
    // A file size limit cuts the write short.
    ASSERT_FALSE(MusicPlayer::TemporarySongPath().empty());
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, going past the size limit makes the write fail instead of killing the
    // test process.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    testing::internal::CaptureStderr();
    const bool opened = player.Select(snd.c_str(), 1);
    // The limit and handler are put back right after Select, before gtest writes its own output.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(opened);
    // The partly written temporary file is removed, and no MCI command was sent.
    EXPECT_FALSE(fs::exists(temporary_));
    EXPECT_TRUE(commands_.empty());
    EXPECT_NE(report.find("Cannot write the temporary song"), std::string::npos) << report;

    // A song file that is missing fails the same way.
    EXPECT_FALSE(player.Select((home_ + "/missing.snd").c_str(), 1));
    EXPECT_FALSE(fs::exists(temporary_));

    // A link planted in place of the temporary song is not written through.
    const std::string target = File("precious.txt", {'k', 'e', 'e', 'p'});
    // A symlink at the temporary path must make the restore fail without changing the file it
    // points to.
    ASSERT_EQ(symlink(target.c_str(), temporary_.c_str()), 0);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(player.Select(snd.c_str(), 1));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadAll(target), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    EXPECT_TRUE(commands_.empty());
}

TEST_F(FakeMciTest, ApplicationClosesSongsWhenItPausesAndRestartsThePlayer)
{
    RemakeApp app;
    ASSERT_TRUE(app.Music().Play("song.mp3", 1));
    app.Pause();
    EXPECT_EQ(app.Music().Current(), nullptr);
    EXPECT_EQ(commands_.back(), "close mymusic0 wait");
    // Pausing the application stops and then closes the open song.
    EXPECT_EQ(commands_[commands_.size() - 2], "stop mymusic0 wait");
}

TEST(ShellDelete, DeletesEveryListedFileSilently)
{
    char tmpl[] = "/tmp/scenoria-shell-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    const std::string a = dir + "/a.mp3", b = dir + "/b c.mp3";
    WriteAll(a, {1});
    WriteAll(b, {2});
    // Each name ends in a NUL and the list ends with one more NUL; building with char operands
    // keeps the embedded NULs in the string.
    std::string list = a + '\0' + b + '\0' + '\0';
    win32::SHFILEOPSTRUCTA op;
    op.wFunc = win32::FO_DELETE;
    op.pFrom = list.c_str();
    op.fFlags = win32::FOF_SILENT | win32::FOF_NOCONFIRMATION;
    EXPECT_EQ(win32::SHFileOperationA(&op), 0);
    EXPECT_FALSE(fs::exists(a));
    EXPECT_FALSE(fs::exists(b));
    // A missing file, or another operation, fails.
    EXPECT_NE(win32::SHFileOperationA(&op), 0);
    WriteAll(a, {1});
    op.wFunc = win32::FO_COPY;
    // A copy operation is refused and leaves the file in place.
    EXPECT_NE(win32::SHFileOperationA(&op), 0);
    EXPECT_TRUE(fs::exists(a));
    DeleteFileSilently(a.c_str());
    EXPECT_FALSE(fs::exists(a));
    fs::remove_all(dir);
}

// ---- The real song through the real MCI stand-in ------------------------------------------

TEST_F(MusicTest, BadSongsFailToOpenAndTheGoodOneStillPlays)
{
    const std::string text = "no song here\n";
    // The cases are an empty file, plain text, a missing file and an empty scrambled file. Each
    // fails with a report naming the path and leaves no temporary file.
    const std::string cases[] = {
        File("empty.mp3", {}),
        File("words.mp3", std::vector<uint8_t>(text.begin(), text.end())),
        home_ + "/missing.mp3",
        File("empty.snd", {}),
    };
    MusicPlayer player;
    for (const std::string& path : cases) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(player.Play(path.c_str(), 1)) << path;
        const std::string report = testing::internal::GetCapturedStderr();
        EXPECT_NE(report.find("Cannot open the song " + path), std::string::npos) << report;
        EXPECT_EQ(player.Current(), nullptr);
        EXPECT_FALSE(fs::exists(temporary_)) << path;
    }
    // The reason is the song reader's own; a quiet player leaves the telling to its caller.
    MusicPlayer quiet;
    // A quiet player prints nothing and keeps the reason, which OpenFault returns.
    quiet.SetQuiet(true);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(quiet.Select(cases[0].c_str(), 1));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(quiet.OpenFault(), "the file is empty");
    // The earlier failures left no slot taken, so the real song opens in slot 0.
    ASSERT_TRUE(player.Select(kSong.c_str(), 1));
    EXPECT_EQ(player.Current(), player.SlotAt(0));
    EXPECT_GT(player.FractionToSeconds(1.0f), 30.0f);
}

TEST_F(MusicTest, ContentSongPlaysPausesAndSeeks)
{
    const double probed = ProbeSeconds(kSong);
    // ffprobe must be installed and report more than 10 s; otherwise the test stops here.
    ASSERT_GT(probed, 10.0) << "ffprobe gave nothing for " << kSong;
    MusicPlayer player;
    ASSERT_TRUE(player.Restart());
    // Select opens without playing, so the position read below is exactly 0.
    ASSERT_TRUE(player.Select(kScrambledSong.c_str(), 1));
    // Restored byte for byte; the song file is left as it was.
    EXPECT_EQ(ReadAll(temporary_), ReadAll(kSong));
    const float length = player.FractionToSeconds(1.0f);
    // The player's length must be within 1% of ffprobe's.
    EXPECT_NEAR(length, probed, probed * 0.01);

    float start = 0, fraction = 0;
    ASSERT_TRUE(player.CurrentPosition(&start, &fraction));
    EXPECT_EQ(start, 0.0f);
    // Playing, the position moves on, never faster than the clock (a busy machine may feed the
    // sound device late, so it is only bounded from above).
    const auto began = std::chrono::steady_clock::now();
    ASSERT_TRUE(player.Play(kScrambledSong.c_str(), 1));
    float played = 0;
    const auto limit = began + std::chrono::seconds(60);
    // Polls every 50 ms until the song has moved on by one second, giving up after 60 s.
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(player.CurrentPosition(&played, &fraction));
    } while (played - start < 1.0f && std::chrono::steady_clock::now() < limit);
    player.PauseByName(kScrambledSong.c_str());
    const float elapsed = std::chrono::duration<float>(std::chrono::steady_clock::now() - began).count();
    EXPECT_GE(played - start, 1.0f) << "the song did not move on within a minute";
    // 0.2 s of slack covers rounding between reading the position and reading the clock.
    EXPECT_LE(played - start, elapsed + 0.2f);

    // Paused, the position holds.
    float paused = 0, later = 0;
    ASSERT_TRUE(player.CurrentPosition(&paused, &fraction));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(player.CurrentPosition(&later, &fraction));
    EXPECT_EQ(later, paused);
    // A position read after pausing is never behind the last one read while playing.
    EXPECT_GE(paused, played);

    // A seek lands on the half and leaves the song stopped.
    ASSERT_TRUE(player.Play(kScrambledSong.c_str(), 1));
    // Seeking a song that is playing stops it; the position then stays put.
    player.SeekCurrent(0.5f);
    EXPECT_EQ(player.Current()->playing, 0);
    float half = 0;
    ASSERT_TRUE(player.CurrentPosition(&half, &fraction));
    EXPECT_NEAR(half, length / 2, 0.05f);
    EXPECT_NEAR(fraction, 0.5f, 0.001f);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(player.CurrentPosition(&later, &fraction));
    EXPECT_EQ(later, half);

    player.CloseByName(kScrambledSong.c_str());
    // Closing the song also deletes its restored temporary file.
    EXPECT_FALSE(fs::exists(temporary_));
    EXPECT_EQ(player.Current(), nullptr);
}

} // namespace
