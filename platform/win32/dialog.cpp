// Modal dialog boxes made from in-memory templates, drawn by this layer in a window of their
// own: push buttons, check boxes, drop-down lists, labels and frames.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "glyphs.h"
#include "win32/win32.h"
#include "win32/window_internal.h"

namespace win32 {

namespace {

// Kinds a template item can become. Inert covers every class this layer does not draw; such items
// take no input and draw nothing.
enum class ControlKind { PushButton, CheckBox, ComboBox, Label, Frame, Inert };

// One entry of a drop-down list: the text it shows and the value set by CB_SETITEMDATA, which is 0
// until set.
struct ComboItem
{
    std::string text;
    LPARAM data = 0;
};

// Declared early because each Control points back to the Dialog that owns it.
struct Dialog;

// One template item as this layer keeps it. Its handle is how ControlProc, EnableWindow and the
// other handle-taking functions find it again through FindControl.
struct Control
{
    // Owning dialog. ControlProc and EnableWindow use it to mark the dialog for repainting and to
    // reach its focus and list state.
    Dialog* dialog = nullptr;
    HWND handle = nullptr;
    int id = 0;
    ControlKind kind = ControlKind::Inert;
    DWORD style = 0;
    std::string text;
    RECT rect{};        // dialog client pixels; for a drop-down list its closed field
    int dropHeight = 0; // a drop-down list's height from the template, field included
    std::vector<ComboItem> items;
    // Index into items, or -1 for none. CB_RESETCONTENT and an out-of-range CB_SETCURSEL set it
    // back to -1.
    int selection = -1;
    // A click flips it only for BS_AUTOCHECKBOX boxes. Other check boxes change only through
    // BM_SETCHECK.
    bool checked = false;
    // Starts from the template's WS_DISABLED bit and changes through EnableWindow. A disabled
    // control is drawn grey and TakesInput refuses it.
    bool enabled = true;
};

// State of one running modal dialog. It lives in the frame of DialogBoxIndirectParamA and can be
// found by handle only while it is listed in D().running.
struct Dialog
{
    HWND handle = nullptr;
    SDL_Window* sdl = nullptr;
    DLGPROC proc = nullptr;
    // Kept in template order, which is also the tab order MoveFocus walks and the order in which
    // ControlAt tests hits.
    std::vector<std::unique_ptr<Control>> controls;
    // Dialog base units in pixels, from DialogBaseUnits. Every template coordinate is scaled by
    // them.
    int baseX = 0, baseY = 0;
    int width = 0, height = 0; // client pixels
    int focus = -1;            // index of the focused control
    int openList = -1;         // index of the drop-down list that is shown
    int highlight = -1;        // entry under the pointer or the arrow keys in the shown list
    int listTop = 0;           // first entry shown
    int pressed = -1;          // button held down by the mouse
    // Set by EndDialog. The message loop tests it before each pass and leaves once it is true.
    bool ended = false;
    // When true, the loop repaints the whole surface before taking the next message. It starts
    // true so the first pass paints.
    bool dirty = true;
    // What DialogBoxIndirectParamA returns: the value given to EndDialog, or IDCANCEL when a quit
    // message arrives.
    INT_PTR result = 0;
};

// Process-wide state shared by nested dialogs.
struct DialogState
{
    std::vector<Dialog*> running; // innermost last
    // Called by the loop of whichever dialog is innermost when the queue is empty. idleContext is
    // handed back to it unchanged.
    DialogIdleHook idleHook = nullptr;
    void* idleContext = nullptr;
};

// Allocated on first use and never deleted, so no destructor runs for it at exit.
DialogState& D()
{
    static DialogState* state = new DialogState;
    return *state;
}

// Linear search by window handle. Gives nullptr for any window that is not a listed dialog,
// including one already ended and removed.
Dialog* FindDialog(HWND window)
{
    for (Dialog* d : D().running)
        if (d->handle == window)
            return d;
    return nullptr;
}

// Searches the controls of every running dialog, so a control of an outer dialog is found too. A
// null handle is refused first, so it cannot match anything.
Control* FindControl(HWND window)
{
    if (!window)
        return nullptr;
    for (Dialog* d : D().running)
        for (auto& c : d->controls)
            if (c->handle == window)
                return c.get();
    return nullptr;
}

// ASCII-only upper-casing so class names from templates compare without regard to case. Other
// bytes pass through unchanged.
std::string Upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>((c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c);
    return s;
}

// ---- Template reading ----------------------------------------------------------------------

class TemplateReader
{
public:
    // Sequential reader over the template bytes. Each step fails rather than read past size_, and
    // a failed step leaves the position where it was.
    TemplateReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool Read(void* out, size_t n)
    {
        // Subtracting pos_ from size_ instead of adding n to pos_ means a huge n cannot wrap
        // around. pos_ never exceeds size_.
        if (size_ - pos_ < n)
            return false;
        memcpy(out, data_ + pos_, n);
        pos_ += n;
        return true;
    }
    bool Word(WORD* w) { return Read(w, sizeof *w); }
    bool Skip(size_t n)
    {
        if (size_ - pos_ < n)
            return false;
        pos_ += n;
        return true;
    }
    // Pads relative to the start of data, so the padding is only as aligned as data itself. At
    // position 18 it skips 2 bytes; at 20 it skips none.
    bool AlignTo4() { return Skip((4 - pos_ % 4) % 4); }
    // A name field: 0 for none, 0xFFFF and an ordinal, or a wide string ending in 0.
    bool Field(std::string* text, WORD* ordinal)
    {
        // Both outputs are reset first. On return, text is set for a string, ordinal for the
        // 0xFFFF form, and neither for a lone 0.
        text->clear();
        *ordinal = 0;
        WORD w;
        if (!Word(&w))
            return false;
        if (w == 0xFFFF)
            return Word(ordinal);
        while (w != 0) {
            // Each 16-bit unit becomes one byte: ASCII stays, any other unit becomes '?', and a
            // surrogate pair gives two of them.
            text->push_back(w < 0x80 ? static_cast<char>(w) : '?');
            if (!Word(&w))
                return false;
        }
        return true;
    }
    size_t Position() const { return pos_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Maps the predefined class ordinals to the names KindOf compares against. Any other ordinal
// becomes "#" and its number, which KindOf turns into Inert.
std::string ClassOfOrdinal(WORD ordinal)
{
    switch (ordinal) {
    case kClassButton:
        return "BUTTON";
    case kClassStatic:
        return "STATIC";
    case kClassComboBox:
        return "COMBOBOX";
    default:
        return "#" + std::to_string(ordinal);
    }
}

// Stores the text when a reason pointer is given and returns false, so each failure path is a
// single return.
bool Fail(std::string* reason, const char* text)
{
    if (reason)
        *reason = text;
    return false;
}

// ---- Layout --------------------------------------------------------------------------------

constexpr int kGlyphHeight = 7; // rows of a capital letter
// Side of the check box square in pixels, whatever the font size.
constexpr int kCheckBoxSize = 13;

// Horizontal template units are quarters of baseX, rounded to nearest. With baseX 6, 10 units give
// (60 + 2) / 4 = 15 pixels.
int ToPixelsX(const Dialog& d, int units) { return (units * d.baseX + 2) / 4; }
// Vertical template units are eighths of baseY, rounded. With baseY 14, 12 units give (168 + 4) /
// 8 = 21 pixels.
int ToPixelsY(const Dialog& d, int units) { return (units * d.baseY + 4) / 8; }
// Each row of a shown list is one line height.
int ItemHeight(const Dialog& d) { return d.baseY; }
// A closed drop-down field is one line height plus 6 pixels. With baseY 14 that is 20 pixels.
int FieldHeight(const Dialog& d) { return d.baseY + 6; }

// Half-open test: the right and bottom edges lie outside.
bool Inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// Only enabled buttons, check boxes and drop-down lists react to keys and clicks. Labels, frames
// and inert items never do.
bool TakesInput(const Control& c)
{
    return c.enabled &&
           (c.kind == ControlKind::PushButton || c.kind == ControlKind::CheckBox || c.kind == ControlKind::ComboBox);
}

// Focus moves only to controls that take input and also carry WS_TABSTOP.
bool IsTabStop(const Control& c) { return TakesInput(c) && (c.style & WS_TABSTOP); }

// The shown list of a drop-down: below its field when it fits in the dialog, else on the side
// with more room, cut to that room.
RECT ListRect(const Dialog& d, const Control& c, int* visibleItems)
{
    // wanted is the number of rows that fit in the template's drop height after the field, capped
    // at the entry count, and at least 1 even with no entries. Drop height 100, field 20 and rows
    // of 14 give 80 / 14 = 5.
    const int itemH = ItemHeight(d);
    const int wanted = std::max(
        1, std::min<int>(static_cast<int>(c.items.size()), (c.dropHeight - (c.rect.bottom - c.rect.top)) / itemH));
    // Whole rows that fit between the field and the dialog's bottom or top edge, leaving 2 pixels
    // for the list's border.
    const int below = (d.height - c.rect.bottom - 2) / itemH;
    const int above = (c.rect.top - 2) / itemH;
    int count = wanted;
    bool down = true;
    // When the list does not fit below, the side with more rows wins, with ties going below. The
    // count is cut to that side but never below 1, so on a very small dialog the list can run past
    // the edge.
    if (wanted > below) {
        down = below >= above;
        count = std::max(1, std::min(wanted, down ? below : above));
    }
    *visibleItems = count;
    // Adds two pixels for the one-pixel frame at the top and the bottom.
    const int h = count * itemH + 2;
    RECT r{c.rect.left, 0, c.rect.right, 0};
    r.top = down ? c.rect.bottom : c.rect.top - h;
    r.bottom = r.top + h;
    return r;
}

// ---- Drawing -------------------------------------------------------------------------------

constexpr uint32_t kFace = 0xD4D0C8, kLight = 0xFFFFFF, kShadow = 0x808080, kDark = 0x404040, kBlack = 0x000000,
                   kField = 0xFFFFFF, kSelection = 0x0A246A, kDisabledText = 0x808080;

// Draws into an SDL surface with colours given as 0xRRGGBB. Every shape comes down to Fill, which
// skips empty or inverted rectangles.
class Painter
{
public:
    explicit Painter(SDL_Surface* s) : s_(s) {}

    void Fill(const RECT& r, uint32_t rgb)
    {
        SDL_Rect sr{r.left, r.top, r.right - r.left, r.bottom - r.top};
        if (sr.w > 0 && sr.h > 0)
            SDL_FillRect(s_, &sr, Map(rgb));
    }
    // One-pixel outline lying just inside r.
    void Frame(const RECT& r, uint32_t rgb)
    {
        Fill(RECT{r.left, r.top, r.right, r.top + 1}, rgb);
        Fill(RECT{r.left, r.bottom - 1, r.right, r.bottom}, rgb);
        Fill(RECT{r.left, r.top, r.left + 1, r.bottom}, rgb);
        Fill(RECT{r.right - 1, r.top, r.right, r.bottom}, rgb);
    }
    // Light top-left and dark bottom-right edges (raised), or the reverse (sunken).
    void Edge(const RECT& r, bool raised)
    {
        const uint32_t tl = raised ? kLight : kShadow, br = raised ? kDark : kLight;
        Fill(RECT{r.left, r.top, r.right, r.top + 1}, tl);
        Fill(RECT{r.left, r.top, r.left + 1, r.bottom}, tl);
        Fill(RECT{r.left, r.bottom - 1, r.right, r.bottom}, br);
        Fill(RECT{r.right - 1, r.top, r.right, r.bottom}, br);
    }
    // Sets every other pixel along each side, starting at the top-left corner.
    void DottedFrame(const RECT& r, uint32_t rgb)
    {
        for (int x = r.left; x < r.right; x += 2) {
            Pixel(x, r.top, rgb);
            Pixel(x, r.bottom - 1, rgb);
        }
        for (int y = r.top; y < r.bottom; y += 2) {
            Pixel(r.left, y, rgb);
            Pixel(r.right - 1, y, rgb);
        }
    }
    // Text from our own lettering, its capitals' top at y, clipped to clip.
    void Text(int x, int y, const std::string& text, uint32_t rgb, const RECT& clip)
    {
        // Each character is placed from its first ink column, so blank columns on a glyph's left
        // are dropped. The pen then moves by the glyph's advance.
        int pen = x;
        for (char ch : text) {
            const int c = static_cast<unsigned char>(ch);
            int first, last;
            glyphs::InkColumns(c, &first, &last);
            for (int gy = 0; gy < glyphs::kCellHeight; gy++)
                for (int gx = first; gx <= last; gx++)
                    if (glyphs::Pixel(c, gx, gy)) {
                        // Each pixel is tested against clip, so text longer than its control is
                        // cut off at the control's edge.
                        const int px = pen + gx - first, py = y + gy;
                        if (Inside(clip, px, py))
                            Pixel(px, py, rgb);
                    }
            pen += glyphs::Advance(c);
        }
    }
    void Pixel(int x, int y, uint32_t rgb) { Fill(RECT{x, y, x + 1, y + 1}, rgb); }

private:
    // Splits 0xRRGGBB into its three bytes and maps them to the surface's pixel format.
    Uint32 Map(uint32_t rgb) const
    {
        return SDL_MapRGB(s_->format, static_cast<Uint8>(rgb >> 16), static_cast<Uint8>(rgb >> 8),
                          static_cast<Uint8>(rgb));
    }
    SDL_Surface* s_;
};

// Centres a capital letter's height in r. For a 21-pixel row the capitals start at top + (21 - 7)
// / 2 = top + 7.
int TextTop(const RECT& r) { return r.top + (r.bottom - r.top - kGlyphHeight) / 2; }

void DrawControl(const Dialog& d, Painter& p, const Control& c, bool focused)
{
    const RECT& r = c.rect;
    const uint32_t ink = c.enabled ? kBlack : kDisabledText;
    switch (c.kind) {
    case ControlKind::Label: {
        // SS_CENTERIMAGE labels are centred vertically. Other labels start one pixel below their
        // top.
        const bool centre = (c.style & SS_CENTERIMAGE) != 0;
        p.Text(r.left, centre ? TextTop(r) : r.top + 1, c.text, ink, r);
        break;
    }
    case ControlKind::Frame:
        p.Frame(r, kBlack);
        break;
    case ControlKind::PushButton: {
        p.Fill(r, kFace);
        // A button is drawn pressed only while the mouse holds it down. Keyboard activation never
        // shows it pressed.
        const bool down = d.pressed >= 0 && d.controls[static_cast<size_t>(d.pressed)].get() == &c;
        p.Frame(r, focused ? kBlack : kDark);
        // Inside the outer frame the edge is raised, or sunken while the button is held. When
        // sunken, the caption also moves one pixel right and one down.
        p.Edge(RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, !down);
        const int w = glyphs::TextWidth(c.text);
        p.Text(r.left + (r.right - r.left - w) / 2 + (down ? 1 : 0), TextTop(r) + (down ? 1 : 0), c.text, ink, r);
        if (focused)
            p.DottedFrame(RECT{r.left + 4, r.top + 4, r.right - 4, r.bottom - 4}, kBlack);
        break;
    }
    case ControlKind::CheckBox: {
        const int top = r.top + (r.bottom - r.top - kCheckBoxSize) / 2;
        const RECT box{r.left, top, r.left + kCheckBoxSize, top + kCheckBoxSize};
        p.Fill(box, c.enabled ? kField : kFace);
        p.Edge(box, false);
        if (c.checked)
            for (int i = 0; i < 7; i++) {
                const int x = box.left + 3 + i, y = box.top + (i < 3 ? 5 + i : 9 - (i - 2));
                p.Fill(RECT{x, y, x + 1, y + 3}, ink);
            }
        const int textLeft = box.right + 4;
        p.Text(textLeft, TextTop(r), c.text, ink, r);
        // The focus outline surrounds only the caption: 2 pixels beyond it on each side and 3
        // above and below the capitals.
        if (focused)
            p.DottedFrame(RECT{textLeft - 2, TextTop(r) - 3, textLeft + glyphs::TextWidth(c.text) + 2,
                               TextTop(r) + kGlyphHeight + 3},
                          kBlack);
        break;
    }
    case ControlKind::ComboBox: {
        p.Fill(r, c.enabled ? kField : kFace);
        p.Edge(r, false);
        // The arrow button is square, as wide as the field's inner height.
        const int arrowW = r.bottom - r.top - 4;
        const RECT arrow{r.right - 2 - arrowW, r.top + 2, r.right - 2, r.bottom - 2};
        p.Fill(arrow, kFace);
        p.Edge(arrow, true);
        const int ax = (arrow.left + arrow.right) / 2, ay = (arrow.top + arrow.bottom) / 2 - 1;
        // The arrow is four rows that narrow from 7 to 5, 3 and 1 pixels.
        for (int i = 0; i < 4; i++)
            p.Fill(RECT{ax - 3 + i, ay + i, ax + 4 - i, ay + i + 1}, ink);
        const RECT text{r.left + 2, r.top + 2, arrow.left - 1, r.bottom - 2};
        // A selection outside the entries shows no text, so nothing past the end of items is read.
        const bool shown = c.selection >= 0 && c.selection < static_cast<int>(c.items.size());
        // A focused field is filled with the selection colour and its text is drawn light, whether
        // or not an entry is chosen.
        if (focused)
            p.Fill(text, kSelection);
        if (shown)
            p.Text(text.left + 2, TextTop(text), c.items[static_cast<size_t>(c.selection)].text, focused ? kLight : ink,
                   text);
        break;
    }
    case ControlKind::Inert:
        break;
    }
}

// openList must be a valid index here. Rows are drawn from listTop and stop when the entries run
// out, leaving any remaining rows blank.
void DrawOpenList(const Dialog& d, Painter& p)
{
    const Control& c = *d.controls[static_cast<size_t>(d.openList)];
    int visible = 0;
    const RECT box = ListRect(d, c, &visible);
    p.Fill(box, kField);
    p.Frame(box, kBlack);
    const int itemH = ItemHeight(d);
    for (int i = 0; i < visible; i++) {
        const int index = d.listTop + i;
        if (index >= static_cast<int>(c.items.size()))
            break;
        const RECT row{box.left + 1, box.top + 1 + i * itemH, box.right - 1, box.top + 1 + (i + 1) * itemH};
        const bool lit = index == d.highlight;
        if (lit)
            p.Fill(row, kSelection);
        p.Text(row.left + 3, TextTop(row), c.items[static_cast<size_t>(index)].text, lit ? kLight : kBlack, row);
    }
}

void Paint(Dialog& d)
{
    // Cleared first, so a missing surface also stops repainting until the next change.
    d.dirty = false;
    SDL_Surface* s = SDL_GetWindowSurface(d.sdl);
    if (!s)
        return;
    Painter p(s);
    // The whole surface is repainted each time: background, then the controls in order, then the
    // shown list last so that it covers the controls beneath it.
    p.Fill(RECT{0, 0, s->w, s->h}, kFace);
    for (size_t i = 0; i < d.controls.size(); i++)
        DrawControl(d, p, *d.controls[i], static_cast<int>(i) == d.focus);
    if (d.openList >= 0)
        DrawOpenList(d, p);
    SDL_UpdateWindowSurface(d.sdl);
}

// ---- Behaviour -----------------------------------------------------------------------------

void Command(Dialog& d, int id, WORD code, HWND control)
{
    // Packs the control id in the low word and the notification code in the high word of wParam,
    // sent to the dialog window.
    SendMessageA(d.handle, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control));
}

// Steps through the controls in template order, wrapping around, and takes the first tab stop. If
// none is found after n tries, focus is left as it was. With no focus, a forward step starts at
// index 0 and a backward one at the last.
void MoveFocus(Dialog& d, int step)
{
    const int n = static_cast<int>(d.controls.size());
    if (n == 0)
        return;
    int i = d.focus < 0 ? (step > 0 ? -1 : 0) : d.focus;
    for (int tries = 0; tries < n; tries++) {
        // The double modulo keeps stepping backward in range. In C++ (0 - 1) % n is -1, and (-1 +
        // n) % n is n - 1.
        i = ((i + step) % n + n) % n;
        if (IsTabStop(*d.controls[static_cast<size_t>(i)])) {
            d.focus = i;
            return;
        }
    }
}

// Moves listTop by the least amount that keeps highlight in view. With 5 rows shown, listTop 0 and
// highlight 7, listTop becomes 3.
void ScrollToHighlight(Dialog& d)
{
    const Control& c = *d.controls[static_cast<size_t>(d.openList)];
    int visible = 0;
    ListRect(d, c, &visible);
    if (d.highlight < d.listTop)
        d.listTop = d.highlight;
    if (d.highlight >= d.listTop + visible)
        d.listTop = d.highlight - visible + 1;
    // A list with no entries can leave highlight at -1 after VK_DOWN. This keeps listTop from
    // going negative in that case.
    d.listTop = std::max(0, d.listTop);
}

// Highlights the current selection, or the first entry when there is none, and scrolls so that it
// is visible.
void OpenList(Dialog& d, int index)
{
    Control& c = *d.controls[static_cast<size_t>(index)];
    d.openList = index;
    d.highlight = std::max(0, c.selection);
    d.listTop = 0;
    ScrollToHighlight(d);
}

// Resets all three list fields together, though the rest of the code tests only openList < 0.
void CloseList(Dialog& d)
{
    d.openList = -1;
    d.highlight = -1;
    d.listTop = 0;
}

// The user picks an entry of a drop-down list: the owner hears of it when the selection changes.
void Pick(Dialog& d, Control& c, int index)
{
    // The selection is stored before the notice is sent, so a CB_GETCURSEL from the handler sees
    // the new entry.
    if (index < 0 || index >= static_cast<int>(c.items.size()) || index == c.selection)
        return;
    c.selection = index;
    Command(d, c.id, CBN_SELCHANGE, c.handle);
}

// Both buttons and check boxes send BN_CLICKED. An auto check box flips first, so the handler
// reads its new state. Other kinds ignore the click.
void Click(Dialog& d, Control& c)
{
    switch (c.kind) {
    case ControlKind::PushButton:
        Command(d, c.id, BN_CLICKED, c.handle);
        break;
    case ControlKind::CheckBox:
        if ((c.style & BS_TYPEMASK) == BS_AUTOCHECKBOX)
            c.checked = !c.checked;
        Command(d, c.id, BN_CLICKED, c.handle);
        break;
    default:
        break;
    }
}

// IDOK or IDCANCEL from the keyboard; nothing when that button exists and is disabled.
void KeyCommand(Dialog& d, int id)
{
    // When no control has the id, button is null and the command is still sent, so IDOK and
    // IDCANCEL work in dialogs without such buttons.
    HWND button = GetDlgItem(d.handle, id);
    if (button && !IsWindowEnabled(button))
        return;
    Command(d, id, BN_CLICKED, button);
}

// While a list is shown it takes every key, and keys it does not handle are dropped. Otherwise
// keys act on the focused control or on the dialog as a whole.
void OnKey(Dialog& d, int vk)
{
    if (d.openList >= 0) {
        Control& c = *d.controls[static_cast<size_t>(d.openList)];
        const int n = static_cast<int>(c.items.size());
        switch (vk) {
        case VK_UP:
            d.highlight = std::max(0, d.highlight - 1);
            ScrollToHighlight(d);
            break;
        case VK_DOWN:
            // With no entries, n - 1 is -1, so highlight becomes -1 and a later Return picks
            // nothing.
            d.highlight = std::min(n - 1, d.highlight + 1);
            ScrollToHighlight(d);
            break;
        case VK_RETURN:
        case VK_SPACE: {
            // The highlight is saved before CloseList clears it. The list is closed before Pick
            // sends its notice.
            const int pick = d.highlight;
            CloseList(d);
            Pick(d, c, pick);
            break;
        }
        case VK_ESCAPE:
            CloseList(d);
            break;
        case VK_TAB:
            CloseList(d);
            MoveFocus(d, IsKeyDown(VK_SHIFT) ? -1 : 1);
            break;
        default:
            break;
        }
        return;
    }
    Control* focused = d.focus >= 0 ? d.controls[static_cast<size_t>(d.focus)].get() : nullptr;
    // A focused control that has since been disabled counts as no focus, so Return falls back to
    // IDOK and Space does nothing.
    if (focused && !TakesInput(*focused))
        focused = nullptr;
    switch (vk) {
    case VK_TAB:
        MoveFocus(d, IsKeyDown(VK_SHIFT) ? -1 : 1);
        break;
    case VK_RETURN:
        // Return clicks a focused push button; otherwise it acts as IDOK.
        if (focused && focused->kind == ControlKind::PushButton)
            Click(d, *focused);
        else
            KeyCommand(d, IDOK);
        break;
    case VK_ESCAPE:
        KeyCommand(d, IDCANCEL);
        break;
    case VK_SPACE:
        if (focused && focused->kind == ControlKind::ComboBox)
            OpenList(d, d.focus);
        else if (focused)
            Click(d, *focused);
        break;
    case VK_UP:
    case VK_DOWN:
        // The arrows change a closed drop-down's selection by one without opening it. Up from no
        // selection or from entry 0 gives entry 0, and Pick ignores a step past the last entry.
        if (focused && focused->kind == ControlKind::ComboBox)
            Pick(d, *focused, std::max(0, focused->selection + (vk == VK_UP ? -1 : 1)));
        break;
    default:
        break;
    }
}

// Returns the first control in template order that takes input and contains the point. Labels and
// disabled controls never catch clicks.
int ControlAt(const Dialog& d, int x, int y)
{
    for (size_t i = 0; i < d.controls.size(); i++) {
        const Control& c = *d.controls[i];
        if (TakesInput(c) && Inside(c.rect, x, y))
            return static_cast<int>(i);
    }
    return -1;
}

int ListEntryAt(const Dialog& d, int x, int y)
{
    const Control& c = *d.controls[static_cast<size_t>(d.openList)];
    int visible = 0;
    const RECT box = ListRect(d, c, &visible);
    if (!Inside(box, x, y))
        return -1;
    // The 1 skips the list's top border pixel. Rows are counted from listTop.
    const int row = (y - box.top - 1) / ItemHeight(d);
    if (row < 0 || row >= visible)
        return -1;
    const int index = d.listTop + row;
    return index < static_cast<int>(c.items.size()) ? index : -1;
}

// While a list is shown, a click on an entry picks it and a click on the border is ignored. A
// click anywhere else only closes the list and does not reach the control under it.
void OnMouseDown(Dialog& d, int x, int y)
{
    if (d.openList >= 0) {
        Control& c = *d.controls[static_cast<size_t>(d.openList)];
        const int entry = ListEntryAt(d, x, y);
        int visible = 0;
        const bool inList = Inside(ListRect(d, c, &visible), x, y);
        if (inList && entry < 0)
            return; // the list's border
        CloseList(d);
        if (entry >= 0)
            Pick(d, c, entry);
        return;
    }
    const int index = ControlAt(d, x, y);
    if (index < 0)
        return;
    Control& c = *d.controls[static_cast<size_t>(index)];
    // A click gives focus only to a tab-stop control. A drop-down opens at once on the press,
    // while a button or check box waits for the release.
    if (c.style & WS_TABSTOP)
        d.focus = index;
    if (c.kind == ControlKind::ComboBox)
        OpenList(d, index);
    else
        d.pressed = index;
}

// pressed is cleared first, so every release ends the hold. The click happens only if the release
// falls inside the pressed control and it still takes input, so dragging off cancels it.
void OnMouseUp(Dialog& d, int x, int y)
{
    const int pressed = d.pressed;
    d.pressed = -1;
    if (pressed < 0)
        return;
    Control& c = *d.controls[static_cast<size_t>(pressed)];
    if (TakesInput(c) && Inside(c.rect, x, y))
        Click(d, c);
}

// Moving over the shown list tracks the entry under the pointer. Outside the list, the last
// highlight stays.
void OnMouseMove(Dialog& d, int x, int y)
{
    if (d.openList < 0)
        return;
    const int entry = ListEntryAt(d, x, y);
    if (entry >= 0)
        d.highlight = entry;
}

// Covers the key messages from WM_KEYDOWN to WM_SYSKEYUP and the mouse messages from WM_MOUSEMOVE
// to WM_MOUSEWHEEL, using their contiguous standard numbering.
bool IsInput(UINT message)
{
    return (message >= WM_KEYDOWN && message <= WM_SYSKEYUP) || (message >= WM_MOUSEMOVE && message <= WM_MOUSEWHEEL);
}

// One message taken from the queue while the dialog runs. Keys go to the dialog whatever window
// SDL named; pointer input for other windows is dropped; their other messages are dispatched.
void Route(Dialog& d, const MSG& msg)
{
    // A message belongs to this dialog when it names the dialog window or one of this dialog's own
    // controls. Controls of other running dialogs do not count.
    const bool mine = msg.hwnd == d.handle || (FindControl(msg.hwnd) && FindControl(msg.hwnd)->dialog == &d);
    const bool key = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
    if (!mine && !key) {
        if (!IsInput(msg.message))
            DispatchMessageA(&msg);
        return;
    }
    // Any message handled past this point marks the dialog for repainting.
    d.dirty = true;
    // The pointer coordinates are the signed 16-bit halves of lParam, so positions left of or
    // above the window come out negative.
    const int x = static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(msg.lParam)));
    const int y = static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(msg.lParam)));
    switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        OnKey(d, static_cast<int>(msg.wParam));
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        OnMouseDown(d, x, y);
        break;
    case WM_LBUTTONUP:
        OnMouseUp(d, x, y);
        break;
    case WM_MOUSEMOVE:
        OnMouseMove(d, x, y);
        break;
    // WM_PAINT is swallowed because the loop paints from dirty, which has just been set.
    case WM_PAINT:
        break;
    default:
        // Non-input messages for the dialog go on to their window procedure. Key releases and
        // other input are dropped.
        if (!IsInput(msg.message))
            DispatchMessageA(&msg);
        break;
    }
}

