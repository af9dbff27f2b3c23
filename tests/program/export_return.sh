#!/bin/bash
# The export screen returns to the screen that opened it, through the real window: save screen
# -> export -> back returns to the save screen; play -> export -> back returns to play; load
# screen -> a slot's export -> ESC returns to the load screen.
set -uo pipefail
exe=$1
xwin=$2
source "$(dirname "$0")/walk.bash"

fresh_home
install_default_remake
start_program

# The export screen shows; its back button leads on.
on_export() {
    plain ExportVideo 7 y_back "$1" 150
}
# The save screen: its main menu button is its own.
on_save() {
    plain savevideo 10 y_backtomainmenu "$1"
}
# The load screen, and not the save screen, whose slot buttons look alike.
on_load() {
    plain loadsavedvideo 0 y_loadsaved1 "$1"
    "$check" picture "$tmp/state.ppm" "$layouts/savevideo.bmp" $grey 10 "$buttons/y_backtomainmenu/0.bmp" \
        2>/dev/null && fail "$1: the save screen shows"
}

# Main menu -> remake video -> editor -> save screen: slot 1 saved.
plain MainMenu 1 y_remakevideo "the main menu did not show"
click MainMenu $grey 1
plain remakevideo 13 y_next "the remake screen did not show" 150
click remakevideo $grey 13
plain dl_EditVideo 11 y_save "the editor did not show its save button" 150
click dl_EditVideo $grey 11
plain savevideo 0 y_empty "the save screen did not show slot 1 empty"
click savevideo $grey 0
plain savevideo 0 y_save1 "slot 1 did not turn into a saved slot"

# Save screen -> export -> back.
click savevideo $grey 7
on_export "the save screen's export did not open the export screen"
click ExportVideo $grey 7
on_save "back on an export opened from the save screen did not return there"

# Save screen -> play -> export -> back; play returns to the save screen.
click savevideo $grey 8
expect playvideo $cyan 1 "$buttons/y_smallexport/0.bmp" "the save screen's play did not open the play screen" 150
click playvideo $cyan 1
on_export "the play screen's export did not open the export screen"
click ExportVideo $grey 7
expect playvideo $cyan 1 "$buttons/y_smallexport/0.bmp" "back on an export opened from play did not return there"
escape
on_save "ESC on play did not return to the save screen"

# Main menu -> load screen -> slot 1's export -> ESC.
click savevideo $grey 10
plain MainMenu 2 y_loadversion "the main menu did not return"
click MainMenu $grey 2
on_load "the load screen does not offer slot 1"
click loadsavedvideo $yellow 0
on_export "slot 1's export did not open the export screen"
escape
on_load "ESC on an export opened from the load screen did not return there"
escape
finish
echo "export return: ok"
