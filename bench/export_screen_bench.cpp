// The export screen's own road: the whole application on the default remake, a 45 s interval
// (1080 frames) exported from the export screen as AVI and as 3GP, each turn of the main loop
// one video frame, beside ffmpeg's command line encoding as many frames of the video's size with
// the same codecs and the same stretch of the song. Run by hand from the build folder:
//   xvfb-run -a -s "-screen 0 1280x1024x24" ./scenoria_bench --benchmark_filter='ExportScreen|FfmpegVideoSize'
// Each runs three times (the median is among the figures); beside the real time of an export,
// the seconds of it spent drawing (the read-back and the encoding happen inside the drawing)
// and updating.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "content_pack.h"
#include "exportvideo.h"
#include "globals.h"
#include "remakeapp.h"
#include "screens.h"
#include "win32/win32.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFps = 24;
constexpr int kSeconds = 45;
constexpr int kFrames = kFps * kSeconds;
// Turns an export of 45 s takes at most (the frames and a few turns to end).
constexpr int kMaxTurns = kFrames + 200;

struct Format
{
    const char* extension;
    int width, height;
    const char* ffmpegCodecs; // the command line's options for the same video
};
const Format kFormats[] = {
    {"avi", 320, 240, "-c:v mpeg4 -b:v 448k -g 10 -bf 1 -c:a libmp3lame -ar 44100 -ac 2"},
    {"3gp", 128, 96, "-c:v h263 -b:v 64k -g 10 -c:a libopencore_amrnb -b:a 4750 -ar 8000 -ac 1"},
};

// The application in the content folder with a scratch HOME holding the default remake, on the
// export screen; everything given back when it goes.
class ExportScreenApp
{
public:
    bool Open()
    {
        const char* h = getenv("HOME");
        savedHome_ = h ? h : "";
        if (!benchcontent::InstallDefaultRemakeHome("scenoria-bench-export", &home_))
            return false;
        std::error_code ec;
        savedCwd_ = fs::current_path();
        fs::current_path(SCENORIA_CONTENT_DIR, ec);
        if (ec)
            return false;

        win32::ResetForTests();
        win32::SetMessageBoxesEnabled(false);
        g_newUi = 1;
        app_ = std::make_unique<RemakeApp>();
        if (!app_->Init(nullptr) || !app_->Resume() || !app_->Screen(SCREEN_MAIN_MENU)->SwitchModule(0))
            return false;
        app_->Screen(SCREEN_MAIN_MENU)->Open(SCREEN_EXPORT, ExportVideo::kFromPlayScreen);
        for (int i = 0; i < 5 && app_->CurrentState() != &Screen(); i++)
            Turn();
        return app_->CurrentState() == &Screen() && Turn();
    }

    ~ExportScreenApp()
    {
        if (app_)
            app_->Shutdown();
        app_.reset();
        g_newUi = 0;
        std::error_code ec;
        if (!savedCwd_.empty())
            fs::current_path(savedCwd_, ec);
        setenv("HOME", savedHome_.c_str(), 1);
        if (!home_.empty())
            fs::remove_all(home_, ec);
        win32::ResetForTests();
    }

    ExportVideo& Screen() { return *static_cast<ExportVideo*>(app_->Screen(SCREEN_EXPORT)); }

    // One turn of the main loop (as the program's own loop runs it while exporting: unpaced);
    // the time of each half is added up. A button to click is clicked between the two halves.
    bool Turn(vekButton* click = nullptr)
    {
        const Clock::time_point t0 = Clock::now();
        const bool drawn = app_->Render();
        if (click)
            click->m_clicked = 1;
        const Clock::time_point t1 = Clock::now();
        const bool ok = drawn && app_->Frame();
        drawing += t1 - t0;
        updating += Clock::now() - t1;
        return ok;
    }

