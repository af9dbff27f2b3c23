/*
 * Keyframe animation: keys interpolate a vector or quaternion between themselves and the next key
 * in memory, linearly or as Kochanek-Bartels splines whose tangents or control quaternions are
 * computed from neighbouring keys. A track keeps a linear and a spline list for each of position,
 * rotation and scale, and uses only one per channel: evaluation and search prefer the linear list
 * when it has storage, and inserting a spline key converts any linear keys of that channel.
 * Inserting spline keys marks the channel dirty, and tangents are rebuilt lazily on the next
 * evaluation with the loop flag given then. Sets chain tracks in a singly linked list and pass
 * reference counts on to them; nodes hold a set, a selected and a blend track and a play clip,
 * move their clock with looping, ping-pong or clamping, and blend sampled values into their stored
 * pose.
 */
#include "vekanim.h"

#include <cmath>

#include "vekframe.h"
#include "windows/pc/ivek.h"

// ---- Ease and spline factors --------------------------------------------------------------

float vekEase(float u, float a, float b)
{
    // The curve eases in over [0, a), runs at constant speed up to 1 - b and eases out to 1; a and
    // b are scaled down when they sum to more than 1 so the two ramps never overlap.
    const float sum = a + b;
    if (sum == 0.0f)
        return u;
    if (sum > 1.0f) {
        a /= sum;
        b /= sum;
    }
    // k makes the three pieces meet and end at 1, e.g. a = b = 0.5 gives k = 1, so u = 0.25 maps
    // to 2 * 0.0625 = 0.125 and u = 0.75 to 1 - 2 * 0.0625 = 0.875.
    const float k = 1.0f / (2.0f - a - b);
    if (u < a)
        return (k / a) * u * u;
    if (u < 1.0f - b)
        return k * (2.0f * u - a);
    // At the segment's end the curve reaches 1 whatever b is; b = 0 would
    // otherwise give 0 / 0 there.
    const float rest = 1.0f - u;
    if (rest <= 0.0f || b <= 0.0f)
        return 1.0f;
    return 1.0f - (k / b) * rest * rest;
}

// Produces the weights that combine the difference from the previous key (d0) and to the next key
// (d1): ksm and ksp for the incoming tangent, kdm and kdp for the outgoing one.
void vekTCBCoefficients(const vekKey* p, const vekKey* k, const vekKey* n, const vekTCBParams& params,
                        const vekKey* nextOfP, const vekKey* prevOfN, float* ksm, float* ksp, float* kdm, float* kdp)
{
    float fp = 1.0f;
    float fn = 1.0f;
    // Spacing and continuity factors are applied only when both neighbours exist; with one
    // missing, fp and fn stay at 1.
    if (p && n) {
        const float t = k->time;
        float tp = p->time;
        float tn = n->time;
        // A previous key later in time is a wrapped neighbour from a looping track; it is moved to
        // lie before t by the gap between it and its own next key, and the next key is treated the
        // same way in the other direction.
        if (tp > t && nextOfP)
            tp = t - (nextOfP->time - tp);
        if (tn < t && prevOfN)
            tn = t + (tn - prevOfN->time);
        const float span = (tn - tp) * 0.5f;
        // Keys sharing one time leave the spacing factors at 1.
        if (span != 0.0f && std::isfinite(span)) {
            const float d = 1.0f / span;
            // Unequal spacing scales the weights, e.g. tp = 0, t = 1, tn = 3 gives span 1.5, fp =
            // 0.667 and fn = 1.333.
            fp = (t - tp) * d;
            fn = (tn - t) * d;
        }
        const float c = std::fabs(params.continuity);
        // Continuity pulls both factors toward 1: c = 0 keeps them, c = 1 makes them exactly 1.
        fp = fp + c - c * fp;
        fn = fn + c - c * fn;
    }
    // With tension, continuity and bias all 0 every term here is 1 except tm = 0.5, so both
    // tangents become half of fp * d0 + fn * d1 style sums; tension 1 gives flat tangents.
    const float tm = 0.5f * (1.0f - params.tension);
    const float cm = 1.0f - params.continuity;
    const float cp = 2.0f - cm;
    const float bm = 1.0f - params.bias;
    const float bp = 2.0f - bm;
    *ksm = tm * cm * bp * fp;
    *ksp = tm * cp * bm * fp;
    *kdm = tm * cp * bp * fn;
    *kdp = tm * cm * bm * fn;
}

