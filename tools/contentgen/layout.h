// The menu screens as designed: every framed region of each layout bitmap, with what the
// screen puts there, and the lettering of each screen's background.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace contentgen {

constexpr int kLayoutWidth = 1024;
constexpr int kLayoutHeight = 768;

// Frame colours of the layout bitmaps (0xRRGGBB).
enum : uint32_t {
    kWhite = 0xFFFFFF,
    kMagenta = 0xFF00FF,
    kGrey = 0x808080,
    kYellow = 0xFFFF00,
    kLightYellow = 0xFFFF80,
    kCyan = 0x80FFFF,
    kRed = 0xFF0000,
    kGreen = 0x00FF00,
    kSilver = 0xC0C0C0,
};

enum class RegionKind {
    Viewport, // a 3D view
    Button,   // a button; name is its folder
    Icon,     // a picture spot (location icon, band member)
    Digit,    // one cell of the time display
    Slider,   // a slider track
    Badge,    // a message picture shown for a while
    Hidden,   // a region the screen takes but never shows: no decoration
};

struct Region
{
    uint32_t colour;
    int x, y, w, h; // the frame covers x..x+w-1, y..y+h-1
    RegionKind kind;
    std::string name;
};

struct Caption
{
    int x, y;
    int scale;
    std::string text;
    bool centred = false; // x is then the centre
};

struct MenuLayout
{
    std::string name;                     // layout file art/layout/<name>.bmp
    std::vector<std::string> backgrounds; // art/textures/menus/<file> drawn from this layout
    std::string title;
    std::vector<Region> regions;
    std::vector<Caption> captions;
};

const std::vector<MenuLayout>& MenuLayouts();

} // namespace contentgen
