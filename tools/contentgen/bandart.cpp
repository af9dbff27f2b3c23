/*
 * Paints the band's texture atlases procedurally. PaintBody fills a kBodyW by kBodyH canvas with
 * every body part of one member in one costume, and PaintGear fills a kGearW by kGearH canvas for
 * one instrument. Each part is named by a Rect inset by one texel; Part turns it back into a pixel
 * Region whose painters work in local u, v. A Look, built once per costume, holds the derived
 * skin, hair and eye colours and a noise seed. Painters recolour palette cloth through Look::Cloth
 * and finish with Look::Wear, and many passes read pixels an earlier pass painted, so the order of
 * passes within a part matters.
 */
#include "bandart.h"

#include <cmath>

namespace contentgen::bandart {

namespace {

constexpr float kPi = 3.14159265358979f;

// Pixel rectangles, inset by one texel in the atlas so that filtering stays inside a part.
constexpr Rect Px(int x0, int y0, int x1, int y1, int w, int h)
{
    // Both corners move one texel inward, so sampling at the rect's edge never blends in the next
    // part. With w = 256, x0 = 0 and x1 = 128 give u0 = 1/256 and u1 = 127/256.
    return {(x0 + 1.0f) / w, (y0 + 1.0f) / h, (x1 - 1.0f) / w, (y1 - 1.0f) / h};
}

// A painter for one part of an atlas: local u, v in [0, 1) across the part.
struct Region
{
    // The canvas is held by reference, so every copy of a Region paints into the same atlas.
    Canvas& c;
    int x0, y0, x1, y1;
    int W() const { return x1 - x0; }
    int H() const { return y1 - y0; }
    void Paint(const std::function<Rgb(float, float)>& fn) { c.PaintRect(x0, y0, x1, y1, fn); }
    // X and Y map local u, v linearly onto the part's pixel box, so u = 1 lands on x1, the part's
    // right edge.
    float X(float u) const { return x0 + u * W(); }
    float Y(float v) const { return y0 + v * H(); }
    void Ellipse(float u, float v, float ru, float rv, Rgb col, float a = 1)
    {
        c.FillEllipse(X(u), Y(v), ru * W(), rv * H(), col, a);
    }
    void Line(float u0, float v0, float u1, float v1, float width, Rgb col, float a = 1)
    {
        c.Line(X(u0), Y(v0), X(u1), Y(v1), width, col, a);
    }
    void Poly(std::vector<std::pair<float, float>> pts, Rgb col, float a = 1)
    {
        for (auto& p : pts)
            p = {X(p.first), Y(p.second)};
        c.FillPolygon(pts, col, a);
    }
    void Box(float u0, float v0, float u1, float v1, Rgb col, float a = 1)
    {
        // FillRect takes whole pixels, so the mapped corners are rounded to the nearest one.
        c.FillRect(static_cast<int>(std::lround(X(u0))), static_cast<int>(std::lround(Y(v0))),
                   static_cast<int>(std::lround(X(u1))), static_cast<int>(std::lround(Y(v1))), col, a);
    }
};

// Inverts Px. With width 256, u0 = 1/256 rounds to 1, minus 1 gives 0, and u1 = 127/256 rounds to
// 127, plus 1 gives 128, which is the original pixel span.
Region Part(Canvas& c, const Rect& r)
{
    // Back to whole pixels (the rects are inset by one).
    const int x0 = static_cast<int>(std::lround(r.u0 * c.Width())) - 1,
              y0 = static_cast<int>(std::lround(r.v0 * c.Height())) - 1;
    const int x1 = static_cast<int>(std::lround(r.u1 * c.Width())) + 1,
              y1 = static_cast<int>(std::lround(r.v1 * c.Height())) + 1;
    return {c, x0, y0, x1, y1};
}

// Colours shared by every part of one member in one costume. The seed offsets each painter's noise
// so the parts do not repeat the same pattern.
struct Look
{
    Costume costume;
    uint32_t seed;
    Rgb skin, skinDark, hair, eyeWhite, iris, lips;

