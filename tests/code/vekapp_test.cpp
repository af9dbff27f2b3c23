/*
 * Tests vekApp's state switching, message handling, device creation and rendering against a win32
 * layer and a fake Direct3D. States are ivekScene2 subclasses: they ask to leave from Update by
 * setting m_next and m_leave, and the app's Frame then calls OnLeave on the old state and OnEnter
 * on the new one. Tests that switch states mark the viewport set active first. Each test starts
 * and ends with win32::ResetForTests, so queued events and quit messages never reach the next
 * test.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "fake_direct3d.h"
#include "ivekadapter2.h"
#include "ivekscene2.h"
#include "vekapp.h"
#include "vekinput.h"
#include "vekregistry.h"
#include "win32/win32.h"

namespace {

// A state that counts its entries and leaves, and can ask to leave toward another state.
class CountingState : public ivekScene2
{
public:
    CountingState() : ivekScene2(1) {}
    bool OnEnter() override
    {
        // The counts let tests check that each switch enters and leaves a state exactly once.
        entered++;
        // m_ready is raised on entry and dropped on leave; the render test shows that a scene with
        // m_ready 0 draws and presents nothing.
        m_ready = 1;
        // Returning enterResult lets a test make entry fail, which AFailedEnterEndsTheLoop expects
        // to end the loop.
        return enterResult;
    }
    void OnLeave() override
    {
        left++;
        m_ready = 0;
    }
    void Update() override
    {
        updates++;
        if (leaveNow) {
            m_next = target;
            m_leave = 1;
            // The request is one-shot, so the state's later updates do not ask to leave again.
            leaveNow = false;
        }
    }
    int entered = 0, left = 0, updates = 0;
    bool enterResult = true;
    bool leaveNow = false;
    vekScene* target = nullptr;
};

class AppTest : public ::testing::Test
{
protected:
    void SetUp() override { win32::ResetForTests(); }
    void TearDown() override
    {
        win32::ResetForTests();
        // Drawn viewports leave their camera's matrices in the engine's copies.
        for (vekMatrix* m : {&g_vekViewMatrix, &g_vekInvViewMatrix, &g_vekProjMatrix, &g_vekViewProjMatrix})
            m->Identity();
    }
};

TEST_F(AppTest, AddStateRefusesADuplicateIdAndMakesTheFirstCurrent)
{
    vekApp app;
    CountingState a, b;
    EXPECT_TRUE(app.AddState(7, &a));
    EXPECT_FALSE(app.AddState(7, &b));
    EXPECT_EQ(app.StateCount(), 1);
    // The first state added becomes current, and a later AddState does not replace it.
    EXPECT_EQ(app.CurrentState(), &a);
    EXPECT_TRUE(app.AddState(8, &b));
    EXPECT_EQ(app.StateCount(), 2);
    EXPECT_EQ(app.StateAt(1), &b);
    EXPECT_EQ(app.CurrentState(), &a);
}

TEST_F(AppTest, ResumeEntersTheCurrentStateAndFailsWithoutOne)
{
    vekApp empty;
    // With no state, Resume has nothing to enter and fails.
    EXPECT_FALSE(empty.Resume());
    vekApp app;
    CountingState a;
    app.AddState(0, &a);
    EXPECT_TRUE(app.Resume());
    EXPECT_EQ(a.entered, 1);
}

TEST_F(AppTest, LeavingSwitchesStatesOnceAFrameAndANullTargetEndsTheLoop)
{
    vekApp app;
    app.m_engine.m_viewports.m_active = 1;
    CountingState a, b;
    app.AddState(0, &a);
    app.Resume();
    a.leaveNow = true;
    a.target = &b;
    EXPECT_TRUE(app.Frame());
    EXPECT_EQ(a.left, 1);
    EXPECT_EQ(b.entered, 1);
    EXPECT_EQ(app.CurrentState(), &b);
    EXPECT_EQ(b.updates, 0); // the new state is updated from the next frame on

    b.leaveNow = true;
    b.target = nullptr;
    // A null target ends the loop: Frame returns false and no state is current afterwards.
    EXPECT_FALSE(app.Frame());
    EXPECT_EQ(b.left, 1);
    EXPECT_EQ(app.CurrentState(), nullptr);
    app.Shutdown(); // shuts down normally
    EXPECT_FALSE(app.IsActive());
}

// A state that leaves toward its target when ESC shows pressed and, as the editor and the play
// screen do, updates itself once on entry.
class EscapeState : public ivekScene2
{
public:
    // The input is held by reference, so the app that owns it must outlive the state.
    explicit EscapeState(const vekInput& input) : ivekScene2(1), m_input(input) {}
    bool OnEnter() override
    {
        // Updating on entry means the ESC press that caused the switch could still read as pressed
        // here; the test below checks that it does not leave this state too.
        Update();
        return true;
    }
    void OnLeave() override {}
    void Update() override
    {
        if (m_input.m_keys[VEK_KEY_ESCAPE].pressed) {
            m_next = target;
            m_leave = 1;
        }
    }
    vekScene* target = nullptr;

private:
    const vekInput& m_input;
};

void EscapeKey(bool down)
{
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = SDLK_ESCAPE;
    // The event is queued for the app's next message pump, not handled right away.
    win32::InjectSdlEvent(&e);
}

// One ESC leaves one state, however short the press, even when the state it leads to updates
// itself on entry; a key still down stays held there, and the next press leaves that one too.
TEST_F(AppTest, OneKeyPressLeavesOneState)
{
    struct Case
    {
        const char* name;
        int framesDown; // 0: down and up before the same frame
    };
    // framesDown is the number of frames the key stays down: with 6, the up event is injected
    // after frame 5.
    const Case cases[] = {{"quick", 0}, {"held for a frame", 1}, {"held for six frames", 6}};
    for (const Case& c : cases) {
        win32::ResetForTests();
        vekApp app;
        app.m_engine.m_viewports.m_active = 1;
        EscapeState first(app.m_engine.m_input), second(app.m_engine.m_input), third(app.m_engine.m_input);
        first.target = &second;
        second.target = &third;
        app.AddState(0, &first);
        ASSERT_TRUE(app.Resume());
        // One quiet frame settles the first state before any key arrives.
        ASSERT_TRUE(app.Frame());
        EscapeKey(true);
        if (c.framesDown == 0)
            EscapeKey(false);
        constexpr int kFrames = 10;
        for (int f = 0; f < kFrames; f++) {
            ASSERT_TRUE(app.Frame()) << c.name << " frame " << f;
            // From frame 1 on, the second state must stay current, which shows its own update on
            // entry did not consume the same press.
            if (f > 0) {
                EXPECT_EQ(app.CurrentState(), &second) << c.name << " frame " << f;
                if (f < c.framesDown) {
                    // While the key is still down, the new state sees it as held rather than
                    // pressed.
                    EXPECT_TRUE(app.m_engine.m_input.m_keys[VEK_KEY_ESCAPE].held) << c.name << " frame " << f;
                }
            }
            if (f + 1 == c.framesDown)
                EscapeKey(false);
        }
        // A fresh quick press, followed by three frames, must move on to the third state.
        EscapeKey(true);
        EscapeKey(false);
        for (int f = 0; f < 3; f++)
            ASSERT_TRUE(app.Frame()) << c.name;
        EXPECT_EQ(app.CurrentState(), &third) << c.name << ": the next press";
        app.Shutdown();
    }
}

TEST_F(AppTest, AFailedEnterEndsTheLoop)
{
    vekApp app;
    app.m_engine.m_viewports.m_active = 1;
    CountingState a, b;
    b.enterResult = false;
    app.AddState(0, &a);
    app.Resume();
    a.leaveNow = true;
    a.target = &b;
    // b's OnEnter returns false, so the frame that switches to it fails.
    EXPECT_FALSE(app.Frame());
}

TEST_F(AppTest, ShuttingDownTwiceLeavesTheCurrentStateOnce)
{
    vekApp app;
    app.m_engine.m_viewports.m_active = 1;
    CountingState a;
    app.AddState(0, &a);
    app.Resume();
    app.Shutdown();
    // The second Shutdown finds no current state, so a's OnLeave runs only once; all states are
    // removed.
    app.Shutdown();
    EXPECT_EQ(a.left, 1);
    EXPECT_EQ(app.StateCount(), 0);
}

TEST_F(AppTest, QuitMessageEndsTheFrame)
{
    vekApp app;
    win32::PostQuitMessage(0);
    // The posted quit makes one Frame fail and is consumed, so the following Frame succeeds.
    EXPECT_FALSE(app.Frame());
    EXPECT_TRUE(app.Frame());
}

TEST_F(AppTest, WindowMessagesReachTheInput)
{
    vekApp app;
    // vekAppWndProc reaches the app through g_vekApp; it is cleared at the end so later tests
    // never reach this stack object.
    g_vekApp = &app;
    win32::WNDCLASSA wc;
    wc.lpfnWndProc = vekAppWndProc;
    wc.lpszClassName = "app_test";
    ASSERT_TRUE(win32::RegisterClassA(wc));
    win32::HWND w = win32::CreateWindowA("app_test", "t", win32::WS_POPUP, 0, 0, 64, 32, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    app.m_engine.m_backBufferWidth = 64;
    app.m_engine.m_backBufferHeight = 32;

    // The engine position is one pixel left of and above the window position.
    win32::SendMessageA(w, win32::WM_MOUSEMOVE, 0, win32::MAKELPARAM(0, 0));
    EXPECT_EQ(app.m_engine.m_input.m_mouse.x, -1);
    EXPECT_EQ(app.m_engine.m_input.m_mouse.y, -1);
    win32::SendMessageA(w, win32::WM_MOUSEMOVE, 0, win32::MAKELPARAM(10, 20));
    // Worked example: window position (10, 20) gives engine position (9, 19).
    EXPECT_EQ(app.m_engine.m_input.m_mouse.x, 9);
    EXPECT_EQ(app.m_engine.m_input.m_mouse.y, 19);

    win32::SendMessageA(w, win32::WM_LBUTTONDOWN, 0, 0);
    EXPECT_TRUE(app.m_engine.m_input.m_mouse.leftPressed);
    // A frame's input update sees the press; an up message before it would wait for the next.
    app.m_engine.m_input.vekInput::Update();
    win32::SendMessageA(w, win32::WM_LBUTTONUP, 0, 0);
    EXPECT_TRUE(app.m_engine.m_input.m_mouse.leftReleased);

    // Deactivation changes nothing; activation sets the active byte.
    app.m_engine.m_viewports.m_active = 0;
    win32::SendMessageA(w, win32::WM_ACTIVATEAPP, 0, 0);
    EXPECT_EQ(app.m_engine.m_viewports.m_active, 0);
    win32::SendMessageA(w, win32::WM_ACTIVATEAPP, 1, 0);
    EXPECT_EQ(app.m_engine.m_viewports.m_active, 1);

    // Closing shuts the application down and destroys the window, which posts the quit.
    win32::SendMessageA(w, win32::WM_CLOSE, 0, 0);
    EXPECT_FALSE(win32::IsWindow(w));
    // The quit posted when the window was destroyed makes the pump report false.
    EXPECT_FALSE(app.PumpMessages());
    g_vekApp = nullptr;
}

TEST_F(AppTest, CreateFailsWhenNoDeviceCanBeMade)
{
    // The fake machine has one adapter with two X8R8G8B8 modes, and every device creation it is
    // asked for fails with D3DERR_NOTAVAILABLE.
    fake::Install fake;
    fake::g_machine.adapters.push_back(fake::Adapter());
    fake::g_machine.adapters[0].modes = {fake::Mode(640, 480, d3d9::D3DFMT_X8R8G8B8),
                                         fake::Mode(1024, 768, d3d9::D3DFMT_X8R8G8B8)};
    fake::g_machine.createResults = {d3d9::D3DERR_NOTAVAILABLE};
    fake::Reporter reporter;
    g_vekReporter = &reporter;
    vekApp app;
    g_vekReporter = &reporter;
    vekDeviceSettings settings;
    settings.showDialog = 0;
    EXPECT_FALSE(app.Create(settings));
    EXPECT_FALSE(app.IsActive());
    EXPECT_EQ(g_vekDevice, nullptr);
    // The reporter is a local, so the global must not keep pointing at it.
    g_vekReporter = nullptr;
}

// Reads the back buffer just before it is presented.
class PeekingState : public CountingState
{
public:
    bool Present() override
    {
        presents++;
        // Each probe is read as a 1-by-1 rectangle into seen just before the real present.
        for (int i = 0; i < 3; i++)
            g_vekDevice->ReadBackBuffer(probes[i][0], probes[i][1], 1, 1, &seen[i]);
        return CountingState::Present();
    }
    int presents = 0;
    // (0, 0) and (639, 479) are opposite corners of the 640 by 480 buffer; (5, 5) lies inside the
    // small viewport, which covers pixels 4 and 5 on each axis.
    int probes[3][2] = {{0, 0}, {639, 479}, {5, 5}};
    uint32_t seen[3] = {};
};

TEST_F(AppTest, RenderClearsEachActiveViewportWithItsColourAndPresents)
{
    vekApp app;
    vekDeviceSettings settings;
    settings.showDialog = 0;
    settings.mode = -2;
    ASSERT_TRUE(app.Create(settings));
    PeekingState s;
    app.AddState(0, &s);
    ASSERT_TRUE(app.Resume());
    vekViewportSet& set = app.m_engine.m_viewports;
    set.m_viewports[0].clearColour = 0xFF336699;
    vekViewport small;
    small.x = 4;
    small.y = 4;
    small.width = 2;
    small.height = 2;
    small.clearColour = 0xFFFF0000;
    small.active = 1;
    small.order = 20; // drawn after viewport 0
    set.Set(3, small, true);
    ASSERT_TRUE(app.Render());
    EXPECT_EQ(s.presents, 1);
    // Only the low 24 bits are compared, so the top byte of the pixel does not matter.
    EXPECT_EQ(s.seen[0] & 0xFFFFFF, 0x336699u);
    EXPECT_EQ(s.seen[1] & 0xFFFFFF, 0x336699u);
    // The small viewport clears after viewport 0, so its red wins at (5, 5) while both corners
    // keep viewport 0's colour.
    EXPECT_EQ(s.seen[2] & 0xFFFFFF, 0xFF0000u);

    // A scene that is not ready draws and presents nothing.
    s.m_ready = 0;
    ASSERT_TRUE(app.Render());
    EXPECT_EQ(s.presents, 1);
    app.Shutdown();
}

TEST_F(AppTest, CreateOpensTheWindowAndTheDevice)
{
    vekApp app;
    vekDeviceSettings settings;
    settings.showDialog = 0;
    settings.mode = -2; // the small window: 640 by 480
    ASSERT_TRUE(app.Create(settings));
    EXPECT_TRUE(app.IsActive());
    ASSERT_NE(g_vekDevice, nullptr);
    EXPECT_EQ(app.m_engine.m_backBufferWidth, 640);
    EXPECT_EQ(app.m_engine.m_backBufferHeight, 480);
    const vekViewport& v0 = app.m_engine.m_viewports.m_viewports[0];
    EXPECT_TRUE(v0.active);
    EXPECT_EQ(v0.width, 640);
    EXPECT_EQ(v0.height, 480);
    EXPECT_EQ(v0.order, 10);
    EXPECT_FALSE(g_vekMemoryPanel.visible);
    app.Shutdown();
    // Shutdown releases the device and clears the global.
    EXPECT_EQ(g_vekDevice, nullptr);
}

} // namespace
