// The composition screens on the default remake: the stage layout's swaps and their exchange of
// actor models, the costumes, the lighting choice per scene, and the scene-select picker.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/default_remake_home.h"
#include "catalogue.h"
#include "characterselection.h"
#include "choosepersona.h"
#include "lightingselection.h"
#include "musicplayer.h"
#include "platform/engine_fixture.h"
#include "propsselection.h"
#include "remakeapp.h"
#include "videoproject.h"

namespace {

namespace fs = std::filesystem;

// True when source sends every marker's actor to exactly one marker.
bool IsPermutation(std::vector<int> source)
{
    // The vector is taken by value, so sorting leaves the caller's copy alone. After sorting,
    // position k holding k for every k means each value from 0 to n-1 appears exactly once.
    std::sort(source.begin(), source.end());
    for (size_t k = 0; k < source.size(); k++)
        if (source[k] != static_cast<int>(k))
            return false;
    return true;
}

TEST(ActorExchange, EveryActorKeepsExactlyOnePlace)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, int>> moves;
        std::vector<int> expected;
    };
    // Trace of "cycle": marker 0 takes actor 2, marker 2 takes actor 3, marker 3 takes actor 0,
    // and marker 1 keeps its own. In "chain left open" {0,1},{1,2}, marker 2's actor is left
    // unclaimed, so marker 2 takes actor 0, closing the chain into {1,2,0,3}. In "markers out of
    // range", every row is dropped, including the self-move {2,2}.
    const Case cases[] = {
        {"nothing moves", {}, {0, 1, 2, 3}},
        {"two rows swapped", {{0, 1}, {1, 0}}, {1, 0, 2, 3}},
        // The row of marker 1 is not listed: marker 1 still takes marker 0's actor.
        {"one side listed", {{0, 1}}, {1, 0, 2, 3}},
        {"a cycle of three", {{0, 2}, {2, 3}, {3, 0}}, {2, 1, 3, 0}},
        {"a chain left open", {{0, 1}, {1, 2}}, {1, 2, 0, 3}},
        // Two rows after the same actor: the second is dropped.
        {"one actor wanted twice", {{0, 2}, {1, 2}}, {2, 1, 0, 3}},
        {"one marker given twice", {{0, 2}, {0, 3}}, {2, 1, 0, 3}},
        {"markers out of range", {{-1, 2}, {0, 9}, {4, 0}, {2, 2}}, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<int> source = CharacterSelection::ExchangeSources(4, c.moves);
        EXPECT_EQ(source, c.expected);
        EXPECT_TRUE(IsPermutation(source));
    }
    // With zero markers there is nothing to exchange, whatever rows are given.
    EXPECT_TRUE(CharacterSelection::ExchangeSources(0, {{0, 1}}).empty());
}

TEST(LightingSelectionSong, ASongWithoutLengthSeeksToItsStart)
{
    // 30 over 120 is 0.25. A song length of zero or below gives 0 rather than a division by it.
    EXPECT_FLOAT_EQ(LightingSelection::SongFraction(30.0f, 120.0f), 0.25f);
    EXPECT_FLOAT_EQ(LightingSelection::SongFraction(30.0f, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(LightingSelection::SongFraction(30.0f, -1.0f), 0.0f);
}

// The default remake loaded through the project, run from the content folder.
class Compose : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The engine root is taken from the current directory, so it has to be set after Enter;
        // g_project is pointed at the project before LoadModule runs.
        ASSERT_TRUE(scratch_.Enter("/tmp/scenoria-compose-XXXXXX"));
        engine_->SetRootFromCurrentDirectory();
        engine_->SetTextureFolder("art/textures", true);
        engine_->SetModelFolder("art/vek", true);
        project_ = std::make_unique<VideoProject>();
        g_project = project_.get();
        project_->SetMusicPlayer(&music_);
        project_->SetSlot(0);
        // The previous g_newUi is kept so that TearDown can restore it for the tests that follow.
        savedNewUi_ = g_newUi;
        g_newUi = 1; // the content pack's layouts
        ASSERT_TRUE(project_->LoadModule());
        // The default remake must yield five sets. Set() reads SetAt(1), the scene selected here.
        ASSERT_EQ(project_->LoadedSetCount(), 5);
        project_->SelectScene(1);
    }

    void TearDown() override
    {
        // Releasing the sets destroys each actor model once: a model held twice fails here.
        if (project_)
            project_->Unload();
        // Unload runs while g_project still points at the project, and the scratch folder is left
        // only after the project is gone.
        g_project = nullptr;
        g_newUi = savedNewUi_;
        project_.reset();
        scratch_.Leave();
        EngineFixture::TearDown();
    }

    StageSet& Set() { return *project_->SetAt(1); }
    std::vector<vekEntity*> Models() { return Set().m_actorModels; }
    std::vector<std::string> Skins()
    {
        std::vector<std::string> skins;
        for (const ActorSlot& slot : Set().AttachMarkers())
            skins.push_back(slot.skin);
        return skins;
    }
    // When the skin is missing, this returns skins.size(), which is why callers assert that the
    // result is below 4.
    int MarkerOf(const char* skin)
    {
        const std::vector<std::string> skins = Skins();
        return static_cast<int>(std::find(skins.begin(), skins.end(), skin) - skins.begin());
    }
    // Cells are numbered r * kColumns + c, so with four columns row 2, column 1 is cell 9.
    static std::vector<int> Latched(const CharacterSelection& s)
    {
        std::vector<int> cells;
        for (int r = 0; r < CharacterSelection::kRows; r++)
            for (int c = 0; c < CharacterSelection::kColumns; c++)
                if (s.m_grid[r][c].m_selected)
                    cells.push_back(r * CharacterSelection::kColumns + c);
        return cells;
    }

    DefaultRemakeHome scratch_;
    uint8_t savedNewUi_ = 0;
    MusicPlayer music_;
    std::unique_ptr<VideoProject> project_;
};

