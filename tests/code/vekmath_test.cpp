/*
 * Checks the vector, matrix, quaternion and colour helpers against numbers traced by hand or
 * against a second route to the same result. Matrices are 16 floats in row-vector layout: points
 * multiply on the left, translation sits in elements 12 to 14, and in A x B the transform A is
 * applied first. Several tests pin down what zero-length or singular input gives, expecting zeros
 * or finite values rather than NaN. Others check that an output pointer may alias an input.
 */
#include "vekmath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const float kPi = 3.14159265358979f;

// A tolerance of 0 asks for exact equality.
void ExpectVecNear(const vekVec3& v, float x, float y, float z, float tol = 1e-5f)
{
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

void ExpectQuatNear(const vekQuaternion& q, float x, float y, float z, float w, float tol = 1e-5f)
{
    EXPECT_NEAR(q.x, x, tol);
    EXPECT_NEAR(q.y, y, tol);
    EXPECT_NEAR(q.z, z, tol);
    EXPECT_NEAR(q.w, w, tol);
}

// Compares all 16 elements in storage order and names any failing element.
void ExpectMatrixNear(const vekMatrix& a, const vekMatrix& b, float tol = 1e-5f)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.m[i], b.m[i], tol) << "element " << i;
}

// Values go in storage order, so each group of four is one row.
vekMatrix MakeMatrix(std::initializer_list<float> values)
{
    vekMatrix m;
    int i = 0;
    for (float v : values)
        m.m[i++] = v;
    return m;
}

vekQuaternion AxisAngle(float ax, float ay, float az, float angle)
{
    vekQuaternion q;
    const vekVec3 axis(ax, ay, az);
    // The axis need not be unit length; see the AxisAngle test.
    q.FromAxisAngle(&axis, angle);
    return q;
}

} // namespace

// ---------------------------------------------------------------------------
// Vectors

TEST(VekMath, Vec3NormalizeKeepsZeroAndScalesOthers)
{
    vekVec3 zero;
    // Zero stays zero instead of being divided by its zero length.
    vekVec3Normalize(&zero);
    ExpectVecNear(zero, 0, 0, 0, 0);
    EXPECT_FALSE(std::isnan(zero.x));

    vekVec3 v(3, 0, -4);
    // Length 5, so each component is divided by 5.
    vekVec3Normalize(&v);
    ExpectVecNear(v, 0.6f, 0, -0.8f);
}

TEST(VekMath, Vec3CrossMayWriteIntoAnInput)
{
    vekVec3 a(1, 0, 0);
    const vekVec3 b(0, 1, 0);
    // The output aliases the first input; x cross y gives z.
    vekVec3Cross(&a, &a, &b);
    ExpectVecNear(a, 0, 0, 1, 0);
}

TEST(VekMath, Vec3WithinTolerance)
{
    struct Case
    {
        vekVec3 other;
        float tolerance;
        bool expected;
    } cases[] = {
        {{1, 1, 1}, 0.0f, true},      {{1, 1, 1.0000001f}, 0.0f, false}, {{1.5f, 0.5f, 1}, 0.5f, true},
        {{1.51f, 1, 1}, 0.5f, false}, {{1, 1, 0.4f}, 0.5f, false},
    };
    // The tolerance is per component and inclusive: 1.5 and 0.5 differ from 1 by exactly 0.5 and
    // pass, while 1.51 and 0.4 miss. With tolerance 0, the next float above 1 already fails.
    const vekVec3 p(1, 1, 1);
    for (const Case& c : cases) {
        EXPECT_EQ(vekVec3WithinTolerance(&p, c.other.x, c.other.y, c.other.z, c.tolerance), c.expected)
            << c.other.x << " " << c.other.y << " " << c.other.z << " t=" << c.tolerance;
        // Both functions must agree on every case.
        EXPECT_EQ(vekVectorNearlyEqual(&p, &c.other, c.tolerance), c.expected);
    }
}

