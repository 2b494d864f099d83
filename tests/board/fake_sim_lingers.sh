#!/bin/sh
# A stand-in checker that leaves a process of its own behind, closes its pipes and runs on: only
# the deadline ends it, and ending it ends what it started.
/bin/sleep 61.5 &
exec >&- 2>&-
exec /bin/sleep 60
