/*
 * Rasterises shapes and text into ARGB Images and writes them out as 8-bit RLE BMP files. Colours
 * are float Rgb values; every drawing call works out a per-pixel coverage, mostly from a signed
 * distance to the shape's edge or from supersamples, and passes it to Blend, which clips to the
 * image and mixes with the existing pixel. Text is drawn as scaled blocks, dots or rounded cells,
 * one for each ink pixel of the glyphs table. EncodeBmpRle8 uses an exact palette when an image
 * has at most 256 colours and median-cut quantisation otherwise, then run-length codes the rows
 * from bottom to top.
 */
#include "paint.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "glyphs.h"
#include "vekbytes.h"

namespace contentgen {

namespace {

float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// Clamps, then rounds to the nearest byte: 0.5 × 255 = 127.5 becomes 128.
int ToByte(float v) { return static_cast<int>(std::lround(Clamp01(v) * 255.0f)); }

// Coverage of a pixel by a shape given its signed distance at the pixel centre.
float Coverage(float signedDistance) { return Clamp01(0.5f - signedDistance); }

// Median-cut palette over a 15-bit colour histogram.
struct Box
{
    // Inclusive bounds per channel in 5-bit histogram units (0..31), plus the number of pixels
    // inside.
    int lo[3], hi[3];
    uint64_t count;
};

// Buckets pixels by their top five bits per channel into 32768 bins; r = 200 falls in bin row 25.
// sums keeps the full 8-bit totals of each bin, so palette entries are true means rather than bin
// centres. Returns at most 256 opaque colours and fills lut with a palette index for every bin.
std::vector<uint32_t> MedianCut(const std::vector<uint32_t>& pixels, std::vector<uint8_t>* lut)
{
    std::vector<uint64_t> hist(32768, 0);
    std::vector<std::array<uint64_t, 3>> sums(32768, {0, 0, 0});
    for (uint32_t p : pixels) {
        const int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
        const int i = (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
        hist[i]++;
        sums[i][0] += r;
        sums[i][1] += g;
        sums[i][2] += b;
    }
    auto index = [](int r, int g, int b) { return r << 10 | g << 5 | b; };
    // Tightens a box to the bins that hold pixels; a box that proves empty gets a count of 0 and
    // keeps its old bounds.
    auto shrink = [&](Box& box) {
        int lo[3] = {31, 31, 31}, hi[3] = {0, 0, 0};
        uint64_t n = 0;
        for (int r = box.lo[0]; r <= box.hi[0]; r++)
            for (int g = box.lo[1]; g <= box.hi[1]; g++)
                for (int b = box.lo[2]; b <= box.hi[2]; b++) {
                    const uint64_t c = hist[index(r, g, b)];
                    if (!c)
                        continue;
                    n += c;
                    const int v[3] = {r, g, b};
                    for (int k = 0; k < 3; k++) {
                        lo[k] = std::min(lo[k], v[k]);
                        hi[k] = std::max(hi[k], v[k]);
                    }
                }
        box.count = n;
        if (n) {
            for (int k = 0; k < 3; k++) {
                box.lo[k] = lo[k];
                box.hi[k] = hi[k];
            }
        }
    };
    std::vector<Box> boxes;
    Box all{{0, 0, 0}, {31, 31, 31}, 0};
    shrink(all);
    boxes.push_back(all);
    // The score is count times longest side; a box whose sides are all 0 cannot be split, so the
    // loop ends at 256 boxes or when no box can be split.
    while (boxes.size() < 256) {
        // Split the box with the most pixels times its longest side.
        int best = -1;
        uint64_t bestScore = 0;
        for (size_t i = 0; i < boxes.size(); i++) {
            const Box& b = boxes[i];
            const int side = std::max({b.hi[0] - b.lo[0], b.hi[1] - b.lo[1], b.hi[2] - b.lo[2]});
            const uint64_t score = b.count * static_cast<uint64_t>(side);
            if (side > 0 && score > bestScore) {
                bestScore = score;
                best = static_cast<int>(i);
            }
        }
        if (best < 0)
            break;
        Box b = boxes[static_cast<size_t>(best)];
        int axis = 0;
        for (int k = 1; k < 3; k++)
            if (b.hi[k] - b.lo[k] > b.hi[axis] - b.lo[axis])
                axis = k;
        // Count along the axis to find the median plane.
        std::vector<uint64_t> along(32, 0);
        for (int r = b.lo[0]; r <= b.hi[0]; r++)
            for (int g = b.lo[1]; g <= b.hi[1]; g++)
                for (int bl = b.lo[2]; bl <= b.hi[2]; bl++) {
                    const int v[3] = {r, g, bl};
                    along[static_cast<size_t>(v[axis])] += hist[index(r, g, bl)];
                }
        uint64_t acc = 0;
        int cut = b.lo[axis];
        // Walks the axis until half the pixels are counted, but stops before hi, so the upper box
        // is never an empty range. Example: lo = 0, hi = 3, along = {1, 0, 0, 5}, count 6: the
        // total never reaches half, so cut = 2, giving [0..2] and [3..3].
        for (int v = b.lo[axis]; v < b.hi[axis]; v++) {
            acc += along[static_cast<size_t>(v)];
            cut = v;
            if (acc * 2 >= b.count)
                break;
        }
        Box a = b, c = b;
        a.hi[axis] = cut;
        c.lo[axis] = cut + 1;
        shrink(a);
        shrink(c);
        boxes[static_cast<size_t>(best)] = a;
        if (c.count)
            boxes.push_back(c);
    }
    std::vector<uint32_t> palette;
    for (const Box& b : boxes) {
        uint64_t s[3] = {0, 0, 0}, n = 0;
        for (int r = b.lo[0]; r <= b.hi[0]; r++)
            for (int g = b.lo[1]; g <= b.hi[1]; g++)
                for (int bl = b.lo[2]; bl <= b.hi[2]; bl++) {
                    const int i = index(r, g, bl);
                    n += hist[i];
                    for (int k = 0; k < 3; k++)
                        s[k] += sums[i][k];
                }
        if (!n)
            continue;
        // The mean of each channel is rounded by adding n/2 before dividing.
        palette.push_back(0xFF000000u | static_cast<uint32_t>((s[0] + n / 2) / n) << 16 |
                          static_cast<uint32_t>((s[1] + n / 2) / n) << 8 | static_cast<uint32_t>((s[2] + n / 2) / n));
    }
    lut->assign(32768, 0);
    // Each occupied bin maps to the palette colour nearest its own mean colour, with squared
    // differences weighted 3, 4 and 2 for red, green and blue; empty bins stay at index 0.
    for (int i = 0; i < 32768; i++) {
        if (!hist[i])
            continue;
        const int r = static_cast<int>(sums[i][0] / hist[i]), g = static_cast<int>(sums[i][1] / hist[i]),
                  b = static_cast<int>(sums[i][2] / hist[i]);
        int best = 0, bestD = 1 << 30;
        for (size_t k = 0; k < palette.size(); k++) {
            const int dr = r - static_cast<int>((palette[k] >> 16) & 255),
                      dg = g - static_cast<int>((palette[k] >> 8) & 255), db = b - static_cast<int>(palette[k] & 255);
            const int d = dr * dr * 3 + dg * dg * 4 + db * db * 2;
            if (d < bestD) {
                bestD = d;
                best = static_cast<int>(k);
            }
        }
        (*lut)[static_cast<size_t>(i)] = static_cast<uint8_t>(best);
    }
    return palette;
}

// One row of indices as RLE8 pairs; runs of two or more repeat, the rest go in absolute runs.
void EncodeRow(const uint8_t* row, int width, std::vector<uint8_t>& out)
{
    // Encoded mode is a (count, value) pair. Absolute mode is 0, n, then n values padded to an
    // even length, and it needs n ≥ 3 because 0 followed by 0, 1 or 2 are escape codes, so shorter
    // literal stretches go out as runs of one.
    int x = 0;
    while (x < width) {
        int run = 1;
        while (x + run < width && run < 255 && row[x + run] == row[x])
            run++;
        if (run >= 2) {
            out.push_back(static_cast<uint8_t>(run));
            out.push_back(row[x]);
            x += run;
            continue;
        }
        // Literal stretch until the next pair of equal values.
        int n = 1;
        while (x + n < width && n < 255) {
            // Ends the literal stretch just before two equal values, so they can start an encoded
            // run.
            if (x + n + 1 < width && row[x + n] == row[x + n + 1])
                break;
            n++;
        }
        if (n < 3) {
            for (int i = 0; i < n; i++) {
                out.push_back(1);
                out.push_back(row[x + i]);
            }
        } else {
            out.push_back(0);
            out.push_back(static_cast<uint8_t>(n));
            for (int i = 0; i < n; i++)
                out.push_back(row[x + i]);
            if (n & 1)
                out.push_back(0);
        }
        x += n;
    }
}

} // namespace

// Linear interpolation: t = 0 gives a and t = 1 gives b.
Rgb Mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

Rgb Scale(Rgb a, float k) { return {a.r * k, a.g * k, a.b * k}; }

uint32_t Pack(Rgb c)
{
    // Alpha is always opaque, and channels outside 0..1 are clamped.
    return 0xFF000000u | static_cast<uint32_t>(ToByte(c.r)) << 16 | static_cast<uint32_t>(ToByte(c.g)) << 8 |
           static_cast<uint32_t>(ToByte(c.b));
}

Rgb Unpack(uint32_t p)
{
    return {static_cast<float>((p >> 16) & 255) / 255.0f, static_cast<float>((p >> 8) & 255) / 255.0f,
            static_cast<float>(p & 255) / 255.0f};
}

// Pixels outside the image are ignored, so shapes may overhang the edges. An alpha of 1 or more
// overwrites the pixel; a lower alpha mixes with the current pixel, which is read back through
// 8-bit rounding.
void Blend(Image& img, int x, int y, Rgb c, float a)
{
    if (!img.Inside(x, y) || a <= 0)
        return;
    if (a >= 1) {
        img.At(x, y) = Pack(c);
        return;
    }
    img.At(x, y) = Pack(Mix(Unpack(img.At(x, y)), c, a));
}

// Clipped to the image; a width or height of 0 or less draws nothing.
void FillRect(Image& img, int x, int y, int w, int h, Rgb c, float a)
{
    for (int j = std::max(0, y); j < std::min(img.height, y + h); j++)
        for (int i = std::max(0, x); i < std::min(img.width, x + w); i++)
            Blend(img, i, j, c, a);
}

void StrokeRect(Image& img, int x, int y, int w, int h, Rgb c, int t, float a)
{
    // The top and bottom bars span the full width and the sides fill only the rows between them,
    // so no corner is blended twice when a < 1.
    FillRect(img, x, y, w, t, c, a);
    FillRect(img, x, y + h - t, w, t, c, a);
    FillRect(img, x, y + t, t, h - 2 * t, c, a);
    FillRect(img, x + w - t, y + t, t, h - 2 * t, c, a);
}

void GradientRect(Image& img, int x, int y, int w, int h, Rgb top, Rgb bottom, float a)
{
    for (int j = 0; j < h; j++) {
        // Row 0 gets top and row h-1 gets exactly bottom; a one-row rectangle gets top.
        const Rgb c = Mix(top, bottom, h > 1 ? static_cast<float>(j) / static_cast<float>(h - 1) : 0.0f);
        FillRect(img, x, y + j, w, 1, c, a);
    }
}

void RoundRect(Image& img, float x, float y, float w, float h, float radius, Rgb top, Rgb bottom, float a)
{
    // hx and hy are the half sizes of the inner box once the radius is taken off; d below is the
    // signed distance to that box grown by radius. Example: w = 10, radius 2 at x = 0 gives cx = 5
    // and hx = 3, so column 9 has px = 4.5 - 3 = 1.5.
    const float cx = x + w * 0.5f, cy = y + h * 0.5f, hx = w * 0.5f - radius, hy = h * 0.5f - radius;
    // Scans one pixel past the floored and ceiled bounds, so the antialiased edge is included; the
    // gradient follows each row centre down the height.
    for (int j = static_cast<int>(std::floor(y)); j <= static_cast<int>(std::ceil(y + h)); j++) {
        const Rgb c = Mix(top, bottom, Clamp01((static_cast<float>(j) + 0.5f - y) / std::max(1.0f, h)));
        for (int i = static_cast<int>(std::floor(x)); i <= static_cast<int>(std::ceil(x + w)); i++) {
            const float px = std::fabs(static_cast<float>(i) + 0.5f - cx) - hx;
            const float py = std::fabs(static_cast<float>(j) + 0.5f - cy) - hy;
            const float ox = std::max(px, 0.0f), oy = std::max(py, 0.0f);
            const float d = std::sqrt(ox * ox + oy * oy) + std::min(std::max(px, py), 0.0f) - radius;
            Blend(img, i, j, c, a * Coverage(d));
        }
    }
}

void Disc(Image& img, float cx, float cy, float r, Rgb c, float a)
{
    // Covers the disc's bounding box plus one pixel of margin for the soft edge.
    for (int j = static_cast<int>(cy - r - 1); j <= static_cast<int>(cy + r + 1); j++)
        for (int i = static_cast<int>(cx - r - 1); i <= static_cast<int>(cx + r + 1); i++) {
            const float dx = static_cast<float>(i) + 0.5f - cx, dy = static_cast<float>(j) + 0.5f - cy;
            Blend(img, i, j, c, a * Coverage(std::sqrt(dx * dx + dy * dy) - r));
        }
}

void Ring(Image& img, float cx, float cy, float r, float width, Rgb c, float a)
{
    for (int j = static_cast<int>(cy - r - width - 1); j <= static_cast<int>(cy + r + width + 1); j++)
        for (int i = static_cast<int>(cx - r - width - 1); i <= static_cast<int>(cx + r + width + 1); i++) {
            const float dx = static_cast<float>(i) + 0.5f - cx, dy = static_cast<float>(j) + 0.5f - cy;
            // Distance to the circle of radius r minus half the width, so the stroke is centred on
            // r.
            const float d = std::fabs(std::sqrt(dx * dx + dy * dy) - r) - width * 0.5f;
            Blend(img, i, j, c, a * Coverage(d));
        }
}

// Each pixel takes 4 × 4 samples, and a sample counts when it lies on the inner side of every
// edge, so alpha scales by hits/16. A pixel that is half covered gets about 8/16.
void Polygon(Image& img, const std::vector<float>& xy, Rgb c, float a)
{
    const size_t n = xy.size() / 2;
    if (n < 3)
        return;
    float minX = xy[0], maxX = xy[0], minY = xy[1], maxY = xy[1];
    for (size_t k = 0; k < n; k++) {
        minX = std::min(minX, xy[2 * k]);
        maxX = std::max(maxX, xy[2 * k]);
        minY = std::min(minY, xy[2 * k + 1]);
        maxY = std::max(maxY, xy[2 * k + 1]);
    }
    // Winding of the polygon, so that "inside" is the same side of every edge.
    float area = 0;
    for (size_t k = 0; k < n; k++) {
        const size_t m = (k + 1) % n;
        // Shoelace sum: its sign gives the winding, so the edge test works for both clockwise and
        // anticlockwise vertex orders.
        area += xy[2 * k] * xy[2 * m + 1] - xy[2 * m] * xy[2 * k + 1];
    }
    const float sign = area >= 0 ? 1.0f : -1.0f;
    for (int j = static_cast<int>(std::floor(minY)); j <= static_cast<int>(std::ceil(maxY)); j++)
        for (int i = static_cast<int>(std::floor(minX)); i <= static_cast<int>(std::ceil(maxX)); i++) {
            int hits = 0;
            for (int sy = 0; sy < 4; sy++)
                for (int sx = 0; sx < 4; sx++) {
                    const float px = static_cast<float>(i) + (static_cast<float>(sx) + 0.5f) / 4.0f;
                    const float py = static_cast<float>(j) + (static_cast<float>(sy) + 0.5f) / 4.0f;
                    bool inside = true;
                    for (size_t k = 0; k < n && inside; k++) {
                        const size_t m = (k + 1) % n;
                        const float cross = (xy[2 * m] - xy[2 * k]) * (py - xy[2 * k + 1]) -
                                            (xy[2 * m + 1] - xy[2 * k + 1]) * (px - xy[2 * k]);
                        if (cross * sign < 0)
                            inside = false;
                    }
                    if (inside)
                        hits++;
                }
            if (hits)
                Blend(img, i, j, c, a * static_cast<float>(hits) / 16.0f);
        }
}

void Line(Image& img, float x0, float y0, float x1, float y1, float width, Rgb c, float a)
{
    const float pad = width + 1;
    // len2 has a small floor, so a zero-length segment does not divide by zero and draws a round
    // dot of the given width.
    const float dx = x1 - x0, dy = y1 - y0, len2 = std::max(1e-6f, dx * dx + dy * dy);
    for (int j = static_cast<int>(std::min(y0, y1) - pad); j <= static_cast<int>(std::max(y0, y1) + pad); j++)
        for (int i = static_cast<int>(std::min(x0, x1) - pad); i <= static_cast<int>(std::max(x0, x1) + pad); i++) {
            const float px = static_cast<float>(i) + 0.5f - x0, py = static_cast<float>(j) + 0.5f - y0;
            // Projects the pixel centre onto the segment and clamps it to the ends, which makes
            // the ends round.
            const float t = Clamp01((px * dx + py * dy) / len2);
            const float ex = px - t * dx, ey = py - t * dy;
            Blend(img, i, j, c, a * Coverage(std::sqrt(ex * ex + ey * ey) - width * 0.5f));
        }
}

void LightBeam(Image& img, float x, float y, float angle, float length, float spread, Rgb c, float a)
{
    // Angle 0 points down the image (+y), and positive angles turn toward +x.
    const float ax = std::sin(angle), ay = std::cos(angle);
    for (int j = 0; j < img.height; j++)
        for (int i = 0; i < img.width; i++) {
            const float px = static_cast<float>(i) + 0.5f - x, py = static_cast<float>(j) + 0.5f - y;
            const float along = px * ax + py * ay;
            if (along <= 0 || along > length)
                continue;
            const float across = std::fabs(px * ay - py * ax);
            // The half width grows from 2 pixels at the source to spread + 2 at the far end;
            // brightness falls off squared toward the sides and drops to 0.35 of full at the far
            // end.
            const float half = spread * along / length + 2.0f;
            if (across > half)
                continue;
            const float edge = 1.0f - across / half;
            const float fall = 1.0f - along / length;
            Blend(img, i, j, c, a * edge * edge * (0.35f + 0.65f * fall));
        }
}

void Vignette(Image& img, float strength)
{
    const float cx = static_cast<float>(img.width) * 0.5f, cy = static_cast<float>(img.height) * 0.5f;
    for (int j = 0; j < img.height; j++)
        for (int i = 0; i < img.width; i++) {
            // Offsets are normalised to the half size: a corner gives d = 1 and full strength, and
            // an edge midpoint gives d = 0.5 and a quarter of the strength.
            const float dx = (static_cast<float>(i) - cx) / cx, dy = (static_cast<float>(j) - cy) / cy;
            const float d = Clamp01((dx * dx + dy * dy) * 0.5f);
            Blend(img, i, j, {0, 0, 0}, strength * d * d);
        }
}

int TextWidthPx(std::string_view text, int scale) { return glyphs::TextWidth(text) * scale; }

// Counts glyph rows 0 through kBaselineRow, so rows below the baseline are not included.
int TextHeightPx(int scale) { return (glyphs::kBaselineRow + 1) * scale; }

int TextHeightPx(const TextStyle& st) { return TextHeightPx(st.scaleY > 0 ? st.scaleY : st.scale); }

void DrawText(Image& img, int x, int y, std::string_view text, const TextStyle& st)
{
    // Each ink pixel becomes an s-by-sy cell. Columns before the glyph's first inked column are
    // skipped, so ink starts at the pen, and the pen moves by Advance(c) × s.
    const int s = std::max(1, st.scale);
    const int sy = st.scaleY > 0 ? st.scaleY : s;
    auto pass = [&](int ox, int oy, Rgb colour, float alpha) {
        int pen = x + ox;
        for (char ch : text) {
            const int c = static_cast<unsigned char>(ch);
            int first, last;
            glyphs::InkColumns(c, &first, &last);
            for (int gy = 0; gy < glyphs::kCellHeight; gy++)
                for (int gx = first; gx <= last; gx++) {
                    if (!glyphs::Pixel(c, gx, gy))
                        continue;
                    const int px = pen + (gx - first) * s, py = y + oy + gy * sy;
                    // Dots need a scale of at least 3: square cells get discs, and stretched cells
                    // get rounded rectangles.
                    if (st.dots && s >= 3 && sy == s) {
                        Disc(img, static_cast<float>(px) + s * 0.5f, static_cast<float>(py) + s * 0.5f, s * 0.42f,
                             colour, alpha);
                    } else if (st.dots && s >= 3) {
                        RoundRect(img, static_cast<float>(px) + s * 0.1f, static_cast<float>(py) + sy * 0.1f, s * 0.8f,
                                  sy * 0.8f, s * 0.3f, colour, colour, alpha);
                    } else {
                        FillRect(img, px, py, s, sy, colour, alpha);
                    }
                }
            pen += glyphs::Advance(c) * s;
        }
    };
    // The shadow is drawn first, offset by half the scale (at least 1) at 0.8 of the text alpha,
    // so the main text covers it.
    if (st.shadow) {
        const int off = std::max(1, s / 2);
        pass(off, off, st.shadowColour, st.alpha * 0.8f);
    }
    pass(0, 0, st.colour, st.alpha);
}

void DrawTextCentred(Image& img, int x, int y, int w, int h, std::string_view text, const TextStyle& st)
{
    // Integer halving centres the text; text larger than the box gets a negative offset and
    // overhangs on both sides.
    const int tw = TextWidthPx(text, st.scale), th = TextHeightPx(st);
    DrawText(img, x + (w - tw) / 2, y + (h - th) / 2, text, st);
}

int FitScale(std::string_view text, int w, int h, int maxScale)
{
    // Tries scales from maxScale down to 2; if none fits, it returns 1 whether or not scale 1
    // fits.
    for (int s = maxScale; s > 1; s--)
        if (TextWidthPx(text, s) <= w && TextHeightPx(s) <= h)
            return s;
    return 1;
}

std::vector<uint8_t> EncodeBmpRle8(const Image& img)
{
    // Exact palette when the picture has few colours, in order of first appearance.
    std::map<uint32_t, int> exact;
    std::vector<uint32_t> palette;
    bool fits = true;
    for (uint32_t p : img.argb) {
        // Alpha is ignored, so pixels differing only in alpha share one palette entry.
        const uint32_t key = p & 0xFFFFFF;
        if (exact.count(key))
            continue;
        if (exact.size() == 256) {
            fits = false;
            break;
        }
        exact[key] = static_cast<int>(palette.size());
        palette.push_back(key);
    }
    std::vector<uint8_t> indices(img.argb.size());
    if (fits) {
        for (size_t i = 0; i < img.argb.size(); i++)
            indices[i] = static_cast<uint8_t>(exact[img.argb[i] & 0xFFFFFF]);
    } else {
        std::vector<uint8_t> lut;
        palette = MedianCut(img.argb, &lut);
        for (size_t i = 0; i < img.argb.size(); i++) {
            const uint32_t p = img.argb[i];
            // Builds the same 15-bit bin index that MedianCut uses from the top five bits of each
            // channel.
            indices[i] = lut[((p >> 19) & 31) << 10 | ((p >> 11) & 31) << 5 | ((p >> 3) & 31)];
        }
    }
    std::vector<uint8_t> data;
    // Rows are written from the bottom up, which matches the positive height in the header.
    for (int y = img.height - 1; y >= 0; y--) {
        EncodeRow(&indices[static_cast<size_t>(y) * img.width], img.width, data);
        data.push_back(0);
        data.push_back(y == 0 ? 1 : 0); // end of row, or end of the picture after the top row
    }
    const uint32_t colours = static_cast<uint32_t>(palette.size());
    // 54 is the 14-byte file header plus the 40-byte info header; each palette entry adds 4 bytes.
    const uint32_t offset = 54 + 4 * colours;
    std::vector<uint8_t> b;
    b.reserve(offset + data.size());
    b.push_back('B');
    b.push_back('M');
    vekPutLe32(b, offset + static_cast<uint32_t>(data.size()));
    vekPutLe32(b, 0);
    vekPutLe32(b, offset);
    vekPutLe32(b, 40);
    vekPutLe32(b, static_cast<uint32_t>(img.width));
    vekPutLe32(b, static_cast<uint32_t>(img.height));
    vekPutLe16(b, 1);
    vekPutLe16(b, 8);
    vekPutLe32(b, 1); // BI_RLE8
    vekPutLe32(b, static_cast<uint32_t>(data.size()));
    // 2835 pixels per metre is about 72 dots per inch.
    vekPutLe32(b, 2835);
    vekPutLe32(b, 2835);
    vekPutLe32(b, colours);
    vekPutLe32(b, 0);
    // Palette entries are stored as blue, green, red and a zero byte.
    for (uint32_t p : palette) {
        b.push_back(static_cast<uint8_t>(p));
        b.push_back(static_cast<uint8_t>(p >> 8));
        b.push_back(static_cast<uint8_t>(p >> 16));
        b.push_back(0);
    }
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

bool WriteBmpRle8(const std::string& path, const Image& img)
{
    const auto bytes = EncodeBmpRle8(img);
    return WriteFile(path, bytes.data(), bytes.size());
}

void Desaturate(Image& img, float dim)
{
    for (uint32_t& p : img.argb) {
        const Rgb c = Unpack(p);
        // Weighted grey, scaled by dim; Pack clamps the result and makes each pixel opaque.
        const float l = (0.3f * c.r + 0.55f * c.g + 0.15f * c.b) * dim;
        p = Pack({l, l, l});
    }
}

} // namespace contentgen
