/*
 * Implements the vector, matrix, quaternion and packed-colour routines declared in vekmath.h. Most
 * functions build their result in locals or temporaries before storing it, so an output may also
 * be one of the inputs. Matrix inversion decomposes a copy into LU form once, then
 * back-substitutes each identity column to get the matching column of the inverse. The one piece
 * of state shared between calls is a file-scope rotation matrix: BuildRotationMatrices rebuilds it
 * for a known order code and reuses it otherwise.
 */
#include "vekmath.h"

#include <cmath>

namespace {

// Used for the quarter turn in LogDifference when the cosine is 0, and for the extra half turns
// added by Slerp's spin count.
const float kPi = 3.14159265358979f;

float Length(const vekVec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

float Dot3(const vekVec3& a, const vekVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

float Length(const vekQuaternion& q) { return std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w); }

// Takes the first three elements of row r and drops column 3; Row(m, 3) is the translation.
vekVec3 Row(const vekMatrix& m, int r) { return vekVec3(m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2]); }

// Column 3 of the row gets w; vekMatrixFromBasis passes 0 so the basis rows carry no projective
// part.
void SetRow(vekMatrix* m, int r, const vekVec3& v, float w)
{
    m->m[4 * r] = v.x;
    m->m[4 * r + 1] = v.y;
    m->m[4 * r + 2] = v.z;
    m->m[4 * r + 3] = w;
}

} // namespace

// ---------------------------------------------------------------------------
// Vectors

vekVec3* vekVec3Add(vekVec3* out, const vekVec3* a, const vekVec3* b)
{
    *out = vekVec3(a->x + b->x, a->y + b->y, a->z + b->z);
    return out;
}

vekVec3* vekVec3Subtract(vekVec3* out, const vekVec3* a, const vekVec3* b)
{
    *out = vekVec3(a->x - b->x, a->y - b->y, a->z - b->z);
    return out;
}

vekVec3* vekVec3Scale(vekVec3* out, const vekVec3* v, float s)
{
    *out = vekVec3(v->x * s, v->y * s, v->z * s);
    return out;
}

vekVec3* vekVec3Cross(vekVec3* out, const vekVec3* a, const vekVec3* b)
{
    *out = vekVec3(a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x);
    return out;
}

float vekVec3Dot(const vekVec3* a, const vekVec3* b) { return Dot3(*a, *b); }

vekVec3* vekVec3Normalize(vekVec3* v)
{
    const float len = Length(*v);
    if (len == 0.0f) {
        *v = vekVec3();
    } else {
        const float inv = 1.0f / len;
        *v = vekVec3(v->x * inv, v->y * inv, v->z * inv);
    }
    return v;
}

bool vekVec3WithinTolerance(const vekVec3* p, float x, float y, float z, float tolerance)
{
    // With a nonzero tolerance each axis is tested on its own: p = (1, 2, 3), target (1.4, 2, 3)
    // and tolerance 0.5 pass because |1 - 1.4| = 0.4.
    if (tolerance == 0.0f)
        return p->x == x && p->y == y && p->z == z;
    return std::fabs(p->x - x) <= tolerance && std::fabs(p->y - y) <= tolerance && std::fabs(p->z - z) <= tolerance;
}

bool vekVectorNearlyEqual(const vekVec3* a, const vekVec3* b, float tolerance)
{
    return vekVec3WithinTolerance(a, b->x, b->y, b->z, tolerance);
}

// ---------------------------------------------------------------------------
// Matrices

