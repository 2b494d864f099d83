# The golden replays: a clear of every stage, made on the generated media (make golden-replays)
# by the optimised build. Every build must play each back to the same clear, and record the same
# file again from its input script; a change to the game's logic, its speeds or the generated
# stages, or a compiler that computes the game another way, shows up here.
foreach(stage 1 2 3 4 5 6)
  add_test(NAME golden_replay_stage${stage}
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/check_build.sh ${CMAKE_BUILD_TYPE}$<$<BOOL:${MARVOLT_SANITIZE}>:-sanitize>
            ${CMAKE_BINARY_DIR} $<TARGET_FILE:marvolt-sim>)
  set_tests_properties(golden_replay_stage${stage} PROPERTIES TIMEOUT 300 ENVIRONMENT STAGES=${stage}
    PASS_REGULAR_EXPRESSION "ok   [^:]*: stage ${stage}: stage ${stage}, clear" FAIL_REGULAR_EXPRESSION "FAIL")
endforeach()

# Taking the game over from a golden replay watched, at a table of moments: each practice game's
# recording checks clean and begins with the replay's keys.
add_test(NAME take_over_practice_games
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/take_over.sh ${CMAKE_BINARY_DIR} $<TARGET_FILE:marvolt-sim>)
set_tests_properties(take_over_practice_games PROPERTIES TIMEOUT 300
  PASS_REGULAR_EXPRESSION "every practice game checks clean" FAIL_REGULAR_EXPRESSION "FAIL")

# A game recorded after a boss stage in the same run checks clean alone, as the board checks it.
add_test(NAME game_after_a_boss_checks_alone
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/after_a_boss.sh $<TARGET_FILE:marvolt-sim> ${CMAKE_BINARY_DIR})
set_tests_properties(game_after_a_boss_checks_alone PROPERTIES TIMEOUT 300
  PASS_REGULAR_EXPRESSION "ok: the game after" FAIL_REGULAR_EXPRESSION "FAIL")

# The golden games played at a game speed of 50 % with the hit box and shot edges drawn: the same
# passes, the recording the golden one with its assists line, the same verdict.
add_test(NAME golden_games_with_assists
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/assisted.sh $<TARGET_FILE:marvolt-sim> ${CMAKE_BINARY_DIR})
set_tests_properties(golden_games_with_assists PROPERTIES TIMEOUT 600
  PASS_REGULAR_EXPRESSION "every golden game plays the same" FAIL_REGULAR_EXPRESSION "FAIL")

if(MARVOLT_SANITIZE)
  return()  # the checks below play the same games again: the optimised build is enough
endif()
file(GLOB golden_replays CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/stage*.replay)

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
