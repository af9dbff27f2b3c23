// The few operating-system services the engine calls directly. The platform layer defines
// them; weak fallbacks keep the engine linkable on its own.
#pragma once

#include <cstdint>

namespace win32 {
void OutputDebugStringA(const char* text);
int MessageBoxA(void* owner, const char* text, const char* caption, unsigned type);
uint32_t timeGetTime();
}  // namespace win32
