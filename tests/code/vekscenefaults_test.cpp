// Scene files that are cut short, corrupted or inconsistent: each fails cleanly with its error
// code (or builds what it can, where that is the rule), never reading past its data.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "code/fake_direct3d.h"
#include "ivek.h"
#include "vekfile.h"
#include "vekframe.h"
#include "vekindex.h"
#include "vekload.h"
#include "vekmater.h"
#include "vekmesh.h"
#include "vekregistry.h"
#include "vekvertx.h"
#include "vekwriter.h"

namespace {

// ---- Binary files by hand -------------------------------------------------------------------

struct Bin
{
    // Every built file begins with a 16-bit zero, so the first chunk id sits at byte offset 2 and
    // `b` is never empty.
    Bin() { U16(0); }
    // Writes the low 16 bits of `v` little-endian, low byte first: 0x1234 gives 0x34 then 0x12.
    // Higher bits are dropped, so U16(0x10000) writes two zero bytes.
    Bin& U16(uint32_t v)
    {
        b += static_cast<char>(v & 0xFF);
        b += static_cast<char>((v >> 8) & 0xFF);
        return *this;
    }
    // Writes the low half, then the high half, so 32-bit values are little-endian too: 0x10000000
    // gives 00 00 00 10.
    Bin& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    Bin& F32(float f)
    {
        uint32_t v;
        // Copies the float's bit pattern into an integer so it can be written byte by byte with
        // U32.
        std::memcpy(&v, &f, 4);
        return U32(v);
    }
    // Writes the text, its 0 byte, and one more 0 byte when text plus terminator is odd. Every
    // string therefore fills an even number of bytes: "abc" takes 4, "abcd" takes 6, "NULL" takes
    // 6.
    Bin& Str(const std::string& s)
    {
        b += s;
        b += '\0';
        if ((s.size() + 1) % 2 != 0)
            b += '\0';
        return *this;
    }
    // A chunk id is a single 16-bit value. The chunk's fields follow it directly, with no length.
    Bin& Chunk(int id) { return U16(static_cast<uint32_t>(id)); }
    // Appends bytes with no terminator or padding, for data that is cut short or misaligned on
    // purpose.
    Bin& Raw(const std::string& bytes)
    {
        b += bytes;
        return *this;
    }
    // A frame without a mesh or animation, optionally under a parent.
    Bin& Node(const std::string& name, const std::string& vertices = "NULL", const std::string& indices = "NULL",
              const std::string& table = "NULL", const std::string& parent = "NULL")
    {
        // Chunk 27 holds twelve strings in a fixed order: name, table, vertices, indices, one
        // NULL, four more NULLs, parent, two NULLs. The parameters come in a different order from
        // the fields (vertices before table), so callers pass vertices second.
        Chunk(27).Str(name).Str(table).Str(vertices).Str(indices).Str("NULL");
        return Str("NULL").Str("NULL").Str("NULL").Str("NULL").Str(parent).Str("NULL").Str("NULL");
    }
    // A vertex object of n positions.
    Bin& Vertices(const std::string& name, uint32_t n)
    {
        // Chunk 24 is written as name, a 32-bit 1, the count n, then n positions of three floats
        // each. Vertex i sits at (i, 0, 0), so Vertices("v", 3) carries 36 bytes of positions.
        Chunk(24).Str(name).U32(1).U32(n);
        for (uint32_t i = 0; i < n; ++i)
            F32(static_cast<float>(i)).F32(0.0f).F32(0.0f);
        return *this;
    }
    std::string b;
};

// Each test loads bytes through a one-entry in-memory table named "memory.vek", so no file on disk
// is involved. The loader's report lines are captured for the checks.
class SceneFaultTest : public ::testing::Test
{
protected:
    // The reporter is installed globally before anything loads, so every report from the loader
    // lands in `reporter_.lines`.
    void SetUp() override
    {
        g_vekReporter = &reporter_;
        auto* table = new vekTableReader("memory");
        // The entry starts with no data. Load points it at the bytes of each case and clears it
        // again afterwards.
        table->AddEntry("memory.vek", nullptr, 0);
        engine_.m_namedGroup.m_tables.Append(table);
        // The entry is taken after AddEntry, so it addresses the one entry the table holds.
        entry_ = &table->m_entries[0];
        engine_.m_options.cpuSkinning = 1;
    }
    void TearDown() override
    {
        // Report lines are printed only for a failing test, to show why the loader refused or
        // accepted a case.
        if (HasFailure())
            for (const std::string& l : reporter_.lines)
                std::printf("report: %s\n", l.c_str());
        // The global is cleared so that nothing reports into `reporter_` after the fixture is
        // destroyed.
        g_vekReporter = nullptr;
    }

