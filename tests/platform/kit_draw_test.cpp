// The interface kit on a real device: sprites and text read back from the back buffer, and what
// buttons, tooltips, the progress overlay and the statistics panels hand to the renderer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "code/kit_fixture.h"
#include "engine_device_fixture.h"
#include "glyphs.h"
#include "iveklowlevel.h"
#include "vekbutton.h"
#include "vekcamera.h"
#include "vekfont.h"
#include "vekmesh.h"
#include "vekprogress.h"
#include "vekregistry.h"
#include "veksprite.h"
#include "vekviewport.h"

using namespace d3d9;

namespace {

// The bounding box of the pixels brighter than a threshold in some channel.
struct Box
{
    // Starts inverted, so the first inked pixel sets all four edges; right < 0 afterwards means no
    // pixel passed the threshold.
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
    bool Empty() const { return right < 0; }
};

class KitDrawTest : public EngineDeviceFixture
{
protected:
    // A 256 × 192 back buffer, large enough for the viewport at (100, 40) and the 175-pixel-wide
    // caption.
    KitDrawTest() : EngineDeviceFixture(256, 192) {}

    void SetUp() override
    {
        EngineDeviceFixture::SetUp();
        // Stops if the base fixture failed fatally, since the engine and device below may not
        // exist.
        if (HasFatalFailure())
            return;
        // The back-buffer size and a full-screen viewport 0 give sprite and text coordinates a
        // one-to-one map to pixels. The texture folder is the test's own directory, so file names
        // passed to LoadImageAt resolve to files written by dir_.
        engine_->m_backBufferWidth = width_;
        engine_->m_backBufferHeight = height_;
        engine_->SetTextureFolder(dir_.Path().c_str(), false);
        whole_.width = width_;
        whole_.height = height_;
        whole_.active = 1;
        engine_->m_viewports.Set(0, whole_, true);
        engine_->m_currentViewport = &engine_->m_viewports.m_viewports[0];
        engine_->m_currentCamera = &camera_;
        engine_->m_renderer.Reset(&camera_);
        // Calls vekInput's own Init through a qualified name, so no override runs.
        engine_->m_input.vekInput::Init();
    }
    void TearDown() override
    {
        // Kit and default-font textures are released before the device goes with the base fixture,
        // and the current viewport and camera are cleared because they point at this fixture's
        // members.
        vekReleaseKitResources();
        vekReleaseDefaultFontTextures();
        engine_->m_currentViewport = nullptr;
        engine_->m_currentCamera = nullptr;
        ForgetDrawCaches();
        EngineDeviceFixture::TearDown();
    }
    void Clear() { dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0); }
    Box Ink(int x0, int y0, int x1, int y1, uint32_t threshold = 0x20)
    {
        Box b;
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++) {
                const uint32_t p = Pixel(x, y);
                // A pixel counts as ink if any channel passes the threshold, and both corners of
                // the range are inclusive.
                if (((p >> 16) & 0xFF) > threshold || ((p >> 8) & 0xFF) > threshold || (p & 0xFF) > threshold) {
                    b.left = std::min(b.left, x);
                    b.right = std::max(b.right, x);
                    b.top = std::min(b.top, y);
                    b.bottom = std::max(b.bottom, y);
                }
            }
        return b;
    }
    // The leftmost bright pixel of a row.
    int RowStart(int y, int x0, int x1)
    {
        // Looks at the blue channel only, which the white and cyan text in these tests always has;
        // -1 means the row has no ink.
        for (int x = x0; x <= x1; x++)
            if ((Pixel(x, y) & 0xFF) > 0x20)
                return x;
        return -1;
    }
    // What the renderer holds in a list, as the indexes of the given sprites (-1 for others).
    std::vector<int> Queued(int renderClass, const vekSprite* sprites, int count)
    {
        std::vector<int> out;
        vekRenderList& list = engine_->m_renderer.List(renderClass);
        // Each queued item is matched to a sprite by its mesh pointer.
        for (int i = 0; i < list.m_count; i++) {
            int found = -1;
            for (int s = 0; s < count; s++)
                if (list.m_items[i] == sprites[s].m_mesh)
                    found = s;
            out.push_back(found);
        }
        // The list is emptied afterwards, so the next check sees only what the next Update queues.
        list.m_count = 0;
        return out;
    }

    vekViewport whole_;
    vekCamera camera_;
};

