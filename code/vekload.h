// The loader: finds a scene file (as given or under the engine's model folder), hands out a file
// that is already loaded (shared or cloned) or reads it with the reader its type and content
// select, builds the scene from what the reader parsed and finishes the new file. The loader is
// itself the byte source of its readers.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "vekanim.h"
#include "vekbase.h"
#include "vekcamera.h"
#include "veklight.h"
#include "veklist.h"
#include "vekreader.h"

class vekFile;
class vekFrame;
class vekIndexBuffer;
class vekMaterial;
class vekMaterialList;
class vekMesh;
class vekMorph;
class vekSkinBlock;
class vekVertexArray;

// A cleaned name with the sum of its bytes.
struct vekLoaderName
{
    vekLoaderName() = default;
    explicit vekLoaderName(const char* name) { Set(name); }
    ~vekLoaderName();
    vekLoaderName(const vekLoaderName&) = delete;
    vekLoaderName& operator=(const vekLoaderName&) = delete;

    // Leading spaces, double quotes and ampersands are skipped; trailing brackets, equals signs,
    // commas, semicolons, double quotes, closing braces and spaces are cut. A name that trims to
    // nothing becomes "NULL"; an empty name stays empty; null leaves no text.
    void Set(const char* name);
    const char* Text() const { return text ? text : ""; }

    char* text = nullptr; // owned
    int32_t hash = 0;     // sum of the kept bytes as signed 8-bit values
};

// Names that stand for no object: empty, or beginning with "NULL" (prefix rule) or exactly
// "NULL" (exact rule).
bool vekIsNoneName(const char* name);
bool vekIsExactNoneName(const char* name);

// A texture name from a scene file, or empty when it would leave the texture folder (absolute,
// with a drive or with a ".." part).
std::string vekContainedTextureName(const std::string& name);

// How a node of the loader's lists disposes of its object.
void vekDisposeParsed(vekRefObject* object);
void vekDisposeParsed(vekMaterial* material);
void vekDisposeParsed(vekMaterialList* table);
void vekDisposeParsed(struct vekParseFrame* record);
void vekDisposeParsed(vekArray<vekSkinBlock*>* blocks);
void vekDisposeParsed(vekLightDesc* light);
void vekDisposeParsed(vekMorph* morph);
void vekDisposeParsed(vekCameraParams* camera);

// A named node of a vekNameList. Unless flag 2 is set the node disposes of its object when it
// is destroyed.
template <class T>
struct vekLoaderNode
{
    static constexpr uint32_t kNotOwned = 2;

    vekLoaderNode(const char* name, T* object_) : name(name), object(object_) {}
    ~vekLoaderNode()
    {
        if (object && !(flags & kNotOwned))
            vekDisposeParsed(object);
    }
    vekLoaderNode(const vekLoaderNode&) = delete;
    vekLoaderNode& operator=(const vekLoaderNode&) = delete;

    vekLoaderName name;
    T* object = nullptr;
    vekLoaderNode* next = nullptr;
    uint32_t flags = 0;
};

// A named list of keys of one kind as a file stores it: runs of keys separated by keys at time
// -2, one run per track.
template <class K>
struct vekKeyListRecord
{
    explicit vekKeyListRecord(const char* name_) : name(name_) {}

    vekLoaderName name;
    vekKeyList<K> keys;
    vekKeyListRecord* next = nullptr;
};

// One frame record of a parsed file: the frame and what it refers to, resolved by name.
struct vekParseFrame
{
    vekParseFrame() = default;
    // Releases the table, the animation set and the index and vertex objects.
    ~vekParseFrame();
    vekParseFrame(const vekParseFrame&) = delete;
    vekParseFrame& operator=(const vekParseFrame&) = delete;

    float values[3] = {0.0f, 0.0f, 0.0f};
    vekMaterialList* table = nullptr;        // one reference
    vekVertexArray* vertices = nullptr;      // one reference
    vekIndexBuffer* indices = nullptr;       // one reference
    vekArray<vekSkinBlock*>* skin = nullptr; // the skinning list's
    int32_t word = 0;
    vekAnimSet* set = nullptr; // one reference
    std::string parent;        // empty for none
    std::string child;
    std::string sibling;
    // Held until the scene build hangs it into the file's tree; the loader releases the frames
    // of a parse that built nothing.
    vekFrame* frame = nullptr;
};

// The names a frame record refers to, cleaned; empty for none.
struct vekFrameNames
{
    std::string table, vertices, indices, skin;
    std::string tracks[3]; // position, rotation and scale key lists
    std::string morph;
    std::string parent, child, sibling;
};

