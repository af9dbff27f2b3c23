// The binary scene file: a header word, then typed chunks until the end chunk or the end of the
// data. Every count is checked against the bytes that remain before anything is allocated, and
// a chunk that cannot be read whole fails the read.
#include <cstring>
#include <string>
#include <vector>

#include "ivekmater.h"
#include "ivekvertx2.h"
#include "vekbytes.h"
#include "vekerror.h"
#include "vekframe.h"
#include "vekindex.h"
#include "vekload.h"
#include "vekmorph.h"
#include "vekreport.h"
#include "vekskinning.h"
#include "vekvertx.h"

namespace {

// Source name given to every error report made from this file.
const char* const kSource = "vekloadb";

// The chunk type word that precedes each chunk. Codes missing from this list (6, 11, 12, 15, 17,
// 19, zero, negatives and anything above 39) are rejected by Known before Read is reached.
enum ChunkId : int32_t {
    kFrame0 = 1,
    kMaterial0 = 2,
    kTable16 = 3,
    kIndex16 = 4,
    kVertexLayout = 5,
    kPositionKeys = 7,
    kRotationKeys = 8,
    kScaleKeys = 9,
    kMorphKeys = 10,
    kAnim = 13,
    kCamera1 = 14,
    kEnd = 16,
    kFrame1 = 18,
    kRotationSplineKeys = 20,
    kPositionSplineKeys = 21,
    kScaleSplineKeys = 22,
    kStrip16 = 23,
    kVertexFormat = 24,
    kObjectsCount = 25,
    kSkinning0 = 26,
    kFrame2 = 27,
    kBoneTable = 28,
    kIndex32 = 29,
    kStrip32 = 30,
    kMaterial1 = 31,
    kTable32 = 32,
    kMorph = 33,
    kCompressedMorph = 34,
    kFormattedSkinning0 = 35,
    kCamera3 = 36,
    kSkinning1 = 37,
    kFormattedSkinning1 = 38,
    kLight = 39,
};

// Maps the older 16-bit layout code of a vertex chunk to a full format word. Codes 0, 2, 3 and 4
// have their own words. Any other code, including 1, takes the default.
uint32_t LayoutFormat(uint16_t layout)
{
    switch (layout) {
    case 0:
        return 0x003;
    case 2:
        return 0x203;
    case 3:
        return 0x403;
    case 4:
        return 0x803;
    default:
        return 0x103;
    }
}

// Counts texture sets by the highest texture flag present, not by how many flags are set. A word
// with TEXTURE4 counts 4 even when TEXTURE1 to TEXTURE3 are clear. VertexObject uses the count to
// size each vertex in the file.
int32_t FileTextureSets(uint32_t format)
{
    if (format & VEK_VF_TEXTURE4)
        return 4;
    if (format & VEK_VF_TEXTURE3)
        return 3;
    if (format & VEK_VF_TEXTURE2)
        return 2;
    if (format & VEK_VF_TEXTURE1)
        return 1;
    return 0;
}

// Reports an error of a refusal whose reason is recorded already.
bool Fail(int code, int line) { return vekReportError(code, VEK_LEVEL_BOX | VEK_LEVEL_CRITICAL, kSource, line); }

// Records the reason of a refusal and reports its error.
bool Fail(vekLoader& loader, vekSceneFault fault, const char* text, int code, int line)
{
    // The reason is recorded first so it is in place when the report is made. The caller returns
    // whatever vekReportError gives back.
    loader.Refuse(fault, text);
    return Fail(code, line);
}

// Typed reads over the loader; each fails when the data ends before the value does, and records
// why.
class BinaryReader
{
public:
    // All position state lives in the loader. This reader and the one inside ChunkReader read from
    // one shared position, so reads through either advance both.
    explicit BinaryReader(vekLoader& loader) : m_loader(loader) {}

    // The value is signed, so it goes negative if the position has passed the size. Fits treats a
    // negative value as zero bytes left.
    int64_t Remaining() const { return static_cast<int64_t>(m_loader.m_size) - m_loader.m_position; }
    // Whether count items of at least `each` bytes can still follow.
    bool Fits(uint64_t count, uint64_t each) const
    {
        // This is a lower bound: each item takes at least `each` bytes. Capping count at
        // 0x7FFFFFFF keeps the later int32_t casts exact and the 64-bit product from overflowing.
        // Example: 1000 items of 4 bytes need 4000 bytes left. Items that turn out longer, such as
        // strings, can still run out; the read then fails as truncated.
        if (count <= 0x7FFFFFFFu && count * each <= static_cast<uint64_t>(Remaining() < 0 ? 0 : Remaining()))
            return true;
        return m_loader.Refuse(vekSceneFault::kCountOutOfRange, "count beyond the data");
    }

