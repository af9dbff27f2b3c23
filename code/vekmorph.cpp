/*
 * Morph animation over vertex arrays. A morph holds target vertex arrays, channels of per-vertex
 * position offsets, and keys that pair channel indices with weights at a time. Prepare sorts each
 * key's weights and has every channel compact its offsets, recording which target vertices keep
 * one. Apply picks the key for a time and rewrites each target's device positions: first the rest
 * positions from the system copy, then the weighted offsets, then copies shared across a bone
 * table entry. The thresholds and the channel limit below are read when preparing and applying;
 * the two counters only grow.
 */
#include "vekmorph.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vekframe.h"
#include "vekvertx.h"
#include "windows/pc/ivek.h"

// Offsets shorter than this are dropped when channels are prepared.
float g_vekMorphOffsetThreshold = 0.01f;
// At most this many weight pairs of a key are applied.
int32_t g_vekMorphChannelLimit = 50;
// After sorting, only weights above this stay active.
float g_vekMorphWeightThreshold = 0.0f;
uint32_t g_vekMorphKeptOffsets = 0;
uint32_t g_vekMorphDroppedOffsets = 0;

namespace {

// The copy through memcpy lets the byte position be unaligned for vekVec3.
vekVec3 ReadVec(const uint8_t* p)
{
    vekVec3 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void WriteVec(uint8_t* p, const vekVec3& v) { std::memcpy(p, &v, sizeof v); }

bool Finite(const vekVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

} // namespace

// ---- Channels -----------------------------------------------------------------------------

vekMorphChannel::~vekMorphChannel()
{
    // The offsets were grabbed in AddChannel, so this reference is given back with destroy set.
    if (m_offsets)
        m_offsets->Release(true);
}

// Offsets lie target after target, each target giving one entry per bone table entry. Example with
// threshold 0.01: tables of 3 and 2 entries and offset lengths 0.5, 0.001, 0.2 | 0.3, 0.0 keep
// entries 0, 2 and 3. These are moved to 0, 1 and 2, giving m_keptVertices 0, 2, 0, m_firstKept 0,
// 2 and m_keptCount 2, 1.
void vekMorphChannel::BuildTargets(const vekMorph& morph)
{
    m_keptVertices.m_growBy = 1000;
    m_keptVertices.m_count = 0;
    m_firstKept.m_count = 0;
    m_keptCount.m_count = 0;
    // Every target gets a slot, even those beyond UsedTargetCount; those slots stay 0.
    for (int32_t t = 0; t < morph.TargetCount(); ++t) {
        m_firstKept.Add(0);
        m_keptCount.Add(0);
    }
    if (!m_offsets)
        return;
    int32_t kept = 0;
    int64_t base = 0;
    for (int32_t t = 0; t < morph.UsedTargetCount(); ++t) {
        const vekBoneTable* table = morph.m_targets[t]->m_boneTable;
        const int32_t n = table ? table->Count() : 0;
        m_firstKept[t] = kept;
        for (int32_t v = 0; v < n; ++v) {
            const int64_t e = base + v;
            if (e >= m_offsets->m_count)
                break;
            const auto entry = static_cast<int32_t>(e);
            const uint8_t* p = m_offsets->ElementAt(entry, VEK_VE_POSITION);
            if (!p)
                break;
            const vekVec3 offset = ReadVec(p);
            const float length = std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z);
            // Written as a negated comparison so a NaN length is dropped too.
            if (!(length >= g_vekMorphOffsetThreshold)) {
                ++g_vekMorphDroppedOffsets;
                continue;
            }
            // kept never exceeds entry, so moving an offset back never overwrites one not yet
            // read.
            if (entry != kept) {
                std::memmove(m_offsets->ElementAt(kept, VEK_VE_POSITION), p, sizeof(vekVec3));
                if (uint8_t* normal = m_offsets->NormalAt(kept))
                    std::memmove(normal, m_offsets->NormalAt(entry), sizeof(vekVec3));
            }
            m_keptVertices.Add(v);
            ++kept;
            ++g_vekMorphKeptOffsets;
        }
        m_keptCount[t] = kept - m_firstKept[t];
        base += n;
    }
    // The array shrinks to the kept entries before it is sent to the device.
    m_offsets->Resize(kept);
    m_offsets->Upload();
}

// ---- Morphs -------------------------------------------------------------------------------

vekMorph::~vekMorph()
{
    // Targets hold grabbed references; keys and channels are owned outright.
    ClearTargets();
    for (int32_t i = 0; i < m_keys.Count(); ++i)
        delete m_keys[i];
    for (int32_t i = 0; i < m_channels.Count(); ++i)
        delete m_channels[i];
}

void vekMorph::AddTarget(vekVertexArray* target)
{
    if (target)
        m_targets.Add(target->Grab());
}

void vekMorph::ClearTargets()
{
    for (int32_t i = 0; i < m_targets.Count(); ++i)
        m_targets[i]->Release(true);
    m_targets.m_count = 0;
}

int32_t vekMorph::UsedTargetCount() const
{
    // With the first-target-only switch, later targets stay held but are neither prepared nor
    // morphed.
    return g_vekMorphFirstTargetOnly ? std::min(m_targets.Count(), 1) : m_targets.Count();
}

void vekMorph::AddChannel(vekVertexArray* offsets)
{
    auto* channel = new vekMorphChannel;
    channel->m_offsets = offsets ? offsets->Grab() : nullptr;
    m_channels.Add(channel);
}

// Keys at exactly equal float times share one key. Keys stay in the order they were first added,
// and ChooseKey reads the first and last as the time range.
void vekMorph::AddKey(float time, int32_t channel, float weight)
{
    vekMorphKey* key = nullptr;
    for (int32_t i = 0; i < m_keys.Count() && !key; ++i) {
        if (m_keys[i]->m_time == time)
            key = m_keys[i];
    }
    if (!key) {
        key = new vekMorphKey;
        key->m_time = time;
        m_keys.Add(key);
    }
    key->m_channels.Add(channel);
    key->m_weights.Add(weight);
    // Until the weights are sorted, every pair of a key is applied.
    key->m_activeCount = key->m_weights.Count();
}

// Runs once. After m_prepared is set, later calls (including the one from Rebuild) leave the
// channels as they are.
void vekMorph::Prepare()
{
    if (m_prepared)
        return;
    if (!m_weightsSorted)
        SortKeyWeights();
    for (int32_t c = 0; c < m_channels.Count(); ++c)
        m_channels[c]->BuildTargets(*this);
    m_prepared = 1;
}

// An exchange sort by descending weight that swaps channel and weight together. Example: weights
// 0.2, 0.7, 0.0 with threshold 0 become 0.7, 0.2, 0.0, giving an active count of 2. Once prepared,
// it only marks every pair active again.
void vekMorph::SortKeyWeights()
{
    for (int32_t k = 0; k < m_keys.Count(); ++k) {
        vekMorphKey& key = *m_keys[k];
        const int32_t n = key.m_weights.Count();
        key.m_activeCount = n;
        if (m_prepared)
            continue;
        for (int32_t i = 0; i < n; ++i) {
            for (int32_t j = i + 1; j < n; ++j) {
                if (key.m_weights[j] > key.m_weights[i]) {
                    std::swap(key.m_weights[i], key.m_weights[j]);
                    std::swap(key.m_channels[i], key.m_channels[j]);
                }
            }
        }
        key.m_activeCount = 0;
        for (int32_t i = 0; i < n; ++i) {
            if (key.m_weights[i] > g_vekMorphWeightThreshold)
                key.m_activeCount = i + 1;
        }
    }
    m_weightsSorted = 1;
}

// Targets and offset arrays are cloned rather than shared.
vekNodeMorph* vekMorph::Clone() const
{
    auto* copy = new vekMorph;
    for (int32_t t = 0; t < m_targets.Count(); ++t) {
        vekVertexArray* target = m_targets[t]->Clone();
        copy->m_targets.Add(target);
    }
    for (int32_t c = 0; c < m_channels.Count(); ++c) {
        const vekMorphChannel& from = *m_channels[c];
        auto* to = new vekMorphChannel;
        to->m_offsets = from.m_offsets ? from.m_offsets->Clone() : nullptr;
        to->m_keptVertices.m_growBy = from.m_keptVertices.m_growBy;
        for (int32_t i = 0; i < from.m_keptVertices.Count(); ++i)
            to->m_keptVertices.Add(from.m_keptVertices[i]);
        for (int32_t i = 0; i < from.m_firstKept.Count(); ++i)
            to->m_firstKept.Add(from.m_firstKept[i]);
        for (int32_t i = 0; i < from.m_keptCount.Count(); ++i)
            to->m_keptCount.Add(from.m_keptCount[i]);
        copy->m_channels.Add(to);
    }
    for (int32_t k = 0; k < m_keys.Count(); ++k) {
        const vekMorphKey& key = *m_keys[k];
        // AddKey leaves every pair of the key active.
        for (int32_t i = 0; i < key.m_weights.Count(); ++i)
            copy->AddKey(key.m_time, key.m_channels[i], key.m_weights[i]);
    }
    // The copy takes the sorted flag, so its Prepare does not re-sort, and each key keeps all its
    // pairs active.
    copy->m_weightsSorted = m_weightsSorted;
    copy->m_prepared = m_prepared;
    return copy;
}

// The targets become the vertex arrays of the frame's current mesh list, in list order. A null
// frame or list leaves no targets.
bool vekMorph::Rebuild(vekFrame* frame)
{
    ClearTargets();
    if (frame && frame->m_currentMeshList) {
        const vekFrameMeshList* list = frame->m_currentMeshList;
        for (vekFrameMesh* mesh = list->FirstMesh(); mesh; mesh = list->NextMesh(mesh))
            AddTarget(mesh->VertexArray());
    }
    Prepare();
    return true;
}

// Returns -1 only when there are no keys.
int32_t vekMorph::ChooseKey(float time) const
{
    const int32_t n = m_keys.Count();
    if (n == 0)
        return -1;
    const float first = m_keys[0]->m_time;
    const float last = m_keys[n - 1]->m_time;
    const double span = static_cast<double>(last) - first;
    // One key per whole frame: index directly.
    if (span > -1.0 && span < 2147483647.0 && static_cast<int32_t>(span) == n - 1) {
        float t = std::isnan(time) ? first : time;
        t = std::max(first, std::min(t, last));
        const double offset = static_cast<double>(t) - first;
        const auto index = static_cast<int32_t>(std::max(0.0, std::min(offset, static_cast<double>(n - 1))));
        return index;
    }
    // Otherwise this counts the later keys at or before the truncated time. Example: keys at 0, 5
    // and 20 with time 7.9 give whole 7 and index 1. A time before the second key gives 0.
    const float whole = std::trunc(time);
    int32_t index = 0;
    for (int32_t i = 1; i < n; ++i) {
        if (m_keys[i]->m_time <= whole)
            ++index;
    }
    return index;
}

bool vekMorph::Apply(float time)
{
    const int32_t k = ChooseKey(time);
    if (k < 0)
        return false;
    const vekMorphKey& key = *m_keys[k];
    // Clamped to the limit and to both pair arrays, and never below 0.
    int32_t active =
        std::min({key.m_activeCount, g_vekMorphChannelLimit, key.m_weights.Count(), key.m_channels.Count()});
    active = std::max(active, 0);

    // Vertices of all earlier targets, so an index not below this target's count can be made local
    // at the subtraction below.
    int64_t before = 0; // vertices of the targets before the current one
    for (int32_t t = 0; t < UsedTargetCount(); ++t) {
        vekVertexArray* target = m_targets[t];
        const int32_t count = target->m_count;
        const int64_t base = before;
        before += count;
        // Rest positions come from the system copy; a target that has no device buffer of its
        // own would lose them, so it is left alone.
        if (!target->m_hasDeviceBuffer || !target->ElementAt(0, VEK_VE_POSITION))
            continue;
        int32_t stride = 0;
        uint8_t* buffer = target->Lock(0, &stride);
        if (!buffer)
            continue;
        // If the lock returned the system copy itself, restoring and offsetting would overwrite
        // the rest positions, so such a target is unlocked and skipped.
        if (buffer == target->m_data || !target->DevicePosition(buffer, 0)) {
            target->Unlock(0);
            continue;
        }
        // Only vertices present in both the system copy and the device buffer are written.
        const int32_t writable = std::min(count, target->m_deviceCount);
        // Restoring the rest positions first keeps offsets from adding up from call to call.
        for (int32_t i = 0; i < writable; ++i)
            std::memcpy(target->DevicePosition(buffer, i), target->ElementAt(i, VEK_VE_POSITION), sizeof(vekVec3));

        const vekBoneTable* table = target->m_boneTable;
        for (int32_t j = 0; j < active && table; ++j) {
            const int32_t c = key.m_channels[j];
            const float w = key.m_weights[j];
            if (c < 0 || c >= m_channels.Count() || !std::isfinite(w))
                continue;
            const vekMorphChannel& channel = *m_channels[c];
            if (!channel.m_offsets || t >= channel.m_firstKept.Count() || t >= channel.m_keptCount.Count())
                continue;
            // This target's range of kept entries, clamped to the recorded vertices and to the
            // offset array.
            const int64_t first = std::max(channel.m_firstKept[t], 0);
            const int64_t end = std::min<int64_t>({first + std::max(channel.m_keptCount[t], 0),
                                                   channel.m_keptVertices.Count(), channel.m_offsets->m_count});
            for (int64_t e = first; e < end; ++e) {
                int64_t v = channel.m_keptVertices[static_cast<int32_t>(e)];
                if (v >= count)
                    v -= base;
                const vekArray<int32_t>* entry =
                    v >= 0 && v < table->Count() ? table->Entry(static_cast<int32_t>(v)) : nullptr;
                if (!entry || entry->Count() == 0)
                    continue;
                // The offset goes to the first device vertex made from that authored vertex; the
                // loop below copies it to the others.
                const int32_t d = (*entry)[0];
                const uint8_t* o = channel.m_offsets->ElementAt(static_cast<int32_t>(e), VEK_VE_POSITION);
                if (d < 0 || d >= writable || !o)
                    continue;
                const vekVec3 offset = ReadVec(o);
                if (!Finite(offset))
                    continue;
                uint8_t* p = target->DevicePosition(buffer, d);
                const vekVec3 at = ReadVec(p);
                // Example: offset (0, 2, 0) at weight 0.5 adds (0, 1, 0). Several channels on one
                // vertex add up.
                WriteVec(p, vekVec3(at.x + offset.x * w, at.y + offset.y * w, at.z + offset.z * w));
            }
        }

        // Vertices made from one authored vertex move together.
        for (int32_t e = 0; table && e < table->Count(); ++e) {
            const vekArray<int32_t>& entry = *table->Entry(e);
            if (entry.Count() < 2 || entry[0] < 0 || entry[0] >= writable)
                continue;
            const uint8_t* from = target->DevicePosition(buffer, entry[0]);
            for (int32_t i = 1; i < entry.Count(); ++i) {
                if (entry[i] >= 0 && entry[i] < writable && entry[i] != entry[0])
                    std::memcpy(target->DevicePosition(buffer, entry[i]), from, sizeof(vekVec3));
            }
        }
        // The morphed positions reach the device on unlock.
        target->Unlock(0);
    }
    return true;
}