TEST_F(KitDrawTest, ACheckerSpriteLandsOnItsPixels)
{
    // Point filtering: every pixel shows one texel.
    vekRenderOptions& o = engine_->m_options;
    // All four filters off leaves point sampling, so every pixel copies exactly one texel.
    o.magAnisotropic = o.magLinear = o.minAnisotropic = o.minLinear = 0;
    kit::Picture checker(2, 2);
    checker.At(0, 0) = 0xFF0000;
    checker.At(1, 0) = 0x00FF00;
    checker.At(0, 1) = 0x0000FF;
    checker.At(1, 1) = 0xFFFFFF;
    dir_.Write("checker.tga", checker.Tga());
    vekViewport v1;
    v1.x = 100;
    v1.y = 40;
    v1.width = v1.height = 20;
    engine_->m_viewports.Set(1, v1, true);

    struct Case
    {
        int viewport, x, y; // the sprite's place in its viewport
        int screenX, screenY;
    } cases[] = {{0, 0, 0, 0, 0}, {0, 30, 17, 30, 17}, {1, 2, 2, 102, 42}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screenX);
        Clear();
        vekSprite sprite;
        sprite.Init();
        ASSERT_TRUE(sprite.LoadImageAt("checker.tga", c.x, c.y, 8, 8, c.viewport, false, false, false));
        ASSERT_TRUE(sprite.Draw(true));
        // The 2 × 2 checker is drawn at 8 × 8, so each texel covers 4 × 4 pixels: pixel (5, 2)
        // shows texel (1, 0), green. The ring one pixel outside the sprite must stay black; parts
        // of the ring off the screen's top or left are skipped.
        for (int y = -1; y <= 8; y++)
            for (int x = -1; x <= 8; x++) {
                const int sx = c.screenX + x, sy = c.screenY + y;
                if (sx < 0 || sy < 0)
                    continue;
                uint32_t want = 0;
                if (x >= 0 && x < 8 && y >= 0 && y < 8)
                    want = checker.At(x / 4, y / 4);
                EXPECT_EQ(Pixel(sx, sy), want) << x << "," << y;
            }
    }
}

// A caption bitmap as the button pictures hold them: white lettering on black, once with
// strokes one pixel wide and once two pixels wide.
constexpr const char* kCaptionText = "BACK SAVE MOVE TUVO";
constexpr int kCaptionWidth = 224, kCaptionHeight = 64;
constexpr uint32_t kInk = 0xFFFFFF;

// A vertical stroke of a letter: bitmap columns left to left + width - 1, rows top to bottom.
struct Stroke
{
    char letter;
    int left, width, top, bottom;
};

// Draws the caption text twice, at scale 1 × 2 from y = 8 and at 2 × 3 from y = 32, filling a
// scaled block for every inked glyph pixel down to the baseline row. Each glyph column whose
// longest vertical run reaches 5 rows is recorded as a stroke with its bitmap extent. Example: a
// run of 5 ending at row 6 on the first line covers rows 8 + 2 × 2 = 12 through 8 + 7 × 2 - 1 =
// 21.
kit::Picture Caption(std::vector<Stroke>* strokes)
{
    struct Line
    {
        int x, y, scaleX, scaleY;
    } lines[] = {{8, 8, 1, 2}, {8, 32, 2, 3}};
    kit::Picture p(kCaptionWidth, kCaptionHeight);
    for (const Line& line : lines) {
        int pen = line.x;
        for (const char* t = kCaptionText; *t; t++) {
            const int c = static_cast<unsigned char>(*t);
            int first = 0, last = -1;
            glyphs::InkColumns(c, &first, &last);
            for (int gx = first; gx <= last; gx++) {
                // Offset from the first inked column, so a glyph's blank left columns take no
                // room, and the pen moves on by the glyph's advance times the scale.
                const int x = pen + (gx - first) * line.scaleX;
                int run = 0, longest = 0, longestEnd = 0;
                for (int gy = 0; gy <= glyphs::kBaselineRow; gy++) {
                    if (!glyphs::Pixel(c, gx, gy)) {
                        run = 0;
                        continue;
                    }
                    p.Fill(x, line.y + gy * line.scaleY, x + line.scaleX - 1, line.y + (gy + 1) * line.scaleY - 1,
                           kInk);
                    if (++run > longest) {
                        longest = run;
                        longestEnd = gy;
                    }
                }
                // A column inked over most of the letter's height.
                if (longest >= 5)
                    strokes->push_back({*t, x, line.scaleX, line.y + (longestEnd - longest + 1) * line.scaleY,
                                        line.y + (longestEnd + 1) * line.scaleY - 1});
            }
            pen += glyphs::Advance(c) * line.scaleX;
        }
    }
    return p;
}

