// The window-system services the engine and the application call, over SDL2.
//
// Windows, window classes and the message queue behave as the engine expects of a desktop
// window system: messages are fetched with PeekMessageA, dispatched to the class's window
// procedure, and WM_QUIT ends a message loop. SDL events are turned into these messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct SDL_Window;

namespace win32 {

struct Window;
using HWND = Window*;
using HINSTANCE = void*;
using HICON = struct Icon*;
using HCURSOR = struct Cursor*;
using UINT = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using LONG = int32_t;
using DWORD = uint32_t;
using WORD = uint16_t;
using BOOL = int;
using INT_PTR = intptr_t;

// Window messages.
enum : UINT {
    WM_NULL = 0x0000,
    WM_CREATE = 0x0001,
    WM_DESTROY = 0x0002,
    WM_MOVE = 0x0003,
    WM_SIZE = 0x0005,
    WM_ACTIVATE = 0x0006,
    WM_SETFOCUS = 0x0007,
    WM_KILLFOCUS = 0x0008,
    WM_SETTEXT = 0x000C,
    WM_PAINT = 0x000F,
    WM_CLOSE = 0x0010,
    WM_QUIT = 0x0012,
    WM_ACTIVATEAPP = 0x001C,
    WM_SETICON = 0x0080,
    WM_KEYDOWN = 0x0100,
    WM_KEYUP = 0x0101,
    WM_CHAR = 0x0102,
    WM_SYSKEYDOWN = 0x0104,
    WM_SYSKEYUP = 0x0105,
    WM_MOUSEMOVE = 0x0200,
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONUP = 0x0202,
    WM_LBUTTONDBLCLK = 0x0203,
    WM_RBUTTONDOWN = 0x0204,
    WM_RBUTTONUP = 0x0205,
    WM_RBUTTONDBLCLK = 0x0206,
    WM_MOUSEWHEEL = 0x020A,
};

// Class styles, window styles, SetWindowPos flags, icons, message boxes.
enum : UINT { CS_VREDRAW = 0x0001, CS_HREDRAW = 0x0002, CS_DBLCLKS = 0x0008 };
enum : DWORD {
    WS_OVERLAPPED = 0x00000000,
    WS_MAXIMIZEBOX = 0x00010000,
    WS_MINIMIZEBOX = 0x00020000,
    WS_THICKFRAME = 0x00040000,
    WS_SYSMENU = 0x00080000,
    WS_CAPTION = 0x00C00000,
    WS_POPUP = 0x80000000,
};
enum : UINT {
    SWP_NOSIZE = 0x0001,
    SWP_NOMOVE = 0x0002,
    SWP_NOZORDER = 0x0004,
    SWP_SHOWWINDOW = 0x0040,
    SWP_HIDEWINDOW = 0x0080,
};
enum : int { SW_HIDE = 0, SW_SHOW = 5 };
enum : UINT { PM_NOREMOVE = 0, PM_REMOVE = 1 };
enum : WPARAM { ICON_SMALL = 0, ICON_BIG = 1 };
enum : UINT { MB_OK = 0x0000, MB_ICONERROR = 0x0010 };
enum : int { IDOK = 1, IDCANCEL = 2 };
enum : int { SM_CXSCREEN = 0, SM_CYSCREEN = 1 };
enum : int { HORZRES = 8, VERTRES = 10 };
extern const HWND HWND_TOP;

// Virtual-key codes used by the engine.
enum : int {
    VK_LBUTTON = 0x01,
    VK_RBUTTON = 0x02,
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,
    VK_PAUSE = 0x13,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    VK_F1 = 0x70,
    VK_F12 = 0x7B,
};

struct RECT
{
    LONG left, top, right, bottom;
};
struct POINT
{
    LONG x, y;
};

struct MSG
{
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

struct WNDCLASSA
{
    UINT style = 0;
    WNDPROC lpfnWndProc = nullptr;
    int cbClsExtra = 0;
    int cbWndExtra = 0;
    HINSTANCE hInstance = nullptr;
    HICON hIcon = nullptr;
    HCURSOR hCursor = nullptr;
    void* hbrBackground = nullptr;
    const char* lpszMenuName = nullptr;
    const char* lpszClassName = nullptr;
};

inline constexpr WPARAM LOWORD(uintptr_t v) { return v & 0xFFFF; }
inline constexpr WPARAM HIWORD(uintptr_t v) { return (v >> 16) & 0xFFFF; }
inline constexpr WPARAM MAKEWPARAM(int lo, int hi)
{
    return (static_cast<WPARAM>(lo) & 0xFFFF) | ((static_cast<WPARAM>(hi) & 0xFFFF) << 16);
}
inline constexpr LPARAM MAKELPARAM(int lo, int hi)
{
    return static_cast<LPARAM>((static_cast<uint32_t>(lo) & 0xFFFF) | ((static_cast<uint32_t>(hi) & 0xFFFF) << 16));
}

// ---- Windows and classes -------------------------------------------------------------------

bool RegisterClassA(const WNDCLASSA& wc);
bool UnregisterClassA(const char* className, HINSTANCE instance);
// Creates a hidden window; its size is the outer size (a caption of CaptionHeight() pixels is
// subtracted from the client area when the style has WS_CAPTION). Null on failure.
HWND CreateWindowA(const char* className, const char* title, DWORD style, int x, int y, int width, int height,
                   HWND parent, void* menu, HINSTANCE instance);
bool DestroyWindow(HWND window);
bool IsWindow(HWND window);
bool SetWindowTextA(HWND window, const char* text);
std::string GetWindowTextString(HWND window);
bool SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
bool ShowWindow(HWND window, int show);
bool GetClientRect(HWND window, RECT* rect);
bool GetWindowRect(HWND window, RECT* rect);
bool IsWindowVisible(HWND window);
// Full-screen switch used by the device layer (no Win32 counterpart: Direct3D does it there).
bool SetWindowFullScreen(HWND window, bool fullScreen, int width, int height);
// Where a picture of pictureWidth x pictureHeight shows in an area of areaWidth x areaHeight:
// scaled to fit with its shape kept and centred, bars beside it where the shapes differ.
RECT FitRect(int pictureWidth, int pictureHeight, int areaWidth, int areaHeight);
// The device layer shows a picture of that size in the window, fitted to the window's real size
// (FitRect), which a window manager may have changed behind the program's back. Pointer
// positions are then reported in the picture's pixels: clamped to its edge over the bars, where
// a press is not reported. 0 x 0: the window's own pixels.
void SetWindowPictureSize(HWND window, int width, int height);
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
int CaptionHeight();
int GetSystemMetrics(int index);
// Desktop device-context values (HORZRES, VERTRES).
int GetDesktopDeviceCaps(int index);
SDL_Window* SdlWindowOf(HWND window);
HWND WindowFromSdlId(uint32_t sdlWindowId);
HICON GetWindowSmallIcon(HWND window);

// ---- Dialog boxes --------------------------------------------------------------------------

// Dialog, control and notification messages.
enum : UINT {
    WM_INITDIALOG = 0x0110,
    WM_COMMAND = 0x0111,
    BM_GETCHECK = 0x00F0,
    BM_SETCHECK = 0x00F1,
    CB_ADDSTRING = 0x0143,
    CB_GETCOUNT = 0x0146,
    CB_GETCURSEL = 0x0147,
    CB_GETLBTEXT = 0x0148,
    CB_GETLBTEXTLEN = 0x0149,
    CB_RESETCONTENT = 0x014B,
    CB_SETCURSEL = 0x014E,
    CB_GETITEMDATA = 0x0150,
    CB_SETITEMDATA = 0x0151,
};
enum : WORD { BN_CLICKED = 0, CBN_SELCHANGE = 1 };
enum : LRESULT { CB_ERR = -1 };
enum : int { BST_UNCHECKED = 0, BST_CHECKED = 1 };
// Dialog styles, child window styles and control styles (plain values: they are combined
// with each other and with the window styles above).
inline constexpr DWORD DS_3DLOOK = 0x0004;
inline constexpr DWORD DS_SETFONT = 0x0040;
inline constexpr DWORD DS_MODALFRAME = 0x0080;
inline constexpr DWORD DS_NOIDLEMSG = 0x0100;
inline constexpr DWORD DS_SETFOREGROUND = 0x0200;
inline constexpr DWORD DS_CENTER = 0x0800;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD BS_PUSHBUTTON = 0x0000;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
inline constexpr DWORD BS_CHECKBOX = 0x0002;
inline constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
inline constexpr DWORD BS_TYPEMASK = 0x000F;
inline constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
inline constexpr DWORD SS_BLACKFRAME = 0x0007;
inline constexpr DWORD SS_TYPEMASK = 0x001F;
inline constexpr DWORD SS_NOTIFY = 0x0100;
inline constexpr DWORD SS_CENTERIMAGE = 0x0200;

// In-memory templates: the dialog header, then menu, class and title (wide strings or 0xFFFF
// and an ordinal; 0 for none), the font's point size and face name when DS_SETFONT is set;
// then each item on a 4-byte boundary: the item header, class, title and a creation data
// count (with that many bytes after it). Headers are packed on 2 bytes.
#pragma pack(push, 2)
struct DLGTEMPLATE
{
    DWORD style;
    DWORD dwExtendedStyle;
    WORD cdit;
    int16_t x, y, cx, cy;
};
struct DLGITEMTEMPLATE
{
    DWORD style;
    DWORD dwExtendedStyle;
    int16_t x, y, cx, cy;
    WORD id;
};
#pragma pack(pop)
static_assert(sizeof(DLGTEMPLATE) == 18 && sizeof(DLGITEMTEMPLATE) == 18);

// Predefined control class ordinals (0xFFFF followed by one of these).
enum : WORD { kClassButton = 0x0080, kClassStatic = 0x0082, kClassComboBox = 0x0085 };

// A template read back into plain values; strings are narrowed (non-ASCII becomes '?').
struct DialogItemDescription
{
    DLGITEMTEMPLATE header;
    std::string className; // "BUTTON", "STATIC", "COMBOBOX" also for the class ordinals
    std::string text;
    size_t offset; // of the item header in the template
};
struct DialogDescription
{
    DLGTEMPLATE header;
    std::string title;
    int pointSize = 0;
    std::string fontName;
    std::vector<DialogItemDescription> items;
    size_t size = 0; // bytes read, up to the end of the last item
};
// Reads a template of at most size bytes; false with a reason when it is cut short, has an
// extended header, or names a menu or class.
bool ParseDialogTemplate(const void* data, size_t size, DialogDescription* out, std::string* reason);

using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
// Runs a modal dialog made from the template in its own window: WM_INITDIALOG first, then
// WM_COMMAND for the controls (BN_CLICKED, CBN_SELCHANGE), IDOK for Enter and IDCANCEL for
// Esc or closing the window, until the procedure calls EndDialog. Dialog units become pixels
// from the font size. The owner gets no input meanwhile. The template is read no further
// than its last item and never beyond kMaxDialogTemplateSize bytes. EndDialog's result, or
// -1 when the template is refused or no window can be made.
inline constexpr size_t kMaxDialogTemplateSize = 65536;
INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, const DLGTEMPLATE* dialogTemplate, HWND owner, DLGPROC dialogProc,
                                LPARAM initParam);
BOOL EndDialog(HWND dialog, INT_PTR result);
// The first control of the dialog with that id; null when none.
HWND GetDlgItem(HWND dialog, int id);
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
// Controls only: a disabled control takes no input and is skipped by Tab. The previous state
// (nonzero when it was disabled).
BOOL EnableWindow(HWND window, BOOL enable);
bool IsWindowEnabled(HWND window);
// A control's rectangle in its dialog's client area, in pixels.
bool GetControlRect(HWND control, RECT* rect);
// An entry of a drop-down list while its list is shown, in the dialog's client area; false
// when the list is closed or the entry is out of view.
bool GetDroppedItemRect(HWND combo, int index, RECT* rect);
// Pixel size of dialog units for a font of that point size: x = dx * baseX / 4, y = dy * baseY / 8.
void DialogBaseUnits(int pointSize, int* baseX, int* baseY);
// Called whenever a modal dialog's loop has no input to handle, with the dialog shown and
// drawn; it may queue input (tests script users with it). Returning false ends the dialog as
// Esc would. Null: the loop waits for input.
using DialogIdleHook = bool (*)(HWND dialog, void* context);
void SetDialogIdleHook(DialogIdleHook hook, void* context);

// ---- Messages ------------------------------------------------------------------------------

BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
void PostQuitMessage(int exitCode);
// Waits until a message or a window-system event is there to be fetched, or milliseconds have
// passed; true when one came first.
bool WaitForInput(uint32_t milliseconds);

// ---- Keyboard and mouse state kept from the event stream -----------------------------------

// Bit 15 set while the key is down, bit 0 set when it went down since the last call.
int16_t GetAsyncKeyState(int virtualKey);
// Key state as seen by the message stream, for injected and real events alike.
bool IsKeyDown(int virtualKey);
int ShowCursor(bool show);
int CursorDisplayCount();
HCURSOR LoadCursorA(HINSTANCE instance, const char* name);
HCURSOR LoadCursorFromFileA(const char* path);
HCURSOR SetCursor(HCURSOR cursor);
HICON LoadIconA(HINSTANCE instance, const char* name);
HICON LoadIconA(HINSTANCE instance, int resourceId);
extern const char* const IDC_ARROW;
extern const char* const IDC_WAIT;

// ---- Message boxes and debugger output -----------------------------------------------------

// Message boxes are shown with SDL; they can be switched off (tests) by
// SetMessageBoxesEnabled(false) or the environment variable SCENORIA_NO_MESSAGE_BOXES=1.
int MessageBoxA(void* owner, const char* text, const char* caption, unsigned type);
void SetMessageBoxesEnabled(bool enabled);
bool MessageBoxesEnabled();
// Every message box text shown or suppressed, for tests.
int MessageBoxCount();
std::string LastMessageBoxText();
std::string LastMessageBoxCaption();

// Debugger output goes to stderr, and to a file when SCENORIA_DEBUG_LOG names one.
void OutputDebugStringA(const char* text);

// ---- Time ----------------------------------------------------------------------------------

uint32_t timeGetTime();

// ---- Files and folders ---------------------------------------------------------------------

DWORD GetCurrentDirectoryA(DWORD size, char* buffer);
bool FolderExists(const std::string& path);
bool CreateFolder(const std::string& path);
// The folder of the running program's executable file, links resolved; empty (errno set) when
// the system does not tell.
std::string ExecutableFolder();
enum : int { CSIDL_PERSONAL = 0x0005, CSIDL_APPDATA = 0x001A };
// Documents from xdg-user-dir DOCUMENTS (else ~/Documents); application data from
// XDG_DATA_HOME (else ~/.local/share). Empty when neither HOME nor the XDG variable is usable.
std::string GetShellFolder(int csidl);

// ---- Programs ------------------------------------------------------------------------------

// The full path of an executable file named name in a folder of PATH (a name with '/' is taken
// as it is); empty when none.
std::string FindProgramOnPath(const char* name);
// How a started program ended, learnt without waiting for it: the process that waits for the
// program writes its wait status to a pipe that Poll reads without blocking. Move-only; a watch
// dropped or replaced stops watching (the program runs on).
class ProgramWatch
{
public:
    enum State { kIdle, kRunning, kSucceeded, kFailed };

