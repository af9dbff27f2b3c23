/*
 * Builds and reshapes the bone data of a skinned frame mesh, and deforms its vertices by the
 * bones' skin matrices. A skin block holds influences as they are read: per vertex a count, then
 * that many bone indices and weights in flat arrays. vekSkin::Build turns a block into bone sets.
 * Each set holds its bone frames, its mesh vertices and, per vertex, a fixed-width row of
 * m_influences bone references and weights. Later passes normalize weights, cap influences, merge
 * sets under a palette size and renumber the mesh's vertices, and Deform blends positions and
 * normals by weight. MatchBones writes its result into one static scratch array that TryMerge and
 * AttachVertices read right after, before any further match.
 */
#include "vekskinning.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vekerror.h"
#include "vekframe.h"
#include "vekindex.h"
#include "vekreport.h"
#include "vekvertx.h"

namespace {

// Callers return this value directly as their own result; the number is passed on as the origin of
// the report.
bool ReportMissingBone(int line) { return vekReportError(vekSkinBoneNotFound, VEK_LEVEL_BOX, vekSkinSource, line); }

template <class T>
void CopyArray(vekArray<T>& to, const vekArray<T>& from)
{
    // The destination is emptied first, so its earlier contents are dropped rather than appended
    // to.
    to.m_count = 0;
    to.Reserve(from.Count(), true);
    for (int32_t i = 0; i < from.Count(); ++i)
        to.Add(from[i]);
}

// Bone references are checked against the set before every use; a set built elsewhere may not
// hold all the entries its counts promise.
bool HasEntries(const vekBoneSet& set, int32_t vertex)
{
    // Vertex v's row spans entries v*influences up to (v+1)*influences, computed in 64 bits so the
    // product cannot wrap; e.g. influences 4, vertex 2 needs at least 12 weights and 12
    // references.
    const int64_t end = (static_cast<int64_t>(vertex) + 1) * set.m_influences;
    return set.m_influences >= 0 && end <= set.m_weights.Count() && end <= set.m_boneRefs.Count();
}

int32_t MeshVertexCount(const vekFrameMesh* mesh)
{
    // A null mesh or a mesh without a vertex array counts as 0 vertices.
    const vekVertexArray* a = mesh ? mesh->VertexArray() : nullptr;
    return a ? a->m_count : 0;
}

int32_t MeshTriangleCount(const vekFrameMesh* mesh)
{
    const vekIndexBuffer* b = mesh ? mesh->IndexArray() : nullptr;
    // Truncates, so 10 indices give 3 triangles.
    return b ? b->m_count / 3 : 0;
}

std::vector<const char*> BoneNamesOf(const vekBoneSet& set)
{
    // One entry per bone in set order, null where the bone slot is empty; the strings belong to
    // the frames.
    std::vector<const char*> names;
    for (int32_t i = 0; i < set.BoneCount(); ++i)
        names.push_back(set.m_bones[i] ? set.m_bones[i]->GetName() : nullptr);
    return names;
}

vekArray<int32_t>& Scratch()
{
    // Shared by every set: each MatchBones call overwrites it, so a result must be copied out
    // before the next match.
    static vekArray<int32_t> scratch{5};
    return scratch;
}

vekVec3 ReadVec(const uint8_t* p)
{
    vekVec3 v;
    // memcpy reads the three floats from a byte stream that need not be aligned for vekVec3.
    std::memcpy(&v, p, sizeof v);
    return v;
}

void WriteVec(uint8_t* p, const vekVec3& v) { std::memcpy(p, &v, sizeof v); }

// A position and a normal through the matrix, or through its inverse.
void TransformBy(const vekMatrix& m, bool inverse, const vekVec3& p, const vekVec3& n, vekVec3* pOut, vekVec3* nOut)
{
    if (inverse) {
        vekMatrixInverseTransformPoint(pOut, &m, &p);
        // The normal goes through the transpose of the upper 3x3 rows, which undoes the rotation
        // when that part is orthonormal; translation does not apply to a normal.
        const float* e = m.m;
        *nOut = vekVec3(n.x * e[0] + n.y * e[1] + n.z * e[2], n.x * e[4] + n.y * e[5] + n.z * e[6],
                        n.x * e[8] + n.y * e[9] + n.z * e[10]);
    } else {
        vekVec3TransformCoord(pOut, &p, &m);
        vekProjectPoint(&m, &n, nOut);
    }
}

} // namespace

// ---- Skinning blocks ----------------------------------------------------------------------

