// The engine's application base: the window and its procedure, the message pump, the list of
// states (screens) and the frame loop.
#pragma once

#include <cstdint>
#include <vector>

#include "ivek.h"
#include "win32/win32.h"

class vekScene;
struct vekDeviceSettings;

class vekApp
{
public:
    vekApp();
    virtual ~vekApp();

    virtual bool Create(vekDeviceSettings& settings);
    virtual void Shutdown();
    virtual bool Resume();
    virtual void Pause();
    virtual bool Frame();
    virtual void Unused6(int) {}
    virtual bool Render();
    virtual bool ResetDevice();
    virtual bool RestoreTextures();
    virtual void UpdateTimer(uint32_t time, bool useGivenTime);
    virtual win32::HWND CreateAppWindow(win32::HINSTANCE instance, bool flag);
    virtual void Unused12() {}
    virtual bool PumpMessages();
    virtual win32::LRESULT WindowProc(win32::HWND window, win32::UINT message, win32::WPARAM wParam,
                                      win32::LPARAM lParam);

    bool AddState(int32_t id, vekScene* state);
    int StateCount() const { return m_stateCount; }
    vekScene* StateAt(int index) const;
    vekScene* CurrentState() const { return m_current; }
    bool IsActive() const { return m_engine.m_viewports.m_active != 0; }

    ivekEngine m_engine;

protected:
    void ForgetStates();

    // The state list, linked through each state's own previous and next links; it does not own
    // the states.
    int m_stateCount = 0;
    vekScene* m_stateHead = nullptr;
    vekScene* m_stateTail = nullptr;
    std::vector<int32_t> m_stateIds; // one id per state in list order, grown 10 at a time
    vekScene* m_current = nullptr;
    win32::HWND m_window = nullptr;
};

extern vekApp* g_vekApp;

win32::LRESULT vekAppWndProc(win32::HWND window, win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam);