TEST(VekMath, TransformCoordDividesByWAndProjectPointIgnoresTranslation)
{
    vekMatrix m;
    vekMatrixTranslation(&m, 10, 20, 30);
    // For the point (1, 2, 3), w becomes 1 + 1 = 2, and the translated (11, 22, 33) is divided by
    // it.
    m.m[3] = 1.0f; // w = x + 1
    vekVec3 p(1, 2, 3);
    vekVec3TransformCoord(&p, &p, &m);
    ExpectVecNear(p, 11.0f / 2, 22.0f / 2, 33.0f / 2);

    vekMatrix s;
    vekMatrixScaling(&s, 2, 3, 4);
    s.m[12] = 100; // translation must not take part
    s.m[15] = 2;   // result scaled by 1 / m[15]
    const vekVec3 d(1, 1, 1);
    vekVec3 out;
    // (1, 1, 1) is scaled to (2, 3, 4), then halved to (1, 1.5, 2).
    vekProjectPoint(&s, &d, &out);
    ExpectVecNear(out, 1.0f, 1.5f, 2.0f);
}

TEST(VekMath, InverseTransformPointUndoesRotationAndTranslation)
{
    vekMatrix m;
    // An arbitrary rotation plus a translation; transforming and then inverse-transforming must
    // return the point.
    AxisAngle(1, 2, 3, 0.7f).ToMatrix(&m);
    m.m[12] = 5;
    m.m[13] = -6;
    m.m[14] = 7;
    const vekVec3 p(0.5f, -1.5f, 2.5f);
    vekVec3 world, back;
    vekVec3TransformCoord(&world, &p, &m);
    vekMatrixInverseTransformPoint(&back, &m, &world);
    ExpectVecNear(back, p.x, p.y, p.z, 1e-5f);
}

// ---------------------------------------------------------------------------
// Matrices

TEST(VekMath, MultiplyIsRowVectorOrderAndMayAlias)
{
    // p x (T x S) = (p + t) * s
    vekMatrix t, s;
    vekMatrixTranslation(&t, 1, 2, 3);
    vekMatrixScaling(&s, 2, 3, 4);
    vekMatrix ts = t;
    // The output aliases the first operand. (1, 1, 1) moves to (2, 3, 4) and is then scaled to (4,
    // 9, 16).
    vekMatrixMultiply(&ts, &ts, &s);
    const vekVec3 p(1, 1, 1);
    vekVec3 out;
    vekVec3TransformCoord(&out, &p, &ts);
    ExpectVecNear(out, 4, 9, 16);

    vekMatrix st = t; // out aliases the second operand
    // S x T with the output aliasing the second operand: scaling gives (2, 3, 4), then adding (1,
    // 2, 3) gives (3, 5, 7).
    vekMatrixMultiplyCopy(&st, &s, &st);
    vekVec3TransformCoord(&out, &p, &st);
    ExpectVecNear(out, 3, 5, 7);

    vekMatrix inPlace = t;
    // The in-place form must match T x S exactly.
    vekMatrixMultiplyInPlace(&inPlace, &s);
    ExpectMatrixNear(inPlace, ts, 0);

    // Transposing swaps element 4r + c with 4c + r, checked on three pairs.
    vekMatrixTranspose(&inPlace);
    EXPECT_EQ(inPlace.m[3], ts.m[12]);
    EXPECT_EQ(inPlace.m[12], ts.m[3]);
    EXPECT_EQ(inPlace.m[6], ts.m[9]);
}

TEST(VekMath, InverseTimesMatrixIsIdentity)
{
    vekMatrix rotation, perspective;
    AxisAngle(0.3f, -1, 0.5f, 2.1f).ToMatrix(&rotation);
    rotation.m[12] = 4;
    rotation.m[13] = -2;
    rotation.m[14] = 9;
    vekMatrixPerspective(&perspective, 1, 100, kPi / 3, 1.5f);
    // Each case is inverted in place and must give the identity when multiplied on either side.
    const vekMatrix cases[] = {
        vekMatrix(),
        rotation,
        perspective,
        // zero in the first pivot position, needs row interchanges
        MakeMatrix({0, 2, 1, 0, 3, 0, 0, 1, 1, 1, 4, 0, 2, 0, 1, 5}),
        MakeMatrix({2, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 8, 0, 1, 2, 3, 1}),
    };
    const vekMatrix identity;
    for (const vekMatrix& m : cases) {
        vekMatrix inverse = m;
        vekMatrixInverse(&inverse, &inverse);
        vekMatrix product;
        vekMatrixMultiply(&product, &m, &inverse);
        ExpectMatrixNear(product, identity, 2e-5f);
        vekMatrixMultiply(&product, &inverse, &m);
        ExpectMatrixNear(product, identity, 2e-5f);
    }
    vekMatrix inverse;
    // The identity inverts to itself exactly.
    vekMatrixInverse(&inverse, &identity);
    ExpectMatrixNear(inverse, identity, 0);
}

