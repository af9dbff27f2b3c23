/*
 * Draws the menu pictures from the screen layouts: the layout outline bitmaps, the screen
 * backgrounds, three states of each button, the camera-preview frame, location and band-member
 * icons, message badges, slider parts, the digit strip, a logo and a busy cursor. GenerateMenus
 * drives everything. For each MenuLayout it writes the outline bitmap and its backgrounds, then
 * walks the Buttons list, then writes the icons and parts. Each picture comes from a render or
 * icon function built on the paint helpers. A failed write is reported and recorded in one shared
 * ok flag, without stopping the rest. ButtonFolders gives the same Buttons list as folder names.
 */
#include "menus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "band.h"
#include "contentgen.h"
#include "cursor.h"
#include "glyphs.h"
#include "paint.h"

namespace contentgen {

namespace {

// The stage-lights theme.
constexpr Rgb kSocket = Hex(0x0A0B14);
constexpr Rgb kSocketLine = Hex(0x2A2F4A);
constexpr Rgb kAmber = Hex(0xFFB347);
constexpr Rgb kAmberDeep = Hex(0xD2691E);
constexpr Rgb kInk = Hex(0xDFE3F5);
constexpr Rgb kCaption = Hex(0xA8AED0);
// Indexed by band member, 0 to 3, in step with kBand. Button marks, member pictures and badges'
// sibling art take a member's colour from here.
constexpr Rgb kMemberColour[4] = {Hex(0xFFB347), Hex(0x4FD3FF), Hex(0xC77DFF), Hex(0x7CFF8A)};

enum class Glyph { None, Play, Stop, Rec, Forward, Rewind, FullScreen, Up, Down, Left, Right };

enum class Tint { Plain, Zombie, Devil };

// One button folder and its art. The label is centred text, the glyph an optional pictogram, the
// tint recolours the plate of states 0 and 1, and member adds a coloured dot before the text.
struct ButtonArt
{
    std::string name;
    std::string label;
    int width = 256; // 64 high; 64, 128, 256 or 512 wide
    Glyph glyph = Glyph::None;
    Tint tint = Tint::Plain;
    int member = -1; // band member colour mark
};

std::vector<ButtonArt> Buttons()
{
    std::vector<ButtonArt> b;
    // text keeps the 256 width unless one is given. icon makes a 64 px button with only a glyph
    // and no label.
    auto text = [&](const std::string& name, const std::string& label, int width = 256) {
        b.push_back({name, label, width});
    };
    auto icon = [&](const std::string& name, Glyph g) { b.push_back({name, "", 64, g}); };
    text("y_playvideo", "PLAY VIDEO");
    text("y_remakevideo", "REMAKE VIDEO");
    text("y_loadversion", "LOAD VIDEO");
    text("y_screenoptions", "SCREEN OPTIONS");
    text("y_back", "BACK");
    text("y_next", "NEXT");
    text("y_accept", "ACCEPT");
    icon("y_left", Glyph::Left);
    icon("y_right", Glyph::Right);
    for (int k = 1; k <= 5; k++)
        text("y_scene" + std::to_string(k), "SCENE " + std::to_string(k));
    text("d_stagelayout", "STAGE LAYOUT");
    text("d_skins", "COSTUMES");
    text("y_lighting", "LIGHTING");
    // Each band member gets four buttons with the same colour mark: its actor, its persona, and
    // the persona's zombie and devil variants. The upper-casing shifts each character from the
    // lower-case range, so names must hold only lower-case letters.
    for (int m = 0; m < 4; m++) {
        std::string name = kBand[m].name;
        for (char& c : name)
            c = static_cast<char>(c - 'a' + 'A');
        b.push_back({kBand[m].actor, name, 256, Glyph::None, Tint::Plain, m});
        b.push_back({std::string(kBand[m].persona), name, 256, Glyph::None, Tint::Plain, m});
        b.push_back({std::string(kBand[m].persona) + "zombie", name + " ZOMBIE", 256, Glyph::None, Tint::Zombie, m});
        b.push_back({std::string(kBand[m].persona) + "devil", name + " DEVIL", 256, Glyph::None, Tint::Devil, m});
    }
    text("y_lighting1", "STAGE LIGHTS");
    text("y_lighting2", "MOOD LIGHTS");
    text("y_car", "CAR");
    text("y_bronze", "BRONZE");
    text("y_flames", "FLAMES");
    text("y_blue", "BLUE");
    text("y_silver", "SILVER");
    text("y_save", "SAVE");
    icon("y_rec", Glyph::Rec);
    icon("y_play", Glyph::Play);
    icon("y_stop", Glyph::Stop);
    icon("y_fastforward", Glyph::Forward);
    icon("y_rewind", Glyph::Rewind);
    icon("y_fullscreen", Glyph::FullScreen);
    icon("play", Glyph::Play);
    icon("stop", Glyph::Stop);
    text("y_eraseall", "ERASE ALL");
    text("ctrlpos", "MOVE", 128);
    text("ctrlrot", "ROTATE", 128);
    text("ctrlscl", "ZOOM", 128);
    text("ctrlreset", "RESET", 128);
    icon("up", Glyph::Up);
    icon("left", Glyph::Left);
    icon("right", Glyph::Right);
    icon("down", Glyph::Down);
    // Slot buttons are 512 wide, the widest plate, to fit the long slot labels.
    for (int k = 1; k <= 7; k++)
        text("y_save" + std::to_string(k), "SLOT " + std::to_string(k), 512);
    text("y_empty", "EMPTY SLOT  -  SAVE HERE", 512);
    text("y_clear", "CLEAR", 128);
    text("y_exportmyvideo", "EXPORT VIDEO");
    text("y_playmyvideo", "PLAY VIDEO");
    text("y_backtomainmenu", "MAIN MENU");
    for (int k = 1; k <= 7; k++)
        text("y_loadsaved" + std::to_string(k), "LOAD SLOT " + std::to_string(k), 512);
    text("y_smallexport", "EXPORT", 128);
    text("y_loaddefault", "LOAD DEFAULT");
    text("y_mpeg4", "MPEG-4");
    text("y_3gp", "3GP");
    text("y_export", "EXPORT");
    text("y_startpoint", "SET START");
    text("y_endpoint", "SET END");
    text("y_myvideos", "MY VIDEOS");
    text("y_small", "SMALL");
    text("y_medium", "MEDIUM");
    text("y_large", "LARGE");
    text("y_fullscreenmode", "FULL SCREEN");
    text("y_windowmode", "WINDOW");
    return b;
}

// --- Small pictograms ---------------------------------------------------------------------

void DrawGlyph(Image& img, Glyph g, float cx, float cy, float s, Rgb c)
{
    // Every shape is placed by fractions of s around (cx, cy), so a glyph scales with s. Rec
    // ignores c and always draws in red.
    switch (g) {
    case Glyph::None:
        break;
    case Glyph::Play:
        Polygon(img, {cx - s * 0.35f, cy - s * 0.45f, cx + s * 0.45f, cy, cx - s * 0.35f, cy + s * 0.45f}, c);
        break;
    case Glyph::Stop:
        RoundRect(img, cx - s * 0.36f, cy - s * 0.36f, s * 0.72f, s * 0.72f, s * 0.08f, c, c);
        break;
    case Glyph::Rec:
        Disc(img, cx, cy, s * 0.38f, Hex(0xFF3B3B));
        break;
    case Glyph::Forward:
        Polygon(img, {cx - s * 0.5f, cy - s * 0.38f, cx, cy, cx - s * 0.5f, cy + s * 0.38f}, c);
        Polygon(img, {cx, cy - s * 0.38f, cx + s * 0.5f, cy, cx, cy + s * 0.38f}, c);
        break;
    case Glyph::Rewind:
        Polygon(img, {cx + s * 0.5f, cy - s * 0.38f, cx, cy, cx + s * 0.5f, cy + s * 0.38f}, c);
        Polygon(img, {cx, cy - s * 0.38f, cx - s * 0.5f, cy, cx, cy + s * 0.38f}, c);
        break;
    case Glyph::FullScreen: {
        // Four corner brackets. Each corner sits at distance a from the centre and gets two
        // strokes of length l pointing back toward it. With s 30, a is 12.6, l is 6.6 and the
        // stroke is 2.7 wide.
        const float a = s * 0.42f, l = s * 0.22f, w = s * 0.09f;
        for (int sx = -1; sx <= 1; sx += 2)
            for (int sy = -1; sy <= 1; sy += 2) {
                const float x = cx + static_cast<float>(sx) * a, y = cy + static_cast<float>(sy) * a;
                Line(img, x, y, x - static_cast<float>(sx) * l, y, w, c);
                Line(img, x, y, x, y - static_cast<float>(sy) * l, w, c);
            }
        break;
    }
    case Glyph::Up:
        Polygon(img, {cx, cy - s * 0.4f, cx + s * 0.42f, cy + s * 0.3f, cx - s * 0.42f, cy + s * 0.3f}, c);
        break;
    case Glyph::Down:
        Polygon(img, {cx - s * 0.42f, cy - s * 0.3f, cx + s * 0.42f, cy - s * 0.3f, cx, cy + s * 0.4f}, c);
        break;
    case Glyph::Left:
        Polygon(img, {cx - s * 0.4f, cy, cx + s * 0.3f, cy - s * 0.42f, cx + s * 0.3f, cy + s * 0.42f}, c);
        break;
    case Glyph::Right:
        Polygon(img, {cx - s * 0.3f, cy - s * 0.42f, cx + s * 0.4f, cy, cx - s * 0.3f, cy + s * 0.42f}, c);
        break;
    }
}

void DrawInstrument(Image& img, const std::string& instrument, float cx, float cy, float s, Rgb c)
{
    // The instrument string must match exactly. Anything other than microphone or drums is drawn
    // as a guitar.
    if (instrument == "microphone") {
        RoundRect(img, cx - s * 0.14f, cy - s * 0.5f, s * 0.28f, s * 0.42f, s * 0.14f, c, Scale(c, 0.7f));
        Line(img, cx, cy - s * 0.05f, cx, cy + s * 0.45f, s * 0.07f, c);
        Line(img, cx - s * 0.2f, cy + s * 0.45f, cx + s * 0.2f, cy + s * 0.45f, s * 0.07f, c);
    } else if (instrument == "drums") {
        RoundRect(img, cx - s * 0.45f, cy - s * 0.15f, s * 0.9f, s * 0.55f, s * 0.1f, Scale(c, 0.9f), Scale(c, 0.5f));
        Ring(img, cx, cy - s * 0.15f, s * 0.3f, s * 0.05f, c);
        Line(img, cx - s * 0.5f, cy - s * 0.55f, cx - s * 0.1f, cy - s * 0.25f, s * 0.05f, c);
        Line(img, cx + s * 0.5f, cy - s * 0.55f, cx + s * 0.1f, cy - s * 0.25f, s * 0.05f, c);
    } else {
        // Guitar or bass: a body and a neck; the bass has the longer neck.
        const float neck = instrument == "bass" ? 0.75f : 0.55f;
        Disc(img, cx - s * 0.12f, cy + s * 0.22f, s * 0.26f, c);
        Disc(img, cx + s * 0.06f, cy + s * 0.02f, s * 0.19f, c);
        // The neck runs up and to the right at 45 degrees from the smaller disc. With s 44, a bass
        // neck reaches about 23 px each way and a guitar's about 17.
        Line(img, cx + s * 0.06f, cy + s * 0.02f, cx + s * 0.06f + s * neck * 0.7f, cy - s * neck * 0.7f, s * 0.07f, c);
        Disc(img, cx - s * 0.05f, cy + s * 0.12f, s * 0.06f, kSocket);
    }
}

// --- Buttons -------------------------------------------------------------------------------

struct PlateLook
{
    Rgb top, bottom, border, ink;
    bool shadow;
};

// States 0 and 1 are dark plates with a shadowed label; 1 adds an amber border and white ink. Any
// other state gives the amber plate with no shadow. The zombie and devil tints blend only the two
// dark plates toward green or red.
PlateLook Look(int state, Tint tint)
{
    PlateLook look;
    switch (state) {
    case 0:
        look = {Hex(0x2B3150), Hex(0x141829), Hex(0x4A5480), kInk, true};
        break;
    case 1:
        look = {Hex(0x3F4E8C), Hex(0x1D2650), kAmber, Hex(0xFFFFFF), true};
        break;
    default:
        look = {kAmber, kAmberDeep, Hex(0xFFE3A8), Hex(0x1A1026), false};
        break;
    }
    if (state < 2 && tint == Tint::Zombie) {
        look.top = Mix(look.top, Hex(0x3E7A3A), 0.75f);
        look.bottom = Mix(look.bottom, Hex(0x10240F), 0.75f);
    } else if (state < 2 && tint == Tint::Devil) {
        look.top = Mix(look.top, Hex(0x8A1F1F), 0.75f);
        look.bottom = Mix(look.bottom, Hex(0x2A0606), 0.75f);
    }
    return look;
}

Image RenderButton(const ButtonArt& art, int state)
{
    const int w = art.width, h = 64;
    Image img(w, h, Pack(kSocket));
    const PlateLook look = Look(state, art.tint);
    // Corner radius 12 for 64 px buttons and 14 otherwise. The inner plate and the highlight use
    // radii 3 and 5 smaller, because they are inset 3 and 5 px further.
    const float r = w == 64 ? 12.0f : 14.0f;
    RoundRect(img, 1, 1, static_cast<float>(w - 2), static_cast<float>(h - 2), r, look.border, look.border);
    RoundRect(img, 4, 4, static_cast<float>(w - 8), static_cast<float>(h - 8), r - 3, look.top, look.bottom);
    // A soft highlight across the upper half of the plate.
    RoundRect(img, 6, 6, static_cast<float>(w - 12), static_cast<float>(h / 2 - 6), r - 5, Hex(0xFFFFFF), look.top,
              state == 2 ? 0.25f : 0.12f);
    // Text area with 12 px margins: a 256 button lays its label over 232 px. A member mark moves
    // the text to x 40 and narrows it to 204 px.
    int textLeft = 12, textWidth = w - 24;
    if (art.member >= 0) {
        const Rgb mc = kMemberColour[art.member];
        Disc(img, 26, 32, 9, state == 2 ? Hex(0x1A1026) : mc);
        Disc(img, 26, 32, 5, state == 2 ? mc : Scale(mc, 0.5f));
        textLeft = 40;
        textWidth = w - 52;
    }
    if (art.glyph != Glyph::None) {
        // In state 2 the glyph and the text shift 1 px right and down.
        DrawGlyph(img, art.glyph, w * 0.5f + (state == 2 ? 1.0f : 0.0f), h * 0.5f + (state == 2 ? 1.0f : 0.0f), 30,
                  look.ink);
    }
    if (!art.label.empty()) {
        TextStyle st;
        st.scale = FitScale(art.label, textWidth, 40, 3);
        // scaleY is one step above scale and capped at 4, so the letters are stretched vertically.
        st.scaleY = std::min(st.scale + 1, 4);
        st.colour = look.ink;
        st.shadow = look.shadow;
        st.shadowColour = Hex(0x05060A);
        DrawTextCentred(img, textLeft + (state == 2 ? 1 : 0), (state == 2 ? 1 : 0), textWidth, h, art.label, st);
    }
    return img;
}

// The frame shown over a camera preview: transparent inside (32-bit with alpha).
Image RenderSelect(int state)
{
    Image img(128, 128, 0x00000000);
    // State 0 is a 2 px frame at alpha 0x60. States 1 and 2 are 4 px and opaque, in amber and
    // white. Only the outer t pixels of each side are set.
    const uint32_t colour = state == 0 ? 0x60A8AED0 : (state == 1 ? 0xFFFFB347 : 0xFFFFFFFF);
    const int t = state == 0 ? 2 : 4;
    for (int y = 0; y < 128; y++)
        for (int x = 0; x < 128; x++)
            if (x < t || y < t || x >= 128 - t || y >= 128 - t)
                img.At(x, y) = colour;
    return img;
}

// --- Icons ---------------------------------------------------------------------------------

Image Tile(Rgb top, Rgb bottom)
{
    // A 128 x 128 square with a 2 px socket-coloured margin around the rounded gradient plate.
    // Location icons and member pictures start from it.
    Image img(128, 128, Pack(kSocket));
    RoundRect(img, 2, 2, 124, 124, 14, top, bottom);
    return img;
}

void TileLabel(Image& img, const std::string& text)
{
    // A translucent dark strip over rows 100 to 121 keeps the label readable over any picture.
    FillRect(img, 6, 100, 116, 22, Hex(0x000000), 0.45f);
    TextStyle st;
    st.scale = FitScale(text, 110, 16, 2);
    st.colour = kInk;
    st.shadow = true;
    DrawTextCentred(img, 6, 100, 116, 22, text, st);
}

Image LocationIcon(int k)
{
    Image img;
    // k 0 to 3 pick their own scenes and any other value gives the kitchen. k also indexes
    // kLocations for the label, so it must stay within that table.
    switch (k) {
    case 0: { // castle: towers against a violet sky
        img = Tile(Hex(0x3B2468), Hex(0x120A24));
        Disc(img, 96, 28, 12, Hex(0xF4E9C8));
        const Rgb stone = Hex(0x0B0716);
        FillRect(img, 18, 52, 92, 48, stone);
        // Three towers 38 px apart, each topped by three 6 px merlons set 9 px apart.
        for (int i = 0; i < 3; i++)
            FillRect(img, 14 + i * 38, 30, 24, 70, stone);
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                FillRect(img, 14 + i * 38 + j * 9, 24, 6, 8, stone);
        FillRect(img, 56, 76, 16, 24, Hex(0xFFB347));
        FillRect(img, 23, 46, 6, 10, Hex(0xFFB347), 0.8f);
        FillRect(img, 99, 46, 6, 10, Hex(0xFFB347), 0.8f);
        break;
    }
    case 1: { // graveyard: stones, a cross and mist
        img = Tile(Hex(0x1D3A3A), Hex(0x08110F));
        Disc(img, 30, 28, 11, Hex(0xDFF7E8));
        const Rgb stone = Hex(0x7F8C8A);
        RoundRect(img, 22, 58, 26, 40, 12, stone, Scale(stone, 0.6f));
        RoundRect(img, 76, 64, 24, 34, 11, stone, Scale(stone, 0.6f));
        FillRect(img, 58, 40, 8, 58, stone);
        FillRect(img, 48, 52, 28, 8, stone);
        GradientRect(img, 4, 86, 120, 14, Hex(0x9FE3C0), Hex(0x9FE3C0), 0.25f);
        break;
    }
    case 2: { // hallway: a corridor in perspective with doors
        img = Tile(Hex(0x4A2A14), Hex(0x140A04));
        const Rgb line = Hex(0xFFCF8A);
        Polygon(img, {50, 46, 78, 46, 78, 74, 50, 74}, Hex(0xFFE2B0));
        Line(img, 8, 8, 50, 46, 2, line);
        Line(img, 120, 8, 78, 46, 2, line);
        Line(img, 8, 100, 50, 74, 2, line);
        Line(img, 120, 100, 78, 74, 2, line);
        Polygon(img, {22, 36, 34, 46, 34, 80, 22, 88}, Hex(0x8A4B22));
        Polygon(img, {106, 36, 94, 46, 94, 80, 106, 88}, Hex(0x8A4B22));
        break;
    }
    case 3: { // jail: a barred window
        img = Tile(Hex(0x1E2A4A), Hex(0x070A14));
        RoundRect(img, 24, 18, 80, 76, 6, Hex(0x6C86C8), Hex(0x2A3A66));
        Disc(img, 82, 38, 10, Hex(0xE8F0FF));
        for (int i = 0; i < 5; i++)
            FillRect(img, 30 + i * 16, 18, 6, 76, Hex(0x0C0E16));
        FillRect(img, 24, 52, 80, 5, Hex(0x0C0E16));
        break;
    }
    default: { // kitchen: a steaming pot and a knife
        img = Tile(Hex(0x5A2E10), Hex(0x1A0C04));
        for (int i = 0; i < 3; i++)
            Line(img, 44.0f + i * 20, 44, 48.0f + i * 20, 22, 4, Hex(0xF2E8D8), 0.6f);
        RoundRect(img, 26, 52, 76, 42, 10, Hex(0xC9CED8), Hex(0x6E7480));
        FillRect(img, 16, 58, 14, 6, Hex(0x9AA0AA));
        FillRect(img, 98, 58, 14, 6, Hex(0x9AA0AA));
        FillRect(img, 20, 94, 88, 6, Hex(0xFF7A1A));
        break;
    }
    }
    std::string label = kLocations[k];
    for (char& c : label)
        c = static_cast<char>(c - 'a' + 'A');
    TileLabel(img, label);
    return img;
}

Image MemberPicture(int m)
{
    const Rgb mc = kMemberColour[m];
    Image img = Tile(Scale(mc, 0.35f), Hex(0x0A0B14));
    // A spotlight from above onto a silhouette holding the instrument.
    Polygon(img, {54, 2, 74, 2, 110, 100, 18, 100}, mc, 0.12f);
    Disc(img, 64, 34, 15, Hex(0x0A0B14));
    RoundRect(img, 38, 52, 52, 60, 18, Hex(0x0A0B14), Hex(0x0A0B14));
    Ring(img, 64, 34, 15, 2, mc);
    DrawInstrument(img, kBand[m].instrument, 64, 72, 44, mc);
    std::string label = kBand[m].name;
    for (char& c : label)
        c = static_cast<char>(c - 'a' + 'A');
    TileLabel(img, label);
    return img;
}

Image Badge(int width, const std::string& text, Rgb accent)
{
    Image img(width, 64, Pack(kSocket));
    RoundRect(img, 1, 1, static_cast<float>(width - 2), 62, 14, accent, Scale(accent, 0.6f));
    RoundRect(img, 4, 4, static_cast<float>(width - 8), 56, 11, Hex(0x1A1530), Hex(0x0A0B14));
    TextStyle st;
    // The text is fitted to the width minus 16 px on each side, then centred over the whole badge.
    st.scale = FitScale(text, width - 32, 40, 3);
    st.scaleY = std::min(st.scale + 1, 4);
    st.colour = accent;
    st.shadow = true;
    DrawTextCentred(img, 0, 0, width, 64, text, st);
    return img;
}

// Digits 0 to 9 and the separator in 11 equal cells of a 512 x 64 strip, LED style; the
// program shows the middle half of each cell's width and three quarters of its height.
Image Digits()
{
    Image img(512, 64, Pack(Hex(0x140C04)));
    const char cells[] = "0123456789:";
    for (int v = 0; v < 11; v++) {
        // Each cell is 512 / 11, about 46.5 px wide. The 5 x 7 glyph uses 4 x 6 px dots, so it is
        // 20 x 42 px, starts 10 px left of the cell centre and 11 px from the top. Cell 0 centres
        // at 23.3, so its glyph starts at 13.3. The glyph fits within the shown middle half (about
        // 23 px) and three quarters (48 px).
        const float centre = (static_cast<float>(v) + 0.5f) * 512.0f / 11.0f;
        const float left = centre - 10.0f, top = 11.0f;
        for (int gy = 0; gy < 7; gy++)
            for (int gx = 0; gx < 5; gx++) {
                const bool on = glyphs::Pixel(cells[v], gx, gy);
                // Unlit dots are still drawn, in a dark amber, so the unused segments show
                // faintly.
                const Rgb c = on ? kAmber : Hex(0x2A1A08);
                RoundRect(img, left + gx * 4.0f + 0.3f, top + gy * 6.0f + 0.4f, 3.4f, 5.2f, 1.2f, c,
                          on ? Scale(kAmber, 0.8f) : c);
            }
    }
    return img;
}

Image SliderTrack(int w, int h)
{
    Image img(w, h, Pack(Hex(0x07080F)));
    RoundRect(img, 0, 0, static_cast<float>(w), static_cast<float>(h), h * 0.4f, Hex(0x2A2F4A), Hex(0x161A2C));
    RoundRect(img, 3, h * 0.5f - 2, static_cast<float>(w - 6), 4, 2, Hex(0x050508), Hex(0x050508));
    // Ticks every 16 px from x 8. Those where x % 64 is 8 (8, 72, 136 and so on) are drawn at full
    // strength, the others at half.
    for (int x = 8; x < w - 4; x += 16)
        FillRect(img, x, h - 7, 1, 4, Hex(0x6A75A8), x % 64 == 8 ? 1.0f : 0.5f);
    return img;
}

Image SliderThumb()
{
    Image img(32, 32, Pack(kSocket));
    RoundRect(img, 6, 0, 20, 32, 6, Hex(0xFFE3A8), kAmberDeep);
    FillRect(img, 15, 4, 2, 24, Hex(0x1A1026), 0.6f);
    return img;
}

Image MakerLogo()
{
    Image img(128, 128, Pack(kSocket));
    Disc(img, 64, 54, 40, Hex(0x1D2650));
    Ring(img, 64, 54, 40, 3, kAmber);
    // An island under a rising sun.
    Disc(img, 64, 50, 14, kAmber);
    Polygon(img, {28, 70, 52, 50, 70, 62, 84, 52, 100, 70}, Hex(0x0A0B14));
    for (int i = 0; i < 3; i++)
        Line(img, 36.0f + i * 6, 76.0f + i * 6, 92.0f - i * 6, 76.0f + i * 6, 2, Hex(0x4FD3FF), 0.8f);
    TextStyle st;
    st.scale = 2;
    st.colour = kInk;
    DrawTextCentred(img, 0, 100, 128, 24, "OSTROVA", st);
    return img;
}

// --- Backgrounds ---------------------------------------------------------------------------

void StageBackdrop(Image& img)
{
    GradientRect(img, 0, 0, img.width, img.height, Hex(0x1A1236), Hex(0x040409));
    LightBeam(img, 140, -20, 0.35f, 900, 170, Hex(0x7A3CFF), 0.16f);
    LightBeam(img, 520, -40, -0.05f, 900, 150, Hex(0xFFAA33), 0.10f);
    LightBeam(img, 900, -20, -0.40f, 900, 170, Hex(0x33CCFF), 0.13f);
    // Darkens the bottom 160 rows one row at a time, with alpha rising linearly from 0 to just
    // under 0.45. Row j 80 gets 0.225.
    for (int j = 0; j < 160; j++)
        FillRect(img, 0, img.height - 160 + j, img.width, 1, Hex(0x1A0E2A), 0.45f * j / 160.0f);
}

void DecorateRegion(Image& img, const Region& r)
{
    // Viewports get a 6 px dark surround with two outlines and a black inside. Buttons and sliders
    // get a rounded socket 4 px outside and a fill 1 px outside. Icons get a faint amber glow
    // before their socket. Digit, Badge and Hidden draw nothing here; the time panel covers the
    // digits.
    switch (r.kind) {
    case RegionKind::Viewport:
        FillRect(img, r.x - 6, r.y - 6, r.w + 12, r.h + 12, Hex(0x0E1020));
        StrokeRect(img, r.x - 6, r.y - 6, r.w + 12, r.h + 12, Hex(0x3A4066));
        StrokeRect(img, r.x - 2, r.y - 2, r.w + 4, r.h + 4, Hex(0x8A94C8));
        FillRect(img, r.x, r.y, r.w, r.h, Hex(0x000000));
        break;
    case RegionKind::Button:
    case RegionKind::Slider:
        RoundRect(img, r.x - 4.0f, r.y - 4.0f, r.w + 8.0f, r.h + 8.0f, 8, kSocketLine, kSocketLine);
        FillRect(img, r.x - 1, r.y - 1, r.w + 2, r.h + 2, kSocket);
        break;
    case RegionKind::Icon:
        Disc(img, r.x + r.w * 0.5f, r.y + r.h * 0.55f, r.w * 0.75f, kAmber, 0.08f);
        RoundRect(img, r.x - 4.0f, r.y - 4.0f, r.w + 8.0f, r.h + 8.0f, 10, kSocketLine, kSocketLine);
        FillRect(img, r.x, r.y, r.w, r.h, kSocket);
        break;
    case RegionKind::Digit:
    case RegionKind::Badge:
    case RegionKind::Hidden:
        break;
    }
}

Image RenderBackground(const MenuLayout& layout, bool noOptions)
{
    // The stage backdrop is painted once, on the first call, and every background starts from a
    // copy of it.
    static const Image backdrop = [] {
        Image b(kLayoutWidth, kLayoutHeight);
        StageBackdrop(b);
        return b;
    }();
    Image img = backdrop;
    // Only titled screens get the top bar. The title sits at the left, and the brand tag is
    // right-aligned 24 px from the edge.
    if (!layout.title.empty()) {
        GradientRect(img, 0, 0, kLayoutWidth, 46, Hex(0x05050C), Hex(0x0C0A1A), 0.7f);
        GradientRect(img, 0, 46, kLayoutWidth, 2, kAmber, kAmberDeep, 0.9f);
        TextStyle st;
        st.scale = 3;
        st.colour = kAmber;
        st.dots = true;
        st.shadow = true;
        st.shadowColour = Hex(0x3A1A00);
        DrawText(img, 24, 12, layout.title, st);
        TextStyle tag;
        tag.scale = 2;
        tag.colour = kCaption;
        const std::string brand = "SCENORIA  VANTREL";
        DrawText(img, kLayoutWidth - 24 - TextWidthPx(brand, 2), 18, brand, tag);
    }
    // The time display panel behind its visible digits.
    int dl = 1 << 30, dr = -1, dt = 0, db = 0;
    for (const Region& r : layout.regions)
        if (r.kind == RegionKind::Digit) {
            dl = std::min(dl, r.x);
            dr = std::max(dr, r.x + r.w);
            dt = r.y;
            db = r.y + r.h;
        }
    if (dr > 0) {
        RoundRect(img, dl - 8.0f, dt - 6.0f, dr - dl + 16.0f, db - dt + 12.0f, 8, kSocketLine, kSocketLine);
        FillRect(img, dl - 4, dt - 2, dr - dl + 8, db - dt + 4, Hex(0x140C04));
    }
    for (const Region& r : layout.regions) {
        // Background files marked nooptions skip icons and every button except y_back. Viewports,
        // sliders and the other kinds are still decorated.
        if (noOptions && (r.kind == RegionKind::Icon || (r.kind == RegionKind::Button && r.name != "y_back")))
            continue;
        DecorateRegion(img, r);
    }
    TextStyle cap;
    cap.colour = kCaption;
    cap.shadow = true;
    for (const Caption& c : layout.captions) {
        if (noOptions)
            break; // the captions name the grid and the line-up
        cap.scale = c.scale;
        // Scale 6 and up is a heading: dotted amber letters with a warm shadow, as on the main
        // menu's scale 10 name.
        cap.dots = c.scale >= 6;
        cap.colour = c.scale >= 6 ? kAmber : kCaption;
        cap.shadowColour = c.scale >= 6 ? Hex(0x3A1A00) : Hex(0x000000);
        // A centred caption's x is its middle, so half the measured width is taken off. For
        // example, a 200 px text at x 512 starts at 412.
        const int x = c.centred ? c.x - TextWidthPx(c.text, c.scale) / 2 : c.x;
        DrawText(img, x, c.y, c.text, cap);
    }
    if (noOptions) {
        TextStyle st;
        st.scale = 3;
        st.colour = kAmber;
        st.shadow = true;
        DrawTextCentred(img, 40, 150, 760, 60, "THIS SCENE HAS NO STAGE LAYOUT", st);
        st.scale = 2;
        st.colour = kCaption;
        DrawTextCentred(img, 40, 210, 760, 40, "THE BAND KEEPS ITS PLACES HERE. GO BACK", st);
        DrawTextCentred(img, 40, 240, 760, 40, "AND PICK ANOTHER SCENE.", st);
    }
    // The vignette comes last, so it darkens the title, captions and frames along with the
    // backdrop.
    Vignette(img, 0.55f);
    return img;
}

// Returns the accumulated ok, not this write's own result. A failed write sets ok to false, and it
// stays false through every later call.
bool Write(const std::string& path, const Image& img, bool& ok)
{
    if (!WriteBmpRle8(path, img)) {
        fprintf(stderr, "contentgen: cannot write %s\n", path.c_str());
        ok = false;
    }
    return ok;
}

} // namespace

std::vector<std::string> ButtonFolders()
{
    std::vector<std::string> names;
    for (const ButtonArt& b : Buttons())
        names.push_back(b.name);
    // select is added by hand, because its frames come from RenderSelect and not from Buttons.
    names.push_back("select");
    return names;
}

Image RenderLayout(const MenuLayout& layout)
{
    Image img(kLayoutWidth, kLayoutHeight, 0xFF000000);
    for (const Region& r : layout.regions) {
        // Each region becomes a 1 px outline in its own colour, with full alpha, on black. Pixels
        // go through At unchecked, so each frame must lie inside the 1024 x 768 layout.
        const uint32_t c = 0xFF000000u | r.colour;
        for (int x = r.x; x < r.x + r.w; x++) {
            img.At(x, r.y) = c;
            img.At(x, r.y + r.h - 1) = c;
        }
        for (int y = r.y; y < r.y + r.h; y++) {
            img.At(r.x, y) = c;
            img.At(r.x + r.w - 1, y) = c;
        }
    }
    return img;
}

bool GenerateMenus(const Context& ctx)
{
    bool ok = true;
    const std::string art = ctx.root + "/art";
    for (const MenuLayout& layout : MenuLayouts()) {
        // Layouts are written as 24-bit BMP, which keeps each frame colour as given. The other
        // pictures go through WriteBmpRle8.
        if (!WriteBmp(art + "/layout/" + layout.name + ".bmp", RenderLayout(layout), 24)) {
            fprintf(stderr, "contentgen: cannot write the layout %s\n", layout.name.c_str());
            ok = false;
        }
        for (const std::string& bg : layout.backgrounds)
            Write(art + "/textures/menus/" + bg, RenderBackground(layout, bg.find("nooptions") != std::string::npos),
                  ok);
    }
    const std::string buttons = art + "/textures/buttons/";
    // Three files per button, 0.bmp to 2.bmp, one for each state that Look knows.
    for (const ButtonArt& b : Buttons())
        for (int s = 0; s < 3; s++)
            Write(buttons + b.name + "/" + std::to_string(s) + ".bmp", RenderButton(b, s), ok);
    for (int s = 0; s < 3; s++) {
        // The select frames are written as 32-bit BMP, so their alpha is kept.
        if (!WriteBmp(buttons + "select/" + std::to_string(s) + ".bmp", RenderSelect(s), 32))
            ok = false;
    }
    const std::string icons = art + "/textures/icons/misc/";
    for (int k = 0; k < 5; k++) {
        // Each location icon is written in colour first, then desaturated in place and written
        // again with a g suffix. The order matters, because Desaturate changes the same image.
        Image icon = LocationIcon(k);
        Write(icons + "d_" + kLocations[k] + ".bmp", icon, ok);
        Desaturate(icon, 0.55f);
        Write(icons + "d_" + kLocations[k] + "g.bmp", icon, ok);
    }
    for (int m = 0; m < 4; m++)
        Write(icons + kBand[m].actor + ".bmp", MemberPicture(m), ok);
    Write(icons + "y_saved.bmp", Badge(512, "SAVED", Hex(0x7CFF8A)), ok);
    Write(icons + "y_videoexported.bmp", Badge(512, "VIDEO EXPORTED", Hex(0x7CFF8A)), ok);
    Write(icons + "y_pressESC.bmp", Badge(512, "PRESS ESC TO LEAVE FULL SCREEN", kAmber), ok);
    Write(icons + "y_nooptions.bmp", Badge(256, "NO OPTIONS", kCaption), ok);
    Write(icons + "time_pattern.bmp", SliderTrack(512, 32), ok);
    Write(icons + "time_scrub.bmp", SliderThumb(), ok);
    Write(icons + "pattern_slider_down.bmp", SliderTrack(256, 32), ok);
    Write(icons + "cursor_slider2.bmp", SliderThumb(), ok);
    Write(icons + "ostrova.bmp", MakerLogo(), ok);
    Write(art + "/textures/misc/nums.bmp", Digits(), ok);
    // The busy cursor bytes are written unchanged to loading.ani.
    const auto cursor = BusyCursor();
    if (!WriteFile(icons + "loading.ani", cursor.data(), cursor.size()))
        ok = false;
    return ok;
}

} // namespace contentgen
