#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "code/kit_fixture.h"
#include "ivekmater.h"
#include "vekmesh.h"
#include "vekpath.h"
#include "veksprite.h"
#include "vektex.h"
#include "vekvertx.h"

namespace {

// One quad vertex as read back: its screen position and first texture coordinates.
struct Corner
{
    float x, y, u, v;
};

class SpriteTest : public kit::KitTest
{
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        // Init runs before every test, so each starts with a sprite whose mesh At and ColourAt can
        // read.
        sprite_.Init();
    }
    // Vertex i of the quad: position and texture coordinates.
    Corner At(int i)
    {
        vekVertexArray* a = sprite_.m_mesh->m_vertexBuffer;
        // ElementAt gives the bytes of one element of vertex i; positions and texture coordinates
        // are read as floats, using only their first two components.
        const float* p = reinterpret_cast<const float*>(a->ElementAt(i, VEK_VE_SCREENPOS));
        const float* t = reinterpret_cast<const float*>(a->ElementAt(i, VEK_VE_TEXTURE0));
        return {p[0], p[1], t[0], t[1]};
    }
    uint32_t ColourAt(int i)
    {
        uint32_t c;
        // The colour element is copied into a uint32_t so the packed colour compares as one
        // number, such as 0xFFFFFFFF for opaque white.
        std::memcpy(&c, sprite_.m_mesh->m_vertexBuffer->ElementAt(i, VEK_VE_COLOR), 4);
        return c;
    }
    vekSprite sprite_;
};

TEST_F(SpriteTest, PlacementGivesTheRectangleAndTheQuadCornersInTheViewport)
{
    vekViewport v3;
    v3.x = 100;
    v3.y = 50;
    v3.width = v3.height = 200;
    engine_->m_viewports.Set(3, v3, true);
    // Rectangles are inclusive with right = left + w: centred at 100,100 with width 31, left is
    // 100 - 15 = 85 and right 116. The centre is (left + right) / 2 with C++ truncation, so the
    // row at -3,-3 gets (-5 + 0) / 2 = -2, not -3.
    struct Case
    {
        int x, y, w, h, viewport;
        bool centred;
        vekRect rect;
        int centreX, centreY;
    } cases[] = {
        {100, 100, 31, 21, 0, true, {85, 116, 90, 111}, 100, 100},
        {10, 20, 30, 40, 0, false, {10, 40, 20, 60}, 25, 40},
        {-3, -3, 5, 5, 0, true, {-5, 0, -5, 0}, -2, -2},
        {10, 20, 30, 40, 3, false, {10, 40, 20, 60}, 25, 40},
    };
    for (const Case& c : cases) {
        // Tracing by x plus viewport tells apart the two rows at 10,20 (10 and 13).
        SCOPED_TRACE(c.x + c.viewport);
        ASSERT_TRUE(sprite_.SetPosition(c.x, c.y, c.w, c.h, c.viewport, c.centred, false, false));
        EXPECT_EQ(sprite_.m_rect.left, c.rect.left);
        EXPECT_EQ(sprite_.m_rect.right, c.rect.right);
        EXPECT_EQ(sprite_.m_rect.top, c.rect.top);
        EXPECT_EQ(sprite_.m_rect.bottom, c.rect.bottom);
        EXPECT_EQ(sprite_.m_centreX, c.centreX);
        EXPECT_EQ(sprite_.m_centreY, c.centreY);
        EXPECT_TRUE(sprite_.m_shown);
        // Only viewport 3 has an origin, at 100,50; the vertices and the screen position include
        // it, the rectangle does not.
        const float ox = c.viewport ? 100.0f : 0.0f, oy = c.viewport ? 50.0f : 0.0f;
        const float l = ox + c.rect.left, r = ox + c.rect.right, t = oy + c.rect.top, b = oy + c.rect.bottom;
        // Strip order is bottom-left, top-left, bottom-right, top-right, with v running from 0 at
        // the top to 1 at the bottom.
        const Corner want[4] = {{l, b, 0, 1}, {l, t, 0, 0}, {r, b, 1, 1}, {r, t, 1, 0}};
        for (int i = 0; i < 4; i++) {
            const Corner got = At(i);
            EXPECT_EQ(got.x, want[i].x) << i;
            EXPECT_EQ(got.y, want[i].y) << i;
            EXPECT_EQ(got.u, want[i].u) << i;
            EXPECT_EQ(got.v, want[i].v) << i;
        }
        vekVec3 s;
        sprite_.GetScreenPosition(&s, false);
        EXPECT_EQ(s.x, ox + c.rect.left);
        EXPECT_EQ(s.y, oy + c.rect.top);
    }
    EXPECT_EQ(sprite_.m_mesh->m_stripQuad, 1);
    EXPECT_EQ(sprite_.m_mesh->m_vertexBuffer->m_format, vekSprite::kQuadFormat);

    // Moves keep the size; a centred resize keeps the centre.
    sprite_.SetPosition(10, 10, 20, 10, 0, false, true, true);
    // With both trailing flags set, the mesh is on top and its material opacity is 0.5.
    EXPECT_EQ(sprite_.m_mesh->m_onTop, 1);
    EXPECT_EQ(sprite_.m_mesh->m_material->GetOpacity(), 0.5f);
    // MoveTo's own flag, false here, clears on-top but leaves the opacity, and the 20-wide size
    // carries over to 50..70.
    sprite_.MoveTo(50, 60, false);
    EXPECT_EQ(sprite_.m_rect.left, 50);
    EXPECT_EQ(sprite_.m_rect.right, 70);
    EXPECT_EQ(sprite_.m_mesh->m_onTop, 0);
    EXPECT_EQ(sprite_.m_mesh->m_material->GetOpacity(), 0.5f);
    // A centred resize of 50..70 by 60..70 keeps the centre 60,65: width 10 gives 55..65, and
    // height 4 gives top 65 - 2 = 63.
    sprite_.Resize(10, 4, true);
    EXPECT_EQ(sprite_.m_rect.left, 55);
    EXPECT_EQ(sprite_.m_rect.top, 63);
    EXPECT_EQ(sprite_.m_rect.right, 65);
    sprite_.MoveToScreen(150, 70, false); // viewport 0 sits at the origin
    EXPECT_EQ(sprite_.m_rect.left, 150);
    // The arguments are u0, v0, u1, v1: vertex 0, bottom-left, takes u0 and v1, and vertex 3,
    // top-right, takes u1 and v0.
    sprite_.SetTexCoords(0.25f, 0.5f, 0.75f, 1.0f);
    EXPECT_EQ(At(0).u, 0.25f);
    EXPECT_EQ(At(0).v, 1.0f);
    EXPECT_EQ(At(3).u, 0.75f);
    EXPECT_EQ(At(3).v, 0.5f);
}

