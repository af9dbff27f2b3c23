#include "veksprite.h"

#include <cstring>

#include "ivek.h"
#include "ivekmater.h"
#include "ivekvertx2.h"
#include "vekapp.h"
#include "vekfont.h"
#include "vekmesh.h"
#include "vekoverlaytext.h"
#include "vekpath.h"
#include "vekprogress.h"
#include "vekregistry.h"
#include "vekscene.h"
#include "vektex.h"

// ---- Shared helpers ---------------------------------------------------------------------------

void vekViewportOrigin(int viewport, int* x, int* y)
{
    *x = *y = 0;
    // The engine's viewport array has kViewportCount entries, so any index outside it leaves the
    // origin at (0, 0) instead of reading past the array.
    if (!g_vekEngine || viewport < 0 || viewport >= vekViewportSet::kViewportCount)
        return;
    const vekViewport& v = g_vekEngine->m_viewports.m_viewports[viewport];
    *x = v.x;
    *y = v.y;
}

void vekCurrentViewportOrigin(int* x, int* y)
{
    *x = *y = 0;
    if (g_vekEngine && g_vekEngine->m_currentViewport) {
        *x = g_vekEngine->m_currentViewport->x;
        *y = g_vekEngine->m_currentViewport->y;
    }
}

void vekMousePosition(int* x, int* y)
{
    *x = *y = 0;
    if (g_vekEngine) {
        *x = g_vekEngine->m_input.m_mouse.x;
        *y = g_vekEngine->m_input.m_mouse.y;
    }
}

void vekQueueLine2D(int x1, int y1, int x2, int y2, float r, float g, float b, float a)
{
    if (g_vekEngine)
        g_vekEngine->m_renderer.m_lines2D.Add(vekLine2D(x1, y1, x2, y2, r, g, b, a));
}

const vekColour& vekStandInColour()
{
    // A function-local static is built on the first call, so the returned reference stays valid
    // for the rest of the program.
    static const vekColour white(1.0f, 1.0f, 1.0f, 1.0f);
    return white;
}

void vekQueueFrame2D(int left, int top, int right, int bottom, const vekColour& c)
{
    // Four separate lines are queued: top and bottom edges, then left and right. All are in the
    // caller's coordinates, and each corner is shared by two lines.
    vekQueueLine2D(left, top, right, top, c.r, c.g, c.b, c.a);
    vekQueueLine2D(left, bottom, right, bottom, c.r, c.g, c.b, c.a);
    vekQueueLine2D(left, top, left, bottom, c.r, c.g, c.b, c.a);
    vekQueueLine2D(right, top, right, bottom, c.r, c.g, c.b, c.a);
}

void vekQueueText(const vekOverlayText& entry)
{
    if (g_vekEngine)
        g_vekEngine->m_renderer.m_texts.Add(entry);
}

vekFont* vekCurrentSceneFont()
{
    vekScene* scene = g_vekApp ? g_vekApp->CurrentState() : nullptr;
    return scene ? &scene->m_font : nullptr;
}

// ---- The scene's 2D parts --------------------------------------------------------------------

namespace {

bool LoadBackground(vekScene* scene, const char* path, int viewport)
{
    vekSprite& sprite = scene->m_background;
    // On a load failure the background keeps its previous rectangle and the hook returns false.
    if (!sprite.LoadTexture(path, 0))
        return false;
    // The background covers the whole back buffer from the viewport's origin and is not centred;
    // without an engine its size is 0 by 0.
    const int w = g_vekEngine ? g_vekEngine->m_backBufferWidth : 0;
    const int h = g_vekEngine ? g_vekEngine->m_backBufferHeight : 0;
    return sprite.SetPosition(0, 0, w, h, viewport, false, false, false);
}

void DrawOverlay(int overlay)
{
    // Overlay numbers other than 0, 1 and 2 draw nothing.
    switch (overlay) {
    case 0:
        DrawMemoryStatistics();
        break;
    case 1:
        DrawFpsPanel();
        break;
    case 2:
        g_progressOverlay.Draw();
        break;
    default:
        break;
    }
}

} // namespace