    // The bytes loaded as a scene file (read again every time).
    vekFile* Load(const std::string& bytes)
    {
        // Cleared first, so Reported only matches lines from this load.
        reporter_.lines.clear();
        // The entry borrows the caller's buffer. `bytes` must stay alive for the whole LoadFile
        // call.
        entry_->data = bytes.data();
        entry_->size = static_cast<int32_t>(bytes.size());
        // The kReload flag makes every call parse the bytes again, even though the name is always
        // the same.
        vekFile* file = engine_.m_loader.LoadFile("memory.vek", vekLoader::kReload);
        // The borrowed pointer is dropped as soon as the load returns, so no entry points into a
        // string that may then be freed.
        entry_->data = nullptr;
        entry_->size = 0;
        return file;
    }

    // The loader's reason for the last load, with a text.
    void ExpectFault(vekSceneFault fault) const
    {
        // On a mismatch, the loader's fault text is printed beside the two codes.
        EXPECT_EQ(engine_.m_loader.Fault(), fault) << engine_.m_loader.FaultText();
        // Every fault must come with a non-empty explanation, not just a code.
        EXPECT_STRNE(engine_.m_loader.FaultText(), "");
    }

    // Substring match over all captured lines of the last load. Any one matching line is enough.
    bool Reported(const std::string& text) const
    {
        for (const std::string& l : reporter_.lines)
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }

