# SPDX-License-Identifier: MIT
# The Windows build (cross-compiled with cmake/mingw-i686.cmake): the Windows layers in place of
# the Linux ones, the embedded song as a resource, the native tools the build runs, GoogleTest
# from Debian's sources, and the tests run under Wine.

# IEEE double arithmetic in SSE2 registers, as on x86-64, rather than the x87 unit's 80-bit
# intermediates: the synthesised samples then round as the Linux build's do (only the C
# runtime's mathematics functions may differ). A statically linked program needs no MinGW DLLs.
add_compile_options(-msse2 -mfpmath=sse)
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
add_link_options(-static)

# The layers' Linux parts (*_linux.cpp, alsa_*.cpp: ALSA, termios, POSIX files, libsndfile, Linux
# threads and pages) give way to their Windows counterparts (*_windows.cpp, waveout_*.cpp), and
# the song's linked-in bytes (song/embedded_song_linux.cpp) to the resource below.
set(ZORAMEL_AUDIO_LIBRARIES winmm)

# Tests of Linux parts (ALSA, PipeWire, the program run through a shell or a terminal, libsndfile,
# the shared library and its installation) stay out of this build, and so does the digest of the Linux bank
# (tests/windows/bank_windows_test.cpp compares the two banks instead); tests/windows/ holds the
# Windows parts' own.
set(ZORAMEL_TESTS_LEFT_OUT
  audio_device_test.cpp audio_playback_test.cpp cli_docs_test.cpp cli_info_test.cpp
  cli_keys_test.cpp cli_options_test.cpp cli_pipes_test.cpp cli_playlist_test.cpp
  cli_sample_format_test.cpp cli_completion_test.cpp
  cli_render_test.cpp cli_terminal_test.cpp cli_test.cpp driver_test.cpp export_samples_test.cpp
  cli_patched_song_test.cpp
  hostile_modules_test.cpp length_scan_test.cpp make_demo_test.cpp walk_through_test.cpp
  library_install_test.cpp
  library_player_test.cpp play_corpus_test.cpp play_once_test.cpp private_pipewire_test.cpp
  render_digest_test.cpp song_composition_test.cpp song_embedded_test.cpp
  song_load_memory_test.cpp tools_test.cpp library_controls_test.cpp library_examples_test.cpp
  allocation_counter.cpp cli_audition_test.cpp)
