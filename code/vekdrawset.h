// The placement record of a placed model (the ground plane it stands on and its orientation
// there) and the draw set every scene keeps beside its viewports.
#pragma once

#include <cfloat>
#include <cstdint>

#include "ivekvertx2.h"
#include "vekindex.h"
#include "veklist.h"
#include "vekmath.h"

class vekEntity;

// An entry of the records' lists; nothing in the engine fills them.
struct vekDrawListItem
{
    vekListLink<vekDrawListItem> m_link;
};
using vekDrawList = vekList<vekDrawListItem>;

class vekDrawRecord
{
public:
    // The third switch: the model keeps its own rotation instead of following the ground.
    static constexpr int kKeepOwnRotation = 2;

    vekDrawRecord() = default;
    ~vekDrawRecord() { m_list.Clear(); }
    vekDrawRecord(const vekDrawRecord&) = delete;
    vekDrawRecord& operator=(const vekDrawRecord&) = delete;

    // Empties the list and stores the model (not owned).
    bool SetOwner(vekEntity* owner);
    void ClearList() { m_list.Clear(); }
    bool KeepsOwnRotation() const { return m_switches[kKeepOwnRotation] != 0; }

    vekVec3 m_normal{0.0f, 1.0f, 0.0f};
    float m_height = 0.0f;
    vekMatrix m_orientation;
    float m_distance = 10.0f;
    uint8_t m_switches[5] = {};
    vekDrawList m_list;
    vekEntity* m_owner = nullptr;
};

class vekDrawSet
{
public:
    struct SubRecord
    {
        vekVec3 first;
        vekVec3 second;
        vekDrawList list;
        ivekIndexBuffer indices;
    };

    vekDrawSet();
    ~vekDrawSet();
    vekDrawSet(const vekDrawSet&) = delete;
    vekDrawSet& operator=(const vekDrawSet&) = delete;

    // Frees the vertices and both index objects' indices, empties the sub-record's list and
    // resets the indexes and the counter.
    void Clear();

    ivekVertexBuffer2 m_vertices;
    ivekIndexBuffer m_indices;
    SubRecord m_sub;
    int32_t m_first = -1;
    int32_t m_second = -1;
    int32_t m_counter = 0;
    vekVec3 m_vectors[3];
    float m_scale = 1.0f;
    float m_distance = FLT_MAX;
};
