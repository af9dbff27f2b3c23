// Triangles that hide what lies behind them, in world space, for line-of-sight tests: whether
// anything stands between a camera's eye and a point of the stage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vekmath.h"

class vekFrame;

class SightBlockers
{
public:
    // Adds indexed triangles: count positions stride bytes apart from first, placed by world.
    // A triangle with an index past the positions is left out.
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

    std::vector<Triangle> m_triangles;
    std::vector<Group> m_groups;
};
