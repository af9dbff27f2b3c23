/*
 * Provides part of the Win32 API for windows, messages, input, cursors, the registry, resources
 * and message boxes, built on SDL2 and POSIX. All state sits in one State reached through S() that
 * is never freed. That State owns the windows, and an HWND is the raw Window pointer, which
 * IsWindow checks against the list before any use. PeekMessageA turns SDL events into queued
 * messages through Translate only when the queue is empty. It then returns the first message that
 * passes the window and range filters, with WM_QUIT coming after every queued message that
 * matches. SendMessageA and DispatchMessageA call the window's procedure directly. Registry keys
 * are folders under the user's configuration folder, and resources come from a table that
 * RegisterResource fills.
 */
#include "win32/win32.h"
#include "win32/window_internal.h"

#include "win32/anicursor.h"

#include <SDL2/SDL.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace win32 {

// One window. It holds its SDL window plus the outer rectangle as the program sees it. The SDL
// window covers only the client area, moved down and shortened by CaptionHeight when the style has
// a full caption.
struct Window
{
    SDL_Window* sdl = nullptr;
    std::string className;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    std::string title;
    int x = 0, y = 0, width = 0, height = 0; // outer rectangle
    bool visible = false;
    bool fullScreen = false;
    int pictureWidth = 0, pictureHeight = 0; // the device's picture shown fitted (0: none)
    HICON smallIcon = nullptr;
    HICON bigIcon = nullptr;
};

struct Icon
{
    std::string name;
};
// sdl is the SDL cursor shown for this handle. For an animated cursor it is one of steps, and
// AnimateCursor changes it as time passes.
struct Cursor
{
    SDL_Cursor* sdl = nullptr;
    std::string name;
    // An animated cursor: one SDL cursor per step and each step's length in milliseconds.
    std::vector<SDL_Cursor*> steps;
    std::vector<uint32_t> stepMs;
    // cycleMs is the sum of stepMs, and shownStep is the index of the step last set.
    uint32_t cycleMs = 0;
    size_t shownStep = 0;
    // Frees only the SDL cursors listed in owned. System cursors from LoadCursorA are never put
    // there.
    ~Cursor()
    {
        for (SDL_Cursor* c : owned)
            SDL_FreeCursor(c);
    }
    std::vector<SDL_Cursor*> owned;
};
struct RegistryKey
{
    std::string path; // folder of the key
};
// RegisterResource stores name and type in lower case. data is kept as a pointer, so the bytes
// must stay valid for as long as the entry exists.
struct ResourceEntry
{
    std::string name;
    std::string type;
    const void* data;
    size_t size;
};

// SetWindowPos ignores its insert-after argument, so this value has no effect there.
const HWND HWND_TOP = nullptr;
const char* const IDC_ARROW = "IDC_ARROW";
const char* const IDC_WAIT = "IDC_WAIT";

namespace {

struct State
{
    bool videoUp = false;
    std::map<std::string, WNDCLASSA> classes;
    std::vector<std::unique_ptr<Window>> windows;
    std::deque<MSG> queue;
    bool quitPosted = false;
    int quitCode = 0;
    // keys holds 1 while a virtual key or mouse button is down. keysWentDown latches a key press
    // until GetAsyncKeyState reads it.
    uint8_t keys[256] = {};
    uint8_t keysWentDown[256] = {};
    // The ShowCursor counter: the cursor is shown while it is 0 or more.
    int cursorCount = 0;
    HCURSOR currentCursor = nullptr;
    std::vector<std::unique_ptr<Cursor>> cursors;
    std::vector<std::unique_ptr<Icon>> icons;
    std::vector<std::unique_ptr<RegistryKey>> keysOpen;
    std::vector<std::unique_ptr<ResourceEntry>> resources;
    int messageBoxOverride = -1; // -1: environment decides
    int messageBoxCount = 0;
    std::string lastBoxText, lastBoxCaption;
    // Whether the program has focus, so that WM_ACTIVATEAPP is posted only when this changes.
    bool hadFocus = false;
};

State& S()
{
    static State* state = new State; // lives to process exit; windows may outlive statics
    return *state;
}

// Folds ASCII letters only. Class and resource names are compared in this form, so they match
// without regard to case.
std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
    return s;
}

bool HasCaption(const Window* w) { return (w->style & WS_CAPTION) == WS_CAPTION; }

// Example: a 640x480 window with a full caption has a 640x456 client area. A full-screen window
// uses its whole size, and a negative size becomes 0.
void ClientSizeOf(const Window* w, int* cw, int* ch)
{
    if (w->fullScreen) {
        *cw = w->width;
        *ch = w->height;
        return;
    }
    *cw = std::max(0, w->width);
    *ch = std::max(0, w->height - (HasCaption(w) ? CaptionHeight() : 0));
}

// Places the SDL window below the caption strip of the outer rectangle and keeps it at least 1x1
// pixel. A full-screen window keeps the display mode's size and origin.
void ApplyGeometry(Window* w)
{
    if (!w->sdl || w->fullScreen)
        return;
    int cw, ch;
    ClientSizeOf(w, &cw, &ch);
    SDL_SetWindowSize(w->sdl, std::max(1, cw), std::max(1, ch));
    SDL_SetWindowPosition(w->sdl, w->x, w->y + (HasCaption(w) ? CaptionHeight() : 0));
}

