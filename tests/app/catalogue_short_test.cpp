// A catalogue that holds less than the remake needs, however its file ends (whole after an entry,
// with its title alone, or cut inside an entry), is named on the screen that uses it, and a save
// over a saved slot is refused with the slot as it was, byte for byte; the whole catalogue saves.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>

#include "app/printed_texts.h"
#include "app/screen_walk.h"
#include "app/slot_folder_checks.h"
#include "catalogue.h"
#include "screens.h"
#include "videoproject.h"

namespace {

constexpr const char* kBandFile = "modules/Vantrel/actors.txt";
constexpr const char* kStagesFile = "modules/Vantrel/locations.txt";
constexpr int kSlot = 4;

// The catalogue's text as it is left: its first lines, then the tail; "@" in told and refusal
// stands for the content folder, and an empty told means it loads whole and saves.
struct ShortCatalogue
{
    const char* name;
    const char* file;
    int lines;        // of the pack's file, kept whole
    const char* tail; // after them
    int screen;       // the screen that uses it
    const char* told;
    const char* refusal;
};

void PrintTo(const ShortCatalogue& c, std::ostream* os) { *os << c.name; }

// The band's catalogue is the title and four entries of six lines; the stages' catalogue is the
// title, five stage lines, "#scenes" and ".".
const ShortCatalogue kCatalogues[] = {
    {"BandTitleAlone", kBandFile, 1, "", SCREEN_PERSONA,
     "Entries 1 to 4 of the band's catalogue were left out: @/modules/Vantrel/actors.txt, line 1: the file holds none "
     "of the 4 entries the remake needs.",
     "The band's catalogue did not load whole, so the remake cannot be saved:\n@/modules/Vantrel/actors.txt, line 1: "
     "the file holds none of the 4 entries the remake needs"},
    {"BandAfterEntry1", kBandFile, 7, "", SCREEN_PERSONA,
     "Entries 2 to 4 of the band's catalogue were left out: @/modules/Vantrel/actors.txt, line 7: the file holds 1 of "
     "the 4 entries the remake needs.",
     "The band's catalogue did not load whole, so the remake cannot be saved:\n@/modules/Vantrel/actors.txt, line 7: "
     "the file holds 1 of the 4 entries the remake needs"},
    {"BandAfterEntry1WithoutANewline", kBandFile, 6, ".", SCREEN_PERSONA,
     "Entries 2 to 4 of the band's catalogue were left out: @/modules/Vantrel/actors.txt, line 7: the file holds 1 of "
     "the 4 entries the remake needs.",
     "The band's catalogue did not load whole, so the remake cannot be saved:\n@/modules/Vantrel/actors.txt, line 7: "
     "the file holds 1 of the 4 entries the remake needs"},
    {"BandAfterEntry2", kBandFile, 13, "", SCREEN_PERSONA,
     "Entries 3 to 4 of the band's catalogue were left out: @/modules/Vantrel/actors.txt, line 13: the file holds 2 "
     "of the 4 entries the remake needs.",
     "The band's catalogue did not load whole, so the remake cannot be saved:\n@/modules/Vantrel/actors.txt, line 13: "
     "the file holds 2 of the 4 entries the remake needs"},
    {"BandAfterEntry3", kBandFile, 19, "", SCREEN_PERSONA,
     "Entry 4 of the band's catalogue was left out: @/modules/Vantrel/actors.txt, line 19: the file holds 3 of the 4 "
     "entries the remake needs.",
     "The band's catalogue did not load whole, so the remake cannot be saved:\n@/modules/Vantrel/actors.txt, line 19: "
     "the file holds 3 of the 4 entries the remake needs"},
    {"BandCutInsideEntry2", kBandFile, 9, "", SCREEN_PERSONA,
     "Entry 2 of the band's catalogue was cut short and entries 3 to 4 were left out: @/modules/Vantrel/actors.txt, "
     "line 9: the file ends before the entry's \".\".",
     "The band's catalogue did not load whole, so the remake cannot be saved:\n@/modules/Vantrel/actors.txt, line 9: "
     "the file ends before the entry's \".\""},
    {"BandWhole", kBandFile, 25, "", SCREEN_PERSONA, "", ""},
    {"StagesTitleAlone", kStagesFile, 1, "", SCREEN_REMAKE_VIDEO,
     "Entries 1 to 5 of the stages' catalogue were left out: @/modules/Vantrel/locations.txt, line 1: the file holds "
     "none of the 5 stages the remake needs.",
     "The stages' catalogue holds no stage, so the remake cannot be saved:\n@/modules/Vantrel/locations.txt, line 1: "
     "the file holds none of the 5 stages the remake needs"},
    {"StagesAfterStage1", kStagesFile, 2, "#scenes\n.\n", SCREEN_REMAKE_VIDEO,
     "Entries 2 to 5 of the stages' catalogue were left out: @/modules/Vantrel/locations.txt, line 4: the file holds 1 "
     "of the 5 stages the remake needs.",
     "The stages' catalogue did not load whole, so the remake cannot be saved:\n@/modules/Vantrel/locations.txt, line "
     "4: the file holds 1 of the 5 stages the remake needs"},
    {"StagesAfterStage2", kStagesFile, 3, "#scenes\n.\n", SCREEN_REMAKE_VIDEO,
     "Entries 3 to 5 of the stages' catalogue were left out: @/modules/Vantrel/locations.txt, line 5: the file holds 2 "
     "of the 5 stages the remake needs.",
     "The stages' catalogue did not load whole, so the remake cannot be saved:\n@/modules/Vantrel/locations.txt, line "
     "5: the file holds 2 of the 5 stages the remake needs"},
    {"StagesAfterStage3", kStagesFile, 4, "#scenes\n.\n", SCREEN_REMAKE_VIDEO,
     "Entries 4 to 5 of the stages' catalogue were left out: @/modules/Vantrel/locations.txt, line 6: the file holds 3 "
     "of the 5 stages the remake needs.",
     "The stages' catalogue did not load whole, so the remake cannot be saved:\n@/modules/Vantrel/locations.txt, line "
     "6: the file holds 3 of the 5 stages the remake needs"},
    {"StagesAfterStage4", kStagesFile, 5, "#scenes\n.\n", SCREEN_REMAKE_VIDEO,
     "Entry 5 of the stages' catalogue was left out: @/modules/Vantrel/locations.txt, line 7: the file holds 4 of the "
     "5 stages the remake needs.",
     "The stages' catalogue did not load whole, so the remake cannot be saved:\n@/modules/Vantrel/locations.txt, line "
     "7: the file holds 4 of the 5 stages the remake needs"},
    {"StagesCutInsideTheEntry", kStagesFile, 3, "hallway &d_hall", SCREEN_REMAKE_VIDEO,
     "Entries 3 to 5 of the stages' catalogue were left out: @/modules/Vantrel/locations.txt, line 4: the file ends "
     "before the entry's \".\".",
     "The stages' catalogue did not load whole, so the remake cannot be saved:\n@/modules/Vantrel/locations.txt, line "
     "4: the file ends before the entry's \".\""},
    {"StagesWhole", kStagesFile, 8, "", SCREEN_REMAKE_VIDEO, "", ""},
};

// The program started on the whole content, with slot 4 saved from the default remake with a
// costume chosen for every member that has several; the slot's files as saved.
template <class TestBase = testing::Test>
class SavedSlotWalk : public ScreenWalk<TestBase>
{
protected:
    void StartWithSavedSlot()
    {
        this->Start();
        ASSERT_FALSE(this->HasFatalFailure());
        ASSERT_TRUE(this->Current()->SwitchModule(kDefaultRemakeSlot));
        for (int e = 0; e < g_project->Actors().Count(); e++)
            for (CatalogueItem& item : g_project->Actors().EntryAt(e)->items)
                if (item.variants.size() > 1)
                    item.currentVariant = static_cast<int>(item.variants.size()) - 1;
        ASSERT_TRUE(g_project->SaveSlot(kSlot)) << g_project->LastSave().fault;
        saved_ = FolderFingerprint(this->m_scratch.Slots());
        ASSERT_NE(ReadText(this->m_scratch.Slots() / "misc4.txt").find("pell_castle"), std::string::npos);
    }