    // Exports the interval set on the screen; false when it did not end with a video.
    bool Export(const Format& f)
    {
        ExportVideo& s = Screen();
        const bool mpeg4 = f.width == 320;
        Turn(mpeg4 ? &s.m_mpeg4 : &s.m_3gp);
        Turn(&s.m_export);
        for (int turns = 0; s.m_exporting && turns < kMaxTurns;)
            if (Turn())
                turns++;
        if (s.m_exporting || !s.Notice().empty() || g_exportPath.empty())
            return false;
        std::error_code ec;
        const bool written = fs::file_size(g_exportPath, ec) > 0;
        fs::remove(g_exportPath, ec);
        return written;
    }

    Clock::duration drawing{}, updating{};

private:
    fs::path home_, savedCwd_;
    std::string savedHome_;
    std::unique_ptr<RemakeApp> app_;
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void ExportScreen(benchmark::State& state)
{
    const Format& f = kFormats[state.range(0)];
    ExportScreenApp app;
    if (!app.Open()) {
        state.SkipWithError("the program did not start on the export screen (run under an X server)");
        return;
    }
    // The interval the screen starts with: the song's first 45 seconds.
    int runs = 0;
    for (auto _ : state) {
        if (!app.Export(f)) {
            state.SkipWithError(("the export did not end with a video: " + app.Screen().Notice()).c_str());
            break;
        }
        runs++;
    }
    state.SetLabel(f.extension);
    if (runs > 0) {
        state.counters["draw_s"] = Seconds(app.drawing) / runs;
        state.counters["update_s"] = Seconds(app.updating) / runs;
    }
}

std::string RawFile(const Format& f)
{
    return "/tmp/scenoria-bench-" + std::to_string(getpid()) + "-" + f.extension + ".bgr";
}

// ffmpeg's command line: kFrames pictures of the video's size (48 different ones looped from a
// raw file, bottom-up as the exporter takes them) and the song's first 45 s, the same codecs.
void FfmpegVideoSize(benchmark::State& state)
{
    const Format& f = kFormats[state.range(0)];
    const std::string raw = RawFile(f);
    {
        FILE* file = fopen(raw.c_str(), "wb");
        if (!file) {
            state.SkipWithError("no scratch file");
            return;
        }
        std::vector<uint8_t> frame(static_cast<size_t>(f.width) * f.height * 3);
        for (int n = 0; n < 48; n++) {
            for (int y = 0; y < f.height; y++)
                for (int x = 0; x < f.width; x++) {
                    uint8_t* p = &frame[(static_cast<size_t>(y) * f.width + x) * 3];
                    p[0] = static_cast<uint8_t>(x + 4 * n);
                    p[1] = static_cast<uint8_t>(y * 2 + n);
                    p[2] = static_cast<uint8_t>((x ^ y) + 8 * n);
                }
            fwrite(frame.data(), 1, frame.size(), file);
        }
        fclose(file);
    }
    const std::string out = "/tmp/scenoria-bench-" + std::to_string(getpid()) + "." + f.extension;
    const std::string song = std::string(SCENORIA_CONTENT_DIR) + "/sounds/music02.mp3";
    const std::string size = std::to_string(f.width) + "x" + std::to_string(f.height);
    const std::string command = "ffmpeg -nostdin -v error -y -stream_loop -1 -f rawvideo -pix_fmt bgr24 -s " + size +
                                " -r 24 -i '" + raw + "' -i '" + song + "' -map 0:v -map 1:a -vf vflip -frames:v " +
                                std::to_string(kFrames) + " -t " + std::to_string(kSeconds) + " " + f.ffmpegCodecs +
                                " '" + out + "'";
    for (auto _ : state) {
        if (system(command.c_str()) != 0) {
            state.SkipWithError("ffmpeg failed (is it installed?)");
            break;
        }
    }
    remove(out.c_str());
    remove(raw.c_str());
    state.SetLabel(f.extension);
}

} // namespace

BENCHMARK(ExportScreen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(FfmpegVideoSize)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
