# libspng, which reads the lightmap pictures (src/cli/png_file.cpp): here
# Debian's libspng-dev (scripts/install-deps), the system's library, as a
# Debian package must use it. Debian builds it neither for MinGW-w64 nor as
# a static library for s390x, so the cross builds compile its one source
# file from Debian's source package, which scripts/install-cross-deps
# unpacks where the toolchain files point LUMIVEX_SPNG_SOURCE_DIR, with
# their zlib, and link it in as they link zlib.
include(${CMAKE_CURRENT_LIST_DIR}/Zlib.cmake)
if(TARGET lumivex_spng)
  return()
endif()
if(LUMIVEX_SPNG_SOURCE_DIR)
  if(NOT EXISTS ${LUMIVEX_SPNG_SOURCE_DIR}/spng/spng.c)
    message(FATAL_ERROR "libspng's source is not in ${LUMIVEX_SPNG_SOURCE_DIR}: run scripts/install-cross-deps")
  endif()
  enable_language(C)
  add_library(lumivex_spng STATIC ${LUMIVEX_SPNG_SOURCE_DIR}/spng/spng.c)
  target_include_directories(lumivex_spng SYSTEM PUBLIC ${LUMIVEX_SPNG_SOURCE_DIR}/spng)
  target_compile_definitions(lumivex_spng PUBLIC SPNG_STATIC)
  target_link_libraries(lumivex_spng PRIVATE ZLIB::ZLIB)
  # Not our code: built as its authors ship it, without our warnings.
  target_compile_options(lumivex_spng PRIVATE -w)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LUMIVEX_SPNG REQUIRED IMPORTED_TARGET spng)
  add_library(lumivex_spng INTERFACE)
  target_link_libraries(lumivex_spng INTERFACE PkgConfig::LUMIVEX_SPNG)
endif()
