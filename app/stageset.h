// The stage of one scene: a location model with the band standing on its "_i_attach_" markers,
// the set's lights, its five cameras with their edits and camera timeline, its time, and its
// slot files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cameraedit.h"
#include "sightblockers.h"
#include "timeline.h"
#include "vekcontentfaults.h"
#include "vekentity.h"
#include "vekmath.h"
#include "vektexmng.h"

class Catalogue;
class ProjectListener;
class vekFrame;
class vekLight;
class vekScene;
class vekTexture;
struct StageFileFault;

// Stage sets of a project, one per scene.
constexpr int kStageSetCount = 8;
// The index of the song the remakes are made to (music02, counted from 0): a project's, and a
// stage set's without a project.
constexpr int kRemakeSongIndex = 1;

// Light kinds of the lighting presets.
enum StageLightType {
    STAGE_LIGHT_POINT = 0,
    STAGE_LIGHT_SPOT = 1,
    STAGE_LIGHT_DIRECTIONAL = 2,
};

// What a stage set asks of the project it belongs to (the VideoProject).
class StageProject
{
public:
    virtual ProjectListener* Listener() const = 0;
    virtual int CurrentScene() const = 0;
    virtual bool AnimationsRunning() const = 0;
    // Lights the current set by its lighting choice.
    virtual void ApplyLighting() = 0;
    virtual int SongIndex() const = 0;
    // The save slot in use, and a remake file's path in the slot folder.
    virtual int Slot() const = 0;
    virtual std::string& SlotFilePath(std::string& out, const char* name) = 0;
    // The slot folder as SlotFilePath takes it: within a load or a save the one that looked it up,
    // else as a look-up finds it now; empty (with the fault, when given) when it cannot be used.
    virtual std::string SlotFolder(std::string* fault) = 0;
    virtual Catalogue& Actors() = 0;
    // A file that did not load earlier in the project's load under way is not tried again: its
    // fault, or null.
    virtual const StageFileFault* FailedBefore(const std::string& file) const = 0;
    virtual void NoteFailed(const std::string& file, const StageFileFault& fault) = 0;

protected:
    ~StageProject() = default;
};

// A placed model that plays its clip 0 once loaded.
class StageModel : public vekEntity
{
public:
    StageModel();
    ~StageModel() override;

    using vekEntity::Load;
    // True at once when a file is loaded; else loads the path (shared), plays clip 0 and holds
    // it unless the project's animations run.
    virtual bool Load(const char* path);
    // Gives everything back (the model's file).
    virtual void ReleaseContents();
    void UpdateAttachment() override;

    // The project the model belongs to; without one (null) the model stands alone: scene 0,
    // slot 0, the remakes' song (kRemakeSongIndex), animations held and nobody told.
    void SetProject(StageProject* project) { m_project = project; }
    StageProject* Project() const { return m_project; }

protected:
    StageProject* m_project = nullptr; // not owned
};

// A file of a set that did not load, and why: the location's own file (the set then has no
// location) or a texture of it; an actor's model (the actor then does not show) or a texture of
// the actor or of its costume. A texture whose file is cut short loaded: what of it shows.
struct StageFileFault
{
    enum Kind { kLocation, kTexture, kActor, kActorTexture };
    Kind kind = kLocation;
    std::string path;
    std::string reason;
    std::string actor; // the actor's folder, for an actor's file
    vekTextureShows shows = vekTextureShows::kNothing;
};

// A light record of a set.
struct StageLight
{
    StageLight();

    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f}; // red, green, blue, alpha
    vekVec3 position;
    vekVec3 direction;
    float range = 1600.0f;
    float coneAngle = 1.0f; // inner cone of a spot light; the outer one is twice as large
    uint8_t enabled = 0;
    int type = STAGE_LIGHT_DIRECTIONAL; // StageLightType
};

// A marker of the location; for an attach marker, the actor standing on it.
struct ActorSlot
{
    std::string name;           // for an attach marker the actor's name
    vekFrame* marker = nullptr; // not owned
    std::string skin;           // the actor folder last loaded; empty when none
    int textureSet = 0;

    // The skin of a marker whose actor did not load.
    static constexpr const char* kNoSkin = "-";

    bool HasSkin() const { return !skin.empty(); }
    // The skin, or the name when there is none.
    const std::string& SkinOrName() const { return skin.empty() ? name : skin; }
};

class StageSet : public StageModel
{
public:
    static constexpr int kLightCount = 4;
    static constexpr int kCameraCount = 5;
    // Attach markers searched for the fixed camera's reference frame.
    static constexpr int kFixedCameraMarkers = 16;
    static constexpr uint32_t kDefaultAmbient = 0xa0a0a0a0;

    StageSet();
    ~StageSet() override;

    // Ground, ambients, light 0, camera order, lighting choice and camera edits to their start.
    void Reset();

    // Location, markers and actors. False when the location's file does not load; LoadFaults
    // then names it.
    bool LoadLocation(const char* name);
    // What of the location and its actors the last LoadLocation could not load.
    const std::vector<StageFileFault>& LoadFaults() const { return m_loadFaults; }
    // Whether the set holds the stage the last LoadLocation named (true before any).
    bool HoldsNamedStage() const;
    void ReleaseContents() override;
    // Frame visitor of LoadLocation; the context is the StageSet being loaded. Returns 0.
    static int32_t CollectMarker(vekFrame* frame, void* set);
    ActorSlot* FindActorSlot(const char* name);
    // Size of the actor vectors (indexed by attach marker; a failed load leaves a null model).
    int ActorCount() const;
    vekFrame* ActorRoot(int i) const;
    vekEntity* ActorModel(int i) const;
    bool LoadActorModel(const char* folder, const char* frameName, const char* attachName, int i);
    // Moves the actors between the attach markers: marker k takes the actor (model, root, attach
    // frame and skin, or name when it has none) of marker source[k]. Refused, changing nothing,
    // unless source names every marker exactly once.
    bool ReorderActors(const std::vector<int>& source);
    bool SetActorSkin(int i, const char* name);
    bool ReloadActors();
    bool SetActorTextureSet(const char* folder, int n);

