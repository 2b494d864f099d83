#!/bin/bash
# The player's keys in the real game under a virtual X server: shot and confirm bound to other
# keys in settings.ini play the title and the stage select (the old keys do nothing there), and a
# key bound on the Controls page by pressing keys is saved and plays the title in turn; Esc while
# the page waits for a key only cancels the wait. Run under xvfb-run.
# Usage: keys_check.sh MARVOLT MEDIA_DIR [PICTURES_DIR]
set -u
marvolt=$(realpath "$1") media=$(realpath "$2")
pictures=${3:-}
. "$(dirname "$(realpath "$0")")/screen_helpers.sh"
enter_game_folder "$media"
settings=$XDG_CONFIG_HOME/marvolt/settings.ini
printf 'key_shot=J\nkey_confirm=K\n' > "$settings"
unchanged_after() {  # presses $1 and checks that the screen (last shot $2) stays as it was
    press "$1"
    sleep 0.5
    shot "$2-after-$1"
    [ "$(differing_pixels "$2" "$2-after-$1")" -le 20 ] || fail "$1 still acts on the $2"
}

start_lit_game
unchanged_after z title
press_until_changed j title select || fail "J, bound to shot, does not start a game from the title"
unchanged_after space select
press_until_changed k select started || fail "K, bound to confirm, does not confirm the stage"
quit_game
echo "ok: J and K from settings.ini played the title and the stage select; Z and Space did nothing"

# The Controls page: the options (C), up to their last row, J opens it; down to Shot, J waits
# for a key and M is bound.
start_lit_game
press_until_changed c title options || fail "C does not open the options"
press Up
shot options-controls-row
press_until_changed j options-controls-row controls || fail "J does not open the Controls page"
for _ in 1 2 3 4; do press Down; done
press j
shot controls-waiting
press m
sleep 0.5
shot controls-bound
[ "$(differing_pixels controls-waiting controls-bound)" -gt 20 ] || fail "M was not bound"
# Esc while it waits: the wait ends, the game goes on. M is shot's key now: it chooses.
press m
shot controls-waiting-again
[ "$(differing_pixels controls-bound controls-waiting-again)" -gt 20 ] || fail "M does not choose on the Controls page"
xdotool keydown Escape; sleep 0.5; xdotool keyup Escape; sleep 0.5
kill -0 "$game_pid" 2>/dev/null || fail "Esc while waiting for a key quit the game"
shot controls-kept
[ "$(differing_pixels controls-bound controls-kept)" -le 400 ] || fail "Esc did not leave the binding as it was"
grep -q '^key_shot=M$' "$settings" || fail "settings.ini does not keep M for shot: $(cat "$settings")"
press x  # back to the options
press k  # confirm: back to the title
shot title-again
press_until_changed m title-again select-with-m || fail "M, bound on the Controls page, does not start a game"
quit_game
echo "ok: M bound on the Controls page by pressing keys, kept in settings.ini, plays the title; Esc quit nothing"
