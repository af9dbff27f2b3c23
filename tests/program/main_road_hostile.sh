#!/bin/bash
# The main road under hostile conditions, one short walk through the window for each row of the
# table: no sound device, a read-only documents folder, a damaged slot, a save stopped after its
# commit record by a file the system will not replace, a damaged default remake, a documents folder
# that is a file, a documents, My Mods or slot folder the user may not search, a missing song, a videos
# folder whose 99 names are all taken, an export killed while it writes, a stage file moved away
# after the first play.
# In each the program says what went wrong, loses nothing, goes on, and ends with status 0 on ESC.
set -uo pipefail
exe=$1
xwin=$2
# shellcheck source=walk.bash
. "$(dirname "$0")/walk.bash"
cases=${HOSTILE_CASES:-no_sound read_only_documents damaged_slot unfinished_save damaged_default_remake documents_file documents_refused mods_refused slots_refused missing_song videos_full killed_export stage_unreadable}
# A file made immutable by a case, freed again however the walk ends.
held=""
trap '[ -n "$held" ] && chattr -i "$held" 2>/dev/null; [ -n "$pid" ] && { kill $pid 2>/dev/null; wait $pid 2>/dev/null; }; rm -rf "$tmp"' EXIT

# A listing with checksums of a folder, to show that nothing in it changed.
fingerprint() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 -r md5sum); }
# Pixels that differ between two screenshots in a box (x y w h).
box_differs() {
    local n
    n=$("$check" area "$tmp/$1.ppm" "$tmp/$2.ppm" "$3" "$4" "$5" "$6") || fail "no comparison"
    [ "$n" -ge 20 ]
}
# Main menu -> play video (the default remake) -> the play screen.
to_play_screen() {
    screen MainMenu d_MainMenu.bmp
    click MainMenu $grey 0
    plain playvideo 2 y_play "play video did not lead to the play screen"
}
# The play screen -> the export screen.
to_export_screen() {
    click playvideo $cyan 1
    plain ExportVideo 4 y_export "the export screen did not show its export button"
}
# Export pressed: nothing starts, a notice beside the viewport says why.
notice_shown() {
    shot after_export
    box_differs before_export after_export 680 320 340 120
}
export_refused() {
    shot before_export
    click ExportVideo $grey 4
    await "no notice on the screen after the export failed" notice_shown
    plain ExportVideo 4 y_export "the export button did not stay"
    alive "after the refused export"
}
# Export -> play -> main menu by ESC, and the end.
back_out_of_export() {
    escape
    plain playvideo 2 y_play "ESC on the export screen did not return to the play screen"
    escape
    finish
}

case_no_sound() {
    install_default_remake
    export SDL_AUDIODRIVER=no_such_device
    start_program
    to_play_screen
    # Play, pressed again if the stage stands still (as a user would).
    local moved=0
    for _ in 1 2 3; do
        click playvideo $grey 2
        sleep 1
        shot a
        sleep 1.5
        frames 2
        shot b
        if "$check" differ "$tmp/a.ppm" "$tmp/b.ppm" "$layouts/playvideo.bmp" $white 0 0.02 >/dev/null; then
            moved=1
            break
        fi
    done
    [ $moved -eq 1 ] || fail "the stage did not move without a sound device"
    escape
    finish
    grep -q "No sound device" "$log" || fail "the missing sound device was not reported"
}

