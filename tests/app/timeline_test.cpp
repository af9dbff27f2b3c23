/*
 * Checks Timeline, a time-ordered list of integer (time, value) keys, and its CameraTimeline
 * variant, through their public calls and through their scene and camera text files. KeysOf
 * flattens a timeline into pairs, so each expectation checks order and content at once.
 * RawTimeline builds any starting state, repeats included, by appending with InsertAt.
 * Table-driven cases cover lookup, the three insertion calls, repeat removal and storage growth.
 * TimelineFileTest gives each file test its own folder under /tmp, removes it afterwards, and its
 * tests load damaged text, round-trip saves byte for byte, and check that a failed save leaves the
 * old file whole with no .tmp file behind.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "timeline.h"

namespace {

namespace fs = std::filesystem;

using KeyList = std::vector<std::pair<int, int>>;

// Reads keys by index from 0 to Count() - 1, so the result shows the stored order rather than a
// re-sorted one.
KeyList KeysOf(const Timeline& timeline)
{
    KeyList keys;
    for (int i = 0; i < timeline.Count(); i++)
        keys.push_back({timeline.Key(i).time, timeline.Key(i).value});
    return keys;
}

// Places keys as given, repeats and all, so the operations can start from any state.
class RawTimeline : public Timeline
{
public:
    // InsertAt with index Count() puts each key after the last, so the keys keep the list's order,
    // sorted or not.
    explicit RawTimeline(const KeyList& keys)
    {
        for (const auto& [t, v] : keys)
            InsertAt(Count(), t, v);
    }
};

// A default Timeline owns no storage: null keys, zero count and zero capacity. Reset gives the one
// key (0, 0) in room for five, and Clear returns to the empty state rather than to that key.
TEST(Timeline, StartsAndClearsEmpty)
{
    Timeline timeline;
    EXPECT_EQ(timeline.Keys(), nullptr);
    EXPECT_EQ(timeline.Count(), 0);
    EXPECT_EQ(timeline.Capacity(), 0);
    CameraTimeline camera;
    EXPECT_EQ(camera.Count(), 0);
    // A fresh CameraTimeline starts with m_unused at 2 and no m_owner.
    EXPECT_EQ(camera.m_unused, 2);
    EXPECT_EQ(camera.m_owner, nullptr);

    timeline.Reset();
    EXPECT_EQ(KeysOf(timeline), (KeyList{{0, 0}}));
    EXPECT_EQ(timeline.Capacity(), 5);
    timeline.Clear();
    EXPECT_EQ(timeline.Keys(), nullptr);
    EXPECT_EQ(timeline.Count(), 0);
    EXPECT_EQ(timeline.Capacity(), 0);
}

// IndexAt gives the last key at or before t, and FirstIndexFrom gives the first key at or after t;
// each gives -1 when no key qualifies. For t = 1 that is key 0 and key 1, and for t = 500001 it is
// key 1 and -1.
TEST(Timeline, IndexAtAndFirstIndexFrom)
{
    const RawTimeline timeline({{0, 0}, {500000, 1}});
    struct Case
    {
        int t, indexAt, firstFrom;
    };
    const Case cases[] = {
        {-1, -1, 0}, {0, 0, 0}, {1, 0, 1}, {499999, 0, 1}, {500000, 1, 1}, {500001, 1, -1}, {kTimelineEndTime, 1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(timeline.IndexAt(c.t), c.indexAt) << c.t;
        EXPECT_EQ(timeline.FirstIndexFrom(c.t), c.firstFrom) << c.t;
    }
    // An empty timeline has no key on either side of any time.
    const Timeline empty;
    EXPECT_EQ(empty.IndexAt(0), -1);
    EXPECT_EQ(empty.FirstIndexFrom(0), -1);
}

TEST(Timeline, InsertionsKeepKeysSortedWithoutRepeats)
{
    enum Op { kInsert, kMerge, kSetFrom };
    struct Case
    {
        const char* what;
        KeyList start;
        Op op;
        int t, v;
        KeyList expected;
    };
    const KeyList two = {{0, 0}, {500000, 1}};
    // InsertMerging replaces the previous key, both time and value, when the new time lies less
    // than 3000 after it: 502999 - 500000 = 2999 merges, while 503000 appends. A value equal to
    // the previous key's adds nothing. Insert and SetValueFrom also drop any key left equal to its
    // neighbour: inserting (500000, 0) makes that key a repeat of (0, 0), so it goes.
    const Case cases[] = {
        {"merge within the distance takes time and value", two, kMerge, 501000, 3, {{0, 0}, {501000, 3}}},
        {"merge just inside the distance", two, kMerge, 502999, 3, {{0, 0}, {502999, 3}}},
        {"merge at the distance appends", two, kMerge, 503000, 3, {{0, 0}, {500000, 1}, {503000, 3}}},
        {"merge moves the first key", two, kMerge, 1000, 2, {{1000, 2}, {500000, 1}}},
        {"merge into an empty timeline", {}, kMerge, 7000, 2, {{7000, 2}}},
        {"merge repeating the key before", two, kMerge, 800000, 1, two},
        {"insert at a key's time changes its value", two, kInsert, 500000, 2, {{0, 0}, {500000, 2}}},
        {"insert after a key adds one", two, kInsert, 500001, 2, {{0, 0}, {500000, 1}, {500001, 2}}},
        {"insert repeating its predecessor", two, kInsert, 600000, 1, two},
        {"insert whose successor repeats it", two, kInsert, 250000, 1, {{0, 0}, {250000, 1}}},
        {"insert before every key", two, kInsert, -5, 3, {{-5, 3}, {0, 0}, {500000, 1}}},
        {"insert equal to the key before at its time", two, kInsert, 500000, 0, {{0, 0}}},
        {"set value from collapses repeats", {{0, 0}, {100, 1}, {200, 0}}, kSetFrom, 150, 0, {{0, 0}}},
        {"set value from before every key", two, kSetFrom, -1, 4, two},
        {"set value from adds no key", two, kSetFrom, 700000, 3, {{0, 0}, {500000, 3}}},
    };
    for (const Case& c : cases) {
        // Every case starts from its own RawTimeline, so no case sees another's changes.
        RawTimeline timeline(c.start);
        switch (c.op) {
        case kInsert:
            timeline.Insert(c.t, c.v);
            break;
        case kMerge:
            timeline.InsertMerging(c.t, c.v);
            break;
        case kSetFrom:
            timeline.SetValueFrom(c.t, c.v);
            break;
        }
        EXPECT_EQ(KeysOf(timeline), c.expected) << c.what;
    }
}

TEST(Timeline, RemoveRepeatsKeepsTheFirstOfEachRun)
{
    // Each run of equal values keeps its first key, so the keys at 1, 2, 4 and 6 go, and the call
    // returns 3, the count of keys left.
    RawTimeline timeline({{0, 1}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 1}, {6, 1}});
    EXPECT_EQ(timeline.RemoveRepeats(), 3);
    EXPECT_EQ(KeysOf(timeline), (KeyList{{0, 1}, {3, 2}, {5, 1}}));
}

TEST(Timeline, GrowsByTen)
{
    Timeline timeline;
    // Reset's one key fills one of five places. The four inserts, with values alternating so none
    // is a repeat, fill the rest, and the sixth key adds room for ten more: 5 + 10 = 15.
    timeline.Reset();
    for (int i = 1; i < 5; i++)
        timeline.Insert(i * 10000, i % 2);
    EXPECT_EQ(timeline.Count(), 5);
    EXPECT_EQ(timeline.Capacity(), 5);
    timeline.Insert(5000, 3); // the sixth key, in the middle
    EXPECT_EQ(timeline.Capacity(), 15);
    EXPECT_EQ(KeysOf(timeline), (KeyList{{0, 0}, {5000, 3}, {10000, 1}, {20000, 0}, {30000, 1}, {40000, 0}}));

    Timeline cleared;
    // A timeline with no storage also grows by ten on its first key: 0 + 10.
    cleared.Insert(0, 2);
    EXPECT_EQ(cleared.Capacity(), 10);
}

// --- Files --------------------------------------------------------------------------------

class TimelineFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the XXXXXX in place, so pattern then holds the new folder's name.
        char pattern[] = "/tmp/timeline_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = m_dir + "/" + name;
        // Binary mode writes the text byte for byte, so carriage returns and zero bytes in the
        // damaged cases reach the file unchanged.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string m_dir;
};

TEST_F(TimelineFileTest, SceneFileMergesCloseKeysCameraFileKeepsThem)
{
    // The two keys lie 2000 apart, inside the merging distance: the scene load keeps only the
    // later one, while the camera load keeps both.
    const std::string path = Write("keys.txt", "2\n0 1\n2000 3\n");
    Timeline scene;
    scene.LoadSceneFileAt(path.c_str());
    EXPECT_EQ(KeysOf(scene), (KeyList{{2000, 3}}));
    CameraTimeline camera;
    camera.LoadCameraFileAt(path.c_str());
    EXPECT_EQ(KeysOf(camera), (KeyList{{0, 1}, {2000, 3}}));
}

TEST_F(TimelineFileTest, MissingFileResetsUnreadableCountEmpties)
{
    const std::string missing = m_dir + "/missing.txt";
    // A missing file leaves the Reset state, one (0, 0) key with room for five, whatever keys were
    // there before. A file whose first number cannot be read leaves no keys at all. The Insert
    // before each load makes sure the old keys are thrown away.
    for (bool sceneFile : {true, false}) {
        Timeline timeline;
        timeline.Insert(5000, 2);
        sceneFile ? timeline.LoadSceneFileAt(missing.c_str()) : timeline.LoadCameraFileAt(missing.c_str());
        EXPECT_EQ(KeysOf(timeline), (KeyList{{0, 0}}));
        EXPECT_EQ(timeline.Capacity(), 5);
        for (const char* text : {"", "x 2\n0 1\n", "\n\n"}) {
            const std::string path = Write("nocount.txt", text);
            timeline.Insert(5000, 2);
            sceneFile ? timeline.LoadSceneFileAt(path.c_str()) : timeline.LoadCameraFileAt(path.c_str());
            EXPECT_EQ(timeline.Count(), 0) << '"' << text << '"';
        }
    }
}

TEST_F(TimelineFileTest, RoundTripIsByteForByte)
{
    Timeline timeline;
    timeline.Reset();
    timeline.Insert(250000, 2);
    timeline.Insert(500000, 4);
    timeline.Insert(kTimelineEndTime, 1);
    const std::string keyLines = "4\n0 0\n250000 2\n500000 4\n1000000 1\n";
    struct Format
    {
        bool scene;
        std::string text;
    };
    for (const Format& format : {Format{true, keyLines}, Format{false, keyLines + "0.00"}}) {
        const std::string first = m_dir + "/first.txt", second = m_dir + "/second.txt";
        ASSERT_TRUE(format.scene ? timeline.SaveSceneFileAt(first.c_str()) : timeline.SaveCameraFileAt(first.c_str()));
        EXPECT_EQ(Read(first), format.text);
        Timeline loaded;
        format.scene ? loaded.LoadSceneFileAt(first.c_str()) : loaded.LoadCameraFileAt(first.c_str());
        EXPECT_EQ(KeysOf(loaded), KeysOf(timeline));
        ASSERT_TRUE(format.scene ? loaded.SaveSceneFileAt(second.c_str()) : loaded.SaveCameraFileAt(second.c_str()));
        EXPECT_EQ(Read(second), format.text);
        EXPECT_FALSE(fs::exists(first + ".tmp"));
    }
    Timeline empty;
    const std::string path = m_dir + "/empty.txt";
    ASSERT_TRUE(empty.SaveCameraFileAt(path.c_str()));
    // With no keys, the camera file is just the count 0 and the 0.00 line.
    EXPECT_EQ(Read(path), "0\n0.00");
}

TEST_F(TimelineFileTest, DamagedFilesKeepOnlyWellFormedKeys)
{
    struct Case
    {
        const char* what;
        std::string text;
        KeyList expected;
    };
    // Scene and camera loads treat damage the same way. A negative count or one too big for an int
    // reads nothing, and a count above the keys present reads what is there. Reading stops at the
    // first pair that is not two ints, and keys are sorted by time. Times below 0 or above 1000000
    // and values outside 0 to 4 are skipped, and repeated values collapse. Numbers may carry a +
    // or - sign and be split by tabs, spaces and line ends.
    const Case cases[] = {
        {"negative count", "-5\n0 1\n", {}},
        {"count beyond the keys", "2147483647\n0 1\n5000 2\n", {{0, 1}, {5000, 2}}},
        {"count too big for an int", "99999999999999\n0 1\n", {}},
        {"stops at an unreadable pair", "3\n0 1\n5000 x\n9000 3\n", {{0, 1}}},
        {"stops at a value too big for an int", "2\n0 1\n5000 99999999999999999999\n", {{0, 1}}},
        {"fewer keys than the count", "3\n0 1\n5000", {{0, 1}}},
        {"keys out of order", "3\n9000 3\n0 1\n5000 2\n", {{0, 1}, {5000, 2}, {9000, 3}}},
        {"negative time skipped", "3\n-100 1\n0 2\n5000 3\n", {{0, 2}, {5000, 3}}},
        {"time beyond the song's end skipped", "2\n0 1\n1000001 2\n", {{0, 1}}},
        {"values out of range skipped", "4\n0 1\n5000 -1\n9000 5\n12000 2\n", {{0, 1}, {12000, 2}}},
        {"repeated values", "4\n0 1\n5000 1\n9000 2\n12000 2\n", {{0, 1}, {9000, 2}}},
        {"binary garbage", std::string("\x00\xff\x01 7 8", 7), {}},
        {"signs and spacing", "  +2 \t0\r\n+1\n  5000\n-0\n", {{0, 1}, {5000, 0}}},
    };
    const std::string path = m_dir + "/damaged.txt";
    for (const Case& c : cases) {
        Write("damaged.txt", c.text);
        Timeline scene;
        scene.LoadSceneFileAt(path.c_str());
        EXPECT_EQ(KeysOf(scene), c.expected) << "scene file: " << c.what;
        Timeline camera;
        camera.LoadCameraFileAt(path.c_str());
        EXPECT_EQ(KeysOf(camera), c.expected) << "camera file: " << c.what;
    }
}

TEST_F(TimelineFileTest, ReadsAtMostTheKeyLimit)
{
    // The count claims two billion keys and the file holds kTimelineMaxFileKeys + 50. Loading
    // stops at the limit and keeps the first keys, so the last kept time is (limit - 1) * 10.
    // Values alternate and the camera load does not merge, so no key is dropped below the limit.
    std::string text = "2000000000\n";
    for (int i = 0; i < kTimelineMaxFileKeys + 50; i++)
        text += std::to_string(i * 10) + " " + std::to_string(i % 2) + "\n";
    const std::string path = Write("long.txt", text);
    Timeline camera;
    camera.LoadCameraFileAt(path.c_str());
    EXPECT_EQ(camera.Count(), kTimelineMaxFileKeys);
    EXPECT_EQ(camera.Key(camera.Count() - 1).time, (kTimelineMaxFileKeys - 1) * 10);
}

TEST_F(TimelineFileTest, FailedSaveLeavesTheOldFileWhole)
{
    Timeline timeline;
    timeline.Reset();
    // 249 keys 4000 apart make a file well over the 64-byte size limit used below.
    for (int i = 1; i < 250; i++)
        timeline.Insert(i * 4000, i % 3);
    const std::string path = Write("keys.txt", "1\n0 2\n");

    // No folder: nothing is written anywhere.
    const std::string nowhere = m_dir + "/missing/keys.txt";
    EXPECT_FALSE(timeline.SaveSceneFileAt(nowhere.c_str()));
    // A failed save makes no folder on the way.
    EXPECT_FALSE(fs::exists(m_dir + "/missing"));

    // The temporary file cannot be made.
    fs::create_directory(path + ".tmp");
    EXPECT_FALSE(timeline.SaveCameraFileAt(path.c_str()));
    EXPECT_EQ(Read(path), "1\n0 2\n");
    fs::remove(path + ".tmp");

    // The disk fills up during the write: a file size limit makes the writes fail.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // With SIGXFSZ ignored, a write past the size limit fails with an error instead of ending the
    // process.
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool sceneSaved = timeline.SaveSceneFileAt(path.c_str());
    const bool cameraSaved = timeline.SaveCameraFileAt(path.c_str());
    // The limit and handler are restored before any check, so nothing else in the run is written
    // under 64 bytes.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(sceneSaved);
    EXPECT_FALSE(cameraSaved);
    // The old six-byte file is untouched, and no .tmp file is left.
    EXPECT_EQ(Read(path), "1\n0 2\n");
    EXPECT_FALSE(fs::exists(path + ".tmp"));

    // A save that works replaces the file.
    ASSERT_TRUE(timeline.SaveSceneFileAt(path.c_str()));
    Timeline loaded;
    loaded.LoadSceneFileAt(path.c_str());
    EXPECT_EQ(KeysOf(loaded), KeysOf(timeline));
    EXPECT_FALSE(fs::exists(path + ".tmp"));
}

} // namespace
