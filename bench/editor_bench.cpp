// The editor's load on the renderer: the busiest stage of the generated content pack (the
// largest scene file) with the band at its markers, animated, drawn into one 1024 x 768
// viewport and five 160 x 120 previews from the stage's cameras (or none: first argument 0),
// through the whole engine (device, scene, viewports, renderer) and presented every frame. Every
// camera is edited (its eye moved down); the second argument holds the edited eyes on the
// stage's side of its scenery (1) or shows them as they are (0). The third (1) has the camera
// panel hold a Move arrow on the main view's camera every frame, one step a frame, after the set-up
// held it until the camera came to rest against the scenery: the cost of a hold at a wall.
//   xvfb-run -a -s "-screen 0 1280x1024x24" ./scenoria_bench --benchmark_filter=Editor
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "content_pack.h"
#include "controlpanel.h"
#include "d3d9/d3d9.h"
#include "ivek.h"
#include "ivekscene2.h"
#include "sightblockers.h"
#include "vekcamera.h"
#include "vekfile.h"
#include "vekframe.h"
#include "veklight.h"
#include "vekload.h"
#include "win32/win32.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kPreviews = 5;
constexpr int kPreviewWidth = 160;
constexpr int kPreviewHeight = 120;
constexpr float kStageLoop = 720.0f; // frames of a stage's looping clip
constexpr float kBandLoop = 600.0f;  // frames of the band's performance used here
constexpr int kWarmUpFrames = 5;
// How far the edit takes each camera's eye down: the low ones into the ground.
constexpr float kEditDrop = 150.0f;
// Steps a held arrow may take in the set-up before its camera counts as not coming to rest.
constexpr int kMaxHoldSteps = 100;
// An eye within this multiple of its clearance from the scenery rests against it.
constexpr float kAtSurface = 1.05f;

// The stage and the band hung on their markers; every viewport updates the frames, which queues
// the meshes for it.
class EditorScene : public ivekScene2
{
public:
    explicit EditorScene(int previews) : ivekScene2(previews + 1) { m_ready = 1; }

    bool Frame() override
    {
        if (vekCamera* camera = g_vekEngine->m_currentCamera)
            camera->Update(m_drawingViewport);
        bool ok = stage->GetRoot()->Update(&g_vekIdentityMatrix);
        for (size_t i = 0; i < band.size(); ++i)
            ok = band[i]->GetRoot()->Update(&markers[i]->m_world) && ok;
        return ok;
    }

    vekFile* stage = nullptr;
    std::vector<vekFile*> band;
    std::vector<vekFrame*> markers;
};

// The camera panel of the editor screen over the bench's scene: the band stands at its markers
// and the stage's scenery hides what lies behind it.
class EditorPanel : public ControlPanel
{
public:
    EditorPanel(EditorScene& scene, const SightBlockers& scenery) : m_editor(scene), m_scenery(scenery)
    {
        m_scene = &scene;
        m_selectedViewport = 1;
    }

    std::vector<vekVec3> BandMemberPositions() const override
    {
        std::vector<vekVec3> positions;
        for (const vekFrame* marker : m_editor.markers)
            positions.emplace_back(marker->m_world.m[12], marker->m_world.m[13], marker->m_world.m[14]);
        return positions;
    }
    bool InSight(const vekVec3& eye, const vekVec3& point) const override { return !m_scenery.Blocks(eye, point); }

private:
    EditorScene& m_editor;
    const SightBlockers& m_scenery;
};

// Whether the camera's eye, as shown in the main view, rests against the scenery: within
// kAtSurface clearances of it, or held there by the guard short of the edited eye (the song took
// the camera's own place on into the surface).
bool AtSurface(const SightBlockers& scenery, vekCamera& camera)
{
    camera.Update(1);
    const float near = kAtSurface * camera.m_clearance;
    const vekVec3 d(camera.m_editedEye.x - camera.m_eye.x, camera.m_editedEye.y - camera.m_eye.y,
                    camera.m_editedEye.z - camera.m_eye.z);
    const float held = ControlPanel::kHeldTolerance * std::max(camera.m_clearance, 1.0f);
    return near > 0.0f && (scenery.Clearance(camera.m_eye, 2.0f * near) <= near || vekVec3Dot(&d, &d) > held * held);
}

