/*
 * Serialises a vekdoc::Document as a binary chunk file or as ASCII text. CheckDocument first
 * checks names, indices, counts and key times, and returns the first failure as a message. Emit
 * then walks the document once in file order, turning frames into named vertex, index, table, key,
 * morph and skin objects followed by the frame record. It passes each object to an Emitter, and
 * either BinaryEmitter or AsciiEmitter appends bytes or lines while counting top-level items and
 * noting any non-finite number. WriteBinary and WriteAscii wrap that body with a header that
 * carries the count, and SaveBinary and SaveAscii put the result on disk.
 */
#include "vekwriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>

#include "vekbytes.h"

namespace vekdoc {

namespace {

// Written for every absent reference. CleanName prefixes real names that begin with these four
// characters, so no object name reads as "none".
const char kNone[] = "NULL";
// Compared against cleaned names in CheckNames and CheckOther.
const std::size_t kMaxNameLength = 1000; // well inside the readers' 2048-byte line

// ---------------------------------------------------------------------------
// What both formats write

enum class Channel { Position, Rotation, Scale };

// One key as written: time, three or four values, spline parameters.
struct KeyOut
{
    float time;
    // Three values for position and scale keys (v[3] unused and set to 0), four for rotation keys.
    float v[4];
    Tcb tcb;
};

// One material entry of a mesh's applied table: the group's triangle count and the cleaned name of
// its material.
struct TableEntry
{
    std::uint32_t triangles;
    std::string material;
};

// The names a frame record points to. Every absent object is kNone, and the fields are declared in
// the binary record's write order.
struct FrameRefs
{
    std::string name, table, vertices, indices, skin, position, rotation, scale, morph, parent;
};

// The objects of a file, in file order. Names arrive cleaned, "NULL" for none.
class Emitter
{
public:
    virtual ~Emitter() = default;
    virtual void Material(const std::string& name, const vekdoc::Material& m) = 0;
    // The bone table is passed with the vertices because both formats write it right after the
    // vertex data of the same object.
    virtual void VertexObject(const std::string& name, std::uint32_t format, const std::vector<Vertex>& vertices,
                              const std::vector<std::vector<std::uint32_t>>& boneTable) = 0;
    // For a strip, values[0] is the leading count that the readers drop.
    virtual void IndexObject(const std::string& name, const std::vector<std::uint32_t>& values, bool strip) = 0;
    virtual void AppliedTable(const std::string& name, const std::vector<TableEntry>& entries) = 0;
    // keys already carry the time -2 separators between tracks; each emitter appends the -1
    // terminator itself.
    virtual void KeyList(Channel channel, bool spline, const std::string& name, const std::vector<KeyOut>& keys) = 0;
    virtual void Morph(const std::string& name, const std::vector<std::string>& targets,
                       const std::vector<MorphKey>& keys) = 0;
    // variant1 comes from Skin::markBoneFrames and selects the second skin record kind in both
    // formats.
    virtual void Skin(const std::string& name, bool variant1, const std::vector<std::string>& bones,
                      const std::vector<std::vector<Influence>>& vertices) = 0;
    virtual void Frame(const FrameRefs& refs) = 0;
    virtual void Camera(const std::string& name, const vekdoc::Camera& c, const std::string& eye,
                        const std::string& target) = 0;
    virtual void Light(const std::string& name, const vekdoc::Light& l) = 0;
    // Emit calls this only when the document has at least one clip.
    virtual void Clips(const std::vector<Clip>& clips) = 0;
};

// Returns the number of uv pairs per vertex, so kTexture2 means two pairs. CheckMesh allows at
// most one of these flags, so the test order never decides between two set bits.
int TextureSets(std::uint32_t format)
{
    if (format & kTexture1)
        return 1;
    if (format & kTexture2)
        return 2;
    if (format & kTexture3)
        return 3;
    return 0;
}

// For optional texture names: an empty string becomes kNone and anything else is cleaned.
std::string Ref(const std::string& name) { return name.empty() ? kNone : CleanName(name); }

// The scale channel is written only when this is true; otherwise the frame record points to kNone.
// The test is exact, which is why SetLocalMatrix snaps scales within 1e-5 of 1 to exactly 1.
bool HasScale(const vekdoc::Frame& f)
{
    if (f.scale.x != 1.0f || f.scale.y != 1.0f || f.scale.z != 1.0f)
        return true;
    for (const Track& t : f.tracks)
        if (!t.scale.empty())
            return true;
    return false;
}

KeyOut Key(float time, const Vec3& v, const Tcb& tcb) { return {time, {v.x, v.y, v.z, 0.0f}, tcb}; }
KeyOut Key(float time, const Quat& q, const Tcb& tcb) { return {time, {q.x, q.y, q.z, q.w}, tcb}; }

// Every track of the frame as one run of keys, runs separated by a key at time -2; a track
// without keys of the channel holds the rest value at time 0.
std::vector<KeyOut> ChannelKeys(const vekdoc::Frame& f, Channel channel)
{
    std::vector<KeyOut> keys;
    // A frame without tracks still gets one run, so every channel has at least one key. Example:
    // two tracks, track 0 with position keys at 0 and 10, track 1 with none, gives 0, 10, -2, then
    // the rest position at 0.
    const std::size_t runs = f.tracks.empty() ? 1 : f.tracks.size();
    for (std::size_t r = 0; r < runs; ++r) {
        // The separator's values are not read as a pose; Quat{} and Vec3{} only give it the right
        // value count for the channel.
        if (r > 0)
            keys.push_back(channel == Channel::Rotation ? Key(-2.0f, Quat{}, Tcb{}) : Key(-2.0f, Vec3{}, Tcb{}));
        // A null t happens only in the one run of a frame without tracks.
        const Track* t = r < f.tracks.size() ? &f.tracks[r] : nullptr;
        const std::size_t before = keys.size();
        if (t != nullptr) {
            if (channel == Channel::Position)
                for (const VecKey& k : t->position)
                    keys.push_back(Key(k.time, k.value, k.tcb));
            if (channel == Channel::Rotation)
                for (const QuatKey& k : t->rotation)
                    keys.push_back(Key(k.time, k.value, k.tcb));
            if (channel == Channel::Scale)
                for (const VecKey& k : t->scale)
                    keys.push_back(Key(k.time, k.value, k.tcb));
        }
        // Nothing was added for this run, so it holds the rest value at time 0.
        if (keys.size() == before) {
            if (channel == Channel::Position)
                keys.push_back(Key(0.0f, f.position, Tcb{}));
            if (channel == Channel::Rotation)
                keys.push_back(Key(0.0f, f.rotation, Tcb{}));
            if (channel == Channel::Scale)
                keys.push_back(Key(0.0f, f.scale, Tcb{}));
        }
    }
    return keys;
}

// Materials come first, then, per frame, its vertex, index, table, key, morph and skin objects
// before the frame record that names them, then cameras, lights and clips. Index lookups rely on
// CheckDocument having passed.
void Emit(const Document& doc, Emitter& e)
{
    for (const vekdoc::Material& m : doc.materials)
        e.Material(CleanName(m.name), m);

    for (const vekdoc::Frame& f : doc.frames) {
        FrameRefs refs;
        const std::string name = CleanName(f.name);
        refs.name = name;
        // Position and rotation are left out here because both are always written below.
        refs.table = refs.vertices = refs.indices = refs.skin = refs.scale = refs.morph = kNone;
        // Only the root has a negative parent; CheckFrames makes every other parent an earlier
        // frame.
        refs.parent = f.parent < 0 ? kNone : CleanName(doc.frames[f.parent].name);

        if (f.mesh) {
            const Mesh& mesh = *f.mesh;
            // Object names are derived from the cleaned frame name by fixed suffixes, so a frame
            // "Arm" gives "Arm_vb", "Arm_ib", "Arm_pos" and so on.
            refs.vertices = name + "_vb";
            e.VertexObject(refs.vertices, mesh.format, mesh.vertices, mesh.boneTable);
            refs.indices = name + "_ib";
            // A strip is written with its index count in front; five strip indices go out as {5,
            // i0, i1, i2, i3, i4}.
            if (mesh.strip) {
                std::vector<std::uint32_t> values;
                values.reserve(mesh.indices.size() + 1);
                values.push_back(static_cast<std::uint32_t>(mesh.indices.size()));
                values.insert(values.end(), mesh.indices.begin(), mesh.indices.end());
                e.IndexObject(refs.indices, values, true);
            } else {
                e.IndexObject(refs.indices, mesh.indices, false);
            }
            if (!mesh.groups.empty()) {
                std::vector<TableEntry> entries;
                for (const Group& g : mesh.groups) {
                    std::uint32_t triangles = g.triangles;
                    // With one group the stored count is ignored. Twelve list indices give 12 / 3
                    // = 4 triangles, and five strip indices give 5 - 2 = 3. CheckMesh requires at
                    // least three strip indices, so the subtraction cannot wrap.
                    if (mesh.groups.size() == 1)
                        triangles =
                            static_cast<std::uint32_t>(mesh.strip ? mesh.indices.size() - 2 : mesh.indices.size() / 3);
                    entries.push_back({triangles, CleanName(doc.materials[g.material].name)});
                }
                refs.table = name + "_mtl";
                e.AppliedTable(refs.table, entries);
            }
        }

        refs.position = name + "_pos";
        e.KeyList(Channel::Position, f.splinePosition, refs.position, ChannelKeys(f, Channel::Position));
        refs.rotation = name + "_rot";
        e.KeyList(Channel::Rotation, f.splineRotation, refs.rotation, ChannelKeys(f, Channel::Rotation));
        // HasScale decides whether the scale channel is written; refs.scale otherwise stays kNone.
        if (HasScale(f)) {
            refs.scale = name + "_scl";
            e.KeyList(Channel::Scale, f.splineScale, refs.scale, ChannelKeys(f, Channel::Scale));
        }

        if (f.morph) {
            std::vector<std::string> targets;
            // Each target becomes its own vertex object named <frame>_morph<k>_Vertex, while the
            // morph record lists the names <frame>_morph<k>. The offsets are stored as vertex
            // positions, with normals added only when the target has them.
            for (std::size_t k = 0; k < f.morph->targets.size(); ++k) {
                const MorphTarget& t = f.morph->targets[k];
                targets.push_back(name + "_morph" + std::to_string(k));
                std::vector<Vertex> offsets(t.offsets.size());
                for (std::size_t v = 0; v < offsets.size(); ++v) {
                    offsets[v].position = t.offsets[v];
                    if (!t.normals.empty())
                        offsets[v].normal = t.normals[v];
                }
                e.VertexObject(targets.back() + "_Vertex", t.normals.empty() ? kPosition : kPosition | kNormal, offsets,
                               {});
            }
            refs.morph = name + "_morph";
            e.Morph(refs.morph, targets, f.morph->keys);
        }

        if (f.mesh && f.mesh->skin) {
            const vekdoc::Skin& skin = *f.mesh->skin;
            std::vector<std::string> bones;
            // Bones are written as cleaned frame names; CheckMesh has bounds-checked the indices.
            for (int b : skin.bones)
                bones.push_back(CleanName(doc.frames[b].name));
            refs.skin = name + "_skin";
            e.Skin(refs.skin, skin.markBoneFrames, bones, skin.vertices);
        }

        // The frame record comes last so that every object it names has already been emitted.
        e.Frame(refs);
    }

    for (const vekdoc::Camera& c : doc.cameras) {
        // Frame indices become cleaned frame names, with -1 giving kNone; CheckOther allows -1 up
        // to the last frame.
        const std::string eye = c.eyeFrame < 0 ? kNone : CleanName(doc.frames[c.eyeFrame].name);
        const std::string target = c.targetFrame < 0 ? kNone : CleanName(doc.frames[c.targetFrame].name);
        e.Camera(CleanName(c.name), c, eye, target);
    }
    for (const vekdoc::Light& l : doc.lights)
        e.Light(CleanName(l.name), l);
    if (!doc.clips.empty())
        e.Clips(doc.clips);
}

// ---------------------------------------------------------------------------
// Binary

class BinaryEmitter final : public Emitter
{
public:
    // bytes holds the output, chunks counts Chunk calls for the header, and finite turns false at
    // the first NaN or infinity. Writing goes on after that, and the caller discards the result.
    std::vector<std::uint8_t> bytes;
    int chunks = 0;
    bool finite = true;

