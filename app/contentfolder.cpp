/*
 * Finds the folder that holds the content and makes it the working folder. The current working
 * folder is accepted as it is when it has an art subfolder; otherwise the content folder beside
 * the executable is checked and entered with chdir. When both fail, the fault joins each folder's
 * reason in that order.
 */
#include "contentfolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "win32/win32.h"

namespace {

// The folder of the content that every content path starts from.
constexpr const char* kArtFolder = "art";
// The folder beside the executable where the build puts the content.
constexpr const char* kBuiltContentFolder = "content";

// Whether folder holds the content; otherwise what stands in the way, naming folder.
bool HoldsContent(const std::string& folder, std::string* why)
{
    const std::string art = folder + "/" + kArtFolder;
    struct stat st;
    if (stat(art.c_str(), &st) != 0) {
        // errno is kept before the strings are built; a missing path, or a non-folder along it,
        // reads as no art folder, and any other error is given with its text.
        const int error = errno;
        *why = error == ENOENT || error == ENOTDIR ? folder + " holds no " + kArtFolder + " folder"
                                                   : art + " cannot be looked up (" + std::strerror(error) + ")";
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *why = art + " is not a folder";
        return false;
    }
    return true;
}

} // namespace

bool EnterContentFolder(std::string* fault)
{
    std::error_code ec;
    const std::filesystem::path working = std::filesystem::current_path(ec);
    std::string workingWhy;
    if (ec)
        workingWhy = "the working folder cannot be told (" + ec.message() + ")";
    else if (HoldsContent(working.string(), &workingWhy))
        return true;

    std::string builtWhy;
    const std::string folder = win32::ExecutableFolder();
    if (folder.empty()) {
        builtWhy = std::string("the program's own folder cannot be told (") + std::strerror(errno) + ")";
    } else {
        const std::string built = folder + "/" + kBuiltContentFolder;
        if (HoldsContent(built, &builtWhy)) {
            if (chdir(built.c_str()) == 0)
                return true;
            builtWhy = built + " cannot be entered (" + std::strerror(errno) + ")";
        }
    }
    *fault = "Scenoria finds no content to start with: " + workingWhy + "; " + builtWhy + ".";
    return false;
}
