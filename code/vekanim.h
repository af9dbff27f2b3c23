// Key-frame animation: keys and time-sorted key lists, tracks of position,
// rotation and scale keys (linear or Kochanek-Bartels splines), reference-
// counted sets of tracks, clips, and the animated node that plays them.
//
// Time is counted in animation frames.
#pragma once

#include <cfloat>
#include <cstdint>
#include <new>
#include <utility>

#include "vekbase.h"
#include "vekmath.h"

class vekFrame;
class vekAnimSet;

// ---- Keys ---------------------------------------------------------------------------------

// Spline parameters of a key.
struct vekTCBParams
{
    float tension = 0.0f;
    float bias = 0.0f;
    float continuity = 0.0f;
    float easeFrom = 0.0f; // easing of the segment that leaves the key
    float easeTo = 0.0f;   // easing of the segment that arrives at the key
};

// Common head of every key. Keys live in contiguous arrays: a key's neighbours
// are the array elements before and after it, bounded by the two markers.
struct vekKey
{
    explicit vekKey(char keyType = 0, uint8_t isSpline = 0) : spline(isSpline), type(keyType) {}
    virtual ~vekKey() = default;
    vekKey(const vekKey&) = default;
    vekKey& operator=(const vekKey&) = default;

    float time = 0.0f;
    uint8_t first = 1; // first key of its list
    uint8_t last = 1;  // last key of its list
    uint8_t spline = 0;
    char type = 0; // 'p' position, 'r' rotation, 's' scale, 'm' object
};

// The neighbours of a key inside its list; null at the ends.
template <class K>
K* vekNextKey(K* k)
{
    return k->last ? nullptr : k + 1;
}
template <class K>
K* vekPrevKey(K* k)
{
    return k->first ? nullptr : k - 1;
}

// s from u in 0..1 with the ease of the segment's two keys.
float vekEase(float u, float easeFrom, float easeTo);

// Kochanek-Bartels factors of key k with neighbours p and n (either may be
// null): incoming ksm, ksp and outgoing kdm, kdp.
void vekTCBCoefficients(const vekKey* p, const vekKey* k, const vekKey* n, const vekTCBParams& params,
                        const vekKey* nextOfP, const vekKey* prevOfN, float* ksm, float* ksp, float* kdm, float* kdp);

struct vekPositionKey : vekKey
{
    vekPositionKey() : vekKey('p', 0) {}
    // The key's value at time, towards the next key of the list.
    void Interpolate(float t, vekVec3* out) const;

    vekVec3 value;
};

struct vekScaleKey : vekKey
{
    vekScaleKey() : vekKey('s', 0) {}
    void Interpolate(float t, vekVec3* out) const;

    vekVec3 value;
};

struct vekRotationKey : vekKey
{
    vekRotationKey() : vekKey('r', 0) {}
    void Interpolate(float t, vekQuaternion* out) const;
    // Negates the value when that brings it closer to the previous key's.
    void MakeContinuous();

    vekQuaternion value;
};

struct vekPositionKeyTCB : vekKey
{
    vekPositionKeyTCB() : vekKey('p', 1) {}
    void Interpolate(float t, vekVec3* out) const;
    // Tangents from the neighbours p and n (null when absent); false without either.
    bool ComputeTangents(const vekPositionKeyTCB* p, const vekPositionKeyTCB* n);

    vekVec3 value;
    vekVec3 inTangent;
    vekVec3 outTangent;
    vekTCBParams params;
};

struct vekScaleKeyTCB : vekKey
{
    vekScaleKeyTCB() : vekKey('s', 1) {}
    void Interpolate(float t, vekVec3* out) const;
    bool ComputeTangents(const vekScaleKeyTCB* p, const vekScaleKeyTCB* n);

    vekVec3 value;
    vekVec3 inTangent;
    vekVec3 outTangent;
    vekTCBParams params;
};

