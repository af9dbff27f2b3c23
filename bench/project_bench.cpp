// Loading the default remake of the content pack (five stages, twenty band members, cameras,
// lights) through the video project, and switching between its scenes. Run under an X server
// from the build tree:
//   xvfb-run -a -s "-screen 0 1280x1024x24" ./scenoria_bench --benchmark_filter=Project
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "content_pack.h"
#include "ivek.h"
#include "musicplayer.h"
#include "videoproject.h"
#include "win32/win32.h"

namespace {

namespace fs = std::filesystem;

// An engine with a device on a 1024 x 768 window, working in the content folder, with the
// default remake installed as slot 0 under a private HOME.
class RemakeBench
{
public:
    bool Open()
    {
        if (!benchcontent::InstallDefaultRemakeHome("scenoria-bench-home", &home_))
            return false;
        std::error_code ec;
        fs::current_path(SCENORIA_CONTENT_DIR, ec);
        if (ec)
            return false;

        win32::WNDCLASSA wc;
        wc.lpfnWndProc = [](win32::HWND w, win32::UINT m, win32::WPARAM wp, win32::LPARAM lp) {
            return win32::DefWindowProcA(w, m, wp, lp);
        };
        wc.lpszClassName = "project_bench";
        if (!win32::RegisterClassA(wc))
            return false;
        window_ =
            win32::CreateWindowA("project_bench", "bench", win32::WS_POPUP, 0, 0, 1024, 768, nullptr, nullptr, nullptr);
        if (!window_)
            return false;
        engine_ = std::make_unique<ivekEngine>();
        vekDeviceSettings settings;
        settings.showDialog = 0;
        settings.mode = -1;
        settings.minColourBits = 24;
        settings.preferredColourBits = 32;
        engine_->m_window = window_;
        if (!engine_->Init(settings) || !engine_->ResetDevice())
            return false;
        engine_->SetRootFromCurrentDirectory();
        engine_->SetTextureFolder("art/textures", true);
        engine_->SetModelFolder("art/vek", true);
        engine_->m_options.cpuSkinning = 1;
        project_ = std::make_unique<VideoProject>();
        g_project = project_.get();
        project_->SetMusicPlayer(&music_);
        project_->SetSlot(0);
        return true;
    }

    ~RemakeBench()
    {
        if (project_)
            project_->Unload();
        g_project = nullptr;
        project_.reset();
        engine_.reset();
        std::error_code ec;
        if (!home_.empty())
            fs::remove_all(home_, ec);
    }

    VideoProject& Project() { return *project_; }
    ivekEngine& Engine() { return *engine_; }

private:
    fs::path home_;
    win32::HWND window_ = nullptr;
    std::unique_ptr<ivekEngine> engine_;
    MusicPlayer music_;
    std::unique_ptr<VideoProject> project_;
};

// One window and engine for the whole run: a window class is registered once.
RemakeBench* SharedBench()
{
    static RemakeBench bench;
    static const bool opened = bench.Open();
    return opened ? &bench : nullptr;
}

void ProjectLoadModule(benchmark::State& state)
{
    RemakeBench* shared = SharedBench();
    if (!shared) {
        state.SkipWithError("no engine or no content");
        return;
    }
    RemakeBench& bench = *shared;
    for (auto _ : state) {
        bench.Project().LoadModule();
        if (bench.Project().LoadedSetCount() != 5) {
            state.SkipWithError("the default remake did not load five stages");
            break;
        }
        state.PauseTiming();
        bench.Project().Unload();
        bench.Engine().m_loader.UnloadAll();
        state.ResumeTiming();
    }
}

void ProjectSwitchScene(benchmark::State& state)
{
    RemakeBench* shared = SharedBench();
    if (!shared) {
        state.SkipWithError("no engine or no content");
        return;
    }
    RemakeBench& bench = *shared;
    bench.Project().Unload();
    bench.Project().LoadModule();
    int scene = 0;
    for (auto _ : state) {
        scene = (scene + 1) % bench.Project().LoadedSetCount();
        bench.Project().SelectScene(scene);
    }
}

} // namespace

BENCHMARK(ProjectLoadModule)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(ProjectSwitchScene)->Unit(benchmark::kMillisecond);
