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
