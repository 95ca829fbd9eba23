#!/usr/bin/env bash
# Side-by-side benchmark: pairwick-cli against fdupes, jdupes, rdfind and
# rmlint on five generated trees, with two floors per tree (the walk alone,
# and reading only what any finder must read), on a copy of /usr (a real
# tree: every finder's groups are held against pairwick's), plus a tiny tree
# of links and empty files that shows where finders disagree. Prints a
# markdown report.
#
#   bench/run.sh [--quick] [--runs N] [--only W1,W2] [--cold | --cold-only]
#                [--window | --window-only] [--window-on W1,W2] [--out FILE]
#
# Trees go to $PAIRWICK_BENCH_DATA (default /work/bench-data) and are made
# once; a tree is remade when the sources it is planned and written from
# change. Peers run report-only from a scratch folder, and every tree's
# listing is compared before and after, so a tool that changed a tree is
# caught.
#
# Every run starts from a warm page cache: beforehand the tree is walked and
# every file a finder may read is read. --cold adds a second pass with a cold
# cache: `sync; echo 3 > /proc/sys/vm/drop_caches` before each run (the
# untimed one and each timed one, floors included) and no warm-up; the report
# sets the two side by side. --cold-only runs the cold pass alone. Dropping
# the cache needs root: where it is refused, the cold runs are left out and
# the report says so.
#
# --window adds the main window at scale: on many-small, pairwick-cli -r and
# the window (pairwick-bench-window: the real window on the offscreen
# platform, folder typed in, Detect clicked) run alternately, each after the
# same warm-up, and the report gives the window's time over the console's
# and the longest the window went without a frame. --window-only runs that
# section alone (no peers needed); --window-on runs it on other trees than
# many-small.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=${PAIRWICK_BENCH_BUILD:-/tmp/build-bench}
data=${PAIRWICK_BENCH_DATA:-/work/bench-data}
seed=${PAIRWICK_BENCH_SEED:-20240601}
workloads=(many-small big-dups same-size unique-sizes large-files usr links)
window_trees=(many-small)
window=no
modes=(warm)
peers=yes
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
        --cold) modes=(warm cold) ;;
        --cold-only) modes=(cold) ;;
        --window) window=yes ;;
        --window-only) window=yes; peers=no ;;
        --window-on) IFS=, read -r -a window_trees <<<"$2"; window=yes; shift ;;
        -h|--help) usage 0 ;;
        *) echo "run.sh: unknown argument '$1'" >&2; usage ;;
    esac
    shift
done

[ "$peers" = yes ] || workloads=("${window_trees[@]}")

# The window sorts its lines by the user locale's collation; run under
# LANG=ja_JP.UTF-8 for Japanese. PAIRWICK_WITH_BENCH=1 scripts/install-deps.sh
# installs that locale.
collation=${LC_ALL:-${LC_COLLATE:-${LANG:-C}}}
if [ "$window" = yes ] && ! locale -a 2>/dev/null | grep -qix "$(sed 's/\.UTF-8$/.utf8/I' <<<"$collation")"; then
    echo "run.sh: the locale $collation is not installed (PAIRWICK_WITH_BENCH=1 scripts/install-deps.sh)" >&2
    exit 1
fi

needed=(find /usr/bin/time python3 cmake ninja)
[ "$peers" = yes ] && needed+=(fdupes jdupes rdfind rmlint)
for tool in "${needed[@]}"; do
    command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing (PAIRWICK_WITH_BENCH=1 scripts/install-deps.sh)" >&2; exit 1; }
done

log() { printf '[%(%H:%M:%S)T] %s\n' -1 "$*" >&2; }

