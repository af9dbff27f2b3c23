// The jail: a cell block with barred cells on both sides of a concrete walkway, bunks and
// buckets in the cells, moonlight through barred windows, swinging lamps, a guard's desk and
// one cell door creaking to and fro.
#include <cmath>

#include "stagekit.h"

namespace contentgen::stagekit {

namespace {

// Each texel starts from a noise value blended between two tones. A second noise layer adds stains
// on top. Thin crack lines and slab joints are then dimmed to 70% of the colour they had.
Canvas Concrete()
{
    Canvas c(128, 128);
    c.Paint([](float u, float v) {
        const float n = Fbm(u * 4, v * 4, 4, 5, 151);
        Rgb s = Mix(Hex(0x5a5852), Hex(0x8a877e), n);
        const float stain = Fbm(u * 3 + 5, v * 3, 3, 4, 152);
        s = Mix(s, Hex(0x3a3026), Smooth(0.62f, 0.8f, stain) * 0.6f);
        // Crack lines are the narrow contour band where this noise lies within 0.004 of 0.5, so
        // they wander across the slab instead of running straight.
        if (std::fabs(Fbm(u * 2, v * 2, 2, 4, 153) - 0.5f) < 0.004f)
            s = s * 0.7f;
        // Scaling by 2 before fmod puts two joints in each unit of u and v, at 0 and 0.5. That
        // gives a two-by-two slab pattern per texture repeat.
        if (std::fmod(u * 2, 1.0f) < 0.008f || std::fmod(v * 2, 1.0f) < 0.008f)
            s = s * 0.7f; // slab joints
        return s;
    });
    return c;
}

// u is split into eight stripe periods with 30% of each period in the stripe colour. Noise then
// varies the brightness, and a separate noise layer above 0.68 mixes in a half-strength stain.
Canvas Mattress()
{
    Canvas c(64, 64);
    c.Paint([](float u, float v) {
        const bool stripe = std::fmod(u * 8, 1.0f) < 0.3f;
        Rgb s = stripe ? Hex(0x6a7288) : Hex(0xc8c0a8);
        s = s * (0.8f + 0.3f * Fbm(u * 4, v * 4, 4, 3, 154));
        if (Fbm(u * 3, v * 3 + 2, 3, 3, 155) > 0.68f)
            s = Mix(s, Hex(0x7a6a3a), 0.5f);
        return s;
    });
    return c;
}

// Paint runs before the fills, so the red stripes and the emblem are drawn over the noisy base
// rather than under it.
Canvas Sign()
{
    Canvas c(64, 32, Hex(0xd8c8a0));
    c.Paint([](float u, float v) { return Hex(0xd8c8a0) * (0.8f + 0.3f * Fbm(u * 4, v * 2, 4, 3, 156)); });
    // A plate with two red stripes and an oval emblem.
    c.FillRect(4, 4, 60, 8, Hex(0x8a1a14));
    c.FillRect(4, 24, 60, 28, Hex(0x8a1a14));
    // The inner ellipse in the plate colour cuts into the dark one and leaves a ring. With radii 9
    // by 6 outside and 6 by 3.5 inside, the ring is 3 wide at the sides and 2.5 at top and bottom.
    c.FillEllipse(32, 16, 9, 6, Hex(0x1a1a1a));
    c.FillEllipse(32, 16, 6, 3.5f, Hex(0xd8c8a0));
    return c;
}

// A run of vertical bars between z0 and z1 at x, with flat rails.
void Bars(MeshBuilder& mb, int iron, float x, float z0, float z1, float spacing)
{
    // Sets the material once, so the posts and rails below all use iron.
    mb.SetMaterial(iron);
    // n is the number of gaps and is at least 1, so a span shorter than spacing still gets bars at
    // both ends. For example, a cell-front half of 95 at spacing 17 gives n = 5, which is six bars
    // 19 apart. A door of 88 at spacing 15 also gives n = 5, which is six bars 17.6 apart.
    const int n = std::max(1, static_cast<int>((z1 - z0) / spacing));
    LatheUv uv;
    uv.vScale = 60;
    // i runs to n inclusive, so the first and last bars sit exactly on z0 and z1.
    for (int i = 0; i <= n; i++) {
        const float z = z0 + (z1 - z0) * i / n;
        // Push and Pop bracket each bar, so its translation applies to that cylinder only and does
        // not pile up across the loop.
        mb.Push(M4::Translation({x, 0, z}));
        // The 250 top meets the brick band that BuildJail starts at y 250 above the cell fronts.
        mb.Cylinder(1.8f, 1.8f, 0, 250, 6, false, uv);
        mb.Pop();
    }
    BoxUv buv;
    buv.texel = 40;
    // The three rails, at y 8, 120 and 240, are each 6 high and 5 thick, and span the whole z0 to
    // z1 run.
    for (float y : {8.0f, 120.0f, 240.0f})
        mb.Box({x - 2.5f, y, z0}, {x + 2.5f, y + 6, z1}, buv);
}

} // namespace

// Builds the jail stage in a fixed order. Textures come first, then the materials that name them,
// then the mesh frames under the ground frame, then markers, cameras and lights. Last, the scene
// document is moved into the result.
StageData BuildJail()
{
    StageData out;
    out.name = "jail";
    out.ascii = false;
    SceneDoc s;
    s.ambientTint = {1.0f, 0.85f, 0.7f};
    // This must come first, because every frame added later is parented to the ground index it
    // returns.
    const int ground = BeginStage(s, "jail");

    {
        // The file names pushed here are the ones the materials below refer to, so a rename has to
        // change both places.
        out.textures.push_back(Tex("concrete.bmp", TextureFile::Bmp, Concrete()));
        Canvas brick = tex::StoneBlocks(256, 16, 4, Hex(0x8a4a36), Hex(0x5a5448), 161);
        tex::Grime(brick, 0.45f, 162);
        out.textures.push_back(Tex("brick.dds", TextureFile::Dds, brick));
        out.textures.push_back(Tex("iron.bmp", TextureFile::Bmp, tex::Metal(64, Hex(0x4a4c50), 0.55f, 163)));
        out.textures.push_back(Tex("mattress.bmp", TextureFile::Bmp, Mattress()));
        out.textures.push_back(Tex("wood.bmp", TextureFile::Bmp, tex::Planks(64, 3, Hex(0x5a4028), 164)));
        out.textures.push_back(Tex("sign.tga", TextureFile::Tga, Sign()));
        out.textures.push_back(Tex("steel.bmp", TextureFile::Bmp, tex::Metal(64, Hex(0x6a6e74), 0.2f, 165)));
    }
    const int mFloor = s.Material("jail_floor", "concrete.bmp", {1, 1, 1}, 0.85f);
    const int mBrick = s.Material("jail_brick", "brick.dds", {1, 1, 1}, 0.8f);
    // The ceiling reuses the floor texture, darkened by a 0.7 tint.
    const int mCeiling = s.Material("jail_ceiling", "concrete.bmp", {0.7f, 0.7f, 0.7f}, 0.8f);
    const int mIron = s.Material("jail_iron", "iron.bmp", {1, 1, 1}, 0.8f);
    const int mMattress = s.Material("jail_mattress", "mattress.bmp", {1, 1, 1}, 0.85f);
    const int mWood = s.Material("jail_wood", "wood.bmp", {1, 1, 1}, 0.8f);
    const int mSign = s.Material("jail_sign", "sign.tga", {1, 1, 1}, 0.9f);
    const int mSteel = s.Material("jail_steel", "steel.bmp", {1, 1, 1}, 0.8f);
    // Glow materials with an empty texture name rely only on their colour.
    const int mMoon = s.Glow("jail_moonlight", "", Hex(0x8aa0d8));
    const int mBulb = s.Glow("jail_bulb", "", Hex(0xfff0b0));

    // The room spans x from -650 to 650, z from -1050 to 1300, and is 460 high. The cell fronts
    // stand at x = ±250, leaving a 500-wide walkway. Six cells of 300 run from z -600 to 600 on
    // each side.
    const float X = 650, W = 250, Z0 = -1050, Z1 = 1300, H = 460, cellZ0 = -600, cell = 300;
    const int cells = 6;
    {
        MeshBuilder mb;
        mb.SetMaterial(mFloor);
        mb.Grid(-X, Z0, X, Z1, 0, 6, 10, 250);
        mb.SetMaterial(mSteel);
        // The drain disc is lifted half a unit so it does not coincide with the floor grid.
        mb.Disc({0, 0.5f, 250}, 22, 16, 40);
        s.AddMeshFrame("floor", ground, mb);
    }
    {
        MeshBuilder mb;
        mb.SetMaterial(mBrick);
        const float tx = 200;
        // Each wall gets the normal facing into the room, so the faces are seen from inside.
        mb.Wall({-X, 0, Z0}, {-X, 0, Z1}, H, {1, 0, 0}, tx, 8, 2);
        mb.Wall({X, 0, Z0}, {X, 0, Z1}, H, {-1, 0, 0}, tx, 8, 2);
        mb.Wall({-X, 0, Z0}, {X, 0, Z0}, H, {0, 0, 1}, tx, 6, 2);
        mb.Wall({-X, 0, Z1}, {X, 0, Z1}, H, {0, 0, -1}, tx, 6, 2);
        BoxUv uv;
        uv.texel = tx;
        for (float side : {-1.0f, 1.0f}) {
            // Partitions between the cells and the wall above the bars.
            for (int k = 0; k <= cells; k++) {
                // k runs from 0 to cells inclusive, giving seven partitions at z -600, -300, …,
                // 600. Each is 20 thick and centred on a cell boundary.
                const float z = cellZ0 + k * cell;
                mb.Box({side < 0 ? -X : W, 0, z - 10}, {side < 0 ? -W : X, H, z + 10}, uv, true);
            }
            // The brick band runs from y 250 to the ceiling across all six cells. It is 20 thick,
            // at x -262 to -242 on the left and 242 to 262 on the right.
            mb.Box({side < 0 ? -W - 12 : W - 8, 250, cellZ0}, {side < 0 ? -W + 8 : W + 12, H, cellZ0 + cells * cell},
                   uv, true);
        }
        mb.SetMaterial(mCeiling);
        // Covers the whole floor area at height H.
        CeilingGrid(mb, -X, Z0, X, Z1, H, 6, 10, 250);
        s.AddMeshFrame("walls", ground, mb);
    }
    // Cell fronts: fixed bars either side of each door opening.
    const float door = 90;
    {
        MeshBuilder mb;
        for (float side : {-1.0f, 1.0f})
            for (int k = 0; k < cells; k++) {
                // Insetting by 10 clears half a partition's thickness. For k = 0 this gives z0
                // -590, z1 -310 and mid -450, so the door gap spans -495 to -405.
                const float z0 = cellZ0 + k * cell + 10, z1 = cellZ0 + (k + 1) * cell - 10;
                const float mid = (z0 + z1) / 2;
                // side * W puts the bars on the cell-front plane, -250 or 250.
                Bars(mb, mIron, side * W, z0, mid - door / 2, 17);
                Bars(mb, mIron, side * W, mid + door / 2, z1, 17);
            }
        s.AddMeshFrame("bars", ground, mb);
    }
    // Cell doors: hinged bar panels; most shut, one open, one swinging.
    {
        // n counts across both sides, so the doors are named cell_door1 to cell_door12: left cells
        // first, then right.
        int n = 0;
        for (float side : {-1.0f, 1.0f})
            for (int k = 0; k < cells; k++) {
                const float z0 = cellZ0 + k * cell + 10, z1 = cellZ0 + (k + 1) * cell - 10;
                // The hinge is the low-z edge of the door gap. The door mesh is built from local z
                // 0 to 88, so placed at the hinge it stops 2 short of the 90 gap.
                const float hinge = (z0 + z1) / 2 - door / 2;
                MeshBuilder mb;
                Bars(mb, mIron, 0, 0, door - 2, 15);
                mb.SetMaterial(mSteel);
                BoxUv uv;
                uv.texel = 30;
                // The lock box sits at local z 76 to 86, near the free edge and away from the
                // hinge.
                mb.Box({-4, 100, door - 14}, {4, 118, door - 4}, uv);
                // Of the twelve doors only left cell 3 is open and right cell 2 swings, so the
                // other ten stay at yaw 0.
                const bool open = side < 0 && k == 3;
                const bool swinging = side > 0 && k == 2;
                // The door mesh has its hinge edge on its local origin, and the yaw is set through
                // the frame transform only. The open door turns 70° with its sign taken from side.
                const float yaw = open ? side * Deg(70) : 0.0f;
                ++n;
                const int f = s.AddMeshFrame("cell_door" + std::to_string(n), ground, mb,
                                             M4::RotY(yaw) * M4::Translation({side * W, 0, hinge}));
                // The swinging door rests at yaw 0 and is keyed ±28° about y, two periods per
                // clip.
                if (swinging)
                    SwingKeys(s, f, {0, Deg(28), 0}, 2, 0);
            }
    }
    // Cell furniture: bunks, buckets, high barred windows.
    {
        MeshBuilder mb;
        for (float side : {-1.0f, 1.0f})
            for (int k = 0; k < cells; k++) {
                // zc is the centre of cell k along z. For example, k = 0 gives -450.
                const float zc = cellZ0 + (k + 0.5f) * cell;
                // The bunk stands 45 in from the outer wall. On the left that puts it at x -605.
                const float xw = side * (X - 45);
                BoxUv uv;
                uv.texel = 40;
                mb.SetMaterial(mIron);
                // There are four legs 55 high. The iron frame top lies between y 40 and 45, and
                // the mattress sits from 45 to 58, inset 4 at the sides and 5 at the ends.
                for (float dz : {-95.0f, 95.0f})
                    for (float dx : {-40.0f, 40.0f})
                        mb.Box({xw + dx - 2, 0, zc + dz - 2}, {xw + dx + 2, 55, zc + dz + 2}, uv);
                mb.Box({xw - 42, 40, zc - 97}, {xw + 42, 45, zc + 97}, uv);
                mb.SetMaterial(mMattress);
                BoxUv muv;
                muv.texel = 100;
                mb.Box({xw - 38, 45, zc - 92}, {xw + 38, 58, zc + 92}, muv);
                // Bucket.
                mb.SetMaterial(mSteel);
                // The bucket stands 70 inside the cell front, at x ±320, and 100 toward +z from
                // the cell centre.
                mb.Push(M4::Translation({side * (W + 70), 0, zc + 100}));
                // The profile points are (radius, height): a flat base at 0.5 flaring from 13 to
                // 15 at the 30 rim, with a thin lip back to 14.5.
                mb.Lathe({{0, 0.5f}, {13, 0.5f}, {15, 30}, {14.5f, 30}}, 12);
                mb.Pop();
                // Window high in the outer wall.
                mb.SetMaterial(mMoon);
                // The pane sits 1 in from the outer wall, spans 70 along z and y 270 to 330, and
                // its normal -side faces into the cell.
                const float wx = side * (X - 1);
                const float uv4[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
                mb.FlatQuad({wx, 330, zc - 35}, {wx, 330, zc + 35}, {wx, 270, zc + 35}, {wx, 270, zc - 35},
                            {-side, 0, 0}, uv4);
                mb.SetMaterial(mIron);
                // The three bars stand 3 further in from the pane and reach 2 beyond it at top and
                // bottom.
                for (float dz : {-20.0f, 0.0f, 20.0f})
                    Rod(mb, {wx - side * 3, 268, zc + dz}, {wx - side * 3, 332, zc + dz}, 1.6f, 6);
            }
        s.AddMeshFrame("cells", ground, mb);
    }
    // Guard's desk by the door, the heavy steel door at the far end and a sign above it.
    {
        MeshBuilder mb;
        mb.SetMaterial(mWood);
        BoxUv uv;
        uv.texel = 80;
        // The desk is centred at x 160, z -760, toward the Z0 end. Its top is 140 by 70 at y 72 to
        // 78, on legs inset 6.
        const V3 d{160, 0, -760};
        mb.Box(d + V3{-70, 72, -35}, d + V3{70, 78, 35}, uv);
        for (float dx : {-64.0f, 64.0f})
            for (float dz : {-29.0f, 29.0f})
                mb.Box(d + V3{dx - 3, 0, dz - 3}, d + V3{dx + 3, 72, dz + 3}, uv);
        // This is the chair beside the desk: a seat from dz 50 to 95 at y 45 to 49, and a back
        // board at dz 91 to 95 rising to 100.
        mb.Box(d + V3{-25, 45, 50}, d + V3{25, 49, 95}, uv);
        mb.Box(d + V3{-25, 49, 91}, d + V3{25, 100, 95}, uv);
        for (float dx : {-22.0f, 22.0f})
            for (float dz : {52.0f, 92.0f})
                mb.Box(d + V3{dx - 2, 0, dz - 2}, d + V3{dx + 2, 45, dz + 2}, uv);
        mb.SetMaterial(mSteel);
        BoxUv suv;
        suv.texel = 0;
        // The steel door is 180 wide, 240 high and 8 deep against the Z1 wall, so the sign at y
        // 260 to 320 clears its top by 20.
        mb.Box({-90, 0, Z1 - 8}, {90, 240, Z1}, suv);
        mb.SetMaterial(mSign);
        const float uv4[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        mb.FlatQuad({-70, 320, Z1 - 2}, {70, 320, Z1 - 2}, {70, 260, Z1 - 2}, {-70, 260, Z1 - 2}, {0, 0, -1}, uv4);
        // Keys on a hook above the desk.
        mb.SetMaterial(mIron);
        // RotX by 90° stands the small ring on edge. Its closed profile has radius 5 to 6 and
        // height ±1, and it is placed 2 off the Z0 wall at height 170.
        mb.Push(M4::Translation({300, 170, Z0 + 2}) * M4::RotX(kPi / 2));
        mb.Lathe({{5, -1}, {6, -1}, {6, 1}, {5, 1}, {5, -1}}, 12, LatheUv(), 0.2f);
        mb.Pop();
        s.AddMeshFrame("fittings", ground, mb);
    }
    // Lamps over the walkway, clear of the band's shots; the far one swings.
    {
        int n = 0;
        for (float z : {-800.0f, 850.0f}) {
            MeshBuilder mb;
            mb.SetMaterial(mSteel);
            // A drop of 150 hangs each shade from the ceiling down to y 310.
            const float drop = H - 310;
            Rod(mb, {0, 0, 0}, {0, -drop, 0}, 0.8f, 6);
            mb.Push(M4::Translation({0, -drop, 0}));
            mb.Lathe({{0, 0}, {5, 0}, {26, -22}, {27, -24}}, 16, LatheUv(), 0.4f);
            // The reversed profile adds the inner faces, so the shade is seen from below as well
            // as from outside.
            mb.Lathe(Reversed({{0, 0}, {5, 0}, {26, -22}, {27, -24}}), 16, LatheUv(), 0.4f);
            mb.Pop();
            mb.SetMaterial(mBulb);
            // The bulb centre sits at local y -168, which is world y 292 once the frame is placed
            // at height H.
            mb.Ellipsoid({0, -drop - 18, 0}, {6, 7, 6}, 10, 6);
            ++n;
            // The frame sits at the ceiling point, which is why the mesh above is built downward
            // from its origin.
            const int f = s.AddMeshFrame("lamp" + std::to_string(n), ground, mb, M4::Translation({0, H, z}));
            // n == 2 is the lamp at z 850.
            if (n == 2)
                SwingKeys(s, f, {Deg(8), 0, Deg(5)}, 3, 0.5f);
        }
    }

    // There is one slot per band member in marker order, each with a position and a look-at point.
    // All four look toward z -900, the end where the cameras are.
    const Slot slots[4] = {
        {{0, 0, -110}, {0, 0, -900}},
        {{-125, 0, 80}, {-40, 0, -900}},
        {{125, 0, 80}, {40, 0, -900}},
        {{0, 0, 430}, {0, 0, -900}},
    };
    AddMarkers(s, ground, slots);

    const float a = kStageClipStart, b = kStageClipEnd;
    // Each camera takes four path points and one aim point.
    s.AddCamera("Cam_Block", {{0, 250, -830}, {-130, 225, -770}, {0, 205, -700}, {130, 225, -770}}, {0, 130, 160},
                0.62f, a, b);
    s.AddCamera("Cam_Cell", {{-430, 150, -150}, {-390, 140, -200}, {-350, 160, -170}, {-400, 165, -110}},
                {-60, 130, 70}, 0.6f, a, b);
    s.AddCamera("Cam_High", {{220, 370, -500}, {150, 380, -330}, {60, 375, -420}, {170, 365, -560}}, {0, 90, 160},
                0.62f, a, b);
    s.AddCamera("Cam_Low", {{70, 45, -380}, {-60, 55, -360}, {-20, 60, -420}, {60, 50, -430}}, {0, 175, 110}, 0.64f, a,
                b);

    // Light names come from z + 1000, giving lamp_light200 and lamp_light1850. Height 285 is just
    // below the bulb centres at 292.
    for (float z : {-800.0f, 850.0f})
        s.AddLight("lamp_light" + std::to_string(static_cast<int>(z + 1000)), 0, {0, 285, z}, {0, -1, 0},
                   {1.0f, 0.9f, 0.65f}, 800);
    // The moonlight is given a direction only; its position is left empty.
    s.AddLight("moonlight", 2, {}, {0.5f, -0.6f, 0.2f}, {0.4f, 0.5f, 0.8f}, 0);

    out.doc = std::move(s.doc);
    return out;
}

} // namespace contentgen::stagekit
