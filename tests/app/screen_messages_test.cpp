// The screens' messages: lines broken to fit by the font's widths, a smaller text or the rest left
// out when they are too tall for their room; the longest message each screen can show, in the
// small window (640 x 480), stands inside the window and the viewport it is printed in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/file_text.h"
#include "app/ordinary_user.h"
#include "app/printed_texts.h"
#include "app/remake_app_run.h"
#include "code/kit_fixture.h"
#include "exportfile.h"
#include "musicplayer.h"
#include "screens.h"
#include "slottransaction.h"
#include "vekfont.h"
#include "vekinput.h"
#include "vekoverlaytext.h"
#include "vekrend.h"
#include "veksprite.h"
#include "vekviewport.h"
#include "videoproject.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSmallWidth = 640;
constexpr int kSmallHeight = 480;
constexpr const char* kLeftOut = "...";

// Window pixels, right and bottom exclusive.
struct Box
{
    int left, top, right, bottom;
};
// A text printed over the picture: where it stands in the window, and the viewport it is in.
struct PrintedLine
{
    std::string text;
    Box box;
    Box viewport;
};
std::vector<PrintedLine>* g_lines = nullptr;

bool CollectLine(const vekOverlayText& e)
{
    const vekViewport* v = g_vekEngine ? g_vekEngine->m_currentViewport : nullptr;
    const vekFont* font = vekCurrentSceneFont();
    // Shadows are black; only the lines themselves count.
    if (!g_lines || !v || !font || e.red + e.green + e.blue == 0.0f)
        return true;
    const int left = v->x + e.x, top = v->y + e.y;
    g_lines->push_back({e.text,
                        {left, top, left + font->TextWidth(e.text, e.width), top + e.width},
                        {v->x, v->y, v->x + v->width, v->y + v->height}});
    return true;
}

