#include "exportfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "slottransaction.h"
#include "vekreport.h"

namespace {

constexpr const char* kNamePrefix = "scenoria";
constexpr size_t kNumberDigits = 3;
// The extensions an export is written with.
const char* const kExtensions[] = {"avi", "3gp"};
constexpr mode_t kFileMode = 0666;
constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr mode_t kModeBits = 07777;
constexpr const char* kAnyFile = "*";

struct Refusal
{
    exportsteps::Step step;
    std::string name;
    int error;
};
std::vector<Refusal> g_refused;

// Whether the test hook refuses step on the file at path; errno is then set.
bool Refused(exportsteps::Step step, const std::string& path)
{
    const std::string name = PathName(path);
    for (const Refusal& r : g_refused)
        if (r.step == step && (r.name == kAnyFile || r.name == name)) {
            errno = r.error;
            return true;
        }
    return false;
}

bool Fail(std::string* fault, const std::string& why)
{
    if (fault)
        *fault = why;
    return false;
}

// "<name of path> could not be <what> (<the system's reason>)".
std::string StepFault(const std::string& path, const char* what, int error)
{
    return PathName(path) + " could not be " + what + " (" + std::strerror(error) + ")";
}

bool WouldBlock(int error) { return error == EWOULDBLOCK || error == EAGAIN; }

// The file steps; each fails as the system does, or as the test hook says, with errno.
int Lock(int fd, int operation, const std::string& path)
{
    return Refused(exportsteps::Step::kLock, path) ? -1 : flock(fd, operation);
}
int RenameNoReplaceStep(const std::string& from, const std::string& to)
{
    return Refused(exportsteps::Step::kRenameNoReplace, to)
               ? -1
               : renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
}
int Link(const std::string& from, const std::string& to)
{
    return Refused(exportsteps::Step::kLink, to) ? -1 : link(from.c_str(), to.c_str());
}
// 0 when something is at path (even a broken link), else the system's error.
int Look(const std::string& path)
{
    struct stat st;
    if (Refused(exportsteps::Step::kLook, path))
        return errno;
    return lstat(path.c_str(), &st) == 0 ? 0 : errno;
}
int Rename(const std::string& from, const std::string& to)
{
    return Refused(exportsteps::Step::kRename, to) ? -1 : rename(from.c_str(), to.c_str());
}
int Close(int fd, const std::string& path)
{
    const int closed = close(fd);
    return Refused(exportsteps::Step::kClose, path) ? -1 : closed;
}
// Takes the write bits off the file at path.
int MakeReadOnly(const std::string& path)
{
    struct stat st;
    if (Refused(exportsteps::Step::kMark, path) || lstat(path.c_str(), &st) != 0)
        return -1;
    return chmod(path.c_str(), st.st_mode & kModeBits & ~kWriteBits);
}

// Anything under the name (even a broken link) keeps it taken.
bool Taken(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether fd is still the file at path.
bool StillAt(int fd, const std::string& path)
{
    struct stat open, named;
    return fstat(fd, &open) == 0 && lstat(path.c_str(), &named) == 0 && SameFile(open, named);
}

// Renames from to to, never over a file that is there, each way the file system may not support
// passed on to the next; false with errno (EEXIST: to is taken; any other: no way could name it).
bool RenameNoReplace(const std::string& from, const std::string& to)
{
    if (RenameNoReplaceStep(from, to) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without it: a hard link does not replace either.
    if (Link(from, to) == 0) {
        unlink(from.c_str());
        return true;
    }
    if (errno != ENOSYS && errno != EOPNOTSUPP && errno != EPERM)
        return false;
    // Neither: the name is looked at just before; only "no such file" leaves it free.
    const int look = Look(to);
    if (look != ENOENT) {
        errno = look == 0 ? EEXIST : look;
        return false;
    }
    return Rename(from, to) == 0;
}

// "Left <name>: <why>", a start-up's line for the log.
std::string LeftLine(const std::string& name, const std::string& why) { return "Left " + name + ": " + why; }

std::string Untested(const std::string& name, int error)
{
    return LeftLine(name,
                    std::string("whether an export still writes it cannot be told (") + std::strerror(error) + ")");
}

} // namespace

std::string ExportFileName(int n, const char* extension)
{
    char name[64];
    snprintf(name, sizeof name, "%s%03d.%s", kNamePrefix, n, extension);
    return name;
}

bool IsExportWritingName(const std::string& name)
{
    const size_t prefix = std::strlen(kNamePrefix);
    if (name.compare(0, prefix, kNamePrefix) != 0 || name.size() < prefix + kNumberDigits)
        return false;
    for (size_t i = prefix; i < prefix + kNumberDigits; i++)
        if (name[i] < '0' || name[i] > '9')
            return false;
    const std::string rest = name.substr(prefix + kNumberDigits);
    for (const char* extension : kExtensions)
        if (rest == std::string(".") + extension + kExportWritingSuffix)
            return true;
    return false;
}

ExportFile::~ExportFile() { Discard(); }

bool ExportFile::Reserve(const std::string& folder, const char* extension, std::string* fault)
{
    Discard();
    if (fault)
        fault->clear();
    for (int n = kFirstExportNumber; n <= kLastExportNumber; n++) {
        const std::string final = folder + "/" + ExportFileName(n, extension);
        const std::string writing = final + kExportWritingSuffix;
        if (Taken(final) || Taken(writing))
            continue;
        const int fd = open(writing.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return Fail(fault, FileFault(writing, errno));
        }
        if (Lock(fd, LOCK_EX | LOCK_NB, writing) != 0) {
            if (WouldBlock(errno)) {
                // A start-up of another copy holds it to remove it: the next number.
                close(fd);
                continue;
            }
            // A lock the file system cannot give: the file is named only once whole all the same,
            // and a start-up that cannot test it leaves it.
            vekReportText(
                (PathName(writing) + ": the export goes on without a lock (" + std::strerror(errno) + ")").c_str(), 0);
        } else if (!StillAt(fd, writing)) {
            // Removed by a start-up before it was locked: the next number.
            close(fd);
            continue;
        }
        m_folder = folder;
        m_extension = extension;
        m_finalPath = final;
        m_writingPath = writing;
        m_fd = fd;
        m_held = true;
        return true;
    }
    return false;
}

ExportFile::Kept ExportFile::Keep(std::string* fault)
{
    if (!m_held) {
        Fail(fault, "no video is being written");
        return Kept::kNothing;
    }
    if (fsync(m_fd) != 0) {
        Fail(fault, StepFault(m_writingPath, "flushed", errno));
        Discard();
        return Kept::kNothing;
    }
    // Closed before it is named: a network folder's close gives the last writes' failure. A copy
    // of the descriptor keeps the lock until the name is given (without one, the naming still
    // replaces nothing).
    const int lockCopy = fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    const int closed = Close(m_fd, m_writingPath);
    const int closeError = errno;
    m_fd = lockCopy;
    if (closed != 0) {
        Fail(fault, StepFault(m_writingPath, "closed", closeError));
        Discard();
        return Kept::kNothing;
    }
    // The reserved name, or should another file have taken it meanwhile, the next free one.
    std::string final = m_finalPath;
    for (int n = kFirstExportNumber; !RenameNoReplace(m_writingPath, final);) {
        std::string why;
        if (errno != EEXIST)
            why = FileFault(final, errno);
        final.clear();
        for (; why.empty() && n <= kLastExportNumber && final.empty(); n++) {
            const std::string name = m_folder + "/" + ExportFileName(n, m_extension.c_str());
            if (!Taken(name) && !Taken(name + kExportWritingSuffix))
                final = name;
        }
        if (why.empty() && final.empty())
            why = "all video names from scenoria001 to scenoria099 are taken";
        if (!why.empty()) {
            // The whole video stays; read-only, start-up leaves it.
            Fail(fault, why);
            Kept kept = Kept::kUnnamed;
            if (MakeReadOnly(m_writingPath) != 0) {
                vekReportText(
                    (StepFault(m_writingPath, "made read-only", errno) + ": the next start may remove it").c_str(), 0);
                kept = Kept::kUnmarked;
            }
            Release();
            return kept;
        }
    }
    m_finalPath = final;
    if (!FlushFolder(m_folder))
        vekReportText((m_folder + ": the folder cannot be flushed (" + std::strerror(errno) + ")").c_str(), 0);
    Release();
    return Kept::kNamed;
}

void ExportFile::Discard()
{
    if (!m_held)
        return;
    unlink(m_writingPath.c_str());
    Release();
}

void ExportFile::Release()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
    m_held = false;
}

StaleExports RemoveStaleExports(const std::string& folder)
{
    StaleExports result;
    if (folder.empty())
        return result;
    std::vector<std::string> names;
    const int error = ListFolderStep(folder, &names);
    if (error == ENOENT)
        return result; // nothing exported yet
    if (error != 0) {
        result.left.push_back(folder + ": cannot be listed (" + std::strerror(error) +
                              "); no unfinished export is removed");
        return result;
    }
    for (const std::string& name : names) {
        if (!IsExportWritingName(name))
            continue;
        const std::string path = folder + "/" + name;
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) {
            // Gone meanwhile, or a link: no export's file.
            if (errno != ENOENT && errno != ELOOP)
                result.left.push_back(Untested(name, errno));
            continue;
        }
        struct stat st;
        if (fstat(fd, &st) != 0) {
            result.left.push_back(Untested(name, errno));
        } else if (!S_ISREG(st.st_mode)) {
            // No export's file.
        } else if ((st.st_mode & kWriteBits) == 0) {
            result.left.push_back(LeftLine(name, "a whole video that could not be named; take .part off its name "
                                                 "to play it"));
        } else if (Lock(fd, LOCK_SH | LOCK_NB, path) != 0) {
            // A running writer holds it; any other failure leaves it untested.
            if (!WouldBlock(errno))
                result.left.push_back(Untested(name, errno));
        } else if (StillAt(fd, path)) {
            if (unlink(path.c_str()) == 0)
                result.removed.push_back(name);
            else if (errno != ENOENT)
                result.left.push_back(LeftLine(name, std::string("an export an earlier run did not finish that "
                                                                 "cannot be removed (") +
                                                         std::strerror(errno) + ")"));
        }
        close(fd);
    }
    return result;
}

void exportsteps::Refuse(Step step, const std::string& name, int error) { g_refused.push_back({step, name, error}); }

void exportsteps::ClearRefused() { g_refused.clear(); }
