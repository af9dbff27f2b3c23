#include "screenkit.h"

#include "ivek.h"
#include "vekbutton.h"
#include "vekviewport.h"

ScreenHost* g_screenHost = nullptr;

bool TakeClick(vekButton& b)
{
    const bool clicked = b.m_clicked != 0;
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
    if (!g_vekEngine || index < 0 || index >= vekViewportSet::kViewportCount)
        return nullptr;
    return &g_vekEngine->m_viewports.m_viewports[index];
}
