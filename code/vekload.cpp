/*
 * Loads scene files and tracks the ones already loaded. LoadFile turns a path into a canonical key
 * and hands back a listed file, shared or cloned. Otherwise it opens the file and tries the reader
 * its extension picks, then the other reader. FinishLoad then names, lists and poses the new file.
 * While a parse runs, named parse lists hold what the readers produced: AllocateChunkLists makes
 * them, the link helpers resolve a frame record's references through them by name, and
 * FreeChunkLists tears them down. A process-wide chain of live loaders lets a destroyed file be
 * dropped from every loader's list.
 */
#include "vekload.h"

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

#include "ivek.h"
#include "vekcontentfaults.h"
#include "vekerror.h"
#include "vekfile.h"
#include "vekframe.h"
#include "vekindex.h"
#include "vekmater.h"
#include "vekmesh.h"
#include "vekmorph.h"
#include "vekpath.h"
#include "vekreport.h"
#include "vekskinning.h"
#include "vekvertx.h"
#include "win32/win32.h"

namespace {

const char* const kSource = "vekload";

bool IsSkipped(char c) { return c == ' ' || c == '"' || c == '&'; }

bool IsCut(char c)
{
    switch (c) {
    case ']':
    case '[':
    case '=':
    case ',':
    case ';':
    case '"':
    case '}':
    case ' ':
        return true;
    default:
        return false;
    }
}

// Folds only ASCII A–Z, so "Scene.VEK" ends with ".vek"; text shorter than the ending never
// matches.
bool EndsWithNoCase(const std::string& text, const char* ending)
{
    const size_t n = std::strlen(ending);
    if (text.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char a = text[text.size() - n + i];
        char b = ending[i];
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = static_cast<char>(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}

// One spelling per file: separators as '/', the folder parts as they are on disk, and, for a
// file on disk, the absolute path without "." and ".." parts.
// The path from the working folder, as the content path rules resolve it.
std::string AbsolutePath(const char* path)
{
    // When the absolute form cannot be made, the path comes back exactly as given, neither
    // resolved nor normalised.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(win32::ResolveContentPath(path), error);
    return error ? std::string(path) : absolute.lexically_normal().generic_string();
}

// The result keys m_loadedFiles, so two spellings of one file find one node. Only a path naming a
// regular file on disk is made absolute; others are just lexically normalised. An empty resolved
// path is returned as it is, and a normalisation that yields nothing falls back to the resolved
// text.
std::string CanonicalPath(const std::string& path)
{
    std::string resolved = win32::ResolveContentPath(path.c_str());
    if (resolved.empty())
        return resolved;
    std::error_code error;
    std::filesystem::path p(resolved);
    if (std::filesystem::is_regular_file(p, error)) {
        std::filesystem::path absolute = std::filesystem::absolute(p, error);
        if (!error)
            p = absolute;
    }
    std::string normal = p.lexically_normal().generic_string();
    return normal.empty() ? resolved : normal;
}

// The loaders that exist, so that a destroyed file leaves none of their lists.
struct LiveLoaders
{
    // Head of a singly linked chain through each loader's m_nextLive.
    vekLoader* first = nullptr;
};

LiveLoaders& Live()
{
    // A function-local static, made on first use, so a loader built during static initialisation
    // still finds it.
    static LiveLoaders live;
    return live;
}

// Installed as vekFile's load hook; with no engine every hooked load gives null.
vekFile* LoadThroughEngine(const char* path, uint32_t flags)
{
    return g_vekEngine ? g_vekEngine->m_loader.LoadFile(path, flags) : nullptr;
}

// ForEachFrame callback: context points at the uint32_t bits ORed into each frame; it returns 0
// for every frame.
int32_t OrFrameFlag(vekFrame* frame, void* context)
{
    frame->m_flags |= *static_cast<const uint32_t*>(context);
    return 0;
}

template <class K>
vekKeyListRecord<K>* FindRecord(const std::unique_ptr<vekKeyRecordList<K>>& list, const char* name)
{
    // A null list means no parse is running, so nothing is found.
    return list ? vekFindNode(list.get(), name) : nullptr;
}

// The runs of a stored key list (separated by keys at time -2) go to tracks 0, 1, ... of the
// set, into the track's list that `member` names.
template <class K>
void AppendRuns(vekAnimSet* set, const vekKeyList<K>& keys, vekKeyList<K> vekAnimTrack::*member)
{
    // Example: times 0,1,-2,0,5 (count 5). At i=2, keys [0,2) go to track 0 and start becomes 3.
    // At i=5, keys [3,5) go to track 1. Separator keys are never copied. A leading or doubled
    // separator gives an empty run but still advances the track index.
    int32_t track = 0;
    int32_t start = 0;
    const int32_t count = keys.Count();
    // The extra pass at i == count flushes the last run, which has no trailing separator.
    for (int32_t i = 0; i <= count; ++i) {
        if (i < count && keys.At(i)->time != -2.0f)
            continue;
        if (i > start) {
            // Tracks are created on demand up to the run's index, so a set may gain tracks that
            // only other channels fill.
            while (set->m_trackCount <= track)
                set->AddTrack(nullptr);
            vekAnimTrack* t = set->GetTrack(track);
            (t->*member).AppendKeys(keys.At(start), i - start);
            // Only the TCB key kinds mark the track's spline data dirty.
            if constexpr (std::is_same_v<K, vekPositionKeyTCB>)
                t->m_positionDirty = 1;
            if constexpr (std::is_same_v<K, vekRotationKeyTCB>)
                t->m_rotationDirty = 1;
            if constexpr (std::is_same_v<K, vekScaleKeyTCB>)
                t->m_scaleDirty = 1;
        }
        ++track;
        start = i + 1;
    }
}

} // namespace

// ---- Names ----------------------------------------------------------------------------------

vekLoaderName::~vekLoaderName() { delete[] text; }

void vekLoaderName::Set(const char* name)
{
    // Guards self-assignment: freeing text first would free the source being copied.
    if (name == text)
        return;
    delete[] text;
    text = nullptr;
    hash = 0;
    if (!name)
        return;
    const char* first = name;
    while (IsSkipped(*first))
        ++first;
    size_t length = std::strlen(first);
    while (length > 0 && IsCut(first[length - 1]))
        --length;
    // Input such as "  " or "\"\"" trims to nothing and becomes "NULL" with hash 0, since the hash
    // loop is never reached. An empty input yields an empty text.
    if (length == 0 && *name) {
        text = new char[5];
        std::memcpy(text, "NULL", 5);
        return;
    }
    text = new char[length + 1];
    std::memcpy(text, first, length);
    text[length] = '\0';
    // Example: "ab" hashes to 97 + 98 = 195; bytes above 127 count as negative.
    for (size_t i = 0; i < length; ++i)
        hash += static_cast<signed char>(text[i]);
}

std::string vekContainedTextureName(const std::string& name)
{
    // An empty name passes through; any other must pass vekIsContainedName or becomes empty.
    return name.empty() || vekIsContainedName(name) ? name : std::string();
}

// Prefix rule: "NULLlight" also counts as none, while vekIsExactNoneName would take it as a real
// name.
bool vekIsNoneName(const char* name) { return !name || !*name || std::strncmp(name, "NULL", 4) == 0; }

bool vekIsExactNoneName(const char* name) { return !name || !*name || std::strcmp(name, "NULL") == 0; }

// ---- Parsed objects -------------------------------------------------------------------------

void vekDisposeParsed(vekRefObject* object) { object->Release(true); }

void vekDisposeParsed(vekMaterial* material) { material->Release(true); }

void vekDisposeParsed(vekMaterialList* table) { table->Release(true); }

void vekDisposeParsed(vekParseFrame* record) { delete record; }

// Deletes each skin block and then the array holding them.
void vekDisposeParsed(vekArray<vekSkinBlock*>* blocks)
{
    for (int32_t i = 0; i < blocks->Count(); ++i)
        delete (*blocks)[i];
    delete blocks;
}

void vekDisposeParsed(vekLightDesc* light) { delete light; }

void vekDisposeParsed(vekMorph* morph) { delete morph; }

void vekDisposeParsed(vekCameraParams* camera) { delete camera; }

// skin is left alone because the skinning list owns it, and frame is left to DestroyParseLists or
// the scene build.
vekParseFrame::~vekParseFrame()
{
    if (table)
        table->Release(true);
    if (set)
        set->Release(true);
    if (indices)
        indices->Release(true);
    if (vertices)
        vertices->Release(true);
}

// ---- Life -----------------------------------------------------------------------------------

vekLoader::DirectXReader vekLoader::s_readDirectX = &vekReadDirectX;

struct vekLoaderRegistry
{
    // Every live loader forgets a file that is destroyed.
    static void Forget(vekFile* file)
    {
        for (vekLoader* l = Live().first; l; l = l->m_nextLive)
            l->RemoveFile(file);
    }
    static void Add(vekLoader* loader)
    {
        loader->m_nextLive = Live().first;
        Live().first = loader;
    }
    static void Remove(vekLoader* loader)
    {
        // Walking by pointer-to-link unlinks the head and a middle node alike; a loader not in the
        // chain is ignored.
        for (vekLoader** l = &Live().first; *l; l = &(*l)->m_nextLive) {
            if (*l == loader) {
                *l = loader->m_nextLive;
                break;
            }
        }
    }
};

vekLoader::vekLoader()
{
    // Each new loader is pushed at the head of the live chain. Every constructor installs the same
    // two hooks, so the last one set is the same as the first.
    vekLoaderRegistry::Add(this);
    vekFile::s_loaderHooks.load = &LoadThroughEngine;
    vekFile::s_loaderHooks.forget = &vekLoaderRegistry::Forget;
}

vekLoader::~vekLoader()
{
    // Closes the source and drops the parse lists before the loaded-file nodes go.
    FreeChunkLists();
    m_loadedFiles.DeleteAll();
    vekLoaderRegistry::Remove(this);
}

// ---- Loading --------------------------------------------------------------------------------

vekFile* vekLoader::LoadFile(const char* path, uint32_t flags)
{
    // Clears the previous load's fault and progress; 5000 is the item count ReportProgress divides
    // by unless a reader sets another.
    Refuse(vekSceneFault::kNone, "");
    m_faultPath.clear();
    m_progress = 0.0f;
    m_itemsRead = 0;
    m_itemsExpected = 5000;
    if (!path)
        path = "";

    // Where the path leads, and why the file there does not open (empty when it does).
    std::string leadsTo;
    std::string leadsToFault;
    int leadsToError = 0;
    // Probes whether the path opens as given. If it does not, the place it leads and the system's
    // reason are kept for the fault report, and the engine's model folder path is used instead.
    if (OpenTyped(path, 0, nullptr)) {
        Reset(true);
        m_fullPath = path;
    } else {
        leadsTo = AbsolutePath(path);
        leadsToFault = OpenFault();
        leadsToError = OpenError();
        m_fullPath = g_vekEngine ? g_vekEngine->ModelPath(path) : std::string(path);
    }
    m_fullPath = CanonicalPath(m_fullPath);
    m_keepBoneMeshes = (flags & kKeepBoneMeshes) ? 1 : 0;
    m_skipMarkedFrames = (flags & kNoMarkedFrames) ? 1 : 0;

    // Without kReload an already listed file is reused, looked up by the canonical path.
    if (!(flags & kReload)) {
        if (vekLoaderNode<vekFile>* node = vekFindNode(&m_loadedFiles, m_fullPath.c_str())) {
            m_progress = 1.0f;
            // Only flags equal to kShare exactly share the file. kShare with any other bit, e.g.
            // 0x41, takes the clone path.
            if (flags == kShare) {
                node->object->AddRef(1);
                return node->object;
            }
            vekReportText(("File Copying :< " + m_fullPath + " >").c_str(), VEK_LEVEL_BOX);
            return node->object->Clone(flags);
        }
    }

    // Any name not ending in ".x" (any case) is tried as a scene first.
    int32_t type = vekFileReader::kTypeScene;
    if (m_fullPath.size() >= 5 && EndsWithNoCase(m_fullPath, ".vek"))
        type = vekFileReader::kTypeScene;
    else if (m_fullPath.size() >= 3 && EndsWithNoCase(m_fullPath, ".X"))
        type = vekFileReader::kTypeDirectX;

    vekFile* file = nullptr;
    vekSceneFault firstFault = vekSceneFault::kNone;
    const char* firstText = "";
    // At most two attempts, the second with the other reader type. A file that fails to open on
    // either attempt ends the load at once.
    for (int attempt = 0; attempt < 2 && !file; ++attempt) {
        bool binary = false;
        if (!OpenTyped(m_fullPath.c_str(), type, &binary)) {
            // A second attempt keeps the first one's reason.
            if (m_fault == vekSceneFault::kNone) {
                // The file is named where the path leads, unless it is missing there and the
                // model folder holds one that does not open.
                const bool modelFolderTells = leadsToError == ENOENT && OpenError() != ENOENT;
                if (!leadsTo.empty() && !modelFolderTells) {
                    m_faultPath = leadsTo;
                    m_openFaultText = leadsToFault;
                } else {
                    m_faultPath = m_fullPath;
                    m_openFaultText = OpenFault().empty() ? "the file does not open" : OpenFault();
                }
                // Chooses "Not Found" or "Not Opened" from the errno of whichever file the report
                // names.
                const bool missing = (m_faultPath == leadsTo ? leadsToError : OpenError()) == ENOENT;
                vekContentFaultList().Record(m_faultPath, m_openFaultText, {},
                                             (missing ? "File Not Found :< " : "File Not Opened :< ") + m_faultPath +
                                                 " >: " + m_openFaultText,
                                             VEK_LEVEL_BOX);
                // The text lives in m_openFaultText so that m_faultText still points at valid
                // memory after the return.
                Refuse(vekSceneFault::kCannotOpen, m_openFaultText.c_str());
            }
            FreeChunkLists();
            m_progress = 1.0f;
            return nullptr;
        }
        // Told once the file opens: a file that does not is told where the path leads.
        if (attempt == 0)
            vekReportText(("File Loading :< " + m_fullPath + " >").c_str(), VEK_LEVEL_BOX);
        AllocateChunkLists();
        if (type == vekFileReader::kTypeScene) {
            const bool read = binary ? ReadVekBinary() : ReadVekText();
            file = read ? BuildScene() : nullptr;
        } else if (s_readDirectX) {
            file = s_readDirectX(*this, binary);
        }
        // A file without a frame tree has nothing to finish.
        if (file && !file->GetRoot()) {
            file->Release(true);
            file = nullptr;
        }
        if (!file) {
            if (attempt == 0) {
                // firstText keeps the pointer m_faultText held after the first reader refused.
                firstFault = m_fault;
                firstText = m_faultText;
            }
            FreeChunkLists();
            // Flips the reader type so the second attempt uses the other reader.
            type = type == vekFileReader::kTypeScene ? vekFileReader::kTypeDirectX : vekFileReader::kTypeScene;
        }
    }
    Reset(false);

    if (!file) {
        // The reader the file's name chose gives the reason when it has one.
        if (firstFault != vekSceneFault::kNone)
            Refuse(firstFault, firstText);
        m_faultPath = m_fullPath;
        m_progress = 1.0f;
        FreeChunkLists();
        const std::string reason = m_faultText && *m_faultText ? m_faultText : "the file cannot be read";
        vekContentFaultList().Record(m_faultPath, reason, {}, "File Not Read :< " + m_faultPath + " >: " + reason,
                                     VEK_LEVEL_BOX);
        vekReportError(VEK_ERR_LOAD_ABORTED, VEK_LEVEL_BOX | VEK_LEVEL_CRITICAL, kSource, 324);
        return nullptr;
    }
    // The other reader may have refused the file before this one took it.
    Refuse(vekSceneFault::kNone, "");
    FinishLoad(file, flags);
    FreeChunkLists();
    m_progress = 1.0f;
    return file;
}

bool vekLoader::FinishLoad(vekFile* file, uint32_t flags)
{
    // The file is named by the same canonical path that keys its node.
    file->SetName(m_fullPath.c_str());
    auto* node = new (std::nothrow) vekLoaderNode<vekFile>(m_fullPath.c_str(), file);
    // On a failed node allocation the file is neither listed nor posed, and false is returned.
    if (!node)
        return false;
    // Marked not owned, so destroying the node never disposes the file.
    node->flags |= vekLoaderNode<vekFile>::kNotOwned;
    m_loadedFiles.Append(node);

    // Gives every file at least one clip, so clip 0 can be played below.
    if (file->AnimClipCount() == 0) {
        const vekAnimClip clip;
        file->AddAnimClips(&clip, 1);
    }
    // kFrameFlag sets bit 0x2000 on every frame; without it 0 is ORed and frames are unchanged.
    uint32_t frameFlag = (flags & kFrameFlag) ? 0x2000u : 0u;
    file->ForEachFrame(&OrFrameFlag, &frameFlag);

    vekFrame* root = file->GetRoot();
    // Clip 0 is started at time 0 and paused, and the file is posed at 0, before the bounding box
    // is computed from that pose.
    file->PlayAnimClip(0, 0.0f, root);
    root->m_clip.flags |= VEK_PLAY_PAUSED;
    file->PoseAtTime(0.0f, true);
    file->ComputeBoundingBox(root, true);
    if (!m_skipMarkedFrames)
        file->CollectMarkedFrames();
    if (flags & kTrackOffsets)
        file->ComputeTrackOffsets();
    if (g_vekEngine && g_vekEngine->m_options.hwTransformAndLighting && g_vekEngine->m_caps.hwTransformAndLighting)
        vekReportError(VEK_ERR_PURE_HARDWARE_MESH, VEK_LEVEL_BOX, kSource, 389);
    if (!(flags & kKeepClasses))
        file->ReclassifyMeshes();
    file->ClearAnimation();
    return true;
}

vekFile* vekLoader::GetLoadedFile(int32_t index) const
{
    // A negative index or one past the last file gives null after a linear walk.
    if (index < 0)
        return nullptr;
    vekLoaderNode<vekFile>* n = m_loadedFiles.First();
    for (int32_t i = 0; n && i < index; ++i)
        n = n->next;
    return n ? n->object : nullptr;
}

bool vekLoader::RemoveFile(vekFile* file)
{
    // Only the first node holding the file is removed.
    for (vekLoaderNode<vekFile>* n = m_loadedFiles.First(); n; n = n->next) {
        if (n->object == file) {
            m_loadedFiles.Remove(n);
            break;
        }
    }
    return true;
}

void vekLoader::UnloadAll()
{
    FreeChunkLists();
    m_loadedFiles.DeleteAll();
    if (g_vekEngine)
        g_vekEngine->m_textureManager.Clear();
}

bool vekLoader::Reset()
{
    UnloadAll();
    return g_vekEngine ? g_vekEngine->m_textureManager.Reset() : true;
}

void vekLoader::ReportProgress()
{
    // Example: 250 of 1000 bytes gives 0.25. With no size known the progress reads 1.
    m_progress = m_size > 0 ? static_cast<float>(m_position) / static_cast<float>(m_size) : 1.0f;
    if (!m_progressCallback)
        return;
    // An expected count below 1 is taken as 1 so the division cannot be by zero. The share is
    // capped at 1, so 6000 items of 5000 report 1.
    const int32_t expected = m_itemsExpected < 1 ? 1 : m_itemsExpected;
    float share = static_cast<float>(m_itemsRead) / static_cast<float>(expected);
    if (share > 1.0f)
        share = 1.0f;
    m_progressCallback(m_progress, share);
}

// ---- Parse lists ----------------------------------------------------------------------------

void vekLoader::AllocateChunkLists()
{
    // Drops lists left by an earlier attempt, so the second reader starts with empty lists.
    DestroyParseLists();
    m_materials = std::make_unique<vekLoaderList<vekMaterial>>();
    m_tables = std::make_unique<vekLoaderList<vekMaterialList>>();
    m_indexObjects = std::make_unique<vekLoaderList<vekIndexBuffer>>();
    m_vertexObjects = std::make_unique<vekLoaderList<vekVertexArray>>();
    m_frames = std::make_unique<vekLoaderList<vekParseFrame>>();
    m_skinning = std::make_unique<vekLoaderList<vekArray<vekSkinBlock*>>>();
    m_lights = std::make_unique<vekLoaderList<vekLightDesc>>();
    m_morphs = std::make_unique<vekLoaderList<vekMorph>>();
    m_cameras = std::make_unique<vekLoaderList<vekCameraParams>>();
    m_positionKeys = std::make_unique<vekKeyRecordList<vekPositionKey>>();
    m_rotationKeys = std::make_unique<vekKeyRecordList<vekRotationKey>>();
    m_scaleKeys = std::make_unique<vekKeyRecordList<vekScaleKey>>();
    m_positionSplineKeys = std::make_unique<vekKeyRecordList<vekPositionKeyTCB>>();
    m_rotationSplineKeys = std::make_unique<vekKeyRecordList<vekRotationKeyTCB>>();
    m_scaleSplineKeys = std::make_unique<vekKeyRecordList<vekScaleKeyTCB>>();
    m_morphKeys = std::make_unique<vekKeyRecordList<vekObjectKey>>();
}

void vekLoader::FreeChunkLists()
{
    // The source is closed only when m_borrowed is unset; the parse lists are dropped either way.
    if (!m_borrowed)
        Close(true);
    DestroyParseLists();
}

void vekLoader::DestroyParseLists()
{
    if (m_currentMesh) {
        m_currentMesh->Release(true);
        m_currentMesh = nullptr;
    }
    // Frames that no file took: each tree goes with its top frame.
    if (m_frames) {
        // Top frames are collected first and released after the walk. Each record's frame is
        // nulled so that no frame is reached again after its tree has been released.
        std::vector<vekFrame*> tops;
        for (vekLoaderNode<vekParseFrame>* n = m_frames->First(); n; n = n->next) {
            if (n->object && n->object->frame) {
                if (!n->object->frame->GetParent())
                    tops.push_back(n->object->frame);
                n->object->frame = nullptr;
            }
        }
        for (vekFrame* top : tops)
            top->Release(true);
    }
    m_frames.reset();
    m_skinning.reset();
    m_morphs.reset();
    m_tables.reset();
    m_materials.reset();
    m_morphKeys.reset();
    m_indexObjects.reset();
    m_vertexObjects.reset();
    m_positionKeys.reset();
    m_rotationKeys.reset();
    m_scaleKeys.reset();
    m_positionSplineKeys.reset();
    m_rotationSplineKeys.reset();
    m_scaleSplineKeys.reset();
    m_lights.reset();
    m_cameras.reset();
    delete[] m_animRecords;
    m_animRecords = nullptr;
    m_animRecordCount = 0;
    m_cameraCount = 0;
    m_lightCount = 0;
}

vekParseFrame* vekLoader::AddParseFrame(const char* name)
{
    // Requires AllocateChunkLists to have run, since m_frames is dereferenced. The frame takes the
    // cleaned name of its node, not the raw name.
    auto* record = new vekParseFrame;
    m_frames->Append(new vekLoaderNode<vekParseFrame>(name, record));
    record->frame = vekNewFrameArray(1);
    record->frame->SetName(m_frames->Last()->name.Text());
    return record;
}

vekAnimSet* vekLoader::BuildFrameAnimation(const char* const names[3])
{
    auto* set = new vekAnimSet;
    bool found = true;
    // Channels run in order position, rotation, scale. A none name skips its channel, and any name
    // that finds no list stops the loop and fails the whole set.
    for (int channel = 0; channel < 3 && found; ++channel) {
        const char* name = names[channel];
        if (vekIsExactNoneName(name))
            continue;
        switch (channel) {
        case 0:
            // The plain key list of that name is searched before the spline one.
            if (auto* r = FindRecord(m_positionKeys, name))
                AppendRuns(set, r->keys, &vekAnimTrack::m_positionKeys);
            else if (auto* s = FindRecord(m_positionSplineKeys, name))
                AppendRuns(set, s->keys, &vekAnimTrack::m_positionKeysTCB);
            else
                found = false;
            break;
        case 1:
            if (auto* r = FindRecord(m_rotationKeys, name))
                AppendRuns(set, r->keys, &vekAnimTrack::m_rotationKeys);
            else if (auto* s = FindRecord(m_rotationSplineKeys, name))
                AppendRuns(set, s->keys, &vekAnimTrack::m_rotationKeysTCB);
            else
                found = false;
            break;
        default:
            if (auto* r = FindRecord(m_scaleKeys, name))
                AppendRuns(set, r->keys, &vekAnimTrack::m_scaleKeys);
            else if (auto* s = FindRecord(m_scaleSplineKeys, name))
                AppendRuns(set, s->keys, &vekAnimTrack::m_scaleKeysTCB);
            else
                found = false;
            break;
        }
    }
    // With every name none, or only empty runs, no track exists and the set is released.
    if (!found || set->m_trackCount == 0) {
        set->Release(true);
        return nullptr;
    }
    // Each track's keys are passed through ReduceKeys with 0 before the set is returned.
    for (vekAnimTrack* t = set->m_firstTrack; t; t = t->m_next)
        t->ReduceKeys(0.0f);
    return set;
}

void vekLoader::MoveMorphToFrame(vekParseFrame* record, const char* name)
{
    if (vekIsExactNoneName(name) || !m_morphs)
        return;
    vekLoaderNode<vekMorph>* node = vekFindNode(m_morphs.get(), name);
    if (!node || !node->object)
        return;
    // The morph passes to the frame, and the node's pointer is nulled so the list no longer
    // disposes of it. A later record naming the same morph finds a null object and gets none.
    record->frame->SetMorph(node->object);
    record->frame->m_meshesChanged = 1;
    node->object = nullptr;
}

int32_t vekLoader::LinkParseFrame(vekParseFrame* record, const vekFrameNames& names)
{
    // References resolve in order table, vertices, indices, skin, and the first missing one
    // returns its code. What was taken before it stays in the record and is released by the
    // record's destructor.
    if (!names.table.empty()) {
        auto* node = vekFindNode(m_tables.get(), names.table.c_str());
        if (!node || !node->object)
            return VEK_ERR_TABLE_REFERENCE;
        // The table gets a counted reference and the buffers are grabbed; the skin pointer is only
        // borrowed from the skinning list.
        node->object->AddRef(1);
        record->table = node->object;
    }
    if (!names.vertices.empty()) {
        auto* node = vekFindNode(m_vertexObjects.get(), names.vertices.c_str());
        if (!node || !node->object)
            return VEK_ERR_VERTEX_REFERENCE;
        record->vertices = node->object->Grab();
    }
    if (!names.indices.empty()) {
        auto* node = vekFindNode(m_indexObjects.get(), names.indices.c_str());
        if (!node || !node->object)
            return VEK_ERR_INDEX_REFERENCE;
        record->indices = node->object->Grab();
    }
    if (!names.skin.empty()) {
        auto* node = vekFindNode(m_skinning.get(), names.skin.c_str());
        if (!node || !node->object)
            return VEK_ERR_SKINNING_REFERENCE;
        record->skin = node->object;
    }
    const char* const tracks[3] = {names.tracks[0].c_str(), names.tracks[1].c_str(), names.tracks[2].c_str()};
    // A frame whose key names find nothing gets a null set without failing the link.
    record->set = BuildFrameAnimation(tracks);
    MoveMorphToFrame(record, names.morph.c_str());
    record->parent = names.parent;
    record->child = names.child;
    record->sibling = names.sibling;
    return 0;
}

void vekLoader::AddAnimRecord(const vekAnimClip& clip)
{
    // The array grows by one element per call, copying every existing record each time.
    auto* grown = new vekAnimClip[static_cast<size_t>(m_animRecordCount) + 1];
    for (int32_t i = 0; i < m_animRecordCount; ++i)
        grown[i] = m_animRecords[i];
    vekAnimClip& added = grown[m_animRecordCount];
    added = clip;
    // Example: a clip with start 0 and end 30 is stored as 1 to 30; start 0 and end 0 stays
    // unchanged.
    if (added.start == 0.0f && added.end != 0.0f)
        added.start = 1.0f;
    // The track index is the record's position in the array.
    added.trackIndex = m_animRecordCount;
    added.blendStart = 0.0f;
    added.direction = 1;
    delete[] m_animRecords;
    m_animRecords = grown;
    ++m_animRecordCount;
}
