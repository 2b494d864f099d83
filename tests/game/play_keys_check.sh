#!/bin/bash
# The play screen's status line names the keys the player bound: shot on J and aimed shot on K in
# settings.ini, the same pass of stage 1 shows another line there than with the game's own keys,
# and the rest of the picture pixel for pixel as it was.
#   play_keys_check.sh SIM BUILD_DIR
set -uo pipefail
sim=$1 build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '0 Z\n30 Z\n60 SPACE\n200 CLOSE\n' > "$work/keys"

# The picture at pass 140 (stage 1 under way) for the settings in $2, into $1.png.
picture() {
    mkdir -p "$work/$1/config/marvolt"
    printf '%b' "$2" > "$work/$1/config/marvolt/settings.ini"
    XDG_CONFIG_HOME=$work/$1/config XDG_STATE_HOME=$work/$1/state XDG_DATA_HOME=$work/$1/data \
        "$sim" --dir "$build" --input "$work/keys" --passes 150 --shot "140:$work/$1.png" >/dev/null 2>&1
    [ -s "$work/$1.png" ] || { echo "FAIL: no picture for $1"; exit 1; }
}
picture own ''
picture bound 'key_shot=J\nkey_aimed_shot=K\n'

# Pixels that differ between the two pictures within WIDTHxHEIGHT+X+Y.
differing() {
    convert "$work/own.png" -crop "$1" +repage "$work/a.png"
    convert "$work/bound.png" -crop "$1" +repage "$work/b.png"
    compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1
}
line=$(differing 640x15+0+433) above=$(differing 640x433+0+0) below=$(differing 640x32+0+448)
echo "status line: $line pixels differ; above it $above, below it $below"
[ "$line" -gt 200 ] || { echo "FAIL: the status line still names the game's own keys"; exit 1; }
[ "$above" -eq 0 ] && [ "$below" -eq 0 ] || { echo "FAIL: the bound keys changed more than the status line"; exit 1; }
echo "ok: the status line names J and K, and nothing else changed"
