#!/usr/bin/env bash
# Builds the Debian package in build-package/ (or $PAIRWICK_PACKAGE_DIR),
# installs it on this machine with apt-get, and checks it as a user would
# meet it: both programs from the PATH, the -0 and --json listings of names
# that no line format survives, the desktop entry, the AppStream metainfo,
# the manual pages, and lintian (errors fail, warnings are shown).
# Run as root, or as a user who can sudo.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PAIRWICK_PACKAGE_DIR:-$root/build-package}
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

fail() {
    echo "package-test: $*" >&2
    exit 1
}

PAIRWICK_WITH_PACKAGING=1 "$root/scripts/install-deps.sh"

echo "== Building the package in $build"
# Debian's hardening flags, as a build of a Debian package gets them.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# Given on the command line, not in the environment, so that they also
# reach a build folder configured before.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPAIRWICK_BUILD_TESTS=OFF -DPAIRWICK_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$build" -j "${PAIRWICK_JOBS:-2}"
rm -f "$build"/pairwick_*.deb
(cd "$build" && cpack -G DEB >cpack.log 2>&1) || { cat "$build/cpack.log" >&2; fail "cpack failed"; }
debs=("$build"/pairwick_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one package in $build, found: ${debs[*]}"
deb=${debs[0]}
echo "Built $(basename "$deb")"
dpkg-deb --field "$deb" Depends

echo "== lintian"
lintian --fail-on error "$deb" || fail "lintian reported errors"

echo "== Installing it with apt-get"
$sudo apt-get update -qq
# --reinstall: a package of the same version from an earlier run may be there.
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --reinstall "$deb" >/dev/null
for program in pairwick pairwick-cli; do
    [ "$(command -v "$program")" = "/usr/bin/$program" ] || fail "$program is not /usr/bin/$program on the PATH"
done
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ "$(pairwick-cli --version)" = "pairwick-cli $version" ] || fail "pairwick-cli --version: $(pairwick-cli --version)"
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY pairwick --version)" = "pairwick $version" ] || fail "pairwick --version without a display"
pairwick-cli --version

echo "== Listings of names with a newline and bytes that are not UTF-8"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fixture=$work/tree
(
    mkdir -p "$fixture/sub/deeper"
    cd "$fixture"
    # Group 1 starts in the folder itself and group 2 only in sub/, so the
    # group order does not depend on how a folder lists its entries.
    printf 'same\n' >"$(printf 'a\nb')"
    printf 'same\n' >"$(printf 'sub/\377-x')"
    printf 'other!!' >"$(printf 'sub/new\nline\376')"
    printf 'other!!' >sub/deeper/plain
    printf 'lonely' >lonely
    : >empty
    : >sub/empty
)
run_cli() {
    (cd "$fixture" && pairwick-cli -r "$@" .)
}

run_cli -0 >"$work/null" || fail "pairwick-cli -r -0 failed"
printf './a\nb\0./sub/\377-x\0\0./sub/new\nline\376\0./sub/deeper/plain\0\0' >"$work/null-expected"
cmp "$work/null" "$work/null-expected" || fail "the -0 listing is not the expected groups"

run_cli --json >"$work/json" || fail "pairwick-cli -r --json failed"
{
    printf '{"groups":[\n'
    printf '{"size":5,"members":[{"path":"./a\\nb"},{"path":"./sub/\357\277\275-x","path_base64":"Li9zdWIv/y14"}]},\n'
    printf '{"size":7,"members":[{"path":"./sub/new\\nline\357\277\275","path_base64":"Li9zdWIvbmV3CmxpbmX+"},{"path":"./sub/deeper/plain"}]}\n'
    printf ']}\n'
} >"$work/json-expected"
cmp "$work/json" "$work/json-expected" || {
    diff <(cat -A "$work/json-expected") <(cat -A "$work/json") >&2 || true
    fail "the --json listing is not the expected groups"
}
echo "Both listings hold exactly the expected groups"

echo "== Desktop entry, metainfo, icons, manual pages, completion"
desktop-file-validate /usr/share/applications/pairwick.desktop || fail "desktop-file-validate"
appstreamcli validate --no-net /usr/share/metainfo/org.orvane.Pairwick.metainfo.xml || fail "appstreamcli validate"
for size in 16 32 48 256; do
    [ -f "/usr/share/icons/hicolor/${size}x${size}/apps/pairwick.png" ] || fail "no ${size}px icon"
done
[ -f /usr/share/icons/hicolor/scalable/apps/pairwick.svg ] || fail "no scalable icon"
[ -f /usr/share/doc/pairwick/copyright ] || fail "no copyright file"
grep -qx 'License: Expat' /usr/share/doc/pairwick/copyright || fail "the copyright file does not say MIT (Expat)"
grep -q '<project_license>MIT</project_license>' /usr/share/metainfo/org.orvane.Pairwick.metainfo.xml \
    || fail "the metainfo does not say MIT"
dpkg-query -W -f='${Recommends}\n' pairwick | grep -q fonts-noto-color-emoji \
    || fail "the package does not recommend the colour emoji font"
dpkg-query -W -f='${Recommends}\n' pairwick | grep -q xdg-utils \
    || fail "the package does not recommend the desktop's opener (xdg-utils)"
[ -f /usr/share/bash-completion/completions/pairwick-cli ] || fail "no bash completion"
# What the completion offers after the words typed so far, in the fixture.
complete_after() {
    (
        cd "$fixture"
        # shellcheck disable=SC1091
        source /usr/share/bash-completion/bash_completion
        COMP_WORDS=(pairwick-cli "$@")
        COMP_CWORD=$#
        COMP_LINE="${COMP_WORDS[*]}"
        COMP_POINT=${#COMP_LINE}
        _completion_loader pairwick-cli
        "$(complete -p pairwick-cli | sed 's/.*-F \([^ ]*\) .*/\1/')" pairwick-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        echo "${COMPREPLY[*]}"
    )
}
[ "$(complete_after --js)" = "--json" ] || fail "completion of --js: $(complete_after --js)"
[ "$(complete_after -r "")" = "sub" ] || fail "completion of a folder: $(complete_after -r "")"
for page in pairwick-cli pairwick; do
    man -w "$page" || fail "man does not find $page(1)"
done
MANWIDTH=80 man pairwick-cli 2>/dev/null | grep -q "EXIT STATUS" || fail "man pairwick-cli does not show the page"

echo "package-test: all checks passed"
