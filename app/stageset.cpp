/*
 * Loads a location's geometry, sorts its marker frames by name prefix, loads actor models into the
 * attach-marker slots, and reads and writes the slot's set files (actors, props, camera edits,
 * lighting, camera selection). LoadLocation drives the flow: it releases the previous contents,
 * loads the geometry, collects the markers, then runs the four readers with the slot folder looked
 * up once. Those readers reload the actors and set up the cameras, so they have to run after the
 * markers exist. BindCameras copies the actors' cameras into the location's file and binds them,
 * plus a fixed camera, into a screen scene. SetTime maps song time onto the location's and the
 * actors' animation frames, and ShdTextureHook darkens "shd" textures as they load.
 */
#include "stageset.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <unordered_set>

#include "catalogue.h"
#include "filesteps.h"
#include "ivek.h"
#include "ivekscene2.h"
#include "projectlistener.h"
#include "savedslots.h"
#include "slotfile.h"
#include "slotreport.h"
#include "userfolders.h"
#include "vekanim.h"
#include "vekcamera.h"
#include "vekcontentfaults.h"
#include "vekfile.h"
#include "vekframe.h"
#include "vekimage.h"
#include "veklight.h"
#include "vekload.h"
#include "vekreport.h"
#include "vekscene.h"
#include "vektex.h"
#include "vektexmng.h"
#include "win32/win32.h"

namespace {

// Marker prefixes, tested in this order.
constexpr const char* kAttachPrefix = "_i_attach_";
constexpr const char* kSmokePrefix = "_i_smoke_";
constexpr const char* kFirePrefix = "_i_fire_";
constexpr const char* kTextPrefix = "_i_text_";
// LoadLocation uses the root frame as the ground frame when no frame has this name.
constexpr const char* kGroundFrame = "_i_Ground";
// The fixed camera's eye frame name; its target frame carries kTargetSuffix, as in
// "_mmFixedCamera_.Target".
constexpr const char* kFixedCamera = "_mmFixedCamera_";
constexpr const char* kTargetSuffix = ".Target";
constexpr const char* kActorFrame = "Bone_base";
constexpr const char* kActorAttachFrame = "body";
// Actors with a fix of their own after loading.
constexpr const char* kMorphlessActor = "tuvo_castle";
// LoadActorModel removes the first mesh of kEyeMeshFrame from this actor, while kMorphlessActor's
// frames lose their morphs instead.
constexpr const char* kEyeMeshActor = "brel_castle";
constexpr const char* kEyeMeshFrame = "eyeRight_4";
// Locations where a viewport shows one actor.
constexpr const char* kSingleActorLocations[] = {"hallway", "kitchen"};

// Loader flags: share a file that is already loaded.
constexpr uint32_t kShareFile = vekLoader::kShare;
// Clip playback flags.
constexpr uint32_t kPlayHeld = 0;
constexpr uint32_t kPlayLoop = VEK_PLAY_LOOP;
// Clips: the location's and an actor's pose clip, the actor's performance clip, and the clip
// that keeps its own time.
constexpr int kLocationClip = 0;
constexpr int kActorPoseClip = 0;
constexpr int kActorPerformanceClip = 1;
// SetTime skips an actor whose current clip is this one, so that actor keeps its own time.
constexpr int kActorOwnTimeClip = 3;
// Song time a set's animation lags behind, in seconds.
constexpr float kSetTimeLead = 0.5f;

// Cameras a screen's scene holds.
constexpr int kScreenCameraCount = 32;
// Fixed camera placement relative to its reference frame.
const vekVec3 kFixedEye(0.0f, 400.0f, -800.0f);
// Both points are in the reference frame's space: BindFixedCamera transforms them into place
// before it creates the camera frames.
const vekVec3 kFixedTarget(0.0f, 100.0f, 0.0f);
// Camera removed per scene index (none beyond).
constexpr const char* kRemovedCameraByScene[] = {"Camera", "Camera", "Camera", "UserCamera", "Camera"};

// Engine default light set for each actor update.
const vekVec3 kActorLightDirection(0.3f, -0.7f, 0.1f);

// Texture flag of the darkened, inverted "shd" textures.
constexpr uint32_t kShadedTextureFlag = 0x400;
// ShdTextureHook scales an "shd" texture's colours by this factor before it inverts them.
constexpr float kShadedTextureScale = 0.6f;

// Slot files.
constexpr float kCameraEditVersion = 1.71f;
constexpr float kLightingVersion = 1.2f;
// SaveCameraEdits writes this count after the camera order line, followed by one record for each
// camera edit.
constexpr int kCameraEditCount = 5;
// The misc file is read for at most this many word-and-variant lines.
constexpr int kMaxMiscLines = 4;
// A file name part ("/" to ".txt") fits 127 characters.
constexpr size_t kSlotNameBuffer = 128;

// Word scans are bounded to the 127 characters a word holds.
#define SLOT_WORD_SCAN "%127s"
// Holds a word of 127 characters plus its terminator, which is what ScanWord needs to detect a
// longer word.
constexpr size_t kSlotWordBuffer = 128;

// Compares case-insensitively, one character at a time: text that ends before the prefix does
// gives false, and an empty prefix matches any text.
bool StartsWithNoCase(const char* text, const char* prefix)
{
    for (; *prefix; ++text, ++prefix) {
        if (!*text)
            return false;
        if (std::tolower(static_cast<unsigned char>(*text)) != std::tolower(static_cast<unsigned char>(*prefix)))
            return false;
    }
    return true;
}

// "art/textures/<name>", or without the name's trailing digits when that folder is missing.
std::string LocationTextureFolder(const std::string& name)
{
    // The full name's folder is tried first. Without an engine there is no root to check, so this
    // path is returned unchanged.
    const std::string folder = "art/textures/" + name;
    if (!g_vekEngine || win32::FolderExists(g_vekEngine->RootPath(folder.c_str())))
        return folder;
    // Strips the trailing digits: when "castle12" has no folder, the result is
    // "art/textures/castle". A name made only of digits gives "art/textures/".
    size_t end = name.size();
    while (end > 0 && std::isdigit(static_cast<unsigned char>(name[end - 1])))
        --end;
    return "art/textures/" + name.substr(0, end);
}

// For example, folder "bob" with set 1 gives "art/textures/actors/bob/set1", which is the folder
// SetActorTextureSet checks before it reloads textures.
std::string ActorTextureFolder(const std::string& folder, int set)
{
    return "art/textures/actors/" + folder + "/set" + std::to_string(set);
}

void SetTextureFolder(const std::string& folder)
{
    if (g_vekEngine)
        g_vekEngine->SetTextureFolder(folder.c_str(), true);
}

// Frame visitor: adds the frame to a std::unordered_set<const vekFrame*>.
int32_t CollectFrame(vekFrame* frame, void* frames)
{
    // Collects every frame of a file so ReleaseContents can tell the file's own frames apart from
    // frames of other files.
    static_cast<std::unordered_set<const vekFrame*>*>(frames)->insert(frame);
    return 0;
}

int32_t DropMorph(vekFrame* frame, void*)
{
    // Clears the morph of each visited frame; LoadActorModel applies this to every frame of
    // kMorphlessActor.
    frame->SetMorph(nullptr);
    return 0;
}

// The camera order, or 0..4 when it is not a permutation of 0..4.
void CheckCameraOrder(int order[StageSet::kCameraCount])
{
    // A value out of range or seen twice ends the scan. For example, {0,2,2,3,4} fails at the
    // second 2, and the whole order becomes 0,1,2,3,4.
    bool seen[StageSet::kCameraCount] = {};
    bool valid = true;
    for (int i = 0; i < StageSet::kCameraCount; i++) {
        const int c = order[i];
        if (c < 0 || c >= StageSet::kCameraCount || seen[c]) {
            valid = false;
            break;
        }
        seen[c] = true;
    }
    if (!valid)
        for (int i = 0; i < StageSet::kCameraCount; i++)
            order[i] = i;
}

// One word of at most 127 characters; false at the end of the file, on a read error or when
// the word is longer.
bool ScanWord(std::FILE* file, char (&word)[kSlotWordBuffer])
{
    // fscanf stops after 127 characters. A word that fills the buffer is checked by peeking at the
    // next character.
    if (std::fscanf(file, SLOT_WORD_SCAN, word) != 1)
        return false;
    // Shorter than 127, so the whole word was read.
    if (std::strlen(word) < kSlotWordBuffer - 1)
        return true;
    // A 127-character word followed by end of file or by whitespace is whole. Any other character
    // means the word is longer: that character is pushed back and the scan fails, so a
    // 130-character word is refused.
    const int next = std::fgetc(file);
    if (next == EOF)
        return true;
    std::ungetc(next, file);
    return std::isspace(next) != 0;
}

// Closes a read file on every way out.
struct ReadFile
{
    // An empty path opens nothing and leaves file null, and readers treat that as a missing file.
    explicit ReadFile(const std::string& path) : file(path.empty() ? nullptr : OpenReadStep(path, "rt")) {}
    ~ReadFile()
    {
        if (file)
            std::fclose(file);
    }
    ReadFile(const ReadFile&) = delete;
    ReadFile& operator=(const ReadFile&) = delete;
    std::FILE* file;
};

// Writes a set file whole, its text formatted into the writer by write; false when the file
// has no path or is not written whole.
template <class Write>
bool WriteSetFile(const std::string& path, Write write)
{
    // FilePath gives an empty path when the slot folder or the name cannot be had, so nothing is
    // written then.
    if (path.empty())
        return false;
    SlotFileWriter out(path);
    if (!out.Open("wt"))
        return false;
    // The text is formatted into the writer first. Commit's result decides success, so a failed
    // write or commit gives false.
    write(out);
    return out.Commit();
}

// Whether a name may become a content folder name; a refused one is reported with its reason.
bool IsContentName(const char* what, const std::string& name)
{
    // ContentNameFault returns null for an acceptable name. Otherwise its text completes the
    // report, e.g. The actor name "x" <fault>: it is not loaded.
    const char* fault = ContentNameFault(name);
    if (!fault)
        return true;
    vekReportText(("The " + std::string(what) + " name \"" + name + "\" " + fault + ": it is not loaded").c_str(), 0);
    return false;
}

} // namespace

