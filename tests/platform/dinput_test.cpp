/*
 * Checks a DirectInput-style device layer against an SDL virtual game controller with two axes and
 * twelve buttons. The fixture's SetUp brings up video and the SDL joystick subsystem, attaches and
 * opens the virtual controller, then creates the DirectInput object; TearDown undoes whichever of
 * those succeeded and resets the win32 layer. Open creates a device for the first attached game
 * controller and gives it the c_dfDIJoystick2 format, so every test reads DIJOYSTATE2 snapshots
 * driven by SDL's virtual axis and button setters.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "dinput/dinput.h"
#include "win32/win32.h"

namespace {

using namespace dinput;

// Enumeration callback: writes the instance GUID into the GUID that ctx points to, and stopping
// after that first call means Open gets the first attached controller.
BOOL TakeFirst(const DIDEVICEINSTANCE* inst, void* ctx)
{
    *static_cast<GUID*>(ctx) = inst->guidInstance;
    return DIENUM_STOP;
}

BOOL SetRange(const DIDEVICEOBJECTINSTANCE* obj, void* ctx)
{
    DIPROPRANGE r{};
    r.diph.dwSize = sizeof r;
    r.diph.dwHeaderSize = sizeof r.diph;
    // The property is addressed by this object's type id (DIPH_BYID), so each enumerated axis gets
    // the range -1000..1000, and continuing below lets every axis receive it.
    r.diph.dwObj = obj->dwType;
    r.diph.dwHow = DIPH_BYID;
    r.lMin = -1000;
    r.lMax = 1000;
    static_cast<Device*>(ctx)->SetProperty(DIPROP_RANGE, &r.diph);
    return DIENUM_CONTINUE;
}

win32::LRESULT Proc(win32::HWND w, win32::UINT m, win32::WPARAM wp, win32::LPARAM lp)
{
    return win32::DefWindowProcA(w, m, wp, lp);
}

class ControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(win32::EnsureVideo());
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
        // Two axes, twelve buttons and no hats, the counts GetCapabilities later reports; a
        // negative index means failure, hence the SDL_GetError message.
        index_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 12, 0);
        ASSERT_GE(index_, 0) << SDL_GetError();
        handle_ = SDL_JoystickOpen(index_);
        ASSERT_NE(handle_, nullptr);
        ASSERT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, &di_), DI_OK);
    }
    void TearDown() override
    {
        // Each release is guarded because an ASSERT in SetUp may have stopped early, and
        // UnpluggingEndsReacquisition detaches the controller itself and clears handle_ and
        // index_.
        if (di_)
            di_->Release();
        if (handle_)
            SDL_JoystickClose(handle_);
        if (index_ >= 0)
            SDL_JoystickDetachVirtual(index_);
        win32::ResetForTests();
    }
    Device* Open()
    {
        GUID guid;
        di_->EnumDevices(DI8DEVCLASS_GAMECTRL, TakeFirst, &guid, DIEDFL_ATTACHEDONLY);
        Device* d = nullptr;
        // EXPECT rather than ASSERT, since gtest's ASSERT macros work only in functions returning
        // void.
        EXPECT_EQ(di_->CreateDevice(guid, &d), DI_OK);
        EXPECT_EQ(d->SetDataFormat(&c_dfDIJoystick2), DI_OK);
        return d;
    }
    int index_ = -1;
    SDL_Joystick* handle_ = nullptr;
    DirectInput* di_ = nullptr;
};

TEST_F(ControllerTest, AxesScaleToTheSetRangeAndButtonsRead)
{
    Device* d = Open();
    ASSERT_EQ(d->SetCooperativeLevel(nullptr, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND), DI_OK);
    DIDEVCAPS caps;
    ASSERT_EQ(d->GetCapabilities(&caps), DI_OK);
    EXPECT_EQ(caps.dwAxes, 2u);
    EXPECT_EQ(caps.dwButtons, 12u);
    EXPECT_EQ(caps.dwFlags & DIDC_POLLEDDEVICE, 0u);
    d->EnumObjects(SetRange, d, DIDFT_AXIS);
    ASSERT_EQ(d->Acquire(), DI_OK);

    // SDL's extremes map onto the set range: -32768 reads as lMin -1000 and 32767 as lMax 1000.
    SDL_JoystickSetVirtualAxis(handle_, 0, -32768);
    SDL_JoystickSetVirtualAxis(handle_, 1, 32767);
    SDL_JoystickSetVirtualButton(handle_, 2, 1);
    SDL_JoystickUpdate();
    DIJOYSTATE2 s;
    // The capabilities carry no polling flag, so Poll has nothing to do and returns DI_NOEFFECT.
    ASSERT_EQ(d->Poll(), DI_NOEFFECT);
    ASSERT_EQ(d->GetDeviceState(sizeof s, &s), DI_OK);
    EXPECT_EQ(s.lX, -1000);
    EXPECT_EQ(s.lY, 1000);
    EXPECT_EQ(s.rgbButtons[2], 0x80);
    EXPECT_EQ(s.rgbButtons[0], 0);
    d->Release();
}

TEST_F(ControllerTest, ForegroundDeviceIsNotAcquiredWithoutFocus)
{
    win32::WNDCLASSA wc;
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "pad_test";
    win32::RegisterClassA(wc);
    win32::HWND w = win32::CreateWindowA("pad_test", "t", win32::WS_POPUP, 0, 0, 8, 8, nullptr, nullptr, nullptr);
    Device* d = Open();
    ASSERT_EQ(d->SetCooperativeLevel(w, DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    // The window is hidden, so it has no focus.
    EXPECT_EQ(d->Acquire(), DIERR_OTHERAPPHASPRIO);
    DIJOYSTATE2 s;
    EXPECT_TRUE(FAILED(d->GetDeviceState(sizeof s, &s)));
    d->Release();
}

TEST_F(ControllerTest, UnpluggingEndsReacquisition)
{
    Device* d = Open();
    d->SetCooperativeLevel(nullptr, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
    ASSERT_EQ(d->Acquire(), DI_OK);
    // The fields are cleared so TearDown does not close or detach the controller a second time.
    SDL_JoystickClose(handle_);
    handle_ = nullptr;
    SDL_JoystickDetachVirtual(index_);
    index_ = -1;
    EXPECT_EQ(d->Poll(), DIERR_INPUTLOST);
    // A retry loop on DIERR_INPUTLOST ends: acquiring an unplugged controller says so.
    EXPECT_EQ(d->Acquire(), DIERR_UNPLUGGED);
    d->Release();
}

} // namespace
