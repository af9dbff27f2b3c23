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
    int Count() const { return static_cast<int>(m_entries.size()); }
    CatalogueEntry* EntryAt(int i) const;
    // The first entry holding an item of that name (as its selected item when currentOnly).
    int FindEntry(const char* name, bool currentOnly) const;
    const std::string& Title() const { return m_title; }

private:
    std::vector<CatalogueEntry*> m_entries; // owned
    std::string m_title;
    std::string m_fault;
    std::vector<LineFault> m_lineFaults;
    std::string m_path;
    std::string m_openFault;
};