    fake::Reporter reporter_;
    ivekEngine engine_;
    vekTableEntry* entry_ = nullptr;
};

// One malformed file and the fault code and report line it must produce.
struct FaultCase
{
    const char* name;
    std::string bytes;
    vekSceneFault fault;
    // An empty string means only the common abort line is checked.
    const char* report; // besides "File Loading Aborted"
};

using F = vekSceneFault;

TEST_F(SceneFaultTest, BinaryFilesThatFail)
{
    // 3000 characters, used as a single name longer than the loader accepts for one string.
    const std::string big(3000, 'a');
    // Examples of how the cases are malformed. "chunk type cut short" leaves one byte (0x10) where
    // a 2-byte id belongs. "string without its pad byte" writes "AB" plus its 0, three bytes in
    // all, and then ends with no pad. "bone table index out of range" refers to vertex 3 of a
    // 3-vertex object, whose valid indices are 0 to 2. "skin vertex count beyond the data" claims
    // 0xFFFFFFFF vertices.
    const FaultCase cases[] = {
        {"unknown chunk", Bin().Node("A").Chunk(6).b, F::kUnknownData, "Unknown data type<vekloadb,1133>"},
        {"only the end chunk", Bin().Chunk(16).b, F::kNoFrames, ""},
        {"chunk type cut short", Bin().Node("A").Raw("\x10").b, F::kTruncated, ""},
        {"vertex count beyond the data", Bin().Chunk(24).Str("v").U32(1).U32(0x10000000).b, F::kCountOutOfRange,
         "Could not init vertex object<vekloadb,280>"},
        {"index count beyond the data", Bin().Chunk(29).Str("i").U32(1000).U32(0).b, F::kCountOutOfRange,
         "Could not init index object<vekloadb,355>"},
        {"strip without indices", Bin().Chunk(30).Str("s").U32(0).b, F::kCountOutOfRange,
         "Could not init index object<vekloadb,390>"},
        {"key list without its end", Bin().Chunk(7).Str("p").F32(0).F32(1).F32(2).F32(3).F32(5).b, F::kTruncated, ""},
        {"key cut inside its values", Bin().Chunk(8).Str("r").F32(0).F32(1).b, F::kTruncated, ""},
        {"string longer than the line", Bin().Chunk(27).Str(big).b, F::kCountOutOfRange, ""},
        {"string without its pad byte", Bin().Node("A").Chunk(27).Raw(std::string("AB\0", 3)).b, F::kTruncated, ""},
        {"bone table index out of range", Bin().Vertices("v", 3).Chunk(28).U32(1).U32(1).U32(3).Node("A").b,
         F::kIndexOutOfRange, ""},
        {"bone table before any vertex object", Bin().Chunk(28).U32(0).Node("A").b, F::kMissingObject, ""},
        {"bone count beyond the data", Bin().Vertices("v", 3).Chunk(28).U32(0x40000000).Node("A").b,
         F::kCountOutOfRange, ""},
        {"skin bone outside the block",
         Bin().Node("A").Chunk(26).Str("k").U16(1).Str("A").U32(1).U16(1).U16(1).F32(1.0f).b, F::kIndexOutOfRange, ""},
        {"negative skin bone count", Bin().Node("A").Chunk(26).Str("k").U16(0xFFFF).b, F::kCountOutOfRange, ""},
        {"negative influence count", Bin().Node("A").Chunk(26).Str("k").U16(0).U32(1).U16(0x8000).b,
         F::kCountOutOfRange, ""},
        {"skin vertex count beyond the data", Bin().Node("A").Chunk(26).Str("k").U16(0).U32(0xFFFFFFFF).b,
         F::kCountOutOfRange, ""},
        {"morph key of a missing channel",
         Bin().Node("A").Chunk(33).Str("m").U16(0).U32(1).F32(0).U16(1).U16(0).F32(1.0f).b, F::kIndexOutOfRange, ""},
        {"kept vertices beyond their channel",
         Bin().Node("A").Chunk(34).Str("m").U16(1).Str("A").U32(0).U16(1).U32(1).U32(0).U32(0).U32(2).b,
         F::kIndexOutOfRange, ""},
        {"missing vertex object", Bin().Node("A", "nothere").b, F::kMissingObject,
         "Vertex reference not found<vekloadb,894>"},
        {"missing index object", Bin().Node("A", "NULL", "nothere").b, F::kMissingObject,
         "Index reference not found<vekloadb,913>"},
        {"missing applied-material table", Bin().Node("A", "NULL", "NULL", "nothere").b, F::kMissingObject,
         "Applied material table reference not found<vekloadb,874>"},
        {"missing material", Bin().Chunk(32).Str("t").U16(1).U32(1).Str("M").Node("A").b, F::kMissingObject,
         "Material reference not found<vekloadb,585>"},
        {"missing morph target", Bin().Chunk(10).Str("mk").F32(0).Str("v").F32(-1).Node("A").b, F::kMissingObject,
         "Morph target not found<vekloadb,186>"},
        {"clip count beyond the data", Bin().Node("A").Chunk(13).U16(100).U32(0).b, F::kCountOutOfRange, ""},
        {"camera track beyond the data",
         Bin().Node("A").Chunk(36).Str("c").U16(2).F32(1).F32(2).F32(3).F32(4).U32(0x7FFFFFFF).b, F::kCountOutOfRange,
         ""},
        {"missing parent", Bin().Node("A", "NULL", "NULL", "NULL", "B").b, F::kMissingObject,
         "Parent frame not found<vekloads,330>"},
        {"two top frames", Bin().Node("A").Node("B").b, F::kNotOneTree, "Two top frames found<vekloads,376>"},
    };
    // Taken once before the loop. Each case must leave the global frame registry at this count, so
    // frames built before a failure must be undone.
    const int frames = g_frameRegistry.Count();
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A failed load returns no file at all, not a partial one.
        EXPECT_EQ(Load(c.bytes), nullptr);
        ExpectFault(c.fault);
        // Every failure, whatever its cause, also reports the common abort line.
        EXPECT_TRUE(Reported("File Loading Aborted<vekload,324>"));
        // Tests the first character, since an empty `report` means there is no extra line to look
        // for.
        if (*c.report) {
            EXPECT_TRUE(Reported(c.report));
        }
        // Nothing of the failed parse or build is left behind.
        EXPECT_EQ(g_frameRegistry.Count(), frames);
        // The failed file must not be left behind as loaded either.
        EXPECT_EQ(engine_.m_loader.GetLoadedFile(0), nullptr);
    }
    // Two top frames are named.
    Load(Bin().Node("first").Node("second").b);
    // A second load of a two-top-frame file, checking that the report names both offending frames.
    EXPECT_TRUE(Reported("first"));
    EXPECT_TRUE(Reported("second"));
}

TEST_F(SceneFaultTest, BinaryFilesThatLoad)
{
    // Complete chunks without the end chunk.
    vekFile* file = Load(Bin().Node("A").b);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::string(file->GetRoot()->GetName()), "A");
    // Each file is released before the next load, so frames from one case never mix with another.
    file->Release(true);
    // Names of odd and even lengths, each followed by its 0 byte and a pad byte as needed.
    file =
        Load(Bin().Node("abc").Node("abcd", "NULL", "NULL", "NULL", "abc").Node("x", "NULL", "NULL", "NULL", "abcd").b);
    ASSERT_NE(file, nullptr);
    EXPECT_NE(file->FindFrame("abcd"), nullptr);
    EXPECT_EQ(std::string(file->FindFrame("x")->GetParent()->GetName()), "abcd");
    file->Release(true);
}

