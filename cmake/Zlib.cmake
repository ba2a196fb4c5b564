# zlib, which compresses the pictures (src/cli/png_deflate.cpp): Debian's
# zlib1g-dev here, libz-mingw-w64-dev for Windows and its s390x package for
# the big-endian build (scripts/install-deps, scripts/install-cross-deps).
# The cross builds link it in: the Windows zip ships no zlib of its own and
# the s390x tree runs under the emulator. Here it is the system's library, as
# a Debian package must use it.
if(CMAKE_CROSSCOMPILING)
  set(ZLIB_USE_STATIC_LIBS ON)
elseif(ZLIB_LIBRARY_RELEASE MATCHES "\\.a$")
  unset(ZLIB_LIBRARY_RELEASE CACHE)  # a tree configured when it was linked in here too
endif()
find_package(ZLIB REQUIRED)
