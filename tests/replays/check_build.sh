#!/bin/bash
# Plays the golden replays in one build of marvolt-sim, and records each stage again from its
# input script: the check must say "replay matches" with the stage's clear, and the recording
# must be byte for byte the golden one, which the optimised native build made. Together they
# show this build plays the same game as that one, both ways round.
#   [STAGES="2 5"] check_build.sh NAME MEDIA_BUILD_DIR SIM_COMMAND...
# NAME names the build in the output; MEDIA_BUILD_DIR holds the generated media; the simulator
# is run as SIM_COMMAND (a program, or node and the program). STAGES picks some (default all).
set -uo pipefail
name=$1 media=$(realpath "$2")
shift 2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Records and settings of these games stay out of the player's folders.
export XDG_STATE_HOME=$work/xdg XDG_DATA_HOME=$work/xdg XDG_CONFIG_HOME=$work/xdg

failed=0
for stage in ${STAGES:-1 2 3 4 5 6}; do
    golden=$here/stage$stage.replay
    verdict=$("$@" --dir "$media" --replay "$golden" 2>&1 >/dev/null)
    if [[ $verdict != *"replay matches: stage $stage, clear"* ]]; then
        echo "FAIL $name: stage $stage's golden replay: $verdict"
        failed=1
        continue
    fi
    if ! "$@" --dir "$media" --input "$here/stage$stage.input" --record "$work/stage$stage.replay" >/dev/null 2>"$work/err"; then
        echo "FAIL $name: stage $stage's input did not play: $(cat "$work/err")"
        failed=1
    elif ! cmp -s "$golden" "$work/stage$stage.replay"; then
        echo "FAIL $name: stage $stage recorded another replay than the golden one"
        diff "$golden" "$work/stage$stage.replay" | head -n 6
        failed=1
    else
        echo "ok   $name: stage $stage: ${verdict#*replay matches: }"
    fi
done
[ $failed = 0 ] && echo "$name: the golden replays of stages ${STAGES:-1 to 6} play and record the same game"
exit $failed
