// The statistics behind the two panels, their texts, and the destruction of every registered
// object at shutdown.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "code/fake_direct3d.h"
#include "ivek.h"
#include "ivektex2.h"
#include "ivekvertx2.h"
#include "vekfile.h"
#include "vekframe.h"
#include "vekmesh.h"
#include "vekregistry.h"

namespace {

// One captured print call; the defaulted == lets whole lists be compared at once.
struct Printed
{
    int x, y;
    std::string text;
    float r, g, b, a;
    int width, height;
    bool operator==(const Printed&) const = default;
};

// Filled by the print hook that SetUp installs, and cleared before each test.
std::vector<Printed> g_printed;
int g_fontLoads = 0;

class StatisticsPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine_ = std::make_unique<ivekEngine>();
        g_vekReporter = &reporter_;
        g_printed.clear();
        g_fontLoads = 0;
        // The text hooks are swapped so drawing records each call instead of rendering; TearDown
        // puts back a default vekPanelText.
        g_vekPanelText.print = [](int x, int y, const char* text, float r, float g, float b, float a, int w, int h) {
            g_printed.push_back({x, y, text, r, g, b, a, w, h});
        };
        g_vekPanelText.loadDefaultFont = [] { ++g_fontLoads; };
        g_vekStatisticsFontDue = 1;
        // Zero makes the first UpdateMemoryStatistics refresh at once.
        g_vekStatsRefreshCounter = 0;
    }
    void TearDown() override
    {
        // The panels and counter are globals, so each is reset to keep tests independent of one
        // another.
        g_vekPanelText = vekPanelText();
        g_vekMemoryPanel = vekPanelRecord();
        g_vekFpsPanel = vekPanelRecord();
        g_vekStatsRefreshCounter = 0;
        engine_.reset();
        g_vekReporter = nullptr;
    }

    static std::vector<std::string> Texts()
    {
        std::vector<std::string> t;
        for (const Printed& p : g_printed)
            t.push_back(p.text);
        return t;
    }

    fake::Reporter reporter_;
    std::unique_ptr<ivekEngine> engine_;
};

TEST_F(StatisticsPanelTest, MemorySizesInKilobytesBelowOneMegabyte)
{
    // Below 1048576 bytes the size is shown in Kb with one decimal: 1536 gives 1.5, and 1048575
    // still rounds to 1024.0 Kb. From 1048576 it is Mb, so 5767168 gives 5.5. Labels are
    // right-aligned to 12 characters.
    struct Case
    {
        int32_t bytes;
        const char* label;
        const char* text;
    } cases[] = {
        {0, "RAM", "         RAM:  0.0 Kb"},
        {1536, "RAM Total", "   RAM Total:  1.5 Kb"},
        {1048575, "RAM", "         RAM: 1024.0 Kb"},
        {1048576, "VRAM", "        VRAM:  1.0 Mb"},
        {5767168, "VRAM Total", "  VRAM Total:  5.5 Mb"},
    };
    for (const Case& c : cases) {
        g_printed.clear();
        // The text is returned and also printed at the given place and colour in a 12 x 12 font.
        EXPECT_EQ(FormatMemorySize(7, 9, c.label, c.bytes, 0.5f, 0.25f, 0.0f, 1.0f), c.text);
        EXPECT_EQ(g_printed, (std::vector<Printed>{{7, 9, c.text, 0.5f, 0.25f, 0.0f, 1.0f, 12, 12}}));
    }
}

TEST_F(StatisticsPanelTest, StatisticsRefreshOnceEvery31Calls)
{
    int a = 0, b = 0;
    const int32_t before = g_otherRegistry.m_ramTotal;
    RegisterTrackedObject(&a, VEK_KIND_OTHER, 100);
    // The first call refreshes and sets the counter to 30. The next 30 calls only count down, and
    // the 31st picks up b's 50 bytes.
    UpdateMemoryStatistics();
    EXPECT_EQ(g_otherRegistry.m_ramTotal, before + 100);
    EXPECT_EQ(g_vekStatsRefreshCounter, 30);
    RegisterTrackedObject(&b, VEK_KIND_OTHER, 50);
    for (int i = 0; i < 30; ++i)
        UpdateMemoryStatistics();
    EXPECT_EQ(g_otherRegistry.m_ramTotal, before + 100);
    UpdateMemoryStatistics();
    EXPECT_EQ(g_otherRegistry.m_ramTotal, before + 150);
    EXPECT_EQ(g_otherRegistry.Tail()->ram, 50);
    // The registry is global, so both records are removed to leave it as found.
    UnregisterTrackedObject(&a, VEK_KIND_OTHER);
    UnregisterTrackedObject(&b, VEK_KIND_OTHER);
}

