#!/usr/bin/env bash
# Holds pairwick-cli's groups against a reference made with other tools
# (find and sha256sum), under every condition a reader must survive:
#
#   bench/exactness.sh [--cli PATH] [TREE]     (TREE: /usr by default)
#
# The runs: as is; with 32 descriptors (ulimit -n 32); on one CPU (taskset);
# with io_uring refused (sysctl kernel.io_uring_disabled=2, root only, put
# back afterwards). Each must exit 0 and give groups that agree with the
# reference: every group one content (size and SHA-256), no file in two
# groups, no two names of one file in one group, and every content that
# two or more distinct files share found, with all those files (a hard
# link of a member is the same file and may stay outside). Prints one line
# a run and exits 1 if any disagrees.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cli=$here/../build/cli/pairwick-cli
if [ "${1:-}" = --cli ]; then
    cli=$2
    shift 2
fi
tree=${1:-/usr}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every non-empty regular file whose size another shares: size, device,
# inode, SHA-256 and path, NUL-separated records.
find "$tree" -type f -size +0 -printf '%s\t%D\t%i\t%p\0' >"$work/all"
python3 - "$work/all" "$work/candidates" <<'PY'
import sys, collections
records = open(sys.argv[1], 'rb').read().split(b'\0')[:-1]
by_size = collections.Counter(r.split(b'\t', 1)[0] for r in records)
with open(sys.argv[2], 'wb') as out:
    for r in records:
        if by_size[r.split(b'\t', 1)[0]] > 1:
            out.write(r + b'\0')
PY
tr '\0' '\n' <"$work/candidates" | cut -f4- | tr '\n' '\0' | xargs -0 -r sha256sum -z >"$work/hashes" 2>/dev/null || true

check() {
    python3 - "$work/candidates" "$work/hashes" "$1" <<'PY'
import sys, collections
cand = {}
for r in open(sys.argv[1], 'rb').read().split(b'\0')[:-1]:
    size, dev, ino, path = r.split(b'\t', 3)
    cand[path] = (int(size), dev, ino)
digest = {}
for r in open(sys.argv[2], 'rb').read().split(b'\0')[:-1]:
    h, path = r.split(b'  ', 1)
    digest[path] = h
groups = [g.split(b'\0') for g in open(sys.argv[3], 'rb').read().split(b'\0\0') if g.strip(b'\0')]
groups = [[p for p in g if p] for g in groups]
problems = []
seen = set()
content_files = collections.defaultdict(set)   # content -> distinct files in groups
for g in groups:
    contents = {(cand.get(p, (None,))[0], digest.get(p)) for p in g}
    if len(contents) != 1 or None in next(iter(contents)):
        problems.append(b'group of mixed or unknown contents: ' + g[0])
    files = [cand[p][1:] for p in g if p in cand]
    if len(set(files)) != len(files):
        problems.append(b'two names of one file in a group: ' + g[0])
    for p in g:
        if p in seen:
            problems.append(b'in two groups: ' + p)
        seen.add(p)
    content_files[next(iter(contents))].update(files)
expected = collections.defaultdict(set)
for p, (size, dev, ino) in cand.items():
    if p in digest:
        expected[(size, digest[p])].add((dev, ino))
expected = {c: f for c, f in expected.items() if len(f) > 1}
for c, files in expected.items():
    if content_files.get(c, set()) != files:
        problems.append(('content shared by %d files, %d of them grouped' % (len(files), len(content_files.get(c, set())))).encode())
for c in content_files:
    if c not in expected:
        problems.append(b'a group of a content no two files share')
print('%d groups, %d paths, %d problems' % (len(groups), len(seen), len(problems)))
for p in problems[:10]:
    print('  ' + p.decode('utf-8', 'replace'))
sys.exit(1 if problems else 0)
PY
}

failed=0
run() {
    local name=$1
    shift
    local status=0
    "$@" "$cli" -r -0 "$tree" >"$work/out" 2>"$work/err" || status=$?
    printf '%-22s exit %d, ' "$name" "$status"
    if [ "$status" -ne 0 ]; then
        echo "stderr: $(head -c 300 "$work/err")"
        failed=1
        return
    fi
    check "$work/out" || failed=1
}

run "as is" env
run "ulimit -n 32" bash -c 'ulimit -n 32 && exec "$@"' limited
run "one CPU" taskset -c 0
if [ "$(id -u)" = 0 ] && [ -e /proc/sys/kernel/io_uring_disabled ]; then
    was=$(cat /proc/sys/kernel/io_uring_disabled)
    echo 2 >/proc/sys/kernel/io_uring_disabled
    run "io_uring refused" env
    echo "$was" >/proc/sys/kernel/io_uring_disabled
else
    echo "io_uring refused       not run: needs root and kernel.io_uring_disabled"
fi
exit $failed
