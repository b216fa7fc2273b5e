#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UndefinedBehaviorSanitizer
# on, coverage-guided through the core) and runs each for a fixed number of inputs or time,
# starting from the seed replies in fuzz/corpus.  Prints one summary line per target;
# exits non-zero when a target crashes, hangs or finds a broken invariant.
#   scripts/fuzz.sh          20000 inputs per target (what CI runs)
#   scripts/fuzz.sh long     20 minutes per target, as many inputs as fit
#   scripts/fuzz.sh N        N inputs per target
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${DSOVIEW_FUZZ_BUILD:-$top/build-fuzz}
jobs=$(nproc 2>/dev/null || echo 2)

runs=20000
seconds=0  # no time limit
case "${1:-}" in
    "") ;;
    long) runs=-1 seconds=1200 ;;
    *[!0-9]*) echo "usage: $0 [long|RUNS]" >&2; exit 2 ;;
    *) runs=$1 ;;
esac

if ! command -v clang++-14 >/dev/null || [ ! -d /usr/lib/llvm-14/lib/clang ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends \
        clang-14 libclang-rt-14-dev
fi

CC=clang-14 CXX=clang++-14 cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DDSOVIEW_FUZZ=ON -DDSOVIEW_BENCH=OFF -DDSOVIEW_E2E=OFF \
    >/dev/null
cmake --build "$build" -j "$jobs" --target fuzz_decode fuzz_receive fuzz_keys fuzz_load >/dev/null

# New inputs collect in a scratch folder; the committed seeds stay as they are.
work=$(mktemp -d "${TMPDIR:-/tmp}/dsoview-fuzz.XXXXXX")
status=0
# Longest input per target: a whole buffer and its header; two buffers' worth of line;
# a long session of keys; a file header of a few replies.
declare -A max_len=([decode]=2100 [receive]=8192 [keys]=1024 [load]=8192)
for target in decode receive keys load; do
    mkdir -p "$work/$target"
    log="$work/$target.log"
    if "$build/fuzz/fuzz_$target" -runs="$runs" -max_total_time="$seconds" \
        -max_len="${max_len[$target]}" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$work/$target-" \
        "$work/$target" "$top/fuzz/corpus/$target" >"$log" 2>&1; then
        result=ok
    else
        result=FAILED
        status=1
        tail -n 60 "$log"
    fi
    executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    per_second=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    coverage=$(grep -o 'cov: [0-9]* ft: [0-9]* corp: [0-9]*/[0-9a-zA-Z]*' "$log" | tail -n 1)
    printf 'fuzz_%-8s %-6s %9s inputs %6s exec/s  %s\n' "$target" "$result" \
        "${executed:-?}" "${per_second:-?}" "${coverage:-cov: ?}"
done
if [ "$status" -ne 0 ]; then
    echo "crash inputs and logs kept in $work"
else
    rm -rf "$work"
fi
exit "$status"
