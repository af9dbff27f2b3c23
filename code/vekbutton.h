// The clickable image of the interface kit: four state pictures, an optional tooltip and a
// click flag that the owner reads once a frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vekmath.h"
#include "veksprite.h"
#include "vektexmng.h"

// True when any of the four components differ.
bool vekColourNotEqual(const vekColour& a, const vekColour& b);

class vekButton
{
public:
    // What goes on without a button's picture, as the program's list of content faults keeps it.
    static constexpr const char* kStandInInstead = "A button shows as a frame with its name, without its picture";

    enum State : int { kNormal = 0, kHover = 1, kPressed = 2, kSelected = 3, kStateCount = 4 };

    vekButton();
    ~vekButton();
    vekButton(const vekButton&) = delete;
    vekButton& operator=(const vekButton&) = delete;

    // The state pictures "0" to "2" of the folder (".bmp", else ".tga"), on x to x + width - 1
    // and y to y + height - 1 of the viewport. The selected state shows "2" as well. When a
    // picture does not load: false, and the button stands in (m_standIn) on that rectangle.
    bool LoadImages(const char* folder, int x, int y, int width, int height, int viewport);
    // One picture whose three key colours become table colours i, 4 + i and 8 + i in state i.
    bool LoadFromRegion(const char* path, const vekColour* table, int x, int y, int width, int height, int viewport);
    void Release();
    void SetTooltip(const char* text);
    // Draws the picture of the current state (with draw) and detects the click.
    bool Update(bool draw);

    // Stands in on the rectangle for pictures that did not load.
    void StandIn(const vekRect& rect, int viewport, const vekTextureFailure& missing);
    void DrawStandIn() const;

    vekSprite m_states[kStateCount];
    vekSprite m_tooltipSprite;
    std::optional<std::string> m_tooltip;
    uint8_t m_clicked = 0; // set in the frame of a click; the owner reads and clears it
    uint8_t m_armed = 0;   // the left button went down over the button
    uint8_t m_pressedNow = 0;
    int32_t m_viewport = 0;
    uint8_t m_loaded = 0;
    uint8_t m_showPressed = 0;
    uint8_t m_selected = 0;
    uint8_t m_mouseOver = 0;
    std::string m_name;
    // Without its pictures the button still answers on its rectangle, drawn as a frame with its
    // label (the folder's name); m_missingPicture is the picture that did not load, as its load
    // tried it, and why.
    uint8_t m_standIn = 0;
    std::string m_label;
    vekTextureFailure m_missingPicture;
};
