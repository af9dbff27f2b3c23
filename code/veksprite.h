// The 2D picture of the interface kit: a textured, pre-transformed quad placed in a viewport by
// an integer rectangle, drawn through the renderer, which also tells whether the mouse is over
// it. Also the small helpers that the kit's pieces share.
#pragma once

#include <cstdint>

#include "vekmath.h"
#include "vektexmng.h"

class ivekMesh;
class vekTexture;
class vekFont;
struct vekOverlayText;

// A rectangle in viewport pixels; which edges are inclusive depends on its user.
struct vekRect
{
    int32_t left = 0;
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;
};

// Origin of viewport index (0 to 23) of the engine; (0, 0) outside or without an engine.
void vekViewportOrigin(int viewport, int* x, int* y);
// Origin of the engine's current viewport record; (0, 0) without one.
void vekCurrentViewportOrigin(int* x, int* y);
// The engine's mouse position in back-buffer pixels; (0, 0) without an engine.
void vekMousePosition(int* x, int* y);
// The font of the application's current scene, null without one.
vekFont* vekCurrentSceneFont();
// The renderer's 2D line queue and text queue; nothing happens without an engine.
void vekQueueLine2D(int x1, int y1, int x2, int y2, float r, float g, float b, float a);
void vekQueueText(const vekOverlayText& entry);
// The outline of left..right by top..bottom (back-buffer pixels, inclusive) in the 2D line queue.
void vekQueueFrame2D(int left, int top, int right, int bottom, const vekColour& colour);
// The colour of a sprite's or button's stand-in frame, drawn where its picture did not load.
const vekColour& vekStandInColour();

// Installs the scene's font, background, cursor and overlay operations (vekScene::s_hooks), the
// statistics panels' printing and the renderer's text printing.
void vekInstallSceneKit();
// Every sprite gives up its quad and texture, and the text printer its font: the application's
// shutdown calls it before the engine destroys what it still tracks.
void vekReleaseKitResources();

class vekSprite
{
public:
    // Format of the quad's vertices: screen position, colour and one texture set.
    static constexpr uint32_t kQuadFormat = 0x130;

    vekSprite();
    // The quad goes with the sprite.
    ~vekSprite();
    vekSprite(const vekSprite&) = delete;
    vekSprite& operator=(const vekSprite&) = delete;

    // Every field 0 or null; the owner calls it before any other operation.
    void Init();
    // Creates the quad mesh when there is none; true.
    bool CreateQuad();
    // Releases the texture and the mesh (which the sprite forgets); hidden afterwards.
    void Destroy();
    // Releases the material's texture; the mesh stays.
    void ReleaseTexture();
    bool LoadTexture(const char* path, uint32_t flags);
    // Puts the texture (one reference handed over) into the quad's material; with create the
    // quad is made first. False without a mesh.
    bool SetTexture(vekTexture* texture, bool create);
    bool SetRect(const vekRect& rect, int viewport, bool centred, bool halfTransparent, bool onTop);
    // The rectangle (x, y) to (x + width, y + height), or that size around (x, y) when centred.
    bool SetPosition(int x, int y, int width, int height, int viewport, bool centred, bool halfTransparent, bool onTop);
    // LoadTexture, then SetRect (SetPosition). A picture that does not load gives false, and the
    // sprite stands in on its rectangle (m_standIn): drawn as a white frame, hit as ever.
    bool LoadImage(const char* path, const vekRect& rect, int viewport, bool centred, bool halfTransparent, bool onTop);
    bool LoadImageAt(const char* path, int x, int y, int width, int height, int viewport, bool centred,
                     bool halfTransparent, bool onTop);
    bool MoveRect(const vekRect& rect, bool centred);
    void MoveTo(int x, int y, bool centred);
    // As MoveTo with back-buffer coordinates.
    void MoveToScreen(int x, int y, bool centred);
    void Resize(int width, int height, bool centred);
    // Texture coordinates of the corners (ua, va) and (ub, vb).
    void SetTexCoords(float ua, float va, float ub, float vb);
    // Every vertex colour (A8R8G8B8).
    void SetColour(uint32_t colour);
    // Grey of level a in red, green and blue, alpha byte 0.
    void SetAlpha(float a);
    // Inclusive in all four edges, in viewport pixels.
    bool HitTest(int x, int y) const;
    void GetPosition(vekVec3* out, bool centred) const;
    void GetScreenPosition(vekVec3* out, bool centred) const;
    void GetSize(vekVec3* out) const;
    // Reads the mouse against the rectangle, then draws the quad at once or queues it.
    bool Draw(bool immediate);

    uint8_t m_shown = 0;
    uint8_t m_onTop = 0;
    uint8_t m_lowColour = 0;
    uint8_t m_spareByte = 0;
    int32_t m_centred = 0;
    int32_t m_spareInt = 0;
    uint8_t m_mouseOver = 0;
    uint8_t m_pressedOver = 0;
    uint8_t m_spareFlag = 0;
    float m_fractionX = 0.0f; // where the left button went down inside the rectangle, 0 to 1
    float m_fractionY = 0.0f;
    int32_t m_centreX = 0;
    int32_t m_centreY = 0;
    int32_t m_viewport = 0;
    vekRect m_rect;
    ivekMesh* m_mesh = nullptr; // owned
    int32_t m_spareWord = 0;
    // The picture the last LoadTexture did not load, as its load tried it, and why; empty when it
    // loaded.
    vekTextureFailure m_missingPicture;
    uint8_t m_standIn = 0;

private:
    friend void vekReleaseKitResources();
    // Every sprite in existence, so that shutdown reaches them all.
    static vekSprite* s_first;
    vekSprite* m_prevSprite = nullptr;
    vekSprite* m_nextSprite = nullptr;
};
