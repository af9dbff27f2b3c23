/*
 * Supplies vector helpers, 4 x 4 affine matrices and MeshBuilder, which turns simple shapes into
 * per-material triangle lists and then a vekdoc::Mesh. Matrices use row vectors: a point is
 * transformed as p * M, translation sits in m[12..14], and A * B applies A first. Each shape
 * helper emits vertices through Vertex, which applies the top of the transform stack and tags the
 * vertex with the current bone weights. Triangle fixes each face's winding from its vertex
 * normals, so callers may pass corners in either order. Build keeps only referenced vertices,
 * quantises them and normalises their weights, and Triangulate ear-clips outlines for caps and
 * panels.
 */
#include "geometry.h"

#include <algorithm>
#include <cmath>

namespace contentgen {

namespace {

constexpr float kPi = 3.14159265358979f;

// Determinant of the upper-left 3 x 3 block, expanded along the first row. The translation row
// does not take part.
float Det3(const float* m)
{
    return m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
           m[2] * (m[4] * m[9] - m[5] * m[8]);
}

// rect is {u0, v0, u1, v1}, and axis 0 picks u, axis 1 picks v. For rect {0.25, 0, 0.5, 1}, axis 0
// and t = 0.5, the result is 0.375.
float MapRange(const float rect[4], int axis, float t) { return rect[axis] + (rect[axis + 2] - rect[axis]) * t; }

} // namespace

float Dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

V3 Cross(const V3& a, const V3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

float Length(const V3& a) { return std::sqrt(Dot(a, a)); }

V3 Normalize(const V3& a)
{
    const float l = Length(a);
    // Vectors shorter than 1e-12 become the zero vector rather than dividing by nearly zero, so
    // degenerate input gives {} downstream.
    return l > 1e-12f ? a * (1.0f / l) : V3{};
}

V3 Lerp(const V3& a, const V3& b, float t) { return a + (b - a) * t; }

// Only the translation row is set. Point adds that row, and Direction ignores it.
M4 M4::Translation(const V3& t)
{
    M4 r;
    r.m[12] = t.x;
    r.m[13] = t.y;
    r.m[14] = t.z;
    return r;
}

M4 M4::Scale(const V3& s)
{
    M4 r;
    r.m[0] = s.x;
    r.m[5] = s.y;
    r.m[10] = s.z;
    return r;
}

// With row vectors: y' = y c - z s and z' = y s + z c. RotY and RotZ follow the same pattern about
// their own axes.
M4 M4::RotX(float a)
{
    M4 r;
    const float c = std::cos(a), s = std::sin(a);
    r.m[5] = c;
    r.m[6] = s;
    r.m[9] = -s;
    r.m[10] = c;
    return r;
}

M4 M4::RotY(float a)
{
    M4 r;
    const float c = std::cos(a), s = std::sin(a);
    r.m[0] = c;
    r.m[2] = -s;
    r.m[8] = s;
    r.m[10] = c;
    return r;
}

M4 M4::RotZ(float a)
{
    M4 r;
    const float c = std::cos(a), s = std::sin(a);
    r.m[0] = c;
    r.m[1] = s;
    r.m[4] = -s;
    r.m[5] = c;
    return r;
}

// Each row is the image of a unit axis, and o is the image of the origin. For example, Point({1,
// 0, 0}) gives x + o.
M4 M4::Basis(const V3& x, const V3& y, const V3& z, const V3& o)
{
    M4 r;
    const V3 rows[4] = {x, y, z, o};
    for (int i = 0; i < 4; i++) {
        r.m[4 * i] = rows[i].x;
        r.m[4 * i + 1] = rows[i].y;
        r.m[4 * i + 2] = rows[i].z;
    }
    return r;
}

// Maps a unit shape along +y (y from 0 to 1, radius 1) onto the segment from a to b, with the
// given radius across it. The helper axis switches to x when d is nearly along z, so the cross
// product does not vanish. If a equals b, d is zero and the cross-axes collapse to zero.
M4 M4::Segment(const V3& a, const V3& b, float radius)
{
    const V3 axis = b - a;
    const V3 d = Normalize(axis);
    const V3 helper = std::fabs(d.z) < 0.9f ? V3{0, 0, 1} : V3{1, 0, 0};
    const V3 x = Normalize(Cross(d, helper));
    const V3 z = Cross(x, d);
    return Basis(x * radius, axis, z * radius, a);
}

// Row-major product. Because vectors are rows, p * (A * B) applies A and then B. Push relies on
// this so that a pushed matrix acts in the parent's local space.
M4 M4::operator*(const M4& o) const
{
    M4 r;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            float s = 0;
            for (int k = 0; k < 4; k++)
                s += m[4 * i + k] * o.m[4 * k + j];
            r.m[4 * i + j] = s;
        }
    return r;
}

// Uses an implicit w of 1 and no perspective divide, so only the affine part counts.
V3 M4::Point(const V3& p) const
{
    return {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
            p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
}

V3 M4::Direction(const V3& d) const
{
    return {d.x * m[0] + d.y * m[4] + d.z * m[8], d.x * m[1] + d.y * m[5] + d.z * m[9],
            d.x * m[2] + d.y * m[6] + d.z * m[10]};
}

// Dividing by the determinant would only scale the result, and Normalize removes scale, so only
// its sign is applied. That keeps normals outward under mirroring transforms, where the
// determinant is negative.
V3 M4::Normal(const V3& n) const
{
    // n x (M^-1)^T = n x C / det, C the cofactor matrix of the upper 3 x 3 block.
    const float c[9] = {
        m[5] * m[10] - m[6] * m[9], m[6] * m[8] - m[4] * m[10], m[4] * m[9] - m[5] * m[8],
        m[2] * m[9] - m[1] * m[10], m[0] * m[10] - m[2] * m[8], m[1] * m[8] - m[0] * m[9],
        m[1] * m[6] - m[2] * m[5],  m[2] * m[4] - m[0] * m[6],  m[0] * m[5] - m[1] * m[4],
    };
    const V3 r{n.x * c[0] + n.y * c[3] + n.z * c[6], n.x * c[1] + n.y * c[4] + n.z * c[7],
               n.x * c[2] + n.y * c[5] + n.z * c[8]};
    return Normalize(Det3(m) < 0 ? -r : r);
}

// Inverts only the affine part. The 3 x 3 block comes from the adjugate over the determinant, and
// the translation is minus the old origin pushed through the new 3 x 3. A singular matrix gives a
// zero 3 x 3 block instead of infinities.
M4 M4::Inverse() const
{
    const float det = Det3(m);
    const float id = det != 0 ? 1.0f / det : 0.0f;
    M4 r;
    r.m[0] = (m[5] * m[10] - m[6] * m[9]) * id;
    r.m[1] = (m[2] * m[9] - m[1] * m[10]) * id;
    r.m[2] = (m[1] * m[6] - m[2] * m[5]) * id;
    r.m[4] = (m[6] * m[8] - m[4] * m[10]) * id;
    r.m[5] = (m[0] * m[10] - m[2] * m[8]) * id;
    r.m[6] = (m[2] * m[4] - m[0] * m[6]) * id;
    r.m[8] = (m[4] * m[9] - m[5] * m[8]) * id;
    r.m[9] = (m[1] * m[8] - m[0] * m[9]) * id;
    r.m[10] = (m[0] * m[5] - m[1] * m[4]) * id;
    const V3 t = -r.Direction(Origin());
    r.m[12] = t.x;
    r.m[13] = t.y;
    r.m[14] = t.z;
    return r;
}

// Both conversions hand the matrix's 16 floats to vekdoc unchanged, so they share its row layout.
vekdoc::Quat ToQuat(const M4& rotation) { return vekdoc::RotationFromMatrix(rotation.m); }

M4 FromQuat(const vekdoc::Quat& q)
{
    M4 r;
    vekdoc::RotationToMatrix(q, r.m);
    return r;
}

vekdoc::Vec3 ToVec(const V3& v) { return {v.x, v.y, v.z}; }
V3 FromVec(const vekdoc::Vec3& v) { return {v.x, v.y, v.z}; }

// ---------------------------------------------------------------------------
// MeshBuilder

MeshBuilder::Part& MeshBuilder::Current()
{
    // Parts are found by a linear search on material, and a part is created the first time a
    // material receives geometry. Returning to a material appends to its existing part.
    for (Part& p : parts_)
        if (p.material == current_)
            return p;
    parts_.push_back(Part{});
    parts_.back().material = current_;
    return parts_.back();
}

// Only records the choice. A part appears only once a vertex is emitted with this material.
void MeshBuilder::SetMaterial(int material) { current_ = material; }

// The new matrix applies first and the previous top after it, so nested pushes act in ever more
// local space.
void MeshBuilder::Push(const M4& m) { stack_.push_back(m * stack_.back()); }

// The bottom entry is never removed, so an extra Pop is ignored.
void MeshBuilder::Pop()
{
    if (stack_.size() > 1)
        stack_.pop_back();
}

// The returned index is local to the current material's part. Triangles must be made before the
// material changes, or their indices point into another part.
uint32_t MeshBuilder::Vertex(const V3& p, const V3& n, float u, float v)
{
    Part& part = Current();
    vekdoc::Vertex vx;
    vx.position = ToVec(Transform().Point(p));
    vx.normal = ToVec(Transform().Normal(n));
    vx.uv[0][0] = u;
    vx.uv[0][1] = v;
    part.vertices.push_back(vx);
    part.weights.push_back(weights_);
    return static_cast<uint32_t>(part.vertices.size() - 1);
}

// Drops faces whose doubled area is below about 3e-5 (a squared cross product under 1e-10), for
// example pole triangles of an ellipsoid. It then swaps two corners when the face normal opposes
// the summed vertex normals.
void MeshBuilder::Triangle(uint32_t a, uint32_t b, uint32_t c)
{
    Part& part = Current();
    const auto& vs = part.vertices;
    const V3 pa = FromVec(vs[a].position), pb = FromVec(vs[b].position), pc = FromVec(vs[c].position);
    const V3 face = Cross(pb - pa, pc - pa);
    if (Dot(face, face) < 1e-10f)
        return; // degenerate
    const V3 ns = FromVec(vs[a].normal) + FromVec(vs[b].normal) + FromVec(vs[c].normal);
    if (Dot(face, ns) < 0)
        std::swap(b, c);
    part.indices.insert(part.indices.end(), {a, b, c});
}

// Splits along the a to c diagonal, so the corners should run round the quad.
void MeshBuilder::Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    Triangle(a, b, c);
    Triangle(a, c, d);
}

// Makes four new vertices sharing one flat normal, so the quad never smooths with its neighbours.
// The normal is flipped toward facing.
void MeshBuilder::FlatQuad(const V3& a, const V3& b, const V3& c, const V3& d, const V3& facing, const float uv[4][2])
{
    V3 n = Normalize(Cross(b - a, c - a));
    if (Dot(n, facing) < 0)
        n = -n;
    const uint32_t i0 = Vertex(a, n, uv[0][0], uv[0][1]);
    const uint32_t i1 = Vertex(b, n, uv[1][0], uv[1][1]);
    const uint32_t i2 = Vertex(c, n, uv[2][0], uv[2][1]);
    const uint32_t i3 = Vertex(d, n, uv[3][0], uv[3][1]);
    Quad(i0, i1, i2, i3);
}

// Emits the quad twice, with opposite normals. Triangle's winding check then gives the two copies
// opposite windings, one for each side.
void MeshBuilder::TwoSidedQuad(const V3& a, const V3& b, const V3& c, const V3& d, const float uv[4][2])
{
    const V3 n = Normalize(Cross(b - a, c - a));
    FlatQuad(a, b, c, d, n, uv);
    FlatQuad(a, b, c, d, -n, uv);
}

void MeshBuilder::Box(const V3& lo, const V3& hi, const BoxUv& uv, bool skipBottom, int subdivisions)
{
    const V3 d = hi - lo;
    struct Face
    {
        V3 origin, u, v, n;
    };
    // u runs to the viewer's right, v down the picture, for a viewer facing each side.
    const Face faces[6] = {
        {{hi.x, hi.y, lo.z}, {0, 0, d.z}, {0, -d.y, 0}, {1, 0, 0}},
        {{lo.x, hi.y, hi.z}, {0, 0, -d.z}, {0, -d.y, 0}, {-1, 0, 0}},
        {{hi.x, hi.y, hi.z}, {-d.x, 0, 0}, {0, -d.y, 0}, {0, 0, 1}},
        {{lo.x, hi.y, lo.z}, {d.x, 0, 0}, {0, -d.y, 0}, {0, 0, -1}},
        {{lo.x, hi.y, hi.z}, {d.x, 0, 0}, {0, 0, -d.z}, {0, 1, 0}},
        {{hi.x, lo.y, hi.z}, {-d.x, 0, 0}, {0, 0, -d.z}, {0, -1, 0}},
    };
    // Face 5 is the bottom (-y), which skipBottom leaves out. Face 4 is the top.
    const int n = std::max(1, subdivisions);
    const float kMaxEdge = 500.0f; // long faces are split so that vertex lighting stays even
    for (int f = 0; f < 6; f++) {
        if (skipBottom && f == 5)
            continue;
        const Face& F = faces[f];
        const V3 uh = Normalize(F.u), vh = Normalize(F.v);
        // A box that is flat along one axis skips the faces of zero extent.
        if (Length(F.u) < 1e-6f || Length(F.v) < 1e-6f)
            continue;
        // For example, a 1200-long edge with subdivisions 1 gives ceil(2.4) = 3 pieces.
        const int nu = std::max(n, static_cast<int>(std::ceil(Length(F.u) / kMaxEdge)));
        const int nv = std::max(n, static_cast<int>(std::ceil(Length(F.v) / kMaxEdge)));
        std::vector<uint32_t> idx;
        for (int j = 0; j <= nv; j++)
            for (int i = 0; i <= nu; i++) {
                const float s = static_cast<float>(i) / nu, t = static_cast<float>(j) / nv;
                const V3 p = F.origin + F.u * s + F.v * t;
                float tu, tv;
                // With a texel size, UVs project the local position onto the face's own axes, so
                // boxes placed side by side tile without seams. Otherwise the rect is stretched
                // once over the whole face.
                if (uv.texel > 0) {
                    tu = Dot(p, uh) / uv.texel + uv.offset[0];
                    tv = Dot(p, vh) / uv.texel + uv.offset[1];
                } else {
                    tu = MapRange(uv.rect, 0, s);
                    tv = MapRange(uv.rect, 1, t);
                }
                idx.push_back(Vertex(p, F.n, tu, tv));
            }
        for (int j = 0; j < nv; j++)
            for (int i = 0; i < nu; i++) {
                // Vertices are stored row by row, nu + 1 per row.
                const uint32_t a = idx[j * (nu + 1) + i];
                Quad(a, idx[j * (nu + 1) + i + 1], idx[(j + 1) * (nu + 1) + i + 1], idx[(j + 1) * (nu + 1) + i]);
            }
    }
}

// A horizontal grid at height y with normals facing up. UVs are planar in world units, with v
// running toward -z. nx and nz must be at least 1, since they are divisors.
void MeshBuilder::Grid(float x0, float z0, float x1, float z1, float y, int nx, int nz, float texel)
{
    std::vector<uint32_t> idx;
    for (int j = 0; j <= nz; j++)
        for (int i = 0; i <= nx; i++) {
            const float x = x0 + (x1 - x0) * i / nx, z = z0 + (z1 - z0) * j / nz;
            idx.push_back(Vertex({x, y, z}, {0, 1, 0}, x / texel, -z / texel));
        }
    for (int j = 0; j < nz; j++)
        for (int i = 0; i < nx; i++)
            Quad(idx[j * (nx + 1) + i], idx[j * (nx + 1) + i + 1], idx[(j + 1) * (nx + 1) + i + 1],
                 idx[(j + 1) * (nx + 1) + i]);
}

// A vertical wall rising from the line a to b. Its normal is horizontal and perpendicular to the
// line, and turned toward facing. u projects each point on a fixed horizontal direction derived
// from that normal, so walls facing the same way line up; uOffset shifts u, and v grows downward
// with -y.
void MeshBuilder::Wall(const V3& a, const V3& b, float height, const V3& facing, float texel, int nu, int nv,
                       float uOffset)
{
    const V3 along = b - a;
    V3 n = Normalize(V3{along.z, 0, -along.x});
    if (Dot(n, facing) < 0)
        n = -n;
    const V3 right = Cross(V3{0, 1, 0}, -n);
    std::vector<uint32_t> idx;
    for (int j = 0; j <= nv; j++)
        for (int i = 0; i <= nu; i++) {
            const V3 p = a + along * (static_cast<float>(i) / nu) + V3{0, height * j / nv, 0};
            idx.push_back(Vertex(p, n, Dot(p, right) / texel + uOffset, -p.y / texel));
        }
    for (int j = 0; j < nv; j++)
        for (int i = 0; i < nu; i++)
            Quad(idx[j * (nu + 1) + i], idx[j * (nu + 1) + i + 1], idx[(j + 1) * (nu + 1) + i + 1],
                 idx[(j + 1) * (nu + 1) + i]);
}

// Spins the (radius, height) profile about the y axis, from startAngle through sweep. Fewer than
// two points or segments produce nothing.
void MeshBuilder::Lathe(const std::vector<std::pair<float, float>>& profile, int segments, const LatheUv& uv,
                        float crease, float startAngle, float sweep)
{
    const size_t np = profile.size();
    if (np < 2 || segments < 2)
        return;
    // Segment normals in the (r, y) plane, pointing out for a profile running upwards.
    std::vector<std::pair<float, float>> sn(np - 1);
    std::vector<float> arc(np, 0.0f);
    for (size_t s = 0; s + 1 < np; s++) {
        const float dr = profile[s + 1].first - profile[s].first, dy = profile[s + 1].second - profile[s].second;
        const float l = std::sqrt(dr * dr + dy * dy);
        sn[s] = l > 0 ? std::make_pair(dy / l, -dr / l) : std::make_pair(1.0f, 0.0f);
        arc[s + 1] = arc[s] + l;
    }
    // A profile of zero total length falls back to 1, which avoids dividing by zero.
    const float total = arc.back() > 0 ? arc.back() : 1.0f;
    // One ring per profile point where the surface is smooth, two (one per side) at creases.
    auto smoothAt = [&](size_t point) {
        // The first and last points have only one neighbouring segment, so they are always treated
        // as creases.
        if (point == 0 || point + 1 >= np)
            return false;
        const auto& a = sn[point - 1];
        const auto& b = sn[point];
        // With crease = pi / 4 (cos about 0.707), a 90-degree corner (dot 0) counts as a crease
        // and gets two rings with separate normals.
        return a.first * b.first + a.second * b.second > std::cos(crease);
    };
    auto ring = [&](size_t point, std::pair<float, float> n2) {
        std::vector<uint32_t> idx;
        const float r = profile[point].first, y = profile[point].second;
        // A positive vScale repeats the texture by arc length. Otherwise v runs from 0 to 1 over
        // the whole profile.
        const float v = uv.vScale > 0 ? arc[point] / uv.vScale : arc[point] / total;
        // segments + 1 vertices per ring, so the seam has separate vertices at u = 0 and u = 1.
        for (int j = 0; j <= segments; j++) {
            const float t = static_cast<float>(j) / segments;
            const float a = startAngle + sweep * t;
            const float ca = std::cos(a), sa = std::sin(a);
            idx.push_back(Vertex({r * ca, y, r * sa}, {n2.first * ca, n2.second, n2.first * sa},
                                 MapRange(uv.rect, 0, t * uv.uRepeat), MapRange(uv.rect, 1, v)));
        }
        return idx;
    };
    std::vector<std::vector<uint32_t>> below(np), above(np); // rings ending and starting a segment
    for (size_t i = 0; i < np; i++) {
        if (smoothAt(i)) {
            const float r = sn[i - 1].first + sn[i].first, y = sn[i - 1].second + sn[i].second,
                        l = std::sqrt(r * r + y * y);
            // On a smooth point, both neighbouring segments share one ring, and its normal
            // averages their two normals.
            below[i] = above[i] = ring(i, l > 1e-6f ? std::make_pair(r / l, y / l) : sn[i]);
        } else {
            if (i > 0)
                below[i] = ring(i, sn[i - 1]);
            if (i + 1 < np)
                above[i] = ring(i, sn[i]);
        }
    }
    // Each band joins the upper ring of its start point to the lower ring of its end point. At
    // creases, these are the split rings.
    for (size_t s = 0; s + 1 < np; s++)
        for (int j = 0; j < segments; j++)
            Quad(above[s][j], above[s][j + 1], below[s + 1][j + 1], below[s + 1][j]);
}

void MeshBuilder::Cylinder(float r0, float r1, float y0, float y1, int segments, bool caps, const LatheUv& uv)
{
    // Capped cylinders add profile points at radius 0, so the lathe closes the ends itself.
    if (caps)
        Lathe({{0.0f, y0}, {r0, y0}, {r1, y1}, {0.0f, y1}}, segments, uv);
    else
        Lathe({{r0, y0}, {r1, y1}}, segments, uv);
}

// Rings run from the +y pole (v = 0) to the -y pole. Each ring repeats its first vertex at the
// seam. Normals follow d divided by the radii, the ellipsoid's gradient. A null rect maps onto the
// full 0 to 1 square.
void MeshBuilder::Ellipsoid(const V3& c, const V3& radii, int segments, int rings, const float rect[4])
{
    const float unit[4] = {0, 0, 1, 1};
    const float* r = rect ? rect : unit;
    std::vector<uint32_t> idx;
    for (int i = 0; i <= rings; i++) {
        const float v = static_cast<float>(i) / rings;
        const float polar = v * kPi;
        for (int j = 0; j <= segments; j++) {
            const float u = static_cast<float>(j) / segments;
            const float phi = u * 2 * kPi;
            const V3 d{-std::sin(phi) * std::sin(polar), std::cos(polar), std::cos(phi) * std::sin(polar)};
            const V3 p{c.x + d.x * radii.x, c.y + d.y * radii.y, c.z + d.z * radii.z};
            const V3 n = Normalize({d.x / radii.x, d.y / radii.y, d.z / radii.z});
            idx.push_back(Vertex(p, n, MapRange(r, 0, u), MapRange(r, 1, v)));
        }
    }
    for (int i = 0; i < rings; i++)
        for (int j = 0; j < segments; j++) {
            const int w = segments + 1;
            Quad(idx[i * w + j], idx[i * w + j + 1], idx[(i + 1) * w + j + 1], idx[(i + 1) * w + j]);
        }
}

void MeshBuilder::Extrude(const std::vector<std::pair<float, float>>& outline, float z0, float z1, float texel,
                          float crease, bool caps, const float* sideRect)
{
    const size_t n = outline.size();
    if (n < 3)
        return;
    // Shoelace sum of twice the signed area. A positive value means counter-clockwise, and the
    // sign flips the edge normals so that they point outward either way.
    float area = 0;
    for (size_t i = 0; i < n; i++) {
        const auto& a = outline[i];
        const auto& b = outline[(i + 1) % n];
        area += a.first * b.second - b.first * a.second;
    }
    const float sign = area >= 0 ? 1.0f : -1.0f;
    // Outward edge normals.
    std::vector<V3> en(n);
    for (size_t i = 0; i < n; i++) {
        const auto& a = outline[i];
        const auto& b = outline[(i + 1) % n];
        en[i] = Normalize(V3{(b.second - a.second) * sign, -(b.first - a.first) * sign, 0});
    }
    float perimeter = 0;
    for (size_t i = 0; i < n; i++) {
        const auto& a = outline[i];
        const auto& b = outline[(i + 1) % n];
        perimeter += std::hypot(b.first - a.first, b.second - a.second);
    }
    // With sideRect, u wraps the rect once round the perimeter and v spans z0 to z1. Otherwise
    // both are in world units divided by texel.
    auto sideUv = [&](float along, float across, float* su, float* sv) {
        if (sideRect) {
            *su = MapRange(sideRect, 0, along / perimeter);
            *sv = MapRange(sideRect, 1, across / (z1 - z0));
        } else {
            *su = along / texel;
            *sv = across / texel;
        }
    };
    float u = 0;
    for (size_t i = 0; i < n; i++) {
        const size_t j = (i + 1) % n;
        const V3 a{outline[i].first, outline[i].second, 0}, b{outline[j].first, outline[j].second, 0};
        const float len = Length(b - a);
        // An edge's start point looks at the previous edge and its end point at the next one. The
        // two normals are averaged only when their angle is below crease, so sharp corners stay
        // hard.
        auto vertexNormal = [&](size_t point, size_t edge) {
            const size_t other = point == edge ? (edge + n - 1) % n : (edge + 1) % n;
            if (Dot(en[edge], en[other]) > std::cos(crease))
                return Normalize(en[edge] + en[other]);
            return en[edge];
        };
        const V3 na = vertexNormal(i, i), nb = vertexNormal(j, i);
        float ua, ub, v0, v1;
        sideUv(u, 0, &ua, &v0);
        sideUv(u + len, z1 - z0, &ub, &v1);
        // Each edge gets its own four vertices, so neighbouring edges can carry different normals
        // and u values.
        const uint32_t a0 = Vertex({a.x, a.y, z0}, na, ua, v0);
        const uint32_t b0 = Vertex({b.x, b.y, z0}, nb, ub, v0);
        const uint32_t b1 = Vertex({b.x, b.y, z1}, nb, ub, v1);
        const uint32_t a1 = Vertex({a.x, a.y, z1}, na, ua, v1);
        Quad(a0, b0, b1, a1);
        u += len;
    }
    if (!caps)
        return;
    // Both caps use the same triangulation. Triangle re-winds each cap to match its -z or +z
    // normal.
    const std::vector<uint32_t> tris = Triangulate(outline);
    for (int side = 0; side < 2; side++) {
        const float z = side == 0 ? z0 : z1;
        const V3 nz{0, 0, side == 0 ? -1.0f : 1.0f};
        std::vector<uint32_t> idx;
        for (const auto& p : outline)
            idx.push_back(Vertex({p.first, p.second, z}, nz, p.first / texel, -p.second / texel));
        for (size_t t = 0; t + 2 < tris.size(); t += 3)
            Triangle(idx[tris[t]], idx[tris[t + 1]], idx[tris[t + 2]]);
    }
}

void MeshBuilder::Disc(const V3& c, float radius, int segments, float texel)
{
    // A fan in the horizontal plane, facing up. The rim repeats its first point at the end, which
    // closes the fan.
    const uint32_t centre = Vertex(c, {0, 1, 0}, c.x / texel, -c.z / texel);
    std::vector<uint32_t> rim;
    for (int j = 0; j <= segments; j++) {
        const float a = 2 * kPi * j / segments;
        const V3 p{c.x + radius * std::cos(a), c.y, c.z + radius * std::sin(a)};
        rim.push_back(Vertex(p, {0, 1, 0}, p.x / texel, -p.z / texel));
    }
    for (int j = 0; j < segments; j++)
        Triangle(centre, rim[j], rim[j + 1]);
}

void MeshBuilder::Panel(const std::vector<std::pair<float, float>>& outline, float z, float facingZ,
                        const float uvRect[4])
{
    if (outline.size() < 3)
        return;
    // The outline's bounding box is fitted onto uvRect, with t = 0 at the top edge (largest y).
    float x0 = 1e30f, x1 = -1e30f, y0 = 1e30f, y1 = -1e30f;
    for (const auto& p : outline) {
        x0 = std::min(x0, p.first);
        x1 = std::max(x1, p.first);
        y0 = std::min(y0, p.second);
        y1 = std::max(y1, p.second);
    }
    const std::vector<uint32_t> tris = Triangulate(outline);
    std::vector<uint32_t> idx;
    for (const auto& p : outline) {
        // u runs to the viewer's right: +x seen from -z, -x seen from +z.
        float s = (p.first - x0) / (x1 - x0);
        if (facingZ > 0)
            s = 1 - s;
        const float t = (y1 - p.second) / (y1 - y0);
        idx.push_back(Vertex({p.first, p.second, z}, {0, 0, facingZ > 0 ? 1.0f : -1.0f}, MapRange(uvRect, 0, s),
                             MapRange(uvRect, 1, t)));
    }
    for (size_t t = 0; t + 2 < tris.size(); t += 3)
        Triangle(idx[tris[t]], idx[tris[t + 1]], idx[tris[t + 2]]);
}

void MeshBuilder::Tube(const std::vector<Ring>& rings, int segments, const float rect[4], bool capStart, bool capEnd,
                       float uShift)
{
    if (rings.size() < 2)
        return;
    // Each ring's weights replace the current weights while its vertices are made, so a tube can
    // bend across bones. The saved weights are restored at the end.
    const std::vector<Weight> saved = weights_;
    std::vector<std::vector<uint32_t>> idx(rings.size());
    for (size_t r = 0; r < rings.size(); r++) {
        const Ring& R = rings[r];
        weights_ = R.weights;
        // The axis is the direction to the next ring, or from the previous ring at the last one.
        const V3 axis =
            Normalize(r + 1 < rings.size() ? rings[r + 1].centre - R.centre : R.centre - rings[r - 1].centre);
        for (int j = 0; j <= segments; j++) {
            const float t = static_cast<float>(j) / segments;
            const float phi = (t + uShift) * 2 * kPi;
            const float s = -std::sin(phi), c = std::cos(phi);
            const V3 p = R.centre + R.side * (s * R.rx) + R.front * (c * R.rz);
            // The ellipse gradient has its component along the axis removed, so that normals stay
            // perpendicular to the tube's direction.
            V3 n = Normalize(R.side * (s / R.rx) + R.front * (c / R.rz));
            n = Normalize(n - axis * Dot(n, axis));
            idx[r].push_back(Vertex(p, n, MapRange(rect, 0, t), MapRange(rect, 1, R.v)));
        }
    }
    for (size_t r = 0; r + 1 < rings.size(); r++)
        for (int j = 0; j < segments; j++)
            Quad(idx[r][j], idx[r][j + 1], idx[r + 1][j + 1], idx[r + 1][j]);
    for (int end = 0; end < 2; end++) {
        if ((end == 0 && !capStart) || (end == 1 && !capEnd))
            continue;
        const size_t r = end == 0 ? 0 : rings.size() - 1;
        const Ring& R = rings[r];
        weights_ = R.weights;
        // Cap normals point away from the tube along its end axis. A cap vertex is its own, not
        // shared with the side.
        const V3 axis = Normalize(end == 0 ? R.centre - rings[1].centre : R.centre - rings[r - 1].centre);
        const uint32_t centre = Vertex(R.centre, axis, MapRange(rect, 0, 0.5f), MapRange(rect, 1, R.v));
        std::vector<uint32_t> rim;
        for (int j = 0; j <= segments; j++) {
            const float phi = (static_cast<float>(j) / segments + uShift) * 2 * kPi;
            const V3 p = R.centre + R.side * (-std::sin(phi) * R.rx) + R.front * (std::cos(phi) * R.rz);
            rim.push_back(Vertex(p, axis, MapRange(rect, 0, static_cast<float>(j) / segments), MapRange(rect, 1, R.v)));
        }
        for (int j = 0; j < segments; j++)
            Triangle(centre, rim[j], rim[j + 1]);
    }
    weights_ = saved;
}

// True when no part has a triangle. Vertices alone do not count.
bool MeshBuilder::Empty() const
{
    for (const Part& p : parts_)
        if (!p.indices.empty())
            return false;
    return true;
}

// Counts every emitted vertex, including ones Build later drops as unreferenced.
size_t MeshBuilder::VertexCount() const
{
    size_t n = 0;
    for (const Part& p : parts_)
        n += p.vertices.size();
    return n;
}

size_t MeshBuilder::TriangleCount() const
{
    size_t n = 0;
    for (const Part& p : parts_)
        n += p.indices.size() / 3;
    return n;
}

namespace {

// Rounds to the nearest multiple of step: Round(1.23456, 0.01) = 1.23.
float Round(float v, float step) { return std::round(v / step) * step; }

// Hundredths of a centimetre, thousandths of a normal, ten-thousandths of a texture: plenty
// for the screen, and short in ASCII files.
vekdoc::Vertex Quantised(vekdoc::Vertex v)
{
    v.position = {Round(v.position.x, 0.01f), Round(v.position.y, 0.01f), Round(v.position.z, 0.01f)};
    v.normal = {Round(v.normal.x, 0.001f), Round(v.normal.y, 0.001f), Round(v.normal.z, 0.001f)};
    for (auto& uv : v.uv)
        uv[0] = Round(uv[0], 0.0001f), uv[1] = Round(uv[1], 0.0001f);
    return v;
}

} // namespace

// The mesh is skinned if any vertex carries weights, but the skin is attached only when bones are
// given.
vekdoc::Mesh MeshBuilder::Build(const std::vector<int>* bones) const
{
    vekdoc::Mesh mesh;
    mesh.format = vekdoc::kPosition | vekdoc::kNormal | vekdoc::kTexture1;
    bool skinned = false;
    for (const Part& p : parts_)
        for (const auto& w : p.weights)
            if (!w.empty())
                skinned = true;
    vekdoc::Skin skin;
    if (skinned && bones)
        skin.bones = *bones;
    for (const Part& p : parts_) {
        if (p.indices.empty())
            continue;
        // Only referenced vertices, in first-reference order, so that each group's vertices
        // are exactly the run that its indices cover.
        std::vector<int64_t> remap(p.vertices.size(), -1);
        for (uint32_t i : p.indices) {
            if (remap[i] < 0) {
                remap[i] = static_cast<int64_t>(mesh.vertices.size());
                mesh.vertices.push_back(Quantised(p.vertices[i]));
                if (skinned) {
                    std::vector<vekdoc::Influence> inf;
                    // Only entries with a bone of 0 or more and a positive weight count, and they
                    // are scaled to sum to 1. Weights 0.3 and 0.9 become 0.25 and 0.75. A vertex
                    // with no valid entry gets an empty influence list.
                    float sum = 0;
                    for (const Weight& w : p.weights[i])
                        if (w.bone >= 0 && w.w > 0)
                            sum += w.w;
                    for (const Weight& w : p.weights[i])
                        if (w.bone >= 0 && w.w > 0)
                            inf.push_back({w.bone, w.w / sum});
                    skin.vertices.push_back(inf);
                }
            }
            mesh.indices.push_back(static_cast<uint32_t>(remap[i]));
        }
        // Groups follow the order in which materials first received geometry, and each group's
        // indices directly follow the previous group's.
        mesh.groups.push_back({p.material, static_cast<uint32_t>(p.indices.size() / 3)});
    }
    if (skinned && bones)
        mesh.skin = skin;
    return mesh;
}

// ---------------------------------------------------------------------------

std::vector<uint32_t> Triangulate(const std::vector<std::pair<float, float>>& poly)
{
    // Ear-clips a simple polygon into triangles. The output indices refer to the input points.
    const size_t n = poly.size();
    std::vector<uint32_t> out;
    if (n < 3)
        return out;
    float area = 0;
    for (size_t i = 0; i < n; i++) {
        const auto& a = poly[i];
        const auto& b = poly[(i + 1) % n];
        area += a.first * b.second - b.first * a.second;
    }
    std::vector<uint32_t> v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = static_cast<uint32_t>(area >= 0 ? i : n - 1 - i); // counter-clockwise
    auto cross = [&](uint32_t a, uint32_t b, uint32_t c) {
        return (poly[b].first - poly[a].first) * (poly[c].second - poly[a].second) -
               (poly[b].second - poly[a].second) * (poly[c].first - poly[a].first);
    };
    auto inside = [&](uint32_t p, uint32_t a, uint32_t b, uint32_t c) {
        return cross(a, b, p) >= 0 && cross(b, c, p) >= 0 && cross(c, a, p) >= 0;
    };
    // n * n rounds bound the loop, so a polygon that never yields an ear cannot hang it.
    size_t guard = 0;
    while (v.size() > 3 && guard++ < n * n) {
        bool clipped = false;
        for (size_t i = 0; i < v.size(); i++) {
            const uint32_t a = v[(i + v.size() - 1) % v.size()], b = v[i], c = v[(i + 1) % v.size()];
            if (cross(a, b, c) <= 0)
                continue; // reflex or flat
            bool ear = true;
            for (uint32_t p : v) {
                if (p == a || p == b || p == c)
                    continue;
                // Points that coincide with a corner are ignored, so outlines that touch
                // themselves can still be clipped.
                if (poly[p] == poly[a] || poly[p] == poly[b] || poly[p] == poly[c])
                    continue;
                if (inside(p, a, b, c)) {
                    ear = false;
                    break;
                }
            }
            if (!ear)
                continue;
            out.insert(out.end(), {a, b, c});
            v.erase(v.begin() + static_cast<long>(i));
            clipped = true;
            break;
        }
        if (!clipped) {
            // Numerically stuck: drop the flattest vertex.
            out.insert(out.end(), {v[v.size() - 1], v[0], v[1]});
            v.erase(v.begin());
        }
    }
    if (v.size() == 3)
        out.insert(out.end(), {v[0], v[1], v[2]});
    return out;
}

} // namespace contentgen
