/*
 * Checks the built-in font picture: it is read from memory with the TGA reader, and column 0 marks
 * each text line with a red pixel at its top and a green pixel at its bottom. On the row just
 * above a green marker, green pixels mark the right border of each cell. Each cell must hold some
 * white ink, and the per-line counts must add up to 92.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "vekbuiltinfont.h"
#include "vekimage.h"
#include "vekimageload.h"

namespace {

// The picture's pixel as 0xRRGGBB.
uint32_t Rgb(vekImage& img, int x, int y)
{
    vekColour c;
    img.GetPixel(x, y, &c, 0);
    // Rounds a 0..1 channel to 0..255; for example 0.5 gives 127.5 + 0.5, which truncates to 128.
    auto b = [](float v) { return static_cast<uint32_t>(v * 255.0f + 0.5f); };
    return b(c.r) << 16 | b(c.g) << 8 | b(c.b);
}

TEST(BuiltinFont, PictureCarriesEightLinesOfNinetyTwoCells)
{
    vekTgaReader reader;
    std::unique_ptr<vekImage> img(
        reader.LoadMemory(g_vekBuiltinFontPicture, static_cast<int32_t>(g_vekBuiltinFontPictureSize)));
    ASSERT_TRUE(img);
    const int w = img->m_widths[0], h = img->m_heights[0];
    ASSERT_EQ(w, 256);
    ASSERT_EQ(h, 256);
    std::vector<int> red, green;
    for (int y = 0; y < h; y++) {
        const uint32_t p = Rgb(*img, 0, y);
        if (p == 0xFF0000)
            red.push_back(y);
        if (p == 0x00FF00)
            green.push_back(y);
    }
    ASSERT_EQ(red.size(), 8u);
    ASSERT_EQ(green.size(), 8u);
    const int expectedCells[8] = {13, 12, 10, 10, 14, 12, 12, 9};
    int start = 0, total = 0;
    for (size_t k = 0; k < green.size(); k++) {
        // A line's red top must come before its green bottom and not before the row after the
        // previous line.
        EXPECT_LT(red[k], green[k]);
        EXPECT_GE(red[k], start);
        int cells = 0, cellStart = 1;
        for (int x = 0; x < w; x++) {
            // Columns that are not green on this row are inside a cell; a green one closes the
            // cell that began at cellStart.
            if (Rgb(*img, x, green[k] - 1) != 0x00FF00)
                continue;
            // Every cell holds a glyph: some pixel that is neither black nor a marker.
            bool ink = false;
            for (int y = start; y < green[k]; y++)
                for (int cx = cellStart; cx < x; cx++)
                    ink |= Rgb(*img, cx, y) == 0xFFFFFF;
            EXPECT_TRUE(ink) << "line " << k << " cell " << cells;
            cells++;
            // The next cell begins one column right of this border, so borders never count as ink.
            cellStart = x + 1;
        }
        EXPECT_EQ(cells, expectedCells[k]) << "line " << k;
        total += cells;
        start = green[k] + 1;
    }
    EXPECT_EQ(total, 92);
}

} // namespace
