// The scene build: the parsed frame records become a frame tree under one top frame, with
// meshes, materials and skins, inside a new loaded file with the parsed cameras, lights and
// clips.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ivekmater.h"
#include "ivekvertx2.h"
#include "vekmater.h"
#include "vekmesh.h"
#include "vekskinning.h"

#include "ivek.h"
#include "vekerror.h"
#include "vekfile.h"
#include "vekframe.h"
#include "vekindex.h"
#include "vekload.h"
#include "vekreport.h"
#include "vekvertx.h"

namespace {

// Passed with every error this file reports.
const char* const kSource = "vekloads";

// Reports the code as a critical boxed error tagged with kSource and the given number. Returns
// null so BuildScene can return its result directly.
vekFile* Fail(int code, int line)
{
    vekReportError(code, VEK_LEVEL_BOX | VEK_LEVEL_CRITICAL, kSource, line);
    return nullptr;
}

vekParseFrame* FindRecord(const vekLoaderList<vekParseFrame>& frames, const std::string& name)
{
    // Null when no record has that name.
    auto* node = vekFindNode(&frames, name.c_str());
    return node ? node->object : nullptr;
}

} // namespace

// Works in two passes over the records. The first links each frame to the parent, child and
// sibling its record names and finds the one frame without a parent. The second loads textures and
// builds meshes. The tree then moves into a new file.
vekFile* vekLoader::BuildScene()
{
    if (!m_frames || !m_frames->First()) {
        Refuse(vekSceneFault::kNoFrames, "no frame");
        return nullptr;
    }
    if (g_vekEngine)
        g_vekEngine->m_renderer.FreeLists();

    vekFrame* top = nullptr;
    for (auto* n = m_frames->First(); n; n = n->next) {
        vekParseFrame* record = n->object;
        vekFrame* frame = record->frame;
        // A named link whose record is missing ends the build with no file.
        if (!record->parent.empty()) {
            vekParseFrame* parent = FindRecord(*m_frames, record->parent);
            if (!parent) {
                Refuse(vekSceneFault::kMissingObject, "parent frame not found");
                return Fail(VEK_ERR_PARENT_FRAME, 330);
            }
            frame->SetParent(parent->frame, true);
        }
        if (!record->child.empty()) {
            vekParseFrame* child = FindRecord(*m_frames, record->child);
            if (!child) {
                Refuse(vekSceneFault::kMissingObject, "child frame not found");
                return Fail(VEK_ERR_CHILD_FRAME, 341);
            }
            frame->AddChild(child->frame);
        }
        if (!record->sibling.empty()) {
            vekParseFrame* sibling = FindRecord(*m_frames, record->sibling);
            if (!sibling) {
                Refuse(vekSceneFault::kMissingObject, "sibling frame not found");
                return Fail(VEK_ERR_SIBLING_FRAME, 352);
            }
            frame->InsertAsSibling(sibling->frame, true);
        }
        frame->m_fileVector = vekVec3(record->values[0], record->values[1], record->values[2]);
        if (record->set) {
            frame->SetAnimationSet(record->set);
            // A reference is added for the frame's use of the set.
            record->set->AddRef(1);
        }
        // Tested once per record, right after that record's own links. The first frame still
        // parentless at that point becomes the top, and any second one ends the build.
        if (!frame->GetParent()) {
            if (!top) {
                top = frame;
            } else {
                Refuse(vekSceneFault::kNotOneTree, "two top frames");
                vekReportError(VEK_ERR_TWO_TOP_FRAMES, VEK_LEVEL_BOX | VEK_LEVEL_CRITICAL, kSource, 376);
                vekReportText(top->GetName(), VEK_LEVEL_BOX);
                vekReportText(frame->GetName(), VEK_LEVEL_BOX);
                return nullptr;
            }
        }
    }

    for (auto* n = m_frames->First(); n; n = n->next) {
        vekParseFrame* record = n->object;
        vekFrame* frame = record->frame;
        // BuildObjectFrame sets m_currentMesh, which BuildMeshes then reads, so this order is
        // needed.
        LoadMaterialTextures(record);
        BuildObjectFrame(record);
        if (!BuildMeshes(record)) {
            Refuse(vekSceneFault::kBadMesh, "mesh groups or indices outside the vertices");
            return nullptr;
        }
        // Computed after BuildMeshes has added the record's meshes to the frame.
        frame->m_box.FromFrame(frame);
        // Frames whose names start with "Bone" lose their meshes unless m_keepBoneMeshes is set. A
        // failed removal ends the loop, so it cannot spin on the same mesh.
        if (!m_keepBoneMeshes && frame->m_name.compare(0, 4, "Bone") == 0) {
            while (vekFrameMesh* mesh = frame->GetMesh(0)) {
                if (!frame->RemoveMesh(mesh, true))
                    break;
            }
        }
    }

    // No frame was parentless after the first pass.
    if (!top) {
        Refuse(vekSceneFault::kNotOneTree, "no top frame");
        return Fail(VEK_ERR_NO_TOP_FRAME, 424);
    }

    vekFile* file = vekNewFileArray(1);
    // The tree is the file's from here on.
    for (auto* n = m_frames->First(); n; n = n->next)
        n->object->frame = nullptr;
    file->SetRoot(top);

    // The file's camera parameters are replaced only when the load parsed cameras.
    if (m_cameras && m_cameraCount > 0) {
        file->ClearCameraParams();
        for (auto* n = m_cameras->First(); n; n = n->next)
            file->AddCameraParams(*n->object);
    }
    if (m_lights && m_lightCount > 0) {
        for (auto* n = m_lights->First(); n; n = n->next)
            file->AddLight(*n->object, true);
    }
    if (m_animRecords && m_animRecordCount > 0) {
        // The loader's clip array replaces the file's, whose old array is deleted, and the loader
        // keeps no pointer to it.
        delete[] file->m_clips;
        file->m_clips = m_animRecords;
        file->m_clipCount = m_animRecordCount;
        m_animRecords = nullptr;
        m_animRecordCount = 0;
    }
    return file;
}

