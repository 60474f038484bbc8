# The Windows zip: Tarvos.exe, tarvos-cli.exe, a short README for Windows users and the built-in
# font's licence, in one folder tarvos-<version>-windows-x64.
install(TARGETS tarvos-cli RUNTIME DESTINATION .)
if(TARGET Tarvos)
  install(TARGETS Tarvos RUNTIME DESTINATION .)
endif()
# Text files get Windows line ends (CR LF), so that every editor shows their lines.
foreach(text_file ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt ${PROJECT_SOURCE_DIR}/assets/OFL-1.1.txt)
  get_filename_component(text_name ${text_file} NAME)
  file(READ ${text_file} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${PROJECT_BINARY_DIR}/packaging/${text_name} "${text}")
  install(FILES ${PROJECT_BINARY_DIR}/packaging/${text_name} DESTINATION .)
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt ${PROJECT_SOURCE_DIR}/assets/OFL-1.1.txt)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME tarvos)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME tarvos-${PROJECT_VERSION}-windows-x64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
