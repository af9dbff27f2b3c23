/*
 * Checks vekRegionMap, which turns a layout bitmap of coloured rectangle frames into lists of
 * rectangles grouped by colour. Each test paints frames with kit::Picture, writes the bitmap into
 * the fixture folder, and loads it. Loaded rectangles are scaled from a reference size to the
 * engine's back buffer size. A bitmap with any broken frame or stray pixel is refused, and the map
 * is left empty. Colours are looked up by hundredths of each channel. The rectangles then place
 * viewports, sprites, buttons and sliders, with a rectangle index, margins and offsets.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code/kit_fixture.h"
#include "vekbutton.h"
#include "vekregion.h"
#include "vekslider.h"

namespace {

// Colours as 0xRRGGBB, turned into vekColour by Colour().
constexpr uint32_t kWhite = 0xFFFFFF, kMagenta = 0xFF00FF, kYellow = 0xFFFF00;

// Corner pixels, inclusive, of a frame drawn in one colour by Picture::Frame.
struct Frame
{
    int x0, y0, x1, y1;
    uint32_t colour;
};

// n is the index of the rectangle among those of its colour, as FindRect takes it.
struct Found
{
    uint32_t colour;
    int n;
    vekRect rect; // left, right, top, bottom
};

// Each byte becomes a channel divided by 255, with alpha 1; for example, 0xFF00FF gives (1, 0, 1,
// 1).
vekColour Colour(uint32_t c)
{
    return vekColour(static_cast<float>((c >> 16) & 0xFF) / 255.0f, static_cast<float>((c >> 8) & 0xFF) / 255.0f,
                     static_cast<float>(c & 0xFF) / 255.0f, 1.0f);
}

class RegionTest : public kit::KitTest
{
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        // The trailing slash lets Load take a bare file name written into dir_.
        map_.m_layoutFolder = dir_.Path() + "/";
    }
    vekRegionMap map_;
};

// The expected numbers fit left and top multiplied by the scale, and right and bottom as (edge +
// 1) times the scale minus one, truncated. For 128 to 256 (scale 2), left 4 gives 8 and right 13
// gives 27. For 640 to 800 (scale 1.25), right 109 gives 136.
TEST_F(RegionTest, FramesBecomeScaledRectanglesByColourAndRowOrder)
{
    struct Case
    {
        const char* name;
        int width, height; // the bitmap
        int referenceW, referenceH;
        int backW, backH;
        std::vector<Frame> frames;
        std::vector<uint32_t> colourOrder;
        std::vector<Found> found;
    } cases[] = {
        {"scaled to a larger back buffer",
         640,
         480,
         0,
         0,
         800,
         600,
         {{10, 20, 109, 69, kWhite}},
         {kWhite},
         {{kWhite, 0, {12, 136, 25, 86}}}},
        {"same size", 64, 48, 0, 0, 64, 48, {{0, 0, 63, 47, kWhite}}, {kWhite}, {{kWhite, 0, {0, 63, 0, 47}}}},
        {"the reference size, not the picture's",
         64,
         48,
         128,
         96,
         256,
         192,
         {{4, 2, 13, 11, kYellow}},
         {kYellow},
         {{kYellow, 0, {8, 27, 4, 23}}}},
        {"row order, then left to right",
         64,
         48,
         0,
         0,
         64,
         48,
         {{30, 5, 40, 20, kMagenta}, {2, 3, 10, 9, kMagenta}, {50, 3, 60, 9, kYellow}, {20, 3, 25, 30, kMagenta}},
         {kMagenta, kYellow},
         {{kMagenta, 0, {2, 10, 3, 9}},
          {kMagenta, 1, {20, 25, 3, 30}},
          {kMagenta, 2, {30, 40, 5, 20}},
          {kYellow, 0, {50, 60, 3, 9}}}},
        {"two pixels tall is enough",
         16,
         16,
         0,
         0,
         16,
         16,
         {{1, 1, 5, 2, kWhite}},
         {kWhite},
         {{kWhite, 0, {1, 5, 1, 2}}}},
    };
    // Reference size 0 by 0 means the bitmap's own size is the reference. The row-order case
    // expects colours listed in the order first met scanning rows, and each colour's rectangles
    // ordered by top row, then by left edge.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit::Picture p(c.width, c.height);
        for (const Frame& f : c.frames)
            p.Frame(f.x0, f.y0, f.x1, f.y1, f.colour);
        dir_.Write("layout.bmp", p.Bmp());
        // The back buffer size is set before Load because the scaling reads it there.
        engine_->m_backBufferWidth = c.backW;
        engine_->m_backBufferHeight = c.backH;
        ASSERT_TRUE(map_.Load("layout.bmp", c.referenceW, c.referenceH));
        ASSERT_EQ(map_.m_entries.size(), c.colourOrder.size());
        size_t total = 0;
        for (size_t i = 0; i < c.colourOrder.size(); i++) {
            const vekColour want = Colour(c.colourOrder[i]);
            // Channels must equal exactly what Colour() gives for the painted value.
            EXPECT_EQ(map_.m_entries[i].colour.r, want.r);
            EXPECT_EQ(map_.m_entries[i].colour.g, want.g);
            EXPECT_EQ(map_.m_entries[i].colour.b, want.b);
            total += map_.m_entries[i].rects.size();
        }
        EXPECT_EQ(total, c.found.size());
        for (const Found& f : c.found) {
            const vekRect* r = map_.FindRect(Colour(f.colour), f.n);
            ASSERT_NE(r, nullptr) << f.n;
            EXPECT_EQ(r->left, f.rect.left) << f.n;
            EXPECT_EQ(r->right, f.rect.right) << f.n;
            EXPECT_EQ(r->top, f.rect.top) << f.n;
            EXPECT_EQ(r->bottom, f.rect.bottom) << f.n;
        }
    }
}

TEST_F(RegionTest, BrokenFramesRefuseTheWholeBitmapAndLeaveTheMapEmpty)
{
    struct Case
    {
        const char* name;
        std::vector<Frame> frames;
        std::vector<std::pair<int, int>> holes; // pixels painted black afterwards
        std::vector<std::pair<int, int>> dots;  // stray white pixels
    } cases[] = {
        {"a pixel missing in the bottom edge", {{2, 2, 20, 20, kWhite}, {30, 30, 40, 40, kMagenta}}, {{10, 20}}, {}},
        {"a pixel missing in the left edge", {{2, 2, 20, 20, kWhite}}, {{2, 10}}, {}},
        {"one row only", {}, {}, {{5, 5}, {6, 5}, {7, 5}, {8, 5}}},
        {"a lone pixel after a good frame", {{2, 2, 20, 20, kMagenta}}, {}, {{40, 40}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit::Picture p(64, 64);
        for (const Frame& f : c.frames)
            p.Frame(f.x0, f.y0, f.x1, f.y1, f.colour);
        for (auto [x, y] : c.holes)
            p.Set(x, y, 0);
        for (auto [x, y] : c.dots)
            p.Set(x, y, kWhite);
        dir_.Write("broken.bmp", p.Bmp());
        // Whatever a refused bitmap had found, nothing stays.
        map_.m_entries.push_back({Colour(kYellow), {vekRect{1, 2, 3, 4}}});
        // A missing edge pixel, a one-pixel-high line, or one stray pixel anywhere is enough to
        // refuse the whole bitmap, good frames included.
        EXPECT_FALSE(map_.Load("broken.bmp", 0, 0));
        EXPECT_TRUE(map_.m_entries.empty());
    }
    // A file that does not exist is refused as well.
    EXPECT_FALSE(map_.Load("missing.bmp", 0, 0));
}

// The stored red 0.504 is 50 hundredths. 0.499 is 49, green 0.011 is 1 against 0, and blue 0.98 is
// 98 against 100, so each of those misses.
TEST_F(RegionTest, ColoursMatchByHundredths)
{
    map_.m_entries.push_back({vekColour(0.504f, 0.0f, 1.0f, 1.0f), {vekRect{0, 9, 0, 9}}});
    struct Case
    {
        float r, g, b, a;
        bool found;
    } cases[] = {
        {0.504f, 0.0f, 1.0f, 1.0f, true},  {0.509f, 0.0f, 1.0f, 0.0f, true}, // 50 as well; alpha is not compared
        {0.499f, 0.0f, 1.0f, 1.0f, false}, {0.504f, 0.011f, 1.0f, 1.0f, false}, {0.504f, 0.0f, 0.98f, 1.0f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(map_.FindColour(c.r, c.g, c.b, c.a) != nullptr, c.found) << c.r << " " << c.g << " " << c.b;
    // The entry holds one rectangle, so index 1, index -1 and a null entry all give null.
    EXPECT_EQ(map_.GetRect(&map_.m_entries[0], 1), nullptr);
    EXPECT_EQ(map_.GetRect(&map_.m_entries[0], -1), nullptr);
    EXPECT_EQ(map_.GetRect(nullptr, 0), nullptr);
}

TEST_F(RegionTest, RectanglesPlaceViewportsSpritesButtonsAndSliders)
{
    const vekColour white(1.0f, 1.0f, 1.0f, 1.0f);
    // Rectangle 0 is 100 x 50 and rectangle 1 is 200 x 20; the calls below pick between them by
    // index.
    map_.m_entries.push_back({white, {vekRect{0, 99, 0, 49}, vekRect{200, 399, 300, 319}}});
    map_.m_buttonFolder = dir_.Path() + "/buttons/";
    kit::Picture p(4, 4, 0x808080);
    dir_.Write("logo.bmp", p.Bmp());
    // The button reads its three state pictures from the go folder under m_buttonFolder.
    for (const char* name : {"0.bmp", "1.bmp", "2.bmp"})
        dir_.Write(std::string("buttons/go/") + name, p.Bmp());
    dir_.Write("track.bmp", p.Bmp());
    dir_.Write("thumb.bmp", p.Bmp());

    vekViewport v;
    // Rectangle 1 moved by +5 in x and -5 in y: 200 + 5 = 205, 300 - 5 = 295. Width and height are
    // right - left + 1 and bottom - top + 1.
    ASSERT_TRUE(map_.GetViewportRecord(&v, 7, white, 1, 5, -5));
    EXPECT_EQ(v.x, 205);
    EXPECT_EQ(v.y, 295);
    EXPECT_EQ(v.width, 200);
    EXPECT_EQ(v.height, 20);
    EXPECT_EQ(v.cameraIndex, 7);
    EXPECT_EQ(v.active, 1);
    EXPECT_EQ(v.order, 10);
    // White has no rectangle 2, so nothing is filled in.
    EXPECT_FALSE(map_.GetViewportRecord(&v, 0, white, 2, 0, 0));
    // Writes rectangle 0 into the engine's viewport slot 4 with camera 2.
    ASSERT_TRUE(map_.SetViewportToRect(4, 2, white, 0, 0, 0));
    EXPECT_EQ(engine_->m_viewports.m_viewports[4].width, 100);
    EXPECT_EQ(engine_->m_viewports.m_viewports[4].cameraIndex, 2);

    int x = 0, y = 0, w = 0, h = 0;
    // Rectangle 1 with offsets 1 and 2: x = 200 + 1, y = 300 + 2.
    ASSERT_TRUE(map_.GetRectOrigin(&x, &y, &w, &h, white, 1, 1, 2));
    EXPECT_EQ(x, 201);
    EXPECT_EQ(y, 302);
    EXPECT_EQ(w, 20); // the height, both times
    EXPECT_EQ(h, 20);

    // Margin 2 inside 0..99 by 0..49: the sprite covers 2..97 by 2..47.
    vekSprite sprite;
    sprite.Init();
    map_.PlaceSprite(&sprite, "logo.bmp", white, 0, 2, 0, 0);
    EXPECT_EQ(sprite.m_rect.left, 2);
    EXPECT_EQ(sprite.m_rect.top, 2);
    EXPECT_EQ(sprite.m_rect.right - sprite.m_rect.left + 1, 96);
    EXPECT_EQ(sprite.m_rect.bottom - sprite.m_rect.top + 1, 46);
    EXPECT_TRUE(sprite.m_onTop);

    vekButton button;
    // Rectangle 0 moved right by 10 puts the first state's left edge at 10.
    ASSERT_TRUE(map_.PlaceButton(&button, "go", nullptr, white, 0, 0, 10, 0));
    EXPECT_EQ(button.m_states[0].m_rect.left, 10);
    EXPECT_EQ(button.m_states[0].m_rect.right, 108);
    // Index 5 does not exist for white, so no button is placed.
    EXPECT_FALSE(map_.PlaceButton(&button, "go", nullptr, white, 5, 0, 0, 0));

    vekSlider slider;
    // Rectangle 1 with a y offset of 10 gives the track's top 300 + 10.
    ASSERT_TRUE(map_.PlaceSlider(&slider, "track.bmp", "thumb.bmp", nullptr, 1.0f, 0, 100, white, 1, 0, 10, false));
    EXPECT_EQ(slider.m_sprites[vekSlider::kTrack].m_rect.top, 310);
    EXPECT_TRUE(slider.m_horizontal);
    ASSERT_TRUE(map_.PlaceSlimSlider(&slider, "track.bmp", "thumb.bmp", nullptr, 1.0f, 0, 100, white, 1, 0, 0, false));
    EXPECT_EQ(slider.m_sprites[vekSlider::kTrack].m_rect.top, 306); // 20 / 3 = 6 off each side
    EXPECT_EQ(slider.m_sprites[vekSlider::kTrack].m_rect.bottom, 313);
    // Rectangle 9 does not exist, so the slider is refused.
    EXPECT_FALSE(map_.PlaceSlider(&slider, "track.bmp", "thumb.bmp", nullptr, 1.0f, 0, 100, white, 9, 0, 0, false));
}

} // namespace
