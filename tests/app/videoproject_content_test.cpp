// The default remake of the content pack loaded through the project: five stages with the band
// on their markers, the slot's costumes and lights, the cameras bound, and each scene drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/default_remake_home.h"
#include "app/file_text.h"
#include "app/remake_app_run.h"
#include "band.h"
#include "ivekscene2.h"
#include "musicplayer.h"
#include "platform/engine_fixture.h"
#include "vekcamera.h"
#include "vekfile.h"
#include "vekframe.h"
#include "videoproject.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kStageViewport = 1;

// A screen that draws the project's stage through its camera and keeps the picture.
class StageScreen : public ivekScene2
{
public:
    StageScreen() : ivekScene2(8) { m_ready = 1; }

    bool Frame() override
    {
        if (vekCamera* camera = g_vekEngine->m_currentCamera)
            camera->Update(m_drawingViewport);
        return g_project->RenderStage(m_drawingViewport, false);
    }
    bool Present() override
    {
        pixels.assign(static_cast<size_t>(kWidth) * kHeight, 0);
        return g_vekDevice->ReadBackBuffer(0, 0, kWidth, kHeight, pixels.data()) == d3d9::D3D_OK;
    }

    std::vector<uint32_t> pixels;
};

class DefaultRemake : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(scratch_.Enter("/tmp/scenoria-remake-XXXXXX", content_));
        engine_->SetRootFromCurrentDirectory();
        engine_->SetTextureFolder("art/textures", true);
        engine_->SetModelFolder("art/vek", true);
        engine_->m_options.cpuSkinning = 1;
        for (vekViewport& v : engine_->m_viewports.m_viewports)
            v.active = 0;
        project_ = std::make_unique<VideoProject>();
        g_project = project_.get();
        project_->SetMusicPlayer(&music_);
        project_->SetSlot(0);
    }

    void TearDown() override
    {
        if (project_)
            project_->Unload();
        g_project = nullptr;
        project_.reset();
        scratch_.Leave();
        EngineFixture::TearDown();
    }

    fs::path content_ = SCENORIA_CONTENT_DIR; // the working folder
    DefaultRemakeHome scratch_;
    MusicPlayer music_;
    std::unique_ptr<VideoProject> project_;
};

TEST_F(DefaultRemake, LoadsFiveStagesWithTheBandOnTheirMarkers)
{
    ASSERT_TRUE(project_->LoadModule());
    ASSERT_EQ(project_->LoadedSetCount(), 5);
    EXPECT_EQ(project_->CurrentScene(), 0);
    EXPECT_GT(project_->SceneTimeline().Count(), 5) << "the slot's scene cuts";
    for (int s = 0; s < 5; s++) {
        SCOPED_TRACE(contentgen::kLocations[s]);
        StageSet* set = project_->SetAt(s);
        EXPECT_EQ(set->LocationName(), contentgen::kLocations[s]);
        ASSERT_NE(set->GetRootFrame(), nullptr);
        ASSERT_EQ(set->AttachMarkers().size(), 4u);
        ASSERT_EQ(set->ActorCount(), 4);
        EXPECT_GT(set->m_cameraTimeline.Count(), 1) << "the slot's camera cuts";
        EXPECT_EQ(set->m_lightingChoice, 0);
        // Placed again from the markers where the set stands now.
        set->UpdateActors();
        for (int a = 0; a < 4; a++) {
            const ActorSlot& marker = set->AttachMarkers()[a];
            ASSERT_NE(set->ActorModel(a), nullptr) << a;
            ASSERT_NE(set->ActorModel(a)->GetFile(), nullptr) << a;
            EXPECT_NE(std::string(set->ActorModel(a)->GetFile()->GetName()).find(marker.skin + "/geom_main.vek"),
                      std::string::npos)
                << "actor " << a << " is " << set->ActorModel(a)->GetFile()->GetName();
            EXPECT_EQ(marker.skin, marker.name) << "the slot dresses each member in its own costume";
            vekFrame* root = set->ActorRoot(a);
            ASSERT_NE(root, nullptr) << a;
            ASSERT_NE(root->m_postTransform, nullptr) << a;
            ASSERT_NE(marker.marker, nullptr) << a;
            const vekMatrix& placed = root->m_postTransform->second;
            const vekMatrix& world = marker.marker->m_world;
            for (int i = 0; i < 16; i++)
                EXPECT_FLOAT_EQ(placed.m[i], world.m[i]) << a << " " << i;
        }
    }
    // Persona variants from the catalogue; the slot's misc file keeps variant 0.
    const int entry = project_->Actors().FindEntry("pell_castle", true);
    ASSERT_GE(entry, 0);
    const CatalogueEntry* e = project_->Actors().EntryAt(entry);
    const int item = FindCatalogueItem(e, "pell_castle");
    ASSERT_GE(item, 0);
    EXPECT_EQ(e->items[item].variants.size(), 3u);
    EXPECT_EQ(e->items[item].currentVariant, 0);
}

