#!/bin/bash
# The export screen returns to the screen that opened it, through the real window: save screen
# -> export -> back returns to the save screen; load screen -> a slot's export -> ESC returns to
# the load screen; play -> export -> back returns to play.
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
plain savevideo 7 y_exportmyvideo "back on an export opened from the save screen did not return there"

# Main menu -> load screen -> slot 1's export -> ESC.
click savevideo $grey 10
plain MainMenu 2 y_loadversion "the main menu did not return"
click MainMenu $grey 2
plain loadsavedvideo 0 y_loadsaved1 "the load screen does not offer slot 1"
click loadsavedvideo $yellow 0
on_export "slot 1's export did not open the export screen"
escape
plain loadsavedvideo 0 y_loadsaved1 "ESC on an export opened from the load screen did not return there"

# Load screen -> slot 1 plays -> export -> back.
click loadsavedvideo $grey 0
expect playvideo $cyan 1 "$buttons/y_smallexport/0.bmp" "slot 1 did not play" 150
click playvideo $cyan 1
on_export "the play screen's export did not open the export screen"
click ExportVideo $grey 7
expect playvideo $cyan 1 "$buttons/y_smallexport/0.bmp" "back on an export opened from play did not return there"

# Play returns to the load screen, which returns to the main menu.
escape
plain loadsavedvideo 0 y_loadsaved1 "ESC on play did not return to the load screen"
escape
finish
echo "export return: ok"