    // Reads that come up short record that the data ends inside a chunk.
    bool Truncated() { return m_loader.Refuse(vekSceneFault::kTruncated, "ends inside a chunk"); }
    // A length of zero or less reads nothing and succeeds. A read that returns fewer than n bytes
    // records truncation.
    bool Bytes(void* destination, int32_t n) { return n <= 0 || m_loader.Read(destination, n) == n || Truncated(); }
    bool U16(uint16_t* v) { return m_loader.ReadU16(v) || Truncated(); }
    // Reads the same two bytes and reinterprets them as signed, so 0xFFFF becomes -1.
    bool I16(int16_t* v)
    {
        uint16_t u;
        if (!U16(&u))
            return false;
        *v = static_cast<int16_t>(u);
        return true;
    }
    bool U32(uint32_t* v) { return m_loader.ReadU32(v) || Truncated(); }
    bool F32(float* v) { return m_loader.ReadFloat(v) || Truncated(); }
    // The 64-byte buffer holds at most 16 floats. A larger n fails without recording a reason,
    // which is why Material reads its 18 floats as 16 then 2. Each float is decoded from
    // little-endian bytes.
    bool Floats(float* v, int32_t n)
    {
        uint8_t b[64];
        if (n > 16 || !Bytes(b, 4 * n))
            return false;
        for (int32_t i = 0; i < n; ++i)
            v[i] = vekLeFloat(b + 4 * i);
        return true;
    }
    // A string into the loader's line buffer: its characters, a 0 byte and a pad byte when that
    // makes an odd count. A string that does not fit the buffer fails.
    bool Str()
    {
        // Characters go into the loader's shared line buffer. n counts characters only; the limit
        // of kLineSize - 1 keeps room for the terminator.
        char* line = m_loader.m_line;
        int32_t n = 0;
        for (;;) {
            uint8_t c;
            if (!Bytes(&c, 1))
                return false;
            if (c == 0)
                break;
            if (n >= vekFileReader::kLineSize - 1)
                return m_loader.Refuse(vekSceneFault::kCountOutOfRange, "string longer than the line buffer");
            line[n++] = static_cast<char>(c);
        }
        line[n] = '\0';
        // n + 1 is the stored length including the 0 byte. "ab" takes 3 bytes plus a pad byte,
        // making 4. "abc" takes 4 bytes and has no pad. Every string therefore occupies an even
        // number of bytes, at least 2.
        if ((n + 1) % 2 != 0) {
            uint8_t pad;
            if (!Bytes(&pad, 1))
                return false;
        }
        return true;
    }
    // Points into the shared line buffer, which the next Str overwrites. Anything needed from one
    // string must be taken before the next one is read.
    const char* Text() const { return m_loader.m_line; }
    // The string just read, cleaned; empty when it is none by the prefix rule.
    std::string Ref() const
    {
        if (vekIsNoneName(Text()))
            return {};
        vekLoaderName clean(Text());
        return clean.Text();
    }
    // Cleans like Ref but without the none test, so a none name comes back as its cleaned text
    // rather than empty.
    std::string Clean() const
    {
        vekLoaderName clean(Text());
        return clean.Text();
    }

private:
    vekLoader& m_loader;
};

class ChunkReader
{
public:
    // L is the loader that collects each object. `in` reads from the same loader.
    explicit ChunkReader(vekLoader& loader) : L(loader), in(loader) {}

    // Sends each chunk type to its reader. The last argument of the index cases is the line number
    // given to error reports. kEnd never reaches this switch, because ReadVekBinary stops on it
    // first.
    bool Read(int32_t id)
    {
        switch (id) {
        case kFrame0:
            return Frame(0);
        case kFrame1:
            return Frame(1);
        case kFrame2:
            return Frame(2);
        case kIndex16:
            return IndexObject(2, false, 355);
        case kIndex32:
            return IndexObject(4, false, 355);
        case kStrip16:
            return IndexObject(2, true, 390);
        case kStrip32:
            return IndexObject(4, true, 390);
        case kVertexLayout:
            return VertexObject(false);
        case kVertexFormat:
            return VertexObject(true);
        case kBoneTable:
            return BoneTable();
        case kPositionKeys:
            return Keys<vekPositionKey>(*L.m_positionKeys);
        case kRotationKeys:
            return Keys<vekRotationKey>(*L.m_rotationKeys);
        case kScaleKeys:
            return Keys<vekScaleKey>(*L.m_scaleKeys);
        case kPositionSplineKeys:
            return Keys<vekPositionKeyTCB>(*L.m_positionSplineKeys);
        case kRotationSplineKeys:
            return Keys<vekRotationKeyTCB>(*L.m_rotationSplineKeys);
        case kScaleSplineKeys:
            return Keys<vekScaleKeyTCB>(*L.m_scaleSplineKeys);
        case kMorphKeys:
            return MorphKeys();
        case kAnim:
            return Anim();
        case kCamera1:
            return Camera(false);
        case kCamera3:
            return Camera(true);
        case kObjectsCount: {
            uint32_t n;
            if (!in.U32(&n))
                return false;
            // Clamps an oversized count to the int32_t maximum. Example: 0x80000000 is stored as
            // 0x7FFFFFFF.
            L.m_itemsExpected = n > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(n);
            return true;
        }
        case kSkinning0:
            return Skinning(0);
        case kSkinning1:
            return Skinning(1);
        case kFormattedSkinning0:
            return FormattedSkinning(0);
        case kFormattedSkinning1:
            return FormattedSkinning(1);
        case kMorph:
            return Morph(false);
        case kCompressedMorph:
            return Morph(true);
        case kLight:
            return Light();
        case kMaterial0:
            return Material(false);
        case kMaterial1:
            return Material(true);
        case kTable16:
            return Table(2);
        case kTable32:
            return Table(4);
        default:
            return false;
        }
    }