file(GLOB ZORAMEL_PLATFORM_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/windows/*.cpp)

# Programs of the build and the tests run in the build's own Wine prefix, quietly, without the
# Mono and Gecko installers a new prefix would offer.
set(ZORAMEL_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
if(ZORAMEL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${ZORAMEL_WINEPREFIX} WINEDEBUG=-all
      WINEDLLOVERRIDES=mscoree,mshtml= ${ZORAMEL_WINE})
endif()

# The native tools: the song compiler that turns data/song.xmt into the module, and bank_dump,
# whose Linux bank the Windows tests compare theirs with. Built from this source tree for the
# build machine (the host compiler, ALSA and libsndfile as for the Linux build).
include(ExternalProject)
set(ZORAMEL_NATIVE_DIR ${CMAKE_BINARY_DIR}/native)
ExternalProject_Add(zoramel_native
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${ZORAMEL_NATIVE_DIR}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DZORAMEL_TESTS=OFF -DZORAMEL_BENCH=OFF
             -DCMAKE_C_COMPILER=cc -DCMAKE_CXX_COMPILER=c++
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${ZORAMEL_NATIVE_DIR} --target song_compiler bank_dump
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${ZORAMEL_NATIVE_DIR}/song_compiler ${ZORAMEL_NATIVE_DIR}/bank_dump)

set(ZORAMEL_SONG_XM ${CMAKE_BINARY_DIR}/song.xm)
add_custom_command(
  OUTPUT ${ZORAMEL_SONG_XM}
  COMMAND ${ZORAMEL_NATIVE_DIR}/song_compiler ${CMAKE_SOURCE_DIR}/data/song.xmt ${ZORAMEL_SONG_XM}
  DEPENDS zoramel_native ${ZORAMEL_NATIVE_DIR}/song_compiler ${CMAKE_SOURCE_DIR}/data/song.xmt
  COMMENT "Compiling data/song.xmt to song.xm (native song compiler)"
  VERBATIM)
set(ZORAMEL_REFERENCE_BANK ${CMAKE_BINARY_DIR}/linux_bank.bin)
add_custom_command(
  OUTPUT ${ZORAMEL_REFERENCE_BANK}
  COMMAND ${ZORAMEL_NATIVE_DIR}/bank_dump ${ZORAMEL_REFERENCE_BANK}
  DEPENDS zoramel_native ${ZORAMEL_NATIVE_DIR}/bank_dump
  COMMENT "Rendering the Linux bank for the Windows tests (native bank_dump)"
  VERBATIM)
add_custom_target(zoramel_reference_bank DEPENDS ${ZORAMEL_REFERENCE_BANK})

# The embedded module as the resource of type "xm", id 104 (windres), and the code that finds it
# (song/embedded_song_windows.cpp): zoramel_embedded_song, as on Linux. The resource object goes
# into every program that links the library (an object of a static library that nothing refers
# to would be dropped). Called after zoramel_song exists.
function(zoramel_windows_embedded_song)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/zoramel.rc.in ${CMAKE_BINARY_DIR}/zoramel.rc @ONLY)
  set_source_files_properties(${CMAKE_BINARY_DIR}/zoramel.rc PROPERTIES
    OBJECT_DEPENDS ${ZORAMEL_SONG_XM})
  add_library(zoramel_song_resource OBJECT ${CMAKE_BINARY_DIR}/zoramel.rc)
  add_custom_target(zoramel_song_xm DEPENDS ${ZORAMEL_SONG_XM})
  add_dependencies(zoramel_song_resource zoramel_song_xm)
  add_library(zoramel_embedded_song STATIC ${CMAKE_SOURCE_DIR}/song/embedded_song_windows.cpp)
  target_link_libraries(zoramel_embedded_song PUBLIC zoramel_song)
  target_sources(zoramel_embedded_song INTERFACE $<TARGET_OBJECTS:zoramel_song_resource>)
  add_dependencies(zoramel_embedded_song zoramel_song_resource)
endfunction()

# GoogleTest built from Debian's sources (libgtest-dev) with the cross compiler, under the names
# find_package(GTest) gives.
set(ZORAMEL_GTEST_SOURCE /usr/src/googletest)
if(ZORAMEL_TESTS AND EXISTS ${ZORAMEL_GTEST_SOURCE}/CMakeLists.txt)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${ZORAMEL_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
  file(WRITE ${CMAKE_BINARY_DIR}/gtest-config/GTestConfig.cmake
       "# GoogleTest's targets come from cmake/windows.cmake.\n")
  set(GTest_DIR ${CMAKE_BINARY_DIR}/gtest-config CACHE PATH "" FORCE)
endif()

# A zip of zoramel.exe and its short text: cd build-windows && cpack -G ZIP
function(zoramel_windows_package)
  install(TARGETS zoramel RUNTIME DESTINATION .)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/README-windows.txt ${CMAKE_BINARY_DIR}/README.txt
                 @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/README.txt DESTINATION .)
  set(CPACK_GENERATOR ZIP PARENT_SCOPE)
  set(CPACK_PACKAGE_FILE_NAME zoramel-${PROJECT_VERSION}-win32 PARENT_SCOPE)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON PARENT_SCOPE)
  set(CPACK_STRIP_FILES ON PARENT_SCOPE)
endfunction()

# The Windows tests' inputs (the Linux bank to compare with, the compiled module the resource must
# hold), and the tests run as one program under Wine: a Wine process for each of some 600 tests,
# several at a time, now and then failed to start or hung on a busy machine.
function(zoramel_platform_tests target)
  target_compile_definitions(${target} PRIVATE
    ZORAMEL_REFERENCE_BANK="${ZORAMEL_REFERENCE_BANK}" ZORAMEL_SONG_XM="${ZORAMEL_SONG_XM}")
  add_dependencies(${target} zoramel_reference_bank)
  add_test(NAME zoramel_tests_under_wine COMMAND ${target})
  set_tests_properties(zoramel_tests_under_wine PROPERTIES TIMEOUT 900)
endfunction()
