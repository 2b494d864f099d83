#!/bin/bash
# An installed Marvolt started as a desktop launcher would: from /, with a fresh HOME and no
# XDG variables. It must show its title and write its log under ~/.local/state/marvolt, and
# nothing anywhere else. Run under xvfb-run (no window manager).
# Usage: start_check.sh PROGRAM INSTALL_ROOT [TITLE_SHOT.png]
#   INSTALL_ROOT: the installed tree, which must not change; TITLE_SHOT: where to keep the title.
set -u
program=$(realpath "$1") root=$(realpath "$2") keep_shot=${3:-}

work=$(mktemp -d)
game_pid=
cleanup() {
    [ -n "$game_pid" ] && { kill -9 "$game_pid" && wait "$game_pid"; } 2>/dev/null
    # A log the game wrongly left in / goes: it would hide the same fault on the next run.
    [ -f /Log.txt ] && [ -f "$work/slash.before" ] && ! grep -q '^/Log.txt ' "$work/slash.before" && rm -f /Log.txt
    rm -rf "$work"
}
trap cleanup EXIT
home=$work/home
fail() {
    echo "FAIL: $*"
    sed 's/^/  stderr: /' "$work/stderr" 2>/dev/null
    find "$home" "$root" /Log.txt -name Log.txt -exec sed 's|^|  {}: |' {} \; 2>/dev/null
    exit 1
}
mkdir "$home"
# A lock folder of our own, so a game the user is playing does not refuse this one.
mkdir -m 700 "$work/run"

# What may change: a file list of the home, the installed tree and the root folder.
snapshot() {
    (cd "$home" && find . | sort) > "$work/home.$1"
    (cd "$root" && find . -printf '%p %s %T@\n' | sort) > "$work/root.$1"
    find / -maxdepth 1 -mindepth 1 \( -type f -printf '%p %s %T@\n' \) -o -printf '%p\n' | sort > "$work/slash.$1"
}
lit_fraction() { convert "$1" -fill white +opaque black -format '%[fx:mean]' info:; }

snapshot before
(
    cd / || exit 1
    exec env -u XDG_STATE_HOME -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME \
        -u MARVOLT_DATA_DIR HOME="$home" XDG_RUNTIME_DIR="$work/run" SDL_AUDIODRIVER=dummy \
        "$program" > "$work/stdout" 2> "$work/stderr"
) &
game_pid=$!

window=
for _ in $(seq 150); do  # half a minute: a loaded machine starts slowly
    window=$(xdotool search --name '^Marvolt$' 2>/dev/null | tail -1)
    [ -n "$window" ] && break
    kill -0 "$game_pid" 2>/dev/null || fail "the game ended before its window appeared"
    sleep 0.2
done
[ -n "$window" ] || fail "no window named Marvolt"

# The title is the title picture of the installed media, drawn at the window's place.
title=$root/$(cd "$root" && find . -path '*/media/gametitle.bmp' | head -1)
[ -f "$title" ] || fail "no installed gametitle.bmp under $root"
matching=0
for _ in $(seq 60); do
    sleep 0.5
    import -window root "$work/screen.png" 2>/dev/null || continue
    window=$(xdotool search --name '^Marvolt$' 2>/dev/null | tail -1)
    eval "$(xdotool getwindowgeometry --shell "$window" 2>/dev/null)"
    convert "$work/screen.png" -crop "640x480+${X:-0}+${Y:-0}" +repage "$work/window.png"
    # Share of the window's pixels within 10% of the title picture's (its text is drawn over it).
    differing=$(compare -fuzz 10% -metric AE "$work/window.png" "$title" null: 2>&1 | cut -d' ' -f1)
    matching=$(awk -v d="${differing:-307200}" 'BEGIN { printf "%.2f", 1 - d / 307200 }')
    awk -v m="$matching" 'BEGIN { exit !(m > 0.8) }' && break
done
echo "title: $matching of the window matches the title picture, lit fraction $(lit_fraction "$work/window.png")"
[ -n "$keep_shot" ] && cp "$work/window.png" "$keep_shot"
awk -v m="$matching" 'BEGIN { exit !(m > 0.8) }' || fail "the window does not show the title"

# Escape quits from any screen; without a window manager the window needs the focus for it.
xdotool windowfocus "$window" 2>/dev/null
xdotool keydown Escape
for _ in $(seq 50); do
    kill -0 "$game_pid" 2>/dev/null || break
    sleep 0.2
done
xdotool keyup Escape
kill -0 "$game_pid" 2>/dev/null && fail "the game still runs 10 s after Escape"
wait "$game_pid"
status=$?
game_pid=
[ "$status" -eq 0 ] || fail "Escape ended the game with $status, not 0"

snapshot after
log=$home/.local/state/marvolt/Log.txt
[ -s "$log" ] || fail "no log in ~/.local/state/marvolt"
# The home may gain the game's own XDG folders, and library caches (Mesa's shaders, fonts)
# under ~/.cache; nothing else.
unexpected=$(comm -13 "$work/home.before" "$work/home.after" |
    grep -Ev '^\./(\.local|\.local/state|\.local/share|\.config|\.cache)$' |
    grep -Ev '^\./(\.local/state/marvolt|\.local/share/marvolt|\.config/marvolt|\.cache)(/|$)')
[ -z "$unexpected" ] || fail "the game wrote in the home outside its folders: $unexpected"
cmp -s "$work/root.before" "$work/root.after" ||
    fail "the installed tree changed: $(diff "$work/root.before" "$work/root.after" | grep '^[<>]')"
cmp -s "$work/slash.before" "$work/slash.after" ||
    fail "/ changed: $(diff "$work/slash.before" "$work/slash.after" | grep '^[<>]')"
echo "log: $(wc -l < "$log") lines in ~/.local/state/marvolt/Log.txt; nothing written elsewhere"
echo "PASS"
