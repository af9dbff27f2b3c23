// A stage file that cannot be read when a remake is loaded over another one: nothing is left
// bound to the stage that went, the screen the user lands on names the file with the system's
// reason, the other stages load and play, and a whole remake loaded again shows them all.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/printed_texts.h"
#include "app/remake_app_run.h"
#include "app/slot_folder_checks.h"
#include "mainmenu.h"
#include "screens.h"
#include "vekoverlaytext.h"
#include "vekrend.h"
#include "videoproject.h"

namespace {

namespace fs = std::filesystem;

// How a file of the content pack is kept from being read.
enum class Breakage {
    kMoved,       // moved away
    kLinkedToSelf // a link to itself, which the system refuses to follow
};

// A load of a remake with a stage file broken, and the screen the user lands on.
struct BrokenLoad
{
    const char* name;
    int landing;      // the screen
    int slot;         // the remake loaded: -1 a new one, 0 the default, 2 a saved one
    const char* file; // in the content pack
    Breakage breakage;
    const char* location; // the stage of the file
    bool locationLoads;   // a texture: the stage loads without it
};

std::string NoticeOf(const BrokenLoad& c, const fs::path& content)
{
    const std::string head = c.locationLoads
                                 ? "The " + std::string(c.location) + " stage shows without a texture:\n"
                                 : "The " + std::string(c.location) + " stage did not load; the other stages play:\n";
    const char* reason =
        c.breakage == Breakage::kMoved ? "No such file or directory" : "Too many levels of symbolic links";
    return head + (content / c.file).string() + ": " + reason + ".";
}

class StageUnload : public testing::TestWithParam<BrokenLoad>, public RemakeAppRun
{
protected:
    void SetUp() override
    {
        // The content pack as links to the build's files: a file moved away is a link removed.
        content_ = LinkedContentPack("/tmp/scenoria-stage-XXXXXX");
        ASSERT_FALSE(content_.empty());
        StartApp("/tmp/scenoria-stage-home-XXXXXX", content_);
        if (HasFatalFailure())
            return;
        // Slot 2 holds what the default remake holds.
        for (const auto& f : fs::directory_iterator(m_scratch.Slots())) {
            std::string file = f.path().filename().string();
            const size_t zero = file.rfind("0.txt");
            if (zero != std::string::npos && zero + 5 == file.size())
                fs::copy_file(f.path(), m_scratch.Slots() / file.replace(zero, 1, "2"));
        }
        collected_.emplace(&printed_);
    }
    void TearDown() override
    {
        collected_.reset();
        StopApp();
        std::error_code ec;
        fs::remove_all(content_.parent_path(), ec);
    }

    MenuScreen* Current() const { return static_cast<MenuScreen*>(m_app->CurrentState()); }
    // Leaves the screen for that one and draws a few frames there; the texts printed. With a
    // slot, its remake is loaded first, as a click on the screen would load it.
    std::vector<std::string> GoTo(int screen, const int* slot = nullptr)
    {
        EXPECT_TRUE(Turn([&] {
            if (slot) {
                EXPECT_TRUE(Current()->SwitchModule(*slot));
            }
            Current()->LeaveTo(screen);
        }));
        EXPECT_TRUE(TurnUntil([&] { return m_app->CurrentState() == m_app->Screen(screen); }));
        printed_.clear();
        for (int i = 0; i < kFramesDrawn; i++)
            EXPECT_TRUE(Turn());
        return printed_;
    }
    // The locations of the stage sets that have none loaded.
    std::vector<std::string> SetsWithoutLocation() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < g_project->LoadedSetCount(); i++)
            if (!g_project->SetAt(i)->GetFile())
                names.push_back(g_project->SetAt(i)->LocationName());
        return names;
    }

    static constexpr int kFramesDrawn = 3;
    fs::path content_;
    std::vector<std::string> printed_;
    std::optional<PrintedTextsCollected> collected_;
};

