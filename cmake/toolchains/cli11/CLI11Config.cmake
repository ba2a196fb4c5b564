# CLI11 for cross builds. It is header-only, so the build machine's headers
# serve every target, but its own package file adds /usr/include, which
# would put the build machine's C library in front of the target's. Only
# the CLI/ folder is copied aside and used.
if(NOT TARGET CLI11::CLI11)
  find_path(LUMIVEX_HOST_CLI11_INCLUDE CLI/CLI.hpp PATHS /usr/include NO_DEFAULT_PATH
    NO_CMAKE_FIND_ROOT_PATH)
  if(NOT LUMIVEX_HOST_CLI11_INCLUDE)
    set(CLI11_FOUND FALSE)
    return()
  endif()
  set(_lumivex_cli11_copy ${CMAKE_BINARY_DIR}/cross-include)
  file(COPY ${LUMIVEX_HOST_CLI11_INCLUDE}/CLI DESTINATION ${_lumivex_cli11_copy})
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_lumivex_cli11_copy})
endif()
set(CLI11_FOUND TRUE)
