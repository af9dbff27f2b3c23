#!/bin/bash
# Pictures moved aside, through the real window: without the remake screen's layout the remake
# screen shows its background and its notice, and ESC returns to the main menu; without the Rec
# button's first picture the editor names it and a click where Rec belongs starts the song.
set -uo pipefail
exe=$1
xwin=$2
source "$(dirname "$0")/walk.bash"

# The song must play for the stage to move: an audio device that needs no hardware.
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
fresh_home
install_default_remake

# The content pack as links: the files go from this copy alone.
cp -rs "$content" "$tmp/content"
rm "$tmp/content/art/layout/remakevideo.bmp"
start_program "$tmp/content"

plain MainMenu 1 y_remakevideo "the main menu did not show"
click MainMenu $grey 1
# The remake screen's background shows, with the notice over it.
screen remakevideo remakevideo.bmp
await "the remake screen did not name its layout" \
    grep -q "This screen shows without its buttons; ESC leaves it: $tmp/content/art/layout/remakevideo.bmp: No such file or directory" "$log"
escape
plain MainMenu 1 y_remakevideo "ESC on the remake screen without its layout did not return to the main menu"
finish

# The Rec button without its first picture.
cp "$layouts/remakevideo.bmp" "$tmp/content/art/layout/remakevideo.bmp"
rm "$tmp/content/art/textures/buttons/y_rec/0.bmp"
start_program "$tmp/content"
plain MainMenu 1 y_remakevideo "the main menu did not show"
click MainMenu $grey 1
plain remakevideo 13 y_next "the remake screen did not show" 150
click remakevideo $grey 13
plain dl_EditVideo 11 y_save "the editor did not show its save button" 150
await "the editor did not name the Rec button's picture" \
    grep -q "$tmp/content/art/textures/buttons/y_rec/0.bmp: No such file or directory" "$log"
grep -q "y_rec/0.tga" "$log" && fail "the log names a picture the load did not look for first"
settle dl_EditVideo before
click dl_EditVideo $grey 7
frames 30
shot after
changed before after dl_EditVideo 500 "a click where Rec belongs did not start the song"
echo "missing pictures: ok"
