#!/usr/bin/env bash
# Side-by-side benchmark: pairwick-cli against fdupes, jdupes, rdfind and
# rmlint on four generated trees, with two floors per tree (the walk alone,
# and reading only what any finder must read), plus a tiny tree of links and
# empty files that shows where finders disagree. Prints a markdown report.
#
#   bench/run.sh [--quick] [--runs N] [--only W1,W2] [--out FILE]
#
# Trees go to $PAIRWICK_BENCH_DATA (default /work/bench-data) and are made
# once; they are remade when the generator's sources change. Peers run
# report-only from a scratch folder, and every tree's listing is compared
# before and after, so a tool that changed a tree is caught.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=${PAIRWICK_BENCH_BUILD:-/tmp/build-bench}
data=${PAIRWICK_BENCH_DATA:-/work/bench-data}
seed=${PAIRWICK_BENCH_SEED:-20240601}
workloads=(many-small big-dups same-size unique-sizes links)
runs=7
big_runs=5
out=""

usage() { awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"; exit "${1:-2}"; }
while [ $# -gt 0 ]; do
    case $1 in
        --quick) runs=1; big_runs=1 ;;
        --runs) runs=$2; big_runs=$(( $2 < 5 ? $2 : 5 )); shift ;;
        --only) IFS=, read -r -a workloads <<<"$2"; shift ;;
        --out) out=$2; shift ;;
        -h|--help) usage 0 ;;
        *) echo "run.sh: unknown argument '$1'" >&2; usage ;;
    esac
    shift
done

for tool in fdupes jdupes rdfind rmlint find /usr/bin/time python3 cmake ninja; do
    command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing (PAIRWICK_WITH_BENCH=1 scripts/install-deps.sh)" >&2; exit 1; }
done

log() { printf '[%(%H:%M:%S)T] %s\n' -1 "$*" >&2; }

log "building into $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DPAIRWICK_BUILD_APP=OFF -DPAIRWICK_BUILD_TESTS=OFF >/dev/null
ninja -C "$build" -j2 pairwick-cli pairwick-bench-gen pairwick-bench-mustread >/dev/null
cli=$build/cli/pairwick-cli
gen=$build/bench/pairwick-bench-gen
mustread=$build/bench/pairwick-bench-mustread

# A tree is current when it was made from the same seed by the same
# generator sources.
stamp=$(cat "$here"/CRandom.h "$here"/WorkloadPlan.h "$here"/Workloads.cpp "$here"/CTreeWriter.* \
        | md5sum | cut -c1-16)-$seed

make_tree() {
    local w=$1 dir=$data/$1
    if [ -f "$dir.stamp" ] && [ "$(cat "$dir.stamp")" = "$stamp" ] && [ -d "$dir" ]; then
        return
    fi
    log "generating $w (seed $seed)"
    rm -rf "$dir" "$dir.partial" "$dir".{groups,manifest,info,stamp} "$dir.partial".{groups,manifest,info}
    mkdir -p "$data"
    "$gen" --seed "$seed" "$w" "$dir.partial"
    for ext in groups manifest info; do mv "$dir.partial.$ext" "$dir.$ext"; done
    mv "$dir.partial" "$dir"
    echo "$stamp" >"$dir.stamp"
}

# Names, sizes, inodes, times and modes of everything in the tree.
fingerprint() {
    find "$1" -printf '%P\t%y\t%s\t%i\t%n\t%T@\t%m\n' | LC_ALL=C sort | md5sum | cut -c1-32
}

# Pulls every page a finder may read into the cache, and the tree's inodes.
# Done before every run: some machines (this one: DAMON proactive reclaim)
# page out file pages left idle for about a minute, so one warm-up at the
# start would leave later tools reading from disk.
warm() {
    local w=$1
    find "$data/$w" -printf '' >/dev/null
    "$mustread" --whole "$data/$w" "$data/$w.manifest" >/dev/null
}

scratch=$(mktemp -d /tmp/pairwick-bench.XXXXXX)
results=$scratch/results.tsv
: >"$results"
cd "$scratch"

