#!/usr/bin/env bash
# Installs the Debian packages Pairwick needs to build, run and test, when
# any is missing. Run as root (or with sudo available).
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    libgtest-dev libgmock-dev
    qt6-base-dev qt6-base-dev-tools libgl-dev libegl-dev libxkbcommon-dev
    qt6-svg-dev qt6-image-formats-plugins
    qt6-translations-l10n
    fonts-noto-cjk
)
if [ "${PAIRWICK_WITH_BENCH:-0}" = 1 ]; then
    packages+=(fdupes jdupes rdfind rmlint time)
fi
if [ "${PAIRWICK_WITH_PACKAGING:-0}" = 1 ]; then
    packages+=(dpkg-dev fakeroot file scdoc lintian desktop-file-utils appstream man-db bash-completion)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
