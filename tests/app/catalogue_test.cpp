/*
 * Tests how Catalogue reads a word file: the first word is the title, then items, "&" names,
 * "#tag" words and "." closing each entry. Every fixture test writes its text to cat.txt in a
 * fresh temporary folder. Load reads that file by folder and base name. Spell turns what was
 * loaded into plain word lists, so each case compares against a literal. The tests also cover
 * fault reporting, Clear, name look-ups, SelectEach's spreading of members over entries, and how a
 * member's costume variant reaches every matching item.
 */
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
    // The tag goes after the items, so an entry holding only a tag spells as {"#only"}, and an
    // entry with neither items nor a tag spells as an empty list.
    if (!entry.tag.empty())
        words.push_back("#" + entry.tag);
    return words;
}

// One word list per entry, in EntryAt index order from 0 to Count()-1; a catalogue with no entries
// spells as {}.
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
        // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array rather
        // than a literal. A null return is a fatal failure, which keeps the test body from
        // running.
        char pattern[] = "/tmp/catalogue_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    // Removes the folder together with every cat.txt the test wrote.
    void TearDown() override { fs::remove_all(m_dir); }

    bool Load(const std::string& text)
    {
        // Binary mode lets "\r\n" and an embedded zero byte reach the file unchanged. The
        // temporary stream is closed at the end of this statement, before Load opens the file.
        std::ofstream(m_dir + "/cat.txt", std::ios::binary) << text;
        // Load takes the folder and the name without ".txt"; Path() later confirms it opened m_dir
        // + "/cat.txt".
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
    // Worked trace of "no final dot": "T a . b c" gives title T, entry {a}, then b and c with no
    // closing "."; c is dropped and b keeps its own entry. The zero-byte case is built with an
    // explicit length of 9 so the "\0" survives: "a\0b" reads as "a", and "b" is lost.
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
    // The same Catalogue is reloaded for every case, so each expectation also shows that a Load
    // replaces everything the previous load held.
    for (const Case& c : cases) {
        EXPECT_TRUE(Load(c.text)) << c.what;
        EXPECT_EQ(m_catalogue.Title(), c.title) << c.what;
        EXPECT_EQ(Spell(m_catalogue), c.entries) << c.what;
    }
    // Nothing in the file sets these fields, so they show their starting values: selectedItem,
    // reserved and currentVariant are 0, and variants is empty.
    ASSERT_TRUE(Load("T a b ."));
    const CatalogueEntry* entry = m_catalogue.EntryAt(0);
    EXPECT_EQ(entry->selectedItem, 0);
    EXPECT_EQ(entry->reserved, 0);
    EXPECT_TRUE(entry->items[1].variants.empty());
    EXPECT_EQ(entry->items[1].currentVariant, 0);
}

TEST_F(CatalogueTest, MissingFileLeavesItEmpty)
{
    // Loading first means the failed Load below has to empty a catalogue that held something, not
    // just leave an empty one empty.
    ASSERT_TRUE(Load("T a ."));
    EXPECT_FALSE(m_catalogue.Load(m_dir.c_str(), "missing"));
    EXPECT_EQ(m_catalogue.Count(), 0);
    EXPECT_EQ(m_catalogue.Title(), "");
}

TEST_F(CatalogueTest, OverLongWordsAreCutToTheirFirst255Characters)
{
    // Worked numbers: the 400-character title and the 300-character name are each cut to 255
    // characters. The "&" word is 301 characters including its "&", and it is cut to 255
    // characters, which leaves the "&" plus 254 a's.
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
    // Each refused word sits between pell and brel. Only that item is left out, and both
    // neighbours still load into one entry. In the "zed &../d_pell" case, the bad "&" name takes
    // zed out with it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        // The refused word is the second item's name or its "&" name.
        ASSERT_TRUE(Load("Actors pell " + c.word + " brel ."));
        EXPECT_EQ(Spell(m_catalogue), (std::vector<std::vector<std::string>>{{"pell", "brel"}}));
        EXPECT_NE(m_catalogue.Fault().find(c.fault), std::string::npos) << m_catalogue.Fault();
    }
    // A clean load resets Fault() to empty rather than keeping the last reason.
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

    // A reload with no faults empties LineFaults, and a failed open then records the system's
    // error text in OpenFault.
    ASSERT_TRUE(Load("Locations\ncastle\n.\n"));
    EXPECT_TRUE(m_catalogue.LineFaults().empty());
    EXPECT_FALSE(m_catalogue.Load(m_dir.c_str(), "missing"));
    EXPECT_EQ(m_catalogue.OpenFault(), "No such file or directory");
}

