/*
 * Converts between a frame's rest pose (position, quaternion, per-row scale) and the row-major
 * affine matrix the header describes. RotationToMatrix builds the upper 3 x 3 block from a
 * quaternion, and RotationFromMatrix inverts it. SetLocalMatrix splits a matrix into row scales
 * and a pure rotation, then passes the rotation to RotationFromMatrix. LocalMatrix rebuilds the
 * matrix from the stored fields, so SetLocalMatrix followed by LocalMatrix returns the input up to
 * float rounding. All arithmetic runs in double and is stored as float.
 */
#include "vekdoc.h"

#include <cmath>

namespace vekdoc {

// Only the upper 3 x 3 block (indices 0-2, 4-6, 8-10) is read, so the translation row and the
// fourth column have no effect.
Quat RotationFromMatrix(const float m[16])
{
    // ToMatrix puts 2(yz + xw) at 9 and 2(yz - xw) at 6, 2(xz + yw) at 2 and 2(xz - yw) at 8,
    // 2(xy + zw) at 4 and 2(xy - zw) at 1. The largest of the four squared components is taken
    // from the diagonal, the others from these sums and differences.
    const double m00 = m[0], m01 = m[1], m02 = m[2];
    const double m10 = m[4], m11 = m[5], m12 = m[6];
    const double m20 = m[8], m21 = m[9], m22 = m[10];
    // With a unit quaternion, 4w^2 = 1 + trace and 4x^2 = 1 + 2*m00 - trace, so trace >= m00
    // exactly when w^2 >= x^2. Each branch therefore picks the largest squared component, which is
    // at least 1/4 because the four sum to 1, and the divisor 4 * that component stays far from
    // zero.
    const double trace = m00 + m11 + m22;
    double x, y, z, w;
    if (trace >= m00 && trace >= m11 && trace >= m22) {
        // fmax keeps rounding from passing a slightly negative value to sqrt. For the identity,
        // trace = 3 gives w = sqrt(4) / 2 = 1 and x = y = z = 0.
        w = std::sqrt(std::fmax(0.0, 1.0 + trace)) / 2.0;
        x = (m21 - m12) / (4.0 * w);
        y = (m02 - m20) / (4.0 * w);
        z = (m10 - m01) / (4.0 * w);
    } else if (m00 >= m11 && m00 >= m22) {
        x = std::sqrt(std::fmax(0.0, 1.0 + m00 - m11 - m22)) / 2.0;
        w = (m21 - m12) / (4.0 * x);
        y = (m01 + m10) / (4.0 * x);
        z = (m02 + m20) / (4.0 * x);
    } else if (m11 >= m22) {
        y = std::sqrt(std::fmax(0.0, 1.0 - m00 + m11 - m22)) / 2.0;
        w = (m02 - m20) / (4.0 * y);
        x = (m01 + m10) / (4.0 * y);
        z = (m12 + m21) / (4.0 * y);
    } else {
        z = std::sqrt(std::fmax(0.0, 1.0 - m00 - m11 + m22)) / 2.0;
        w = (m10 - m01) / (4.0 * z);
        x = (m02 + m20) / (4.0 * z);
        y = (m12 + m21) / (4.0 * z);
    }
    // Dividing by the length removes the drift of a matrix that is only nearly orthonormal. The
    // sign factor picks, of q and -q (the same rotation), the one with w >= 0; w exactly 0 keeps
    // its sign.
    const double length = std::sqrt(x * x + y * y + z * z + w * w);
    const double s = (w < 0.0 ? -1.0 : 1.0) / length;
    return Quat{static_cast<float>(x * s), static_cast<float>(y * s), static_cast<float>(z * s),
                static_cast<float>(w * s)};
}

void RotationToMatrix(const Quat& q, float out[16])
{
    const double x = q.x, y = q.y, z = q.z, w = q.w;
    // Rows follow the row-vector convention. For q = (0, 0, 0, 1) this gives the identity, and for
    // a 90-degree turn about z, q = (0, 0, s, s) with s = sqrt(0.5), row 0 becomes (0, -1, 0).
    const double r[16] = {
        x * x + w * w - y * y - z * z,
        2 * (x * y - z * w),
        2 * (x * z + y * w),
        0,
        2 * (x * y + z * w),
        w * w - x * x + y * y - z * z,
        2 * (y * z - x * w),
        0,
        2 * (x * z - y * w),
        2 * (y * z + x * w),
        w * w - x * x - y * y + z * z,
        0,
        0,
        0,
        0,
        1,
    };
    for (int i = 0; i < 16; ++i)
        out[i] = static_cast<float>(r[i]);
}

bool Frame::SetLocalMatrix(const float m[16])
{
    const double tolerance = 1e-4;
    // Every test before the assignments at the end can return false, so a rejected matrix leaves
    // the frame untouched. The fourth column is compared to (0, 0, 0, 1) within 1e-4.
    if (std::fabs(m[3]) > tolerance || std::fabs(m[7]) > tolerance || std::fabs(m[11]) > tolerance ||
        std::fabs(m[15] - 1.0) > tolerance)
        return false;
    double rows[3][3];
    double scales[3];
    for (int r = 0; r < 3; ++r) {
        const double a = m[4 * r], b = m[4 * r + 1], c = m[4 * r + 2];
        scales[r] = std::sqrt(a * a + b * b + c * c);
        // Written as !(x > 1e-12), so a NaN length fails as well as a zero one. A row (2, 0, 0)
        // gives scale 2 and the unit row (1, 0, 0).
        if (!(scales[r] > 1e-12) || !std::isfinite(scales[r]))
            return false;
        // Rows of a rotation in floats are of unit length only to rounding; a scale that close to 1
        // is 1, so that pure rotations need no scale keys.
        if (std::fabs(scales[r] - 1.0) < 1e-5)
            scales[r] = 1.0;
        rows[r][0] = a / scales[r];
        rows[r][1] = b / scales[r];
        rows[r][2] = c / scales[r];
    }
    // Tests the row pairs (0,1), (1,2) and (2,0). Three unit rows that are pairwise orthogonal
    // within the tolerance leave no room for a shear.
    for (int r = 0; r < 3; ++r) {
        const double* u = rows[r];
        const double* v = rows[(r + 1) % 3];
        if (std::fabs(u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) > tolerance)
            return false;
    }
    const double det = rows[0][0] * (rows[1][1] * rows[2][2] - rows[1][2] * rows[2][1]) -
                       rows[0][1] * (rows[1][0] * rows[2][2] - rows[1][2] * rows[2][0]) +
                       rows[0][2] * (rows[1][0] * rows[2][1] - rows[1][1] * rows[2][0]);
    // A mirrored matrix, with row 0 = (-1, 0, 0), has determinant -1. Negating row 0 and its scale
    // gives rotation row (1, 0, 0) with scale x = -1, so RotationFromMatrix only ever sees
    // determinant +1.
    if (det < 0.0) {
        scales[0] = -scales[0];
        for (double& e : rows[0])
            e = -e;
    }
    float rotation[16] = {};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            rotation[4 * r + c] = static_cast<float>(rows[r][c]);
    rotation[15] = 1.0f;
    // this-> is needed because the local array named rotation hides the member.
    this->rotation = RotationFromMatrix(rotation);
    scale = Vec3{static_cast<float>(scales[0]), static_cast<float>(scales[1]), static_cast<float>(scales[2])};
    position = Vec3{m[12], m[13], m[14]};
    return true;
}

void Frame::LocalMatrix(float out[16]) const
{
    // RotationToMatrix also writes the identity fourth row and column, so only the translation is
    // left to fill in.
    RotationToMatrix(rotation, out);
    const float s[3] = {scale.x, scale.y, scale.z};
    // Scaling row r by s[r] is scale x rotation for row vectors, the inverse of the division in
    // SetLocalMatrix.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[4 * r + c] *= s[r];
    out[12] = position.x;
    out[13] = position.y;
    out[14] = position.z;
}

} // namespace vekdoc