TEST_F(DefaultRemake, EverySceneDrawsItsStageWithTheBand)
{
    ASSERT_TRUE(project_->LoadModule());
    ASSERT_EQ(project_->LoadedSetCount(), 5);
    vekViewport whole;
    whole.width = kWidth;
    whole.height = kHeight;
    whole.cameraIndex = 0;
    whole.clearColour = 0xFF000000;
    whole.active = 1;
    engine_->m_viewports.Set(kStageViewport, whole, true);
    for (int s = 0; s < 5; s++) {
        SCOPED_TRACE(contentgen::kLocations[s]);
        StageScreen screen;
        project_->SelectScene(s);
        StageSet* set = project_->CurrentSet();
        set->BindCameras(&screen);
        ASSERT_NE(screen.ObjectAt(0), nullptr) << "the location's cameras are bound";
        project_->AdvanceStage(10.0f);
        ASSERT_TRUE(screen.Render());
        const std::vector<uint32_t> withBand = screen.pixels;
        std::set<uint32_t> colours;
        for (uint32_t p : withBand)
            colours.insert(p & 0xFFFFFF);
        EXPECT_GT(colours.size(), 50u) << "the picture is (nearly) one flat colour";
        // The same view without the band differs where the band stands.
        for (int a = 0; a < set->ActorCount(); a++)
            if (vekFrame* root = set->ActorRoot(a))
                root->SetHidden(false, true);
        ASSERT_TRUE(screen.Render());
        size_t differ = 0;
        for (size_t i = 0; i < withBand.size(); i++)
            differ += (withBand[i] & 0xFFFFFF) != (screen.pixels[i] & 0xFFFFFF);
        EXPECT_GT(differ, withBand.size() / 200) << "the band is not in the picture";
        for (int a = 0; a < set->ActorCount(); a++)
            if (vekFrame* root = set->ActorRoot(a))
                root->SetHidden(true, true);
    }
}

} // namespace

