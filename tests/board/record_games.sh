#!/bin/sh
# Records the stage-1 games the board's tests send besides the golden replays: fire held, the
# ship moved up and down at different passes until it is lost. Different keys make different
# games, mostly of equal scores, so ties are there to rank. Run by the build when marvolt-sim changes.
# Usage (24 games of stage 1, lost1.replay to lost24.replay, and lost_stage3.replay): record_games.sh MARVOLT_SIM BUILD_DIR OUT_DIR
set -eu
sim=$1 build=$2 out=$3
mkdir -p "$out"
export XDG_DATA_HOME=/dev/null/x XDG_STATE_HOME=/dev/null/x XDG_CONFIG_HOME=/dev/null/x
for n in $(seq 1 24); do
    up=$((13 * n)) down=$((200 + 17 * n))
    printf '0 Z\n3 SPACE\n4-5999 Z\n%d-%d UP\n%d-%d DOWN\n' $up $((up + 20)) $down $((down + 40)) > "$out/keys"
    "$sim" --dir "$build" --input "$out/keys" --passes 1000 --record "$out/lost$n.replay"
done
# And one of stage 3, lost before its boss.
printf '0 Z\n1 DOWN\n3 SPACE\n4-5999 Z\n' > "$out/keys"
"$sim" --dir "$build" --input "$out/keys" --passes 3000 --record "$out/lost_stage3.replay"
rm "$out/keys"
