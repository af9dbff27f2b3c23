/*
 * Draws a progress bar in overlay viewport 2. Draw stretches the bar sprite to the share of
 * m_current in m_total and frames the full bar length in white, with the label's file title under
 * it. It also outlines the viewport in grey. Reset sets the counts, colours and sizes that Draw
 * and FillLength read, and the constructor calls it after preparing both sprites.
 */
#include "vekprogress.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "ivek.h"
#include "vekoverlaytext.h"
#include "vekpath.h"
#include "vekregistry.h"

namespace {

// Longest text of the label line.
constexpr size_t kLabelLength = 128;

const vekViewport* ProgressViewport() { return g_vekEngine ? &g_vekEngine->m_viewports.m_overlays[2] : nullptr; }

} // namespace

vekProgressOverlay::vekProgressOverlay()
{
    for (vekColour& c : m_colours)
        c = vekColour(0.0f, 0.0f, 0.0f, 1.0f);
    m_bar.Init();
    m_second.Init();
    Reset();
}

vekProgressOverlay::~vekProgressOverlay()
{
    m_second.ReleaseTexture();
    m_bar.ReleaseTexture();
    m_second.Destroy();
    m_bar.Destroy();
}

void vekProgressOverlay::Reset()
{
    m_active = 0;
    m_total = 1;
    m_current = 0;
    m_spareScale = 1.0f;
    m_spareCount = 0;
    const float grey = 136.0f / 255.0f;
    m_colours[0] = vekColour(0.0f, 0.0f, 1.0f, 1.0f);
    m_colours[1] = vekColour(1.0f, 0.0f, 0.0f, 1.0f);
    m_colours[2] = vekColour(grey, grey, grey, grey);
    m_label = nullptr;
    m_spareWords[0] = 0;
    m_spareWords[1] = 1;
    m_spareWords[2] = 0;
    m_spareWords[3] = 0;
    m_width = 400;
    m_spareHeight = 100;
}

int32_t vekProgressOverlay::FillLength() const
{
    // Nothing to fill without a total; no progress below none.
    if (m_total <= 0)
        return 0;
    // Clamps current into 0..total, then scales it. Total 200, current 50 and width 400 give
    // 50/200 x 320 = 80 pixels; current 300 gives the full 320.
    int64_t n = m_current < m_total ? m_current : m_total;
    if (n < 0)
        n = 0;
    return static_cast<int32_t>(static_cast<double>(n) / static_cast<double>(m_total) * FullLength());
}

bool vekProgressOverlay::Draw()
{
    LoadStatisticsFont();
    if (m_active) {
        vekVec3 size;
        m_bar.GetSize(&size);
        // Only the width changes to the fill length; the sprite keeps its own height.
        m_bar.Resize(FillLength(), static_cast<int>(size.y), false);
        m_bar.Draw(false);
        // The frame is drawn at the full length, so the unfilled part shows as empty space inside
        // it.
        DrawFrame(m_bar, m_label, nullptr);
    }
    if (const vekViewport* v = ProgressViewport()) {
        const int right = v->x + v->width - 1, bottom = v->y + v->height - 1;
        vekQueueLine2D(v->x, v->y, right, v->y, 0.5f, 0.5f, 0.5f, 1.0f);
        vekQueueLine2D(v->x, bottom, right, bottom, 0.5f, 0.5f, 0.5f, 1.0f);
        vekQueueLine2D(v->x, v->y, v->x, bottom, 0.5f, 0.5f, 0.5f, 1.0f);
        vekQueueLine2D(right, v->y, right, bottom, 0.5f, 0.5f, 0.5f, 1.0f);
    }
    return true;
}

void vekProgressOverlay::DrawFrame(const vekSprite& bar, const char* label, const char* prefix)
{
    const vekRect& r = bar.m_rect;
    // The frame sits one pixel outside the bar's top-left and two past its full length and its
    // bottom, whatever the current fill.
    const int left = r.left - 1, top = r.top - 1, right = r.left + FullLength() + 2, bottom = r.bottom + 2;
    vekQueueLine2D(left, top, right, top, 1.0f, 1.0f, 1.0f, 1.0f);
    vekQueueLine2D(left, bottom, right, bottom, 1.0f, 1.0f, 1.0f, 1.0f);
    vekQueueLine2D(left, top, left, bottom, 1.0f, 1.0f, 1.0f, 1.0f);
    vekQueueLine2D(right, top, right, bottom, 1.0f, 1.0f, 1.0f, 1.0f);
    if (!label)
        return;
    char* title = FileTitle(label);
    if (!title)
        return;
    const size_t prefixLength = prefix ? std::strlen(prefix) : 0;
    std::string text = title;
    delete[] title;
    // Title and prefix share kLabelLength characters. An 8-character prefix leaves the title at
    // most 120; a prefix of 128 or more leaves no title.
    text.resize(std::min(text.size(), prefixLength < kLabelLength ? kLabelLength - prefixLength : 0));
    if (prefix)
        text = prefix + text;
    int ox = 0, oy = 0;
    if (const vekViewport* v = ProgressViewport()) {
        ox = v->x;
        oy = v->y;
    }
    vekOverlayText entry;
    // The text goes 4 pixels below the frame, in coordinates relative to the progress viewport's
    // origin.
    entry.Init(left - ox, bottom - oy + 4, text.c_str(), 1.0f, 1.0f, 1.0f, 1.0f, 10, 12, 0);
    vekQueueText(entry);
}