// Splits a one-digit texture set off the skin's end. "bob(3)" becomes skin "bob" with set 3.
// "bob", "(3)" (length 3) and "bob(x)" are left as they are, with set 0.
void SplitTextureSet(std::string* skin, int* textureSet)
{
    *textureSet = 0;
    const size_t n = skin->size();
    if (n <= 3 || (*skin)[n - 1] != ')' || (*skin)[n - 3] != '(')
        return;
    const char digit = (*skin)[n - 2];
    if (digit < '0' || digit > '9')
        return;
    *textureSet = digit - '0';
    skin->resize(n - 3);
}

// ---- Stage model ----------------------------------------------------------------------------

StageModel::StageModel() = default;

StageModel::~StageModel() = default;

// A model that already has a file keeps it and reports success without loading again.
bool StageModel::Load(const char* path)
{
    if (m_file)
        return true;
    if (!vekEntity::Load(path, kShareFile))
        return false;
    // Starts the location clip held at time 0, then pauses unless the project has animations
    // running, so a freshly loaded location shows its first frame.
    PlayAnimClipWithFlags(kLocationClip, kPlayHeld, 0.0f, nullptr);
    if (!(m_project && m_project->AnimationsRunning()))
        PauseAnimation();
    return true;
}

void StageModel::ReleaseContents() { vekEntity::Unload(); }

void StageModel::UpdateAttachment() { vekEntity::UpdateAttachment(); }

// ---- Lights ---------------------------------------------------------------------------------

StageLight::StageLight() : direction(0.0f, -0.5f, -0.5f) { vekVec3Normalize(&direction); }

// ---- Stage set: life ------------------------------------------------------------------------

StageSet::StageSet() { Reset(); }

// Deletes the actor models the set owns before the base entity goes.
StageSet::~StageSet()
{
    ReleaseActorsAndMarkers();
    m_locationName.clear();
}

// The actor vectors are cleared together so they keep the same length, and the marker lists go
// with them, since their frames belong to the released file.
void StageSet::ReleaseActorsAndMarkers()
{
    for (vekEntity* model : m_actorModels)
        delete model;
    m_actorModels.clear();
    m_actorRoots.clear();
    m_actorAttach.clear();
    m_actorFlags.clear();
    m_attachMarkers.clear();
    m_smokeMarkers.clear();
    m_fireMarkers.clear();
    m_textMarkers.clear();
}

ProjectListener* StageSet::Listener() const { return m_project ? m_project->Listener() : nullptr; }

int StageSet::CurrentScene() const { return m_project ? m_project->CurrentScene() : 0; }

// Only the first light record is given the white directional key light. The count is set to every
// slot, and the other records keep their values.
void StageSet::Reset()
{
    m_cameraTimeline.m_owner = this;
    m_groundFrame = nullptr;
    m_entryAmbient = kDefaultAmbient;
    m_lightAmbient = kDefaultAmbient;
    StageLight& key = m_lights[0];
    key.colour[0] = key.colour[1] = key.colour[2] = key.colour[3] = 1.0f;
    key.type = STAGE_LIGHT_DIRECTIONAL;
    key.direction = vekVec3(0.2f, -0.3f, 0.8f);
    vekVec3Normalize(&key.direction);
    key.enabled = 1;
    // CreateLights clamps this count to 0..kLightCount and builds a light only for each enabled
    // record below it.
    m_lightCount = kLightCount;
    m_lightingChoice = 0;
    for (vekLight*& handle : m_lightHandles)
        handle = nullptr;
    for (int i = 0; i < kCameraCount; i++)
        m_cameraOrder[i] = i;
    for (CameraEdit& edit : m_cameraEdits) {
        edit.Reset();
        edit.m_owner = this;
    }
}

