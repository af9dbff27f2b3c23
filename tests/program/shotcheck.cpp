// Checks a screenshot of the program against its layout bitmap and pictures.
//   shotcheck rect LAYOUT RRGGBB N [W H]            prints "x y w h" of the colour's frame N (scaled
//                                                   as the engine scales it to a W x H back buffer)
//   shotcheck picture SHOT LAYOUT RRGGBB N PICTURE  the picture fills frame N (stretched)
//   shotcheck marks SHOT LAYOUT RRGGBB N PICTURE    the picture's bright marks (its text and
//                                                   border) show in frame N, each within a pixel
//   shotcheck background SHOT LAYOUT BACKGROUND     the background shows away from the frames and
//                                                   right around the white frames (the viewports)
//   shotcheck differ SHOT1 SHOT2 LAYOUT RRGGBB N    prints how many pixels inside frame N differ
//                                                   between the two screenshots
//   shotcheck area SHOT1 SHOT2 X Y W H              prints how many pixels of the box differ
//   shotcheck differ SHOT1 SHOT2 LAYOUT RRGGBB N SHARE  at least SHARE (0..1) of the samples of
//                                                   frame N differ between the two screenshots
//   shotcheck uniform SHOT LAYOUT RRGGBB N [SHARE]  frame N shows one colour (black, say): at least
//                                                   SHARE (0.98) of its samples are near its first
//   shotcheck band SHOT LAYOUT RRGGBB N [SHARE]     no band of the clear colour (black) crosses
//                                                   frame N: no run of whole rows or whole columns
//                                                   as high or wide as SHARE (0.04) of the frame
//                                                   shows black; prints the widest run's share
//   shotcheck red SHOT LAYOUT RRGGBB N              prints how many pixels inside frame N show the
//                                                   red of the screens' notices
//   shotcheck returns LAYOUT RRGGBB N SHOT...       frame N never shows again what an earlier
//                                                   screenshot showed once one between them had left
//                                                   that picture (the same picture: under 1% of the
//                                                   samples differ; another: at least 5% do); prints
//                                                   how often it changed from one screenshot to the next
// Frames are found as the engine finds them: one-pixel rectangles, top-left first, row by row.
// A screenshot of another size than the layout has its frames scaled as the engine scales them.
// Exit status 0 when the check holds, 1 with a reason on stderr otherwise, 2 on bad use.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "contentgen/bmpread.h"

namespace {

struct Rect
{
    int x, y, w, h;
};

using bmpread::Picture;

bool ReadBmp(const std::string& path, Picture* p)
{
    std::string why;
    if (bmpread::Decode(bmpread::ReadAll(path), p, &why))
        return true;
    fprintf(stderr, "shotcheck: %s: %s\n", path.c_str(), why.c_str());
    return false;
}

// A binary PPM (P6, maxval 255) as written by xwin.
bool ReadPpm(const std::string& path, Picture* p)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        fprintf(stderr, "shotcheck: cannot open %s\n", path.c_str());
        return false;
    }
    int w = 0, h = 0, maxval = 0;
    const bool header = fscanf(f, "P6 %d %d %d", &w, &h, &maxval) == 3 && fgetc(f) != EOF;
    if (!header || w <= 0 || h <= 0 || w > 8192 || h > 8192 || maxval != 255) {
        fclose(f);
        fprintf(stderr, "shotcheck: %s is not a P6 picture\n", path.c_str());
        return false;
    }
    std::vector<unsigned char> bytes(static_cast<size_t>(w) * h * 3);
    const bool full = fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    fclose(f);
    if (!full) {
        fprintf(stderr, "shotcheck: %s is cut short\n", path.c_str());
        return false;
    }
    p->width = w;
    p->height = h;
    p->rgb.resize(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < p->rgb.size(); i++)
        p->rgb[i] = static_cast<uint32_t>(bytes[3 * i] << 16 | bytes[3 * i + 1] << 8 | bytes[3 * i + 2]);
    return true;
}

std::vector<Rect> Frames(Picture layout, uint32_t colour)
{
    std::vector<Rect> found;
    auto is = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < layout.width && y < layout.height && layout.At(x, y) == colour;
    };
    auto erase = [&](int x, int y) { layout.rgb[static_cast<size_t>(y) * layout.width + x] = 0; };
    for (int y = 0; y < layout.height; y++)
        for (int x = 0; x < layout.width; x++) {
            if (!is(x, y))
                continue;
            int w = 0, h = 1;
            while (is(x + w, y))
                w++;
            while (is(x + w - 1, y + h))
                h++;
            for (int i = 0; i < w; i++)
                erase(x + i, y), erase(x + i, y + h - 1);
            for (int j = 0; j < h; j++)
                erase(x, y + j), erase(x + w - 1, y + j);
            found.push_back(Rect{x, y, w, h});
        }
    return found;
}

