#!/bin/bash
# Each golden replay's input played again at a game speed of 50 % with the hit box and the shot
# edges drawn: the same passes as at full speed (every pass's state line the same), the recording
# the golden replay with its assists line and nothing else changed, and that recording checks with
# the golden one's verdict; without its assists line it is the golden replay itself.
#   assisted.sh SIM MEDIA_BUILD_DIR
set -uo pipefail
sim=$1 media=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Two players' folders: one with every assist on, one with none.
mkdir -p "$work/assisted/marvolt" "$work/plain"
printf 'game_speed=50\nhit_box=1\nshot_edges=1\n' > "$work/assisted/marvolt/settings.ini"
as() { XDG_STATE_HOME=$work/$1 XDG_DATA_HOME=$work/$1 XDG_CONFIG_HOME=$work/$1 "${@:2}"; }

failed=0
for stage in 1 2 3 4 5 6; do
    golden=$here/stage$stage.replay
    # --draw: the assists' drawing runs on every pass, where a frame shot would see it.
    as plain "$sim" --dir "$media" --input "$here/stage$stage.input" --state-every 1 >"$work/plain.states" 2>/dev/null
    as assisted "$sim" --dir "$media" --input "$here/stage$stage.input" --state-every 1 --draw \
        --record "$work/slowed.replay" >"$work/assisted.states" 2>/dev/null
    # The records are the one thing apart: an assisted clear is no unassisted best.
    sed -i 's/"best_scores":\[[0-9,]*\],//' "$work/plain.states" "$work/assisted.states"
    if ! cmp -s "$work/plain.states" "$work/assisted.states"; then
        echo "FAIL stage $stage: the passes at 50 % with the assists drawn differ from those at full speed"
        diff "$work/plain.states" "$work/assisted.states" | head -n 4
        failed=1
        continue
    fi
    sed "s/^stage $stage\$/stage $stage\nassists 50 hitbox shotedges/" "$golden" >"$work/expected.replay"
    if ! cmp -s "$work/expected.replay" "$work/slowed.replay"; then
        echo "FAIL stage $stage: the slowed recording is not the golden replay with its assists line"
        diff "$work/expected.replay" "$work/slowed.replay" | head -n 6
        failed=1
        continue
    fi
    golden_verdict=$(as plain "$sim" --dir "$media" --replay "$golden" 2>&1 >/dev/null)
    slowed_verdict=$(as plain "$sim" --dir "$media" --replay "$work/slowed.replay" 2>&1 >/dev/null)
    if [[ $slowed_verdict != "$golden_verdict" || $slowed_verdict != *"replay matches"* ]]; then
        echo "FAIL stage $stage: the slowed game's verdict: $slowed_verdict (the golden one's: $golden_verdict)"
        failed=1
        continue
    fi
    grep -v '^assists ' "$work/slowed.replay" >"$work/stripped.replay"
    if ! cmp -s "$golden" "$work/stripped.replay"; then
        echo "FAIL stage $stage: without its assists line the slowed game is not the golden replay"
        failed=1
        continue
    fi
    echo "ok   stage $stage: at 50 % with the assists drawn, ${slowed_verdict#*replay matches: }"
done
[ $failed = 0 ] && echo "every golden game plays the same at 50 % with the assists, and says it used them"
exit $failed
