# The board's tests: the input rules and the checking child (fast, no server), the API and pages
# against a real board and marvolt-sim over SQLite, and the same API table over a throwaway
# PostgreSQL cluster made by pg_virtualenv (postgresql-common).
set(board_games ${CMAKE_CURRENT_BINARY_DIR}/board_games)
set(board_game_files)
foreach(n RANGE 1 24)
  list(APPEND board_game_files ${board_games}/lost${n}.replay)
endforeach()
list(APPEND board_game_files ${board_games}/lost_stage3.replay)
add_custom_command(OUTPUT ${board_game_files}
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/record_games.sh $<TARGET_FILE:marvolt-sim> ${CMAKE_BINARY_DIR} ${board_games}
  DEPENDS marvolt-sim media ${CMAKE_CURRENT_LIST_DIR}/record_games.sh
  COMMENT "Recording the games the board's tests send")
add_custom_target(board_games DEPENDS ${board_game_files})

# The tests speak to the board through cpp-httplib's client (the board has its own server).
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
file(GLOB board_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
add_executable(board_tests ${board_test_sources})
target_link_libraries(board_tests PRIVATE board_core PkgConfig::HTTPLIB GTest::gtest test_main)
# The headers of every board test file (through board_fixture.h), compiled once: 4 s a file.
target_precompile_headers(board_tests PRIVATE <gtest/gtest.h> <httplib.h> <nlohmann/json.hpp> <chrono> <filesystem>
                          <fstream> <future> <sstream> <string> <thread> <vector>)
# The sanitizers reserve terabytes of address space: their simulator gets no memory limit.
if(MARVOLT_SANITIZE)
  set(board_check_memory 0)
else()
  set(board_check_memory 1024)
endif()
target_compile_definitions(board_tests PRIVATE
  MARVOLT_SIM="$<TARGET_FILE:marvolt-sim>"
  MARVOLT_BOARD="$<TARGET_FILE:marvolt-board>"
  MARVOLT_BUILD_DIR="${CMAKE_BINARY_DIR}"
  MARVOLT_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  MARVOLT_BOARD_GAMES="${board_games}"
  MARVOLT_CHECK_MEMORY=${board_check_memory}
  MARVOLT_TEST_VERSION="${PROJECT_VERSION}")
add_dependencies(board_tests marvolt-board marvolt-sim media board_games)
# The tests of slow and hostile clients and of a failing checker mostly wait on the board's
# deadlines: they run beside the tests that take a core.
set(board_waiting_tests "BoardHostile.*:BoardEdge.*:BoardCheckerProof.*")
gtest_discover_tests(board_tests DISCOVERY_TIMEOUT 60 TEST_FILTER ${board_waiting_tests}
                     PROPERTIES TIMEOUT 120 ${WAITS_BESIDE})
gtest_discover_tests(board_tests DISCOVERY_TIMEOUT 60 TEST_FILTER -${board_waiting_tests}
                     PROPERTIES TIMEOUT 120 ${TAKES_A_CORE})

find_program(PG_VIRTUALENV pg_virtualenv)
if(PG_VIRTUALENV)
  add_test(NAME board_api_postgresql
           COMMAND ${PG_VIRTUALENV} -t env MARVOLT_BOARD_TEST_DB=postgresql $<TARGET_FILE:board_tests> --gtest_filter=BoardApi*:BoardLoad*:BoardStoreFaults*)
  set_tests_properties(board_api_postgresql PROPERTIES TIMEOUT 300)
endif()

# The board's framing against a strict HTTP parser's (Node's own http server, llhttp): a table of
# byte strings sent to both on 127.0.0.1. The board answers no more requests than the strict
# parser completed, no 2xx or 3xx to bytes it refused, and every answer parses (HEAD's bodiless).
find_program(NODE node)
add_test(NAME board_framing_differential
  COMMAND ${NODE} ${CMAKE_CURRENT_LIST_DIR}/framing_differential.mjs $<TARGET_FILE:marvolt-board>
          $<TARGET_FILE:marvolt-sim> ${board_check_memory})
# It waits on the board's deadlines more than it works: it runs beside the tests that take a core.
set_tests_properties(board_framing_differential PROPERTIES TIMEOUT 300 LABELS waits)

# marvolt --submit against a board: accepted, refused, board down, and their exit codes.
add_test(NAME board_submit_check
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/submit_check.sh $<TARGET_FILE:marvolt> $<TARGET_FILE:marvolt-board>
          ${CMAKE_SOURCE_DIR}/tests/replays/stage1.replay ${board_check_memory})
set_tests_properties(board_submit_check PROPERTIES TIMEOUT 120)

# marvolt --submit against a board that misbehaves (tests/board/fake_board.py): 50 MB answers,
# HTML, bad UTF-8, redirects, bytes that are no HTTP, silence; one printable line and exit 1 or 2.
find_program(PYTHON3 python3 REQUIRED)
add_test(NAME board_hostile_submit_check
  COMMAND ${PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/hostile_board_check.py $<TARGET_FILE:marvolt>
          ${CMAKE_SOURCE_DIR}/tests/replays/stage1.replay)
set_tests_properties(board_hostile_submit_check PROPERTIES TIMEOUT 180 LABELS waits)  # on silences and drips

# The Replays screen's send in the real game under a virtual X server, against a board of its
# own. Pictures of it stay in the build folder (board-screen/) for a look.
set(screen_send_environment "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/platform/desktop/lsan.supp:print_suppressions=0")
if(MARVOLT_SANITIZE)
  # As in the desktop's window checks: the X and GL libraries' leaks at exit cannot be named.
  list(APPEND screen_send_environment "SDL_RENDER_DRIVER=software" "ASAN_OPTIONS=detect_leaks=0")
endif()
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/board-screen)
add_window_test(board_screen_send_check 1024x768
  bash ${CMAKE_CURRENT_LIST_DIR}/screen_send_check.sh $<TARGET_FILE:marvolt> $<TARGET_FILE:marvolt-board>
       ${CMAKE_BINARY_DIR}/media ${CMAKE_SOURCE_DIR}/tests/replays/stage2.replay ${board_check_memory}
       ${CMAKE_BINARY_DIR}/board-screen)
set_tests_properties(board_screen_send_check PROPERTIES TIMEOUT 180 LABELS waits
                     ENVIRONMENT "${screen_send_environment}")

# The Replays screen's send against the misbehaving board: one printable line per answer, on the
# screen and in Log.txt, a screen that goes on while the board is silent. Pictures in
# board-hostile-screen/.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/board-hostile-screen)
add_window_test(board_hostile_screen_check 1024x768
  bash ${CMAKE_CURRENT_LIST_DIR}/hostile_screen_check.sh $<TARGET_FILE:marvolt> ${CMAKE_BINARY_DIR}/media
       ${CMAKE_SOURCE_DIR}/tests/replays/stage2.replay ${CMAKE_SOURCE_DIR}/tests/replays/stage1.replay
       ${CMAKE_BINARY_DIR}/board-hostile-screen)
set_tests_properties(board_hostile_screen_check PROPERTIES TIMEOUT 180 LABELS waits
                     ENVIRONMENT "${screen_send_environment}")

# The unit a host installs (as a /usr/local install writes it): systemd's own rating of its
# exposure, without a running systemd, at 2.5 or less (the score is given in tenths). A text file
# rated by systemd: the sanitizer build leaves it to the ordinary one.
find_program(SYSTEMD_ANALYZE systemd-analyze)
if(SYSTEMD_ANALYZE AND NOT MARVOLT_SANITIZE)
  add_test(NAME board_unit_exposure
           COMMAND ${SYSTEMD_ANALYZE} security --offline=yes --threshold=25 ${CMAKE_BINARY_DIR}/dist/marvolt-board.service)
  # And its system call filter lets through what the board and its checks need (the checks'
  # Landlock fence is in no group of calls).
  add_test(NAME board_unit_syscalls
           COMMAND ${PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/unit_syscalls_check.py ${CMAKE_BINARY_DIR}/dist/marvolt-board.service)
endif()
