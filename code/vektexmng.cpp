/*
 * Keeps the engine's textures in a list of entries keyed by name and texture folder, so a second
 * load of a name returns another reference to the same texture. Load looks in that registry, then
 * in the names that already failed in the folder, and only then builds a new texture, asking the
 * alternative-name callback for further names. A new texture that reads the same file as a
 * registered one is dropped in favour of it. Failures are kept once per path by KeepFailure and
 * recorded again by Meet at every load that meets them, until ClearFailures. Animated lists hold
 * frames loaded through the same Load and are stepped by UpdateAnimated.
 */
#include "vektexmng.h"
#include "vekerror.h"

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ivek.h"
#include "ivektex2.h"
#include "vekcontentfaults.h"
#include "vekimage.h"
#include "vekimageload.h"
#include "vekinput.h"
#include "vekpath.h"
#include "vekreader.h"
#include "vekreport.h"
#include "vektex.h"
#include "win32/win32.h"

namespace {

// Source name handed to the error reporter by RestoreAll.
const char* const kSource = "vektexmng";
// Alternative names asked of the callback for one load, at most.
constexpr int kMaxAltNames = 16;
// The texture reports' level: a message box where the reporter shows them.
constexpr int kReportLevel = 2;
// Failures kept, at most: the first files, as many as the program's list of content faults keeps,
// so that each load names every texture it goes without.
constexpr size_t kMaxKeptFailures = vekContentFaults::kMaxFaults;
// Why a texture whose file ends before its pixels is kept as a failure; the failure says what shows.
const char* const kCutShortReason = "the file is cut short";
// Why a texture whose load found no reason of its own does not load.
const char* const kNoLoadReason = "the texture does not load";

// Folds one character for path comparison: '\' becomes '/', ASCII a to z become upper case, and
// every other byte stays, so tex\a.bmp and TEX/A.BMP fold alike.
char PathChar(char c)
{
    if (c == '\\')
        return '/';
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Installed by the constructor as the device resources' restore hook; it rebuilds the device
// texture, passing whether the texture still holds a CPU image as keepImage. A null texture is
// ignored.
void RestoreTexture(vekTexture* texture)
{
    if (texture)
        texture->Recreate(texture->m_image != nullptr);
}

} // namespace

// Opens the file before reading it so a missing or refused file yields the system's reason rather
// than the readers'. A file that opens is read quietly by the BMP, TGA and DDS readers, and the
// image is deleted at once, since only the fault text is wanted.
std::string vekImageFileFault(const std::string& path)
{
    vekFileReader file;
    if (!file.Open(path.c_str()))
        return file.OpenFault();
    file.Close(true);
    vekImageReadResult result;
    vekImage* image = vekReadImage(vekImageSource::File(path.c_str()).Quiet(),
                                   VEK_IMAGE_BMP | VEK_IMAGE_TGA | VEK_IMAGE_DDS, &result);
    if (!image)
        return result.faultText;
    delete image;
    return {};
}

// Null on either side never matches, not even two nulls. Lengths are compared first so the loop
// stays within both strings.
bool TexturePathEquals(const char* a, const char* b)
{
    if (!a || !b)
        return false;
    const size_t n = std::strlen(a);
    if (n != std::strlen(b))
        return false;
    for (size_t i = 0; i < n; ++i)
        if (PathChar(a[i]) != PathChar(b[i]))
            return false;
    return true;
}

// ---- Animated texture lists ------------------------------------------------------------------

vekTextureList::MaterialHooks vekTextureList::s_materialHooks;

vekTextureList::~vekTextureList() { Clear(); }

// The list holds one material reference through the hooks: the old one is released before the new
// one is grabbed. With no hooks installed the pointer is only stored.
void vekTextureList::SetMaterial(vekMaterial* material)
{
    if (m_material && s_materialHooks.release)
        s_materialHooks.release(m_material);
    m_material = material;
    if (m_material && s_materialHooks.grab)
        s_materialHooks.grab(m_material);
}

// Grows the array by a single slot whenever it is full and copies every frame over, so n frames
// cost n reallocations. The texture's reference passes to the frame, and Clear releases it.
void vekTextureList::AddFrame(float duration, vekTexture* texture)
{
    if (m_frameCount == m_frameCapacity) {
        auto* grown = new Frame[static_cast<size_t>(m_frameCapacity) + 1];
        for (int32_t i = 0; i < m_frameCount; ++i)
            grown[i] = m_frames[i];
        delete[] m_frames;
        m_frames = grown;
        ++m_frameCapacity;
    }
    m_frames[m_frameCount++] = Frame{duration, texture};
}

// Uses the engine's manager with alternative names allowed, and the reference it returns becomes
// the frame's. Returns false with no engine or when the texture does not load, and then no frame
// is added.
bool vekTextureList::LoadFrame(const char* name, float duration, bool createNow)
{
    if (!g_vekEngine)
        return false;
    vekTexture* texture = g_vekEngine->m_textureManager.Load(name, 0, 0, createNow, true);
    if (!texture)
        return false;
    AddFrame(duration, texture);
    return true;
}

// Characters are gathered up to kMaxFrameName; a longer name is marked and dropped whole at the
// next whitespace rather than cut. Names that fail vekIsContainedName and frames that do not load
// are skipped without a report, so true only says the file opened.
bool vekTextureList::LoadListFile(const char* name)
{
    if (!name)
        return false;
    std::FILE* file = win32::OpenContentFile(name, "r");
    if (!file && g_vekEngine)
        file = win32::OpenContentFile(g_vekEngine->TexturePath(name).c_str(), "r");
    if (!file)
        return false;
    std::string token;
    bool tooLong = false;
    // Ends a name: it loads as a frame created at once, then both the name and the too-long mark
    // are cleared so the next name starts fresh.
    auto flush = [&] {
        if (!token.empty() && !tooLong && vekIsContainedName(token))
            LoadFrame(token.c_str(), 1.0f / 30.0f, true);
        token.clear();
        tooLong = false;
    };
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        if (std::isspace(c)) {
            flush();
        } else if (static_cast<int>(token.size()) < kMaxFrameName) {
            token.push_back(static_cast<char>(c));
        } else {
            tooLong = true;
        }
    }
    // The last name may end at end of file with no whitespace after it.
    flush();
    std::fclose(file);
    return true;
}

