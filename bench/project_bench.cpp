// Loading the default remake of the content pack (five stages, twenty band members, cameras,
// lights) through the video project, and switching between its scenes; the pictures a menu
// screen loads on every entry, and one 1024 x 768 picture with all its levels. Run under an X
// server from the build tree:
//   xvfb-run -a -s "-screen 0 1280x1024x24" ./scenoria_bench --benchmark_filter='Project|Pictures'
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>

#include "content_pack.h"
#include "ivek.h"
#include "ivektex2.h"
#include "musicplayer.h"
#include "vekbutton.h"
#include "veksprite.h"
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

// The main menu's pictures as the screen loads them on entry: its background as a sprite and
// the state pictures of its four buttons, each with all its averaged levels.
void MainMenuPictures(benchmark::State& state)
{
    static const char* const kButtons[] = {"y_playvideo", "y_remakevideo", "y_loadversion", "y_screenoptions"};
    constexpr int kScreenWidth = 1024, kScreenHeight = 768, kButtonWidth = 256, kButtonHeight = 64;
    if (!SharedBench()) {
        state.SkipWithError("no engine or no content");
        return;
    }
    for (auto _ : state) {
        vekSprite background;
        background.Init();
        bool loaded = background.LoadImageAt("art/textures/menus/d_MainMenu.bmp", 0, 0, kScreenWidth, kScreenHeight, 0,
                                             false, false, false);
        vekButton buttons[std::size(kButtons)];
        for (size_t i = 0; i < std::size(kButtons); i++) {
            const std::string folder = std::string("art/textures/buttons/") + kButtons[i];
            loaded = buttons[i].LoadImages(folder.c_str(), 0, 0, kButtonWidth, kButtonHeight, 0) && loaded;
        }
        if (!loaded) {
            state.SkipWithError("the main menu's pictures did not load");
            break;
        }
    }
}

// One 1024 x 768 picture with alpha written into all the levels of its device texture, point
// sampled (argument 0) or averaged (1).
void PicturesWithLevels(benchmark::State& state)
{
    constexpr int kPictureWidth = 1024, kPictureHeight = 768, kPictureBits = 32;
    if (!SharedBench()) {
        state.SkipWithError("no engine or no content");
        return;
    }
    auto* image = new vekImage;
    image->Create(kPictureWidth, kPictureHeight, kPictureBits, 1.0f, false);
    // Colour gradients under an alpha that changes from pixel to pixel.
    auto* pixels = reinterpret_cast<uint32_t*>(image->m_pixels);
    for (int y = 0; y < kPictureHeight; y++)
        for (int x = 0; x < kPictureWidth; x++)
            pixels[y * kPictureWidth + x] =
                (static_cast<uint32_t>((x ^ y) & 0xFF) << 24) | static_cast<uint32_t>(x * 0x0301 + y * 0x010203);
    image->m_hasAlpha = 1;
    ivekTexture2* texture = vekNewTextureArray();
    const uint32_t flags = state.range(0) ? VEK_TEX_AVERAGED_LEVELS : 0u;
    texture->SetSourceImage(image, 0, flags);
    if (!texture->Recreate(true)) {
        state.SkipWithError("no device texture");
        texture->Release(true);
        return;
    }
    for (auto _ : state)
        texture->Upload(image, flags);
    state.counters["levels"] = texture->m_texture ? texture->m_texture->GetLevelCount() : 0;
    texture->Release(true);
}

} // namespace

BENCHMARK(MainMenuPictures)->Unit(benchmark::kMillisecond);
BENCHMARK(PicturesWithLevels)->ArgName("averaged")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ProjectLoadModule)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(ProjectSwitchScene)->Unit(benchmark::kMillisecond);