    // Writes a 16-bit chunk id and counts it. Raw words written with I16 directly, such as the end
    // marker, are not counted.
    void Chunk(int id)
    {
        I16(id);
        ++chunks;
    }
    void U16(std::uint32_t v) { vekPutLe16(bytes, v); }
    // The cast keeps the low 16 bits, so -1 goes out as 0xFFFF; the checks keep counts written
    // this way at or below 0x7FFF.
    void I16(int v) { U16(static_cast<std::uint16_t>(v)); }
    void U32(std::uint32_t v) { vekPutLe32(bytes, v); }
    void F32(float f)
    {
        if (!std::isfinite(f))
            finite = false;
        vekPutLeFloat(bytes, f);
    }
    void Vec(const Vec3& v)
    {
        F32(v.x);
        F32(v.y);
        F32(v.z);
    }
    void Rgba(const Colour& c)
    {
        F32(c.r);
        F32(c.g);
        F32(c.b);
        F32(c.a);
    }
    // The characters, a 0 byte, and a pad byte when that makes an odd count.
    void Str(const std::string& s)
    {
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
        if ((s.size() + 1) % 2 != 0)
            bytes.push_back(0);
    }

    void Material(const std::string& name, const vekdoc::Material& m) override
    {
        // Chunk 31 when the material has a shader name, which is then written after the opacity;
        // chunk 2 otherwise.
        Chunk(m.shader.empty() ? 2 : 31);
        Str(name);
        // Always three strings, base, bump and environment, each kNone when empty.
        for (const std::string& t : m.textures)
            Str(Ref(t));
        Rgba(m.diffuse);
        Rgba(m.ambient);
        Rgba(m.specular);
        Rgba(m.emissive);
        F32(m.power);
        F32(m.opacity);
        if (!m.shader.empty())
            Str(CleanName(m.shader));
    }

