# The Windows zip: Tarvos.exe, tarvos-cli.exe, a short README for Windows users, the built-in
# font's licence and, in licenses/, the licences of the libraries linked into the programs, in one
# folder tarvos-<version>-windows-x64.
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

# The programs are linked statically with these libraries and the mingw-w64 runtime, whose
# licences ask for their notices to come with the programs. scripts/windows-deps.sh copies them
# into the prefix; they get CR LF line ends like the files above.
set(windows_licences libdeflate zlib libpng1.6 libjpeg-turbo xz-utils libarchive mingw-w64)
foreach(licence ${windows_licences})
  set(licence_file ${TARVOS_WINDOWS_DEPS}/share/licenses/${licence}.txt)
  if(NOT EXISTS ${licence_file})
    message(FATAL_ERROR "The licence file ${licence_file} is missing: the Windows zip must carry it. "
                        "Run scripts/windows-deps.sh ${TARVOS_WINDOWS_DEPS} to copy it.")
  endif()
  file(READ ${licence_file} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  if(NOT text MATCHES "\n$")
    string(APPEND text "\n")
  endif()
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${PROJECT_BINARY_DIR}/packaging/licenses/${licence}.txt "${text}")
  install(FILES ${PROJECT_BINARY_DIR}/packaging/licenses/${licence}.txt DESTINATION licenses)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${licence_file})
endforeach()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME tarvos)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME tarvos-${PROJECT_VERSION}-windows-x64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
