#include "userfolders.h"

#include <sys/stat.h>

#include <set>
#include <string>

#include "vekreport.h"
#include "win32/win32.h"

namespace {

win32::HKEY g_registryKey = nullptr;

// Folders already reported as impossible to make: one report each, however often they are asked
// for.
std::set<std::string> g_reportedFolders;

bool Fail(std::string* fault, const std::string& why)
{
    if (fault)
        *fault = why;
    return false;
}

// Creates every missing folder of path, parents first; the first one that fails is reported
// (once) and given as the fault.
bool EnsureFolder(const std::string& path, std::string* fault)
{
    if (path.empty())
        return Fail(fault, "no folder is named");
    for (size_t pos = 1; pos <= path.size(); pos++) {
        if (pos != path.size() && path[pos] != '/')
            continue;
        const std::string part = path.substr(0, pos);
        if (win32::FolderExists(part))
            continue;
        if (win32::CreateFolder(part))
            continue;
        if (g_reportedFolders.insert(part).second) {
            const std::string text = "Could not create the folder " + part;
            vekReportText(text.c_str(), 2);
        }
        struct stat st;
        const bool inTheWay = stat(part.c_str(), &st) == 0;
        return Fail(fault, "the folder " + part + " cannot be made" + (inTheWay ? " (a file is in its place)" : ""));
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