// Drops the material first, then one reference per frame texture, with destroy set so a texture
// whose count reaches zero is deleted.
void vekTextureList::Clear()
{
    SetMaterial(nullptr);
    for (int32_t i = 0; i < m_frameCount; ++i)
        if (m_frames[i].texture)
            m_frames[i].texture->Release(true);
    delete[] m_frames;
    m_frames = nullptr;
    m_frameCount = m_frameCapacity = 0;
}

// m_time gathers the engine's frame step; once it reaches the current frame's duration the list
// moves one frame on, wrapping to 0 only with kLoop, else staying on the last frame. m_time
// restarts at 0, so overshoot is dropped: with frames of 1/30 s (about 0.0333) and steps of 0.02,
// the second step reaches 0.04, moves on and loses 0.0067.
void vekTextureList::Update()
{
    if ((m_flags & kPaused) || m_frameCount == 0)
        return;
    // An index left out of range, for example after the frames were cleared and fewer added,
    // restarts at frame 0.
    if (m_current < 0 || m_current >= m_frameCount)
        m_current = 0;
    m_time += vekEngineFrameStep();
    if (m_time >= m_frames[m_current].duration) {
        if (m_current + 1 < m_frameCount)
            ++m_current;
        else if (m_flags & kLoop)
            m_current = 0;
        m_time = 0.0f;
    }
    vekTexture* texture = m_frames[m_current].texture;
    // The current frame is handed to the material on every update, not only when it changes; each
    // hand-over grabs a reference first because the hook takes one over.
    if (m_material && texture && s_materialHooks.setBaseTexture) {
        texture->Grab();
        s_materialHooks.setBaseTexture(m_material, texture);
    }
}

// ---- Texture manager -------------------------------------------------------------------------

vekTextureManager::vekTextureManager() { vekDeviceResources::s_restoreTexture = RestoreTexture; }

vekTextureManager::~vekTextureManager()
{
    // Entries first: textures released by the lists then find none to remove.
    m_entries.Clear();
    m_animatedLists.Clear();
    // The restore hook is cleared only while it is still this file's function, leaving a hook
    // installed by other code alone.
    if (vekDeviceResources::s_restoreTexture == RestoreTexture)
        vekDeviceResources::s_restoreTexture = nullptr;
}

// Empty without an engine. Entries and failed names are keyed by this folder, so one name asked in
// two folders gives two textures.
std::string vekTextureManager::CurrentFolder() const
{
    return g_vekEngine ? g_vekEngine->m_textureFolder : std::string();
}

// Returns the first entry in list order whose name and folder both match; no reference is added.
vekTexture* vekTextureManager::FindByName(const char* name) const
{
    if (!name)
        return nullptr;
    const std::string folder = CurrentFolder();
    for (vekTextureEntry* e = m_entries.Head(); e; e = m_entries.Next(e))
        if (TexturePathEquals(e->name.c_str(), name) && TexturePathEquals(e->folder.c_str(), folder.c_str()))
            return e->texture;
    return nullptr;
}

