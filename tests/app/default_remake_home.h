// A scratch HOME holding the default remake's slot files, with the content pack as the working
// folder: what a test that loads the default remake starts from.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

struct DefaultRemakeHome
{
    // Makes the scratch HOME from the mkdtemp pattern and enters the content folder; false when
    // the scratch folder cannot be made.
    bool Enter(const char* pattern, const std::filesystem::path& content = SCENORIA_CONTENT_DIR)
    {
        namespace fs = std::filesystem;
        std::string name = pattern;
        if (!mkdtemp(name.data()))
            return false;
        home = name;
        const char* h = getenv("HOME");
        savedHome = h ? h : "";
        setenv("HOME", home.c_str(), 1);
        const fs::path fixtures = SCENORIA_FIXTURE_DIR;
        fs::create_directories(Slots());
        for (const auto& f : fs::directory_iterator(fixtures / "mymods" / "music02"))
            fs::copy_file(f.path(), Slots() / f.path().filename());
        savedCwd = fs::current_path();
        fs::current_path(content);
        return true;
    }

    // Gives back the working folder and HOME and removes the scratch folder (made writable
    // first: a test may have taken its rights away).
    void Leave()
    {
        namespace fs = std::filesystem;
        std::error_code ec;
        if (!savedCwd.empty())
            fs::current_path(savedCwd, ec);
        setenv("HOME", savedHome.c_str(), 1);
        if (!home.empty()) {
            fs::permissions(home, fs::perms::owner_all, fs::perm_options::add, ec);
            fs::remove_all(home, ec);
        }
    }

    std::filesystem::path Slots() const { return home / "Documents" / "Scenoria" / "My Mods" / "music02"; }

    std::filesystem::path home, savedCwd;
    std::string savedHome;
};