    void VertexObject(const std::string& name, std::uint32_t format, const std::vector<Vertex>& vertices,
                      const std::vector<std::vector<std::uint32_t>>& boneTable) override
    {
        // Per vertex: position, the normal if kNormal is set, the A8R8G8B8 word if kColour is set,
        // then TextureSets(format) uv pairs. The record thus has no per-vertex tags.
        Chunk(24);
        Str(name);
        U32(format);
        U32(static_cast<std::uint32_t>(vertices.size()));
        const int sets = TextureSets(format);
        for (const Vertex& v : vertices) {
            Vec(v.position);
            if (format & kNormal)
                Vec(v.normal);
            if (format & kColour)
                U32(v.colour);
            for (int s = 0; s < sets; ++s) {
                F32(v.uv[s][0]);
                F32(v.uv[s][1]);
            }
        }
        if (boneTable.empty())
            return;
        // The bone table is a chunk of its own, counted separately, with no name of its own,
        // immediately following the vertex chunk: an entry count, then per entry its length and
        // vertex indices.
        Chunk(28);
        U32(static_cast<std::uint32_t>(boneTable.size()));
        for (const auto& entry : boneTable) {
            U32(static_cast<std::uint32_t>(entry.size()));
            for (std::uint32_t i : entry)
                U32(i);
        }
    }

    void IndexObject(const std::string& name, const std::vector<std::uint32_t>& values, bool strip) override
    {
        // Chunk 30 for a strip, 29 for a list. The count written includes a strip's leading count
        // value.
        Chunk(strip ? 30 : 29);
        Str(name);
        U32(static_cast<std::uint32_t>(values.size()));
        for (std::uint32_t i : values)
            U32(i);
    }

    void AppliedTable(const std::string& name, const std::vector<TableEntry>& entries) override
    {
        Chunk(32);
        Str(name);
        // 16-bit count; CheckMesh limits groups to 0xFFFF.
        U16(static_cast<std::uint32_t>(entries.size()));
        for (const TableEntry& t : entries) {
            U32(t.triangles);
            Str(t.material);
        }
    }

    void KeyList(Channel channel, bool spline, const std::string& name, const std::vector<KeyOut>& keys) override
    {
        // Indexed [channel][spline], so a spline rotation list uses chunk 20 and a linear scale
        // list chunk 9.
        static const int kIds[3][2] = {{7, 21}, {8, 20}, {9, 22}};
        Chunk(kIds[static_cast<int>(channel)][spline ? 1 : 0]);
        Str(name);
        const int values = channel == Channel::Rotation ? 4 : 3;
        for (const KeyOut& k : keys) {
            F32(k.time);
            for (int i = 0; i < values; ++i)
                F32(k.v[i]);
            if (spline) {
                F32(k.tcb.tension);
                F32(k.tcb.bias);
                F32(k.tcb.continuity);
                F32(k.tcb.easeFrom);
                F32(k.tcb.easeTo);
            }
        }
        // A float -1 ends the list where a key time would follow; CheckTimes therefore rejects -1
        // and -2 as key times.
        F32(-1.0f);
    }

