#!/usr/bin/env bash
# What scripts/with-jack-server.sh promises the JACK tests: a server of their own that nothing
# else sees, the program's exit status, a server broken by one test gone for the next, and
# nothing left behind, in a namespace of its own and without one.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
launch="$here/../../scripts/with-jack-server.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

# shellcheck source=../../scripts/services.sh
source "$here/../../scripts/services.sh"
# The servers that share one /dev/shm are checked in a /dev/shm of this script's own where the
# kernel allows it: the machine's registry is shared with everyone else's servers, and when
# others fill its 8 slots no server starts there at all.
if [ "${1:-}" = --shared-only ]; then
  modes=(none)
elif flags=$(jack_namespace_flags); then
  modes=(private)
  # shellcheck disable=SC2086
  unshare $flags --propagation private sh -c 'mount -t tmpfs tmpfs /dev/shm && exec bash "$0" --shared-only' \
    "${BASH_SOURCE[0]}" || failures=$((failures + 1))
else
  echo "unshare refused here: only the servers in the machine's /dev/shm are checked"
  modes=(none)
fi

for mode in "${modes[@]}"; do
  if [ "$mode" = private ]; then unset TORVO_JACK_NAMESPACE; else export TORVO_JACK_NAMESPACE=none; fi
  export TORVO_JACK_PREFIX="torvo-launcher-test-$$-$mode"

  check "$mode: the program's own server answers" \
    "$launch" sh -c 'test -n "$JACK_DEFAULT_SERVER" && jack_lsp >/dev/null'
  "$launch" sh -c 'exit 7' 2>"$work/err"
  check "$mode: the program's exit status is the launcher's" test $? -eq 7
  check "$mode: a failing program shows its server's log" grep -q "^--- JACK server" "$work/err"
  check "$mode: listing tests starts no server" \
    "$launch" sh -c 'test -z "${JACK_DEFAULT_SERVER:-}"' --gtest_list_tests

  # Two at once: neither reaches the other's server.
  "$launch" sh -c 'echo "$JACK_DEFAULT_SERVER" >"$0.name"; while [ ! -e "$0.done" ]; do sleep 0.1; done' \
    "$work/first" &
  first=$!
  for _ in $(seq 1 300); do [ -s "$work/first.name" ] && break; sleep 0.1; done
  check "$mode: side by side, each server has a name of its own" \
    "$launch" sh -c 'test "$JACK_DEFAULT_SERVER" != "$(cat "$0")"' "$work/first.name"
  if [ "$mode" = private ]; then
    check "$mode: side by side, the other's server is out of reach" \
      "$launch" sh -c '! JACK_DEFAULT_SERVER=$(cat "$0") timeout 10 jack_lsp >/dev/null 2>&1' "$work/first.name"
  fi
  touch "$work/first.done"
  wait "$first"

  # A test that kills its server fails alone; the next one has a server that works.
  "$launch" sh -c 'echo "$JACK_DEFAULT_SERVER" >"$0"; kill -KILL "$TORVO_JACK_PID"; exit 3' "$work/killed" 2>/dev/null
  check "$mode: a test that kills its server ends with its own status" test $? -eq 3
  check "$mode: the test after it has a working server" "$launch" sh -c 'jack_lsp >/dev/null'
  check "$mode: nothing of the killed server is left in /dev/shm" \
    sh -c '! ls /dev/shm | grep -q -F "$(cat "$0")"' "$work/killed"
  # A killed server keeps its entry in the registry (8 for the whole machine) until a server of
  # its name starts and stops again.
  check "$mode: the killed server's registry slot is free again" \
    sh -c '! grep -q -a -F "$(cat "$0")" /dev/shm/jack-shm-registry' "$work/killed"
  rm -f "$work"/first.* "$work/killed"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures checks failed"
  exit 1
fi
echo "every check passed"
