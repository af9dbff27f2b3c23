// Tools for tests of a slot folder: which of its files a step opened, a file the file system
// refuses to replace, a folder on the way that refuses or is a file, and what a folder holds.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/file_text.h"
#include "app/ordinary_user.h"
#include "slottransaction.h"

// Watches a folder for files opened in it.
class OpenWatch
{
public:
    explicit OpenWatch(const std::filesystem::path& folder)
    {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0 && inotify_add_watch(m_fd, folder.c_str(), IN_OPEN) < 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~OpenWatch()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    bool Ready() const { return m_fd >= 0; }

    // The files of slot (its files, their new files) opened since the last call, in order.
    std::vector<std::string> SlotFilesOpened(int slot)
    {
        std::vector<std::string> names;
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t n = read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                const std::string name = event->len ? event->name : "";
                const std::string stem = name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0
                                             ? name.substr(0, name.size() - 4)
                                             : name;
                if (IsSlotFileName(stem, slot))
                    names.push_back(name);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return names;
    }

private:
    int m_fd = -1;
};

// Makes a file immutable while it lives, where the file system and the user allow it: no
// rename then replaces it.
class ImmutableFile
{
public:
    explicit ImmutableFile(std::filesystem::path path) : m_path(std::move(path)) { m_set = SetFlag(true); }
    ~ImmutableFile() { Release(); }
    ImmutableFile(const ImmutableFile&) = delete;
    ImmutableFile& operator=(const ImmutableFile&) = delete;

    bool Set() const { return m_set; }
    void Release()
    {
        if (m_set)
            SetFlag(false);
        m_set = false;
    }

private:
    bool SetFlag(bool on)
    {
        const int fd = open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        close(fd);
        return ok;
    }

    std::filesystem::path m_path;
    bool m_set = false;
};

// A folder on the way to the slot folder that an ordinary user may not search, or that is a
// file, while it lives.
class RefusedParent
{
public:
    enum class Kind { kNone, kUnsearchable, kFile };
    RefusedParent(const std::filesystem::path& folder, Kind kind) : m_folder(folder), m_kind(kind)
    {
        switch (kind) {
        case Kind::kNone:
            break;
        case Kind::kUnsearchable:
            // Every folder above it searchable, so that this one is what refuses.
            for (std::filesystem::path p = folder.parent_path(); p != p.parent_path() && p != "/tmp";
                 p = p.parent_path())
                m_modes.emplace_back(p, std::filesystem::status(p).permissions());
            for (const auto& [path, mode] : m_modes)
                std::filesystem::permissions(path, mode | std::filesystem::perms::others_exec |
                                                       std::filesystem::perms::group_exec);
            m_modes.emplace_back(folder, std::filesystem::status(folder).permissions());
            std::filesystem::permissions(folder, std::filesystem::perms::none);
            m_user = std::make_unique<OrdinaryUserFiles>();
            break;
        case Kind::kFile:
            std::filesystem::rename(folder, Away());
            WriteText(folder, "not a folder");
            break;
        }
    }
    ~RefusedParent() { Lift(); }
    RefusedParent(const RefusedParent&) = delete;
    RefusedParent& operator=(const RefusedParent&) = delete;

    void Lift()
    {
        m_user.reset();
        for (auto it = m_modes.rbegin(); it != m_modes.rend(); ++it)
            std::filesystem::permissions(it->first, it->second);
        m_modes.clear();
        if (m_kind == Kind::kFile) {
            std::filesystem::remove(m_folder);
            std::filesystem::rename(Away(), m_folder);
        }
        m_kind = Kind::kNone;
    }

private:
    std::filesystem::path Away() const { return m_folder.string() + ".away"; }

    std::filesystem::path m_folder;
    Kind m_kind;
    std::vector<std::pair<std::filesystem::path, std::filesystem::perms>> m_modes;
    std::unique_ptr<OrdinaryUserFiles> m_user;
};

// Every file and folder below a folder, with the text of each file.
inline std::map<std::string, std::string> FolderFingerprint(const std::filesystem::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& f : std::filesystem::recursive_directory_iterator(folder))
        files[std::filesystem::relative(f.path(), folder).string()] =
            f.is_directory() ? "<folder>" : ReadText(f.path());
    return files;
}
