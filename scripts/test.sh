#!/usr/bin/env bash
# Installs what is missing, builds everything twice (a release build and an ASan+UBSan
# build) and runs every test in both; builds the threaded tests with ThreadSanitizer in
# build-tsan/ and runs them; builds the libFuzzer targets with clang in build-fuzz/
# and runs each for a fixed number of inputs; runs the benchmarks once briefly so they cannot
# rot. Fails on the first failing test, fuzzer finding or sanitizer report.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --tests

source scripts/builds.sh
jobs=$(build_jobs)
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
# A JACK test that hangs shows where before its timeout ends it (see with-jack-server.sh).
export TORVO_STACKS_AFTER=45
# A test outside the JACK launcher that still reaches JACK (a Virus plug-in loaded) never starts a
# server of its own behind everyone's back.
export JACK_NO_START_SERVER=1

build_tree build
build_tree build-asan
build_tree build-tsan
build_tree build-fuzz

# Editor tests talk to an X server; every test that opens JACK clients (label `jack`) gets a
# JACK server of its own from scripts/with-jack-server.sh.
source scripts/services.sh
trap stop_services EXIT
start_xvfb
start_xvfb_with_wm

# The JACK tests run after the others. Each with a private /dev/shm (see with-jack-server.sh)
# they run side by side like the rest; where unshare is refused their servers share the
# machine's 8 registry slots with everyone else's, and they run one at a time.
jack_jobs=$jobs
if ! jack_namespace_flags >/dev/null; then
  echo "unshare refused: the JACK tests run one at a time, their servers in the machine's /dev/shm"
  export TORVO_JACK_PREFIX="torvo-test-$$"
  jack_jobs=1
fi
run_tests() {
  ctest --test-dir "$1" -j"$jobs" -LE jack --output-on-failure
  # shellcheck disable=SC2046
  ctest --test-dir "$1" -j"$jack_jobs" $(jack_test_labels "$1") --output-on-failure
}

echo "== tests (release)"
run_tests build
echo "== tests (AddressSanitizer + UndefinedBehaviorSanitizer)"
run_tests build-asan

echo "== threaded tests (ThreadSanitizer)"
ctest --test-dir build-tsan -L threads -LE jack -j"$jobs" --output-on-failure
# shellcheck disable=SC2046
ctest --test-dir build-tsan -j"$jack_jobs" $(jack_test_labels build-tsan) --output-on-failure

echo "== fuzz targets (a fixed number of inputs each)"
ctest --test-dir build-fuzz -j"$jobs" --output-on-failure

echo "== benchmarks (one brief run)"
build/bench/torvo_bench --benchmark_min_time=0.01 >/dev/null
echo "all tests passed"
