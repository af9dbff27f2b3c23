#include "slottransaction.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "slotreport.h"

namespace {

constexpr const char* kRecordFormatLine = "scenoria slot commit 1";
constexpr const char* kRecordEndLine = "end";
constexpr const char* kRecordPrefix = "slot";
constexpr const char* kRecordSuffix = ".commit";
constexpr const char* kNewSuffix = ".tmp";
// What a slot file's name ends with when it is a new file or a backup copy (earlier versions of
// the program kept copies, written through a new file of their own).
const char* const kStraySuffixes[] = {kNewSuffix, ".bak", ".bak.tmp"};
constexpr const char* kSlotFileSuffix = ".txt";
// Longest name of a file in the slot folder.
constexpr size_t kMaxNameLength = 255;
// Files are written in blocks of this many bytes, each a step.
constexpr size_t kWriteBlock = 4096;
constexpr mode_t kFileMode = 0666;
constexpr long kNoStop = -1;

long g_steps = 0;
long g_stopAt = kNoStop;
long g_operations = 0;
long g_failOperation = kNoStop;
int g_failOperationError = 0;
std::string g_refusedRename;
int g_refusedRenameError = 0;
struct RefusedAccess
{
    std::string name; // "*": any file
    slotsteps::Access access;
    int error;
};
std::vector<RefusedAccess> g_refusedAccess;
SlotTransaction* g_open = nullptr;

bool Fail(std::string* reason, const std::string& why)
{
    if (reason)
        *reason = why;
    return false;
}

bool EndsWith(const std::string& s, const std::string& suffix)
{
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string Join(const std::string& folder, const std::string& name) { return folder + "/" + name; }

// One file operation: counted, and refused (errno set) when a test hook says so.
bool Refused(const std::string& path, slotsteps::Access access)
{
    if (g_operations++ == g_failOperation) {
        errno = g_failOperationError;
        return true;
    }
    const std::string name = PathName(path);
    for (const RefusedAccess& r : g_refusedAccess)
        if (r.access == access && (r.name == "*" || r.name == name)) {
            errno = r.error;
            return true;
        }
    return false;
}

// A stray of any slot: a new file, a backup copy or an unfinished record.
bool IsStrayName(const std::string& name)
{
    for (const char* suffix : kStraySuffixes)
        if (EndsWith(name, kSlotFileSuffix + std::string(suffix)))
            return true;
    return EndsWith(name, kRecordSuffix + std::string(kNewSuffix));
}

// Whether a stray name belongs to slot.
bool IsStrayOfSlot(const std::string& name, int slot)
{
    if (name == CommitRecordName(slot) + kNewSuffix)
        return true;
    for (const char* suffix : kStraySuffixes)
        if (EndsWith(name, suffix) && IsSlotFileName(name.substr(0, name.size() - std::strlen(suffix)), slot))
            return true;
    return false;
}

// Removes the regular files among the listed names that match; anything else, and a name whose
// look-up fails, is left alone.
template <class Match>
void RemoveStrays(const std::string& folder, const std::vector<std::string>& names, Match match)
{
    for (const std::string& name : names) {
        bool regular = false;
        if (match(name) && LookStep(Join(folder, name), &regular) == 0 && regular)
            UnlinkStep(Join(folder, name));
    }
}

// "slot<N>.commit" gives N.
bool RecordSlot(const std::string& name, int* slot)
{
    const size_t prefix = std::strlen(kRecordPrefix);
    if (name.rfind(kRecordPrefix, 0) != 0 || !EndsWith(name, kRecordSuffix) ||
        name.size() <= prefix + std::strlen(kRecordSuffix))
        return false;
    const std::string number = name.substr(prefix, name.size() - prefix - std::strlen(kRecordSuffix));
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(number.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || n < -1 || n > 99 || CommitRecordName(static_cast<int>(n)) != name)
        return false;
    *slot = static_cast<int>(n);
    return true;
}

} // namespace

// ---- Steps ----------------------------------------------------------------------------------

void slotsteps::Step()
{
    if (g_stopAt != kNoStop && g_steps == g_stopAt)
        kill(getpid(), SIGKILL);
    g_steps++;
}

void slotsteps::StopAt(long step)
{
    g_stopAt = step;
    g_steps = 0;
}

long slotsteps::Count() { return g_steps; }

void slotsteps::RefuseRenameTo(const std::string& name, int error)
{
    g_refusedRename = name;
    g_refusedRenameError = error;
}

void slotsteps::RefuseAccess(const std::string& name, Access access, int error)
{
    g_refusedAccess.push_back({name, access, error});
}

void slotsteps::ClearRefusedAccess() { g_refusedAccess.clear(); }

void slotsteps::FailOperation(long n, int error)
{
    g_failOperation = n;
    g_failOperationError = error;
    g_operations = 0;
}

long slotsteps::Operations() { return g_operations; }

int CreateStep(const std::string& path)
{
    slotsteps::Step();
    if (Refused(path, slotsteps::Access::kCreate))
        return -1;
    return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kFileMode);
}

