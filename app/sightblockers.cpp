#include "sightblockers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vekframe.h"
#include "vekindex.h"
#include "vekmater.h"
#include "vekmesh.h"
#include "vekvertx.h"

namespace {

// Triangles under one box: runs of a mesh's triangles lie close together, so most boxes miss a
// segment and their triangles are never tried.
constexpr size_t kGroupSize = 32;
// The share of a segment at either end where a crossing does not count: an eye on a surface,
// a point on a member.
constexpr float kEndShare = 1e-4f;
// Boxes grow by this share of their size (and a unit) so that flat ones keep their triangles.
constexpr float kBoxMargin = 1e-3f;

// Whether the segment from + t d (t in 0..1) meets the box.
bool SegmentMeetsBox(const vekVec3& from, const vekVec3& d, const vekVec3& low, const vekVec3& high)
{
    const float origin[3] = {from.x, from.y, from.z};
    const float direction[3] = {d.x, d.y, d.z};
    const float lows[3] = {low.x, low.y, low.z};
    const float highs[3] = {high.x, high.y, high.z};
    float enter = 0.0f, leave = 1.0f;
    for (int axis = 0; axis < 3; axis++) {
        if (direction[axis] == 0.0f) {
            if (origin[axis] < lows[axis] || origin[axis] > highs[axis])
                return false;
            continue;
        }
        float a = (lows[axis] - origin[axis]) / direction[axis];
        float b = (highs[axis] - origin[axis]) / direction[axis];
        if (a > b)
            std::swap(a, b);
        enter = std::max(enter, a);
        leave = std::min(leave, b);
        if (!(enter <= leave))
            return false;
    }
    return true;
}

// Whether the mesh hides what lies behind it.
bool DrawnOpaque(const vekMesh& mesh)
{
    const vekMaterial* material = mesh.m_material;
    if (!material || mesh.m_skin || mesh.m_stripQuad)
        return false;
    return material->m_opacity >= 1.0f && !material->BaseTextureHasAlpha();
}

int32_t AddFrameMeshes(vekFrame* frame, void* context)
{
    auto* blockers = static_cast<SightBlockers*>(context);
    if (frame->m_flags & VEK_FRAME_HIDDEN_SUBTREE)
        return -1;
    vekFrameMeshList* list = frame->m_currentMeshList;
    if (!list || (frame->m_flags & VEK_FRAME_NOT_DRAWN))
        return 0;
    for (vekFrameMesh* m = list->FirstMesh(); m; m = list->NextMesh(m)) {
        const auto* mesh = dynamic_cast<const vekMesh*>(m);
        const vekIndexBuffer* indices = mesh ? mesh->IndexArray() : nullptr;
        if (!indices || !indices->m_indices || !DrawnOpaque(*mesh))
            continue;
        const void* first = nullptr;
        int32_t count = 0, stride = 0;
        if (mesh->Positions(&first, &count, &stride))
            blockers->AddTriangles(first, count, stride, indices->m_indices, indices->m_count, frame->m_world);
    }
    return 0;
}

} // namespace

void SightBlockers::AddTriangles(const void* first, int32_t count, int32_t stride, const uint32_t* indices,
                                 int32_t indexCount, const vekMatrix& world)
{
    if (!first || !indices || count <= 0 || stride < static_cast<int32_t>(3 * sizeof(float)))
        return;
    const auto* bytes = static_cast<const uint8_t*>(first);
    auto position = [&](uint32_t i) {
        float p[3];
        std::memcpy(p, bytes + static_cast<size_t>(i) * static_cast<size_t>(stride), sizeof p);
        const vekVec3 local(p[0], p[1], p[2]);
        vekVec3 placed;
        vekVec3TransformCoord(&placed, &local, &world);
        return placed;
    };
    const size_t start = m_triangles.size();
    for (int32_t k = 0; k + 2 < indexCount; k += 3) {
        const uint32_t i[3] = {indices[k], indices[k + 1], indices[k + 2]};
        if (i[0] >= static_cast<uint32_t>(count) || i[1] >= static_cast<uint32_t>(count) ||
            i[2] >= static_cast<uint32_t>(count))
            continue;
        const vekVec3 corners[3] = {position(i[0]), position(i[1]), position(i[2])};
        Triangle tri;
        tri.corner = corners[0];
        vekVec3Subtract(&tri.edge1, &corners[1], &corners[0]);
        vekVec3Subtract(&tri.edge2, &corners[2], &corners[0]);
        m_triangles.push_back(tri);
    }
    for (size_t g = start; g < m_triangles.size(); g += kGroupSize) {
        Group group;
        group.first = g;
        group.count = std::min(kGroupSize, m_triangles.size() - g);
        group.low = group.high = m_triangles[g].corner;
        for (size_t t = g; t < g + group.count; t++) {
            const Triangle& tri = m_triangles[t];
            vekVec3 corners[3] = {tri.corner, tri.corner, tri.corner};
            vekVec3Add(&corners[1], &tri.corner, &tri.edge1);
            vekVec3Add(&corners[2], &tri.corner, &tri.edge2);
            for (const vekVec3& c : corners) {
                group.low = vekVec3(std::min(group.low.x, c.x), std::min(group.low.y, c.y), std::min(group.low.z, c.z));
                group.high =
                    vekVec3(std::max(group.high.x, c.x), std::max(group.high.y, c.y), std::max(group.high.z, c.z));
            }
        }
        vekVec3 size;
        vekVec3Subtract(&size, &group.high, &group.low);
        const float margin = kBoxMargin * (std::max({size.x, size.y, size.z}) + 1.0f);
        group.low = vekVec3(group.low.x - margin, group.low.y - margin, group.low.z - margin);
        group.high = vekVec3(group.high.x + margin, group.high.y + margin, group.high.z + margin);
        m_groups.push_back(group);
    }
}

void SightBlockers::AddFrameTree(vekFrame* root)
{
    if (root)
        root->ForEachFrame(&AddFrameMeshes, this, false, true);
}

void SightBlockers::Clear()
{
    m_triangles.clear();
    m_groups.clear();
}

bool SightBlockers::Blocks(const vekVec3& from, const vekVec3& to) const
{
    vekVec3 d;
    vekVec3Subtract(&d, &to, &from);
    for (const Group& group : m_groups) {
        if (!SegmentMeetsBox(from, d, group.low, group.high))
            continue;
        for (size_t t = group.first; t < group.first + group.count; t++) {
            // The crossing point from + s d = corner + u edge1 + v edge2, solved by Cramer's rule.
            const Triangle& tri = m_triangles[t];
            vekVec3 p, s, q;
            vekVec3Cross(&p, &d, &tri.edge2);
            const float det = vekVec3Dot(&tri.edge1, &p);
            if (det == 0.0f)
                continue;
            const float inverse = 1.0f / det;
            vekVec3Subtract(&s, &from, &tri.corner);
            const float u = vekVec3Dot(&s, &p) * inverse;
            if (!(u >= 0.0f && u <= 1.0f))
                continue;
            vekVec3Cross(&q, &s, &tri.edge1);
            const float v = vekVec3Dot(&d, &q) * inverse;
            if (!(v >= 0.0f && u + v <= 1.0f))
                continue;
            const float share = vekVec3Dot(&tri.edge2, &q) * inverse;
            if (share > kEndShare && share < 1.0f - kEndShare)
                return true;
        }
    }
    return false;
}
