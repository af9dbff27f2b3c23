#!/bin/bash
# The editor's camera panel through the real window: main menu -> remake video -> next (editor).
# Move, rotate and zoom each change the main view by an arrow and by a drag, and Reset brings
# the first picture back; then every arrow held for seconds in every mode and random drags of
# every mode (a fixed seed) never leave the main view blank, and Reset brings the first picture
# back after each; then every camera of every scene moves under a drag, every arrow of move
# and rotate moves a camera that starts beside a wall, a held move arrow takes the graveyard's
# fourth camera (up) and the jail's third (down) one way or to rest, the main view never coming
# back to a picture it had left, a lowered camera never shows the clear colour while its scene
# plays, and a camera at the floor answers left and right after a seek.
set -uo pipefail
exe=$1
xwin=$2
source "$(dirname "$0")/walk.bash"

export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
fresh_home
install_default_remake
start_program

editor=dl_EditVideo
modes=(move rotate zoom)
folders=(ctrlpos ctrlrot ctrlscl)
reset=3
up=4
right=6
# The arrows each mode shows (up, left, right, down; zoom only up and down), and the seconds
# each is held.
arrows=("4 5 6 7" "4 5 6 7" "4 7")
hold_seconds=2
# Random drags for each mode.
wild=20
RANDOM=2029

plain MainMenu 0 y_playvideo "the main menu did not show"
click MainMenu $grey 1
plain remakevideo 13 y_next "the remake screen did not show"
click remakevideo $grey 13
plain $editor 7 y_rec "the editor did not show its rec button"

read -r vx vy vw vh < <("$check" rect "$layouts/$editor.bmp" $white 0) || fail "no main view in the layout"
cx=$((vx + vw / 2))
cy=$((vy + vh / 2))

# Fails when screenshot $1 shows the main view in one colour (black, say).
not_blank() {
    local out
    out=$("$check" uniform "$tmp/$1.ppm" "$layouts/$editor.bmp" $white 0 2>/dev/null) &&
        fail "$2: the main view shows only $out"
}
select_mode() {
    click $editor $magenta "$1"
    expect $editor $magenta "$1" "$buttons/${folders[$1]}/2.bmp" "${modes[$1]} mode did not latch"
}
# Reset, and the first picture is back.
back_to_first() {
    click $editor $magenta $reset
    settle $editor reset
    unchanged first reset $editor "$1: Reset did not bring the first picture back"
}
# Whether the main view differs from screenshot $1 by at least $2 pixels now.
moved_from() {
    shot now
    [ "$(stage_differ "$1" now $editor)" -ge "$2" ]
}
# Holds arrow $1 down until the main view differs from screenshot $2 (else fails with $3).
hold_until_moved() {
    local ax ay
    read -r ax ay < <(centre $editor $magenta "$1")
    "$xwin" move Scenoria "$ax" "$ay"
    frames 3
    "$xwin" down Scenoria "$ax" "$ay" || fail "could not press arrow $1"
    await "$3" moved_from "$2" 200
    "$xwin" up Scenoria "$ax" "$ay" || fail "could not release arrow $1"
    frames 3
    park
}

settle $editor first
not_blank first "on entry"

for m in 0 1 2; do
    mode=${modes[$m]}
    # By an arrow, with the pointer over the arrow, away from the stage.
    # Each test starts from the first picture (checked by the Reset before it).
    select_mode $m
    if [ "$mode" = zoom ]; then
        # A zoom step is small: the held arrow repeats it until the view shows it.
        hold_until_moved $up first "holding the zoom arrow did not change the main view"
    else
        click $editor $magenta $right
    fi
    settle $editor arrow
    changed first arrow $editor 200 "the $mode arrow did not change the main view"
    not_blank arrow "after the $mode arrow"
    back_to_first "$mode by arrow"

    # By a drag over the stage.
    select_mode $m
    drag $cx $cy $((cx + 40)) $((cy + 20))
    settle $editor dragged
    changed first dragged $editor 200 "a $mode drag did not change the main view"
    not_blank dragged "after a $mode drag"
    back_to_first "$mode by drag"
done

# Every arrow held down: the held arrow repeats its step, and the main view never goes blank
# while it is held, looked at every few frames.
for m in 0 1 2; do
    mode=${modes[$m]}
    for a in ${arrows[$m]}; do
        select_mode $m
        read -r ax ay < <(centre $editor $magenta "$a")
        "$xwin" move Scenoria "$ax" "$ay"
        frames 3
        "$xwin" down Scenoria "$ax" "$ay" || fail "could not press arrow $a"
        started=$SECONDS
        looks=0
        while [ $((SECONDS - started)) -lt $hold_seconds ]; do
            frames 2
            shot held
            looks=$((looks + 1))
            not_blank held "holding arrow $a in $mode mode for $((SECONDS - started)) s"
        done
        "$xwin" up Scenoria "$ax" "$ay" || fail "could not release arrow $a"
        frames 3
        park
        settle $editor held
        not_blank held "after holding arrow $a in $mode mode"
        echo "camera_panel: arrow $a held in $mode mode, $looks looks"
        alive "while arrow $a was held in $mode mode"
        back_to_first "after holding arrow $a in $mode mode"
    done