    void Morph(const std::string& name, const std::vector<std::string>& targets,
               const std::vector<MorphKey>& keys) override
    {
        Chunk(33);
        Str(name);
        // The target count, each key's weight count and each target index are 16-bit; CheckFrames
        // limits the counts to 0xFFFF and each index to below the target count.
        U16(static_cast<std::uint32_t>(targets.size()));
        for (const std::string& t : targets)
            Str(t);
        U32(static_cast<std::uint32_t>(keys.size()));
        for (const MorphKey& k : keys) {
            F32(k.time);
            U16(static_cast<std::uint32_t>(k.weights.size()));
            for (const MorphWeight& w : k.weights) {
                U16(static_cast<std::uint32_t>(w.target));
                F32(w.weight);
            }
        }
    }

    void Skin(const std::string& name, bool variant1, const std::vector<std::string>& bones,
              const std::vector<std::vector<Influence>>& vertices) override
    {
        // Counts and bone indices go through I16; CheckMesh caps bones and influences per vertex
        // at 0x7FFF, so the values stay positive as signed 16-bit.
        Chunk(variant1 ? 37 : 26);
        Str(name);
        I16(static_cast<int>(bones.size()));
        for (const std::string& b : bones)
            Str(b);
        U32(static_cast<std::uint32_t>(vertices.size()));
        for (const auto& v : vertices) {
            I16(static_cast<int>(v.size()));
            for (const Influence& i : v) {
                I16(i.bone);
                F32(i.weight);
            }
        }
    }

    void Frame(const FrameRefs& r) override
    {
        Chunk(27);
        // The same ten strings as FrameRefs, name first. The hierarchy is carried by the parent
        // name alone, since child and sibling are always kNone.
        for (const std::string* s : {&r.name, &r.table, &r.vertices, &r.indices, &r.skin, &r.position, &r.rotation,
                                     &r.scale, &r.morph, &r.parent})
            Str(*s);
        Str(kNone); // child
        Str(kNone); // sibling
    }

    void Camera(const std::string& name, const vekdoc::Camera& c, const std::string& eye,
                const std::string& target) override
    {
        Chunk(36);
        Str(name);
        U16(static_cast<std::uint32_t>(c.kind));
        // Kind 0 writes the eye and target positions and a zero vector; kind 1 writes the eye and
        // target frame names instead.
        if (c.kind == 0) {
            Vec(c.eye);
            Vec(c.target);
            Vec(Vec3{});
        } else {
            Str(eye);
            Str(target);
        }
        F32(c.nearPlane);
        F32(c.farPlane);
        F32(c.lens);
        F32(c.fieldOfView);
        // Lens track first, then field-of-view track, each as a 32-bit key count followed by time
        // and value pairs.
        for (const auto* track : {&c.lensTrack, &c.fieldOfViewTrack}) {
            U32(static_cast<std::uint32_t>(track->size()));
            for (const FloatKey& k : *track) {
                F32(k.time);
                F32(k.value);
            }
        }
    }

    void Light(const std::string& name, const vekdoc::Light& l) override
    {
        Chunk(39);
        Str(name);
        // The type and the three flags are 16-bit words, the flags as 0 or 1.
        U16(static_cast<std::uint32_t>(l.type));
        Vec(l.position);
        Vec(l.direction);
        for (float d : l.diffuse)
            F32(d);
        F32(l.range);
        F32(l.falloff);
        for (float a : l.attenuation)
            F32(a);
        F32(l.theta);
        F32(l.phi);
        U16(l.active ? 1 : 0);
        U16(l.extra[0] ? 1 : 0);
        U16(l.extra[1] ? 1 : 0);
        Str(Ref(l.bulbTexture));
    }

    void Clips(const std::vector<Clip>& clips) override
    {
        Chunk(13);
        // 16-bit clip count (CheckOther limits it to 0xFFFF); each clip record ends in eight zero
        // words.
        U16(static_cast<std::uint32_t>(clips.size()));
        for (const Clip& c : clips) {
            U32(c.flags);
            F32(c.start);
            F32(c.end);
            F32(c.rate);
            F32(c.timeCap);
            for (int i = 0; i < 8; ++i)
                U32(0);
        }
    }
};

// ---------------------------------------------------------------------------
// ASCII

// Shortest fixed-point text that reads back as the same float; never an exponent.
std::string Num(float f)
{
    // Also catches -0.0f, so "-0" never appears. to_chars without a precision gives the shortest
    // fixed text that reads back as the same float, so 0.1f prints as "0.1".
    if (f == 0.0f)
        return "0";
    char buffer[128];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, f, std::chars_format::fixed);
    return std::string(buffer, result.ptr);
}

std::string Int(std::int64_t v) { return std::to_string(v); }

// Values of 2^31 and above in hexadecimal, so that no reader accumulates past a signed int.
std::string Word(std::uint32_t v)
{
    // 5 stays "5", while 0x80000000 and above go out as eight hex digits, for example 0x80000000
    // itself.
    if (v < 0x80000000u)
        return std::to_string(v);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08X", v);
    return buffer;
}

std::string Hex(std::uint32_t v)
{
    // Always "0x" and eight upper-case hex digits; used for vertex colours and the format value in
    // error messages.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08X", v);
    return buffer;
}

class AsciiEmitter final : public Emitter
{
public:
    std::string text;
    int topLines = 0; // lines the readers' main loop reads (keyword and closing lines)
    bool finite = true;

