#!/bin/bash
# Drives the screen options through the real window: from the main menu with the default remake
# loaded, the small, medium and large sizes resize the window and lay the screen out again; F6
# and the mode button switch to full screen (the X screen's size) and back; after every switch
# the main menu's buttons sit in their rectangles and the remake still draws in its viewport.
# Runs on an X server of 1440 x 900, the display's only mode and a size of the large full-screen
# table; the small table's sizes are no modes of that display, which refuses them. The tests give
# it that server (CMakeLists.txt); run by hand, even with a DISPLAY (a desktop it would switch to
# full screen), it starts one itself.
set -uo pipefail
exe=$1
xwin=$2
screen=1440x900x24
if [ "${SCENORIA_XSERVER:-}" != "${DISPLAY:-} $screen" ]; then
    exec bash "$(dirname "$0")/../../tools/xserver.sh" -s $screen bash "$0" "$@"
fi
build=$(cd "$(dirname "$exe")" && pwd)
content=$build/content
check=$build/shotcheck
layouts=$content/art/layout
menu=$layouts/MainMenu.bmp
options=$layouts/screenoptions.bmp
buttons=$content/art/textures/buttons
grey=808080
yellow=ffff00
tmp=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; rm -rf "$tmp"' EXIT
fail() {
    echo "FAIL: $*"
    [ -n "${KEEP_SHOTS:-}" ] && cp "$tmp"/*.ppm "$KEEP_SHOTS"/
    echo "--- program output:"
    cat "$tmp/out.log"
    exit 1
}

export HOME=$tmp/home
mkdir -p "$HOME/Documents/Scenoria/My Mods/music02"
cp "$build/content-fixtures/mymods/music02/"*0.txt "$HOME/Documents/Scenoria/My Mods/music02/"
unset XDG_DATA_HOME XDG_CONFIG_HOME
cd "$content" || fail "no content folder $content"
"$exe" >"$tmp/out.log" 2>&1 &
pid=$!
"$xwin" wait Scenoria 60 || fail "no window titled Scenoria"

size() { "$xwin" size Scenoria; }
# The program samples the keyboard once a frame: a key is held until its effect shows (frames
# are slow under the sanitizers), then released. Holding repeats nothing.
hold() { "$xwin" keydown Scenoria "$1" || fail "could not press $1"; }
release() { "$xwin" keyup Scenoria "$1" || fail "could not release $1"; }
# Waits until the window has the size.
expect_size() {
    local deadline=$((SECONDS + 120))
    while [ $SECONDS -lt $deadline ]; do
        [ "$(size)" = "$1" ] && return 0
        sleep 0.2
    done
    fail "$2: the window is $(size), not $1"
}
# Waits until the picture fills frame N of the layout (scaled to the window). While the pointer
# is parked it is nudged on each try: a mode switch re-creates the window's surface and the
# program may not have seen the pointer leave a button before that.
expect() {
    local layout=$1 colour=$2 index=$3 picture=$4 what=$5 deadline=$((SECONDS + 120))
    while [ $SECONDS -lt $deadline ]; do
        "$xwin" shot Scenoria "$tmp/state.ppm" || fail "no screenshot"
        "$check" picture "$tmp/state.ppm" "$layout" $colour "$index" "$picture" 2>/dev/null && return 0
        if [ -n "$parked" ]; then
            "$xwin" move Scenoria 3 3
            "$xwin" move Scenoria 2 2
        fi
        sleep 0.2
    done
    fail "$what: $("$check" picture "$tmp/state.ppm" "$layout" $colour "$index" "$picture" 2>&1)"
}
# Clicks the centre of frame N of the layout at the window's current size.
click() {
    local layout=$1 colour=$2 index=$3
    parked=""
    read -r w h < <(size | tr x ' ')
    read -r x y fw fh < <("$check" rect "$layout" $colour "$index" "$w" "$h") || fail "no frame $index in $layout"
    # Held until frames drawn after it have seen it: a button sees the press and the release in
    # frames of their own.
    out=$("$xwin" press Scenoria $((x + fw / 2)) $((y + fh / 2)) 120 2>&1) || fail "could not click frame $index: $out"
}
# Points away from every button so that each shows its normal picture.
parked=""
park() {
    "$xwin" move Scenoria 2 2
    parked=1
}
# The main menu, all four buttons in their frames and the background around them.
main_menu_drawn() {
    local names=(y_playvideo y_remakevideo y_loadversion y_screenoptions)
    park
    expect "$menu" $grey 0 "$buttons/y_playvideo/0.bmp" "$1: the main menu is not drawn"
    for i in 1 2 3; do
        expect "$menu" $grey $i "$buttons/${names[$i]}/0.bmp" "$1: ${names[$i]} is not in its frame"
    done
    out=$("$check" background "$tmp/state.ppm" "$menu" "$content/art/textures/menus/d_MainMenu.bmp" 2>&1) ||
        fail "$1: the main menu's background is wrong: $out"
}
# The stage of the loaded remake draws in the main menu's viewport: its centre is no longer
# the background picture.
stage_drawn() {
    read -r w h < <(size | tr x ' ')
    read -r x y fw fh < <("$check" rect "$menu" ffffff 0 "$w" "$h") || fail "no viewport frame"
    local deadline=$((SECONDS + 120))
    while [ $SECONDS -lt $deadline ]; do
        "$xwin" shot Scenoria "$tmp/stage.ppm" || fail "no screenshot"
        "$check" picture "$tmp/stage.ppm" "$menu" ffffff 0 "$content/art/textures/menus/d_MainMenu.bmp" 2>/dev/null ||
            return 0
        sleep 0.2
    done
    fail "$1: the remake is not drawn in the main menu's viewport"
}
options_drawn() {
    park
    expect "$options" $grey 0 "$buttons/y_small/0.bmp" "$1: the size buttons are not drawn"
    expect "$options" $grey 2 "$buttons/y_large/0.bmp" "$1: y_large is not in its frame"
    expect "$options" $yellow 0 "$buttons/$2/0.bmp" "$1: the mode button is not $2"
}

expect_size 1024x768 "at start"
main_menu_drawn "at start"

# Play video loads the default remake; ESC comes back to the main menu, which shows its stage.
click "$menu" $grey 0
# Loading takes a while; ESC counts once the play screen is up.
up=0
deadline=$((SECONDS + 120))
while [ $SECONDS -lt $deadline ]; do
    "$xwin" shot Scenoria "$tmp/next.ppm" || fail "no screenshot"
    if "$check" background "$tmp/next.ppm" "$layouts/playvideo.bmp" "$content/art/textures/menus/PlayVideo.bmp" 2>/dev/null; then
        up=1
        break
    fi
    sleep 0.2
done
[ $up -eq 1 ] || fail "Play video did not lead to the play screen"
park
hold Escape
main_menu_drawn "back from playing"
release Escape
stage_drawn "back from playing"

click "$menu" $grey 3
options_drawn "options" y_fullscreenmode

# Each size resizes the window; the layout follows.
click "$options" $grey 0
expect_size 640x480 "small"
options_drawn "small" y_fullscreenmode
click "$options" $grey 1
expect_size 800x600 "medium"
options_drawn "medium" y_fullscreenmode

# F6: full screen, the X screen's size; F6 again: the large window.
hold F6
expect_size 1440x900 "F6 to full screen"
release F6
options_drawn "full screen" y_windowmode
cp "$tmp/state.ppm" "$tmp/before_refusal.ppm"
# The display refuses a small full-screen mode: the previous mode comes back, reported in plain
# words on stderr and on the screen, between the mode button and the back button.
click "$options" $grey 0
deadline=$((SECONDS + 120))
while [ $SECONDS -lt $deadline ]; do
    grep -q "The display refused the full screen mode" "$tmp/out.log" && break
    sleep 0.2
done
grep -q "The display refused the full screen mode" "$tmp/out.log" || fail "the refused mode was not reported"
grep -E "D3DERR|rasterizer" "$tmp/out.log" && fail "the refused mode was reported in the device's codes"
expect_size 1440x900 "after the refused small full-screen mode"
options_drawn "after the refused mode" y_windowmode
read -r _ my _ mh < <("$check" rect "$options" $yellow 0 1440 900) || fail "no mode frame"
read -r _ by _ _ < <("$check" rect "$options" $grey 3 1440 900) || fail "no back frame"
told=0
for _ in $(seq 1 50); do
    "$xwin" shot Scenoria "$tmp/told.ppm" || fail "no screenshot"
    n=$("$check" area "$tmp/before_refusal.ppm" "$tmp/told.ppm" 0 $((my + mh)) 1440 $((by - my - mh))) ||
        fail "no comparison"
    [ "$n" -ge 300 ] && told=1 && break
    sleep 0.2
done
[ $told -eq 1 ] || fail "the refused mode was not told on the screen ($n pixels changed)"
hold F6
expect_size 1024x768 "F6 back to a window"
release F6
options_drawn "back to a window" y_fullscreenmode

# The mode button does the same.
click "$options" $yellow 0
expect_size 1440x900 "the full-screen button"
options_drawn "full screen by the button" y_windowmode

# Back to the main menu in full screen: its buttons at their new rectangles; the remake still draws.
click "$options" $grey 3
main_menu_drawn "main menu in full screen"
stage_drawn "main menu in full screen"
click "$menu" $grey 3
options_drawn "options again" y_windowmode
click "$options" $yellow 0
expect_size 1024x768 "the window button"
options_drawn "window by the button" y_fullscreenmode
click "$options" $grey 0
expect_size 640x480 "small again"
options_drawn "small again" y_fullscreenmode
click "$options" $grey 4
main_menu_drawn "main menu in the small window"
stage_drawn "main menu in the small window"

# ESC on the main menu ends the program.
hold Escape
deadline=$((SECONDS + 120))
while kill -0 $pid 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
kill -0 $pid 2>/dev/null && fail "ESC on the main menu did not end the program"
wait $pid
status=$?
pid=""
[ $status -eq 0 ] || fail "exit status $status"
echo "screen options: ok"
