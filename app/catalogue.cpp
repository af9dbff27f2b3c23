#include "catalogue.h"

#include <cstdio>

#include "vekpath.h"
#include "vekreport.h"

namespace {

// Longest word kept; the longest the files use is far shorter.
constexpr size_t kMaxWordLength = 255;

bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The next white-space separated word; false at the end of the file. A word longer than
// kMaxWordLength is cut to its first kMaxWordLength characters and the rest of it skipped,
// so an over-long name never spills into a word of its own. Names are C strings: a zero
// byte ends the text kept of its word.
bool ReadWord(std::FILE* f, std::string* word)
{
    word->clear();
    int c = std::fgetc(f);
    while (c != EOF && IsBlank(c))
        c = std::fgetc(f);
    if (c == EOF)
        return false;
    bool cut = false;
    for (; c != EOF && !IsBlank(c); c = std::fgetc(f)) {
        cut = cut || c == '\0' || word->size() == kMaxWordLength;
        if (!cut)
            word->push_back(static_cast<char>(c));
    }
    return true;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(const std::string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i]; i++)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return i == a.size() && !b[i];
}

} // namespace

const char* ContentNameFault(const std::string& name) { return vekContainedNameFault(name, kMaxContentNameLength); }

void CatalogueItem::Clear()
{
    name.clear();
    ampName.clear();
    currentVariant = 0;
}

std::string CatalogueEntry::CurrentName() const
{
    if (selectedItem < 0 || selectedItem >= static_cast<int>(items.size()))
        return {};
    return items[selectedItem].name;
}

int FindCatalogueItem(const CatalogueEntry* entry, const char* name)
{
    if (!entry || !name)
        return -1;
    for (size_t i = 0; i < entry->items.size(); i++)
        if (EqualNoCase(entry->items[i].name, name))
            return static_cast<int>(i);
    return -1;
}

Catalogue::~Catalogue() { Clear(); }

void Catalogue::Clear()
{
    for (CatalogueEntry* entry : m_entries)
        delete entry;
    m_entries.clear();
}

bool Catalogue::Load(const char* dir, const char* name)
{
    Clear();
    m_title.clear();
    m_fault.clear();
    if (!dir || !name)
        return false;
    const std::string path = std::string(dir) + "/" + name + ".txt";
    // Item names become folder and file names: one that leads outside the content is left out.
    const auto keep = [&](CatalogueEntry* entry, const CatalogueItem& item) {
        const std::string* refused = &item.name;
        const char* fault = ContentNameFault(item.name);
        if (!fault && !item.ampName.empty()) {
            refused = &item.ampName;
            fault = ContentNameFault(item.ampName);
        }
        if (!fault) {
            entry->items.push_back(item);
            return;
        }
        const std::string why = "the item name \"" + *refused + "\" " + fault;
        vekReportText(("Catalogue " + path + ": " + why + "; it is left out").c_str(), 0);
        if (m_fault.empty())
            m_fault = why;
    };
    std::FILE* f = std::fopen(path.c_str(), "rt");
    if (!f)
        return false;

    std::string word;
    if (ReadWord(f, &word))
        m_title = word;
    CatalogueEntry* open = nullptr;
    CatalogueItem item; // the pending item; its "&" name may come before its name
    bool pending = false;
    while (ReadWord(f, &word)) {
        if (word == ".") {
            if (pending && open) {
                keep(open, item);
                item.Clear();
            }
            open = nullptr;
            pending = false;
            continue;
        }
        if (!open) {
            m_entries.push_back(nullptr);
            open = m_entries.back() = new CatalogueEntry;
        }
        if (word[0] == '&') {
            item.ampName = word.substr(1);
        } else if (word[0] == '#') {
            open->tag = word.substr(1);
        } else {
            if (pending) {
                keep(open, item);
                item.Clear();
            }
            item.name = word;
            pending = true;
        }
    }
    // An item still pending (no final ".") is dropped.
    std::fclose(f);
    return true;
}

CatalogueEntry* Catalogue::EntryAt(int i) const
{
    if (i < 0 || i >= Count())
        return nullptr;
    return m_entries[i];
}

int Catalogue::FindEntry(const char* name, bool currentOnly) const
{
    if (!name)
        return -1;
    for (int i = 0; i < Count(); i++) {
        const CatalogueEntry* entry = m_entries[i];
        if (FindCatalogueItem(entry, name) == -1)
            continue;
        if (currentOnly && !EqualNoCase(entry->CurrentName(), name))
            continue;
        return i;
    }
    return -1;
}
