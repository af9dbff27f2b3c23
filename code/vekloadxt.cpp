// DirectX .x files in the text encoding: the header line, then objects (a type word, an
// optional instance name, a body in braces) whose numbers are read with the loader's scanners.
// Frames, their matrices, meshes with normals, texture coordinates, material lists and skin
// weights, and the first animation set of matrix keys are read; everything else is skipped by
// counting braces. Comments never reach the scanners, every count is checked against what the
// file can still hold, and frames nest through an explicit stack.
#include <cstring>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "vekfile.h"
#include "vekframe.h"
#include "vekload.h"
#include "vekloadx.h"
#include "vekmater.h"

namespace {

// Key times of the files count in steps of this (1/30 in single precision).
constexpr float kKeyTimeScale = 0.033333335f;
// The key type that the reader uses: 4 x 4 matrices.
constexpr int32_t kMatrixKey = 4;
constexpr int32_t kMatrixValues = 16;

bool IsWordStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

bool IsWordChar(char c) { return IsWordStart(c) || (c >= '0' && c <= '9'); }

bool IsNameChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u > 32 && u < 128 && c != '{' && c != '}' && c != ';' && c != ',';
}

// A frame's name: after the first underscore of its instance name when it has one (the
// "Frame_Hips" convention), else the instance name itself.
std::string FrameName(const std::string& instance)
{
    const size_t underscore = instance.find('_');
    if (underscore != std::string::npos && underscore + 1 < instance.size())
        return instance.substr(underscore + 1);
    return instance;
}

std::string Cleaned(const std::string& text)
{
    vekLoaderName name(text.c_str());
    return name.Text();
}

class XTextReader
{
public:
    explicit XTextReader(vekXReader& state) : X(state), L(state.L) {}

    // The header line: "xof ", a version, "txt " and the float size.
    bool Header()
    {
        if (!Line())
            return false;
        if (std::strlen(L.m_line) < 16)
            return L.Refuse(vekSceneFault::kBadHeader, "header line too short");
        if (!X.CheckHeader(L.m_line, false))
            return false;
        m_pos = 16;
        return true;
    }

    bool Read()
    {
        // The data may end between top-level objects.
        while (SkipSeparators()) {
            const char c = L.m_line[m_pos];
            if (c == '{') {
                ++m_pos;
                if (!SkipBody(1))
                    return false;
                continue;
            }
            if (!IsWordStart(c)) {
                ++m_pos;
                continue;
            }
            const std::string word = Word();
            bool ok;
            if (word == "Frame") {
                ok = XTextReadFrame();
            } else if (word == "Material") {
                std::string name;
                vekMaterial* material = XTextReadMaterial(&name);
                ok = material != nullptr;
                if (ok)
                    X.AddNamedMaterial(name, material);
            } else if (word == "AnimationSet") {
                // One animation set per file: the rest is not read.
                return XTextReadAnimationSet();
            } else {
                ok = XTextSkipTemplate();
            }
            if (!ok)
                return false;
        }
        return true;
    }

private:
    // ---- Text ---------------------------------------------------------------------------

    bool Truncated() { return L.Refuse(vekSceneFault::kTruncated, "ends inside an object"); }

    // The next line; false at the end of the data.
    bool NextLine()
    {
        if (!L.ReadScanLine())
            return false;
        m_pos = 0;
        return true;
    }

    // A line the object still needs.
    bool Line() { return NextLine() || Truncated(); }

    int32_t Length() const { return static_cast<int32_t>(std::strlen(L.m_line)); }

    void SkipBlanks()
    {
        while (L.m_line[m_pos] == ' ')
            ++m_pos;
    }

    // Moves to the next character that is not a blank or a separator, reading lines as needed;
    // false at the end of the data.
    bool SkipSeparators()
    {
        for (;;) {
            const char c = L.m_line[m_pos];
            if (c == '\0') {
                if (!NextLine())
                    return false;
            } else if (c == ' ' || c == ';' || c == ',') {
                ++m_pos;
            } else {
                return true;
            }
        }
    }

    // The next item inside an object.
    bool NextItem() { return SkipSeparators() || Truncated(); }

