# lumivex_install_compressed(SOURCE DESTINATION): installs the text file
# SOURCE (relative to the calling CMakeLists.txt, or absolute) into
# DESTINATION gzipped, as Debian installs manual pages and changelogs: with
# @PROJECT_VERSION@ and the like filled in, and no name or time stamp in the
# .gz, so that two builds give the same bytes.
function(lumivex_install_compressed source destination)
  find_program(GZIP_PROGRAM gzip REQUIRED)
  get_filename_component(name ${source} NAME)
  configure_file(${source} ${name} @ONLY)
  add_custom_command(OUTPUT ${name}.gz
    COMMAND ${GZIP_PROGRAM} -9nkf ${name}
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${name}
    COMMENT "Compressing ${name}")
  string(MAKE_C_IDENTIFIER compressed_${name} target)
  add_custom_target(${target} ALL DEPENDS ${name}.gz)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz DESTINATION ${destination})
endfunction()
