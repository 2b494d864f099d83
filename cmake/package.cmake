# The Debian packages of Marvolt, made by CPack from the install rules (`make package`), one per
# component: marvolt_<version>_<arch>.deb, the game under /usr with Debian's layout for games,
# and marvolt-board_<version>_<arch>.deb, the board, its simulator and its systemd unit, which
# needs the game's package for the media. The unit is installed, not enabled: no maintainer
# script runs systemctl, so a host starts the board when it is set up (DynamicUser gives it a
# system user of its own while it runs).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME marvolt)
set(CPACK_PACKAGE_VENDOR "The Marvolt developers")
set(CPACK_PACKAGE_CONTACT "The Marvolt developers <marvolt@users.noreply.github.com>")
# Each package's description has its own summary as the first line; the package-wide summary is
# left to CPack's default, which CPack then does not put before them.
set(CPACK_DEBIAN_GAME_DESCRIPTION "side-scrolling space shooter with six stages
Marvolt is a small single-player arcade shooter. You fly a ship over a
horizontally scrolling stage, shoot the enemies that come in from the right,
dodge the terrain and their bullets, and at the end of stages two to six break
a rotating boss formation.

Six stages are chosen from a stage-select screen; straight, aimed and diagonal
shots; keyboard or game pad; a steady 60 frames a second in a window or
fullscreen. Every picture, sound and tune is the game's own, made by its media
generator.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Files and folders as Debian wants them, whatever the umask of the one who builds.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_CUSTOM_INSTALL_VARIABLES MARVOLT_DEBIAN_LAYOUT=ON)  # see install.cmake

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game board)
set(CPACK_DEBIAN_GAME_PACKAGE_NAME marvolt)
set(CPACK_DEBIAN_BOARD_PACKAGE_NAME marvolt-board)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_BOARD_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://marvolt.github.io/)
# dpkg-shlibdeps adds the libraries the program links; the font is loaded at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS fonts-ipafont-gothic)
set(CPACK_DEBIAN_BOARD_PACKAGE_DEPENDS "marvolt (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_BOARD_DESCRIPTION "online scoreboard for Marvolt that plays every replay again
A Marvolt Board keeps the best games of Marvolt's six stages. A player sends
the replay of a game; the board plays it to its end with marvolt-sim, in a
fenced-in process under limits of time and memory, and keeps the game only
when it ends as recorded, with the score the board's own playing got.

The board serves an HTTP API, pages without JavaScript, health and metrics
for monitoring, and keeps its entries in SQLite or PostgreSQL; the host takes
an entry off the board from the command line. A hardened systemd unit is
installed disabled, for a reverse proxy on the same machine.")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