// ---- Location, markers and actors -----------------------------------------------------------

bool StageSet::LoadLocation(const char* name)
{
    // The requested name is kept even when loading fails, and HoldsNamedStage compares against it.
    if (!name)
        return false;
    m_namedLocation = name;
    // Reloading the location already shown is skipped, which keeps its actors, markers and
    // cameras.
    if (m_locationName == name && m_file)
        return true;
    if (g_vekEngine)
        g_vekEngine->m_textureManager.m_newTextureCallback = ShdTextureHook;
    // What does not load from here on feeds the stage (the actors' files their members).
    const vekContentFeed stage = vekContentFeed::Stage(name);
    const vekContentFaults::Feeding feeding(vekContentFaultList(), stage);
    // The texture folder must be set before the geometry loads its textures. The old file's
    // textures are unloaded before its contents are released.
    SetTextureFolder(LocationTextureFolder(name));
    if (m_file)
        m_file->UnloadTextures();
    ReleaseContents();
    // Set before the load so that FilePath, which builds set file names from the location name,
    // names this location's files.
    m_locationName = name;

    const std::string path = "locations/" + m_locationName + "/geom.vek";
    const bool loaded = StageModel::Load(path.c_str());
    // Texture faults are taken whether or not the geometry loaded. A geometry failure adds a
    // location fault from the loader's last fault.
    TakeTextureFaults(StageFileFault::kTexture, {}, stage);
    if (g_vekEngine && !loaded) {
        const vekLoader& loader = g_vekEngine->m_loader;
        m_loadFaults.push_back({StageFileFault::kLocation, loader.FaultPath(), loader.FaultText(), {}});
    }
    if (!loaded)
        return false;
    // Each set keeps its own reference on a file that two sets share: the set that lets go
    // first must not take the other's.

    m_attachMarkers.clear();
    m_smokeMarkers.clear();
    m_fireMarkers.clear();
    m_textMarkers.clear();
    // The marker lists are rebuilt from this file's frames before the actors load, because
    // LoadActors only fills slots that match attach markers.
    m_file->ForEachFrame(&StageSet::CollectMarker, this);

    // Unhiding the ground frame uses the same frame, so the root is unhidden when no named ground
    // frame exists.
    m_groundFrame = FindFrame(kGroundFrame);
    if (!m_groundFrame)
        m_groundFrame = GetRootFrame();
    if (m_groundFrame)
        m_groundFrame->SetHidden(false, false);

    // The user folders are looked up once for the four readers.
    m_slotFolder = SlotFolder();
    // The order matters: LoadActors reloads the actors into the markers, and LoadCameraEdits then
    // binds their cameras. Clearing the cached folder afterwards makes later FilePath calls look
    // it up afresh.
    LoadActors();
    LoadProps();
    LoadCameraEdits();
    LoadLighting();
    m_slotFolder.clear();

    // Plays the location clip from 0, updates, places each actor at its marker, then pauses, so
    // the set rests on its first frame.
    PlayAnimClip(kLocationClip, 0.0f, nullptr);
    Update();
    UpdateActors();
    PauseAnimation();
    return true;
}

// True when no location was asked for, or when the loaded file is the location last asked for;
// false after a failed load of the asked-for one.
bool StageSet::HoldsNamedStage() const
{
    return m_namedLocation.empty() || (m_file && m_locationName == m_namedLocation);
}

// Takes only engine texture failures that are registered in the content fault list for this feed
// and whose path is not already among the load faults.
void StageSet::TakeTextureFaults(StageFileFault::Kind kind, const std::string& actor, const vekContentFeed& feed)
{
    if (!g_vekEngine)
        return;
    // A texture that several materials or sets use is told once.
    const vekContentFaults& list = vekContentFaultList();
    for (const vekTextureFailure& f : g_vekEngine->m_textureManager.Failures()) {
        const vekContentFault* fault = list.Find(f.path);
        if (fault && vekContentFaults::Feeds(*fault, feed) &&
            std::none_of(m_loadFaults.begin(), m_loadFaults.end(),
                         [&](const StageFileFault& told) { return told.path == f.path; }))
            m_loadFaults.push_back({kind, f.path, f.reason, actor, f.shows});
    }
}

// A camera whose eye or target frame lies outside the location's own frames came from an actor.
// These are removed before the actors are deleted.
void StageSet::ReleaseContents()
{
    // The cameras the actors added to the location's file are bound to the actors' frames; a
    // file another set shares outlives them.
    if (m_file) {
        std::unordered_set<const vekFrame*> own;
        m_file->ForEachFrame(&CollectFrame, &own);
        // Walking backwards keeps the not-yet-visited indices valid as cameras are removed.
        for (int32_t c = m_file->CameraParamsCount() - 1; c >= 0; c--) {
            const vekCameraParams* params = m_file->GetCameraParams(c);
            if ((params->eyeFrame && !own.count(params->eyeFrame)) ||
                (params->targetFrame && !own.count(params->targetFrame)))
                m_file->RemoveCameraParams(c);
        }
    }
    // The order matters here: faults and actors go first, and the snapshots are dropped before
    // vekEntity::Unload frees the frames they point into.
    m_loadFaults.clear();
    ReleaseActorsAndMarkers();
    // The snapshots point into the location's frames.
    for (CameraEdit& edit : m_cameraEdits)
        edit.DropSnapshot();
    vekEntity::Unload();
    m_groundFrame = nullptr;
    m_locationName.clear();
    // Clearing the sight cache makes Scenery rebuild it for the next file.
    m_sightBlockers.Clear();
    m_sightFile = nullptr;
    m_sightLocation.clear();
}

// Frame visitor: a name that starts with one of the prefixes, ignoring case, joins that list under
// the rest of its name. "_I_SMOKE_chimney" becomes smoke marker "chimney", and the first matching
// prefix wins.
int32_t StageSet::CollectMarker(vekFrame* frame, void* set)
{
    auto* self = static_cast<StageSet*>(set);
    if (!self || !frame)
        return 0;
    const char* name = frame->GetName();
    const struct
    {
        const char* prefix;
        std::vector<ActorSlot>* list;
    } kinds[] = {
        {kAttachPrefix, &self->m_attachMarkers},
        {kSmokePrefix, &self->m_smokeMarkers},
        {kFirePrefix, &self->m_fireMarkers},
        {kTextPrefix, &self->m_textMarkers},
    };
    for (const auto& kind : kinds) {
        if (!StartsWithNoCase(name, kind.prefix))
            continue;
        ActorSlot slot;
        slot.name = name + std::strlen(kind.prefix);
        slot.marker = frame;
        kind.list->push_back(slot);
        break;
    }
    return 0;
}

