// One game controller over SDL's joystick API, shaped as the DirectInput 8 calls the engine's
// input makes: enumerate attached game controllers, open one, read its capabilities, set axis
// ranges, acquire, poll and read its state.
#pragma once

#include <cstdint>

#include "win32/win32.h"

namespace dinput {

using HRESULT = int32_t;
using DWORD = uint32_t;
using LONG = int32_t;
using BOOL = int;

constexpr HRESULT DI_OK = 0;
constexpr HRESULT DI_NOEFFECT = 1;
constexpr HRESULT E_FAIL_ = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT DIERR_INVALIDPARAM = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT DIERR_NOTINITIALIZED = static_cast<HRESULT>(0x80070015u);
constexpr HRESULT DIERR_DEVICENOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT DIERR_INPUTLOST = static_cast<HRESULT>(0x8007001Eu);
constexpr HRESULT DIERR_NOTACQUIRED = static_cast<HRESULT>(0x8007000Cu);
constexpr HRESULT DIERR_OTHERAPPHASPRIO = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT DIERR_UNPLUGGED = static_cast<HRESULT>(0x80040209u);
// Failure is a negative code, meaning the high-bit values above; DI_OK and DI_NOEFFECT both count
// as success.
inline bool FAILED(HRESULT hr) { return hr < 0; }
inline bool SUCCEEDED(HRESULT hr) { return hr >= 0; }

constexpr DWORD DIRECTINPUT_VERSION = 0x0800;
constexpr DWORD DI8DEVCLASS_GAMECTRL = 4;
constexpr DWORD DIEDFL_ATTACHEDONLY = 0x1;
// Callbacks return DIENUM_STOP to end an enumeration early; every other value continues it.
constexpr BOOL DIENUM_STOP = 0;
constexpr BOOL DIENUM_CONTINUE = 1;
constexpr DWORD DISCL_EXCLUSIVE = 0x1;
constexpr DWORD DISCL_NONEXCLUSIVE = 0x2;
constexpr DWORD DISCL_FOREGROUND = 0x4;
constexpr DWORD DISCL_BACKGROUND = 0x8;
constexpr DWORD DIDC_ATTACHED = 0x1;
constexpr DWORD DIDC_POLLEDDEVICE = 0x2;
// Type bits of an object id; EnumObjects places the object's index above them, from bit 8.
constexpr DWORD DIDFT_AXIS = 0x3;
constexpr DWORD DIDFT_BUTTON = 0xC;
constexpr DWORD DIPH_DEVICE = 0;
constexpr DWORD DIPH_BYID = 2;

// Identifies an attached controller (SDL's device index at enumeration time).
struct GUID
{
    // Negative by default, which CreateDevice rejects as an unknown device.
    int32_t deviceIndex = -1;
};

struct DIDEVICEINSTANCE
{
    GUID guidInstance;
    char tszInstanceName[260] = {};
    char tszProductName[260] = {};
};

struct DIDEVICEOBJECTINSTANCE
{
    DWORD dwType = 0; // object id: axis or button number in bits 8-23, type in the low byte
    // Byte offset of this object's value within DIJOYSTATE2.
    DWORD dwOfs = 0;
    char tszName[260] = {};
};

struct DIDEVCAPS
{
    // GetCapabilities resets the whole struct, so this is always sizeof(DIDEVCAPS) on return.
    DWORD dwSize = sizeof(DIDEVCAPS);
    DWORD dwFlags = 0;
    DWORD dwDevType = 0;
    DWORD dwAxes = 0;
    DWORD dwButtons = 0;
    DWORD dwPOVs = 0;
};

struct DIPROPHEADER
{
    DWORD dwSize;
    DWORD dwHeaderSize;
    DWORD dwObj;
    // DIPH_DEVICE applies the property to all axes; DIPH_BYID applies it to the axis whose id is
    // in dwObj.
    DWORD dwHow;
};

struct DIPROPRANGE
{
    // The header must come first, because SetProperty reaches lMin and lMax by casting the header
    // pointer.
    DIPROPHEADER diph;
    LONG lMin;
    LONG lMax;
};

enum class Property { Range };
inline constexpr Property DIPROP_RANGE = Property::Range;

// The state block of a joystick (the layout of the extended joystick state).
struct DIJOYSTATE2
{
    // Member order and size are fixed. The offsets from EnumObjects (axes from 0, buttons from 48)
    // and the exact-size check in GetDeviceState depend on them.
    LONG lX, lY, lZ;
    LONG lRx, lRy, lRz;
    LONG rglSlider[2];
    DWORD rgdwPOV[4];
    // 0x80 for a pressed button, 0 otherwise.
    uint8_t rgbButtons[128];
    LONG lVX, lVY, lVZ, lVRx, lVRy, lVRz;
    LONG rglVSlider[2];
    LONG lAX, lAY, lAZ, lARx, lARy, lARz;
    LONG rglASlider[2];
    LONG lFX, lFY, lFZ, lFRx, lFRy, lFRz;
    LONG rglFSlider[2];
};

struct DataFormat
{
    int id;
};
extern const DataFormat c_dfDIJoystick2;

// Call order: SetDataFormat, optionally SetCooperativeLevel, then Acquire, then Poll or
// GetDeviceState. Release deletes the device.
class Device
{
public:
    explicit Device(int deviceIndex);
    ~Device();
    HRESULT SetDataFormat(const DataFormat* format);
    HRESULT SetCooperativeLevel(win32::HWND window, DWORD flags);
    HRESULT GetCapabilities(DIDEVCAPS* caps);
    HRESULT EnumObjects(BOOL (*callback)(const DIDEVICEOBJECTINSTANCE*, void*), void* context, DWORD flags);
    HRESULT SetProperty(Property property, const DIPROPHEADER* header);
    HRESULT Acquire();
    HRESULT Unacquire();
    HRESULT Poll();
    HRESULT GetDeviceState(DWORD size, void* state);
    DWORD Release();

private:
    bool Attached() const;
    bool WindowHasFocus() const;
    LONG Scale(int axis, int16_t raw) const;

    // Typed void* so that this header needs no SDL include; the source casts it back.
    void* joystick_ = nullptr; // SDL_Joystick
    int32_t instanceId_ = -1;
    bool formatSet_ = false;
    // Cleared by Unacquire, and by Poll when the controller or foreground focus is lost.
    bool acquired_ = false;
    bool foreground_ = false;
    win32::HWND window_ = nullptr;
    // Indexed by axis in the order lX, lY, lZ, lRx, lRy, lRz, slider 0, slider 1; SetProperty
    // keeps each minimum below its maximum.
    LONG rangeMin_[8];
    LONG rangeMax_[8];
};

// Holds no state: each call goes straight to SDL, and Release deletes the object.
class DirectInput
{
public:
    HRESULT EnumDevices(DWORD deviceClass, BOOL (*callback)(const DIDEVICEINSTANCE*, void*), void* context,
                        DWORD flags);
    HRESULT CreateDevice(const GUID& guid, Device** device);
    DWORD Release();
};

HRESULT DirectInput8Create(win32::HINSTANCE instance, DWORD version, DirectInput** out);

} // namespace dinput