void vekLoader::LoadMaterialTextures(vekParseFrame* record)
{
    // A record with vertices but no material table gets a default table; a record with neither is
    // skipped.
    if (!record->table) {
        if (!record->vertices)
            return;
        record->table = new vekMaterialList;
        record->table->CreateDefault();
    }
    for (int32_t i = 0; i < record->table->m_count; ++i) {
        vekMaterial* material = record->table->m_refs[i].m_material;
        if (!material)
            continue;
        material->ChooseTechnique();
        auto name = [&](int32_t slot) {
            const std::string& n = material->m_textureNames[slot];
            return n.empty() ? nullptr : n.c_str();
        };
        // Copies: loading a slot may rewrite its name.
        const std::string base = name(0) ? name(0) : "", bump = name(1) ? name(1) : "";
        const std::string fourth = name(3) ? name(3) : "", environment = name(2) ? name(2) : "";
        auto text = [](const std::string& n) { return n.empty() ? nullptr : n.c_str(); };
        // Slots load in the order 0, 1, 3, 2, and an empty name is passed as null.
        material->LoadBaseTexture(text(base), true, 0);
        material->LoadTexture1(text(bump), true, 0);
        material->LoadTexture3(text(fourth), true, 0);
        material->LoadTexture2(text(environment), true, 0);
    }
}

void vekLoader::BuildObjectFrame(vekParseFrame* record)
{
    // A fresh mesh is made for every record, even one without vertices. BuildMeshes then finds no
    // buffers and returns early.
    if (m_currentMesh)
        m_currentMesh->Release(true);
    m_currentMesh = vekNewMesh();
    if (!record->vertices)
        return;
    if (record->indices)
        m_currentMesh->SetIndexBuffer(record->indices->Clone());
    m_currentMesh->SetVertexBuffer(record->vertices->Clone());
}