    std::map<std::string, std::string> saved_;
};

class CatalogueShort : public SavedSlotWalk<testing::TestWithParam<ShortCatalogue>>
{
protected:
    // The pack's file as the row leaves it.
    std::string Left(const ShortCatalogue& c) const
    {
        const std::string bytes = Original(c.file);
        size_t kept = 0;
        for (int line = 0; line < c.lines; line++)
            kept = bytes.find('\n', kept) + 1;
        return bytes.substr(0, kept) + c.tail;
    }
};

TEST_P(CatalogueShort, IsNamedWhereItIsUsedAndNoSaveDropsWhatTheSlotHolds)
{
    const ShortCatalogue& c = GetParam();
    StartWithSavedSlot();
    ASSERT_FALSE(HasFatalFailure());

    Replace(c.file, Left(c));
    ASSERT_TRUE(Current()->SwitchModule(kSlot));
    const std::optional<std::string> frames = GoTo(c.screen);
    ASSERT_TRUE(frames);
    const std::string shown = Letters(*frames);
    const bool whole = *c.told == '\0';
    if (whole) {
        EXPECT_EQ(g_project->LoadNotice(), "");
        EXPECT_TRUE(g_project->SaveSlot(kSlot)) << g_project->LastSave().fault;
        return;
    }
    EXPECT_NE(shown.find(Letters(InContent(c.told))), std::string::npos) << InContent(c.told) << "\nshown: " << shown;
    EXPECT_FALSE(g_project->SaveSlot(kSlot));
    EXPECT_EQ(g_project->LastSave().fault, InContent(c.refusal));
    EXPECT_EQ(FolderFingerprint(m_scratch.Slots()), saved_);
}

INSTANTIATE_TEST_SUITE_P(TwoCatalogues, CatalogueShort, testing::ValuesIn(kCatalogues),
                         [](const testing::TestParamInfo<ShortCatalogue>& info) { return info.param.name; });

// A band's catalogue with its four entries but without a member on the stage: the member's
// costume line cannot be saved, so the save is refused and the slot keeps it.
class CostumeLost : public SavedSlotWalk<>
{};

TEST_F(CostumeLost, ASaveThatWouldDropAMembersCostumeIsRefused)
{
    StartWithSavedSlot();
    ASSERT_FALSE(HasFatalFailure());
    std::string band = Original(kBandFile);
    for (size_t at = band.find("pell_castle"); at != std::string::npos; at = band.find("pell_castle"))
        band.erase(at, band.find('\n', at) + 1 - at);
    Replace(kBandFile, band);
    ASSERT_TRUE(Current()->SwitchModule(kSlot));
    ASSERT_EQ(g_project->Actors().Count(), 4);
    EXPECT_FALSE(g_project->SaveSlot(kSlot));
    EXPECT_EQ(g_project->LastSave().fault,
              InContent("The band's catalogue holds no costume for Pell, so the remake cannot be saved:\n"
                        "@/modules/Vantrel/actors.txt"));
    EXPECT_EQ(FolderFingerprint(m_scratch.Slots()), saved_);
}

} // namespace
