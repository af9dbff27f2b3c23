/*
 * Draws text from a bitmap font whose glyph rectangles are measured out of the font picture
 * itself. LoadDefault takes the default texture from the texture manager or builds it from the
 * built-in picture. SetGlyphOrder maps characters to cell indices, and BuildGlyphs reads the
 * coloured marker pixels to fill the glyph table and allocate four vertex blocks. PrintAt fills
 * the next block in rotation with two triangles per glyph and hands full or finished blocks to
 * DrawBlock, which sets blend and depth states around one draw of the ring buffer. Nothing prints
 * until BuildGlyphs has produced both glyphs and blocks.
 */
#include "vekfont.h"
#include "vekcontentfaults.h"

#include <cstring>
#include <vector>

#include "ivek.h"
#include "iveklowlevel.h"
#include "ivekmater.h"
#include "ivektex2.h"
#include "ivekvertx2.h"
#include "vekbuiltinfont.h"
#include "vekimage.h"
#include "vekimageload.h"
#include "veksprite.h"
#include "vektex.h"
#include "vektexmng.h"

using namespace d3d9;

const char* const vekFont::kDefaultGlyphOrder = "abcdefghijklm"
                                                "qrstuvwxyzAB"
                                                "FGHIJKLMNO"
                                                "STUVWXYZ01"
                                                "56789-=[]\\;',."
                                                "#$%^&*()_+{}"
                                                "<>?|:\"/!@234"
                                                "nopCDEPQR";

namespace {

// Load flags the font's texture is asked for and registered with.
constexpr uint32_t kFontTextureFlags = 0x40;
// The size at which the default picture's glyphs are measured; PrintAt scales each glyph by the
// requested size over this.
constexpr int32_t kDefaultFontSize = 18;
// A block is drawn once it holds more vertices than this.
constexpr int32_t kBlockLimit = 762;

// Filter preferences of the font's texture: filtered without mip-maps, wrapped.
vekRenderOptions FontFilter()
{
    vekRenderOptions o;
    o.mipMapping = 0;
    o.magLevel5 = o.magLevel4 = o.magAnisotropic = o.minAnisotropic = 0;
    o.magLinear = o.magPoint = o.minLinear = o.minPoint = o.mipLinear = o.mipPoint = 1;
    o.clampAddressing = 0;
    return o;
}
// Built once; DrawBlock points the material at it only while the technique is applied.
const vekRenderOptions g_fontFilter = FontFilter();

// Exact comparisons: only pixels of exactly these values count, so a marker or background pixel
// changed by any blending no longer matches.
bool IsRed(const vekColour& c) { return c.r == 1.0f && c.g == 0.0f && c.b == 0.0f; }
bool IsGreen(const vekColour& c) { return c.r == 0.0f && c.g == 1.0f && c.b == 0.0f; }
bool IsBlack(const vekColour& c) { return c.r == 0.0f && c.g == 0.0f && c.b == 0.0f; }

} // namespace

// The ring's device format, fixed-function code and stride are all derived from the sprite quad
// format, the layout the blocks are drawn with. Every character starts unmapped (-1), so Glyph
// finds nothing until SetGlyphOrder runs.
vekFont::vekFont()
{
    m_ring = new ivekVertexBuffer2;
    m_ring->SetFormat(vekSprite::kQuadFormat, true);
    m_ring->m_deviceFormat = vekSprite::kQuadFormat;
    m_ring->m_deviceCode = m_ring->ToFVF(vekSprite::kQuadFormat);
    m_ring->m_deviceStride = m_ring->FVFStride(m_ring->m_deviceCode);
    m_material = new ivekMaterial;
    m_material->SetDiffuse(1.0f, 1.0f, 1.0f);
    m_material->SetAmbient(1.0f, 1.0f, 1.0f);
    m_material->SetSpecular(1.0f, 1.0f, 1.0f);
    m_material->SetPower(50.0f);
    for (int32_t& entry : m_characterTable)
        entry = -1;
}

// Clear runs first so the ring and material hold nothing of this object's data; the owned material
// and ring are then released with destroy set.
vekFont::~vekFont()
{
    Clear();
    m_material->Release(true);
    m_ring->Release(true);
}

void vekFont::Clear()
{
    m_glyphOrder.clear();
    m_glyphCount = 0;
    m_glyphs.reset();
    for (auto& block : m_blocks)
        block.reset();
    m_material->SetTexture(nullptr);
    // The ring's count is zeroed and its data detached after the blocks are freed, so it keeps no
    // pointer into them.
    m_ring->m_count = 0;
    m_ring->AttachData(nullptr, false, false);
}