bool FinishFile(int fd, const std::string& text, std::string* reason)
{
    bool ok = true;
    size_t done = 0;
    while (ok && done < text.size()) {
        slotsteps::Step();
        const size_t block = std::min(kWriteBlock, text.size() - done);
        ssize_t n = -1;
        if (!Refused("", slotsteps::Access::kWrite))
            do
                n = write(fd, text.data() + done, block);
            while (n < 0 && errno == EINTR);
        if (n <= 0)
            ok = Fail(reason, std::string("write failed (") + std::strerror(errno) + ")");
        else
            done += static_cast<size_t>(n);
    }
    if (ok) {
        slotsteps::Step();
        if (Refused("", slotsteps::Access::kFlush) || fsync(fd) != 0)
            ok = Fail(reason, std::string("flush failed (") + std::strerror(errno) + ")");
    }
    const bool refused = Refused("", slotsteps::Access::kClose);
    const int error = errno;
    if ((close(fd) != 0 || refused) && ok)
        ok = Fail(reason, std::string("close failed (") + std::strerror(refused ? error : errno) + ")");
    return ok;
}

bool WriteFlushed(const std::string& path, const std::string& text, std::string* reason)
{
    const int fd = CreateStep(path);
    if (fd < 0)
        return Fail(reason, std::strerror(errno));
    return FinishFile(fd, text, reason);
}

bool FlushFolder(const std::string& folder)
{
    slotsteps::Step();
    if (Refused(folder, slotsteps::Access::kFlush))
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

bool RenameStep(const std::string& from, const std::string& to)
{
    slotsteps::Step();
    if (!g_refusedRename.empty() && PathName(to) == g_refusedRename) {
        errno = g_refusedRenameError;
        return false;
    }
    if (Refused(to, slotsteps::Access::kRename))
        return false;
    return rename(from.c_str(), to.c_str()) == 0;
}

bool UnlinkStep(const std::string& path)
{
    slotsteps::Step();
    if (Refused(path, slotsteps::Access::kUnlink))
        return false;
    return unlink(path.c_str()) == 0;
}

std::string FileFault(const std::string& path, int error) { return PathName(path) + ": " + std::strerror(error); }

int LookStep(const std::string& path, bool* regular)
{
    if (regular)
        *regular = false;
    if (Refused(path, slotsteps::Access::kLook))
        return errno;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return errno;
    if (regular)
        *regular = S_ISREG(st.st_mode);
    return 0;
}

FileRead ReadWholeStep(const std::string& path, size_t limit, std::string* text, int* error)
{
    text->clear();
    // Non-blocking, so that a pipe under the name is not waited on.
    const int fd = Refused(path, slotsteps::Access::kOpen) ? -1 : open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *error = errno;
        return errno == ENOENT ? FileRead::kMissing : FileRead::kRefused;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return FileRead::kNotAFile;
    }
    FileRead result = FileRead::kRead;
    char block[kWriteBlock];
    for (;;) {
        const ssize_t n = Refused(path, slotsteps::Access::kRead) ? -1 : read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *error = errno;
            result = FileRead::kRefused;
            break;
        }
        if (n == 0)
            break;
        if (text->size() + static_cast<size_t>(n) > limit) {
            result = FileRead::kTooLarge;
            break;
        }
        text->append(block, static_cast<size_t>(n));
    }
    close(fd);
    return result;
}

// ---- The commit record ----------------------------------------------------------------------

int ListFolderStep(const std::string& folder, std::vector<std::string>* names)
{
    names->clear();
    DIR* dir = Refused(folder, slotsteps::Access::kList) ? nullptr : opendir(folder.c_str());
    if (!dir)
        return errno;
    int error = 0;
    for (;;) {
        // readdir tells the end of the folder from a failure only by errno.
        errno = 0;
        const dirent* entry = Refused(folder, slotsteps::Access::kList) ? nullptr : readdir(dir);
        if (!entry) {
            error = errno;
            break;
        }
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names->push_back(name);
    }
    closedir(dir);
    if (error != 0)
        names->clear();
    return error;
}

