#!/bin/bash
# Builds the program (optimised) with its content pack and runs it from the content folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/install-deps.sh"
build=${SCENORIA_BUILD:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSCENORIA_TESTS=OFF
cmake --build "$build" -j "$(nproc)" --target scenoria content

# The default remake goes into the user's save slots once, when slot 0 does not exist yet.
docs=""
if command -v xdg-user-dir > /dev/null 2>&1; then
    docs=$(xdg-user-dir DOCUMENTS 2> /dev/null || true)
fi
if [ -z "$docs" ] || [ "$docs" = "${HOME:-}" ] || [ "${docs#/}" = "$docs" ]; then
    docs="${HOME:-}/Documents"
fi
slots="$docs/Scenoria/My Mods/music02"
# Where a folder on the way is a file or refused, the program starts without it and says why.
if [ -n "${HOME:-}" ] && [ ! -e "$slots/scenesel_Vantrel_0.txt" ]; then
    if ! seeded=$({ mkdir -p "$slots" && cp "$build/content-fixtures/mymods/music02/"*0.txt "$slots/"; } 2>&1); then
        echo "run.sh: the default remake was not installed in $slots: ${seeded##*: }" >&2
    fi
fi

mkdir -p "$build/content"
cd "$build/content"
if [ -n "${DISPLAY:-}" ]; then
    exec "$build/scenoria" "$@"
else
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$build/scenoria" "$@"
fi
