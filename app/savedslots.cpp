/*
 * Checks and names the files of a save slot before a load trusts them. Tokens reads words, ints
 * and floats from a file's text, and each Check*Text function walks one file format with it.
 * CheckFile reads a file whole and picks the check by the file name's prefix. SlotFileList builds
 * one ordered, deduplicated list of names from the scene file, the slot-wide kinds and each
 * location's set kinds. CheckSlotFiles first recovers an interrupted save, then resolves the
 * locations and checks every file, stopping at the first fault, while SlotFileFaults collects a
 * fault for every file instead.
 */
#include "savedslots.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "catalogue.h"
#include "globals.h"
#include "slotfile.h"
#include "slottransaction.h"
#include "stageset.h"
#include "timeline.h"
#include "userfolders.h"
#include "vekcontentfaults.h"

namespace {

// The longest name or skin that the misc and actor checks accept; 128 characters fails.
constexpr int kWordLength = 127;
// Each of the five camera-order ints must lie in [0, 5), and the edit count that follows must be
// exactly five.
constexpr int kCameraOrderCount = 5;
constexpr int kCameraEditCount = 5;
// Numbers of one camera edit block: five key poses and the target pose (16 each), a vector,
// five (used, time) pairs, the key count, three floats, five ints, a vector, two ints.
constexpr int kCameraEditBlockNumbers = 5 * 16 + 16 + 3 + 5 * 2 + 1 + 3 + 5 + 3 + 2;
// Both versions are compared with != against the float that strtof gives for the word, so "1.71"
// and "1.710" pass, while "1.7" fails.
constexpr float kCameraEditVersion = 1.71f;
constexpr float kLightingVersion = 1.2f;
constexpr int kMaxLocationEntries = 1024;
constexpr int kLastCameraValue = kTimelineLastValue;
// Only camera timelines may hold -1; scene timelines start their values at 0.
constexpr int kNoCamera = -1;

// The locations' choice file: the stages a version was saved with.
constexpr const char* kChoiceKind = "locationssel";
// Slot-wide stems, added right after the scene file and in this order.
const char* const kRemakeKinds[] = {kChoiceKind, "misc"};
// Stems built per location as "<kind>_<location>", in this order for each location.
const char* const kSetKinds[] = {"actor", "camsel", "camedit", "light", "prop"};

// Words of a slot file's text, read in order; every read is bounded by the text.
class Tokens
{
public:
    // Keeps a reference, so the text must outlive the Tokens; each check holds its text for the
    // whole parse.
    explicit Tokens(const std::string& text) : m_text(text) {}

    bool AtEnd()
    {
        SkipBlanks();
        return m_pos >= m_text.size();
    }
    // Returns false with nothing consumed but blanks once only blanks remain, which is how
    // CheckMiscText finds its end.
    bool Word(std::string* out)
    {
        SkipBlanks();
        const size_t start = m_pos;
        while (m_pos < m_text.size() && !IsBlank(m_text[m_pos]))
            m_pos++;
        if (m_pos == start)
            return false;
        *out = m_text.substr(start, m_pos - start);
        return true;
    }
    // errno is cleared first so that only this strtol's ERANGE counts; a word with trailing
    // characters, such as "12x", is refused.
    bool Int(int* out)
    {
        std::string w;
        if (!Word(&w))
            return false;
        errno = 0;
        char* end = nullptr;
        const long v = std::strtol(w.c_str(), &end, 10);
        if (errno != 0 || *end != '\0' || v < INT_MIN || v > INT_MAX)
            return false;
        *out = static_cast<int>(v);
        return true;
    }
    // The whole word must be consumed: "1.2" passes and "1.2f" fails.
    bool Float(float* out)
    {
        std::string w;
        if (!Word(&w))
            return false;
        char* end = nullptr;
        const float v = std::strtof(w.c_str(), &end);
        if (end == w.c_str() || *end != '\0')
            return false;
        *out = v;
        return true;
    }

private:
    // The six whitespace characters of the C locale, tested directly, so no locale setting changes
    // the split.
    static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
    void SkipBlanks()
    {
        while (m_pos < m_text.size() && IsBlank(m_text[m_pos]))
            m_pos++;
    }

