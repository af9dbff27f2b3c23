/*
 * Loads pictures into textures by trying the given name in several folders, following ".tsc"
 * redirect files, and recording for the user which path failed and why. Each texture registers
 * with the engine's resource list on construction, and leaves that list and the texture manager on
 * destruction. Load resets all state and reads only the system-memory image (m_image). Recreate
 * later builds the device texture from that image, or reloads by m_name when the image was
 * discarded, and may then drop the image again. A reference count in Release decides lifetime.
 */
#include "vektex.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <string>

#include "ivek.h"
#include "vekimageload.h"
#include "vekpath.h"
#include "vekreader.h"
#include "vekreport.h"
#include "vektexmng.h"
#include "win32/win32.h"

namespace {

const char* const kSource = "vektex";

// Index behind the last '/' or '\'; 0 when there is none.
size_t FilePartOffset(const std::string& path)
{
    // Both separators count: "a\b/c.bmp" gives 4, so the file part is "c.bmp".
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? 0 : slash + 1;
}

// The first whitespace-delimited token of a file, at most maxLength characters; false when
// there is none or it is longer.
bool ReadToken(std::FILE* file, int maxLength, std::string* token)
{
    token->clear();
    int c;
    // Leading whitespace is skipped; the token ends at whitespace or the end of the file.
    while ((c = std::fgetc(file)) != EOF && std::isspace(c))
        ;
    while (c != EOF && !std::isspace(c)) {
        // A token one character over the limit fails: with maxLength 3, "abc" is read, but "abcd"
        // gives false on its fourth character.
        if (static_cast<int>(token->size()) >= maxLength)
            return false;
        token->push_back(static_cast<char>(c));
        c = std::fgetc(file);
    }
    return !token->empty();
}

// The path as named to the user: a relative one is read from the root folder, where the program
// runs.
std::string ShownPath(const std::string& path)
{
    // Only a leading '/' counts as absolute; any other path is shown under the root folder.
    if (!g_vekEngine || path.empty() || path[0] == '/')
        return path;
    return g_vekEngine->RootPath(path.c_str());
}

// Why the file at path does not open; false for the caller to return.
bool NoteOpenFault(const char* path, vekTexture::Tried* tried)
{
    if (!tried)
        return false;
    vekFileReader file;
    // If the reader can open the file, the failure came from another way of opening it, so only a
    // generic fault is recorded and the file is not marked missing.
    if (file.Open(path)) {
        file.Close(true);
        *tried = {ShownPath(path), "it does not open", false};
        return false;
    }
    *tried = {ShownPath(path), file.OpenFault(), file.OpenError() == ENOENT};
    return false;
}

// Whether the name starts with the texture folder as seen from the root folder.
bool StartsWithTextureFolder(const std::string& name)
{
    const std::string& root = g_vekEngine->m_rootFolder;
    std::string folder = g_vekEngine->m_textureFolder;
    // The texture folder is made relative to the root: root "game" and texture folder "game/tex"
    // give "tex".
    if (!root.empty() && folder.compare(0, root.size() + 1, root + "/") == 0)
        folder.erase(0, root.size() + 1);
    // The name must continue past the folder with a separator: "tex/a.bmp" matches, but
    // "texture/a.bmp" and "tex" alone do not.
    return !folder.empty() && name.size() > folder.size() &&
           (name[folder.size()] == '/' || name[folder.size()] == '\\') &&
           TexturePathEquals(name.substr(0, folder.size()).c_str(), folder.c_str());
}

} // namespace

vekTexture::vekTexture()
{
    if (g_vekEngine && g_vekEngine->m_resources.AddTexture(this))
        m_deviceResource = 1;
}

vekTexture::~vekTexture()
{
    ReportLiveReferences(kSource, 73);
    ReleaseDeviceTexture();
    delete m_image;
    m_image = nullptr;
    if (g_vekEngine) {
        g_vekEngine->m_resources.RemoveTexture(this);
        g_vekEngine->m_textureManager.Remove(this);
    }
}

