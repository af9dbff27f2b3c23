#!/bin/bash
# Runs a command on a virtual X server of its own and ends the server after it, with the
# command's exit status:
#   tools/xserver.sh [-s WIDTHxHEIGHTxDEPTH] COMMAND [ARGS...]
# The screen is 1280x1024x24 unless -s says otherwise. The server takes the first free display
# number itself (-displayfd), so any number of these start side by side without two picking the
# same one; as with xvfb-run, it listens on no TCP port and lets in only clients holding its
# cookie, which the command finds through DISPLAY and XAUTHORITY.
set -uo pipefail
screen=1280x1024x24
if [ "${1:-}" = -s ]; then
    screen=$2
    shift 2
fi
[ $# -gt 0 ] || { echo "usage: $0 [-s WIDTHxHEIGHTxDEPTH] COMMAND [ARGS...]" >&2; exit 2; }
dir=$(mktemp -d)
server=""
trap '[ -n "$server" ] && { kill $server 2>/dev/null; wait $server 2>/dev/null; }; rm -rf "$dir"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

cookie=$(mcookie)
# The server accepts every cookie of its file, whatever display the entry names; the entry for
# its own number, which clients look up, is added once the number is known.
touch "$dir/auth"
xauth -q -f "$dir/auth" add :0 . "$cookie"
mkfifo "$dir/number"
# The server ends with this script however it ends (even when killed outright).
setpriv --pdeathsig TERM Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -auth "$dir/auth" \
    3>"$dir/number" >"$dir/server.log" 2>&1 &
server=$!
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
export DISPLAY=:$number XAUTHORITY=$dir/auth
"$@"