    // Accepts every type Read handles, plus kEnd. ReadVekBinary checks this first, so an unlisted
    // type gets the unknown-data fault instead of Read's bare false. Both switches must change
    // together.
    static bool Known(int32_t id)
    {
        switch (id) {
        case kFrame0:
        case kFrame1:
        case kFrame2:
        case kIndex16:
        case kIndex32:
        case kStrip16:
        case kStrip32:
        case kVertexLayout:
        case kVertexFormat:
        case kBoneTable:
        case kPositionKeys:
        case kRotationKeys:
        case kScaleKeys:
        case kPositionSplineKeys:
        case kRotationSplineKeys:
        case kScaleSplineKeys:
        case kMorphKeys:
        case kAnim:
        case kCamera1:
        case kCamera3:
        case kObjectsCount:
        case kSkinning0:
        case kSkinning1:
        case kFormattedSkinning0:
        case kFormattedSkinning1:
        case kMorph:
        case kCompressedMorph:
        case kLight:
        case kMaterial0:
        case kMaterial1:
        case kTable16:
        case kTable32:
        case kEnd:
            return true;
        default:
            return false;
        }
    }

private:
    // Layout: name, then three floats for variants 0 and 1, then table, vertex and index names.
    // Variant 1 adds one string that is read and not kept. Then come the skin name, three track
    // names, the morph name, and the parent, child and sibling names. LinkParseFrame resolves the
    // names.
    bool Frame(int variant)
    {
        if (!in.Str())
            return false;
        vekParseFrame* record = L.AddParseFrame(in.Text());
        if (variant < 2 && !in.Floats(record->values, 3))
            return false;
        vekFrameNames names;
        for (std::string* ref : {&names.table, &names.vertices, &names.indices}) {
            if (!in.Str())
                return false;
            *ref = in.Ref();
        }
        if (variant == 1 && !in.Str())
            return false;
        if (!in.Str())
            return false;
        names.skin = in.Ref();
        for (std::string* track : {&names.tracks[0], &names.tracks[1], &names.tracks[2], &names.morph}) {
            if (!in.Str())
                return false;
            *track = vekIsExactNoneName(in.Text()) ? std::string() : in.Clean();
        }
        for (std::string* link : {&names.parent, &names.child, &names.sibling}) {
            if (!in.Str())
                return false;
            *link = in.Ref();
        }
        // Zero is success. Each known reference error gets its own text. Any other nonzero result
        // is reported as a missing skinning.
        switch (L.LinkParseFrame(record, names)) {
        case 0:
            return true;
        case VEK_ERR_TABLE_REFERENCE:
            return Fail(L, vekSceneFault::kMissingObject, "applied-material table not found", VEK_ERR_TABLE_REFERENCE,
                        874);
        case VEK_ERR_VERTEX_REFERENCE:
            return Fail(L, vekSceneFault::kMissingObject, "vertex object not found", VEK_ERR_VERTEX_REFERENCE, 894);
        case VEK_ERR_INDEX_REFERENCE:
            return Fail(L, vekSceneFault::kMissingObject, "index object not found", VEK_ERR_INDEX_REFERENCE, 913);
        default:
            return Fail(L, vekSceneFault::kMissingObject, "skinning not found", VEK_ERR_SKINNING_REFERENCE, 938);
        }
    }

    bool Material(bool shader)
    {
        if (!in.Str())
            return false;
        // The material is appended under its name before its fields are read. Later tables can
        // find it by that name, and a chunk that fails partway leaves a partly filled material in
        // the list.
        auto* material = new ivekMaterial;
        L.m_materials->Append(new vekLoaderNode<vekMaterial>(in.Text(), material));
        for (int32_t slot = 0; slot < 3; ++slot) {
            if (!in.Str())
                return false;
            material->m_textureNames[slot] = vekContainedTextureName(in.Ref());
        }
        float v[18];
        // 16 colour floats in groups of four (diffuse, ambient, specular, emissive), then power
        // and opacity.
        if (!in.Floats(v, 16) || !in.Floats(v + 16, 2))
            return false;
        vekColour* colours[4] = {&material->m_diffuse, &material->m_ambient, &material->m_specular,
                                 &material->m_emissive};
        for (int i = 0; i < 4; ++i)
            *colours[i] = vekColour{v[4 * i], v[4 * i + 1], v[4 * i + 2], v[4 * i + 3]};
        material->m_power = v[16];
        material->m_opacity = v[17];
        // Only the shader variant carries a final name. A none name passes null to SetName.
        if (shader) {
            if (!in.Str())
                return false;
            const std::string name = in.Ref();
            material->SetName(name.empty() ? nullptr : name.c_str());
        }
        return true;
    }

