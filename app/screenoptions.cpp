/*
 * Shows the display options screen, which switches between window and full screen and picks one of
 * three sizes. Update gathers the toggle key and the button clicks, then Choose turns them into an
 * adapter, device and mode. In full screen, Choose searches the display's mode lists through
 * FindModeInTable and FindDisplayMode. ApplyChoice restarts the engine with that choice, falls
 * back to the previous settings if the display refuses it, and always rebuilds the layout. While
 * the engine restarts, HeldReports holds the engine's reports, so a refusal is shown as the
 * screen's own message.
 */
#include "screenoptions.h"

#include <algorithm>
#include <string>
#include <vector>

#include "ivek.h"
#include "screenkit.h"
#include "vekerror.h"
#include "vekinput.h"
#include "vekreport.h"
#include "vekviewport.h"

namespace {

constexpr const char* kBackgroundPath = "art/textures/menus/screenoptions.bmp";
// Switches between window and full screen.
constexpr vekKeyIndex kToggleKey = VEK_KEY_F6;

struct ButtonPlace
{
    const char* name;
    const vekColour* colour;
    int rect;
};
// Entries are indexed by the button enum. The two mode buttons share yellow frame 0, and only one
// of them is drawn at a time.
const ButtonPlace kPlaces[ScreenOptions::kButtonCount] = {
    {"y_small", &kLayoutGrey, 0},        {"y_medium", &kLayoutGrey, 1},
    {"y_large", &kLayoutGrey, 2},        {"y_fullscreenmode", &kLayoutYellow, 0},
    {"y_windowmode", &kLayoutYellow, 0}, {"y_back", &kLayoutGrey, 3},
    {"y_next", &kLayoutGrey, 4},
};

// Keeps the engine's reports from construction to End instead of printing them, so that a mode
// the display refuses can be told in plain words rather than by the device's result codes.
class HeldReports : public ivekErrorReporter9
{
public:
    HeldReports() : m_previous(g_vekReporter)
    {
        SetMessageBoxes(false);
        g_vekReporter = this;
    }
    // A reporter still held when it goes out of scope gives back the reporter and drops its texts.
    ~HeldReports() override { End(false); }
    HeldReports(const HeldReports&) = delete;
    HeldReports& operator=(const HeldReports&) = delete;

    void LogToDebugger(const char* text) override { m_texts.emplace_back(text); }
    // Reports go to the engine's reporter again; the kept ones are printed as they would have
    // been, or dropped.
    void End(bool passOn)
    {
        // The previous reporter is restored only while this one is still installed, so a second
        // End leaves the reporter in place.
        if (g_vekReporter == this)
            g_vekReporter = m_previous;
        ivekErrorReporter9 plain;
        // Without a previous reporter, kept texts go to a plain local reporter.
        vekErrorReporter& to = m_previous ? *m_previous : plain;
        if (passOn)
            for (const std::string& text : m_texts)
                to.LogToDebugger(text.c_str());
        m_texts.clear();
    }

private:
    vekErrorReporter* m_previous;
    std::vector<std::string> m_texts;
};

} // namespace

// Each table is tried in order and ends at a zero width. The first entry the display offers wins.
const ScreenMode ScreenOptions::kSmallModes[] = {{800, 600, 0}, {640, 480, 0}, {320, 240, 0}, {0, 0, 0}};
const ScreenMode ScreenOptions::kMediumModes[] = {
    {1024, 640, 1}, {1024, 768, 0}, {800, 600, 0}, {640, 480, 0}, {0, 0, 0}};
const ScreenMode ScreenOptions::kLargeModes[] = {{1920, 1200, 1}, {1600, 1024, 1}, {1440, 900, 1}, {1280, 800, 1},
                                                 {1600, 1200, 0}, {1280, 960, 0},  {1024, 768, 0}, {0, 0, 0}};

ScreenOptions::ScreenOptions(int sceneCount) : MenuScreen(sceneCount, "screenoptions")
{
    m_backgroundPath = kBackgroundPath;
}

void ScreenOptions::Back() { LeaveTo(SCREEN_MAIN_MENU); }

bool ScreenOptions::BuildLayout()
{
    DeactivateViewports();
    if (!LoadLayout(m_name.c_str())) {
        ShowWithoutLayout();
        return false;
    }
    CreateButtons();
    return SetBackground(m_backgroundPath.c_str(), 0);
}

bool ScreenOptions::CreateButtons()
{
    for (int i = 0; i < kButtonCount; i++)
        PlaceButtons(m_regionMap, {{&m_buttons[i], kPlaces[i].name, kPlaces[i].rect, kPlaces[i].colour}});
    return true;
}