void vekFont::SetGlyphOrder(const char* order)
{
    // A null order picks the default. The glyph count is the order's length: cells beyond it are
    // ignored, and glyphs left without a cell stay empty.
    m_glyphOrder = order ? order : kDefaultGlyphOrder;
    m_glyphCount = static_cast<int32_t>(m_glyphOrder.size());
    // Codes 1 to 254 get the index of their first occurrence in the order or -1, so a repeated
    // character maps only to its first cell; code 0 gets the order's length, which Glyph's bound
    // check rejects.
    for (int c = 0; c < 255; c++) {
        const size_t at = c == 0 ? m_glyphOrder.size() : m_glyphOrder.find(static_cast<char>(c));
        m_characterTable[c] = at == std::string::npos ? -1 : static_cast<int32_t>(at);
    }
}

const vekGlyph* vekFont::Glyph(unsigned char c) const
{
    // Codes of 128 and above never print, whatever the order holds, and nothing prints before
    // BuildGlyphs has allocated the glyphs.
    if (!m_glyphs || c >= 128)
        return nullptr;
    const int32_t i = m_characterTable[c];
    return i >= 0 && i < m_glyphCount ? &m_glyphs[i] : nullptr;
}

// Size 1 means the font's own size; 0 and any size up to half the font size print at half size;
// larger sizes print as asked. With font size 18: 1 gives 18, 0 or 9 gives 9, 10 gives 10, 40
// gives 40.
int32_t vekFont::EffectiveSize(int32_t size) const
{
    if (size == 1)
        return m_fontSize;
    if (size == 0 || size <= m_fontSize / 2)
        return m_fontSize / 2;
    return size;
}

bool vekFont::BuildGlyphs(int32_t fontSize)
{
    m_fontSize = fontSize;
    // The glyph array is allocated before any check, so after a failed build the glyphs exist but
    // are all zero-sized, and the blocks are left as they were.
    m_glyphs.reset(new vekGlyph[m_glyphCount > 0 ? m_glyphCount : 0]());
    vekTexture* texture = m_material->m_textures[0];
    const vekImage* image = texture ? texture->m_image : nullptr;
    if (!image || image->m_levelCount < 1)
        return false;
    const int32_t w = image->m_widths[0], h = image->m_heights[0];
    auto pixel = [&](int32_t x, int32_t y) {
        vekColour c;
        image->GetPixel(x, y, &c, 0);
        return c;
    };

    std::vector<int32_t> baselines, markers;
    // Column 0 carries the line markers: each red row is a line's baseline and each green row ends
    // a line of cells. The kth green row is paired with the kth red row.
    for (int32_t y = 0; y < h; y++) {
        const vekColour c = pixel(0, y);
        if (IsRed(c))
            baselines.push_back(y);
        else if (IsGreen(c))
            markers.push_back(y);
    }
    if (baselines.empty() || markers.empty())
        return false;

    int32_t startRow = 0, glyph = 0;
    std::vector<int32_t> borders;
    for (size_t k = 0; k < markers.size() && glyph < m_glyphCount; k++) {
        const int32_t m = markers[k];
        // A marker row without a baseline row of its own belongs to no line.
        if (k >= baselines.size() || m < 1 || w <= 0)
            continue;
        // The row just above the green marker holds the cell borders. Each green pixel there
        // closes a cell that starts one column after the previous border, or at column 1 for the
        // first cell, since column 0 holds the markers.
        borders.clear();
        for (int32_t x = 0; x < w; x++)
            if (IsGreen(pixel(x, m - 1)))
                borders.push_back(x);
        if (borders.empty())
            continue;
        int32_t cellStart = 1;
        for (int32_t b : borders) {
            // Bounding box of the cell's non-black pixels, over the rows from just after the
            // previous line's marker to just above this one.
            int32_t minX = 1000, minY = 1000, maxX = 0, maxY = 0;
            bool ink = false;
            for (int32_t y = startRow; y < m; y++)
                for (int32_t x = cellStart; x < b; x++) {
                    if (IsBlack(pixel(x, y)))
                        continue;
                    ink = true;
                    if (x < minX)
                        minX = x;
                    if (x > maxX)
                        maxX = x;
                    if (y < minY)
                        minY = y;
                    if (y > maxY)
                        maxY = y;
                }
            vekGlyph& g = m_glyphs[glyph];
            g = vekGlyph();
            g.character = static_cast<signed char>(m_glyphOrder[static_cast<size_t>(glyph)]);
            // An empty cell keeps a glyph of no size.
            if (ink) {
                // The texture rectangle reaches two texels past the last inked pixel and the size
                // three pixels past the first. A cell inked in columns 10 to 15 of a 256-wide
                // picture gets u from 10/256 to 17/256 and a width of 8.
                g.uLeft = static_cast<float>(minX) / static_cast<float>(w);
                g.uRight = static_cast<float>(maxX + 2) / static_cast<float>(w);
                g.vTop = static_cast<float>(minY) / static_cast<float>(h);
                g.vBottom = static_cast<float>(maxY + 2) / static_cast<float>(h);
                g.width = static_cast<float>(maxX - minX + 3);
                g.height = static_cast<float>(maxY - minY + 3);
                // Negative when the ink starts above the baseline row, so PrintAt draws the glyph
                // above its y.
                g.top = static_cast<float>(minY - baselines[k]);
            }
            // An empty cell still uses up a glyph index, so indices follow cell order; the scan
            // ends once every character of the order has a cell.
            if (++glyph == m_glyphCount)
                break;
            cellStart = b + 1;
        }
        // The next line's cells start on the row after this marker.
        startRow = m + 1;
    }

    // Blocks are only allocated after a successful measurement; each holds 768 vertices, 128
    // glyphs.
    for (auto& block : m_blocks)
        block.reset(new vekFontVertex[kBlockVertices]());
    m_blockIndex = 0;
    texture->Recreate(true);
    return true;
}

