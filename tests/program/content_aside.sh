#!/bin/bash
# Content moved aside, through the real window: without the band's catalogue the costumes and
# stage layout screens, and without the song the editor and the play screen, show a notice over
# their stage, which otherwise shows as with the whole content; back or ESC leaves each, and the
# log names what is missing.
set -uo pipefail
exe=$1
xwin=$2
source "$(dirname "$0")/walk.bash"

export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

# Each screen's layout, and the visit to it: from the remake screen (the play screen: from the
# main menu), its stage once settled in the screenshot <run>_<screen>, then back.
declare -A layout_of=([costumes]=dl_ChoosePersona [layout]=dl_CharacterSelection [editor]=dl_EditVideo
    [play]=playvideo)
visit_costumes() {
    click remakevideo $grey 5
    screen dl_ChoosePersona d_ChoosePersona.bmp
    settle dl_ChoosePersona "$1_costumes"
    click dl_ChoosePersona $grey 12
    plain remakevideo 13 y_next "$1: back on the costumes did not return to the remake screen"
}
visit_layout() {
    click remakevideo $grey 6
    screen dl_CharacterSelection d_CharacterSelection.bmp
    settle dl_CharacterSelection "$1_layout"
    click dl_CharacterSelection $grey 16
    plain remakevideo 13 y_next "$1: back on the stage layout did not return to the remake screen"
}
visit_editor() {
    click remakevideo $grey 13
    plain dl_EditVideo 11 y_save "$1: the editor did not show" 150
    settle dl_EditVideo "$1_editor"
    escape
    plain remakevideo 13 y_next "$1: ESC in the editor did not return to the remake screen"
}
visit_play() {
    click MainMenu $grey 0
    plain playvideo 2 y_play "$1: the play screen did not show" 150
    settle playvideo "$1_play"
    escape
    plain MainMenu 1 y_remakevideo "$1: ESC on the play screen did not return to the main menu"
}
# Starts the program on the content folder $1 and visits the screens $3 (the play screen last),
# naming the screenshots after the run $2; waits for the log to hold the text $4 (when given);
# ends the program.
run() {
    local folder=$1 name=$2 screens=$3 logged=${4:-} s
    start_program "$folder"
    plain MainMenu 1 y_remakevideo "$name: the main menu did not show"
    click MainMenu $grey 1
    plain remakevideo 13 y_next "$name: the remake screen did not show" 150
    for s in $screens; do
        [ "$s" = play ] || "visit_$s" "$name"
    done
    click remakevideo $grey 12
    [[ " $screens " == *" play "* ]] && visit_play "$name"
    [ -z "$logged" ] || await "$name: the log does not hold: $logged" grep -qF "$logged" "$log"
    finish
    ! grep -q Sanitizer "$log" || fail "$name: a sanitizer reported a fault"
}
# The notice shows over the stage of screen $1 in the run $2: where it begins, at the top left of
# the stage, most pixels differ from the whole content's; the stage's lowest rows, which a notice
# of a few lines leaves free, show as with the whole content.
notice() {
    local x y w h top bottom
    read -r x y w h < <("$check" rect "$layouts/${layout_of[$1]}.bmp" $white 0) || fail "no stage in ${layout_of[$1]}"
    top=$("$check" area "$tmp/whole_$1.ppm" "$tmp/$2_$1.ppm" "$x" "$y" $((w / 2)) 40) || fail "no comparison"
    [ $((top * 2)) -ge $((w / 2 * 40)) ] ||
        fail "$2: the $1 screen shows no notice over its stage (only $top pixels of its top differ)"
    bottom=$("$check" area "$tmp/whole_$1.ppm" "$tmp/$2_$1.ppm" "$x" $((y + h - 20)) "$w" 20) || fail "no comparison"
    [ "$bottom" -lt 50 ] ||
        fail "$2: the $1 screen's stage is not the whole content's ($bottom pixels of its foot differ)"
}

fresh_home
install_default_remake
run "$content" whole "costumes layout editor play"
grep -q "No such file" "$log" && fail "with the whole content the log names a missing file"

# Each row: the file moved aside from a linked copy of the content, the run's name, the screens
# that need it, and what the log holds without it.
rows=(
    "modules/Vantrel/actors.txt|band|costumes layout|$tmp/content/modules/Vantrel/actors.txt: No such file or directory"
    "sounds/music02.mp3|song|editor play|The song does not play: $tmp/content/sounds/music02.wav, .mp3 or .snd: No such file or directory"
)
for row in "${rows[@]}"; do
    IFS='|' read -r file name screens logged <<<"$row"
    rm -rf "$tmp/content"
    cp -rs "$content" "$tmp/content" || fail "no linked copy of the content"
    rm "$tmp/content/$file" || fail "no $file in the content"
    run "$tmp/content" "$name" "$screens" "$logged"
    for s in $screens; do
        notice "$s" "$name"
    done
done
echo "content aside: ok"
