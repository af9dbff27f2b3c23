#include "vekinput.h"

#include "win32/win32.h"

vekInput::vekInput() {
    for (auto& k : m_keys) {
        k.code = -1;
        k.rawState = -1;
    }
    m_mouse.keyboardEmulation = 0;
}

bool vekInput::Init() {
    Shutdown();
    vekMouseState& m = m_mouse;
    m.x = m.y = m.dx = m.dy = 0;
    m.moved = m.leftChanged = m.rightChanged = 0;
    m.leftPressed = m.leftHeld = m.leftReleased = m.leftDoubleClick = 0;
    m.rightPressed = m.rightHeld = m.rightReleased = m.rightDoubleClick = 0;
    return true;
}

void vekInput::Shutdown() {
    m_controllerPresent = 0;
    vekMouseState& m = m_mouse;
    m.leftPressed = m.leftHeld = m.leftReleased = m.leftDoubleClick = 0;
    m.rightPressed = m.rightHeld = m.rightReleased = m.rightDoubleClick = 0;
}

void vekInput::Update() { UpdateMouse(); }

void vekInput::MouseMove(int x, int y) {
    vekMouseState& m = m_mouse;
    if (!m.moved) m.dx = m.dy = 0;
    m.dx += x - m.x;
    m.dy += y - m.y;
    m.x = x;
    m.y = y;
    m.moved = 1;
}

void vekInput::LeftButtonDown() {
    m_mouse.leftPressed = m_mouse.leftHeld = 1;
    m_mouse.leftReleased = 0;
    m_mouse.leftChanged = 1;
}

void vekInput::LeftButtonUp() {
    if (m_mouse.leftHeld) m_mouse.leftReleased = 1;
    m_mouse.leftPressed = m_mouse.leftHeld = 0;
    m_mouse.leftChanged = 1;
}

void vekInput::LeftDoubleClick() {
    m_mouse.leftDoubleClick = m_mouse.leftPressed = m_mouse.leftHeld = 1;
    m_mouse.leftReleased = 0;
    m_mouse.leftChanged = 1;
}

void vekInput::RightButtonDown() {
    m_mouse.rightPressed = m_mouse.rightHeld = 1;
    m_mouse.rightReleased = 0;
    m_mouse.rightChanged = 1;
}

void vekInput::RightButtonUp() {
    if (m_mouse.rightHeld) m_mouse.rightReleased = 1;
    m_mouse.rightPressed = m_mouse.rightHeld = 0;
    m_mouse.rightChanged = 1;
}

void vekInput::RightDoubleClick() {
    m_mouse.rightDoubleClick = m_mouse.rightPressed = m_mouse.rightHeld = 1;
    m_mouse.rightReleased = 0;
    m_mouse.rightChanged = 1;
}

void vekInput::UpdateMouse() {
    vekMouseState& m = m_mouse;
    if (!m.moved) m.dx = m.dy = 0;
    if (!m.leftChanged) m.leftPressed = m.leftReleased = m.leftDoubleClick = 0;
    if (!m.rightChanged) m.rightPressed = m.rightReleased = m.rightDoubleClick = 0;
    m.moved = m.leftChanged = m.rightChanged = 0;
    if (m.leftPressed) {
        m.pressX = m.dragX = m.x;
        m.pressY = m.dragY = m.y;
    }
    if (m.leftHeld) {
        m.dragX = m.x;
        m.dragY = m.y;
    }
}

void vekInput::PollKeyboard() {
    for (auto& k : m_keys) {
        if (k.code == -1) {
            k.rawState = -1;
            continue;
        }
        int key = k.KeyPart();
        bool down = key != 0 && (win32::GetAsyncKeyState(key) & 0x8000) != 0;
        k.rawState = down ? 1 : 0;
        k.value = down ? k.onValue : k.offValue;
    }
}

void vekInput::UpdateKeyStates(float frameStep) {
    for (auto& k : m_keys) {
        if (k.rawState == -1) continue;
        if (k.rawState == 1) {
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

void vekDirectInput::SetDefaultKeys() {
    static const int kTable[30] = {27, 13, 32, 38, 40, 37, 39, 38, 40, 37, 39, 38, 40, 37, 39,
                                   112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, -1, 38, 40};
    for (int i = 0; i < kKeyCount; i++) {
        m_keys[i] = vekKeyRecord();
        m_keys[i].code = i < 30 ? kTable[i] : -1;
    }
}

bool vekDirectInput::Init() {
    vekInput::Init();
    SetDefaultKeys();
    m_axisMode = 0;
    return true;
}

void vekDirectInput::Shutdown() {
    m_controllerPresent = 0;
    vekMouseState& m = m_mouse;
    m.leftPressed = m.leftHeld = m.leftReleased = m.leftDoubleClick = 0;
    m.rightPressed = m.rightHeld = m.rightReleased = m.rightDoubleClick = 0;
}

void vekDirectInput::Update() {
    UpdateMouse();
    PollKeyboard();
    UpdateKeyStates(vekEngineFrameStep());
}