TEST(VekMath, InverseOfSingularMatrixGivesLargeFiniteNumbers)
{
    vekMatrix m;
    m.m[15] = 0; // row 3 is all zero
    vekMatrix inverse;
    // The result stays finite: element 15 reaches at least 1e19, and the untouched element 0 stays
    // 1.
    vekMatrixInverse(&inverse, &m);
    for (float e : inverse.m)
        EXPECT_TRUE(std::isfinite(e));
    EXPECT_GE(inverse.m[15], 1e19f);
    EXPECT_EQ(inverse.m[0], 1.0f);
}

TEST(VekMath, PerspectiveNumbers)
{
    vekMatrix m;
    // Near 1, far 100000, field of view pi/2, aspect 4/3. So m[5] = 1 / tan(pi/4) = 1, m[0] = 1 /
    // (4/3) = 0.75, m[10] = far / (far - near), m[14] = -near * far / (far - near), and m[11] = 1
    // copies z into w.
    vekMatrixPerspective(&m, 1, 100000, kPi / 2, 4.0f / 3.0f);
    EXPECT_NEAR(m.m[5], 1.0f, 1e-6f);
    EXPECT_NEAR(m.m[0], 0.75f, 1e-6f);
    EXPECT_FLOAT_EQ(m.m[10], 100000.0f / 99999.0f);
    EXPECT_EQ(m.m[11], 1.0f);
    EXPECT_FLOAT_EQ(m.m[14], -100000.0f / 99999.0f);
    for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 12, 13, 15})
        EXPECT_EQ(m.m[i], 0.0f) << i;

    // Depth runs 0 at the near plane to 1 at the far plane.
    vekVec3 nearPoint(0, 0, 1), farPoint(0, 0, 100000);
    // Near: z = 1 * m[10] + m[14] = 0, w = 1. Far: z = (100000 * 100000 - 100000) / 99999 =
    // 100000, w = 100000, so depth 1.
    vekVec3TransformCoord(&nearPoint, &nearPoint, &m);
    vekVec3TransformCoord(&farPoint, &farPoint, &m);
    EXPECT_NEAR(nearPoint.z, 0.0f, 1e-6f);
    EXPECT_NEAR(farPoint.z, 1.0f, 1e-6f);
}

TEST(VekMath, LookAtPutsTargetStraightAhead)
{
    struct Case
    {
        vekVec3 eye, target, up;
        float distance;
    } cases[] = {
        {{0, 0, -10}, {0, 0, 0}, {0, 1, 0}, 10},
        {{5, 0, 0}, {0, 0, 0}, {0, 1, 0}, 5},
        {{1, 2, 3}, {4, 6, 3}, {0, 0, 2}, 5},
    };
    for (const Case& c : cases) {
        vekMatrix m;
        vekMatrixLookAt(&m, &c.eye, &c.target, &c.up);
        vekVec3 out;
        vekVec3TransformCoord(&out, &c.eye, &m);
        ExpectVecNear(out, 0, 0, 0, 1e-5f);
        vekVec3TransformCoord(&out, &c.target, &m);
        ExpectVecNear(out, 0, 0, c.distance, 1e-5f);
        // Moving along up moves up in view space.
        vekVec3 above;
        vekVec3Add(&above, &c.eye, &c.up);
        vekVec3TransformCoord(&out, &above, &m);
        EXPECT_GT(out.y, 0.0f);
        // The last column stays (0, 0, 0, 1): rotation and translation only.
        EXPECT_EQ(m.m[3], 0.0f);
        EXPECT_EQ(m.m[7], 0.0f);
        EXPECT_EQ(m.m[11], 0.0f);
        EXPECT_EQ(m.m[15], 1.0f);
    }
    // Direction along +x: column 2 holds z = (-1, 0, 0), column 0 holds x = (0, 0, 1).
    vekMatrix m;
    const vekVec3 eye(5, 0, 0), target(0, 0, 0), up(0, 1, 0);
    vekMatrixLookAt(&m, &eye, &target, &up);
    // The eye (5, 0, 0) gives 5 * -1 from column 2, plus the translation 5, which puts it at depth
    // 0.
    ExpectMatrixNear(m, MakeMatrix({0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 5, 1}));
}