namespace {

// The meshes made from one record, in table order, with the range of the record's vertex
// object that each one holds.
struct MeshChain
{
    // Releases any meshes still listed. BuildMeshes clears the list once the frame holds them, so
    // only its early returns release meshes here.
    ~MeshChain()
    {
        for (vekMesh* m : meshes)
            m->Release(true);
    }
    std::vector<vekMesh*> meshes;
    // For each mesh: its first vertex in the record's vertex object and how many vertices it
    // holds.
    std::vector<int32_t> bases;
    std::vector<int32_t> counts;
};

vekIndexBuffer* NewIndices(const uint32_t* indices, int32_t n)
{
    // A count of zero or less gives an empty buffer.
    auto* buffer = new ivekIndexBuffer;
    if (n > 0)
        buffer->SetIndices(n, indices, n);
    return buffer;
}

bool Unaligned()
{
    // BuildMeshes returns this result directly as its own.
    return vekReportError(VEK_ERR_UNALIGNED_MULTI_MATERIAL, VEK_LEVEL_BOX | VEK_LEVEL_CRITICAL, kSource, 106);
}

// The vertices of one unformatted block that fall into a mesh's range, with their indices in
// that mesh.
void GatherSubBlock(const vekSkinBlock& block, const std::vector<int32_t>& local, const std::vector<int32_t>& wide,
                    int32_t base, int32_t count, vekSkinBlock* sub, std::vector<int32_t>* map)
{
    // The running offset into the flattened bone indices and weights, where each vertex takes k
    // entries.
    int32_t entry = 0;
    const int32_t vertices = std::min<int32_t>(block.m_influenceCounts.Count(), static_cast<int32_t>(wide.size()));
    for (int32_t i = 0; i < block.m_influenceCounts.Count(); ++i) {
        const int32_t k = block.m_influenceCounts[i];
        // Block vertex i is vertex i of the record. It belongs to a mesh when its own index lies
        // in [base, base + count); vertices no index uses hold -1 and never match.
        const bool inRange =
            i < vertices && wide[static_cast<size_t>(i)] >= base && wide[static_cast<size_t>(i)] < base + count;
        // A vertex whose k entries run past either array is left out. entry still advances, so
        // later vertices stay aligned.
        if (inRange && entry + k <= block.m_boneIndices.Count() && entry + k <= block.m_weights.Count()) {
            sub->AddVertex(k, block.m_boneIndices.m_data + entry, block.m_weights.m_data + entry);
            map->push_back(local[static_cast<size_t>(i)]);
        }
        entry += k;
    }
}

} // namespace

