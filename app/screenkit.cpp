/*
 * Holds the layout frame colours, the host pointer and small helpers that every screen uses to
 * place buttons, take their clicks and reach viewport records.
 */
#include "screenkit.h"

#include "ivek.h"
#include "vekbutton.h"
#include "vekregion.h"
#include "vekviewport.h"

const vekColour kLayoutWhite(1.0f, 1.0f, 1.0f, 1.0f);
const vekColour kLayoutMagenta(1.0f, 0.0f, 1.0f, 1.0f);
const vekColour kLayoutYellow(1.0f, 1.0f, 0.0f, 1.0f);
const vekColour kLayoutSilver(0.75f, 0.75f, 0.75f, 1.0f);
const vekColour kLayoutGrey(0.5f, 0.5f, 0.5f, 1.0f);
const vekColour kLayoutGreen(0.0f, 1.0f, 0.0f, 1.0f);
const vekColour kLayoutCyan(0.5f, 1.0f, 1.0f, 1.0f);
const vekColour kLayoutLightYellow(1.0f, 1.0f, 0.5f, 1.0f);
const vekColour kLayoutRed(1.0f, 0.0f, 0.0f, 1.0f);

ScreenHost* g_screenHost = nullptr;

void PlaceButtons(vekRegionMap& map, std::initializer_list<KitButton> buttons)
{
    for (const KitButton& b : buttons)
        map.PlaceButton(b.button, b.folder, nullptr, *b.colour, b.rect, 0, 0, 0);
}

bool TakeClick(vekButton& b)
{
    const bool clicked = b.m_clicked != 0;
    // Clearing the flag once it is read means each click is acted on only once, by the first
    // caller that takes it.
    b.m_clicked = 0;
    return clicked;
}

bool TakePress(vekButton& b)
{
    const bool pressed = b.m_armed != 0;
    b.m_armed = 0;
    return pressed;
}

vekViewport* ViewportRecord(int index)
{
    // The index is checked against the engine's fixed viewport count before the record is indexed.
    if (!g_vekEngine || index < 0 || index >= vekViewportSet::kViewportCount)
        return nullptr;
    return &g_vekEngine->m_viewports.m_viewports[index];
}
