/*
 * Drives a scene's frame rendering without a device. LoggingScene turns each device step into a
 * string in g_calls, and SetUp replaces the static hooks with loggers too, so tests compare
 * recorded sequences with expected ones. Viewports are named by x = 10·i + 1 and pick cameras by
 * index. Tests set the active flag, order and per-viewport flags, call Render, and read back the
 * state the scene changes. TearDown restores the default hooks, since s_hooks is static.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ivek.h"
#include "vekcamera.h"
#include "vekfile.h"
#include "vekregistry.h"
#include "vekscene.h"

namespace {

// What the scene asked for, in order: "begin", "end", "present", "frame <v>", "viewport <x>",
// "render", "overlay <i>", "background", ...
std::vector<std::string> g_calls;

// g_calls is cleared in SetUp and before each Render whose calls are compared.
void Log(const std::string& s) { g_calls.push_back(s); }

// A scene without a device: every slot is logged.
class LoggingScene : public vekScene
{
public:
    explicit LoggingScene(int cameras = 4) : vekScene(cameras) {}
    // Logs the viewport being drawn, records the frame step it sees, and fails only in viewport
    // failIn.
    bool Frame() override
    {
        Log("frame " + std::to_string(m_drawingViewport));
        steps.push_back(g_vekEngine->m_timer.m_frameStep);
        return m_drawingViewport != failIn;
    }
    bool OnEnter() override
    {
        Log("enter");
        return true;
    }
    void OnLeave() override { Log("leave"); }
    // Fails only for the viewport whose x equals failViewportAt; x 0 is the whole-back-buffer
    // clear.
    bool SetViewport(const vekViewport& r) override
    {
        Log("viewport " + std::to_string(r.x));
        return r.x != failViewportAt;
    }
    void FrameRateText() override { Log("text"); }
    bool BeginScene() override
    {
        Log("begin");
        return beginResult;
    }
    bool EndScene() override
    {
        Log("end");
        return true;
    }
    void Update() override {}
    bool Present() override
    {
        Log("present");
        return true;
    }

    std::vector<float> steps;
    int failIn = -1;
    int failViewportAt = -1;
    bool beginResult = true;
};

// Keeps, in order, the entries starting with prefix, so Only("frame") lists just the frames drawn.
std::vector<std::string> Only(const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& c : g_calls)
        if (c.compare(0, prefix.size(), prefix) == 0)
            out.push_back(c);
    return out;
}

class SceneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_calls.clear();
        engine_.m_backBufferWidth = 640;
        engine_.m_backBufferHeight = 480;
        for (int i = 0; i < vekViewportSet::kViewportCount; i++) {
            vekViewport& v = engine_.m_viewports.m_viewports[i];
            v = vekViewport();
            // Viewport 2 therefore logs as "viewport 21", which keeps it apart from x 0 for the
            // whole clear and x 500 and up for overlays.
            v.x = 10 * i + 1; // names the viewport in the log
            v.width = v.height = 8;
            v.cameraIndex = i;
        }
        vekScene::s_hooks.renderFrame = [] {
            Log("render");
            return true;
        };
        vekScene::s_hooks.drawOverlay = [](int i) { Log("overlay " + std::to_string(i)); };
        vekScene::s_hooks.drawBackground = [](vekScene*) { Log("background"); };
        vekScene::s_hooks.releaseBackground = [](vekScene*) { Log("release background"); };
        vekScene::s_hooks.releaseCursor = [](vekScene*) { Log("release cursor"); };
        vekScene::s_hooks.loadFont = [](vekScene*) { Log("font"); };
        vekScene::s_hooks.clearFont = [](vekScene*) { Log("clear font"); };
        vekScene::s_hooks.freeRenderLists = [] { Log("free lists"); };
        // Records the camera instead of logging it, so the entering test can compare it.
        vekScene::s_hooks.resetRenderer = [](vekCamera* c) { s_resetCamera = c; };
    }
    // Without restoring the defaults, the static hooks would carry these lambdas into later tests.
    void TearDown() override { vekScene::s_hooks = vekScene::Hooks(); }

    vekViewport& V(int i) { return engine_.m_viewports.m_viewports[i]; }

    static vekCamera* s_resetCamera;
    ivekEngine engine_;
};
vekCamera* SceneTest::s_resetCamera = nullptr;

struct ViewportSetup
{
    int index;
    int order;
    uint8_t drawOnce, captureRequest, noContent;
    int width;
};

struct DrawCase
{
    const char* name;
    std::vector<ViewportSetup> viewports; // all active
    std::vector<std::string> firstFrame;  // frames drawn, in order
    std::vector<std::string> secondFrame;
};

TEST_F(SceneTest, ViewportsAreDrawnByOrderOnceOrUntilCaptured)
{
    // Lower order draws first (5 before 20). A drawOnce viewport is drawn only in the first frame,
    // and a captureRequest one is drawn once and then shown from its capture. noContent and
    // zero-width viewports get no frame.
    const DrawCase cases[] = {
        {"orders 20 and 5", {{1, 20, 0, 0, 0, 8}, {2, 5, 0, 0, 0, 8}}, {"frame 2", "frame 1"}, {"frame 2", "frame 1"}},
        {"orders 10, 10, 5",
         {{0, 10, 0, 0, 0, 8}, {1, 10, 0, 0, 0, 8}, {2, 5, 0, 0, 0, 8}},
         {"frame 2", "frame 1", "frame 0"},
         {"frame 2", "frame 1", "frame 0"}},
        {"drawn once", {{0, 10, 0, 0, 0, 8}, {5, 10, 1, 0, 0, 8}}, {"frame 0", "frame 5"}, {"frame 0"}},
        {"captured", {{3, 10, 0, 1, 0, 8}, {4, 10, 0, 0, 0, 8}}, {"frame 3", "frame 4"}, {"frame 4"}},
        {"no content", {{6, 10, 0, 0, 1, 8}, {7, 10, 0, 0, 0, 8}}, {"frame 7"}, {"frame 7"}},
        {"empty", {{8, 10, 0, 0, 0, 0}, {9, 10, 0, 0, 0, 8}}, {"frame 9"}, {"frame 9"}},
    };
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(c.name);
        LoggingScene scene;
        scene.m_ready = 1;
        // The engine's viewports persist across rows, so each row starts from all inactive with
        // order 10.
        for (int i = 0; i < vekViewportSet::kViewportCount; i++) {
            V(i).active = 0;
            V(i).order = 10;
        }
        for (const ViewportSetup& s : c.viewports) {
            V(s.index).active = 1;
            V(s.index).order = s.order;
            V(s.index).drawOnce = s.drawOnce;
            V(s.index).captureRequest = s.captureRequest;
            V(s.index).noContent = s.noContent;
            V(s.index).width = s.width;
        }
        g_calls.clear();
        ASSERT_TRUE(scene.Render());
        EXPECT_EQ(Only("frame"), c.firstFrame);
        g_calls.clear();
        ASSERT_TRUE(scene.Render());
        EXPECT_EQ(Only("frame"), c.secondFrame);
        // Viewport 8's zero width would otherwise remain for later rows.
        V(8).width = 8;
    }
    // After the frames: the once-drawn viewport is off, the captured one shows its capture.
    EXPECT_EQ(V(5).active, 0);
    EXPECT_EQ(V(5).drawOnce, 0);
    EXPECT_EQ(V(3).active, 0);
    EXPECT_EQ(V(3).captureRequest, 0);
    EXPECT_EQ(V(3).showCaptured, 1);
}

TEST_F(SceneTest, OneFrameInOrder)
{
    LoggingScene scene;
    // Viewport 0 draws with this camera.
    vekCamera* camera2 = scene.ObjectAt(2);
    V(0).active = 1;
    V(0).cameraIndex = 2;
    V(0).noContent = 1;
    V(1).active = 1;
    V(1).order = 20;
    V(1).cameraIndex = -1;
    engine_.m_viewports.m_overlays[1].active = 1;
    engine_.m_viewports.m_overlays[1].x = 501;
    engine_.m_viewports.m_overlays[5].active = 1;
    engine_.m_viewports.m_overlays[5].x = 505;
    // Static so that the lambda can record its argument without capturing anything.
    static vekViewport* s_callbackRecord;
    engine_.m_viewports.m_overlayCallbacks[5] = [](vekViewport* r) {
        s_callbackRecord = r;
        Log("callback");
    };
    ASSERT_TRUE(scene.SetBackground("picture.bmp", 1) == false); // nothing loads backgrounds
    vekScene::s_hooks.loadBackground = [](vekScene*, const char*, int) { return true; };
    // With a load hook the picture is accepted, and the scene records the flag and viewport 1.
    ASSERT_TRUE(scene.SetBackground("picture.bmp", 1));
    EXPECT_EQ(scene.m_backgroundSet, 1);
    EXPECT_EQ(scene.m_backgroundViewport, 1);

    // Not ready: nothing at all.
    g_calls.clear();
    // Not ready still counts as success.
    EXPECT_TRUE(scene.Render());
    EXPECT_TRUE(g_calls.empty());

    scene.m_ready = 1;
    g_calls.clear();
    ASSERT_TRUE(scene.Render());
    // Viewport 1 is active: the whole back buffer is cleared first (x 0).
    const std::vector<std::string> expected = {
        "begin",       "viewport 0", "viewport 1",   "render",    "background", "frame 1",
        "viewport 11", "render",     "viewport 501", "overlay 1", "render",     "viewport 505",
        "callback",    "render",     "end",          "text",      "present",
    };
    // A viewport with content asks for its frame before its viewport is set and rendered, while
    // no-content viewport 0 gets only viewport and render. Overlay 1 uses the drawOverlay hook,
    // and overlay 5's callback replaces it. The frame closes with end, text and present.
    EXPECT_EQ(g_calls, expected);
    EXPECT_EQ(s_callbackRecord, &engine_.m_viewports.m_overlays[5]);
    // The last viewport drawn had no camera; the first had camera 2 (by the draw order).
    EXPECT_EQ(engine_.m_currentCamera, nullptr);
    V(1).active = 0;
    g_calls.clear();
    ASSERT_TRUE(scene.Render());
    EXPECT_EQ(engine_.m_currentCamera, camera2);
    EXPECT_EQ(Only("viewport").front(), "viewport 1"); // no whole clear with viewport 0 alone
    // The last overlay drawn remains the engine's current viewport.
    EXPECT_EQ(engine_.m_currentViewport, &engine_.m_viewports.m_overlays[5]);
    engine_.m_viewports.m_overlayCallbacks[5] = nullptr;
}

TEST_F(SceneTest, TimeAdvancesOnlyInViewportsThatAskOnceOneHas)
{
    LoggingScene scene;
    scene.m_ready = 1;
    // Draw order 0, 1, 2, 3; viewports 1 and 3 advance time.
    const uint8_t advances[] = {0, 1, 0, 1};
    for (int i = 0; i < 4; i++) {
        V(i).active = 1;
        V(i).order = i;
        V(i).advancesTime = advances[i];
    }
    engine_.m_timer.m_frameStep = 0.5f;
    ASSERT_TRUE(scene.Render());
    // Trace: viewport 0 precedes any advancing viewport and sees 0.5. Viewport 1 advances and sees
    // 0.5. Viewport 2 follows an advancing one without asking and sees 0. Viewport 3 asks and sees
    // 0.5.
    EXPECT_EQ(scene.steps, (std::vector<float>{0.5f, 0.5f, 0.0f, 0.5f}));
    EXPECT_EQ(engine_.m_timer.m_frameStep, 0.5f);
}

TEST_F(SceneTest, AFailingStepEndsTheFrame)
{
    struct Case
    {
        const char* name;
        bool begin;
        int failIn, failViewportAt;
        std::vector<std::string> tail; // the last calls
    };
    // Each row fails one step: BeginScene, viewport 2's content, viewport 2's own viewport call (x
    // 21), or the whole clear (x 0). Every failure after a successful begin still ends with end.
    const Case cases[] = {
        {"begin", false, -1, -1, {"begin"}},
        {"content", true, 2, -1, {"frame 2", "end"}},
        {"viewport", true, -1, 21, {"frame 2", "viewport 21", "end"}},
        {"whole clear", true, -1, 0, {"begin", "viewport 0", "end"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoggingScene scene;
        scene.m_ready = 1;
        scene.beginResult = c.begin;
        scene.failIn = c.failIn;
        scene.failViewportAt = c.failViewportAt;
        V(1).active = V(2).active = V(3).active = 1;
        V(2).advancesTime = 1;
        engine_.m_timer.m_frameStep = 0.25f;
        g_calls.clear();
        EXPECT_FALSE(scene.Render());
        ASSERT_GE(g_calls.size(), c.tail.size());
        EXPECT_EQ(std::vector<std::string>(g_calls.end() - static_cast<long>(c.tail.size()), g_calls.end()), c.tail);
        EXPECT_TRUE(Only("present").empty());
        // The timer's step is restored even though viewport 2 advances time and the frame failed.
        EXPECT_EQ(engine_.m_timer.m_frameStep, 0.25f);
    }
}

TEST_F(SceneTest, OverlaysOutsideAFrameBeginAndPresent)
{
    LoggingScene scene;
    engine_.m_viewports.m_overlays[0].active = 1;
    engine_.m_viewports.m_overlays[0].x = 500;
    engine_.m_viewports.m_overlays[2].active = 1;
    engine_.m_viewports.m_overlays[2].x = 502;
    // Outside a frame, RenderOverlays begins and presents by itself, drawing each active overlay
    // as viewport, overlay hook, render.
    ASSERT_TRUE(scene.RenderOverlays(false));
    EXPECT_EQ(g_calls, (std::vector<std::string>{"begin", "viewport 500", "overlay 0", "render", "viewport 502",
                                                 "overlay 2", "render", "end", "present"}));
}

TEST_F(SceneTest, CamerasFramesFileCamerasAndTheirDrawOrder)
{
    LoggingScene scene(2);
    ASSERT_EQ(scene.ObjectCount(), 2);
    vekFrame* eye = vekNewFrameArray(1);
    vekFrame* target = vekNewFrameArray(1);
    vekCamera* attached = scene.AddFrame(eye, target, 1);
    ASSERT_EQ(attached, scene.ObjectAt(1));
    EXPECT_EQ(attached->m_params.mode, VEK_CAMERA_FRAMES);
    EXPECT_EQ(attached->m_params.eyeFrame, eye);
    EXPECT_EQ(attached->m_params.targetFrame, target);
    // The links are cleared before the frames are released.
    attached->m_params.eyeFrame = attached->m_params.targetFrame = nullptr;
    eye->Release(true);
    target->Release(true);

    vekFile* file = vekNewFileArray(1);
    // The expected results equal the start index plus the cameras added: 3+0 without records, 1+0
    // with third argument 0, 1+2 with 3 (slots 1 and 2), and 3+3 with 10, which grows the slots to
    // 6.
    EXPECT_EQ(scene.AddFileCameras(file, 3, 10), 3); // no records
    for (int i = 0; i < 3; i++) {
        vekCameraParams p;
        p.eye = vekVec3(static_cast<float>(i + 1), 0, 0);
        file->AddCameraParams(p);
    }
    EXPECT_EQ(scene.AddFileCameras(file, 1, 0), 1);
    EXPECT_EQ(scene.AddFileCameras(file, 1, 3), 3); // two of the three fit
    ASSERT_EQ(scene.ObjectCount(), 3);
    EXPECT_EQ(scene.ObjectAt(1)->m_params.eye.x, 1.0f);
    EXPECT_EQ(scene.ObjectAt(2)->m_params.eye.x, 2.0f);
    EXPECT_EQ(scene.AddFileCameras(file, 3, 10), 6); // grows the cameras
    EXPECT_EQ(scene.ObjectCount(), 6);
    file->Release(true);

    // The draw order picks cameras; a longer order is filled with zeroes.
    const int order[] = {2, 0, 1, 9, 5, 4, 3, 8};
    vekCamera* second = scene.ObjectAt(2);
    vekCamera* first = scene.ObjectAt(0);
    // Entry k names the camera at slot k: slot 0 gets camera 2 and slot 1 camera 0. Camera 9 does
    // not exist, so slot 3 is empty, and so is slot 8, which lies past the order.
    scene.SetDrawOrder(order, 8);
    EXPECT_EQ(scene.ObjectAt(0), second);
    EXPECT_EQ(scene.ObjectAt(1), first);
    EXPECT_EQ(scene.ObjectAt(3), nullptr); // camera 9 does not exist
    EXPECT_EQ(scene.ObjectAt(8), nullptr);
    const int longer[] = {1};
    scene.SetDrawOrder(longer, 1);
    EXPECT_EQ(scene.ObjectAt(1), first); // only the first entry changed

    // Entering restores the order and resets the renderer with the first camera.
    ASSERT_TRUE(scene.Enter());
    EXPECT_EQ(scene.ObjectAt(0), first);
    EXPECT_EQ(s_resetCamera, first);
    // Enter asks for the font first and calls OnEnter last.
    EXPECT_EQ(g_calls.front(), "font");
    EXPECT_EQ(g_calls.back(), "enter");
}

TEST_F(SceneTest, LeavingDropsBackgroundCapturesAndLists)
{
    LoggingScene scene;
    vekScene::s_hooks.loadBackground = [](vekScene*, const char*, int) { return true; };
    ASSERT_TRUE(scene.Enter());
    ASSERT_TRUE(scene.SetBackground("picture.bmp", 4));
    // An empty path drops the picture but keeps the flag.
    g_calls.clear();
    EXPECT_TRUE(scene.SetBackground("", 2));
    EXPECT_EQ(g_calls, std::vector<std::string>{"release background"});
    EXPECT_EQ(scene.m_backgroundSet, 1);
    EXPECT_EQ(scene.m_backgroundViewport, 4);
    // A capture and a filled draw set, so Leave has something to free.
    ASSERT_TRUE(scene.m_captures[3].Create(8, 8, 32, 1.0f, false));
    ASSERT_TRUE(scene.m_drawSet.m_vertices.Create(VEK_VF_POSITION, 3));
    scene.m_drawSet.m_counter = 4;
    engine_.m_timer.m_frameStep = 0.7f;

    g_calls.clear();
    scene.Leave();
    // OnLeave runs first, then the font, background, cursor and list hooks, in that order; the
    // timer is reset to step 0 and rate 30.
    EXPECT_EQ(g_calls,
              (std::vector<std::string>{"leave", "clear font", "release background", "release cursor", "free lists"}));
    EXPECT_EQ(scene.m_leave, 1);
    EXPECT_EQ(scene.m_backgroundSet, 0);
    EXPECT_EQ(scene.m_backgroundViewport, 0);
    EXPECT_EQ(scene.m_captures[3].m_pixels, nullptr);
    EXPECT_EQ(scene.m_drawSet.m_vertices.m_count, 0);
    EXPECT_EQ(scene.m_drawSet.m_counter, 0);
    EXPECT_EQ(engine_.m_timer.m_frameStep, 0.0f);
    EXPECT_EQ(engine_.m_timer.m_rate, 30.0f);

    // Captures only for the 24 viewports; without a back buffer nothing is captured.
    for (int index : {-1, -24, 24, 100})
        EXPECT_FALSE(scene.CaptureViewport(index)) << index;
    EXPECT_FALSE(scene.CaptureViewport(0));
}

} // namespace
