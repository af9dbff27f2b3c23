// The remake: module, save slot, song, scene timeline, catalogues and the eight stage sets, one
// per scene, of which one is current. One object, a member of the application; screens reach
// it through g_project.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "catalogue.h"
#include "effects.h"
#include "movietexture.h"
#include "projectlistener.h"
#include "savedslots.h"
#include "stageset.h"
#include "timeline.h"
#include "userfolders.h"
#include "vekcontentfaults.h"

class MusicPlayer;
class SlotFolderLock;
struct vekColour;
struct vekVec3;

constexpr int kSceneCount = 5;
// The save slots that are no saved remake: a new remake's, and the default remake's.
constexpr int kNewRemakeSlot = -1;
constexpr int kDefaultRemakeSlot = 0;
// The slots of saved remakes: seven, from the first.
constexpr int kFirstSavedSlot = 1;
constexpr int kSavedSlotCount = 7;
constexpr int kLastSavedSlot = kFirstSavedSlot + kSavedSlotCount - 1;

// A content file as the engine reads it, from the content folder.
std::string ContentPath(const std::string& file);

class VideoProject final : public StageProject, public SlotProject
{
public:
    VideoProject();
    ~VideoProject();
    VideoProject(const VideoProject&) = delete;
    VideoProject& operator=(const VideoProject&) = delete;

    // Song.
    int SongFileName(int index);
    // Selects the song in the music player; a song that cannot be found is reported once and
    // the remake goes on without it.
    void OpenSong();
    void PlaySong();
    void PauseSong();
    void CloseSong();
    float SongPosition();

    // Playback.
    void Play(float start);
    void Pause();
    void Stop();
    void AdvanceStage(float seconds);

    // Scenes.
    int CurrentScene() const override { return m_currentScene; }
    // Makes set i current without selecting it (no camera edits, actors or lighting applied).
    void SetCurrentScene(int i) { m_currentScene = i; }
    // Stage sets loaded from the module's locations.
    int LoadedSetCount() const override { return m_setCount; }
    void SetLoadedSetCount(int count) { m_setCount = count; }
    StageSet* CurrentSet()
    {
        return &m_sets[m_currentScene >= 0 && m_currentScene < kStageSetCount ? m_currentScene : 0];
    }
    StageSet* SetAt(int i) override { return i >= 0 && i < kStageSetCount ? &m_sets[i] : nullptr; }
    CameraTimeline* CameraTimelineOf(int i);
    // Holds edited camera eyes on the current stage set's side of its scenery.
    const vekEyeGuard& EyeGuard() const { return m_eyeGuard; }
    // Loaded stage set i's camera timeline; null past the last loaded set.
    const Timeline* LoadedCameraTimeline(int i);
    // True when a stage set has its location (a module is loaded), even if the current one's did
    // not load.
    bool HasAnimatedSet();
    // The current stage set's ambient light into the engine and its lights created.
    void ApplyStageLights();
    // Makes set i current with its actors and lighting; the shown scene, if any, gets its camera
    // edits and is returned.
    vekScene* SelectScene(int i);
    void SceneAtTime();
    // The scenes shown while the song plays from fraction from to fraction to with the scenes
    // following the scene timeline, as SceneAtTime picks them (no key pressed): the scene at from
    // (the current one where the timeline chooses none) and each one cut to up to to, in the
    // order they first show.
    std::vector<int> ScenesBetween(float from, float to) const;
    void ApplyLighting() override;

    // Per frame.
    void Update();
    bool RenderStage(int viewport, bool flag);

