# Where Marvolt goes when installed (GNUInstallDirs, DESTDIR honoured), in two components: the
# game (its media, menu entry and icons, metadata, manual page and documents) and the board (the
# board, the simulator it checks with, their manual pages and the systemd unit, which use the
# game's media). `make install` installs both; each is a Debian package of its own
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
configure_file(${dist_dir}/marvolt-sim.1.in ${dist_out}/marvolt-sim.1 @ONLY)

install(TARGETS marvolt RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT game)
# The video module, where the programs look for it from their folder (bin/ or games/).
install(TARGETS marvolt-video LIBRARY DESTINATION lib/marvolt COMPONENT game)
install(FILES ${MEDIAGEN_MEDIA_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/marvolt/media COMPONENT game)
install(FILES ${dist_dir}/${MARVOLT_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT game)
foreach(size IN LISTS MEDIAGEN_MENU_ICON_SIZES)
  install(FILES ${MEDIAGEN_MENU_ICON_DIR}/marvolt-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${MARVOLT_ID}.png
          COMPONENT game)
endforeach()
install(FILES ${dist_out}/${MARVOLT_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT game)
install(FILES ${dist_out}/marvolt.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT game)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${dist_dir}/copyright ${dist_out}/changelog
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT game)
# The pages the README links to, beside it as in the source, so its links hold once installed.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs COMPONENT game
        FILES_MATCHING PATTERN "*.md" PATTERN "*.png")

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
install(CODE "${debian_layout}" COMPONENT game)

# The board: the simulator beside it (where the board looks for it) finds the game's media as
# <program>/../share/marvolt. The unit is written at install time, when the prefix is known
# (`make install PREFIX=...`, or /usr in the package), so it starts the board that was installed.
install(TARGETS marvolt-board marvolt-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT board)
install(FILES ${dist_out}/marvolt-board.1 ${dist_out}/marvolt-sim.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT board)
install(FILES ${dist_dir}/copyright ${dist_out}/changelog DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/marvolt-board
        COMPONENT board)
set(board_unit [[
  set(prefix "${CMAKE_INSTALL_PREFIX}")
  file(READ "@dist_dir@/marvolt-board.service.in" unit)
  set(at "@")  # the template's marks, spelt so that configuring this code leaves them be
  string(REPLACE "${at}bindir${at}" "${prefix}/@CMAKE_INSTALL_BINDIR@" unit "${unit}")
  string(REPLACE "${at}datadir${at}" "${prefix}/@CMAKE_INSTALL_DATADIR@" unit "${unit}")
  file(WRITE "@CMAKE_BINARY_DIR@/dist/unit/marvolt-board.service" "${unit}")
  file(INSTALL DESTINATION "${prefix}/lib/systemd/system" TYPE FILE
       PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
       FILES "@CMAKE_BINARY_DIR@/dist/unit/marvolt-board.service")
  if(MARVOLT_DEBIAN_LAYOUT)
    foreach(file @CMAKE_INSTALL_MANDIR@/man1/marvolt-board.1 @CMAKE_INSTALL_MANDIR@/man1/marvolt-sim.1
                 @CMAKE_INSTALL_DATADIR@/doc/marvolt-board/changelog)
      execute_process(COMMAND gzip -9nf "$ENV{DESTDIR}${prefix}/${file}" COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()
]])
string(CONFIGURE "${board_unit}" board_unit @ONLY)
install(CODE "${board_unit}" COMPONENT board)
# The unit as a /usr/local install has it, for the check of its exposure.
function(configure_board_unit)
  set(bindir /usr/local/${CMAKE_INSTALL_BINDIR})
  set(datadir /usr/local/${CMAKE_INSTALL_DATADIR})
  configure_file(${dist_dir}/marvolt-board.service.in ${dist_out}/marvolt-board.service @ONLY)
endfunction()
configure_board_unit()

include(${CMAKE_CURRENT_LIST_DIR}/package.cmake)