// Presses the Move arrow on the panel's camera and holds it, one step a tick, until a step leaves
// the shown eye where it was (true) or kMaxHoldSteps steps have not brought it to rest. The arrow
// stays held.
bool HoldUntilRest(EditorPanel& panel, vekCamera& camera, int arrow)
{
    vekTimer& timer = g_vekEngine->m_timer;
    const float frameStep = timer.m_frameStep;
    panel.ClearMode();
    panel.SelectMode(ControlPanel::kModeMove);
    for (vekButton& b : panel.m_arrows)
        b.m_pressedNow = 0;
    panel.m_arrows[arrow].m_pressedNow = 1;
    timer.m_frameStep = 0.0f;
    panel.Tick(); // the press
    timer.m_frameStep = ControlPanel::kRepeatDelay;
    bool rests = false;
    for (int step = 0; step < kMaxHoldSteps && !rests; step++) {
        camera.Update(1);
        const vekVec3 before = camera.m_eye;
        panel.Tick();
        timer.m_frameStep = ControlPanel::kRepeatInterval;
        camera.Update(1);
        const vekVec3 d(camera.m_eye.x - before.x, camera.m_eye.y - before.y, camera.m_eye.z - before.z);
        const float still = ControlPanel::kHeldTolerance * std::max(camera.m_clearance, 1.0f);
        rests = vekVec3Dot(&d, &d) <= still * still;
    }
    timer.m_frameStep = frameStep;
    return rests;
}

