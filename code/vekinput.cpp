/*
 * Turns Windows mouse messages, keyboard polls and a DirectInput game controller into per-frame
 * key records and mouse state. Mouse messages arrive between frames through MouseMove and the
 * button handlers, which only set flags. UpdateMouse then decides what the frame shows, holding a
 * quick click's release back one update. Keyboard and controller polling each write a raw state
 * per key record, the controller after the keyboard, and UpdateKeyStates turns raw states into
 * pressed, held and released. vekDirectInput::Update runs these steps in that order once a frame,
 * and Init must come first to bind keys and open the controller.
 */
#include "vekinput.h"

#include "dinput/dinput.h"
#include "win32/win32.h"

win32::HWND vekAppWindow();

vekInput::vekInput()
{
    for (auto& k : m_keys) {
        k.code = -1;
        k.rawState = -1;
    }
    m_mouse.keyboardEmulation = 0;
}

bool vekInput::Init()
{
    // Shutdown is virtual, so in a vekDirectInput this also releases any controller and
    // DirectInput object left from an earlier Init.
    Shutdown();
    vekMouseState& m = m_mouse;
    m.x = m.y = m.dx = m.dy = 0;
    m.moved = m.leftChanged = m.rightChanged = 0;
    m.leftPressed = m.leftHeld = m.leftReleased = m.leftDoubleClick = 0;
    m.rightPressed = m.rightHeld = m.rightReleased = m.rightDoubleClick = 0;
    return true;
}

void vekInput::Shutdown()
{
    m_controllerPresent = 0;
    vekMouseState& m = m_mouse;
    m.leftPressed = m.leftHeld = m.leftReleased = m.leftDoubleClick = 0;
    m.rightPressed = m.rightHeld = m.rightReleased = m.rightDoubleClick = 0;
    m_leftEvents = vekButtonEvents();
    m_rightEvents = vekButtonEvents();
}

void vekInput::Update() { UpdateMouse(); }

void vekInput::MouseMove(int x, int y)
{
    vekMouseState& m = m_mouse;
    // The first move since the last update starts the deltas from zero, and later moves add up.
    // With x at 10 at the update, moves to 15 and then 12 give dx 5 and then 2.
    if (!m.moved)
        m.dx = m.dy = 0;
    m.dx += x - m.x;
    m.dy += y - m.y;
    m.x = x;
    m.y = y;
    m.moved = 1;
}

namespace {

// References to one button's bytes in the mouse state, so the same helpers serve the left and the
// right button.
struct ButtonBytes
{
    uint8_t& pressed;
    uint8_t& held;
    uint8_t& released;
    uint8_t& doubleClick;
    uint8_t& changed;
};

ButtonBytes LeftBytes(vekMouseState& m)
{
    return {m.leftPressed, m.leftHeld, m.leftReleased, m.leftDoubleClick, m.leftChanged};
}

ButtonBytes RightBytes(vekMouseState& m)
{
    return {m.rightPressed, m.rightHeld, m.rightReleased, m.rightDoubleClick, m.rightChanged};
}

void ButtonDown(const ButtonBytes& b)
{
    b.pressed = b.held = 1;
    b.released = 0;
    b.changed = 1;
}

void ButtonUp(const ButtonBytes& b)
{
    // A release only counts for a button that was held, so an up message with no matching down
    // sets no released flag.
    if (b.held)
        b.released = 1;
    b.pressed = b.held = 0;
    b.changed = 1;
}

void TakeDown(vekButtonEvents& events, const ButtonBytes& b)
{
    // Down again before a held-back release was shown: the button simply stays down.
    events.upDeferred = 0;
    events.upPending = 0;
    events.wentDown = 1;
    ButtonDown(b);
}

void TakeUp(vekButtonEvents& events, const ButtonBytes& b)
{
    // An up after a down in the same interval between updates is kept pending, so the press is
    // still shown for one update. Otherwise the button is released at once.
    if (events.wentDown)
        events.upPending = 1;
    else
        ButtonUp(b);
}

// Shows a release held back from the update before; then holds back this update's.
void ShowHeldBackRelease(vekButtonEvents& events, const ButtonBytes& b)
{
    if (events.upDeferred)
        ButtonUp(b);
    events.upDeferred = 0;
}

// Runs at the end of an update. A pending release becomes deferred, to be shown at the start of
// the next update, and the next interval starts with no down seen.
void HoldBackRelease(vekButtonEvents& events)
{
    events.upDeferred = events.upPending;
    events.upPending = 0;
    events.wentDown = 0;
}

} // namespace

void vekInput::LeftButtonDown() { TakeDown(m_leftEvents, LeftBytes(m_mouse)); }

void vekInput::LeftButtonUp() { TakeUp(m_leftEvents, LeftBytes(m_mouse)); }

