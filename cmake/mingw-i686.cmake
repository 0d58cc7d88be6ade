# SPDX-License-Identifier: MIT
# Cross build for 32-bit Windows (PE32) with Debian's mingw-w64 toolchain (tools/install-deps
# --windows). The "posix" variants of the compilers: their C++ runtime has std::thread, which the
# start-up render's worker threads use.
#   cmake --toolchain cmake/mingw-i686.cmake -S . -B build-windows -G Ninja
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ZORAMEL_MINGW_PREFIX i686-w64-mingw32)

set(CMAKE_C_COMPILER ${ZORAMEL_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZORAMEL_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ZORAMEL_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${ZORAMEL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The tests (ctest, gtest_discover_tests) run the .exe files under Wine.
find_program(ZORAMEL_WINE wine)
if(ZORAMEL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZORAMEL_WINE})
endif()
