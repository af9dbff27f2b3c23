/*
 * Gathers the opaque triangles of a frame tree in world space, each kept as a corner and two
 * edges, and splits each call's triangles into runs of up to 32, each under a box grown by a
 * margin, with one box round every group. Segment queries (Blocks, FirstCrossing) skip a group
 * whose box the segment misses and solve each remaining triangle for the share of the way at which
 * it is crossed. Distance queries (Nearest, Clearance, SurfacesNear) skip a group whose box lies
 * beyond the limit. HoldEye builds on both to pull an edited eye back along its way. Adding only
 * appends, so Clear comes before a rebuild.
 */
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
// A clearance short of the one asked by this share (rounding) still counts as kept.
constexpr float kClearanceTolerance = 1e-4f;
// A triangle whose corner angle's squared sine is below this has no area to draw.
constexpr float kFlatShare = 1e-12f;
// Boxes grow by this share of their size (and a unit) so that flat ones keep their triangles.
constexpr float kBoxMargin = 1e-3f;

// Whether the segment from + t d (t in 0..1) meets the box.
bool SegmentMeetsBox(const vekVec3& from, const vekVec3& d, const vekVec3& low, const vekVec3& high)
{
    const float origin[3] = {from.x, from.y, from.z};
    const float direction[3] = {d.x, d.y, d.z};
    const float lows[3] = {low.x, low.y, low.z};
    const float highs[3] = {high.x, high.y, high.z};
    // Slab test: the part of the segment inside each axis's slab narrows the range 0..1. For
    // example, from (0,0,0) with d (10,0,0) and a box of x 2..4, the range becomes 0.2..0.4, so
    // the segment meets the box. On an axis the segment does not move along, the start must lie
    // within the slab. The negated comparison also rejects a NaN range.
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
    // Skinned meshes, strip quads and meshes without a material are never taken, because their
    // drawn shape or cover cannot be told from the positions alone.
    if (!material || mesh.m_skin || mesh.m_stripQuad)
        return false;
    return material->m_opacity >= 1.0f && !material->BaseTextureHasAlpha();
}

// Called for each frame by ForEachFrame with the SightBlockers as context. A frame flagged
// hidden-subtree answers -1, and one without a current mesh list or flagged not drawn answers 0;
// neither adds anything.
int32_t AddFrameMeshes(vekFrame* frame, void* context)
{
    auto* blockers = static_cast<SightBlockers*>(context);
    if (frame->m_flags & VEK_FRAME_HIDDEN_SUBTREE)
        return -1;
    vekFrameMeshList* list = frame->m_currentMeshList;
    if (!list || (frame->m_flags & VEK_FRAME_NOT_DRAWN))
        return 0;
    for (vekFrameMesh* m = list->FirstMesh(); m; m = list->NextMesh(m)) {
        // Only vekMesh entries with an index array are used. Any other entry of the list is passed
        // over.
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
    // Each position read copies three floats from the start of its stride, so a shorter stride is
    // refused.
    if (!first || !indices || count <= 0 || stride < static_cast<int32_t>(3 * sizeof(float)))
        return;
    const auto* bytes = static_cast<const uint8_t*>(first);
    auto position = [&](uint32_t i) {
        float p[3];
        // memcpy reads the floats wherever the vertex bytes lie, without assuming their alignment.
        std::memcpy(p, bytes + static_cast<size_t>(i) * static_cast<size_t>(stride), sizeof p);
        const vekVec3 local(p[0], p[1], p[2]);
        vekVec3 placed;
        vekVec3TransformCoord(&placed, &local, &world);
        return placed;
    };
    // Groups are built only over the triangles this call adds, so a group never mixes two meshes.
    const size_t start = m_triangles.size();
    // Indices left after the last full triple are ignored. For example, with 7 indices, triangles
    // start at 0 and 3, and index 6 is unused.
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
        vekVec3 normal;
        vekVec3Cross(&normal, &tri.edge1, &tri.edge2);
        // |e1×e2|² equals |e1|²|e2|² times the squared sine of the corner angle, so this keeps a
        // triangle only when that sine² exceeds 1e-12. For example, edges (1,0,0) and (2,0,0) give
        // a zero cross product and are dropped. A NaN also fails the negated test.
        if (!(vekVec3Dot(&normal, &normal) >
              kFlatShare * vekVec3Dot(&tri.edge1, &tri.edge1) * vekVec3Dot(&tri.edge2, &tri.edge2)))
            continue;
        m_triangles.push_back(tri);
    }
    // Runs of kGroupSize triangles. For example, 70 new triangles give groups of 32, 32 and 6.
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
        // The margin is 0.001 × (largest extent + 1). For example, a flat group spanning (10,0,10)
        // gets a margin of 0.011, so its box is 0.022 thick. Without it, the slab test would need
        // a segment to pass exactly through a zero-thick box.
        const float margin = kBoxMargin * (std::max({size.x, size.y, size.z}) + 1.0f);
        group.low = vekVec3(group.low.x - margin, group.low.y - margin, group.low.z - margin);
        group.high = vekVec3(group.high.x + margin, group.high.y + margin, group.high.z + margin);
        // The first group after a Clear seeds the overall box, because Clear leaves m_low and
        // m_high as they were.
        if (m_groups.empty()) {
            m_low = group.low;
            m_high = group.high;
        }
        m_low = vekVec3(std::min(m_low.x, group.low.x), std::min(m_low.y, group.low.y), std::min(m_low.z, group.low.z));
        m_high = vekVec3(std::max(m_high.x, group.high.x), std::max(m_high.y, group.high.y),
                         std::max(m_high.z, group.high.z));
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
    // m_low and m_high stay as they are. UnderTheGround answers false while there are no groups,
    // and the next group reseeds them.
    m_triangles.clear();
    m_groups.clear();
}

