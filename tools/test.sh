#!/bin/bash
# Checks that our sources are formatted as .clang-format says, builds everything with warnings as
# errors and AddressSanitizer + UndefinedBehaviorSanitizer and the Release program with warnings
# as errors, runs the reader fuzzers for a bounded time, then runs all tests under a virtual X
# server against the sanitized build and the whole-program walks against the Release build too.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/install-deps.sh"

# Formatting: every C and C++ file of ours, as the house .clang-format formats it.
mapfile -t sources < <(cd "$root" && find app code include platform shared tools tests bench -type f \
    \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) | sort)
format_log=$(mktemp)
if ! (cd "$root" && clang-format --dry-run -Werror "${sources[@]}" >/dev/null 2>"$format_log"); then
    echo "These files are not formatted as .clang-format says (run clang-format -i on them):" >&2
    grep -oE '^[^: ]+:[0-9]+:[0-9]+: error' "$format_log" | cut -d: -f1 | sort -u | sed 's/^/  /' >&2
    rm -f "$format_log"
    exit 1
fi
rm -f "$format_log"

# ccache, where the machine has it.
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
build=${SCENORIA_TEST_BUILD:-$root/build-test}
release=${SCENORIA_RELEASE_BUILD:-$root/build-release}
# Both builds only root may pass into, as a checkout in root's home is: the tests that act as an
# ordinary user must give that user what it reads wherever the checkout lies.
mkdir -p "$build" "$release"
chmod 700 "$build" "$release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSCENORIA_WERROR=ON -DSCENORIA_SANITIZE=ON \
    "${launcher[@]}"
cmake --build "$build" -j "$(nproc)"
# The Release program, which the whole-program walks drive as well, with their instruments (the
# tests themselves run on the sanitized build only).
cmake -S "$root" -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSCENORIA_WERROR=ON "${launcher[@]}"
cmake --build "$release" -j "$(nproc)" --target scenoria xwin
# The readers of outside files under libFuzzer, a few seconds each.
bash "$root/tools/fuzz.sh" "${SCENORIA_FUZZ_SECONDS:-10}"
# No sound card in CI: songs play through SDL's dummy audio driver. It takes a buffer of samples,
# then sleeps the buffer's length cut to whole milliseconds, whenever it woke and however long
# the taking took: a song runs up to 1 % fast where each sleep is exact, and slow on a busy
# machine (96-97 % of real time beside as many busy processes as processors). The walks judge
# a time by the song's own clock, which the program keeps for them, not by the wall clock.
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
# The tests share one virtual X server; the whole-program walks and the tests of real input each
# start one of their own, so they run side by side with the rest. The walks of the Release
# program run meanwhile on half the processors, their report following the others'.
release_log=$(mktemp)
(cd "$release" && ctest --output-on-failure -j $((($(nproc) + 1) / 2)) -R '^program\.' >"$release_log" 2>&1) &
release_walks=$!
status=0
cd "$build"
bash "$root/tools/xserver.sh" ctest --output-on-failure -j "$(nproc)" || status=$?
wait $release_walks || status=$?
echo "Whole-program walks of the Release program:"
cat "$release_log"
rm -f "$release_log"
exit $status
