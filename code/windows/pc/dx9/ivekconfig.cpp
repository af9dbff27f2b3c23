/*
 * Builds a dialog template in memory for choosing the adapter, device, display mode or window size
 * and colour depth, then runs it modally with DialogBoxIndirectParamA. ConfigDialogProc passes
 * WM_INITDIALOG and WM_COMMAND to OnInitDialog and OnCommand. These read and write the global
 * engine's chosen adapter, device and mode, its full screen flag and its settings directly. Both
 * finish by calling FillConfigDialog, which rebuilds the four combo boxes from that state.
 * OnInitDialog first saves the choice in g_savedChoice so that Cancel can restore it, and Validate
 * sets g_vekConfigValidated, which ShowConfigDialog returns as its result.
 */
#include "ivekconfig.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "ivek.h"

using namespace win32;

// Cleared by ShowConfigDialog and by Cancel; set only by Validate.
uint8_t g_vekConfigValidated = 0;

namespace {

// ---- Template ------------------------------------------------------------------------------

constexpr DWORD kDialogStyle = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_CENTER | DS_SETFOREGROUND |
                               DS_NOIDLEMSG | DS_MODALFRAME | DS_SETFONT | DS_3DLOOK;
// A drop-down list has no edit field, so only entries added by AddEntry can be chosen.
constexpr DWORD kListStyle = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
// Sizes and positions here and in kItems are dialog units, as DLGTEMPLATE stores them.
constexpr int16_t kDialogWidth = 183;
constexpr int16_t kDialogHeight = 140;
constexpr WORD kFontPoints = 9;
const char* const kTitle = "vek Engine Configuration";
const char* const kFontName = "Arial";

// One control of the template; BuildConfigTemplate adds WS_CHILD and WS_VISIBLE to its style.
struct ConfigItem
{
    WORD id;
    const char* className;
    const char* text;
    int16_t x, y, cx, cy;
    DWORD style;
};

// The four labels share kConfigLabel because the code never looks them up by id. A combo box's cy
// includes the height of its dropped-down list.
const ConfigItem kItems[] = {
    {kConfigValidate, "BUTTON", "Validate", 70, 120, 50, 14, WS_TABSTOP},
    {kConfigCancel, "BUTTON", "Cancel", 125, 120, 50, 14, WS_TABSTOP},
    {kConfigAdapterList, "COMBOBOX", "", 50, 60, 125, 90, kListStyle},
    {kConfigDeviceList, "COMBOBOX", "", 50, 80, 125, 90, kListStyle},
    {kConfigSizeList, "COMBOBOX", "", 50, 100, 70, 160, kListStyle},
    {kConfigDepthList, "COMBOBOX", "", 130, 100, 45, 90, kListStyle},
    {kConfigWindowed, "BUTTON", "Windowed", 20, 40, 60, 15, BS_AUTOCHECKBOX | WS_TABSTOP},
    {kConfigLabel, "STATIC", "Renderer", 10, 5, 165, 30, SS_BLACKFRAME | SS_NOTIFY | SS_CENTERIMAGE},
    {kConfigLabel, "STATIC", "Driver", 10, 60, 35, 10, 0},
    {kConfigLabel, "STATIC", "Device", 10, 80, 35, 10, 0},
    {kConfigLabel, "STATIC", "Mode", 10, 100, 35, 10, 0},
};
// Written as the header's cdit, so it must match the number of items the loop writes.
constexpr WORD kItemCount = sizeof kItems / sizeof kItems[0];

// Writes into a zeroed buffer; anything past its end marks the writer failed.
class TemplateWriter
{
public:
    // The buffer must start zeroed because AlignTo4 only advances past padding bytes and never
    // writes them.
    TemplateWriter(uint8_t* buffer, size_t size) : m_buffer(buffer), m_size(size) {}

