#!/usr/bin/env bash
# Profiles pairwick-cli -r on benchmark trees with perf (cpu-clock samples,
# frame-pointer call graphs) and prints where the time goes: the system calls
# and our own functions, inclusive, and the top costs by self time.
#
#   bench/profile.sh [WORKLOAD...]     (default: many-small unique-sizes)
#
# The trees must exist (bench/run.sh makes them). Builds an optimised copy
# with frame pointers and symbols into $PAIRWICK_PROFILE_BUILD.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=${PAIRWICK_PROFILE_BUILD:-/tmp/build-bench-prof}
data=${PAIRWICK_BENCH_DATA:-/work/bench-data}
out=${PAIRWICK_PROFILE_OUT:-/tmp/pairwick-profile}
[ $# -gt 0 ] || set -- many-small unique-sizes

command -v perf >/dev/null || { echo "profile.sh: perf is missing" >&2; exit 1; }
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS="-g -fno-omit-frame-pointer" \
    -DPAIRWICK_BUILD_APP=OFF -DPAIRWICK_BUILD_TESTS=OFF >/dev/null
ninja -C "$build" -j2 pairwick-cli pairwick-bench-mustread >/dev/null
mkdir -p "$out"
cd "$out"

for w in "$@"; do
    [ -d "$data/$w" ] || { echo "profile.sh: no tree $data/$w (run bench/run.sh first)" >&2; exit 1; }
    find "$data/$w" -printf '' >/dev/null
    "$build/bench/pairwick-bench-mustread" --whole "$data/$w" "$data/$w.manifest" >/dev/null
    perf record -q -F 2000 -g -o "$out/$w.data" "$build/cli/pairwick-cli" -r "$data/$w" >/dev/null 2>&1
    echo "## $w"
    echo
    echo "Inclusive (our functions and system calls, at least 1%):"
    perf report -i "$out/$w.data" --children --stdio --sort sym -g none --percent-limit 1 2>/dev/null \
        | grep -E '\[\.\]|__x64_sys|__do_sys|exc_page_fault' | grep -vE '__libc_start|_start$' | head -40
    echo
    echo "Self time (top 25):"
    perf report -i "$out/$w.data" --no-children --stdio --sort sym -g none 2>/dev/null \
        | grep -E '^ +[0-9]' | head -25
    echo
done