    // A line that the main loop reads.
    void Top(const std::string& line)
    {
        // A top line is also a body line; only the count differs.
        Body(line);
        ++topLines;
    }
    // A line that an object's reader consumes.
    void Body(const std::string& line)
    {
        text += line;
        text += '\n';
    }
    std::string F(float f)
    {
        // Records a NaN or infinity and still formats it; WriteAscii rejects the text afterwards.
        if (!std::isfinite(f))
            finite = false;
        return Num(f);
    }
    std::string List(std::initializer_list<float> values)
    {
        std::string s;
        for (float v : values) {
            if (!s.empty())
                s += ", ";
            s += F(v);
        }
        return s;
    }
    std::string Vec(const Vec3& v) { return List({v.x, v.y, v.z}); }
    std::string Rgba(const Colour& c) { return List({c.r, c.g, c.b, c.a}); }

    void Material(const std::string& name, const vekdoc::Material& m) override
    {
        // The keyword line and the closing "};" are counted top lines, and the brace block between
        // them is body text. A shader name changes the keyword and adds a last line.
        Top((m.shader.empty() ? "material " : "material_shader ") + name);
        Body("{");
        for (const std::string& t : m.textures)
            Body(Ref(t));
        Body(Rgba(m.diffuse));
        Body(Rgba(m.ambient));
        Body(Rgba(m.specular));
        Body(Rgba(m.emissive));
        Body(List({m.power, m.opacity}));
        if (!m.shader.empty())
            Body(CleanName(m.shader));
        Top("};");
    }

    void VertexObject(const std::string& name, std::uint32_t format, const std::vector<Vertex>& vertices,
                      const std::vector<std::vector<std::uint32_t>>& boneTable) override
    {
        const int sets = TextureSets(format);
        // Suffixes follow the flags in a fixed order: normal and one texture set give
        // "vertex_n_1", colour with two sets and no normal gives "vertex_c_2", and position alone
        // stays "vertex".
        std::string keyword = "vertex";
        if (format & kNormal)
            keyword += "_n";
        if (format & kColour)
            keyword += "_c";
        if (sets > 0)
            keyword += "_" + std::to_string(sets);
        Top(keyword + " " + name);
        for (const Vertex& v : vertices) {
            std::string line = Vec(v.position);
            if (format & kNormal)
                line += ", " + Vec(v.normal);
            if (format & kColour)
                line += ", " + Hex(v.colour);
            for (int s = 0; s < sets; ++s)
                line += ", " + List({v.uv[s][0], v.uv[s][1]});
            Body(line);
        }
        // Without a bone table the closing "};" is a body line; with one it is a counted top line.
        if (boneTable.empty()) {
            Body("};");
            return;
        }
        // The " *" line marks the bone table. Next come its entry count and one line per entry:
        // the entry's length, then its vertex indices.
        Body(" *");
        Body(Int(static_cast<std::int64_t>(boneTable.size())));
        for (const auto& entry : boneTable) {
            std::string line = Int(static_cast<std::int64_t>(entry.size()));
            for (std::uint32_t i : entry)
                line += ", " + Int(i);
            Body(line);
        }
        Top("};");
    }

    void IndexObject(const std::string& name, const std::vector<std::uint32_t>& values, bool strip) override
    {
        // "WORDS" for a strip and "index" for a list; the closing "};" is a body line.
        Top((strip ? "WORDS " : "index ") + name);
        // A triangle list three indices a line; a strip's leading count alone, then 16 a line.
        std::size_t i = 0;
        // Emit always puts the count first for a strip, so values[0] exists here.
        if (strip)
            Body(Int(values[i++]));
        const std::size_t perLine = strip ? 16 : 3;
        while (i < values.size()) {
            std::string line;
            // The last line may be shorter; seventeen strip indices after the count give a line of
            // 16 and a line of 1.
            for (std::size_t n = 0; n < perLine && i < values.size(); ++n, ++i) {
                if (!line.empty())
                    line += ", ";
                line += Int(values[i]);
            }
            Body(line);
        }
        Body("};");
    }

    void AppliedTable(const std::string& name, const std::vector<TableEntry>& entries) override
    {
        Top("materialgroup " + name);
        Body("{");
        // One line per group: the triangle count through Word, a space, and the cleaned material
        // name.
        for (const TableEntry& t : entries)
            Body(Word(t.triangles) + " " + t.material);
        Body("};");
    }

    void KeyList(Channel channel, bool spline, const std::string& name, const std::vector<KeyOut>& keys) override
    {
        // Indexed [channel][spline] in the same way as the binary chunk ids.
        static const char* const kKeywords[3][2] = {
            {"poskey", "XS0PosSplineKey"}, {"rotkey", "XS0RotSplineKey"}, {"sclkey", "XS0SclSplineKey"}};
        Top(std::string(kKeywords[static_cast<int>(channel)][spline ? 1 : 0]) + " " + name);
        for (const KeyOut& k : keys) {
            // Time, three values, a fourth only for rotation, then the five spline parameters when
            // spline is set, all on one line.
            std::string line = F(k.time) + ", " + List({k.v[0], k.v[1], k.v[2]});
            if (channel == Channel::Rotation)
                line += ", " + F(k.v[3]);
            if (spline)
                line += ", " + List({k.tcb.tension, k.tcb.bias, k.tcb.continuity, k.tcb.easeFrom, k.tcb.easeTo});
            Body(line);
        }
        // The "-1" line ends the keys as the float -1 does in the binary list; the closing "};"
        // after it is counted.
        Body("-1");
        Top("};");
    }

    void Morph(const std::string& name, const std::vector<std::string>& targets,
               const std::vector<MorphKey>& keys) override
    {
        Top("morphing " + name);
        Body(Int(static_cast<std::int64_t>(targets.size())));
        for (const std::string& t : targets)
            Body(t);
        Body(Int(static_cast<std::int64_t>(keys.size())));
        for (const MorphKey& k : keys) {
            // One line per key: time, weight count, then a target index and weight pair per
            // weight.
            std::string line = F(k.time) + ", " + Int(static_cast<std::int64_t>(k.weights.size()));
            for (const MorphWeight& w : k.weights)
                line += ", " + Int(w.target) + ", " + F(w.weight);
            Body(line);
        }
        Top("};");
    }

