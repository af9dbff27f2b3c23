// The generated content pack read back through the engine's own readers: every texture file
// through the image readers, every stage and band member through the scene loader, with the
// frames, cameras, clips, skins and textures the program looks for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "code/fake_direct3d.h"
#include "ivek.h"
#include "layout_expectations.h"
#include "stages.h"
#include "vekanim.h"
#include "vekfile.h"
#include "vekframe.h"
#include "vekimageload.h"
#include "vekload.h"
#include "vekmater.h"
#include "vekmesh.h"
#include "vekregion.h"
#include "vekskinning.h"
#include "vektex.h"

namespace {

namespace fs = std::filesystem;

// Reads the generated content folder, whose path is fixed at build time, back through the engine's
// image readers and scene loader. The texture test decodes every .bmp, .tga and .dds file under
// art by its extension. The ContentLoad fixture hooks a fake reporter into the global and loads
// scene files with the model and texture folders set per call. On tear-down it releases every
// loaded file, unloads the loader and prints the reporter's lines only for a failed test. The
// stage and band tests look for named frames, cameras, clips, skins and found textures. The last
// test reads each layout bitmap through the region map.
const fs::path kContent = SCENORIA_CONTENT_DIR;

std::string Lower(std::string s)
{
    // tolower gets an unsigned char value, so bytes above 127 are not passed in as negatives.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The picture of a texture file decoded by the reader its extension names; null when none
// decodes it.
std::unique_ptr<vekImage> Decode(const fs::path& file)
{
    const std::string ext = Lower(file.extension().string());
    // Stays null for any other extension, and the caller's null check then fails.
    vekImage* image = nullptr;
    if (ext == ".bmp") {
        vekBmpReader r;
        image = r.LoadFile(file.c_str());
    } else if (ext == ".tga") {
        vekTgaReader r;
        image = r.LoadFile(file.c_str());
    } else if (ext == ".dds") {
        vekDdsReader r;
        image = r.LoadFile(file.c_str());
    }
    // The unique_ptr takes the reader's image so it is deleted when the test drops it.
    return std::unique_ptr<vekImage>(image);
}

bool IsTextureFile(const fs::path& file)
{
    const std::string ext = Lower(file.extension().string());
    return ext == ".bmp" || ext == ".tga" || ext == ".dds";
}

// Sorted file names of a folder.
std::vector<std::string> FileNames(const fs::path& folder)
{
    std::vector<std::string> names;
    // The error_code overload turns a missing folder into an empty list instead of an exception.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.is_regular_file())
            names.push_back(e.path().filename().string());
    // Directory order is unspecified; sorting makes the lists comparable with expected ones.
    std::sort(names.begin(), names.end());
    return names;
}

// Sorted names of the sub-folders of a folder.
std::vector<std::string> FolderNames(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.is_directory())
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Every texture file must decode with a positive first width and height. The pack must hold more
// than 100 BMPs, at least one TGA and one DDS, and at least one block-compressed picture.
TEST(ContentCheck, EveryTextureFileDecodesWithTheEngineReaders)
{
    std::map<std::string, int> perFormat;
    int compressed = 0;
    for (const auto& e : fs::recursive_directory_iterator(kContent / "art")) {
        if (!e.is_regular_file() || !IsTextureFile(e.path()))
            continue;
        const std::unique_ptr<vekImage> image = Decode(e.path());
        // Stops at the first file no reader takes, before its sizes are read through a null
        // pointer.
        ASSERT_NE(image, nullptr) << e.path();
        EXPECT_GT(image->m_widths[0], 0) << e.path();
        EXPECT_GT(image->m_heights[0], 0) << e.path();
        ++perFormat[Lower(e.path().extension().string())];
        if (image->IsCompressed())
            ++compressed;
    }
    EXPECT_GT(perFormat[".bmp"], 100);
    EXPECT_GE(perFormat[".tga"], 1);
    EXPECT_GE(perFormat[".dds"], 1);
    EXPECT_GE(compressed, 1) << "no block-compressed picture";
}

// Loads content files through an engine object without a device, as the scene-file tests do.
class ContentLoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The global must point at the fake before any load and be cleared in TearDown, as the
        // reporter dies with the fixture.
        g_vekReporter = &reporter_;
        engine_.m_options.cpuSkinning = 1;
    }
    void TearDown() override
    {
        // Reporter lines are printed only for a failing test, to explain loader complaints.
        if (HasFailure())
            for (const std::string& l : reporter_.lines)
                std::printf("report: %s\n", l.c_str());
        // Each tracked file is released before the loader unloads everything else.
        for (vekFile* f : files_)
            f->Release(true);
        engine_.m_loader.UnloadAll();
        g_vekReporter = nullptr;
    }

