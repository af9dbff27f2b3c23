// Checks of the generated content pack that need no engine: layout bitmaps against what each
// screen places in them, button folders, catalogues, the song, the default remake, and that a
// second generation gives the same bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bmpread.h"
#include "catalogue.h"
#include "contentgen.h"
#include "glyphs.h"
#include "layout_expectations.h"
#include "paint.h"
#include "song.h"
#include "timeline.h"

namespace {

using namespace layoutcheck;

// Checks the generated content and fixture folders without the engine. Pictures are read through
// bmpread, while catalogues, timelines and glyphs go through the program's own code. Layout
// bitmaps are parsed by FindFrames, which traces each one-pixel coloured frame, erasing it as it
// goes. It groups the rectangles by colour in top-left scan order, and the button placements index
// into those groups. Further tests cover backgrounds, icons and digit cells, the catalogues, and
// the particle and cursor file layouts. They also cover the song through ffprobe and its scrambled
// fixture, the default remake's key files, the glyph table and RLE8 round trips. A final test
// regenerates the pack into a temporary folder and compares it byte for byte with the built one.
const std::string kContent = SCENORIA_CONTENT_DIR;
const std::string kFixtures = SCENORIA_FIXTURE_DIR;

bool Exists(const std::string& path)
{
    // Anything stat can reach counts, folder or file.
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// --- An independent reading of the layout rule: one-pixel frames, numbered by their top-left
// corners row by row. -----------------------------------------------------------------------

struct Rect
{
    // Inclusive edges: left 10 and right 19 give a Width of 10.
    int left, top, right, bottom;
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
};

using RectMap = std::map<uint32_t, std::vector<Rect>>;

// Works on a copy, zeroing each outline as it is traced, so later scans skip it; colour 0 is
// background. The first nonzero pixel in row order is taken as a top-left corner. The top edge
// runs right while the colour holds, and the right edge runs down from its last pixel. The bottom
// edge is then checked leftward and the left edge upward. A right edge one pixel tall, or a broken
// bottom or left edge, fails with the colour and corner. Interiors are never read, so frames may
// sit inside frames.
bool FindFrames(const bmpread::Picture& pic, RectMap* out, std::string* why)
{
    std::vector<uint32_t> px = pic.rgb;
    const int w = pic.width, h = pic.height;
    // Returns a reference so edges can be cleared in place.
    auto at = [&](int x, int y) -> uint32_t& { return px[static_cast<size_t>(y) * w + x]; };
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const uint32_t k = at(x, y);
            if (k == 0)
                continue;
            int x2 = x;
            while (x2 < w && at(x2, y) == k)
                at(x2++, y) = 0;
            // x2 stepped one past the run; this brings it back to the top edge's last pixel.
            x2--;
            int y2 = y + 1;
            while (y2 < h && at(x2, y2) == k)
                at(x2, y2++) = 0;
            y2--;
            char buf[128];
            snprintf(buf, sizeof buf, "frame of %06X at (%d, %d)", k, x, y);
            if (y2 == y) {
                *why = std::string(buf) + " has no right edge";
                return false;
            }
            // Starts at x2 - 1 because clearing the right edge already took the bottom-right
            // corner.
            for (int i = x2 - 1; i >= x; i--) {
                if (at(i, y2) != k) {
                    *why = std::string(buf) + " has a broken bottom edge";
                    return false;
                }
                at(i, y2) = 0;
            }
            // Stops short of both y and y2, whose corners the top and bottom edges cleared.
            for (int j = y2 - 1; j > y; j--) {
                if (at(x, j) != k) {
                    *why = std::string(buf) + " has a broken left edge";
                    return false;
                }
                at(x, j) = 0;
            }
            (*out)[k].push_back({x, y, x2, y2});
        }
    return true;
}

RectMap LoadLayout(const std::string& screen)
{
    bmpread::Picture pic;
    std::string why;
    RectMap rects;
    // Failures are non-fatal. An unreadable file yields an empty map, so the caller's count check
    // reports the gap.
    EXPECT_TRUE(bmpread::Load(kContent + "/art/layout/" + screen + ".bmp", &pic, &why)) << screen << ": " << why;
    if (pic.rgb.empty())
        return rects;
    // Layouts must be 24-bit 1024 by 768 pictures.
    EXPECT_EQ(pic.bits, 24) << screen;
    EXPECT_EQ(pic.width, 1024) << screen;
    EXPECT_EQ(pic.height, 768) << screen;
    EXPECT_TRUE(FindFrames(pic, &rects, &why)) << screen << ": " << why;
    return rects;
}

TEST(ContentPack, LayoutsHoldExactlyTheFramesEachScreenTakes)
{
    // Only the shared palette of layout colours may appear, and each frame must be at least two
    // pixels tall.
    const std::set<uint32_t> allowed = {W, M, G, Y, LY, C, R, GR, S};
    for (const Expected& e : kScreens) {
        const RectMap rects = LoadLayout(e.screen);
        std::map<uint32_t, size_t> counts;
        for (const auto& [colour, list] : rects) {
            EXPECT_TRUE(allowed.count(colour)) << e.screen << " uses the colour " << std::hex << colour;
            counts[colour] = list.size();
            for (const Rect& r : list)
                EXPECT_GE(r.Height(), 2) << e.screen;
        }
        // Counts must match colour by colour, so one extra or missing frame of any colour fails
        // the screen.
        EXPECT_EQ(counts, e.counts) << e.screen;
    }
}

// --- Buttons, pictures and what the screens place where ------------------------------------

// The module's catalogues, read by the program's own reader.
void LoadCatalogue(Catalogue* catalogue, const char* name)
{
    const std::string dir = kContent + "/modules/Vantrel";
    // Catalogues are read from the Vantrel module folder of the content pack.
    EXPECT_TRUE(catalogue->Load(dir.c_str(), name)) << name;
}

bmpread::Picture LoadPicture(const std::string& path)
{
    bmpread::Picture pic;
    std::string why;
    EXPECT_TRUE(bmpread::Load(path, &pic, &why)) << path << ": " << why;
    return pic;
}

void ExpectButton(const RectMap& rects, const std::string& screen, uint32_t colour, size_t index,
                  const std::string& folder)
{
    // Checks a button folder's three state pictures, 0.bmp to 2.bmp, against the index-th
    // rectangle of that colour in FindFrames' scan order.
    SCOPED_TRACE(screen + " / " + folder);
    auto it = rects.find(colour);
    ASSERT_TRUE(it != rects.end() && index < it->second.size()) << "no rectangle " << index;
    const Rect& r = it->second[index];
    for (int state = 0; state < 3; state++) {
        const bmpread::Picture pic =
            LoadPicture(kContent + "/art/textures/buttons/" + folder + "/" + std::to_string(state) + ".bmp");
        // Stops at the first unreadable state, which LoadPicture has already reported.
        if (pic.rgb.empty())
            return;
        // The picture is stretched over the rectangle: it must not look squashed.
        const double aspectPicture = static_cast<double>(pic.width) / pic.height;
        // The ratio uses the distance between edge lines, width minus one over height minus one,
        // and must match within 12%. A 101 by 51 frame gives 2.0, so a 200 by 100 picture fits,
        // while 200 by 80 (2.5) does not.
        const double aspectRect = static_cast<double>(r.Width() - 1) / (r.Height() - 1);
        EXPECT_NEAR(aspectPicture / aspectRect, 1.0, 0.12) << "state " << state;
    }
}

// One button: the screen's layout, the frame colour, the index among that colour's frames, and the
// folder under buttons.
struct Placement
{
    const char* screen;
    uint32_t colour;
    size_t index;
    std::string folder;
};

std::vector<Placement> Placements(const Catalogue& actors)
{
    // Several folders may share one rectangle, such as the two screen-mode pictures on Y frame 0.
    std::vector<Placement> p = {
        {"MainMenu", G, 0, "y_playvideo"},
        {"MainMenu", G, 1, "y_remakevideo"},
        {"MainMenu", G, 2, "y_loadversion"},
        {"MainMenu", G, 3, "y_screenoptions"},
        {"remakevideo", G, 5, "d_skins"},
        {"remakevideo", G, 6, "d_stagelayout"},
        {"remakevideo", G, 7, "y_lighting"},
        {"remakevideo", G, 12, "y_back"},
        {"remakevideo", G, 13, "y_next"},
        {"remakevideo", C, 0, "y_left"},
        {"remakevideo", C, 1, "y_right"},
        {"dl_CharacterSelection", G, 16, "y_back"},
        {"dl_CharacterSelection", G, 17, "y_accept"},
        {"dl_ChoosePersona", G, 12, "y_back"},
        {"dl_ChoosePersona", G, 13, "y_accept"},
        {"LightingSelection", G, 0, "y_lighting1"},
        {"LightingSelection", G, 1, "y_lighting2"},
        {"LightingSelection", G, 2, "y_back"},
        {"LightingSelection", G, 3, "y_accept"},
        {"PropsSelection", G, 0, "y_car"},
        {"PropsSelection", G, 1, "y_accept"},
        {"PropsSelection", GR, 0, "y_bronze"},
        {"PropsSelection", GR, 1, "y_flames"},
        {"PropsSelection", GR, 2, "y_blue"},
        {"PropsSelection", GR, 3, "y_silver"},
        {"dl_EditVideo", G, 5, "y_rewind"},
        {"dl_EditVideo", G, 6, "y_play"},
        {"dl_EditVideo", G, 7, "y_rec"},
        {"dl_EditVideo", G, 8, "y_stop"},
        {"dl_EditVideo", G, 9, "y_fastforward"},
        {"dl_EditVideo", G, 10, "y_back"},
        {"dl_EditVideo", G, 11, "y_save"},
        {"dl_EditVideo", C, 0, "y_eraseall"},
        {"dl_EditVideo", M, 0, "ctrlpos"},
        {"dl_EditVideo", M, 1, "ctrlrot"},
        {"dl_EditVideo", M, 2, "ctrlscl"},
        {"dl_EditVideo", M, 3, "ctrlreset"},
        {"dl_EditVideo", M, 4, "up"},
        {"dl_EditVideo", M, 5, "left"},
        {"dl_EditVideo", M, 6, "right"},
        {"dl_EditVideo", M, 7, "down"},
        {"dl_EditVideo", Y, 0, "play"},
        {"dl_EditVideo", Y, 1, "stop"},
        {"savevideo", G, 7, "y_exportmyvideo"},
        {"savevideo", G, 8, "y_playmyvideo"},
        {"savevideo", G, 9, "y_back"},
        {"savevideo", G, 10, "y_backtomainmenu"},
        {"loadsavedvideo", G, 7, "y_loaddefault"},
        {"loadsavedvideo", G, 8, "y_back"},
        {"playvideo", G, 0, "y_rewind"},
        {"playvideo", G, 1, "y_stop"},
        {"playvideo", G, 2, "y_play"},
        {"playvideo", G, 3, "y_fastforward"},
        {"playvideo", G, 4, "y_fullscreen"},
        {"playvideo", G, 5, "y_back"},
        {"playvideo", C, 1, "y_smallexport"},
        {"playvideo", C, 0, "y_save1"},
        {"ExportVideo", G, 0, "y_mpeg4"},
        {"ExportVideo", G, 1, "y_3gp"},
        {"ExportVideo", G, 2, "y_startpoint"},
        {"ExportVideo", G, 3, "y_myvideos"},
        {"ExportVideo", G, 4, "y_export"},
        {"ExportVideo", G, 5, "y_endpoint"},
        {"ExportVideo", G, 7, "y_back"},
        {"ExportVideo", Y, 0, "play"},
        {"ExportVideo", Y, 1, "stop"},
        {"screenoptions", G, 0, "y_small"},
        {"screenoptions", G, 1, "y_medium"},
        {"screenoptions", G, 2, "y_large"},
        {"screenoptions", G, 3, "y_back"},
        {"screenoptions", G, 4, "y_next"},
        {"screenoptions", Y, 0, "y_fullscreenmode"},
        {"screenoptions", Y, 0, "y_windowmode"},
    };
    // Scene buttons 1 to 5 take G frames 0 to 4 on both the remake and edit screens.
    for (size_t k = 0; k < 5; k++) {
        const std::string scene = "y_scene" + std::to_string(k + 1);
        p.push_back({"remakevideo", G, k, scene});
        p.push_back({"dl_EditVideo", G, k, scene});
    }
    // Each of the seven slots places its own save picture, an empty picture and a clear picture on
    // the same rectangle index. The load screen adds its slot and export pictures.
    for (size_t k = 0; k < 7; k++) {
        p.push_back({"savevideo", G, k, "y_save" + std::to_string(k + 1)});
        p.push_back({"savevideo", G, k, "y_empty"});
        p.push_back({"savevideo", Y, k, "y_clear"});
        p.push_back({"loadsavedvideo", G, k, "y_loadsaved" + std::to_string(k + 1)});
        p.push_back({"loadsavedvideo", Y, k, "y_smallexport"});
    }
    // The grids take their folders from the actors catalogue: items for the stage layout, the
    // three costume variants of each item for the costumes.
    for (int row = 0; row < actors.Count() && row < 4; row++) {
        const auto& items = actors.EntryAt(row)->items;
        for (size_t c = 0; c < items.size() && c < 4; c++)
            p.push_back({"dl_CharacterSelection", G, 4 * static_cast<size_t>(row) + c, items[c].name});
        // An entry without items gives an empty amp name, so its variants become the bare
        // suffixes.
        const std::string amp = items.empty() ? std::string() : items[0].ampName;
        const std::string variants[3] = {amp, amp + "zombie", amp + "devil"};
        for (size_t c = 0; c < 3; c++)
            p.push_back({"dl_ChoosePersona", G, 3 * row + c, variants[c]});
    }
    return p;
}

TEST(ContentPack, EveryPlacedButtonHasThreeStatePicturesThatFitItsRectangle)
{
    Catalogue actors;
    LoadCatalogue(&actors, "actors");
    std::map<std::string, RectMap> layouts;
    for (const Placement& p : Placements(actors)) {
        // Each screen's layout is parsed once and reused for every placement on it.
        if (!layouts.count(p.screen))
            layouts[p.screen] = LoadLayout(p.screen);
        ExpectButton(layouts[p.screen], p.screen, p.colour, p.index, p.folder);
    }
    // The highlight frame over camera previews.
    for (int s = 0; s < 3; s++)
        LoadPicture(kContent + "/art/textures/buttons/select/" + std::to_string(s) + ".bmp");
}

TEST(ContentPack, BackgroundsIconsAndDigits)
{
    // Menu backgrounds; each must be 4:3.
    const char* backgrounds[] = {"d_MainMenu",
                                 "remakevideo",
                                 "d_CharacterSelection",
                                 "d_CharacterSelection_nooptions",
                                 "d_ChoosePersona",
                                 "LightingSelection",
                                 "PropsSelection",
                                 "d_EditVideo",
                                 "savevideo",
                                 "LoadVideo",
                                 "PlayVideo",
                                 "ExportVideo",
                                 "screenoptions"};
    for (const char* b : backgrounds) {
        const bmpread::Picture pic = LoadPicture(kContent + "/art/textures/menus/" + b + ".bmp");
        // Cross-multiplied to stay in integers: 1024 times 3 equals 768 times 4.
        EXPECT_EQ(pic.width * 3, pic.height * 4) << b;
    }
    Catalogue locations;
    LoadCatalogue(&locations, "locations");
    ASSERT_GT(locations.Count(), 0);
    // Each location item needs a colour icon and a grey twin of the same pixel count. Grey means
    // no channel more than 8 away from its neighbour.
    for (const auto& item : locations.EntryAt(0)->items) {
        const auto colour = LoadPicture(kContent + "/art/textures/icons/misc/d_" + item.name + ".bmp");
        const auto grey = LoadPicture(kContent + "/art/textures/icons/misc/d_" + item.name + "g.bmp");
        ASSERT_EQ(colour.rgb.size(), grey.rgb.size()) << item.name;
        for (uint32_t p : grey.rgb) {
            const int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
            EXPECT_TRUE(std::abs(r - g) <= 8 && std::abs(g - b) <= 8) << item.name << " grey icon has colour";
            // After the first coloured pixel the rest of the icon is skipped, giving one failure
            // per icon.
            if (std::abs(r - g) > 8 || std::abs(g - b) > 8)
                break;
        }
    }
    Catalogue actors;
    LoadCatalogue(&actors, "actors");
    // Every item of every actors entry needs an icon, checked only for decoding.
    for (int e = 0; e < actors.Count(); e++)
        for (const auto& item : actors.EntryAt(e)->items)
            LoadPicture(kContent + "/art/textures/icons/misc/" + item.name + ".bmp");
    for (const char* name : {"y_saved", "y_videoexported", "y_pressESC", "y_nooptions", "time_pattern", "time_scrub",
                             "pattern_slider_down", "cursor_slider2", "ostrova"})
        LoadPicture(kContent + "/art/textures/icons/misc/" + name + ".bmp");

    // Eleven equal cells; the part the program shows of each (the middle half of the width,
    // three quarters of the height) holds a distinct lit pattern.
    const bmpread::Picture nums = LoadPicture(kContent + "/art/textures/misc/nums.bmp");
    ASSERT_FALSE(nums.rgb.empty());
    std::set<std::vector<bool>> seen;
    for (int v = 0; v < 11; v++) {
        std::vector<bool> lit;
        // Cell v spans v/11 to (v+1)/11 of the width, and only its middle half is sampled. With
        // width 1100, cell 0 samples x from 25 to 74.
        const int x0 = static_cast<int>((v + 0.25) / 11 * nums.width),
                  x1 = static_cast<int>((v + 0.75) / 11 * nums.width);
        // Rows from an eighth to seven eighths of the height; a sample counts as lit when its red
        // byte exceeds 160.
        for (int y = nums.height / 8; y < nums.height * 7 / 8; y++)
            for (int x = x0; x < x1; x++)
                lit.push_back(((nums.At(x, y) >> 16) & 255) > 160);
        // More than 20 lit samples, so no cell is blank.
        EXPECT_TRUE(std::count(lit.begin(), lit.end(), true) > 20) << "cell " << v;
        seen.insert(lit);
    }
    // All eleven lit patterns must differ, so no two digits read alike.
    EXPECT_EQ(seen.size(), 11u);
}

TEST(ContentPack, CataloguesNameTheBandAndTheLocationsInSceneOrder)
{
    Catalogue locations;
    LoadCatalogue(&locations, "locations");
    EXPECT_EQ(locations.Title(), "Locations");
    // Locations form a single entry whose items are the stages in scene order.
    ASSERT_EQ(locations.Count(), 1);
    std::vector<std::string> names;
    for (const auto& i : locations.EntryAt(0)->items) {
        names.push_back(i.name);
        // Each location's amp name is its name prefixed with d_.
        EXPECT_EQ(i.ampName, "d_" + i.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"castle", "graveyard", "hallway", "jail", "kitchen"}));