void vekMatrix::Identity()
{
    // i % 5 == 0 selects indices 0, 5, 10 and 15, the diagonal of the 4 x 4 layout.
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

vekMatrix* vekMatrixTranslation(vekMatrix* out, float tx, float ty, float tz)
{
    out->Identity();
    // Points are row vectors, so the offset goes into row 3 and is added to every transformed
    // point.
    out->m[12] = tx;
    out->m[13] = ty;
    out->m[14] = tz;
    return out;
}

vekMatrix* vekMatrixScaling(vekMatrix* out, float sx, float sy, float sz)
{
    out->Identity();
    out->m[0] = sx;
    out->m[5] = sy;
    out->m[10] = sz;
    return out;
}

vekMatrix* vekMatrixMultiply(vekMatrix* out, const vekMatrix* a, const vekMatrix* b)
{
    // The product is summed into a local and copied out at the end, so out may be a or b;
    // vekMatrixMultiplyInPlace relies on this by passing self for both.
    vekMatrix product;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a->m[4 * r + k] * b->m[4 * k + c];
            product.m[4 * r + c] = sum;
        }
    }
    *out = product;
    return out;
}

vekMatrix* vekMatrixMultiplyCopy(vekMatrix* out, const vekMatrix* a, const vekMatrix* b)
{
    // A plain forward; the aliasing guarantee comes from the local in vekMatrixMultiply.
    return vekMatrixMultiply(out, a, b);
}

vekMatrix* vekMatrixMultiplyInPlace(vekMatrix* self, const vekMatrix* m) { return vekMatrixMultiply(self, self, m); }

vekMatrix* vekMatrixTranspose(vekMatrix* m)
{
    for (int r = 0; r < 4; ++r) {
        // Only pairs above the diagonal are visited, so each pair is swapped once; visiting both
        // halves would swap every pair back.
        for (int c = r + 1; c < 4; ++c) {
            const float t = m->m[4 * r + c];
            m->m[4 * r + c] = m->m[4 * c + r];
            m->m[4 * c + r] = t;
        }
    }
    return m;
}

void vekMatrixLUDecompose(vekMatrix* a, int rowPermutation[4], float* parity)
{
    const float kTiny = 1.0e-20f;
    float* e = a->m;
    float rowScale[4];
    *parity = 1.0f;

    for (int i = 0; i < 4; ++i) {
        float big = 0.0f;
        for (int j = 0; j < 4; ++j)
            big = std::fmax(big, std::fabs(e[4 * i + j]));
        // Implicit scaling: each row is weighed by 1 / its largest magnitude, e.g. row (2, -4, 1,
        // 0) gets 0.25. A zero row gets 0, so its pivot merit is 0 instead of a division by zero.
        rowScale[i] = (big == 0.0f) ? 0.0f : 1.0f / big;
    }

    for (int j = 0; j < 4; ++j) {
        // Crout step for column j: the U elements above the diagonal subtract the products of
        // earlier L and U elements.
        for (int i = 0; i < j; ++i) {
            float sum = e[4 * i + j];
            for (int k = 0; k < i; ++k)
                sum -= e[4 * i + k] * e[4 * k + j];
            e[4 * i + j] = sum;
        }
        float big = 0.0f;
        int pivotRow = j;
        // Rows j to 3 get their reduced values, and the pivot is the row with the largest scaled
        // magnitude. Because the test is >=, the last of several equal candidates wins, and a
        // column of zeros still yields a pivot row.
        for (int i = j; i < 4; ++i) {
            float sum = e[4 * i + j];
            for (int k = 0; k < j; ++k)
                sum -= e[4 * i + k] * e[4 * k + j];
            e[4 * i + j] = sum;
            const float merit = rowScale[i] * std::fabs(sum);
            if (merit >= big) {
                big = merit;
                pivotRow = i;
            }
        }
        if (pivotRow != j) {
            // Whole rows are swapped, including L multipliers already stored in columns before j,
            // so the factors stay consistent with the permutation; the displaced row's scale moves
            // along with it.
            for (int k = 0; k < 4; ++k) {
                const float t = e[4 * pivotRow + k];
                e[4 * pivotRow + k] = e[4 * j + k];
                e[4 * j + k] = t;
            }
            *parity = -*parity;
            rowScale[pivotRow] = rowScale[j];
        }
        // Records which row was brought into place j; back substitution replays the swaps in this
        // order.
        rowPermutation[j] = pivotRow;
        // A zero pivot becomes kTiny so the divisions below stay finite; this is how a singular
        // matrix ends up with huge values instead of a failure.
        if (e[4 * j + j] == 0.0f)
            e[4 * j + j] = kTiny;
        // Column 3 has no rows below the diagonal to divide.
        if (j != 3) {
            const float inv = 1.0f / e[4 * j + j];
            for (int i = j + 1; i < 4; ++i)
                e[4 * i + j] *= inv;
        }
    }
}

