#include <gtest/gtest.h>

#include "code/kit_fixture.h"
#include "ivekscene2.h"
#include "vekfont.h"
#include "vekmater.h"
#include "vekmesh.h"
#include "vekregistry.h"
#include "vekscene.h"

namespace {

class KitSceneTest : public kit::KitTest {
protected:
    void TearDown() override
    {
        vekReleaseDefaultFontTextures();
        KitTest::TearDown();
    }
};

TEST_F(KitSceneTest, AScenesFontBackgroundAndPanelsComeThroughItsHooks)
{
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
    EXPECT_FALSE(scene.SetBackground("missing.bmp", 2));
    ASSERT_TRUE(scene.SetBackground("bg.bmp", 2));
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
    g_vekStatisticsFontDue = 1;
    LoadStatisticsFont();
    ASSERT_TRUE(g_textPrinter.HasGlyphs());

    vekReleaseKitResources();
    EXPECT_EQ(sprite.m_mesh, nullptr);
    EXPECT_FALSE(g_textPrinter.HasGlyphs());
    EXPECT_EQ(g_vekStatisticsFontDue, 1);
    DestroyAllTrackedObjects();
    // The sprite and the printer go later without touching what was destroyed.
}

}  // namespace