// Matches an entry whose file, the texture's m_name when it was registered, equals this texture's
// m_name under toupper; unlike TexturePathEquals, '/' and '\' stay different. An empty name never
// matches.
vekTexture* vekTextureManager::FindByFile(const vekTexture* texture) const
{
    if (!texture || texture->m_name.empty())
        return nullptr;
    for (vekTextureEntry* e = m_entries.Head(); e; e = m_entries.Next(e)) {
        if (e->file.size() != texture->m_name.size())
            continue;
        bool same = true;
        for (size_t i = 0; same && i < e->file.size(); ++i)
            same = std::toupper(static_cast<unsigned char>(e->file[i])) ==
                   std::toupper(static_cast<unsigned char>(texture->m_name[i]));
        if (same)
            return e->texture;
    }
    return nullptr;
}

// A registered texture is returned with an extra reference, its device texture built when
// createNow asks. m_noCache or VEK_TEX_NO_REUSE skip that lookup, and Register then gives the new
// copy a suffixed name. Otherwise a new texture tries the name and then up to kMaxAltNames
// alternatives from the callback.
vekTexture* vekTextureManager::Load(const char* name, uint32_t loadParam, uint32_t flags, bool createNow,
                                    bool useAltName)
{
    if (!name)
        return nullptr;
    if (!m_noCache && !(flags & VEK_TEX_NO_REUSE)) {
        if (vekTexture* found = FindByName(name)) {
            if (createNow && !found->HasDeviceTexture())
                found->Recreate(false);
            NoteCutShort(*found);
            return found->Grab();
        }
    }
    // A name that failed in this folder is not tried again.
    const std::string folder = CurrentFolder();
    // A kept failure is copied into m_lastFailure; one not kept because the list was full is
    // rebuilt from the name under the texture folder with the generic reason. Meet records it
    // again either way.
    for (const FailedName& failed : m_failedNames) {
        if (TexturePathEquals(failed.name.c_str(), name) && TexturePathEquals(failed.folder.c_str(), folder.c_str())) {
            m_lastFailure = failed.failure != kNotKept
                                ? m_failures[failed.failure]
                                : vekTextureFailure{g_vekEngine ? g_vekEngine->TexturePath(name) : std::string(name),
                                                    kNoLoadReason};
            Meet(failed.failure);
            return nullptr;
        }
    }

    vekTexture* texture = vekNewTextureArray();
    std::string current = name;
    bool askAlt = useAltName && m_altNameCallback;
    // The failure told is the first name's, as its load tried it.
    vekTextureFailure failure;
    for (int attempt = 0; attempt <= kMaxAltNames; ++attempt) {
        const bool loaded = texture->Load(current.c_str(), loadParam, flags);
        if (attempt == 0 && !loaded)
            failure = {texture->m_triedPath, texture->m_triedFault};
        if (loaded) {
            // Two names that load the same file share one texture: the registered one is reloaded
            // if its device texture is gone, and the new copy is released.
            if (vekTexture* registered = FindByFile(texture)) {
                if (!registered->HasDeviceTexture() &&
                    registered->Load(registered->m_name.c_str(), registered->m_loadParam, registered->m_flags))
                    registered->Recreate(false);
                texture->Release(true);
                NoteCutShort(*registered);
                return registered->Grab();
            }
            if (m_newTextureCallback)
                m_newTextureCallback(texture);
            // Registered under the name first asked, not the alternative that loaded, so the next
            // Load of that name finds it in the registry.
            Register(texture, name, flags, createNow);
            NoteCutShort(*texture);
            return texture;
        }
        if (!askAlt)
            break;
        // The callback's string is copied into current before delete[]; a null answer stops
        // further questions.
        char* alt = m_altNameCallback(current.c_str());
        if (alt) {
            current = alt;
            delete[] alt;
        } else {
            askAlt = false;
        }
        texture->SetName(current.c_str());
        // An alternative already registered in this folder is shared rather than loaded again.
        if (vekTexture* registered = FindByName(current.c_str())) {
            texture->Release(true);
            NoteCutShort(*registered);
            return registered->Grab();
        }
    }
    // All attempts failed: the failure is kept once per path, and the name is recorded with its
    // folder so later loads of it stop at the failed-name check. m_failedNames only shrinks in
    // ClearFailures.
    texture->Release(true);
    if (failure.reason.empty())
        failure.reason = kNoLoadReason;
    m_lastFailure = failure;
    const size_t kept = KeepFailure(std::move(failure), "Could Not Load Texture");
    m_failedNames.push_back({folder, name, kept});
    Meet(kept);
    return nullptr;
}