    std::string Word()
    {
        const int32_t start = m_pos;
        while (IsWordChar(L.m_line[m_pos]))
            ++m_pos;
        return std::string(L.m_line + start, static_cast<size_t>(m_pos - start));
    }

    // The instance name after a type word, on the same line; empty when there is none.
    std::string InstanceName()
    {
        SkipBlanks();
        const int32_t start = m_pos;
        while (IsNameChar(L.m_line[m_pos]))
            ++m_pos;
        return std::string(L.m_line + start, static_cast<size_t>(m_pos - start));
    }

    // Past the open brace of an object's body; a close brace before it fails.
    bool OpenBody()
    {
        bool quoted = false;
        for (;;) {
            const char c = L.m_line[m_pos];
            if (c == '\0') {
                if (!Line())
                    return false;
                continue;
            }
            ++m_pos;
            if (c == '"')
                quoted = !quoted;
            else if (!quoted && c == '{')
                return true;
            else if (!quoted && c == '}')
                return L.Refuse(vekSceneFault::kUnknownData, "close brace before an object's body");
        }
    }

    // Past the close brace that ends `depth` open bodies, at any nesting.
    bool SkipBody(int64_t depth)
    {
        bool quoted = false;
        while (depth > 0) {
            const char c = L.m_line[m_pos];
            if (c == '\0') {
                if (!Line())
                    return false;
                quoted = false;
                continue;
            }
            ++m_pos;
            if (c == '"')
                quoted = !quoted;
            else if (!quoted && c == '{')
                ++depth;
            else if (!quoted && c == '}')
                --depth;
        }
        return true;
    }

    // An object whose type word was read: its name, its body.
    bool XTextSkipTemplate() { return OpenBody() && SkipBody(1); }

    // Moves past a scanned number (the scanners' position); a scan that found none records why.
    bool Scanned(int32_t p)
    {
        if (p > 0) {
            m_pos = p;
            return true;
        }
        if (p == 0)
            return L.Refuse(vekSceneFault::kMissingNumber, "stream closed before a number");
        if (L.AtEnd())
            return L.Refuse(vekSceneFault::kTruncated, "ends inside a number stream");
        return L.Refuse(vekSceneFault::kMissingNumber, "lines without a number");
    }

    bool Int(int32_t* v) { return Scanned(L.ParseInt(m_pos, v)); }

    bool Count(uint32_t* v, uint64_t numbersEach)
    {
        int32_t n;
        if (!Int(&n))
            return false;
        if (n < 0)
            return L.Refuse(vekSceneFault::kCountOutOfRange, "negative count");
        if (!X.MayHold(static_cast<uint64_t>(n), numbersEach))
            return false;
        *v = static_cast<uint32_t>(n);
        return true;
    }

    bool Floats(float* v, int32_t n)
    {
        for (int32_t i = 0; i < n; ++i) {
            if (!Scanned(L.ParseFloat(m_pos, v + i)))
                return false;
        }
        return true;
    }

    // A name written in double quotes (or bare up to a separator), cleaned.
    bool QuotedName(std::string* name)
    {
        if (!NextItem())
            return false;
        const char* line = L.m_line;
        if (line[m_pos] == '"') {
            const int32_t start = ++m_pos;
            while (line[m_pos] && line[m_pos] != '"')
                ++m_pos;
            *name = std::string(line + start, static_cast<size_t>(m_pos - start));
            if (line[m_pos] == '"')
                ++m_pos;
        } else {
            *name = InstanceName();
        }
        *name = Cleaned(*name);
        return true;
    }

    // ---- Frames ---------------------------------------------------------------------------

