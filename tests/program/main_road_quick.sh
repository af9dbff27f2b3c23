#!/bin/bash
# The main road with every click's press and release sent together (a touchpad's tap, a quick
# click): each one must still count.
export WALK_QUICK_CLICKS=1
exec bash "$(dirname "$0")/main_road.sh" "$@"
