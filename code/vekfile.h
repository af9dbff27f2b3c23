// The loaded scene file: the root of a frame tree with the file's animation clips, camera
// and light records, auxiliary points and bounding box. Reference counted; its count is
// mirrored on the root frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vekanim.h"
#include "vekbase.h"
#include "vekbbox.h"
#include "vekcamera.h"
#include "vekframe.h"
#include "veklight.h"
#include "vekmath.h"

class vekFile;

// An auxiliary point: a leaf frame named "_x_..." taken out of the drawn tree.
struct vekMarkedFrame
{
    // Names, parent, size and matrices of the frame.
    void InitFromFrame(vekFrame* frame);
    // Copies the record; the destination's parent is the frame of the same name in the file.
    void CopyTo(vekMarkedFrame* destination, vekFile* file) const;

    std::string name; // without the "_x_" prefix
    std::string fullName;
    vekFrame* parent = nullptr;
    float size = 0.0f; // distance of the first vertex of the frame's first mesh from the origin
    vekMatrix local;
    vekMatrix world;
};

class vekFile : public vekRefObject
{
public:
    // What a file asks of its meshes and of the loader; the mesh code and the loader install
    // these. Unset entries do nothing.
    struct MeshHooks
    {
        void (*classify)(vekFrameMesh* mesh) = nullptr;
        void (*loadTextures)(vekFrameMesh* mesh) = nullptr;
        void (*unloadTextures)(vekFrameMesh* mesh) = nullptr;
        // Binds the mesh's skin (when it has one) to the frames under the top frame.
        void (*bindSkin)(vekFrameMesh* mesh, vekFrame* top) = nullptr;
    };
    struct LoaderHooks
    {
        vekFile* (*load)(const char* path, uint32_t flags) = nullptr;
        // The loader forgets a file that is destroyed.
        void (*forget)(vekFile* file) = nullptr;
    };
    static MeshHooks s_meshHooks;
    static LoaderHooks s_loaderHooks;

    // Clone flag: deep-copy the frame tree instead of sharing it.
    static constexpr uint32_t kCloneTree = 4;

    vekFile();
    ~vekFile() override;
    vekFile(const vekFile&) = delete;
    vekFile& operator=(const vekFile&) = delete;

    // count += n, and n more on the root frame.
    int32_t AddRef(int32_t n) override;
    // count - 1 and one release of the root; at 0 with destroy the file (or its array) goes.
    int32_t Release(bool destroy) override;

    // Tree and names.
    void SetName(const char* name) { m_name = name ? name : ""; }
    const char* GetName() const { return m_name.c_str(); }
    void SetRoot(vekFrame* frame);
    vekFrame* GetRoot() const { return m_root; }
    vekFrame* FindFrame(const char* name) const;
    int32_t ForEachFrame(vekFrameCallback callback, void* argument) const;
    void ReclassifyMeshes();
    bool LoadTextures();
    bool UnloadTextures();
    void ClearAnimation();

    // Clips.
    void AddAnimClips(const vekAnimClip* clips, int32_t n);
    vekAnimClip* GetAnimClip(int32_t i) const;
    int32_t AnimClipCount() const { return m_clipCount; }
    bool PlayAnimClip(int32_t i, float blendDuration, vekFrame* frame);
    bool PlayAnimClipWithFlags(int32_t i, uint32_t flags, float blendDuration, vekFrame* frame);

    // Poses of the whole tree.
    void PoseAtTime(float time, bool rebuildBindMatrices);
    void PoseAtStart();

    // Box of every frame box under the frame (default the root) in world space; returns the
    // final first flag (true when no frame had a box).
    bool ComputeBoundingBox(vekFrame* frame, bool first);
    void ComputeTrackOffsets();

    // Camera records and light descriptors.
    vekCameraParams* GetCameraParams(int32_t i);
    int32_t CameraParamsCount() const { return static_cast<int32_t>(m_cameras.size()); }
    void AddCameraParams(const vekCameraParams& record);
    void RemoveCameraParams(int32_t i);
    void ClearCameraParams() { m_cameras.clear(); }
    void AddLight(const vekLightDesc& descriptor, bool loadBulb);

    // Auxiliary points.
    void CollectMarkedFrames();
    void UpdateMarkedFrames();
    int32_t MarkedFrameCount() const { return m_markedCount; }
    vekMarkedFrame* MarkedFrameAt(int32_t i) const { return i >= 0 && i < m_markedCount ? &m_marked[i] : nullptr; }

    vekFile* Clone(uint32_t flags);

    std::string m_name;
    vekFrame* m_root = nullptr;
    std::vector<vekCameraParams> m_cameras;
    std::vector<vekLightDesc> m_lights;
    vekAnimClip* m_clips = nullptr; // owned
    int32_t m_clipCount = 0;
    vekMarkedFrame* m_marked = nullptr; // owned
    int32_t m_markedCount = 0;
    int32_t m_currentClip = 0;
    int32_t m_previousClip = 0;
    int32_t m_cloneCounter = 1;
    vekBoundingBox m_box;
    float m_offsetScale = 1.0f;
    uint8_t m_offsetFlag = 0;

private:
    // Poses the tree once with the root's clock stopped at time; node flag marks the pass.
    void Pose(float time, uint32_t nodeFlag, bool rebuildBindMatrices);
    // Takes the frame off this file when it is the root (it moves under another frame).
    static void LetGo(vekFile* file, vekFrame* frame);
    friend struct vekFileHookInstaller;
};

template <>
struct vekObjectKindOf<vekFile>
{
    static constexpr vekObjectKind value = VEK_KIND_FILE;
};

// n files in one typed array, registered as files; null for n < 1.
vekFile* vekNewFileArray(int32_t n);