    Rgb Cloth(Rgb normal) const
    {
        switch (costume) {
        case Costume::Normal:
            return normal;
        case Costume::Zombie:
            // Faded and dusty: dark cloth turns grey-brown, bright cloth goes dull.
            return Mix(Desaturate(normal, 0.7f) * 0.7f, Hex(0x6a6250), 0.4f);
        // Devil cloth keeps only the brightness of the palette colour. A luma of 0.8 gives a
        // bright red mixed 0.525 of the way to orange-red. A luma of 0.2 gives a dark red mixed
        // 0.4 of the way, so dark garments stay dark.
        case Costume::Devil: {
            const float l = Luma(normal);
            return l > 0.45f ? Mix(Hex(0x8a0c0c), Hex(0xc01810), (l - 0.45f) * 1.5f)
                             : Mix(Hex(0x3a0808), Hex(0x5a0c0c), l * 2);
        }
        }
        // Reached only if costume holds a value outside the three enumerators.
        return normal;
    }
    // Wear on top of a painted cloth part: dirt, tears and blood for the zombie; flames for
    // the devil along the lower edge when flames is set.
    void Wear(Region r, bool flames, float flameFrom = 0.6f) const
    {
        // The zombie pass applies whatever the flames argument is. It reads back the painted pixel
        // and darkens or lightens it by noise. Tear noise above 0.68 shows green flesh, and a thin
        // 0.64 to 0.68 band around it draws a dark rim round each hole. A third noise above 0.7
        // stains the cloth blood red.
        if (costume == Costume::Zombie) {
            const uint32_t s = seed;
            r.Paint([&](float u, float v) {
                const Rgb base = r.c.Get(static_cast<int>(r.X(u)), static_cast<int>(r.Y(v)));
                const float n = Fbm(u * 4, v * 4, 4, 4, s);
                const float tear = Fbm(u * 6 + 3, v * 6, 6, 3, s + 5);
                Rgb c = base * (0.8f + 0.35f * n);
                if (tear > 0.68f)
                    c = Hex(0x6e8460) * (0.7f + 0.4f * n); // skin through the holes
                else if (tear > 0.64f)
                    c = Hex(0x1c1810);
                if (Fbm(u * 5, v * 3, 5, 3, s + 9) > 0.7f)
                    c = Mix(c, Hex(0x5a0a08), 0.75f);
                return c;
            });
        } else if (costume == Costume::Devil && flames) {
            const uint32_t s = seed;
            r.Paint([&](float u, float v) {
                const Rgb base = r.c.Get(static_cast<int>(r.X(u)), static_cast<int>(r.Y(v)));
                const float n = Fbm(u * 6, v * 3, 6, 3, s + 2);
                // rise is 0 at flameFrom and 1 at the bottom edge, and negative above. With
                // flameFrom 0.6 and v = 0.8, rise is 0.5. If n = 0.5 and the sine term is 0,
                // tongue = 0.5, which falls in the red-orange band with mix 0.75. The six sine
                // cycles across u and the noise make the tips uneven.
                const float rise = (v - flameFrom) / (1 - flameFrom);
                const float tongue = rise + 0.45f * (n - 0.5f) + 0.12f * std::sin(u * 2 * kPi * 6);
                if (tongue > 0.55f)
                    return Mix(Hex(0xff9a1a), Hex(0xffe060), Clamp01((tongue - 0.55f) * 3));
                if (tongue > 0.35f)
                    return Mix(Hex(0xc02008), Hex(0xff7a10), (tongue - 0.35f) * 5);
                return base;
            });
        }
    }
};

// skinDark is derived after the switch, so it is always 72 percent of whichever skin the costume
// chose.
Look MakeLook(const Palette& p, Costume c, uint32_t seed)
{
    Look l;
    l.costume = c;
    l.seed = seed;
    switch (c) {
    case Costume::Normal:
        l.skin = Hex(p.skin);
        l.hair = Hex(p.hair);
        l.eyeWhite = Hex(0xf4f2ee);
        l.iris = Hex(p.eyes);
        l.lips = Mix(Hex(p.skin), Hex(0xa04848), 0.45f);
        break;
    case Costume::Zombie:
        l.skin = Mix(Desaturate(Hex(p.skin), 0.8f), Hex(0x7c9c6a), 0.65f);
        l.hair = Mix(Desaturate(Hex(p.hair), 0.7f), Hex(0x5a5a50), 0.5f);
        l.eyeWhite = Hex(0xd8dcc0);
        l.iris = Hex(0xc8ccb0);
        l.lips = Hex(0x3a2a2a);
        break;
    case Costume::Devil:
        l.skin = Mix(Hex(0xb81c16), Hex(p.skin), 0.12f);
        l.hair = Hex(0x0e0a0a);
        l.eyeWhite = Hex(0xffd020);
        l.iris = Hex(0x101010);
        l.lips = Hex(0x3a0606);
        break;
    }
    l.skinDark = l.skin * 0.72f;
    return l;
}

// blotch scales only the zombie's green patches. The separate skin part passes 0.5 to halve them
// there.
void PaintSkin(Region r, const Look& l, float blotch = 1.0f)
{
    const uint32_t s = l.seed + 1;
    r.Paint([&](float u, float v) {
        const float n = Fbm(u * 4, v * 4, 4, 3, s);
        Rgb c = l.skin * (0.93f + 0.12f * n);
        if (l.costume == Costume::Zombie) {
            const float b = Fbm(u * 3 + 1, v * 3, 3, 3, s + 3);
            c = Mix(c, Hex(0x3e5a3a), Smooth(0.6f, 0.8f, b) * 0.6f * blotch);
            // Veins appear where the noise passes close to its midpoint, within 0.02 of 0.5, which
            // gives thin winding lines instead of patches.
            const float vein = std::fabs(Fbm(u * 8, v * 8, 8, 3, s + 4) - 0.5f);
            if (vein < 0.02f)
                c = Mix(c, Hex(0x2a3a40), 0.6f);
        } else if (l.costume == Costume::Devil) {
            c = Mix(c, Hex(0x5a0808), Smooth(0.6f, 0.9f, n) * 0.5f);
        }
        return c;
    });
}

// The head part wraps round the head, with the face at u = 0.5 and the back of the head at both
// side edges. Skin is painted first, hair is painted over it, and then the facial features go on
// top.
void PaintHead(Region r, const Look& l, const Palette& p, Hair hair)
{
    PaintSkin(r, l);
    const uint32_t s = l.seed + 10;
    // Hair over the crown and the back of the head.
    const float hairFront = hair == Hair::Mohawk ? 0.22f : (hair == Hair::Beanie ? 0.34f : 0.3f);
    // These are hairline heights in v at the face and at the back. Long hair reaches 0.82 at the
    // back and a Mohawk only 0.5.
    const float hairBack = hair == Hair::Long ? 0.82f : (hair == Hair::Mohawk ? 0.5f : 0.62f);
    r.Paint([&](float u, float v) {
        const float back = std::fabs(u - 0.5f) * 2; // 0 at the face, 1 at the back
        // The hairline rises quadratically from face to back. For Long hair at u = 0.75, back =
        // 0.5 and line = 0.3 + 0.52 * 0.25 = 0.43 before the small sine wobble. Anything with v
        // above the line keeps its skin.
        const float line = hairFront + (hairBack - hairFront) * back * back + 0.02f * std::sin(u * 40);
        const Rgb skin = r.c.Get(static_cast<int>(r.X(u)), static_cast<int>(r.Y(v)));
        if (v > line)
            return skin;
        const float strand = Fbm(u * 32, v * 4, 32, 2, s);
        Rgb h = l.hair * (0.75f + 0.45f * strand);
        // For a Mohawk the whole area above the line becomes a grey-tinted shaved scalp rather
        // than hair colour.
        if (hair == Hair::Mohawk)
            h = Mix(skin, Hex(0x2a2a2a), 0.35f); // shaved sides
        // Zombie noise above 0.66 leaves bald patches of slightly darkened skin.
        if (l.costume == Costume::Zombie && Fbm(u * 5, v * 5, 5, 2, s + 1) > 0.66f)
            return skin * 0.9f;
        // The hair fades into the skin over the 0.03 in v just above the hairline, so the edge is
        // not hard.
        return Mix(skin, h, Smooth(line, line - 0.03f, v));
    });
    // Face, centred at u = 0.5.
    const Rgb dark = Hex(0x1a1210);
    // Each eye sits 0.052 from the centre. Layers go socket shadow (zombie and devil only), white,
    // iris, then a pupil for Normal only. The devil gets a vertical slit instead of a round iris.
    for (float side : {-1.0f, 1.0f}) {
        const float eu = 0.5f + side * 0.052f, ev = 0.47f;
        if (l.costume == Costume::Zombie)
            r.Ellipse(eu, ev, 0.035f, 0.075f, Hex(0x2a2a22), 0.55f);
        if (l.costume == Costume::Devil)
            r.Ellipse(eu, ev, 0.034f, 0.07f, Hex(0x300404), 0.5f);
        r.Ellipse(eu, ev, 0.027f, 0.05f, l.eyeWhite);
        if (l.costume == Costume::Devil) {
            r.Line(eu, ev - 0.04f, eu, ev + 0.04f, 1.0f, l.iris);
        } else {
            r.Ellipse(eu, ev + 0.004f, 0.014f, 0.035f, l.iris);
            if (l.costume == Costume::Normal)
                r.Ellipse(eu, ev + 0.004f, 0.007f, 0.018f, dark);
        }
        // This line over each eye is the upper lid.
        r.Line(eu - 0.028f, ev - 0.035f, eu + 0.028f, ev - 0.035f, 1.0f, dark, 0.8f);
        // Brows: level, sagging for the zombie, sharp for the devil.
        const float inner = l.costume == Costume::Devil ? 0.012f : (l.costume == Costume::Zombie ? -0.03f : 0.0f);
        // The first point is the inner end of the brow because of the minus side term. A positive
        // inner moves that end down in v and the outer end up, and a negative inner does the
        // reverse.
        r.Line(eu - side * 0.03f, ev - 0.1f + inner, eu + side * 0.032f, ev - 0.115f - inner * 0.5f, 1.6f,
               l.costume == Costume::Devil ? Hex(0x0a0404) : l.hair * 0.8f);
    }
    // Shadow under the nose, mouth.
    r.Line(0.49f, 0.6f, 0.51f, 0.6f, 1.0f, l.skinDark, 0.6f);
    // Each costume draws its own mouth. Normal adds faint cheek blush.
    switch (l.costume) {
    case Costume::Normal:
        r.Line(0.475f, 0.665f, 0.525f, 0.665f, 1.4f, l.lips);
        r.Line(0.482f, 0.68f, 0.518f, 0.68f, 1.0f, l.lips * 0.9f, 0.6f);
        for (float side : {-1.0f, 1.0f})
            r.Ellipse(0.5f + side * 0.075f, 0.58f, 0.02f, 0.04f, Hex(0xd07070), 0.18f);
        break;
    case Costume::Zombie:
        r.Ellipse(0.5f, 0.675f, 0.032f, 0.05f, Hex(0x140c0a));
        // Five teeth boxes, each 0.008 wide, stepped 0.0105 apart across the mouth.
        for (int i = 0; i < 5; i++)
            r.Box(0.476f + i * 0.0105f, 0.645f, 0.484f + i * 0.0105f, 0.665f, Hex(0xd6d0b0));
        r.Line(0.515f, 0.7f, 0.52f, 0.8f, 1.2f, Hex(0x6a0a08), 0.8f);
        // Stitches across the forehead.
        r.Line(0.43f, 0.36f, 0.56f, 0.33f, 0.8f, Hex(0x1a1410));
        // Six short cross strokes follow the slope of the stitch line, dropping 0.0045 in v per
        // step.
        for (int i = 0; i < 6; i++) {
            const float u = 0.44f + i * 0.022f, v = 0.357f - i * 0.0045f;
            r.Line(u, v - 0.025f, u + 0.004f, v + 0.025f, 0.7f, Hex(0x1a1410));
        }
        break;
    case Costume::Devil:
        r.Line(0.468f, 0.655f, 0.5f, 0.675f, 1.2f, Hex(0x200202));
        r.Line(0.5f, 0.675f, 0.532f, 0.655f, 1.2f, Hex(0x200202));
        for (float side : {-1.0f, 1.0f})
            r.Poly({{0.5f + side * 0.014f, 0.666f}, {0.5f + side * 0.022f, 0.664f}, {0.5f + side * 0.018f, 0.7f}},
                   Hex(0xf0ece0));
        // Goatee.
        r.Poly({{0.485f, 0.72f}, {0.515f, 0.72f}, {0.5f, 0.84f}}, Hex(0x0a0606));
        break;
    }
    // The beard spans v 0.62 to 0.88 and narrows from 0.13 to 0.104 half-width. It leaves a gap
    // for the mouth where v is within 0.02 of 0.67 and u within 0.03 of the centre.
    if (hair == Hair::Beanie) {
        // Beard round the mouth.
        const uint32_t bs = l.seed + 20;
        r.Paint([&](float u, float v) {
            const Rgb base = r.c.Get(static_cast<int>(r.X(u)), static_cast<int>(r.Y(v)));
            const float du = std::fabs(u - 0.5f);
            const bool beard = v > 0.62f && v < 0.88f && du < 0.13f - (v - 0.62f) * 0.1f &&
                               !(std::fabs(v - 0.67f) < 0.02f && du < 0.03f);
            if (!beard)
                return base;
            return l.hair * (0.7f + 0.5f * Fbm(u * 40, v * 12, 40, 2, bs));
        });
    }
    (void)p;
}

// The base pass builds the top by style. For every style except Coat, it also adds a belt band at
// 0.84 to 0.9 and pants below it. Front details are drawn next and wear goes last, so the details
// get the same tears and flames.
void PaintTorso(Region r, const Look& l, const Palette& p)
{
    const Rgb top = l.Cloth(Hex(p.top)), accent = l.Cloth(Hex(p.accent)), trim = l.Cloth(Hex(p.trim));
    const Rgb pants = l.Cloth(Hex(p.pants));
    const uint32_t s = l.seed + 30;
    const float belt0 = 0.84f, belt1 = 0.9f;
    r.Paint([&](float u, float v) {
        const float n = Fbm(u * 8, v * 8, 8, 3, s);
        const float front = std::fabs(u - 0.5f);
        Rgb c = top;
        switch (p.style) {
        case Top::Jacket:
            if (front < 0.07f)
                c = accent;
            else if (front < 0.078f)
                c = Hex(0x9a9a9a); // zips
            c = c * (0.85f + 0.3f * n);
            if (front > 0.07f && front < 0.12f && v < 0.35f)
                c = c * 1.25f; // lapels
            break;
        case Top::Flannel: {
            const float x = u * 48, y = v * 24;
            // 48 and 24 with a period of 6 give 8 stripes across u and 4 down v. Where two stripes
            // cross the cloth is 0.45 bright, where only one runs it is 0.65.
            const bool band = std::fmod(x, 6.0f) < 1.6f, bandY = std::fmod(y, 6.0f) < 1.6f;
            c = top * (band || bandY ? (band && bandY ? 0.45f : 0.65f) : 1.0f);
            if (std::fmod(x + 3, 6.0f) < 0.4f || std::fmod(y + 3, 6.0f) < 0.4f)
                c = Mix(c, l.Cloth(Hex(0xd8c060)), 0.5f);
            if (front < 0.012f)
                c = c * 0.6f;
            c = c * (0.9f + 0.2f * n);
            break;
        }
        case Top::Tank:
            c = top * (0.9f + 0.2f * n);
            // Above v 0.16 the tank shows skin, except for straps about 0.05 wide centred 0.14 and
            // 0.36 from the front line.
            if (v < 0.16f && !(std::fabs(front - 0.36f) < 0.05f || std::fabs(front - 0.14f) < 0.05f))
                c = l.skin; // bare shoulders
            break;
        case Top::Coat:
            if (front < 0.08f)
                c = accent * (0.95f + 0.1f * n); // shirt
            else if (front < 0.095f)
                c = l.Cloth(Hex(p.extra)); // lining at the opening
            else
                c = top * (0.8f + 0.3f * n);
            break;
        }
        if (p.style != Top::Coat) {
            if (v > belt0 && v < belt1)
                c = Hex(0x2a1e16) * (l.costume == Costume::Zombie ? 0.7f : 1.0f);
            if (v >= belt1)
                c = pants * (0.85f + 0.25f * n);
        }
        if (v < 0.04f && p.style != Top::Tank)
            c = c * 0.8f; // collar
        return c;
    });
    // Details on the front.
    switch (p.style) {
    case Top::Jacket:
        r.Ellipse(0.5f, 0.38f, 0.045f, 0.13f, trim);
        r.Poly({{0.47f, 0.32f}, {0.53f, 0.32f}, {0.5f, 0.46f}}, l.Cloth(Hex(0xf0f0f0)));
        break;
    case Top::Flannel:
        for (int i = 0; i < 5; i++)
            r.Ellipse(0.5f, 0.12f + i * 0.15f, 0.006f, 0.02f, Hex(0xe8e0d0));
        break;
    case Top::Tank: {
        const Rgb print = l.Cloth(Hex(p.accent));
        r.Ellipse(0.5f, 0.36f, 0.05f, 0.14f, print);
        r.Box(0.475f, 0.44f, 0.525f, 0.52f, print);
        for (float side : {-1.0f, 1.0f})
            r.Ellipse(0.5f + side * 0.02f, 0.37f, 0.013f, 0.05f, top);
        r.Poly({{0.495f, 0.43f}, {0.505f, 0.43f}, {0.5f, 0.4f}}, top);
        break;
    }
    case Top::Coat:
        // The coat's tie runs from the collar down the opening. A near-black trim, with channel
        // sum below 0.2, is replaced by red so the tie still shows against the shirt.
        r.Poly({{0.49f, 0.05f},
                {0.51f, 0.05f},
                {0.515f, 0.12f},
                {0.508f, 0.62f},
                {0.5f, 0.68f},
                {0.492f, 0.62f},
                {0.485f, 0.12f}},
               trim.r + trim.g + trim.b < 0.2f ? l.Cloth(Hex(0xb01020)) : trim);
        for (float side : {-1.0f, 1.0f})
            for (int i = 0; i < 3; i++)
                r.Ellipse(0.5f + side * 0.12f, 0.42f + i * 0.16f, 0.008f, 0.025f, Hex(0xc0a050));
        break;
    }
    if (p.style != Top::Coat)
        r.Box(0.485f, belt0 + 0.005f, 0.515f, belt1 - 0.005f, Hex(0xc8c8c0));
    l.Wear(r, true, 0.55f);
}

void PaintArm(Region r, const Look& l, const Palette& p)
{
    const Rgb sleeve = l.Cloth(Hex(p.top));
    // Where the sleeve ends in v: a Tank has no sleeve, a Flannel is rolled to 0.62, and other
    // tops reach 0.93.
    const float end = p.style == Top::Tank ? 0.0f : (p.style == Top::Flannel ? 0.62f : 0.93f);
    const uint32_t s = l.seed + 40;
    PaintSkin(r, l);
    r.Paint([&](float u, float v) {
        const Rgb skin = r.c.Get(static_cast<int>(r.X(u)), static_cast<int>(r.Y(v)));
        const float n = Fbm(u * 4, v * 8, 4, 3, s);
        if (v < end) {
            Rgb c = sleeve * (0.85f + 0.3f * n);
            if (p.style == Top::Flannel) {
                const bool band = std::fmod(u * 24, 6.0f) < 1.6f || std::fmod(v * 24, 6.0f) < 1.6f;
                c = c * (band ? 0.62f : 1.0f);
                if (v > end - 0.08f)
                    c = c * 1.1f; // rolled cuff
            }
            // Non-flannel sleeves darken in their last 0.04 as a hem.
            if (v > end - 0.04f && p.style != Top::Flannel)
                c = c * 0.75f;
            return c;
        }
        // The coat shows 0.05 of shirt cuff below the sleeve.
        if (p.style == Top::Coat && v < end + 0.05f)
            return l.Cloth(Hex(p.accent));
        return skin;
    });
    // Tank arms get a tattoo sleeve and a studded wristband in every costume except Zombie. The
    // devil's ink is dark red.
    if (p.style == Top::Tank && l.costume != Costume::Zombie) {
        // Tattoo sleeve and a studded wristband.
        const Rgb ink = l.costume == Costume::Devil ? Hex(0x200404) : Hex(0x24304a);
        for (int i = 0; i < 4; i++)
            r.Ellipse(0.5f + 0.15f * std::sin(i * 1.7f), 0.15f + i * 0.12f, 0.12f, 0.05f, ink, 0.7f);
        r.Box(0, 0.86f, 1, 0.97f, Hex(0x141414));
        for (int i = 0; i < 6; i++)
            r.Ellipse(0.08f + i * 0.17f, 0.915f, 0.03f, 0.02f, Hex(0xd0d0d0));
    }
    l.Wear(r, true, 0.5f);
}

void PaintLeg(Region r, const Look& l, const Palette& p)
{
    const Rgb pants = l.Cloth(Hex(p.pants));
    const uint32_t s = l.seed + 50;
    r.Paint([&](float u, float v) {
        const float n = Fbm(u * 4, v * 8, 4, 3, s);
        Rgb c = pants * (0.85f + 0.25f * n);
        // The tank style gets camouflage pants in Normal and Zombie: dark where noise exceeds 0.6,
        // khaki where it is below 0.4.
        if (p.style == Top::Tank && l.costume != Costume::Devil) {
            const float camo = Fbm(u * 3, v * 3, 3, 3, s + 1);
            c = camo > 0.6f ? c * 0.55f : (camo < 0.4f ? Mix(c, l.Cloth(Hex(0x8a7a52)), 0.7f) : c);
        }
        if (p.style == Top::Jacket)
            c = c * (0.9f + 0.15f * Fbm(u * 64, v * 2, 64, 1, s + 2)); // denim
        if (std::fabs(u - 0.25f) < 0.01f || std::fabs(u - 0.75f) < 0.01f)
            c = c * 0.7f; // seams
        if (v > 0.45f && v < 0.55f)
            c = c * (0.92f + 0.08f * std::cos((v - 0.5f) * 60)); // knee creases
        if (v > 0.95f)
            c = c * 0.75f;
        return c;
    });
    l.Wear(r, true, 0.45f);
}

void PaintShoe(Region r, const Look& l, const Palette& p)
{
    // The devil's shoes are always near black, whatever the palette.
    const Rgb shoe = l.costume == Costume::Devil ? Hex(0x161010) : l.Cloth(Hex(p.shoes));
    // Only the Jacket style wears sneakers, with a white sole and lace bars.
    const bool sneaker = p.style == Top::Jacket;
    r.Paint([&](float u, float v) {
        // The bottom fifth of the part is the sole.
        if (v > 0.8f)
            return sneaker ? Hex(0xf0f0e8) * (l.costume == Costume::Zombie ? 0.6f : 1.0f) : Hex(0x1a1612);
        Rgb c = shoe * (0.85f + 0.3f * Fbm(u * 4, v * 4, 4, 2, l.seed + 60));
        if (sneaker && std::fabs(u - 0.5f) < 0.12f && std::fmod(v * 10, 1.0f) < 0.3f && v < 0.6f)
            c = Hex(0xdcdcdc);
        return c;
    });
    // A second pass recolours the devil's sole red and keeps everything above it.
    if (l.costume == Costume::Devil)
        r.Paint([&](float u, float v) {
            return v > 0.8f ? Hex(0x8a0a0a) : r.c.Get(static_cast<int>(r.X(u)), static_cast<int>(r.Y(v)));
        });
}

void PaintHair(Region r, const Look& l, uint32_t seed)
{
    r.Paint([&](float u, float v) {
        const float strand = Fbm(u * 32, v * 3, 32, 2, seed);
        // Strands darken by up to 15 percent toward v = 1.
        Rgb c = l.hair * (0.6f + 0.6f * strand) * (1.0f - 0.15f * v);
        if (l.costume == Costume::Devil)
            c = Mix(c, Hex(0x5a0808), 0.3f * strand);
        return c;
    });
}

void PaintHorn(Region r, const Look& l, const Palette& p, Hair hair)
{
    // The base is the hat trim for a Beanie and the hair colour otherwise. The devil branch below
    // ignores it.
    const Rgb base = hair == Hair::Beanie ? l.Cloth(Hex(p.trim)) : l.hair;
    r.Paint([&](float u, float v) {
        if (l.costume == Costume::Devil) {
            // The devil horn is ringed and blends from dark at v = 0 to bone colour by about v =
            // 0.83.
            const float ring = 0.85f + 0.15f * std::sin(v * 40);
            return Mix(Hex(0x2a1a10), Hex(0xe8dcc0), Clamp01(v * 1.2f)) * ring;
        }
        return base * (0.7f + 0.5f * Fbm(u * 16, v * 4, 16, 2, l.seed + 70));
    });
}

void PaintHat(Region r, const Look& l, const Palette& p)
{
    const Rgb hat = l.Cloth(Hex(p.trim));
    r.Paint([&](float u, float v) {
        // The absolute sine over 24 half-periods across u gives 24 knit ribs.
        const float rib = 0.8f + 0.2f * std::fabs(std::sin(u * kPi * 24));
        Rgb c = hat * rib * (0.9f + 0.2f * Fbm(u * 8, v * 8, 8, 2, l.seed + 80));
        if (l.costume == Costume::Devil && v > 0.75f)
            c = Hex(0x9a0c0c);
        return c;
    });
    // flames is false here, so only the zombie wear reaches the hat.
    l.Wear(r, false);
}

void PaintCoat(Region r, const Look& l, const Palette& p)
{
    // The opening is split into three bands: a centre strip in darkened pants colour, then lining,
    // then the coat. The coat darkens by 20 percent toward v = 1.
    const Rgb coat = l.Cloth(Hex(p.top)), lining = l.Cloth(Hex(p.extra));
    r.Paint([&](float u, float v) {
        const float front = std::fabs(u - 0.5f);
        if (front < 0.05f)
            return l.Cloth(Hex(p.pants)) * 0.6f;
        if (front < 0.07f)
            return lining;
        return coat * (0.8f + 0.3f * Fbm(u * 8, v * 4, 8, 3, l.seed + 90)) * (1.0f - 0.2f * v);
    });
    l.Wear(r, true, 0.3f);
}

} // namespace

// Body atlas layout in pixels, using the pixel width and height of the body atlas.
const Rect kHead = Px(0, 0, 128, 64, kBodyW, kBodyH);
const Rect kTorso = Px(128, 0, 256, 64, kBodyW, kBodyH);
const Rect kArm = Px(0, 64, 64, 128, kBodyW, kBodyH);
const Rect kLeg = Px(64, 64, 128, 128, kBodyW, kBodyH);
const Rect kSkin = Px(128, 64, 160, 96, kBodyW, kBodyH);
const Rect kShoe = Px(160, 64, 192, 96, kBodyW, kBodyH);
const Rect kHorn = Px(192, 64, 224, 96, kBodyW, kBodyH);
const Rect kHat = Px(224, 64, 256, 96, kBodyW, kBodyH);
const Rect kHair = Px(128, 96, 192, 128, kBodyW, kBodyH);
const Rect kStubble = Px(192, 96, 224, 128, kBodyW, kBodyH);
const Rect kCoat = Px(224, 96, 256, 128, kBodyW, kBodyH);

// Gear atlas layout in pixels. Guitar, drum and microphone parts share the small metal, pickup,
// stick and seat rects.
const Rect kBodyFront = Px(0, 0, 48, 40, kGearW, kGearH);
const Rect kBodyBack = Px(48, 0, 80, 24, kGearW, kGearH);
const Rect kNeck = Px(80, 0, 128, 8, kGearW, kGearH);
const Rect kHeadstock = Px(80, 8, 104, 24, kGearW, kGearH);
const Rect kPickup = Px(104, 8, 116, 16, kGearW, kGearH);
const Rect kMetal = Px(116, 8, 128, 16, kGearW, kGearH);
const Rect kShell = Px(48, 24, 80, 40, kGearW, kGearH);
const Rect kDrumHead = Px(80, 24, 104, 48, kGearW, kGearH);
const Rect kCymbal = Px(104, 24, 128, 48, kGearW, kGearH);
const Rect kStick = Px(0, 40, 16, 48, kGearW, kGearH);
const Rect kSeat = Px(16, 40, 32, 48, kGearW, kGearH);
const Rect kMicBody = Px(32, 40, 48, 48, kGearW, kGearH);
const Rect kGrille = Px(48, 40, 64, 56, kGearW, kGearH);

// Each part paints only inside its own region, so the calls below are independent of one another.
TextureFile PaintBody(const std::string& name, const Palette& p, Hair hair, Costume costume, uint32_t seed)
{
    Canvas c(kBodyW, kBodyH);
    // The seed mixes the caller's seed with the costume, so each of the three costume textures
    // gets different noise.
    const Look l = MakeLook(p, costume, seed * 977 + static_cast<uint32_t>(costume) * 31);
    PaintHead(Part(c, kHead), l, p, hair);
    PaintTorso(Part(c, kTorso), l, p);
    PaintArm(Part(c, kArm), l, p);
    PaintLeg(Part(c, kLeg), l, p);
    PaintSkin(Part(c, kSkin), l, 0.5f);
    PaintShoe(Part(c, kShoe), l, p);
    PaintHorn(Part(c, kHorn), l, p, hair);
    PaintHat(Part(c, kHat), l, p);
    PaintHair(Part(c, kHair), l, l.seed + 100);
    {
        Region st = Part(c, kStubble);
        st.Paint([&](float u, float v) {
            // The stubble part mixes skin halfway to a dark brown, with fine noise 16 cycles each
            // way.
            return Mix(l.skin, Hex(0x2a241e), 0.5f) * (0.8f + 0.3f * Fbm(u * 16, v * 16, 16, 1, l.seed + 110));
        });
    }
    PaintCoat(Part(c, kCoat), l, p);
    TextureFile t;
    t.name = name;
    t.kind = TextureFile::Bmp;
    t.image = c.ToImage();
    return t;
}

// instrument 0 and 1 are guitar and bass, 2 is drums, and any other value draws the microphone
// parts. Texels outside the painted parts keep the dark grey background.
TextureFile PaintGear(const std::string& name, int instrument, Costume costume)
{
    Canvas c(kGearW, kGearH, Hex(0x202020));
    const uint32_t seed = 500 + instrument * 17 + static_cast<uint32_t>(costume) * 5;
    const bool zombie = costume == Costume::Zombie, devil = costume == Costume::Devil;
    // rot and flames do nothing for costumes other than their own, so they are called
    // unconditionally after a part is painted. amount scales how much green mould covers the part.
    auto rot = [&](Region r, float amount) {
        if (!zombie)
            return;
        r.Paint([&](float u, float v) {
            const Rgb b = r.c.Get(static_cast<int>(r.X(u)), static_cast<int>(r.Y(v)));
            const float n = Fbm(u * 4, v * 4, 4, 4, seed + 3);
            Rgb col = Mix(Desaturate(b, 0.6f) * 0.7f, Hex(0x4a5a30), Smooth(0.55f, 0.75f, n) * amount);
            if (std::fabs(Fbm(u * 6, v * 6, 6, 3, seed + 4) - 0.5f) < 0.015f)
                col = Hex(0x141008);
            return col;
        });
    };
    auto flames = [&](Region r) {
        if (!devil)
            return;
        r.Paint([&](float u, float v) {
            const Rgb b = r.c.Get(static_cast<int>(r.X(u)), static_cast<int>(r.Y(v)));
            const float n = Fbm(u * 5, v * 5, 5, 3, seed + 6);
            // t is highest at u = 0, so the flames lick in from that edge of the part.
            const float t = (1 - u) * 0.8f + 0.5f * (n - 0.5f) + 0.1f * std::sin(v * 30);
            if (t > 0.62f)
                return Mix(Hex(0xff9a1a), Hex(0xffe070), Clamp01((t - 0.62f) * 4));
            if (t > 0.5f)
                return Mix(Hex(0xb01808), Hex(0xff6a10), (t - 0.5f) * 8);
            return b;
        });
    };
    const Rgb metal = zombie ? Hex(0x7a5a3a) : (devil ? Hex(0xd0a840) : Hex(0xd4d6da));
    // Shared small parts.
    Part(c, kMetal).Paint([&](float u, float v) { return metal * (0.8f + 0.3f * std::sin(u * 6 + v * 2)); });
    Part(c, kPickup).Paint([&](float u, float) {
        return std::fmod(u * 6, 1.0f) < 0.3f ? metal * 0.7f : Hex(0x121212);
    });
    Part(c, kStick).Paint([&](float u, float) {
        return (zombie ? Hex(0xd8d0b0) : (devil ? Hex(0x1a1010) : Hex(0xd0a060))) * (0.85f + 0.2f * u);
    });
    Part(c, kSeat).Paint([&](float u, float v) {
        return (devil ? Hex(0x8a1010) : Hex(0x1a1a1a)) * (0.8f + 0.3f * Fbm(u * 4, v * 4, 4, 2, seed + 9));
    });
    // Only the seat is rotted here. The metal, pickup and stick parts get no costume wear.
    rot(Part(c, kSeat), 1);

    if (instrument <= 1) {
        // Guitar or bass: finish on the front, back and sides; wood neck with frets.
        const bool bass = instrument == 1;
        const Rgb edge = devil ? Hex(0x0c0c0c) : (bass ? Hex(0x101010) : Hex(0x5a0a0c));
        const Rgb centre = devil ? Hex(0x1a1a1a) : (bass ? Hex(0x1c1c1c) : Hex(0xe07018));
        Region f = Part(c, kBodyFront);
        f.Paint([&](float u, float v) {
            // d is twice the distance from the centre at (0.45, 0.5). The finish is pure centre
            // colour up to d = 0.3 and fades to edge colour by d = 1, which gives a sunburst.
            const float d = std::sqrt((u - 0.45f) * (u - 0.45f) + (v - 0.5f) * (v - 0.5f)) * 2;
            return Mix(centre, edge, Smooth(0.3f, 1.0f, d)) * (0.9f + 0.15f * Fbm(u * 8, v * 8, 8, 2, seed));
        });
        // Pickguard under the strings' lower side.
        f.Poly({{0.42f, 0.62f}, {0.7f, 0.6f}, {0.84f, 0.8f}, {0.6f, 0.86f}, {0.4f, 0.78f}},
               bass ? Hex(0xf0f0ea) : Hex(0x141414));
        // Flames and rot go after the pickguard so that it is covered too.
        flames(f);
        rot(f, 1);
        Region b = Part(c, kBodyBack);
        b.Paint([&](float u, float v) { return edge * (0.9f + 0.2f * Fbm(u * 8, v * 8, 8, 2, seed + 1)); });
        rot(b, 1);
        Region n = Part(c, kNeck);
        n.Paint([&](float u, float v) {
            Rgb wood = (devil ? Hex(0x1a1210) : Hex(0x5a3a20)) * (0.85f + 0.2f * Fbm(u * 32, v * 2, 32, 1, seed + 2));
            // The fret phase grows faster than u, so frets crowd together toward u = 1. A fret is
            // drawn wherever the fractional phase is below 0.12.
            const float fret = std::fmod(u * 24 * (1 + u * 0.6f), 1.0f);
            if (fret < 0.12f)
                wood = metal;
            // Inlay dots sit in the middle strip of the neck, on the second half of every other
            // fret space.
            if (std::fabs(v - 0.5f) < 0.15f && std::fmod(u * 24 * (1 + u * 0.6f), 2.0f) > 1.4f)
                wood = Hex(0xe8e4d8);
            return wood;
        });
        rot(n, 0.6f);
        Region h = Part(c, kHeadstock);
        h.Paint([&](float u, float v) { return edge * (0.85f + 0.2f * Fbm(u * 4, v * 4, 4, 2, seed + 5)); });
        h.Ellipse(0.5f, 0.5f, 0.25f, 0.18f, devil ? Hex(0xc01010) : Hex(0xe0c060));
    } else if (instrument == 2) {
        // Drums: shell wrap, printed front head, cymbal bronze.
        Region sh = Part(c, kShell);
        sh.Paint([&](float u, float v) {
            if (devil)
                return Hex(0x0c0c0c);
            // Hash01 over a 64 by 32 cell grid gives each cell its own brightness, so the wrap
            // glitters.
            const float sparkle = Hash01(static_cast<int>(u * 64), static_cast<int>(v * 32), seed);
            const Rgb base = zombie ? Hex(0xd8d2bc) : Hex(0x1a48b0);
            return base * (0.8f + 0.35f * sparkle);
        });
        flames(sh);
        rot(sh, 1);
        if (zombie)
            for (int i = 0; i < 4; i++)
                sh.Line(0.1f + i * 0.25f, 0.0f, 0.12f + i * 0.25f, 0.5f + 0.1f * i, 1.2f, Hex(0x6a0806));
        Region head = Part(c, kDrumHead);
        head.Paint([&](float u, float v) {
            const float d = std::hypot(u - 0.5f, v - 0.5f);
            Rgb col = devil ? Hex(0x1a0808) : Hex(0xf0ece2);
            // Beyond radius 0.46 the head is darkened as the rim.
            if (d > 0.46f)
                col = col * 0.6f;
            return col * (0.92f + 0.1f * Fbm(u * 8, v * 8, 8, 2, seed + 7));
        });
        // A skull in a ring.
        const Rgb ink = devil ? Hex(0xe02010) : Hex(0x1a1a1a);
        // The skull is built by overdrawing in order: a ring, an inner fill, the cranium, the jaw
        // box, then the eye sockets.
        head.Ellipse(0.5f, 0.5f, 0.3f, 0.3f, ink);
        head.Ellipse(0.5f, 0.5f, 0.26f, 0.26f, devil ? Hex(0x1a0808) : Hex(0xf0ece2));
        head.Ellipse(0.5f, 0.45f, 0.15f, 0.14f, ink);
        head.Box(0.42f, 0.5f, 0.58f, 0.66f, ink);
        for (float sx : {-1.0f, 1.0f})
            head.Ellipse(0.5f + sx * 0.06f, 0.46f, 0.04f, 0.045f, devil ? Hex(0xffd020) : Hex(0xf0ece2));
        rot(head, 0.8f);
        Region cy = Part(c, kCymbal);
        cy.Paint([&](float u, float v) {
            const Rgb bronze = zombie ? Hex(0x6a8a5a) : (devil ? Hex(0x8a4a20) : Hex(0xd8a848));
            // The 80 cycles of sine down v draw the lathe grooves of the cymbal.
            return bronze * (0.8f + 0.25f * std::sin(v * 80) + 0.1f * std::sin(u * 6));
        });
    } else {
        // Microphone: black body, mesh grille.
        Part(c, kMicBody).Paint([&](float u, float) {
            return (devil ? Hex(0xb09030) : Hex(0x141414)) * (0.8f + 0.3f * u);
        });
        Part(c, kGrille).Paint([&](float u, float v) {
            // 16 wires each way. A texel counts as wire when either fractional coordinate is below
            // 0.35.
            const bool wire = std::fmod(u * 16, 1.0f) < 0.35f || std::fmod(v * 16, 1.0f) < 0.35f;
            return wire ? metal : metal * 0.35f;
        });
        rot(Part(c, kGrille), 0.5f);
    }
    TextureFile t;
    t.name = name;
    t.kind = TextureFile::Tga;
    t.image = c.ToImage();
    return t;
}

} // namespace contentgen::bandart