void vekInput::LeftDoubleClick()
{
    TakeDown(m_leftEvents, LeftBytes(m_mouse));
    // The double-click flag is set after TakeDown and, like pressed, lasts one update.
    m_mouse.leftDoubleClick = 1;
}

void vekInput::RightButtonDown() { TakeDown(m_rightEvents, RightBytes(m_mouse)); }

void vekInput::RightButtonUp() { TakeUp(m_rightEvents, RightBytes(m_mouse)); }

void vekInput::RightDoubleClick()
{
    TakeDown(m_rightEvents, RightBytes(m_mouse));
    m_mouse.rightDoubleClick = 1;
}

void vekInput::TakeKeyPresses()
{
    for (auto& k : m_keys)
        k.pressed = 0;
}

void vekInput::UpdateMouse()
{
    vekMouseState& m = m_mouse;
    // Deferred releases are shown first because ButtonUp marks the button changed, which keeps the
    // released flag from being cleared below. For a click between two updates, the first update
    // shows pressed and held and the second shows released.
    ShowHeldBackRelease(m_leftEvents, LeftBytes(m));
    ShowHeldBackRelease(m_rightEvents, RightBytes(m));
    if (!m.moved)
        m.dx = m.dy = 0;
    // Pressed, released and double-click flags last one update: with no new button message since
    // the last update they are cleared.
    if (!m.leftChanged)
        m.leftPressed = m.leftReleased = m.leftDoubleClick = 0;
    if (!m.rightChanged)
        m.rightPressed = m.rightReleased = m.rightDoubleClick = 0;
    m.moved = m.leftChanged = m.rightChanged = 0;
    // Press position and drag start are taken where the button went down, and while it is held the
    // drag point follows the cursor.
    if (m.leftPressed) {
        m.pressX = m.dragX = m.x;
        m.pressY = m.dragY = m.y;
    }
    if (m.leftHeld) {
        m.dragX = m.x;
        m.dragY = m.y;
    }
    // This must come last, so that a release pending from this interval is deferred to the next
    // update after this one has shown the press.
    HoldBackRelease(m_leftEvents);
    HoldBackRelease(m_rightEvents);
}

void vekInput::PollKeyboard()
{
    // A key that went down and up again since the last poll counts as down for this one, so a
    // tap between two frames is not lost. Each key is asked once a poll: asking clears what
    // went down.
    constexpr int16_t kDownNow = static_cast<int16_t>(0x8000);
    constexpr int16_t kWentDown = 0x0001;
    constexpr int kVirtualKeys = 256;
    // asked holds each virtual key's answer for this poll, and isAsked marks which entries are
    // valid, since several records can share a key.
    int16_t asked[kVirtualKeys];
    bool isAsked[kVirtualKeys] = {};
    for (auto& k : m_keys) {
        if (k.code == -1) {
            k.rawState = -1;
            continue;
        }
        // KeyPart strips the button and controller-only bits, so a controller-only record has key
        // 0 and reads as up here. Codes outside 1 to 255 are never asked.
        const int key = k.KeyPart();
        bool down = false;
        if (key > 0 && key < kVirtualKeys) {
            if (!isAsked[key]) {
                asked[key] = win32::GetAsyncKeyState(key);
                isAsked[key] = true;
            }
            down = (asked[key] & (kDownNow | kWentDown)) != 0;
        }
        k.rawState = down ? 1 : 0;
        k.value = down ? k.onValue : k.offValue;
    }
}

void vekInput::UpdateKeyStates(float frameStep)
{
    for (auto& k : m_keys) {
        // Unbound records keep their states untouched.
        if (k.rawState == -1)
            continue;
        if (k.rawState == 1) {
            // Pressed is set only on the first update of a hold. After that heldTime grows by
            // frameStep, so with steps of 0.016 it reads 0, 0.016 and 0.032 over three updates.
            if (!k.held) {
                k.pressed = 1;
                k.heldTime = 0.0f;
            } else {
                k.pressed = 0;
                k.heldTime += frameStep;
            }
            k.released = 0;
            k.held = 1;
        } else {
            // Released is set only on the update after a hold ends, and heldTime goes back to 0
            // either way.
            if (k.held) {
                k.released = 1;
            } else {
                k.released = 0;
                k.heldTime = 0.0f;
            }
            k.pressed = k.held = 0;
            k.heldTime = 0.0f;
        }
    }
}

void vekDirectInput::SetDefaultKeys()
{
    static const int kTable[30] = {27,  13,  32,  38,  40,  37,  39,  38,  40,  37,  39,  38,  40, 37, 39,
                                   112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, -1, 38, 40};
    // Every record is reset to its defaults, which clears any state, and records from 30 on stay
    // unbound.
    for (int i = 0; i < kKeyCount; i++) {
        m_keys[i] = vekKeyRecord();
        m_keys[i].code = i < 30 ? kTable[i] : -1;
    }
}

