/*
 * Wraps the POSIX file and folder calls the program makes (look, open, create, write, flush,
 * rename, link, unlink, lock, mode, list, read) so that each goes first through Refused, a
 * process-wide test seam. The seam counts every call, and separately every call that changes the
 * file system. It can fail a chosen call with a chosen errno, fail every later change, refuse a
 * step by file name, run a hook once at a given count, kill the process at a given change, or
 * report each call to a watcher. The remaining helpers split paths and build fault texts.
 */
#include "filesteps.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

namespace {

// A count no call reaches, because counts start at 0 and only grow; it leaves a trigger disarmed.
constexpr long kNever = -1;
// Files are written in blocks of this many bytes, each an operation.
constexpr size_t kWriteBlock = 4096;
// Created files ask for this mode; the process umask still applies.
constexpr mode_t kFileMode = 0666;
constexpr const char* kAnyName = "*";

// Refuses every call of step on a file whose last path part is name, setting errno to error.
struct Refusal
{
    FileStep step;
    std::string name; // kAnyName: any
    int error;
};

// Counters and triggers shared by every step. The operations count includes every call; the
// changes count includes only the steps IsChange accepts.
struct Seam
{
    long operations = 0;
    long failAt = kNever;
    int failError = 0;
    bool failLater = false; // every change after failAt fails too
    int laterError = 0;
    long changes = 0;
    long stopAt = kNever;
    long pauseAt = kNever;
    std::function<void()> pause;
    long pauseAtOperation = kNever;
    std::function<void()> operationPause;
    std::vector<Refusal> refused;
    std::function<void(FileStep, const std::string&)> watch;
};
Seam g_seam;

// Steps that alter the file system or a file's content are changes; looks, opens, reads, lists,
// locks, closes and folder lookups are not.
bool IsChange(FileStep step)
{
    switch (step) {
    case FileStep::kCreate:
    case FileStep::kWrite:
    case FileStep::kFlush:
    case FileStep::kRename:
    case FileStep::kRenameNoReplace:
    case FileStep::kLink:
    case FileStep::kUnlink:
    case FileStep::kMark:
    case FileStep::kMakeFolder:
        return true;
    case FileStep::kLook:
    case FileStep::kOpen:
    case FileStep::kRead:
    case FileStep::kList:
    case FileStep::kLock:
    case FileStep::kClose:
    case FileStep::kFolder:
        break;
    }
    return false;
}

// One operation on the file or folder at path: counted, and refused (errno set) when the seam
// says so.
bool Refused(FileStep step, const std::string& path)
{
    Seam& s = g_seam;
    if (s.watch)
        s.watch(step, path);
    // n is the index before the increment, so the first call after a reset is operation 0.
    const long n = s.operations++;
    if (n == s.pauseAtOperation && s.operationPause) {
        // The hook is moved out and cleared before it runs, so an armed hook runs once even when
        // it makes file calls itself.
        const std::function<void()> hook = std::move(s.operationPause);
        s.operationPause = nullptr;
        hook();
    }
    if (IsChange(step)) {
        const long change = s.changes++;
        // The kill comes before the real call, so the change it counts never happens.
        if (change == s.stopAt)
            kill(getpid(), SIGKILL);
        if (change == s.pauseAt && s.pause) {
            const std::function<void()> hook = std::move(s.pause);
            s.pause = nullptr;
            hook();
        }
    }
    // The exact failAt call fails whatever its step, even when it is not a change.
    if (n == s.failAt) {
        errno = s.failError;
        return true;
    }
    // For example, FailFrom(4, EIO, ENOSPC) fails operation 4 with EIO, then every later change
    // with ENOSPC, while looks and reads still go through.
    if (s.failLater && s.failAt != kNever && n > s.failAt && IsChange(step)) {
        errno = s.laterError;
        return true;
    }
    if (s.refused.empty())
        return false;
    // Refusals match on the last path part, so one naming "x" refuses both "a/x" and "b/x".
    const std::string name = PathName(path);
    for (const Refusal& r : s.refused)
        if (r.step == step && (r.name == kAnyName || r.name == name)) {
            errno = r.error;
            return true;
        }
    return false;
}

} // namespace

// Always false, so a caller can record the reason and return in one statement.
bool Fail(std::string* reason, const std::string& why)
{
    if (reason)
        *reason = why;
    return false;
}

bool WouldBlock(int error) { return error == EWOULDBLOCK || error == EAGAIN; }