// Why a scene file was refused: by the .vek or .x readers, by the scene build after them, or by
// the loader when the file does not open.
enum class vekSceneFault : int32_t {
    kNone,
    kCannotOpen,      // no such file, or an empty one
    kTruncated,       // ends inside an object
    kUnknownData,     // a chunk type or token the reader does not know or expect there
    kCountOutOfRange, // a count or size the data cannot hold, or a negative one
    kIndexOutOfRange, // a bone, channel or vertex index outside what it indexes
    kMissingNumber,   // no number where one must stand
    kMissingObject,   // a name that finds no object read before it
    kNoFrames,        // no frame to build a scene from
    kNotOneTree,      // frames that do not hang from one top frame
    kBadMesh,         // mesh groups or indices outside the mesh's vertices
    kNoMemory,        // no memory for what the file states
    kBadHeader,       // a .x header without its mark, or with an encoding or float size it cannot have
    kUnsupported,     // a compressed .x encoding
    kTooDeep,         // frames nested deeper than the engine walks
};

template <class T>
using vekLoaderList = vekNameList<vekLoaderNode<T>>;
template <class K>
using vekKeyRecordList = vekNameList<vekKeyListRecord<K>>;

class vekLoader : public vekFileReader
{
public:
    // Load flags.
    static constexpr uint32_t kShare = 0x1;
    static constexpr uint32_t kReload = 0x2;
    static constexpr uint32_t kFrameFlag = 0x40;
    static constexpr uint32_t kTrackOffsets = 0x80;
    static constexpr uint32_t kKeepBoneMeshes = 0x100;
    static constexpr uint32_t kNoMarkedFrames = 0x200;
    static constexpr uint32_t kKeepClasses = 0x800;

    using ProgressCallback = void (*)(float progress, float share);
    // Reads the current source as a DirectX file (binary or text); null when it cannot. The
    // engine's own readers (vekReadDirectX) unless replaced; unset, the attempt fails.
    using DirectXReader = vekFile* (*)(vekLoader& loader, bool binary);
    static DirectXReader s_readDirectX;

    vekLoader();
    ~vekLoader() override;

    // The file of the path: shared (flags exactly 1) or cloned when it is loaded already (unless
    // flag 2), else read and built. Null when it cannot be found or read.
    vekFile* LoadFile(const char* path, uint32_t flags);
    // The reason of the last refusal (kNone after a load that succeeded) and its text. When both
    // readers refuse a file, the reason is that of the reader its name chose, unless that one
    // gave none.
    vekSceneFault Fault() const { return m_fault; }
    const char* FaultText() const { return m_faultText; }
    // The file the last refusal is about: for a file that does not open, the one the path leads
    // to (or the model folder's when only that one is there), with the system's reason as the
    // text.
    const std::string& FaultPath() const { return m_faultPath; }
    // Records the reason of a refusal; returns false for the caller to return (seen by the
    // compiler, so out-parameters left unset on a refusal are known to be unread).
    bool Refuse(vekSceneFault fault, const char* text)
    {
        m_fault = fault;
        m_faultText = text;
        return false;
    }
    bool FinishLoad(vekFile* file, uint32_t flags);
    vekFile* GetLoadedFile(int32_t index) const;
    // Forgets the file if it is loaded; always true.
    bool RemoveFile(vekFile* file);
    // Frees the parse lists, forgets every loaded file and clears the texture manager.
    void UnloadAll();
    // UnloadAll, then resets the texture manager; its result.
    bool Reset();
    using vekFileReader::Reset;
    void FreeChunkLists();
    void ReportProgress();
    void SetProgressCallback(ProgressCallback callback) { m_progressCallback = callback; }

    // The .vek readers fill the parse lists; the scene build makes the file from them.
    bool ReadVekBinary();
    bool ReadVekText();
    vekFile* BuildScene();
    void LoadMaterialTextures(vekParseFrame* record);
    void BuildObjectFrame(vekParseFrame* record);
    bool BuildMeshes(vekParseFrame* record);

    // The DirectX readers: a file with a frame tree, or null with the reason recorded when the
    // source cannot be read.
    vekFile* ReadXBinary();
    vekFile* ReadXText();

    // Number scanners over the line buffer, from position on: the position after the number,
    // 0 when a closing "};" line ends the value stream, -1 on failure. Lines are read on as
    // needed.
    int32_t ParseFloat(int32_t position, float* value);
    int32_t ParseInt(int32_t position, int32_t* value);
    // The next line into the line buffer for the scanners; with m_cutComments set, "//" and
    // "#" outside double quotes end the line.
    bool ReadScanLine();

