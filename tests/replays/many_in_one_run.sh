#!/bin/bash
# Several replays in one run give the verdicts they give alone, in any order: each starts from
# what its own file says, never from the game checked before it.
#   many_in_one_run.sh SIM BUILD_DIR GOLDEN...
set -uo pipefail
sim=$1 build=$2
shift 2
golden=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

# Alone: one verdict line each, and every state line of the game.
declare -A alone
for file in "${golden[@]}"; do
    "$sim" --dir "$build" --replay "$file" --verdict json > "$work/one.json" || status=1
    alone[$file]=$(cat "$work/one.json")
    "$sim" --dir "$build" --replay "$file" --state-every 1 > "$work/states.$(basename "$file")" 2>/dev/null
done

n=${#golden[@]}
forward=("${golden[@]}")
reversed=()
for ((i = n - 1; i >= 0; i--)); do reversed+=("${golden[i]}"); done
# Each one twice in a row, then a stage after the one that follows it on the map.
repeated=()
for ((i = 0; i < n; i++)); do repeated+=("${golden[i]}" "${golden[i]}" "${golden[(i * 3 + 2) % n]}"); done

check_order() {
    local name=$1
    shift
    local args=()
    for file in "$@"; do args+=(--replay "$file"); done
    "$sim" --dir "$build" "${args[@]}" --verdict json > "$work/many.json"
    local code=$?
    [ $code -eq 0 ] || { echo "$name: exit code $code, not 0"; status=1; }
    local lines
    mapfile -t lines < "$work/many.json"
    if [ ${#lines[@]} -ne $# ]; then
        echo "$name: ${#lines[@]} verdict lines for $# replays"
        status=1
        return
    fi
    local at=0
    for file in "$@"; do
        if [ "${lines[at]}" != "${alone[$file]}" ]; then
            echo "$name: replay $((at + 1)) ($file) got"
            echo "  ${lines[at]}"
            echo "  alone: ${alone[$file]}"
            status=1
        fi
        at=$((at + 1))
    done
}

check_order forward "${forward[@]}"
check_order reversed "${reversed[@]}"
check_order repeated "${repeated[@]}"

# The same list from a file, and every state line of the reversed run as the runs alone print them.
printf '%s\n' "# checked from a list" "${reversed[@]}" "" > "$work/list.txt"
"$sim" --dir "$build" --replay-list "$work/list.txt" --verdict json > "$work/listed.json" || status=1
check_order_text=$(for file in "${reversed[@]}"; do echo "${alone[$file]}"; done)
[ "$(cat "$work/listed.json")" = "$check_order_text" ] || { echo "the list gave other verdicts"; status=1; }

args=()
for file in "${reversed[@]}"; do args+=(--replay "$file"); done
"$sim" --dir "$build" "${args[@]}" --state-every 1 > "$work/states.many" 2>/dev/null
for file in "${reversed[@]}"; do cat "$work/states.$(basename "$file")"; done > "$work/states.alone"
cmp -s "$work/states.many" "$work/states.alone" ||
    { echo "state lines of the reversed run differ from the runs alone:"; diff "$work/states.alone" "$work/states.many" | head -3 | cut -c1-300; status=1; }
[ "$(wc -l < "$work/states.many")" -gt 1000 ] || { echo "too few state lines"; status=1; }

[ $status -eq 0 ] && echo "${#golden[@]} replays: forward, reversed, repeated and listed, all as alone"
exit $status
