#!/usr/bin/env bash
# Progress benchmark: how long the main window's status stands still while
# one size class of many files is compared. The one-size tree (300,000
# files of 4 KiB, a quarter of them copies) is read by the real window
# (pairwick-bench-window, offscreen), page cache warm (every file read
# beforehand) and cold (`sync; echo 3 > /proc/sys/vm/drop_caches` before
# each run: root only; otherwise the cold runs are left out and the report
# says so). Reported per run: the grouping phase's time on screen (from its
# first status to "調査完了"), the number of status changes in it, and the
# longest stretch without one (target: at most 500 ms). The window is
# sampled once a frame (16 ms), which is the measure's grain.
#
#   bench/progress.sh [--runs N] [--scale F] [--warm-only] [--prebuilt DIR] [--out FILE]
#
# --prebuilt takes pairwick-bench-gen and pairwick-bench-window from DIR/bench
# as they are (a build tree of this checkout, built already) instead of a
# Release build of its own.
# The tree goes to $PAIRWICK_BENCH_DATA (default /work/bench-data) and is
# made once (about 1.2 GB; a minute or two); --scale 0.1 makes a smaller one
# beside it.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=${PAIRWICK_BENCH_BUILD:-/tmp/build-bench-progress-$(md5sum <<<"$root" | cut -c1-8)}
data=${PAIRWICK_BENCH_DATA:-/work/bench-data}
seed=${PAIRWICK_BENCH_SEED:-1}
runs=3
scale=1
prebuilt=""
cold=yes
out=""

usage() { awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"; exit "${1:-2}"; }
while [ $# -gt 0 ]; do
    case $1 in
        --runs) runs=$2; shift ;;
        --scale) scale=$2; shift ;;
        --warm-only) cold=no ;;
        --prebuilt) prebuilt=$(cd "$2" && pwd); shift ;;
        --out) out=$2; shift ;;
        -h|--help) usage 0 ;;
        *) echo "progress.sh: unknown argument '$1'" >&2; usage ;;
    esac
    shift
done
log() { printf '[%(%H:%M:%S)T] %s\n' -1 "$*" >&2; }

if [ -n "$prebuilt" ]; then
    build=$prebuilt
else
    log "building into $build"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPAIRWICK_BUILD_TESTS=OFF >/dev/null
    ninja -C "$build" -j2 pairwick-bench-gen pairwick-bench-window >/dev/null
fi
gen=$build/bench/pairwick-bench-gen
window_bench=$build/bench/pairwick-bench-window

# Made again when its plan, the writer, the seed or the scale changes.
tree=$data/one-size
[ "$scale" = 1 ] || tree=$data/one-size-x$scale
stamp=$( (cd "$here" && cat OneSize.h OneSize.cpp CRandom.h WorkloadPlan.h CTreeWriter.cpp CTreeWriter.h) |
         md5sum | cut -c1-16)-$seed-$scale
if [ ! -f "$tree.stamp" ] || [ "$(cat "$tree.stamp")" != "$stamp" ] || [ ! -d "$tree" ]; then
    log "generating $tree (seed $seed, scale $scale)"
    rm -rf "$tree" "$tree.partial" "$tree".{groups,manifest,info,stamp} "$tree.partial".{groups,manifest,info}
    mkdir -p "$data"
    "$gen" --seed "$seed" --scale "$scale" one-size "$tree.partial"
    for ext in groups manifest info; do mv "$tree.partial.$ext" "$tree.$ext"; done
    mv "$tree.partial" "$tree"
    echo "$stamp" >"$tree.stamp"
fi
files=$(sed -n 's/^files=//p' "$tree.info")
groups=$(sed -n 's/^groups=//p' "$tree.info")

drop_caches() { sync && (echo 3 >/proc/sys/vm/drop_caches) 2>/dev/null; }
cold_note=""
if [ "$cold" = yes ] && ! { [ "$(id -u)" = 0 ] && drop_caches; }; then
    cold=no
    cold_note="The page cache could not be dropped (root is needed): no cold run."
fi

rows=()
run_once() {
    local pass=$1 n=$2 line figure
    if [ "$pass" = warm ]; then
        find "$tree" -type f -exec cat {} + >/dev/null
    elif ! drop_caches; then
        echo "progress.sh: the page cache could not be dropped before cold run $n" >&2
        exit 1
    fi
    line=$(QT_QPA_PLATFORM=offscreen "$window_bench" --expect-groups "$groups" "$tree" | sed -n 's/^window: //p')
    figure() { sed -n "s/.*\\b$1=\\([-0-9.]*\\).*/\\1/p" <<<"$line"; }
    local wall grouping still changes
    wall=$(figure wall_ms); grouping=$(figure grouping_ms); still=$(figure max_status_still_ms)
    changes=$(figure status_changes)
    log "$pass run $n: $line"
    rows+=("| $pass | $n | $(awk -v w="$wall" 'BEGIN { printf "%.2f", w / 1000 }') | $(awk -v g="$grouping" 'BEGIN { printf "%.2f", g / 1000 }') | $changes | $still |")
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for pass in warm cold; do
    [ "$pass" = cold ] && [ "$cold" != yes ] && continue
    for ((n = 1; n <= runs; n++)); do
        run_once "$pass" "$n"
    done
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

report() {
    echo "Run of $(date -u '+%F %H:%M') UTC: $files files of one size, $groups groups; commit $(git -C "$root" rev-parse --short HEAD); load average $load_before at the start, $load_after at the end."
    [ -z "$cold_note" ] || echo "$cold_note"
    echo
    echo "| Pass | Run | Detect to 調査完了 (s) | Grouping on screen (s) | Status changes in it | Longest still (ms; target ≤ 500) |"
    echo "|---|---:|---:|---:|---:|---:|"
    printf '%s\n' "${rows[@]}"
}
if [ -n "$out" ]; then report >"$out"; cat "$out"; else report; fi
