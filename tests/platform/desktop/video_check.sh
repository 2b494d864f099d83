#!/bin/bash
# A video made in the real game under a virtual X server: V on the replays screen makes one of
# the chosen replay, with its progress shown, into $XDG_VIDEOS_DIR/marvolt where the screen (and
# Log.txt) says; Esc while one is made gives it up, leaves no file and quits nothing; in the
# theatre, I and O mark a part and V makes a video of it alone, whole, while the other keys wait.
# Run under xvfb-run.
# Usage: video_check.sh MARVOLT MEDIA_DIR REPLAY [PICTURES_DIR]
set -u
marvolt=$(realpath "$1") media=$(realpath "$2") replay=$(realpath "$3")
pictures=${4:-}
. "$(dirname "$(realpath "$0")")/screen_helpers.sh"
enter_game_folder "$media"
export XDG_VIDEOS_DIR=$work/videos
videos=$XDG_VIDEOS_DIR/marvolt
mkdir -p "$XDG_STATE_HOME/marvolt/replays"
cp "$replay" "$XDG_STATE_HOME/marvolt/replays/20261201-101010-stage1-450.replay"
video=$videos/20261201-101010-stage1-450.webm

# The path a new "The video is in ..." line of Log.txt names (after the $2 said before), waited
# for up to $1 seconds.
said_path() {
    for _ in $(seq "$(($1 * 5))"); do
        local line
        line=$(grep -a 'video: The video is in ' "$log" | sed -n "$(($2 + 1))p")
        [ -n "$line" ] && { echo "${line#*The video is in }"; return 0; }
        sleep 0.2
    done
    return 1
}
seconds_of() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$1"; }
# The screen, shot as $2, once it differs from shot $1 as another screen does (a line said on the
# list changes some 13,000 pixels, the video's progress a quarter of a million); waited for up to
# 10 s: the sanitizer build, beside other checks, can take seconds to draw what a key began.
wait_for_change() {
    for _ in $(seq 20); do
        shot "$2"
        [ "$(differing_pixels "$1" "$2")" -gt 50000 ] && return 0
        sleep 0.5
    done
    return 1
}

start_lit_game
press_until_changed r title replays || fail "R does not open the replays screen"
press v
wait_for_change replays making || fail "V shows no progress of the video"
path=$(said_path 180 0) || fail "no video was made within 3 minutes"
[ "$path" = "$video" ] || fail "the screen says $path, not $video"
[ -f "$video" ] || fail "no file where the screen says: $path"
length=$(seconds_of "$video")
awk -v s="$length" 'BEGIN { exit !(s > 26.6 && s < 26.8) }' || fail "the video lasts $length s, not 26.7"
shot made
echo "ok: V made $video ($length s) and the screen said where"

# Esc while it is made: no file, and the game goes on.
rm "$video"
press v
wait_for_change made making-again || fail "V shows no progress of the second video"
xdotool keydown Escape; sleep 0.5; xdotool keyup Escape; sleep 1
kill -0 "$game_pid" 2>/dev/null || fail "Esc while a video was made quit the game"
grep -aq 'video: No video made: stopped' "$log" || fail "the video given up is not said"
left=$(ls -A "$videos")
[ -z "$left" ] || fail "a video given up left files: $left"
shot stopped
echo "ok: Esc gave the video up, left no file and quit nothing"

# The theatre: watch (Z), I a second in, three jumps of 5 s (Right) and O: a part of about 17 s,
# whose making takes seconds. While it is made the theatre's keys and the list's do nothing: X
# (back to the list), Delete and Z (its confirm), T (take over), Left, Home, End and V again,
# each pressed for a tenth of a second.
press z
wait_for_change stopped watching || fail "Z does not start the replay"
sleep 1
press i
for _ in 1 2 3; do press Right; done
press o
shot marked
press v
for key in x Delete z t Left Home End v; do xdotool keydown "$key"; sleep 0.1; xdotool keyup "$key"; sleep 0.1; done
shot while-made
[ "$(grep -ac 'video: The video is in ' "$log")" -eq 1 ] || fail "the part was made before its keys were pressed"
part=$(said_path 180 1) || fail "no video of the part was made"
case "$part" in */20261201-101010-stage1-450-0m0*s-0m*s.webm) ;; *) fail "the part's video is named $part" ;; esac
times=${part##*-450-}
from=${times%%s-*} to=${times#*s-}
from=$((10#${from#0m})) to=${to%s.webm} to=$((10#${to#0m}))
length=$(seconds_of "$part")
awk -v s="$length" -v a="$from" -v b="$to" 'BEGIN { exit !(b - a > 12 && s > b - a - 1.1 && s < b - a + 1.1) }' ||
    fail "the part lasts $length s, not the $((to - from)) s its name says"
kill -0 "$game_pid" 2>/dev/null || fail "the game ended with the part's video"
grep -a 'video: No video' "$log" | grep -avq 'stopped' && fail "a key pressed while the part was made started another video"
shot theatre-after
quit_game
[ "$(ls -A "$XDG_STATE_HOME/marvolt/replays")" = 20261201-101010-stage1-450.replay ] ||
    fail "the replays folder changed while the part was made: $(ls -A "$XDG_STATE_HOME/marvolt/replays")"
echo "ok: I and O marked a part in the theatre, V made $part ($length s) whole while the theatre's keys were pressed, and the theatre went on"