save_message_shown() {
    local n
    shot after_save
    n=$(differ before_save after_save savevideo $red 0) || fail "no comparison"
    [ "$n" -ge 20 ]
}
case_read_only_documents() {
    install_default_remake
    mkdir -p "$videos"
    local before
    before=$(fingerprint "$HOME/Documents")
    if [ "$(id -u)" = 0 ]; then
        # Permissions do not stop root: the folder is mounted read-only for the program alone.
        launch=(unshare -m sh -c 'mount --bind -o ro "$0" "$0" && exec "$@"' "$HOME/Documents")
    else
        chmod -R a-w "$HOME/Documents"
    fi
    start_program
    launch=()
    # Save: refused on the screen, slot 2 stays empty.
    screen MainMenu d_MainMenu.bmp
    click MainMenu $grey 1
    screen remakevideo remakevideo.bmp
    click remakevideo $grey 13
    plain dl_EditVideo 7 y_rec "the editor did not show"
    click dl_EditVideo $grey 11
    plain savevideo 1 y_empty "the save screen did not show slot 2 empty"
    shot before_save
    click savevideo $grey 1
    await "no message on the screen after the save failed" save_message_shown
    plain savevideo 1 y_empty "slot 2 does not show empty after the failed save"
    alive "after the failed save"
    # Export: refused with a notice, no file.
    click savevideo $grey 10
    to_play_screen
    to_export_screen
    export_refused
    back_out_of_export
    chmod -R u+w "$HOME/Documents"
    [ "$(fingerprint "$HOME/Documents")" = "$before" ] || fail "the documents folder changed"
}

case_damaged_slot() {
    install_default_remake
    # Slot 2: every file of slot 0, the camera selections cut short.
    for f in "$slots/"*0.txt; do cp "$f" "$slots/$(basename "$f" 0.txt)2.txt"; done
    for f in "$slots/"camsel_*2.txt; do head -c 10 "$f" >"$f.cut" && mv "$f.cut" "$f"; done
    local before
    before=$(fingerprint "$slots")
    start_program
    screen MainMenu d_MainMenu.bmp
    click MainMenu $grey 2
    plain loadsavedvideo 1 y_loadsaved2 "the load screen does not offer slot 2"
    click loadsavedvideo $grey 1
    await "the damaged slot was not refused" grep -q "Slot 2 cannot be loaded" "$log"
    plain loadsavedvideo 1 y_loadsaved2 "the load screen did not stay after the refusal"
    escape
    finish
    [ "$(fingerprint "$slots")" = "$before" ] || fail "the slots changed"
}

# Slot 2's last save was stopped after its commit record, its light file kept from replacement:
# start-up says so, a save over the slot and a load of it are refused on the screen and change
# nothing; once the file can be replaced, the load finishes the save and plays it.
case_unfinished_save() {
    install_default_remake
    for f in "$slots/"*0.txt; do cp "$f" "$slots/$(basename "$f" 0.txt)2.txt"; done
    printf '1.200000\n1' >"$slots/light_kitchen2.txt.tmp"
    printf 'scenoria slot commit 1\n1\nlight_kitchen2.txt\nend\n' >"$slots/slot2.commit"
    if ! chattr +i "$slots/light_kitchen2.txt" 2>/dev/null; then
        echo "skipped: the file system cannot keep a file from replacement"
        return
    fi
    held=$slots/light_kitchen2.txt
    local before
    before=$(fingerprint "$slots")
    start_program
    screen MainMenu d_MainMenu.bmp
    await "start-up did not tell the unfinished save" \
        grep -q "Saved remake 2: its last save could not be finished" "$log"
    # A save over it from the editor: refused on the screen.
    click MainMenu $grey 1
    screen remakevideo remakevideo.bmp
    click remakevideo $grey 13
    plain dl_EditVideo 7 y_rec "the editor did not show"
    click dl_EditVideo $grey 11
    plain savevideo 1 y_save2 "the save screen does not show slot 2 saved"
    shot before_save
    click savevideo $grey 1
    await "no message on the screen after the refused save" save_message_shown
    # A load of it: refused with its reason, the load screen stays.
    click savevideo $grey 10
    screen MainMenu d_MainMenu.bmp
    click MainMenu $grey 2
    plain loadsavedvideo 1 y_loadsaved2 "the load screen does not offer slot 2"
    click loadsavedvideo $grey 1
    await "the unfinished slot was not refused" \
        grep -q "Slot 2 cannot be loaded: its last save could not be finished" "$log"
    plain loadsavedvideo 1 y_loadsaved2 "the load screen did not stay after the refusal"
    escape
    finish
    [ "$(fingerprint "$slots")" = "$before" ] || fail "the unfinished slot changed"

    chattr -i "$held"
    held=""
    start_program
    screen MainMenu d_MainMenu.bmp
    click MainMenu $grey 2
    plain loadsavedvideo 1 y_loadsaved2 "the load screen does not offer slot 2"
    click loadsavedvideo $grey 1
    plain playvideo 2 y_play "the finished slot did not lead to the play screen"
    [ "$(cat "$slots/light_kitchen2.txt")" = "$(printf '1.200000\n1')" ] || fail "the save was not finished"
    [ ! -e "$slots/slot2.commit" ] && [ ! -e "$slots/light_kitchen2.txt.tmp" ] || fail "the save left files behind"
    escape
    plain loadsavedvideo 1 y_loadsaved2 "the play screen did not return to the load screen"
    escape
    finish
}

