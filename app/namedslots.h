// The application's named slot table: sixteen named places for objects that each hold a set of
// COM-style interfaces to stop. Nothing fills it in this program; it is made and torn down with
// the application.
#pragma once

#include <cstdint>

class vekNamedGroup;

// A COM-style interface as the table reaches it.
class SlotInterface
{
public:
    virtual ~SlotInterface() = default;
    // The interface's stop operation (the nineteenth of its table); a COM result.
    virtual int32_t Stop() = 0;
    virtual uint32_t Release() = 0;
};

// What a slot holds: an array of interfaces (not owned) and its count.
struct SlotObject
{
    SlotInterface** interfaces = nullptr;
    int32_t count = 0;
};

class NamedSlotTable
{
public:
    static constexpr int kEntryCount = 16;
    static constexpr int kNameSize = 64; // 63 characters and the terminator
    // The result of stopping an object without an interface array.
    static constexpr int32_t kNotInitialised = static_cast<int32_t>(0x800401F0u);

    struct Entry
    {
        char name[kNameSize] = {};
        uint8_t free = 1;
        uint8_t second = 0;
        SlotObject* object = nullptr; // owned
    };

    NamedSlotTable() = default;
    ~NamedSlotTable();
    NamedSlotTable(const NamedSlotTable&) = delete;
    NamedSlotTable& operator=(const NamedSlotTable&) = delete;

    // The first used entry whose name is the given one cut to 63 characters; null when none.
    Entry* Find(const char* name);
    // Frees every used entry: stops its object, deletes it and clears the name.
    void StopAll();
    // The stop results of the object's interfaces or-ed together; 0 for none.
    static int32_t StopObject(const SlotObject* object);

    SlotInterface* m_interface = nullptr; // owned: released with the table
    vekNamedGroup* m_group = nullptr;     // owned
    Entry m_entries[kEntryCount];
};
