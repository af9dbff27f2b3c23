/*
 * Tests vekDirectInput driven by SDL events injected through the win32 layer, checking how
 * keyboard, mouse and controller input turn into per-frame pressed, held and released flags.
 * Events are queued with Key or the mouse calls and only show in the records after the next
 * Update, so each test follows the order Init, events, Update, read. The fixture resets the win32
 * layer before and after every test so queued events and window state do not carry over. The
 * controller test adds a real window and a virtual SDL joystick.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <string>
#include <vector>

#include "vekapp.h"
#include "vekinput.h"
#include "win32/win32.h"

namespace {

// Queues one SDL key event; the input sees it at its next Update.
void Key(int sdlKey, bool down)
{
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = sdlKey;
    win32::InjectSdlEvent(&e);
}

class InputTest : public ::testing::Test
{
protected:
    void SetUp() override { win32::ResetForTests(); }
    void TearDown() override { win32::ResetForTests(); }
};

// Record 1 is the one bound to Return. pressed lasts only for the first update after the key goes
// down, held lasts while it is down, and released lasts for the one update after it goes up.
TEST_F(InputTest, AKeyHeldForThreeFrames)
{
    vekDirectInput in;
    ASSERT_TRUE(in.Init());
    const vekKeyRecord& enter = in.m_keys[1];
    Key(SDLK_RETURN, true);
    struct Frame
    {
        bool pressed, held, released;
    } expect[4] = {{true, true, false}, {false, true, false}, {false, true, false}, {false, false, true}};
    for (int f = 0; f < 4; f++) {
        if (f == 3)
            Key(SDLK_RETURN, false);
        in.Update();
        EXPECT_EQ(enter.pressed != 0, expect[f].pressed) << f;
        EXPECT_EQ(enter.held != 0, expect[f].held) << f;
        EXPECT_EQ(enter.released != 0, expect[f].released) << f;
    }
    // The update after a release clears the released flag.
    in.Update();
    EXPECT_FALSE(enter.released);
}

// A key pressed and released between two frames is pressed on the next one and released on the
// one after, on every record bound to it.
TEST_F(InputTest, AKeyTappedBetweenTwoFramesIsNotLost)
{
    vekDirectInput in;
    ASSERT_TRUE(in.Init());
    // An update before the events puts the whole tap between two frames.
    in.Update();
    const vekKeyRecord& escape = in.m_keys[0];
    Key(SDLK_ESCAPE, true);
    Key(SDLK_ESCAPE, false);
    Key(SDLK_UP, true);
    Key(SDLK_UP, false);
    in.Update();
    EXPECT_TRUE(escape.pressed);
    // Records 3, 7, 11 and 28 are all bound to the up arrow, and a tap reaches each of them.
    for (int i : {3, 7, 11, 28})
        EXPECT_TRUE(in.m_keys[i].pressed) << "record " << i;
    in.Update();
    EXPECT_FALSE(escape.pressed);
    EXPECT_FALSE(escape.held);
    EXPECT_TRUE(escape.released);
    in.Update();
    EXPECT_FALSE(escape.released);
}

// One going down of a key is one press, however short, whatever reads it: each step gives the
// key's events before an update ("d" down, "u" up), then whether the press is taken after it
// ("t"); each letter of the states is ESC's record after that update: P pressed and held, H held,
// R released, - none.
TEST_F(InputTest, AKeyGoingDownShowsOnePress)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> steps;
        const char* states;
    };
    const Case cases[] = {
        {"tapped within a frame", {"du", "", "", ""}, "PR--"},
        {"held for four frames", {"d", "", "", "", "u", ""}, "PHHHR-"},
        {"tapped, its press taken", {"dut", "", ""}, "PR-"},
        {"held, its press taken", {"dt", "", "", "u", ""}, "PHHR-"},
        {"taken, then tapped again", {"dut", "", "du", ""}, "PRPR"},
        {"held and taken, then pressed again", {"dt", "u", "d", "u"}, "PRPR"},
    };
    for (const Case& c : cases) {
        win32::ResetForTests();
        vekDirectInput in;
        ASSERT_TRUE(in.Init());
        // Starts from a settled frame so the first step's events fall between two updates.
        in.Update();
        const vekKeyRecord& escape = in.m_keys[VEK_KEY_ESCAPE];
        int presses = 0, goingDown = 0;
        for (size_t u = 0; u < c.steps.size(); u++) {
            const std::string& step = c.steps[u];
            for (char e : step) {
                if (e == 'd' || e == 'u') {
                    Key(SDLK_ESCAPE, e == 'd');
                    // Counts each time the key goes down, to compare with the presses seen.
                    goingDown += e == 'd';
                }
            }
            in.Update();
            const char want = c.states[u];
            EXPECT_EQ(escape.pressed != 0, want == 'P') << c.name << " update " << u;
            EXPECT_EQ(escape.held != 0, want == 'P' || want == 'H') << c.name << " update " << u;
            EXPECT_EQ(escape.released != 0, want == 'R') << c.name << " update " << u;
            // Each update showing pressed counts once. In "held and taken, then pressed again" the
            // steps dt, u, d, u give P, R, P, R: two downs, two presses.
            presses += escape.pressed;
            // Taking the presses must clear pressed at once but leave held as it was.
            if (step.find('t') != std::string::npos) {
                const uint8_t held = escape.held;
                in.TakeKeyPresses();
                EXPECT_FALSE(escape.pressed) << c.name << " update " << u;
                EXPECT_EQ(escape.held, held) << c.name << " update " << u;
            }
        }
        // One press per going down, whether the press was taken or the key went up before any
        // update.
        EXPECT_EQ(presses, goingDown) << c.name;
    }
}

TEST_F(InputTest, ArrowKeysSetEveryRecordBoundToThem)
{
    vekDirectInput in;
    // Init's result is not checked here; the expectations below fail if it did not work.
    in.Init();
    Key(SDLK_UP, true);
    in.Update();
    // One key sets all four records bound to it, but not record 4; the bound record's value reads
    // 1.0.
    for (int r : {3, 7, 11, 28})
        EXPECT_TRUE(in.m_keys[r].pressed) << r;
    EXPECT_FALSE(in.m_keys[4].pressed);
    EXPECT_EQ(in.m_keys[3].value, 1.0f);
    Key(SDLK_UP, false);
}

TEST_F(InputTest, MouseEventsLastOneFullFrame)
{
    vekDirectInput in;
    in.Init();
    // After moves to (10, 10) and (15, 12), the update reports dx 15 and dy 12, and the press is
    // recorded at the pointer's position, x 15.
    in.MouseMove(10, 10);
    in.MouseMove(15, 12);
    in.LeftButtonDown();
    in.Update();
    EXPECT_EQ(in.m_mouse.dx, 15);
    EXPECT_EQ(in.m_mouse.dy, 12);
    EXPECT_EQ(in.m_mouse.pressX, 15);
    in.MouseMove(20, 20);
    in.Update();
    // While the button stays down, a move shows as the drag position, and the press position stays
    // at 15.
    EXPECT_EQ(in.m_mouse.dragX, 20);
    EXPECT_EQ(in.m_mouse.pressX, 15);
    // A frame without movement reports dx 0.
    in.Update();
    EXPECT_EQ(in.m_mouse.dx, 0);
}

// A click whose press and release both come between two updates (a tap on a touchpad, a quick
// click) shows as a whole click: pressed and held on the next update, released on the one after.
TEST_F(InputTest, AClickBetweenTwoUpdatesIsNotLost)
{
    struct Case
    {
        const char* name;
        // Member pointers let one loop drive the left button, the right button and a left double
        // click and read their matching flags.
        void (vekInput::*down)();
        void (vekInput::*up)();
        uint8_t vekMouseState::*pressed;
        uint8_t vekMouseState::*held;
        uint8_t vekMouseState::*released;
    };
    const Case cases[] = {
        {"left", &vekInput::LeftButtonDown, &vekInput::LeftButtonUp, &vekMouseState::leftPressed,
         &vekMouseState::leftHeld, &vekMouseState::leftReleased},
        {"right", &vekInput::RightButtonDown, &vekInput::RightButtonUp, &vekMouseState::rightPressed,
         &vekMouseState::rightHeld, &vekMouseState::rightReleased},
        {"left double", &vekInput::LeftDoubleClick, &vekInput::LeftButtonUp, &vekMouseState::leftPressed,
         &vekMouseState::leftHeld, &vekMouseState::leftReleased},
    };
    for (const Case& c : cases) {
        vekDirectInput in;
        in.Init();
        in.MouseMove(30, 40);
        // The update before the click puts both the press and the release between the same two
        // updates.
        in.Update();
        (in.*c.down)();
        (in.*c.up)();
        struct Step
        {
            bool pressed, held, released;
        } steps[] = {{true, true, false}, {false, false, true}, {false, false, false}};
        for (int u = 0; u < 3; u++) {
            in.Update();
            const vekMouseState& m = in.m_mouse;
            EXPECT_EQ(m.*c.pressed != 0, steps[u].pressed) << c.name << " update " << u;
            EXPECT_EQ(m.*c.held != 0, steps[u].held) << c.name << " update " << u;
            EXPECT_EQ(m.*c.released != 0, steps[u].released) << c.name << " update " << u;
        }
    }
    // The press is where the pointer was; a press and release in separate updates are unchanged.
    vekDirectInput in;
    in.Init();
    in.MouseMove(30, 40);
    in.LeftButtonDown();
    in.LeftButtonUp();
    in.Update();
    EXPECT_EQ(in.m_mouse.pressX, 30);
    EXPECT_EQ(in.m_mouse.pressY, 40);
    // Clears the earlier click before the press and release arrive in separate updates.
    in.Update();
    in.LeftButtonDown();
    in.Update();
    EXPECT_TRUE(in.m_mouse.leftPressed);
    in.LeftButtonUp();
    in.Update();
    EXPECT_TRUE(in.m_mouse.leftReleased);
    EXPECT_FALSE(in.m_mouse.leftHeld);
}

TEST_F(InputTest, ControllerButtonsTakeTheFunctionKeysAndTheStickMovesLeftAndRight)
{
    // The controller needs SDL video, the joystick subsystem, and a virtual game controller with 2
    // axes, 12 buttons and no hats.
    ASSERT_TRUE(win32::EnsureVideo());
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 12, 0);
    ASSERT_GE(index, 0);
    SDL_Joystick* pad = SDL_JoystickOpen(index);
    ASSERT_NE(pad, nullptr);

    vekApp app;
    // The window procedure reaches the application through g_vekApp, so the global must point at
    // this app before the window exists.
    g_vekApp = &app;
    win32::WNDCLASSA wc;
    wc.lpfnWndProc = vekAppWndProc;
    wc.lpszClassName = "input_test";
    win32::RegisterClassA(wc);
    win32::HWND w = win32::CreateWindowA("input_test", "t", win32::WS_POPUP, 0, 0, 32, 32, nullptr, nullptr, nullptr);
    app.m_engine.m_window = w;
    win32::ShowWindow(w, win32::SW_SHOW);
    SDL_SetWindowInputFocus(win32::SdlWindowOf(w));
    // Pumps events for up to 20 rounds of 10 ms until the window reports input focus.
    for (int i = 0; i < 20 && !(SDL_GetWindowFlags(win32::SdlWindowOf(w)) & SDL_WINDOW_INPUT_FOCUS); i++) {
        SDL_PumpEvents();
        SDL_Delay(10);
    }
    // GTEST_SKIP returns from the test, so the joystick and the global are released first.
    if (!(SDL_GetWindowFlags(win32::SdlWindowOf(w)) & SDL_WINDOW_INPUT_FOCUS)) {
        SDL_JoystickClose(pad);
        SDL_JoystickDetachVirtual(index);
        g_vekApp = nullptr;
        GTEST_SKIP() << "the window cannot take the focus here";
    }

    vekDirectInput& in = app.m_engine.m_input;
    ASSERT_TRUE(in.Init());
    ASSERT_TRUE(in.HasController());
    // SDL controllers are not polled devices: the keyboard keeps Left and Right.
    EXPECT_EQ(in.m_controllerPresent, 0);
    EXPECT_EQ(in.m_keys[15].code, 0x1800); // F1 is button 1, controller only
    EXPECT_EQ(in.m_keys[26].code, 0xC800); // F12 is button 12

    // Button 0 down and axis 0 at its far negative end.
    SDL_JoystickSetVirtualButton(pad, 0, 1);
    SDL_JoystickSetVirtualAxis(pad, 0, -32768);
    SDL_JoystickUpdate();
    // The first update acquires the controller; only the second reads its state.
    in.Update(); // acquires
    in.Update();
    EXPECT_TRUE(in.m_keys[15].pressed);
    EXPECT_TRUE(in.m_keys[5].held); // left beyond -300
    EXPECT_FALSE(in.m_keys[6].held);
    // With F1 held on the keyboard, record 15 still shows released once the controller button goes
    // up.
    Key(SDLK_F1, true); // the keyboard no longer drives F1's record
    SDL_JoystickSetVirtualButton(pad, 0, 0);
    SDL_JoystickSetVirtualAxis(pad, 0, 0);
    SDL_JoystickUpdate();
    in.Update();
    EXPECT_TRUE(in.m_keys[15].released);
    EXPECT_FALSE(in.m_keys[5].held);
    Key(SDLK_F1, false);

    // Shuts the input down before the joystick it reads is closed; g_vekApp is cleared because app
    // is a local that is destroyed when the test returns.
    in.Shutdown();
    SDL_JoystickClose(pad);
    SDL_JoystickDetachVirtual(index);
    g_vekApp = nullptr;
}

} // namespace