vekSkinBlock::~vekSkinBlock()
{
    for (int32_t i = 0; i < m_boneNames.Count(); ++i)
        std::free(m_boneNames[i]);
}

void vekSkinBlock::AddBoneName(const char* name)
{
    // A null name, or a failed allocation, still adds a null entry so name positions stay in step
    // with the block's bone indices; the destructor frees each copy.
    char* copy = nullptr;
    if (name) {
        const size_t n = std::strlen(name) + 1;
        copy = static_cast<char*>(std::malloc(n));
        if (copy)
            std::memcpy(copy, name, n);
    }
    m_boneNames.Add(copy);
}

void vekSkinBlock::AddVertex(int32_t k, const int32_t* boneIndices, const float* weights)
{
    // The count is clamped to 0..65535 to fit the uint16 entry, and exactly that many indices and
    // weights are read.
    if (k < 0)
        k = 0;
    if (k > 0xffff)
        k = 0xffff;
    m_influenceCounts.Add(static_cast<uint16_t>(k));
    for (int32_t j = 0; j < k; ++j) {
        m_boneIndices.Add(boneIndices[j]);
        m_weights.Add(weights[j]);
    }
    // m_maxInfluences becomes the row width of a formatted set in vekSkin::Build.
    if (k > m_maxInfluences)
        m_maxInfluences = k;
    ++m_vertexCount;
}

// ---- Bone sets ----------------------------------------------------------------------------

vekBoneSet::vekBoneSet(const vekBoneSet& other)
{
    // m_perVertex and the triangle count are not copied here; the width is derived, e.g. 12
    // weights over 3 vertices give 4.
    CopyArray(m_bones, other.m_bones);
    CopyArray(m_vertices, other.m_vertices);
    CopyArray(m_weights, other.m_weights);
    CopyArray(m_boneRefs, other.m_boneRefs);
    m_influences = m_vertices.Count() > 0 ? m_weights.Count() / m_vertices.Count() : 0;
}

vekBoneSet* vekBoneSet::Clone() const
{
    vekBoneSet* copy = new vekBoneSet(*this);
    // Clone also carries m_perVertex, the triangle count and the stored width, which replaces the
    // derived one.
    CopyArray(copy->m_perVertex, m_perVertex);
    copy->m_triangleCount = m_triangleCount;
    copy->m_influences = m_influences;
    return copy;
}

const vekArray<int32_t>& vekBoneSet::MatchResult() { return Scratch(); }

bool vekBoneSet::HasVertex(int32_t vertex)
{
    // A shrunken vertex array leaves index entries past its end, so the map is rebuilt from
    // scratch.
    if (m_indexedCount > m_vertices.Count())
        VerticesRewritten();
    // Only vertices appended since the last call are indexed; emplace keeps the first position of
    // a duplicate value.
    for (; m_indexedCount < m_vertices.Count(); ++m_indexedCount)
        m_vertexIndex.emplace(m_vertices[m_indexedCount], m_indexedCount);
    const auto found = m_vertexIndex.find(vertex);
    if (found == m_vertexIndex.end())
        return false;
    // The position is checked because vertices rewritten in place (renumbering) leave the map
    // stale; after a rebuild the lookup is retried once more.
    if (m_vertices[found->second] == vertex)
        return true;
    // An entry changed under the lookup: index the set again.
    VerticesRewritten();
    return HasVertex(vertex);
}

void vekBoneSet::VerticesRewritten()
{
    m_vertexIndex.clear();
    m_indexedCount = 0;
}

void vekBoneSet::AddVertex(int32_t vertex, const int32_t* boneRefs, const float* weights, int32_t n)
{
    // A vertex already in the set is ignored. Rows stay aligned only if n equals the set's
    // m_influences.
    if (HasVertex(vertex))
        return;
    m_vertices.Add(vertex);
    m_perVertex.Add(0);
    for (int32_t j = 0; j < n; ++j) {
        m_boneRefs.Add(boneRefs[j]);
        m_weights.Add(weights[j]);
    }
}

void vekBoneSet::PadInfluences(int32_t n)
{
    // Only widens: each row of old entries gets n-old extra slots of weight 0 and reference -1,
    // e.g. width 2 to 4 turns [a,b] into [a,b,0,0] and [r1,r2] into [r1,r2,-1,-1]. Entries missing
    // from short arrays are padded the same way.
    if (m_influences >= n)
        return;
    const int32_t old = m_influences;
    vekArray<float> weights{100};
    vekArray<int32_t> refs{100};
    for (int32_t v = 0; v < m_vertices.Count(); ++v) {
        for (int32_t j = 0; j < n; ++j) {
            const int64_t at = static_cast<int64_t>(v) * old + j;
            const bool existing = j < old && at < m_weights.Count() && at < m_boneRefs.Count();
            weights.Add(existing ? m_weights[static_cast<int32_t>(at)] : 0.0f);
            refs.Add(existing ? m_boneRefs[static_cast<int32_t>(at)] : -1);
        }
    }
    CopyArray(m_weights, weights);
    CopyArray(m_boneRefs, refs);
    m_influences = n;
}