    // Frames nest through this loop, never through calls.
    bool XTextReadFrame()
    {
        const int32_t base = X.Depth();
        if (!OpenFrame())
            return false;
        while (X.Depth() > base) {
            if (!NextItem())
                return false;
            const char c = L.m_line[m_pos];
            if (c == '}') {
                ++m_pos;
                // The frame keeps the matrix of its frame transform.
                if (m_open.back().hasMatrix)
                    X.m_current->m_world = m_open.back().matrix;
                m_open.pop_back();
                X.CloseFrame();
                continue;
            }
            if (c == '{') {
                ++m_pos;
                if (!SkipBody(1))
                    return false;
                continue;
            }
            if (!IsWordStart(c)) {
                ++m_pos;
                continue;
            }
            const std::string word = Word();
            bool ok;
            if (word == "Frame")
                ok = OpenFrame();
            else if (word == "FrameTransformMatrix")
                ok = XTextReadFrameTransformMatrix();
            else if (word == "Mesh")
                ok = XTextReadMesh();
            else
                ok = XTextSkipTemplate();
            if (!ok)
                return false;
        }
        return true;
    }

    bool OpenFrame()
    {
        const std::string name = FrameName(InstanceName());
        if (!OpenBody() || !X.OpenFrame(name.c_str()))
            return false;
        m_open.push_back(OpenRecord{});
        return true;
    }

    bool XTextReadFrameTransformMatrix()
    {
        vekXFrameRecord record;
        if (!OpenBody() || !Floats(record.matrix.m, 16))
            return false;
        record.frame = X.m_current;
        X.m_current->m_world = record.matrix;
        m_open.back().matrix = record.matrix;
        m_open.back().hasMatrix = true;
        X.m_frameRecords.push_back(record);
        return SkipBody(1);
    }

    // ---- Meshes -------------------------------------------------------------------------

    bool XTextReadMesh()
    {
        vekXMesh& mesh = m_mesh;
        mesh.firstSkinRecord = X.m_skinRecords.size();
        uint32_t vertexCount, faceCount;
        if (!OpenBody() || !Count(&vertexCount, 3))
            return false;
        mesh.vertices.resize(vertexCount);
        for (vekXVertex& v : mesh.vertices) {
            if (!Floats(&v.position.x, 3))
                return false;
        }
        if (!Count(&faceCount, 1))
            return false;
        mesh.faceStarts.reserve(static_cast<size_t>(faceCount) + 1);
        mesh.faceStarts.push_back(0);
        for (uint32_t f = 0; f < faceCount; ++f) {
            uint32_t k;
            if (!Count(&k, 1))
                return false;
            for (uint32_t i = 0; i < k; ++i) {
                int32_t index;
                if (!Int(&index))
                    return false;
                if (index < 0 || static_cast<uint32_t>(index) >= vertexCount)
                    return L.Refuse(vekSceneFault::kIndexOutOfRange, "face index beyond the vertices");
                mesh.faceIndices.push_back(static_cast<uint32_t>(index));
            }
            mesh.faceStarts.push_back(static_cast<uint32_t>(mesh.faceIndices.size()));
        }
        for (;;) {
            if (!NextItem())
                return false;
            const char c = L.m_line[m_pos];
            if (c == '}') {
                ++m_pos;
                break;
            }
            if (c == '{') {
                ++m_pos;
                if (!SkipBody(1))
                    return false;
                continue;
            }
            if (!IsWordStart(c)) {
                ++m_pos;
                continue;
            }
            const std::string word = Word();
            bool ok;
            if (word == "MeshNormals")
                ok = XTextReadMeshNormals();
            else if (word == "MeshTextureCoords")
                ok = XTextReadMeshTextureCoords();
            else if (word == "MeshMaterialList")
                ok = XTextReadMeshMaterialList();
            else if (word == "SkinWeights")
                ok = XTextReadSkinWeights();
            else
                ok = XTextSkipTemplate();
            if (!ok)
                return false;
        }
        X.BuildXMesh(mesh);
        return true;
    }

    bool XTextReadMeshNormals()
    {
        uint32_t n;
        if (!OpenBody() || !Count(&n, 3))
            return false;
        for (uint32_t i = 0; i < n; ++i) {
            vekVec3 normal;
            if (!Floats(&normal.x, 3))
                return false;
            if (i < m_mesh.vertices.size())
                m_mesh.vertices[i].normal = normal;
        }
        // The face normals that follow are not used.
        return SkipBody(1);
    }