// The picture pixel under the window pixel (x, y): false on the bars beside the picture, where
// the point is clamped to the picture's edge.
bool PicturePoint(const Window* w, int x, int y, POINT* out)
{
    *out = POINT{x, y};
    int realW = 0, realH = 0;
    if (w->sdl)
        SDL_GetWindowSize(w->sdl, &realW, &realH);
    const int pw = w->pictureWidth, ph = w->pictureHeight;
    // No mapping is needed when no picture size is set or when the window is exactly the picture's
    // size.
    if (pw <= 0 || ph <= 0 || realW <= 0 || realH <= 0 || (realW == pw && realH == ph))
        return true;
    const RECT fit = FitRect(pw, ph, realW, realH);
    const bool inside = x >= fit.left && x < fit.right && y >= fit.top && y < fit.bottom;
    // Pixel centres map onto the picture's pixels.
    auto map = [](int v, LONG from, LONG to, int size) {
        const int64_t span = to - from;
        const int64_t scaled = ((2 * static_cast<int64_t>(v - from) + 1) * size) / (2 * span);
        return static_cast<LONG>(std::clamp<int64_t>(scaled, 0, size - 1));
    };
    // Clamping into the fit rectangle first makes points on the bars map onto the picture's edge
    // pixels.
    out->x = map(std::clamp<int>(x, fit.left, fit.right - 1), fit.left, fit.right, pw);
    out->y = map(std::clamp<int>(y, fit.top, fit.bottom - 1), fit.top, fit.bottom, ph);
    return inside;
}

// Letters map to their upper-case codes and digits to '0' to '9'. Any other key not listed gives
// 0, and Translate then drops the event.
int VirtualKeyOf(SDL_Keycode k)
{
    if (k >= SDLK_a && k <= SDLK_z)
        return 'A' + (k - SDLK_a);
    if (k >= SDLK_0 && k <= SDLK_9)
        return '0' + (k - SDLK_0);
    if (k >= SDLK_F1 && k <= SDLK_F12)
        return VK_F1 + (k - SDLK_F1);
    switch (k) {
    case SDLK_ESCAPE:
        return VK_ESCAPE;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return VK_RETURN;
    case SDLK_SPACE:
        return VK_SPACE;
    case SDLK_BACKSPACE:
        return VK_BACK;
    case SDLK_TAB:
        return VK_TAB;
    case SDLK_LEFT:
        return VK_LEFT;
    case SDLK_RIGHT:
        return VK_RIGHT;
    case SDLK_UP:
        return VK_UP;
    case SDLK_DOWN:
        return VK_DOWN;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT:
        return VK_MENU;
    case SDLK_PAUSE:
        return VK_PAUSE;
    case SDLK_PAGEUP:
        return VK_PRIOR;
    case SDLK_PAGEDOWN:
        return VK_NEXT;
    case SDLK_HOME:
        return VK_HOME;
    case SDLK_END:
        return VK_END;
    case SDLK_INSERT:
        return VK_INSERT;
    case SDLK_DELETE:
        return VK_DELETE;
    default:
        return 0;
    }
}

void Post(HWND w, UINT m, WPARAM wp, LPARAM lp) { S().queue.push_back(MSG{w, m, wp, lp}); }

// The oldest live window. Events whose SDL window is not known are sent to it.
HWND FirstWindow() { return S().windows.empty() ? nullptr : S().windows.front().get(); }

// Turns one SDL event into zero or more queued messages.
void Translate(const SDL_Event& e)
{
    State& s = S();
    switch (e.type) {
    case SDL_QUIT:
        // The session asks the program to end (for example SIGTERM): close the main window.
        if (HWND w = FirstWindow())
            Post(w, WM_CLOSE, 0, 0);
        else
            PostQuitMessage(0);
        break;
    case SDL_WINDOWEVENT: {
        HWND w = WindowFromSdlId(e.window.windowID);
        if (!w)
            break;
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            Post(w, WM_CLOSE, 0, 0);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            Post(w, WM_PAINT, 0, 0);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            // Gaining focus twice in a row posts WM_ACTIVATEAPP only once, because of hadFocus.
            if (!s.hadFocus)
                Post(w, WM_ACTIVATEAPP, 1, 0);
            s.hadFocus = true;
            Post(w, WM_SETFOCUS, 0, 0);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            if (s.hadFocus)
                Post(w, WM_ACTIVATEAPP, 0, 0);
            s.hadFocus = false;
            // Clears keys so that nothing held when focus left stays marked as down. keysWentDown
            // latches are kept until they are read.
            std::fill(std::begin(s.keys), std::end(s.keys), 0);
            Post(w, WM_KILLFOCUS, 0, 0);
            break;
        default:
            break;
        }
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        HWND w = WindowFromSdlId(e.key.windowID);
        if (!w)
            w = FirstWindow();
        int vk = VirtualKeyOf(e.key.keysym.sym);
        if (vk == 0)
            break;
        bool down = e.type == SDL_KEYDOWN;
        // A key is latched only when it goes from up to down, so auto-repeat does not latch it
        // again.
        if (down && !s.keys[vk])
            s.keysWentDown[vk] = 1;
        s.keys[vk] = down ? 1 : 0;
        if (w)
            Post(w, down ? WM_KEYDOWN : WM_KEYUP, static_cast<WPARAM>(vk), e.key.repeat ? (1 << 30) : 0);
        break;
    }
    case SDL_MOUSEMOTION: {
        HWND w = WindowFromSdlId(e.motion.windowID);
        if (!w)
            w = FirstWindow();
        POINT p;
        if (w) {
            PicturePoint(w, e.motion.x, e.motion.y, &p);
            Post(w, WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
        }
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        HWND w = WindowFromSdlId(e.button.windowID);
        if (!w)
            w = FirstWindow();
        if (!w)
            break;
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        bool left = e.button.button == SDL_BUTTON_LEFT;
        bool right = e.button.button == SDL_BUTTON_RIGHT;
        if (!left && !right)
            break;
        // A press on a bar beside the picture presses nothing; a release counts wherever it is.
        POINT p;
        if (!PicturePoint(w, e.button.x, e.button.y, &p) && down)
            break;
        // Mouse buttons are also recorded in keys, so IsKeyDown and GetAsyncKeyState see them.
        // They never set keysWentDown.
        s.keys[left ? VK_LBUTTON : VK_RBUTTON] = down ? 1 : 0;
        UINT m;
        // Any press with a click count of 2 or more, a triple click included, gives the
        // double-click message.
        if (down && e.button.clicks >= 2)
            m = left ? WM_LBUTTONDBLCLK : WM_RBUTTONDBLCLK;
        else if (down)
            m = left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN;
        else
            m = left ? WM_LBUTTONUP : WM_RBUTTONUP;
        Post(w, m, 0, MAKELPARAM(p.x, p.y));
        break;
    }
    case SDL_MOUSEWHEEL: {
        HWND w = WindowFromSdlId(e.wheel.windowID);
        if (!w)
            w = FirstWindow();
        if (w)
            Post(w, WM_MOUSEWHEEL, static_cast<WPARAM>((e.wheel.y * 120) & 0xFFFF) << 16, 0);
        break;
    }
    default:
        break;
    }
}

