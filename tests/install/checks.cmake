# Checks of the installed game and board and of their Debian packages: the tree `make install`
# makes, the game started from it as a desktop launcher would, the board started from it checking
# a replay, and the two .deb files with lintian's verdict.
# Packaging checks an optimised program's files, not memory: the sanitizer build skips them.
if(NOT MARVOLT_SANITIZE)
  set(install_dir ${CMAKE_CURRENT_LIST_DIR})
  set(install_root ${CMAKE_CURRENT_BINARY_DIR}/install-check)

  # One install into a DESTDIR of the build tree, shared by the checks that need it.
  add_test(NAME install.setup
    COMMAND sh -c "rm -rf '${install_root}' && DESTDIR='${install_root}' '${CMAKE_COMMAND}' --install '${CMAKE_BINARY_DIR}' --prefix /usr/local >/dev/null")
  add_test(NAME install.cleanup COMMAND ${CMAKE_COMMAND} -E rm -rf ${install_root})
  set_tests_properties(install.setup PROPERTIES FIXTURES_SETUP installed)
  set_tests_properties(install.cleanup PROPERTIES FIXTURES_CLEANUP installed)

  add_test(NAME install.tree
    COMMAND bash ${install_dir}/install_check.sh ${install_root}/usr/local ${CMAKE_BINARY_DIR} ${PROJECT_VERSION}
            ${install_root})
  set_tests_properties(install.tree PROPERTIES FIXTURES_REQUIRED installed TIMEOUT 60)

  # The window checks keep the title they saw beside them, for a look.
  add_window_test(install.game_starts 1024x768
    bash ${install_dir}/start_check.sh ${install_root}/usr/local/bin/marvolt ${install_root}
         ${CMAKE_CURRENT_BINARY_DIR}/installed_title.png)
  set_tests_properties(install.game_starts PROPERTIES FIXTURES_REQUIRED installed TIMEOUT 90)

  add_test(NAME install.board_starts
    COMMAND bash ${install_dir}/board_start_check.sh ${install_root}/usr/local/bin/marvolt-board
            ${CMAKE_SOURCE_DIR}/tests/replays/stage1.replay)
  set_tests_properties(install.board_starts PROPERTIES FIXTURES_REQUIRED installed TIMEOUT 90)

  add_window_test(install.package 1024x768
    bash ${install_dir}/package_check.sh ${CMAKE_BINARY_DIR} ${PROJECT_VERSION}
         ${install_dir}/start_check.sh ${CMAKE_CURRENT_BINARY_DIR}/packaged_title.png
         ${install_dir}/board_start_check.sh ${CMAKE_SOURCE_DIR}/tests/replays/stage1.replay)
  set_tests_properties(install.package PROPERTIES TIMEOUT 180)
endif()
