/*
 * Runs the application around the engine. Create takes or makes the window, starts the engine and
 * creates the device. Frame then advances the timer, updates the current state, moves to the next
 * state in the list when the current one asks to leave, pumps window messages and polls input.
 * States are added with AddState into a list linked through the states' own links, and the first
 * one added becomes current. The window procedure reaches the application through g_vekApp, which
 * Create sets and the destructor clears, and it forwards mouse and button messages to the engine's
 * input.
 */
#include "vekapp.h"

#include "ivekadapter2.h"
#include "vekregistry.h"
#include "vekscene.h"
#include "vekviewport.h"

vekApp* g_vekApp = nullptr;

// Reads the engine's window field, not m_window; Create sets both to the same handle.
win32::HWND vekAppWindow() { return g_vekApp ? g_vekApp->m_engine.m_window : nullptr; }

// Messages that arrive before Create sets g_vekApp, or after the application is destroyed, get the
// default handling.
win32::LRESULT vekAppWndProc(win32::HWND window, win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam)
{
    if (!g_vekApp)
        return win32::DefWindowProcA(window, message, wParam, lParam);
    return g_vekApp->WindowProc(window, message, wParam, lParam);
}

// IsActive reads this flag, so the application stays inactive until Create succeeds.
vekApp::vekApp() { m_engine.m_viewports.m_active = 0; }

vekApp::~vekApp()
{
    ForgetStates();
    // No dangling application for the window procedure or the engine once this one is gone.
    if (g_vekApp == this)
        g_vekApp = nullptr;
}

// Drops the list and the ids without touching the states, which the list does not own. Swapping
// with an empty vector also frees the ids' storage, which clear alone would keep.
void vekApp::ForgetStates()
{
    m_stateCount = 0;
    m_stateHead = m_stateTail = nullptr;
    std::vector<int32_t>().swap(m_stateIds);
}

// Walks index links from the head. An index outside 0 to count-1 gives null even when the walk
// stopped early. Example: with three states, index 2 gives the tail and index 3 gives null.
vekScene* vekApp::StateAt(int index) const
{
    vekScene* s = m_stateHead;
    for (int i = 0; s && i < index; i++)
        s = s->m_next;
    return index >= 0 && index < m_stateCount ? s : nullptr;
}

bool vekApp::Create(vekDeviceSettings& settings)
{
    // Set first, so messages sent while the window is being created already reach this
    // application's WindowProc.
    g_vekApp = this;
    // Inactive until the device exists, so Render and Frame skip the current state and WM_PAINT
    // does not present.
    m_engine.m_viewports.m_active = 0;
    // A window given in the settings is used as is; otherwise one is created. The flag is true
    // only without the settings dialog and with a mode below -1, and the base CreateAppWindow does
    // not use it.
    if (!settings.window)
        settings.window = CreateAppWindow(settings.instance, !settings.showDialog && settings.mode < -1);
    if (!settings.window)
        return false;
    m_window = settings.window;
    m_engine.m_window = settings.window;
    if (!m_engine.Init(settings))
        return false;
    // A device that cannot be created leaves nothing to draw on: fail here rather than in the
    // first frame.
    if (!ResetDevice()) {
        m_engine.Release();
        return false;
    }
    // The cursor shows only in a window.
    m_engine.m_viewports.SetCursorVisible(!m_engine.m_fullScreen);
    m_engine.m_viewports.m_active = 1;
    m_engine.m_timer.Reset(30.0f, 0, false);
    SetMemoryPanelVisible(false);
    SetFpsPanelVisible(false);
    m_engine.m_loader.Reset();
    return true;
}