// Searches only the attach markers and returns the first whose name matches exactly, or null.
ActorSlot* StageSet::FindActorSlot(const char* name)
{
    if (!name)
        return nullptr;
    for (ActorSlot& slot : m_attachMarkers)
        if (slot.name == name)
            return &slot;
    return nullptr;
}

int StageSet::ActorCount() const { return static_cast<int>(m_actorModels.size()); }

// Null for an index out of range and for a slot whose actor never loaded.
vekFrame* StageSet::ActorRoot(int i) const
{
    return i >= 0 && i < ActorCount() ? m_actorRoots[static_cast<size_t>(i)] : nullptr;
}

vekEntity* StageSet::ActorModel(int i) const
{
    return i >= 0 && i < ActorCount() ? m_actorModels[static_cast<size_t>(i)] : nullptr;
}

// Returns false without loading for a missing folder, a negative index or a refused name.
bool StageSet::LoadActorModel(const char* folder, const char* frameName, const char* attachName, int i)
{
    (void)frameName;
    if (!folder || i < 0 || !IsContentName("actor", folder))
        return false;
    const std::string path = "actors/" + std::string(folder) + "/geom_main.vek";
    // A path the project already recorded as failed repeats that fault instead of trying to load
    // again.
    if (const StageFileFault* before = m_project ? m_project->FailedBefore(path) : nullptr) {
        m_loadFaults.push_back(*before);
        return false;
    }
    // The files that fail from here on are the actor's.
    const vekContentFeed member = vekContentFeed::Member(folder);
    const vekContentFaults::Feeding feeding(vekContentFaultList(), member);
    // On failure the model is deleted, and the loader's fault is kept and noted with the project
    // so later sets skip this path.
    auto* model = new vekEntity;
    const bool loaded = model->Load(path.c_str(), kShareFile);
    TakeTextureFaults(StageFileFault::kActorTexture, folder, member);
    if (!loaded) {
        delete model;
        if (g_vekEngine) {
            const vekLoader& loader = g_vekEngine->m_loader;
            const StageFileFault fault{StageFileFault::kActor, loader.FaultPath(), loader.FaultText(), folder};
            m_loadFaults.push_back(fault);
            if (m_project)
                m_project->NoteFailed(path, fault);
        }
        return false;
    }
    // The per-actor fixes run right after loading, before the model is placed in its slot.
    if (std::strcmp(folder, kMorphlessActor) == 0)
        model->GetFile()->ForEachFrame(&DropMorph, nullptr);
    if (std::strcmp(folder, kEyeMeshActor) == 0) {
        if (vekFrame* eye = model->FindFrame(kEyeMeshFrame))
            if (vekFrameMesh* mesh = eye->GetMesh(0))
                eye->RemoveMesh(mesh, true);
    }
    model->RemoveDropShadow();
    vekFrame* attach = attachName ? model->FindFrame(attachName) : nullptr;

    // Actors are indexed by their marker: a slot whose actor never loaded stays null.
    const size_t slot = static_cast<size_t>(i);
    // Grows the vectors to cover index i; an actor already in that slot is deleted and replaced.
    GrowActors(slot + 1);
    delete m_actorModels[slot];
    m_actorModels[slot] = model;
    m_actorRoots[slot] = model->GetRootFrame();
    m_actorAttach[slot] = attach;
    m_actorFlags[slot] = 0;

    // Starts the pose clip looping from 0, resets the pose and pauses, then UpdateActors places
    // every actor at its marker.
    model->PlayAnimClipWithFlags(kActorPoseClip, kPlayLoop, 0.0f, nullptr);
    model->ResetPose();
    model->PauseAnimation();
    UpdateActors();
    return true;
}

// Only grows the vectors; new slots hold null models and frames, with flags 0.
void StageSet::GrowActors(size_t count)
{
    if (m_actorModels.size() >= count)
        return;
    m_actorModels.resize(count, nullptr);
    m_actorRoots.resize(count, nullptr);
    m_actorAttach.resize(count, nullptr);
    m_actorFlags.resize(count, 0);
}

// source[k] is the old index whose actor moves to marker k, and it must be a permutation of the
// marker indices. For example, {1,0} swaps the first two actors, while {0,0} or a wrong length is
// refused with nothing changed.
bool StageSet::ReorderActors(const std::vector<int>& source)
{
    const size_t markers = m_attachMarkers.size();
    if (source.size() != markers)
        return false;
    std::vector<char> taken(markers, 0);
    for (const int from : source) {
        if (from < 0 || static_cast<size_t>(from) >= markers || taken[static_cast<size_t>(from)])
            return false;
        taken[static_cast<size_t>(from)] = 1;
    }
    // Copies first: every marker takes from the places as they were.
    GrowActors(markers);
    // The copies are taken first, so each position reads the arrangement from before the move. The
    // skins move with their actors, but the flags stay where they were.
    const std::vector<vekEntity*> models = m_actorModels;
    const std::vector<vekFrame*> roots = m_actorRoots;
    const std::vector<vekFrame*> attach = m_actorAttach;
    std::vector<std::string> skins;
    for (const ActorSlot& slot : m_attachMarkers)
        skins.push_back(slot.SkinOrName());
    for (size_t k = 0; k < markers; k++) {
        const size_t from = static_cast<size_t>(source[k]);
        m_actorModels[k] = models[from];
        m_actorRoots[k] = roots[from];
        m_actorAttach[k] = attach[from];
        m_attachMarkers[k].skin = skins[from];
    }
    return true;
}

// A refused name or a failed load sets the marker's skin to kNoSkin and returns false.
bool StageSet::SetActorSkin(int i, const char* name)
{
    if (i < 0 || !name || static_cast<size_t>(i) >= m_attachMarkers.size())
        return false;
    const std::string skin = name; // name may be the marker's own skin
    ActorSlot& marker = m_attachMarkers[static_cast<size_t>(i)];
    if (!IsContentName("actor", skin)) {
        marker.skin = ActorSlot::kNoSkin;
        return false;
    }
    SetTextureFolder(ActorTextureFolder(skin, 1));
    // The texture folder is set to texture set 1 before the load, so the actor's textures come
    // from "set1".
    if (!LoadActorModel(skin.c_str(), kActorFrame, kActorAttachFrame, i)) {
        marker.skin = ActorSlot::kNoSkin;
        return false;
    }
    marker.skin = skin;
    return true;
}

// Reloads every attach marker with its skin, or its name when it has none. Failures are not
// counted, so this always returns true.
bool StageSet::ReloadActors()
{
    for (size_t i = 0; i < m_attachMarkers.size(); i++) {
        const std::string skin = m_attachMarkers[i].SkinOrName();
        SetActorSkin(static_cast<int>(i), skin.c_str());
    }
    return true;
}