int32_t vekTexture::Release(bool destroy)
{
    // The count is returned after the decrement. At zero the texture deletes itself only when
    // destroy is set.
    const int32_t count = --m_refCount;
    if (count == 0 && destroy)
        delete this;
    return count;
}

bool vekTexture::Load(const char* name, uint32_t loadParam, uint32_t flags)
{
    // All previous state is cleared before the name is checked, so a null name leaves an empty
    // texture.
    ReleaseDeviceTexture();
    delete m_image;
    m_image = nullptr;
    m_loadParam = loadParam;
    m_flags = flags;
    m_isBump = (flags & VEK_TEX_BUMP) ? 1 : 0;
    m_isCube = (flags & VEK_TEX_CUBE) ? 1 : 0;
    m_triedPath.clear();
    m_triedFault.clear();
    m_cutShortFile.clear();
    m_cutToBlack = false;
    if (!name)
        return false;

    const std::string given = name;
    const std::string filePart = given.substr(FilePartOffset(given));
    // Candidates in order: the name as given, under the texture folder, its file part under the
    // texture folder, under the root folder, and the file part alone. The first that loads becomes
    // m_name; without an engine the middle three stay empty and are skipped.
    enum Candidate : int { kGiven, kUnderTextures, kFilePartUnderTextures, kUnderRoot, kFilePart, kCandidateCount };
    std::string candidates[kCandidateCount];
    candidates[kGiven] = given;
    if (g_vekEngine) {
        candidates[kUnderTextures] = g_vekEngine->TexturePath(given.c_str());
        candidates[kFilePartUnderTextures] = g_vekEngine->TexturePath(filePart.c_str());
        candidates[kUnderRoot] = g_vekEngine->RootPath(given.c_str());
    }
    candidates[kFilePart] = filePart;
    Tried tried[kCandidateCount];
    for (int i = 0; i < kCandidateCount; ++i) {
        if (!candidates[i].empty() && LoadImageFileAt(candidates[i].c_str(), 0, &tried[i])) {
            m_name = candidates[i];
            return true;
        }
    }
    // A candidate that exists but fails to load explains the failure better than a missing one, so
    // the first such candidate is reported.
    for (const Tried& t : tried)
        if (!t.path.empty() && !t.missing) {
            m_triedPath = t.path;
            m_triedFault = t.fault;
            return false;
        }
    // When every candidate is missing, the report names the given name without an engine, the root
    // candidate when the name already starts with the texture folder, and otherwise the
    // texture-folder candidate.
    const Tried& home = tried[!g_vekEngine ? kGiven : StartsWithTextureFolder(given) ? kUnderRoot : kUnderTextures];
    m_triedPath = home.path;
    m_triedFault = home.fault;
    return false;
}

bool vekTexture::LoadImageFile(const char* path) { return LoadImageFileAt(path, 0, nullptr); }

