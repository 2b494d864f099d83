#!/bin/bash
# Key to screen on the desktop: in one virtual X server with a window manager, a bare SDL loop
# (the floor: it reads its events and presents at once) and the game, each key timed from its
# XTest press to the first changed picture of the window. Prints min / median / max per key.
# A measurement, not a test. Usage: latency.sh [BUILD_DIR]   (default: build)
#   LATENCY_SAMPLES=N   presses per key (default 25)
#   LATENCY_GAME=PATH   another build of the game to time (for a before and after)
set -u
# Ahead of other work on the machine when allowed (the X server, the programs and the probe all
# inherit it): a build running beside it would otherwise be what the figures show.
renice -n -15 $$ >/dev/null 2>&1
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-noreset -screen 0 1280x1024x24" bash "$0" "$@"
fi
build=$(realpath "${1:-build}")
samples=${LATENCY_SAMPLES:-25}
marvolt=$(realpath "${LATENCY_GAME:-$build/marvolt}") bare=$build/tests/bare_loop probe=$build/tests/latency_probe
for f in "$marvolt" "$bare" "$probe"; do
    [ -x "$f" ] || { echo "missing $f (build the project first)"; exit 1; }
done
command -v openbox >/dev/null || { echo "needs openbox (a window manager gives the windows the focus)"; exit 1; }

work=$(mktemp -d)
wm_pid= bare_pid= game_pid=
cleanup() {
    for pid in $game_pid $bare_pid $wm_pid; do kill "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT
openbox --sm-disable >/dev/null 2>&1 & wm_pid=$!
sleep 1

# Waits for a window named $1 and prints the last one (a renderer may replace the first).
find_window() {
    local window=
    for _ in $(seq 150); do
        window=$(xdotool search --name "$1" 2>/dev/null | tail -1)
        [ -n "$window" ] && break
        sleep 0.2
    done
    sleep 1
    window=$(xdotool search --name "$1" 2>/dev/null | tail -1)
    [ -n "$window" ] && xdotool windowactivate --sync "$window" 2>/dev/null
    echo "$window"
}

rows=()
# measure LABEL WINDOW KEY BACK_KEY [OWN_FRAMES]: one row of the table. OWN_FRAMES: the frames the
# game's own order puts between a pass that reads the key and the frame that shows it.
measure() {
    local result
    result=$("$probe" "$2" measure "$3" "$4" "$samples")
    read -r count low median high <<< "$result"
    rows+=("$1|$count|$low|$median|$high|${5:--}")
    printf '  %-44s %s / %s / %s ms (%s presses)\n' "$1" "$low" "$median" "$high" "$count" >&2
}
median_of() {
    local row
    for row in "${rows[@]}"; do
        [ "${row%%|*}" = "$1" ] && { echo "$row" | cut -d'|' -f4; return; }
    done
}

echo "bare loop..." >&2
"$bare" & bare_pid=$!
window=$(find_window '^bare_loop$')
[ -n "$window" ] || { echo "the bare loop's window did not appear"; exit 1; }
measure "bare loop: any key flips its colour" "$window" space space
kill "$bare_pid"
wait "$bare_pid" 2>/dev/null
bare_pid=

# Starts the game afresh in its own folders; sets $window.
start_game() {
    rm -rf "$work/game"
    mkdir -p "$work/game"
    cp -r "$build/media" "$work/game/media"
    (cd "$work/game" && XDG_RUNTIME_DIR=$work/run XDG_STATE_HOME=$work/state XDG_DATA_HOME=$work/data \
        XDG_CONFIG_HOME=$work/config SDL_AUDIODRIVER=dummy exec "$marvolt" >/dev/null 2>&1) & game_pid=$!
    window=$(find_window '^Marvolt$')
    [ -n "$window" ] || { echo "the game's window did not appear"; exit 1; }
    sleep 2  # loading and the speed calibration
}
stop_game() {
    kill "$game_pid"
    wait "$game_pid" 2>/dev/null
    game_pid=
}
press() { "$probe" "$window" press "$1"; }
mkdir -m 700 "$work/run"

# game_case LABEL KEY BACK_KEY OWN_FRAMES [KEYS TO GET THERE...]: a fresh game for each row, so
# that a press lost on a busy machine cannot leave the next row on the wrong screen.
game_case() {
    local label=$1 key=$2 back=$3 own=$4
    shift 4
    start_game
    for setup in "$@"; do press "$setup"; done
    measure "$label" "$window" "$key" "$back" "$own"
    stop_game
}

echo "the game..." >&2
game_case "play: P resumes the paused stage" p p - z space p
# The title, the instructions and the stage select show two frames a pass: a key read in one
# pass shows in the first frame of the next when the screen reacts after drawing (the title).
game_case "title: X opens the instructions" x space 2
game_case "title: Z opens the stage select" z x 2
game_case "title: C opens the options" c x 2
game_case "instructions: Right turns the page" Right Left 0 x
game_case "stage select: Down moves the cursor" Down Up 0 z
game_case "options: Down moves the cursor" Down Up 0 c
game_case "options: X goes back to the title" x c 1 c

bare_median=$(median_of "bare loop: any key flips its colour")
play_median=$(median_of "play: P resumes the paused stage")
echo
echo "| what | min / median / max (ms) | median at most (ms) |"
echo "|---|---|---|"
for row in "${rows[@]}"; do
    IFS='|' read -r label count low median high own <<< "$row"
    # Play within 3 ms of the bare loop; a menu key within a frame of play plus the game's own.
    bound=-
    [ "$label" = "play: P resumes the paused stage" ] && bound=$(awk -v b="$bare_median" 'BEGIN { printf "%.1f", b + 3 }')
    [ "$own" != "-" ] && bound=$(awk -v p="$play_median" -v f="$own" 'BEGIN { printf "%.1f", p + (f + 1) * 1000 / 60 }')
    verdict=
    [ "$bound" != "-" ] && verdict=$(awk -v m="$median" -v b="$bound" 'BEGIN { print (m != "-" && m <= b) ? "" : " (over)" }')
    echo "| $label | $low / $median / $high | $bound$verdict |"
done