bool vekLoader::BuildMeshes(vekParseFrame* record)
{
    vekMesh* current = m_currentMesh;
    vekVertexArray* V = current ? current->m_vertexBuffer : nullptr;
    vekIndexBuffer* I = current ? current->m_indexBuffer : nullptr;
    vekMaterialList* table = record->table;
    // Vertices without indices make no mesh.
    if (!V || !I || !table || table->m_count < 1)
        return true;
    vekFrame* F = record->frame;

    // Replaced by a copy of the vertex object's bone table, entry by entry, or left empty when
    // there is none.
    F->m_boneIndices.reset();
    if (const vekBoneTable* bones = V->m_boneTable) {
        auto copy = std::make_unique<vekBoneIndexTable>();
        for (int32_t e = 0; e < bones->Count(); ++e) {
            const vekArray<int32_t>& entry = *bones->Entry(e);
            copy->emplace_back(entry.m_data, entry.m_data + entry.Count());
        }
        F->m_boneIndices = std::move(copy);
    }

    const int32_t vertexCount = V->m_count;
    // Per vertex of V: its index in its mesh and its own index; -1 when no index refers to it.
    std::vector<int32_t> local(static_cast<size_t>(vertexCount), -1);
    std::vector<int32_t> wide(static_cast<size_t>(vertexCount), -1);
    MeshChain chain;

    if (table->m_count == 1) {
        // Kind 1 is a strip whose first index is a count, not a vertex.
        const bool strip = I->m_kind == 1;
        const int32_t first = strip ? 1 : 0;
        // A strip needs its leading count and three indices.
        if (strip && I->m_count < 4)
            return true;
        for (int32_t i = first; i < I->m_count; ++i) {
            // Each index must lie below the vertex count.
            if (I->m_indices[i] >= static_cast<uint32_t>(vertexCount))
                return Unaligned();
        }
        // One mesh holds every vertex, so both maps are the identity.
        for (int32_t v = 0; v < vertexCount; ++v)
            local[static_cast<size_t>(v)] = wide[static_cast<size_t>(v)] = v;
        ivekMesh* mesh = vekNewMesh();
        chain.meshes.push_back(mesh);
        chain.bases.push_back(0);
        chain.counts.push_back(vertexCount);
        mesh->SetFrame(F);
        if (strip) {
            // The strip's indices are copied without their leading count.
            mesh->SetIndexBuffer(NewIndices(I->m_indices + 1, I->m_count - 1));
            mesh->m_stripQuad = 1;
        } else {
            mesh->SetIndexBuffer(I->Clone());
        }
        mesh->SetVertexBuffer(V->Clone());
    } else {
        // next is the offset into the indices and base the first vertex of the current group.
        int64_t next = 0;
        int32_t base = 0;
        std::vector<uint32_t> group;
        for (int32_t g = 0; g < table->m_count; ++g) {
            // Each table entry's m_index is a triangle count. Counts 2 and 3 give group 0 the
            // indices [0, 6) and group 1 the indices [6, 15).
            const int64_t n = 3 * static_cast<int64_t>(table->m_refs[g].m_index);
            if (n < 0 || next + n > I->m_count)
                return Unaligned();
            group.assign(I->m_indices + next, I->m_indices + next + n);
            next += n;
            int32_t largest = -1;
            for (uint32_t& j : group) {
                // Groups must use rising, separate vertex ranges: an index below the group's base,
                // or past the vertices, is refused.
                if (j < static_cast<uint32_t>(base) || j >= static_cast<uint32_t>(vertexCount))
                    return Unaligned();
                // Example: base 10 and index 13 become 3.
                const int32_t rewritten = static_cast<int32_t>(j) - base;
                local[j] = rewritten;
                wide[j] = static_cast<int32_t>(j);
                largest = std::max(largest, rewritten);
                j = static_cast<uint32_t>(rewritten);
            }
            // A group using vertices 10 to 17 gets count 8, and the next group's base is 18.
            // Vertices inside the range that no index uses are still copied.
            const int32_t count = largest + 1;
            ivekMesh* mesh = vekNewMesh();
            chain.meshes.push_back(mesh);
            chain.bases.push_back(base);
            chain.counts.push_back(count);
            mesh->SetFrame(F);
            mesh->SetIndexBuffer(NewIndices(group.data(), static_cast<int32_t>(group.size())));
            auto* vertices = new ivekVertexBuffer2;
            vertices->Create(V->m_format, count);
            V->CopyTo(vertices, true, base, count);
            mesh->SetVertexBuffer(vertices);
            base += count;
        }
    }

    if (vekArray<vekSkinBlock*>* blocks = record->skin) {
        for (int32_t b = 0; b < blocks->Count(); ++b) {
            const vekSkinBlock& block = *(*blocks)[b];
            // A formatted block goes whole to the mesh at its palette index; an index outside the
            // chain skips the block.
            if (block.m_formatted) {
                const int32_t p = block.m_paletteIndex;
                if (p < 0 || p >= static_cast<int32_t>(chain.meshes.size()))
                    continue;
                vekMesh* mesh = chain.meshes[static_cast<size_t>(p)];
                auto* skin = new vekSkin(mesh);
                skin->m_markBoneFrames = block.m_variant;
                skin->Build(block.BoneNames(), block.BoneNameCount(), block, nullptr, 0, mesh);
                skin->NormalizeWeights(true);
                mesh->SetSkin(skin, true);
                continue;
            }
            // An unformatted block is split by vertex range, and a mesh receiving no vertex gets
            // no skin.
            for (size_t m = 0; m < chain.meshes.size(); ++m) {
                vekSkinBlock sub;
                std::vector<int32_t> map;
                GatherSubBlock(block, local, wide, chain.bases[m], chain.counts[m], &sub, &map);
                if (map.empty())
                    continue;
                vekMesh* mesh = chain.meshes[m];
                auto* skin = new vekSkin(mesh);
                skin->m_markBoneFrames = block.m_variant;
                skin->Build(block.BoneNames(), block.BoneNameCount(), sub, map.data(), static_cast<int32_t>(map.size()),
                            mesh);
                skin->NormalizeWeights(true);
                skin->RenumberVertices();
                mesh->SetSkin(skin, true);
            }
        }
    }

    // Materials are matched to meshes by position in the table.
    for (size_t m = 0; m < chain.meshes.size(); ++m) {
        if (vekMaterial* material = table->m_refs[m].m_material)
            chain.meshes[m]->SetMaterial(material->Grab(), false);
    }
    for (vekMesh* mesh : chain.meshes)
        F->AddMesh(mesh);
    // Cleared so that MeshChain's destructor does not release meshes the frame now holds.
    chain.meshes.clear();
    return true;
}
