#!/bin/bash
# Runs a command on a virtual X server of its own and ends the server after it, with the
# command's exit status:
#   tools/xserver.sh [-s WIDTHxHEIGHTxDEPTH] COMMAND [ARGS...]
# The screen is 1280x1024x24 unless -s says otherwise. The server takes the first free display
# number itself (-displayfd), so any number of these start side by side without two picking the
# same one; as with xvfb-run, it listens on no TCP port and lets in only clients holding its
# cookie, which the command finds through DISPLAY and XAUTHORITY. SCENORIA_XSERVER holds that
# display and the screen ("<display> WIDTHxHEIGHTxDEPTH"), by which a command tells a server of
# its own from the desktop it was started on.
#
# Stopping. The command runs in a session and process group of its own, without a controlling
# terminal (so Ctrl-C reaches this script, not the command, and its input is this script's).
# A TERM, INT or HUP to this script ends the command's whole process group, then the server,
# removes the folder and exits with 128 + the signal's number. When the command ends by itself
# whatever it left running in its group is ended too, and its exit status is passed on. Each
# process is sent TERM and, if it still runs a few seconds later, KILL.
#
# Killed outright (KILL, as a test's time limit may do):
# - the kernel sends TERM to the server and to the command (a parent-death signal);
# - a watchdog child of this script, which ignores TERM, INT and HUP and learns of the script's
#   end from a pipe only the script holds, ends the command's process group and the server and
#   removes the folder, as above;
# - each instance's folder is ${TMPDIR:-/tmp}/scenoria-xserver.<uid>/<pid>.<start time>,
#   named after this script's process, so should the watchdog be killed as well, the next
#   start of the script removes the folders whose script no longer runs (the process start
#   time tells a reused pid apart) and ends what still runs of their command's group and
#   carries their marks (by then the group's number may have passed to other processes).
# ctest's time limit kills the test's whole process tree outright, watchdog and server too: the
# folder then goes at the next start, and the server's display lock is left for the next server
# on that display to replace, as it does for a server that died.
# Not covered: processes the command moves out of its process group (setsid, daemons) are
# never ended; after a KILL to both the script and its watchdog, the processes the command
# started (only it gets the parent-death signal) run until the next start, and those without
# the instance's marks (started with another XAUTHORITY) beyond it.
set -uo pipefail
screen=1280x1024x24
if [ "${1:-}" = -s ]; then
    screen=$2
    shift 2
