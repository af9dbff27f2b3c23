#!/bin/bash
# Reaches the export screen through the real window (main menu -> play video -> export), checks
# its buttons and both formats, sets a short interval with the end point and the time slider,
# exports it, and finds the video in the user's videos folder; then back out with ESC.
set -uo pipefail
exe=$1
xwin=$2
build=$(cd "$(dirname "$exe")" && pwd)
content=$build/content
check=$build/shotcheck
layouts=$content/art/layout
buttons=$content/art/textures/buttons
grey=808080
yellow=FFFF00
cyan=80FFFF
red=FF0000
tmp=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && { kill $pid 2>/dev/null; wait $pid 2>/dev/null; }; rm -rf "$tmp"' EXIT
fail() {
    echo "FAIL: $*"
    [ -n "${KEEP_SHOT:-}" ] && cp "$tmp/shot.ppm" "$KEEP_SHOT"
    echo "--- program output:"
    cat "$tmp/out.log"
    exit 1
}

export HOME=$tmp/home
slots="$HOME/Documents/Scenoria/My Mods/music02"
mkdir -p "$slots"
cp "$build/content-fixtures/mymods/music02/"*0.txt "$slots/" || fail "no default remake slot files"
unset XDG_DATA_HOME XDG_CONFIG_HOME
cd "$content" || fail "no content folder $content"
"$exe" >"$tmp/out.log" 2>&1 &
pid=$!
"$xwin" wait Scenoria 60 || fail "no window titled Scenoria"

# Waits up to $1 x 0.2 s for the picture $5 in frame $4 of colour $3 of layout $2.
expect() {
    local tries=$1 layout=$2 colour=$3 index=$4 picture=$5 what=$6
    for _ in $(seq 1 "$tries"); do
        "$xwin" shot Scenoria "$tmp/shot.ppm" || fail "no screenshot"
        "$check" picture "$tmp/shot.ppm" "$layout" "$colour" "$index" "$picture" 2>/dev/null && return 0
        sleep 0.2
    done
    fail "$what: $("$check" picture "$tmp/shot.ppm" "$layout" "$colour" "$index" "$picture" 2>&1)"
}
centre() {
    read -r x y w h < <("$check" rect "$1" "$2" "$3") || fail "no frame $2 $3 in $1"
    echo "$((x + w / 2)) $((y + h / 2))"
}
# ESC held long enough for a slow frame to see it.
escape() {
    "$xwin" keydown Scenoria Escape || fail "could not send ESC"
    sleep 1
    "$xwin" keyup Scenoria Escape
}
click() {
    read -r cx cy < <(centre "$1" "$2" "$3")
    # Held long enough for a slow frame (the stage draws in software) to see it down.
    "$xwin" down Scenoria "$cx" "$cy"
    sleep 1
    "$xwin" up Scenoria "$cx" "$cy"
    sleep 0.5
    # The pointer leaves, so that the buttons show their own pictures.
    "$xwin" move Scenoria 1010 10
}

menu=$layouts/MainMenu.bmp
play=$layouts/playvideo.bmp
export_layout=$layouts/ExportVideo.bmp
expect 100 "$menu" $grey 0 "$buttons/y_playvideo/0.bmp" "the main menu did not show"
click "$menu" $grey 0
expect 300 "$play" $cyan 1 "$buttons/y_smallexport/0.bmp" "the play screen did not show its export button"
click "$play" $cyan 1

# The export screen: its buttons, MPEG-4 chosen.
expect 150 "$export_layout" $grey 4 "$buttons/y_export/0.bmp" "the export screen did not show its export button"
expect 5 "$export_layout" $grey 2 "$buttons/y_startpoint/2.bmp" "start point mode is not shown on entry"
expect 5 "$export_layout" $grey 5 "$buttons/y_endpoint/0.bmp" "the end point button is not drawn"
expect 5 "$export_layout" $grey 3 "$buttons/y_myvideos/0.bmp" "the videos folder button is not drawn"
expect 5 "$export_layout" $grey 7 "$buttons/y_back/0.bmp" "the back button is not drawn"
expect 5 "$export_layout" $grey 0 "$buttons/y_mpeg4/2.bmp" "MPEG-4 is not shown chosen"
expect 5 "$export_layout" $grey 1 "$buttons/y_3gp/0.bmp" "3GP is not shown"
out=$("$check" background "$tmp/shot.ppm" "$export_layout" "$content/art/textures/menus/ExportVideo.bmp" 2>&1) ||
    fail "the background or the viewport is wrong: $out"