// A Clear leaves nothing that names an entry no longer held: the catalogue counts as one never
// loaded, which lost nothing.
TEST_F(CatalogueTest, ClearForgetsWhatTheLoadSaidOfItsFile)
{
    // The file ends inside tuvo's entry, so the load both flags EndsInsideEntry and counts as a
    // loss for kActorsUse before Clear runs.
    ASSERT_TRUE(Load("Actors\nkorim &d_korim\n.\ntuvo &d_tu"));
    ASSERT_TRUE(m_catalogue.EndsInsideEntry());
    ASSERT_TRUE(CatalogueLossOf(m_catalogue, kActorsUse).Any());
    m_catalogue.Clear();
    EXPECT_EQ(m_catalogue.Count(), 0);
    EXPECT_FALSE(m_catalogue.EndsInsideEntry());
    EXPECT_TRUE(m_catalogue.LineFaults().empty());
    EXPECT_EQ(m_catalogue.LastLine(), 0);
    EXPECT_FALSE(CatalogueLossOf(m_catalogue, kActorsUse).Any());
    // After Clear the loss reports kWhole, the same as for a catalogue that was never loaded.
    EXPECT_EQ(CatalogueLossOf(m_catalogue, kActorsUse).end, CatalogueLoss::End::kWhole);
}

TEST_F(CatalogueTest, Lookups)
{
    // Entries are {castle, KITCHEN}, {jail, kitchen} and {hallway}. FindCatalogueItem matches
    // whole names without regard to case, so "kitche" and "kitchenx" miss. A null entry and an
    // entry with no items both give -1.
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
    // A selectedItem past the two items yields an empty name instead of an out-of-range read.
    first->selectedItem = 2;
    EXPECT_EQ(first->CurrentName(), "");
    EXPECT_EQ(none.CurrentName(), "");

    EXPECT_NE(m_catalogue.EntryAt(2), nullptr);
    // Both ends out of range, Count() and -1, return null.
    EXPECT_EQ(m_catalogue.EntryAt(m_catalogue.Count()), nullptr);
    EXPECT_EQ(m_catalogue.EntryAt(-1), nullptr);
}

