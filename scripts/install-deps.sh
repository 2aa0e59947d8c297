#!/usr/bin/env bash
# Installs what the build (with --tests, also the tests; with --hosts, also the real hosts that
# scripts/test-hosts.sh drives) needs on Debian 12, and nothing a machine already has.
# Non-interactive; uses sudo when not run as root.
set -euo pipefail

want_tests=0
want_hosts=0
for arg in "$@"; do
  case "$arg" in
    --tests) want_tests=1 ;;
    --hosts) want_hosts=1 ;;
    *) echo "usage: install-deps.sh [--tests] [--hosts]" >&2; exit 2 ;;
  esac
done

build_packages=(
  cmake g++ pkg-config
  juce-modules-source-data
  libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxtst-dev
  libfreetype-dev libpng-dev libjpeg-dev zlib1g-dev
  libsndfile1-dev
)
# One apt command for these three: librtmidi-dev alone pulls the JACK1 headers, which a later
# jackd2 install would remove again together with librtmidi-dev.
midi_packages=(librtmidi-dev libjack-jackd2-dev jackd2)
# evilwm: a small window manager for the editor tests' second X server; x11-utils for xprop;
# a font for the editors' labels in the screenshots the tests check.
# clang-14 and libclang-rt-14-dev (libFuzzer's runtime) build the fuzz targets in build-fuzz/.
test_packages=(libgtest-dev libbenchmark-dev xvfb xauth evilwm x11-utils fonts-dejavu-core clang-14 libclang-rt-14-dev)
# Qtractor's plug-in scanner, Ardour 7's scanner and its headless Lua session tool.
host_packages=(qtractor ardour)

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

updated=0
install() {
  [ $# -eq 0 ] && return 0
  if [ $updated -eq 0 ]; then
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    updated=1
  fi
  echo "installing: $*"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$@" >/dev/null
}

packages=("${build_packages[@]}")
[ $want_tests -eq 1 ] && packages+=("${test_packages[@]}")
[ $want_hosts -eq 1 ] && packages+=("${host_packages[@]}")
# shellcheck disable=SC2046
install $(missing "${packages[@]}")
# shellcheck disable=SC2046
install $(missing "${midi_packages[@]}")
