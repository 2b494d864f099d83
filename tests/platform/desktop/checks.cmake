# Checks of the desktop backend: its lock without a display, and the real window under a virtual
# X server of each check's own (add_window_test; needs xvfb-run, xdotool and ImageMagick). The
# window checks mostly wait for the window and its pictures: they run beside the tests that take a
# core (`waits`), but the video check, which encodes.
set(desktop_dir ${CMAKE_CURRENT_LIST_DIR})
set(platform_dir ${CMAKE_SOURCE_DIR}/src/platform)

# The single-copy lock, without a display.
add_executable(platform_desktop_tests ${desktop_dir}/instance_lock_test.cpp ${platform_dir}/desktop/instance_lock.cpp)
target_include_directories(platform_desktop_tests PRIVATE ${platform_dir}/desktop)
target_link_libraries(platform_desktop_tests PRIVATE GTest::gtest test_main)
gtest_discover_tests(platform_desktop_tests TEST_PREFIX desktop. DISCOVERY_TIMEOUT 60 PROPERTIES ${TAKES_A_CORE})

# Sends a window manager's close request, which xdotool cannot.
find_package(X11 REQUIRED)
add_executable(send_window_close ${desktop_dir}/send_window_close.cpp)
target_link_libraries(send_window_close PRIVATE X11::X11)

# The yardstick of measure.sh, and the other window of the window check: it only uploads and
# presents a framebuffer 60 times a second.
add_executable(bare_present ${desktop_dir}/bare_present.cpp ${platform_dir}/sdl/picture_view.cpp)
target_include_directories(bare_present PRIVATE ${platform_dir} ${platform_dir}/core ${platform_dir}/sdl)
target_link_libraries(bare_present PRIVATE PkgConfig::SDL2)

add_window_test(desktop_window_check 1280x1024
  bash ${desktop_dir}/window_check.sh $<TARGET_FILE:marvolt> ${CMAKE_BINARY_DIR}/media
       $<TARGET_FILE:send_window_close> $<TARGET_FILE:bare_present> $<TARGET_FILE:present_timer>)
set(window_check_environment "LSAN_OPTIONS=suppressions=${desktop_dir}/lsan.supp:print_suppressions=0")
if(MARVOLT_SANITIZE)
  # The X and GL libraries leave allocations of modules already unloaded when the leak report
  # runs, which no suppression can name. Our own code's leaks are caught by every other sanitized
  # test, so this one checks addresses and undefined behaviour only, on SDL's software renderer.
  list(APPEND window_check_environment "SDL_RENDER_DRIVER=software" "ASAN_OPTIONS=detect_leaks=0")
endif()
set_tests_properties(desktop_window_check PROPERTIES TIMEOUT 180 LABELS waits
                     ENVIRONMENT "${window_check_environment}")

add_window_test(desktop_play_check 1024x768
  bash ${desktop_dir}/play_check.sh $<TARGET_FILE:marvolt> $<TARGET_FILE:marvolt-sim> ${CMAKE_BINARY_DIR}/media
       $<TARGET_FILE:bare_present>)
set_tests_properties(desktop_play_check PROPERTIES TIMEOUT 240 LABELS waits
                     ENVIRONMENT "${window_check_environment}")

# A test card drawn through the picture's scaling, for the fullscreen check to measure.
add_executable(sharp_pattern ${desktop_dir}/sharp_pattern.cpp ${platform_dir}/sdl/picture_view.cpp)
target_include_directories(sharp_pattern PRIVATE ${platform_dir} ${platform_dir}/core ${platform_dir}/sdl)
target_link_libraries(sharp_pattern PRIVATE PkgConfig::SDL2)

# Fullscreen on a laptop's 1366x768 screen, with no window manager and with openbox, in both
# ways of scaling; the edges of the sharp fit's pixels measured on the test card.
add_window_test(desktop_fullscreen_check 1366x768
  bash ${desktop_dir}/fullscreen_check.sh $<TARGET_FILE:marvolt> ${CMAKE_BINARY_DIR}/media
       $<TARGET_FILE:sharp_pattern>)
# Three starts of the game and two test cards: slow under the sanitizers.
set_tests_properties(desktop_fullscreen_check PROPERTIES TIMEOUT 360 LABELS waits
                     ENVIRONMENT "${window_check_environment}")

# Preloaded by measure.sh to time the presents of the game and of bare_present alike.
add_library(present_timer MODULE ${desktop_dir}/present_timer.cpp)
target_link_libraries(present_timer PRIVATE ${CMAKE_DL_LIBS})

# make latency: key to screen for a bare loop and the game, timed from outside (latency.sh).
if(TARGET X11::Xtst AND TARGET X11::Xext)
  add_executable(latency_probe ${desktop_dir}/latency_probe.cpp)
  target_link_libraries(latency_probe PRIVATE X11::X11 X11::Xtst X11::Xext)
endif()
add_executable(bare_loop ${desktop_dir}/bare_loop.cpp ${platform_dir}/sdl/picture_view.cpp)
target_include_directories(bare_loop PRIVATE ${platform_dir} ${platform_dir}/core ${platform_dir}/sdl)
target_link_libraries(bare_loop PRIVATE PkgConfig::SDL2)

# The player's keys: bound in settings.ini and on the Controls page, played in the real window.
# Not in the sanitizer build: the bindings' code runs there in platform_sdl_tests, the Controls page in
# menu_tests, and keys reach the real window in the window and play checks; this one would only
# add half a minute with the other core idle.
if(NOT MARVOLT_SANITIZE)
  add_window_test(desktop_keys_check 1024x768
    bash ${desktop_dir}/keys_check.sh $<TARGET_FILE:marvolt> ${CMAKE_BINARY_DIR}/media)
  set_tests_properties(desktop_keys_check PROPERTIES TIMEOUT 240 LABELS waits
                       ENVIRONMENT "${window_check_environment}")
endif()

# A video made in the real window: V on the replays screen, Esc giving one up, I, O and V in the
# theatre (pictures kept in video-check/).
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/video-check)
add_window_test(desktop_video_check 1024x768
  bash ${desktop_dir}/video_check.sh $<TARGET_FILE:marvolt> ${CMAKE_BINARY_DIR}/media
       ${CMAKE_SOURCE_DIR}/tests/replays/stage1.replay ${CMAKE_BINARY_DIR}/video-check)
set_tests_properties(desktop_video_check PROPERTIES TIMEOUT 420
                     ENVIRONMENT "${window_check_environment}")
