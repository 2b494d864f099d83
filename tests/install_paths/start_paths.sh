#!/bin/bash
# Where the game finds its media and puts Log.txt, wherever it is started from: copies of
# marvolt-sim laid out as a build folder, a portable folder and an installed prefix, started from
# other working folders, "/" and the home folder; and the messages of a game that cannot start.
#   start_paths.sh SIM WORK_DIR
set -uo pipefail
sim=$(realpath "$1") work=$2

failures=0
fail() {
    echo "FAIL [$case]: $*" >&2
    failures=$((failures + 1))
}

rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd -P)

# The least a game needs to start: one enemy pattern.
make_media() {
    mkdir -p "$1/media"
    printf '1\r\n1\r\n0,-2,0\r\n' > "$1/media/zako01.pat"
}
# A copy of the simulator at $1: the kit finds the program's own folder through the kernel, so a
# symbolic link would not do. A hard link is a copy for that purpose, and cheap.
place_program() {
    mkdir -p "$(dirname "$1")"
    ln "$sim" "$1" 2>/dev/null || cp "$sim" "$1"
}

# Runs the program $1 in folder $2 with a user environment of its own and no Log.txt left from
# before; the rest of the arguments are extra environment settings. Leaves code, out, err.
run_in() {
    local program=$1 folder=$2
    shift 2
    rm -rf "$work/state" "$work/home/.local"
    find "$work" -name Log.txt -delete
    (cd "$folder" && env -u MARVOLT_DATA_DIR HOME="$work/home" \
        XDG_STATE_HOME="$work/state" XDG_DATA_HOME="$work/state" XDG_CONFIG_HOME="$work/state" "$@" \
        "$program" --passes 1 --state-at 0 > "$work/out" 2> "$work/err")
    code=$?
    out=$(cat "$work/out")
    err=$(cat "$work/err")
}

played() {  # the first pass ran
    [ "$code" -eq 0 ] || fail "exit code $code: $err"
    grep -q '"pass":0' <<< "$out" || fail "no pass ran: $err"
}
# Log.txt is at $1 and holds $2 (a fixed string); no other Log.txt was made.
log_at() {
    [ -f "$1" ] || { fail "no Log.txt at $1"; return; }
    [ -z "${2:-}" ] || grep -qF -- "$2" "$1" || fail "$1 lacks '$2': $(head -3 "$1")"
    local others
    others=$(find "$work" -name Log.txt ! -path "$1" | head -3)
    [ -z "$others" ] || fail "another Log.txt: $others"
}

# ---- Layouts ----
build=$work/build                # the build folder: program beside media
place_program "$build/marvolt-sim"
make_media "$build"
portable=$work/portable          # an unpacked archive, same shape
place_program "$portable/marvolt-sim"
make_media "$portable"
prefix=$work/prefix              # an installed game: bin/ and share/marvolt/media
place_program "$prefix/bin/marvolt-sim"
make_media "$prefix/share/marvolt"
lonely=$work/lonely              # a program with no media anywhere
place_program "$lonely/bin/marvolt-sim"
data=$work/data                  # a folder named by MARVOLT_DATA_DIR
make_media "$data"
mkdir -p "$work/elsewhere" "$work/home"

# ---- Where the media is found, and Log.txt with it ----
case="build folder, started in place (make run)"
run_in "$build/marvolt-sim" "$build"
played
log_at "$build/Log.txt"

case="build folder, started from the source root (build/marvolt)"
run_in "$build/marvolt-sim" "$work"
played
log_at "$work/state/marvolt/Log.txt" "media from $build/media"

case="portable folder, started from elsewhere"
run_in "$portable/marvolt-sim" "$work/elsewhere"
played
log_at "$work/state/marvolt/Log.txt" "media from $portable/media"

case="installed prefix, started from /"
run_in "$prefix/bin/marvolt-sim" /
played
log_at "$work/state/marvolt/Log.txt" "media from $prefix/share/marvolt/media"

case="installed prefix, started from a home folder that has a media folder of its own"
mkdir "$work/home/media"
run_in "$prefix/bin/marvolt-sim" "$work/home"
played
log_at "$work/state/marvolt/Log.txt" "media from $prefix/share/marvolt/media"
rmdir "$work/home/media"

case="MARVOLT_DATA_DIR comes before the program's own folders"
run_in "$build/marvolt-sim" "$work/elsewhere" MARVOLT_DATA_DIR="$data"
played
log_at "$work/state/marvolt/Log.txt" "media from $data/media"

case="the working folder comes before MARVOLT_DATA_DIR"
make_media "$work/elsewhere"
run_in "$prefix/bin/marvolt-sim" "$work/elsewhere" MARVOLT_DATA_DIR="$data"
played
log_at "$work/elsewhere/Log.txt"
grep -q "media from" "$work/elsewhere/Log.txt" && fail "played from another folder's media"
rm -rf "$work/elsewhere/media"

case="the program's folder comes before share/marvolt"
make_media "$prefix/bin"
run_in "$prefix/bin/marvolt-sim" "$work/elsewhere"
played
log_at "$work/state/marvolt/Log.txt" "media from $prefix/bin/media"
rm -rf "$prefix/bin/media"

case="Log.txt in ~/.local/state/marvolt without XDG_STATE_HOME, and with a relative one"
for state in unset relative/state; do
    if [ $state = unset ]; then
        run_in "$prefix/bin/marvolt-sim" "$work/elsewhere" env -u XDG_STATE_HOME
    else
        run_in "$prefix/bin/marvolt-sim" "$work/elsewhere" XDG_STATE_HOME=$state
    fi
    played
    log_at "$work/home/.local/state/marvolt/Log.txt" "media from $prefix/share/marvolt/media"
done

case="a state folder that cannot be made switches the log off only"
run_in "$prefix/bin/marvolt-sim" "$work/elsewhere" XDG_STATE_HOME=/dev/null/state
played
[ -z "$(find "$work" -name Log.txt)" ] || fail "a Log.txt was written: $(find "$work" -name Log.txt)"

# ---- A game that cannot start says why, and ends with 1 ----
case="no media anywhere"
run_in "$lonely/bin/marvolt-sim" "$work/elsewhere"
[ "$code" -eq 1 ] || fail "exit code $code, not 1"
for place in "$work/elsewhere/media" '$MARVOLT_DATA_DIR' "$lonely/bin/media" "$lonely/share/marvolt/media"; do
    grep -qF -- "$place" <<< "$err" || fail "the message does not name $place: $err"
done
grep -q '"pass"' <<< "$out" && fail "passes ran"
log_at "$work/state/marvolt/Log.txt" "$lonely/share/marvolt/media"

case="media without the enemy patterns"
rm "$portable/media/zako01.pat"
run_in "$portable/marvolt-sim" "$work/elsewhere"
[ "$code" -eq 1 ] || fail "exit code $code, not 1"
grep -qF "zako.pat読み込みエラー" <<< "$err" || fail "no console line: $err"
grep -qF "$portable/media/zako01.pat" <<< "$err" || fail "the message does not name the file: $err"
log_at "$work/state/marvolt/Log.txt" "$portable/media/zako01.pat"

[ $failures -eq 0 ] && rm -rf "$work"
exit $((failures > 0))
