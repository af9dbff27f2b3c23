#include "win32/win32.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace win32 {

namespace {

bool IsExecutableFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Reports errno of a failed start through the pipe and leaves (child side only).
[[noreturn]] void FailChild(int reportFd)
{
    const int error = errno;
    const ssize_t written = write(reportFd, &error, sizeof error);
    (void)written;
    _exit(127);
}

} // namespace

std::string FindProgramOnPath(const char* name)
{
    if (!name || !*name)
        return {};
    if (strchr(name, '/'))
        return IsExecutableFile(name) ? std::string(name) : std::string();
    const char* path = getenv("PATH");
    if (!path)
        return {};
    const std::string list(path);
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        std::string folder = list.substr(start, end - start);
        if (folder.empty())
            folder = ".";
        const std::string full = folder + "/" + name;
        if (IsExecutableFile(full))
            return full;
        start = end + 1;
    }
    return {};
}

ProgramWatch::ProgramWatch(ProgramWatch&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }

ProgramWatch& ProgramWatch::operator=(ProgramWatch&& other) noexcept
{
    if (this != &other) {
        Close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

ProgramWatch::~ProgramWatch() { Close(); }

void ProgramWatch::Close()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}

ProgramWatch::State ProgramWatch::Poll()
{
    if (m_fd < 0)
        return kIdle;
    int status = 0;
    const ssize_t got = read(m_fd, &status, sizeof status);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return kRunning;
    Close();
    // Nothing read: the waiting process ended without telling (it was killed).
    if (got != static_cast<ssize_t>(sizeof status))
        return kFailed;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? kSucceeded : kFailed;
}

namespace {

DescriptorClosing g_firstClosing = DescriptorClosing::kCloseRange;

// What the processes between this one and the program need, made before forking: the children
// only call async-signal-safe functions.
struct Launch
{
    const char* program;
    char* const* args;
    int devNull;  // the program's standard input; -1 leaves it as it is
    int reportFd; // close-on-exec: an errno value when the program could not be started
    int statusFd; // the program's wait status goes here; -1 when not watched
    DescriptorClosing firstClosing;
};

// Whether CloseAllBut closes fd.
bool Closes(int fd, int keep) { return fd > STDERR_FILENO && fd != keep; }

// close_range on each side of keep; false where the kernel has no close_range.
bool CloseRangeAllBut(int keep)
{
    constexpr unsigned kFirst = STDERR_FILENO + 1;
    constexpr unsigned kLast = ~0U;
    if (keep < static_cast<int>(kFirst))
        return close_range(kFirst, kLast, 0) == 0;
    const unsigned kept = static_cast<unsigned>(keep);
    return (kept == kFirst || close_range(kFirst, kept - 1, 0) == 0) && close_range(kept + 1, kLast, 0) == 0;
}

// The descriptor an entry of /proc/self/fd names; -1 for "." and "..".
int DescriptorNamed(const char* name)
{
    constexpr int kDecimal = 10;
    if (*name == '\0')
        return -1;
    int fd = 0;
    for (; *name; name++) {
        if (*name < '0' || *name > '9' || fd > (INT_MAX - (kDecimal - 1)) / kDecimal)
            return -1;
        fd = fd * kDecimal + (*name - '0');
    }
    return fd;
}

// Closes the open descriptors CloseAllBut closes, read from /proc/self/fd with getdents64 into a
// buffer on the stack (nothing here allocates). Closing may move the entries still to come, so
// after every batch that closed something the listing is read again from the top, until a whole
// pass closes nothing. False when the listing cannot be opened or read.
bool CloseListedAllBut(int keep)
{
    const int folder = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return false;
    constexpr size_t kBatchBytes = 4096;
    char batch[kBatchBytes];
    bool listed = true;
    bool closed = true;
    while (listed && closed) {
        closed = false;
        if (lseek(folder, 0, SEEK_SET) != 0) {
            listed = false;
            break;
        }
        while (!closed) {
            const long got = syscall(SYS_getdents64, folder, batch, sizeof batch);
            if (got <= 0) {
                listed = got == 0;
                break;
            }
            unsigned short length = 0;
            for (long at = 0; at < got; at += length) {
                memcpy(&length, batch + at + offsetof(struct dirent64, d_reclen), sizeof length);
                const int fd = DescriptorNamed(batch + at + offsetof(struct dirent64, d_name));
                if (fd != folder && Closes(fd, keep)) {
                    close(fd);
                    closed = true;
                }
            }
        }
    }
    close(folder);
    return listed;
}

// Closes every number below the open-file limit one by one: the last resort, slow for a high
// limit.
void CloseEveryNumberAllBut(int keep)
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    for (rlim_t fd = STDERR_FILENO + 1; fd < limit.rlim_cur; fd++)
        if (Closes(static_cast<int>(fd), keep))
            close(static_cast<int>(fd));
}

// Closes every descriptor above the standard ones but keep (-1 keeps none of them), by the
// first way from first on that works.
void CloseAllBut(int keep, DescriptorClosing first)
{
    if (first == DescriptorClosing::kCloseRange && CloseRangeAllBut(keep))
        return;
    if (first != DescriptorClosing::kEveryNumber && CloseListedAllBut(keep))
        return;
    CloseEveryNumberAllBut(keep);
}

[[noreturn]] void RunProgram(const Launch& launch)
{
    setsid();
    if (launch.devNull >= 0)
        dup2(launch.devNull, STDIN_FILENO);
    // The program starts with the standard descriptors only; the report pipe closes on exec.
    CloseAllBut(launch.reportFd, launch.firstClosing);
    execv(launch.program, launch.args);
    FailChild(launch.reportFd);
}

// The watched program's parent: starts it, waits for it and writes its wait status.
[[noreturn]] void KeepProgram(const Launch& launch)
{
    const pid_t programPid = fork();
    if (programPid < 0)
        FailChild(launch.reportFd);
    if (programPid == 0)
        RunProgram(launch);
    // Waiting holds nothing of this program's (display, sound device, files) but the status pipe.
    CloseAllBut(launch.statusFd, launch.firstClosing);
    int status = 0;
    while (waitpid(programPid, &status, 0) < 0) {
        if (errno != EINTR)
            _exit(1);
    }
    const ssize_t written = write(launch.statusFd, &status, sizeof status);
    (void)written;
    _exit(0);
}

} // namespace