std::string HomeFolder()
{
    const char* home = getenv("HOME");
    // Empty when HOME is unset or empty.
    return home && *home ? std::string(home) : std::string();
}

// Removes trailing newlines, carriage returns and spaces only.
std::string Trim(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    return s;
}

// Runs xdg-user-dir with an argument vector (no shell) and returns its first output line.
std::string RunXdgUserDir(const char* which)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return {};
    }
    if (pid == 0) {
        // In the child, standard output goes into the pipe and standard error goes to /dev/null.
        dup2(fds[1], 1);
        int devnull = ::open("/dev/null", O_WRONLY);
        if (devnull >= 0)
            dup2(devnull, 2);
        close(fds[0]);
        close(fds[1]);
        char* argv[] = {const_cast<char*>("xdg-user-dir"), const_cast<char*>(which), nullptr};
        execvp(argv[0], argv);
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    char buf[512];
    ssize_t n;
    // The pipe is read to its end before waitpid, so the child never blocks on a full pipe.
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // Exiting through a signal, or with a non-zero status, gives an empty answer.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    out = Trim(out.substr(0, out.find('\n')));
    return out;
}

// xdg-user-dir is a program (tens of milliseconds a call); its answer depends only on the
// environment it reads, so it is asked once for each folder and environment.
std::string XdgUserDir(const char* which)
{
    // Keyed by the folder name, HOME and XDG_CONFIG_HOME joined with newlines. Entries are never
    // removed, and an empty answer is stored as well.
    static std::map<std::string, std::string> answers;
    const char* home = getenv("HOME");
    const char* config = getenv("XDG_CONFIG_HOME");
    const std::string key = std::string(which) + '\n' + (home ? home : "") + '\n' + (config ? config : "");
    auto found = answers.find(key);
    if (found != answers.end())
        return found->second;
    std::string answer = RunXdgUserDir(which);
    answers.emplace(key, answer);
    return answer;
}

// A fixed folder under XDG_CONFIG_HOME when that is set and not empty, otherwise under
// $HOME/.config. Empty when neither is known, which makes every registry call fail.
std::string RegistryRoot()
{
    const char* cfg = getenv("XDG_CONFIG_HOME");
    std::string base =
        cfg && *cfg ? std::string(cfg) : (HomeFolder().empty() ? std::string() : HomeFolder() + "/.config");
    if (base.empty())
        return {};
    return base + "/scenoria-registry";
}

std::string RegistryPath(HKEY parent, const char* subKey)
{
    // A null parent gives an empty path. Backslashes in subKey become slashes: "A\B" under
    // HKEY_CURRENT_USER gives the root followed by /A/B.
    std::string p = parent == HKEY_CURRENT_USER ? RegistryRoot() : parent ? parent->path : std::string();
    if (p.empty())
        return {};
    if (subKey && *subKey) {
        std::string sk(subKey);
        for (char& c : sk)
            if (c == '\\')
                c = '/';
        p += "/" + sk;
    }
    return p;
}

// Makes each prefix in turn. For "/a/b" it tries "" (skipped), then "/a", then "/a/b". It succeeds
// only when the whole path ends up as a folder.
bool CreateFolderChain(const std::string& path)
{
    if (path.empty())
        return false;
    std::string cur;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t next = path.find('/', pos);
        if (next == std::string::npos)
            next = path.size();
        cur = path.substr(0, next);
        if (!cur.empty() && !FolderExists(cur) && mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
        pos = next + 1;
    }
    return FolderExists(path);
}

} // namespace

// Its path field is never read, because RegistryPath treats HKEY_CURRENT_USER on its own.
RegistryKey g_hkcu;
const HKEY HKEY_CURRENT_USER = &g_hkcu;

bool EnsureVideo()
{
    State& s = S();
    if (s.videoUp)
        return true;
    // These hints are set before the subsystem starts.
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS) != 0) {
        fprintf(stderr, "SDL video start-up failed: %s\n", SDL_GetError());
        return false;
    }
    // videoUp is set only on success, so a failed start is tried again on the next call.
    s.videoUp = true;
    // Windows are created able to take the device's OpenGL context; on X11 the visual, and with
    // it the depth and stencil buffers, is chosen when the window is made.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    // These are set before any window exists, because CreateWindowA calls EnsureVideo before
    // SDL_CreateWindow.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    return true;
}

// ---- Windows -------------------------------------------------------------------------------

bool RegisterClassA(const WNDCLASSA& wc)
{
    if (!wc.lpszClassName || !*wc.lpszClassName || !wc.lpfnWndProc)
        return false;
    std::string key = Lower(wc.lpszClassName);
    // Registering a name that is already used fails and leaves the first class in place.
    if (S().classes.count(key))
        return false;
    S().classes[key] = wc;
    return true;
}

bool UnregisterClassA(const char* className, HINSTANCE) { return className && S().classes.erase(Lower(className)) > 0; }

// A fixed 24-pixel caption strip that counts toward the outer height but not the SDL window.
int CaptionHeight() { return 24; }

