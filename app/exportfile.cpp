#include "exportfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "filesteps.h"
#include "vekreport.h"

namespace {

constexpr const char* kNamePrefix = "scenoria";
constexpr size_t kNumberDigits = 3;
// The extensions an export is written with.
const char* const kExtensions[] = {"avi", "3gp"};
constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr mode_t kModeBits = 07777;

// What a naming way answers where the file system does not have it: the next way is tried.
bool Unsupported(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EPERM; }

// Whether a name is free: 0 when nothing is there, EEXIST when something is (even a broken link),
// else the system's error for a name that cannot be looked up.
int NameFree(const std::string& path)
{
    const int look = LookStep(path);
    return look == ENOENT ? 0 : look == 0 ? EEXIST : look;
}

// Removes a temporary file; one that cannot be removed is told (a start-up removes it).
void RemoveTemporary(const std::string& path)
{
    if (const int error = RemoveStep(path); error != 0)
        vekReportText((FileFault(path, "removed", error) + ": the next start removes it").c_str(), 0);
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether fd is still the file at path.
bool StillAt(int fd, const std::string& path)
{
    struct stat open, named;
    return LookAtStep(fd, path, &open) == 0 && LookStep(path, nullptr, &named) == 0 && SameFile(open, named);
}

// Renames from to to, never over a file that is there, each way the file system does not have
// passed on to the next; false with errno (EEXIST: to is taken; any other: no way could name it).
bool RenameNoReplace(const std::string& from, const std::string& to)
{
    if (RenameNoReplaceStep(from, to))
        return true;
    if (!Unsupported(errno))
        return false;
    // A hard link does not replace either.
    if (LinkStep(from, to)) {
        if (const int error = RemoveStep(from); error != 0)
            vekReportText(
                (FileFault(from, "removed", error) + ": the video is named " + to + " and the other name stays")
                    .c_str(),
                0);
        return true;
    }
    if (!Unsupported(errno))
        return false;
    // Neither: the name is looked at just before; only "no such file" leaves it free.
    if (const int taken = NameFree(to); taken != 0) {
        errno = taken;
        return false;
    }
    return RenameStep(from, to);
}

// A name that cannot be looked up, and the system's reason.
struct NameRefused
{
    std::string path;
    int error = 0;
};

// The first number from n on whose final and temporary names are both free in folder: its final
// path, or empty when there is none or a name cannot be looked up (refused then says which).
std::string NextFreeName(const std::string& folder, const std::string& extension, int* n, NameRefused* refused)
{
    for (; *n <= kLastExportNumber; ++*n) {
        const std::string final = folder + "/" + ExportFileName(*n, extension.c_str());
        int taken = 0;
        for (const std::string& name : {final, final + kExportWritingSuffix})
            if (taken == 0)
                if ((taken = NameFree(name)) != 0 && taken != EEXIST)
                    *refused = {name, taken};
        if (taken == 0)
            return final;
        if (taken != EEXIST)
            return {};
    }
    return {};
}

// "Left <name>: <why>", a start-up's line for the log.
std::string LeftLine(const std::string& name, const std::string& why) { return "Left " + name + ": " + why; }

std::string Untested(const std::string& name, int error)
{
    return LeftLine(name,
                    std::string("whether an export still writes it cannot be told (") + std::strerror(error) + ")");
}

} // namespace

std::string FolderRefusal(const std::string& folder, const FolderLookup& found)
{
    return found.blocking == folder ? found.fault : folder + " cannot be reached: " + found.fault;
}

std::string NameRefusal(const std::string& folder, const std::string& name, int error)
{
    const FolderLookup found = LookUpFolder(folder);
    if (found.block == FolderBlock::kRefused)
        return FolderRefusal(folder, found);
    return folder + " cannot be searched for " + name + " (" + std::strerror(error) + ")";
}

std::string ExportStem(int n)
{
    char stem[32];
    snprintf(stem, sizeof stem, "%s%03d", kNamePrefix, n);
    return stem;
}

std::string ExportFileName(int n, const char* extension) { return ExportStem(n) + "." + extension; }

std::string EveryNameTaken()
{
    return "video names from " + ExportStem(kFirstExportNumber) + " to " + ExportStem(kLastExportNumber) + " are taken";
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

ExportFile::Reserved ExportFile::Reserve(const std::string& folder, const char* extension, std::string* fault)
{
    Discard();
    if (fault)
        fault->clear();
    for (int n = kFirstExportNumber; n <= kLastExportNumber; n++) {
        NameRefused refused;
        const std::string final = NextFreeName(folder, extension, &n, &refused);
        if (refused.error != 0) {
            Fail(fault, NameRefusal(folder, PathName(refused.path), refused.error));
            return Reserved::kFolderRefused;
        }
        if (final.empty())
            return Reserved::kEveryNameTaken;
        const std::string writing = final + kExportWritingSuffix;
        const int fd = CreateNewStep(writing);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            Fail(fault, FileFault(writing, "made", errno));
            return Reserved::kNotMade;
        }
        // Born writable by its owner whatever the umask: start-up takes a read-only one for a
        // whole video.
        struct stat st;
        const int looked = LookAtStep(fd, writing, &st);
        const int marked =
            looked != 0 || (st.st_mode & S_IWUSR) ? 0 : ModeStep(fd, writing, (st.st_mode & kModeBits) | S_IWUSR);
        if (looked != 0 || marked != 0) {
            const std::string why =
                looked != 0 ? FileFault(writing, "looked at", looked) : FileFault(writing, "made writable", errno);
            close(fd);
            RemoveTemporary(writing);
            Fail(fault, why);
            return Reserved::kNotMade;
        }
        if (LockStep(fd, LOCK_EX | LOCK_NB, writing) != 0) {
            if (WouldBlock(errno)) {
                // A start-up of another copy holds it to remove it: the next number.
                close(fd);
                continue;
            }
            // A lock the file system cannot give: the file is named only once whole all the same,
            // and a start-up that cannot test it leaves it.
            vekReportText((writing + ": the export goes on without a lock (" + std::strerror(errno) + ")").c_str(), 0);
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
        return Reserved::kHeld;
    }
    return Reserved::kEveryNameTaken;
}

ExportFile::Kept ExportFile::Keep(std::string* fault)
{
    if (!m_held) {
        Fail(fault, "no video is being written");
        return Kept::kNothing;
    }
    if (SyncStep(m_fd, m_writingPath) != 0) {
        Fail(fault, FileFault(m_writingPath, "flushed", errno));
        Discard();
        return Kept::kNothing;
    }
    // Closed before it is named: a network folder's close gives the last writes' failure. A copy
    // of the descriptor keeps the lock until the name is given (without one, the naming still
    // replaces nothing).
    const int lockCopy = fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    const int closed = CloseStep(m_fd, m_writingPath);
    const int closeError = errno;
    m_fd = lockCopy;
    if (closed != 0) {
        Fail(fault, FileFault(m_writingPath, "closed", closeError));
        Discard();
        return Kept::kNothing;
    }
    // The reserved name, or should another file have taken it meanwhile, the next free one.
    std::string final = m_finalPath;
    for (int n = kFirstExportNumber; !RenameNoReplace(m_writingPath, final);) {
        std::string why;
        if (errno != EEXIST) {
            why = NameFault(final, errno);
        } else {
            NameRefused refused;
            final = NextFreeName(m_folder, m_extension, &n, &refused);
            if (refused.error != 0)
                why = NameFault(refused.path, refused.error);
            else if (final.empty())
                why = "all " + EveryNameTaken();
            n++;
        }
        if (!why.empty()) {
            Fail(fault, why);
            if (!HasWritingName()) {
                Release();
                return Kept::kLost;
            }
            // The whole video stays; read-only, start-up leaves it.
            Kept kept = Kept::kUnnamed;
            if (!MakeReadOnly()) {
                vekReportText(
                    (FileFault(m_writingPath, "made read-only", errno) + ": the next start may remove it").c_str(), 0);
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

bool ExportFile::HasWritingName() const
{
    // The held copy of the descriptor tells whether the file still has a name; without one, its
    // name is looked at.
    struct stat st;
    if (m_fd >= 0 && LookAtStep(m_fd, m_writingPath, &st) == 0)
        return st.st_nlink > 0;
    return LookStep(m_writingPath) != ENOENT;
}

bool ExportFile::MakeReadOnly()
{
    struct stat st;
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    if (const int looked = LookAtStep(m_fd, m_writingPath, &st); looked != 0) {
        errno = looked;
        return false;
    }
    return ModeStep(m_fd, m_writingPath, st.st_mode & kModeBits & ~kWriteBits) == 0;
}

void ExportFile::Discard()
{
    if (!m_held)
        return;
    RemoveTemporary(m_writingPath);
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
        const int fd = OpenStep(path, O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) {
            // Gone meanwhile, or a link: no export's file.
            if (errno != ENOENT && errno != ELOOP)
                result.left.push_back(Untested(name, errno));
            continue;
        }
        struct stat st;
        if (const int looked = LookAtStep(fd, path, &st); looked != 0) {
            result.left.push_back(Untested(name, looked));
        } else if (!S_ISREG(st.st_mode)) {
            // No export's file.
        } else if ((st.st_mode & kWriteBits) == 0) {
            result.left.push_back(LeftLine(name, "a whole video that could not be named; take .part off its name "
                                                 "to play it"));
        } else if (LockStep(fd, LOCK_SH | LOCK_NB, path) != 0) {
            // A running writer holds it; any other failure leaves it untested.
            if (!WouldBlock(errno))
                result.left.push_back(Untested(name, errno));
        } else if (StillAt(fd, path)) {
            // Only what this start-up removed is told: one gone meanwhile ("no such file") is not.
            const bool unlinked = UnlinkStep(path);
            const int refusal = errno;
            if (unlinked)
                result.removed.push_back(name);
            else if (refusal != ENOENT)
                result.left.push_back(LeftLine(name, std::string("an export an earlier run did not finish that "
                                                                 "cannot be removed (") +
                                                         std::strerror(refusal) + ")"));
        }
        close(fd);
    }
    return result;
}