// Reloads the textures of a loaded actor from texture set n. This gives false for a refused name,
// a missing set folder, or when no loaded file is that actor's geometry.
bool StageSet::SetActorTextureSet(const char* folder, int n)
{
    if (!folder || !g_vekEngine || !IsContentName("actor", folder))
        return false;
    // Only the texture sets the actor has.
    const std::string textures = ActorTextureFolder(folder, n);
    if (!win32::FolderExists(g_vekEngine->RootPath(textures.c_str())))
        return false;
    const std::string wanted = std::string(folder) + "/geom_main.vek";
    // Walks the loader's files until GetLoadedFile gives null.
    for (int32_t i = 0;; i++) {
        vekFile* file = g_vekEngine->m_loader.GetLoadedFile(i);
        if (!file)
            return false;
        const std::string path = file->GetName();
        const size_t last = path.rfind('/');
        // Matches the path's last two parts against "<folder>/geom_main.vek". For example,
        // "actors/bob/geom_main.vek" matches folder "bob", while a path with a single slash is
        // skipped.
        if (last == std::string::npos || last == 0)
            continue;
        const size_t before = path.rfind('/', last - 1);
        if (before == std::string::npos)
            continue;
        if (path.compare(before + 1, std::string::npos, wanted) != 0)
            continue;
        SetTextureFolder(textures);
        const vekContentFeed member = vekContentFeed::Member(folder);
        const vekContentFaults::Feeding feeding(vekContentFaultList(), member);
        file->LoadTextures();
        TakeTextureFaults(StageFileFault::kActorTexture, folder, member);
        return true;
    }
}

// ---- Lights ---------------------------------------------------------------------------------

void StageSet::SetLighting(int choice)
{
    // The project decides how the stored choice is applied.
    m_lightingChoice = choice;
    if (m_project)
        m_project->ApplyLighting();
}

// Rebuilds the engine's lights from the records. Without an engine nothing is done, and the call
// still returns true.
bool StageSet::CreateLights()
{
    if (!g_vekEngine)
        return true;
    vekLightManager& lights = g_vekEngine->m_lightManager;
    lights.Clear();
    lights.SetAmbient(m_lightAmbient, true);
    const int count = std::clamp(m_lightCount, 0, kLightCount);
    for (int i = 0; i < count; i++) {
        // Each handle below the count is cleared first, so a disabled or unknown-type record
        // leaves its handle null.
        m_lightHandles[i] = nullptr;
        const StageLight& record = m_lights[i];
        if (!record.enabled)
            continue;
        const float* c = record.colour;
        vekLight* light = nullptr;
        switch (record.type) {
        case STAGE_LIGHT_POINT:
            light = new vekPointLight(c[0], c[1], c[2], c[3], record.position);
            break;
        case STAGE_LIGHT_SPOT:
            // A spot light is given the record's cone angle and twice that angle as its second
            // cone.
            light = new vekSpotLight(c[0], c[1], c[2], c[3], record.position, record.direction, record.coneAngle,
                                     2.0f * record.coneAngle);
            break;
        case STAGE_LIGHT_DIRECTIONAL:
            light = new vekDirectionalLight(c[0], c[1], c[2], c[3], record.direction);
            break;
        default:
            break;
        }
        if (!light)
            continue;
        lights.AddLight(light, true);
        // Only point and spot lights are given a range.
        if (record.type != STAGE_LIGHT_DIRECTIONAL)
            light->SetRange(record.range);
        m_lightHandles[i] = light;
    }
    return true;
}

// ---- Time and animation ---------------------------------------------------------------------

float StageSet::AnimationLength() const
{
    // Length of the current clip in seconds. A file, clip end 300, start 0 and rate 30 gives 10.
    // No file, no clip or a rate of 0 gives 0.
    if (!m_file)
        return 0.0f;
    const vekAnimClip* clip = m_file->GetAnimClip(m_file->m_currentClip);
    if (!clip || clip->rate == 0.0f)
        return 0.0f;
    return (clip->end - clip->start) / clip->rate;
}

// Returns the end time. With a 10-second clip, start 5 gives end 15.
float StageSet::SetStartTime(float t)
{
    m_startTime = t;
    m_endTime = t + AnimationLength();
    return m_endTime;
}

void StageSet::SetTime(float t)
{
    // Song time runs kSetTimeLead ahead and is clamped at 0. t=3 with start 1, clip rate 30 and
    // clip start 0 gives u=2.5, local 1.5, frame time 45.
    float u = t - kSetTimeLead;
    if (u < 0.0f)
        u = 0.0f;
    const float local = u - m_startTime;
    if (m_file) {
        vekFrame* root = GetRootFrame();
        if (m_file->GetAnimClip(m_file->m_currentClip) && root) {
            // The location's frame time also goes to the listener and to vekCamera's shared
            // animation time.
            const float frameTime = local * root->m_clip.rate + root->m_clip.start;
            root->m_time = frameTime;
            root->m_changed = 1;
            if (ProjectListener* listener = Listener())
                listener->AnimationTimeSet(frameTime);
            vekCamera::s_animationTime = frameTime;
        }
    }
    for (vekEntity* model : m_actorModels) {
        vekFile* file = model ? model->GetFile() : nullptr;
        // Each actor's root gets the same local time in its own clip rate and start.
        if (!file || file->m_currentClip == kActorOwnTimeClip)
            continue;
        vekFrame* root = model->GetRootFrame();
        if (!file->GetAnimClip(file->m_currentClip) || !root)
            continue;
        root->m_time = local * root->m_clip.rate + root->m_clip.start;
        root->m_changed = 1;
    }
}

// t equal to 0 leaves the location and every actor paused at their start; any other t keeps them
// playing in a loop.
void StageSet::PlayAnimations(float t)
{
    PlayAnimClipWithFlags(kLocationClip, kPlayLoop, 0.0f, nullptr);
    if (t == 0.0f)
        PauseAnimation();
    for (vekEntity* model : m_actorModels) {
        if (!model)
            continue;
        // The actor is resumed before its performance clip starts, since earlier loads left it
        // paused.
        model->ResumeAnimation();
        model->PlayAnimClipWithFlags(kActorPerformanceClip, kPlayLoop, 0.0f, nullptr);
        if (t == 0.0f)
            model->PauseAnimation();
    }
}

// Pauses the location and every loaded actor, leaving their times where they are.
void StageSet::PauseAnimations()
{
    PauseAnimation();
    for (vekEntity* model : m_actorModels)
        if (model)
            model->PauseAnimation();
}

// Rewinds the location and every loaded actor.
void StageSet::StopAnimations()
{
    RewindAnimation();
    for (vekEntity* model : m_actorModels)
        if (model)
            model->RewindAnimation();
}

// ---- Update and drawing ---------------------------------------------------------------------

void StageSet::UpdateAttachment()
{
    // The actors are updated after the location, so they follow the location's frames.
    vekEntity::UpdateAttachment();
    for (vekEntity* model : m_actorModels)
        if (model)
            model->UpdateAttachment();
}

