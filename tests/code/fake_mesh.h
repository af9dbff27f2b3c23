// Meshes and mesh lists for frame trees in tests: a mesh is a list of positions; lists clone
// their meshes; every object counts itself while alive.
#pragma once

#include <algorithm>
#include <vector>

#include "vekframe.h"

namespace fake {

// Constructors increment and destructors decrement these counters, so a nonzero value after a test
// means objects were not deleted.
inline int g_meshesAlive = 0;
inline int g_meshListsAlive = 0;

class MeshList;

class Mesh : public vekFrameMesh
{
public:
    explicit Mesh(std::vector<vekVec3> points = {}) : vertices(std::move(points)) { ++g_meshesAlive; }
    ~Mesh() override { --g_meshesAlive; }
    vekFrameMeshList* Group() const override;
    void SetFrame(vekFrame* f) override { frame = f; }
    vekFrame* Frame() const override { return frame; }
    // Counts calls and ignores the argument; it always succeeds.
    bool Enqueue(uint32_t) override
    {
        ++queued;
        return true;
    }
    // For an empty mesh it returns false and leaves the outputs untouched. Otherwise the pointer
    // aims into vertices and stays valid only while that vector is unchanged.
    bool Positions(const void** first, int32_t* count, int32_t* stride) const override
    {
        if (vertices.empty())
            return false;
        *first = vertices.data();
        *count = static_cast<int32_t>(vertices.size());
        *stride = sizeof(vekVec3);
        return true;
    }
    bool SkinUses(const vekFrame*) const override { return false; }
    void RemoveSkin() override {}
    bool SameMaterial(const vekFrameMesh*) const override { return false; }
    bool Merge(vekFrameMesh*) override { return false; }
    // Deletes only when the count reaches zero and destroy is set. With destroy false, the object
    // survives at count zero.
    int32_t Release(bool destroy) override
    {
        const int32_t count = --m_refCount;
        if (count == 0 && destroy)
            delete this;
        return count;
    }

    // MeshList::AddMesh sets this and RemoveMesh clears it.
    MeshList* group = nullptr;
    vekFrame* frame = nullptr;
    std::vector<vekVec3> vertices;
    int queued = 0;
    int classified = 0;
};

class MeshList : public vekFrameMeshList
{
public:
    MeshList() { ++g_meshListsAlive; }
    ~MeshList() override
    {
        // Each mesh is released with destroy, so a mesh still referenced elsewhere outlives the
        // list.
        for (Mesh* m : meshes)
            m->Release(true);
        --g_meshListsAlive;
    }
    vekFrameMesh* FirstMesh() const override { return meshes.empty() ? nullptr : meshes.front(); }
    vekFrameMesh* NextMesh(const vekFrameMesh* mesh) const override
    {
        auto it = std::find(meshes.begin(), meshes.end(), mesh);
        // An unknown mesh, or the last one, gives nullptr.
        return it != meshes.end() && it + 1 != meshes.end() ? *(it + 1) : nullptr;
    }
    void AddMesh(vekFrameMesh* mesh) override
    {
        // The static_cast assumes a fake::Mesh. The mesh takes the list's current frame.
        auto* m = static_cast<Mesh*>(mesh);
        meshes.push_back(m);
        m->group = this;
        m->frame = frame;
    }
    bool RemoveMesh(vekFrameMesh* mesh, bool destroy) override
    {
        auto it = std::find(meshes.begin(), meshes.end(), mesh);
        if (it == meshes.end())
            return false;
        meshes.erase(it);
        // The group is cleared even when the mesh is not destroyed, leaving the caller holding it.
        static_cast<Mesh*>(mesh)->group = nullptr;
        if (destroy)
            mesh->Release(true);
        return true;
    }
    void SetFrame(vekFrame* f, bool) override
    {
        frame = f;
        // Every member mesh is updated too; the bool is ignored.
        for (Mesh* m : meshes)
            m->frame = f;
    }
    void MarkDirty() override {}
    vekFrameMeshList* Clone(vekFrame* f, uint32_t) const override
    {
        auto* copy = new MeshList;
        copy->frame = f;
        for (const Mesh* m : meshes)
            copy->AddMesh(new Mesh(m->vertices));
        return copy;
    }
    void Stamp(uint32_t) override {}
    int32_t Release(bool destroy) override
    {
        const int32_t count = --m_refCount;
        if (count == 0 && destroy)
            delete this;
        return count;
    }

    std::vector<Mesh*> meshes;
    vekFrame* frame = nullptr;
};

// Defined after MeshList is complete, because returning group needs the MeshList-to-base
// conversion.
inline vekFrameMeshList* Mesh::Group() const { return group; }

// Installs the fake mesh lists while alive.
struct MeshListFactory
{
    MeshListFactory()
    {
        // Frames that create mesh lists while this object lives get a fake MeshList.
        vekFrame::s_createMeshList = [] { return static_cast<vekFrameMeshList*>(new MeshList); };
    }
    ~MeshListFactory() { vekFrame::s_createMeshList = nullptr; }
};

// A frame of a typed array with a name, a local translation and, when points are given, a mesh.
inline vekFrame* NewFrame(const char* name, vekVec3 position = {}, std::vector<vekVec3> points = {})
{
    vekFrame* f = vekNewFrameArray(1);
    f->SetName(name);
    // The position becomes the translation in m_local.
    vekMatrixTranslation(&f->m_local, position.x, position.y, position.z);
    if (!points.empty())
        f->AddMesh(new Mesh(std::move(points)));
    return f;
}

} // namespace fake
