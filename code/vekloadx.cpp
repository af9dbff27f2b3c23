// DirectX .x files in the binary encoding: a 16-byte header, then tokens (a 16-bit id and its
// payload). Frames, their matrices, meshes with normals, texture coordinates and material lists
// are read; everything else is skipped by its braces. Every count is checked against the bytes
// that remain before anything is allocated, and frames nest through an explicit stack.
// Also the state and mesh build both .x readers share.
#include "vekloadx.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ivekmater.h"
#include "ivekvertx2.h"
#include "vekfile.h"
#include "vekframe.h"
#include "vekindex.h"
#include "vekload.h"
#include "vekmesh.h"
#include "vekvertx.h"

// ---- Shared state ---------------------------------------------------------------------------

vekXMesh::~vekXMesh()
{
    // Each material in the list is released once, so entries must each hold their own reference.
    for (vekMaterial* m : materials)
        m->Release(true);
}

// A face past the end of the material list takes the last entry, and an empty list gives material
// 0. For example, with the list {2, 5}, face 7 maps to index 1 and so to material 5.
uint32_t vekXMesh::FaceMaterial(int32_t face) const
{
    if (faceMaterials.empty())
        return 0;
    const size_t i =
        static_cast<size_t>(face) < faceMaterials.size() ? static_cast<size_t>(face) : faceMaterials.size() - 1;
    return faceMaterials[i];
}

vekXReader::vekXReader(vekLoader& loader) : L(loader) {}

vekXReader::~vekXReader()
{
    if (m_root)
        m_root->Release(true);
    for (auto& named : m_namedMaterials)
        named.second->Release(true);
}

// The header is 16 bytes. Bytes 0 to 3 must hold the "xof " mark, bytes 8 to 11 the encoding, and
// bytes 12 to 15 the float width. Bytes 4 to 7 are not checked.
bool vekXReader::CheckHeader(const char header[16], bool binary)
{
    if (std::memcmp(header, "xof ", 4) != 0)
        return L.Refuse(vekSceneFault::kBadHeader, "no .x mark");
    const char* encoding = header + 8;
    // Compressed encodings are refused as unsupported before the plain encoding test, so they get
    // their own refusal rather than a bad-header one.
    if (std::memcmp(encoding, "tzip", 4) == 0 || std::memcmp(encoding, "bzip", 4) == 0)
        return L.Refuse(vekSceneFault::kUnsupported, "compressed encoding");
    if (std::memcmp(encoding, binary ? "bin " : "txt ", 4) != 0)
        return L.Refuse(vekSceneFault::kBadHeader, "encoding not this reader's");
    // m_floatBytes decides how many bytes each float-list element takes when the tokens are read.
    if (std::memcmp(header + 12, "0032", 4) == 0)
        m_floatBytes = 4;
    else if (std::memcmp(header + 12, "0064", 4) == 0)
        m_floatBytes = 8;
    else
        return L.Refuse(vekSceneFault::kBadHeader, "float size neither 32 nor 64 bits");
    return true;
}

// Refuses a count above 0x7FFFFFFF, a per-item number count above 0xFFFF, or a total size larger
// than the bytes left. For example, 1000 vertices of 3 numbers at 4 bytes each must find 12000
// bytes. The limits keep count * numbers * bytes from overflowing 64 bits.
bool vekXReader::MayHold(uint64_t count, uint64_t numbers) const
{
    // The bytes left are counted from the loader's read position to its size, plus kLineSize.
    const int64_t remaining = static_cast<int64_t>(L.m_size) - L.m_position + vekFileReader::kLineSize;
    const uint64_t bytes = static_cast<uint64_t>(m_numberBytes);
    if (count <= 0x7FFFFFFFu && numbers <= 0xFFFF && count * numbers * bytes <= static_cast<uint64_t>(remaining))
        return true;
    return L.Refuse(vekSceneFault::kCountOutOfRange, "count beyond the data");
}

vekFrame* vekXReader::OpenFrame(const char* name)
{
    // The depth limit is checked before anything is allocated, so a refused frame leaves the tree
    // unchanged.
    if (m_depth >= kXMaxFrameDepth) {
        L.Refuse(vekSceneFault::kTooDeep, "frames nested too deep");
        return nullptr;
    }
    vekFrame* frame = vekNewFrameArray(1);
    frame->SetName(name);
    // A second top-level frame goes under the root: a file has one tree.
    if (!m_root)
        m_root = frame;
    else
        (m_current ? m_current : m_root)->AddChild(frame);
    // The new frame becomes the current one, so meshes, matrices and child frames read next attach
    // to it.
    m_current = frame;
    ++m_depth;
    return frame;
}

void vekXReader::CloseFrame()
{
    // The current frame moves up to its parent, and the depth never drops below zero.
    if (m_current)
        m_current = m_current->GetParent();
    if (m_depth > 0)
        --m_depth;
}

vekMaterial* vekXReader::FindMaterial(const std::string& name) const
{
    // A linear search with an exact, case-sensitive match, so the first of several materials with
    // the same name wins. The result comes from Grab, and the caller releases it.
    for (const auto& named : m_namedMaterials) {
        if (named.first == name)
            return named.second->Grab();
    }
    return nullptr;
}