log "building into $build"
targets=(pairwick-cli pairwick-bench-gen pairwick-bench-mustread)
with_app=OFF
if [ "$window" = yes ]; then
    targets+=(pairwick-bench-window)
    with_app=ON
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DPAIRWICK_BUILD_APP=$with_app -DPAIRWICK_BUILD_TESTS=OFF >/dev/null
ninja -C "$build" -j2 "${targets[@]}" >/dev/null
cli=$build/cli/pairwick-cli
gen=$build/bench/pairwick-bench-gen
mustread=$build/bench/pairwick-bench-mustread
window_bench=$build/bench/pairwick-bench-window

# A tree is current when it was made from the same seed by the same
# sources: the random source, the writer, and the file its plan is in.
# Workloads.cpp plans the first trees; a workload planned in a file of its
# own (large-files) is remade alone when that file changes.
tree_sources() {
    local plan=Workloads.cpp
    case $1 in
        large-files) plan="LargeFiles.h LargeFiles.cpp" ;;
    esac
    echo CRandom.h WorkloadPlan.h $plan CTreeWriter.cpp CTreeWriter.h
}
tree_stamp() {
    (cd "$here" && cat $(tree_sources "$1")) | md5sum | cut -c1-16 | sed "s/\$/-$seed/"
}

# Real trees: a workload named after a system folder is a copy of it
# (cp -a, one file system: hard links, links and modes kept), made once;
# remove it to have it made anew. Nobody planned it, so there are no true
# groups to check against: every finder's groups are held against
# pairwick's, and the must-read floors, which need the generator's
# knowledge, are not run on it.
real_source() {
    case $1 in
        usr) echo /usr ;;
        *) return 1 ;;
    esac
}
is_real() { real_source "$1" >/dev/null; }

# WORKLOAD.info (files, folders, bytes) and a manifest for the warm-up only:
# every non-empty file whose size another file shares, to its end.
describe_real_tree() {
    local dir=$1 out=$2
    find "$dir" -mindepth 1 -type d -printf 'd\n' -o -type f -printf 'f\t%s\t%P\n' | awk -F'\t' -v info="$out.info" '
        $1 == "d" { folders++; next }
        { files++; bytes += $2; if ($2 > 0) { size[NR] = $2; path[NR] = $3; count[$2]++ } }
        END {
            printf "files=%d\nfolders=%d\nbytes=%.0f\n", files, folders, bytes > info
            for (i in size) if (count[size[i]] > 1) printf "%d\t%d\t%s\n", size[i], size[i], path[i]
        }' >"$out.manifest"
}

make_real_tree() {
    local w=$1 dir=$data/$1 source
    source=$(real_source "$w")
    if [ -f "$dir.stamp" ] && [ -d "$dir" ]; then
        return
    fi
    log "copying $source for $w"
    rm -rf "$dir" "$dir.partial" "$dir".{groups,manifest,info,stamp}
    mkdir -p "$data"
    cp -a --one-file-system "$source" "$dir.partial"
    describe_real_tree "$dir.partial" "$dir"
    mv "$dir.partial" "$dir"
    echo "copy of $source, $(date -u +%F)" >"$dir.stamp"
}