// Example: a 640x480 window with a caption at (100, 100) gives a hidden 640x456 SDL window at
// (100, 124). It stays hidden until ShowWindow or SWP_SHOWWINDOW. If SDL fails, the unique_ptr
// frees the Window.
HWND CreateWindowA(const char* className, const char* title, DWORD style, int x, int y, int width, int height, HWND,
                   void*, HINSTANCE)
{
    if (!className)
        return nullptr;
    auto it = S().classes.find(Lower(className));
    if (it == S().classes.end())
        return nullptr;
    if (!EnsureVideo())
        return nullptr;
    auto w = std::make_unique<Window>();
    w->className = it->first;
    w->proc = it->second.lpfnWndProc;
    w->style = style;
    w->title = title ? title : "";
    w->x = x;
    w->y = y;
    w->width = width;
    w->height = height;
    int cw, ch;
    ClientSizeOf(w.get(), &cw, &ch);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    w->sdl = SDL_CreateWindow(w->title.c_str(), x, y + (HasCaption(w.get()) ? CaptionHeight() : 0), std::max(1, cw),
                              std::max(1, ch), flags);
    if (!w->sdl) {
        fprintf(stderr, "window creation failed: %s\n", SDL_GetError());
        return nullptr;
    }
    HWND h = w.get();
    S().windows.push_back(std::move(w));
    // WM_CREATE is sent after the window joins the list, so IsWindow accepts it inside the
    // procedure.
    SendMessageA(h, WM_CREATE, 0, 0);
    return h;
}

namespace internal {

// Wraps an SDL window made elsewhere, with no class and no WM_CREATE. DestroyWindow and
// ResetForTests later destroy that SDL window.
HWND AddWindow(SDL_Window* sdl, WNDPROC proc, DWORD style, const char* title, int x, int y, int width, int height)
{
    auto w = std::make_unique<Window>();
    w->sdl = sdl;
    w->proc = proc;
    w->style = style;
    w->title = title ? title : "";
    w->x = x;
    w->y = y;
    w->width = width;
    w->height = height;
    HWND h = w.get();
    S().windows.push_back(std::move(w));
    return h;
}

// Sets the flag only; the SDL window itself is not shown or hidden.
void SetWindowVisibleFlag(HWND window, bool visible)
{
    if (IsWindow(window))
        window->visible = visible;
}

} // namespace internal

// A linear scan of the list. Every function that takes an HWND checks it this way before
// dereferencing, because a destroyed window's memory is freed.
bool IsWindow(HWND window)
{
    for (auto& w : S().windows)
        if (w.get() == window)
            return true;
    return false;
}

bool DestroyWindow(HWND window)
{
    if (!IsWindow(window))
        return false;
    // WM_DESTROY goes out while the window is still listed, so the procedure can still use it.
    SendMessageA(window, WM_DESTROY, 0, 0);
    auto& ws = S().windows;
    for (auto it = ws.begin(); it != ws.end(); ++it) {
        if (it->get() == window) {
            if ((*it)->sdl)
                SDL_DestroyWindow((*it)->sdl);
            ws.erase(it);
            break;
        }
    }
    // Messages still queued for the window are dropped.
    auto& q = S().queue;
    // Dropping these keeps a later DispatchMessageA away from the freed window.
    q.erase(std::remove_if(q.begin(), q.end(), [window](const MSG& m) { return m.hwnd == window; }), q.end());
    return true;
}

bool SetWindowTextA(HWND window, const char* text)
{
    if (!IsWindow(window))
        return false;
    window->title = text ? text : "";
    if (window->sdl)
        SDL_SetWindowTitle(window->sdl, window->title.c_str());
    return true;
}

std::string GetWindowTextString(HWND window) { return IsWindow(window) ? window->title : std::string(); }

bool SetWindowPos(HWND window, HWND, int x, int y, int width, int height, UINT flags)
{
    if (!IsWindow(window))
        return false;
    if (!(flags & SWP_NOMOVE)) {
        window->x = x;
        window->y = y;
    }
    if (!(flags & SWP_NOSIZE)) {
        window->width = width;
        window->height = height;
    }
    // The geometry is applied before any show or hide flag.
    ApplyGeometry(window);
    if (flags & SWP_SHOWWINDOW)
        ShowWindow(window, SW_SHOW);
    if (flags & SWP_HIDEWINDOW)
        ShowWindow(window, SW_HIDE);
    return true;
}

// Returns the previous visibility. Any value other than SW_HIDE shows the window and raises it.
bool ShowWindow(HWND window, int show)
{
    if (!IsWindow(window))
        return false;
    bool was = window->visible;
    window->visible = show != SW_HIDE;
    if (window->sdl) {
        if (window->visible) {
            SDL_ShowWindow(window->sdl);
            SDL_RaiseWindow(window->sdl);
        } else {
            SDL_HideWindow(window->sdl);
        }
    }
    return was;
}

bool IsWindowVisible(HWND window) { return IsWindow(window) && window->visible; }

bool GetClientRect(HWND window, RECT* rect)
{
    if (!IsWindow(window) || !rect)
        return false;
    int cw, ch;
    // Worked out from the stored rectangle; SDL is not asked.
    ClientSizeOf(window, &cw, &ch);
    *rect = RECT{0, 0, cw, ch};
    return true;
}

bool GetWindowRect(HWND window, RECT* rect)
{
    if (!IsWindow(window) || !rect)
        return false;
    *rect = RECT{window->x, window->y, window->x + window->width, window->y + window->height};
    return true;
}