namespace {

// Fraction of t between key k and the next key; 1 when both share one time.
template <class K>
float SegmentFraction(const K* k, const K* next, float t)
{
    // Keys out of time order, giving a negative span, are also treated as a finished segment.
    const float span = next->time - k->time;
    if (span <= 0.0f)
        return 1.0f;
    return (t - k->time) / span;
}

vekVec3 Lerp(const vekVec3& a, const vekVec3& b, float u)
{
    return vekVec3(a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u, a.z + (b.z - a.z) * u);
}

template <class K>
void LinearInterpolate(const K* k, float t, vekVec3* out)
{
    // The last key, and any time at or before a key, yield the key's own value, so times before
    // the first key clamp to it.
    if (k->last || t <= k->time) {
        *out = k->value;
        return;
    }
    // The next key is taken as the adjacent element, so keys of one list must stay in one
    // contiguous array in time order.
    const K* next = k + 1;
    *out = Lerp(k->value, next->value, SegmentFraction(k, next, t));
}

template <class K>
void HermiteInterpolate(const K* k, float t, vekVec3* out)
{
    if (k->last || t <= k->time) {
        *out = k->value;
        return;
    }
    const K* next = k + 1;
    // The segment fraction is eased with this key's easeFrom and the next key's easeTo before the
    // Hermite weights are taken.
    const float s = vekEase(SegmentFraction(k, next, t), k->params.easeFrom, next->params.easeTo);
    const float s2 = s * s;
    const float s3 = s2 * s;
    // At s = 0 only h1 is non-zero and at s = 1 only h2, so the curve passes exactly through both
    // key values; at s = 0.5 the weights are 0.5, 0.5, 0.125 and -0.125.
    const float h1 = 2.0f * s3 - 3.0f * s2 + 1.0f;
    const float h2 = 3.0f * s2 - 2.0f * s3;
    const float h3 = s3 - 2.0f * s2 + s;
    const float h4 = s3 - s2;
    const vekVec3& a = k->value;
    const vekVec3& b = next->value;
    const vekVec3& ta = k->outTangent;
    const vekVec3& tb = next->inTangent;
    *out = vekVec3(h1 * a.x + h2 * b.x + h3 * ta.x + h4 * tb.x, h1 * a.y + h2 * b.y + h3 * ta.y + h4 * tb.y,
                   h1 * a.z + h2 * b.z + h3 * ta.z + h4 * tb.z);
}

// The Kochanek-Bartels tangents of a vector key; `mirror` chooses how a
// missing neighbour is made up.
template <class K>
bool VectorTangents(K* k, const K* p, const K* n, bool mirror)
{
    // Tangents are zeroed first so a key with no neighbours returns false with flat tangents.
    k->inTangent = vekVec3();
    k->outTangent = vekVec3();
    if (!p && !n)
        return false;
    const vekVec3 x1 = k->value;
    vekVec3 x0, x2;
    if (p)
        x0 = p->value;
    if (n)
        x2 = n->value;
    // A missing neighbour is either reflected through this key or copied, e.g. x1 = 1, x2 = 3
    // gives x0 = -1 when mirrored (d0 = d1 = 2, the curve runs straight on) and x0 = 3 when copied
    // (d0 = -2, d1 = 2, which cancel under equal weights and flatten the end).
    if (!p)
        x0 = mirror ? vekVec3(2.0f * x1.x - x2.x, 2.0f * x1.y - x2.y, 2.0f * x1.z - x2.z) : x2;
    if (!n)
        x2 = mirror ? vekVec3(2.0f * x1.x - x0.x, 2.0f * x1.y - x0.y, 2.0f * x1.z - x0.z) : x0;
    float ksm, ksp, kdm, kdp;
    // The neighbours' own adjacent keys are passed so vekTCBCoefficients can unwrap neighbours
    // taken across a loop.
    vekTCBCoefficients(p, k, n, k->params, p ? vekNextKey(p) : nullptr, n ? vekPrevKey(n) : nullptr, &ksm, &ksp, &kdm,
                       &kdp);
    const vekVec3 d0(x1.x - x0.x, x1.y - x0.y, x1.z - x0.z);
    const vekVec3 d1(x2.x - x1.x, x2.y - x1.y, x2.z - x1.z);
    k->inTangent = vekVec3(ksm * d0.x + ksp * d1.x, ksm * d0.y + ksp * d1.y, ksm * d0.z + ksp * d1.z);
    k->outTangent = vekVec3(kdm * d0.x + kdp * d1.x, kdm * d0.y + kdp * d1.y, kdm * d0.z + kdp * d1.z);
    return true;
}

// Sum of the component-wise absolute differences, used only to choose between a quaternion and its
// negation.
float AbsDifference(const vekQuaternion& a, const vekQuaternion& b)
{
    return std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z) + std::fabs(a.w - b.w);
}

template <class K>
void MakeRotationContinuous(K* k)
{
    // The first key has no predecessor; otherwise the predecessor is the previous element in
    // memory.
    if (k->first)
        return;
    const K* p = k - 1;
    const vekQuaternion negated(-k->value.x, -k->value.y, -k->value.z, -k->value.w);
    // q and -q describe the same rotation; the sign nearer the previous key is kept so
    // interpolation between them takes the shorter way round.
    if (AbsDifference(negated, p->value) < AbsDifference(k->value, p->value))
        k->value = negated;
}

} // namespace

// ---- Keys ---------------------------------------------------------------------------------

void vekPositionKey::Interpolate(float t, vekVec3* out) const { LinearInterpolate(this, t, out); }

void vekScaleKey::Interpolate(float t, vekVec3* out) const { LinearInterpolate(this, t, out); }

void vekRotationKey::Interpolate(float t, vekQuaternion* out) const
{
    if (last || t <= time) {
        *out = value;
        return;
    }
    const vekRotationKey* next = this + 1;
    // Plain spherical interpolation between this key and the next by the unmodified segment
    // fraction, with no easing.
    vekQuaternion::Slerp(out, &value, &next->value, SegmentFraction(this, next, t), 0, false);
}

void vekRotationKey::MakeContinuous() { MakeRotationContinuous(this); }

void vekPositionKeyTCB::Interpolate(float t, vekVec3* out) const { HermiteInterpolate(this, t, out); }

bool vekPositionKeyTCB::ComputeTangents(const vekPositionKeyTCB* p, const vekPositionKeyTCB* n)
{
    return VectorTangents(this, p, n, true);
}

void vekScaleKeyTCB::Interpolate(float t, vekVec3* out) const { HermiteInterpolate(this, t, out); }

bool vekScaleKeyTCB::ComputeTangents(const vekScaleKeyTCB* p, const vekScaleKeyTCB* n)
{
    return VectorTangents(this, p, n, false);
}