// The pose is reset first, then each actor is placed at its marker's current world transform.
void StageSet::UpdateActors()
{
    ResetPose();
    for (int i = 0; i < ActorCount(); i++)
        PlaceActor(i);
}

// Clears the root's first track keys and its pre-transform, so the actor stands exactly at its
// marker's world transform; an actor without a marker keeps its post-transform.
void StageSet::PlaceActor(int i)
{
    vekFrame* root = ActorRoot(i);
    if (!root)
        return;
    // Actors stand without drop shadows (LoadActorModel removes them): no ground height to set.
    if (root->m_set)
        if (vekAnimTrack* track = root->m_set->GetTrack(0))
            track->ClearKeys();
    root->GetPreTransform()->second.Identity();
    const size_t slot = static_cast<size_t>(i);
    if (slot < m_attachMarkers.size() && m_attachMarkers[slot].marker)
        root->GetPostTransform()->second = m_attachMarkers[slot].marker->m_world;
}

// Texture normal modulation is turned on and the location updated before the actors of this
// viewport are updated.
bool StageSet::Activate(int viewport, bool flag)
{
    if (g_vekEngine)
        g_vekEngine->m_textureManager.EnableNormalModulate();
    Update();
    return UpdateForViewport(viewport, flag);
}

// In a single-actor location each viewport shows one actor. Viewports 2 to 5 show actors 0 to 3,
// and viewport 6 shows actor 0.
bool StageSet::UpdateForViewport(int viewport, bool flag)
{
    bool single = false;
    for (const char* location : kSingleActorLocations)
        single = single || m_locationName == location;
    int v = viewport;
    // With flag, the viewport takes the first of viewports 2 to 5 bound to the same scene object.
    // If viewport 7 shows what viewport 4 shows, actor 2 is drawn; with no match, actor 0 is
    // drawn.
    if (single && flag && g_vekEngine) {
        // The first of viewports 2 to 5 showing the same scene object as this one, else 6.
        ProjectListener* listener = Listener();
        const vekScene* screen = listener ? listener->ShownScene() : nullptr;
        auto boundObject = [&](int index) -> const void* {
            if (index < 0 || index >= vekViewportSet::kViewportCount)
                return nullptr;
            const int camera = g_vekEngine->m_viewports.m_viewports[index].cameraIndex;
            // Without a shown scene, the camera index plus 1 stands as the bound object, so
            // viewports match when they use the same camera. An index out of range gives null.
            return screen ? static_cast<const void*>(screen->ObjectAt(camera))
                          : reinterpret_cast<const void*>(static_cast<intptr_t>(camera + 1));
        };
        const void* shown = boundObject(v);
        int match = 6;
        for (int w = 2; w <= 5; w++) {
            if (boundObject(w) == shown) {
                match = w;
                break;
            }
        }
        v = match;
    }
    for (int i = 0; i < ActorCount(); i++) {
        vekEntity* model = m_actorModels[static_cast<size_t>(i)];
        if (!model)
            continue;
        // Outside single-actor locations every loaded actor is updated.
        if (single && !(i == v - 2 || (v == 6 && i == 0)))
            continue;
        model->Update();
        if (g_vekEngine) {
            // The engine's default light is set to the fixed directional light after each actor's
            // update.
            vekLightDesc& light = g_vekEngine->m_lightManager.m_default;
            light.type = VEK_LIGHT_DIRECTIONAL;
            light.direction = kActorLightDirection;
            light.position = vekVec3();
        }
    }
    return true;
}

// The sight blockers are built from the location's whole frame tree and rebuilt only when the file
// or location name changes. Without a file they are empty.
const SightBlockers& StageSet::Scenery()
{
    if (!m_file) {
        m_sightBlockers.Clear();
        m_sightFile = nullptr;
    } else if (m_sightFile != m_file || m_sightLocation != m_locationName) {
        m_sightBlockers.Clear();
        m_sightBlockers.AddFrameTree(GetRootFrame());
        m_sightFile = m_file;
        m_sightLocation = m_locationName;
    }
    return m_sightBlockers;
}

bool StageSet::SightBlocked(const vekVec3& from, const vekVec3& to) { return Scenery().Blocks(from, to); }

vekVec3 StageSet::HoldEye(const vekVec3& own, const vekVec3& edited, float clearance)
{
    return Scenery().HoldEye(own, edited, clearance);
}

void StageSet::SurfacesNear(const vekVec3& point, float limit, std::vector<vekSurfacePoint>* near)
{
    Scenery().SurfacesNear(point, limit, near);
}

// ---- Cameras --------------------------------------------------------------------------------

void StageSet::SetupCameras(bool remember)
{
    // With remember set, the location's own camera count is stored. Otherwise the file is cut back
    // to that count, which drops cameras an earlier BindCameras copied in, and this needs an
    // earlier remembering call.
    if (m_file) {
        if (remember) {
            m_locationCameraCount = m_file->CameraParamsCount();
        } else {
            // Drops the cameras the actors added.
            m_file->m_cameras.resize(static_cast<size_t>(std::max(m_locationCameraCount, 0)));
        }
    }
    // Cameras are bound into a temporary screen scene of 32 slots and given the stored draw order,
    // and the camera edits are then set up from it.
    ivekScene2 screen(kScreenCameraCount);
    BindCameras(&screen);
    screen.SetDrawOrder(m_cameraOrder, kCameraCount);
    InitCameraEdits(&screen);
}

void StageSet::BindCameras(vekScene* screen)
{
    if (!m_file || !screen)
        return;
    // Each actor file's cameras are copied into the location's file. Skipping the location's own
    // file keeps them from being copied twice.
    for (vekEntity* model : m_actorModels) {
        vekFile* file = model ? model->GetFile() : nullptr;
        if (!file || file == m_file)
            continue;
        for (int32_t c = 0; c < file->CameraParamsCount(); c++)
            m_file->AddCameraParams(*file->GetCameraParams(c));
    }
    // The scene's camera is removed by eye frame name, so scene 3 drops "UserCamera". Scenes
    // outside 0 to 4 drop none.
    const int scene = CurrentScene();
    if (scene >= 0 && scene < static_cast<int>(std::size(kRemovedCameraByScene))) {
        const char* removed = kRemovedCameraByScene[scene];
        for (int32_t c = m_file->CameraParamsCount() - 1; c >= 0; c--) {
            const vekFrame* eye = m_file->GetCameraParams(c)->eyeFrame;
            if (eye && std::strcmp(eye->GetName(), removed) == 0)
                m_file->RemoveCameraParams(c);
        }
    }
    // The file's cameras fill the screen from slot 0. The fixed camera goes into the first slot
    // after them, and only when its eye frame exists.
    const int next = screen->AddFileCameras(m_file, 0, kScreenCameraCount);
    BindFixedCamera();
    const std::string targetName = std::string(kFixedCamera) + kTargetSuffix;
    if (vekFrame* eye = FindFrame(kFixedCamera))
        screen->AddFrame(eye, FindFrame(targetName.c_str()), next);
}

