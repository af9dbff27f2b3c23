/*
 * Tests the win32 dialog layer: a byte-level builder for DLGTEMPLATE data, template parsing and
 * refusal, and modal dialogs run by DialogBoxIndirectParamA. The modal loop calls an idle hook,
 * RunRecorderStep, which runs one scripted step per call through the global g_recorder. Steps send
 * messages or queue SDL key events, and later steps check what they did. RecordingProc logs each
 * WM_COMMAND and ends the dialog with 100 for OK or 200 for Cancel, the values tests compare Run()
 * against. DialogTest installs the hook and recorder in SetUp and removes them in TearDown.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "win32/win32.h"

namespace {

using namespace win32;

// A small template: header, then items each on a 4-byte boundary.
class TemplateBytes
{
public:
    // The header is followed by a zero menu word, a zero class word and the title in 16-bit units.
    // DS_SETFONT adds a point size of 9 and the face name. No padding follows the header; Item
    // pads before each item.
    TemplateBytes(DWORD style, WORD items, int16_t cx, int16_t cy, const char* title)
    {
        DLGTEMPLATE h{style, 0, items, 0, 0, cx, cy};
        Append(&h, sizeof h);
        Word(0);
        Word(0);
        Wide(title);
        if (style & DS_SETFONT) {
            Word(9);
            Wide("Arial");
        }
    }
    // Each item pads to 4 bytes, then writes its header with child and visible forced on, 0xFFFF
    // and the class ordinal, the text, and a zero creation-data word. The header's item count is
    // not matched against these calls.
    void Item(WORD id, WORD classOrdinal, const char* text, int16_t x, int16_t y, int16_t cx, int16_t cy, DWORD style)
    {
        while (bytes.size() % 4)
            bytes.push_back(0);
        DLGITEMTEMPLATE h{style | WS_CHILD | WS_VISIBLE, 0, x, y, cx, cy, id};
        Append(&h, sizeof h);
        Word(0xFFFF);
        Word(classOrdinal);
        Wide(text);
        Word(0);
    }
    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(bytes.data()); }

    std::vector<uint8_t> bytes;

private:
    void Append(const void* p, size_t n)
    {
        bytes.insert(bytes.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    }
    void Word(WORD w) { Append(&w, sizeof w); }
    // Widens each byte to one 16-bit unit, then ends with a zero unit.
    void Wide(const char* s)
    {
        for (; *s; s++)
            Word(static_cast<unsigned char>(*s));
        Word(0);
    }
};

enum : WORD { kOk = 1, kCancel = 2, kList = 10, kBox = 11, kOff = 12 };

TemplateBytes SampleTemplate()
{
    // Six items are declared and six added: OK, disabled Off, Cancel, list and box take tab stops,
    // while the static label does not.
    TemplateBytes t(WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_SETFONT | DS_CENTER, 6, 120, 80, "Sample");
    t.Item(kOk, kClassButton, "OK", 10, 60, 40, 14, WS_TABSTOP);
    t.Item(kOff, kClassButton, "Off", 55, 60, 20, 14, WS_TABSTOP | WS_DISABLED);
    t.Item(kCancel, kClassButton, "Cancel", 80, 60, 35, 14, WS_TABSTOP);
    t.Item(kList, kClassComboBox, "", 10, 10, 60, 60, CBS_DROPDOWNLIST | WS_TABSTOP);
    t.Item(kBox, kClassButton, "Box", 10, 35, 50, 12, BS_AUTOCHECKBOX | WS_TABSTOP);
    t.Item(20, kClassStatic, "Label", 75, 10, 40, 10, 0);
    return t;
}

struct Recorder
{
    // steps run in order, and next indexes the one to run.
    std::vector<std::pair<int, int>> commands; // id, notification
    int initCalls = 0;
    std::vector<std::function<void(HWND)>> steps;
    size_t next = 0;
};
// The hook and dialog procedure are plain functions given no context, so they reach the test's
// recorder through this pointer. It is set only between SetUp and TearDown.
Recorder* g_recorder = nullptr;

INT_PTR RecordingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG) {
        g_recorder->initCalls++;
        // Every dialog starts with three list entries and no selection.
        for (const char* text : {"one", "two", "three"})
            SendDlgItemMessageA(dialog, kList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        return 1;
    }
    if (message == WM_COMMAND) {
        const int id = static_cast<int>(LOWORD(wParam));
        g_recorder->commands.push_back({id, static_cast<int>(HIWORD(wParam))});
        if (id == kOk || id == kCancel)
            EndDialog(dialog, id == kOk ? 100 : 200);
        return 1;
    }
    // 0 leaves other messages to default handling; 1 above marks them handled.
    return 0;
}

bool RunRecorderStep(HWND dialog, void*)
{
    // Returns false and runs nothing once every step is used; ListMessagesStayInRange expects the
    // dialog then to end as Esc would.
    if (g_recorder->next >= g_recorder->steps.size())
        return false;
    g_recorder->steps[g_recorder->next++](dialog);
    return true;
}

void Key(HWND dialog, SDL_Keycode key)
{
    // Queues a key down and its key up for the dialog's SDL window. Since the events are only
    // queued, their effects are checked in a later step.
    for (bool down : {true, false}) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = SDL_GetWindowID(SdlWindowOf(dialog));
        e.key.keysym.sym = key;
        SDL_PushEvent(&e);
    }
}

class DialogTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetForTests();
        g_recorder = &recorder;
        SetDialogIdleHook(RunRecorderStep, nullptr);
    }
    void TearDown() override
    {
        // The hook is removed before the reset, so no step runs outside a test.
        SetDialogIdleHook(nullptr, nullptr);
        g_recorder = nullptr;
        ResetForTests();
    }
    INT_PTR Run() { return DialogBoxIndirectParamA(nullptr, sample.Get(), nullptr, RecordingProc, 0); }

    Recorder recorder;
    TemplateBytes sample = SampleTemplate();
};

TEST(DialogTemplate, BaseUnitsAndOrdinalClasses)
{
    int x = 0, y = 0;
    // A 9-point font gives base units of 6 across and 15 down.
    DialogBaseUnits(9, &x, &y);
    EXPECT_EQ(x, 6);
    EXPECT_EQ(y, 15);

    TemplateBytes t = SampleTemplate();
    DialogDescription d;
    std::string reason;
    ASSERT_TRUE(ParseDialogTemplate(t.bytes.data(), t.bytes.size(), &d, &reason)) << reason;
    // size counts every byte the builder wrote, since the last item ends with no padding.
    EXPECT_EQ(d.size, t.bytes.size());
    ASSERT_EQ(d.items.size(), 6u);
    EXPECT_EQ(d.items[0].className, "BUTTON");
    EXPECT_EQ(d.items[3].className, "COMBOBOX");
    EXPECT_EQ(d.items[5].className, "STATIC");
    EXPECT_EQ(d.items[5].text, "Label");
}

TEST(DialogTemplate, RefusedTemplates)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // Style 0xFFFF0001 puts 1 and then 0xFFFF in the first two words, as an extended template
    // begins. Such templates are refused, and DialogBoxIndirectParamA returns -1 for one.
    TemplateBytes extended(0xFFFF0001u, 0, 10, 10, "x");
    TemplateBytes menu(WS_POPUP, 0, 10, 10, "x");
    menu.bytes[18] = 0xFF; // a menu by ordinal
    menu.bytes[19] = 0xFF;
    TemplateBytes items(WS_POPUP, 3, 10, 10, "x"); // counts items it does not have
    const Case cases[] = {{"extended", extended.bytes}, {"menu", menu.bytes}, {"missing items", items.bytes}};
    for (const Case& c : cases) {
        DialogDescription d;
        std::string reason;
        EXPECT_FALSE(ParseDialogTemplate(c.bytes.data(), c.bytes.size(), &d, &reason)) << c.name;
        // Every refusal must also give a reason.
        EXPECT_FALSE(reason.empty()) << c.name;
    }
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, extended.Get(), nullptr, RecordingProc, 0), -1);
}

TEST_F(DialogTest, ListMessagesStayInRange)
{
    recorder.steps = {[](HWND d) {
        EXPECT_EQ(SendDlgItemMessageA(d, kList, CB_GETCOUNT, 0, 0), 3);
        EXPECT_EQ(SendDlgItemMessageA(d, kList, CB_GETCURSEL, 0, 0), CB_ERR);
        EXPECT_EQ(SendDlgItemMessageA(d, kList, CB_SETCURSEL, 2, 0), 2);
        // Index 3 is past the three entries: the call fails and also clears the earlier selection
        // of 2.
        EXPECT_EQ(SendDlgItemMessageA(d, kList, CB_SETCURSEL, 3, 0), CB_ERR);
        EXPECT_EQ(SendDlgItemMessageA(d, kList, CB_GETCURSEL, 0, 0), CB_ERR);
        EXPECT_EQ(SendDlgItemMessageA(d, kList, CB_SETITEMDATA, 1, -7), 0);
        EXPECT_EQ(SendDlgItemMessageA(d, kList, CB_GETITEMDATA, 1, 0), -7);
        EXPECT_EQ(SendDlgItemMessageA(d, kList, CB_SETITEMDATA, 3, 5), CB_ERR);
        // -1 as an index is refused too, and list messages sent to a button fail with CB_ERR.
        EXPECT_EQ(SendDlgItemMessageA(d, kList, CB_GETITEMDATA, static_cast<WPARAM>(-1), 0), CB_ERR);
        EXPECT_EQ(SendDlgItemMessageA(d, kList, CB_GETLBTEXT, 9, 0), CB_ERR);
        EXPECT_EQ(SendDlgItemMessageA(d, kOk, CB_ADDSTRING, 0, 0), CB_ERR);
        EXPECT_EQ(SendDlgItemMessageA(d, kList, CB_RESETCONTENT, 0, 0), 0);
        EXPECT_EQ(SendDlgItemMessageA(d, kList, CB_GETCOUNT, 0, 0), 0);
        EXPECT_EQ(GetDlgItem(d, 999), nullptr);
        // A missing id gives null from GetDlgItem and 0 from SendDlgItemMessageA.
        EXPECT_EQ(SendDlgItemMessageA(d, 999, CB_GETCOUNT, 0, 0), 0);
    }};
    EXPECT_EQ(Run(), 200); // the script ran out: Esc
    EXPECT_EQ(recorder.initCalls, 1);
}

TEST_F(DialogTest, TabSkipsDisabledControlsAndKeysReachTheFocus)
{
    recorder.steps = {[](HWND d) {
                          // OK has the focus: Tab goes past the disabled button to Cancel, then
                          // to the list, then the box; Space ticks it, Down picks the list's
                          // next entry.
                          Key(d, SDLK_TAB);
                          Key(d, SDLK_TAB);
                          Key(d, SDLK_DOWN);
                          Key(d, SDLK_TAB);
                          Key(d, SDLK_SPACE);
                      },
                      [](HWND d) {
                          EXPECT_EQ(SendDlgItemMessageA(d, kBox, BM_GETCHECK, 0, 0), BST_CHECKED);
                          EXPECT_EQ(SendDlgItemMessageA(d, kList, CB_GETCURSEL, 0, 0), 0);
                          EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, kOff)));
                          // EnableWindow returns non-zero because the button was disabled before.
                          EXPECT_EQ(EnableWindow(GetDlgItem(d, kOff), 1), 1);
                          Key(d, SDLK_RETURN); // the focus is on no button: IDOK
                      }};
    EXPECT_EQ(Run(), 100);
    const std::vector<std::pair<int, int>> expected = {{kList, CBN_SELCHANGE}, {kBox, BN_CLICKED}, {kOk, BN_CLICKED}};
    // Tab moves record no commands; only the selection change, the tick and Return's OK do.
    EXPECT_EQ(recorder.commands, expected);
}

TEST_F(DialogTest, ClosingTheWindowIsCancel)
{
    recorder.steps = {[](HWND d) { PostMessageA(d, WM_CLOSE, 0, 0); }};
    // WM_CLOSE reaches RecordingProc as a Cancel click, hence 200.
    EXPECT_EQ(Run(), 200);
    EXPECT_EQ(recorder.commands, (std::vector<std::pair<int, int>>{{kCancel, BN_CLICKED}}));
    EXPECT_EQ(recorder.next, 1u);
}

TEST_F(DialogTest, AQuitMessageEndsTheDialogAndStaysQueued)
{
    recorder.steps = {[](HWND) { PostQuitMessage(3); }};
    // WM_QUIT ends the dialog with IDCANCEL and no WM_COMMAND, and leaves the quit message, code
    // 3, queued for the caller.
    EXPECT_EQ(Run(), IDCANCEL);
    EXPECT_TRUE(recorder.commands.empty());
    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(DialogTest, TheOwnerGetsNoPointerInput)
{
    WNDCLASSA wc;
    // Static, because the window procedure must be a lambda without captures. It is reset here so
    // each run counts from 0.
    static int ownerClicks = 0;
    ownerClicks = 0;
    wc.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_LBUTTONDOWN)
            ownerClicks++;
        return DefWindowProcA(w, m, wp, lp);
    };
    wc.lpszClassName = "dialog_owner";
    ASSERT_TRUE(RegisterClassA(wc));
    HWND owner = CreateWindowA("dialog_owner", "owner", WS_OVERLAPPED, 0, 0, 200, 200, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    // The click posted to the owner during the modal loop must never reach the owner's window
    // procedure, and the owner must outlive the dialog.
    recorder.steps = {[owner](HWND) { PostMessageA(owner, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 5)); },
                      [](HWND d) { PostMessageA(d, WM_CLOSE, 0, 0); }};
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, sample.Get(), owner, RecordingProc, 0), 200);
    EXPECT_EQ(ownerClicks, 0);
    EXPECT_TRUE(IsWindow(owner));
}

} // namespace
