#!/bin/bash
# Starts the program with an empty HOME in its content folder and checks the main menu against
# its layout: background, the four buttons' normal, hover and pressed pictures in their frames,
# a button that leads on and ESC back, and ESC on the main menu ending the program with status 0.
set -uo pipefail
exe=$1
xwin=$2
source "$(dirname "$0")/walk.bash"

fresh_home
start_program

# The menu is up once the first button shows its normal picture; then every button and the
# background in the same picture.
plain MainMenu 0 y_playvideo "the main menu did not show its buttons"
names=(y_playvideo y_remakevideo y_loadversion y_screenoptions)
for i in 0 1 2 3; do
    out=$("$check" picture "$tmp/state.ppm" "$layouts/MainMenu.bmp" $grey $i "$buttons/${names[$i]}/0.bmp" 2>&1) ||
        fail "button ${names[$i]} is not drawn in its frame: $out"
done
out=$("$check" background "$tmp/state.ppm" "$layouts/MainMenu.bmp" "$menus/d_MainMenu.bmp" 2>&1) ||
    fail "the background or the viewport is wrong: $out"

# Hover, then pressed, each the button's own picture (a module loading on the way holds the
# frames).
read -r px py < <(centre MainMenu $grey 0)
"$xwin" move Scenoria "$px" "$py"
expect MainMenu $grey 0 "$buttons/y_playvideo/1.bmp" "no hover picture on Play video"
expect MainMenu $grey 1 "$buttons/y_remakevideo/0.bmp" "Remake video changed while the pointer was on Play video"
read -r rx ry < <(centre MainMenu $grey 1)
"$xwin" down Scenoria "$rx" "$ry"
expect MainMenu $grey 1 "$buttons/y_remakevideo/2.bmp" "no pressed picture on Remake video"
expect MainMenu $grey 0 "$buttons/y_playvideo/0.bmp" "Play video did not return to its normal picture"

# Releasing leads to the remake screen; its back button returns to the main menu.
"$xwin" up Scenoria "$rx" "$ry"
screen remakevideo remakevideo.bmp
alive "on leaving the main menu"
click remakevideo $grey 12
plain MainMenu 0 y_playvideo "back on the remake screen did not return to the main menu"

finish
echo "main menu: ok"
