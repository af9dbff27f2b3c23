/*
 * Holds 24 viewport records, a draw order sorted from their order keys, and the cursor-visible
 * flag. Construction gives each viewport its own camera index and then calls Reset, which
 * deactivates every viewport, rebuilds the draw order and, when an engine exists, makes viewport 0
 * the whole back buffer and clears it.
 */
#include "vekviewport.h"

#include <utility>

#include "ivek.h"
#include "win32/win32.h"

vekViewportSet::vekViewportSet()
{
    // Viewport i starts on camera i; Reset keeps these indices, and viewport 0 gets camera 0
    // again.
    for (int i = 0; i < kViewportCount; i++)
        m_viewports[i].cameraIndex = i;
    Reset();
}

bool vekViewportSet::Set(int index, vekViewport record, bool /*apply*/)
{
    if (index < 0 || index >= kViewportCount)
        return false;
    m_viewports[index] = record;
    return true;
}

void vekViewportSet::Reset()
{
    for (vekViewport& v : m_viewports) {
        v.active = 0;
        v.drawOnce = 0;
    }
    Sort();
    if (!g_vekEngine)
        return;
    m_viewports[0] = vekWholeViewport(g_vekEngine->m_backBufferWidth, g_vekEngine->m_backBufferHeight);
    g_vekEngine->Clear(0, true);
}

void vekViewportSet::Sort()
{
    // Exchange sort over a copy of the keys; equal keys do not keep their index order.
    int32_t orders[kViewportCount];
    for (int i = 0; i < kViewportCount; i++) {
        orders[i] = m_viewports[i].order;
        m_drawOrder[i] = i;
    }
    for (int k = 0; k < kViewportCount - 1; k++) {
        for (int j = k + 1; j < kViewportCount; j++) {
            // Example: orders {10,5,5} give draw order {1,2,0}.
            if (orders[j] < orders[k]) {
                std::swap(orders[j], orders[k]);
                std::swap(m_drawOrder[j], m_drawOrder[k]);
            }
        }
    }
}

void vekViewportSet::SetCursorVisible(bool visible)
{
    const uint8_t wanted = visible ? 1 : 0;
    // Only a change reaches win32::ShowCursor, so repeating the same request does nothing.
    if (wanted != m_cursorVisible)
        win32::ShowCursor(visible);
    m_cursorVisible = wanted;
}

vekViewport vekWholeViewport(int width, int height)
{
    vekViewport whole;
    whole.width = width;
    whole.height = height;
    whole.cameraIndex = 0;
    whole.clearColour = 0;
    whole.active = 1;
    whole.order = 10;
    return whole;
}
