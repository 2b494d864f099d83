#!/bin/sh
# Tells, as its refusal, what the child was given: its folder, the replay's mode, whether the
# board's descriptor 77 came along, and the board's environment.
fd77=closed
[ -e /proc/$$/fd/77 ] && fd77=open
mode=$(/usr/bin/stat -c %a game.replay)
echo "{\"error\":\"dir=$PWD mode=$mode fd77=$fd77 secret=${BOARD_TEST_SECRET:-none} data=$XDG_DATA_HOME args=$*\"}"
