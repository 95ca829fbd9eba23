#!/usr/bin/env bash
# What a listing costs when standard output is a pipe: pairwick-cli -r with
# its output to a file and through a pipe to cat, beside another build of
# pairwick-cli (today's, say), runs interleaved. The trees: one made here
# whose listing is large beside its run (one group of 200,000 one-byte files
# with names of 186 bytes: about 45 MB of listing), and any bench trees
# named. Prints medians: wall time of the whole pipeline, CPU time of
# pairwick-cli (its processes together).
#
#   bench/output-pipe.sh --against OTHER-CLI [--runs N] [TREE...]
#
# This checkout's pairwick-cli is taken from $PAIRWICK_BUILD_DIR (default
# build/). The large tree goes to $PAIRWICK_BENCH_DATA/long-listing (default
# /work/bench-data) and is made once.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
data=${PAIRWICK_BENCH_DATA:-/work/bench-data}
ours=${PAIRWICK_BUILD_DIR:-$root/build}/cli/pairwick-cli
against=""
runs=7
trees=()

usage() { awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"; exit "${1:-2}"; }
while [ $# -gt 0 ]; do
    case $1 in
        --against) against=$2; shift ;;
        --runs) runs=$2; shift ;;
        -h|--help) usage 0 ;;
        -*) echo "output-pipe.sh: unknown argument '$1'" >&2; usage ;;
        *) trees+=("$1") ;;
    esac
    shift
done
[ -n "$against" ] || usage
[ -x "$ours" ] || { echo "output-pipe.sh: no $ours (build first)" >&2; exit 1; }

long=$data/long-listing
if [ ! -f "$long.done" ]; then
    echo "making $long" >&2
    rm -rf "$long"
    mkdir -p "$long"
    python3 - "$long" <<'EOF'
import os, sys
base = sys.argv[1]
pad = "n" * 180
for folder in range(200):
    path = os.path.join(base, "folder%03d" % folder)
    os.mkdir(path)
    for i in range(1000):
        with open(os.path.join(path, "%s%06d" % (pad, i)), "wb") as f:
            f.write(b"x")
EOF
    touch "$long.done"
fi
trees=("$long" "${trees[@]}")

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# One run: "wall_ms cpu_s" of pairwick-cli -r TREE, its output to a file or
# through a pipe.
one_run() {
    local cli=$1 tree=$2 how=$3 start end
    start=$(date +%s%N)
    if [ "$how" = file ]; then
        /usr/bin/time -f '%U %S' -o "$scratch/time" "$cli" -r "$tree" >"$scratch/out"
    else
        /usr/bin/time -f '%U %S' -o "$scratch/time" "$cli" -r "$tree" | cat >"$scratch/out"
    fi
    end=$(date +%s%N)
    awk -v wall=$(( (end - start) / 1000000 )) '{ printf "%d %.3f\n", wall, $1 + $2 }' "$scratch/time"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "| Tree | Output | Wall: other → this (ms) | CPU: other → this (s) |"
echo "|---|---|---|---|"
for tree in "${trees[@]}"; do
    "$ours" -r "$tree" >/dev/null  # warm the page cache
    for how in file pipe; do
        : >"$scratch/other"
        : >"$scratch/this"
        for ((i = 0; i < runs; i++)); do
            one_run "$against" "$tree" "$how" >>"$scratch/other"
            one_run "$ours" "$tree" "$how" >>"$scratch/this"
        done
        printf '| %s | %s | %s → %s | %s → %s |\n' "$(basename "$tree")" "$how" \
            "$(cut -d' ' -f1 "$scratch/other" | median)" "$(cut -d' ' -f1 "$scratch/this" | median)" \
            "$(cut -d' ' -f2 "$scratch/other" | median)" "$(cut -d' ' -f2 "$scratch/this" | median)"
    done
done