# An export killed while it writes (as a crash would end it) leaves no file under a video's name;
# the next start removes the part it wrote.
case_killed_export() {
    install_default_remake
    mkdir -p "$videos"
    start_program
    to_play_screen
    to_export_screen
    click ExportVideo $grey 4
    await "the export did not start its file" test -e "$videos/scenoria001.avi.part"
    kill -9 $pid
    wait $pid 2>/dev/null
    pid=""
    [ ! -e "$videos/scenoria001.avi" ] || fail "the killed export left scenoria001.avi"
    [ -e "$videos/scenoria001.avi.part" ] || fail "the killed export left no part of its file"
    start_program
    screen MainMenu d_MainMenu.bmp
    await "start-up did not remove the killed export's file" test ! -e "$videos/scenoria001.avi.part"
    [ -z "$(ls -A "$videos")" ] || fail "the videos folder holds more: $(ls -A "$videos")"
    grep -q "Removed scenoria001.avi.part" "$log" || fail "the removal was not reported"
    finish
}

# The play screen reached from the main menu (which loads the default remake) tells what the load
# met in the stage's top left corner, and no more once it was left and entered again.
told_on_play_screen() {
    to_play_screen
    shot told
    escape
    to_play_screen
    shot untold
    box_differs told untold 136 56 700 100 || fail "the play screen did not tell what the load met"
    escape
    finish
}

case_damaged_default_remake() {
    install_default_remake
    printf '1.300000\n1' >"$slots/light_kitchen0.txt"
    printf '1\nkorim_castle ../../../../../elsewhere\n' >"$slots/actor_castle0.txt"
    start_program
    told_on_play_screen
    grep -q "The default remake is damaged" "$log" || fail "the damaged default remake was not reported"
    grep -q "light_kitchen0.txt is of another version" "$log" || fail "the light file of another version was not named"
    grep -q "climbs out of its folder" "$log" || fail "the skin outside the content was not named"
}

# The program runs as the user nobody where the walk runs as root, whose file accesses no mode
# refuses; it owns the scratch HOME and reaches the X server through a cookie it may read. It runs
# from a copy of the program and its content that it may read: the build may lie below a folder
# only root may pass (root's home).
as_ordinary_user() {
    [ "$(id -u)" = 0 ] || return 0
    chmod o+x "$tmp"
    cp "$XAUTHORITY" "$tmp/xauth"
    chmod o+r "$tmp/xauth"
    chown -R nobody:nogroup "$HOME"
    if [ ! -d "$tmp/readable" ]; then
        mkdir "$tmp/readable"
        cp "$built_exe" "$tmp/readable/" && cp -r "$built_content" "$tmp/readable/" &&
            chmod -R a+rX "$tmp/readable" || fail "no copy of the program for the user nobody"
    fi
    exe=$tmp/readable/$(basename "$built_exe")
    content=$tmp/readable/$(basename "$built_content")
    launch=(setpriv --reuid=nobody --regid=nogroup --clear-groups env XAUTHORITY="$tmp/xauth")
}
# The saves' folder cannot be used: the main menu named $1 (the folder to fix) with what it
# refuses and the reason, $2; Play video plays the built-in default remake, Remake video reaches
# the editor.
play_and_remake_go_on() {
    screen MainMenu d_MainMenu.bmp
    await "the main menu did not name the folder to fix" grep -qF "$1$2" "$log"
    ! grep -F "$2" "$log" | grep -vqF "$1$2" || fail "a folder other than the one to fix was named"
    ! grep -q "slot0.commit\|slot-1" "$log" || fail "a slot's file was named in place of the folder to fix"
    to_play_screen
    escape
    screen MainMenu d_MainMenu.bmp
    click MainMenu $grey 1
    screen remakevideo remakevideo.bmp
    click remakevideo $grey 13
    plain dl_EditVideo 7 y_rec "the editor did not show"
}

