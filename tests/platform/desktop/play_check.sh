#!/bin/bash
# The real game in a virtual X server, played a little: a lost focus pauses play and the pause
# holds after the focus returns until P; the game quit with Esc leaves a replay in the state
# folder that marvolt-sim checks clean and `marvolt --replay` shows to its end. Run under xvfb-run.
# Usage: play_check.sh MARVOLT MARVOLT_SIM MEDIA_DIR OTHER_WINDOW_PROGRAM
set -u
marvolt=$(realpath "$1") sim=$(realpath "$2") media=$(realpath "$3") other=$(realpath "$4")
. "$(dirname "$(realpath "$0")")/screen_helpers.sh"
enter_game_folder "$media"

start_game
wait_for_title
press_until_changed z title select || fail "Z on the title changed nothing"
press_until_changed space select started || fail "Space on the stage select changed nothing"
sleep 1
shot playing
sleep 0.5
shot playing2
[ "$(differing_pixels playing playing2)" -gt 100 ] || fail "the stage does not run"

# Another window takes the focus and gives it back: play is paused, and stays so.
LSAN_OPTIONS=detect_leaks=0 "$other" 100000 & other_pid=$!
other_window=$(find_window '^bare_present$')
[ -n "$other_window" ] || fail "the other window did not appear"
xdotool windowfocus "$other_window" 2>/dev/null
sleep 0.5
xdotool windowfocus "$window" 2>/dev/null
kill "$other_pid"
other_pid=
sleep 1
shot paused
sleep 1
shot paused2
echo "pixels changed in a second while paused: $(differing_pixels paused paused2)"
[ "$(differing_pixels paused paused2)" -lt 50 ] || fail "play goes on after the focus came back"
[ "$(differing_pixels playing2 paused)" -gt 1000 ] || fail "no pause panel over the frozen frame"
press p
sleep 1
shot resumed
[ "$(differing_pixels paused resumed)" -gt 100 ] || fail "P does not resume play"

xdotool keydown Escape
for _ in $(seq 50); do kill -0 "$game_pid" 2>/dev/null || break; sleep 0.1; done
xdotool keyup Escape
wait "$game_pid"
code=$?
game_pid=
[ "$code" -eq 0 ] || fail "the game quit with $code"

replay=$(ls "$XDG_STATE_HOME"/marvolt/replays/*-stage1-*.replay 2>/dev/null | head -1)
[ -n "$replay" ] || fail "no replay in $XDG_STATE_HOME/marvolt/replays"
echo "replay: $(basename "$replay"), $(wc -c < "$replay") bytes"
"$sim" --replay "$replay" || fail "the replay recorded by the game does not check clean"

# Watched in the window: it plays to its last pass and ends by itself.
timeout 120 "$marvolt" --replay "$replay"
code=$?
[ "$code" -eq 0 ] || fail "marvolt --replay ended with $code"

# The same game with its first check value spoilt: it plays on, says from when it went another
# way, and ends with exit code 3.
awk '/^checks / { print; getline; sub(/^./, $0 ~ /^0/ ? "1" : "0") } { print }' "$replay" > "$work/spoilt.replay"
timeout 120 "$marvolt" --replay "$work/spoilt.replay" 2> "$work/spoilt.err"
code=$?
[ "$code" -eq 3 ] || fail "a replay that went another way ended with $code: $(cat "$work/spoilt.err")"
grep -q "This replay went another way from 0:00" Log.txt || fail "no line in Log.txt for the replay that went another way"
echo "ok: paused on a lost focus, resumed with P, replay recorded, checked and watched; a spoilt one told"