    ProgramWatch() = default;
    ProgramWatch(ProgramWatch&& other) noexcept;
    ProgramWatch& operator=(ProgramWatch&& other) noexcept;
    ProgramWatch(const ProgramWatch&) = delete;
    ProgramWatch& operator=(const ProgramWatch&) = delete;
    ~ProgramWatch();

    // kRunning until the program has ended; then its end, once: kSucceeded for exit status 0,
    // kFailed for any other status or a signal; after that (and with nothing watched) kIdle.
    State Poll();
    bool Idle() const { return m_fd < 0; }

private:
    friend bool SpawnProgram(const std::vector<std::string>& argv, ProgramWatch* watch);
    void Close();
    int m_fd = -1; // the pipe's read end, non-blocking
};

// Starts the program argv[0] (searched on PATH) with the argument vector argv, never through a
// shell, and does not wait for it: an intermediate process starts it and ends at once, so the
// program is not this process's child and leaves no zombie behind. With a watch, the program's
// end is told there (an earlier watch in it is dropped). False (nothing started, the watch
// idle) when argv is empty, the program is not found or cannot be started.
bool SpawnProgram(const std::vector<std::string>& argv, ProgramWatch* watch = nullptr);
// The folder window: the desktop's file browser ("explorer.exe" on Windows, xdg-open here) on
// folder, not waited for; watched in watch when given. False when it cannot be started.
bool SpawnExplorer(const char* folder, ProgramWatch* watch = nullptr);
// How a started program's processes close the descriptors it must not inherit: the first of
// these ways that works, from close_range on.
enum class DescriptorClosing {
    kCloseRange,  // one close_range call (Linux 5.9 and later)
    kListing,     // the open ones, as listed in /proc/self/fd
    kEveryNumber, // every number below the open-file limit, one by one
};
// Makes later starts begin at the way first (tests and benchmarks); returns the way it replaces.
DescriptorClosing ForceDescriptorClosing(DescriptorClosing first);

// ---- Run-time libraries --------------------------------------------------------------------

using HMODULE = struct Module*;
using FARPROC = void (*)();
// The libraries the program loads at run time are stand-ins of this layer: "MAPI32.DLL" (loads
// when a mail program can be started). Names compare without regard to case. Null when the
// library is unknown or not available.
HMODULE LoadLibraryA(const char* name);
FARPROC GetProcAddress(HMODULE module, const char* procName);
BOOL FreeLibrary(HMODULE module);

// ---- Registry ------------------------------------------------------------------------------

using HKEY = struct RegistryKey*;
extern const HKEY HKEY_CURRENT_USER;
enum : LONG { ERROR_SUCCESS = 0, ERROR_FILE_NOT_FOUND = 2 };
// Keys are folders under $XDG_CONFIG_HOME/scenoria-registry (else ~/.config/...). Opening does not
// create a missing key; RegCreateKeyA does. Key paths use '\' as in the registry.
LONG RegOpenKeyA(HKEY parent, const char* subKey, HKEY* result);
LONG RegCreateKeyA(HKEY parent, const char* subKey, HKEY* result);
LONG RegCloseKey(HKEY key);

// ---- Program resources ---------------------------------------------------------------------

using HRSRC = const struct ResourceEntry*;
// Resources are embedded in the program and announced with RegisterResource (by name and type,
// for example type "TEXTURE" or "BITMAP"); names compare without regard to case.
void RegisterResource(const char* name, const char* type, const void* data, size_t size);
HRSRC FindResourceA(HINSTANCE module, const char* name, const char* type);
const void* LoadResource(HINSTANCE module, HRSRC resource);
DWORD SizeofResource(HINSTANCE module, HRSRC resource);

// ---- Process -------------------------------------------------------------------------------

// Process-wide set-up, run first by the program and its benchmarks: the heap keeps up to 64 MiB
// freed at its top instead of handing it back to the system, so memory a frame frees (the
// software rasteriser's bins are made and freed every frame) is not faulted in again next frame.
void SetUpProcess();
// Sets up SDL's video and timer parts once; every function above calls it as needed.
bool EnsureVideo();
// Forgets every window, class and queued message (tests).
void ResetForTests();
// Feeds an SDL event through the translation the message pump uses (tests and scripted input).
void InjectSdlEvent(const void* sdlEvent);

} // namespace win32

