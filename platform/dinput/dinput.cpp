/*
 * Implements the DirectInput 8 joystick calls on top of SDL's joystick subsystem.
 * DirectInput8Create starts the subsystem and returns a stateless factory. The factory's
 * EnumDevices lists SDL's joysticks by index, and its CreateDevice opens one of them as a Device.
 * A Device expects SetDataFormat with c_dfDIJoystick2, and optionally SetCooperativeLevel, before
 * Acquire. GetDeviceState then polls for loss of the controller or of window focus, and fills a
 * DIJOYSTATE2 from SDL's current axis and button values, scaled into the per-axis ranges that
 * SetProperty sets. Both classes end with Release, which deletes the object outright.
 */
#include "dinput/dinput.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace dinput {

// SetDataFormat compares formats by address, so only this object is accepted; its id is not read
// there.
const DataFormat c_dfDIJoystick2{2};

namespace {

// True when the joystick subsystem is already up or starts now; SDL_InitSubSystem reports success
// with 0.
bool EnsureJoysticks()
{
    if (SDL_WasInit(SDL_INIT_JOYSTICK))
        return true;
    return SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
}

} // namespace

HRESULT DirectInput8Create(win32::HINSTANCE, DWORD version, DirectInput** out)
{
    // A null out is rejected; otherwise *out is nulled first, so every later failure leaves the
    // caller holding null.
    if (!out)
        return DIERR_INVALIDPARAM;
    *out = nullptr;
    if (version != DIRECTINPUT_VERSION)
        return DIERR_INVALIDPARAM;
    if (!EnsureJoysticks())
        return DIERR_NOTINITIALIZED;
    *out = new DirectInput;
    return DI_OK;
}

HRESULT DirectInput::EnumDevices(DWORD deviceClass, BOOL (*callback)(const DIDEVICEINSTANCE*, void*), void* context,
                                 DWORD)
{
    if (!callback)
        return DIERR_INVALIDPARAM;
    // Other classes succeed with no callback made. The flags argument is not read, so every
    // joystick SDL counts is offered.
    if (deviceClass != DI8DEVCLASS_GAMECTRL)
        return DI_OK;
    SDL_JoystickUpdate();
    const int n = SDL_NumJoysticks();
    for (int i = 0; i < n; i++) {
        DIDEVICEINSTANCE inst;
        // The instance GUID carries only the SDL device index, which CreateDevice checks against
        // the joystick count at the time of that later call.
        inst.guidInstance.deviceIndex = i;
        const char* name = SDL_JoystickNameForIndex(i);
        // Names longer than 259 characters are cut by snprintf; a null SDL name becomes
        // "Controller".
        snprintf(inst.tszInstanceName, sizeof inst.tszInstanceName, "%s", name ? name : "Controller");
        snprintf(inst.tszProductName, sizeof inst.tszProductName, "%s", name ? name : "Controller");
        // DIENUM_STOP (0) ends the listing early; any other return continues it.
        if (callback(&inst, context) == DIENUM_STOP)
            break;
    }
    return DI_OK;
}

HRESULT DirectInput::CreateDevice(const GUID& guid, Device** device)
{
    if (!device)
        return DIERR_INVALIDPARAM;
    *device = nullptr;
    // An index that was valid at enumeration but is not now is rejected. An index in range whose
    // open fails still yields a Device, which then reports itself unattached.
    if (guid.deviceIndex < 0 || guid.deviceIndex >= SDL_NumJoysticks())
        return DIERR_DEVICENOTREG;
    *device = new Device(guid.deviceIndex);
    return DI_OK;
}

DWORD DirectInput::Release()
{
    // There is no reference count: a single Release deletes the factory, and any further use of
    // the pointer is invalid.
    delete this;
    return 0;
}

Device::Device(int deviceIndex)
{
    SDL_Joystick* j = SDL_JoystickOpen(deviceIndex);
    joystick_ = j;
    // instanceId_ is -1 when SDL could not open the device.
    instanceId_ = j ? SDL_JoystickInstanceID(j) : -1;
    for (int i = 0; i < 8; i++) {
        rangeMin_[i] = 0;
        // Each axis defaults to 0..65535 until SetProperty changes it; an axis SDL lacks is later
        // reported at the midpoint, 32767.
        rangeMax_[i] = 65535;
    }
}

Device::~Device()
{
    if (joystick_)
        SDL_JoystickClose(static_cast<SDL_Joystick*>(joystick_));
}

DWORD Device::Release()
{
    delete this;
    return 0;
}