# Either format can be chosen.
click "$export_layout" $grey 1
expect 25 "$export_layout" $grey 1 "$buttons/y_3gp/2.bmp" "3GP is not shown chosen after its click"
expect 5 "$export_layout" $grey 0 "$buttons/y_mpeg4/0.bmp" "MPEG-4 stays chosen beside 3GP"
click "$export_layout" $grey 0
expect 25 "$export_layout" $grey 0 "$buttons/y_mpeg4/2.bmp" "MPEG-4 is not shown chosen after its click"

# End point mode, then the end point dragged to about 3 s of the 72 s song.
click "$export_layout" $grey 5
expect 25 "$export_layout" $grey 5 "$buttons/y_endpoint/2.bmp" "end point mode is not shown"
read -r tx ty tw th < <("$check" rect "$export_layout" $yellow 2) || fail "no time slider frame"
target=$((tx + tw * 3 / 72))
"$xwin" down Scenoria "$target" "$((ty + th / 2))"
sleep 1
"$xwin" move Scenoria "$((target + 1))" "$((ty + th / 2))"
sleep 1
"$xwin" up Scenoria "$((target + 1))" "$((ty + th / 2))"
"$xwin" move Scenoria 1010 10
sleep 0.5

# Export: the buttons but back give way while it runs; then they return with the badge.
click "$export_layout" $grey 4
videos="$HOME/Documents/My Videos"
for _ in $(seq 1 100); do
    [ -e "$videos/scenoria001.avi" ] && break
    sleep 0.2
done
[ -e "$videos/scenoria001.avi" ] || fail "no scenoria001.avi in $videos"
badge=0
for _ in $(seq 1 600); do
    "$xwin" shot Scenoria "$tmp/shot.ppm" || fail "no screenshot"
    if "$check" picture "$tmp/shot.ppm" "$export_layout" $red 0 "$content/art/textures/icons/misc/y_videoexported.bmp" \
        2>/dev/null; then
        badge=1
        break
    fi
    sleep 0.2
done
[ $badge -eq 1 ] || fail "the exported badge did not show"
expect 50 "$export_layout" $grey 4 "$buttons/y_export/0.bmp" "the export button did not return after the export"
kill -0 $pid 2>/dev/null || fail "the program ended during the export"

probe=$(ffprobe -v error -show_entries stream=codec_name,width,height -show_entries format=duration \
    -of default=noprint_wrappers=1 "$videos/scenoria001.avi")
echo "$probe" | grep -qx "codec_name=mpeg4" || fail "the video is not MPEG-4: $probe"
echo "$probe" | grep -qx "codec_name=mp3" || fail "the sound is not MP3: $probe"
echo "$probe" | grep -qx "width=320" || fail "the video is not 320 wide: $probe"
duration=$(echo "$probe" | sed -n 's/^duration=//p')
awk -v d="$duration" 'BEGIN { exit !(d > 1.5 && d < 4.5) }' || fail "the video lasts $duration s, not about 3 s"
ffmpeg -v error -i "$videos/scenoria001.avi" -f null - 2>"$tmp/decode.log"
[ -s "$tmp/decode.log" ] && fail "the video does not decode cleanly: $(head -5 "$tmp/decode.log")"

# ESC returns to the play screen (which opened it), again to the main menu, and ends there.
escape
expect 50 "$play" $cyan 1 "$buttons/y_smallexport/0.bmp" "ESC did not return to the play screen"
escape
expect 50 "$menu" $grey 0 "$buttons/y_playvideo/0.bmp" "ESC on the play screen did not return to the main menu"
escape
for _ in $(seq 1 200); do
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
done
kill -0 $pid 2>/dev/null && fail "ESC on the main menu did not end the program"
wait $pid
status=$?
pid=""
[ $status -eq 0 ] || fail "exit status $status"
[ -e "$videos/scenoria001.avi" ] || fail "the video is gone after leaving"
echo "export video: ok"
