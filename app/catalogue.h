// Content catalogues: the actors, props and locations of a module, read from its text files.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Longest name of a content folder or file that a catalogue or a slot file may give: what a
// folder or file name holds.
constexpr size_t kMaxContentNameLength = 255;
// Why a name read from a catalogue or a slot file cannot name a folder or file inside the
// content (the engine's contained-name check, with the length above); null when it can.
const char* ContentNameFault(const std::string& name);

struct CatalogueItem
{
    std::string name;
    std::vector<std::string> variants;
    int currentVariant = 0;
    std::string ampName; // the word after "&": the item's button art

    // Empties the name and the "&" name; the variants stay.
    void Clear();
};

struct CatalogueEntry
{
    std::vector<CatalogueItem> items;
    int selectedItem = 0;
    int reserved = 0;
    std::string tag; // the word after "#"

    // The selected item's name; empty when there is none.
    std::string CurrentName() const;
};

// Index of the first item named name (case-insensitive); -1 when none.
int FindCatalogueItem(const CatalogueEntry* entry, const char* name);

class Catalogue
{
public:
    Catalogue() = default;
    ~Catalogue();
    Catalogue(const Catalogue&) = delete;
    Catalogue& operator=(const Catalogue&) = delete;

    void Clear();
    // Reads "<dir>/<name>.txt"; false when it does not open (the catalogue stays empty; see
    // OpenFault). A word longer than 255 characters is cut to its first 255. An item whose name
    // or "&" name could lead outside the content is left out, and reported (see Fault and
    // LineFaults), as is the item of an entry the file ends in before its ".".
    bool Load(const char* dir, const char* name);
    // The first item the last Load left out, with the reason; empty when none.
    const std::string& Fault() const { return m_fault; }
    // Each item the last Load left out: its line and the reason.
    struct LineFault
    {
        int line;
        std::string reason;
    };
    const std::vector<LineFault>& LineFaults() const { return m_lineFaults; }
    // The file the last Load read, and the system's reason when it did not open (else empty).
    const std::string& Path() const { return m_path; }
    const std::string& OpenFault() const { return m_openFault; }
    // True when the file ended before the last entry's ".": that entry may be cut short, and the
    // last of LineFaults names where.
    bool EndsInsideEntry() const { return m_endsInsideEntry; }
    // The line of the file's last word: where it ends (0 when it holds none).
    int LastLine() const { return m_lastLine; }
    // Where and why the last Load did not read its file whole, as every sentence names it: the file
    // as the content folder holds it, with the system's reason when it did not open, else with a
    // line left out and its reason (line, or the last line left out), else the file alone.
    std::string FaultText(const LineFault* line = nullptr) const;
    int Count() const { return static_cast<int>(m_entries.size()); }
    CatalogueEntry* EntryAt(int i) const;
    // The first entry holding an item of that name (as its selected item when currentOnly).
    int FindEntry(const char* name, bool currentOnly) const;
    // Makes each of names the selected item of an entry of its own, as far as the entries allow: a
    // name keeps the entry that selects it already, else takes one that holds it, a name placed
    // before moving on to another of its entries where that frees one. The other entries keep their
    // selected items. So each band member on the stage has its stage layout, whatever order the
    // entries list the members in.
    void SelectEach(const std::vector<std::string>& names);
    // The item that carries a band member's costume: the one of the entry the member is the
    // selected item of, else the first of its name; null when no entry holds the member.
    CatalogueItem* MemberItem(const char* name) const;
    // A band member's costume, one for all the entries that offer the member: every item of its
    // name that has the variant wears it.
    void SetMemberVariant(const char* name, int variant);
    const std::string& Title() const { return m_title; }

private:
    std::vector<CatalogueEntry*> m_entries; // owned
    std::string m_title;
    std::string m_fault;
    std::vector<LineFault> m_lineFaults;
    std::string m_path;
    std::string m_openFault;
    bool m_endsInsideEntry = false;
    int m_lastLine = 0;
};

// What the remake needs of a catalogue's entries.
enum class CatalogueNeed {
    kNone,            // nothing: the remake goes on without it
    kFirstEntryItems, // the items of its first entry (the stages' catalogue: one stage a scene)
    kEntries,         // its entries (the band's catalogue: one stage layout each)
};

// A catalogue of the module as the remake reads it and names it, with what the remake needs of it:
// the one place that says how many.
struct CatalogueUse
{
    const char* file;    // the catalogue's name in its module
    const char* title;   // as a sentence names it inside
    const char* without; // what goes on when it does not load
    CatalogueNeed need;
    int needed;        // the entries (or first entry's items) the remake needs
    const char* units; // what those are, as a sentence counts them
};
// The band's members: one stage layout each in the band's catalogue (front, left, right and back),
// one row each on the stage layout and costumes screens.
constexpr int kBandMembers = 4;
// The band's catalogue: one stage layout an entry.
inline constexpr CatalogueUse kActorsUse = {
    "actors", "the band's catalogue", "the band cannot be changed", CatalogueNeed::kEntries, kBandMembers, "entries"};
inline constexpr CatalogueUse kPropsUse = {
    "props", "the props' catalogue", "the remake goes on without props", CatalogueNeed::kNone, 0, ""};
// The stages' catalogue: one stage a scene, the items of its first entry.
inline constexpr CatalogueUse kLocationsUse = {
    "locations", "the stages' catalogue", "no stage shows", CatalogueNeed::kFirstEntryItems, 5, "stages"};

// What a catalogue lost of what the remake needs, 1-based: the entry the file ends in where a part
// of it loads (0 when none), and the entries (or first entry's items) left out whole, first to last
// (first > last when none), with how the file ends inside what the remake needs. A catalogue that
// did not open lost all it was needed for; one never read (or cleared since) lost nothing.
struct CatalogueLoss
{
    enum class End {
        kWhole,  // it holds what the remake needs
        kUnread, // its file did not open
        kCut,    // the file ends inside an entry the remake needs: its last line left out says where
        kShort,  // the file ends whole, or past what the remake needs, short of it: shortfall says where
    };
    End end = End::kWhole;
    int cutShort = 0;
    int first = 1;
    int last = 0;
    // Where (the file's last line) and how much a short file holds, when it is short.
    Catalogue::LineFault shortfall;
    bool Any() const { return cutShort > 0 || first <= last; }
};
// The one place that decides what a catalogue lost and how its file ends.
CatalogueLoss CatalogueLossOf(const Catalogue& catalogue, const CatalogueUse& use);

// A catalogue's fault, the one wording of every sentence that names it whole: its title, then
// "did not load" (its file did not open), "did not load whole" (lines were left out, or it holds
// less than the remake needs) or, for the stages' catalogue, "holds no stage"; then joint and where
// and why (Catalogue::FaultText; where it falls short, its last line). Empty when it loaded whole.
std::string CatalogueFault(const Catalogue& catalogue, const CatalogueUse& use, const std::string& joint);
// The same, from its loss as CatalogueLossOf gave it.
std::string CatalogueFault(const Catalogue& catalogue, const CatalogueUse& use, const CatalogueLoss& lost,
                           const std::string& joint);
