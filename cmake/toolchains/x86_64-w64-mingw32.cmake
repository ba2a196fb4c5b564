# 64-bit Windows with Debian's MinGW-w64 (POSIX thread model, which
# GoogleTest's threads need); the programs run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# GCC 12 warns falsely of overlapping copies inside std::string here (its
# bug 105329); the warning stays on in the other builds.
set(CMAKE_CXX_FLAGS_INIT "-Wno-restrict")

# The programs carry their runtime, so Wine needs no DLLs copied beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

set(CLI11_DIR ${CMAKE_CURRENT_LIST_DIR}/cli11 CACHE PATH "")
set(nlohmann_json_DIR ${CMAKE_CURRENT_LIST_DIR}/nlohmann_json CACHE PATH "")
set(LUMIVEX_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "")
# libspng is compiled from Debian's source (scripts/install-cross-deps).
set(LUMIVEX_SPNG_SOURCE_DIR /usr/local/src/libspng CACHE PATH "")

# A wrapper that keeps Wine's prefix inside the build folder and its noise off.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../../scripts/wine-run CACHE STRING "")
