#!/bin/sh
# A program that is not the simulator the board needs: it refuses --verdict json.
echo "marvolt-sim: unknown option --verdict" >&2
exit 2
