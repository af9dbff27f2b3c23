#!/bin/bash
# One ESC leaves one screen, pressed quickly (down and up at once) or held over many frames,
# through the real window: screen options, play and load -> main menu; the remake hub, stage
# layout and costumes stay; lighting -> hub; save -> editor -> hub; export -> the screen that
# opened it (save, play, load); play -> the save screen; ESC on the main menu ends the program.
# Each screen reached stays while frames pass after the key's release.
set -uo pipefail
exe=$1
xwin=$2
source "$(dirname "$0")/walk.bash"

fresh_home
install_default_remake
start_program

# ESC, pressed the way $1 says: quick or held.
held_frames=12
esc() {
    local out
    case $1 in
    quick) out=$("$xwin" quickkey Scenoria Escape "$wait_limit" 2>&1) ;;
    held) out=$("$xwin" hold Scenoria Escape "$held_frames" "$wait_limit" 2>&1) ;;
    esac || fail "could not press ESC ($1): $out"
}
# Frame $2 of colour $1 of layout $3 shows button $4 in the latest screenshot.
shows() { "$check" picture "$tmp/state.ppm" "$layouts/$3.bmp" "$1" "$2" "$buttons/$4/0.bmp" >/dev/null 2>&1; }
# ESC pressed as $1 leads to the screen whose frame $4 of colour $3 of layout $2 shows button $5,
# and that screen is still there once more frames have passed.
esc_to() {
    local how=$1 colour=$2 layout=$3 index=$4 button=$5 what=$6
    esc "$how"
    expect "$layout" "$colour" "$index" "$buttons/$button/0.bmp" "$what ($how ESC)"
    frames 6
    shot state
    shows "$colour" "$index" "$layout" "$button" || fail "$what ($how ESC): the screen did not stay"
}

for how in quick held; do
    # Main menu -> screen options, play, load: each one ESC back.
    plain MainMenu 1 y_remakevideo "the main menu did not show"
    click MainMenu $grey 3
    plain screenoptions 0 y_small "the screen options did not show"
    esc_to $how $grey MainMenu 1 y_remakevideo "ESC on the screen options did not return to the main menu"
    click MainMenu $grey 0
    plain playvideo 2 y_play "the play screen did not show"
    esc_to $how $grey MainMenu 1 y_remakevideo "ESC on play did not return to the main menu"
    click MainMenu $grey 2
    plain loadsavedvideo 8 y_back "the load screen did not show"
    esc_to $how $grey MainMenu 1 y_remakevideo "ESC on the load screen did not return to the main menu"

    # The hub, stage layout and costumes stay; lighting returns to the hub.
    click MainMenu $grey 1
    plain remakevideo 13 y_next "the remake screen did not show" 150
    esc_to $how $grey remakevideo 13 y_next "ESC on the remake screen left it"
    click remakevideo $grey 6
    screen dl_CharacterSelection d_CharacterSelection.bmp
    esc "$how"
    frames 6
    screen dl_CharacterSelection d_CharacterSelection.bmp
    click dl_CharacterSelection $grey 16
    plain remakevideo 13 y_next "back on the stage layout did not return to the hub"
    click remakevideo $grey 5
    screen dl_ChoosePersona d_ChoosePersona.bmp
    esc "$how"
    frames 6
    screen dl_ChoosePersona d_ChoosePersona.bmp
    click dl_ChoosePersona $grey 13
    plain remakevideo 13 y_next "accept on the costumes did not return to the hub"
    click remakevideo $grey 7
    screen LightingSelection LightingSelection.bmp
    esc_to $how $grey remakevideo 13 y_next "ESC on the lighting did not return to the hub"

    # Editor -> save screen: ESC returns to the editor, and a second ESC to the hub.
    click remakevideo $grey 13
    plain dl_EditVideo 11 y_save "the editor did not show its save button" 150
    click dl_EditVideo $grey 11
    plain savevideo 10 y_backtomainmenu "the save screen did not show"
    esc_to $how $grey dl_EditVideo 11 y_save "ESC on the save screen did not return to the editor"
    esc_to $how $grey remakevideo 13 y_next "ESC in the editor did not return to the hub"

    # Save screen -> export, play, play's export: ESC returns to each opener in turn.
    click remakevideo $grey 13
    plain dl_EditVideo 11 y_save "the editor did not show its save button" 150
    click dl_EditVideo $grey 11
    plain savevideo 10 y_backtomainmenu "the save screen did not show"
    [ $how = quick ] && click savevideo $grey 0
    click savevideo $grey 7
    plain ExportVideo 7 y_back "the save screen's export did not open the export screen" 150
    esc_to $how $grey savevideo 10 y_backtomainmenu "ESC on the export screen did not return to the save screen"
    click savevideo $grey 8
    expect playvideo $cyan 1 "$buttons/y_smallexport/0.bmp" "the save screen's play did not open the play screen" 150
    click playvideo $cyan 1
    plain ExportVideo 7 y_back "the play screen's export did not open the export screen" 150
    esc_to $how $cyan playvideo 1 y_smallexport "ESC on the export screen did not return to play"
    esc_to $how $grey savevideo 10 y_backtomainmenu "ESC on play did not return to the save screen"

    # Load screen -> slot 1's export: ESC returns to the load screen, and then to the main menu.
    click savevideo $grey 10
    plain MainMenu 2 y_loadversion "the main menu did not return"
    click MainMenu $grey 2
    plain loadsavedvideo 0 y_loadsaved1 "the load screen does not offer slot 1"
    click loadsavedvideo $yellow 0
    plain ExportVideo 7 y_back "slot 1's export did not open the export screen" 150
    esc_to $how $grey loadsavedvideo 8 y_back "ESC on the export screen did not return to the load screen"
    esc_to $how $grey MainMenu 1 y_remakevideo "ESC on the load screen did not return to the main menu"
done

# A quick ESC on the main menu ends the program with status 0.
plain MainMenu 1 y_remakevideo "the main menu did not show"
out=$("$xwin" quickkey Scenoria Escape "$wait_limit" 2>&1) || { kill -0 $pid 2>/dev/null && fail "ESC on the main menu: $out"; }
deadline=$((SECONDS + wait_limit))
while kill -0 $pid 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
kill -0 $pid 2>/dev/null && fail "a quick ESC on the main menu did not end the program"
wait $pid
status=$?
pid=""
[ $status -eq 0 ] || fail "exit status $status"
echo "esc once: ok"
