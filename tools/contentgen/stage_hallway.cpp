// The hallway: a long panelled corridor of a haunted mansion with doors, portraits, hanging
// lamps, candelabras and a moonlit window at the far end. One band member stands in each
// part of it, each framed by its own camera.
#include <cmath>

#include "stagekit.h"

namespace contentgen::stagekit {

namespace {

// Paints a 128×128 damask wallpaper one texel at a time. Each point falls into a grid of 3 rows by
// 4 columns, and every odd row is shifted half a cell so the medallions stagger like brickwork.
Canvas Wallpaper()
{
    Canvas c(128, 128);
    c.Paint([](float u, float v) {
        // The offset from the cell centre runs from -0.5 to 0.5. The same cell index is then taken
        // with floor so the row can be tested for odd or even.
        const float y = std::fmod(v * 3, 1.0f) - 0.5f;
        const float row = std::floor(v * 3);
        // The odd-row shift moves the medallion centres: at u=0 in row 1, fmod(0+0.5,1)-0.5 = 0,
        // so a medallion is centred right on the left edge.
        const float xs = std::fmod(u * 4 + (static_cast<int>(row) % 2) * 0.5f, 1.0f) - 0.5f;
        // Damask: a lobed medallion per cell and thin stripes between.
        const float a = std::atan2(y, xs), r = std::sqrt(xs * xs + y * y * 0.7f);
        // The medallion radius depends on angle: four broad lobes (±0.07) plus eight fine ones
        // (±0.03) around 0.26, so the radius stays between 0.16 and 0.36.
        const float lobe = 0.26f + 0.07f * std::cos(4 * a) + 0.03f * std::cos(8 * a);
        const float n = Fbm(u * 8, v * 8, 8, 3, 121);
        Rgb base = Hex(0x4a1a24) * (0.85f + 0.25f * n);
        // The gold outline band is 0.05 thick just inside the lobe edge. It is tested before the
        // core, so where both match, the outline wins.
        if (r < lobe && r > lobe - 0.05f)
            base = Hex(0x9a6a3a) * (0.9f + 0.2f * n);
        else if (r < lobe * 0.45f)
            base = Hex(0x7a3a3a) * (0.9f + 0.2f * n);
        // Thin stripes are drawn at eight per texture width, at fmod(u*8) ≈ 0.5, i.e. u = 1/16,
        // 3/16 and so on. They darken whatever colour was chosen, including the medallions.
        if (std::fabs(std::fmod(u * 8, 1.0f) - 0.5f) < 0.015f)
            base = base * 0.75f;
        return base;
    });
    // Grime runs after painting, so it lies over both the pattern and the stripes.
    tex::Grime(c, 0.3f, 122);
    return c;
}

// Builds a w×h texture of raised wooden panels in a cols×rows grid. A square grain canvas is
// sampled stretched across the output, each cell gets a frame margin, and each panel gets a narrow
// bevel that is dark on its low-u and low-v sides and bright on the others.
Canvas PanelWood(int w, int h, int cols, int rows, uint32_t seed)
{
    Canvas c = tex::WoodGrain(std::max(w, h), Hex(0x5a3418), seed);
    Canvas out(w, h);
    out.Paint([&](float u, float v) {
        Rgb wood = c.Get(static_cast<int>(u * c.Width()), static_cast<int>(v * c.Height()));
        const float cu = std::fmod(u * cols, 1.0f), cv = std::fmod(v * rows, 1.0f);
        // The vertical margin is rescaled by the texture and grid shape. For panel.bmp (128×64,
        // 2×1) mv = 0.14; for door.bmp (64×128, 2×3) mv = 0.14·2·128/(3·64) ≈ 0.187.
        const float mu = 0.14f, mv = 0.14f * cols * h / (rows * static_cast<float>(w));
        const bool inPanel = cu > mu && cu < 1 - mu && cv > mv && cv < 1 - mv;
        // Frame area around the panels is dimmed to 0.85.
        if (!inPanel)
            return wood * 0.85f;
        // dv is rescaled before it is compared with du: ×1 for panel.bmp and ×0.5·3/2 = 0.75 for
        // door.bmp.
        const float du = std::min(cu - mu, 1 - mu - cu),
                    dv = std::min(cv - mv, 1 - mv - cv) * (w / static_cast<float>(h)) * rows / cols;
        const float edge = std::min(du, dv);
        // The side test uses the unscaled cu-mu and cv-mv. Near the low edges it darkens to 0.55;
        // near the far edges it brightens to 1.25.
        if (edge < 0.03f)
            return wood * ((cu - mu < 0.03f || cv - mv < 0.03f) ? 0.55f : 1.25f);
        return wood * 1.05f;
    });
    return out;
}

// Paints four 64×64 pictures into the quadrants of one 128×128 atlas, laying out each picture's
// shapes over a 0 to 1 range of u and v. BuildHallway picks a quadrant for each portrait by
// offsetting its UVs by 0 or 0.5.
Canvas Paintings()
{
    Canvas c(128, 128);
    // Moonlit hills.
    c.PaintRect(0, 0, 64, 64, [](float u, float v) {
        Rgb s = Mix(Hex(0x1a2a4a), Hex(0x6a7aa0), v);
        const float hill = 0.62f + 0.1f * std::sin(u * 7) + 0.05f * std::sin(u * 17);
        // Below the wavy hill line the ground darkens with depth, three times faster than v.
        if (v > hill)
            s = Mix(Hex(0x1a2a1a), Hex(0x0a140a), (v - hill) * 3);
        if (std::hypot(u - 0.7f, v - 0.25f) < 0.09f)
            s = Hex(0xf0ecd0);
        return s;
    });
    // Pale lady in a dark dress.
    c.PaintRect(64, 0, 128, 64, [](float u, float v) {
        Rgb s = Hex(0x241c18) * (0.8f + 0.4f * Fbm(u * 4, v * 4, 4, 3, 131));
        // Scaling u by 1.3 makes the face narrower than it is tall.
        if (std::hypot((u - 0.5f) * 1.3f, v - 0.38f) < 0.17f)
            s = Hex(0xd8ccb8);
        // The dress widens going down. Its half-width is 0.12 at v=0.58 and about 0.50 at v=1.
        if (v > 0.58f && std::fabs(u - 0.5f) < 0.12f + (v - 0.58f) * 0.9f)
            s = Hex(0x3a1220);
        // The v<0.3 cut keeps only the top cap of this circle, which forms the hair over the face.
        if (std::hypot(u - 0.5f, v - 0.27f) < 0.2f && v < 0.3f)
            s = Hex(0x1a1010);
        // The eyes sit at u = 0.44 and 0.56. They are drawn last so they stay on top.
        for (float sx : {-1.0f, 1.0f})
            if (std::hypot(u - 0.5f - sx * 0.06f, v - 0.4f) < 0.025f)
                s = Hex(0x101010);
        return s;
    });
    // Ship on a stormy sea.
    c.PaintRect(0, 64, 64, 128, [](float u, float v) {
        Rgb s = Mix(Hex(0x3a4050), Hex(0x7a7a70), v);
        // The wave height is a sine whose phase is itself bent by a slower sine, which gives
        // uneven crests.
        const float wave = 0.66f + 0.04f * std::sin(u * 30 + 2 * std::sin(u * 7));
        if (v > wave)
            s = Mix(Hex(0x1a3040), Hex(0x0a1820), (v - wave) * 3);
        if (v > 0.55f && v < 0.66f && u > 0.35f && u < 0.68f)
            s = Hex(0x2a1a10);
        if (u > 0.5f && u < 0.52f && v > 0.25f && v < 0.6f)
            s = Hex(0x2a1a10);
        // The sail is a triangle that starts as a point at v=0.28 and widens by 0.8 per unit of v
        // down to v=0.52.
        if (v > 0.28f && v < 0.52f && u > 0.53f && u < 0.53f + (v - 0.28f) * 0.8f)
            s = Hex(0xd0c8b0);
        return s;
    });
    // Still life: a vase of flowers.
    c.PaintRect(64, 64, 128, 128, [](float u, float v) {
        Rgb s = Hex(0x2a2418) * (0.8f + 0.3f * Fbm(u * 4, v * 4, 4, 3, 132));
        if (v > 0.8f)
            s = Hex(0x4a2a1a);
        // The vase is 0.1 half-width at its rim and bulges by a sine.
        if (v > 0.5f && v < 0.82f && std::fabs(u - 0.5f) < 0.1f + 0.08f * std::sin((v - 0.5f) * 9))
            s = Hex(0x3a5a8a);
        // Five blooms run from u=0.3 to 0.7. Even i is yellow and odd i is red.
        for (int i = 0; i < 5; i++)
            if (std::hypot(u - 0.3f - i * 0.1f, v - 0.35f - 0.05f * std::sin(i * 2.0f)) < 0.06f)
                s = i % 2 ? Hex(0xc02a2a) : Hex(0xe8c040);
        return s;
    });
    return c;
}

Canvas MoonWindow()
{
    Canvas c(64, 128);
    c.Paint([](float u, float v) {
        // Using v² keeps the top of the sky dark longer before it lightens toward the horizon.
        Rgb s = Mix(Hex(0x0c1430), Hex(0x3a4a7a), v * v);
        if (std::hypot(u - 0.3f, (v - 0.3f) * 0.5f) < 0.09f)
            s = Hex(0xf0f0e0);
        // Everything below the wavy tree line is a near-black silhouette, even over the moon.
        const float tree = 0.75f + 0.08f * std::sin(u * 25);
        if (v > tree)
            s = Hex(0x06080c);
        // Leaded muntins.
        if (std::fabs(u - 0.5f) < 0.02f || std::fabs(std::fmod(v * 5, 1.0f) - 0.5f) < 0.02f)
            s = Hex(0x181818);
        return s;
    });
    return c;
}

// Adds a door on a side wall at x, centred at z. facing (+1 or -1) points into the corridor. The
// casing is 5 deep, the header 8 and the panel 2.5, so the panel sits recessed inside its frame.
void Door(MeshBuilder& mb, int casing, int panel, int brass, float x, float z, float facing)
{
    const float w = 104, h = 228;
    mb.SetMaterial(casing);
    BoxUv uv;
    uv.texel = 60;
    const float d0 = x, d1 = x + facing * 5;
    // Thickness is given as two x values in either order, because facing can be negative. min and
    // max sort them so Box always gets its low corner first.
    auto box = [&](float z0, float z1, float y0, float y1, float t0, float t1) {
        mb.Box({std::min(t0, t1), y0, z0}, {std::max(t0, t1), y1, z1}, uv);
    };
    box(z - w / 2 - 12, z - w / 2, 0, h + 12, d0, d1);
    box(z + w / 2, z + w / 2 + 12, 0, h + 12, d0, d1);
    // The header is 16 wider than the opening on each side. It sits on top of the 12-wide jambs.
    box(z - w / 2 - 16, z + w / 2 + 16, h + 12, h + 24, d0, x + facing * 8);
    mb.SetMaterial(panel);
    BoxUv puv;
    puv.texel = 0;
    box(z - w / 2, z + w / 2, 0, h, d0, x + facing * 2.5f);
    mb.SetMaterial(brass);
    // The knob is 12 in from one edge at height 96. Multiplying by facing puts it on opposite ends
    // for the two walls.
    mb.Ellipsoid({x + facing * 5, 96, z + (w / 2 - 12) * facing}, {2.2f, 2.2f, 2.2f}, 8, 6);
}

} // namespace

// Assembles the hallway stage. It generates the textures, registers materials that refer to them
// by file name, builds static and animated mesh frames under the ground frame, then adds markers,
// one camera per band member, and lights, and finally moves the scene document into the result.
StageData BuildHallway()
{
    StageData out;
    out.name = "hallway";
    out.ascii = true;
    SceneDoc s;
    s.ambientTint = {1.0f, 0.9f, 1.05f};
    const int ground = BeginStage(s, "hallway");

    {
        // Each file name here must match the name passed to s.Material or s.Glow below, or that
        // material loses its texture.
        out.textures.push_back(Tex("floor.bmp", TextureFile::Bmp, tex::Planks(128, 6, Hex(0x6a4224), 141)));
        out.textures.push_back(Tex("runner.tga", TextureFile::Tga, tex::Cloth(64, Hex(0x5a1420), Hex(0xc08a30), 142)));
        out.textures.push_back(Tex("wallpaper.bmp", TextureFile::Bmp, Wallpaper()));
        out.textures.push_back(Tex("panel.bmp", TextureFile::Bmp, PanelWood(128, 64, 2, 1, 143)));
        out.textures.push_back(Tex("door.bmp", TextureFile::Bmp, PanelWood(64, 128, 2, 3, 144)));
        out.textures.push_back(Tex("wood.bmp", TextureFile::Bmp, tex::WoodGrain(64, Hex(0x4a2a14), 145)));
        out.textures.push_back(Tex("plaster.bmp", TextureFile::Bmp, tex::Plaster(64, Hex(0xd8d0bc), 146)));
        out.textures.push_back(Tex("paintings.bmp", TextureFile::Bmp, Paintings()));
        out.textures.push_back(Tex("window.bmp", TextureFile::Bmp, MoonWindow()));
        out.textures.push_back(Tex("gold.bmp", TextureFile::Bmp, tex::Metal(32, Hex(0xc09030), 0, 147)));
        out.textures.push_back(Tex("velvet.bmp", TextureFile::Bmp, tex::Cloth(32, Hex(0x601018), Hex(0x701820), 148)));
        out.textures.push_back(Tex("flame.tga", TextureFile::Tga, tex::Flame(64, 149)));
    }
    const int mFloor = s.Material("hall_floor", "floor.bmp", {1, 1, 1}, 0.8f);
    const int mRunner = s.Material("hall_runner", "runner.tga", {1, 1, 1}, 0.85f);
    const int mPaper = s.Material("hall_paper", "wallpaper.bmp", {1, 1, 1}, 0.85f);
    const int mPanel = s.Material("hall_panel", "panel.bmp", {1, 1, 1}, 0.8f);
    const int mDoor = s.Material("hall_door", "door.bmp", {1, 1, 1}, 0.8f);
    const int mWood = s.Material("hall_wood", "wood.bmp", {1, 1, 1}, 0.8f);
    const int mPlaster = s.Material("hall_plaster", "plaster.bmp", {1, 1, 1}, 0.85f);
    const int mPictures = s.Material("hall_pictures", "paintings.bmp", {1, 1, 1}, 0.9f, {0.1f, 0.1f, 0.1f});
    const int mWindow = s.Glow("hall_window", "window.bmp");
    const int mGold = s.Material("hall_gold", "gold.bmp", {1, 1, 1}, 0.8f, {0.1f, 0.08f, 0.0f});
    const int mVelvet = s.Material("hall_velvet", "velvet.bmp", {1, 1, 1}, 0.85f);
    const int mFlame = s.Glow("hall_flame", "flame.tga");
    // The bulb and the wax use no texture, only a flat colour.
    const int mBulb = s.Glow("hall_bulb", "", Hex(0xffe0a0));
    const int mWax = s.Material("hall_wax", "", Hex(0xf0e8d0), 0.9f, {0.25f, 0.22f, 0.15f});

    // The corridor is 440 wide (±X), 4000 long (Z0 to Z1) and 460 high. Wainscot panels run up to
    // the rail at 110.
    const float X = 220, Z0 = -1000, Z1 = 3000, H = 460, rail = 110;
    {
        MeshBuilder mb;
        mb.SetMaterial(mFloor);
        mb.Grid(-X, Z0, X, Z1, 0, 4, 40, 160);
        mb.SetMaterial(mRunner);
        // The runner is inset 40 from each end and lifted 0.8 so it does not share the floor
        // plane.
        mb.Grid(-85, Z0 + 40, 85, Z1 - 40, 0.8f, 2, 40, 170);
        s.AddMeshFrame("floor", ground, mb);
    }
    {
        MeshBuilder mb;
        BoxUv puv;
        puv.texel = 105;
        // For each side wall, wallpaper runs from the rail to the ceiling with its normal pointing
        // inward (-side). Then come a 5-deep panel band ending 4 below the rail, a 9-deep rail
        // from rail-6 to rail+2 that overlaps the panel top, and a 14-deep cornice at the ceiling.
        for (float side : {-1.0f, 1.0f}) {
            const float x = side * X;
            mb.SetMaterial(mPaper);
            mb.Wall({x, rail, Z0}, {x, rail, Z1}, H - rail, {-side, 0, 0}, 90, 40, 2);
            mb.SetMaterial(mPanel);
            mb.Box({std::min(x, x - side * 5), 0, Z0}, {std::max(x, x - side * 5), rail - 4, Z1}, puv, true);
            mb.SetMaterial(mWood);
            BoxUv wuv;
            wuv.texel = 60;
            mb.Box({std::min(x, x - side * 9), rail - 6, Z0}, {std::max(x, x - side * 9), rail + 2, Z1}, wuv);
            mb.SetMaterial(mPlaster);
            mb.Box({std::min(x, x - side * 14), H - 22, Z0}, {std::max(x, x - side * 14), H, Z1}, wuv, true);
        }
        for (float z : {Z0, Z1}) {
            // The end walls face into the corridor: +z at Z0 and -z at Z1.
            const float f = z == Z0 ? 1.0f : -1.0f;
            mb.SetMaterial(mPaper);
            mb.Wall({-X, rail, z}, {X, rail, z}, H - rail, {0, 0, f}, 90, 4, 2);
            mb.SetMaterial(mPanel);
            mb.Box({-X, 0, std::min(z, z + f * 5)}, {X, rail - 4, std::max(z, z + f * 5)}, puv, true);
        }
        mb.SetMaterial(mPlaster);
        CeilingGrid(mb, -X, Z0, X, Z1, H, 2, 20, 120);
        s.AddMeshFrame("walls", ground, mb);
    }
    // Doors along both sides.
    {
        MeshBuilder mb;
        // Left-wall doors face +x and right-wall doors face -x. Their z positions are staggered so
        // they alternate with the portraits.
        for (float z : {350.0f, 1100.0f, 1850.0f, 2600.0f})
            Door(mb, mWood, mDoor, mGold, -X, z, 1);
        for (float z : {-350.0f, 250.0f, 950.0f, 1700.0f, 2450.0f})
            Door(mb, mWood, mDoor, mGold, X, z, -1);
        s.AddMeshFrame("doors", ground, mb);
    }
    // Portraits between the doors.
    {
        MeshBuilder mb;
        int k = 0;
        // The shared counter k steps each portrait through the atlas quadrants: k=0 (0,0), 1
        // (0.5,0), 2 (0,0.5), 3 (0.5,0.5), then it repeats.
        auto picture = [&](float x, float z, float side) {
            const float w = 84, h = 100, y = 215;
            // The picture surface is set 3 units off the wall plane into the corridor, in front of
            // the frame bars.
            const V3 c{x - side * 3, y, z};
            mb.SetMaterial(mGold);
            FrameBars(mb, {x, y, z}, w, h, 9, 6, {-side, 0, 0});
            mb.SetMaterial(mPictures);
            const float u0 = (k % 2) * 0.5f, v0 = ((k / 2) % 2) * 0.5f;
            k++;
            // zl is flipped per wall so the image is not mirrored when seen from the corridor.
            const float zl = side < 0 ? -w / 2 : w / 2; // left edge as seen from the corridor
            const float uv[4][2] = {{u0, v0}, {u0 + 0.5f, v0}, {u0 + 0.5f, v0 + 0.5f}, {u0, v0 + 0.5f}};
            // The corners go top-left, top-right, bottom-right, bottom-left, matching the order of
            // the uv rows.
            mb.FlatQuad(c + V3{0, h / 2, -zl}, c + V3{0, h / 2, zl}, c + V3{0, -h / 2, zl}, c + V3{0, -h / 2, -zl},
                        {-side, 0, 0}, uv);
        };
        for (float z : {-600.0f, 725.0f, 1475.0f, 2225.0f})
            picture(-X, z, -1);
        for (float z : {-50.0f, 600.0f, 1325.0f, 2075.0f, 2800.0f})
            picture(X, z, 1);
        s.AddMeshFrame("portraits", ground, mb);
    }
    // Side tables with candelabras.
    {
        MeshBuilder mb;
        int n = 0;
        for (const V3& p : {V3{-180, 0, -250}, V3{180, 0, 1300}, V3{-180, 0, 2200}}) {
            mb.SetMaterial(mWood);
            BoxUv uv;
            uv.texel = 60;
            // The tabletop is 60×110 at height 78–84 and stands on four 6×6 legs.
            mb.Box(p + V3{-30, 78, -55}, p + V3{30, 84, 55}, uv);
            for (float dx : {-24.0f, 24.0f})
                for (float dz : {-48.0f, 48.0f})
                    mb.Box(p + V3{dx - 3, 0, dz - 3}, p + V3{dx + 3, 78, dz + 3}, uv);
            mb.SetMaterial(mGold);
            // Push and Pop must stay paired. The translation moves the lathed stem (profile top at
            // 35) onto the tabletop, so its top is at 119.
            mb.Push(M4::Translation(p + V3{0, 84, 0}));
            mb.Lathe({{0, 0}, {9, 0}, {8, 2}, {2.5f, 6}, {2, 30}, {3.5f, 34}, {0, 35}}, 10);
            mb.Pop();
            for (float dz : {-16.0f, 0.0f, 16.0f}) {
                // The centre cup sits higher (124) than the two side cups (116). Each is joined by
                // a rod from 114 on the stem.
                const V3 cup = p + V3{0, dz == 0 ? 124.0f : 116.0f, dz};
                mb.SetMaterial(mGold);
                Rod(mb, p + V3{0, 114, 0}, cup, 1.2f, 6);
                mb.Push(M4::Translation(cup));
                mb.Cylinder(3.5f, 3.5f, 0, 2, 8, true);
                mb.SetMaterial(mWax);
                mb.Cylinder(1.6f, 1.6f, 2, 16, 8, true);
                mb.Pop();
                ++n;
                // n is shared across all three tables, which gives unique names candle_flame1..9
                // and seeds 401..409. The flame sits on the candle's top at cup+16.
                AddFlame(s, ground, "candle_flame" + std::to_string(n), cup + V3{0, 16, 0}, 9, mFlame, 400 + n);
            }
        }
        s.AddMeshFrame("side_tables", ground, mb);
    }
    // Hanging lamps; one swings.
    {
        int n = 0;
        for (float z : {-150.0f, 550.0f, 1250.0f, 1950.0f, 2650.0f}) {
            // Each lamp gets its own builder and frame so it can be animated alone. Its geometry
            // hangs down from the frame origin, which is then placed at the ceiling.
            MeshBuilder mb;
            mb.SetMaterial(mGold);
            // drop = 150, so the shade hangs at height 310 and the bulb centre is at 288.
            const float drop = H - 310;
            Rod(mb, {0, 0, 0}, {0, -drop, 0}, 0.7f, 6);
            mb.Push(M4::Translation({0, -drop, 0}));
            mb.Lathe({{0, -12}, {22, -26}, {24, -24}, {9, -4}, {4, 0}}, 16, LatheUv(), 0.4f);
            // The second lathe uses the same profile reversed, which gives the shade its
            // oppositely facing surface.
            mb.Lathe(Reversed({{0, -12}, {22, -26}, {24, -24}, {9, -4}, {4, 0}}), 16, LatheUv(), 0.4f);
            mb.Pop();
            mb.SetMaterial(mBulb);
            mb.Ellipsoid({0, -drop - 22, 0}, {7, 8, 7}, 10, 6);
            ++n;
            const int f = s.AddMeshFrame("lamp" + std::to_string(n), ground, mb, M4::Translation({0, H, z}));
            // Only the fourth lamp, at z=1950, swings.
            if (n == 4)
                SwingKeys(s, f, {Deg(6), 0, Deg(3)}, 4, 0);
        }
    }
    // Window at the far end with velvet curtains moving in a draught.
    {
        MeshBuilder mb;
        mb.SetMaterial(mWindow);
        const float rect[4] = {0, 0, 1, 1};
        // The glowing arched glass sits 4 in front of the end wall. The wood arch ring, jambs and
        // sill below are set from Z1-18 to Z1.
        mb.Panel(ArchOutline(0, 90, 110, 250, 14), Z1 - 4, -1, rect);
        mb.SetMaterial(mWood);
        ArchRing(mb, 0, 250, 90, 104, Z1 - 10, Z1, 14, 60);
        BoxUv uv;
        uv.texel = 60;
        mb.Box({-104, 110, Z1 - 10}, {-90, 250, Z1}, uv);
        mb.Box({90, 110, Z1 - 10}, {104, 250, Z1}, uv);
        mb.Box({-110, 100, Z1 - 18}, {110, 110, Z1}, uv);
        mb.SetMaterial(mGold);
        Rod(mb, {-170, 385, Z1 - 22}, {170, 385, Z1 - 22}, 2.2f, 8);
        s.AddMeshFrame("window", ground, mb);
        for (float side : {-1.0f, 1.0f}) {
            MeshBuilder c;
            c.SetMaterial(mVelvet);
            // Folds: a zigzag strip hanging from the rod.
            const int folds = 6;
            std::vector<V3> top;
            for (int i = 0; i <= folds; i++)
                top.push_back({side * (100 + 60.0f * i / folds), 0, (i % 2 ? -7.0f : 0.0f)});
            for (int i = 0; i < folds; i++) {
                // u spans the six folds from 0 to 1, and v runs to 4 so the velvet repeats four
                // times down the 360-unit drop.
                const float uv4[4][2] = {{i / 6.0f, 0}, {(i + 1) / 6.0f, 0}, {(i + 1) / 6.0f, 4}, {i / 6.0f, 4}};
                c.TwoSidedQuad(top[i], top[i + 1], top[i + 1] + V3{0, -360, 0}, top[i] + V3{0, -360, 0}, uv4);
            }
            const int f = s.AddMeshFrame(side < 0 ? "curtain_left" : "curtain_right", ground, c,
                                         M4::Translation({0, 380, Z1 - 30}));
            SwingKeys(s, f, {Deg(2.5f), 0, 0}, 2, side);
        }
    }

    // One camera per band member, in marker order.
    const float a = kStageClipStart, b = kStageClipEnd;
    // These are the camera path points for each member, in the same order as the spots, names,
    // heights and fovs.
    const std::vector<V3> paths[4] = {
        {{0, 130, 1740}, {-60, 150, 1700}, {0, 165, 1680}, {60, 150, 1700}},
        {{-10, 165, -430}, {50, 150, -390}, {10, 140, -460}, {-40, 155, -470}},
        {{110, 190, 330}, {30, 175, 300}, {70, 160, 360}, {140, 175, 380}},
        {{-130, 230, 1010}, {0, 240, 980}, {130, 230, 1010}, {0, 220, 1040}},
    };
    const V3 spots[4] = {{0, 0, 2100}, {-50, 0, 0}, {60, 0, 700}, {0, 0, 1400}};
    Slot slots[4];
    for (int i = 0; i < 4; i++) {
        V3 mean{};
        for (const V3& p : paths[i])
            mean += p * (1.0f / paths[i].size());
        slots[i] = {spots[i], mean};
    }
    // Markers are added in slot order, and the cameras below follow that same order.
    AddMarkers(s, ground, slots);
    const char* names[4] = {"Cam_Korim", "Cam_Tuvo", "Cam_Pell", "Cam_Brel"};
    const float heights[4] = {155, 130, 125, 100};
    const float fovs[4] = {0.5f, 0.55f, 0.55f, 0.6f};
    for (int i = 0; i < 4; i++)
        s.AddCamera(names[i], paths[i], spots[i] + V3{0, heights[i], 0}, fovs[i], a, b);

    // Lights sit at 290, just above the bulb centres (288) of lamps 2–4. Their names carry the z
    // value, e.g. lamp_light550.
    for (float z : {550.0f, 1250.0f, 1950.0f})
        s.AddLight("lamp_light" + std::to_string(static_cast<int>(z)), 0, {0, 290, z}, {0, -1, 0}, {1.0f, 0.85f, 0.6f},
                   900);
    s.AddLight("window_moonlight", 2, {}, {0, -0.3f, -1}, {0.4f, 0.45f, 0.7f}, 0);

    // s.doc is moved out, so s must not be used after this.
    out.doc = std::move(s.doc);
    return out;
}

} // namespace contentgen::stagekit