void vekInstallSceneKit()
{
    vekScene::Hooks& h = vekScene::s_hooks;
    h.loadFont = [](vekScene* scene) { scene->m_font.LoadDefault(); };
    h.clearFont = [](vekScene* scene) { scene->m_font.Clear(); };
    h.loadBackground = LoadBackground;
    h.drawBackground = [](vekScene* scene) { scene->m_background.Draw(false); };
    h.releaseBackground = [](vekScene* scene) { scene->m_background.ReleaseTexture(); };
    h.releaseCursor = [](vekScene* scene) { scene->m_cursor.ReleaseTexture(); };
    h.drawOverlay = DrawOverlay;
    // The statistics panels print with the engine's text printer; the renderer prints its
    // queued texts with the current scene's font.
    g_vekPanelText.loadDefaultFont = [] { g_textPrinter.LoadDefault(); };
    g_vekPanelText.print = [](int x, int y, const char* text, float r, float g, float b, float a, int width,
                              int height) { g_textPrinter.Print(x, y, text, vekColour(r, g, b, a), width, height, 0); };
    vekRenderer::s_printText = [](const vekOverlayText& e) {
        vekFont* font = vekCurrentSceneFont();
        // Gives false when there is no current scene font, so queued texts print only while a
        // scene exists.
        return font &&
               font->Print(e.x, e.y, e.text, vekColour(e.red, e.green, e.blue, e.alpha), e.width, e.height, e.flags);
    };
}

// ---- Sprite -----------------------------------------------------------------------------------

namespace {

// The system copy's element of a quad vertex; null without a system copy.
float* Element(vekVertexArray* a, int vertex, vekVertexElement slot)
{
    // Returns null for a buffer without a system copy (m_data) or with too few vertices, so the
    // writers below skip that element rather than write out of range.
    if (!a || !a->m_data || vertex >= a->m_count)
        return nullptr;
    return reinterpret_cast<float*>(a->ElementAt(vertex, slot));
}

// Corners in vertex order: bottom-left, top-left, bottom-right, top-right.
void WriteCorners(vekVertexArray* a, float left, float top, float right, float bottom)
{
    // Read as a strip (m_stripQuad), vertices 0-1-2 and 1-2-3 cover the rectangle's two triangles.
    const float xs[4] = {left, left, right, right};
    const float ys[4] = {bottom, top, bottom, top};
    for (int i = 0; i < 4; i++) {
        if (float* p = Element(a, i, VEK_VE_SCREENPOS)) {
            p[0] = xs[i];
            p[1] = ys[i];
        }
    }
}

void WriteTexCoords(vekVertexArray* a, float ua, float va, float ub, float vb)
{
    // va goes to the top corners (vertices 1 and 3) and vb to the bottom ones, following the
    // corner order of WriteCorners.
    const float us[4] = {ua, ua, ub, ub};
    const float vs[4] = {vb, va, vb, va};
    for (int i = 0; i < 4; i++) {
        if (float* t = Element(a, i, VEK_VE_TEXTURE0)) {
            t[0] = us[i];
            t[1] = vs[i];
        }
    }
}

void WriteColours(vekVertexArray* a, uint32_t colour)
{
    for (int i = 0; i < 4; i++)
        if (float* c = Element(a, i, VEK_VE_COLOR))
            std::memcpy(c, &colour, sizeof colour);
}

float Clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

} // namespace

// constinit keeps the head null before any sprite's constructor runs, so sprites at namespace
// scope can link in whatever their initialisation order.
constinit vekSprite* vekSprite::s_first = nullptr;

vekSprite::vekSprite()
{
    // New sprites go at the head of the list; the destructor unlinks from whichever neighbours
    // exist.
    m_nextSprite = s_first;
    if (s_first)
        s_first->m_prevSprite = this;
    s_first = this;
}

vekSprite::~vekSprite()
{
    // Destroy runs first, so the mesh is released while the sprite is still in the list.
    Destroy();
    if (m_prevSprite)
        m_prevSprite->m_nextSprite = m_nextSprite;
    else
        s_first = m_nextSprite;
    if (m_nextSprite)
        m_nextSprite->m_prevSprite = m_prevSprite;
}

void vekReleaseKitResources()
{
    // Destroy nulls m_mesh, so a sprite destroyed here releases nothing a second time in its own
    // destructor.
    for (vekSprite* s = vekSprite::s_first; s; s = s->m_nextSprite)
        s->Destroy();
    g_textPrinter.Clear();
    vekReleaseDefaultFontTextures();
    g_vekStatisticsFontDue = 1;
}

