// A save slot's files replaced all together or not at all, also when the process dies or the
// machine loses power at any moment of a save.
//
// Pending: before its first new file, a save with a file set writes the record "slot<N>.pending"
// (the commit record's text, naming the set), flushed with the folder: the "<file>.tmp" of each
// name are the new files it may write. It goes once the save is finished or undone.
// Write beside: every new file is written as "<file>.tmp" next to its target and flushed to
// the disk (SlotFileWriter does this and joins the open transaction of its folder).
// Commit: the slot's commit record "slot<N>.commit" is written atomically (written as
// "slot<N>.commit.tmp", flushed, renamed, the folder flushed); from then on the new version is
// the slot. The files are renamed into place, the folder is flushed and the record removed.
// Recover, run before any load or save of a slot and at start-up: a record left behind means
// the renames it names are finished; without a record ("no such file") the old version stays. Then
// the new files that the pending record names go (regular files only), with "slot<N>.commit.tmp",
// and the pending record; no other file is removed, whatever its name (backup copies ".bak" of
// earlier programs stay, and are never read). A damaged pending record is dropped and names
// nothing; one the system refuses to read stays with every file, told. While a rename
// the record names keeps failing (or a new file cannot be looked up), the system refuses to read
// the record, the record is not a file, or its removal cannot be made durable, the record and
// the new files stay: the slot is then unfinished, and no load reads it and no save replaces it
// until a recovery finishes it. When the system cannot even tell whether a record is there,
// nothing of the slot is touched or read either. Only a record read whole whose text is damaged
// is dropped. Only "no such file" is an answer: no other failure removes anything.
//
// Abort: once the record may be in place, it is removed first, and durably, before any new
// file; while it cannot be, nothing else is removed and the save is unfinished.
//
// Two copies of the program: a save, a recovery and the start-up clean-up hold a lock on the slot
// folder (flock on the folder itself). A save or a load's recovery that finds it held waits a
// little, then gives up without touching the slot; start-up leaves a held folder alone. Only
// "would block" means held: a folder the file system cannot lock is logged and used unlocked.
//
// The commit record is text, in this order:
//   "scenoria slot commit 1"     the format line
//   "<count>"                    the number of files, 1 to kMaxRecordFiles
//   "<file name>"                count lines: the target names inside the slot folder
//   "remove <count>"             optional: files of the older version that the new one does not
//   "<file name>"                hold, removed once the targets are in place
//   "end"
// each line ended by "\n". Its reader refuses a name that is not a file of that slot in the slot
// folder (a '/', "..", a control character, too long). What a save can write, it reads; a save is
// refused before its first file when a name's "<file>.tmp" would be too long.
//
// Saved set: once its renames and removals are done, a save's record becomes "slot<N>.files",
// the record of the files the slot's version was written as. The next save removes the files of
// that set that it does not write itself, and no other file: a file that the program did not
// write for the slot stays, whatever its name. Without that record (a slot of an earlier program,
// or one whose set could not be recorded), or while the older version is not as a save left it,
// nothing of the older version is removed. Only regular files are removed.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "filesteps.h"

// Most files one record names in each of its sections, and the longest name a record holds (the
// longest of a file in the slot folder): a record of that many longest names is read whole, also
// one an earlier program wrote.
constexpr int kMaxRecordFiles = 256;
constexpr int kMaxSlotFileNameLength = 255;
constexpr long kMaxRecordBytes = 2L * kMaxRecordFiles * (kMaxSlotFileNameLength + 1) + 256;
// A save writes each file first as "<file>.tmp": the longest name it writes leaves room for that.
constexpr char kSlotNewFileSuffix[] = ".tmp";
constexpr int kMaxSavedFileNameLength = kMaxSlotFileNameLength - static_cast<int>(sizeof(kSlotNewFileSuffix) - 1);

// What became of a save.
enum class SlotSaveOutcome {
    kSaved,             // the new version is the slot
    kUnchanged,         // failed before the commit record: the slot is as it was (or still empty)
    kUnfinished,        // a rename after the record failed: the next recovery finishes the save
    kUndecided,         // the record could not be removed nor looked up: the next start finishes the
                        // save if the record is there, else the slot keeps its previous version
    kEarlierUnfinished, // an earlier save of the slot could not be finished: nothing was written
    kEarlierUnreadable, // the record of an earlier save cannot be read: nothing was written
    kEarlierUnknown,    // whether an earlier save waits cannot be told: nothing was written
    kBusy               // another copy of the program holds the slot folder: nothing was written
};