    // Layout: name, a 16-bit entry count, and for each entry an index of indexSize bytes followed
    // by a material name.
    bool Table(int32_t indexSize)
    {
        if (!in.Str())
            return false;
        auto* table = new vekMaterialList;
        L.m_tables->Append(new vekLoaderNode<vekMaterialList>(in.Text(), table));
        uint16_t n;
        // Each entry needs its index plus at least a 2-byte string. Example: 10 entries with
        // 4-byte indices need 60 bytes.
        if (!in.U16(&n) || !in.Fits(n, static_cast<uint64_t>(indexSize) + 2))
            return false;
        // An empty table allocates nothing. A failed allocation is recorded as no memory.
        if (n > 0 && !table->Allocate(n))
            return L.Refuse(vekSceneFault::kNoMemory, "no memory for the table");
        for (uint16_t i = 0; i < n; ++i) {
            uint32_t index;
            if (indexSize == 2) {
                uint16_t shortIndex;
                if (!in.U16(&shortIndex))
                    return false;
                index = shortIndex;
            } else if (!in.U32(&index)) {
                return false;
            }
            if (!in.Str())
                return false;
            const std::string name = in.Clean();
            // The name is looked up cleaned, among materials read earlier in the data. A material
            // that comes later in the file fails the table.
            auto* node = vekFindNode(L.m_materials.get(), name.c_str());
            if (!node || !node->object)
                return Fail(L, vekSceneFault::kMissingObject, "material not found", VEK_ERR_MATERIAL_REFERENCE, 585);
            vekMaterialRef* ref = table->At(i);
            ref->m_index = static_cast<int32_t>(index);
            // The entry stores the file's index and the material returned by Grab.
            ref->SetMaterial(node->object->Grab());
        }
        return true;
    }

    // Layout: name, a 32-bit count, then that many indices of `size` bytes. An empty list is
    // accepted; an empty strip fails.
    bool IndexObject(int32_t size, bool strip, int line)
    {
        if (!in.Str())
            return false;
        auto* object = new ivekIndexBuffer;
        L.m_indexObjects->Append(new vekLoaderNode<vekIndexBuffer>(in.Text(), object));
        uint32_t n;
        if (!in.U32(&n))
            return false;
        if (n == 0 && !strip)
            return true;
        if (n == 0)
            return Fail(L, vekSceneFault::kCountOutOfRange, "strip without indices", VEK_ERR_INDEX_OBJECT, line);
        if (!in.Fits(n, static_cast<uint64_t>(size)))
            return Fail(VEK_ERR_INDEX_OBJECT, line);
        if (!object->SetIndices(static_cast<int32_t>(n)))
            return Fail(L, vekSceneFault::kNoMemory, "no memory for the indices", VEK_ERR_INDEX_OBJECT, line);
        // Reads in 4096-byte blocks, which hold 2048 16-bit or 1024 32-bit indices. Example: 3000
        // 16-bit indices take a block of 2048, then one of 952.
        uint8_t block[4096];
        const int32_t perBlock = static_cast<int32_t>(sizeof block) / size;
        for (int32_t done = 0; done < static_cast<int32_t>(n);) {
            const int32_t take = std::min(perBlock, static_cast<int32_t>(n) - done);
            if (!in.Bytes(block, take * size))
                return false;
            for (int32_t i = 0; i < take; ++i) {
                const uint8_t* b = block + i * size;
                // Each index is decoded from little-endian bytes.
                object->m_indices[done + i] = size == 2 ? vekLe16(b) : vekLe32(b);
            }
            done += take;
        }
        // Kind 1 marks the buffer as a strip. A plain list keeps whatever kind the new buffer
        // started with.
        if (strip)
            object->m_kind = 1;
        return true;
    }