// The reference is the first attach marker, among the first kFixedCameraMarkers, that has a frame;
// failing that, the root frame. Without a root, no fixed camera is made.
void StageSet::BindFixedCamera()
{
    vekFrame* reference = nullptr;
    const size_t markers = std::min(m_attachMarkers.size(), static_cast<size_t>(kFixedCameraMarkers));
    for (size_t i = 0; i < markers && !reference; i++)
        reference = m_attachMarkers[i].marker;
    if (!reference)
        reference = GetRootFrame();
    if (!reference)
        return;
    vekVec3 eye = kFixedEye;
    vekVec3 target = kFixedTarget;
    reference->TransformPointInPlace(&eye);
    reference->TransformPointInPlace(&target);
    CreateCameraFrames(kFixedCamera, eye, target);
}

// Returns the eye frame. Each call reuses frames found by name or adds new ones under the root,
// and gives each a fresh animation set with a single position key at time 0.
vekFrame* StageSet::CreateCameraFrames(const char* name, const vekVec3& eye, const vekVec3& target)
{
    vekFrame* root = GetRootFrame();
    if (!m_file || !root || !name)
        return nullptr;
    const std::string names[2] = {name, std::string(name) + kTargetSuffix};
    const vekVec3* positions[2] = {&eye, &target};
    vekFrame* frames[2] = {};
    for (int k = 0; k < 2; k++) {
        vekFrame* frame = FindFrame(names[k].c_str());
        if (!frame) {
            frame = vekNewFrameArray(1);
            frame->SetName(names[k].c_str());
            root->AddChild(frame);
        }
        auto* set = new vekAnimSet;
        vekAnimTrack* track = set->AddTrack(nullptr);
        track->AddPositionKeyTCB(0.0f, *positions[k], nullptr, false);
        frame->SetAnimationSet(set);
        frame->SelectTrack(0, false, false, true);
        frames[k] = frame;
    }
    return frames[0];
}

// Each edit is reset and set from its camera. The loop stops at the first empty screen slot,
// leaving the remaining edits reset.
void StageSet::InitCameraEdits(vekScene* screen)
{
    if (!screen)
        return;
    for (int i = 0; i < kCameraCount; i++) {
        m_cameraEdits[i].Reset();
        vekCamera* camera = screen->ObjectAt(i);
        if (!camera)
            break;
        m_cameraEdits[i].InitFromCamera(camera);
        m_cameraEdits[i].ApplyToCamera(camera, false);
    }
}

// Reapplies the stored edits to the screen's cameras, stopping at the first empty slot.
void StageSet::ApplyCameraEdits(vekScene* screen)
{
    if (!screen)
        return;
    for (int i = 0; i < kCameraCount; i++) {
        vekCamera* camera = screen->ObjectAt(i);
        if (!camera)
            break;
        m_cameraEdits[i].ApplyToCamera(camera, false);
    }
}

// ---- Slot files -----------------------------------------------------------------------------

std::string StageSet::SlotFolder() const
{
    // Empty when a folder on the way cannot be made or refuses: no set file is then read or
    // written.
    return m_project ? m_project->SlotFolder(nullptr)
                     : LookUpUserSubfolder(USER_FOLDER_MODS, SlotFolderName(kRemakeSongIndex)).path;
}

std::string& StageSet::FilePath(std::string& out, const char* kind) const
{
    out.clear();
    if (!kind)
        return out;
    // The folder cached by LoadLocation saves a look-up during the four reads. Without a project,
    // the slot is 0.
    const std::string music = m_slotFolder.empty() ? SlotFolder() : m_slotFolder;
    if (music.empty())
        return out;
    const int slot = m_project ? m_project->Slot() : 0;
    const std::string stem = SetFileStem(kind, m_locationName);
    const std::string name = SlotFileName(stem, slot);
    // "/" and the name fit the buffer the file names were made in.
    if (name.size() + 1 >= kSlotNameBuffer) {
        // "/" plus the name must stay under 128 characters: a 126-character name passes, and a
        // 127-character one is reported and gives an empty path.
        ReportSlotFile(music + "/" + stem, "the file name is too long");
        return out;
    }
    out = music + "/" + name;
    return out;
}

std::string StageSet::FilePath(const char* kind) const
{
    std::string path;
    FilePath(path, kind);
    return path;
}

// The camera selection file is saved even when the actor file fails, and both must succeed for
// true.
bool StageSet::SaveActors()
{
    const bool ok = WriteSetFile(FilePath("actor"), [&](SlotFileWriter& out) {
        out.Printf("%d\n", static_cast<int>(m_attachMarkers.size()));
        for (const ActorSlot& slot : m_attachMarkers)
            out.Printf("%s %s\n", slot.name.c_str(), slot.SkinOrName().c_str());
    });
    // An empty path means no camera file is written, and the save counts as failed.
    const std::string cameras = FilePath("camsel");
    const bool camerasOk = !cameras.empty() && m_cameraTimeline.SaveCameraFileAt(cameras.c_str());
    return ok && camerasOk;
}

// Writes an empty prop file; LoadProps reads nothing from it that the set uses.
bool StageSet::SaveProps()
{
    return WriteSetFile(FilePath("prop"), [](SlotFileWriter&) {});
}

// The file holds the version, then the five camera order values on one line, then the edit count
// and each edit's record. LoadCameraEdits compares the version with != against the float it reads
// back.
bool StageSet::SaveCameraEdits()
{
    return WriteSetFile(FilePath("camedit"), [&](SlotFileWriter& out) {
        out.Printf("%f\n", kCameraEditVersion);
        for (int c : m_cameraOrder)
            out.Printf("%d ", c);
        out.Printf("\n%d\n", kCameraEditCount);
        // Every edit is written even after one fails, and a failure is marked on the writer.
        for (const CameraEdit& edit : m_cameraEdits)
            if (!edit.Write(out.File()))
                out.Fail();
    });
}

// The choice is written after the version line, without a line end.
bool StageSet::SaveLighting()
{
    return WriteSetFile(FilePath("light"), [&](SlotFileWriter& out) {
        out.Printf("%f\n", kLightingVersion);
        out.Printf("%d", m_lightingChoice);
    });
}

