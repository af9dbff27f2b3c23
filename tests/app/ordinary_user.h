// File checks as an ordinary user meets them, also where the tests run as root.
#pragma once

#include <stdlib.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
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

namespace ordinary_user {

// The scratch copies are folders "scenoria-readable.<pid>.<start time>.XXXXXX" in /tmp, named
// after the process that made them.
inline constexpr const char* kCopyPrefix = "scenoria-readable.";

// The start time of process pid (field 22 of its stat), which tells a reused pid apart; empty when
// the process is gone or has ended unreaped.
inline std::string StartTime(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    const size_t close = std::getline(in, stat) ? stat.rfind(')') : std::string::npos;
    if (close == std::string::npos)
        return {};
    // Fields from the state, the third, on: the command name before may hold spaces.
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    for (int i = 3; fields >> field; i++) {
        if (i == 3 && field == "Z")
            return {};
        if (i == 22)
            return field;
    }
    return {};
}

// Removes the copies in base (this user's own folders) whose process no longer runs; a copy of a
// running process, this one's or another test's beside it, stays.
inline void RemoveCopiesOfEndedProcesses(const std::filesystem::path& base)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(kCopyPrefix, 0) != 0)
            continue;
        pid_t pid = 0;
        char start[32] = {};
        struct stat st;
        if (std::sscanf(name.c_str() + std::strlen(kCopyPrefix), "%d.%31[0-9].", &pid, start) != 2 ||
            lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
            continue;
        if (StartTime(pid) != start) {
            std::error_code removed;
            fs::remove_all(it->path(), removed);
        }
    }
}

} // namespace ordinary_user

// A folder's files where the user "nobody" may read them: the folder itself when the test does
// not run as root; otherwise a copy in a scratch folder under /tmp (hard links where the file
// system and the files' modes allow), so that a checkout below a folder only root may pass (root's
// home) still serves the tests that act as an ordinary user. A process makes one copy of a folder,
// which its tests share, and removes it at its end; the copies of processes that ended without
// (a crash, a sanitizer's abort, a time limit) go when a test process makes its first copy. Test
// processes run side by side: a copy whose process still runs is never removed.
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
    const fs::path base = "/tmp";
    if (copies.made.empty())
        ordinary_user::RemoveCopiesOfEndedProcesses(base);
    std::string scratch = (base / ordinary_user::kCopyPrefix).string() + std::to_string(getpid()) + "." +
                          ordinary_user::StartTime(getpid()) + ".XXXXXX";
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
