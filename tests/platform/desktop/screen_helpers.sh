# Shared by the checks that drive the real game under xvfb-run: a folder of the check's own, the
# game's folder and home in it, keys held long enough for a pass to see them, pictures of the
# whole screen kept by name in $work (and copied to $pictures when that is set), and the waits
# for a window and for the title. Sourced first; the game is "$marvolt".

# $work is removed at the end with the programs the check started in the background: their pids
# in game_pid, board_pid, other_pid and pattern_pid, openbox's in wm_pid (waited for).
work=$(mktemp -d)
game_pid= board_pid= other_pid= pattern_pid= wm_pid=
log=$work/game/Log.txt  # beside media, where the game is started
end_check() {
    local pid
    for pid in $game_pid $board_pid $other_pid $pattern_pid; do kill "$pid" 2>/dev/null; done
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
    rm -rf "$work"
}
trap end_check EXIT
fail() { echo "FAIL: $*"; [ -f "$log" ] && sed 's/^/  Log.txt: /' "$log"; exit 1; }

# Makes and enters the game's folder, $work/game with the media of $1, and gives the game a home
# of its own in $work/home (what the check put there before is kept).
enter_game_folder() {
    mkdir -p "$work/game" "$work/home/config/marvolt"
    cp -r "$1" "$work/game/media"
    export XDG_RUNTIME_DIR=$work/run XDG_STATE_HOME=$work/home/state XDG_DATA_HOME=$work/home/data \
        XDG_CONFIG_HOME=$work/home/config SDL_AUDIODRIVER=dummy
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    cd "$work/game" || exit 1
}

# Starts the game with options "$@" and gives its window ($window) the focus.
start_game() {
    "$marvolt" "$@" & game_pid=$!
    window=$(find_window '^Marvolt$')
    [ -n "$window" ] || fail "no window named Marvolt"
    xdotool windowfocus "$window" 2>/dev/null
}

# start_game, then waits for the title to light the screen.
start_lit_game() {
    start_game "$@"
    wait_for_title || fail "the title did not light the screen"
}

# Quits the game with Esc (held until it is gone, 5 s at most) and fails unless it ended with 0.
quit_game() {
    xdotool keydown Escape
    for _ in $(seq 50); do kill -0 "$game_pid" 2>/dev/null || break; sleep 0.1; done
    xdotool keyup Escape
    wait "$game_pid"
    local code=$?
    game_pid=
    [ "$code" -eq 0 ] || fail "the game quit with $code"
}

press() { xdotool keydown "$1"; sleep 0.3; xdotool keyup "$1"; sleep 0.4; }
shot() {
    import -window root "$work/$1.png"
    if [ -n "${pictures:-}" ]; then cp "$work/$1.png" "$pictures/$1.png"; fi
}
differing_pixels() { compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1 | cut -d' ' -f1; }
lit_fraction() { convert "$work/$1.png" -fill white +opaque black -format '%[fx:mean]' info:; }
# Presses key $1 until shot $3 differs from shot $2 by more than $4 pixels (20 when not given):
# a loaded machine may still be starting.
press_until_changed() {
    for _ in 1 2 3 4 5 6; do
        press "$1"
        shot "$3"
        [ "$(differing_pixels "$2" "$3")" -gt "${4:-20}" ] && return 0
    done
    return 1
}
# The newest window whose name matches $1, waited for up to a minute; "" when none came.
find_window() {
    local found=
    for _ in $(seq 300); do
        found=$(xdotool search --name "$1" 2>/dev/null | tail -1)
        [ -n "$found" ] && break
        sleep 0.2
    done
    echo "$found"
}
# Loading and the speed calibration are slow under the sanitizers: waits (up to 30 s) for the
# title to light the screen, its picture left as shot "title".
wait_for_title() {
    for _ in $(seq 60); do
        sleep 0.5
        shot title
        awk -v f="$(lit_fraction title)" 'BEGIN { exit !(f > 0.01) }' && return 0
    done
    return 1
}