bool SpawnProgram(const std::vector<std::string>& argv, ProgramWatch* watch)
{
    if (watch)
        watch->Close();
    if (argv.empty())
        return false;
    const std::string program = FindProgramOnPath(argv[0].c_str());
    if (program.empty())
        return false;

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    // The start is confirmed through a close-on-exec pipe: end of file means the program runs,
    // an errno value means it could not be started.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return false;
    // The watched program's end comes through a second pipe, which the program itself does not
    // keep open.
    int status[2] = {-1, -1};
    if (watch && pipe2(status, O_CLOEXEC) != 0) {
        close(report[0]);
        close(report[1]);
        return false;
    }
    const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const Launch launch{program.c_str(), args.data(), devNull, report[1], status[1], g_firstClosing};
    auto closeAll = [&] {
        for (int fd : {report[0], report[1], status[0], status[1], devNull})
            if (fd >= 0)
                close(fd);
    };

    const pid_t middle = fork();
    if (middle < 0) {
        closeAll();
        return false;
    }
    if (middle == 0) {
        close(report[0]);
        if (status[0] >= 0)
            close(status[0]);
        const pid_t child = fork();
        if (child < 0)
            FailChild(report[1]);
        if (child == 0) {
            if (watch)
                KeepProgram(launch);
            RunProgram(launch);
        }
        _exit(0);
    }

    close(report[1]);
    if (status[1] >= 0)
        close(status[1]);
    if (devNull >= 0)
        close(devNull);
    int middleStatus = 0;
    while (waitpid(middle, &middleStatus, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got;
    do {
        got = read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    const bool started = got == 0 && WIFEXITED(middleStatus) && WEXITSTATUS(middleStatus) == 0;
    if (status[0] >= 0) {
        if (started && fcntl(status[0], F_SETFL, O_NONBLOCK) == 0)
            watch->m_fd = status[0];
        else
            close(status[0]);
    }
    return started;
}

DescriptorClosing ForceDescriptorClosing(DescriptorClosing first)
{
    const DescriptorClosing replaced = g_firstClosing;
    g_firstClosing = first;
    return replaced;
}

bool SpawnExplorer(const char* folder, ProgramWatch* watch)
{
    if (!folder) {
        if (watch)
            *watch = ProgramWatch();
        return false;
    }
    return SpawnProgram({"xdg-open", folder}, watch);
}

} // namespace win32