void vekRotationKeyTCB::Interpolate(float t, vekQuaternion* out) const
{
    if (last || t <= time) {
        *out = value;
        return;
    }
    const vekRotationKeyTCB* next = this + 1;
    // Both slerps use the eased fraction; the inner pair runs from this key's control2 to the next
    // key's control1.
    const float s = vekEase(SegmentFraction(this, next, t), params.easeFrom, next->params.easeTo);
    vekQuaternion q1, q2;
    vekQuaternion::Slerp(&q1, &value, &next->value, s, 0, true);
    vekQuaternion::Slerp(&q2, &control2, &next->control1, s, 0, true);
    // The final weight 2s(1 - s) is 0 at both ends and 0.5 in the middle, so the result equals the
    // key values exactly at s = 0 and s = 1.
    vekQuaternion::Slerp(out, &q1, &q2, 2.0f * s * (1.0f - s), 0, true);
}

bool vekRotationKeyTCB::ComputeTangents(const vekRotationKeyTCB* p, const vekRotationKeyTCB* n)
{
    // Control quaternions are reset so a key without neighbours ends with the result built from
    // default values.
    control1 = vekQuaternion();
    control2 = vekQuaternion();
    vekQuaternion g1, g2;
    bool have1 = false, have2 = false;
    if (p) {
        vekQuaternion q = p->value;
        // The neighbour is flipped into the same hemisphere as this key before its difference is
        // taken, so g1 and g2 follow the short arc.
        if (vekQuaternion::Dot(&q, &value) < 0.0f)
            q = vekQuaternion(-q.x, -q.y, -q.z, -q.w);
        const vekQuaternion self = value;
        g1.LogDifference(&q, &self);
        have1 = true;
    }
    if (n) {
        vekQuaternion q = n->value;
        if (vekQuaternion::Dot(&q, &value) < 0.0f)
            q = vekQuaternion(-q.x, -q.y, -q.z, -q.w);
        const vekQuaternion self = value;
        g2.LogDifference(&self, &q);
        have2 = true;
    }
    // With one neighbour missing its difference is copied from the other side.
    if (!have1 && have2)
        g1 = g2;
    if (!have2 && have1)
        g2 = g1;
    float ksm, ksp, kdm, kdp;
    vekTCBCoefficients(p, this, n, params, p ? vekNextKey(p) : nullptr, n ? vekPrevKey(n) : nullptr, &ksm, &ksp, &kdm,
                       &kdp);
    const float g1c[4] = {g1.x, g1.y, g1.z, g1.w};
    const float g2c[4] = {g2.x, g2.y, g2.z, g2.w};
    float a[4], b[4];
    for (int i = 0; i < 4; ++i) {
        // The TCB weights combine the two differences; each half-sum is turned back into a
        // rotation by Exp and applied to this key's value to give its control quaternions.
        a[i] = 0.5f * (kdm * g1c[i] + (kdp - 1.0f) * g2c[i]);
        b[i] = 0.5f * ((1.0f - ksm) * g1c[i] - ksp * g2c[i]);
    }
    vekQuaternion ea(a[0], a[1], a[2], a[3]);
    vekQuaternion eb(b[0], b[1], b[2], b[3]);
    ea.Exp();
    eb.Exp();
    vekQuaternion::Multiply(&control1, &value, &ea);
    vekQuaternion::Multiply(&control2, &value, &eb);
    control1.Normalize();
    control2.Normalize();
    // True when at least one neighbour was given, matching VectorTangents.
    return p || n;
}

// Changing this key's value alters the tangents of both neighbours too, so all three are rebuilt,
// the neighbours first, each against its own neighbours.
void vekRotationKeyTCB::UpdateNeighbourTangents()
{
    vekRotationKeyTCB* p = vekPrevKey(this);
    vekRotationKeyTCB* n = vekNextKey(this);
    if (p)
        p->ComputeTangents(vekPrevKey(p), this);
    if (n)
        n->ComputeTangents(this, vekNextKey(n));
    ComputeTangents(p, n);
}

void vekRotationKeyTCB::MakeContinuous()
{
    MakeRotationContinuous(this);
    // The value may have just been negated, so the tangents around it are rebuilt afterwards.
    UpdateNeighbourTangents();
}

vekObjectKey::~vekObjectKey()
{
    // A key owns one reference to its object and gives it up when destroyed.
    if (object)
        object->Release(true);
}

vekObjectKey::vekObjectKey(vekObjectKey&& other) noexcept : vekKey(other), object(other.object)
{
    // The source is emptied so only one key releases the object.
    other.object = nullptr;
}

vekObjectKey& vekObjectKey::operator=(vekObjectKey&& other) noexcept
{
    if (this == &other)
        return *this;
    vekKey::operator=(other);
    // The held object is released unless it is the one being taken over.
    if (object && object != other.object)
        object->Release(true);
    object = other.object;
    other.object = nullptr;
    return *this;
}

void vekObjectKey::SetObject(vekRefObject* newObject)
{
    if (object)
        object->Release(true);
    // No reference is added here; the key takes over the reference the caller passes in.
    object = newObject;
}

// ---- Tracks -------------------------------------------------------------------------------

vekAnimTrack::~vekAnimTrack() { ReportLiveReferences("vekanim", 61); }

int32_t vekAnimTrack::Release(bool destroy)
{
    // At zero the track is deleted when destroy is set; otherwise it survives with all key lists
    // emptied.
    const int32_t count = --m_refCount;
    if (count == 0) {
        if (destroy)
            delete this;
        else
            ClearKeys();
    }
    return count;
}

void vekAnimTrack::ClearKeys()
{
    m_positionKeys.Clear();
    m_rotationKeys.Clear();
    m_scaleKeys.Clear();
    m_positionKeysTCB.Clear();
    m_rotationKeysTCB.Clear();
    m_scaleKeysTCB.Clear();
    m_objectKeys.Clear();
}

