// Keyboard, mouse and game-controller state, polled once a frame.
#pragma once

#include <cstdint>

// Indexes of the key records the default key table binds (records 7 to 14 repeat the arrows,
// 28 and 29 are Up and Down again).
enum vekKeyIndex : int {
    VEK_KEY_ESCAPE = 0,
    VEK_KEY_ENTER = 1,
    VEK_KEY_SPACE = 2,
    VEK_KEY_UP = 3,
    VEK_KEY_DOWN = 4,
    VEK_KEY_LEFT = 5,
    VEK_KEY_RIGHT = 6,
    VEK_KEY_F1 = 15,
    VEK_KEY_F2 = 16,
    VEK_KEY_F3 = 17,
    VEK_KEY_F4 = 18,
    VEK_KEY_F5 = 19,
    VEK_KEY_F6 = 20,
    VEK_KEY_F7 = 21,
    VEK_KEY_F8 = 22,
    VEK_KEY_F9 = 23,
    VEK_KEY_F10 = 24,
    VEK_KEY_F11 = 25,
    VEK_KEY_F12 = 26,
};

struct vekKeyRecord
{
    int32_t code = -1; // virtual key in the low bits; bits 12-15 a controller button; bit 11 controller only
    uint8_t pressed = 0;
    uint8_t held = 0;
    uint8_t released = 0;
    float value = 0.0f;
    float offValue = 0.0f;
    float onValue = 1.0f;
    float heldTime = 0.0f;
    int32_t rawState = -1; // -1 unbound, 0 up, 1 down

    void Unbind() { *this = vekKeyRecord(); }
    int KeyPart() const { return code & ~0xF800; }
    int ButtonPart() const { return (code >> 12) & 0xF; }
};

struct vekMouseState
{
    uint8_t keyboardEmulation = 0;
    int32_t x = 0, y = 0;
    int32_t dx = 0, dy = 0;
    uint8_t moved = 0, leftChanged = 0, rightChanged = 0;
    uint8_t leftPressed = 0, leftHeld = 0, leftReleased = 0, leftDoubleClick = 0;
    uint8_t rightPressed = 0, rightHeld = 0, rightReleased = 0, rightDoubleClick = 0;
    int32_t pressX = 0, pressY = 0;
    int32_t dragX = 0, dragY = 0;
};

// A mouse button that went down since the last update and came up again before it: its release
// is held back one update, so the update after the press shows the button pressed and held and
// the one after that released, a whole click.
struct vekButtonEvents
{
    uint8_t wentDown = 0;   // a down message since the last update
    uint8_t upPending = 0;  // an up message after it
    uint8_t upDeferred = 0; // to be shown by the next update
};

class vekInput
{
public:
    static constexpr int kKeyCount = 46;

    vekInput();
    virtual ~vekInput() = default;

    virtual bool Init();
    virtual void Shutdown();
    virtual void Update();

    void MouseMove(int x, int y);
    void LeftButtonDown();
    void LeftButtonUp();
    void LeftDoubleClick();
    void RightButtonDown();
    void RightButtonUp();
    void RightDoubleClick();
    // The key presses the last update showed are taken: read no more until a key goes down
    // again. A key still down stays held; its release shows as usual.
    void TakeKeyPresses();

    vekKeyRecord m_keys[kKeyCount];
    vekMouseState m_mouse;
    uint8_t m_controllerPresent = 0;
    uint8_t m_axisMode = 0;

protected:
    void UpdateMouse();
    void PollKeyboard();
    // Pressed / held / released from each bound record's raw state; frameStep grows held times.
    void UpdateKeyStates(float frameStep);

    vekButtonEvents m_leftEvents;
    vekButtonEvents m_rightEvents;
};

namespace dinput {
class DirectInput;
class Device;
} // namespace dinput

class vekDirectInput : public vekInput
{
public:
    ~vekDirectInput() override;
    bool Init() override;
    void Shutdown() override;
    void Update() override;

    void SetDefaultKeys();
    // Opens the first attached game controller on the window: data format, exclusive foreground
    // access, capabilities, axes ranged -1000 to 1000. The first failing call's result.
    int32_t InitDirectInput(void* window);
    bool HasController() const { return m_controller != nullptr; }

    static constexpr int kButtonCodeShift = 12;
    static constexpr int32_t kControllerOnly = 0x800;

private:
    void UpdateController();
    void SetRecord(int index, float value);

    dinput::DirectInput* m_directInput = nullptr;
    dinput::Device* m_controller = nullptr;
    uint32_t m_buttonCount = 0;
};

// The engine's frame step in seconds (0 without an engine).
float vekEngineFrameStep();
