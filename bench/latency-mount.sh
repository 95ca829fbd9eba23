#!/usr/bin/env bash
# Shows a folder read-only through a FUSE mount that answers every request
# (lookup, getattr, opendir, readdir, open, read, release, statfs...) a
# fixed latency late, with the kernel keeping no names or attributes, and
# counts what the kernel asked of it: a network share on one machine.
#
#   bench/latency-mount.sh [--latency-ms MS] [--direct-io] [--stats FILE] SOURCE MOUNTPOINT -- COMMAND [ARG...]
#       mounts, runs COMMAND, unmounts, and prints its time and the counters
#   bench/latency-mount.sh [--latency-ms MS] [--direct-io] SOURCE MOUNTPOINT
#       mounts and leaves the mount running in the background
#   bench/latency-mount.sh --unmount MOUNTPOINT
#       unmounts a mount made that way and prints its counters
#
# --latency-ms: added to every answer (default 2; decimals allowed: 0.5).
# --direct-io: every file opened with direct I/O, so each read reaches the
# mount with the reader's own size and offset (as sshfs -o direct_io); without
# it the kernel reads an open file through its page cache (readahead) but
# keeps nothing from one open to the next.
# The counters: requests by kind, requests (all kinds), busy_seconds (time
# with at least one request in flight), mean_in_flight (requests in flight,
# averaged over the busy time), most_in_flight, and the floor a reader could
# reach: requests x latency / bound, for 16 and 32 requests in flight.
#
# The mount program is pairwick-test-passthrough (tests/fuse): taken from
# $PAIRWICK_PASSTHROUGH, else the worktree's build/ (ninja -C build
# pairwick-test-passthrough). Needs /dev/fuse and fusermount3.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
passthrough=${PAIRWICK_PASSTHROUGH:-$root/build/tests/fuse/pairwick-test-passthrough}
state_root=${TMPDIR:-/tmp}/pairwick-latency-mounts

usage() { awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"; exit "${1:-2}"; }

latency_ms=2
direct=()
stats=""
unmount=""
folders=()
command=()
while [ $# -gt 0 ]; do
    case $1 in
        --latency-ms) latency_ms=$2; shift ;;
        --direct-io) direct=(--direct-io) ;;
        --stats) stats=$2; shift ;;
        --unmount) unmount=$2; shift ;;
        --) shift; command=("$@"); break ;;
        -h|--help) usage 0 ;;
        -*) echo "latency-mount.sh: unknown argument '$1'" >&2; usage ;;
        *) folders+=("$1") ;;
    esac
    shift
done

state_of() { echo "$state_root/$(realpath -m "$1" | md5sum | cut -c1-16)"; }
is_mounted() { awk -v m="$(realpath -m "$1")" '$2 == m { found = 1 } END { exit !found }' /proc/mounts; }

# The counters file, then the floor for two bounds on requests in flight.
print_counters() {
    local file=$1 latency=$2
    cat "$file"
    awk -v ms="$latency" '$1 == "requests" {
        printf "floor_seconds_16 %.3f\nfloor_seconds_32 %.3f\n", $2 * ms / 1000 / 16, $2 * ms / 1000 / 32 }' "$file"
}

# Unmounts and waits for the mount program to write its counters and end.
finish() {
    local mnt=$1 pid=$2
    fusermount3 -u "$mnt" 2>/dev/null || umount -l "$mnt" 2>/dev/null || true
    for _ in $(seq 100); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
    echo "latency-mount.sh: the mount program did not end; killing it" >&2
    kill "$pid" 2>/dev/null || true
}

if [ -n "$unmount" ]; then
    state=$(state_of "$unmount")
    [ -f "$state/pid" ] || { echo "latency-mount.sh: no latency mount at $unmount" >&2; exit 1; }
    finish "$unmount" "$(cat "$state/pid")"
    print_counters "$state/stats" "$(cat "$state/latency")"
    rm -rf "$state"
    exit 0
fi

[ ${#folders[@]} -eq 2 ] || usage
[ -x "$passthrough" ] || { echo "latency-mount.sh: $passthrough is missing (ninja -C build pairwick-test-passthrough, or set PAIRWICK_PASSTHROUGH)" >&2; exit 1; }
source_dir=${folders[0]} mnt=${folders[1]}
latency_us=$(awk -v ms="$latency_ms" 'BEGIN { printf "%d", ms * 1000 + 0.5 }')
[ "$latency_us" -gt 0 ] || { echo "latency-mount.sh: --latency-ms must be above 0" >&2; exit 2; }
is_mounted "$mnt" && { echo "latency-mount.sh: something is mounted at $mnt already" >&2; exit 1; }
mkdir -p "$mnt"
state=$(state_of "$mnt")
rm -rf "$state" && mkdir -p "$state"
echo "$latency_ms" >"$state/latency"
[ -n "$stats" ] || stats=$state/stats
[ -z "$stats" ] || [ "$stats" = "$state/stats" ] || ln -sf "$(realpath -m "$stats")" "$state/stats"

# Detached from this shell, so a mount left running outlives it.
setsid "$passthrough" "${direct[@]}" --latency-us="$latency_us" --stats="$(realpath -m "$stats")" \
    "$source_dir" "$mnt" </dev/null >"$state/log" 2>&1 &
pid=$!
echo "$pid" >"$state/pid"
# Watches /proc/mounts rather than the mount point, which would cost requests.
for _ in $(seq 100); do
    is_mounted "$mnt" && break
    kill -0 "$pid" 2>/dev/null || { echo "latency-mount.sh: the mount failed: $(cat "$state/log")" >&2; exit 1; }
    sleep 0.05
done
is_mounted "$mnt" || { echo "latency-mount.sh: not mounted within 5 s" >&2; finish "$mnt" "$pid"; exit 1; }

if [ ${#command[@]} -eq 0 ]; then
    echo "latency mount at $mnt ($latency_ms ms a request); end it with: $0 --unmount $mnt"
    exit 0
fi
started=$(date +%s.%N)
status=0
"${command[@]}" || status=$?
ended=$(date +%s.%N)
finish "$mnt" "$pid"
awk -v a="$started" -v b="$ended" 'BEGIN { printf "seconds %.3f\n", b - a }'
print_counters "$stats" "$latency_ms"
rm -rf "$state"
exit $status
