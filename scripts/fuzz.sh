#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UndefinedBehaviorSanitizer
# on, coverage-guided through the core) and runs each, starting from the seed inputs in
# fuzz/corpus.  Prints one summary line per target; exits non-zero when a target crashes,
# hangs or finds a broken invariant.
#   scripts/fuzz.sh                  20000 inputs per target, one after the other (run-tests)
#   scripts/fuzz.sh N                N inputs per target
#   scripts/fuzz.sh long [TARGET..]  every target (or the ones named) side by side, one
#                                    process and one core each, until 10 million inputs
#                                    or one hour, whichever comes first
# DSOVIEW_FUZZ_SECONDS and DSOVIEW_FUZZ_RUNS change the long run's limits; DSOVIEW_FUZZ_KEEP
# names a folder that keeps the logs and the inputs the run found.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${DSOVIEW_FUZZ_BUILD:-$top/build-fuzz}
jobs=$(nproc 2>/dev/null || echo 2)
all_targets=(decode receive keys load host measure)

runs=20000
seconds=0  # no time limit
side_by_side=0
targets=("${all_targets[@]}")
case "${1:-}" in
    "") ;;
    long)
        runs=${DSOVIEW_FUZZ_RUNS:-10000000}
        seconds=${DSOVIEW_FUZZ_SECONDS:-3600}
        side_by_side=1
        shift
        [ $# -eq 0 ] || targets=("$@")
        ;;
    *[!0-9]*) echo "usage: $0 [RUNS | long [TARGET...]]" >&2; exit 2 ;;
    *) runs=$1 ;;
esac
for target in "${targets[@]}"; do
    case " ${all_targets[*]} " in
        *" $target "*) ;;
        *) echo "$0: no fuzz target $target (there are: ${all_targets[*]})" >&2; exit 2 ;;
    esac
done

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
cmake --build "$build" -j "$jobs" --target "${targets[@]/#/fuzz_}" >/dev/null

# New inputs collect in a scratch folder; the committed seeds stay as they are.
if [ -n "${DSOVIEW_FUZZ_KEEP:-}" ]; then
    work=$DSOVIEW_FUZZ_KEEP
    mkdir -p "$work"
else
    work=$(mktemp -d "${TMPDIR:-/tmp}/dsoview-fuzz.XXXXXX")
fi
# Longest input per target: a whole buffer and its header; two buffers' worth of line;
# a session of 256 key bytes (every menu and editor fits in it; sessions four times as
# long reach no more of the code and run at a quarter of the speed); a file header of a
# few replies; a script of line and printer steps; a bank's settings and its wave_data.
declare -A max_len=([decode]=2100 [receive]=8192 [keys]=256 [load]=8192 [host]=4096
    [measure]=1508)

# Runs one target; its log and the time it took go beside its inputs.
run_target() {
    local target=$1 started ended
    mkdir -p "$work/$target"
    started=$(date +%s.%N)
    if "$build/fuzz/fuzz_$target" -runs="$runs" -max_total_time="$seconds" \
        -max_len="${max_len[$target]}" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$work/$target-" \
        "$work/$target" "$top/fuzz/corpus/$target" >"$work/$target.log" 2>&1; then
        echo ok >"$work/$target.result"
    else
        echo FAILED >"$work/$target.result"
    fi
    ended=$(date +%s.%N)
    echo "$started $ended" >"$work/$target.time"
}

# One line per target: inputs run, inputs a second over the whole run (libFuzzer's own
# figure rounds a run shorter than a second down to 0), the coverage reached.
report() {
    local target=$1 result executed elapsed per_second coverage
    result=$(cat "$work/$target.result")
    executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target.log")
    elapsed=$(awk '{ printf "%.1f", $2 - $1 }' "$work/$target.time")
    per_second=$(awk -v n="${executed:-0}" -v t="$elapsed" 'BEGIN { printf "%d", (t > 0 ? n / t : 0) }')
    coverage=$(grep -o 'cov: [0-9]* ft: [0-9]* corp: [0-9]*/[0-9a-zA-Z]*' "$work/$target.log" |
        tail -n 1)
    printf 'fuzz_%-8s %-6s %9s inputs %7s s %6s exec/s  %s\n' "$target" "$result" \
        "${executed:-?}" "$elapsed" "$per_second" "${coverage:-cov: ?}"
    if [ "$result" != ok ]; then
        tail -n 60 "$work/$target.log"
    fi
}

if [ "$side_by_side" -eq 1 ]; then
    for target in "${targets[@]}"; do
        run_target "$target" &
    done
    wait
else
    for target in "${targets[@]}"; do
        run_target "$target"
    done
fi

status=0
for target in "${targets[@]}"; do
    report "$target"
    [ "$(cat "$work/$target.result")" = ok ] || status=1
done
if [ "$status" -ne 0 ] || [ -n "${DSOVIEW_FUZZ_KEEP:-}" ]; then
    echo "inputs and logs kept in $work"
else
    rm -rf "$work"
fi
exit "$status"