    // Layout: name, then either a 32-bit format word or a 16-bit layout code mapped by
    // LayoutFormat, then a 32-bit count and that many vertices.
    bool VertexObject(bool formatWord)
    {
        if (!in.Str())
            return false;
        auto* object = new ivekVertexBuffer2;
        L.m_vertexObjects->Append(new vekLoaderNode<vekVertexArray>(in.Text(), object));
        uint32_t format;
        if (formatWord) {
            if (!in.U32(&format))
                return false;
        } else {
            uint16_t layout;
            if (!in.U16(&layout))
                return false;
            format = LayoutFormat(layout);
        }
        uint32_t n;
        if (!in.U32(&n))
            return false;
        const int32_t sets = FileTextureSets(format);
        // Position takes 12 bytes, a normal 12, a colour 4, and each texture set 8. Example:
        // normal, colour and two sets give 12 + 12 + 4 + 16 = 44. The largest case is 12 + 12 + 4
        // + 32 = 60, which fits the 64-byte buffer.
        const int32_t stride = 12 + ((format & VEK_VF_NORMAL) ? 12 : 0) + ((format & VEK_VF_COLOR) ? 4 : 0) + 8 * sets;
        if (!in.Fits(n, static_cast<uint64_t>(stride)))
            return Fail(VEK_ERR_VERTEX_OBJECT, 280);
        if (!object->Create(format, static_cast<int32_t>(n)))
            return Fail(L, vekSceneFault::kNoMemory, "no memory for the vertices", VEK_ERR_VERTEX_OBJECT, 280);
        uint8_t v[64];
        for (int32_t i = 0; i < static_cast<int32_t>(n); ++i) {
            if (!in.Bytes(v, stride))
                return false;
            const uint8_t* b = v;
            // Copies one element when the buffer has a slot for it; otherwise the bytes are
            // skipped. b advances either way, so the elements after it stay aligned with the file.
            auto store = [&](vekVertexElement slot, int32_t bytes) {
                if (uint8_t* e = object->ElementAt(i, slot)) {
                    // The colour is one little-endian 32-bit word. Every other element is a run of
                    // little-endian floats.
                    if (bytes == 4 && slot == VEK_VE_COLOR) {
                        const uint32_t w = vekLe32(b);
                        std::memcpy(e, &w, 4);
                    } else {
                        for (int32_t k = 0; k < bytes / 4; ++k) {
                            const float f = vekLeFloat(b + 4 * k);
                            std::memcpy(e + 4 * k, &f, 4);
                        }
                    }
                }
                b += bytes;
            };
            store(VEK_VE_POSITION, 12);
            if (format & VEK_VF_NORMAL)
                store(VEK_VE_NORMAL, 12);
            if (format & VEK_VF_COLOR)
                store(VEK_VE_COLOR, 4);
            for (int32_t s = 0; s < sets; ++s)
                store(static_cast<vekVertexElement>(VEK_VE_TEXTURE0 + s), 8);
        }
        return true;
    }

    // Belongs to the most recently appended vertex object. Layout: a 32-bit entry count, then for
    // each entry a 32-bit count and that many vertex indices.
    bool BoneTable()
    {
        auto* last = L.m_vertexObjects->Last();
        if (!last || !last->object)
            return L.Refuse(vekSceneFault::kMissingObject, "bone table before any vertex object");
        vekVertexArray* object = last->object;
        uint32_t n;
        if (!in.U32(&n) || !in.Fits(n, 4))
            return false;
        // The table is built apart from the object, so a failure partway frees it and leaves the
        // object's existing table untouched.
        auto table = std::make_unique<vekBoneTable>();
        for (uint32_t e = 0; e < n; ++e) {
            uint32_t m;
            if (!in.U32(&m) || !in.Fits(m, 4))
                return false;
            vekArray<int32_t>* entry = table->AddEntry();
            entry->Reserve(static_cast<int32_t>(m), true);
            for (uint32_t k = 0; k < m; ++k) {
                uint32_t index;
                if (!in.U32(&index))
                    return false;
                // Every index must name one of the object's vertices, so it must be below m_count.
                if (index >= static_cast<uint32_t>(object->m_count))
                    return L.Refuse(vekSceneFault::kIndexOutOfRange, "bone table index beyond the vertices");
                entry->Add(static_cast<int32_t>(index));
            }
        }
        // The old table is freed only once the new one has been read whole.
        object->FreeBoneTable();
        object->m_boneTable = table.release();
        return true;
    }

    // Layout: name, then keys until a time of exactly -1.0. Each key is its time, a value (four
    // floats for rotations, three otherwise) and, for spline keys, five more floats. Data that
    // ends before the -1.0 fails as truncated.
    template <class K>
    bool Keys(vekKeyRecordList<K>& list)
    {
        if (!in.Str())
            return false;
        // The record is appended before its keys are read, so a failure leaves it partly filled in
        // the list.
        auto* record = list.Append(new vekKeyListRecord<K>(in.Text()));
        for (;;) {
            float time;
            if (!in.F32(&time))
                return false;
            if (time == -1.0f)
                return true;
            K key;
            key.time = time;
            float v[9];
            if constexpr (std::is_same_v<K, vekRotationKey> || std::is_same_v<K, vekRotationKeyTCB>) {
                if (!in.Floats(v, 4))
                    return false;
                key.value = vekQuaternion(v[0], v[1], v[2], v[3]);
            } else {
                if (!in.Floats(v, 3))
                    return false;
                key.value = vekVec3(v[0], v[1], v[2]);
            }
            if constexpr (std::is_same_v<K, vekPositionKeyTCB> || std::is_same_v<K, vekRotationKeyTCB> ||
                          std::is_same_v<K, vekScaleKeyTCB>) {
                if (!in.Floats(v, 5))
                    return false;
                key.params = {v[0], v[1], v[2], v[3], v[4]};
            }
            if (!record->keys.AppendKeys(&key, 1))
                return L.Refuse(vekSceneFault::kNoMemory, "no memory for the keys");
        }
    }

