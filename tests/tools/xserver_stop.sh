#!/bin/bash
# tools/xserver.sh leaves nothing behind however it ends: stopped by TERM, INT or HUP, with a
# command that ignores TERM, by the command ending by itself, killed outright, and killed
# outright with its watchdog, as by ctest's time limit (then the next start clears up); killed
# with its watchdog, its server and command end at once by their parent's death. It ends nothing
# but its own: a process that took the pid of its server, which ended early, stays. Its command
# starts a child of its own, so that the whole process group is checked, and another started with
# an XAUTHORITY of its own (as a command running a program as another user does), which the
# script and its watchdog end as a member of the group although it carries none of its marks.
# Each instance gets a TMPDIR of its own: every process of it (the script, its watchdog, the X
# server, the command and its child) carries that TMPDIR in its environment, and its folders lie
# under it, so other tests running their own X servers beside this one do not count.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
xserver=$root/tools/xserver.sh
tmp=$(mktemp -d)
script=""
impostor=""
trap 'for p in $script $impostor $(left "$tmp"/*/); do kill -KILL "$p" 2>/dev/null; done; rm -rf "$tmp"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

# The command: starts a child (and another with its own XAUTHORITY unless $3 is plain), writes
# its pid, the child's, the display and the cookie file to $1, then waits for the child (wait),
# ignores TERM with its children first (ignore), or exits with status 7 at once, leaving the
# children running (exit).
cat >"$tmp/command.sh" <<'EOF'
[ "$2" = ignore ] && trap '' TERM
[ "${3:-}" = plain ] || XAUTHORITY=$1.other sleep 300 &
sleep 300 &
echo "$$ $! $DISPLAY $XAUTHORITY" >"$1.part" && mv "$1.part" "$1"
[ "$2" = exit ] && exit 7
wait
EOF