// A duplicate id is rejected before a null state is, and either case leaves the list unchanged.
// The state's own links are overwritten. Example: on the first add, capacity 0 is below the count
// of 1, so 11 ids are reserved.
bool vekApp::AddState(int32_t id, vekScene* state)
{
    for (int i = 0; i < m_stateCount; i++)
        if (m_stateIds[static_cast<size_t>(i)] == id)
            return false;
    if (!state)
        return false;
    state->m_prev = m_stateTail;
    state->m_next = nullptr;
    if (m_stateTail)
        m_stateTail->m_next = state;
    else
        m_stateHead = state;
    m_stateTail = state;
    m_stateCount++;
    if (m_stateIds.capacity() < static_cast<size_t>(m_stateCount))
        m_stateIds.reserve(static_cast<size_t>(m_stateCount) + 10);
    m_stateIds.resize(static_cast<size_t>(m_stateCount));
    m_stateIds[static_cast<size_t>(m_stateCount - 1)] = id;
    // The first state added becomes current; later ones wait in list order.
    if (!m_current)
        m_current = state;
    return true;
}

// Input starts before the current state is checked, so without a current state Resume fails with
// input already started.
bool vekApp::Resume()
{
    if (!m_engine.m_input.Init())
        return false;
    if (!m_current)
        return false;
    return m_current->Enter();
}

void vekApp::Pause()
{
    m_engine.m_input.Shutdown();
    if (m_current)
        m_current->Leave();
}

void vekApp::Shutdown()
{
    // The current state leaves and input stops before the states are forgotten and the engine is
    // released.
    Pause();
    ForgetStates();
    // Every object the engine still tracks goes while its device does; the 2D kit lets go of
    // its quads and textures first.
    vekReleaseKitResources();
    DestroyAllTrackedObjects();
    m_engine.Release();
    // Inactive afterwards, so a later WM_PAINT does not present.
    m_engine.m_viewports.m_active = 0;
    Unused12();
}

bool vekApp::Render()
{
    if (IsActive() && m_current)
        return m_current->Render();
    return true;
}

// The viewports are cleared before the device is re-created. Viewport 0 is then installed over the
// whole new back buffer with camera 0 and clear colour 0.
bool vekApp::ResetDevice()
{
    m_engine.m_viewports.Reset();
    if (!m_engine.RestoreDevice())
        return false;
    vekViewport v0;
    v0.x = 0;
    v0.y = 0;
    v0.width = m_engine.m_backBufferWidth;
    v0.height = m_engine.m_backBufferHeight;
    v0.cameraIndex = 0;
    v0.clearColour = 0;
    v0.active = 1;
    v0.order = 10;
    m_engine.m_viewports.Set(0, v0, true);
    return true;
}

bool vekApp::RestoreTextures() { return true; }

void vekApp::UpdateTimer(uint32_t time, bool useGivenTime) { m_engine.m_timer.Update(time, useGivenTime); }

bool vekApp::Frame()
{
    // Returns false when the queue holds WM_QUIT. Otherwise it returns false when the leaving
    // state had no next state or the next state's Enter failed.
    UpdateTimer(0, false);
    bool result = true;
    if (IsActive() && m_current) {
        m_current->Update();
        if (m_current->m_leave) {
            // This frame's key presses were the state's that leaves: the one entered, whose entry
            // may update it, sees only later presses.
            m_engine.m_input.TakeKeyPresses();
            m_current->Leave();
            // States follow list order. Leaving the tail leaves no current state, so later frames
            // update nothing.
            m_current = m_current->m_next;
            if (m_current) {
                // Viewport 0 goes back to camera 0 before the new state enters.
                m_engine.m_viewports.m_viewports[0].cameraIndex = 0;
                if (!m_current->Enter())
                    result = false;
            } else {
                result = false;
            }
            m_engine.m_timer.Reset(30.0f, 0, false);
        }
    }
    // Input is polled only when no quit message was seen.
    if (!PumpMessages())
        return false;
    m_engine.m_input.Update();
    return result;
}

// Drains the waiting messages. WM_QUIT, posted by the WM_DESTROY handler, stops the drain and
// leaves any later messages queued.
bool vekApp::PumpMessages()
{
    win32::MSG msg;
    while (win32::PeekMessageA(&msg, nullptr, 0, 0, win32::PM_REMOVE)) {
        if (msg.message == win32::WM_QUIT)
            return false;
        win32::TranslateMessage(&msg);
        win32::DispatchMessageA(&msg);
    }
    return true;
}