// Brightness 0..1 of a w x h picture, row by row.
using Plane = std::vector<double>;

// The bitmap reduced to w x h, each pixel the mean of the bitmap area it stands for. The area is
// centred where the pixel samples the bitmap: a pre-transformed quad samples at the pixel's
// top-left corner.
Plane AreaAverage(const kit::Picture& p, int w, int h)
{
    // sx and sy are bitmap pixels per output pixel. Each output pixel averages a window of that
    // size centred on x × sx, with partial overlaps weighted. At 224 to 140, sx = 1.6, so pixel 10
    // covers 15.2 to 16.8: 0.8 of column 15 and 0.8 of column 16.
    const double sx = static_cast<double>(p.width) / w, sy = static_cast<double>(p.height) / h;
    auto overlap = [](double a0, double a1, double b0, double b1) {
        return std::max(0.0, std::min(a1, b1) - std::max(a0, b0));
    };
    Plane out(static_cast<size_t>(w * h));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const double x0 = x * sx - sx / 2, y0 = y * sy - sy / 2;
            double sum = 0, area = 0;
            for (int by = std::max(0, static_cast<int>(std::floor(y0)));
                 by < std::min(p.height, static_cast<int>(std::ceil(y0 + sy))); by++)
                for (int bx = std::max(0, static_cast<int>(std::floor(x0)));
                     bx < std::min(p.width, static_cast<int>(std::ceil(x0 + sx))); bx++) {
                    const double a = overlap(x0, x0 + sx, bx, bx + 1) * overlap(y0, y0 + sy, by, by + 1);
                    // Only the green channel is used, as for the drawn pixels; for the
                    // white-on-black caption it stands for brightness.
                    sum += a * ((p.pixels[static_cast<size_t>(by * p.width + bx)] >> 8) & 0xFF) / 255.0;
                    area += a;
                }
            // The window is clipped to the bitmap, so pixel 0's -0.8 to 0.8 averages only its 0.8
            // inside. A window with no area left gives 0.
            out[static_cast<size_t>(y * w + x)] = area > 0 ? sum / area : 0;
        }
    return out;
}

// The Pearson correlation of two planes of the same size. It returns 0 when either plane is
// constant, rather than dividing by zero.
double Correlation(const Plane& a, const Plane& b)
{
    const double n = static_cast<double>(a.size());
    double ma = 0, mb = 0;
    for (size_t i = 0; i < a.size(); i++) {
        ma += a[i] / n;
        mb += b[i] / n;
    }
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < a.size(); i++) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

// How bright a stroke shows in a picture reduced by the factor k: over the stroke's rows, the
// brighter of the two columns whose pixels lie either side of the stroke's middle, on average.
double StrokeStrength(const Plane& plane, int w, const Stroke& s, double k)
{
    // The stroke's middle mapped to the reduced picture, minus half a pixel, so column and column
    // + 1 straddle it. A stroke at column 40, 1 wide, at k = 0.625: 40.5 × 0.625 - 0.5 = 24.8, so
    // columns 24 and 25 are read.
    const int column = static_cast<int>(std::floor((s.left + s.width * 0.5) * k - 0.5));
    // Only reduced rows lying wholly inside the stroke count. Rows 12 to 21 at k = 0.625 give
    // ceil(7.5) = 8 through floor(13.75) - 1 = 12; if no row fits, the strength is 0.
    const int top = static_cast<int>(std::ceil(s.top * k)),
              bottom = static_cast<int>(std::floor((s.bottom + 1) * k)) - 1;
    double sum = 0;
    int rows = 0;
    for (int y = top; y <= bottom; y++, rows++) {
        double best = 0;
        for (int x = std::max(0, column); x <= std::min(w - 1, column + 1); x++)
            best = std::max(best, plane[static_cast<size_t>(y * w + x)]);
        sum += best;
    }
    return rows ? sum / rows : 0;
}

