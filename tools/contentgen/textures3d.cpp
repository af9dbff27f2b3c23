/*
 * Generates tileable procedural textures and writes them out. Hash functions drive value noise,
 * fractal sums and jittered-cell distances, and all of them wrap at a given integer period. Canvas
 * holds float RGB plus alpha and offers fill, blend and anti-aliased shape primitives. The tex
 * patterns paint it through a callback that receives pixel-centre u, v in (0, 1). ToImage packs
 * the result to 8-bit ARGB, and WriteTexture picks the file encoding from the texture's kind.
 */
#include "textures3d.h"

#include <algorithm>
#include <cmath>

namespace contentgen {

namespace {

constexpr float kPi = 3.14159265358979f;

// Alternating xor-shift and multiply rounds spread each input bit across the whole result.
uint32_t Mix32(uint32_t h)
{
    h ^= h >> 16;
    h *= 0x7feb352dU;
    h ^= h >> 15;
    h *= 0x846ca68bU;
    h ^= h >> 16;
    return h;
}

int Wrap(int v, int n)
{
    // Floor modulo: the % operator truncates toward zero (−1 % 5 is −1), so negatives are moved
    // up, making Wrap(−1, 5) = 4. n must be nonzero.
    const int r = v % n;
    return r < 0 ? r + n : r;
}

// Smoothstep, 3t² − 2t³: it is 0.5 at t = 0.5 and flat at 0 and 1.
float Fade(float t) { return t * t * (3 - 2 * t); }

// Nearest and second-nearest distances to a tileable jittered grid and the nearest cell's id.
void Voronoi(float x, float y, int cells, uint32_t seed, float* f1, float* f2, uint32_t* id)
{
    // Checks the 3×3 block of cells around the sample. Each cell's point is jittered within 0.15
    // to 0.85 of the cell.
    const int cx = static_cast<int>(std::floor(x)), cy = static_cast<int>(std::floor(y));
    float d1 = 1e9f, d2 = 1e9f;
    uint32_t best = 0;
    for (int j = -1; j <= 1; j++)
        for (int i = -1; i <= 1; i++) {
            const int gx = cx + i, gy = cy + j;
            // Hashing uses wrapped cell indices while distances use the unwrapped position, so the
            // pattern repeats every cells units and meets itself at the seams.
            const int wx = Wrap(gx, cells), wy = Wrap(gy, cells);
            const float px = gx + 0.15f + 0.7f * Hash01(wx, wy, seed);
            const float py = gy + 0.15f + 0.7f * Hash01(wx, wy, seed + 77);
            const float d = std::sqrt((px - x) * (px - x) + (py - y) * (py - y));
            // A new nearest point pushes the old nearest down to second place.
            if (d < d1) {
                d2 = d1;
                d1 = d;
                // Cells on opposite sides of a seam share one id, wy·cells + wx.
                best = static_cast<uint32_t>(wy * cells + wx);
            } else if (d < d2) {
                d2 = d;
            }
        }
    *f1 = d1;
    *f2 = d2;
    *id = best;
}

} // namespace

// 0xRRGGBB is split into three channels in 0..1; for instance 0xFF8000 gives (1, 0.502, 0).
Rgb Hex(uint32_t rgb) { return {((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f}; }

Rgb Mix(const Rgb& a, const Rgb& b, float t) { return a + (b - a) * t; }

// These are the Rec. 601 luma weights. They sum to 1, so a grey colour keeps its value.
float Luma(const Rgb& c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

Rgb Desaturate(const Rgb& c, float amount)
{
    const float l = Luma(c);
    // amount 0 keeps the colour and 1 gives full grey.
    return Mix(c, Rgb{l, l, l}, amount);
}

float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// e0 may exceed e1 to get a falling edge: Smooth(0.25, 0.1, x) is 1 for x ≤ 0.1 and 0 for x ≥
// 0.25. Equal edges divide by zero.
float Smooth(float e0, float e1, float x) { return Fade(Clamp01((x - e0) / (e1 - e0))); }

float Hash01(int x, int y, uint32_t seed)
{
    const uint32_t h =
        Mix32(static_cast<uint32_t>(x) * 0x8da6b343U ^ Mix32(static_cast<uint32_t>(y) * 0xd8163841U ^ seed));
    // The top 24 bits are scaled to [0, 1). The same (x, y, seed) always gives the same value.
    return (h >> 8) * (1.0f / 16777216.0f);
}

float Noise(float x, float y, int period, uint32_t seed)
{
    // The lattice wraps at p, so Noise(x + p, y) equals Noise(x, y); a period below 1 is raised to
    // 1.
    const int p = std::max(1, period);
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const float fx = Fade(x - x0), fy = Fade(y - y0);
    const float a = Hash01(Wrap(x0, p), Wrap(y0, p), seed), b = Hash01(Wrap(x0 + 1, p), Wrap(y0, p), seed);
    const float c = Hash01(Wrap(x0, p), Wrap(y0 + 1, p), seed), d = Hash01(Wrap(x0 + 1, p), Wrap(y0 + 1, p), seed);
    // Bilinear blend of the four corner hashes with Fade weights, so the result stays in [0, 1).
    return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
}

// Each octave doubles both frequency and period, so every octave, and the sum, still repeats over
// the base period. octaves must be at least 1, or the result is 0/0.
float Fbm(float x, float y, int period, int octaves, uint32_t seed)
{
    float sum = 0, amp = 1, norm = 0;
    int p = period;
    float fx = x, fy = y;
    for (int o = 0; o < octaves; o++) {
        sum += Noise(fx, fy, p, seed + static_cast<uint32_t>(o) * 101) * amp;
        norm += amp;
        amp *= 0.5f;
        fx *= 2;
        fy *= 2;
        p *= 2;
    }
    // Dividing by the summed amplitudes keeps the range of a single octave: three octaves weigh 1,
    // 0.5 and 0.25 and are divided by 1.75.
    return sum / norm;
}

float Cells(float x, float y, int cells, uint32_t seed)
{
    float f1, f2;
    uint32_t id;
    Voronoi(x, y, cells, seed, &f1, &f2, &id);
    // Only the nearest-point distance is kept.
    return f1;
}

// ---------------------------------------------------------------------------
// Canvas

Canvas::Canvas(int w, int h, Rgb fill) : w_(w), h_(h), px_(static_cast<size_t>(w) * h, fill), alpha_(px_.size(), 1.0f)
{}

// Reads wrap around the edges, so Get(−1, 0) returns the last column. Set, by contrast, drops
// writes that fall outside.
Rgb Canvas::Get(int x, int y) const { return px_[static_cast<size_t>(Wrap(y, h_)) * w_ + Wrap(x, w_)]; }

float Canvas::Alpha(int x, int y) const { return alpha_[static_cast<size_t>(Wrap(y, h_)) * w_ + Wrap(x, w_)]; }

void Canvas::Set(int x, int y, const Rgb& c, float alpha)
{
    // Writes outside the canvas are ignored.
    if (x < 0 || y < 0 || x >= w_ || y >= h_)
        return;
    px_[static_cast<size_t>(y) * w_ + x] = c;
    alpha_[static_cast<size_t>(y) * w_ + x] = alpha;
}

void Canvas::SetAlpha(int x, int y, float a)
{
    if (x < 0 || y < 0 || x >= w_ || y >= h_)
        return;
    alpha_[static_cast<size_t>(y) * w_ + x] = a;
}

void Canvas::Blend(int x, int y, const Rgb& c, float amount)
{
    // Blend wraps like Get, clamps amount to [0, 1] and leaves alpha unchanged.
    Rgb& p = px_[static_cast<size_t>(Wrap(y, h_)) * w_ + Wrap(x, w_)];
    p = Mix(p, c, Clamp01(amount));
}

void Canvas::Paint(const std::function<Rgb(float, float)>& fn) { PaintRect(0, 0, w_, h_, fn); }

void Canvas::PaintRect(int x0, int y0, int x1, int y1, const std::function<Rgb(float, float)>& fn)
{
    // fn receives pixel centres normalised to the rectangle: for x0 = 0 and x1 = 4, u is 0.125,
    // 0.375, 0.625 and 0.875. Each pixel keeps its existing alpha, and an empty rectangle paints
    // nothing.
    const int w = x1 - x0, h = y1 - y0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            Set(x, y, fn((x - x0 + 0.5f) / w, (y - y0 + 0.5f) / h), Alpha(x, y));
}

void Canvas::Modulate(const std::function<float(float, float)>& fn)
{
    for (int y = 0; y < h_; y++)
        for (int x = 0; x < w_; x++) {
            Rgb& p = px_[static_cast<size_t>(y) * w_ + x];
            // Only colour is scaled; alpha is untouched.
            p = p * fn((x + 0.5f) / w_, (y + 0.5f) / h_);
        }
}

void Canvas::FillRect(int x0, int y0, int x1, int y1, const Rgb& c, float amount)
{
    // The range is half-open, [x0, x1) by [y0, y1), clipped to the canvas.
    for (int y = std::max(0, y0); y < std::min(h_, y1); y++)
        for (int x = std::max(0, x0); x < std::min(w_, x1); x++)
            Blend(x, y, c, amount);
}

void Canvas::FillEllipse(float cx, float cy, float rx, float ry, const Rgb& c, float amount)
{
    const int x0 = static_cast<int>(std::floor(cx - rx - 1)), x1 = static_cast<int>(std::ceil(cx + rx + 1));
    const int y0 = static_cast<int>(std::floor(cy - ry - 1)), y1 = static_cast<int>(std::ceil(cy + ry + 1));
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) {
            // rx and ry must be nonzero.
            const float dx = (x + 0.5f - cx) / rx, dy = (y + 0.5f - cy) / ry;
            const float d = std::sqrt(dx * dx + dy * dy);
            const float edge = std::min(rx, ry);
            // (1 − d)·min(rx, ry) approximates how many pixels the centre lies inside the rim
            // along the shorter axis. A centre exactly on the rim therefore gets coverage 0.5, and
            // coverage reaches 1 half a pixel inside.
            const float cover = Clamp01((1 - d) * edge + 0.5f);
            if (cover > 0 && x >= 0 && y >= 0 && x < w_ && y < h_)
                Blend(x, y, c, cover * amount);
        }
}

void Canvas::Line(float x0, float y0, float x1, float y1, float width, const Rgb& c, float amount)
{
    const float r = width * 0.5f;
    const int bx0 = static_cast<int>(std::floor(std::min(x0, x1) - r - 1)),
              bx1 = static_cast<int>(std::ceil(std::max(x0, x1) + r + 1));
    const int by0 = static_cast<int>(std::floor(std::min(y0, y1) - r - 1)),
              by1 = static_cast<int>(std::ceil(std::max(y0, y1) + r + 1));
    const float dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
    for (int y = by0; y <= by1; y++)
        for (int x = bx0; x <= bx1; x++) {
            const float px = x + 0.5f, py = y + 0.5f;
            // Projecting the centre onto the segment and clamping to [0, 1] gives round ends. A
            // zero-length segment draws a dot of radius width/2.
            float t = len2 > 0 ? ((px - x0) * dx + (py - y0) * dy) / len2 : 0;
            t = Clamp01(t);
            const float qx = x0 + dx * t - px, qy = y0 + dy * t - py;
            const float d = std::sqrt(qx * qx + qy * qy);
            // As with the ellipse, a centre exactly width/2 away gets coverage 0.5.
            const float cover = Clamp01(r - d + 0.5f);
            if (cover > 0 && x >= 0 && y >= 0 && x < w_ && y < h_)
                Blend(x, y, c, cover * amount);
        }
}

void Canvas::FillPolygon(const std::vector<std::pair<float, float>>& pts, const Rgb& c, float amount)
{
    if (pts.size() < 3)
        return;
    float minY = 1e9f, maxY = -1e9f, minX = 1e9f, maxX = -1e9f;
    for (const auto& p : pts) {
        minX = std::min(minX, p.first);
        maxX = std::max(maxX, p.first);
        minY = std::min(minY, p.second);
        maxY = std::max(maxY, p.second);
    }
    // The int casts truncate the bounds, and the loop is clipped to the canvas.
    for (int y = std::max(0, static_cast<int>(minY)); y <= std::min(h_ - 1, static_cast<int>(maxY)); y++)
        for (int x = std::max(0, static_cast<int>(minX)); x <= std::min(w_ - 1, static_cast<int>(maxX)); x++) {
            // Four samples per pixel for soft edges.
            int hits = 0;
            for (int s = 0; s < 4; s++) {
                // The four sub-samples sit at the 0.25 and 0.75 offsets, so coverage comes in
                // steps of a quarter.
                const float px = x + 0.25f + 0.5f * (s & 1), py = y + 0.25f + 0.5f * (s >> 1);
                bool in = false;
                // This is an even-odd crossing test, with the last point joined back to the first.
                // Edges parallel to the sample row fail the straddle test, so the division never
                // sees a zero denominator.
                for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
                    const auto& a = pts[i];
                    const auto& b = pts[j];
                    if ((a.second > py) != (b.second > py) &&
                        px < (b.first - a.first) * (py - a.second) / (b.second - a.second) + a.first)
                        in = !in;
                }
                hits += in;
            }
            if (hits)
                Blend(x, y, c, amount * hits / 4.0f);
        }
}

Image Canvas::ToImage() const
{
    Image img(w_, h_);
    for (size_t i = 0; i < px_.size(); i++) {
        // Each channel is clamped and rounded half away from zero, so 0.5 becomes 128.
        auto q = [](float v) { return static_cast<uint32_t>(std::lround(Clamp01(v) * 255.0f)); };
        img.argb[i] = q(alpha_[i]) << 24 | q(px_[i].r) << 16 | q(px_[i].g) << 8 | q(px_[i].b);
    }
    return img;
}

// ---------------------------------------------------------------------------
// Patterns

namespace tex {

Canvas StoneBlocks(int size, int courses, int perCourse, Rgb stone, Rgb mortar, uint32_t seed)
{
    Canvas c(size, size);
    const float mortarW = 0.045f;
    c.Paint([&](float u, float v) {
        // Odd rows are shifted by half a block. The shifted pattern repeats vertically only when
        // courses is even.
        const float cy = v * courses;
        const int row = static_cast<int>(cy);
        const float shift = (row % 2) ? 0.5f : 0.0f;
        const float cx = u * perCourse + shift;
        const int col = static_cast<int>(std::floor(cx));
        const float fx = cx - col, fy = cy - row;
        // Wrapping the column makes a block cut by the right edge take the same hash, and so the
        // same tone, as its other half on the left.
        const int colw = Wrap(col, perCourse);
        // Distance to the block's edge in course units.
        const float ex = std::min(fx, 1 - fx) * static_cast<float>(courses) / perCourse;
        const float ey = std::min(fy, 1 - fy);
        const float edge = std::min(ex, ey);
        // Each Fbm period equals its coordinate multiplier, so the noise tiles with the texture.
        const float n = Fbm(u * 8, v * 8, 8, 4, seed);
        const float tone = 0.82f + 0.3f * Hash01(colw, row, seed + 5) + 0.25f * (n - 0.5f);
        Rgb s = stone * tone;
        s = Mix(s, Desaturate(s, 1) * 0.9f, Hash01(colw, row, seed + 9) * 0.5f);
        // Chipped edges: noise eats into the block.
        const float chip = 0.35f * Fbm(u * 16, v * 16, 16, 2, seed + 3);
        if (edge < mortarW + chip * mortarW) {
            const float m = Fbm(u * 32, v * 32, 32, 2, seed + 4);
            return mortar * (0.75f + 0.4f * m);
        }
        // Bevel: lit from the top left.
        float shade = 1.0f;
        const float bevel = 0.12f;
        if (edge < mortarW + bevel) {
            // k falls from 1 at the mortar line to 0 a bevel width in. The rim on the smaller-fx
            // or smaller-fy side brightens by up to 25%, and the opposite rim darkens by up to
            // 30%.
            const float k = 1 - (edge - mortarW) / bevel;
            const bool topOrLeft = (ey < ex) ? (fy < 0.5f) : (fx < 0.5f);
            shade += (topOrLeft ? 0.25f : -0.3f) * k;
        }
        return s * shade;
    });
    return c;
}

Canvas Tiles(int size, int perSide, Rgb a, Rgb b, Rgb grout, bool checker, uint32_t seed)
{
    Canvas c(size, size);
    c.Paint([&](float u, float v) {
        const float cx = u * perSide, cy = v * perSide;
        const int ix = static_cast<int>(cx), iy = static_cast<int>(cy);
        const float fx = cx - ix, fy = cy - iy;
        // edge is the distance to the nearest tile border, as a fraction of a tile.
        const float edge = std::min(std::min(fx, 1 - fx), std::min(fy, 1 - fy));
        if (edge < 0.035f)
            return grout * (0.8f + 0.3f * Fbm(u * 32, v * 32, 32, 2, seed));
        // When checker is set, b fills the tiles whose ix + iy is odd. The checker repeats across
        // the texture edge only when perSide is even.
        Rgb base = (checker && ((ix + iy) & 1)) ? b : a;
        const float n = Fbm(u * 16, v * 16, 16, 3, seed + 1);
        base = base * (0.9f + 0.15f * Hash01(ix, iy, seed + 2) + 0.15f * (n - 0.5f));
        // In the band from 0.035 to 0.09 the tile darkens smoothly from 12% at the grout to 0
        // further in.
        const float glaze = edge < 0.09f ? 1 - (edge - 0.035f) / 0.055f : 0;
        return base * (1.0f - 0.12f * glaze);
    });
    return c;
}

Canvas Flagstones(int size, Rgb stone, Rgb joint, uint32_t seed)
{
    Canvas c(size, size);
    const int cells = 5;
    c.Paint([&](float u, float v) {
        float f1, f2;
        uint32_t id;
        Voronoi(u * cells, v * cells, cells, seed, &f1, &f2, &id);
        // f2 − f1 is small near the border between two cells, so it serves as the joint mask.
        const float gap = f2 - f1;
        const float n = Fbm(u * 8, v * 8, 8, 4, seed + 1);
        if (gap < 0.06f + 0.04f * n)
            return joint * (0.7f + 0.5f * n);
        // Tone is hashed from the cell id, so each stone gets one tone that stays the same across
        // the seam.
        const float tone = 0.8f + 0.35f * Hash01(static_cast<int>(id), 3, seed + 2) + 0.3f * (n - 0.5f);
        // The rim darkening ramps from 15% at the joint to none at a gap of 0.2.
        const float rim = gap < 0.2f ? (gap - 0.06f) / 0.14f : 1.0f;
        return stone * tone * (0.85f + 0.15f * rim);
    });
    return c;
}

Canvas Planks(int size, int boards, Rgb wood, uint32_t seed)
{
    Canvas c(size, size);
    c.Paint([&](float u, float v) {
        const float bx = u * boards;
        // Boards are columns in u. Each one gets a random v offset, so the seams across the boards
        // are staggered.
        const int board = static_cast<int>(bx);
        const float fx = bx - board;
        const float offset = Hash01(board, 0, seed);
        const float vv = v + offset;
        const float seamPos = vv - std::floor(vv);
        const float grain = Fbm(u * boards * 2, vv * 2, boards * 2, 3, seed + 1);
        const float streak = 0.5f + 0.5f * std::sin((fx * 9 + grain * 6) * kPi);
        Rgb w = wood * (0.8f + 0.3f * Hash01(board, 1, seed + 2));
        w = w * (0.85f + 0.2f * streak + 0.15f * (Fbm(u * 16, v * 64, 16, 2, seed + 3) - 0.5f));
        // The board sides are darkened to 45% and the cross seams to 50%.
        if (fx < 0.04f || fx > 0.96f)
            w = w * 0.45f;
        if (seamPos < 0.012f)
            w = w * 0.5f;
        // Nail heads near the seams.
        for (float nx : {0.2f, 0.8f}) {
            // Nail distances are measured in pixels. The heads sit at 0.2 and 0.8 across the
            // board, 0.03 of the texture below each seam, with a radius of about 1.22 pixels
            // (√1.5).
            const float dx = (fx - nx) * size / boards, dy = (seamPos - 0.03f) * size;
            if (dx * dx + dy * dy < 1.5f)
                w = Hex(0x2a2622);
        }
        return w;
    });
    return c;
}

Canvas WoodGrain(int size, Rgb wood, uint32_t seed)
{
    Canvas c(size, size);
    c.Paint([&](float u, float v) {
        const float n = Fbm(u * 4, v * 4, 4, 4, seed);
        // Twelve sine rings across u, bent by low-frequency noise; the whole number of rings keeps
        // the pattern tiling in u.
        const float rings = 0.5f + 0.5f * std::sin((u * 12 + n * 5) * 2 * kPi);
        const float fine = Fbm(u * 64, v * 8, 64, 2, seed + 1);
        return wood * (0.75f + 0.2f * rings + 0.15f * fine);
    });
    return c;
}

Canvas Plaster(int size, Rgb base, uint32_t seed)
{
    Canvas c(size, size);
    c.Paint([&](float u, float v) {
        const float n = Fbm(u * 4, v * 4, 4, 5, seed);
        const float speck = Hash01(static_cast<int>(u * size), static_cast<int>(v * size), seed + 1);
        // About 3% of pixels, those whose hash exceeds 0.97, are darkened by a further 0.1.
        return base * (0.82f + 0.3f * n + (speck > 0.97f ? -0.1f : 0.0f));
    });
    return c;
}

Canvas Grass(int size, Rgb base, uint32_t seed)
{
    Canvas c(size, size);
    c.Paint([&](float u, float v) {
        const float patch = Fbm(u * 4, v * 4, 4, 3, seed);
        // The higher frequency in u stretches features along v.
        const float blades = Fbm(u * 64, v * 16, 64, 2, seed + 1);
        const float fine = Hash01(static_cast<int>(u * size), static_cast<int>(v * size), seed + 2);
        Rgb g = Mix(base * 0.6f, base * 1.25f, blades);
        // High patch values blend toward one fixed colour and, through the reversed Smooth, low
        // values toward another.
        g = Mix(g, Hex(0x6b6a2e), Smooth(0.55f, 0.8f, patch) * 0.6f);
        g = Mix(g, Hex(0x3b2e20), Smooth(0.25f, 0.1f, patch) * 0.7f);
        return g * (0.9f + 0.2f * fine);
    });
    return c;
}

Canvas Dirt(int size, Rgb base, uint32_t seed)
{
    Canvas c(size, size);
    c.Paint([&](float u, float v) {
        const float n = Fbm(u * 8, v * 8, 8, 4, seed);
        const float pebble = Cells(u * 16, v * 16, 16, seed + 1);
        Rgb d = base * (0.7f + 0.5f * n);
        // Pebbles are the cell centres within 0.16. Their blend is 70% at the centre and fades to
        // none at 0.16.
        if (pebble < 0.16f)
            d = Mix(d, Hex(0x8a8278), 0.7f * (1 - pebble / 0.16f));
        return d;
    });
    return c;
}

Canvas Metal(int size, Rgb base, float rust, uint32_t seed)
{
    Canvas c(size, size);
    c.Paint([&](float u, float v) {
        // Brushing is stretched along u, since the frequency in v is 32 times higher.
        const float brush = Fbm(u * 2, v * 64, 2, 2, seed);
        const float blot = Fbm(u * 4, v * 4, 4, 4, seed + 1);
        Rgb m = base * (0.85f + 0.25f * brush);
        // Rust both lowers the blot thresholds and scales the blend. Rust 0 adds none; rust 0.5
        // uses edges 0.5 and 0.7 at half strength; rust 1 uses 0.25 and 0.5 at full strength.
        const float r = Smooth(0.75f - rust * 0.5f, 0.9f - rust * 0.4f, blot);
        const Rgb rustColour = Mix(Hex(0x6e3518), Hex(0xa2552a), Fbm(u * 16, v * 16, 16, 2, seed + 2));
        return Mix(m, rustColour, r * rust);
    });
    return c;
}

Canvas Cloth(int size, Rgb base, Rgb pattern, uint32_t seed)
{
    Canvas c(size, size);
    c.Paint([&](float u, float v) {
        const int x = static_cast<int>(u * size), y = static_cast<int>(v * size);
        // A per-pixel checker varies brightness by ±5%.
        const float weave = ((x + y) & 1) ? 0.95f : 1.05f;
        const float n = Fbm(u * 8, v * 8, 8, 3, seed);
        Rgb col = base;
        // The border stripes run down both the left and right edges, between 0.03 and 0.08 in from
        // the side.
        const float border = std::min(u, 1 - u);
        if (border < 0.08f && border > 0.03f)
            col = pattern;
        // Diamond motif down the middle.
        const float du = std::fabs(u - 0.5f), dv = std::fabs(std::fmod(v * 4, 1.0f) - 0.5f);
        if (du + dv < 0.18f && du + dv > 0.12f)
            col = pattern;
        return col * weave * (0.85f + 0.25f * n);
    });
    return c;
}

Canvas NightSky(int w, int h, Rgb zenith, Rgb horizon, uint32_t seed)
{
    Canvas c(w, h);
    c.Paint([&](float u, float v) {
        // The zenith colour sits at v = 0 and the horizon colour at v = 1, with the power 1.6
        // keeping the top darker for longer.
        Rgb s = Mix(zenith, horizon, std::pow(v, 1.6f));
        const float cloud = Fbm(u * 8, v * 4, 8, 5, seed);
        // Clouds brighten toward the horizon colour, weighted by 1 − v, so they fade out toward
        // the bottom.
        s = Mix(s, horizon * 1.3f, Smooth(0.55f, 0.8f, cloud) * 0.35f * (1 - v));
        const int x = static_cast<int>(u * w), y = static_cast<int>(v * h);
        const float star = Hash01(x, y, seed + 1);
        // About 0.4% of pixels become stars, only above v = 0.75. Brightness ramps from 0 at the
        // threshold to full at a hash of 1.
        if (star > 0.996f && v < 0.75f)
            s = Mix(s, Rgb{1, 1, 0.95f}, (star - 0.996f) / 0.004f);
        return s;
    });
    return c;
}

Canvas Flame(int size, uint32_t seed)
{
    Canvas c(size, size);
    // Pixels are set directly so that each one gets its own alpha; Paint would keep the canvas's
    // initial alpha of 1.
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            const float u = (x + 0.5f) / size, v = (y + 0.5f) / size;
            const float h = 1 - v; // 0 at the bottom
            const float n = Fbm(u * 4, v * 4 + 0.3f, 4, 3, seed);
            // The body is widest near the base and narrows to nothing at the top: 0.204 at h = 0,
            // and 0 at h = 1.
            const float width = 0.34f * std::sqrt(std::max(0.0f, 1 - h)) * (0.6f + 0.8f * h) * (1 - h * 0.9f);
            // The noise shift is scaled by h, so the base stays centred while the top sways.
            const float dx = std::fabs(u - 0.5f + (n - 0.5f) * 0.2f * h);
            // Alpha fades out near the top, and the next line fades it in over the bottom 12% of
            // the height.
            float a = Clamp01(1 - dx / std::max(width, 1e-3f)) * Smooth(0.98f, 0.6f, h + (n - 0.5f) * 0.3f);
            a *= Smooth(0.0f, 0.12f, h);
            const float core = Clamp01(1 - dx / std::max(width * 0.5f, 1e-3f)) * Smooth(0.7f, 0.2f, h);
            // Denser parts shift toward the second colour, and the narrow core blends toward a
            // third.
            Rgb col = Mix(Hex(0xd2300c), Hex(0xffb32e), Clamp01(a * 1.4f));
            col = Mix(col, Hex(0xfff6c8), core);
            c.Set(x, y, col, Clamp01(a * 1.2f));
        }
    return c;
}

Canvas Puff(int size, Rgb colour, uint32_t seed)
{
    Canvas c(size, size, colour);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            const float u = (x + 0.5f) / size - 0.5f, v = (y + 0.5f) / size - 0.5f;
            // r is 0 at the centre and 1 on the inscribed circle, so the corners get zero alpha.
            const float r = std::sqrt(u * u + v * v) * 2;
            const float n = Fbm((u + 0.5f) * 4, (v + 0.5f) * 4, 4, 4, seed);
            const float a = Clamp01((1 - r) * 1.5f) * (0.4f + 0.8f * n);
            // Alpha is capped at 0.8, and colour is varied by the same noise as the alpha.
            c.Set(x, y, colour * (0.85f + 0.3f * n), Clamp01(a) * 0.8f);
        }
    return c;
}

void Grime(Canvas& c, float amount, uint32_t seed)
{
    const int w = c.Width(), h = c.Height();
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const float u = (x + 0.5f) / w, v = (y + 0.5f) / h;
            const float n = Fbm(u * 8, v * 2, 8, 3, seed);
            // Grime grows toward v = 1 and in noisy patches. For example, amount 0.5 at v = 1 in a
            // clean patch gives k = 0.3.
            const float k = amount * (Smooth(0.55f, 1.0f, v) * 0.6f + 0.4f * Smooth(0.5f, 0.9f, n));
            // Each pixel is pulled toward 45% of its own colour, so the hue is kept while it
            // darkens.
            c.Blend(x, y, c.Get(x, y) * 0.45f, k);
        }
}

} // namespace tex

bool WriteTexture(const std::string& folder, const TextureFile& t)
{
    const std::string path = folder + "/" + t.name;
    switch (t.kind) {
    case TextureFile::Bmp:
        // BMP is always written at 24 bits, so alpha is not kept.
        return WriteBmp(path, t.image, 24);
    case TextureFile::Tga: {
        bool alpha = false;
        // A TGA is written at 32 bits only when some pixel's alpha is not 255, otherwise at 24
        // bits.
        for (uint32_t px : t.image.argb)
            if ((px >> 24) != 0xFF)
                alpha = true;
        return WriteTga(path, t.image, alpha ? 32 : 24);
    }
    case TextureFile::Dds:
        return WriteDdsDxt1(path, t.image, true);
    }
    // A kind outside the three handled cases writes nothing and reports failure.
    return false;
}

} // namespace contentgen
