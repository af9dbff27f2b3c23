#!/bin/bash
# Through the window: slot 1 holds an earlier version, which the program saved with a file of a
# stage the remake no longer has; beside it lie a user's files named like slot files, a plain one,
# and a folder named like a slot file where the earlier version had a file. Two saves over slot 1
# each show the saved badge, leave every one of the user's things as it was, byte for byte, take
# the earlier version's file of the other stage away, and slot 1 loads to the play screen after
# each.
set -uo pipefail
exe=$1
xwin=$2
# shellcheck source=walk.bash
. "$(dirname "$0")/walk.bash"

fresh_home
install_default_remake
# Slot 1 and the program's record of the files it was saved as.
for file in "$slots"/*0.txt; do
    name=$(basename "$file")
    cp "$file" "$slots/${name%0.txt}1.txt"
done
printf '1.200000\n0' >"$slots/light_attic1.txt"
(
    cd "$slots" || exit 1
    set -- *1.txt prop_old1.txt
    printf 'scenoria slot commit 1\n%d\n' $#
    printf '%s\n' "$@"
    printf 'end\n'
) >"$tmp/slot1.files" || fail "no record of slot 1"
mv "$tmp/slot1.files" "$slots/slot1.files"
# The user's.
users=(notes1.txt misc_notes1.txt light_castle_backup1.txt prop_old1.txt)
echo "my notes" >"$slots/notes1.txt"
echo "my notes on the band" >"$slots/misc_notes1.txt"
cp "$slots/light_castle1.txt" "$slots/light_castle_backup1.txt"
mkdir "$slots/prop_old1.txt"
echo "mine" >"$slots/prop_old1.txt/mine.txt"
mkdir "$tmp/users"
for thing in "${users[@]}"; do cp -r "$slots/$thing" "$tmp/users/"; done

start_program
for save in 1 2; do
    plain MainMenu 1 y_remakevideo "save $save: the main menu did not show"
    click MainMenu $grey 1
    screen remakevideo remakevideo.bmp
    click remakevideo $grey 13
    plain dl_EditVideo 7 y_rec "save $save: the editor did not show"
    click dl_EditVideo $grey 11
    plain savevideo 0 y_save1 "save $save: the save screen does not show slot 1 saved"
    click savevideo $grey 0
    expect savevideo $red 0 "$icons/y_saved.bmp" "save $save: no saved badge after saving slot 1"
    for thing in "${users[@]}"; do
        diff -r "$tmp/users/$thing" "$slots/$thing" >/dev/null || fail "save $save: the user's $thing changed"
    done
    [ -e "$slots/light_attic1.txt" ] && fail "save $save: the earlier version's light_attic1.txt stayed"
    # shellcheck disable=SC2010
    ls "$slots" | grep -qE '\.(tmp|commit)$' && fail "save $save: a new file or record stayed: $(ls "$slots")"

    # Slot 1 loads to the play screen, then ESC twice returns to the main menu.
    click savevideo $grey 10
    plain MainMenu 2 y_loadversion "save $save: the main menu did not return"
    click MainMenu $grey 2
    plain loadsavedvideo 0 y_loadsaved1 "save $save: the load screen does not offer slot 1"
    click loadsavedvideo $grey 0
    plain playvideo 2 y_play "save $save: slot 1 did not load to the play screen" 150
    grep -q "Slot 1 cannot be loaded" "$log" && fail "save $save: slot 1 was refused"
    escape
    plain loadsavedvideo 8 y_back "save $save: ESC on play did not return to the load screen"
    escape
    alive "after save $save"
done
finish
! grep -q Sanitizer "$log" || fail "a sanitizer reported a fault"
echo "save beside a user's files: ok"
