#!/bin/bash
# The real game in a virtual X server: the window shows the title, keys reach the game, the
# picture scales with the window, the game pauses while another window has the focus, a second
# copy is refused with -1, and closing the window ends the game with 0. Run under xvfb-run.
# Usage: window_check.sh MARVOLT MEDIA_DIR SEND_WINDOW_CLOSE OTHER_WINDOW_PROGRAM PRESENT_TIMER
set -u
marvolt=$(realpath "$1") media=$(realpath -m "$2") send_close=$(realpath "$3") other=$(realpath "$4")
present_timer=$(realpath "$5")

work=$(mktemp -d)
game_pid= other_pid=
cleanup() {
    [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null
    [ -n "$other_pid" ] && kill "$other_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [ -f "$work/Log.txt" ] && sed 's/^/  Log.txt: /' "$work/Log.txt"; exit 1; }

# The generated media when there is some; otherwise just the enemy patterns, without which the
# game ends at start-up, so that it reaches its title with nothing to draw.
if [ -f "$media/zako01.pat" ]; then
    cp -r "$media" "$work/media"
else
    echo "note: no generated media in $media, using a minimal folder"
    mkdir -p "$work/media"
    printf '1\r\n1\r\n0,-2,0\r\n' > "$work/media/zako01.pat"
fi
# A lock folder of our own, so a game the user is playing does not refuse this one.
export XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
cd "$work" || exit 1

# Holds a key for a few frames: a tap shorter than a frame could fall between two passes.
press() { xdotool keydown "$1"; sleep 0.3; xdotool keyup "$1"; sleep 0.5; }
# Fraction of the screen that is not black, and count of differing pixels between two shots.
lit_fraction() { convert "$1" -fill white +opaque black -format '%[fx:mean]' info:; }
differing_pixels() { compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1; }
# Frames the game showed and the CPU time it took over two seconds (clock ticks).
game_frames() { awk '{ print $1 }' "$work/presents"; }
game_ticks() { awk '{ print $14 + $15 }' "/proc/$game_pid/stat"; }
frames_and_ticks_in_two_seconds() {
    local frames ticks
    frames=$(game_frames) ticks=$(game_ticks)
    sleep 2
    echo "$(($(game_frames) - frames)) $(($(game_ticks) - ticks))"
}

# The present timer counts the frames the game shows. It defines none of the functions the
# sanitizers intercept, so their runtime need not come first in the list of libraries.
PRESENT_COUNT_OUT=$work/presents LD_PRELOAD=$present_timer \
    ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 "$marvolt" & game_pid=$!
window=
for _ in $(seq 300); do  # a minute: a loaded machine starts slowly
    window=$(xdotool search --name '^Marvolt$' 2>/dev/null | head -1)
    [ -n "$window" ] && break
    kill -0 "$game_pid" 2>/dev/null || fail "the game ended before its window appeared"
    sleep 0.2
done
[ -n "$window" ] || fail "no window named Marvolt"
# No window manager here: nobody gives the window the focus unless asked.
xdotool windowfocus "$window" 2>/dev/null
# Start-up (loading and the speed calibration) is slow under the sanitizers: wait for the title.
for _ in $(seq 60); do
    sleep 0.5
    import -window root "$work/title.png"
    awk -v f="$(lit_fraction "$work/title.png")" 'BEGIN { exit !(f > 0.01) }' && break
done
echo "title: lit fraction $(lit_fraction "$work/title.png")"
# The window the game draws into now (a renderer may replace the first one it made).
window=$(xdotool search --name '^Marvolt$' 2>/dev/null | tail -1)

# Presses a key until the picture changes from shot $2, leaving the new picture in shot $3: a
# slow machine may still be loading or calibrating when the first press comes.
press_until_changed() {
    local changed=0
    for _ in 1 2 3 4 5; do
        press "$1"
        import -window root "$3"
        changed=$(differing_pixels "$2" "$3")
        [ "${changed:-0}" -gt 20 ] && return 0
    done
    return 1
}

press_until_changed z "$work/title.png" "$work/select.png" || fail "Z on the title changed nothing"
lit=$(lit_fraction "$work/select.png")
echo "stage select: lit fraction $lit"
awk -v f="$lit" 'BEGIN { exit !(f * 1280 * 1024 >= 20) }' || fail "the window shows nothing"
press_until_changed Down "$work/select.png" "$work/moved.png" || fail "the down arrow changed nothing"

# A window large enough for twice the size shows the picture twice as large: four times the pixels.
xdotool windowmove "$window" 0 0 windowsize "$window" 1280 1000
growth=0
for _ in $(seq 10); do
    sleep 0.5
    import -window root "$work/double.png"
    growth=$(awk -v a="$(lit_fraction "$work/moved.png")" -v b="$(lit_fraction "$work/double.png")" \
        'BEGIN { printf "%.2f", (a > 0 ? b / a : 0) }')
    awk -v g="$growth" 'BEGIN { exit !(g > 3.6 && g < 4.4) }' && break
done
echo "lit pixels after doubling the window: x$growth"
awk -v g="$growth" 'BEGIN { exit !(g > 3.6 && g < 4.4) }' || fail "the picture did not scale to 2x (x$growth)"

# Another window takes the focus: the game waits in ProcessMessage, showing no frame and sleeping
# (not spinning), then runs on when it is back. Its frames say so whatever the machine's load.
read -r running running_ticks < <(frames_and_ticks_in_two_seconds)
LSAN_OPTIONS=detect_leaks=0 "$other" 100000 & other_pid=$!  # killed: its exit proves nothing
other_window=
for _ in $(seq 50); do
    other_window=$(xdotool search --name '^bare_present$' 2>/dev/null | head -1)
    [ -n "$other_window" ] && break
    sleep 0.2
done
[ -n "$other_window" ] || fail "the other window did not appear"
xdotool windowfocus "$other_window" 2>/dev/null
sleep 0.5
read -r paused paused_ticks < <(frames_and_ticks_in_two_seconds)
xdotool windowfocus "$window" 2>/dev/null
sleep 0.5
read -r resumed resumed_ticks < <(frames_and_ticks_in_two_seconds)
kill "$other_pid"
other_pid=
echo "frames (CPU ticks) in 2 s: running $running ($running_ticks)," \
     "in the background $paused ($paused_ticks), focused again $resumed ($resumed_ticks)"
[ "$running" -ge 30 ] || fail "the game showed $running frames in 2 s before losing the focus"
[ "$paused" -eq 0 ] || fail "the game showed $paused frames in 2 s in the background"
# A loop that spun instead of sleeping would take a core (200 ticks), or most of it on a busy machine.
[ "$paused_ticks" -lt 60 ] || fail "the game took $paused_ticks CPU ticks in 2 s in the background"
[ "$resumed" -ge 30 ] || fail "the game showed $resumed frames in 2 s once focused again"

# A mark in the running game's Log.txt: a second copy that recreated the log would lose it.
echo "window check mark" >> Log.txt
timeout 20 "$marvolt" 2>/dev/null
second=$?
[ "$second" -eq 255 ] || fail "a second copy exited with $second, not -1"
grep -q "window check mark" Log.txt || fail "the refused copy recreated Log.txt"
kill -0 "$game_pid" 2>/dev/null || fail "the first copy ended when the second started"

"$send_close" "$window" || fail "could not send the close request"
for _ in $(seq 50); do
    kill -0 "$game_pid" 2>/dev/null || break
    sleep 0.2
done
kill -0 "$game_pid" 2>/dev/null && fail "the game still runs 10 s after its window was closed"
wait "$game_pid"
status=$?
game_pid=
[ "$status" -eq 0 ] || fail "closing the window ended the game with $status, not 0"
echo "PASS"
