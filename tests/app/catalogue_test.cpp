#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catalogue.h"

namespace {

namespace fs = std::filesystem;

// An entry spelt as its items ("name&amp" when the item has an "&" name) and "#tag".
std::vector<std::string> Spell(const CatalogueEntry& entry)
{
    std::vector<std::string> words;
    for (const CatalogueItem& item : entry.items)
        words.push_back(item.ampName.empty() ? item.name : item.name + "&" + item.ampName);
    if (!entry.tag.empty())
        words.push_back("#" + entry.tag);
    return words;
}

std::vector<std::vector<std::string>> Spell(const Catalogue& catalogue)
{
    std::vector<std::vector<std::string>> entries;
    for (int i = 0; i < catalogue.Count(); i++)
        entries.push_back(Spell(*catalogue.EntryAt(i)));
    return entries;
}

class CatalogueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/catalogue_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    bool Load(const std::string& text)
    {
        std::ofstream(m_dir + "/cat.txt", std::ios::binary) << text;
        return m_catalogue.Load(m_dir.c_str(), "cat");
    }

    std::string m_dir;
    Catalogue m_catalogue;
};

TEST_F(CatalogueTest, ReadsEntriesItemsAmpNamesAndTags)
{
    using Entries = std::vector<std::vector<std::string>>;
    struct Case
    {
        const char* what;
        std::string text;
        std::string title;
        Entries entries;
    };
    const Case cases[] = {
        {"two entries",
         "Actors a_one &d_pell b_two . c_three #extra .",
         "Actors",
         {{"a_one&d_pell", "b_two"}, {"c_three", "#extra"}}},
        {"no final dot drops the last item, not the entry", "T a . b c", "T", {{"a"}, {"b"}}},
        {"an & name before its item belongs to it", "T &x a . &y b .", "T", {{"a&x"}, {"b&y"}}},
        {"a new item starts without the & name", "T a &x b .", "T", {{"a&x", "b"}}},
        {"a tag alone opens an entry", "T #only .", "T", {{"#only"}}},
        {"dots without an open entry", "T . . a . .", "T", {{"a"}}},
        {"line ends and tabs separate words",
         "Locations\r\ncastle\t&d_castle\r\n.\r\n",
         "Locations",
         {{"castle&d_castle"}}},
        {"a zero byte ends a name", std::string("T a\0b c .", 9), "T", {{"a", "c"}}},
        {"title only", "Props\n", "Props", {}},
        {"empty file", "", "", {}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(Load(c.text)) << c.what;
        EXPECT_EQ(m_catalogue.Title(), c.title) << c.what;
        EXPECT_EQ(Spell(m_catalogue), c.entries) << c.what;
    }
    ASSERT_TRUE(Load("T a b ."));
    const CatalogueEntry* entry = m_catalogue.EntryAt(0);
    EXPECT_EQ(entry->selectedItem, 0);
    EXPECT_EQ(entry->reserved, 0);
    EXPECT_TRUE(entry->items[1].variants.empty());
    EXPECT_EQ(entry->items[1].currentVariant, 0);
}

TEST_F(CatalogueTest, MissingFileLeavesItEmpty)
{
    ASSERT_TRUE(Load("T a ."));
    EXPECT_FALSE(m_catalogue.Load(m_dir.c_str(), "missing"));
    EXPECT_EQ(m_catalogue.Count(), 0);
    EXPECT_EQ(m_catalogue.Title(), "");
}

TEST_F(CatalogueTest, OverLongWordsAreCutToTheirFirst255Characters)
{
    const std::string name(300, 'n'), amp(300, 'a'), title(400, 't');
    ASSERT_TRUE(Load(title + " " + name + " &" + amp + " b ."));
    EXPECT_EQ(m_catalogue.Title(), std::string(255, 't'));
    EXPECT_EQ(Spell(m_catalogue),
              (std::vector<std::vector<std::string>>{{std::string(255, 'n') + "&" + std::string(254, 'a'), "b"}}));
}

TEST_F(CatalogueTest, ItemsWhoseNamesLeadOutsideTheContentAreLeftOutWithTheirReason)
{
    struct Case
    {
        std::string word;
        const char* fault;
    } cases[] = {
        {"../../../../../elsewhere", "climbs out of its folder"},
        {"..\\..\\elsewhere", "climbs out of its folder"},
        {"/tmp/elsewhere", "is an absolute path"},
        {"zed &../d_pell", "climbs out of its folder"},
        {"c:elsewhere", "names a drive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        // The refused word is the second item's name or its "&" name.
        ASSERT_TRUE(Load("Actors pell " + c.word + " brel ."));
        EXPECT_EQ(Spell(m_catalogue), (std::vector<std::vector<std::string>>{{"pell", "brel"}}));
        EXPECT_NE(m_catalogue.Fault().find(c.fault), std::string::npos) << m_catalogue.Fault();
    }
    ASSERT_TRUE(Load("Actors pell brel ."));
    EXPECT_EQ(m_catalogue.Fault(), "");
}

// A catalogue cut short, or with an item that cannot name content: each item left out is named
// with its line, the rest loads; a file that does not open says why.
TEST_F(CatalogueTest, ItemsLeftOutAreNamedWithTheirLinesAndTheRestLoads)
{
    ASSERT_TRUE(Load("Locations\ncastle &d_castle\n/tmp/x &d_x\ngraveyard &d_graveyard\nhallway &d_ha"));
    EXPECT_EQ(Spell(m_catalogue),
              (std::vector<std::vector<std::string>>{{"castle&d_castle", "graveyard&d_graveyard"}}));
    ASSERT_EQ(m_catalogue.LineFaults().size(), 2u);
    EXPECT_EQ(m_catalogue.LineFaults()[0].line, 3);
    EXPECT_NE(m_catalogue.LineFaults()[0].reason.find("is an absolute path"), std::string::npos);
    EXPECT_EQ(m_catalogue.LineFaults()[1].line, 5);
    EXPECT_EQ(m_catalogue.LineFaults()[1].reason, "the file ends before the entry's \".\"");
    EXPECT_EQ(m_catalogue.Path(), m_dir + "/cat.txt");

    ASSERT_TRUE(Load("Locations\ncastle\n.\n"));
    EXPECT_TRUE(m_catalogue.LineFaults().empty());
    EXPECT_FALSE(m_catalogue.Load(m_dir.c_str(), "missing"));
    EXPECT_EQ(m_catalogue.OpenFault(), "No such file or directory");
}

// A Clear leaves nothing that names an entry no longer held: the catalogue counts as one never
// loaded, which lost nothing.
TEST_F(CatalogueTest, ClearForgetsWhatTheLoadSaidOfItsFile)
{
    ASSERT_TRUE(Load("Actors\nkorim &d_korim\n.\ntuvo &d_tu"));
    ASSERT_TRUE(m_catalogue.EndsInsideEntry());
    ASSERT_TRUE(CatalogueLossOf(m_catalogue, kActorsUse).Any());
    m_catalogue.Clear();
    EXPECT_EQ(m_catalogue.Count(), 0);
    EXPECT_FALSE(m_catalogue.EndsInsideEntry());
    EXPECT_TRUE(m_catalogue.LineFaults().empty());
    EXPECT_EQ(m_catalogue.LastLine(), 0);
    EXPECT_FALSE(CatalogueLossOf(m_catalogue, kActorsUse).Any());
    EXPECT_FALSE(CatalogueShortfall(m_catalogue, kActorsUse, nullptr));
}

TEST_F(CatalogueTest, Lookups)
{
    ASSERT_TRUE(Load("Locations castle KITCHEN . jail kitchen . hallway ."));
    CatalogueEntry* first = m_catalogue.EntryAt(0);
    EXPECT_EQ(FindCatalogueItem(first, "kitchen"), 1);
    EXPECT_EQ(FindCatalogueItem(m_catalogue.EntryAt(1), "KITCHEN"), 1);
    EXPECT_EQ(FindCatalogueItem(first, "kitche"), -1);
    EXPECT_EQ(FindCatalogueItem(first, "kitchenx"), -1);
    EXPECT_EQ(FindCatalogueItem(nullptr, "castle"), -1);
    const CatalogueEntry none;
    EXPECT_EQ(FindCatalogueItem(&none, "castle"), -1);

    // Only an entry whose selected item it is counts when currentOnly is set.
    EXPECT_EQ(m_catalogue.FindEntry("Kitchen", false), 0);
    EXPECT_EQ(m_catalogue.FindEntry("kitchen", true), -1);
    EXPECT_EQ(m_catalogue.FindEntry("jail", true), 1);
    EXPECT_EQ(m_catalogue.FindEntry("attic", false), -1);
    m_catalogue.EntryAt(1)->selectedItem = 1;
    EXPECT_EQ(m_catalogue.FindEntry("kitchen", true), 1);
    first->selectedItem = 1;
    EXPECT_EQ(m_catalogue.FindEntry("kitchen", true), 0);

    EXPECT_EQ(first->CurrentName(), "KITCHEN");
    first->selectedItem = 2;
    EXPECT_EQ(first->CurrentName(), "");
    EXPECT_EQ(none.CurrentName(), "");

    EXPECT_NE(m_catalogue.EntryAt(2), nullptr);
    EXPECT_EQ(m_catalogue.EntryAt(m_catalogue.Count()), nullptr);
    EXPECT_EQ(m_catalogue.EntryAt(-1), nullptr);
}

TEST(CatalogueItem, ClearKeepsTheVariants)
{
    CatalogueItem item;
    item.name = "korim";
    item.ampName = "d_korim";
    item.variants = {"d_korim", "d_korimzombie"};
    item.currentVariant = 1;
    item.Clear();
    EXPECT_EQ(item.name, "");
    EXPECT_EQ(item.ampName, "");
    EXPECT_EQ(item.currentVariant, 0);
    EXPECT_EQ(item.variants.size(), 2u);
}

} // namespace