make_tree() {
    local w=$1 dir=$data/$1 stamp
    if is_real "$w"; then
        make_real_tree "$w"
        return
    fi
    stamp=$(tree_stamp "$w")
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

# Empties the page cache and the kernel's cache of names and inodes, so the
# next run reads the tree from the disk. Fails where this is not allowed.
drop_caches() {
    sync && (echo 3 >/proc/sys/vm/drop_caches) 2>/dev/null
}

cold_note=""
if [[ " ${modes[*]} " == *" cold "* ]] && ! { [ "$(id -u)" = 0 ] && drop_caches; }; then
    cold_note="the page cache could not be dropped (this needs root; user $(id -un)): the cold runs were skipped"
    log "$cold_note"
    modes=("${modes[@]/cold/}")
fi

scratch=$(mktemp -d /tmp/pairwick-bench.XXXXXX)
results=$scratch/results.tsv
window_results=$scratch/window.tsv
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
# time. Appends a line to the results; false when the tool failed.
time_run() {
    local tool=$1 w=$2 mode=$3 run=$4 outfile=$5
    local t0 t1 user sys rss stdout=/dev/null
    set_command "$tool" "$w" "$outfile"
    writes_own_output "$tool" || stdout=$outfile
    t0=$(date +%s%N)
    local status=0
    /usr/bin/time -f '%U %S %M' -o "$scratch/time.txt" "${cmd[@]}" >"$stdout" 2>"$scratch/stderr.txt" || status=$?
    t1=$(date +%s%N)
    # A tool that fails is named in the report with its status and first
    # messages, its output still checked; its run is not timed, and the
    # benchmark ends with 1.
    if [ "$status" != 0 ]; then
        log "$tool failed on $w (exit $status):"
        head -5 "$scratch/stderr.txt" >&2
        { echo "$status"; head -3 "$scratch/stderr.txt"; } >"${outfile%.*}.failed"
        failed=yes
        return 1
    fi
    read -r user sys rss <"$scratch/time.txt"
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$w" "$tool" "$run" \
        "$(( (t1 - t0) / 1000000 ))" "$user" "$sys" "$rss" "$mode" >>"$results"
}

# One timed run of the console front end or the window on a tree, for the
# window section. The window's wall time is its own: from the click on
# Detect to the final status on screen (its start-up is not the run's); the
# console's is its whole process, as above. CPU and peak RSS are the whole
# process's for both.
window_section_run() {
    local tool=$1 w=$2 run=$3 t0 t1 user sys rss figures wall
    local expected
    expected=$(sed -n 's/^groups=//p' "$data/$w.info")
    t0=$(date +%s%N)
    case $tool in
        cli) /usr/bin/time -f '%U %S %M' -o "$scratch/time.txt" "$cli" -r "$data/$w" \
                 >"$scratch/$w/window-cli.out" 2>"$scratch/stderr.txt" || { cat "$scratch/stderr.txt" >&2; exit 1; } ;;
        window) /usr/bin/time -f '%U %S %M' -o "$scratch/time.txt" "$window_bench" --expect-groups "$expected" \
                    "$data/$w" >"$scratch/$w/window.out" 2>"$scratch/stderr.txt" || {
                    echo "run.sh: the window failed on $w:" >&2; cat "$scratch/$w/window.out" "$scratch/stderr.txt" >&2; exit 1; } ;;
    esac
    t1=$(date +%s%N)
    read -r user sys rss <"$scratch/time.txt"
    wall=$(( (t1 - t0) / 1000000 ))
    figures=""
    if [ "$tool" = window ]; then
        figures=$(sed -n 's/^window: //p' "$scratch/$w/window.out")
        wall=$(sed -n 's/.*wall_ms=\([0-9.]*\).*/\1/p' <<<"$figures")
    fi
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$w" "$tool" "$run" "$wall" "$user" "$sys" "$rss" \
        "$(( (t1 - t0) / 1000000 ))" "$figures" >>"$window_results"
}

tools=(pairwick fdupes jdupes rdfind rmlint walk must-read must-read-tight)
failed=no
[ "$peers" = yes ] || tools=()
started=$(date +%s)
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for w in "${workloads[@]}"; do
    make_tree "$w"
done
# A failed drop after the first one ends the cold pass: no run is reported
# as cold that did not start from a dropped cache.
abandon_cold() {
    cold_note="the page cache could not be dropped before a run of $1 on $2: the cold runs were abandoned there, and none is reported"
    log "$cold_note"
    awk -F'\t' '$8 != "cold"' "$results" >"$results.kept" && mv "$results.kept" "$results"
    modes=("${modes[@]/cold/}")
}

