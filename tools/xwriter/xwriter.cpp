/*
 * Turns an xdoc::Document into a DirectX .x file in either the text or the binary encoding. Both
 * writers first run CheckDocument, then build one tree of Node objects with Objects: an optional
 * Header, the top-level materials that meshes reference, the root frames with their children
 * nested inside, then the animation sets. An encoding-specific printer walks that tree.
 * WriteTextNode prints indented braces and lists ended by ';' and ','. WriteBinaryNode prints
 * tokens and merges neighbouring number items into single lists. The file header's encoding and
 * float width come from Options, and SaveText and SaveBinary only write a buffer that was produced
 * in full.
 */
#include "xwriter.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

#include "vekbytes.h"

namespace xdoc {

namespace {

// ---- One object tree for both encodings --------------------------------------------------------

struct Node;

// A run of data or a child: integers, floats, a string, a nested object, or a reference
// "{ name }".
struct Item
{
    // kind picks which of the fields below holds the data; the other fields stay empty.
    enum Kind { kInts, kFloats, kString, kChild, kReference } kind = kInts;
    std::vector<std::uint32_t> ints;
    std::vector<float> floats;
    std::string text;
    // A vector lets Item hold a Node while Node is still incomplete; Child always pushes exactly
    // one element, and both printers read only child[0].
    std::vector<Node> child; // one element for kChild
    // Only the text printer reads this; WriteBinaryNode ignores it.
    std::string comment;     // text encoding only, after the item's line
};

// type is the template name and name is the object name; an empty name writes nothing. Items keep
// the order in which they are written, and the builders return *this so calls chain, as in
// Ints({7}).Child(inner).
struct Node
{
    std::string type, name;
    std::vector<Item> items;

