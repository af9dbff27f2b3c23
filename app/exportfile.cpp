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

bool Fail(std::string* fault, const std::string& why)
{
    if (fault)
        *fault = why;
    return false;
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

// Renames from to to, never over a file that is there; false with errno (EEXIST: to is taken).
bool RenameNoReplace(const std::string& from, const std::string& to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without it: a hard link does not replace either.
    if (link(from.c_str(), to.c_str()) == 0) {
        unlink(from.c_str());
        return true;
    }
    if (errno != EPERM && errno != EOPNOTSUPP)
        return false;
    // Neither: the name is looked at just before.
    if (Taken(to)) {
        errno = EEXIST;
        return false;
    }
    return rename(from.c_str(), to.c_str()) == 0;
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
        // Held by a start-up that removes it, or already removed: the next number.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0 || !StillAt(fd, writing)) {
            close(fd);
            continue;
        }
        m_folder = folder;
        m_extension = extension;
        m_finalPath = final;
        m_writingPath = writing;
        m_lock = fd;
        return true;
    }
    return false;
}

bool ExportFile::Keep(std::string* fault)
{
    if (m_lock < 0)
        return Fail(fault, "no video is being written");
    if (fsync(m_lock) != 0) {
        const std::string why = FileFault(m_writingPath, errno);
        Discard();
        return Fail(fault, why);
    }
    // The reserved name, or should another file have taken it meanwhile, the next free one.
    std::string final = m_finalPath;
    for (int n = kFirstExportNumber; !RenameNoReplace(m_writingPath, final);) {
        if (errno != EEXIST) {
            const std::string why = FileFault(final, errno);
            Discard();
            return Fail(fault, why);
        }
        final.clear();
        for (; n <= kLastExportNumber && final.empty(); n++) {
            const std::string name = m_folder + "/" + ExportFileName(n, m_extension.c_str());
            if (!Taken(name) && !Taken(name + kExportWritingSuffix))
                final = name;
        }
        if (final.empty()) {
            Discard();
            return Fail(fault, "all video names from scenoria001 to scenoria099 are taken");
        }
    }
    m_finalPath = final;
    if (!FlushFolder(m_folder))
        vekReportText((m_folder + ": the folder cannot be flushed (" + std::strerror(errno) + ")").c_str(), 0);
    Release();
    return true;
}

void ExportFile::Discard()
{
    if (m_lock < 0)
        return;
    unlink(m_writingPath.c_str());
    Release();
}

void ExportFile::Release()
{
    if (m_lock >= 0)
        close(m_lock);
    m_lock = -1;
}

std::vector<std::string> RemoveStaleExports(const std::string& folder)
{
    std::vector<std::string> removed;
    if (folder.empty())
        return removed;
    std::vector<std::string> names;
    if (const int error = ListFolderStep(folder, &names); error != 0) {
        vekReportText(
            (folder + ": cannot be listed (" + std::strerror(error) + "); no unfinished export is removed").c_str(), 0);
        return removed;
    }
    for (const std::string& name : names) {
        if (!IsExportWritingName(name))
            continue;
        const std::string path = folder + "/" + name;
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat st;
        // A writer that runs holds its lock: only a file no one holds is left over.
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 && StillAt(fd, path) &&
            unlink(path.c_str()) == 0)
            removed.push_back(name);
        close(fd);
    }
    return removed;
}
