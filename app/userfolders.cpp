#include "userfolders.h"

#include <string>

#include "vekreport.h"
#include "win32/win32.h"

namespace {

win32::HKEY g_registryKey = nullptr;

// Creates every missing folder of path, parents first; reports the first one that fails.
bool EnsureFolder(const std::string& path)
{
    if (path.empty())
        return false;
    for (size_t pos = 1; pos <= path.size(); pos++) {
        if (pos != path.size() && path[pos] != '/')
            continue;
        const std::string part = path.substr(0, pos);
        if (win32::FolderExists(part))
            continue;
        if (!win32::CreateFolder(part)) {
            const std::string text = "Could not create the folder " + part;
            vekReportText(text.c_str(), 2);
            return false;
        }
    }
    return true;
}

} // namespace

std::string GetUserFolder(int kind)
{
    if (kind < USER_FOLDER_DOCUMENTS || kind > USER_FOLDER_APPDATA)
        return {};
    const bool appData = kind == USER_FOLDER_APPDATA;
    std::string base = win32::GetShellFolder(appData ? win32::CSIDL_APPDATA : win32::CSIDL_PERSONAL);
    if (base.empty()) {
        vekReportText(appData ? "No application data folder" : "No documents folder", 2);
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
    if (kind == USER_FOLDER_DOCUMENTS) {
        // The documents folder itself is only looked up, never made.
        return path;
    }
    return EnsureFolder(path) ? path : std::string();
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
