#!/bin/bash
# A stage's geometry cut short, through the real window: in the editor, each scene's button shows
# that scene; wherever a view is black (the cut stage's scene: the main view and its previews),
# the notice shows over the main view, the log names the file, and ESC leaves the editor.
set -uo pipefail
exe=$1
xwin=$2
source "$(dirname "$0")/walk.bash"

export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

cut=locations/jail/geom.vek
editor=dl_EditVideo
# The main view and the five previews: white frames 0 to 5 of the editor's layout.
views="0 1 2 3 4 5"
# A view is black when black rows or columns cross this share of it (a notice takes its top).
black_share=0.5
# The notice's red pixels over the main view, at least: a line of text.
notice_red=100

fresh_home
install_default_remake
cp -rs "$content" "$tmp/content" || fail "no linked copy of the content"
rm "$tmp/content/$cut" || fail "no $cut in the content"
head -c $(($(stat -c %s "$content/$cut") * 40 / 100)) "$content/$cut" >"$tmp/content/$cut" || fail "no cut copy"

# Whether view $2 of the screenshot $1 shows black.
is_black() {
    local share
    share=$("$check" band "$tmp/$1.ppm" "$layouts/$editor.bmp" $white "$2" 2>/dev/null)
    [ -n "$share" ] || fail "no look at view $2"
    awk -v s="$share" -v b="$black_share" 'BEGIN { exit !(s >= b) }'
}

start_program "$tmp/content"
plain MainMenu 1 y_remakevideo "the main menu did not show"
click MainMenu $grey 1
plain remakevideo 13 y_next "the remake screen did not show" 150
click remakevideo $grey 13
plain $editor 11 y_save "the editor did not show" 150
blacks=0
for scene in 1 2 3 4 5; do
    # The scene buttons are grey frames 0 to 4.
    click $editor $grey $((scene - 1))
    latched $editor $((scene - 1)) "y_scene$scene" "scene $scene's button did not latch"
    settle $editor "scene$scene"
    black=""
    for v in $views; do
        is_black "scene$scene" "$v" && black="$black $v"
    done
    [ -z "$black" ] && continue
    blacks=$((blacks + 1))
    red=$("$check" red "$tmp/scene$scene.ppm" "$layouts/$editor.bmp" $white 0) || fail "no look at the main view"
    [ "$red" -ge $notice_red ] ||
        fail "scene $scene: views$black are black and the main view shows no notice ($red red pixels)"
done
[ $blacks -gt 0 ] || fail "no scene's view is black: the cut stage shows"
await "the log does not name $cut" grep -qF "$tmp/content/$cut" "$log"
escape
plain remakevideo 13 y_next "ESC in the editor did not return to the remake screen"
click remakevideo $grey 12
finish
! grep -q Sanitizer "$log" || fail "a sanitizer reported a fault"
echo "stage cut: ok"
