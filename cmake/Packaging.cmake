# Release packages with CPack, named by the one version in project():
#   Linux:   lumivex_<version>_amd64.deb (DEB; Depends from dpkg-shlibdeps)
#   Windows: lumivex-<version>-windows-x86_64.zip (ZIP; both programs, a
#            README for Windows users and the licence)
# scripts/dist builds both into dist/.
include(GNUInstallDirs)

set(CPACK_PACKAGE_NAME lumivex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Lumivex authors")
set(CPACK_PACKAGE_CONTACT "The Lumivex authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Adjusts the brightness and sky name of compiled BSP v30 maps")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Reads a compiled map in the BSP version 30 format, scales every lighting byte and the brightness "
    "of every light entity by a factor from 0.0 to 2.0, sets or removes the sky name, and writes an "
    "adjusted copy; everything else passes through unchanged. A dialog (lumivex) and a command-line "
    "tool (lumivex-cli) over the same core.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME lumivex-${PROJECT_VERSION}-windows-x86_64)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/README-windows.txt ${PROJECT_BINARY_DIR}/README.txt @ONLY
                 NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/README.txt DESTINATION .)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/LICENSE.txt COPYONLY)
  install(FILES ${PROJECT_BINARY_DIR}/LICENSE.txt DESTINATION .)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/lumivex RENAME copyright)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/lumivex.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

include(CPack)
