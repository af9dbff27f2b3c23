// The bitmap font: one texture holds every glyph, and the glyph rectangles are measured from
// marker pixels in the picture itself. Text is drawn as pre-transformed, alpha-blended quads
// from one of four vertex blocks per print.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vekmath.h"

class ivekMaterial;
class ivekVertexBuffer2;
struct vekRenderOptions;

struct vekGlyph
{
    float uLeft = 0.0f;
    float uRight = 0.0f;
    float vTop = 0.0f;
    float vBottom = 0.0f;
    float width = 0.0f; // pixels at the font size
    float height = 0.0f;
    float top = 0.0f; // from the line's baseline row to the glyph's top row
    int32_t character = 0;
};

// One vertex of a printed glyph (screen position, colour, one texture set).
struct vekFontVertex
{
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(vekFontVertex) == 28);

class vekFont
{
public:
    static constexpr int kBlockCount = 4;
    static constexpr int kBlockVertices = 768; // 128 glyphs
    // Name under which the default font's texture is registered.
    static constexpr const char* kDefaultTextureName = "_default_print_font_";
    // The characters of the default picture's cells, line by line.
    static const char* const kDefaultGlyphOrder;

    enum : int32_t {
        kBold = 1,
        kSlanted = 2,
    };

    vekFont();
    ~vekFont();
    vekFont(const vekFont&) = delete;
    vekFont& operator=(const vekFont&) = delete;

    // Frees the glyphs and blocks and releases the texture.
    void Clear();
    // Null: the default order.
    void SetGlyphOrder(const char* order);
    // Measures the glyphs from the material's base texture's image.
    bool BuildGlyphs(int32_t fontSize);
    // The default font, from the texture manager or the built-in picture.
    void LoadDefault();
    int32_t TextWidth(const char* text, int32_t size) const;
    int32_t GetTextWidth(const char* text, int32_t size) const { return TextWidth(text, size); }
    // Baseline at y; x and y relative to the engine's current viewport record.
    bool PrintAt(int32_t x, int32_t y, const char* text, vekColour colour, int32_t size, int32_t flags);
    // y is the top of the text line: the baseline is 0.75 x height below it.
    bool Print(int32_t x, int32_t y, const char* text, vekColour colour, int32_t width, int32_t height, int32_t flags);
    bool DrawBlock(int32_t vertexCount);

    // The size a requested size prints at.
    int32_t EffectiveSize(int32_t size) const;
    bool HasGlyphs() const { return m_glyphs != nullptr; }
    const vekGlyph* Glyph(unsigned char c) const;
    const vekFontVertex* Block(int i) const { return m_blocks[i].get(); }

    std::unique_ptr<vekFontVertex[]> m_blocks[kBlockCount];
    ivekVertexBuffer2* m_ring = nullptr; // owned; its data is a block, never owned
    ivekMaterial* m_material = nullptr;  // owned
    int32_t m_blockIndex = 0;
    int32_t m_fontSize = 0;
    std::string m_glyphOrder;
    int32_t m_glyphCount = 0;
    std::unique_ptr<vekGlyph[]> m_glyphs;
    int32_t m_characterTable[255];
};

// Drops the reference that the registration of the default font's texture keeps (engine
// shutdown).
void vekReleaseDefaultFontTextures();

// The engine's text printer of the statistics panels (constructed with the program's globals).
extern vekFont g_textPrinter;
