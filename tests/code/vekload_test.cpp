// The loader: name cleaning, the number scanners of the ASCII readers, and finding, sharing,
// cloning and reloading scene files.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "code/fake_direct3d.h"
#include "code/image_files.h"
#include "ivek.h"
#include "vekcontentfaults.h"
#include "vekfile.h"
#include "vekframe.h"
#include "vekload.h"
#include "vekwriter.h"

namespace {

using files::Bytes;

// True when any reported line contains text anywhere inside it; with no lines reported the answer
// is false.
bool Reported(const fake::Reporter& r, const std::string& text)
{
    for (const std::string& l : r.lines)
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

// Counts lines, not occurrences: a line holding text twice still adds one.
int CountReports(const fake::Reporter& r, const std::string& text)
{
    int n = 0;
    for (const std::string& l : r.lines)
        n += l.find(text) != std::string::npos ? 1 : 0;
    return n;
}

// ---- Names ----------------------------------------------------------------------------------

struct NameCase
{
    // The raw name as a file would hold it, before cleaning.
    const char* in;
    // The text Text() must return after cleaning.
    const char* out;
};

// The cases pin the cleaning: quotes, spaces and the characters & ] = , ; } are stripped from both
// ends only, so "a b" keeps its inner space. A name left empty after stripping becomes "NULL", yet
// an input that was already empty stays "". The hash sums the cleaned characters as signed chars:
// "ab" gives 97 + 98 = 195, and byte 0xE9 gives -23. A name cleaned to "NULL" still hashes to 0.
TEST(LoaderName, CleansBothEnds)
{
    const NameCase cases[] = {
        {"\"frame\";", "frame"}, {"  &\"Bone01\"]=,", "Bone01"},
        {"a b", "a b"},          {"x}", "x"},
        {";;", "NULL"},          {"  ", "NULL"},
        {"\"\"", "NULL"},        {"", ""},
    };
    for (const NameCase& c : cases) {
        vekLoaderName name(c.in);
        EXPECT_STREQ(name.Text(), c.out) << c.in;
    }
    vekLoaderName hashed("\"ab\";");
    EXPECT_EQ(hashed.hash, 'a' + 'b');
    vekLoaderName high("\xe9");
    EXPECT_EQ(high.hash, -23);
    vekLoaderName none(";");
    EXPECT_EQ(none.hash, 0);
    vekLoaderName cleared("a");
    cleared.Set(nullptr);
    EXPECT_EQ(cleared.text, nullptr);
}

// ---- Number scanners ------------------------------------------------------------------------

// A loader reading the given text, its first line in the line buffer.
struct Scanner
{
    // The loader reads straight from text's buffer, so text must stay alive and unchanged while
    // the loader is open. Priming the first line lets each scanner start at position 0 of it.
    explicit Scanner(const std::string& text_) : text(text_)
    {
        loader.OpenMemory(text.data(), static_cast<int32_t>(text.size()));
        loader.ReadLine(loader.m_line);
    }
    // Closes the memory source before text's buffer goes away; loader is declared after text, so
    // it is destroyed first.
    ~Scanner() { loader.Reset(false); }
    // Owns the bytes handed to OpenMemory; being declared before loader, it is built before them.
    std::string text;
    vekLoader loader;
};

struct FloatCase
{
    const char* text;
    float value;
    int32_t next; // position after the number
};

// Each case traces where the scanner stops. "1.5e+2" gives 150, but "1.5e2" gives 1.5: an exponent
// without a sign is passed over, not applied, and the position still lands after it at 5. "-0.25f,
// 3" stops after the f at 6, and "x= 7;" stops after the ';' at 5. The long decimals must round to
// exactly FLT_MAX and to the smallest subnormal float.
TEST(LoaderScanner, Floats)
{
    const FloatCase cases[] = {
        {"1.5e+2", 150.0f, 6},
        {"1.5e2", 1.5f, 5},
        {"-0.25f, 3", -0.25f, 6},
        {"x= 7;", 7.0f, 5},
        {".5", 0.5f, 2},
        {"0.1", 0.1f, 3},
        {"2e-3 1", 0.002f, 5},
        {"340282346638528859811704183484516925440", FLT_MAX, 39},
        {"18446742974197923840", 1.8446743e19f, 20},
        {"0.00000000000000000000000000000000000000000000140129846", 1.4e-45f, 55},
    };
    for (const FloatCase& c : cases) {
        Scanner s(c.text);
        float v = 0.0f;
        // ParseFloat writes the value and returns the position just past the number in the current
        // line.
        EXPECT_EQ(s.loader.ParseFloat(0, &v), c.next) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    // Beyond the float range: infinite, not undefined.
    Scanner big("1e+39");
    float v = 0.0f;
    // An overflowing value still returns a positive position, so a caller keeps scanning.
    EXPECT_GT(big.loader.ParseFloat(0, &v), 0);
    EXPECT_TRUE(std::isinf(v));
}

struct IntCase
{
    const char* text;
    int32_t value;
    int32_t next;
};

// "12a3" yields 3 because the 'a' drops the 12 already read, and the position still ends at 4.
// "4294967295" wraps to -1 as a 32-bit pattern, and so does the 8-digit hex "0xFF0000FF". Longer
// decimal input saturates to INT32_MAX or INT32_MIN by sign, and longer hex input saturates to
// INT32_MAX. In "1 M" the scan stops after the space, at 2.
TEST(LoaderScanner, Integers)
{
    const IntCase cases[] = {
        {"0x1F", 31, 4},
        {"0x1f,", 31, 5},
        {"-12, 5", -12, 4},
        {"12a3", 3, 4}, // an unexpected character drops what was read
        {"0xFF0000FF", static_cast<int32_t>(0xFF0000FFu), 10},
        {"4294967295", -1, 10},
        {"99999999999999999999999999999999999999", INT32_MAX, 38},
        {"-99999999999999999999999999999999999999", INT32_MIN, 39},
        {"0x123456789ABCDEF0123", INT32_MAX, 21},
        {"1 M", 1, 2},
    };
    for (const IntCase& c : cases) {
        Scanner s(c.text);
        int32_t v = 0;
        EXPECT_EQ(s.loader.ParseInt(0, &v), c.next) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
}

TEST(LoaderScanner, StreamsRunOverLinesUntilTheClosingLine)
{
    // A stream that spans three lines and is closed by a "};" line, with one more line after it.
    Scanner s("1, 2,\n3, 4\n  };\nafter\n");
    std::vector<int32_t> values;
    int32_t p = 0;
    int32_t v = 0;
    // Each call resumes from the position the previous one returned and fetches further lines
    // itself once the current line is used up; a return of 0 marks the closing line and ends the
    // loop.
    while ((p = s.loader.ParseInt(p, &v)) > 0)
        values.push_back(v);
    EXPECT_EQ(p, 0);
    EXPECT_EQ(values, (std::vector<int32_t>{1, 2, 3, 4}));

    // Integers also stop at "},"; floats do not.
    Scanner ints("\n},\n");
    EXPECT_EQ(ints.loader.ParseInt(0, &v), 0);
    // The first line holds no number, so the float scan reads past "}," and finds 5 on the third
    // line, returning position 1 there.
    Scanner floats("x\n},\n5\n");
    float f = 0.0f;
    EXPECT_EQ(floats.loader.ParseFloat(0, &f), 1);
    EXPECT_EQ(f, 5.0f);
}

TEST(LoaderScanner, FiveFurtherLinesAtMost)
{
    // After the first line "a", the number 9 is the fifth further line and is still reached.
    Scanner five("a\nb\nc\nd\ne\n9\n");
    float v = 0.0f;
    EXPECT_EQ(five.loader.ParseFloat(0, &v), 1);
    EXPECT_EQ(v, 9.0f);
    Scanner six("a\nb\nc\nd\ne\nf\ng\n9\n");
    // Here 9 sits seven lines past the first, beyond the lines the scanner will read, so it
    // returns -1 and no value.
    EXPECT_EQ(six.loader.ParseFloat(0, &v), -1);
    int32_t i = 0;
    Scanner ends("a\nb\n");
    // Text that ends without a number also gives -1, not 0; 0 means a closing line.
    EXPECT_EQ(ends.loader.ParseInt(0, &i), -1);
}

// ---- Loading --------------------------------------------------------------------------------

vekdoc::Document TwoFrames()
{
    vekdoc::Document d;
    vekdoc::Frame root;
    root.name = "root";
    root.position = {1.0f, 2.0f, 3.0f};
    d.frames.push_back(root);
    vekdoc::Frame child;
    child.name = "child";
    // Parent 0 is the index of root, the frame pushed first, so the push order matters.
    child.parent = 0;
    child.position = {0.0f, 1.0f, 0.0f};
    d.frames.push_back(child);
    return d;
}

// Each test gets a fresh scratch folder, already holding a.vek written as a binary scene with
// these two frames.
class LoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Installed before any load so the loader's reports land in reporter_; it is cleared in
        // TearDown so nothing keeps pointing at a destroyed member.
        g_vekReporter = &reporter_;
        // Makes bare names such as "a.vek" resolve inside the scratch folder.
        engine_.SetModelFolder(dir_.Path().c_str(), false);
        std::string error;
        ASSERT_TRUE(vekdoc::SaveBinary(TwoFrames(), dir_ / "a.vek", &error)) << error;
    }
    void TearDown() override
    {
        // Reports are printed only when the test failed, to show what the loader said.
        if (HasFailure())
            for (const std::string& l : reporter_.lines)
                std::printf("report: %s\n", l.c_str());
        g_vekReporter = nullptr;
    }

    fake::Reporter reporter_;
    files::ScratchFolder dir_;
    ivekEngine engine_;
    // Bound after engine_ is built, since it is declared after it.
    vekLoader& loader_ = engine_.m_loader;
};

// Flag 1 shares: a second load of the same path returns the same object with one more reference,
// reports nothing, and still finishes progress at 1. Each load needs its own Release, and the last
// Release also drops the file from the loaded list.
TEST_F(LoaderTest, SharesWithFlagsOne)
{
    const std::string path = dir_ / "a.vek";
    vekFile* a = loader_.LoadFile(path.c_str(), 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(std::string(a->GetName()), path);
    EXPECT_EQ(loader_.GetLoadedFile(0), a);
    // Cleared so the shared load can be shown to report nothing.
    reporter_.lines.clear();
    vekFile* b = loader_.LoadFile(path.c_str(), 1);
    EXPECT_EQ(b, a);
    EXPECT_EQ(a->m_refCount, 2);
    EXPECT_TRUE(reporter_.lines.empty());
    EXPECT_EQ(loader_.m_progress, 1.0f);
    b->Release(true);
    a->Release(true);
    // The destroyed file is no longer among the loaded files.
    EXPECT_EQ(loader_.GetLoadedFile(0), nullptr);
}

// Flags 12 with the file already loaded give a deep copy named path + "_2" and reported as
// copying, with its own root frame. It is not added to the loaded list, so index 1 stays empty.
TEST_F(LoaderTest, ClonesWithOtherFlags)
{
    const std::string path = dir_ / "a.vek";
    vekFile* a = loader_.LoadFile(path.c_str(), 1);
    ASSERT_NE(a, nullptr);
    vekFile* clone = loader_.LoadFile(path.c_str(), 12);
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, a);
    EXPECT_EQ(std::string(clone->GetName()), path + "_2");
    EXPECT_TRUE(Reported(reporter_, "File Copying :< " + path + " >"));
    // A deep copy: its own frames.
    ASSERT_NE(clone->GetRoot(), nullptr);
    EXPECT_NE(clone->GetRoot(), a->GetRoot());
    EXPECT_NE(clone->FindFrame("child"), nullptr);
    // Clones are not loaded files of their own.
    EXPECT_EQ(loader_.GetLoadedFile(1), nullptr);
    clone->Release(true);
    a->Release(true);
}

// Flag 2 reads the file again even though it is loaded; both loads are reported and both objects
// sit in the loaded list, in load order.
TEST_F(LoaderTest, ReloadsWithFlagTwo)
{
    const std::string path = dir_ / "a.vek";
    vekFile* a = loader_.LoadFile(path.c_str(), 1);
    vekFile* b = loader_.LoadFile(path.c_str(), 2);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(CountReports(reporter_, "File Loading :< " + path + " >"), 2);
    EXPECT_EQ(loader_.GetLoadedFile(0), a);
    EXPECT_EQ(loader_.GetLoadedFile(1), b);
    b->Release(true);
    a->Release(true);
}

TEST_F(LoaderTest, OneSpellingPerFile)
{
    // Found under the model folder, and the same file however the path is written.
    vekFile* a = loader_.LoadFile("a.vek", 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(std::string(a->GetName()), dir_ / "a.vek");
    // Dot segments, a doubled slash and other letter case must still lead to the same loaded file.
    const std::string other = dir_.Path() + "/./sub/..//A.VEK";
    // "sub" must exist before the load for "sub/.." to resolve on the file system.
    std::filesystem::create_directories(dir_ / "sub");
    vekFile* b = loader_.LoadFile(other.c_str(), 1);
    EXPECT_EQ(b, a);
    // Guarded because the EXPECT above does not stop the test if b is null.
    if (b)
        b->Release(true);
    a->Release(true);
}

TEST_F(LoaderTest, GarbageFailsWithErrorEight)
{
    const Bytes garbage = {0x31, 0x7F, 0x02, 0x00, 0x45, 0x99, 0x10};
    // Bytes that no reader accepts; their values mean nothing in particular.
    const std::string path = dir_.Write("bad.vek", garbage);
    EXPECT_EQ(loader_.LoadFile(path.c_str(), 1), nullptr);
    // The load starts and is then abandoned: the abort is reported, a reason is kept, progress
    // still ends at 1, and neither a loaded file nor frames are left behind.
    EXPECT_TRUE(Reported(reporter_, "File Loading Aborted<vekload,324>"));
    EXPECT_NE(loader_.Fault(), vekSceneFault::kNone);
    EXPECT_EQ(loader_.m_progress, 1.0f);
    EXPECT_EQ(loader_.GetLoadedFile(0), nullptr);
    EXPECT_EQ(loader_.m_frames, nullptr);

    reporter_.lines.clear();
    // A path that does not exist fails before loading starts: kCannotOpen and "File Not Found",
    // with no abort report.
    EXPECT_EQ(loader_.LoadFile((dir_ / "missing.vek").c_str(), 1), nullptr);
    EXPECT_EQ(loader_.Fault(), vekSceneFault::kCannotOpen);
    EXPECT_TRUE(Reported(reporter_, "File Not Found :< " + (dir_ / "missing.vek") + " >"));
    EXPECT_FALSE(Reported(reporter_, "File Loading Aborted"));

    // A load that succeeds clears the reason.
    vekFile* file = loader_.LoadFile((dir_ / "a.vek").c_str(), 1);
    ASSERT_NE(file, nullptr);
    // A successful load resets the reason to kNone and its text to empty.
    EXPECT_EQ(loader_.Fault(), vekSceneFault::kNone);
    EXPECT_STREQ(loader_.FaultText(), "");
    file->Release(true);
}

// A file that does not open is named where its path leads, with the system's reason, unless it
// is missing there and the model folder holds one that does not open; the model folder's path is
// not told for a file that is in neither place.
TEST_F(LoaderTest, AFileThatDoesNotOpenIsNamedWhereItWasLookedForWithTheSystemsReason)
{
    // A link pointing at itself, so opening it fails with the system's loop error.
    std::filesystem::create_symlink("loop.vek", dir_ / "loop.vek");
    dir_.Write("empty.vek", "");
    // A relative path that exists nowhere is named against the working directory, not the model
    // folder.
    const std::string here = std::filesystem::current_path().generic_string();
    struct Case
    {
        std::string path;
        std::string named;
        const char* reason;
        const char* report;
    } cases[] = {
        {"nowhere/missing.vek", here + "/nowhere/missing.vek", "No such file or directory", "File Not Found"},
        {"loop.vek", dir_ / "loop.vek", "Too many levels of symbolic links", "File Not Opened"},
        {dir_ / "loop.vek", dir_ / "loop.vek", "Too many levels of symbolic links", "File Not Opened"},
        {dir_ / "empty.vek", dir_ / "empty.vek", "the file is empty", "File Not Opened"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        reporter_.lines.clear();
        // Each case as a program of its own: a file is logged once in a run.
        vekContentFaultList() = vekContentFaults();
        EXPECT_EQ(loader_.LoadFile(c.path.c_str(), 1), nullptr);
        EXPECT_EQ(loader_.Fault(), vekSceneFault::kCannotOpen);
        EXPECT_EQ(loader_.FaultPath(), c.named);
        EXPECT_NE(vekContentFaultList().Find(c.named), nullptr) << "the list of content faults names it";
        EXPECT_STREQ(loader_.FaultText(), c.reason);
        // The report joins its kind, the path where the file was looked for, and the system's
        // reason.
        EXPECT_TRUE(Reported(reporter_, std::string(c.report) + " :< " + c.named + " >: " + c.reason));
        EXPECT_FALSE(Reported(reporter_, "File Loading")) << "a file that does not open is not being loaded";
    }
    // The model folder's variant of the missing path never appears in any report.
    EXPECT_FALSE(Reported(reporter_, dir_ / "nowhere"));
    ASSERT_NE(loader_.LoadFile((dir_ / "a.vek").c_str(), 1), nullptr);
    // A successful load also clears the fault path.
    EXPECT_EQ(loader_.FaultPath(), "");
    loader_.GetLoadedFile(0)->Release(true);
}

TEST_F(LoaderTest, AFileWithoutFramesIsAFailedAttempt)
{
    // The DirectX reader's place: a result without a root is not finished.
    int calls = 0;
    // Static because the replacement reader must be a captureless lambda to fit the reader pointer
    // type.
    static int* s_calls = nullptr;
    s_calls = &calls;
    const vekLoader::DirectXReader engineReader = vekLoader::s_readDirectX;
    vekLoader::s_readDirectX = [](vekLoader&, bool) -> vekFile* {
        ++*s_calls;
        return vekNewFileArray(1);
    };
    // The .X name and the "xof " bytes send the load to the DirectX reader first.
    const std::string path = dir_.Write("scene.X", Bytes{'x', 'o', 'f', ' '});
    EXPECT_EQ(loader_.LoadFile(path.c_str(), 1), nullptr);
    // Restored right after the load, before any check, so later tests get the engine's reader
    // again.
    vekLoader::s_readDirectX = engineReader;
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(Reported(reporter_, "File Loading Aborted<vekload,324>"));
    // The binary scene reader, tried next, finds no chunk it knows.
    EXPECT_EQ(loader_.Fault(), vekSceneFault::kUnknownData);
}

TEST_F(LoaderTest, ProgressIsShared)
{
    // Static so the captureless callback can append to it; cleared because it outlives each test.
    static std::vector<std::pair<float, float>> s_progress;
    s_progress.clear();
    // The callback receives the progress of the read and the share of the work done; the checks
    // below expect progress positive, never falling and below 1, and the share rising strictly up
    // to 1.
    loader_.SetProgressCallback([](float progress, float share) { s_progress.emplace_back(progress, share); });
    vekFile* a = loader_.LoadFile((dir_ / "a.vek").c_str(), 1);
    ASSERT_NE(a, nullptr);
    ASSERT_FALSE(s_progress.empty());
    for (size_t i = 0; i < s_progress.size(); ++i) {
        EXPECT_GT(s_progress[i].first, 0.0f);
        EXPECT_LE(s_progress[i].second, 1.0f);
        if (i > 0) {
            EXPECT_GE(s_progress[i].first, s_progress[i - 1].first);
            EXPECT_GT(s_progress[i].second, s_progress[i - 1].second);
        }
    }
    EXPECT_LT(s_progress.back().first, 1.0f);
    // The loader's own progress reaches 1 at the end, even though the callback never saw 1.
    EXPECT_EQ(loader_.m_progress, 1.0f);
    // The file states its own count of chunks.
    EXPECT_EQ(s_progress.back().second, 1.0f);
    a->Release(true);

    // No source: no division by zero.
    loader_.Reset(true);
    // With no source size, ReportProgress must still end at 1 rather than divide by zero.
    loader_.m_size = 0;
    loader_.m_position = 0;
    loader_.ReportProgress();
    EXPECT_EQ(loader_.m_progress, 1.0f);
    // Removed so later loads do not call it.
    loader_.SetProgressCallback(nullptr);
}

TEST_F(LoaderTest, UnloadAllForgetsWithoutReleasing)
{
    vekFile* a = loader_.LoadFile((dir_ / "a.vek").c_str(), 1);
    ASSERT_NE(a, nullptr);
    // UnloadAll empties the loaded list but leaves the reference count at 1, so the test still
    // owns a and must release it.
    loader_.UnloadAll();
    EXPECT_EQ(loader_.GetLoadedFile(0), nullptr);
    EXPECT_EQ(a->m_refCount, 1);
    EXPECT_TRUE(loader_.Reset());
    a->Release(true);
}

} // namespace
