// DirectX .x files, text and binary: documents written by the .x writer load through the loader
// into the same frames, meshes and materials from either encoding; hand-written files show the
// rules of each reader, and damaged files (cut, oversized counts, indices out of range, deep
// nesting, compressed encodings) fail cleanly, each with its reason.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "code/fake_direct3d.h"
#include "code/image_files.h"
#include "code/x_documents.h"
#include "ivek.h"
#include "vekfile.h"
#include "vekframe.h"
#include "vekindex.h"
#include "vekload.h"
#include "vekloadx.h"
#include "vekmater.h"
#include "vekmesh.h"
#include "vekvertx.h"
#include "xwriter.h"

namespace {

using files::Bytes;

// Writes the document as a text .x file; a writer failure is recorded with its error, and the
// bytes are returned either way.
Bytes TextBytes(const xdoc::Document& d, const xdoc::Options& options = {})
{
    std::string text, error;
    EXPECT_TRUE(xdoc::WriteText(d, &text, &error, options)) << error;
    return Bytes(text.begin(), text.end());
}

// The binary counterpart of TextBytes, with the same failure handling.
Bytes BinaryBytes(const xdoc::Document& d, const xdoc::Options& options = {})
{
    Bytes bytes;
    std::string error;
    EXPECT_TRUE(xdoc::WriteBinary(d, &bytes, &error, options)) << error;
    return bytes;
}

std::vector<vekMesh*> MeshesOf(const vekFrame* frame)
{
    std::vector<vekMesh*> meshes;
    // Stops at the first index for which GetMesh returns null.
    for (int i = 0; vekFrameMesh* m = frame->GetMesh(i); ++i)
        meshes.push_back(dynamic_cast<vekMesh*>(m));
    return meshes;
}

// Parents before children.
std::vector<vekFrame*> FramesOf(vekFile* file)
{
    std::vector<vekFrame*> out;
    // The vector travels through the void* context because the callback captures nothing;
    // returning 0 for each frame lets the walk go on.
    file->ForEachFrame(
        [](vekFrame* f, void* context) -> int32_t {
            static_cast<std::vector<vekFrame*>*>(context)->push_back(f);
            return 0;
        },
        &out);
    return out;
}

// Always passes four doubles; snprintf ignores those the format does not use and cuts output at
// 159 characters.
std::string Format(const char* format, double a, double b = 0, double c = 0, double d = 0)
{
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, format, a, b, c, d);
    return buffer;
}

// Everything the file holds that both encodings must agree on, as text.
std::string Snapshot(vekFile* file)
{
    // Counts are printed with %g and floats to four places, so encodings that store 32- or 64-bit
    // floats still compare equal after rounding.
    std::string s;
    for (vekFrame* f : FramesOf(file)) {
        s += "frame " + f->m_name + " under " + (f->GetParent() ? f->GetParent()->m_name : "-") + "\n";
        if (f->m_set && f->m_set->GetTrack(0)) {
            const vekAnimTrack* t = f->m_set->GetTrack(0);
            s += Format(" keys %g %g\n", t->m_positionKeys.Count(), t->m_rotationKeys.Count());
        }
        for (vekMesh* m : MeshesOf(f)) {
            const vekVertexArray* v = m->m_vertexBuffer;
            s += Format(" mesh format %g vertices %g\n", v->m_format, v->m_count);
            for (int32_t i = 0; i < v->m_count; ++i) {
                float p[3], n[3], uv[2] = {0, 0};
                std::memcpy(p, v->ElementAt(i, VEK_VE_POSITION), sizeof p);
                std::memcpy(n, v->ElementAt(i, VEK_VE_NORMAL), sizeof n);
                // A vertex without a first texture coordinate leaves uv at 0 0.
                if (const uint8_t* t = v->ElementAt(i, VEK_VE_TEXTURE0))
                    std::memcpy(uv, t, sizeof uv);
                s += Format("  p %.4f %.4f %.4f", p[0], p[1], p[2]) + Format(" n %.4f %.4f %.4f", n[0], n[1], n[2]) +
                     Format(" uv %.4f %.4f\n", uv[0], uv[1]);
            }
            s += "  indices";
            for (int32_t i = 0; m->m_indexBuffer && i < m->m_indexBuffer->m_count; ++i)
                s += " " + std::to_string(m->m_indexBuffer->m_indices[i]);
            const vekMaterial* mat = m->m_material;
            s += Format("\n  diffuse %.3f %.3f %.3f %.3f", mat->m_diffuse.r, mat->m_diffuse.g, mat->m_diffuse.b,
                        mat->m_diffuse.a) +
                 Format(" emissive %.3f %.3f %.3f", mat->m_emissive.r, mat->m_emissive.g, mat->m_emissive.b) +
                 Format(" specular %.3f power %.3f", mat->m_specular.r, mat->m_power) + " texture '" +
                 mat->m_textureNames[VEK_SLOT_BASE] + "'\n";
        }
    }
    return s;
}

class XReaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_vekReporter = &reporter_;
        engine_.SetModelFolder(dir_.Path().c_str(), false);
    }
    void TearDown() override
    {
        // Releases every file that Load returned; ReadCut callers release their own.
        for (vekFile* f : files_)
            f->Release(true);
        if (HasFailure())
            for (const std::string& l : reporter_.lines)
                std::printf("report: %s\n", l.c_str());
        g_vekReporter = nullptr;
    }

    vekFile* Load(const std::string& name, const Bytes& bytes)
    {
        // Writes the bytes into the scratch folder, then loads that path with kReload; files that
        // load are kept for TearDown to release.
        vekFile* file = loader_.LoadFile(dir_.Write(name, bytes).c_str(), vekLoader::kReload);
        if (file)
            files_.push_back(file);
        return file;
    }
    vekFile* Load(const std::string& name, const std::string& text)
    {
        return Load(name, Bytes(text.begin(), text.end()));
    }

    // The reader alone over the first n bytes.
    vekFile* ReadCut(const Bytes& bytes, size_t n, bool binary)
    {
        // A cut of zero bytes returns null without opening anything, so the loader's fault from
        // the previous call stays in place.
        if (n == 0 || !loader_.OpenMemory(bytes.data(), static_cast<int32_t>(n)))
            return nullptr;
        // Calls the chosen reader directly over the opened bytes, bypassing LoadFile's file lookup
        // and its fallback to other readers.
        vekFile* file = binary ? loader_.ReadXBinary() : loader_.ReadXText();
        // Closes the memory source, since bytes belongs to the caller.
        loader_.Reset(false);
        return file;
    }

    bool Reported(const std::string& text) const
    {
        for (const std::string& l : reporter_.lines)
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }

    fake::Reporter reporter_;
    files::ScratchFolder dir_;
    ivekEngine engine_;
    vekLoader& loader_ = engine_.m_loader;
    // Every file that Load returned, to be released in TearDown.
    std::vector<vekFile*> files_;
};

// ---- Both encodings ---------------------------------------------------------------------------