// ---- ASCII files by hand --------------------------------------------------------------------

std::string Node(const std::string& name, const std::string& table = "NULL", const std::string& vertices = "NULL",
                 const std::string& indices = "NULL", const std::string& skin = "NULL",
                 const std::string& parent = "NULL", const std::string& position = "NULL")
{
    // The text node has eleven lines between the braces: table, vertices, indices, skin, position,
    // three NULLs, parent, two NULLs. This is a different field order from the binary chunk.
    return "node " + name + "\n{\n" + table + "\n" + vertices + "\n" + indices + "\n" + skin + "\n" + position +
           "\nNULL\nNULL\nNULL\n" + parent + "\nNULL\nNULL\n};\n";
}

// A complete material block: three texture lines, four colour lines, then a last line of two
// numbers.
const char kMaterial[] = "material M\n{\nNULL\nNULL\nNULL\n1, 1, 1, 1\n1, 1, 1, 1\n0, 0, 0, 0\n0, 0, 0, 0\n0, 1\n};\n";
// Six vertices. The first three sit at x 0 to 1 and the last three at x 2 to 3, so the two
// triangles of a two-group mesh use disjoint vertices.
const char kSixVertices[] = "vertex V\n0, 0, 0\n1, 0, 0\n0, 1, 0\n2, 0, 0\n3, 0, 0\n2, 1, 0\n};\n";

// Adds the header line and the "//END" trailer. The cases that must end mid-object build their
// text without it.
std::string Text(const std::string& body) { return "// scene\n" + body + "//END\n"; }

TEST_F(SceneFaultTest, AsciiFilesThatFail)
{
    // The first five cases stop inside an object with no "//END". The others are complete files
    // with a bad value: letters where an index count belongs, a 20-digit count that does not fit
    // an integer, a count of -1, or a reference that no object defines.
    const FaultCase cases[] = {
        {"ends inside a material", "// scene\nmaterial M\n{\nNULL\nNULL\nNULL\n1, 1, 1, 1\n", F::kTruncated, ""},
        {"ends inside an applied-material table", std::string("// scene\n") + kMaterial + "materialgroup T\n{\n1 M\n",
         F::kTruncated, ""},
        {"ends inside a vertex object", "// scene\nvertex V\n0, 0, 0\n", F::kTruncated, ""},
        {"ends inside a key list", "// scene\nposkey P\n0, 1, 2, 3\n", F::kTruncated, ""},
        {"ends inside an animation block",
         "// scene\n" + Node("A") + "anim\n{\nclip 0\n{\n0, 0, 10, 30, 100, 0, 0, 0, 0, 0, 0, 0, 0\n}\n", F::kTruncated,
         ""},
        {"animation block closed before a record", Text(Node("A") + "anim\n};\n"), F::kCountOutOfRange, ""},
        {"six lines without a number", Text("index I\n{\na\nb\nc\nd\ne\n1\n};\n" + Node("A")), F::kMissingNumber, ""},
        {"key list closed inside a key", Text("poskey P\n0, 1\n};\n" + Node("A")), F::kMissingNumber, ""},
        {"count beyond an integer", Text("skinning S\n1\nA\n99999999999999999999\n1, 0, 1\n};\n" + Node("A")),
         F::kCountOutOfRange, ""},
        {"negative count", Text("skinning S\n-1\n" + Node("A")), F::kCountOutOfRange, ""},
        {"skin bone outside the block", Text("skinning S\n1\nA\n1\n1, 1, 1\n};\n" + Node("A")), F::kIndexOutOfRange,
         ""},
        {"bone table index out of range", Text("vertex V\n0, 0, 0\n *\n1\n1, 1\n};\n" + Node("A")), F::kIndexOutOfRange,
         ""},
        {"morph key of a missing channel", Text(Node("A") + "morphing M\n0\n1\n0, 1\n0, 1\n"), F::kIndexOutOfRange, ""},
        {"missing morph target", Text("morphkey K\n0, V\n};\n" + Node("A")), F::kMissingObject, ""},
        {"missing skinning", Text(Node("A", "NULL", "NULL", "NULL", "S")), F::kMissingObject,
         "Skinning reference not found<vekloada,1306>"},
        {"missing vertex object", Text(Node("A", "NULL", "V")), F::kMissingObject, ""},
        {"missing material", Text("materialgroup T\n{\n1 M\n};\n" + Node("A")), F::kMissingObject, ""},
        {"no frames", "// scene\n//END\n", F::kNoFrames, ""},
        {"missing parent", Text(Node("A", "NULL", "NULL", "NULL", "NULL", "B")), F::kMissingObject,
         "Parent frame not found<vekloads,330>"},
        {"root after a frame it adopts",
         Text(Node("A") + "node B\n{\nNULL\nNULL\nNULL\nNULL\nNULL\nNULL\nNULL\nNULL\nNULL\nA\nNULL\n};\n"),
         F::kNotOneTree, "Two top frames found<vekloads,376>"},
    };
    // As for binary files, no frame of a refused ASCII file may stay registered.
    const int frames = g_frameRegistry.Count();
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Load(c.bytes), nullptr);
        ExpectFault(c.fault);
        EXPECT_TRUE(Reported("File Loading Aborted<vekload,324>"));
        if (*c.report) {
            EXPECT_TRUE(Reported(c.report));
        }
        EXPECT_EQ(g_frameRegistry.Count(), frames);
    }
}

