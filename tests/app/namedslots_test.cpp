// The named slot table: lookups by name cut to 63 characters, and stopping what the slots hold.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "namedslots.h"

namespace {

// Counts its Stop and Release calls; Stop always returns the result it was built with.
class FakeInterface : public SlotInterface
{
public:
    explicit FakeInterface(int32_t result) : result_(result) {}
    int32_t Stop() override
    {
        ++stops;
        return result_;
    }
    // The comma expression counts the call and then returns 0.
    uint32_t Release() override { return ++releases, 0; }
    int stops = 0, releases = 0;

private:
    int32_t result_;
};

TEST(NamedSlotTableTest, StartsFreeAndFindsOnlyUsedEntriesByTheirCutName)
{
    NamedSlotTable table;
    for (const NamedSlotTable::Entry& e : table.m_entries) {
        EXPECT_EQ(e.free, 1);
        EXPECT_EQ(e.object, nullptr);
    }
    EXPECT_EQ(table.m_group, nullptr);
    EXPECT_EQ(table.Find("x"), nullptr);

    const std::string longName(80, 'n');
    NamedSlotTable::Entry& e = table.m_entries[3];
    // Copies exactly 63 characters, the most a lookup compares.
    std::memcpy(e.name, longName.data(), 63);
    e.free = 0;
    EXPECT_EQ(table.Find(longName.c_str()), &e);
    EXPECT_EQ(table.Find(longName.substr(0, 63).c_str()), &e);
    // An 80-character name matches its first 63 characters, but a 62-character prefix does not
    // match.
    EXPECT_EQ(table.Find(longName.substr(0, 62).c_str()), nullptr);
    EXPECT_EQ(table.Find(nullptr), nullptr);
    e.free = 1;
    // Once the entry is freed it is no longer found, although its name is still stored.
    EXPECT_EQ(table.Find(longName.c_str()), nullptr);
}

TEST(NamedSlotTableTest, StoppingOrsTheInterfacesResults)
{
    FakeInterface a(0x1), b(0x4);
    SlotInterface* both[] = {&a, &b};
    // none is default-built, so it reports kNotInitialised. empty has no interfaces and gives 0.
    // two combines 0x1 | 0x4 into 0x5.
    const SlotObject none, empty{both, 0}, two{both, 2};
    EXPECT_EQ(NamedSlotTable::StopObject(&none), NamedSlotTable::kNotInitialised);
    EXPECT_EQ(NamedSlotTable::StopObject(&empty), 0);
    EXPECT_EQ(NamedSlotTable::StopObject(&two), 0x5);
    EXPECT_EQ(a.stops, 1);
}

TEST(NamedSlotTableTest, StopAllFreesEveryUsedEntryAndTheTableReleasesItsInterface)
{
    FakeInterface slot(0), owned(0);
    SlotInterface* one[] = {&slot};
    {
        NamedSlotTable table;
        table.m_interface = &owned;
        for (int i : {2, 9}) {
            NamedSlotTable::Entry& e = table.m_entries[i];
            e.free = 0;
            std::strcpy(e.name, "music");
            // Both entries hold objects that share one interface, so StopAll stops it twice.
            e.object = new SlotObject{one, 1};
        }
        table.StopAll();
        EXPECT_EQ(slot.stops, 2);
        for (const NamedSlotTable::Entry& e : table.m_entries) {
            EXPECT_EQ(e.free, 1);
            EXPECT_EQ(e.object, nullptr);
            EXPECT_EQ(e.name[0], '\0');
        }
    }
    // The table releases its own interface once, when it goes out of scope at the closing brace
    // above.
    EXPECT_EQ(owned.releases, 1);
}

} // namespace
