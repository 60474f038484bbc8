# Linux: install rules under GNUInstallDirs and the Debian package. `cmake --install` puts the
# two programs, the desktop entry, the icons, the AppStream metainfo, the man pages, the bash
# completion and the licences in place; `cpack` makes tarvos_<version>_amd64.deb from the same.
include(GNUInstallDirs)

set(TARVOS_APP_ID invalid.tarvos.Tarvos)
set(linux_dir ${PROJECT_SOURCE_DIR}/packaging/linux)
set(generated_dir ${PROJECT_BINARY_DIR}/packaging)

install(TARGETS tarvos-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET tarvos)
  # The window names its desktop entry, so the desktop finds its icon and name.
  target_compile_definitions(tarvos PRIVATE TARVOS_APP_ID="${TARVOS_APP_ID}")
  install(TARGETS tarvos RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${linux_dir}/${TARVOS_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  configure_file(${linux_dir}/${TARVOS_APP_ID}.metainfo.xml.in ${generated_dir}/${TARVOS_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${generated_dir}/${TARVOS_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  foreach(size 16 22 24 32 48 64 128 256)
    install(FILES ${linux_dir}/icons/tarvos-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${TARVOS_APP_ID}.png)
  endforeach()
  install(FILES ${linux_dir}/icons/tarvos.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
          RENAME ${TARVOS_APP_ID}.svg)
endif()

# Man pages carry the version and go in compressed, as Debian wants them (gzip -n: no name or
# time stamp, so the package is reproducible).
find_program(GZIP_PROGRAM gzip REQUIRED)
set(man_pages tarvos-cli)
if(TARGET tarvos)
  list(APPEND man_pages tarvos)
endif()
set(compressed_man_pages)
foreach(page ${man_pages})
  configure_file(${linux_dir}/${page}.1.in ${generated_dir}/${page}.1 @ONLY)
  add_custom_command(
    OUTPUT ${generated_dir}/${page}.1.gz
    COMMAND ${GZIP_PROGRAM} -9nf -k ${generated_dir}/${page}.1
    DEPENDS ${generated_dir}/${page}.1
    COMMENT "Compressing the man page ${page}(1)"
    VERBATIM)
  list(APPEND compressed_man_pages ${generated_dir}/${page}.1.gz)
endforeach()
add_custom_target(tarvos_man_pages ALL DEPENDS ${compressed_man_pages})
install(FILES ${compressed_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${linux_dir}/tarvos-cli.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME tarvos-cli)

# The package's copyright file holds both licences: the font's text goes in as a paragraph of
# the file's format (each line indented by one blank, an empty line written as " .").
file(READ ${PROJECT_SOURCE_DIR}/assets/OFL-1.1.txt OFL_TEXT)
string(STRIP "${OFL_TEXT}" OFL_TEXT)
string(REGEX REPLACE "[ \t]+\n" "\n" OFL_TEXT "${OFL_TEXT}")
string(REPLACE "\n" "\n " OFL_TEXT " ${OFL_TEXT}")
string(REPLACE "\n \n" "\n .\n" OFL_TEXT "${OFL_TEXT}")
string(REPLACE "\n \n" "\n .\n" OFL_TEXT "${OFL_TEXT}")
configure_file(${linux_dir}/copyright ${generated_dir}/copyright @ONLY)
configure_file(${linux_dir}/changelog.in ${generated_dir}/changelog @ONLY)
add_custom_command(
  OUTPUT ${generated_dir}/changelog.gz
  COMMAND ${GZIP_PROGRAM} -9nf -k ${generated_dir}/changelog
  DEPENDS ${generated_dir}/changelog
  VERBATIM)
add_custom_target(tarvos_changelog ALL DEPENDS ${generated_dir}/changelog.gz)
install(FILES ${generated_dir}/copyright ${generated_dir}/changelog.gz ${PROJECT_SOURCE_DIR}/assets/OFL-1.1.txt
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tarvos)
# The programs hold libarchive, linked statically: its copyright and licences go beside ours.
if(TARVOS_ARCHIVES)
  install(FILES /usr/share/doc/libarchive13/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tarvos
          RENAME libarchive.copyright)
endif()

# The Debian package: tarvos_<version>_amd64.deb, its dependencies found by dpkg-shlibdeps.
# CPack indents the lines after the first line of the description itself.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvos)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Tarvos developers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Tarvos developers <tarvos@tarvos.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Game Boy Advance cartridge image builder for SNES ROM files
Tarvos puts a collection of Super Nintendo games on one Game Boy Advance flash
cart: pick the SNES ROM files, tune each game's settings and build one
cartridge image to copy to the cart. The package holds the window, tarvos,
and the command-line tool, tarvos-cli.")
include(CPack)