// ---- Window procedures ---------------------------------------------------------------------

LRESULT DialogWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Passes messages to the procedure of the listed dialog with this handle. Before the dialog is
    // listed, or without a procedure, every message returns 0.
    Dialog* d = FindDialog(window);
    if (!d || !d->proc)
        return 0;
    const INT_PTR handled = d->proc(window, message, wParam, lParam);
    // A WM_CLOSE that the procedure leaves unhandled acts like Escape: it sends IDCANCEL unless a
    // disabled Cancel button exists.
    if (!handled && message == WM_CLOSE)
        KeyCommand(*d, IDCANCEL);
    return handled;
}

// WPARAM is unsigned, so an index of -1 wraps to a huge value and this one comparison rejects it
// too.
bool ValidItem(const Control& c, WPARAM index) { return index < c.items.size(); }

constexpr LRESULT kListError = CB_ERR;

// Answers button and combo box messages from the Control's own fields. Combo messages sent to
// other kinds get CB_ERR, and unknown messages get 0.
LRESULT ControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    Control* c = FindControl(window);
    if (!c)
        return 0;
    const bool combo = c->kind == ControlKind::ComboBox;
    switch (message) {
    case BM_GETCHECK:
        return c->checked ? BST_CHECKED : BST_UNCHECKED;
    case BM_SETCHECK:
        // Any value other than BST_CHECKED unchecks the box, BST_INDETERMINATE included.
        c->checked = wParam == BST_CHECKED;
        c->dialog->dirty = true;
        return 0;
    case CB_ADDSTRING: {
        if (!combo)
            return CB_ERR;
        const char* text = reinterpret_cast<const char*>(lParam);
        // A null text pointer adds an empty entry. The entry's data starts at 0, and its index is
        // returned.
        c->items.push_back(ComboItem{text ? text : "", 0});
        c->dialog->dirty = true;
        return static_cast<LRESULT>(c->items.size() - 1);
    }
    case CB_RESETCONTENT:
        if (!combo)
            return CB_ERR;
        c->items.clear();
        c->selection = -1;
        // Clearing the list that is currently shown also closes it, so no shown rows point past
        // the new end.
        if (c->dialog->openList >= 0 && c->dialog->controls[static_cast<size_t>(c->dialog->openList)].get() == c)
            CloseList(*c->dialog);
        c->dialog->dirty = true;
        return 0;
    case CB_GETCOUNT:
        return combo ? static_cast<LRESULT>(c->items.size()) : kListError;
    case CB_GETCURSEL:
        return combo && c->selection >= 0 ? c->selection : kListError;
    case CB_SETCURSEL:
        if (!combo)
            return CB_ERR;
        c->dialog->dirty = true;
        // An index out of range, such as -1, clears the selection and returns CB_ERR.
        c->selection = ValidItem(*c, wParam) ? static_cast<int>(wParam) : -1;
        return c->selection >= 0 ? c->selection : kListError;
    case CB_GETITEMDATA:
        return combo && ValidItem(*c, wParam) ? c->items[wParam].data : kListError;
    case CB_SETITEMDATA:
        if (!combo || !ValidItem(*c, wParam))
            return CB_ERR;
        c->items[wParam].data = lParam;
        return 0;
    case CB_GETLBTEXTLEN:
        return combo && ValidItem(*c, wParam) ? static_cast<LRESULT>(c->items[wParam].text.size()) : kListError;
    case CB_GETLBTEXT: {
        char* out = reinterpret_cast<char*>(lParam);
        if (!combo || !ValidItem(*c, wParam) || !out)
            return CB_ERR;
        const std::string& text = c->items[wParam].text;
        // Copies the text with its terminating zero. The returned length leaves the zero out, as
        // CB_GETLBTEXTLEN does.
        memcpy(out, text.c_str(), text.size() + 1);
        return static_cast<LRESULT>(text.size());
    }
    default:
        return 0;
    }
}