bool Near(uint32_t a, uint32_t b, int tolerance)
{
    for (int shift = 0; shift <= 16; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance)
            return false;
    }
    return true;
}

bool FrameOf(const Picture& layout, const char* colour, const char* index, Rect* out)
{
    const std::vector<Rect> frames = Frames(layout, static_cast<uint32_t>(strtoul(colour, nullptr, 16)));
    const int n = atoi(index);
    if (n < 0 || n >= static_cast<int>(frames.size())) {
        fprintf(stderr, "shotcheck: the layout has %zu frames of %s, not %d\n", frames.size(), colour, n + 1);
        return false;
    }
    *out = frames[static_cast<size_t>(n)];
    return true;
}

// The frame as the engine lays it out on a width x height back buffer.
Rect ScaleFrame(const Rect& r, const Picture& layout, int width, int height)
{
    if (layout.width == width && layout.height == height)
        return r;
    const float sx = static_cast<float>(width) / static_cast<float>(layout.width);
    const float sy = static_cast<float>(height) / static_cast<float>(layout.height);
    return Rect{static_cast<int>(static_cast<float>(r.x) * sx), static_cast<int>(static_cast<float>(r.y) * sy),
                static_cast<int>(static_cast<float>(r.w) * sx), static_cast<int>(static_cast<float>(r.h) * sy)};
}

std::vector<Rect> ScaleFrames(std::vector<Rect> frames, const Picture& layout, int width, int height)
{
    for (Rect& r : frames)
        r = ScaleFrame(r, layout, width, height);
    return frames;
}

constexpr int kTolerance = 40;
// Share of samples that must match: filtered text edges may land a pixel apart. Another
// picture of the same button matches far fewer (a fifth or less).
constexpr double kMatchShare = 0.8;

int CheckPicture(const Picture& shot, const Rect& r, const Picture& picture)
{
    int samples = 0, matches = 0;
    for (int j = 1; j < 12; j++)
        for (int i = 1; i < 24; i++) {
            const int dx = (r.w - 2) * i / 24, dy = (r.h - 2) * j / 12;
            const int px = dx * picture.width / (r.w - 1), py = dy * picture.height / (r.h - 1);
            samples++;
            if (Near(shot.At(r.x + dx, r.y + dy), picture.At(px, py), kTolerance))
                matches++;
        }
    if (matches >= kMatchShare * samples)
        return 0;
    fprintf(stderr, "shotcheck: only %d of %d samples of the frame at %d,%d match the picture\n", matches, samples, r.x,
            r.y);
    return 1;
}

// A picture's bright pixels (any channel at least this) are its marks: text, borders.
constexpr uint32_t kMarkLevel = 0x80;
// Share of the marks that must show: a picture drawn smaller than it is loses some of its thin
// strokes and gradient borders. Marks that are not drawn show far fewer (a sixth or less).
constexpr double kMarkShare = 0.5;

bool Bright(uint32_t c)
{
    return ((c >> 16) & 0xFF) >= kMarkLevel || ((c >> 8) & 0xFF) >= kMarkLevel || (c & 0xFF) >= kMarkLevel;
}

// The picture stretched over the frame: each of its marks has a pixel of its colour in the
// screenshot within one pixel (a stretched picture may land a pixel apart). A dark picture
// matches any dark place; its marks tell whether it is drawn there.
int CheckMarks(const Picture& shot, const Rect& r, const Picture& picture)
{
    int marks = 0, found = 0;
    for (int dy = 1; dy < r.h - 1; dy++)
        for (int dx = 1; dx < r.w - 1; dx++) {
            const uint32_t want = picture.At(dx * picture.width / r.w, dy * picture.height / r.h);
            if (!Bright(want))
                continue;
            marks++;
            bool near = false;
            for (int j = -1; j <= 1 && !near; j++)
                for (int i = -1; i <= 1 && !near; i++)
                    near = Near(shot.At(r.x + dx + i, r.y + dy + j), want, kTolerance);
            found += near ? 1 : 0;
        }
    if (marks > 0 && found >= kMarkShare * marks)
        return 0;
    fprintf(stderr, "shotcheck: only %d of the picture's %d marks show in the frame at %d,%d\n", found, marks, r.x,
            r.y);
    return 1;
}

