#!/bin/bash
# Resizes the program's window from outside, as a tiling window manager does, to a wider and to a
# taller shape than its picture: the whole picture shows, scaled to fit with its shape kept and
# centred between black bars, and a click lands on the button seen under the pointer (stage
# layout on the remake screen, back, the screen options' buttons). The size chosen on the screen
# options then sets the window again, and the picture fills it.
set -uo pipefail
exe=$1
xwin=$2
source "$(dirname "$0")/walk.bash"

black=000000

fresh_home
start_program
plain MainMenu 0 y_playvideo "the main menu did not show its buttons"
read -r picture_w picture_h < <("$xwin" size Scenoria | tr x ' ')

# Where the picture shows in the window: scaled to fit with its shape kept, centred. Prints
# "x y w h".
fitted() {
    local aw ah w h
    read -r aw ah < <("$xwin" size Scenoria | tr x ' ')
    w=$aw
    h=$ah
    if [ $((aw * picture_h)) -gt $((ah * picture_w)) ]; then
        w=$(((ah * picture_w * 2 + picture_h) / (2 * picture_h)))
    elif [ $((aw * picture_h)) -lt $((ah * picture_w)) ]; then
        h=$(((aw * picture_h * 2 + picture_w) / (2 * picture_w)))
    fi
    echo "$(((aw - w) / 2)) $(((ah - h) / 2)) $w $h"
}
# Screenshots hold the picture alone, so that every check of walk.bash looks at the program's
# picture wherever the window shows it.
shot() {
    local x y w h
    read -r x y w h < <(fitted)
    "$xwin" part Scenoria "$x" "$y" "$w" "$h" "$tmp/$1.ppm" || fail "no screenshot"
}
# Clicks the centre of frame $3 of colour $2 of layout $1 where the window shows it.
click_seen() {
    local x y w h fx fy fw fh
    read -r x y w h < <(fitted)
    read -r fx fy fw fh < <("$check" rect "$layouts/$1.bmp" "$2" "$3" "$picture_w" "$picture_h") ||
        fail "no frame $2 $3 in $1"
    click_at $((x + (fx + fw / 2) * w / picture_w)) $((y + (fy + fh / 2) * h / picture_h))
}
# The bars beside the picture are black: a pixel in the middle of each.
bars_black() {
    local aw ah x y w h points=() px
    read -r aw ah < <("$xwin" size Scenoria | tr x ' ')
    read -r x y w h < <(fitted)
    [ "$x" -ge 2 ] && points+=("$((x / 2)) $((ah / 2))" "$((x + w + (aw - x - w) / 2)) $((ah / 2))")
    [ "$y" -ge 2 ] && points+=("$((aw / 2)) $((y / 2))" "$((aw / 2)) $((y + h + (ah - y - h) / 2))")
    [ ${#points[@]} -gt 0 ] || fail "$1: the window shows no bars"
    for p in "${points[@]}"; do
        px=$("$xwin" pixel Scenoria $p) || fail "no pixel at $p"
        [ "$px" = $black ] || fail "$1: the bar at $p is $px, not black"
    done
}
window_is() { [ "$("$xwin" size Scenoria)" = "$1" ]; }
resize() {
    local out
    out=$("$xwin" resize Scenoria "$1" "$2" "$wait_limit" 2>&1) || fail "could not resize to $1x$2: $out"
}

# ---- Wider than the picture: bars left and right ----
resize $((picture_w + picture_w / 8)) $((picture_h - picture_h / 12))
park
screen MainMenu d_MainMenu.bmp
plain MainMenu 0 y_playvideo "the wide window does not show the whole main menu"
plain MainMenu 3 y_screenoptions "the wide window does not show the main menu's last button"
bars_black "wide window"
click_seen MainMenu $grey 1
latched remakevideo 0 y_scene1 "remake video where it is seen did not open the remake screen"
# Stage layout where it is seen opens the stage layout (not the costumes).
click_seen remakevideo $grey 6
latched dl_CharacterSelection 0 korim_castle "stage layout where it is seen did not open the stage layout"
click_seen dl_CharacterSelection $grey 17
latched remakevideo 0 y_scene1 "accept where it is seen did not return to the remake screen"
click_seen remakevideo $grey 12
plain MainMenu 0 y_playvideo "back where it is seen did not return to the main menu"

# ---- Taller than the picture: bars above and below ----
resize $((picture_w - picture_w / 10)) $((picture_h + picture_h / 10))
park
plain MainMenu 0 y_playvideo "the tall window does not show the whole main menu"
plain MainMenu 3 y_screenoptions "the tall window does not show the main menu's last button"
bars_black "tall window"
click_seen MainMenu $grey 3
plain screenoptions 0 y_small "the screen options did not show"

# ---- The size chosen on the screen options sets the window; the picture fills it ----
click_seen screenoptions $grey 0
await "the small size did not set the window (it is $("$xwin" size Scenoria))" window_is 640x480
picture_w=640
picture_h=480
plain screenoptions 0 y_small "the small window does not show the screen options"
click_seen screenoptions $grey 3
plain MainMenu 0 y_playvideo "back on the screen options did not return to the main menu"

finish
echo "window resize: ok"