// Class names compare without regard to case. Among buttons, only BS_CHECKBOX and BS_AUTOCHECKBOX
// become check boxes; every other button type becomes a push button.
ControlKind KindOf(const std::string& className, DWORD style)
{
    const std::string name = Upper(className);
    if (name == "BUTTON") {
        const DWORD type = style & BS_TYPEMASK;
        return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX ? ControlKind::CheckBox : ControlKind::PushButton;
    }
    if (name == "COMBOBOX")
        return ControlKind::ComboBox;
    if (name == "STATIC") {
        const DWORD type = style & SS_TYPEMASK;
        constexpr DWORD kFirstRectangle = 0x4, kLastFrame = 0x9; // black rectangle .. white frame
        // Static types inside that range are drawn as a black outline. Every other static type is
        // a label.
        return type >= kFirstRectangle && type <= kLastFrame ? ControlKind::Frame : ControlKind::Label;
    }
    return ControlKind::Inert;
}

// Destroys the controls first, then the dialog window.
void DestroyDialogWindows(Dialog& d)
{
    for (auto& c : d.controls)
        DestroyWindow(c->handle);
    DestroyWindow(d.handle); // destroys the SDL window too
}

} // namespace

// ---- Interface -----------------------------------------------------------------------------

bool ParseDialogTemplate(const void* data, size_t size, DialogDescription* out, std::string* reason)
{
    // The description is built in a local and moved into out only on success, so out is left
    // untouched on failure.
    if (!data || !out)
        return Fail(reason, "no template");
    TemplateReader r(static_cast<const uint8_t*>(data), size);
    DialogDescription d;
    if (!r.Read(&d.header, sizeof d.header))
        return Fail(reason, "template cut short in its header");
    // An extended template begins with a version word of 1 and a signature word of 0xFFFF. These
    // land in the low and high halves of the style field just read.
    if ((d.header.style & 0xFFFF) == 1 && (d.header.style >> 16) == 0xFFFF)
        return Fail(reason, "extended templates are not supported");
    // The menu and class fields must each be a single 0 word. Any other form is refused.
    WORD none;
    if (!r.Word(&none))
        return Fail(reason, "template cut short in its menu");
    if (none != 0)
        return Fail(reason, "dialog menus are not supported");
    if (!r.Word(&none))
        return Fail(reason, "template cut short in its class");
    if (none != 0)
        return Fail(reason, "dialog classes are not supported");
    WORD ordinal;
    if (!r.Field(&d.title, &ordinal))
        return Fail(reason, "template cut short in its title");
    // With DS_SETFONT, the title is followed by a point size and a font name. Without it,
    // pointSize keeps its default.
    if (d.header.style & DS_SETFONT) {
        WORD points;
        if (!r.Word(&points) || !r.Field(&d.fontName, &ordinal))
            return Fail(reason, "template cut short in its font");
        d.pointSize = points;
    }
    for (WORD i = 0; i < d.header.cdit; i++) {
        DialogItemDescription item;
        // Each item header starts on a 4-byte boundary, and offset records where it begins.
        if (!r.AlignTo4())
            return Fail(reason, "template cut short before an item");
        item.offset = r.Position();
        if (!r.Read(&item.header, sizeof item.header))
            return Fail(reason, "template cut short in an item header");
        if (!r.Field(&item.className, &ordinal))
            return Fail(reason, "template cut short in an item class");
        // For an ordinal class, Field left the text empty, so the predefined name is filled in.
        if (ordinal)
            item.className = ClassOfOrdinal(ordinal);
        if (!r.Field(&item.text, &ordinal))
            return Fail(reason, "template cut short in an item title");
        WORD extra;
        // The creation-data word counts the bytes that follow it, which are skipped unread.
        if (!r.Word(&extra) || !r.Skip(extra))
            return Fail(reason, "template cut short in an item's creation data");
        d.items.push_back(std::move(item));
    }
    // The number of bytes consumed up to the end of the last item's creation data.
    d.size = r.Position();
    *out = std::move(d);
    return true;
}

