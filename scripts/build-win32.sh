#!/usr/bin/env bash
# Cross-builds the deliverables as 32-bit Windows DLLs (build-win32/vst/<Name>.dll), the Windows
# console host (build-win32/tools/host/torvo-host.exe) and the tests that run under Wine, with
# Debian's mingw-w64 i686 compiler. Installs what is missing first; the cross-built libraries
# (build-win32/third-party/) and JUCE's patched copy are made once per build tree.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps-win32.sh

jobs=$(nproc)
if [ "$jobs" -gt 8 ]; then jobs=8; fi

bash scripts/win32-third-party.sh build-win32/third-party
cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DTORVO_WIN32_THIRD_PARTY="$PWD/build-win32/third-party" >/dev/null
cmake --build build-win32 -j"$jobs"
