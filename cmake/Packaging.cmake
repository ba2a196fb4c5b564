# Release packages with CPack, named by the one version in project():
#   Linux:   lumivex_<version>_amd64.deb (DEB; Depends from dpkg-shlibdeps)
#   Windows: lumivex-<version>-windows-x86_64.zip (ZIP; both programs, a
#            README for Windows users and the licence)
# scripts/dist builds both into dist/.
include(GNUInstallDirs)

set(CPACK_PACKAGE_NAME lumivex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The .deb's Maintainer and the signature of its changelog entries.
set(LUMIVEX_MAINTAINER "The Lumivex authors <authors@lumivex.example>"
    CACHE STRING "Name <address> of who maintains the packages")
set(CPACK_PACKAGE_VENDOR "The Lumivex authors")
set(CPACK_PACKAGE_CONTACT "${LUMIVEX_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Adjusts the brightness and sky name of compiled BSP v30 maps")
# Debian shows the description as written: lines of at most 80 characters.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Reads a compiled map in the BSP version 30 format (Half-Life and its mods),\n"
    "scales every lighting byte and the brightness of every light entity by a\n"
    "factor from 0.0 to 2.0, sets or removes the sky name, and writes an adjusted\n"
    "copy; everything else passes through unchanged.\n"
    "\n"
    "A dialog (lumivex), with a preview of the map lit at the chosen factor, and\n"
    "a command-line tool (lumivex-cli) for single maps and whole folders, over\n"
    "the same core.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  # The Windows tree is built target by target (scripts/cross-build: the
  # programs and the suites that run under Wine), so the zip packages what
  # is built rather than building everything first.
  set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME lumivex-${PROJECT_VERSION}-windows-x86_64)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/README-windows.txt ${PROJECT_BINARY_DIR}/README.txt @ONLY
                 NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/README.txt DESTINATION .)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/LICENSE.txt COPYONLY)
  install(FILES ${PROJECT_BINARY_DIR}/LICENSE.txt DESTINATION .)
  # lumivex-cli.exe carries libspng (cmake/Spng.cmake), whose licence asks
  # for its notice beside the program.
  configure_file(${LUMIVEX_SPNG_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/LICENSE-libspng.txt COPYONLY)
  install(FILES ${PROJECT_BINARY_DIR}/LICENSE-libspng.txt DESTINATION .)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/lumivex RENAME copyright)
  # A native package's Debian changelog is changelog.gz.
  lumivex_install_compressed(${PROJECT_SOURCE_DIR}/packaging/changelog ${CMAKE_INSTALL_DATADIR}/doc/lumivex)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/lumivex.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

include(CPack)
