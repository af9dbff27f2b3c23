// Export of a 45 s interval (1080 frames at 320 x 240 and the song from 10 s on) through the
// video exporter, beside ffmpeg's own command line encoding the same pictures (looped from a
// raw file) with the same codecs and the same song stretch, and the command line's cost of
// reading those inputs alone.
//   ./scenoria_bench --benchmark_filter=Export
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "videoexporter.h"

namespace {

const std::string kSong = std::string(SCENORIA_CONTENT_DIR) + "/sounds/music02.mp3";

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFps = 24;
constexpr int kSeconds = 45;
constexpr int kFrames = kFps * kSeconds;
constexpr int kSkipMs = 10000;
constexpr int kDistinctFrames = 48;
constexpr int kSwapBgrToRgb = 5;

struct Format
{
    const char* extension;
    int bitRate;
    int width, height;
    const char* ffmpegCodecs; // the command line's codec options for the same output
};
const Format kFormats[] = {
    {"avi", 448000, kWidth, kHeight, "-c:v mpeg4 -b:v 448k -g 10 -bf 1 -c:a libmp3lame -b:a 128k -ar 44100 -ac 2"},
    {"3gp", 64000, 128, 96, "-c:v h263 -b:v 64k -g 10 -s 128x96 -c:a libopencore_amrnb -b:a 4750 -ar 8000 -ac 1"},
};

// Moving coloured stripes, bottom-up blue-green-red as the capture image holds them.
std::vector<std::vector<uint8_t>> Frames()
{
    std::vector<std::vector<uint8_t>> frames(kDistinctFrames, std::vector<uint8_t>(kWidth * kHeight * 3));
    for (int n = 0; n < kDistinctFrames; n++)
        for (int y = 0; y < kHeight; y++)
            for (int x = 0; x < kWidth; x++) {
                uint8_t* p = &frames[n][(y * kWidth + x) * 3];
                p[0] = static_cast<uint8_t>((x + 4 * n) & 0xff);
                p[1] = static_cast<uint8_t>((y * 2 + n) & 0xff);
                p[2] = static_cast<uint8_t>(((x ^ y) + 8 * n) & 0xff);
            }
    return frames;
}

std::string RawFramesFile() { return "/tmp/scenoria-bench-" + std::to_string(getpid()) + ".bgr"; }
void RemoveRawFrames() { remove(RawFramesFile().c_str()); }

// The same pictures as a raw file for the command line, looped there; gone at exit.
std::string RawFramesPath()
{
    static const std::string path = [] {
        const std::string p = RawFramesFile();
        atexit(&RemoveRawFrames);
        FILE* f = fopen(p.c_str(), "wb");
        if (f) {
            for (const auto& frame : Frames())
                fwrite(frame.data(), 1, frame.size(), f);
            fclose(f);
        }
        return p;
    }();
    return path;
}

std::string FfmpegInputs()
{
    return "ffmpeg -nostdin -v error -y -stream_loop -1 -f rawvideo -pix_fmt bgr24 -s 320x240 -r 24 -i '" +
           RawFramesPath() + "' -ss 10 -i '" + kSong + "' -map 0:v -map 1:a -vf vflip -frames:v " +
           std::to_string(kFrames) + " -t " + std::to_string(kSeconds) + " ";
}

std::string OutputPath(const char* extension)
{
    return "/tmp/scenoria-bench-" + std::to_string(getpid()) + "." + extension;
}

void ExportInterval(benchmark::State& state)
{
    const Format& f = kFormats[state.range(0)];
    const auto frames = Frames();
    const std::string out = OutputPath(f.extension);
    for (auto _ : state) {
        if (VideoExporter::Start(kSong.c_str(), out.c_str(), kWidth, kHeight, f.bitRate, kFps, kSeconds, f.width,
                                 f.height, 0, 0, kSkipMs, kSwapBgrToRgb) != 0) {
            state.SkipWithError(VideoExporter::LastError().c_str());
            break;
        }
        for (int n = 0; n < kFrames; n++)
            VideoExporter::WriteFrame(frames[n % kDistinctFrames].data());
        if (VideoExporter::Finish() != 0)
            state.SkipWithError(VideoExporter::LastError().c_str());
    }
    remove(out.c_str());
    state.SetLabel(f.extension);
}

void FfmpegCommandLine(benchmark::State& state)
{
    const Format& f = kFormats[state.range(0)];
    const std::string out = OutputPath(f.extension);
    const std::string command = FfmpegInputs() + f.ffmpegCodecs + " '" + out + "'";
    for (auto _ : state) {
        if (system(command.c_str()) != 0) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
    }
    remove(out.c_str());
    state.SetLabel(f.extension);
}

// The command line's share for reading and decoding its inputs: the same run without encoding.
void FfmpegSourcesOnly(benchmark::State& state)
{
    const std::string command = FfmpegInputs() + "-f null -";
    for (auto _ : state) {
        if (system(command.c_str()) != 0) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
    }
}

} // namespace

BENCHMARK(ExportInterval)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(FfmpegCommandLine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(FfmpegSourcesOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
