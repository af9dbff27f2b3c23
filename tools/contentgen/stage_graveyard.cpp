// The graveyard at night: rolling grass, rows of tombstones, dead trees, an iron fence, a
// crypt with a swinging lantern, drifting fog, the moon over the hills.
#include <cmath>

#include "stagekit.h"

namespace contentgen::stagekit {

namespace {

// The ground is flat at 0 inside an ellipse around (0, 300), with z squashed by 0.8. Hills rise
// through Smooth between distances 1300 and 3200 to a noise height of 120 to 500. Points in the
// clearing, such as (0, 300) with r = 0, stay at height 0, which the candles and band rely on.
float Terrain(float x, float z)
{
    const float r = std::hypot(x, (z - 300) * 0.8f);
    const float rise = Smooth(1300, 3200, r);
    return rise * (120 + 380 * Noise(x / 900 + 10, z / 900 + 10, 64, 41));
}

// Weathered stone: a grey base set by noise, moss blended in where a second noise climbs past
// about 0.58, sparse lichen specks, and dark cracks.
Canvas WeatheredStone()
{
    Canvas c(128, 128);
    c.Paint([](float u, float v) {
        const float n = Fbm(u * 4, v * 4, 4, 5, 51);
        Rgb s = Mix(Hex(0x6e6c66), Hex(0x9a968c), n);
        const float moss = Fbm(u * 6 + 2, v * 6, 6, 4, 52);
        s = Mix(s, Hex(0x4a5a2a), Smooth(0.58f, 0.75f, moss) * 0.8f);
        // The hash is taken per texel of a 128 grid, and only values above 0.985 become lichen, so
        // the specks stay rare and a single texel wide.
        const float lichen = Hash01(static_cast<int>(u * 128), static_cast<int>(v * 128), 53);
        if (lichen > 0.985f)
            s = Mix(s, Hex(0xb0a860), 0.6f);
        // Noise values within 0.012 of 0.5 form thin contour lines, which are darkened to 45% as
        // cracks.
        if (std::fabs(Fbm(u * 3, v * 3, 3, 4, 54) - 0.5f) < 0.012f)
            s = s * 0.45f; // cracks
        return s;
    });
    return c;
}

// Bark: noise stretched 16 to 2 across u and v makes vertical ridges. Ridge values near 0.5 drop
// to 55% brightness as grooves.
Canvas Bark()
{
    Canvas c(64, 128);
    c.Paint([](float u, float v) {
        const float ridges = Fbm(u * 16, v * 2, 16, 3, 61);
        const float n = Fbm(u * 4, v * 8, 4, 3, 62);
        Rgb b = Mix(Hex(0x2a221c), Hex(0x5a4e44), ridges);
        return b * (0.8f + 0.3f * n) * (std::fabs(ridges - 0.5f) < 0.05f ? 0.55f : 1.0f);
    });
    return c;
}

// A transparent 64 by 128 fence tile. The canvas is cleared to alpha 0, then only the iron parts
// are drawn opaque: four spear-headed bars, two rails and a scroll between each pair of bars.
Canvas Fence()
{
    Canvas c(64, 128, Hex(0x141414));
    for (int y = 0; y < 128; y++)
        for (int x = 0; x < 64; x++)
            c.SetAlpha(x, y, 0);
    const Rgb iron = Hex(0x1c1c20);
    // solid clips each rectangle to the canvas. Its shade ramps from 0.8 at the piece's left edge
    // towards 1.2 at its right, so a 3-wide bar gets 0.8, 0.93 and 1.07 across its columns.
    auto solid = [&](int x0, int y0, int x1, int y1) {
        for (int y = std::max(0, y0); y < std::min(128, y1); y++)
            for (int x = std::max(0, x0); x < std::min(64, x1); x++) {
                const float shade = 0.8f + 0.4f * (x - x0) / std::max(1, x1 - x0);
                c.Set(x, y, iron * shade + Rgb{0.05f, 0.05f, 0.06f}, 1);
            }
    };
    for (int i = 0; i < 4; i++) {
        // The bars are at x 6, 22, 38 and 54, three pixels wide, and run from y 14 to the bottom.
        const int x = 6 + i * 16;
        solid(x - 1, 14, x + 2, 128);
        // Spear head.
        for (int y = 4; y < 16; y++) {
            // The spear head's half-width is 1, 1, 1, 2, 2, 2, 3 and 3 for rows 4 to 11, then 4,
            // 3, 2 and 1 for rows 12 to 15. This makes a point widest at row 12.
            const int w = (y - 4) / 3 + 1;
            const int half = y < 12 ? w : std::max(1, 4 - (y - 12));
            solid(x - half, y, x + half + 1, y + 1);
        }
    }
    // The upper rail covers rows 26 to 29 and the lower rail rows 112 to 115, across the full
    // width.
    solid(0, 26, 64, 30);
    solid(0, 112, 64, 116);
    // Scrolls between the bars.
    for (int i = 0; i < 4; i++) {
        // Scroll centres at x 14, 30, 46 and 62 sit 8 to the right of each bar. Each scroll is an
        // oval 4 wide and 6 tall, traced with 40 dots.
        const float cx = 14 + i * 16.0f;
        for (int a = 0; a < 40; a++) {
            const float t = a / 40.0f * 6.2832f;
            const int x = static_cast<int>(cx + 4 * std::cos(t)), y = static_cast<int>(38 + 6 * std::sin(t));
            solid(x, y, x + 1, y + 1);
        }
    }
    return c;
}

// A moon disc filling the 64 by 64 canvas, with crater shading from noise.
Canvas Moon()
{
    Canvas c(64, 64, Hex(0xf4f0dc));
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            const float u = (x + 0.5f) / 64 - 0.5f, v = (y + 0.5f) / 64 - 0.5f;
            // r is 1 at the disc edge, 32 pixels from the centre.
            const float r = std::sqrt(u * u + v * v) * 2;
            const float crater = Fbm(u * 6 + 3, v * 6 + 3, 6, 4, 71);
            const Rgb col = Hex(0xf6f2de) * (0.82f + 0.25f * crater);
            // (1 − r)·20 keeps alpha at 1 out to r = 0.95, then fades it to 0 at r = 1. For
            // example, r = 0.975 gives alpha 0.5, so the edge is soft over about a pixel and a
            // half.
            c.Set(x, y, col, Clamp01((1 - r) * 20));
        }
    return c;
}

// Adds one tombstone under the placement transform at. kind selects the shape, and values outside
// 0 to 3 get the pointed headstone. Every base starts at y -10, so the stone stays sunk into
// sloping ground. The seed shifts the texture's u offset, so stones don't all show the same patch
// of stone.
void Tombstone(MeshBuilder& mb, int kind, const M4& at, uint32_t seed)
{
    mb.Push(at);
    BoxUv uv;
    uv.texel = 70;
    uv.offset[0] = Hash01(static_cast<int>(seed), 1, 3);
    switch (kind) {
    case 0: // rounded slab on a plinth
        mb.Box({-36, -10, -12}, {36, 8, 12}, uv);
        mb.Extrude(ArchOutline(0, 30, 6, 70, 10), -6, 6, 70);
        break;
    case 1: // cross
        mb.Box({-22, -10, -16}, {22, 14, 16}, uv);
        mb.Box({-6, 12, -5}, {6, 118, 5}, uv);
        mb.Box({-30, 78, -5}, {30, 90, 5}, uv);
        break;
    case 2: { // obelisk
        mb.Box({-28, -10, -28}, {28, 22, 28}, uv);
        LatheUv lu;
        lu.uRepeat = 1;
        lu.vScale = 70;
        mb.Push(M4::RotY(kPi / 4));
        // Four sides turned by 45° line up the obelisk's flat faces with its square base. It
        // tapers from radius 22 at y 22 to 15 at y 165, then comes to a point at 195.
        mb.Lathe({{22, 22}, {15, 165}, {0, 195}}, 4, lu, 0.3f);
        mb.Pop();
        break;
    }
    case 3: // ledger slab with a small headstone
        mb.Box({-34, -10, -8}, {34, 14, 170}, uv);
        // The headstone is shrunk to 75% and stands at the head end of the ledger, which runs from
        // z -8 to 170.
        mb.Push(M4::Scale(0.75f));
        mb.Extrude(ArchOutline(0, 30, 6, 62, 10), -6, 6, 70);
        mb.Pop();
        break;
    default: // square headstone with a pointed top
        mb.Box({-32, -10, -12}, {32, 8, 12}, uv);
        mb.Extrude({{-26, 4}, {26, 4}, {26, 80}, {0, 96}, {-26, 80}}, -7, 7, 70);
        break;
    }
    mb.Pop();
}

// Adds one branch as a tube through three rings: base, a randomly bent midpoint and tip, with
// radii of 1, 0.78 and 0.45 times radius. It then recurses. The trunk (depth 0) spawns 3 children
// and each deeper branch spawns 2, stopping after depth 3, so one tree is 1 + 3 + 6 + 12 = 22
// tubes. All randomness comes from the shared rnd, so the order of calls fixes every tree's shape.
void Tree(MeshBuilder& mb, const V3& base, const V3& dir, float length, float radius, int depth, Rand& rnd)
{
    const V3 tip = base + dir * length;
    const V3 bend = base + dir * (length * 0.5f) + V3{rnd.Range(-1, 1), 0, rnd.Range(-1, 1)} * (length * 0.08f);
    const M4 frame = M4::Segment(base, tip);
    // The rings take their axes from the frame that M4::Segment builds between base and tip.
    const V3 side = Normalize(frame.Direction({1, 0, 0})), front = Normalize(frame.Direction({0, 0, 1}));
    std::vector<MeshBuilder::Ring> rings;
    const V3 pts[3] = {base, bend, tip};
    const float radii[3] = {radius, radius * 0.78f, radius * 0.45f};
    for (int i = 0; i < 3; i++) {
        MeshBuilder::Ring r;
        r.centre = pts[i];
        r.rx = r.rz = radii[i];
        r.side = side;
        r.front = front;
        // v advances by one texture repeat every 120 units along the branch: for a length of 400,
        // the rings get v values 0, 1.67 and 3.33.
        r.v = length * i / 2 / 120.0f;
        rings.push_back(r);
    }
    const float rect[4] = {0, 0, 1, 1};
    // The trunk is given 9 sides and the thinner branches 6.
    mb.Tube(rings, depth == 0 ? 9 : 6, rect, false, true);
    if (depth >= 3)
        return;
    const int children = depth == 0 ? 3 : 2;
    for (int c = 0; c < children; c++) {
        const float along = rnd.Range(0.55f, 0.9f);
        const V3 start = Lerp(base, tip, along);
        const float angle = rnd.Range(0, 2 * kPi);
        // The child's direction is the parent's, bent by a random horizontal push with a slight
        // upward bias (y from -0.1 to 0.5), scaled between 0.7 and 1.2.
        V3 d = Normalize(dir + V3{std::cos(angle), rnd.Range(-0.1f, 0.5f), std::sin(angle)} * rnd.Range(0.7f, 1.2f));
        // Each child starts 3 units back inside its parent so the joint shows no gap. It gets 50%
        // to 70% of the parent's length and half its radius.
        Tree(mb, start - dir * 3, d, length * rnd.Range(0.5f, 0.7f), radius * 0.5f, depth + 1, rnd);
    }
}

} // namespace