// Paths compare as exact strings, so a path already kept returns its index with no second record.
// A new one is recorded even when the vector is full, and then kNotKept returns. The report reads,
// for example, "Could Not Load Texture :< a.bmp >: reason", and Quiet holds it back while
// m_reportErrors is off.
size_t vekTextureManager::KeepFailure(vekTextureFailure failure, const char* report)
{
    // A file that several materials use is looked at and told once.
    for (size_t i = 0; i < m_failures.size(); i++)
        if (m_failures[i].path == failure.path)
            return i;
    if (failure.reason.empty())
        failure.reason = kNoLoadReason;
    // The program's list keeps it; the report waits while the loading code tells it in plain words.
    {
        vekContentFaults& list = vekContentFaultList();
        const vekContentFaults::Quiet quiet(list, !m_reportErrors);
        list.Record(failure.path, failure.reason, {},
                    std::string(report) + " :< " + failure.path + " >: " + failure.reason, kReportLevel);
    }
    if (m_failures.size() >= kMaxKeptFailures)
        return kNotKept;
    m_failures.push_back(std::move(failure));
    return m_failures.size() - 1;
}

// Records the path and reason again with no report text; a failure that was not kept records
// nothing.
void vekTextureManager::Meet(size_t failure)
{
    if (failure == kNotKept)
        return;
    vekContentFaultList().Record(m_failures[failure].path, m_failures[failure].reason);
}

// Runs on every return of a texture, cached or new: only the first meeting of a cut-short file
// adds a failure titled black or in part, and later ones reach Meet through the index KeepFailure
// finds.
void vekTextureManager::NoteCutShort(const vekTexture& texture)
{
    if (texture.m_cutShortFile.empty())
        return;
    vekTextureFailure failure;
    failure.path = vekContentFilePath(texture.m_cutShortFile);
    failure.reason = kCutShortReason;
    failure.shows = texture.m_cutToBlack ? vekTextureShows::kBlack : vekTextureShows::kInPart;
    Meet(KeepFailure(std::move(failure), texture.m_cutToBlack ? "Texture Shows Black" : "Texture Shows In Part"));
}

// Both lists are cleared together so every name is tried again; m_lastFailure is left as it was.
void vekTextureManager::ClearFailures()
{
    m_failures.clear();
    m_failedNames.clear();
}

// The entry holds the texture pointer without a reference, so the caller's reference from Load
// keeps the texture. A taken name gets a counter, "wall" then "wall_0" and "wall_1", checked only
// within the current folder. The entry's file is the texture's m_name, which FindByFile compares.
void vekTextureManager::Register(vekTexture* texture, const char* name, uint32_t, bool createNow)
{
    if (!texture)
        return;
    std::string wanted = name ? name : texture->m_name;
    if (wanted.empty()) {
        wanted = "unnamed";
        texture->SetName("unnamed");
    }
    std::string unique = wanted;
    for (int i = 0; FindByName(unique.c_str()); ++i)
        unique = wanted + "_" + std::to_string(i);
    auto* entry = new vekTextureEntry;
    entry->texture = texture;
    entry->folder = CurrentFolder();
    entry->name = unique;
    entry->file = texture->m_name;
    m_entries.Append(entry);
    if (createNow)
        texture->Recreate(false);
}

// Removes every entry that points at the texture; the next link is read before each removal so the
// walk continues past it.
void vekTextureManager::Remove(vekTexture* texture)
{
    vekTextureEntry* e = m_entries.Head();
    while (e) {
        vekTextureEntry* next = m_entries.Next(e);
        if (e->texture == texture)
            m_entries.Remove(e, true);
        e = next;
    }
}

// OnClear runs first, then the animated lists release their frames, then the entries go.
void vekTextureManager::Clear()
{
    OnClear();
    m_animatedLists.Clear();
    m_entries.Clear();
}

// Error reports end up on, whereas a newly built manager starts with them off.
bool vekTextureManager::Reset()
{
    Clear();
    ClearFailures();
    m_normalModulate = 1;
    m_noCache = 0;
    m_reportErrors = 1;
    return true;
}

// Only device textures go; entries and images stay so RestoreAll can rebuild them.
void vekTextureManager::ReleaseAll()
{
    for (vekTextureEntry* e = m_entries.Head(); e; e = m_entries.Next(e))
        if (e->texture)
            e->texture->ReleaseDeviceTexture();
}

// Each texture that fails to rebuild is reported and the walk goes on; the result is true whatever
// happens.
bool vekTextureManager::RestoreAll()
{
    for (vekTextureEntry* e = m_entries.Head(); e; e = m_entries.Next(e))
        if (e->texture && !e->texture->Recreate(false))
            vekReportError(VEK_ERR_TEXTURE_RESTORE, 2, kSource, 325);
    return true;
}

void vekTextureManager::UpdateAnimated()
{
    for (vekTextureList* list = m_animatedLists.Head(); list; list = m_animatedLists.Next(list))
        list->Update();
}

// A null list is ignored. Clear and the destructor clear the animated lists.
void vekTextureManager::AddAnimatedList(vekTextureList* list)
{
    if (list)
        m_animatedLists.Append(list);
}
