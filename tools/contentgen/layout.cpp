/*
 * Describes each menu screen as data: the coloured frames of its layout bitmap, each tagged with a
 * kind and usually a name, plus the background files drawn from it, its title and its captions.
 * One function per screen fills a MenuLayout through the helpers R and Placeholders. MenuLayouts
 * gathers them into one list, built once. Coordinates are pixels of the 1024 x 768 layout. Every
 * frame must lie inside it, because RenderLayout writes each frame's edges through At without
 * bounds checks.
 */
#include "layout.h"

#include "band.h"

namespace contentgen {

namespace {

using K = RegionKind;

// Builds one frame. The name defaults to empty, which the unnamed frames such as viewports, icons
// and the cyan squares use.
Region R(uint32_t colour, int x, int y, int w, int h, K kind, std::string name = {})
{
    return Region{colour, x, y, w, h, kind, std::move(name)};
}

// Four small frames of a colour that a screen takes but never shows.
void Placeholders(std::vector<Region>& r, uint32_t colour, int x, int y, int count)
{
    // Frames are 4 x 4 and start 6 px apart. With count 4 at x 996 they cover 996 to 1017, with 2
    // px gaps between them.
    for (int i = 0; i < count; i++)
        r.push_back(R(colour, x + i * 6, y, 4, 4, K::Hidden));
}

MenuLayout MainMenu()
{
    // The braces fill name, backgrounds, title, regions and captions in that order. The empty
    // title means this background gets no title bar.
    MenuLayout m{"MainMenu", {"d_MainMenu.bmp"}, "", {}, {}};
    const char* buttons[4] = {"y_playvideo", "y_remakevideo", "y_loadversion", "y_screenoptions"};
    // Four stacked buttons 96 px apart: tops at 232, 328, 424 and 520. Each is 72 high, which
    // leaves 24 px between them.
    for (int k = 0; k < 4; k++)
        m.regions.push_back(R(kGrey, 64, 232 + k * 96, 288, 72, K::Button, buttons[k]));
    m.regions.push_back(R(kWhite, 440, 200, 544, 408, K::Viewport));
    // Scale 10 on the first caption gives it the dotted amber heading style, because the
    // background renderer switches style at scale 6 and above. All four captions are centred on
    // their x.
    m.captions = {{512, 48, 10, "VANTREL", true},
                  {512, 136, 3, "THE MUSIC VIDEO REMAKE", true},
                  {712, 624, 2, "ON STAGE", true},
                  {512, 736, 2, "F1 - F5 SWITCH SCENES WHILE YOU RECORD", true}};
    return m;
}

MenuLayout RemakeVideo()
{
    MenuLayout m{"remakevideo", {"remakevideo.bmp"}, "REMAKE VIDEO", {}, {}};
    auto& r = m.regions;
    // Five scene buttons 188 px apart, at x 40, 228, 416, 604 and 792. The last one ends at 967.
    for (int k = 0; k < 5; k++)
        r.push_back(R(kGrey, 40 + k * 188, 96, 176, 44, K::Button, "y_scene" + std::to_string(k + 1)));
    r.push_back(R(kGrey, 672, 300, 288, 72, K::Button, "d_skins"));
    r.push_back(R(kGrey, 672, 396, 288, 72, K::Button, "d_stagelayout"));
    r.push_back(R(kGrey, 672, 492, 288, 72, K::Button, "y_lighting"));
    Placeholders(r, kGrey, 996, 640, 4);
    r.push_back(R(kGrey, 672, 712, 144, 36, K::Button, "y_back"));
    r.push_back(R(kGrey, 832, 712, 144, 36, K::Button, "y_next"));
    // Each icon sits under its scene button, 40 px in from the button's left edge. That centres a
    // 96 px icon in a 176 px button.
    for (int k = 0; k < 5; k++)
        r.push_back(R(kLightYellow, 40 + k * 188 + 40, 156, 96, 96, K::Icon));
    // Cyan 28 px squares at both screen edges: the one at x 6 ends at 33, the one at x 990 ends at
    // 1017. They come in pairs at two heights, 96 and 180.
    r.push_back(R(kCyan, 6, 96, 28, 28, K::Hidden));
    r.push_back(R(kCyan, 990, 96, 28, 28, K::Hidden));
    r.push_back(R(kCyan, 6, 180, 28, 28, K::Hidden));
    r.push_back(R(kCyan, 990, 180, 28, 28, K::Hidden));
    r.push_back(R(kWhite, 40, 280, 576, 432, K::Viewport));
    m.captions = {{672, 276, 2, "CHANGE THE SCENE"}, {40, 724, 2, "PICK A SCENE, THEN DRESS ITS STAGE"}};
    return m;
}

MenuLayout CharacterSelection()
{
    // Two backgrounds come from this layout. The one whose file name contains nooptions is drawn
    // with only the back button decorated, and with a message in place of the captions.
    MenuLayout m{"dl_CharacterSelection",
                 {"d_CharacterSelection.bmp", "d_CharacterSelection_nooptions.bmp"},
                 "STAGE LAYOUT",
                 {},
                 {}};
    auto& r = m.regions;
    // Row r offers the items of catalogue entry r: its own member first, then the others.
    for (int row = 0; row < 4; row++) {
        // c counts columns and restarts for each row. The lambda captures c and row by reference,
        // so each call moves one column right: x 176, 348, 520, 692. For example, row 2 lists
        // members 2, 0, 1 and 3.
        int c = 0;
        auto cell = [&](int member) {
            r.push_back(R(kGrey, 176 + c++ * 172, 108 + row * 60, 160, 40, K::Button, kBand[member].actor));
        };
        cell(row);
        // Inside this loop m is the member index and hides the layout, so the regions are reached
        // through r.
        for (int m = 0; m < 4; m++)
            if (m != row)
                cell(m);
    }
    r.push_back(R(kGrey, 40, 712, 144, 36, K::Button, "y_back"));
    r.push_back(R(kGrey, 840, 712, 144, 36, K::Button, "y_accept"));
    // The line-up as seen from above: back, left, right, front.
    r.push_back(R(kLightYellow, 248, 372, 96, 96, K::Icon));
    r.push_back(R(kLightYellow, 112, 452, 96, 96, K::Icon));
    r.push_back(R(kLightYellow, 384, 452, 96, 96, K::Icon));
    r.push_back(R(kLightYellow, 248, 532, 96, 96, K::Icon));
    r.push_back(R(kWhite, 560, 372, 424, 318, K::Viewport));
    // The left captions at y 120, 180, 240 and 300 fall inside the four rows, whose tops are 108,
    // 168, 228 and 288, so row 0 is labelled FRONT. The centred captions use the line-up icons'
    // centres (x 296, 160, 432), sitting just above the back icon and just below the others.
    m.captions = {{40, 120, 2, "FRONT"},        {40, 180, 2, "LEFT"},        {40, 240, 2, "RIGHT"},
                  {40, 300, 2, "BACK"},         {296, 348, 2, "BACK", true}, {160, 560, 2, "LEFT", true},
                  {432, 560, 2, "RIGHT", true}, {296, 640, 2, "FRONT", true}};
    return m;
}

MenuLayout ChoosePersona()
{
    MenuLayout m{"dl_ChoosePersona", {"d_ChoosePersona.bmp"}, "COSTUMES", {}, {}};
    auto& r = m.regions;
    // A 4 x 3 grid: the row picks the band member and the column the costume. Columns start at
    // 368, 584 and 800. The NORMAL, ZOMBIE and DEVIL captions are centred at x + 100 of each
    // column.
    for (int row = 0; row < 4; row++)
        for (int c = 0; c < 3; c++)
            r.push_back(R(kGrey, 368 + c * 216, 150 + row * 72, 200, 50, K::Button,
                          std::string(kBand[row].persona) + kCostumeSuffix[c]));
    r.push_back(R(kGrey, 40, 712, 144, 36, K::Button, "y_back"));
    r.push_back(R(kGrey, 840, 712, 144, 36, K::Button, "y_accept"));
    r.push_back(R(kWhite, 24, 150, 320, 240, K::Viewport));
    m.captions = {{468, 120, 2, "NORMAL", true},
                  {684, 120, 2, "ZOMBIE", true},
                  {900, 120, 2, "DEVIL", true},
                  {40, 440, 2, "EACH MEMBER HAS THREE COSTUMES."},
                  {40, 470, 2, "PICK ONE PER ROW AND ACCEPT."}};
    return m;
}

MenuLayout LightingSelection()
{
    MenuLayout m{"LightingSelection", {"LightingSelection.bmp"}, "LIGHTING", {}, {}};
    auto& r = m.regions;
    r.push_back(R(kGrey, 720, 176, 256, 64, K::Button, "y_lighting1"));
    r.push_back(R(kGrey, 720, 272, 256, 64, K::Button, "y_lighting2"));
    r.push_back(R(kGrey, 40, 712, 144, 36, K::Button, "y_back"));
    r.push_back(R(kGrey, 840, 712, 144, 36, K::Button, "y_accept"));
    // The cyan pairs line up with the tops of the two lighting buttons, one square at each screen
    // edge.
    r.push_back(R(kCyan, 6, 176, 28, 28, K::Hidden));
    r.push_back(R(kCyan, 990, 176, 28, 28, K::Hidden));
    r.push_back(R(kCyan, 6, 272, 28, 28, K::Hidden));
    r.push_back(R(kCyan, 990, 272, 28, 28, K::Hidden));
    r.push_back(R(kWhite, 40, 120, 640, 480, K::Viewport));
    m.captions = {
        {720, 144, 2, "CHOOSE A LOOK"}, {720, 360, 2, "THE PREVIEW SHOWS THE"}, {720, 386, 2, "SCENE AS IT PLAYS."}};
    return m;
}

MenuLayout PropsSelection()
{
    MenuLayout m{"PropsSelection", {"PropsSelection.bmp"}, "PROPS", {}, {}};
    auto& r = m.regions;
    r.push_back(R(kGrey, 640, 120, 224, 56, K::Button, "y_car"));
    r.push_back(R(kGrey, 840, 712, 144, 36, K::Button, "y_accept"));
    const char* options[4] = {"y_bronze", "y_flames", "y_blue", "y_silver"};
    // Green option buttons at y 200, 272, 344 and 416, each 56 high. The last ends at 471, above
    // the badge at 520. This screen has no captions and no y_back.
    for (int k = 0; k < 4; k++)
        r.push_back(R(kGreen, 640, 200 + k * 72, 224, 56, K::Button, options[k]));
    r.push_back(R(kRed, 640, 520, 256, 64, K::Badge, "y_nooptions"));
    // These cyan pairs line up with y_car at 120 and with the first option at 200.
    r.push_back(R(kCyan, 6, 120, 28, 28, K::Hidden));
    r.push_back(R(kCyan, 990, 120, 28, 28, K::Hidden));
    r.push_back(R(kCyan, 6, 200, 28, 28, K::Hidden));
    r.push_back(R(kCyan, 990, 200, 28, 28, K::Hidden));
    r.push_back(R(kWhite, 40, 120, 560, 420, K::Viewport));
    return m;
}

MenuLayout EditVideo()
{
    MenuLayout m{"dl_EditVideo", {"d_EditVideo.bmp"}, "EDIT VIDEO", {}, {}};
    auto& r = m.regions;
    // The main view and the five thumbnails below it share a right edge: 16 + 640 and 16 + 4 x 130
    // + 120 both come to 656.
    r.push_back(R(kWhite, 16, 56, 640, 480, K::Viewport));
    for (int k = 0; k < 5; k++)
        r.push_back(R(kWhite, 16 + k * 130, 552, 120, 90, K::Viewport));
    for (int k = 0; k < 5; k++)
        r.push_back(R(kGrey, 680, 76 + k * 48, 160, 40, K::Button, "y_scene" + std::to_string(k + 1)));
    const char* transport[5] = {"y_rewind", "y_play", "y_rec", "y_stop", "y_fastforward"};
    for (int k = 0; k < 5; k++)
        r.push_back(R(kGrey, 680 + k * 68, 336, 56, 56, K::Button, transport[k]));
    r.push_back(R(kGrey, 680, 712, 144, 36, K::Button, "y_back"));
    r.push_back(R(kGrey, 864, 712, 144, 36, K::Button, "y_save"));
    const char* modes[4] = {"ctrlpos", "ctrlrot", "ctrlscl", "ctrlreset"};
    for (int k = 0; k < 4; k++)
        r.push_back(R(kMagenta, 856 + (k % 2) * 80, 76 + (k / 2) * 44, 72, 36, K::Button, modes[k]));
    // The four arrows form a cross around about (932, 238). Up and down share x 912; left and
    // right share y 218.
    r.push_back(R(kMagenta, 912, 172, 40, 40, K::Button, "up"));
    r.push_back(R(kMagenta, 866, 218, 40, 40, K::Button, "left"));
    r.push_back(R(kMagenta, 958, 218, 40, 40, K::Button, "right"));
    r.push_back(R(kMagenta, 912, 264, 40, 40, K::Button, "down"));
    r.push_back(R(kCyan, 680, 420, 160, 40, K::Button, "y_eraseall"));
    r.push_back(R(kYellow, 16, 660, 32, 32, K::Button, "play"));
    r.push_back(R(kYellow, 56, 660, 32, 32, K::Button, "stop"));
    r.push_back(R(kYellow, 100, 660, 556, 32, K::Slider, "time"));
    for (int k = 0; k < 8; k++)
        r.push_back(R(kYellow, 16 + k * 22, 708, 20, 40, k < 6 ? K::Digit : K::Hidden));
    m.captions = {{680, 56, 2, "SCENES"},
                  {856, 56, 2, "CAMERA"},
                  {680, 316, 2, "TRANSPORT"},
                  {200, 716, 2, "RECORD: PRESS REC, THEN"},
                  {200, 738, 2, "CLICK A CAMERA OR PRESS F1-F5"}};
    return m;
}

MenuLayout SaveVideo()
{
    MenuLayout m{"savevideo", {"savevideo.bmp"}, "SAVE VIDEO", {}, {}};
    auto& r = m.regions;
    for (int k = 0; k < 7; k++)
        r.push_back(R(kGrey, 40, 110 + k * 60, 384, 48, K::Button, "y_save" + std::to_string(k + 1)));
    for (int k = 0; k < 7; k++)
        r.push_back(R(kYellow, 440, 110 + k * 60, 96, 48, K::Button, "y_clear"));
    r.push_back(R(kGrey, 40, 560, 224, 56, K::Button, "y_exportmyvideo"));
    r.push_back(R(kGrey, 288, 560, 224, 56, K::Button, "y_playmyvideo"));
    r.push_back(R(kGrey, 40, 712, 144, 36, K::Button, "y_back"));
    r.push_back(R(kGrey, 800, 712, 184, 46, K::Button, "y_backtomainmenu"));
    r.push_back(R(kWhite, 584, 110, 400, 300, K::Viewport));
    r.push_back(R(kRed, 584, 430, 400, 50, K::Badge, "y_saved"));
    return m;
}

MenuLayout LoadSavedVideo()
{
    MenuLayout m{"loadsavedvideo", {"LoadVideo.bmp"}, "LOAD VIDEO", {}, {}};
    auto& r = m.regions;
    for (int k = 0; k < 7; k++)
        r.push_back(R(kGrey, 40, 110 + k * 60, 384, 48, K::Button, "y_loadsaved" + std::to_string(k + 1)));
    for (int k = 0; k < 7; k++)
        r.push_back(R(kYellow, 440, 110 + k * 60, 96, 48, K::Button, "y_smallexport"));
    r.push_back(R(kGrey, 40, 560, 256, 64, K::Button, "y_loaddefault"));
    r.push_back(R(kGrey, 40, 712, 144, 36, K::Button, "y_back"));
    r.push_back(R(kWhite, 584, 110, 400, 300, K::Viewport));
    m.captions = {{584, 440, 2, "SAVED REMAKES SHOW HERE."},
                  {584, 470, 2, "THE DEFAULT REMAKE IS ALWAYS"},
                  {584, 496, 2, "THERE."}};
    return m;
}

MenuLayout PlayVideo()
{
    MenuLayout m{"playvideo", {"PlayVideo.bmp"}, "", {}, {}};
    auto& r = m.regions;
    // The empty title gives this background no title bar. The 768 x 576 viewport keeps the 4:3
    // shape of the other views.
    r.push_back(R(kCyan, 16, 8, 256, 32, K::Badge, "slot"));
    r.push_back(R(kYellow, 384, 8, 256, 32, K::Badge, "y_pressESC"));
    r.push_back(R(kWhite, 128, 48, 768, 576, K::Viewport));
    const char* transport[5] = {"y_rewind", "y_stop", "y_play", "y_fastforward", "y_fullscreen"};
    for (int k = 0; k < 5; k++)
        r.push_back(R(kGrey, 376 + k * 68, 648, 56, 56, K::Button, transport[k]));
    r.push_back(R(kCyan, 752, 648, 112, 56, K::Button, "y_smallexport"));
    r.push_back(R(kGrey, 40, 712, 144, 36, K::Button, "y_back"));
    return m;
}

MenuLayout ExportVideo()
{
    MenuLayout m{"ExportVideo", {"ExportVideo.bmp"}, "EXPORT VIDEO", {}, {}};
    auto& r = m.regions;
    r.push_back(R(kWhite, 16, 56, 640, 480, K::Viewport));
    // Named Hidden regions: the screen takes these frames, but the background draws nothing behind
    // them.
    r.push_back(R(kGrey, 680, 76, 152, 38, K::Hidden, "y_mpeg4"));
    r.push_back(R(kGrey, 848, 76, 152, 38, K::Hidden, "y_3gp"));
    r.push_back(R(kGrey, 16, 600, 160, 40, K::Button, "y_startpoint"));
    r.push_back(R(kGrey, 680, 600, 152, 38, K::Button, "y_myvideos"));
    r.push_back(R(kGrey, 848, 601, 152, 38, K::Button, "y_export"));
    r.push_back(R(kGrey, 496, 602, 160, 40, K::Button, "y_endpoint"));
    // One 4 x 4 frame at x 1016, covering 1016 to 1019, just inside the 1024 width.
    Placeholders(r, kGrey, 1016, 700, 1);
    r.push_back(R(kGrey, 680, 712, 144, 36, K::Button, "y_back"));
    r.push_back(R(kYellow, 16, 552, 32, 32, K::Button, "play"));
    r.push_back(R(kYellow, 56, 552, 32, 32, K::Button, "stop"));
    r.push_back(R(kYellow, 100, 552, 556, 32, K::Slider, "time"));
    for (int k = 0; k < 8; k++)
        r.push_back(R(kYellow, 240 + k * 22, 600, 20, 40, k < 6 ? K::Digit : K::Hidden));
    r.push_back(R(kRed, 680, 200, 320, 40, K::Badge, "y_videoexported"));
    m.captions = {{680, 140, 2, "SET THE START AND END"},
                  {680, 166, 2, "POINTS (45 S AT MOST),"},
                  {680, 260, 2, "THEN PRESS EXPORT."},
                  {680, 286, 2, "F10 MAILS THE VIDEO."}};
    return m;
}

MenuLayout ScreenOptions()
{
    MenuLayout m{"screenoptions", {"screenoptions.bmp"}, "SCREEN OPTIONS", {}, {}};
    auto& r = m.regions;
    const char* sizes[3] = {"y_small", "y_medium", "y_large"};
    for (int k = 0; k < 3; k++)
        r.push_back(R(kGrey, 112 + k * 288, 280, 224, 56, K::Button, sizes[k]));
    r.push_back(R(kGrey, 40, 712, 144, 36, K::Button, "y_back"));
    r.push_back(R(kGrey, 840, 712, 144, 36, K::Button, "y_next"));
    r.push_back(R(kYellow, 384, 456, 256, 64, K::Button, "y_fullscreenmode"));
    m.captions = {{512, 236, 3, "SIZE", true},
                  {512, 412, 3, "DISPLAY", true},
                  {512, 560, 2, "F6 SWITCHES BETWEEN WINDOW AND FULL SCREEN", true}};
    return m;
}

} // namespace

const std::vector<MenuLayout>& MenuLayouts()
{
    // Built on the first call and kept for the program's life. The list order is the order in
    // which GenerateMenus writes the screens.
    static const std::vector<MenuLayout> layouts = {
        MainMenu(),  RemakeVideo(), CharacterSelection(), ChoosePersona(), LightingSelection(), PropsSelection(),
        EditVideo(), SaveVideo(),   LoadSavedVideo(),     PlayVideo(),     ExportVideo(),       ScreenOptions()};
    return layouts;
}

} // namespace contentgen