void vekMatrixLUBackSubstitute(const vekMatrix* lu, const int rowPermutation[4], float b[4])
{
    const float* e = lu->m;
    // Forward substitution starts at the first nonzero entry of the permuted b. For the unit
    // columns used by vekMatrixInverse this skips the leading zeros; L has an implicit unit
    // diagonal, so this pass does not divide.
    int firstNonZero = -1;
    for (int i = 0; i < 4; ++i) {
        // Undoes the row interchanges as it goes: b[p] is read, then refilled with b[i].
        const int p = rowPermutation[i];
        float sum = b[p];
        b[p] = b[i];
        if (firstNonZero >= 0) {
            for (int j = firstNonZero; j < i; ++j)
                sum -= e[4 * i + j] * b[j];
        } else if (sum != 0.0f) {
            firstNonZero = i;
        }
        b[i] = sum;
    }
    // Back substitution through U, from row 3 upward, dividing by the stored diagonal.
    for (int i = 3; i >= 0; --i) {
        float sum = b[i];
        for (int j = i + 1; j < 4; ++j)
            sum -= e[4 * i + j] * b[j];
        b[i] = sum / e[4 * i + i];
    }
}

vekMatrix* vekMatrixInverse(vekMatrix* out, const vekMatrix* m)
{
    // Decomposes a copy, so m is left intact; out may be m because out is written only after the
    // copy is taken.
    vekMatrix lu = *m;
    int rowPermutation[4];
    float parity;
    vekMatrixLUDecompose(&lu, rowPermutation, &parity);
    for (int j = 0; j < 4; ++j) {
        float column[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        // Solving for the j-th identity column gives the j-th column of the inverse.
        column[j] = 1.0f;
        vekMatrixLUBackSubstitute(&lu, rowPermutation, column);
        for (int i = 0; i < 4; ++i)
            out->m[4 * i + j] = column[i];
    }
    return out;
}

vekVec3* vekMatrixInverseTransformPoint(vekVec3* out, const vekMatrix* m, const vekVec3* p)
{
    const vekVec3 translation = Row(*m, 3);
    vekMatrix rotation = *m;
    // Clearing the translation and transposing gives the inverse rotation; for an affine m, column
    // 3 is (0, 0, 0, 1), so the transposed row 3 adds nothing and w stays 1.
    rotation.m[12] = rotation.m[13] = rotation.m[14] = 0.0f;
    vekMatrixTranspose(&rotation);
    vekVec3 local;
    vekVec3Subtract(&local, p, &translation);
    return vekVec3TransformCoord(out, &local, &rotation);
}

vekMatrix* vekMatrixFromBasis(vekMatrix* out, const vekVec3* direction, const vekVec3* up)
{
    vekVec3 row2 = *direction;
    vekVec3 row1 = *up;
    vekVec3 row0;
    vekVec3Normalize(&row2);
    vekVec3Normalize(&row1);
    // row0 = up x direction, then row1 is rebuilt as direction x row0 so it is perpendicular even
    // when up was not; e.g. direction (0, 0, 1) and up (0, 1, 0) give rows (1, 0, 0), (0, 1, 0),
    // (0, 0, 1). Normalizing a zero cross product gives zero, hence zero rows for degenerate
    // input.
    vekVec3Normalize(vekVec3Cross(&row0, &row1, &row2));
    vekVec3Normalize(vekVec3Cross(&row1, &row2, &row0));
    SetRow(out, 0, row0, 0.0f);
    SetRow(out, 1, row1, 0.0f);
    SetRow(out, 2, row2, 0.0f);
    return out;
}

vekMatrix* vekMatrixPerspective(vekMatrix* out, float nearPlane, float farPlane, float fieldOfView, float aspect)
{
    // h = cot(fov / 2): fov = pi / 2 gives h = 1, and aspect 2 then gives w = 0.5.
    const float h = std::cos(fieldOfView * 0.5f) / std::sin(fieldOfView * 0.5f);
    const float w = h / aspect;
    // With z' = q z - q near and w' = z, depth near maps to 0 and far to (q far - q near) / far =
    // 1.
    const float q = farPlane / (farPlane - nearPlane);
    for (float& e : out->m)
        e = 0.0f;
    out->m[0] = w;
    out->m[5] = h;
    out->m[10] = q;
    // Copies view-space z into w for the perspective divide.
    out->m[11] = 1.0f;
    out->m[14] = -q * nearPlane;
    return out;
}

vekMatrix* vekMatrixLookAt(vekMatrix* out, const vekVec3* eye, const vekVec3* target, const vekVec3* up)
{
    vekVec3 z, x, y;
    vekVec3Normalize(vekVec3Subtract(&z, target, eye));
    // Axes: z forward, x = up x z, y = z x x. y is taken from the unnormalized x, which changes
    // only its length, and both are normalized afterwards.
    vekVec3Cross(&x, up, &z);
    vekVec3Cross(&y, &z, &x);
    vekVec3Normalize(&x);
    vekVec3Normalize(&y);
    const vekVec3 e = *eye; // eye may live inside out
    float* m = out->m;
    m[0] = x.x;
    m[1] = y.x;
    m[2] = z.x;
    m[3] = 0.0f;
    m[4] = x.y;
    m[5] = y.y;
    m[6] = z.y;
    m[7] = 0.0f;
    m[8] = x.z;
    m[9] = y.z;
    m[10] = z.z;
    m[11] = 0.0f;
    // The axes sit in the columns (the transposed rotation), and the translation is minus the eye
    // projected on each axis, so the eye maps to the origin.
    m[12] = -Dot3(x, e);
    m[13] = -Dot3(y, e);
    m[14] = -Dot3(z, e);
    m[15] = 1.0f;
    return out;
}

// ---------------------------------------------------------------------------
// Quaternions

void vekQuaternion::Identity() { *this = vekQuaternion(); }

void vekQuaternion::Add(const vekQuaternion* q)
{
    x += q->x;
    y += q->y;
    z += q->z;
    w += q->w;
}

void vekQuaternion::Subtract(const vekQuaternion* q)
{
    x -= q->x;
    y -= q->y;
    z -= q->z;
    w -= q->w;
}

float vekQuaternion::Dot(const vekQuaternion* a, const vekQuaternion* b)
{
    return a->x * b->x + a->y * b->y + a->z * b->z + a->w * b->w;
}

float vekQuaternion::CosAngle(const vekQuaternion* a, const vekQuaternion* b)
{
    const float lengths = Length(*a) * Length(*b);
    return lengths == 0.0f ? 0.0f : Dot(a, b) / lengths;
}

void vekQuaternion::Normalize()
{
    const float len = Length(*this);
    if (len == 0.0f)
        return;
    const float inv = 1.0f / len;
    *this = vekQuaternion(x * inv, y * inv, z * inv, w * inv);
}

void vekQuaternion::Invert(const vekQuaternion* q)
{
    // The squared length: for a unit quaternion this is 1 and the inverse is the plain conjugate.
    const float norm = Dot(q, q);
    if (norm == 0.0f) {
        *this = vekQuaternion(0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    const float inv = 1.0f / norm;
    *this = vekQuaternion(-q->x * inv, -q->y * inv, -q->z * inv, q->w * inv);
}

void vekQuaternion::NormalizedConjugate()
{
    const float len = Length(*this);
    if (len == 0.0f)
        return;
    const float s = 1.0f / len;
    *this = vekQuaternion(s * x, -s * y, -s * z, s * w);
}

vekQuaternion* vekQuaternion::Multiply(vekQuaternion* out, const vekQuaternion* a, const vekQuaternion* b)
{
    // Standard Hamilton product, computed into a local so out may alias a or b.
    const vekQuaternion product(
        a->w * b->x + a->x * b->w + a->y * b->z - a->z * b->y, a->w * b->y - a->x * b->z + a->y * b->w + a->z * b->x,
        a->w * b->z + a->x * b->y - a->y * b->x + a->z * b->w, a->w * b->w - a->x * b->x - a->y * b->y - a->z * b->z);
    *out = product;
    return out;
}

void vekQuaternion::MultiplyInPlace(const vekQuaternion* b) { Multiply(this, this, b); }

bool vekQuaternion::NearlyEqual(const vekQuaternion* q, float tolerance) const
{
    return std::fabs(x - q->x) <= tolerance && std::fabs(y - q->y) <= tolerance && std::fabs(z - q->z) <= tolerance &&
           std::fabs(w - q->w) <= tolerance;
}

void vekQuaternion::FromAxisAngle(const vekVec3* axis, float angle)
{
    // A near-zero axis yields the identity instead of normalizing noise.
    if (Dot3(*axis, *axis) < 0.0001f) {
        Identity();
        return;
    }
    vekVec3 n = *axis;
    vekVec3Normalize(&n);
    // Half-angle form: axis (0, 0, 2) and angle pi give (0, 0, 1, 0).
    const float s = std::sin(angle * 0.5f);
    *this = vekQuaternion(n.x * s, n.y * s, n.z * s, std::cos(angle * 0.5f));
}

void vekQuaternion::ToAxisAngle(vekVec3* axis, float* angle) const
{
    // Rounding can push w of a unit quaternion just past 1.
    const float a = 2.0f * std::acos(std::fmax(-1.0f, std::fmin(1.0f, w)));
    *angle = a;
    // At angle near 0, sin(a / 2) is near 0 and any axis is valid, so a fixed axis avoids the
    // division.
    if (std::fabs(a) < 0.000001f) {
        *axis = vekVec3(0.0f, 1.0f, 0.0f);
        return;
    }
    const float inv = 1.0f / std::sin(a * 0.5f);
    *axis = vekVec3(x * inv, y * inv, z * inv);
}

void vekQuaternion::Exp()
{
    // Exponential of a pure quaternion (v, 0) with theta = |v|: gives (sin(theta) v / theta,
    // cos(theta)); the incoming w is overwritten.
    const float theta = std::sqrt(x * x + y * y + z * z);
    if (theta != 0.0f) {
        const float s = std::sin(theta) / theta;
        x *= s;
        y *= s;
        z *= s;
    }
    w = std::cos(theta);
}

void vekQuaternion::LogDifference(const vekQuaternion* a, const vekQuaternion* b)
{
    // Compares the pointers, not the values; equal values in two objects go the full way.
    if (a == b) {
        Identity();
        return;
    }
    vekQuaternion r;
    r.Invert(a);
    r.MultiplyInPlace(b);
    // For unit a and b, r = a^-1 b has w equal to their dot product c and vector length v = sin of
    // half the angle, so atan(v / c) is that half angle. For example, a = identity and b = (0, 0,
    // 0.707, 0.707) give angle pi / 4 and a result of (0, 0, pi / 4, 0).
    const float c = CosAngle(a, b);
    const float v = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
    const float angle = (c == 0.0f) ? kPi * 0.5f : std::atan(v / c);
    const float s = (v == 0.0f) ? angle : angle / v;
    *this = vekQuaternion(r.x * s, r.y * s, r.z * s, 0.0f);
}

vekQuaternion* vekQuaternion::Slerp(vekQuaternion* out, const vekQuaternion* a, const vekQuaternion* b, float t,
                                    int spin, bool keepSign)
{
    float c = Dot(a, b);
    bool flip = false;
    // q and -q are the same rotation; negating b's weight when the dot is negative interpolates
    // the short way round.
    if (c < 0.0f && !keepSign) {
        c = -c;
        flip = true;
    }
    float ka, kb;
    // Nearly parallel inputs use linear weights, since sin(theta) is near 0 and would blow up the
    // division.
    if (1.0f - std::fabs(c) < 0.000001f) {
        ka = 1.0f - t;
        kb = t;
    } else {
        const float theta = std::acos(c);
        // spin adds half turns to the path swept. At t = 0 the weights are (1, 0); at t = 1 with
        // spin 0 they are (0, 1).
        const float phi = theta + static_cast<float>(spin) * kPi;
        const float invSin = 1.0f / std::sin(theta);
        ka = std::sin(theta - t * phi) * invSin;
        kb = std::sin(t * phi) * invSin;
    }
    if (flip)
        kb = -kb;
    *out = vekQuaternion(ka * a->x + kb * b->x, ka * a->y + kb * b->y, ka * a->z + kb * b->z, ka * a->w + kb * b->w);
    return out;
}

void vekQuaternion::FromMatrix(const vekMatrix* mat, float sign)
{
    const float* m = mat->m;
    const float m00 = m[0], m01 = m[1], m02 = m[2];
    const float m10 = m[4], m11 = m[5], m12 = m[6];
    const float m20 = m[8], m21 = m[9], m22 = m[10];
    const float trace = m00 + m11 + m22;

    // Each candidate is the magnitude of one component taken from the diagonal; a radicand pushed
    // to 0 or below by rounding gives 0. The identity gives cw = 1 and cx = cy = cz = 0.
    auto candidate = [](float radicand) { return radicand > 0.0f ? std::sqrt(radicand) * 0.5f : 0.0f; };
    const float cw = candidate(trace + 1.0f);
    const float cx = candidate(2.0f * m00 + 1.0f - trace);
    const float cy = candidate(2.0f * m11 + 1.0f - trace);
    const float cz = candidate(2.0f * m22 + 1.0f - trace);

    // When w is not the largest component it may be 0 (a half turn), so the
    // other two components are taken from the symmetric sums, divided by the
    // winning component, rather than divided by w.
    if (cw >= cx && cw >= cy && cw >= cz) {
        w = cw;
        const float d = 4.0f * w;
        x = (m12 - m21) / d;
        y = (m20 - m02) / d;
        z = (m01 - m10) / d;
    } else if (cx >= cy && cx >= cz) {
        x = cx;
        const float d = 4.0f * x;
        w = (m12 - m21) / d;
        y = (m01 + m10) / d;
        z = (m02 + m20) / d;
    } else if (cy >= cz) {
        y = cy;
        const float d = 4.0f * y;
        w = (m20 - m02) / d;
        x = (m01 + m10) / d;
        z = (m12 + m21) / d;
    } else {
        z = cz;
        const float d = 4.0f * z;
        w = (m01 - m10) / d;
        x = (m02 + m20) / d;
        y = (m12 + m21) / d;
    }
    // Only w carries the requested sign; -2 is treated as -1.
    w *= (sign == -2.0f) ? -1.0f : sign;
}

void vekQuaternion::ToMatrix(vekMatrix* out) const
{
    const float xx = x * x, yy = y * y, zz = z * z, ww = w * w;
    const float xy = x * y, xz = x * z, yz = y * z;
    const float xw = x * w, yw = y * w, zw = z * w;
    float* m = out->m;
    // The diagonal uses the squared terms directly, so a non-unit quaternion produces a matrix
    // scaled by its squared length rather than a pure rotation.
    m[0] = xx + ww - yy - zz;
    m[1] = 2.0f * (xy - zw);
    m[2] = 2.0f * (xz + yw);
    m[3] = 0.0f;
    m[4] = 2.0f * (xy + zw);
    m[5] = ww - xx + yy - zz;
    m[6] = 2.0f * (yz - xw);
    m[7] = 0.0f;
    m[8] = 2.0f * (xz - yw);
    m[9] = 2.0f * (yz + xw);
    m[10] = ww - xx - yy + zz;
    m[11] = 0.0f;
    m[12] = m[13] = m[14] = 0.0f;
    m[15] = 1.0f;
}

// ---------------------------------------------------------------------------
// Matrix pairs

namespace {

// The last rotation built; an unknown order code reuses it.
vekMatrix s_lastRotation;

} // namespace

void vekMatrixPair::BuildRotationMatrices(float yaw, float pitch, float roll, int order, bool before)
{
    // Default-constructed as identities, so only the four elements of each plane rotation need
    // setting.
    vekMatrix ry, rx, rz;
    const float cy = std::cos(yaw), sy = std::sin(yaw);
    ry.m[0] = cy;
    ry.m[2] = -sy;
    ry.m[8] = sy;
    ry.m[10] = cy;
    const float cp = std::cos(pitch), sp = std::sin(pitch);
    rx.m[5] = cp;
    rx.m[6] = sp;
    rx.m[9] = -sp;
    rx.m[10] = cp;
    const float cr = std::cos(roll), sr = std::sin(roll);
    rz.m[0] = cr;
    rz.m[1] = sr;
    rz.m[4] = -sr;
    rz.m[5] = cr;

    // The row for each order code lists the three factors in product order; for example, code 4
    // computes rz x ry x rx.
    const vekMatrix* factors[6][3] = {
        {&ry, &rx, &rz}, {&ry, &rz, &rx}, {&rx, &ry, &rz}, {&rx, &rz, &ry}, {&rz, &ry, &rx}, {&rz, &rx, &ry},
    };
    // An order outside 0 to 5 leaves s_lastRotation as the previous call built it, which is the
    // identity before any call.
    if (order >= 0 && order < 6) {
        vekMatrixMultiply(&s_lastRotation, factors[order][0], factors[order][1]);
        vekMatrixMultiply(&s_lastRotation, &s_lastRotation, factors[order][2]);
    }

    // Since points are row vectors, R x second applies R to a point before second, and second x R
    // applies it after.
    if (before) {
        vekMatrixMultiply(&second, &s_lastRotation, &second);
    } else {
        vekMatrixMultiply(&second, &second, &s_lastRotation);
    }
    const vekVec3 row1 = Row(second, 1), row2 = Row(second, 2);
    vekVec3 row0;
    // Row 0 is replaced by row1 x row2, so any scale or drift held in row 0 is discarded and the
    // first three rows keep a consistent handedness.
    vekVec3Cross(&row0, &row1, &row2);
    second.m[0] = row0.x;
    second.m[1] = row0.y;
    second.m[2] = row0.z;
}

// ---------------------------------------------------------------------------
// Colours

vekColour* vekColourFromArgb(vekColour* out, std::uint32_t argb)
{
    // The scale is 1 / 255, so a channel of 0xFF becomes 1.0 and 0x80 about 0.502.
    const float k = 0.003921569f;
    out->a = static_cast<float>((argb >> 24) & 0xFF) * k;
    out->r = static_cast<float>((argb >> 16) & 0xFF) * k;
    out->g = static_cast<float>((argb >> 8) & 0xFF) * k;
    out->b = static_cast<float>(argb & 0xFF) * k;
    return out;
}
