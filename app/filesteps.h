// The file operations of the save slots and the export's file, one function each. Every call is
// one operation: it is counted, and it fails as the system makes it fail or as the test seam
// below says, with the system's error in errno (or returned). What an answer means is the
// caller's own rule; here nothing is retried, removed or reported.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// The kinds of file operation, by which the test seam refuses one.
enum class FileStep {
    kLook,            // lstat of a name, fstat of a descriptor
    kOpen,            // an open for reading (a file, or a folder to lock)
    kRead,            // a read
    kList,            // opendir and each readdir
    kLock,            // flock
    kCreate,          // an open that makes (or empties) a file
    kWrite,           // a write
    kFlush,           // fsync of a file or of a folder
    kClose,           // close of a written file
    kRename,          // a rename that may replace a file
    kRenameNoReplace, // a rename that never replaces one
    kLink,            // a hard link
    kUnlink,          // a removal
    kMark,            // a change of a file's mode
    kFolder,          // a folder on the way to a file looked up (stat, links followed), or opened to list
    kMakeFolder,      // mkdir
};

// The folder part of a path (empty without one) and its name part.
std::string PathFolder(const std::string& path);
std::string PathName(const std::string& path);
// "<file>: <the system's reason for error>", the file as given: the whole path, or the name alone
// where the folder goes without saying (the slot messages name their files so).
std::string FileFault(const std::string& file, int error);
// FileFault of the file's name alone: "light_jail3.txt: Operation not permitted".
std::string NameFault(const std::string& path, int error);
std::string NameFault(const std::string& path, const char* what, int error);
// "<file> could not be <what> (<the system's reason for error>)", the file as given.
std::string FileFault(const std::string& file, const char* what, int error);
// What a file that is something else is told with: a folder as a folder, anything else (a pipe,
// a link) as not a file. NotAFileFault gives the words for what is there, by its mode.
constexpr const char* kNotAFileFault = "is not a file";
constexpr const char* kFolderNotAFileFault = "is a folder, not a file";
const char* NotAFileFault(mode_t mode);
// Gives why in reason (when given) and false: the way out of a function that fails with a reason.
bool Fail(std::string* reason, const std::string& why);
// Whether a non-blocking lock failed only because another holds it.
bool WouldBlock(int error);

// 0 when something is at path (itself, not where a link leads), else the system's error
// (ENOENT: nothing is there). regular tells whether it is a regular file; st, when given, gets
// what lstat says.
int LookStep(const std::string& path, bool* regular = nullptr, struct stat* st = nullptr);
// fstat of fd, the file at path; 0 or the system's error.
int LookAtStep(int fd, const std::string& path, struct stat* st);
// What stat says of the folder at path (links followed), a folder on the way to a file or a name
// looked up in one ("<folder>/."); 0 or the system's error.
int LookUpFolderStep(const std::string& path, struct stat* st);
// Opens the folder at path for listing; -1 on failure.
int OpenFolderStep(const std::string& path);
// Makes the folder at path with mode; 0 or the system's error.
int MakeFolderStep(const std::string& path, mode_t mode);
// Opens path with flags (O_RDONLY and any of O_DIRECTORY, O_NOFOLLOW, O_NONBLOCK); -1 on failure.
int OpenStep(const std::string& path, int flags);
// Opens the file at path for reading through stdio in mode ("rt", "rb"); nullptr when it cannot
// be opened (errno set). No path is no file (ENOENT), and nothing is tried.
std::FILE* OpenReadStep(const std::string& path, const char* mode);
// Creates (or empties) a file for writing; -1 when it cannot be made.
int CreateStep(const std::string& path);
// Creates a file that must not be there yet (EEXIST when it is); -1 when it cannot be made.
int CreateNewStep(const std::string& path);
// Writes text into fd, the new file at path, in blocks, flushes it to the disk and closes fd
// (also on failure); false with the reason ("write failed (Input/output error)").
bool FinishFile(int fd, const std::string& path, const std::string& text, std::string* reason);
// CreateStep and FinishFile.
bool WriteFlushed(const std::string& path, const std::string& text, std::string* reason);
// Flushes fd, the file at path, to the disk; 0 or -1.
int SyncStep(int fd, const std::string& path);
// Closes fd, the written file at path (closed also when it fails); 0 or -1.
int CloseStep(int fd, const std::string& path);
// Flushes a folder's entries (renames, removals) to the disk; false on failure.
bool FlushFolder(const std::string& folder);
// Renames, replacing a file at to.
bool RenameStep(const std::string& from, const std::string& to);
// Renames, never over a file at to (EEXIST); EINVAL or ENOSYS where the file system lacks it.
bool RenameNoReplaceStep(const std::string& from, const std::string& to);
// A hard link to from under to.
bool LinkStep(const std::string& from, const std::string& to);
// Removes a file.
bool UnlinkStep(const std::string& path);
// Removes a file: 0 when it is gone (removed, or "no such file"), else the system's error.
int RemoveStep(const std::string& path);
// flock of fd, the file or folder at path; 0 or -1.
int LockStep(int fd, int operation, const std::string& path);
// Gives fd, the file at path, the mode; 0 or -1.
int ModeStep(int fd, const std::string& path, mode_t mode);
// The names in a folder but "." and ".."; 0, or the system's error when the folder cannot be
// listed whole (the names are then empty).
int ListFolderStep(const std::string& folder, std::vector<std::string>* names);

// What a whole read of a file came to.
enum class FileRead {
    kRead,     // the text, whole
    kMissing,  // no such file
    kRefused,  // the system refused to open or read it: its error is given
    kNotAFile, // something else is there (a folder, a pipe): nothing was read or waited for
    kTooLarge  // larger than the limit
};
// Reads the file at path whole, at most limit bytes; the system's error for kMissing and kRefused,
// and for kNotAFile the mode of what is there (when mode is given; 0 when it cannot be told).
FileRead ReadWholeStep(const std::string& path, size_t limit, std::string* text, int* error, mode_t* mode = nullptr);

// The test seam. Operations are counted from 0 since the last FailOperation, FailFrom or
// PauseAtOperation; the operations that change the disk (create, write, flush, rename, link,
// unlink, a mode change, a folder made) are counted apart, as changes, from 0 since the last
// StopAt or PauseAt.
namespace filesteps {
// A step of that kind on the file or folder of that name ("*": any) fails with error, until
// cleared. A rename, link or removal goes by the name it changes (the target of a rename); a
// file's own flush, writes and close by the file's name.
void Refuse(FileStep step, const std::string& name, int error);
void ClearRefused();
// Operation n fails with error (n -1: none).
void FailOperation(long n, int error);
// Operation n fails with error, and so does every later change with laterError (EROFS: a disk
// that went read-only after an error).
void FailFrom(long n, int error, int laterError);
long Operations();
// Just before operation n, hook runs (once); -1: never.
void PauseAtOperation(long n, std::function<void()> hook);
// Each operation is told to watcher (its kind and path) before it is done; nullptr: none.
void Watch(std::function<void(FileStep step, const std::string& path)> watcher);
// The process kills itself with SIGKILL just before change number stop (-1: never).
void StopAt(long stop);
// Just before change number n, hook runs (once); -1: never.
void PauseAt(long n, std::function<void()> hook);
long Changes();
} // namespace filesteps