TEST_P(StageUnload, TheScreenNamesTheFileTheOtherStagesPlayAndAWholeRemakeShowsAllAgain)
{
    const BrokenLoad& c = GetParam();
    ASSERT_EQ(g_project->LoadedSetCount(), 5);
    // The screens are bound to the stages of the remake loaded first.
    GoTo(c.landing);
    GoTo(SCREEN_PLAY_VIDEO);
    GoTo(SCREEN_MAIN_MENU);
    const std::map<std::string, std::string> saves = FolderFingerprint(m_scratch.Slots());

    const fs::path file = content_ / c.file;
    const fs::path target = fs::read_symlink(file);
    fs::remove(file);
    if (c.breakage == Breakage::kLinkedToSelf)
        fs::create_symlink(file.filename(), file);
    std::string shown;
    for (const std::string& line : GoTo(c.landing, &c.slot))
        shown += line;
    const std::string notice = NoticeOf(c, content_);
    EXPECT_EQ(g_project->LoadNotice(), notice);
    EXPECT_NE(Letters(shown).find(Letters(notice)), std::string::npos) << shown;
    EXPECT_EQ(SetsWithoutLocation(),
              c.locationLoads ? std::vector<std::string>{} : std::vector<std::string>{c.location});

    // Play and Remake go on with what loaded. The load's notice is told once; the play screen names
    // the stage it shows for as long as that is missing, once a frame, and no other.
    GoTo(SCREEN_MAIN_MENU);
    auto* menu = static_cast<MainMenu*>(m_app->Screen(SCREEN_MAIN_MENU));
    ASSERT_TRUE(Click(menu->m_buttons[MainMenu::kPlayVideo]));
    ASSERT_TRUE(TurnUntil([&] { return m_app->CurrentState() == m_app->Screen(SCREEN_PLAY_VIDEO); }));
    EXPECT_EQ(g_project->Slot(), c.slot) << "Play plays the remake loaded";
    auto* play = static_cast<PlayVideo*>(m_app->Screen(SCREEN_PLAY_VIDEO));
    ASSERT_TRUE(Click(play->m_play));
    for (int i = 0; i < kFramesDrawn; i++) {
        printed_.clear();
        ASSERT_TRUE(Turn());
        std::string shown;
        for (const std::string& line : printed_)
            shown += line;
        const std::string told = Letters(notice);
        const size_t at = Letters(shown).find(told);
        const bool stageShown = g_project->CurrentSet()->LocationName() == c.location;
        EXPECT_EQ(at != std::string::npos, stageShown) << shown;
        if (at != std::string::npos) {
            EXPECT_EQ(Letters(shown).find(told, at + 1), std::string::npos) << "once a frame: " << shown;
        }
        for (const std::string& line : printed_)
            EXPECT_TRUE(stageShown || line.find(c.location) == std::string::npos) << "told once: " << line;
    }
    GoTo(SCREEN_MAIN_MENU);
    ASSERT_TRUE(Click(menu->m_buttons[MainMenu::kRemakeVideo]));
    ASSERT_TRUE(TurnUntil([&] { return m_app->CurrentState() == m_app->Screen(SCREEN_REMAKE_VIDEO); }));
    EXPECT_EQ(g_project->Slot(), c.slot) << "Remake goes on with the remake loaded";
    GoTo(SCREEN_EDIT_VIDEO);
    EXPECT_EQ(SetsWithoutLocation(),
              c.locationLoads ? std::vector<std::string>{} : std::vector<std::string>{c.location});
    EXPECT_EQ(FolderFingerprint(m_scratch.Slots()), saves) << "nothing in the saves is touched";
    // Saved, a stage that did not load would put another remake's choices, or none, in place of
    // the slot's: the save is refused, naming the file.
    if (!c.locationLoads) {
        EXPECT_FALSE(g_project->SaveSlot(2));
        EXPECT_EQ(g_project->LastSave().outcome, SlotSaveOutcome::kUnchanged);
        const std::string notice = NoticeOf(c, content_);
        EXPECT_EQ(g_project->LastSave().fault,
                  "The " + std::string(c.location) + " stage did not load, so the remake cannot be saved:\n" +
                      notice.substr(notice.find('\n') + 1, notice.size() - notice.find('\n') - 2));
        EXPECT_EQ(FolderFingerprint(m_scratch.Slots()), saves) << "the save changed nothing";
        EXPECT_EQ(g_project->Slot(), c.slot);
    }

    // The whole remake again: every stage, nothing told.
    GoTo(SCREEN_MAIN_MENU);
    fs::remove(file);
    fs::create_symlink(target, file);
    const std::vector<std::string> again = GoTo(c.landing, &c.slot);
    EXPECT_EQ(g_project->LoadNotice(), "");
    EXPECT_EQ(again, std::vector<std::string>{});
    EXPECT_EQ(SetsWithoutLocation(), std::vector<std::string>{});
    GoTo(SCREEN_PLAY_VIDEO);
}

INSTANTIATE_TEST_SUITE_P(
    LoadOrders, StageUnload,
    testing::Values(BrokenLoad{"MainMenuCastle", SCREEN_MAIN_MENU, 0, "locations/castle/geom.vek", Breakage::kMoved,
                               "castle", false},
                    BrokenLoad{"MainMenuGraveyard", SCREEN_MAIN_MENU, 0, "locations/graveyard/geom.vek",
                               Breakage::kMoved, "graveyard", false},
                    BrokenLoad{"MainMenuHallway", SCREEN_MAIN_MENU, 0, "locations/hallway/geom.vek", Breakage::kMoved,
                               "hallway", false},
                    BrokenLoad{"MainMenuKitchen", SCREEN_MAIN_MENU, 0, "locations/kitchen/geom.vek", Breakage::kMoved,
                               "kitchen", false},
                    BrokenLoad{"PlayScreenCastle", SCREEN_PLAY_VIDEO, 2, "locations/castle/geom.vek", Breakage::kMoved,
                               "castle", false},
                    BrokenLoad{"PlayScreenJailUnreadable", SCREEN_PLAY_VIDEO, 2, "locations/jail/geom.vek",
                               Breakage::kLinkedToSelf, "jail", false},
                    BrokenLoad{"RemakeScreenCastle", SCREEN_REMAKE_VIDEO, -1, "locations/castle/geom.vek",
                               Breakage::kMoved, "castle", false},
                    BrokenLoad{"EditorCastle", SCREEN_EDIT_VIDEO, 2, "locations/castle/geom.vek", Breakage::kMoved,
                               "castle", false},
                    BrokenLoad{"PlayScreenCastleTexture", SCREEN_PLAY_VIDEO, 2, "art/textures/castle/wall.bmp",
                               Breakage::kMoved, "castle", true},
                    BrokenLoad{"EditorKitchenTexture", SCREEN_EDIT_VIDEO, 0, "art/textures/kitchen/tiles.bmp",
                               Breakage::kLinkedToSelf, "kitchen", true}),
    [](const testing::TestParamInfo<BrokenLoad>& info) { return info.param.name; });

} // namespace