struct vekRotationKeyTCB : vekKey
{
    vekRotationKeyTCB() : vekKey('r', 1) {}
    // Squad between the key and the next one.
    void Interpolate(float t, vekQuaternion* out) const;
    bool ComputeTangents(const vekRotationKeyTCB* p, const vekRotationKeyTCB* n);
    // Controls of the key and of its two neighbours, without wrap.
    void UpdateNeighbourTangents();
    void MakeContinuous();

    vekQuaternion value;
    vekQuaternion control1;
    vekQuaternion control2;
    vekTCBParams params;
};

// A key holding a reference-counted object (a vertex array of a morph track).
// The key owns one reference: it is released with the key. A copy shares the
// pointer without a reference of its own; moving hands the reference over.
struct vekObjectKey : vekKey
{
    vekObjectKey() : vekKey('m', 0) {}
    ~vekObjectKey() override;
    vekObjectKey(const vekObjectKey& other) = default;
    vekObjectKey& operator=(const vekObjectKey& other) = default;
    vekObjectKey(vekObjectKey&& other) noexcept;
    // Releases the held object, then takes over the other's.
    vekObjectKey& operator=(vekObjectKey&& other) noexcept;

    // Releases the held object and stores the given one (its reference is handed over).
    void SetObject(vekRefObject* newObject);

    vekRefObject* object = nullptr;
};

// ---- Key lists ----------------------------------------------------------------------------

// Mode bits of the searches.
enum : int32_t {
    VEK_FIND_CLAMP = 0x1, // FindKeyBefore: clamp the time to the ends
    VEK_FIND_AT_OR_AFTER = 0x2,
    VEK_FIND_AFTER = 0x4,
};

// Time-sorted keys of one channel in one contiguous block.
template <class T>
class vekKeyList
{
public:
    vekKeyList() = default;
    vekKeyList(const vekKeyList&) = delete;
    vekKeyList& operator=(const vekKeyList&) = delete;
    ~vekKeyList() { Clear(); }

    // Appends n keys (copies of `keys`, or fresh keys when null) unsorted;
    // returns the first appended key, null for n < 1 or when out of memory.
    T* AppendKeys(const T* keys, int32_t n);
    // Stores a copy in time order; a key of the same time is overwritten.
    T* InsertKey(const T& key);
    // Erases n keys from `key` on; returns the storage.
    T* EraseKeys(T* key, int32_t n);
    void Clear();
    T* FindKey(float time, int32_t mode) const;
    // The last key whose time is below *time, starting at the cursor; see the
    // clamp bit.
    T* FindKeyBefore(float* time, int32_t mode);

    int32_t Count() const { return m_count; }
    bool HasStorage() const { return m_storage != nullptr; }
    T* At(int32_t i) const { return (i >= 0 && i < m_count) ? m_storage + i : nullptr; }
    T* First() const { return m_first; }
    T* Last() const { return m_last; }

    int32_t m_capacity = 0;
    int32_t m_growBy = 500;
    int32_t m_count = 0;
    T* m_storage = nullptr;
    T* m_first = nullptr;
    T* m_last = nullptr;
    T* m_cursor = nullptr;

private:
    bool Grow(int32_t extra);
    void Remark();
};

// ---- Tracks and sets ----------------------------------------------------------------------

class vekAnimTrack : public vekRefObject
{
public:
    vekAnimTrack() = default;
    ~vekAnimTrack() override;
    vekAnimTrack(const vekAnimTrack&) = delete;
    vekAnimTrack& operator=(const vekAnimTrack&) = delete;

    // At 0: destroyed when asked, otherwise emptied.
    int32_t Release(bool destroy) override;

    void ClearKeys();

