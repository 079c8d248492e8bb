# The Debian package (scripts/package): what cmake --install puts in place, under /usr, with
# the libraries' packages found by dpkg-shlibdeps from what the program links, and Qt's
# Wayland plugin, which nothing links but a Wayland desktop needs.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvinel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
# The synopsis line is the summary's; this is the rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Corvinel shows a movie file, or live video from a camera, as a trail of its
latest frames in three dimensions: translucent pictures receding into depth,
the newest in front. Orbit, pan and zoom around the trail, keep viewpoints on
the letter keys, step through the movie, and export the trail as a movie.")
set(CPACK_PACKAGE_CONTACT "The Corvinel developers <corvinel@corvinel.org>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-wayland, libqt6svg6")
# Qt's own translations: the buttons of its dialogs in the user's language, beside the
# program's, which it carries.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pipewire-pulse | pulseaudio, qt6-translations-l10n")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# What Debian asks of every package: its copyright and its changelog, compressed.
set(doc_dir ${CMAKE_BINARY_DIR}/desktop/doc)
execute_process(COMMAND env LC_ALL=C date -u -R -d "${CORVINEL_RELEASE_DATE} 12:00"
  OUTPUT_VARIABLE CORVINEL_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file(resources/copyright ${doc_dir}/copyright COPYONLY)
configure_file(resources/changelog.in ${doc_dir}/changelog @ONLY)
add_custom_command(OUTPUT ${doc_dir}/changelog.gz
  COMMAND ${GZIP_EXECUTABLE} -9nkf ${doc_dir}/changelog
  DEPENDS ${doc_dir}/changelog
  VERBATIM)
add_custom_target(package_docs ALL DEPENDS ${doc_dir}/changelog.gz)
install(FILES ${doc_dir}/copyright ${doc_dir}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/corvinel)