// Derived from a point size at 96 dots per inch. 8 points give em = (768 + 71) / 72 = 11, line
// height (55 + 2) / 4 = 14 and average width (28 + 2) / 5 = 6. A size of 0 or less counts as 8.
void DialogBaseUnits(int pointSize, int* baseX, int* baseY)
{
    const int points = pointSize > 0 ? pointSize : 8;
    const int em = (points * 96 + 71) / 72; // pixels at 96 dots per inch
    const int y = (em * 5 + 2) / 4;         // the font's line height
    if (baseY)
        *baseY = y;
    if (baseX)
        *baseX = (y * 2 + 2) / 5; // its average character width
}

// Runs a modal dialog to its end. It parses the template, creates the windows, sends
// WM_INITDIALOG, then loops painting and routing messages until the dialog is ended. Returns the
// end result, or -1 when the template or a window cannot be made.
INT_PTR DialogBoxIndirectParamA(HINSTANCE, const DLGTEMPLATE* dialogTemplate, HWND owner, DLGPROC dialogProc,
                                LPARAM initParam)
{
    DialogDescription desc;
    std::string reason;
    // The template's length is not known, so it is read against kMaxDialogTemplateSize and the
    // parser stops after the last item. An empty reason means the procedure was missing.
    if (!dialogProc || !ParseDialogTemplate(dialogTemplate, kMaxDialogTemplateSize, &desc, &reason)) {
        fprintf(stderr, "dialog refused: %s\n", reason.empty() ? "no procedure" : reason.c_str());
        return -1;
    }
    if (!EnsureVideo())
        return -1;

    // d lives in this frame, yet its controls point to it and D().running lists it. Both are
    // undone before the final return.
    Dialog d;
    d.proc = dialogProc;
    DialogBaseUnits(desc.pointSize, &d.baseX, &d.baseY);
    // A size of 0 units still gives a window 1 pixel across.
    d.width = std::max(1, ToPixelsX(d, desc.header.cx));
    d.height = std::max(1, ToPixelsY(d, desc.header.cy));
    const bool centre = (desc.header.style & DS_CENTER) != 0;
    // DS_CENTER centres the window; otherwise the template position is scaled like the sizes.
    const int x = centre ? static_cast<int>(SDL_WINDOWPOS_CENTERED) : ToPixelsX(d, desc.header.x);
    const int y = centre ? static_cast<int>(SDL_WINDOWPOS_CENTERED) : ToPixelsY(d, desc.header.y);
    // Created hidden, and shown only after WM_INITDIALOG and only when the style has WS_VISIBLE.
    d.sdl = SDL_CreateWindow(desc.title.c_str(), x, y, d.width, d.height, SDL_WINDOW_HIDDEN);
    if (!d.sdl) {
        fprintf(stderr, "dialog window creation failed: %s\n", SDL_GetError());
        return -1;
    }
    if (SDL_Window* ownerSdl = SdlWindowOf(owner))
        SDL_SetWindowModalFor(d.sdl, ownerSdl);
    const bool caption = (desc.header.style & WS_CAPTION) == WS_CAPTION;
    // The registered height adds CaptionHeight() when both WS_CAPTION bits are set. The SDL window
    // itself is only the client area.
    d.handle = internal::AddWindow(d.sdl, DialogWindowProc, desc.header.style, desc.title.c_str(), 0, 0, d.width,
                                   d.height + (caption ? CaptionHeight() : 0));

    for (const DialogItemDescription& item : desc.items) {
        auto c = std::make_unique<Control>();
        c->dialog = &d;
        c->id = item.header.id;
        c->style = item.header.style;
        c->text = item.text;
        c->kind = KindOf(item.className, item.header.style);
        c->enabled = !(item.header.style & WS_DISABLED);
        c->rect.left = ToPixelsX(d, item.header.x);
        c->rect.top = ToPixelsY(d, item.header.y);
        c->rect.right = c->rect.left + ToPixelsX(d, item.header.cx);
        c->rect.bottom = c->rect.top + ToPixelsY(d, item.header.cy);
        // A drop-down's template height covers the field plus its list, so it is kept as
        // dropHeight and the field is cut to FieldHeight. With a 60-pixel template height and
        // baseY 14, the field becomes 20 pixels.
        if (c->kind == ControlKind::ComboBox) {
            c->dropHeight = c->rect.bottom - c->rect.top;
            c->rect.bottom = c->rect.top + std::min(c->dropHeight, FieldHeight(d));
        }
        // Each control gets a handle of its own, with no SDL window and ControlProc as its
        // procedure.
        c->handle = internal::AddWindow(nullptr, ControlProc, c->style, c->text.c_str(), c->rect.left, c->rect.top,
                                        c->rect.right - c->rect.left, c->rect.bottom - c->rect.top);
        d.controls.push_back(std::move(c));
    }

    // Listed before WM_INITDIALOG, so the procedure can already reach the dialog and its controls
    // through their handles.
    D().running.push_back(&d);
    // Focus starts on the first tab stop, whose handle is passed as WM_INITDIALOG's wParam.
    MoveFocus(d, 1);
    HWND firstFocus = d.focus >= 0 ? d.controls[static_cast<size_t>(d.focus)]->handle : nullptr;
    dialogProc(d.handle, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstFocus), initParam);
    // The procedure may have disabled the focused control during WM_INITDIALOG, so focus is moved
    // on in that case.
    if (d.focus >= 0 && !IsTabStop(*d.controls[static_cast<size_t>(d.focus)]))
        MoveFocus(d, 1);

    // A dialog ended during WM_INITDIALOG is never shown.
    if (!d.ended && (desc.header.style & WS_VISIBLE)) {
        SDL_ShowWindow(d.sdl);
        SDL_RaiseWindow(d.sdl);
        internal::SetWindowVisibleFlag(d.handle, true);
    }
    // Each pass paints if needed, then handles one queued message. Only when the queue is empty
    // does it call the idle hook, or else wait up to 100 ms for an SDL event.
    while (!d.ended) {
        if (d.dirty)
            Paint(d);
        MSG msg;
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                // The program is ending: the dialog goes, the quit message stays for the owner.
                PostQuitMessage(static_cast<int>(msg.wParam));
                d.result = IDCANCEL;
                break;
            }
            Route(d, msg);
            continue;
        }
        if (D().idleHook) {
            // A hook returning false cancels the dialog: first IDCANCEL as if from Escape, then
            // EndDialog directly if the procedure did not end it.
            if (!D().idleHook(d.handle, D().idleContext)) {
                d.dirty = true;
                KeyCommand(d, IDCANCEL);
                if (!d.ended)
                    EndDialog(d.handle, IDCANCEL);
            }
            continue;
        }
        SDL_WaitEventTimeout(nullptr, 100);
    }

    // The windows are destroyed and the dialog is unlisted before d goes out of scope.
    DestroyDialogWindows(d);
    D().running.erase(std::find(D().running.begin(), D().running.end(), &d));
    return d.result;
}

