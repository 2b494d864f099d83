#!/usr/bin/env bash
# Runs the build's layer check on the real tree (must pass) and on copies of src with one
# breach planted each (must stop, naming the file).
set -u
cmake=$1
root=$2
script=$root/cmake/check_boundary.cmake
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

check() {  # check ROOT EXPECT(pass|stop) WHAT [TEXT]
    local out
    out=$("$cmake" -DROOT="$1" -P "$script" 2>&1)
    local status=$?
    out=$(echo $out)  # CMake wraps long messages; compare words, not lines
    if [[ $2 == pass && $status -ne 0 ]]; then
        echo "FAIL: $3: the check stopped: $out"; failures=$((failures + 1))
    elif [[ $2 == stop && ( $status -eq 0 || $out != *"$4"* ) ]]; then
        echo "FAIL: $3: expected a stop naming '$4', got status $status: $out"; failures=$((failures + 1))
    else
        echo "ok: $3"
    fi
}

check "$root" pass "the real tree"

# Each case: file to plant in, the line planted, the text the stop must name.
cases=(
    "src/actors/ship.cpp|#include \"stage.h\"|ship.cpp includes stage.h"
    "src/state/state.cpp|#include \"actors.h\"|state.cpp includes actors.h"
    "src/stage/map.cpp|  #  include \"shell.h\"|map.cpp includes shell.h"
    "src/platform/kit_core.cpp|#include \"state.h\"|kit_core.cpp includes state.h"
    "src/state/state.h|#include <SDL2/SDL.h>|only src/platform may include SDL"
    "src/replay_file/replay_file.cpp|#include \"kit.h\"|replay_file.cpp includes kit.h"
    "board/server.cpp|#include \"shell.h\"|the board uses only src/replay_file"
)
n=0
for c in "${cases[@]}"; do
    IFS='|' read -r file line text <<<"$c"
    n=$((n + 1))
    copy=$work/$n
    mkdir -p "$copy"
    cp -r "$root/src" "$copy/src"
    cp -r "$root/board" "$copy/board"
    printf '%s\n' "$line" >>"$copy/$file"
    check "$copy" stop "$file with '$line'" "$text"
done

echo "$((${#cases[@]} + 1 - failures)) passed, $failures failed"
[[ $failures -eq 0 ]]