    // Module and slots. A slot whose last save could not be finished is not read: the load is
    // false and the load notice says why.
    bool LoadModule();
    // Loads the module of a save slot (-1 a new remake, 0 the default, 1 to 7 saved): the song
    // closes and the project unloads first; a refused slot leaves the remake in memory as it is.
    bool SwitchModule(int slot);
    void Unload();
    std::string& SlotFilePath(std::string& out, const char* name) override;
    std::string& SlotFilePath(std::string& out, const char* name, int slot) override;
    bool SaveSlot(int slot) override;
    const SlotSaveResult& LastSave() const override { return m_lastSave; }
    // What a slot holds as far as the system lets it be told: a save (its scene timeline file
    // is there, or a save of it waits to be finished), nothing ("no such file" for both, or a
    // folder where the scene timeline file goes), or unknown: the system refuses to look, and
    // reason (when given) says why.
    enum class SlotState { kEmpty, kSaved, kUnreadable };
    SlotState SlotStatus(int slot, std::string* reason = nullptr);
    // A slot that is not known to be empty: the slot lists show it, and a load or save of it
    // says what it meets.
    bool SlotExists(int slot) { return SlotStatus(slot) != SlotState::kEmpty; }
    // Removes the slot's scene timeline file only; false with the reason (when given) when it
    // cannot be removed or the slot's last save could not be finished.
    bool ClearSlot(int slot, std::string* reason = nullptr);
    // The music folder of the slots (My Mods/music%02d) as a look-up finds it, nothing made;
    // empty (with the fault, when given) when a folder on the way, the music folder included,
    // cannot be made or refuses to be searched or listed. Within a load or a save, the folder that
    // operation looked up.
    std::string SlotFolder(std::string* fault = nullptr) override;
    // The notice of the slot screens while the slot folder cannot be used (which slots hold
    // saves cannot be told, or no remake can be saved); empty while it can.
    std::string SlotScreenNotice();
    // Start-up: the slot folder with its missing folders made, finishing or undoing what the last
    // run left unfinished; a folder that cannot be used is told once.
    void RecoverSlotsAtStart();
    static void SetUiFolders(std::string folders[3]);
    // "scenesel_<module>_": the scene timeline's slot file name.
    std::string SceneFileName() const override;
    // Whether a loaded stage set has this scene index.
    bool IsSceneInUse(int scene) const;

    // The song player the project drives (the application's); set up once by the application.
    void SetMusicPlayer(MusicPlayer* music) { m_music = music; }
    MusicPlayer* Music() const { return m_music; }
    // Who hears of playback, scene changes and long loads (the application); set up once by it.
    void SetListener(ProjectListener* listener) { m_listener = listener; }
    ProjectListener* Listener() const override { return m_listener; }

    // The module and the save slot in use (-1 a new remake, 0 the default, 1 to 7 saved).
    const std::string& ModuleName() const override { return m_moduleName; }
    void SetModuleName(const std::string& name) override { m_moduleName = name; }
    int Slot() const override { return m_saveSlot; }
    void SetSlot(int slot) override { m_saveSlot = slot; }
    int SongIndex() const override { return m_songIndex; }

    // Which scene plays when: recorded by the editor, read and written with the slot.
    Timeline& SceneTimeline() { return m_sceneTimeline; }
    // Record scene keys from the F1 to F5 keys; follow the scene timeline while playing.
    bool RecordByKeys() const { return m_recordByKeys != 0; }
    bool PlayFromTimeline() const { return m_playFromTimeline != 0; }
    void SetPlayFlags(bool recordByKeys, bool playFromTimeline);

    // The project's own song time in seconds; the song's position counts while the song clock is on.
    float SongTime() const { return m_time; }
    void SetSongTime(float seconds) { m_time = seconds; }
    bool SongClock() const { return m_songClock != 0; }
    void SetSongClock(bool on) { m_songClock = on ? 1 : 0; }
    bool AnimationsRunning() const override { return m_animationsRunning != 0; }

    Catalogue& Actors() override { return m_actors; }
    const StageFileFault* FailedBefore(const std::string& file) const override;
    void NoteFailed(const std::string& file, const StageFileFault& fault) override;
    Catalogue& Props() { return m_props; }
    Catalogue& Locations() { return m_locations; }

