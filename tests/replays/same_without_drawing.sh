#!/bin/bash
# The game without drawing is the same game. Stage STAGE's golden replay and a long seeded soak
# of that stage (the soak's input, plus pauses and lost focus) each run twice, drawn (--draw)
# and not: every pass's state line, every sound, the console, the verdict, the exit code and the
# recorded replay (its check values and outcome) must be identical, byte for byte.
#   same_without_drawing.sh SIM SOAK_INPUT MEDIA_DIR WORK_DIR STAGE GOLDEN PASSES SEED
set -uo pipefail
sim=$1 soak_input=$2 media=$3 work=$4 stage=$5 golden=$6 passes=$7 seed=$8

mkdir -p "$work"
dir=$(mktemp -d "$work/same.XXXXXX")
ln -s "$(realpath "$media")" "$dir/media"
status=0

# Runs the simulator drawn and not drawn with the same options; RUN.draw.* and RUN.bare.* keep
# each one's output.
run_both() {
    local run=$1
    shift
    for mode in draw bare; do
        local draw=()
        [ "$mode" = draw ] && draw=(--draw)
        "$sim" --dir "$dir" "$@" "${draw[@]}" --state-every 1 --sounds --record "$dir/$run.$mode.replay" \
            > "$dir/$run.$mode.out" 2> "$dir/$run.$mode.err"
        echo $? > "$dir/$run.$mode.code"
    done
    for part in code out err replay; do
        local drawn="$dir/$run.draw.$part" bare="$dir/$run.bare.$part"
        [ -e "$drawn" ] || [ -e "$bare" ] || continue
        if ! cmp -s "$drawn" "$bare"; then
            echo "$run: the $part differs without drawing (drawn < > not drawn), first differences:"
            diff "$drawn" "$bare" | head -4 | cut -c1-400
            status=1
        fi
    done
}

# At least WANT state lines, or the comparison proved nothing.
enough_states() {
    local run=$1 want=$2
    local got
    got=$(grep -c '"game_state"' "$dir/$run.bare.out")
    if [ "$got" -lt "$want" ]; then
        echo "$run: only $got state lines, expected $want"
        status=1
    fi
}

run_both golden --replay "$golden"
recorded=$(awk '$1 == "end" { print $5 }' "$golden")
enough_states golden "$recorded"
grep -q "replay matches: stage $stage, clear" "$dir/golden.bare.err" ||
    { echo "golden: no clear verdict: $(cat "$dir/golden.bare.err")"; status=1; }

# The soak's rounds, with a pause every 1000 passes (released 40 passes later) and the focus
# lost now and then: the held frame and the dimmed panel are drawing too.
"$soak_input" "$stage" "$media/map0$stage.dat" "$seed" "$passes" > "$dir/input.txt"
for ((p = 500; p < passes; p += 1000)); do
    echo "$p P" >> "$dir/input.txt"
    echo "$((p + 40)) P" >> "$dir/input.txt"
    echo "$((p + 300)) BLUR" >> "$dir/input.txt"
    echo "$((p + 330)) P" >> "$dir/input.txt"
done
run_both soak --period 16.6667 --seed "$seed" --input "$dir/input.txt" --passes "$passes"
enough_states soak "$passes"
[ -s "$dir/soak.bare.replay" ] || { echo "soak: no game was recorded"; status=1; }

if [ $status -eq 0 ]; then
    echo "stage $stage: golden replay ($recorded passes) and soak ($passes passes) identical without drawing"
    rm -rf "$dir"
else
    echo "outputs kept in $dir"
fi
exit $status
