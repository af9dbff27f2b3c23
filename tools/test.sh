#!/bin/bash
# Builds everything with warnings as errors and AddressSanitizer + UndefinedBehaviorSanitizer,
# runs the reader fuzzers for a bounded time, then runs all tests under a virtual X server.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/install-deps.sh"
build=${SCENORIA_TEST_BUILD:-$root/build-test}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSCENORIA_WERROR=ON -DSCENORIA_SANITIZE=ON
cmake --build "$build" -j "$(nproc)"
# The readers of outside files under libFuzzer, a few seconds each.
bash "$root/tools/fuzz.sh" "${SCENORIA_FUZZ_SECONDS:-10}"
cd "$build"
# No sound card in CI: songs play through SDL's dummy audio driver, which consumes samples in real time.
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "$(nproc)"
