# Header-only libraries for cross builds. The build machine's headers serve
# every target, but a library's own package file adds /usr/include, which
# would put the build machine's C library in front of the target's. Only
# the library's own folder is copied aside and used.
#   lumivex_host_headers(TARGET FOLDER HEADER FOUND_VARIABLE)
function(lumivex_host_headers target folder header found)
  if(TARGET ${target})
    set(${found} TRUE PARENT_SCOPE)
    return()
  endif()
  find_path(LUMIVEX_HOST_${folder}_INCLUDE ${folder}/${header} PATHS /usr/include NO_DEFAULT_PATH
    NO_CMAKE_FIND_ROOT_PATH)
  if(NOT LUMIVEX_HOST_${folder}_INCLUDE)
    set(${found} FALSE PARENT_SCOPE)
    return()
  endif()
  set(copy ${CMAKE_BINARY_DIR}/cross-include)
  file(COPY ${LUMIVEX_HOST_${folder}_INCLUDE}/${folder} DESTINATION ${copy})
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${copy})
  set(${found} TRUE PARENT_SCOPE)
endfunction()