bool Device::Attached() const
{
    // A device that failed to open is never attached.
    if (!joystick_)
        return false;
    // Refreshes SDL's joystick state so that the attachment flag is current.
    SDL_JoystickUpdate();
    return SDL_JoystickGetAttached(static_cast<SDL_Joystick*>(joystick_)) == SDL_TRUE;
}

bool Device::WindowHasFocus() const
{
    // A window with no SDL window behind it counts as unfocused, so a foreground device then
    // cannot be acquired.
    SDL_Window* w = win32::SdlWindowOf(window_);
    if (!w)
        return false;
    return (SDL_GetWindowFlags(w) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

HRESULT Device::SetDataFormat(const DataFormat* format)
{
    // Rejected while acquired, so the format stays fixed for the whole acquisition.
    if (format != &c_dfDIJoystick2)
        return DIERR_INVALIDPARAM;
    if (acquired_)
        return DIERR_INVALIDPARAM;
    formatSet_ = true;
    return DI_OK;
}

HRESULT Device::SetCooperativeLevel(win32::HWND window, DWORD flags)
{
    // The window is checked only for foreground use; with any other flags, the device is stored as
    // non-foreground.
    if ((flags & DISCL_FOREGROUND) && !win32::IsWindow(window))
        return DIERR_INVALIDPARAM;
    window_ = window;
    foreground_ = (flags & DISCL_FOREGROUND) != 0;
    return DI_OK;
}

HRESULT Device::GetCapabilities(DIDEVCAPS* caps)
{
    if (!caps)
        return DIERR_INVALIDPARAM;
    SDL_Joystick* j = static_cast<SDL_Joystick*>(joystick_);
    *caps = DIDEVCAPS();
    // SDL delivers the controller's changes as they come: the device is not a polled one.
    caps->dwFlags = Attached() ? DIDC_ATTACHED : 0;
    // Counts are capped at the slots DIJOYSTATE2 has: 8 axes, 128 buttons, 4 POVs. A negative SDL
    // error count becomes 0, as does a missing joystick.
    caps->dwAxes = j ? static_cast<DWORD>(std::clamp(SDL_JoystickNumAxes(j), 0, 8)) : 0;
    caps->dwButtons = j ? static_cast<DWORD>(std::clamp(SDL_JoystickNumButtons(j), 0, 128)) : 0;
    caps->dwPOVs = j ? static_cast<DWORD>(std::clamp(SDL_JoystickNumHats(j), 0, 4)) : 0;
    return DI_OK;
}

HRESULT Device::EnumObjects(BOOL (*callback)(const DIDEVICEOBJECTINSTANCE*, void*), void* context, DWORD flags)
{
    if (!callback)
        return DIERR_INVALIDPARAM;
    DIDEVCAPS caps;
    GetCapabilities(&caps);
    if (flags & DIDFT_AXIS) {
        for (DWORD a = 0; a < caps.dwAxes; a++) {
            DIDEVICEOBJECTINSTANCE o;
            // Object id: the type sits in the low byte and the index from bit 8. Axis 2 gives
            // 0x203, which SetProperty decodes back to axis 2.
            o.dwType = DIDFT_AXIS | (a << 8);
            // Byte offset of the axis's LONG in DIJOYSTATE2: axis 0 at 0 (lX) up to axis 7 at 28
            // (rglSlider[1]), the same order GetDeviceState fills.
            o.dwOfs = a * 4;
            snprintf(o.tszName, sizeof o.tszName, "Axis %u", a);
            if (callback(&o, context) == DIENUM_STOP)
                return DI_OK;
        }
    }
    if (flags & DIDFT_BUTTON) {
        for (DWORD b = 0; b < caps.dwButtons; b++) {
            DIDEVICEOBJECTINSTANCE o;
            o.dwType = DIDFT_BUTTON | (b << 8);
            // rgbButtons starts at byte 48, after the 8 LONG axes (32 bytes) and the 4 POV DWORDs
            // (16 bytes).
            o.dwOfs = 48 + b;
            snprintf(o.tszName, sizeof o.tszName, "Button %u", b);
            if (callback(&o, context) == DIENUM_STOP)
                return DI_OK;
        }
    }
    return DI_OK;
}

HRESULT Device::SetProperty(Property property, const DIPROPHEADER* header)
{
    if (!header || property != Property::Range)
        return DIERR_INVALIDPARAM;
    // Reads the header as the first member of a DIPROPRANGE; an empty or inverted range is
    // refused.
    const auto* range = reinterpret_cast<const DIPROPRANGE*>(header);
    if (range->lMin >= range->lMax)
        return DIERR_INVALIDPARAM;
    if (header->dwHow == DIPH_DEVICE) {
        for (int i = 0; i < 8; i++) {
            rangeMin_[i] = range->lMin;
            rangeMax_[i] = range->lMax;
        }
        return DI_OK;
    }
    // Both low type bits must be set, so a button id (low byte 0xC) fails here.
    if (header->dwHow != DIPH_BYID || (header->dwObj & DIDFT_AXIS) != DIDFT_AXIS)
        return DIERR_INVALIDPARAM;
    const DWORD axis = (header->dwObj >> 8) & 0xFFFF;
    if (axis >= 8)
        return DIERR_INVALIDPARAM;
    rangeMin_[axis] = range->lMin;
    rangeMax_[axis] = range->lMax;
    return DI_OK;
}

HRESULT Device::Acquire()
{
    // The order of checks matters: format first, then attachment, then focus. A repeat Acquire
    // only reports DI_NOEFFECT.
    if (!formatSet_)
        return DIERR_INVALIDPARAM;
    // An unplugged controller is gone for good: a distinct result, so callers that retry while
    // the input is lost do not retry forever.
    if (!Attached())
        return DIERR_UNPLUGGED;
    if (foreground_ && !WindowHasFocus())
        return DIERR_OTHERAPPHASPRIO;
    if (acquired_)
        return DI_NOEFFECT;
    acquired_ = true;
    return DI_OK;
}

HRESULT Device::Unacquire()
{
    if (!acquired_)
        return DI_NOEFFECT;
    acquired_ = false;
    return DI_OK;
}

HRESULT Device::Poll()
{
    // Loss of the controller drops the acquisition, so Acquire must succeed again before the next
    // read.
    if (!Attached()) {
        acquired_ = false;
        return DIERR_INPUTLOST;
    }
    if (foreground_ && !WindowHasFocus()) {
        // Leaving the foreground loses the exclusive acquisition.
        if (acquired_) {
            acquired_ = false;
            return DIERR_INPUTLOST;
        }
        return DIERR_NOTACQUIRED;
    }
    if (!acquired_)
        return DIERR_NOTACQUIRED;
    // Success here is DI_NOEFFECT, a positive code that FAILED does not flag.
    return DI_NOEFFECT;
}

LONG Device::Scale(int axis, int16_t raw) const
{
    // Maps raw -32768..32767 onto 0..1, then onto the axis range, rounding half away from zero.
    // With the default 0..65535, raw 0 gives t ≈ 0.500008 and 32768. With -1000..1000, raw 0 gives
    // 0.015, which rounds to 0.
    const double t = (static_cast<double>(raw) + 32768.0) / 65535.0;
    const double v = rangeMin_[axis] + t * (static_cast<double>(rangeMax_[axis]) - rangeMin_[axis]);
    return static_cast<LONG>(v < 0 ? v - 0.5 : v + 0.5);
}

HRESULT Device::GetDeviceState(DWORD size, void* out)
{
    // The buffer must be exactly one DIJOYSTATE2. A failed Poll result is returned unchanged,
    // before the buffer is touched.
    if (!out || size != sizeof(DIJOYSTATE2))
        return DIERR_INVALIDPARAM;
    HRESULT hr = Poll();
    if (FAILED(hr))
        return hr;
    auto* s = static_cast<DIJOYSTATE2*>(out);
    // Zeroing leaves every field not written below at 0, including buttons SDL lacks and the
    // velocity, acceleration and force blocks.
    memset(s, 0, sizeof *s);
    SDL_Joystick* j = static_cast<SDL_Joystick*>(joystick_);
    // SDL axis a fills slot a; axes SDL lacks get the midpoint of their range.
    LONG* axes[8] = {&s->lX, &s->lY, &s->lZ, &s->lRx, &s->lRy, &s->lRz, &s->rglSlider[0], &s->rglSlider[1]};
    const int na = std::min(SDL_JoystickNumAxes(j), 8);
    for (int a = 0; a < 8; a++)
        *axes[a] = a < na ? Scale(a, SDL_JoystickGetAxis(j, a)) : (rangeMin_[a] + rangeMax_[a]) / 2;
    const int nb = std::min(SDL_JoystickNumButtons(j), 128);
    for (int b = 0; b < nb; b++)
        s->rgbButtons[b] = SDL_JoystickGetButton(j, b) ? 0x80 : 0;
    for (int p = 0; p < 4; p++)
        s->rgdwPOV[p] = 0xFFFFFFFF;
    return DI_OK;
}

} // namespace dinput