    // Points the model folder at the scene file's own folder and the texture folder at the given
    // one before loading. This lets one fixture load files from different places. A null result is
    // returned but not tracked for release.
    vekFile* Load(const fs::path& file, const fs::path& textures)
    {
        engine_.SetModelFolder(file.parent_path().c_str(), false);
        engine_.SetTextureFolder(textures.c_str(), false);
        vekFile* f = engine_.m_loader.LoadFile(file.c_str(), vekLoader::kKeepClasses);
        if (f)
            files_.push_back(f);
        return f;
    }

    fake::Reporter reporter_;
    ivekEngine engine_;
    std::vector<vekFile*> files_;
};

std::vector<vekMesh*> MeshesUnder(vekFrame* top)
{
    std::vector<vekMesh*> meshes;
    top->ForEachMesh(
        [](vekFrameMesh* m, void* out) {
            // Meshes of other types are skipped. The callback returns 0 for each mesh, and the
            // vector travels through the void pointer.
            if (auto* mesh = dynamic_cast<vekMesh*>(m))
                static_cast<std::vector<vekMesh*>*>(out)->push_back(mesh);
            return 0;
        },
        &meshes, false, true);
    return meshes;
}

// Every mesh's base texture named by its material was found and read.
void ExpectTexturesLoaded(const std::vector<vekMesh*>& meshes, const std::string& what)
{
    int textured = 0;
    for (const vekMesh* m : meshes) {
        ASSERT_NE(m->m_material, nullptr) << what;
        const std::string& name = m->m_material->m_textureNames[VEK_SLOT_BASE];
        // Meshes without a base texture name are skipped, but at least one mesh must have one.
        if (name.empty())
            continue;
        ++textured;
        const vekTexture* t = m->m_material->m_textures[VEK_SLOT_BASE];
        // Named but not loaded means the texture file was not found in the folder set by Load.
        ASSERT_NE(t, nullptr) << what << ": " << name;
        EXPECT_NE(t->m_image, nullptr) << what << ": " << name;
    }
    EXPECT_GT(textured, 0) << what;
}

TEST_F(ContentLoad, EveryStageHasItsGroundMarkersCamerasAndLoopingClip)
{
    // The locations folder must hold exactly these five stages and nothing else.
    ASSERT_EQ(FolderNames(kContent / "locations"),
              (std::vector<std::string>{"castle", "graveyard", "hallway", "jail", "kitchen"}));
    for (const std::string& stage : contentgen::StageNames()) {
        SCOPED_TRACE(stage);
        // Each stage loads with its own texture folder under art/textures.
        vekFile* f = Load(kContent / "locations" / stage / "geom.vek", kContent / "art" / "textures" / stage);
        ASSERT_NE(f, nullptr);
        ASSERT_NE(f->GetRoot(), nullptr);

        vekFrame* ground = f->FindFrame("_i_Ground");
        ASSERT_NE(ground, nullptr);
        const std::vector<vekMesh*> set = MeshesUnder(ground);
        // The ground frame must carry at least three meshes: the floor and set pieces.
        EXPECT_GE(set.size(), 3u) << "floor and set pieces";
        ExpectTexturesLoaded(MeshesUnder(f->GetRoot()), stage);

        for (const std::string& member : contentgen::BandFolders())
            EXPECT_NE(f->FindFrame(("_i_attach_" + member).c_str()), nullptr) << member;

        ASSERT_GE(f->CameraParamsCount(), 4);
        for (int32_t i = 0; i < 4; ++i) {
            const vekCameraParams* c = f->GetCameraParams(i);
            ASSERT_NE(c, nullptr);
            EXPECT_NE(c->eyeFrame, nullptr) << "camera " << i;
            ASSERT_NE(c->targetFrame, nullptr) << "camera " << i;
            // Each of the first four cameras aims at a frame named after its eye frame with
            // .Target appended.
            EXPECT_EQ(std::string(c->targetFrame->GetName()), std::string(c->eyeFrame->GetName()) + ".Target");
        }

        ASSERT_GE(f->AnimClipCount(), 1);
        const vekAnimClip* clip = f->GetAnimClip(0);
        // The first clip must loop and have a positive length.
        EXPECT_TRUE(clip->flags & VEK_PLAY_LOOP);
        EXPECT_GT(clip->end, clip->start);
    }
}