    // What the last LoadModule could not load, in plain words for the screen: a slot folder
    // that cannot be made, or the damaged files of a slot that is there, after the content's files
    // on the list of content faults that no screen told with the load yet (catalogues and their
    // lines, stages, the band, the song); empty when all went well (a slot that is not there at all
    // is a first run). The screen that shows it clears it when it is left.
    const std::string& LoadNotice() const;
    void ClearLoadNotice();
    // Gives the list's words, once in the log, to the files of the set that did not load since it
    // held told faults (a costume chosen after the load).
    void NoticeSetFaults(const StageSet& set, size_t told);
    // The notice of the slots whose save start-up could not finish, and of a slot folder it
    // could not list (listingFault: the folder and the system's reason; empty when it could).
    void NoticeUnfinishedSlots(const std::vector<UnfinishedSlot>& slots, const std::string& listingFault);

    // What of the loaded content a screen needs: the band's catalogue, a scene's stage (with the
    // band on it), the song.
    enum class ContentNeed { kBand, kStage, kSong };
    // What the list of content faults holds of a need (kStage: the stage of scene), in the screens'
    // words with the files and the system's or the reader's reasons; empty when nothing. It lasts
    // until the next load, so that a screen asking at every frame tells it for as long as it lasts.
    std::string ContentFault(ContentNeed need, int scene = 0) const;
    // The song file tried and the reason it does not play ("<file>: <reason>"); empty while it
    // plays or has not been tried.
    std::string SongFault() const { return m_songFailed ? m_songFault : std::string(); }
    // Whether scene's stage set holds a loaded stage to play.
    bool HasStage(int scene) const;
    // Why the current scene has no stage to play (its stage set holds no loaded stage, so that
    // playing stops the song at once): the files and reasons; empty when it has one.
    std::string CurrentStageFault();
    // What is told of a scene without a stage when the list names no fault of it.
    static std::string NoStageText(int scene);
    // The same, one fault a text (files told in one text, the song's names, once).
    std::vector<std::string> ContentFaults(ContentNeed need, int scene = 0) const;
    // What a need is fed by, as the list says of its faults.
    std::vector<vekContentFeed> NeedFeeds(ContentNeed need, int scene = 0) const;
    // Why scenes first to last (0 to 4) have no stage set at all ("Scene 4 has no stage: ...");
    // empty when the first has one or nothing explains its absence.
    std::string LostScenesFault(int first, int last) const;
    // Whether the key that chooses scene (F1 to F5) is pressed.
    bool SceneKeyPressed(int scene) const;

    // The slot's location choices into the locations catalogue; an index an entry has no item
    // for keeps the entry's own choice. False when the file does not open.
    bool LoadLocationSelections();

private:
    FolderLookup LookUpSlotFolder() const;
    FolderLookup MakeSlotFolder() const;
    // Finishes or undoes an interrupted save of the slot in use before it is read, under hold, the
    // folder's lock: false, with the load notice, when another copy holds the folder, its last
    // save could not be finished or a saved remake's folder cannot be used.
    bool RecoverForRead(const FolderLookup& folder, const SlotFolderLock& hold);
    // Reads the module and the slot in use, recovered already; nothing of the slot without its
    // folder.
    void ReadModule(const FolderLookup& slotFolder);
    // The notice of a slot folder that cannot be used, given once while it stays so.
    void NoticeSlotFolder(const FolderLookup& folder);
    // Gives each catalogue's fault on the list its words and what it feeds.
    void FeedCatalogueFaults(std::vector<std::string>* told);

    // The slot folder one load or save looked up, which every slot file of it is taken from while
    // it lives.
    class FolderInUse
    {
    public:
        FolderInUse(VideoProject* project, const FolderLookup& folder) : m_project(project)
        {
            m_project->m_folderInUse = &folder;
        }
        ~FolderInUse() { m_project->m_folderInUse = nullptr; }
        FolderInUse(const FolderInUse&) = delete;
        FolderInUse& operator=(const FolderInUse&) = delete;