namespace {

// Only time and value carry over; params keep their defaults and tangents are left for the next
// tangent update.
vekPositionKeyTCB SplineFrom(const vekPositionKey& key)
{
    vekPositionKeyTCB spline;
    spline.time = key.time;
    spline.value = key.value;
    return spline;
}

vekRotationKeyTCB SplineFrom(const vekRotationKey& key)
{
    vekRotationKeyTCB spline;
    spline.time = key.time;
    spline.value = key.value;
    return spline;
}

template <class T>
T* Store(vekKeyList<T>& list, const T& key, bool append)
{
    // Appending adds the key at the end through AppendKeys; otherwise InsertKey places it.
    return append ? list.AppendKeys(&key, 1) : list.InsertKey(key);
}

} // namespace

vekKey* vekAnimTrack::AddPositionKey(float time, const vekVec3& position, bool append)
{
    vekPositionKey key;
    key.time = time;
    key.value = position;
    return InsertPositionKey(&key, append);
}

vekKey* vekAnimTrack::InsertPositionKey(const vekKey* key, bool append)
{
    if (!key)
        return nullptr;
    // The spline flag alone chooses the cast, so a key flagged as spline must really be a
    // vekPositionKeyTCB.
    if (key->spline)
        return InsertPositionKeyTCB(*static_cast<const vekPositionKeyTCB*>(key), append);
    const vekPositionKey& linear = *static_cast<const vekPositionKey*>(key);
    // A channel that already holds only spline keys converts the linear key instead, so a channel
    // never mixes the two kinds.
    if (!m_positionKeys.HasStorage() && m_positionKeysTCB.HasStorage())
        return InsertPositionKeyTCB(SplineFrom(linear), append);
    return Store(m_positionKeys, linear, append);
}

vekKey* vekAnimTrack::AddRotationKey(float time, const vekQuaternion& rotation, bool append)
{
    vekRotationKey key;
    key.time = time;
    key.value = rotation;
    return InsertRotationKey(&key, append);
}

vekKey* vekAnimTrack::InsertRotationKey(const vekKey* key, bool append)
{
    if (!key)
        return nullptr;
    if (key->spline)
        return InsertRotationKeyTCB(*static_cast<const vekRotationKeyTCB*>(key), append);
    const vekRotationKey& linear = *static_cast<const vekRotationKey*>(key);
    if (!m_rotationKeys.HasStorage() && m_rotationKeysTCB.HasStorage())
        return InsertRotationKeyTCB(SplineFrom(linear), append);
    vekRotationKey* stored = Store(m_rotationKeys, linear, append);
    // The new key's sign is matched to its predecessor before it can be interpolated.
    if (stored)
        stored->MakeContinuous();
    return stored;
}

vekPositionKeyTCB* vekAnimTrack::AddPositionKeyTCB(float time, const vekVec3& position, const vekTCBParams* params,
                                                   bool append)
{
    vekPositionKeyTCB key;
    key.time = time;
    key.value = position;
    if (params)
        key.params = *params;
    return InsertPositionKeyTCB(key, append);
}

vekPositionKeyTCB* vekAnimTrack::InsertPositionKeyTCB(const vekPositionKeyTCB& key, bool append)
{
    // Existing linear keys are converted first, and the channel is marked dirty so its tangents
    // are rebuilt at the next evaluation.
    PromotePositionKeys();
    m_positionDirty = 1;
    return Store(m_positionKeysTCB, key, append);
}

vekRotationKeyTCB* vekAnimTrack::AddRotationKeyTCB(float time, const vekQuaternion& rotation,
                                                   const vekTCBParams* params, bool append)
{
    vekRotationKeyTCB key;
    key.time = time;
    key.value = rotation;
    if (params)
        key.params = *params;
    return InsertRotationKeyTCB(key, append);
}

vekRotationKeyTCB* vekAnimTrack::InsertRotationKeyTCB(const vekRotationKeyTCB& key, bool append)
{
    PromoteRotationKeys();
    m_rotationDirty = 1;
    vekRotationKeyTCB* stored = Store(m_rotationKeysTCB, key, append);
    if (stored)
        stored->MakeContinuous();
    // Rotation keys get their sign fixed and their neighbours' control quaternions rebuilt at
    // once, unlike position keys.
    return stored;
}

void vekAnimTrack::PromotePositionKeys()
{
    m_positionDirty = 1;
    if (!m_positionKeys.HasStorage())
        return;
    // Any spline keys already present are discarded, then each linear key is appended in its
    // current order and the linear list emptied.
    m_positionKeysTCB.Clear();
    for (int32_t i = 0; i < m_positionKeys.Count(); ++i) {
        const vekPositionKeyTCB spline = SplineFrom(*m_positionKeys.At(i));
        m_positionKeysTCB.AppendKeys(&spline, 1);
    }
    m_positionKeys.Clear();
}

void vekAnimTrack::PromoteRotationKeys()
{
    m_rotationDirty = 1;
    if (!m_rotationKeys.HasStorage())
        return;
    m_rotationKeysTCB.Clear();
    for (int32_t i = 0; i < m_rotationKeys.Count(); ++i) {
        const vekRotationKeyTCB spline = SplineFrom(*m_rotationKeys.At(i));
        m_rotationKeysTCB.AppendKeys(&spline, 1);
    }
    m_rotationKeys.Clear();
}

vekKey* vekAnimTrack::FindPositionKey(float time, int32_t mode) const
{
    // The linear list is searched when it has storage, matching the order Evaluate uses.
    if (m_positionKeys.HasStorage())
        return m_positionKeys.FindKey(time, mode);
    if (m_positionKeysTCB.HasStorage())
        return m_positionKeysTCB.FindKey(time, mode);
    return nullptr;
}

