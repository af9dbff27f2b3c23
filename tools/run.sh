#!/bin/bash
# Builds the program (optimised) and runs it from its content folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/install-deps.sh"
build=${SCENORIA_BUILD:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSCENORIA_TESTS=OFF
cmake --build "$build" -j "$(nproc)" --target scenoria
mkdir -p "$build/content"
cd "$build/content"
if [ -n "${DISPLAY:-}" ]; then
    exec "$build/scenoria" "$@"
else
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$build/scenoria" "$@"
fi