    vekKey* AddPositionKey(float time, const vekVec3& position, bool append);
    vekKey* InsertPositionKey(const vekKey* key, bool append);
    vekKey* AddRotationKey(float time, const vekQuaternion& rotation, bool append);
    vekKey* InsertRotationKey(const vekKey* key, bool append);
    vekPositionKeyTCB* AddPositionKeyTCB(float time, const vekVec3& position, const vekTCBParams* params, bool append);
    vekPositionKeyTCB* InsertPositionKeyTCB(const vekPositionKeyTCB& key, bool append);
    vekRotationKeyTCB* AddRotationKeyTCB(float time, const vekQuaternion& rotation, const vekTCBParams* params,
                                         bool append);
    vekRotationKeyTCB* InsertRotationKeyTCB(const vekRotationKeyTCB& key, bool append);
    void PromotePositionKeys();
    void PromoteRotationKeys();

    vekKey* FindPositionKey(float time, int32_t mode) const;
    vekKey* FindRotationKey(float time, int32_t mode) const;

    bool EvalPosition(float time, vekVec3* out, bool loop);
    bool EvalRotation(float time, vekQuaternion* out, bool loop);
    bool EvalScale(float time, vekVec3* out, bool loop);
    bool UpdatePositionTangents(bool loop);
    bool UpdateRotationTangents(bool loop);
    bool UpdateScaleTangents(bool loop);

    void ReduceKeys(float epsilon);
    void ReducePositionKeys(float epsilon);
    void ReduceRotationKeys(float epsilon);
    void ReduceScaleKeys(float epsilon);
    void PrepareRotationKeys();

    vekAnimTrack* Clone() const;

    vekKeyList<vekPositionKey> m_positionKeys;
    vekKeyList<vekRotationKey> m_rotationKeys;
    vekKeyList<vekScaleKey> m_scaleKeys;
    vekKeyList<vekPositionKeyTCB> m_positionKeysTCB;
    vekKeyList<vekRotationKeyTCB> m_rotationKeysTCB;
    vekKeyList<vekScaleKeyTCB> m_scaleKeysTCB;
    vekKeyList<vekObjectKey> m_objectKeys;
    uint8_t m_rotationDirty = 1;
    uint8_t m_positionDirty = 1;
    uint8_t m_scaleDirty = 1;
    uint8_t m_loop = 0; // loop flag of the last tangent update
    vekAnimSet* m_owner = nullptr;
    vekAnimTrack* m_next = nullptr;
};

// Reference-counted chain of tracks; the tracks' counts follow the set's.
class vekAnimSet : public vekRefObject
{
public:
    vekAnimSet() = default;
    vekAnimSet(const vekAnimSet&) = delete;
    vekAnimSet& operator=(const vekAnimSet&) = delete;

    int32_t AddRef(int32_t n) override;
    int32_t Release(bool destroy) override;

    vekAnimTrack* GetTrack(int32_t index) const;
    // Links a track (a new empty one for null) behind the last. A track that
    // already belongs to a set is refused (null).
    vekAnimTrack* AddTrack(vekAnimTrack* track);
    vekAnimSet* Clone() const;
    // Bytes counted for the statistics.
    int32_t MemorySize() const;

    int32_t m_trackCount = 0;
    vekAnimTrack* m_firstTrack = nullptr;
};

// ---- Playback -----------------------------------------------------------------------------

// Playback flags of a clip.
enum : uint32_t {
    VEK_PLAY_NO_CAP = 0x1,
    VEK_PLAY_LOOP = 0x2,
    VEK_PLAY_PINGPONG = 0x4,
    VEK_PLAY_KEEP_TIME = 0x8,
    VEK_PLAY_PAUSED = 0x10,
    VEK_PLAY_POSE = 0x400000,
    VEK_PLAY_POSE_START = 0x800000,
};

struct vekAnimClip
{
    int32_t trackIndex = 0;
    uint32_t flags = 0;
    float blendStart = 0.0f;
    float start = 0.0f;
    float end = 0.0f;
    float rate = 30.0f;
    float timeCap = FLT_MAX;
    int32_t reserved[8] = {};
    int32_t direction = 1;
};

