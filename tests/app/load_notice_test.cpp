// What a load of the default remake could not load is told on the screen once, in plain words:
// damaged slot files, and a documents folder that cannot hold the slots. A slot that is not there
// at all is a first run and stays silent; what is whole loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/file_text.h"
#include "app/printed_texts.h"
#include "app/remake_app_run.h"
#include "app/slot_folder_checks.h"
#include "code/fake_direct3d.h"
#include "mainmenu.h"
#include "vekoverlaytext.h"
#include "vekrend.h"
#include "videoproject.h"

namespace {

namespace fs = std::filesystem;

// How often part occurs in the printed lines, read as one text (a notice is broken into lines
// that fit its frame).
size_t Count(const std::vector<std::string>& lines, const std::string& part)
{
    std::string text;
    for (const std::string& l : lines)
        text += l + " ";
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        n++;
    return n;
}

// What a load gives each part of the remake: the scene timeline, then per stage set its
// location, skins, lighting choice, camera order and camera timeline.
std::map<std::string, std::string> Parts(VideoProject& project)
{
    std::map<std::string, std::string> parts;
    std::ostringstream scenes;
    for (int k = 0; k < project.SceneTimeline().Count(); k++)
        scenes << project.SceneTimeline().Key(k).time << ' ' << project.SceneTimeline().Key(k).value << ' ';
    parts["scenesel"] = scenes.str();
    for (int i = 0; i < project.LoadedSetCount(); i++) {
        StageSet& set = *project.SetAt(i);
        std::ostringstream s;
        s << (set.GetFile() != nullptr) << ' ' << set.ActorCount() << ' ' << set.m_lightingChoice << " |";
        const std::vector<ActorSlot>& markers = set.AttachMarkers();
        for (size_t m = 0; m < markers.size(); m++)
            s << ' ' << markers[m].skin << '(' << markers[m].textureSet << ')'
              << (set.ActorModel(static_cast<int>(m)) != nullptr);
        s << " |";
        for (int c : set.m_cameraOrder)
            s << ' ' << c;
        s << " |";
        for (int k = 0; k < set.m_cameraTimeline.Count(); k++)
            s << ' ' << set.m_cameraTimeline.Key(k).time << ':' << set.m_cameraTimeline.Key(k).value;
        parts[set.LocationName()] = s.str();
    }
    return parts;
}

class LoadNotice : public testing::Test, public RemakeAppRun
{
protected:
    void SetUp() override
    {
        StartApp("/tmp/scenoria-notice-XXXXXX", ReadableByAnOrdinaryUser(SCENORIA_CONTENT_DIR));
        if (HasFatalFailure())
            return;
        g_vekReporter = &reporter_;
        savedPrint_ = vekRenderer::s_printText;
        vekRenderer::s_printText = &CollectText;
        collecting_ = true;
        g_printed = &printed_;
    }
    void TearDown() override
    {
        filesteps::ClearRefused();
        g_printed = nullptr;
        if (collecting_)
            vekRenderer::s_printText = savedPrint_;
        g_vekReporter = nullptr;
        StopApp();
    }

    // Loads the default remake from the main menu and draws one frame; the texts printed.
    std::vector<std::string> LoadDefault()
    {
        reporter_.lines.clear();
        EXPECT_TRUE(m_app->Screen(SCREEN_MAIN_MENU)->SwitchModule(0));
        printed_.clear();
        EXPECT_TRUE(Turn());
        return printed_;
    }

