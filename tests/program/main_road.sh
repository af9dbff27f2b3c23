#!/bin/bash
# The whole road as a user walks it, from an empty HOME, only through the window: main menu ->
# screen options and back -> remake video -> scene 1: stage layout (a swap), costumes (a zombie),
# lighting (the other preset) -> editor: rec, F2, the third camera preview, F5, F1 against the
# song -> save into slot 2 -> main menu -> load slot 2 -> play (the cuts come at their times) ->
# export 10 s as AVI -> the videos folder -> mail (F10) -> ESC back to the end, status 0.
# Stand-ins for xdg-open and xdg-email on PATH record what they were asked to open.
# WALK_KEEP=folder keeps the screenshots (editor.ppm is the README's picture).
set -uo pipefail
exe=$1
xwin=$2
# shellcheck source=walk.bash
. "$(dirname "$0")/walk.bash"

fresh_home
mkdir -p "$tmp/bin"
for program in xdg-open xdg-email; do
    printf '#!/bin/sh\nprintf "%%s\\n" "$@" > "%s/%s.args"\n' "$tmp" "$program" >"$tmp/bin/$program"
    chmod +x "$tmp/bin/$program"
done
export PATH=$tmp/bin:$PATH
song=$(song_length)
start_program

# ---- Main menu, screen options and back ----
screen MainMenu d_MainMenu.bmp
for i in 0 1 2 3; do
    names=(y_playvideo y_remakevideo y_loadversion y_screenoptions)
    plain MainMenu $i "${names[$i]}" "the main menu does not show ${names[$i]}"
done
click MainMenu $grey 3
plain screenoptions 0 y_small "the screen options did not show"
click screenoptions $grey 3
plain MainMenu 1 y_remakevideo "back on the screen options did not return to the main menu"

# ---- Remake video: compose scene 1 ----
click MainMenu $grey 1
screen remakevideo remakevideo.bmp
latched remakevideo 0 y_scene1 "scene 1 is not the selected tab"
settle remakevideo castle
# Stage layout: tuvo to the front (korim takes the left), accepted.
click remakevideo $grey 6
screen dl_CharacterSelection d_CharacterSelection.bmp
latched dl_CharacterSelection 0 korim_castle "korim is not on the front"
click dl_CharacterSelection $grey 1
latched dl_CharacterSelection 1 tuvo_castle "tuvo did not latch on the front"
latched dl_CharacterSelection 5 korim_castle "korim did not take the left"
click dl_CharacterSelection $grey 17
screen remakevideo remakevideo.bmp
settle remakevideo swapped
changed castle swapped remakevideo 500 "the swap did not show on the stage"
# Costumes: pell's zombie, accepted.
click remakevideo $grey 5
screen dl_ChoosePersona d_ChoosePersona.bmp
click dl_ChoosePersona $grey 1
latched dl_ChoosePersona 1 d_pellzombie "the zombie did not latch"
click dl_ChoosePersona $grey 13
screen remakevideo remakevideo.bmp
settle remakevideo zombie
changed swapped zombie remakevideo 300 "the zombie did not show on the stage"
# Lighting: the other preset; ESC leaves and keeps it.
click remakevideo $grey 7
screen LightingSelection LightingSelection.bmp
click LightingSelection $grey 1
latched LightingSelection 1 y_lighting2 "the second preset did not latch"
escape
screen remakevideo remakevideo.bmp
settle remakevideo relit
changed zombie relit remakevideo 5000 "the lighting did not show on the stage"

