// Tools for tests of a slot folder: which of its files a step opened, and a file the file system
// refuses to replace.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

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
