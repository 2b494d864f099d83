# The golden replays: a clear of every stage, made on the generated media (make golden-replays).
# Each must still play back to the same clear on this build: a change to the game's logic, its
# speeds or the generated stages shows up here as a diverged replay.
# They were made by the optimised build: the sanitizer build's code rounds the boss's turning
# differently in the last bit of a float, so its check values differ there; it skips them.
if(MARVOLT_SANITIZE)
  return()
endif()
file(GLOB golden_replays CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/stage*.replay)
foreach(golden IN LISTS golden_replays)
  get_filename_component(name ${golden} NAME_WE)
  string(REPLACE "stage" "" stage ${name})
  add_test(NAME golden_replay_${name} COMMAND $<TARGET_FILE:marvolt-sim> --dir ${CMAKE_BINARY_DIR} --replay ${golden})
  # The verdict must name the stage and a clear, not only match.
  set_tests_properties(golden_replay_${name} PROPERTIES TIMEOUT 300
    PASS_REGULAR_EXPRESSION "replay matches: stage ${stage}, clear")
endforeach()