// Registers the class and makes a 640 by 480 window, centred on the desktop, with no resize border
// or maximise box. Example: on a 1920 by 1080 desktop the window starts at 640, 300.
win32::HWND vekApp::CreateAppWindow(win32::HINSTANCE instance, bool)
{
    win32::WNDCLASSA wc;
    wc.style = win32::CS_VREDRAW | win32::CS_HREDRAW | win32::CS_DBLCLKS;
    wc.lpfnWndProc = vekAppWndProc;
    wc.hInstance = instance;
    wc.hIcon = win32::LoadIconA(instance, "APP_ICON");
    wc.hCursor = win32::LoadCursorA(nullptr, win32::IDC_ARROW);
    wc.lpszClassName = "vek_Class";
    if (!win32::RegisterClassA(wc))
        return nullptr;
    const int sw = win32::GetDesktopDeviceCaps(win32::HORZRES);
    const int sh = win32::GetDesktopDeviceCaps(win32::VERTRES);
    return win32::CreateWindowA("vek_Class", "vek_App",
                                win32::WS_OVERLAPPED | win32::WS_CAPTION | win32::WS_SYSMENU | win32::WS_MINIMIZEBOX,
                                (sw - 640) / 2, (sh - 480) / 2, 640, 480, nullptr, nullptr, instance);
}

win32::LRESULT vekApp::WindowProc(win32::HWND window, win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam)
{
    using namespace win32;
    switch (message) {
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    // In a window, WM_PAINT presents the last frame while the application is active and returns
    // without default handling. Full screen falls through to DefWindowProcA.
    case WM_PAINT:
        if (!m_engine.m_fullScreen) {
            if (IsActive())
                m_engine.Present();
            return 0;
        }
        break;
    // Shutdown runs while the window still exists, so the device is released first. WM_DESTROY
    // then posts the quit message that ends PumpMessages.
    case WM_CLOSE:
        Shutdown();
        DestroyWindow(window);
        return 0;
    case WM_ACTIVATEAPP:
        // wParam 1 means activation. A full-screen device is re-created then, and the cursor
        // visibility is applied again from the viewports' flag. Deactivation leaves the active
        // flag as it is.
        if (wParam == 1 && m_engine.m_fullScreen) {
            m_engine.RestoreDevice();
            ShowCursor(m_engine.m_viewports.m_cursorVisible != 0);
        }
        if (wParam == 1)
            m_engine.m_viewports.m_active = 1;
        break;
    // Maps client coordinates to back-buffer coordinates anchored at the bottom-right corner.
    // Example: with a back buffer of 800 by 600 and a client area of 640 by 480, the point 10, 20
    // gives 10+800-640-1 = 169 and 20+600-480-1 = 139.
    case WM_MOUSEMOVE: {
        RECT rc{};
        GetClientRect(window, &rc);
        // Coordinates are sign-extended from 16 bits, so positions left of or above the client
        // area stay negative.
        const int x = static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam)));
        const int y = static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lParam)));
        m_engine.m_input.MouseMove(x + m_engine.m_backBufferWidth - rc.right - 1,
                                   y + m_engine.m_backBufferHeight - rc.bottom - 1);
        break;
    }
    case WM_LBUTTONDOWN:
        m_engine.m_input.LeftButtonDown();
        break;
    case WM_LBUTTONUP:
        m_engine.m_input.LeftButtonUp();
        break;
    case WM_LBUTTONDBLCLK:
        m_engine.m_input.LeftDoubleClick();
        break;
    case WM_RBUTTONDOWN:
        m_engine.m_input.RightButtonDown();
        break;
    case WM_RBUTTONUP:
        m_engine.m_input.RightButtonUp();
        break;
    case WM_RBUTTONDBLCLK:
        m_engine.m_input.RightDoubleClick();
        break;
    default:
        break;
    }
    // Mouse and button messages also reach DefWindowProcA after input has seen them.
    return DefWindowProcA(window, message, wParam, lParam);
}