std::string PathFolder(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string PathName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string CommitRecordName(int slot) { return kRecordPrefix + std::to_string(slot) + kRecordSuffix; }

bool IsSlotFileName(const std::string& name, int slot)
{
    const std::string suffix = std::to_string(slot) + kSlotFileSuffix;
    if (name.size() <= suffix.size() || !EndsWith(name, suffix))
        return false;
    // "misc13.txt" and "misc-1.txt" are not files of slot 3 or 1.
    const char before = name[name.size() - suffix.size() - 1];
    return !(before >= '0' && before <= '9') && before != '-';
}

std::string CommitRecordText(const std::vector<std::string>& names)
{
    std::string text = std::string(kRecordFormatLine) + "\n" + std::to_string(names.size()) + "\n";
    for (const std::string& name : names)
        text += name + "\n";
    return text + kRecordEndLine + "\n";
}

bool ParseCommitRecord(const std::string& text, int slot, std::vector<std::string>* names, std::string* reason)
{
    names->clear();
    if (text.size() > static_cast<size_t>(kMaxRecordBytes))
        return Fail(reason, "is too large");
    size_t pos = 0;
    // The next "\n"-ended line; false at the end of the text or before an unended line.
    const auto line = [&](std::string* out) {
        const size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            return false;
        *out = text.substr(pos, end - pos);
        pos = end + 1;
        return true;
    };
    std::string l;
    if (!line(&l) || l != kRecordFormatLine)
        return Fail(reason, "is of another format");
    if (!line(&l) || l.empty() || l.size() > 3 || l.find_first_not_of("0123456789") != std::string::npos)
        return Fail(reason, "has no file count");
    const int count = std::atoi(l.c_str());
    if (count < 1 || count > kMaxRecordFiles)
        return Fail(reason, "has a file count out of range");
    for (int i = 0; i < count; i++) {
        if (!line(&l))
            return Fail(reason, "ends before its last file");
        if (l.size() > kMaxNameLength)
            return Fail(reason, "has a name too long");
        for (const char c : l)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                return Fail(reason, "has a name with a control character");
        if (l.find('/') != std::string::npos)
            return Fail(reason, "names a file outside the slot folder: " + l);
        if (!IsSlotFileName(l, slot))
            return Fail(reason, "names a file that is not the slot's: " + l);
        names->push_back(l);
    }
    if (!line(&l) || l != kRecordEndLine)
        return Fail(reason, "has no end");
    if (pos != text.size())
        return Fail(reason, "has text after its end");
    return true;
}

// ---- Recovery -------------------------------------------------------------------------------

namespace {

// Flushes the renames of a finished save, then removes its record. While the flush or the
// removal fails the record stays, so that the next recovery makes the renames again (they may
// not be on the disk): false with the reason.
bool RemoveRecord(const std::string& folder, const std::string& record, std::string* reason)
{
    if (!FlushFolder(folder)) {
        const std::string fault = FileFault(folder, errno);
        ReportSlotFile(record, ("stays: the folder cannot be flushed (" + fault + ")").c_str());
        return Fail(reason, fault);
    }
    if (!UnlinkStep(record)) {
        const std::string fault = FileFault(record, errno);
        ReportSlotFile(record, ("stays: it cannot be removed (" + fault + ")").c_str());
        return Fail(reason, fault);
    }
    // The renames are on the disk: should the removal not be, the record only makes them again.
    if (!FlushFolder(folder))
        ReportSlotFile(
            folder,
            ("the removal of " + PathName(record) + " cannot be flushed (" + std::strerror(errno) + ")").c_str());
    return true;
}

// Recovers the slot's record (see RecoverSlot) without touching its strays.
SlotRecovery RecoverRecord(const std::string& folder, int slot, std::string* reason)
{
    const std::string record = Join(folder, CommitRecordName(slot));
    bool regular = false;
    const int looked = LookStep(record, &regular);
    if (looked == ENOENT)
        return SlotRecovery::kWhole;
    if (looked != 0) {
        // Whether a save waits cannot be told: nothing of the slot may be read or removed.
        const std::string fault = FileFault(record, looked);
        ReportSlotFile(record, ("cannot be looked up (" + fault + "); the slot is left as it is").c_str());
        Fail(reason, fault);
        return SlotRecovery::kUnknown;
    }
    std::string text, why;
    int error = 0;
    const FileRead read = regular ? ReadWholeStep(record, kMaxRecordBytes, &text, &error) : FileRead::kNotAFile;
    if (read == FileRead::kRefused || read == FileRead::kNotAFile || read == FileRead::kMissing) {
        // The record says nothing of its own: the save waits, with its new files, until it can be read.
        const std::string fault =
            read == FileRead::kNotAFile ? PathName(record) + ": " + kNotAFileFault : FileFault(record, error);
        ReportSlotFile(record, ("cannot be read (" + fault + "); the save is finished once it can be").c_str());
        Fail(reason, fault);
        return SlotRecovery::kUnreadable;
    }
    std::vector<std::string> names;
    if (read == FileRead::kTooLarge || !ParseCommitRecord(text, slot, &names, &why)) {
        if (read == FileRead::kTooLarge)
            why = "is too large";
        ReportSlotFile(record, (why + "; the unfinished save is dropped").c_str());
        // A record that stays is read again by the next recovery, and dropped then.
        if (UnlinkStep(record))
            FlushFolder(folder);
        Fail(reason, why);
        return SlotRecovery::kRecordDropped;
    }
    for (const std::string& name : names) {
        const std::string from = Join(folder, name + kNewSuffix);
        const std::string target = Join(folder, name);
        // Only "no such file" says that a new file is already in place.
        bool fromRegular = false;
        const int fromLooked = LookStep(from, &fromRegular);
        if (fromLooked == ENOENT)
            continue;
        std::string fault;
        if (fromLooked != 0)
            fault = FileFault(from, fromLooked);
        else if (!fromRegular)
            fault = PathName(from) + ": " + kNotAFileFault;
        else if (!RenameStep(from, target))
            fault = FileFault(target, errno);
        if (!fault.empty()) {
            // The record and the new files stay, so that a later recovery finishes it.
            ReportSlotFile(target, ("cannot be put in place (" + fault + "); the save is finished later").c_str());
            Fail(reason, fault);
            return SlotRecovery::kUnfinished;
        }
    }
    return RemoveRecord(folder, record, reason) ? SlotRecovery::kWhole : SlotRecovery::kUnfinished;
}

} // namespace

SlotRecovery RecoverSlot(const std::string& folder, int slot, std::string* reason)
{
    if (folder.empty())
        return SlotRecovery::kWhole;
    const SlotRecovery result = RecoverRecord(folder, slot, reason);
    if (!SlotUsable(result))
        return result;
    // Strays are removed only on the strength of a whole listing.
    std::vector<std::string> names;
    if (const int error = ListFolderStep(folder, &names); error != 0 && error != ENOENT)
        ReportSlotFile(folder,
                       ("cannot be listed (" + std::string(std::strerror(error)) + "); no stray is removed").c_str());
    RemoveStrays(folder, names, [slot](const std::string& name) { return IsStrayOfSlot(name, slot); });
    return result;
}

std::vector<UnfinishedSlot> RecoverSlotFolder(const std::string& folder, std::string* listingFault)
{
    std::vector<UnfinishedSlot> unfinished;
    if (folder.empty())
        return unfinished;
    std::vector<std::string> names;
    const int error = ListFolderStep(folder, &names);
    if (error == ENOENT)
        return unfinished; // no folder, no save
    if (error != 0) {
        // Records the listing did not show may be there: nothing is recovered or removed.
        ReportSlotFile(folder, ("cannot be listed (" + std::string(std::strerror(error)) +
                                "); nothing in it is recovered or removed")
                                   .c_str());
        Fail(listingFault, folder + ": " + std::strerror(error));
        return unfinished;
    }
    for (const std::string& name : names) {
        int slot = 0;
        std::string fault;
        if (!RecordSlot(name, &slot))
            continue;
        const SlotRecovery recovery = RecoverRecord(folder, slot, &fault);
        if (!SlotUsable(recovery))
            unfinished.push_back({slot, fault, recovery});
    }
    std::sort(unfinished.begin(), unfinished.end(),
              [](const UnfinishedSlot& a, const UnfinishedSlot& b) { return a.slot < b.slot; });
    // The new files of an unfinished slot are its save: they stay with its record.
    RemoveStrays(folder, names, [&unfinished](const std::string& name) {
        if (!IsStrayName(name))
            return false;
        for (const UnfinishedSlot& u : unfinished)
            if (IsStrayOfSlot(name, u.slot))
                return false;
        return true;
    });
    return unfinished;
}

// ---- The transaction ------------------------------------------------------------------------

SlotTransaction::SlotTransaction(std::string folder, int slot) : m_folder(std::move(folder)), m_slot(slot) {}

SlotTransaction::~SlotTransaction()
{
    if (m_open)
        Abort();
}

bool SlotTransaction::Begin()
{
    m_outcome = SlotSaveOutcome::kUnchanged;
    m_fault.clear();
    if (m_folder.empty()) {
        ReportSlotFile("slot " + std::to_string(m_slot), "the slot folder cannot be found");
        m_fault = "the slot folder cannot be found";
        return false;
    }
    if (g_open) {
        ReportSlotFile(m_folder, "another save is open");
        m_fault = "another save is open";
        return false;
    }
    // A record that could not be finished stays: this save must not replace its files.
    const SlotRecovery recovery = RecoverSlot(m_folder, m_slot, &m_fault);
    if (!SlotUsable(recovery)) {
        m_outcome = recovery == SlotRecovery::kUnknown      ? SlotSaveOutcome::kEarlierUnknown
                    : recovery == SlotRecovery::kUnreadable ? SlotSaveOutcome::kEarlierUnreadable
                                                            : SlotSaveOutcome::kEarlierUnfinished;
        return false;
    }
    m_fault.clear();
    m_names.clear();
    m_open = true;
    g_open = this;
    return true;
}

SlotTransaction* SlotTransaction::Joining(const std::string& path)
{
    if (!g_open || PathFolder(path) != g_open->m_folder || !IsSlotFileName(PathName(path), g_open->m_slot))
        return nullptr;
    return g_open;
}

void SlotTransaction::Enlist(const std::string& path)
{
    const std::string name = PathName(path);
    // A file written twice in one save counts once; its last text is the new one.
    if (std::find(m_names.begin(), m_names.end(), name) == m_names.end())
        m_names.push_back(name);
}

bool SlotTransaction::Commit()
{
    if (!m_open)
        return false;
    for (const std::string& name : m_names) {
        const std::string target = Join(m_folder, name);
        bool regular = false;
        const int looked = LookStep(target, &regular);
        if (looked == ENOENT || (looked == 0 && regular))
            continue;
        const std::string fault = looked != 0 ? FileFault(target, looked) : name + ": " + kNotAFileFault;
        ReportSlotFile(target, ("cannot be replaced (" + fault + "); the slot keeps its previous version").c_str());
        NoteFault(fault);
        Abort();
        return false;
    }
    if (m_names.empty()) {
        Close();
        m_outcome = SlotSaveOutcome::kSaved;
        return true;
    }
    const std::string record = Join(m_folder, CommitRecordName(m_slot));
    const std::string recordNew = record + kNewSuffix;
    std::string why;
    if (!WriteFlushed(recordNew, CommitRecordText(m_names), &why))
        why = PathName(recordNew) + ": " + why;
    else if (!RenameStep(recordNew, record))
        why = FileFault(record, errno);
    else if (!FlushFolder(m_folder))
        why = FileFault(m_folder, errno);
    if (!why.empty()) {
        UnlinkStep(recordNew);
        UnlinkStep(record);
        ReportSlotFile(record, (why + "; the slot keeps its previous version").c_str());
        NoteFault(why);
        Abort();
        return false;
    }
    // From here on the new version is the slot: a rename that fails is finished by recovery.
    for (const std::string& name : m_names) {
        const std::string target = Join(m_folder, name);
        if (!RenameStep(target + kNewSuffix, target)) {
            m_fault = FileFault(target, errno);
            m_outcome = SlotSaveOutcome::kUnfinished;
            ReportSlotFile(target, ("cannot be put in place (" + m_fault + "); the save is finished later").c_str());
            Close();
            return false;
        }
    }
    // The new version is in place; until its record is gone for good the slot is unfinished.
    if (!RemoveRecord(m_folder, record, &m_fault)) {
        m_outcome = SlotSaveOutcome::kUnfinished;
        Close();
        return false;
    }
    Close();
    m_outcome = SlotSaveOutcome::kSaved;
    return true;
}

void SlotTransaction::Abort()
{
    for (const std::string& name : m_names)
        UnlinkStep(Join(m_folder, name) + kNewSuffix);
    Close();
}

void SlotTransaction::NoteFault(const std::string& fault)
{
    if (m_fault.empty())
        m_fault = fault;
}

void SlotTransaction::Close()
{
    m_open = false;
    m_names.clear();
    if (g_open == this)
        g_open = nullptr;
}
