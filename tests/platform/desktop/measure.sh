#!/bin/bash
# Measures the desktop game on the title screen against bare_present (a program that only uploads
# and presents a framebuffer at 60 Hz), in one virtual X server: the mean present period over
# 300 frames and the CPU use of each. Usage: measure.sh [BUILD_DIR [GAME_OPTION...]]
# (default: build; e.g. `measure.sh build --fullscreen` with MEASURE_SCREEN=1920x1080 times the
# sharp fit on a full HD screen). MEASURE_SCREEN is the virtual screen's size (1280x1024).
set -u
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-noreset -screen 0 ${MEASURE_SCREEN:-1280x1024}x24" bash "$0" "$@"
fi
build=$(realpath "${1:-build}")
[ $# -gt 0 ] && shift
game_options=("$@")
marvolt=$build/marvolt bare=$build/tests/bare_present
timer=$build/tests/libpresent_timer.so close=$build/tests/send_window_close
for f in "$marvolt" "$bare" "$timer" "$close"; do
    [ -e "$f" ] || { echo "missing $f (build the project first)"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
if [ -f "$build/media/zako01.pat" ]; then
    cp -r "$build/media" "$work/media"
else
    echo "note: no generated media, the title is empty"
    mkdir -p "$work/media"
    printf '1\r\n1\r\n0,-2,0\r\n' > "$work/media/zako01.pat"
fi
cd "$work" || exit 1

ticks_per_second=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# Percent of one core used by process $1 over $2 seconds.
cpu_percent() {
    local before after
    before=$(cpu_ticks "$1")
    sleep "$2"
    after=$(cpu_ticks "$1")
    awk -v d=$((after - before)) -v t="$ticks_per_second" -v s="$2" 'BEGIN { printf "%.1f", 100 * d / t / s }'
}

# bare_present: warm up, then 10 s of CPU (1200 frames are 20 s in all).
PRESENT_TIMER_OUT=$work/bare.txt LD_PRELOAD=$timer "$bare" 1200 & bare_pid=$!
sleep 4
bare_cpu=$(cpu_percent $bare_pid 10)
wait $bare_pid

# The game on its title screen.
PRESENT_TIMER_OUT=$work/game.txt LD_PRELOAD=$timer "$marvolt" ${game_options[@]+"${game_options[@]}"} 2>/dev/null & game_pid=$!
window=
for _ in $(seq 100); do
    window=$(xdotool search --name '^Marvolt$' 2>/dev/null | head -1)
    [ -n "$window" ] && break
    sleep 0.2
done
[ -n "$window" ] && xdotool windowfocus "$window" 2>/dev/null
sleep 4
# The window the game draws into now (a renderer may replace the first one it made).
window=$(xdotool search --name '^Marvolt$' 2>/dev/null | tail -1)
game_cpu=$(cpu_percent $game_pid 10)
if [ -n "$window" ]; then "$close" "$window"; else kill $game_pid; fi
wait $game_pid

read -r bare_mean bare_min bare_max < "$work/bare.txt"
read -r game_mean game_min max < "$work/game.txt"
echo "present period over 300 frames (ms): game mean $game_mean (shortest $game_min, longest $max)"
echo "                                     bare mean $bare_mean (shortest $bare_min, longest $bare_max)"
echo "CPU of one core: game $game_cpu %, bare $bare_cpu %, ratio $(awk -v g="$game_cpu" -v b="$bare_cpu" 'BEGIN { printf "%.2f", g / b }')"
