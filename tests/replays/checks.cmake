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

# The game checked without drawing is the same game: per stage, its golden replay and a seeded
# soak of 20000 passes give the same state lines, sounds, verdict and recorded check values
# drawn and not drawn.
foreach(golden IN LISTS golden_replays)
  get_filename_component(name ${golden} NAME_WE)
  string(REPLACE "stage" "" stage ${name})
  add_test(NAME same_game_without_drawing_${name}
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/same_without_drawing.sh $<TARGET_FILE:marvolt-sim>
            $<TARGET_FILE:soak_input> ${CMAKE_BINARY_DIR}/media ${CMAKE_CURRENT_BINARY_DIR}/replays-work
            ${stage} ${golden} 20000 4${stage})
  set_tests_properties(same_game_without_drawing_${name} PROPERTIES TIMEOUT 600)
endforeach()

# Several replays in one run, in several orders, each with the verdict it gets alone.
add_test(NAME golden_replays_in_one_run
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/many_in_one_run.sh $<TARGET_FILE:marvolt-sim> ${CMAKE_BINARY_DIR}
          ${golden_replays})
set_tests_properties(golden_replays_in_one_run PROPERTIES TIMEOUT 300)
