#!/usr/bin/env bash
# Makes the import folder of the two-folder benchmarks from a library: a
# copy of every fourth top folder of the library, in name order, then every
# ninth file changed (one byte in the middle), every eleventh removed, and
# 200 files added. IMPORT.stamp says where it came from.
#
#   bench/make-import.sh LIBRARY IMPORT
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: bench/make-import.sh LIBRARY IMPORT" >&2; exit 2; }
library=$1 import=$2

rm -rf "$import" "$import.partial" "$import.stamp"
mkdir -p "$import.partial"
find "$library" -mindepth 1 -maxdepth 1 -printf '%f\n' | LC_ALL=C sort | awk 'NR % 4 == 1' |
    while IFS= read -r name; do cp -a --one-file-system "$library/$name" "$import.partial/"; done
python3 - "$import.partial" <<'EOF'
import os, sys
top = sys.argv[1]
files = sorted(os.path.join(d, f) for d, _, names in os.walk(top) for f in names
               if os.path.isfile(os.path.join(d, f)) and not os.path.islink(os.path.join(d, f)))
for i, path in enumerate(files):
    if i % 11 == 5:
        os.remove(path)
    elif i % 9 == 4 and os.path.getsize(path) > 0:
        os.chmod(path, 0o644)
        with open(path, "r+b") as f:
            f.seek(os.path.getsize(path) // 2)
            b = f.read(1)
            f.seek(-1, 1)
            f.write(bytes([b[0] ^ 0x20]))
for i in range(200):
    with open(os.path.join(top, f"added-{i}.txt"), "w") as f:
        f.write(f"a file added to the import folder, number {i}\n")
EOF
mv "$import.partial" "$import"
echo "from $library, $(date -u +%F)" >"$import.stamp"