TEST_F(XReaderTest, EveryEncodingGivesTheSameTree)
{
    const xdoc::Document doc = xfixture::TreeScene();
    xdoc::Options wide;
    // The same tree written with 64-bit floats.
    wide.floatBits = 64;
    xdoc::Options split;
    // The binary writer's oneListPerVertex option, which the reader must turn into the same tree.
    split.oneListPerVertex = true;
    struct Case
    {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"text.x", TextBytes(doc)},
        {"binary.x", BinaryBytes(doc)},
        {"wide.x", BinaryBytes(doc, wide)},
        {"split.x", BinaryBytes(doc, split)},
        {"plain.x", TextBytes(xfixture::TreeScene(false))},
        {"plain_binary.x", BinaryBytes(xfixture::TreeScene(false))},
    };
    // The first case's snapshot becomes the reference each later case must equal.
    std::string first;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vekFile* file = Load(c.name, c.bytes);
        ASSERT_NE(file, nullptr);
        const std::string snapshot = Snapshot(file);
        if (first.empty())
            first = snapshot;
        EXPECT_EQ(snapshot, first);
    }

    // What the tree holds, checked once.
    vekFile* file = files_.front();
    const std::vector<vekFrame*> frames = FramesOf(file);
    // FramesOf lists parents before children, so the order below is fixed.
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0]->m_name, "Root");
    EXPECT_EQ(frames[1]->m_name, "Body");
    EXPECT_EQ(frames[2]->m_name, "Arm");
    EXPECT_EQ(frames[3]->m_name, "Hand");
    EXPECT_EQ(frames[3]->GetParent(), frames[2]);

    // Body: the quad fanned into two triangles with the textured material, the triangle with the
    // referenced red one; positions moved by the frame's matrix.
    const std::vector<vekMesh*> body = MeshesOf(frames[1]);
    ASSERT_EQ(body.size(), 2u);
    ASSERT_EQ(body[0]->m_vertexBuffer->m_count, 4);
    EXPECT_EQ(body[0]->m_vertexBuffer->m_format, 0x103u);
    ASSERT_EQ(body[0]->m_indexBuffer->m_count, 6);
    // Quad vertices 0 1 2 3 become the triangles (0,3,2) and (0,2,1).
    const uint32_t fan[] = {0, 3, 2, 0, 2, 1};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(body[0]->m_indexBuffer->m_indices[i], fan[i]);
    float p[3];
    std::memcpy(p, body[0]->m_vertexBuffer->ElementAt(1, VEK_VE_POSITION), sizeof p);
    EXPECT_FLOAT_EQ(p[0], -0.1f);
    EXPECT_FLOAT_EQ(p[1], -0.4f);
    EXPECT_EQ(body[0]->m_material->m_textureNames[VEK_SLOT_BASE], "stripes.bmp");
    EXPECT_FLOAT_EQ(body[0]->m_material->m_power, 4.0f);
    EXPECT_EQ(body[1]->m_vertexBuffer->m_count, 3);
    EXPECT_FLOAT_EQ(body[1]->m_material->m_emissive.r, 1.0f);
    EXPECT_FLOAT_EQ(body[1]->m_material->m_diffuse.g, 0.0f);

    // Arm has no mesh: its matrix became keys. Hand's mesh has no material list: one white,
    // opaque material.
    ASSERT_NE(frames[2]->m_set, nullptr);
    EXPECT_EQ(frames[2]->m_set->GetTrack(0)->m_positionKeys.Count(), 1);
    EXPECT_EQ(frames[2]->m_set->GetTrack(0)->m_rotationKeys.Count(), 1);
    const std::vector<vekMesh*> hand = MeshesOf(frames[3]);
    ASSERT_EQ(hand.size(), 1u);
    const vekMaterial* white = hand[0]->m_material;
    // The four channels must sum to 4.
    EXPECT_EQ(white->m_diffuse.r + white->m_diffuse.g + white->m_diffuse.b + white->m_diffuse.a, 4.0f);
    EXPECT_EQ(white->GetOpacity(), 1.0f);
}

// Globals because the progress callback captures nothing; the last value starts at -1 so the first
// call passes the check.
int g_progressCalls = 0;
float g_lastProgress = -1.0f;

TEST_F(XReaderTest, LoaderSharesXFilesAndFindsThemUnderAnyExtension)
{
    const std::string path = dir_.Write("shared.X", BinaryBytes(xfixture::TreeScene()));
    // Progress advances with every mesh built (Body's two, Hand's one).
    g_progressCalls = 0;
    loader_.SetProgressCallback([](float progress, float) {
        EXPECT_GE(progress, g_lastProgress);
        g_lastProgress = progress;
        ++g_progressCalls;
    });
    vekFile* a = loader_.LoadFile(path.c_str(), vekLoader::kShare);
    loader_.SetProgressCallback(nullptr);
    EXPECT_EQ(g_progressCalls, 3);
    EXPECT_EQ(loader_.m_progress, 1.0f);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(loader_.LoadFile(path.c_str(), vekLoader::kShare), a);
    EXPECT_EQ(a->m_refCount, 2);
    // Other flags clone the loaded file.
    vekFile* clone = loader_.LoadFile(path.c_str(), 12);
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, a);
    EXPECT_NE(clone->FindFrame("Hand"), nullptr);
    clone->Release(true);
    // Two releases, one for each shared load.
    a->Release(true);
    a->Release(true);
    // A text .x file named like a scene file loads on the second attempt.
    EXPECT_NE(Load("really_x.vek", TextBytes(xfixture::TreeScene())), nullptr);
}

// ---- Animation and skin weights ---------------------------------------------------------------