void vekXReader::AddNamedMaterial(const std::string& name, vekMaterial* material)
{
    // The stored pointer is not grabbed here. The reader's destructor releases it, so the caller
    // hands over its reference.
    m_namedMaterials.emplace_back(name, material);
}

// The layout of v is: 0 to 3 diffuse RGBA, 4 power, 5 to 7 specular RGB, and 8 to 10 emissive RGB.
// The ambient level is set to zero.
vekMaterial* vekXReader::NewXMaterial(const float v[11])
{
    auto* m = new ivekMaterial;
    m->m_diffuse = vekColour(v[0], v[1], v[2], v[3]);
    m->SetPower(v[4]);
    m->SetSpecular(v[5], v[6], v[7]);
    m->SetEmissive(v[8], v[9], v[10]);
    m->SetAmbientLevel(0.0f);
    m->ChooseTechnique();
    return m;
}

// Opaque white. It stands in for meshes without materials and for material references that are not
// found.
vekMaterial* vekXReader::NewDefaultMaterial()
{
    auto* m = new ivekMaterial;
    m->m_diffuse = vekColour(1.0f, 1.0f, 1.0f, 1.0f);
    m->SetOpacity(1.0f);
    m->ChooseTechnique();
    return m;
}

void vekXReader::SetXTexture(vekMaterial* material, const std::string& name)
{
    const std::string contained = vekContainedTextureName(name);
    // An existing base texture is kept, and an empty contained name changes nothing.
    if (!material->m_textureNames[VEK_SLOT_BASE].empty() || contained.empty())
        return;
    material->LoadBaseTexture(contained.c_str(), true, 0);
    // When loading leaves the base slot empty, the name is still recorded through SetTextureName.
    if (material->m_textureNames[VEK_SLOT_BASE].empty())
        material->SetTextureName(contained.c_str());
}

// The comparison is exact, with no tolerance, so a matrix that differs by rounding counts as
// non-identity.
bool vekXReader::IsIdentity(const vekMatrix& m)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (m.m[4 * r + c] != (r == c ? 1.0f : 0.0f))
                return false;
    return true;
}

namespace {

// p x M with the division by w; a w of 0 leaves the point undivided.
vekVec3 TransformPoint(const vekVec3& p, const vekMatrix& m)
{
    // A row vector times the matrix, with the translation in elements 12 to 14. For example, an
    // identity matrix with e[12] = 5 maps (1, 2, 3) to (6, 2, 3) with w = 1.
    const float* e = m.m;
    const float x = p.x * e[0] + p.y * e[4] + p.z * e[8] + e[12];
    const float y = p.x * e[1] + p.y * e[5] + p.z * e[9] + e[13];
    const float z = p.x * e[2] + p.y * e[6] + p.z * e[10] + e[14];
    const float w = p.x * e[3] + p.y * e[7] + p.z * e[11] + e[15];
    // A zero or non-finite w would give infinities or NaNs, so the point is returned undivided.
    if (w == 0.0f || !std::isfinite(w))
        return vekVec3(x, y, z);
    return vekVec3(x / w, y / w, z / w);
}

} // namespace

vekQuaternion vekXReader::RotationOf(const vekMatrix& m)
{
    // The translation row is cleared so that only the upper 3 x 3 part feeds the quaternion.
    vekMatrix rotation = m;
    rotation.m[12] = rotation.m[13] = rotation.m[14] = 0.0f;
    vekQuaternion q;
    q.FromMatrix(&rotation, -1.0f);
    return q;
}

void vekXReader::FrameMatrixToKeys(vekFrame* frame)
{
    // Turns a mesh-less frame's matrix into one animation set, with a single track keyed at time
    // 0.
    const vekMatrix& m = frame->m_world;
    auto* set = new vekAnimSet;
    vekAnimTrack* track = set->AddTrack(nullptr);
    const vekVec3 translation(m.m[12], m.m[13], m.m[14]);
    // A position key is added only when the translation is not exactly zero.
    if (translation.x != 0.0f || translation.y != 0.0f || translation.z != 0.0f)
        track->AddPositionKey(0.0f, translation, true);
    const vekQuaternion q = RotationOf(m);
    const vekQuaternion identity(0.0f, 0.0f, 0.0f, 1.0f);
    // A rotation key is added only when the rotation differs from the identity quaternion; the
    // tolerance here is 0.
    if (!q.NearlyEqual(&identity, 0.0f))
        track->AddRotationKey(0.0f, q, true);
    frame->SetAnimationSet(set);
}

vekMatrix vekXReader::XMatrixFlip(const vekMatrix& m)
{
    // The rotation makes a round trip through axis and angle, and then its w is negated. For a
    // unit quaternion, this gives the inverse rotation.
    vekQuaternion q = RotationOf(m);
    vekVec3 axis;
    float angle = 0.0f;
    q.ToAxisAngle(&axis, &angle);
    q.FromAxisAngle(&axis, angle);
    q.w = -q.w;
    vekMatrix out;
    q.ToMatrix(&out);
    // Only the translation is copied back from m. Every other element comes from the quaternion's
    // matrix.
    out.m[12] = m.m[12];
    out.m[13] = m.m[13];
    out.m[14] = m.m[14];
    return out;
}

