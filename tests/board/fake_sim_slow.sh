#!/bin/sh
# Like fake_sim_verdict.sh, after two seconds of thought: keeps a check slot busy.
. "${0%/*}/fake_sim_proof.sh"
[ -s game.replay ] || { echo '{"file":"game.replay","error":"not a Marvolt replay"}'; exit 2; }
/bin/sleep 2
echo '{"file":"game.replay","version":"1.1.0","stage":3,"outcome":"clear","score":1234,"lives":2,"passes":3000,"matches":true}'