done

# Random drags: pressed on the stage, moved through one or two points of it, released.
for m in 0 1 2; do
    mode=${modes[$m]}
    select_mode $m
    started=$SECONDS
    done_drags=0
    while [ $done_drags -lt $wild ]; do
        x=$((vx + 1 + RANDOM % (vw - 2)))
        y=$((vy + 1 + RANDOM % (vh - 2)))
        "$xwin" move Scenoria $x $y
        "$xwin" down Scenoria $x $y || fail "could not press at $x,$y"
        for _ in $(seq 1 $((1 + RANDOM % 2))); do
            x=$((vx + 1 + RANDOM % (vw - 2)))
            y=$((vy + 1 + RANDOM % (vh - 2)))
            "$xwin" move Scenoria $x $y
            frames 2
        done
        "$xwin" up Scenoria $x $y || fail "could not release at $x,$y"
        frames 2
        done_drags=$((done_drags + 1))
        shot wild
        not_blank wild "after $done_drags random $mode drags"
    done
    park
    echo "camera_panel: $done_drags random $mode drags in $((SECONDS - started)) s"
    alive "during random $mode drags"
    back_to_first "after random $mode drags"
done

# Every camera of every scene moves under a drag: the scene's button, the camera's preview, a
# move drag over the main view.
select_mode 0
started=$SECONDS
for s in 0 1 2 3 4; do
    click $editor $grey $s
    latched $editor $s "y_scene$((s + 1))" "scene $((s + 1)) did not latch"
    for k in 0 1 2 3 4; do
        click $editor $white $((k + 1))
        settle $editor camera
        drag $cx $cy $((cx + 40)) $((cy + 20))
        await "a move drag did not move camera $((k + 1)) of scene $((s + 1))" moved_from camera 200
        not_blank now "after a move drag of camera $((k + 1)) of scene $((s + 1))"
    done
done
echo "camera_panel: every camera of every scene moved in $((SECONDS - started)) s"

# Scene 4's third camera starts high in the jail corridor, beside the wall above the cells:
# from its start every arrow of move and rotate still moves it (up to the wall, where a whole
# step would take the eye through it), while held. Last, on the graveyard's hills, its second
# camera moved down as far as it goes, then played through its part of the song: neither the
# main view nor that camera's preview ever shows a band of the clear colour (ground cut away).
started=$SECONDS
click $editor $grey 3
latched $editor 3 y_scene4 "scene 4 did not latch"
click $editor $white 3
for m in 0 1; do
    for a in ${arrows[$m]}; do
        click $editor $magenta $reset
        settle $editor own
        select_mode $m
        hold_until_moved "$a" own "arrow $a in ${modes[$m]} mode did not move scene 4's third camera"
    done
done
echo "camera_panel: every arrow moved scene 4's third camera in $((SECONDS - started)) s"

# A held move arrow at 0:00 (the stage holds still), each camera from its own place: the
# graveyard's fourth camera under up, the jail's third under down. The main view moves one way
# or comes to rest: screenshots taken two or three of the arrow's repeats apart in turn (so that
# a short cycle of pictures cannot hide behind the spacing) never come back to a picture the view
# had left. Each arrow is held for some seconds (the cameras reach their limits first) and for
# some screenshots.
one_way_seconds=6
one_way_looks=10
one_way_gaps=(0.25 0.375)
# Holds arrow $1 on the shown camera, named $2, from its own place, and puts it back there.
hold_one_way() {
    local ax ay pressed last held i=0 out times=() files=()
    click $editor $magenta $reset
    settle $editor own
    select_mode 0
    read -r ax ay < <(centre $editor $magenta "$1")
    "$xwin" move Scenoria "$ax" "$ay"
    frames 3
    "$xwin" down Scenoria "$ax" "$ay" || fail "could not press arrow $1"
    pressed=$(now)
    last=$pressed
    held=$SECONDS
    while [ $((SECONDS - held)) -lt $one_way_seconds ] || [ $i -lt $one_way_looks ]; do
        frames 2
        until_at "$last" "${one_way_gaps[i % 2]}"
        last=$(now)
        shot "way$i"
        times+=("$(since "$pressed")")
        files+=("$tmp/way$i.ppm")
        i=$((i + 1))
    done
    "$xwin" up Scenoria "$ax" "$ay" || fail "could not release arrow $1"
    frames 3
    park
    out=$("$check" returns "$layouts/$editor.bmp" $white 0 "${files[@]}" 2>&1) ||
        fail "holding arrow $1 in move mode shook $2 back and forth: $out (screenshots at ${times[*]} s of the hold)"
    echo "camera_panel: arrow $1 held on $2 for ${times[-1]} s, $out changes of the view, never back"
    click $editor $magenta $reset
    settle $editor own
}
started=$SECONDS
click $editor $grey 1
latched $editor 1 y_scene2 "scene 2 did not latch"
click $editor $white 4
hold_one_way $up "the graveyard's fourth camera"
click $editor $grey 3
latched $editor 3 y_scene4 "scene 4 did not latch"
click $editor $white 3
hold_one_way 7 "the jail's third camera"
echo "camera_panel: held arrows moved cameras one way in $((SECONDS - started)) s"

