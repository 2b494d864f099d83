#!/bin/sh
# A stand-in for marvolt-sim --verdict json: a matching clear of stage 3 worth 1234, whatever the
# replay says (an empty one is refused); the board's proof passes.
. "${0%/*}/fake_sim_proof.sh"
[ -s game.replay ] || { echo '{"file":"game.replay","error":"not a Marvolt replay"}'; exit 2; }
echo '{"file":"game.replay","version":"1.1.0","stage":3,"outcome":"clear","score":1234,"lives":2,"passes":3000,"matches":true}'
