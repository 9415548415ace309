# SPDX-License-Identifier: MIT
# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (apt-get install mingw-w64):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# gives build-windows/orza.exe and orza-perft.exe, linked statically (CMakeLists.txt), so that
# they run on a Windows with nothing installed. The compilers of the POSIX threads model are
# taken: orza-perft counts on std::thread, which the other model of this GCC lacks.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ORZA_MINGW_TRIPLE x86_64-w64-mingw32)

find_program(CMAKE_C_COMPILER NAMES ${ORZA_MINGW_TRIPLE}-gcc-posix ${ORZA_MINGW_TRIPLE}-gcc)
find_program(CMAKE_CXX_COMPILER NAMES ${ORZA_MINGW_TRIPLE}-g++-posix ${ORZA_MINGW_TRIPLE}-g++)
find_program(CMAKE_RC_COMPILER NAMES ${ORZA_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ORZA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests and scripts run the programs through Wine (tests/windows/wine.sh).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/windows/wine.sh)