// Every frame of the layout, whatever its colour.
std::vector<Rect> AllFrames(const Picture& layout)
{
    std::vector<uint32_t> colours;
    for (uint32_t c : layout.rgb)
        if (c != 0 && std::find(colours.begin(), colours.end(), c) == colours.end())
            colours.push_back(c);
    std::vector<Rect> all;
    for (uint32_t c : colours) {
        const std::vector<Rect> f = Frames(layout, c);
        all.insert(all.end(), f.begin(), f.end());
    }
    return all;
}

int CheckBackground(const Picture& shot, const Picture& layout, const Picture& background)
{
    constexpr int kMargin = 4;
    const std::vector<Rect> frames = ScaleFrames(AllFrames(layout), layout, shot.width, shot.height);
    const std::vector<Rect> views = ScaleFrames(Frames(layout, 0xFFFFFF), layout, shot.width, shot.height);
    auto near = [&](int x, int y) {
        for (const Rect& v : frames)
            if (x >= v.x - kMargin && y >= v.y - kMargin && x < v.x + v.w + kMargin && y < v.y + v.h + kMargin)
                return true;
        return false;
    };
    auto matchesWithin = [&](int x, int y, int tolerance) {
        return Near(shot.At(x, y),
                    background.At(x * background.width / shot.width, y * background.height / shot.height), tolerance);
    };
    auto matches = [&](int x, int y) { return matchesWithin(x, y, kTolerance); };
    // Close to the viewports the background is dark: a viewport drawn too large would show
    // its black there, which only a tight tolerance tells apart. The background may be drawn
    // filtered, up to half a pixel off: compare with the mean of the four pixels around.
    constexpr int kRingTolerance = 12;
    constexpr int kRingDistance = 3;
    // On a scaled layout the ring keeps its distance in layout pixels, one more for filtering.
    const float scale = std::max(static_cast<float>(shot.width) / static_cast<float>(layout.width),
                                 static_cast<float>(shot.height) / static_cast<float>(layout.height));
    const int ringDistance = shot.width == layout.width && shot.height == layout.height
                                 ? kRingDistance
                                 : static_cast<int>(kRingDistance * scale + 0.5f) + 1;
    auto ringMatches = [&](int x, int y) {
        const int bx = std::max(1, x * background.width / shot.width),
                  by = std::max(1, y * background.height / shot.height);
        uint32_t mean = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            const uint32_t sum = (background.At(bx, by) >> shift & 0xFF) + (background.At(bx - 1, by) >> shift & 0xFF) +
                                 (background.At(bx, by - 1) >> shift & 0xFF) +
                                 (background.At(bx - 1, by - 1) >> shift & 0xFF);
            mean |= (sum / 4) << shift;
        }
        return Near(shot.At(x, y), mean, kRingTolerance) || matchesWithin(x, y, kRingTolerance);
    };
    // Away from every frame the background shows.
    int out = 0, outMatch = 0;
    for (int y = 4; y < shot.height; y += 8)
        for (int x = 4; x < shot.width; x += 8)
            if (!near(x, y)) {
                out++;
                outMatch += matches(x, y);
            }
    bool ok = true;
    if (out == 0 || outMatch < kMatchShare * out) {
        fprintf(stderr, "shotcheck: only %d of %d samples away from the frames show the background\n", outMatch, out);
        ok = false;
    }
    // Just outside each white frame the background shows: the viewport covers its frame only.
    for (const Rect& v : views) {
        int ring = 0, ringMatch = 0;
        for (int x = v.x; x < v.x + v.w; x += 4) {
            for (int y : {v.y - ringDistance, v.y + v.h - 1 + ringDistance})
                if (y >= 0 && y < shot.height)
                    ring++, ringMatch += ringMatches(x, y);
        }
        for (int y = v.y; y < v.y + v.h; y += 4) {
            for (int x : {v.x - ringDistance, v.x + v.w - 1 + ringDistance})
                if (x >= 0 && x < shot.width)
                    ring++, ringMatch += ringMatches(x, y);
        }
        if (ringMatch < kMatchShare * ring) {
            fprintf(stderr, "shotcheck: around the viewport at %d,%d only %d of %d samples show the background\n", v.x,
                    v.y, ringMatch, ring);
            ok = false;
        }
    }
    return ok ? 0 : 1;
}

