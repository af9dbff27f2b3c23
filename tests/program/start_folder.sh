#!/bin/bash
# Started from a folder that holds no content, the program takes the content folder beside its
# executable: from the build folder it shows the main menu. A copy of the program with no content
# beside it, started from an empty folder, names both folders and ends with a non-zero status.
set -uo pipefail
exe=$1
xwin=$2
source "$(dirname "$0")/walk.bash"

fresh_home
start_program "$build"
plain MainMenu 0 y_playvideo "the main menu did not show its buttons"
out=$("$check" background "$tmp/state.ppm" "$layouts/MainMenu.bmp" "$menus/d_MainMenu.bmp" 2>&1) ||
    fail "the main menu's background is not drawn: $out"
finish

mkdir -p "$tmp/lone" "$tmp/empty"
ln "$exe" "$tmp/lone/" 2>/dev/null || cp "$exe" "$tmp/lone/" || fail "the program could not be copied"
lone=$(cd "$tmp/lone" && pwd -P)
empty=$(cd "$tmp/empty" && pwd -P)
cd "$empty"
timeout "$wait_limit" "$lone/$(basename "$exe")" >"$log" 2>&1
status=$?
[ $status -ne 0 ] || fail "without content the program ended with status 0"
[ $status -ne 124 ] || fail "without content the program did not end"
! grep -q Sanitizer "$log" || fail "a sanitizer reported a fault"
for folder in "$empty" "$lone/content"; do
    grep -qF "$folder holds no art folder" "$log" || fail "the console does not name $folder"
done
grep -qF "[message box \"Scenoria\"] Scenoria finds no content" "$log" || fail "no message box said so"
echo "start folder: ok"
