#!/bin/bash
# The Replays screen's "send to the board" in the real game, in a virtual X server, against a
# board of the test's own on 127.0.0.1: the first send asks the name (Escape drops it without
# quitting the game), the answer comes while the screen goes on, the name is kept, the same replay
# again finds its entry, and a board that is down is said so. Run under xvfb-run.
# Usage: screen_send_check.sh MARVOLT MARVOLT_BOARD MEDIA_DIR GOLDEN_REPLAY CHECK_MEMORY_MB [PICTURES_DIR]
set -u
marvolt=$(realpath "$1") board=$(realpath "$2") media=$(realpath "$3") golden=$(realpath "$4") memory=$5
pictures=${6:-}
. "$(dirname "$(realpath "$0")")/../platform/desktop/screen_helpers.sh"

"$board" --listen 127.0.0.1:0 --db "sqlite:$work/board.sqlite" --rate-limit 0 --check-memory "$memory" \
    >"$work/board.out" 2>"$work/board.err" &
board_pid=$!
for _ in $(seq 100); do grep -q listening "$work/board.out" && break; sleep 0.1; done
url=$(sed -n 's|.*listening on \(http://[^ ]*\)/$|\1|p' "$work/board.out")
[[ -n $url ]] || { echo "FAIL: the board did not start"; cat "$work/board.err"; exit 1; }

mkdir -p "$work/home/state/marvolt/replays" "$work/home/config/marvolt"
cp "$golden" "$work/home/state/marvolt/replays/20261217-100000-stage.replay"
# A board chosen, no name yet: the first send asks for it.
printf 'board=%s\n' "$url" >"$work/home/config/marvolt/settings.ini"
enter_game_folder "$media"
# Waits up to 30 s for Log.txt to hold `text`.
log_says() {
    for _ in $(seq 150); do grep -qF "$1" "$log" 2>/dev/null && return 0; sleep 0.2; done
    return 1
}
running() { kill -0 "$game_pid" 2>/dev/null; }

start_game
wait_for_title
press_until_changed r title list 1000 || fail "R on the title did not open the replays"

# The first send asks for the name; Escape there leaves it, and the game goes on.
press s
shot naming
[ "$(differing_pixels list naming)" -gt 200 ] || fail "S did not ask for a name"
xdotool type --delay 60 "Nobody"
press Escape
sleep 0.5
running || fail "Escape in the name quit the game"
grep -q '^name=' "$XDG_CONFIG_HOME/marvolt/settings.ini" && fail "a dropped name was kept"

press s
xdotool type --delay 60 "Ace Pilot"
shot typed
press Return
score=$(awk '/^end /{print $3}' "$golden")
log_says "The board's answer: Accepted: stage" || fail "no answer from the board in Log.txt"
log_says "score $score, rank 1" || fail "the board's answer is not the golden score at rank 1"
shot answered
grep -qx 'name=Ace Pilot' "$XDG_CONFIG_HOME/marvolt/settings.ini" || fail "the typed name was not kept"
curl -sf "$url/api/v1/boards/$(awk '/^stage /{print $2}' "$golden")" | grep -q '"name":"Ace Pilot"' ||
    fail "the board does not list Ace Pilot"

press s
log_says "Already on the board" || fail "the same replay again did not find its entry"

kill "$board_pid"; wait "$board_pid" 2>/dev/null; board_pid=
press s
log_says "cannot be reached" || fail "a board that is down was not said so"
shot down
running || fail "the game ended while sending"

press Escape
for _ in $(seq 50); do running || break; sleep 0.2; done
running && fail "Escape on the replays screen did not quit"
wait "$game_pid"; code=$?; game_pid=
[ "$code" -eq 0 ] || fail "the game exited with $code"
echo "ok: named, sent, ranked, sent again, board down; the game quit cleanly"
