#include "win32/win32.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace win32 {

namespace {

bool Exists(const std::string& path)
{
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0;
}

std::string Normalised(const char* path)
{
    std::string p = path ? path : "";
    for (char& c : p)
        if (c == '\\')
            c = '/';
    return p;
}

std::string Joined(const std::string& folder, const std::string& name)
{
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string AsciiLower(const std::string& s)
{
    std::string lower = s;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// What resolution has learnt, kept between calls: the entries of the folders read (by ASCII
// lower-case name, the first entry in reading order for each) and the paths resolved. Nothing
// here is trusted blindly: a resolved path is used while it exists, a listed entry while it
// exists, and a folder is read again when a name is missing from its listing, so files made,
// removed or renamed since are found as the folder now holds them.
struct PathCache
{
    static constexpr size_t kMaxPaths = 8192;
    static constexpr size_t kMaxFolders = 1024;
    std::mutex mutex;
    std::unordered_map<std::string, std::string> resolved;
    std::unordered_map<std::string, std::unordered_map<std::string, std::string>> listings;
};

PathCache& Cache()
{
    static PathCache cache;
    return cache;
}

// Reads folder's entries into the cache; false when it cannot be opened.
bool ReadListing(PathCache& cache, const std::string& folder)
{
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) {
        cache.listings.erase(folder);
        return false;
    }
    if (cache.listings.size() >= PathCache::kMaxFolders)
        cache.listings.clear();
    std::unordered_map<std::string, std::string>& entries = cache.listings[folder];
    entries.clear();
    while (dirent* e = readdir(dir))
        entries.emplace(AsciiLower(e->d_name), e->d_name);
    closedir(dir);
    return true;
}

// The entry of folder whose name equals part without regard to ASCII case; "" when none.
std::string MatchEntry(PathCache& cache, const std::string& folder, const std::string& part)
{
    const std::string key = AsciiLower(part);
    auto listing = cache.listings.find(folder);
    if (listing != cache.listings.end()) {
        auto entry = listing->second.find(key);
        if (entry != listing->second.end() && Exists(Joined(folder, entry->second)))
            return entry->second;
    }
    if (!ReadListing(cache, folder))
        return {};
    const auto& entries = cache.listings[folder];
    auto entry = entries.find(key);
    return entry != entries.end() ? entry->second : std::string();
}

// Resolves part by part; false when some part matches nothing.
bool ResolveParts(PathCache& cache, const std::string& path, std::string* out)
{
    std::string built = path.size() > 0 && path[0] == '/' ? "/" : "";
    size_t i = 0;
    while (i <= path.size()) {
        size_t end = path.find('/', i);
        if (end == std::string::npos)
            end = path.size();
        std::string part = path.substr(i, end - i);
        i = end + 1;
        if (part.empty())
            continue;
        std::string next = Joined(built, part);
        if (part != "." && part != ".." && !Exists(next)) {
            std::string match = MatchEntry(cache, built, part);
            if (match.empty())
                return false;
            next = Joined(built, match);
        }
        built = next;
    }
    *out = built;
    return true;
}

} // namespace

std::string ResolveContentPath(const char* path)
{
    std::string p = Normalised(path);
    if (p.empty() || Exists(p))
        return p;
    PathCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    auto known = cache.resolved.find(p);
    if (known != cache.resolved.end()) {
        if (Exists(known->second))
            return known->second;
        cache.resolved.erase(known);
    }
    std::string resolved;
    if (!ResolveParts(cache, p, &resolved))
        return p;
    if (cache.resolved.size() >= PathCache::kMaxPaths)
        cache.resolved.clear();
    cache.resolved.emplace(p, resolved);
    return resolved;
}

std::string ExecutableFolder()
{
    std::string path(PATH_MAX, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<size_t>(length) >= path.size()) {
        if (length >= 0)
            errno = ENAMETOOLONG;
        return {};
    }
    path.resize(static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

namespace {

std::function<void(const std::string&)>& ContentReadWatch()
{
    static std::function<void(const std::string&)> watch;
    return watch;
}

} // namespace

void WatchContentReads(std::function<void(const std::string& path)> watch) { ContentReadWatch() = std::move(watch); }

void NoteContentRead(const std::string& path)
{
    if (ContentReadWatch())
        ContentReadWatch()(path);
}

FILE* OpenContentFile(const char* path, const char* mode)
{
    if (!path || !*path || !mode)
        return nullptr;
    const bool writing = std::strpbrk(mode, "wa+") != nullptr;
    if (!writing) {
        const std::string resolved = ResolveContentPath(path);
        NoteContentRead(resolved);
        return fopen(resolved.c_str(), mode);
    }
    std::string p = Normalised(path);
    const size_t slash = p.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        std::string folder = ResolveContentPath(p.substr(0, slash).c_str());
        p = folder + p.substr(slash);
    }
    return fopen(p.c_str(), mode);
}

} // namespace win32