// Builds the graveyard stage in the same way as the other stage builders: textures, materials,
// meshes, animated frames, band slots, cameras and lights. The terrain height function is reused
// wherever an object must stand on the ground.
StageData BuildGraveyard()
{
    StageData out;
    out.name = "graveyard";
    out.ascii = false;
    SceneDoc s;
    s.ambientTint = {0.72f, 1.0f, 0.9f};
    const int ground = BeginStage(s, "graveyard");

    {
        Canvas grass = tex::Grass(256, Hex(0x3a5a26), 81);
        out.textures.push_back(Tex("grass.dds", TextureFile::Dds, grass));
        out.textures.push_back(Tex("dirt.bmp", TextureFile::Bmp, tex::Dirt(64, Hex(0x4a3a2a), 82)));
        out.textures.push_back(Tex("stone.bmp", TextureFile::Bmp, WeatheredStone()));
        out.textures.push_back(Tex("bark.bmp", TextureFile::Bmp, Bark()));
        Canvas crypt = tex::StoneBlocks(128, 8, 3, Hex(0x7a786e), Hex(0x3a3a34), 83);
        tex::Grime(crypt, 0.4f, 84);
        out.textures.push_back(Tex("crypt.bmp", TextureFile::Bmp, crypt));
        Canvas door = tex::Planks(64, 3, Hex(0x3a2414), 85);
        out.textures.push_back(Tex("door.bmp", TextureFile::Bmp, door));
        out.textures.push_back(
            Tex("sky.bmp", TextureFile::Bmp, tex::NightSky(256, 128, Hex(0x060814), Hex(0x3a3058), 86)));
        out.textures.push_back(Tex("fence.tga", TextureFile::Tga, Fence()));
        out.textures.push_back(Tex("moon.tga", TextureFile::Tga, Moon()));
        out.textures.push_back(Tex("fog.tga", TextureFile::Tga, tex::Puff(64, Hex(0xb8b8d0), 87)));
        out.textures.push_back(Tex("flame.tga", TextureFile::Tga, tex::Flame(64, 88)));
    }
    const int mGrass = s.Material("grave_grass", "grass.dds", {1, 1, 1}, 0.8f);
    const int mDirt = s.Material("grave_dirt", "dirt.bmp", {1, 1, 1}, 0.8f);
    const int mStone = s.Material("grave_stone", "stone.bmp", {1, 1, 1}, 0.85f);
    const int mBark = s.Material("grave_bark", "bark.bmp", {1, 1, 1}, 0.75f);
    const int mCrypt = s.Material("grave_crypt", "crypt.bmp", {1, 1, 1}, 0.8f);
    const int mRoof = s.Material("grave_roof", "crypt.bmp", {0.55f, 0.55f, 0.6f}, 0.8f);
    const int mDoor = s.Material("grave_door", "door.bmp", {1, 1, 1}, 0.8f);
    const int mSky = s.Glow("grave_sky", "sky.bmp");
    // The zenith cap uses the same dark colour as the sky texture's first colour.
    const int mZenith = s.Glow("grave_zenith", "", Hex(0x060814));
    const int mHills = s.Glow("grave_hills", "", Hex(0x0a0c16));
    const int mFence = s.Material("grave_fence", "fence.tga", {1, 1, 1}, 0.9f);
    const int mMoon = s.Glow("grave_moon", "moon.tga");
    const int mFog = s.Glow("grave_fog", "fog.tga", {0.55f, 0.55f, 0.7f}, 0.55f);
    const int mFlame = s.Glow("grave_flame", "flame.tga");
    const int mIron = s.Material("grave_iron", "", Hex(0x2a2a2e), 0.8f);
    const int mGlass = s.Glow("grave_lamp", "", Hex(0xffc860));
    const int mWax = s.Material("grave_wax", "", Hex(0xe8e0c8), 0.9f, {0.2f, 0.18f, 0.12f});

    // Terrain with the clearing and the paths.
    {
        MeshBuilder mb;
        mb.SetMaterial(mGrass);
        // The terrain grid covers 6800 by 6600 units with 34 cells each way, so 35 by 35 vertices
        // about 200 apart.
        const float x0 = -3400, x1 = 3400, z0 = -2600, z1 = 4000;
        const int n = 34;
        std::vector<uint32_t> idx;
        for (int j = 0; j <= n; j++)
            for (int i = 0; i <= n; i++) {
                const float x = x0 + (x1 - x0) * i / n, z = z0 + (z1 - z0) * j / n;
                const float h = Terrain(x, z);
                const float e = 20;
                // Central differences 20 units either side give the unnormalised normal (h(x−e) −
                // h(x+e), 2e, h(z−e) − h(z+e)).
                const V3 nrm =
                    Normalize({Terrain(x - e, z) - Terrain(x + e, z), 2 * e, Terrain(x, z - e) - Terrain(x, z + e)});
                // The grass texture repeats every 350 world units.
                idx.push_back(mb.Vertex({x, h, z}, nrm, x / 350, -z / 350));
            }
        // Vertices are stored row by row, so vertex (i, j) is at j·(n+1) + i.
        for (int j = 0; j < n; j++)
            for (int i = 0; i < n; i++)
                mb.Quad(idx[j * (n + 1) + i], idx[j * (n + 1) + i + 1], idx[(j + 1) * (n + 1) + i + 1],
                        idx[(j + 1) * (n + 1) + i]);
        mb.SetMaterial(mDirt);
        // The dirt clearing is a disc of radius 470 centred at z 110, lifted 0.6 above the flat
        // ground. The two paths, each 220 wide, overlap its rim: the front path ends at -330 and
        // the crypt path begins at 560, while the disc spans -360 to 580.
        mb.Disc({0, 0.6f, 110}, 470, 40, 160);
        mb.Grid(-110, -2400, 110, -330, 0.5f, 1, 12, 160);
        mb.Grid(-110, 560, 110, 1440, 0.5f, 1, 6, 160);
        s.AddMeshFrame("terrain", ground, mb);
    }
    // Sky, hills and moon.
    {
        MeshBuilder mb;
        mb.SetMaterial(mSky);
        LatheUv uv;
        uv.uRepeat = 3;
        // The sky is a cylinder of radius 5200 from y -400 to 3400, with the texture wrapped three
        // times around it.
        mb.Lathe({{5200, 3400}, {5200, -400}}, 32, uv);
        mb.SetMaterial(mZenith);
        // RotX(π) turns the disc to face downward before it is lifted to the cylinder's top. Its
        // radius of 5300 overlaps the cylinder's rim.
        mb.Push(M4::RotX(kPi) * M4::Translation({0, 3400, 0}));
        mb.Disc({0, 0, 0}, 5300, 32, 1000);
        mb.Pop();
        mb.SetMaterial(mHills);
        std::vector<uint32_t> lo, hi;
        // The hills form a ring of 96 segments at radius 4600, inside the sky cylinder. Each
        // segment runs from y -200 up to a noisy top between 150 and 800, with normals facing
        // inward.
        const int seg = 96;
        for (int j = 0; j <= seg; j++) {
            const float a = 2 * kPi * j / seg;
            const float r = 4600;
            const float top = 150 + 650 * Fbm(static_cast<float>(j) / seg * 8, 0.5f, 8, 3, 91);
            const V3 inward{-std::cos(a), 0, -std::sin(a)};
            lo.push_back(mb.Vertex({r * std::cos(a), -200, r * std::sin(a)}, inward, 0, 0));
            hi.push_back(mb.Vertex({r * std::cos(a), top, r * std::sin(a)}, inward, 0, 0));
        }
        for (int j = 0; j < seg; j++)
            mb.Quad(lo[j], lo[j + 1], hi[j + 1], hi[j]);
        // The sky, hills and moon are parented to frame 0, not to the ground frame.
        s.AddMeshFrame("sky", 0, mb);

        MeshBuilder moon;
        moon.SetMaterial(mMoon);
        // The moon sits about 4460 from the centre horizontally, in front of the hill ring at
        // 4600. The quad is 720 square and is turned to face the point (0, 200, 0).
        const V3 c{-1500, 1350, 4200};
        const V3 toCentre = Normalize(V3{0, 200, 0} - c);
        const V3 right = Normalize(Cross({0, 1, 0}, toCentre)), up = Cross(toCentre, right);
        const float size = 360;
        const float muv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        moon.FlatQuad(c - right * size + up * size, c + right * size + up * size, c + right * size - up * size,
                      c - right * size - up * size, toCentre, muv);
        s.AddMeshFrame("moon", 0, moon);
    }
    // Tombstones in rows either side of the path, clear of the cameras and the band.
    {
        MeshBuilder mb;
        mb.SetMaterial(mStone);
        // With the fixed seed, the layout is repeatable. The position jitter and skip roll are
        // drawn for every candidate, but kind, yaw, tilt and lean only for stones that are placed,
        // so changing any rejection rule reshuffles every stone after it.
        Rand rnd(7);
        // Four of these keep-out points are the dead trees' positions. Any stone within 190 of a
        // keep-out point is dropped.
        const V3 keepOut[] = {{-600, 0, -470}, {-560, 0, -380}, {620, 0, -250}, {480, 0, -420},   {140, 0, -420},
                              {-420, 0, 340},  {-950, 0, 420},  {1020, 0, 900}, {-1250, 0, 1480}, {760, 0, -760}};
        uint32_t n = 0;
        // Rows run every 270 from z -900 to 1800, giving 11 rows. Columns run at 470, 685, 900,
        // 1115 and 1330 on each side, so there are 110 candidate spots.
        for (float z = -900; z <= 1950; z += 270)
            for (float side : {-1.0f, 1.0f})
                for (float ax = 470; ax <= 1420; ax += 215) {
                    const float x = side * (ax + rnd.Range(-35, 35));
                    const float zz = z + rnd.Range(-40, 40);
                    const float skip = rnd.Next();
                    // Candidates are dropped when the skip roll is 0.12 or below, or when they
                    // fall inside |x| < 480 beyond z 1250, where the crypt stands.
                    bool clear = skip > 0.12f && !(std::fabs(x) < 480 && zz > 1250);
                    for (const V3& k : keepOut)
                        if (std::hypot(x - k.x, zz - k.z) < 190)
                            clear = false;
                    if (!clear)
                        continue;
                    const int kind = static_cast<int>(rnd.Range(0, 5));
                    const float yaw = rnd.Range(-0.18f, 0.18f), tilt = rnd.Range(-0.1f, 0.1f),
                                lean = rnd.Range(-0.07f, 0.07f);
                    // The lean, tilt and yaw are composed with the translation that sets the stone
                    // on the terrain height at its spot.
                    Tombstone(mb, kind,
                              M4::RotZ(lean) * M4::RotX(tilt) * M4::RotY(yaw) *
                                  M4::Translation({x, Terrain(x, zz), zz}),
                              ++n);
                }
        s.AddMeshFrame("tombstones", ground, mb);
        // Candles on graves near the band.
        MeshBuilder candles;
        int flame = 0;
        // The candles stand well inside the flat clearing, so y 0 is ground level. Each flame sits
        // at the top of the wider cylinder, 22 up.
        for (const V3& p : {V3{-520, 0, 250}, V3{530, 0, 180}, V3{-300, 0, 560}}) {
            candles.SetMaterial(mWax);
            candles.Push(M4::Translation(p));
            candles.Cylinder(3.5f, 3.2f, 0, 22, 8, true);
            candles.Cylinder(2.8f, 2.5f, 0, 14, 8, true);
            candles.Pop();
            ++flame;
            AddFlame(s, ground, "candle_flame" + std::to_string(flame), p + V3{0, 22, 0}, 12, mFlame, 300 + flame);
        }
        s.AddMeshFrame("candles", ground, candles);
    }
    // Dead trees.
    {
        MeshBuilder mb;
        mb.SetMaterial(mBark);
        Rand rnd(19);
        // The trees stand at the same spots as the keep-out points above. Each trunk starts 10
        // below the ground and leans by at most 0.15 from vertical.
        for (const V3& p : {V3{-950, 0, 420}, V3{1020, 0, 900}, V3{-1250, 0, 1480}, V3{760, 0, -760}}) {
            const V3 base{p.x, Terrain(p.x, p.z) - 10, p.z};
            Tree(mb, base, Normalize({rnd.Range(-0.15f, 0.15f), 1, rnd.Range(-0.15f, 0.15f)}), rnd.Range(320, 420), 24,
                 0, rnd);
        }
        s.AddMeshFrame("trees", ground, mb);
    }
    // Iron fence with stone posts round the yard.
    {
        MeshBuilder posts;
        posts.SetMaterial(mStone);
        MeshBuilder panels;
        panels.SetMaterial(mFence);
        // run places count + 1 posts from a to b and count panels between them. It breaks at the
        // last post so that no panel is added past b. Posts and panel edges follow the terrain
        // height at each post.
        auto run = [&](const V3& a, const V3& b, int count) {
            for (int i = 0; i <= count; i++) {
                const V3 p = Lerp(a, b, static_cast<float>(i) / count);
                const float y = Terrain(p.x, p.z);
                BoxUv uv;
                uv.texel = 70;
                posts.Box({p.x - 20, y - 20, p.z - 20}, {p.x + 20, y + 235, p.z + 20}, uv);
                posts.Box({p.x - 26, y + 235, p.z - 26}, {p.x + 26, y + 250, p.z + 26}, uv);
                if (i == count)
                    break;
                const V3 q = Lerp(a, b, static_cast<float>(i + 1) / count);
                const float yq = Terrain(q.x, q.z);
                // u runs from 0 to 4, so each panel repeats the four-bar tile four times.
                const float uv4[4][2] = {{0, 1}, {4, 1}, {4, 0}, {0, 0}};
                // The panel starts 15 below ground, so no gap shows on slopes, and it stops under
                // the post caps at 235.
                panels.TwoSidedQuad({p.x, y - 15, p.z}, {q.x, yq - 15, q.z}, {q.x, yq + 210, q.z}, {p.x, y + 210, p.z},
                                    uv4);
            }
        };
        // The fence runs along the back and both sides only. The front at z -1300 is left open.
        run({-1600, 0, 2350}, {1600, 0, 2350}, 12);
        run({-1600, 0, -1300}, {-1600, 0, 2350}, 14);
        run({1600, 0, -1300}, {1600, 0, 2350}, 14);
        s.AddMeshFrame("fence_posts", ground, posts);
        s.AddMeshFrame("fence", ground, panels);
    }
    // The crypt at the end of the path.
    {
        MeshBuilder mb;
        // The crypt is built around its own origin, then moved to the end of the path at z 1700.
        mb.Push(M4::Translation({0, 0, 1700}));
        BoxUv uv;
        uv.texel = 140;
        mb.SetMaterial(mCrypt);
        mb.Box({-420, -20, -320}, {420, 30, 380}, uv);
        mb.Box({-260, -20, -380}, {260, 15, -320}, uv);
        mb.Box({-300, 30, -150}, {300, 430, 360}, uv);
        mb.Box({-340, 400, -300}, {340, 450, 380}, uv);
        for (float x : {-250.0f, -130.0f, 130.0f, 250.0f})
            Column(mb, mCrypt, mStone, {x, 30, -250}, 370, 20);
        mb.SetMaterial(mRoof);
        // The roof is a triangular prism from y 450 to 610, running along the crypt's depth.
        mb.Extrude({{-360, 450}, {360, 450}, {0, 610}}, -320, 400, 140);
        mb.SetMaterial(mDoor);
        BoxUv duv;
        duv.texel = 0;
        // The door stands 8 units proud of the body's front face at z -150. The lintel and jambs
        // below frame it.
        mb.Box({-75, 30, -158}, {75, 250, -150}, duv);
        mb.SetMaterial(mCrypt);
        mb.Box({-95, 250, -165}, {95, 285, -150}, uv);
        mb.Box({-95, 30, -165}, {-75, 250, -150}, uv);
        mb.Box({75, 30, -165}, {95, 250, -150}, uv);
        mb.Pop();
        s.AddMeshFrame("crypt", ground, mb);

        // Lantern on a bracket beside the door, swinging.
        MeshBuilder bracket;
        bracket.SetMaterial(mIron);
        BoxUv iuv;
        // The bracket sticks out from the body's front face at z 1550 to 1530, beside the door
        // frame, which ends at x 95.
        bracket.Box({120, 320, 1700 - 170}, {126, 326, 1700 - 150}, iuv);
        s.AddMeshFrame("lantern_bracket", ground, bracket);
        MeshBuilder lamp;
        lamp.SetMaterial(mIron);
        // The lamp hangs below its frame origin, so the swing pivots at the bracket.
        Rod(lamp, {0, 0, 0}, {0, -28, 0}, 0.8f, 6);
        lamp.Box({-9, -30, -9}, {9, -27, 9}, iuv);
        lamp.Box({-9, -58, -9}, {9, -55, 9}, iuv);
        lamp.Push(M4::Translation({0, -30, 0}));
        // Four sides make the cone a small pyramid roof, 10 wide at its base.
        lamp.Cylinder(10, 0, 0, 9, 4, false);
        lamp.Pop();
        lamp.SetMaterial(mGlass);
        lamp.Box({-7, -55, -7}, {7, -30, 7}, iuv);
        // The pivot is at the bracket's outer end. The lantern light below sits 40 under it, near
        // the glass.
        const int f = s.AddMeshFrame("lantern", ground, lamp, M4::Translation({123, 320, 1700 - 168}));
        SwingKeys(s, f, {Deg(7), 0, Deg(4)}, 3, 0);
    }
    // A coffin propped against a tree stump by the band.
    {
        MeshBuilder mb;
        mb.SetMaterial(mDoor);
        // The coffin leans back 0.2 radians and is turned 0.5 radians, beside the band near (-430,
        // 330).
        mb.Push(M4::RotX(-0.2f) * M4::RotY(0.5f) * M4::Translation({-430, 0, 330}));
        // The tapered coffin outline is extruded 28 deep. The cross sits on its front face, at z
        // -14.
        mb.Extrude({{-22, 0}, {22, 0}, {34, 140}, {26, 190}, {-26, 190}, {-34, 140}}, -14, 14, 60);
        mb.SetMaterial(mIron);
        BoxUv iuv;
        mb.Box({-2, 95, -16}, {2, 150, -14}, iuv);
        mb.Box({-14, 128, -16}, {14, 132, -14}, iuv);
        mb.Pop();
        s.AddMeshFrame("coffin", ground, mb);
    }
    // Fog banks drifting low over the graves.
    {
        // Each fog sheet gets its own frame so that it can drift 260 along x. The last argument
        // differs for each sheet, so they drift out of step.
        int n = 0;
        for (const V3& p : {V3{-300, 0, -520}, V3{350, 0, 620}, V3{-500, 0, 1050}, V3{300, 0, 1450}}) {
            MeshBuilder mb;
            mb.SetMaterial(mFog);
            const float uv4[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
            // The sheet is 1040 wide and reaches from 10 below the ground to 170 above it.
            mb.TwoSidedQuad({-520, -10, 0}, {520, -10, 0}, {520, 170, 0}, {-520, 170, 0}, uv4);
            ++n;
            const int f = s.AddMeshFrame("fog" + std::to_string(n), ground, mb, M4::Translation(p));
            DriftKeys(s, f, {260, 0, 0}, 1, n * 1.7f);
        }
    }

    // As in the other stages, the slots face the front of the scene, here at z -1000.
    const Slot slots[4] = {
        {{0, 0, -60}, {0, 0, -1000}},
        {{-145, 0, 40}, {-40, 0, -1000}},
        {{145, 0, 40}, {40, 0, -1000}},
        {{0, 0, 270}, {0, 0, -1000}},
    };
    AddMarkers(s, ground, slots);

    const float a = kStageClipStart, b = kStageClipEnd;
    s.AddCamera("Cam_Gate", {{0, 290, -1150}, {-230, 250, -980}, {0, 225, -880}, {230, 250, -980}}, {0, 140, 150},
                0.62f, a, b);
    s.AddCamera("Cam_Graves", {{-660, 115, -420}, {-600, 95, -520}, {-540, 120, -470}, {-600, 135, -380}},
                {-120, 130, 40}, 0.55f, a, b);
    s.AddCamera("Cam_Crypt", {{680, 470, -150}, {560, 530, -360}, {420, 490, -420}, {600, 450, -260}}, {0, 95, 140},
                0.6f, a, b);
    s.AddCamera("Cam_Moon", {{250, 70, -430}, {140, 60, -470}, {40, 72, -440}, {140, 82, -390}}, {-70, 200, 220}, 0.64f,
                a, b);
    // The gate camera's field of view closes to 0.48 halfway through the clip and opens back to
    // 0.62 at its end.
    s.doc.cameras[0].fieldOfViewTrack = {{a, 0.62f}, {(a + b) / 2, 0.48f}, {b, 0.62f}};

    s.AddLight("moonlight", 2, {}, {0.35f, -0.55f, -0.75f}, {0.55f, 0.6f, 0.95f}, 0);
    // The lantern light sits just under the swinging lantern, and the candle light 40 above the
    // first candle.
    s.AddLight("lantern_light", 0, {123, 280, 1532}, {0, -1, 0}, {1.0f, 0.75f, 0.4f}, 900);
    s.AddLight("candle_light", 0, {-520, 40, 250}, {0, -1, 0}, {1.0f, 0.7f, 0.4f}, 500);

    out.doc = std::move(s.doc);
    return out;
}

} // namespace contentgen::stagekit