    private:
        VideoProject* m_project;
    };
    const FolderLookup* m_folderInUse = nullptr; // within a load or a save

    class CurrentSetEyeGuard : public vekEyeGuard
    {
    public:
        explicit CurrentSetEyeGuard(VideoProject* project) : m_project(project) {}
        vekVec3 HoldEye(const vekVec3& own, const vekVec3& edited, float clearance) const override
        {
            return m_project->CurrentSet()->HoldEye(own, edited, clearance);
        }
        void SurfacesNear(const vekVec3& point, float limit, std::vector<vekSurfacePoint>* near) const override
        {
            m_project->CurrentSet()->SurfacesNear(point, limit, near);
        }

    private:
        VideoProject* m_project;
    };
    CurrentSetEyeGuard m_eyeGuard{this};
    std::string m_moduleName;
    int m_saveSlot = -1;
    int m_songIndex = kRemakeSongIndex;
    // The song of this load that cannot be played: told once, not tried again until the next load.
    bool m_songFailed = false;
    std::string m_songFault; // the song file tried and the reason, once it failed
    Timeline m_sceneTimeline;
    uint8_t m_recordByKeys = 0;
    uint8_t m_playFromTimeline = 1;
    float m_time = 0.0f;
    uint8_t m_songClock = 1;
    // Whether a load has read the module's catalogues: from then on a save needs them whole.
    bool m_moduleRead = false;
    Catalogue m_actors;
    Catalogue m_props;
    Catalogue m_locations;
    StageSet m_sets[kStageSetCount];
    int m_setCount = 0;
    int m_currentScene = 0;
    EffectList m_effects;
    ParticleEffectList m_smokeEffects;
    ParticleEffectList m_fireEffects;
    MovieGraph m_movie; // never opened: the project's movie display stays off
    uint8_t m_animationsRunning = 0;
    std::string m_loadNotice; // of the slot: its folder, its damaged or unfinished files
    // The content faults a screen told with the load already.
    std::vector<std::string> m_toldWithLoad;
    // LoadNotice as last built, and from what.
    mutable std::string m_loadNoticeText;
    mutable uint64_t m_loadNoticeFaults = 0;
    mutable std::string m_loadNoticeSlot;
    mutable bool m_loadNoticeBuilt = false;
    std::string m_toldFolderFault; // the slot folder's fault last told
    // The actors' files that did not load in this load, by the path loaded, with their faults.
    std::vector<std::pair<std::string, StageFileFault>> m_failedFiles;
    SlotSaveResult m_lastSave;

    MusicPlayer* m_music = nullptr;        // not owned
    ProjectListener* m_listener = nullptr; // not owned

    bool SongFileExists();
    bool SaveLocationSelections();
    // A line of the misc file: a band member on the first stage and the costume it wears.
    struct CostumeLine
    {
        std::string member;
        int variant;
    };
    bool SaveMisc(const std::vector<CostumeLine>& lines);
    // The misc file's lines, one for each member on the first stage whose costume item has
    // several variants. Why the save cannot write every member's line (the member did not load,
    // or the band's catalogue holds no costume for it); empty when it can.
    std::string CostumeLines(std::vector<CostumeLine>* lines) const;
};

extern VideoProject* g_project;
// The project's music player, and the time in seconds of a fraction of its open song; null and
// 0 without a project.
MusicPlayer* ProjectMusic();
float ProjectSongSeconds(float fraction);
// The current song file name, filled by VideoProject::SongFileName.
extern char g_songPath[260];

// Stores a lighting preset light in a set's light record.
void SetStageLight(StageSet* set, int index, const vekVec3& vector, int type, uint32_t argb);
// The colour that marks camera changes on the player screen's time line.
void CameraMarkColour(vekColour* out);