bool SetWindowFullScreen(HWND window, bool fullScreen, int width, int height)
{
    if (!IsWindow(window) || !window->sdl)
        return false;
    if (fullScreen) {
        // A refresh rate of 0 asks for any rate. Only an exact width and height from the display
        // is accepted.
        SDL_DisplayMode want{SDL_PIXELFORMAT_RGB888, width, height, 0, nullptr};
        SDL_DisplayMode got;
        int display = SDL_GetWindowDisplayIndex(window->sdl);
        if (display < 0)
            display = 0;
        // Only a mode the display has: nothing scales a smaller back buffer up to the screen.
        if (!SDL_GetClosestDisplayMode(display, &want, &got) || got.w != width || got.h != height)
            return false;
        SDL_SetWindowDisplayMode(window->sdl, &got);
        SDL_SetWindowSize(window->sdl, width, height);
        // Without a window manager nothing moves the window onto the display's origin.
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(display, &bounds) == 0)
            SDL_SetWindowPosition(window->sdl, bounds.x, bounds.y);
        if (SDL_SetWindowFullscreen(window->sdl, SDL_WINDOW_FULLSCREEN) != 0)
            return false;
        window->fullScreen = true;
        window->width = width;
        window->height = height;
        // The stored outer rectangle becomes the mode's size at 0,0.
        window->x = window->y = 0;
    } else {
        if (window->fullScreen && SDL_SetWindowFullscreen(window->sdl, 0) != 0)
            return false;
        window->fullScreen = false;
        // ApplyGeometry rebuilds the SDL window from the stored rectangle.
        ApplyGeometry(window);
    }
    return true;
}

// Example: a 640x480 picture in a 1920x1080 area. Here 1920*480 = 921600 is more than 1080*640 =
// 691200, so the height is filled. The width is (1382400+480)/960 = 1440, and x is (1920-1440)/2 =
// 240, giving {240, 0, 1680, 1080}. A size of 0 or less returns the whole area.
RECT FitRect(int pictureWidth, int pictureHeight, int areaWidth, int areaHeight)
{
    if (pictureWidth <= 0 || pictureHeight <= 0 || areaWidth <= 0 || areaHeight <= 0)
        return RECT{0, 0, std::max(0, areaWidth), std::max(0, areaHeight)};
    // Compared crosswise: the side that the picture fills, the other one rounded to a pixel.
    const int64_t areaByPicture = static_cast<int64_t>(areaWidth) * pictureHeight;
    const int64_t pictureByArea = static_cast<int64_t>(areaHeight) * pictureWidth;
    int64_t w = areaWidth, h = areaHeight;
    if (areaByPicture > pictureByArea)
        w = std::max<int64_t>(1, (2 * pictureByArea + pictureHeight) / (2 * static_cast<int64_t>(pictureHeight)));
    else if (areaByPicture < pictureByArea)
        h = std::max<int64_t>(1, (2 * areaByPicture + pictureWidth) / (2 * static_cast<int64_t>(pictureWidth)));
    const LONG x = static_cast<LONG>((areaWidth - w) / 2), y = static_cast<LONG>((areaHeight - h) / 2);
    return RECT{x, y, x + static_cast<LONG>(w), y + static_cast<LONG>(h)};
}

void SetWindowPictureSize(HWND window, int width, int height)
{
    if (!IsWindow(window))
        return;
    // Negative values become 0, which turns fitting off in PicturePoint.
    window->pictureWidth = std::max(0, width);
    window->pictureHeight = std::max(0, height);
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!IsWindow(window))
        return 0;
    // wParam ICON_SMALL sets the small icon and any other value sets the big one. The previous
    // icon is returned. Neither WM_SETICON nor WM_SETTEXT reaches the procedure, while other
    // messages call it at once.
    if (message == WM_SETICON) {
        HICON old = wParam == ICON_SMALL ? window->smallIcon : window->bigIcon;
        (wParam == ICON_SMALL ? window->smallIcon : window->bigIcon) = reinterpret_cast<HICON>(lParam);
        return reinterpret_cast<LRESULT>(old);
    }
    if (message == WM_SETTEXT) {
        SetWindowTextA(window, reinterpret_cast<const char*>(lParam));
        return 1;
    }
    return window->proc ? window->proc(window, message, wParam, lParam) : 0;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A null window is accepted and queued, but DispatchMessageA later ignores such messages.
    if (window && !IsWindow(window))
        return 0;
    Post(window, message, wParam, lParam);
    return 1;
}

// Only WM_CLOSE does anything: it destroys the window.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM, LPARAM)
{
    if (message == WM_CLOSE)
        DestroyWindow(window);
    return 0;
}

// Only the screen width and height are known, taken from display 0's desktop mode. Asking may
// start SDL video.
int GetSystemMetrics(int index)
{
    if (index != SM_CXSCREEN && index != SM_CYSCREEN)
        return 0;
    if (!EnsureVideo())
        return 0;
    SDL_DisplayMode dm;
    if (SDL_GetDesktopDisplayMode(0, &dm) != 0)
        return 0;
    return index == SM_CXSCREEN ? dm.w : dm.h;
}

int GetDesktopDeviceCaps(int index)
{
    if (index == HORZRES)
        return GetSystemMetrics(SM_CXSCREEN);
    if (index == VERTRES)
        return GetSystemMetrics(SM_CYSCREEN);
    return 0;
}

SDL_Window* SdlWindowOf(HWND window) { return IsWindow(window) ? window->sdl : nullptr; }

HWND WindowFromSdlId(uint32_t id)
{
    for (auto& w : S().windows)
        if (w->sdl && SDL_GetWindowID(w->sdl) == id)
            return w.get();
    return nullptr;
}

HICON GetWindowSmallIcon(HWND window) { return IsWindow(window) ? window->smallIcon : nullptr; }

// ---- Messages ------------------------------------------------------------------------------

namespace {
// Declared here because PeekMessageA calls it before its definition, which comes with the cursor
// code.
void AnimateCursor();
} // namespace

BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    State& s = S();
    // SDL is polled only when the queue is empty, so messages already queued drain first. The
    // animated cursor also moves on at each poll.
    if (s.queue.empty() && s.videoUp) {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            Translate(e);
        AnimateCursor();
    }
    for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
        if (window && it->hwnd != window)
            continue;
        // Both limits 0 means no range filter. Otherwise the range includes both ends.
        if ((filterMin || filterMax) && (it->message < filterMin || it->message > filterMax))
            continue;
        *msg = *it;
        if (removeFlags & PM_REMOVE)
            s.queue.erase(it);
        return 1;
    }
    // WM_QUIT comes only when no queued message matches and no window filter is given. The range
    // filter is not applied to it.
    if (s.quitPosted && !window) {
        *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(s.quitCode), 0};
        if (removeFlags & PM_REMOVE)
            s.quitPosted = false;
        return 1;
    }
    return 0;
}

// Returns true at once when something is queued. Without video it sleeps the whole time and
// returns false. With video it waits for an SDL event without removing it and is true only if one
// came.
bool WaitForInput(uint32_t milliseconds)
{
    State& s = S();
    if (!s.queue.empty() || s.quitPosted)
        return true;
    if (!s.videoUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return false;
    }
    return SDL_WaitEventTimeout(
               nullptr, static_cast<int>(std::min<uint32_t>(milliseconds, static_cast<uint32_t>(INT32_MAX)))) == 1;
}

// No character messages are ever made from key messages.
BOOL TranslateMessage(const MSG*) { return 0; }

LRESULT DispatchMessageA(const MSG* msg)
{
    if (!msg || !msg->hwnd || !IsWindow(msg->hwnd))
        return 0;
    return msg->hwnd->proc ? msg->hwnd->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}

void PostQuitMessage(int exitCode)
{
    S().quitPosted = true;
    S().quitCode = exitCode;
}

// ---- Keyboard, mouse, cursors, icons -------------------------------------------------------

int16_t GetAsyncKeyState(int vk)
{
    if (vk < 0 || vk > 255)
        return 0;
    State& s = S();
    // Example: a key pressed and released between two calls gives 1 on the next call, and 0 on the
    // call after.
    int16_t r = static_cast<int16_t>((s.keys[vk] ? 0x8000 : 0) | (s.keysWentDown[vk] ? 1 : 0));
    s.keysWentDown[vk] = 0;
    return r;
}

bool IsKeyDown(int vk) { return vk >= 0 && vk <= 255 && S().keys[vk]; }

