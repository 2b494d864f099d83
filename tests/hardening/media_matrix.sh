#!/bin/bash
# Starts the game with one media file missing, then empty, truncated and (pictures and sounds)
# with a header that claims an absurd size, and checks that it goes on as it must:
#   - without a usable "zako01.pat" it ends at once with exit code 1, before any pass;
#   - with a broken "mapNN.dat" it stays on the stage select when stage NN is confirmed
#     (a missing map also prints its console line);
#   - with anything else broken it plays on through title, stage select and the stage.
#   media_matrix.sh SIM SOAK_INPUT STATE_CHECK MEDIA_DIR WORK_DIR FILE
set -uo pipefail
sim=$1 soak_input=$2 state_check=$3 media=$4 work=$5 file=$6

failures=0
fail() {
    echo "FAIL [$file, $variant]: $*" >&2
    failures=$((failures + 1))
}

# Little-endian 32-bit value written into a file at a byte offset.
put_le32() {
    local value=$3
    printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((value & 255)) $((value >> 8 & 255)) \
        $((value >> 16 & 255)) $((value >> 24 & 255)))" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
put_be16() {
    printf "$(printf '\\x%02x\\x%02x' $(($3 >> 8 & 255)) $(($3 & 255)))" |
        dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
byte_offset() {  # first offset of a byte pattern (grep -P escapes) in a file, or nothing
    LC_ALL=C grep -obUaP "$2" "$1" | head -1 | cut -d: -f1
}

# Replaces media/FILE in the folder by the variant; the original stays in MEDIA_DIR.
make_variant() {
    local target=$1/media/$file original=$media/$file size
    rm -f "$target"
    size=$(stat -c %s "$original")
    case $variant in
        missing) ;;
        empty) : > "$target" ;;
        truncated) head -c $((size / 2)) "$original" > "$target" ;;
        huge)
            cp "$original" "$target"
            case $file in
                *.bmp) put_le32 "$target" 18 100000; put_le32 "$target" 22 100000 ;;
                *.jpg)
                    # A JPEG size field has 16 bits: the largest it can claim.
                    local sof
                    sof=$(byte_offset "$target" '\xff[\xc0-\xc2]')
                    [ -n "$sof" ] || return 1
                    put_be16 "$target" $((sof + 5)) 65535; put_be16 "$target" $((sof + 7)) 65535 ;;
                *.wav)
                    local data
                    data=$(byte_offset "$target" 'data')
                    [ -n "$data" ] || return 1
                    put_le32 "$target" 4 2147483600; put_le32 "$target" $((data + 4)) 2147483000 ;;
            esac ;;
    esac
}

stage=1 passes=1500
case $file in
    map0?.dat) stage=${file:4:1} ;;
    back02.jpg) stage=6 ;;
    teki03.bmp | tekitama.bmp) stage=2 passes=3200 ;;  # the flown first game meets the boss
esac
case $file in
    *.bmp | *.jpg | *.wav) variants="missing empty truncated huge" ;;
    *) variants="missing empty truncated" ;;
esac

mkdir -p "$work"
for variant in $variants; do
    dir=$(mktemp -d "$work/run.XXXXXX")
    mkdir "$dir/media"
    # Hard links keep the copies cheap; the variant replaces its file rather than editing it.
    cp -l "$media"/* "$dir/media/" 2>/dev/null || cp "$media"/* "$dir/media/"
    if ! make_variant "$dir"; then
        fail "cannot build the variant"
        continue
    fi
    "$soak_input" "$stage" "$media/map0$stage.dat" 7 "$passes" > "$dir/input.txt"
    # Drawn: a damaged picture must be safe to draw, not only to load.
    "$sim" --dir "$dir" --period 16.6667 --seed 7 --input "$dir/input.txt" --passes "$passes" --draw \
        --state-every 1 > "$dir/states.json" 2> "$dir/console.txt"
    code=$?
    expected=0
    [ "$file" = zako01.pat ] && expected=1
    [ $code -eq $expected ] || fail "exit code $code, not $expected: $(tail -3 "$dir/console.txt")"
    case $file in
        zako01.pat)
            grep -q '"game_state"' "$dir/states.json" && fail "the game ran passes without its patterns" ;;
        map0?.dat)
            "$state_check" --never-state 2 --final-state 5 < "$dir/states.json" || fail "left the stage select"
            if [ $variant = missing ]; then
                grep -q 'map.dat読み込みエラー' "$dir/console.txt" || fail "no console line for the missing map"
            fi ;;
        teki03.bmp | tekitama.bmp)
            "$state_check" --passes "$passes" --min boss=1 < "$dir/states.json" || fail "did not fight the boss" ;;
        *)
            "$state_check" --passes "$passes" --min play=1 < "$dir/states.json" || fail "did not play on" ;;
    esac
    [ $failures -eq 0 ] && rm -rf "$dir"
done
exit $((failures > 0))