void vekSprite::Init()
{
    // m_standIn, m_missingPicture and the list links are left as they are; resetting the links
    // would cut the sprite out of the list that shutdown walks.
    m_shown = m_onTop = m_lowColour = m_spareByte = 0;
    m_centred = m_spareInt = 0;
    m_mouseOver = m_pressedOver = m_spareFlag = 0;
    m_fractionX = m_fractionY = 0.0f;
    m_centreX = m_centreY = m_viewport = 0;
    m_rect = vekRect();
    m_mesh = nullptr;
    m_spareWord = 0;
}

bool vekSprite::CreateQuad()
{
    // Safe to call repeatedly: later calls keep the existing mesh with its texture and corners.
    if (m_mesh)
        return true;
    ivekMesh* mesh = vekNewMesh();
    auto* material = new ivekMaterial;
    material->SetDiffuse(1.0f, 1.0f, 1.0f);
    material->SetAmbient(1.0f, 1.0f, 1.0f);
    material->SetEmissive(1.0f, 1.0f, 1.0f);
    material->SetPower(50.0f);
    mesh->SetMaterial(material, false);

    auto* quad = new ivekVertexBuffer2;
    quad->Create(kQuadFormat, 4);
    // Each vertex gets z 0 and rhw 1 for a pre-transformed position. Texture coordinates span the
    // whole picture and the colour is opaque white, so an untouched quad shows the picture
    // unaltered.
    for (int i = 0; i < 4; i++) {
        if (float* p = Element(quad, i, VEK_VE_SCREENPOS))
            p[2] = 0.0f;
        if (float* rhw = Element(quad, i, VEK_VE_RHW))
            *rhw = 1.0f;
    }
    WriteTexCoords(quad, 0.0f, 0.0f, 1.0f, 1.0f);
    WriteColours(quad, 0xFFFFFFFFu);
    mesh->SetVertexBuffer(quad);
    mesh->m_stripQuad = 1;
    m_mesh = mesh;
    return true;
}

void vekSprite::Destroy()
{
    if (m_mesh) {
        // The texture is detached first, so the material gives up its reference before the mesh is
        // released.
        if (m_mesh->m_material)
            m_mesh->m_material->SetTexture(nullptr);
        // Another holder keeps its own reference; this sprite is done with the mesh either way.
        m_mesh->Release(true);
        m_mesh = nullptr;
    }
    m_shown = 0;
    m_standIn = 0;
    m_missingPicture = {};
}

void vekSprite::ReleaseTexture()
{
    if (m_mesh && m_mesh->m_material)
        m_mesh->m_material->SetTexture(nullptr);
}

bool vekSprite::LoadTexture(const char* path, uint32_t flags)
{
    // The previous picture is released first, whatever the outcome of the load.
    ReleaseTexture();
    CreateQuad();
    m_missingPicture = {};
    m_standIn = 0;
    if (!m_mesh->m_material)
        return false;
    // Sprites are often drawn smaller than their pictures: every pixel should count.
    const bool loaded = m_mesh->m_material->LoadBaseTexture(path, true, flags | VEK_TEX_AVERAGED_LEVELS);
    // Without an engine or a name nothing was loaded: no picture is missing.
    if (!loaded && g_vekEngine && path && *path)
        m_missingPicture = g_vekEngine->m_textureManager.LastFailure();
    return loaded;
}

bool vekSprite::SetTexture(vekTexture* texture, bool create)
{
    if (create)
        CreateQuad();
    if (!m_mesh || !m_mesh->m_material) {
        // The handed-over reference is released even on failure, so the caller never keeps
        // ownership after this call.
        if (texture)
            texture->Release(true);
        return false;
    }
    m_mesh->m_material->SetTexture(texture);
    m_standIn = 0;
    m_missingPicture = {};
    return true;
}

