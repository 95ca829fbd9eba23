#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors, runs
# every test (the slow run over a real system tree, labelled "system", only
# here), then builds again under AddressSanitizer and
# UndefinedBehaviorSanitizer (without the benchmark tools) and runs the unit
# and window tests there, and once more under ThreadSanitizer for the same
# tests (the run's own threads live in the engine and the window).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
PAIRWICK_WITH_GVFS=1 "$root/scripts/install-deps.sh"

export QT_QPA_PLATFORM=offscreen
PAIRWICK_BUILD_DIR=$root/build "$root/scripts/build.sh" -DPAIRWICK_WERROR=ON
ctest --test-dir "$root/build" --output-on-failure -j 2

PAIRWICK_BUILD_DIR=$root/build-sanitize PAIRWICK_BUILD_TYPE=Debug "$root/scripts/build.sh" \
    -DPAIRWICK_WERROR=ON -DPAIRWICK_SANITIZE=ON -DPAIRWICK_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$root/build-sanitize" --output-on-failure -j 2 -L 'unit|windows'

# Qt is not built with ThreadSanitizer: the suppressions file says what it
# cannot see through, and why.
PAIRWICK_BUILD_DIR=$root/build-threads PAIRWICK_BUILD_TYPE=Debug "$root/scripts/build.sh" \
    -DPAIRWICK_WERROR=ON -DPAIRWICK_SANITIZE_THREADS=ON -DPAIRWICK_BUILD_BENCH=OFF
TSAN_OPTIONS="halt_on_error=1 suppressions=$root/tests/thread-sanitizer.supp" \
    ctest --test-dir "$root/build-threads" --output-on-failure -j 2 -L 'unit|windows'