float SightBlockers::Crossing(const Triangle& tri, const vekVec3& from, const vekVec3& d)
{
    // The crossing point from + s d = corner + u edge1 + v edge2, solved by Cramer's rule.
    vekVec3 p, s, q;
    // For example, from (0,0,-1) with d (0,0,2), corner (-1,-1,0), edge1 (2,0,0) and edge2
    // (0,2,0): det = -8, u = 0.5, v = 0.5, and the share is 0.5, at (0,0,0). A zero det means the
    // segment is parallel to the plane. The share may fall outside 0..1, and callers filter it.
    vekVec3Cross(&p, &d, &tri.edge2);
    const float det = vekVec3Dot(&tri.edge1, &p);
    if (det == 0.0f)
        return -1.0f;
    const float inverse = 1.0f / det;
    vekVec3Subtract(&s, &from, &tri.corner);
    const float u = vekVec3Dot(&s, &p) * inverse;
    if (!(u >= 0.0f && u <= 1.0f))
        return -1.0f;
    vekVec3Cross(&q, &s, &tri.edge1);
    const float v = vekVec3Dot(&d, &q) * inverse;
    if (!(v >= 0.0f && u + v <= 1.0f))
        return -1.0f;
    const float share = vekVec3Dot(&tri.edge2, &q) * inverse;
    return std::isfinite(share) ? share : -1.0f;
}

bool SightBlockers::Blocks(const vekVec3& from, const vekVec3& to) const
{
    vekVec3 d;
    vekVec3Subtract(&d, &to, &from);
    for (const Group& group : m_groups) {
        if (!SegmentMeetsBox(from, d, group.low, group.high))
            continue;
        for (size_t t = group.first; t < group.first + group.count; t++) {
            const float share = Crossing(m_triangles[t], from, d);
            // Crossings within kEndShare of either end are ignored. On a segment 10 long, that
            // means within 0.001 of each end.
            if (share > kEndShare && share < 1.0f - kEndShare)
                return true;
        }
    }
    return false;
}

float SightBlockers::FirstCrossing(const vekVec3& from, const vekVec3& to) const
{
    vekVec3 d;
    vekVec3Subtract(&d, &to, &from);
    // 2 stands for no crossing. The end itself counts (share ≤ 1), so a surface exactly at the end
    // is reported.
    float first = 2.0f;
    for (const Group& group : m_groups) {
        if (!SegmentMeetsBox(from, d, group.low, group.high))
            continue;
        for (size_t t = group.first; t < group.first + group.count; t++) {
            const float share = Crossing(m_triangles[t], from, d);
            if (share > kEndShare && share <= 1.0f)
                first = std::min(first, share);
        }
    }
    return first;
}