TEST_F(KitDrawTest, ACaptionDrawnSmallerKeepsEveryStroke)
{
    std::vector<Stroke> strokes;
    const kit::Picture caption = Caption(&strokes);
    dir_.Write("caption.bmp", caption.Bmp());
    // The caption at 62.5 % (a 1024-wide layout in a 640-wide window), at 78 % (800 wide) and at
    // 37.5 %, the size of a button picture in the small window.
    const int widths[] = {140, 175, 84};
    for (const int w : widths) {
        // Integer height keeps the caption's proportions: 140 gives 40, 175 gives 50 and 84 gives
        // 24.
        const int h = w * kCaptionHeight / kCaptionWidth;
        const double k = static_cast<double>(w) / kCaptionWidth;
        SCOPED_TRACE(w);
        Clear();
        vekSprite sprite;
        sprite.Init();
        ASSERT_TRUE(sprite.LoadImageAt("caption.bmp", 0, 0, w, h, 0, false, false, false));
        ASSERT_TRUE(sprite.Draw(true));
        std::vector<uint32_t> pixels(static_cast<size_t>(w * h));
        ASSERT_EQ(dev_->ReadBackBuffer(0, 0, w, h, pixels.data()), D3D_OK);
        Plane drawn(pixels.size());
        for (size_t i = 0; i < pixels.size(); i++)
            drawn[i] = ((pixels[i] >> 8) & 0xFF) / 255.0;
        const Plane reduced = AreaAverage(caption, w, h);
        // The whole drawing must closely follow an ideal area average, and each stroke must keep
        // at least half of the brightness it has in that average, so a thin stroke cannot vanish.
        EXPECT_GE(Correlation(drawn, reduced), 0.97);
        for (const Stroke& s : strokes) {
            const double shown = StrokeStrength(drawn, w, s, k), expected = StrokeStrength(reduced, w, s, k);
            EXPECT_GE(shown, 0.5 * expected) << s.letter << " at column " << s.left;
        }
    }
}