// Samples inside the frame, and those whose colours differ by more than the tolerance.
struct Sampled
{
    int samples = 0, differing = 0;
    double Share() const { return samples > 0 ? static_cast<double>(differing) / samples : 0.0; }
};

Sampled SampleDiffer(const Picture& a, const Picture& b, const Rect& r)
{
    Sampled s;
    for (int y = r.y + 2; y < r.y + r.h - 2; y += 4)
        for (int x = r.x + 2; x < r.x + r.w - 2; x += 4) {
            s.samples++;
            if (!Near(a.At(x, y), b.At(x, y), kTolerance))
                s.differing++;
        }
    return s;
}

// Share of samples inside the frame whose colours differ by more than the tolerance.
int CheckDiffer(const Picture& a, const Picture& b, const Rect& r, double share)
{
    const Sampled s = SampleDiffer(a, b, r);
    const double found = s.Share();
    printf("%.3f\n", found);
    if (s.samples > 0 && found >= share)
        return 0;
    fprintf(stderr, "shotcheck: %d of %d samples of the frame at %d,%d differ, less than %.3f\n", s.differing,
            s.samples, r.x, r.y, share);
    return 1;
}

// Pixels of the box where a channel differs by more than a few steps between two pictures.
long CountDiffering(const Picture& a, const Picture& b, const Rect& r)
{
    constexpr int kChannelStep = 8;
    long count = 0;
    for (int y = r.y; y < r.y + r.h; y++)
        for (int x = r.x; x < r.x + r.w; x++) {
            const size_t i = static_cast<size_t>(y) * a.width + x;
            for (int shift : {0, 8, 16}) {
                const int d =
                    static_cast<int>((a.rgb[i] >> shift) & 0xFF) - static_cast<int>((b.rgb[i] >> shift) & 0xFF);
                if (d > kChannelStep || d < -kChannelStep) {
                    count++;
                    break;
                }
            }
        }
    return count;
}

// Whether the frame, seen in screenshots taken one after another, ever comes back to a picture
// it had left: a later screenshot shows what an earlier one did, and one between them showed
// another picture. A picture shifted by a fraction of a pixel is still the same picture.
int CheckNoReturn(const std::vector<Picture>& shots, const Rect& r)
{
    constexpr double kSame = 0.01, kOther = 0.05;
    const size_t n = shots.size();
    std::vector<double> share(n * n, -1.0);
    auto between = [&](size_t i, size_t j) {
        double& s = share[i * n + j];
        if (s < 0.0)
            s = SampleDiffer(shots[i], shots[j], r).Share();
        return s;
    };
    int changes = 0;
    for (size_t j = 1; j < n; j++) {
        if (between(j - 1, j) >= kSame)
            changes++;
        for (size_t i = 0; i + 1 < j; i++) {
            if (between(i, j) >= kSame)
                continue;
            for (size_t k = i + 1; k < j; k++)
                if (between(i, k) >= kOther) {
                    fprintf(stderr,
                            "shotcheck: screenshot %zu shows again the picture of screenshot %zu (%.1f%% of the "
                            "samples differ), which screenshot %zu had left (%.1f%% differ)\n",
                            j + 1, i + 1, 100.0 * between(i, j), k + 1, 100.0 * between(i, k));
                    return 1;
                }
        }
    }
    printf("%d\n", changes);
    return 0;
}

// Whether nearly every sample inside the frame is near the first: a blank picture.
int CheckUniform(const Picture& shot, const Rect& r, double uniformShare)
{
    int samples = 0, alike = 0;
    const uint32_t first = shot.At(r.x + 2, r.y + 2);
    for (int y = r.y + 2; y < r.y + r.h - 2; y += 4)
        for (int x = r.x + 2; x < r.x + r.w - 2; x += 4) {
            samples++;
            if (Near(shot.At(x, y), first, kTolerance))
                alike++;
        }
    const double share = samples > 0 ? static_cast<double>(alike) / samples : 1.0;
    printf("%06x %.3f\n", first & 0xFFFFFF, share);
    if (share >= uniformShare)
        return 0;
    fprintf(stderr, "shotcheck: %d of %d samples of the frame at %d,%d are near %06x\n", alike, samples, r.x, r.y,
            first & 0xFFFFFF);
    return 1;
}