vekDirectInput::~vekDirectInput() { Shutdown(); }

namespace {

dinput::BOOL TakeController(const dinput::DIDEVICEINSTANCE* instance, void* context)
{
    // The context carries the DirectInput object and the slot to fill. The first device that can
    // be created is stored and ends the enumeration, while a failed one moves on to the next.
    auto* self = static_cast<std::pair<dinput::DirectInput*, dinput::Device**>*>(context);
    dinput::Device* device = nullptr;
    if (dinput::FAILED(self->first->CreateDevice(instance->guidInstance, &device)) || !device)
        return dinput::DIENUM_CONTINUE;
    *self->second = device;
    return dinput::DIENUM_STOP;
}

dinput::BOOL RangeAxis(const dinput::DIDEVICEOBJECTINSTANCE* object, void* context)
{
    // Each axis is set to the range -1000 to 1000 by its object id, and UpdateController's
    // thresholds and its 0.001 scale depend on this range. The first failing result is stored in
    // the context and stops the enumeration.
    dinput::DIPROPRANGE range{};
    range.diph.dwSize = sizeof range;
    range.diph.dwHeaderSize = sizeof range.diph;
    range.diph.dwHow = dinput::DIPH_BYID;
    range.diph.dwObj = object->dwType;
    range.lMin = -1000;
    range.lMax = 1000;
    auto* result = static_cast<std::pair<dinput::Device*, dinput::HRESULT>*>(context);
    const dinput::HRESULT hr = result->first->SetProperty(dinput::DIPROP_RANGE, &range.diph);
    if (dinput::FAILED(hr)) {
        result->second = hr;
        return dinput::DIENUM_STOP;
    }
    return dinput::DIENUM_CONTINUE;
}

} // namespace

int32_t vekDirectInput::InitDirectInput(void* window)
{
    // Each step returns at its first failure. m_controller can then already be set, and Shutdown
    // releases it.
    dinput::HRESULT hr = dinput::DirectInput8Create(nullptr, dinput::DIRECTINPUT_VERSION, &m_directInput);
    if (dinput::FAILED(hr))
        return hr;
    std::pair<dinput::DirectInput*, dinput::Device**> search{m_directInput, &m_controller};
    hr = m_directInput->EnumDevices(dinput::DI8DEVCLASS_GAMECTRL, TakeController, &search, dinput::DIEDFL_ATTACHEDONLY);
    if (dinput::FAILED(hr))
        return hr;
    // Having no attached controller is not an error.
    if (!m_controller)
        return dinput::DI_OK;
    hr = m_controller->SetDataFormat(&dinput::c_dfDIJoystick2);
    if (dinput::FAILED(hr))
        return hr;
    hr = m_controller->SetCooperativeLevel(static_cast<win32::HWND>(window),
                                           dinput::DISCL_EXCLUSIVE | dinput::DISCL_FOREGROUND);
    if (dinput::FAILED(hr))
        return hr;
    dinput::DIDEVCAPS caps;
    hr = m_controller->GetCapabilities(&caps);
    if (dinput::FAILED(hr))
        return hr;
    m_buttonCount = caps.dwButtons;
    std::pair<dinput::Device*, dinput::HRESULT> ranging{m_controller, dinput::DI_OK};
    hr = m_controller->EnumObjects(RangeAxis, &ranging, dinput::DIDFT_AXIS);
    if (dinput::FAILED(hr))
        return hr;
    // EnumObjects itself can succeed while one axis failed, and in that case the axis's result is
    // returned.
    return ranging.second;
}

bool vekDirectInput::Init()
{
    vekInput::Init();
    SetDefaultKeys();
    m_axisMode = 0;
    // The result is ignored, so Init succeeds without a controller and the keyboard and mouse work
    // as before.
    InitDirectInput(vekAppWindow());
    if (m_controller) {
        dinput::DIDEVCAPS caps;
        // Only a polled device counts as present. Records 5, 6 and 29 then lose their keyboard
        // keys, and the controller update sets them instead.
        if (dinput::SUCCEEDED(m_controller->GetCapabilities(&caps)) && (caps.dwFlags & dinput::DIDC_POLLEDDEVICE)) {
            m_controllerPresent = 1;
            m_keys[5].Unbind();
            m_keys[6].Unbind();
            m_keys[29].Unbind();
        }
        if (m_buttonCount > 0) {
            // Records 15 to 26 get buttons 1 to 12 in bits 12-15 with the controller-only bit, so
            // their key part is 0 and the keyboard no longer drives them. Button 3 gives 0x3000 |
            // 0x800 = 0x3800, for which ButtonPart reads 3 and KeyPart 0. Only buttons the
            // controller has are bound.
            for (uint32_t n = 1; n <= 12 && n <= m_buttonCount; n++)
                m_keys[14 + n].code = static_cast<int32_t>(n << kButtonCodeShift) | kControllerOnly;
            // The alternates of Up and Down also answer to buttons 2 and 3.
            auto addButton = [&](int record, uint32_t n) {
                if (n > m_buttonCount)
                    return;
                vekKeyRecord& k = m_keys[record];
                // A record keeps its key and gains the button. An unbound record, such as 29 after
                // the Unbind above, gets the button alone and is marked controller-only.
                const int32_t key = k.code == -1 ? 0 : k.KeyPart();
                k.code = key | static_cast<int32_t>(n << kButtonCodeShift) | (key == 0 ? kControllerOnly : 0);
            };
            addButton(28, 2);
            addButton(29, 3);
        }
    }
    return true;
}