void BM_EditorViewports(benchmark::State& state)
{
    const int previews = static_cast<int>(state.range(0));
    const bool guarded = state.range(1) != 0;
    const bool holding = state.range(2) != 0;
    win32::ResetForTests();
    win32::WNDCLASSA wc;
    wc.lpfnWndProc = [](win32::HWND w, win32::UINT m, win32::WPARAM wp, win32::LPARAM lp) {
        return win32::DefWindowProcA(w, m, wp, lp);
    };
    wc.lpszClassName = "editor_bench";
    win32::HWND window = win32::RegisterClassA(wc) ? win32::CreateWindowA("editor_bench", "editor", win32::WS_POPUP, 0,
                                                                          0, kWidth, kHeight, nullptr, nullptr, nullptr)
                                                   : nullptr;
    if (!window) {
        state.SkipWithError("no display: run under an X server");
        return;
    }
    auto engine = std::make_unique<ivekEngine>();
    vekDeviceSettings settings;
    settings.showDialog = 0;
    settings.mode = -4; // the large window size
    settings.minColourBits = 24;
    settings.preferredColourBits = 32;
    engine->m_window = window;
    engine->m_options.cpuSkinning = 1;
    if (!engine->Init(settings) || !engine->ResetDevice() || !g_vekDevice) {
        state.SkipWithError("no device");
        return;
    }
    if (engine->m_backBufferWidth < kWidth || engine->m_backBufferHeight < kHeight) {
        const std::string size =
            std::to_string(engine->m_backBufferWidth) + " x " + std::to_string(engine->m_backBufferHeight);
        state.SkipWithError(("the back buffer is only " + size).c_str());
        return;
    }
    auto* key = new ivekLight;
    key->m_desc.type = VEK_LIGHT_DIRECTIONAL;
    key->m_desc.direction = vekVec3(0.4f, -0.7f, 0.6f);
    engine->m_lightManager.AddLight(key, true);
    engine->m_lightManager.SetAmbient(0xFF606060, true);

    {
        EditorScene scene(previews);
        scene.stage = benchcontent::LoadStage(*engine);
        if (!scene.stage) {
            state.SkipWithError("no stage: build the content pack first");
            return;
        }
        const std::string stageName = scene.stage->GetName();
        scene.stage->PlayAnimClip(0, 0.0f, nullptr);
        for (const std::string& member : benchcontent::ActorFolders()) {
            vekFrame* marker = scene.stage->FindFrame(("_i_attach_" + member).c_str());
            if (!marker)
                continue;
            vekFile* actor = benchcontent::LoadActor(*engine, member);
            if (!actor)
                continue;
            actor->PlayAnimClip(1, 0.0f, nullptr);
            scene.band.push_back(actor);
            scene.markers.push_back(marker);
        }
        const int32_t cameras = scene.stage->CameraParamsCount();
        if (cameras == 0 || scene.band.empty()) {
            state.SkipWithError("the stage has no cameras or no band markers");
            return;
        }
        for (int c = 0; c <= previews; ++c)
            scene.AddObject(*scene.stage->GetCameraParams(c % cameras), c);

        vekViewportSet& viewports = engine->m_viewports;
        for (vekViewport& v : viewports.m_viewports)
            v.active = 0;
        vekViewport main;
        main.width = kWidth;
        main.height = kHeight;
        main.cameraIndex = 0;
        main.clearColour = 0xFF000000;
        main.active = 1;
        main.order = 1;
        // As on the editor screen: the main view runs the clock, the previews show its moment.
        main.advancesTime = 1;
        viewports.Set(1, main, true);
        for (int p = 0; p < previews; ++p) {
            vekViewport preview;
            preview.x = 8 + p * (kPreviewWidth + 8);
            preview.y = 8;
            preview.width = kPreviewWidth;
            preview.height = kPreviewHeight;
            preview.cameraIndex = p + 1;
            preview.clearColour = 0xFF202020;
            preview.active = 1;
            preview.order = 2 + p;
            viewports.Set(2 + p, preview, true);
        }

        float frame = 0.0f;
        auto drawFrame = [&] {
            frame += 1.0f;
            scene.stage->PoseAtTime(1.0f + std::fmod(frame, kStageLoop), false);
            for (vekFile* actor : scene.band)
                actor->PoseAtTime(1.0f + std::fmod(frame, kBandLoop), false);
            return scene.Render();
        };
        // The first frames upload textures and buffers and build programs.
        for (int warm = 0; warm < kWarmUpFrames; ++warm)
            drawFrame();
        // Each camera's eye moved down by the edit, as the panel's arrows would.
        for (int c = 0; c <= previews; ++c)
            if (vekCamera* camera = scene.ObjectAt(c))
                vekMatrixTranslation(&camera->GetPreViewTransform(true)->second, 0.0f, kEditDrop, 0.0f);
        SightBlockers scenery;
        if (guarded) {
            scenery.AddFrameTree(scene.stage->GetRoot());
            vekCamera::s_eyeGuard = &scenery;
        }
        // The first stage camera, from its own view, and Move arrow whose hold comes to rest
        // against the scenery; the main view shows it.
        std::unique_ptr<EditorPanel> panel;
        vekCamera* heldCamera = nullptr;
        if (holding && !guarded) {
            state.SkipWithError("a held arrow rests against the scenery only with the guard on");
        } else if (holding) {
            panel = std::make_unique<EditorPanel>(scene, scenery);
            for (int c = 0; c < std::min(cameras, previews + 1) && !heldCamera; ++c) {
                vekCamera* camera = scene.ObjectAt(c);
                if (!camera)
                    continue;
                const vekMatrixPair edit = *camera->GetPreViewTransform(true);
                viewports.m_viewports[1].cameraIndex = c;
                for (int arrow = 0; arrow < ControlPanel::kArrowCount && !heldCamera; ++arrow) {
                    camera->ReleaseViewTransforms();
                    if (HoldUntilRest(*panel, *camera, arrow) && AtSurface(scenery, *camera)) {
                        heldCamera = camera;
                        state.counters["camera"] = c;
                        state.counters["arrow"] = arrow;
                    }
                }
                if (!heldCamera) {
                    *camera->GetPreViewTransform(true) = edit;
                    viewports.m_viewports[1].cameraIndex = 0;
                }
            }
            if (!heldCamera)
                state.SkipWithError("no Move arrow held on a stage camera comes to rest against the scenery");
        }
        vekTimer& timer = engine->m_timer;
        const float frameStep = timer.m_frameStep;
        std::chrono::steady_clock::duration ticking{};
        for (auto _ : state) {
            if (heldCamera) {
                // Past the first repeat: one step of the held arrow this frame.
                timer.m_frameStep = ControlPanel::kRepeatInterval;
                const auto start = std::chrono::steady_clock::now();
                panel->Tick();
                ticking += std::chrono::steady_clock::now() - start;
                timer.m_frameStep = frameStep;
            }
            if (!drawFrame()) {
                state.SkipWithError("the frame failed to draw");
                break;
            }
        }
        int held = 0;
        for (int c = 0; c <= previews; ++c)
            if (const vekCamera* camera = scene.ObjectAt(c))
                held += camera->m_eye.y != camera->m_editedEye.y ? 1 : 0;
        if (heldCamera) {
            state.counters["wall"] = AtSurface(scenery, *heldCamera) ? 1 : 0;
            // The panel's share of a frame, in milliseconds.
            state.counters["tick_ms"] = benchmark::Counter(std::chrono::duration<double, std::milli>(ticking).count(),
                                                           benchmark::Counter::kAvgIterations);
        }
        panel.reset();
        vekCamera::s_eyeGuard = nullptr;
        state.counters["held"] = held;
        state.counters["triangles"] = static_cast<double>(scenery.TriangleCount());
        state.counters["fps"] =
            benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
        state.counters["band"] = static_cast<double>(scene.band.size());
        state.counters["skins"] = static_cast<double>(engine->m_renderer.m_stats.cpuSkins);
        state.SetLabel(stageName);
        for (vekFile* actor : scene.band)
            actor->Release(true);
        scene.stage->Release(true);
        engine->m_loader.UnloadAll();
    }
    engine.reset();
    win32::ResetForTests();
}

BENCHMARK(BM_EditorViewports)
    ->ArgNames({"previews", "guard", "hold"})
    ->Args({0, 0, 0})
    ->Args({kPreviews, 0, 0})
    ->Args({kPreviews, 1, 0})
    ->Args({kPreviews, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

} // namespace