    void Skin(const std::string& name, bool variant1, const std::vector<std::string>& bones,
              const std::vector<std::vector<Influence>>& vertices) override
    {
        Top((variant1 ? "skinning2 " : "skinning ") + name);
        Body(Int(static_cast<std::int64_t>(bones.size())));
        for (const std::string& b : bones)
            Body(b);
        Body(Int(static_cast<std::int64_t>(vertices.size())));
        for (const auto& v : vertices) {
            // One line per mesh vertex: influence count, then a bone index and weight pair per
            // influence.
            std::string line = Int(static_cast<std::int64_t>(v.size()));
            for (const Influence& i : v)
                line += ", " + Int(i.bone) + ", " + F(i.weight);
            Body(line);
        }
        Top("};");
    }

    void Frame(const FrameRefs& r) override
    {
        // Unlike the binary record, the frame's own name is on the keyword line and only the other
        // nine references sit in the block.
        Top("node " + r.name);
        Body("{");
        for (const std::string* s :
             {&r.table, &r.vertices, &r.indices, &r.skin, &r.position, &r.rotation, &r.scale, &r.morph, &r.parent})
            Body(*s);
        Body(kNone); // child
        Body(kNone); // sibling
        Top("};");
    }

    void Camera(const std::string& name, const vekdoc::Camera& c, const std::string& eye,
                const std::string& target) override
    {
        Top("camera3 " + name);
        Body("{");
        Body(Int(c.kind));
        if (c.kind == 0) {
            Body(Vec(c.eye));
            Body(Vec(c.target));
            Body(Vec(Vec3{}));
        } else {
            Body(eye);
            Body(target);
        }
        // Near, far, lens and field of view share one line; each track then gives its count and
        // one time, value line per key.
        Body(List({c.nearPlane, c.farPlane, c.lens, c.fieldOfView}));
        for (const auto* track : {&c.lensTrack, &c.fieldOfViewTrack}) {
            Body(Int(static_cast<std::int64_t>(track->size())));
            for (const FloatKey& k : *track)
                Body(List({k.time, k.value}));
        }
        Top("};");
    }

    void Light(const std::string& name, const vekdoc::Light& l) override
    {
        Top("light " + name);
        Body("{");
        Body(Int(l.type));
        Body(Vec(l.position));
        Body(Vec(l.direction));
        Body(List({l.diffuse[0], l.diffuse[1], l.diffuse[2]}));
        // Range, falloff, the three attenuation terms, theta and phi go one to a line.
        for (float f : {l.range, l.falloff, l.attenuation[0], l.attenuation[1], l.attenuation[2], l.theta, l.phi})
            Body(F(f));
        Body(l.active ? "1" : "0");
        Body(l.extra[0] ? "1" : "0");
        Body(l.extra[1] ? "1" : "0");
        Body(Ref(l.bulbTexture));
        // The light's closing "};" is a body line, so a light adds one to the top-line count.
        Body("};");
    }

    // Each record is the fourth of a group of four lines, and the closing "};" is the fourth line
    // of the last group, so the block ends at the same line whether a reader checks every line
    // or every fourth for the close.
    void Clips(const std::vector<Clip>& clips) override
    {
        Top("anim");
        for (std::size_t i = 0; i < clips.size(); ++i) {
            const Clip& c = clips[i];
            Body(i == 0 ? "{" : "}");
            Body("clip " + std::to_string(i));
            Body("{");
            // Flags through Word, then start, end, rate and time cap, then eight zeros, matching
            // the eight zero words of the binary record.
            Body(Word(c.flags) + ", " + List({c.start, c.end, c.rate, c.timeCap}) + ", 0, 0, 0, 0, 0, 0, 0, 0");
        }
        Body("}");
        Body("//");
        Body("//");
        Body("};");
    }
};

// ---------------------------------------------------------------------------
// Checks

template <typename Key>
std::string CheckTimes(const std::vector<Key>& keys, const std::string& what)
{
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const float t = keys[i].time;
        // -1 and -2 are the terminator and track separator that the emitters write into key lists.
        if (t == -1.0f || t == -2.0f)
            return what + ": key time " + Num(t) + " is a marker";
        // Written as !(t > previous), so equal times (0, 5, 5) and NaN times both fail.
        if (i > 0 && !(t > keys[i - 1].time))
            return what + ": key times do not rise";
    }
    return {};
}

