#!/bin/bash
# A game recorded after a boss stage in the same run checks clean in a fresh program (the board's
# check): stage 2 cleared from its golden input, back to the title, then a short game of stage 1,
# recorded and checked alone.
#   after_a_boss.sh SIM BUILD_DIR
set -uo pipefail
sim=$1 build=$2
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Stage 2's clear ends at pass 2528; Z leaves the result screen and starts from the title, Space
# takes stage 1.
{
    grep -v CLOSE "$here/stage2.input"
    printf '%s\n' "2650 Z" "2700 Z" "2730 Z" "2760 SPACE" "2800-3200 RIGHT+Z" "3300 CLOSE"
} > "$work/two.input"
"$sim" --dir "$build" --input "$work/two.input" --record "$work/second.replay" >/dev/null 2>&1
grep -q '^stage 1$' "$work/second.replay" || { echo "FAIL: the second game was not stage 1"; exit 1; }
verdict=$("$sim" --dir "$build" --replay "$work/second.replay" 2>&1)
echo "$verdict"
case $verdict in
    *"replay matches"*) echo "ok: the game after a boss stage checks clean alone" ;;
    *) echo "FAIL: the game after a boss stage does not check alone"; exit 1 ;;
esac