void vekFont::LoadDefault()
{
    Clear();
    if (!g_vekEngine)
        return;
    vekTextureManager& manager = g_vekEngine->m_textureManager;
    // The name is looked up, not expected: the first font makes the texture from the built-in
    // picture, so a miss is no error.
    const uint8_t reportErrors = manager.m_reportErrors;
    // Error reporting is silenced only around the lookup and is restored to its earlier value
    // whatever the result.
    manager.m_reportErrors = 0;
    vekTexture* texture = nullptr;
    {
        const vekContentFaults::Trial lookUp(vekContentFaultList());
        texture = manager.Load(kDefaultTextureName, 0, kFontTextureFlags, false, false);
    }
    manager.m_reportErrors = reportErrors;
    if (!texture) {
        // The built-in picture is decoded from memory as TGA. If decoding fails, the font has no
        // texture and BuildGlyphs returns false.
        const vekImageSource picture =
            vekImageSource::Memory(g_vekBuiltinFontPicture, static_cast<int32_t>(g_vekBuiltinFontPictureSize));
        vekImage* image = vekReadImage(picture, VEK_IMAGE_TGA);
        if (image) {
            // The black background becomes transparent.
            if (!image->m_hasAlpha)
                image->AlphaFromBrightness();
            texture = vekNewTextureArray();
            texture->SetName(kDefaultTextureName);
            texture->SetImage(image);
            // The texture's first reference stays with its registration, so that the next load
            // finds it; the font takes a reference of its own.
            manager.Register(texture, kDefaultTextureName, kFontTextureFlags, false);
            texture->AddRef(1);
        }
    }
    // The default order is set before measuring so the glyph count is known. The texture name is
    // set even when no texture was found.
    SetGlyphOrder(nullptr);
    if (texture)
        m_material->SetTexture(texture);
    m_material->SetTextureName(kDefaultTextureName);
    BuildGlyphs(kDefaultFontSize);
}

int32_t vekFont::TextWidth(const char* text, int32_t size) const
{
    // Follows PrintAt's advance rules: a space adds half the effective size, a known glyph its
    // scaled width truncated plus one, any other character nothing. With font size 18 and size 36,
    // q is 2, a glyph 8 wide adds 17 and a space adds 18.
    if (!m_glyphs || !text || m_fontSize <= 0)
        return 0;
    const int32_t s = EffectiveSize(size);
    const float q = static_cast<float>(s) / static_cast<float>(m_fontSize);
    int32_t width = 0;
    for (const char* p = text; *p; p++) {
        if (*p == ' ') {
            width += s / 2;
        } else if (const vekGlyph* g = Glyph(static_cast<unsigned char>(*p))) {
            width += static_cast<int32_t>(q * g->width) + 1;
        }
    }
    return width;
}

