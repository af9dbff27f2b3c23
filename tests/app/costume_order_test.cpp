// Each band member's costume is the member's own: a slot saved with a costume for every member loads
// with each costume worn and offered on the costumes screen, and saves back every costume line,
// whatever order the band's catalogue lists the members of its entries in; a stage layout changed
// in another scene leaves every costume as chosen.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/screen_walk.h"
#include "app/slot_folder_checks.h"
#include "catalogue.h"
#include "characterselection.h"
#include "choosepersona.h"
#include "screens.h"
#include "videoproject.h"
#include "win32/win32.h"

namespace {

constexpr const char* kBandFile = "modules/Vantrel/actors.txt";
constexpr int kSlot = 4;

// The costume each member wears in the saved slot (a variant other than the first), and the row
// the costumes screen gives the member.
struct Worn
{
    const char* actor;
    int variant;
    int personaRow;
};
constexpr Worn kWorn[] = {
    {"korim_castle", 2, 1},
    {"tuvo_castle", 1, 2},
    {"pell_castle", 2, 0},
    {"brel_castle", 1, 3},
};

// The band's catalogue as lines: the title, then per entry its member lines, its tag and its ".".
struct BandEntry
{
    std::vector<std::string> members;
    std::string tail; // the tag and the "."
};
std::vector<BandEntry> Entries(const std::string& text, std::string* title)
{
    std::istringstream in(text);
    std::getline(in, *title);
    std::vector<BandEntry> entries;
    BandEntry entry;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind('#', 0) == 0 || line == ".") {
            entry.tail += line + "\n";
            if (line == ".") {
                entries.push_back(entry);
                entry = {};
            }
        } else {
            entry.members.push_back(line);
        }
    }
    return entries;
}

// The index of the member line of the actor in an entry.
size_t MemberAt(const BandEntry& entry, const char* actor)
{
    for (size_t i = 0; i < entry.members.size(); i++)
        if (entry.members[i].rfind(actor, 0) == 0)
            return i;
    ADD_FAILURE() << "no " << actor << " in the entry";
    return 0;
}

// How the rows reorder the members of the entries; each entry keeps all four.
enum class Order {
    kFirstEntryListsTuvoFirst, // its first two member lines swapped
    kFirstEntryListsPellFirst, // Pell's line moved to its front
    kEveryEntryAlike,          // every entry lists the members as the first one does
    kEveryEntryReversed,       // every entry lists its members last to first
};

struct BandOrder
{
    const char* name;
    Order order;
};

void PrintTo(const BandOrder& o, std::ostream* os) { *os << o.name; }

const BandOrder kOrders[] = {
    {"FirstEntryListsTuvoFirst", Order::kFirstEntryListsTuvoFirst},
    {"FirstEntryListsPellFirst", Order::kFirstEntryListsPellFirst},
    {"EveryEntryAlike", Order::kEveryEntryAlike},
    {"EveryEntryReversed", Order::kEveryEntryReversed},
};

std::string Reordered(const std::string& pack, Order order)
{
    std::string title;
    std::vector<BandEntry> entries = Entries(pack, &title);
    std::vector<std::string>& first = entries.at(0).members;
    switch (order) {
    case Order::kFirstEntryListsTuvoFirst:
        std::swap(first[0], first[1]);
        break;
    case Order::kFirstEntryListsPellFirst: {
        const size_t pell = MemberAt(entries[0], "pell_castle");
        const std::string line = first[pell];
        first.erase(first.begin() + static_cast<long>(pell));
        first.insert(first.begin(), line);
        break;
    }
    case Order::kEveryEntryAlike:
        for (BandEntry& entry : entries)
            entry.members = first;
        break;
    case Order::kEveryEntryReversed:
        for (BandEntry& entry : entries)
            entry.members = std::vector<std::string>(entry.members.rbegin(), entry.members.rend());
        break;
    }
    std::string text = title + "\n";
    for (const BandEntry& entry : entries) {
        for (const std::string& member : entry.members)
            text += member + "\n";
        text += entry.tail;
    }
    return text;
}

// The program on the whole content with slot 4 saved from the default remake, every member in the
// costume kWorn gives it.
template <class TestBase = testing::Test>
class DressedSlot : public ScreenWalk<TestBase>
{
protected:
    void TearDown() override
    {
        win32::WatchContentReads(nullptr);
        ScreenWalk<TestBase>::TearDown();
    }

    void StartDressed()
    {
        this->Start();
        ASSERT_FALSE(this->HasFatalFailure());
        ASSERT_TRUE(this->Current()->SwitchModule(kDefaultRemakeSlot));
        Dress();
        ASSERT_FALSE(this->HasFatalFailure());
        ASSERT_TRUE(g_project->SaveSlot(kSlot)) << g_project->LastSave().fault;
        saved_ = FolderFingerprint(this->m_scratch.Slots());
        const std::string misc = saved_["misc4.txt"];
        for (const Worn& w : kWorn)
            ASSERT_NE(misc.find(w.actor + (" " + std::to_string(w.variant)) + "\n"), std::string::npos) << misc;
    }