// ---- The scene build ------------------------------------------------------------------------

std::vector<vekMesh*> MeshesOf(const vekFrame* frame)
{
    // Asks for mesh 0, 1, 2 and so on until GetMesh returns null. dynamic_cast yields null for any
    // frame mesh that is not a vekMesh.
    std::vector<vekMesh*> meshes;
    for (int i = 0; vekFrameMesh* m = frame->GetMesh(i); ++i)
        meshes.push_back(dynamic_cast<vekMesh*>(m));
    return meshes;
}

std::vector<uint32_t> Indices(const vekMesh* m)
{
    // Copies exactly `m_count` indices out of the mesh's index buffer.
    return std::vector<uint32_t>(m->m_indexBuffer->m_indices, m->m_indexBuffer->m_indices + m->m_indexBuffer->m_count);
}

struct BuildCase
{
    const char* name;
    std::string text;
    // When `report` is empty the file must load and `check` (if set) runs on it. Otherwise the
    // load must fail with kBadMesh and this line.
    const char* report; // empty: the file loads
    std::function<void(vekFile*)> check;
};

TEST_F(SceneFaultTest, MeshBuild)
{
    // The material plus the six vertices that most build cases share.
    const std::string twoGroups = std::string(kMaterial) + kSixVertices;
    const BuildCase cases[] = {
        {"two materials",
         twoGroups + "index I\n0, 1, 2\n3, 4, 5\n};\nmaterialgroup T\n{\n1 M\n1 M\n};\n" + Node("A", "T", "V", "I"), "",
         [](vekFile* f) {
             // The six indices split into two groups of one triangle each, and each group becomes
             // its own mesh.
             const std::vector<vekMesh*> meshes = MeshesOf(f->FindFrame("A"));
             ASSERT_EQ(meshes.size(), 2u);
             for (const vekMesh* m : meshes) {
                 // Each mesh keeps only the three vertices its triangle uses, and its indices are
                 // renumbered from 0. So source indices 3, 4, 5 become 0, 1, 2.
                 EXPECT_EQ(m->m_vertexBuffer->m_count, 3);
                 EXPECT_EQ(Indices(m), (std::vector<uint32_t>{0, 1, 2}));
             }
             // The second mesh's vertex 0 is source vertex 3 at (2, 0, 0), which shows that the
             // vertices were split in order and not shared.
             const float* p = reinterpret_cast<const float*>(meshes[1]->m_vertexBuffer->ElementAt(0, VEK_VE_POSITION));
             EXPECT_EQ(p[0], 2.0f);
         }},
        {"group below its base",
         twoGroups + "index I\n0, 1, 2\n2, 3, 4\n};\nmaterialgroup T\n{\n1 M\n1 M\n};\n" + Node("A", "T", "V", "I"),
         "Multi material mesh has unaligned vertices<vekloads,106>", nullptr},
        {"groups beyond the indices",
         twoGroups + "index I\n0, 1, 2\n3, 4, 5\n};\nmaterialgroup T\n{\n1 M\n2 M\n};\n" + Node("A", "T", "V", "I"),
         "Multi material mesh has unaligned vertices<vekloads,106>", nullptr},
        {"index beyond the vertices",
         twoGroups + "index I\n0, 1, 6\n};\nmaterialgroup T\n{\n1 M\n};\n" + Node("A", "T", "V", "I"),
         "Multi material mesh has unaligned vertices<vekloads,106>", nullptr},
        {"vertices without indices", twoGroups + "materialgroup T\n{\n1 M\n};\n" + Node("A", "T", "V"), "",
         [](vekFile* f) { EXPECT_TRUE(MeshesOf(f->FindFrame("A")).empty()); }},
        {"strip", twoGroups + "WORDS I\n9, 0, 1, 2, 3\n};\nmaterialgroup T\n{\n2 M\n};\n" + Node("A", "T", "V", "I"),
         "",
         [](vekFile* f) {
             // With "strip" the group's count of 2 is triangles of a strip, so 2 triangles need 4
             // indices: 0, 1, 2, 3. The leading 9 is left as it stands in the data.
             const std::vector<vekMesh*> meshes = MeshesOf(f->FindFrame("A"));
             ASSERT_EQ(meshes.size(), 1u);
             // Strip meshes are marked with `m_stripQuad` 1, as the scene-file tests check for
             // strips.
             EXPECT_EQ(meshes[0]->m_stripQuad, 1);
             EXPECT_EQ(Indices(meshes[0]), (std::vector<uint32_t>{0, 1, 2, 3}));
         }},
        {"strip too short",
         twoGroups + "WORDS I\n2, 0, 1\n};\nmaterialgroup T\n{\n1 M\n};\n" + Node("A", "T", "V", "I"), "",
         [](vekFile* f) { EXPECT_TRUE(MeshesOf(f->FindFrame("A")).empty()); }},
        {"default material", std::string(kSixVertices) + "index I\n0, 1, 2\n};\n" + Node("A", "NULL", "V", "I"), "",
         [](vekFile* f) {
             // With NULL for the table, the mesh gets a built-in material: diffuse red 0.5 and
             // specular red 1.
             const std::vector<vekMesh*> meshes = MeshesOf(f->FindFrame("A"));
             ASSERT_EQ(meshes.size(), 1u);
             ASSERT_NE(meshes[0]->m_material, nullptr);
             EXPECT_EQ(meshes[0]->m_material->m_diffuse.r, 0.5f);
             EXPECT_EQ(meshes[0]->m_material->m_specular.r, 1.0f);
         }},
        {"texture names outside the texture folder",
         std::string("material M\n{\n../up.bmp\n/etc/t.bmp\nsub/ok.bmp\n1, 1, 1, 1\n1, 1, 1, 1\n0, 0, 0, 0\n0, 0, 0, "
                     "0\n0, 1\n};\n") +
             kSixVertices + "index I\n0, 1, 2\n};\nmaterialgroup T\n{\n1 M\n};\n" + Node("A", "T", "V", "I") +
             "light L\n{\n0\n0, 0, 0\n0, 0, 0\n1, 1, 1\n1\n1\n1\n0\n0\n0\n0\n1\n0\n0\nc:/bulb.tga\n};\n",
         "",
         [](vekFile* f) {
             // Texture names that climb out with "../" or start at the root are expected to come
             // out empty. A relative path below the folder, "sub/ok.bmp", is kept.
             const std::vector<vekMesh*> meshes = MeshesOf(f->FindFrame("A"));
             ASSERT_EQ(meshes.size(), 1u);
             const vekMaterial* m = meshes[0]->m_material;
             EXPECT_EQ(m->m_textureNames[0], "");
             EXPECT_EQ(m->m_textureNames[1], "");
             EXPECT_EQ(m->m_textureNames[2], "sub/ok.bmp");
             ASSERT_EQ(f->m_lights.size(), 1u);
             // The light's bulb texture, given with a drive prefix, is blanked by the same rule.
             EXPECT_EQ(f->m_lights[0].bulbTextureName, "");
         }},
        {"key list closed without its end time",
         "poskey P\n0, 1, 2, 3\n};\n" + Node("A", "NULL", "NULL", "NULL", "NULL", "NULL", "P"), "",
         [](vekFile* f) {
             // The key list "0, 1, 2, 3" is one key: time 0 and value (1, 2, 3). The block closes
             // without an end time, and the single key is still kept.
             const vekFrame* a = f->FindFrame("A");
             ASSERT_NE(a->m_set, nullptr);
             const vekAnimTrack* t = a->m_set->GetTrack(0);
             ASSERT_EQ(t->m_positionKeys.Count(), 1);
             // The y of the value is the third number on the line, 2.
             EXPECT_EQ(t->m_positionKeys.At(0)->value.y, 2.0f);
         }},
        {"lens numbers after frame names with digits",
         Node("Cam01") + Node("Cam02", "NULL", "NULL", "NULL", "NULL", "Cam01") +
             "camera3 C\n{\n1\nCam01\nCam02\n2, 300, 0.5, 0.25\n1\n0, 0.5\n0\n};\n",
         "",
         [](vekFile* f) {
             // The camera names frames "Cam01" and "Cam02". The digits in those names must not be
             // taken as numbers, so near, far, lens and field of view come only from the "2, 300,
             // 0.5, 0.25" line.
             ASSERT_EQ(f->CameraParamsCount(), 1);
             const vekCameraParams* c = f->GetCameraParams(0);
             EXPECT_EQ(c->eyeFrame, f->FindFrame("Cam01"));
             EXPECT_EQ(c->targetFrame, f->FindFrame("Cam02"));
             EXPECT_EQ(c->nearPlane, 2.0f);
             EXPECT_EQ(c->farPlane, 300.0f);
             EXPECT_EQ(c->lens, 0.5f);
             EXPECT_EQ(c->fieldOfView, 0.25f);
             // One lens key, taken from the "0, 0.5" line after the count of 1.
             EXPECT_EQ(c->lensTrack.Count(), 1);
         }},
    };
    // The mesh registry is checked as well as frames, because meshes split from a refused mesh
    // must also be undone.
    const int frames = g_frameRegistry.Count();
    const int meshes = g_meshRegistry.Count();
    for (const BuildCase& c : cases) {
        SCOPED_TRACE(c.name);
        vekFile* file = Load(Text(c.text));
        // Every case with a report line must fail.
        if (*c.report) {
            // Every refused build here is a mesh whose groups or indices leave its vertices.
            EXPECT_EQ(file, nullptr);
            ExpectFault(F::kBadMesh);
            EXPECT_TRUE(Reported(c.report));
        } else {
            ASSERT_NE(file, nullptr);
            // `check` is null for refused cases and may be empty for loaded ones.
            if (c.check)
                c.check(file);
            // Released before the registry checks, so a loaded case must return both counts to
            // where they were too.
            file->Release(true);
        }
        EXPECT_EQ(g_frameRegistry.Count(), frames);
        EXPECT_EQ(g_meshRegistry.Count(), meshes);
    }
}

