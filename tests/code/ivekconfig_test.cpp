/*
 * Tests the engine's configuration dialog from its in-memory template to the finished choice.
 * First the template is built into a buffer, then parsed back by the win32 layer and compared
 * field by field. The dialog is run over two fake adapters, and scripted steps act on it through
 * an idle hook that the dialog calls whenever it waits for input. The steps act by sending
 * messages, by pushing SDL events, or, when an X server with its test extension is present, with
 * the real pointer and keys. Every test reads the result back from the engine's chosen adapter,
 * device, mode and full-screen flag.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "code/fake_direct3d.h"
#include "ivek.h"
#include "ivekconfig.h"
#include "win32/win32.h"

// Last: the X headers define many short names as macros.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

using namespace d3d9;
using fake::Mode;
using win32::HWND;

// ---- Template ------------------------------------------------------------------------------

TEST(ConfigTemplate, HeaderItemsAndAlignment)
{
    // The buffer is zeroed first, so the check below can show that BuildConfigTemplate wrote
    // nothing beyond the size it returned.
    uint8_t buffer[kConfigTemplateSize] = {};
    const size_t size = BuildConfigTemplate(buffer, sizeof buffer);
    ASSERT_EQ(size, 592u);
    for (size_t i = size; i < sizeof buffer; i++)
        ASSERT_EQ(buffer[i], 0) << i;

    // Menu and class are empty words; the title follows as a wide string.
    EXPECT_EQ(buffer[18] | buffer[19] | buffer[20] | buffer[21], 0);
    // After the menu and class words, the title starts at byte 22 as UTF-16 little-endian: each
    // letter followed by a zero byte.
    EXPECT_EQ(std::memcmp(buffer + 22, "v\0e\0k\0 \0E\0", 10), 0);

    win32::DialogDescription d;
    std::string reason;
    // ParseDialogTemplate fills a description and sets a reason when it refuses. It is streamed
    // here so that a failure explains itself.
    ASSERT_TRUE(win32::ParseDialogTemplate(buffer, size, &d, &reason)) << reason;
    EXPECT_EQ(d.size, size);
    EXPECT_EQ(d.header.style, win32::WS_POPUP | win32::WS_VISIBLE | win32::WS_CAPTION | win32::WS_SYSMENU |
                                  win32::DS_CENTER | win32::DS_SETFOREGROUND | win32::DS_NOIDLEMSG |
                                  win32::DS_MODALFRAME | win32::DS_SETFONT | win32::DS_3DLOOK);
    EXPECT_EQ(d.header.dwExtendedStyle, 0u);
    EXPECT_EQ(d.header.x, 0);
    EXPECT_EQ(d.header.y, 0);
    EXPECT_EQ(d.header.cx, 183);
    EXPECT_EQ(d.header.cy, 140);
    EXPECT_EQ(d.title, "vek Engine Configuration");
    EXPECT_EQ(d.pointSize, 9);
    EXPECT_EQ(d.fontName, "Arial");

    using namespace win32;
    // The style shared by the four drop-down lists.
    const DWORD list = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
    const struct
    {
        int id;
        const char* className;
        const char* text;
        int x, y, cx, cy;
        DWORD style;
        // The offset is where each item's header begins in the buffer. Each must be a multiple of
        // 4, as the loop checks.
        size_t offset;
    } expected[] = {
        {1, "BUTTON", "Validate", 70, 120, 50, 14, WS_TABSTOP, 88},
        {2, "BUTTON", "Cancel", 125, 120, 50, 14, WS_TABSTOP, 140},
        {1000, "COMBOBOX", "", 50, 60, 125, 90, list, 188},
        {1001, "COMBOBOX", "", 50, 80, 125, 90, list, 228},
        {1002, "COMBOBOX", "", 50, 100, 70, 160, list, 268},
        {1003, "COMBOBOX", "", 130, 100, 45, 90, list, 308},
        {1004, "BUTTON", "Windowed", 20, 40, 60, 15, BS_AUTOCHECKBOX | WS_TABSTOP, 348},
        {1005, "STATIC", "Renderer", 10, 5, 165, 30, SS_BLACKFRAME | SS_NOTIFY | SS_CENTERIMAGE, 400},
        {1005, "STATIC", "Driver", 10, 60, 35, 10, 0, 452},
        {1005, "STATIC", "Device", 10, 80, 35, 10, 0, 500},
        {1005, "STATIC", "Mode", 10, 100, 35, 10, 0, 548},
    };
    ASSERT_EQ(d.items.size(), std::size(expected));
    for (size_t i = 0; i < d.items.size(); i++) {
        const DialogItemDescription& item = d.items[i];
        SCOPED_TRACE(expected[i].text);
        EXPECT_EQ(item.header.id, expected[i].id);
        EXPECT_EQ(item.className, expected[i].className);
        EXPECT_EQ(item.text, expected[i].text);
        EXPECT_EQ(item.header.x, expected[i].x);
        EXPECT_EQ(item.header.y, expected[i].y);
        EXPECT_EQ(item.header.cx, expected[i].cx);
        EXPECT_EQ(item.header.cy, expected[i].cy);
        // The template adds WS_CHILD and WS_VISIBLE to every item's own style.
        EXPECT_EQ(item.header.style, expected[i].style | WS_CHILD | WS_VISIBLE);
        EXPECT_EQ(item.header.dwExtendedStyle, 0u);
        EXPECT_EQ(item.offset, expected[i].offset);
        EXPECT_EQ(item.offset % 4, 0u);
    }
}

TEST(ConfigTemplate, CutShortIsRefused)
{
    uint8_t buffer[kConfigTemplateSize] = {};
    const size_t size = BuildConfigTemplate(buffer, sizeof buffer);
    ASSERT_GT(size, 0u);
    // The writer refuses a buffer one byte short; the reader every prefix of the template.
    uint8_t small[kConfigTemplateSize] = {};
    // A destination of size - 1 bytes is one byte too small, and BuildConfigTemplate returns 0 for
    // it instead of a partial template.
    EXPECT_EQ(BuildConfigTemplate(small, size - 1), 0u);
    win32::DialogDescription d;
    std::string reason;
    // Every length from 0 up to one byte short must be refused, so the parser checks bounds at
    // each field.
    for (size_t n = 0; n < size; n++)
        ASSERT_FALSE(win32::ParseDialogTemplate(buffer, n, &d, &reason)) << n;
    EXPECT_FALSE(reason.empty());
}

// ---- The dialog over the engine's tables ---------------------------------------------------

// Steps run one at a time whenever the dialog waits for input; when none is left the dialog
// ends as Esc would end it.
struct Script
{
    // next is the step to run at the next idle call. Each step runs exactly once.
    std::vector<std::function<void(HWND)>> steps;
    size_t next = 0;
    // Counts every idle call, including the last, which ends the dialog.
    int idleCalls = 0;
    static bool Run(HWND dialog, void* context)
    {
        auto* s = static_cast<Script*>(context);
        s->idleCalls++;
        // Returning false from the hook is what ends the dialog; Show then returns false, as after
        // Esc.
        if (s->next >= s->steps.size())
            return false;
        s->steps[s->next++](dialog);
        return true;
    }
};

std::vector<std::string> Entries(HWND dialog, int list)
{
    std::vector<std::string> out;
    // CB_GETCOUNT gives the number of entries; each one's text is then copied into a 64-byte
    // buffer.
    const auto n = win32::SendDlgItemMessageA(dialog, list, win32::CB_GETCOUNT, 0, 0);
    for (win32::LRESULT i = 0; i < n; i++) {
        char text[64] = {};
        win32::SendDlgItemMessageA(dialog, list, win32::CB_GETLBTEXT, static_cast<win32::WPARAM>(i),
                                   reinterpret_cast<win32::LPARAM>(text));
        out.push_back(text);
    }
    return out;
}

std::string Selected(HWND dialog, int list)
{
    // CB_GETCURSEL returns CB_ERR when no entry is selected.
    const auto i = win32::SendDlgItemMessageA(dialog, list, win32::CB_GETCURSEL, 0, 0);
    if (i == win32::CB_ERR)
        return "(none)";
    return Entries(dialog, list).at(static_cast<size_t>(i));
}

int IndexOf(HWND dialog, int list, const std::string& text)
{
    const std::vector<std::string> entries = Entries(dialog, list);
    for (size_t i = 0; i < entries.size(); i++)
        if (entries[i] == text)
            return static_cast<int>(i);
    // A missing entry fails the test but returns -1, so the caller goes on and the failure is
    // reported at its place.
    ADD_FAILURE() << "no entry " << text << " in list " << list;
    return -1;
}

// The messages a user's choice of a list entry sends.
void Choose(HWND dialog, int list, const std::string& text)
{
    // CB_SETCURSEL moves the selection without notifying the dialog, so CBN_SELCHANGE is sent by
    // hand, with the list's handle, as a user's choice would send it.
    const int index = IndexOf(dialog, list, text);
    win32::SendDlgItemMessageA(dialog, list, win32::CB_SETCURSEL, static_cast<win32::WPARAM>(index), 0);
    win32::SendMessageA(dialog, win32::WM_COMMAND, win32::MAKEWPARAM(list, win32::CBN_SELCHANGE),
                        reinterpret_cast<win32::LPARAM>(win32::GetDlgItem(dialog, list)));
}

void Press(HWND dialog, int id)
{
    // Sends the BN_CLICKED notice a click on the button would send.
    win32::SendMessageA(dialog, win32::WM_COMMAND, win32::MAKEWPARAM(id, win32::BN_CLICKED),
                        reinterpret_cast<win32::LPARAM>(win32::GetDlgItem(dialog, id)));
}

bool WindowedChecked(HWND dialog)
{
    return win32::SendDlgItemMessageA(dialog, kConfigWindowed, win32::BM_GETCHECK, 0, 0) == win32::BST_CHECKED;
}

// ---- Input through SDL's event queue, as the X server would deliver it

uint32_t WindowId(HWND dialog) { return SDL_GetWindowID(win32::SdlWindowOf(dialog)); }

// The event carries the dialog's SDL window id so that it is routed to that window. Coordinates
// are in the window's pixels.
void PushButton(HWND dialog, int x, int y, bool down)
{
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = WindowId(dialog);
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

void ClickAt(HWND dialog, const win32::RECT& r)
{
    // The centre of the rectangle, so the click lands inside the control.
    const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    PushButton(dialog, x, y, true);
    PushButton(dialog, x, y, false);
}

void ClickControl(HWND dialog, int id)
{
    win32::RECT r{};
    // A missing rectangle ends only this helper, through ASSERT_TRUE, and the test fails.
    ASSERT_TRUE(win32::GetControlRect(win32::GetDlgItem(dialog, id), &r)) << id;
    ClickAt(dialog, r);
}

void ClickEntry(HWND dialog, int list, const std::string& text)
{
    win32::RECT r{};
    // The rectangle exists only while the list is dropped down, so a click on the list must come
    // first, in an earlier step.
    ASSERT_TRUE(win32::GetDroppedItemRect(win32::GetDlgItem(dialog, list), IndexOf(dialog, list, text), &r)) << text;
    ClickAt(dialog, r);
}

void PushKey(HWND dialog, SDL_Keycode key)
{
    // Each key is pushed as a press followed by its release.
    for (bool down : {true, false}) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = WindowId(dialog);
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = key;
        SDL_PushEvent(&e);
    }
}

// The engine's chosen adapter, device and mode and its full screen flag.
struct Choice
{
    // Compared with the defaulted ==. The stream operator below prints it in failure messages.
    int adapter, device, mode, fullScreen;
    bool operator==(const Choice&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Choice& c)
{
    return os << "adapter " << c.adapter << ", device " << c.device << ", mode " << c.mode << ", full screen "
              << c.fullScreen;
}

class ConfigDialogTest : public testing::Test
{
protected:
    void SetUp() override
    {
        win32::ResetForTests();
        // The first adapter offers three sizes, two of them at both 32 and 16 bits. The second
        // adapter offers only 32-bit modes.
        fake::Adapter first;
        first.description = "First adapter";
        first.modes = {Mode(640, 480, D3DFMT_X8R8G8B8), Mode(640, 480, D3DFMT_R5G6B5), Mode(800, 600, D3DFMT_X8R8G8B8),
                       Mode(1024, 768, D3DFMT_X8R8G8B8), Mode(1024, 768, D3DFMT_R5G6B5)};
        fake::Adapter second;
        second.description = "Second adapter";
        second.modes = {Mode(800, 600, D3DFMT_X8R8G8B8), Mode(1280, 800, D3DFMT_X8R8G8B8)};
        fake::g_machine.adapters = {first, second};
        engine = std::make_unique<ivekEngine>();
        g_vekReporter = &reporter;
        settings.showDialog = 0;
        settings.preferredColourBits = 32; // with the preferred size, 800 by 600
        // The tests start from the medium window unless they change the settings before Start.
        settings.mode = vekModeMediumWindow;
    }
    void TearDown() override
    {
        // The hook is removed first, so no later dialog runs a script that has gone.
        win32::SetDialogIdleHook(nullptr, nullptr);
        engine.reset();
        g_vekReporter = nullptr;
        win32::ResetForTests();
    }

    // Starts the engine and adds a second, software device to the first adapter.
    void Start()
    {
        // Init is expected to find one hardware device on the first adapter. The copy made here
        // adds a software device, so the device list has two entries.
        ASSERT_TRUE(engine->Init(settings));
        vekAdapterRecord& a = engine->m_adapters[0];
        ASSERT_EQ(a.deviceCount, 1);
        a.devices[1] = a.devices[0];
        a.devices[1].name = "REFERENCE";
        a.devices[1].hardware = 0;
        // After Init the first adapter's modes are sorted with the largest depth first at each
        // size. Keeping three entries leaves the sizes 640x480 and 800x600.
        a.devices[1].modes.resize(3); // 640x480x32, 640x480x16, 800x600x32
        a.deviceCount = 2;
    }

    bool Show(Script& script)
    {
        win32::SetDialogIdleHook(Script::Run, &script);
        // A null parent. The result is true only when the dialog ends through Validate.
        return ShowConfigDialog(nullptr);
    }

    Choice Chosen() const
    {
        return {engine->m_chosenAdapter, engine->m_chosenDevice, engine->m_chosenMode, engine->m_fullScreen};
    }

    fake::Install install;
    fake::Reporter reporter;
    std::unique_ptr<ivekEngine> engine;
    vekDeviceSettings settings;
};

// In a window, the size list names the three window sizes and the depth list has only "Desktop".
// In full screen, the size list has each size once and the depth list has the depths of the
// selected size, with 32 first.
TEST_F(ConfigDialogTest, ListsComeFromTheEnumeration)
{
    struct Case
    {
        uint8_t windowed;
        int mode;
        std::vector<std::string> sizes;
        std::string size;
        std::vector<std::string> depths;
        std::string depth;
    };
    // Fields are windowed, mode, expected sizes, selected size, expected depths, selected depth.
    const Case cases[] = {
        {1,
         vekModeMediumWindow,
         {"Small Window", "Medium Window", "Large Window"},
         "Medium Window",
         {"Desktop"},
         "Desktop"},
        {1, -1, {"Small Window", "Medium Window", "Large Window"}, "Small Window", {"Desktop"}, "Desktop"},
        // A mode index in a window stands for the large window.
        {1, 2, {"Small Window", "Medium Window", "Large Window"}, "Large Window", {"Desktop"}, "Desktop"},
        // Modes sort 640x480x32, 640x480x16, 800x600x32, 1024x768x32, 1024x768x16.
        {0, 4, {"640X480", "800X600", "1024X768"}, "1024X768", {"32 Bits", "16 Bits"}, "16 Bits"},
        {0, 2, {"640X480", "800X600", "1024X768"}, "800X600", {"32 Bits"}, "32 Bits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        settings.windowed = c.windowed;
        settings.mode = c.mode;
        // Start runs Init again on the same engine for each case; the ASSERT in Start shows that
        // Init leaves a single device again.
        Start();
        Script script;
        script.steps = {[&](HWND d) {
            EXPECT_EQ(Entries(d, kConfigAdapterList), (std::vector<std::string>{"First adapter", "Second adapter"}));
            EXPECT_EQ(Selected(d, kConfigAdapterList), "First adapter");
            EXPECT_EQ(Entries(d, kConfigDeviceList), (std::vector<std::string>{"HAL", "REFERENCE"}));
            EXPECT_EQ(Selected(d, kConfigDeviceList), "HAL");
            EXPECT_EQ(Entries(d, kConfigSizeList), c.sizes);
            EXPECT_EQ(Selected(d, kConfigSizeList), c.size);
            EXPECT_EQ(Entries(d, kConfigDepthList), c.depths);
            EXPECT_EQ(Selected(d, kConfigDepthList), c.depth);
            EXPECT_EQ(WindowedChecked(d), c.windowed != 0);
            EXPECT_TRUE(win32::IsWindowEnabled(win32::GetDlgItem(d, kConfigWindowed)));
            // Each entry's item data is the index it stands for.
            const int index = IndexOf(d, kConfigAdapterList, "Second adapter");
            // Item data 1 is the index of the second adapter.
            EXPECT_EQ(win32::SendDlgItemMessageA(d, kConfigAdapterList, win32::CB_GETITEMDATA, index, 0), 1);
        }};
        // The single step only checks the dialog. The script then runs out, and the dialog ends as
        // Esc would, returning false.
        EXPECT_FALSE(Show(script));
        EXPECT_EQ(script.next, 1u);
    }
}

TEST_F(ConfigDialogTest, ValidateWithoutChangeKeepsTheChoice)
{
    Start();
    const Choice before = Chosen();
    Script script;
    script.steps = {[](HWND d) { Press(d, kConfigValidate); }};
    EXPECT_TRUE(Show(script));
    EXPECT_EQ(Chosen(), before);
    // Validate without changes leaves the choice the settings gave: adapter 0, device 0, the
    // medium window, not full screen.
    EXPECT_EQ(before, (Choice{0, 0, vekModeMediumWindow, 0}));
}

TEST_F(ConfigDialogTest, AnotherAdapterGoesFullScreenEvenFromAWindow)
{
    Start();
    Script script;
    script.steps = {[](HWND d) {
                        Choose(d, kConfigAdapterList, "Second adapter");
                        // The second adapter's lists show full-screen modes, so the box is
                        // cleared.
                        EXPECT_FALSE(WindowedChecked(d)); // the lists now show modes
                        EXPECT_EQ(Entries(d, kConfigSizeList), (std::vector<std::string>{"800X600", "1280X800"}));
                        EXPECT_EQ(Selected(d, kConfigSizeList), "800X600");
                    },
                    [](HWND d) { Press(d, kConfigValidate); }};
    EXPECT_TRUE(Show(script));
    // 800x600x32 is mode 0 of the second adapter. Validating writes the adapter and windowed
    // settings back.
    EXPECT_EQ(Chosen(), (Choice{1, 0, 0, 1})); // the preferred 800x600x32 of the second adapter
    EXPECT_EQ(engine->m_settings.adapter, 1);
    EXPECT_EQ(engine->m_settings.windowed, 0);
}

TEST_F(ConfigDialogTest, CancelPutsEverythingBack)
{
    Start();
    const Choice before = Chosen();
    const vekDeviceSettings settingsBefore = engine->m_settings;
    Script script;
    script.steps = {[](HWND d) { Choose(d, kConfigAdapterList, "Second adapter"); },
                    [](HWND d) { Choose(d, kConfigAdapterList, "First adapter"); },
                    [](HWND d) { Choose(d, kConfigDeviceList, "REFERENCE"); },
                    [](HWND d) { Choose(d, kConfigSizeList, "640X480"); },
                    [&](HWND d) {
                        // REFERENCE is device 1, and its 640x480 at the list's first depth is mode
                        // 0 in full screen. The engine's choice changes while the dialog is still
                        // open.
                        EXPECT_EQ(Chosen(), (Choice{0, 1, 0, 1}));
                        Press(d, kConfigCancel);
                    }};
    EXPECT_FALSE(Show(script));
    // All five steps ran. Cancel then restores both the choice and the settings.
    EXPECT_EQ(script.next, 5u);
    EXPECT_EQ(Chosen(), before);
    EXPECT_EQ(engine->m_settings.adapter, settingsBefore.adapter);
    EXPECT_EQ(engine->m_settings.device, settingsBefore.device);
    EXPECT_EQ(engine->m_settings.mode, settingsBefore.mode);
    EXPECT_EQ(engine->m_settings.windowed, settingsBefore.windowed);
}

TEST_F(ConfigDialogTest, ASizeKeepsTheDepthWhereItCan)
{
    settings.windowed = 0;
    // 1024x768x16 is mode 4 in the order the lists show.
    settings.mode = 4; // 1024x768x16
    Start();
    Script script;
    script.steps = {[&](HWND d) {
                        Choose(d, kConfigSizeList, "640X480");
                        // A new size keeps the current depth when the size has it. Here 640x480x16
                        // is mode 1, not the list's first entry.
                        EXPECT_EQ(engine->m_chosenMode, 1); // 640x480x16, not the list's 640x480x32
                        EXPECT_EQ(Selected(d, kConfigDepthList), "16 Bits");
                        Choose(d, kConfigSizeList, "800X600");
                        // 800x600 has only 32 bits, so the depth changes to its first mode, 2. The
                        // move back to 1024x768 then keeps 32 bits, giving mode 3.
                        EXPECT_EQ(engine->m_chosenMode, 2); // no 16-bit 800x600: its first mode
                        Choose(d, kConfigSizeList, "1024X768");
                        EXPECT_EQ(engine->m_chosenMode, 3);
                        Choose(d, kConfigDepthList, "16 Bits");
                        EXPECT_EQ(engine->m_chosenMode, 4);
                    },
                    [](HWND d) { Press(d, kConfigValidate); }};
    EXPECT_TRUE(Show(script));
    EXPECT_EQ(Chosen(), (Choice{0, 0, 4, 1}));
    EXPECT_EQ(engine->m_settings.mode, 4);
}

TEST_F(ConfigDialogTest, TheWindowedBoxSwitchesBothWays)
{
    settings.windowed = 0;
    settings.mode = 4;
    Start();
    Script script;
    script.steps = {[&](HWND d) {
                        // The software device is chosen first, to show that going to a window
                        // leaves it.
                        Choose(d, kConfigDeviceList, "REFERENCE");
                        Press(d, kConfigWindowed);
                        // To a window: adapter 0, its hardware device and the large window.
                        EXPECT_EQ(Chosen(), (Choice{0, 0, vekModeLargeWindow, 0}));
                        EXPECT_TRUE(WindowedChecked(d));
                        EXPECT_EQ(engine->m_settings.windowed, 1);
                        EXPECT_EQ(Selected(d, kConfigSizeList), "Large Window");
                        Press(d, kConfigWindowed);
                        // To full screen: the preferred mode of the chosen device.
                        EXPECT_EQ(Chosen(), (Choice{0, 0, 2, 1}));
                        EXPECT_FALSE(WindowedChecked(d));
                        EXPECT_EQ(engine->m_settings.windowed, 0);
                        EXPECT_EQ(engine->m_settings.mode, 2);
                    },
                    [](HWND d) { Press(d, kConfigValidate); }};
    EXPECT_TRUE(Show(script));
}

TEST_F(ConfigDialogTest, WithoutWindowsTheBoxIsDisabledAndTheDialogFullScreen)
{
    settings.allowWindowed = 0;
    settings.mode = -1; // names no mode: the preferred one is taken
    Start();
    Script script;
    script.steps = {[&](HWND d) {
                        // With windows not allowed, the box is disabled and cleared, and the lists
                        // show full-screen modes.
                        EXPECT_FALSE(win32::IsWindowEnabled(win32::GetDlgItem(d, kConfigWindowed)));
                        EXPECT_FALSE(WindowedChecked(d));
                        EXPECT_EQ(Selected(d, kConfigSizeList), "800X600");
                        EXPECT_EQ(Chosen(), (Choice{0, 0, 2, 1}));
                    },
                    // A click on the disabled box does nothing.
                    [](HWND d) { ClickControl(d, kConfigWindowed); }, [](HWND d) { Press(d, kConfigValidate); }};
    EXPECT_TRUE(Show(script));
    EXPECT_EQ(Chosen(), (Choice{0, 0, 2, 1}));
}

TEST_F(ConfigDialogTest, ItemDataOutsideTheTablesIsIgnored)
{
    settings.windowed = 0;
    settings.mode = 3;
    Start();
    const Choice before = Chosen();
    struct Case
    {
        int list;
        win32::LPARAM data;
    };
    // Each list is given item data that is not a valid index into the engine's tables: too large
    // or negative.
    const Case cases[] = {
        {kConfigAdapterList, 5}, {kConfigAdapterList, -1}, {kConfigDeviceList, 2},
        {kConfigDeviceList, 8},  {kConfigDeviceList, -3},  {kConfigSizeList, 5},
        {kConfigSizeList, -4},   {kConfigDepthList, 1000}, {kConfigDepthList, -2},
    };
    Script script;
    script.steps = {[&](HWND d) {
                        for (const Case& c : cases) {
                            SCOPED_TRACE(testing::Message() << c.list << ": " << c.data);
                            // Entry 0's item data is overwritten, then selected, and the change is
                            // sent with a null control handle. The dialog must read the data and
                            // ignore it.
                            win32::SendDlgItemMessageA(d, c.list, win32::CB_SETITEMDATA, 0, c.data);
                            win32::SendDlgItemMessageA(d, c.list, win32::CB_SETCURSEL, 0, 0);
                            win32::SendMessageA(d, win32::WM_COMMAND, win32::MAKEWPARAM(c.list, win32::CBN_SELCHANGE),
                                                0);
                            EXPECT_EQ(Chosen(), before);
                        }
                        // No selection at all: nothing changes either.
                        win32::SendDlgItemMessageA(d, kConfigSizeList, win32::CB_SETCURSEL, 99, 0);
                        EXPECT_EQ(win32::SendMessageA(d, win32::WM_COMMAND,
                                                      win32::MAKEWPARAM(kConfigSizeList, win32::CBN_SELCHANGE), 0),
                                  1);
                        EXPECT_EQ(Chosen(), before);
                    },
                    [](HWND d) { Press(d, kConfigValidate); }};
    EXPECT_TRUE(Show(script));
    EXPECT_EQ(Chosen(), before);
}

// ---- Operated through input events ---------------------------------------------------------

TEST_F(ConfigDialogTest, PointerChoicesThenValidateOrCancel)
{
    // Both passes use the same fixture. Start runs Init again, so the Cancel pass starts from the
    // settings and not from the Validate pass's choice.
    for (const bool validate : {true, false}) {
        SCOPED_TRACE(validate);
        Start();
        Script script;
        // A click drops the list open, and the entry's rectangle exists only after that. The
        // events are queued and handled between idle calls, so each click is its own step.
        script.steps = {[](HWND d) { ClickControl(d, kConfigAdapterList); },
                        [](HWND d) { ClickEntry(d, kConfigAdapterList, "Second adapter"); },
                        [](HWND d) { ClickControl(d, kConfigSizeList); },
                        [](HWND d) { ClickEntry(d, kConfigSizeList, "1280X800"); },
                        [&](HWND d) {
                            EXPECT_EQ(Selected(d, kConfigSizeList), "1280X800");
                            // 1280X800 is mode 1 of the second adapter, in full screen.
                            EXPECT_EQ(Chosen(), (Choice{1, 0, 1, 1}));
                            ClickControl(d, validate ? kConfigValidate : kConfigCancel);
                        }};
        EXPECT_EQ(Show(script), validate);
        EXPECT_EQ(script.next, 5u);
        if (validate)
            EXPECT_EQ(Chosen(), (Choice{1, 0, 1, 1}));
        else
            EXPECT_EQ(Chosen(), (Choice{0, 0, vekModeMediumWindow, 0}));
    }
}

TEST_F(ConfigDialogTest, KeysTabDownEnterAndEsc)
{
    // Focus starts on Validate, so four Tabs reach the size list: Cancel, then adapter, device,
    // size. Down moves from Medium Window to Large Window.
    Start();
    // Tab order: Validate, Cancel, the four lists, the box. Down on the size list picks the
    // next size; Enter validates.
    Script script;
    script.steps = {[](HWND d) {
                        for (int i = 0; i < 4; i++)
                            PushKey(d, SDLK_TAB);
                        PushKey(d, SDLK_DOWN);
                    },
                    [](HWND d) {
                        EXPECT_EQ(Selected(d, kConfigSizeList), "Large Window");
                        PushKey(d, SDLK_RETURN);
                    }};
    EXPECT_TRUE(Show(script));
    EXPECT_EQ(Chosen(), (Choice{0, 0, vekModeLargeWindow, 0}));

    // Esc cancels whatever was chosen.
    Script cancel;
    cancel.steps = {[](HWND d) {
                        PushKey(d, SDLK_TAB);
                        PushKey(d, SDLK_TAB); // the adapter list
                        PushKey(d, SDLK_DOWN);
                    },
                    [&](HWND d) {
                        EXPECT_EQ(Chosen().adapter, 1);
                        PushKey(d, SDLK_ESCAPE);
                    }};
    // Esc undoes the second adapter that Down chose, and the first dialog's choice stays.
    EXPECT_FALSE(Show(cancel));
    EXPECT_EQ(cancel.next, 2u);
    EXPECT_EQ(Chosen(), (Choice{0, 0, vekModeLargeWindow, 0}));
}

TEST_F(ConfigDialogTest, InitShowsTheDialogWhenTheSettingsAskForIt)
{
    // With showDialog set, Init opens the dialog itself. The hook is installed directly, and
    // Init's result follows the key: Enter gives true and Esc gives false.
    settings.showDialog = 1;
    for (const SDL_Keycode key : {SDLK_RETURN, SDLK_ESCAPE}) {
        Script script;
        script.steps = {[&](HWND d) {
            EXPECT_EQ(win32::GetWindowTextString(d), "vek Engine Configuration");
            EXPECT_TRUE(win32::IsWindowVisible(d));
            PushKey(d, key);
        }};
        win32::SetDialogIdleHook(Script::Run, &script);
        EXPECT_EQ(engine->Init(settings), key == SDLK_RETURN);
        EXPECT_EQ(script.next, 1u);
    }
}

// ---- What the window shows -----------------------------------------------------------------

uint32_t PixelAt(SDL_Surface* s, int x, int y)
{
    // The row starts at pitch bytes per line, and the pixel at BytesPerPixel bytes per column.
    // Only that many bytes are copied into raw before SDL_GetRGB converts them through the
    // surface's format.
    const uint8_t* p = static_cast<const uint8_t*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
    uint32_t raw = 0;
    std::memcpy(&raw, p, s->format->BytesPerPixel);
    uint8_t r, g, b;
    SDL_GetRGB(raw, s->format, &r, &g, &b);
    return (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
}

// Pixels of a colour inside a rectangle.
int Count(SDL_Surface* s, const win32::RECT& r, uint32_t rgb)
{
    int n = 0;
    // The rectangle is half-open: right and bottom are not counted.
    for (int y = r.top; y < r.bottom; y++)
        for (int x = r.left; x < r.right; x++)
            n += PixelAt(s, x, y) == rgb;
    return n;
}

win32::RECT RectOf(HWND dialog, int id)
{
    win32::RECT r{};
    // A failed lookup is reported, and an empty rectangle is returned so that the counts that
    // follow are zero.
    EXPECT_TRUE(win32::GetControlRect(win32::GetDlgItem(dialog, id), &r));
    return r;
}

TEST_F(ConfigDialogTest, TheWindowDrawsLabelsListsAndButtons)
{
    Start();
    constexpr uint32_t kBlack = 0x000000, kWhite = 0xFFFFFF, kFace = 0xD4D0C8;
    Script script;
    script.steps = {
        [&](HWND d) {
            SDL_Surface* s = SDL_GetWindowSurface(win32::SdlWindowOf(d));
            ASSERT_NE(s, nullptr);
            // 183 by 140 dialog units of a 9-point font: 6 by 15 pixel base units.
            EXPECT_EQ(s->w, 275);
            EXPECT_EQ(s->h, 263);
            EXPECT_EQ(PixelAt(s, 2, 2), kFace);
            // The three labels are drawn in black at their places (the first static is a frame).
            const win32::RECT driver{15, 113, 67, 131};
            EXPECT_GT(Count(s, driver, kBlack), 20);
            EXPECT_GT(Count(s, win32::RECT{15, 150, 67, 169}, kBlack), 20);
            EXPECT_GT(Count(s, win32::RECT{15, 188, 67, 206}, kBlack), 20);
            // This strip is inside the Renderer frame. No black is expected there, since that
            // static draws as a frame and not as text.
            EXPECT_EQ(Count(s, win32::RECT{15, 66, 260, 74}, kBlack), 0);
            // The renderer frame is a black outline.
            EXPECT_EQ(PixelAt(s, 15, 9), kBlack);
            EXPECT_EQ(PixelAt(s, 262, 64), kBlack);
            // Inside the outline no pixel is black.
            EXPECT_EQ(Count(s, win32::RECT{16, 10, 262, 64}, kBlack), 0);
            // A list shows its selected entry in black on white, its arrow button on the right.
            const win32::RECT adapter = RectOf(d, kConfigAdapterList);
            EXPECT_GT(Count(s, adapter, kWhite), 200);
            EXPECT_GT(Count(s, win32::RECT{adapter.left, adapter.top, adapter.left + 80, adapter.bottom}, kBlack), 30);
            // Buttons carry their text, the box its check mark.
            EXPECT_GT(Count(s, RectOf(d, kConfigValidate), kBlack), 30);
            const win32::RECT box = RectOf(d, kConfigWindowed);
            EXPECT_GT(Count(s, win32::RECT{box.left, box.top, box.left + 13, box.bottom}, kBlack), 10);
            ClickControl(d, kConfigSizeList);
        },
        [&](HWND d) {
            // The shown list draws its three entries, the chosen one highlighted.
            SDL_Surface* s = SDL_GetWindowSurface(win32::SdlWindowOf(d));
            win32::RECT medium{}, large{};
            ASSERT_TRUE(win32::GetDroppedItemRect(win32::GetDlgItem(d, kConfigSizeList), 1, &medium));
            ASSERT_TRUE(win32::GetDroppedItemRect(win32::GetDlgItem(d, kConfigSizeList), 2, &large));
            // The chosen Medium Window entry is drawn as white text on the highlight, so it has no
            // black. The Large Window entry has black text.
            EXPECT_GT(Count(s, medium, kWhite), 30); // white text on the highlight
            EXPECT_EQ(Count(s, medium, kBlack), 0);
            EXPECT_GT(Count(s, large, kBlack), 30);
            // The first Esc only closes the open list; the dropped entry rectangles are gone at
            // the next step.
            PushKey(d, SDLK_ESCAPE); // closes the list only
        },
        [&](HWND d) {
            win32::RECT r{};
            EXPECT_FALSE(win32::GetDroppedItemRect(win32::GetDlgItem(d, kConfigSizeList), 1, &r));
            PushKey(d, SDLK_ESCAPE);
        }};
    EXPECT_FALSE(Show(script));
    // The second Esc ends the dialog with false after all three steps.
    EXPECT_EQ(script.next, 3u);
}

// ---- Real pointer and keys through the X server --------------------------------------------

// The X server's test extension, loaded at run time: it moves the real pointer and presses
// real buttons and keys.
class XServerInput
{
public:
    // Closes the display and then unloads the library, each only when it was opened.
    ~XServerInput()
    {
        if (m_display)
            XCloseDisplay(m_display);
        if (m_library)
            dlclose(m_library);
    }
    bool Open()
    {
        // The library is loaded at run time, so the test build needs no link to it, and the test
        // can be skipped without it.
        m_library = dlopen("libXtst.so.6", RTLD_NOW);
        if (!m_library)
            return false;
        m_motion = reinterpret_cast<MotionFn>(dlsym(m_library, "XTestFakeMotionEvent"));
        m_button = reinterpret_cast<ButtonFn>(dlsym(m_library, "XTestFakeButtonEvent"));
        m_key = reinterpret_cast<KeyFn>(dlsym(m_library, "XTestFakeKeyEvent"));
        m_display = XOpenDisplay(nullptr);
        // Open succeeds only when all three functions and a display are found.
        return m_motion && m_button && m_key && m_display;
    }
    // A left click at a point of a window's client area.
    void Click(HWND window, const win32::RECT& r)
    {
        int x = 0, y = 0;
        SDL_GetWindowPosition(win32::SdlWindowOf(window), &x, &y);
        // Screen -1 is the current screen. The rectangle's centre is moved from window coordinates
        // to the screen by the window's position.
        m_motion(m_display, -1, x + (r.left + r.right) / 2, y + (r.top + r.bottom) / 2, 0);
        // Button 1 pressed then released, with no delay. XSync flushes both to the server and
        // waits for it.
        m_button(m_display, 1, 1, 0);
        m_button(m_display, 1, 0, 0);
        XSync(m_display, 0);
    }
    void Key(KeySym sym)
    {
        // The key symbol is mapped to the keycode the server's current keyboard map gives it.
        const KeyCode code = XKeysymToKeycode(m_display, sym);
        m_key(m_display, code, 1, 0);
        m_key(m_display, code, 0, 0);
        XSync(m_display, 0);
    }

private:
    using MotionFn = int (*)(Display*, int, int, int, unsigned long);
    using ButtonFn = int (*)(Display*, unsigned, int, unsigned long);
    using KeyFn = int (*)(Display*, unsigned, int, unsigned long);
    void* m_library = nullptr;
    Display* m_display = nullptr;
    MotionFn m_motion = nullptr;
    ButtonFn m_button = nullptr;
    KeyFn m_key = nullptr;
};

// Steps that act, then wait for what they expect to show in the dialog; events from the
// server arrive on their own time, so a step is tried again until its check holds.
struct WaitingScript
{
    struct Step
    {
        std::function<void(HWND)> act;
        std::function<bool(HWND)> done;
    };
    std::vector<Step> steps;
    size_t next = 0;
    // True once the current step's act has run, so act runs only once however long done stays
    // false.
    bool acted = false;
    // Shared by all steps and never reset: 2000 waits of 5 ms allow roughly ten seconds in total.
    int waits = 0;
    static bool Run(HWND dialog, void* context)
    {
        auto* s = static_cast<WaitingScript*>(context);
        if (s->next >= s->steps.size())
            return false;
        // Each step runs act once, then calls done at every idle call until it holds; only then
        // does the script move on.
        Step& step = s->steps[s->next];
        if (!s->acted) {
            step.act(dialog);
            s->acted = true;
        }
        if (step.done(dialog)) {
            s->next++;
            s->acted = false;
            return true;
        }
        if (++s->waits > 2000) // the events never came: give up as Esc would
            return false;
        // A short sleep between checks, to give the server's events time to arrive.
        SDL_Delay(5);
        return true;
    }
};

TEST_F(ConfigDialogTest, RealPointerClicksAndKeysUnderTheXServer)
{
    XServerInput input;
    // Skipped, not failed, where there is no display or no XTest library.
    if (!input.Open())
        GTEST_SKIP() << "no X server test extension";
    Start();
    const auto rectOf = [](HWND d, int id) {
        win32::RECT r{};
        win32::GetControlRect(win32::GetDlgItem(d, id), &r);
        return r;
    };
    const auto entryOf = [](HWND d, int list, const char* text) {
        win32::RECT r{};
        win32::GetDroppedItemRect(win32::GetDlgItem(d, list), IndexOf(d, list, text), &r);
        return r;
    };
    const auto listShown = [](HWND d, int list) {
        win32::RECT r{};
        // Index 0 has a dropped rectangle only while the list is open, so this tells whether the
        // list is shown.
        return win32::GetDroppedItemRect(win32::GetDlgItem(d, list), 0, &r);
    };
    WaitingScript script;
    script.steps = {
        {[&](HWND d) { input.Click(d, rectOf(d, kConfigAdapterList)); },
         [&](HWND d) { return listShown(d, kConfigAdapterList); }},
        {[&](HWND d) { input.Click(d, entryOf(d, kConfigAdapterList, "Second adapter")); },
         [&](HWND) { return engine->m_chosenAdapter == 1; }},
        {[&](HWND d) { input.Click(d, rectOf(d, kConfigSizeList)); },
         [&](HWND d) { return listShown(d, kConfigSizeList); }},
        {[&](HWND d) { input.Click(d, entryOf(d, kConfigSizeList, "1280X800")); },
         [&](HWND) { return engine->m_chosenMode == 1; }},
        // The box switches to a window and keeps the focus: Space switches back to full
        // screen, Enter validates.
        {[&](HWND d) { input.Click(d, rectOf(d, kConfigWindowed)); }, [&](HWND) { return !engine->m_fullScreen; }},
        {[&](HWND) { input.Key(XK_space); }, [&](HWND) { return engine->m_fullScreen == 1; }},
        {[&](HWND) { input.Key(XK_Return); }, [](HWND) { return false; }},
    };
    win32::SetDialogIdleHook(WaitingScript::Run, &script);
    // The hook is set directly because ShowConfigDialog is called here without Show.
    EXPECT_TRUE(ShowConfigDialog(nullptr));
    EXPECT_EQ(script.next, script.steps.size() - 1);
    // The box went to a window on adapter 0 and back to its preferred full screen mode.
    EXPECT_EQ(Chosen(), (Choice{0, 0, 2, 1}));
}

} // namespace