// The counter starts at 0, so the cursor starts shown. Two hides and then one show leave -1, so it
// stays hidden. The counter still changes before video is up.
int ShowCursor(bool show)
{
    State& s = S();
    s.cursorCount += show ? 1 : -1;
    if (s.videoUp)
        SDL_ShowCursor(s.cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return s.cursorCount;
}

int CursorDisplayCount() { return S().cursorCount; }

HCURSOR LoadCursorA(HINSTANCE, const char* name)
{
    // Cursors are kept by name content for the life of the process. Only IDC_ARROW and IDC_WAIT
    // get an SDL cursor. For other names sdl stays null, and SetCursor then leaves the shown
    // cursor as it is.
    if (!name)
        return nullptr;
    State& s = S();
    for (auto& c : s.cursors)
        if (c->name == name)
            return c.get();
    auto c = std::make_unique<Cursor>();
    c->name = name;
    const std::string which = name;
    if ((which == IDC_ARROW || which == IDC_WAIT) && EnsureVideo())
        c->sdl = SDL_CreateSystemCursor(which == IDC_WAIT ? SDL_SYSTEM_CURSOR_WAIT : SDL_SYSTEM_CURSOR_ARROW);
    s.cursors.push_back(std::move(c));
    return s.cursors.back().get();
}

// Kept by path. A file of up to 4 MiB is read whole and parsed, and each frame becomes an SDL
// colour cursor. The sequence then picks frames, and each step's rate in 1/60-second units becomes
// milliseconds: a rate of 6 gives 6*16 = 96 ms, since 1000/60 is 16.
HCURSOR LoadCursorFromFileA(const char* path)
{
    constexpr long kMaxCursorFile = 4 * 1024 * 1024;
    constexpr uint32_t kMsPerJiffy60 = 1000 / 60;
    if (!path)
        return nullptr;
    State& s = S();
    for (auto& c : s.cursors)
        if (c->name == path)
            return c.get();
    FILE* f = OpenContentFile(path, "rb");
    if (!f)
        return nullptr;
    std::vector<uint8_t> bytes;
    if (fseek(f, 0, SEEK_END) == 0) {
        const long size = ftell(f);
        if (size > 0 && size <= kMaxCursorFile && fseek(f, 0, SEEK_SET) == 0) {
            bytes.resize(static_cast<size_t>(size));
            if (fread(bytes.data(), 1, bytes.size(), f) != bytes.size())
                bytes.clear();
        }
    }
    fclose(f);
    AnimatedCursorData data;
    std::string reason;
    if (bytes.empty() || !ParseAnimatedCursor(bytes.data(), bytes.size(), &data, &reason)) {
        OutputDebugStringA(
            ("cursor " + std::string(path) + ": " + (reason.empty() ? "unreadable" : reason) + "\n").c_str());
        return nullptr;
    }
    auto c = std::make_unique<Cursor>();
    c->name = path;
    if (EnsureVideo()) {
        std::vector<SDL_Cursor*> made(data.frames.size(), nullptr);
        for (size_t i = 0; i < data.frames.size(); i++) {
            CursorFrame& frame = data.frames[i];
            SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(frame.argb.data(), frame.width, frame.height, 32,
                                                                      frame.width * 4, SDL_PIXELFORMAT_ARGB8888);
            if (!surface)
                continue;
            made[i] = SDL_CreateColorCursor(surface, frame.hotX, frame.hotY);
            SDL_FreeSurface(surface);
            if (made[i])
                c->owned.push_back(made[i]);
        }
        for (size_t k = 0; k < data.sequence.size(); k++) {
            SDL_Cursor* step = made[data.sequence[k]];
            if (!step)
                continue;
            // At least 1 ms per step, so cycleMs is never 0 while there are steps.
            const uint32_t ms = std::max<uint32_t>(1, data.rates[k] * kMsPerJiffy60);
            c->steps.push_back(step);
            c->stepMs.push_back(ms);
            c->cycleMs += ms;
        }
        // No usable step gives null. The Cursor's destructor then frees any SDL cursors in owned.
        // Without video, the cursor is kept without an SDL cursor.
        if (c->steps.empty())
            return nullptr;
        c->sdl = c->steps[0];
    }
    s.cursors.push_back(std::move(c));
    return s.cursors.back().get();
}

namespace {

// Shows the step of the current animated cursor that the clock has reached.
void AnimateCursor()
{
    State& s = S();
    Cursor* c = s.currentCursor;
    if (!c || c->steps.size() < 2 || c->cycleMs == 0)
        return;
    // Example: steps of 96, 96 and 192 ms (cycle 384). If t is 200: 200 is at least 96, so 104 and
    // step 1; 104 is at least 96, so 8 and step 2; 8 is below 192, so step 2 is shown.
    uint32_t t = SDL_GetTicks() % c->cycleMs;
    size_t step = 0;
    while (step + 1 < c->steps.size() && t >= c->stepMs[step])
        t -= c->stepMs[step++];
    // SDL_SetCursor is called only when the step changes.
    if (step == c->shownStep)
        return;
    c->shownStep = step;
    c->sdl = c->steps[step];
    SDL_SetCursor(c->sdl);
}

} // namespace

// Returns the previous handle. A null cursor, or one without an SDL cursor, is recorded but leaves
// the shown SDL cursor unchanged.
HCURSOR SetCursor(HCURSOR cursor)
{
    HCURSOR old = S().currentCursor;
    S().currentCursor = cursor;
    if (cursor && cursor->sdl)
        SDL_SetCursor(cursor->sdl);
    return old;
}

HICON LoadIconA(HINSTANCE, const char* name)
{
    if (!name)
        return nullptr;
    // Succeeds only when an ICON resource of that name was registered. Each call adds a new Icon,
    // so two loads of one name give different handles.
    HRSRC r = FindResourceA(nullptr, name, "ICON");
    if (!r)
        return nullptr;
    auto icon = std::make_unique<Icon>();
    icon->name = name;
    S().icons.push_back(std::move(icon));
    return S().icons.back().get();
}

HICON LoadIconA(HINSTANCE instance, int resourceId)
{
    // Example: id 101 is looked up as the name "#101".
    std::string name = "#";
    name += std::to_string(resourceId);
    return LoadIconA(instance, name.c_str());
}

// ---- Message boxes and debugger output -----------------------------------------------------

void SetMessageBoxesEnabled(bool enabled) { S().messageBoxOverride = enabled ? 1 : 0; }

bool MessageBoxesEnabled()
{
    // SetMessageBoxesEnabled takes priority. Otherwise boxes are off when the environment variable
    // read here is set to anything other than empty or "0".
    if (S().messageBoxOverride >= 0)
        return S().messageBoxOverride == 1;
    const char* env = getenv("SCENORIA_NO_MESSAGE_BOXES");
    return !(env && *env && strcmp(env, "0") != 0);
}

int MessageBoxCount() { return S().messageBoxCount; }
std::string LastMessageBoxText() { return S().lastBoxText; }
std::string LastMessageBoxCaption() { return S().lastBoxCaption; }

int MessageBoxA(void* owner, const char* text, const char* caption, unsigned type)
{
    State& s = S();
    // Every call is counted and its text and caption kept, even when no box is shown.
    s.messageBoxCount++;
    s.lastBoxText = text ? text : "";
    s.lastBoxCaption = caption ? caption : "";
    if (!MessageBoxesEnabled()) {
        fprintf(stderr, "[message box \"%s\"] %s\n", s.lastBoxCaption.c_str(), s.lastBoxText.c_str());
        return IDOK;
    }
    Uint32 flags = (type & MB_ICONERROR) ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    HWND w = static_cast<HWND>(owner);
    SDL_Window* parent = IsWindow(w) ? w->sdl : nullptr;
    // If SDL cannot show the box, the text goes to standard error instead. IDOK comes back in
    // every case; only MB_ICONERROR in type changes anything.
    if (SDL_ShowSimpleMessageBox(flags, s.lastBoxCaption.c_str(), s.lastBoxText.c_str(), parent) != 0)
        fprintf(stderr, "[message box \"%s\"] %s\n", s.lastBoxCaption.c_str(), s.lastBoxText.c_str());
    return IDOK;
}

void OutputDebugStringA(const char* text)
{
    if (!text)
        return;
    fputs(text, stderr);
    // Text always goes to standard error. It is also appended to a log file named by this
    // variable, opened and closed on each call.
    const char* log = getenv("SCENORIA_DEBUG_LOG");
    if (log && *log) {
        if (FILE* f = fopen(log, "a")) {
            fputs(text, f);
            fclose(f);
        }
    }
}

// ---- Time ----------------------------------------------------------------------------------

uint32_t timeGetTime()
{
    using namespace std::chrono;
    // Milliseconds of the steady clock cut to 32 bits, so the value wraps about every 49.7 days.
    // Only differences between values mean anything.
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// ---- Files and folders ---------------------------------------------------------------------

DWORD GetCurrentDirectoryA(DWORD size, char* buffer)
{
    char tmp[4096];
    if (!getcwd(tmp, sizeof tmp))
        return 0;
    DWORD len = static_cast<DWORD>(strlen(tmp));
    // When the buffer is missing or too small, the size needed including the NUL comes back.
    // Otherwise the length without it. A path over 4095 bytes gives 0.
    if (!buffer || size <= len)
        return len + 1;
    memcpy(buffer, tmp, len + 1);
    return len;
}

bool FolderExists(const std::string& path)
{
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateFolder(const std::string& path)
{
    if (path.empty())
        return false;
    // True when the folder was made or already was a folder. An existing non-folder fails.
    return mkdir(path.c_str(), 0755) == 0 || (errno == EEXIST && FolderExists(path));
}

std::string GetShellFolder(int csidl)
{
    if (csidl == CSIDL_PERSONAL) {
        // xdg-user-dir is a process of its own: asked once per HOME and configuration folder,
        // since screens look up their save slots every frame.
        static std::mutex s_lock;
        static std::string s_key, s_answer;
        const char* config = getenv("XDG_CONFIG_HOME");
        std::string home = HomeFolder();
        const std::string key = home + '\n' + (config ? config : "");
        std::string d;
        {
            std::lock_guard<std::mutex> hold(s_lock);
            // An empty answer is asked for again on every call.
            if (key != s_key || s_answer.empty()) {
                s_answer = XdgUserDir("DOCUMENTS");
                s_key = key;
            }
            d = s_answer;
        }
        // xdg-user-dir answers $HOME itself when no documents folder is configured.
        if (!d.empty() && d != home && d[0] == '/')
            return d;
        return home.empty() ? std::string() : home + "/Documents";
    }
    if (csidl == CSIDL_APPDATA) {
        const char* data = getenv("XDG_DATA_HOME");
        // XDG_DATA_HOME is used only when it is an absolute path.
        if (data && *data == '/')
            return data;
        std::string home = HomeFolder();
        return home.empty() ? std::string() : home + "/.local/share";
    }
    return {};
}

// ---- Registry ------------------------------------------------------------------------------

LONG RegOpenKeyA(HKEY parent, const char* subKey, HKEY* result)
{
    // A key opens only when its folder exists. Each open adds a new RegistryKey owned by keysOpen
    // until RegCloseKey.
    if (!result)
        return ERROR_FILE_NOT_FOUND;
    std::string p = RegistryPath(parent, subKey);
    if (p.empty() || !FolderExists(p))
        return ERROR_FILE_NOT_FOUND;
    auto k = std::make_unique<RegistryKey>();
    k->path = p;
    *result = k.get();
    S().keysOpen.push_back(std::move(k));
    return ERROR_SUCCESS;
}

LONG RegCreateKeyA(HKEY parent, const char* subKey, HKEY* result)
{
    std::string p = RegistryPath(parent, subKey);
    if (p.empty() || !CreateFolderChain(p))
        return ERROR_FILE_NOT_FOUND;
    // Folders are made first, so a null result still leaves them created even though the call
    // fails.
    return RegOpenKeyA(parent, subKey, result);
}

// HKEY_CURRENT_USER is never in keysOpen, so closing it returns ERROR_FILE_NOT_FOUND.
LONG RegCloseKey(HKEY key)
{
    auto& ks = S().keysOpen;
    for (auto it = ks.begin(); it != ks.end(); ++it)
        if (it->get() == key) {
            ks.erase(it);
            return ERROR_SUCCESS;
        }
    return ERROR_FILE_NOT_FOUND;
}

// ---- Resources -----------------------------------------------------------------------------

void RegisterResource(const char* name, const char* type, const void* data, size_t size)
{
    if (!name || !type)
        return;
    auto r = std::make_unique<ResourceEntry>();
    r->name = Lower(name);
    r->type = Lower(type);
    r->data = data;
    r->size = size;
    // Duplicates are not checked. FindResourceA returns the earliest entry that matches.
    S().resources.push_back(std::move(r));
}

HRSRC FindResourceA(HINSTANCE, const char* name, const char* type)
{
    if (!name || !type)
        return nullptr;
    std::string n = Lower(name), t = Lower(type);
    for (auto& r : S().resources)
        if (r->name == n && r->type == t)
            return r.get();
    return nullptr;
}

// Returns the registered pointer itself; nothing is copied.
const void* LoadResource(HINSTANCE, HRSRC resource) { return resource ? resource->data : nullptr; }

DWORD SizeofResource(HINSTANCE, HRSRC resource) { return resource ? static_cast<DWORD>(resource->size) : 0; }

// ---- Process -------------------------------------------------------------------------------

void SetUpProcess()
{
    constexpr int kKeptHeapTop = 64 << 20;
    // glibc gives free memory at the top of the heap back to the system only once it is larger
    // than 64 MiB.
    mallopt(M_TRIM_THRESHOLD, kKeptHeapTop);
}

// ---- Tests ---------------------------------------------------------------------------------

void ResetForTests()
{
    // Destroys windows newest first, without WM_DESTROY, and clears classes, messages, key state
    // and focus. Cursors, icons, registry keys, resources, the quit code and message-box records
    // are kept.
    State& s = S();
    while (!s.windows.empty()) {
        if (s.windows.back()->sdl)
            SDL_DestroyWindow(s.windows.back()->sdl);
        s.windows.pop_back();
    }
    s.classes.clear();
    s.queue.clear();
    s.quitPosted = false;
    std::fill(std::begin(s.keys), std::end(s.keys), 0);
    std::fill(std::begin(s.keysWentDown), std::end(s.keysWentDown), 0);
    s.hadFocus = false;
    if (s.videoUp) {
        SDL_Event e;
        // SDL events still waiting are thrown away, so none reach the next test.
        while (SDL_PollEvent(&e)) {
        }
    }
}

void InjectSdlEvent(const void* sdlEvent)
{
    // The pointer must point to an SDL_Event. It goes through Translate as if it had been polled.
    if (sdlEvent)
        Translate(*static_cast<const SDL_Event*>(sdlEvent));
}

} // namespace win32
