# The Windows zip: Tarvos.exe, tarvos-cli.exe, a short README for Windows users and the built-in
# font's licence, in one folder tarvos-<version>-windows-x64.
install(TARGETS tarvos-cli RUNTIME DESTINATION .)
if(TARGET Tarvos)
  install(TARGETS Tarvos RUNTIME DESTINATION .)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt
              ${PROJECT_SOURCE_DIR}/assets/OFL-1.1.txt
        DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME tarvos)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME tarvos-${PROJECT_VERSION}-windows-x64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
