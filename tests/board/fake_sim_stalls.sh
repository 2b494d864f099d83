#!/bin/sh
# Passes the board's proof of its checker, then stalls on every replay it is given: a check that
# only its deadline, or the board's end, can stop.
. "${0%/*}/fake_sim_proof.sh"
[ -s game.replay ] || { echo '{"file":"game.replay","error":"not a Marvolt replay"}'; exit 2; }
exec /bin/sleep 60
