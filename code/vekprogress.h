// The progress display of overlay viewport 2: a bar filling in proportion to a count of a
// total inside a white frame, a label under it and a grey border around the overlay.
#pragma once

#include <cstdint>

#include "vekmath.h"
#include "veksprite.h"

class vekProgressOverlay
{
public:
    vekProgressOverlay();
    ~vekProgressOverlay();
    vekProgressOverlay(const vekProgressOverlay&) = delete;
    vekProgressOverlay& operator=(const vekProgressOverlay&) = delete;

    void Reset();
    bool Draw();
    // The frame around the bar (its full length) and the label's file title under it.
    void DrawFrame(const vekSprite& bar, const char* label, const char* prefix);
    // The full bar length: 80 % of the width.
    int32_t FullLength() const { return (m_width * 8) / 10; }
    // The filled part of the full length.
    int32_t FillLength() const;

    uint8_t m_active = 0;
    int32_t m_total = 1;
    int32_t m_current = 0;
    float m_spareScale = 1.0f;
    int32_t m_spareCount = 0;
    vekColour m_colours[3];
    const char* m_label = nullptr; // a file path whose title is shown; not owned
    int32_t m_spareWords[4] = {0, 1, 0, 0};
    int32_t m_width = 400;
    int32_t m_spareHeight = 100;
    vekSprite m_bar;
    vekSprite m_second;
};

// The engine's one progress overlay (constructed with the program's globals).
extern vekProgressOverlay g_progressOverlay;
