#!/bin/bash
# Plays the default remake through the real window: main menu -> Play video, the transport drawn
# in this layout's own frames (nothing over the press-ESC hint), Play starts the song, the stage
# moves with it and changes where the slot's scene timeline cuts, the full view shows the press-ESC
# hint, ESC returns to the main menu and ESC there ends the program with status 0.
set -uo pipefail
exe=$1
xwin=$2
source "$(dirname "$0")/walk.bash"

fresh_home
install_default_remake
start_program

plain MainMenu 0 y_playvideo "the main menu did not show its buttons" 100

# Play video loads the default remake, then shows the play screen.
click MainMenu $grey 0
plain playvideo 2 y_play "Play video did not lead to the play screen"
alive "on the way to the play screen"

# The screen's own buttons in their frames; nothing drawn over the press-ESC hint.
shot play
names=(y_rewind y_stop y_play y_fastforward y_fullscreen y_back)
for i in 0 1 2 3 4 5; do
    out=$("$check" picture "$tmp/play.ppm" "$layouts/playvideo.bmp" $grey $i "$buttons/${names[$i]}/0.bmp" 2>&1) ||
        fail "button ${names[$i]} is not drawn in its frame: $out"
done
out=$("$check" picture "$tmp/play.ppm" "$layouts/playvideo.bmp" $cyan 1 "$buttons/y_smallexport/0.bmp" 2>&1) ||
    fail "button y_smallexport is not drawn in its frame: $out"
for over in play stop; do
    "$check" picture "$tmp/play.ppm" "$layouts/playvideo.bmp" $yellow 0 "$buttons/$over/0.bmp" 2>/dev/null &&
        fail "the player screen's $over button is drawn over the press-ESC hint"
done
out=$("$check" background "$tmp/play.ppm" "$layouts/playvideo.bmp" "$menus/PlayVideo.bmp" 2>&1) ||
    fail "the play screen's background or viewport is wrong: $out"

# Play: the song runs and the stage with it. The slot's scene timeline cuts to the next scene at
# 0.111 of the 72 s song (8 s): one picture before it, one well after.
# The song's own clock tells when.
song=$(song_length)
click playvideo $grey 2
until_song 1
shot a
until_song 2.5
frames 2
shot b
before=$(song_clock)
out=$("$check" differ "$tmp/a.ppm" "$tmp/b.ppm" "$layouts/playvideo.bmp" $white 0 0.02 2>&1) ||
    fail "the stage did not move while the song played: $out"
[ "${before:-0}" -lt "$(song_key 7)" ] || echo "note: the picture before the scene cut was taken late ($(key_seconds "$before") s)"
until_song 13
frames 2
shot c
out=$("$check" differ "$tmp/b.ppm" "$tmp/c.ppm" "$layouts/playvideo.bmp" $white 0 0.25 2>&1) ||
    fail "the stage did not change at the scene cut: $out"
alive "while playing"

# The full view: the picture fills the window, the buttons hide, and the press-ESC hint shows
# over the picture while the pointer moves: its picture with its text and border (a dark stage
# or background alone passes for its dark fill). ESC returns to the buttons.
hint_shows() {
    "$check" picture "$tmp/full.ppm" "$layouts/playvideo.bmp" $yellow 0 "$icons/y_pressESC.bmp" &&
        "$check" marks "$tmp/full.ppm" "$layouts/playvideo.bmp" $yellow 0 "$icons/y_pressESC.bmp"
}
click playvideo $grey 4
hint=0
for i in $(seq 1 50); do
    "$xwin" move Scenoria $((1000 + i % 2 * 10)) 40
    shot full
    if ! "$check" picture "$tmp/full.ppm" "$layouts/playvideo.bmp" $grey 2 "$buttons/y_play/0.bmp" 2>/dev/null &&
        hint_shows 2>/dev/null; then
        hint=1
        break
    fi
    sleep 0.2
done
[ $hint -eq 1 ] || fail "the full view with the press-ESC hint did not show: $(hint_shows 2>&1)"
alive "in the full view"
escape
plain playvideo 2 y_play "ESC did not leave the full view for the buttons"

# ESC returns to the main menu; ESC there ends the program.
escape
plain MainMenu 0 y_playvideo "ESC on the play screen did not return to the main menu"
finish
echo "play video: ok"