vekKey* vekAnimTrack::FindRotationKey(float time, int32_t mode) const
{
    if (m_rotationKeys.HasStorage())
        return m_rotationKeys.FindKey(time, mode);
    if (m_rotationKeysTCB.HasStorage())
        return m_rotationKeysTCB.FindKey(time, mode);
    return nullptr;
}

namespace {

constexpr int32_t kEvalMode = 0x21;

template <class Linear, class Spline, class Value>
void Evaluate(vekKeyList<Linear>& linear, vekKeyList<Spline>& spline, float time, Value* out, const Value& fallback)
{
    // The spline list is consulted only when the linear list has no storage.
    if (linear.HasStorage()) {
        if (Linear* k = linear.FindKeyBefore(&time, kEvalMode)) {
            k->Interpolate(time, out);
            return;
        }
    } else if (spline.HasStorage()) {
        if (Spline* k = spline.FindKeyBefore(&time, kEvalMode)) {
            k->Interpolate(time, out);
            return;
        }
    }
    *out = fallback;
}

template <class K>
void UpdateTangents(vekKeyList<K>& list, bool loop)
{
    if (!list.HasStorage())
        return;
    K* firstKey = list.First();
    K* lastKey = list.Last();
    for (int32_t i = 0; i < list.Count(); ++i) {
        K* k = list.At(i);
        K* p = vekPrevKey(k);
        K* n = vekNextKey(k);
        // When looping, the first key takes the key before the last as its previous and the last
        // key takes the key after the first as its next, e.g. with keys 0 to 4, key 0 pairs with
        // key 3 and key 4 with key 1.
        if (loop) {
            if (!p)
                p = vekPrevKey(lastKey);
            if (!n)
                n = vekNextKey(firstKey);
        }
        k->ComputeTangents(p, n);
    }
}

} // namespace

bool vekAnimTrack::EvalPosition(float time, vekVec3* out, bool loop)
{
    // Tangents are rebuilt only while the channel is dirty, so the loop flag passed then stays in
    // effect until the channel is dirtied again.
    if (m_positionDirty)
        UpdatePositionTangents(loop);
    Evaluate(m_positionKeys, m_positionKeysTCB, time, out, vekVec3());
    return true;
}

bool vekAnimTrack::EvalRotation(float time, vekQuaternion* out, bool loop)
{
    if (m_rotationDirty)
        UpdateRotationTangents(loop);
    Evaluate(m_rotationKeys, m_rotationKeysTCB, time, out, vekQuaternion());
    return true;
}

bool vekAnimTrack::EvalScale(float time, vekVec3* out, bool loop)
{
    if (m_scaleDirty)
        UpdateScaleTangents(loop);
    Evaluate(m_scaleKeys, m_scaleKeysTCB, time, out, vekVec3(1.0f, 1.0f, 1.0f));
    return true;
}

bool vekAnimTrack::UpdatePositionTangents(bool loop)
{
    m_positionDirty = 0;
    // m_loop is shared by all three channels and records the flag of the latest update; the Reduce
    // methods reuse it.
    m_loop = loop ? 1 : 0;
    UpdateTangents(m_positionKeysTCB, loop);
    return true;
}

bool vekAnimTrack::UpdateRotationTangents(bool loop)
{
    m_rotationDirty = 0;
    m_loop = loop ? 1 : 0;
    UpdateTangents(m_rotationKeysTCB, loop);
    return true;
}

bool vekAnimTrack::UpdateScaleTangents(bool loop)
{
    m_scaleDirty = 0;
    m_loop = loop ? 1 : 0;
    UpdateTangents(m_scaleKeysTCB, loop);
    return true;
}

namespace {

bool SameValue(const vekVec3& a, const vekVec3& b, float epsilon) { return vekVectorNearlyEqual(&a, &b, epsilon); }

bool SameValue(const vekQuaternion& a, const vekQuaternion& b, float epsilon) { return a.NearlyEqual(&b, epsilon); }

// Erases every key equal to both neighbours, walking from the last key back.
template <class K>
void Reduce(vekKeyList<K>& list, float epsilon)
{
    // With fewer than two keys nothing can be erased.
    if (list.Count() < 2)
        return;
    // Walking backward keeps erasures from shifting keys not yet visited; key 0 is never erased,
    // and comparisons use the neighbours left after earlier erasures.
    for (int32_t i = list.Count() - 1; i >= 1; --i) {
        K* k = list.At(i);
        const K* p = list.At(i - 1);
        const K* n = list.At(i + 1);
        // When At(i + 1) yields null the key is compared with its predecessor only, so values 1,
        // 1, 1, 2 reduce to 1, 1, 2.
        if (SameValue(k->value, p->value, epsilon) && (!n || SameValue(k->value, n->value, epsilon)))
            list.EraseKeys(k, 1);
    }
}

} // namespace

void vekAnimTrack::ReduceKeys(float epsilon)
{
    ReducePositionKeys(epsilon);
    ReduceRotationKeys(epsilon);
    ReduceScaleKeys(epsilon);
}

void vekAnimTrack::ReducePositionKeys(float epsilon)
{
    if (m_positionKeys.HasStorage())
        Reduce(m_positionKeys, epsilon);
    else
        Reduce(m_positionKeysTCB, epsilon);
    // Tangents are rebuilt right away because erased keys change every remaining neighbour pair.
    UpdatePositionTangents(m_loop != 0);
}

void vekAnimTrack::ReduceRotationKeys(float epsilon)
{
    if (m_rotationKeys.HasStorage())
        Reduce(m_rotationKeys, epsilon);
    else
        Reduce(m_rotationKeysTCB, epsilon);
    // Signs are rematched after erasing, since a key's predecessor may now be a different key.
    PrepareRotationKeys();
    UpdateRotationTangents(m_loop != 0);
}

