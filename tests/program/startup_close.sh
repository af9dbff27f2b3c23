#!/bin/bash
# Starts the program with an empty HOME in an empty folder (it takes the content beside its
# executable), checks its window, closes it, and expects status 0.
set -uo pipefail
exe=$1
xwin=$2
tmp=$(mktemp -d)
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null; rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; echo "--- program output:"; cat "$tmp/out.log"; exit 1; }

export HOME=$tmp/home
mkdir -p "$HOME" "$tmp/work"
unset XDG_DATA_HOME XDG_CONFIG_HOME
cd "$tmp/work"
"$exe" >"$tmp/out.log" 2>&1 &
pid=$!

"$xwin" wait Scenoria 60 || fail "no window titled Scenoria"
size=$("$xwin" size Scenoria)
[ "$size" = "1024x768" ] || fail "window client size $size, expected 1024x768"
"$xwin" frames Scenoria 3 120 || fail "the program drew no frames"
kill -0 $pid 2>/dev/null || fail "the program ended by itself"
# Without the content pack in its working folder the program draws and keeps running.
"$xwin" pixel Scenoria 512 384 > /dev/null || fail "the window cannot be read"

"$xwin" close Scenoria || fail "could not ask the window to close"
deadline=$((SECONDS + 120))
while kill -0 $pid 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
kill -0 $pid 2>/dev/null && fail "the program did not end after its window was closed"
wait $pid
status=$?
[ $status -eq 0 ] || fail "exit status $status"
echo "startup and close: ok"
