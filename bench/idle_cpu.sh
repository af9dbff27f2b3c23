#!/bin/bash
# The processor time the program takes while it sits on a screen: CPU seconds per wall second
# (1.00 is one core), over SECONDS_IDLE (10) seconds, on the main menu and on the play screen
# with the default remake playing. Run by hand from a build folder, under an X server:
#   xvfb-run -a -s "-screen 0 1280x1024x24" bash ../bench/idle_cpu.sh ./scenoria ./xwin
set -uo pipefail
exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
xwin=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
span=${SECONDS_IDLE:-10}
content=$(dirname "$exe")/content
check=$(dirname "$exe")/shotcheck
layouts=$content/art/layout
tmp=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; rm -rf "$tmp"' EXIT
export HOME=$tmp/home SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
slots="$HOME/Documents/Scenoria/My Mods/music02"
mkdir -p "$slots"
cp "$(dirname "$exe")/content-fixtures/mymods/music02/"*0.txt "$slots/"

# Processor ticks (user + system) of the process so far.
ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
measure() {
    local t0 c0 t1 c1
    t0=$(date +%s.%N)
    c0=$(ticks)
    sleep "$span"
    t1=$(date +%s.%N)
    c1=$(ticks)
    awk -v c="$((c1 - c0))" -v hz="$(getconf CLK_TCK)" -v a="$t0" -v b="$t1" -v what="$1" \
        'BEGIN { printf "%-34s %.2f CPU s per s\n", what, c / hz / (b - a) }'
}
# Waits until frame $3 of colour $2 of layout $1 shows the button picture $4.
showing() {
    for _ in $(seq 1 600); do
        "$xwin" shot Scenoria "$tmp/s.ppm" &&
            "$check" picture "$tmp/s.ppm" "$layouts/$1.bmp" "$2" "$3" "$content/art/textures/buttons/$4" 2>/dev/null && return 0
        sleep 0.2
    done
    echo "the screen never showed $4" >&2
    exit 1
}
click() {
    read -r x y w h < <("$check" rect "$layouts/$1.bmp" "$2" "$3")
    "$xwin" press Scenoria $((x + w / 2)) $((y + h / 2)) 120 >/dev/null
    "$xwin" move Scenoria 1010 40
}

cd "$content" || exit 1
"$exe" >"$tmp/out.log" 2>&1 &
pid=$!
"$xwin" wait Scenoria 60 || { echo "no window" >&2; exit 1; }
showing MainMenu 808080 0 y_playvideo/0.bmp
measure "main menu, left alone"
click MainMenu 808080 0
showing playvideo 808080 2 y_play/0.bmp
click playvideo 808080 2
measure "play screen, the remake playing"