    // Each member into its costume through the costumes screen of the scene shown.
    void Dress()
    {
        auto& costumes = this->template ScreenOf<ChoosePersona>(SCREEN_PERSONA);
        ASSERT_TRUE(this->GoTo(SCREEN_PERSONA));
        for (const Worn& w : kWorn)
            ASSERT_TRUE(this->Click(costumes.m_grid[w.personaRow][w.variant]));
        ASSERT_TRUE(this->Click(costumes.m_accept));
        ASSERT_TRUE(this->TurnUntil([&] { return this->Current() == this->m_app->Screen(SCREEN_REMAKE_VIDEO); }));
    }

    // Loads slot 4; the content files the load read.
    std::set<std::string> LoadSlot()
    {
        std::set<std::string> reads;
        std::mutex lock;
        win32::WatchContentReads([&](const std::string& path) {
            const std::lock_guard<std::mutex> hold(lock);
            reads.insert(path);
        });
        EXPECT_TRUE(this->Current()->SwitchModule(kSlot));
        win32::WatchContentReads(nullptr);
        return reads;
    }

    // Every member wears its costume on the stage and on the costumes screen.
    void ExpectEveryCostumeWorn(const std::set<std::string>& reads)
    {
        for (const Worn& w : kWorn) {
            const std::string textures =
                "art/textures/actors/" + std::string(w.actor) + "/set" + std::to_string(w.variant + 1) + "/";
            bool read = false;
            for (const std::string& path : reads)
                read = read || path.find(textures) != std::string::npos;
            EXPECT_TRUE(read) << w.actor << "'s costume was not put on: nothing of " << textures << " was read";
        }
        auto& costumes = this->template ScreenOf<ChoosePersona>(SCREEN_PERSONA);
        ASSERT_TRUE(this->GoTo(SCREEN_PERSONA));
        for (const Worn& w : kWorn) {
            ASSERT_NE(costumes.RowItem(w.personaRow), nullptr) << "no costume row for " << w.actor;
            EXPECT_EQ(costumes.RowItem(w.personaRow)->name, w.actor);
            EXPECT_TRUE(costumes.m_grid[w.personaRow][w.variant].m_selected) << w.actor;
        }
        ASSERT_TRUE(this->Click(costumes.m_back));
        ASSERT_TRUE(this->TurnUntil([&] { return this->Current() == this->m_app->Screen(SCREEN_REMAKE_VIDEO); }));
    }

    std::map<std::string, std::string> saved_;
};

class CostumeOrder : public DressedSlot<testing::TestWithParam<BandOrder>>
{};

TEST_P(CostumeOrder, EveryMembersCostumeLoadsAndSavesBack)
{
    StartDressed();
    ASSERT_FALSE(HasFatalFailure());
    Replace(kBandFile, Reordered(Original(kBandFile), GetParam().order));

    const std::set<std::string> reads = LoadSlot();
    EXPECT_EQ(g_project->LoadNotice(), "");
    ExpectEveryCostumeWorn(reads);
    ASSERT_FALSE(HasFatalFailure());

    EXPECT_TRUE(g_project->SaveSlot(kSlot)) << g_project->LastSave().fault;
    EXPECT_EQ(ReadText(m_scratch.Slots() / "misc4.txt"), saved_["misc4.txt"]);
    EXPECT_EQ(FolderFingerprint(m_scratch.Slots()), saved_);
}

INSTANTIATE_TEST_SUITE_P(BandCatalogue, CostumeOrder, testing::ValuesIn(kOrders),
                         [](const testing::TestParamInfo<BandOrder>& info) { return info.param.name; });

// Two members trade places on another scene's stage, once with the costumes chosen on the costumes
// screen and once with the costumes the slot loaded: on the first stage each member keeps its
// costume, in what the save writes as in what the slot loads back.
class CostumeAfterALayout : public DressedSlot<>
{};

TEST_F(CostumeAfterALayout, AMoveOnAnotherStageLeavesEveryCostume)
{
    StartDressed();
    ASSERT_FALSE(HasFatalFailure());
    // Korim's place (row 0) takes Tuvo, then Korim again.
    for (const char* taker : {"tuvo_castle", "korim_castle"}) {
        SCOPED_TRACE(taker);
        ASSERT_TRUE(Turn([] { g_project->SelectScene(1); }));
        auto& layout = ScreenOf<CharacterSelection>(SCREEN_CHARACTERS);
        ASSERT_TRUE(GoTo(SCREEN_CHARACTERS));
        int cell = -1;
        for (int c = 0; c < CharacterSelection::kColumns; c++)
            if (layout.m_gridNames[0][c] == taker)
                cell = c;
        ASSERT_NE(cell, -1);
        ASSERT_TRUE(Click(layout.m_grid[0][cell]));
        ASSERT_TRUE(Click(layout.m_accept));
        ASSERT_TRUE(TurnUntil([&] { return Current() == m_app->Screen(SCREEN_REMAKE_VIDEO); }));
        const ActorSlot* korimsPlace = g_project->SetAt(1)->FindActorSlot("korim_castle");
        ASSERT_NE(korimsPlace, nullptr);
        ASSERT_EQ(korimsPlace->SkinOrName(), taker);

        ASSERT_TRUE(g_project->SaveSlot(kSlot)) << g_project->LastSave().fault;
        EXPECT_EQ(ReadText(m_scratch.Slots() / "misc4.txt"), saved_["misc4.txt"]);
        const std::set<std::string> reads = LoadSlot();
        ExpectEveryCostumeWorn(reads);
        ASSERT_FALSE(HasFatalFailure());
    }
}

} // namespace
