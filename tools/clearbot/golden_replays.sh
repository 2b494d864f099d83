#!/bin/bash
# Renews the golden replays: for each stage the bot searches keys that clear it on the generated
# media (kept beside the replay as stage<N>.input), marvolt-sim records that game, and the
# replay must then check clean.
#   golden_replays.sh BUILD_DIR OUT_DIR [STAGE...]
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

for stage in "${stages[@]}"; do
    start=$(date +%s)
    "$build/tools/clearbot/clearbot" --dir "$build" --stage "$stage" --out "$out/stage$stage.input" --quiet
    "$build/marvolt-sim" --dir "$build" --input "$out/stage$stage.input" \
        --record "$out/stage$stage.replay" > /dev/null
    verdict=$("$build/marvolt-sim" --dir "$build" --replay "$out/stage$stage.replay" 2>&1)
    echo "stage $stage: $verdict ($(($(date +%s) - start)) s)"
    [[ $verdict == *"replay matches: stage $stage, clear"* ]] || { echo "stage $stage: not a clear"; exit 1; }
done