void vekXReader::BuildXMesh(vekXMesh& mesh)
{
    // A mesh attaches to the frame open when its close brace was read. With no open frame, nothing
    // is built, but the mesh state below is still cleared.
    vekFrame* F = m_current;
    const int32_t vertexCount = static_cast<int32_t>(mesh.vertices.size());
    if (F && vertexCount > 0) {
        const vekMatrix& M = F->m_world;
        // Normals by the 3 x 3 part over element (3, 3); a 0 there leaves them undivided.
        const float w = M.m[15] != 0.0f && std::isfinite(M.m[15]) ? M.m[15] : 1.0f;
        for (vekXVertex& v : mesh.vertices) {
            // Normals are transformed without being renormalised, so a scaling matrix leaves them
            // scaled.
            v.position = TransformPoint(v.position, M);
            const vekVec3 n = v.normal;
            v.normal = vekVec3((n.x * M.m[0] + n.y * M.m[4] + n.z * M.m[8]) / w,
                               (n.x * M.m[1] + n.y * M.m[5] + n.z * M.m[9]) / w,
                               (n.x * M.m[2] + n.y * M.m[6] + n.z * M.m[10]) / w);
        }
        // A mesh without materials draws with one default material.
        if (mesh.materials.empty())
            mesh.materials.push_back(NewDefaultMaterial());

        const int32_t faceCount = mesh.FaceCount();
        const int32_t materialCount = static_cast<int32_t>(mesh.materials.size());
        // Progress runs from where the last mesh ended to the read position's share of the file,
        // split evenly across materials. For example, start 0.2, end 0.6 and 4 materials report
        // 0.3, 0.4, 0.5 and 0.6.
        const float start = m_meshProgress;
        const float end = L.m_size > 0 ? static_cast<float>(L.m_position) / static_cast<float>(L.m_size) : 1.0f;
        // The faces of each material in file order, in one pass; faces whose material index
        // names no material are not built.
        std::vector<std::vector<int32_t>> facesOf(static_cast<size_t>(materialCount));
        for (int32_t f = 0; f < faceCount; ++f) {
            const uint32_t m = mesh.FaceMaterial(f);
            if (m < static_cast<uint32_t>(materialCount))
                facesOf[m].push_back(f);
        }
        // The value -1 marks a vertex not yet used by the current material. Only the entries in
        // used are reset per material, so each pass costs its own vertices, not the whole table.
        std::vector<int32_t> renumbered(static_cast<size_t>(vertexCount), -1);
        std::vector<int32_t> used;
        for (int32_t m = 0; m < materialCount; ++m) {
            // The vertices the material's faces use, renumbered in table order.
            for (int32_t v : used)
                renumbered[static_cast<size_t>(v)] = -1;
            used.clear();
            int64_t triangles = 0;
            for (int32_t f : facesOf[static_cast<size_t>(m)]) {
                const uint32_t first = mesh.faceStarts[static_cast<size_t>(f)];
                const uint32_t last = mesh.faceStarts[static_cast<size_t>(f) + 1];
                // Faces with fewer than 3 indices make no triangle and are skipped in both passes.
                // faceStarts only grows, so the unsigned difference does not wrap.
                if (last - first < 3)
                    continue;
                // A face of k indices fans into k - 2 triangles; a quad gives 2.
                triangles += last - first - 2;
                for (uint32_t k = first; k < last; ++k) {
                    int32_t& r = renumbered[mesh.faceIndices[k]];
                    if (r < 0) {
                        // A 0 marks the vertex as taken until the real numbers are given out after
                        // sorting.
                        r = 0;
                        used.push_back(static_cast<int32_t>(mesh.faceIndices[k]));
                    }
                }
            }
            if (used.empty())
                continue;
            // Sorting keeps the original table order. For example, used {7, 2, 5} becomes {2, 5,
            // 7}, numbered 0, 1 and 2.
            std::sort(used.begin(), used.end());
            for (size_t i = 0; i < used.size(); ++i)
                renumbered[static_cast<size_t>(used[i])] = static_cast<int32_t>(i);

            // The format depends only on whether texture coordinates were read. The UV copy below
            // happens only when ElementAt gives a texture element.
            const uint32_t format = mesh.hasTextureCoords ? 0x103u : 0x003u;
            auto* vertices = new ivekVertexBuffer2;
            vertices->Create(format, static_cast<int32_t>(used.size()));
            for (size_t to = 0; to < used.size(); ++to) {
                const vekXVertex& x = mesh.vertices[static_cast<size_t>(used[to])];
                const int32_t i = static_cast<int32_t>(to);
                std::memcpy(vertices->ElementAt(i, VEK_VE_POSITION), &x.position, sizeof x.position);
                std::memcpy(vertices->ElementAt(i, VEK_VE_NORMAL), &x.normal, sizeof x.normal);
                if (uint8_t* uv = vertices->ElementAt(i, VEK_VE_TEXTURE0))
                    std::memcpy(uv, x.uv, sizeof x.uv);
            }
            ivekMesh* built = vekNewMesh();
            built->SetFrame(F);
            built->SetVertexBuffer(vertices);
            if (triangles > 0) {
                std::vector<uint32_t> indices;
                indices.reserve(static_cast<size_t>(triangles) * 3);
                for (int32_t f : facesOf[static_cast<size_t>(m)]) {
                    const uint32_t first = mesh.faceStarts[static_cast<size_t>(f)];
                    const uint32_t last = mesh.faceStarts[static_cast<size_t>(f) + 1];
                    if (last - first < 3)
                        continue;
                    auto at = [&](uint32_t k) { return static_cast<uint32_t>(renumbered[mesh.faceIndices[k]]); };
                    // Fan triangulation around the first index. The face a b c d e gives abc, acd
                    // and ade, in renumbered indices.
                    for (uint32_t k = first + 2; k < last; ++k) {
                        indices.push_back(at(first));
                        indices.push_back(at(k - 1));
                        indices.push_back(at(k));
                    }
                }
                auto* buffer = new ivekIndexBuffer;
                buffer->SetIndices(static_cast<int32_t>(indices.size()), indices.data(),
                                   static_cast<int32_t>(indices.size()));
                built->SetIndexBuffer(buffer);
            }
            // The built mesh takes its own reference, because every entry of mesh.materials is
            // released at the end.
            built->SetMaterial(mesh.materials[static_cast<size_t>(m)]->Grab(), false);
            F->AddMesh(built);
            if (L.m_progressCallback) {
                const float step =
                    start + (end - start) * static_cast<float>(m + 1) / static_cast<float>(materialCount);
                L.m_progressCallback(step, 0.0f);
            }
        }
        // The next mesh's progress starts where this one ended.
        m_meshProgress = end;

        // Skin influences per vertex are gathered and then dropped: .x meshes carry no skin.
        mesh.influences.assign(static_cast<size_t>(vertexCount), 0);
        // Only skin records added since this mesh began are counted. Vertices outside the table
        // are passed over, and each count stops at kXMaxInfluences.
        for (size_t r = mesh.firstSkinRecord; r < m_skinRecords.size(); ++r) {
            const vekXSkinRecord& record = m_skinRecords[r];
            for (int32_t v : record.vertices) {
                if (v >= 0 && v < vertexCount && mesh.influences[static_cast<size_t>(v)] < kXMaxInfluences)
                    ++mesh.influences[static_cast<size_t>(v)];
            }
        }
    }
    // Merging and the bounding box run for any open frame, even one given no vertices here.
    if (F) {
        F->MergeMeshes();
        F->m_box.FromFrame(F);
    }
    // The mesh is emptied so the same object can be reused for the next mesh in the file.
    mesh.vertices.clear();
    mesh.faceStarts.clear();
    mesh.faceIndices.clear();
    mesh.faceMaterials.clear();
    mesh.influences.clear();
    mesh.hasTextureCoords = false;
    // This releases the reader's own references; built meshes keep theirs through Grab.
    for (vekMaterial* m : mesh.materials)
        m->Release(true);
    mesh.materials.clear();
}

