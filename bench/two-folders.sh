#!/usr/bin/env bash
# Two-folder benchmark: "which files of this folder already have a copy in
# my library, and which do not?" A library (a real tree, only read) and an
# import folder made from a copy of every fourth of its top folders, with
# files changed (one byte in the middle), removed and added. pairwick-cli
# over both folders (the groups across them, and --only-in-2) side by side
# with peers that can match across two sets when their groups over both
# folders are filtered to those with a member in each: jdupes, fdupes and
# rmlint. Every peer's groups across the folders, and the files of the
# import folder in none of them, are held against pairwick's. Prints a
# markdown report.
#
#   bench/two-folders.sh [--runs N] [--library DIR] [--out FILE]
#
# The import folder goes to $PAIRWICK_BENCH_DATA (default /work/bench-data)
# and is made once per library; remove it to have it made anew. Every run
# starts from a warm page cache (both trees read beforehand).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
# A release build of its own per checkout: the side-by-side benchmark keeps
# its own in /tmp/build-bench.
build=${PAIRWICK_BENCH_BUILD:-/tmp/build-bench-two-folders-$(md5sum <<<"$root" | cut -c1-8)}
data=${PAIRWICK_BENCH_DATA:-/work/bench-data}
library=/usr/share/doc
runs=3
out=""

usage() { awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"; exit "${1:-2}"; }
while [ $# -gt 0 ]; do
    case $1 in
        --runs) runs=$2; shift ;;
        --library) library=$(cd "$2" && pwd); shift ;;
        --out) out=$2; shift ;;
        -h|--help) usage 0 ;;
        *) echo "two-folders.sh: unknown argument '$1'" >&2; usage ;;
    esac
    shift
done

for tool in /usr/bin/time python3 cmake ninja jdupes fdupes rmlint; do
    command -v "$tool" >/dev/null || { echo "two-folders.sh: $tool is missing (PAIRWICK_WITH_BENCH=1 scripts/install-deps.sh)" >&2; exit 1; }
done
log() { printf '[%(%H:%M:%S)T] %s\n' -1 "$*" >&2; }

log "building into $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPAIRWICK_BUILD_APP=OFF -DPAIRWICK_BUILD_TESTS=OFF >/dev/null
ninja -C "$build" -j2 pairwick-cli >/dev/null
cli=$build/cli/pairwick-cli

# The import folder (bench/make-import.sh), made once per library.
import=$data/two-folders-import-$(tr / _ <<<"$library")
if [ ! -f "$import.stamp" ] || [ ! -d "$import" ]; then
    log "making $import from $library"
    "$here/make-import.sh" "$library" "$import"
fi

scratch=$(mktemp -d /tmp/pairwick-two-folders.XXXXXX)
cd "$scratch"

set_command() {
    case $1 in
        pairwick) cmd=("$cli" -r "$library" "$import") ;;
        pairwick-only-in-2) cmd=("$cli" -r --only-in-2 "$library" "$import") ;;
        jdupes) cmd=(jdupes -r -q "$library" "$import") ;;
        fdupes) cmd=(fdupes -r -q "$library" "$import") ;;
        rmlint) cmd=(rmlint -T df -o "fdupes:$scratch/rmlint.groups" "$library" "$import") ;;
    esac
}

warm() { find "$library" "$import" -type f -exec cat {} + >/dev/null 2>&1 || true; }

tools=(pairwick pairwick-only-in-2 jdupes fdupes rmlint)
: >"$scratch/times.tsv"
for tool in "${tools[@]}"; do
    log "$tool (1 untimed + $runs timed)"
    for ((r = 0; r <= runs; r++)); do
        warm
        set_command "$tool"
        output=$scratch/$tool.out
        [ "$r" = 0 ] || output=/dev/null
        t0=$(date +%s%N)
        status=0
        /usr/bin/time -f '%U %S %M' -o "$scratch/time.txt" "${cmd[@]}" >"$output" 2>"$scratch/$tool.err" || status=$?
        t1=$(date +%s%N)
        # pairwick-cli says 5 when some entries could not be read (files
        # of the library this user may not read): still a completed run.
        if [ "$status" != 0 ] && ! { [[ $tool == pairwick* ]] && [ "$status" = 5 ]; }; then
            log "$tool failed (exit $status)"; head -3 "$scratch/$tool.err" >&2; exit 1
        fi
        [ "$r" = 0 ] && continue
        read -r user sys rss <"$scratch/time.txt"
        printf '%s\t%s\t%s\t%s\t%s\n' "$tool" "$(( (t1 - t0) / 1000000 ))" "$user" "$sys" "$rss" >>"$scratch/times.tsv"
    done