std::string CheckMesh(const Document& doc, const Mesh& mesh, const std::string& what)
{
    const std::uint32_t textures = mesh.format & (kTexture1 | kTexture2 | kTexture3);
    // textures & (textures - 1) is nonzero when two or more texture bits are set: 0x300 & 0x2FF =
    // 0x200 is rejected. Bits outside the six known flags are rejected too.
    if (!(mesh.format & kPosition) ||
        (mesh.format & ~(kPosition | kNormal | kColour | kTexture1 | kTexture2 | kTexture3)) ||
        (textures & (textures - 1)))
        return what + ": vertex format " + Hex(mesh.format) + " cannot be written";
    if (mesh.vertices.empty())
        return what + ": no vertices";
    const std::size_t count = mesh.vertices.size();
    if (mesh.indices.empty())
        return what + ": no indices";
    for (std::uint32_t i : mesh.indices)
        if (i >= count)
            return what + ": index " + std::to_string(i) + " out of range";
    for (const Group& g : mesh.groups)
        if (g.material < 0 || static_cast<std::size_t>(g.material) >= doc.materials.size())
            return what + ": group material out of range";
    // The binary table writes the group count as 16 bits.
    if (mesh.groups.size() > 0xFFFF)
        return what + ": too many groups";
    if (mesh.strip) {
        if (mesh.groups.size() > 1)
            return what + ": a strip takes one group";
        // At least three indices keeps indices.size() - 2 in Emit from wrapping.
        if (mesh.indices.size() < 3)
            return what + ": a strip needs three indices";
    } else {
        if (mesh.indices.size() % 3 != 0)
            return what + ": index count not a multiple of 3";
        if (mesh.groups.size() > 1) {
            std::uint64_t triangles = 0;
            for (const Group& g : mesh.groups)
                triangles += g.triangles;
            // The sum is 64-bit so large triangle counts cannot wrap. Once the counts match the
            // index total, the walk below stays inside the index list.
            if (triangles * 3 != mesh.indices.size())
                return what + ": group triangle counts do not add up to the index count";
            std::size_t next = 0;
            std::uint32_t base = 0;
            // Example: group 0 uses vertices 0 to 3, so its largest offset is 3 and base becomes
            // 4. If group 1 then uses index 2, it is rejected.
            for (const Group& g : mesh.groups) {
                std::uint32_t largest = 0;
                for (std::size_t n = 0; n < std::size_t{g.triangles} * 3; ++n, ++next) {
                    const std::uint32_t j = mesh.indices[next];
                    if (j < base)
                        return what + ": group vertices do not follow the group before";
                    // j >= base was checked above, so the subtraction cannot wrap.
                    largest = std::max(largest, j - base);
                }
                base += largest + 1;
            }
        }
    }
    for (const auto& entry : mesh.boneTable)
        for (std::uint32_t i : entry)
            if (i >= count)
                return what + ": bone table index out of range";
    if (mesh.skin) {
        const vekdoc::Skin& skin = *mesh.skin;
        // Bone and influence counts go through the binary I16, so they are capped at 0x7FFF.
        if (skin.bones.size() > 0x7FFF)
            return what + ": too many bones";
        for (int b : skin.bones)
            if (b < 0 || static_cast<std::size_t>(b) >= doc.frames.size())
                return what + ": bone frame out of range";
        // Influences are listed per mesh vertex, so their count must equal the vertex count.
        if (skin.vertices.size() != count)
            return what + ": skin vertex count differs from the mesh";
        for (const auto& v : skin.vertices) {
            if (v.size() > 0x7FFF)
                return what + ": too many influences";
            for (const Influence& i : v)
                if (i.bone < 0 || static_cast<std::size_t>(i.bone) >= skin.bones.size())
                    return what + ": influence bone out of range";
        }
    }
    return {};
}

// Checks cleaned names, since that is what gets written: "a\tb" and "a\nb" both clean to "a_b" and
// count as duplicates, as do two empty names, which both become "_". Each kind is checked
// separately, so a frame and a material may share a name.
std::string CheckNames(const std::vector<std::string>& names, const std::string& kind)
{
    std::set<std::string> seen;
    for (const std::string& n : names) {
        const std::string clean = CleanName(n);
        if (clean.size() > kMaxNameLength)
            return kind + " name too long";
        if (!seen.insert(clean).second)
            return "two " + kind + "s named " + clean;
    }
    return {};
}

template <typename T>
std::vector<std::string> NamesOf(const std::vector<T>& items)
{
    // Raw names; CheckNames does the cleaning.
    std::vector<std::string> names;
    for (const T& item : items)
        names.push_back(item.name);
    return names;
}

std::string CheckOther(const Document& doc)
{
    for (const vekdoc::Material& m : doc.materials) {
        for (const std::string& t : m.textures)
            if (CleanName(t).size() > kMaxNameLength)
                return "texture name too long";
        // An empty shader cleans to "_", so the length test is harmless for materials without one.
        if (CleanName(m.shader).size() > kMaxNameLength)
            return "shader name too long";
    }
    for (const vekdoc::Camera& c : doc.cameras) {
        const std::string what = "camera " + CleanName(c.name);
        if (c.kind != 0 && c.kind != 1)
            return what + ": kind must be 0 or 1";
        // -1 means no frame; anything else must index an existing frame.
        for (int f : {c.eyeFrame, c.targetFrame})
            if (f < -1 || f >= static_cast<int>(doc.frames.size()))
                return what + ": frame out of range";
        // Camera track times may repeat, unlike key times, but must not fall.
        for (const auto* track : {&c.lensTrack, &c.fieldOfViewTrack})
            for (std::size_t i = 1; i < track->size(); ++i)
                if ((*track)[i].time < (*track)[i - 1].time)
                    return what + ": track times do not rise";
    }
    for (const vekdoc::Light& l : doc.lights) {
        if (l.type < 0 || l.type > 2)
            return "light " + CleanName(l.name) + ": type must be 0 to 2";
        if (CleanName(l.bulbTexture).size() > kMaxNameLength)
            return "texture name too long";
    }
    // The clip count is a 16-bit word in the binary format.
    if (doc.clips.size() > 0xFFFF)
        return "too many clips";
    return {};
}

