/*
 * Tests MenuScreen, ControlPanel and the RemakeApp screen graph against the kit's 640 x 480
 * engine. LoadLayout reads a bitmap of white frames from a scratch folder. The layout tests expect
 * viewport 0 to cover the whole back buffer and the frames to become viewports 1 and up, with
 * their cameras. CreateButtons and CreateDecorations then place highlights and logos from those
 * viewports. The ControlPanel tests drive Tick with the pointer and button clicks against viewport
 * 1 and check the camera's view transforms. The screen graph tests press buttons and call Back,
 * then check m_leave and m_next.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "code/kit_fixture.h"
#include "mainmenu.h"
#include "menuscreen.h"
#include "remakeapp.h"
#include "screens.h"
#include "vekcamera.h"
#include "vekframe.h"

namespace {

// The colour WriteLayout draws its frames in; the tests treat frames of this colour as layout
// regions.
constexpr uint32_t kWhite = 0xFFFFFF;
// Vertical pitch between rows; the horizontal pitch is kCell + 20 = 60.
constexpr int kCell = 40;

// A screen with a scratch layout folder and the kit's 640 x 480 engine.
class MenuScreenTest : public kit::KitTest
{
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        // Small tiles stand for the select button's three state pictures and the logo picture. A
        // later test removes the logo picture.
        kit::Picture tile(8, 8, 0x406080);
        for (const char* f : {"0.bmp", "1.bmp", "2.bmp"})
            dir_.Write(std::string("buttons/select/") + f, tile.Bmp());
        dir_.Write("icons/misc/ostrova.bmp", tile.Bmp());
        screen_.m_regionMap.m_layoutFolder = dir_.Path() + "/";
    }

    // A 640 x 480 layout of n white frames, kCell apart, ten to a row, each 30 x 20.
    void WriteLayout(const char* name, int n)
    {
        kit::Picture p(640, 480, 0);
        for (int i = 0; i < n; i++) {
            // i = 0 gives (10, 10), i = 1 gives (70, 10), i = 10 gives (10, 50); 30 frames fill
            // three rows.
            const int x = 10 + (i % 10) * (kCell + 20), y = 10 + (i / 10) * kCell;
            // The corners are inclusive, so x..x+29 by y..y+19 is the 30 x 20 that viewport 1 is
            // expected to have.
            p.Frame(x, y, x + 29, y + 19, kWhite);
        }
        dir_.Write(std::string(name) + ".bmp", p.Bmp());
    }

    // Reads the engine's viewport directly, not through the screen, so it shows what LoadLayout
    // left in the engine.
    const vekViewport& Viewport(int i) const { return engine_->m_viewports.m_viewports[i]; }

    MenuScreen screen_{4, "layout"};
};

// expectedCount includes viewport 0. cameras lists the expected camera index of viewport 1, 2 and
// so on.
struct LayoutCase
{
    int whiteRegions;
    int extraRegions;
    int expectedCount;
    std::vector<int> cameras; // of viewports 1, 2, ...
};

TEST_F(MenuScreenTest, WhiteRegionsBecomeViewportsWithTheirCameras)
{
    // The expected count is 1 + min(whiteRegions, extraRegions + 1), capped at kViewportCount. For
    // example, {6, 5} gives 1 + min(6, 6) = 7. Viewports 1 and 2 both expect camera 0, and
    // viewport k from 2 on expects camera k - 2.
    const LayoutCase cases[] = {
        {1, 0, 2, {0}},
        {3, 0, 2, {0}},                               // regions beyond the extra count are not used
        {1, 5, 2, {0}},                               // the layout runs out first
        {6, 5, 7, {0, 0, 1, 2, 3, 4}},                // main viewport and five previews
        {30, 30, vekViewportSet::kViewportCount, {}}, // stops at the engine's last viewport
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.whiteRegions << " regions, " << c.extraRegions << " extra");
        // Clears the viewports a larger earlier case left active, so the inactive check below
        // holds for this case alone.
        screen_.DeactivateViewports();
        WriteLayout("layout", c.whiteRegions);
        screen_.m_extraCameraRegions = c.extraRegions;
        ASSERT_TRUE(screen_.LoadLayout("layout"));
        EXPECT_EQ(screen_.ViewportCount(), c.expectedCount);
        EXPECT_EQ(screen_.m_selectedViewport, 1);
        EXPECT_EQ(Viewport(0).width, 640);
        EXPECT_EQ(Viewport(0).height, 480);
        EXPECT_TRUE(Viewport(0).active);
        EXPECT_EQ(Viewport(1).x, 10);
        EXPECT_EQ(Viewport(1).y, 10);
        EXPECT_EQ(Viewport(1).width, 30);
        EXPECT_EQ(Viewport(1).height, 20);
        for (size_t k = 0; k < c.cameras.size(); k++)
            EXPECT_EQ(Viewport(static_cast<int>(k) + 1).cameraIndex, c.cameras[k]) << "viewport " << k + 1;
        // Every viewport from expectedCount on must be inactive.
        for (int v = 1; v < vekViewportSet::kViewportCount; v++)
            EXPECT_EQ(Viewport(v).active != 0, v < c.expectedCount) << "viewport " << v;
    }
}

TEST_F(MenuScreenTest, ALayoutThatDoesNotLoadLeavesTheViewportsAndMakesNoButtons)
{
    // Marked active so the test shows that a failed load leaves the engine's viewports untouched.
    engine_->m_viewports.m_viewports[3].active = 1;
    EXPECT_FALSE(screen_.LoadLayout("missing"));
    EXPECT_TRUE(Viewport(3).active);
    EXPECT_EQ(screen_.ViewportCount(), 0);
    // A failed load creates no highlight button.
    EXPECT_FALSE(screen_.m_highlights[0].m_loaded);
}

TEST_F(MenuScreenTest, WithoutItsLayoutAMenuScreenStillShowsTheWholeBackBufferAndLeavesWithEscape)
{
    MainMenu menu(4);
    menu.m_regionMap.m_layoutFolder = dir_.Path() + "/";
    // Deactivated first, so the checks show that BuildMenuLayout restores the full 640 x 480
    // viewport even though it fails.
    engine_->m_viewports.m_viewports[0].active = 0;
    EXPECT_FALSE(menu.BuildMenuLayout());
    EXPECT_TRUE(Viewport(0).active);
    EXPECT_EQ(Viewport(0).width, 640);
    EXPECT_EQ(Viewport(0).height, 480);
    for (const vekButton& b : menu.m_buttons)
        EXPECT_FALSE(b.m_loaded);

    // A nonzero idle clock takes Update past the first frame after entry, which ignores input, as
    // the screen graph test shows.
    menu.m_idleClock = 1;
    engine_->m_input.m_keys[0].pressed = 1;
    menu.Update();
    // The pressed key leads Update to leave with no next screen.
    EXPECT_TRUE(menu.m_leave);
    EXPECT_EQ(menu.m_next, nullptr);
}

TEST_F(MenuScreenTest, HighlightsAndLogosStayInsideTheirArrays)
{
    WriteLayout("layout", 30);
    screen_.m_extraCameraRegions = 30;
    // With this set, highlight i is expected on viewport i + 2, as checked below.
    screen_.m_perViewportHighlights = 1;
    ASSERT_TRUE(screen_.LoadLayout("layout"));
    // More viewports than highlights exist, so the fixed highlight and logo arrays are filled to
    // their ends.
    ASSERT_GT(screen_.ViewportCount(), MenuScreen::kFirstHighlightViewport + MenuScreen::kHighlightCount);
    EXPECT_TRUE(screen_.CreateButtons());
    EXPECT_TRUE(screen_.CreateDecorations());
    for (int i = 0; i < MenuScreen::kHighlightCount; i++) {
        EXPECT_TRUE(screen_.m_highlights[i].m_loaded) << i;
        EXPECT_EQ(screen_.m_highlights[i].m_viewport, i + 2);
    }
    for (int i = 0; i < MenuScreen::kLogoCount; i++)
        EXPECT_EQ(screen_.m_logos[i].m_mesh != nullptr, i < MenuScreen::kMaxLogos) << i;

    // Every viewport drawn, whatever camera the selected one shows.
    for (int camera : {-1, 0, 14, 15, 40}) {
        engine_->m_viewports.m_viewports[1].cameraIndex = camera;
        for (int v = 0; v < screen_.ViewportCount(); v++) {
            screen_.m_drawingViewport = v;
            EXPECT_TRUE(screen_.Frame());
        }
    }
}

TEST_F(MenuScreenTest, OneWhiteRegionMakesNoHighlightsAndNoLogos)
{
    WriteLayout("layout", 1);
    ASSERT_TRUE(screen_.LoadLayout("layout"));
    screen_.CreateButtons();
    screen_.CreateDecorations();
    for (int i = 0; i < MenuScreen::kHighlightCount; i++) {
        EXPECT_FALSE(screen_.m_highlights[i].m_loaded);
        EXPECT_EQ(screen_.m_logos[i].m_mesh, nullptr);
    }
}

TEST_F(MenuScreenTest, HighlightsSitOnTheirViewportAndLogosJustBelowIt)
{
    WriteLayout("layout", 3);
    screen_.m_extraCameraRegions = 2;
    ASSERT_TRUE(screen_.LoadLayout("layout"));
    // Viewport 2 is the second frame: x 70, y 10, 30 x 20.
    screen_.m_perViewportHighlights = 0;
    screen_.CreateButtons();
    const vekRect& h = screen_.m_highlights[0].m_states[vekButton::kNormal].m_rect;
    EXPECT_EQ(h.left, 70);
    EXPECT_EQ(h.top, 10);
    EXPECT_EQ(screen_.m_highlights[0].m_viewport, 0);
    screen_.CreateDecorations();
    // Side 15, centred at (70 + 15, 10 + 20 + 7 - 2).
    const vekRect& l = screen_.m_logos[0].m_rect;
    EXPECT_EQ(l.right - l.left, 15);
    EXPECT_EQ(l.bottom - l.top, 15);
    // 15 / 2 is 7 in integer division, so the logo's left is 78 and its top is 28.
    EXPECT_EQ(l.left + 15 / 2, 85);
    EXPECT_EQ(l.top + 15 / 2, 35);
}

// Without its picture a logo stands in below its viewport, and is named on the notice, once, when
// the screen draws it.
TEST_F(MenuScreenTest, ALogoWithoutItsPictureStandsInAndIsNamedWhenDrawn)
{
    WriteLayout("layout", 3);
    screen_.m_extraCameraRegions = 2;
    ASSERT_TRUE(screen_.LoadLayout("layout"));
    const std::string path = dir_.Path() + "/icons/misc/ostrova.bmp";
    // Removed after LoadLayout and before CreateDecorations, so only the logo's own load fails.
    ASSERT_TRUE(std::filesystem::remove(path));
    screen_.CreateDecorations();
    const vekSprite& logo = screen_.m_logos[0];
    ASSERT_TRUE(logo.m_standIn);
    EXPECT_EQ(logo.m_rect.right - logo.m_rect.left, 15);
    // The notice stays empty while m_showLogo is off, even though the logo has no picture.
    EXPECT_EQ(screen_.m_pictureNotice, "") << "a logo the screen does not draw is not named";

    screen_.m_showLogo = 1;
    // Two frames are drawn, yet the exact match below expects the notice text once, not repeated.
    for (int frame = 0; frame < 2; frame++) {
        screen_.m_drawingViewport = 0;
        EXPECT_TRUE(screen_.Frame());
    }
    EXPECT_EQ(screen_.m_pictureNotice, "The logo shows as a frame: " + path + ": No such file or directory.");
}

TEST_F(MenuScreenTest, CameraAnimationsActOnTheRegionCamerasEyeAndTargetFrames)
{
    // For each of cameras 0 to 2, [0] is the eye frame and [1] the target frame, both with a clip
    // start of 0.25.
    vekFrame frames[3][2];
    for (int i = 0; i < 3; i++) {
        vekCamera* camera = screen_.ObjectAt(i);
        ASSERT_NE(camera, nullptr);
        camera->m_params.eyeFrame = &frames[i][0];
        camera->m_params.targetFrame = &frames[i][1];
        frames[i][0].m_clip.start = frames[i][1].m_clip.start = 0.25f;
    }
    // With two extra regions, the animation calls reach only cameras 0 and 1; camera 2's frames
    // must keep time 0.
    screen_.m_extraCameraRegions = 2;

    screen_.SetRegionAnimationTime(3.0f);
    screen_.PauseRegionAnimations();
    for (int i = 0; i < 3; i++)
        for (vekFrame& f : frames[i]) {
            EXPECT_EQ(f.m_time, i < 2 ? 3.0f : 0.0f);
            EXPECT_EQ(f.m_changed != 0, i < 2);
            EXPECT_EQ((f.m_clip.flags & VEK_PLAY_PAUSED) != 0, i < 2);
        }
    screen_.ResumeRegionAnimations();
    // Resume clears the paused flag and rewind sets each frame's time back to its clip start,
    // 0.25.
    screen_.RewindRegionAnimations();
    for (int i = 0; i < 2; i++)
        for (vekFrame& f : frames[i]) {
            EXPECT_EQ(f.m_clip.flags & VEK_PLAY_PAUSED, 0u);
            EXPECT_EQ(f.m_time, 0.25f);
        }
    for (int i = 0; i < 3; i++)
        screen_.ObjectAt(i)->m_params.eyeFrame = screen_.ObjectAt(i)->m_params.targetFrame = nullptr;
}

// ---- Control panel --------------------------------------------------------------------------

class ControlPanelTest : public MenuScreenTest
{
protected:
    void SetUp() override
    {
        MenuScreenTest::SetUp();
        // Viewport 1 spans x 10 to 109 and y 20 to 69, so the pointer cases below lie on and just
        // past those edges.
        vekViewport v;
        v.x = 10;
        v.y = 20;
        v.width = 100;
        v.height = 50;
        v.active = 1;
        engine_->m_viewports.Set(1, v, true);
        screen_.m_selectedViewport = 1;
        screen_.Create(&screen_, kLayoutMagenta);
        camera_ = screen_.ObjectAt(0);
    }
    void PointerAt(int x, int y)
    {
        Mouse().x = x;
        Mouse().y = y;
    }
    bool MovedFromItsOwnView() const
    {
        const vekMatrixPair* pre = camera_->m_preView;
        // A null pre-view counts as not moved; otherwise element 12 of the second matrix must be
        // nonzero.
        return pre && pre->second.m[12] != 0.0f;
    }

    vekCamera* camera_ = nullptr;
};

TEST_F(ControlPanelTest, ThePointerOnTheViewportsRightOrBottomEdgeIsOutside)
{
    struct Case
    {
        int x, y;
        bool inside;
    };
    for (const Case& c :
         {Case{10, 20, true}, Case{109, 69, true}, Case{110, 30, false}, Case{50, 70, false}, Case{9, 30, false}}) {
        // Released before each case, so m_preView shows only what this Tick created.
        camera_->ReleaseViewTransforms();
        PointerAt(c.x, c.y);
        screen_.Tick();
        EXPECT_EQ(camera_->m_preView != nullptr, c.inside) << c.x << ", " << c.y;
    }
}

TEST_F(ControlPanelTest, ResetReturnsTheCameraToItsOwnViewAndHidesTheArrows)
{
    PointerAt(50, 40);
    // Clicking the position button enters move mode and shows both arrow pairs.
    screen_.m_modeButtons[ControlPanel::kPosition].m_clicked = 1;
    screen_.Tick();
    EXPECT_EQ(screen_.m_mode, ControlPanel::kModeMove);
    EXPECT_TRUE(screen_.m_leftRightShown && screen_.m_upDownShown);
    // Changed here so the reset below can be seen restoring a zoom of 1.
    camera_->m_params.zoom = 2.0f;

    screen_.m_modeButtons[ControlPanel::kReset].m_clicked = 1;
    screen_.Tick();
    EXPECT_EQ(screen_.m_mode, ControlPanel::kModeNone);
    EXPECT_FALSE(screen_.m_leftRightShown || screen_.m_upDownShown);
    EXPECT_EQ(camera_->m_params.zoom, 1.0f);
    // Re-created, as the identity, since the pointer is inside.
    ASSERT_NE(camera_->m_preView, nullptr);
    EXPECT_FALSE(MovedFromItsOwnView());
}

TEST_F(ControlPanelTest, WithNoBandMemberOnStageAnArrowMoveAndADragAreKept)
{
    camera_->m_params.eye = vekVec3(0.0f, 400.0f, -800.0f);
    camera_->m_params.target = vekVec3(0.0f, 100.0f, 0.0f);
    PointerAt(50, 40);
    screen_.m_mode = ControlPanel::kModeMove;
    screen_.m_arrows[ControlPanel::kRight].m_clicked = 1;
    screen_.Tick();
    // No band member on stage: none in sight before the step, so none is lost.
    EXPECT_TRUE(MovedFromItsOwnView());

    camera_->ReleaseViewTransforms();
    // A frame step of 0.1 with the left button held and dx of 10 makes the drag that Tick applies.
    engine_->m_timer.m_frameStep = 0.1f;
    Mouse().leftHeld = 1;
    Mouse().dx = 10;
    screen_.Tick();
    EXPECT_TRUE(MovedFromItsOwnView());
}

// ---- Screen graph ---------------------------------------------------------------------------

class ScreenGraphTest : public ::testing::Test
{
protected:
    void SetUp() override { app_.CreateScreens(2); }
    // The cast relies on the SCREEN_MAIN_MENU slot holding a MainMenu.
    MainMenu& Menu() { return *static_cast<MainMenu*>(app_.Screen(SCREEN_MAIN_MENU)); }
    RemakeApp app_;
};

TEST_F(ScreenGraphTest, MainMenuButtonsLeadToTheirScreensAfterTheFirstFrame)
{
    struct Case
    {
        int button;
        int screen;
    };
    for (const Case& c :
         {Case{MainMenu::kPlayVideo, SCREEN_PLAY_VIDEO}, Case{MainMenu::kRemakeVideo, SCREEN_REMAKE_VIDEO},
          Case{MainMenu::kLoadVersion, SCREEN_LOAD_SAVED}, Case{MainMenu::kScreenOptions, SCREEN_OPTIONS}}) {
        MainMenu& menu = Menu();
        menu.m_leave = 0;
        menu.m_next = nullptr;
        // An idle clock of 0 marks the first frame after entry, whose click Update ignores.
        menu.m_idleClock = 0;
        menu.m_buttons[c.button].m_clicked = 1;
        menu.Update();
        EXPECT_FALSE(menu.m_leave) << "the first frame after entry ignores input";
        menu.m_buttons[c.button].m_clicked = 1;
        menu.Update();
        EXPECT_TRUE(menu.m_leave);
        EXPECT_EQ(menu.m_next, app_.Screen(c.screen));
        // A click that leads to a screen is cleared once it is handled.
        EXPECT_FALSE(menu.m_buttons[c.button].m_clicked);
    }
    // The Play Video case records that the screen was entered from the main menu.
    EXPECT_EQ(static_cast<PlayVideo*>(app_.Screen(SCREEN_PLAY_VIDEO))->m_origin, PlayVideo::kFromMainMenu);
}

TEST_F(ScreenGraphTest, EditorSaveAndLoadScreensGoBackWhereTheyCameFrom)
{
    const std::pair<int, int> backs[] = {
        {SCREEN_EDIT_VIDEO, SCREEN_REMAKE_VIDEO},
        {SCREEN_SAVE_VIDEO, SCREEN_EDIT_VIDEO},
        {SCREEN_LOAD_SAVED, SCREEN_MAIN_MENU},
    };
    for (const auto& [from, to] : backs) {
        MenuScreen* s = app_.Screen(from);
        s->Back();
        EXPECT_TRUE(s->m_leave) << s->Name();
        EXPECT_EQ(s->m_next, app_.Screen(to)) << s->Name();
    }
}

TEST_F(ScreenGraphTest, OptionsAndCompositionScreensGoBackWhereTheGraphSays)
{
    // The composition screens go back to the remake hub, the hub and the options to the main menu.
    const std::pair<int, int> built[] = {
        {SCREEN_OPTIONS, SCREEN_MAIN_MENU},       {SCREEN_REMAKE_VIDEO, SCREEN_MAIN_MENU},
        {SCREEN_CHARACTERS, SCREEN_REMAKE_VIDEO}, {SCREEN_PERSONA, SCREEN_REMAKE_VIDEO},
        {SCREEN_LIGHTING, SCREEN_REMAKE_VIDEO},   {SCREEN_PROPS, SCREEN_REMAKE_VIDEO}};
    for (const auto& [from, to] : built) {
        MenuScreen* s = app_.Screen(from);
        s->Back();
        EXPECT_TRUE(s->m_leave) << s->Name();
        EXPECT_EQ(s->m_next, app_.Screen(to)) << s->Name();
    }
    Menu().Back();
    EXPECT_TRUE(Menu().m_leave);
    // Back on the main menu leaves with no next screen.
    EXPECT_EQ(Menu().m_next, nullptr);
}

} // namespace
