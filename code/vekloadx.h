// What the two DirectX .x readers share: the state of one read (the frame tree built so far,
// the named top-level materials, the mesh being read) and the mesh build that turns a mesh
// as read into engine meshes on its frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vekmath.h"

class vekFile;
class vekFrame;
class vekLoader;
class vekMaterial;

// Deepest frame nesting a file may have: the engine walks frame trees recursively.
inline constexpr int32_t kXMaxFrameDepth = 256;
// Skin influences gathered per vertex.
inline constexpr int32_t kXMaxInfluences = 256;

struct vekXVertex
{
    vekVec3 position;
    vekVec3 normal;
    float uv[2] = {0.0f, 0.0f};
};

// A mesh as read. Face f holds faceIndices[faceStarts[f]] up to faceStarts[f + 1].
struct vekXMesh
{
    vekXMesh() = default;
    ~vekXMesh();
    vekXMesh(const vekXMesh&) = delete;
    vekXMesh& operator=(const vekXMesh&) = delete;

    int32_t FaceCount() const { return faceStarts.empty() ? 0 : static_cast<int32_t>(faceStarts.size()) - 1; }
    // Material of a face: its index, or the last index given for faces past the list.
    uint32_t FaceMaterial(int32_t face) const;

    std::vector<vekXVertex> vertices;
    std::vector<uint32_t> faceStarts;
    std::vector<uint32_t> faceIndices;
    bool hasTextureCoords = false;
    // The skin weight records of this mesh start here in the reader's list.
    size_t firstSkinRecord = 0;
    std::vector<vekMaterial*> materials; // one reference each
    std::vector<uint32_t> faceMaterials;
    // Skin influences per vertex, capped at kXMaxInfluences.
    std::vector<uint16_t> influences;
};

// A skin weight record of a text file: its bone and matrix offset.
struct vekXSkinRecord
{
    vekFrame* bone = nullptr;
    std::vector<int32_t> vertices;
    std::vector<float> weights;
    vekMatrix offset;
};

// A frame and the matrix of its frame transform as read.
struct vekXFrameRecord
{
    vekFrame* frame = nullptr;
    vekMatrix matrix;
};

// The state of one read. Its checks that fail record their reason with the loader.
class vekXReader
{
public:
    explicit vekXReader(vekLoader& loader);
    // Releases the tree when no file took it, and the named materials.
    ~vekXReader();
    vekXReader(const vekXReader&) = delete;
    vekXReader& operator=(const vekXReader&) = delete;

    // Checks the 16-byte file header: "xof ", a version, the encoding ("txt " or "bin ",
    // compressed encodings refused) and the float size ("0032" or "0064").
    bool CheckHeader(const char header[16], bool binary);

    // Whether count items of `numbers` numbers each can still follow in the source.
    bool MayHold(uint64_t count, uint64_t numbers) const;

    // A new frame under the current one (the root when there is none); it becomes current.
    // Null when the nesting is too deep.
    vekFrame* OpenFrame(const char* name);
    // The current frame becomes its parent.
    void CloseFrame();
    int32_t Depth() const { return m_depth; }

    // The top-level material of that name with one more reference, or null.
    vekMaterial* FindMaterial(const std::string& name) const;
    // Keeps a top-level material (its reference handed over) for references by name.
    void AddNamedMaterial(const std::string& name, vekMaterial* material);

    // The material of a .x material object (colours, power), ambient level 0.
    static vekMaterial* NewXMaterial(const float values[11]);
    // The material of a mesh without a material list: white and opaque.
    static vekMaterial* NewDefaultMaterial();
    // Names the material's base texture and loads it, unless it has one already.
    static void SetXTexture(vekMaterial* material, const std::string& name);

    // Builds the meshes of the mesh on the current frame and empties it.
    void BuildXMesh(vekXMesh& mesh);
    static bool IsIdentity(const vekMatrix& m);
    // A frame without a mesh keeps its matrix as keys at time 0.
    static void FrameMatrixToKeys(vekFrame* frame);
    // A skin or key matrix: translation kept, rotation turned to its opposite.
    static vekMatrix XMatrixFlip(const vekMatrix& m);
    // The rotation of a matrix (translation cleared), w negated as the keys keep it.
    static vekQuaternion RotationOf(const vekMatrix& m);

    // The file holding the tree; null without a root frame.
    vekFile* TakeFile();

    vekLoader& L;
    vekFrame* m_root = nullptr;
    vekFrame* m_current = nullptr;
    int32_t m_floatBytes = 4;
    // Fewest bytes a number takes in the encoding: 4 in binary, 2 in text ("0;").
    int32_t m_numberBytes = 4;
    std::vector<vekXFrameRecord> m_frameRecords;
    std::vector<vekXSkinRecord> m_skinRecords;
    float m_largestKeyTime = 0.0f;

private:
    int32_t m_depth = 0;
    float m_meshProgress = 0.0f;
    std::vector<std::pair<std::string, vekMaterial*>> m_namedMaterials;
};
