#!/bin/sh
# Never answers and spins: the CPU limit ends it.
while :; do :; done
