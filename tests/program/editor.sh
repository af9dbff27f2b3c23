#!/bin/bash
# Records a remake through the real window and loads it again: main menu -> remake video -> next
# (editor) -> the camera panel's move mode and reset -> rec, F2 at about 3 s, a press on the third camera preview at about 5 s, F4 at about
# 7 s -> stop -> rec from 10 s before the song's end goes off at the end, play starts the song
# again from its start -> stop -> save into slots 2 and 3 -> the slot files on disk in their formats, with the
# cuts at the times they were made -> main menu -> load: a slot of damaged files is refused with
# a message and the screen stays; slot 3 loads and leads on to play.
set -uo pipefail
exe=$1
xwin=$2
source "$(dirname "$0")/walk.bash"

# The song must play for its position to move: an audio device that needs no hardware.
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
fresh_home
install_default_remake
# Slot 5: garbage. Its scene file is random bytes (so the slot shows), every other file is cut
# short.
for f in "$slots/"*0.txt; do
    name=$(basename "$f" 0.txt)5.txt
    size=$(stat -c %s "$f")
    head -c $((size * 2 / 5)) "$f" >"$slots/$name"
done
head -c 200 /dev/urandom >"$slots/scenesel_Vantrel_5.txt"

song=$(song_length)
start_program

# The bytes of a rectangle of a screenshot (binary PPM, three header lines).
region() {
    local file=$1 x=$2 y=$3 w=$4 h=$5 header width
    header=$(head -n 3 "$file" | wc -c)
    width=$(head -n 2 "$file" | tail -n 1 | cut -d ' ' -f 1)
    for row in $(seq "$y" $((y + h - 1))); do
        tail -c +$((header + (row * width + x) * 3 + 1)) "$file" | head -c $((w * 3))
    done
}

plain MainMenu 0 y_playvideo "the main menu did not show"
click MainMenu $grey 1
plain remakevideo 13 y_next "the remake screen did not show"
click remakevideo $grey 13
# The editor: its transport and scene 1 latched.
plain dl_EditVideo 7 y_rec "the editor did not show its rec button"
latched dl_EditVideo 0 y_scene1 "scene 1 is not latched on entry"
# The time display at the song's start (00:00).
shot entry
# The camera panel is on: move mode latches and shows the arrows.
click dl_EditVideo $magenta 0
expect dl_EditVideo $magenta 0 "$buttons/ctrlpos/2.bmp" "move mode did not latch"
expect dl_EditVideo $magenta 4 "$buttons/up/0.bmp" "move mode did not show the arrows"
click dl_EditVideo $magenta 3

click dl_EditVideo $grey 7
latched dl_EditVideo 7 y_rec "rec is not latched while recording"
until_song 2.5
timed atF2 key F2
latched dl_EditVideo 1 y_scene2 "F2 did not choose scene 2"
until_song 4.5
timed atPreview click dl_EditVideo $white 3
until_song 7
timed atF4 key F4
latched dl_EditVideo 3 y_scene4 "F4 did not choose scene 4"
click dl_EditVideo $grey 8
plain dl_EditVideo 7 y_rec "stop did not end recording"

# Recording that reaches the song's end: rec goes off there; play then starts the song again from
# its start (the time display back at 00:0x, then moving on). The time slider seeks to 10 s
# before the end.
# Digit $3 of the time display (0 the tens of minutes) alike in screenshots $1 and $2.
same_digit() { [ "$(differ "$1" "$2" dl_EditVideo $yellow $((3 + $3)))" -lt 5 ]; }
back_at_start() { shot now && same_digit entry now 1 && same_digit entry now 3; }
moved_on() { shot now && ! same_digit started now 4; }
read -r tx ty tw th < <("$check" rect "$layouts/dl_EditVideo.bmp" $yellow 2) || fail "no time slider frame"
target=$(awk -v x="$tx" -v w="$tw" -v song="$song" 'BEGIN { printf "%d", x + w * (song - 10) / song }')
drag "$target" $((ty + th / 2)) $((target + 1)) $((ty + th / 2))
click dl_EditVideo $grey 7
latched dl_EditVideo 7 y_rec "rec is not latched while recording towards the song's end"
plain dl_EditVideo 7 y_rec "rec stayed lit at the song's end"
click dl_EditVideo $grey 6
await "play at the song's end did not start the song again from its start" back_at_start
shot started
await "the song did not move on from its start" moved_on
click dl_EditVideo $grey 8

click dl_EditVideo $grey 11
plain savevideo 1 y_empty "the save screen did not show slot 2 empty"
click savevideo $grey 1
expect savevideo $red 0 "$content/art/textures/icons/misc/y_saved.bmp" "no saved badge after saving slot 2"
plain savevideo 1 y_save2 "slot 2 did not turn into a saved slot"
click savevideo $grey 2
plain savevideo 2 y_save3 "slot 3 did not turn into a saved slot"
alive "on saving"