TEST_F(Compose, StageLayoutRowsStartOnTheirOwnMembersAndSwapUniquely)
{
    CharacterSelection screen(32);
    ASSERT_TRUE(screen.OnEnter());
    ASSERT_EQ(screen.m_entries.size(), 4u);
    // Rows korim, tuvo, pell, brel, each on its own member (column 0).
    EXPECT_EQ(Latched(screen), (std::vector<int>{0, 4, 8, 12}));
    EXPECT_EQ(screen.m_gridNames[0][1], "tuvo_castle");
    struct Pick
    {
        int r, c;
        std::vector<int> latched;
    };
    const Pick picks[] = {
        {0, 1, {1, 5, 8, 12}}, // korim's row takes tuvo: tuvo's row takes korim
        {0, 1, {1, 5, 8, 12}}, // picking the latched cell again changes nothing
        {2, 1, {1, 6, 9, 12}}, // pell's row takes korim from tuvo's row: tuvo's row takes pell
        {3, 3, {1, 7, 9, 15}}, // brel's row takes pell from tuvo's row: tuvo's row takes brel
    };
    for (const Pick& p : picks) {
        screen.PickCell(p.r, p.c);
        EXPECT_EQ(Latched(screen), p.latched) << p.r << "," << p.c;
        // No two rows ever hold the same member.
        std::set<std::string> held;
        // Turns the cell number back into row and column with the four-column layout that the
        // expected cells use.
        for (int cell : Latched(screen))
            held.insert(screen.m_gridNames[cell / 4][cell % 4]);
        EXPECT_EQ(held.size(), 4u);
    }
    screen.OnLeave();
}

TEST_F(Compose, StageLayoutApplyTradesModelsAndRevertKeepsThem)
{
    // The models and skins are captured per marker before any pick, so that the exchange can be
    // checked marker by marker.
    const std::vector<vekEntity*> before = Models();
    const std::vector<std::string> skinsBefore = Skins();
    const int korim = MarkerOf("korim_castle"), tuvo = MarkerOf("tuvo_castle");
    ASSERT_LT(korim, 4);
    ASSERT_LT(tuvo, 4);

    CharacterSelection screen(32);
    ASSERT_TRUE(screen.OnEnter());
    screen.PickCell(0, 1);
    // Revert before Apply discards the pick, so the Apply that follows has nothing to move.
    screen.Revert();
    EXPECT_EQ(Latched(screen), (std::vector<int>{0, 4, 8, 12})) << "revert shows the applied rows again";
    screen.Apply();
    EXPECT_EQ(Models(), before) << "a reverted choice moves nothing";
    EXPECT_EQ(Skins(), skinsBefore);

    screen.PickCell(0, 1);
    screen.Apply();
    std::vector<vekEntity*> after = Models();
    EXPECT_EQ(after[static_cast<size_t>(korim)], before[static_cast<size_t>(tuvo)]);
    EXPECT_EQ(after[static_cast<size_t>(tuvo)], before[static_cast<size_t>(korim)]);
    EXPECT_EQ(Skins()[static_cast<size_t>(korim)], "tuvo_castle");
    EXPECT_EQ(Skins()[static_cast<size_t>(tuvo)], "korim_castle");
    // Sorting both lists compares them as collections: the same models, each once, in whatever
    // marker order.
    std::sort(after.begin(), after.end());
    std::vector<vekEntity*> sorted = before;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(after, sorted) << "every model once, none lost";
    // Applied: the entries now hold the choice, so entering again latches it.
    screen.OnLeave();
    ASSERT_TRUE(screen.OnEnter());
    EXPECT_EQ(Latched(screen), (std::vector<int>{1, 5, 8, 12}));
    screen.OnLeave();
}