fi
[ $# -gt 0 ] || { echo "usage: $0 [-s WIDTHxHEIGHTxDEPTH] COMMAND [ARGS...]" >&2; exit 2; }

# Field $2 of /proc/$1/stat (1-based, from the state, 3, on); fails when the process is gone.
# The command name, field 2, may hold spaces and parentheses: fields are counted after it.
stat_field() {
    local stat fields
    read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
    read -ra fields <<<"${stat##*) }"
    echo "${fields[$2 - 3]}"
}
# Whether process $1 runs. One that has ended counts as gone even while nobody reaps it (a
# container's init may reap no orphans). Given an instance's folder $2, only a process of that
# instance counts: the server (its -auth argument), one with the instance's XAUTHORITY, or a
# child of this script (the watchdog, or the server or command before they are started).
runs() {
    local state
    state=$(stat_field "$1" 3) && [ "$state" != Z ] || return 1
    [ $# -lt 2 ] || [ "$(stat_field "$1" 4)" = $$ ] ||
        grep -qszxF -e "$2/auth" -e "XAUTHORITY=$2/auth" "/proc/$1/cmdline" "/proc/$1/environ"
}
# Prints the processes of group $1 (none if empty) and process $2 that still run; with a
# folder $3, only those of its instance. With a fourth argument, every member of group $1 counts
# whatever its marks: a group whose member still runs keeps its number, so it is this instance's
# command's group for as long as the instance runs (or its watchdog, right after it).
running() {
    local p
    for p in $([ -n "$1" ] && pgrep -g "$1"); do
        if [ $# -ge 4 ]; then runs "$p"; else runs "$p" ${3:+"$3"}; fi && echo "$p"
    done
    for p in $2; do
        runs "$p" ${3:+"$3"} && echo "$p"
    done
}
# Ends them (arguments as running's): TERM, then KILL to those still running a few seconds
# later; fails if some still run a few seconds after that.
end_processes() {
    local pids signal deadline
    for signal in TERM KILL; do
        pids=$(running "$@")
        [ -n "$pids" ] || return 0
        # shellcheck disable=SC2086
        kill -$signal $pids 2>/dev/null
        deadline=$((SECONDS + 5))
        while pids=$(running "$@") && [ -n "$pids" ] && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
    done
    [ -z "$pids" ]
}
# Ends what the instance of folder $1 left running and removes the folder; for a script that is
# gone, whose processes are told apart from unrelated ones that took their pids by their marks.
# With a second argument (the watchdog, as its script ends), every member of the command's group.
clean() {
    local group="" server=""
    read -r group 2>/dev/null <"$1/command"
    read -r server 2>/dev/null <"$1/server"
    end_processes "$group" "$group" "$1" ${2:+"$2"}
    end_processes "" "$server" "$1"
    rm -rf "$1"
}

# The per-user folder of the instances: ours alone, never a link someone else put there.
base=${TMPDIR:-/tmp}/scenoria-xserver.$(id -u)
mkdir -m 700 "$base" 2>/dev/null
if ! [ -d "$base" ] || [ -L "$base" ] || ! [ -O "$base" ]; then
    echo "xserver: $base is not a folder of this user's" >&2
    exit 1
fi
for old in "$base"/*; do
    name=${old##*/}
    [[ $name =~ ^([0-9]+)\.([0-9]+)$ ]] || continue
    pid=${BASH_REMATCH[1]}
    runs "$pid" && [ "$(stat_field "$pid" 22)" = "${BASH_REMATCH[2]}" ] && continue
    clean "$old"
done
dir=$base/$$.$(stat_field $$ 22)
mkdir -m 700 "$dir" || exit 1

command=""
server=""
watchdog=""
# Ends what still runs of this instance: every member of the command's group, and the server,
# command and watchdog where they carry its marks (one that ended early may have left its pid to
# an unrelated process by now).
finish() {
    trap '' INT TERM HUP
    [ -n "$command" ] && end_processes "$command" "$command" "$dir" group
    [ -n "$server" ] && end_processes "" "$server" "$dir"
    rm -rf "$dir"
    # Nothing is left for the watchdog to do.
    if [ -n "$watchdog" ] && runs "$watchdog" "$dir"; then
        kill -KILL "$watchdog" 2>/dev/null
        local deadline=$((SECONDS + 3))
        while runs "$watchdog" "$dir" && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
    fi
}
trap finish EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
# The watchdog reads a pipe whose writing end only this script holds (the server and the
# command are started without it): the end of the file is the end of the script, however it
# ended. A stop that kills the script's process group, or Ctrl-C, leaves it to the script.
exec 9> >(
    trap '' INT TERM HUP
    exec >/dev/null 2>&1
    read -r _
    clean "$dir" group
)
watchdog=$!

cookie=$(mcookie)
# The server accepts every cookie of its file, whatever display the entry names; the entry for
# its own number, which clients look up, is added once the number is known.
touch "$dir/auth"
xauth -q -f "$dir/auth" add :0 . "$cookie"
mkfifo "$dir/number"
# The server ends with this script however it ends (even when killed outright).
setpriv --pdeathsig TERM Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -auth "$dir/auth" \
    3>"$dir/number" >"$dir/server.log" 2>&1 9>&- &
server=$!
echo "$server" >"$dir/server"
# The server writes its display number once it accepts clients; it closes the pipe unwritten
# when it fails to start. A server that neither writes nor fails in a minute is given up.
number=""
read -r -t 60 number <"$dir/number"
if ! [[ $number =~ ^[0-9]+$ ]]; then
    echo "xserver: the X server did not start:" >&2
    cat "$dir/server.log" >&2
    exit 1
fi
xauth -q -f "$dir/auth" add ":$number" . "$cookie"
# SCENORIA_XSERVER tells the command that the display is a server of its own, and its screen.
export DISPLAY=:$number XAUTHORITY=$dir/auth SCENORIA_XSERVER=":$number $screen"
# setsid makes the command's process the leader of a new session and group (it is not the
# leader of this script's group, so setsid needs no fork and the pid stays the group's id).
# Started in the background so that a signal's trap runs at once, yet as in the foreground: with
# this script's input, and INT and QUIT not ignored (as bash has background commands do).
setpriv --pdeathsig TERM env --default-signal=INT,QUIT setsid "$@" <&0 9>&- &
command=$!
echo "$command" >"$dir/command"
wait "$command"
