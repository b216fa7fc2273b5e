#!/usr/bin/env bash
# Runs the average's soak: CH1 of the simulated instrument, its noise on, averaged over a
# pseudo-terminal with a log open, and prints the fetches, the failures and the resident
# memory after 100 curves and before the last.
#   scripts/average_soak.sh              4096 curves, the most an average holds (ctest runs 600)
#   scripts/average_soak.sh N [SEED]     N curves (2 to 4096), the noise seeded with SEED
# DSOVIEW_SOAK_BUILD picks the build folder (default: build).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${DSOVIEW_SOAK_BUILD:-$top/build}
jobs=$(nproc 2>/dev/null || echo 2)

curves=4096
case "${1:-}" in
    "") ;;
    *[!0-9]*) echo "usage: $0 [CURVES] [SEED]" >&2; exit 2 ;;
    *) curves=$1 ;;
esac
seed=${2:-1}

if [ ! -f "$build/CMakeCache.txt" ]; then
    "$top/scripts/setup.sh" "$build"
fi
cmake --build "$build" -j "$jobs" --target test_average_soak >/dev/null
DSOVIEW_SOAK_CURVES=$curves DSOVIEW_SOAK_SEED=$seed "$build/tests/shell/test_average_soak"
