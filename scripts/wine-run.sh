#!/usr/bin/env bash
# Runs a Windows program of build-win32/ under Wine, for ctest (the Windows tests' emulator) and
# scripts/test-win32.sh: never longer than TORVO_WINE_TIMEOUT seconds (default 300), then TERM,
# KILL 10 s later. Uses the environment's WINEPREFIX, WINEARCH and WINEDEBUG.
exec timeout -k 10 "${TORVO_WINE_TIMEOUT:-300}" wine "$@"
