/*
 * Tests how kit scenes and widgets get their resources. Entering a scene loads its font;
 * SetBackground stretches a picture over the back buffer; leaving the scene frees them again. The
 * kit's resources can be released before the tracked objects are destroyed. A second fixture
 * builds an application with a 640 by 480 viewport and a scene whose font measures slider labels
 * and button tooltips. Pictures are written as BMP files into a scratch folder that the engine
 * reads textures from.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "code/kit_fixture.h"
#include "ivekscene2.h"
#include "vekapp.h"
#include "vekbutton.h"
#include "vekfont.h"
#include "vekmater.h"
#include "vekmesh.h"
#include "vekregistry.h"
#include "vekscene.h"
#include "vekslider.h"

namespace {

class KitSceneTest : public kit::KitTest
{
protected:
    // Frees the shared default font textures before the base fixture tears down.
    void TearDown() override
    {
        vekReleaseDefaultFontTextures();
        KitTest::TearDown();
    }
};

TEST_F(KitSceneTest, AScenesFontBackgroundAndPanelsComeThroughItsHooks)
{
    // A 4 by 4 gray picture is enough; the background rectangle depends only on the back buffer,
    // 640 by 480.
    kit::Picture p(4, 4, 0x808080);
    dir_.Write("bg.bmp", p.Bmp());
    ivekScene2 scene(1);
    ASSERT_TRUE(scene.Enter());
    EXPECT_TRUE(scene.m_font.HasGlyphs());
    ASSERT_TRUE(scene.SetBackground("bg.bmp", 2));
    EXPECT_EQ(scene.m_background.m_rect.right, 640);
    EXPECT_EQ(scene.m_background.m_rect.bottom, 480);
    EXPECT_EQ(scene.m_background.m_viewport, 2);
    EXPECT_NE(scene.m_background.m_mesh->m_material->m_textures[0], nullptr);
    // A missing file fails, and the next call with a good file still succeeds.
    EXPECT_FALSE(scene.SetBackground("missing.bmp", 2));
    ASSERT_TRUE(scene.SetBackground("bg.bmp", 2));
    // Leaving frees the font glyphs and the background texture and clears the background flag.
    scene.Leave();
    EXPECT_FALSE(scene.m_font.HasGlyphs());
    EXPECT_EQ(scene.m_background.m_mesh->m_material->m_textures[0], nullptr);
    EXPECT_EQ(scene.m_backgroundSet, 0);
}

TEST_F(KitSceneTest, ShutdownLetsTheKitGoBeforeTrackedObjectsAreDestroyed)
{
    kit::Picture p(4, 4, 0x808080);
    dir_.Write("pic.bmp", p.Bmp());
    vekSprite sprite;
    sprite.Init();
    ASSERT_TRUE(sprite.LoadImageAt("pic.bmp", 0, 0, 8, 8, 0, false, false, false));
    // Sets the due flag so LoadStatisticsFont loads the statistics printer's glyphs.
    g_vekStatisticsFontDue = 1;
    LoadStatisticsFont();
    ASSERT_TRUE(g_textPrinter.HasGlyphs());

    // Releasing the kit frees the sprite's mesh and the printer's glyphs but leaves the due flag
    // set.
    vekReleaseKitResources();
    EXPECT_EQ(sprite.m_mesh, nullptr);
    EXPECT_FALSE(g_textPrinter.HasGlyphs());
    EXPECT_EQ(g_vekStatisticsFontDue, 1);
    // Runs after the release above, so the remaining objects no longer hold what it destroys.
    DestroyAllTrackedObjects();
    // The sprite and the printer go later without touching what was destroyed.
}

} // namespace

namespace {

// An application whose current scene's font measures the texts of the kit.
class KitAppTest : public ::testing::Test
{
protected:
    // Points the engine at the scratch folder for textures, sets viewport 0 to the whole 640 by
    // 480 buffer and makes it current, and loads the default font into the scene registered as
    // state 0. The qualified vekInput::Init call runs the base class's Init, not vekDirectInput's
    // override.
    void SetUp() override
    {
        g_vekApp = &app_;
        vekEngineBase& e = app_.m_engine;
        e.m_backBufferWidth = 640;
        e.m_backBufferHeight = 480;
        e.SetTextureFolder(dir_.Path().c_str(), false);
        e.m_textureManager.Reset();
        vekViewport whole;
        whole.width = 640;
        whole.height = 480;
        e.m_viewports.Set(0, whole, true);
        e.m_currentViewport = &e.m_viewports.m_viewports[0];
        e.m_input.vekInput::Init();
        app_.AddState(0, &scene_);
        scene_.m_font.LoadDefault();
        kit::Picture p(4, 4, 0x808080);
        for (const char* f : {"track.bmp", "thumb.bmp", "b/0.bmp", "b/1.bmp", "b/2.bmp"})
            dir_.Write(f, p.Bmp());
    }
    // Clears the global and the current viewport pointer, which point into app_, a member
    // destroyed with the fixture.
    void TearDown() override
    {
        scene_.m_font.Clear();
        vekReleaseDefaultFontTextures();
        app_.m_engine.m_currentViewport = nullptr;
        g_vekApp = nullptr;
    }

    files::ScratchFolder dir_;
    vekApp app_;
    ivekScene2 scene_{1};
};

TEST_F(KitAppTest, SliderLabelsFitTheThumbAndTooltipsTheirText)
{
    const vekFont& font = scene_.m_font;
    const int w16 = font.GetTextWidth("Go", 16);
    ASSERT_GT(w16, 0);
    struct Case
    {
        // Inner length of the thumb in pixels for each fraction.
        int thumbLength; // right - left + 1 of the thumb: along x 2 x 40 - 1
        float fraction;
    } cases[] = {{79, 2.0f}, {39, 1.0f}};
    for (const Case& c : cases) {
        vekSlider s;
        ASSERT_TRUE(s.Create(100, 399, 200, 239, 0, "track.bmp", "thumb.bmp", "Go", c.fraction, 0, 100, false));
        ASSERT_TRUE(s.m_laidOut);
        // The label size scales size 16 so the text spans the thumb less a 4-pixel margin, and the
        // height is 1.5 times that, at most 35. With w16 = 25 and a 79-pixel thumb: 75 / 25 * 16 =
        // 48, height min(35, 72) = 35, and the label sits at y (39 - 35) / 2 = 2.
        const int size = static_cast<int>(static_cast<float>(c.thumbLength - 4) / static_cast<float>(w16) * 16.0f);
        const int height = std::min(39 - 4, static_cast<int>(1.5f * static_cast<float>(size)));
        EXPECT_EQ(s.m_labelSize, size) << c.fraction;
        EXPECT_EQ(s.m_labelHeight, height) << c.fraction;
        EXPECT_EQ(s.m_labelX, 2);
        EXPECT_EQ(s.m_labelY, (39 - height) / 2);
        s.Update();
        vekOverlayTextList& texts = app_.m_engine.m_renderer.m_texts;
        ASSERT_EQ(texts.m_count, 1);
        EXPECT_STREQ(texts.m_entries[0].text, "Go");
        // The text lands at the slider's inner corner (101, 201) plus the label offset.
        EXPECT_EQ(texts.m_entries[0].x, 101 + 2);
        EXPECT_EQ(texts.m_entries[0].y, 201 + (39 - height) / 2);
        EXPECT_EQ(texts.m_entries[0].red, 1.0f);
        // The renderer's text list collects entries across updates, so it is emptied before the
        // next case.
        texts.Clear();
    }

    vekButton b;
    // Loads the button's images 0.bmp to 2.bmp from the folder b.
    ASSERT_TRUE(b.LoadImages((dir_.Path() + "/b").c_str(), 10, 10, 40, 20, 0));
    b.SetTooltip("Open the door");
    // The tooltip is as wide as its text at size 12 plus 4 pixels.
    EXPECT_EQ(b.m_tooltipSprite.m_rect.right - b.m_tooltipSprite.m_rect.left,
              font.GetTextWidth("Open the door", 12) + 4);
}

} // namespace
