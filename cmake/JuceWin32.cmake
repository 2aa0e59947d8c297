# JUCE for the 32-bit Windows build (mingw-w64), included by cmake/Juce.cmake.
#
# Debian's JUCE modules go into the build tree as a copy with the small patches of
# cmake/juce-mingw/ applied (the modules under /usr/share stay as they are): JUCE 7.0.5 does not
# compile for 32-bit MinGW as shipped. Debian strips JUCE's bundled zlib, libjpeg and libpng, so
# zlib is the distribution's libz-mingw-w64-dev and the other two are the static libraries that
# scripts/win32-third-party.sh builds into TORVO_WIN32_THIRD_PARTY.

set(TORVO_WIN32_THIRD_PARTY "${CMAKE_BINARY_DIR}/third-party" CACHE PATH
  "Where scripts/win32-third-party.sh put the cross-built libraries")
set(_deps "${TORVO_WIN32_THIRD_PARTY}/install")
if(NOT EXISTS "${_deps}/lib/libpng.a" OR NOT EXISTS "${_deps}/lib/libjpeg.a")
  message(FATAL_ERROR "No cross-built libpng/libjpeg in ${_deps}: run scripts/win32-third-party.sh "
    "${TORVO_WIN32_THIRD_PARTY} (scripts/build-win32.sh does)")
endif()
find_library(TORVO_WIN32_ZLIB NAMES libz.a REQUIRED)

# The patched copy, made again whenever a patch or the module list changes.
file(GLOB _juce_patches "${CMAKE_CURRENT_LIST_DIR}/juce-mingw/*.patch")
list(SORT _juce_patches)
set(_stamp_text "${TORVO_JUCE_MODULES_DIR};${TORVO_JUCE_MODULE_LIST}")
foreach(p IN LISTS _juce_patches)
  file(SHA256 "${p}" _sum)
  string(APPEND _stamp_text ";${_sum}")
endforeach()
set(_patched "${CMAKE_BINARY_DIR}/juce-modules")
set(_stamp "${_patched}/.torvo-patched")
set(_old_stamp_text "")
if(EXISTS "${_stamp}")
  file(READ "${_stamp}" _old_stamp_text)
endif()
if(NOT _old_stamp_text STREQUAL _stamp_text)
  file(REMOVE_RECURSE "${_patched}")
  foreach(m IN LISTS TORVO_JUCE_MODULE_LIST)
    file(COPY "${TORVO_JUCE_MODULES_DIR}/${m}" DESTINATION "${_patched}")
  endforeach()
  foreach(p IN LISTS _juce_patches)
    execute_process(COMMAND patch -p1 --forward --quiet -d "${_patched}" -i "${p}" RESULT_VARIABLE _failed)
    if(_failed)
      message(FATAL_ERROR "JUCE patch ${p} does not apply to ${TORVO_JUCE_MODULES_DIR}")
    endif()
  endforeach()
  file(WRITE "${_stamp}" "${_stamp_text}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_juce_patches})
set(TORVO_JUCE_MODULES_DIR "${_patched}")

add_library(torvo_juce_win32_deps INTERFACE)
target_include_directories(torvo_juce_win32_deps SYSTEM INTERFACE "${_deps}/include")
# JUCE's own list of MinGW libraries for these modules, and Direct2D/DirectWrite for its
# renderer's font and display code.
target_link_libraries(torvo_juce_win32_deps INTERFACE
  "${_deps}/lib/libpng.a" "${_deps}/lib/libjpeg.a" "${TORVO_WIN32_ZLIB}"
  uuid wsock32 wininet version ole32 ws2_32 oleaut32 imm32 comdlg32 shlwapi rpcrt4 winmm
  dxgi gdi32 comctl32 d2d1 dwrite)
