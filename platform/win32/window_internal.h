// Window records shared by the parts of this layer (dialog boxes make their own windows).
#pragma once

#include "win32/win32.h"

namespace win32::internal {

// Registers a window made elsewhere in this layer; sdl may be null (a control drawn by its
// dialog). The rectangle is the outer one, as CreateWindowA takes it. DestroyWindow ends it.
HWND AddWindow(SDL_Window* sdl, WNDPROC proc, DWORD style, const char* title, int x, int y, int width, int height);
// Marks a window shown or hidden without touching its SDL window.
void SetWindowVisibleFlag(HWND window, bool visible);

} // namespace win32::internal
