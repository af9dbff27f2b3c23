/*
 * Reports objects still referenced at destruction, and fills and searches the named in-memory
 * tables that file reads consult.
 */
#include "vekbase.h"
#include "vekerror.h"

#include "vekpath.h"
#include "vekreport.h"

#include <cstring>
#include <string_view>

bool vekRefObject::ReportLiveReferences(const char* source, int line) const
{
    // Nothing is reported when reporting is off or the count is already zero.
    if (!m_reportRefs || m_refCount == 0)
        return false;
    vekReportError(VEK_ERR_LIVE_REFERENCES, 2, source, line);
    return true;
}

void vekTableReader::AddEntry(std::string name, const void* data, int32_t size)
{
    vekTableEntry entry;
    entry.name = std::move(name);
    entry.data = data;
    entry.size = size;
    // Entries keep insertion order, so Find returns the earliest of several entries with the same
    // name.
    m_entries.push_back(std::move(entry));
}

namespace {

char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Equal length, then compared from the last character to the first.
bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = a.size(); i > 0; --i) {
        if (FoldCase(a[i - 1]) != FoldCase(b[i - 1]))
            return false;
    }
    return true;
}

} // namespace

const vekTableEntry* vekTableReader::Find(const char* name, bool whole) const
{
    if (!name)
        return nullptr;
    // With whole false, the query skips the first FileNameOffset(name) characters, so only the
    // file-name part is matched.
    std::string_view query = whole ? name : name + FileNameOffset(name);
    for (const vekTableEntry& entry : m_entries) {
        if (SameName(entry.name, query))
            return &entry;
    }
    return nullptr;
}

const vekTableEntry* vekNamedGroup::FindEntry(const char* name) const
{
    for (vekTableReader* table = m_tables.Head(); table; table = m_tables.Next(table)) {
        // Both forms are tried in each table before the next one, so a file-name match in an
        // earlier table beats a whole-name match in a later table.
        if (const vekTableEntry* entry = table->Find(name, true))
            return entry;
        if (const vekTableEntry* entry = table->Find(name, false))
            return entry;
    }
    return nullptr;
}