    void Bytes(const void* data, size_t n)
    {
        // Comparing m_size - m_pos against n cannot overflow, since m_pos never exceeds m_size.
        // After the first failure, every later write is ignored.
        if (m_failed || m_size - m_pos < n) {
            m_failed = true;
            return;
        }
        std::memcpy(m_buffer + m_pos, data, n);
        m_pos += n;
    }
    void Word(WORD w) { Bytes(&w, sizeof w); }
    void Wide(const char* text)
    {
        // Each byte becomes one 16-bit unit of the same value, followed by a 0 terminator; an
        // empty string writes only the terminator.
        for (const char* c = text; *c; c++)
            Word(static_cast<unsigned char>(*c));
        Word(0);
    }
    void AlignTo4()
    {
        // For example, m_pos 22 gives (4 - 2) % 4 = 2 bytes of padding, and m_pos 24 gives (4 - 0)
        // % 4 = 0.
        const size_t padding = (4 - m_pos % 4) % 4;
        if (m_failed || m_size - m_pos < padding)
            m_failed = true;
        else
            m_pos += padding;
    }
    bool Failed() const { return m_failed; }
    size_t Position() const { return m_pos; }

private:
    uint8_t* m_buffer;
    size_t m_size;
    size_t m_pos = 0;
    bool m_failed = false;
};

// ---- Engine tables, range-checked ----------------------------------------------------------

struct SavedChoice
{
    // The choice as it stood when the dialog opened; windowed holds the inverse of m_fullScreen.
    int32_t adapter = 0;
    int32_t device = 0;
    int32_t mode = 0;
    bool windowed = true;
    vekDeviceSettings settings;
};
SavedChoice g_savedChoice;

// Clamps a negative or oversized count from the engine's table, so every loop and index check
// below stays inside the fixed arrays.
int AdapterCount(const vekEngineBase& e)
{
    return std::clamp(e.m_adapterCount, 0, static_cast<int32_t>(vekDisplaySettings::kMaxAdapters));
}

int DeviceCount(const vekAdapterRecord& a)
{
    return std::clamp(a.deviceCount, 0, static_cast<int32_t>(vekAdapterRecord::kMaxDevices));
}

// Returns nullptr for any chosen index outside the clamped range, negative ones included.
vekAdapterRecord* ChosenAdapter(vekEngineBase& e)
{
    if (e.m_chosenAdapter < 0 || e.m_chosenAdapter >= AdapterCount(e))
        return nullptr;
    return &e.m_adapters[e.m_chosenAdapter];
}

vekDeviceRecord* ChosenDevice(vekEngineBase& e)
{
    vekAdapterRecord* adapter = ChosenAdapter(e);
    if (!adapter || e.m_chosenDevice < 0 || e.m_chosenDevice >= DeviceCount(*adapter))
        return nullptr;
    return &adapter->devices[e.m_chosenDevice];
}

// Returns nullptr in windowed mode, because the chosen mode there is a negative window-size code.
const vekModeRecord* ChosenMode(vekEngineBase& e)
{
    const vekDeviceRecord* device = ChosenDevice(e);
    if (!device || e.m_chosenMode < 0 || e.m_chosenMode >= device->ModeCount())
        return nullptr;
    return &device->modes[e.m_chosenMode];
}

// Size and depth entries: window sizes (negative) in a window, mode indexes in full screen.
bool ModeChoiceValid(vekEngineBase& e, LRESULT data)
{
    // In a window this accepts -1 through -4 (vekModeLargeWindow); in full screen, any mode index
    // of the chosen device.
    if (!e.m_fullScreen)
        return data < 0 && data >= vekModeLargeWindow;
    const vekDeviceRecord* device = ChosenDevice(e);
    return device && data >= 0 && data < device->ModeCount();
}

bool SameSize(const vekModeRecord& a, const vekModeRecord& b) { return a.width == b.width && a.height == b.height; }

void AddEntry(HWND dialog, int list, const char* text, LPARAM data, bool selected)
{
    // The lists are not sorted, so the returned index is the entry just appended. If the add
    // fails, the entry is skipped.
    const LRESULT index = SendDlgItemMessageA(dialog, list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    if (index == CB_ERR)
        return;
    SendDlgItemMessageA(dialog, list, CB_SETITEMDATA, static_cast<WPARAM>(index), data);
    if (selected)
        SendDlgItemMessageA(dialog, list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void ShowWindowed(HWND dialog, bool windowed)
{
    SendDlgItemMessageA(dialog, kConfigWindowed, BM_SETCHECK, windowed ? BST_CHECKED : BST_UNCHECKED, 0);
}

// ---- Dialog procedure ----------------------------------------------------------------------

void OnInitDialog(vekEngineBase& e, HWND dialog)
{
    // The snapshot is taken before anything below changes the engine's state.
    g_savedChoice = {e.m_chosenAdapter, e.m_chosenDevice, e.m_chosenMode, e.m_fullScreen == 0, e.m_settings};
    ShowWindowed(dialog, e.m_fullScreen == 0);

    const vekDeviceSettings& s = e.m_settings;
    // A window only where one is allowed; full screen only where it is allowed, unless
    // nothing else is.
    const bool windowed = s.allowWindowed && (s.windowed || !s.allowFullScreen);
    // For example, allowWindowed 1, windowed 0, allowFullScreen 0 gives a window; allowWindowed 0
    // always gives full screen.
    e.m_fullScreen = windowed ? 0 : 1;
    ShowWindowed(dialog, windowed);
    // The check box can only be toggled when both window and full screen are allowed.
    EnableWindow(GetDlgItem(dialog, kConfigWindowed), s.allowFullScreen && s.allowWindowed);
    // Opening in full screen needs a mode of the device.
    if (e.m_fullScreen && !ChosenMode(e))
        if (const vekDeviceRecord* device = ChosenDevice(e))
            e.PickAdapterMode(*device, &e.m_chosenMode);
    FillConfigDialog(dialog);
}

INT_PTR OnCommand(vekEngineBase& e, HWND dialog, int id, int code)
{
    // Relies on the four list ids being consecutive (1000 to 1003).
    const bool list = id >= kConfigAdapterList && id <= kConfigDepthList;
    LRESULT data = 0;
    if (list) {
        // Only a new selection carries a choice.
        if (code != CBN_SELCHANGE)
            return 0;
        const LRESULT selection = SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0);
        // With no selection, it returns without refilling the lists.
        if (selection == CB_ERR)
            return 1;
        // The item data is the index or window-size code that AddEntry stored.
        data = SendDlgItemMessageA(dialog, id, CB_GETITEMDATA, static_cast<WPARAM>(selection), 0);
    } else if (code != BN_CLICKED) {
        return 0;
    }

    switch (id) {
    case kConfigAdapterList:
        // A new adapter always switches to full screen and lets the engine pick its device and
        // mode.
        if (data != e.m_chosenAdapter && data >= 0 && data < AdapterCount(e)) {
            e.m_fullScreen = 1;
            e.m_chosenAdapter = static_cast<int32_t>(data);
            e.PickDeviceAndMode(e.m_adapters[data], &e.m_chosenDevice, &e.m_chosenMode);
            e.m_settings.adapter = static_cast<int32_t>(data);
            e.m_settings.windowed = 0;
        }
        break;
    case kConfigDeviceList: {
        vekAdapterRecord* adapter = ChosenAdapter(e);
        if (adapter && data != e.m_chosenDevice && data >= 0 && data < DeviceCount(*adapter)) {
            e.m_chosenDevice = static_cast<int32_t>(data);
            // In windowed mode the chosen mode stays a window-size code.
            if (e.m_fullScreen)
                e.PickAdapterMode(adapter->devices[data], &e.m_chosenMode);
            e.m_settings.device = static_cast<int32_t>(data);
        }
        break;
    }
    case kConfigSizeList:
        if (ModeChoiceValid(e, data)) {
            // A new size keeps the colour depth where a mode of that size has it.
            const vekDeviceRecord* device = ChosenDevice(e);
            const vekModeRecord* current = ChosenMode(e);
            // Each size entry carries the index of the first mode of that size. The loop moves
            // forward to a mode of that size with the current depth, and keeps data if it finds
            // none. For example, with modes 640x480x16, 640x480x32, 800x600x16 and 800x600x32 and
            // mode 1 chosen, picking the 800x600 entry (data 2) yields mode 3. In windowed mode
            // current is null, so the window code is stored as it is.
            if (device && current && data >= 0) {
                const vekModeRecord& picked = device->modes[data];
                for (int i = static_cast<int>(data); i < device->ModeCount(); i++) {
                    const vekModeRecord& m = device->modes[i];
                    if (SameSize(m, picked) && m.colourBits == current->colourBits) {
                        data = i;
                        break;
                    }
                }
            }
            e.m_chosenMode = static_cast<int32_t>(data);
            e.m_settings.mode = static_cast<int32_t>(data);
        }
        break;
    case kConfigDepthList:
        // In windowed mode the only depth entry carries 0, which ModeChoiceValid rejects, so
        // choosing it changes nothing.
        if (ModeChoiceValid(e, data)) {
            e.m_chosenMode = static_cast<int32_t>(data);
            e.m_settings.mode = static_cast<int32_t>(data);
        }
        break;
    case kConfigWindowed:
        // To full screen: the engine picks a mode for the current device.
        if (!e.m_fullScreen) {
            e.m_fullScreen = 1;
            if (const vekDeviceRecord* device = ChosenDevice(e))
                e.PickAdapterMode(*device, &e.m_chosenMode);
        } else {
            // To a window: adapter 0, a device picked on it (the mode it picks is discarded), and
            // the large window size.
            e.m_fullScreen = 0;
            e.m_chosenAdapter = 0;
            if (AdapterCount(e) > 0) {
                int32_t unused = 0;
                e.PickDeviceAndMode(e.m_adapters[0], &e.m_chosenDevice, &unused);
            }
            e.m_chosenMode = vekModeLargeWindow;
        }
        ShowWindowed(dialog, e.m_fullScreen == 0);
        // Keeps the settings in step with the choice just made.
        e.m_settings.windowed = e.m_fullScreen ? 0 : 1;
        e.m_settings.adapter = e.m_chosenAdapter;
        e.m_settings.device = e.m_chosenDevice;
        e.m_settings.mode = e.m_chosenMode;
        break;
    case kConfigValidate:
        g_vekConfigValidated = 1;
        EndDialog(dialog, IDOK);
        break;
    case kConfigCancel:
        // Restores everything saved by OnInitDialog.
        e.m_chosenAdapter = g_savedChoice.adapter;
        e.m_chosenDevice = g_savedChoice.device;
        e.m_chosenMode = g_savedChoice.mode;
        e.m_fullScreen = g_savedChoice.windowed ? 0 : 1;
        e.m_settings = g_savedChoice.settings;
        g_vekConfigValidated = 0;
        EndDialog(dialog, IDCANCEL);
        break;
    default:
        break;
    }
    // Every command that gets past the code checks above rebuilds the lists from the new state.
    FillConfigDialog(dialog);
    return 0;
}

} // namespace

// Returns 0 for a null buffer or when the template does not fit. The layout is the header, the
// menu and class words, the title, then the point size and font name that DS_SETFONT requires,
// then each item.
size_t BuildConfigTemplate(uint8_t* buffer, size_t size)
{
    if (!buffer)
        return 0;
    TemplateWriter w(buffer, size);
    // Zero-initialised, so the extended style and position are 0; DS_CENTER places the dialog.
    DLGTEMPLATE header{};
    header.style = kDialogStyle;
    header.cdit = kItemCount;
    header.cx = kDialogWidth;
    header.cy = kDialogHeight;
    w.Bytes(&header, sizeof header);
    w.Word(0); // no menu
    w.Word(0); // the default class
    w.Wide(kTitle);
    w.Word(kFontPoints);
    w.Wide(kFontName);
    for (const ConfigItem& item : kItems) {
        // Each DLGITEMTEMPLATE must start on a DWORD boundary.
        w.AlignTo4();
        DLGITEMTEMPLATE h{};
        h.style = item.style | WS_CHILD | WS_VISIBLE;
        h.x = item.x;
        h.y = item.y;
        h.cx = item.cx;
        h.cy = item.cy;
        h.id = item.id;
        w.Bytes(&h, sizeof h);
        // The class is written as a string, not as an atom ordinal.
        w.Wide(item.className);
        w.Wide(item.text);
        w.Word(0); // no creation data
    }
    return w.Failed() ? 0 : w.Position();
}

bool ShowConfigDialog(HINSTANCE instance)
{
    g_vekConfigValidated = 0;
    // The trailing () zeros the buffer, as TemplateWriter needs; with nothrow, a failed allocation
    // makes the function return false.
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kConfigTemplateSize]());
    if (!buffer || BuildConfigTemplate(buffer.get(), kConfigTemplateSize) == 0)
        return false;
    HWND owner = g_vekEngine ? g_vekEngine->m_window : nullptr;
    // The dialog's return value is ignored; the result comes through g_vekConfigValidated.
    DialogBoxIndirectParamA(instance, reinterpret_cast<const DLGTEMPLATE*>(buffer.get()), owner, ConfigDialogProc, 0);
    return g_vekConfigValidated != 0;
}