    bool XTextReadMeshTextureCoords()
    {
        uint32_t n;
        if (!OpenBody() || !Count(&n, 2))
            return false;
        for (uint32_t i = 0; i < n; ++i) {
            float uv[2];
            if (!Floats(uv, 2))
                return false;
            if (i < m_mesh.vertices.size()) {
                m_mesh.vertices[i].uv[0] = uv[0];
                m_mesh.vertices[i].uv[1] = uv[1];
            }
        }
        m_mesh.hasTextureCoords = true;
        return SkipBody(1);
    }

    bool XTextReadMeshMaterialList()
    {
        uint32_t materialCount, faceIndexCount;
        if (!OpenBody() || !Count(&materialCount, 1) || !Count(&faceIndexCount, 1))
            return false;
        m_mesh.faceMaterials.reserve(faceIndexCount);
        for (uint32_t i = 0; i < faceIndexCount; ++i) {
            int32_t index;
            if (!Int(&index))
                return false;
            m_mesh.faceMaterials.push_back(static_cast<uint32_t>(index));
        }
        for (;;) {
            if (!NextItem())
                return false;
            const char c = L.m_line[m_pos];
            if (c == '}') {
                ++m_pos;
                return true;
            }
            if (c == '{') {
                // A reference: "{ name }" resolves to the top-level material of that name; one
                // that is not found holds its place with the default material.
                ++m_pos;
                SkipBlanks();
                const std::string reference = Cleaned(InstanceName());
                if (!SkipBody(1))
                    return false;
                vekMaterial* found = X.FindMaterial(reference);
                m_mesh.materials.push_back(found ? found : vekXReader::NewDefaultMaterial());
                continue;
            }
            if (!IsWordStart(c)) {
                ++m_pos;
                continue;
            }
            const std::string word = Word();
            if (word == "Material") {
                std::string name;
                vekMaterial* material = XTextReadMaterial(&name);
                if (!material)
                    return false;
                m_mesh.materials.push_back(material);
            } else if (!XTextSkipTemplate()) {
                return false;
            }
        }
    }

    // After a "Material" word: the material, or null when it cannot be read.
    vekMaterial* XTextReadMaterial(std::string* name)
    {
        float values[11];
        *name = InstanceName();
        if (!OpenBody() || !Floats(values, 11))
            return nullptr;
        vekMaterial* material = vekXReader::NewXMaterial(values);
        for (;;) {
            bool ok = NextItem();
            const char c = ok ? L.m_line[m_pos] : '\0';
            if (c == '}') {
                ++m_pos;
                return material;
            }
            if (!ok) {
            } else if (c == '{') {
                ++m_pos;
                ok = SkipBody(1);
            } else if (!IsWordStart(c)) {
                ++m_pos;
            } else if (Word() == "TextureFilename") {
                ok = XTextReadTextureFilename(material);
            } else {
                ok = XTextSkipTemplate();
            }
            if (!ok) {
                material->Release(true);
                return nullptr;
            }
        }
    }

    // The file name on the object's next line names the material's base texture.
    bool XTextReadTextureFilename(vekMaterial* material)
    {
        std::string file;
        if (!OpenBody() || !QuotedName(&file) || !SkipBody(1))
            return false;
        vekXReader::SetXTexture(material, file);
        return true;
    }

    bool XTextReadSkinWeights()
    {
        std::string bone;
        uint32_t n;
        if (!OpenBody() || !QuotedName(&bone) || !Count(&n, 2))
            return false;
        vekXSkinRecord record;
        record.vertices.reserve(n);
        record.weights.reserve(n);
        for (uint32_t i = 0; i < n; ++i) {
            int32_t v;
            if (!Int(&v))
                return false;
            if (v < 0 || static_cast<size_t>(v) >= m_mesh.vertices.size())
                return L.Refuse(vekSceneFault::kIndexOutOfRange, "skin vertex beyond the mesh");
            record.vertices.push_back(v);
        }
        for (uint32_t i = 0; i < n; ++i) {
            float w;
            if (!Floats(&w, 1))
                return false;
            record.weights.push_back(w);
        }
        vekMatrix offset;
        if (!Floats(offset.m, 16) || !SkipBody(1))
            return false;
        record.offset = vekXReader::XMatrixFlip(offset);
        // A bone that is not in the tree is ignored.
        record.bone = X.m_root ? X.m_root->FindByName(bone.c_str()) : nullptr;
        if (record.bone)
            X.m_skinRecords.push_back(std::move(record));
        return true;
    }

