// A mesh and a mesh list with just what skins and morphs reach through the frame's mesh
// interface: the frame, the vertex and index arrays and the skin-changed notice.
#pragma once

#include <cstring>
#include <vector>

#include "fake_mesh_list.h"
#include "ivekvertx2.h"
#include "vekframe.h"
#include "vekindex.h"
#include "vekvertx.h"

namespace fake {

class SkinnedMesh : public vekFrameMesh
{
public:
    SkinnedMesh() = default;
    ~SkinnedMesh() override
    {
        if (vertices)
            vertices->Release(true);
        if (indices)
            indices->Release(true);
    }

    vekFrameMeshList* Group() const override { return group; }
    void SetFrame(vekFrame* f) override { frame = f; }
    bool Enqueue(uint32_t) override { return true; }
    bool Positions(const void**, int32_t*, int32_t*) const override { return false; }
    bool SkinUses(const vekFrame*) const override { return false; }
    void RemoveSkin() override {}
    bool SameMaterial(const vekFrameMesh*) const override { return false; }
    bool Merge(vekFrameMesh*) override { return false; }
    vekFrame* Frame() const override { return frame; }
    vekVertexArray* VertexArray() const override { return vertices; }
    vekIndexBuffer* IndexArray() const override { return indices; }
    void SkinChanged() override { ++skinChanges; }
    int32_t Release(bool destroy) override
    {
        const int32_t count = --m_refCount;
        if (count == 0 && destroy)
            delete this;
        return count;
    }

    // n vertices of the format; vertex i at (i, 0, 0) unless positions are given.
    void MakeVertices(uint32_t format, int32_t n)
    {
        vertices = new ivekVertexBuffer2;
        vertices->Create(format, n);
        for (int32_t i = 0; i < n; ++i) {
            const vekVec3 p(static_cast<float>(i), 0.0f, 0.0f);
            std::memcpy(vertices->ElementAt(i, VEK_VE_POSITION), &p, sizeof p);
        }
    }
    void MakeIndices(const std::vector<uint32_t>& values)
    {
        indices = new ivekIndexBuffer;
        indices->SetIndices(static_cast<int32_t>(values.size()), values.data());
    }

    vekFrameMeshList* group = nullptr;
    vekFrame* frame = nullptr;
    vekVertexArray* vertices = nullptr; // one reference
    vekIndexBuffer* indices = nullptr;  // one reference
    int skinChanges = 0;
};

class SkinnedMeshList : public MeshListOf<SkinnedMesh>
{
public:
    void MarkDirty() override {}
    // Every mesh is copied with a clone of its vertex array.
    vekFrameMeshList* Clone(vekFrame* f, uint32_t) const override
    {
        auto* copy = new SkinnedMeshList;
        copy->frame = f;
        for (const SkinnedMesh* m : meshes) {
            auto* c = new SkinnedMesh;
            c->vertices = m->vertices ? m->vertices->Clone() : nullptr;
            copy->AddMesh(c);
        }
        return copy;
    }
    void Stamp(uint32_t) override {}
};

} // namespace fake