// A node's morph (owned by the node); the morph class derives from it.
class vekNodeMorph
{
public:
    virtual ~vekNodeMorph() = default;
    virtual vekNodeMorph* Clone() const = 0;
    // Collects the targets from the frame's current mesh list.
    virtual bool Rebuild(vekFrame* frame) = 0;
    virtual bool Apply(float time) = 0;
};

// Node flag bits used by playback.
enum : uint32_t {
    VEK_NODE_OWN_CLOCK = 0x1,
};

// The animated base of every frame.
class vekAnimNode : public vekRefObject
{
public:
    vekAnimNode() = default;
    ~vekAnimNode() override;
    vekAnimNode(const vekAnimNode&) = delete;
    vekAnimNode& operator=(const vekAnimNode&) = delete;

    int32_t AddRef(int32_t n) override;
    int32_t Release(bool destroy) override;

    void SetAnimationSet(vekAnimSet* set);
    bool SetMorph(vekNodeMorph* morph);
    // Copies the animation state (not the count); the destination keeps no
    // track, set or matrix pair and gets its own copy of the morph.
    void CopyAnimationTo(vekAnimNode* destination) const;

    // One step of the clock by the engine's frame time.
    void AdvanceTime();
    void AdvanceTimeBy(float frameTime);
    void EvalPosition(float time);
    void EvalRotation(float time);
    void EvalScale(float time);

    int32_t m_trackIndex = 0;
    int32_t m_blendTrackIndex = 0;
    vekAnimTrack* m_track = nullptr;
    vekAnimTrack* m_blendTrack = nullptr;
    vekAnimSet* m_set = nullptr;
    vekMatrixPair* m_postTransform = nullptr; // owned
    vekMatrixPair* m_preTransform = nullptr;  // owned
    vekVec3 m_position;
    vekVec3 m_offset; // track offset
    float m_offsetScale = 1.0f;
    uint8_t m_offsetFlag = 0;
    vekVec3 m_scale{1.0f, 1.0f, 1.0f};
    vekQuaternion m_rotation;
    uint8_t m_blendInActive = 0;
    float m_blendInDuration = 0.0f;
    float m_blendInWeight = 1.0f;
    float m_trackBlendWeight = 0.0f;
    vekNodeMorph* m_morph = nullptr;
    uint32_t m_flags = 0;
    vekAnimClip m_clip;
    float m_time = 0.0f;
    uint8_t m_changed = 0;
    uint8_t m_looped = 0;
    uint8_t m_bounced = 0;
    uint8_t m_reverseRequest = 0;
    uint8_t m_restartRequest = 0;
    uint8_t m_boneFlag = 0;   // a skin uses the node as a bone
    uint8_t m_rootMotion = 0; // never set: root motion is not extracted

protected:
    // count - 1 and one release of the set; returns the count.
    int32_t ReleaseNode();
    // The time the evaluation runs at.
    float EvalTime(float time) const;
};

// ---- Key list implementation --------------------------------------------------------------

template <class T>
bool vekKeyList<T>::Grow(int32_t extra)
{
    const int32_t need = m_count + extra - m_capacity;
    if (need <= 0)
        return true;
    const int32_t capacity = m_capacity + (m_growBy > need ? m_growBy : need);
    T* block = new (std::nothrow) T[static_cast<std::size_t>(capacity)];
    if (!block)
        return false;
    for (int32_t i = 0; i < m_count; ++i)
        block[i] = std::move(m_storage[i]);
    delete[] m_storage;
    m_storage = block;
    m_capacity = capacity;
    m_first = m_storage;
    m_cursor = m_storage;
    m_last = m_count > 0 ? m_storage + m_count - 1 : nullptr;
    return true;
}

template <class T>
void vekKeyList<T>::Remark()
{
    for (int32_t i = 0; i < m_count; ++i) {
        m_storage[i].first = i == 0 ? 1 : 0;
        m_storage[i].last = i == m_count - 1 ? 1 : 0;
    }
    m_first = m_count > 0 ? m_storage : nullptr;
    m_last = m_count > 0 ? m_storage + m_count - 1 : nullptr;
}