    // Each call adds one item: one line in text, wrapped after 16 values. In binary, neighbouring
    // Ints items merge into one integer list.
    Node& Ints(std::vector<std::uint32_t> v)
    {
        Item i;
        i.kind = Item::kInts;
        i.ints = std::move(v);
        items.push_back(std::move(i));
        return *this;
    }
    Node& Floats(std::vector<float> v, std::string comment = {})
    {
        Item i;
        i.kind = Item::kFloats;
        i.floats = std::move(v);
        i.comment = std::move(comment);
        items.push_back(std::move(i));
        return *this;
    }
    Node& String(const std::string& s)
    {
        Item i;
        i.kind = Item::kString;
        i.text = s;
        items.push_back(std::move(i));
        return *this;
    }
    Node& Child(Node n)
    {
        Item i;
        i.kind = Item::kChild;
        i.child.push_back(std::move(n));
        items.push_back(std::move(i));
        return *this;
    }
    Node& Reference(const std::string& name)
    {
        Item i;
        i.kind = Item::kReference;
        i.text = name;
        items.push_back(std::move(i));
        return *this;
    }
};

// Copies the 16 values in storage order, which is row-major with the translation in row 3.
std::vector<float> MatrixValues(const Matrix& m) { return std::vector<float>(m.m, m.m + 16); }

// Face colour, power, specular and emissive are each a separate float item, so text prints four
// lines while binary merges them into one list of 11 floats. TextureFilename is added only for a
// non-empty texture.
Node MaterialNode(const Material& m)
{
    Node n{"Material", m.name, {}};
    n.Floats({m.face[0], m.face[1], m.face[2], m.face[3]});
    n.Floats({m.power});
    n.Floats({m.specular[0], m.specular[1], m.specular[2]});
    n.Floats({m.emissive[0], m.emissive[1], m.emissive[2]});
    if (!m.texture.empty())
        n.Child(Node{"TextureFilename", "", {}}.String(m.texture));
    return n;
}

// Added only when doc.extras is set. It nests one object inside another and holds a string with
// braces and comment markers inside its quotes.
Node ExtraNode()
{
    Node inner{"ExtraInner", "", {}};
    inner.Floats({1.5f, 2.5f}).String("brace { } # // inside");
    Node n{"ExtraData", "extra", {}};
    n.Ints({7}).Child(std::move(inner));
    return n;
}

// Vertex count, then one float item per position, then face count, then each face. With two
// vertices, binary gives the integer list [2] and one float list of 6 values, unless
// oneListPerVertex splits it into two lists of 3.
Node MeshNode(const Document& doc, const Mesh& mesh)
{
    Node n{"Mesh", mesh.name, {}};
    n.Ints({static_cast<std::uint32_t>(mesh.positions.size())});
    for (size_t v = 0; v < mesh.positions.size(); ++v) {
        const Vec3& p = mesh.positions[v];
        // The comment is printed only in text, after the position's closing ','.
        n.Floats({p.x, p.y, p.z}, doc.extras ? "// vertex " + std::to_string(v) + " 99;" : std::string());
    }
    n.Ints({static_cast<std::uint32_t>(mesh.faces.size())});
    for (const auto& face : mesh.faces) {
        // Brace initialisation makes a vector with one element, the face's size, not size
        // elements; the indices are appended after it, so face {0,1,2} becomes {3,0,1,2}.
        std::vector<std::uint32_t> row{static_cast<std::uint32_t>(face.size())};
        row.insert(row.end(), face.begin(), face.end());
        n.Ints(std::move(row));
    }
    // The mesh's face lists are reused for the normals, which works because CheckDocument requires
    // one normal per vertex, so normal indices equal vertex indices.
    if (!mesh.normals.empty()) {
        Node normals{"MeshNormals", "", {}};
        normals.Ints({static_cast<std::uint32_t>(mesh.normals.size())});
        for (const Vec3& v : mesh.normals)
            normals.Floats({v.x, v.y, v.z});
        normals.Ints({static_cast<std::uint32_t>(mesh.faces.size())});
        for (const auto& face : mesh.faces) {
            std::vector<std::uint32_t> row{static_cast<std::uint32_t>(face.size())};
            row.insert(row.end(), face.begin(), face.end());
            normals.Ints(std::move(row));
        }
        n.Child(std::move(normals));
    }
    if (!mesh.uvs.empty()) {
        Node uvs{"MeshTextureCoords", "", {}};
        uvs.Ints({static_cast<std::uint32_t>(mesh.uvs.size())});
        for (const auto& uv : mesh.uvs)
            uvs.Floats({uv[0], uv[1]});
        n.Child(std::move(uvs));
    }
    if (doc.extras) {
        Node duplicates{"VertexDuplicationIndices", "", {}};
        duplicates.Ints(
            {static_cast<std::uint32_t>(mesh.positions.size()), static_cast<std::uint32_t>(mesh.positions.size())});
        for (size_t v = 0; v < mesh.positions.size(); ++v)
            duplicates.Ints({static_cast<std::uint32_t>(v)});
        n.Child(std::move(duplicates));
        n.Child(ExtraNode());
    }
    // Material count, face-index count, one material index per face, then one object per use,
    // given either as a "{ name }" reference or as an inline copy of the material.
    if (!mesh.materials.empty()) {
        Node list{"MeshMaterialList", "", {}};
        list.Ints(
            {static_cast<std::uint32_t>(mesh.materials.size()), static_cast<std::uint32_t>(mesh.faceMaterials.size())});
        for (std::uint32_t m : mesh.faceMaterials)
            list.Ints({m});
        for (const MaterialUse& use : mesh.materials) {
            // use.material is an index into doc.materials, and CheckDocument has already rejected
            // any index out of range.
            const Material& m = doc.materials[static_cast<size_t>(use.material)];
            if (use.reference)
                list.Reference(m.name);
            else
                list.Child(MaterialNode(m));
        }
        n.Child(std::move(list));
    }
    if (!mesh.skins.empty()) {
        Node header{"XSkinMeshHeader", "", {}};
        // The third value is the number of SkinWeights objects that follow.
        header.Ints({4, 8, static_cast<std::uint32_t>(mesh.skins.size())});
        n.Child(std::move(header));
        for (const SkinWeights& s : mesh.skins) {
            Node w{"SkinWeights", "", {}};
            // Bone name, vertex count, vertex indices, weights, then the offset matrix. In binary
            // the count and the indices merge into one integer list, and the weights and the
            // matrix merge into one float list unless oneListPerVertex keeps each float item
            // separate.
            w.String(s.bone).Ints({static_cast<std::uint32_t>(s.vertices.size())});
            for (std::uint32_t v : s.vertices)
                w.Ints({v});
            for (float f : s.weights)
                w.Floats({f});
            w.Floats(MatrixValues(s.offset));
            n.Child(std::move(w));
        }
    }
    return n;
}

// Prints the transform first, then the extra object, the meshes and the child frames. Children are
// found by scanning every frame for parent == index, so they come in document order. The recursion
// ends because each parent comes earlier than its child.
Node FrameNode(const Document& doc, int index)
{
    const Frame& f = doc.frames[static_cast<size_t>(index)];
    Node n{"Frame", f.name, {}};
    n.Child(Node{"FrameTransformMatrix", "", {}}.Floats(MatrixValues(f.matrix)));
    if (doc.extras)
        n.Child(ExtraNode());
    for (const Mesh& m : f.meshes)
        n.Child(MeshNode(doc, m));
    for (size_t c = 0; c < doc.frames.size(); ++c)
        if (doc.frames[c].parent == index)
            n.Child(FrameNode(doc, static_cast<int>(c)));
    return n;
}

// Each Animation first refers to its target frame by name, then lists its keys. In binary, the
// item {type,count} and the first key's {time,n} are neighbouring Ints items, so they merge: a
// position key at time 10 gives the integer list [2,1,10,3] and then the float list [x,y,z].
Node AnimationSetNode(const AnimationSet& set)
{
    Node n{"AnimationSet", set.name, {}};
    for (const Animation& a : set.animations) {
        Node animation{"Animation", "", {}};
        animation.Reference(a.target);
        for (const AnimationKey& k : a.keys) {
            Node key{"AnimationKey", "", {}};
            key.Ints({k.type, static_cast<std::uint32_t>(k.keys.size())});
            for (const Key& one : k.keys) {
                key.Ints({one.time, static_cast<std::uint32_t>(one.values.size())});
                key.Floats(one.values);
            }
            animation.Child(std::move(key));
        }
        n.Child(std::move(animation));
    }
    return n;
}

// The objects of the file in order.
std::vector<Node> Objects(const Document& doc)
{
    std::vector<Node> out;
    // The Header object is written only when extras is set, and before everything else.
    if (doc.extras)
        out.push_back(Node{"Header", "", {}}.Ints({1, 0, 1}));
    // A material referenced by any mesh is written once at the top level, in document order,
    // before the frames that refer to it; materials used only inline are not written there.
    std::vector<bool> referenced(doc.materials.size(), false);
    for (const Frame& f : doc.frames)
        for (const Mesh& m : f.meshes)
            for (const MaterialUse& use : m.materials)
                if (use.reference)
                    referenced[static_cast<size_t>(use.material)] = true;
    for (size_t i = 0; i < doc.materials.size(); ++i)
        if (referenced[i])
            out.push_back(MaterialNode(doc.materials[i]));
    // A negative parent marks a root; FrameNode nests every other frame inside its parent.
    for (size_t i = 0; i < doc.frames.size(); ++i)
        if (doc.frames[i].parent < 0)
            out.push_back(FrameNode(doc, static_cast<int>(i)));
    for (const AnimationSet& set : doc.animationSets)
        out.push_back(AnimationSetNode(set));
    return out;
}

// ---- Checks ---------------------------------------------------------------------------------

bool PlainName(const std::string& name)
{
    // An empty name fails, and so does any byte outside ASCII letters and digits; "Bone_1" fails
    // on the '_'.
    if (name.empty())
        return false;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

bool Finite(const float* v, size_t n)
{
    // With n == 0 the result is true, so an empty weight or value list passes.
    for (size_t i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

// ---- Text -----------------------------------------------------------------------------------

std::string Number(float f)
{
    char buffer[32];
    // Nine significant digits are enough to read any float back exactly; 0.1f prints as
    // 0.100000001.
    std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(f));
    return buffer;
}

// A wrap happens only when more values follow, so a 16-value matrix stays on one line, and a 17th
// value starts a new line.
constexpr size_t kNumbersPerLine = 16;

void WriteTextNode(const Node& n, int depth, std::string* out)
{
    // One space of indent per depth; an item's lines get one space more than its object.
    const std::string pad(static_cast<size_t>(depth), ' ');
    *out += pad + n.type;
    if (!n.name.empty())
        *out += " " + n.name;
    *out += " {\n";
    const std::string inner(static_cast<size_t>(depth + 1), ' ');
    for (const Item& item : n.items) {
        switch (item.kind) {
        case Item::kInts:
        case Item::kFloats: {
            const size_t count = item.kind == Item::kInts ? item.ints.size() : item.floats.size();
            std::string line = inner;
            for (size_t i = 0; i < count; ++i) {
                // Every value ends with ';' and the item ends with ','. The floats {1,2,3} at
                // depth 0 print as " 1;2;3;,", and an empty item prints only the ','.
                line += item.kind == Item::kInts ? std::to_string(item.ints[i]) : Number(item.floats[i]);
                line += ";";
                if ((i + 1) % kNumbersPerLine == 0 && i + 1 < count) {
                    *out += line + "\n";
                    line = inner;
                }
            }
            line += ",";
            if (!item.comment.empty())
                line += " " + item.comment;
            *out += line + "\n";
            break;
        }
        case Item::kString:
            *out += inner + "\"" + item.text + "\";\n";
            break;
        case Item::kChild:
            WriteTextNode(item.child[0], depth + 1, out);
            break;
        case Item::kReference:
            *out += inner + "{ " + item.text + " }\n";
            break;
        }
    }
    *out += pad + "}\n";
}

// Written only with extras, after the header line, ahead of the objects.
const char kTextTemplates[] = "# templates the file uses\n"
                              "template Header {\n"
                              " <3D82AB43-62DA-11cf-AB39-0020AF71E433>\n"
                              " WORD major;\n"
                              " WORD minor;\n"
                              " DWORD flags;\n"
                              "}\n"
                              "template Vector {\n"
                              " <3D82AB5E-62DA-11cf-AB39-0020AF71E433>\n"
                              " FLOAT x; // 1 2 3\n"
                              " FLOAT y;\n"
                              " FLOAT z;\n"
                              "}\n";

// ---- Binary ---------------------------------------------------------------------------------

enum : std::uint16_t {
    // Token codes of the binary .x encoding, each written as a little-endian 16-bit value.
    kTokenName = 1,
    kTokenString = 2,
    kTokenGuid = 5,
    kTokenIntegerList = 6,
    kTokenFloatList = 7,
    kTokenOpenBrace = 10,
    kTokenCloseBrace = 11,
    kTokenSemicolon = 20,
    kTokenTemplate = 31,
    kTokenWord = 40,
    kTokenDword = 41,
    kTokenFloat = 42,
};

// Appends to *out; floatBits chooses whether each float takes 4 or 8 bytes.
struct Bytes
{
    std::vector<std::uint8_t>* out;
    int floatBits;

    void U16(std::uint32_t v) { vekPutLe16(*out, v); }
    void U32(std::uint32_t v) { vekPutLe32(*out, v); }
    void F(float f)
    {
        // The float is widened to a double, and the low word is written before the high word, so
        // all 8 bytes come out little-endian: 1.0f gives U32(0), then U32(0x3FF00000).
        if (floatBits == 64) {
            const double d = f;
            std::uint64_t bits;
            std::memcpy(&bits, &d, sizeof bits);
            U32(static_cast<std::uint32_t>(bits));
            U32(static_cast<std::uint32_t>(bits >> 32));
        } else {
            std::uint32_t bits;
            std::memcpy(&bits, &f, sizeof bits);
            U32(bits);
        }
    }
    void Name(const std::string& s)
    {
        // A name token: its code, a 32-bit length, then the raw bytes with no terminator.
        U16(kTokenName);
        U32(static_cast<std::uint32_t>(s.size()));
        out->insert(out->end(), s.begin(), s.end());
    }
};

void WriteBinaryNode(const Node& n, const Options& options, Bytes* b)
{
    b->Name(n.type);
    if (!n.name.empty())
        b->Name(n.name);
    b->U16(kTokenOpenBrace);
    const std::vector<Item>& items = n.items;
    for (size_t i = 0; i < items.size();) {
        const Item& item = items[i];
        if (item.kind == Item::kInts || item.kind == Item::kFloats) {
            // A run of items of one kind is one list (floats: one per item when asked).
            size_t end = i + 1;
            // Neighbouring items of one kind collapse into a single list. With oneListPerVertex
            // each float item becomes its own list, while integer items still merge.
            const bool split = item.kind == Item::kFloats && options.oneListPerVertex;
            while (!split && end < items.size() && items[end].kind == item.kind)
                ++end;
            std::vector<std::uint32_t> ints;
            std::vector<float> floats;
            // Both vectors are filled, but only the one matching item.kind receives values, since
            // a number item holds ints or floats, never both.
            for (size_t k = i; k < end; ++k) {
                ints.insert(ints.end(), items[k].ints.begin(), items[k].ints.end());
                floats.insert(floats.end(), items[k].floats.begin(), items[k].floats.end());
            }
            if (item.kind == Item::kInts) {
                b->U16(kTokenIntegerList);
                b->U32(static_cast<std::uint32_t>(ints.size()));
                for (std::uint32_t v : ints)
                    b->U32(v);
            } else {
                b->U16(kTokenFloatList);
                b->U32(static_cast<std::uint32_t>(floats.size()));
                for (float f : floats)
                    b->F(f);
            }
            i = end;
            continue;
        }
        switch (item.kind) {
        case Item::kString:
            // The string token carries its own length and is followed by a separate semicolon
            // token.
            b->U16(kTokenString);
            b->U32(static_cast<std::uint32_t>(item.text.size()));
            b->out->insert(b->out->end(), item.text.begin(), item.text.end());
            b->U16(kTokenSemicolon);
            break;
        case Item::kChild:
            WriteBinaryNode(item.child[0], options, b);
            break;
        case Item::kReference:
            // A reference is written as open brace, name token, close brace.
            b->U16(kTokenOpenBrace);
            b->Name(item.text);
            b->U16(kTokenCloseBrace);
            break;
        // Number items were handled before the switch, so no case is needed for them here.
        default:
            break;
        }
        ++i;
    }
    b->U16(kTokenCloseBrace);
}

// Template token, name, brace, then a GUID token followed directly by 16 bytes, then three
// members, each made of a type token, a name and a semicolon.
void WriteBinaryTemplate(Bytes* b, const char* name, const char* const members[3], std::uint16_t memberType)
{
    b->U16(kTokenTemplate);
    b->Name(name);
    b->U16(kTokenOpenBrace);
    b->U16(kTokenGuid);
    for (int i = 0; i < 16; ++i)
        b->out->push_back(static_cast<std::uint8_t>(0x30 + i));
    for (int i = 0; i < 3; ++i) {
        b->U16(memberType);
        b->Name(members[i]);
        b->U16(kTokenSemicolon);
    }
    b->U16(kTokenCloseBrace);
}

// "xof 0303", a four-character encoding, then the float width. Options.encoding replaces the
// default when it is not empty, so the defaults give "xof 0303txt 0032" or "xof 0303bin 0064". Any
// floatBits other than 64 prints 0032.
std::string Header(const Options& options, const char* encoding)
{
    std::string h = "xof 0303";
    h += options.encoding.empty() ? encoding : options.encoding;
    h += options.floatBits == 64 ? "0064" : "0032";
    return h;
}

// Stores the reason only when error is non-null and always returns false, so callers can return it
// directly.
bool Fail(std::string* error, const std::string& reason)
{
    if (error)
        *error = reason;
    return false;
}

} // namespace

// Returns the first problem found: frames with their meshes in frame order, then materials, then
// animation values. An empty string means the document can be written.
std::string CheckDocument(const Document& doc)
{
    if (doc.frames.empty())
        return "the document has no frames";
    std::vector<std::string> names;
    for (size_t i = 0; i < doc.frames.size(); ++i) {
        const Frame& f = doc.frames[i];
        if (!PlainName(f.name))
            return "frame name '" + f.name + "' is not letters and digits";
        // Names are compared exactly against every earlier frame, so the cost grows with the
        // square of the frame count.
        for (const std::string& n : names)
            if (n == f.name)
                return "two frames are named '" + f.name + "'";
        names.push_back(f.name);
        // The parent must be negative or below the frame's own index, so frame 0 is always a root;
        // frame 2 may have parent 1 but not parent 2.
        if (f.parent >= static_cast<int>(i))
            return "frame '" + f.name + "' has a parent that is not an earlier frame";
        if (!Finite(f.matrix.m, 16))
            return "frame '" + f.name + "' has a matrix that is not finite";
        for (const Mesh& m : f.meshes) {
            // An empty mesh name is allowed and writes an anonymous Mesh.
            if (!m.name.empty() && !PlainName(m.name))
                return "mesh name '" + m.name + "' is not letters and digits";
            const size_t n = m.positions.size();
            for (const Vec3& p : m.positions)
                if (!Finite(&p.x, 3))
                    return "mesh '" + m.name + "' has a position that is not finite";
            for (const auto& face : m.faces)
                for (std::uint32_t v : face)
                    if (v >= n)
                        return "mesh '" + m.name + "' has a face index out of range";
            if (!m.normals.empty() && m.normals.size() != n)
                return "mesh '" + m.name + "' needs one normal per vertex";
            if (!m.uvs.empty() && m.uvs.size() != n)
                return "mesh '" + m.name + "' needs one texture coordinate per vertex";
            for (const Vec3& v : m.normals)
                if (!Finite(&v.x, 3))
                    return "mesh '" + m.name + "' has a normal that is not finite";
            for (const auto& uv : m.uvs)
                if (!Finite(uv.data(), 2))
                    return "mesh '" + m.name + "' has a texture coordinate that is not finite";
            if (!m.materials.empty() && m.faceMaterials.size() != m.faces.size())
                return "mesh '" + m.name + "' needs one material index per face";
            // With no materials this size is 0, so any entry in faceMaterials fails here.
            for (std::uint32_t i : m.faceMaterials)
                if (i >= m.materials.size())
                    return "mesh '" + m.name + "' has a material index out of range";
            for (const MaterialUse& use : m.materials)
                if (use.material < 0 || use.material >= static_cast<int>(doc.materials.size()))
                    return "mesh '" + m.name + "' uses a material that does not exist";
            for (const SkinWeights& s : m.skins) {
                if (s.vertices.size() != s.weights.size())
                    return "skin weights need one weight per vertex";
                for (std::uint32_t v : s.vertices)
                    if (v >= n)
                        return "skin weights name a vertex out of range";
                if (!Finite(s.weights.data(), s.weights.size()) || !Finite(s.offset.m, 16))
                    return "skin weights hold a number that is not finite";
            }
        }
    }
    for (const Material& m : doc.materials) {
        if (!PlainName(m.name))
            return "material name '" + m.name + "' is not letters and digits";
        if (!Finite(m.face, 4) || !std::isfinite(m.power) || !Finite(m.specular, 3) || !Finite(m.emissive, 3))
            return "material '" + m.name + "' holds a number that is not finite";
        // The text encoding writes strings between quotes without escaping.
        if (m.texture.find('"') != std::string::npos)
            return "texture name holds a double quote";
    }
    for (const AnimationSet& set : doc.animationSets)
        for (const Animation& a : set.animations)
            for (const AnimationKey& k : a.keys)
                for (const Key& one : k.keys)
                    if (!Finite(one.values.data(), one.values.size()))
                        return "an animation key is not finite";
    return {};
}

bool WriteText(const Document& doc, std::string* out, std::string* error, const Options& options)
{
    // Clearing first means a failure leaves the output empty.
    out->clear();
    const std::string reason = CheckDocument(doc);
    if (!reason.empty())
        return Fail(error, reason);
    std::string text = Header(options, "txt ") + "\n";
    // With extras a comment line and the template text come after the header line; readers pass
    // over both.
    if (doc.extras)
        text += "// written by xwriter 12 34\n" + std::string(kTextTemplates);
    for (const Node& n : Objects(doc))
        WriteTextNode(n, 0, &text);
    *out = std::move(text);
    return true;
}

bool WriteBinary(const Document& doc, std::vector<std::uint8_t>* out, std::string* error, const Options& options)
{
    out->clear();
    const std::string reason = CheckDocument(doc);
    if (!reason.empty())
        return Fail(error, reason);
    // Only the binary writer rejects other widths, since it actually encodes floats in 4 or 8
    // bytes.
    if (options.floatBits != 32 && options.floatBits != 64)
        return Fail(error, "floats are 32 or 64 bits");
    // The file is built in a local buffer and moved into *out only once it is complete.
    std::vector<std::uint8_t> bytes;
    const std::string header = Header(options, "bin ");
    bytes.insert(bytes.end(), header.begin(), header.end());
    Bytes b{&bytes, options.floatBits};
    if (doc.extras) {
        const char* const header_members[3] = {"major", "minor", "flags"};
        const char* const vector_members[3] = {"x", "y", "z"};
        WriteBinaryTemplate(&b, "Header", header_members, kTokenWord);
        WriteBinaryTemplate(&b, "Vector", vector_members, kTokenFloat);
    }
    for (const Node& n : Objects(doc))
        WriteBinaryNode(n, options, &b);
    *out = std::move(bytes);
    return true;
}

namespace {

bool Save(const std::string& path, const void* data, size_t size, std::string* error)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return Fail(error, "cannot create " + path);
    const bool written = std::fwrite(data, 1, size, f) == size;
    // fclose is checked as well, because buffered data may fail to reach the file only when the
    // file is closed.
    if (std::fclose(f) != 0 || !written)
        return Fail(error, "cannot write " + path);
    return true;
}

} // namespace

bool SaveText(const Document& doc, const std::string& path, std::string* error, const Options& options)
{
    std::string text;
    // The text is built in memory first, so a document that fails the check never opens or creates
    // the file.
    return WriteText(doc, &text, error, options) && Save(path, text.data(), text.size(), error);
}

bool SaveBinary(const Document& doc, const std::string& path, std::string* error, const Options& options)
{
    std::vector<std::uint8_t> bytes;
    return WriteBinary(doc, &bytes, error, options) && Save(path, bytes.data(), bytes.size(), error);
}

} // namespace xdoc