bool vekSprite::SetRect(const vekRect& rect, int viewport, bool centred, bool halfTransparent, bool onTop)
{
    // m_centred only records the flag; the rectangle is used as given.
    m_centred = centred ? 1 : 0;
    m_rect = rect;
    m_viewport = viewport;
    CreateQuad();
    int vx = 0, vy = 0;
    vekViewportOrigin(viewport, &vx, &vy);
    // m_rect stays in viewport pixels while the corners go in back-buffer pixels. A viewport at
    // (200, 100) with rect.left 10 puts the left corners at x 210.
    WriteCorners(m_mesh->m_vertexBuffer, static_cast<float>(vx + rect.left), static_cast<float>(vy + rect.top),
                 static_cast<float>(vx + rect.right), static_cast<float>(vy + rect.bottom));
    // Integer midpoint: left 10 and right 21 give a centre of 15.
    m_centreX = (rect.left + rect.right) / 2;
    m_centreY = (rect.top + rect.bottom) / 2;
    if (m_mesh->m_material)
        m_mesh->m_material->SetOpacity(halfTransparent ? 0.5f : 1.0f);
    m_onTop = onTop ? 1 : 0;
    m_mesh->m_onTop = m_onTop;
    m_mesh->m_stripQuad = 1;
    m_mesh->m_dirty = 1;
    m_shown = 1;
    // The mouse flags are cleared, so a moved sprite reports no hover until its next Draw.
    m_mouseOver = m_pressedOver = m_spareFlag = 0;
    return true;
}

bool vekSprite::SetPosition(int x, int y, int width, int height, int viewport, bool centred, bool halfTransparent,
                            bool onTop)
{
    vekRect r;
    // Example: centred at x 100 with width 41 gives left 80 (41 / 2 is 20) and right 121. Because
    // right is left plus width, the inclusive hit test spans width + 1 pixels.
    r.left = centred ? x - width / 2 : x;
    r.top = centred ? y - height / 2 : y;
    r.right = r.left + width;
    r.bottom = r.top + height;
    return SetRect(r, viewport, centred, halfTransparent, onTop);
}

bool vekSprite::LoadImage(const char* path, const vekRect& rect, int viewport, bool centred, bool halfTransparent,
                          bool onTop)
{
    const bool loaded = LoadTexture(path, m_lowColour ? 16u : 0u);
    // With no missing picture recorded (no engine, an empty path, or a failure the manager left
    // unnamed), nothing is placed and the sprite keeps its old rectangle.
    if (!loaded && m_missingPicture.path.empty())
        return false;
    m_standIn = loaded ? 0 : 1;
    return SetRect(rect, viewport, centred, halfTransparent, onTop) && loaded;
}

bool vekSprite::LoadImageAt(const char* path, int x, int y, int width, int height, int viewport, bool centred,
                            bool halfTransparent, bool onTop)
{
    const bool loaded = LoadTexture(path, m_lowColour ? 16u : 0u);
    if (!loaded && m_missingPicture.path.empty())
        return false;
    m_standIn = loaded ? 0 : 1;
    return SetPosition(x, y, width, height, viewport, centred, halfTransparent, onTop) && loaded;
}

namespace {

bool IsHalfTransparent(const ivekMesh* mesh)
{
    // Any opacity other than exactly 1 counts; SetRect only ever sets 0.5 or 1.
    return mesh && mesh->m_material && mesh->m_material->GetOpacity() != 1.0f;
}

} // namespace

bool vekSprite::MoveRect(const vekRect& rect, bool centred)
{
    // Viewport and transparency carry over, but the on-top flag is turned off.
    return SetRect(rect, m_viewport, centred, IsHalfTransparent(m_mesh), false);
}

void vekSprite::MoveTo(int x, int y, bool centred)
{
    if (!m_mesh)
        return;
    // The current width and height are kept. A sprite without a mesh was never placed, so it is
    // left alone.
    SetPosition(x, y, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top, m_viewport, centred,
                IsHalfTransparent(m_mesh), false);
}

void vekSprite::MoveToScreen(int x, int y, bool centred)
{
    int vx = 0, vy = 0;
    vekViewportOrigin(m_viewport, &vx, &vy);
    // Back-buffer coordinates become viewport coordinates by subtracting the viewport origin.
    MoveTo(x - vx, y - vy, centred);
}

