#!/bin/bash
# The Replays screen's send in the real game, in a virtual X server, against a board that
# misbehaves (fake_board.py, on 127.0.0.1, one way per sending in turn): each answer comes as one
# short printable line under the list and in Log.txt, the screen goes on while the board is
# silent, and the game keeps running to the end. Run under xvfb-run.
# Usage: hostile_screen_check.sh MARVOLT MEDIA_DIR REPLAY_1 REPLAY_2 [PICTURES_DIR]
set -u
here=$(dirname "$(realpath "$0")")
marvolt=$(realpath "$1") media=$(realpath "$2") first=$(realpath "$3") second=$(realpath "$4")
pictures=${5:-}
. "$here/../platform/desktop/screen_helpers.sh"

# case, then the words its line must hold (in the order the board answers)
cases=(
    "endless|The board's answer was not understood (HTTP 200, application/json, over 16 KB)"
    "html|The board's answer was not understood (HTTP 200, text/html)"
    "badutf8|Refused: bad ?? name ?? ??? end"
    "longerror|Refused: ?[31mRED line two  ??very long words"
    "redirect|The board's answer was a redirect (HTTP 302), not followed"
    "garbage|cannot be reached: what came back is not HTTP"
    "silence|cannot be reached: no answer within 5 seconds"
    "close|cannot be reached: it closed the connection without answering"
)
names=()
for c in "${cases[@]}"; do names+=("${c%%|*}"); done

python3 -u "$here/fake_board.py" "${names[@]}" >"$work/board.out" 2>&1 &
board_pid=$!
for _ in $(seq 100); do grep -q listening "$work/board.out" && break; sleep 0.1; done
url=$(sed -n 's|^listening on \(http://[^ ]*\)$|\1|p' "$work/board.out")
[[ -n $url ]] || { echo "FAIL: the fake board did not start"; cat "$work/board.out"; exit 1; }

mkdir -p "$work/home/state/marvolt/replays" "$work/home/config/marvolt"
cp "$first" "$work/home/state/marvolt/replays/20261217-100000-stage.replay"
cp "$second" "$work/home/state/marvolt/replays/20261217-090000-stage.replay"
printf 'board=%s/next\nname=Ace Pilot\n' "$url" >"$work/home/config/marvolt/settings.ini"
export MARVOLT_BOARD_TIMEOUT=5
enter_game_folder "$media"
running() { kill -0 "$game_pid" 2>/dev/null; }
answers() { grep -c "The board's answer: " "$log" 2>/dev/null; }
# Waits up to 20 s for answer number $1 in Log.txt.
wait_for_answer() {
    for _ in $(seq 100); do [ "$(answers)" -ge "$1" ] && return 0; sleep 0.2; done
    return 1
}

start_game
wait_for_title
press_until_changed r title list 1000 || fail "R on the title did not open the replays"

n=0
for c in "${cases[@]}"; do
    name=${c%%|*} words=${c#*|}
    n=$((n + 1))
    press s
    if [ "$name" = silence ]; then
        # While the board says nothing the list still moves under the keys.
        shot waiting
        press Down
        shot moved
        [ "$(answers)" -lt "$n" ] || fail "silence: the answer came before the timeout"
        [ "$(differing_pixels waiting moved)" -gt 200 ] || fail "silence: the screen froze while waiting"
    fi
    wait_for_answer "$n" || fail "$name: no answer in Log.txt"
    sleep 0.3
    shot "$name"
    line=$(grep "The board's answer: " "$log" | sed -n "${n}p")
    [[ $line == *"$words"* ]] || fail "$name: Log.txt says '$line', not '$words'"
    python3 -c '
import sys, unicodedata
line = open(sys.argv[1], "rb").read().split(b"\n")[int(sys.argv[2])]
text = line.decode("utf-8")  # raises on bytes that are no UTF-8
bad = [c for c in text if unicodedata.category(c) in ("Cc", "Cf", "Zl", "Zp", "Cs")]
sys.exit("%r holds %r" % (text, bad) if bad or "<" in text or len(text) > 260 else 0)
' "$log" "$(($(grep -n "The board's answer: " "$log" | sed -n "${n}p" | cut -d: -f1) - 1))" ||
        fail "$name: its line in Log.txt is not one printable line"
    running || fail "$name: the game ended"
    echo "ok: $name: $line"
done
grep -q "redirect followed" "$work/board.out" && fail "the redirect was followed"

press Escape
for _ in $(seq 50); do running || break; sleep 0.2; done
running && fail "Escape on the replays screen did not quit"
wait "$game_pid"; code=$?; game_pid=
[ "$code" -eq 0 ] || fail "the game exited with $code"
echo "ok: ${#cases[@]} answers from a board that misbehaves, each one line; the game quit cleanly"
