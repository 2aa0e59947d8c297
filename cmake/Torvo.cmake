# Project-wide build rules: warnings for our own code, the sanitizer builds, and the shape of
# a deliverable (a shared library exporting VSTPluginMain and nothing else).

add_library(torvo_warnings INTERFACE)
target_compile_options(torvo_warnings INTERFACE -Wall -Wextra)

set(TORVO_SANITIZE "" CACHE STRING "Sanitizer build: empty, 'address' (ASan+UBSan) or 'thread' (TSan)")
if(TORVO_SANITIZE STREQUAL "address")
  # Every object, JUCE's included, so a report inside JUCE names our caller too.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=address,undefined)
elseif(TORVO_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=thread)
elseif(NOT TORVO_SANITIZE STREQUAL "")
  message(FATAL_ERROR "TORVO_SANITIZE must be empty, 'address' or 'thread'")
endif()

set(TORVO_EXPORTS_MAP "${CMAKE_SOURCE_DIR}/cmake/exports.map")
set(TORVO_VST_DIR "${CMAKE_BINARY_DIR}/vst")

# torvo_add_deliverable(<Name> LIBRARIES <plug-in object library> ... [OUTPUT_DIRECTORY <dir>])
# The plug-in's code comes in as an OBJECT library so its registering static initialiser is
# always linked (a static archive member nobody references would be dropped). OUTPUT_DIRECTORY
# (default build/vst) puts a plug-in built only for tests elsewhere.
function(torvo_add_deliverable name)
  cmake_parse_arguments(ARG "" "OUTPUT_DIRECTORY" "LIBRARIES" ${ARGN})
  if(NOT ARG_OUTPUT_DIRECTORY)
    set(ARG_OUTPUT_DIRECTORY "${TORVO_VST_DIR}")
    # The suite's own deliverables, for the tests that go through every one of them.
    set_property(GLOBAL APPEND PROPERTY TORVO_DELIVERABLES ${name})
  endif()
  add_library(${name} SHARED)
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} torvo_framework)
  if(WIN32)
    torvo_win32_deliverable(${name} "${ARG_OUTPUT_DIRECTORY}")
    return()
  endif()
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    OUTPUT_NAME "${name}"
    LIBRARY_OUTPUT_DIRECTORY "${ARG_OUTPUT_DIRECTORY}"
    LINK_DEPENDS "${TORVO_EXPORTS_MAP}")
  # Export only the entry point: with anything else exported (a GNU-unique symbol, a
  # libstdc++ template) the library with JUCE inside could never be unloaded by dlclose.
  target_link_options(${name} PRIVATE
    "-Wl,--version-script=${TORVO_EXPORTS_MAP}"
    -Wl,--no-undefined
    -Wl,-u,VSTPluginMain)
endfunction()

# Tests whose point is concurrency also run in the ThreadSanitizer build (build-tsan/, which
# builds only these): `torvo_threaded_test(<executable>)`, and discover its tests with the
# label `threads`.
add_custom_target(torvo_threaded_tests)
function(torvo_threaded_test target)
  add_dependencies(torvo_threaded_tests ${target})
endfunction()

# Tests that open JACK clients: `torvo_jack_tests(<executable> <its labels>...)`, called before
# gtest_discover_tests. Every test of the program runs through scripts/with-jack-server.sh,
# which gives it a JACK server of its own (in a mount namespace of its own where the kernel
# allows it), and carries the label `jack` besides its own, so the test command can run them
# apart. The labels are set in a file that ctest reads after the discovery's own (a list does not
# survive gtest_discover_tests' PROPERTIES).
set(TORVO_JACK_LAUNCHER "${CMAKE_SOURCE_DIR}/scripts/with-jack-server.sh")
function(torvo_jack_tests target)
  # gtest_discover_tests reads the launcher when it is called, for listing and running alike.
  get_target_property(discovered ${target} CTEST_DISCOVERED_TEST_COUNTER)
  if(discovered)
    message(FATAL_ERROR "torvo_jack_tests(${target}) must come before gtest_discover_tests(${target})")
  endif()
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${TORVO_JACK_LAUNCHER}")
  set(labels ${ARGN} jack)
  string(REPLACE ";" "\\;" labels "${labels}")
  set(file "${CMAKE_CURRENT_BINARY_DIR}/${target}_jack.cmake")
  file(WRITE "${file}" "if(${target}_TESTS)\n"
    "  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${labels}\")\n"
    "endif()\n")
  # After the discovery's include file, which gtest_discover_tests adds later in this directory.
  # (A deferred call's arguments are evaluated when it runs, so the path is written into it.)
  cmake_language(EVAL CODE
    "cmake_language(DEFER CALL set_property DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES [==[${file}]==])")
endfunction()