# A file where the documents folder should be: nothing is made over it; the main menu says that
# the folder cannot be made, naming the file; play and the editor go on.
case_documents_file() {
    rm -rf "$HOME/Documents"
    echo "not a folder" >"$HOME/Documents"
    start_program
    play_and_remake_go_on "The folder $HOME/Documents" " cannot be made: a file is in its place"
    click dl_EditVideo $grey 11
    plain savevideo 1 y_empty "the save screen did not show slot 2 empty"
    click savevideo $grey 10
    finish
    [ "$(cat "$HOME/Documents")" = "not a folder" ] || fail "the file in the documents folder's place changed"
}

# A folder on the way to the saves ($1 below HOME) that the user may not search (mode 000): the
# main menu names it; play and the editor go on; a save, a clear and a load of slot 2 are refused
# naming it; once its mode is back, every file of the saves is as before.
refused_folder() {
    local folder="$HOME/$1" before
    install_default_remake
    for f in "$slots/"*0.txt; do cp "$f" "$slots/$(basename "$f" 0.txt)2.txt"; done
    before=$(fingerprint "$HOME/Documents")
    as_ordinary_user
    chmod 000 "$folder"
    start_program
    launch=()
    play_and_remake_go_on "$folder" " cannot be searched (Permission denied)"
    # Save and clear over slot 2: refused on the screen, which said on entry why no slot is known.
    click dl_EditVideo $grey 11
    plain savevideo 1 y_save2 "the save screen does not list slot 2"
    shot before_save
    click savevideo $grey 1
    await "no message on the screen after the refused save" save_message_shown
    shot before_save
    click savevideo $yellow 1
    await "no message on the screen after the refused clear" save_message_shown
    alive "after the refused save and clear"
    # A load of slot 2: refused naming the folder.
    click savevideo $grey 10
    screen MainMenu d_MainMenu.bmp
    click MainMenu $grey 2
    plain loadsavedvideo 1 y_loadsaved2 "the load screen does not list slot 2"
    click loadsavedvideo $grey 1
    await "the load was not refused" grep -q "Slot 2 cannot be loaded" "$log"
    grep -qF "$folder cannot be searched (Permission denied)" "$log" || fail "the refused load did not name the folder"
    plain loadsavedvideo 1 y_loadsaved2 "the load screen did not stay after the refusal"
    escape
    finish
    chmod 755 "$folder"
    [ "$(fingerprint "$HOME/Documents")" = "$before" ] || fail "the saves changed"
}
case_documents_refused() { refused_folder Documents; }
case_mods_refused() { refused_folder "Documents/Scenoria/My Mods"; }
case_slots_refused() { refused_folder "Documents/Scenoria/My Mods/music02"; }

case_missing_song() {
    install_default_remake
    # The content pack without its song.
    cp -rs "$content" "$tmp/content"
    rm "$tmp/content/sounds/music02.mp3"
    start_program "$tmp/content"
    to_play_screen
    grep -q "The song does not play: $tmp/content/sounds/music02.wav, .mp3 or .snd: No such file or directory" "$log" || fail "the missing song was not reported"
    click playvideo $grey 2
    frames 10
    alive "after play without a song"
    escape
    finish
}

