#include "userfolders.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>

#include "vekreport.h"
#include "win32/win32.h"

namespace {

win32::HKEY g_registryKey = nullptr;
constexpr mode_t kFolderMode = 0755;

// Folders already reported as impossible to make: one report each, however often they are asked
// for.
std::set<std::string> g_reportedFolders;

bool Fail(std::string* fault, const std::string& why)
{
    if (fault)
        *fault = why;
    return false;
}

// Creates every missing folder of path, parents first. Only "no such file" makes a folder
// missing: a folder the system will not let be looked up is not made, and the path is given as
// it is, so that what is read in it meets the system's own reason. The first folder that
// cannot be made is reported (once) and given as the fault, with mkdir's reason.
bool EnsureFolder(const std::string& path, std::string* fault)
{
    if (path.empty())
        return Fail(fault, "no folder is named");
    for (size_t pos = 1; pos <= path.size(); pos++) {
        if (pos != path.size() && path[pos] != '/')
            continue;
        const std::string part = path.substr(0, pos);
        struct stat st;
        if (stat(part.c_str(), &st) == 0 || errno != ENOENT)
            continue;
        if (mkdir(part.c_str(), kFolderMode) == 0 || errno == EEXIST)
            continue;
        const std::string why = "The folder " + part + " cannot be made: " + std::strerror(errno);
        if (g_reportedFolders.insert(part).second)
            vekReportText(why.c_str(), 2);
        return Fail(fault, why);
    }
    return true;
}

} // namespace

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

std::string GetUserSubfolder(int kind, const std::string& name, std::string* fault)
{
    const std::string base = GetUserFolder(kind, fault);
    if (base.empty())
        return {};
    const std::string path = base + "/" + name;
    return EnsureFolder(path, fault) ? path : std::string();
}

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
