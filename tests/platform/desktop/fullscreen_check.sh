#!/bin/bash
# The real game fullscreen on a 1366x768 screen, with no window manager (a cabinet started with
# startx, a kiosk) and then with openbox: the whole picture shows where the scaling puts it, F11
# goes back to the window and to fullscreen again. Run under xvfb-run at 1366x768.
# The sharp fit fills the screen's height; the edges of its pixels are crisp (one screen pixel
# between a pixel and the next at most, no blur ramp) and none is doubled unevenly, measured on
# a test card drawn the same way.
# Usage: fullscreen_check.sh MARVOLT MEDIA_DIR SHARP_PATTERN
set -u
marvolt=$(realpath "$1") media=$(realpath "$2") pattern=$(realpath "$3")
. "$(dirname "$(realpath "$0")")/screen_helpers.sh"
enter_game_folder "$media"

read -r screen_width screen_height < <(xdotool getdisplaygeometry)
[ "${screen_width:-0}" -gt 0 ] || fail "no screen size from xdotool"

# Where the picture lies in shot $1: the box around its lit pixels, as "WIDTHxHEIGHT+X+Y".
lit_box() { convert "$work/$1.png" -fill white +opaque black -format '%@' info: 2>/dev/null; }

# Whether box $1 is the picture's place $2 ("WIDTHxHEIGHT+X+Y"): inside it, and out to its edges
# but for 2 % of its size (the title's stars leave its very edges dark here and there).
box_matches() {
    awk -v got="$1" -v want="$2" 'BEGIN {
        split(got, g, /[x+]/); split(want, w, /[x+]/)
        dx = w[1] * 0.02 + 1; dy = w[2] * 0.02 + 1
        inside = g[3] >= w[3] && g[4] >= w[4] && g[3] + g[1] <= w[3] + w[1] && g[4] + g[2] <= w[4] + w[2]
        near = g[3] - w[3] <= dx && g[4] - w[4] <= dy && w[3] + w[1] - g[3] - g[1] <= dx && w[4] + w[2] - g[4] - g[2] <= dy
        exit !(inside && near)
    }'
}

# Waits (10 s at most) for the picture to lie at $2, leaving it as shot $1.
wait_for_box() {
    local box=
    for _ in $(seq 20); do
        shot "$1"
        box=$(lit_box "$1")
        box_matches "$box" "$2" && return 0
        sleep 0.5
    done
    echo "  $1: the picture lies at $box, not $2"
    return 1
}

# The sharp fit: the largest 4:3 picture, as high as the screen.
fit_height=$screen_height fit_width=$((screen_height * 4 / 3))
fullscreen_box=${fit_width}x$fit_height+$(((screen_width - fit_width) / 2))+0
windowed_box=640x480+$(((screen_width - 640) / 2))+$(((screen_height - 480) / 2))

# The test card's bars along one line of shot $1 (a crop geometry, one pixel wide or high), as
# seen at a scale of $3: $2 bars, each as wide as its pixels times the scale (within 0.3 of a
# screen pixel, where a doubled pixel would be 0.4 off or more), and inside each only white: a
# blurred edge may take one screen pixel, at the bar's very end, never a ramp into it.
bars_are_crisp() {
    convert "$work/$1.png" -crop "$4" +repage -channel R -separate -depth 8 gray:- | od -An -v -tu1 |
        tr -s ' ' '\n' | grep -v '^$' | awk -v bars="$2" -v scale="$3" -v line="$1 $4" '
        { v[NR] = $1 }
        END {
            n = 0; i = 1; bad = 0
            while (i <= NR) {
                if (v[i] <= 8) { i++; continue }
                start = i; sum = 0
                while (i <= NR && v[i] > 8) { sum += v[i]; i++ }
                for (k = start + 1; k < i - 1; k++)
                    if (v[k] < 247) { printf "  %s: bar %d blurs inside (%d at %d)\n", line, n, v[k], k - 1; bad = 1 }
                want = (1 + n % 3) * scale; got = sum / 255
                if (got - want > 0.3 || want - got > 0.3) {
                    printf "  %s: bar %d is %.2f pixels wide, not %.2f\n", line, n, got, want; bad = 1
                }
                n++
            }
            if (n != bars) { printf "  %s: %d bars, not %d\n", line, n, bars; bad = 1 }
            exit bad
        }'
}