TEST_F(XReaderTest, TextFilesKeepTheirAnimationSetOfMatrixKeys)
{
    vekFile* file = Load("walk.x", TextBytes(xfixture::AnimatedScene()));
    ASSERT_NE(file, nullptr);
    ASSERT_GE(file->AnimClipCount(), 1);
    // The clip ends at time 2.
    EXPECT_FLOAT_EQ(file->GetAnimClip(0)->end, 2.0f);
    vekFrame* bone = file->FindFrame("Bone");
    ASSERT_NE(bone, nullptr);
    ASSERT_NE(bone->m_set, nullptr);
    const vekAnimTrack* track = bone->m_set->GetTrack(0);
    ASSERT_NE(track, nullptr);
    // Three matrix keys; the rotation keys beside them are passed over.
    ASSERT_EQ(track->m_positionKeys.Count(), 3);
    EXPECT_EQ(track->m_rotationKeys.Count(), 3);
    EXPECT_FLOAT_EQ(track->m_positionKeys.At(1)->time, 1.0f);
    // The third key's x position is 0.2.
    EXPECT_NEAR(track->m_positionKeys.At(2)->value.x, 0.2f, 1e-6f);
    // The animation of a frame that does not exist is dropped; the skinned mesh is built
    // without its skin, with the default material.
    EXPECT_EQ(file->FindFrame("Nobody"), nullptr);
    const std::vector<vekMesh*> meshes = MeshesOf(file->GetRoot());
    ASSERT_EQ(meshes.size(), 1u);
    EXPECT_EQ(meshes[0]->m_skin, nullptr);
    EXPECT_EQ(meshes[0]->m_indexBuffer->m_count, 3);

    // The binary reader reads the same frames and meshes and passes the animation set over.
    vekFile* binary = Load("walk_binary.x", BinaryBytes(xfixture::AnimatedScene()));
    ASSERT_NE(binary, nullptr);
    EXPECT_EQ(MeshesOf(binary->GetRoot()).size(), 1u);
    // The binary read keeps no animation set on the bone.
    EXPECT_EQ(binary->FindFrame("Bone")->m_set, nullptr);
}

// ---- Text rules -------------------------------------------------------------------------------

const char kTriangle[] = "  Mesh {\n   3;\n   0;0;0;,\n   1;0;0;,\n   0;1;0;;\n   1;\n   3;0,1,2;;\n  }\n";

using F = vekSceneFault;

struct TextCase
{
    // Shown in the trace when a case fails.
    const char* name;
    std::string text;
    F fault;           // kNone: the file loads
    const char* frame; // a frame the file must hold
};

// Frames nested one deeper than the readers take.
std::string DeepText()
{
    // kXMaxFrameDepth + 1 frames nested in a row, then as many closing braces.
    std::string text = "xof 0303txt 0032\n";
    for (int i = 0; i <= kXMaxFrameDepth; ++i)
        text += "Frame F" + std::to_string(i) + " {\n";
    for (int i = 0; i <= kXMaxFrameDepth; ++i)
        text += "}\n";
    return text;
}

