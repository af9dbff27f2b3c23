// The remake: module, save slot, song, scene timeline, catalogues and the eight stage sets, one
// per scene, of which one is current. One object, a member of the application; screens reach
// it through g_project.
#pragma once

#include <cstdint>
#include <string>

#include "catalogue.h"
#include "effects.h"
#include "movietexture.h"
#include "stageset.h"
#include "timeline.h"

class MenuScreen;
class MusicPlayer;
struct vekColour;
struct vekVec3;

// Light kinds of the lighting presets.
enum StageLightType {
    STAGE_LIGHT_POINT = 0,
    STAGE_LIGHT_SPOT = 1,
    STAGE_LIGHT_DIRECTIONAL = 2,
};

constexpr int kStageSetCount = 8;
constexpr int kSceneCount = 5;

class VideoProject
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
    StageSet* CurrentSet()
    {
        return &m_sets[m_currentScene >= 0 && m_currentScene < kStageSetCount ? m_currentScene : 0];
    }
    StageSet* SetAt(int i) { return i >= 0 && i < kStageSetCount ? &m_sets[i] : nullptr; }
    CameraTimeline* CameraTimelineOf(int i);
    MenuScreen* SelectScene(int i);
    void SceneAtTime();
    void ApplyLighting();

    // Per frame.
    void Update();
    bool RenderStage(int viewport, bool flag);

    // Module and slots.
    bool LoadModule();
    void Unload();
    std::string& SlotFilePath(std::string& out, const char* name);
    bool SaveSlot(int slot);
    bool SlotExists(int slot);
    bool ClearSlot(int slot);
    // The music folder of the slots (My Mods/music%02d), created when missing; empty (with the
    // fault, when given) when it cannot be made.
    std::string SlotFolder(std::string* fault = nullptr);
    static void SetUiFolders(std::string folders[3]);
    // "scenesel_<module>_": the scene timeline's slot file name.
    std::string SceneFileName() const;
    // Whether a loaded stage set has this scene index.
    bool IsSceneInUse(int scene) const;

    // The song player the project drives (the application's); set up once by the application.
    void SetMusicPlayer(MusicPlayer* music) { m_music = music; }
    MusicPlayer* Music() const { return m_music; }

    std::string m_moduleName;
    int m_saveSlot = -1;
    int m_songIndex = 1;
    bool m_missingSongReported = false;
    Timeline m_sceneTimeline;
    uint8_t m_recordByKeys = 0;
    uint8_t m_playFromTimeline = 1;
    float m_time = 0.0f;
    uint8_t m_songClock = 1;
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
    // What the last LoadModule could not load, in plain words for the screen: a slot folder
    // that cannot be made, or the damaged files of a slot that is there; empty when all went
    // well (a slot that is not there at all is a first run). The screen that shows it clears it
    // when it is left.
    std::string m_loadNotice;

    // The slot's location choices into the locations catalogue; an index an entry has no item
    // for keeps the entry's own choice. False when the file does not open.
    bool LoadLocationSelections();

private:
    MusicPlayer* m_music = nullptr; // not owned

    bool SongFileExists();
    bool SaveLocationSelections();
    bool SaveMisc();
};

extern VideoProject* g_project;
// The current song file name, filled by VideoProject::SongFileName.
extern char g_songPath[260];

// Stores a lighting preset light in a set's light record.
void SetStageLight(StageSet* set, int index, const vekVec3& vector, int type, uint32_t argb);
// The colour that marks camera changes on the player screen's time line.
void CameraMarkColour(vekColour* out);