void vekSprite::Resize(int width, int height, bool centred)
{
    if (!m_mesh)
        return;
    int x = m_rect.left, y = m_rect.top;
    // Centred resizing keeps the old centre: rect 10..30 resized centred to width 10 has centre
    // 20, giving 15..25.
    if (centred) {
        x = m_rect.left + (m_rect.right - m_rect.left) / 2;
        y = m_rect.top + (m_rect.bottom - m_rect.top) / 2;
    }
    // Unlike MoveTo and MoveRect, Resize keeps the on-top flag.
    SetPosition(x, y, width, height, m_viewport, centred, IsHalfTransparent(m_mesh), m_onTop != 0);
}

void vekSprite::SetTexCoords(float ua, float va, float ub, float vb)
{
    if (!m_mesh)
        return;
    WriteTexCoords(m_mesh->m_vertexBuffer, ua, va, ub, vb);
    m_mesh->m_dirty = 1;
}

void vekSprite::SetColour(uint32_t colour)
{
    if (!m_mesh || !m_mesh->m_vertexBuffer)
        return;
    vekVertexArray* a = m_mesh->m_vertexBuffer;
    WriteColours(a, colour);
    // The device copy follows at once; without one this touches only the system copy.
    a->Upload();
}

void vekSprite::SetAlpha(float a)
{
    // The level is truncated: a = 0.5 gives 127, so the colour is 0x007F7F7F. The mask keeps only
    // the low eight bits of an out-of-range level; 2.0 gives 510, which becomes 254.
    const uint32_t g = static_cast<uint32_t>(static_cast<int64_t>(a * 255.0f)) & 0xFFu;
    SetColour(g << 16 | g << 8 | g);
}

bool vekSprite::HitTest(int x, int y) const
{
    // The test is inclusive on all four edges.
    return m_rect.left <= x && x <= m_rect.right && m_rect.top <= y && y <= m_rect.bottom;
}

void vekSprite::GetPosition(vekVec3* out, bool centred) const
{
    int x = m_rect.left, y = m_rect.top;
    if (centred) {
        x = m_rect.left + (m_rect.right - m_rect.left) / 2;
        y = m_rect.top + (m_rect.bottom - m_rect.top) / 2;
    }
    *out = vekVec3(static_cast<float>(x), static_cast<float>(y), 0.0f);
}

void vekSprite::GetScreenPosition(vekVec3* out, bool centred) const
{
    GetPosition(out, centred);
    int vx = 0, vy = 0;
    vekViewportOrigin(m_viewport, &vx, &vy);
    out->x += static_cast<float>(vx);
    out->y += static_cast<float>(vy);
}

void vekSprite::GetSize(vekVec3* out) const
{
    *out =
        vekVec3(static_cast<float>(m_rect.right - m_rect.left), static_cast<float>(m_rect.bottom - m_rect.top), 0.0f);
}

bool vekSprite::Draw(bool immediate)
{
    // A hidden sprite neither draws nor updates its mouse flags, which keep their last values.
    if (!m_shown)
        return true;
    m_mouseOver = m_pressedOver = 0;
    int mx = 0, my = 0, vx = 0, vy = 0;
    vekMousePosition(&mx, &my);
    vekViewportOrigin(m_viewport, &vx, &vy);
    // The mouse is converted to viewport pixels so it can be compared with m_rect.
    mx -= vx;
    my -= vy;
    const bool inside = HitTest(mx, my);
    if (g_vekEngine && g_vekEngine->m_input.m_mouse.leftPressed) {
        if (inside) {
            m_mouseOver = m_pressedOver = 1;
            // Dividing by width + 1 keeps the inclusive right edge below 1: rect 0..99 with the
            // mouse at 99 gives 0.99. The fractions change only while the button is down inside
            // the rectangle; otherwise they keep the last press.
            m_fractionX =
                Clamp01(static_cast<float>(mx - m_rect.left) / static_cast<float>(m_rect.right - m_rect.left + 1));
            m_fractionY =
                Clamp01(static_cast<float>(my - m_rect.top) / static_cast<float>(m_rect.bottom - m_rect.top + 1));
        }
    } else if (inside) {
        m_mouseOver = 1;
    }
    if (m_standIn) {
        vekQueueFrame2D(vx + m_rect.left, vy + m_rect.top, vx + m_rect.right, vy + m_rect.bottom, vekStandInColour());
        return true;
    }
    if (!m_mesh)
        return true;
    if (immediate)
        m_mesh->DrawImmediate(0);
    else
        m_mesh->Enqueue(0);
    return true;
}
