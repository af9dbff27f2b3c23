// Procedural pictures for the stages and the band: a float canvas with simple drawing, tileable
// noise, and the surface patterns the sets are textured with. Everything is seeded, so the same
// call paints the same pixels every time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "imagewrite.h"

namespace contentgen {

struct Rgb
{
    float r = 0, g = 0, b = 0;
    Rgb() = default;
    constexpr Rgb(float r_, float g_, float b_) : r(r_), g(g_), b(b_) {}
    Rgb operator+(const Rgb& o) const { return {r + o.r, g + o.g, b + o.b}; }
    Rgb operator-(const Rgb& o) const { return {r - o.r, g - o.g, b - o.b}; }
    Rgb operator*(float s) const { return {r * s, g * s, b * s}; }
    Rgb operator*(const Rgb& o) const { return {r * o.r, g * o.g, b * o.b}; }
};

// 0xRRGGBB.
Rgb Hex(uint32_t rgb);
Rgb Mix(const Rgb& a, const Rgb& b, float t);
float Luma(const Rgb& c);
Rgb Desaturate(const Rgb& c, float amount);
float Clamp01(float v);
float Smooth(float e0, float e1, float x);

// Hash of integer coordinates into [0, 1).
float Hash01(int x, int y, uint32_t seed);
// Value noise in [0, 1] that repeats every `period` units in x and y.
float Noise(float x, float y, int period, uint32_t seed);
// Sum of octaves of Noise, normalised to [0, 1]; the first octave has `period` cells per tile.
float Fbm(float x, float y, int period, int octaves, uint32_t seed);
// Distance to the nearest of a tileable jittered point grid (cells per side), in cell units.
float Cells(float x, float y, int cells, uint32_t seed);

class Canvas
{
public:
    Canvas(int w, int h, Rgb fill = {0, 0, 0});
    int Width() const { return w_; }
    int Height() const { return h_; }

    Rgb Get(int x, int y) const; // wraps around
    float Alpha(int x, int y) const;
    void Set(int x, int y, const Rgb& c, float alpha = 1.0f);
    void Blend(int x, int y, const Rgb& c, float amount); // wraps around
    void SetAlpha(int x, int y, float a);

    // Per-pixel paint: fn(u, v) with u, v in [0, 1) across the canvas, the result replaces the pixel.
    void Paint(const std::function<Rgb(float u, float v)>& fn);
    // Per-pixel paint of a rectangle (x0, y0 inclusive, x1, y1 exclusive) with local u, v in [0, 1).
    void PaintRect(int x0, int y0, int x1, int y1, const std::function<Rgb(float u, float v)>& fn);
    void Modulate(const std::function<float(float u, float v)>& fn);

    void FillRect(int x0, int y0, int x1, int y1, const Rgb& c, float amount = 1.0f);
    void FillEllipse(float cx, float cy, float rx, float ry, const Rgb& c, float amount = 1.0f);
    void Line(float x0, float y0, float x1, float y1, float width, const Rgb& c, float amount = 1.0f);
    void FillPolygon(const std::vector<std::pair<float, float>>& pts, const Rgb& c, float amount = 1.0f);

    Image ToImage() const;

private:
    int w_, h_;
    std::vector<Rgb> px_;
    std::vector<float> alpha_;
};

// Surface patterns. Sizes are powers of two; all of them tile.
namespace tex {

// Rough-cut stone blocks in courses with mortar joints.
Canvas StoneBlocks(int size, int courses, int blocksPerCourse, Rgb stone, Rgb mortar, uint32_t seed);
// Square floor tiles; checker alternates two colours.
Canvas Tiles(int size, int perSide, Rgb a, Rgb b, Rgb grout, bool checker, uint32_t seed);
// Flagstones of irregular size.
Canvas Flagstones(int size, Rgb stone, Rgb joint, uint32_t seed);
// Boards running along v.
Canvas Planks(int size, int boards, Rgb wood, uint32_t seed);
// Fine wood grain for furniture.
Canvas WoodGrain(int size, Rgb wood, uint32_t seed);
Canvas Plaster(int size, Rgb base, uint32_t seed);
Canvas Grass(int size, Rgb base, uint32_t seed);
Canvas Dirt(int size, Rgb base, uint32_t seed);
// Brushed or rusty metal (rust 0 to 1).
Canvas Metal(int size, Rgb base, float rust, uint32_t seed);
// Woven cloth with an optional border band along both edges of u.
Canvas Cloth(int size, Rgb base, Rgb pattern, uint32_t seed);
// Night sky: gradient from zenith to horizon with stars; v = 0 at the top.
Canvas NightSky(int w, int h, Rgb zenith, Rgb horizon, uint32_t seed);
// Soft flame with alpha, on transparent black.
Canvas Flame(int size, uint32_t seed);
// Puff of smoke or steam with alpha.
Canvas Puff(int size, Rgb colour, uint32_t seed);
// Dirt and darkening towards the bottom of a wall picture.
void Grime(Canvas& c, float amount, uint32_t seed);

} // namespace tex

// One picture file of a texture folder.
struct TextureFile
{
    enum Kind { Bmp, Tga, Dds };
    std::string name; // file name inside its folder
    Kind kind = Bmp;
    Image image;
};

// Writes the file into the folder (created as needed).
bool WriteTexture(const std::string& folder, const TextureFile& t);

} // namespace contentgen
