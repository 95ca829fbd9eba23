#!/usr/bin/env bash
# Slow-mount benchmark: pairwick-cli side by side with rmlint, jdupes,
# fdupes and rdfind on trees shown through the latency mount
# (bench/latency-mount.sh: every request answered a fixed latency late, the
# kernel keeping no names or attributes), where the number of requests a
# finder sends, and how many it keeps in flight, set its time. For each
# tool: time, requests, requests per file, the mean number in flight (over
# the time at least one was), the most in flight, what a read asked for on
# average, and the floor a finder
# with the same requests would reach keeping 16 or 32 in flight (requests x
# latency / bound). Every tool's groups are held against the generator's
# (or, on the two folders, against pairwick's). Prints a markdown report.
#
#   bench/slow-mount.sh [--runs N] [--latency MS[,MS...]] [--only W1,W2] [--tools T1,T2]
#                       [--timeout S] [--direct-io] [--out FILE]
#
# Workloads: slow-small (2,000 files of 1-64 KiB in 50 folders, 30% copies),
# slow-large (200 files of 4 MiB, 50 pairs), two-folders (a copy of
# /usr/share/doc against a changed copy of part of it, bench/make-import.sh:
# pairwick's two-folder mode against the peers' groups over both folders,
# cut to those with a member in each), slow-small-inside (slow-small's mount
# given as a subfolder of a local folder with a few files of their own, as a
# network share mounted inside a home folder). Defaults: latencies 0.5 and 2 ms, one
# timed run per tool after no warm-up run (--runs N for more; the median is
# shown), a timeout of 300 s per run (reported as "> 300 s"), every file
# opened through the page cache (--direct-io: with direct I/O). The tools
# take turns run by run, so load from other work falls on all alike.
#
# Trees go to $PAIRWICK_BENCH_DATA (default /work/bench-data), made once. A
# Release build of its own per checkout (tests and windows off) holds
# pairwick-cli, the generator and the mount program; $PAIRWICK_BENCH_BUILD
# names another (an existing tree is used as it is configured). Needs /dev/fuse,
# fusermount3, GNU timeout and the peers (PAIRWICK_WITH_BENCH=1
# scripts/install-deps.sh). The underlying trees are read before every run,
# so the source's page cache is warm: the latency is the only cost added.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=${PAIRWICK_BENCH_BUILD:-/tmp/build-bench-slow-mount-$(md5sum <<<"$root" | cut -c1-8)}
data=${PAIRWICK_BENCH_DATA:-/work/bench-data}
seed=${PAIRWICK_BENCH_SEED:-20240601}
library=/usr/share/doc
workloads=(slow-small slow-large two-folders)
latencies=(0.5 2)
tools=(pairwick rmlint jdupes fdupes rdfind)
runs=1
limit=300
direct=()
out=""

usage() { awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"; exit "${1:-2}"; }
while [ $# -gt 0 ]; do
    case $1 in
        --runs) runs=$2; shift ;;
        --latency) IFS=, read -r -a latencies <<<"$2"; shift ;;
        --only) IFS=, read -r -a workloads <<<"$2"; shift ;;
        --tools) IFS=, read -r -a tools <<<"$2"; shift ;;
        --timeout) limit=$2; shift ;;
        --direct-io) direct=(--direct-io) ;;
        --out) out=$2; shift ;;
        -h|--help) usage 0 ;;
        *) echo "slow-mount.sh: unknown argument '$1'" >&2; usage ;;
    esac
    shift
done

needed=(python3 cmake ninja timeout fusermount3)
for tool in "${tools[@]}"; do [ "$tool" = pairwick ] || needed+=("$tool"); done
for tool in "${needed[@]}"; do
    command -v "$tool" >/dev/null || { echo "slow-mount.sh: $tool is missing (PAIRWICK_WITH_BENCH=1 scripts/install-deps.sh)" >&2; exit 1; }
done
[ -w /dev/fuse ] || { echo "slow-mount.sh: /dev/fuse is missing or not writable" >&2; exit 1; }
log() { printf '[%(%H:%M:%S)T] %s\n' -1 "$*" >&2; }

