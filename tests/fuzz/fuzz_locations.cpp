// The location choices of a slot (locationssel) over arbitrary bytes, read into a locations
// catalogue of three entries: every entry keeps a choice among its own items. HOME points at a
// private folder made once and removed when the fuzzer exits.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "catalogue.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/fuzz_seeds.h"
#include "userfolders.h"
#include "videoproject.h"

namespace {

// The slot whose locationssel file the fuzzer overwrites.
constexpr int kSlot = 2;
// Initialization aborts unless the catalogue text loads as exactly this many entries.
constexpr int kEntries = 3;
const char kCatalogue[] = "Locations\ncastle &d_castle\ngraveyard &d_graveyard\njail .\n"
                          "hall &d_hall\nkitchen .\ncellar .\n";

std::string g_home;
std::string g_path;
std::string g_catalogueFolder;

fuzz::Seed Text(const std::string& text) { return fuzz::Seed(text.begin(), text.end()); }

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_home = fuzz::PrivateFolder("locations");
    // HOME is set, overwriting any existing value, before the project is created or any user
    // folder is requested.
    setenv("HOME", g_home.c_str(), 1);
    g_project = new VideoProject;
    g_project->SetSlot(kSlot);
    char music[16];
    // The folder name is built from SongIndex() + 1 as two digits: index 0 gives "music01".
    std::snprintf(music, sizeof music, "music%02d", g_project->SongIndex() + 1);
    std::filesystem::create_directories(GetUserFolder(USER_FOLDER_MODS) + "/" + music);
    std::string path;
    // The slot file's path must be absolute, or the run stops before any input.
    g_path = g_project->SlotFilePath(path, "locationssel");
    if (g_path.front() != '/')
        std::abort();
    g_catalogueFolder = g_home + "/catalogue";
    std::filesystem::create_directories(g_catalogueFolder);
    // sizeof - 1 leaves out the string's terminator.
    fuzz::WriteFile(g_catalogueFolder + "/locations.txt", kCatalogue, sizeof kCatalogue - 1);
    if (!g_project->Locations().Load(g_catalogueFolder.c_str(), "locations") ||
        g_project->Locations().Count() != kEntries)
        std::abort();
    // The seeds cover a fitting list, out-of-range and negative choices, a list shorter than its
    // count, and a negative count.
    fuzz::WriteSeeds("locations", {Text("3\n2 0 1\n"), Text("5\n1 1 7 -1 0\n"), Text("2\n1\n"), Text("-4 1 2")});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Each input replaces the slot file whole.
    fuzz::WriteFile(g_path, data, size);
    VideoProject& project = *g_project;
    // Every choice is reset to 0 so that one input's selections cannot hide the next input's
    // result.
    for (int i = 0; i < project.Locations().Count(); i++)
        project.Locations().EntryAt(i)->selectedItem = 0;
    // Loading must succeed whatever the bytes. Only the choices it leaves are checked.
    if (!project.LoadLocationSelections())
        __builtin_trap();
    for (int i = 0; i < project.Locations().Count(); i++) {
        const CatalogueEntry* entry = project.Locations().EntryAt(i);
        // A choice must index one of the entry's own items.
        if (entry->selectedItem < 0 || entry->selectedItem >= static_cast<int>(entry->items.size()))
            __builtin_trap();
    }
    return 0;
}
