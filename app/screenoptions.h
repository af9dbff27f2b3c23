// The screen options: window or full screen, and a small, medium or large size, applied by
// re-creating the device through the engine.
#pragma once

#include <cstdint>
#include <string>

#include "menuscreen.h"

class vekDisplaySettings;
struct vekDeviceSettings;

// A full-screen mode to look for; a zero width ends a table.
struct ScreenMode
{
    int32_t width;
    int32_t height;
    uint8_t wide; // kept, not searched
};

class ScreenOptions : public MenuScreen
{
public:
    enum ButtonIndex : int {
        kSmall = 0,
        kMedium = 1,
        kLarge = 2,
        kFullScreenMode = 3,
        kWindowMode = 4,
        kBack = 5,
        kNext = 6,
        kButtonCount = 7,
    };
    enum SizeChoice : int { kNoSize = -1, kSizeSmall = 0, kSizeMedium = 1, kSizeLarge = 2, kSizeCount = 3 };
    static constexpr int kModeBits = 32;
    // The settings' window sizes by code (mode -2, -3, -4).
    static constexpr int kWindowModeSmall = -2;
    static constexpr int kWindowModeMedium = -3;
    static constexpr int kWindowModeLarge = -4;
    static const ScreenMode kSmallModes[];
    static const ScreenMode kMediumModes[];
    static const ScreenMode kLargeModes[];

    // What one frame's input asks of the device.
    struct Choice
    {
        bool apply = false;
        bool windowed = true;
        int adapter = -1;
        int device = -1;
        int mode = kWindowModeSmall;
    };

    explicit ScreenOptions(int sceneCount);

    void Back() override;
    bool BuildLayout() override;
    bool CreateButtons() override;

    bool Frame() override;
    void OnLeave() override;
    void Update() override;

    // Over the display's adapters, devices and modes: a mode of that size and bit depth. The
    // first match on a hardware device wins at once, otherwise the last match; with anyMode the
    // first device counts as a match with mode 0. False (outputs unchanged) when none.
    static bool FindDisplayMode(const vekDisplaySettings& display, int width, int height, int bits, int* adapter,
                                int* device, int* mode, bool anyMode);
    // The first table entry that FindDisplayMode finds at 32 bits.
    static bool FindModeInTable(const vekDisplaySettings& display, const ScreenMode* table, int* adapter, int* device,
                                int* mode);
    // The device a frame's input asks for: toggle inverts window / full screen and picks the
    // large size; a size in a window is a window size code, in full screen a table search.
    static Choice Choose(const vekDisplaySettings& display, bool fullScreenNow, bool toggle, int size);

    // Re-creates the device for the choice and lays the screen out again; when the display
    // refuses it the previous settings come back and the refusal is told in plain words, on
    // the standard error stream and on the screen.
    bool ApplyChoice(const Choice& choice);
    // The message in red on the screen.
    void QueueMessage();

    vekButton m_buttons[kButtonCount];
    // Why the last change of the display did not happen, shown until the next change or
    // leaving; empty when none.
    std::string m_message;
};
