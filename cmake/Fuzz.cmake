# libFuzzer targets. A fuzz build is a build tree of its own, configured with clang and
# -DTORVO_FUZZ=ON (scripts/test.sh uses build-fuzz/): every object gets libFuzzer's coverage
# instrumentation with ASan and UBSan, and the target `torvo_fuzz` builds the fuzzers and only
# what they link, so the plug-ins, tests and benchmarks of that tree are never compiled.
# Each fuzzer is a ctest test that runs a fixed number of inputs from fixed seeds.
#
# torvo_add_fuzzer(<name> <source>... LIBRARIES <lib>... [DICTIONARY <file>] [SEEDS <dir>]
#                  [RUNS <n>] [MAX_LEN <bytes>] [ARGS <libFuzzer flag>...])
# does nothing in other builds. ARGS are passed to the fuzzer as they are (-malloc_limit_mb=1).

option(TORVO_FUZZ "Fuzz build: libFuzzer targets only (needs clang)" OFF)

if(TORVO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TORVO_FUZZ needs clang (for example CXX=clang++-14)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=address,undefined)
  add_custom_target(torvo_fuzz)
  enable_testing()
endif()

function(torvo_add_fuzzer name)
  if(NOT TORVO_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "DICTIONARY;SEEDS;RUNS;MAX_LEN" "LIBRARIES;ARGS" ${ARGN})
  if(NOT ARG_RUNS)
    set(ARG_RUNS 20000)
  endif()
  if(NOT ARG_MAX_LEN)
    set(ARG_MAX_LEN 4096)
  endif()
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} torvo_warnings)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(torvo_fuzz ${name})

  # -seed=1: the same inputs every run. Seeds come in by file name, so nothing is written
  # into the source tree; a failing input lands in the build tree.
  set(args -runs=${ARG_RUNS} -seed=1 -max_len=${ARG_MAX_LEN} -print_final_stats=1
    -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/${name}-)
  if(ARG_DICTIONARY)
    list(APPEND args -dict=${ARG_DICTIONARY})
  endif()
  if(ARG_SEEDS)
    file(GLOB seeds LIST_DIRECTORIES false "${ARG_SEEDS}/*")
    list(JOIN seeds "," seed_list)
    list(APPEND args -seed_inputs=${seed_list})
  endif()
  list(APPEND args ${ARG_ARGS})
  add_test(NAME ${name} COMMAND ${name} ${args})
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 300)
endfunction()
