#!/usr/bin/env bash
# marvolt --board, --name and --submit against a board of the test's own on 127.0.0.1: nothing
# sent before a board is set; accepted (0), already there (0), refused (1), board down (2).
# Usage: submit_check.sh MARVOLT MARVOLT_BOARD GOLDEN_REPLAY CHECK_MEMORY_MB (0 in the sanitizer build)
set -u
marvolt=$1 board=$2 golden=$3 memory=$4
work=$(mktemp -d)
board_pid=
trap '[ -n "$board_pid" ] && kill $board_pid 2>/dev/null; rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state XDG_DATA_HOME=$work/data
failures=0 passes=0

expect() {  # expect WHAT CODE TEXT -- command...
    local what=$1 code=$2 text=$3
    shift 4
    local out
    out=$("$@" 2>&1)
    local got=$?
    if [[ $got -ne $code || $out != *"$text"* ]]; then
        echo "FAIL: $what: exit $got (wanted $code), said: $out"; failures=$((failures + 1))
    else
        echo "ok: $what: $out"; passes=$((passes + 1))
    fi
}

"$board" --listen 127.0.0.1:0 --db "sqlite:$work/board.sqlite" --rate-limit 0 --check-memory "$memory" >"$work/board.out" 2>"$work/board.err" &
board_pid=$!
for _ in $(seq 50); do grep -q listening "$work/board.out" && break; sleep 0.1; done
url=$(sed -n 's|.*listening on \(http://[^ ]*\)/$|\1|p' "$work/board.out")
[[ -n $url ]] || { echo "FAIL: the board did not start"; cat "$work/board.err"; exit 1; }

expect "no board set" 2 "no board set" -- "$marvolt" --submit "$golden"
expect "a board that is no http address" 2 "http:// or https://" -- "$marvolt" --board "file:///etc/passwd"
expect "set board and name" 0 "name Ace Pilot" -- "$marvolt" --board "$url/" --name " Ace Pilot "
grep -qx "board=$url" "$XDG_CONFIG_HOME/marvolt/settings.ini" && grep -qx "name=Ace Pilot" "$XDG_CONFIG_HOME/marvolt/settings.ini" ||
    { echo "FAIL: settings.ini does not keep them"; failures=$((failures + 1)); }
score=$(awk '/^end /{print $3}' "$golden")
expect "accepted" 0 "Accepted: stage" -- "$marvolt" --submit "$golden"
expect "the score the board got" 0 "score $score, rank 1" -- "$marvolt" --submit "$golden"
sed 's/^end 4 /end 3 /' "$golden" >"$work/forged.replay"
expect "refused" 1 "Refused: the game went another way" -- "$marvolt" --submit "$work/forged.replay"
expect "no such file" 2 "cannot read" -- "$marvolt" --submit "$work/nothing.replay"
kill $board_pid; wait $board_pid 2>/dev/null; board_pid=
expect "board down" 2 "cannot be reached" -- "$marvolt" --submit "$golden"

echo "$passes passed, $failures failed"
[[ $failures -eq 0 ]]
