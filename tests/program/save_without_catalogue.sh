#!/bin/bash
# Through the window, with the stages' or the band's catalogue moved aside: the default remake
# plays, Remake video and Next lead to the editor, and a save into slot 1, which holds an earlier
# version, is refused: the save screen shows its message where the saved badge would be, and the
# slot stays as it was, byte for byte.
set -uo pipefail
exe=$1
xwin=$2
# shellcheck source=walk.bash
. "$(dirname "$0")/walk.bash"

for catalogue in locations actors; do
    rm -rf "$tmp/home" "$tmp/content" "$tmp/before"
    fresh_home
    install_default_remake
    # Slot 1: the default remake with every stage's other lighting.
    for file in "$slots"/*0.txt; do
        name=$(basename "$file")
        cp "$file" "$slots/${name%0.txt}1.txt"
    done
    for file in "$slots"/light_*1.txt; do
        sed -i '$ s/0$/x/; $ s/1$/0/; $ s/x$/1/' "$file"
    done
    cp -r "$slots" "$tmp/before"
    # The content as links to the build's files, without the catalogue.
    cp -rs "$content" "$tmp/content" || fail "no linked copy of the content"
    rm "$tmp/content/modules/Vantrel/$catalogue.txt"

    start_program "$tmp/content"
    plain MainMenu 1 y_remakevideo "$catalogue.txt aside: the main menu did not show"
    click MainMenu $grey 1
    screen remakevideo remakevideo.bmp
    click remakevideo $grey 13
    plain dl_EditVideo 7 y_rec "$catalogue.txt aside: the editor did not show"
    click dl_EditVideo $grey 11
    plain savevideo 0 y_save1 "$catalogue.txt aside: the save screen does not show slot 1 saved"
    shot unsaved
    click savevideo $grey 0
    frames 3
    shot refused
    [ "$(differ unsaved refused savevideo $red 0)" -gt 500 ] ||
        fail "$catalogue.txt aside: the save screen shows no message"
    diff -r "$tmp/before" "$slots" >/dev/null || fail "$catalogue.txt aside: the save changed slot 1"
    alive "on saving without $catalogue.txt"
    click savevideo $grey 10
    finish
    ! grep -q Sanitizer "$log" || fail "a sanitizer reported a fault"
done
echo "save without a catalogue: ok"