void vekAnimTrack::ReduceScaleKeys(float epsilon)
{
    if (m_scaleKeys.HasStorage())
        Reduce(m_scaleKeys, epsilon);
    else
        Reduce(m_scaleKeysTCB, epsilon);
    UpdateScaleTangents(m_loop != 0);
}

void vekAnimTrack::PrepareRotationKeys()
{
    if (m_rotationKeys.HasStorage()) {
        for (int32_t i = 0; i < m_rotationKeys.Count(); ++i)
            m_rotationKeys.At(i)->MakeContinuous();
    } else {
        // For spline keys each call also rebuilds the tangents of the key and both its neighbours.
        for (int32_t i = 0; i < m_rotationKeysTCB.Count(); ++i)
            m_rotationKeysTCB.At(i)->MakeContinuous();
    }
}

vekAnimTrack* vekAnimTrack::Clone() const
{
    vekAnimTrack* copy = new vekAnimTrack;
    copy->m_positionKeys.AppendKeys(m_positionKeys.First(), m_positionKeys.Count());
    copy->m_rotationKeys.AppendKeys(m_rotationKeys.First(), m_rotationKeys.Count());
    copy->m_scaleKeys.AppendKeys(m_scaleKeys.First(), m_scaleKeys.Count());
    copy->m_positionKeysTCB.AppendKeys(m_positionKeysTCB.First(), m_positionKeysTCB.Count());
    copy->m_rotationKeysTCB.AppendKeys(m_rotationKeysTCB.First(), m_rotationKeysTCB.Count());
    copy->m_scaleKeysTCB.AppendKeys(m_scaleKeysTCB.First(), m_scaleKeysTCB.Count());
    // Each referenced object gains a reference before the object keys are appended to the copy,
    // balancing the release each key makes when destroyed.
    for (int32_t i = 0; i < m_objectKeys.Count(); ++i) {
        if (vekRefObject* object = m_objectKeys.At(i)->object)
            object->AddRef(1);
    }
    copy->m_objectKeys.AppendKeys(m_objectKeys.First(), m_objectKeys.Count());
    return copy;
}

// ---- Sets ---------------------------------------------------------------------------------

int32_t vekAnimSet::AddRef(int32_t n)
{
    m_refCount += n;
    // The set and every chained track move together, so a track's count reflects the references
    // its set holds.
    for (vekAnimTrack* t = m_firstTrack; t; t = t->m_next)
        t->AddRef(n);
    return m_refCount;
}

int32_t vekAnimSet::Release(bool destroy)
{
    const int32_t count = --m_refCount;
    vekAnimTrack* prev = nullptr;
    vekAnimTrack* t = m_firstTrack;
    while (t) {
        vekAnimTrack* next = t->m_next;
        // Every set release releases each track once; tracks that reach zero are deleted and
        // unlinked, and the count of tracks drops with them.
        if (t->Release(true) == 0) {
            if (prev)
                prev->m_next = next;
            else
                m_firstTrack = next;
            --m_trackCount;
        } else {
            prev = t;
        }
        t = next;
    }
    // The set itself is deleted only when its own count reaches zero and destroy is set.
    if (count == 0 && destroy)
        delete this;
    return count;
}

vekAnimTrack* vekAnimSet::GetTrack(int32_t index) const
{
    // A negative index, or one past the end of the chain, yields null.
    if (index < 0)
        return nullptr;
    vekAnimTrack* t = m_firstTrack;
    for (int32_t i = 0; t && i < index; ++i)
        t = t->m_next;
    return t;
}

vekAnimTrack* vekAnimSet::AddTrack(vekAnimTrack* track)
{
    if (!track) {
        // With no track given a new empty one is appended.
        track = new vekAnimTrack;
    } else {
        // A chained track of another set (or of this one) stays where it is:
        // splicing it would hand that set's chain over and could loop.
        for (vekAnimTrack* t = track; t; t = t->m_next) {
            if (t->m_owner)
                return nullptr;
        }
    }
    // The given track is spliced at the tail together with any tracks already chained after it.
    if (m_firstTrack) {
        vekAnimTrack* lastTrack = m_firstTrack;
        while (lastTrack->m_next)
            lastTrack = lastTrack->m_next;
        lastTrack->m_next = track;
    } else {
        m_firstTrack = track;
    }
    for (vekAnimTrack* t = track; t; t = t->m_next) {
        t->m_owner = this;
        ++m_trackCount;
        // Each added track is raised by the set's count minus one, e.g. a track holding one
        // reference joining a set at 3 ends at 3.
        t->AddRef(m_refCount - 1);
    }
    return track;
}

vekAnimSet* vekAnimSet::Clone() const
{
    vekAnimSet* copy = new vekAnimSet;
    for (const vekAnimTrack* t = m_firstTrack; t; t = t->m_next)
        copy->AddTrack(t->Clone());
    return copy;
}

int32_t vekAnimSet::MemorySize() const
{
    // Fixed byte weights per key kind, e.g. one track with 10 linear position keys and 5 linear
    // rotation keys gives 4 + 4 + 240 + 140 = 388; object keys are not counted.
    int32_t bytes = 4;
    for (const vekAnimTrack* t = m_firstTrack; t; t = t->m_next) {
        bytes += 4 + 24 * (t->m_positionKeys.Count() + t->m_scaleKeys.Count()) + 28 * t->m_rotationKeys.Count() +
                 68 * (t->m_positionKeysTCB.Count() + t->m_scaleKeysTCB.Count()) + 80 * t->m_rotationKeysTCB.Count();
    }
    return bytes;
}

// ---- Nodes --------------------------------------------------------------------------------

vekAnimNode::~vekAnimNode()
{
    // The node owns its morph and both transforms and deletes them with itself.
    delete m_morph;
    delete m_postTransform;
    delete m_preTransform;
}

