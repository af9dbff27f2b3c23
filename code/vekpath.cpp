/*
 * Implements the path-name helpers on string views, the resets and copy of the small records, and
 * the contained-name check. NameOffset, ExtensionDot and Title scan the path by index. The char*
 * wrappers turn empty results into null and otherwise return new[] copies made by NewString. The
 * adjacency table's copy rebases its internal pointers, and vekIsContainedName is the fault check
 * with no length limit.
 */
#include "vekpath.h"

#include <cstring>
#include <functional>

namespace {

bool IsSlash(char c) { return c == '/' || c == '\\'; }

int32_t NameOffset(std::string_view path)
{
    // For "maps/level.one.vek" the last separator is the '/' at index 4, giving 5; "dir/" ends
    // with its separator and gives 0.
    int32_t n = static_cast<int32_t>(path.size());
    int32_t last = -1;
    for (int32_t i = 0; i < n; ++i) {
        char c = path[i];
        bool separator = IsSlash(c) || c == ':';
        // A dot counts only when another dot or a slash follows it, as in "../".
        if (c == '.' && i + 1 < n) {
            char d = path[i + 1];
            separator = d == '.' || IsSlash(d);
        }
        if (separator)
            last = i;
    }
    if (last < 0 || last == n - 1)
        return 0;
    return last + 1;
}

// Position of the extension dot: the last '.' 1 to 3 characters before the
// end, with no slash behind it; -1 when there is none.
int32_t ExtensionDot(std::string_view path)
{
    int32_t n = static_cast<int32_t>(path.size());
    // Only positions n-2 down to n-4 are tried: "a.txt" gives 1, "b.jpeg" gives -1, and a dot that
    // is the last character is never found.
    for (int32_t pos = n - 2; pos >= n - 4 && pos >= 0; --pos) {
        if (IsSlash(path[pos]))
            return -1;
        if (path[pos] == '.')
            return pos;
    }
    return -1;
}

// Title range [begin, end) of the path.
std::string_view Title(std::string_view path)
{
    int32_t begin = NameOffset(path);
    int32_t end = static_cast<int32_t>(path.size());
    // Dots are searched no lower than index 1, so a leading dot stays in the title;
    // "maps/level.one.vek" yields "level.one".
    int32_t lowest = begin > 1 ? begin : 1;
    for (int32_t i = end - 1; i >= lowest; --i) {
        if (path[i] == '.') {
            end = i;
            break;
        }
    }
    return path.substr(begin, end - begin);
}

char* NewString(std::string_view s)
{
    char* out = new char[s.size() + 1];
    std::memcpy(out, s.data(), s.size());
    out[s.size()] = '\0';
    return out;
}

} // namespace

char* ReplaceExtension(const char* path, const char* extension)
{
    if (!path || !extension)
        return nullptr;
    std::string result = ReplaceExtensionString(path, extension);
    return result.empty() ? nullptr : NewString(result);
}

std::string ReplaceExtensionString(std::string_view path, std::string_view extension)
{
    if (extension.size() > 3)
        return {};
    int32_t dot = ExtensionDot(path);
    if (dot < 0)
        return {};
    // The dot is kept: "a.txt" with "vek" gives "a.vek".
    std::string result(path.substr(0, dot + 1));
    result += extension;
    return result;
}

int32_t FileNameOffset(const char* path) { return path ? NameOffset(path) : 0; }

char* FileTitle(const char* path)
{
    if (!path)
        return nullptr;
    std::string_view title = Title(path);
    return title.empty() ? nullptr : NewString(title);
}

std::string FileTitleString(std::string_view path) { return std::string(Title(path)); }

void vekEntityDynamics::Init()
{
    fields.fill(0.0f);
    fields[kGravityField] = -9.81f;
}

void vekAdjacencyTable::Clear()
{
    items.clear();
    // shrink_to_fit asks the vectors to hand back their storage, not just to become empty.
    items.shrink_to_fit();
    lists.clear();
    lists.shrink_to_fit();
}

void vekAdjacencyTable::CopyFrom(const vekAdjacencyTable& other)
{
    items = other.items;
    lists = other.lists;
    word = other.word;

    // The copied vectors still hold pointers into other's items; each pointer is moved by its
    // offset, and one outside that range becomes null. std::less orders pointers into different
    // arrays, which the built-in < does not.
    const vekAdjacencyItem* begin = other.items.data();
    const vekAdjacencyItem* end = begin + other.items.size();
    std::less<const vekAdjacencyItem*> before;
    auto rebase = [&](vekAdjacencyItem* p) -> vekAdjacencyItem* {
        if (!p || before(p, begin) || !before(p, end))
            return nullptr;
        return items.data() + (p - begin);
    };
    for (vekAdjacencyItem& item : items) {
        item.linked = rebase(item.linked);
        for (vekAdjacencyItem*& n : item.neighbours)
            n = rebase(n);
    }
}

void vekFrameValueTable::Clear()
{
    items.clear();
    items.shrink_to_fit();
    values.clear();
    values.shrink_to_fit();
}

bool vekIsContainedName(const std::string& name) { return !vekContainedNameFault(name, std::string::npos); }

const char* vekContainedNameFault(const std::string& name, size_t maxLength)
{
    if (name.empty())
        return "is empty";
    // An embedded NUL would cut the name short when it is opened.
    if (name.find('\0') != std::string::npos)
        return "holds a zero byte";
    if (name.size() > maxLength)
        return "is too long";
    if (name[0] == '/' || name[0] == '\\')
        return "is an absolute path";
    if (name.find(':') != std::string::npos)
        return "names a drive";
    // The name is split into parts at either slash; only a part that is exactly ".." fails, so
    // "..a" passes, and the loop ends once start goes past the end.
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = name.size();
        if (end - start == 2 && name.compare(start, 2, "..") == 0)
            return "climbs out of its folder";
        start = end + 1;
    }
    return nullptr;
}
