#include "catalogue.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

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
    using End = CatalogueLoss::End;
    CatalogueLoss lost;
    if (use.need == CatalogueNeed::kNone || catalogue.Path().empty())
        return lost;
    lost.last = use.needed;
    if (!catalogue.OpenFault().empty()) {
        lost.end = End::kUnread;
        return lost;
    }
    const int count = catalogue.Count();
    // Whether the file ends inside an entry the remake needs: the stages' one entry, or one of the
    // band's first entries.
    bool cutInside = false;
    if (use.need == CatalogueNeed::kFirstEntryItems) {
        const CatalogueEntry* first = catalogue.EntryAt(0);
        lost.first = (first ? static_cast<int>(first->items.size()) : 0) + 1;
        cutInside = catalogue.EndsInsideEntry() && count == 1;
    } else if (catalogue.EndsInsideEntry() && count > 0) {
        // The items before the cut load (its last one is dropped, as it may be cut): the entry is
        // cut short where a part of it loads, lost where none does.
        const bool inPart = !catalogue.EntryAt(count - 1)->items.empty();
        if (inPart && count <= use.needed)
            lost.cutShort = count;
        lost.first = inPart ? count + 1 : count;
        cutInside = count <= use.needed;
    } else {
        lost.first = count + 1;
    }
    if (!lost.Any())
        return lost;
    if (cutInside) {
        lost.end = End::kCut;
        return lost;
    }
    lost.end = End::kShort;
    const int held = lost.first - 1;
    lost.shortfall.line = catalogue.LastLine() > 0 ? catalogue.LastLine() : 1;
    lost.shortfall.reason = "the file holds " + (held == 0 ? std::string("none") : std::to_string(held)) + " of the " +
                            std::to_string(use.needed) + " " + use.units + " the remake needs";
    return lost;
}

std::string CatalogueFault(const Catalogue& catalogue, const CatalogueUse& use, const std::string& joint)
{
    return CatalogueFault(catalogue, use, CatalogueLossOf(catalogue, use), joint);
}

std::string CatalogueFault(const Catalogue& catalogue, const CatalogueUse& use, const CatalogueLoss& lost,
                           const std::string& joint)
{
    const CatalogueEntry* first = catalogue.EntryAt(0);
    const bool noStage = use.need == CatalogueNeed::kFirstEntryItems && (!first || first->items.empty());
    const char* state = nullptr;
    const Catalogue::LineFault* where = nullptr;
    if (!catalogue.OpenFault().empty()) {
        state = " did not load";
    } else if (lost.end == CatalogueLoss::End::kShort) {
        state = noStage ? " holds no stage" : " did not load whole";
        where = &lost.shortfall;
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

namespace {

// Names matched to entries of their own, for Catalogue::SelectEach.
class EntryPerName
{
public:
    EntryPerName(const std::vector<CatalogueEntry*>& entries, const std::vector<std::string>& names)
        : m_entries(entries), m_names(names), m_nameOf(entries.size(), -1)
    {}

    // Name n keeps the first entry that selects it already and that no name took.
    void Keep(int n)
    {
        for (size_t e = 0; e < m_entries.size(); e++)
            if (m_nameOf[e] < 0 && EqualNoCase(m_entries[e]->CurrentName(), m_names[static_cast<size_t>(n)].c_str())) {
                m_nameOf[e] = n;
                return;
            }
    }
    // Gives name n an entry that holds it: one no name took, else one whose name can move on to
    // another; false when neither is found. Each search visits an entry once.
    bool Place(int n)
    {
        const char* name = m_names[static_cast<size_t>(n)].c_str();
        for (size_t e = 0; e < m_entries.size(); e++)
            if (m_nameOf[e] < 0 && FindCatalogueItem(m_entries[e], name) >= 0) {
                m_nameOf[e] = n;
                return true;
            }
        for (size_t e = 0; e < m_entries.size(); e++) {
            if (m_visited.count(e) || FindCatalogueItem(m_entries[e], name) < 0)
                continue;
            m_visited.insert(e);
            if (Place(m_nameOf[e])) {
                m_nameOf[e] = n;
                return true;
            }
        }
        return false;
    }
    bool Placed(int n) const { return std::find(m_nameOf.begin(), m_nameOf.end(), n) != m_nameOf.end(); }
    void NewSearch() { m_visited.clear(); }
    // The name entry e was given; -1 when none.
    int NameOf(size_t e) const { return m_nameOf[e]; }

private:
    const std::vector<CatalogueEntry*>& m_entries;
    const std::vector<std::string>& m_names;
    std::vector<int> m_nameOf; // by entry
    std::set<size_t> m_visited;
};

} // namespace

void Catalogue::SelectEach(const std::vector<std::string>& names)
{
    EntryPerName match(m_entries, names);
    const int count = static_cast<int>(names.size());
    for (int n = 0; n < count; n++)
        match.Keep(n);
    for (int n = 0; n < count; n++) {
        if (match.Placed(n))
            continue;
        match.NewSearch();
        match.Place(n);
    }
    for (size_t e = 0; e < m_entries.size(); e++)
        if (const int n = match.NameOf(e); n >= 0)
            m_entries[e]->selectedItem = FindCatalogueItem(m_entries[e], names[static_cast<size_t>(n)].c_str());
}

CatalogueItem* Catalogue::MemberItem(const char* name) const
{
    int e = FindEntry(name, true);
    if (e < 0)
        e = FindEntry(name, false);
    CatalogueEntry* entry = EntryAt(e);
    const int i = FindCatalogueItem(entry, name);
    return i >= 0 ? &entry->items[static_cast<size_t>(i)] : nullptr;
}

void Catalogue::SetMemberVariant(const char* name, int variant)
{
    if (!name || variant < 0)
        return;
    for (CatalogueEntry* entry : m_entries)
        for (CatalogueItem& item : entry->items)
            if (EqualNoCase(item.name, name) && variant < static_cast<int>(item.variants.size()))
                item.currentVariant = variant;
}