void ScreenOptions::OnLeave()
{
    MenuScreen::OnLeave();
    m_message.clear();
    // Both mode buttons share a frame, and only the two that are listed are released here.
    for (int i : {kSmall, kMedium, kLarge, kBack, kNext})
        m_buttons[i].Release();
}

bool ScreenOptions::Frame()
{
    if (!MenuScreen::Frame())
        return false;
    // The buttons belong to viewport 0: drawn (and their clicks read) once a frame, there.
    if (m_drawingViewport != 0)
        return true;
    for (int i : {kSmall, kMedium, kLarge, kBack, kNext})
        m_buttons[i].Update(true);
    const bool fullScreen = g_vekEngine && g_vekEngine->m_fullScreen;
    // Only the button for the other mode is shown: full screen draws the window-mode button.
    m_buttons[fullScreen ? kWindowMode : kFullScreenMode].Update(true);
    if (!m_message.empty())
        QueueMessage();
    return true;
}

// Centred between the mode button and the back button, as wide as its longest line.
void ScreenOptions::QueueMessage()
{
    const vekRect* mode = m_regionMap.FindRect(kLayoutYellow, kPlaces[kFullScreenMode].rect);
    const vekRect* back = m_regionMap.FindRect(kLayoutGrey, kPlaces[kBack].rect);
    const int width = g_vekEngine ? g_vekEngine->m_backBufferWidth : 0;
    const int height = g_vekEngine ? g_vekEngine->m_backBufferHeight : 0;
    // The message starts midway between the mode frame's bottom and the back frame's top, for
    // example 350 for 300 and 400. Without those frames it starts at 0.
    const int y = mode && back ? (mode->bottom + back->top) / 2 : 0;
    const MessageLines message =
        FitMessage(m_font, m_message, width - 2 * kScreenMessageMargin, height - kScreenMessageMargin - y);
    // The message is centred on the back buffer and never closer to the left edge than the margin.
    // With width 800 and a 300-wide message, it starts at x 250.
    QueueMessageLines(message, std::max(kScreenMessageMargin, (width - message.width) / 2), y, MessageLook::kRed);
}

void ScreenOptions::Update()
{
    if (!g_vekEngine)
        return;
    const bool toggle = g_vekEngine->m_input.m_keys[kToggleKey].pressed != 0 || TakeClick(m_buttons[kWindowMode]) ||
                        TakeClick(m_buttons[kFullScreenMode]);
    int size = kNoSize;
    // Every size button's click is taken, but the lowest clicked size is the one used.
    for (int s = kSizeSmall; s < kSizeCount; s++)
        if (TakeClick(m_buttons[kSmall + s]) && size == kNoSize)
            size = s;
    const Choice choice = Choose(*g_vekEngine, g_vekEngine->m_fullScreen != 0, toggle, size);
    if (choice.apply)
        ApplyChoice(choice);

    const bool back = TakeClick(m_buttons[kBack]);
    const bool next = TakeClick(m_buttons[kNext]);
    // Back and next both lead to the main menu. Only when neither is clicked does the base update
    // run.
    if (back || next)
        LeaveTo(SCREEN_MAIN_MENU);
    else
        MenuScreen::Update();
}

ScreenOptions::Choice ScreenOptions::Choose(const vekDisplaySettings& display, bool fullScreenNow, bool toggle,
                                            int size)
{
    Choice c;
    c.windowed = !fullScreenNow;
    if (toggle) {
        // Switching mode always picks the large size. From full screen, the toggle gives the large
        // window mode.
        c.windowed = !c.windowed;
        size = kSizeLarge;
    }
    // With no size and no toggle, apply stays false and nothing changes.
    if (size < kSizeSmall || size >= kSizeCount)
        return c;
    if (c.windowed) {
        static const int kWindowModes[kSizeCount] = {kWindowModeSmall, kWindowModeMedium, kWindowModeLarge};
        // A window takes adapter and device -1 together with a window-mode index rather than a
        // display mode.
        c.adapter = -1;
        c.device = -1;
        c.mode = kWindowModes[size];
        c.apply = true;
        return c;
    }
    static const ScreenMode* const kTables[kSizeCount] = {kSmallModes, kMediumModes, kLargeModes};
    c.apply = FindModeInTable(display, kTables[size], &c.adapter, &c.device, &c.mode);
    return c;
}

