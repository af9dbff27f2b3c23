# Shared steps of the whole-program walks: start the program in a scratch HOME, look at the
# window through screenshots checked against the layouts, press and release the pointer and keys.
# Sourced by a walk after it has set exe and xwin (the program and the X helper); it sets build,
# content, check, layouts, buttons, menus, tmp and pid, exports SCENORIA_SONG_CLOCK (the file in
# which the program keeps the song's time for the walk, below), and removes tmp and the program on
# exit.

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
# The longest any one wait for the program may take: a frame, a picture, a screen. Frames are
# slow in the sanitized build and on a busy machine; a wait that gives up says what it waited for.
wait_limit=${WALK_WAIT:-120}
# Seconds until the given bound or the usual one, whichever is longer.
limit() { local s=${1:-0}; [ "$s" -gt "$wait_limit" ] && echo "$s" || echo "$wait_limit"; }

# Expects picture $4 in frame $3 of colour $2 of layout $1 (within $6 seconds or the usual bound).
expect() {
    local layout=$1 colour=$2 index=$3 picture=$4 what=$5 deadline=$((SECONDS + $(limit "${6:-0}")))
    while :; do
        shot state
        "$check" picture "$tmp/state.ppm" "$layouts/$layout.bmp" "$colour" "$index" "$picture" 2>/dev/null && return 0
        [ $SECONDS -lt $deadline ] || break
        sleep 0.2
    done
    fail "$what: $("$check" picture "$tmp/state.ppm" "$layouts/$layout.bmp" "$colour" "$index" "$picture" 2>&1)"
}
plain() { expect "$1" $grey "$2" "$buttons/$3/0.bmp" "$4" "${5:-0}"; }
latched() { expect "$1" $grey "$2" "$buttons/$3/2.bmp" "$4"; }
# Waits until a screen's background shows around its frames.
screen() {
    local layout=$1 background=$2 deadline=$((SECONDS + $(limit "${3:-0}")))
    while :; do
        shot now
        "$check" background "$tmp/now.ppm" "$layouts/$layout.bmp" "$menus/$background" 2>/dev/null && return 0
        [ $SECONDS -lt $deadline ] || break
        sleep 0.2
    done
    fail "screen $layout did not show: $("$check" background "$tmp/now.ppm" "$layouts/$layout.bmp" "$menus/$background" 2>&1)"
}
# Waits until the screen's background no longer shows.
left() {
    local layout=$1 background=$2 what=$3 deadline=$((SECONDS + wait_limit))
    while :; do
        shot now
        "$check" background "$tmp/now.ppm" "$layouts/$layout.bmp" "$menus/$background" 2>/dev/null || return 0
        [ $SECONDS -lt $deadline ] || break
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
# Input is sampled once a frame: each step holds its input until frames drawn after it have seen
# it (xwin's press, drag, tap), never for a fixed time.
# Presses and releases the pointer at a point of the window; the click counts at the release.
# WALK_QUICK_CLICKS=1 sends each click's press and release together, as a touchpad's tap does.
click_at() {
    local out how=press
    [ "${WALK_QUICK_CLICKS:-0}" = 1 ] && how=quick
    out=$("$xwin" $how Scenoria "$1" "$2" "$wait_limit" 2>&1) || fail "could not click at $1,$2: $out"
    step_span=$out
    park
}
# Presses and releases over the centre of frame $3 of colour $2 of layout $1.
click() {
    local cx cy
    read -r cx cy < <(centre "$1" "$2" "$3")
    click_at "$cx" "$cy"
}
# Presses at $1,$2, moves to $3,$4 and releases there.
drag() {
    local out
    out=$("$xwin" drag Scenoria "$1" "$2" "$3" "$4" "$wait_limit" 2>&1) || fail "could not drag from $1,$2 to $3,$4: $out"
    park
}
key() {
    local out
    out=$("$xwin" tap Scenoria "$1" "$wait_limit" 2>&1) || fail "could not press and release $1: $out"
    step_span=$out
}
escape() { key Escape; }
# Waits until the command $2... succeeds, polling; fails with $1, what it waited for.
await() {
    local what=$1 deadline=$((SECONDS + wait_limit))
    shift
    until "$@"; do
        [ $SECONDS -lt $deadline ] || fail "$what"
        sleep 0.2
    done
}
# Waits until the program has drawn $1 frames more.
frames() {
    local out
    out=$("$xwin" frames Scenoria "$1" "$wait_limit" 2>&1) || fail "waiting for $1 frames: $out"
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

# The song's own clock: each frame the program keeps the song's time it takes its choices at
# (key time, a millionth of the song, the unit of the remake's timelines) in this file, and xwin
# tells the song's time around each input it sends.
export SCENORIA_SONG_CLOCK=$tmp/songclock
song_clock() { cat "$SCENORIA_SONG_CLOCK" 2>/dev/null; }
# The song's time around the last click or key: "before after", in key time.
step_span=""
# Key time of $1 seconds of the song, and seconds of the key time $1.
song_key() { awk -v s="$1" -v song="$song" 'BEGIN { printf "%d", s / song * 1000000 }'; }
key_seconds() { awk -v k="$1" -v song="$song" 'BEGIN { printf "%.3f", k / 1000000 * song }'; }
# Whether the song is short of $1 seconds (the walk's $song long); a song that has stood still
# for the usual bound since song_moved (a SECONDS) fails the walk, as does a program that kept no
# song time for as long.
song_seen=""
song_moved=0
song_short_of() {
    local now
    now=$(song_clock)
    [ -n "$now" ] && [ "$now" -ge "$(song_key "$1")" ] && return 1
    [ "$now" != "$song_seen" ] && song_seen=$now && song_moved=$SECONDS
    [ $((SECONDS - song_moved)) -lt "$wait_limit" ] && return 0
    [ -n "$now" ] || fail "the program kept no song time in $SCENORIA_SONG_CLOCK (waiting for $1 s of the song)"
    fail "the song stood at $(key_seconds "$now") s, short of $1 s"
}
# Waits until the song has played to $1 seconds.
until_song() {
    song_moved=$SECONDS
    while song_short_of "$1"; do sleep 0.05; done
}
# Runs the click or key $2... and keeps in the variable named $1 the song's time before its input
# and once the program had seen it: "before after".
timed() {
    local -n span=$1
    shift
    step_span=""
    "$@"
    [ -n "$step_span" ] || fail "no song time around $*"
    span=$step_span
}
# Fails with $3 unless the key time $1 (of a cut, in a slot file) is the song's time when the
# input of the span $2 (timed) reached the program: on the song's own clock, at any speed of the
# machine, with no slack. A cut not written, one at the previous cut's time and one outside the
# span by as little as one key time fail.
at_song_time() {
    local t=$1 before after
    read -r before after <<<"$2"
    [[ "$before" =~ ^[0-9]+$ && "$after" =~ ^[0-9]+$ ]] || fail "no song time around the input of $3: '$2'"
    [[ "$t" =~ ^[0-9]+$ ]] || fail "$3 was not recorded (its key time: '$t')"
    [ "$t" -ge "$before" ] && [ "$t" -le "$after" ] ||
        fail "$3 at $(key_seconds "$t") s of the song; its input reached the program between $(key_seconds "$before") and $(key_seconds "$after") s"
    echo "$3 at $(key_seconds "$t") s of the song, its input between $(key_seconds "$before") and $(key_seconds "$after") s"
}

# Pixels inside frame $5 of colour $4 of layout $3 that differ between screenshots $1 and $2.
differ() { "$check" differ "$tmp/$1.ppm" "$tmp/$2.ppm" "$layouts/$3.bmp" "$4" "$5"; }
stage_differ() { differ "$1" "$2" "$3" $white 0; }
# The stage once it has settled: two screenshots agree that are a few frames and at least a
# moment apart.
settle() {
    local layout=$1 name=$2 deadline=$((SECONDS + wait_limit))
    while :; do
        shot "$name"
        sleep 0.3
        frames 3
        shot again
        [ "$(stage_differ "$name" again "$layout")" -lt 50 ] && return 0
        [ $SECONDS -lt $deadline ] || break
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

# ESC on the main menu ends the program with status 0. A window that closes before the key's
# release is what the step expects; the exit status is what counts.
finish() {
    local out deadline
    screen MainMenu d_MainMenu.bmp
    out=$("$xwin" last Scenoria Escape "$wait_limit" 2>&1) || { kill -0 $pid 2>/dev/null && fail "ESC on the main menu: $out"; }
    deadline=$((SECONDS + wait_limit))
    while kill -0 $pid 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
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