int32_t vekAnimNode::AddRef(int32_t n)
{
    m_refCount += n;
    // The set receives the same increase and passes it to its tracks.
    if (m_set)
        m_set->AddRef(n);
    return m_refCount;
}

int32_t vekAnimNode::ReleaseNode()
{
    // A node already at zero neither drops further nor touches its set.
    if (m_refCount == 0)
        return 0;
    const int32_t count = --m_refCount;
    // Once the set reaches zero its pointer and both track pointers are cleared so they are never
    // used again.
    if (m_set && m_set->Release(true) == 0) {
        m_set = nullptr;
        m_track = nullptr;
        m_blendTrack = nullptr;
    }
    return count;
}

int32_t vekAnimNode::Release(bool destroy)
{
    if (m_refCount == 0)
        return 0;
    const int32_t count = ReleaseNode();
    if (count == 0 && destroy)
        delete this;
    return count;
}

void vekAnimNode::SetAnimationSet(vekAnimSet* set)
{
    if (set == m_set)
        return;
    if (m_set) {
        // The old set is released once per reference the node holds, stopping if it reaches zero
        // earlier.
        for (int32_t i = 0; i < m_refCount; ++i) {
            if (m_set->Release(true) == 0)
                break;
        }
    }
    m_set = set;
    if (set)
        set->AddRef(m_refCount - 1);
    // The node is assumed to be the base of a vekFrame, whose SelectTrack picks the track again by
    // index from the new set.
    vekFrame* self = static_cast<vekFrame*>(this);
    if (m_track) {
        m_track = nullptr;
        self->SelectTrack(m_trackIndex, false, false, true);
    }
    // m_track has just been cleared above when it was set, so this re-fetches the blend track by
    // index whenever one was selected, or clears it with no set.
    if (m_blendTrack && m_blendTrack != m_track) {
        m_blendTrack = m_set ? m_set->GetTrack(m_blendTrackIndex) : nullptr;
    }
}

bool vekAnimNode::SetMorph(vekNodeMorph* morph)
{
    if (morph == m_morph)
        return true;
    // The node takes ownership of the new morph and deletes the old one.
    delete m_morph;
    m_morph = morph;
    return true;
}

void vekAnimNode::CopyAnimationTo(vekAnimNode* d) const
{
    d->m_trackIndex = m_trackIndex;
    d->m_blendTrackIndex = m_blendTrackIndex;
    d->m_position = m_position;
    d->m_offset = m_offset;
    d->m_offsetScale = m_offsetScale;
    d->m_offsetFlag = m_offsetFlag;
    d->m_scale = m_scale;
    d->m_rotation = m_rotation;
    d->m_blendInActive = m_blendInActive;
    d->m_blendInDuration = m_blendInDuration;
    d->m_blendInWeight = m_blendInWeight;
    d->m_trackBlendWeight = m_trackBlendWeight;
    d->m_flags = m_flags;
    d->m_clip = m_clip;
    d->m_time = m_time;
    d->m_changed = m_changed;
    d->m_looped = m_looped;
    d->m_bounced = m_bounced;
    d->m_reverseRequest = m_reverseRequest;
    d->m_restartRequest = m_restartRequest;
    d->m_boneFlag = m_boneFlag;
    d->m_rootMotion = m_rootMotion;
    // Set, tracks and transforms are not shared; the destination must attach its own set, while
    // the morph is cloned so each node owns one.
    d->m_track = nullptr;
    d->m_blendTrack = nullptr;
    d->m_set = nullptr;
    d->m_postTransform = nullptr;
    d->m_preTransform = nullptr;
    d->m_morph = m_morph ? m_morph->Clone() : nullptr;
}

// Without an engine the step is 0, so only boundary handling and pending requests take effect.
void vekAnimNode::AdvanceTime() { AdvanceTimeBy(g_vekEngine ? g_vekEngine->m_timer.m_frameStep : 0.0f); }

namespace {

// Subtracts whole periods until time lies below the end, as many at once as
// needed. A period of 0 or less cannot bring it there: the caller clamps.
float WrapDown(float time, float start, float end)
{
    const double period = static_cast<double>(end) - start;
    if (period <= 0.0 || !std::isfinite(time) || time < end)
        return time;
    double t = time;
    // Computed in double to limit rounding on large times, e.g. start 0, end 10, time 25: floor(15
    // / 10) + 1 = 2 periods removed gives 5.
    t -= (std::floor((t - end) / period) + 1.0) * period;
    if (t >= end)
        t -= period;
    if (t < start)
        t = start;
    return static_cast<float>(t);
}

// Adds whole periods until time is no longer below the start.
float WrapUp(float time, float start, float end)
{
    const double period = static_cast<double>(end) - start;
    if (period <= 0.0 || !std::isfinite(time) || time >= start)
        return time;
    double t = time;
    // e.g. start 0, end 10, time -3: ceil(3 / 10) = 1 period added gives 7; the checks below guard
    // against rounding pushing it out of range.
    t += std::ceil((start - t) / period) * period;
    if (t < start)
        t += period;
    if (t >= end)
        t = start;
    return static_cast<float>(t);
}

} // namespace

