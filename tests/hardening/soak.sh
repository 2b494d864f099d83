#!/bin/bash
# Soak run: the whole game, seeded random input after a flown first game of stage STAGE, every
# pass's state checked. One simulator run per seed.
# Every pass of every run must be sound; the runs together must reach each NAME (play, over,
# clear, boss) at least COUNT times.
#   soak.sh SIM SOAK_INPUT STATE_CHECK MEDIA_DIR WORK_DIR STAGE PASSES SEED... [-- NAME=COUNT...]
set -uo pipefail
sim=$1 soak_input=$2 state_check=$3 media=$4 work=$5 stage=$6 passes=$7
shift 7
seeds=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do seeds+=("$1"); shift; done
[ $# -gt 0 ] && shift
needs=("$@")
declare -A total=([play]=0 [over]=0 [clear]=0 [boss]=0)

mkdir -p "$work"
status=0
for seed in "${seeds[@]}"; do
    dir=$(mktemp -d "$work/soak.XXXXXX")
    ln -s "$(realpath "$media")" "$dir/media"  # Log.txt goes to each run's own folder
    "$soak_input" "$stage" "$media/map0$stage.dat" "$seed" "$passes" > "$dir/input.txt"
    start=$(date +%s%N)
    # Drawn, so the sanitizers watch every drawing of every odd position too.
    "$sim" --dir "$dir" --period 16.6667 --seed "$seed" --input "$dir/input.txt" --passes "$passes" --draw \
        --state-every 1 2> "$dir/console.txt" | "$state_check" --passes "$passes" --counts "$dir/counts"
    codes=("${PIPESTATUS[@]}")
    ms=$((($(date +%s%N) - start) / 1000000))
    echo "stage $stage seed $seed: $passes passes in $ms ms, $((passes * 1000 / (ms + 1))) passes/s" \
        "(sim exit ${codes[0]}, check ${codes[1]})"
    if [ "${codes[0]}" -ne 0 ] || [ "${codes[1]}" -ne 0 ]; then
        status=1
        tail -5 "$dir/console.txt"
        echo "input kept in $dir"
    else
        while IFS== read -r name count; do total[$name]=$((total[$name] + count)); done < "$dir/counts"
        rm -rf "$dir"
    fi
done
echo "stage $stage in all: play ${total[play]}, boss ${total[boss]}, game over ${total[over]}, clear ${total[clear]}"
for need in "${needs[@]}"; do
    if [ "${total[${need%=*}]}" -lt "${need#*=}" ]; then
        echo "expected ${need%=*} at least ${need#*=} times in all"
        status=1
    fi
done
exit $status