# ---- The slot files ----
for slot in 2 3; do
    [ -f "$slots/scenesel_Vantrel_$slot.txt" ] || fail "no scenesel_Vantrel_$slot.txt"
    for loc in castle graveyard hallway jail kitchen; do
        for kind in actor camsel camedit light prop; do
            [ -f "$slots/${kind}_$loc$slot.txt" ] || fail "no ${kind}_$loc$slot.txt"
        done
        [ -s "$slots/prop_$loc$slot.txt" ] && fail "prop_$loc$slot.txt is not empty"
        [ "$(head -n 1 "$slots/camedit_$loc$slot.txt")" = "1.710000" ] || fail "camedit_$loc$slot.txt has no version"
        [ "$(head -n 1 "$slots/light_$loc$slot.txt")" = "1.200000" ] || fail "light_$loc$slot.txt has no version"
    done
    [ -f "$slots/locationssel$slot.txt" ] && [ -f "$slots/misc$slot.txt" ] || fail "remake files of slot $slot missing"
done
cmp -s "$slots/scenesel_Vantrel_2.txt" "$slots/scenesel_Vantrel_3.txt" || fail "slots 2 and 3 differ"
count=$(head -n 1 "$slots/scenesel_Vantrel_3.txt")
[ "$(keys "$slots/scenesel_Vantrel_3.txt" | wc -l)" = "$count" ] || fail "scenesel count $count does not match its keys"
scenes=$(keys "$slots/scenesel_Vantrel_3.txt")
[ "$(echo "$scenes" | awk '{ print $2 }' | tr '\n' ' ')" = "0 1 3 " ] ||
    fail "scene keys are not 0, 1, 3: $(echo "$scenes" | tr '\n' ';')"
# Each key at the song's time when its input reached the program.
at_song_time "$(echo "$scenes" | awk 'NR == 2 { print $1 }')" "$atF2" "the F2 cut"
at_song_time "$(echo "$scenes" | awk 'NR == 3 { print $1 }')" "$atF4" "the F4 cut"
# Scene 2 (the graveyard) was current when the third preview was pressed.
cameras=$(keys "$slots/camsel_graveyard3.txt")
[ "$(echo "$cameras" | awk '{ print $2 }' | tr '\n' ' ')" = "0 2 " ] ||
    fail "graveyard camera keys are not 0, 2: $(echo "$cameras" | tr '\n' ';')"
at_song_time "$(echo "$cameras" | awk 'NR == 2 { print $1 }')" "$atPreview" "the camera cut"
[ "$(tail -c 4 "$slots/camsel_graveyard3.txt")" = "0.00" ] || fail "camsel does not end in 0.00"

# ---- Back to the main menu, then load ----
click savevideo $grey 10
plain MainMenu 2 y_loadversion "the main menu did not return"
click MainMenu $grey 2
plain loadsavedvideo 2 y_loadsaved3 "the load screen does not offer slot 3"
plain loadsavedvideo 4 y_loadsaved5 "the load screen does not offer slot 5"
shot before
"$check" picture "$tmp/before.ppm" "$layouts/loadsavedvideo.bmp" $grey 0 "$buttons/y_loadsaved1/0.bmp" 2>/dev/null &&
    fail "slot 1 does not exist but has a button"
"$check" background "$tmp/before.ppm" "$layouts/loadsavedvideo.bmp" "$menus/LoadVideo.bmp" ||
    fail "the load screen's background is not clean before the refusal"

# The garbage slot: refused, the message shows, the screen stays, the program goes on.
click loadsavedvideo $grey 4
await "the refusal of slot 5 was not reported" grep -q "Slot 5 cannot be loaded" "$tmp/out.log"
frames 3
alive "on loading a damaged slot"
plain loadsavedvideo 4 y_loadsaved5 "the screen did not stay after the refusal"
shot refused
# The message goes under the captions below the white frame.
read -r wx wy ww wh < <("$check" rect "$layouts/loadsavedvideo.bmp" $white 0) || fail "no white frame"
region "$tmp/before.ppm" "$wx" $((wy + wh + 130)) "$ww" 40 >"$tmp/before.rgb"
region "$tmp/refused.ppm" "$wx" $((wy + wh + 130)) "$ww" 40 >"$tmp/refused.rgb"
cmp -s "$tmp/before.rgb" "$tmp/refused.rgb" && fail "no message on the screen after the refusal"
grep -q "Slot 5 cannot be loaded" "$tmp/out.log" || fail "the refusal was not reported"

# Slot 3 loads and leads on to play.
click loadsavedvideo $grey 2
left loadsavedvideo LoadVideo.bmp "slot 3 did not lead on from the load screen"
alive "on loading slot 3"
grep -q "Slot 3 cannot be loaded" "$tmp/out.log" && fail "slot 3 was refused"
echo "editor: ok"
