#!/bin/bash
# Starts the program in its content folder with an empty HOME, closes its window and expects
# status 0 with nothing written to stderr: every message there means a fault.
set -uo pipefail
exe=$1
xwin=$2
content=$(dirname "$exe")/content
tmp=$(mktemp -d)
trap 'kill $pid 2>/dev/null; rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; echo "--- stderr:"; cat "$tmp/err.log"; exit 1; }

[ -d "$content" ] || { echo "FAIL: no content folder $content"; exit 1; }
export HOME=$tmp/home
export SDL_AUDIODRIVER=dummy
mkdir -p "$HOME"
unset XDG_DATA_HOME XDG_CONFIG_HOME
cd "$content"
"$exe" >"$tmp/out.log" 2>"$tmp/err.log" &
pid=$!

"$xwin" wait Scenoria 60 || fail "no window titled Scenoria"
"$xwin" frames Scenoria 3 120 || fail "the program drew no frames"
kill -0 $pid 2>/dev/null || fail "the program ended by itself"
"$xwin" close Scenoria || fail "could not ask the window to close"
deadline=$((SECONDS + 120))
while kill -0 $pid 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
kill -0 $pid 2>/dev/null && fail "the program did not end after its window was closed"
wait $pid
status=$?
[ $status -eq 0 ] || fail "exit status $status"
[ -s "$tmp/err.log" ] && fail "the program wrote to stderr"
echo "clean start and close: ok"