    const std::string& m_text;
    size_t m_pos = 0;
};

// The whole file, at most kMaxSlotFileBytes; false with the reason when it cannot be read. Only
// "no such file" is missing; any other refusal gives the system's reason.
bool ReadWhole(const std::string& path, std::string* text, std::string* reason, FileRead* read = nullptr)
{
    int error = 0;
    mode_t mode = 0;
    // error feeds only the refusal message and mode only the not-a-file message.
    const FileRead result = ReadWholeStep(path, static_cast<size_t>(kMaxSlotFileBytes), text, &error, &mode);
    if (read)
        *read = result;
    switch (result) {
    case FileRead::kRead:
        return true;
    case FileRead::kMissing:
        return Fail(reason, PathName(path) + " is missing");
    case FileRead::kRefused:
        return Fail(reason, NameFault(path, error));
    case FileRead::kNotAFile:
        return Fail(reason, PathName(path) + ": " + NotAFileFault(mode));
    case FileRead::kTooLarge:
        // kTooLarge leaves the switch for the final return.
        break;
    }
    return Fail(reason, PathName(path) + " is too large");
}

// Whether nothing is at path ("no such file"); a look-up the system refuses counts as something.
bool Absent(const std::string& path) { return LookStep(path) == ENOENT; }

bool CheckFile(const std::string& path, std::string* reason)
{
    std::string text, why;
    if (!ReadWhole(path, &text, reason))
        return false;
    const std::string name = PathName(path);
    bool ok = true;
    // rfind(prefix, 0) == 0 tests for a prefix. A name that matches no prefix, such as a prop
    // file, passes as soon as it reads.
    if (name.rfind("scenesel_", 0) == 0)
        ok = CheckTimelineText(text, false, &why);
    else if (name.rfind("camsel_", 0) == 0)
        ok = CheckTimelineText(text, true, &why);
    else if (name.rfind("locationssel", 0) == 0)
        ok = CheckLocationsText(text, &why);
    else if (name.rfind("misc", 0) == 0)
        ok = CheckMiscText(text, &why);
    else if (name.rfind("actor_", 0) == 0)
        ok = CheckActorText(text, &why);
    else if (name.rfind("camedit_", 0) == 0)
        ok = CheckCameraEditText(text, &why);
    else if (name.rfind("light_", 0) == 0)
        ok = CheckLightText(text, &why);
    // The prop file carries nothing; being there is enough.
    if (!ok)
        return Fail(reason, name + " " + why);
    return true;
}

} // namespace

// ---- Single files ---------------------------------------------------------------------------

bool CheckTimelineText(const std::string& text, bool cameraValues, std::string* reason)
{
    // The format is a key count, then that many (time, value) pairs. For example, "2 0 1 5 3"
    // gives the keys (0, 1) and (5, 3). Words after the last key are not looked at.
    Tokens in(text);
    int count = 0;
    if (!in.Int(&count))
        return Fail(reason, "has no key count");
    // A timeline with zero keys is refused; at least one key is needed.
    if (count < 1 || count > kTimelineMaxFileKeys)
        return Fail(reason, "has a key count out of range");
    const int lowest = cameraValues ? kNoCamera : 0;
    // previous starts at -1, so the first key may have any time from 0 on. Equal times pass,
    // because only a smaller time is out of order.
    int previous = -1;
    for (int i = 0; i < count; i++) {
        int t = 0, v = 0;
        if (!in.Int(&t) || !in.Int(&v))
            return Fail(reason, "ends before its last key");
        if (t < 0 || t > kTimelineEndTime || t < previous)
            return Fail(reason, "has a key time out of order");
        if (v < lowest || v > kLastCameraValue)
            return Fail(reason, "has a key value out of range");
        previous = t;
    }
    return true;
}

bool CheckLocationsText(const std::string& text, std::string* reason)
{
    Tokens in(text);
    int count = 0;
    // A count of 0 passes; each entry must be a non-negative int, and any words after the last
    // entry are ignored.
    if (!in.Int(&count) || count < 0 || count > kMaxLocationEntries)
        return Fail(reason, "has no entry count");
    for (int i = 0; i < count; i++) {
        int selected = 0;
        if (!in.Int(&selected) || selected < 0)
            return Fail(reason, "ends before its last entry");
    }
    return true;
}

bool CheckMiscText(const std::string& text, std::string* reason)
{
    Tokens in(text);
    std::string word;
    // Name and variant pairs run until the text ends, so an empty misc file passes.
    while (in.Word(&word)) {
        int variant = 0;
        if (static_cast<int>(word.size()) > kWordLength)
            return Fail(reason, "has a name too long");
        if (!in.Int(&variant) || variant < 0)
            return Fail(reason, "has a line without its variant");
    }
    return true;
}

