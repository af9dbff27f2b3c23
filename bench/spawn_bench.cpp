// Start of a program (/bin/true through SpawnProgram, until it runs) where the kernel has no
// close_range, with the soft open-file limit raised to a million: the started program's process
// closes the descriptors listed in /proc/self/fd, or as the last resort every number below the
// limit. close_range is the floor; the lower limit shows how the last resort grows with it.
//   ./scenoria_bench --benchmark_filter=Spawn
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>
#include <string>

#include "win32/win32.h"

namespace {

constexpr int64_t kMillionFiles = 1000000;
constexpr int64_t kFewFiles = 1 << 14;

void SpawnAtOpenFileLimit(benchmark::State& state)
{
    const auto way = static_cast<win32::DescriptorClosing>(state.range(0));
    const auto wanted = static_cast<rlim_t>(state.range(1));
    rlimit saved = {};
    if (getrlimit(RLIMIT_NOFILE, &saved) != 0 || saved.rlim_max < wanted) {
        state.SkipWithError(
            ("the hard open-file limit " + std::to_string(saved.rlim_max) + " is below " + std::to_string(wanted))
                .c_str());
        return;
    }
    rlimit raised = saved;
    raised.rlim_cur = wanted;
    if (setrlimit(RLIMIT_NOFILE, &raised) != 0) {
        state.SkipWithError("the soft open-file limit could not be raised");
        return;
    }
    const win32::DescriptorClosing replaced = win32::ForceDescriptorClosing(way);
    bool started = true;
    for (auto _ : state)
        started = win32::SpawnProgram({"/bin/true"}) && started;
    win32::ForceDescriptorClosing(replaced);
    setrlimit(RLIMIT_NOFILE, &saved);
    if (!started)
        state.SkipWithError("/bin/true did not start");
}

BENCHMARK(SpawnAtOpenFileLimit)
    ->ArgNames({"way", "limit"})
    ->ArgsProduct({{static_cast<int64_t>(win32::DescriptorClosing::kCloseRange),
                    static_cast<int64_t>(win32::DescriptorClosing::kListing),
                    static_cast<int64_t>(win32::DescriptorClosing::kEveryNumber)},
                   {kFewFiles, kMillionFiles}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