TEST_F(SpriteTest, HitsAreInclusiveAndAPressGivesItsFractions)
{
    sprite_.SetRect(vekRect{10, 20, 5, 15}, 0, false, false, false);
    // Hits include both edges of 10..20 by 5..15; a press gives the fraction (x - left) / 11,
    // eleven being the inclusive width, so x = 20 gives 10/11.
    struct Case
    {
        int x, y;
        bool press;
        bool over, pressedOver;
        float fx, fy;
    } cases[] = {
        {10, 5, false, true, false, 0, 0},
        {20, 15, false, true, false, 0, 0},
        {21, 15, false, false, false, 0, 0},
        {10, 5, true, true, true, 0.0f, 0.0f},
        {20, 15, true, true, true, 10.0f / 11.0f, 10.0f / 11.0f},
        {15, 10, true, true, true, 5.0f / 11.0f, 5.0f / 11.0f},
        {9, 10, true, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << (c.press ? " press" : ""));
        EXPECT_EQ(sprite_.HitTest(c.x, c.y), c.over);
        // The fractions are reset each case, so a reading left from an earlier press cannot pass a
        // row that expects zero.
        sprite_.m_fractionX = sprite_.m_fractionY = 0.0f;
        MoveTo(c.x, c.y);
        if (c.press)
            Press();
        EndFrame();
        sprite_.Draw(false);
        EXPECT_EQ(sprite_.m_mouseOver, c.over);
        EXPECT_EQ(sprite_.m_pressedOver, c.pressedOver);
        EXPECT_FLOAT_EQ(sprite_.m_fractionX, c.fx);
        EXPECT_FLOAT_EQ(sprite_.m_fractionY, c.fy);
        // Release and two empty frames, so the next case starts with the button up.
        Release();
        EndFrame();
        EndFrame();
    }
    // A hidden sprite reads nothing.
    sprite_.m_shown = 0;
    MoveTo(15, 10);
    EndFrame();
    sprite_.Draw(false);
    EXPECT_EQ(sprite_.m_mouseOver, 0);
}

TEST_F(SpriteTest, AlphaIsAGreyWithoutAlpha)
{
    sprite_.SetPosition(0, 0, 4, 4, 0, false, false, false);
    // A freshly placed quad is opaque white at every vertex.
    EXPECT_EQ(ColourAt(0), 0xFFFFFFFFu);
    // SetAlpha writes a grey of a times 255, truncated, with alpha byte 0: 0.5 gives 127 = 0x7F
    // and 0.8 gives 204 = 0xCC.
    struct Case
    {
        float a;
        uint32_t colour;
    } cases[] = {{0.5f, 0x007F7F7F}, {1.0f, 0x00FFFFFF}, {0.8f, 0x00CCCCCC}, {0.0f, 0}};
    for (const Case& c : cases) {
        sprite_.SetAlpha(c.a);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(ColourAt(i), c.colour) << c.a << " vertex " << i;
    }
}

