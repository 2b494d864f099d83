#!/bin/sh
# make test's phases, each timed: `phase.sh LOG NAME COMMAND...` runs COMMAND and adds a line
# "NAME SECONDS" to LOG; `phase.sh --summary LOG` prints the phases with their times and the
# total. A phase that fails prints the phases so far, so the time to it is seen too.
set -u
if [ "$1" = --summary ]; then
    awk '{ seconds = $NF; name = $0; sub(/ [0-9]+$/, "", name); total += seconds
           printf "make test: %-18s %3d:%02d\n", name, seconds / 60, seconds % 60 }
         END { printf "make test: %-18s %3d:%02d\n", "total", total / 60, total % 60 }' "$2"
    exit 0
fi
log=$1 name=$2
shift 2
start=$(date +%s)
"$@"
status=$?
echo "$name $(($(date +%s) - start))" >> "$log"
if [ $status -ne 0 ]; then
    echo "make test: the $name failed (exit $status) after:"
    "$0" --summary "$log"
fi
exit $status