TEST_F(KitDrawTest, UncompressedDdsFilesDrawTheirPixels)
{
    vekRenderOptions& o = engine_->m_options;
    o.magAnisotropic = o.magLinear = o.minAnisotropic = o.minLinear = 0;
    const uint32_t colours[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    struct Case
    {
        const char* name;
        uint32_t bits;
        uint32_t alphaMask;
    } cases[] = {{"x8r8g8b8", 32, 0}, {"a8r8g8b8", 32, 0xFF000000u}, {"r8g8b8", 24, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        files::DdsLayout layout;
        layout.width = layout.height = 2;
        // A null fourCC makes an uncompressed header whose pixel layout comes from the bit count
        // and masks; only the alpha mask differs between the two 32-bit cases.
        layout.fourCC = nullptr;
        layout.rgbBits = c.bits;
        layout.masks[3] = c.alphaMask;
        files::Bytes dds = files::DdsHeader(layout);
        for (uint32_t colour : colours) {
            // Bytes are written low byte first, blue, green then red, with an extra 0xFF per pixel
            // when there are 32 bits.
            files::Append(dds, {static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 8),
                                static_cast<uint8_t>(colour >> 16)});
            if (c.bits == 32)
                files::Append(dds, {0xFF});
        }
        dir_.Write(std::string(c.name) + ".dds", dds);
        Clear();
        vekSprite sprite;
        sprite.Init();
        ASSERT_TRUE(sprite.LoadImageAt((std::string(c.name) + ".dds").c_str(), 0, 0, 8, 8, 0, false, false, false));
        ASSERT_TRUE(sprite.Draw(true));
        // Each texel becomes a 4 × 4 block at 8 × 8, and (1 + 4 × column, 1 + 4 × row) lies inside
        // block i, taken row by row.
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(Pixel(1 + 4 * (i % 2), 1 + 4 * (i / 2)), colours[i]) << i;
    }
}

TEST_F(KitDrawTest, PrintedTextLandsOnItsInkBoxBoldAndSlanted)
{
    vekFont font;
    font.LoadDefault();
    ASSERT_TRUE(font.HasGlyphs());
    const vekColour white(1.0f, 1.0f, 1.0f, 1.0f);
    // "H" of the built-in lettering: 10 ink columns, 14 ink rows ending on the baseline row.
    Clear();
    ASSERT_TRUE(font.PrintAt(20, 40, "H", white, 18, 0));
    const Box plain = Ink(0, 0, 80, 80);
    // PrintAt's y is the baseline: the 14 ink rows run from 27 down to row 40, give or take
    // scaling at the bottom and right edges.
    EXPECT_EQ(plain.left, 20);
    EXPECT_EQ(plain.top, 27);
    EXPECT_GE(plain.right, 29);
    EXPECT_LE(plain.right, 31);
    EXPECT_GE(plain.bottom, 40);
    EXPECT_LE(plain.bottom, 42);
    // The x where the top and the bottom ink rows start, used later to measure the slant.
    const int plainTop = RowStart(plain.top, 0, 80), plainBottom = RowStart(plain.bottom, 0, 80);

    // Relative to the current viewport, with the baseline at y + trunc(0.75 x height).
    vekViewport shifted = whole_;
    shifted.x = 50;
    shifted.y = 30;
    engine_->m_currentViewport = &shifted;
    Clear();
    ASSERT_TRUE(font.Print(20, 40, "H", white, 18, 18, 0));
    const Box moved = Ink(0, 0, 150, 150);
    EXPECT_EQ(moved.left, plain.left + 50);
    // Print is relative to the current viewport (+50, +30) and puts the baseline at y + trunc(0.75
    // × 18) = y + 13.
    EXPECT_EQ(moved.top, plain.top + 30 + 13);
    engine_->m_currentViewport = &engine_->m_viewports.m_viewports[0];

    Clear();
    ASSERT_TRUE(font.PrintAt(20, 40, "H", white, 18, vekFont::kBold));
    const Box bold = Ink(0, 0, 80, 80);
    EXPECT_EQ(bold.left, plain.left);
    EXPECT_EQ(bold.top, plain.top);
    // Bold widens the ink by one pixel to the right and one below, leaving the top-left corner
    // where it was.
    EXPECT_EQ(bold.right, plain.right + 1);
    EXPECT_EQ(bold.bottom, plain.bottom + 1);

    Clear();
    ASSERT_TRUE(font.PrintAt(20, 40, "H", white, 18, vekFont::kSlanted));
    const Box slanted = Ink(0, 0, 80, 80);
    EXPECT_EQ(slanted.top, plain.top);
    // Slanting moves the top row right by the size over 3, 18 / 3 = 6, while the bottom row stays
    // within a pixel of where it was.
    EXPECT_EQ(RowStart(slanted.top, 0, 80) - plainTop, 6); // size 18 / 3 at the top
    EXPECT_LE(std::abs(RowStart(slanted.bottom, 0, 80) - plainBottom), 1);

    // Printing leaves no culling, the usual depth test and no blending.
    DWORD cull = 0, zfunc = 0, blend = 1;
    dev_->GetRenderState(D3DRS_CULLMODE, &cull);
    dev_->GetRenderState(D3DRS_ZFUNC, &zfunc);
    dev_->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
    EXPECT_EQ(cull, static_cast<DWORD>(D3DCULL_NONE));
    EXPECT_EQ(zfunc, static_cast<DWORD>(D3DCMP_LESSEQUAL));
    EXPECT_EQ(blend, 0u);

    // Characters without glyphs print nothing.
    Clear();
    ASSERT_TRUE(font.PrintAt(20, 40, "`~\x80 ", white, 18, 0));
    EXPECT_TRUE(Ink(0, 0, 80, 80).Empty());
    // 200 glyphs in two draws of 128 and 72: 400 triangles.
    engine_->m_renderer.BeginFrame();
    // The counter is read right after BeginFrame and this one print, so 400 is two triangles for
    // each of the 200 glyphs, whichever way the draws are split.
    ASSERT_TRUE(font.PrintAt(0, 100, std::string(200, 'i').c_str(), white, 5, 0));
    EXPECT_EQ(engine_->m_renderer.m_stats.primitives, 400);
}

TEST_F(KitDrawTest, AButtonQueuesThePictureOfItsState)
{
    kit::Picture p(4, 4, 0x336699);
    // The same picture is written under all three file names in the b folder, since only which
    // sprite is queued is checked.
    for (const char* f : {"0.bmp", "1.bmp", "2.bmp"})
        dir_.Write(std::string("b/") + f, p.Bmp());
    vekButton b;
    ASSERT_TRUE(b.LoadImages((dir_.Path() + "/b").c_str(), 10, 20, 30, 40, 0));
    struct Step
    {
        const char* name;
        int x, y;
        bool down, up;
        uint8_t showPressed, selected;
        int shown; // the state sprite queued
    } steps[] = {
        {"away", 100, 100, false, false, 0, 0, vekButton::kNormal},
        {"over", 15, 25, false, false, 0, 0, vekButton::kHover},
        {"held", 15, 25, true, false, 0, 0, vekButton::kPressed},
        {"released", 15, 25, false, true, 0, 0, vekButton::kSelected},
        {"over, selected", 15, 25, false, false, 0, 1, vekButton::kSelected},
        {"away, shown pressed", 100, 100, false, false, 1, 1, vekButton::kPressed},
        {"away, selected", 100, 100, false, false, 0, 1, vekButton::kSelected},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        engine_->m_input.MouseMove(s.x, s.y);
        if (s.down)
            engine_->m_input.LeftButtonDown();
        if (s.up)
            engine_->m_input.LeftButtonUp();
        // Calls vekInput's own Update so the moved mouse and the button events take effect before
        // the button reads them.
        engine_->m_input.vekInput::Update();
        b.m_showPressed = s.showPressed;
        b.m_selected = s.selected;
        b.Update(true);
        // Update(true) must queue exactly one sprite, the one for the expected state, in the
        // on-top list: the flags m_showPressed and m_selected take effect even with the mouse
        // away, and a release over the button gives kSelected. Update(false) queues nothing.
        EXPECT_EQ(Queued(VEK_CLASS_ON_TOP, b.m_states, 4), std::vector<int>{s.shown});
        b.Update(false);
        EXPECT_TRUE(Queued(VEK_CLASS_ON_TOP, b.m_states, 4).empty());
    }

    // The tooltip: its quad, a black outline and its text 2 pixels in.
    engine_->m_input.MouseMove(15, 25);
    engine_->m_input.vekInput::Update();
    b.SetTooltip("tip");
    b.Update(true);
    vekRenderer& r = engine_->m_renderer;
    // Hovering with a tooltip queues the tooltip's sprite after the state sprite, four 2D outline
    // lines and one text.
    ASSERT_EQ(r.List(VEK_CLASS_ON_TOP).m_count, 2);
    EXPECT_EQ(r.List(VEK_CLASS_ON_TOP).m_items[1], b.m_tooltipSprite.m_mesh);
    ASSERT_EQ(r.m_lines2D.m_count, 4);
    const vekRect& t = b.m_tooltipSprite.m_rect;
    const vekLine2D& top = r.m_lines2D.m_items[0];
    EXPECT_EQ(top.x1, t.left);
    EXPECT_EQ(top.y1, t.top);
    EXPECT_EQ(top.x2, t.right);
    // The first outline line is the black top edge, running from the tooltip's left to its right
    // along its top.
    EXPECT_EQ(top.r + top.g + top.b, 0.0f);
    ASSERT_EQ(r.m_texts.m_count, 1);
    EXPECT_STREQ(r.m_texts.m_entries[0].text, "tip");
    EXPECT_EQ(r.m_texts.m_entries[0].x, t.left + 2);
    EXPECT_EQ(r.m_texts.m_entries[0].y, t.top + 2);
    EXPECT_EQ(r.m_texts.m_entries[0].width, 12);
    // Clears the line and text lists, which Queued does not touch.
    r.FreeLists();
}

TEST_F(KitDrawTest, TheProgressOverlayQueuesItsBorderFrameAndLabel)
{
    vekViewport& overlay = engine_->m_viewports.m_overlays[2];
    overlay.x = 20;
    overlay.y = 10;
    overlay.width = 200;
    overlay.height = 100;
    vekRenderer& r = engine_->m_renderer;

    vekProgressOverlay o;
    ASSERT_TRUE(o.Draw());
    // When inactive, the overlay queues only its grey border. Edges are inclusive pixels, x +
    // width - 1 = 219 and y + height - 1 = 109, with a red value of 0.5.
    ASSERT_EQ(r.m_lines2D.m_count, 4); // only the grey border
    const int border[4][4] = {{20, 10, 219, 10}, {20, 109, 219, 109}, {20, 10, 20, 109}, {219, 10, 219, 109}};
    for (int i = 0; i < 4; i++) {
        const vekLine2D& l = r.m_lines2D.m_items[i];
        EXPECT_EQ(l.x1, border[i][0]) << i;
        EXPECT_EQ(l.y1, border[i][1]) << i;
        EXPECT_EQ(l.x2, border[i][2]) << i;
        EXPECT_EQ(l.y2, border[i][3]) << i;
        EXPECT_EQ(l.r, 0.5f);
    }
    r.FreeLists();

    kit::Picture p(2, 2, 0x00FF00);
    dir_.Write("bar.bmp", p.Bmp());
    ASSERT_TRUE(o.m_bar.LoadImageAt("bar.bmp", 30, 40, 320, 10, 0, false, false, false));
    o.m_active = 1;
    // 30 of 60 is half, so the bar's drawn width is 320 / 2 = 160 while its height stays 10.
    o.m_current = 30;
    o.m_total = 60;
    o.m_label = "art/movies/demo clip.mpg";
    ASSERT_TRUE(o.Draw());
    EXPECT_EQ(o.m_bar.m_rect.right - o.m_bar.m_rect.left, 160);
    EXPECT_EQ(o.m_bar.m_rect.bottom - o.m_bar.m_rect.top, 10);
    ASSERT_EQ(r.m_lines2D.m_count, 8);
    const vekLine2D& frameTop = r.m_lines2D.m_items[0];
    // The frame is drawn one pixel outside the bar's full 320 × 10 area, from (29, 39) to 30 + 320
    // + 2 on the right and 40 + 10 + 2 = 52 at the bottom, so its size does not follow the filled
    // part.
    EXPECT_EQ(frameTop.x1, 29);
    EXPECT_EQ(frameTop.y1, 39);
    EXPECT_EQ(frameTop.x2, 30 + 320 + 2);
    EXPECT_EQ(r.m_lines2D.m_items[1].y1, 52);
    ASSERT_EQ(r.m_texts.m_count, 1);
    // The label shows the file's name without its folder or extension.
    EXPECT_STREQ(r.m_texts.m_entries[0].text, "demo clip");
    // The label sits at the frame's left and 4 below its bottom line, given relative to the
    // overlay's origin (20, 10): 29 - 20 = 9 and 52 - 10 + 4 = 46.
    EXPECT_EQ(r.m_texts.m_entries[0].x, 29 - 20);
    EXPECT_EQ(r.m_texts.m_entries[0].y, 52 - 10 + 4);
    EXPECT_EQ(r.m_texts.m_entries[0].height, 12);
    r.FreeLists();
}

TEST_F(KitDrawTest, ThePanelsPrintWithTheTextPrinter)
{
    // The test expects DrawFpsPanel to consume this flag, setting it back to 0, and to leave
    // g_textPrinter with glyphs.
    g_vekStatisticsFontDue = 1;
    Clear();
    // The panel draws inside its overlay viewport, which the scene makes current.
    vekViewport overlay;
    overlay.x = 50;
    overlay.y = 50;
    overlay.width = 140;
    overlay.height = 120;
    vekViewport* saved = g_vekEngine->m_currentViewport;
    // The panel draws into whatever viewport is current, so this overlay is made current for the
    // call and the previous one is put back at once.
    g_vekEngine->m_currentViewport = &overlay;
    DrawFpsPanel();
    g_vekEngine->m_currentViewport = saved;
    EXPECT_EQ(g_vekStatisticsFontDue, 0);
    ASSERT_TRUE(g_textPrinter.HasGlyphs());
    // Cyan text at the panel's top left.
    const Box text = Ink(55, 55, 185, 80);
    ASSERT_FALSE(text.Empty());
    // Cyan ink has no red, and the text starts at least 10 pixels inside the overlay's left edge
    // at 50.
    EXPECT_EQ(Pixel(text.left, text.top) & 0xFF0000, 0u);
    EXPECT_GE(text.left, 60);
}

} // namespace