TEST_F(SceneFaultTest, AsciiStreams)
{
    // An index block longer than its first allocation; vertices of the fixed layouts.
    std::string indices = "index I\n";
    // 2600 indices cycling 0, 1, 2, ten to a line. This is more than the block's first allocation,
    // so the reader has to grow it.
    for (int i = 0; i < 2600; ++i)
        indices += std::to_string(i % 3) + (i % 10 == 9 ? "\n" : ", ");
    indices += "};\n";
    // A fixed-layout vertex block with eight numbers per vertex. The second vertex writes 15 as
    // "1.5e+1", so exponent notation must parse.
    const std::string fixed = "XS0VERTEX1 V\n0, 0, 0, 0, 0, 1, 0.5, 0.25\n1.5e+1, 0, 0, 0, 0, 1, 1, 0\n};\n";
    const std::string text = Text(indices + fixed);
    vekLoader& loader = engine_.m_loader;
    // Reads the text directly, bypassing LoadFile, to inspect the parsed objects before any scene
    // is built.
    loader.OpenMemory(text.data(), static_cast<int32_t>(text.size()));
    // The object lists must exist before ReadVekText fills them.
    loader.AllocateChunkLists();
    ASSERT_TRUE(loader.ReadVekText());
    const vekIndexBuffer* ib = loader.m_indexObjects->First()->object;
    ASSERT_EQ(ib->m_count, 2600);
    // The last index is 2599 % 3 = 1, the value written in the last position.
    EXPECT_EQ(ib->m_indices[2599], 2599u % 3);
    const vekVertexArray* va = loader.m_vertexObjects->First()->object;
    ASSERT_EQ(va->m_count, 2);
    EXPECT_EQ(va->m_format, 0x103u);
    EXPECT_EQ(reinterpret_cast<const float*>(va->ElementAt(1, VEK_VE_POSITION))[0], 15.0f);
    // Texture 0 of vertex 0 is (0.5, 0.25), the seventh and eighth numbers of its line.
    EXPECT_EQ(reinterpret_cast<const float*>(va->ElementAt(0, VEK_VE_TEXTURE0))[1], 0.25f);
    // Freed and reset in this order, since this test opened the memory and allocated the lists
    // itself.
    loader.FreeChunkLists();
    loader.Reset(false);
}