    // Layout: name, then keys until a time of -1.0. Each key is a time followed by a vertex object
    // name. A none name gives a key with no object.
    bool MorphKeys()
    {
        if (!in.Str())
            return false;
        auto* record = L.m_morphKeys->Append(new vekKeyListRecord<vekObjectKey>(in.Text()));
        for (;;) {
            float time;
            if (!in.F32(&time))
                return false;
            if (time == -1.0f)
                return true;
            if (!in.Str())
                return false;
            vekObjectKey key;
            key.time = time;
            if (const std::string name = in.Ref(); !name.empty()) {
                auto* node = vekFindNode(L.m_vertexObjects.get(), name.c_str());
                // The target must be a vertex object read earlier in the data. The key holds the
                // result of Clone, not the node's own object.
                if (!node)
                    return Fail(L, vekSceneFault::kMissingObject, "morph target not found", VEK_ERR_MORPH_TARGET, 186);
                key.SetObject(node->object->Clone());
            }
            const bool stored = record->keys.AppendKeys(&key, 1) != nullptr;
            // The stored copy holds the target's reference now.
            if (stored)
                key.object = nullptr;
            if (!stored)
                return L.Refuse(vekSceneFault::kNoMemory, "no memory for the keys");
        }
    }

    // Layout: a 16-bit clip count, then each clip's flags word, four floats (start, end, rate,
    // time cap) and its reserved words. The count is checked against 52 bytes per clip.
    bool Anim()
    {
        uint16_t n;
        if (!in.U16(&n) || !in.Fits(n, 52))
            return false;
        for (uint16_t i = 0; i < n; ++i) {
            vekAnimClip clip;
            float v[4];
            if (!in.U32(&clip.flags) || !in.Floats(v, 4))
                return false;
            clip.start = v[0];
            clip.end = v[1];
            clip.rate = v[2];
            clip.timeCap = v[3];
            for (int32_t& word : clip.reserved) {
                uint32_t w;
                if (!in.U32(&w))
                    return false;
                word = static_cast<int32_t>(w);
            }
            L.AddAnimRecord(clip);
        }
        return true;
    }

    // An empty name returns null without a lookup. So does a name that matches no frame read so
    // far, or a node without an object. Cameras can only attach to frames that came earlier in the
    // data.
    vekFrame* ParsedFrame(const std::string& name)
    {
        auto* node = name.empty() ? nullptr : vekFindNode(L.m_frames.get(), name.c_str());
        return node && node->object ? node->object->frame : nullptr;
    }

    // Layout: name, then a 16-bit kind. Kind 0 is followed by nine floats, kind 1 by an eye frame
    // name and a target frame name, and other kinds by nothing. The lens variant then adds four
    // floats and two key tracks.
    bool Camera(bool lens)
    {
        if (!in.Str())
            return false;
        auto* camera = new vekCameraParams;
        L.m_cameras->Append(new vekLoaderNode<vekCameraParams>(in.Text(), camera));
        ++L.m_cameraCount;
        uint16_t kind;
        if (!in.U16(&kind))
            return false;
        if (kind == 0) {
            float v[9];
            if (!in.Floats(v, 9))
                return false;
            camera->eye = vekVec3(v[0], v[1], v[2]);
            camera->target = vekVec3(v[3], v[4], v[5]);
            camera->mode = VEK_CAMERA_FIXED;
        } else if (kind == 1) {
            if (!in.Str())
                return false;
            camera->eyeFrame = ParsedFrame(in.Clean());
            if (!in.Str())
                return false;
            camera->targetFrame = ParsedFrame(in.Clean());
            camera->mode = VEK_CAMERA_FRAMES;
            // An eye frame with no target frame means the camera takes its orientation from the
            // eye frame.
            if (!camera->targetFrame && camera->eyeFrame)
                camera->useFrameOrientation = 1;
        }
        if (!lens)
            return true;
        float v[4];
        if (!in.Floats(v, 4))
            return false;
        camera->nearPlane = v[0];
        camera->farPlane = v[1];
        camera->lens = v[2];
        camera->fieldOfView = v[3];
        // Each track is a 32-bit count followed by pairs of floats, 8 bytes per key, passed to
        // AddKey in file order.
        for (vekFloatTrack* track : {&camera->lensTrack, &camera->fieldOfViewTrack}) {
            uint32_t n;
            if (!in.U32(&n) || !in.Fits(n, 8))
                return false;
            for (uint32_t i = 0; i < n; ++i) {
                float key[2];
                if (!in.Floats(key, 2))
                    return false;
                track->AddKey(key[0], key[1]);
            }
        }
        return true;
    }