// Pixels of the box in the red of the screens' notices (1, 0.25, 0.25), smoothed edges included.
long CountNoticeRed(const Picture& shot, const Rect& r)
{
    constexpr int kRedAtLeast = 0xC0, kOthersAtMost = 0x80;
    long count = 0;
    for (int y = r.y; y < r.y + r.h; y++)
        for (int x = r.x; x < r.x + r.w; x++) {
            const uint32_t rgb = shot.At(x, y);
            const int red = static_cast<int>((rgb >> 16) & 0xFF), green = static_cast<int>((rgb >> 8) & 0xFF),
                      blue = static_cast<int>(rgb & 0xFF);
            if (red >= kRedAtLeast && green <= kOthersAtMost && blue <= kOthersAtMost)
                count++;
        }
    return count;
}

// Whether a pixel shows the clear colour: black, but for a step or two of rounding.
bool ClearColour(uint32_t rgb)
{
    constexpr uint32_t kDarkest = 2;
    return (rgb & 0xFF) <= kDarkest && ((rgb >> 8) & 0xFF) <= kDarkest && ((rgb >> 16) & 0xFF) <= kDarkest;
}

// The longest run of lines (rows when across, else columns) of the frame that show the clear
// colour nearly everywhere, and where it starts.
int LongestClearRun(const Picture& shot, const Rect& r, bool across, int* start)
{
    constexpr double kLineShare = 0.97;
    const int lines = across ? r.h : r.w, length = across ? r.w : r.h;
    int best = 0, run = 0;
    *start = 0;
    for (int i = 0; i < lines; i++) {
        int clear = 0;
        for (int j = 0; j < length; j++)
            if (ClearColour(across ? shot.At(r.x + j, r.y + i) : shot.At(r.x + i, r.y + j)))
                clear++;
        run = clear >= kLineShare * length ? run + 1 : 0;
        if (run > best) {
            best = run;
            *start = i - run + 1;
        }
    }
    return best;
}

