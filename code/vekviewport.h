// Viewport records and the engine's viewport set: 24 viewports drawn in order of their order
// key, and 8 overlay viewports drawn after them.
#pragma once

#include <cstdint>

struct vekViewport
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t cameraIndex = 0;    // into the scene's camera draw order; out of range means none
    uint32_t clearColour = 0;   // ARGB
    uint8_t active = 0;         // drawn every frame
    uint8_t drawOnce = 0;       // drawn in the next frame, then deactivated
    uint8_t captureRequest = 0; // captured after drawing, then shows the capture
    uint8_t advancesTime = 0;
    uint8_t noClear = 0;
    uint8_t noContent = 0;
    uint8_t showCaptured = 0;
    int32_t order = 10; // lower is drawn first
};

// Viewport 0 as the engine sets it up: the whole back buffer of that size, camera 0, cleared to
// black, drawn first.
vekViewport vekWholeViewport(int width, int height);

// Called to draw overlays 3 to 7.
using vekOverlayCallback = void (*)(vekViewport* overlay);

class vekViewportSet
{
public:
    static constexpr int kViewportCount = 24;
    static constexpr int kOverlayCount = 8;

    vekViewportSet();

    // Copies record into viewport index; false for an index outside 0..23. apply has no effect.
    bool Set(int index, vekViewport record, bool apply);
    // Deactivates every viewport, re-sorts, and with an engine makes viewport 0 cover the back
    // buffer and clears the back buffer to black.
    void Reset();
    // Fills m_drawOrder from the viewports' order keys.
    void Sort();
    // Shows or hides the system cursor when the request differs from the stored state.
    void SetCursorVisible(bool visible);

    // The application keeps its cursor-visible and active bytes here.
    uint8_t m_cursorVisible = 1;
    uint8_t m_active = 0;
    vekViewport m_viewports[kViewportCount];
    vekViewport m_overlays[kOverlayCount];
    int32_t m_drawOrder[kViewportCount] = {};
    vekOverlayCallback m_overlayCallbacks[kOverlayCount] = {};
};
