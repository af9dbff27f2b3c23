// The song player: up to eight open songs, each under the MCI alias "mymusic<n>", and one
// current song that answers the position queries.
#pragma once

#include <cstdint>
#include <string>

class vekNamedGroup;

struct MusicSlot
{
    std::string name;       // the file name the song was opened by
    std::string openedPath; // the file MCI opened: the name itself or the temporary copy
    uint8_t open = 0;
    uint8_t paused = 0;
    uint8_t free = 1;
    uint8_t playing = 0;
    int alias = 0;       // n in "mymusic<n>"
    float length = 0.0f; // seconds
    int flag = 0;        // stored from the caller; changes nothing
    char command[256] = {};
};

constexpr int kMusicSlotCount = 8;

class MusicPlayer
{
public:
    MusicPlayer() = default;
    ~MusicPlayer();
    MusicPlayer(const MusicPlayer&) = delete;
    MusicPlayer& operator=(const MusicPlayer&) = delete;

    bool Restart();
    void Reset();
    MusicSlot* FindSlot(const char* name);
    bool Select(const char* name, int flag);
    bool Play(const char* name, int flag);
    void PauseByName(const char* name);
    void CloseByName(const char* name);
    void CloseAll();
    bool CurrentPosition(float* seconds, float* fraction);
    void SeekCurrent(float fraction);
    float FractionToSeconds(float fraction) const;

    // Slot operations.
    static bool Pause(MusicSlot* slot);
    static bool Stop(MusicSlot* slot);
    static void Seek(MusicSlot* slot, float fraction);
    static bool GetPosition(MusicSlot* slot, float* seconds, float* fraction);
    // False with the reason in fault (when given) when the song does not open: the song reader's
    // own where it gives one. Logged unless quiet.
    static bool Open(MusicSlot* slot, const char* fileName, int n, int flag, std::string* fault = nullptr,
                     bool quiet = false);
    static void CloseSlot(MusicSlot* slot);

    // Why the song the last Select opened did not open; empty when it did.
    const std::string& OpenFault() const { return m_openFault; }
    // Quiet: a song that does not open is not logged; the caller tells it.
    void SetQuiet(bool quiet) { m_quiet = quiet; }
    MusicSlot* Current() const { return m_current; }
    MusicSlot* SlotAt(int i) { return i >= 0 && i < kMusicSlotCount ? &m_slots[i] : nullptr; }

    // The temporary copy of a scrambled song: the application data folder + "/tmp.mp3".
    static std::string TemporarySongPath();

private:
    vekNamedGroup* m_group = nullptr; // owned
    MusicSlot m_slots[kMusicSlotCount];
    MusicSlot* m_current = nullptr;
    uint8_t m_selected = 0;
    std::string m_openFault;
    bool m_quiet = false;
};

// Deletes a file through the shell without confirmation or progress.
void DeleteFileSilently(const char* path);
