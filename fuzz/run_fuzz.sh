#!/bin/bash
# Runs one fuzz target of a MARVOLT_FUZZ build for a while, growing a working corpus outside
# the repository and keeping crashes under BUILD/fuzz-findings/TARGET.
#   run_fuzz.sh BUILD TARGET SECONDS      (e.g. run_fuzz.sh build-fuzz image 600)
set -euo pipefail
build=$(realpath "${1:?build folder}")
target=${2:?target}
seconds=${3:?seconds}
here=$(dirname "$(realpath "$0")")

case $target in
    image | sound) max_len=131072 ;;
    *) max_len=8192 ;;
esac
work=$build/fuzz-corpus/$target
findings=$build/fuzz-findings/$target
mkdir -p "$work" "$findings"
cp -n "$here/corpus/$target"/* "$work/" 2>/dev/null || true
cp -n "$here/regressions/$target"/* "$work/" 2>/dev/null || true

export LSAN_OPTIONS=suppressions=$here/../tests/hardening/lsan.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$findings"
exec "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len="$max_len" -timeout=20 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" "$work"