    // ---- Animation ----------------------------------------------------------------------

    bool XTextReadAnimationSet()
    {
        if (!OpenBody())
            return false;
        for (;;) {
            if (!NextItem())
                return false;
            const char c = L.m_line[m_pos];
            if (c == '}') {
                ++m_pos;
                return true;
            }
            if (c == '{') {
                ++m_pos;
                if (!SkipBody(1))
                    return false;
                continue;
            }
            if (!IsWordStart(c)) {
                ++m_pos;
                continue;
            }
            const bool ok = Word() == "Animation" ? XTextReadAnimation() : XTextSkipTemplate();
            if (!ok)
                return false;
        }
    }

    bool XTextReadAnimation()
    {
        if (!OpenBody())
            return false;
        auto* track = new vekAnimTrack;
        vekFrame* target = nullptr;
        bool ok = true;
        for (;;) {
            ok = NextItem();
            if (!ok)
                break;
            const char c = L.m_line[m_pos];
            if (c == '}') {
                ++m_pos;
                break;
            }
            if (c == '{') {
                // The target frame by name; one that is not in the tree drops the animation.
                ++m_pos;
                SkipBlanks();
                const std::string name = Cleaned(InstanceName());
                ok = SkipBody(1);
                if (!target && X.m_root)
                    target = X.m_root->FindByName(name.c_str());
            } else if (!IsWordStart(c)) {
                ++m_pos;
            } else if (Word() == "AnimationKey") {
                ok = XTextReadAnimationKey(track);
            } else {
                ok = XTextSkipTemplate();
            }
            if (!ok)
                break;
        }
        if (ok && target) {
            vekAnimSet* set = target->m_set;
            if (!set) {
                set = new vekAnimSet;
                target->SetAnimationSet(set);
            }
            if (set->AddTrack(track))
                return true;
        }
        track->Release(true);
        return ok;
    }

    bool XTextReadAnimationKey(vekAnimTrack* track)
    {
        int32_t type;
        uint32_t count;
        if (!OpenBody() || !Int(&type) || !Count(&count, 2))
            return false;
        for (uint32_t k = 0; k < count; ++k) {
            float time;
            int32_t values;
            if (!Floats(&time, 1) || !Int(&values))
                return false;
            if (type != kMatrixKey || values != kMatrixValues) {
                // Passed over: the next key starts on the next line.
                m_pos = Length();
                continue;
            }
            vekMatrix m;
            if (!Floats(m.m, 16))
                return false;
            const float t = time * kKeyTimeScale;
            if (t > X.m_largestKeyTime)
                X.m_largestKeyTime = t;
            const vekMatrix flipped = vekXReader::XMatrixFlip(m);
            const vekVec3 position(flipped.m[12], flipped.m[13], flipped.m[14]);
            const vekQuaternion rotation = vekXReader::RotationOf(flipped);
            const vekPositionKey* lastPosition = track->m_positionKeys.Last();
            track->AddPositionKey(t, position, !lastPosition || lastPosition->time < t);
            const vekRotationKey* lastRotation = track->m_rotationKeys.Last();
            track->AddRotationKey(t, rotation, !lastRotation || lastRotation->time < t);
        }
        return SkipBody(1);
    }

    struct OpenRecord
    {
        vekMatrix matrix;
        bool hasMatrix = false;
    };

    vekXReader& X;
    vekLoader& L;
    int32_t m_pos = 0;
    std::vector<OpenRecord> m_open;
    vekXMesh m_mesh;
};

