#!/bin/bash
# Composes scene 2 through the real window: main menu -> remake video -> scene 2 tab -> stage
# layout (swap two members, back discards, accept applies) -> costumes (a zombie) -> lighting
# (the other preset, ESC keeps it) -> back to the hub. After each step the stage differs from the
# step before; on a second visit each screen shows the choice it was left with; ESC does nothing
# on the hub, stage layout and costumes; back and next leave as they should.
set -uo pipefail
exe=$1
xwin=$2
build=$(cd "$(dirname "$exe")" && pwd)
content=$build/content
check=$build/shotcheck
layouts=$content/art/layout
buttons=$content/art/textures/buttons
menus=$content/art/textures/menus
grey=808080
white=ffffff
tmp=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && { kill $pid 2>/dev/null; wait $pid 2>/dev/null; }; rm -rf "$tmp"' EXIT
fail() {
    echo "FAIL: $*"
    # COMPOSE_KEEP=folder keeps the screenshots for a look.
    [ -n "${COMPOSE_KEEP:-}" ] && cp -r "$tmp" "$COMPOSE_KEEP"
    echo "--- program output:"
    grep -v '^ALSA' "$tmp/out.log"
    exit 1
}

export HOME=$tmp/home
mkdir -p "$HOME"
unset XDG_DATA_HOME XDG_CONFIG_HOME
cd "$content" || fail "no content folder $content"
"$exe" >"$tmp/out.log" 2>&1 &
pid=$!
"$xwin" wait Scenoria 60 || fail "no window titled Scenoria"

shot() { "$xwin" shot Scenoria "$tmp/$1.ppm" || fail "no screenshot"; }
# Waits until a screen's background shows.
screen() {
    local layout=$1 background=$2
    for _ in $(seq 1 150); do
        shot now
        "$check" background "$tmp/now.ppm" "$layouts/$layout.bmp" "$menus/$background" 2>/dev/null && return 0
        sleep 0.2
    done
    fail "screen $layout did not show: $("$check" background "$tmp/now.ppm" "$layouts/$layout.bmp" "$menus/$background" 2>&1)"
}
# Expects a button's picture in its grey frame within a few frames.
expect() {
    local layout=$1 index=$2 picture=$3 what=$4
    for _ in $(seq 1 25); do
        shot state
        "$check" picture "$tmp/state.ppm" "$layouts/$layout.bmp" $grey "$index" "$picture" 2>/dev/null && return 0
        sleep 0.2
    done
    fail "$what: $("$check" picture "$tmp/state.ppm" "$layouts/$layout.bmp" $grey "$index" "$picture" 2>&1)"
}
latched() { expect "$1" "$2" "$buttons/$3/2.bmp" "$4"; }
plain() { expect "$1" "$2" "$buttons/$3/0.bmp" "$4"; }
# Clicks the centre of a grey frame, then parks the pointer away from every button.
click() {
    local x y w h
    read -r x y w h < <("$check" rect "$layouts/$1.bmp" $grey "$2") || fail "no frame $2 in $1"
    # Held long enough for a slow frame to see the press and the release apart.
    "$xwin" down Scenoria $((x + w / 2)) $((y + h / 2)) || fail "could not click"
    sleep 0.5
    "$xwin" up Scenoria $((x + w / 2)) $((y + h / 2)) || fail "could not click"
    "$xwin" move Scenoria 1010 60
}
# ESC, held for a moment so that a slow frame still sees it go down.
escape() {
    sleep 0.5
    "$xwin" keydown Scenoria Escape || fail "could not send ESC"
    sleep 0.3
    "$xwin" keyup Scenoria Escape || fail "could not send ESC"
    sleep 0.7
}
# Pixels of the stage (the white frame) that differ between two screenshots.
differ() { "$check" differ "$tmp/$1.ppm" "$tmp/$2.ppm" "$layouts/$3.bmp" $white 0; }
# The stage once it has settled (two screenshots a moment apart agree).
settle() {
    local layout=$1 name=$2
    for _ in $(seq 1 30); do
        shot "$name"
        sleep 0.3
        shot again
        [ "$(differ "$name" again "$layout")" -lt 50 ] && return 0
    done
    fail "the stage of $layout never settled"
}
changed() {
    local n
    n=$(differ "$1" "$2" "$3") || fail "no comparison"
    [ "$n" -ge "$4" ] || fail "$5 (only $n pixels of the stage changed)"
}
unchanged() {
    local n
    n=$(differ "$1" "$2" "$3") || fail "no comparison"
    [ "$n" -lt 50 ] || fail "$4 ($n pixels of the stage changed)"
}

# Main menu -> remake video, scene 1 latched.
screen MainMenu d_MainMenu.bmp
click MainMenu 1
screen remakevideo remakevideo.bmp
latched remakevideo 0 y_scene1 "scene 1 is not the selected tab"
settle remakevideo castle
escape
screen remakevideo remakevideo.bmp