int32_t vekBoneSet::MatchBones(const char* const* names, int32_t nameCount, const int32_t* indices, int32_t count,
                               bool strict)
{
    vekArray<int32_t>& scratch = Scratch();
    scratch.m_count = 0;
    // Strict needs at least count bones in the set, non-strict exactly count; otherwise every
    // result is -1 and the return is 0.
    if (BoneCount() < count || (!strict && BoneCount() != count)) {
        for (int32_t i = 0; i < count; ++i)
            scratch.Add(-1);
        return 0;
    }
    int32_t matches = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t index = indices[i];
        // An index out of range, or missing names, gives no name and so -1; the first bone with an
        // equal name wins.
        const char* name = index >= 0 && index < nameCount && names ? names[index] : nullptr;
        int32_t found = -1;
        for (int32_t b = 0; name && b < BoneCount(); ++b) {
            if (m_bones[b] && std::strcmp(m_bones[b]->GetName(), name) == 0) {
                found = b;
                break;
            }
        }
        scratch.Add(found);
        if (found >= 0)
            ++matches;
    }
    return matches;
}

bool vekBoneSet::TryMerge(vekBoneSet* other, int32_t paletteSize)
{
    const std::vector<const char*> names = BoneNamesOf(*other);
    const int32_t n = other->BoneCount();
    std::vector<int32_t> indices(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        indices[static_cast<size_t>(i)] = i;
    const int32_t matches = MatchBones(names.data(), n, indices.data(), n, true);
    // Unmatched bones would be appended, so the merged palette is n-matches+BoneCount(); e.g. 20
    // bones here, 10 there with 6 matching, palette 24: 10-6+20=24 fits and 4 bones are added.
    if (n - matches + BoneCount() > paletteSize)
        return false;
    // The scratch result is copied out before unmatched entries are given new positions, each the
    // bone count at the time it is appended.
    std::vector<int32_t> map(Scratch().m_data, Scratch().m_data + Scratch().Count());
    for (int32_t i = 0; i < n; ++i) {
        if (map[static_cast<size_t>(i)] == -1) {
            map[static_cast<size_t>(i)] = BoneCount();
            m_bones.Add(other->m_bones[i]);
        }
    }
    MergeFrom(other, map.data(), n);
    return true;
}

void vekBoneSet::MergeFrom(vekBoneSet* other, const int32_t* boneMap, int32_t mapCount)
{
    // Both sets are widened to the larger width first, so the other set is changed too and rows
    // copy one to one.
    const int32_t n = m_influences > other->m_influences ? m_influences : other->m_influences;
    PadInfluences(n);
    other->PadInfluences(n);
    // Vertices are appended without AddVertex's duplicate check, and copying stops at the first
    // incomplete row.
    for (int32_t v = 0; v < other->VertexCount(); ++v) {
        if (!HasEntries(*other, v))
            break;
        m_vertices.Add(other->m_vertices[v]);
        m_perVertex.Add(0);
        for (int32_t j = 0; j < n; ++j) {
            const int32_t at = v * n + j;
            const int32_t ref = other->m_boneRefs[at];
            // References are renumbered into this set's bones; -1 and any reference outside the
            // map become -1.
            m_boneRefs.Add(ref == -1 ? -1 : (ref >= 0 && ref < mapCount ? boneMap[ref] : -1));
            m_weights.Add(other->m_weights[at]);
        }
    }
    m_triangleCount += other->m_triangleCount;
}

// ---- Skins --------------------------------------------------------------------------------

vekSkin::vekSkin(vekFrameMesh* mesh) : m_mesh(mesh) {}

vekSkin::vekSkin(vekFrameMesh* mesh, vekBoneSet* const* sets, int32_t count) : m_mesh(mesh)
{
    // The skin takes over the sets: ClearSets deletes them.
    for (int32_t i = 0; i < count; ++i)
        m_sets.Add(sets[i]);
}

vekSkin::~vekSkin() { Destroy(); }

void vekSkin::Destroy() { ClearSets(); }

void vekSkin::ClearSets()
{
    for (int32_t i = 0; i < m_sets.Count(); ++i)
        delete m_sets[i];
    m_sets.m_count = 0;
}

// Old sets are not deleted here; the caller must already have deleted or kept them.
void vekSkin::ReplaceSets(vekArray<vekBoneSet*>& sets)
{
    m_sets.m_count = 0;
    for (int32_t i = 0; i < sets.Count(); ++i)
        m_sets.Add(sets[i]);
}

bool vekSkin::Build(const char* const* boneNames, int32_t nameCount, const vekSkinBlock& block,
                    const int32_t* vertexMap, int32_t vertexMapCount, vekFrameMesh* mesh)
{
    m_mesh = mesh;
    vekBoneSet* formatted = nullptr;
    // A formatted block becomes one set holding every named bone, found under the root of the
    // mesh's frame, with rows of the block's largest count.
    if (block.m_formatted) {
        vekFrame* frame = mesh ? mesh->Frame() : nullptr;
        if (!frame)
            return ReportMissingBone(667);
        vekFrame* top = frame->GetRoot();
        formatted = new vekBoneSet;
        formatted->m_influences = block.m_maxInfluences;
        for (int32_t i = 0; i < nameCount; ++i) {
            vekFrame* bone = top->FindByName(boneNames[i]);
            if (!bone) {
                delete formatted;
                return ReportMissingBone(681);
            }
            formatted->m_bones.Add(bone);
        }
        formatted->m_triangleCount = MeshTriangleCount(mesh);
        m_sets.Add(formatted);
    }

    const int32_t meshVertices = MeshVertexCount(mesh);
    // The cursor walks the block's flat arrays: counts [2,3] give vertex 0 entries 0-1 and vertex
    // 1 entries 2-4.
    int32_t cursor = 0;
    std::vector<int32_t> refs;
    std::vector<float> weights;
    for (int32_t i = 0; i < block.m_vertexCount; ++i) {
        if (i >= block.m_influenceCounts.Count())
            return ReportMissingBone(__LINE__);
        const int32_t k = block.m_influenceCounts[i];
        if (cursor + k > block.m_boneIndices.Count() || cursor + k > block.m_weights.Count())
            return ReportMissingBone(__LINE__);
        refs.assign(block.m_boneIndices.m_data + cursor, block.m_boneIndices.m_data + cursor + k);
        weights.assign(block.m_weights.m_data + cursor, block.m_weights.m_data + cursor + k);
        cursor += k;

        if (vertexMap && i >= vertexMapCount)
            return ReportMissingBone(__LINE__);
        // The vertex map, when given, turns a block vertex into a mesh vertex; without it they are
        // the same.
        const int32_t vertex = vertexMap ? vertexMap[i] : i;
        if (vertex < 0 || vertex >= meshVertices)
            return ReportMissingBone(__LINE__);

        if (formatted) {
            if (k > formatted->m_influences)
                return ReportMissingBone(__LINE__);
            for (int32_t r : refs) {
                if (r != -1 && (r < 0 || r >= formatted->BoneCount()))
                    return ReportMissingBone(__LINE__);
            }
            // Short rows are filled to the set's width with reference -1 and weight 0, e.g. k 2 in
            // width 4.
            refs.resize(static_cast<size_t>(formatted->m_influences), -1);
            weights.resize(static_cast<size_t>(formatted->m_influences), 0.0f);
            formatted->AddVertex(vertex, refs.data(), weights.data(), formatted->m_influences);
        } else if (!AttachVertices(vertex, boneNames, nameCount, refs.data(), weights.data(), k, true)) {
            return false;
        }
    }
    if (m_markBoneFrames)
        MarkBoneFrames();
    return true;
}

bool vekSkin::AttachVertices(int32_t vertex, const char* const* names, int32_t nameCount, const int32_t* boneIndices,
                             const float* weights, int32_t n, bool tryExisting)
{
    if (n < 0)
        n = 0;
    if (tryExisting) {
        for (int32_t s = 0; s < m_sets.Count(); ++s) {
            vekBoneSet* set = m_sets[s];
            // Only a set with exactly these bones, and entries of the same count, takes the vertex.
            if (set->BoneCount() != n || set->m_influences != n)
                continue;
            if (set->MatchBones(names, nameCount, boneIndices, n, false) != n)
                continue;
            std::vector<int32_t> local(Scratch().m_data, Scratch().m_data + Scratch().Count());
            set->AddVertex(vertex, local.data(), weights, n);
            return true;
        }
    }

    if (!m_mesh)
        return ReportMissingBone(600);
    vekFrame* frame = m_mesh->Frame();
    if (!frame)
        return ReportMissingBone(606);
    vekFrame* top = frame->GetRoot();
    vekBoneSet* set = new vekBoneSet;
    // A new set gets one bone per influence in the given order, so its references are simply
    // 0..n-1; index -1 leaves an empty bone slot.
    std::vector<int32_t> local(static_cast<size_t>(n));
    for (int32_t j = 0; j < n; ++j) {
        const int32_t index = boneIndices[j];
        vekFrame* bone = nullptr;
        if (index != -1) {
            const char* name = index >= 0 && index < nameCount && names ? names[index] : nullptr;
            bone = name ? top->FindByName(name) : nullptr;
            if (!bone) {
                delete set;
                return ReportMissingBone(626);
            }
        }
        set->m_bones.Add(bone);
        local[static_cast<size_t>(j)] = j;
    }
    set->AddVertex(vertex, local.data(), weights, n);
    set->m_influences = n;
    m_sets.Add(set);
    return true;
}

bool vekSkin::NormalizeWeights(bool fix)
{
    bool all = true;
    for (int32_t s = 0; s < m_sets.Count(); ++s) {
        vekBoneSet& set = *m_sets[s];
        const int32_t n = set.m_influences;
        for (int32_t v = 0; v < set.VertexCount() && HasEntries(set, v); ++v) {
            float* w = set.m_weights.m_data + static_cast<ptrdiff_t>(v) * n;
            float sum = 0.0f;
            for (int32_t j = 0; j < n; ++j)
                sum += w[j];
            // Rows summing within 0.0001 of 1 are left alone; e.g. [0.2,0.3] sums to 0.5 and
            // becomes [0.4,0.6].
            if (sum >= 0.9999f && sum <= 1.0001f)
                continue;
            // Without fix, the first off row ends the check and nothing is changed.
            if (!fix)
                return false;
            bool finite = sum != 0.0f && std::isfinite(sum);
            for (int32_t j = 0; finite && j < n; ++j)
                finite = std::isfinite(w[j] / sum);
            // Rows with zero or non-finite sums stay as they are and make the result false.
            if (!finite) {
                all = false;
                continue;
            }
            for (int32_t j = 0; j < n; ++j)
                w[j] /= sum;
        }
    }
    return all;
}

bool vekSkin::RenumberVertices()
{
    vekVertexArray* vertices = m_mesh ? m_mesh->VertexArray() : nullptr;
    if (!vertices)
        return false;
    const int32_t n = vertices->m_count;
    // map takes each old vertex to its new number; set vertices come first, in order of first
    // appearance across the sets.
    std::vector<int32_t> map(static_cast<size_t>(n), -1);
    int32_t next = 0;
    for (int32_t s = 0; s < m_sets.Count(); ++s) {
        vekBoneSet& set = *m_sets[s];
        for (int32_t i = 0; i < set.VertexCount(); ++i) {
            const int32_t v = set.m_vertices[i];
            // Out-of-range entries keep their value and get no number.
            if (v < 0 || v >= n)
                continue;
            if (map[static_cast<size_t>(v)] < 0)
                map[static_cast<size_t>(v)] = next++;
            set.m_vertices[i] = map[static_cast<size_t>(v)];
        }
        set.VerticesRewritten();
    }
    std::vector<int32_t> order(static_cast<size_t>(n));
    for (int32_t v = 0; v < n; ++v) {
        // Vertices in no set follow in their old order; e.g. 4 vertices with set vertices [2,0]
        // give map 2→0, 0→1, 1→2, 3→3 and order [2,0,1,3].
        if (map[static_cast<size_t>(v)] < 0)
            map[static_cast<size_t>(v)] = next++;
        order[static_cast<size_t>(map[static_cast<size_t>(v)])] = v;
    }
    // The reorder takes, per new position, the old vertex that goes there.
    vertices->ReorderVertices(order.data(), 0, n, false);
    // A device copy is uploaded again so it matches the reordered data.
    if (vertices->m_hasDeviceBuffer)
        vertices->Upload();
    if (vekFrame* frame = m_mesh->Frame()) {
        frame->RemapBoneIndices(map.data(), 0, n, false);
        frame->m_meshesChanged = 1;
    }
    if (vekIndexBuffer* indices = m_mesh->IndexArray()) {
        indices->RemapIndices(map.data(), n);
        if (indices->m_hasDeviceBuffer)
            indices->Upload();
    }
    m_mesh->SkinChanged();
    return true;
}

bool vekSkin::LimitInfluences(int32_t maximum, bool tryExisting)
{
    if (maximum < 1)
        maximum = 1;
    // Reduced vertices are attached to this temporary skin first; it deletes its sets on return
    // unless they are taken over below.
    vekSkin rebuilt(m_mesh);
    vekArray<vekBoneSet*> kept{5};
    bool ok = true;
    std::vector<int32_t> refs;
    std::vector<float> weights;
    std::vector<uint8_t> taken;
    for (int32_t s = 0; s < m_sets.Count(); ++s) {
        vekBoneSet& set = *m_sets[s];
        // Sets already within the maximum are kept untouched.
        if (set.m_influences <= maximum) {
            kept.Add(&set);
            continue;
        }
        const std::vector<const char*> names = BoneNamesOf(set);
        const int32_t n = set.m_influences;
        for (int32_t v = 0; ok && v < set.VertexCount() && HasEntries(set, v); ++v) {
            const float* w = set.m_weights.m_data + static_cast<ptrdiff_t>(v) * n;
            const int32_t* r = set.m_boneRefs.m_data + static_cast<ptrdiff_t>(v) * n;
            refs.clear();
            weights.clear();
            taken.assign(static_cast<size_t>(n), 0);
            float sum = 0.0f;
            // Picks the heaviest remaining weight each round; with >= a tie goes to the later
            // entry. E.g. [0.5,0.3,0.2] capped at 2 keeps [0.5,0.3] and rescales to [0.625,0.375].
            for (int32_t c = 0; c < maximum; ++c) {
                int32_t best = -1;
                for (int32_t j = 0; j < n; ++j) {
                    if (!taken[static_cast<size_t>(j)] && (best < 0 || w[j] >= w[best]))
                        best = j;
                }
                if (best < 0)
                    break;
                taken[static_cast<size_t>(best)] = 1;
                refs.push_back(r[best]);
                weights.push_back(w[best]);
                sum += w[best];
            }
            if (sum != 0.0f && std::isfinite(sum)) {
                for (float& x : weights)
                    x /= sum;
            }
            // The kept references are set-local positions, which index the names list taken in
            // bone order.
            ok = rebuilt.AttachVertices(set.m_vertices[v], names.data(), static_cast<int32_t>(names.size()),
                                        refs.data(), weights.data(), static_cast<int32_t>(refs.size()), tryExisting);
        }
    }
    // A vertex that cannot be attached leaves the skin as it was.
    if (!ok)
        return false;
    // Only the widened sets are deleted; kept ones already sit in kept.
    for (int32_t s = 0; s < m_sets.Count(); ++s) {
        if (m_sets[s]->m_influences > maximum)
            delete m_sets[s];
    }
    for (int32_t s = 0; s < rebuilt.m_sets.Count(); ++s)
        kept.Add(rebuilt.m_sets[s]);
    // Emptying the temporary skin's list keeps its destructor from deleting the sets just taken
    // over.
    rebuilt.m_sets.m_count = 0;
    ReplaceSets(kept);
    if (m_mesh)
        m_mesh->SkinChanged();
    return true;
}

void vekSkin::MergeSets(int32_t paletteSize)
{
    // Nothing to do with no sets, or one set already inside the palette.
    if (m_sets.Count() == 0 || (m_sets.Count() == 1 && m_sets[0]->BoneCount() <= paletteSize))
        return;
    vekArray<vekBoneSet*> kept{5};
    for (int32_t s = 0; s < m_sets.Count(); ++s) {
        vekBoneSet* set = m_sets[s];
        bool merged = false;
        // Greedy: each set merges into the first kept set that accepts it, otherwise it is kept
        // itself; merged sets are deleted.
        for (int32_t k = 0; k < kept.Count() && !merged; ++k)
            merged = kept[k]->TryMerge(set, paletteSize);
        if (merged)
            delete set;
        else
            kept.Add(set);
    }
    ReplaceSets(kept);
    if (m_mesh)
        m_mesh->SkinChanged();
    // A single remaining set covers the whole mesh, so it takes the mesh's full triangle count.
    if (m_sets.Count() == 1)
        m_sets[0]->m_triangleCount = MeshTriangleCount(m_mesh);
}

void vekSkin::PadInfluences(int32_t n)
{
    for (int32_t s = 0; s < m_sets.Count(); ++s)
        m_sets[s]->PadInfluences(n > 1 ? n : 1);
}

int32_t vekSkin::MaxInfluences() const
{
    int32_t most = 0;
    for (int32_t s = 0; s < m_sets.Count(); ++s) {
        if (m_sets[s]->m_influences > most)
            most = m_sets[s]->m_influences;
    }
    return most;
}

bool vekSkin::UsesBone(const vekFrame* frame) const
{
    for (int32_t s = 0; s < m_sets.Count(); ++s) {
        for (int32_t b = 0; b < m_sets[s]->BoneCount(); ++b) {
            if (m_sets[s]->m_bones[b] == frame)
                return true;
        }
    }
    return false;
}

void vekSkin::MarkBoneFrames()
{
    for (int32_t s = 0; s < m_sets.Count(); ++s) {
        for (int32_t b = 0; b < m_sets[s]->BoneCount(); ++b) {
            if (vekFrame* bone = m_sets[s]->m_bones[b])
                bone->m_boneFlag = 1;
        }
    }
}

void vekSkin::BindFrames(vekFrame* top, vekFrameMesh* mesh)
{
    for (int32_t s = 0; s < m_sets.Count(); ++s) {
        vekBoneSet& set = *m_sets[s];
        for (int32_t b = 0; b < set.BoneCount(); ++b) {
            // Without a root every bone slot is emptied.
            if (!top) {
                set.m_bones[b] = nullptr;
            } else if (vekFrame* bone = set.m_bones[b]) {
                vekFrame* found = top->FindByName(bone->GetName());
                // A bone with no same-named frame under the new root keeps its old frame.
                if (found && found != bone)
                    set.m_bones[b] = found;
            }
        }
    }
    m_mesh = mesh;
}

vekSkin* vekSkin::Clone(vekFrameMesh* mesh) const
{
    // Another mesh is accepted only with the same vertex count, since set vertex numbers index it.
    if (mesh != m_mesh && MeshVertexCount(mesh) != MeshVertexCount(m_mesh))
        return nullptr;
    vekSkin* copy = new vekSkin(mesh);
    copy->m_markBoneFrames = m_markBoneFrames;
    for (int32_t s = 0; s < m_sets.Count(); ++s)
        copy->m_sets.Add(m_sets[s]->Clone());
    // Sets are deep copies; for a different mesh their bones are rebound to frames of the same
    // name in its hierarchy.
    if (mesh != m_mesh && mesh && mesh->Frame())
        copy->BindFrames(mesh->Frame()->GetRoot(), mesh);
    return copy;
}

namespace {

// Four floats in one register: a matrix row, or x, y, z, w of a vector. Each lane takes the
// same operations in the same order as the scalar transforms, so the results are equal.
typedef float Lanes __attribute__((vector_size(16)));

Lanes RowOf(const float* e)
{
    Lanes r;
    // Reads one row of four floats of the matrix.
    std::memcpy(&r, e, sizeof r);
    return r;
}

// (p, 1) x m as vekVec3TransformCoord computes it, in lanes x, y, z.
Lanes TransformCoordLanes(const vekMatrix& m, float x, float y, float z)
{
    // Row vector (x,y,z,1) times the matrix; all lanes are divided by the w lane unless it is
    // exactly 1, e.g. w 2 halves them.
    const Lanes t = x * RowOf(m.m) + y * RowOf(m.m + 4) + z * RowOf(m.m + 8) + RowOf(m.m + 12);
    return t[3] == 1.0f ? t : t / t[3];
}

// (n, 0) x m as vekProjectPoint computes it, in lanes x, y, z.
Lanes ProjectLanes(const vekMatrix& m, float x, float y, float z)
{
    const Lanes t = x * RowOf(m.m) + y * RowOf(m.m + 4) + z * RowOf(m.m + 8);
    // Row vector (x,y,z,0): no translation; scaled by 1/m[15] unless that element is exactly 1.
    return m.m[15] == 1.0f ? t : t * (1.0f / m.m[15]);
}

// One bone set's vertices, with the mode's branches taken out of the vertex loop.
template <bool kInverse, bool kNormals>
void DeformSet(const vekBoneSet& set, const vekMatrix& meshWorld, const uint8_t* source, int32_t sourceStride,
               uint8_t* destination, int32_t destinationStride, int32_t vertexCount)
{
    const int32_t n = set.m_influences;
    if (n < 0)
        return;
    // The set's arrays in locals: the writes through `destination` could otherwise alias them
    // and have every access reload them.
    const int32_t entries = std::min(set.m_weights.Count(), set.m_boneRefs.Count());
    // Only vertices with full rows are deformed, e.g. 10 entries at width 4 give 2; width 0 passes
    // every vertex with no influences.
    const int32_t vertices = n == 0 ? set.VertexCount() : std::min(set.VertexCount(), entries / n);
    const int32_t* const setVertices = set.m_vertices.m_data;
    const float* const weights = set.m_weights.m_data;
    const int32_t* const refs = set.m_boneRefs.m_data;
    // The skin matrix of each bone reference, null for a missing bone.
    const int32_t boneCount = set.BoneCount();
    // Up to 64 bone matrix pointers stay on the stack; larger palettes use the heap.
    constexpr int32_t kInline = 64;
    const vekMatrix* inlineMatrices[kInline];
    std::vector<const vekMatrix*> heapMatrices;
    if (boneCount > kInline)
        heapMatrices.resize(static_cast<size_t>(boneCount));
    const vekMatrix** const matrices = boneCount > kInline ? heapMatrices.data() : inlineMatrices;
    for (int32_t b = 0; b < boneCount; ++b)
        matrices[b] = set.m_bones[b] ? &set.m_bones[b]->m_skin : nullptr;

    const vekVec3 zero;
    for (int32_t i = 0; i < vertices; ++i) {
        const int32_t v = setVertices[i];
        // Vertices outside the buffers are skipped.
        if (v < 0 || v >= vertexCount)
            continue;
        const uint8_t* in = source + static_cast<ptrdiff_t>(v) * sourceStride;
        uint8_t* out = destination + static_cast<ptrdiff_t>(v) * destinationStride;
        const vekVec3 position = ReadVec(in);
        // The normal is read at byte 12, right after the position; without normals it stays zero.
        const vekVec3 normal = kNormals ? ReadVec(in + 12) : zero;
        Lanes sumPosition = {}, sumNormal = {};
        float sum = 0.0f;
        for (int32_t j = 0; j < n; ++j) {
            const float w = weights[i * n + j];
            const int32_t ref = refs[i * n + j];
            // Zero weights, bad references and missing bones are skipped and do not count toward
            // sum.
            if (w == 0.0f || ref < 0 || ref >= boneCount || !matrices[ref])
                continue;
            const vekMatrix& m = *matrices[ref];
            if constexpr (kInverse) {
                vekVec3 p, q;
                TransformBy(m, true, position, normal, &p, &q);
                sumPosition += w * Lanes{p.x, p.y, p.z, 0.0f};
                if constexpr (kNormals)
                    sumNormal += w * Lanes{q.x, q.y, q.z, 0.0f};
            } else {
                sumPosition += w * TransformCoordLanes(m, position.x, position.y, position.z);
                if constexpr (kNormals)
                    sumNormal += w * ProjectLanes(m, normal.x, normal.y, normal.z);
            }
            sum += w;
        }
        vekVec3 sumP(sumPosition[0], sumPosition[1], sumPosition[2]), sumN(sumNormal[0], sumNormal[1], sumNormal[2]);
        // With no usable weight the vertex takes the mesh's world transform, or its inverse,
        // instead of the blend.
        if (sum == 0.0f || !std::isfinite(sum)) {
            TransformBy(meshWorld, kInverse, position, normal, &sumP, &sumN);
        } else if (sum != 1.0f) {
            // Only the position is rescaled, e.g. weights 0.5 and 0.3 divide the blended position
            // by 0.8.
            sumP = vekVec3(sumP.x / sum, sumP.y / sum, sumP.z / sum);
        }
        WriteVec(out, sumP);
        if constexpr (kNormals)
            WriteVec(out + 12, sumN);
    }
}

} // namespace

bool vekSkin::Deform(const uint8_t* source, int32_t sourceStride, uint8_t* destination, int32_t destinationStride,
                     int32_t vertexCount, bool withNormals, bool inverse) const
{
    // Null buffers fail before anything is written.
    if (!source || !destination)
        return false;
    const vekFrame* meshFrame = m_mesh ? m_mesh->Frame() : nullptr;
    const vekMatrix identity;
    // A mesh without a frame falls back to the identity.
    const vekMatrix& meshWorld = meshFrame ? meshFrame->m_world : identity;
    // The mode is chosen once per call; vertices in no set are not written, and a vertex in
    // several sets keeps the last set's result.
    auto deform = inverse ? (withNormals ? DeformSet<true, true> : DeformSet<true, false>)
                          : (withNormals ? DeformSet<false, true> : DeformSet<false, false>);
    for (int32_t s = 0; s < m_sets.Count(); ++s)
        deform(*m_sets[s], meshWorld, source, sourceStride, destination, destinationStride, vertexCount);
    return true;
}
