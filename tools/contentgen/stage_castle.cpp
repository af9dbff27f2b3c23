// The castle: a great hall with columns, stained-glass windows, banners, torches, a
// chandelier, a throne and a drum riser on the red carpet.
#include <cmath>

#include "stagekit.h"

namespace contentgen::stagekit {

namespace {

// Paints a 64 by 128 banner: dark red cloth with fold shading, a gold border on the top and both
// sides, a gold shield with a dark field, a chevron and three white stars, then a swallowtail cut
// into the bottom through alpha. The bottom needs no border because the cut removes it.
Canvas Banner()
{
    Canvas c(64, 128, Hex(0x7c1016));
    c.Paint([](float u, float v) {
        // sin(u·3·2π) gives three light and dark folds across the width, and fold swings between
        // 0.7 and 1.0.
        const float fold = 0.85f + 0.15f * std::sin(u * 3 * 2 * kPi);
        const float n = Fbm(u * 4, v * 8, 4, 3, 71);
        return Hex(0x7c1016) * fold * (0.9f + 0.2f * n);
    });
    const Rgb gold = Hex(0xd9aa3c);
    // FillRect takes corner coordinates (x0, y0, x1, y1), so this is the top four rows, then the
    // left four columns, then columns 60 to 63.
    c.FillRect(0, 0, 64, 4, gold);
    c.FillRect(0, 0, 4, 128, gold);
    c.FillRect(60, 0, 64, 128, gold);
    // Shield with a chevron and three stars.
    const std::vector<std::pair<float, float>> shield = {{16, 30}, {48, 30}, {48, 62}, {32, 82}, {16, 62}};
    c.FillPolygon(shield, gold);
    const std::vector<std::pair<float, float>> inner = {{19, 33}, {45, 33}, {45, 61}, {32, 78}, {19, 61}};
    // The inner pentagon is inset by about three pixels on each side, so a gold outline of that
    // width is left round the dark field.
    c.FillPolygon(inner, Hex(0x141418));
    // The chevron is a band six pixels thick: the outer edge runs (20,62)-(32,48)-(44,62) and the
    // inner edge runs the same shape six pixels lower.
    c.FillPolygon({{20, 62}, {32, 48}, {44, 62}, {44, 68}, {32, 54}, {20, 68}}, gold);
    // Two stars sit above the chevron at y 40, and a third sits below its point at (32,70).
    for (float x : {25.0f, 39.0f})
        c.FillEllipse(x, 40, 3, 3, Hex(0xeeeeee));
    c.FillEllipse(32, 70, 2.5f, 2.5f, Hex(0xeeeeee));
    // Gold band above the swallowtail, then the cut.
    for (int y = 0; y < 128; y++)
        for (int x = 0; x < 64; x++) {
            // u and v are taken at pixel centres, so they never reach exactly 0 or 1.
            const float u = (x + 0.5f) / 64, v = (y + 0.5f) / 128;
            // The cut line lies at v = 0.8 in the middle (u = 0.5) and rises towards v = 1.0 at
            // either edge. This cuts a V-shaped notch up into the centre: at u = 0.5 every row
            // past about row 102 is cleared, while at the outer columns almost nothing is.
            const float cut = 0.8f + 0.2f * std::fabs(2 * u - 1);
            // Pixels past the cut become fully transparent. The band 0.035 above it, about four
            // and a half rows, is painted gold and follows the notch.
            if (v > cut)
                c.SetAlpha(x, y, 0);
            else if (v > cut - 0.035f)
                c.Set(x, y, gold);
        }
    return c;
}

// Paints a cell pattern of coloured glass. The space is scaled to a 4 by 8 grid, each grid cell
// holds one jittered feature point, and each pixel takes the colour of the nearest point. Dark
// lead lines appear where the nearest and second-nearest points are almost equally far. A rose
// window is drawn over the upper part.
Canvas StainedGlass()
{
    Canvas c(64, 128);
    const Rgb palette[] = {Hex(0x2346c8), Hex(0xc82330), Hex(0xe8b830), Hex(0x2a9a48), Hex(0x7a34b8), Hex(0x3a8ae0)};
    c.Paint([&](float u, float v) {
        const float x = u * 4, y = v * 8;
        float best = 1e9f, second = 1e9f;
        int id = 0;
        // Searching the 3 by 3 neighbouring cells is enough to find the nearest and second-nearest
        // jittered points, because each point stays inside its own cell.
        for (int j = -1; j <= 1; j++)
            for (int i = -1; i <= 1; i++) {
                const int gx = static_cast<int>(std::floor(x)) + i, gy = static_cast<int>(std::floor(y)) + j;
                // The hash is scaled by 0.6 and shifted by 0.2. For a hash between 0 and 1, this
                // keeps the feature point in the middle of its cell, away from the cell borders.
                const float px = gx + 0.2f + 0.6f * Hash01(gx, gy, 5), py = gy + 0.2f + 0.6f * Hash01(gx, gy, 6);
                const float d = std::hypot(px - x, py - y);
                if (d < best) {
                    second = best;
                    best = d;
                    // id can be negative, because gx is -1 for pixels in the first column of
                    // cells.
                    id = gx * 31 + gy * 17;
                } else if (d < second) {
                    second = d;
                }
            }
        // Rose window: rings round a centre in the upper part.
        const float rx = (u - 0.5f) * 64, ry = (v - 0.3f) * 128;
        const float r = std::sqrt(rx * rx + ry * ry);
        // Adding 6 before the second modulo keeps the palette index non-negative. For example, id
        // -17 gives -17 % 6 = -5, then 1 after adding 6 and taking % 6 again.
        Rgb col = palette[((id % 6) + 6) % 6];
        if (r < 18) {
            const float ang = std::atan2(ry, rx);
            // Maps the angle to a petal number from 0 to 7. Adding π shifts atan2's range to 0..2π
            // before it is split into eighths. Even and odd petals alternate between the first two
            // palette colours.
            const int petal = static_cast<int>(std::floor((ang + kPi) / (2 * kPi) * 8));
            col = r < 6 ? Hex(0xf0d050) : palette[petal % 2 ? 1 : 0];
            // Lead rings at radius 6, around the gold centre, and at radius 17, the rose's rim.
            if (std::fabs(r - 6) < 1 || std::fabs(r - 17) < 1.2f)
                return Hex(0x101010);
            // fmod(ang + π + π/8, π/4) equals π/8 exactly on a petal boundary. Subtracting π/8
            // gives zero there, so eight spokes 0.06 radians wide are leaded between the petals.
            if (r > 6 && std::fabs(std::fmod(ang + kPi + kPi / 8, kPi / 4) - kPi / 8) < 0.06f)
                return Hex(0x101010);
            // Each whole-pixel position gets its own brightness, so the rose glass looks speckled
            // rather than smooth.
            return col * (0.85f + 0.2f * Hash01(static_cast<int>(rx), static_cast<int>(ry), 9));
        }
        // A gap below 0.06 cell widths between the nearest and second-nearest distances marks a
        // cell border, which is drawn as black leading.
        if (second - best < 0.06f)
            return Hex(0x141414);
        const float n = Fbm(u * 8, v * 16, 8, 2, 8);
        // Outside the rose, each cell's colour is shaded by noise, on a factor of 0.75 plus 0.45
        // times the noise value.
        return col * (0.75f + 0.45f * n);
    });
    return c;
}

// vein is |sin| of a diagonal ramp bent by noise, so it falls to zero along wavy diagonal lines.
// Through Smooth between 0 and 0.12, those lines blend towards a copy of the base at 72%
// brightness, which draws thin dark veins.
Canvas Marble()
{
    Canvas c(64, 128);
    c.Paint([](float u, float v) {
        const float n = Fbm(u * 4, v * 4, 4, 5, 33);
        const float vein = std::fabs(std::sin((u * 3 + v * 2 + n * 3) * kPi));
        Rgb base = Mix(Hex(0xb8b0a4), Hex(0xd6d0c6), n);
        return Mix(base * 0.72f, base, Smooth(0.0f, 0.12f, vein));
    });
    return c;
}

} // namespace

// Builds the castle stage: it generates every texture into out.textures, registers materials that
// refer to those files by name, then adds mesh frames, animated frames, band slots, cameras and
// lights to the scene before moving the document into the result.
StageData BuildCastle()
{
    StageData out;
    out.name = "castle";
    out.ascii = false;
    SceneDoc s;
    s.ambientTint = {1.0f, 0.72f, 0.5f};
    // Every static mesh below is parented to the frame index that BeginStage returns.
    const int ground = BeginStage(s, "castle");

    // Textures.
    {
        Canvas floor = tex::Flagstones(256, Hex(0x8c8272), Hex(0x3a342c), 11);
        tex::Grime(floor, 0.15f, 12);
        // Each file name given here must match the texture name passed to the Material or Glow
        // call below. The banner and flame go to TGA files, which hold the transparency painted
        // into them.
        out.textures.push_back(Tex("floor.dds", TextureFile::Dds, floor));
        Canvas wall = tex::StoneBlocks(128, 6, 3, Hex(0x9a8e7c), Hex(0x4a443a), 13);
        tex::Grime(wall, 0.35f, 14);
        out.textures.push_back(Tex("wall.bmp", TextureFile::Bmp, wall));
        out.textures.push_back(Tex("column.bmp", TextureFile::Bmp, Marble()));
        out.textures.push_back(Tex("wood.bmp", TextureFile::Bmp, tex::Planks(128, 4, Hex(0x5e3c22), 15)));
        out.textures.push_back(Tex("carpet.tga", TextureFile::Tga, tex::Cloth(64, Hex(0x86121c), Hex(0xd4a035), 16)));
        out.textures.push_back(Tex("banner.tga", TextureFile::Tga, Banner()));
        out.textures.push_back(Tex("glass.bmp", TextureFile::Bmp, StainedGlass()));
        out.textures.push_back(Tex("flame.tga", TextureFile::Tga, tex::Flame(64, 17)));
        out.textures.push_back(Tex("gold.bmp", TextureFile::Bmp, tex::Metal(32, Hex(0xc9a040), 0, 18)));
        out.textures.push_back(Tex("velvet.bmp", TextureFile::Bmp, tex::Plaster(32, Hex(0x701020), 19)));
        out.textures.push_back(Tex("iron.bmp", TextureFile::Bmp, tex::Metal(32, Hex(0x46464c), 0.35f, 20)));
    }
    // Each Material or Glow call returns a material index for SetMaterial. mCandle below uses an
    // empty texture name, so it relies on its colour values alone.
    const int mFloor = s.Material("castle_floor", "floor.dds", {1, 1, 1}, 0.85f);
    const int mWall = s.Material("castle_wall", "wall.bmp", {0.95f, 0.92f, 0.88f}, 0.8f);
    const int mColumn = s.Material("castle_column", "column.bmp", {1, 1, 1}, 0.8f);
    const int mWood = s.Material("castle_wood", "wood.bmp", {1, 1, 1}, 0.75f);
    const int mCarpet = s.Material("castle_carpet", "carpet.tga", {1, 1, 1}, 0.85f);
    const int mBanner = s.Material("castle_banner", "banner.tga", {1, 1, 1}, 0.9f);
    const int mGlass = s.Glow("castle_glass", "glass.bmp", {0.9f, 0.9f, 1.0f});
    const int mFlame = s.Glow("castle_flame", "flame.tga");
    const int mGold = s.Material("castle_gold", "gold.bmp", {1, 1, 1}, 0.8f, {0.08f, 0.06f, 0.0f});
    const int mVelvet = s.Material("castle_velvet", "velvet.bmp", {1, 1, 1}, 0.8f);
    const int mIron = s.Material("castle_iron", "iron.bmp", {1, 1, 1}, 0.7f);
    const int mCandle = s.Material("castle_candle", "", {0.95f, 0.92f, 0.8f}, 0.9f, {0.25f, 0.22f, 0.15f});

    // The hall spans x from -900 to 900 and z from -1400 at the front to 900 at the back, with
    // walls 900 high.
    const float X = 900, Z0 = -1400, Z1 = 900, H = 900;

    // Floor and carpet.
    {
        MeshBuilder mb;
        mb.SetMaterial(mFloor);
        mb.Grid(-X, Z0, X, Z1, 0, 12, 15, 220);
        s.AddMeshFrame("floor", ground, mb);
        MeshBuilder c;
        c.SetMaterial(mCarpet);
        MeshBuilder::BoxUv uv;
        uv.texel = 220;
        uv.offset[0] = 0.5f;
        // The carpet is 1.2 thick, so it sits just above the floor plane. This run goes from the
        // front wall to z 60, where the drum-riser step begins.
        c.Box({-110, 0, Z0}, {110, 1.2f, 60}, uv, true);
        // A second carpet runs along the throne dais, whose top is at y 60, over z 466 to 800. Its
        // top at 61.2 is the ty the throne stands on.
        c.Box({-110, 60, 466}, {110, 61.2f, 800}, uv, true, 1);
        s.AddMeshFrame("carpet", ground, c);
    }
    // Walls, ceiling and beams.
    {
        MeshBuilder mb;
        mb.SetMaterial(mWall);
        // Four walls with their normals facing into the hall.
        mb.Wall({-X, 0, Z0}, {-X, 0, Z1}, H, {1, 0, 0}, 250, 10, 5);
        mb.Wall({X, 0, Z0}, {X, 0, Z1}, H, {-1, 0, 0}, 250, 10, 5);
        mb.Wall({-X, 0, Z1}, {X, 0, Z1}, H, {0, 0, -1}, 250, 10, 5);
        mb.Wall({-X, 0, Z0}, {X, 0, Z0}, H, {0, 0, 1}, 250, 10, 5);
        // Skirting course.
        MeshBuilder::BoxUv uv;
        uv.texel = 120;
        // The skirting runs 25 deep and 40 high along the left, right and back walls only.
        mb.Box({-X, 0, Z0}, {-X + 25, 40, Z1}, uv, true);
        mb.Box({X - 25, 0, Z0}, {X, 40, Z1}, uv, true);
        mb.Box({-X, 0, Z1 - 25}, {X, 40, Z1}, uv, true);
        s.AddMeshFrame("walls", ground, mb);

        MeshBuilder c;
        c.SetMaterial(mWood);
        // The ceiling grid lies at y = H, with the beams below hanging 60 down from it.
        CeilingGrid(c, -X, Z0, X, Z1, H, 6, 8, 200);
        MeshBuilder::BoxUv wuv;
        wuv.texel = 150;
        // Cross beams start 200 behind the front wall and repeat every 400, giving six beams at z
        // -1200, -800, -400, 0, 400 and 800, each 44 deep.
        for (float z = Z0 + 200; z < Z1; z += 400)
            c.Box({-X, H - 60, z - 22}, {X, H, z + 22}, wuv);
        // A central ridge beam runs the full length of the hall along z.
        c.Box({-25, H - 70, Z0}, {25, H, Z1}, wuv);
        s.AddMeshFrame("ceiling", ground, c);
    }
    // Columns with torches on their inner faces.
    {
        MeshBuilder mb;
        mb.SetMaterial(mWall);
        int torch = 0;
        // There are two sides and four depths, so eight columns at x = ±540, and each one carries
        // one torch.
        for (float side : {-1.0f, 1.0f})
            for (float z : {-1000.0f, -500.0f, 0.0f, 500.0f}) {
                Column(mb, mWall, mColumn, {side * 540, 0, z}, H, 40);
                // Iron sconce: bracket and cup.
                const float x = side * (540 - 58);
                mb.SetMaterial(mIron);
                MeshBuilder::BoxUv iuv;
                iuv.texel = 30;
                // The bracket reaches 18 units back towards the column. min and max keep the box
                // corners ordered when side is -1: x = -482 gives a box from -500 to -482.
                mb.Box({std::min(x, x + side * 18), 300, z - 4}, {std::max(x, x + side * 18), 308, z + 4}, iuv);
                // The cup profile runs from y -18 to 8 around this point, so the cup rim ends up
                // at y 308.
                mb.Push(M4::Translation({x - side * 4, 300, z}));
                mb.Lathe({{0, -18}, {3, -18}, {4, -6}, {10, 6}, {11, 8}}, 10);
                mb.Pop();
                // The material is set back to wall so that the builder's current material is the
                // same at the start of every loop pass.
                mb.SetMaterial(mWall);
                ++torch;
                // The flame is placed at the cup's centre, just under its rim at 308. The last
                // argument differs for each torch, running from 101 to 108.
                AddFlame(s, ground, "torch_flame" + std::to_string(torch), {x - side * 4, 306, z}, 38, mFlame,
                         100 + torch);
            }
        s.AddMeshFrame("columns", ground, mb);
    }
    // Stained-glass windows in the back wall.
    {
        MeshBuilder mb;
        // Three windows are set into the back wall at Z1, centred at x -500, 0 and 500.
        for (float cx : {-500.0f, 0.0f, 500.0f}) {
            // hw is the half-width, base is the sill height, and spring is where the arch starts.
            // The mullion below rises to spring + hw = 630.
            const float hw = 90, base = 260, spring = 540;
            mb.SetMaterial(mGlass);
            const float rect[4] = {0, 0, 1, 1};
            // The glass sits 6 units in front of the back wall and is mapped over the whole
            // texture by the unit rect.
            mb.Panel(ArchOutline(cx, hw, base, spring, 16), Z1 - 6, -1, rect);
            mb.SetMaterial(mWall);
            MeshBuilder::BoxUv uv;
            uv.texel = 120;
            // Jambs 24 wide stand on either side of the opening, and below it a sill 22 tall
            // sticks out 34 past each jamb.
            mb.Box({cx - hw - 24, base, Z1 - 30}, {cx - hw, spring, Z1}, uv);
            mb.Box({cx + hw, base, Z1 - 30}, {cx + hw + 24, spring, Z1}, uv);
            mb.Box({cx - hw - 34, base - 22, Z1 - 40}, {cx + hw + 34, base, Z1}, uv);
            ArchRing(mb, cx, spring, hw, hw + 24, Z1 - 30, Z1, 16, 120);
            // Mullion and transom.
            mb.SetMaterial(mIron);
            MeshBuilder::BoxUv iuv;
            iuv.texel = 40;
            mb.Box({cx - 2.5f, base, Z1 - 9}, {cx + 2.5f, spring + hw, Z1 - 5}, iuv);
            // The transom crosses the window at y 400 to 405, between the sill at 260 and the
            // spring at 540.
            mb.Box({cx - hw, 400, Z1 - 9}, {cx + hw, 405, Z1 - 5}, iuv);
        }
        s.AddMeshFrame("windows", ground, mb);
    }
    // Drum riser with steps, throne dais and throne.
    {
        MeshBuilder mb;
        mb.SetMaterial(mWall);
        MeshBuilder::BoxUv uv;
        uv.texel = 120;
        // The drum riser is 40 high over z 60 to 440, with a 20-high step in front of it at z 20
        // to 60. The throne dais is 60 high over z 470 to 820.
        mb.Box({-270, 0, 60}, {270, 40, 440}, uv, true);
        mb.Box({-160, 0, 20}, {160, 20, 60}, uv, true);
        mb.Box({-300, 0, 470}, {300, 60, 820}, uv, true);
        mb.SetMaterial(mWood);
        MeshBuilder::BoxUv wuv;
        wuv.texel = 160;
        // The wooden deck is inset 8 units from the riser's edges and is 4 thick, so its top is at
        // y 44. That is the height of the fourth band slot below.
        mb.Box({-262, 40, 68}, {262, 44, 432}, wuv, true);
        s.AddMeshFrame("riser", ground, mb);

        MeshBuilder t;
        t.SetMaterial(mGold);
        MeshBuilder::BoxUv guv;
        guv.texel = 40;
        // ty is the top of the dais carpet (61.2), and tz places the throne on the dais.
        const float tz = 680, ty = 61.2f;
        // The seat block is 110 wide and 45 tall, and two arms rise 35 above it on either side.
        t.Box({-55, ty, tz - 30}, {55, ty + 45, tz + 30}, guv, true);
        t.Box({-60, ty + 45, tz - 32}, {-45, ty + 80, tz + 30}, guv);
        t.Box({45, ty + 45, tz - 32}, {60, ty + 80, tz + 30}, guv);
        // Tall pointed back.
        t.Push(M4::Translation({0, ty + 45, tz + 30}));
        std::vector<std::pair<float, float>> back = {{-58, 0}, {58, 0}, {58, 150}, {0, 215}, {-58, 150}};
        t.Extrude(back, 0, 14, 40);
        t.Pop();
        t.SetMaterial(mVelvet);
        MeshBuilder::BoxUv vuv;
        vuv.texel = 30;
        t.Box({-46, ty + 45, tz - 26}, {46, ty + 55, tz + 28}, vuv);
        // The back cushion starts one unit in front of the back's face and spans local depth -3 to
        // 1. It therefore lies between about z 706 and 710, just in front of the back at 710.
        t.Push(M4::Translation({0, ty + 55, tz + 29}));
        std::vector<std::pair<float, float>> cushion = {{-44, 0}, {44, 0}, {44, 135}, {0, 185}, {-44, 135}};
        t.Extrude(cushion, -3, 1, 30);
        t.Pop();
        s.AddMeshFrame("throne", ground, t);
    }
    // Banners on the side walls, each swaying on its rod.
    {
        // Each banner gets its own frame so that it can swing by itself. Its rod runs along z
        // through the frame origin, and the cloth hangs 360 below it.
        int n = 0;
        for (float side : {-1.0f, 1.0f})
            for (float z : {-750.0f, -250.0f, 250.0f}) {
                MeshBuilder mb;
                mb.SetMaterial(mIron);
                Rod(mb, {0, 0, -85}, {0, 0, 85}, 2.5f, 8);
                mb.SetMaterial(mBanner);
                const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
                const float hw = 70;
                // Seen from the hall the banner's left edge is the one at the viewer's left.
                const float zl = side < 0 ? -hw : hw;
                mb.TwoSidedQuad({0, 0, zl}, {0, 0, -zl}, {0, -360, -zl}, {0, -360, zl}, uv);
                // Banners hang 20 units off the side walls, at y 780.
                const int f = s.AddMeshFrame("banner" + std::to_string(++n), ground, mb,
                                             M4::Translation({side * (X - 20), 780, z}));
                // The swing is about z by 1.5°, with the sign taken from the side. The third
                // argument alternates 3, 2, 3 as n counts up, and the last argument differs for
                // each banner, so no two banners move in step.
                SwingKeys(s, f, {0, 0, Deg(1.5f) * side}, 2 + n % 2, n * 1.3f);
            }
    }
    // Chandelier hanging from the ceiling, swaying slowly.
    {
        MeshBuilder mb;
        mb.SetMaterial(mIron);
        // Everything hangs below the frame origin, which is placed at the ceiling: the ring of
        // radius 150 lies 320 below it.
        const float drop = 320, R = 150;
        // Three chains at 120° steps run from the hub to the ring.
        for (int i = 0; i < 3; i++) {
            const float a = 2 * kPi * i / 3;
            Rod(mb, {0, -8, 0}, {R * std::cos(a), -drop, R * std::sin(a)}, 1.2f, 6);
        }
        Rod(mb, {0, 0, 0}, {0, -drop + 20, 0}, 2.0f, 8);
        // Eleven points trace a circle of radius 5 round (R, -drop), with the last point repeating
        // the first to close it. Turning this profile 36 times gives the iron hoop.
        std::vector<std::pair<float, float>> torus;
        for (int i = 0; i <= 10; i++) {
            const float a = 2 * kPi * i / 10;
            torus.push_back({R + 5 * std::cos(a), -drop + 5 * std::sin(a)});
        }
        mb.Lathe(torus, 36, LatheUv(), 2.0f);
        mb.Push(M4::Translation({0, -drop + 20, 0}));
        // A finial hangs under the end of the central rod, at -300.
        mb.Lathe({{0, -40}, {10, -30}, {14, -5}, {6, 0}, {3, 10}}, 12);
        mb.Pop();
        MeshBuilder flames;
        for (int i = 0; i < 12; i++) {
            // The half-step offset places the candles at 15°, 45° and so on, so none of them lands
            // on a chain at 0°, 120° or 240°.
            const float a = 2 * kPi * (i + 0.5f) / 12;
            const V3 p{R * std::cos(a), -drop + 4, R * std::sin(a)};
            mb.SetMaterial(mIron);
            mb.Push(M4::Translation(p));
            mb.Cylinder(6, 6, 0, 3, 8, true);
            mb.SetMaterial(mCandle);
            mb.Cylinder(3, 3, 3, 24, 8, true);
            mb.Pop();
            flames.SetMaterial(mFlame);
            CrossedQuads(flames, p + V3{0, 24, 0}, 7, 13);
        }
        // The chandelier frame is placed at ceiling height over z -250, so its negative local y
        // hangs down into the hall.
        const int f = s.AddMeshFrame("chandelier", ground, mb, M4::Translation({0, H, -250}));
        // The flames go in a child frame of the chandelier, so they swing with it.
        s.SetMesh(s.AddFrame("chandelier_flames", f), flames);
        SwingKeys(s, f, {Deg(1.6f), Deg(4), Deg(1.2f)}, 1, 0.4f);
    }

    // Four band slots. Each pairs a position with a point towards the front of the hall at z -900.
    // The fourth slot stands at y 44, on the drum deck.
    const Slot slots[4] = {
        {{0, 0, -80}, {0, 0, -900}},
        {{-135, 0, 10}, {-40, 0, -900}},
        {{135, 0, 10}, {40, 0, -900}},
        {{0, 44, 210}, {0, 0, -900}},
    };
    AddMarkers(s, ground, slots);

    const float a = kStageClipStart, b = kStageClipEnd;
    // Each camera gets four path points, a target, and a field of view, which is 0.62 for the hall
    // camera.
    s.AddCamera("Cam_Hall", {{0, 300, -1050}, {-180, 270, -880}, {0, 240, -780}, {180, 270, -880}}, {0, 140, 60}, 0.62f,
                a, b);
    s.AddCamera("Cam_Left", {{-440, 120, -330}, {-380, 140, -400}, {-330, 130, -360}, {-380, 110, -300}},
                {-110, 135, 10}, 0.5f, a, b);
    s.AddCamera("Cam_Crane", {{520, 560, -280}, {380, 620, -480}, {160, 600, -560}, {380, 560, -420}}, {0, 90, 90},
                0.6f, a, b);
    s.AddCamera("Cam_Stage", {{-90, 95, -360}, {0, 110, -330}, {90, 95, -360}, {0, 85, -390}}, {0, 150, 40}, 0.58f, a,
                b);
    // Camera 0's field of view narrows from 0.62 to 0.5 halfway through the clip and widens back
    // to 0.62 at its end.
    s.doc.cameras[0].fieldOfViewTrack = {{a, 0.62f}, {(a + b) / 2, 0.5f}, {b, 0.62f}};

    // The torch lights sit between the columns at z -250, a little above the sconces.
    s.AddLight("torch_light_left", 0, {-470, 320, -250}, {0, -1, 0}, {1.0f, 0.62f, 0.3f}, 1500);
    s.AddLight("torch_light_right", 0, {470, 320, -250}, {0, -1, 0}, {1.0f, 0.62f, 0.3f}, 1500);
    // Moonlight is given only a direction, with no position and 0 as its last value.
    s.AddLight("moonlight", 2, {}, {0.1f, -0.5f, -0.85f}, {0.45f, 0.55f, 0.9f}, 0);
    s.AddLight("chandelier_light", 0, {0, 580, -250}, {0, -1, 0}, {1.0f, 0.8f, 0.55f}, 1800);

    out.doc = std::move(s.doc);
    return out;
}

} // namespace contentgen::stagekit
