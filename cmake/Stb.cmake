# stb_image_write (and, for tests, stb_image) from Debian's libstb-dev
# (scripts/install-deps). Header-only, so the build machine's copies serve
# every target; they are copied aside so that /usr/include never comes
# before a cross target's own headers.
find_path(LUMIVEX_STB_INCLUDE stb_image_write.h PATHS /usr/include/stb NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT LUMIVEX_STB_INCLUDE)
  message(FATAL_ERROR "stb_image_write.h not found: run scripts/install-deps (it installs libstb-dev)")
endif()
file(COPY ${LUMIVEX_STB_INCLUDE}/stb_image_write.h ${LUMIVEX_STB_INCLUDE}/stb_image.h
  DESTINATION ${CMAKE_BINARY_DIR}/stb-include)
add_library(lumivex_stb INTERFACE)
target_include_directories(lumivex_stb SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/stb-include)
