# zlib, which compresses the pictures (src/cli/png_deflate.cpp): Debian's
# zlib1g-dev here, libz-mingw-w64-dev for Windows and its s390x package for
# the big-endian build (scripts/install-deps, scripts/install-cross-deps).
# Linked in, so that every build carries the same code.
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)
