#!/bin/bash
# The remake screen shows and edits the scene the editor left: main menu -> remake video (the
# stages of scenes 1, 2 and 5 as their tabs show them) -> next -> F5 -> back: tab 5 is highlighted
# and the kitchen shows -> next -> the scene 2 button -> back: tab 2 and the graveyard -> stage
# layout, a swap accepted: the graveyard changes and stays shown, the castle does not change.
set -uo pipefail
exe=$1
xwin=$2
source "$(dirname "$0")/walk.bash"

fresh_home
start_program

screen MainMenu d_MainMenu.bmp
click MainMenu $grey 1
screen remakevideo remakevideo.bmp
latched remakevideo 0 y_scene1 "scene 1 is not the selected tab"

# Each tab's stage as the hub shows it.
click remakevideo $grey 4
latched remakevideo 4 y_scene5 "scene 5 did not latch"
settle remakevideo kitchen
click remakevideo $grey 1
latched remakevideo 1 y_scene2 "scene 2 did not latch"
settle remakevideo graveyard
click remakevideo $grey 0
latched remakevideo 0 y_scene1 "scene 1 did not latch"
settle remakevideo castle
changed castle kitchen remakevideo 20000 "the kitchen's stage is not the castle's"
changed castle graveyard remakevideo 20000 "the graveyard's stage is not the castle's"

# F5 in the editor, then back: the hub highlights scene 5 and shows its stage.
click remakevideo $grey 13
plain dl_EditVideo 7 y_rec "the editor did not show its rec button"
key F5
latched dl_EditVideo 4 y_scene5 "F5 did not choose scene 5"
click dl_EditVideo $grey 10
screen remakevideo remakevideo.bmp
latched remakevideo 4 y_scene5 "back from scene 5 does not highlight its tab"
plain remakevideo 0 y_scene1 "back from scene 5 highlights scene 1"
settle remakevideo back5
unchanged kitchen back5 remakevideo "the hub does not show the highlighted tab's stage"

# The scene 2 button in the editor, then back: the graveyard, highlighted.
click remakevideo $grey 13
plain dl_EditVideo 7 y_rec "the editor did not show its rec button"
click dl_EditVideo $grey 1
latched dl_EditVideo 1 y_scene2 "the scene 2 button did not choose scene 2"
click dl_EditVideo $grey 10
screen remakevideo remakevideo.bmp
latched remakevideo 1 y_scene2 "back from scene 2 does not highlight its tab"
settle remakevideo back2
unchanged graveyard back2 remakevideo "the hub does not show the highlighted tab's stage"

# A swap accepted on the stage layout changes the graveyard, which stays shown.
click remakevideo $grey 6
screen dl_CharacterSelection d_CharacterSelection.bmp
click dl_CharacterSelection $grey 1
latched dl_CharacterSelection 1 tuvo_castle "tuvo did not latch on the front"
click dl_CharacterSelection $grey 17
screen remakevideo remakevideo.bmp
latched remakevideo 1 y_scene2 "accepting the layout moved the highlight"
settle remakevideo swapped
changed graveyard swapped remakevideo 500 "the swap did not show on the stage shown"
changed castle swapped remakevideo 20000 "accepting the layout showed the castle"
# The castle is as it was; the graveyard keeps the swap.
click remakevideo $grey 0
latched remakevideo 0 y_scene1 "scene 1 did not latch"
settle remakevideo castle2
unchanged castle castle2 remakevideo "the layout changed the castle"
click remakevideo $grey 1
latched remakevideo 1 y_scene2 "scene 2 did not latch"
settle remakevideo swapped2
unchanged swapped swapped2 remakevideo "the graveyard lost the swap"

click remakevideo $grey 12
finish
echo "remake_scene: ok"
