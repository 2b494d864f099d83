#!/bin/bash
# The soak's checker must refuse each broken state below and accept the sound one it starts from:
# a checker that accepts everything would let every soak pass.
#   state_check_cases.sh STATE_CHECK
check=$1
good='{"pass":0,"frame_counter":7,"game_state":2,"stage_no":3,"lives":2,"special_stock":21,"score":1500,"extend_points":500,"scroll_x":96,"player":{"x":0,"y":200},"boss_x":500,"boss_y":200,"enemies":[{"slot":0,"x":640,"y":64,"life":1},{"slot":49,"x":1,"y":2,"life":1}],"player_shots":[],"enemy_shots":[{"slot":3,"x":5,"y":6}],"small_blast":{"x":1,"y":2,"life":0},"lowest_life":0}'
# expected exit code | sed expression applied to the good line | what it breaks
cases=(
    '0|s/^//|nothing'
    '1|s/"game_state":2/"game_state":6/|a state that does not exist'
    '1|s/"lives":2/"lives":-1/|negative lives'
    '1|s/"score":1500/"score":-50/|negative score'
    '1|s/"special_stock":21/"special_stock":22/|more stock than a refill and the extends give'
    '1|s/"special_stock":21/"special_stock":-1/|negative stock'
    '1|s/"extend_points":500/"extend_points":1000/|extend points not carried into stock'
    '1|s/"stage_no":3/"stage_no":7/|a seventh stage'
    '1|s/"x":640,"y":64/"x":null,"y":64/|a NaN enemy position'
    '1|s/"boss_x":500/"boss_x":null/|a NaN boss position'
    '1|s/"life":1}]/"life":-1}]/|a negative life in a pool slot'
    '1|s/"slot":49/"slot":50/|a slot beyond the pool'
    '1|s/"lowest_life":0/"lowest_life":-1/|a negative life in a free slot'
    '1|s/"player":{"x":0,"y":200}/"player":{"x":0,"y":321}/|the ship below its field'
    '1|s/"pass":0,/"pass":0/|a malformed line'
)
failures=0
for case in "${cases[@]}"; do
    IFS='|' read -r expected edit what <<< "$case"
    echo "$good" | sed "$edit" | "$check" 2> /dev/null
    code=$?
    if [ "$code" -ne "$expected" ]; then
        echo "FAIL: $what: exit code $code, expected $expected"
        failures=$((failures + 1))
    fi
done
# Passes must follow one another.
printf '%s\n%s\n' "$good" "$(echo "$good" | sed 's/"pass":0/"pass":2/; s/"frame_counter":7/"frame_counter":8/')" |
    "$check" 2> /dev/null && { echo "FAIL: a skipped pass was accepted"; failures=$((failures + 1)); }
exit $((failures > 0))
