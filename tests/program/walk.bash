# Shared steps of the whole-program walks: start the program in a scratch HOME, look at the
# window through screenshots checked against the layouts, press and release the pointer and keys.
# Sourced by a walk after it has set exe and xwin (the program and the X helper); it sets build,
# content, check, layouts, buttons, menus, tmp and pid, and removes tmp and the program on exit.

build=$(cd "$(dirname "$exe")" && pwd)
exe=$build/$(basename "$exe")
xwin=$(cd "$(dirname "$xwin")" && pwd)/$(basename "$xwin")
content=$build/content
check=$build/shotcheck
layouts=$content/art/layout
buttons=$content/art/textures/buttons
menus=$content/art/textures/menus
icons=$content/art/textures/icons/misc
grey=808080
white=ffffff
red=ff0000
magenta=ff00ff
yellow=ffff00
cyan=80ffff
tmp=$(mktemp -d)
pid=""
log=$tmp/out.log
trap '[ -n "$pid" ] && { kill $pid 2>/dev/null; wait $pid 2>/dev/null; }; rm -rf "$tmp"' EXIT

# WALK_KEEP=folder keeps the screenshots of a failed walk.
fail() {
    echo "FAIL: $*"
    [ -n "${WALK_KEEP:-}" ] && mkdir -p "$WALK_KEEP" && cp "$tmp"/*.ppm "$WALK_KEEP"/ 2>/dev/null
    echo "--- program output:"
    [ -f "$log" ] && grep -v '^ALSA' "$log"
    exit 1
}

# A fresh, empty HOME with no desktop folder settings.
fresh_home() {
    export HOME=$tmp/home
    mkdir -p "$HOME"
    unset XDG_DATA_HOME XDG_CONFIG_HOME
    slots="$HOME/Documents/Scenoria/My Mods/music02"
    videos="$HOME/Documents/My Videos"
}
# The default remake as slot 0, as the run script installs it.
install_default_remake() {
    mkdir -p "$slots"
    cp "$build/content-fixtures/mymods/music02/"*0.txt "$slots/" || fail "no default remake fixture"
}

# Starts the program from the folder $1 (the content folder by default), through the command
# prefix in the array launch (empty: directly), with its output in $log.
launch=()
start_program() {
    local folder=${1:-$content}
    cd "$folder" || fail "no content folder $folder"
    "${launch[@]}" "$exe" >"$log" 2>&1 &
    pid=$!
    "$xwin" wait Scenoria 60 || fail "no window titled Scenoria"
}
alive() { kill -0 $pid 2>/dev/null || fail "the program ended $1"; }

shot() { "$xwin" shot Scenoria "$tmp/$1.ppm" || fail "no screenshot"; }
# Expects picture $4 in frame $3 of colour $2 of layout $1 within a few seconds.
expect() {
    local layout=$1 colour=$2 index=$3 picture=$4 what=$5 tries=${6:-50}
    for _ in $(seq 1 "$tries"); do
        shot state
        "$check" picture "$tmp/state.ppm" "$layouts/$layout.bmp" "$colour" "$index" "$picture" 2>/dev/null && return 0
        sleep 0.2
    done
    fail "$what: $("$check" picture "$tmp/state.ppm" "$layouts/$layout.bmp" "$colour" "$index" "$picture" 2>&1)"
}
plain() { expect "$1" $grey "$2" "$buttons/$3/0.bmp" "$4" "${5:-50}"; }
latched() { expect "$1" $grey "$2" "$buttons/$3/2.bmp" "$4"; }
# Waits until a screen's background shows around its frames.
screen() {
    local layout=$1 background=$2 tries=${3:-150}
    for _ in $(seq 1 "$tries"); do
        shot now
        "$check" background "$tmp/now.ppm" "$layouts/$layout.bmp" "$menus/$background" 2>/dev/null && return 0
        sleep 0.2
    done
    fail "screen $layout did not show: $("$check" background "$tmp/now.ppm" "$layouts/$layout.bmp" "$menus/$background" 2>&1)"
}
# Waits until the screen's background no longer shows.
left() {
    local layout=$1 background=$2 what=$3
    for _ in $(seq 1 150); do
        shot now
        "$check" background "$tmp/now.ppm" "$layouts/$layout.bmp" "$menus/$background" 2>/dev/null || return 0
        sleep 0.2
    done
    fail "$what"
}

centre() {
    local x y w h
    read -r x y w h < <("$check" rect "$layouts/$1.bmp" "$2" "$3") || fail "no frame $2 $3 in $1"
    echo "$((x + w / 2)) $((y + h / 2))"
}
# The pointer away from every button, so that they show their own pictures.
park() { "$xwin" move Scenoria 1010 40; }
# Presses and releases over a frame slowly enough for a slow frame (the stage draws in software
# under the sanitizers) to see both; the click counts at the release.
click() {
    local cx cy
    read -r cx cy < <(centre "$1" "$2" "$3")
    "$xwin" down Scenoria "$cx" "$cy" || fail "could not press at $cx,$cy"
    sleep 0.5
    "$xwin" up Scenoria "$cx" "$cy" || fail "could not release at $cx,$cy"
    park
}
key() {
    "$xwin" keydown Scenoria "$1" || fail "could not press $1"
    sleep 0.4
    "$xwin" keyup Scenoria "$1" || fail "could not release $1"
}
escape() {
    sleep 0.5
    key Escape
    sleep 0.5
}
now() { date +%s.%N; }
# Seconds from $1 (a now) to now.
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }'; }
# Sleeps until $2 seconds after the moment $1.
until_at() {
    local wait
    wait=$(awk -v a="$1" -v t="$2" -v b="$(now)" 'BEGIN { w = a + t - b; printf "%.2f", (w > 0 ? w : 0) }')
    sleep "$wait"
}

# Pixels inside frame $5 of colour $4 of layout $3 that differ between screenshots $1 and $2.
differ() { "$check" differ "$tmp/$1.ppm" "$tmp/$2.ppm" "$layouts/$3.bmp" "$4" "$5"; }
stage_differ() { differ "$1" "$2" "$3" $white 0; }
# The stage once it has settled (two screenshots a moment apart agree).
settle() {
    local layout=$1 name=$2
    for _ in $(seq 1 30); do
        shot "$name"
        sleep 0.3
        shot again
        [ "$(stage_differ "$name" again "$layout")" -lt 50 ] && return 0
    done
    fail "the stage of $layout never settled"
}
changed() {
    local n
    n=$(stage_differ "$1" "$2" "$3") || fail "no comparison"
    [ "$n" -ge "$4" ] || fail "$5 (only $n pixels of the stage changed)"
}
unchanged() {
    local n
    n=$(stage_differ "$1" "$2" "$3") || fail "no comparison"
    [ "$n" -lt 50 ] || fail "$4 ($n pixels of the stage changed)"
}

# ESC on the main menu ends the program with status 0 (a key lost in a screen's first frame is
# pressed again).
finish() {
    screen MainMenu d_MainMenu.bmp
    for _ in 1 2 3; do
        escape
        for _ in $(seq 1 100); do
            kill -0 $pid 2>/dev/null || break 2
            sleep 0.1
        done
    done
    kill -0 $pid 2>/dev/null && fail "ESC on the main menu did not end the program"
    wait $pid
    local status=$?
    pid=""
    [ $status -eq 0 ] || fail "exit status $status"
}

# The song's length in seconds.
song_length() {
    ffprobe -v error -show_entries format=duration -of csv=p=0 "$content/sounds/music02.mp3" || fail "no song length"
}
# A timeline file's keys: "time value" lines after the count line.
keys() { awk 'NR == 1 { n = $1; next } NR <= n + 1 { print $1, $2 }' "$1"; }
