#!/bin/bash
# Plays the default remake through the real window: main menu -> Play video, the transport drawn
# in this layout's own frames (nothing over the press-ESC hint), Play starts the song, the stage
# moves with it and changes where the slot's scene timeline cuts, ESC returns to the main menu
# and ESC there ends the program with status 0.
set -uo pipefail
build=$(cd "$(dirname "$1")" && pwd)
exe=$build/$(basename "$1")
xwin=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
content=$build/content
check=$build/shotcheck
menu=$content/art/layout/MainMenu.bmp
layout=$content/art/layout/playvideo.bmp
buttons=$content/art/textures/buttons
grey=808080
cyan=80FFFF
yellow=FFFF00
white=FFFFFF
tmp=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && { kill $pid 2>/dev/null; wait $pid 2>/dev/null; }; rm -rf "$tmp"' EXIT
fail() {
    echo "FAIL: $*"
    echo "--- program output:"
    cat "$tmp/out.log"
    exit 1
}

export HOME=$tmp/home
unset XDG_DATA_HOME XDG_CONFIG_HOME
# The default remake's slot files, as tools/run.sh puts them.
slots="$HOME/Documents/Scenoria/My Mods/music02"
mkdir -p "$slots"
cp "$build/content-fixtures/mymods/music02/"*0.txt "$slots/" || fail "no default remake slot files"
cd "$content" || fail "no content folder $content"
"$exe" >"$tmp/out.log" 2>&1 &
pid=$!

"$xwin" wait Scenoria 60 || fail "no window titled Scenoria"

# Waits until the picture fills the frame of the layout (a module loading holds the frames).
expect() {
    local lay=$1 colour=$2 index=$3 picture=$4 what=$5 seconds=${6:-60}
    local deadline=$((SECONDS + seconds))
    while [ $SECONDS -lt $deadline ]; do
        "$xwin" shot Scenoria "$tmp/state.ppm" || fail "no screenshot"
        "$check" picture "$tmp/state.ppm" "$lay" $colour "$index" "$picture" 2>/dev/null && return 0
        sleep 0.2
    done
    fail "$what: $("$check" picture "$tmp/state.ppm" "$lay" $colour "$index" "$picture" 2>&1)"
}
centre() {
    read -r x y w h < <("$check" rect "$1" "$2" "$3") || fail "no frame $3 of $2 in $1"
    echo "$((x + w / 2)) $((y + h / 2))"
}
click() {
    "$xwin" move Scenoria "$1" "$2"
    sleep 0.3
    "$xwin" down Scenoria "$1" "$2"
    sleep 0.4
    "$xwin" up Scenoria "$1" "$2"
}
# ESC held for a while: a slow frame would miss a quick tap.
escape() {
    "$xwin" keydown Scenoria Escape || return 1
    sleep 0.6
    "$xwin" keyup Scenoria Escape
}
shot() { "$xwin" shot Scenoria "$1" || fail "no screenshot"; }

expect "$menu" $grey 0 "$buttons/y_playvideo/0.bmp" "the main menu did not show its buttons" 100

# Play video loads the default remake, then shows the play screen. A click that lands in the
# menu's first frame is ignored: clicked again, as a user would.
read -r px py < <(centre "$menu" $grey 0)
arrived=0
deadline=$((SECONDS + 180))
while [ $arrived -eq 0 ] && [ $SECONDS -lt $deadline ]; do
    click "$px" "$py"
    "$xwin" move Scenoria 1000 10
    wait_until=$((SECONDS + 60))
    while [ $SECONDS -lt $wait_until ]; do
        sleep 0.3
        shot "$tmp/play.ppm"
        if "$check" picture "$tmp/play.ppm" "$layout" $grey 2 "$buttons/y_play/0.bmp" 2>/dev/null; then
            arrived=1
            break
        fi
        # Still on the menu after a while: the click was lost.
        if [ $((wait_until - SECONDS)) -lt 50 ] &&
            "$check" picture "$tmp/play.ppm" "$menu" $grey 0 "$buttons/y_playvideo/0.bmp" 2>/dev/null; then
            break
        fi
    done
done
[ $arrived -eq 1 ] || fail "Play video did not lead to the play screen"
kill -0 $pid 2>/dev/null || fail "the program ended on the way to the play screen"

# The screen's own buttons in their frames; nothing drawn over the press-ESC hint.
sleep 0.5
shot "$tmp/play.ppm"
names=(y_rewind y_stop y_play y_fastforward y_fullscreen y_back)
for i in 0 1 2 3 4 5; do
    out=$("$check" picture "$tmp/play.ppm" "$layout" $grey $i "$buttons/${names[$i]}/0.bmp" 2>&1) ||
        fail "button ${names[$i]} is not drawn in its frame: $out"
done
out=$("$check" picture "$tmp/play.ppm" "$layout" $cyan 1 "$buttons/y_smallexport/0.bmp" 2>&1) ||
    fail "button y_smallexport is not drawn in its frame: $out"
for over in play stop; do
    "$check" picture "$tmp/play.ppm" "$layout" $yellow 0 "$buttons/$over/0.bmp" 2>/dev/null &&
        fail "the player screen's $over button is drawn over the press-ESC hint"
done
out=$("$check" background "$tmp/play.ppm" "$layout" "$content/art/textures/menus/PlayVideo.bmp" 2>&1) ||
    fail "the play screen's background or viewport is wrong: $out"

# Play: the song runs and the stage with it. The slot's scene timeline cuts to the next scene at
# 0.111 of the 72 s song (8 s): one picture before it, one well after.
read -r bx by < <(centre "$layout" $grey 2)
click "$bx" "$by"
started=$SECONDS
"$xwin" move Scenoria 1000 10
sleep 1
shot "$tmp/a.ppm"
sleep 1.5
shot "$tmp/b.ppm"
before=$SECONDS
out=$("$check" differ "$tmp/a.ppm" "$tmp/b.ppm" "$layout" $white 0 0.02 2>&1) ||
    fail "the stage did not move while the song played: $out"
[ $((before - started)) -lt 7 ] || echo "note: the picture before the scene cut was taken late ($((before - started)) s)"
while [ $((SECONDS - started)) -lt 13 ]; do sleep 0.5; done
shot "$tmp/c.ppm"
out=$("$check" differ "$tmp/b.ppm" "$tmp/c.ppm" "$layout" $white 0 0.25 2>&1) ||
    fail "the stage did not change at the scene cut: $out"
kill -0 $pid 2>/dev/null || fail "the program ended while playing"

# ESC returns to the main menu; ESC there ends the program. The first frame after entering
# ignores input, so a key that lands in it is pressed again.
escape || fail "could not send ESC"
expect "$menu" $grey 0 "$buttons/y_playvideo/0.bmp" "ESC on the play screen did not return to the main menu"
for _ in 1 2 3; do
    escape || break
    for _ in $(seq 1 100); do
        kill -0 $pid 2>/dev/null || break 2
        sleep 0.1
    done
done
kill -0 $pid 2>/dev/null && fail "ESC on the main menu did not end the program"
wait $pid
status=$?
pid=""
[ $status -eq 0 ] || fail "exit status $status"
echo "play video: ok"
