# The Debian package of Marvolt, made by CPack from the install rules (`make package`):
# marvolt_<version>_<arch>.deb, installing under /usr with Debian's layout for games.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME marvolt)
set(CPACK_PACKAGE_VENDOR "The Marvolt developers")
set(CPACK_PACKAGE_CONTACT "The Marvolt developers <marvolt@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "side-scrolling space shooter with six stages")
set(CPACK_PACKAGE_DESCRIPTION "Marvolt is a small single-player arcade shooter. You fly a ship over a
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

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://marvolt.github.io/)
# dpkg-shlibdeps adds the libraries the program links; the font is loaded at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-ipafont-gothic)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