    // Layout: name, 16-bit type, 16 floats, three 16-bit switches and a bulb texture name.
    // Specular is not in the data and is set to white.
    bool Light()
    {
        if (!in.Str())
            return false;
        auto* light = new vekLightDesc;
        L.m_lights->Append(new vekLoaderNode<vekLightDesc>(in.Text(), light));
        // The name is taken from the list node, not the line buffer, which the later strings
        // overwrite.
        light->name = L.m_lights->Last()->name.Text();
        ++L.m_lightCount;
        uint16_t type;
        float v[16];
        if (!in.U16(&type) || !in.Floats(v, 16))
            return false;
        light->type = type;
        light->position = vekVec3(v[0], v[1], v[2]);
        light->direction = vekVec3(v[3], v[4], v[5]);
        light->diffuse.r = v[6];
        light->diffuse.g = v[7];
        light->diffuse.b = v[8];
        light->specular.r = light->specular.g = light->specular.b = 1.0f;
        light->range = v[9];
        light->falloff = v[10];
        light->attenuation0 = v[11];
        light->attenuation1 = v[12];
        light->attenuation2 = v[13];
        light->theta = v[14];
        light->phi = v[15];
        uint16_t bytes[3];
        for (uint16_t& b : bytes) {
            if (!in.U16(&b))
                return false;
        }
        // Any nonzero switch word becomes 1.
        light->active = bytes[0] ? 1 : 0;
        light->flags[0] = bytes[1] ? 1 : 0;
        light->flags[1] = bytes[2] ? 1 : 0;
        if (!in.Str())
            return false;
        light->bulbTextureName = vekContainedTextureName(in.Ref());
        return true;
    }

    // One skin block, appended to the array before it is read.
    bool SkinBlock(vekArray<vekSkinBlock*>* blocks, uint8_t variant, int32_t palette)
    {
        // The block is added before it is read, so a failure leaves a partly filled block in the
        // array.
        auto* block = new vekSkinBlock;
        blocks->Add(block);
        block->m_variant = variant;
        // A palette index of zero or more marks the block as formatted. Skinning passes -1 to
        // leave both fields unset.
        if (palette >= 0) {
            block->m_paletteIndex = palette;
            block->m_formatted = 1;
        }
        int16_t b;
        if (!in.I16(&b))
            return false;
        if (b < 0)
            return L.Refuse(vekSceneFault::kCountOutOfRange, "negative bone count");
        // Each bone name takes at least 2 bytes.
        if (!in.Fits(static_cast<uint64_t>(b), 2))
            return false;
        for (int16_t i = 0; i < b; ++i) {
            if (!in.Str())
                return false;
            block->AddBoneName(in.Clean().c_str());
        }
        uint32_t v;
        // Each vertex takes at least its 2-byte influence count.
        if (!in.U32(&v) || !in.Fits(v, 2))
            return false;
        std::vector<int32_t> bones;
        std::vector<float> weights;
        for (uint32_t i = 0; i < v; ++i) {
            int16_t k;
            if (!in.I16(&k))
                return false;
            if (k < 0)
                return L.Refuse(vekSceneFault::kCountOutOfRange, "negative influence count");
            // Each influence is a 2-byte bone number and a 4-byte weight, so 6 bytes.
            if (!in.Fits(static_cast<uint64_t>(k), 6))
                return false;
            // The two buffers are resized for each vertex and reused. AddVertex receives exactly k
            // pairs.
            bones.resize(static_cast<size_t>(k));
            weights.resize(static_cast<size_t>(k));
            for (int16_t j = 0; j < k; ++j) {
                int16_t bone;
                if (!in.I16(&bone) || !in.F32(&weights[static_cast<size_t>(j)]))
                    return false;
                // -1 is an empty entry; anything else names one of the block's bones.
                if (bone < -1 || bone >= b)
                    return L.Refuse(vekSceneFault::kIndexOutOfRange, "skin bone outside its block");
                bones[static_cast<size_t>(j)] = bone;
            }
            block->AddVertex(k, bones.data(), weights.data());
        }
        return true;
    }

    vekArray<vekSkinBlock*>* NewSkinning()
    {
        // The array is stored under the name held in the line buffer, so this must be called right
        // after the skinning name is read.
        auto* blocks = new vekArray<vekSkinBlock*>(5);
        L.m_skinning->Append(new vekLoaderNode<vekArray<vekSkinBlock*>>(in.Text(), blocks));
        return blocks;
    }

    bool Skinning(uint8_t variant)
    {
        if (!in.Str())
            return false;
        return SkinBlock(NewSkinning(), variant, -1);
    }

    // Layout: name, a 16-bit block count, then for each block a 16-bit palette index and a block.
    bool FormattedSkinning(uint8_t variant)
    {
        if (!in.Str())
            return false;
        vekArray<vekSkinBlock*>* blocks = NewSkinning();
        uint16_t n;
        // 8 bytes is the smallest block: a 2-byte palette index, a 2-byte bone count and a 4-byte
        // vertex count.
        if (!in.U16(&n) || !in.Fits(n, 8))
            return false;
        for (uint16_t i = 0; i < n; ++i) {
            uint16_t palette;
            if (!in.U16(&palette) || !SkinBlock(blocks, variant, palette))
                return false;
        }
        return true;
    }

