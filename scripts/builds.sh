# Sourced by the test scripts: the build trees they test, each configured and built the one way.
#   build_tree build|build-asan|build-tsan|build-fuzz
# build: release with the tests and benchmarks; build-asan: ASan+UBSan with the tests;
# build-tsan: ThreadSanitizer, only the tests labelled `threads` and what they need;
# build-fuzz: clang, only the fuzz targets and what they link (no plug-in, test or benchmark).

# The machine's cores, at most 8: JUCE's few large units gain nothing from more, and the machine
# may be shared.
build_jobs() {
  local jobs
  jobs=$(nproc)
  if [ "$jobs" -gt 8 ]; then jobs=8; fi
  echo "$jobs"
}

build_tree() {
  local tree=$1 jobs
  jobs=$(build_jobs)
  local common=(-S . -B "$tree" -DCMAKE_BUILD_TYPE=RelWithDebInfo)
  case "$tree" in
    build)
      cmake "${common[@]}" -DTORVO_BUILD_TESTS=ON -DTORVO_BUILD_BENCH=ON >/dev/null
      cmake --build "$tree" -j"$jobs" ;;
    build-asan)
      cmake "${common[@]}" -DTORVO_SANITIZE=address -DTORVO_BUILD_TESTS=ON -DTORVO_BUILD_BENCH=OFF >/dev/null
      cmake --build "$tree" -j"$jobs" ;;
    build-tsan)
      cmake "${common[@]}" -DTORVO_SANITIZE=thread -DTORVO_BUILD_TESTS=ON -DTORVO_BUILD_BENCH=OFF >/dev/null
      cmake --build "$tree" -j"$jobs" --target torvo_threaded_tests ;;
    build-fuzz)
      cmake "${common[@]}" -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
        -DTORVO_FUZZ=ON -DTORVO_BUILD_TESTS=OFF -DTORVO_BUILD_BENCH=OFF >/dev/null
      cmake --build "$tree" -j"$jobs" --target torvo_fuzz ;;
    *)
      echo "build_tree: no build tree named $tree" >&2
      return 2 ;;
  esac
}

# The ctest selection of a tree's JACK tests: the ThreadSanitizer tree has only the threaded ones.
jack_test_labels() {
  if [ "$1" = build-tsan ]; then echo "-L threads -L jack"; else echo "-L jack"; fi
}
