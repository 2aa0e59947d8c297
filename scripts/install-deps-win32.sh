#!/usr/bin/env bash
# Installs what the 32-bit Windows build needs on Debian 12 (the mingw-w64 i686 compiler, zlib
# for it, GoogleTest's sources, dpkg-dev for apt-get source) and, with --tests, what its tests
# under Wine need (32-bit Wine with 32-bit GL, which JUCE's display code wants, and an X server
# with a window manager). Nothing a machine already has; non-interactive; sudo when not root.
set -euo pipefail

want_tests=0
[ "${1:-}" = "--tests" ] && want_tests=1

build_packages=(cmake g++-mingw-w64-i686-posix libz-mingw-w64-dev googletest dpkg-dev patch juce-modules-source-data)
# wine32:i386 runs the 32-bit programs; without libgl1:i386 and friends JUCE dereferences a null
# DXGI factory under Wine. evilwm: without a window manager, Wine waits two seconds for every
# top-level window it hides or destroys.
test_packages=(wine wine32:i386 wine64 libgl1:i386 libglx-mesa0:i386 libgl1-mesa-dri:i386 xvfb xauth evilwm x11-utils)

missing() {
  local p out=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || out+=("$p")
  done
  echo "${out[@]:-}"
}

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

packages=("${build_packages[@]}")
[ $want_tests -eq 1 ] && packages+=("${test_packages[@]}")
# shellcheck disable=SC2207
wanted=($(missing "${packages[@]}"))
[ ${#wanted[@]} -eq 0 ] && exit 0
if [ $want_tests -eq 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  as_root dpkg --add-architecture i386
fi
as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
echo "installing: ${wanted[*]}"
as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${wanted[@]}" >/dev/null
