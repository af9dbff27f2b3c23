// The kitchen: an old farmhouse kitchen at night with a checkered floor, a cast-iron range
// with steaming pots, a counter under the window, a dresser full of plates, a laid table and
// a rack of copper pans swinging over it. One band member stands in each corner of the room,
// each framed by its own camera.
#include <cmath>

#include "stagekit.h"

namespace contentgen::stagekit {

namespace {

// Samples a wood-grain canvas and shades it by e, the distance to the nearest edge. The outer 4%
// is shaded at 0.5, up to 16% at 0.95, and a groove to 18% at 0.6. The panel inside is shaded at
// 1.05 with a round dark knob near the right side.
Canvas CabinetDoor()
{
    Canvas wood = tex::WoodGrain(64, Hex(0x7a5a34), 171);
    Canvas c(64, 64);
    c.Paint([&](float u, float v) {
        // The 1.1 lift multiplies with each band factor. For example, the inner panel ends at
        // about 1.155 times the wood colour.
        Rgb w = wood.Get(static_cast<int>(u * 64), static_cast<int>(v * 64)) * 1.1f;
        const float e = std::min(std::min(u, 1 - u), std::min(v, 1 - v));
        if (e < 0.04f)
            return w * 0.5f;
        if (e < 0.16f)
            return w * 0.95f;
        if (e < 0.18f)
            return w * 0.6f;
        if (std::hypot(u - 0.82f, v - 0.5f) < 0.04f)
            return Hex(0x2a2a2a);
        return w * 1.05f;
    });
    return c;
}

// The colour varies only along v: a blue band between 0.72 and 0.8, a rim tone above 0.9, and a
// plain body elsewhere.
Canvas Plate()
{
    Canvas c(16, 64);
    c.Paint([](float, float v) {
        if (v > 0.72f && v < 0.8f)
            return Hex(0x2a4aa0);
        if (v > 0.9f)
            return Hex(0xd8d4cc);
        return Hex(0xf2f0ea);
    });
    return c;
}

// Layers are painted in order, each overriding the last. First a vertical sky gradient, then a
// moon disc of radius 0.08 at (0.7, 0.3), then a dark wavy skyline below v = 0.8 − 0.1·sin(9u).
// Last comes the window cross within 0.025 of both centre lines.
Canvas NightWindow()
{
    Canvas c(64, 64);
    c.Paint([](float u, float v) {
        Rgb s = Mix(Hex(0x0a1030), Hex(0x2a3060), v);
        if (std::hypot(u - 0.7f, v - 0.3f) < 0.08f)
            s = Hex(0xf0ecd0);
        if (v > 0.8f - 0.1f * std::sin(u * 9))
            s = Hex(0x060808);
        if (std::fabs(u - 0.5f) < 0.025f || std::fabs(v - 0.5f) < 0.025f)
            s = Hex(0xe8e0d0);
        return s;
    });
    return c;
}

// Builds a pot of radius r and height h around at. The body profile tucks in to 0.9r at the base
// and flares to 1.06r at the rim. An optional domed lid with a knob starts just above the rim. Two
// handles stick out 7 along x at 70 to 80% of the height, and everything is inside one Push so it
// all moves together.
void Pot(MeshBuilder& mb, int body, int dark, const V3& at, float r, float h, bool lid)
{
    mb.SetMaterial(body);
    mb.Push(M4::Translation(at));
    mb.Lathe({{0, 0.5f}, {r * 0.9f, 0.5f}, {r, h * 0.15f}, {r, h}, {r * 1.06f, h * 1.02f}}, 16);
    if (lid) {
        mb.Lathe({{r * 1.04f, h + 0.5f},
                  {r * 0.6f, h + r * 0.25f},
                  {2.5f, h + r * 0.3f},
                  {2.5f, h + r * 0.3f + 3},
                  {0, h + r * 0.3f + 3.5f}},
                 16);
    }
    mb.SetMaterial(dark);
    BoxUv uv;
    uv.texel = 20;
    mb.Box({r, h * 0.7f, -1.5f}, {r + 7, h * 0.8f, 1.5f}, uv);
    mb.Box({-r - 7, h * 0.7f, -1.5f}, {-r, h * 0.8f, 1.5f}, uv);
    mb.Pop();
}

// Built around its own origin and placed through a single transform. The seat is 42 by 40 at y 44
// to 48 on four legs. Two back posts at local z 15 to 19 rise to 100, with slats at y 70 and 90.
void Chair(MeshBuilder& mb, const V3& at, float yaw)
{
    mb.Push(M4::RotY(yaw) * M4::Translation(at));
    BoxUv uv;
    uv.texel = 50;
    mb.Box({-21, 44, -20}, {21, 48, 20}, uv);
    for (float dx : {-18.0f, 18.0f})
        for (float dz : {-17.0f, 17.0f})
            mb.Box({dx - 2, 0, dz - 2}, {dx + 2, 44, dz + 2}, uv);
    for (float dx : {-18.0f, 18.0f})
        mb.Box({dx - 2, 48, 15}, {dx + 2, 100, 19}, uv);
    for (float y : {70.0f, 90.0f})
        mb.Box({-18, y, 15.5f}, {18, y + 6, 18.5f}, uv);
    mb.Pop();
}

} // namespace

// Builds the kitchen stage in the same order as the other stage builders: textures, materials,
// mesh frames, markers with cameras, then lights.
StageData BuildKitchen()
{
    StageData out;
    out.name = "kitchen";
    out.ascii = false;
    SceneDoc s;
    s.ambientTint = {0.8f, 0.95f, 1.25f};
    const int ground = BeginStage(s, "kitchen");

    {
        out.textures.push_back(Tex("floor.dds", TextureFile::Dds,
                                   tex::Tiles(256, 4, Hex(0xe8e2d4), Hex(0x2a2a2e), Hex(0x8a8478), true, 181)));
        Canvas wallTiles = tex::Tiles(128, 8, Hex(0xdcdad0), Hex(0xdcdad0), Hex(0xa8a498), false, 182);
        tex::Grime(wallTiles, 0.15f, 183);
        out.textures.push_back(Tex("tiles.bmp", TextureFile::Bmp, wallTiles));
        out.textures.push_back(Tex("plaster.bmp", TextureFile::Bmp, tex::Plaster(64, Hex(0xe0cfa8), 184)));
        out.textures.push_back(Tex("wood.bmp", TextureFile::Bmp, tex::WoodGrain(128, Hex(0x7a5430), 185)));
        out.textures.push_back(Tex("cabinet.bmp", TextureFile::Bmp, CabinetDoor()));
        out.textures.push_back(Tex("iron.bmp", TextureFile::Bmp, tex::Metal(64, Hex(0x26262a), 0.15f, 186)));
        out.textures.push_back(Tex("copper.bmp", TextureFile::Bmp, tex::Metal(64, Hex(0xc0683a), 0.1f, 187)));
        out.textures.push_back(Tex("steel.bmp", TextureFile::Bmp, tex::Metal(32, Hex(0xb8bcc4), 0, 188)));
        out.textures.push_back(Tex("plate.tga", TextureFile::Tga, Plate()));
        out.textures.push_back(Tex("window.bmp", TextureFile::Bmp, NightWindow()));
        out.textures.push_back(Tex("flame.tga", TextureFile::Tga, tex::Flame(64, 189)));
        out.textures.push_back(Tex("steam.tga", TextureFile::Tga, tex::Puff(64, Hex(0xf0f0f0), 190)));
    }
    const int mFloor = s.Material("kit_floor", "floor.dds", {1, 1, 1}, 0.85f);
    const int mTiles = s.Material("kit_tiles", "tiles.bmp", {1, 1, 1}, 0.85f);
    const int mPlaster = s.Material("kit_plaster", "plaster.bmp", {1, 1, 1}, 0.85f);
    const int mWood = s.Material("kit_wood", "wood.bmp", {1, 1, 1}, 0.8f);
    const int mCabinet = s.Material("kit_cabinet", "cabinet.bmp", {1, 1, 1}, 0.8f);
    const int mIron = s.Material("kit_iron", "iron.bmp", {1, 1, 1}, 0.8f);
    const int mCopper = s.Material("kit_copper", "copper.bmp", {1, 1, 1}, 0.8f);
    const int mSteel = s.Material("kit_steel", "steel.bmp", {1, 1, 1}, 0.8f);
    const int mPlate = s.Material("kit_plate", "plate.tga", {1, 1, 1}, 0.9f);
    // The window and flame glows take textures, unlike the colour-only bulb glow.
    const int mWindow = s.Glow("kit_window", "window.bmp");
    const int mFlame = s.Glow("kit_flame", "flame.tga");
    const int mSteam = s.Glow("kit_steam", "steam.tga", {0.8f, 0.8f, 0.8f}, 0.6f);
    const int mBulb = s.Glow("kit_bulb", "", Hex(0xffe6a8));
    const int mEnamel = s.Material("kit_enamel", "", Hex(0xf0ece0), 0.85f);
    const int mTrim = s.Material("kit_trim", "", Hex(0x2a5a3a), 0.8f);
    const int mGlassGreen = s.Material("kit_bottle", "", Hex(0x2a6a3a), 0.8f, {0.02f, 0.06f, 0.02f});
    const int mBread = s.Material("kit_bread", "", Hex(0xb07a3a), 0.85f);
    const int mCheese = s.Material("kit_cheese", "", Hex(0xe8c050), 0.85f);
    const int mPumpkin = s.Material("kit_pumpkin", "", Hex(0xe07a1a), 0.85f);
    const int mWax = s.Material("kit_wax", "", Hex(0xf0e8d0), 0.9f, {0.25f, 0.22f, 0.15f});
    // The three jar colours are cycled by the shelf loop below.
    const int mJars[3] = {s.Material("kit_jar_red", "", Hex(0xa0302a), 0.8f),
                          s.Material("kit_jar_amber", "", Hex(0xc08a2a), 0.8f),
                          s.Material("kit_jar_blue", "", Hex(0x3a5a9a), 0.8f)};

    // The room is a 1400 by 1400 square centred on the origin and 460 high. The tiled band runs up
    // to 130, with plaster above.
    const float X = 700, Z = 700, H = 460, tileTop = 130;
    // Floor, walls, ceiling.
    {
        MeshBuilder mb;
        mb.SetMaterial(mFloor);
        mb.Grid(-X, -Z, X, Z, 0, 8, 8, 160);
        s.AddMeshFrame("floor", ground, mb);
        MeshBuilder w;
        // The corners go round the perimeter in order, and (i + 1) % 4 closes the last wall back
        // to the first corner.
        const V3 corners[4] = {{-X, 0, -Z}, {X, 0, -Z}, {X, 0, Z}, {-X, 0, Z}};
        for (int i = 0; i < 4; i++) {
            const V3 a = corners[i], b = corners[(i + 1) % 4];
            // The inward normal points from the wall midpoint toward the origin. For example, the
            // first wall's midpoint is (0, 0, -700), which gives (0, 0, 1). This holds because the
            // room is centred on the origin.
            const V3 inward = Normalize(V3{0, 0, 0} - (a + b) * 0.5f);
            w.SetMaterial(mTiles);
            w.Wall(a, b, tileTop, inward, 100, 8, 1);
            w.SetMaterial(mPlaster);
            w.Wall(a + V3{0, tileTop, 0}, b + V3{0, tileTop, 0}, H - tileTop, inward, 120, 8, 2);
            // Green tile border standing 3 cm proud of the wall.
            w.SetMaterial(mTrim);
            BoxUv uv;
            uv.texel = 40;
            // The trim spans the full wall length at y 126 to 134, but has no thickness across the
            // wall until 3 is added on the inward side. For the first wall, p1.z becomes -697.
            V3 p0{std::min(a.x, b.x), tileTop - 4, std::min(a.z, b.z)},
                p1{std::max(a.x, b.x), tileTop + 4, std::max(a.z, b.z)};
            if (inward.x > 0.5f)
                p1.x += 3;
            if (inward.x < -0.5f)
                p0.x -= 3;
            if (inward.z > 0.5f)
                p1.z += 3;
            if (inward.z < -0.5f)
                p0.z -= 3;
            w.Box(p0, p1, uv, true);
        }
        w.SetMaterial(mPlaster);
        CeilingGrid(w, -X, -Z, X, Z, H, 6, 6, 150);
        w.SetMaterial(mWood);
        BoxUv wuv;
        wuv.texel = 120;
        // z runs -560, -280, 0, 280, 560, giving five beams 28 wide and 26 deep under the ceiling.
        for (float z = -560; z <= 560; z += 280)
            w.Box({-X, H - 26, z - 14}, {X, H, z + 14}, wuv);
        s.AddMeshFrame("walls", ground, w);
    }
    // Counter run under the window with cabinets, sink and shelves.
    {
        MeshBuilder mb;
        BoxUv door;
        door.texel = 0;
        mb.SetMaterial(mCabinet);
        // x runs from -520 in steps of 65 while below 520, giving 16 cabinets that end exactly at
        // 520, each 62 deep against the Z wall.
        for (float x = -520; x < 520; x += 65)
            mb.Box({x, 0, Z - 62}, {x + 65, 86, Z}, door, true);
        mb.SetMaterial(mWood);
        BoxUv wuv;
        wuv.texel = 90;
        // The worktop overhangs the cabinets by 10 at each end and by 8 at the front.
        mb.Box({-530, 86, Z - 70}, {530, 93, Z}, wuv);
        mb.SetMaterial(mSteel);
        BoxUv suv;
        suv.texel = 40;
        mb.Box({60, 93, Z - 60}, {150, 96, Z - 8}, suv);
        // The tap rises from the sink's back edge to 135, then the spout runs out 24 toward -z.
        Rod(mb, {105, 96, Z - 6}, {105, 135, Z - 6}, 1.5f, 8);
        Rod(mb, {105, 135, Z - 6}, {105, 132, Z - 30}, 1.3f, 8);
        mb.SetMaterial(mWindow);
        const float uv4[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        // The pane spans x 30 to 180 and y 150 to 290, which is the 150 by 140 rectangle FrameBars
        // draws round centre (105, 220).
        mb.FlatQuad({30, 290, Z - 1}, {180, 290, Z - 1}, {180, 150, Z - 1}, {30, 150, Z - 1}, {0, 0, -1}, uv4);
        mb.SetMaterial(mWood);
        FrameBars(mb, {105, 220, Z}, 150, 140, 8, 6, {0, 0, -1});
        mb.Box({20, 140, Z - 16}, {190, 146, Z}, wuv);
        // Shelves with jars and plates.
        for (float y : {190.0f, 255.0f})
            mb.Box({-500, y, Z - 30}, {-160, y + 4, Z}, wuv);
        // j keeps counting across both shelves, so the colours continue red, amber, blue from one
        // shelf to the next.
        int j = 0;
        for (float y : {194.0f, 259.0f})
            for (float x = -480; x < -180; x += 48) {
                mb.SetMaterial(mJars[j++ % 3]);
                mb.Push(M4::Translation({x, y, Z - 16}));
                // Height varies between 18 and 34 with x, so the jars differ in size without a
                // random source.
                const float h = 26 + 8 * std::sin(x * 0.37f);
                mb.Lathe({{0, 0}, {9, 0}, {9.5f, h * 0.8f}, {6, h}, {6, h + 3}, {0, h + 3.5f}}, 10);
                mb.Pop();
            }
        s.AddMeshFrame("counter", ground, mb);
    }
    // The range on the left wall with pots, a hood and a pendant of steam.
    {
        MeshBuilder mb;
        mb.SetMaterial(mIron);
        BoxUv uv;
        uv.texel = 80;
        // The range body runs from the left wall to x -605, spans z ±170 and is 92 high. A back
        // panel rises to 150.
        mb.Box({-X, 0, -170}, {-X + 95, 92, 170}, uv, true);
        mb.Box({-X, 92, -170}, {-X + 20, 150, 170}, uv);
        mb.SetMaterial(mSteel);
        Rod(mb, {-X + 99, 70, -130}, {-X + 99, 70, 130}, 1.5f, 8);
        mb.Box({-X + 95, 18, -140}, {-X + 97, 62, -10}, uv);
        mb.Box({-X + 95, 18, 10}, {-X + 97, 62, 140}, uv);
        mb.SetMaterial(mIron);
        // The burner plates at z ±90 are 2 tall on the 92 top, which is why the pots below stand
        // at 94.
        for (float z : {-90.0f, 90.0f}) {
            mb.Push(M4::Translation({-X + 55, 92, z}));
            mb.Cylinder(22, 22, 0, 2, 16, true);
            mb.Pop();
        }
        Pot(mb, mCopper, mIron, {-X + 55, 94, -90}, 22, 30, true);
        Pot(mb, mIron, mIron, {-X + 55, 94, 90}, 24, 12, false);
        // Hood.
        mb.SetMaterial(mIron);
        // A four-segment lathe is turned 45° so its faces line up with the axes. It is then scaled
        // to 0.75 in x and 2.2 in z, so the pyramid stretches along the wall.
        mb.Push(M4::Scale({0.75f, 1, 2.2f}) * M4::RotY(kPi / 4) * M4::Translation({-X + 48, 0, 0}));
        mb.Lathe({{80, 215}, {40, 290}, {40, H}}, 4, LatheUv(), 0.3f);
        mb.Pop();
        s.AddMeshFrame("range", ground, mb);
        // The three puffs share one spot over the copper pot. Phases 0, 2.1 and 4.2 stagger their
        // rise, so they do not all reset together.
        for (int i = 0; i < 3; i++) {
            MeshBuilder puff;
            puff.SetMaterial(mSteam);
            CrossedQuads(puff, {0, -15, 0}, 34, 34);
            const int f =
                s.AddMeshFrame("steam" + std::to_string(i + 1), ground, puff, M4::Translation({-X + 55, 150, -90}));
            RiseKeys(s, f, {14, 90, 0}, 8, 2.1f * i);
        }
    }
    // Dresser with plates and the old ice box on the right wall.
    {
        MeshBuilder mb;
        mb.SetMaterial(mCabinet);
        BoxUv door;
        door.texel = 0;
        // z runs -330, -250, -170, -90, -10, giving five cabinets that end at 70.
        for (float z = -330; z < 70; z += 80)
            mb.Box({X - 55, 0, z}, {X, 88, z + 80}, door, true);
        mb.SetMaterial(mWood);
        BoxUv wuv;
        wuv.texel = 90;
        mb.Box({X - 60, 88, -335}, {X, 93, 75}, wuv);
        mb.Box({X - 6, 93, -335}, {X, 250, 75}, wuv);
        // Shelf tops land at 154, 209 and 254, so the plate rows at 154 and 209 stand on the two
        // lower shelves and the first row stands on the dresser top at 93.
        for (float y : {150.0f, 205.0f, 250.0f})
            mb.Box({X - 32, y, -335}, {X, y + 4, 75}, wuv);
        for (float z : {-335.0f, 71.0f})
            mb.Box({X - 32, 93, z}, {X, 254, z + 4}, wuv);
        mb.SetMaterial(mPlate);
        LatheUv puv;
        puv.rect[0] = 0;
        puv.rect[2] = 1;
        for (float y : {93.0f, 154.0f, 209.0f})
            for (float z = -300; z < 60; z += 36) {
                mb.Push(M4::RotZ(-1.35f) * M4::Translation({X - 22, y + 16, z}));
                mb.Lathe({{0, -1}, {11, -1}, {15, 1.5f}, {15.5f, 2}}, 16, puv, 0.7f);
                mb.Pop();
            }
        // Ice box.
        mb.SetMaterial(mEnamel);
        BoxUv euv;
        euv.texel = 100;
        // The ice box occupies z 200 to 300, clear of the dresser, which ends at 75.
        mb.Box({X - 75, 0, 200}, {X, 185, 300}, euv, true);
        mb.SetMaterial(mSteel);
        mb.Box({X - 79, 100, 205}, {X - 75, 150, 210}, euv);
        mb.Box({X - 76, 20, 203}, {X - 75, 182, 204}, euv);
        s.AddMeshFrame("dresser", ground, mb);
    }
    // The table, laid, with chairs.
    const V3 table{120, 0, -300};
    {
        MeshBuilder mb;
        mb.SetMaterial(mWood);
        BoxUv uv;
        uv.texel = 100;
        // The tabletop is 220 by 110 at y 74 to 80, and the items below are placed on its 80
        // surface.
        mb.Box(table + V3{-110, 74, -55}, table + V3{110, 80, 55}, uv);
        for (float dx : {-100.0f, 100.0f})
            for (float dz : {-45.0f, 45.0f})
                mb.Box(table + V3{dx - 4, 0, dz - 4}, table + V3{dx + 4, 74, dz + 4}, uv);
        for (float dx : {-55.0f, 55.0f}) {
            // Two chairs stand on each long side at z ∓80. The second of each pair is turned by π
            // so it faces the other way.
            Chair(mb, table + V3{dx, 0, -80}, 0);
            Chair(mb, table + V3{dx, 0, 80}, kPi);
        }
        mb.SetMaterial(mPlate);
        LatheUv puv;
        for (float dx : {-55.0f, 55.0f})
            for (float dz : {-30.0f, 30.0f}) {
                mb.Push(M4::Translation(table + V3{dx, 80, dz}));
                mb.Lathe({{0, 0.2f}, {11, 0.2f}, {15, 2}, {15.5f, 2.5f}}, 16, puv, 0.7f);
                mb.Pop();
            }
        mb.SetMaterial(mGlassGreen);
        mb.Push(M4::Translation(table + V3{-10, 80, 0}));
        mb.Lathe({{0, 0}, {4.5f, 0}, {4.5f, 20}, {1.6f, 26}, {1.4f, 33}, {0, 33.5f}}, 12);
        mb.Pop();
        mb.SetMaterial(mBread);
        mb.Ellipsoid(table + V3{20, 84, -8}, {14, 6, 8}, 12, 8);
        mb.SetMaterial(mCheese);
        mb.Push(M4::Translation(table + V3{35, 80, 18}));
        mb.Extrude({{0, 0}, {14, 0}, {0, 8}}, -6, 6, 20);
        mb.Pop();
        mb.SetMaterial(mPumpkin);
        // The centre at 92 with a y radius of 12 puts the pumpkin's base exactly on the tabletop
        // at 80.
        mb.Ellipsoid(table + V3{-70, 92, 0}, {14, 12, 14}, 14, 10);
        mb.SetMaterial(mWax);
        mb.Push(M4::Translation(table + V3{-35, 80, 0}));
        // The candle runs from 80 to 98, so the flame frame at 98 sits on its top.
        mb.Cylinder(2.2f, 2.2f, 0, 18, 8, true);
        mb.Pop();
        s.AddMeshFrame("table", ground, mb);
        AddFlame(s, ground, "candle_flame", table + V3{-35, 98, 0}, 10, mFlame, 501);
    }
    // Pan rack over the table, swaying.
    {
        MeshBuilder mb;
        mb.SetMaterial(mIron);
        for (float dx : {-80.0f, 80.0f})
            Rod(mb, {dx, 0, 0}, {dx, -90 - (H - 350), 0}, 0.8f, 6);
        BoxUv uv;
        uv.texel = 60;
        // After this shift, the bar between -96 and -90 sits at -206 to -200, so its top meets the
        // rods' lower ends.
        mb.Push(M4::Translation({0, -(H - 350), 0}));
        mb.Box({-95, -96, -3}, {95, -90, 3}, uv);
        int n = 0;
        // dx takes -75, -37.5, 0, 37.5, 75, giving five pans. The radius cycles 11, 14, 17, 11,
        // 14, and odd n picks copper, so pans two and four are copper.
        for (float dx = -75; dx <= 75; dx += 37.5f) {
            const float r = 11 + 3 * (n % 3);
            Rod(mb, {dx, -96, 0}, {dx, -112, 0}, 0.6f, 5);
            // Each pan is stood on edge and hung r + 16 below the end of its hook at -112.
            mb.Push(M4::RotX(kPi / 2) * M4::Translation({dx, -112 - r - 16, 0}));
            Pot(mb, n % 2 ? mCopper : mIron, mIron, {0, 0, 0}, r, 6, false);
            mb.Pop();
            n++;
        }
        mb.Pop();
        // Placing the frame at the table centre and height H hangs the whole rack from the ceiling
        // over the table.
        const int f = s.AddMeshFrame("pan_rack", ground, mb, M4::Translation(table + V3{0, H, 0}));
        // The rack sways gently, 2.5° and 1.5° about x and z, twice per clip.
        SwingKeys(s, f, {Deg(2.5f), 0, Deg(1.5f)}, 2, 0);
    }
    // Pendant lamp and a barrel in the corner.
    {
        MeshBuilder mb;
        mb.SetMaterial(mCopper);
        // The cord runs from the ceiling to the shade at 265, and the bulb hangs at 247 inside the
        // shade's mouth.
        Rod(mb, {-150, H, 150}, {-150, 265, 150}, 0.7f, 6);
        mb.Push(M4::Translation({-150, 265, 150}));
        mb.Lathe({{0, -5}, {28, -22}, {30, -20}, {8, 0}, {3, 3}}, 16, LatheUv(), 0.4f);
        mb.Lathe(Reversed({{0, -5}, {28, -22}, {30, -20}, {8, 0}, {3, 3}}), 16, LatheUv(), 0.4f);
        mb.Pop();
        mb.SetMaterial(mBulb);
        mb.Ellipsoid({-150, 247, 150}, {7, 8, 7}, 10, 6);
        mb.SetMaterial(mWood);
        LatheUv luv;
        luv.uRepeat = 3;
        luv.vScale = 60;
        // The barrel stands in the (-590, -590) corner. Its profile is 34 at the ends and bulges
        // to 40 at mid height.
        mb.Push(M4::Translation({-590, 0, -590}));
        mb.Lathe({{0, 0}, {34, 0}, {40, 45}, {34, 90}, {0, 90}}, 16, luv, 0.5f);
        mb.Pop();
        s.AddMeshFrame("fittings", ground, mb);
    }

    // One camera per band member, in marker order.
    const float a = kStageClipStart, b = kStageClipEnd;
    const std::vector<V3> paths[4] = {
        {{-180, 145, -540}, {-240, 155, -480}, {-150, 165, -440}, {-100, 150, -520}},
        {{-60, 165, -260}, {-10, 150, -200}, {-80, 140, -150}, {-120, 155, -230}},
        {{100, 150, -180}, {160, 165, -120}, {60, 175, -90}, {40, 155, -170}},
        {{-60, 225, -100}, {40, 215, -60}, {-100, 205, -20}, {-160, 220, -80}},
    };
    const V3 spots[4] = {{230, 0, -40}, {-400, 0, 80}, {420, 0, 220}, {-110, 0, 430}};
    Slot slots[4];
    // Each slot's look-at point is the mean of its camera's path, so each member faces its own
    // camera. Path 0, for example, averages to (-167.5, 153.75, -495).
    for (int i = 0; i < 4; i++) {
        V3 mean{};
        for (const V3& p : paths[i])
            mean += p * (1.0f / paths[i].size());
        slots[i] = {spots[i], mean};
    }
    AddMarkers(s, ground, slots);
    // Names follow the marker order, so camera i frames the member standing at spots[i].
    const char* names[4] = {"Cam_Korim", "Cam_Tuvo", "Cam_Pell", "Cam_Brel"};
    const float heights[4] = {150, 130, 125, 95};
    const float fovs[4] = {0.5f, 0.55f, 0.55f, 0.62f};
    // Each camera aims at its member's spot raised by that member's height, from 95 to 150.
    for (int i = 0; i < 4; i++)
        s.AddCamera(names[i], paths[i], spots[i] + V3{0, heights[i], 0}, fovs[i], a, b);

    s.AddLight("pendant_light", 0, {-150, 240, 150}, {0, -1, 0}, {1.0f, 0.85f, 0.6f}, 1200);
    // A warm light sits in front of the range at y 120, pointing down.
    s.AddLight("range_glow", 0, {-560, 120, 0}, {0, -1, 0}, {1.0f, 0.6f, 0.3f}, 500);
    // Like the jail's moonlight, this is given a direction only.
    s.AddLight("window_moonlight", 2, {}, {-0.2f, -0.4f, -1}, {0.35f, 0.4f, 0.65f}, 0);

    out.doc = std::move(s.doc);
    return out;
}

} // namespace contentgen::stagekit
