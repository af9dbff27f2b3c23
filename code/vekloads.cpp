// The scene build: the parsed frame records become a frame tree under one top frame, with
// meshes, materials and skins, inside a new loaded file with the parsed cameras, lights and
// clips.
#include <string>

#include "vekerror.h"
#include "vekfile.h"
#include "vekframe.h"
#include "vekindex.h"
#include "vekload.h"
#include "vekreport.h"
#include "vekscene.h"
#include "vekvertx.h"

namespace {

const char* const kSource = "vekloads";

vekFile* Fail(int code, int line)
{
    vekReportError(code, VEK_LEVEL_BOX | VEK_LEVEL_CRITICAL, kSource, line);
    return nullptr;
}

vekParseFrame* FindRecord(const vekLoaderList<vekParseFrame>& frames, const std::string& name)
{
    auto* node = vekFindNode(&frames, name.c_str());
    return node ? node->object : nullptr;
}

} // namespace

vekFile* vekLoader::BuildScene()
{
    if (!m_frames || !m_frames->First())
        return nullptr;
    if (vekScene::s_hooks.freeRenderLists)
        vekScene::s_hooks.freeRenderLists();

    vekFrame* top = nullptr;
    for (auto* n = m_frames->First(); n; n = n->next) {
        vekParseFrame* record = n->object;
        vekFrame* frame = record->frame;
        if (!record->parent.empty()) {
            vekParseFrame* parent = FindRecord(*m_frames, record->parent);
            if (!parent)
                return Fail(35, 330);
            frame->SetParent(parent->frame, true);
        }
        if (!record->child.empty()) {
            vekParseFrame* child = FindRecord(*m_frames, record->child);
            if (!child)
                return Fail(36, 341);
            frame->AddChild(child->frame);
        }
        if (!record->sibling.empty()) {
            vekParseFrame* sibling = FindRecord(*m_frames, record->sibling);
            if (!sibling)
                return Fail(37, 352);
            frame->InsertAsSibling(sibling->frame, true);
        }
        frame->m_fileVector = vekVec3(record->values[0], record->values[1], record->values[2]);
        if (record->set) {
            frame->SetAnimationSet(record->set);
            record->set->AddRef(1);
        }
        if (!frame->GetParent()) {
            if (!top) {
                top = frame;
            } else {
                vekReportError(38, VEK_LEVEL_BOX | VEK_LEVEL_CRITICAL, kSource, 376);
                vekReportText(top->GetName(), VEK_LEVEL_BOX);
                vekReportText(frame->GetName(), VEK_LEVEL_BOX);
                return nullptr;
            }
        }
    }

    for (auto* n = m_frames->First(); n; n = n->next) {
        vekParseFrame* record = n->object;
        vekFrame* frame = record->frame;
        LoadMaterialTextures(record);
        BuildObjectFrame(record);
        if (!BuildMeshes(record))
            return nullptr;
        frame->m_box.FromFrame(frame);
        if (!m_keepBoneMeshes && frame->m_name.compare(0, 4, "Bone") == 0) {
            while (vekFrameMesh* mesh = frame->GetMesh(0)) {
                if (!frame->RemoveMesh(mesh, true))
                    break;
            }
        }
    }

    if (!top)
        return Fail(39, 424);

    vekFile* file = vekNewFileArray(1);
    // The tree is the file's from here on.
    for (auto* n = m_frames->First(); n; n = n->next)
        n->object->frame = nullptr;
    file->SetRoot(top);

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
        delete[] file->m_clips;
        file->m_clips = m_animRecords;
        file->m_clipCount = m_animRecordCount;
        m_animRecords = nullptr;
        m_animRecordCount = 0;
    }
    return file;
}

void vekLoader::LoadMaterialTextures(vekParseFrame*) {}

void vekLoader::BuildObjectFrame(vekParseFrame*) {}

bool vekLoader::BuildMeshes(vekParseFrame*) { return true; }
