/*
 * Tests for vekFont. They cover measuring glyphs from a marker picture, the failures that leave a
 * font unable to print, the built-in default font and its shared texture, and the quads and pen
 * movement that PrintAt writes into its vertex blocks. ImageOf turns a picture into a 32-bit
 * image, and UsePicture makes that image the font's material texture, so SetGlyphOrder and
 * UsePicture come before BuildGlyphs. FontPrintTest loads the default font and installs a viewport
 * at (5, 7), so every expected screen position carries that offset.
 */
#include <gtest/gtest.h>

#include <string>

#include "code/kit_fixture.h"
#include "ivekmater.h"
#include "ivektex2.h"
#include "vekfont.h"
#include "vekimage.h"
#include "vektexmng.h"

namespace {

// Colours in 0xRRGGBB form. As the failure test's case names show, red pixels in column 0 mark the
// baselines and green ones in column 0 mark the marker rows; kInk is glyph ink.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kInk = 0xFFFFFF;

// A 32-bit image of the picture.
vekImage* ImageOf(const kit::Picture& p)
{
    auto* image = new vekImage;
    image->Create(p.width, p.height, 32, 1.0f, false);
    for (int y = 0; y < p.height; y++)
        for (int x = 0; x < p.width; x++) {
            // Pixels are stored row by row, so (x, y) sits at y * width + x; each 0xRRGGBB value
            // is split into channels scaled to 0..1 with alpha fixed at 1, so 0x202020 gives 32 /
            // 255 in every channel.
            const uint32_t c = p.pixels[static_cast<size_t>(y * p.width + x)];
            image->SetPixel(
                x, y, vekColour(((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f, 1.0f), 0);
        }
    return image;
}

class FontTest : public kit::KitTest
{
protected:
    // The font's texture made from a picture.
    void UsePicture(vekFont& font, const kit::Picture& p)
    {
        // A fresh texture takes the image and becomes the material's texture that BuildGlyphs
        // reads, so this must run before BuildGlyphs.
        ivekTexture2* t = vekNewTextureArray();
        t->SetImage(ImageOf(p));
        font.m_material->SetTexture(t);
    }
    // Releases what the default font's registration keeps.
    void TearDown() override
    {
        // Loading the default font leaves a reference held by its registration, as the texture
        // reference-count test shows, so it is released before the base fixture's TearDown.
        vekReleaseDefaultFontTextures();
        KitTest::TearDown();
    }
};

// Two lines of cells: "a" with a 3 x 4 ink box and an empty "b" on the first, "c" on the second;
// a third marker row has no baseline row of its own.
kit::Picture MarkerPicture()
{
    // Red at (0, 6) and (0, 18) are the baselines of the two lines, so a's top is 3 - 6 = -3 and
    // c's is 12 - 18 = -6.
    kit::Picture p(32, 24);
    p.Set(0, 6, kRed);
    p.Set(0, 9, kGreen);
    p.Set(8, 8, kGreen);
    p.Set(16, 8, kGreen);
    p.Fill(2, 3, 4, 6, kInk);
    p.Set(0, 18, kRed);
    p.Set(0, 20, kGreen);
    p.Set(10, 19, kGreen);
    // c's ink is dark grey rather than kInk, yet the expected box for c shows it is still
    // measured.
    p.Fill(5, 12, 6, 19, 0x202020);
    // The green at (0, 22) starts a third row with no red of its own, which is why d keeps a
    // zero-filled glyph.
    p.Set(0, 22, kGreen);
    p.Set(4, 21, kGreen);
    p.Set(2, 21, kInk);
    return p;
}

TEST_F(FontTest, GlyphsAreMeasuredFromTheMarkers)
{
    vekFont font;
    // Four characters are given for three cells; the fourth, d, still gets a glyph slot.
    font.SetGlyphOrder("abcd");
    UsePicture(font, MarkerPicture());
    ASSERT_TRUE(font.BuildGlyphs(18));
    struct Case
    {
        char c;
        float uLeft, uRight, vTop, vBottom, width, height, top;
        int32_t character;
    } cases[] = {
        {'a', 2 / 32.0f, 6 / 32.0f, 3 / 24.0f, 8 / 24.0f, 5, 6, -3, 'a'},
        {'b', 0, 0, 0, 0, 0, 0, 0, 'b'}, // an empty cell has no size
        {'c', 5 / 32.0f, 8 / 32.0f, 12 / 24.0f, 21 / 24.0f, 4, 10, -6, 'c'},
        {'d', 0, 0, 0, 0, 0, 0, 0, 0}, // its line has no baseline: never measured
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.c);
        // The char is cast to unsigned char so that codes above 127 do not turn negative before
        // lookup.
        const vekGlyph* g = font.Glyph(static_cast<unsigned char>(c.c));
        ASSERT_NE(g, nullptr);
        EXPECT_FLOAT_EQ(g->uLeft, c.uLeft);
        EXPECT_FLOAT_EQ(g->uRight, c.uRight);
        EXPECT_FLOAT_EQ(g->vTop, c.vTop);
        EXPECT_FLOAT_EQ(g->vBottom, c.vBottom);
        EXPECT_EQ(g->width, c.width);
        EXPECT_EQ(g->height, c.height);
        EXPECT_EQ(g->top, c.top);
        EXPECT_EQ(g->character, c.character);
    }
    // e is outside the glyph order, so there is no glyph for it.
    EXPECT_EQ(font.Glyph('e'), nullptr);
    // The test expects 4 here, matching the four characters given to SetGlyphOrder.
    EXPECT_EQ(font.m_characterTable[0], 4);
    // After a successful build every vertex block exists, and printing starts at block 0.
    for (int b = 0; b < vekFont::kBlockCount; b++)
        EXPECT_NE(font.Block(b), nullptr);
    EXPECT_EQ(font.m_blockIndex, 0);
    // "a" 5 + 1, "b" 0 + 1, a space 9, "c" 4 + 1, "e" nothing.
    EXPECT_EQ(font.TextWidth("ab ce", 18), 6 + 1 + 9 + 5);
}

TEST_F(FontTest, APictureWithoutMarkersOrAnImageLeavesNothingToPrint)
{
    struct Case
    {
        const char* name;
        bool red, green, image;
    } cases[] = {
        {"no baseline", false, true, true}, {"no marker row", true, false, true}, {"no image", true, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vekFont font;
        font.SetGlyphOrder("ab");
        kit::Picture p = MarkerPicture();
        for (int y = 0; y < p.height; y++)
            if ((p.At(0, y) == kRed && !c.red) || (p.At(0, y) == kGreen && !c.green))
                p.Set(0, y, 0);
        if (c.image)
            UsePicture(font, p);
        // Each case drops one ingredient: without red there is no baseline, without green no
        // marker row, and without UsePicture no texture. BuildGlyphs reports failure in every
        // case.
        EXPECT_FALSE(font.BuildGlyphs(18));
        // HasGlyphs stays true because SetGlyphOrder already made the glyph slots; only the blocks
        // are missing, so PrintAt fails while TextWidth still measures.
        EXPECT_TRUE(font.HasGlyphs());
        EXPECT_EQ(font.Block(0), nullptr);
        EXPECT_FALSE(font.PrintAt(0, 0, "ab", vekColour(), 18, 0));
        // 2 is the one-pixel advance for each of a and b.
        EXPECT_EQ(font.TextWidth("ab", 18), 2); // zero-filled glyphs
    }
    // A font with no glyph order measures nothing and cannot print.
    vekFont empty;
    EXPECT_EQ(empty.TextWidth("ab", 18), 0);
    EXPECT_FALSE(empty.PrintAt(0, 0, "ab", vekColour(), 18, 0));
}

TEST_F(FontTest, TheDefaultFontMeasuresNinetyTwoGlyphs)
{
    vekFont font;
    // LoadDefault builds the 92 glyphs of kDefaultGlyphOrder at size 18.
    font.LoadDefault();
    ASSERT_TRUE(font.HasGlyphs());
    EXPECT_EQ(font.m_glyphCount, 92);
    EXPECT_EQ(font.m_fontSize, 18);
    for (const char* p = vekFont::kDefaultGlyphOrder; *p; p++) {
        const vekGlyph* g = font.Glyph(static_cast<unsigned char>(*p));
        ASSERT_NE(g, nullptr) << *p;
        EXPECT_GT(g->width, 2.0f) << *p;
        EXPECT_GT(g->height, 2.0f) << *p;
        // Every glyph except '_' is expected to start above its baseline.
        if (*p != '_') {
            EXPECT_LT(g->top, 0.0f) << *p; // starts above the baseline
        }
        EXPECT_EQ(g->character, *p);
    }
    const vekGlyph* a = font.Glyph('a');
    const vekGlyph* b = font.Glyph('b');
    // A glyph advances by its truncated width plus 1 and a space by 9, both scaled by
    // EffectiveSize(size) / 18. Size 5 counts as 9, so a takes int(0.5 * width) + 1 and a space at
    // size 0 takes 4; size 1 counts as the native 18.
    struct Case
    {
        const char* text;
        int size, width;
    } cases[] = {
        {"ab", 18, static_cast<int>(a->width) + static_cast<int>(b->width) + 2},
        {" ", 18, 9},
        {" ", 0, 4},
        {"a`~\x80\xff", 18, static_cast<int>(a->width) + 1}, // no glyphs, no advance
        {"a", 36, static_cast<int>(2.0f * a->width) + 1},
        {"a", 1, static_cast<int>(a->width) + 1},
        {"a", 5, static_cast<int>(0.5f * a->width) + 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(font.TextWidth(c.text, c.size), c.width) << c.text << " at " << c.size;
    // In this table, 1 gives the native 18; 0, 5 and -4 are raised to 9; 9, 10 and 40 are kept.
    struct Size
    {
        int requested, effective;
    } sizes[] = {{1, 18}, {0, 9}, {5, 9}, {9, 9}, {10, 10}, {-4, 9}, {40, 40}};
    for (const Size& s : sizes)
        EXPECT_EQ(font.EffectiveSize(s.requested), s.effective) << s.requested;
}

TEST_F(FontTest, TheDefaultTextureStaysRegisteredForTheNextLoad)
{
    vekFont first, second;
    first.LoadDefault();
    // The default texture is registered by name in the engine's texture manager, so both fonts
    // receive this same object.
    vekTexture* t = engine_->m_textureManager.FindByName(vekFont::kDefaultTextureName);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(first.m_material->m_textures[0], t);
    // Each font holds one reference and one more stays with the registration: 2 after one load, 3
    // after two, and 1 once both fonts are cleared.
    EXPECT_EQ(t->m_refCount, 2);
    second.LoadDefault();
    EXPECT_EQ(second.m_material->m_textures[0], t);
    EXPECT_EQ(t->m_refCount, 3);
    first.Clear();
    second.Clear();
    EXPECT_EQ(t->m_refCount, 1);
    EXPECT_FALSE(first.HasGlyphs());
    // After Clear the font has no glyphs, and loading again picks up the still-registered texture
    // instead of building another.
    first.LoadDefault();
    EXPECT_EQ(first.m_material->m_textures[0], t);
    EXPECT_TRUE(first.HasGlyphs());
}

class FontPrintTest : public FontTest
{
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        // Every print test starts from the default font at its native size 18.
        font_.LoadDefault();
        viewport_.x = 5;
        viewport_.y = 7;
        viewport_.width = 600;
        viewport_.height = 400;
        // PrintAt adds this viewport's x and y, so a print at (10, 20) lands at (15, 27).
        engine_->m_currentViewport = &viewport_;
    }
    void TearDown() override
    {
        // The viewport is a fixture member, so the engine's pointer to it is cleared before the
        // fixture goes away.
        engine_->m_currentViewport = nullptr;
        font_.Clear();
        FontTest::TearDown();
    }
    // The block that the last PrintAt filled, named by m_blockIndex.
    const vekFontVertex* Current() const { return font_.Block(font_.m_blockIndex); }

    vekFont font_;
    vekViewport viewport_;
};

TEST_F(FontPrintTest, GlyphQuadsStandOnTheBaselineSlantedAndBoldAsAsked)
{
    const vekGlyph* g = font_.Glyph('a');
    const vekColour colour(1.0f, 0.5f, 0.0f, 1.0f);
    struct Case
    {
        const char* name;
        int size, flags;
        float slant;
    } cases[] = {
        {"plain", 18, 0, 0.0f}, {"slanted", 18, 2, 6.0f}, {"slanted at 9", 5, 2, 3.0f}, {"double", 36, 0, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = font_.m_blockIndex;
        ASSERT_TRUE(font_.PrintAt(10, 20, "a", colour, c.size, c.flags));
        // Each PrintAt moves to the next of the four blocks, wrapping from 3 back to 0.
        EXPECT_EQ(font_.m_blockIndex, (before + 1) % 4);
        const vekFontVertex* v = Current();
        // Geometry scales by the effective size over 18: q is 1 at 18, 0.5 for a request of 5
        // (effective 9) and 2 at 36.
        const float q = static_cast<float>(font_.EffectiveSize(c.size)) / 18.0f;
        // The glyph stands on the baseline at y 27, so its top edge is 27 + q * top and its bottom
        // edge that plus q * height.
        const float x0 = 15.0f, w = q * g->width, top = 27.0f + q * g->top, bottom = top + q * g->height;
        // Each glyph is two triangles: bottom-left, top-left and bottom-right, then top-right,
        // bottom-right and top-left. The slant moves only the top vertices right, by 6 at size 18
        // and by 3 at effective size 9.
        const float want[6][4] = {{x0, bottom, g->uLeft, g->vBottom},      {x0 + c.slant, top, g->uLeft, g->vTop},
                                  {x0 + w, bottom, g->uRight, g->vBottom}, {x0 + w + c.slant, top, g->uRight, g->vTop},
                                  {x0 + w, bottom, g->uRight, g->vBottom}, {x0 + c.slant, top, g->uLeft, g->vTop}};
        for (int i = 0; i < 6; i++) {
            EXPECT_FLOAT_EQ(v[i].x, want[i][0]) << i;
            EXPECT_FLOAT_EQ(v[i].y, want[i][1]) << i;
            EXPECT_EQ(v[i].u, want[i][2]) << i;
            EXPECT_EQ(v[i].v, want[i][3]) << i;
            EXPECT_EQ(v[i].z, 0.5f);
            EXPECT_EQ(v[i].rhw, 1.0f);
            // Alpha, red, green and blue are packed as bytes: 1, 1, 0.5 and 0 give FF, FF, 7F and
            // 00, with 0.5 * 255 truncated to 127.
            EXPECT_EQ(v[i].colour, 0xFFFF7F00u);
        }
    }

    // Bold prints a second time one pixel right and down, in the next block.
    const int before = font_.m_blockIndex;
    ASSERT_TRUE(font_.PrintAt(10, 20, "a", colour, 18, 1));
    // Bold uses two blocks, so the index moves by 2 and the plain copy sits in the block before
    // the current one.
    EXPECT_EQ(font_.m_blockIndex, (before + 2) % 4);
    const vekFontVertex* plain = font_.Block((before + 1) % 4);
    const vekFontVertex* shifted = Current();
    for (int i = 0; i < 6; i++) {
        EXPECT_FLOAT_EQ(shifted[i].x, plain[i].x + 1.0f) << i;
        EXPECT_FLOAT_EQ(shifted[i].y, plain[i].y + 1.0f) << i;
    }

    // Print puts the baseline at y + trunc(0.75 x height).
    font_.Print(10, 20, "a", colour, 18, 13, 0);
    // 0.75 * 13 = 9.75 truncates to 9, so the baseline is 20 + 9, plus the viewport's 7.
    EXPECT_FLOAT_EQ(Current()[1].y, 7.0f + 29.0f + g->top);
    // With a height of 0 the baseline sits at y itself.
    font_.Print(10, 20, "a", colour, 18, 0, 0);
    EXPECT_FLOAT_EQ(Current()[1].y, 7.0f + 20.0f + g->top);
}

TEST_F(FontPrintTest, ThePenAdvancesByGlyphsAndSpacesAndBlocksRefillAfter128Glyphs)
{
    const vekColour white(1.0f, 1.0f, 1.0f, 1.0f);
    const vekGlyph* a = font_.Glyph('a');
    const vekGlyph* b = font_.Glyph('b');
    // The literal is split so that the hex escape ends at \x90; written together, the following b
    // would be read as part of the escape. Backtick, tilde and 0x90 have no glyphs and do not move
    // the pen.
    ASSERT_TRUE(font_.PrintAt(0, 0,
                              "a b`~\x90"
                              "b",
                              white, 18, 0));
    const vekFontVertex* v = Current();
    // The second quad is b, placed after a's advance and the space's 9, plus the viewport's x of
    // 5.
    const float second = 5.0f + static_cast<float>(static_cast<int>(a->width) + 1 + 9);
    EXPECT_FLOAT_EQ(v[6].x, second);
    // The third quad is the last b, which directly follows the first b because the three
    // characters between add no width.
    EXPECT_FLOAT_EQ(v[12].x, second + static_cast<float>(static_cast<int>(b->width) + 1));

    // 200 glyphs: the block is drawn at 768 vertices and refilled with the last 72 glyphs.
    const std::string text(200, 'a');
    ASSERT_TRUE(font_.PrintAt(0, 0, text.c_str(), white, 18, 0));
    const int advance = static_cast<int>(a->width) + 1;
    // Current()[0] holds glyph 128, the first of the refill, so it sits 128 advances along.
    EXPECT_FLOAT_EQ(Current()[0].x, 5.0f + static_cast<float>(128 * advance));
    // Index 71 * 6 starts the last refilled quad, glyph 199.
    EXPECT_FLOAT_EQ(Current()[71 * 6].x, 5.0f + static_cast<float>(199 * advance));
}

} // namespace
