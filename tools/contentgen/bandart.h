// The band's pictures: where each body part and instrument part lies in its atlas, and the
// painters that dress a member in one of the three costumes.
#pragma once

#include <cstdint>
#include <string>

#include "textures3d.h"

namespace contentgen::bandart {

// A part of an atlas in texture coordinates.
struct Rect
{
    float u0, v0, u1, v1;
};

// Body atlas, 256 x 128.
constexpr int kBodyW = 256, kBodyH = 128;
extern const Rect kHead, kTorso, kArm, kLeg, kSkin, kShoe, kHorn, kHat, kHair, kStubble, kCoat;
// Instrument atlas, 128 x 64.
constexpr int kGearW = 128, kGearH = 64;
extern const Rect kBodyFront, kBodyBack, kNeck, kHeadstock, kPickup, kMetal, kShell, kDrumHead, kCymbal, kStick, kSeat,
    kMicBody, kGrille;

enum class Hair { Long, Beanie, Mohawk, Slick };
enum class Top { Jacket, Flannel, Tank, Coat };
enum class Costume { Normal = 0, Zombie = 1, Devil = 2 };

// A member's everyday colours (0xRRGGBB).
struct Palette
{
    uint32_t skin, hair, eyes, top, accent, pants, shoes, trim, extra;
    Top style;
};

// The body atlas of one costume.
TextureFile PaintBody(const std::string& name, const Palette& p, Hair hair, Costume costume, uint32_t seed);
// The instrument atlas of one costume; instrument 0 guitar, 1 bass, 2 drums, 3 microphone.
TextureFile PaintGear(const std::string& name, int instrument, Costume costume);

} // namespace contentgen::bandart