template <class T>
T* vekKeyList<T>::AppendKeys(const T* keys, int32_t n)
{
    if (n < 1)
        return nullptr;
    if (m_count > 0) {
        m_first->first = 0;
        m_last->last = 0;
    }
    if (!Grow(n)) {
        if (m_count > 0) {
            m_first->first = 1;
            m_last->last = 1;
        }
        return nullptr;
    }
    T* out = m_storage + m_count;
    for (int32_t i = 0; i < n; ++i) {
        out[i] = keys ? T(keys[i]) : T();
        out[i].first = 0;
        out[i].last = 0;
    }
    m_count += n;
    m_first = m_storage;
    m_last = m_storage + m_count - 1;
    m_first->first = 1;
    m_last->last = 1;
    return out;
}

template <class T>
T* vekKeyList<T>::InsertKey(const T& key)
{
    if (!Grow(1))
        return nullptr;
    int32_t at = m_count;
    for (int32_t i = 0; i < m_count; ++i) {
        if (m_storage[i].time == key.time) {
            m_storage[i] = T(key);
            Remark();
            return m_storage + i;
        }
        if (m_storage[i].time > key.time) {
            at = i;
            break;
        }
    }
    for (int32_t i = m_count; i > at; --i)
        m_storage[i] = std::move(m_storage[i - 1]);
    m_storage[at] = T(key);
    ++m_count;
    Remark();
    return m_storage + at;
}

template <class T>
T* vekKeyList<T>::EraseKeys(T* key, int32_t n)
{
    int32_t index = -1;
    for (int32_t i = 0; i < m_count; ++i) {
        if (m_storage + i == key) {
            index = i;
            break;
        }
    }
    if (index < 0 || n < 1)
        return m_storage;
    if (n > m_count - index)
        n = m_count - index;
    for (int32_t i = index; i + n < m_count; ++i)
        m_storage[i] = std::move(m_storage[i + n]);
    for (int32_t i = m_count - n; i < m_count; ++i)
        m_storage[i] = T();
    m_count -= n;
    if (m_count == 0) {
        delete[] m_storage;
        m_storage = nullptr;
        m_capacity = 0;
    }
    m_cursor = m_storage;
    Remark();
    return m_storage;
}

template <class T>
void vekKeyList<T>::Clear()
{
    delete[] m_storage;
    m_storage = nullptr;
    m_first = nullptr;
    m_last = nullptr;
    m_cursor = nullptr;
    m_capacity = 0;
    m_count = 0;
}

template <class T>
T* vekKeyList<T>::FindKey(float time, int32_t mode) const
{
    for (int32_t i = 0; i < m_count; ++i) {
        T* k = m_storage + i;
        if (k->time < time)
            continue;
        if (mode & VEK_FIND_AFTER) {
            if (k->time == time)
                return i + 1 < m_count ? k + 1 : nullptr;
            return k;
        }
        if (mode & VEK_FIND_AT_OR_AFTER)
            return k;
        return k->time == time ? k : nullptr;
    }
    return nullptr;
}

template <class T>
T* vekKeyList<T>::FindKeyBefore(float* time, int32_t mode)
{
    if (m_count == 0)
        return nullptr;
    T* k = m_cursor ? m_cursor : m_first;
    if (k->time >= *time) {
        while (k != m_first) {
            --k;
            if (k->time < *time) {
                m_cursor = k;
                return k;
            }
        }
        if (mode & VEK_FIND_CLAMP) {
            *time = m_first->time;
            m_cursor = m_first;
            return m_first;
        }
        return nullptr;
    }
    while (k != m_last && (k + 1)->time < *time)
        ++k;
    m_cursor = k;
    if (k == m_last && (mode & VEK_FIND_CLAMP))
        *time = k->time;
    return k;
}