# A build tree named in $PAIRWICK_BENCH_BUILD that exists already (the
# worktree's build/, say) is used as it is configured.
log "building into $build"
if [ -z "${PAIRWICK_BENCH_BUILD:-}" ] || [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPAIRWICK_BUILD_APP=OFF -DPAIRWICK_BUILD_TESTS=OFF >/dev/null
fi
ninja -C "$build" -j2 pairwick-cli pairwick-bench-gen pairwick-test-passthrough >/dev/null
cli=$build/cli/pairwick-cli
gen=$build/bench/pairwick-bench-gen
export PAIRWICK_PASSTHROUGH=$build/tests/fuse/pairwick-test-passthrough

# A generated tree is current when it was made from the same seed by the
# same sources; the two folders are made once (remove them to remake).
make_generated() {
    local w=$1 dir=$data/$1 stamp
    stamp=$( (cd "$here" && cat CRandom.h WorkloadPlan.h SlowMount.h SlowMount.cpp CTreeWriter.h CTreeWriter.cpp) |
             md5sum | cut -c1-16 | sed "s/\$/-$seed/")
    [ -f "$dir.stamp" ] && [ "$(cat "$dir.stamp")" = "$stamp" ] && [ -d "$dir" ] && return
    log "generating $w (seed $seed)"
    rm -rf "$dir" "$dir.partial" "$dir".{groups,manifest,info,stamp} "$dir.partial".{groups,manifest,info}
    mkdir -p "$data"
    "$gen" --seed "$seed" "$w" "$dir.partial"
    for ext in groups manifest info; do mv "$dir.partial.$ext" "$dir.$ext"; done
    mv "$dir.partial" "$dir"
    echo "$stamp" >"$dir.stamp"
}
make_two_folders() {
    local dir=$data/slow-two-folders
    [ -f "$dir.stamp" ] && [ -d "$dir" ] && return
    log "copying $library and making its import folder into $dir"
    rm -rf "$dir" "$dir.stamp"
    mkdir -p "$dir"
    cp -a --one-file-system "$library" "$dir/library"
    "$here/make-import.sh" "$dir/library" "$dir/import"
    rm -f "$dir/import.stamp"
    echo "$library, $(date -u +%F)" >"$dir.stamp"
}
tree_of() {
    case $1 in
        two-folders) echo "$data/slow-two-folders" ;;
        slow-small-inside) echo "$data/slow-small" ;;
        *) echo "$data/$1" ;;
    esac
}

for w in "${workloads[@]}"; do
    case $w in
        slow-small|slow-large) make_generated "$w" ;;
        slow-small-inside) make_generated slow-small ;;
        two-folders) make_two_folders ;;
        *) echo "slow-mount.sh: unknown workload '$w'" >&2; exit 2 ;;
    esac
done

scratch=$(mktemp -d /tmp/pairwick-slow-mount.XXXXXX)
mnt=$scratch/mnt
# The local folder a mount is given inside: a few files of its own, each
# of a content no other file has.
outer=$scratch/outer
mkdir -p "$outer/notes"
for i in 1 2 3 4 5; do
    printf 'local file %d, %s\n' "$i" "$(head -c $((i * 40)) /dev/urandom | base64 -w0)" >"$outer/notes/local-$i.txt"
done
results=$scratch/results.tsv
: >"$results"
cd "$scratch"

# The command line of a tool on a workload whose tree is mounted at $mnt,
# into cmd; outfile gets its groups.
set_command() {
    local tool=$1 w=$2 outfile=$3
    local dirs=("$mnt")
    [ "$w" = two-folders ] && dirs=("$mnt/library" "$mnt/import")
    [ "$w" = slow-small-inside ] && dirs=("$outer")
    case $tool in
        pairwick) cmd=("$cli" -r "${dirs[@]}") ;;
        fdupes) cmd=(fdupes -r -q "${dirs[@]}") ;;
        jdupes) cmd=(jdupes -r -q "${dirs[@]}") ;;
        rdfind) cmd=(rdfind -makeresultsfile true -outputname "$outfile" "${dirs[@]}") ;;
        rmlint) cmd=(rmlint -T df -o "fdupes:$outfile" "${dirs[@]}") ;;
        *) echo "slow-mount.sh: unknown tool '$tool'" >&2; exit 2 ;;
    esac
}
writes_own_output() { [ "$1" = rdfind ] || [ "$1" = rmlint ]; }

