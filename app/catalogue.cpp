#include "catalogue.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "vekcontentfaults.h"
#include "vekpath.h"
#include "vekreport.h"
#include "win32/win32.h"

namespace {

// Longest word kept; the longest the files use is far shorter.
constexpr size_t kMaxWordLength = 255;

bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The words of a catalogue file, with the line each starts on.
struct WordReader
{
    std::FILE* f;
    int line = 1; // of the character read next
    int wordLine = 0;

    int Next()
    {
        const int c = std::fgetc(f);
        if (c == '\n')
            line++;
        return c;
    }
    // The next white-space separated word; false at the end of the file.
    bool Read(std::string* word);
};

// A word longer than kMaxWordLength is cut to its first kMaxWordLength characters and the rest
// of it skipped, so an over-long name never spills into a word of its own. Names are C strings:
// a zero byte ends the text kept of its word.
bool WordReader::Read(std::string* word)
{
    word->clear();
    int c = Next();
    while (c != EOF && IsBlank(c))
        c = Next();
    if (c == EOF)
        return false;
    wordLine = line;
    bool cut = false;
    for (; c != EOF && !IsBlank(c); c = Next()) {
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

// What the last Load said of its file goes with the entries: nothing is left that names an entry
// no longer held.
void Catalogue::Clear()
{
    for (CatalogueEntry* entry : m_entries)
        delete entry;
    m_entries.clear();
    m_fault.clear();
    m_lineFaults.clear();
    m_openFault.clear();
    m_endsInsideEntry = false;
    m_lastLine = 0;
    m_path.clear();
}

bool Catalogue::Load(const char* dir, const char* name)
{
    Clear();
    m_title.clear();
    if (!dir || !name)
        return false;
    const std::string path = std::string(dir) + "/" + name + ".txt";
    m_path = path;
    const auto leaveOut = [&](int line, const std::string& why) {
        if (m_fault.empty())
            m_fault = why;
        m_lineFaults.push_back({line, why});
    };
    int itemLine = 0; // where the pending item's name is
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
        leaveOut(itemLine, "the item name \"" + *refused + "\" " + fault);
    };
    const std::string tried = vekContentFilePath(path);
    std::FILE* f = win32::OpenContentFile(path.c_str(), "rt");
    if (!f) {
        m_openFault = std::strerror(errno);
        vekContentFaultList().Record(tried, m_openFault, {}, "Catalogue " + tried + ": " + m_openFault);
        return false;
    }

    WordReader words{f};
    std::string word;
    if (words.Read(&word))
        m_title = word;
    m_lastLine = words.wordLine;
    CatalogueEntry* open = nullptr;
    CatalogueItem item; // the pending item; its "&" name may come before its name
    bool pending = false;
    while (words.Read(&word)) {
        m_lastLine = words.wordLine;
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
            itemLine = words.wordLine;
            pending = true;
        }
    }
    // An entry the file ends in (no final ".") may be cut short: its pending item is dropped.
    if (open) {
        leaveOut(pending ? itemLine : words.wordLine, "the file ends before the entry's \".\"");
        m_endsInsideEntry = true;
    }
    std::fclose(f);
    if (m_lineFaults.empty())
        return true;
    // The lines left out, as the program's list of content faults logs them when nobody tells them.
    std::string report;
    for (const LineFault& line : m_lineFaults)
        report += (report.empty() ? "" : "\n") + ("Catalogue " + FaultText(&line) + "; it is left out");
    const LineFault& last = m_lineFaults.back();
    vekContentFaultList().Record(tried, "line " + std::to_string(last.line) + ": " + last.reason, {}, report);
    return true;
}

std::string Catalogue::FaultText(const LineFault* line) const
{
    const std::string file = vekContentFilePath(m_path);
    if (!m_openFault.empty())
        return file + ": " + m_openFault;
    if (!line && !m_lineFaults.empty())
        line = &m_lineFaults.back();
    if (line)
        return file + ", line " + std::to_string(line->line) + ": " + line->reason;
    return file;
}

CatalogueLoss CatalogueLossOf(const Catalogue& catalogue, const CatalogueUse& use)
{
    CatalogueLoss lost;
    if (use.need == CatalogueNeed::kNone || catalogue.Path().empty())
        return lost;
    lost.last = use.needed;
    if (!catalogue.OpenFault().empty())
        return lost;
    const int count = catalogue.Count();
    if (use.need == CatalogueNeed::kFirstEntryItems) {
        const CatalogueEntry* first = catalogue.EntryAt(0);
        lost.first = (first ? static_cast<int>(first->items.size()) : 0) + 1;
        return lost;
    }
    // Where the file ends inside an entry, the items before the cut load (its last one is dropped,
    // as it may be cut): the entry is cut short where a part of it loads, lost where none does.
    if (catalogue.EndsInsideEntry() && count > 0) {
        const bool inPart = !catalogue.EntryAt(count - 1)->items.empty();
        if (inPart && count <= use.needed)
            lost.cutShort = count;
        lost.first = inPart ? count + 1 : count;
        return lost;
    }
    lost.first = count + 1;
    return lost;
}

bool CatalogueShortfall(const Catalogue& catalogue, const CatalogueUse& use, Catalogue::LineFault* where)
{
    if (!catalogue.OpenFault().empty())
        return false;
    // A cut inside what the remake needs is named where the file ends before the entry's ".".
    const bool cutInside =
        catalogue.EndsInsideEntry() &&
        (use.need == CatalogueNeed::kEntries ? catalogue.Count() <= use.needed : catalogue.Count() == 1);
    const CatalogueLoss lost = CatalogueLossOf(catalogue, use);
    if (cutInside || !lost.Any())
        return false;
    if (where) {
        const int held = lost.first - 1;
        const std::string count = held == 0 ? "none" : std::to_string(held);
        where->line = catalogue.LastLine() > 0 ? catalogue.LastLine() : 1;
        where->reason =
            "the file holds " + count + " of the " + std::to_string(use.needed) + " " + use.units + " the remake needs";
    }
    return true;
}

std::string CatalogueFault(const Catalogue& catalogue, const CatalogueUse& use, const std::string& joint)
{
    const CatalogueEntry* first = catalogue.EntryAt(0);
    const bool noStage = use.need == CatalogueNeed::kFirstEntryItems && (!first || first->items.empty());
    Catalogue::LineFault shortfall;
    const char* state = nullptr;
    const Catalogue::LineFault* where = nullptr;
    if (!catalogue.OpenFault().empty()) {
        state = " did not load";
    } else if (CatalogueShortfall(catalogue, use, &shortfall)) {
        state = noStage ? " holds no stage" : " did not load whole";
        where = &shortfall;
    } else if (!catalogue.LineFaults().empty()) {
        state = " did not load whole";
    } else if (noStage) {
        state = " holds no stage";
    } else {
        return {};
    }
    return use.title + std::string(state) + joint + catalogue.FaultText(where);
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
