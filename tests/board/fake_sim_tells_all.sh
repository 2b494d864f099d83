#!/bin/sh
# A stand-in checker that answers with what it was handed, as its refusal: the folder it runs
# in, the replay file's mode, whether the board's open descriptor 77 leaked to it, and which of
# the board's environment it sees.
fd77=closed
[ -e /proc/$$/fd/77 ] && fd77=open
mode=$(/usr/bin/stat -c %a game.replay)
echo "{\"error\":\"dir=$PWD mode=$mode fd77=$fd77 secret=${BOARD_TEST_SECRET:-none} data=$XDG_DATA_HOME args=$*\"}"
