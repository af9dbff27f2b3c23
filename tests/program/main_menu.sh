#!/bin/bash
# Starts the program with an empty HOME in its content folder and checks the main menu against
# its layout: background, the four buttons' normal, hover and pressed pictures in their frames,
# a button that leads on and ESC back, and ESC on the main menu ending the program with status 0.
set -uo pipefail
build=$(cd "$(dirname "$1")" && pwd)
exe=$build/$(basename "$1")
xwin=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
content=$build/content
check=$build/shotcheck
layout=$content/art/layout/MainMenu.bmp
buttons=$content/art/textures/buttons
grey=808080
tmp=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; rm -rf "$tmp"' EXIT
fail() {
    echo "FAIL: $*"
    echo "--- program output:"
    cat "$tmp/out.log"
    exit 1
}

export HOME=$tmp/home
mkdir -p "$HOME"
unset XDG_DATA_HOME XDG_CONFIG_HOME
cd "$content" || fail "no content folder $content"
"$exe" >"$tmp/out.log" 2>&1 &
pid=$!

"$xwin" wait Scenoria 60 || fail "no window titled Scenoria"
# The menu is up once the first button shows its normal picture.
shown=0
for _ in $(seq 1 100); do
    "$xwin" shot Scenoria "$tmp/menu.ppm" || fail "no screenshot"
    if "$check" picture "$tmp/menu.ppm" "$layout" $grey 0 "$buttons/y_playvideo/0.bmp" 2>/dev/null; then
        shown=1
        break
    fi
    sleep 0.2
done
[ $shown -eq 1 ] || fail "the main menu did not show its buttons: $("$check" picture "$tmp/menu.ppm" "$layout" $grey 0 "$buttons/y_playvideo/0.bmp" 2>&1)"

names=(y_playvideo y_remakevideo y_loadversion y_screenoptions)
for i in 0 1 2 3; do
    out=$("$check" picture "$tmp/menu.ppm" "$layout" $grey $i "$buttons/${names[$i]}/0.bmp" 2>&1) ||
        fail "button ${names[$i]} is not drawn in its frame: $out"
done
out=$("$check" background "$tmp/menu.ppm" "$layout" "$content/art/textures/menus/d_MainMenu.bmp" 2>&1) ||
    fail "the background or the viewport is wrong: $out"

# ESC held for a while: a slow frame would miss a quick tap.
escape() {
    "$xwin" keydown Scenoria Escape || return 1
    sleep 0.6
    "$xwin" keyup Scenoria Escape
}

centre() {
    read -r x y w h < <("$check" rect "$layout" $grey "$1") || fail "no frame $1 in the layout"
    echo "$((x + w / 2)) $((y + h / 2))"
}

# Hover, then pressed, each the button's own picture.
# Expects the picture within a few seconds (a module loading on the way holds the frames).
expect() {
    local index=$1 picture=$2 what=$3
    local deadline=$((SECONDS + 60))
    while [ $SECONDS -lt $deadline ]; do
        "$xwin" shot Scenoria "$tmp/state.ppm" || fail "no screenshot"
        "$check" picture "$tmp/state.ppm" "$layout" $grey "$index" "$picture" 2>/dev/null && return 0
        sleep 0.2
    done
    fail "$what: $("$check" picture "$tmp/state.ppm" "$layout" $grey "$index" "$picture" 2>&1)"
}
read -r px py < <(centre 0)
"$xwin" move Scenoria "$px" "$py"
expect 0 "$buttons/y_playvideo/1.bmp" "no hover picture on Play video"
expect 1 "$buttons/y_remakevideo/0.bmp" "Remake video changed while the pointer was on Play video"
read -r rx ry < <(centre 1)
"$xwin" down Scenoria "$rx" "$ry"
expect 1 "$buttons/y_remakevideo/2.bmp" "no pressed picture on Remake video"
expect 0 "$buttons/y_playvideo/0.bmp" "Play video did not return to its normal picture"

# Releasing loads a new remake and leads to the remake screen (still to be built); ESC returns
# to the main menu.
"$xwin" up Scenoria "$rx" "$ry"
remake=0
deadline=$((SECONDS + 90))
while [ $SECONDS -lt $deadline ]; do
    sleep 0.2
    "$xwin" shot Scenoria "$tmp/next.ppm" || fail "no screenshot"
    if "$check" background "$tmp/next.ppm" "$content/art/layout/remakevideo.bmp" \
        "$content/art/textures/menus/remakevideo.bmp" 2>/dev/null; then
        remake=1
        break
    fi
done
[ $remake -eq 1 ] || fail "a click on Remake video did not lead to the remake screen"
kill -0 $pid 2>/dev/null || fail "the program ended on leaving the main menu"
"$xwin" move Scenoria 1000 10
escape || fail "could not send ESC"
expect 0 "$buttons/y_playvideo/0.bmp" "ESC on the remake screen did not return to the main menu"

# ESC on the main menu ends the program. The first frame after entering ignores input, so a
# key that lands in it is pressed again, as a user would.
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
echo "main menu: ok"
