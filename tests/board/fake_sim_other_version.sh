#!/bin/sh
# A stand-in for a marvolt-sim of another version, beside media of its own version: it plays
# every replay, the media's demo included, to a match of version 0.9.0.
echo '{"file":"demo.replay","version":"0.9.0","stage":1,"outcome":"clear","score":450,"lives":3,"passes":1601,"matches":true}'
