// The file of one export. While it is written it has a temporary name in the videos folder,
// "scenoria%03d.<extension>.part", locked by its writer for as long as the writer runs (where the
// file system gives locks) and written through that one descriptor; it gets its final name
// "scenoria%03d.<extension>" only once it is whole (flushed and closed), and never in place of a
// file that is there. A cancel or a failure to finish it removes it; a whole video that no way can
// name stays under its temporary name, made read-only. Start-up removes the temporary files that
// no running writer holds (those of a writer that died), and leaves those it cannot test and the
// read-only ones.
#pragma once

#include <string>
#include <vector>

#include "userfolders.h"

// What a temporary export's name ends with.
constexpr const char* kExportWritingSuffix = ".part";
// Export numbers run from 1 to 99.
constexpr int kFirstExportNumber = 1;
constexpr int kLastExportNumber = 99;
// What a folder where every number's name is taken is told with, after "all" or "All": "video
// names from scenoria001 to scenoria099 are taken".
std::string EveryNameTaken();

class ExportFile
{
public:
    // What became of a written file that was to be kept.
    enum class Kept {
        kNamed,    // it has its final name
        kNothing,  // it could not be flushed or closed (or nothing was written): it is removed
        kUnnamed,  // whole, but no way could name it: it stays under its temporary name, read-only
        kUnmarked, // the same, but it could not be made read-only: a later start-up may remove it
        kLost,     // no way could name it, and its temporary file is gone too
    };

    ExportFile() = default;
    // A file still held is discarded.
    ~ExportFile();
    ExportFile(const ExportFile&) = delete;
    ExportFile& operator=(const ExportFile&) = delete;

    // What a reservation came to.
    enum class Reserved {
        kHeld,           // the temporary file is made and held
        kEveryNameTaken, // no number from 1 to 99 has both names free
        kFolderRefused,  // a name in the folder cannot be looked up: the fault is NameRefusal's
        kNotMade,        // the temporary file cannot be made, or made writable
    };
    // Takes the first number from 1 to 99 whose final and temporary names are both free in
    // folder (only "no such file" is free), and creates and locks its temporary file, writable by
    // its owner; a lock the file system cannot give is logged and done without. Anything but
    // kHeld with the reason, for kNotMade "<folder>/scenoria001.avi.part could not be made
    // (Permission denied)" or "... could not be made writable (...)".
    Reserved Reserve(const std::string& folder, const char* extension, std::string* fault);
    bool Held() const { return m_held; }
    // The descriptor the video is written through, open for writing on the temporary file; -1
    // when none is held.
    int Descriptor() const { return m_fd; }
    // The final name the video will have, and the temporary file it is written to.
    const std::string& FinalPath() const { return m_finalPath; }
    const std::string& WritingPath() const { return m_writingPath; }

    // The written file flushed and closed, then given its final name (the next free one should
    // another file have taken it meanwhile) and the folder flushed. Anything but kNamed with the
    // reason: for kNothing "<folder>/scenoria001.avi.part could not be closed (Input/output
    // error)", for the others why no name could be given ("scenoria001.avi: Permission denied", a
    // name in the folder); kLost when the temporary file was removed meanwhile.
    Kept Keep(std::string* fault);
    // Removes the temporary file.
    void Discard();

private:
    // Whether the written file still has its temporary name (it was not removed meanwhile).
    bool HasWritingName() const;
    // Takes the write bits off the written file; false with errno.
    bool MakeReadOnly();
    void Release();

    std::string m_folder;
    std::string m_extension;
    std::string m_finalPath;
    std::string m_writingPath;
    bool m_held = false;
    int m_fd = -1; // the temporary file, open for writing and locked
};

// What a folder whose look-up (LookUpFolder, MakeFolder) found a folder that refuses is told
// with: the look-up's fault when that is the folder itself ("<folder> cannot be searched
// (Permission denied)", or "listed"), else after "<folder> cannot be reached: " (one on its way).
std::string FolderRefusal(const std::string& folder, const FolderLookup& found);
// Why a look-up of name in folder failed with error: FolderRefusal's when a walk through the
// folder finds one that refuses, else "<folder> cannot be searched for scenoria001.avi
// (Input/output error)".
std::string NameRefusal(const std::string& folder, const std::string& name, int error);

// "scenoria%03d" and "scenoria%03d.<extension>" for number n.
std::string ExportStem(int n);
std::string ExportFileName(int n, const char* extension);
// Whether name is a temporary export's name ("scenoria001.avi.part").
bool IsExportWritingName(const std::string& name);

// What a start-up did with a folder's temporary exports.
struct StaleExports
{
    std::vector<std::string> removed; // the names of those no running writer held
    std::vector<std::string> left;    // for the log, one line each for those it could not remove
};
// Removes every temporary export in folder that no running writer holds, tested with a shared lock
// on a descriptor open for reading. Left, and said why: one whose lock fails otherwise than "would
// block" (it cannot be tested), one that cannot be opened or removed, and a read-only one (a whole
// video that could not be named). Those a running writer holds are left without a word, and a
// folder never made holds none.
StaleExports RemoveStaleExports(const std::string& folder);
