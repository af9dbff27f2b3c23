// The layout bitmap's rectangle walk over arbitrary pictures: byte 0 and 1 give the width and
// the height (1 to 64), each further byte one pixel in one of four colours. The rectangles
// the walk finds lie inside the picture, each at least two pixels tall.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_seeds.h"
#include "vekimage.h"
#include "vekregion.h"

namespace {

constexpr int kMaxSide = 64;
const vekColour kPalette[] = {vekColour(0.0f, 0.0f, 0.0f, 1.0f), vekColour(1.0f, 0.0f, 0.0f, 1.0f),
                              vekColour(0.0f, 1.0f, 0.0f, 1.0f), vekColour(0.0f, 0.0f, 1.0f, 1.0f)};

// A width x height picture of rows of text: '.' black, 'r', 'g' and 'b' the colours.
fuzz::Seed Picture(int width, int height, const char* rows)
{
    fuzz::Seed b{static_cast<unsigned char>(width - 1), static_cast<unsigned char>(height - 1)};
    for (const char* c = rows; *c; ++c)
        b.push_back(*c == 'r' ? 1 : *c == 'g' ? 2 : *c == 'b' ? 3 : 0);
    return b;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::WriteSeeds("region", {Picture(6, 5,
                                        "rrrr.."
                                        "r..r.."
                                        "rrrrgg"
                                        "....gg"
                                        "bbb..."),
                                Picture(5, 4,
                                        "rrrrr"
                                        "r.g.r"
                                        "rrrrr"
                                        "..g..")});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int width = data[0] % kMaxSide + 1, height = data[1] % kMaxSide + 1;
    vekImage image;
    if (!image.Create(width, height, 32, 1.0f, false))
        __builtin_trap();
    size_t at = 2;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++, at++)
            image.SetPixel(x, y, kPalette[at < size ? data[at] % 4 : 0], 0);
    vekRegionMap map;
    map.LoadPicture(image, 0, 0);
    for (const vekRegionMap::Entry& entry : map.m_entries)
        for (const vekRect& r : entry.rects)
            if (r.left < 0 || r.top < 0 || r.right >= width || r.bottom >= height || r.right < r.left ||
                r.bottom <= r.top)
                __builtin_trap();
    return 0;
}
