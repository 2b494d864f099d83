#!/bin/bash
# An installed board at work: started from where it was installed, on a free port of 127.0.0.1
# and a database of its own, it checks a replay with the simulator installed beside it and the
# game's installed media (a 201 with the replay's score), the host removes that entry (its
# replay then answers 410), and SIGTERM stops it with exit 0.
# Usage: board_start_check.sh MARVOLT_BOARD REPLAY
set -u
board=$1 replay=$2

work=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2> /dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    sed 's/^/  board: /' "$work/err" 2> /dev/null | tail -n 20
    exit 1
}

db=sqlite:$work/board.sqlite
"$board" --listen 127.0.0.1:0 --db "$db" --rate-limit 0 > "$work/out" 2> "$work/err" &
pid=$!
port=
for _ in $(seq 50); do
    port=$(sed -n 's|^marvolt-board: listening on http://127\.0\.0\.1:\([0-9]*\)/$|\1|p' "$work/out")
    [ -n "$port" ] && break
    kill -0 "$pid" 2> /dev/null || fail "the installed board did not start"
    sleep 0.2
done
[ -n "$port" ] || fail "the installed board named no port within 10 s"
base=http://127.0.0.1:$port

status=$(curl -sS --max-time 60 -o "$work/answer" -w '%{http_code}' --data-binary "@$replay" "$base/api/v1/scores?name=Installed")
[ "$status" = 201 ] || fail "the replay was answered $status: $(cat "$work/answer")"
score=$(sed -n 's/^end [0-9]* \([0-9]*\) .*/\1/p' "$replay")
grep -q "\"score\":$score[,}]" "$work/answer" || fail "the board's score is not the replay's $score: $(cat "$work/answer")"
id=$(sed -n 's/.*"id":\([0-9]*\).*/\1/p' "$work/answer")

"$board" --db "$db" --remove "$id" --reason "installed check" > "$work/removed" ||
    fail "--remove $id failed: $(cat "$work/removed")"
status=$(curl -sS --max-time 10 -o /dev/null -w '%{http_code}' "$base/replays/$id.replay")
[ "$status" = 410 ] || fail "the removed entry's replay answers $status, not 410"

kill -TERM "$pid"
for _ in $(seq 100); do
    kill -0 "$pid" 2> /dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2> /dev/null && fail "the board did not stop within 10 s of SIGTERM"
wait "$pid"
code=$?
pid=
[ "$code" = 0 ] || fail "the board exited $code on SIGTERM"
echo "PASS: the installed board checked a replay (score $score), removed it and stopped"