void vekDirectInput::Shutdown()
{
    vekInput::Shutdown();
    if (m_controller) {
        // The device is unacquired and released before the DirectInput object that created it.
        m_controller->Unacquire();
        m_controller->Release();
        m_controller = nullptr;
    }
    if (m_directInput) {
        m_directInput->Release();
        m_directInput = nullptr;
    }
    m_buttonCount = 0;
}

void vekDirectInput::SetRecord(int index, float value)
{
    m_keys[index].value = value;
    // Any non-zero value counts as down, so analog values also produce pressed and held.
    m_keys[index].rawState = value != 0.0f ? 1 : 0;
}

void vekDirectInput::UpdateController()
{
    dinput::HRESULT hr = m_controller->Poll();
    if (dinput::FAILED(hr)) {
        // Re-acquire; an unplugged controller answers otherwise, so this ends.
        for (int tries = 0; tries < 8; tries++) {
            hr = m_controller->Acquire();
            if (hr != dinput::DIERR_INPUTLOST)
                break;
        }
        // No state is read on this update, so the records keep what PollKeyboard gave them.
        return;
    }
    dinput::DIJOYSTATE2 state;
    if (dinput::FAILED(m_controller->GetDeviceState(sizeof state, &state)))
        return;
    const int x = state.lX, y = state.lY;
    if (m_controllerPresent) {
        SetRecord(27, static_cast<float>(x) * 0.001f);
        SetRecord(3, x < -50 ? 1.0f : 0.0f);
        SetRecord(4, x > 50 ? 1.0f : 0.0f);
    }
    // Axis values run from -1000 to 1000, so Left and Right need the stick pushed beyond 30
    // percent either way.
    SetRecord(5, x < -300 ? 1.0f : 0.0f);
    SetRecord(6, x > 300 ? 1.0f : 0.0f);
    if (m_controllerPresent) {
        // Up and Down take an analog value with a dead zone of 200: y = -600 gives record 28 the
        // value 0.6 and record 29 the value 0. A y of exactly 0 leaves both as they were.
        if (y < 0) {
            SetRecord(28, y < -200 ? static_cast<float>(y) * -0.001f : 0.0f);
            SetRecord(29, 0.0f);
        } else if (y > 0) {
            SetRecord(29, y > 200 ? static_cast<float>(y) * 0.001f : 0.0f);
            SetRecord(28, 0.0f);
        }
        // Both values are clamped to the range 0 to 1 in case the axis reports beyond its set
        // range.
        for (int r : {28, 29}) {
            float& v = m_keys[r].value;
            v = v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
        }
    } else {
        SetRecord(3, y < -300 ? 1.0f : 0.0f);
        SetRecord(4, y > 300 ? 1.0f : 0.0f);
    }
    for (auto& k : m_keys) {
        if (k.code == -1)
            continue;
        const int n = k.ButtonPart();
        if (n < 1 || static_cast<uint32_t>(n) > m_buttonCount)
            continue;
        // An unbound raw state counts as up before it is combined.
        if (k.rawState == -1)
            k.rawState = 0;
        // The high bit of a DirectInput button byte means the button is down.
        const bool down = (state.rgbButtons[n - 1] & 0x80) != 0;
        // The button is ORed with the state the keyboard or stick left, so either can hold the
        // record down. The value then becomes 1 or 0, which replaces any analog value set above.
        k.rawState = (k.rawState & 1) | (down ? 1 : 0);
        k.value = k.rawState ? 1.0f : 0.0f;
    }
}

void vekDirectInput::Update()
{
    // The controller runs after the keyboard poll so that its states replace or join the
    // keyboard's. UpdateKeyStates comes last to turn the raw states into pressed, held and
    // released.
    UpdateMouse();
    PollKeyboard();
    if (m_controller)
        UpdateController();
    UpdateKeyStates(vekEngineFrameStep());
}
