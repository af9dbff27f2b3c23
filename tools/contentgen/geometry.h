// Procedural geometry for the stages and the band: vectors and row-vector matrices in the
// engine's conventions, and a mesh builder with the primitives the sets are made of.
//
// Units are centimetres, y is up, the scenes are left-handed (x right, z away from the
// viewer). Points are row vectors: p' = p x M, translation in row 3; A * B applies A first.
// Front faces wind clockwise as the viewer sees them, i.e. cross(b - a, c - a) points out of
// the surface; the builder orients every triangle by its vertex normals, so primitives only
// have to get their normals right.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "vekdoc.h"

namespace contentgen {

struct V3
{
    float x = 0, y = 0, z = 0;
    V3() = default;
    constexpr V3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    V3 operator+(const V3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    V3 operator-(const V3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    V3 operator-() const { return {-x, -y, -z}; }
    V3 operator*(float s) const { return {x * s, y * s, z * s}; }
    V3& operator+=(const V3& o) { return *this = *this + o; }
};

float Dot(const V3& a, const V3& b);
V3 Cross(const V3& a, const V3& b);
float Length(const V3& a);
V3 Normalize(const V3& a); // zero stays zero
V3 Lerp(const V3& a, const V3& b, float t);

struct M4
{
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static M4 Translation(const V3& t);
    static M4 Scale(const V3& s);
    static M4 Scale(float s) { return Scale(V3{s, s, s}); }
    // Rotations in the engine's row-vector form: RotX turns +y towards +z, RotY turns +x
    // towards -z, RotZ turns +x towards +y.
    static M4 RotX(float radians);
    static M4 RotY(float radians);
    static M4 RotZ(float radians);
    // Maps the unit y axis onto the segment a -> b (x and z get the given radius scale).
    static M4 Segment(const V3& a, const V3& b, float radius = 1.0f);
    // Rows x, y, z and the origin.
    static M4 Basis(const V3& x, const V3& y, const V3& z, const V3& origin);

    M4 operator*(const M4& o) const;
    V3 Point(const V3& p) const;
    V3 Direction(const V3& d) const; // upper 3 x 3 only
    V3 Normal(const V3& n) const;    // inverse transpose, normalised
    V3 Origin() const { return {m[12], m[13], m[14]}; }
    M4 Inverse() const; // affine inverse
};

// Rotation part of a matrix with unit rows as the quaternion the engine turns back into it.
vekdoc::Quat ToQuat(const M4& rotation);
M4 FromQuat(const vekdoc::Quat& q);
vekdoc::Vec3 ToVec(const V3& v);
V3 FromVec(const vekdoc::Vec3& v);

// One vertex influence while a skinned mesh is built: a bone by its index in the skeleton the
// caller keeps, and a weight.
struct Weight
{
    int bone = -1;
    float w = 0.0f;
};

// Box texture coordinates: planar in local units divided by texel (centimetres per texture
// repeat), shifted by offset; with texel 0 each face maps the unit square into rect (u0, v0,
// u1, v1).
struct BoxUv
{
    float texel = 100.0f;
    float rect[4] = {0, 0, 1, 1};
    float offset[2] = {0, 0};
};

// Lathe texture coordinates: u runs around (repeated uRepeat times), v along the profile by
// arc length / vScale (or 0..1 of the profile when vScale is 0), mapped into rect.
struct LatheUv
{
    float uRepeat = 1.0f;
    float vScale = 0.0f;
    float rect[4] = {0, 0, 1, 1};
};

// Collects triangles per material and turns them into a mesh with one group per material, the
// vertices of each group following those of the group before.
class MeshBuilder
{
public:
    // Material index (into the document) for the following geometry.
    void SetMaterial(int material);
    int Material() const { return current_; }

    // The transform applied to everything added; Push multiplies onto the current one
    // (the new matrix applies first, then the outer ones).
    void Push(const M4& m);
    void Pop();
    const M4& Transform() const { return stack_.back(); }

    // Influences for the following vertices (skinned meshes); empty for rigid meshes.
    void SetWeights(std::vector<Weight> weights) { weights_ = std::move(weights); }

    // A vertex in local coordinates; returns its index within the current material.
    uint32_t Vertex(const V3& p, const V3& n, float u, float v);
    // A triangle of indices returned by Vertex for the current material; it is turned to
    // face along its vertex normals.
    void Triangle(uint32_t a, uint32_t b, uint32_t c);
    void Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d);

    // A flat quad from four corners in order around its edge, facing the side `facing` points
    // to; uv corners match.
    void FlatQuad(const V3& a, const V3& b, const V3& c, const V3& d, const V3& facing, const float uv[4][2]);
    // The same quad facing both ways.
    void TwoSidedQuad(const V3& a, const V3& b, const V3& c, const V3& d, const float uv[4][2]);

    // Axis-aligned box in local coordinates (see BoxUv); each face is split into at least
    // subdivisions x subdivisions quads, and further so that no quad edge exceeds 5 m.
    using BoxUv = contentgen::BoxUv;
    void Box(const V3& lo, const V3& hi, const BoxUv& uv = BoxUv(), bool skipBottom = false, int subdivisions = 1);
    // Horizontal grid facing up at height y.
    void Grid(float x0, float z0, float x1, float z1, float y, int nx, int nz, float texel);
    // Vertical wall from (x0, z0) to (x1, z1) between y0 and y1, facing the side the normal
    // points to; texture planar along the wall.
    void Wall(const V3& a, const V3& b, float height, const V3& facing, float texel, int nu = 1, int nv = 1,
              float uOffset = 0.0f);

    // Surface of revolution about the local y axis (see LatheUv); profile points are (radius, y).
    // Smooth normals along the profile unless the angle between neighbouring segments exceeds
    // crease radians.
    using LatheUv = contentgen::LatheUv;
    void Lathe(const std::vector<std::pair<float, float>>& profile, int segments, const LatheUv& uv = LatheUv(),
               float crease = 0.6f, float startAngle = 0.0f, float sweep = 6.2831853f);
    // Closed cylinder or frustum along y.
    void Cylinder(float r0, float r1, float y0, float y1, int segments, bool caps, const LatheUv& uv = LatheUv());
    // Ellipsoid centred at c; u around y (0.5 facing -z), v from the top (0) to the bottom (1).
    void Ellipsoid(const V3& c, const V3& radii, int segments, int rings, const float rect[4] = nullptr);
    // Prism from a simple polygon in the xy plane (any winding) between z0 and z1. Caps are
    // planar-mapped in local units / texel; the sides run along the outline (in local units /
    // texel, or once round sideRect when given).
    void Extrude(const std::vector<std::pair<float, float>>& outline, float z0, float z1, float texel,
                 float crease = 0.5f, bool caps = true, const float* sideRect = nullptr);

    // Flat disc facing up at c, planar-mapped in local units / texel.
    void Disc(const V3& c, float radius, int segments, float texel);
    // Flat polygon (xy outline, any winding) at depth z facing along facingZ (+1 or -1), its
    // bounding box mapped onto uvRect.
    void Panel(const std::vector<std::pair<float, float>>& outline, float z, float facingZ, const float uvRect[4]);

    // Tubes along a chain of rings (skinned limbs, tree branches): each ring has a centre, two
    // radii along its own side and front axes, influences and a texture v. Rings are
    // perpendicular to the local y axis unless axes are given.
    struct Ring
    {
        V3 centre;
        float rx = 1.0f, rz = 1.0f;
        std::vector<Weight> weights;
        float v = 0.0f;
        V3 side{1, 0, 0}, front{0, 0, 1};
    };
    void Tube(const std::vector<Ring>& rings, int segments, const float rect[4], bool capStart, bool capEnd,
              float uShift = 0.0f);

    bool Empty() const;
    size_t VertexCount() const;
    size_t TriangleCount() const;
    // The mesh, materials in first-use order; influences, when present, go to skin with bone
    // indices into `bones`, the frame index for each skeleton bone index.
    vekdoc::Mesh Build(const std::vector<int>* bones = nullptr) const;

private:
    struct Part
    {
        int material = 0;
        std::vector<vekdoc::Vertex> vertices;
        std::vector<std::vector<Weight>> weights;
        std::vector<uint32_t> indices;
    };
    Part& Current();

    std::vector<Part> parts_;
    int current_ = 0;
    std::vector<M4> stack_ = std::vector<M4>(1); // the identity
    std::vector<Weight> weights_;
};

// Triangulates a simple polygon (either winding) into index triples.
std::vector<uint32_t> Triangulate(const std::vector<std::pair<float, float>>& polygon);

} // namespace contentgen