bool ScreenOptions::FindDisplayMode(const vekDisplaySettings& display, int width, int height, int bits, int* adapter,
                                    int* device, int* mode, bool anyMode)
{
    // Outputs are written only when something is found, and only through the pointers that are not
    // null.
    bool found = false;
    int foundAdapter = 0, foundDevice = 0, foundMode = 0;
    auto give = [&] {
        if (adapter)
            *adapter = foundAdapter;
        if (device)
            *device = foundDevice;
        if (mode)
            *mode = foundMode;
        return true;
    };
    bool firstDevice = true;
    // Counts are clamped to the record arrays, so a bad count cannot index past them.
    const int adapters = std::clamp(display.m_adapterCount, 0, vekDisplaySettings::kMaxAdapters);
    for (int a = 0; a < adapters; a++) {
        const vekAdapterRecord& record = display.m_adapters[a];
        const int devices = std::clamp(record.deviceCount, 0, vekAdapterRecord::kMaxDevices);
        for (int d = 0; d < devices; d++) {
            const vekDeviceRecord& dev = record.devices[d];
            const bool preferred = dev.hardware != 0;
            // With anyMode, the very first device counts as a match with mode 0, and is returned
            // at once if it is hardware.
            if (anyMode && firstDevice) {
                found = true;
                foundAdapter = a, foundDevice = d, foundMode = 0;
                if (preferred)
                    return give();
            }
            firstDevice = false;
            for (int m = 0; m < dev.ModeCount(); m++) {
                const vekModeRecord& rec = dev.modes[static_cast<size_t>(m)];
                if (rec.width != width || rec.height != height || rec.colourBits != bits)
                    continue;
                found = true;
                foundAdapter = a, foundDevice = d, foundMode = m;
                // A match on a hardware device ends the search. Otherwise each later match
                // replaces the earlier one, so the last match on a non-hardware device is given.
                if (preferred)
                    return give();
            }
        }
    }
    return found && give();
}

bool ScreenOptions::FindModeInTable(const vekDisplaySettings& display, const ScreenMode* table, int* adapter,
                                    int* device, int* mode)
{
    // A null table finds nothing.
    for (const ScreenMode* m = table; m && m->width != 0; m++)
        if (FindDisplayMode(display, m->width, m->height, kModeBits, adapter, device, mode, false))
            return true;
    return false;
}

bool ScreenOptions::ApplyChoice(const Choice& choice)
{
    vekEngineBase* engine = g_vekEngine;
    if (!engine)
        return false;
    // The current settings are copied before Init so they can be restored if the new mode fails.
    const vekDeviceSettings previous = engine->m_settings;

    vekDeviceSettings block;
    // The block starts from the program's device choices, and only the display fields are then
    // overwritten.
    if (g_screenHost)
        g_screenHost->ConfigureDevice(block, g_lockableBackBufferDefault);
    block.adapter = choice.adapter;
    block.device = choice.device;
    block.mode = choice.mode;
    block.windowed = choice.windowed ? 1 : 0;
    block.showDialog = 0;

    const vekViewport* selected = m_selectedViewport >= 0 && m_selectedViewport < vekViewportSet::kViewportCount
                                      ? &engine->m_viewports.m_viewports[m_selectedViewport]
                                      : nullptr;
    // The selected viewport's camera is taken before the restart and written back after the layout
    // rebuild.
    const int camera = selected ? selected->cameraIndex : 0;

    // A refused mode and the way back are told in plain words only.
    m_message.clear();
    HeldReports held;
    // The engine keeps the new mode only if both Init and RestoreDevice succeed.
    const bool ok = engine->Init(block) && engine->RestoreDevice();
    if (ok) {
        // On success the held reports are printed as usual. On failure they are dropped in favour
        // of the plain report and the on-screen message.
        held.End(true);
    } else {
        vekDeviceSettings back = previous;
        back.showDialog = 0;
        const bool restored = engine->Init(back) && engine->RestoreDevice();
        held.End(false);
        const std::string mode = choice.windowed ? "window" : "full screen";
        vekReportText(("The display refused the " + mode + " mode; the previous one is restored").c_str(),
                      VEK_LEVEL_BOX);
        m_message = "The display refused the " + mode + " mode:\nthe previous one is restored.";
        if (!restored)
            vekReportText("The previous display mode could not be restored either", VEK_LEVEL_BOX);
    }
    // The layout is rebuilt after every attempt, kept or restored.
    BuildLayout();
    if (m_selectedViewport >= 0 && m_selectedViewport < vekViewportSet::kViewportCount)
        engine->m_viewports.m_viewports[m_selectedViewport].cameraIndex = camera;
    return ok;
}