// A picture that does not load: the sprite keeps the file its load tried, stands in on its
// rectangle as a frame (in place of its quad) and is hit as ever; a picture loaded again ends it.
TEST_F(SpriteTest, WithoutItsPictureTheSpriteStandsInAsAFrameAndIsHit)
{
    vekViewport v2;
    v2.x = 100;
    v2.y = 50;
    v2.width = v2.height = 200;
    engine_->m_viewports.Set(2, v2, true);
    // The load fails but still places the sprite, shown, on 10..40 by 20..60 in viewport 2.
    EXPECT_FALSE(sprite_.LoadImageAt("missing.bmp", 10, 20, 30, 40, 2, false, false, false));
    EXPECT_TRUE(sprite_.m_standIn);
    EXPECT_TRUE(sprite_.m_shown);
    EXPECT_EQ(sprite_.m_missingPicture.path, dir_.Path() + "/missing.bmp");
    // The reason is the system's text for a missing file.
    EXPECT_EQ(sprite_.m_missingPicture.reason, "No such file or directory");

    // The line batch is emptied first, so the count after Draw holds only the frame's lines.
    vekLineBatch& lines = engine_->m_renderer.m_lines2D;
    lines.m_count = 0;
    // In screen terms, this is viewport 2's origin 100,50 plus the point 25,35 inside the
    // rectangle.
    MoveTo(100 + 25, 50 + 35);
    Press();
    EndFrame();
    EXPECT_TRUE(sprite_.Draw(false));
    EXPECT_TRUE(sprite_.m_pressedOver);
    ASSERT_EQ(lines.m_count, 4) << "a frame of four lines";
    // Start from extremes beyond the frame and fold in every endpoint; the frame should match the
    // rectangle plus the viewport origin, 110..140 by 70..110.
    int left = 640, top = 480, right = 0, bottom = 0;
    for (int i = 0; i < lines.m_count; i++) {
        const vekLine2D& l = lines.m_items[i];
        left = std::min({left, l.x1, l.x2});
        top = std::min({top, l.y1, l.y2});
        right = std::max({right, l.x1, l.x2});
        bottom = std::max({bottom, l.y1, l.y2});
    }
    EXPECT_EQ(left, 110);
    EXPECT_EQ(top, 70);
    EXPECT_EQ(right, 140);
    EXPECT_EQ(bottom, 110);

    // The picture put in place: the next content load tries it again, and the sprite is itself.
    kit::Picture p(2, 2, 0xFF0000);
    dir_.Write("missing.bmp", p.Bmp());
    // ClearFailures lets the texture manager read the file again after the earlier failure.
    engine_->m_textureManager.ClearFailures();
    EXPECT_TRUE(sprite_.LoadImageAt("missing.bmp", 10, 20, 30, 40, 2, false, false, false));
    EXPECT_FALSE(sprite_.m_standIn);
    EXPECT_TRUE(sprite_.m_missingPicture.path.empty());
}

TEST_F(SpriteTest, DestroyForgetsTheMeshAndASharedMeshStaysWithItsOtherHolder)
{
    kit::Picture p(2, 2, 0xFF0000);
    dir_.Write("red.bmp", p.Bmp());
    ASSERT_TRUE(sprite_.LoadImageAt("red.bmp", 0, 0, 8, 8, 0, false, false, false));
    ASSERT_NE(sprite_.m_mesh->m_material->m_textures[0], nullptr);
    EXPECT_FALSE(sprite_.LoadImageAt("missing.bmp", 0, 0, 8, 8, 0, false, false, false));

    ivekMesh* shared = sprite_.m_mesh;
    // The sprite holds one reference; this adds a second so that the mesh outlives Destroy.
    shared->AddRef(1); // another holder
    sprite_.Destroy();
    EXPECT_EQ(sprite_.m_mesh, nullptr);
    EXPECT_EQ(sprite_.m_shown, 0);
    // Destroy released only the sprite's reference, and the mesh's material no longer holds its
    // first texture.
    EXPECT_EQ(shared->m_refCount, 1);
    EXPECT_EQ(shared->m_material->m_textures[0], nullptr);
    sprite_.Destroy(); // nothing left to release
    EXPECT_EQ(shared->m_refCount, 1);
    // Drops the test's reference, the mesh's last.
    shared->Release(true);

    // Without a mesh a texture is refused (and its reference dropped).
    EXPECT_FALSE(sprite_.SetTexture(nullptr, false));
    // With its flag set, SetTexture first makes a mesh and then accepts the null texture.
    EXPECT_TRUE(sprite_.SetTexture(nullptr, true));
    EXPECT_NE(sprite_.m_mesh, nullptr);
}

} // namespace
