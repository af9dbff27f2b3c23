// Timelines: sorted (time, value) keys recording which choice is active from which moment of
// the song. Key times are song fractions x 1,000,000 (not microseconds).
#pragma once

class StageSet;

// Key times run from the song's start (0) to its end.
constexpr int kTimelineEndTime = 1000000;
// A song fraction times this is a key time; a key time times the scale is a song fraction.
constexpr float kSongTimeUnits = static_cast<float>(kTimelineEndTime);
constexpr float kSongTimeScale = 1.0f / kSongTimeUnits;
// The key time of a song fraction.
constexpr int KeyTime(float fraction) { return static_cast<int>(fraction * kSongTimeUnits); }
// A key less than this before a merging insertion takes the new time and value.
constexpr int kTimelineMergeDistance = 3000;
// Scene and camera choices are indices 0 to 4.
constexpr int kTimelineLastValue = 4;
// Key pairs read from one file at most, whatever count the file gives: far more than a song's
// worth of recorded choices, and few enough that inserting them one by one stays quick.
constexpr int kTimelineMaxFileKeys = 10000;

// One key: from this time on, this value.
struct TimelineKey
{
    int time;
    int value;
};

class Timeline
{
public:
    Timeline() = default;
    ~Timeline();
    Timeline(const Timeline&) = delete;
    Timeline& operator=(const Timeline&) = delete;

    // Frees the keys.
    void Clear();
    // One key (0, 0) in room for 5.
    void Reset();
    // The last key at or before t; -1 when none.
    int IndexAt(int t) const;
    // The first key at or after t; -1 when none.
    int FirstIndexFrom(int t) const;
    void Insert(int t, int v);
    // As Insert, but a key less than 3000 before t takes the new time and value.
    void InsertMerging(int t, int v);
    void SetValueFrom(int t, int v);
    // Removes every key whose value repeats its predecessor's; the new count.
    int RemoveRepeats();

    // The scene timeline's slot file ("scenesel").
    void LoadSceneFile();
    bool SaveSceneFile() const;

    int Count() const { return m_count; }
    int Capacity() const { return m_capacity; }
    const TimelineKey& Key(int i) const { return m_keys[i]; }
    const TimelineKey* Keys() const { return m_keys; }

    // Reads / writes the file formats at a path (the slot-file operations name the path).
    // Reading a file that does not open resets the timeline; a file without a readable count
    // leaves it empty. Reading stops at the file's count, at the first pair that cannot be read
    // or after kTimelineMaxFileKeys pairs; a pair whose time lies outside 0 to kTimelineEndTime
    // or whose value lies outside 0 to kTimelineLastValue is skipped. Writing goes to a
    // temporary file beside the file, renamed over it once complete; false (and the old file
    // untouched) when any step fails.
    void LoadSceneFileAt(const char* path);
    bool SaveSceneFileAt(const char* path) const;
    void LoadCameraFileAt(const char* path);
    bool SaveCameraFileAt(const char* path) const;

protected:
    void InsertAt(int index, int t, int v);

    TimelineKey* m_keys = nullptr; // owned
    int m_count = 0;
    int m_capacity = 0;
};

// A stage set's camera timeline: values are camera indices 0 to 4. Its file is named through
// the owning stage set.
class CameraTimeline : public Timeline
{
public:
    void LoadCameraFile();
    bool SaveCameraFile() const;

    int m_unused = 2;
    StageSet* m_owner = nullptr; // not owned; set by StageSet::Reset
};
