/*
 * Looks up, stops and tears down the named slot table's entries. Destruction stops every used
 * entry first, then deletes the group and releases the interface.
 */
#include "namedslots.h"

#include <cstring>

#include "vekbase.h"

NamedSlotTable::~NamedSlotTable()
{
    StopAll();
    delete m_group;
    m_group = nullptr;
    if (m_interface)
        m_interface->Release();
    m_interface = nullptr;
}

NamedSlotTable::Entry* NamedSlotTable::Find(const char* name)
{
    if (!name)
        return nullptr;
    for (Entry& e : m_entries)
        if (!e.free && std::strncmp(e.name, name, kNameSize - 1) == 0)
            return &e;
    return nullptr;
}

void NamedSlotTable::StopAll()
{
    for (Entry& e : m_entries) {
        if (e.free)
            continue;
        e.free = 1;
        StopObject(e.object);
        delete e.object;
        e.object = nullptr;
        e.name[0] = '\0';
    }
}

int32_t NamedSlotTable::StopObject(const SlotObject* object)
{
    if (!object || !object->interfaces)
        return kNotInitialised;
    int32_t result = 0;
    // Null interface pointers are skipped; or-ing keeps the failure bit of any Stop that failed.
    for (int32_t i = 0; i < object->count; ++i)
        if (SlotInterface* s = object->interfaces[i])
            result |= s->Stop();
    return result;
}