    // Lights.
    void SetLighting(int choice);
    bool CreateLights();

    // Time and animation.
    float AnimationLength() const;
    float SetStartTime(float t);
    void SetTime(float t);
    void PlayAnimations(float t);
    void PauseAnimations();
    void StopAnimations();

    // Update and drawing.
    void UpdateAttachment() override;
    void UpdateActors();
    void PlaceActor(int i);
    bool Activate(int viewport, bool flag);
    bool UpdateForViewport(int viewport, bool flag);
    // Whether the location's scenery stands between two points: a triangle the location draws
    // opaque (the band's meshes are not the location's). The triangles are gathered in world
    // space once per loaded location.
    bool SightBlocked(const vekVec3& from, const vekVec3& to);
    // A camera eye held on the stage's side of that scenery (SightBlockers::HoldEye).
    vekVec3 HoldEye(const vekVec3& own, const vekVec3& edited, float clearance);
    // The surfaces of that scenery near a point (SightBlockers::SurfacesNear).
    void SurfacesNear(const vekVec3& point, float limit, std::vector<vekSurfacePoint>* near);

    // Cameras. A screen is a scene whose cameras the set binds (a MenuScreen in the program).
    void SetupCameras(bool remember);
    void BindCameras(vekScene* screen);
    void BindFixedCamera();
    vekFrame* CreateCameraFrames(const char* name, const vekVec3& eye, const vekVec3& target);
    void InitCameraEdits(vekScene* screen);
    void ApplyCameraEdits(vekScene* screen);

    // Slot files. Saves are atomic per file and return whether the file was written whole.
    std::string& FilePath(std::string& out, const char* kind) const;
    std::string FilePath(const char* kind) const;
    bool SaveActors();
    bool SaveProps();
    bool SaveCameraEdits();
    bool SaveLighting();
    // Loads return false (with a report) on a damaged file; a missing file is not a failure.
    bool LoadActors();
    bool LoadProps();
    bool LoadCameraEdits();
    bool LoadLighting();

    const std::string& LocationName() const { return m_locationName; }
    const std::vector<ActorSlot>& AttachMarkers() const { return m_attachMarkers; }
    vekFrame* GroundFrame() const { return m_groundFrame; }
    CameraEdit& Edit(int i) { return m_cameraEdits[i]; }

    StageLight m_lights[kLightCount];
    int m_lightCount = kLightCount;
    uint32_t m_entryAmbient = kDefaultAmbient;
    uint32_t m_lightAmbient = kDefaultAmbient;
    std::vector<vekFrame*> m_actorRoots;
    std::vector<vekFrame*> m_actorAttach;
    std::vector<int> m_actorFlags;
    std::vector<vekEntity*> m_actorModels; // owned; null where the actor did not load
    std::vector<ActorSlot> m_attachMarkers;
    std::vector<ActorSlot> m_smokeMarkers;
    std::vector<ActorSlot> m_fireMarkers;
    std::vector<ActorSlot> m_textMarkers;
    CameraEdit m_cameraEdits[kCameraCount];
    CameraTimeline m_cameraTimeline;
    int m_cameraOrder[kCameraCount] = {0, 1, 2, 3, 4};
    int m_locationCameraCount = 0;
    vekFrame* m_groundFrame = nullptr;          // not owned
    vekLight* m_lightHandles[kLightCount] = {}; // owned by the engine's light manager
    int m_lightingChoice = 0;
    float m_startTime = 0.0f;
    float m_endTime = 0.0f;
    std::string m_locationName;
    std::string m_namedLocation; // the last LoadLocation's name

private:
    // The texture failures that feed this (the stage or the actor loaded), kept as faults of that
    // kind (each file once); actor names the actor's folder.
    void TakeTextureFaults(StageFileFault::Kind kind, const std::string& actor, const vekContentFeed& feed);
    // Deletes the actors' models and empties the actor and marker lists.
    void ReleaseActorsAndMarkers();
    // Grows the actor vectors to count actors; the new ones are null.
    void GrowActors(size_t count);

    // The location's triangles, gathered for the location loaded now (none without one).
    const SightBlockers& Scenery();

    // The location's triangles for SightBlocked, and the file and location they came from.
    SightBlockers m_sightBlockers;
    const vekFile* m_sightFile = nullptr; // not owned; only compared
    std::string m_sightLocation;

    std::vector<StageFileFault> m_loadFaults;

    // The slot files' folder, looked up once while a location loads (empty otherwise).
    std::string m_slotFolder;
    // The project's slot folder (without a project the remakes' song's), nothing made; empty when a
    // folder on the way cannot be made or refuses to be searched or listed.
    std::string SlotFolder() const;
    // The project's listener (null without one) and its current scene (0 without one).
    ProjectListener* Listener() const;
    int CurrentScene() const;
};

// An actor file's skin with a texture set suffix "(d)": the skin before it and the digit; else
// the skin stays and the texture set is 0.
void SplitTextureSet(std::string* skin, int* textureSet);

// The texture manager's new-texture callback: "shd..." textures are darkened and inverted.
void ShdTextureHook(vekTexture* texture);
