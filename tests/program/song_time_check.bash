#!/bin/bash
# The walks' check of a cut's time against the song's own clock (walk.bash's at_song_time), fed
# cuts at the right time and at wrong ones, without a program: it passes the first and fails each
# other, saying which cut. The wait for the song (song_short_of) that runs out says whether the
# program kept no song time or the song stood.
set -uo pipefail
exe=$0
xwin=$0
# shellcheck source=walk.bash
. "$(dirname "$0")/walk.bash"

song=72
# The F1 key of a walk: its input reached the program between 12.00 and 12.25 s of the song; the
# cut before it was at 8.02 s.
span="$(song_key 12) $(song_key 12.25)"
errors=0
expect() {
    local want=$1 what=$2 t=$3 out status
    out=$( (at_song_time "$t" "$span" "the F1 cut") 2>&1)
    status=$?
    if [ "$want" = pass ] && [ $status -ne 0 ]; then
        echo "a cut $what failed the check: $out"
        errors=$((errors + 1))
    elif [ "$want" = fail ] && { [ $status -eq 0 ] || ! grep -q "^FAIL: .*the F1 cut" <<<"$out"; }; then
        echo "a cut $what passed the check, or failed it without naming the cut: $out"
        errors=$((errors + 1))
    fi
}
expect pass "when the key came" "$(song_key 12.1)"
expect pass "at the first moment the key could have reached the program" "$(song_key 12)"
expect pass "at the last moment the key could have reached the program" "$(song_key 12.25)"
expect fail "a second early" "$(song_key 11.1)"
expect fail "a second late" "$(song_key 13.1)"
expect fail "a millionth of the song early" $(($(song_key 12) - 1))
expect fail "at the previous cut's time" "$(song_key 8.02)"
expect fail "not written" ""
expect fail "that is no number" "12.1"
# A span the step did not give.
span=""
expect fail "without the song's time around its input" "$(song_key 12.1)"

# The wait for the song once its bound has passed: the clock never written, then standing at 3 s.
wait_limit=0
stood() {
    local what=$1 want=$2 out
    out=$( (song_short_of 20) 2>&1)
    grep -q "^FAIL: $want" <<<"$out" || {
        echo "a song clock $what was not told as \"$want\": $out"
        errors=$((errors + 1))
    }
}
rm -f "$SCENORIA_SONG_CLOCK"
stood "never written" "the program kept no song time in $SCENORIA_SONG_CLOCK"
echo "$(song_key 3)" >"$SCENORIA_SONG_CLOCK"
stood "standing at 3 s" "the song stood at 3.000 s, short of 20 s"
[ $errors -eq 0 ] || exit 1
echo "song time check: ok"
