# The play screen's status line with keys the player bound, in frame shots of the simulator.
add_test(NAME play_keys_status_line
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/play_keys_check.sh $<TARGET_FILE:marvolt-sim> ${CMAKE_BINARY_DIR})
set_tests_properties(play_keys_status_line PROPERTIES TIMEOUT 120
  PASS_REGULAR_EXPRESSION "ok: the status line" FAIL_REGULAR_EXPRESSION "FAIL")
