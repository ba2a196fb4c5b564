# CLI11 for cross builds: the build machine's headers (see host_headers.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/../host_headers.cmake)
lumivex_host_headers(CLI11::CLI11 CLI CLI.hpp CLI11_FOUND)
