#!/usr/bin/env bash
# Installs what is missing, builds, and opens Pairwick's window on the
# folders given (nothing starts until Detect). With no display, says so and
# runs the console front end on the given folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$root/build/app/pairwick" ]; then
    exec "$root/build/app/pairwick" "$@"
fi
echo "No display found: running the console front end instead (pairwick-cli -r ${1:-.})." >&2
exec "$root/build/cli/pairwick-cli" -r -- "${1:-.}"