// Only marks the dialog as ended. DialogBoxIndirectParamA returns once its loop next tests ended.
// Returns 0 for a handle that is not a listed dialog.
BOOL EndDialog(HWND dialog, INT_PTR result)
{
    Dialog* d = FindDialog(dialog);
    if (!d)
        return 0;
    d->ended = true;
    d->result = result;
    return 1;
}

// Returns the first control with the id in template order, so a duplicate id hides later items.
HWND GetDlgItem(HWND dialog, int id)
{
    Dialog* d = FindDialog(dialog);
    if (!d)
        return nullptr;
    for (auto& c : d->controls)
        if (c->id == id)
            return c->handle;
    return nullptr;
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND control = GetDlgItem(dialog, id);
    // Returns 0 when no control has the id.
    return control ? SendMessageA(control, message, wParam, lParam) : 0;
}

// Returns whether the control was disabled before. Disabling the focused control moves focus to
// the next tab stop, or leaves it where it is if there is none. Windows that are not dialog
// controls are left alone and get 0.
BOOL EnableWindow(HWND window, BOOL enable)
{
    Control* c = FindControl(window);
    if (!c)
        return 0;
    const BOOL wasDisabled = c->enabled ? 0 : 1;
    c->enabled = enable != 0;
    Dialog& d = *c->dialog;
    d.dirty = true;
    if (!c->enabled && d.focus >= 0 && d.controls[static_cast<size_t>(d.focus)].get() == c)
        MoveFocus(d, 1);
    return wasDisabled;
}

