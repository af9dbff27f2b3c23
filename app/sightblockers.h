// Triangles that hide what lies behind them, in world space, for line-of-sight tests (whether
// anything stands between a camera's eye and a point of the stage) and to keep an edited eye on
// the stage's side of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vekcamera.h"
#include "vekmath.h"

class vekFrame;

class SightBlockers : public vekEyeGuard
{
public:
    // Adds indexed triangles: count positions stride bytes apart from first, placed by world.
    // A triangle with an index past the positions, or without area (it draws nothing), is left
    // out.
    void AddTriangles(const void* first, int32_t count, int32_t stride, const uint32_t* indices, int32_t indexCount,
                      const vekMatrix& world);
    // Adds the triangles that the frame tree from root (not its siblings) draws opaque, where its
    // world matrices place them: meshes of hidden frames, skinned meshes and meshes whose
    // material lets the stage show through are left out.
    void AddFrameTree(vekFrame* root);
    void Clear();
    int32_t TriangleCount() const { return static_cast<int32_t>(m_triangles.size()); }
    // Whether a triangle crosses the segment between its ends (the ends themselves excluded).
    bool Blocks(const vekVec3& from, const vekVec3& to) const;
    // The share of the way from from to to (the start excluded, the end included) at which the
    // segment first crosses a triangle; above 1 when it crosses none.
    float FirstCrossing(const vekVec3& from, const vekVec3& to) const;
    // The distance from the point to the nearest triangle, or limit when none is nearer.
    float Clearance(const vekVec3& point, float limit) const;
    void SurfacesNear(const vekVec3& point, float limit, std::vector<vekSurfacePoint>* near) const override;
    // The point nearest the edited eye on the way from the own eye that the way there crosses no
    // triangle to reach and that keeps the clearance from every triangle (or, where the own eye
    // stands nearer to one, as much as the own eye keeps); the own eye when none does. An own
    // eye under the ground (no triangle below it, one above it) is not on the stage's side:
    // nothing holds its edits.
    vekVec3 HoldEye(const vekVec3& own, const vekVec3& edited, float clearance) const override;

    // How many times HoldEye steps back towards the own eye before it gives the own eye.
    static constexpr int kHoldSteps = 64;

private:
    // A corner and the two edges from it.
    struct Triangle
    {
        vekVec3 corner, edge1, edge2;
    };
    // A run of consecutive triangles under its bounding box.
    struct Group
    {
        vekVec3 low, high;
        size_t first = 0, count = 0;
    };

    // The hold of HoldEye on the way alone.
    vekVec3 HoldOnWay(const vekVec3& own, const vekVec3& edited, float clearance) const;
    // Whether no triangle lies straight below the point and one lies straight above it.
    bool UnderTheGround(const vekVec3& point) const;
    // The share of the segment from + s d at which it crosses the triangle, negative for none.
    static float Crossing(const Triangle& tri, const vekVec3& from, const vekVec3& d);
    static vekVec3 NearestPoint(const Triangle& tri, const vekVec3& point);
    // The squared distance from the point to the group's box (0 inside it).
    static float SquaredDistanceToBox(const Group& group, const vekVec3& point);
    // The squared distance from the point to the nearest triangle nearer than limit, and that
    // triangle's nearest point; limit squared and the point unchanged when none is nearer.
    float Nearest(const vekVec3& point, float limit, vekVec3* nearest) const;

    std::vector<Triangle> m_triangles;
    std::vector<Group> m_groups;
    // The box round all groups.
    vekVec3 m_low, m_high;
};
