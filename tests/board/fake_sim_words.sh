#!/bin/sh
# A simulator that has no --verdict json yet: refuses the option, as marvolt-sim did before it.
case "$*" in *--verdict*) echo "marvolt-sim: unknown option --verdict" >&2; exit 2 ;; esac
echo "marvolt-sim: replay diverged in passes 120-179; the game got clear, score 5, lives 1 after 300 passes (recorded: clear, score 9, lives 1 after 300 passes)" >&2
exit 1
