// A save made while the band's or the stages' catalogue, or a stage, did not load: the remake
// cannot be written whole, so the save is refused, the slot keeps its previous version byte for
// byte (or stays empty), the save screen names the file, and the slot loads back whole once the
// content is.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>

#include "app/file_text.h"
#include "app/remake_app_run.h"
#include "app/slot_folder_checks.h"
#include "savevideo.h"
#include "screens.h"
#include "videoproject.h"

namespace {

namespace fs = std::filesystem;

// When the file goes missing.
enum class Missing {
    kFromStartUp,    // before the program starts
    kAfterAGoodLoad, // once the default remake has loaded whole, before it is loaded again
};

struct MissingContent
{
    const char* name;
    const char* file; // in the content pack
    Missing when;
    const char* head; // how the save screen begins the reason
};

void PrintTo(const MissingContent& c, std::ostream* os) { *os << c.name; }

constexpr int kEarlierSlot = 1; // holds an earlier version
constexpr int kEmptySlot = 3;

class SaveWhole : public testing::TestWithParam<MissingContent>, public RemakeAppRun
{
protected:
    void SetUp() override
    {
        content_ = LinkedContentPack("/tmp/scenoria-savewhole-XXXXXX");
        ASSERT_FALSE(content_.empty());
        if (GetParam().when == Missing::kFromStartUp)
            Break();
        StartApp("/tmp/scenoria-savewhole-home-XXXXXX", content_);
        if (HasFatalFailure())
            return;
        WriteEarlierVersion();
        if (GetParam().when == Missing::kAfterAGoodLoad) {
            ASSERT_EQ(g_project->LoadNotice(), "");
            Break();
            ASSERT_TRUE(Turn([&] { EXPECT_TRUE(Current()->SwitchModule(kDefaultRemakeSlot)); }));
        }
    }
    void TearDown() override
    {
        StopApp();
        std::error_code ec;
        fs::remove_all(content_.parent_path(), ec);
    }

    MenuScreen* Current() const { return static_cast<MenuScreen*>(m_app->CurrentState()); }
    void Break()
    {
        const fs::path file = content_ / GetParam().file;
        target_ = fs::read_symlink(file);
        fs::remove(file);
    }
    void Mend() { fs::create_symlink(target_, content_ / GetParam().file); }

    // The earlier version: the default remake's files with every stage's other lighting.
    void WriteEarlierVersion()
    {
        for (const auto& f : fs::directory_iterator(m_scratch.Slots())) {
            std::string name = f.path().filename().string();
            const size_t zero = name.rfind("0.txt");
            if (zero == std::string::npos || zero + 5 != name.size())
                continue;
            std::string text = ReadText(f.path());
            if (name.rfind("light_", 0) == 0) {
                const std::string location = name.substr(6, zero - 6);
                const bool first = text.back() == '0';
                text.back() = first ? '1' : '0';
                earlierLighting_[location] = first ? 1 : 0;
            }
            WriteText(m_scratch.Slots() / name.replace(zero, 1, std::to_string(kEarlierSlot)), text);
        }
        ASSERT_FALSE(earlierLighting_.empty());
    }

    // Saves into slot through the save screen's button; what the screen says.
    std::string SaveThroughTheScreen(int slot)
    {
        auto* save = static_cast<SaveVideo*>(m_app->Screen(SCREEN_SAVE_VIDEO));
        EXPECT_TRUE(Turn([&] { Current()->LeaveTo(SCREEN_SAVE_VIDEO); }));
        EXPECT_TRUE(TurnUntil([&] { return m_app->CurrentState() == save; }));
        EXPECT_TRUE(Turn());
        vekButton& button = g_project->SlotStatus(slot) == VideoProject::SlotState::kSaved
                                ? save->m_saveButtons[slot - 1]
                                : save->m_emptyButtons[slot - 1];
        EXPECT_TRUE(Click(button));
        EXPECT_TRUE(TurnUntil([&] { return !save->m_message.empty() || save->m_savedTime != 0; }));
        return save->m_message;
    }

    fs::path content_, target_;
    std::map<std::string, int> earlierLighting_; // by stage
};

TEST_P(SaveWhole, ASaveIsRefusedTheSlotStaysAsItWasAndLoadsBackWhole)
{
    const MissingContent& c = GetParam();
    const std::map<std::string, std::string> before = FolderFingerprint(m_scratch.Slots());
    const std::string path = (content_ / c.file).string();
    for (const auto& [slot, kept] : {std::pair<int, const char*>{kEarlierSlot, "the slot keeps its previous version"},
                                     {kEmptySlot, "the slot stays empty"}}) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        const std::string said = SaveThroughTheScreen(slot);
        EXPECT_NE(said.find(kept), std::string::npos) << said;
        EXPECT_NE(said.find(std::string(c.head) + ", so the remake cannot be saved:\n" + path + ": "),
                  std::string::npos)
            << said;
        EXPECT_EQ(FolderFingerprint(m_scratch.Slots()), before);
        EXPECT_TRUE(Turn([&] { Current()->LeaveTo(SCREEN_MAIN_MENU); }));
    }

    // With the content whole again the slot is the earlier version, whole.
    Mend();
    ASSERT_TRUE(Turn([&] { EXPECT_TRUE(Current()->SwitchModule(kEarlierSlot)); }));
    EXPECT_EQ(g_project->LoadNotice(), "");
    ASSERT_EQ(g_project->LoadedSetCount(), static_cast<int>(earlierLighting_.size()));
    for (int i = 0; i < g_project->LoadedSetCount(); i++) {
        const StageSet& set = *g_project->SetAt(i);
        EXPECT_EQ(set.m_lightingChoice, earlierLighting_[set.LocationName()]) << set.LocationName();
    }
    EXPECT_EQ(g_project->SlotStatus(kEmptySlot), VideoProject::SlotState::kEmpty);
}

INSTANTIATE_TEST_SUITE_P(Content, SaveWhole,
                         testing::Values(MissingContent{"StagesCatalogueFromStartUp", "modules/Vantrel/locations.txt",
                                                        Missing::kFromStartUp, "The stages' catalogue did not load"},
                                         MissingContent{"StagesCatalogueAfterAGoodLoad",
                                                        "modules/Vantrel/locations.txt", Missing::kAfterAGoodLoad,
                                                        "The stages' catalogue did not load"},
                                         MissingContent{"BandsCatalogueFromStartUp", "modules/Vantrel/actors.txt",
                                                        Missing::kFromStartUp, "The band's catalogue did not load"},
                                         MissingContent{"BandsCatalogueAfterAGoodLoad", "modules/Vantrel/actors.txt",
                                                        Missing::kAfterAGoodLoad, "The band's catalogue did not load"},
                                         MissingContent{"StageGeometryFromStartUp", "locations/castle/geom.vek",
                                                        Missing::kFromStartUp, "The castle stage did not load"},
                                         MissingContent{"StageGeometryAfterAGoodLoad", "locations/castle/geom.vek",
                                                        Missing::kAfterAGoodLoad, "The castle stage did not load"}),
                         [](const testing::TestParamInfo<MissingContent>& info) { return info.param.name; });

} // namespace