# The command line of each tool, into the array cmd. outfile gets the
# groups: the tool's standard output goes there unless it writes it itself.
set_command() {
    local tool=$1 w=$2 dir=$data/$2 outfile=$3
    case $tool in
        pairwick) cmd=("$cli" -r "$dir") ;;
        fdupes) cmd=(fdupes -r -q "$dir") ;;
        jdupes) cmd=(jdupes -r -q "$dir") ;;
        rdfind) cmd=(rdfind -makeresultsfile true -outputname "$outfile" "$dir") ;;
        rmlint) cmd=(rmlint -T df -o "fdupes:$outfile" "$dir") ;;
        walk) cmd=(find "$dir" -type f -printf '%s\n') ;;
        must-read) cmd=("$mustread" "$dir" "$data/$w.manifest") ;;
        must-read-tight) cmd=("$mustread" --tight "$dir" "$data/$w.manifest") ;;
    esac
}
writes_own_output() { [ "$1" = rdfind ] || [ "$1" = rmlint ]; }

# One timed run: wall time from the clock here, CPU and peak RSS from GNU
# time. Appends a line to the results.
time_run() {
    local tool=$1 w=$2 run=$3 outfile=$4
    local t0 t1 user sys rss stdout=/dev/null
    set_command "$tool" "$w" "$outfile"
    writes_own_output "$tool" || stdout=$outfile
    t0=$(date +%s%N)
    if ! /usr/bin/time -f '%U %S %M' -o "$scratch/time.txt" "${cmd[@]}" >"$stdout" 2>"$scratch/stderr.txt"; then
        echo "run.sh: $tool failed on $w:" >&2
        cat "$scratch/stderr.txt" >&2
        exit 1
    fi
    t1=$(date +%s%N)
    read -r user sys rss <"$scratch/time.txt"
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$w" "$tool" "$run" \
        "$(( (t1 - t0) / 1000000 ))" "$user" "$sys" "$rss" >>"$results"
}

tools=(pairwick fdupes jdupes rdfind rmlint walk must-read must-read-tight)
started=$(date +%s)
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for w in "${workloads[@]}"; do
    make_tree "$w"
done
for w in "${workloads[@]}"; do
    n=$runs
    [ "$w" = big-dups ] && n=$big_runs
    [ "$w" = links ] && n=0 # only there to show how finders differ
    before=$(fingerprint "$data/$w")
    mkdir -p "$scratch/$w"
    for tool in "${tools[@]}"; do
        log "$w: $tool (1 warm-up + $n timed)"
        # The warm-up run keeps its output: it is the one checked for groups.
        warm "$w"
        time_run "$tool" "$w" 0 "$scratch/$w/$tool.out"
        for ((r = 1; r <= n; r++)); do
            warm "$w"
            time_run "$tool" "$w" "$r" "$scratch/$w/$tool.timed"
        done
        rm -f "$scratch/$w/$tool.timed"
    done
    after=$(fingerprint "$data/$w")
    if [ "$before" != "$after" ]; then
        echo "run.sh: the tree $w changed during the runs: a tool wrote into it" >&2
        exit 1
    fi
    find "$data/$w" -mindepth 1 -printf x | wc -c >"$scratch/$w/records"
done

# Anything a peer left in its working folder besides our own files.
stray=$(find "$scratch" -maxdepth 1 -mindepth 1 ! -name results.tsv ! -name time.txt ! -name stderr.txt \
        ! -type d -printf '%f ')
elapsed=$(( $(date +%s) - started ))

python3 "$here/report.py" --data "$data" --scratch "$scratch" --runs "$runs" --big-runs "$big_runs" \
    --elapsed "$elapsed" --stray "$stray" --cores "$(nproc)" \
    --commit "$(git -C "$root" rev-parse --short HEAD)$(git -C "$root" diff --quiet HEAD -- engine platform cli || echo ' + local changes')" \
    --versions "$(fdupes --version | head -1); $(jdupes --version | head -1 | cut -d' ' -f1-2); rdfind $(rdfind -v | awk '{print $NF}'); rmlint $(rmlint --version 2>&1 | head -1 | awk '{print $2}')" \
    --load "$load_before / $(cut -d' ' -f1-3 /proc/loadavg)" \
    "${workloads[@]}" | if [ -n "$out" ]; then tee "$out"; else cat; fi
log "raw figures and outputs kept in $scratch"
