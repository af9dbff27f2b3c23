// The generated content pack as the benchmarks use it: the busiest stage (the largest scene
// file) and the band members that have a marker on it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ivek.h"
#include "vekfile.h"
#include "vekload.h"

namespace benchcontent {

namespace fs = std::filesystem;

inline fs::path ContentFolder() { return SCENORIA_CONTENT_DIR; }

// A private HOME under /tmp holding the default remake as slot 0, set as HOME; false when it
// cannot be made.
inline bool InstallDefaultRemakeHome(const char* prefix, fs::path* home)
{
    std::string name = std::string("/tmp/") + prefix + "-XXXXXX";
    if (!mkdtemp(name.data()))
        return false;
    *home = name;
    setenv("HOME", name.c_str(), 1);
    const fs::path slots = *home / "Documents" / "Scenoria" / "My Mods" / "music02";
    std::error_code ec;
    fs::create_directories(slots, ec);
    for (const auto& f : fs::directory_iterator(fs::path(SCENORIA_FIXTURE_DIR) / "mymods" / "music02", ec))
        fs::copy_file(f.path(), slots / f.path().filename(), ec);
    return !ec;
}

inline fs::path BusiestStage()
{
    fs::path best;
    std::uintmax_t largest = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(ContentFolder() / "locations", ec)) {
        const fs::path geometry = entry.path() / "geom.vek";
        const std::uintmax_t size = fs::file_size(geometry, ec);
        if (!ec && size > largest) {
            largest = size;
            best = geometry;
        }
    }
    return best;
}

// Actor folders in name order.
inline std::vector<std::string> ActorFolders()
{
    std::vector<std::string> folders;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(ContentFolder() / "actors", ec))
        folders.push_back(entry.path().filename().string());
    std::sort(folders.begin(), folders.end());
    return folders;
}

inline vekFile* LoadScene(ivekEngine& engine, const fs::path& file, const fs::path& textures)
{
    engine.SetModelFolder(file.parent_path().c_str(), false);
    engine.SetTextureFolder(textures.c_str(), false);
    return engine.m_loader.LoadFile(file.c_str(), 0);
}

inline vekFile* LoadStage(ivekEngine& engine) { return LoadScene(engine, BusiestStage(), {}); }

inline vekFile* LoadActor(ivekEngine& engine, const std::string& folder)
{
    return LoadScene(engine, ContentFolder() / "actors" / folder / "geom_main.vek",
                     ContentFolder() / "art" / "textures" / "actors" / folder / "set1");
}

} // namespace benchcontent
