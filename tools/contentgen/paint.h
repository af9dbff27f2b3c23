// Drawing on generated pictures: blended fills, gradients, shapes, lettering, and the compact
// 8-bit run-length BMP form in which the interface pictures are stored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "imagewrite.h"

namespace contentgen {

struct Rgb
{
    float r = 0, g = 0, b = 0;
};

constexpr Rgb Hex(uint32_t rgb)
{
    return {static_cast<float>((rgb >> 16) & 255) / 255.0f, static_cast<float>((rgb >> 8) & 255) / 255.0f,
            static_cast<float>(rgb & 255) / 255.0f};
}
Rgb Mix(Rgb a, Rgb b, float t);
Rgb Scale(Rgb a, float k);
uint32_t Pack(Rgb c);
Rgb Unpack(uint32_t argb);

// Blends colour c over pixel (x, y) with coverage a (0..1); outside the image nothing happens.
void Blend(Image& img, int x, int y, Rgb c, float a);
void FillRect(Image& img, int x, int y, int w, int h, Rgb c, float a = 1.0f);
// A rectangle outline of the given thickness, drawn inside the rectangle.
void StrokeRect(Image& img, int x, int y, int w, int h, Rgb c, int thickness = 1, float a = 1.0f);
// Vertical gradient from top colour to bottom colour.
void GradientRect(Image& img, int x, int y, int w, int h, Rgb top, Rgb bottom, float a = 1.0f);
// Rounded rectangle with a vertical gradient fill, anti-aliased edges.
void RoundRect(Image& img, float x, float y, float w, float h, float radius, Rgb top, Rgb bottom, float a = 1.0f);
// Anti-aliased filled circle, ring (outline of width w) and convex polygon.
void Disc(Image& img, float cx, float cy, float r, Rgb c, float a = 1.0f);
void Ring(Image& img, float cx, float cy, float r, float width, Rgb c, float a = 1.0f);
void Polygon(Image& img, const std::vector<float>& xy, Rgb c, float a = 1.0f);
// Anti-aliased line of the given width.
void Line(Image& img, float x0, float y0, float x1, float y1, float width, Rgb c, float a = 1.0f);
// A soft cone of light from (x, y) downwards, spreading to half-width `spread` at `length`.
void LightBeam(Image& img, float x, float y, float angle, float length, float spread, Rgb c, float a);
// Darkens the edges of the picture.
void Vignette(Image& img, float strength);

// Lettering from the glyph table. Each glyph pixel becomes a scale x scale block (or, with
// dots, a round dot), placed so that (x, y) is the top-left corner of the text's cell row.
struct TextStyle
{
    int scale = 2;
    int scaleY = 0; // vertical scale when not 0 (tall lettering)
    Rgb colour = {1, 1, 1};
    bool shadow = false;
    Rgb shadowColour = {0, 0, 0};
    bool dots = false; // LED-matrix look
    float alpha = 1.0f;
};
int TextWidthPx(std::string_view text, int scale);
int TextHeightPx(int scale); // cap height: rows 0..6
int TextHeightPx(const TextStyle& style);
void DrawText(Image& img, int x, int y, std::string_view text, const TextStyle& style);
// Centres the text (cap height) in the rectangle.
void DrawTextCentred(Image& img, int x, int y, int w, int h, std::string_view text, const TextStyle& style);
// The largest scale (at most maxScale, at least 1) at which the text fits in w x h.
int FitScale(std::string_view text, int w, int h, int maxScale);

// The picture as an 8-bit palette BMP with RLE8 runs: the exact colours when there are at most
// 256, else a median-cut palette of 256 colours.
std::vector<uint8_t> EncodeBmpRle8(const Image& img);
bool WriteBmpRle8(const std::string& path, const Image& img);
// Turns the picture into grey (lightness kept, then darkened by `dim`).
void Desaturate(Image& img, float dim);

} // namespace contentgen