# The processes still running whose environment holds TMPDIR=$1 (ended ones nobody reaps do not
# count). The pattern is read from a file, so that grep does not find its own command line.
left() {
    local f p state
    for dir in "$@"; do
        printf 'TMPDIR=%s\n' "${dir%/}" >"$tmp/pattern"
        grep -lszxF -f "$tmp/pattern" /proc/[0-9]*/environ | while read -r f; do
            p=${f#/proc/}
            p=${p%/environ}
            read -r state 2>/dev/null <"/proc/$p/stat" || continue
            state=${state##*) }
            [ "${state%% *}" = Z ] || echo "$p"
        done
    done
}
# What is left of the instances of TMPDIR $1: processes, folders, and the lock of X server $2 on
# display $3 (another server may take the display afterwards and lock it for itself).
leftovers() {
    local pids lock
    pids=$(left "$1")
    [ -n "$pids" ] && ps -o pid=,ppid=,stat=,args= -p "$(echo "$pids" | tr '\n' , | sed 's/,$//')"
    find "$1" -mindepth 2 -maxdepth 2 2>/dev/null
    lock=/tmp/.X${3#:}-lock
    if [ -n "$2" ] && [ "$(tr -d ' \n' 2>/dev/null <"$lock")" = "$2" ]; then echo "$lock"; fi
}
# Waits until nothing is left of the instances of TMPDIR $1 (arguments as leftovers'), $4
# seconds at most.
expect_nothing_left() {
    local deadline=$((SECONDS + $4)) what
    while what=$(leftovers "$1" "$2" "$3"); [ -n "$what" ] && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
    [ -z "$what" ] || fail "$5: left behind:
$what"
}
# Waits until background process $1 has ended, $2 seconds at most; sets status to its exit
# status.
finished() {
    local deadline=$((SECONDS + $2))
    while kill -0 "$1" 2>/dev/null; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.1
    done
    wait "$1"
    status=$?
}
# Starts the script on the command in mode $2 (and $3, as the command takes it) with TMPDIR $1
# (INT not ignored, as it would be in the background of a script); sets script, and once the
# command runs, command, child, display, folder and server.
start() {
    mkdir -p "$1"
    rm -f "$1/info"
    TMPDIR=$1 env --default-signal=INT bash "$xserver" bash "$tmp/command.sh" "$1/info" "$2" "${3:-}" &
    script=$!
    local deadline=$((SECONDS + 90))
    until [ -s "$1/info" ]; do
        [ $SECONDS -lt $deadline ] || fail "$2: the command did not start"
        sleep 0.1
    done
    read -r command child display auth <"$1/info"
    folder=$(dirname "$auth")
    read -r server <"$folder/server"
    [ "$(ps -o pgid= -p "$child" | tr -d ' ')" = "$command" ] || fail "$2: the command has no process group of its own"
}

# How the script is stopped, what its command does, the script's exit status.
cases=(
    "TERM wait 143"
    "INT wait 130"
    "HUP wait 129"
    "TERM ignore 143"
    "none exit 7"
)
for case in "${cases[@]}"; do
    read -r signal mode expected <<<"$case"
    what="$signal to the script, command $mode"
    at=$tmp/$signal-$mode
    start "$at" "$mode"
    [ "$signal" = none ] || kill -"$signal" "$script"
    # The command ignoring TERM is killed a few seconds after.
    finished "$script" 30 || fail "$what: the script did not end"
    [ "$status" = "$expected" ] || fail "$what: exit status $status, not $expected"
    # The script ends its processes and removes its folder before it ends itself.
    expect_nothing_left "$at" "$server" "$display" 0 "$what"
    echo "ok: $what"
done

# The X server ends early and an unrelated process takes its pid (placed there through the
# kernel's last pid, where this user may set it): the stopped script ends only what is its own.
at=$tmp/reused
start "$at" wait
kill -KILL "$server"
deadline=$((SECONDS + 30))
while [ -e "/proc/$server" ]; do
    [ $SECONDS -lt $deadline ] || fail "a server killed outright was not reaped by the script"
    sleep 0.1
done
for _ in $(seq 50); do
    echo $((server - 1)) 2>/dev/null >/proc/sys/kernel/ns_last_pid || break
    sleep 300 &
    [ $! = "$server" ] && impostor=$! && break
    kill -KILL $!
done
if [ -n "$impostor" ]; then
    kill -TERM "$script"
    finished "$script" 30 || fail "TERM after the server's pid was taken: the script did not end"
    state=$(sed 's/.*) //' "/proc/$impostor/stat" 2>/dev/null)
    [ -n "$state" ] && [ "${state%% *}" != Z ] || fail "the script ended the process that took its server's pid"
    kill -KILL "$impostor"
    wait "$impostor" 2>/dev/null
    impostor=""
    # The server's display lock stays: it was killed outright.
    expect_nothing_left "$at" "" "" 0 "TERM after the server's pid was taken"
    echo "ok: a process that took the server's pid is left alone"
else
    kill -TERM "$script"
    finished "$script" 30 || fail "TERM after the server ended: the script did not end"
    echo "skipped: no process could be given the server's pid (the kernel's last pid cannot be set)"
fi

# Killed outright: the watchdog ends the rest.
at=$tmp/kill
start "$at" wait
kill -KILL "$script"
finished "$script" 30 || fail "KILL: the script did not end"
expect_nothing_left "$at" "$server" "$display" 30 "KILL to the script"
echo "ok: KILL to the script"

# The script and its watchdog killed outright: the server and the command end by their parent's
# death, the command's child and the folder stay until the next start clears them.
at=$tmp/kill-watchdog
start "$at" wait plain
watchdog=$(pgrep -P "$script" | grep -vxF -e "$server" -e "$command")
[ "$(echo "$watchdog" | wc -w)" = 1 ] || fail "no single watchdog among the script's children: $watchdog"
kill -KILL "$script" "$watchdog"
finished "$script" 30 || fail "KILL to the script and its watchdog: the script did not end"
[ -d "$folder" ] || fail "KILL to the script and its watchdog: the folder was removed without a watchdog"
# Before any clean-up, the kernel's TERM at their parent's death ends the server and the command;
# the command's child gets none and stays.
deadline=$((SECONDS + 30))
while grep -qxF -e "$server" -e "$command" <<<"$(left "$at")"; do
    [ $SECONDS -lt $deadline ] || fail "KILL to the script and its watchdog: the server or the command outlived the script:
$(leftovers "$at" "" "")"
    sleep 0.1
done
grep -qxF "$child" <<<"$(left "$at")" || fail "KILL to the script and its watchdog: the command's child ended by itself"
TMPDIR=$at bash "$xserver" true &
next=$!
finished "$next" 90 || fail "the next start did not end"
[ "$status" = 0 ] || fail "the next start: exit status $status"
expect_nothing_left "$at" "$server" "$display" 0 "KILL to the script and its watchdog, then a new start"
echo "ok: KILL to the script and its watchdog, then a new start"

# ctest's time limit, on a project of one test that outlasts it. ctest kills the test's whole
# process tree outright, the watchdog with it: the next start removes the folder.
at=$tmp/ctest
mkdir -p "$at" "$tmp/project"
cat >"$tmp/project/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.16)
project(stop NONE)
enable_testing()
add_test(NAME hang COMMAND env TMPDIR=$at bash $xserver bash $tmp/command.sh $at/info wait plain)
set_tests_properties(hang PROPERTIES TIMEOUT 3)
EOF
cmake -S "$tmp/project" -B "$tmp/project/build" >"$tmp/cmake.log" 2>&1 || { cat "$tmp/cmake.log"; fail "no ctest project"; }
(cd "$tmp/project/build" && timeout 120 ctest --output-on-failure >"$tmp/ctest.log" 2>&1)
grep -q Timeout "$tmp/ctest.log" || { cat "$tmp/ctest.log"; fail "ctest's time limit did not end the test"; }
TMPDIR=$at bash "$xserver" true &
next=$!
finished "$next" 90 || fail "the start after ctest's time limit did not end"
[ "$status" = 0 ] || fail "the start after ctest's time limit: exit status $status"
# The X server killed outright leaves its lock, which the server that takes its number replaces.
expect_nothing_left "$at" "" "" 30 "ctest's time limit, then a new start"
echo "ok: ctest's time limit, then a new start"
echo "xserver stop: ok"
