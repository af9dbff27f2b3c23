// The engine's configuration dialog: adapter, device, display mode or window size and colour
// depth, chosen before the device is created. It edits the engine's chosen adapter, device and
// mode and its full screen flag directly.
#pragma once

#include <cstddef>
#include <cstdint>

#include "win32/win32.h"

// Size of the buffer that holds the dialog template.
inline constexpr size_t kConfigTemplateSize = 900;

// Control ids.
enum : int {
    kConfigValidate = 1,
    kConfigCancel = 2,
    kConfigAdapterList = 1000,
    kConfigDeviceList = 1001,
    kConfigSizeList = 1002,
    kConfigDepthList = 1003,
    kConfigWindowed = 1004,
    kConfigLabel = 1005,
};

// Chosen modes that stand for window sizes (any other negative value is the small window).
enum : int { vekModeSmallWindow = -2, vekModeMediumWindow = -3, vekModeLargeWindow = -4 };

// Set when the dialog was validated.
extern uint8_t g_vekConfigValidated;

// Writes the dialog template into a zeroed buffer; the bytes used, 0 when it does not fit.
size_t BuildConfigTemplate(uint8_t* buffer, size_t size);
// Runs the dialog over the engine's window: true when it was validated.
bool ShowConfigDialog(win32::HINSTANCE instance);
// Refills the four lists from the engine's tables and choice.
void FillConfigDialog(win32::HWND dialog);
win32::INT_PTR ConfigDialogProc(win32::HWND dialog, win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam);