// ---- Every cut of a whole file --------------------------------------------------------------

vekdoc::Document SmallScene()
{
    // A small scene that uses most object kinds: a textured material, an animated root, a skinned
    // and morphed two-group mesh with a bone table, a camera tied to a frame, a light and one
    // clip. Cutting its written files tests many chunk kinds.
    vekdoc::Document d;
    vekdoc::Material m;
    m.name = "M";
    m.textures[0] = "t.bmp";
    d.materials.push_back(m);
    vekdoc::Frame root;
    root.name = "root";
    root.tracks.resize(1);
    root.tracks[0].position = {{0.0f, {0, 0, 0}, {}}, {10.0f, {0, 5, 0}, {}}};
    d.frames.push_back(root);
    vekdoc::Frame body;
    body.name = "body";
    body.parent = 0;
    vekdoc::Mesh mesh;
    mesh.format = vekdoc::kPosition | vekdoc::kNormal | vekdoc::kTexture1;
    mesh.vertices.resize(6);
    for (int i = 0; i < 6; ++i)
        mesh.vertices[i].position = {static_cast<float>(i), static_cast<float>(i % 2), 0.0f};
    mesh.indices = {0, 1, 2, 3, 4, 5};
    // Two groups of one triangle each with material 0, covering the six indices.
    mesh.groups = {{0, 1}, {0, 1}};
    mesh.boneTable = {{0}, {1, 2}, {3}, {4}, {5}};
    vekdoc::Skin skin;
    skin.bones = {0, 1};
    // Every vertex is weighted half to skin bone 0 and half to skin bone 1, that is frames root
    // and body.
    skin.vertices.assign(6, {{0, 0.5f}, {1, 0.5f}});
    mesh.skin = skin;
    body.mesh = mesh;
    vekdoc::Morph morph;
    // One morph target of five offsets, each (0, 0, 1), with no normals.
    morph.targets.push_back({std::vector<vekdoc::Vec3>(5, {0.0f, 0.0f, 1.0f}), {}});
    morph.keys = {{0.0f, {{0, 0.5f}}}};
    body.morph = morph;
    d.frames.push_back(body);
    vekdoc::Camera c;
    c.name = "C";
    c.kind = 1;
    c.eyeFrame = 1;
    c.lensTrack = {{0.0f, 1.0f}};
    d.cameras.push_back(c);
    vekdoc::Light l;
    l.name = "L";
    d.lights.push_back(l);
    d.clips.push_back({});
    return d;
}