# ---- Editor: cuts recorded against the song ----
click remakevideo $grey 13
plain dl_EditVideo 7 y_rec "the editor did not show its rec button"
latched dl_EditVideo 0 y_scene1 "scene 1 is not latched on entry"
click dl_EditVideo $grey 7
latched dl_EditVideo 7 y_rec "rec is not latched while recording"
until_song 3.5
timed atF2 key F2
latched dl_EditVideo 1 y_scene2 "F2 did not choose scene 2"
until_song 5.5
timed atPreview click dl_EditVideo $white 3
until_song 8
timed atF5 key F5
latched dl_EditVideo 4 y_scene5 "F5 did not choose scene 5"
shot editor
until_song 12
timed atF1 key F1
latched dl_EditVideo 0 y_scene1 "F1 did not choose scene 1"
click dl_EditVideo $grey 8
plain dl_EditVideo 7 y_rec "stop did not end recording"
[ -n "${WALK_KEEP:-}" ] && mkdir -p "$WALK_KEEP" && cp "$tmp/editor.ppm" "$WALK_KEEP/"

# ---- Save into slot 2 ----
click dl_EditVideo $grey 11
plain savevideo 1 y_empty "the save screen did not show slot 2 empty"
click savevideo $grey 1
expect savevideo $red 0 "$icons/y_saved.bmp" "no saved badge after saving slot 2"
plain savevideo 1 y_save2 "slot 2 did not turn into a saved slot"
alive "on saving"
for loc in castle graveyard hallway jail kitchen; do
    for kind in actor camsel camedit light prop; do
        [ -f "$slots/${kind}_${loc}2.txt" ] || fail "no ${kind}_${loc}2.txt"
    done
done
[ -f "$slots/locationssel2.txt" ] && [ -f "$slots/misc2.txt" ] || fail "remake files of slot 2 missing"
scenes=$(keys "$slots/scenesel_Vantrel_2.txt")
[ "$(echo "$scenes" | awk '{ print $2 }' | tr '\n' ' ')" = "0 1 4 0 " ] ||
    fail "scene keys are not 0, 1, 4, 0: $(echo "$scenes" | tr '\n' ';')"
scene_cut() { echo "$scenes" | awk -v n="$1" 'NR == n { print $1 }'; }
k1=$(scene_cut 2)
k2=$(scene_cut 3)
k3=$(scene_cut 4)
# Each key at the song's time when its input reached the program.
at_song_time "$k1" "$atF2" "the F2 cut"
at_song_time "$k2" "$atF5" "the F5 cut"
at_song_time "$k3" "$atF1" "the F1 cut"
cameras=$(keys "$slots/camsel_graveyard2.txt")
[ "$(echo "$cameras" | awk '{ print $2 }' | tr '\n' ' ')" = "0 2 " ] ||
    fail "graveyard camera keys are not 0, 2: $(echo "$cameras" | tr '\n' ';')"
at_song_time "$(echo "$cameras" | awk 'NR == 2 { print $1 }')" "$atPreview" "the camera cut"
t1=$(key_seconds "$k1")
t2=$(key_seconds "$k2")
t3=$(key_seconds "$k3")
# The composition went into the slot: scene 1's lighting preset is the second one.
cp -r "$slots" "$tmp/slot-saved"

# ---- Main menu, load slot 2 ----
click savevideo $grey 10
screen MainMenu d_MainMenu.bmp
click MainMenu $grey 2
plain loadsavedvideo 1 y_loadsaved2 "the load screen does not offer slot 2"
click loadsavedvideo $grey 1

# ---- Play: the stage changes at the recorded cuts ----
plain playvideo 2 y_play "loading slot 2 did not lead to the play screen"
click playvideo $grey 2
# Around each scene cut: a picture 1.3 s of the song before and one 1.3 s after differ in most of
# the stage.
n=0
for t in "$t1" "$t2" "$t3"; do
    n=$((n + 1))
    until_song "$(awk -v t="$t" 'BEGIN { print t - 1.3 }')"
    shot "before$n"
    until_song "$(awk -v t="$t" 'BEGIN { print t + 1.3 }')"
    shot "after$n"
    out=$("$check" differ "$tmp/before$n.ppm" "$tmp/after$n.ppm" "$layouts/playvideo.bmp" $white 0 0.25 2>&1) ||
        fail "the stage did not change at the cut at $t s: $out"
done
alive "while playing"
click playvideo $grey 1