    // Each member's entry selects (item 0) that member and offers the whole band.
    Catalogue actors;
    LoadCatalogue(&actors, "actors");
    EXPECT_EQ(actors.Title(), "Actors");
    const std::vector<std::pair<std::string, std::string>> band = {
        {"korim_castle", "d_korim"}, {"tuvo_castle", "d_tuvo"}, {"pell_castle", "d_pell"}, {"brel_castle", "d_brel"}};
    ASSERT_EQ(static_cast<size_t>(actors.Count()), band.size());
    // Each entry must list all four members, start with its own, and pair every name with that
    // member's amp name. The set size of 4 rules out repeats.
    for (size_t e = 0; e < band.size(); e++) {
        const CatalogueEntry* entry = actors.EntryAt(static_cast<int>(e));
        const auto& items = entry->items;
        ASSERT_EQ(items.size(), 4u);
        EXPECT_EQ(items[0].name, band[e].first);
        // The entry's current selection is item 0, its own member.
        EXPECT_EQ(entry->CurrentName(), band[e].first);
        EXPECT_FALSE(entry->tag.empty());
        std::set<std::string> members;
        for (const auto& i : items) {
            members.insert(i.name);
            // Stays false unless the name and amp name match one band pair together.
            bool known = false;
            for (const auto& [actor, persona] : band)
                known |= i.name == actor && i.ampName == persona;
            EXPECT_TRUE(known) << i.name << " &" << i.ampName;
        }
        EXPECT_EQ(members.size(), 4u);
    }
    Catalogue props;
    LoadCatalogue(&props, "props");
    EXPECT_EQ(props.Title(), "Props");
    EXPECT_GT(props.Count(), 0);
}

