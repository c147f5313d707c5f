# Cross-builds the Windows console programs with Debian's MinGW-w64 (the
# posix thread model, which std::thread and the rest of the C++ library
# need): cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# The programs are linked statically, so that the .exe files need nothing
# installed beside them; the tests run under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(kestrl4_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${kestrl4_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${kestrl4_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${kestrl4_mingw}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${kestrl4_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Files of more than 2 GiB, as the C library's 64-bit offsets give them.
set(CMAKE_CXX_FLAGS_INIT "-D_FILE_OFFSET_BITS=64")
find_program(kestrl4_wine NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(kestrl4_wine)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${kestrl4_wine})
endif()
