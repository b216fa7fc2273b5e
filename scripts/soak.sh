#!/usr/bin/env bash
# Runs the soak test: fetches over a pseudo-terminal from the simulated instrument in its
# planned fault mode, which answers each query well, slowly, late, in pieces, or not at
# all, cut short, garbled, jittered or too long, and prints how many of each and the peak
# memory at the start and end.
#   scripts/soak.sh              200 fetches (ctest runs 50 for each of the seeds 1 to 4)
#   scripts/soak.sh long         5000 fetches
#   scripts/soak.sh N [SEED]     N fetches, the instrument's plans seeded with SEED
# DSOVIEW_SOAK_BUILD picks the build folder (default: build).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${DSOVIEW_SOAK_BUILD:-$top/build}
jobs=$(nproc 2>/dev/null || echo 2)

fetches=200
case "${1:-}" in
    "") ;;
    long) fetches=5000 ;;
    *[!0-9]*) echo "usage: $0 [long|FETCHES] [SEED]" >&2; exit 2 ;;
    *) fetches=$1 ;;
esac
seed=${2:-1}

if [ ! -f "$build/CMakeCache.txt" ]; then
    "$top/scripts/setup.sh" "$build"
fi
cmake --build "$build" -j "$jobs" --target test_soak >/dev/null
DSOVIEW_SOAK_FETCHES=$fetches DSOVIEW_SOAK_SEED=$seed "$build/tests/link/test_soak"