vekFile* vekXReader::TakeFile()
{
    // A file with no frame is refused rather than returned empty.
    if (!m_root) {
        L.Refuse(vekSceneFault::kNoFrames, "no frame");
        return nullptr;
    }
    vekFile* file = vekNewFileArray(1);
    file->SetRoot(m_root);
    // Ownership of the tree passes to the file, and clearing m_root keeps the destructor from
    // releasing it.
    m_root = nullptr;
    return file;
}

vekFile* vekReadDirectX(vekLoader& loader, bool binary) { return binary ? loader.ReadXBinary() : loader.ReadXText(); }

// ---- Binary tokens --------------------------------------------------------------------------

namespace {

// The binary encoding's token ids. Only ids 1, 2, 3, 5, 6 and 7 carry a payload that Next reads.
enum XToken : uint16_t {
    kTokenName = 1,
    kTokenString = 2,
    kTokenInteger = 3,
    kTokenGuid = 5,
    kTokenIntegerList = 6,
    kTokenFloatList = 7,
    kTokenOpenBrace = 10,
    kTokenCloseBrace = 11,
    kTokenOpenParen = 12,
    kTokenCloseParen = 13,
    kTokenOpenBracket = 14,
    kTokenCloseBracket = 15,
    kTokenOpenAngle = 16,
    kTokenCloseAngle = 17,
    kTokenDot = 18,
    kTokenComma = 19,
    kTokenSemicolon = 20,
    kTokenTemplate = 31,
    kTokenWord = 40,
    kTokenDword = 41,
    kTokenFloat = 42,
    kTokenDouble = 43,
    kTokenChar = 44,
    kTokenUchar = 45,
    kTokenSword = 46,
    kTokenSdword = 47,
    kTokenVoid = 48,
    kTokenLpstr = 49,
    kTokenUnicode = 50,
    kTokenCstring = 51,
    kTokenArray = 52,
};

bool HasNoPayload(uint16_t id)
{
    // Punctuation ids 10 to 20, the template keyword 31 and the type keywords 40 to 52 are bare
    // ids.
    return (id >= kTokenOpenBrace && id <= kTokenSemicolon) || id == kTokenTemplate ||
           (id >= kTokenWord && id <= kTokenArray);
}

bool EqualNoCase(const std::string& a, const char* b)
{
    // The strings must be the same length, and only ASCII A to Z are folded, so any other byte
    // must match exactly.
    const size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// The token stream: tokens with their heads read; the elements of integer and float lists are
// pulled one by one as numbers, and what a list has left is skipped by the next token.
class XTokens
{
public:
    XTokens(vekLoader& loader, int32_t floatBytes) : L(loader), m_floatBytes(floatBytes) {}

    // List elements not yet read keep the stream from ending, even when the loader's data is used
    // up.
    bool AtEnd() const { return m_listLeft == 0 && L.AtEnd(); }
    int64_t Remaining() const { return static_cast<int64_t>(L.m_size) - L.m_position; }

    // The next token; name and string texts go to text. False at the end of the data, on a
    // token that cannot be read whole or on one the reader does not know.
    bool Next(uint16_t* id)
    {
        // Unread list elements are skipped first, so their bytes are never taken for a token id.
        if (!DropList())
            return false;
        uint16_t t;
        if (!U16(&t))
            return false;
        *id = t;
        switch (t) {
        case kTokenName:
            return Text();
        case kTokenString: {
            uint16_t terminator;
            // A string's text is followed by a 16-bit terminator token, which is read and
            // discarded.
            return Text() && U16(&terminator);
        }
        case kTokenInteger:
            // The assignment yields true, so a read integer is kept for Int to return.
            return U32(&m_integer) && (m_hasInteger = true);
        case kTokenGuid:
            return Skip(16);
        case kTokenIntegerList:
        case kTokenFloatList: {
            uint32_t n;
            const uint64_t each = t == kTokenIntegerList ? 4u : static_cast<uint64_t>(m_floatBytes);
            if (!U32(&n))
                return false;
            // The whole list is checked against the bytes left before any element is read. For
            // example, 1000 elements of 8 bytes need 8000 bytes.
            if (static_cast<uint64_t>(n) * each > static_cast<uint64_t>(Remaining()))
                return L.Refuse(vekSceneFault::kCountOutOfRange, "list longer than the data");
            m_list = t;
            m_listLeft = n;
            return true;
        }
        default:
            // A bare id passes. Any other unknown id is refused, because its payload length is not
            // known.
            return HasNoPayload(t) || L.Refuse(vekSceneFault::kUnknownData, "unknown token");
        }
    }

    // The next integer: from the current integer list, else an integer or integer-list token
    // (separators passed over).
    bool Int(uint32_t* v)
    {
        for (;;) {
            // List elements come first, then an integer token already read. Otherwise tokens are
            // read, with commas, semicolons and list heads passed over. A list head loops back, so
            // its first element is taken on the next pass.
            if (m_list == kTokenIntegerList && m_listLeft > 0) {
                --m_listLeft;
                return U32(v);
            }
            if (m_hasInteger) {
                m_hasInteger = false;
                *v = m_integer;
                return true;
            }
            uint16_t t;
            if (!Next(&t))
                return false;
            if (t == kTokenComma || t == kTokenSemicolon || t == kTokenIntegerList)
                continue;
            if (t != kTokenInteger)
                return L.Refuse(vekSceneFault::kMissingNumber, "token where an integer must stand");
        }
    }

    bool Float(float* v)
    {
        for (;;) {
            if (m_list == kTokenFloatList && m_listLeft > 0) {
                --m_listLeft;
                return ReadFloat(v);
            }
            // A pending integer is dropped, because integer tokens are refused where a float must
            // stand.
            m_hasInteger = false;
            uint16_t t;
            if (!Next(&t))
                return false;
            if (t == kTokenComma || t == kTokenSemicolon || t == kTokenFloatList)
                continue;
            return L.Refuse(vekSceneFault::kMissingNumber, "token where a float must stand");
        }
    }

    bool Floats(float* v, int32_t n)
    {
        for (int32_t i = 0; i < n; ++i)
            if (!Float(v + i))
                return false;
        return true;
    }

    const std::string& text() const { return m_text; }

private:
    bool DropList()
    {
        // Any pending integer is dropped along with the list, so each new token starts clean.
        m_hasInteger = false;
        if (m_listLeft == 0)
            return true;
        const uint64_t each = m_list == kTokenIntegerList ? 4u : static_cast<uint64_t>(m_floatBytes);
        // At most 2^32 elements of up to 8 bytes each, so the 64-bit product cannot overflow.
        const uint64_t bytes = m_listLeft * each;
        m_listLeft = 0;
        return bytes <= static_cast<uint64_t>(Remaining()) ? Skip(static_cast<int32_t>(bytes)) : Truncated();
    }
    // Reads that come up short record that the data ends inside a token.
    bool Truncated() { return L.Refuse(vekSceneFault::kTruncated, "ends inside a token"); }
    // n bytes into b (passed over when b is null).
    bool Bytes(void* b, int32_t n) { return L.Read(b, n) == n || Truncated(); }
    bool Skip(int32_t n) { return Bytes(nullptr, n); }
    bool U16(uint16_t* v) { return L.ReadU16(v) || Truncated(); }
    bool U32(uint32_t* v) { return L.ReadU32(v) || Truncated(); }
    bool ReadFloat(float* v)
    {
        if (m_floatBytes == 4)
            return L.ReadFloat(v) || Truncated();
        double d;
        if (!L.ReadDouble(&d))
            return Truncated();
        // Doubles beyond float range clamp to plus or minus FLT_MAX, but infinities stay infinite;
        // for example, 1e300 becomes FLT_MAX. A NaN fails both tests and is cast as it is.
        if (d > FLT_MAX)
            *v = std::isinf(d) ? INFINITY : FLT_MAX;
        else if (d < -FLT_MAX)
            *v = std::isinf(d) ? -INFINITY : -FLT_MAX;
        else
            *v = static_cast<float>(d);
        return true;
    }
    // A name or string's characters, kept up to the line buffer's size.
    bool Text()
    {
        uint32_t n;
        if (!U32(&n))
            return false;
        // The length is checked against the bytes left before anything is read into the line
        // buffer.
        if (n > static_cast<uint64_t>(Remaining()))
            return L.Refuse(vekSceneFault::kCountOutOfRange, "text longer than the data");
        // At most kLineSize - 1 characters are kept in L.m_line, and the rest are skipped, so long
        // names are cut to that prefix.
        const int32_t kept = n < static_cast<uint32_t>(vekFileReader::kLineSize - 1) ? static_cast<int32_t>(n)
                                                                                     : vekFileReader::kLineSize - 1;
        if (!Bytes(L.m_line, kept) || !Skip(static_cast<int32_t>(n) - kept))
            return false;
        m_text.assign(L.m_line, static_cast<size_t>(kept));
        return true;
    }

    vekLoader& L;
    int32_t m_floatBytes;
    // m_list is the id of the list being read, and m_listLeft is the number of its elements still
    // unread.
    uint16_t m_list = 0;
    uint64_t m_listLeft = 0;
    // This holds one integer token until Int takes it or the next token is read.
    uint32_t m_integer = 0;
    bool m_hasInteger = false;
    std::string m_text;
};

// A name up to its first character of value 32 or below, or 128 or above.
std::string FrameName(const std::string& text)
{
    // For example, "Body_01 extra" gives "Body_01", and a name starting with a space gives an
    // empty string.
    size_t n = 0;
    while (n < text.size() && static_cast<unsigned char>(text[n]) > 32 && static_cast<unsigned char>(text[n]) < 128)
        ++n;
    return text.substr(0, n);
}

class XBinaryReader
{
public:
    XBinaryReader(vekXReader& state) : X(state), T(state.L, state.m_floatBytes) {}

    bool Read()
    {
        uint16_t id;
        // At top level, templates are skipped, Frame and Material objects are read, other named
        // objects are skipped, stray braced bodies are skipped, and other tokens are ignored.
        while (!T.AtEnd()) {
            if (!T.Next(&id))
                return false;
            if (id == kTokenTemplate) {
                if (!XSkipObject())
                    return false;
            } else if (id == kTokenName) {
                // The type is copied because the next token overwrites the text.
                const std::string type = T.text();
                bool ok;
                if (EqualNoCase(type, "Frame"))
                    ok = XReadFrame();
                else if (EqualNoCase(type, "Material"))
                    ok = ReadNamedMaterial();
                else
                    ok = XSkipObject();
                if (!ok)
                    return false;
            } else if (id == kTokenOpenBrace) {
                if (!SkipBody())
                    return false;
            }
        }
        return true;
    }

private:
    // After an object's type name: its optional instance name and GUID, then its open brace.
    bool OpenObject(std::string* name)
    {
        // When several names come before the brace, the last one wins. GUIDs are passed over, and
        // any other token is refused.
        name->clear();
        uint16_t id;
        for (;;) {
            if (!T.Next(&id))
                return false;
            if (id == kTokenName)
                *name = T.text();
            else if (id == kTokenOpenBrace)
                return true;
            else if (id != kTokenGuid)
                return X.L.Refuse(vekSceneFault::kUnknownData, "token before an object's open brace");
        }
    }

    // Tokens up to the close brace that matches an open brace already read, at any depth.
    bool SkipBody()
    {
        // The count starts at 1 for the brace already read, and it must return to zero.
        int64_t depth = 1;
        uint16_t id;
        while (depth > 0) {
            if (!T.Next(&id))
                return false;
            if (id == kTokenOpenBrace)
                ++depth;
            else if (id == kTokenCloseBrace)
                --depth;
        }
        return true;
    }

    bool XSkipObject()
    {
        std::string name;
        return OpenObject(&name) && SkipBody();
    }

    // Frames nest through this loop, never through calls.
    bool XReadFrame()
    {
        std::string name;
        if (!OpenObject(&name) || !X.OpenFrame(FrameName(name).c_str()))
            return false;
        uint16_t id;
        // Child objects consume their own close braces. So a close brace seen here ends the
        // current frame, and the loop stops when the outermost frame closes.
        while (X.Depth() > 0) {
            if (!T.Next(&id))
                return false;
            if (id == kTokenCloseBrace) {
                vekFrame* frame = X.m_current;
                // A frame with no mesh and a non-identity matrix keeps that matrix as animation
                // keys.
                if (!frame->GetMesh(0) && !vekXReader::IsIdentity(frame->m_world))
                    vekXReader::FrameMatrixToKeys(frame);
                X.CloseFrame();
            } else if (id == kTokenOpenBrace) {
                if (!SkipBody())
                    return false;
            } else if (id == kTokenName) {
                const std::string type = T.text();
                bool ok;
                if (EqualNoCase(type, "Frame"))
                    ok = OpenObject(&name) && X.OpenFrame(FrameName(name).c_str());
                else if (EqualNoCase(type, "FrameTransformMatrix"))
                    ok = XReadFrameTransformMatrix();
                else if (EqualNoCase(type, "Mesh"))
                    ok = XReadMesh();
                else
                    ok = XSkipObject();
                if (!ok)
                    return false;
            }
        }
        return true;
    }

    bool XReadFrameTransformMatrix()
    {
        std::string name;
        float m[16];
        if (!OpenObject(&name) || !T.Floats(m, 16))
            return false;
        // The matrix goes into the current frame's m_world, where BuildXMesh later reads it to
        // transform vertices.
        std::memcpy(X.m_current->m_world.m, m, sizeof m);
        return SkipBody();
    }

    bool XReadMesh()
    {
        std::string name;
        uint32_t vertexCount, faceCount;
        // The vertex count is checked against the data before the vertex table is sized.
        if (!OpenObject(&name) || !T.Int(&vertexCount) || !X.MayHold(vertexCount, 3))
            return false;
        vekXMesh& mesh = m_mesh;
        mesh.vertices.resize(vertexCount);
        for (vekXVertex& v : mesh.vertices) {
            if (!T.Floats(&v.position.x, 3))
                return false;
        }
        if (!T.Int(&faceCount) || !X.MayHold(faceCount, 1))
            return false;
        mesh.faceStarts.reserve(static_cast<size_t>(faceCount) + 1);
        // Face f's indices are faceIndices[faceStarts[f]] up to faceStarts[f + 1]. For example,
        // faces of 3 and 4 indices give the starts {0, 3, 7}.
        mesh.faceStarts.push_back(0);
        for (uint32_t f = 0; f < faceCount; ++f) {
            uint32_t k;
            if (!T.Int(&k) || !X.MayHold(k, 1))
                return false;
            for (uint32_t i = 0; i < k; ++i) {
                uint32_t index;
                if (!T.Int(&index))
                    return false;
                // Each index is checked here, so BuildXMesh can use indices to address the vertex
                // table directly.
                if (index >= vertexCount)
                    return X.L.Refuse(vekSceneFault::kIndexOutOfRange, "face index beyond the vertices");
                mesh.faceIndices.push_back(index);
            }
            mesh.faceStarts.push_back(static_cast<uint32_t>(mesh.faceIndices.size()));
        }
        uint16_t id;
        for (;;) {
            if (!T.Next(&id))
                return false;
            if (id == kTokenCloseBrace)
                break;
            if (id == kTokenOpenBrace) {
                if (!SkipBody())
                    return false;
            } else if (id == kTokenName) {
                const std::string type = T.text();
                bool ok;
                if (EqualNoCase(type, "MeshNormals"))
                    ok = XReadMeshNormals();
                else if (EqualNoCase(type, "MeshTextureCoords"))
                    ok = XReadMeshTextureCoords();
                else if (EqualNoCase(type, "MeshMaterialList"))
                    ok = XReadMeshMaterialList();
                else
                    ok = XSkipObject();
                if (!ok)
                    return false;
            }
        }
        // The mesh is built only after its child objects, so normals, coordinates and materials
        // are already in place.
        X.BuildXMesh(mesh);
        return true;
    }

    bool XReadMeshNormals()
    {
        std::string name;
        uint32_t n, faces;
        if (!OpenObject(&name) || !T.Int(&n) || !X.MayHold(n, 3))
            return false;
        for (uint32_t i = 0; i < n; ++i) {
            vekVec3 normal;
            if (!T.Floats(&normal.x, 3))
                return false;
            // Normals are matched to vertices by position. Those past the vertex count are read
            // and dropped, and the face-normal indices are read only to pass them.
            if (i < m_mesh.vertices.size())
                m_mesh.vertices[i].normal = normal;
        }
        // Face normals are not used.
        if (!T.Int(&faces) || !X.MayHold(faces, 1))
            return false;
        for (uint32_t f = 0; f < faces; ++f) {
            uint32_t k, index;
            if (!T.Int(&k) || !X.MayHold(k, 1))
                return false;
            for (uint32_t i = 0; i < k; ++i)
                if (!T.Int(&index))
                    return false;
        }
        return SkipBody();
    }

    bool XReadMeshTextureCoords()
    {
        std::string name;
        uint32_t n;
        if (!OpenObject(&name) || !T.Int(&n) || !X.MayHold(n, 2))
            return false;
        for (uint32_t i = 0; i < n; ++i) {
            float uv[2];
            if (!T.Floats(uv, 2))
                return false;
            if (i < m_mesh.vertices.size()) {
                m_mesh.vertices[i].uv[0] = uv[0];
                m_mesh.vertices[i].uv[1] = uv[1];
            }
        }
        // The flag is set even when the list is empty, so the vertex format then includes texture
        // coordinates left as they were.
        m_mesh.hasTextureCoords = true;
        return SkipBody();
    }

    bool XReadMeshMaterialList()
    {
        std::string name;
        uint32_t materialCount, faceIndexCount = 0;
        if (!OpenObject(&name) || !T.Int(&materialCount) || !X.MayHold(materialCount, 1))
            return false;
        if (!T.Int(&faceIndexCount) || !X.MayHold(faceIndexCount, 1))
            return false;
        // Face material indices are stored as given. BuildXMesh skips faces whose index names no
        // material.
        m_mesh.faceMaterials.reserve(faceIndexCount);
        for (uint32_t i = 0; i < faceIndexCount; ++i) {
            uint32_t index;
            if (!T.Int(&index))
                return false;
            m_mesh.faceMaterials.push_back(index);
        }
        uint16_t id;
        for (;;) {
            if (!T.Next(&id))
                return false;
            if (id == kTokenCloseBrace)
                return true;
            if (id == kTokenOpenBrace) {
                // A reference: "{ name }" resolves to the top-level material of that name; one
                // that is not found holds its place with the default material.
                std::string reference;
                // The first name at the reference's own depth is taken as the material name.
                int64_t depth = 1;
                while (depth > 0) {
                    if (!T.Next(&id))
                        return false;
                    if (id == kTokenName && depth == 1 && reference.empty())
                        reference = T.text();
                    else if (id == kTokenOpenBrace)
                        ++depth;
                    else if (id == kTokenCloseBrace)
                        --depth;
                }
                // A found material is already grabbed. Materials are appended in file order, so
                // face index i refers to the i-th reference or inline material.
                vekMaterial* found = X.FindMaterial(reference);
                m_mesh.materials.push_back(found ? found : vekXReader::NewDefaultMaterial());
            } else if (id == kTokenName) {
                if (EqualNoCase(T.text(), "Material")) {
                    // XReadMaterial overwrites name, which is no longer needed at this point.
                    vekMaterial* material = XReadMaterial(&name);
                    if (!material)
                        return false;
                    m_mesh.materials.push_back(material);
                } else if (!XSkipObject()) {
                    return false;
                }
            }
        }
    }

    // After a "Material" type name: the material, or null when it cannot be read.
    vekMaterial* XReadMaterial(std::string* name)
    {
        float values[11];
        // Eleven floats in the order NewXMaterial reads them.
        if (!OpenObject(name) || !T.Floats(values, 11))
            return nullptr;
        vekMaterial* material = vekXReader::NewXMaterial(values);
        uint16_t id;
        for (;;) {
            bool ok = T.Next(&id);
            if (ok && id == kTokenCloseBrace)
                return material;
            if (ok && id == kTokenOpenBrace) {
                ok = SkipBody();
            } else if (ok && id == kTokenName) {
                if (EqualNoCase(T.text(), "TextureFilename")) {
                    ok = XReadTextureFilename(material);
                } else {
                    ok = XSkipObject();
                }
            }
            // Any failed read releases the half-built material, so a null return leaves no
            // reference behind.
            if (!ok) {
                material->Release(true);
                return nullptr;
            }
        }
    }

    // The file name string names the material's base texture (unless it has one).
    bool XReadTextureFilename(vekMaterial* material)
    {
        std::string unused;
        uint16_t id;
        if (!OpenObject(&unused) || !T.Next(&id))
            return false;
        // Only a string token straight after the open brace is accepted as the file name.
        if (id != kTokenString)
            return X.L.Refuse(vekSceneFault::kUnknownData, "texture file name without its string");
        vekLoaderName file(T.text().c_str());
        vekXReader::SetXTexture(material, file.Text());
        return SkipBody();
    }

    bool ReadNamedMaterial()
    {
        std::string name;
        vekMaterial* material = XReadMaterial(&name);
        if (!material)
            return false;
        // The reader's named list takes over the material's reference.
        X.AddNamedMaterial(name, material);
        return true;
    }

    vekXReader& X;
    XTokens T;
    // One mesh object reused for every mesh; BuildXMesh empties it after each one.
    vekXMesh m_mesh;
};

} // namespace

vekFile* vekLoader::ReadXBinary()
{
    // The loader's recorded refusal is reset to kNone before reading.
    Refuse(vekSceneFault::kNone, "");
    vekXReader state(*this);
    char header[16];
    // A header shorter than 16 bytes is refused before any token is read.
    if (Read(header, 16) != 16) {
        Refuse(vekSceneFault::kTruncated, "ends inside the header");
        return nullptr;
    }
    if (!state.CheckHeader(header, true))
        return nullptr;
    XBinaryReader reader(state);
    if (!reader.Read())
        return nullptr;
    // Reading may stop early only on a refusal. A stream that ends normally hands over the frame
    // tree.
    return state.TakeFile();
}
