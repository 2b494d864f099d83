#!/bin/bash
# Takes the game over from a golden replay watched from the replays screen, at a table of
# moments, with the native marvolt-sim: the practice game's recording must carry the practice
# mark of that very pass, begin with the golden replay's keys, leave no best score behind, and
# check clean in the native simulator and in every other one given.
#   take_over.sh MEDIA_BUILD_DIR NATIVE_SIM [OTHER_SIM_COMMAND...]
set -uo pipefail
media=$(realpath "$1") sim=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The title's R (pass 1) opens the replays screen and Z (pass 5) watches the only replay there: its
# first pass is pass 6 of the run, so T at pass 6 + N takes the game over at the replay's pass N.
FIRST=6
failed=0
say() { echo "$1"; [[ $1 == FAIL* ]] && failed=1; }
# stage:pass, from the first pass to the replay's last
for moment in 1:1 1:61 2:1200 3:2400 5:3000 6:4000 6:4668 6:6647; do
    stage=${moment%%:*} at=${moment#*:}
    home=$work/$stage-$at
    mkdir -p "$home/state/marvolt/replays"
    cp "$here/stage$stage.replay" "$home/state/marvolt/replays/20261217-120000-stage$stage-1.replay"
    # The player's own keys after the take-over: up and fire, then down, then nothing.
    take=$((FIRST + at))
    printf '1 R\n5 Z\n%d T\n%d-%d UP+Z\n%d-%d DOWN\n' "$take" "$((take + 1))" "$((take + 90))" \
        "$((take + 91))" "$((take + 300))" > "$home/keys"
    if ! XDG_STATE_HOME=$home/state XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config \
        "$sim" --dir "$media" --input "$home/keys" --passes $((take + 1500)) --record "$home/practice.replay" \
        >/dev/null 2>"$home/err"; then
        say "FAIL stage $stage at pass $at: the practice game did not play: $(cat "$home/err")"
        continue
    fi
    practice=$home/practice.replay
    if [[ $(sed -n 4p "$practice") != "practice $at" ]]; then
        say "FAIL stage $stage at pass $at: the recording's mark is '$(sed -n 4p "$practice")'"
        continue
    fi
    if [[ -e $home/data/marvolt/records.txt ]]; then
        say "FAIL stage $stage at pass $at: a practice game left a best score: $(cat "$home/data/marvolt/records.txt")"
    fi
    # The golden replay's keys up to the take-over are the practice game's first ones.
    if ! python3 - "$here/stage$stage.replay" "$practice" "$at" <<'PY'
import sys
def keys(path):
    lines = open(path).read().split('\n')
    start = next(n for n, line in enumerate(lines) if line.startswith('keys '))
    end = next(n for n, line in enumerate(lines) if line.startswith('checks '))
    passes = []
    for line in lines[start + 1:end]:
        for run in line.split():
            bits, count = run.split('*')
            passes += [bits] * int(count)
    return passes
at = int(sys.argv[3])
golden, practice = keys(sys.argv[1]), keys(sys.argv[2])
sys.exit(0 if golden[:at] == practice[:at] and len(practice) > at else 1)
PY
    then
        say "FAIL stage $stage at pass $at: the practice game does not begin with the replay's keys"
    fi
    for checker in native "$@"; do
        if [[ $checker == native ]]; then run=("$sim"); else run=("$@"); fi
        verdict=$("${run[@]}" --dir "$media" --replay "$practice" 2>&1 >/dev/null)
        if [[ $verdict != *"replay matches: stage $stage"* ]]; then
            say "FAIL stage $stage at pass $at: $checker check of the practice game: $verdict"
        fi
        [[ $checker == native ]] || break
    done
    [[ $failed == 0 ]] && echo "ok   stage $stage taken over at pass $at: ${verdict#*replay matches: }"
done
[ $failed = 0 ] && echo "every practice game checks clean"
exit $failed
