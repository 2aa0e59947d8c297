#!/usr/bin/env bash
# Runs one test program with a JACK server of its own:
#   scripts/with-jack-server.sh PROGRAM [ARGS...]
# ctest starts every test that opens JACK clients through this (torvo_jack_tests in
# cmake/Torvo.cmake makes it the programs' launcher), so a server that one test breaks fails
# that test alone and nothing after it; by hand it runs a test program the same way.
#
# Where the kernel allows it (root, or an unprivileged user namespace), the program and its
# server run in a mount namespace of their own with a private /dev/shm. JACK keeps its server
# registry (8 slots for the whole machine), its segments, semaphores and sockets there, so
# servers of parallel tests cannot see each other nor use up the machine's slots, and whatever
# a killed server leaves behind goes with the namespace. Where unshare is refused, the server
# runs under a unique name in the machine's /dev/shm and is stopped as scripts/services.sh does
# (JACK tests should then run one at a time; scripts/test.sh does so).
# TORVO_JACK_NAMESPACE=none forces that second way.
#
# Listing a program's tests (gtest's --gtest_list_tests, at build time) starts no server.
# TORVO_STACKS_AFTER=SECONDS: a program still running after that long has the stacks of all its
# threads printed (gdb), once, and goes on; for finding where a test hangs before ctest's timeout
# kills it without a word (scripts/test-under-load.sh sets it).
set -u

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=services.sh
source "$here/services.sh"

if [ $# -eq 0 ]; then
  echo "usage: $0 PROGRAM [ARGS...]" >&2
  exit 2
fi
for arg in "$@"; do
  if [ "$arg" = --gtest_list_tests ]; then exec "$@"; fi
done

case "${TORVO_JACK_NAMESPACE:-}" in
  "")
    if flags=$(jack_namespace_flags); then
      # shellcheck disable=SC2086
      TORVO_JACK_NAMESPACE=entered exec unshare $flags --propagation private -- bash "$0" "$@"
    fi
    ;;
  entered)
    if ! mount -t tmpfs -o mode=1777 torvo-jack-shm /dev/shm; then
      echo "$0: could not mount a private /dev/shm in the new namespace" >&2
      exit 1
    fi
    # The server's log goes with the namespace too, even when ctest kills everything.
    export TORVO_JACK_LOG_DIR=/dev/shm
    _jack_private_shm=1
    ;;
  none) ;;
  *)
    echo "$0: TORVO_JACK_NAMESPACE must be empty or 'none'" >&2
    exit 2
    ;;
esac

# TORVO_JACK_PREFIX starts the name, so that a test command can free the slots of the servers
# its run left killed (free_jack_slots in services.sh).
_jack_name="${TORVO_JACK_PREFIX:-torvo-test}-$$-$(date +%s%N)"
# Outside a namespace of our own a test killed by ctest's timeout takes this script with it;
# everything else (a failing test, Ctrl-C, TERM) still stops the server here.
program=""
on_signal() {
  if [ -n "$program" ]; then kill -"$1" "$program" 2>/dev/null; fi
  exit "$2"
}
trap 'stop_jack' EXIT
trap 'on_signal INT 130' INT
trap 'on_signal TERM 143' TERM

if ! run_jackd "$_jack_name"; then
  echo "$0: the JACK server for this test did not start:" >&2
  cat "$(_jack_log "$_jack_name")" >&2 2>/dev/null || true
  exit 1
fi
export JACK_DEFAULT_SERVER="$_jack_name"
# For a test that stops its own server.
export TORVO_JACK_PID="$_jack_pid"
export JACK_NO_START_SERVER=1
export JACK_NO_AUDIO_RESERVATION=1

"$@" &
program=$!
if [ -n "${TORVO_STACKS_AFTER:-}" ]; then
  (
    # The sleep goes with the watchdog, and holds none of ctest's pipes meanwhile.
    trap 'kill "$sleeper" 2>/dev/null; exit 0' TERM
    sleep "$TORVO_STACKS_AFTER" </dev/null >/dev/null 2>&1 &
    sleeper=$!
    wait "$sleeper"
    if kill -0 "$program" 2>/dev/null; then
      echo "--- still running after $TORVO_STACKS_AFTER s: $*" >&2
      timeout 60 gdb -batch -p "$program" -ex 'thread apply all bt 30' 2>&1 | grep -e '^Thread' -e '^#' >&2
    fi
  ) &
  watchdog=$!
fi
wait "$program"
status=$?
if [ -n "${watchdog:-}" ]; then kill "$watchdog" 2>/dev/null; wait "$watchdog" 2>/dev/null; fi
if [ "$status" -ne 0 ]; then
  # What the server saw is half of the story of a failing JACK test.
  echo "--- JACK server $_jack_name (pid $_jack_pid, $(_jack_state)):" >&2
  tail -n 40 "$(_jack_log "$_jack_name")" | grep -v -e '^Copyright' -e 'comes with ABSOLUTELY' \
    -e 'free software' -e 'under certain conditions' >&2 || true
fi
exit "$status"