    fake::Reporter reporter_;
    std::vector<std::string> printed_;
    bool (*savedPrint_)(const vekOverlayText&) = nullptr;
    bool collecting_ = false;
};

TEST_F(LoadNotice, EachDamagedFileOfTheDefaultRemakeIsToldOnceAndTheWholePartsLoad)
{
    EXPECT_EQ(Count(LoadDefault(), "damaged"), 0u) << "the whole remake loads silently";
    EXPECT_EQ(g_project->LoadNotice(), "");
    const std::map<std::string, std::string> whole = Parts(*g_project);
    ASSERT_EQ(whole.size(), 6u);

    struct Case
    {
        const char* file;
        const char* part; // the part of the remake that the file holds; empty for none
        const char* text; // null: the file is removed
        const char* reason;
    } cases[] = {
        {"scenesel_Vantrel_0.txt", "scenesel", "3\n0 0\n", "ends before its last key"},
        {"locationssel0.txt", "", "x", "has no entry count"},
        {"misc0.txt", "", "korim_castle\n", "has a line without its variant"},
        {"actor_castle0.txt", "castle", "4\nkorim_castle ../../../../../elsewhere\n", "climbs out of its folder"},
        {"camsel_jail0.txt", "jail", "2\n0 1\n900 7\n0.00", "has a key value out of range"},
        {"camedit_hallway0.txt", "hallway", "1.710000\n0 1", "has a damaged camera order"},
        {"light_kitchen0.txt", "kitchen", "1.300000\n1", "is of another version"},
        {"prop_graveyard0.txt", "graveyard", nullptr, "is missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path path = m_scratch.Slots() / c.file;
        const std::string text = ReadText(path);
        if (c.text)
            WriteText(path, c.text);
        else
            fs::remove(path);
        const std::vector<std::string> lines = LoadDefault();
        WriteText(path, text);

        EXPECT_EQ(Count(lines, "The default remake is damaged"), 1u);
        EXPECT_EQ(Count(lines, c.file), 1u);
        EXPECT_EQ(Count(lines, c.reason), 1u);
        EXPECT_EQ(std::count_if(reporter_.lines.begin(), reporter_.lines.end(),
                                [](const std::string& l) { return l.find("The default remake") != std::string::npos; }),
                  1);
        const std::map<std::string, std::string> parts = Parts(*g_project);
        for (const auto& [name, value] : whole) {
            if (name != c.part) {
                EXPECT_EQ(parts.at(name), value) << name;
            }
        }
    }

    // The next screen shows it no more once the one that showed it is left.
    WriteText(m_scratch.Slots() / "light_kitchen0.txt", "1.300000\n1");
    LoadDefault();
    WriteText(m_scratch.Slots() / "light_kitchen0.txt", "1.200000\n0");
    ASSERT_NE(g_project->LoadNotice(), "");
    m_app->Screen(SCREEN_MAIN_MENU)->LeaveTo(SCREEN_OPTIONS);
    ASSERT_TRUE(Turn());
    ASSERT_EQ(m_app->CurrentState(), m_app->Screen(SCREEN_OPTIONS));
    printed_.clear();
    ASSERT_TRUE(Turn());
    EXPECT_EQ(Count(printed_, "damaged"), 0u);
}

TEST_F(LoadNotice, AMissingDefaultRemakeIsAFirstRunAndStaysSilent)
{
    for (const auto& f : fs::directory_iterator(m_scratch.Slots()))
        fs::remove(f.path());
    const std::vector<std::string> lines = LoadDefault();
    EXPECT_EQ(g_project->LoadNotice(), "");
    EXPECT_EQ(Count(lines, "damaged"), 0u);
    EXPECT_EQ(Count(lines, "cannot"), 0u);
    EXPECT_EQ(g_project->LoadedSetCount(), 5);
}

// A folder on the way to the slots, as an ordinary user meets it.
struct BrokenFolder
{
    const char* what;
    const char* folder; // below HOME
    RefusedParent::Kind kind;
};
const BrokenFolder kBrokenFolders[] = {
    {"a file in the documents folder's place", "Documents", RefusedParent::Kind::kFile},
    {"a documents folder that cannot be searched", "Documents", RefusedParent::Kind::kUnsearchable},
    {"a My Mods folder that cannot be searched", "Documents/Scenoria/My Mods", RefusedParent::Kind::kUnsearchable},
    {"a slot folder that cannot be searched", "Documents/Scenoria/My Mods/music02", RefusedParent::Kind::kUnsearchable},
    {"a file in the slot folder's place", "Documents/Scenoria/My Mods/music02", RefusedParent::Kind::kFile},
};

// The main menu's notice of the slot folder that the broken folder keeps from use.
std::string BrokenFolderNotice(const BrokenFolder& b, const fs::path& home)
{
    const std::string folder = (home / b.folder).string();
    if (b.kind == RefusedParent::Kind::kFile)
        return "Remakes cannot be loaded or saved:\nThe folder " + folder + " cannot be made: a file is in its place.";
    return "Remakes cannot be loaded or saved:\nThe saved remakes cannot be reached:\n" + folder +
           " cannot be searched (Permission denied).\nNothing in it was changed.";
}

// A file where the documents folder should be, or a folder on the way that cannot be searched:
// nothing is made over it nor changed in it; the default remake loads as the built-in one and a
// new remake opens, neither reading a slot file; the notice names the folder to fix, once.
TEST_F(LoadNotice, AFolderOnTheWayThatIsAFileOrRefusedLoadsTheBuiltInRemakeAndNamesTheFolder)
{
    const fs::path documents = m_scratch.home / "Documents";
    for (const BrokenFolder& b : kBrokenFolders) {
        SCOPED_TRACE(b.what);
        const std::map<std::string, std::string> before = FolderFingerprint(documents);
        OpenWatch watch(m_scratch.Slots());
        ASSERT_TRUE(watch.Ready());
        RefusedParent broken(m_scratch.home / b.folder, b.kind);
        const std::string notice = BrokenFolderNotice(b, m_scratch.home);
        for (int attempt = 0; attempt < 2; attempt++) {
            SCOPED_TRACE(attempt);
            const std::vector<std::string> lines = LoadDefault();
            EXPECT_EQ(g_project->LoadedSetCount(), 5);
            EXPECT_EQ(g_project->LoadNotice(), attempt == 0 ? notice : "") << "told once";
            EXPECT_EQ(Count(lines, "Remakes cannot be loaded or saved:"), attempt == 0 ? 1u : 0u);
            // Logged without its last full stop: the log ends every line with one.
            const std::string logged = notice.substr(0, notice.size() - 1);
            EXPECT_EQ(std::count(reporter_.lines.begin(), reporter_.lines.end(), logged), attempt == 0 ? 1 : 0);
        }
        EXPECT_TRUE(m_app->Screen(SCREEN_MAIN_MENU)->SwitchModule(-1));
        for (int slot : {0, -1})
            EXPECT_EQ(watch.SlotFilesOpened(slot), std::vector<std::string>{}) << slot;
        if (b.kind == RefusedParent::Kind::kFile) {
            EXPECT_EQ(ReadText(m_scratch.home / b.folder), "not a folder");
        }
        broken.Lift();
        EXPECT_EQ(FolderFingerprint(documents), before);
        LoadDefault();
        EXPECT_EQ(g_project->LoadNotice(), "");
    }
}

// The default remake's last save was stopped after its commit record by a rename that keeps
// failing: a load refuses it with the reason, reads none of its files and keeps the remake in
// memory; once the rename can be made, the next load finishes the save.
TEST_F(LoadNotice, ARemakeWhoseLastSaveCouldNotBeFinishedIsRefusedWithItsReason)
{
    LoadDefault();
    const std::map<std::string, std::string> whole = Parts(*g_project);
    const fs::path slots = m_scratch.Slots();
    const std::string light = ReadText(slots / "light_kitchen0.txt");
    const std::string newLight = light == "1.200000\n1" ? "1.200000\n0" : "1.200000\n1";
    WriteText(slots / "light_kitchen0.txt.tmp", newLight);
    WriteText(slots / CommitRecordName(0), CommitRecordText({"light_kitchen0.txt"}));
    filesteps::Refuse(FileStep::kRename, "light_kitchen0.txt", EPERM);

    OpenWatch watch(slots);
    ASSERT_TRUE(watch.Ready());
    EXPECT_FALSE(m_app->Screen(SCREEN_MAIN_MENU)->SwitchModule(0));
    EXPECT_EQ(g_project->LoadNotice(), "The default remake cannot be loaded:\nits last save could not be finished:\n"
                                       "light_kitchen0.txt: Operation not permitted.");
    printed_.clear();
    ASSERT_TRUE(Turn());
    EXPECT_EQ(Count(printed_, "The default remake cannot be loaded:"), 1u);
    EXPECT_EQ(Count(printed_, "light_kitchen0.txt: Operation not permitted"), 1u);
    EXPECT_EQ(watch.SlotFilesOpened(0), std::vector<std::string>{});
    EXPECT_EQ(Parts(*g_project), whole) << "the remake in memory stays";
    EXPECT_TRUE(fs::exists(slots / CommitRecordName(0)));

    // The rename can be made again: the next load finishes the save and loads it.
    filesteps::ClearRefused();
    LoadDefault();
    EXPECT_EQ(g_project->LoadNotice(), "");
    EXPECT_EQ(ReadText(slots / "light_kitchen0.txt"), newLight);
    EXPECT_FALSE(fs::exists(slots / CommitRecordName(0)));
    EXPECT_FALSE(fs::exists(slots / "light_kitchen0.txt.tmp"));
}

// Start-up finds a save it cannot finish: its files stay, the main menu says why, and Play
// video stays on the menu until the save can be finished.
class StartUpNotice : public testing::Test, public RemakeAppRun
{
protected:
    void TearDown() override
    {
        filesteps::ClearRefused();
        g_printed = nullptr;
        if (savedPrint_)
            vekRenderer::s_printText = savedPrint_;
        StopApp();
    }

    std::vector<std::string> printed_;
    bool (*savedPrint_)(const vekOverlayText&) = nullptr;
};

TEST_F(StartUpNotice, ASaveStartUpCannotFinishIsToldOnTheMainMenuKeptAndRefusedByPlay)
{
    win32::ResetForTests();
    win32::SetMessageBoxesEnabled(false);
    ASSERT_TRUE(m_scratch.Enter("/tmp/scenoria-startup-XXXXXX", ReadableByAnOrdinaryUser(SCENORIA_CONTENT_DIR)));
    const fs::path slots = m_scratch.Slots();
    const std::string misc = ReadText(slots / "misc0.txt");
    WriteText(slots / "misc0.txt", "old");
    WriteText(slots / "misc0.txt.tmp", misc);
    WriteText(slots / "light_jail0.txt.tmp", "1.200000\n1");
    WriteText(slots / CommitRecordName(0), CommitRecordText({"misc0.txt", "light_jail0.txt"}));
    WriteText(slots / PendingRecordName(6), CommitRecordText({"misc6.txt"}));
    WriteText(slots / "misc6.txt.tmp", "a save that never got its record");
    filesteps::Refuse(FileStep::kRename, "light_jail0.txt", EPERM);
    // An export a killed run left half written, beside a whole video.
    const fs::path videos = m_scratch.home / "Documents" / "My Videos";
    WriteText(videos / "scenoria001.avi", "a whole video");
    WriteText(videos / "scenoria002.avi.part", "half a video");

    g_newUi = 1;
    m_app = std::make_unique<RemakeApp>();
    ASSERT_TRUE(m_app->Init(nullptr));
    ASSERT_TRUE(m_app->Resume());
    EXPECT_EQ(g_project->LoadNotice(), "The default remake: its last save could not be finished:\n"
                                       "light_jail0.txt: Operation not permitted.\n"
                                       "It will be finished the next time the slot is opened.");
    EXPECT_TRUE(fs::exists(slots / CommitRecordName(0)));
    EXPECT_TRUE(fs::exists(slots / "light_jail0.txt.tmp")) << "the save's new files stay with its record";
    EXPECT_EQ(ReadText(slots / "misc0.txt"), misc);
    EXPECT_FALSE(fs::exists(slots / "misc6.txt.tmp"));
    EXPECT_FALSE(fs::exists(videos / "scenoria002.avi.part"));
    EXPECT_EQ(ReadText(videos / "scenoria001.avi"), "a whole video");

    savedPrint_ = vekRenderer::s_printText;
    vekRenderer::s_printText = &CollectText;
    g_printed = &printed_;
    ASSERT_TRUE(Turn());
    printed_.clear();
    ASSERT_TRUE(Turn());
    auto* menu = static_cast<MainMenu*>(m_app->Screen(SCREEN_MAIN_MENU));
    EXPECT_EQ(m_app->CurrentState(), menu);
    EXPECT_EQ(Count(printed_, "The default remake: its last save could not be finished:"), 1u);
    EXPECT_EQ(Count(printed_, "light_jail0.txt: Operation not permitted."), 1u);

    // Play video with nothing loaded: refused, the menu stays and says why; nothing is read.
    ASSERT_FALSE(g_project->HasAnimatedSet());
    OpenWatch watch(slots);
    ASSERT_TRUE(watch.Ready());
    ASSERT_TRUE(Click(menu->m_buttons[MainMenu::kPlayVideo]));
    ASSERT_TRUE(Turn());
    EXPECT_EQ(m_app->CurrentState(), menu);
    EXPECT_EQ(g_project->LoadNotice(), "The default remake cannot be loaded:\nits last save could not be finished:\n"
                                       "light_jail0.txt: Operation not permitted.");
    EXPECT_EQ(watch.SlotFilesOpened(0), std::vector<std::string>{});
    EXPECT_FALSE(g_project->HasAnimatedSet());

    // Once the file can be replaced, Play video finishes the save, loads it and plays.
    filesteps::ClearRefused();
    ASSERT_TRUE(Click(menu->m_buttons[MainMenu::kPlayVideo]));
    ASSERT_TRUE(Turn());
    EXPECT_EQ(m_app->CurrentState(), m_app->Screen(SCREEN_PLAY_VIDEO));
    EXPECT_EQ(ReadText(slots / "light_jail0.txt"), "1.200000\n1");
    EXPECT_FALSE(fs::exists(slots / CommitRecordName(0)));
    EXPECT_FALSE(fs::exists(slots / "light_jail0.txt.tmp"));
}

// Start-up with a folder on the way to the slots broken: the main menu names the folder to fix,
// Play video plays the built-in default remake and Remake video leads on to the remake screen.
TEST_F(StartUpNotice, AFolderOnTheWayThatIsAFileOrRefusedIsToldOnTheMainMenuAndPlayAndRemakeGoOn)
{
    for (const BrokenFolder& b : kBrokenFolders) {
        SCOPED_TRACE(b.what);
        win32::ResetForTests();
        win32::SetMessageBoxesEnabled(false);
        ASSERT_TRUE(m_scratch.Enter("/tmp/scenoria-startup-XXXXXX", ReadableByAnOrdinaryUser(SCENORIA_CONTENT_DIR)));
        const std::map<std::string, std::string> before = FolderFingerprint(m_scratch.home / "Documents");
        auto broken = std::make_unique<RefusedParent>(m_scratch.home / b.folder, b.kind);
        g_newUi = 1;
        m_app = std::make_unique<RemakeApp>();
        ASSERT_TRUE(m_app->Init(nullptr));
        ASSERT_TRUE(m_app->Resume());
        EXPECT_EQ(g_project->LoadNotice(), BrokenFolderNotice(b, m_scratch.home));

        savedPrint_ = vekRenderer::s_printText;
        vekRenderer::s_printText = &CollectText;
        g_printed = &printed_;
        ASSERT_TRUE(Turn());
        printed_.clear();
        ASSERT_TRUE(Turn());
        auto* menu = static_cast<MainMenu*>(m_app->Screen(SCREEN_MAIN_MENU));
        ASSERT_EQ(m_app->CurrentState(), menu);
        // The folder's path may be broken over lines anywhere.
        std::string shown;
        for (const std::string& line : printed_)
            shown += line;
        std::string folder = (m_scratch.home / b.folder).string();
        for (std::string* text : {&shown, &folder})
            text->erase(std::remove(text->begin(), text->end(), ' '), text->end());
        EXPECT_NE(shown.find(folder), std::string::npos) << shown;

        ASSERT_TRUE(Click(menu->m_buttons[MainMenu::kPlayVideo]));
        ASSERT_TRUE(TurnUntil([&] { return m_app->CurrentState() == m_app->Screen(SCREEN_PLAY_VIDEO); }));
        EXPECT_TRUE(g_project->HasAnimatedSet());
        EXPECT_EQ(g_project->LoadNotice(), "") << "told once, on the main menu";
        static_cast<MenuScreen*>(m_app->CurrentState())->LeaveTo(SCREEN_MAIN_MENU);
        ASSERT_TRUE(TurnUntil([&] { return m_app->CurrentState() == menu; }));
        ASSERT_TRUE(Turn());
        ASSERT_TRUE(Click(menu->m_buttons[MainMenu::kRemakeVideo]));
        ASSERT_TRUE(TurnUntil([&] { return m_app->CurrentState() == m_app->Screen(SCREEN_REMAKE_VIDEO); }));

        g_printed = nullptr;
        vekRenderer::s_printText = savedPrint_;
        savedPrint_ = nullptr;
        broken.reset();
        EXPECT_EQ(FolderFingerprint(m_scratch.home / "Documents"), before);
        StopApp();
    }
}

} // namespace
