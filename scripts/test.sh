#!/usr/bin/env bash
# Installs what is missing, builds everything twice (a release build and an ASan+UBSan
# build) and runs every test in both; builds the threaded tests with ThreadSanitizer in
# build-tsan/ and runs them; builds the libFuzzer targets with clang in build-fuzz/
# and runs each for a fixed number of inputs; runs the benchmarks once briefly so they cannot
# rot. Fails on the first failing test, fuzzer finding or sanitizer report.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --tests

# At most 8 jobs: JUCE's few large units gain nothing from more, and the machine may be shared.
jobs=$(nproc)
if [ "$jobs" -gt 8 ]; then jobs=8; fi
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORVO_BUILD_TESTS=ON -DTORVO_BUILD_BENCH=ON >/dev/null
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORVO_SANITIZE=address -DTORVO_BUILD_TESTS=ON -DTORVO_BUILD_BENCH=OFF >/dev/null
# Only the tests labelled `threads` and what they need.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORVO_SANITIZE=thread -DTORVO_BUILD_TESTS=ON -DTORVO_BUILD_BENCH=OFF >/dev/null
# Only the fuzz targets and what they link: no plug-in, test or benchmark is compiled there.
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DTORVO_FUZZ=ON -DTORVO_BUILD_TESTS=OFF -DTORVO_BUILD_BENCH=OFF >/dev/null
cmake --build build -j"$jobs"
cmake --build build-asan -j"$jobs"
cmake --build build-tsan -j"$jobs" --target torvo_threaded_tests
cmake --build build-fuzz -j"$jobs" --target torvo_fuzz

# MIDI tests talk through a JACK server with the dummy driver, editor tests to an X server.
source scripts/services.sh
trap stop_services EXIT
start_jack
start_xvfb
start_xvfb_with_wm

# The tests labelled `jack` (every test that opens JACK clients) run apart, one at a time as
# their lock has it, and each may run a second time: jackd 1.9.21 and its client library now and
# then crash a client inside libjack's own threads under load (seen a few times in hundreds of
# runs, never twice running). A test that fails twice fails the run; ctest's output shows every
# first failure.
run_tests() {
  ctest --test-dir "$1" -j"$jobs" -LE jack --output-on-failure
  ctest --test-dir "$1" -j"$jobs" -L jack --output-on-failure --repeat until-pass:2
}

echo "== tests (release)"
run_tests build
echo "== tests (AddressSanitizer + UndefinedBehaviorSanitizer)"
run_tests build-asan

echo "== threaded tests (ThreadSanitizer)"
ctest --test-dir build-tsan -L threads -LE jack -j"$jobs" --output-on-failure
ctest --test-dir build-tsan -L threads -L jack -j"$jobs" --output-on-failure --repeat until-pass:2

echo "== fuzz targets (a fixed number of inputs each)"
ctest --test-dir build-fuzz -j"$jobs" --output-on-failure

echo "== benchmarks (one brief run)"
build/bench/torvo_bench --benchmark_min_time=0.01 >/dev/null
echo "all tests passed"