bool EndsWith(const std::string& s, const std::string& end)
{
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The lines shown hold the whole message, or with leftOut its start and then kLeftOut.
void ExpectShows(std::string shown, const std::string& message, bool leftOut)
{
    ASSERT_EQ(EndsWith(shown, kLeftOut), leftOut) << shown;
    if (leftOut) {
        shown.resize(shown.size() - std::string(kLeftOut).size());
        EXPECT_EQ(Letters(message).rfind(Letters(shown), 0), 0u) << "the lines shown are the message's start";
    } else {
        EXPECT_EQ(Letters(shown), Letters(message));
    }
}

// ---- Lines that fit --------------------------------------------------------------------------

// Ten pixels a character, "W" twenty.
int TenAChar(const std::string& s)
{
    int w = 0;
    for (char c : s)
        w += c == 'W' ? 20 : 10;
    return w;
}

TEST(ScreenMessageWrap, LinesFitTheirWidthAndKeepEveryCharacter)
{
    constexpr size_t kChars = 128;
    struct Case
    {
        const char* text;
        int width;
        size_t maxChars;
        std::vector<std::string> lines;
    } cases[] = {
        {"", 100, kChars, {""}},
        {"Slot 2 cannot be loaded:\ncamedit ends", 1000, kChars, {"Slot 2 cannot be loaded:", "camedit ends"}},
        {"aaa bbb ccc", 70, kChars, {"aaa bbb", "ccc"}},
        {"aaa bbb ccc", 69, kChars, {"aaa", "bbb", "ccc"}},
        {"ab cdefghijkl", 50, kChars, {"ab", "cdefg", "hijkl"}},
        {"WWWaa b", 50, kChars, {"WW", "Waa", "b"}},
        {"abcdef", 1000, 4, {"abcd", "ef"}},
        {"a\n\nb", 100, kChars, {"a", "", "b"}},
        {"xy", 5, kChars, {"x", "y"}}, // narrower than a character: one a line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.width));
        std::vector<int> widths;
        const std::vector<std::string> lines = WrapText(c.text, c.width, TenAChar, c.maxChars, &widths);
        EXPECT_EQ(lines, c.lines);
        ASSERT_EQ(widths.size(), lines.size());
        std::string joined;
        for (size_t i = 0; i < lines.size(); i++) {
            const std::string& line = lines[i];
            EXPECT_TRUE(line.size() == 1 || (TenAChar(line) <= c.width && line.size() <= c.maxChars)) << line;
            EXPECT_EQ(widths[i], TenAChar(line)) << line;
            joined += line;
        }
        EXPECT_EQ(Letters(joined), Letters(c.text));
    }
}

// The kit's engine, for the program's font.
class MessageFitTest : public kit::KitTest
{};

// With the program's font: a message too tall for its room takes a smaller text, and what does
// not fit even then is left out, the last line shown saying so.
TEST_F(MessageFitTest, AMessageTooTallForItsRoomShrinksThenLeavesOutTheRest)
{
    vekFont font;
    font.LoadDefault();
    ASSERT_TRUE(font.HasGlyphs());
    const std::string saveFailed = "The save failed:\nthe slot keeps its previous version.";
    const std::string longest = "Slot 7 cannot be loaded:\nactor_graveyard7.txt has the actor skin \"../" +
                                std::string(124, 'W') + "\" that climbs out of its folder";
    enum class Fit { kWhole, kSmaller, kLeftOut };
    struct Case
    {
        const std::string& text;
        int width, height;
        Fit fit;
    } cases[] = {
        {saveFailed, 400, 40, Fit::kWhole}, {saveFailed, 150, 130, Fit::kWhole}, {saveFailed, 150, 60, Fit::kSmaller},
        {longest, 260, 400, Fit::kWhole},   {longest, 260, 100, Fit::kSmaller},  {longest, 260, 60, Fit::kLeftOut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 10) + " in " + std::to_string(c.width) + " x " + std::to_string(c.height));
        const MessageLines m = FitMessage(font, c.text, c.width, c.height);
        ASSERT_FALSE(m.lines.empty());
        EXPECT_EQ(m.size == kScreenMessageTextSize, c.fit == Fit::kWhole) << m.size;
        EXPECT_GE(m.size, kSmallestMessageTextSize);
        EXPECT_LE(static_cast<int>(m.lines.size() - 1) * m.lineHeight + m.size, c.height);
        EXPECT_GT(m.lineHeight, m.size);
        std::string shown;
        int widest = 0;
        for (const std::string& line : m.lines) {
            EXPECT_LE(font.TextWidth(line.c_str(), m.size), c.width) << line;
            widest = std::max(widest, font.TextWidth(line.c_str(), m.size));
            shown += line;
        }
        EXPECT_EQ(m.width, widest);
        ExpectShows(shown, c.text, c.fit == Fit::kLeftOut);
    }
}

// ---- Each screen's longest message in the small window --------------------------------------

class ScreenMessages;

struct MessageCase
{
    const char* name;
    int screen;
    // Makes the screen show its message, the program's own way where a test can; the message.
    std::string (*show)(ScreenMessages& t);
    // Whether the whole message fits the small window (else its start, the rest left out).
    bool whole;
};

void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

class ScreenMessages : public testing::TestWithParam<MessageCase>, public RemakeAppRun
{
public:
    void SetUp() override
    {
        StartApp("/tmp/scenoria-messages-XXXXXX", ReadableByAnOrdinaryUser(SCENORIA_CONTENT_DIR));
        if (HasFatalFailure())
            return;
        savedPrint_ = vekRenderer::s_printText;
        vekRenderer::s_printText = &CollectLine;
        g_lines = &lines_;
        // The small window, chosen on the screen options as the user does.
        GoTo(SCREEN_OPTIONS);
        auto& options = static_cast<ScreenOptions&>(*m_app->Screen(SCREEN_OPTIONS));
        ASSERT_TRUE(options.ApplyChoice(
            ScreenOptions::Choose(*g_vekEngine, g_vekEngine->m_fullScreen != 0, false, ScreenOptions::kSizeSmall)));
        ASSERT_EQ(g_vekEngine->m_backBufferWidth, kSmallWidth);
        ASSERT_EQ(g_vekEngine->m_backBufferHeight, kSmallHeight);
    }
    void TearDown() override
    {
        if (m_user) {
            m_user.reset();
            fs::permissions(m_refused, fs::perms::owner_all);
        }
        g_lines = nullptr;
        if (savedPrint_)
            vekRenderer::s_printText = savedPrint_;
        StopApp();
    }

