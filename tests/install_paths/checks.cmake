# Where the game finds its media and writes Log.txt from any working folder and any layout (build
# folder, portable copy, installed prefix), and the desktop program's command line and start-up
# failures, all without a display.
set(install_paths_dir ${CMAKE_CURRENT_LIST_DIR})

add_test(NAME install_paths.media_and_log
  COMMAND bash ${install_paths_dir}/start_paths.sh $<TARGET_FILE:marvolt-sim>
          ${CMAKE_CURRENT_BINARY_DIR}/install-paths-sim)
add_test(NAME install_paths.command_line
  COMMAND bash ${install_paths_dir}/command_line.sh $<TARGET_FILE:marvolt> ${PROJECT_VERSION}
          ${CMAKE_CURRENT_BINARY_DIR}/install-paths-desktop)
set_tests_properties(install_paths.media_and_log install_paths.command_line PROPERTIES TIMEOUT 120)
