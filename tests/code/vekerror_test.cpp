/*
 * Tests vekErrorReporter, which turns an error code, a severity level, a source name and a line
 * into one text. It sends that text to the debugger output, an optional log file and callback, and
 * in some cases a message box. The fixture swaps the reporter's static message-box and full-screen
 * hooks for capturing functions, so boxes are recorded instead of shown. TearDown restores those
 * hooks and the global g_vekReporter. CapturingReporter overrides LogToDebugger so each reported
 * line can be compared exactly, including the cut to a 259-character buffer and the dropping of a
 * source position that does not fit.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "vekerror.h"
#include "vekreport.h"

namespace {

// One recorded message-box call, holding the arguments it received.
struct Box
{
    void* owner;
    std::string text;
    std::string caption;
    unsigned type;
};

std::vector<Box> g_boxes;
bool g_fullScreen = false;
std::vector<std::string> g_callbackTexts;

int CaptureBox(void* owner, const char* text, const char* caption, unsigned type)
{
    g_boxes.push_back({owner, text, caption, type});
    return 1;
}

// Answers from g_fullScreen, so a case can decide whether boxes are suppressed.
bool FullScreen() { return g_fullScreen; }

void CaptureCallback(const char* text) { g_callbackTexts.push_back(text); }

class CapturingReporter : public ivekErrorReporter9
{
public:
    // Each reported text reaches this override, so lines holds what was reported, in order.
    void LogToDebugger(const char* text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

class ErrorReporterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_boxes.clear();
        g_callbackTexts.clear();
        g_fullScreen = false;
        // Saving the hooks lets TearDown put back whatever was installed before.
        savedBox = vekErrorReporter::s_messageBox;
        savedFullScreen = vekErrorReporter::s_isFullScreen;
        vekErrorReporter::s_messageBox = CaptureBox;
        vekErrorReporter::s_isFullScreen = FullScreen;
    }
    void TearDown() override
    {
        vekErrorReporter::s_messageBox = savedBox;
        vekErrorReporter::s_isFullScreen = savedFullScreen;
        // Tests that point the engine at this fixture's reporter must not leave it pointing there
        // after the fixture is gone.
        g_vekReporter = nullptr;
    }

    // Returns an empty string when nothing was reported, so checks after a skipped report still
    // compare.
    std::string Last() const { return reporter.lines.empty() ? std::string() : reporter.lines.back(); }

    CapturingReporter reporter;
    vekErrorReporter::MessageBoxFunc savedBox = nullptr;
    vekErrorReporter::FullScreenFunc savedFullScreen = nullptr;
};

struct TextCase
{
    bool codesOnly;
    int32_t code;
    int32_t level;
    const char* source;
    int32_t line;
    const char* expected;
};

TEST_F(ErrorReporterTest, ReportFormatsMessageAndPosition)
{
    // The position is appended as <source,line> only when a source is given. Codes without a
    // message, such as 0, 20, 21, 62 and negatives, fall back to an UNKNOWN text with the decimal
    // code. Level 3 looks the code up as a Direct3D result instead, so the same code 5 reads
    // differently there. Codes-only mode gives just the severity word and the decimal code, with
    // no position.
    const TextCase cases[] = {
        {false, 5, 2, "vekframe", 53, "Reference count not null while deleting object<vekframe,53>"},
        {false, 1, 2, nullptr, 7, "Default device not supported, force to last valid"},
        {false, 61, 6, "vekmesh", 0, "Multi material mesh has unaligned vertices<vekmesh,0>"},
        {false, 20, 2, nullptr, 0, "UNKNOWN vek ERROR = (20)"},
        {false, 21, 2, nullptr, 0, "UNKNOWN vek ERROR = (21)"},
        {false, 0, 2, nullptr, 0, "UNKNOWN vek ERROR = (0)"},
        {false, 62, 2, nullptr, 0, "UNKNOWN vek ERROR = (62)"},
        {false, -3, 2, nullptr, 0, "UNKNOWN vek ERROR = (-3)"},
        {false, static_cast<int32_t>(0x88760868u), 3, "iveklowlevel", 12, "D3DERR_DEVICELOST<iveklowlevel,12>"},
        {false, static_cast<int32_t>(0x8876017Cu), 3, nullptr, 0, "D3DERR_OUTOFVIDEOMEMORY"},
        {false, static_cast<int32_t>(0x88760818u), 3, nullptr, 0, "D3DERR_WRONGTEXTUREFORMAT"},
        {false, static_cast<int32_t>(0x80070057u), 3, nullptr, 0, "E_INVALIDARG"},
        {false, static_cast<int32_t>(0x88760001u), 3, nullptr, 0, "UNKNOWN D3D ERROR = (-2005532671)"},
        {false, 5, 3, nullptr, 0, "UNKNOWN D3D ERROR = (5)"},
        {true, 9, 2, "vekload", 40, "Warning: 9"},
        {true, 45, 6, "ivekenum", 40, "Critical Error: 45"},
        {true, static_cast<int32_t>(0x88760868u), 3, nullptr, 0, "Warning: -2005530520"},
    };
    for (const TextCase& c : cases) {
        // Settings persist on the reporter, so each case sets codes-only again.
        reporter.SetCodesOnly(c.codesOnly);
        reporter.lines.clear();
        reporter.Report(c.code, c.level, c.source, c.line);
        ASSERT_EQ(reporter.lines.size(), 1u) << c.expected;
        EXPECT_EQ(reporter.lines[0], c.expected);
    }
}

TEST_F(ErrorReporterTest, MessageTextWithinGivenSize)
{
    char small[10];
    // A 10-byte buffer holds 9 characters plus the terminator, so longer texts are cut to their
    // first 9.
    reporter.MessageText(12, small, sizeof small);
    EXPECT_STREQ(small, "A mesh is");
    reporter.HResultText(static_cast<int32_t>(0x8876086Cu), small, sizeof small);
    EXPECT_STREQ(small, "D3DERR_IN");
}

struct BoxCase
{
    int32_t level;
    bool warningBoxes;
    bool messageBoxes;
    bool fullScreen;
    bool expectBox;
};

TEST_F(ErrorReporterTest, MessageBoxOnlyWhereTheRulesAllow)
{
    // A box appears for level 6 when message boxes are on and the screen is windowed, or for a
    // warning once both warning and message boxes are on. Level 4 gets no box even though it is
    // above 3.
    const BoxCase cases[] = {
        {2, false, true, false, false},  // warning with defaults
        {3, false, true, false, false},  // failed Direct3D call, not critical
        {6, false, true, false, true},   // critical, windowed
        {6, false, true, true, false},   // critical, full screen
        {6, false, false, false, false}, // message boxes off
        {4, false, true, false, false},  // critical without the box bit
        {2, true, true, false, true},    // warning boxes on
        {2, true, false, false, false},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " warn " << c.warningBoxes << " boxes "
                                        << c.messageBoxes << " full " << c.fullScreen);
        g_boxes.clear();
        reporter.lines.clear();
        g_fullScreen = c.fullScreen;
        reporter.SetWarningBoxes(c.warningBoxes);
        reporter.SetMessageBoxes(c.messageBoxes);
        // Code 45 with source ivekenum gives the box text checked below, position included.
        reporter.Report(45, c.level, "ivekenum", 99);
        EXPECT_EQ(reporter.lines.size(), 1u);
        ASSERT_EQ(g_boxes.size(), c.expectBox ? 1u : 0u);
        if (c.expectBox) {
            EXPECT_EQ(g_boxes[0].owner, nullptr);
            EXPECT_EQ(g_boxes[0].text, "Device Enumeration failed<ivekenum,99>");
            EXPECT_EQ(g_boxes[0].caption, "!");
            // In these cases each box gets a null owner, the caption ! and type 0.
            EXPECT_EQ(g_boxes[0].type, 0u);
        }
    }
}

TEST_F(ErrorReporterTest, ReportTextBoxesFollowOnlyTheWarningFlag)
{
    // Through ReportText, level 6 shows no box under default settings, unlike Report.
    reporter.ReportText("File Loading :< a.vek >", 6);
    EXPECT_TRUE(g_boxes.empty()); // critical bit not consulted
    EXPECT_EQ(Last(), "File Loading :< a.vek >");

    reporter.SetWarningBoxes(true);
    reporter.SetMessageBoxes(false); // not read for free texts
    reporter.ReportText("shown", 2);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, "shown");
    EXPECT_EQ(g_boxes[0].caption, "!");
}

TEST_F(ErrorReporterTest, ReportTextCutsToBuffer)
{
    const std::string longText(400, 'x');
    reporter.ReportText(longText.c_str(), 2);
    // The buffer keeps 259 characters, so 400 characters are cut to 259 and exactly 259 pass
    // whole. A null text is logged as empty.
    EXPECT_EQ(Last(), std::string(259, 'x'));

    reporter.ReportText(std::string(259, 'y').c_str(), 2);
    EXPECT_EQ(Last(), std::string(259, 'y'));

    reporter.ReportText(nullptr, 2);
    EXPECT_EQ(Last(), "");
}

TEST_F(ErrorReporterTest, SourcePositionLeftOutWhenItDoesNotFit)
{
    // "Not found in list" is 17 characters: a name fits while its length + 10 < 242.
    const std::string message = "Not found in list";
    // limit is 259 - 17 - 10 = 232. A 231-character name gives 17 + 1 + 231 + 3 = 252 characters,
    // which fits.
    const size_t limit = 259 - message.size() - 10; // first length that does not fit

    const std::string fits(limit - 1, 'a');
    reporter.Report(9, 2, fits.c_str(), 7);
    EXPECT_EQ(Last(), message + "<" + fits + ",7>");
    EXPECT_LE(Last().size(), 259u);

    const std::string tooLong(limit, 'b');
    reporter.Report(9, 2, tooLong.c_str(), 7);
    EXPECT_EQ(Last(), message);

    // A name far beyond the buffer is dropped the same way rather than cut.
    const std::string huge(5000, 'c');
    reporter.Report(9, 2, huge.c_str(), 7);
    EXPECT_EQ(Last(), message);
}

TEST_F(ErrorReporterTest, LongLineNumberNeverOverrunsTheBuffer)
{
    const std::string message = "Not found in list";
    // Names up to 231 characters pass the length rule; with an 11-digit line only 228 fit.
    const std::string oneTooMany(259 - message.size() - 14 + 1, 'n');
    reporter.Report(9, 2, oneTooMany.c_str(), INT_MIN);
    EXPECT_EQ(Last(), message);

    const std::string exact(259 - message.size() - 14, 'n');
    reporter.Report(9, 2, exact.c_str(), INT_MIN);
    EXPECT_EQ(Last(), message + "<" + exact + ",-2147483648>");
    EXPECT_EQ(Last().size(), 259u);
}

TEST_F(ErrorReporterTest, LogFileAppendsEachTextAndCallbackReceivesIt)
{
    const std::string path = testing::TempDir() + "vekerror_test_log.txt";
    // The log appends, so removing the file first means it holds only this test's lines.
    std::remove(path.c_str());
    reporter.SetLogFile(path.c_str());
    reporter.SetCallback(CaptureCallback);

    reporter.Report(10, 2, "vekanim", 3);
    reporter.ReportText("second", 2);

    std::ifstream in(path);
    std::stringstream content;
    content << in.rdbuf();
    // Each text goes into the file with a trailing newline, and to the callback without one.
    EXPECT_EQ(content.str(), "Morph target not found<vekanim,3>\nsecond\n");
    EXPECT_EQ(g_callbackTexts, (std::vector<std::string>{"Morph target not found<vekanim,3>", "second"}));
    std::remove(path.c_str());
}

TEST_F(ErrorReporterTest, UnopenableLogFileIsSkipped)
{
    // A path inside a folder that does not exist cannot be opened, and reporting must still reach
    // the debugger output.
    reporter.SetLogFile("/nonexistent-folder/sub/log.txt");
    reporter.Report(8, 2, nullptr, 0);
    EXPECT_EQ(Last(), "File Loading Aborted");
    reporter.SetLogFile(nullptr);
    EXPECT_EQ(reporter.LogFile(), nullptr);
}

TEST_F(ErrorReporterTest, FreeFunctionsUseTheEngineReporter)
{
    g_vekReporter = &reporter;
    // vekReportError returns false and goes through g_vekReporter. Here it shows a box, since
    // level 6 is critical and the screen is windowed.
    EXPECT_FALSE(vekReportError(39, 6, "vekloads", 120));
    EXPECT_EQ(Last(), "No top frame found<vekloads,120>");
    ASSERT_EQ(g_boxes.size(), 1u);

    vekReportText("Buffer Overload while reading !!!", 2);
    EXPECT_EQ(Last(), "Buffer Overload while reading !!!");

    g_vekReporter = nullptr;
    reporter.lines.clear();
    // With g_vekReporter null the free function uses its built-in reporter, so nothing reaches the
    // capture.
    EXPECT_FALSE(vekReportError(9, 2, "vekfile", 1)); // built-in reporter
    EXPECT_TRUE(reporter.lines.empty());
}

} // namespace
