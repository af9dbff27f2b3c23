// File checks as an ordinary user meets them, also where the tests run as root.
#pragma once

#include <stdlib.h>
#include <sys/fsuid.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>

// While it lives, this thread's file accesses are checked as those of the user "nobody" where
// the test runs as root (whose file accesses no mode refuses); as the user itself otherwise.
class OrdinaryUserFiles
{
public:
    OrdinaryUserFiles()
    {
        if (geteuid() != 0)
            return;
        setfsgid(kNobody);
        setfsuid(kNobody);
        m_dropped = true;
    }
    ~OrdinaryUserFiles() { Restore(); }
    OrdinaryUserFiles(const OrdinaryUserFiles&) = delete;
    OrdinaryUserFiles& operator=(const OrdinaryUserFiles&) = delete;

    void Restore()
    {
        if (!m_dropped)
            return;
        setfsuid(0);
        setfsgid(0);
        m_dropped = false;
    }

private:
    static constexpr uid_t kNobody = 65534;
    bool m_dropped = false;
};

// A folder's files where the user "nobody" may read them: the folder itself when the test does
// not run as root; otherwise a copy in a scratch folder under /tmp, made once per process and
// removed at its end (hard links where the file system and the files' modes allow), so that a
// checkout below a folder only root may pass (root's home) still serves the tests that act as an
// ordinary user.
inline const std::filesystem::path& ReadableByAnOrdinaryUser(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    struct Copies
    {
        ~Copies()
        {
            std::error_code ec;
            for (const auto& [from, to] : made)
                fs::remove_all(to.parent_path(), ec);
        }
        std::map<fs::path, fs::path> made;
    };
    static Copies copies;
    if (geteuid() != 0)
        return folder;
    auto found = copies.made.find(folder);
    if (found != copies.made.end())
        return found->second;
    std::string scratch = "/tmp/scenoria-readable-XXXXXX";
    if (!mkdtemp(scratch.data()))
        throw fs::filesystem_error("cannot make a scratch folder", std::error_code(errno, std::generic_category()));
    constexpr fs::perms kFolder = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec;
    constexpr fs::perms kFile =
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
    fs::permissions(scratch, kFolder);
    const fs::path copy = fs::path(scratch) / folder.filename();
    fs::create_directory(copy);
    fs::permissions(copy, kFolder);
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const fs::path to = copy / fs::relative(entry.path(), folder);
        if (entry.is_directory()) {
            fs::create_directory(to);
            fs::permissions(to, kFolder);
            continue;
        }
        std::error_code linked;
        if ((entry.status().permissions() & fs::perms::others_read) != fs::perms::none)
            fs::create_hard_link(entry.path(), to, linked);
        else
            linked = std::make_error_code(std::errc::permission_denied);
        if (linked) {
            fs::copy_file(entry.path(), to);
            fs::permissions(to, kFile);
        }
    }
    return copies.made.emplace(folder, copy).first->second;
}