bool vekFont::PrintAt(int32_t x, int32_t y, const char* text, vekColour colour, int32_t size, int32_t flags)
{
    if (!m_glyphs || m_fontSize <= 0)
        return false;
    // Each call moves to the next of the four blocks before filling it. DrawBlock draws whichever
    // block the index names, so a print and its flushes share one block, and the bold pass moves
    // on to the next.
    m_blockIndex = (m_blockIndex + 1) % kBlockCount;
    vekFontVertex* block = m_blocks[m_blockIndex].get();
    if (!block)
        return false;
    int ox = 0, oy = 0;
    // Positions are relative to the current viewport origin; y is the baseline row, and each
    // glyph's top offset and height are scaled by q.
    vekCurrentViewportOrigin(&ox, &oy);
    const int32_t baseline = oy + y;
    const uint32_t packed = vekColourToARGB(colour);
    const int32_t s = EffectiveSize(size);
    const float q = static_cast<float>(s) / static_cast<float>(m_fontSize);
    // Slant shifts only the top vertices right, by a third of the effective size, for example 6
    // pixels at size 18.
    const float slant = (flags & kSlanted) ? static_cast<float>(s / 3) : 0.0f;

    int32_t pen = ox + x;
    int32_t n = 0;
    for (const char* p = text ? text : ""; *p; p++) {
        if (*p == ' ') {
            pen += s / 2;
            continue;
        }
        const vekGlyph* g = Glyph(static_cast<unsigned char>(*p));
        if (!g)
            continue;
        const float x0 = static_cast<float>(pen);
        const float w = q * g->width;
        const float top = static_cast<float>(baseline) + q * g->top;
        const float bottom = top + q * g->height;
        // Two triangles per glyph, bottom-left, top-left, bottom-right and top-right,
        // bottom-right, top-left, at a fixed depth of 0.5 with rhw 1 for pre-transformed drawing.
        const vekFontVertex quad[6] = {
            {x0, bottom, 0.5f, 1.0f, packed, g->uLeft, g->vBottom},
            {x0 + slant, top, 0.5f, 1.0f, packed, g->uLeft, g->vTop},
            {x0 + w, bottom, 0.5f, 1.0f, packed, g->uRight, g->vBottom},
            {x0 + w + slant, top, 0.5f, 1.0f, packed, g->uRight, g->vTop},
            {x0 + w, bottom, 0.5f, 1.0f, packed, g->uRight, g->vBottom},
            {x0 + slant, top, 0.5f, 1.0f, packed, g->uLeft, g->vTop},
        };
        std::memcpy(block + n, quad, sizeof quad);
        n += 6;
        pen += static_cast<int32_t>(w) + 1;
        // n is always a multiple of 6, so the first count above 762 is 768, exactly a full block.
        // That block is drawn and then refilled from its start.
        if (n > kBlockLimit) {
            DrawBlock(n);
            n = 0;
        }
    }
    if (n > 0)
        DrawBlock(n);
    // The bold pass prints the same text one pixel right and down, with the already effective size
    // and no flags, so it neither slants nor recurses.
    if (flags & kBold)
        PrintAt(x + 1, y + 1, text, colour, s, 0);
    return true;
}

bool vekFont::Print(int32_t x, int32_t y, const char* text, vekColour colour, int32_t width, int32_t height,
                    int32_t flags)
{
    // The requested width serves as the print size; with a height of 20 the baseline lands 15
    // below y.
    return PrintAt(x, y + static_cast<int32_t>(0.75f * static_cast<float>(height)), text, colour, width, flags);
}

bool vekFont::DrawBlock(int32_t vertexCount)
{
    Device* device = g_vekDevice;
    // Without a device nothing is drawn, yet the call still reports success.
    if (!device)
        return true;
    // Alpha blending, an always-passing depth test and no culling for the text. The blend and
    // depth states are put back afterwards; the cull mode stays as set here.
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);

    // The font's filter preferences are in force only while the material applies its technique;
    // the engine's current effect record is cleared afterwards.
    m_material->m_filterOptions = &g_fontFilter;
    m_material->ApplyTechnique0(vekAllPasses);
    m_material->m_filterOptions = nullptr;
    if (g_vekEngine)
        g_vekEngine->m_effects.m_current = nullptr;

    // The ring is pointed at the current block, without owning it, with the number of vertices
    // filled.
    m_ring->m_count = vertexCount;
    m_ring->AttachData(m_blocks[m_blockIndex].get(), false, false);
    DrawArray(m_ring, nullptr, false);

    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    return true;
}

// The default font's textures lose the reference their registration kept when the engine goes.
void vekReleaseDefaultFontTextures()
{
    if (!g_vekEngine)
        return;
    vekTextureManager& manager = g_vekEngine->m_textureManager;
    std::vector<vekTexture*> found;
    // Matching textures are collected first and removed afterwards, so the entry list is not
    // changed while it is walked.
    for (vekTextureEntry* e = manager.m_entries.Head(); e; e = manager.m_entries.Next(e))
        if (e->texture && e->name == vekFont::kDefaultTextureName)
            found.push_back(e->texture);
    // The entries go first, so that a second call finds nothing to release.
    for (vekTexture* t : found) {
        manager.Remove(t);
        t->Release(true);
    }
}
