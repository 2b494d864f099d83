# The SDL pieces the desktop and the browser share: the key map, the pacing, the picture's view and
# the mixer's sounds as pure pieces without a display, then the pads through the whole desktop kit
# on SDL's dummy video driver, driven by SDL's virtual pads.
set(platform_dir ${CMAKE_SOURCE_DIR}/src/platform)
add_executable(platform_sdl_tests
  ${CMAKE_CURRENT_LIST_DIR}/keymap_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pacing_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/picture_view_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mixer_sound_test.cpp
  ${platform_dir}/sdl/keymap.cpp
  ${platform_dir}/core/kit_bindings.cpp
  ${platform_dir}/sdl/pacing.cpp
  ${platform_dir}/sdl/picture_view.cpp
  ${platform_dir}/sdl/mixer_sound.cpp)
target_include_directories(platform_sdl_tests PRIVATE ${platform_dir} ${platform_dir}/core ${platform_dir}/sdl)
target_link_libraries(platform_sdl_tests PRIVATE PkgConfig::SDL2 PkgConfig::SDL2_MIXER GTest::gtest test_main)
gtest_discover_tests(platform_sdl_tests TEST_PREFIX sdl. DISCOVERY_TIMEOUT 60 PROPERTIES ${TAKES_A_CORE})

add_executable(platform_sdl_pad_tests ${CMAKE_CURRENT_LIST_DIR}/pads_test.cpp)
target_include_directories(platform_sdl_pad_tests PRIVATE ${platform_dir}/sdl)
target_link_libraries(platform_sdl_pad_tests PRIVATE kit_desktop kit_backend_headers GTest::gtest test_main)
gtest_discover_tests(platform_sdl_pad_tests TEST_PREFIX sdl_pads. DISCOVERY_TIMEOUT 60
                     PROPERTIES ${TAKES_A_CORE})  # its fixture sets SDL's drivers and the folders