case_videos_full() {
    install_default_remake
    mkdir -p "$videos"
    for i in $(seq -f %03g 1 99); do echo "$i" >"$videos/scenoria$i.avi"; done
    local before
    before=$(fingerprint "$videos")
    start_program
    to_play_screen
    to_export_screen
    export_refused
    back_out_of_export
    [ "$(fingerprint "$videos")" = "$before" ] || fail "the videos folder changed"
}

# A stage file moved away after the first play (a damaged install): Load default and Load slot 2
# go on with the other stages; the main menu and the play screen name the file with the system's
# reason; the saves stay as they were.
case_stage_unreadable() {
    install_default_remake
    for f in "$slots/"*0.txt; do cp "$f" "$slots/$(basename "$f" 0.txt)2.txt"; done
    local before stage told="No such file or directory"
    before=$(fingerprint "$slots")
    # The content pack as links: the file goes from this copy alone.
    cp -rs "$content" "$tmp/content"
    stage=$tmp/content/locations/castle/geom.vek
    # The sanitized program keeps what it frees long enough for a read of the unloaded stage to
    # be caught after the loads in between.
    launch=(env "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=1024")
    start_program "$tmp/content"
    launch=()
    to_play_screen
    click playvideo $grey 2
    frames 5
    escape
    screen MainMenu d_MainMenu.bmp
    mv "$stage" "$tmp/geom.vek"
    # Load default: back on the main menu, which names the file.
    click MainMenu $grey 2
    plain loadsavedvideo 8 y_back "the load screen did not show"
    click loadsavedvideo $grey 7
    screen MainMenu d_MainMenu.bmp
    await "Load default did not name the stage file" grep -qF "$stage: $told" "$log"
    frames 5
    alive "after Load default without the castle stage"
    # Load slot 2: the play screen names the file, and plays what it has.
    click MainMenu $grey 2
    plain loadsavedvideo 1 y_loadsaved2 "the load screen does not offer slot 2"
    click loadsavedvideo $grey 1
    plain playvideo 2 y_play "slot 2 did not lead to the play screen"
    shot told
    # Each load names it on the screen; the log once, as the file stays as it was.
    [ "$(grep -cF "The castle stage did not load; the other stages play:" "$log")" -eq 1 ] ||
        fail "the log did not name the castle stage once over the two loads"
    click playvideo $grey 2
    frames 10
    alive "after play without the castle stage"
    # Named for as long as it is missing: the play screen entered again from the main menu names
    # it too (the log keeps it once).
    escape
    plain loadsavedvideo 8 y_back "ESC on the play screen did not return to the load screen"
    escape
    to_play_screen
    shot again
    local seen red
    for seen in told again; do
        red=$("$check" red "$tmp/$seen.ppm" "$layouts/playvideo.bmp" $white 0) || fail "no look at the play screen"
        [ "$red" -ge 100 ] || fail "the play screen ($seen) did not name the stage it lacks ($red red pixels)"
    done
    escape
    finish
    [ "$(grep -cF "$stage: $told" "$log")" -eq 1 ] || fail "the log did not name the file the program looked for once"
    ! grep -q "art/vek/locations" "$log" || fail "the log named a file the program did not look for first"
    [ "$(fingerprint "$slots")" = "$before" ] || fail "the saves changed"
}

built_exe=$exe
built_content=$content
for name in $cases; do
    echo "--- $name"
    fresh_home
    rm -rf "$HOME" "$tmp/content"
    fresh_home
    launch=()
    exe=$built_exe
    content=$built_content
    unset SDL_AUDIODRIVER
    export SDL_AUDIODRIVER=dummy
    "case_$name"
done
echo "main road, hostile: ok"
