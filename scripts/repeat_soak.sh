#!/usr/bin/env bash
# Runs the repeat's soak: one source fetched again and again (the source menu's F7) over a
# pseudo-terminal from an instrument that answers each query well, slowly, in pieces, or
# not at all, cut short, garbled or too long, with a measurement log open, and prints the
# curves, the failures, the log's rows and the resident memory after 100 fetches and at
# the end.
#   scripts/repeat_soak.sh              2000 fetches (ctest runs 150 for each of the seeds 1 and 2)
#   scripts/repeat_soak.sh N [SEED]     N fetches, the instrument's plans seeded with SEED
# DSOVIEW_SOAK_BUILD picks the build folder (default: build).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${DSOVIEW_SOAK_BUILD:-$top/build}
jobs=$(nproc 2>/dev/null || echo 2)

fetches=2000
case "${1:-}" in
    "") ;;
    *[!0-9]*) echo "usage: $0 [FETCHES] [SEED]" >&2; exit 2 ;;
    *) fetches=$1 ;;
esac
seed=${2:-1}

if [ ! -f "$build/CMakeCache.txt" ]; then
    "$top/scripts/setup.sh" "$build"
fi
cmake --build "$build" -j "$jobs" --target test_repeat_soak >/dev/null
DSOVIEW_SOAK_FETCHES=$fetches DSOVIEW_SOAK_SEED=$seed "$build/tests/shell/test_repeat_soak"