for w in "${workloads[@]}"; do
    [ "$peers" = yes ] || break
    n=$runs
    case $w in
        big-dups|large-files) n=$big_runs ;;
        usr) n=$(( big_runs < 3 ? big_runs : 3 )) ;; # rmlint takes over a minute a run
        links) n=0 ;; # only there to show how finders differ
    esac
    before=$(fingerprint "$data/$w")
    mkdir -p "$scratch/$w"
    for mode in "${modes[@]}"; do
        [ -n "$mode" ] || continue
        # links is not timed: one pass shows its groups.
        [ "$w" = links ] && [ "$mode" != "${modes[0]}" ] && continue
        suffix=""
        [ "$mode" = cold ] && suffix=.cold
        for tool in "${tools[@]}"; do
            [[ " ${modes[*]} " == *" $mode "* ]] || break
            is_real "$w" && [[ $tool == must-read* ]] && continue
            log "$w: $tool, $mode (1 untimed + $n timed)"
            # The untimed run keeps its output: it is the one checked for groups.
            for ((r = 0; r <= n; r++)); do
                if [ "$mode" = warm ]; then
                    warm "$w"
                elif ! drop_caches; then
                    abandon_cold "$tool" "$w"
                    break
                fi
                outfile=$scratch/$w/$tool$suffix.timed
                [ "$r" = 0 ] && outfile=$scratch/$w/$tool$suffix.out
                time_run "$tool" "$w" "$mode" "$r" "$outfile" || break
            done
            rm -f "$scratch/$w/$tool$suffix.timed"
        done
    done
    after=$(fingerprint "$data/$w")
    if [ "$before" != "$after" ]; then
        echo "run.sh: the tree $w changed during the runs: a tool wrote into it" >&2
        exit 1
    fi
done

# The window against the console on the same tree, run for run: the two
# alternate, so load from other work falls on both alike.
if [ "$window" = yes ]; then
    : >"$window_results"
    for w in "${window_trees[@]}"; do
        make_tree "$w"
        mkdir -p "$scratch/$w"
        log "$w: window and pairwick-cli, alternately (1 warm-up + $runs timed each)"
        for ((r = 0; r <= runs; r++)); do
            for tool in cli window; do
                warm "$w"
                window_section_run "$tool" "$w" "$r"
            done
        done
    done
fi

# Anything a peer left in its working folder besides our own files.
stray=$(find "$scratch" -maxdepth 1 -mindepth 1 ! -name results.tsv ! -name window.tsv ! -name time.txt \
        ! -name stderr.txt ! -type d -printf '%f ')
run_modes=$(for mode in "${modes[@]}"; do [ -n "$mode" ] && printf '%s ' "$mode"; done; true)
elapsed=$(( $(date +%s) - started ))

versions=""
[ "$peers" = yes ] && versions="$(fdupes --version | sed -n 1p); $(jdupes --version | sed -n 1p | cut -d' ' -f1-2); rdfind $(rdfind -v | awk '{print $NF}'); rmlint $(rmlint --version 2>&1 | sed -n 1p | awk '{print $2}')"
report_options=()
[ "$peers" = yes ] || report_options+=(--no-peers)
[ "$window" = yes ] && report_options+=(--window "${window_trees[*]}" --collation "$collation")

python3 "$here/report.py" --data "$data" --scratch "$scratch" --runs "$runs" --big-runs "$big_runs" \
    --elapsed "$elapsed" --stray "$stray" --cores "$(nproc)" "${report_options[@]}" \
    --modes "$run_modes" --cold-note "$cold_note" \
    --commit "$(git -C "$root" rev-parse --short HEAD)$(git -C "$root" diff --quiet HEAD -- engine platform cli app || echo ' + local changes')" \
    --versions "$versions" \
    --load "$load_before / $(cut -d' ' -f1-3 /proc/loadavg)" \
    "${workloads[@]}" | if [ -n "$out" ]; then tee "$out"; else cat; fi
log "raw figures and outputs kept in $scratch"
if [ "$peers" = yes ] && [ -z "$run_modes" ]; then
    exit 1 # --cold-only where the cache cannot be dropped: nothing was measured
fi
[ "$failed" = no ] || exit 1 # a tool failed: the report names it