    template <class S>
    S& Screen(int index)
    {
        return static_cast<S&>(*m_app->Screen(index));
    }
    void GoTo(int index)
    {
        static_cast<MenuScreen*>(m_app->CurrentState())->LeaveTo(index);
        ASSERT_TRUE(TurnUntil([&] { return m_app->CurrentState() == m_app->Screen(index); }));
        ASSERT_TRUE(Turn());
    }
    // Slot n as a copy of the default remake's files.
    void CopyDefaultRemakeTo(int slot)
    {
        for (const auto& f : fs::directory_iterator(m_scratch.Slots())) {
            std::string name = f.path().filename().string();
            if (!EndsWith(name, "0.txt"))
                continue;
            name.replace(name.size() - 5, 1, std::to_string(slot));
            fs::copy_file(f.path(), m_scratch.Slots() / name, fs::copy_options::overwrite_existing);
        }
    }
    // Takes away the right to search the folder (until the test ends) from the ordinary user
    // whose file checks the test's are from now on.
    void RefuseSearch(const fs::path& folder)
    {
        // Every folder above it searchable, so that this one is what refuses.
        for (fs::path p = folder.parent_path(); p != p.parent_path() && p != "/tmp"; p = p.parent_path())
            fs::permissions(p, fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
        fs::permissions(folder, fs::perms::none);
        m_refused = folder;
        m_user = std::make_unique<OrdinaryUserFiles>();
    }

    // The lines printed by a frame.
    std::vector<PrintedLine> Frame()
    {
        lines_.clear();
        EXPECT_TRUE(Turn());
        return lines_;
    }

private:
    std::unique_ptr<OrdinaryUserFiles> m_user;
    fs::path m_refused;
    std::vector<PrintedLine> lines_;
    bool (*savedPrint_)(const vekOverlayText&) = nullptr;
};

// The slot refused as the user meets it: a camera edit file cut short.
std::string CutCameraEdit(ScreenMessages& t)
{
    t.CopyDefaultRemakeTo(2);
    const fs::path file = t.m_scratch.Slots() / "camedit_castle2.txt";
    WriteText(file, ReadText(file).substr(0, 50));
    t.GoTo(SCREEN_LOAD_SAVED);
    auto& s = t.Screen<LoadSavedVideo>(SCREEN_LOAD_SAVED);
    t.Click(s.m_loadButtons[1]);
    EXPECT_NE(s.m_message.find("camedit_castle2.txt ends inside a camera edit"), std::string::npos) << s.m_message;
    return s.m_message;
}

// The longest reason a slot is refused for: an actor skin of the longest name that climbs out
// of its folder, in the widest letters.
const std::string kLongestSkin = "../" + std::string(124, 'W');

std::string LongestSkinRefused(ScreenMessages& t)
{
    t.CopyDefaultRemakeTo(7);
    WriteText(t.m_scratch.Slots() / "actor_graveyard7.txt", "1\nkorim_graveyard " + kLongestSkin + "\n");
    t.GoTo(SCREEN_LOAD_SAVED);
    auto& s = t.Screen<LoadSavedVideo>(SCREEN_LOAD_SAVED);
    t.Click(s.m_loadButtons[6]);
    EXPECT_NE(s.m_message.find("climbs out of its folder"), std::string::npos) << s.m_message;
    return s.m_message;
}

// The longest notice of a load: the default remake with every actor file damaged so.
std::string DamagedDefaultRemake(ScreenMessages& t)
{
    for (const char* location : {"castle", "jail", "hallway", "kitchen", "graveyard"})
        WriteText(t.m_scratch.Slots() / (std::string("actor_") + location + "0.txt"),
                  std::string("1\nkorim_") + location + " " + kLongestSkin + "\n");
    t.GoTo(SCREEN_MAIN_MENU);
    EXPECT_TRUE(t.m_app->Screen(SCREEN_MAIN_MENU)->SwitchModule(0));
    EXPECT_NE(g_project->LoadNotice().find("... and 1 more"), std::string::npos) << g_project->LoadNotice();
    return g_project->LoadNotice();
}

std::string SaveFailed(ScreenMessages& t)
{
    t.GoTo(SCREEN_SAVE_VIDEO);
    // The slots' folder is a file: no save can go there.
    fs::remove_all(t.m_scratch.Slots());
    WriteText(t.m_scratch.Slots(), "not a folder");
    auto& s = t.Screen<SaveVideo>(SCREEN_SAVE_VIDEO);
    t.Click(s.m_emptyButtons[0]);
    EXPECT_FALSE(s.m_message.empty());
    return s.m_message;
}

// The longest text of a save: one over a slot whose last save could not be finished.
std::string EarlierSaveUnfinished(ScreenMessages& t)
{
    t.CopyDefaultRemakeTo(1);
    WriteText(t.m_scratch.Slots() / "camedit_graveyard1.txt.tmp", "new");
    WriteText(t.m_scratch.Slots() / CommitRecordName(1), CommitRecordText({"camedit_graveyard1.txt"}));
    filesteps::Refuse(FileStep::kRename, "camedit_graveyard1.txt", EPERM);
    t.GoTo(SCREEN_SAVE_VIDEO);
    auto& s = t.Screen<SaveVideo>(SCREEN_SAVE_VIDEO);
    t.Click(s.m_saveButtons[0]);
    filesteps::ClearRefused();
    EXPECT_EQ(s.m_message.rfind("The save failed: the slot's last save could not be finished:\n", 0), 0u)
        << s.m_message;
    return s.m_message;
}

// A save over a slot whose folder the system refuses to look into.
std::string EarlierSaveUnchecked(ScreenMessages& t)
{
    t.CopyDefaultRemakeTo(1);
    filesteps::Refuse(FileStep::kLook, "*", EACCES);
    t.GoTo(SCREEN_SAVE_VIDEO);
    auto& s = t.Screen<SaveVideo>(SCREEN_SAVE_VIDEO);
    t.Click(s.m_saveButtons[0]);
    filesteps::ClearRefused();
    EXPECT_EQ(s.m_message.rfind("The save failed: the slot's last save cannot be checked:\n", 0), 0u) << s.m_message;
    return s.m_message;
}

std::string ClearFailed(ScreenMessages& t)
{
    t.CopyDefaultRemakeTo(1);
    t.GoTo(SCREEN_SAVE_VIDEO);
    // The system refuses to remove the slot's scene file.
    filesteps::Refuse(FileStep::kUnlink, g_project->SceneFileName() + "1.txt", EPERM);
    auto& s = t.Screen<SaveVideo>(SCREEN_SAVE_VIDEO);
    t.Click(s.m_clearButtons[0]);
    filesteps::ClearRefused();
    EXPECT_EQ(s.m_message.rfind("The slot could not be cleared:\n", 0), 0u) << s.m_message;
    return s.m_message;
}

// What a slot screen says on entry while a folder on the way (the slot folder too) cannot be
// searched: the slots it lists are not known to hold saves.
std::string SlotsUnknownOn(ScreenMessages& t, int screen, const fs::path& refused)
{
    t.RefuseSearch(refused);
    t.GoTo(screen);
    const std::string& message = screen == SCREEN_LOAD_SAVED ? t.Screen<LoadSavedVideo>(screen).m_message
                                                             : t.Screen<SaveVideo>(screen).m_message;
    EXPECT_EQ(message, "Which slots hold saves cannot be told:\nThe saved remakes cannot be reached:\n" +
                           refused.string() + " cannot be searched (Permission denied).");
    return message;
}
// What a slot screen says on entry while a file is where the documents folder should be.
std::string SlotsBlockedOn(ScreenMessages& t, int screen)
{
    const fs::path documents = t.Home() / "Documents";
    fs::rename(documents, t.Home() / "Documents.away");
    WriteText(documents, "not a folder");
    t.GoTo(screen);
    const std::string message = screen == SCREEN_LOAD_SAVED ? t.Screen<LoadSavedVideo>(screen).m_message
                                                            : t.Screen<SaveVideo>(screen).m_message;
    EXPECT_EQ(message, "Remakes cannot be loaded or saved:\nThe folder " + documents.string() +
                           " cannot be made: a file is in its place.");
    return message;
}
// The main menu's notice of the deepest folder on the way that can refuse.
std::string MainMenuFolderRefused(ScreenMessages& t)
{
    t.RefuseSearch(t.Home() / "Documents" / "Scenoria" / "My Mods");
    t.GoTo(SCREEN_MAIN_MENU);
    EXPECT_TRUE(t.m_app->Screen(SCREEN_MAIN_MENU)->SwitchModule(0));
    EXPECT_NE(g_project->LoadNotice().find("My Mods cannot be searched (Permission denied)"), std::string::npos)
        << g_project->LoadNotice();
    return g_project->LoadNotice();
}
std::string LoadScreenSlotsUnknown(ScreenMessages& t)
{
    return SlotsUnknownOn(t, SCREEN_LOAD_SAVED, t.Home() / "Documents");
}
std::string SaveScreenSlotsUnknown(ScreenMessages& t)
{
    return SlotsUnknownOn(t, SCREEN_SAVE_VIDEO, t.Home() / "Documents" / "Scenoria" / "My Mods" / "music02");
}
std::string LoadScreenDocumentsAFile(ScreenMessages& t) { return SlotsBlockedOn(t, SCREEN_LOAD_SAVED); }
std::string SaveScreenDocumentsAFile(ScreenMessages& t) { return SlotsBlockedOn(t, SCREEN_SAVE_VIDEO); }

std::string DisplayRefused(ScreenMessages& t)
{
    auto& s = t.Screen<ScreenOptions>(SCREEN_OPTIONS);
    s.m_message = "The display refused the full screen mode:\nthe previous one is restored.";
    return s.m_message;
}

std::string AllVideoNamesTaken(ScreenMessages& t)
{
    const fs::path videos = t.Home() / "Documents" / "My Videos";
    fs::create_directories(videos);
    for (int n = 1; n <= ExportVideo::kLastFileNumber; n++) {
        char name[32];
        snprintf(name, sizeof name, "scenoria%03d.avi", n);
        WriteText(videos / name, "video");
    }
    t.GoTo(SCREEN_EXPORT);
    auto& s = t.Screen<ExportVideo>(SCREEN_EXPORT);
    t.Click(s.m_export);
    EXPECT_NE(s.Notice().find("are taken in"), std::string::npos) << s.Notice();
    return s.Notice();
}

// The longest notice of an export its folder refuses: a folder on the way that may not be
// searched, named beside the videos folder.
std::string ExportFolderUnreachable(ScreenMessages& t)
{
    t.GoTo(SCREEN_EXPORT);
    auto& s = t.Screen<ExportVideo>(SCREEN_EXPORT);
    t.RefuseSearch(t.Home() / "Documents");
    t.Click(s.m_export);
    EXPECT_NE(s.Notice().find("Documents cannot be searched (Permission denied); nothing was exported."),
              std::string::npos)
        << s.Notice();
    return s.Notice();
}

std::string ExportCancelled(ScreenMessages& t)
{
    t.GoTo(SCREEN_EXPORT);
    auto& s = t.Screen<ExportVideo>(SCREEN_EXPORT);
    t.Click(s.m_export);
    EXPECT_TRUE(s.m_exporting);
    t.Key(VEK_KEY_ESCAPE);
    EXPECT_FALSE(s.m_exporting);
    return s.Notice();
}

// The longest notice of an export: a whole video that no way could name nor make read-only.
std::string ExportKeptUnnamed(ScreenMessages& t)
{
    t.GoTo(SCREEN_EXPORT);
    auto& s = t.Screen<ExportVideo>(SCREEN_EXPORT);
    // Half a second from the song's start.
    s.m_endPointTime = 0.5f / t.m_app->Music().FractionToSeconds(1.0f);
    using Step = FileStep;
    for (const auto& [step, error] : {std::pair{Step::kRenameNoReplace, EINVAL}, std::pair{Step::kLink, EPERM},
                                      std::pair{Step::kRename, EACCES}, std::pair{Step::kMark, EPERM}})
        filesteps::Refuse(step, "*", error);
    t.Click(s.m_export);
    EXPECT_TRUE(t.TurnUntil([&] { return !s.m_exporting; }));
    filesteps::ClearRefused();
    EXPECT_NE(s.Notice().find("the program's next start may remove it"), std::string::npos) << s.Notice();
    return s.Notice();
}

TEST_P(ScreenMessages, EveryLineStandsInsideTheSmallWindow)
{
    const MessageCase& c = GetParam();
    const std::string message = c.show(*this);
    ASSERT_FALSE(message.empty());
    ASSERT_EQ(m_app->CurrentState(), m_app->Screen(c.screen));
    ASSERT_EQ(g_vekEngine->m_backBufferWidth, kSmallWidth);

    // The export screen's notices stand above its videos folder button.
    const vekRect* folderButton =
        c.screen == SCREEN_EXPORT
            ? Screen<ExportVideo>(SCREEN_EXPORT).m_regionMap.FindRect(kLayoutGrey, ExportVideo::kMyVideosRect)
            : nullptr;
    ASSERT_TRUE(c.screen != SCREEN_EXPORT || folderButton);

    // The message's lines: the texts printed that are part of it.
    std::string shown;
    int count = 0;
    for (const PrintedLine& l : Frame()) {
        std::string text = l.text;
        if (EndsWith(text, kLeftOut))
            text.resize(text.size() - std::string(kLeftOut).size());
        if (text.empty() || Letters(message).find(Letters(text)) == std::string::npos)
            continue;
        SCOPED_TRACE(l.text);
        count++;
        shown += l.text;
        EXPECT_GE(l.box.left, 0);
        EXPECT_GE(l.box.top, 0);
        EXPECT_LE(l.box.right, kSmallWidth);
        EXPECT_LE(l.box.bottom, kSmallHeight);
        EXPECT_GE(l.box.left, l.viewport.left);
        EXPECT_GE(l.box.top, l.viewport.top);
        EXPECT_LE(l.box.right, l.viewport.right);
        EXPECT_LE(l.box.bottom, l.viewport.bottom);
        if (folderButton) {
            EXPECT_LE(l.box.bottom, folderButton->top);
        }
    }
    ASSERT_GT(count, 0) << "the message is not shown";
    ExpectShows(shown, message, !c.whole);
}

INSTANTIATE_TEST_SUITE_P(
    SmallWindow, ScreenMessages,
    testing::Values(MessageCase{"LoadScreenCutCameraEdit", SCREEN_LOAD_SAVED, &CutCameraEdit, true},
                    MessageCase{"LoadScreenLongestSkin", SCREEN_LOAD_SAVED, &LongestSkinRefused, true},
                    MessageCase{"LoadNoticeOfTheDefaultRemake", SCREEN_MAIN_MENU, &DamagedDefaultRemake, false},
                    MessageCase{"MainMenuFolderRefused", SCREEN_MAIN_MENU, &MainMenuFolderRefused, true},
                    MessageCase{"SaveFailed", SCREEN_SAVE_VIDEO, &SaveFailed, true},
                    MessageCase{"EarlierSaveUnfinished", SCREEN_SAVE_VIDEO, &EarlierSaveUnfinished, true},
                    MessageCase{"EarlierSaveUnchecked", SCREEN_SAVE_VIDEO, &EarlierSaveUnchecked, true},
                    MessageCase{"ClearFailed", SCREEN_SAVE_VIDEO, &ClearFailed, true},
                    MessageCase{"LoadScreenSlotsUnknown", SCREEN_LOAD_SAVED, &LoadScreenSlotsUnknown, true},
                    MessageCase{"SaveScreenSlotsUnknown", SCREEN_SAVE_VIDEO, &SaveScreenSlotsUnknown, true},
                    MessageCase{"LoadScreenDocumentsAFile", SCREEN_LOAD_SAVED, &LoadScreenDocumentsAFile, true},
                    MessageCase{"SaveScreenDocumentsAFile", SCREEN_SAVE_VIDEO, &SaveScreenDocumentsAFile, true},
                    MessageCase{"DisplayRefused", SCREEN_OPTIONS, &DisplayRefused, true},
                    MessageCase{"AllVideoNamesTaken", SCREEN_EXPORT, &AllVideoNamesTaken, true},
                    MessageCase{"ExportFolderUnreachable", SCREEN_EXPORT, &ExportFolderUnreachable, true},
                    MessageCase{"ExportCancelled", SCREEN_EXPORT, &ExportCancelled, true},
                    MessageCase{"ExportKeptUnnamed", SCREEN_EXPORT, &ExportKeptUnnamed, true}),
    [](const testing::TestParamInfo<MessageCase>& info) { return info.param.name; });

} // namespace
