/*
 * Tests the animation code: key lists kept in time order with first and last markers, linear,
 * Kochanek-Bartels and squad interpolation on tracks, key reduction, reference-counted animation
 * sets, and the node clock with its loop, ping-pong, cap and blend rules. Small helpers build keys
 * that carry only an x value, read back key times while checking the markers, and compare
 * quaternions up to sign. Most tests run a table of cases through one call and compare each result
 * with numbers worked out by hand. Each test builds its own objects as locals, so no state passes
 * from one test to the next.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "vekanim.h"

namespace {

// Single-precision pi, used to build the rotation angles in the interpolation cases.
constexpr float kPi = 3.14159265f;

// Builds a linear position key that moves only along x, so each expected result needs just one
// number per key.
vekPositionKey PositionKey(float time, float x)
{
    vekPositionKey k;
    k.time = time;
    k.value = vekVec3(x, 0.0f, 0.0f);
    return k;
}

// Builds a spline key in the same way; all its other fields keep the key type's defaults.
vekPositionKeyTCB SplineKey(float time, float x)
{
    vekPositionKeyTCB k;
    k.time = time;
    k.value = vekVec3(x, 0.0f, 0.0f);
    return k;
}

// Times of the keys, and whether exactly the first and the last carry their markers.
template <class T>
std::vector<float> Times(const vekKeyList<T>& list)
{
    std::vector<float> times;
    for (int32_t i = 0; i < list.Count(); ++i) {
        const T* k = list.At(i);
        times.push_back(k->time);
        // Every key is checked, so a stale marker in the middle of the list fails here even when
        // all the times are right.
        EXPECT_EQ(k->first, i == 0 ? 1 : 0) << "key " << i;
        EXPECT_EQ(k->last, i == list.Count() - 1 ? 1 : 0) << "key " << i;
    }
    return times;
}

// Unit quaternion for a turn about y, stored as (x, y, z, w) from the sine and cosine of half the
// angle: AboutY(kPi / 2) gives about (0, 0.7071, 0, 0.7071).
vekQuaternion AboutY(float angle) { return vekQuaternion(0.0f, std::sin(angle / 2), 0.0f, std::cos(angle / 2)); }

void ExpectQuaternion(const vekQuaternion& q, const vekQuaternion& e, float tolerance)
{
    // q and -q are the same rotation.
    const float sign = q.x * e.x + q.y * e.y + q.z * e.z + q.w * e.w < 0.0f ? -1.0f : 1.0f;
    // A negative dot product puts q on the far hemisphere from e, so q is negated before its
    // components are compared.
    EXPECT_NEAR(q.x * sign, e.x, tolerance);
    EXPECT_NEAR(q.y * sign, e.y, tolerance);
    EXPECT_NEAR(q.z * sign, e.z, tolerance);
    EXPECT_NEAR(q.w * sign, e.w, tolerance);
}

// ---- Key lists ----------------------------------------------------------------------------

TEST(KeyList, InsertionKeepsTimeOrderAndMarkers)
{
    vekKeyList<vekPositionKey> list;
    // The keys arrive out of order, so the list has to sort them as they are inserted; each value
    // equals its time, which makes a misplaced key easy to spot.
    for (float t : {20.0f, 0.0f, 10.0f, -5.0f})
        ASSERT_NE(list.InsertKey(PositionKey(t, t)), nullptr);
    EXPECT_EQ(Times(list), (std::vector<float>{-5, 0, 10, 20}));
    // Four keys already reserve room for 500, which is the same step the growth test relies on.
    EXPECT_EQ(list.m_capacity, 500);

    // The same time replaces the key in place.
    vekPositionKey* k = list.InsertKey(PositionKey(10.0f, 99.0f));
    EXPECT_EQ(Times(list), (std::vector<float>{-5, 0, 10, 20}));
    // The returned pointer is the key that is now in the list, and it holds the new value 99.
    EXPECT_EQ(k->value.x, 99.0f);

    // Appending does not sort.
    const vekPositionKey tail[2] = {PositionKey(3.0f, 0), PositionKey(1.0f, 0)};
    // AppendKeys returns the first appended key, which sits at index 4 after the four sorted ones.
    const vekPositionKey* appended = list.AppendKeys(tail, 2);
    EXPECT_EQ(appended, list.At(4));
    EXPECT_EQ(Times(list), (std::vector<float>{-5, 0, 10, 20, 3, 1}));
    // Appending zero keys gives null rather than a pointer past the end.
    EXPECT_EQ(list.AppendKeys(tail, 0), nullptr);

    // Erasing two keys from index 1 removes the times 0 and 10 and shifts the rest down.
    list.EraseKeys(list.At(1), 2);
    EXPECT_EQ(Times(list), (std::vector<float>{-5, 20, 3, 1}));
    // A count larger than what remains is clipped: from index 2 only the keys at 3 and 1 are left,
    // and both go.
    list.EraseKeys(list.At(2), 100); // cut to the end
    EXPECT_EQ(Times(list), (std::vector<float>{-5, 20}));
    // A pointer that does not point into the list is ignored, so the count stays 2.
    vekPositionKey outside;
    list.EraseKeys(&outside, 1);
    EXPECT_EQ(list.Count(), 2);
    // Erasing the last keys frees the storage and drops the capacity back to 0.
    list.EraseKeys(list.At(0), 2);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(list.HasStorage());
    EXPECT_EQ(list.m_capacity, 0);
}

TEST(KeyList, GrowsBeyondItsStepAndKeepsKeys)
{
    vekKeyList<vekPositionKey> list;
    // With a null source, AddKeys adds one default key and returns it, so its time can be set in
    // place; 1200 appends cross two growth steps.
    for (int i = 0; i < 1200; ++i)
        list.AppendKeys(nullptr, 1)->time = static_cast<float>(i);
    EXPECT_EQ(list.Count(), 1200);
    // Capacity grows in steps of 500: it is 500, then 1000, then 1500 once the 1001st key arrives.
    EXPECT_EQ(list.m_capacity, 1500);
    EXPECT_EQ(list.At(777)->time, 777.0f);
    EXPECT_EQ(list.First()->first, 1);
    EXPECT_EQ(list.Last()->last, 1);
    // Key 499 was last while the list filled its first 500 slots, so its marker must be cleared
    // when later keys arrive.
    EXPECT_EQ(list.At(499)->last, 0);
}

TEST(KeyList, FindKey)
{
    vekKeyList<vekPositionKey> list;
    for (float t : {0.0f, 10.0f, 20.0f})
        list.InsertKey(PositionKey(t, t));
    struct Case
    {
        float time;
        int32_t mode;
        float expected; // NAN: none
    };
    // Mode 0 wants an exact time. VEK_FIND_AT_OR_AFTER takes the first key that is not earlier
    // than the time. VEK_FIND_AFTER takes the first key that is strictly later, so 10 yields 20,
    // and 20 yields none.
    const Case cases[] = {
        {10, 0, 10},
        {5, 0, NAN},
        {5, VEK_FIND_AT_OR_AFTER, 10},
        {-1, VEK_FIND_AT_OR_AFTER, 0},
        {25, VEK_FIND_AT_OR_AFTER, NAN},
        {10, VEK_FIND_AFTER, 20},
        {20, VEK_FIND_AFTER, NAN},
        {15, VEK_FIND_AFTER, 20},
    };
    for (const Case& c : cases) {
        const vekPositionKey* k = list.FindKey(c.time, c.mode);
        // NAN never compares equal, so isnan marks the cases that expect no key.
        if (std::isnan(c.expected))
            EXPECT_EQ(k, nullptr) << c.time << " mode " << c.mode;
        else
            ASSERT_TRUE(k && k->time == c.expected) << c.time << " mode " << c.mode;
    }
}

TEST(KeyList, FindKeyBeforeFromAnyCursor)
{
    vekKeyList<vekPositionKey> list;
    for (float t : {0.0f, 10.0f, 20.0f})
        list.InsertKey(PositionKey(t, t));
    struct Case
    {
        float time;
        int32_t mode;
        float key; // NAN: none
        float clampedTime;
    };
    // Mode 0x21 clamps the time into the span of the keys as well as finding a key: -5 becomes 0
    // and 25 becomes 20. Mode 0 leaves the time alone and finds no key before the first one. At
    // exactly a key's time, 0x21 returns that key for 0 and 10 but the key before it for 20.
    const Case cases[] = {
        {10, 0x21, 0, 10},  {15, 0x21, 10, 15}, {0, 0x21, 0, 0},    {-5, 0x21, 0, 0},      {-5, 0, NAN, -5},
        {25, 0x21, 20, 20}, {25, 0, 20, 25},    {20, 0x21, 10, 20}, {10.5f, 0, 10, 10.5f},
    };
    // Forwards, then backwards: the cursor left by one search must not change the next.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t n = 0; n < std::size(cases); ++n) {
            // The second pass walks the cases in reverse, so each search starts from a cursor left
            // at a different key.
            const Case& c = cases[pass == 0 ? n : std::size(cases) - 1 - n];
            float time = c.time;
            // The time is passed by pointer because the search may clamp it, and the clamped value
            // is checked below.
            const vekPositionKey* k = list.FindKeyBefore(&time, c.mode);
            if (std::isnan(c.key))
                EXPECT_EQ(k, nullptr) << c.time;
            else
                ASSERT_TRUE(k && k->time == c.key) << c.time << " mode " << c.mode;
            EXPECT_EQ(time, c.clampedTime) << c.time << " mode " << c.mode;
        }
    }
}

TEST(KeyList, ObjectKeysReleaseTheirObjectsOnce)
{
    struct Counted : vekRefObject
    {
        // Release only counts down and never deletes, because these objects live on the stack.
        int32_t Release(bool) override { return --m_refCount; }
    };
    Counted a, b, c;
    {
        vekKeyList<vekObjectKey> list;
        for (Counted* o : {&a, &b, &c}) {
            vekObjectKey* k = list.AppendKeys(nullptr, 1);
            // SetObject takes a reference, and the checks below expect each count to be 1 while
            // its key is alive.
            k->SetObject(o);
        }
        // Growing and erasing move keys without touching their objects more than once.
        for (int i = 0; i < 600; ++i)
            list.AppendKeys(nullptr, 1);
        // Erasing the key for b releases b exactly once, which leaves its count at 0.
        list.EraseKeys(list.At(1), 1);
        EXPECT_EQ(b.m_refCount, 0);
        EXPECT_EQ(a.m_refCount, 1);
        EXPECT_EQ(c.m_refCount, 1);
    }
    // Leaving the scope destroys the list, which releases a and c once each.
    EXPECT_EQ(a.m_refCount, 0);
    EXPECT_EQ(c.m_refCount, 0);
    a.m_refCount = b.m_refCount = c.m_refCount = 0;
}

// ---- Interpolation ------------------------------------------------------------------------

TEST(Ease, Curve)
{
    struct Case
    {
        float u, from, to, expected;
    };
    // Each case gives u, easeFrom, easeTo and the eased value. With both eases at 0 the curve is
    // the identity. With both at 1 it is symmetric: 0.25 gives 0.125 and 0.75 gives 0.875. With
    // from 0.5 and to 0, u 0.5 gives 0.25 / 0.5 / 1.5 = 1/3. The last case gives 0.04 / 0.4 / 1.2,
    // about 0.0833.
    const Case cases[] = {
        {0.3f, 0, 0, 0.3f},           {0.25f, 1, 1, 0.125f},
        {0.75f, 1, 1, 0.875f},        {1.0f, 1, 1, 1.0f},
        {0.5f, 0.5f, 0, 1.0f / 3.0f}, {1.0f, 0.5f, 0, 1.0f},
        {1.0f, 0, 0.5f, 1.0f},        {0.2f, 0.4f, 0.4f, 0.2f * 0.2f / 0.4f / 1.2f},
    };
    for (const Case& c : cases) {
        const float s = vekEase(c.u, c.from, c.to);
        // A NaN would fail EXPECT_NEAR without saying why, so finiteness is checked on its own
        // first.
        EXPECT_TRUE(std::isfinite(s)) << c.u << " " << c.from << " " << c.to;
        EXPECT_NEAR(s, c.expected, 1e-6f) << c.u << " " << c.from << " " << c.to;
    }
}

TEST(Interpolation, LinearKeysAndDefaults)
{
    vekAnimTrack track;
    vekVec3 p;
    vekQuaternion q;
    // A track with no keys gives the identity pose: zero position, a unit quaternion and unit
    // scale.
    track.EvalPosition(5.0f, &p, false);
    track.EvalRotation(5.0f, &q, false);
    vekVec3 s;
    track.EvalScale(5.0f, &s, false);
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(q.w, 1.0f);
    EXPECT_EQ(s.x, 1.0f);
    EXPECT_EQ(s.z, 1.0f);

    track.AddPositionKey(0.0f, vekVec3(0, 0, 0), false);
    track.AddPositionKey(10.0f, vekVec3(10, 20, -30), false);
    track.AddRotationKey(0.0f, vekQuaternion(), false);
    track.AddRotationKey(10.0f, AboutY(kPi / 2), false);
    const vekScaleKey scales[2] = {[] {
                                       vekScaleKey k;
                                       k.value = vekVec3(1, 1, 1);
                                       return k;
                                   }(),
                                   [] {
                                       vekScaleKey k;
                                       k.time = 10;
                                       k.value = vekVec3(3, 1, 2);
                                       return k;
                                   }()};
    // Scale keys go straight into m_scaleKeys through AppendKeys, which does not sort, so they are
    // given in time order.
    track.m_scaleKeys.AppendKeys(scales, 2);

    struct Case
    {
        float time;
        float px, py, pz, angle, sx, sz;
    };
    // Times before the first key hold the first value, and times past the last key hold the last
    // value. At 2.5, a quarter of the way, the position is (2.5, 5, -7.5), the angle is kPi/8 and
    // the scale x is 1 + 0.25 * 2 = 1.5.
    const Case cases[] = {
        {-4, 0, 0, 0, 0, 1, 1},
        {0, 0, 0, 0, 0, 1, 1},
        {2.5f, 2.5f, 5, -7.5f, kPi / 8, 1.5f, 1.25f},
        {5, 5, 10, -15, kPi / 4, 2, 1.5f},
        {10, 10, 20, -30, kPi / 2, 3, 2},
        {99, 10, 20, -30, kPi / 2, 3, 2},
    };
    for (const Case& c : cases) {
        track.EvalPosition(c.time, &p, false);
        track.EvalRotation(c.time, &q, false);
        track.EvalScale(c.time, &s, false);
        EXPECT_NEAR(p.x, c.px, 1e-5f) << c.time;
        EXPECT_NEAR(p.y, c.py, 1e-5f) << c.time;
        EXPECT_NEAR(p.z, c.pz, 1e-5f) << c.time;
        ExpectQuaternion(q, AboutY(c.angle), 1e-5f);
        EXPECT_NEAR(s.x, c.sx, 1e-5f) << c.time;
        EXPECT_NEAR(s.z, c.sz, 1e-5f) << c.time;
    }
}

TEST(Interpolation, KochanekBartelsPositionsAndScales)
{
    vekAnimTrack track;
    // The keys sit at x 0, 10 and 40, with chords of 10 and 30, so the middle tangent is (40 - 0)
    // / 2 = 20.
    for (auto [t, x] : {std::pair{0.0f, 0.0f}, {10.0f, 10.0f}, {20.0f, 40.0f}})
        track.AddPositionKeyTCB(t, vekVec3(x, 0, 0), nullptr, false);
    const vekScaleKeyTCB scales[3] = {[] {
                                          vekScaleKeyTCB k;
                                          k.value = vekVec3(0, 1, 1);
                                          return k;
                                      }(),
                                      [] {
                                          vekScaleKeyTCB k;
                                          k.time = 10;
                                          k.value = vekVec3(10, 1, 1);
                                          return k;
                                      }(),
                                      [] {
                                          vekScaleKeyTCB k;
                                          k.time = 20;
                                          k.value = vekVec3(40, 1, 1);
                                          return k;
                                      }()};
    track.m_scaleKeysTCB.AppendKeys(scales, 3);

    vekVec3 p, s;
    track.EvalPosition(0.0f, &p, false); // builds the tangents
    track.EvalScale(0.0f, &s, false);
    // Catmull-Rom in the middle; the chord at the ends for positions, zero for scales.
    const vekPositionKeyTCB* pk = track.m_positionKeysTCB.First();
    const vekScaleKeyTCB* sk = track.m_scaleKeysTCB.First();
    const float positionTangents[3] = {10, 20, 30};
    const float scaleTangents[3] = {0, 20, 0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(pk[i].inTangent.x, positionTangents[i], 1e-5f) << i;
        EXPECT_NEAR(pk[i].outTangent.x, positionTangents[i], 1e-5f) << i;
        EXPECT_NEAR(sk[i].inTangent.x, scaleTangents[i], 1e-5f) << i;
        EXPECT_NEAR(sk[i].outTangent.x, scaleTangents[i], 1e-5f) << i;
    }
    struct Case
    {
        float time, position, scale;
    };
    // At 5, halfway through the first segment, the Hermite blend for position is 0.5*0 + 0.5*10 +
    // 0.125*10 - 0.125*20 = 3.75. The scale's start tangent is 0, so scale gives 5 - 2.5 = 2.5. At
    // 15 the same weights give 23.75 for position and 27.5 for scale.
    const Case cases[] = {{5, 3.75f, 2.5f}, {15, 23.75f, 27.5f}, {10, 10, 10}, {20, 40, 40}, {-3, 0, 0}};
    for (const Case& c : cases) {
        track.EvalPosition(c.time, &p, false);
        track.EvalScale(c.time, &s, false);
        EXPECT_NEAR(p.x, c.position, 1e-4f) << c.time;
        EXPECT_NEAR(s.x, c.scale, 1e-4f) << c.time;
    }
}

TEST(Interpolation, LinearKeysJoinSplineKeysAndAreTurnedIntoThem)
{
    vekAnimTrack linearFirst;
    linearFirst.AddPositionKey(0.0f, vekVec3(1, 0, 0), false);
    linearFirst.AddPositionKey(10.0f, vekVec3(2, 0, 0), false);
    // Adding a spline key to a track that has linear keys moves those keys into the spline list
    // and empties the linear list, so all three keys end up there in time order.
    linearFirst.AddPositionKeyTCB(5.0f, vekVec3(7, 0, 0), nullptr, false);
    EXPECT_FALSE(linearFirst.m_positionKeys.HasStorage());
    EXPECT_EQ(Times(linearFirst.m_positionKeysTCB), (std::vector<float>{0, 5, 10}));

    vekAnimTrack splineFirst;
    splineFirst.AddPositionKeyTCB(0.0f, vekVec3(), nullptr, false);
    // The other way round, a linear key added to a spline track is stored as a spline key, marked
    // by spline = 1, and the linear list stays empty.
    const vekKey* stored = splineFirst.AddPositionKey(3.0f, vekVec3(1, 0, 0), false);
    EXPECT_EQ(stored->spline, 1);
    EXPECT_FALSE(splineFirst.m_positionKeys.HasStorage());
    EXPECT_EQ(splineFirst.m_positionKeysTCB.Count(), 2);
}

TEST(Interpolation, SquadRotationsFollowAnEvenTurn)
{
    vekAnimTrack track;
    // Three keys a quarter turn apart and 10 time units apart, so an even turn covers kPi/2 every
    // 10 units; at 12.5 that is kPi*5/8.
    for (int i = 0; i < 3; ++i)
        track.AddRotationKeyTCB(10.0f * i, AboutY(kPi / 2 * i), nullptr, false);
    struct Case
    {
        float time, angle;
    };
    // The keys hold 0, kPi/2 and kPi, so time 30, past the last key at 20, holds kPi.
    const Case cases[] = {{0, 0}, {5, kPi / 4}, {10, kPi / 2}, {12.5f, kPi * 5 / 8}, {15, kPi * 3 / 4}, {30, kPi}};
    for (const Case& c : cases) {
        vekQuaternion q;
        track.EvalRotation(c.time, &q, false);
        ExpectQuaternion(q, AboutY(c.angle), 2e-4f);
    }
}

TEST(Interpolation, RotationKeysTakeTheShortWay)
{
    vekAnimTrack track;
    track.AddRotationKey(0.0f, AboutY(0.2f), false);
    const vekQuaternion far = AboutY(0.4f);
    // The second key is stored as the negated quaternion of a 0.4 turn. It is the same rotation
    // but on the opposite hemisphere, with a negative w.
    track.AddRotationKey(10.0f, vekQuaternion(-far.x, -far.y, -far.z, -far.w), false);
    // The second key is flipped to lie next to the first.
    EXPECT_GT(track.m_rotationKeys.At(1)->value.w, 0.0f);
    vekQuaternion q;
    track.EvalRotation(5.0f, &q, false);
    // Halfway between 0.2 and 0.4 radians is 0.3; interpolating the long way round would land
    // somewhere else.
    ExpectQuaternion(q, AboutY(0.3f), 1e-5f);
}

TEST(Interpolation, EaseAtAKeysExactTimeIsFinite)
{
    vekTCBParams easeOut;
    // easeFrom 0.5 on both keys puts an ease span at each key, and the test expects a finite
    // result equal to the key value at exactly the key's time.
    easeOut.easeFrom = 0.5f;
    vekAnimTrack track;
    track.AddPositionKeyTCB(0.0f, vekVec3(0, 0, 0), &easeOut, false);
    track.AddPositionKeyTCB(10.0f, vekVec3(4, 0, 0), &easeOut, false);
    track.AddRotationKeyTCB(0.0f, vekQuaternion(), &easeOut, false);
    track.AddRotationKeyTCB(10.0f, AboutY(1.0f), &easeOut, false);
    vekVec3 p;
    vekQuaternion q;
    // Time 10 is exactly the time of the last key.
    track.EvalPosition(10.0f, &p, false);
    track.EvalRotation(10.0f, &q, false);
    EXPECT_NEAR(p.x, 4.0f, 1e-5f);
    ExpectQuaternion(q, AboutY(1.0f), 1e-5f);
}

TEST(Interpolation, RepeatedKeyTimesStayFinite)
{
    vekAnimTrack track;
    // Three keys share time 10, so the segments between them have zero length.
    const vekPositionKeyTCB keys[5] = {SplineKey(0, 0), SplineKey(10, 1), SplineKey(10, 2), SplineKey(10, 3),
                                       SplineKey(20, 4)};
    track.m_positionKeysTCB.AppendKeys(keys, 5);
    for (int i = 0; i < 3; ++i)
        track.AddRotationKeyTCB(5.0f, AboutY(0.1f * i), nullptr, true);
    for (bool loop : {false, true}) {
        // The dirty flags are set before each pass; the tangents checked after the pass must be
        // finite both without and with looping.
        track.m_positionDirty = track.m_rotationDirty = 1;
        // Times run in half steps from before the first key to past the last one, and they hit 10
        // and the keys around it exactly.
        for (float t = -1.0f; t <= 21.0f; t += 0.5f) {
            vekVec3 p;
            vekQuaternion q;
            track.EvalPosition(t, &p, loop);
            track.EvalRotation(t, &q, loop);
            ASSERT_TRUE(std::isfinite(p.x)) << t;
            ASSERT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.w)) << t;
        }
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(std::isfinite(track.m_positionKeysTCB.At(i)->inTangent.x)) << i;
    }
}

TEST(Interpolation, LoopedSplineCrossesTheSeamSmoothly)
{
    vekAnimTrack track;
    // One period of a sine-like wave that ends where it starts, so looping joins 0 to 0.
    const float values[5] = {0, 10, 0, -10, 0};
    for (int i = 0; i < 5; ++i)
        track.AddPositionKeyTCB(10.0f * i, vekVec3(values[i], 0, 0), nullptr, false);
    vekVec3 p;
    // Evaluating with looping on is expected to set m_loop and give the end keys wrapped
    // neighbours. For the first key these are -10 at 30 and 10 at 10, so its tangent is (10 - -10)
    // / 2 = 10.
    track.EvalPosition(0.0f, &p, true);
    const vekPositionKeyTCB* first = track.m_positionKeysTCB.First();
    const vekPositionKeyTCB* last = track.m_positionKeysTCB.Last();
    // The wrapped neighbours give both ends the slope of the sine-like curve at its start.
    EXPECT_NEAR(first->outTangent.x, 10.0f, 1e-5f);
    EXPECT_NEAR(last->inTangent.x, 10.0f, 1e-5f);
    EXPECT_EQ(track.m_loop, 1);
}

TEST(Reduction, KeysEqualToBothNeighboursGo)
{
    struct Case
    {
        std::vector<float> values;
        std::vector<float> keptTimes;
    };
    // The values are x at times 0, 1, 2 and so on. A key goes only when it matches both of its
    // neighbours, so in 5, 1, 1, 1, 7 only the middle 1 at time 2 goes.
    const Case cases[] = {
        {{5, 1, 1, 1, 7}, {0, 1, 3, 4}}, // the ends of a run stay
        {{5, 1, 1, 1}, {0, 1}},          // a last key equal to its predecessor goes
        {{1, 1}, {0}},
        {{1}, {0}},
        {{1, 2, 1, 2}, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        vekAnimTrack track;
        for (size_t i = 0; i < c.values.size(); ++i)
            track.AddPositionKey(static_cast<float>(i), vekVec3(c.values[i], 2, 3), true);
        // Tolerance 0 demands exact equality.
        track.ReduceKeys(0.0f);
        EXPECT_EQ(Times(track.m_positionKeys), c.keptTimes) << c.values.size();
    }
    // Within a tolerance.
    vekAnimTrack track;
    // The w values 1, 1.05 and 0.98 all lie within 0.1 of each other, so with tolerance 0.1 only
    // the key at time 0 is left.
    for (float x : {1.0f, 1.05f, 0.98f})
        track.AddRotationKey(track.m_rotationKeys.Count(), vekQuaternion(0, 0, 0, x), true);
    track.ReduceKeys(0.1f);
    EXPECT_EQ(track.m_rotationKeys.Count(), 1);
}

// ---- Sets ---------------------------------------------------------------------------------

TEST(AnimSet, TrackCountsFollowTheSet)
{
    vekAnimSet* set = new vekAnimSet;
    // Given a null argument, AddTrack creates the track itself and returns it.
    vekAnimTrack* a = set->AddTrack(nullptr);
    // AddRef(2) brings the set to 3 references, and the tracks follow it: a, added before, and b,
    // added after, both read 3.
    set->AddRef(2);
    vekAnimTrack* b = set->AddTrack(new vekAnimTrack);
    EXPECT_EQ(set->m_trackCount, 2);
    EXPECT_EQ(a->m_refCount, 3);
    EXPECT_EQ(b->m_refCount, 3);
    EXPECT_EQ(set->GetTrack(1), b);
    EXPECT_EQ(set->GetTrack(2), nullptr);
    EXPECT_EQ(set->GetTrack(-1), nullptr);
    b->AddPositionKey(0, vekVec3(), true);
    b->AddRotationKeyTCB(0, vekQuaternion(), nullptr, true);
    EXPECT_EQ(set->MemorySize(), 4 + 4 + 4 + 24 + 80);

    // A clone starts with one reference for itself and one for each copied track, whatever the
    // source's counts were, and it copies the keys.
    vekAnimSet* copy = set->Clone();
    EXPECT_EQ(copy->m_refCount, 1);
    EXPECT_EQ(copy->m_trackCount, 2);
    EXPECT_EQ(copy->GetTrack(1)->m_positionKeys.Count(), 1);
    EXPECT_EQ(copy->GetTrack(1)->m_refCount, 1);
    EXPECT_EQ(copy->Release(true), 0);

    // Each Release takes one reference from the set and one from each track, as a's count of 2
    // shows.
    EXPECT_EQ(set->Release(true), 2);
    EXPECT_EQ(a->m_refCount, 2);
    EXPECT_EQ(set->Release(true), 1);
    EXPECT_EQ(set->Release(true), 0); // the tracks go with the set
}

TEST(AnimSet, AChainedTrackIsNotSplicedIntoASecondSet)
{
    vekAnimSet* first = new vekAnimSet;
    vekAnimTrack* a = first->AddTrack(nullptr);
    vekAnimTrack* b = first->AddTrack(nullptr);
    vekAnimSet* second = new vekAnimSet;
    // A track that is already in a chain is refused with null, which leaves both sets and a's
    // reference count unchanged.
    EXPECT_EQ(second->AddTrack(a), nullptr);
    EXPECT_EQ(first->AddTrack(b), nullptr); // nor twice into its own chain
    EXPECT_EQ(second->m_trackCount, 0);
    EXPECT_EQ(first->m_trackCount, 2);
    EXPECT_EQ(first->GetTrack(1), b);
    // b stays the tail of the first chain, so adding it again did not link it to itself.
    EXPECT_EQ(b->m_next, nullptr);
    EXPECT_EQ(a->m_refCount, 1);
    EXPECT_EQ(second->Release(true), 0);
    EXPECT_EQ(first->Release(true), 0);
}

// ---- Playback -----------------------------------------------------------------------------

struct StepCase
{
    const char* name;
    uint32_t flags;
    // start and end bound the clip; cap is the time limit, with FLT_MAX meaning none.
    float start, end, cap;
    int32_t direction;
    float time;
    float step; // animation frames (rate 1)
    float expectedTime;
    int32_t expectedDirection;
    // looped and bounced are the flags the node should raise during the step.
    uint8_t looped, bounced;
};

TEST(Playback, OneStepOfTheClock)
{
    // In loop mode, 9 plus 3 in 0..10 reaches 12, which wraps by the length 10 to 2. In ping-pong
    // mode, 9 plus 3 reflects off 10 to 8 and turns the direction to -1. With no flag the time
    // stops at 10. The cap holds 4 + 3 at 5, while VEK_PLAY_NO_CAP gives 7. A loop of length 0 or
    // less holds the start time.
    const StepCase cases[] = {
        {"forwards", 0, 0, 100, FLT_MAX, 1, 0, 3, 3, 1, 0, 0},
        {"loop", VEK_PLAY_LOOP, 0, 10, FLT_MAX, 1, 9, 3, 2, 1, 1, 0},
        {"loop two periods", VEK_PLAY_LOOP, 0, 10, FLT_MAX, 1, 9, 25, 4, 1, 1, 0},
        {"loop backwards", VEK_PLAY_LOOP, 0, 10, FLT_MAX, -1, 1, 3, 8, -1, 1, 0},
        {"ping-pong at the end", VEK_PLAY_PINGPONG, 0, 10, FLT_MAX, 1, 9, 3, 8, -1, 0, 1},
        {"ping-pong at the start", VEK_PLAY_PINGPONG, 0, 10, FLT_MAX, -1, 1, 3, 2, 1, 0, 1},
        {"stops at the end", 0, 0, 10, FLT_MAX, 1, 9, 3, 10, 1, 0, 0},
        {"stops at the start", 0, 2, 10, FLT_MAX, -1, 3, 3, 2, -1, 0, 0},
        {"capped", 0, 0, 10, 5, 1, 4, 3, 5, 1, 0, 0},
        {"cap switched off", VEK_PLAY_NO_CAP, 0, 10, 5, 1, 4, 3, 7, 1, 0, 0},
        {"paused", VEK_PLAY_PAUSED, 0, 10, FLT_MAX, 1, 4, 3, 4, 1, 0, 0},
        {"loop of length 0", VEK_PLAY_LOOP, 5, 5, FLT_MAX, 1, 4, 3, 5, 1, 1, 0},
        {"loop ending before it starts", VEK_PLAY_LOOP, 8, 5, FLT_MAX, 1, 4, 3, 5, 1, 1, 0},
        {"loop of length 0 backwards", VEK_PLAY_LOOP, 5, 5, FLT_MAX, -1, 6, 3, 5, -1, 1, 0},
        {"tiny loop, huge step", VEK_PLAY_LOOP, 0, 0.001f, FLT_MAX, 1, 0, 1e9f, 0.0f, 1, 1, 0},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        vekAnimNode node;
        node.m_clip.flags = c.flags;
        node.m_clip.start = c.start;
        node.m_clip.end = c.end;
        node.m_clip.timeCap = c.cap;
        node.m_clip.direction = c.direction;
        node.m_clip.rate = 1.0f;
        node.m_time = c.time;
        node.AdvanceTimeBy(c.step);
        // A step of 1e9 on a 0.001 loop cannot be predicted exactly in float, so only the range
        // 0..0.001 is checked.
        if (std::string(c.name) == "tiny loop, huge step") {
            EXPECT_GE(node.m_time, 0.0f);
            EXPECT_LE(node.m_time, 0.001f);
        } else {
            EXPECT_FLOAT_EQ(node.m_time, c.expectedTime);
        }
        EXPECT_EQ(node.m_clip.direction, c.expectedDirection);
        EXPECT_EQ(node.m_looped, c.looped);
        EXPECT_EQ(node.m_bounced, c.bounced);
    }
}

TEST(Playback, RateAndEvents)
{
    vekAnimNode node;
    // Only the end is set; direction, rate and flags keep their defaults, which the test expects
    // to play forwards.
    node.m_clip.end = 100.0f;
    node.AdvanceTimeBy(0.1f);
    EXPECT_FLOAT_EQ(node.m_time, 3.0f); // 30 frames a second
    EXPECT_EQ(node.m_changed, 1);

    // At the end the time stays: nothing changes any more.
    node.m_time = 100.0f;
    node.m_changed = 0;
    node.AdvanceTimeBy(0.1f);
    EXPECT_EQ(node.m_time, 100.0f);
    EXPECT_EQ(node.m_changed, 0);

    // A reverse request turns the direction around and counts as a bounce, and then it is cleared.
    node.m_reverseRequest = 1;
    node.m_time = 50.0f;
    node.AdvanceTimeBy(0.1f);
    EXPECT_EQ(node.m_clip.direction, -1);
    EXPECT_EQ(node.m_bounced, 1);
    EXPECT_EQ(node.m_reverseRequest, 0);

    // A restart request is honoured even while paused: it marks the node changed, then clears the
    // bounce and the request.
    node.m_restartRequest = 1;
    node.m_clip.flags = VEK_PLAY_PAUSED;
    node.m_changed = 0;
    node.AdvanceTimeBy(0.1f);
    EXPECT_EQ(node.m_changed, 1);
    EXPECT_EQ(node.m_bounced, 0);
    EXPECT_EQ(node.m_restartRequest, 0);
}

TEST(Playback, BlendInWeightRisesOverItsDuration)
{
    vekAnimNode node;
    node.m_clip.end = 100.0f;
    node.m_clip.rate = 1.0f;
    node.m_blendInActive = 1;
    node.m_blendInDuration = 10.0f;
    // With rate 1 each step is in frames, so 3 frames of a 10-frame blend gives a weight of 0.3.
    node.AdvanceTimeBy(3.0f);
    EXPECT_FLOAT_EQ(node.m_blendInWeight, 0.3f);
    // Reaching the full duration clamps the weight at 1, turns the blend off and zeroes the
    // duration.
    node.AdvanceTimeBy(7.0f);
    EXPECT_EQ(node.m_blendInWeight, 1.0f);
    EXPECT_EQ(node.m_blendInActive, 0);
    EXPECT_EQ(node.m_blendInDuration, 0.0f);

    // While the time sits on its cap the weight is left alone.
    node.m_blendInActive = 1;
    node.m_blendInDuration = 10.0f;
    node.m_blendInWeight = 0.5f;
    node.m_clip.timeCap = 10.0f;
    // The time already stands at 10, which is the cap, so no time passes and the weight stays 0.5.
    node.AdvanceTimeBy(3.0f);
    EXPECT_EQ(node.m_time, 10.0f);
    EXPECT_EQ(node.m_blendInWeight, 0.5f);
}

TEST(Playback, EvaluationWithoutTrackAndWithBlends)
{
    vekAnimNode node;
    node.m_position = vekVec3(5, 5, 5);
    node.m_scale = vekVec3(2, 2, 2);
    node.m_rotation = AboutY(1.0f);
    // With no track, evaluation resets the stored pose to identity, whatever it held before.
    node.EvalPosition(3.0f);
    node.EvalRotation(3.0f);
    node.EvalScale(3.0f);
    EXPECT_EQ(node.m_position.x, 0.0f);
    EXPECT_EQ(node.m_scale.y, 1.0f);
    EXPECT_EQ(node.m_rotation.w, 1.0f);

    vekAnimTrack a, b;
    a.AddPositionKey(0, vekVec3(0, 0, 0), true);
    a.AddPositionKey(10, vekVec3(10, 0, 0), true);
    b.AddPositionKey(0, vekVec3(0, 100, 0), true);
    node.m_track = &a;
    node.m_blendTrack = &b;
    // At 4, track a gives (4, 0, 0) and track b gives (0, 100, 0), so a weight of 0.25 on b gives
    // 0.75*a + 0.25*b = (3, 25, 0).
    node.m_trackBlendWeight = 0.25f;
    node.m_position = vekVec3(0, 0, 40);
    node.m_blendInWeight = 0.5f;
    node.EvalPosition(4.0f);
    // Tracks mixed 3:1 to (3, 25, 0), then half way from the stored pose.
    EXPECT_FLOAT_EQ(node.m_position.x, 1.5f);
    EXPECT_FLOAT_EQ(node.m_position.y, 12.5f);
    EXPECT_FLOAT_EQ(node.m_position.z, 20.0f);

    // A node running its own clock evaluates at its own time unless paused.
    node.m_blendTrack = nullptr;
    node.m_blendInWeight = 1.0f;
    node.m_flags = VEK_NODE_OWN_CLOCK;
    node.m_time = 7.0f;
    // Track a has x equal to t, so the x that is read back shows which time was used: 7 from
    // m_time, then 2 once the node is paused.
    node.EvalPosition(2.0f);
    EXPECT_FLOAT_EQ(node.m_position.x, 7.0f);
    node.m_clip.flags = VEK_PLAY_PAUSED;
    node.EvalPosition(2.0f);
    EXPECT_FLOAT_EQ(node.m_position.x, 2.0f);
    node.m_track = nullptr;
}

} // namespace