std::string CheckFrames(const Document& doc)
{
    if (doc.frames.empty())
        return "no frames";
    for (std::size_t i = 0; i < doc.frames.size(); ++i) {
        const vekdoc::Frame& f = doc.frames[i];
        const std::string what = "frame " + CleanName(f.name);
        // Requiring each parent to be an earlier frame also rules out cycles and lets Emit look
        // parents up by index.
        if (i == 0 && f.parent != -1)
            return what + ": the first frame is the root";
        if (i > 0 && (f.parent < 0 || static_cast<std::size_t>(f.parent) >= i))
            return what + ": the parent must be an earlier frame";
        // Each channel of each track is checked on its own; times are compared within a track,
        // never across tracks.
        for (const Track& t : f.tracks) {
            std::string r = CheckTimes(t.position, what);
            if (r.empty())
                r = CheckTimes(t.rotation, what);
            if (r.empty())
                r = CheckTimes(t.scale, what);
            if (!r.empty())
                return r;
        }
        if (f.mesh) {
            const std::string r = CheckMesh(doc, *f.mesh, what);
            if (!r.empty())
                return r;
        }
        if (f.morph) {
            const vekdoc::Morph& m = *f.morph;
            // Morph offsets address vertices through the bone table, so there must be one offset
            // per table entry.
            if (!f.mesh || f.mesh->boneTable.empty())
                return what + ": a morph needs a bone table";
            if (m.targets.size() > 0xFFFF)
                return what + ": too many morph targets";
            for (const MorphTarget& t : m.targets) {
                if (t.offsets.size() != f.mesh->boneTable.size())
                    return what + ": morph offsets differ from the bone table in number";
                if (!t.normals.empty() && t.normals.size() != t.offsets.size())
                    return what + ": morph normals differ from the offsets in number";
            }
            // Morph key times must rise strictly, and each weight must name an existing target.
            for (std::size_t i = 0; i < m.keys.size(); ++i) {
                if (i > 0 && !(m.keys[i].time > m.keys[i - 1].time))
                    return what + ": morph key times do not rise";
                if (m.keys[i].weights.size() > 0xFFFF)
                    return what + ": too many morph weights";
                for (const MorphWeight& w : m.keys[i].weights)
                    if (w.target < 0 || static_cast<std::size_t>(w.target) >= m.targets.size())
                        return what + ": morph target out of range";
            }
        }
    }
    return {};
}

bool Fail(const std::string& reason, std::string* error)
{
    // error may be null when the caller wants only the result.
    if (error != nullptr)
        *error = reason;
    return false;
}

} // namespace

std::string CleanName(std::string_view name)
{
    std::string s(name);
    // Any byte outside printable ASCII, including bytes of multi-byte UTF-8, becomes '_'.
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126)
            c = '_';
    // Leading spaces, quotes and ampersands and trailing ] [ = , ; " } and spaces are trimmed, so
    // " \"Arm\";" becomes "Arm".
    const std::size_t first = s.find_first_not_of(" \"&");
    if (first == std::string::npos)
        return "_";
    const std::size_t last = s.find_last_not_of("][=,;\"} ");
    // last < first happens when no character survives both trims; "&]" gives first = 1 and last =
    // 0 and therefore "_".
    if (last == std::string::npos || last < first)
        return "_";
    s = s.substr(first, last - first + 1);
    // "NULL" becomes "_NULL" and "NULLx" becomes "_NULLx", so a real name is never read as kNone;
    // shorter names such as "NUL" do not match.
    if (s.compare(0, 4, kNone) == 0)
        s.insert(0, "_");
    return s;
}

std::string CheckDocument(const Document& doc)
{
    // Returns the first message found, or an empty string when the document can be written. Name
    // checks run before the index and count checks.
    for (const std::string& r :
         {CheckNames(NamesOf(doc.frames), "frame"), CheckNames(NamesOf(doc.materials), "material"),
          CheckNames(NamesOf(doc.cameras), "camera"), CheckNames(NamesOf(doc.lights), "light")})
        if (!r.empty())
            return r;
    std::string r = CheckFrames(doc);
    if (r.empty())
        r = CheckOther(doc);
    return r;
}

bool WriteBinary(const Document& doc, std::vector<std::uint8_t>* out, std::string* error)
{
    // Cleared first, so every failure leaves *out empty.
    out->clear();
    const std::string reason = CheckDocument(doc);
    if (!reason.empty())
        return Fail(reason, error);
    // The body is emitted into its own emitter so that its chunk count is known before the header
    // is written.
    BinaryEmitter body;
    Emit(doc, body);
    if (!body.finite)
        return Fail("a number is not finite", error);
    BinaryEmitter file;
    file.U16(0); // header word
    file.Chunk(25);
    // The count is the body chunks plus the header's chunk 25. A document with one material and
    // one frame without a mesh or scale has four body chunks (2, 7, 8, 27), so 5 is written.
    file.U32(static_cast<std::uint32_t>(body.chunks + 1)); // the chunks before the end chunk
    file.bytes.insert(file.bytes.end(), body.bytes.begin(), body.bytes.end());
    // The end marker goes through I16 rather than Chunk, so it is not counted.
    file.I16(16);
    *out = std::move(file.bytes);
    return true;
}

bool WriteAscii(const Document& doc, std::string* out, std::string* error)
{
    // Cleared first, so every failure leaves *out empty.
    out->clear();
    const std::string reason = CheckDocument(doc);
    if (!reason.empty())
        return Fail(reason, error);
    AsciiEmitter body;
    Emit(doc, body);
    if (!body.finite)
        return Fail("a number is not finite", error);
    *out = "// vek\n";
    *out += "objects_count " + std::to_string(body.topLines + 1) + "\n";
    *out += body.text;
    *out += "//END\n";
    return true;
}

bool SaveBinary(const Document& doc, const std::string& path, std::string* error)
{
    std::vector<std::uint8_t> bytes;
    // The file is opened only after serialisation succeeds, so a failed check neither creates nor
    // truncates it.
    if (!WriteBinary(doc, &bytes, error))
        return false;
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Reports a file that could not be opened or written, since either leaves the stream not good.
    if (!file.good())
        return Fail("cannot write " + path, error);
    return true;
}

bool SaveAscii(const Document& doc, const std::string& path, std::string* error)
{
    std::string text;
    // The text is written in binary mode, so each line ends in a bare '\n'.
    if (!WriteAscii(doc, &text, error))
        return false;
    std::ofstream file(path, std::ios::binary);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!file.good())
        return Fail("cannot write " + path, error);
    return true;
}

} // namespace vekdoc