# ---- Export the first 10 s as AVI ----
click playvideo $cyan 1
plain ExportVideo 4 y_export "the export screen did not show its export button"
expect ExportVideo $grey 0 "$buttons/y_mpeg4/2.bmp" "MPEG-4 is not chosen"
click ExportVideo $grey 5
latched ExportVideo 5 y_endpoint "end point mode is not shown"
read -r sx sy sw sh < <("$check" rect "$layouts/ExportVideo.bmp" $yellow 2) || fail "no time slider"
target=$(awk -v x="$sx" -v w="$sw" -v song="$song" 'BEGIN { printf "%d", x + w * 10 / song + 0.5 }')
drag "$target" $((sy + sh / 2)) $((target + 1)) $((sy + sh / 2))
click ExportVideo $grey 4
video=$videos/scenoria001.avi
# While it exports, the buttons but back give way; they return when it is done.
await "the export did not start: no $video" test -f "$video"
plain ExportVideo 4 y_export "the export did not end" 300
expect ExportVideo $red 0 "$icons/y_videoexported.bmp" "the exported badge did not show"
alive "during the export"
probe=$(ffprobe -v error -show_entries stream=codec_name,width -show_entries format=duration \
    -of default=noprint_wrappers=1 "$video")
grep -qx "codec_name=mpeg4" <<<"$probe" || fail "the video is not MPEG-4: $probe"
grep -qx "codec_name=mp3" <<<"$probe" || fail "the sound is not MP3: $probe"
grep -qx "width=320" <<<"$probe" || fail "the video is not 320 wide: $probe"
duration=$(echo "$probe" | sed -n 's/^duration=//p')
# The end point lands on the slider's pixel nearest to 10 s.
awk -v d="$duration" 'BEGIN { exit !(d > 8.5 && d < 11) }' || fail "the video lasts $duration s, not about 10 s"
# The scene cuts inside the interval are in the video at their times.
ffmpeg -v error -i "$video" -vf "select='gt(scene,0.3)',metadata=print:file=$tmp/scenes.txt" -an -f null - ||
    fail "the video does not decode"
for t in $(awk -v d="$duration" -v a="$t1" -v b="$t2" 'BEGIN { if (a < d - 0.5) print a; if (b < d - 0.5) print b }'); do
    grep -o 'pts_time:[0-9.]*' "$tmp/scenes.txt" | cut -d: -f2 |
        awk -v t="$t" '{ if ($1 > t - 0.4 && $1 < t + 0.4) found = 1 } END { exit !found }' ||
        fail "no change of scene near $t s in the video; changes at: $(grep -o 'pts_time:[0-9.]*' "$tmp/scenes.txt" | tr '\n' ' ')"
done

# ---- The videos folder and mail ----
click ExportVideo $grey 3
await "the folder button opened nothing" test -s "$tmp/xdg-open.args"
[ "$(cat "$tmp/xdg-open.args" 2>/dev/null)" = "$videos" ] ||
    fail "the folder button did not open $videos: $(cat "$tmp/xdg-open.args" 2>/dev/null)"
key F10
await "F10 handed nothing to the mail program" test -s "$tmp/xdg-email.args"
grep -qx -- "--attach" "$tmp/xdg-email.args" && grep -qxF "$video" "$tmp/xdg-email.args" ||
    fail "F10 did not hand the video to the mail program: $(tr '\n' ' ' <"$tmp/xdg-email.args" 2>/dev/null)"
alive "after mailing"

# ---- ESC back along the road: export -> play -> load -> main menu -> end ----
escape
plain playvideo 2 y_play "ESC on the export screen did not return to the play screen"
escape
plain loadsavedvideo 1 y_loadsaved2 "ESC on the play screen did not return to the load screen"
escape
finish
diff -r "$tmp/slot-saved" "$slots" >/dev/null || fail "the slot changed after it was saved"
[ -f "$video" ] || fail "the video is gone after leaving"
echo "main road: ok"
