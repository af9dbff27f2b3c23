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
// The folder name below the folder of a kind, created when missing; as GetUserFolder.
std::string GetUserSubfolder(int kind, const std::string& name, std::string* fault = nullptr);

// Whether something is at the path.
bool FileExists(const std::string& path);

// Opens "Software\Quorvel\vekEngine" (with "\" and the sub-key when given) under the current
// user, without creating it. Whether it opened.
bool OpenRegistryKey(const char* subKey);