// What a recovery found.
enum class SlotRecovery {
    kWhole,         // no record, or its renames are finished: the slot is one whole version
    kRecordDropped, // a damaged record was dropped with the new files: the old version stays
    kUnfinished,    // a rename it names failed, or its removal cannot be made durable: it and the new files stay
    kUnreadable,    // the record is there but cannot be read (refused, not a file): it and the new files stay
    kUnknown,       // whether a record is there cannot be told: nothing of the slot is touched
    kBusy           // another copy of the program holds the slot folder: nothing of the slot is touched
};

// What a look at the slot's older version found.
enum class OlderVersion {
    kAsSaved,   // as a save left it: the files of its saved set are the program's
    kChanged,   // not as a save left it (a file missing or damaged): none of its files goes
    kUnreadable // the system refused to read it: the save is refused, with the reason
};

// The files a slot holds for one version: every file a save must write, each a name inside the
// slot folder; and what the slot's older version in the folder is (with the reason when it is
// not as saved; none: as saved), so that the files of its saved set that the new version does not
// hold may go.
struct SlotFileSet
{
    std::vector<std::string> names;
    std::function<OlderVersion(const std::string& folder, std::string* reason)> olderVersion;
};

// The reason given with kBusy.
constexpr const char* kSlotFolderBusy = "another copy of the program is saving into this folder";

// Whether a recovery leaves the slot one whole version that may be read and replaced.
inline bool SlotUsable(SlotRecovery recovery)
{
    return recovery == SlotRecovery::kWhole || recovery == SlotRecovery::kRecordDropped;
}

class SlotTransaction
{
public:
    SlotTransaction(std::string folder, int slot);
    // An uncommitted transaction is aborted: its new files go, the old slot stays.
    ~SlotTransaction();
    SlotTransaction(const SlotTransaction&) = delete;
    SlotTransaction& operator=(const SlotTransaction&) = delete;

    // Recovers the slot, then takes the new files of slot writers in its folder until Commit
    // or Abort (without a file set no pending record is written: new files that a process killed
    // meanwhile leaves stay). False (reported) without a folder, while another transaction is open, or when
    // the slot's earlier save cannot be finished (nothing of this save is then written). With a
    // file set, it takes every file written into its folder, and is refused before anything is
    // written, naming the file, when a name of the set cannot be a file of the slot or its place
    // holds something other than a file; the commit is refused unless the save wrote every file
    // of the set and nothing else, and removes the files of the older version's saved set that
    // the set does not hold.
    bool Begin();
    bool Begin(SlotFileSet files);
    // The open transaction that a file at path joins, or null: the writer then replaces the
    // file on its own.
    static SlotTransaction* Joining(const std::string& path);
    // The flushed "<path>.tmp" of a target in the folder becomes part of the save.
    void Enlist(const std::string& path);
    // Puts every enlisted file in place through the commit record; false (reported, naming
    // the file that failed) when the slot keeps its old version (also when a file of the set
    // was not written), or when a rename or removal after the record failed (the next recovery
    // finishes it).
    bool Commit();
    // Removes the enlisted new files; the old slot stays as it was. Once the record is in place
    // nothing is removed: the recovery finishes the save.
    void Abort();
    // A writer of the save failed: the first fault is kept as the save's reason.
    void NoteFault(const std::string& fault);

    // After Commit (or a refused Begin): what became of the save, and for a failure the file
    // and the system's reason ("light_jail3.txt: Operation not permitted").
    SlotSaveOutcome Outcome() const { return m_outcome; }
    const std::string& Fault() const { return m_fault; }

private:
    // How far the commit record got.
    enum class RecordWritten {
        kNone,         // not begun
        kNew,          // written beside its name, not in place
        kMaybeInPlace, // its rename was tried
        kInPlace       // renamed and flushed: the new version is the slot
    };
    // Removes the record, when it may be in place, then the new files (see Abort above); false
    // when the record may stay (the outcome then says what is known), and nothing was removed.
    bool Undo(RecordWritten written);
    // Takes the folder's lock and recovers the slot (see Begin).
    bool Open();
    void Close();
    // Refuses the save before anything is written, with the fault.
    bool Refuse(const std::string& fault);
    // Finds the files of the older version's saved set that the new set does not hold, once the
    // older version is known to be as a save left it (else none); false with the fault when the
    // system refuses to read what tells it.
    bool FindOlderFiles();
    // Of the older files, the regular files there now: what the commit removes. False with the
    // fault when one cannot be looked up.
    bool OlderFilesToRemove(std::vector<std::string>* removed);
    // Removes the pending record this save wrote, once its new files are in place or gone.
    void RemovePending();

