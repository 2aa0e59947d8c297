# The 32-bit Windows build (mingw-w64, cmake/mingw-i686.cmake), included by the top-level
# CMakeLists.txt in place of the Linux tree: scripts/build-win32.sh configures it in
# build-win32/, and puts every deliverable in build-win32/vst/ as a DLL. The same sources as on
# Linux; what differs per platform lives in files of its own (framework/GuiRuntimeWin32.cpp,
# framework/Win32WindowLayer.cpp, tools/host/*Win32.cpp).
#
# The deliverables built for Windows, by source directory. A deliverable joins the Windows
# build and the Wine tests by its directory here (its end-to-end tests, if any, join the list
# in tests/win32/CMakeLists.txt).
set(TORVO_WIN32_DELIVERABLE_DIRS
  plugins/effects/crusher
  plugins/effects/trigger
  plugins/effects/gate
  plugins/synth
  plugins/librarian
  plugins/virus-ti)

option(TORVO_WIN32_TESTS "Build the tests that run under Wine" ON)

set(TORVO_EXPORTS_DEF "${CMAKE_SOURCE_DIR}/cmake/exports.def")

# A deliverable as a DLL (torvo_add_deliverable calls it): exactly VSTPluginMain exported,
# undecorated; libgcc, libstdc++ and winpthread linked in, so the DLL imports system DLLs only
# and a host needs nothing beside it.
function(torvo_win32_deliverable name output_directory)
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    SUFFIX ".dll"
    OUTPUT_NAME "${name}"
    RUNTIME_OUTPUT_DIRECTORY "${output_directory}"
    LINK_DEPENDS "${TORVO_EXPORTS_DEF}")
  target_link_options(${name} PRIVATE
    -Wl,--kill-at -Wl,--exclude-libs,ALL -Wl,--no-undefined
    "${TORVO_EXPORTS_DEF}")
endfunction()

# M_PI and friends, which mingw's math.h hides in strict C++17 (glibc shows them).
add_compile_definitions(_USE_MATH_DEFINES)

# Every program and DLL of this tree carries its C and C++ runtimes and winpthread inside: Wine
# (and a musician's Windows) has none of mingw's DLLs.
add_link_options(-static -static-libgcc -static-libstdc++)

# The unit tests of the Linux tree are not built here: the Wine tests are their own list.
set(TORVO_BUILD_TESTS OFF)
set(TORVO_BUILD_BENCH OFF)

add_subdirectory(framework)
add_subdirectory(virus-link)
add_subdirectory(tools)
foreach(dir IN LISTS TORVO_WIN32_DELIVERABLE_DIRS)
  add_subdirectory(${dir})
endforeach()

if(TORVO_WIN32_TESTS)
  include(GoogleTest)
  enable_testing()
  add_subdirectory(tests/win32)
endif()
