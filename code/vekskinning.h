// Skinning: the vertices of one mesh bound to bone frames with weights, grouped into bone sets
// (palettes) whose vertices all carry the same number of (bone, weight) influences. The scene
// build makes a skin from a reader's skinning block; the mesh fits the sets to the device's
// palette size and influence count (LimitInfluences, MergeSets, PadInfluences) and skins its
// vertices on the CPU through Deform.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "vekbase.h"
#include "vekmath.h"

class vekFrame;
class vekFrameMesh;

// Code and source of skinning reports.
inline constexpr int32_t vekSkinBoneNotFound = 59;
inline constexpr const char* vekSkinSource = "vekskinning";

// One skinning block as a scene reader delivers it: bone names, then per vertex an influence
// count followed by that many (bone name index, weight) pairs.
class vekSkinBlock
{
public:
    vekSkinBlock() = default;
    ~vekSkinBlock();
    vekSkinBlock(const vekSkinBlock&) = delete;
    vekSkinBlock& operator=(const vekSkinBlock&) = delete;

    // Stores a copy of the name (null stays null).
    void AddBoneName(const char* name);
    // Appends one vertex with k influences; the largest k becomes the maximum influence count.
    void AddVertex(int32_t k, const int32_t* boneIndices, const float* weights);
    const char* const* BoneNames() const { return m_boneNames.m_data; }
    int32_t BoneNameCount() const { return m_boneNames.Count(); }

    vekArray<char*> m_boneNames{5}; // owned copies
    int32_t m_vertexCount = 0;
    vekArray<uint16_t> m_influenceCounts{10};
    vekArray<int32_t> m_boneIndices{1000};
    vekArray<float> m_weights{1000};
    int32_t m_paletteIndex = -1;
    int32_t m_formatted = 0;
    int32_t m_maxInfluences = 0;
    uint8_t m_variant = 0; // the skin built from the block marks its bone frames
};

// A palette: its bone frames and, for each of its vertices, m_influences (bone, weight) entries.
class vekBoneSet
{
public:
    vekBoneSet() = default;
    // Bones, vertices, weights and bone references; influences = weights / vertices.
    vekBoneSet(const vekBoneSet& other);
    vekBoneSet& operator=(const vekBoneSet&) = delete;

    // A copy that also keeps the per-vertex entries, the triangle count and the influences.
    vekBoneSet* Clone() const;

    int32_t BoneCount() const { return m_bones.Count(); }
    int32_t VertexCount() const { return m_vertices.Count(); }

    // Nothing when the vertex is already in the set; otherwise the vertex and its n bone
    // references and weights are appended. The lookup follows entries appended to m_vertices
    // directly; code that rewrites entries in place calls VerticesRewritten afterwards.
    void AddVertex(int32_t vertex, const int32_t* boneRefs, const float* weights, int32_t n);
    void VerticesRewritten();
    // Every vertex gets n entries, the missing ones weight 0 with bone -1.
    void PadInfluences(int32_t n);
    // Matches count requested names (names[indices[i]]) against the set's bone frames by exact
    // name; MatchResult() then holds the set-local bone of each request (-1 when none). A set
    // with fewer bones than requested, or (not strict) a different number, matches nothing.
    // Returns the number of matches.
    int32_t MatchBones(const char* const* names, int32_t nameCount, const int32_t* indices, int32_t count, bool strict);
    // Takes the other set in when its unmatched bones fit the palette; the caller then destroys
    // the other set.
    bool TryMerge(vekBoneSet* other, int32_t paletteSize);
    // Appends the other set's vertices with their bone references translated through the map.
    void MergeFrom(vekBoneSet* other, const int32_t* boneMap, int32_t mapCount);

    // The set-local bones found by the last MatchBones.
    static const vekArray<int32_t>& MatchResult();

    vekArray<vekFrame*> m_bones{5};
    int32_t m_influences = 0;
    vekArray<int32_t> m_vertices{100};
    vekArray<float> m_weights{100};
    vekArray<int32_t> m_boneRefs{100}; // index into m_bones, -1 for an empty entry
    vekArray<int32_t> m_perVertex{100};
    int32_t m_triangleCount = 0;

private:
    bool HasVertex(int32_t vertex);

    // Where each of the first m_indexedCount entries of m_vertices first appears.
    std::unordered_map<int32_t, int32_t> m_vertexIndex;
    int32_t m_indexedCount = 0;
};

class vekSkin
{
public:
    explicit vekSkin(vekFrameMesh* mesh);
    // Takes over the given sets.
    vekSkin(vekFrameMesh* mesh, vekBoneSet* const* sets, int32_t count);
    ~vekSkin();
    vekSkin(const vekSkin&) = delete;
    vekSkin& operator=(const vekSkin&) = delete;

    void Destroy();
    void ClearSets();

    // Fills the skin from a skinning block: one set for a formatted block, else sets by bone
    // combination. Vertex i of the block is mesh vertex vertexMap[i] (i without a map). Block
    // entries that point outside the block, the names or the mesh are reported as missing bones.
    bool Build(const char* const* boneNames, int32_t nameCount, const vekSkinBlock& block, const int32_t* vertexMap,
               int32_t vertexMapCount, vekFrameMesh* mesh);
    // Adds one vertex with n influences (bone name indices and weights): to the first set that has
    // exactly these bones when tryExisting, else to a new set.
    bool AttachVertices(int32_t vertex, const char* const* names, int32_t nameCount, const int32_t* boneIndices,
                        const float* weights, int32_t n, bool tryExisting);
    // Vertices whose weights sum to 1 within 0.0001 are accepted; with fix the others are divided
    // by their sum. A sum of 0 (or one that gives no finite weights) is left alone and fails.
    bool NormalizeWeights(bool fix);
    // Renumbers the mesh's vertices so that each set's vertices are contiguous, in set order.
    bool RenumberVertices();
    // Sets with more than maximum influences are rebuilt from each vertex's strongest ones.
    bool LimitInfluences(int32_t maximum, bool tryExisting);
    // Packs the sets into as few palettes of at most paletteSize bones as first fit gives.
    void MergeSets(int32_t paletteSize);
    void PadInfluences(int32_t n);
    int32_t MaxInfluences() const;
    bool UsesBone(const vekFrame* frame) const;
    void MarkBoneFrames();
    // Bones are replaced by the frames of the same name under top (cleared without a top).
    void BindFrames(vekFrame* top, vekFrameMesh* mesh);
    // Null when the mesh differs from this skin's and their vertex counts differ.
    vekSkin* Clone(vekFrameMesh* mesh) const;

    // CPU skinning of the set vertices from source to destination (vertexCount vertices each;
    // positions at the start of each vertex, normals 12 bytes after them). Each vertex is the
    // weighted sum of its position transformed by every bone's skin matrix, divided by the weight
    // sum when that is not exactly 1; normals are summed without the division. With inverse the
    // matrices are applied inversely. A vertex without any weight follows the mesh's frame.
    bool Deform(const uint8_t* source, int32_t sourceStride, uint8_t* destination, int32_t destinationStride,
                int32_t vertexCount, bool withNormals, bool inverse) const;

    int32_t SetCount() const { return m_sets.Count(); }
    vekBoneSet* Set(int32_t i) const { return i >= 0 && i < m_sets.Count() ? m_sets[i] : nullptr; }

    vekFrameMesh* m_mesh = nullptr;
    vekArray<vekBoneSet*> m_sets{5}; // owned
    uint8_t m_markBoneFrames = 0;

private:
    void ReplaceSets(vekArray<vekBoneSet*>& sets);
};