TEST(ContentPack, ParticleFilesAndBusyCursorHaveTheirLayouts)
{
    // Each particle file's first 32-bit value is 80, and its size is 88 bytes plus the length
    // stored at offset 84.
    for (const char* name : {"smoke.par", "fire1.par", "fire2.par"}) {
        const auto b = bmpread::ReadAll(kContent + "/" + name);
        // The 88 bytes must exist before offsets 0 and 84 are read.
        ASSERT_GE(b.size(), 88u) << name;
        auto u32 = [&](size_t o) {
            return static_cast<uint32_t>(b[o] | b[o + 1] << 8 | b[o + 2] << 16 | b[o + 3] << 24);
        };
        EXPECT_EQ(u32(0), 80u) << name;
        EXPECT_EQ(b.size(), 88u + u32(84)) << name;
    }
    const auto ani = bmpread::ReadAll(kContent + "/art/textures/icons/misc/loading.ani");
    ASSERT_GE(ani.size(), 12u);
    // The cursor is a RIFF file of form ACON. Its stored size counts everything after the 8-byte
    // chunk header, so adding 8 must give the file size.
    EXPECT_EQ(std::string(ani.begin(), ani.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(ani.begin() + 8, ani.begin() + 12), "ACON");
    EXPECT_EQ(static_cast<size_t>(ani[4] | ani[5] << 8 | ani[6] << 16 | ani[7] << 24) + 8, ani.size());
}

// --- The song ------------------------------------------------------------------------------

std::map<std::string, std::string> Probe(const std::string& path)
{
    // Runs ffprobe and gathers each key=value output line into a map, with line endings stripped.
    // Lines without = are dropped, and a repeated key keeps its last value. A command that cannot
    // start, or prints nothing, gives an empty map.
    std::map<std::string, std::string> v;
    const std::string cmd = "ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,bit_rate "
                            "-show_entries format=duration -of default=noprint_wrappers=1 '" +
                            path + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return v;
    char line[256];
    while (fgets(line, sizeof line, p)) {
        std::string s = line;
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        const size_t eq = s.find('=');
        if (eq != std::string::npos)
            v[s.substr(0, eq)] = s.substr(eq + 1);
    }
    pclose(p);
    return v;
}

TEST(ContentPack, SongIsAConstantRateStereoMp3OfSixtyToNinetySeconds)
{
    const std::string mp3 = kContent + "/sounds/music02.mp3";
    auto info = Probe(mp3);
    // An empty map also covers ffprobe missing from the path.
    ASSERT_FALSE(info.empty()) << "ffprobe gave nothing for " << mp3;
    EXPECT_EQ(info["codec_name"], "mp3");
    EXPECT_EQ(info["sample_rate"], "44100");
    EXPECT_EQ(info["channels"], "2");
    EXPECT_EQ(info["bit_rate"], "128000");
    // atof gives 0 for a missing duration, which fails the lower bound.
    const double seconds = atof(info["duration"].c_str());
    EXPECT_GE(seconds, 60.0);
    EXPECT_LE(seconds, 90.0);

    // The scrambled fixture restores byte for byte.
    const auto plain = bmpread::ReadAll(mp3);
    auto scrambled = bmpread::ReadAll(kFixtures + "/music02.snd");
    ASSERT_EQ(plain.size(), scrambled.size());
    size_t same = 0;
    for (size_t i = 0; i < plain.size(); i++)
        same += plain[i] == scrambled[i];
    // Fewer than 2% of bytes may match in place: under 20000 for a 1000000-byte song.
    EXPECT_LT(same, plain.size() / 50) << "the scrambled song looks like the song";
    for (uint8_t& b : scrambled)
        b = RestoreSongByte(b);
    EXPECT_TRUE(plain == scrambled);
}

// --- The default remake --------------------------------------------------------------------

std::vector<std::pair<int, int>> ReadKeys(const std::string& path)
{
    // Reads a count, then that many time and value pairs. A short file stops early and the count
    // mismatch is reported. A missing file gives an empty list after a failed expectation.
    std::vector<std::pair<int, int>> keys;
    FILE* f = fopen(path.c_str(), "r");
    EXPECT_NE(f, nullptr) << path;
    if (!f)
        return keys;
    int n = 0;
    EXPECT_EQ(fscanf(f, "%d", &n), 1) << path;
    for (int i = 0; i < n; i++) {
        int t, v;
        if (fscanf(f, "%d %d", &t, &v) != 2)
            break;
        keys.push_back({t, v});
    }
    fclose(f);
    EXPECT_EQ(static_cast<int>(keys.size()), n) << path;
    return keys;
}

std::vector<std::pair<int, int>> TimelineKeys(const Timeline& timeline)
{
    std::vector<std::pair<int, int>> keys;
    // Turns a loaded timeline into the same pairs ReadKeys returns, so the two readings compare
    // directly.
    for (int i = 0; i < timeline.Count(); i++)
        keys.push_back({timeline.Key(i).time, timeline.Key(i).value});
    return keys;
}

TEST(ContentPack, DefaultRemakeCutsEveryLocationToTheSongWithCameraChanges)
{
    const std::string dir = kFixtures + "/mymods/music02/";
    const auto scenes = ReadKeys(dir + "scenesel_Vantrel_0.txt");
    std::set<int> shown;
    for (size_t i = 0; i < scenes.size(); i++) {
        shown.insert(scenes[i].second);
        // Scene values index the five locations, 0 to 4.
        EXPECT_TRUE(scenes[i].second >= 0 && scenes[i].second < 5);
        if (i > 0) {
            // Keys closer than 3000 would merge on loading; repeated values would be dropped.
            EXPECT_GE(scenes[i].first - scenes[i - 1].first, 3000);
            EXPECT_NE(scenes[i].second, scenes[i - 1].second);
        }
    }
    ASSERT_FALSE(scenes.empty());
    // Cuts start at time 0, all come before 1000000, and together they show all five locations.
    EXPECT_EQ(scenes[0].first, 0);
    EXPECT_LT(scenes.back().first, 1000000);
    EXPECT_EQ(shown.size(), 5u);
    // The program's timeline reads the same keys and writes the same bytes back.
    char pattern[] = "/tmp/remake_keys_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // The destructor removes the temporary folder on any exit, a failed ASSERT included.
    const struct TempFolder
    {
        std::string path;
        ~TempFolder() { std::filesystem::remove_all(path); }
    } temp{pattern};
    const std::string copy = temp.path + "/keys.txt";
    Timeline sceneTimeline;
    sceneTimeline.LoadSceneFileAt((dir + "scenesel_Vantrel_0.txt").c_str());
    EXPECT_EQ(TimelineKeys(sceneTimeline), scenes);
    EXPECT_TRUE(sceneTimeline.SaveSceneFileAt(copy.c_str()));
    // Saving must reproduce the fixture byte for byte, not just the same keys.
    EXPECT_TRUE(bmpread::ReadAll(copy) == bmpread::ReadAll(dir + "scenesel_Vantrel_0.txt"));

    for (const char* loc : {"castle", "graveyard", "hallway", "jail", "kitchen"}) {
        SCOPED_TRACE(loc);
        const auto cams = ReadKeys(dir + "camsel_" + std::string(loc) + "0.txt");
        std::set<int> used;
        for (size_t i = 0; i < cams.size(); i++) {
            used.insert(cams[i].second);
            // Camera values 0 to 3 match the four cameras each stage must have. Times must
            // strictly increase, and at least three cameras must be used.
            EXPECT_TRUE(cams[i].second >= 0 && cams[i].second < 4);
            if (i > 0) {
                EXPECT_GT(cams[i].first, cams[i - 1].first);
            }
        }
        EXPECT_GE(used.size(), 3u);
        CameraTimeline cameraTimeline;
        cameraTimeline.LoadCameraFileAt((dir + "camsel_" + std::string(loc) + "0.txt").c_str());
        EXPECT_EQ(TimelineKeys(cameraTimeline), cams);
        // The same copy path is overwritten for each location.
        EXPECT_TRUE(cameraTimeline.SaveCameraFileAt(copy.c_str()));
        EXPECT_TRUE(bmpread::ReadAll(copy) == bmpread::ReadAll(dir + "camsel_" + std::string(loc) + "0.txt"));
        for (const char* kind : {"actor_", "camedit_", "light_", "prop_"})
            EXPECT_TRUE(Exists(dir + kind + loc + "0.txt")) << kind;
        FILE* f = fopen((dir + "light_" + loc + "0.txt").c_str(), "r");
        ASSERT_NE(f, nullptr);
        float version = 0;
        EXPECT_EQ(fscanf(f, "%f", &version), 1);
        // The light file starts with the number 1.2. fscanf's float reading and the literal 1.2f
        // round to the same float, so exact equality holds.
        EXPECT_EQ(version, 1.2f);
        fclose(f);
    }
    EXPECT_TRUE(Exists(dir + "locationssel0.txt"));
    EXPECT_TRUE(Exists(dir + "misc0.txt"));
}

// --- Lettering and the compact picture form --------------------------------------------------

TEST(ContentPack, GlyphTableHasADistinctInkedGlyphForEveryVisibleCharacter)
{
    std::set<std::vector<uint8_t>> shapes;
    // Starts one past kFirstChar, which is left unchecked. Every character up to kLastChar needs
    // rows, ink columns with first no greater than last, and an advance of at least 2.
    for (int c = glyphs::kFirstChar + 1; c <= glyphs::kLastChar; c++) {
        const uint8_t* rows = glyphs::Rows(c);
        ASSERT_NE(rows, nullptr);
        shapes.insert(std::vector<uint8_t>(rows, rows + glyphs::kCellHeight));
        int first, last;
        glyphs::InkColumns(c, &first, &last);
        EXPECT_LE(first, last) << static_cast<char>(c);
        EXPECT_GE(glyphs::Advance(c), 2) << static_cast<char>(c);
    }
    // The loop visits kLastChar - kFirstChar characters, so this count means every shape is
    // distinct.
    EXPECT_EQ(shapes.size(), static_cast<size_t>(glyphs::kLastChar - glyphs::kFirstChar));
    // Codes 31 and 127, just outside the table, must have no rows.
    EXPECT_EQ(glyphs::Rows(31), nullptr);
    EXPECT_EQ(glyphs::Rows(127), nullptr);
    EXPECT_EQ(glyphs::Advance(' '), 3);
}

TEST(ContentPack, Rle8PicturesDecodeExactlyOrCloseWithManyColours)
{
    struct Case
    {
        int width, height, colours;
    };
    // Widths of 255, 256 and 300 straddle the largest count a one-byte run can hold. 4096 colours
    // exceed any 8-bit palette.
    const Case cases[] = {{1, 1, 1}, {3, 2, 3}, {255, 3, 7}, {256, 4, 256}, {300, 5, 40}, {64, 64, 4096}};
    for (const Case& c : cases) {
        contentgen::Image img(c.width, c.height);
        uint32_t seed = 12345;
        for (int y = 0; y < c.height; y++)
            for (int x = 0; x < c.width; x++) {
                // A fixed seed stepped by a linear congruential formula gives the same pixels on
                // every run.
                seed = seed * 1103515245u + 12345u;
                // Runs and single pixels mixed: every third row is flat.
                const uint32_t v =
                    (y % 3 == 0) ? static_cast<uint32_t>(y) : (seed >> 16) % static_cast<uint32_t>(c.colours);
                // Opaque alpha is set, but only the low 24 bits are compared after decoding.
                img.At(x, y) = 0xFF000000u | (v * 2654435761u & 0xFFFFFF);
            }
        bmpread::Picture pic;
        std::string why;
        ASSERT_TRUE(bmpread::Decode(contentgen::EncodeBmpRle8(img), &pic, &why))
            << c.width << "x" << c.height << ": " << why;
        ASSERT_EQ(pic.width, c.width);
        int worst = 0;
        for (int y = 0; y < c.height; y++)
            for (int x = 0; x < c.width; x++) {
                const uint32_t a = img.At(x, y) & 0xFFFFFF, b = pic.At(x, y);
                for (int s = 0; s < 24; s += 8)
                    worst =
                        std::max(worst, std::abs(static_cast<int>((a >> s) & 255) - static_cast<int>((b >> s) & 255)));
            }
        // Up to 256 colours fit the palette and must decode exactly. Beyond that, a channel may be
        // off by up to 160.
        if (c.colours <= 256) {
            EXPECT_EQ(worst, 0) << c.width << "x" << c.height;
        } else {
            EXPECT_LE(worst, 160) << c.width << "x" << c.height;
        }
    }
}

// --- Determinism ---------------------------------------------------------------------------

void ListFiles(const std::string& dir, const std::string& rel, std::vector<std::string>* out)
{
    // Lists every regular file under dir, sorted by the sort command. Each path is rel plus find's
    // path with its leading dot removed, so ./song/a.mp3 under /content becomes
    // /content/song/a.mp3. A failed popen adds nothing.
    FILE* p = popen(("cd '" + dir + "' && find . -type f | sort").c_str(), "r");
    if (!p)
        return;
    char line[1024];
    while (fgets(line, sizeof line, p)) {
        std::string s = line;
        if (!s.empty() && s.back() == '\n')
            s.pop_back();
        out->push_back(rel + s.substr(1));
    }
    pclose(p);
}

TEST(ContentPack, GeneratingAgainGivesTheSameBytes)
{
    char tmpl[] = "/tmp/contentgen_again_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string tmp = tmpl;
    // Regeneration writes into fresh content and fixture folders inside the temporary folder.
    contentgen::Context ctx{tmp + "/content", tmp + "/fixtures"};
    ASSERT_TRUE(contentgen::GenerateSong(ctx));
    ASSERT_TRUE(contentgen::GenerateCatalogues(ctx));
    ASSERT_TRUE(contentgen::GenerateMenus(ctx));
    ASSERT_TRUE(contentgen::GenerateDefaultRemake(ctx));
    std::vector<std::string> files;
    ListFiles(ctx.root, "/content", &files);
    ListFiles(ctx.fixtures, "/fixtures", &files);
    // More than 300 files must have been written.
    EXPECT_GT(files.size(), 300u);
    for (const std::string& f : files) {
        // Strips the 8-character /content or 9-character /fixtures prefix to find the built
        // counterpart. A file missing on either side reads as empty, so a pair matches only if
        // both are empty.
        const std::string built = (f.rfind("/content", 0) == 0 ? kContent + f.substr(8) : kFixtures + f.substr(9));
        EXPECT_TRUE(bmpread::ReadAll(tmp + f) == bmpread::ReadAll(built)) << f;
    }
    const int rc = system(("rm -rf '" + tmp + "'").c_str());
    // The shell clean-up of the temporary folder must succeed.
    EXPECT_EQ(rc, 0);
}

} // namespace
