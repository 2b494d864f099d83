#!/usr/bin/env bash
# Runs the build's layer check on the real tree (must pass) and on copies of src with one
# breach planted each (must stop, naming the file and the rule).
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

# Each case: file to plant in (made when missing), the line planted, the text the stop must name.
cases=(
    # A layer reaching up.
    "src/actors/ship.cpp|#include \"stage.h\"|ship.cpp includes stage.h"
    "src/state/state.cpp|#include \"actors.h\"|state.cpp includes actors.h"
    "src/stage/map.cpp|  #  include \"game.h\"|map.cpp includes game.h"
    "src/platform/core/kit_core.cpp|#include \"state.h\"|kit_core.cpp includes state.h"
    "src/replay_file/replay_file.cpp|#include \"kit.h\"|replay_file.cpp includes kit.h"
    "src/menu/options.cpp|#include \"host.h\"|options.cpp includes host.h of src/host, a layer above src/menu"
    "src/game/pause.cpp|#include \"replay.h\"|pause.cpp includes replay.h of src/replay, a layer above src/game"
    # The game beyond kit.h.
    "src/game/media.cpp|#include \"kit_backend.h\"|media.cpp includes kit_backend.h of src/platform/core; the game sees only kit.h"
    "src/host/main_loop.cpp|#include \"picture_view.h\"|main_loop.cpp includes picture_view.h of src/platform/sdl; the game sees only kit.h"
    "src/main/game_main.cpp|#include \"instance_lock.h\"|game_main.cpp includes instance_lock.h of src/platform/desktop; the game sees only kit.h"
    # A backend reaching into another.
    "src/platform/headless/headless.cpp|#include \"keymap.h\"|headless.cpp includes keymap.h of src/platform/sdl; src/platform/headless sees only"
    "src/platform/web/web.cpp|#include \"instance_lock.h\"|web.cpp includes instance_lock.h of src/platform/desktop; src/platform/web sees only"
    "src/platform/sdl/pads.cpp|#include \"headless.h\"|pads.cpp includes headless.h of src/platform/headless; src/platform/sdl sees only"
    # A file's own folder's internals.
    "src/host/watch.cpp|#include \"replay_internal.h\"|watch.cpp includes replay_internal.h, which is for src/replay alone"
    "src/platform/web/web.cpp|#include \"kit_internal.h\"|web.cpp includes kit_internal.h, which is for src/platform/core alone"
    # Outside libraries where they do not belong.
    "src/state/state.h|#include <SDL2/SDL.h>|only src/platform may include SDL"
    "src/platform/sdl/pads.cpp|#include <X11/Xlib.h>|only src/platform/desktop may include X11"
    "src/board_client/board_send.cpp|#include <curl/curl.h>|only src/platform/desktop may include curl"
    "src/platform/sdl/picture_view.cpp|#include <emscripten.h>|only src/platform/web may include emscripten"
    "src/platform/desktop/desktop.cpp|#include <libavcodec/avcodec.h>|only src/platform/video may include FFmpeg"
    "src/main/sim_video.cpp|#include \"video_writer.h\"|sim_video.cpp includes video_writer.h of src/platform/video; the game sees only kit.h"
    # A second header of one name: which one an include finds would depend on the search order.
    "src/menu/replay.h|#pragma once|two headers named replay.h"
    # The board beside the game.
    "board/server.cpp|#include \"game.h\"|the board uses only src/replay_file"
)
n=0
for c in "${cases[@]}"; do
    IFS='|' read -r file line text <<<"$c"
    n=$((n + 1))
    copy=$work/$n
    mkdir -p "$copy"
    cp -r "$root/src" "$copy/src"
    cp -r "$root/board" "$copy/board"
    cp -r "$root/cmake" "$copy/cmake"
    printf '%s\n' "$line" >>"$copy/$file"
    check "$copy" stop "$file with '$line'" "$text"
done

echo "$((${#cases[@]} + 1 - failures)) passed, $failures failed"
[[ $failures -eq 0 ]]
