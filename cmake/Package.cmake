# The Debian package (scripts/package): what cmake --install puts in place, under /usr, with
# the libraries' packages found by dpkg-shlibdeps from what the program links (and those of
# the libraries it loads on demand, named here), and Qt's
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
# libavdevice and libavfilter are loaded when first needed (src/sources/OnDemandLibraries.h),
# which dpkg-shlibdeps does not see: their packages, with the versions their shlibs files ask
# of a program linked to them, are named here.
set(corvinel_depends "qt6-wayland, libqt6svg6")
foreach(library libavdevice libavfilter)
  string(REGEX MATCH "^[0-9]+" major "${FFMPEG_ON_DEMAND_${library}_VERSION}")
  set(soname ${library}.so.${major})
  pkg_get_variable(libdir ${library} libdir)
  execute_process(COMMAND dpkg-query -S ${libdir}/${soname} OUTPUT_VARIABLE owner
    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX REPLACE ":.*" "" owner "${owner}")
  execute_process(COMMAND dpkg-query --control-show ${owner} shlibs OUTPUT_VARIABLE shlibs
    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  # "libavdevice 59 libavdevice59 (>= 7:5.1.9)": the dependency is what follows the major.
  string(REGEX MATCH "(^|\n)${library} ${major} ([^\n]+)" line "${shlibs}")
  if(NOT CMAKE_MATCH_2)
    message(FATAL_ERROR "no shlibs entry for ${soname} in ${owner}")
  endif()
  string(APPEND corvinel_depends ", ${CMAKE_MATCH_2}")
endforeach()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${corvinel_depends}")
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