TEST(VekMath, FromBasis)
{
    struct Case
    {
        vekVec3 direction, up;
        vekVec3 row0, row1, row2;
    } cases[] = {
        {{0, 0, 2}, {0, 3, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        // up not at right angles to the direction is straightened
        {{0, 0, 1}, {0, 1, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
        // direction along up: no side axis, zero rows instead of NaN
        {{0, 5, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        vekMatrix m;
        vekMatrixTranslation(&m, 7, 8, 9);
        // The translation set beforehand must survive. Row 0 is the side axis, row 1 is up made
        // perpendicular to the direction, and row 2 is the direction, all unit length even from
        // inputs of length 2, 3 or 5.
        vekMatrixFromBasis(&m, &c.direction, &c.up);
        ExpectMatrixNear(m, MakeMatrix({c.row0.x, c.row0.y, c.row0.z, 0, c.row1.x, c.row1.y, c.row1.z, 0, c.row2.x,
                                        c.row2.y, c.row2.z, 0, 7, 8, 9, 1}));
    }
}

// ---------------------------------------------------------------------------
// Quaternions

TEST(VekMath, QuaternionNormalizeOfZeroStaysZero)
{
    vekQuaternion zero(0, 0, 0, 0);
    // A zero quaternion stays zero; (0, 3, 0, 4) has length 5.
    zero.Normalize();
    ExpectQuatNear(zero, 0, 0, 0, 0, 0);
    EXPECT_FALSE(std::isnan(zero.w));

    vekQuaternion q(0, 3, 0, 4);
    q.Normalize();
    ExpectQuatNear(q, 0, 0.6f, 0, 0.8f);
}

TEST(VekMath, QuaternionZeroLengthOperationsGiveNoNaN)
{
    // Each operation gets a zero-length input and must give zeros, or a zero cosine, instead of
    // NaN.
    const vekQuaternion zero(0, 0, 0, 0);
    const vekQuaternion unit = AxisAngle(1, 0, 0, 1);
    vekQuaternion q = zero;
    q.NormalizedConjugate();
    ExpectQuatNear(q, 0, 0, 0, 0, 0);
    q.Invert(&zero);
    ExpectQuatNear(q, 0, 0, 0, 0, 0);
    EXPECT_EQ(vekQuaternion::CosAngle(&zero, &unit), 0.0f);
    q.LogDifference(&zero, &unit);
    ExpectQuatNear(q, 0, 0, 0, 0, 0);
}

TEST(VekMath, QuaternionInvertAndNormalizedConjugate)
{
    const vekQuaternion q(1, 2, 3, 4); // not of unit length
    vekQuaternion inverse;
    // Since q has squared length 30, conjugating alone would not give an identity product; the
    // inverse must also divide by 30.
    inverse.Invert(&q);
    vekQuaternion product;
    vekQuaternion::Multiply(&product, &q, &inverse);
    ExpectQuatNear(product, 0, 0, 0, 1);

    vekQuaternion c(0, 3, 0, 4);
    // The vector part is negated and all four components are divided by the length 5.
    c.NormalizedConjugate();
    ExpectQuatNear(c, 0, -0.6f, 0, 0.8f);
    vekQuaternion d(3, 0, 4, 0);
    d.NormalizedConjugate(); // x keeps its sign
    ExpectQuatNear(d, 0.6f, 0, -0.8f, 0);
}

TEST(VekMath, QuaternionProductMatchesMatrixProduct)
{
    const vekQuaternion a = AxisAngle(1, 2, -1, 0.9f);
    const vekQuaternion b = AxisAngle(-3, 0.5f, 2, 2.4f);
    vekQuaternion ab = a;
    // Multiply with the output aliasing the first operand must match MultiplyInPlace exactly.
    vekQuaternion::Multiply(&ab, &ab, &b);
    vekQuaternion inPlace = a;
    inPlace.MultiplyInPlace(&b);
    EXPECT_TRUE(inPlace.NearlyEqual(&ab, 0));

    vekMatrix ma, mb, mab, product;
    a.ToMatrix(&ma);
    b.ToMatrix(&mb);
    ab.ToMatrix(&mab);
    // Quaternion products compose in matrix order: the matrix of a x b equals the matrix of a
    // times the matrix of b.
    vekMatrixMultiply(&product, &ma, &mb);
    ExpectMatrixNear(mab, product);

    // Rotation about z by +90 degrees turns x into -y for row vectors.
    vekMatrix mz;
    AxisAngle(0, 0, 1, kPi / 2).ToMatrix(&mz);
    vekVec3 p(1, 0, 0);
    vekVec3TransformCoord(&p, &p, &mz);
    ExpectVecNear(p, 0, -1, 0);
}

TEST(VekMath, FromMatrixOfToMatrixIsTheConjugate)
{
    const float h = std::sqrt(0.5f);
    const vekQuaternion cases[] = {
        vekQuaternion(),
        AxisAngle(1, 2, 3, 0.5f),         // w largest
        AxisAngle(1, 0.2f, 0.1f, 2.8f),   // x largest
        AxisAngle(-0.2f, 1, 0.3f, 2.9f),  // y largest
        AxisAngle(0.1f, -0.3f, -1, 3.0f), // z largest
        vekQuaternion(1, 0, 0, 0),        // half turns: w = 0
        vekQuaternion(0, 1, 0, 0),
        vekQuaternion(0, 0, 1, 0),
        vekQuaternion(h, h, 0, 0),
        vekQuaternion(0, -h, h, 0),
    };
    for (const vekQuaternion& q : cases) {
        vekMatrix m;
        q.ToMatrix(&m);
        vekQuaternion back;
        back.FromMatrix(&m, 1.0f);
        // FromMatrix must give the conjugate of the source up to overall sign; negated is minus
        // the conjugate, the same rotation.
        const vekQuaternion conjugate(-q.x, -q.y, -q.z, q.w);
        const vekQuaternion negated(q.x, q.y, q.z, -q.w);
        EXPECT_TRUE(back.NearlyEqual(&conjugate, 1e-5f) || back.NearlyEqual(&negated, 1e-5f))
            << q.x << " " << q.y << " " << q.z << " " << q.w << " -> " << back.x << " " << back.y << " " << back.z
            << " " << back.w;
    }
}

TEST(VekMath, FromMatrixSign)
{
    const vekMatrix identity;
    vekQuaternion q;
    // For the identity, the second argument shows in w: 1 gives 1, -2 gives -1, 0.5 gives 0.5.
    q.FromMatrix(&identity, 1.0f);
    ExpectQuatNear(q, 0, 0, 0, 1, 0);
    q.FromMatrix(&identity, -2.0f);
    ExpectQuatNear(q, 0, 0, 0, -1, 0);
    q.FromMatrix(&identity, 0.5f);
    ExpectQuatNear(q, 0, 0, 0, 0.5f, 0);
}

TEST(VekMath, AxisAngle)
{
    // 0.001 squared is 1e-6, so the identity comes back instead of a normalised tiny axis.
    vekQuaternion q = AxisAngle(0.001f, 0, 0, 1.0f); // squared length below 0.0001
    ExpectQuatNear(q, 0, 0, 0, 1, 0);

    vekVec3 axis;
    float angle = -1;
    // The identity gives angle 0 and the fallback axis (0, 1, 0).
    vekQuaternion().ToAxisAngle(&axis, &angle);
    EXPECT_EQ(angle, 0.0f);
    ExpectVecNear(axis, 0, 1, 0, 0);

    vekQuaternion(0, 0, 0, 1.0000001f).ToAxisAngle(&axis, &angle); // rounding past 1
    EXPECT_EQ(angle, 0.0f);

    // An axis of length 4 is normalised; the angle comes back unchanged.
    q = AxisAngle(0, 0, 4, 1.2f);
    q.ToAxisAngle(&axis, &angle);
    EXPECT_NEAR(angle, 1.2f, 1e-5f);
    ExpectVecNear(axis, 0, 0, 1);
}

TEST(VekMath, Slerp)
{
    // a = identity, b = (0, 0, sin beta, cos beta): the result lies on the great
    // circle through both and is (0, 0, sign * sin gamma, cos gamma).
    struct Case
    {
        float beta, t;
        int spin;
        bool keepSign;
        float sign, gamma;
    } cases[] = {
        {kPi / 4, 0.0f, 0, false, 1, 0},
        {kPi / 4, 1.0f, 0, false, 1, kPi / 4},
        {kPi / 4, 0.5f, 0, false, 1, kPi / 8},
        {kPi / 4, 0.5f, 1, false, 1, 5 * kPi / 8},    // one extra half turn
        {3 * kPi / 4, 0.5f, 0, false, -1, kPi / 8},   // short arc towards -b
        {3 * kPi / 4, 0.5f, 0, true, 1, 3 * kPi / 8}, // long arc towards b
    };
    const vekQuaternion a;
    for (const Case& c : cases) {
        const vekQuaternion b(0, 0, std::sin(c.beta), std::cos(c.beta));
        vekQuaternion out;
        // Worked rows: on the short arc gamma = t * beta, for example 0.5 * pi/4 = pi/8. Spin 1
        // adds a half turn: 0.5 * (pi/4 + pi) = 5pi/8. For beta 3pi/4 the cosine is negative, so
        // the arc goes to -b, which lies pi/4 away with the opposite sign, giving -pi/8. keepSign
        // keeps b and gives 0.5 * 3pi/4 = 3pi/8.
        vekQuaternion::Slerp(&out, &a, &b, c.t, c.spin, c.keepSign);
        SCOPED_TRACE(testing::Message() << "beta " << c.beta << " t " << c.t << " spin " << c.spin);
        ExpectQuatNear(out, 0, 0, c.sign * std::sin(c.gamma), std::cos(c.gamma));
    }

    // Equal (or opposite) quaternions interpolate linearly and stay put.
    const vekQuaternion q = AxisAngle(1, -2, 0.5f, 1.3f);
    const vekQuaternion minusQ(-q.x, -q.y, -q.z, -q.w);
    for (float t : {0.0f, 0.3f, 0.8f, 1.0f}) {
        vekQuaternion out = q;
        // The output aliases the first input; at every t the result is q, also when the target is
        // -q.
        vekQuaternion::Slerp(&out, &out, &q, t, 0, false);
        ExpectQuatNear(out, q.x, q.y, q.z, q.w);
        vekQuaternion::Slerp(&out, &q, &minusQ, t, 0, false);
        ExpectQuatNear(out, q.x, q.y, q.z, q.w);
    }
}

TEST(VekMath, LogDifferenceAndExp)
{
    // a (x) Exp(LogDifference(a, b)) = b when a and b are within a quarter turn.
    const vekQuaternion pairs[][2] = {
        {AxisAngle(1, 0, 0, 0.4f), AxisAngle(1, 0, 0, 1.4f)},
        {AxisAngle(1, 2, 3, 0.7f), AxisAngle(-1, 0.5f, 2, 1.9f)},
        {vekQuaternion(), vekQuaternion(1, 0, 0, 0)}, // cosine 0: angle pi/2
    };
    for (const auto& p : pairs) {
        vekQuaternion log;
        log.LogDifference(&p[0], &p[1]);
        // The log has w exactly 0, and Exp turns it back into the step that carries a to b.
        EXPECT_EQ(log.w, 0.0f);
        vekQuaternion step = log;
        step.Exp();
        vekQuaternion b;
        vekQuaternion::Multiply(&b, &p[0], &step);
        ExpectQuatNear(b, p[1].x, p[1].y, p[1].z, p[1].w);
    }

    // A plain arctangent: a negative cosine gives a negative angle.
    const vekQuaternion a;
    const vekQuaternion b(0, 0, std::sin(3 * kPi / 4), std::cos(3 * kPi / 4));
    vekQuaternion log;
    log.LogDifference(&a, &b);
    // atan(sin(3pi/4) / cos(3pi/4)) = atan(-1) = -pi/4, placed on z.
    ExpectQuatNear(log, 0, 0, -kPi / 4, 0);

    // The same object gives the identity; an equal copy gives no rotation.
    log.LogDifference(&b, &b);
    ExpectQuatNear(log, 0, 0, 0, 1, 0);
    const vekQuaternion copy = b;
    log.LogDifference(&b, &copy);
    ExpectQuatNear(log, 0, 0, 0, 0);

    vekQuaternion zero(0, 0, 0, 0);
    zero.Exp();
    // Exp of zero is the identity quaternion.
    ExpectQuatNear(zero, 0, 0, 0, 1, 0);
}

// ---------------------------------------------------------------------------
// Matrix pairs

TEST(VekMath, BuildRotationMatricesOrderCodes)
{
    const float yaw = 0.4f, pitch = -0.7f, roll = 1.1f;
    // Rotations built independently: the pair's yaw, pitch and roll matrices
    // are the quaternion matrices of the negated angles.
    vekMatrix y, x, z;
    AxisAngle(0, 1, 0, -yaw).ToMatrix(&y);
    AxisAngle(1, 0, 0, -pitch).ToMatrix(&x);
    AxisAngle(0, 0, 1, -roll).ToMatrix(&z);
    // Code 0 multiplies yaw, pitch, roll; code 1 yaw, roll, pitch; and so on as listed, with the
    // leftmost applied first to a row vector. The pair's first matrix stays the identity.
    const vekMatrix* orders[6][3] = {
        {&y, &x, &z}, {&y, &z, &x}, {&x, &y, &z}, {&x, &z, &y}, {&z, &y, &x}, {&z, &x, &y},
    };
    for (int code = 0; code < 6; ++code) {
        vekMatrix expected;
        vekMatrixMultiply(&expected, orders[code][0], orders[code][1]);
        vekMatrixMultiply(&expected, &expected, orders[code][2]);
        vekMatrixPair pair;
        pair.BuildRotationMatrices(yaw, pitch, roll, code, false);
        SCOPED_TRACE(code);
        ExpectMatrixNear(pair.second, expected);
        ExpectMatrixNear(pair.first, vekMatrix(), 0);
    }

    // A code of 6 or more reuses the previous rotation.
    vekMatrixPair previous, reused;
    previous.BuildRotationMatrices(yaw, pitch, roll, 3, false);
    // reused is a separate pair, so the rotation that code 6 repeats is not kept per pair, and its
    // angles of 2.0 are ignored.
    reused.BuildRotationMatrices(2.0f, 2.0f, 2.0f, 6, false);
    ExpectMatrixNear(reused.second, previous.second, 0);
}

TEST(VekMath, BuildRotationMatricesBeforeAndRowZero)
{
    const float pitch = 0.6f;
    vekMatrix r;
    AxisAngle(1, 0, 0, -pitch).ToMatrix(&r);

    // before: R x M, so a translation in M stays put.
    vekMatrixPair pair;
    vekMatrixTranslation(&pair.second, 1, 2, 3);
    pair.BuildRotationMatrices(0, pitch, 0, 0, true);
    // R has no translation, so R x M keeps r's rows and copies M's translation into row 3.
    vekMatrix expected = r;
    expected.m[12] = 1;
    expected.m[13] = 2;
    expected.m[14] = 3;
    ExpectMatrixNear(pair.second, expected);

    // after: M x R, so the translation is rotated; row 0 becomes row 1 x row 2.
    vekMatrixScaling(&pair.second, 2, 3, 4);
    pair.second.m[12] = 1;
    pair.BuildRotationMatrices(0, pitch, 0, 0, false);
    // M x R gives rows 2 r0, 3 r1, 4 r2 and (1, 0, 0) R = r0. Row 0 is then rebuilt as 3 r1 x 4 r2
    // = 12 r0, replacing the 2 r0.
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(pair.second.m[c], 12 * r.m[c], 1e-5f);
        EXPECT_NEAR(pair.second.m[4 + c], 3 * r.m[4 + c], 1e-5f);
        EXPECT_NEAR(pair.second.m[8 + c], 4 * r.m[8 + c], 1e-5f);
        EXPECT_NEAR(pair.second.m[12 + c], r.m[c], 1e-5f);
    }
}

// ---------------------------------------------------------------------------
// Colours and globals

TEST(VekMath, ColourFromArgb)
{
    // A default colour is opaque.
    EXPECT_EQ(vekColour().a, 1.0f);
    vekColour c;
    // Bytes are read as alpha, red, green, blue: 0x80 = 128, 0xFF = 255, 0x40 = 64, 0, each times
    // the same factor.
    vekColourFromArgb(&c, 0x80FF4000u);
    EXPECT_FLOAT_EQ(c.a, 128 * 0.003921569f);
    EXPECT_FLOAT_EQ(c.r, 255 * 0.003921569f);
    EXPECT_FLOAT_EQ(c.g, 64 * 0.003921569f);
    EXPECT_EQ(c.b, 0.0f);
}

TEST(VekMath, EngineMatricesStartAsIdentity)
{
    const vekMatrix identity;
    // Each global matrix is compared exactly with the identity.
    for (const vekMatrix* m : {&g_vekIdentityMatrix, &g_vekViewProjMatrix, &g_vekViewMatrix, &g_vekInvViewMatrix,
                               &g_vekProjMatrix, &g_vekMatrixScratch}) {
        ExpectMatrixNear(*m, identity, 0);
    }
}