TEST_F(XReaderTest, TextFilesByTheirRules)
{
    const std::string header = "xof 0303txt 0032\n";
    // The cases expect a frame named Frame_Hips to be found as Hips, comments after '#' and '//'
    // to be ignored, and unknown blocks, even with a quoted brace inside, to be passed over. Float
    // size 0064 loads, 0016 does not. A compressed encoding is kUnsupported, not kBadHeader.
    // Counts of 2000000000 vertices, 900000000 face indices, -3 vertices or 1000000000 keys are
    // refused as out of range, while face index 3 and skin vertex 5 into three vertices are
    // refused as out of range indices.
    const TextCase cases[] = {
        {"underscore", header + "Frame Frame_Hips {\n" + kTriangle + "}\n", F::kNone, "Hips"},
        {"no underscore", header + "Frame Hips {\n}\n", F::kNone, "Hips"},
        {"wide floats", "xof 0303txt 0064\nFrame A {\n" + std::string(kTriangle) + "}\n", F::kNone, "A"},
        {"comments",
         header + "# 1 2 3\nFrame A { // 4 5\n  Mesh {\n   3; // 77\n   0;0;0;, # 9\n   1;0;0;,\n"
                  "   0;1;0;;\n   1;\n   3;0,1,2;;\n  }\n}\n",
         F::kNone, "A"},
        {"nested unknown", header + "Frame A {\n Extra { 1; Inner { \"}\"; } }\n" + kTriangle + "}\n", F::kNone, "A"},
        {"one line", header + "Frame A { FrameTransformMatrix { 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; } }\n", F::kNone,
         "A"},
        {"no mark", "xif 0303txt 0032\nFrame A {\n}\n", F::kBadHeader, nullptr},
        {"short header", "xof 0303txt\nFrame A {\n}\n", F::kBadHeader, nullptr},
        {"float size", "xof 0303txt 0016\nFrame A {\n}\n", F::kBadHeader, nullptr},
        {"tzip", "xof 0303tzip0032\nFrame A {\n}\n", F::kUnsupported, nullptr},
        {"bzip", "xof 0303bzip0032\nFrame A {\n}\n", F::kUnsupported, nullptr},
        {"no frame", header + "Material M {\n 1;1;1;1;;\n 0;\n 0;0;0;;\n 0;0;0;;\n}\n", F::kNoFrames, nullptr},
        {"deep", DeepText(), F::kTooDeep, nullptr},
        {"unclosed", header + "Frame A {\n Frame B {\n}\n", F::kTruncated, nullptr},
        {"cut in a number", header + "Frame A {\n Mesh {\n 3;\n 0;0;", F::kTruncated, nullptr},
        {"close brace before the body", header + "Frame A }\n", F::kUnknownData, nullptr},
        {"stream closed before a number", header + "Frame A {\n FrameTransformMatrix {\n };\n}\n", F::kMissingNumber,
         nullptr},
        {"face index", header + "Frame A {\n Mesh {\n 3;\n 0;0;0;,\n 1;0;0;,\n 0;1;0;;\n 1;\n 3;0,1,3;;\n }\n}\n",
         F::kIndexOutOfRange, nullptr},
        {"vertex count", header + "Frame A {\n Mesh {\n 2000000000;\n 0;0;0;;\n }\n}\n", F::kCountOutOfRange, nullptr},
        {"face size",
         header + "Frame A {\n Mesh {\n 3;\n 0;0;0;,\n 1;0;0;,\n 0;1;0;;\n 1;\n 900000000;0,1,2;;\n"
                  " }\n}\n",
         F::kCountOutOfRange, nullptr},
        {"negative count", header + "Frame A {\n Mesh {\n -3;\n }\n}\n", F::kCountOutOfRange, nullptr},
        {"skin vertex",
         header + "Frame A {\n Mesh {\n 3;\n 0;0;0;,\n 1;0;0;,\n 0;1;0;;\n 1;\n 3;0,1,2;;\n"
                  "  SkinWeights {\n   \"A\";\n   1;\n   5;\n   1;\n"
                  "   1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;;\n  }\n }\n}\n",
         F::kIndexOutOfRange, nullptr},
        {"key count",
         header + "Frame A {\n}\nAnimationSet S {\n Animation {\n  { A }\n  AnimationKey {\n   4;\n"
                  "   1000000000;\n   0;16;1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;;;\n  }\n }\n}\n",
         F::kCountOutOfRange, nullptr},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's index gives each case a file name of its own.
        vekFile* file = Load(std::string("t_") + std::to_string(&c - cases) + ".x", c.text);
        // A case loads exactly when it expects no fault.
        EXPECT_EQ(file != nullptr, c.fault == F::kNone);
        // The .x reader's reason, not that of the scene reader tried after it.
        EXPECT_EQ(loader_.Fault(), c.fault) << loader_.FaultText();
        if (!file) {
            EXPECT_STRNE(loader_.FaultText(), "");
        }
        if (file && c.frame) {
            EXPECT_NE(file->FindFrame(c.frame), nullptr);
        }
    }
    // At least one refused case reports its load as aborted.
    EXPECT_TRUE(Reported("File Loading Aborted"));
}

TEST_F(XReaderTest, MaterialReferencesResolveOrHoldTheDefault)
{
    // Two faces use materials 0 and 1: { Blue } resolves to the material defined before the frame,
    // while {Missing} names nothing and keeps the default material, whose diffuse red is 1. The
    // two materials split the faces into two meshes.
    const std::string file = "xof 0303txt 0032\n"
                             "Material Blue {\n 0;0;1;1;;\n 2;\n 0;0;0;;\n 0;0;0;;\n}\n"
                             "Frame A {\n Mesh {\n  3;\n  0;0;0;,\n  1;0;0;,\n  0;1;0;;\n  2;\n  3;0,1,2;,\n"
                             "  3;0,2,1;;\n  MeshMaterialList {\n   2;\n   2;\n   0,\n   1;;\n   { Blue }\n"
                             "   {Missing}\n  }\n }\n}\n";
    vekFile* f = Load("refs.x", file);
    ASSERT_NE(f, nullptr);
    const std::vector<vekMesh*> meshes = MeshesOf(f->GetRoot());
    ASSERT_EQ(meshes.size(), 2u);
    EXPECT_FLOAT_EQ(meshes[0]->m_material->m_diffuse.b, 1.0f);
    EXPECT_FLOAT_EQ(meshes[0]->m_material->m_diffuse.r, 0.0f);
    EXPECT_FLOAT_EQ(meshes[1]->m_material->m_diffuse.r, 1.0f);
}

