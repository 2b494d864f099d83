#!/bin/sh
# Never answers, never uses the CPU: only the wall-clock limit ends it.
exec /bin/sleep 60
