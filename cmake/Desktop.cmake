# What makes the program a desktop application once installed: the program, its desktop entry,
# the icons of the hicolor theme, the AppStream metainfo and the manual page, all named by the
# application id and version set at the top. Every file is made by the build and installed
# without OPTIONAL, so that a missing one fails the build rather than the user's desktop.
include(GNUInstallDirs)

# The types of every container Movie::fileExtensions() names, as the freedesktop MIME database
# types them (tests/app/DesktopEntryTest checks the two against each other).
set(CORVINEL_MIME_TYPES
  video/mp4 video/quicktime video/3gpp video/3gpp2 video/x-matroska video/webm video/x-msvideo
  video/mpeg video/mp2t video/x-ms-wmv application/vnd.ms-asf video/x-flv video/ogg
  application/mxf video/dv application/vnd.rn-realmedia image/gif)
list(JOIN CORVINEL_MIME_TYPES ";" CORVINEL_DESKTOP_MIME_TYPES)
string(APPEND CORVINEL_DESKTOP_MIME_TYPES ";")
set(CORVINEL_METAINFO_MIME_TYPES "")
foreach(type IN LISTS CORVINEL_MIME_TYPES)
  string(APPEND CORVINEL_METAINFO_MIME_TYPES "    <mediatype>${type}</mediatype>\n")
endforeach()
# Software centres fetch the screenshot from the web: docs/normal.png, served under the domain
# the application id names.
set(CORVINEL_SCREENSHOT_URL "https://corvinel.org/screenshots/normal.png")

set(desktop_dir ${CMAKE_BINARY_DIR}/desktop)
configure_file(resources/corvinel.desktop.in ${desktop_dir}/${CORVINEL_APP_ID}.desktop @ONLY)
configure_file(resources/corvinel.metainfo.xml.in ${desktop_dir}/${CORVINEL_APP_ID}.metainfo.xml
  @ONLY)

# The icon's sizes, drawn from its SVG.
set(CORVINEL_ICON_SIZES 16 32 48 64 128 256 512)
add_executable(corvinel_icons tools/icons.cpp)
target_link_libraries(corvinel_icons PRIVATE Qt6::Gui)
# A step of the build, not code under test: the thread sanitizer would only report Qt's own
# threads, which it cannot see into.
target_compile_options(corvinel_icons PRIVATE -fno-sanitize=all)
target_link_options(corvinel_icons PRIVATE -fno-sanitize=all)
set(icon_pngs "")
foreach(size IN LISTS CORVINEL_ICON_SIZES)
  list(APPEND icon_pngs ${desktop_dir}/icons/${size}.png)
endforeach()
add_custom_command(OUTPUT ${icon_pngs}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${desktop_dir}/icons
  COMMAND corvinel_icons ${CMAKE_SOURCE_DIR}/resources/corvinel.svg ${desktop_dir}/icons
          ${CORVINEL_ICON_SIZES}
  DEPENDS corvinel_icons ${CMAKE_SOURCE_DIR}/resources/corvinel.svg
  COMMENT "Drawing the icons"
  VERBATIM)

# The manual page, from the same text as --help.
add_executable(corvinel_manpage tools/manpage.cpp)
target_link_libraries(corvinel_manpage PRIVATE corvinel_core corvinel_includes)
find_program(GZIP_EXECUTABLE gzip REQUIRED)
add_custom_command(OUTPUT ${desktop_dir}/corvinel.1.gz
  COMMAND corvinel_manpage ${desktop_dir}/corvinel.1
  COMMAND ${GZIP_EXECUTABLE} -9nf ${desktop_dir}/corvinel.1
  DEPENDS corvinel_manpage
  COMMENT "Writing the manual page"
  VERBATIM)
add_custom_target(desktop_files ALL DEPENDS ${icon_pngs} ${desktop_dir}/corvinel.1.gz)

install(TARGETS corvinel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${desktop_dir}/${CORVINEL_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${desktop_dir}/${CORVINEL_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES resources/corvinel.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  RENAME ${CORVINEL_APP_ID}.svg)
foreach(size IN LISTS CORVINEL_ICON_SIZES)
  install(FILES ${desktop_dir}/icons/${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME ${CORVINEL_APP_ID}.png)
endforeach()
install(FILES ${desktop_dir}/corvinel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
