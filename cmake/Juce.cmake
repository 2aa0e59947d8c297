# JUCE 7.0.5 from Debian's juce-modules-source-data, compiled once per build tree into one
# static, position-independent library that every deliverable, test and tool links.
# JUCE's own sources are kept out of the project's warning flags: g++ 12 reports dozens of
# false -Wdangling-pointer warnings inside JUCE's ListenerList.

set(TORVO_JUCE_MODULES_DIR "/usr/share/juce/modules" CACHE PATH "JUCE module sources")
if(NOT EXISTS "${TORVO_JUCE_MODULES_DIR}/juce_core/juce_core.h")
  message(FATAL_ERROR "JUCE modules not found in ${TORVO_JUCE_MODULES_DIR} (Debian package juce-modules-source-data)")
endif()

set(TORVO_JUCE_MODULE_LIST juce_core juce_events juce_data_structures juce_graphics juce_gui_basics)

find_package(Threads REQUIRED)
if(WIN32)
  # A patched copy of the modules and the cross-built image libraries (cmake/JuceWin32.cmake).
  include(${CMAKE_CURRENT_LIST_DIR}/JuceWin32.cmake)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(TORVO_JUCE_DEPS REQUIRED IMPORTED_TARGET freetype2 libpng libjpeg zlib)
endif()

set(_juce_sources "")
foreach(m IN LISTS TORVO_JUCE_MODULE_LIST)
  list(APPEND _juce_sources "${TORVO_JUCE_MODULES_DIR}/${m}/${m}.cpp")
endforeach()

add_library(torvo_juce STATIC ${_juce_sources})
set_target_properties(torvo_juce PROPERTIES POSITION_INDEPENDENT_CODE ON)

set(_juce_defs
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  JUCE_STANDALONE_APPLICATION=0
  JUCE_USE_CURL=0
  JUCE_WEB_BROWSER=0
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_REPORT_APP_USAGE=0
  JUCE_MODAL_LOOPS_PERMITTED=1
  NDEBUG=1)
if(NOT WIN32)
  list(APPEND _juce_defs LINUX=1)
endif()
foreach(m IN LISTS TORVO_JUCE_MODULE_LIST)
  list(APPEND _juce_defs JUCE_MODULE_AVAILABLE_${m}=1)
endforeach()

target_compile_definitions(torvo_juce PUBLIC ${_juce_defs})
# SYSTEM: JUCE's headers do not trip the project's -Wall -Wextra in our own sources.
target_include_directories(torvo_juce SYSTEM PUBLIC "${TORVO_JUCE_MODULES_DIR}")
target_compile_options(torvo_juce PRIVATE -w)
# In sanitizer builds JUCE keeps the memory or thread checks but not UBSan, and is built at
# -O1 with line tables only: UBSan and full debug info make juce_gui_basics alone take
# minutes longer, for reports inside JUCE that are not ours to act on.
if(TORVO_SANITIZE STREQUAL "address")
  target_compile_options(torvo_juce PRIVATE -fno-sanitize=undefined -O1 -g1)
elseif(TORVO_SANITIZE STREQUAL "thread")
  target_compile_options(torvo_juce PRIVATE -O1 -g1)
endif()
# A fuzz target that links JUCE fuzzes our code, not JUCE's: no coverage feedback from it.
if(TORVO_FUZZ)
  target_compile_options(torvo_juce PRIVATE -fno-sanitize=undefined,fuzzer-no-link -O1 -g1)
endif()
if(WIN32)
  target_link_libraries(torvo_juce PUBLIC torvo_juce_win32_deps Threads::Threads)
else()
  target_link_libraries(torvo_juce PUBLIC PkgConfig::TORVO_JUCE_DEPS Threads::Threads ${CMAKE_DL_LIBS} rt)
endif()