bool CheckActorText(const std::string& text, std::string* reason)
{
    Tokens in(text);
    int count = 0;
    if (!in.Int(&count) || count < 0 || count > kMaxActorLines)
        return Fail(reason, "has no actor count");
    for (int i = 0; i < count; i++) {
        std::string name, skin;
        if (!in.Word(&name) || !in.Word(&skin))
            return Fail(reason, "ends before its last actor");
        if (static_cast<int>(name.size()) > kWordLength || static_cast<int>(skin.size()) > kWordLength)
            return Fail(reason, "has a name too long");
        // A skin names the actor's folder, which stays inside the content.
        int textureSet = 0;
        // The skin is checked in the form SplitTextureSet leaves it, and the fault message quotes
        // that form.
        SplitTextureSet(&skin, &textureSet);
        if (const char* fault = ContentNameFault(skin))
            return Fail(reason, "has the actor skin \"" + skin + "\" that " + fault);
    }
    return true;
}

bool CheckCameraEditText(const std::string& text, std::string* reason)
{
    Tokens in(text);
    float version = 0.0f;
    if (!in.Float(&version) || version != kCameraEditVersion)
        return Fail(reason, "is of another version");
    for (int i = 0; i < kCameraOrderCount; i++) {
        int c = 0;
        if (!in.Int(&c) || c < 0 || c >= kCameraOrderCount)
            return Fail(reason, "has a damaged camera order");
    }
    int edits = 0;
    if (!in.Int(&edits) || edits != kCameraEditCount)
        return Fail(reason, "has a damaged edit count");
    // 5 blocks of 123 numbers each: all 615 are read as floats, the ints among them included.
    for (int i = 0; i < kCameraEditCount * kCameraEditBlockNumbers; i++) {
        float value = 0.0f;
        if (!in.Float(&value))
            return Fail(reason, "ends inside a camera edit");
    }
    return true;
}

bool CheckLightText(const std::string& text, std::string* reason)
{
    Tokens in(text);
    float version = 0.0f;
    int choice = 0;
    if (!in.Float(&version) || version != kLightingVersion)
        return Fail(reason, "is of another version");
    // Only the presence of the choice is checked; its value is not range-checked.
    if (!in.Int(&choice))
        return Fail(reason, "has no lighting choice");
    return true;
}

// ---- The slot -------------------------------------------------------------------------------

void EnsureSlotModuleName(SlotProject& project)
{
    if (project.ModuleName().empty())
        project.SetModuleName(g_moduleName);
}

namespace {

// The stages of the module as a load meets them: the loaded sets', else the first entry of its
// stages' catalogue, read once here; without any, fault says why, in the catalogue's words.
std::vector<std::string> ModuleLocations(SlotProject& project, std::string* fault)
{
    std::vector<std::string> names;
    // Locations are taken in set order with duplicates kept; SlotFileList drops repeated file
    // names.
    for (int i = 0; i < project.LoadedSetCount(); i++)
        names.push_back(project.SetAt(i)->LocationName());
    if (!names.empty())
        return names;
    // Falls back to the program's module, the same name EnsureSlotModuleName would set.
    const std::string folder = "modules/" + (project.ModuleName().empty() ? g_moduleName : project.ModuleName());
    Catalogue locations;
    locations.Load(folder.c_str(), kLocationsUse.file);
    names = CatalogueStages(locations);
    // fault is written only when no stage is found; SlotLocations passes null and so gets no
    // message.
    if (names.empty() && fault)
        *fault = CatalogueFault(locations, kLocationsUse, ": ");
    return names;
}

// Each file of the list in the slot folder.
std::vector<std::string> PathsIn(const std::string& folder, const SlotFileSet& files)
{
    std::vector<std::string> paths;
    for (const std::string& name : files.names)
        paths.push_back(folder + "/" + name);
    return paths;
}

} // namespace

std::vector<std::string> SlotLocations(SlotProject& project) { return ModuleLocations(project, nullptr); }

std::vector<std::string> CatalogueStages(const Catalogue& locations)
{
    std::vector<std::string> names;
    // Only entry 0 counts, and its items are cut at kStageSetCount.
    if (const CatalogueEntry* places = locations.EntryAt(0))
        for (size_t i = 0; i < places->items.size() && static_cast<int>(i) < kStageSetCount; i++)
            names.push_back(places->items[i].name);
    return names;
}

// For example, stem "misc" with slot 3 gives "misc3.txt".
std::string SlotFileName(const std::string& stem, int slot) { return stem + std::to_string(slot) + ".txt"; }

// For example, kind "actor" with location "beach" gives "actor_beach", whose slot 3 file is
// "actor_beach3.txt".
std::string SetFileStem(const char* kind, const std::string& location) { return std::string(kind) + "_" + location; }

