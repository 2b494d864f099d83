#!/bin/sh
# Answers the board's question at start, then stalls on every replay it is given: a check that
# only its deadline, or the board's end, can stop.
[ -s game.replay ] || { echo '{"file":"game.replay","error":"not a Marvolt replay"}'; exit 2; }
exec /bin/sleep 60