# Scene 2: the tab latches and the stage becomes the graveyard.
click remakevideo 1
latched remakevideo 1 y_scene2 "scene 2 did not latch"
plain remakevideo 0 y_scene1 "scene 1 stayed latched"
settle remakevideo graveyard
changed castle graveyard remakevideo 20000 "the stage did not change with the scene"

# Stage layout: the rows start on their own members; ESC does nothing.
click remakevideo 6
screen dl_CharacterSelection d_CharacterSelection.bmp
latched dl_CharacterSelection 0 korim_castle "korim is not on the front"
latched dl_CharacterSelection 4 tuvo_castle "tuvo is not on the left"
escape
screen dl_CharacterSelection d_CharacterSelection.bmp
# Tuvo to the front: korim takes tuvo's place on the left.
click dl_CharacterSelection 1
latched dl_CharacterSelection 1 tuvo_castle "tuvo did not latch on the front"
latched dl_CharacterSelection 5 korim_castle "korim did not take the left"
plain dl_CharacterSelection 0 korim_castle "korim stayed on the front"
plain dl_CharacterSelection 4 tuvo_castle "tuvo stayed on the left"
# Back discards the swap.
click dl_CharacterSelection 16
screen remakevideo remakevideo.bmp
settle remakevideo discarded
unchanged graveyard discarded remakevideo "back on the stage layout changed the stage"
click remakevideo 6
screen dl_CharacterSelection d_CharacterSelection.bmp
latched dl_CharacterSelection 0 korim_castle "back did not discard the swap"
# The swap again, accepted: the stage shows the members traded.
click dl_CharacterSelection 1
latched dl_CharacterSelection 1 tuvo_castle "tuvo did not latch on the front"
click dl_CharacterSelection 17
screen remakevideo remakevideo.bmp
settle remakevideo swapped
changed graveyard swapped remakevideo 500 "the swap did not show on the stage"

# Costumes: pell's zombie; ESC does nothing; accept applies it.
click remakevideo 5
screen dl_ChoosePersona d_ChoosePersona.bmp
latched dl_ChoosePersona 0 d_pell "pell does not wear the plain costume"
escape
screen dl_ChoosePersona d_ChoosePersona.bmp
click dl_ChoosePersona 1
latched dl_ChoosePersona 1 d_pellzombie "the zombie did not latch"
plain dl_ChoosePersona 0 d_pell "the plain costume stayed latched"
click dl_ChoosePersona 13
screen remakevideo remakevideo.bmp
settle remakevideo zombie
changed swapped zombie remakevideo 300 "the zombie did not show on the stage"

# Lighting: the other preset shows on the preview; ESC leaves and keeps it.
click remakevideo 7
screen LightingSelection LightingSelection.bmp
latched LightingSelection 0 y_lighting1 "the first preset is not the scene's lighting"
settle LightingSelection lit1
click LightingSelection 1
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
click remakevideo 7
screen LightingSelection LightingSelection.bmp
latched LightingSelection 1 y_lighting2 "the lighting choice was not kept"
click LightingSelection 0
latched LightingSelection 0 y_lighting1 "the first preset did not latch"
click LightingSelection 2
screen remakevideo remakevideo.bmp
settle remakevideo undone
unchanged relit undone remakevideo "back on the lighting screen did not undo the choice"
click remakevideo 6
screen dl_CharacterSelection d_CharacterSelection.bmp
latched dl_CharacterSelection 1 tuvo_castle "the swap was not kept"
latched dl_CharacterSelection 5 korim_castle "the swap was not kept"
click dl_CharacterSelection 16
screen remakevideo remakevideo.bmp
click remakevideo 5
screen dl_ChoosePersona d_ChoosePersona.bmp
latched dl_ChoosePersona 1 d_pellzombie "the zombie was not kept"
click dl_ChoosePersona 12
screen remakevideo remakevideo.bmp
settle remakevideo kept
unchanged relit kept remakevideo "leaving with back changed the stage"

# Next leads on to the editor.
click remakevideo 13
for _ in $(seq 1 25); do
    shot now
    "$check" background "$tmp/now.ppm" "$layouts/remakevideo.bmp" "$menus/remakevideo.bmp" 2>/dev/null || break
    sleep 0.2
done
"$check" background "$tmp/now.ppm" "$layouts/remakevideo.bmp" "$menus/remakevideo.bmp" 2>/dev/null &&
    fail "next did not leave the hub"
# ESC on the editor returns to the hub, still on scene 2; back leaves for the main menu.
escape
screen remakevideo remakevideo.bmp
latched remakevideo 1 y_scene2 "the hub did not come back on scene 2"
click remakevideo 12
screen MainMenu d_MainMenu.bmp

# The main menu ignores its first frame's input.
sleep 1
escape
for _ in $(seq 1 200); do
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
done
kill -0 $pid 2>/dev/null && fail "ESC on the main menu did not end the program"
wait $pid
status=$?
pid=""
[ $status -eq 0 ] || fail "exit status $status"
echo "compose: ok"
