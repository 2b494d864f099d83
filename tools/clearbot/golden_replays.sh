#!/bin/bash
# Renews the golden replays: for each stage marvolt-sim records the game of the kept script
# (stage<N>.input beside the replay); where that no longer clears the stage (or SEARCH=1), the bot
# first searches new keys that clear it on the generated media. The replay must then check clean.
#   [SEARCH=1] golden_replays.sh BUILD_DIR OUT_DIR [STAGE...]
set -euo pipefail
build=$(realpath "$1") out=$(realpath -m "$2")
shift 2
stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=(1 2 3 4 5 6)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
# The bot and the recording keep away from the user's own records and settings.
export XDG_STATE_HOME=$work/xdg XDG_DATA_HOME=$work/xdg XDG_CONFIG_HOME=$work/xdg

# The replay of a script, checked: its verdict line.
record() {
    "$build/marvolt-sim" --dir "$build" --input "$out/stage$1.input" --record "$work/stage$1.replay" > /dev/null &&
        "$build/marvolt-sim" --dir "$build" --replay "$work/stage$1.replay" 2>&1
}

for stage in "${stages[@]}"; do
    start=$(date +%s)
    verdict=
    if [ "${SEARCH:-0}" != 1 ] && [ -f "$out/stage$stage.input" ]; then
        verdict=$(record "$stage" || true)
        [[ $verdict == *"replay matches: stage $stage, clear"* ]] || echo "stage $stage: the kept script no longer clears; searching"
    fi
    if [[ $verdict != *"replay matches: stage $stage, clear"* ]]; then
        "$build/tools/clearbot/clearbot" --dir "$build" --stage "$stage" --out "$out/stage$stage.input" --quiet
        verdict=$(record "$stage" || true)
    fi
    echo "stage $stage: $verdict ($(($(date +%s) - start)) s)"
    [[ $verdict == *"replay matches: stage $stage, clear"* ]] || { echo "stage $stage: not a clear"; exit 1; }
    cp "$work/stage$stage.replay" "$out/stage$stage.replay"
done