TEST_F(XReaderTest, AMatrixEndingInZeroDividesNothing)
{
    // The matrix's last entry is 0 where an identity matrix holds 1; every position and normal
    // read back must still be finite.
    const std::string file = "xof 0303txt 0032\nFrame A {\n FrameTransformMatrix {\n"
                             "  1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,0;;\n }\n" +
                             std::string(kTriangle) + "}\n";
    vekFile* f = Load("zero.x", file);
    ASSERT_NE(f, nullptr);
    const std::vector<vekMesh*> meshes = MeshesOf(f->GetRoot());
    ASSERT_EQ(meshes.size(), 1u);
    const vekVertexArray* v = meshes[0]->m_vertexBuffer;
    for (int32_t i = 0; i < v->m_count; ++i) {
        float p[6];
        std::memcpy(p, v->ElementAt(i, VEK_VE_POSITION), 3 * sizeof(float));
        std::memcpy(p + 3, v->ElementAt(i, VEK_VE_NORMAL), 3 * sizeof(float));
        for (float x : p)
            EXPECT_TRUE(std::isfinite(x));
    }
}

// ---- Binary rules -----------------------------------------------------------------------------

void Put16(Bytes& b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v & 0xFF));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
// Low 16 bits first, so the 32-bit value is little-endian too.
void Put32(Bytes& b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
// A name token (1), a 32-bit length, then the characters with no terminator.
void PutName(Bytes& b, const std::string& s)
{
    Put16(b, 1);
    Put32(b, static_cast<uint32_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
}

// The 16-byte header: "xof 0303", a four-character encoding and a four-digit float size.
Bytes BinaryHeader(const char* encoding = "bin ", const char* floats = "0032")
{
    const std::string h = std::string("xof 0303") + encoding + floats;
    return Bytes(h.begin(), h.end());
}

TEST_F(XReaderTest, BinaryFilesRefuseWhatTheyCannotHold)
{
    // A mesh whose counts claim more than the file holds.
    auto mesh = [](uint32_t vertices, uint32_t faceIndex) {
        Bytes b = BinaryHeader();
        PutName(b, "Frame");
        PutName(b, "A");
        Put16(b, 10);
        PutName(b, "Mesh");
        Put16(b, 10);
        Put16(b, 6);
        Put32(b, 1);
        Put32(b, vertices);
        Put16(b, 7);
        Put32(b, 9);
        for (int i = 0; i < 9; ++i)
            Put32(b, 0);
        Put16(b, 6);
        Put32(b, 5);
        Put32(b, 1);
        Put32(b, 3);
        Put32(b, 0);
        Put32(b, 1);
        Put32(b, faceIndex);
        Put16(b, 11);
        Put16(b, 11);
        return b;
    };
    // 300 frames each opened (10) inside the last one, then 300 closes; the case expects them
    // refused as too deep.
    Bytes deep = BinaryHeader();
    for (int i = 0; i < 300; ++i) {
        PutName(deep, "Frame");
        PutName(deep, "F" + std::to_string(i));
        Put16(deep, 10);
    }
    for (int i = 0; i < 300; ++i)
        Put16(deep, 11);
    // An integer list claiming more elements than follow.
    Bytes oversized = BinaryHeader();
    PutName(oversized, "Frame");
    PutName(oversized, "A");
    Put16(oversized, 10);
    Put16(oversized, 6);
    // An integer list (6) claiming 0x40000000 elements, with none following.
    Put32(oversized, 0x40000000);
    Put16(oversized, 11);
    Bytes unknownToken = BinaryHeader();
    // Token 99 is none the reader knows.
    Put16(unknownToken, 99);
    // A frame whose body is cut inside a token's head.
    Bytes cut = BinaryHeader();
    PutName(cut, "Frame");
    PutName(cut, "A");
    Put16(cut, 10);
    // A single byte, half of a 16-bit token head.
    cut.push_back(1);
    // An integer where a frame's name or open brace must stand.
    Bytes noBrace = BinaryHeader();
    PutName(noBrace, "Frame");
    // An integer token (3) holding 7.
    Put16(noBrace, 3);
    Put32(noBrace, 7);
    // A name where the mesh's vertex count must stand.
    Bytes noCount = BinaryHeader();
    PutName(noCount, "Frame");
    Put16(noCount, 10);
    PutName(noCount, "Mesh");
    Put16(noCount, 10);
    // A name token where the mesh's integer list must begin.
    PutName(noCount, "three");
    const Bytes mark = BinaryHeader();
    struct Case
    {
        const char* name;
        Bytes bytes;
        F fault; // kNone: the file loads
    } cases[] = {
        {"good", mesh(3, 2), F::kNone},
        {"face index", mesh(3, 3), F::kIndexOutOfRange},
        {"vertex count", mesh(0x10000000, 2), F::kCountOutOfRange},
        {"deep", deep, F::kTooDeep},
        {"oversized list", oversized, F::kCountOutOfRange},
        {"unknown token", unknownToken, F::kUnknownData},
        {"no open brace", noBrace, F::kUnknownData},
        {"no vertex count", noCount, F::kMissingNumber},
        {"cut in a token", cut, F::kTruncated},
        {"cut in the header", Bytes(mark.begin(), mark.begin() + 12), F::kTruncated},
        {"header only", mark, F::kNoFrames},
        {"no mark", Bytes{'x', 'i', 'f', ' ', '0', '3', '0', '3', 'b', 'i', 'n', ' ', '0', '0', '3', '2'},
         F::kBadHeader},
        {"text encoding", BinaryHeader("txt "), F::kBadHeader},
        {"tzip", BinaryHeader("tzip"), F::kUnsupported},
        {"float size", BinaryHeader("bin ", "0016"), F::kBadHeader},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reads through the binary reader directly, so a text header here is a bad header rather
        // than a second chance.
        vekFile* file = ReadCut(c.bytes, c.bytes.size(), true);
        EXPECT_EQ(file != nullptr, c.fault == F::kNone);
        EXPECT_EQ(loader_.Fault(), c.fault) << loader_.FaultText();
        if (!file) {
            EXPECT_STRNE(loader_.FaultText(), "");
        }
        if (file)
            file->Release(true);
    }
}

// ---- Cut files --------------------------------------------------------------------------------

TEST_F(XReaderTest, EveryCutOfEachFixtureFailsCleanly)
{
    struct Fixture
    {
        const char* name;
        xdoc::Document doc;
    } fixtures[] = {{"tree", xfixture::TreeScene()}, {"animated", xfixture::AnimatedScene()}};
    for (const Fixture& f : fixtures) {
        // Without its animation sets, the document's encoded size marks where the frames end in
        // the full file.
        xdoc::Document framesOnly = f.doc;
        framesOnly.animationSets.clear();
        for (bool binary : {false, true}) {
            SCOPED_TRACE(std::string(f.name) + (binary ? " binary" : " text"));
            const Bytes whole = binary ? BinaryBytes(f.doc) : TextBytes(f.doc);
            // The frames end where the frames-only file ends (less its last line end in text).
            const size_t framesEnd =
                (binary ? BinaryBytes(framesOnly) : TextBytes(framesOnly)).size() - (binary ? 0 : 1);
            // The whole file must read before any cut is tried.
            vekFile* full = ReadCut(whole, whole.size(), binary);
            ASSERT_NE(full, nullptr);
            full->Release(true);
            // Each cut from one byte to one byte short of the whole; cuts inside the frames must
            // fail, and later cuts, inside the animation, may load.
            for (size_t n = 1; n < whole.size(); ++n) {
                vekFile* file = ReadCut(whole, n, binary);
                if (n < framesEnd) {
                    EXPECT_EQ(file, nullptr) << n;
                }
                // A refused cut says why; a file that loads leaves no reason behind.
                EXPECT_EQ(loader_.Fault() == F::kNone, file != nullptr) << n << " " << loader_.FaultText();
                if (file) {
                    // A cut that loads still has its root frame.
                    EXPECT_NE(file->GetRoot(), nullptr);
                    file->Release(true);
                }
            }
        }
    }
}

} // namespace