int CheckNoClearBand(const Picture& shot, const Rect& r, double share)
{
    int rowStart = 0, columnStart = 0;
    const int rows = LongestClearRun(shot, r, true, &rowStart);
    const int columns = LongestClearRun(shot, r, false, &columnStart);
    const double rowShare = r.h > 0 ? static_cast<double>(rows) / r.h : 0.0;
    const double columnShare = r.w > 0 ? static_cast<double>(columns) / r.w : 0.0;
    printf("%.3f\n", std::max(rowShare, columnShare));
    if (rowShare >= share) {
        fprintf(stderr, "shotcheck: rows %d to %d of the frame at %d,%d (%.0f%% of it) show the clear colour\n",
                r.y + rowStart, r.y + rowStart + rows - 1, r.x, r.y, 100.0 * rowShare);
        return 1;
    }
    if (columnShare >= share) {
        fprintf(stderr, "shotcheck: columns %d to %d of the frame at %d,%d (%.0f%% of it) show the clear colour\n",
                r.x + columnStart, r.x + columnStart + columns - 1, r.x, r.y, 100.0 * columnShare);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string verb = argc > 1 ? argv[1] : "";
    Picture layout, shot, picture;
    Rect r{};
    if (verb == "rect" && (argc == 5 || argc == 7)) {
        if (!ReadBmp(argv[2], &layout) || !FrameOf(layout, argv[3], argv[4], &r))
            return 1;
        if (argc == 7)
            r = ScaleFrame(r, layout, atoi(argv[5]), atoi(argv[6]));
        printf("%d %d %d %d\n", r.x, r.y, r.w, r.h);
        return 0;
    }
    if ((verb == "picture" || verb == "marks") && argc == 7) {
        if (!ReadPpm(argv[2], &shot) || !ReadBmp(argv[3], &layout) || !ReadBmp(argv[6], &picture))
            return 1;
        if (!FrameOf(layout, argv[4], argv[5], &r))
            return 1;
        r = ScaleFrame(r, layout, shot.width, shot.height);
        if (r.x + r.w > shot.width || r.y + r.h > shot.height) {
            fprintf(stderr, "shotcheck: the frame lies outside the screenshot\n");
            return 1;
        }
        return verb == "picture" ? CheckPicture(shot, r, picture) : CheckMarks(shot, r, picture);
    }
    if (verb == "background" && argc == 5) {
        if (!ReadPpm(argv[2], &shot) || !ReadBmp(argv[3], &layout) || !ReadBmp(argv[4], &picture))
            return 1;
        return CheckBackground(shot, layout, picture);
    }
    if (verb == "differ" && argc == 7) {
        Picture other;
        if (!ReadPpm(argv[2], &shot) || !ReadPpm(argv[3], &other) || !ReadBmp(argv[4], &layout))
            return 1;
        if (!FrameOf(layout, argv[5], argv[6], &r))
            return 1;
        if (shot.width != other.width || shot.height != other.height || r.x + r.w > shot.width ||
            r.y + r.h > shot.height) {
            fprintf(stderr, "shotcheck: the screenshots or the frame do not match\n");
            return 1;
        }
        // Inside the frame's one-pixel border.
        printf("%ld\n", CountDiffering(shot, other, Rect{r.x + 1, r.y + 1, r.w - 2, r.h - 2}));
        return 0;
    }
    if (verb == "area" && argc == 8) {
        Picture other;
        if (!ReadPpm(argv[2], &shot) || !ReadPpm(argv[3], &other))
            return 1;
        r = Rect{atoi(argv[4]), atoi(argv[5]), atoi(argv[6]), atoi(argv[7])};
        if (shot.width != other.width || shot.height != other.height || r.x < 0 || r.y < 0 || r.w < 0 || r.h < 0 ||
            r.x + r.w > shot.width || r.y + r.h > shot.height) {
            fprintf(stderr, "shotcheck: the screenshots or the box do not match\n");
            return 1;
        }
        printf("%ld\n", CountDiffering(shot, other, r));
        return 0;
    }
    if (verb == "differ" && argc == 8) {
        if (!ReadPpm(argv[2], &shot) || !ReadPpm(argv[3], &picture) || !ReadBmp(argv[4], &layout))
            return 1;
        if (!FrameOf(layout, argv[5], argv[6], &r))
            return 1;
        if (shot.width != picture.width || shot.height != picture.height || r.x + r.w > shot.width ||
            r.y + r.h > shot.height) {
            fprintf(stderr, "shotcheck: the screenshots differ in size or the frame lies outside them\n");
            return 1;
        }
        return CheckDiffer(shot, picture, r, atof(argv[7]));
    }
    if ((verb == "uniform" || verb == "band") && (argc == 6 || argc == 7)) {
        if (!ReadPpm(argv[2], &shot) || !ReadBmp(argv[3], &layout) || !FrameOf(layout, argv[4], argv[5], &r))
            return 1;
        r = ScaleFrame(r, layout, shot.width, shot.height);
        if (r.x + r.w > shot.width || r.y + r.h > shot.height) {
            fprintf(stderr, "shotcheck: the frame lies outside the screenshot\n");
            return 1;
        }
        // Inside the frame's one-pixel border.
        const Rect inside{r.x + 1, r.y + 1, r.w - 2, r.h - 2};
        if (verb == "uniform")
            return CheckUniform(shot, inside, argc == 7 ? atof(argv[6]) : 0.98);
        return CheckNoClearBand(shot, inside, argc == 7 ? atof(argv[6]) : 0.04);
    }
    if (verb == "red" && argc == 6) {
        if (!ReadPpm(argv[2], &shot) || !ReadBmp(argv[3], &layout) || !FrameOf(layout, argv[4], argv[5], &r))
            return 1;
        r = ScaleFrame(r, layout, shot.width, shot.height);
        if (r.x + r.w > shot.width || r.y + r.h > shot.height) {
            fprintf(stderr, "shotcheck: the frame lies outside the screenshot\n");
            return 1;
        }
        printf("%ld\n", CountNoticeRed(shot, Rect{r.x + 1, r.y + 1, r.w - 2, r.h - 2}));
        return 0;
    }
    if (verb == "returns" && argc >= 7) {
        if (!ReadBmp(argv[2], &layout) || !FrameOf(layout, argv[3], argv[4], &r))
            return 1;
        std::vector<Picture> shots(static_cast<size_t>(argc - 5));
        for (size_t i = 0; i < shots.size(); i++) {
            if (!ReadPpm(argv[5 + i], &shots[i]))
                return 1;
            if (shots[i].width != shots[0].width || shots[i].height != shots[0].height) {
                fprintf(stderr, "shotcheck: the screenshots differ in size\n");
                return 1;
            }
        }
        r = ScaleFrame(r, layout, shots[0].width, shots[0].height);
        if (r.x + r.w > shots[0].width || r.y + r.h > shots[0].height) {
            fprintf(stderr, "shotcheck: the frame lies outside the screenshots\n");
            return 1;
        }
        return CheckNoReturn(shots, r);
    }
    fprintf(stderr, "usage: shotcheck rect|picture|marks|background|differ|area|uniform|band|red|returns ...\n");
    return 2;
}