namespace {

// Every file of a saved slot, by its name with the slot number taken out.
std::map<std::string, std::string> SlotFiles(const fs::path& folder, int slot)
{
    std::map<std::string, std::string> files;
    const std::string suffix = std::to_string(slot) + ".txt";
    for (const auto& f : fs::directory_iterator(folder)) {
        const std::string name = f.path().filename().string();
        if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        std::ifstream in(f.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        files[name.substr(0, name.size() - suffix.size())] = text.str();
    }
    return files;
}

TEST_F(DefaultRemake, ASavedSlotLoadsAndSavesAgainByteForByte)
{
    ASSERT_TRUE(project_->LoadModule());
    project_->SetAt(2)->m_lightingChoice = 1;
    ASSERT_TRUE(project_->SaveSlot(2));
    project_->Unload();
    project_ = std::make_unique<VideoProject>();
    g_project = project_.get();
    project_->SetMusicPlayer(&music_);
    project_->SetSlot(2);
    ASSERT_TRUE(project_->LoadModule());
    EXPECT_EQ(project_->SetAt(2)->m_lightingChoice, 1);
    ASSERT_TRUE(project_->SaveSlot(3));
    const fs::path folder = scratch_.Slots();
    const auto first = SlotFiles(folder, 2);
    const auto second = SlotFiles(folder, 3);
    EXPECT_EQ(first.size(), 3u + 5u * 5u) << "scenesel, locationssel, misc and five files a location";
    ASSERT_EQ(first.size(), second.size());
    for (const auto& [name, text] : first) {
        ASSERT_TRUE(second.count(name)) << name;
        EXPECT_EQ(text, second.at(name)) << name;
    }
}

} // namespace

namespace {

// The stage follows the song looping through its animation: a time past a whole number of
// lengths poses the remainder; one past four lengths starts again at one second.
TEST_F(DefaultRemake, StageTimeLoopsTheSetsAnimation)
{
    ASSERT_TRUE(project_->LoadModule());
    StageSet* set = project_->CurrentSet();
    const float length = set->AnimationLength();
    ASSERT_GT(length, 2.0f);
    vekFrame* root = set->GetRootFrame();
    ASSERT_NE(root, nullptr);
    const float lead = 0.5f; // the set poses half a second behind the song
    struct Case
    {
        float song, posed;
    } cases[] = {{2.5f * length, 0.5f * length}, {length + 1.0f, 1.0f}, {4.5f * length, 1.0f}, {0.25f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.song);
        project_->AdvanceStage(c.song);
        const float local = std::max(c.posed - lead, 0.0f);
        EXPECT_NEAR(root->m_time, local * root->m_clip.rate + root->m_clip.start, 1e-3f * root->m_clip.rate);
    }
}

} // namespace

namespace {

// Of a DDS texture's file, how much is kept.
enum class Cut {
    kToHalf,      // half the file: the picture shows in part
    kAfterHeader, // the header alone: the picture shows black
};

// A texture's DDS file cut short, standing where the content pack has the file.
struct CutTexture
{
    const char* name;
    const char* file;  // in the content pack
    const char* stand; // the cut DDS file in its place
    Cut cut;
    const char* told; // the notice's words before the file
};

void PrintTo(const CutTexture& c, std::ostream* os) { *os << c.name; }

// A DDS file's magic number and header.
constexpr size_t kDdsHeaderBytes = 128;
constexpr const char* kGrassDds = "art/textures/graveyard/grass.dds";

// A texture whose file is cut short loads what the file holds and is named once in the load's
// notice, with what of it shows, for a stage and for a band member alike.
class CutTextureLoad : public DefaultRemake, public testing::WithParamInterface<CutTexture>
{
protected:
    void SetUp() override
    {
        content_ = RemakeAppRun::LinkedContentPack("/tmp/scenoria-cuttexture-XXXXXX");
        ASSERT_FALSE(content_.empty());
        const CutTexture& c = GetParam();
        const std::string whole = ReadText(content_ / kGrassDds);
        ASSERT_GT(whole.size(), 2 * kDdsHeaderBytes);
        fs::remove(content_ / c.file);
        WriteText(content_ / c.stand, whole.substr(0, c.cut == Cut::kToHalf ? whole.size() / 2 : kDdsHeaderBytes));
        DefaultRemake::SetUp();
    }
    void TearDown() override
    {
        DefaultRemake::TearDown();
        std::error_code ec;
        fs::remove_all(content_.parent_path(), ec);
    }
};

TEST_P(CutTextureLoad, IsNamedOnceWithWhatShows)
{
    const CutTexture& c = GetParam();
    ASSERT_TRUE(project_->LoadModule());
    ASSERT_EQ(project_->LoadedSetCount(), 5);
    const std::string notice = project_->LoadNotice();
    const std::string path = (content_ / c.stand).string();
    const std::string line = std::string(c.told) + path + ": the file is cut short.";
    EXPECT_NE(notice.find(line), std::string::npos) << notice;
    EXPECT_EQ(notice.find(path), notice.rfind(path)) << "named once: " << notice;
    EXPECT_EQ(notice.find("without a texture"), std::string::npos) << notice;
}

INSTANTIATE_TEST_SUITE_P(Dds, CutTextureLoad,
                         testing::Values(CutTexture{"StageInPart", kGrassDds, kGrassDds, Cut::kToHalf,
                                                    "The graveyard stage shows a texture in part:\n"},
                                         CutTexture{"StageBlack", kGrassDds, kGrassDds, Cut::kAfterHeader,
                                                    "The graveyard stage shows a texture as black:\n"},
                                         CutTexture{"BandMemberInPart",
                                                    "art/textures/actors/korim_castle/set1/korim_body.bmp",
                                                    "art/textures/actors/korim_castle/set1/korim_body.dds",
                                                    Cut::kToHalf, "Korim shows a texture in part: "}),
                         [](const testing::TestParamInfo<CutTexture>& info) { return info.param.name; });

} // namespace