done
[ -f "$scratch/rmlint.groups" ] && cp "$scratch/rmlint.groups" "$scratch/rmlint.out"

python3 - "$scratch" "$library" "$import" "$runs" "$(nproc)" "$(git -C "$root" rev-parse --short HEAD)" \
    "$(jdupes --version | sed -n 1p | cut -d' ' -f1-2); $(fdupes --version | sed -n 1p); rmlint $(rmlint --version 2>&1 | sed -n 1p | awk '{print $2}')" <<'EOF' |
import os, statistics, sys
scratch, library, imp, runs, cores, commit, versions = sys.argv[1:8]
lib_prefix, imp_prefix = library.rstrip("/") + "/", imp.rstrip("/") + "/"

def groups(name):
    text = open(os.path.join(scratch, name + ".out"), "rb").read().decode("utf-8", "surrogateescape")
    found, current = [], []
    for line in text.split("\n"):
        if line:
            current.append(line)
        elif current:
            found.append(current)
            current = []
    if current:
        found.append(current)
    return found

def across(found):
    # A peer's group over both folders, cut to a group across them: the
    # members of each folder, kept only when both have one.
    kept = set()
    for group in found:
        first = sorted(p for p in group if p.startswith(lib_prefix))
        second = sorted(p for p in group if p.startswith(imp_prefix))
        if first and second:
            kept.add((tuple(first), tuple(second)))
    return kept

def import_files():
    files = set()
    for d, _, names in os.walk(imp):
        for f in names:
            p = os.path.join(d, f)
            if os.path.isfile(p) and not os.path.islink(p) and os.path.getsize(p) > 0:
                files.add(p)
    return files

times = {}
for line in open(os.path.join(scratch, "times.tsv")):
    tool, wall, user, system, rss = line.split("\t")
    times.setdefault(tool, []).append((int(wall) / 1000, float(user) + float(system), int(rss) / 1024))

ours = across(groups("pairwick"))
only_in_2 = set(open(os.path.join(scratch, "pairwick-only-in-2.out"), "rb").read().decode("utf-8", "surrogateescape").split("\n")) - {""}
all_import = import_files()
print("## Two folders: a library and a changed copy of part of it\n")
print(f"Library {library} (only read); import folder {imp}: every fourth top folder copied, every ninth file")
print(f"changed in its middle byte, every eleventh removed, 200 added. Warm page cache, {runs} timed runs")
print(f"after one untimed, median shown. {cores} cores, commit {commit}; {versions}.\n")
print(f"pairwick: {len(ours)} groups across the folders, {len(only_in_2)} files only in the import folder.\n")
print("| tool | wall (s) | CPU (s) | peak RSS (MiB) | groups across | same as pairwick's | files in no group across |")
print("|---|---|---|---|---|---|---|")
for tool in ["pairwick", "pairwick-only-in-2", "jdupes", "fdupes", "rmlint"]:
    rows = times.get(tool, [])
    wall = statistics.median(r[0] for r in rows)
    cpu = statistics.median(r[1] for r in rows)
    rss = statistics.median(r[2] for r in rows)
    if tool == "pairwick-only-in-2":
        print(f"| {tool} | {wall:.2f} | {cpu:.2f} | {rss:.1f} | | | {len(only_in_2)} |")
        continue
    theirs = ours if tool == "pairwick" else across(groups(tool))
    in_group = {p for _, second in theirs for p in second}
    alone = all_import - in_group
    same = "yes" if theirs == ours else f"no: {len(theirs - ours)} more, {len(ours - theirs)} missing"
    alone_note = f"{len(alone)}" + ("" if alone == only_in_2 else f" (differs from --only-in-2 by {len(alone ^ only_in_2)})")
    print(f"| {tool} | {wall:.2f} | {cpu:.2f} | {rss:.1f} | {len(theirs)} | {same} | {alone_note} |")
EOF
    if [ -n "$out" ]; then tee "$out"; else cat; fi
log "raw figures and outputs kept in $scratch"
