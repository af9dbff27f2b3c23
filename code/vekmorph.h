// Morphs: per-vertex position offsets (channels, one stored shape each) blended into the vertex
// buffers of a frame's meshes by keys that weight the channels over time. The morph belongs to
// one animated node; the frame's update collects the targets, prepares the morph once and
// applies it at the node's time.
#pragma once

#include <cstdint>

#include "vekanim.h"
#include "vekbase.h"
#include "vekmath.h"

class vekVertexArray;
class vekFrame;
class vekMorph;

// Engine-wide morph settings and statistics. (Only the first target of each morph is built and
// deformed while g_vekMorphFirstTargetOnly is set; it lives with the engine object.)
extern float g_vekMorphOffsetThreshold; // shorter offsets are dropped by compaction
extern int32_t g_vekMorphChannelLimit;  // channels of a key applied at most
extern float g_vekMorphWeightThreshold; // key weights not above it are not applied
extern uint32_t g_vekMorphKeptOffsets;
extern uint32_t g_vekMorphDroppedOffsets;

// One stored shape: an offset (and normal) per vertex of every target in turn; after compaction
// only the offsets that move a vertex, with the vertex each belongs to.
class vekMorphChannel
{
public:
    vekMorphChannel() = default;
    ~vekMorphChannel();
    vekMorphChannel(const vekMorphChannel&) = delete;
    vekMorphChannel& operator=(const vekMorphChannel&) = delete;

    // Compacts the offsets against the morph's targets.
    void BuildTargets(const vekMorph& morph);

    vekVertexArray* m_offsets = nullptr; // one reference held
    vekArray<int32_t> m_keptVertices{5};
    vekArray<int32_t> m_firstKept{5}; // per target
    vekArray<int32_t> m_keptCount{5}; // per target
};

// Weights of channels at one time; the first m_activeCount pairs are applied.
struct vekMorphKey
{
    vekMorphKey() = default;
    vekMorphKey(const vekMorphKey&) = delete;
    vekMorphKey& operator=(const vekMorphKey&) = delete;

    float m_time = 0.0f;
    int32_t m_activeCount = 0;
    vekArray<int32_t> m_channels{5};
    vekArray<float> m_weights{5};
};

class vekMorph : public vekNodeMorph
{
public:
    vekMorph() = default;
    ~vekMorph() override;
    vekMorph(const vekMorph&) = delete;
    vekMorph& operator=(const vekMorph&) = delete;

    // Takes one more reference on the offsets.
    void AddChannel(vekVertexArray* offsets);
    // The pair goes to the first key of exactly this time, or to a new key appended for it.
    void AddKey(float time, int32_t channel, float weight);
    void Prepare();
    void SortKeyWeights();

    // Targets are cloned with the rest; the frame that owns the clone collects its own again.
    vekNodeMorph* Clone() const override;
    // The vertex arrays of the frame's current mesh list become the targets; then Prepare.
    bool Rebuild(vekFrame* frame) override;
    // Resets the targets' device buffers to their rest positions and adds the weighted offsets
    // of the key at the time. False (nothing touched) without keys.
    bool Apply(float time) override;

    // Index of the key used at the time; -1 without keys.
    int32_t ChooseKey(float time) const;
    // Holds a reference on the array; null is skipped.
    void AddTarget(vekVertexArray* target);
    void ClearTargets();

    int32_t TargetCount() const { return m_targets.Count(); }
    // The targets that are built and deformed.
    int32_t UsedTargetCount() const;

    vekArray<vekVertexArray*> m_targets{5}; // one reference each
    vekArray<vekMorphChannel*> m_channels{5};
    vekArray<vekMorphKey*> m_keys{5};
    uint8_t m_weightsSorted = 0;
    uint8_t m_prepared = 0;
    vekMatrix m_matrix;
};
