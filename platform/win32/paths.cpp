#include "win32/win32.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

namespace win32 {

namespace {

bool Exists(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0;
}

std::string Normalised(const char* path) {
    std::string p = path ? path : "";
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

// The entry of folder whose name equals part without regard to ASCII case; "" when none.
std::string MatchEntry(const std::string& folder, const std::string& part) {
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return {};
    std::string found;
    while (dirent* e = readdir(dir)) {
        if (strcasecmp(e->d_name, part.c_str()) == 0) {
            found = e->d_name;
            break;
        }
    }
    closedir(dir);
    return found;
}

// Resolves part by part; false when some part matches nothing.
bool ResolveParts(const std::string& path, std::string* out) {
    std::string built = path.size() > 0 && path[0] == '/' ? "/" : "";
    size_t i = 0;
    while (i <= path.size()) {
        size_t end = path.find('/', i);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(i, end - i);
        i = end + 1;
        if (part.empty()) continue;
        std::string next = built.empty() || built.back() == '/' ? built + part : built + "/" + part;
        if (part != "." && part != ".." && !Exists(next)) {
            std::string match = MatchEntry(built, part);
            if (match.empty()) return false;
            next = built.empty() || built.back() == '/' ? built + match : built + "/" + match;
        }
        built = next;
    }
    *out = built;
    return true;
}

}  // namespace

std::string ResolveContentPath(const char* path) {
    std::string p = Normalised(path);
    if (p.empty() || Exists(p)) return p;
    std::string resolved;
    return ResolveParts(p, &resolved) ? resolved : p;
}

FILE* OpenContentFile(const char* path, const char* mode) {
    if (!path || !*path || !mode) return nullptr;
    const bool writing = std::strpbrk(mode, "wa+") != nullptr;
    if (!writing) return fopen(ResolveContentPath(path).c_str(), mode);
    std::string p = Normalised(path);
    const size_t slash = p.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        std::string folder = ResolveContentPath(p.substr(0, slash).c_str());
        p = folder + p.substr(slash);
    }
    return fopen(p.c_str(), mode);
}

}  // namespace win32