# The source under the mount read whole, so the page cache under it is warm.
warm() { find "$1" -type f -exec cat {} + >/dev/null 2>&1 || true; }

# One run through a fresh mount: its time and the mount's counters go to
# the results; the groups to outfile. A run over the time limit is ended
# and reported as such.
timed_run() {
    local tool=$1 w=$2 latency=$3 run=$4 outfile=$5 tree stdout=$outfile status=0 figures mountpoint=$mnt
    tree=$(tree_of "$w")
    [ "$w" = slow-small-inside ] && mountpoint=$outer/mnt
    set_command "$tool" "$w" "$outfile"
    writes_own_output "$tool" && stdout=/dev/null
    warm "$tree"
    figures=$("$here/latency-mount.sh" --latency-ms "$latency" "${direct[@]}" --stats "$scratch/stats.txt" \
        "$tree" "$mountpoint" -- timeout --kill-after=10 "$limit" \
        bash -c 'out=$1; shift; exec "$@" >"$out" 2>"'"$scratch"'/stderr.txt"' _ "$stdout" "${cmd[@]}") || status=$?
    # pairwick-cli says 5 when some entries could not be read: still a completed run.
    if [ "$status" = 124 ] || [ "$status" = 137 ]; then
        log "$tool on $w at $latency ms: over $limit s"
    elif [ "$status" != 0 ] && ! { [ "$tool" = pairwick ] && [ "$status" = 5 ]; }; then
        log "$tool failed on $w at $latency ms (exit $status):"
        head -5 "$scratch/stderr.txt" >&2
        failed=yes
    fi
    awk -v w="$w" -v t="$tool" -v l="$latency" -v r="$run" -v s="$status" '
        { v[$1] = $2 }
        END { printf "%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", w, l, t, r, v["seconds"], v["requests"],
              v["mean_in_flight"], v["most_in_flight"], v["mean_read_kib"], s }' <<<"$figures" >>"$results"
    printf '%s\n' "$figures" >"${outfile%.*}.stats.$run"
}

failed=no
started=$(date +%s)
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for w in "${workloads[@]}"; do
    for latency in "${latencies[@]}"; do
        mkdir -p "$scratch/$w/$latency"
        for ((r = 1; r <= runs; r++)); do
            for tool in "${tools[@]}"; do
                log "$w at $latency ms: $tool, run $r of $runs"
                outfile=$scratch/$w/$latency/$tool.out
                [ "$r" = 1 ] || outfile=$scratch/$w/$latency/$tool.timed
                timed_run "$tool" "$w" "$latency" "$r" "$outfile"
            done
        done
        rm -f "$scratch/$w/$latency/"*.timed
    done
done

python3 "$here/slow-report.py" --data "$data" --scratch "$scratch" --runs "$runs" --timeout "$limit" \
    --elapsed "$(( $(date +%s) - started ))" --cores "$(nproc)" --direct-io "${#direct[@]}" \
    --commit "$(git -C "$root" rev-parse --short HEAD)$(git -C "$root" diff --quiet HEAD -- engine platform cli || echo ' + local changes')" \
    --versions "$(fdupes --version | sed -n 1p); $(jdupes --version | sed -n 1p | cut -d' ' -f1-2); rdfind $(rdfind -v | awk '{print $NF}'); rmlint $(rmlint --version 2>&1 | sed -n 1p | awk '{print $2}')" \
    --load "$load_before / $(cut -d' ' -f1-3 /proc/loadavg)" \
    "${workloads[@]}" | if [ -n "$out" ]; then tee "$out"; else cat; fi
log "raw figures and outputs kept in $scratch"
[ "$failed" = no ] || exit 1