    // Layout: name, a 16-bit channel count and the channel names, then a 32-bit group count. Each
    // group is a time, a 16-bit count and (channel, weight) pairs. The compressed variant adds
    // kept-vertex tables.
    bool Morph(bool compressed)
    {
        if (!in.Str())
            return false;
        auto* morph = new vekMorph;
        L.m_morphs->Append(new vekLoaderNode<vekMorph>(in.Text(), morph));
        uint16_t t;
        if (!in.U16(&t) || !in.Fits(t, 2))
            return false;
        for (uint16_t i = 0; i < t; ++i) {
            if (!in.Str())
                return false;
            // A channel name refers to the vertex object stored under that name with "_Vertex"
            // appended.
            const std::string name = in.Clean() + "_Vertex";
            if (auto* node = vekFindNode(L.m_vertexObjects.get(), name.c_str())) {
                morph->AddChannel(node->object);
            } else {
                // A name with no vertex object still gets an empty channel, so channel numbers
                // keep matching the order of the names.
                auto* empty = new ivekVertexBuffer2;
                morph->AddChannel(empty);
                empty->Release(true);
            }
        }
        uint32_t g;
        if (!in.U32(&g) || !in.Fits(g, 6))
            return false;
        for (uint32_t i = 0; i < g; ++i) {
            float time;
            uint16_t k;
            // Each pair is a 2-byte channel and a 4-byte weight. The group count was checked the
            // same way, for a 4-byte time plus a 2-byte count.
            if (!in.F32(&time) || !in.U16(&k) || !in.Fits(k, 6))
                return false;
            for (uint16_t j = 0; j < k; ++j) {
                uint16_t channel;
                float weight;
                if (!in.U16(&channel) || !in.F32(&weight))
                    return false;
                // A key must name one of the t channels just read.
                if (channel >= t)
                    return L.Refuse(vekSceneFault::kIndexOutOfRange, "morph key of a missing channel");
                morph->AddKey(time, channel, weight);
            }
        }
        if (!compressed)
            return true;
        // m is shared by every channel. Each channel gives a 32-bit count, then count kept
        // vertices, m first-kept words and m kept-count words.
        uint16_t m;
        if (!in.U16(&m))
            return false;
        for (uint16_t c = 0; c < t; ++c) {
            // Every channel number below t has a channel, because each name above added one.
            vekMorphChannel* channel = morph->m_channels[c];
            uint32_t count;
            // The three arrays need count + 2m words, 4 bytes each, checked before any of them is
            // reserved.
            if (!in.U32(&count) || !in.Fits(static_cast<uint64_t>(count) + 2u * m, 4))
                return false;
            for (vekArray<int32_t>* a : {&channel->m_keptVertices, &channel->m_firstKept, &channel->m_keptCount}) {
                const uint32_t n = a == &channel->m_keptVertices ? count : m;
                a->Reserve(static_cast<int32_t>(n), true);
                for (uint32_t i = 0; i < n; ++i) {
                    uint32_t w;
                    if (!in.U32(&w))
                        return false;
                    a->Add(static_cast<int32_t>(w));
                }
            }
            for (uint16_t i = 0; i < m; ++i) {
                const uint64_t first = static_cast<uint32_t>(channel->m_firstKept[i]);
                const uint64_t kept = static_cast<uint32_t>(channel->m_keptCount[i]);
                // Each range must lie within the kept vertices. Example: with count 10, first 8
                // and kept 3 reach 11 and fail. The 64-bit sum cannot overflow.
                if (first + kept > count)
                    return L.Refuse(vekSceneFault::kIndexOutOfRange, "kept vertices beyond the channel");
            }
        }
        // Both flags are set only on the compressed path, after every channel has been checked.
        morph->m_weightsSorted = 1;
        morph->m_prepared = 1;
        return true;
    }

    vekLoader& L;
    BinaryReader in;
};

} // namespace

bool vekLoader::ReadVekBinary()
{
    // Clears any reason left from an earlier read, so a later failure records only its own.
    Refuse(vekSceneFault::kNone, "");
    BinaryReader in(*this);
    uint16_t header;
    // The header word's value is not checked. Data too short to hold it returns AtEnd's answer.
    if (!in.U16(&header))
        return AtEnd();
    // Data that holds only the header is read as an empty scene.
    if (AtEnd())
        return true;
    ChunkReader chunks(*this);
    for (;;) {
        int16_t id;
        // The type is read signed, so values beyond the listed ones reach Known's default and fail
        // as unknown.
        if (!in.I16(&id))
            return false;
        if (!ChunkReader::Known(id))
            return Fail(*this, vekSceneFault::kUnknownData, "unknown chunk type", VEK_ERR_UNKNOWN_DATA_TYPE, 1133);
        // The end chunk stops the read with success. Anything after it is left unread.
        if (id == kEnd)
            return true;
        // A chunk that fails stops the read. Objects read before it stay in the loader's lists.
        if (!chunks.Read(id))
            return false;
        // Counts every chunk except the end chunk, including the objects-count chunk itself.
        ++m_itemsRead;
        ReportProgress();
        // The data may end at a chunk boundary without an end chunk, and the read still succeeds.
        if (AtEnd())
            return true;
    }
}
