# Big-endian Linux (s390x) with Debian's cross compiler; the programs run
# under qemu-user, which ctest and test discovery use through the emulator.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)

set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)

# The second root holds zlib (scripts/install-cross-deps).
set(CMAKE_FIND_ROOT_PATH /usr/s390x-linux-gnu /usr/local/s390x-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CLI11 and nlohmann/json are header-only; cli11/ and nlohmann_json/ take
# the build machine's headers.
set(CLI11_DIR ${CMAKE_CURRENT_LIST_DIR}/cli11 CACHE PATH "")
set(nlohmann_json_DIR ${CMAKE_CURRENT_LIST_DIR}/nlohmann_json CACHE PATH "")
# GoogleTest for the target is built from Debian's source package.
set(LUMIVEX_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "")
# libspng is compiled from Debian's source (scripts/install-cross-deps).
set(LUMIVEX_SPNG_SOURCE_DIR /usr/local/src/libspng CACHE PATH "")

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x -L /usr/s390x-linux-gnu CACHE STRING "")