// "a/b/c" gives "a/b"; "c" and "/c" both give "".
std::string PathFolder(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// "a/b/c" gives "c"; a path ending in '/' gives "".
std::string PathName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FileFault(const std::string& file, int error) { return file + ": " + std::strerror(error); }

std::string NameFault(const std::string& path, int error) { return FileFault(PathName(path), error); }

std::string NameFault(const std::string& path, const char* what, int error)
{
    return FileFault(PathName(path), what, error);
}

const char* NotAFileFault(mode_t mode) { return S_ISDIR(mode) ? kFolderNotAFileFault : kNotAFileFault; }

std::string FileFault(const std::string& file, const char* what, int error)
{
    return file + " could not be " + what + " (" + std::strerror(error) + ")";
}

// Uses lstat, so a symbolic link is looked at itself and never counts as regular. Returns 0 or the
// errno, and regular stays false on any failure.
int LookStep(const std::string& path, bool* regular, struct stat* st)
{
    if (regular)
        *regular = false;
    if (Refused(FileStep::kLook, path))
        return errno;
    struct stat own;
    struct stat* out = st ? st : &own;
    if (lstat(path.c_str(), out) != 0)
        return errno;
    if (regular)
        *regular = S_ISREG(out->st_mode);
    return 0;
}

int LookAtStep(int fd, const std::string& path, struct stat* st)
{
    if (Refused(FileStep::kLook, path))
        return errno;
    return fstat(fd, st) == 0 ? 0 : errno;
}

// Unlike LookStep, stat follows symbolic links.
int LookUpFolderStep(const std::string& path, struct stat* st)
{
    if (Refused(FileStep::kFolder, path))
        return errno;
    return stat(path.c_str(), st) == 0 ? 0 : errno;
}

int OpenFolderStep(const std::string& path)
{
    if (Refused(FileStep::kFolder, path))
        return -1;
    return open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int MakeFolderStep(const std::string& path, mode_t mode)
{
    if (Refused(FileStep::kMakeFolder, path))
        return errno;
    return mkdir(path.c_str(), mode) == 0 ? 0 : errno;
}

int OpenStep(const std::string& path, int flags)
{
    if (Refused(FileStep::kOpen, path))
        return -1;
    return open(path.c_str(), flags | O_RDONLY | O_CLOEXEC);
}

// An empty path fails with ENOENT before the seam, so it is not counted.
std::FILE* OpenReadStep(const std::string& path, const char* mode)
{
    if (path.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    if (Refused(FileStep::kOpen, path))
        return nullptr;
    return std::fopen(path.c_str(), mode);
}

// Truncates an existing file; CreateNewStep below fails with EEXIST instead.
int CreateStep(const std::string& path)
{
    if (Refused(FileStep::kCreate, path))
        return -1;
    return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kFileMode);
}

int CreateNewStep(const std::string& path)
{
    if (Refused(FileStep::kCreate, path))
        return -1;
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
}

int SyncStep(int fd, const std::string& path) { return Refused(FileStep::kFlush, path) ? -1 : fsync(fd); }

// The descriptor is closed even when the seam refuses, and the seam's errno is restored after
// close.
int CloseStep(int fd, const std::string& path)
{
    const bool refused = Refused(FileStep::kClose, path);
    const int error = errno;
    const int closed = close(fd);
    if (refused) {
        errno = error;
        return -1;
    }
    return closed;
}

// For example, 10000 bytes go as blocks of 4096, 4096 and 1808, which are three write calls, then
// a flush and a close. A write interrupted by a signal is retried, and a write of zero bytes is
// reported as EIO. Only the first fault is kept, and the close always runs.
bool FinishFile(int fd, const std::string& path, const std::string& text, std::string* reason)
{
    bool ok = true;
    size_t done = 0;
    while (ok && done < text.size()) {
        const size_t block = std::min(kWriteBlock, text.size() - done);
        ssize_t n = -1;
        if (!Refused(FileStep::kWrite, path))
            do
                n = write(fd, text.data() + done, block);
            while (n < 0 && errno == EINTR);
        if (n <= 0)
            ok = Fail(reason, std::string("write failed (") + std::strerror(n == 0 ? EIO : errno) + ")");
        else
            done += static_cast<size_t>(n);
    }
    if (ok && SyncStep(fd, path) != 0)
        ok = Fail(reason, std::string("flush failed (") + std::strerror(errno) + ")");
    if (CloseStep(fd, path) != 0 && ok)
        ok = Fail(reason, std::string("close failed (") + std::strerror(errno) + ")");
    return ok;
}

bool WriteFlushed(const std::string& path, const std::string& text, std::string* reason)
{
    const int fd = CreateStep(path);
    if (fd < 0)
        return Fail(reason, std::strerror(errno));
    return FinishFile(fd, path, text, reason);
}

// Syncs the folder itself so that its entries are flushed. The seam counts this as a flush change,
// and the errno from fsync survives the close.
bool FlushFolder(const std::string& folder)
{
    if (Refused(FileStep::kFlush, folder))
        return false;
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = fsync(fd) == 0;
    const int error = errno;
    close(fd);
    errno = error;
    return ok;
}

// The seam checks only the target name, here and in the next two steps.
bool RenameStep(const std::string& from, const std::string& to)
{
    return !Refused(FileStep::kRename, to) && rename(from.c_str(), to.c_str()) == 0;
}

bool RenameNoReplaceStep(const std::string& from, const std::string& to)
{
    // Fails with EEXIST when to already exists, rather than replacing it.
    return !Refused(FileStep::kRenameNoReplace, to) &&
           renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

bool LinkStep(const std::string& from, const std::string& to)
{
    return !Refused(FileStep::kLink, to) && link(from.c_str(), to.c_str()) == 0;
}

bool UnlinkStep(const std::string& path) { return !Refused(FileStep::kUnlink, path) && unlink(path.c_str()) == 0; }

// A file that is already missing counts as removed and returns 0.
int RemoveStep(const std::string& path) { return UnlinkStep(path) || errno == ENOENT ? 0 : errno; }

int LockStep(int fd, int operation, const std::string& path)
{
    return Refused(FileStep::kLock, path) ? -1 : flock(fd, operation);
}

int ModeStep(int fd, const std::string& path, mode_t mode)
{
    return Refused(FileStep::kMark, path) ? -1 : fchmod(fd, mode);
}

int ListFolderStep(const std::string& folder, std::vector<std::string>* names)
{
    names->clear();
    DIR* dir = Refused(FileStep::kList, folder) ? nullptr : opendir(folder.c_str());
    if (!dir)
        return errno;
    int error = 0;
    for (;;) {
        // readdir tells the end of the folder from a failure only by errno.
        errno = 0;
        // Each read of an entry is also a seam call, so a refusal can stop the listing partway
        // through.
        const dirent* entry = Refused(FileStep::kList, folder) ? nullptr : readdir(dir);
        if (!entry) {
            error = errno;
            break;
        }
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names->push_back(name);
    }
    closedir(dir);
    // After a failure the list is emptied, so a caller never sees part of a folder.
    if (error != 0)
        names->clear();
    return error;
}

FileRead ReadWholeStep(const std::string& path, size_t limit, std::string* text, int* error, mode_t* mode)
{
    text->clear();
    // Non-blocking, so that a pipe under the name is not waited on.
    const int fd = OpenStep(path, O_NONBLOCK);
    if (fd < 0) {
        *error = errno;
        return errno == ENOENT ? FileRead::kMissing : FileRead::kRefused;
    }
    struct stat st;
    const bool looked = fstat(fd, &st) == 0;
    // A non-regular file returns kNotAFile, with its mode when fstat worked and 0 otherwise. This
    // fstat is not a seam step.
    if (!looked || !S_ISREG(st.st_mode)) {
        close(fd);
        if (mode)
            *mode = looked ? st.st_mode : 0;
        return FileRead::kNotAFile;
    }
    FileRead result = FileRead::kRead;
    char block[kWriteBlock];
    for (;;) {
        const ssize_t n = Refused(FileStep::kRead, path) ? -1 : read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *error = errno;
            result = FileRead::kRefused;
            break;
        }
        if (n == 0)
            break;
        // For example, with a limit of 5000 and a file of 6000 bytes, the first block of 4096 is
        // appended, and the second would reach 6000, so the result is kTooLarge with 4096 bytes in
        // text.
        if (text->size() + static_cast<size_t>(n) > limit) {
            result = FileRead::kTooLarge;
            break;
        }
        text->append(block, static_cast<size_t>(n));
    }
    close(fd);
    return result;
}

// ---- The test seam ----------------------------------------------------------------------------

void filesteps::Refuse(FileStep step, const std::string& name, int error)
{
    // Refusals add up until ClearRefused removes them all.
    g_seam.refused.push_back({step, name, error});
}

void filesteps::ClearRefused() { g_seam.refused.clear(); }

void filesteps::FailOperation(long n, int error)
{
    g_seam.failAt = n;
    g_seam.failError = error;
    g_seam.failLater = false;
    // Resetting the count makes n count from the next call; n = kNever disarms the failure. The
    // count is shared with PauseAtOperation, which resets it too.
    g_seam.operations = 0;
}

void filesteps::FailFrom(long n, int error, int laterError)
{
    FailOperation(n, error);
    // Later failures arm only when a failure index is set and laterError is not 0.
    g_seam.failLater = n != kNever && laterError != 0;
    g_seam.laterError = laterError;
}

long filesteps::Operations() { return g_seam.operations; }

void filesteps::PauseAtOperation(long n, std::function<void()> hook)
{
    g_seam.pauseAtOperation = n;
    g_seam.operationPause = std::move(hook);
    g_seam.operations = 0;
}

void filesteps::Watch(std::function<void(FileStep step, const std::string& path)> watcher)
{
    g_seam.watch = std::move(watcher);
}

void filesteps::StopAt(long stop)
{
    g_seam.stopAt = stop;
    // The changes count is shared with PauseAt, which also resets it.
    g_seam.changes = 0;
}

void filesteps::PauseAt(long n, std::function<void()> hook)
{
    g_seam.pauseAt = n;
    g_seam.pause = std::move(hook);
    g_seam.changes = 0;
}

long filesteps::Changes() { return g_seam.changes; }