TEST_F(Compose, StageLayoutApplyWithAnUnlistedRowStillExchanges)
{
    const std::vector<vekEntity*> before = Models();
    const int korim = MarkerOf("korim_castle"), tuvo = MarkerOf("tuvo_castle");
    CharacterSelection screen(32);
    ASSERT_TRUE(screen.OnEnter());
    screen.PickCell(0, 1);
    // Tuvo's row is not listed: only korim's row changes.
    g_characterRows[1] = -1;
    screen.Apply();
    const std::vector<vekEntity*> after = Models();
    EXPECT_EQ(after[static_cast<size_t>(korim)], before[static_cast<size_t>(tuvo)]);
    EXPECT_EQ(after[static_cast<size_t>(tuvo)], before[static_cast<size_t>(korim)]);
    EXPECT_EQ(std::set<vekEntity*>(after.begin(), after.end()).size(), after.size()) << "a model held twice";
    screen.OnLeave();
}

TEST_F(Compose, StageLayoutCutsALongEntryAndOffersNothingOnScenesThreeAndFive)
{
    CatalogueEntry* entry = project_->Actors().EntryAt(project_->Actors().FindEntry("korim_castle", true));
    ASSERT_NE(entry, nullptr);
    // Two extra items push korim's entry past the grid's four columns. The grid still shows brel
    // in column 3, and a pick in column 4 changes nothing.
    entry->items.resize(6);
    entry->items[4].name = "extra_one";
    entry->items[5].name = "extra_two";
    CharacterSelection screen(32);
    ASSERT_TRUE(screen.OnEnter());
    EXPECT_EQ(screen.m_gridNames[0][3], "brel_castle");
    screen.PickCell(0, 4); // past the row: nothing
    EXPECT_EQ(Latched(screen), (std::vector<int>{0, 4, 8, 12}));
    screen.OnLeave();

    // Indices 2 and 4 are the third and fifth scenes, which offer no entries; the screen falls
    // back to the no-options background without an accept button.
    for (int scene : {2, 4}) {
        project_->SelectScene(scene);
        ASSERT_TRUE(screen.OnEnter());
        EXPECT_TRUE(screen.m_entries.empty()) << scene;
        EXPECT_EQ(screen.m_backgroundPath, "art/textures/menus/d_CharacterSelection_nooptions.bmp");
        EXPECT_FALSE(screen.m_accept.m_loaded) << "no accept without options";
        screen.OnLeave();
    }
}

TEST_F(Compose, CostumesOfferThePersonaVariantsAndApplyOnlyChangedRows)
{
    ChoosePersona screen(32);
    ASSERT_TRUE(screen.OnEnter());
    ASSERT_EQ(screen.m_entries.size(), 4u);
    // The rows follow the entries' order, not the band's. Columns 0 to 2 hold the base, zombie and
    // devil variants.
    const char* rows[4] = {"d_pell", "d_korim", "d_tuvo", "d_brel"};
    for (int r = 0; r < 4; r++) {
        EXPECT_EQ(screen.m_gridNames[r][0], rows[r]);
        EXPECT_EQ(screen.m_gridNames[r][1], std::string(rows[r]) + "zombie");
        EXPECT_EQ(screen.m_gridNames[r][2], std::string(rows[r]) + "devil");
        EXPECT_TRUE(screen.m_grid[r][0].m_selected);
    }
    CatalogueItem* pell = screen.RowItem(0);
    CatalogueItem* korim = screen.RowItem(1);
    ASSERT_NE(pell, nullptr);
    ASSERT_NE(korim, nullptr);
    EXPECT_EQ(pell->name, "pell_castle");

    // Korim's pick is reverted before pell's is made, so Apply changes only pell's item.
    screen.PickCell(1, 2);
    screen.Revert();
    screen.PickCell(0, 1);
    EXPECT_TRUE(screen.m_grid[0][1].m_selected);
    EXPECT_FALSE(screen.m_grid[0][0].m_selected);
    screen.Apply();
    EXPECT_EQ(pell->currentVariant, 1);
    EXPECT_EQ(korim->currentVariant, 0) << "the reverted row stays";
    screen.OnLeave();
    ASSERT_TRUE(screen.OnEnter());
    EXPECT_TRUE(screen.m_grid[0][1].m_selected) << "the applied costume is latched on the next visit";
    screen.OnLeave();
}

