#!/bin/bash
# Reaches the export screen through the real window (main menu -> play video -> export), checks
# its buttons and both formats, sets a short interval with the end point and the time slider,
# exports it, and finds the video in the user's videos folder; an empty interval is refused; then
# back out with ESC.
set -uo pipefail
exe=$1
xwin=$2
source "$(dirname "$0")/walk.bash"

fresh_home
install_default_remake
start_program

export_layout=$layouts/ExportVideo.bmp
expect MainMenu $grey 0 "$buttons/y_playvideo/0.bmp" "the main menu did not show"
click MainMenu $grey 0
expect playvideo $cyan 1 "$buttons/y_smallexport/0.bmp" "the play screen did not show its export button"
click playvideo $cyan 1

# The export screen: its buttons, MPEG-4 chosen.
expect ExportVideo $grey 4 "$buttons/y_export/0.bmp" "the export screen did not show its export button"
expect ExportVideo $grey 2 "$buttons/y_startpoint/2.bmp" "start point mode is not shown on entry"
expect ExportVideo $grey 5 "$buttons/y_endpoint/0.bmp" "the end point button is not drawn"
expect ExportVideo $grey 3 "$buttons/y_myvideos/0.bmp" "the videos folder button is not drawn"
expect ExportVideo $grey 7 "$buttons/y_back/0.bmp" "the back button is not drawn"
expect ExportVideo $grey 0 "$buttons/y_mpeg4/2.bmp" "MPEG-4 is not shown chosen"
expect ExportVideo $grey 1 "$buttons/y_3gp/0.bmp" "3GP is not shown"
out=$("$check" background "$tmp/state.ppm" "$export_layout" "$content/art/textures/menus/ExportVideo.bmp" 2>&1) ||
    fail "the background or the viewport is wrong: $out"

# Either format can be chosen.
click ExportVideo $grey 1
expect ExportVideo $grey 1 "$buttons/y_3gp/2.bmp" "3GP is not shown chosen after its click"
expect ExportVideo $grey 0 "$buttons/y_mpeg4/0.bmp" "MPEG-4 stays chosen beside 3GP"
click ExportVideo $grey 0
expect ExportVideo $grey 0 "$buttons/y_mpeg4/2.bmp" "MPEG-4 is not shown chosen after its click"

# End point mode, then the end point dragged to about 3 s of the 72 s song.
click ExportVideo $grey 5
expect ExportVideo $grey 5 "$buttons/y_endpoint/2.bmp" "end point mode is not shown"
read -r tx ty tw th < <("$check" rect "$export_layout" $yellow 2) || fail "no time slider frame"
target=$((tx + tw * 3 / 72))
drag "$target" "$((ty + th / 2))" "$((target + 1))" "$((ty + th / 2))"

# Export: the buttons but back give way while it runs; then they return with the badge.
click ExportVideo $grey 4
await "no scenoria001.avi in $videos" test -e "$videos/scenoria001.avi"
expect ExportVideo $red 0 "$icons/y_videoexported.bmp" "the exported badge did not show"
expect ExportVideo $grey 4 "$buttons/y_export/0.bmp" "the export button did not return after the export"
kill -0 $pid 2>/dev/null || fail "the program ended during the export"

probe=$(ffprobe -v error -show_entries stream=codec_name,width,height -show_entries format=duration \
    -of default=noprint_wrappers=1 "$videos/scenoria001.avi")
grep -qx "codec_name=mpeg4" <<<"$probe" || fail "the video is not MPEG-4: $probe"
grep -qx "codec_name=mp3" <<<"$probe" || fail "the sound is not MP3: $probe"
grep -qx "width=320" <<<"$probe" || fail "the video is not 320 wide: $probe"
duration=$(echo "$probe" | sed -n 's/^duration=//p')
awk -v d="$duration" 'BEGIN { exit !(d > 1.5 && d < 4.5) }' || fail "the video lasts $duration s, not about 3 s"
ffmpeg -v error -i "$videos/scenoria001.avi" -f null - 2>"$tmp/decode.log"
[ -s "$tmp/decode.log" ] && fail "the video does not decode cleanly: $(head -5 "$tmp/decode.log")"

# The start point dragged past the end point (which follows it): Export is refused with a notice
# beside the viewport, and no file is made.
click ExportVideo $grey 2
expect ExportVideo $grey 2 "$buttons/y_startpoint/2.bmp" "start point mode is not shown after its click"
target=$((tx + tw * 20 / 72))
drag "$target" "$((ty + th / 2))" "$((target + 1))" "$((ty + th / 2))"
frames 2
shot before_refusal
click ExportVideo $grey 4
notice_shown() {
    shot after_refusal
    local n
    n=$("$check" area "$tmp/before_refusal.ppm" "$tmp/after_refusal.ppm" 680 320 340 120) || fail "no comparison"
    [ "$n" -ge 20 ]
}
await "no notice on the screen after an export of an empty interval" notice_shown
plain ExportVideo 4 y_export "the export button did not stay after the refused export"
[ "$(ls "$videos")" = scenoria001.avi ] || fail "the refused export left a file: $(ls "$videos")"

# ESC returns to the play screen (which opened it), again to the main menu, and ends there.
escape
expect playvideo $cyan 1 "$buttons/y_smallexport/0.bmp" "ESC did not return to the play screen"
escape
expect MainMenu $grey 0 "$buttons/y_playvideo/0.bmp" "ESC on the play screen did not return to the main menu"
finish
[ -e "$videos/scenoria001.avi" ] || fail "the video is gone after leaving"
echo "export video: ok"
