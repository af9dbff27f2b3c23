/*
 * Turns a layout bitmap into lists of rectangles keyed by colour and hands them out for placing
 * screen elements. LoadPicture copies the picture's pixels into a grid and finds each one-pixel
 * outline by walking its four edges clockwise from the top-left corner. It erases what it walked
 * and scales the result from the reference size to the back buffer. The viewport, origin and Place
 * methods look a rectangle up by colour and index and move it by dx, dy. They then fill a viewport
 * record or load a sprite, button or slider into it.
 */
#include "vekregion.h"

#include <memory>
#include <string>

#include "ivek.h"
#include "vekbutton.h"
#include "vekcontentfaults.h"
#include "vekimage.h"
#include "vekimageload.h"
#include "vekslider.h"
#include "vektexmng.h"
#include "vekviewport.h"

std::string vekJoinFolder(const std::string& folder, const char* name)
{
    // "ui" and "a.bmp" give "ui/a.bmp", as does "ui/"; an empty folder gives "a.bmp"; a null name
    // joins as empty.
    const std::string file = name ? name : "";
    if (folder.empty())
        return file;
    const char last = folder.back();
    return last == '/' || last == '\\' ? folder + file : folder + "/" + file;
}

namespace {

// Alpha is left out, and components compare exactly, unlike FindColour's truncation to hundredths.
bool SameColour(const vekColour& a, const vekColour& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

int Percent(float v) { return static_cast<int>(100.0f * v); }

// The picture's pixels, top row first, alpha taken as 1.
class PixelGrid
{
public:
    explicit PixelGrid(const vekImage& image)
        : m_width(image.m_widths[0]), m_height(image.m_heights[0]),
          m_pixels(static_cast<size_t>(m_width) * static_cast<size_t>(m_height))
    {
        for (int y = 0; y < m_height; y++)
            for (int x = 0; x < m_width; x++) {
                vekColour& c = At(x, y);
                image.GetPixel(x, y, &c, 0);
                c.a = 1.0f;
            }
    }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    vekColour& At(int x, int y) { return m_pixels[static_cast<size_t>(y) * static_cast<size_t>(m_width) + x]; }
    bool Is(int x, int y, const vekColour& k)
    {
        return x >= 0 && y >= 0 && x < m_width && y < m_height && SameColour(At(x, y), k);
    }
    // Black marks pixels already walked, so black can never frame a region.
    void Erase(int x, int y) { At(x, y) = vekColour(0.0f, 0.0f, 0.0f, 1.0f); }

private:
    int m_width;
    int m_height;
    std::vector<vekColour> m_pixels;
};

} // namespace

bool vekRegionMap::Load(const char* name, int referenceWidth, int referenceHeight)
{
    m_entries.clear();
    // The layout folder and the name are joined without a separator, unlike vekJoinFolder.
    const std::string path = m_layoutFolder + (name ? name : "");
    // The list below logs a picture that does not read, once.
    std::unique_ptr<vekImage> image(vekReadImage(vekImageSource::File(path.c_str()).Quiet(), VEK_IMAGE_BMP));
    if (image && LoadPicture(*image, referenceWidth, referenceHeight))
        return true;
    // A picture that read but held a bad outline has no file fault, so the generic reason is
    // recorded.
    const std::string fault = image ? std::string() : vekImageFileFault(path);
    vekContentFaultList().Record(vekContentFilePath(path), fault.empty() ? "its regions cannot be read" : fault);
    return false;
}

bool vekRegionMap::LoadPicture(const vekImage& image, int referenceWidth, int referenceHeight)
{
    m_entries.clear();
    if (image.m_levelCount < 1)
        return false;
    PixelGrid grid(image);

    // Reference 800 x 600 with a 1600 x 1200 back buffer gives sx = sy = 2; without an engine the
    // rectangles stay in picture pixels.
    const int w0 = referenceWidth ? referenceWidth : grid.Width();
    const int h0 = referenceHeight ? referenceHeight : grid.Height();
    float sx = 1.0f, sy = 1.0f;
    if (g_vekEngine && w0 > 0 && h0 > 0) {
        sx = static_cast<float>(g_vekEngine->m_backBufferWidth) / static_cast<float>(w0);
        sy = static_cast<float>(g_vekEngine->m_backBufferHeight) / static_cast<float>(h0);
    }

    // A malformed outline empties the whole map, not just that colour.
    auto refuse = [this] {
        m_entries.clear();
        return false;
    };
    const vekColour black(0.0f, 0.0f, 0.0f, 1.0f);
    for (int y = 0; y < grid.Height(); y++) {
        for (int x = 0; x < grid.Width(); x++) {
            // Rows are scanned top-down and left to right, and walked outlines are erased. So the
            // first non-black pixel found is the top-left corner of an unwalked outline.
            if (SameColour(grid.At(x, y), black))
                continue;
            const vekColour k = grid.At(x, y);
            // Top edge.
            int w = 0;
            while (grid.Is(x + w, y, k)) {
                grid.Erase(x + w, y);
                w++;
            }
            // Right edge, down from the top edge's last pixel.
            const int right = x + w - 1;
            int h = 1;
            // Walks down the column of the top edge's last pixel; h counts rows including the top
            // one.
            while (grid.Is(right, y + h, k)) {
                grid.Erase(right, y + h);
                h++;
            }
            // A run with no matching pixel under its end would be an outline of height 1, which is
            // refused.
            if (h == 1)
                return refuse();
            const int bottom = y + h - 1;
            // Bottom edge, back to the left column.
            for (int bx = right - 1; bx >= x; bx--) {
                if (!grid.Is(bx, bottom, k))
                    return refuse();
                grid.Erase(bx, bottom);
            }
            // Left edge, up to the row below the top edge.
            for (int ly = bottom - 1; ly > y; ly--) {
                if (!grid.Is(x, ly, k))
                    return refuse();
                grid.Erase(x, ly);
            }
            vekRect r;
            r.left = static_cast<int>(static_cast<float>(x) * sx);
            r.top = static_cast<int>(static_cast<float>(y) * sy);
            // Width and height are scaled separately from the left and top. x 10, w 20 and sx 2
            // give left 20 and right 20 + 40 - 1 = 59.
            r.right = r.left + static_cast<int>(static_cast<float>(w) * sx) - 1;
            r.bottom = r.top + static_cast<int>(static_cast<float>(h) * sy) - 1;
            // Rectangles of colours equal in hundredths join one entry, in the order found.
            Entry* entry = FindColour(k.r, k.g, k.b, k.a);
            if (!entry) {
                m_entries.push_back(Entry{k, {}});
                entry = &m_entries.back();
            }
            entry->rects.push_back(r);
        }
    }
    return true;
}

vekRegionMap::Entry* vekRegionMap::FindColour(float r, float g, float b, float)
{
    // Truncation merges close colours: components 0.5 and 0.509 both give 50.
    for (Entry& e : m_entries)
        if (Percent(e.colour.r) == Percent(r) && Percent(e.colour.g) == Percent(g) && Percent(e.colour.b) == Percent(b))
            return &e;
    return nullptr;
}

const vekRect* vekRegionMap::GetRect(const Entry* entry, int n) const
{
    if (!entry || n < 0 || n >= static_cast<int>(entry->rects.size()))
        return nullptr;
    return &entry->rects[static_cast<size_t>(n)];
}

const vekRect* vekRegionMap::FindRect(const vekColour& colour, int n)
{
    return GetRect(FindColour(colour.r, colour.g, colour.b, colour.a), n);
}

bool vekRegionMap::GetViewportRecord(vekViewport* out, int cameraIndex, const vekColour& colour, int n, int dx, int dy)
{
    const vekRect* r = FindRect(colour, n);
    if (!r || !out)
        return false;
    *out = vekViewport();
    // The record starts default-constructed. The edges are inclusive, so left 20 and right 59 give
    // width 40.
    out->x = r->left + dx;
    out->y = r->top + dy;
    out->width = r->right - r->left + 1;
    out->height = r->bottom - r->top + 1;
    out->cameraIndex = cameraIndex;
    out->clearColour = 0;
    out->active = 1;
    out->order = 10;
    return true;
}

bool vekRegionMap::SetViewportToRect(int viewport, int cameraIndex, const vekColour& colour, int n, int dx, int dy)
{
    vekViewport record;
    if (!GetViewportRecord(&record, cameraIndex, colour, n, dx, dy))
        return false;
    if (!g_vekEngine)
        return false;
    return g_vekEngine->m_viewports.Set(viewport, record, true);
}

bool vekRegionMap::GetRectOrigin(int* x, int* y, int* width, int* height, const vekColour& colour, int n, int dx,
                                 int dy)
{
    const vekRect* r = FindRect(colour, n);
    if (!r)
        return false;
    *x = r->left + dx;
    *y = r->top + dy;
    *width = r->bottom - r->top + 1;
    *height = r->bottom - r->top + 1;
    return true;
}

void vekRegionMap::PlaceSprite(vekSprite* sprite, const char* name, const vekColour& colour, int n, int margin, int dx,
                               int dy)
{
    const vekRect* r = FindRect(colour, n);
    if (!r || !sprite)
        return;
    // The sprite is inset by margin on each side, with size right - left and bottom - top less 2 x
    // margin. So rect 20..59 with margin 2 loads at x 22 with width 35.
    sprite->LoadImageAt(vekJoinFolder(m_spriteFolder, name).c_str(), r->left + margin + dx, r->top + margin + dy,
                        r->right - r->left - 2 * margin, r->bottom - r->top - 2 * margin, 0, false, false, true);
}

bool vekRegionMap::PlaceButton(vekButton* button, const char* name, const vekColour* table, const vekColour& colour,
                               int n, int margin, int dx, int dy)
{
    const vekRect* r = FindRect(colour, n);
    if (!r || !button)
        return false;
    const std::string path = vekJoinFolder(m_buttonFolder, name);
    const int x = r->left + margin + dx, y = r->top + margin + dy;
    const int w = r->right - r->left - 2 * margin, h = r->bottom - r->top - 2 * margin;
    if (table)
        return button->LoadFromRegion(path.c_str(), table, x, y, w, h, 0);
    return button->LoadImages(path.c_str(), x, y, w, h, 0);
}

bool vekRegionMap::PlaceSlider(vekSlider* slider, const char* track, const char* thumb, const char* label,
                               float thumbFraction, int minimum, int maximum, const vekColour& colour, int n, int dx,
                               int dy, bool hasEnds)
{
    const vekRect* r = FindRect(colour, n);
    if (!r || !slider)
        return false;
    // The slider gets the moved edges themselves (left, right, top, bottom), not a width and
    // height.
    return slider->Create(r->left + dx, r->right + dx, r->top + dy, r->bottom + dy, 0, track, thumb, label,
                          thumbFraction, minimum, maximum, hasEnds);
}

bool vekRegionMap::PlaceSlimSlider(vekSlider* slider, const char* track, const char* thumb, const char* label,
                                   float thumbFraction, int minimum, int maximum, const vekColour& colour, int n,
                                   int dx, int dy, bool hasEnds)
{
    const vekRect* r = FindRect(colour, n);
    if (!r || !slider)
        return false;
    return slider->CreateSlimTrack(r->left + dx, r->right + dx, r->top + dy, r->bottom + dy, 0, track, thumb, label,
                                   thumbFraction, minimum, maximum, hasEnds);
}
