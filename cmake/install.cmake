# Where Marvolt goes when installed (GNUInstallDirs, DESTDIR honoured): the game, its media, its
# menu entry and icons, its metadata, manual page and documents; then its Debian package
# (package.cmake). The templates are in dist/.
include(GNUInstallDirs)

set(MARVOLT_ID io.github.marvolt.Marvolt)  # desktop file, icon and metadata all go by this name
set(MARVOLT_RELEASE_DATE 2026-12-17)       # of PROJECT_VERSION, for the metadata and the changelog
execute_process(COMMAND date -u -R -d ${MARVOLT_RELEASE_DATE}
                OUTPUT_VARIABLE MARVOLT_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE)

set(dist_dir ${CMAKE_SOURCE_DIR}/dist)
set(dist_out ${CMAKE_BINARY_DIR}/dist)
configure_file(${dist_dir}/${MARVOLT_ID}.metainfo.xml.in ${dist_out}/${MARVOLT_ID}.metainfo.xml @ONLY)
configure_file(${dist_dir}/marvolt.6.in ${dist_out}/marvolt.6 @ONLY)
configure_file(${dist_dir}/changelog.in ${dist_out}/changelog @ONLY)
configure_file(${dist_dir}/marvolt-board.1.in ${dist_out}/marvolt-board.1 @ONLY)

install(TARGETS marvolt RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${MEDIAGEN_MEDIA_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/marvolt/media)
install(FILES ${dist_dir}/${MARVOLT_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size IN LISTS MEDIAGEN_MENU_ICON_SIZES)
  install(FILES ${MEDIAGEN_MENU_ICON_DIR}/marvolt-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${MARVOLT_ID}.png)
endforeach()
install(FILES ${dist_out}/${MARVOLT_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${dist_out}/marvolt.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${dist_dir}/copyright ${dist_out}/changelog
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package's tree differs in two ways, made here when CPack installs it: a game's
# program lives in /usr/games (lintian refuses a package of section games without one; the game
# still finds /usr/share/marvolt as <program>/../share/marvolt), and the manual page and the
# changelog are compressed as dh_compress would.
set(debian_layout [[
  if(MARVOLT_DEBIAN_LAYOUT)
    set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
    file(MAKE_DIRECTORY "${root}/games")
    file(RENAME "${root}/@CMAKE_INSTALL_BINDIR@/marvolt" "${root}/games/marvolt")
    file(REMOVE_RECURSE "${root}/@CMAKE_INSTALL_BINDIR@")
    foreach(file @CMAKE_INSTALL_MANDIR@/man6/marvolt.6 @CMAKE_INSTALL_DOCDIR@/changelog)
      execute_process(COMMAND gzip -9nf "${root}/${file}" COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()
]])
string(CONFIGURE "${debian_layout}" debian_layout @ONLY)
install(CODE "${debian_layout}")

# The board is a component of its own, left out of `make install` and of the game's package:
# `cmake --install build --component board` puts the board, the simulator it runs (which finds
# the media as <program>/../share/marvolt), its manual page and systemd unit in place.
install(TARGETS marvolt-board marvolt-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT board EXCLUDE_FROM_ALL)
install(FILES ${MEDIAGEN_MEDIA_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/marvolt/media COMPONENT board
        EXCLUDE_FROM_ALL)
install(FILES ${dist_out}/marvolt-board.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT board EXCLUDE_FROM_ALL)
install(FILES ${dist_dir}/marvolt-board.service DESTINATION lib/systemd/system COMPONENT board EXCLUDE_FROM_ALL)

include(${CMAKE_CURRENT_LIST_DIR}/package.cmake)
