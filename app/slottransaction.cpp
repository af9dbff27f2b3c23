#include "slottransaction.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "slotreport.h"

namespace {

constexpr const char* kRecordFormatLine = "scenoria slot commit 1";
constexpr const char* kRecordEndLine = "end";
constexpr const char* kRecordRemoveHead = "remove ";
constexpr const char* kRecordPrefix = "slot";
constexpr const char* kRecordSuffix = ".commit";
constexpr const char* kSavedSetSuffix = ".files";
constexpr const char* kNewSuffix = kSlotNewFileSuffix;
constexpr const char* kPendingSuffix = ".pending";
constexpr const char* kSlotFileSuffix = ".txt";
// How often a held lock is tried again while a save waits for it.
constexpr int kLockRetryMilliseconds = 20;

SlotTransaction* g_open = nullptr;
int g_lockWait = slotlock::kWaitMilliseconds;

bool EndsWith(const std::string& s, const std::string& suffix)
{
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string Join(const std::string& folder, const std::string& name) { return folder + "/" + name; }

// Removes the file at path, which the program wrote itself, when it is a regular file; anything
// else there, and a path whose look-up fails, is left alone. False when it stays.
bool RemoveOwnFile(const std::string& path)
{
    bool regular = false;
    const int looked = LookStep(path, &regular);
    if (looked == ENOENT)
        return true;
    if (looked != 0 || !regular)
        return false;
    const int error = RemoveStep(path);
    if (error != 0)
        ReportSlotFile(path, ("cannot be removed (" + NameFault(path, error) + "); the next start removes it").c_str());
    return error == 0;
}

// ---- The slot folder's lock -------------------------------------------------------------------

// The folders this process holds locked, each as often as it was taken.
struct HeldFolder
{
    std::string folder;
    int fd; // -1: used without a lock
    int count;
};
std::vector<HeldFolder> g_heldFolders;

// Takes the lock on folder (again, when this process holds it already), trying for up to
// waitMilliseconds while another copy holds it: false when it still does. A folder the file system
// cannot lock is logged and taken without a lock.
bool TakeFolder(const std::string& folder, int waitMilliseconds)
{
    for (HeldFolder& held : g_heldFolders)
        if (held.folder == folder) {
            held.count++;
            return true;
        }
    // Room for the entry before a descriptor is opened, so that none is left behind.
    g_heldFolders.reserve(g_heldFolders.size() + 1);
    const auto unlocked = [&folder](int error) {
        ReportSlotFile(
            folder,
            ("cannot be locked (" + std::string(std::strerror(error)) + "); it is used without a lock").c_str());
    };
    int fd = OpenStep(folder, O_DIRECTORY);
    if (fd < 0 && errno != ENOENT)
        unlocked(errno);
    for (int waited = 0; fd >= 0 && LockStep(fd, LOCK_EX | LOCK_NB, folder) != 0;) {
        if (!WouldBlock(errno)) {
            unlocked(errno);
            close(fd);
            fd = -1;
            break;
        }
        if (waited >= waitMilliseconds) {
            close(fd);
            return false;
        }
        usleep(kLockRetryMilliseconds * 1000);
        waited += kLockRetryMilliseconds;
    }
    g_heldFolders.push_back({folder, fd, 1});
    return true;
}

void ReleaseFolder(const std::string& folder)
{
    for (auto it = g_heldFolders.begin(); it != g_heldFolders.end(); ++it)
        if (it->folder == folder) {
            if (--it->count == 0) {
                if (it->fd >= 0)
                    close(it->fd);
                g_heldFolders.erase(it);
            }
            return;
        }
}

// "slot<N><suffix>" gives N.
bool RecordSlot(const std::string& name, int* slot, const char* suffix = kRecordSuffix)
{
    const size_t prefix = std::strlen(kRecordPrefix);
    if (name.rfind(kRecordPrefix, 0) != 0 || !EndsWith(name, suffix) || name.size() <= prefix + std::strlen(suffix))
        return false;
    const std::string number = name.substr(prefix, name.size() - prefix - std::strlen(suffix));
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(number.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || n < -1 || n > 99 || kRecordPrefix + std::to_string(n) + suffix != name)
        return false;
    *slot = static_cast<int>(n);
    return true;
}

} // namespace

SlotFolderLock::SlotFolderLock(std::string folder) : SlotFolderLock(std::move(folder), g_lockWait) {}

SlotFolderLock::SlotFolderLock(std::string folder, int waitMilliseconds) : m_folder(std::move(folder))
{
    m_taken = m_folder.empty() || TakeFolder(m_folder, waitMilliseconds);
}

SlotFolderLock::~SlotFolderLock()
{
    if (m_taken && !m_folder.empty())
        ReleaseFolder(m_folder);
}

// ---- The commit record ----------------------------------------------------------------------

void RemoveSlotLeftover(const std::string& path)
{
    const int error = RemoveStep(path);
    if (error == 0)
        return;
    ReportSlotFile(path, ("cannot be removed (" + NameFault(path, error) + "); the next start removes it").c_str());
}

std::string CommitRecordName(int slot) { return kRecordPrefix + std::to_string(slot) + kRecordSuffix; }

std::string SavedSetName(int slot) { return kRecordPrefix + std::to_string(slot) + kSavedSetSuffix; }

std::string PendingRecordName(int slot) { return kRecordPrefix + std::to_string(slot) + kPendingSuffix; }

SlotNameFault CheckSlotFileName(const std::string& name, int slot)
{
    if (name.size() > static_cast<size_t>(kMaxSlotFileNameLength))
        return SlotNameFault::kTooLong;
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return SlotNameFault::kControlCharacter;
    if (name.find('/') != std::string::npos)
        return SlotNameFault::kOutsideTheFolder;
    const std::string suffix = std::to_string(slot) + kSlotFileSuffix;
    if (name.size() <= suffix.size() || !EndsWith(name, suffix))
        return SlotNameFault::kNotTheSlots;
    return SlotNameFault::kNone;
}

SlotNameFault CheckSavedFileName(const std::string& name, int slot)
{
    const SlotNameFault fault = CheckSlotFileName(name, slot);
    if (fault == SlotNameFault::kNone && name.size() > static_cast<size_t>(kMaxSavedFileNameLength))
        return SlotNameFault::kNewFileTooLong;
    return fault;
}

std::string SlotNameFaultText(SlotNameFault fault)
{
    switch (fault) {
    case SlotNameFault::kNone:
        break;
    case SlotNameFault::kTooLong:
        return "the name is too long for a file of the slot folder";
    case SlotNameFault::kNewFileTooLong:
        return std::string("the name with the save's \"") + kSlotNewFileSuffix +
               "\" is too long for a file of the slot folder";
    case SlotNameFault::kControlCharacter:
        return "the name holds a control character";
    case SlotNameFault::kOutsideTheFolder:
        return "the name leads out of the slot folder";
    case SlotNameFault::kNotTheSlots:
        return "the name is not one of the slot's";
    }
    return {};
}

bool IsSlotFileName(const std::string& name, int slot) { return CheckSlotFileName(name, slot) == SlotNameFault::kNone; }

std::string CommitRecordText(const std::vector<std::string>& names, const std::vector<std::string>& removed)
{
    std::string text = std::string(kRecordFormatLine) + "\n" + std::to_string(names.size()) + "\n";
    for (const std::string& name : names)
        text += name + "\n";
    if (!removed.empty()) {
        text += kRecordRemoveHead + std::to_string(removed.size()) + "\n";
        for (const std::string& name : removed)
            text += name + "\n";
    }
    return text + kRecordEndLine + "\n";
}

bool ParseCommitRecord(const std::string& text, int slot, std::vector<std::string>* names, std::string* reason,
                       std::vector<std::string>* removed)
{
    names->clear();
    if (removed)
        removed->clear();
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
    // A file count of 1 to kMaxRecordFiles.
    const auto count = [](const std::string& l, int* n) {
        if (l.empty() || l.size() > 3 || l.find_first_not_of("0123456789") != std::string::npos)
            return false;
        *n = std::atoi(l.c_str());
        return true;
    };
    // count names of files of the slot.
    const auto fileNames = [&](int n, std::vector<std::string>* out) {
        std::string l;
        for (int i = 0; i < n; i++) {
            if (!line(&l))
                return Fail(reason, "ends before its last file");
            // Up to the longest name of the folder: a record of an earlier program may hold one that
            // no save writes now.
            switch (CheckSlotFileName(l, slot)) {
            case SlotNameFault::kNone:
                break;
            case SlotNameFault::kTooLong:
            case SlotNameFault::kNewFileTooLong:
                return Fail(reason, "has a name too long");
            case SlotNameFault::kControlCharacter:
                return Fail(reason, "has a name with a control character");
            case SlotNameFault::kOutsideTheFolder:
                return Fail(reason, "names a file outside the slot folder: " + l);
            case SlotNameFault::kNotTheSlots:
                return Fail(reason, "names a file that is not the slot's: " + l);
            }
            out->push_back(l);
        }
        return true;
    };
    std::string l;
    if (!line(&l) || l != kRecordFormatLine)
        return Fail(reason, "is of another format");
    int n = 0;
    if (!line(&l) || !count(l, &n))
        return Fail(reason, "has no file count");
    if (n < 1 || n > kMaxRecordFiles)
        return Fail(reason, "has a file count out of range");
    if (!fileNames(n, names))
        return false;
    if (!line(&l))
        return Fail(reason, "has no end");
    if (l.rfind(kRecordRemoveHead, 0) == 0) {
        std::vector<std::string> gone;
        if (!count(l.substr(std::strlen(kRecordRemoveHead)), &n) || n < 1 || n > kMaxRecordFiles)
            return Fail(reason, "has a removal count out of range");
        if (!fileNames(n, &gone))
            return false;
        for (const std::string& name : gone)
            if (std::find(names->begin(), names->end(), name) != names->end())
                return Fail(reason, "both writes and removes " + name);
        if (removed)
            *removed = std::move(gone);
        if (!line(&l))
            return Fail(reason, "has no end");
    }
    if (l != kRecordEndLine)
        return Fail(reason, "has no end");
    if (pos != text.size())
        return Fail(reason, "has text after its end");
    return true;
}

// ---- Recovery -------------------------------------------------------------------------------

namespace {

// Flushes the renames of a finished save, then makes its record the slot's saved set. While the
// flush fails, or the record can be neither renamed nor removed, the record stays, so that the
// next recovery makes the renames again (they may not be on the disk): false with the reason.
bool RetireRecord(const std::string& folder, int slot, std::string* reason)
{
    const std::string record = Join(folder, CommitRecordName(slot));
    if (!FlushFolder(folder)) {
        const std::string fault = NameFault(folder, errno);
        ReportSlotFile(record, ("stays: the folder cannot be flushed (" + fault + ")").c_str());
        return Fail(reason, fault);
    }
    const std::string savedSet = Join(folder, SavedSetName(slot));
    // "No such file": another copy finished it.
    if (!RenameStep(record, savedSet) && errno != ENOENT) {
        // The version goes without a saved set: an older one left there would name another version.
        ReportSlotFile(savedSet, ("cannot be written (" + NameFault(savedSet, errno) +
                                  "); a later save removes no file of this version")
                                     .c_str());
        if (const int error = RemoveStep(savedSet); error != 0)
            ReportSlotFile(savedSet, ("cannot be removed (" + NameFault(savedSet, error) + ")").c_str());
        if (const int error = RemoveStep(record); error != 0) {
            const std::string fault = NameFault(record, error);
            ReportSlotFile(record, ("stays: it cannot be removed (" + fault + ")").c_str());
            return Fail(reason, fault);
        }
    }
    // The renames are on the disk: should the record's end not be, the record only makes them again.
    if (!FlushFolder(folder))
        ReportSlotFile(
            folder, ("the end of " + PathName(record) + " cannot be flushed (" + std::strerror(errno) + ")").c_str());
    return true;
}

// Removes the files of the older version that a committed record names, once its new files are
// in place: regular files only. "No such file" counts as removed; anything else there (a folder)
// is left, and told. Goes on past a file that stays: false, reported, with the first such file
// and the system's reason, and the record stays too, so that a later recovery finishes it.
bool RemoveOlderFiles(const std::string& folder, const std::vector<std::string>& removed, std::string* reason)
{
    std::string first;
    for (const std::string& name : removed) {
        const std::string path = Join(folder, name);
        bool regular = false;
        struct stat st;
        int error = LookStep(path, &regular, &st);
        if (error == ENOENT)
            continue;
        if (error == 0 && !regular) {
            ReportSlotFile(path, (std::string(NotAFileFault(st.st_mode)) + "; it is left where it is").c_str());
            continue;
        }
        if (error == 0)
            error = RemoveStep(path);
        if (error == 0)
            continue;
        const std::string fault = FileFault(name, error);
        ReportSlotFile(path, ("cannot be removed (" + fault + "); the save is finished later").c_str());
        if (first.empty())
            first = fault;
    }
    return first.empty() || Fail(reason, first);
}

// Recovers the slot's record (see RecoverSlot) without touching its strays.
SlotRecovery RecoverRecord(const std::string& folder, int slot, std::string* reason)
{
    const std::string record = Join(folder, CommitRecordName(slot));
    bool regular = false;
    struct stat st;
    const int looked = LookStep(record, &regular, &st);
    if (looked == ENOENT)
        return SlotRecovery::kWhole;
    if (looked != 0) {
        // Whether a save waits cannot be told: nothing of the slot may be read or removed.
        const std::string fault = NameFault(record, looked);
        ReportSlotFile(record, ("cannot be looked up (" + fault + "); the slot is left as it is").c_str());
        Fail(reason, fault);
        return SlotRecovery::kUnknown;
    }
    std::string text, why;
    int error = 0;
    mode_t mode = st.st_mode;
    const FileRead read = regular ? ReadWholeStep(record, kMaxRecordBytes, &text, &error, &mode) : FileRead::kNotAFile;
    if (read == FileRead::kRefused || read == FileRead::kNotAFile || read == FileRead::kMissing) {
        // The record says nothing of its own: the save waits, with its new files, until it can be read.
        const std::string fault =
            read == FileRead::kNotAFile ? PathName(record) + ": " + NotAFileFault(mode) : NameFault(record, error);
        ReportSlotFile(record, ("cannot be read (" + fault + "); the save is finished once it can be").c_str());
        Fail(reason, fault);
        return SlotRecovery::kUnreadable;
    }
    std::vector<std::string> names, removed;
    if (read == FileRead::kTooLarge || !ParseCommitRecord(text, slot, &names, &why, &removed)) {
        if (read == FileRead::kTooLarge)
            why = "is too large";
        ReportSlotFile(record, (why + "; the unfinished save is dropped").c_str());
        // A record that stays is read again by the next recovery, and dropped then.
        if (const int error = RemoveStep(record); error == 0)
            FlushFolder(folder);
        else
            ReportSlotFile(record,
                           ("cannot be removed (" + NameFault(record, error) + "); it is dropped later").c_str());
        Fail(reason, why);
        return SlotRecovery::kRecordDropped;
    }
    for (const std::string& name : names) {
        const std::string from = Join(folder, name + kNewSuffix);
        const std::string target = Join(folder, name);
        // Only "no such file" says that a new file is already in place.
        bool fromRegular = false;
        struct stat fromStat;
        const int fromLooked = LookStep(from, &fromRegular, &fromStat);
        if (fromLooked == ENOENT)
            continue;
        std::string fault;
        if (fromLooked != 0)
            fault = NameFault(from, fromLooked);
        else if (!fromRegular)
            fault = PathName(from) + ": " + NotAFileFault(fromStat.st_mode);
        else if (!RenameStep(from, target))
            fault = NameFault(target, errno);
        if (!fault.empty()) {
            // The record and the new files stay, so that a later recovery finishes it.
            ReportSlotFile(target, ("cannot be put in place (" + fault + "); the save is finished later").c_str());
            Fail(reason, fault);
            return SlotRecovery::kUnfinished;
        }
    }
    if (!RemoveOlderFiles(folder, removed, reason))
        return SlotRecovery::kUnfinished;
    return RetireRecord(folder, slot, reason) ? SlotRecovery::kWhole : SlotRecovery::kUnfinished;
}

// Removes the new files that the slot's pending record names (regular files only), then the
// record: what a save that did not commit may have written. A damaged record names nothing and is
// dropped; one the system refuses to read, or that is not a file, stays with every file, told.
// While a named file cannot be looked up or removed, the record stays for the next recovery.
void RecoverPending(const std::string& folder, int slot)
{
    const std::string record = Join(folder, PendingRecordName(slot));
    std::string text, why;
    int error = 0;
    mode_t mode = 0;
    switch (ReadWholeStep(record, static_cast<size_t>(kMaxRecordBytes), &text, &error, &mode)) {
    case FileRead::kMissing:
        return;
    case FileRead::kRefused:
        ReportSlotFile(record,
                       ("cannot be read (" + NameFault(record, error) + "); the new files it names stay").c_str());
        return;
    case FileRead::kNotAFile:
        ReportSlotFile(record, (std::string(NotAFileFault(mode)) + "; it is left where it is").c_str());
        return;
    case FileRead::kTooLarge:
        why = "is too large";
        break;
    case FileRead::kRead:
        break;
    }
    std::vector<std::string> names;
    if (why.empty() && !ParseCommitRecord(text, slot, &names, &why))
        names.clear();
    if (!why.empty())
        ReportSlotFile(record, (why + "; it is dropped and no file is removed by it").c_str());
    bool kept = false;
    for (const std::string& name : names) {
        const std::string path = Join(folder, name + kNewSuffix);
        bool regular = false;
        const int looked = LookStep(path, &regular);
        if (looked == ENOENT || (looked == 0 && !regular))
            continue;
        if (looked != 0) {
            ReportSlotFile(
                path, ("cannot be looked up (" + NameFault(path, looked) + "); the next start removes it").c_str());
            kept = true;
        } else if (const int removed = RemoveStep(path); removed != 0) {
            ReportSlotFile(path,
                           ("cannot be removed (" + NameFault(path, removed) + "); the next start removes it").c_str());
            kept = true;
        }
    }
    if (!kept)
        RemoveOwnFile(record);
}

// Removes what an interrupted save of a usable slot left: its unfinished commit record's new
// text and the new files its pending record names. Nothing else, whatever its name.
void RemoveLeftovers(const std::string& folder, int slot)
{
    RemoveOwnFile(Join(folder, CommitRecordName(slot) + kNewSuffix));
    RecoverPending(folder, slot);
}

} // namespace

SlotRecovery RecoverSlot(const std::string& folder, int slot, std::string* reason)
{
    if (folder.empty())
        return SlotRecovery::kWhole;
    const SlotFolderLock hold(folder);
    if (!hold.Taken()) {
        ReportSlotFile(folder,
                       (std::string(kSlotFolderBusy) + "; slot " + std::to_string(slot) + " is left as it is").c_str());
        Fail(reason, kSlotFolderBusy);
        return SlotRecovery::kBusy;
    }
    const SlotRecovery result = RecoverRecord(folder, slot, reason);
    if (!SlotUsable(result))
        return result;
    RemoveLeftovers(folder, slot);
    return result;
}

std::vector<UnfinishedSlot> RecoverSlotFolder(const std::string& folder, std::string* listingFault)
{
    std::vector<UnfinishedSlot> unfinished;
    if (folder.empty())
        return unfinished;
    // Another copy saves into it or cleans it up: its files are that copy's to finish.
    const SlotFolderLock hold(folder, 0);
    if (!hold.Taken()) {
        ReportSlotFile(folder, "another copy of the program holds it; start-up leaves it as it is");
        return unfinished;
    }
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
    std::vector<int> usable;
    for (const std::string& name : names) {
        int slot = 0;
        if (!RecordSlot(name, &slot, kPendingSuffix) &&
            !(EndsWith(name, kNewSuffix) && RecordSlot(name.substr(0, name.size() - std::strlen(kNewSuffix)), &slot)))
            continue;
        if (std::none_of(unfinished.begin(), unfinished.end(),
                         [slot](const UnfinishedSlot& u) { return u.slot == slot; }) &&
            std::find(usable.begin(), usable.end(), slot) == usable.end())
            usable.push_back(slot);
    }
    for (const int slot : usable)
        RemoveLeftovers(folder, slot);
    return unfinished;
}

// ---- The transaction ------------------------------------------------------------------------

SlotTransaction::SlotTransaction(std::string folder, int slot) : m_folder(std::move(folder)), m_slot(slot) {}

SlotTransaction::~SlotTransaction()
{
    if (m_open)
        Abort();
    Close();
}

bool SlotTransaction::Begin(SlotFileSet files)
{
    m_pending = false;
    m_files = {};
    m_checkFiles = false;
    m_older.clear();
    m_outcome = SlotSaveOutcome::kUnchanged;
    m_fault.clear();
    // Every name joins the save and its record: one that cannot is refused before anything is done.
    if (files.names.empty() || files.names.size() > static_cast<size_t>(kMaxRecordFiles))
        return Refuse("the slot cannot hold " + std::to_string(files.names.size()) + " files");
    for (const std::string& name : files.names)
        if (const SlotNameFault fault = CheckSavedFileName(name, m_slot); fault != SlotNameFault::kNone)
            return Refuse(name + ": " + SlotNameFaultText(fault));
    if (!Open())
        return false;
    // A place of the set that holds something other than a file would refuse its file at the end.
    for (const std::string& name : files.names) {
        bool regular = false;
        struct stat st;
        const int looked = LookStep(Join(m_folder, name), &regular, &st);
        if (looked == ENOENT || (looked == 0 && regular))
            continue;
        Close();
        return Refuse(looked != 0 ? NameFault(name, looked) : name + ": " + NotAFileFault(st.st_mode));
    }
    m_files = std::move(files);
    m_checkFiles = true;
    if (!FindOlderFiles()) {
        const std::string fault = m_fault;
        Close();
        return Refuse(fault);
    }
    // What the commit may write is what its reader takes.
    std::vector<std::string> read;
    std::string why;
    if (!ParseCommitRecord(CommitRecordText(m_files.names, m_older), m_slot, &read, &why)) {
        Close();
        return Refuse(CommitRecordName(m_slot) + " " + why);
    }
    // Before its first new file, the save records on the disk which new files it may write: what
    // a recovery removes of a save that did not commit, and nothing else. Without that record the
    // save goes on: a process killed meanwhile leaves its new files, which no load reads.
    const std::string pending = Join(m_folder, PendingRecordName(m_slot));
    if (!WriteFlushed(pending, CommitRecordText(m_files.names), &why)) {
        ReportSlotFile(pending, ("cannot be written (" + why + "); new files a killed save leaves stay").c_str());
        RemoveOwnFile(pending);
        return true;
    }
    m_pending = true;
    if (!FlushFolder(m_folder))
        ReportSlotFile(m_folder, ("the pending record cannot be flushed (" + std::string(std::strerror(errno)) +
                                  "); new files a killed save leaves may stay")
                                     .c_str());
    return true;
}

bool SlotTransaction::Begin()
{
    m_pending = false;
    m_files = {};
    m_checkFiles = false;
    m_older.clear();
    m_outcome = SlotSaveOutcome::kUnchanged;
    m_fault.clear();
    return Open();
}

bool SlotTransaction::Refuse(const std::string& fault)
{
    ReportSlotFile(m_folder.empty() ? "slot " + std::to_string(m_slot) : m_folder,
                   (fault + "; the save is refused and nothing was changed").c_str());
    m_outcome = SlotSaveOutcome::kUnchanged;
    m_fault = fault;
    return false;
}

bool SlotTransaction::Open()
{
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
    if (!TakeFolder(m_folder, g_lockWait)) {
        ReportSlotFile(m_folder, (std::string(kSlotFolderBusy) + "; nothing was changed").c_str());
        m_outcome = SlotSaveOutcome::kBusy;
        m_fault = kSlotFolderBusy;
        return false;
    }
    m_locked = true;
    try {
        // A record that could not be finished stays: this save must not replace its files.
        const SlotRecovery recovery = RecoverSlot(m_folder, m_slot, &m_fault);
        if (!SlotUsable(recovery)) {
            m_outcome = recovery == SlotRecovery::kUnknown      ? SlotSaveOutcome::kEarlierUnknown
                        : recovery == SlotRecovery::kUnreadable ? SlotSaveOutcome::kEarlierUnreadable
                                                                : SlotSaveOutcome::kEarlierUnfinished;
            Close();
            return false;
        }
    } catch (...) {
        Close();
        throw;
    }
    m_fault.clear();
    m_names.clear();
    m_written = RecordWritten::kNone;
    m_open = true;
    g_open = this;
    return true;
}

SlotTransaction* SlotTransaction::Joining(const std::string& path)
{
    if (!g_open || PathFolder(path) != g_open->m_folder)
        return nullptr;
    // With a file set every file written into the folder is the save's, and the commit tells the
    // files the set does not hold; without one, the slot's files are.
    if (!g_open->m_checkFiles && !IsSlotFileName(PathName(path), g_open->m_slot))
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

bool SlotTransaction::FindOlderFiles()
{
    m_older.clear();
    const std::string savedSet = Join(m_folder, SavedSetName(m_slot));
    std::string text, why;
    int error = 0;
    mode_t mode = 0;
    switch (ReadWholeStep(savedSet, static_cast<size_t>(kMaxRecordBytes), &text, &error, &mode)) {
    case FileRead::kRead:
        break;
    case FileRead::kMissing:
        return true; // no version, or one whose set was not recorded: none of it goes
    case FileRead::kRefused:
        m_fault = NameFault(savedSet, error);
        return false;
    case FileRead::kNotAFile:
        why = PathName(savedSet) + " " + NotAFileFault(mode);
        break;
    case FileRead::kTooLarge:
        why = PathName(savedSet) + " is too large";
        break;
    }
    std::vector<std::string> saved;
    if (why.empty() && !ParseCommitRecord(text, m_slot, &saved, &why))
        why = PathName(savedSet) + " " + why;
    if (why.empty() && m_files.olderVersion) {
        std::string reason;
        switch (m_files.olderVersion(m_folder, &reason)) {
        case OlderVersion::kAsSaved:
            break;
        case OlderVersion::kChanged:
            why = "the older version is not as it was saved: " + reason;
            break;
        case OlderVersion::kUnreadable:
            m_fault = reason;
            return false;
        }
    }
    if (!why.empty()) {
        ReportSlotFile(m_folder, (why + "; no file of the slot's older version is removed").c_str());
        return true;
    }
    for (const std::string& name : saved)
        if (std::find(m_files.names.begin(), m_files.names.end(), name) == m_files.names.end() &&
            std::find(m_older.begin(), m_older.end(), name) == m_older.end())
            m_older.push_back(name);
    std::sort(m_older.begin(), m_older.end());
    return true;
}

bool SlotTransaction::OlderFilesToRemove(std::vector<std::string>* removed)
{
    for (const std::string& name : m_older) {
        const std::string path = Join(m_folder, name);
        bool regular = false;
        struct stat st;
        const int looked = LookStep(path, &regular, &st);
        if (looked == ENOENT)
            continue;
        if (looked != 0) {
            NoteFault(NameFault(path, looked));
            ReportSlotFile(path,
                           ("cannot be looked up (" + m_fault + "); the slot keeps its previous version").c_str());
            return false;
        }
        if (regular)
            removed->push_back(name);
        else
            ReportSlotFile(path, (std::string(NotAFileFault(st.st_mode)) + "; it is left where it is").c_str());
    }
    return true;
}

bool SlotTransaction::Commit()
{
    if (!m_open)
        return false;
    // A save that did not write the slot's whole file set would leave it a mix of two versions.
    if (m_checkFiles) {
        std::string fault;
        for (const std::string& name : m_files.names)
            if (fault.empty() && std::find(m_names.begin(), m_names.end(), name) == m_names.end())
                fault = name + " was not written";
        for (const std::string& name : m_names)
            if (fault.empty() && std::find(m_files.names.begin(), m_files.names.end(), name) == m_files.names.end())
                fault = name + " is not one of the slot's files";
        if (!fault.empty()) {
            ReportSlotFile(m_folder, (fault + "; the slot keeps its previous version").c_str());
            NoteFault(fault);
            Abort();
            return false;
        }
    }
    for (const std::string& name : m_names) {
        const std::string target = Join(m_folder, name);
        bool regular = false;
        struct stat st;
        const int looked = LookStep(target, &regular, &st);
        if (looked == ENOENT || (looked == 0 && regular))
            continue;
        const std::string fault = looked != 0 ? NameFault(target, looked) : name + ": " + NotAFileFault(st.st_mode);
        ReportSlotFile(target, ("cannot be replaced (" + fault + "); the slot keeps its previous version").c_str());
        NoteFault(fault);
        Abort();
        return false;
    }
    if (m_names.empty()) {
        RemovePending();
        Close();
        m_outcome = SlotSaveOutcome::kSaved;
        return true;
    }
    std::vector<std::string> older;
    if (!OlderFilesToRemove(&older)) {
        Abort();
        return false;
    }
    const std::string record = Join(m_folder, CommitRecordName(m_slot));
    const std::string recordNew = record + kNewSuffix;
    std::string why;
    m_written = RecordWritten::kNew;
    if (!WriteFlushed(recordNew, CommitRecordText(m_names, older), &why)) {
        why = PathName(recordNew) + ": " + why;
    } else if (m_written = RecordWritten::kMaybeInPlace; !RenameStep(recordNew, record)) {
        why = NameFault(record, errno);
    } else if (!FlushFolder(m_folder)) {
        why = NameFault(m_folder, errno);
    }
    if (!why.empty()) {
        NoteFault(why);
        if (!Undo(m_written)) {
            // The record may stay: the next recovery finishes the save when it does.
            Close();
            return false;
        }
        ReportSlotFile(record, (why + "; the slot keeps its previous version").c_str());
        Close();
        return false;
    }
    // From here on the new version is the slot: a rename that fails, or anything that stops the
    // save now, is finished by recovery, and nothing of it is undone.
    m_written = RecordWritten::kInPlace;
    for (const std::string& name : m_names) {
        const std::string target = Join(m_folder, name);
        if (!RenameStep(target + kNewSuffix, target)) {
            m_fault = NameFault(target, errno);
            m_outcome = SlotSaveOutcome::kUnfinished;
            ReportSlotFile(target, ("cannot be put in place (" + m_fault + "); the save is finished later").c_str());
            Close();
            return false;
        }
    }
    if (!RemoveOlderFiles(m_folder, older, &m_fault)) {
        m_outcome = SlotSaveOutcome::kUnfinished;
        Close();
        return false;
    }
    // The new version is in place; until its record is gone for good the slot is unfinished.
    if (!RetireRecord(m_folder, m_slot, &m_fault)) {
        m_outcome = SlotSaveOutcome::kUnfinished;
        Close();
        return false;
    }
    RemovePending();
    Close();
    m_outcome = SlotSaveOutcome::kSaved;
    return true;
}

void SlotTransaction::Abort()
{
    // A record in place is the slot's new version: its waiting files stay for the recovery.
    if (m_open && m_written != RecordWritten::kInPlace)
        Undo(m_written);
    Close();
}

bool SlotTransaction::Undo(RecordWritten written)
{
    const std::string record = Join(m_folder, CommitRecordName(m_slot));
    // A record left in place would put new files in place that are gone: it goes first, durably.
    bool keepNewFiles = false;
    if (written == RecordWritten::kMaybeInPlace) {
        if (const int error = RemoveStep(record); error != 0) {
            // Only a look that finds nothing tells that the record is not there.
            const int looked = LookStep(record);
            if (looked == 0) {
                m_fault = NameFault(record, error);
                m_outcome = SlotSaveOutcome::kUnfinished;
                ReportSlotFile(record,
                               ("cannot be removed (" + m_fault + "); the save is finished the next time").c_str());
                return false;
            }
            if (looked != ENOENT) {
                // Whether the record is in place cannot be told: its files stay with it.
                m_fault = NameFault(record, "removed", error) + ", nor looked up (" + std::strerror(looked) + ")";
                m_outcome = SlotSaveOutcome::kUndecided;
                ReportSlotFile(record, ("cannot be removed nor looked up (" + std::string(std::strerror(error)) + "; " +
                                        std::strerror(looked) +
                                        "); the next start finishes the save if it "
                                        "is there")
                                           .c_str());
                return false;
            }
        } else if (!FlushFolder(m_folder)) {
            // In the folder as it is the slot is old, and the next start removes the new files;
            // should the removal not reach the disk, the record finds them beside it.
            ReportSlotFile(record, ("its removal cannot be flushed (" + NameFault(m_folder, errno) +
                                    "); its new files are left for the next start")
                                       .c_str());
            keepNewFiles = true;
        }
    }
    if (written != RecordWritten::kNone)
        RemoveSlotLeftover(record + kNewSuffix);
    if (keepNewFiles)
        return true;
    bool removed = true;
    for (const std::string& name : m_names) {
        const std::string path = Join(m_folder, name) + kNewSuffix;
        if (const int error = RemoveStep(path); error != 0) {
            ReportSlotFile(path,
                           ("cannot be removed (" + NameFault(path, error) + "); the next start removes it").c_str());
            removed = false;
        }
    }
    // A file of the set whose writer stopped before it joined the save: the pending record names it.
    if (m_pending)
        for (const std::string& name : m_files.names) {
            if (std::find(m_names.begin(), m_names.end(), name) != m_names.end())
                continue;
            const std::string path = Join(m_folder, name) + kNewSuffix;
            bool regular = false;
            const int looked = LookStep(path, &regular);
            if (looked == ENOENT || (looked == 0 && !regular))
                continue;
            removed = (looked == 0 && RemoveStep(path) == 0) && removed;
        }
    // A new file that stays is the next recovery's to remove, by the pending record.
    if (removed)
        RemovePending();
    return true;
}

void SlotTransaction::RemovePending()
{
    if (m_pending)
        RemoveOwnFile(Join(m_folder, PendingRecordName(m_slot)));
    m_pending = false;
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
    if (m_locked)
        ReleaseFolder(m_folder);
    m_locked = false;
}

void slotlock::SetWait(int milliseconds) { g_lockWait = milliseconds; }
