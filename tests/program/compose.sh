#!/bin/bash
# Composes scene 2 through the real window: main menu -> remake video -> scene 2 tab -> stage
# layout (swap two members, back discards, accept applies) -> costumes (a zombie) -> lighting
# (the other preset, ESC keeps it) -> back to the hub. After each step the stage differs from the
# step before; on a second visit each screen shows the choice it was left with; ESC does nothing
# on the hub, stage layout and costumes; back and next leave as they should; the hub comes back
# from the editor on the editor's scene.
set -uo pipefail
exe=$1
xwin=$2
source "$(dirname "$0")/walk.bash"

fresh_home
start_program

# Main menu -> remake video, scene 1 latched.
screen MainMenu d_MainMenu.bmp
click MainMenu $grey 1
screen remakevideo remakevideo.bmp
latched remakevideo 0 y_scene1 "scene 1 is not the selected tab"
settle remakevideo castle
escape
screen remakevideo remakevideo.bmp

# Scene 2: the tab latches and the stage becomes the graveyard.
click remakevideo $grey 1
latched remakevideo 1 y_scene2 "scene 2 did not latch"
plain remakevideo 0 y_scene1 "scene 1 stayed latched"
settle remakevideo graveyard
changed castle graveyard remakevideo 20000 "the stage did not change with the scene"

# Stage layout: the rows start on their own members; ESC does nothing.
click remakevideo $grey 6
screen dl_CharacterSelection d_CharacterSelection.bmp
latched dl_CharacterSelection 0 korim_castle "korim is not on the front"
latched dl_CharacterSelection 4 tuvo_castle "tuvo is not on the left"
escape
screen dl_CharacterSelection d_CharacterSelection.bmp
# Tuvo to the front: korim takes tuvo's place on the left.
click dl_CharacterSelection $grey 1
latched dl_CharacterSelection 1 tuvo_castle "tuvo did not latch on the front"
latched dl_CharacterSelection 5 korim_castle "korim did not take the left"
plain dl_CharacterSelection 0 korim_castle "korim stayed on the front"
plain dl_CharacterSelection 4 tuvo_castle "tuvo stayed on the left"
# Back discards the swap.
click dl_CharacterSelection $grey 16
screen remakevideo remakevideo.bmp
settle remakevideo discarded
unchanged graveyard discarded remakevideo "back on the stage layout changed the stage"
click remakevideo $grey 6
screen dl_CharacterSelection d_CharacterSelection.bmp
latched dl_CharacterSelection 0 korim_castle "back did not discard the swap"
# The swap again, accepted: the stage shows the members traded.
click dl_CharacterSelection $grey 1
latched dl_CharacterSelection 1 tuvo_castle "tuvo did not latch on the front"
click dl_CharacterSelection $grey 17
screen remakevideo remakevideo.bmp
settle remakevideo swapped
changed graveyard swapped remakevideo 500 "the swap did not show on the stage"

# Costumes: pell's zombie; ESC does nothing; accept applies it.
click remakevideo $grey 5
screen dl_ChoosePersona d_ChoosePersona.bmp
latched dl_ChoosePersona 0 d_pell "pell does not wear the plain costume"
escape
screen dl_ChoosePersona d_ChoosePersona.bmp
click dl_ChoosePersona $grey 1
latched dl_ChoosePersona 1 d_pellzombie "the zombie did not latch"
plain dl_ChoosePersona 0 d_pell "the plain costume stayed latched"
click dl_ChoosePersona $grey 13
screen remakevideo remakevideo.bmp
settle remakevideo zombie
changed swapped zombie remakevideo 300 "the zombie did not show on the stage"

# Lighting: the other preset shows on the preview; ESC leaves and keeps it.
click remakevideo $grey 7
screen LightingSelection LightingSelection.bmp
latched LightingSelection 0 y_lighting1 "the first preset is not the scene's lighting"
settle LightingSelection lit1
click LightingSelection $grey 1
latched LightingSelection 1 y_lighting2 "the second preset did not latch"
plain LightingSelection 0 y_lighting1 "the first preset stayed latched"
settle LightingSelection lit2
changed lit1 lit2 LightingSelection 5000 "the other lighting did not show on the preview"
escape
screen remakevideo remakevideo.bmp
latched remakevideo 1 y_scene2 "the hub forgot the scene"
settle remakevideo relit
changed zombie relit remakevideo 5000 "the lighting did not show on the stage"

# Every choice is held: each screen shows it again; back leaves each unchanged.
click remakevideo $grey 7
screen LightingSelection LightingSelection.bmp
latched LightingSelection 1 y_lighting2 "the lighting choice was not kept"
click LightingSelection $grey 0
latched LightingSelection 0 y_lighting1 "the first preset did not latch"
click LightingSelection $grey 2
screen remakevideo remakevideo.bmp
settle remakevideo undone
unchanged relit undone remakevideo "back on the lighting screen did not undo the choice"
click remakevideo $grey 6
screen dl_CharacterSelection d_CharacterSelection.bmp
latched dl_CharacterSelection 1 tuvo_castle "the swap was not kept"
latched dl_CharacterSelection 5 korim_castle "the swap was not kept"
click dl_CharacterSelection $grey 16
screen remakevideo remakevideo.bmp
click remakevideo $grey 5
screen dl_ChoosePersona d_ChoosePersona.bmp
latched dl_ChoosePersona 1 d_pellzombie "the zombie was not kept"
click dl_ChoosePersona $grey 12
screen remakevideo remakevideo.bmp
settle remakevideo kept
unchanged relit kept remakevideo "leaving with back changed the stage"

# Next leads on to the editor, which plays the recording: scene 1 at the song's start.
click remakevideo $grey 13
left remakevideo remakevideo.bmp "next did not leave the hub"
latched dl_EditVideo 0 y_scene1 "the editor did not open on the recording's scene"
# ESC on the editor returns to the hub on the scene the editor showed; back leaves for the main
# menu.
escape
screen remakevideo remakevideo.bmp
latched remakevideo 0 y_scene1 "the hub did not come back on the editor's scene"
plain remakevideo 1 y_scene2 "the hub highlights a scene it does not show"
click remakevideo $grey 12
finish
echo "compose: ok"