vekVec3 SightBlockers::NearestPoint(const Triangle& tri, const vekVec3& point)
{
    // The nearest point of the triangle by the region of the plane the point falls in.
    const vekVec3& a = tri.corner;
    const vekVec3& ab = tri.edge1;
    const vekVec3& ac = tri.edge2;
    vekVec3 ap, nearest;
    vekVec3Subtract(&ap, &point, &a);
    const float d1 = vekVec3Dot(&ab, &ap), d2 = vekVec3Dot(&ac, &ap);
    auto at = [&](float u, float v) {
        return vekVec3(a.x + u * ab.x + v * ac.x, a.y + u * ab.y + v * ac.y, a.z + u * ab.z + v * ac.z);
    };
    // d1 and d2 are the dot products of the edges with the point from corner a; d3..d6 are the
    // same taken from b and from c. For example, with ab (1,0,0), ac (0,1,0) and the point
    // (2,0,0): d3 = 1 and d4 = 0, so b is nearest. A zero barycentric sum falls back to a instead
    // of dividing.
    if (d1 <= 0.0f && d2 <= 0.0f) {
        nearest = a;
    } else {
        const float d3 = d1 - vekVec3Dot(&ab, &ab), d4 = d2 - vekVec3Dot(&ac, &ab); // from b
        const float d5 = d1 - vekVec3Dot(&ab, &ac), d6 = d2 - vekVec3Dot(&ac, &ac); // from c
        const float vc = d1 * d4 - d3 * d2, vb = d5 * d2 - d1 * d6, va = d3 * d6 - d5 * d4;
        if (d3 >= 0.0f && d4 <= d3) {
            nearest = at(1.0f, 0.0f);
        } else if (d6 >= 0.0f && d5 <= d6) {
            nearest = at(0.0f, 1.0f);
        } else if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) {
            nearest = at(d1 / (d1 - d3), 0.0f);
        } else if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) {
            nearest = at(0.0f, d2 / (d2 - d6));
        } else if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f) {
            const float w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
            nearest = at(1.0f - w, w);
        } else {
            const float sum = va + vb + vc;
            nearest = sum != 0.0f ? at(vb / sum, vc / sum) : a;
        }
    }
    return nearest;
}

float SightBlockers::SquaredDistanceToBox(const Group& group, const vekVec3& point)
{
    // Per axis, the largest of the three terms is the gap outside the box, or 0 inside. For
    // example, x = 5 with a box of 0..3 gives dx = 2.
    const float dx = std::max({group.low.x - point.x, 0.0f, point.x - group.high.x});
    const float dy = std::max({group.low.y - point.y, 0.0f, point.y - group.high.y});
    const float dz = std::max({group.low.z - point.z, 0.0f, point.z - group.high.z});
    return dx * dx + dy * dy + dz * dz;
}

float SightBlockers::Nearest(const vekVec3& point, float limit, vekVec3* nearest) const
{
    // best starts at limit squared and shrinks with each nearer triangle, so later groups are
    // pruned harder. Without a nearer triangle, *nearest is left as it was.
    float best = limit * limit;
    for (const Group& group : m_groups) {
        if (!(SquaredDistanceToBox(group, point) < best))
            continue;
        for (size_t t = group.first; t < group.first + group.count; t++) {
            const vekVec3 p = NearestPoint(m_triangles[t], point);
            vekVec3 gap;
            vekVec3Subtract(&gap, &point, &p);
            const float squared = vekVec3Dot(&gap, &gap);
            if (squared < best) {
                best = squared;
                *nearest = p;
            }
        }
    }
    return best;
}

float SightBlockers::Clearance(const vekVec3& point, float limit) const
{
    vekVec3 nearest;
    // For a limit of 0 or more, the square root of limit² gives back the limit when nothing is
    // nearer.
    return std::sqrt(Nearest(point, limit, &nearest));
}