TEST_F(ContentLoad, EveryBandMemberHasItsSkeletonClipsSkinAndThreeCostumes)
{
    // The actors folder must hold exactly the four band members.
    ASSERT_EQ(FolderNames(kContent / "actors"),
              (std::vector<std::string>{"brel_castle", "korim_castle", "pell_castle", "tuvo_castle"}));
    for (const std::string& member : contentgen::BandFolders()) {
        SCOPED_TRACE(member);
        const fs::path sets = kContent / "art" / "textures" / "actors" / member;
        // set1's sorted file list is the reference; set2 and set3 must match it name for name.
        const std::vector<std::string> names = FileNames(sets / "set1");
        ASSERT_FALSE(names.empty());
        for (const char* set : {"set2", "set3"})
            EXPECT_EQ(FileNames(sets / set), names) << set;

        // The figure loads against each costume in turn, every texture found.
        for (const char* set : {"set1", "set2", "set3"}) {
            SCOPED_TRACE(set);
            // Each costume is loaded into an empty loader.
            engine_.m_loader.UnloadAll();
            vekFile* f = Load(kContent / "actors" / member / "geom_main.vek", sets / set);
            ASSERT_NE(f, nullptr);
            ASSERT_NE(f->FindFrame("Bone_base"), nullptr);
            ASSERT_NE(f->FindFrame("body"), nullptr);
            // At least two clips, the rest and the performance.
            EXPECT_GE(f->AnimClipCount(), 2);
            const std::vector<vekMesh*> meshes = MeshesUnder(f->GetRoot());
            EXPECT_TRUE(std::any_of(meshes.begin(), meshes.end(), [](const vekMesh* m) {
                return m->m_skin != nullptr && m->m_skin->SetCount() > 0;
            })) << "no skinned mesh";
            ExpectTexturesLoaded(meshes, member);
            for (const vekMesh* m : meshes) {
                const std::string& name = m->m_material->m_textureNames[VEK_SLOT_BASE];
                if (!name.empty()) {
                    // Only the file name part is compared, so a material may name its texture with
                    // a folder in front.
                    EXPECT_NE(std::find(names.begin(), names.end(), fs::path(name).filename().string()), names.end())
                        << name;
                }
            }
        }
    }
}

} // namespace

namespace {

// Every layout bitmap read through the engine's colour-region map gives the rectangles each
// screen takes, colour by colour.
TEST(ContentCheck, LayoutMapsReadThroughTheEngineGiveEachScreensRectangles)
{
    ivekEngine engine;
    // Back buffer set to 1024 by 768, the size the pack test demands of every layout bitmap.
    engine.m_backBufferWidth = 1024;
    engine.m_backBufferHeight = 768;
    for (const layoutcheck::Expected& e : layoutcheck::kScreens) {
        vekRegionMap map;
        map.m_layoutFolder = (kContent / "art" / "layout").string() + "/";
        ASSERT_TRUE(map.Load((std::string(e.screen) + ".bmp").c_str(), 0, 0)) << e.screen;
        std::map<uint32_t, size_t> counts;
        for (const vekRegionMap::Entry& entry : map.m_entries) {
            // Colours come back as floats from 0 to 1. Rounding to the nearest byte rebuilds the
            // 0xRRGGBB key: 0.5 gives 128.
            auto byte = [](float v) { return static_cast<uint32_t>(v * 255.0f + 0.5f); };
            const uint32_t rgb = byte(entry.colour.r) << 16 | byte(entry.colour.g) << 8 | byte(entry.colour.b);
            counts[rgb] = entry.rects.size();
        }
        // Only rectangle counts per colour are compared, against the same expectations the pack
        // test uses.
        EXPECT_EQ(counts, e.counts) << e.screen;
    }
}

} // namespace