TEST_F(StatisticsPanelTest, MemoryPanelTextsAndTheirPlaces)
{
    DrawMemoryStatistics();
    const vekPanelRecord& p = g_vekMemoryPanel;
    EXPECT_EQ(p.x, 50);
    EXPECT_EQ(p.width, 280);
    EXPECT_EQ(p.colour, 0x88888888u);
    // Read from the live registry, since other tests may leave meshes behind.
    const int32_t meshes = g_meshRegistry.Count();
    // Texts print relative to the panel's overlay viewport.
    const std::vector<std::pair<int, int>> places = {{10, 20},  {10, 40},  {50, 55},  {10, 75},  {50, 90}, {50, 105},
                                                     {10, 140}, {50, 155}, {50, 170}, {10, 205}, {10, 220}};
    ASSERT_EQ(g_printed.size(), places.size());
    for (size_t i = 0; i < places.size(); ++i) {
        EXPECT_EQ(g_printed[i].x, places[i].first) << i;
        EXPECT_EQ(g_printed[i].y, places[i].second) << i;
        EXPECT_EQ(g_printed[i].r + g_printed[i].g + g_printed[i].b, 0.0f);
        EXPECT_EQ(g_printed[i].height, 12);
    }
    EXPECT_EQ(g_printed[3].text, "Meshes: " + std::to_string(meshes));
    // The labels carry their own colon.
    EXPECT_EQ(g_printed[9].text.substr(0, 13), "  RAM Total::");

    // A new mesh counts at once; its memory after the next refresh, which a toggle brings
    // forward.
    ivekMesh* mesh = vekNewMesh();
    auto* a = new ivekVertexBuffer2;
    a->Create(VEK_VF_POSITION, 1000); // 12000 bytes
    mesh->SetVertexBuffer(a);
    g_printed.clear();
    DrawMemoryStatistics();
    EXPECT_EQ(g_printed[3].text, "Meshes: " + std::to_string(meshes + 1));
    const std::string stale = g_printed[4].text;
    // Toggling resets the refresh counter to 0, so the next draw shows fresh memory figures.
    ToggleMemoryPanel();
    g_printed.clear();
    DrawMemoryStatistics();
    EXPECT_NE(g_printed[4].text, stale);
    EXPECT_EQ(g_fontLoads, 1);
    // Released here, since the panel test does not own it otherwise.
    mesh->Release(true);
}

TEST_F(StatisticsPanelTest, FrameRatePanelShowsPrimitivesAndTheMeanRate)
{
    engine_->m_renderer.m_stats.primitives = 1234;
    engine_->m_timer.m_meanRate = 29.5f;
    DrawFpsPanel();
    // Primitives, then the mean rate with two decimals, printed at 10, 10 in cyan.
    EXPECT_EQ(g_printed, (std::vector<Printed>{{10, 10, "1234 at 29.50", 0.0f, 1.0f, 1.0f, 1.0f, 12, 12}}));
    EXPECT_EQ(g_vekFpsPanel.height, 120);
    EXPECT_EQ(g_vekFpsPanel.colour, 0x22222222u);
}

TEST_F(StatisticsPanelTest, ShutdownDestroysEveryTrackedObject)
{
    vekFile* file = vekNewFileArray(1);
    vekFrame* frames = vekNewFrameArray(2);
    ivekMesh* hung = vekNewMesh();
    frames[0].AddMesh(hung);
    hung->AddRef(1); // outlives its frame's list
    ivekMesh* loose = vekNewMesh();
    loose->SetVertexBuffer(new ivekVertexBuffer2);
    ivekTexture2* texture = vekNewTextureArray();
    engine_->m_textureManager.Register(texture, "gone", 0, false);
    int other = 0;
    RegisterTrackedObject(&other, VEK_KIND_OTHER, 4);
    (void)file;
    (void)loose;

    // After this, all five kind lists must be empty and the texture manager must no longer find
    // the name it was given.
    DestroyAllTrackedObjects();
    for (const vekResourceList* list :
         {&g_otherRegistry, &g_fileRegistry, &g_frameRegistry, &g_meshRegistry, &g_textureRegistry})
        EXPECT_EQ(list->Count(), 0) << list->m_kind;
    EXPECT_EQ(engine_->m_textureManager.FindByName("gone"), nullptr);
}

} // namespace
