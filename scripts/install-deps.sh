#!/usr/bin/env bash
# Installs the Debian packages Pairwick needs to build, run and test, when
# any is missing. Run as root (or with sudo available).
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    libgtest-dev libgmock-dev
    qt6-base-dev qt6-base-dev-tools libgl-dev libegl-dev libxkbcommon-dev
    qt6-svg-dev qt6-image-formats-plugins
    qt6-translations-l10n libicu-dev liburing-dev
    fonts-noto-cjk
    fuse3 libfuse3-dev
    libglib2.0-bin
    dosfstools
)
# `gio trash --list` and `--restore`, which a window test uses to read the
# trash back, need the trash backend of gvfs and a session bus of the test's
# own (dbus-run-session); scripts/test.sh asks for them. Where they are
# missing, that test skips, saying why.
if [ "${PAIRWICK_WITH_GVFS:-0}" = 1 ]; then
    packages+=(gvfs dbus)
fi
# The benchmark also runs the window under a Japanese user locale, whose
# collation differs most from the C locale's.
bench_locales=()
if [ "${PAIRWICK_WITH_BENCH:-0}" = 1 ]; then
    packages+=(fdupes jdupes rdfind rmlint time locales)
    bench_locales=(ja_JP.UTF-8)
fi
if [ "${PAIRWICK_WITH_PACKAGING:-0}" = 1 ]; then
    packages+=(dpkg-dev fakeroot file scdoc lintian desktop-file-utils appstream man-db bash-completion)
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# locale -a spells ja_JP.UTF-8 as ja_JP.utf8.
for l in "${bench_locales[@]}"; do
    normalized=$(sed 's/UTF-8$/utf8/' <<<"$l")
    locale -a | grep -qx "$normalized" && continue
    echo "Generating the locale $l"
    $sudo sed -i "s/^# *\($l UTF-8\)/\1/" /etc/locale.gen
    $sudo locale-gen >/dev/null
done