void FillConfigDialog(HWND dialog)
{
    if (!g_vekEngine)
        return;
    vekEngineBase& e = *g_vekEngine;
    // Clears all four lists even when nothing is added back below.
    for (int list = kConfigAdapterList; list <= kConfigDepthList; list++)
        SendDlgItemMessageA(dialog, list, CB_RESETCONTENT, 0, 0);
    // The box follows the full screen flag, which a new adapter switches on.
    ShowWindowed(dialog, e.m_fullScreen == 0);

    for (int a = 0; a < AdapterCount(e); a++)
        AddEntry(dialog, kConfigAdapterList, e.m_adapters[a].name.c_str(), a, a == e.m_chosenAdapter);
    const vekAdapterRecord* adapter = ChosenAdapter(e);
    // Without a valid adapter, the device, size and depth lists stay empty.
    if (!adapter)
        return;
    for (int d = 0; d < DeviceCount(*adapter); d++)
        AddEntry(dialog, kConfigDeviceList, adapter->devices[d].name.c_str(), d, d == e.m_chosenDevice);

    vekDeviceSettings& s = e.m_settings;
    if (!e.m_fullScreen) {
        // A mode index left over from full screen becomes the large window.
        if (e.m_chosenMode >= 0)
            e.m_chosenMode = vekModeLargeWindow;
        const int chosen = e.m_chosenMode;
        // Any negative code other than medium or large selects the small entry, for example -1 or
        // -2.
        const bool small = chosen != vekModeMediumWindow && chosen != vekModeLargeWindow;
        if (s.smallWindowSize != vekSizeIndexNone)
            AddEntry(dialog, kConfigSizeList, "Small Window", vekModeSmallWindow, small);
        if (s.mediumWindowSize != vekSizeIndexNone)
            AddEntry(dialog, kConfigSizeList, "Medium Window", vekModeMediumWindow, chosen == vekModeMediumWindow);
        // The large window entry is always listed, and a missing large size is set to 3.
        if (s.largeWindowSize == vekSizeIndexNone)
            s.largeWindowSize = 3;
        AddEntry(dialog, kConfigSizeList, "Large Window", vekModeLargeWindow, chosen == vekModeLargeWindow);
        // A single depth entry with data 0, always selected.
        AddEntry(dialog, kConfigDepthList, "Desktop", 0, true);
        return;
    }

    const vekDeviceRecord* device = ChosenDevice(e);
    if (!device)
        return;
    const vekModeRecord* chosen = ChosenMode(e);
    char text[32];
    // One size entry for each distinct width and height, carrying the index of its first mode and
    // selected when it matches the chosen mode's size.
    for (int i = 0; i < device->ModeCount(); i++) {
        const vekModeRecord& m = device->modes[i];
        bool seen = false;
        for (int j = 0; j < i && !seen; j++)
            seen = SameSize(device->modes[j], m);
        if (seen)
            continue;
        // For example, "800X600"; snprintf truncates to fit the 32-byte buffer.
        std::snprintf(text, sizeof text, "%dX%d", m.width, m.height);
        AddEntry(dialog, kConfigSizeList, text, i, chosen && SameSize(m, *chosen));
    }
    if (!chosen)
        return;
    // Lists every mode of the chosen size by its depth, with its own mode index as data.
    for (int i = 0; i < device->ModeCount(); i++) {
        const vekModeRecord& m = device->modes[i];
        if (!SameSize(m, *chosen))
            continue;
        std::snprintf(text, sizeof text, "%d Bits", m.colourBits);
        AddEntry(dialog, kConfigDepthList, text, i, i == e.m_chosenMode);
    }
}

// With no engine every message returns 0 (not handled). Returning 1 from WM_INITDIALOG lets the
// system set the default focus.
INT_PTR ConfigDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (!g_vekEngine)
        return 0;
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog(*g_vekEngine, dialog);
        return 1;
    case WM_COMMAND:
        return OnCommand(*g_vekEngine, dialog, static_cast<int>(LOWORD(wParam)), static_cast<int>(HIWORD(wParam)));
    default:
        return 0;
    }
}