# Fails when screenshot $1 shows a band of the clear colour across frame $2 of the white colour.
no_clear_band() {
    local out
    out=$("$check" band "$tmp/$1.ppm" "$layouts/$editor.bmp" $white "$2" 2>&1 >/dev/null) || fail "$3: $out"
}
# Whether the main view still changes while the arrow is held: two screenshots more frames apart
# than a held arrow takes to repeat its step.
still_moving() {
    frames 4
    shot a
    frames 8
    shot b
    [ "$(stage_differ a b $editor)" -ge 50 ]
}
at_rest() { ! still_moving; }
# The shown camera reset, then moved down as far as it goes (the up arrow held in move mode until
# the view rests), into screenshot $1; $2 names the camera.
lower_to_rest() {
    click $editor $magenta $reset
    settle $editor own
    select_mode 0
    read -r ax ay < <(centre $editor $magenta $up)
    "$xwin" move Scenoria "$ax" "$ay"
    frames 3
    "$xwin" down Scenoria "$ax" "$ay" || fail "could not press the up arrow"
    # The held arrow repeats its step after a delay: moving first, then at rest.
    await "$2 did not start going down" moved_from own 200
    await "$2 did not come to rest going down" at_rest
    "$xwin" up Scenoria "$ax" "$ay" || fail "could not release the up arrow"
    frames 3
    park
    settle $editor "$1"
    changed own "$1" $editor 200 "holding the up arrow did not move $2"
}
started=$SECONDS
play=6
stop=8
click $editor $grey 1
latched $editor 1 y_scene2 "scene 2 did not latch"
click $editor $white 2
lower_to_rest low "the graveyard's second camera"
no_clear_band low 0 "the graveyard's second camera moved down as far as it goes"
# Its part of the song: from 0:00, where scene 2 was chosen, to the cut to scene 3 at 0:16.
song=$(song_length)
click $editor $grey $play
looks=0
# Until 15 s of the song, by its own clock.
song_moved=$SECONDS
while song_short_of 15; do
    at=$(key_seconds "$(song_clock)")
    frames 2
    shot playing
    looks=$((looks + 1))
    no_clear_band playing 0 "the main view at ${at} s of the song, playing the lowered camera"
    no_clear_band playing 2 "the lowered camera's preview at ${at} s of the song, playing it"
done
click $editor $grey $stop
alive "while playing the lowered camera"
echo "camera_panel: the graveyard's lowered second camera played for 15 s, $looks looks, in $((SECONDS - started)) s"

# After Erase all and F1, scene 1's first camera brought down to the carpet (the up arrow held
# until the view rests), then the song moved on to 0:54 by the time slider: left and right each
# still move the main view.
started=$SECONDS
click $editor $cyan 0
key F1
latched $editor 0 y_scene1 "F1 did not choose scene 1"
click $editor $white 1
lower_to_rest floor "scene 1's first camera"
read -r tx ty tw th < <("$check" rect "$layouts/$editor.bmp" $yellow 2) || fail "no time slider frame"
target=$(awk -v x="$tx" -v w="$tw" -v song="$song" 'BEGIN { printf "%d", x + w * 54 / song }')
drag "$target" $((ty + th / 2)) $((target + 1)) $((ty + th / 2))
settle $editor later
changed floor later $editor 200 "the song did not move on to 0:54"
latched $editor 0 y_scene1 "scene 1 is no longer shown at 0:54"
for a in 5 6; do
    click $editor $magenta $a
    settle $editor side
    changed later side $editor 200 "arrow $a did not move scene 1's first camera, at the carpet, at 0:54"
    not_blank side "after arrow $a at the carpet at 0:54"
    cp "$tmp/side.ppm" "$tmp/later.ppm"
done
echo "camera_panel: scene 1's first camera at the carpet answered left and right at 0:54 in $((SECONDS - started)) s"

echo "camera_panel: ok"