TEST_F(Compose, LightingStartsOnTheScenesChoiceAndBackRestoresIt)
{
    // The choice is set before OnEnter, so the screen opens on it and remembers it for back.
    Set().m_lightingChoice = 1;
    LightingSelection screen(32);
    ASSERT_TRUE(screen.OnEnter());
    EXPECT_EQ(screen.m_choice, 1);
    EXPECT_EQ(screen.LatchedItem(), 1);
    // A pick through the first item's click.
    screen.m_endItem = screen.m_itemCount;
    screen.m_items[0].m_clicked = 1;
    screen.Update();
    EXPECT_EQ(Set().m_lightingChoice, 0);
    EXPECT_EQ(screen.LatchedItem(), 0);
    screen.m_back.m_clicked = 1;
    screen.Update();
    EXPECT_EQ(Set().m_lightingChoice, 1) << "back restores the choice on entry";
    EXPECT_TRUE(screen.m_leave);
    screen.OnLeave();

    // Another scene's set keeps its own choice.
    EXPECT_EQ(project_->SetAt(0)->m_lightingChoice, 0);
}

TEST_F(Compose, PickerLatchesOneItemAndPagesOnlyWhenItemsOverflow)
{
    LightingSelection screen(32);
    // Five names in every group make m_itemCount 5 whatever group the screen uses.
    for (auto& group : screen.m_itemNames)
        for (int i = 0; i < 5; i++)
            group[i] = i % 2 ? "y_lighting2" : "y_lighting1";
    ASSERT_TRUE(screen.OnEnter());
    ASSERT_EQ(screen.m_itemCount, 5);
    // Only items 0 and 1 are visible, so items 2 to 4 sit on item 1's rectangle.
    screen.m_endItem = 2;
    // Items past the visible two share the last rectangle until paged.
    EXPECT_EQ(screen.m_items[4].m_states[0].m_rect.top, screen.m_items[1].m_states[0].m_rect.top);
    int item = -1, option = -1;
    screen.m_items[1].m_clicked = 1;
    EXPECT_TRUE(screen.PickItem(&item, &option));
    EXPECT_EQ(item, 1);
    EXPECT_EQ(option, -1);
    screen.m_items[1].m_clicked = 1;
    EXPECT_FALSE(screen.PickItem(&item, &option)) << "a latched item is no new pick";

    // The right arrow pages by one and is not an item pick, so PickItem returns false.
    screen.m_arrows[SceneSelectScreen::kItemRight].m_clicked = 1;
    EXPECT_FALSE(screen.PickItem(&item, &option));
    EXPECT_EQ(screen.m_firstItem, 1);
    EXPECT_EQ(screen.m_items[2].m_states[0].m_rect.top, screen.m_items[4].m_states[0].m_rect.top);
    EXPECT_LT(screen.m_items[1].m_states[0].m_rect.top, screen.m_items[2].m_states[0].m_rect.top);
    // The first visible item stops at 3, which is 5 items less the 2 visible, and a further page
    // reports false.
    for (int i = 0; i < 5; i++)
        screen.PageItems(1);
    EXPECT_EQ(screen.m_firstItem, 3) << "paging stops at the last item";
    EXPECT_FALSE(screen.PageItems(1));
    screen.OnLeave();
}

TEST_F(Compose, PropsOfferNoOptionsForSingleItemEntriesAndTheBackButtonSharesTheItemFrame)
{
    // Each props entry has one item, so no options are offered and item 0 is latched from the
    // start.
    PropsSelection screen(32);
    ASSERT_TRUE(screen.OnEnter());
    EXPECT_EQ(screen.m_entries.size(), 4u);
    EXPECT_EQ(screen.m_itemCount, 1);
    EXPECT_EQ(screen.m_optionCount[0], 0) << "the props catalogue has one item per entry";
    EXPECT_EQ(screen.LatchedItem(), 0);
    EXPECT_EQ(screen.m_back.m_states[0].m_rect.left, screen.m_items[0].m_states[0].m_rect.left);
    // A click on the shared frame: the latched item picks nothing, back leaves.
    screen.m_endItem = 1;
    screen.m_items[0].m_clicked = 1;
    screen.m_back.m_clicked = 1;
    screen.Update();
    EXPECT_TRUE(screen.m_leave);
    screen.OnLeave();
}

} // namespace