TEST_F(SceneFaultTest, EveryCutFailsCleanly)
{
    std::vector<uint8_t> bytes;
    std::string text, error;
    ASSERT_TRUE(vekdoc::WriteBinary(SmallScene(), &bytes, &error)) << error;
    ASSERT_TRUE(vekdoc::WriteAscii(SmallScene(), &text, &error)) << error;
    const std::string binary(bytes.begin(), bytes.end());

    const int frames = g_frameRegistry.Count();
    // The cast gives both addresses the same type, const std::string*, so the braced list can be
    // deduced.
    for (const std::string* whole : {&binary, static_cast<const std::string*>(&text)}) {
        int loaded = 0;
        // Every prefix from 1 byte to one short of the whole file is loaded.
        for (size_t n = 1; n < whole->size(); ++n) {
            vekFile* file = Load(whole->substr(0, n));
            // A prefix may load when it ends exactly after a complete object. Each loaded file is
            // released at once.
            if (file) {
                ++loaded;
                file->Release(true);
            } else {
                // `n` is streamed so that a failure names the prefix length that caused it.
                EXPECT_TRUE(Reported("File Loading Aborted<vekload,324>")) << n;
                EXPECT_NE(engine_.m_loader.Fault(), F::kNone) << n;
            }
        }
        // At least one cut must still load, for example the binary file without its end chunk.
        EXPECT_GT(loaded, 0);
        // After all the cuts of one format, no frame remains registered.
        EXPECT_EQ(g_frameRegistry.Count(), frames);
    }
    // Without the end chunk the file is whole; one byte less cuts its last chunk.
    vekFile* file = Load(binary.substr(0, binary.size() - 2));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->AnimClipCount(), 1);
    file->Release(true);
    // Dropping 3 bytes also cuts the last real chunk, so the load must fail.
    EXPECT_EQ(Load(binary.substr(0, binary.size() - 3)), nullptr);
    // An ASCII file cut inside its last object.
    const size_t anim = text.rfind("anim");
    EXPECT_EQ(Load(text.substr(0, anim + 12)), nullptr);
    file = Load(text.substr(0, anim));
    ASSERT_NE(file, nullptr);
    file->Release(true);
}

} // namespace