// ---- Paths written in content files --------------------------------------------------------

#include <cstdio>

namespace win32 {

// A path as content files write it: '\' separators read as '/'. When the path does not exist
// as written, each part is matched against its folder's entries without regard to ASCII case
// (content made on Windows is case-blind). The path found, or the path with '/' separators
// when nothing matches. Null gives "".
std::string ResolveContentPath(const char* path);
// fopen of ResolveContentPath(path); when writing, only the folder part is resolved. A read is
// noted to the content watch.
FILE* OpenContentFile(const char* path, const char* mode);
// Tests watch which content files the program tries to read: the watch gets each path a read
// tried, as the program opened it (none by default).
void WatchContentReads(std::function<void(const std::string& path)> watch);
// Tells the watch of a content file a read tried outside OpenContentFile.
void NoteContentRead(const std::string& path);

} // namespace win32

// ---- Shell file operations and plain files -------------------------------------------------

namespace win32 {

using HANDLE = void*;
extern const HANDLE INVALID_HANDLE_VALUE;

enum : UINT { FO_MOVE = 1, FO_COPY = 2, FO_DELETE = 3, FO_RENAME = 4 };
enum : uint16_t { FOF_SILENT = 0x0004, FOF_NOCONFIRMATION = 0x0010 };

struct SHFILEOPSTRUCTA
{
    HWND hwnd = nullptr;
    UINT wFunc = 0;
    const char* pFrom = nullptr; // list of paths, each NUL-terminated, ended by an empty one
    const char* pTo = nullptr;
    uint16_t fFlags = 0;
    BOOL fAnyOperationsAborted = 0;
    void* hNameMappings = nullptr;
    const char* lpszProgressTitle = nullptr;
};
// Only FO_DELETE of files is done: each file of pFrom is removed at once, without confirmation,
// progress or a recycle bin. 0 when every file was deleted.
int SHFileOperationA(SHFILEOPSTRUCTA* operation);

enum : DWORD { GENERIC_READ = 0x80000000, GENERIC_WRITE = 0x40000000 };
enum : DWORD { FILE_SHARE_READ = 0x1, FILE_SHARE_WRITE = 0x2 };
enum : DWORD { CREATE_ALWAYS = 2, OPEN_EXISTING = 3 };
enum : DWORD { FILE_ATTRIBUTE_HIDDEN = 0x2, FILE_ATTRIBUTE_NORMAL = 0x80, FILE_ATTRIBUTE_TEMPORARY = 0x100 };
// Files are created readable and writable by their owner only (an existing file is truncated
// and made so); sharing and the hidden and temporary attributes have no counterpart here and
// are ignored. A symbolic link is not followed. INVALID_HANDLE_VALUE on failure.
HANDLE CreateFileA(const char* path, DWORD access, DWORD share, void* security, DWORD creation, DWORD attributes,
                   HANDLE templateFile);
// Writes up to size bytes; *written is the count written (it may fall short, with false).
BOOL WriteFile(HANDLE file, const void* data, DWORD size, DWORD* written, void* overlapped);
BOOL CloseHandle(HANDLE handle);

} // namespace win32