    // Parse steps both .vek readers share.
    void AllocateChunkLists();
    vekParseFrame* AddParseFrame(const char* name);
    // The frame's animation set from the names of its position, rotation and scale key lists
    // (none by the exact rule); null when a name finds no list or no track results.
    vekAnimSet* BuildFrameAnimation(const char* const names[3]);
    // The morph of that name moves to the record's frame.
    void MoveMorphToFrame(vekParseFrame* record, const char* name);
    // Resolves the record's references; 0, or the error code of the first one not found
    // (VEK_ERR_TABLE_REFERENCE, _VERTEX_REFERENCE, _INDEX_REFERENCE or _SKINNING_REFERENCE).
    int32_t LinkParseFrame(vekParseFrame* record, const vekFrameNames& names);

    // Loaded files; their nodes never own the files.
    vekLoaderList<vekFile> m_loadedFiles;

    // The sixteen parse lists, present only while a parse runs.
    std::unique_ptr<vekLoaderList<vekMaterial>> m_materials;
    std::unique_ptr<vekLoaderList<vekMaterialList>> m_tables;
    std::unique_ptr<vekLoaderList<vekIndexBuffer>> m_indexObjects;
    std::unique_ptr<vekLoaderList<vekVertexArray>> m_vertexObjects;
    std::unique_ptr<vekLoaderList<vekParseFrame>> m_frames;
    std::unique_ptr<vekLoaderList<vekArray<vekSkinBlock*>>> m_skinning;
    std::unique_ptr<vekLoaderList<vekLightDesc>> m_lights;
    std::unique_ptr<vekLoaderList<vekMorph>> m_morphs;
    std::unique_ptr<vekLoaderList<vekCameraParams>> m_cameras;
    std::unique_ptr<vekKeyRecordList<vekPositionKey>> m_positionKeys;
    std::unique_ptr<vekKeyRecordList<vekRotationKey>> m_rotationKeys;
    std::unique_ptr<vekKeyRecordList<vekScaleKey>> m_scaleKeys;
    std::unique_ptr<vekKeyRecordList<vekPositionKeyTCB>> m_positionSplineKeys;
    std::unique_ptr<vekKeyRecordList<vekRotationKeyTCB>> m_rotationSplineKeys;
    std::unique_ptr<vekKeyRecordList<vekScaleKeyTCB>> m_scaleSplineKeys;
    std::unique_ptr<vekKeyRecordList<vekObjectKey>> m_morphKeys;

    uint8_t m_keepBoneMeshes = 0;
    uint8_t m_skipMarkedFrames = 0;
    int32_t m_cameraCount = 0;
    int32_t m_lightCount = 0;
    vekAnimClip* m_animRecords = nullptr; // owned until the scene build hands them over
    int32_t m_animRecordCount = 0;
    vekMesh* m_currentMesh = nullptr;
    ProgressCallback m_progressCallback = nullptr;
    std::string m_fullPath;
    float m_progress = 0.0f;
    int32_t m_itemsRead = 0;
    int32_t m_itemsExpected = 5000;
    char m_line[kLineSize] = {};
    // Set while a text DirectX file is read: comments never reach the scanners.
    uint8_t m_cutComments = 0;

    // Appends one clip record (the start-time rule applied, the track index its position).
    void AddAnimRecord(const vekAnimClip& clip);

private:
    // The parse lists, the frames no file took, the anim records and the counts.
    void DestroyParseLists();

    vekSceneFault m_fault = vekSceneFault::kNone;
    const char* m_faultText = "";
    std::string m_faultPath;
    // The text of a refusal to open, which m_faultText then points to.
    std::string m_openFaultText;
    vekLoader* m_nextLive = nullptr;
    friend struct vekLoaderRegistry;
};

// The engine's DirectX reader: ReadXBinary or ReadXText by the format test.
vekFile* vekReadDirectX(vekLoader& loader, bool binary);

// Cuts a text line at its first "//" or "#" outside double quotes.
void vekCutComment(char* line);

// Looks a name up in a named list: the first node whose name matches byte for byte.
template <class Node>
Node* vekFindNode(const vekNameList<Node>* list, const char* name)
{
    if (!list || !name)
        return nullptr;
    for (Node* n = list->First(); n; n = n->next) {
        if (n->name.text && std::strcmp(n->name.text, name) == 0)
            return n;
    }
    return nullptr;
}
