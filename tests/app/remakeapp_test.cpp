/*
 * Tests the application object and the folder helpers it depends on. RemakeAppTest runs the real
 * application in a scratch HOME: device settings, the main loop's render-then-frame turns,
 * still-frame reporting by every device it makes, recovery of interrupted slot saves at start-up,
 * debug keys and overlay panels. UserFolderTest points HOME at a scratch folder with XDG_DATA_HOME
 * unset, then checks where user folders resolve, when they are made and how a blocked folder on
 * the path is reported, partly as an ordinary user. A last test points XDG_CONFIG_HOME at a
 * scratch folder to check which registry keys can be opened.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/collected_reports.h"
#include "app/file_text.h"
#include "app/ordinary_user.h"
#include "d3d9/d3d9.h"
#include "globals.h"
#include "ivekadapter2.h"
#include "remakeapp.h"
#include "screens.h"
#include "slottransaction.h"
#include "userfolders.h"
#include "vekregistry.h"
#include "vekviewport.h"
#include "win32/win32.h"

namespace {

namespace fs = std::filesystem;

// Builds a key event and hands it to the win32 layer's SDL queue. The application sees it on its
// next Frame call.
void Key(int sdlKey, bool down)
{
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = sdlKey;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    win32::InjectSdlEvent(&e);
}

// Presents alike frames on the device: true once one is told still (the third at the earliest).
bool PresentsStill(d3d9::Device* device)
{
    // Four presents allow one more try than the third present, which is the earliest at which a
    // still frame can be reported.
    constexpr int kPresents = 4;
    for (int i = 0; i < kPresents; i++) {
        EXPECT_EQ(device->BeginScene(), d3d9::D3D_OK);
        // The same colour is cleared on every present, so consecutive frames are identical.
        EXPECT_EQ(device->Clear(0, nullptr, d3d9::D3DCLEAR_TARGET, 0xFF203040, 1.0f, 0), d3d9::D3D_OK);
        EXPECT_EQ(device->EndScene(), d3d9::D3D_OK);
        EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), d3d9::D3D_OK);
        if (device->StillFrames() > 0)
            return true;
    }
    return false;
}

// Runs before any RemakeApp exists. It checks the globals' initial values: no application, an
// empty export path and each registry's kind.
TEST(Globals, ModuleNameBeforeTheApplicationExists)
{
    EXPECT_EQ(g_app, nullptr);
    EXPECT_EQ(g_moduleName, "Vantrel");
    EXPECT_TRUE(g_exportPath.empty());
    EXPECT_EQ(g_fileRegistry.m_kind, 1);
    EXPECT_EQ(g_textureRegistry.m_kind, 4);
}

// The application in a scratch HOME: its start-up looks after the slot folder there.
class RemakeAppTest : public ::testing::Test
{
protected:
    // Each test gets a fresh scratch HOME, so start-up creates and recovers the slot folder there
    // and leaves the user's own folder alone. The old HOME is restored in TearDown.
    void SetUp() override
    {
        win32::ResetForTests();
        char pattern[] = "/tmp/scenoria-app-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        home_ = pattern;
        const char* h = getenv("HOME");
        savedHome_ = h ? h : "";
        setenv("HOME", home_.c_str(), 1);
    }
    void TearDown() override
    {
        // The win32 layer's state is reset on both sides of a test, so injected events and
        // settings do not carry over into the next test.
        win32::ResetForTests();
        setenv("HOME", savedHome_.c_str(), 1);
        if (!home_.empty())
            fs::remove_all(home_);
    }
    fs::path home_;
    std::string savedHome_;
};

TEST_F(RemakeAppTest, ConfigureDeviceSetsTheProgramsChoices)
{
    // Constructing the application registers it as g_app. ConfigureDevice then fills the settings
    // and also changes engine options and render globals.
    RemakeApp app;
    EXPECT_EQ(g_app, &app);
    vekDeviceSettings s;
    ASSERT_TRUE(app.ConfigureDevice(s, 1));
    EXPECT_EQ(s.adapter, -1);
    EXPECT_EQ(s.device, -1);
    EXPECT_EQ(s.mode, -4);
    EXPECT_EQ(s.preferredSizeIndex, 5);
    EXPECT_EQ(s.minColourBits, 24);
    EXPECT_EQ(s.preferredColourBits, 32);
    const vekRenderOptions& o = app.m_engine.m_options;
    EXPECT_EQ(o.mixedVertexProcessing, 1);
    EXPECT_EQ(o.hwTransformAndLighting, 0);
    EXPECT_EQ(o.cpuSkinning, 1);
    EXPECT_EQ(o.depthBits, 24);
    EXPECT_EQ(o.twoSidedMeshes, 1);
    EXPECT_EQ(o.discardTextureImages, 0);
    EXPECT_EQ(app.m_engine.m_lockableBackBuffer, 1);
    EXPECT_FLOAT_EQ(g_vekNearClipMin, 2.5f);
    EXPECT_FLOAT_EQ(g_vekFarClipMin, 100000.0f);
    EXPECT_FALSE(g_vekMorphFirstTargetOnly);
}

TEST_F(RemakeAppTest, InitOpensTheLargeWindowWithTheMainMenuCurrent)
{
    RemakeApp app;
    ASSERT_TRUE(app.Init(nullptr));
    EXPECT_EQ(app.m_engine.m_backBufferWidth, 1024);
    EXPECT_EQ(app.m_engine.m_backBufferHeight, 768);
    ASSERT_NE(app.CurrentState(), nullptr);
    EXPECT_EQ(app.CurrentState(), app.Screen(SCREEN_MAIN_MENU));
    EXPECT_EQ(app.Screen(SCREEN_MAIN_MENU)->Name(), "MainMenu");
    EXPECT_EQ(app.Screen(SCREEN_EXPORT)->Name(), "ExportVideo");
    for (int i = 0; i < SCREEN_COUNT; i++)
        EXPECT_NE(app.Screen(i), nullptr) << i;
    EXPECT_EQ(app.m_engine.m_timer.RingLength(), 20);
    EXPECT_EQ(app.m_engine.m_textureFolder, app.m_engine.m_rootFolder + "/art/textures");
    EXPECT_EQ(app.m_engine.m_modelFolder, app.m_engine.m_rootFolder + "/art/vek");

    // Turns of the main loop: render, then advance.
    ASSERT_TRUE(app.Resume());
    // Each turn of the main loop must render before it advances.
    for (int i = 0; i < 3; i++) {
        ASSERT_TRUE(app.Render());
        ASSERT_TRUE(app.Frame());
    }
    app.Shutdown();
    // Shutdown is called twice to check that a second call after a full shutdown still returns
    // normally.
    app.Shutdown();
}

TEST_F(RemakeAppTest, EveryDeviceTheProgramMakesTellsStillPictures)
{
    RemakeApp app;
    ASSERT_TRUE(app.Init(nullptr));
    ASSERT_NE(g_vekDevice, nullptr);
    EXPECT_TRUE(PresentsStill(g_vekDevice)) << "the device made at start-up";

    // Made anew by a device reset and by the screen options.
    ASSERT_TRUE(app.ResetDevice());
    ASSERT_NE(g_vekDevice, nullptr);
    EXPECT_TRUE(PresentsStill(g_vekDevice)) << "the device made anew by a reset";
    auto* options = static_cast<ScreenOptions*>(app.Screen(SCREEN_OPTIONS));
    ScreenOptions::Choice medium;
    medium.apply = true;
    medium.mode = ScreenOptions::kWindowModeMedium;
    ASSERT_TRUE(options->ApplyChoice(medium));
    ASSERT_NE(g_vekDevice, nullptr);
    EXPECT_TRUE(PresentsStill(g_vekDevice)) << "the device made anew by the screen options";
    app.Shutdown();
}

TEST_F(RemakeAppTest, StartUpFinishesOrUndoesTheSavesThePreviousRunLeft)
{
    // The slot folder lies under HOME's Documents, the same path that GetUserFolder(1) gives plus
    // "music02".
    const fs::path slots = home_ / "Documents" / "Scenoria" / "My Mods" / "music02";
    fs::create_directories(slots);
    const auto write = [&](const char* name, const std::string& text) { std::ofstream(slots / name) << text; };
    // Slot 2 died after its commit record, slot 4 before it (its pending record names its new
    // file); a copy an older program left is not this program's to remove.
    write("misc2.txt", "old");
    // Slot 2 has a temporary file and a commit record, so start-up must finish the save by putting
    // the new text in misc2.txt.
    write("misc2.txt.tmp", "new");
    write("slot2.commit", CommitRecordText({"misc2.txt"}));
    write("misc4.txt", "old");
    // Slot 4 has only a pending record, so start-up must undo the save: the temporary file goes
    // and the old misc4.txt stays.
    write("slot4.pending", CommitRecordText({"misc4.txt"}));
    write("misc4.txt.tmp", "new");
    // A .bak copy that no record names must survive recovery untouched.
    write("light_jail4.txt.bak", "copy");
    RemakeApp app;
    ASSERT_TRUE(app.Init(nullptr));
    std::vector<std::string> names;
    for (const auto& f : fs::directory_iterator(slots))
        names.push_back(f.path().filename().string());
    // Directory order is not fixed, so the names are sorted before comparing.
    std::sort(names.begin(), names.end());
    // Slot 2's finished record is the record of the files its version was saved as.
    EXPECT_EQ(names, (std::vector<std::string>{"light_jail4.txt.bak", "misc2.txt", "misc4.txt", SavedSetName(2)}));
    std::ifstream in(slots / "misc2.txt");
    std::string text;
    in >> text;
    EXPECT_EQ(text, "new");
    app.Shutdown();
}

TEST_F(RemakeAppTest, PanelAndBiasKeys)
{
    RemakeApp app;
    ASSERT_TRUE(app.Init(nullptr));
    app.Resume();
    // The panel's starting visibility is read first, so the test does not depend on what earlier
    // code left.
    const bool memoryBefore = g_vekMemoryPanel.visible;

    // F7 alone does nothing.
    Key(SDLK_F7, true);
    ASSERT_TRUE(app.Frame());
    Key(SDLK_F7, false);
    ASSERT_TRUE(app.Frame());
    EXPECT_EQ(g_vekMemoryPanel.visible, memoryBefore);

    // With Down held, F7 toggles the memory panel and F8 the frame-rate panel.
    Key(SDLK_DOWN, true);
    ASSERT_TRUE(app.Frame());
    Key(SDLK_F7, true);
    Key(SDLK_F8, true);
    ASSERT_TRUE(app.Frame());
    EXPECT_NE(g_vekMemoryPanel.visible, memoryBefore);
    EXPECT_TRUE(g_vekFpsPanel.visible);
    Key(SDLK_F7, false);
    Key(SDLK_F8, false);
    Key(SDLK_DOWN, false);
    ASSERT_TRUE(app.Frame());

    // Each press of F2 flips the mip-map bias between -1 and 0.
    const float expected[3] = {-1.0f, 0.0f, -1.0f};
    // F2 is released in a frame between presses, and each press flips the bias once, starting from
    // 0.
    for (float e : expected) {
        Key(SDLK_F2, true);
        ASSERT_TRUE(app.Frame());
        EXPECT_EQ(app.m_engine.m_options.lodBias, e);
        Key(SDLK_F2, false);
        ASSERT_TRUE(app.Frame());
    }
    app.Shutdown();
    // The panels are global, so they are hidden again to keep later tests from starting with them
    // shown.
    SetMemoryPanelVisible(false);
    SetFpsPanelVisible(false);
}

TEST_F(RemakeAppTest, VisiblePanelsAreDrawnAsOverlays)
{
    RemakeApp app;
    ASSERT_TRUE(app.Init(nullptr));
    ASSERT_TRUE(app.Resume());
    // Start-up hides both panels.
    EXPECT_FALSE(app.m_engine.m_viewports.m_overlays[0].active);
    EXPECT_FALSE(app.m_engine.m_viewports.m_overlays[1].active);
    ToggleMemoryPanel();
    ToggleFpsPanel();
    const vekViewport& memory = app.m_engine.m_viewports.m_overlays[0];
    EXPECT_TRUE(memory.active);
    // The memory panel's overlay takes x 50 and width 280 when shown.
    EXPECT_EQ(memory.x, 50);
    EXPECT_EQ(memory.width, 280);
    EXPECT_TRUE(app.m_engine.m_viewports.m_overlays[1].active);
    for (int i = 0; i < 3; i++) {
        ASSERT_TRUE(app.Render());
        ASSERT_TRUE(app.Frame());
    }
    ToggleMemoryPanel();
    ToggleFpsPanel();
    // memory refers into the engine's overlay array, so it shows the panel hidden again after the
    // second toggle.
    EXPECT_FALSE(memory.active);
    app.Shutdown();
}

class UserFolderTest : public ::testing::Test
{
protected:
    // HOME points at a fresh folder and XDG_DATA_HOME is unset, so kind 3 must resolve under
    // HOME's .local/share. TearDown restores both variables and deletes the folder.
    void SetUp() override
    {
        char tmpl[] = "/tmp/scenoria-home-XXXXXX";
        home_ = mkdtemp(tmpl);
        const char* h = getenv("HOME");
        savedHome_ = h ? h : "";
        const char* d = getenv("XDG_DATA_HOME");
        savedData_ = d ? d : "";
        hadData_ = d != nullptr;
        setenv("HOME", home_.c_str(), 1);
        unsetenv("XDG_DATA_HOME");
    }
    void TearDown() override
    {
        setenv("HOME", savedHome_.c_str(), 1);
        if (hadData_)
            setenv("XDG_DATA_HOME", savedData_.c_str(), 1);
        fs::remove_all(home_);
    }
    std::string home_, savedHome_, savedData_;
    bool hadData_ = false;
};

TEST_F(UserFolderTest, FoldersAreCreatedWithTheirParents)
{
    // Kinds 1, 2 and 3 are made along with every missing parent, so each path exists as a folder
    // after the call.
    EXPECT_EQ(GetUserFolder(1), home_ + "/Documents/Scenoria/My Mods");
    EXPECT_TRUE(fs::is_directory(home_ + "/Documents/Scenoria/My Mods"));
    EXPECT_EQ(GetUserFolder(2), home_ + "/Documents/My Videos");
    EXPECT_TRUE(fs::is_directory(home_ + "/Documents/My Videos"));
    EXPECT_EQ(GetUserFolder(3), home_ + "/.local/share/Ostrova/Scenoria");
    EXPECT_TRUE(fs::is_directory(home_ + "/.local/share/Ostrova/Scenoria"));
}

TEST_F(UserFolderTest, DocumentsAreOnlyLookedUpAndUnknownKindsAreEmpty)
{
    // Kind 0 is only looked up, so Documents is given but still does not exist. Kinds outside the
    // known ones give an empty string.
    EXPECT_EQ(GetUserFolder(0), home_ + "/Documents");
    EXPECT_FALSE(fs::exists(home_ + "/Documents"));
    EXPECT_EQ(GetUserFolder(7), "");
    EXPECT_EQ(GetUserFolder(-1), "");
}

// Only "no such file" makes a folder missing, and only a missing folder is made: one that
// cannot be made gives an empty path with mkdir's reason, a file in its place likewise, and one
// that the system will not let be looked up is not made over: its path is given.
TEST_F(UserFolderTest, OnlyAMissingFolderIsMadeAndOneThatCannotBeGivesMkdirsReason)
{
    const std::string documents = home_ + "/Documents";
    const std::string mods = documents + "/Scenoria/My Mods";
    enum class Documents { kFile, kUnsearchable, kMissingInAHomeThatCannotBeWritten };
    const struct
    {
        const char* what;
        Documents documents;
        std::string path;
        std::string fault;
    } cases[] = {
        {"a file in its place", Documents::kFile, "",
         "The folder " + documents + " cannot be made: a file is in its place"},
        {"a folder an ordinary user may not search", Documents::kUnsearchable, mods, ""},
        {"missing, in a home an ordinary user may not write", Documents::kMissingInAHomeThatCannotBeWritten, "",
         "The folder " + documents + " cannot be made: Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(documents);
        // Home is reset before each case to be writable by its owner and readable and searchable
        // by others, undoing the previous case's changes.
        fs::permissions(home_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
        switch (c.documents) {
        case Documents::kFile:
            WriteText(documents, "not a folder");
            break;
        case Documents::kUnsearchable:
            fs::create_directory(documents);
            // A Documents folder with no permissions exists, but it cannot be searched. It is
            // given as found and left unchanged.
            fs::permissions(documents, fs::perms::none);
            break;
        case Documents::kMissingInAHomeThatCannotBeWritten:
            // Taking away the owner's write permission makes the mkdir of Documents fail with
            // "Permission denied".
            fs::permissions(home_, fs::perms::owner_write, fs::perm_options::remove);
            break;
        }
        std::string fault;
        {
            // The ordinary-user scope covers only the call. The block ends it before permissions
            // are restored and the file system is checked.
            OrdinaryUserFiles user;
            EXPECT_EQ(GetUserFolder(USER_FOLDER_MODS, &fault), c.path);
        }
        EXPECT_EQ(fault, c.fault);
        // Write permission on home is restored first, so the checks below and the next case's
        // remove_all can work.
        fs::permissions(home_, fs::perms::owner_all);
        if (c.documents == Documents::kUnsearchable) {
            EXPECT_EQ(fs::status(documents).permissions(), fs::perms::none) << "left as it was";
            fs::permissions(documents, fs::perms::owner_all);
        }
        EXPECT_FALSE(fs::exists(documents + "/Scenoria")) << "nothing was made";
    }
}

// The saves' folder is given only where every folder on the way, the saves' folder included, is a
// folder that can be searched (and the saves' folder listed): a file in a folder's place is a
// folder that cannot be made, and a folder that may not be searched or listed is named as the one
// that refuses; neither is made over or changed.
TEST_F(UserFolderTest, TheSavesFolderNamesTheFolderOnTheWayThatCannotBeMadeOrRefuses)
{
    const std::string documents = home_ + "/Documents";
    const std::string scenoria = documents + "/Scenoria";
    const std::string mods = scenoria + "/My Mods";
    const std::string music = mods + "/music02";
    enum class Break { kNothing, kFile, kUnsearchable, kUnlistable, kHomeNotWritable };
    // Search-only lets the folder be passed through but not listed.
    constexpr fs::perms kSearchOnly = fs::perms::owner_exec | fs::perms::others_exec;
    const struct
    {
        const char* what;
        Break how;
        std::string folder; // the one broken
        std::string path;
        FolderBlock block;
        std::string fault;
    } cases[] = {
        {"all missing", Break::kNothing, "", mods + "/music02", FolderBlock::kNone, ""},
        {"a file in the documents folder's place", Break::kFile, documents, "", FolderBlock::kCannotBeMade,
         "The folder " + documents + " cannot be made: a file is in its place"},
        {"a file in the program's folder's place", Break::kFile, scenoria, "", FolderBlock::kCannotBeMade,
         "The folder " + scenoria + " cannot be made: a file is in its place"},
        {"a file in the saves' folder's place", Break::kFile, music, "", FolderBlock::kCannotBeMade,
         "The folder " + music + " cannot be made: a file is in its place"},
        {"a documents folder that may not be searched", Break::kUnsearchable, documents, "", FolderBlock::kRefused,
         documents + " cannot be searched (Permission denied)"},
        {"a My Mods folder that may not be searched", Break::kUnsearchable, mods, "", FolderBlock::kRefused,
         mods + " cannot be searched (Permission denied)"},
        {"a saves' folder that may not be searched", Break::kUnsearchable, music, "", FolderBlock::kRefused,
         music + " cannot be searched (Permission denied)"},
        {"a saves' folder that may not be listed", Break::kUnlistable, music, "", FolderBlock::kRefused,
         music + " cannot be listed (Permission denied)"},
        {"missing, in a home that may not be written", Break::kHomeNotWritable, home_, "", FolderBlock::kCannotBeMade,
         "The folder " + documents + " cannot be made: Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Others can search home but not write to it. The kNothing case adds full access so the
        // ordinary user can make the folders.
        fs::permissions(home_, fs::perms::owner_all | fs::perms::others_exec);
        fs::remove_all(documents);
        switch (c.how) {
        case Break::kNothing:
            // The ordinary user may make the folders.
            fs::permissions(home_, fs::perms::others_all, fs::perm_options::add);
            break;
        case Break::kFile:
            fs::create_directories(fs::path(c.folder).parent_path());
            WriteText(c.folder, "not a folder");
            break;
        case Break::kUnsearchable:
        case Break::kUnlistable:
            // The tree is built down to the broken folder: to music02 when that is the one broken,
            // otherwise to My Mods.
            fs::create_directories(c.folder == music ? music : mods);
            // The folders on the way are searchable by others but writable only by their owner, so
            // only the broken folder refuses access.
            for (const std::string& f : {documents, scenoria, mods})
                fs::permissions(f, fs::perms::owner_all | fs::perms::others_exec);
            // Refused to the folder's owner too, where the test does not run as root.
            fs::permissions(c.folder, c.how == Break::kUnsearchable ? fs::perms::none : kSearchOnly);
            break;
        case Break::kHomeNotWritable:
            fs::permissions(home_, fs::perms::owner_write, fs::perm_options::remove);
            break;
        }
        FolderLookup found;
        {
            OrdinaryUserFiles user;
            found = MakeUserSubfolder(USER_FOLDER_MODS, "music02");
        }
        EXPECT_EQ(found.path, c.path);
        EXPECT_EQ(found.block, c.block);
        EXPECT_EQ(found.fault, c.fault);
        fs::permissions(home_, fs::perms::owner_all);
        if (c.how == Break::kUnsearchable || c.how == Break::kUnlistable) {
            EXPECT_EQ(fs::status(c.folder).permissions(), c.how == Break::kUnsearchable ? fs::perms::none : kSearchOnly)
                << "left as it was";
            fs::permissions(c.folder, fs::perms::owner_all);
        }
        // A file in a folder's place must keep its text, which shows it was not replaced by a
        // folder.
        if (c.how == Break::kFile) {
            EXPECT_EQ(ReadText(c.folder), "not a folder");
        }
        // music02 must exist afterwards only when nothing blocked the way. This is skipped when
        // music02 itself is the broken folder.
        if (c.folder != music) {
            EXPECT_EQ(fs::exists(music), c.block == FolderBlock::kNone) << "made only when missing";
        }
    }
}

// A look-up makes nothing: a missing saves' folder is given, as the place where nothing is saved
// yet, and a file in a folder's place is told as by a making, but logged only by a making.
TEST_F(UserFolderTest, ALookUpOfTheSavesFolderMakesNothing)
{
    const std::string documents = home_ + "/Documents";
    const std::string music = documents + "/Scenoria/My Mods/music02";
    // With Documents missing, the look-up still gives the full music02 path and reports no block.
    FolderLookup found = LookUpUserSubfolder(USER_FOLDER_MODS, "music02");
    EXPECT_EQ(found.path, music);
    EXPECT_EQ(found.block, FolderBlock::kNone);
    EXPECT_FALSE(fs::exists(documents)) << "nothing was made";
    WriteText(documents, "not a folder");
    const std::string fileInPlace = "The folder " + documents + " cannot be made: a file is in its place";
    // Reports logged from here on are collected, so the look-up and the making can be compared.
    CollectedReports reports;
    found = LookUpUserSubfolder(USER_FOLDER_MODS, "music02");
    EXPECT_EQ(found.block, FolderBlock::kCannotBeMade);
    EXPECT_EQ(found.fault, fileInPlace);
    EXPECT_EQ(reports.Texts(), std::vector<std::string>{}) << "a look-up logs no making";
    // Making the folder meets the same file, gives the same fault and logs it once.
    found = MakeUserSubfolder(USER_FOLDER_MODS, "music02");
    EXPECT_EQ(found.fault, fileInPlace);
    EXPECT_EQ(reports.Texts(), std::vector<std::string>{fileInPlace});
    // Once the file is gone, the same making succeeds and creates music02 along with its parents.
    fs::remove(documents);
    found = MakeUserSubfolder(USER_FOLDER_MODS, "music02");
    EXPECT_EQ(found.path, music);
    EXPECT_TRUE(fs::is_directory(music));
}

TEST_F(UserFolderTest, NoHomeGivesEmptyPaths)
{
    // Without HOME, every kind resolves to an empty path.
    unsetenv("HOME");
    EXPECT_EQ(GetUserFolder(1), "");
    EXPECT_EQ(GetUserFolder(3), "");
}

TEST(RegistryKey, OpensOnlyAnExistingKey)
{
    char tmpl[] = "/tmp/scenoria-cfg-XXXXXX";
    std::string cfg = mkdtemp(tmpl);
    const char* old = getenv("XDG_CONFIG_HOME");
    std::string saved = old ? old : "";
    // The registry lives under XDG_CONFIG_HOME, so pointing it at a scratch folder starts the test
    // with no keys.
    setenv("XDG_CONFIG_HOME", cfg.c_str(), 1);
    // Opening fails while the key does not exist, which shows that opening does not create it.
    EXPECT_FALSE(OpenRegistryKey("Config"));
    win32::HKEY key = nullptr;
    ASSERT_EQ(win32::RegCreateKeyA(win32::HKEY_CURRENT_USER, "Software\\Quorvel\\vekEngine\\Config", &key),
              win32::ERROR_SUCCESS);
    EXPECT_TRUE(OpenRegistryKey("Config"));
    // A null subkey name opens the base key, which exists once the Config key has been created
    // under it.
    EXPECT_TRUE(OpenRegistryKey(nullptr));
    // XDG_CONFIG_HOME is restored to its old value, or removed if it was unset before.
    if (old)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(cfg);
}

} // namespace