void SightBlockers::SurfacesNear(const vekVec3& point, float limit, std::vector<vekSurfacePoint>* near) const
{
    // Every triangle within the limit adds an entry, not only the nearest. Its normal follows the
    // corner order through edge1 × edge2.
    near->clear();
    const float squaredLimit = limit * limit;
    for (const Group& group : m_groups) {
        if (!(SquaredDistanceToBox(group, point) < squaredLimit))
            continue;
        for (size_t t = group.first; t < group.first + group.count; t++) {
            const Triangle& tri = m_triangles[t];
            vekSurfacePoint s;
            s.point = NearestPoint(tri, point);
            vekVec3 gap;
            vekVec3Subtract(&gap, &point, &s.point);
            if (!(vekVec3Dot(&gap, &gap) < squaredLimit))
                continue;
            vekVec3Cross(&s.normal, &tri.edge1, &tri.edge2);
            vekVec3Normalize(&s.normal);
            near->push_back(s);
        }
    }
}

bool SightBlockers::UnderTheGround(const vekVec3& point) const
{
    if (m_groups.empty())
        return false;
    // Both vertical segments run 1 unit past the overall box, so they reach every triangle. For
    // example, y = -5 with a box of y 0..20 tests from -5 down to -6 and from -5 up to 21.
    const vekVec3 below(point.x, std::min(point.y, m_low.y) - 1.0f, point.z);
    const vekVec3 above(point.x, std::max(point.y, m_high.y) + 1.0f, point.z);
    return FirstCrossing(point, below) > 1.0f && FirstCrossing(point, above) <= 1.0f;
}

vekVec3 SightBlockers::HoldEye(const vekVec3& own, const vekVec3& edited, float clearance) const
{
    const vekVec3 held = HoldOnWay(own, edited, clearance);
    // An own eye under the ground keeps its edit even where the hold would move it, so the eye can
    // be taken back out.
    if ((held.x != edited.x || held.y != edited.y || held.z != edited.z) && UnderTheGround(own))
        return edited;
    return held;
}

vekVec3 SightBlockers::HoldOnWay(const vekVec3& own, const vekVec3& edited, float clearance) const
{
    vekVec3 d;
    vekVec3Subtract(&d, &edited, &own);
    const float length = std::sqrt(vekVec3Dot(&d, &d));
    // A zero or non-finite way, or no triangles at all, leaves the edit as it is.
    if (!(length > 0.0f) || !std::isfinite(length) || m_groups.empty())
        return edited;
    // keep is the clearance, but never more than the own eye already has. For example, with a
    // clearance of 0.5 and a wall 0.2 from the own eye, keep is 0.2, so the eye is not forced back
    // to its own place.
    const float keep = std::min(std::max(clearance, 0.0f), Clearance(own, clearance));
    // Up to the first crossing of the way on past the edited eye by the clearance, less the
    // clearance.
    const float reach = length + keep;
    // For example, with own at 0, edited at (10,0,0) and keep 1, past is (11,0,0) and reach is 11.
    // A wall at x 8 gives a crossing of 8/11 and a share of (8-1)/10 = 0.7, one unit short of the
    // wall.
    const vekVec3 past(own.x + d.x * reach / length, own.y + d.y * reach / length, own.z + d.z * reach / length);
    const float crossing = FirstCrossing(own, past);
    float share = crossing <= 1.0f ? std::min(1.0f, (crossing * reach - keep) / length) : 1.0f;
    // Then back towards the own eye until the clearance holds all round.
    const float backStep = std::max(keep * 0.25f, length / static_cast<float>(kHoldSteps));
    for (int step = 0; step < kHoldSteps && share > 0.0f; step++) {
        const vekVec3 p(own.x + d.x * share, own.y + d.y * share, own.z + d.z * share);
        const float kept = Clearance(p, keep);
        // A share of 1 gives back edited exactly rather than a rounded copy. A keep of 0 passes at
        // once.
        if (kept >= keep * (1.0f - kClearanceTolerance))
            return share >= 1.0f ? edited : p;
        // The step is the shortfall or backStep, whichever is larger, taken in units of the way.
        // For example, kept 0.6 of keep 1 with length 10 lowers the share by 0.04. A share at or
        // below 0, or 64 steps, ends at the own eye.
        share -= std::max(keep - kept, backStep) / length;
    }
    return own;
}
