// Vectors, matrices, quaternions and colours.
//
// Conventions: points are row vectors transformed as p' = p x M; a matrix is
// row-major with element (r, c) at m[4r + c] and its translation in row 3
// (elements 12, 13, 14). Quaternions are stored x, y, z, w. Every function that
// writes through an output pointer may be given an input as that output.
#ifndef VEKMATH_H
#define VEKMATH_H

#include <cstdint>
#include <type_traits>

struct vekVec3
{
    float x, y, z;

    vekVec3() : x(0.0f), y(0.0f), z(0.0f) {}
    vekVec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
};

struct vekMatrix
{
    float m[16]; // element (r, c) at m[4 * r + c]

    vekMatrix() { Identity(); }

    void Init() { Identity(); }
    void Identity();
};

struct vekQuaternion
{
    float x, y, z, w;

    vekQuaternion() : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}
    vekQuaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    void Identity();
    void Add(const vekQuaternion* q);      // component-wise, in place
    void Subtract(const vekQuaternion* q); // component-wise, in place

    static float Dot(const vekQuaternion* a, const vekQuaternion* b);
    // Dot(a, b) / (|a| |b|); 0 when either quaternion has length 0.
    static float CosAngle(const vekQuaternion* a, const vekQuaternion* b);

    // q / |q|; a quaternion of length 0 is left as it is.
    void Normalize();
    // this = (-x, -y, -z, w) / |q|^2 of q; the zero quaternion gives zero.
    void Invert(const vekQuaternion* q);
    // (s x, -s y, -s z, s w) with s = 1 / |q|; a zero quaternion stays zero.
    void NormalizedConjugate();

    // out = a (x) b, the Hamilton product.
    static vekQuaternion* Multiply(vekQuaternion* out, const vekQuaternion* a, const vekQuaternion* b);
    void MultiplyInPlace(const vekQuaternion* b); // this = this (x) b

    bool NearlyEqual(const vekQuaternion* q, float tolerance) const;

    // Identity when the axis's squared length is below 0.0001.
    void FromAxisAngle(const vekVec3* axis, float angle);
    // Axis (0, 1, 0) when the angle is below 0.000001 in magnitude.
    void ToAxisAngle(vekVec3* axis, float* angle) const;

    // In place, on a quaternion whose vector part carries the angle.
    void Exp();
    // this = log of a^-1 (x) b as (axis * angle, 0); the identity when a and b
    // are the same object.
    void LogDifference(const vekQuaternion* a, const vekQuaternion* b);

    // Spherical interpolation from a (t = 0) to b (t = 1) with spin extra half
    // turns; unless keepSign is set, a negative dot product takes the short arc.
    static vekQuaternion* Slerp(vekQuaternion* out, const vekQuaternion* a, const vekQuaternion* b, float t, int spin,
                                bool keepSign);

    // From a rotation matrix; w is multiplied by sign (-2 counts as -1). The
    // inverse of ToMatrix up to conjugation: FromMatrix(ToMatrix(q)) = +-(-x, -y, -z, w).
    void FromMatrix(const vekMatrix* m, float sign);
    void ToMatrix(vekMatrix* out) const;
};

struct vekMatrixPair
{
    vekMatrix first;  // kept beside the applied matrix, never applied
    vekMatrix second; // the applied matrix

    // Builds the rotation R from yaw (about y), pitch (about x) and roll (about
    // z) in the product order given by order (0 YXZ, 1 YZX, 2 XYZ, 3 XZY, 4 ZYX,
    // 5 ZXY; other codes reuse the previous call's R), then second = R x second
    // when before is set, else second x R; row 0 of second then becomes
    // row 1 x row 2.
    void BuildRotationMatrices(float yaw, float pitch, float roll, int order, bool before);
};

struct vekColour
{
    float r, g, b, a;

    vekColour() : r(0.0f), g(0.0f), b(0.0f), a(1.0f) {}
    vekColour(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}
};

static_assert(sizeof(vekVec3) == 3 * sizeof(float));
static_assert(sizeof(vekQuaternion) == 4 * sizeof(float));
static_assert(sizeof(vekMatrix) == 16 * sizeof(float));
static_assert(sizeof(vekColour) == 4 * sizeof(float));
static_assert(std::is_standard_layout_v<vekVec3> && std::is_trivially_copyable_v<vekVec3>);
static_assert(std::is_standard_layout_v<vekQuaternion> && std::is_trivially_copyable_v<vekQuaternion>);
static_assert(std::is_standard_layout_v<vekMatrix> && std::is_trivially_copyable_v<vekMatrix>);
static_assert(std::is_standard_layout_v<vekColour> && std::is_trivially_copyable_v<vekColour>);

