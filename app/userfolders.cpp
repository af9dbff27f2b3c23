#include "userfolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "filesteps.h"
#include "vekreport.h"
#include "win32/win32.h"

namespace {

win32::HKEY g_registryKey = nullptr;
constexpr mode_t kFolderMode = 0755;

// Folders already reported as impossible to make: one report each, however often they are asked
// for.
std::set<std::string> g_reportedFolders;

// What stopped a walk through the folders of a path.
enum class WalkStop { kNone, kMissing, kMkdirFailed, kNotAFolder, kRefused };

struct Walk
{
    WalkStop stop = WalkStop::kNone;
    std::string folder; // where it stopped
    int error = 0;      // the system's reason; 0 for a file in a folder's place
    const char* what{}; // for kRefused: what the folder refuses ("searched", "listed", "looked up")
};

// Walks the folders of path, parents first, making each missing ("no such file") one when make
// is set, else stopping at it. Stops at the first folder that cannot be made, that is not a
// folder, or that a look-up is refused at: for "Permission denied" that is the folder above,
// which may not be searched.
Walk WalkFolders(const std::string& path, bool make)
{
    for (size_t pos = 1; pos <= path.size(); pos++) {
        if (pos != path.size() && path[pos] != '/')
            continue;
        const std::string part = path.substr(0, pos);
        struct stat st;
        const int error = LookUpFolderStep(part, &st);
        if (error == 0) {
            if (!S_ISDIR(st.st_mode))
                return {WalkStop::kNotAFolder, part, 0};
            continue;
        }
        if (error == ENOTDIR)
            return {WalkStop::kNotAFolder, part, error};
        if (error != ENOENT) {
            const size_t slash = part.rfind('/');
            if (error == EACCES && slash != 0)
                return {WalkStop::kRefused, part.substr(0, slash), error, "searched"};
            return {WalkStop::kRefused, part, error, "looked up"};
        }
        if (!make)
            return {WalkStop::kMissing, part, error};
        if (const int made = MakeFolderStep(part, kFolderMode); made != 0 && made != EEXIST)
            return {WalkStop::kMkdirFailed, part, made};
    }
    return {};
}

// Whether the folder at path, which is there, can be searched (a name looked up in it) and listed.
Walk EnterFolder(const std::string& path)
{
    struct stat st;
    if (const int error = LookUpFolderStep(path + "/.", &st); error != 0)
        return {WalkStop::kRefused, path, error, "searched"};
    const int fd = OpenFolderStep(path);
    if (fd < 0)
        return {WalkStop::kRefused, path, errno, "listed"};
    close(fd);
    return {};
}

// "The folder <folder> cannot be made: <reason>", reported once per folder when made is set (a
// look-up makes nothing, and leaves the telling to its caller).
std::string CannotBeMade(const Walk& walk, bool made)
{
    const std::string why = "The folder " + walk.folder +
                            " cannot be made: " + (walk.error != 0 ? std::strerror(walk.error) : kFileInPlaceFault);
    if (made && g_reportedFolders.insert(walk.folder).second)
        vekReportText(why.c_str(), 2);
    return why;
}

// Creates every missing folder of path, parents first. Only "no such file" makes a folder
// missing: a folder the system will not let be looked up is not made, and the path is given as
// it is, so that what is done in it meets the system's own reason. The first folder that cannot
// be made (mkdir's reason, or a file in its place) is reported (once) and given as the fault.
bool EnsureFolder(const std::string& path, std::string* fault)
{
    if (path.empty())
        return Fail(fault, "no folder is named");
    const Walk walk = WalkFolders(path, true);
    return (walk.stop != WalkStop::kMkdirFailed && walk.stop != WalkStop::kNotAFolder) ||
           Fail(fault, CannotBeMade(walk, true));
}

FolderLookup Folder(const std::string& path, bool make)
{
    FolderLookup result;
    Walk walk = WalkFolders(path, make);
    if (walk.stop == WalkStop::kNone)
        walk = EnterFolder(path);
    switch (walk.stop) {
    case WalkStop::kNone:
    case WalkStop::kMissing:
        result.path = path;
        return result;
    case WalkStop::kMkdirFailed:
    case WalkStop::kNotAFolder:
        result.block = FolderBlock::kCannotBeMade;
        result.fault = CannotBeMade(walk, make);
        break;
    case WalkStop::kRefused:
        result.block = FolderBlock::kRefused;
        result.fault = walk.folder + " cannot be " + walk.what + " (" + std::strerror(walk.error) + ")";
        break;
    }
    result.blocking = walk.folder;
    return result;
}

FolderLookup UserSubfolder(int kind, const std::string& name, bool make)
{
    FolderLookup result;
    const std::string base = UserFolderPath(kind, &result.fault);
    if (base.empty()) {
        result.block = FolderBlock::kCannotBeMade;
        return result;
    }
    return Folder(base + "/" + name, make);
}

} // namespace

FolderLookup LookUpFolder(const std::string& path) { return Folder(path, false); }

FolderLookup MakeFolder(const std::string& path) { return Folder(path, true); }

std::string UserFolderPath(int kind, std::string* fault)
{
    if (kind < USER_FOLDER_DOCUMENTS || kind > USER_FOLDER_APPDATA) {
        Fail(fault, "no such folder");
        return {};
    }
    const bool appData = kind == USER_FOLDER_APPDATA;
    std::string base = win32::GetShellFolder(appData ? win32::CSIDL_APPDATA : win32::CSIDL_PERSONAL);
    if (base.empty()) {
        const char* text = appData ? "No application data folder" : "No documents folder";
        if (g_reportedFolders.insert(text).second)
            vekReportText(text, 2);
        Fail(fault, appData ? "there is no application data folder" : "there is no documents folder");
        return {};
    }
    std::string path = base;
    switch (kind) {
    case USER_FOLDER_MODS:
        path += "/Scenoria/My Mods";
        break;
    case USER_FOLDER_VIDEOS:
        path += "/My Videos";
        break;
    case USER_FOLDER_APPDATA:
        path += "/Ostrova/Scenoria";
        break;
    default:
        break;
    }
    return path;
}

std::string GetUserFolder(int kind, std::string* fault)
{
    const std::string path = UserFolderPath(kind, fault);
    // The documents folder itself is only looked up, never made.
    if (path.empty() || kind == USER_FOLDER_DOCUMENTS)
        return path;
    return EnsureFolder(path, fault) ? path : std::string();
}

std::string SlotFolderName(int songIndex)
{
    char name[32];
    snprintf(name, sizeof name, "music%02d", songIndex + 1);
    return name;
}

FolderLookup LookUpUserSubfolder(int kind, const std::string& name) { return UserSubfolder(kind, name, false); }

FolderLookup MakeUserSubfolder(int kind, const std::string& name) { return UserSubfolder(kind, name, true); }

bool OpenRegistryKey(const char* subKey)
{
    std::string path = "Software\\Quorvel\\vekEngine";
    if (subKey) {
        path += "\\";
        path += subKey;
    }
    return win32::RegOpenKeyA(win32::HKEY_CURRENT_USER, path.c_str(), &g_registryKey) == win32::ERROR_SUCCESS;
}

bool FileExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}