TEST(CatalogueItem, ClearKeepsTheVariants)
{
    // Clear empties name, ampName and currentVariant, but leaves the variants list as it was.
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

// The selected item of each entry, by name.
std::vector<std::string> Selected(const Catalogue& catalogue)
{
    // CurrentName gives "" for an entry with no items, which the last SelectEach case relies on.
    std::vector<std::string> names;
    for (int i = 0; i < catalogue.Count(); i++)
        names.push_back(catalogue.EntryAt(i)->CurrentName());
    return names;
}

// Whatever order the entries list their members in, each member is the selected item of an entry
// of its own while there are entries enough; an entry that selects a member already keeps it, and
// the entries no member needs keep theirs.
TEST_F(CatalogueTest, EachMemberSelectsAnEntryOfItsOwn)
{
    // Trace of "last to first": the entries are {b p t k}, {b p k t}, {b t k p} and {p t k b}.
    // Entry 0 keeps b, entry 1 takes k, entry 2 takes t, entry 3 takes p. In "moves on", "k t . k
    // ." gives entry 0 t because entry 1 can only hold k. The member zed, which no entry holds, is
    // skipped.
    const std::vector<std::string> band = {"k", "t", "p", "b"};
    const struct
    {
        const char* what;
        const char* text;
        std::vector<std::string> members;
        std::vector<std::string> selected;
    } cases[] = {
        {"each entry lists a member of its own first",
         "Actors k t p b . t k p b . p k t b . b k t p .",
         band,
         {"k", "t", "p", "b"}},
        {"the first two list the same member first",
         "Actors t k p b . t k p b . p k t b . b k t p .",
         band,
         {"t", "k", "p", "b"}},
        {"every entry lists them alike", "Actors k t p b . k t p b . k t p b . k t p b .", band, {"k", "t", "p", "b"}},
        {"every entry lists them last to first",
         "Actors b p t k . b p k t . b t k p . p t k b .",
         band,
         {"b", "k", "t", "p"}},
        {"a member placed before moves on to free another's only entry",
         "Actors k t . k . p . b .",
         band,
         {"t", "k", "p", "b"}},
        {"names compare without case", "Actors Korim t . korim .", {"korim", "t"}, {"t", "korim"}},
        {"an entry no member needs keeps its own", "Actors k . k . t .", {"k", "t"}, {"k", "k", "t"}},
        {"a member no entry holds", "Actors k t . k t .", {"k", "zed", "t"}, {"k", "t"}},
        {"an entry without items", "Actors #front . k .", band, {"", "k"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Load(c.text));
        m_catalogue.SelectEach(c.members);
        EXPECT_EQ(Selected(m_catalogue), c.selected);
    }
}

// A member's costume is one for every entry that offers the member: the look-up prefers the
// member's own entry, and a variant reaches each item of its name that has it.
TEST_F(CatalogueTest, AMembersCostumeIsOneForEveryEntry)
{
    // The entries are {t,k}, {k,t} and {p}, each item with three variants except entry 1's k,
    // which has one. After SelectEach, entry 0 selects t and entry 1 selects k.
    ASSERT_TRUE(Load("Actors t k . k t . p ."));
    for (int e = 0; e < m_catalogue.Count(); e++)
        for (CatalogueItem& item : m_catalogue.EntryAt(e)->items)
            item.variants = {item.name, item.name + "zombie", item.name + "devil"};
    m_catalogue.EntryAt(1)->items[0].variants.resize(1); // this entry's k has a single costume
    m_catalogue.SelectEach({"k", "t", "p"});

    // MemberItem prefers the entry that selects the member, and it matches without regard to case.
    EXPECT_EQ(m_catalogue.MemberItem("k"), &m_catalogue.EntryAt(1)->items[0]);
    EXPECT_EQ(m_catalogue.MemberItem("K"), &m_catalogue.EntryAt(1)->items[0]);
    EXPECT_EQ(m_catalogue.MemberItem("nobody"), nullptr);
    m_catalogue.EntryAt(1)->selectedItem = 1; // k is no entry's selected item: the first k
    EXPECT_EQ(m_catalogue.MemberItem("k"), &m_catalogue.EntryAt(0)->items[1]);

    // Variant 2 reaches only the k items with at least three variants. Entry 1's single-variant k
    // and the t items stay at 0.
    m_catalogue.SetMemberVariant("K", 2);
    EXPECT_EQ(m_catalogue.EntryAt(0)->items[1].currentVariant, 2);
    EXPECT_EQ(m_catalogue.EntryAt(1)->items[0].currentVariant, 0) << "a variant the item lacks";
    EXPECT_EQ(m_catalogue.EntryAt(0)->items[0].currentVariant, 0) << "another member";
    // t has three variants in both entries, so variant 1 reaches both t items.
    m_catalogue.SetMemberVariant("t", 1);
    EXPECT_EQ(m_catalogue.EntryAt(0)->items[0].currentVariant, 1);
    EXPECT_EQ(m_catalogue.EntryAt(1)->items[1].currentVariant, 1);
}

} // namespace
