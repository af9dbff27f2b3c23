// The user's folders, the file check and the engine's registry key.
#pragma once

#include <string>

enum UserFolderKind {
    USER_FOLDER_DOCUMENTS = 0,
    USER_FOLDER_MODS = 1,
    USER_FOLDER_VIDEOS = 2,
    USER_FOLDER_APPDATA = 3,
};

// The folder of a kind without a trailing separator, its missing ("no such file") folders
// created on the way. Empty for an unknown kind, or when the folder cannot be found or created:
// then fault, when given, says why ("The folder ... cannot be made: Permission denied"). Each
// folder that cannot be made is reported once. A folder on the way that the system refuses to
// look up is not missing: the path is given, and what is done in it meets that refusal.
std::string GetUserFolder(int kind, std::string* fault = nullptr);
// The path of the folder of a kind as GetUserFolder gives it, without making any folder.
std::string UserFolderPath(int kind, std::string* fault = nullptr);
// What keeps a folder from being used: nothing; a folder on the way that cannot be made (mkdir's
// reason, or a file in its place: nothing can be below it); or a folder on the way, the folder
// itself included, that the system refuses to search or list (any reason but "no such file"),
// which is left as it is.
enum class FolderBlock { kNone, kCannotBeMade, kRefused };
constexpr const char* kFileInPlaceFault = "a file is in its place";
struct FolderLookup
{
    std::string path; // empty unless block is kNone
    FolderBlock block = FolderBlock::kNone;
    // "The folder <folder> cannot be made: <reason>", or for the folder that refuses
    // "<folder> cannot be searched (<reason>)" ("listed", "looked up").
    std::string fault;
    std::string blocking; // that folder, when it is known
};
// The folder at path, nothing made: its path when every folder on the way that is there can be
// searched and the folder itself, when there, can be searched and listed. A folder that is
// missing ("no such file") is no block: what is read in it is missing. A file in a folder's place
// is told as a folder that cannot be made, but not reported: nothing was to be made.
FolderLookup LookUpFolder(const std::string& path);
// The same with the missing folders made; a folder that cannot be made is reported once.
FolderLookup MakeFolder(const std::string& path);
// "music%02d" with song index + 1: the folder of a song's save slots below My Mods.
std::string SlotFolderName(int songIndex);
// LookUpFolder and MakeFolder of the folder name below the folder of a kind.
FolderLookup LookUpUserSubfolder(int kind, const std::string& name);
FolderLookup MakeUserSubfolder(int kind, const std::string& name);

// Whether something is at the path.
bool FileExists(const std::string& path);

// Opens "Software\Quorvel\vekEngine" (with "\" and the sub-key when given) under the current
// user, without creating it. Whether it opened.
bool OpenRegistryKey(const char* subKey);