bool vekTexture::LoadImageFileAt(const char* path, int depth, Tried* tried)
{
    if (!path || !*path)
        return false;
    // A cube texture is only checked to open here; Recreate reads it through LoadCube.
    if (m_isCube) {
        std::FILE* f = win32::OpenContentFile(path, "r");
        if (!f)
            return NoteOpenFault(path, tried);
        std::fclose(f);
        return true;
    }

    // A ".tsc" file beside the image names the image to use instead, in the redirect file's
    // folder.
    const std::string p = path;
    const size_t filePart = FilePartOffset(p);
    const size_t dot = p.rfind('.');
    // Only a dot inside the file part counts: in "a.b/pic" the dot lies in a folder, so no
    // redirect is sought, while "tex/wall.bmp" looks for "tex/wall.tsc".
    if (dot != std::string::npos && dot >= filePart) {
        const std::string redirect = p.substr(0, dot) + ".tsc";
        // A redirect file that exists takes precedence over the picture beside it.
        if (std::FILE* f = win32::OpenContentFile(redirect.c_str(), "r")) {
            std::string token;
            const bool read = ReadToken(f, kMaxRedirectName, &token);
            std::fclose(f);
            // The depth limit bounds redirect chains, including ones that loop; the token must
            // also pass vekIsContainedName.
            if (!read || depth >= kMaxRedirectDepth || !vekIsContainedName(token)) {
                if (tried)
                    *tried = {ShownPath(redirect), "it names no picture that can be used", false};
                return false;
            }
            // The target lies in the redirect file's folder: "tex/wall.tsc" naming "stone.bmp"
            // loads "tex/stone.bmp".
            const std::string target = redirect.substr(0, FilePartOffset(redirect)) + token;
            return LoadImageFileAt(target.c_str(), depth + 1, tried);
        }
    }

    vekImageReadResult result;
    // A file that does not load is told by the texture manager, with its reason.
    vekImage* image =
        vekReadImage(vekImageSource::File(path).Quiet(), VEK_IMAGE_BMP | VEK_IMAGE_TGA | VEK_IMAGE_DDS, &result);
    if (!image) {
        // Only open failures go to NoteOpenFault, so it can tell a missing file from one that will
        // not open; other faults use the reader's text.
        if (result.fault == vekImageFault::kCannotOpen)
            return NoteOpenFault(path, tried);
        if (tried)
            *tried = {ShownPath(path), result.faultText, false};
        return false;
    }
    // The old image is replaced only after a successful read.
    delete m_image;
    m_image = image;
    m_cutShortFile = result.cutShort ? result.file : std::string();
    m_cutToBlack = result.cutShort && result.cutToBlack;
    return true;
}

bool vekTexture::Recreate(bool keepImage)
{
    ReleaseDeviceTexture();
    if (m_isCube)
        return LoadCube();
    const vekPixelFormat* description = m_image && m_image->m_hasFormat ? &m_image->m_format : nullptr;
    // Without an image, the size comes from the last device texture, and the file is read by name
    // only after the device texture exists.
    int32_t width = m_deviceWidth, height = m_deviceHeight;
    if (m_image) {
        width = m_image->m_widths[0];
        height = m_image->m_heights[0];
        m_hasAlpha = m_image->m_hasAlpha;
    }
    if (!CreateDeviceTexture(width, height, m_flags, m_loadParam, m_hasAlpha != 0, description))
        return false;
    // m_name holds the candidate that Load succeeded with, so the reload skips the search.
    if (!m_image && !LoadImageFile(m_name.c_str()))
        return false;
    if (!Upload(m_image, m_flags))
        return false;
    // Discarding keeps only the device copy; a later Recreate then reads the file again through
    // m_name.
    if (g_vekEngine && g_vekEngine->m_options.discardTextureImages && !keepImage) {
        delete m_image;
        m_image = nullptr;
    }
    return true;
}

bool vekTexture::SetSourceImage(vekImage* image, uint32_t loadParam, uint32_t flags)
{
    SetImage(image);
    m_flags = flags;
    m_isBump = (flags & VEK_TEX_BUMP) ? 1 : 0;
    m_loadParam = loadParam;
    return true;
}

void vekTexture::SetImage(vekImage* image)
{
    ReleaseDeviceTexture();
    // Passing the current image again keeps it rather than deleting the pointer about to be
    // stored.
    if (image != m_image)
        delete m_image;
    m_image = image;
}

void vekTexture::SetName(const char* name) { m_name = name ? name : ""; }

void vekTexture::Unload()
{
    ReleaseDeviceTexture();
    delete m_image;
    m_image = nullptr;
}

bool vekTexture::HasAlpha()
{
    if (m_image)
        m_hasAlpha = m_image->m_hasAlpha;
    return m_hasAlpha != 0;
}

uint32_t vekTexture::SystemMemoryBytes() const { return m_image ? m_image->m_levelSizes[0] + 4 : 4; }