void vekAnimNode::AdvanceTimeBy(float frameTime)
{
    vekAnimClip& c = m_clip;
    const float old = m_time;
    // A paused clip does not move, but the boundary, request and blend-in handling below still
    // runs.
    if (!(c.flags & VEK_PLAY_PAUSED))
        m_time += frameTime * c.rate * static_cast<float>(c.direction);
    if (m_time >= c.timeCap && !(c.flags & VEK_PLAY_NO_CAP))
        m_time = c.timeCap;
    m_looped = 0;
    m_bounced = 0;
    // Direction 1 plays forward; any other value is treated as backward and checked against the
    // start.
    if (c.direction == 1) {
        if (m_time >= c.end) {
            if (c.flags & VEK_PLAY_LOOP) {
                // An end of 0 skips wrapping, and the clamp below then holds the time at the end.
                if (c.end != 0.0f)
                    m_time = WrapDown(m_time, c.start, c.end);
                if (m_time > c.end)
                    m_time = c.end;
                m_looped = 1;
                m_reverseRequest = 0;
                m_blendInActive = 0;
                m_bounced = 0;
            } else if (c.flags & VEK_PLAY_PINGPONG) {
                m_reverseRequest = 0;
                c.direction = -1;
                // Ping-pong reflects the overshoot, e.g. end 10 and time 12 give 8 with direction
                // reversed.
                m_time = c.end - (m_time - c.end);
                m_bounced = 1;
            } else {
                m_reverseRequest = 0;
                m_time = c.end;
                m_blendInActive = 0;
                m_bounced = 0;
            }
        }
    } else if (m_time < c.start) {
        if (c.flags & VEK_PLAY_LOOP) {
            if (c.end != 0.0f)
                m_time = WrapUp(m_time, c.start, c.end);
            if (m_time < c.start)
                m_time = c.start;
            m_looped = 1;
            m_reverseRequest = 0;
            m_blendInActive = 0;
            m_bounced = 0;
        } else if (c.flags & VEK_PLAY_PINGPONG) {
            c.direction = 1;
            m_time = c.start - (m_time - c.start);
            m_bounced = 1;
            m_reverseRequest = 0;
        } else {
            m_time = c.start;
            m_reverseRequest = 0;
            m_blendInActive = 0;
            m_bounced = 0;
        }
    }
    // Every boundary branch clears the request, so a reversal request only takes effect on a frame
    // that crossed no boundary.
    if (m_reverseRequest) {
        c.direction = -c.direction;
        m_bounced = 1;
        m_reverseRequest = 0;
    }
    if (m_blendInActive && m_blendInDuration != 0.0f && m_time != c.timeCap) {
        // Weight grows with time since the blend started, e.g. blendStart 2, duration 0.5, time
        // 2.25 gives 0.5; a weight outside [0, 1), NaN included, ends the blend at full weight.
        m_blendInWeight = (m_time - c.blendStart) / m_blendInDuration;
        if (!(m_blendInWeight >= 0.0f && m_blendInWeight < 1.0f)) {
            m_blendInActive = 0;
            m_blendInDuration = 0.0f;
            m_blendInWeight = 1.0f;
        }
    }
    if (m_time != old)
        m_changed = 1;
    // A restart forces a changed frame and clears the loop, bounce and reverse flags set this
    // frame.
    if (m_restartRequest) {
        m_changed = 1;
        m_looped = 0;
        m_bounced = 0;
        m_reverseRequest = 0;
        m_restartRequest = 0;
    }
}

float vekAnimNode::EvalTime(float time) const
{
    // A paused node follows the caller's time instead of its own clock.
    if ((m_flags & VEK_NODE_OWN_CLOCK) && !(m_clip.flags & VEK_PLAY_PAUSED))
        return m_time;
    return time;
}

void vekAnimNode::EvalRotation(float time)
{
    if (!m_track) {
        // Without a track the node resets to the default rotation, as position and scale reset to
        // zero and one.
        m_rotation = vekQuaternion();
        return;
    }
    const float t = EvalTime(time);
    const bool loop = (m_clip.flags & VEK_PLAY_LOOP) != 0;
    vekQuaternion q;
    m_track->EvalRotation(t, &q, loop);
    if (m_blendTrack && m_blendTrack != m_track) {
        vekQuaternion q2;
        m_blendTrack->EvalRotation(t, &q2, loop);
        // The blend track is mixed in by m_trackBlendWeight before any blend-in.
        vekQuaternion::Slerp(&q, &q, &q2, m_trackBlendWeight, 0, false);
    }
    // Below full weight the result moves from the previous frame's rotation toward the sampled
    // one, so repeated frames converge as the weight rises.
    if (m_blendInWeight >= 1.0f)
        m_rotation = q;
    else
        vekQuaternion::Slerp(&m_rotation, &m_rotation, &q, m_blendInWeight, 0, false);
}

void vekAnimNode::EvalPosition(float time)
{
    if (!m_track) {
        m_position = vekVec3();
        return;
    }
    const float t = EvalTime(time);
    const bool loop = (m_clip.flags & VEK_PLAY_LOOP) != 0;
    vekVec3 p;
    m_track->EvalPosition(t, &p, loop);
    if (m_blendTrack && m_blendTrack != m_track) {
        vekVec3 p2;
        m_blendTrack->EvalPosition(t, &p2, loop);
        p = Lerp(p, p2, m_trackBlendWeight);
    }
    // Root motion takes the sampled position directly, skipping the blend-in.
    if (m_blendInWeight >= 1.0f || m_rootMotion)
        m_position = p;
    else
        m_position = Lerp(m_position, p, m_blendInWeight);
}

void vekAnimNode::EvalScale(float time)
{
    if (!m_track) {
        m_scale = vekVec3(1.0f, 1.0f, 1.0f);
        return;
    }
    const float t = EvalTime(time);
    const bool loop = (m_clip.flags & VEK_PLAY_LOOP) != 0;
    vekVec3 s;
    m_track->EvalScale(t, &s, loop);
    if (m_blendTrack && m_blendTrack != m_track) {
        vekVec3 s2;
        m_blendTrack->EvalScale(t, &s2, loop);
        s = Lerp(s, s2, m_trackBlendWeight);
    }
    if (m_blendInWeight >= 1.0f)
        m_scale = s;
    else
        m_scale = Lerp(m_scale, s, m_blendInWeight);
}