// The first key list of the track that has keys: its times.
void TrackTimes(const vekAnimTrack* track, std::vector<float>* times)
{
    auto take = [&](const auto& list) {
        if (list.Count() == 0)
            return false;
        for (int32_t i = 0; i < list.Count(); ++i)
            times->push_back(list.At(i)->time);
        return true;
    };
    take(track->m_positionKeys) || take(track->m_positionKeysTCB) || take(track->m_rotationKeys) ||
        take(track->m_rotationKeysTCB) || take(track->m_scaleKeys) || take(track->m_scaleKeysTCB);
}

// The keys of the clip become relative to the parents: at each key time the animated frames
// are evaluated parents first, skin offsets applied, and each key takes its frame's matrix
// over its parent's.
void XTextAttachAnimations(vekFile* file, const vekXReader& X)
{
    vekFrame* root = file->GetRoot();
    file->PlayAnimClip(0, 0.0f, root);

    // Parents before children: a frame, its children, then its following siblings.
    std::vector<vekFrame*> order;
    std::vector<vekFrame*> pending{root};
    while (!pending.empty()) {
        vekFrame* f = pending.back();
        pending.pop_back();
        order.push_back(f);
        if (f != root && f->m_next)
            pending.push_back(f->m_next);
        if (f->m_firstChild)
            pending.push_back(f->m_firstChild);
    }

    std::vector<float> times;
    times.reserve(200);
    std::set<float> seen;
    for (vekFrame* f : order) {
        if (!f->m_set || !f->m_track)
            continue;
        std::vector<float> own;
        TrackTimes(f->m_track, &own);
        for (float t : own)
            if (seen.insert(t).second)
                times.push_back(t);
    }

    std::unordered_map<const vekFrame*, const vekMatrix*> offsets;
    for (const vekXSkinRecord& record : X.m_skinRecords)
        offsets.emplace(record.bone, &record.offset);

    for (float t : times) {
        for (vekFrame* f : order) {
            vekFrame* parent = f->GetParent();
            if (!f->m_set) {
                if (parent)
                    f->m_world = parent->m_world;
                continue;
            }
            vekAnimTrack* track = f->m_track;
            if (!track)
                continue;
            vekKey* positionKey = track->FindPositionKey(t, 0);
            vekKey* rotationKey = track->FindRotationKey(t, 0);
            vekQuaternion q;
            vekVec3 p;
            track->EvalRotation(t, &q, false);
            track->EvalPosition(t, &p, false);
            vekMatrix world;
            q.ToMatrix(&world);
            world.m[12] = p.x;
            world.m[13] = p.y;
            world.m[14] = p.z;
            const auto offset = offsets.find(f);
            if (offset != offsets.end())
                vekMatrixMultiplyInPlace(&world, offset->second);
            f->m_world = world;
            if (!parent)
                continue;
            vekMatrix inverse, local;
            vekMatrixInverse(&inverse, &parent->m_world);
            vekMatrixMultiply(&local, &world, &inverse);
            if (positionKey && !positionKey->spline)
                static_cast<vekPositionKey*>(positionKey)->value = vekVec3(local.m[12], local.m[13], local.m[14]);
            if (rotationKey && !rotationKey->spline)
                static_cast<vekRotationKey*>(rotationKey)->value = vekXReader::RotationOf(local);
        }
    }
}

} // namespace

vekFile* vekLoader::ReadXText()
{
    Refuse(vekSceneFault::kNone, "");
    vekXReader state(*this);
    state.m_numberBytes = 2;
    m_cutComments = 1;
    XTextReader reader(state);
    const bool read = reader.Header() && reader.Read();
    m_cutComments = 0;
    if (!read)
        return nullptr;
    vekFile* file = state.TakeFile();
    if (!file)
        return nullptr;
    vekAnimClip clip;
    clip.end = state.m_largestKeyTime;
    file->AddAnimClips(&clip, 1);
    XTextAttachAnimations(file, state);
    // Frames without mesh or animation keep their matrix as keys, as in binary files.
    for (const vekXFrameRecord& record : state.m_frameRecords) {
        if (record.frame->GetMesh(0) || record.frame->m_set)
            continue;
        record.frame->m_world = record.matrix;
        if (!vekXReader::IsIdentity(record.matrix))
            vekXReader::FrameMatrixToKeys(record.frame);
    }
    return file;
}