// The file holds a count and then "<marker name> <skin>" pairs, where a skin may end in "(n)" for
// texture set n. A count over the number of attach markers, a word that is too long, or a refused
// skin makes the file damaged.
bool StageSet::LoadActors()
{
    bool ok = true;
    const std::string path = FilePath("actor");
    ReadFile in(path);
    if (in.file) {
        // The whole file is read before anything is applied: a damaged file changes nothing.
        struct Line
        {
            std::string name;
            std::string skin;
            int textureSet;
        };
        std::vector<Line> lines;
        std::string refusal = "damaged";
        int n = 0;
        if (std::fscanf(in.file, "%d", &n) != 1 || n < 0 || static_cast<size_t>(n) > m_attachMarkers.size()) {
            ok = false;
        } else {
            for (int i = 0; i < n && ok; i++) {
                char name[kSlotWordBuffer];
                char skin[kSlotWordBuffer];
                // A pair cut short counts as damage, so a file promising more pairs than it holds
                // changes nothing.
                if (!ScanWord(in.file, name) || !ScanWord(in.file, skin)) {
                    ok = false;
                    break;
                }
                Line line{name, skin, 0};
                SplitTextureSet(&line.skin, &line.textureSet);
                // A skin names the actor's folder: one leading outside the content refuses the file.
                if (const char* fault = ContentNameFault(line.skin)) {
                    refusal = "the actor skin \"" + line.skin + "\" " + fault;
                    ok = false;
                    break;
                }
                lines.push_back(std::move(line));
            }
        }
        // A pair whose name matches no attach marker is ignored.
        if (ok) {
            for (const Line& line : lines) {
                if (ActorSlot* slot = FindActorSlot(line.name.c_str())) {
                    slot->skin = line.skin;
                    slot->textureSet = line.textureSet;
                }
            }
        } else {
            // After a refusal the skins stay as they were, and the file is reported.
            ReportSlotFile(path, (refusal + "; the actors keep their skins").c_str());
        }
    }
    // Runs whether the file was read, missing or damaged, so every marker is reloaded with its
    // current skin.
    ReloadActors();

    // Only scene 0 reads the misc file: up to four lines of a member word and a 0-based variant.
    // "bob 1" selects texture set 2 for bob when bob's catalogue item has at least two variants.
    if (CurrentScene() == 0 && m_project) {
        std::string miscPath;
        m_project->SlotFilePath(miscPath, "misc");
        ReadFile misc(miscPath);
        for (int line = 0; misc.file && line < kMaxMiscLines; line++) {
            char word[kSlotWordBuffer];
            int variant = 0;
            // Skipping whitespace and then checking for end of file ends the read cleanly after
            // the last line.
            if (std::fscanf(misc.file, " ") == EOF || std::feof(misc.file))
                break;
            if (!ScanWord(misc.file, word) || std::fscanf(misc.file, "%d", &variant) != 1) {
                ReportSlotFile(miscPath, "damaged");
                ok = false;
                break;
            }
            // The member's costume is the same look-up the save writes it from.
            for (const ActorSlot& slot : m_attachMarkers) {
                const std::string& actor = slot.SkinOrName();
                if (actor != word)
                    continue;
                // Members whose item has fewer than two variants keep their textures. The variant
                // is recorded only when its texture set loads.
                const CatalogueItem* item = m_project->Actors().MemberItem(actor.c_str());
                if (!item || item->variants.size() < 2)
                    continue;
                // A variant the item does not have is ignored.
                if (variant >= 0 && variant < static_cast<int>(item->variants.size()) &&
                    SetActorTextureSet(item->name.c_str(), variant + 1))
                    m_project->Actors().SetMemberVariant(item->name.c_str(), variant);
                break;
            }
        }
    }
    // False when the actor file or the misc file was damaged.
    return ok;
}

// The first word and number are read and then ignored, so this always returns true.
bool StageSet::LoadProps()
{
    ReadFile in(FilePath("prop"));
    if (in.file) {
        char word[kSlotWordBuffer];
        int value = 0;
        const int read = std::fscanf(in.file, SLOT_WORD_SCAN " %d", word, &value);
        (void)read; // the prop file carries nothing the set uses
    }
    return true;
}

bool StageSet::LoadCameraEdits()
{
    // The camera selection file is loaded first, whatever happens to the edit file.
    m_cameraTimeline.LoadCameraFile();
    const std::string path = FilePath("camedit");
    ReadFile in(path);
    // With no file the cameras are set up with the current order, and that counts as success.
    if (!in.file) {
        SetupCameras(true);
        return true;
    }
    float version = 0.0f;
    if (std::fscanf(in.file, "%f", &version) != 1 || version != kCameraEditVersion) {
        // Another version counts as no file: the cameras are set up afresh.
        ReportSlotFile(path, "of another version; the cameras are set up afresh");
        // A different version leaves the stored order as it was, sets the cameras up, and returns
        // false.
        SetupCameras(true);
        return false;
    }
    int order[kCameraCount];
    bool ok = true;
    for (int& c : order) {
        if (std::fscanf(in.file, "%d", &c) != 1) {
            ok = false;
            break;
        }
    }
    // A complete order is still checked, so an invalid one becomes 0..4. A short one is reported
    // and reset to 0..4.
    if (ok) {
        CheckCameraOrder(order);
        std::copy(order, order + kCameraCount, m_cameraOrder);
    } else {
        ReportSlotFile(path, "damaged; the cameras keep their order");
        for (int i = 0; i < kCameraCount; i++)
            m_cameraOrder[i] = i;
    }
    SetupCameras(true);
    return ok;
}

// With no file, or a version other than kLightingVersion, the choice stays and the result is true.
// Only a missing choice is reported as damage.
bool StageSet::LoadLighting()
{
    const std::string path = FilePath("light");
    ReadFile in(path);
    if (!in.file)
        return true;
    float version = 0.0f;
    if (std::fscanf(in.file, "%f", &version) != 1)
        version = 0.0f;
    if (version != kLightingVersion)
        return true;
    int choice = 0;
    if (std::fscanf(in.file, "%d", &choice) != 1) {
        ReportSlotFile(path, "damaged; the lighting stays");
        return false;
    }
    // The choice is stored without a range check, and it is not applied here.
    m_lightingChoice = choice;
    return true;
}

// ---- Camera timeline files ------------------------------------------------------------------

void CameraTimeline::LoadCameraFile()
{
    // Without an owner an empty path is passed on.
    const std::string path = m_owner ? m_owner->FilePath("camsel") : std::string();
    LoadCameraFileAt(path.c_str());
}

// False without an owner or a path; otherwise the result of writing the file.
bool CameraTimeline::SaveCameraFile() const
{
    if (!m_owner)
        return false;
    const std::string path = m_owner->FilePath("camsel");
    return !path.empty() && SaveCameraFileAt(path.c_str());
}

// ---- Texture hook ---------------------------------------------------------------------------

void ShdTextureHook(vekTexture* texture)
{
    // The file part of the texture name follows its last "/" or "\". A name starting with "shd" in
    // any case has its image scaled by 0.6 and then inverted.
    if (!texture)
        return;
    const std::string& name = texture->m_name;
    const size_t slash = name.find_last_of("/\\");
    const char* file = name.c_str() + (slash == std::string::npos ? 0 : slash + 1);
    if (!StartsWithNoCase(file, "shd"))
        return;
    if (texture->m_image) {
        texture->m_image->ScaleColours(kShadedTextureScale);
        texture->m_image->Invert();
    }
    // The flag is set even when the texture has no image.
    texture->m_flags |= kShadedTextureFlag;
}