SlotFileSet SlotFileList(const std::string& sceneFileName, const std::vector<std::string>& locations, int slot)
{
    SlotFileSet files;
    const auto add = [&](const std::string& stem) {
        std::string name = SlotFileName(stem, slot);
        // Two stage sets on one location share its files.
        if (std::find(files.names.begin(), files.names.end(), name) == files.names.end())
            files.names.push_back(std::move(name));
    };
    add(sceneFileName);
    for (const char* kind : kRemakeKinds)
        add(kind);
    for (const std::string& location : locations)
        for (const char* kind : kSetKinds)
            add(SetFileStem(kind, location));
    // A version without its choice file whole is not as a save left it: which stages it was
    // saved with, and so which of its files are the program's, cannot be told.
    files.olderVersion = [slot](const std::string& folder, std::string* reason) {
        const std::string path = SlotFileIn(folder, kChoiceKind, slot);
        std::string text, why;
        FileRead read = FileRead::kMissing;
        if (!ReadWhole(path, &text, reason, &read))
            return read == FileRead::kRefused ? OlderVersion::kUnreadable : OlderVersion::kChanged;
        if (!CheckLocationsText(text, &why)) {
            Fail(reason, PathName(path) + " " + why);
            return OlderVersion::kChanged;
        }
        return OlderVersion::kAsSaved;
    };
    return files;
}

std::string SlotFileIn(const std::string& folder, const char* name, int slot)
{
    // A null name gives just "<folder>/<slot>.txt".
    return folder + "/" + SlotFileName(name ? name : "", slot);
}

std::vector<std::string> SlotFilePaths(SlotProject& project, const std::string& folder, int slot)
{
    // No folder means no paths, which SlotFileFaults treats as a slot that is not there.
    if (folder.empty())
        return {};
    EnsureSlotModuleName(project);
    return PathsIn(folder, SlotFileList(project.SceneFileName(), SlotLocations(project), slot));
}

bool CheckSlotFiles(SlotProject& project, int slot, std::string* reason)
{
    std::string fault;
    const std::string folder = project.SlotFolder(&fault);
    // The reason comes from SlotFolder's own fault.
    if (folder.empty())
        return Fail(reason, fault);
    // An interrupted save is finished or undone first: the slot is then one whole version.
    if (!RecoverSlotForUse(folder, slot, reason))
        return false;
    // The content is damaged, not the slot, which stays as it is.
    EnsureSlotModuleName(project);
    std::string noStages;
    const std::vector<std::string> locations = ModuleLocations(project, &noStages);
    // Missing stages stop the check with the catalogue's words; no file of the slot is read or
    // changed.
    if (locations.empty())
        return Fail(reason, noStages + "; the slot is kept as it was");
    // Files are checked in list order, and the first failure's reason is the one returned.
    for (const std::string& path : PathsIn(folder, SlotFileList(project.SceneFileName(), locations, slot)))
        if (!CheckFile(path, reason))
            return false;
    return true;
}

std::vector<std::string> SlotFileFaults(SlotProject& project, int slot)
{
    std::vector<std::string> faults;
    // SlotFolder(nullptr) drops the folder fault; with no folder the result is empty.
    const std::vector<std::string> paths = SlotFilePaths(project, project.SlotFolder(nullptr), slot);
    if (paths.empty())
        return faults;
    // The slot is there when any of its files is (or may be); then every missing file counts.
    if (std::all_of(paths.begin(), paths.end(), Absent))
        return faults;
    // Unlike CheckSlotFiles, every file is checked and every fault is kept, one per file.
    for (const std::string& path : paths) {
        std::string why;
        if (!CheckFile(path, &why))
            faults.push_back(why);
    }
    return faults;
}

bool RecoverSlotForUse(const std::string& folder, int slot, std::string* reason)
{
    std::string fault;
    const SlotRecovery recovery = RecoverSlot(folder, slot, &fault);
    if (SlotUsable(recovery))
        return true;
    return Fail(reason, SlotRefusalReason(recovery, fault));
}

std::string SlotRefusalReason(SlotRecovery recovery, const std::string& fault)
{
    // kBusy gives the fault alone; kUnknown gets the unchecked head, and any other refusal the
    // unfinished head, such as "its last save could not be finished:\n" followed by the fault.
    if (recovery == SlotRecovery::kBusy)
        return fault;
    return (recovery == SlotRecovery::kUnknown ? kUncheckedSaveHead : kUnfinishedSaveHead) + (":\n" + fault);
}

bool SaveSlotWhole(SlotProject& project, int slot)
{
    // The slot in use is saved first, because SaveSlot makes its argument the slot in use even
    // when the save fails.
    const int previousSlot = project.Slot();
    if (project.SaveSlot(slot))
        return true;
    // Restoring the slot number leaves the project pointing at the slot it held before the failed
    // save.
    project.SetSlot(previousSlot);
    return false;
}