# The test card at the screen's size: its bars across a row of the lower half (91 of them) and
# down a column of the upper left (34).
# $5, when given, is how the sharp fit is drawn (processor or passes), else as the game would here.
check_test_card() {
    local scale=$2 view_width=$3 view_height=$4
    local x=$(((screen_width - view_width) / 2)) y=$(((screen_height - view_height) / 2))
    local card=card-$1${5:+-$5}
    "$pattern" "$screen_width" "$screen_height" "$1" ${5:+"$5"} & pattern_pid=$!
    for _ in $(seq 40); do  # 20 s: SDL's software renderer under the sanitizers is slow
        sleep 0.5
        shot "$card"
        box_matches "$(lit_box "$card")" "${view_width}x$view_height+$x+$y" && break
    done
    sleep 0.5
    shot "$card"
    kill "$pattern_pid"
    wait "$pattern_pid" 2>/dev/null
    pattern_pid=
    bars_are_crisp "$card" 91 "$scale" "${view_width}x1+$x+$((y + view_height * 3 / 4))" || return 1
    bars_are_crisp "$card" 34 "$scale" "1x${view_height}+$((x + view_width / 10))+$y" || return 1
}

fit_scale=$(awk -v h="$fit_height" 'BEGIN { print h / 480 }')
for way in processor passes; do
    check_test_card fit "$fit_scale" "$fit_width" "$fit_height" "$way" ||
        fail "the sharp fit's pixels are blurred or uneven, drawn by the $way"
done
echo "ok: the test card's edges are crisp in the sharp fit (${fit_width}x$fit_height), on the processor and by texture passes"
check_test_card whole 1 640 480 || fail "whole multiples do not show every pixel as it is"

# No window manager: nobody carries out the fullscreen request but the game itself.
start_lit_game --fullscreen
wait_for_box bare-fullscreen "$fullscreen_box" || fail "fullscreen without a window manager shows a piece of the picture"
press F11
wait_for_box bare-windowed "$windowed_box" || fail "F11 without a window manager does not bring the window back"
press F11
wait_for_box bare-fullscreen-again "$fullscreen_box" || fail "F11 without a window manager does not go fullscreen again"
quit_game
echo "ok: no window manager, fullscreen $fullscreen_box, windowed $windowed_box"

# Whole multiples, as settings.ini asks: 1x is all that fits here. The options screen turns the
# sharp fit back on at once, and saves it.
printf 'scale=whole\n' > "$XDG_CONFIG_HOME/marvolt/settings.ini"
start_lit_game --fullscreen
wait_for_box whole-fullscreen "$windowed_box" || fail "whole multiples fullscreen are not 640x480 in the middle"
press_until_changed c whole-fullscreen whole-options || fail "C on the title changed nothing"
for key in Down Down Down Right; do press "$key"; done
wait_for_box options-fit "$fullscreen_box" || fail "the options screen's Scale row did not turn the sharp fit on"
press x
grep -q '^scale=fit$' "$XDG_CONFIG_HOME/marvolt/settings.ini" || fail "the sharp fit was not saved"
quit_game
echo "ok: whole multiples fullscreen $windowed_box; the options screen turns the sharp fit on"

# With openbox the window manager makes it fullscreen.
openbox --sm-disable >/dev/null 2>&1 & wm_pid=$!
sleep 1
start_lit_game --fullscreen
wait_for_box openbox-fullscreen "$fullscreen_box" || fail "fullscreen with openbox shows a piece of the picture"
quit_game
echo "ok: openbox, fullscreen $fullscreen_box"
echo "PASS"