bool IsWindowEnabled(HWND window)
{
    Control* c = FindControl(window);
    // For a window that is not a dialog control, enabled simply means the window exists.
    return c ? c->enabled : IsWindow(window);
}

// The rect is in dialog client pixels; for a drop-down it covers only the closed field.
bool GetControlRect(HWND control, RECT* rect)
{
    Control* c = FindControl(control);
    if (!c || !rect)
        return false;
    *rect = c->rect;
    return true;
}

// Gives an entry's rect in the shown list, laid out as DrawOpenList draws it. False unless this
// combo's list is open and the entry is among the rows in view.
bool GetDroppedItemRect(HWND combo, int index, RECT* rect)
{
    Control* c = FindControl(combo);
    if (!c || !rect)
        return false;
    const Dialog& d = *c->dialog;
    if (d.openList < 0 || d.controls[static_cast<size_t>(d.openList)].get() != c)
        return false;
    int visible = 0;
    const RECT box = ListRect(d, *c, &visible);
    const int row = index - d.listTop;
    if (index >= static_cast<int>(c->items.size()) || row < 0 || row >= visible)
        return false;
    const int itemH = ItemHeight(d);
    *rect = RECT{box.left + 1, box.top + 1 + row * itemH, box.right - 1, box.top + 1 + (row + 1) * itemH};
    return true;
}

// One hook is shared by every running dialog, nested ones included. A null hook restores waiting
// on SDL events.
void SetDialogIdleHook(DialogIdleHook hook, void* context)
{
    D().idleHook = hook;
    D().idleContext = context;
}

} // namespace win32
