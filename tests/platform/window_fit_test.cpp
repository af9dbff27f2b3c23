// A window resized from outside: where its picture shows, and the pointer positions it reports.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "device_fixture.h"
#include "win32/win32.h"

namespace {

// One case for FitRect: the picture's size, the window's client area, and the left, top, right and
// bottom edges it must return.
struct FitCase
{
    int pictureW, pictureH, areaW, areaH;
    win32::RECT want;
};

TEST(FitRect, ScalesToFitKeepingTheShapeCentred)
{
    // In the wide case the picture keeps 800:600 at the area's height of 500, so it is about 667
    // wide and sits from 116 to 783 with bars on either side; the tall case mirrors this at a
    // height of 525, from 137 to 662.
    const FitCase cases[] = {
        {800, 600, 800, 600, {0, 0, 800, 600}},     // its own size
        {800, 600, 900, 500, {116, 0, 783, 500}},   // wider: bars left and right
        {800, 600, 700, 800, {0, 137, 700, 662}},   // taller: bars above and below
        {800, 600, 1600, 1200, {0, 0, 1600, 1200}}, // larger, the same shape
        {640, 480, 320, 480, {0, 120, 320, 360}},   // narrower
        {800, 600, 1, 1000, {0, 499, 1, 500}},      // never less than a pixel where the window has one
        {800, 600, 0, 0, {0, 0, 0, 0}},             // no window
    };
    for (const FitCase& c : cases) {
        const win32::RECT r = win32::FitRect(c.pictureW, c.pictureH, c.areaW, c.areaH);
        EXPECT_EQ(r.left, c.want.left) << c.areaW << "x" << c.areaH;
        EXPECT_EQ(r.top, c.want.top) << c.areaW << "x" << c.areaH;
        EXPECT_EQ(r.right, c.want.right) << c.areaW << "x" << c.areaH;
        EXPECT_EQ(r.bottom, c.want.bottom) << c.areaW << "x" << c.areaH;
    }
}

// The device presents a picture of the client area's size in the window.
class PointerInResizedWindow : public DeviceFixture
{
protected:
    static constexpr int kWidth = 800, kHeight = 600;
    PointerInResizedWindow() : DeviceFixture(kWidth, kHeight) {}

    // Resizes the window as a window manager would, behind the program's back.
    void ResizeFromOutside(int width, int height)
    {
        // The helper checks that the window really took the asked size. A failed ASSERT returns
        // from this helper only, so the test goes on with the next statement.
        SDL_SetWindowSize(win32::SdlWindowOf(window_), width, height);
        int w = 0, h = 0;
        SDL_GetWindowSize(win32::SdlWindowOf(window_), &w, &h);
        ASSERT_EQ(w, width);
        ASSERT_EQ(h, height);
        win32::MSG m;
        // Messages the resize queued are drained here, so the loop in the test reads only what the
        // injected event produces.
        while (win32::PeekMessageA(&m, nullptr, 0, 0, win32::PM_REMOVE)) {
        }
    }

    // Builds an SDL event aimed at this window and hands it to the win32 layer, as if the pointer
    // had acted there.
    void Inject(Uint32 type, int x, int y)
    {
        SDL_Event e{};
        e.type = type;
        const Uint32 id = SDL_GetWindowID(win32::SdlWindowOf(window_));
        // Motion events fill the motion fields. Anything else is treated as a left-button event
        // with one click.
        if (type == SDL_MOUSEMOTION) {
            e.motion.windowID = id;
            e.motion.x = x;
            e.motion.y = y;
        } else {
            e.button.windowID = id;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.clicks = 1;
            e.button.x = x;
            e.button.y = y;
        }
        win32::InjectSdlEvent(&e);
    }
};

struct PointerCase
{
    const char* what;
    int windowW, windowH;
    Uint32 event;
    int x, y;
    bool reported;
    int wantX, wantY;
};

TEST_F(PointerInResizedWindow, PositionsAreTheClientAreasUnderThePointer)
{
    // Positions are in the resized window. Presses on a bar are not reported. Moves and releases
    // over a bar come back clamped to the picture's edge, as in 10,250 giving 0,300. At twice the
    // size, 801,1199 halves to 400,599.
    const PointerCase cases[] = {
        {"own size, as it is", 800, 600, SDL_MOUSEMOTION, 450, 250, true, 450, 250},
        {"wide, centre", 900, 500, SDL_MOUSEMOTION, 449, 250, true, 400, 300},
        {"wide, picture's top left", 900, 500, SDL_MOUSEBUTTONDOWN, 116, 0, true, 0, 0},
        {"wide, picture's bottom right", 900, 500, SDL_MOUSEBUTTONUP, 782, 499, true, 799, 599},
        {"wide, move over the left bar", 900, 500, SDL_MOUSEMOTION, 10, 250, true, 0, 300},
        {"wide, press on the left bar", 900, 500, SDL_MOUSEBUTTONDOWN, 10, 250, false, 0, 0},
        {"wide, press on the right bar", 900, 500, SDL_MOUSEBUTTONDOWN, 890, 250, false, 0, 0},
        {"wide, release on the right bar", 900, 500, SDL_MOUSEBUTTONUP, 890, 250, true, 799, 300},
        {"tall, centre", 700, 800, SDL_MOUSEMOTION, 350, 399, true, 400, 300},
        {"tall, button at the picture's top", 700, 800, SDL_MOUSEBUTTONDOWN, 175, 137, true, 200, 0},
        {"tall, press on the bottom bar", 700, 800, SDL_MOUSEBUTTONDOWN, 350, 700, false, 0, 0},
        {"twice the size", 1600, 1200, SDL_MOUSEMOTION, 801, 1199, true, 400, 599},
    };
    for (const PointerCase& c : cases) {
        ResizeFromOutside(c.windowW, c.windowH);
        Inject(c.event, c.x, c.y);
        win32::MSG m{};
        bool got = false;
        // Only the first mouse message counts. Any other message ahead of it is removed and
        // ignored.
        while (!got && win32::PeekMessageA(&m, nullptr, 0, 0, win32::PM_REMOVE))
            got = m.message == win32::WM_MOUSEMOVE || m.message == win32::WM_LBUTTONDOWN ||
                  m.message == win32::WM_LBUTTONUP;
        EXPECT_EQ(got, c.reported) << c.what;
        // When the outcome was wrong, EXPECT_EQ has already failed, so the coordinates are not
        // read.
        if (!got || !c.reported)
            continue;
        // Each word is cast to int16_t so that a negative coordinate keeps its sign.
        const int x = static_cast<int16_t>(win32::LOWORD(static_cast<uintptr_t>(m.lParam)));
        const int y = static_cast<int16_t>(win32::HIWORD(static_cast<uintptr_t>(m.lParam)));
        EXPECT_EQ(x, c.wantX) << c.what;
        EXPECT_EQ(y, c.wantY) << c.what;
        // The message kind must follow the event: motion gives a move, a button release gives an
        // up, and a press gives a down.
        EXPECT_EQ(m.message, c.event == SDL_MOUSEMOTION     ? win32::WM_MOUSEMOVE
                             : c.event == SDL_MOUSEBUTTONUP ? win32::WM_LBUTTONUP
                                                            : win32::WM_LBUTTONDOWN)
            << c.what;
    }
}

} // namespace
