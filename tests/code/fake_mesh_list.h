// The list part of the test stand-ins for a frame's meshes: keeps meshes of one test type in
// order, each told its list and frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vekframe.h"

namespace fake {

template <class Mesh>
class MeshListOf : public vekFrameMeshList
{
public:
    // Each mesh is released with destroy, the same as in the list of fake_mesh.h.
    ~MeshListOf() override
    {
        for (Mesh* m : meshes)
            m->Release(true);
    }
    vekFrameMesh* FirstMesh() const override { return meshes.empty() ? nullptr : meshes.front(); }
    vekFrameMesh* NextMesh(const vekFrameMesh* mesh) const override
    {
        // The bound i + 1 < size makes an empty list, the last mesh and an unknown mesh all return
        // nullptr.
        for (size_t i = 0; i + 1 < meshes.size(); ++i) {
            if (meshes[i] == mesh)
                return meshes[i + 1];
        }
        return nullptr;
    }
    void AddMesh(vekFrameMesh* mesh) override
    {
        auto* m = static_cast<Mesh*>(mesh);
        meshes.push_back(m);
        m->group = this;
        m->frame = frame;
    }
    bool RemoveMesh(vekFrameMesh* mesh, bool destroy) override
    {
        for (size_t i = 0; i < meshes.size(); ++i) {
            if (meshes[i] == mesh) {
                // Only the first match is erased. The group is cleared whether or not the mesh is
                // destroyed.
                meshes.erase(meshes.begin() + static_cast<std::ptrdiff_t>(i));
                static_cast<Mesh*>(mesh)->group = nullptr;
                if (destroy)
                    mesh->Release(true);
                return true;
            }
        }
        return false;
    }
    // Only the list's frame changes. Meshes added earlier keep the frame they got in AddMesh.
    void SetFrame(vekFrame* f, bool) override { frame = f; }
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

} // namespace fake
