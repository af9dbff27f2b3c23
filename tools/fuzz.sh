#!/bin/bash
# Builds the libFuzzer harnesses of tests/fuzz with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) in a build folder of their own, then runs each for a bounded
# time, starting from the seed files the harness writes itself (and its dictionary, if any).
#   tools/fuzz.sh [seconds per harness, default 20] [harness names...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/install-deps.sh"
build=${SCENORIA_FUZZ_BUILD:-$root/build-fuzz}
seconds=${1:-20}
shift || true
if [ $# -gt 0 ]; then
    harnesses=("$@")
else
    harnesses=()
    for f in "$root"/tests/fuzz/fuzz_*.cpp; do harnesses+=("$(basename "$f" .cpp)"); done
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DSCENORIA_SANITIZE=ON -DSCENORIA_FUZZ=ON -DSCENORIA_TESTS=OFF
cmake --build "$build" -j "$(nproc)" --target "${harnesses[@]}"
# A run ends after its seconds; one input that takes longer than a minute counts as a hang.
# Harnesses that draw need a display: without one, the runs share one virtual X server. The
# harnesses run side by side, as many at once as there are processors; the working folder of a
# run is the build folder.
if [ -z "${DISPLAY:-}" ]; then
    exec bash "$root/tools/xserver.sh" bash "$0" "$seconds" "${harnesses[@]}"
fi
export SDL_AUDIODRIVER=dummy
cd "$build"
mkdir -p "$build/crashes"
run_harness() {
    local name=$1 corpus="$build/corpus/$1"
    rm -rf "$corpus"
    mkdir -p "$corpus"
    # A harness's dictionary of format words, when it has one, beside its source.
    local dictionary=()
    if [ -f "$root/tests/fuzz/$name.dict" ]; then
        dictionary=(-dict="$root/tests/fuzz/$name.dict")
    fi
    local status=0
    SCENORIA_FUZZ_SEEDS="$corpus" "$build/$name" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=60 \
        "${dictionary[@]}" -print_final_stats=1 -artifact_prefix="$build/crashes/$name-" "$corpus" \
        >"$build/$name.log" 2>&1 || status=$?
    echo $status >"$build/$name.status"
}
echo "Running ${#harnesses[@]} harnesses for ${seconds}s each"
for name in "${harnesses[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n || true; done
    run_harness "$name" &
done
wait
failed=()
for name in "${harnesses[@]}"; do
    echo "== $name"
    if [ "$(cat "$build/$name.status" 2>/dev/null)" != 0 ]; then
        tail -n 60 "$build/$name.log"
        failed+=("$name")
    else
        grep -E "stat::number_of_executed_units|Done" "$build/$name.log" | tail -n 2 || true
    fi
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "Harnesses that found a fault: ${failed[*]} (inputs in $build/crashes)"
    exit 1
fi
echo "All harnesses ran without a fault."
