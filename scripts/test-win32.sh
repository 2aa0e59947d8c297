#!/usr/bin/env bash
# Builds the 32-bit Windows DLLs (scripts/build-win32.sh) and runs their tests under Wine: the
# DLLs' shape, the end-to-end tests shared with the Linux build, a comparison of every
# deliverable's session with the Linux build's (build/, whose e2e_tests write it; built here
# when missing), the MIDI port lists, editors in a Win32 host window, the console host, and the
# hostile host's cases that exist on Windows (FreeLibrary and the process's end with instances
# and editors still open).
# Wine runs in a throwaway 32-bit prefix (build-win32/wine-prefix, made anew every run and
# removed at the end) on an Xvfb server with a window manager, every Wine call under a timeout.
# A smoke test of the Windows build, not proof that every Windows host is served.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$(date +%s)

bash scripts/install-deps-win32.sh --tests
bash scripts/build-win32.sh

jobs=$(nproc)
if [ "$jobs" -gt 8 ]; then jobs=8; fi

echo "== the Linux build's reference sessions"
bash scripts/install-deps.sh --tests
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORVO_BUILD_TESTS=ON -DTORVO_BUILD_BENCH=ON >/dev/null
fi
cmake --build build -j"$jobs" --target e2e_tests >/dev/null
build/tests/e2e_tests --gtest_filter='CrossBuildReference.*' --gtest_brief=1

prefix="$PWD/build-win32/wine-prefix"
export WINEPREFIX="$prefix" WINEARCH=win32 WINEDEBUG=-all
# Wine's own dialogs and Mono/Gecko installers would wait for a person.
export WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=""

source scripts/services.sh
cleanup() {
  timeout 30 wineserver -k 2>/dev/null || true
  rm -rf "$prefix"
  stop_services
}
trap cleanup EXIT
rm -rf "$prefix"

echo "== a fresh 32-bit Wine prefix"
timeout 180 wineboot -i
timeout 120 wineserver -w
timeout 60 wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null
timeout 60 wineserver -w

start_xvfb_with_wm
export DISPLAY="$TORVO_WM_DISPLAY"

echo "== tests under Wine"
ctest --test-dir build-win32 -j"$jobs" --output-on-failure
echo "Windows tests passed in $(($(date +%s) - started)) s"