// Vectors.
vekVec3* vekVec3Add(vekVec3* out, const vekVec3* a, const vekVec3* b);
vekVec3* vekVec3Subtract(vekVec3* out, const vekVec3* a, const vekVec3* b);
vekVec3* vekVec3Scale(vekVec3* out, const vekVec3* v, float s);
vekVec3* vekVec3Cross(vekVec3* out, const vekVec3* a, const vekVec3* b);
float vekVec3Dot(const vekVec3* a, const vekVec3* b);
// In place; a vector of length 0 becomes (0, 0, 0).
vekVec3* vekVec3Normalize(vekVec3* v);
// out = (p, 1) x m, x, y and z divided by the resulting w. Inline: skinning calls it for every
// vertex and bone.
inline vekVec3* vekVec3TransformCoord(vekVec3* out, const vekVec3* p, const vekMatrix* m)
{
    const float* e = m->m;
    const float x = p->x * e[0] + p->y * e[4] + p->z * e[8] + e[12];
    const float y = p->x * e[1] + p->y * e[5] + p->z * e[9] + e[13];
    const float z = p->x * e[2] + p->y * e[6] + p->z * e[10] + e[14];
    const float w = p->x * e[3] + p->y * e[7] + p->z * e[11] + e[15];
    // An affine matrix gives w = 1: the same result without the divisions.
    *out = w == 1.0f ? vekVec3(x, y, z) : vekVec3(x / w, y / w, z / w);
    return out;
}
// out = (v, 0) x m (no translation), scaled by 1 / m[15]; for directions and normals.
inline vekVec3* vekProjectPoint(const vekMatrix* m, const vekVec3* v, vekVec3* out)
{
    const float* e = m->m;
    const float x = v->x * e[0] + v->y * e[4] + v->z * e[8];
    const float y = v->x * e[1] + v->y * e[5] + v->z * e[9];
    const float z = v->x * e[2] + v->y * e[6] + v->z * e[10];
    if (e[15] == 1.0f) {
        *out = vekVec3(x, y, z);
        return out;
    }
    const float inv = 1.0f / e[15];
    *out = vekVec3(x * inv, y * inv, z * inv);
    return out;
}
// Tolerance 0 is an exact comparison; otherwise each |difference| <= tolerance.
bool vekVec3WithinTolerance(const vekVec3* p, float x, float y, float z, float tolerance);
bool vekVectorNearlyEqual(const vekVec3* a, const vekVec3* b, float tolerance);

// Matrices.
vekMatrix* vekMatrixTranslation(vekMatrix* out, float tx, float ty, float tz);
vekMatrix* vekMatrixScaling(vekMatrix* out, float sx, float sy, float sz);
vekMatrix* vekMatrixMultiply(vekMatrix* out, const vekMatrix* a, const vekMatrix* b); // a x b
vekMatrix* vekMatrixMultiplyCopy(vekMatrix* out, const vekMatrix* a, const vekMatrix* b);
vekMatrix* vekMatrixMultiplyInPlace(vekMatrix* self, const vekMatrix* m); // self = self x m
vekMatrix* vekMatrixTranspose(vekMatrix* m);                              // in place

// Crout LU decomposition with partial pivoting and implicit row scaling, in
// place; rowPermutation receives the row interchanges and parity +-1 their
// parity. A zero row is tolerated and a zero pivot becomes 1.0e-20.
void vekMatrixLUDecompose(vekMatrix* a, int rowPermutation[4], float* parity);
// Solves lu x = b in place in b for a decomposition from vekMatrixLUDecompose.
void vekMatrixLUBackSubstitute(const vekMatrix* lu, const int rowPermutation[4], float b[4]);
// out = m^-1; a singular matrix gives very large numbers rather than a failure.
vekMatrix* vekMatrixInverse(vekMatrix* out, const vekMatrix* m);

// For m with a pure rotation in its upper 3 x 3 block: undoes m's translation
// and then its rotation.
vekVec3* vekMatrixInverseTransformPoint(vekVec3* out, const vekMatrix* m, const vekVec3* p);
// Rows 0 to 2 become an orthonormal basis (column 3 zero) with row 2 along
// direction and row 1 towards up; row 3 is left as it is. Zero-length inputs,
// or a direction along up, give zero rows instead of NaN.
vekMatrix* vekMatrixFromBasis(vekMatrix* out, const vekVec3* direction, const vekVec3* up);
// Left-handed perspective projection; fieldOfView is vertical, in radians;
// aspect = width / height.
vekMatrix* vekMatrixPerspective(vekMatrix* out, float nearPlane, float farPlane, float fieldOfView, float aspect);
// Left-handed view matrix looking from eye towards target.
vekMatrix* vekMatrixLookAt(vekMatrix* out, const vekVec3* eye, const vekVec3* target, const vekVec3* up);

// Colours: a packed A8R8G8B8 value, each channel scaled to 0..1.
vekColour* vekColourFromArgb(vekColour* out, std::uint32_t argb);

// Engine-wide matrices, all identity at start-up.
extern vekMatrix g_vekIdentityMatrix;
extern vekMatrix g_vekViewProjMatrix;
extern vekMatrix g_vekViewMatrix;
extern vekMatrix g_vekInvViewMatrix;
extern vekMatrix g_vekProjMatrix;
extern vekMatrix g_vekMatrixScratch;

#endif // VEKMATH_H
