#!/bin/bash
# The desktop program's command line and start-up failures, all without a display: help and
# version answer at once, a wrong option is refused with 2, and a game that cannot start (no
# media, no enemy patterns, no display) says why and ends with 1.
#   command_line.sh MARVOLT VERSION WORK_DIR
set -uo pipefail
marvolt=$(realpath "$1") version=$2 work=$3

failures=0
fail() {
    echo "FAIL [$case]: $*" >&2
    failures=$((failures + 1))
}

rm -rf "$work"
mkdir -p "$work/home" "$work/run" "$work/elsewhere"
work=$(cd "$work" && pwd -P)

# Runs `marvolt ARGS...` from folder $1 with no display, its own user folders and its own
# single-copy lock. Leaves code, out, err.
run_in() {
    local folder=$1
    shift
    rm -rf "$work/state"
    find "$work" -name Log.txt -delete
    (cd "$folder" && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u MARVOLT_DATA_DIR \
        HOME="$work/home" XDG_RUNTIME_DIR="$work/run" XDG_STATE_HOME="$work/state" \
        XDG_DATA_HOME="$work/state" XDG_CONFIG_HOME="$work/state" \
        timeout 20 "$program" "$@" > "$work/out" 2> "$work/err")
    code=$?
    out=$(cat "$work/out")
    err=$(cat "$work/err")
}
no_files_made() {
    [ -z "$(find "$work" -name Log.txt)" ] || fail "files were written: $(find "$work" -name Log.txt)"
}
program=$marvolt

case="--help"
run_in "$work/elsewhere" --help
[ "$code" -eq 0 ] || fail "exit code $code"
for text in "Usage: marvolt" --fullscreen --windowed --version Controls "Esc" "F11" Files \
    MARVOLT_DATA_DIR XDG_STATE_HOME; do
    grep -qF -- "$text" <<< "$out" || fail "the help lacks '$text'"
done
[ -z "$err" ] || fail "stderr: $err"
no_files_made

case="--version"
run_in "$work/elsewhere" --version
[ "$code" -eq 0 ] || fail "exit code $code"
[ "$out" = "marvolt $version" ] || fail "printed '$out'"
no_files_made

for wrong in --bogus "--fullscreen --bogus" stage1 -x; do
    case="refused: $wrong"
    # shellcheck disable=SC2086  # the words are separate arguments
    run_in "$work/elsewhere" $wrong
    [ "$code" -eq 2 ] || fail "exit code $code"
    grep -qF "Usage: marvolt" <<< "$err" || fail "no usage on stderr: $err"
    [ -z "$out" ] || fail "stdout: $out"
    no_files_made
done

# A replay it cannot play is refused before any window, with the reason.
printf 'marvolt-replay 1\ngame 0.9.0\nstage 1\n' > "$work/old.replay"
printf 'marvolt-replay 7\n' > "$work/future.replay"
for replay in "old.replay:made by Marvolt 0.9.0" "future.replay:made in replay format 7" \
    "missing.replay:cannot read the replay" ":--replay needs a file"; do
    file=${replay%%:*} reason=${replay#*:}
    case="--replay $file"
    if [ -n "$file" ]; then run_in "$work/elsewhere" --replay "$work/$file"; else run_in "$work/elsewhere" --replay; fi
    [ "$code" -eq 2 ] || fail "exit code $code"
    grep -qF -- "$reason" <<< "$err" || fail "stderr lacks '$reason': $err"
    no_files_made
done

# ---- A game that cannot start ----
# Copies of the program: it looks for media beside itself (a hard link keeps it cheap).
place_program() {
    mkdir -p "$(dirname "$1")"
    ln "$marvolt" "$1" 2>/dev/null || cp "$marvolt" "$1"
}
place_program "$work/lonely/bin/marvolt"
place_program "$work/patternless/marvolt"
mkdir -p "$work/patternless/media"
place_program "$work/game/marvolt"
mkdir -p "$work/game/media"
printf '1\r\n1\r\n0,-2,0\r\n' > "$work/game/media/zako01.pat"

case="no media anywhere"
program=$work/lonely/bin/marvolt
run_in "$work/elsewhere"
[ "$code" -eq 1 ] || fail "exit code $code"
for place in "$work/elsewhere/media" "$work/lonely/bin/media" "$work/lonely/share/marvolt/media"; do
    grep -qF -- "$place" <<< "$err" || fail "the message does not name $place: $err"
done
grep -qF "$work/lonely/bin/media" "$work/state/marvolt/Log.txt" || fail "not in Log.txt"

case="media without the enemy patterns, told before any window is tried"
program=$work/patternless/marvolt
run_in "$work/elsewhere"
[ "$code" -eq 1 ] || fail "exit code $code"
grep -qF "zako.pat読み込みエラー" <<< "$err" || fail "no console line: $err"
grep -qF "$work/patternless/media/zako01.pat" <<< "$err" || fail "the file is not named: $err"
grep -qi "window" <<< "$err" && fail "it tried the window first: $err"
grep -qF "$work/patternless/media/zako01.pat" "$work/state/marvolt/Log.txt" || fail "not in Log.txt"

case="everything there but a display"
program=$work/game/marvolt
run_in "$work/game"
[ "$code" -eq 1 ] || fail "exit code $code"
grep -qF "cannot open its window" <<< "$err" || fail "no message: $err"
grep -qF "cannot open its window" "$work/game/Log.txt" || fail "not in Log.txt"

[ $failures -eq 0 ] && rm -rf "$work"
exit $((failures > 0))