    std::string m_folder;
    int m_slot;
    bool m_open = false;
    std::vector<std::string> m_names; // target names inside the folder
    SlotFileSet m_files;              // the slot's files for the new version; none: no check
    bool m_checkFiles = false;
    std::vector<std::string> m_older; // the older version's files that the new one does not hold
    SlotSaveOutcome m_outcome = SlotSaveOutcome::kUnchanged;
    std::string m_fault;
    bool m_locked = false; // the slot folder's lock is held while the save is open
    RecordWritten m_written = RecordWritten::kNone;
    bool m_pending = false; // this save's pending record was written
};

// Holds the lock on a slot folder while it lives, once taken: taken again at once where this
// process holds it, else waited for as a save waits (or for waitMilliseconds). No folder (an
// empty path) holds nothing and counts as taken.
class SlotFolderLock
{
public:
    explicit SlotFolderLock(std::string folder);
    SlotFolderLock(std::string folder, int waitMilliseconds);
    ~SlotFolderLock();
    SlotFolderLock(const SlotFolderLock&) = delete;
    SlotFolderLock& operator=(const SlotFolderLock&) = delete;
    // False while another copy of the program holds the folder.
    bool Taken() const { return m_taken; }

private:
    std::string m_folder;
    bool m_taken = false;
};

// Test hook: how long a save, a load or a clear waits for another copy's lock on the slot folder,
// in milliseconds.
namespace slotlock {
constexpr int kWaitMilliseconds = 2000;
void SetWait(int milliseconds);
} // namespace slotlock

// Finishes or undoes an interrupted save of the slot in folder (see above). The reason of a
// dropped record ("names a file outside the slot folder: ...") or of a slot that is not usable
// (the file and the system's reason: "light_jail3.txt: Operation not permitted").
SlotRecovery RecoverSlot(const std::string& folder, int slot, std::string* reason = nullptr);

// A slot whose save could not be finished (or whose record cannot be looked up), with the
// recovery's result and its reason.
struct UnfinishedSlot
{
    int slot = 0;
    std::string fault;
    SlotRecovery recovery = SlotRecovery::kUnfinished;
};
// Lists the folder once, recovers every slot that has a record, then removes what the pending
// records name and the unfinished commit records but those of the slots left unusable, which it
// returns: what start-up
// runs. A listing that fails removes and recovers nothing: listingFault then gets the folder and
// the system's reason.
std::vector<UnfinishedSlot> RecoverSlotFolder(const std::string& folder, std::string* listingFault = nullptr);

// Removes a new file or other stray of the slot folder; one that cannot be removed is told and
// left for the next start's clean-up. "No such file" counts as removed.
void RemoveSlotLeftover(const std::string& path);

// "slot<N>.commit": the commit record's name; "slot<N>.files": the saved set's; "slot<N>.pending":
// the pending record's.
std::string CommitRecordName(int slot);
std::string SavedSetName(int slot);
std::string PendingRecordName(int slot);
// The record's text for these target names and the older files it removes.
std::string CommitRecordText(const std::vector<std::string>& names, const std::vector<std::string>& removed = {});
// Reads a record's text for slot; false with the reason when it is damaged or names a file
// that is not the slot's.
bool ParseCommitRecord(const std::string& text, int slot, std::vector<std::string>* names, std::string* reason,
                       std::vector<std::string>* removed = nullptr);
// Why a name cannot be a file of slot in the slot folder: a file of the slot is named
// "<anything><slot>.txt", inside the folder (no '/'), without a control character, and at most
// kMaxSlotFileNameLength long. Whose name it is, is the saved set's to tell, not the name's.
enum class SlotNameFault { kNone, kTooLong, kNewFileTooLong, kControlCharacter, kOutsideTheFolder, kNotTheSlots };
SlotNameFault CheckSlotFileName(const std::string& name, int slot);
// Why a save cannot write name as a file of slot: what CheckSlotFileName finds, and a name whose
// new file "<name>.tmp" the slot folder cannot hold (longer than kMaxSavedFileNameLength).
SlotNameFault CheckSavedFileName(const std::string& name, int slot);
// The fault as the save screen says it, after the name.
std::string SlotNameFaultText(SlotNameFault fault);
// Whether name can be a file of that slot.
bool IsSlotFileName(const std::string& name, int slot);
