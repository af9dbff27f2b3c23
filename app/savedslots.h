// A save slot as a whole: the list of its files, a check that every one of them is there and
// reads back before a load gives up the remake in memory (after an interrupted save is finished
// or undone), and a save that leaves the previous slot as it was when any file fails.
#pragma once

#include <string>
#include <vector>

#include "slottransaction.h"

class Catalogue;
class StageSet;

// What became of a save, with the file and the system's reason for a failure.
struct SlotSaveResult
{
    SlotSaveOutcome outcome = SlotSaveOutcome::kUnchanged;
    std::string fault;
};

// What the slot functions ask of the project (the VideoProject).
class SlotProject
{
public:
    virtual const std::string& ModuleName() const = 0;
    virtual void SetModuleName(const std::string& name) = 0;
    // The save slot in use; a remake file's path in the slot folder for that slot, or for
    // another slot.
    virtual int Slot() const = 0;
    virtual void SetSlot(int slot) = 0;
    virtual std::string& SlotFilePath(std::string& out, const char* name) = 0;
    virtual std::string& SlotFilePath(std::string& out, const char* name, int slot) = 0;
    // The scene timeline's slot file name.
    virtual std::string SceneFileName() const = 0;
    // The slot folder; empty, with the fault, when it cannot be used.
    virtual std::string SlotFolder(std::string* fault) = 0;
    virtual int LoadedSetCount() const = 0;
    virtual StageSet* SetAt(int i) = 0;
    // Writes every file of the remake into the slot, which becomes the slot in use.
    virtual bool SaveSlot(int slot) = 0;
    // What became of the last SaveSlot.
    virtual const SlotSaveResult& LastSave() const = 0;

protected:
    ~SlotProject() = default;
};

// A slot file is read whole, up to this size; a larger one counts as damaged.
constexpr long kMaxSlotFileBytes = 1L << 20;
// Attach markers of one actor file, at most.
constexpr int kMaxActorLines = 1024;

// The project's module name for the slot file names, from the program's module when no module
// has been loaded yet.
void EnsureSlotModuleName(SlotProject& project);

// The location names of the module's stage sets: the loaded sets', else the locations
// catalogue's first entry (at most one per stage set).
std::vector<std::string> SlotLocations(SlotProject& project);
// The stages of a locations catalogue: its first entry's items, at most one per stage set.
std::vector<std::string> CatalogueStages(const Catalogue& locations);

// The one list of a slot's files. A slot file is named "<stem><slot>.txt": the scene file and
// the remake files have the stems sceneFileName, "locationssel" and "misc"; each location's set
// files "<kind>_<location>" with the kinds "actor", "camsel", "camedit", "light" and "prop".
std::string SlotFileName(const std::string& stem, int slot);
std::string SetFileStem(const char* kind, const std::string& location);
// Every file of a slot that holds a remake of these locations, each once, in that order; the
// older version in the slot folder is as a save left it while its locations' choice file reads.
SlotFileSet SlotFileList(const std::string& sceneFileName, const std::vector<std::string>& locations, int slot);
// "<folder>/<name><slot>.txt": a slot file's path in the slot folder.
std::string SlotFileIn(const std::string& folder, const char* name, int slot);
// Every file of a slot (remake files, then each location's set files) in folder, the slot
// folder; empty without one.
std::vector<std::string> SlotFilePaths(SlotProject& project, const std::string& folder, int slot);

// True when every file of the slot exists and reads back in its format; else false with the
// first fault in reason. An interrupted save is finished or undone first; a slot whose save
// cannot be finished is refused before any of its files is read. Nothing of the project changes.
bool CheckSlotFiles(SlotProject& project, int slot, std::string* reason);

// Finishes or undoes an interrupted save of the slot in folder; false, with SlotRefusalReason
// in reason, when its last save cannot be finished or checked: nothing of the slot may then be
// read.
bool RecoverSlotForUse(const std::string& folder, int slot, std::string* reason);
// "its last save could not be finished:\n<fault>" (or "cannot be checked" when whether a save
// waits cannot be told; the fault alone while another copy holds the folder), the reason a slot
// is refused for.
std::string SlotRefusalReason(SlotRecovery recovery, const std::string& fault);
constexpr const char* kUnfinishedSaveHead = "its last save could not be finished";
constexpr const char* kUncheckedSaveHead = "its last save cannot be checked";
// What becomes of a save that could not be finished: one whose record is read finishes at the
// next opening of the slot; one whose record cannot be read waits for that.
constexpr const char* kUnfinishedSaveTail = "It will be finished the next time the slot is opened.";
constexpr const char* kUnreadableRecordTail = "It will be finished once its record can be read.";
// The head of the fault of a slot folder that a folder on the way (or the slot folder itself)
// refuses to be searched or listed; what the slot screens say of their slots then; and what the
// main menu and the slot screens say while no remake can be loaded from or saved into the folder.
constexpr const char* kSlotFolderRefusedHead = "The saved remakes cannot be reached:\n";
constexpr const char* kSlotsUnknownHead = "Which slots hold saves cannot be told:\n";
constexpr const char* kSlotsBlockedHead = "Remakes cannot be loaded or saved:\n";

// The faults of the slot's files as a load meets them, one per file: each file that is there
// but does not read in its format (or that the system refuses to read, with its reason) and,
// when any file of the slot is there, each missing file.
// Empty for a whole slot and for a slot that is not there at all.
std::vector<std::string> SlotFileFaults(SlotProject& project, int slot);

// The checks of the single files: true when the text reads in that file's format.
bool CheckTimelineText(const std::string& text, bool cameraValues, std::string* reason);
bool CheckLocationsText(const std::string& text, std::string* reason);
bool CheckMiscText(const std::string& text, std::string* reason);
bool CheckActorText(const std::string& text, std::string* reason);
bool CheckCameraEditText(const std::string& text, std::string* reason);
bool CheckLightText(const std::string& text, std::string* reason);

// The project's SaveSlot, whose slot transaction keeps the previous slot whole when the save
// fails before its commit record; the project's save slot then returns to what it was. True
// only when SaveSlot succeeded; the project's LastSave tells what became of a failed one.
bool SaveSlotWhole(SlotProject& project, int slot);
